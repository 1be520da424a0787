// Keeps the Filter Response window's plots and preview up to date.
#include "app/FilterResponseWindow.h"

#include <algorithm>
#include <cstdio>
#include <utility>

#include "convert/ConversionMessages.h"

namespace zentrel::app {

namespace {

// Turns view events, settings changes and file changes into three pictures: the response plot, the
// before/after preview and the triggered average. The last two take their data from caches keyed
// by channel, settings, trigger and window. When the caches match, the tab in front is drawn at
// once; when they do not, StartPreparation hands the worker a request and a message stands in for
// the plot. The result returns to the window's thread in OnPrepared, which fills the caches and
// refreshes again, so that the same checks now find them. Both tabs share one channel and one
// preparation under way.
constexpr const char* kNoFile = "No file loaded: load a file to preview its slow channels.";
constexpr const char* kNoChannels = "The loaded file has no slow channel that a conversion aligns.";
constexpr const char* kPreparing = "Preparing the preview of %s...";
constexpr const char* kNoFileToAverage = "No file loaded: load a file to average its slow channels around its spikes or events.";
constexpr const char* kNoTriggers = "The loaded file has no spike or event blocks to average around.";
constexpr const char* kPreparingAverage = "Preparing the average of %s...";

}  // namespace

FilterResponseWindow::FilterResponseWindow(WindowSystem& windowSystem, const Converter& converter,
                                           const SettingsPanel& panel)
    : windowSystem_(windowSystem),
      converter_(converter),
      panel_(panel),
      self_(std::make_shared<FilterResponseWindow*>(this)),
      worker_([&windowSystem, self = std::weak_ptr<FilterResponseWindow*>(self_)](PreviewResult result) {
        // The callback uses no member of the window. It posts the result, and the weak pointer is
        // locked when the posted call runs on the window's thread, so a result that arrives after
        // the destructor is dropped.
        windowSystem.PostToWindowThread([self, result = std::move(result)]() mutable {
          if (const std::shared_ptr<FilterResponseWindow*> window = self.lock()) {
            (*window)->OnPrepared(std::move(result));
          }
        });
      }) {}

FilterResponseWindow::~FilterResponseWindow() {
  self_.reset();
  worker_.Cancel();
}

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
  RefreshAverage();
  view_->Show();
}

// The caches are left alone: they carry the settings they were made with, so a changed setting
// shows up as a mismatch in PrepareChannel or PrepareAverage.
void FilterResponseWindow::SettingsChanged() {
  if (!IsShown()) {
    return;  // Open draws with the settings of that moment
  }
  RefreshResponse();
  RefreshShownTab();
}

void FilterResponseWindow::FileChanged() {
  choices_ = FileLoaded() ? PreviewChoices(converter_.Headers()) : std::vector<PreviewChoice>{};
  channelPosition_ = choices_.empty() ? -1 : 0;
  first_ = 0;
  // Without this, the result for the previous file would still match preparing_ and fill the
  // caches of the new one.
  CancelPreparation();
  // ChannelKey holds just the path and the channel number, so a file loaded again from the same
  // path would match its old entries; everything taken from the file is dropped here.
  gatheredKey_.reset();
  gatherError_.clear();
  gathered_.reset();
  alignedWith_.reset();
  alignError_.clear();
  aligned_.reset();
  triggerPosition_ = 0;
  triggersListed_ = false;
  triggers_.reset();
  triggersError_.clear();
  ticksOf_.reset();
  ticks_.reset();
  averageKey_.reset();
  averageResult_.reset();
  averageError_.clear();
  if (IsShown()) {
    RefreshResponse();
    RefreshPreview();
    RefreshAverage();
  }
}

void FilterResponseWindow::OnTabChosen(ResponseTab tab) {
  tab_ = tab;
  if (IsShown()) {
    RefreshShownTab();
  }
}

