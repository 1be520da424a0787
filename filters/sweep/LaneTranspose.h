// Moving samples between the channels' own arrays and the kernel's step-major
// block, eight lanes and eight steps at a time: the rows are loaded as they lie,
// turned in registers and stored whole, instead of one 16-bit sample per load and
// store. The sweep walks each channel backwards, so a row of eight samples read
// forwards holds eight steps in reverse order.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>

namespace zentrel {

typedef std::int16_t SweepRow8 __attribute__((vector_size(16)));

#if defined(__clang__)
#define ZENTREL_SHUFFLE_ROWS(a, b, ...) __builtin_shufflevector(a, b, __VA_ARGS__)
#else
#define ZENTREL_SHUFFLE_ROWS(a, b, ...) __builtin_shuffle(a, b, SweepRow8{__VA_ARGS__})
#endif

// Turns the 8 x 8 tile r: afterwards r[i][j] holds what r[j][i] held.
[[gnu::always_inline]] inline void TransposeRows8(SweepRow8 (&r)[8]) {
  SweepRow8 t[8];
  for (int i = 0; i < 8; i += 2) {
    t[i] = ZENTREL_SHUFFLE_ROWS(r[i], r[i + 1], 0, 8, 1, 9, 2, 10, 3, 11);
    t[i + 1] = ZENTREL_SHUFFLE_ROWS(r[i], r[i + 1], 4, 12, 5, 13, 6, 14, 7, 15);
  }
  SweepRow8 u[8];
  for (int i = 0; i < 8; i += 4) {
    u[i] = ZENTREL_SHUFFLE_ROWS(t[i], t[i + 2], 0, 1, 8, 9, 2, 3, 10, 11);
    u[i + 1] = ZENTREL_SHUFFLE_ROWS(t[i], t[i + 2], 4, 5, 12, 13, 6, 7, 14, 15);
    u[i + 2] = ZENTREL_SHUFFLE_ROWS(t[i + 1], t[i + 3], 0, 1, 8, 9, 2, 3, 10, 11);
    u[i + 3] = ZENTREL_SHUFFLE_ROWS(t[i + 1], t[i + 3], 4, 5, 12, 13, 6, 7, 14, 15);
  }
  for (int i = 0; i < 4; ++i) {
    r[2 * i] = ZENTREL_SHUFFLE_ROWS(u[i], u[i + 4], 0, 1, 2, 3, 8, 9, 10, 11);
    r[2 * i + 1] = ZENTREL_SHUFFLE_ROWS(u[i], u[i + 4], 4, 5, 6, 7, 12, 13, 14, 15);
  }
}

#undef ZENTREL_SHUFFLE_ROWS

// Steps t .. t+7 of lanes l0 .. l0+7 into the block in (L lanes a step): lane i
// takes x[i][-t], x[i][-t-1], ...
template <std::size_t L>
[[gnu::always_inline]] inline void GatherTile8(const std::int16_t* const* x, std::int16_t* in, std::size_t l0,
                                               std::size_t t) {
  SweepRow8 r[8];
  for (int i = 0; i < 8; ++i) std::memcpy(&r[i], x[i] - t - 7, sizeof r[i]);
  TransposeRows8(r);
  // Row j now holds every lane's sample of step t + 7 - j.
  for (int j = 0; j < 8; ++j) std::memcpy(in + (t + 7 - j) * L + l0, &r[j], sizeof r[j]);
}

// The reverse of GatherTile8: steps t .. t+7 of lanes l0 .. l0+7 from the block
// out to y[i][-t], y[i][-t-1], ...
template <std::size_t L>
[[gnu::always_inline]] inline void ScatterTile8(const std::int16_t* out, std::int16_t* const* y, std::size_t l0,
                                                std::size_t t) {
  SweepRow8 r[8];
  for (int j = 0; j < 8; ++j) std::memcpy(&r[j], out + (t + 7 - j) * L + l0, sizeof r[j]);
  TransposeRows8(r);
  for (int i = 0; i < 8; ++i) std::memcpy(y[i] - t - 7, &r[i], sizeof r[i]);
}

}  // namespace zentrel
