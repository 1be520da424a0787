// Whether this processor computes with subnormal numbers at the speed of ordinary
// ones. Some do; others take a slow path about a hundred times slower for every
// operation that meets one. Unless its options say otherwise (SweepOptions), the
// sweep leaves a decaying zero gap to its scalar run path (SweepRun) only where
// they are slow, and otherwise keeps it in the vector kernel. Every path gives the
// same bits: the answer changes only the speed.
#pragma once

namespace zentrel {

// Measured once, on first use, over a few thousand dependent operations of each kind.
bool SubnormalsAreFast();

}  // namespace zentrel
