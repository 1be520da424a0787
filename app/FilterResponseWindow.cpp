// Keeps the Filter Response window's plots and preview up to date.
#include "app/FilterResponseWindow.h"

#include <algorithm>
#include <cstdio>
#include <utility>

#include "convert/ConversionMessages.h"

namespace zentrel::app {

namespace {

// Draws the response plot directly from the panel's settings, and the preview in two steps.
// RefreshPreview rebuilds the picture, and PrepareChannel either finds the chosen channel in the
// caches or gives the worker a request and leaves a message to show meanwhile. The worker's thread
// touches no member here: it posts its result, and OnPrepared stores that in the caches and calls
// RefreshPreview again, which can then draw.
constexpr const char* kNoFile = "No file loaded: load a file to preview its slow channels.";
constexpr const char* kNoChannels = "The loaded file has no slow channel that a conversion aligns.";
constexpr const char* kPreparing = "Preparing the preview of %s...";

}  // namespace

// The order of the members matters here: self_ is declared before worker_, so it exists when the
// lambda takes its weak pointer. The lambda holds windowSystem by reference, which must therefore
// outlive this window.
FilterResponseWindow::FilterResponseWindow(WindowSystem& windowSystem, const Converter& converter,
                                           const SettingsPanel& panel)
    : windowSystem_(windowSystem),
      converter_(converter),
      panel_(panel),
      self_(std::make_shared<FilterResponseWindow*>(this)),
      worker_([&windowSystem, self = std::weak_ptr<FilterResponseWindow*>(self_)](PreviewResult result) {
        // This runs on the worker's thread, so it only posts. Whether the window still exists is
        // tested later, when the posted call runs.
        windowSystem.PostToWindowThread([self, result = std::move(result)]() mutable {
          if (const std::shared_ptr<FilterResponseWindow*> window = self.lock()) {
            (*window)->OnPrepared(std::move(result));
          }
        });
      }) {}

FilterResponseWindow::~FilterResponseWindow() {
  // Results already posted find nothing from here on. Cancel then lets the work stop early, so
  // that the join in worker_'s destructor, which runs after this body, need not wait for a whole
  // channel.
  self_.reset();
  worker_.Cancel();
}

void FilterResponseWindow::Open(DialogWindow& owner) {
  if (view_ == nullptr) {
    view_ = windowSystem_.CreateResponseWindow(*this, &owner);
    if (view_ == nullptr) {
      return;
    }
    // Fills choices_ for the new view. shown_ is still false, so nothing is drawn here; the
    // refreshes below do that.
    FileChanged();
  }
  shown_ = true;
  // RefreshPreview prepares a channel only when tab_ is Preview, so the tab must be known before
  // it is called.
  tab_ = view_->CurrentTab();
  RefreshResponse();
  RefreshPreview();
  view_->Show();
}

void FilterResponseWindow::SettingsChanged() {
  if (!IsShown()) {
    return;  // Open draws with the settings of that moment
  }
  RefreshResponse();
  if (tab_ == ResponseTab::Preview) {
    RefreshPreview();
  }
}

// Drops everything derived from the previous file, even if the path is the same: the cache key
// holds only path and channel, so a file loaded again after a change would otherwise be shown from
// the old samples.
void FilterResponseWindow::FileChanged() {
  choices_ = FileLoaded() ? PreviewChoices(converter_.Headers()) : std::vector<PreviewChoice>{};
  // -1 stands for no channel. PrepareChannel uses the position as an index and is reached only
  // when choices_ is not empty.
  channelPosition_ = choices_.empty() ? -1 : 0;
  first_ = 0;
  CancelPreparation();
  gatheredKey_.reset();
  gatherError_.clear();
  gathered_.reset();
  alignedWith_.reset();
  alignError_.clear();
  aligned_.reset();
  if (IsShown()) {
    RefreshResponse();
    RefreshPreview();
  }
}

void FilterResponseWindow::OnTabChosen(ResponseTab tab) {
  tab_ = tab;
  if (IsShown() && tab == ResponseTab::Preview) {
    RefreshPreview();
  }
}

void FilterResponseWindow::OnPreviewChannelChosen(int position) {
  // Choosing the current channel again is ignored, so the start of the segment stays where it is.
  if (position < 0 || position >= static_cast<int>(choices_.size()) || position == channelPosition_) {
    return;
  }
  channelPosition_ = position;
  first_ = 0;
  RefreshPreview();
}

void FilterResponseWindow::OnPreviewSpanChosen(int position) {
  if (position < 0 || position >= static_cast<int>(kPreviewSpans.size())) {
    return;
  }
  span_ = position;
  RefreshPreview();
}

void FilterResponseWindow::OnPreviewStartChosen(int firstSample) {
  // A negative start would wrap to a huge value in the unsigned cast. The upper end is limited in
  // DrawSegment, where the channel's length is known.
  first_ = static_cast<std::size_t>(std::max(firstSample, 0));
  RefreshPreview();
}

// The view, the caches and any work in hand stay, so a result that arrives while the window is
// hidden is still stored.
void FilterResponseWindow::OnViewClosed() { shown_ = false; }

void FilterResponseWindow::OnViewDestroyed() {
  view_ = nullptr;
  shown_ = false;
}

void FilterResponseWindow::RefreshResponse() {
  const PlotRate rate = PlotRateFor(FileLoaded() ? &converter_.Headers() : nullptr);
  plot_ = MakeResponsePlot(panel_.CurrentSettings(), rate);
  if (view_ != nullptr) {
    view_->ShowResponse(plot_);
  }
}

// Starts from an empty picture each time, so no segment, caption or message of an earlier state
// can remain.
void FilterResponseWindow::RefreshPreview() {
  PreviewPicture picture;
  for (const PreviewChoice& choice : choices_) {
    picture.channels.push_back(choice.label);
  }
  picture.channel = channelPosition_;
  picture.spans = PreviewSpanTexts();
  picture.span = span_;
  preview_ = std::move(picture);
  if (!FileLoaded()) {
    preview_.message = kNoFile;
  } else if (choices_.empty()) {
    preview_.message = kNoChannels;
  } else if (tab_ == ResponseTab::Preview && PrepareChannel()) {
    DrawSegment();
  }
  if (view_ != nullptr) {
    view_->ShowPreview(preview_);
  }
}

bool FilterResponseWindow::PrepareChannel() {
  const PreviewChoice& choice = choices_[static_cast<std::size_t>(channelPosition_)];
  const ChannelKey key{converter_.InputPath(), choice.channel};
  const FilterSettings settings = panel_.CurrentSettings();
  // The cache has two levels: the gathered samples depend on file and channel, the aligned copy
  // also on the settings. A stored failure counts as an answer too.
  if (gatheredKey_ && *gatheredKey_ == key) {
    if (!gatherError_.empty()) {
      CancelPreparation();
      preview_.message = gatherError_;
      return false;
    }
    if (alignedWith_ && *alignedWith_ == settings) {
      // The answer is known, so work still in hand is for another choice. For example, after
      // settings A, B and A again, the alignment for B is dropped here.
      CancelPreparation();
      if (!alignError_.empty()) {
        preview_.message = alignError_;
        return false;
      }
      return true;
    }
  }
  // A request for the same channel and settings is left to run; otherwise each refresh, such as a
  // moved slider, would start the work again.
  if (!preparing_ || preparing_->key != key || preparing_->settings != settings) {
    const bool gathered = gatheredKey_ && *gatheredKey_ == key;
    PreviewRequest request;
    // Serials start at 1, because 0 is the worker's mark for no current request.
    request.serial = ++serials_;
    request.path = key.path;
    request.channel = key.channel;
    request.settings = settings;
    request.memoryLimit = converter_.MemoryLimit();
    if (gathered) {
      // When only the settings changed, the samples go along and the worker just aligns them.
      request.gathered = gathered_;
    } else {
      ++gatherings_;
    }
    ++alignments_;
    preparing_ = Preparation{request.serial, key, settings};
    worker_.Start(std::move(request));
  }
  preview_.message = text::FormatMessage(kPreparing, choice.label.c_str());
  return false;
}

void FilterResponseWindow::OnPrepared(PreviewResult result) {
  if (!preparing_ || preparing_->serial != result.serial) {
    return;  // an older choice's work, finished just before it was cancelled
  }
  const Preparation done = std::move(*preparing_);
  preparing_.reset();
  // If the request carried the cached samples, the key is unchanged and gathered_ is kept.
  if (!gatheredKey_ || *gatheredKey_ != done.key) {
    gatheredKey_ = done.key;
    gatherError_ = result.gatherError;
    gathered_ = result.gathered;
  }
  // Cleared even when gathering failed, since the old aligned copy may belong to another channel.
  alignedWith_.reset();
  alignError_.clear();
  aligned_.reset();
  if (gatherError_.empty()) {
    alignedWith_ = done.settings;
    alignError_ = result.alignError;
    aligned_ = result.aligned;
  }
  // The settings may have changed on the other tab since the request began. The refresh compares
  // them again and, on the Preview tab, asks for a new alignment if they differ.
  RefreshPreview();
}

void FilterResponseWindow::CancelPreparation() {
  if (preparing_) {
    worker_.Cancel();
    preparing_.reset();
  }
}

// Needs PrepareChannel to have returned true, as it uses gathered_ and aligned_ without a test.
void FilterResponseWindow::DrawSegment() {
  const std::size_t n = gathered_->samples.size();
  const std::size_t span = SpanSamples(kPreviewSpans[static_cast<std::size_t>(span_)], gathered_->slowRate, n);
  const std::size_t last = LastStart(n, span);
  // The limited start is stored, so slider and picture agree after a longer span or a shorter
  // channel.
  first_ = std::min(first_, last);
  preview_.segment = MakeSegment(*gathered_, *aligned_, first_, span);
  // Channels that can be aligned have fewer than 2^30 samples, so these fit an int.
  preview_.sliderMaximum = static_cast<int>(last);
  preview_.sliderValue = static_cast<int>(first_);
  // A tenth of the span, but at least one sample: a span of 2000 steps by 200, a span of 5 by 1
  // rather than 0.
  preview_.sliderStep = static_cast<int>(std::max<std::size_t>(1, span / 10));
  preview_.sliderPage = static_cast<int>(std::max<std::size_t>(1, span));
  char caption[160];
  // A very long label is cut at the buffer's end, and the times after it are then lost.
  std::snprintf(caption, sizeof caption, "%s, %.3f s to %.3f s: original and aligned",
                choices_[static_cast<std::size_t>(channelPosition_)].label.c_str(), preview_.segment.timeAxis.low,
                preview_.segment.timeAxis.high);
  preview_.caption = caption;
}

}  // namespace zentrel::app
