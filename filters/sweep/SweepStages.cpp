// Turns the configured chain into the sweep's list of stages and runs the first
// value of a channel's reverse pass.
#include "filters/sweep/SweepStages.h"

#include <algorithm>
#include <cmath>

#include "filters/SampleRounding.h"
#include "filters/sweep/ExactProduct.h"

namespace zentrel {
namespace {

bool AddOnePole(SweepStages& s, SweepStageKind kind, double c) {
  if (s.count == kMaxSweepStages) return false;
  SweepStage& stage = s.stage[s.count++];
  stage.kind = kind;
  stage.c = c;
  return true;
}

// A cascade's sections one after the other; a missing cascade passes the signal on.
bool AddCascade(SweepStages& s, const BiquadCascade* cascade) {
  if (cascade == nullptr) return true;
  for (const BiquadCascade::Section& section : cascade->Sections()) {
    if (s.count == kMaxSweepStages) return false;
    SweepStage& stage = s.stage[s.count++];
    stage.kind = SweepStageKind::Section;
    stage.b0 = section.b0;
    stage.b1 = section.b1;
    stage.b2 = section.b2;
    stage.a1 = section.a1;
    stage.a2 = section.a2;
  }
  return true;
}

bool AddStages(SweepStages& s, const FilterIPP& chain) {
  for (const ChainStage& stage : chain.Stages()) {
    bool added = false;
    switch (stage.form) {
      case ChainStageForm::OnePoleLowpass: added = AddOnePole(s, SweepStageKind::Lowpass, stage.coef); break;
      case ChainStageForm::OnePoleHighpass: added = AddOnePole(s, SweepStageKind::Highpass, stage.coef); break;
      case ChainStageForm::Cascade: added = AddCascade(s, stage.cascade); break;
    }
    if (!added) return false;
  }
  return true;
}

// Powers of the section's step matrix [[-a1, 1], [-a2, 0]] until one has a row sum
// below one half; the sums found so far bound the rest geometrically. The input
// enters the histories through (b1 - a1 b0, b2 - a2 b0).
SweepStageDecay SectionDecay(const SweepStage& st) {
  SweepStageDecay d;
  const double a1 = st.a1;
  const double a2 = st.a2;
  double v1 = st.b1 - a1 * st.b0;
  double v2 = st.b2 - a2 * st.b0;
  if (!std::isfinite(a1) || !std::isfinite(a2) || !std::isfinite(v1) || !std::isfinite(v2)) {
    return d;
  }
  constexpr long kMaxPowers = 1L << 22;
  double p11 = 1.0;
  double p12 = 0.0;
  double p21 = 0.0;
  double p22 = 1.0;
  double peak = 0.0;
  double sum = 0.0;
  double gain = 0.0;
  for (long j = 0; j < kMaxPowers; ++j) {
    const double norm = std::max(std::fabs(p11) + std::fabs(p12), std::fabs(p21) + std::fabs(p22));
    if (!std::isfinite(norm)) return d;
    if (j > 0 && norm < 0.5) {
      // A^(mJ+i) is (A^J)^m A^i. A margin of 1e-6 covers the rounding of these
      // products by far.
      d.decays = true;
      d.peak = peak * (1.0 + 1e-6);
      d.sum = sum / (1.0 - norm) * (1.0 + 1e-6);
      d.gain = gain / (1.0 - norm) * (1.0 + 1e-6);
      return d;
    }
    peak = std::max(peak, norm);
    sum += norm;
    gain += std::max(std::fabs(v1), std::fabs(v2));
    // P <- A P, v <- A v
    const double n11 = -a1 * p11 + p21;
    const double n12 = -a1 * p12 + p22;
    const double n21 = -a2 * p11;
    const double n22 = -a2 * p12;
    p11 = n11;
    p12 = n12;
    p21 = n21;
    p22 = n22;
    const double w1 = -a1 * v1 + v2;
    const double w2 = -a2 * v1;
    v1 = w1;
    v2 = w2;
  }
  return d;
}

// Each stage's limits and decay bounds, from its coefficients.
void Complete(SweepStages& s) {
  for (std::size_t k = 0; k < s.count; ++k) {
    const SweepStage& st = s.stage[k];
    s.limits[k] = {SubnormalProductLimit(st.c),  SubnormalProductLimit(st.b0),
                   SubnormalProductLimit(st.b1), SubnormalProductLimit(st.b2),
                   SubnormalProductLimit(st.a1), SubnormalProductLimit(st.a2)};
    if (st.kind == SweepStageKind::Section) s.decay[k] = SectionDecay(st);
  }
}

}  // namespace

SweepStages SweepStages::FromChain(const FilterIPP& chain) {
  SweepStages s;
  s.usable = chain.oversampling == 2 && AddStages(s, chain);
  if (!s.usable) s.count = 0;
  Complete(s);
  return s;
}

SweepStages SweepStages::FromList(std::span<const SweepStage> list) {
  SweepStages s;
  s.usable = list.size() <= kMaxSweepStages;
  if (s.usable) {
    std::copy(list.begin(), list.end(), s.stage.begin());
    s.count = list.size();
  }
  Complete(s);
  return s;
}

std::int16_t StartSweep(const SweepStages& stages, std::int16_t last, SweepLaneView lane) {
  const double u = static_cast<double>(last);
  *lane.next = u;
  double v = u;
  for (std::size_t k = 0; k < stages.count; ++k) {
    const SweepStage& st = stages.stage[k];
    double& s1 = lane.s1[k * lane.stride];
    double& s2 = lane.s2[k * lane.stride];
    // Every stage starts from a zero history.
    s1 = 0.0;
    s2 = 0.0;
    switch (st.kind) {
      case SweepStageKind::Lowpass:
        LowpassFirst(st.c, v, s1);
        break;
      case SweepStageKind::Highpass:
        HighpassFirst(st.c, v, s1, s2);
        break;
      case SweepStageKind::Section:
        SectionNext(SectionTaps<double>{st.b0, st.b1, st.b2, st.a1, st.a2}, v, s1, s2);
        break;
    }
  }
  // The last output sample is made from the pass's last value alone.
  return ToSample(v);
}

}  // namespace zentrel
