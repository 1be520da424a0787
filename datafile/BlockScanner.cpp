// The block walk over pieces read ahead.
#include "datafile/BlockScanner.h"

#include <algorithm>
#include <cstring>

namespace zentrel {

namespace {

// Comes to 16 + 2 * 32768 = 65552 bytes, and SkipPayload refuses anything larger before it moves.
constexpr std::size_t kLargestBlockBytes =
    DataBlockHeader::kSize + 2 * static_cast<std::size_t>(kMaxBlockSamples);

}  // namespace

BlockScanner::BlockScanner(const InputFile& file, std::uint64_t start, std::size_t pieceBytes, int readers)
    : reader_(file, start, pieceBytes, readers), pieceStart_(start), position_(start) {}

bool BlockScanner::NextPiece() {
  if (atEnd_ || failed_) return false;
  // piece_ is still the previous piece here, so its size must be added before Next replaces it;
  // before the first read it is empty and adds nothing.
  pieceStart_ += piece_.size();
  if (!reader_.Next(piece_)) {
    failed_ = true;
    piece_ = {};
    return false;
  }
  if (piece_.empty()) {
    atEnd_ = true;
    return false;
  }
  // Hashing goes by whole pieces as they arrive, so the hash runs ahead of position_.
  if (hash_ != nullptr) hash_->Update(piece_.data(), piece_.size());
  return true;
}

BlockScanner::Step BlockScanner::NextHeader(DataBlockHeader& header, std::uint64_t& offset) {
  if (!Ready() || failed_) return Step::Failed;
  if (atEnd_) return Step::End;
  offset = position_;
  // A header may begin in one piece and end in the next.
  std::size_t copied = 0;
  while (copied < DataBlockHeader::kSize) {
    const std::uint64_t pieceEnd = pieceStart_ + piece_.size();
    // Also true on the first call, when piece_ is empty, which is what loads the first piece.
    if (position_ == pieceEnd && !NextPiece()) {
      // The bytes left are no header: the walk stays before them.
      position_ = offset;
      return failed_ ? Step::Failed : Step::End;
    }
    const std::size_t at = static_cast<std::size_t>(position_ - pieceStart_);
    // With 6 bytes left in the piece, the first round copies 6 and the next one 10.
    const std::size_t n = std::min(DataBlockHeader::kSize - copied, piece_.size() - at);
    std::memcpy(header.bytes.data() + copied, piece_.data() + at, n);
    copied += n;
    position_ += n;
  }
  return Step::Block;
}

BlockScanner::Step BlockScanner::SkipPayload(std::size_t bytes, std::uint8_t* copy) {
  if (!Ready() || failed_ || bytes > kLargestBlockBytes) return Step::Failed;
  if (atEnd_) return Step::End;
  const std::uint64_t target = position_ + bytes;
  // A payload may run over several pieces.
  for (std::uint64_t at = position_;;) {
    const std::uint64_t pieceEnd = pieceStart_ + piece_.size();
    const std::uint64_t to = std::min(target, pieceEnd);
    if (copy != nullptr && to > at) {
      std::memcpy(copy, piece_.data() + (at - pieceStart_), static_cast<std::size_t>(to - at));
      copy += to - at;
    }
    at = std::max(at, to);
    // A payload ending exactly at the piece's end stops here, so one that ends with the file is
    // still a Block.
    if (target <= pieceEnd) break;
    // position_ has not moved yet, so a cut payload leaves Position() just after its header,
    // though copy may be partly filled.
    if (!NextPiece()) return failed_ ? Step::Failed : Step::End;
  }
  position_ = target;
  return Step::Block;
}

}  // namespace zentrel
