// The cosine and sine of a whole fraction of a turn, 2 pi k / n, with the same bits
// on every machine: the FFT's twiddle factors, the frequencies the phase correction
// is designed at and its taper are all made from these, never from the C library,
// whose sin and cos differ by an ulp between runtimes.
#pragma once

#include <cstdint>

namespace zentrel {

struct CosSin {
  double cos = 1.0;
  double sin = 0.0;
};

// cos and sin of 2 pi k / n for n from 1 to 2^60 (k taken modulo n). The angle is
// folded into the first octant exactly, in integers; there a fixed polynomial is
// evaluated with + and * alone, so the result does not depend on the C library.
// Accurate to about 1 ulp; exact at multiples of a quarter turn.
CosSin CosSinOfTurn(std::uint64_t k, std::uint64_t n);

}  // namespace zentrel
