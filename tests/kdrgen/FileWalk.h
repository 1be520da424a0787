// Reads a whole generated file back through the file layer: its headers and
// every block with its payload, so that tests can look at what was written.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "datafile/HeaderSet.h"

namespace zentrel::testing {

struct WalkedBlock {
  DataBlockHeader header;
  std::uint64_t offset = 0;
  std::vector<std::int16_t> payload;  // waveforms x words samples when both are positive
};

struct WalkedFile {
  std::uint64_t length = 0;
  FileHeader rawFileHeader;  // the first 7504 bytes, also when the headers are refused
  bool headersRead = false;
  std::string error;  // why the headers were refused
  HeaderSet headers;
  std::uint64_t firstBlock = 0;
  std::vector<WalkedBlock> blocks;
  std::uint64_t endOfBlocks = 0;  // where the last complete block ends
  bool payloadCutShort = false;   // the file ended inside a payload
};

inline WalkedFile WalkFile(const std::string& path) {
  WalkedFile walk;
  InputFile file;
  if (!file.Open(path)) {
    walk.error = "cannot open " + path;
    return walk;
  }
  walk.length = file.Length();
  file.Read(walk.rawFileHeader.bytes.data(), FileHeader::kSize);
  file.Seek(0);
  walk.headersRead = ReadHeaders(file, walk.headers, walk.error);
  if (!walk.headersRead) return walk;
  walk.firstBlock = walk.endOfBlocks = file.Position();
  WalkedBlock block;
  while (ReadBlockHeader(file, block.header)) {
    block.offset = walk.endOfBlocks;
    const std::int32_t samples = block.header.payloadSamples();
    block.payload.assign(samples > 0 ? static_cast<std::size_t>(samples) : 0, 0);
    const std::size_t bytes = 2 * block.payload.size();
    if (file.Read(block.payload.data(), bytes) != bytes) {
      walk.payloadCutShort = true;
      break;
    }
    for (auto& s : block.payload) {  // the file is little-endian; so is every machine we build for
      const auto* p = reinterpret_cast<const std::uint8_t*>(&s);
      s = le::ReadI16(p);
    }
    walk.endOfBlocks += DataBlockHeader::kSize + bytes;
    walk.blocks.push_back(block);
  }
  return walk;
}

}  // namespace zentrel::testing
