// UTF-8 (the program's text) and UTF-16 (the Windows API's) converted into each other.
#pragma once

#include <string>

namespace zentrel::app::win32 {

std::wstring Widen(const std::string& text);
std::string Narrow(const std::wstring& text);
std::string Narrow(const wchar_t* text);

}  // namespace zentrel::app::win32
