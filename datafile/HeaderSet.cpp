// Reading a KDR file's headers, with the checks that keep a damaged or foreign
// file from overrunning the header tables, and reading block headers.
#include "datafile/HeaderSet.h"

#include <string>

namespace zentrel {

namespace {

// ReadHeaders fills a local HeaderSet in file order: the file header, then the spike, event and
// slow arrays sized by the counts in it. Those counts come straight from the file, so CheckCount
// must pass all three before ReadRecords allocates by them. ReadBlockHeader relies on the file
// position that a successful ReadHeaders leaves behind.
const char* const kShortFile =
    "The file is shorter than its headers - it is not a KDR file or it is damaged.";
const char* const kReadFailed = "The file could not be read - the disk or the connection to it failed.";

// Reads count records into records; false with the user's message on a short read.
template <typename Record>
bool ReadRecords(InputFile& file, std::int32_t count, std::vector<Record>& records,
                 std::string& error) {
  // A negative count would turn into a huge size here, so it has to be refused beforehand; 0 reads
  // nothing and succeeds.
  records.resize(static_cast<std::size_t>(count));
  for (Record& record : records) {
    if (file.Read(record.bytes.data(), Record::kSize) != Record::kSize) {
      error = file.Failed() ? kReadFailed : kShortFile;
      return false;
    }
  }
  return true;
}

bool CheckCount(std::int32_t count, int limit, const char* what, std::string& error) {
  // The limit itself is allowed: 512 spike channels pass, 513 do not.
  if (count >= 0 && count <= limit) return true;
  error = "The file header gives " + std::to_string(count) + " " + what + " channels, but a KDR file holds 0 to " +
          std::to_string(limit) + " - it is not a KDR file or it is damaged.";
  return false;
}

}  // namespace

bool ReadHeaders(InputFile& file, HeaderSet& headers, std::string& error) {
  HeaderSet read;
  if (file.Read(read.fileHeader.bytes.data(), FileHeader::kSize) != FileHeader::kSize) {
    error = file.Failed() ? kReadFailed : kShortFile;
    return false;
  }
  const FileHeader& fh = read.fileHeader;
  if (!CheckCount(fh.spikeChannelCount(), kMaxSpikeChannels, "spike", error) ||
      !CheckCount(fh.eventChannelCount(), kMaxEventChannels, "event", error) ||
      !CheckCount(fh.slowChannelCount(), kMaxSlowChannels, "slow", error)) {
    return false;
  }
  if (!ReadRecords(file, fh.spikeChannelCount(), read.spikeHeaders, error) ||
      !ReadRecords(file, fh.eventChannelCount(), read.eventHeaders, error) ||
      !ReadRecords(file, fh.slowChannelCount(), read.slowHeaders, error)) {
    return false;
  }
  for (std::size_t i = 0; i < read.slowHeaders.size(); ++i) {
    const std::int32_t channel = read.slowHeaders[i].channel();
    // Channel 1023 passes and 1024 is refused, which the message shows as 1025. The 64-bit sum
    // there keeps the added 1 from overflowing at the largest 32-bit channel.
    if (channel < 0 || channel >= kSlowChannelNumbers) {
      // Users count channels from 1.
      error = "Slow channel header " + std::to_string(i + 1) + " gives channel " +
              std::to_string(static_cast<std::int64_t>(channel) + 1) +
              ", but channels run from 1 to " + std::to_string(kSlowChannelNumbers) +
              " - the file is damaged.";
      return false;
    }
  }
  // Reached only after every check, which is why a failure leaves the caller's headers untouched.
  headers = std::move(read);
  return true;
}

// A read error gives false as well, so a caller that must tell it from the end has to ask
// file.Failed().
bool ReadBlockHeader(InputFile& file, DataBlockHeader& header) {
  return file.Read(header.bytes.data(), DataBlockHeader::kSize) == DataBlockHeader::kSize;
}

}  // namespace zentrel
