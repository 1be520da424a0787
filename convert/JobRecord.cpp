// The conversion job's record: the input hashed as the scan reads it, the output
// hashed once it is complete, and what the run did, written beside the output.
#include <algorithm>
#include <filesystem>
#include <system_error>
#include <vector>

#include "convert/ConversionJob.h"
#include "convert/ConversionMessages.h"
#include "convert/ChannelSelection.h"
#include "convert/ConversionRecord.h"
#include "convert/SlowRateRules.h"
#include "convert/WholeFile.h"

namespace zentrel {

namespace {

// Writes a record beside the finished output that ties it to its input and tells how it was made.
// StartInputHash resets the hash and feeds it the bytes before the first block; WriteRecord later
// hashes whatever part of the input is still missing, takes or computes the output's hash, sorts
// the channels into aligned and passed through, and writes it all as one text. The byte count of
// inputHash_ is also the position where hashing goes on, so bytes must be fed to it in file order
// without gaps.
constexpr const char* kCantWriteRecord = "Error: can't write the record file %s (%s) - the output file is complete.";

// Falls back to the path as given when it can't be made absolute, so a failure here doesn't stop
// the record.
std::string Absolute(const std::string& path) {
  std::error_code error;
  const std::filesystem::path absolute = std::filesystem::absolute(path, error);
  return error ? path : absolute.lexically_normal().string();
}

// Hashes the input's bytes from where hash stands to the end of the file.
bool CompleteHash(const std::string& path, ContentHash& hash) {
  InputFile input;
  if (!input.Open(path)) return false;
  std::vector<std::uint8_t> buffer(std::size_t{1} << 20);
  for (;;) {
    // The hash's own byte count serves as the read position, so each Update moves the next read
    // forward. With an untouched hash the whole file is read, and with a complete one the first
    // read returns 0.
    const std::int64_t got = input.ReadAt(hash.Bytes(), buffer.data(), buffer.size());
    if (got < 0) return false;
    if (got == 0) return true;
    hash.Update(buffer.data(), static_cast<std::size_t>(got));
  }
}

}  // namespace

bool ConversionJob::StartInputHash() {
  inputHash_.Reset();
  std::vector<std::uint8_t> headers(static_cast<std::size_t>(firstBlockPosition_));
  // A short read counts as failure, because the hash would then stand before the first block.
  if (input_.ReadAt(0, headers.data(), headers.size()) != static_cast<std::int64_t>(headers.size())) return false;
  inputHash_.Update(headers.data(), headers.size());
  return true;
}

bool ConversionJob::WriteRecord() {
  // Without a record to write this is a success, so callers need not ask first. When recording_ is
  // true, request_.record must be set, as it is read below.
  if (!recording_) return true;
  const std::string& outputPath = request_.outputPath;
  const std::string recordPath = RecordPathFor(outputPath);
  const auto fail = [&](const std::string& why) {
    return Fail(text::FormatMessage(kCantWriteRecord, recordPath.c_str(), why.c_str()));
  };
  // The reference engine's scan reads through the stream: its input is hashed here.
  if (!CompleteHash(request_.inputPath, inputHash_)) return fail("the input could not be read again");

  RecordContents contents;
  contents.program = request_.record->program;
  contents.time = UtcTimeNow();
  contents.input = {Absolute(request_.inputPath), inputHash_.Bytes(), inputHash_.Hex()};
  std::string error;
  contents.output.path = Absolute(outputPath);
  // A hash already finished elsewhere saves reading the whole output again.
  if (outputHash_.done) {
    contents.output.hash = outputHash_.hex;
    contents.output.bytes = outputHash_.bytes;
  } else if (!HashFile(outputPath, contents.output.hash, contents.output.bytes, error)) {
    return fail(error);
  }

  contents.profile = request_.record->profile;
  // The channels asked for, leaving out those no conversion aligns, so that
  // converting again selects the same.
  contents.profile.channels = RecordedChannels(request_.headers, requested_);
  // Set whatever the requested profile held, as are the channels above; the other profile fields
  // are copied unchanged.
  contents.profile.records = true;
  contents.slowRate = state_.slowRate;

  std::vector<bool> listed(ConversionState::kChannels, false);
  for (const SlowChannelHeader& header : request_.headers.slowHeaders) {
    const std::int32_t c = header.channel();
    // The range check must come first, since c indexes listed and the state arrays. When two
    // headers carry the same channel number, the first one gives the name and the second is
    // skipped.
    if (!ConversionState::IsChannelNumber(c) || listed[static_cast<std::size_t>(c)]) continue;
    listed[static_cast<std::size_t>(c)] = true;
    const auto i = static_cast<std::size_t>(c);
    // Headers count channels from 0 and the record from 1, so header channel 4 is listed as 5.
    RecordedChannel channel{c + 1, header.name(), {}};
    if (state_.selected[i]) {
      contents.aligned.push_back(std::move(channel));
      continue;
    }
    // The first reason that fits wins: a channel with an unusable rate that wasn't selected either
    // is reported for its rate.
    if (!IsAlignedRate(header.freq())) {
      channel.reason = "its rate of " + std::to_string(header.freq()) + " Hz lies outside " +
                       std::to_string(kLowestAlignedRate) + " to " + std::to_string(kHighestAlignedRate) + " Hz";
    } else if (!requested_[i]) {
      channel.reason = "not selected";
    } else if (state_.sampleCount[i] == 0) {
      channel.reason = "it has no samples";
    } else {
      channel.reason = "not aligned";
    }
    contents.passedThrough.push_back(std::move(channel));
  }
  contents.warnings = request_.fileWarnings;
  // Warnings about the file come first, followed by the run's messages in the order they were
  // logged.
  contents.warnings.insert(contents.warnings.end(), log_.messages.begin(), log_.messages.end());

  if (!WriteWholeFile(recordPath, RecordText(contents, request_.chain), error)) return fail(error);
  return true;
}

}  // namespace zentrel
