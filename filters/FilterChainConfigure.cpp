// Builds the recording-chain model from the settings at the oversampled rate:
// designs each stage, turns multi-pole designs into cascades and computes the
// one-pole coefficients of the headstage and the breakout board.
#include "filters/FilterIPP.h"

#include <array>
#include <cstdint>
#include <string>

#include "filters/FilterDesign.h"

namespace zentrel {
namespace {

constexpr const char* kRateMessage =
    "Error - either the sampling rate or the oversampling factor is too high!";
constexpr const char* kLowpassMessage =
    "There was an error in the preamp lowpass filter definition - please check values and retry.";
constexpr const char* kSeparatorMessage =
    "There was an error in the FP separator filter definition - please check values and retry.";
constexpr const char* kHighpassMessage =
    "There was an error in the preamp highpass filter definition - please check values and retry.";
constexpr const char* kHeadstageMessage = "Error - couldn't define headstage highpass filter!";
constexpr const char* kBoardMessage = "Error - couldn't define Kestal highpass filter!";

// Highest oversampled rate the model is designed for.
constexpr std::int64_t kMaxModelRate = 1600000;

// Headstage coupling corners: the standard AC coupling is modelled at 0.33 Hz.
constexpr double kStandardAcCornerHz = 0.33;
constexpr double kVlsiAcCornerHz = 0.8;
// 2 pi x 0.72 Hz, the breakout board's highpass corner.
constexpr double kBoardOmega = 4.523893421169302;

struct StageRequest {
  std::int32_t poles;
  FilterType type;
  FilterKind kind;
  double cornerHz;
};

// Designs one stage into cascade (2 or more poles) or coef (1 pole). Returns false
// when the pole count is below 1 or the design fails; the cascade is then none.
bool BuildStage(const StageRequest& stage, double fs, std::optional<BiquadCascade>& cascade,
                double& coef) {
  cascade.reset();
  if (stage.poles < 1) return false;
  std::array<FilterSection, kMaxFilterSections> sections{};
  const std::int32_t status =
      DesignFilter(sections, stage.poles, stage.type, stage.kind, stage.cornerHz, fs, &coef);
  if (status != kDesignOk) return false;
  if (stage.poles > 1) {
    const std::size_t n = static_cast<std::size_t>(stage.poles / 2);
    std::array<double, 6 * kMaxFilterSections> taps{};
    for (std::size_t i = 0; i < n; ++i) {
      const FilterSection& s = sections[i];
      double* t = taps.data() + 6 * i;
      t[0] = s.gain * s.num0;
      t[1] = s.gain * s.num1;
      t[2] = s.gain * s.num2;
      t[3] = 1.0;
      t[4] = s.den1;
      t[5] = s.den2;
    }
    cascade = BiquadCascade::FromTaps(std::span<const double>(taps.data(), 6 * n));
  }
  return true;
}

}  // namespace

int FilterIPP::Configure(const FilterSettings& settings, MessageSink& messages) {
  // The settings are taken over before any check, so a failed call still holds them.
  highpassType = static_cast<std::int32_t>(settings.highpassType);
  highpassPoles = settings.highpassPoles;
  lowpassType = static_cast<std::int32_t>(settings.lowpassType);
  lowpassPoles = settings.lowpassPoles;
  separatorEnabled = settings.separatorEnabled;
  separatorType = static_cast<std::int32_t>(settings.separatorType);
  separatorPoles = settings.separatorPoles;
  slowRate = settings.slowRate;
  oversampling = settings.oversampling;
  headstageCoupling = static_cast<std::int32_t>(settings.headstageCoupling);
  breakoutBoard = settings.breakoutBoard;

  // 64-bit product: no overflow for any pair of 32-bit rates.
  const std::int64_t modelRate =
      static_cast<std::int64_t>(slowRate) * static_cast<std::int64_t>(oversampling);
  if (modelRate > kMaxModelRate) {
    messages.ShowMessage(kRateMessage);
    return -1;
  }
  const double fs = static_cast<double>(modelRate);

  constexpr auto kNone = static_cast<std::int32_t>(FilterType::None);

  if (lowpassType == kNone) {
    lowpassCascade.reset();
  } else if (!BuildStage({lowpassPoles, settings.lowpassType, FilterKind::Lowpass,
                          settings.lowpassFreq},
                         fs, lowpassCascade, lowpassCoef)) {
    messages.ShowMessage(kLowpassMessage);
    return -1;
  }

  if (!separatorEnabled) {
    separatorCascade.reset();
  } else if (!BuildStage({separatorPoles, settings.separatorType, FilterKind::Lowpass,
                          settings.separatorFreq},
                         fs, separatorCascade, separatorCoef)) {
    messages.ShowMessage(kSeparatorMessage);
    return -1;
  }

  if (highpassType == kNone) {
    highpassCascade.reset();
  } else if (!BuildStage({highpassPoles, settings.highpassType, FilterKind::Highpass,
                          settings.highpassFreq},
                         fs, highpassCascade, highpassCoef)) {
    messages.ShowMessage(kHighpassMessage);
    return -1;
  }

  if (headstageCoupling != static_cast<std::int32_t>(HeadstageCoupling::DC)) {
    const double fh =
        headstageCoupling == static_cast<std::int32_t>(HeadstageCoupling::StandardAC)
            ? kStandardAcCornerHz
            : kVlsiAcCornerHz;
    if (fh >= fs / 2.0) {
      messages.ShowMessage(kHeadstageMessage);
      return -1;
    }
    headstageCoef = 1.0 / (fh * kTwoPi / fs + 1.0);
  }

  if (breakoutBoard) {
    if (fs / 2.0 <= 0.72) {
      messages.ShowMessage(kBoardMessage);
      return -1;
    }
    boardCoef = 1.0 / (kBoardOmega / fs + 1.0);
  }
  return 0;
}

double FilterIPP::LowestHighpassCornerHz(const FilterSettings& settings) {
  double lowest = 0.0;
  const auto take = [&lowest](double hz) {
    if (lowest == 0.0 || hz < lowest) lowest = hz;
  };
  if (settings.highpassType != FilterType::None) take(settings.highpassFreq);
  if (settings.headstageCoupling == HeadstageCoupling::StandardAC) take(kStandardAcCornerHz);
  if (settings.headstageCoupling == HeadstageCoupling::VlsiAC) take(kVlsiAcCornerHz);
  if (settings.breakoutBoard) take(kBoardOmega / kTwoPi);
  return lowest;
}

}  // namespace zentrel
