// Comparing an existing output's record with the input and the run's profile.
#include "cli/SkipExisting.h"

#include <algorithm>
#include <array>
#include <filesystem>
#include <memory>
#include <system_error>

#include "convert/ChannelSelection.h"
#include "convert/ConversionRecord.h"
#include "convert/ConversionState.h"
#include "datafile/BinaryFile.h"
#include "datafile/ContentHash.h"
#include "datafile/HeaderSet.h"
#include "platform/Platform.h"

namespace zentrel::cli {

namespace {

SkipDecision Again(const std::string& why) { return {false, why + "; converting it again."}; }

namespace fs = std::filesystem;

// Whether path names something (through links), and what.
bool Exists(const std::string& path, fs::file_status& status) {
  std::error_code error;
  status = fs::status(platform::PathFromUtf8(path), error);
  return !error && fs::exists(status);
}

// The size of the regular file at path; -1 when it cannot be had.
std::int64_t SizeOf(const std::string& path) {
  std::error_code error;
  const std::uintmax_t size = fs::file_size(platform::PathFromUtf8(path), error);
  return error ? -1 : static_cast<std::int64_t>(size);
}

}  // namespace

SkipDecision DecideSkip(const std::string& input, const std::string& output, const SettingsProfile& profile) {
  const std::string recordPath = RecordPathFor(output);
  fs::file_status outputStatus;
  fs::file_status recordStatus;
  const bool outputThere = Exists(output, outputStatus);
  const bool recordThere = Exists(recordPath, recordStatus);
  if (!outputThere && !recordThere) return {};
  if (!outputThere) return Again("the record " + recordPath + " is there but not its output " + output);
  if (!recordThere) return Again("the output " + output + " is there without its record " + recordPath);

  std::string error;
  const std::optional<RecordForCheck> record = ReadRecordFile(recordPath, error);
  if (!record) return Again("the record " + recordPath + " can't be used (" + error + ")");
  if (!fs::is_regular_file(outputStatus) ||
      SizeOf(output) != static_cast<std::int64_t>(record->output.bytes)) {
    return Again("the output " + output + " is not the one its record " + recordPath + " describes");
  }

  // Headers the conversion cannot read: it says what is wrong with them itself.
  InputFile file;
  auto headers = std::make_unique<HeaderSet>();
  if (!file.Open(input) || !ReadHeaders(file, *headers, error)) return {};
  file.Close();
  SettingsProfile expected = profile;
  ChannelFlags asked{};
  ApplyLoadSelection(*headers, profile.channels, asked);
  expected.channels = RecordedChannels(*headers, asked);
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
  // Last, since it reads the whole output: the output must be the very bytes the
  // record describes (another run may have replaced it without a record).
  if (!HashFile(output, hash, bytes, error)) {
    return Again("the output " + output + " can't be read (" + error + ")");
  }
  if (bytes != record->output.bytes || hash != record->output.hash) {
    return Again("the output " + output + " is not the one its record " + recordPath + " describes (" +
                 ContentHash::kAlgorithm + " " + hash + ", the record says " + record->output.hash + ")");
  }
  return {true, "already converted into " + output + " with these settings (its record " + recordPath +
                    " matches); skipped."};
}

}  // namespace zentrel::cli
