// The record's side of a conversion run.
#include "convert/RunRecord.h"

#include <filesystem>
#include <system_error>
#include <thread>
#include <vector>

#include "convert/ConversionMessages.h"
#include "convert/ConversionRecord.h"
#include "convert/SlowRateRules.h"
#include "convert/WholeFile.h"
#include "platform/Platform.h"

namespace zentrel {

namespace {

// Hashes what a conversion read and what it wrote, and puts both hashes into a JSON record with
// the settings and each channel's outcome. The order of calls matters. StartInputHash comes first
// and covers the headers, then the scan feeds the same hash through InputHash(). SealHashing next
// leaves the output's hash in outputHash_, and Seal, which refuses to go on without that hash,
// builds the record and seals it.
constexpr const char* kCantWriteRecord =
    "Error: can't write the record file %s (%s) - neither it nor the output file was replaced.";

// The normalising works on the text alone, so links stay unresolved and the file need not exist.
// On an error the path is kept as it was given.
std::string Absolute(const std::string& path) {
  std::error_code error;
  const std::filesystem::path absolute = std::filesystem::absolute(platform::PathFromUtf8(path), error);
  return error ? path : platform::Utf8FromPath(absolute.lexically_normal());
}

// Hashes the input's bytes from where hash stands to the end of the file.
bool CompleteHash(const std::string& path, ContentHash& hash) {
  InputFile input;
  return input.Open(path) && HashRest(input, hash);
}

}  // namespace

bool RunRecord::StartInputHash(const InputFile& input, std::uint64_t headerBytes) {
  inputHash_.Reset();
  std::vector<std::uint8_t> headers(static_cast<std::size_t>(headerBytes));
  // A short read counts as a failure. The hash then still stands at zero bytes, so Seal's
  // CompleteHash reads the whole file instead.
  if (input.ReadAt(0, headers.data(), headers.size()) != static_cast<std::int64_t>(headers.size())) return false;
  inputHash_.Update(headers.data(), headers.size());
  return true;
}

bool RunRecord::SealHashing(OutputFile& output, SealedFile& sealed) {
  // Clearing the old result first means done can be true only for the output sealed now.
  outputHash_ = OutputHash{};
  InputFile written;
  // The flush comes before the second reader, which would otherwise miss bytes still in the
  // writer's buffer. A pipe or device cannot be read back and gets no hash.
  const bool readable = output.IsRegularFile() && output.Flush() && output.OpenReader(written);
  std::thread hashing;
  if (readable) {
    try {
      // The thread uses the local reader and outputHash_ by reference, so it has to be joined
      // before this method returns or touches either.
      hashing = std::thread([this, &written] {
        outputHash_.done = HashFile(written, outputHash_.hex, outputHash_.bytes);
      });
    } catch (const std::system_error&) {
      // No thread to spare: the output is read after it is forced to the disk.
    }
  }
  const bool sealedOk = output.Seal(sealed);
  if (hashing.joinable()) {
    hashing.join();
  } else if (readable && sealedOk) {
    // Reached only when no thread could be started. The return value tells of the sealing alone; a
    // failed hash shows up later, in Seal.
    outputHash_.done = HashFile(written, outputHash_.hex, outputHash_.bytes);
  }
  return sealedOk;
}

bool RunRecord::Seal(const ConversionRequest& request, const ConversionState& state, const ChannelFlags& requested,
                     const std::vector<std::string>& warnings, SealedFile& sealed, std::string& message) {
  const std::string& outputPath = request.outputPath;
  const std::string recordPath = RecordPathFor(outputPath);
  const auto fail = [&](const std::string& why) {
    message = text::FormatMessage(kCantWriteRecord, recordPath.c_str(), why.c_str());
    return false;
  };
  // What the scan did not feed to the input hash (all of it, when it fed none).
  if (!CompleteHash(request.inputPath, inputHash_)) return fail("the input could not be read again");
  if (!outputHash_.done) return fail("the output could not be read back");

  RecordContents contents;
  contents.program = request.record->program;
  contents.time = UtcTimeNow();
  contents.input = {Absolute(request.inputPath), inputHash_.Bytes(), inputHash_.Hex()};
  std::string error;
  contents.output.path = Absolute(outputPath);
  contents.output.hash = outputHash_.hex;
  contents.output.bytes = outputHash_.bytes;

  contents.profile = request.record->profile;
  // The channels asked for, leaving out those no conversion aligns, so that
  // converting again selects the same.
  contents.profile.channels = RecordedChannels(request.headers, requested);
  contents.profile.records = true;
  contents.slowRate = state.slowRate;

  std::vector<bool> listed(ConversionState::kChannels, false);
  for (const SlowChannelHeader& header : request.headers.slowHeaders) {
    const std::int32_t c = header.channel();
    // Several headers may carry the same channel number; the first one gives the name and rate,
    // and the channel is listed once.
    if (!ConversionState::IsChannelNumber(c) || listed[static_cast<std::size_t>(c)]) continue;
    listed[static_cast<std::size_t>(c)] = true;
    const auto i = static_cast<std::size_t>(c);
    RecordedChannel channel{c + 1, header.name(), {}};
    if (state.selected[i]) {
      contents.aligned.push_back(std::move(channel));
      continue;
    }
    // The first reason that fits is kept: a channel outside the rate range that was also not
    // selected is reported for its rate.
    if (!IsAlignedRate(header.freq())) {
      channel.reason = "its rate of " + std::to_string(header.freq()) + " Hz lies outside " +
                       std::to_string(kLowestAlignedRate) + " to " + std::to_string(kHighestAlignedRate) + " Hz";
    } else if (!requested[i]) {
      channel.reason = "not selected";
    } else if (state.sampleCount[i] == 0) {
      channel.reason = "it has no samples";
    } else {
      channel.reason = "not aligned";
    }
    contents.passedThrough.push_back(std::move(channel));
  }
  contents.warnings = request.fileWarnings;
  contents.warnings.insert(contents.warnings.end(), warnings.begin(), warnings.end());

  if (!SealWholeFile(recordPath, RecordText(contents, request.chain), sealed, error)) return fail(error);
  return true;
}

}  // namespace zentrel
