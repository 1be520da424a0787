// The Filter Response window on the Win32 API: a window of its own (not modal),
// owned by the main window, with a tab control; the Response tab holds the gain
// and group delay plots and the delay table (a list view), the Preview tab the
// channel and span lists, the before/after plot and the time slider (a track
// bar), the Average tab the trigger, channel and window lists and the plot of
// both averages with their peaks. It only draws what its logic hands it and
// reports what the user chose.
#pragma once

#include "app/win32/WindowsApi.h"

#include <memory>
#include <string>
#include <vector>

#include "app/ResponseView.h"
#include "app/win32/DropDownChoices.h"
#include "app/win32/PlotView.h"

namespace zentrel::app::win32 {

class Win32WindowSystem;

// The window classes of the Filter Response window and its plots.
void RegisterResponseWindowClasses(HINSTANCE instance);

class Win32ResponseWindow : public ResponseView {
 public:
  // Creates the window, hidden; it deletes itself when it is destroyed (with its
  // owner), after telling events. Null when the system could not create it.
  static Win32ResponseWindow* Create(ResponseViewEvents& events, Win32WindowSystem& system, HWND owner);
  ~Win32ResponseWindow() override;
  Win32ResponseWindow(const Win32ResponseWindow&) = delete;
  Win32ResponseWindow& operator=(const Win32ResponseWindow&) = delete;

  // ResponseView
  void Show() override;
  ResponseTab CurrentTab() const override;
  void ShowResponse(const ResponsePlot& plot) override;
  void ShowPreview(const PreviewPicture& picture) override;
  void ShowAverage(const AveragePicture& picture) override;

  // What a click on a tab does.
  void ChooseTab(ResponseTab tab);

  // The parts, for tests.
  HWND Handle() const { return hwnd_; }
  HWND Tabs() const { return tabs_; }
  HWND Note() const { return note_; }
  HWND ResponseMessage() const { return responseMessage_; }
  HWND TableTitle() const { return tableTitle_; }
  HWND Table() const { return table_; }
  HWND ChannelList() const { return channelList_; }
  HWND SpanList() const { return spanList_; }
  HWND Caption() const { return caption_; }
  HWND PreviewMessage() const { return previewMessage_; }
  HWND Slider() const { return slider_; }
  HWND TriggerList() const { return triggerList_; }
  HWND AverageChannelList() const { return averageChannelList_; }
  HWND WindowList() const { return windowList_; }
  HWND AverageCaption() const { return averageCaption_; }
  HWND OriginalPeakText() const { return originalPeak_; }
  HWND AlignedPeakText() const { return alignedPeak_; }
  HWND AverageMessage() const { return averageMessage_; }
  const PlotView& GainView() const { return *gain_; }
  const PlotView& DelayView() const { return *delay_; }
  const PlotView& PreviewView() const { return *preview_; }
  const PlotView& AverageView() const { return *average_; }

 private:
  friend void RegisterResponseWindowClasses(HINSTANCE instance);
  Win32ResponseWindow(ResponseViewEvents& events, Win32WindowSystem& system);
  static LRESULT CALLBACK Procedure(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam);
  static LRESULT CALLBACK PageProcedure(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam);
  LRESULT OnMessage(UINT message, WPARAM wParam, LPARAM lParam);
  void BuildControls();
  void MakeFonts();
  void ApplyFonts();
  void LayOut();
  void LayOutResponse(int width, int height);
  void LayOutPreview(int width, int height);
  void LayOutAverage(int width, int height);
  void ShowPage(ResponseTab tab);
  void OnCommand(WPARAM wParam, LPARAM lParam);
  void OnSlider();
  void ChosenFromList(int id);
  void FillTable(const std::vector<DelayRow>& rows);
  int Scale(int pixels) const;

  ResponseViewEvents& events_;
  Win32WindowSystem& system_;
  HWND hwnd_ = nullptr;
  HWND owner_ = nullptr;
  UINT dpi_ = USER_DEFAULT_SCREEN_DPI;
  HFONT font_ = nullptr;
  HFONT boldFont_ = nullptr;
  int lineHeight_ = 16;
  bool placed_ = false;

  HWND tabs_ = nullptr;
  HWND responsePage_ = nullptr;
  HWND previewPage_ = nullptr;
  HWND note_ = nullptr;
  HWND responseMessage_ = nullptr;
  std::unique_ptr<PlotView> gain_;
  std::unique_ptr<PlotView> delay_;
  HWND tableTitle_ = nullptr;
  HWND table_ = nullptr;
  bool responseDrawn_ = true;
  int tableColumns_ = -1;

  HWND channelLabel_ = nullptr;
  HWND channelList_ = nullptr;
  HWND spanLabel_ = nullptr;
  HWND spanList_ = nullptr;
  HWND caption_ = nullptr;
  HWND previewMessage_ = nullptr;
  std::unique_ptr<PlotView> preview_;
  HWND slider_ = nullptr;
  bool previewDrawn_ = false;
  int sliderValue_ = 0;

  HWND averagePage_ = nullptr;
  HWND triggerLabel_ = nullptr;
  HWND triggerList_ = nullptr;
  HWND averageChannelLabel_ = nullptr;
  HWND averageChannelList_ = nullptr;
  HWND windowLabel_ = nullptr;
  HWND windowList_ = nullptr;
  HWND averageCaption_ = nullptr;
  HWND originalPeak_ = nullptr;
  HWND alignedPeak_ = nullptr;
  HWND averageMessage_ = nullptr;
  std::unique_ptr<PlotView> average_;
  bool averageDrawn_ = false;

  DropDownChoices dropDowns_;
};

}  // namespace zentrel::app::win32
