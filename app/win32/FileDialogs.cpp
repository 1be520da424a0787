// GetOpenFileNameW and GetSaveFileNameW, and the names they return.
#include "app/win32/FileDialogs.h"

#include <commdlg.h>

#include <algorithm>

#include "app/win32/WideText.h"

namespace zentrel::app::win32 {

namespace {

// The longest path the save dialog takes, in characters.
constexpr std::size_t kSaveNameCharacters = 32768;

// Accepts both kinds of slash: "C:\rec\a.kdr" gives "a.kdr", and a name without a folder comes
// back whole.
std::string NameWithoutFolder(const std::string& path) {
  const std::size_t slash = path.find_last_of("\\/");
  return slash == std::string::npos ? path : path.substr(slash + 1);
}

}  // namespace

// Turns the "|" separators into the nulls that the dialogs expect, with two nulls marking the end
// of the list.
std::wstring NativeFilter(const std::string& filter) {
  std::wstring native = Widen(filter);
  for (wchar_t& c : native) {
    if (c == L'|') c = L'\0';
  }
  // A list without its closing "||" is closed here.
  while (native.size() < 2 || native[native.size() - 1] != L'\0' || native[native.size() - 2] != L'\0') {
    // "Text|*.txt" gets two nulls, "Text|*.txt|" one more, and an empty filter becomes two nulls.
    native.push_back(L'\0');
  }
  return native;
}

// Splits the dialog's result at its nulls; an empty piece or the end of the buffer stops the scan.
// One piece is a full path. With several, the first is the folder of the others: "C:\rec",
// "a.kdr", "b.kdr" gives "C:\rec\a.kdr" and "C:\rec\b.kdr".
std::vector<std::string> PathsFromNameBuffer(const wchar_t* buffer, std::size_t size) {
  std::vector<std::wstring> pieces;
  std::size_t at = 0;
  while (at < size && buffer[at] != L'\0') {
    std::size_t end = at;
    while (end < size && buffer[end] != L'\0') ++end;
    pieces.emplace_back(buffer + at, end - at);
    at = end + 1;
  }
  std::vector<std::string> paths;
  if (pieces.size() == 1) {
    paths.push_back(Narrow(pieces.front()));
    return paths;
  }
  if (pieces.empty()) return paths;
  std::wstring folder = pieces.front();
  if (!folder.empty() && folder.back() != L'\\') folder.push_back(L'\\');  // "C:\" has its own
  for (std::size_t i = 1; i < pieces.size(); ++i) {
    paths.push_back(Narrow(folder + pieces[i]));
  }
  return paths;
}

namespace {

// What the open and the save dialog share: the owner, the filter (its first entry
// chosen), the name buffer and the default extension.
OPENFILENAMEW DialogFields(HWND owner, const std::wstring& filter, const std::wstring& extension,
                           std::vector<wchar_t>& names) {
  // The structure points into the caller's filter, extension and names without copying them, so
  // these must stay alive and unresized until the dialog returns. The braces zero the fields not
  // set here.
  OPENFILENAMEW dialog{};
  dialog.lStructSize = sizeof dialog;
  dialog.hwndOwner = owner;
  dialog.lpstrFilter = filter.c_str();
  dialog.nFilterIndex = 1;
  dialog.lpstrFile = names.data();
  dialog.nMaxFile = static_cast<DWORD>(names.size());
  dialog.lpstrDefExt = extension.empty() ? nullptr : extension.c_str();
  return dialog;
}

}  // namespace

FileOpenResult RunOpenDialog(HWND owner, const FileOpenRequest& request) {
  const std::wstring filter = NativeFilter(request.filter);
  const std::wstring extension = Widen(request.defaultExtension);
  // This size limits the whole selection, folder and all names together, not each path.
  const std::size_t characters = request.nameBufferSize > 0 ? static_cast<std::size_t>(request.nameBufferSize) : MAX_PATH;
  // The leading null also tells the dialog that there is no initial file name.
  std::vector<wchar_t> names(characters, L'\0');
  OPENFILENAMEW dialog = DialogFields(owner, filter, extension, names);
  // OFN_EXPLORER makes a multiple selection come back separated by nulls, the form
  // PathsFromNameBuffer reads; the old style separates names with spaces.
  dialog.Flags = OFN_EXPLORER | OFN_FILEMUSTEXIST | OFN_PATHMUSTEXIST | OFN_HIDEREADONLY | OFN_NOCHANGEDIR;
  if (request.multipleSelection) dialog.Flags |= OFN_ALLOWMULTISELECT;
  FileOpenResult result;
  // Cancelled, or a choice too long for the buffer (FNERR_BUFFERTOOSMALL): nothing chosen.
  if (::GetOpenFileNameW(&dialog) == 0) return result;
  result.paths = PathsFromNameBuffer(names.data(), names.size());
  result.confirmed = !result.paths.empty();
  // With several files chosen, fileName stays empty and paths alone carries the result.
  if (result.paths.size() == 1) result.fileName = NameWithoutFolder(result.paths.front());
  return result;
}

FileOpenResult RunSaveDialog(HWND owner, const FileSaveRequest& request) {
  const std::wstring filter = NativeFilter(request.filter);
  const std::wstring extension = Widen(request.defaultExtension);
  std::vector<wchar_t> name(kSaveNameCharacters, L'\0');
  const std::wstring suggested = Widen(request.suggestedName);
  // copy() adds no null, so at most size - 1 characters are taken and the zero-filled buffer ends
  // the name. A longer suggestion is cut off.
  suggested.copy(name.data(), std::min(suggested.size(), name.size() - 1));
  OPENFILENAMEW dialog = DialogFields(owner, filter, extension, name);
  // OFN_OVERWRITEPROMPT has the dialog ask about an existing file, so a confirmed result already
  // includes that consent.
  dialog.Flags = OFN_EXPLORER | OFN_OVERWRITEPROMPT | OFN_PATHMUSTEXIST | OFN_HIDEREADONLY | OFN_NOCHANGEDIR;
  FileOpenResult result;
  if (::GetSaveFileNameW(&dialog) == 0) return result;
  result.paths.push_back(Narrow(name.data()));
  result.fileName = NameWithoutFolder(result.paths.front());
  result.confirmed = true;
  return result;
}

}  // namespace zentrel::app::win32
