// Keeps the Filter Response window's plots and preview up to date.
#include "app/FilterResponseWindow.h"

#include <algorithm>
#include <cstdio>

#include "filters/ChainResponse.h"

namespace zentrel::app {

namespace {

constexpr const char* kNoFile = "No file loaded: load a file to preview its slow channels.";
constexpr const char* kNoChannels = "The loaded file has no slow channel that a conversion aligns.";

// Holds the busy cursor while a channel is read or aligned.
class BusyScope {
 public:
  explicit BusyScope(WindowSystem& windowSystem) : windowSystem_(windowSystem) { windowSystem_.RaiseBusyCursor(); }
  ~BusyScope() { windowSystem_.LowerBusyCursor(); }
  BusyScope(const BusyScope&) = delete;
  BusyScope& operator=(const BusyScope&) = delete;

 private:
  WindowSystem& windowSystem_;
};

}  // namespace

FilterResponseWindow::FilterResponseWindow(WindowSystem& windowSystem, const Converter& converter,
                                           const SettingsPanel& panel)
    : windowSystem_(windowSystem), converter_(converter), panel_(panel) {}

void FilterResponseWindow::Open(DialogWindow& owner) {
  if (view_ == nullptr) {
    view_ = windowSystem_.CreateResponseWindow(*this, &owner);
    if (view_ == nullptr) {
      return;
    }
    FileChanged();
  }
  shown_ = true;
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

void FilterResponseWindow::FileChanged() {
  choices_ = FileLoaded() ? PreviewChoices(converter_.Headers()) : std::vector<PreviewChoice>{};
  channelPosition_ = choices_.empty() ? -1 : 0;
  first_ = 0;
  gatheredKey_.reset();
  gatherError_.clear();
  gathered_ = GatheredChannel{};
  alignedWith_.reset();
  alignError_.clear();
  aligned_.clear();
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
  first_ = static_cast<std::size_t>(std::max(firstSample, 0));
  RefreshPreview();
}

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
  if (!gatheredKey_ || *gatheredKey_ != key) {
    BusyScope busy(windowSystem_);
    ++gatherings_;
    gatheredKey_ = key;
    gatherError_.clear();
    alignedWith_.reset();
    aligned_.clear();
    if (!GatherChannel(key.path, key.channel, gathered_, gatherError_)) {
      gathered_ = GatheredChannel{};
    }
  }
  if (!gatherError_.empty()) {
    preview_.message = gatherError_;
    return false;
  }

  FilterSettings settings = panel_.CurrentSettings();
  settings.slowRate = gathered_.slowRate;
  settings.oversampling = ChainResponse::kOversampling;
  if (!alignedWith_ || *alignedWith_ != settings) {
    BusyScope busy(windowSystem_);
    ++alignments_;
    alignedWith_ = settings;
    alignError_.clear();
    if (!AlignSamples(gathered_.samples, settings, gathered_.slowRate, aligned_, alignError_)) {
      aligned_.clear();
    }
  }
  if (!alignError_.empty()) {
    preview_.message = alignError_;
    return false;
  }
  return true;
}

void FilterResponseWindow::DrawSegment() {
  const std::size_t n = gathered_.samples.size();
  const std::size_t span = SpanSamples(kPreviewSpans[static_cast<std::size_t>(span_)], gathered_.slowRate, n);
  const std::size_t last = LastStart(n, span);
  first_ = std::min(first_, last);
  preview_.segment = MakeSegment(gathered_, aligned_, first_, span);
  // Channels that can be aligned have fewer than 2^30 samples, so these fit an int.
  preview_.sliderMaximum = static_cast<int>(last);
  preview_.sliderValue = static_cast<int>(first_);
  preview_.sliderStep = static_cast<int>(std::max<std::size_t>(1, span / 10));
  preview_.sliderPage = static_cast<int>(std::max<std::size_t>(1, span));
  char caption[160];
  std::snprintf(caption, sizeof caption, "%s, %.3f s to %.3f s: original and aligned",
                choices_[static_cast<std::size_t>(channelPosition_)].label.c_str(), preview_.segment.timeAxis.low,
                preview_.segment.timeAxis.high);
  preview_.caption = caption;
}

}  // namespace zentrel::app
