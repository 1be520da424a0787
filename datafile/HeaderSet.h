// The in-memory copy of one file's headers, and reading the headers and the block
// sequence of a KDR file.
#pragma once

#include <string>
#include <vector>

#include "datafile/BinaryFile.h"
#include "datafile/KdrRecords.h"

namespace zentrel {

struct HeaderSet {
  FileHeader fileHeader;
  std::vector<SpikeChannelHeader> spikeHeaders;  // spikeChannelCount entries
  std::vector<EventChannelHeader> eventHeaders;  // eventChannelCount entries
  std::vector<SlowChannelHeader> slowHeaders;    // slowChannelCount entries
};

// Reads the file header and the three header arrays; the file then stands at the
// first data block. On failure (a count outside its table's limit, a slow channel
// header whose channel lies outside 0..1023, a file shorter than its headers, a
// read error) returns false and sets error to the user's message; headers stays
// as it was.
bool ReadHeaders(InputFile& file, HeaderSet& headers, std::string& error);

// Reads the next block header. False at the end of the block sequence: no bytes
// left, or a trailing fragment shorter than 16 bytes.
bool ReadBlockHeader(InputFile& file, DataBlockHeader& header);

}  // namespace zentrel
