// The block walk over large positional reads.
#include "datafile/BlockScanner.h"

#include <algorithm>
#include <cstring>
#include <new>

namespace zentrel {

namespace {

constexpr std::size_t kLargestBlockBytes =
    DataBlockHeader::kSize + 2 * static_cast<std::size_t>(kMaxBlockSamples);

}  // namespace

BlockScanner::BlockScanner(const InputFile& file, std::uint64_t start, std::size_t bufferBytes)
    : file_(file), capacity_(std::max(bufferBytes, kLargestBlockBytes)), bufferStart_(start) {
  buffer_.reset(new (std::nothrow) std::uint8_t[capacity_]);
}

bool BlockScanner::Fill(std::size_t need) {
  if (end_ - position_ >= need) return true;
  if (failed_ || buffer_ == nullptr) return false;
  // Keep what is left of the buffer and read on behind it.
  std::memmove(buffer_.get(), buffer_.get() + position_, end_ - position_);
  bufferStart_ += position_;
  end_ -= position_;
  position_ = 0;
  const std::int64_t got = file_.ReadAt(bufferStart_ + end_, buffer_.get() + end_, capacity_ - end_);
  if (got < 0) {
    failed_ = true;
    return false;
  }
  if (hash_ != nullptr) hash_->Update(buffer_.get() + end_, static_cast<std::size_t>(got));
  end_ += static_cast<std::size_t>(got);
  return end_ >= need;
}

BlockScanner::Step BlockScanner::NextHeader(DataBlockHeader& header, std::uint64_t& offset) {
  if (!Fill(DataBlockHeader::kSize)) return failed_ || buffer_ == nullptr ? Step::Failed : Step::End;
  offset = Position();
  std::memcpy(header.bytes.data(), buffer_.get() + position_, DataBlockHeader::kSize);
  position_ += DataBlockHeader::kSize;
  return Step::Block;
}

BlockScanner::Step BlockScanner::SkipPayload(std::size_t bytes) {
  if (bytes > kLargestBlockBytes || !Fill(bytes)) return failed_ || buffer_ == nullptr ? Step::Failed : Step::End;
  position_ += bytes;
  return Step::Block;
}

}  // namespace zentrel
