// Runs the configured chain over one channel in reverse time, so that its phase
// shift cancels the one the recording hardware applied going forwards.
#include <algorithm>

#include "filters/FilterIPP.h"

namespace zentrel {
namespace {

constexpr auto kNone = static_cast<std::int32_t>(FilterType::None);

// A one-pole stage from a into b, then back into a for the next stage.
void RunOnePole(double* a, double* b, std::int32_t len, double c, FilterKind kind) {
  FilterIPP::OnePole(a, b, static_cast<std::uint32_t>(len), c, kind);
  std::copy(b, b + len, a);
}

// A multi-pole stage in place; a stage whose cascade is missing passes the signal on.
void RunCascade(const std::optional<BiquadCascade>& cascade, double* a, std::int32_t len) {
  if (cascade) cascade->FilterInPlace(a, static_cast<std::size_t>(len));
}

}  // namespace

void FilterIPP::ApplyReverse(double* a, double* b, std::int32_t len) const {
  if (len < 1) return;
  const auto n = static_cast<std::size_t>(len);
  ReverseInPlace(a, n);

  if (lowpassType != kNone) {
    if (lowpassPoles == 1) {
      RunOnePole(a, b, len, lowpassCoef, FilterKind::Lowpass);
    } else {
      RunCascade(lowpassCascade, a, len);
    }
  }
  if (separatorEnabled) {
    if (separatorPoles == 1) {
      RunOnePole(a, b, len, separatorCoef, FilterKind::Lowpass);
    } else {
      RunCascade(separatorCascade, a, len);
    }
  }
  if (headstageCoupling != static_cast<std::int32_t>(HeadstageCoupling::DC)) {
    RunOnePole(a, b, len, headstageCoef, FilterKind::Highpass);
  }
  if (breakoutBoard) {
    RunOnePole(a, b, len, boardCoef, FilterKind::Highpass);
  }
  if (highpassType != kNone) {
    if (highpassPoles == 1) {
      RunOnePole(a, b, len, highpassCoef, FilterKind::Highpass);
    } else {
      RunCascade(highpassCascade, a, len);
    }
  }

  ReverseCopy(a, b, n);
}

void FilterIPP::OnePole(const double* x, double* y, std::uint32_t len, double c, FilterKind kind) {
  if (len == 0) return;
  if (kind == FilterKind::Lowpass) {
    y[0] = c * x[0];
    for (std::uint32_t i = 1; i < len; ++i) y[i] = (x[i] - y[i - 1]) * c + y[i - 1];
  } else if (kind == FilterKind::Highpass) {
    y[0] = c * x[0];
    for (std::uint32_t i = 1; i < len; ++i) y[i] = ((y[i - 1] + x[i]) - x[i - 1]) * c;
  }
}

}  // namespace zentrel