void FilterResponseWindow::RefreshShownTab() {
  if (tab_ == ResponseTab::Preview) {
    RefreshPreview();
  } else if (tab_ == ResponseTab::Average) {
    RefreshAverage();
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
  // The upper end is not checked here; DrawSegment limits it once the channel's length and the
  // span are known.
  first_ = static_cast<std::size_t>(std::max(firstSample, 0));
  RefreshPreview();
}

void FilterResponseWindow::OnAverageTriggerChosen(int position) {
  if (!triggers_ || position < 0 || position >= static_cast<int>(triggers_->size()) || position == triggerPosition_) {
    return;
  }
  triggerPosition_ = position;
  RefreshAverage();
}

void FilterResponseWindow::OnAverageChannelChosen(int position) {
  if (position < 0 || position >= static_cast<int>(choices_.size()) || position == channelPosition_) {
    return;
  }
  channelPosition_ = position;  // the preview's channel too: one channel is held at a time
  first_ = 0;
  RefreshAverage();
}

void FilterResponseWindow::OnAverageWindowChosen(int position) {
  if (position < 0 || position >= static_cast<int>(kAverageWindows.size()) || position == windowPosition_) {
    return;
  }
  windowPosition_ = position;
  RefreshAverage();
}

// The view and the caches stay, and a preparation under way goes on; its result is still handed to
// the closed view, and Open finds it ready.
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
    // This case has to come before PrepareChannel, which would index choices_ with a
    // channelPosition_ of -1.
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
  if (gatheredKey_ && *gatheredKey_ == key) {
    if (!gatherError_.empty()) {
      CancelPreparation();
      preview_.message = gatherError_;
      return false;
    }
    if (alignedWith_ && *alignedWith_ == settings) {
      // The cached data already answers this choice, so work under way is dropped, for instance
      // when a setting was changed and changed back before the result came.
      CancelPreparation();
      if (!alignError_.empty()) {
        preview_.message = alignError_;
        return false;
      }
      return true;
    }
  }
  // An average under way for the same channel and settings is left to finish, as its result
  // carries the gathered and aligned channel too. If it stops before the channel, the refresh in
  // OnPrepared starts a preview request.
  if (!preparing_ || preparing_->key != key || preparing_->settings != settings) {
    StartPreparation(false);
  }
  preview_.message = text::FormatMessage(kPreparing, choice.label.c_str());
  return false;
}

bool FilterResponseWindow::PrepareAverage() {
  const PreviewChoice& choice = choices_[static_cast<std::size_t>(channelPosition_)];
  const ChannelKey key{converter_.InputPath(), choice.channel};
  const FilterSettings settings = panel_.CurrentSettings();
  // Stays empty until the triggers are listed; the result of that first request then names the one
  // that was used.
  std::optional<TriggerSource> trigger;
  if (triggersListed_) {
    const std::string* problem = nullptr;
    // OnPrepared sets triggersListed_ only along with a list or an error text, so without an error
    // triggers_ is not null.
    if (!triggersError_.empty()) {
      problem = &triggersError_;
    } else if (triggers_->empty()) {
      CancelPreparation();
      average_.message = kNoTriggers;
      return false;
    }
    if (problem == nullptr) {
      trigger = (*triggers_)[static_cast<std::size_t>(triggerPosition_)];
      const bool channelKnown = gatheredKey_ && *gatheredKey_ == key;
      if (channelKnown && !gatherError_.empty()) {
        problem = &gatherError_;
      } else if (channelKnown && alignedWith_ && *alignedWith_ == settings && !alignError_.empty()) {
        problem = &alignError_;
      } else if (averageKey_ && *averageKey_ == AverageKey{key, settings, *trigger, windowPosition_}) {
        if (averageError_.empty()) {
          CancelPreparation();
          return true;
        }
        problem = &averageError_;
      }
    }
    if (problem != nullptr) {
      CancelPreparation();
      average_.message = *problem;
      return false;
    }
  }
  // Unlike the preview, this needs an average request: a preview under way for the same channel is
  // replaced. While the first listing runs, both triggers are empty and compare equal, so it is
  // not started again.
  if (!preparing_ || !preparing_->average || preparing_->key != key || preparing_->settings != settings ||
      preparing_->trigger != trigger || preparing_->window != windowPosition_) {
    StartPreparation(true);
  }
  average_.message = text::FormatMessage(kPreparingAverage, choice.label.c_str());
  return false;
}

