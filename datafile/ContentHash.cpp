// XXH3-128 through libxxhash, with its run-time choice of vector unit (or, where
// there is no libxxhash, compiled in from its header).
#include "datafile/ContentHash.h"

#ifdef ZENTREL_XXHASH_INLINE
#define XXH_INLINE_ALL
#include <xxhash.h>
#else
#include <xxh_x86dispatch.h>
#include <xxhash.h>
#endif

#include <array>
#include <cstdio>
#include <span>

#include "datafile/BinaryFile.h"
#include "datafile/ReadAhead.h"

namespace zentrel {

namespace {

// Hashes bytes incrementally with XXH3-128 and prints the result as hexadecimal text. The HashFile
// overloads build on each other: the one taking a path opens the file, the other makes a fresh
// hash, and HashRest feeds it pieces until an empty one marks the end. The byte count kept by
// Update is also the offset where HashRest starts.
void UpdateXxh(XXH3_state_t* state, const void* data, std::size_t bytes) {
#ifdef ZENTREL_XXHASH_INLINE
  XXH3_128bits_update(state, data, bytes);
#else
  XXH3_128bits_update_dispatch(state, data, bytes);
#endif
}

}  // namespace

struct ContentHash::State {
  // The library allocates the state because it needs stricter alignment than plain new need give.
  XXH3_state_t* xxh = XXH3_createState();
  ~State() { XXH3_freeState(xxh); }
};

ContentHash::ContentHash() : state_(std::make_unique<State>()) { Reset(); }

ContentHash::~ContentHash() = default;

void ContentHash::Reset() {
  XXH3_128bits_reset(state_->xxh);
  bytes_ = 0;
}

void ContentHash::Update(const void* data, std::size_t bytes) {
  if (bytes == 0) return;
  UpdateXxh(state_->xxh, data, bytes);
  bytes_ += bytes;
}

std::string ContentHash::Hex() const {
  XXH128_canonical_t canonical;
  // The canonical form has a fixed byte order, so the text is the same on every machine. Taking
  // the digest leaves the state unchanged, and more bytes may follow. A byte 0xA7 becomes "a7".
  XXH128_canonicalFromHash(&canonical, XXH3_128bits_digest(state_->xxh));
  std::string hex;
  for (const unsigned char byte : canonical.digest) {
    static constexpr char kDigits[] = "0123456789abcdef";
    hex += kDigits[byte >> 4];
    hex += kDigits[byte & 15];
  }
  return hex;
}

bool HashFile(const std::string& path, std::string& hex, std::uint64_t& bytes, std::string& error) {
  InputFile file;
  if (!file.Open(path)) {
    error = "can't open " + path;
    return false;
  }
  if (!HashFile(file, hex, bytes)) {
    error = "can't read " + path;
    return false;
  }
  return true;
}

bool HashFile(const InputFile& file, std::string& hex, std::uint64_t& bytes) {
  ContentHash hash;
  if (!HashRest(file, hash)) return false;
  hex = hash.Hex();
  bytes = hash.Bytes();
  return true;
}

bool HashRest(const InputFile& file, ContentHash& hash) {
  // Threads read the next pieces while this one hashes.
  ReadAhead reader(file, hash.Bytes());
  std::span<const std::uint8_t> piece;
  for (;;) {
    if (!reader.Next(piece)) return false;
    if (piece.empty()) return true;
    hash.Update(piece.data(), piece.size());
  }
}

}  // namespace zentrel
