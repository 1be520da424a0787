// Evaluates the stages FilterIPP::Configure builds, at the oversampled rate and in
// the order ApplyReverse runs them, on the unit circle.
#include "filters/ChainResponse.h"

#include <array>
#include <charconv>
#include <cmath>
#include <limits>
#include <span>
#include <system_error>

#include "filters/FilterTypes.h"
#include "filters/MessageSink.h"

namespace zentrel {
namespace {

using Complex = std::complex<double>;

constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();

constexpr const char* kSlowRateMessage = "Error - the slow rate must be at least 1 Hz!";

// Coefficients c0 + c1 z^-1 + c2 z^-2.
using Polynomial = std::array<double, 3>;

using Section = TransferSection;

// y[n] = y[n-1] + c (x[n] - y[n-1]): c / (1 - (1 - c) z^-1).
Section OnePoleLowpass(double c) { return {{c, 0.0, 0.0}, {1.0, -(1.0 - c), 0.0}}; }

// y[n] = c (y[n-1] + x[n] - x[n-1]): c (1 - z^-1) / (1 - c z^-1).
Section OnePoleHighpass(double c) { return {{c, -c, 0.0}, {1.0, -c, 0.0}}; }

// Keeps the last message the chain hands over.
class LastMessage : public MessageSink {
 public:
  void ShowMessage(const std::string& text) override { text_ = text; }
  const std::string& Text() const { return text_; }

