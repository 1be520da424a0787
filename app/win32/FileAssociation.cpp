// The registry keys of the .kdr association.
#include "app/win32/FileAssociation.h"

#include "app/win32/WindowsApi.h"
#include <shlobj.h>

#include <vector>

#include "app/win32/WideText.h"

namespace zentrel::app::win32 {

namespace {

// Gives the system's text for an error code, or "error 5" for a code 5 without one. FormatMessageW
// allocates the buffer itself, hence the cast of the pointer's address and the LocalFree.
std::string SystemMessage(LONG code) {
  wchar_t* text = nullptr;
  const DWORD length = ::FormatMessageW(FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM |
                                            FORMAT_MESSAGE_IGNORE_INSERTS,
                                        nullptr, static_cast<DWORD>(code), 0, reinterpret_cast<LPWSTR>(&text), 0,
                                        nullptr);
  std::wstring message = length > 0 && text != nullptr ? std::wstring(text, length) : L"error " + std::to_wstring(code);
  ::LocalFree(text);
  // System messages end in a full stop and a line break: "Access is denied.\r\n" becomes "Access
  // is denied", fit for the end of a longer message.
  while (!message.empty() && (message.back() == L'\n' || message.back() == L'\r' || message.back() == L'.')) {
    message.pop_back();
  }
  return Narrow(message);
}

// Writes one string under the current user, creating the key if it is missing. A null name means
// the key's default value.
bool SetValue(const std::wstring& key, const wchar_t* name, const std::wstring& value, std::string& problem) {
  // The size is in bytes and includes the closing null: two characters take (2 + 1) * 2 = 6 bytes.
  const LONG result = ::RegSetKeyValueW(HKEY_CURRENT_USER, key.c_str(), name, REG_SZ, value.c_str(),
                                        static_cast<DWORD>((value.size() + 1) * sizeof(wchar_t)));
  if (result != ERROR_SUCCESS) {
    problem = "can't write HKEY_CURRENT_USER\\" + Narrow(key) + ": " + SystemMessage(result);
    return false;
  }
  return true;
}

std::wstring ProgramPath() {
  std::vector<wchar_t> path(32768, L'\0');
  const DWORD length = ::GetModuleFileNameW(nullptr, path.data(), static_cast<DWORD>(path.size()));
  return std::wstring(path.data(), length);
}

// Returns an empty string for a value that is missing, not a string or too long for the buffer.
// None of these equals kKdrTypeName, so UnregisterKdrFiles leaves such a link alone.
std::wstring DefaultValue(const wchar_t* key) {
  std::vector<wchar_t> value(1024, L'\0');
  DWORD bytes = static_cast<DWORD>(value.size() * sizeof(wchar_t));
  if (::RegGetValueW(HKEY_CURRENT_USER, key, nullptr, RRF_RT_REG_SZ, nullptr, value.data(), &bytes) != ERROR_SUCCESS) {
    return {};
  }
  return std::wstring(value.data());
}

}  // namespace

bool RegisterKdrFiles(std::string& problem) {
  const std::wstring program = ProgramPath();
  const std::wstring type = kKdrTypeKey;
  // The chain stops at the first failure, so problem describes that one, and values already
  // written stay. The quotes around %1 keep a path with spaces together as one argument.
  const bool written = SetValue(kKdrExtensionKey, nullptr, kKdrTypeName, problem) &&
                       SetValue(type, nullptr, L"Kaldris Data File", problem) &&
                       SetValue(type + L"\\DefaultIcon", nullptr, L"\"" + program + L"\",0", problem) &&
                       SetValue(type + L"\\shell\\open\\command", nullptr, L"\"" + program + L"\" \"%1\"", problem);
  ::SHChangeNotify(SHCNE_ASSOCCHANGED, SHCNF_IDLIST, nullptr, nullptr);
  return written;
}

bool UnregisterKdrFiles(std::string& problem) {
  if (DefaultValue(kKdrExtensionKey) == kKdrTypeName) {
    // Removes just the default value; the extension's key and whatever else it holds stay.
    const LONG result = ::RegDeleteKeyValueW(HKEY_CURRENT_USER, kKdrExtensionKey, nullptr);
    // A value that is already gone counts as success, so unregistering can be repeated.
    if (result != ERROR_SUCCESS && result != ERROR_FILE_NOT_FOUND) {
      problem = "can't change HKEY_CURRENT_USER\\" + Narrow(kKdrExtensionKey) + ": " + SystemMessage(result);
      return false;
    }
  }
  // Takes the type's key with everything below it, including the icon and the open command.
  const LONG result = ::RegDeleteTreeW(HKEY_CURRENT_USER, kKdrTypeKey);
  if (result != ERROR_SUCCESS && result != ERROR_FILE_NOT_FOUND) {
    problem = "can't remove HKEY_CURRENT_USER\\" + Narrow(kKdrTypeKey) + ": " + SystemMessage(result);
    return false;
  }
  ::SHChangeNotify(SHCNE_ASSOCCHANGED, SHCNF_IDLIST, nullptr, nullptr);
  return true;
}

}  // namespace zentrel::app::win32
