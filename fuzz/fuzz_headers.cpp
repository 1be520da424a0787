// Fuzzes the header reader and the block walk: any bytes must give either headers
// within the table limits or a message, the walk must end, and the scanner that
// walks the blocks in large buffers must find the blocks a plain walk finds.
#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include "FuzzInput.h"
#include "datafile/BinaryFile.h"
#include "datafile/BlockScanner.h"
#include "datafile/HeaderSet.h"

namespace {

using namespace zentrel;

struct WalkedBlock {
  std::uint64_t offset;
  DataBlockHeader header;
  bool operator==(const WalkedBlock& other) const {
    return offset == other.offset && header.bytes == other.header.bytes;
  }
};

// Samples of a block's payload, or -1 for a block the conversion refuses (negative
// counts, more than the block buffer holds); the walks stop there.
std::int32_t PayloadSamples(const DataBlockHeader& header) {
  if (header.waveforms() < 0 || header.words() < 0) return -1;
  const std::int32_t n = header.payloadSamples();
  return n > kMaxBlockSamples ? -1 : n;
}

// Header after header with the file's own reads, payloads read into a buffer.
std::vector<WalkedBlock> PlainWalk(InputFile& file, std::uint64_t start, std::size_t size) {
  std::vector<WalkedBlock> blocks;
  static std::int16_t payload[kMaxBlockSamples];
  std::uint64_t offset = start;
  DataBlockHeader header;
  while (ReadBlockHeader(file, header)) {
    blocks.push_back({offset, header});
    const std::int32_t n = PayloadSamples(header);
    if (n < 0) break;
    const std::size_t bytes = static_cast<std::size_t>(n) * 2;
    if (file.Read(payload, bytes) != bytes) break;
    offset += DataBlockHeader::kSize + bytes;
    if (blocks.size() > size) std::abort();  // every block takes at least 16 bytes
  }
  return blocks;
}

// The same walk with the scanner, through a buffer just large enough.
std::vector<WalkedBlock> ScannerWalk(const InputFile& file, std::uint64_t start) {
  std::vector<WalkedBlock> blocks;
  BlockScanner scanner(file, start, DataBlockHeader::kSize + 2 * static_cast<std::size_t>(kMaxBlockSamples));
  if (!scanner.Ready()) std::abort();
  DataBlockHeader header;
  std::uint64_t offset = 0;
  for (;;) {
    const BlockScanner::Step step = scanner.NextHeader(header, offset);
    if (step == BlockScanner::Step::Failed) std::abort();
    if (step == BlockScanner::Step::End) break;
    blocks.push_back({offset, header});
    const std::int32_t n = PayloadSamples(header);
    if (n < 0) break;
    const BlockScanner::Step skipped = scanner.SkipPayload(static_cast<std::size_t>(n) * 2);
    if (skipped == BlockScanner::Step::Failed) std::abort();
    if (skipped == BlockScanner::Step::End) break;
  }
  return blocks;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string path = fuzz::ScratchFolder() + "/headers.kdr";
  if (!fuzz::WriteFile(path, data, size)) std::abort();

  InputFile file;
  if (!file.Open(path)) std::abort();
  HeaderSet headers;
  std::string error;
  if (!ReadHeaders(file, headers, error)) {
    if (error.empty()) std::abort();  // a refusal always says why
    return 0;
  }
  const auto& fh = headers.fileHeader;
  if (headers.spikeHeaders.size() != static_cast<std::size_t>(fh.spikeChannelCount()) ||
      headers.eventHeaders.size() != static_cast<std::size_t>(fh.eventChannelCount()) ||
      headers.slowHeaders.size() != static_cast<std::size_t>(fh.slowChannelCount()) ||
      headers.slowHeaders.size() > kMaxSlowChannels) {
    std::abort();
  }
  for (const auto& slow : headers.slowHeaders) {
    if (slow.channel() < 0 || slow.channel() >= kSlowChannelNumbers) std::abort();
    (void)slow.name();
  }

  const std::uint64_t start = file.Position();
  if (start != FileHeader::kSize + SpikeChannelHeader::kSize * headers.spikeHeaders.size() +
                   EventChannelHeader::kSize * headers.eventHeaders.size() +
                   SlowChannelHeader::kSize * headers.slowHeaders.size()) {
    std::abort();
  }
  if (PlainWalk(file, start, size) != ScannerWalk(file, start)) std::abort();
  return 0;
}
