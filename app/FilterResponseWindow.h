// The logic of the Filter Response window: keeps the plots in step with the
// settings panel and the loaded file, and has the before/after preview of a chosen
// channel prepared off the window's thread, aligned in memory and kept until the
// settings or the channel change. The Average tab uses the same channel, caches and
// worker, and keeps the file's triggers, the chosen trigger's times and the last
// average besides.
#pragma once

#include <cstddef>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "app/ChannelPreview.h"
#include "app/PreviewWorker.h"
#include "app/ResponsePlot.h"
#include "app/ResponseView.h"
#include "app/SettingsPanel.h"
#include "app/WindowSystem.h"
#include "convert/Converter.h"

namespace zentrel::app {

class FilterResponseWindow : public ResponseViewEvents {
 public:
  // converter holds the loaded file (path and headers), panel the settings.
  FilterResponseWindow(WindowSystem& windowSystem, const Converter& converter, const SettingsPanel& panel);
  ~FilterResponseWindow() override;
  FilterResponseWindow(const FilterResponseWindow&) = delete;
  FilterResponseWindow& operator=(const FilterResponseWindow&) = delete;

  // "Filter Response...": creates the window the first time, then shows it with
  // what the settings and the loaded file give now.
  void Open(DialogWindow& owner);
  // After any change of the settings.
  void SettingsChanged();
  // After a file was loaded (or loading failed and none is loaded).
  void FileChanged();

  // ResponseViewEvents
  void OnTabChosen(ResponseTab tab) override;
  void OnPreviewChannelChosen(int position) override;
  void OnPreviewSpanChosen(int position) override;
  void OnPreviewStartChosen(int firstSample) override;
  void OnAverageTriggerChosen(int position) override;
  void OnAverageChannelChosen(int position) override;
  void OnAverageWindowChosen(int position) override;
  void OnViewClosed() override;
  void OnViewDestroyed() override;

  bool IsShown() const { return view_ != nullptr && shown_; }
  // What the window shows (or showed last).
  const ResponsePlot& Plot() const { return plot_; }
  const PreviewPicture& Preview() const { return preview_; }
  const AveragePicture& Average() const { return average_; }
  // How many times the file's triggers were listed and an average was made.
  int TriggerScans() const { return triggerScans_; }
  int Averagings() const { return averagings_; }
  // How many times the preview channel was gathered and aligned (its caches).
  int Gatherings() const { return gatherings_; }
  int Alignments() const { return alignments_; }
  // True while the preview's channel is being prepared off the window's thread.
  bool Preparing() const { return preparing_.has_value(); }

 private:
  bool FileLoaded() const { return !converter_.InputPath().empty(); }
  void RefreshResponse();
  void RefreshPreview();
  void RefreshAverage();
  void RefreshShownTab();
  // True when the caches hold the chosen channel aligned with the current
  // settings; otherwise has it prepared (unless that is under way already) and
  // puts what to show instead in preview_.
  bool PrepareChannel();
  // The worker's result, on the window's thread.
  void OnPrepared(PreviewResult result);
  // The same for the Average tab: true when averageResult_ holds the average of
  // the chosen channel, trigger and window with the current settings.
  bool PrepareAverage();
  void StartPreparation(bool average);
  void CancelPreparation();
  void DrawSegment();
  void DrawAverage();

  WindowSystem& windowSystem_;
  const Converter& converter_;
  const SettingsPanel& panel_;
  ResponseView* view_ = nullptr;
  bool shown_ = false;
  ResponseTab tab_ = ResponseTab::Response;

  ResponsePlot plot_;
  PreviewPicture preview_;
  std::vector<PreviewChoice> choices_;
  int channelPosition_ = -1;
  int span_ = kDefaultPreviewSpan;
  std::size_t first_ = 0;
  AveragePicture average_;
  int triggerPosition_ = 0;
  int windowPosition_ = kDefaultAverageWindow;

  // The gathered channel and the file and channel it came from, and its aligned
  // copy with the settings it was aligned with. A failure is kept as its message,
  // so that it is not tried again until its file, channel or settings change.
  struct ChannelKey {
    std::string path;
    std::int32_t channel = -1;
    bool operator==(const ChannelKey&) const = default;
  };
  std::optional<ChannelKey> gatheredKey_;
  std::string gatherError_;
  std::shared_ptr<const GatheredChannel> gathered_;
  std::optional<FilterSettings> alignedWith_;
  std::string alignError_;
  std::shared_ptr<const std::vector<std::int16_t>> aligned_;
  int gatherings_ = 0;
  int alignments_ = 0;

  // The loaded file's triggers (or why they could not be listed), the chosen
  // trigger's times, and the last average with what it was made from.
  bool triggersListed_ = false;
  std::shared_ptr<const std::vector<TriggerSource>> triggers_;
  std::string triggersError_;
  std::optional<TriggerSource> ticksOf_;
  std::shared_ptr<const std::vector<std::uint32_t>> ticks_;
  struct AverageKey {
    ChannelKey channel;
    FilterSettings settings;
    TriggerSource trigger;
    int window = 0;
    bool operator==(const AverageKey&) const = default;
  };
  std::optional<AverageKey> averageKey_;
  std::shared_ptr<const ChannelAverage> averageResult_;
  std::string averageError_;
  int triggerScans_ = 0;
  int averagings_ = 0;

  // The request the worker has in hand: what it will fill in.
  struct Preparation {
    std::uint64_t serial = 0;
    ChannelKey key;
    FilterSettings settings;
    bool average = false;
    std::optional<TriggerSource> trigger;  // for an average: none until the triggers are listed
    int window = 0;
  };
  std::optional<Preparation> preparing_;
  std::uint64_t serials_ = 0;
  // Results posted to the window's thread find this window through it, and
  // nothing once the window is gone.
  std::shared_ptr<FilterResponseWindow*> self_;
  PreviewWorker worker_;
};

}  // namespace zentrel::app