// Builds a request that carries what the caches already hold and leaves the missing steps to the
// worker. A first preview of a channel adds one to gatherings_ and to alignments_; a settings
// change after it adds one to alignments_ alone. The counters count requests, including those
// cancelled later. choices_ must not be empty.
void FilterResponseWindow::StartPreparation(bool average) {
  const PreviewChoice& choice = choices_[static_cast<std::size_t>(channelPosition_)];
  const ChannelKey key{converter_.InputPath(), choice.channel};
  const FilterSettings settings = panel_.CurrentSettings();
  const bool gathered = gatheredKey_ && *gatheredKey_ == key && gatherError_.empty() && gathered_;
  PreviewRequest request;
  request.serial = ++serials_;
  request.path = key.path;
  request.channel = key.channel;
  request.settings = settings;
  request.memoryLimit = converter_.MemoryLimit();
  if (gathered) {
    request.gathered = gathered_;
  } else {
    ++gatherings_;
  }
  // The test of gathered matters: after a switch of channel with the same settings, alignedWith_
  // still matches although aligned_ belongs to the previous channel.
  if (gathered && alignedWith_ && *alignedWith_ == settings && aligned_) {
    request.aligned = aligned_;
  } else {
    ++alignments_;
  }
  Preparation preparation{request.serial, key, settings, average, std::nullopt, windowPosition_};
  if (average) {
    request.average = true;
    request.window = kAverageWindows[static_cast<std::size_t>(windowPosition_)];
    if (triggersListed_ && triggers_ && !triggers_->empty()) {
      request.triggers = triggers_;
      request.trigger = (*triggers_)[static_cast<std::size_t>(triggerPosition_)];
      preparation.trigger = request.trigger;
      // The times are cached by trigger alone, so they outlive a change of settings, channel or
      // window.
      if (ticksOf_ && *ticksOf_ == *request.trigger) {
        request.ticks = ticks_;
      }
    } else {
      ++triggerScans_;
    }
    ++averagings_;
  }
  preparing_ = preparation;
  worker_.Start(std::move(request));
}

void FilterResponseWindow::OnPrepared(PreviewResult result) {
  if (!preparing_ || preparing_->serial != result.serial) {
    return;  // an older choice's work, finished just before it was cancelled
  }
  const Preparation done = std::move(*preparing_);
  // Cleared before the refreshes below, which would otherwise take the finished request for one
  // still under way and wait for it.
  preparing_.reset();
  // An average's work can stop before it reaches the channel (a file without
  // triggers): then the channel's caches stay as they are.
  if (result.gathered || !result.gatherError.empty()) {
    // A channel gathered earlier is kept when the key is the same; a settings change replaces just
    // the aligned copy.
    if (!gatheredKey_ || *gatheredKey_ != done.key) {
      gatheredKey_ = done.key;
      gatherError_ = result.gatherError;
      gathered_ = result.gathered;
    }
    alignedWith_.reset();
    alignError_.clear();
    aligned_.reset();
    if (gatherError_.empty()) {
      alignedWith_ = done.settings;
      alignError_ = result.alignError;
      aligned_ = result.aligned;
    }
  }
  if (done.average) {
    if (result.triggers || !result.triggersError.empty()) {
      triggersListed_ = true;
      triggers_ = result.triggers;
      triggersError_ = result.triggersError;
    }
    if (result.trigger && triggers_) {
      const auto at = std::find(triggers_->begin(), triggers_->end(), *result.trigger);
      triggerPosition_ = at != triggers_->end() ? static_cast<int>(at - triggers_->begin()) : 0;
      if (result.ticks) {
        ticksOf_ = result.trigger;
        ticks_ = result.ticks;
      }
      if (result.average || !result.averageError.empty()) {
        // The trigger comes from the result, because done.trigger is empty when this request was
        // the one that listed the triggers.
        averageKey_ = AverageKey{done.key, done.settings, *result.trigger, done.window};
        averageResult_ = result.average;
        averageError_ = result.averageError;
      }
    }
  }
  RefreshPreview();
  RefreshAverage();
}

