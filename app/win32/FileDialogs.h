// The system's open and save dialogs (comdlg32), with names in UTF-16, and how
// their answers are read.
#pragma once

#include "app/win32/WindowsApi.h"

#include <string>
#include <vector>

#include "app/WindowSystem.h"

namespace zentrel::app::win32 {

// "Text|*.txt|All|*.*||" as the dialog's filter: the same pieces, each ended by
// a NUL, and a NUL after the last.
std::wstring NativeFilter(const std::string& filter);

// The names an open dialog left in its buffer: one full path ended by a NUL, or
// (several chosen) the folder and each name ended by a NUL, then one more NUL.
// The chosen full paths in the dialog's order, in UTF-8.
std::vector<std::string> PathsFromNameBuffer(const wchar_t* buffer, std::size_t size);

// The open dialog, owned by owner. The name buffer holds request.nameBufferSize
// characters; a choice that does not fit counts as not confirmed.
FileOpenResult RunOpenDialog(HWND owner, const FileOpenRequest& request);
// The save dialog, owned by owner; it asks before replacing a file.
FileOpenResult RunSaveDialog(HWND owner, const FileSaveRequest& request);

}  // namespace zentrel::app::win32
