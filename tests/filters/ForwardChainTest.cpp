// The chain run forwards value by value: the same stages and arithmetic as the
// reverse pass, so that running it forwards over a signal gives, bit for bit, the
// reverse pass over the signal read backwards.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <vector>

#include "filters/FilterIPP.h"
#include "filters/ForwardChain.h"
#include "tests/filters/ChainTestSupport.h"

namespace zentrel {
namespace {

using testing::RecordingSink;

// Switches on the separator, the standard AC headstage coupling and the breakout board together,
// and leaves the filter types and pole counts at their defaults.
FilterSettings WithEveryStage() {
  FilterSettings s;
  s.separatorEnabled = true;
  s.headstageCoupling = HeadstageCoupling::StandardAC;
  s.breakoutBoard = true;
  return s;
}

FilterSettings OnePoleFilters() {
  FilterSettings s;
  s.highpassPoles = 1;
  s.lowpassPoles = 1;
  s.headstageCoupling = HeadstageCoupling::VlsiAC;
  return s;
}

FilterSettings EllipticLowpass() {
  FilterSettings s;
  s.lowpassType = FilterType::Elliptic;
  s.highpassType = FilterType::None;
  return s;
}

// The parameter is one set of chain settings; the test body overwrites its slow rate and
// oversampling, so the cases differ only in their stages.
class ForwardChainTest : public ::testing::TestWithParam<FilterSettings> {};

TEST_P(ForwardChainTest, GivesTheReversePassOfTheSignalReadBackwards) {
  FilterSettings settings = GetParam();
  settings.slowRate = 1000;
  settings.oversampling = 2;
  FilterIPP chain;
  RecordingSink sink;
  ASSERT_EQ(chain.Configure(settings, sink), 0);

  std::vector<double> signal(5000);
  for (std::size_t i = 0; i < signal.size(); ++i) {
    // A slow sine with a 3000 spike at each multiple of 97, so both smooth stretches and sudden
    // steps pass through the stages.
    signal[i] = 1000.0 * std::sin(0.013 * static_cast<double>(i)) + (i % 97 == 0 ? 3000.0 : 0.0);
  }
  // Built from the chain after Configure has succeeded, since it runs the stages set up there.
  ForwardChain forward(chain);
  std::vector<double> forwards;
  for (double x : signal) forwards.push_back(forward.Next(x));

  // a[4999] is signal[0], the value the reverse pass meets first, so b has to be turned round
  // before it lines up with the forward output.
  std::vector<double> a(signal.rbegin(), signal.rend());
  std::vector<double> b(signal.size());
  chain.ApplyReverse(a.data(), b.data(), static_cast<std::int32_t>(a.size()));
  std::reverse(b.begin(), b.end());
  // Exact equality with no tolerance: a change in the order of the arithmetic on one side alone
  // can fail here.
  EXPECT_EQ(forwards, b);
}

INSTANTIATE_TEST_SUITE_P(Chains, ForwardChainTest,
                         ::testing::Values(FilterSettings{}, WithEveryStage(), OnePoleFilters(), EllipticLowpass()));

TEST(ForwardChainDelay, AnImpulseComesOutLaterThroughTheLowpass) {
  FilterSettings settings;
  settings.highpassType = FilterType::None;
  settings.slowRate = 1000;
  settings.oversampling = 2;
  FilterIPP chain;
  RecordingSink sink;
  ASSERT_EQ(chain.Configure(settings, sink), 0);
  ForwardChain forward(chain);
  std::vector<double> out;
  for (int i = 0; i < 200; ++i) out.push_back(forward.Next(i == 10 ? 1.0 : 0.0));
  const auto peak = std::max_element(out.begin(), out.end()) - out.begin();
  EXPECT_GT(peak, 10);  // causal and delayed
  // The ten outputs before the impulse must be exactly zero, so the chain has to start from rest
  // and add no offset.
  for (int i = 0; i < 10; ++i) EXPECT_EQ(out[static_cast<std::size_t>(i)], 0.0);
}

}  // namespace
}  // namespace zentrel
