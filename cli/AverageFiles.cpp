// One file after another, one channel of a file after another; each file's table
// is written whole once all its channels are averaged.
#include "cli/AverageFiles.h"

#include <algorithm>
#include <memory>
#include <cstdio>
#include <sstream>
#include <vector>

#include "cli/AlignFiles.h"
#include "cli/OutputPlacement.h"
#include "cli/StopSignals.h"
#include "convert/ChannelGather.h"
#include "convert/ConversionMessages.h"
#include "convert/Converter.h"
#include "convert/SettingsProfile.h"
#include "convert/TriggeredAverage.h"
#include "convert/WholeFile.h"
#include "datafile/BinaryFile.h"
#include "datafile/HeaderSet.h"

namespace zentrel::cli {

namespace {

// Turns each input into a CSV table of triggered averages plus a short summary on the output
// stream. AverageFiles loops over the inputs; for each, AverageFile indexes the blocks, reads the
// trigger times, averages channel by channel and only then builds and writes the table, so a
// failing channel leaves the file without one. The text helpers are shared by table, summary and
// errors, which keeps their wording alike. A false result with an empty error means a stop
// request, and with a text it means a failure.
constexpr const char* kAlignedEnding = "-aligned.kdr";

std::string Format(const char* format, double a) {
  char text[64];
  std::snprintf(text, sizeof text, format, a);
  return text;
}

// "+20 ms (-3990.1)": a peak's latency and its deviation.
std::string PeakText(const AveragePeak& peak) {
  return Format("%+g ms", peak.latencyMs) + " (" + Format("%.1f", peak.deviation) + ")";
}

// Channels count from 0 inside and from 1 in text: channel 8 gives "channel 9", followed by the
// name in brackets if one of its headers has a name.
std::string ChannelLabel(const HeaderSet& headers, std::int32_t channel) {
  std::string label = "channel " + std::to_string(channel + 1);
  for (const SlowChannelHeader& h : headers.slowHeaders) {
    if (h.channel() == channel && !h.name().empty()) return label + " (" + h.name() + ")";
  }
  return label;
}

// The channels to average: the listed ones, or every channel a conversion aligns
// by default (those at the file's slow rate), in header order, each once.
std::vector<std::int32_t> ChannelsToAverage(const HeaderSet& headers, std::int32_t rate,
                                            const std::optional<std::vector<std::int32_t>>& listed) {
  // Listed channels are passed on as they are, without a check against the headers or the rate.
  if (listed) return *listed;
  std::vector<std::int32_t> channels;
  for (const SlowChannelHeader& h : headers.slowHeaders) {
    if (h.freq() == rate && std::find(channels.begin(), channels.end(), h.channel()) == channels.end()) {
      channels.push_back(h.channel());
    }
  }
  return channels;
}

// Completes the error for a trigger without blocks. Two sources with 12 and 3 blocks give "its
// triggers are A (12), B (3)", where A and B stand for their TriggerText.
std::string TriggerList(const std::vector<TriggerSource>& sources) {
  if (sources.empty()) return "it has no spike or event blocks";
  std::string text = "its triggers are";
  for (std::size_t i = 0; i < sources.size(); ++i) {
    text += (i == 0 ? " " : ", ") + TriggerText(sources[i]) + " (" + std::to_string(sources[i].count) + ")";
  }
  return text;
}

// Every line starts with "# " (a profile's lines too).
void Comment(std::ostringstream& table, const std::string& text) {
  // Splitting at line breaks keeps a text of several lines from leaving an unmarked line among the
  // CSV rows. A final line break adds no empty comment line.
  std::istringstream lines(text);
  std::string line;
  while (std::getline(lines, line)) table << "# " << line << '\n';
}

// With 95 used, 2 outside and 3 in a gap this reads "95 triggers used, 5 left out (2 leave the
// recording, 3 meet a gap)".
std::string LeftOutText(const ChannelAverage& a) {
  return std::to_string(a.used) + " triggers used, " + std::to_string(a.outside + a.inGap) + " left out (" +
         std::to_string(a.outside) + " leave the recording, " + std::to_string(a.inGap) + " meet a gap)";
}

// The comment lines come first, then the column names, then one row per channel and time point,
// with the channels in the order of averages.
std::string TableText(const std::string& input, const TriggerSource& trigger, std::size_t triggerCount,
                      const AverageWindow& window, const SettingsProfile& profile, const HeaderSet& headers,
                      const std::vector<ChannelAverage>& averages) {
  std::ostringstream table;
  Comment(table, "Triggered averages of " + input + " by kdr-align --average");
  Comment(table, "trigger: " + TriggerName(trigger) + " (" + TriggerText(trigger) + "), " +
                     std::to_string(triggerCount) + " blocks");
  Comment(table, "window: " + Format("%g", window.fromMs) + " to " + Format("%g", window.toMs) +
                     " ms around each trigger");
  Comment(table, "settings:");
  Comment(table, ProfileText(profile));
  for (const ChannelAverage& a : averages) {
    Comment(table, ChannelLabel(headers, a.channel) + ": " + LeftOutText(a) +
                       "; largest deviation from the pre-trigger mean: original at " + PeakText(a.originalPeak) +
                       ", aligned at " + PeakText(a.alignedPeak));
  }
  table << "channel,time_ms,original,aligned\n";
  for (const ChannelAverage& a : averages) {
    // timeMs sets the number of rows, so original and aligned must be at least as long.
    for (std::size_t i = 0; i < a.timeMs.size(); ++i) {
      char row[128];
      // Channel 0 at -5 ms with averages 1.5 and 2 becomes "1,-5.0000,1.500000,2.000000".
      std::snprintf(row, sizeof row, "%d,%.4f,%.6f,%.6f\n", a.channel + 1, a.timeMs[i], a.original[i], a.aligned[i]);
      table << row;
    }
  }
  return table.str();
}

bool Stopped(const StopRequest& stop) { return stop.raised != nullptr && stop.raised->load(); }

// False with error set when the file fails; also false, error empty, when a stop
// request came.
bool AverageFile(const AlignRequest& request, const std::string& input, std::ostream& out, std::string& error,
                 const StopRequest& stop) {
  // The caller must have set request.average; it is dereferenced without a test.
  const AverageRequest& average = *request.average;
  // One walk over the block headers finds every channel's blocks, so that each
  // channel is then read on its own, one after another.
  auto index = std::make_unique<SlowBlockIndex>();
  if (!IndexSlowBlocks(input, *index, error)) return false;
  // headers refers into index, so index has to live until the summary is printed.
  const HeaderSet& headers = index->headers;
  std::int32_t rate = 0;
  // A file without a usable rate fails here even when channels are listed and the rate would not
  // be needed to choose them.
  if (!FileAlignedRate(headers, rate, error)) return false;
  std::vector<std::uint32_t> ticks;
  if (!ReadTriggerTimes(input, average.trigger, ticks, error)) return false;
  // The triggers are listed only in this case, to tell the user which ones the file does have.
  if (ticks.empty()) {
    std::vector<TriggerSource> sources;
    if (!ListTriggers(input, sources, error)) return false;
    error = "no blocks of " + TriggerName(average.trigger) + " (" + TriggerText(average.trigger) + "); " +
            TriggerList(sources);
    return false;
  }
  const std::vector<std::int32_t> channels = ChannelsToAverage(headers, rate, request.channels);
  if (channels.empty()) {
    error = "no slow channel that a conversion aligns";
    return false;
  }
  const FilterSettings settings = request.profile.Filters();
  std::vector<ChannelAverage> averages;
  for (const std::int32_t channel : channels) {
    // The stop flag is looked at between channels, so a channel already being averaged is finished
    // first. Clearing error marks the false result as a stop and not a failure.
    if (Stopped(stop)) {
      error.clear();
      return false;
    }
    ChannelAverage result;
    if (!AverageChannel(*index, channel, settings, ticks, average.window, result, error)) {
      error = ChannelLabel(headers, channel) + ": " + error;
      return false;
    }
    averages.push_back(std::move(result));
  }
  const std::string path = AveragePathFor(input, request.outputDir);
  const std::string table =
      TableText(input, average.trigger, ticks.size(), average.window, request.profile, headers, averages);
  // The summary follows the write, so a path that is printed belongs to a table that was written.
  if (!WriteWholeFile(path, table, error)) return false;
  out << input << ": " << TriggerName(average.trigger) << ", " << ticks.size() << " triggers -> " << path << '\n';
  for (const ChannelAverage& a : averages) {
    out << "  " << ChannelLabel(headers, a.channel) << ": original peak " << PeakText(a.originalPeak)
        << ", aligned peak " << PeakText(a.alignedPeak) << "; " << LeftOutText(a) << '\n';
  }
  return true;
}

}  // namespace

// Swaps the ending of a conversion's output name: "a-aligned.kdr" becomes "a-average.csv". A path
// without that ending keeps its whole name, and "-average.csv" is added to it.
std::string AveragePathFor(const std::string& input, const std::optional<std::string>& outputDir) {
  std::string path = OutputPathFor(input, outputDir);
  const std::string ending = kAlignedEnding;
  // The length is compared first because the unsigned subtraction would wrap around on a path
  // shorter than the ending.
  if (path.size() >= ending.size() && path.compare(path.size() - ending.size(), ending.size(), ending) == 0) {
    path.resize(path.size() - ending.size());
  }
  return path + "-average.csv";
}

// A file that fails is reported and counted while the loop goes on; a stop request ends the run at
// once with the signal's status.
int AverageFiles(const AlignRequest& request, std::ostream& out, std::ostream& err, const StopRequest& stop) {
  int failed = 0;
  for (const std::string& input : request.files) {
    std::string error;
    // The flag matters only when the file gave no table. If a stop comes too late to prevent the
    // table, the file still counts as done, and after the last file the run ends with its normal
    // status.
    if (!AverageFile(request, input, out, error, stop) && Stopped(stop)) {
      const int signal = stop.signal ? stop.signal() : 0;
      // Flushing first puts the summaries of finished files ahead of the interruption message when
      // both streams go to one terminal.
      out.flush();
      err << input << ": interrupted by " << SignalName(signal) << "; its table was not written.\n";
      return kExitSignalBase + signal;
    }
    if (!error.empty()) {
      err << input << ": " << error << '\n';
      ++failed;
    }
  }
  out.flush();
  return failed == 0 ? kExitSuccess : kExitFileFailed;
}

}  // namespace zentrel::cli
