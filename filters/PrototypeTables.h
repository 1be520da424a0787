// Normalised analog lowpass prototypes of even order 2 to 12, one table per
// coefficient: each section is (1 + num2 s^2) / (1 + den1 s + den2 s^2), corner at s = j.
#pragma once

#include <cstdint>

namespace zentrel {

// Every lookup takes (order, index, failed). For order 2, 4, ..., 12 and index 0 to
// order/2 - 1 it returns the entry and leaves *failed alone; for any other key it
// sets *failed to 1 (when failed is not null) and returns 0.0. Within one order the
// sections are sorted by rising Q.

// Butterworth den1 (den2 is 1, num2 is 0); the corner is the -3 dB point.
double ButterworthDen1(std::int32_t order, std::int32_t index, std::int32_t* failed);

// Bessel (Thomson) den1 and den2, normalised so the corner is the -3 dB point.
double BesselDen1(std::int32_t order, std::int32_t index, std::int32_t* failed);
double BesselDen2(std::int32_t order, std::int32_t index, std::int32_t* failed);

// Elliptic (Cauer) with 1 dB ripple and 60 dB stopband; the corner is the passband edge.
double EllipticNum2(std::int32_t order, std::int32_t index, std::int32_t* failed);
double EllipticDen1(std::int32_t order, std::int32_t index, std::int32_t* failed);
double EllipticDen2(std::int32_t order, std::int32_t index, std::int32_t* failed);

}  // namespace zentrel