void FilterResponseWindow::RefreshAverage() {
  AveragePicture picture;
  for (const PreviewChoice& choice : choices_) {
    picture.channels.push_back(choice.label);
  }
  picture.channel = channelPosition_;
  picture.windows = AverageWindowTexts();
  picture.window = windowPosition_;
  if (triggers_) {
    for (const TriggerSource& source : *triggers_) {
      picture.triggers.push_back(TriggerLabel(source));
    }
    picture.trigger = triggers_->empty() ? -1 : triggerPosition_;
  }
  average_ = std::move(picture);
  if (!FileLoaded()) {
    average_.message = kNoFileToAverage;
  } else if (choices_.empty()) {
    average_.message = kNoChannels;
  } else if (tab_ == ResponseTab::Average && PrepareAverage()) {
    DrawAverage();
  }
  if (view_ != nullptr) {
    view_->ShowAverage(average_);
  }
}

void FilterResponseWindow::DrawAverage() {
  // Not null when PrepareAverage returned true: OnPrepared stores averageKey_ with a result or an
  // error text, and an error text makes PrepareAverage return false.
  const ChannelAverage& a = *averageResult_;
  average_.plot = MakeAveragePlot(a);
  const std::string& channel = choices_[static_cast<std::size_t>(channelPosition_)].label;
  const std::string trigger = TriggerName((*triggers_)[static_cast<std::size_t>(triggerPosition_)]);
  // With used 90, outside 3 and inGap 7 this reads "90 triggers used, 10 left out (3 leave the
  // recording, 7 meet a gap)".
  average_.caption = channel + " around " + trigger + ": " + std::to_string(a.used) + " triggers used, " +
                     std::to_string(a.outside + a.inGap) + " left out (" + std::to_string(a.outside) +
                     " leave the recording, " + std::to_string(a.inGap) + " meet a gap)";
}

void FilterResponseWindow::CancelPreparation() {
  if (preparing_) {
    worker_.Cancel();
    preparing_.reset();
  }
}

void FilterResponseWindow::DrawSegment() {
  const std::size_t n = gathered_->samples.size();
  const std::size_t span = SpanSamples(kPreviewSpans[static_cast<std::size_t>(span_)], gathered_->slowRate, n);
  const std::size_t last = LastStart(n, span);
  // Written back to first_, so a start that lies too far along for a longer span is corrected for
  // later draws too.
  first_ = std::min(first_, last);
  preview_.segment = MakeSegment(*gathered_, *aligned_, first_, span);
  // Channels that can be aligned have fewer than 2^30 samples, so these fit an int.
  preview_.sliderMaximum = static_cast<int>(last);
  preview_.sliderValue = static_cast<int>(first_);
  // A tenth of the span, but at least 1: a span of 1000 samples steps by 100, while one of 5 would
  // give 0 and steps by 1.
  preview_.sliderStep = static_cast<int>(std::max<std::size_t>(1, span / 10));
  preview_.sliderPage = static_cast<int>(std::max<std::size_t>(1, span));
  char caption[160];
  std::snprintf(caption, sizeof caption, "%s, %.3f s to %.3f s: original and aligned",
                choices_[static_cast<std::size_t>(channelPosition_)].label.c_str(), preview_.segment.timeAxis.low,
                preview_.segment.timeAxis.high);
  preview_.caption = caption;
}

}  // namespace zentrel::app
