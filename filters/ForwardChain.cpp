// The chain's stages in running order, each through the stage arithmetic.
#include "filters/ForwardChain.h"

#include "filters/StageArithmetic.h"

namespace zentrel {

ForwardChain::ForwardChain(const FilterIPP& chain) {
  for (const ChainStage& stage : chain.Stages()) {
    StageState state;
    state.stage = stage;
    if (stage.form == ChainStageForm::Cascade && stage.cascade != nullptr) {
      state.d.assign(2 * stage.cascade->SectionCount(), 0.0);
    }
    stages_.push_back(std::move(state));
  }
}

double ForwardChain::Next(double x) {
  double v = x;
  for (StageState& s : stages_) {
    switch (s.stage.form) {
      case ChainStageForm::OnePoleLowpass:
        if (started_) LowpassNext(s.stage.coef, v, s.last);
        else LowpassFirst(s.stage.coef, v, s.last);
        break;
      case ChainStageForm::OnePoleHighpass:
        if (started_) HighpassNext(s.stage.coef, v, s.last, s.lastIn);
        else HighpassFirst(s.stage.coef, v, s.last, s.lastIn);
        break;
      case ChainStageForm::Cascade:
        // A stage whose cascade is missing passes the signal on, as in the reverse pass.
        if (s.stage.cascade == nullptr) break;
        for (std::size_t i = 0; i < s.stage.cascade->SectionCount(); ++i) {
          SectionNext(s.stage.cascade->Sections()[i], v, s.d[2 * i], s.d[2 * i + 1]);
        }
        break;
    }
  }
  started_ = true;
  return v;
}

}  // namespace zentrel
