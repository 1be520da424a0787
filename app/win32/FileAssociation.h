// `zentrel --register`: .kdr files open with this program for the current user,
// under HKEY_CURRENT_USER\Software\Classes (no administrator needed), and
// `--unregister` takes that back.
#pragma once

#include <string>

namespace zentrel::app::win32 {

// The program's own registry names.
inline constexpr const wchar_t* kKdrExtensionKey = L"Software\\Classes\\.kdr";
inline constexpr const wchar_t* kKdrTypeName = L"Zentrel.Recording";
inline constexpr const wchar_t* kKdrTypeKey = L"Software\\Classes\\Zentrel.Recording";

// False with problem set when the registry refused.
bool RegisterKdrFiles(std::string& problem);
// Removes the program's file type, and the extension's link to it when it is
// still this program's; another program's association stays.
bool UnregisterKdrFiles(std::string& problem);

}  // namespace zentrel::app::win32
