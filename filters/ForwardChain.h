// The configured chain run forwards in time, one value after another, with its
// state kept between calls: what the recording hardware does to a signal, for
// making recordings whose distortion is known (the generator's evoked responses).
// Each stage uses the same arithmetic as the reverse pass.
#pragma once

#include <cstddef>
#include <vector>

#include "filters/FilterIPP.h"

namespace zentrel {

class ForwardChain {
 public:
  // Runs the stages of chain, which must outlive this object, from zero histories.
  explicit ForwardChain(const FilterIPP& chain);

  // The chain's output for the next input value x.
  double Next(double x);

 private:
  struct StageState {
    ChainStage stage;
    double last = 0.0;    // one-pole: the previous output
    double lastIn = 0.0;  // one-pole highpass: the previous input
    std::vector<double> d;  // cascade: d1, d2 of each section
  };

  std::vector<StageState> stages_;
  bool started_ = false;
};

}  // namespace zentrel
