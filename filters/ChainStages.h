// The stages of the configured chain in running order: the one list that the
// step-by-step pass, the fast sweep and the frequency response all walk.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>

#include "filters/BiquadCascade.h"

namespace zentrel {

// Which filter of the recording chain a stage models.
enum class ChainStageRole : std::uint8_t {
  PreampLowpass,
  SeparatorLowpass,
  HeadstageHighpass,
  BoardHighpass,
  PreampHighpass,
};

// How the stage runs: a one-pole recurrence with coef, or the sections of cascade.
enum class ChainStageForm : std::uint8_t { OnePoleLowpass, OnePoleHighpass, Cascade };

struct ChainStage {
  ChainStageRole role = ChainStageRole::PreampLowpass;
  ChainStageForm form = ChainStageForm::OnePoleLowpass;
  double coef = 0.0;
  // The cascade of a Cascade stage; null when its design failed, and the stage
  // then passes the signal on unchanged.
  const BiquadCascade* cascade = nullptr;
};

// At most one stage per filter of the chain.
struct ChainStages {
  std::array<ChainStage, 5> stage{};
  std::size_t count = 0;

  const ChainStage* begin() const { return stage.data(); }
  const ChainStage* end() const { return stage.data() + count; }
};

}  // namespace zentrel
