// Runs the configured chain over one channel in reverse time, so that its phase
// shift cancels the one the recording hardware applied going forwards.
#include <algorithm>

#include "filters/FilterIPP.h"
#include "filters/StageArithmetic.h"

namespace zentrel {

void FilterIPP::ApplyReverse(double* a, double* b, std::int32_t len) const {
  if (len < 1) return;
  const auto n = static_cast<std::size_t>(len);
  ReverseInPlace(a, n);
  for (const ChainStage& stage : Stages()) {
    switch (stage.form) {
      case ChainStageForm::OnePoleLowpass:
      case ChainStageForm::OnePoleHighpass:
        // From a into b, then back into a for the next stage.
        OnePole(a, b, static_cast<std::uint32_t>(len), stage.coef,
                stage.form == ChainStageForm::OnePoleLowpass ? FilterKind::Lowpass : FilterKind::Highpass);
        std::copy(b, b + len, a);
        break;
      case ChainStageForm::Cascade:
        // In place; a stage whose cascade is missing passes the signal on.
        if (stage.cascade != nullptr) stage.cascade->FilterInPlace(a, n);
        break;
    }
  }
  ReverseCopy(a, b, n);
}

void FilterIPP::OnePole(const double* x, double* y, std::uint32_t len, double c, FilterKind kind) {
  if (len == 0) return;
  if (kind == FilterKind::Lowpass) {
    double last = 0.0;
    y[0] = x[0];
    LowpassFirst(c, y[0], last);
    for (std::uint32_t i = 1; i < len; ++i) {
      y[i] = x[i];
      LowpassNext(c, y[i], last);
    }
  } else if (kind == FilterKind::Highpass) {
    double lastOut = 0.0;
    double lastIn = 0.0;
    y[0] = x[0];
    HighpassFirst(c, y[0], lastOut, lastIn);
    for (std::uint32_t i = 1; i < len; ++i) {
      y[i] = x[i];
      HighpassNext(c, y[i], lastOut, lastIn);
    }
  }
}

}  // namespace zentrel
