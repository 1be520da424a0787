// The XXH3-128 hash of a file's bytes, fed in order as they are read, and of a
// whole file read back. Records name the algorithm with kAlgorithm and give the
// hash as 32 hexadecimal digits, the way `xxhsum -H2` prints it.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>

namespace zentrel {

class ContentHash {
 public:
  static constexpr const char* kAlgorithm = "XXH3-128";

  ContentHash();
  ~ContentHash();
  ContentHash(const ContentHash&) = delete;
  ContentHash& operator=(const ContentHash&) = delete;

  // Starts again from no bytes.
  void Reset();
  void Update(const void* data, std::size_t bytes);
  std::uint64_t Bytes() const { return bytes_; }
  // The hash of the bytes so far, 32 lowercase hexadecimal digits.
  std::string Hex() const;

 private:
  struct State;
  std::unique_ptr<State> state_;
  std::uint64_t bytes_ = 0;
};

class InputFile;

// Hashes the whole file at path. False, and error set, when it cannot be read.
bool HashFile(const std::string& path, std::string& hex, std::uint64_t& bytes, std::string& error);
// The same for an open file, from its first byte; false when it cannot be read.
bool HashFile(const InputFile& file, std::string& hex, std::uint64_t& bytes);
// Feeds hash the file's bytes from offset hash.Bytes() to the end; false when they
// cannot be read.
bool HashRest(const InputFile& file, ContentHash& hash);

}  // namespace zentrel
