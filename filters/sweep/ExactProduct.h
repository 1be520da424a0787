// The product of two doubles near the bottom of the range, computed with integer
// arithmetic. Processors take a slow path for subnormal operands and results; this
// gives the same bits as the hardware multiplication (round to nearest, ties to
// even, gradual underflow, signed zeros) at ordinary speed.
#pragma once

namespace zentrel {

// a x y for finite a and y whose exact product is below 2^1000 in magnitude.
double ExactProduct(double a, double y);

// Below this magnitude of y (and above zero), y or a x y may be subnormal: the
// place to use ExactProduct. 0 when a is not finite.
double SubnormalProductLimit(double a);

}  // namespace zentrel
