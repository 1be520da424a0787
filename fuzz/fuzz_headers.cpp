// Fuzzes the header reader and the block walk: any bytes must give either headers
// within the table limits or a message, and the walk must end.
#include <cstdint>
#include <cstdlib>
#include <string>

#include "FuzzInput.h"
#include "datafile/BinaryFile.h"
#include "datafile/HeaderSet.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace zentrel;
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

  // Walk the blocks as the conversion does, skipping payloads.
  DataBlockHeader block;
  std::uint64_t blocks = 0;
  static std::int16_t payload[kMaxBlockSamples];
  while (ReadBlockHeader(file, block)) {
    const std::int32_t n = block.payloadSamples();
    if (n < 0) break;
    if (n > kMaxBlockSamples) break;
    if (file.Read(payload, static_cast<std::size_t>(n) * 2) != static_cast<std::size_t>(n) * 2) break;
    if (++blocks > size) std::abort();  // every block consumes at least 16 bytes
  }
  return 0;
}
