// A cascade of second-order sections in transposed direct form II, double
// precision: what the chain runs for every filter of two or more poles.
#pragma once

#include <cstddef>
#include <span>
#include <vector>

#include "filters/StageArithmetic.h"

namespace zentrel {

class BiquadCascade {
 public:
  // taps: 6 doubles per section, b0 b1 b2 a0 a1 a2, sections in running order.
  // Each section's taps are divided by its a0.
  static BiquadCascade FromTaps(std::span<const double> taps);

  std::size_t SectionCount() const { return sections_.size(); }

  // Runs every section in turn over data[0..len-1] in place, each section starting
  // from a zero history.
  void FilterInPlace(double* data, std::size_t len) const;

  using Section = SectionTaps<double>;
  const std::vector<Section>& Sections() const { return sections_; }

 private:
  std::vector<Section> sections_;
};

// a[i] and a[len-1-i] swap for every i below len / 2.
void ReverseInPlace(double* a, std::size_t len);
// destination[len-1-i] = source[i].
void ReverseCopy(const double* source, double* destination, std::size_t len);

}  // namespace zentrel
