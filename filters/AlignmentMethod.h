// How a conversion aligns a channel. Reverse: the modelled chain run backwards over
// the oversampled signal, which cancels the hardware's phase and applies its
// magnitude a second time. Phase: the chain's phase alone cancelled at the slow
// rate (filters/phase), which keeps the recorded amplitude at every frequency.
#pragma once

#include <cstdint>

namespace zentrel {

enum class AlignmentMethod : std::uint8_t { Reverse, Phase };

}  // namespace zentrel
