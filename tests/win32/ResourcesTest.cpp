// zentrel.exe's resources as Windows reads them: the manifest (common controls 6,
// per-monitor DPI awareness, Windows 10 and 11), the icon in its sizes, and the
// version resource with the project's version.
#include <gtest/gtest.h>

#include "app/win32/WindowsApi.h"

#include <algorithm>
#include <cstdint>
#include <string>
#include <vector>

#include "app/win32/WideText.h"

#ifndef ZENTREL_PROGRAM
// Used only when the build passes no path of its own; a bare name is looked up along the loader's
// search path.
#define ZENTREL_PROGRAM "zentrel.exe"
#endif
#ifndef ZENTREL_TEST_VERSION
// Cannot equal the digits and dots built from the version resource, so the version test passes
// only when the build defines the version.
#define ZENTREL_TEST_VERSION "unknown"
#endif

namespace zentrel::app::win32 {
namespace {

// The program's file, loaded for its resources only.
class ProgramResources : public ::testing::Test {
 protected:
  void SetUp() override {
    // Both flags map the file without running its code or loading what it imports.
    module_ = ::LoadLibraryExW(Widen(ZENTREL_PROGRAM).c_str(), nullptr, LOAD_LIBRARY_AS_DATAFILE | LOAD_LIBRARY_AS_IMAGE_RESOURCE);
    ASSERT_NE(module_, nullptr) << ZENTREL_PROGRAM;
  }
  void TearDown() override {
    // Runs even when the assertion in SetUp failed and the test body was skipped, hence the null
    // check.
    if (module_ != nullptr) ::FreeLibrary(module_);
  }

  // Copies a resource out by length, so zero bytes inside it survive, and returns an empty string
  // when it is not found. FindResourceW takes the name before the type, the reverse of this
  // function. The locked memory belongs to the module and needs no release.
  std::string Bytes(const wchar_t* type, const wchar_t* name) const {
    HRSRC found = ::FindResourceW(module_, name, type);
    if (found == nullptr) return {};
    HGLOBAL loaded = ::LoadResource(module_, found);
    const auto* data = static_cast<const char*>(::LockResource(loaded));
    return data == nullptr ? std::string() : std::string(data, ::SizeofResource(module_, found));
  }

  HMODULE module_ = nullptr;
};

TEST_F(ProgramResources, TheManifestAsksForCommonControls6AndPerMonitorDpi) {
  const std::string manifest = Bytes(MAKEINTRESOURCEW(24), MAKEINTRESOURCEW(1));  // RT_MANIFEST, the program's own
  ASSERT_FALSE(manifest.empty());
  for (const char* part : {"Microsoft.Windows.Common-Controls", "version=\"6.0.0.0\"", "PerMonitorV2", "true/pm",
                           "{8e0f7a12-bfb3-4fe8-b9a5-48fd50a15a9a}"}) {
    EXPECT_NE(manifest.find(part), std::string::npos) << part;
  }
}

TEST_F(ProgramResources, TheIconHasEverySizeWindowsAsksFor) {
  // GRPICONDIR: reserved, type 1, count, then 14-byte entries (width, height, ..., id).
  const std::string group = Bytes(MAKEINTRESOURCEW(14), MAKEINTRESOURCEW(128));  // RT_GROUP_ICON
  ASSERT_GE(group.size(), 6u);
  const auto at = [&group](std::size_t i) { return static_cast<unsigned char>(group[i]); };
  EXPECT_EQ(at(2), 1);
  const std::size_t count = at(4);
  // The eight sizes expected below make 6 + 14 * 8 = 118 bytes.
  ASSERT_EQ(group.size(), 6 + 14 * count);
  std::vector<int> sizes;
  for (std::size_t i = 0; i < count; ++i) {
    // A width is one byte, so 256 does not fit and is stored as 0.
    sizes.push_back(at(6 + 14 * i) == 0 ? 256 : at(6 + 14 * i));
    EXPECT_EQ(at(6 + 14 * i + 6), 32) << "bits per pixel of picture " << i;
  }
  std::sort(sizes.begin(), sizes.end());
  EXPECT_EQ(sizes, (std::vector<int>{16, 20, 24, 32, 40, 48, 64, 256}));
  // Windows picks the picture of a size from it.
  auto* icon = static_cast<HICON>(::LoadImageW(module_, MAKEINTRESOURCEW(128), IMAGE_ICON, 48, 48, 0));
  ASSERT_NE(icon, nullptr);
  ICONINFO info{};
  // GetIconInfo makes new bitmaps for the caller, so both are deleted below along with the icon.
  ASSERT_TRUE(::GetIconInfo(icon, &info));
  BITMAP bitmap{};
  ::GetObjectW(info.hbmColor, sizeof bitmap, &bitmap);
  EXPECT_EQ(bitmap.bmWidth, 48);
  ::DeleteObject(info.hbmColor);
  ::DeleteObject(info.hbmMask);
  ::DestroyIcon(icon);
}

TEST_F(ProgramResources, TheVersionIsTheProjects) {
  const std::string version = Bytes(MAKEINTRESOURCEW(16), MAKEINTRESOURCEW(1));  // RT_VERSION
  // 40 bytes come before the fixed part: three 16-bit fields (6), the 16-character key with its
  // null (32) and 2 of padding.
  ASSERT_GT(version.size(), 40u + sizeof(VS_FIXEDFILEINFO));
  // The fixed part follows the key "VS_VERSION_INFO" and its padding.
  const std::wstring text(reinterpret_cast<const wchar_t*>(version.data()), version.size() / sizeof(wchar_t));
  const std::size_t signature = version.find(std::string("\xbd\x04\xef\xfe", 4));
  ASSERT_NE(signature, std::string::npos);
  VS_FIXEDFILEINFO fixed{};
  std::copy_n(version.data() + signature, sizeof fixed, reinterpret_cast<char*>(&fixed));
  const std::string expected = ZENTREL_TEST_VERSION;
  // Each half holds two 16-bit numbers: 1.2.3 is 0x00010002 in dwFileVersionMS and 3 in the high
  // word of dwFileVersionLS. The low word, the fourth number, is left out.
  const std::string fromFixed = std::to_string(HIWORD(fixed.dwFileVersionMS)) + "." +
                                std::to_string(LOWORD(fixed.dwFileVersionMS)) + "." +
                                std::to_string(HIWORD(fixed.dwFileVersionLS));
  EXPECT_EQ(fromFixed, expected);
  EXPECT_EQ(fixed.dwFileType, DWORD(VFT_APP));
  for (const std::wstring& part : {std::wstring(L"ProductName"), std::wstring(L"Zentrel"), std::wstring(L"zentrel.exe"),
                                   Widen(expected)}) {
    EXPECT_NE(text.find(part), std::wstring::npos) << Narrow(part);
  }
}

}  // namespace
}  // namespace zentrel::app::win32
