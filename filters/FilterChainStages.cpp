// The configured chain as a list of stages in running order.
#include "filters/FilterIPP.h"

namespace zentrel {
namespace {

constexpr auto kNone = static_cast<std::int32_t>(FilterType::None);

// A preamplifier or separator filter: one pole runs as a recurrence, any other
// count through its cascade.
ChainStage PolesStage(ChainStageRole role, std::int32_t poles, double coef, ChainStageForm onePole,
                      const std::optional<BiquadCascade>& cascade) {
  if (poles == 1) return {role, onePole, coef, nullptr};
  return {role, ChainStageForm::Cascade, 0.0, cascade ? &*cascade : nullptr};
}

}  // namespace

ChainStages FilterIPP::Stages() const {
  ChainStages s;
  auto add = [&s](const ChainStage& stage) { s.stage[s.count++] = stage; };
  if (lowpassType != kNone) {
    add(PolesStage(ChainStageRole::PreampLowpass, lowpassPoles, lowpassCoef,
                   ChainStageForm::OnePoleLowpass, lowpassCascade));
  }
  if (separatorEnabled) {
    add(PolesStage(ChainStageRole::SeparatorLowpass, separatorPoles, separatorCoef,
                   ChainStageForm::OnePoleLowpass, separatorCascade));
  }
  if (headstageCoupling != static_cast<std::int32_t>(HeadstageCoupling::DC)) {
    add({ChainStageRole::HeadstageHighpass, ChainStageForm::OnePoleHighpass, headstageCoef, nullptr});
  }
  if (breakoutBoard) {
    add({ChainStageRole::BoardHighpass, ChainStageForm::OnePoleHighpass, boardCoef, nullptr});
  }
  if (highpassType != kNone) {
    add(PolesStage(ChainStageRole::PreampHighpass, highpassPoles, highpassCoef,
                   ChainStageForm::OnePoleHighpass, highpassCascade));
  }
  return s;
}

}  // namespace zentrel