 private:
  std::string text_;
};

// P at z^-1 = e^(-jw).
Complex Evaluate(const Polynomial& p, double w) {
  Complex sum = 0.0;
  for (std::size_t k = 0; k < p.size(); ++k) sum += p[k] * std::polar(1.0, -w * static_cast<double>(k));
  return sum;
}

// -d(arg P)/dw in samples: Re(sum k c_k e^(-jwk) / sum c_k e^(-jwk)). Each zero at
// 0 Hz is divided out first and counted as its exact half sample, so the delay stays
// accurate close to 0 Hz where P itself nearly vanishes. NaN where P is zero.
double PolynomialDelay(const Polynomial& p, double w) {
  std::array<double, 3> c = p;
  std::size_t terms = c.size();
  while (terms > 0 && c[terms - 1] == 0.0) --terms;
  double delay = 0.0;
  while (terms > 1 && HasZeroAtDc(std::span<const double>(c.data(), terms))) {
    // P = (1 - z^-1) Q with q_k = c_k + q_(k-1).
    for (std::size_t k = 1; k + 1 < terms; ++k) c[k] = c[k] + c[k - 1];
    --terms;
    delay += 0.5;
  }
  Complex value = 0.0;
  Complex weighted = 0.0;
  for (std::size_t k = 0; k < terms; ++k) {
    const Complex term = c[k] * std::polar(1.0, -w * static_cast<double>(k));
    value += term;
    weighted += static_cast<double>(k) * term;
  }
  if (value == 0.0) return kNaN;
  return delay + (weighted / value).real();
}

// The stage's sections: its one-pole recurrence, or its cascade's sections. A
// missing cascade passes the signal on unchanged: no section, a response of 1.
std::vector<Section> StageSections(const ChainStage& stage) {
  switch (stage.form) {
    case ChainStageForm::OnePoleLowpass: return {OnePoleLowpass(stage.coef)};
    case ChainStageForm::OnePoleHighpass: return {OnePoleHighpass(stage.coef)};
    case ChainStageForm::Cascade: break;
  }
  std::vector<Section> out;
  if (stage.cascade == nullptr) return out;
  for (const BiquadCascade::Section& s : stage.cascade->Sections()) {
    out.push_back({{s.b0, s.b1, s.b2}, {1.0, s.a1, s.a2}});
  }
  return out;
}

// Fixed-point text with the given decimals; a value that rounds to zero loses its sign.
std::string Fixed(double value, int decimals) {
  std::array<char, 64> buffer{};
  const auto result = std::to_chars(buffer.data(), buffer.data() + buffer.size(), value,
                                    std::chars_format::fixed, decimals);
  if (result.ec != std::errc()) return "?";
  std::string text(buffer.data(), result.ptr);
  if (text.front() == '-' && text.find_first_not_of("-0.") == std::string::npos) text.erase(0, 1);
  return text;
}

std::string Shortest(double value) {
  std::array<char, 64> buffer{};
  const auto result = std::to_chars(buffer.data(), buffer.data() + buffer.size(), value);
  if (result.ec != std::errc()) return "?";
  return std::string(buffer.data(), result.ptr);
}

// text right-aligned in width characters.
void AppendColumn(std::string& line, const std::string& text, std::size_t width) {
  if (text.size() < width) line.append(width - text.size(), ' ');
  line += text;
}

}  // namespace

bool HasZeroAtDc(std::span<const double> c) {
  double sum = 0.0;
  double size = 0.0;
  for (double v : c) {
    sum += v;
    size += std::fabs(v);
  }
  return size > 0.0 && std::fabs(sum) <= 1e-12 * size;
}

const char* ChainStageName(ChainStageRole role) {
  switch (role) {
    case ChainStageRole::PreampLowpass: return "Preamp lowpass";
    case ChainStageRole::SeparatorLowpass: return "Separator lowpass";
    case ChainStageRole::HeadstageHighpass: return "Headstage highpass";
    case ChainStageRole::BoardHighpass: return "Breakout board highpass";
    case ChainStageRole::PreampHighpass: return "Preamp highpass";
  }
  return "";
}

bool ChainResponse::Build(const FilterSettings& settings, std::int32_t slowRate, std::string& error) {
  built_ = false;
  modelRate_ = 0.0;
  stages_.clear();
  if (slowRate < 1) {
    error = kSlowRateMessage;
    return false;
  }
  FilterSettings atRate = settings;
  atRate.slowRate = slowRate;
  atRate.oversampling = kOversampling;
  LastMessage message;
  if (chain_.Configure(atRate, message) != 0) {
    error = message.Text();
    return false;
  }

  for (const ChainStage& stage : chain_.Stages()) {
    stages_.push_back({ChainStageName(stage.role), StageSections(stage)});
  }

  modelRate_ = static_cast<double>(static_cast<std::int64_t>(slowRate) * kOversampling);
  method_ = settings.method;
  built_ = true;
  return true;
}

ChainPoint ChainResponse::At(double frequencyHz) const {
  ChainPoint point;
  point.frequencyHz = frequencyHz;
  if (!built_ || !std::isfinite(frequencyHz) || frequencyHz <= 0.0) {
    point.chain = Complex(kNaN, kNaN);
    point.gainDb = kNaN;
    point.phaseRad = kNaN;
    point.groupDelayMs = kNaN;
    return point;
  }
  const double w = kTwoPi * frequencyHz / modelRate_;
  const double msPerSample = 1000.0 / modelRate_;
  Complex chain = 1.0;
  double chainDelay = 0.0;
  for (const Stage& stage : stages_) {
    Complex value = 1.0;
    double delay = 0.0;
    for (const Section& s : stage.sections) {
      value *= Evaluate(s.num, w) / Evaluate(s.den, w);
      delay += PolynomialDelay(s.num, w) - PolynomialDelay(s.den, w);
    }
    chain *= value;
    chainDelay += delay;
    point.stages.push_back({stage.name, value, delay * msPerSample});
  }
  point.chain = chain;
  point.gainDb = 20.0 * std::log10(std::abs(chain));
  point.phaseRad = std::arg(chain);
  point.groupDelayMs = chainDelay * msPerSample;
  return point;
}

double ChainResponse::NetGainDb(double frequencyHz) const {
  const double chain = At(frequencyHz).gainDb;
  return method_ == AlignmentMethod::Phase ? chain : 2.0 * chain;
}

std::vector<ChainPoint> ChainResponse::Sweep(double fromHz, double toHz, int points) const {
  std::vector<ChainPoint> sweep;
  const auto usable = [](double f) { return std::isfinite(f) && f > 0.0; };
  if (points < 1 || !usable(fromHz) || !usable(toHz)) return sweep;
  sweep.reserve(static_cast<std::size_t>(points));
  const double logFrom = std::log(fromHz);
  const double logSpan = std::log(toHz) - logFrom;
  for (int i = 0; i < points; ++i) {
    double f = fromHz;
    if (i == points - 1 && points > 1) {
      f = toHz;
    } else if (i > 0) {
      f = std::exp(logFrom + logSpan * static_cast<double>(i) / static_cast<double>(points - 1));
    }
    sweep.push_back(At(f));
  }
  return sweep;
}

std::vector<TransferSection> ChainResponse::Sections() const {
  std::vector<TransferSection> all;
  for (const Stage& stage : stages_) all.insert(all.end(), stage.sections.begin(), stage.sections.end());
  return all;
}

std::vector<ChainPoint> DelayTable(const ChainResponse& response) {
  std::vector<ChainPoint> table;
  if (!response.Built()) return table;
  const double half = static_cast<double>(response.SlowRate()) / 2.0;
  for (double f : kDelayTableFrequencies) {
    if (f < half) table.push_back(response.At(f));
  }
  return table;
}

std::string FormatDelayTable(const std::vector<ChainPoint>& points) {
  constexpr std::size_t kHzWidth = 8;
  constexpr std::size_t kNumberWidth = 10;
  std::string text;
  AppendColumn(text, "Hz", kHzWidth);
  AppendColumn(text, "gain dB", kNumberWidth);
  AppendColumn(text, "delay ms", kNumberWidth);
  text += '\n';
  for (const ChainPoint& p : points) {
    AppendColumn(text, Shortest(p.frequencyHz), kHzWidth);
    AppendColumn(text, Fixed(p.gainDb, 3), kNumberWidth);
    AppendColumn(text, Fixed(p.groupDelayMs, 3), kNumberWidth);
    text += '\n';
  }
  return text;
}

}  // namespace zentrel
