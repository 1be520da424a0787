// Writing DLGTEMPLATEEX and its DLGITEMTEMPLATEEX entries.
#include "app/win32/NativeTemplate.h"

#include "app/ControlIds.h"
#include "app/win32/WideText.h"

namespace zentrel::app::win32 {

namespace {

constexpr WORD kButtonClass = 0x0080;
constexpr WORD kEditClass = 0x0081;
constexpr WORD kStaticClass = 0x0082;
constexpr WORD kListBoxClass = 0x0083;
constexpr WORD kComboBoxClass = 0x0085;

class TemplateWriter {
 public:
  void Word(WORD value) { words_.push_back(value); }
  void DWord(DWORD value) {
    Word(static_cast<WORD>(value & 0xffff));
    Word(static_cast<WORD>(value >> 16));
  }
  void Short(int value) { Word(static_cast<WORD>(static_cast<std::int16_t>(value))); }
  void Text(const std::string& text) {
    for (wchar_t c : Widen(text)) Word(static_cast<WORD>(c));
    Word(0);
  }
  void AlignToDWord() {
    if (words_.size() % 2 != 0) Word(0);
  }
  std::vector<WORD> Take() { return std::move(words_); }

 private:
  std::vector<WORD> words_;
};

DWORD TextAlignment(std::uint32_t styles, DWORD left, DWORD centre, DWORD right) {
  if ((styles & style::kRightAligned) != 0) return right;
  if ((styles & style::kCentered) != 0) return centre;
  return left;
}

}  // namespace

NativeControl NativeControlOf(const ControlTemplate& control) {
  NativeControl native;
  const std::uint32_t s = control.styles;
  native.style = WS_CHILD | WS_VISIBLE;
  if ((s & style::kTabStop) != 0) native.style |= WS_TABSTOP;
  if ((s & style::kGroup) != 0) native.style |= WS_GROUP;
  if ((s & style::kVScroll) != 0) native.style |= WS_VSCROLL;
  // A plain border is drawn sunken, as the dialog manager draws it for every
  // program since Windows 95 (and themed where themes are on).
  if ((s & style::kBorder) != 0) native.exStyle |= WS_EX_CLIENTEDGE;
  switch (control.kind) {
    case ControlKind::GroupBox:
      native.classAtom = kButtonClass;
      native.style |= BS_GROUPBOX;
      break;
    case ControlKind::PushButton:
      native.classAtom = kButtonClass;
      // Only OK is the default button; the dialog manager moves the default look
      // to whichever push button has the focus.
      native.style |= control.id == IDOK && (s & style::kDefaultButton) != 0 ? BS_DEFPUSHBUTTON : BS_PUSHBUTTON;
      if ((s & style::kCentered) != 0) native.style |= BS_CENTER;
      if ((s & style::kVCentered) != 0) native.style |= BS_VCENTER;
      if ((s & style::kMultiline) != 0) native.style |= BS_MULTILINE;
      break;
    case ControlKind::AutoRadioButton:
      native.classAtom = kButtonClass;
      native.style |= BS_AUTORADIOBUTTON;
      break;
    case ControlKind::AutoCheckBox:
      native.classAtom = kButtonClass;
      native.style |= BS_AUTOCHECKBOX;
      break;
    case ControlKind::StaticText:
      native.classAtom = kStaticClass;
      native.style |= TextAlignment(s, SS_LEFT, SS_CENTER, SS_RIGHT);
      if ((s & style::kNoPrefix) != 0) native.style |= SS_NOPREFIX;
      if (control.id != kNoId) {
        // Texts the program sets (a file's name, the status) show '&' as it is
        // and keep their one line, shortened with an ellipsis: a path in its
        // middle, so that both its ends stay readable.
        native.style |= SS_NOPREFIX | (control.id == ids::kFileLabel ? SS_PATHELLIPSIS : SS_ENDELLIPSIS);
      }
      break;
    case ControlKind::DropDownList:
      native.classAtom = kComboBoxClass;
      native.style |= CBS_DROPDOWNLIST;
      break;
    case ControlKind::EditBox:
      native.classAtom = kEditClass;
      native.style |= TextAlignment(s, ES_LEFT, ES_CENTER, ES_RIGHT);
      if ((s & style::kAutoHScroll) != 0) native.style |= ES_AUTOHSCROLL;
      break;
    case ControlKind::ListBox:
      native.classAtom = kListBoxClass;
      if ((s & style::kMultipleSelect) != 0) native.style |= LBS_MULTIPLESEL;
      if ((s & style::kNotify) != 0) native.style |= LBS_NOTIFY;
      if ((s & style::kNoIntegralHeight) != 0) native.style |= LBS_NOINTEGRALHEIGHT;
      break;
  }
  return native;
}

DWORD NativeDialogStyle(const DialogTemplate& dialog) {
  DWORD styles = WS_POPUP | WS_CAPTION | DS_MODALFRAME | DS_SETFONT | DS_FIXEDSYS;
  if ((dialog.windowStyles & window_style::kSystemMenu) != 0) styles |= WS_SYSMENU;
  if ((dialog.windowStyles & window_style::kMinimizeBox) != 0) styles |= WS_MINIMIZEBOX;
  return styles;
}

DWORD NativeDialogExStyle(const DialogTemplate& dialog) {
  return (dialog.windowStyles & window_style::kAppWindow) != 0 ? WS_EX_APPWINDOW : 0;
}

std::vector<WORD> BuildNativeTemplate(const DialogTemplate& dialog) {
  TemplateWriter out;
  out.Word(1);       // version of the extended template
  out.Word(0xffff);  // its signature
  out.DWord(0);      // help id
  out.DWord(NativeDialogExStyle(dialog));
  out.DWord(NativeDialogStyle(dialog));
  out.Word(static_cast<WORD>(dialog.controls.size()));
  out.Short(0);
  out.Short(0);
  out.Short(dialog.width);
  out.Short(dialog.height);
  out.Word(0);  // no menu
  out.Word(0);  // the dialog class
  out.Text(dialog.caption);
  out.Word(static_cast<WORD>(dialog.fontPointSize));
  out.Word(FW_NORMAL);
  out.Word(static_cast<WORD>(DEFAULT_CHARSET << 8));  // not italic, then the character set
  out.Text(dialog.fontName);
  for (const ControlTemplate& control : dialog.controls) {
    const NativeControl native = NativeControlOf(control);
    out.AlignToDWord();
    out.DWord(0);  // help id
    out.DWord(native.exStyle);
    out.DWord(native.style);
    out.Short(control.x);
    out.Short(control.y);
    out.Short(control.width);
    out.Short(control.height);
    out.DWord(static_cast<DWORD>(control.id));
    out.Word(0xffff);
    out.Word(native.classAtom);
    out.Text(control.caption);
    out.Word(0);  // no creation data
  }
  return out.Take();
}

}  // namespace zentrel::app::win32
