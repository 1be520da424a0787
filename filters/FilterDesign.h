// Turns one analog filter of the recording chain (type, pole count, corner) into
// what the chain runs at the oversampled rate: a one-pole coefficient or a cascade
// of digital second-order sections.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>

#include "filters/FilterTypes.h"

namespace zentrel {

// One second-order section. Analog: gain (num0 + num1 s + num2 s^2) / (1 + den1 s + den2 s^2).
// Digital: the same with z^-1 in place of s. The denominator's constant term is always 1.
struct FilterSection {
  double gain = 0.0;
  double num0 = 0.0;
  double num1 = 0.0;
  double num2 = 0.0;
  double den1 = 0.0;
  double den2 = 0.0;

  // Discretise this analog section into out with period T (seconds) by the bilinear
  // transform s = (2/T)(1 - z^-1)/(1 + z^-1). Prewarping is the caller's business.
  void BilinearTransform(FilterSection& out, double T) const;

  // Discretise this analog section into out by carrying every pole and zero r over
  // to e^(rT); a zero at s = 0 becomes the backward difference (1 - z^-1)/T. The
  // gain keeps the analog DC value of the polynomials.
  void MatchedZTransform(FilterSection& out, double T) const;

  // For a digital section: both roots of z^2 + den1 z + den2 strictly inside the unit circle.
  bool IsStable() const;
};

// Most sections a design produces (order 12).
inline constexpr std::size_t kMaxFilterSections = 6;

// Results of DesignFilter.
inline constexpr std::int32_t kDesignOk = 0;
inline constexpr std::int32_t kDesignBadOrder = 1;      // not 1 and not even from 2 to 12
inline constexpr std::int32_t kDesignNoPrototype = 2;   // a prototype table had no entry
inline constexpr std::int32_t kDesignBadKind = 3;       // neither lowpass nor highpass
inline constexpr std::int32_t kDesignBadCorner = 4;     // corner not above 0, not below rate/2,
                                                        // or a coefficient not finite
inline constexpr std::int32_t kDesignUnstable = 5;      // a digital section is not stable
inline constexpr std::int32_t kDesignBadType = 6;       // not Butterworth, Bessel or elliptic

// Designs a filter of order poles for the sampling rate rateHz. Order 1 writes the
// one-pole coefficient to *onePole (when not null; the type is not consulted); orders
// 2 to 12 fill sections[0 .. order/2 - 1] in running order and leave the rest alone.
// On failure the first fault in the order (order, corner, then per section type,
// table, kind, finiteness, stability) is reported, *onePole is not written and the
// sections written so far are to be discarded. Pure: no state, no heap, no message.
std::int32_t DesignFilter(std::span<FilterSection, kMaxFilterSections> sections, std::int32_t order,
                          FilterType type, FilterKind kind, double cornerHz, double rateHz,
                          double* onePole);

}  // namespace zentrel
