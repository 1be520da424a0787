// The record's side of one conversion run: the input hashed as the scan reads it,
// the output hashed while it goes to the disk, and the record of what the run did,
// written and forced to the disk to be put in place together with the output.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "convert/ChannelSelection.h"
#include "convert/ConversionRequest.h"
#include "datafile/BinaryFile.h"
#include "datafile/ContentHash.h"

namespace zentrel {

class RunRecord {
 public:
  // Starts the input hash with its first headerBytes bytes (the headers, which the
  // block scan does not read).
  bool StartInputHash(const InputFile& input, std::uint64_t headerBytes);
  // The input hash, for the scan to feed the rest of the file in order.
  ContentHash& InputHash() { return inputHash_; }

  // Seals the whole output (OutputFile::Seal) while reading it back for its hash:
  // forcing it to the disk mostly waits. What Seal returns.
  bool SealHashing(OutputFile& output, SealedFile& sealed);

  // Writes the record of the sealed output (NAME-aligned.json's bytes) into a
  // temporary forced to the disk, for CommitPair to put in place with the output.
  // requested is the selection the run was asked for, warnings what it said. False
  // with the message to show.
  bool Seal(const ConversionRequest& request, const ConversionState& state, const ChannelFlags& requested,
            const std::vector<std::string>& warnings, SealedFile& sealed, std::string& message);

 private:
  ContentHash inputHash_;
  struct OutputHash {
    bool done = false;
    std::string hex;
    std::uint64_t bytes = 0;
  };
  OutputHash outputHash_;
};

}  // namespace zentrel
