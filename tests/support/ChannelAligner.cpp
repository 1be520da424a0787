// One channel's alignment: Oversample, ApplyReverse, Decimate.
#include "tests/support/ChannelAligner.h"

#include <cstddef>
#include <limits>
#include <new>

namespace zentrel::test {

ChannelAligner::ChannelAligner(const FilterIPP& chain, std::int32_t oversampling)
    : chain_(chain), oversampling_(oversampling) {}

ChannelAligner::ReserveResult ChannelAligner::Reserve(std::uint32_t maxSamples) {
  a_.reset();
  b_.reset();
  capacity_ = 0;
  const std::uint64_t values = static_cast<std::uint64_t>(oversampling_) * maxSamples;
  // The filter pass counts its values in 32 bits; a longer channel cannot be aligned.
  if (oversampling_ < 1 ||
      values > static_cast<std::uint64_t>(std::numeric_limits<std::int32_t>::max())) {
    return ReserveResult::FirstArrayFailed;
  }
  const std::size_t size = values == 0 ? 1 : static_cast<std::size_t>(values);
  a_.reset(new (std::nothrow) double[size]);
  if (!a_) {
    return ReserveResult::FirstArrayFailed;
  }
  b_.reset(new (std::nothrow) double[size]);
  if (!b_) {
    a_.reset();
    return ReserveResult::SecondArrayFailed;
  }
  capacity_ = maxSamples;
  return ReserveResult::Ok;
}

bool ChannelAligner::Align(std::int16_t* samples, std::uint32_t n) {
  if (n == 0 || n > capacity_) {
    return false;
  }
  // The oversampled sequence ends at the last sample: F x (n - 1) + 1 values.
  const std::uint64_t length = static_cast<std::uint64_t>(oversampling_) * (n - 1) + 1;
  FilterIPP::Oversample(samples, a_.get(), oversampling_, n);
  chain_.ApplyReverse(a_.get(), b_.get(), static_cast<std::int32_t>(length));
  FilterIPP::Decimate(b_.get(), samples, oversampling_, n);
  return true;
}

}  // namespace zentrel::test
