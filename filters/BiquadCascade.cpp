// Second-order sections in transposed direct form II and the array reversals the
// reverse-time pass needs.
#include "filters/BiquadCascade.h"

#include <utility>

namespace zentrel {

BiquadCascade BiquadCascade::FromTaps(std::span<const double> taps) {
  BiquadCascade cascade;
  // A trailing partial section (fewer than 6 taps) is not a section and is ignored.
  const std::size_t count = taps.size() / 6;
  cascade.sections_.reserve(count);
  for (std::size_t i = 0; i < count; ++i) {
    const double* t = taps.data() + 6 * i;
    const double a0 = t[3];
    cascade.sections_.push_back(Section{t[0] / a0, t[1] / a0, t[2] / a0, t[4] / a0, t[5] / a0});
  }
  return cascade;
}

void BiquadCascade::FilterInPlace(double* data, std::size_t len) const {
  for (const Section& s : sections_) {
    // The history lives only for this pass, so a channel's result depends on it alone.
    double d1 = 0.0;
    double d2 = 0.0;
    for (std::size_t i = 0; i < len; ++i) SectionNext(s, data[i], d1, d2);
  }
}

void ReverseInPlace(double* a, std::size_t len) {
  for (std::size_t i = 0; i < len / 2; ++i) std::swap(a[i], a[len - 1 - i]);
}

void ReverseCopy(const double* source, double* destination, std::size_t len) {
  for (std::size_t i = 0; i < len; ++i) destination[len - 1 - i] = source[i];
}

}  // namespace zentrel
