// The step-by-step engine's alignment of one channel in memory: oversampling, the
// reverse-time pass through the configured chain and decimation back into the
// channel's own buffer, through two work arrays that the aligner owns (it only
// reads the chain).
#pragma once

#include <cstdint>
#include <memory>

#include "filters/FilterIPP.h"

namespace zentrel::test {

class ChannelAligner {
 public:
  enum class ReserveResult { Ok, FirstArrayFailed, SecondArrayFailed };

  ChannelAligner(const FilterIPP& chain, std::int32_t oversampling);

  // Makes room for channels of up to maxSamples samples. Either both work arrays
  // are there afterwards or neither is.
  ReserveResult Reserve(std::uint32_t maxSamples);
  std::uint32_t Capacity() const { return capacity_; }

  // Replaces samples[0..n-1] with the aligned samples. False, with nothing changed,
  // when n is 0 or above the reserved capacity.
  bool Align(std::int16_t* samples, std::uint32_t n);

 private:
  const FilterIPP& chain_;
  std::int32_t oversampling_;
  std::unique_ptr<double[]> a_;
  std::unique_ptr<double[]> b_;
  std::uint32_t capacity_ = 0;
};

}  // namespace zentrel::test
