// A stage's arithmetic, written once for every number type the chain runs on:
// double (the step-by-step pass), vectors of doubles (the sweep's lanes), doubles
// whose products near underflow go through integers, and the bounds that pass over
// a zero gap. N is the number type, C the coefficient type; each operation is
// evaluated in the order written, so every instantiation performs the same
// operations in the same order and, on doubles, gives the same bits.
#pragma once

namespace zentrel {

// A second-order section's taps, already divided by a0.
template <class C>
struct SectionTaps {
  C b0, b1, b2, a1, a2;
};

// Each operation takes its input in v and leaves the stage's output there (values
// are passed by reference, so that vectors never cross a call boundary by value).

// One-pole lowpass. The first value has no history: y = c x. After it,
// y = (x - y_prev) c + y_prev. last holds y_prev and receives y.
template <class N, class C>
[[gnu::always_inline]] inline void LowpassFirst(const C& c, N& v, N& last) {
  last = c * v;
  v = last;
}
template <class N, class C>
[[gnu::always_inline]] inline void LowpassNext(const C& c, N& v, N& last) {
  last = (v - last) * c + last;
  v = last;
}

// One-pole highpass. The first value: y = c x. After it, y = ((y_prev + x) - x_prev) c.
// lastOut holds y_prev, lastIn x_prev; both move on.
template <class N, class C>
[[gnu::always_inline]] inline void HighpassFirst(const C& c, N& v, N& lastOut, N& lastIn) {
  lastIn = v;
  lastOut = c * v;
  v = lastOut;
}
template <class N, class C>
[[gnu::always_inline]] inline void HighpassNext(const C& c, N& v, N& lastOut, N& lastIn) {
  const N y = ((lastOut + v) - lastIn) * c;
  lastIn = v;
  lastOut = y;
  v = y;
}

// Second-order section in transposed direct form II: y = b0 x + d1, then
// d1 = b1 x - a1 y + d2 and d2 = b2 x - a2 y. A section's first value is this same
// step from zero histories.
template <class N, class C>
[[gnu::always_inline]] inline void SectionNext(const SectionTaps<C>& s, N& v, N& d1, N& d2) {
  const N x = v;
  const N y = s.b0 * x + d1;
  d1 = s.b1 * x - s.a1 * y + d2;
  d2 = s.b2 * x - s.a2 * y;
  v = y;
}

}  // namespace zentrel
