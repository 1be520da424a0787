// Comparing an existing output's record with the input and the run's profile.
#include "cli/SkipExisting.h"

#include <sys/stat.h>

#include <algorithm>
#include <array>
#include <memory>

#include "convert/ConversionRecord.h"
#include "convert/ConversionState.h"
#include "datafile/BinaryFile.h"
#include "datafile/ContentHash.h"
#include "datafile/HeaderSet.h"

namespace zentrel::cli {

namespace {

SkipDecision Again(const std::string& why) { return {false, why + "; converting it again."}; }

bool Exists(const std::string& path, struct stat& status) { return ::stat(path.c_str(), &status) == 0; }

// The channels a conversion of these headers records as asked for: those the
// default selection or the listed channels select, less the rates no conversion
// aligns; ascending, each once. The same rules as the loading, the channel
// selection and the record apply, so that the lists compare equal.
std::vector<std::int32_t> RecordedChannels(const HeaderSet& headers,
                                           const std::optional<std::vector<std::int32_t>>& listed) {
  std::array<bool, ConversionState::kChannels> asked{};
  if (listed) {
    std::array<bool, ConversionState::kChannels> present{};
    for (const SlowChannelHeader& header : headers.slowHeaders) {
      if (ConversionState::IsChannelNumber(header.channel())) present[static_cast<std::size_t>(header.channel())] = true;
    }
    for (const std::int32_t channel : *listed) {
      if (ConversionState::IsChannelNumber(channel)) {
        asked[static_cast<std::size_t>(channel)] = present[static_cast<std::size_t>(channel)];
      }
    }
  } else {
    for (const SlowChannelHeader& header : headers.slowHeaders) {
      if (ConversionState::IsChannelNumber(header.channel())) {
        asked[static_cast<std::size_t>(header.channel())] = header.freq() <= 2000;
      }
    }
  }
  std::vector<std::int32_t> channels;
  for (const SlowChannelHeader& header : headers.slowHeaders) {
    const std::int32_t c = header.channel();
    if (ConversionState::IsChannelNumber(c) && asked[static_cast<std::size_t>(c)] && header.freq() >= 1 &&
        header.freq() <= 2000) {
      channels.push_back(c);
    }
  }
  std::sort(channels.begin(), channels.end());
  channels.erase(std::unique(channels.begin(), channels.end()), channels.end());
  return channels;
}

}  // namespace

SkipDecision DecideSkip(const std::string& input, const std::string& output, const SettingsProfile& profile) {
  const std::string recordPath = RecordPathFor(output);
  struct stat outputStatus {};
  struct stat recordStatus {};
  const bool outputThere = Exists(output, outputStatus);
  const bool recordThere = Exists(recordPath, recordStatus);
  if (!outputThere && !recordThere) return {};
  if (!outputThere) return Again("the record " + recordPath + " is there but not its output " + output);
  if (!recordThere) return Again("the output " + output + " is there without its record " + recordPath);

  std::string error;
  const std::optional<RecordForCheck> record = ReadRecordFile(recordPath, error);
  if (!record) return Again("the record " + recordPath + " can't be used (" + error + ")");
  if (!S_ISREG(outputStatus.st_mode) || static_cast<std::uint64_t>(outputStatus.st_size) != record->output.bytes) {
    return Again("the output " + output + " is not the one its record " + recordPath + " describes");
  }

  // Headers the conversion cannot read: it says what is wrong with them itself.
  InputFile file;
  auto headers = std::make_unique<HeaderSet>();
  if (!file.Open(input) || !ReadHeaders(file, *headers, error)) return {};
  file.Close();
  SettingsProfile expected = profile;
  expected.channels = RecordedChannels(*headers, profile.channels);
  expected.records = true;
  if (ProfileText(expected) != ProfileText(record->profile)) {
    return Again("the record " + recordPath + " was made with other settings or channels");
  }

  std::string hash;
  std::uint64_t bytes = 0;
  if (!HashFile(input, hash, bytes, error)) return {};
  if (bytes != record->input.bytes || hash != record->input.hash) {
    return Again("the record " + recordPath + " was made from another input (" + std::to_string(record->input.bytes) +
                 " bytes, " + ContentHash::kAlgorithm + " " + record->input.hash + "; this one has " +
                 std::to_string(bytes) + " bytes, " + hash + ")");
  }
  return {true, "already converted into " + output + " with these settings (its record " + recordPath +
                    " matches); skipped."};
}

}  // namespace zentrel::cli
