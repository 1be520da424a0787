// The Filter Response window as its logic sees it: a window that is not modal,
// with a tab of response plots, a tab with the before/after preview and a tab with
// a channel's triggered averages before and after. The logic hands it complete
// pictures to draw; the window reports what the user chose.
#pragma once

#include <cstddef>
#include <string>
#include <vector>

#include "app/AveragePlot.h"
#include "app/ChannelPreview.h"
#include "app/ResponsePlot.h"

namespace zentrel::app {

// The window's tabs, in their order.
enum class ResponseTab { Response = 0, Preview = 1, Average = 2 };

// What the preview tab shows.
struct PreviewPicture {
  std::vector<std::string> channels;  // the channel list's texts
  int channel = -1;                   // its selected position
  std::vector<std::string> spans;     // the span list's texts
  int span = kDefaultPreviewSpan;
  // The time slider, in samples: its value is the first sample shown.
  int sliderMaximum = 0;
  int sliderValue = 0;
  int sliderStep = 1;
  int sliderPage = 1;
  // Shown instead of the plot when not empty (no file, a file that cannot be
  // read, settings that cannot be built).
  std::string message;
  std::string caption;  // what the plot shows: channel and time
  PreviewSegment segment;
};

// The user's actions in the window.
class ResponseViewEvents {
 public:
  virtual ~ResponseViewEvents() = default;
  virtual void OnTabChosen(ResponseTab tab) = 0;
  virtual void OnPreviewChannelChosen(int position) = 0;
  virtual void OnPreviewSpanChosen(int position) = 0;
  virtual void OnPreviewStartChosen(int firstSample) = 0;
  // The Average tab's three lists, by position in the picture's texts.
  virtual void OnAverageTriggerChosen(int position) = 0;
  virtual void OnAverageChannelChosen(int position) = 0;
  virtual void OnAverageWindowChosen(int position) = 0;
  // The user closed the window; it can be shown again.
  virtual void OnViewClosed() = 0;
  // The window is gone (its owner closed); it is not used again.
  virtual void OnViewDestroyed() = 0;
};

class ResponseView {
 public:
  virtual ~ResponseView() = default;
  // Shows the window, or brings it to the front, on the tab it showed last.
  virtual void Show() = 0;
  virtual ResponseTab CurrentTab() const = 0;
  virtual void ShowResponse(const ResponsePlot& plot) = 0;
  virtual void ShowPreview(const PreviewPicture& picture) = 0;
  // The Average tab ("Average", the third): three drop-down lists (trigger,
  // channel, window) filled and selected from the picture; either the message in
  // place of the plot, or the caption above a plot of plot.original and
  // plot.aligned against time (ms) with each one's peak point marked and labelled
  // with originalLabel and alignedLabel. A list the user changes calls the
  // matching OnAverage...Chosen; filling a list calls nothing.
  virtual void ShowAverage(const AveragePicture& picture) = 0;
};

}  // namespace zentrel::app
