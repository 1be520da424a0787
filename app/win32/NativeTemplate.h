// A window template (app/DialogTemplate.h) as the in-memory extended dialog
// template (DLGTEMPLATEEX) that the Windows dialog manager builds windows from:
// the same controls, ids, dialog units and font, with each kind and style
// mapped onto its Windows control class and style bits.
#pragma once

#include "app/win32/WindowsApi.h"

#include <cstdint>
#include <vector>

#include "app/DialogTemplate.h"

namespace zentrel::app::win32 {

// The Windows class and styles of one control of a template.
struct NativeControl {
  WORD classAtom = 0;  // 0x0080 button, 0x0081 edit, 0x0082 static, 0x0083 list box, 0x0085 combo box
  DWORD style = 0;
  DWORD exStyle = 0;
};

NativeControl NativeControlOf(const ControlTemplate& control);

// The dialog's own styles. It is built hidden: the modal loop shows it once its
// start-up logic has run.
DWORD NativeDialogStyle(const DialogTemplate& dialog);
DWORD NativeDialogExStyle(const DialogTemplate& dialog);

// The template's bytes, DWORD-aligned as the dialog manager needs them.
std::vector<WORD> BuildNativeTemplate(const DialogTemplate& dialog);

}  // namespace zentrel::app::win32
