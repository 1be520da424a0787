// `zentrel.exe --register` and `--unregister`: the .kdr association of the
// current user. HKEY_CURRENT_USER is a scratch key of its own during each test,
// so that the machine's association stays as it was.
#include <gtest/gtest.h>

#include "app/win32/WindowsApi.h"

#include <string>
#include <vector>

#include "app/win32/FileAssociation.h"
#include "app/win32/WideText.h"

namespace zentrel::app::win32 {
namespace {

// The default value of a key under HKEY_CURRENT_USER; empty when there is none.
std::wstring DefaultValue(const std::wstring& key) {
  std::vector<wchar_t> value(2048, L'\0');
  DWORD bytes = static_cast<DWORD>(value.size() * sizeof(wchar_t));
  if (::RegGetValueW(HKEY_CURRENT_USER, key.c_str(), nullptr, RRF_RT_REG_SZ, nullptr, value.data(), &bytes) !=
      ERROR_SUCCESS) {
    return {};
  }
  return value.data();
}

bool KeyExists(const std::wstring& key) {
  HKEY handle = nullptr;
  if (::RegOpenKeyExW(HKEY_CURRENT_USER, key.c_str(), 0, KEY_READ, &handle) != ERROR_SUCCESS) return false;
  ::RegCloseKey(handle);
  return true;
}

std::wstring ThisProgram() {
  std::vector<wchar_t> path(32768, L'\0');
  return std::wstring(path.data(), ::GetModuleFileNameW(nullptr, path.data(), static_cast<DWORD>(path.size())));
}

class FileAssociation : public ::testing::Test {
 protected:
  void SetUp() override {
    scratch_ = L"Software\\Zentrel tests\\association-" + std::to_wstring(::GetCurrentProcessId());
    ASSERT_EQ(::RegCreateKeyExW(HKEY_CURRENT_USER, scratch_.c_str(), 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &key_,
                                nullptr),
              ERROR_SUCCESS);
    ASSERT_EQ(::RegOverridePredefKey(HKEY_CURRENT_USER, key_), ERROR_SUCCESS);
  }
  // Whether the key lies in the scratch key (where HKEY_CURRENT_USER leads now).
  bool InScratch(const std::wstring& key) const {
    HKEY handle = nullptr;
    if (::RegOpenKeyExW(key_, key.c_str(), 0, KEY_READ, &handle) != ERROR_SUCCESS) return false;
    ::RegCloseKey(handle);
    return true;
  }
  void TearDown() override {
    ::RegOverridePredefKey(HKEY_CURRENT_USER, nullptr);
    if (key_ != nullptr) ::RegCloseKey(key_);
    ::RegDeleteTreeW(HKEY_CURRENT_USER, L"Software\\Zentrel tests");
  }

 private:
  std::wstring scratch_;
  HKEY key_ = nullptr;
};

TEST_F(FileAssociation, RegisterOpensKdrFilesWithThisProgramAndUnregisterTakesItBack) {
  std::string problem;
  ASSERT_TRUE(RegisterKdrFiles(problem)) << problem;
  const std::wstring type = kKdrTypeKey;
  EXPECT_EQ(DefaultValue(kKdrExtensionKey), kKdrTypeName);
  EXPECT_EQ(DefaultValue(type), L"Kaldris Data File");
  EXPECT_EQ(DefaultValue(type + L"\\shell\\open\\command"), L"\"" + ThisProgram() + L"\" \"%1\"");
  EXPECT_EQ(DefaultValue(type + L"\\DefaultIcon"), L"\"" + ThisProgram() + L"\",0");
  EXPECT_TRUE(InScratch(kKdrExtensionKey));

  ASSERT_TRUE(UnregisterKdrFiles(problem)) << problem;
  EXPECT_FALSE(KeyExists(type));
  EXPECT_EQ(DefaultValue(kKdrExtensionKey), L"");
  // Once more, with nothing left to remove.
  EXPECT_TRUE(UnregisterKdrFiles(problem)) << problem;
}

TEST_F(FileAssociation, UnregisterLeavesAnotherProgramsAssociationAlone) {
  std::string problem;
  ASSERT_TRUE(RegisterKdrFiles(problem)) << problem;
  // Another program takes .kdr since.
  const std::wstring other = L"Other.Viewer";
  ASSERT_EQ(::RegSetKeyValueW(HKEY_CURRENT_USER, kKdrExtensionKey, nullptr, REG_SZ, other.c_str(),
                              static_cast<DWORD>((other.size() + 1) * sizeof(wchar_t))),
            ERROR_SUCCESS);
  ASSERT_TRUE(UnregisterKdrFiles(problem)) << problem;
  EXPECT_EQ(DefaultValue(kKdrExtensionKey), other);
  EXPECT_FALSE(KeyExists(kKdrTypeKey));
}

}  // namespace
}  // namespace zentrel::app::win32
