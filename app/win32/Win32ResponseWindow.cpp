// The Filter Response window's controls, their layout and their notifications.
#include "app/win32/Win32ResponseWindow.h"

#include <commctrl.h>

#include <algorithm>

#include "app/WindowPlacement.h"
#include "app/win32/PrivateMessages.h"
#include "app/win32/WideText.h"
#include "app/win32/Win32WindowSystem.h"

namespace zentrel::app::win32 {

namespace {

// Create must name the same class that RegisterResponseWindowClasses registers, so both go through
// this constant. kPageClass ties BuildControls to the second registration in the same way.
constexpr const wchar_t* kWindowClass = L"ZentrelFilterResponse";
constexpr const wchar_t* kPageClass = L"ZentrelResponsePage";

// Control ids inside the window.
constexpr int kTabsId = 100;
// The five list ids must differ from one another even though the lists sit on different pages:
// OnCommand gets the notifications of both pages and ChosenFromList tells the lists apart by id
// alone.
constexpr int kChannelListId = 201;
constexpr int kSpanListId = 202;
constexpr int kSliderId = 203;
constexpr int kTriggerListId = 211;
constexpr int kAverageChannelListId = 212;
constexpr int kWindowListId = 213;
constexpr int kGainPlotId = 301;
constexpr int kDelayPlotId = 302;
constexpr int kPreviewPlotId = 303;
constexpr int kAveragePlotId = 304;
constexpr int kTableId = 401;

// The window's size on a screen of 96 dots per inch, and the least it shrinks to.
constexpr int kWidth = 780;
constexpr int kHeight = 760;
// Both limits pass through Scale in WM_GETMINMAXINFO, so at 144 dots per inch the window stops
// shrinking at 720 by 660 pixels.
constexpr int kMinimumWidth = 480;
constexpr int kMinimumHeight = 440;

// Makes a visible child of no size; LayOut gives it its place later. For a child window the menu
// argument of CreateWindowExW carries the control id, hence the cast. Id 0 serves for controls
// that nothing looks up by number.
HWND Child(const wchar_t* windowClass, const std::string& text, DWORD style, HWND parent, int id = 0,
           DWORD exStyle = 0) {
  return ::CreateWindowExW(exStyle, windowClass, Widen(text).c_str(), WS_CHILD | WS_VISIBLE | style, 0, 0, 0, 0,
                           parent, reinterpret_cast<HMENU>(static_cast<INT_PTR>(id)), ::GetModuleHandleW(nullptr),
                           nullptr);
}

// Moves and sizes a window without changing its stacking or activation. A negative size becomes 0,
// so the layout methods can subtract margins and fixed parts from a small page without checking
// each result.
void Place(HWND window, int x, int y, int width, int height) {
  ::SetWindowPos(window, nullptr, x, y, std::max(width, 0), std::max(height, 0), SWP_NOZORDER | SWP_NOACTIVATE);
}

void SetText(HWND window, const std::string& text) {
  ::SetWindowTextW(window, Widen(text).c_str());
}

// Measures text in pixels as it will appear in font. A device context from GetDC does not carry
// the control's font, so the font has to be selected first, and the previous one is put back
// before the context is released.
int TextWidth(HWND window, HFONT font, const std::string& text) {
  HDC dc = ::GetDC(window);
  HGDIOBJ previous = ::SelectObject(dc, font);
  const std::wstring wide = Widen(text);
  SIZE size{};
  ::GetTextExtentPoint32W(dc, wide.c_str(), static_cast<int>(wide.size()), &size);
  ::SelectObject(dc, previous);
  ::ReleaseDC(window, dc);
  return size.cx;
}

// Refills a drop-down list when its texts changed, then selects position,
// without telling anyone (the logic chose them).
void ShowList(HWND list, const std::vector<std::string>& texts, int position) {
  // The number of entries is compared first; the loop then stops at the first text that differs.
  // An unchanged list is not emptied and refilled on a refresh.
  bool same = ::SendMessageW(list, CB_GETCOUNT, 0, 0) == static_cast<LRESULT>(texts.size());
  for (std::size_t i = 0; same && i < texts.size(); ++i) {
    const LRESULT length = ::SendMessageW(list, CB_GETLBTEXTLEN, i, 0);
    // CB_GETLBTEXTLEN leaves out the terminating null that CB_GETLBTEXT writes, so the buffer is
    // one longer. A failed length of -1 counts as 0.
    std::wstring text(static_cast<std::size_t>(std::max<LRESULT>(length, 0)) + 1, L'\0');
    ::SendMessageW(list, CB_GETLBTEXT, i, reinterpret_cast<LPARAM>(text.data()));
    // Drops the terminating null again; with it inside the string, the comparison with texts[i]
    // would fail for equal texts.
    text.resize(static_cast<std::size_t>(std::max<LRESULT>(length, 0)));
    same = Narrow(text) == texts[i];
  }
  if (!same) {
    ::SendMessageW(list, CB_RESETCONTENT, 0, 0);
    for (const std::string& text : texts) {
      const std::wstring wide = Widen(text);
      ::SendMessageW(list, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(wide.c_str()));
    }
  }
  // A position outside the texts becomes -1, which clears the selection: with three texts, 0 to 2
  // select and 3 or -1 leave the list blank. CB_SETCURSEL sends no CBN_SELCHANGE, so the choice
  // does not come back through OnCommand.
  const bool inside = position >= 0 && position < static_cast<int>(texts.size());
  ::SendMessageW(list, CB_SETCURSEL, inside ? static_cast<WPARAM>(position) : WPARAM(-1), 0);
}

// EnumChildWindows also descends into the children of children, so one call on the window reaches
// the controls inside its pages.
void SetFonts(HWND parent, HFONT font) {
  ::EnumChildWindows(
      parent,
      [](HWND child, LPARAM value) -> BOOL {
        ::SendMessageW(child, WM_SETFONT, static_cast<WPARAM>(value), TRUE);
        // TRUE keeps the enumeration going; FALSE would end it after the first child.
        return TRUE;
      },
      reinterpret_cast<LPARAM>(font));
}

}  // namespace

// Must run before Create, which makes windows of both classes registered here and builds the
// plots, whose class PlotView registers itself.
void RegisterResponseWindowClasses(HINSTANCE instance) {
  WNDCLASSEXW window{};
  window.cbSize = sizeof window;
  window.lpfnWndProc = &Win32ResponseWindow::Procedure;
  window.hInstance = instance;
  window.hCursor = ::LoadCursorW(nullptr, IDC_ARROW);
  // A system colour given in place of a brush has to be its index plus one, by the rule of the
  // window class structure.
  window.hbrBackground = reinterpret_cast<HBRUSH>(static_cast<INT_PTR>(COLOR_BTNFACE + 1));
  window.hIcon = ::LoadIconW(instance, MAKEINTRESOURCEW(128));
  window.lpszClassName = kWindowClass;
  ::RegisterClassExW(&window);
  // The page class starts as a copy, so it shares the cursor, the background and the instance. It
  // differs in its procedure, its name and in having no icon.
  WNDCLASSEXW page = window;
  page.lpfnWndProc = &Win32ResponseWindow::PageProcedure;
  page.hIcon = nullptr;
  page.lpszClassName = kPageClass;
  ::RegisterClassExW(&page);
  PlotView::RegisterWindowClass(instance);
}

Win32ResponseWindow::Win32ResponseWindow(ResponseViewEvents& events, Win32WindowSystem& system)
    : events_(events), system_(system) {}

// Makes the window hidden; Show brings it up. The object belongs to its window: once this returns
// it, the WM_NCDESTROY branch of Procedure deletes it, so the caller must not. The result is null
// when the window could not be made.
Win32ResponseWindow* Win32ResponseWindow::Create(ResponseViewEvents& events, Win32WindowSystem& system, HWND owner) {
  auto* self = new Win32ResponseWindow(events, system);
  self->owner_ = owner;
  // Made where its owner is, so that it starts with the dots per inch of that screen.
  RECT around{};
  ::GetWindowRect(owner, &around);
  const UINT dpi = ::GetDpiForWindow(owner);
  // GetDpiForWindow gives 0 for an invalid window; 96 is used then. dpi_ has to be set before
  // CreateWindowExW, because the size passed there goes through Scale and the fonts are made while
  // that call is still running.
  self->dpi_ = dpi != 0 ? dpi : USER_DEFAULT_SCREEN_DPI;
  HWND hwnd = ::CreateWindowExW(WS_EX_CONTROLPARENT, kWindowClass, Widen(response_text::kWindowTitle).c_str(),
                                WS_OVERLAPPEDWINDOW | WS_CLIPCHILDREN, around.left, around.top, self->Scale(kWidth),
                                self->Scale(kHeight), owner, nullptr, ::GetModuleHandleW(nullptr), self);
  if (hwnd == nullptr) {
    delete self;
    return nullptr;
  }
  return self;
}

// When the window is destroyed, its child controls are gone before WM_NCDESTROY reaches it, so by
// then no control is still drawing with these fonts.
Win32ResponseWindow::~Win32ResponseWindow() {
  if (font_ != nullptr) ::DeleteObject(font_);
  if (boldFont_ != nullptr) ::DeleteObject(boldFont_);
}

// Turns a length meant for 96 dots per inch into pixels at dpi_. MulDiv rounds to the nearest: 6
// gives 9 at 144 dots per inch, and 8 at 120, where the exact value is 7.5.
int Win32ResponseWindow::Scale(int pixels) const {
  return ::MulDiv(pixels, static_cast<int>(dpi_), USER_DEFAULT_SCREEN_DPI);
}

// Finds the object behind a window handle. Create passes the object as the creation parameter,
// WM_NCCREATE stores it in the window's user data, and later messages read it back from there and
// go to OnMessage.
LRESULT CALLBACK Win32ResponseWindow::Procedure(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
  if (message == WM_NCCREATE) {
    auto* self = static_cast<Win32ResponseWindow*>(reinterpret_cast<CREATESTRUCTW*>(lParam)->lpCreateParams);
    // hwnd_ is set here and not from the result of CreateWindowExW, since WM_CREATE and the first
    // WM_SIZE arrive before that call returns and their handlers use it.
    self->hwnd_ = hwnd;
    ::SetWindowLongPtrW(hwnd, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(self));
  }
  auto* self = reinterpret_cast<Win32ResponseWindow*>(::GetWindowLongPtrW(hwnd, GWLP_USERDATA));
  // The last message a window gets, and the end of the object. The order matters: default handling
  // first, then the stored pointer is cleared, then the window system and the logic are told, and
  // the deletion comes last because system_ and events_ are members of the object.
  if (message == WM_NCDESTROY) {
    const LRESULT result = ::DefWindowProcW(hwnd, message, wParam, lParam);
    if (self != nullptr) {
      ::SetWindowLongPtrW(hwnd, GWLP_USERDATA, 0);
      self->system_.RemoveKeyboardWindow(hwnd);
      self->system_.ResponseWindowGone(self);
      // Cleared before OnViewDestroyed, so the object no longer holds a dead handle while the
      // logic reacts.
      self->hwnd_ = nullptr;
      self->events_.OnViewDestroyed();
      delete self;
    }
    return result;
  }
  // Some messages, WM_GETMINMAXINFO among them, reach a top-level window before WM_NCCREATE, when
  // no object is stored yet. They get the default handling.
  if (self == nullptr) return ::DefWindowProcW(hwnd, message, wParam, lParam);
  return self->OnMessage(message, wParam, lParam);
}

// The pages hand everything their controls report to the window.
LRESULT CALLBACK Win32ResponseWindow::PageProcedure(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
  // Controls report to their direct parent, which is a page. Without this forwarding, OnMessage
  // would not hear of list choices, slider moves or the colour requests of the peak labels. The
  // answer is passed back too, as WM_CTLCOLORSTATIC returns a brush.
  switch (message) {
    case WM_COMMAND:
    case WM_NOTIFY:
    case WM_HSCROLL:
    case WM_CTLCOLORSTATIC:
      return ::SendMessageW(::GetParent(hwnd), message, wParam, lParam);
    default:
      return ::DefWindowProcW(hwnd, message, wParam, lParam);
  }
}

LRESULT Win32ResponseWindow::OnMessage(UINT message, WPARAM wParam, LPARAM lParam) {
  switch (message) {
    case WM_CREATE:
      // The fonts come first: BuildControls ends by handing them to the controls. The controls in
      // turn must exist before the WM_SIZE that follows creation, as LayOut places them.
      MakeFonts();
      BuildControls();
      system_.AddKeyboardWindow(hwnd_);
      return 0;
    case WM_SIZE:
      LayOut();
      return 0;
    case WM_GETMINMAXINFO: {
      auto* limits = reinterpret_cast<MINMAXINFO*>(lParam);
      limits->ptMinTrackSize = POINT{Scale(kMinimumWidth), Scale(kMinimumHeight)};
      return 0;
    }
    // Sent when the window moves to a screen of another density. dpi_ is updated before anything
    // else because the fonts and Scale depend on it.
    case WM_DPICHANGED: {
      dpi_ = HIWORD(wParam);
      MakeFonts();
      SetFonts(hwnd_, font_);
      ApplyFonts();
      const auto* suggested = reinterpret_cast<const RECT*>(lParam);
      ::SetWindowPos(hwnd_, nullptr, suggested->left, suggested->top, suggested->right - suggested->left,
                     suggested->bottom - suggested->top, SWP_NOZORDER | SWP_NOACTIVATE);
      // SetWindowPos brings a WM_SIZE only if the size really changes. The explicit call lays out
      // with the new font and scale in the other case as well.
      LayOut();
      return 0;
    }
    case WM_COMMAND:
      OnCommand(wParam, lParam);
      return 0;
    case WM_NOTIFY: {
      const auto* notice = reinterpret_cast<const NMHDR*>(lParam);
      // Sent when the user picks a tab. A tab set by message does not raise this notice, which is
      // why ChooseTab shows the page and tells the logic itself.
      if (notice->hwndFrom == tabs_ && notice->code == TCN_SELCHANGE) {
        const ResponseTab tab = CurrentTab();
        ShowPage(tab);
        events_.OnTabChosen(tab);
      }
      return 0;
    }
    case WM_HSCROLL:
      if (reinterpret_cast<HWND>(lParam) == slider_) OnSlider();
      return 0;
    case WM_CTLCOLORSTATIC: {
      // Each peak's latency in the colour of its mark.
      auto* control = reinterpret_cast<HWND>(lParam);
      // Other static controls, and the slider, which asks with the same message, leave the switch
      // and get the default colours.
      if (control == originalPeak_ || control == alignedPeak_) {
        const ChartColour colour = control == originalPeak_ ? kOriginalPeakColour : kAlignedColour;
        auto* dc = reinterpret_cast<HDC>(wParam);
        ::SetTextColor(dc, RGB(colour.red, colour.green, colour.blue));
        ::SetBkColor(dc, ::GetSysColor(COLOR_BTNFACE));
        // The brush fills the label around its letters, while the background colour set above
        // fills behind them. Both use the button face colour, so no box shows around the text. A
        // system colour brush must not be deleted.
        return reinterpret_cast<LRESULT>(::GetSysColorBrush(COLOR_BTNFACE));
      }
      break;
    }
    case kCloseUpMessage:
      // wParam holds the id of the list. The choice is read and reported only if OnPostedCloseUp
      // agrees; otherwise the message has no effect.
      if (dropDowns_.OnPostedCloseUp(static_cast<int>(wParam))) ChosenFromList(static_cast<int>(wParam));
      return 0;
    case WM_SETCURSOR:
      // A child control's default handling offers this message to its parents first, so the wait
      // cursor can also cover the controls. TRUE ends the search for a cursor; without it the
      // control would set its own.
      if (system_.BusyCursorShown()) {
        ::SetCursor(::LoadCursorW(nullptr, IDC_WAIT));
        return TRUE;
      }
      break;
    case WM_CLOSE:
      // Closing only hides it: the main window shows it again.
      ::ShowWindow(hwnd_, SW_HIDE);
      // The message stops here: the default handling of WM_CLOSE would destroy the window, and
      // with it this object.
      events_.OnViewClosed();
      return 0;
    default:
      break;
  }
  return ::DefWindowProcW(hwnd_, message, wParam, lParam);
}

// Makes the regular and bold fonts for dpi_ and measures lineHeight_, on which the three page
// layouts are built. It runs at creation and after a change of density; the controls take up the
// new fonts through ApplyFonts.
void Win32ResponseWindow::MakeFonts() {
  NONCLIENTMETRICSW metrics{};
  metrics.cbSize = sizeof metrics;
  HFONT font = nullptr;
  if (::SystemParametersInfoForDpi(SPI_GETNONCLIENTMETRICS, sizeof metrics, &metrics, 0, dpi_)) {
    font = ::CreateFontIndirectW(&metrics.lfMessageFont);
  }
  // Falls back to a stock font when the system's message font cannot be had. DeleteObject does no
  // harm to a stock object, so font_ needs no record of where it came from.
  if (font == nullptr) font = static_cast<HFONT>(::GetStockObject(DEFAULT_GUI_FONT));
  if (font_ != nullptr) ::DeleteObject(font_);
  font_ = font;
  // The bold font copies the description of the regular one and changes its weight alone, so both
  // have the same face and size.
  LOGFONTW bold{};
  ::GetObjectW(font_, sizeof bold, &bold);
  bold.lfWeight = FW_BOLD;
  if (boldFont_ != nullptr) ::DeleteObject(boldFont_);
  boldFont_ = ::CreateFontIndirectW(&bold);
  HDC dc = ::GetDC(hwnd_);
  HGDIOBJ previous = ::SelectObject(dc, font_);
  TEXTMETRICW text{};
  ::GetTextMetricsW(dc, &text);
  ::SelectObject(dc, previous);
  ::ReleaseDC(hwnd_, dc);
  lineHeight_ = text.tmHeight;
}

// Creates the tabs and one page window for each, with the controls as children of their page, so
// that hiding a page hides what is on it. Positions come later from LayOut, and contents from
// ShowResponse, ShowPreview and ShowAverage.
void Win32ResponseWindow::BuildControls() {
  namespace rt = response_text;
  tabs_ = Child(WC_TABCONTROLW, "", WS_CLIPSIBLINGS | WS_TABSTOP, hwnd_, kTabsId);
  TCITEMW item{};
  item.mask = TCIF_TEXT;
  int position = 0;
  // The order here fixes the tab positions 0, 1 and 2 that CurrentTab and ChooseTab rely on; a
  // change must be made in all three places.
  for (const char* title : {rt::kResponseTab, rt::kPreviewTab, rt::kAverageTab}) {
    std::wstring text = Widen(title);
    item.pszText = text.data();
    ::SendMessageW(tabs_, TCM_INSERTITEMW, static_cast<WPARAM>(position++), reinterpret_cast<LPARAM>(&item));
  }

  // WS_EX_CONTROLPARENT lets keyboard navigation step into the page and reach its controls, which
  // are not direct children of the window.
  responsePage_ = Child(kPageClass, "", WS_CLIPCHILDREN, hwnd_, 0, WS_EX_CONTROLPARENT);
  // SS_NOPREFIX shows an ampersand in the text as it is. The labels beside the lists are made
  // without it, so there an ampersand would mark a shortcut letter.
  note_ = Child(WC_STATICW, "", SS_LEFT | SS_NOPREFIX | SS_ENDELLIPSIS, responsePage_);
  responseMessage_ = Child(WC_STATICW, "", SS_CENTER | SS_NOPREFIX, responsePage_);
  ::ShowWindow(responseMessage_, SW_HIDE);
  gain_ = std::make_unique<PlotView>(responsePage_, kGainPlotId);
  delay_ = std::make_unique<PlotView>(responsePage_, kDelayPlotId);
  tableTitle_ = Child(WC_STATICW, rt::kTableTitle, SS_LEFT | SS_NOPREFIX | SS_ENDELLIPSIS, responsePage_);
  table_ = Child(WC_LISTVIEWW, "", LVS_REPORT | LVS_NOSORTHEADER | LVS_NOSCROLL | LVS_SINGLESEL, responsePage_,
                 kTableId, WS_EX_CLIENTEDGE);
  ::SendMessageW(table_, LVM_SETEXTENDEDLISTVIEWSTYLE, 0, LVS_EX_GRIDLINES | LVS_EX_DOUBLEBUFFER);

  previewPage_ = Child(kPageClass, "", WS_CLIPCHILDREN, hwnd_, 0, WS_EX_CONTROLPARENT);
  ::ShowWindow(previewPage_, SW_HIDE);
  channelLabel_ = Child(WC_STATICW, rt::kChannelLabel, SS_LEFT, previewPage_);
  channelList_ = Child(WC_COMBOBOXW, "", CBS_DROPDOWNLIST | WS_VSCROLL | WS_TABSTOP, previewPage_, kChannelListId);
  spanLabel_ = Child(WC_STATICW, rt::kSpanLabel, SS_LEFT, previewPage_);
  spanList_ = Child(WC_COMBOBOXW, "", CBS_DROPDOWNLIST | WS_VSCROLL | WS_TABSTOP, previewPage_, kSpanListId);
  caption_ = Child(WC_STATICW, "", SS_LEFT | SS_NOPREFIX | SS_ENDELLIPSIS, previewPage_);
  previewMessage_ = Child(WC_STATICW, "", SS_CENTER | SS_NOPREFIX, previewPage_);
  preview_ = std::make_unique<PlotView>(previewPage_, kPreviewPlotId);
  ::ShowWindow(preview_->Handle(), SW_HIDE);
  // Starts disabled because there is no range to move in yet; ShowPreview enables it once a drawn
  // preview has a maximum above 0.
  slider_ = Child(TRACKBAR_CLASSW, "", TBS_HORZ | TBS_NOTICKS | WS_TABSTOP, previewPage_, kSliderId);
  ::EnableWindow(slider_, FALSE);

  averagePage_ = Child(kPageClass, "", WS_CLIPCHILDREN, hwnd_, 0, WS_EX_CONTROLPARENT);
  ::ShowWindow(averagePage_, SW_HIDE);
  const DWORD list = CBS_DROPDOWNLIST | WS_VSCROLL | WS_TABSTOP;
  triggerLabel_ = Child(WC_STATICW, rt::kTriggerLabel, SS_LEFT, averagePage_);
  triggerList_ = Child(WC_COMBOBOXW, "", list, averagePage_, kTriggerListId);
  averageChannelLabel_ = Child(WC_STATICW, rt::kChannelLabel, SS_LEFT, averagePage_);
  averageChannelList_ = Child(WC_COMBOBOXW, "", list, averagePage_, kAverageChannelListId);
  windowLabel_ = Child(WC_STATICW, rt::kWindowLabel, SS_LEFT, averagePage_);
  windowList_ = Child(WC_COMBOBOXW, "", list, averagePage_, kWindowListId);
  averageCaption_ = Child(WC_STATICW, "", SS_LEFT | SS_NOPREFIX, averagePage_);
  originalPeak_ = Child(WC_STATICW, "", SS_LEFT | SS_NOPREFIX, averagePage_);
  alignedPeak_ = Child(WC_STATICW, "", SS_LEFT | SS_NOPREFIX, averagePage_);
  averageMessage_ = Child(WC_STATICW, "", SS_CENTER | SS_NOPREFIX, averagePage_);
  average_ = std::make_unique<PlotView>(averagePage_, kAveragePlotId);
  ::ShowWindow(average_->Handle(), SW_HIDE);

  ApplyFonts();
}

void Win32ResponseWindow::ApplyFonts() {
  // This gives the regular font to the peak labels too, so the bold one has to be set after it.
  SetFonts(hwnd_, font_);
  for (HWND peak : {originalPeak_, alignedPeak_}) {
    ::SendMessageW(peak, WM_SETFONT, reinterpret_cast<WPARAM>(boldFont_), TRUE);
  }
  for (PlotView* plot : {gain_.get(), delay_.get(), preview_.get(), average_.get()}) {
    plot->SetFont(font_);
  }
}

// Places the tabs, the pages and their contents for the present client area. Hidden pages are laid
// out as well, so ShowPage has nothing to do but change visibility.
void Win32ResponseWindow::LayOut() {
  RECT client{};
  ::GetClientRect(hwnd_, &client);
  const int margin = Scale(6);
  Place(tabs_, margin, margin, client.right - 2 * margin, client.bottom - 2 * margin);
  // Starts as the rectangle of the tab control itself. TCM_ADJUSTRECT with FALSE then shrinks it
  // to the area inside the tabs, where the pages go.
  RECT page{margin, margin, client.right - margin, client.bottom - margin};
  ::SendMessageW(tabs_, TCM_ADJUSTRECT, FALSE, reinterpret_cast<LPARAM>(&page));
  for (HWND each : {responsePage_, previewPage_, averagePage_}) {
    Place(each, page.left, page.top, page.right - page.left, page.bottom - page.top);
  }
  LayOutResponse(page.right - page.left, page.bottom - page.top);
  LayOutPreview(page.right - page.left, page.bottom - page.top);
  LayOutAverage(page.right - page.left, page.bottom - page.top);
}

// Works from both ends: the note goes at the top, the table and its title are measured up from the
// bottom, and the two plots divide what remains. The message takes the space below the note, as it
// stands in for plots and table.
void Win32ResponseWindow::LayOutResponse(int width, int height) {
  const int margin = Scale(8);
  const int gap = Scale(6);
  const int inner = width - 2 * margin;
  int y = margin;
  Place(note_, margin, y, inner, lineHeight_);
  y += lineHeight_ + gap;
  Place(responseMessage_, margin, y, inner, height - y - margin);

  // The table: its header and two rows, and its title above it.
  HWND header = reinterpret_cast<HWND>(::SendMessageW(table_, LVM_GETHEADER, 0, 0));
  RECT headerRect{};
  ::GetWindowRect(header, &headerRect);
  // An estimate for a table that has no rows yet. Once FillTable has added them, the real row
  // height replaces it.
  int row = lineHeight_ + Scale(4);
  // LVM_GETITEMRECT reads the kind of rectangle wanted from the left field and then overwrites the
  // whole structure.
  RECT itemRect{LVIR_BOUNDS, 0, 0, 0};
  if (::SendMessageW(table_, LVM_GETITEMRECT, 0, reinterpret_cast<LPARAM>(&itemRect)) != 0) {
    row = itemRect.bottom - itemRect.top;
  }
  const int headerHeight = std::max<int>(headerRect.bottom - headerRect.top, lineHeight_ + Scale(4));
  // The two edge heights are the sunken border above and below. The table has no scroll bars, so a
  // height too small would cut off the delay row.
  const int tableHeight = headerHeight + 2 * row + 2 * ::GetSystemMetricsForDpi(SM_CYEDGE, dpi_) + 1;
  const int tableTop = height - margin - tableHeight;
  const int titleTop = tableTop - gap / 2 - lineHeight_;
  Place(table_, margin, tableTop, inner, tableHeight);
  Place(tableTitle_, margin, titleTop, inner, lineHeight_);
  RECT tableClient{};
  ::GetClientRect(table_, &tableClient);
  // The first column names the rows; the others share what is left.
  const int columns = std::max(tableColumns_, 1);
  const int first = Scale(80);
  // With six columns and a client width of 580 at 96 dots per inch, the first takes 80 and the
  // others (580 - 80 - 1) / 5 = 99 each. A table with no value columns skips the division, which
  // would otherwise be by zero.
  const int rest = columns > 1 ? (tableClient.right - first - 1) / (columns - 1) : 0;
  ::SendMessageW(table_, LVM_SETCOLUMNWIDTH, 0, first);
  for (int c = 1; c < columns; ++c) {
    ::SendMessageW(table_, LVM_SETCOLUMNWIDTH, static_cast<WPARAM>(c), rest);
  }

  const int plotsHeight = titleTop - gap - y;
  // The second plot gets the remainder, so an odd pixel is not lost: of 401 pixels with a gap of
  // 6, the plots take 197 and 198.
  const int each = (plotsHeight - gap) / 2;
  Place(gain_->Handle(), margin, y, inner, each);
  Place(delay_->Handle(), margin, y + each + gap, inner, plotsHeight - each - gap);
}

void Win32ResponseWindow::LayOutPreview(int width, int height) {
  const int margin = Scale(8);
  const int gap = Scale(6);
  const int inner = width - 2 * margin;
  const int boxHeight = lineHeight_ + Scale(10);
  // Centres the label on the closed list beside it: with a line height of 15 at 96 dots per inch,
  // the box counts as 25 and the label starts 5 pixels below the margin.
  const int labelTop = margin + (boxHeight - lineHeight_) / 2;
  int x = margin;
  const int channelLabel = TextWidth(previewPage_, font_, response_text::kChannelLabel) + Scale(2);
  Place(channelLabel_, x, labelTop, channelLabel, lineHeight_);
  x += channelLabel + gap;
  // Half the page, within limits: at 96 dots per inch an inner width of 748 gives 320 and one of
  // 400 gives 200.
  const int channelWidth = std::clamp(inner / 2, Scale(120), Scale(320));
  // A drop-down list's height includes its opened list.
  Place(channelList_, x, margin, channelWidth, Scale(260));
  x += channelWidth + Scale(16);
  const int spanLabel = TextWidth(previewPage_, font_, response_text::kSpanLabel) + Scale(2);
  Place(spanLabel_, x, labelTop, spanLabel, lineHeight_);
  x += spanLabel + gap;
  Place(spanList_, x, margin, Scale(90), Scale(220));

  int y = margin + boxHeight + gap;
  Place(caption_, margin, y, inner, lineHeight_);
  y += lineHeight_ + gap;
  const int sliderHeight = Scale(30);
  const int sliderTop = height - margin - sliderHeight;
  // The message and the plot get the same rectangle, since ShowPreview shows one and hides the
  // other.
  Place(previewMessage_, margin, y, inner, sliderTop - gap - y);
  Place(preview_->Handle(), margin, y, inner, sliderTop - gap - y);
  Place(slider_, margin, sliderTop, inner, sliderHeight);
}

void Win32ResponseWindow::LayOutAverage(int width, int height) {
  const int margin = Scale(8);
  const int gap = Scale(6);
  const int inner = width - 2 * margin;
  const int boxHeight = lineHeight_ + Scale(10);
  const int labelTop = margin + (boxHeight - lineHeight_) / 2;
  // The trigger and the channel share what the window list leaves.
  const int triggerLabel = TextWidth(averagePage_, font_, response_text::kTriggerLabel) + Scale(2);
  const int channelLabel = TextWidth(averagePage_, font_, response_text::kChannelLabel) + Scale(2);
  const int windowLabel = TextWidth(averagePage_, font_, response_text::kWindowLabel) + Scale(2);
  const int windowWidth = Scale(130);
  // With an inner width of 748, labels of 50, 60 and 55, and 96 dots per inch, 411 pixels remain
  // for the two lists: 205 and 206. On a narrow page they keep 80 each, and the row may then run
  // past the right edge.
  const int lists = std::max(inner - triggerLabel - channelLabel - windowLabel - windowWidth - 3 * gap - 2 * Scale(12), 2 * Scale(80));
  int x = margin;
  Place(triggerLabel_, x, labelTop, triggerLabel, lineHeight_);
  x += triggerLabel + gap;
  Place(triggerList_, x, margin, lists / 2, Scale(260));
  x += lists / 2 + Scale(12);
  Place(averageChannelLabel_, x, labelTop, channelLabel, lineHeight_);
  x += channelLabel + gap;
  Place(averageChannelList_, x, margin, lists - lists / 2, Scale(260));
  x += lists - lists / 2 + Scale(12);
  Place(windowLabel_, x, labelTop, windowLabel, lineHeight_);
  x += windowLabel + gap;
  Place(windowList_, x, margin, windowWidth, Scale(220));

  int y = margin + boxHeight + gap;
  Place(averageCaption_, margin, y, inner, 2 * lineHeight_);  // it wraps
  y += 2 * lineHeight_ + gap / 2;
  const int half = (inner - gap) / 2;
  Place(originalPeak_, margin, y, half, lineHeight_);
  Place(alignedPeak_, margin + half + gap, y, inner - half - gap, lineHeight_);
  y += lineHeight_ + gap;
  Place(averageMessage_, margin, y, inner, height - margin - y);
  Place(average_->Handle(), margin, y, inner, height - margin - y);
}

// Can be called again while the window is open: it then restores the window if minimised and
// brings it to the front.
void Win32ResponseWindow::Show() {
  // The first time, beside the main window on its screen; afterwards where the
  // user left it.
  if (!placed_) {
    placed_ = true;
    RECT owner{};
    ::GetWindowRect(owner_, &owner);
    RECT self{};
    ::GetWindowRect(hwnd_, &self);
    MONITORINFO monitor{};
    // GetMonitorInfoW fails unless the size is filled in. The work area is used because it leaves
    // out the taskbar.
    monitor.cbSize = sizeof monitor;
    ::GetMonitorInfoW(::MonitorFromWindow(owner_, MONITOR_DEFAULTTONEAREST), &monitor);
    const RECT& work = monitor.rcWork;
    const ScreenPoint corner =
        PlaceBeside({owner.left, owner.top, owner.right - owner.left, owner.bottom - owner.top},
                    self.right - self.left, self.bottom - self.top,
                    {work.left, work.top, work.right - work.left, work.bottom - work.top});
    ::SetWindowPos(hwnd_, nullptr, corner.x, corner.y, 0, 0, SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
  }
  ::ShowWindow(hwnd_, ::IsIconic(hwnd_) ? SW_RESTORE : SW_SHOW);
  ::SetForegroundWindow(hwnd_);
}

ResponseTab Win32ResponseWindow::CurrentTab() const {
  // The default covers position 0 and also -1, which the control gives when no tab is selected.
  switch (::SendMessageW(tabs_, TCM_GETCURSEL, 0, 0)) {
    case 1:
      return ResponseTab::Preview;
    case 2:
      return ResponseTab::Average;
    default:
      return ResponseTab::Response;
  }
}

// Selects a tab from code, with the same effects as a click. The value of tab is used directly as
// a position, so the values of ResponseTab must follow the order of the tabs.
void Win32ResponseWindow::ChooseTab(ResponseTab tab) {
  ::SendMessageW(tabs_, TCM_SETCURSEL, static_cast<WPARAM>(tab), 0);
  ShowPage(tab);
  events_.OnTabChosen(tab);
}

void Win32ResponseWindow::ShowPage(ResponseTab tab) {
  ::ShowWindow(responsePage_, tab == ResponseTab::Response ? SW_SHOW : SW_HIDE);
  ::ShowWindow(previewPage_, tab == ResponseTab::Preview ? SW_SHOW : SW_HIDE);
  ::ShowWindow(averagePage_, tab == ResponseTab::Average ? SW_SHOW : SW_HIDE);
}

// An error text in plot puts the message in place of the plots and the table; an empty one does
// the reverse. The layout comes last because FillTable may have changed the columns and made the
// row height measurable.
void Win32ResponseWindow::ShowResponse(const ResponsePlot& plot) {
  SetText(note_, plot.note);
  responseDrawn_ = plot.error.empty();
  SetText(responseMessage_, responseDrawn_ ? std::string() : plot.error);
  ::ShowWindow(responseMessage_, responseDrawn_ ? SW_HIDE : SW_SHOW);
  for (HWND part : {gain_->Handle(), delay_->Handle(), tableTitle_, table_}) {
    ::ShowWindow(part, responseDrawn_ ? SW_SHOW : SW_HIDE);
  }
  gain_->Show(GainChart(plot));
  delay_->Show(DelayChart(plot));
  FillTable(plot.table);
  LayOut();
}

// Turns the data on its side: a DelayRow becomes a column, headed by its frequency, with the gain
// in the first line and the delay in the second. Five entries make six columns, counting the one
// with the line labels.
void Win32ResponseWindow::FillTable(const std::vector<DelayRow>& rows) {
  const int columns = static_cast<int>(rows.size()) + 1;
  // Columns and lines are rebuilt only when their number changes; otherwise the loop at the end
  // just overwrites headings and cells.
  if (columns != tableColumns_) {
    ::SendMessageW(table_, LVM_DELETEALLITEMS, 0, 0);
    // Removes the first column again and again until the control reports that none is left.
    while (::SendMessageW(table_, LVM_DELETECOLUMN, 0, 0) != 0) {
    }
    for (int c = 0; c < columns; ++c) {
      LVCOLUMNW column{};
      column.mask = LVCF_FMT | LVCF_WIDTH | LVCF_TEXT | LVCF_SUBITEM;
      column.fmt = c == 0 ? LVCFMT_LEFT : LVCFMT_RIGHT;
      column.cx = Scale(80);
      std::wstring empty;
      column.pszText = empty.data();
      column.iSubItem = c;
      ::SendMessageW(table_, LVM_INSERTCOLUMNW, static_cast<WPARAM>(c), reinterpret_cast<LPARAM>(&column));
    }
    for (int r = 0; r < 2; ++r) {
      LVITEMW line{};
      line.mask = LVIF_TEXT;
      line.iItem = r;
      std::wstring label = Widen(r == 0 ? response_text::kGainRow : response_text::kDelayRow);
      line.pszText = label.data();
      ::SendMessageW(table_, LVM_INSERTITEMW, 0, reinterpret_cast<LPARAM>(&line));
    }
    tableColumns_ = columns;
  }
  for (int c = 1; c < columns; ++c) {
    // Column 0 holds the labels, so column c shows entry c - 1.
    const DelayRow& row = rows[static_cast<std::size_t>(c - 1)];
    LVCOLUMNW column{};
    column.mask = LVCF_TEXT;
    std::wstring heading = Widen(row.hz + " Hz");
    column.pszText = heading.data();
    ::SendMessageW(table_, LVM_SETCOLUMNW, static_cast<WPARAM>(c), reinterpret_cast<LPARAM>(&column));
    for (int r = 0; r < 2; ++r) {
      LVITEMW cell{};
      cell.iSubItem = c;
      std::wstring text = Widen(r == 0 ? row.gainDb : row.delayMs);
      cell.pszText = text.data();
      ::SendMessageW(table_, LVM_SETITEMTEXTW, static_cast<WPARAM>(r), reinterpret_cast<LPARAM>(&cell));
    }
  }
}

// The lists are filled even when there is a message instead of a picture, so the user can still
// choose another channel or span.
void Win32ResponseWindow::ShowPreview(const PreviewPicture& picture) {
  ShowList(channelList_, picture.channels, picture.channel);
  ShowList(spanList_, picture.spans, picture.span);
  previewDrawn_ = picture.message.empty();
  SetText(previewMessage_, previewDrawn_ ? std::string() : picture.message);
  SetText(caption_, previewDrawn_ ? picture.caption : std::string());
  ::ShowWindow(previewMessage_, previewDrawn_ ? SW_HIDE : SW_SHOW);
  ::ShowWindow(preview_->Handle(), previewDrawn_ ? SW_SHOW : SW_HIDE);
  // The slider is set without reporting it: the logic chose these values.
  ::SendMessageW(slider_, TBM_SETRANGEMIN, FALSE, 0);
  ::SendMessageW(slider_, TBM_SETRANGEMAX, TRUE, previewDrawn_ ? picture.sliderMaximum : 0);
  ::SendMessageW(slider_, TBM_SETLINESIZE, 0, picture.sliderStep);
  ::SendMessageW(slider_, TBM_SETPAGESIZE, 0, picture.sliderPage);
  ::SendMessageW(slider_, TBM_SETPOS, TRUE, picture.sliderValue);
  // Read back and not copied from picture, because the slider keeps its position inside its range:
  // a value of 700 with a maximum of 500 reads as 500. OnSlider compares with this, so it must be
  // what the control really holds.
  sliderValue_ = static_cast<int>(::SendMessageW(slider_, TBM_GETPOS, 0, 0));
  ::EnableWindow(slider_, previewDrawn_ && picture.sliderMaximum > 0 ? TRUE : FALSE);
  preview_->Show(PreviewChart(picture.segment));
}

// Follows the pattern of ShowPreview: the lists are refreshed in both cases, then either the
// message or the plot with its two peak labels is shown. Texts of the hidden state are emptied.
void Win32ResponseWindow::ShowAverage(const AveragePicture& picture) {
  ShowList(triggerList_, picture.triggers, picture.trigger);
  ShowList(averageChannelList_, picture.channels, picture.channel);
  ShowList(windowList_, picture.windows, picture.window);
  averageDrawn_ = picture.message.empty();
  SetText(averageMessage_, averageDrawn_ ? std::string() : picture.message);
  SetText(averageCaption_, averageDrawn_ ? picture.caption : std::string());
  SetText(originalPeak_, averageDrawn_ ? picture.plot.originalLabel : std::string());
  SetText(alignedPeak_, averageDrawn_ ? picture.plot.alignedLabel : std::string());
  ::ShowWindow(averageMessage_, averageDrawn_ ? SW_HIDE : SW_SHOW);
  for (HWND part : {average_->Handle(), originalPeak_, alignedPeak_}) {
    ::ShowWindow(part, averageDrawn_ ? SW_SHOW : SW_HIDE);
  }
  average_->Show(AverageChart(picture.plot));
}

void Win32ResponseWindow::OnCommand(WPARAM wParam, LPARAM lParam) {
  const int id = LOWORD(wParam);
  const int code = HIWORD(wParam);
  auto* from = reinterpret_cast<HWND>(lParam);
  // Escape arrives as IDCANCEL with no control behind it. Going through WM_CLOSE gives it the same
  // effect as the close button: the window is hidden and the logic is told.
  if (from == nullptr && id == IDCANCEL) {
    ::SendMessageW(hwnd_, WM_CLOSE, 0, 0);  // Escape
    return;
  }
  if (id != kChannelListId && id != kSpanListId && id != kTriggerListId && id != kAverageChannelListId &&
      id != kWindowListId) {
    return;
  }
  // Moving through an open list also raises CBN_SELCHANGE, so OnSelectionChanged decides whether
  // this change is reported now. The closing of a list goes to OnClosedUp, and the kCloseUpMessage
  // case of OnMessage can report the choice as well.
  if (code == CBN_SELCHANGE && dropDowns_.OnSelectionChanged(from, id)) {
    ChosenFromList(id);
  } else if (code == CBN_CLOSEUP) {
    dropDowns_.OnClosedUp(hwnd_, id);
  }
}

void Win32ResponseWindow::ChosenFromList(int id) {
  // GetDlgItem looks among direct children only, so the page that holds the list must be named,
  // not the window.
  HWND list = ::GetDlgItem(id == kChannelListId || id == kSpanListId ? previewPage_ : averagePage_, id);
  const auto position = static_cast<int>(::SendMessageW(list, CB_GETCURSEL, 0, 0));
  // Nothing is selected, so there is no choice to report. Otherwise the position is an index into
  // the texts last given to ShowList, as the lists are made without sorting.
  if (position < 0) return;
  switch (id) {
    case kChannelListId:
      events_.OnPreviewChannelChosen(position);
      break;
    case kSpanListId:
      events_.OnPreviewSpanChosen(position);
      break;
    case kTriggerListId:
      events_.OnAverageTriggerChosen(position);
      break;
    case kAverageChannelListId:
      events_.OnAverageChannelChosen(position);
      break;
    default:
      events_.OnAverageWindowChosen(position);
      break;
  }
}

void Win32ResponseWindow::OnSlider() {
  const auto value = static_cast<int>(::SendMessageW(slider_, TBM_GETPOS, 0, 0));
  // A slider can send several scroll messages for one position, such as the one that ends a drag.
  // Only a value that differs from the last known one reaches the logic.
  if (value == sliderValue_) return;
  sliderValue_ = value;
  events_.OnPreviewStartChosen(value);
}

}  // namespace zentrel::app::win32
