// The phase-only correction: its turns and FFT against the C library and a plain
// DFT, and its actual response (the DTFT of the taps) against the chain for every
// preset with every headstage coupling and breakout board.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <complex>
#include <cstdint>
#include <iostream>
#include <limits>
#include <random>
#include <string>
#include <vector>

#include "filters/PreampPresets.h"
#include "filters/ChainResponse.h"
#include "filters/FilterIPP.h"
#include "filters/SampleRounding.h"
#include "filters/phase/ComplexFft.h"
#include "filters/phase/CorrectionStream.h"
#include "filters/phase/OverlapSave.h"
#include "filters/phase/PhaseCorrection.h"
#include "filters/phase/TurnCosSin.h"

namespace zentrel {
namespace {

constexpr double kPi = 3.14159265358979323846;

// The bound of 2.3e-16 is just over 2^-52, about 2.22e-16, which is two steps between neighbouring
// doubles in the range 0.5 to 1.
TEST(TurnCosSin, AgreesWithTheCLibraryWithinTwoUlp) {
  for (const std::uint64_t n : {1ull, 3ull, 8ull, 12ull, 1000ull, 4096ull, 1ull << 22, 999983ull}) {
    for (std::uint64_t k = 0; k < std::min<std::uint64_t>(n, 5000); ++k) {
      // Large n are sampled rather than walked through. For n = 2^22 the stride is 838 and the
      // last index is 4999 * 838 + 1 = 4189163, still below n; the k % 7 term keeps the indices
      // from all being multiples of the stride.
      const std::uint64_t kk = n > 5000 ? k * (n / 5000) + k % 7 : k;
      const CosSin cs = CosSinOfTurn(kk, n);
      // The reference angle is formed in long double so that, where that type is wider than
      // double, its own rounding takes little of the tolerance.
      const long double angle = 2.0L * 3.14159265358979323846264338327950288L * kk / n;
      EXPECT_NEAR(cs.cos, static_cast<double>(std::cos(angle)), 2.3e-16) << kk << "/" << n;
      EXPECT_NEAR(cs.sin, static_cast<double>(std::sin(angle)), 2.3e-16) << kk << "/" << n;
    }
  }
}

// Covers a turn beyond one (5/4 must equal 1/4) and a fraction that is not in lowest terms
// (256/1024), both without rounding error.
TEST(TurnCosSin, QuarterTurnsAreExact) {
  const struct {
    std::uint64_t k, n;
    double cos, sin;
  } cases[] = {{0, 4, 1, 0}, {1, 4, 0, 1}, {2, 4, -1, 0}, {3, 4, 0, -1}, {5, 4, 0, 1}, {256, 1024, 0, 1}};
  for (const auto& c : cases) {
    const CosSin cs = CosSinOfTurn(c.k, c.n);
    EXPECT_EQ(cs.cos, c.cos) << c.k << "/" << c.n;
    EXPECT_EQ(cs.sin, c.sin) << c.k << "/" << c.n;
    // EXPECT_EQ takes -0.0 and 0.0 as equal, so a negative zero cosine needs a check of its own.
    EXPECT_FALSE(std::signbit(cs.cos) && cs.cos == 0.0);
  }
}

// The forward transform leaves its result in bit-reversed order, and the inverse takes that order
// and returns the input scaled by n. The fixed seed makes a failure repeatable.
TEST(ComplexFft, MatchesAPlainDftAndComesBack) {
  std::mt19937 random(7);
  std::uniform_real_distribution<double> value(-1.0, 1.0);
  for (const std::size_t n : {2u, 4u, 8u, 64u, 512u}) {
    std::vector<double> re(n), im(n);
    for (std::size_t t = 0; t < n; ++t) {
      re[t] = value(random);
      im[t] = value(random);
    }
    const std::vector<double> re0 = re, im0 = im;
    const ComplexFft fft(n);
    fft.ForwardToScrambled(re.data(), im.data());
    for (std::size_t k = 0; k < n; ++k) {
      std::complex<double> sum = 0.0;
      for (std::size_t t = 0; t < n; ++t) {
        // Reducing k * t modulo n keeps the angle within one turn, so the reference loses no
        // accuracy at large products: for n = 512 and k = t = 511, 261121 % 512 is 1.
        sum += std::complex<double>(re0[t], im0[t]) * std::polar(1.0, -2.0 * kPi * double(k * t % n) / double(n));
      }
      // Frequency k is not at index k after the forward transform; BitReversed gives its place.
      const std::size_t at = fft.BitReversed(k);
      // The allowance grows with n because each bin is a sum of n rounded terms, reaching about
      // 5e-10 at n = 512.
      EXPECT_NEAR(re[at], sum.real(), 1e-12 * double(n)) << n << " " << k;
      EXPECT_NEAR(im[at], sum.imag(), 1e-12 * double(n)) << n << " " << k;
    }
    fft.InverseFromScrambled(re.data(), im.data());
    for (std::size_t t = 0; t < n; ++t) {
      // Neither direction divides by n, so the round trip has to be scaled here.
      EXPECT_NEAR(re[t] / double(n), re0[t], 1e-14) << n << " " << t;
      EXPECT_NEAR(im[t] / double(n), im0[t], 1e-14) << n << " " << t;
    }
  }
}

// The wider build of the stages, where the processor has it, gives the plain
// build's bits: the same operations in the same order.
TEST(ComplexFft, EveryBuildOfTheStagesGivesTheSameBits) {
  std::mt19937 random(9);
  std::uniform_real_distribution<double> value(-1000.0, 1000.0);
  for (const std::size_t n : {2u, 8u, 64u, 2048u, 32768u}) {
    std::vector<double> re(n), im(n);
    for (std::size_t t = 0; t < n; ++t) {
      re[t] = value(random);
      im[t] = value(random);
    }
    std::vector<double> re2 = re, im2 = im;
    const ComplexFft wide(n);
    // The second argument forces the plain build, while the constructor without it may take the
    // wider one.
    const ComplexFft plain(n, true);
    wide.ForwardToScrambled(re.data(), im.data());
    plain.ForwardToScrambled(re2.data(), im2.data());
    // ASSERT rather than EXPECT, so the inverse is compared only when both builds start it from
    // equal data.
    ASSERT_EQ(re, re2) << n;
    ASSERT_EQ(im, im2) << n;
    wide.InverseFromScrambled(re.data(), im.data());
    plain.InverseFromScrambled(re2.data(), im2.data());
    ASSERT_EQ(re, re2) << n;
    ASSERT_EQ(im, im2) << n;
  }
}

// Checks two signals filtered in one call against the plain sum. The lengths 1 and 7 are shorter
// than the 41 taps, so there both ends of the signal fall inside the filter at once.
TEST(OverlapSave, RowsEqualTheDirectConvolution) {
  std::mt19937 random(11);
  std::uniform_real_distribution<double> value(-1.0, 1.0);
  std::vector<double> taps(41);
  for (double& t : taps) t = value(random);
  for (const std::size_t n : {1u, 7u, 100u, 1000u}) {
    {
      const OverlapSave run(taps);
      std::vector<double> x1(n), x2(n), y1(n), y2(n);
      for (std::size_t t = 0; t < n; ++t) {
        x1[t] = value(random);
        x2[t] = value(random);
      }
      std::vector<double> re(run.BlockSize()), im(run.BlockSize());
      // re and im are working space of one block each, supplied by the caller.
      run.Rows(x1.data(), x2.data(), y1.data(), y2.data(), n, re.data(), im.data());
      const auto r = static_cast<std::ptrdiff_t>(taps.size() / 2);
      for (std::size_t t = 0; t < n; ++t) {
        double e1 = 0.0, e2 = 0.0;
        for (std::size_t i = 0; i < taps.size(); ++i) {
          // The filter is centred: with 41 taps r is 20, so taps[20] weighs x[t], taps[0] weighs
          // x[t + 20] and taps[40] weighs x[t - 20].
          const std::ptrdiff_t at = static_cast<std::ptrdiff_t>(t) + r - static_cast<std::ptrdiff_t>(i);
          // Input beyond either end counts as zero. With n = 1 only taps[20] contributes.
          if (at < 0 || at >= static_cast<std::ptrdiff_t>(n)) continue;
          e1 += taps[i] * x1[at];
          e2 += taps[i] * x2[at];
        }
        EXPECT_NEAR(y1[t], e1, 1e-12) << n << " " << t;
        EXPECT_NEAR(y2[t], e2, 1e-12) << n << " " << t;
      }
    }
  }
}

// Compares the array conversion with the one-value ToSample, which is the reference here; no
// expected samples are written out.
TEST(ToSamples, GivesToSamplesBitsForEveryKindOfValue) {
  // Ties, both edges of the 16-bit range, values far outside it, infinities, NaN and the smallest
  // denormals. 0.49999999999999994 is the largest double below 0.5: adding 0.5 to it rounds up to
  // 1.0, so rounding by adding a half and taking the floor would go wrong there.
  std::vector<double> values = {0.0, -0.0, 0.5, -0.5, 1.5, -1.5, 2.5, -2.5, 0.49999999999999994, -0.49999999999999994,
                                32766.5, 32767.0, 32767.49, 32767.5, 1e9, -32767.5, -32768.0, -32768.5, -32769.0, -1e9,
                                39999.7, 40000.0, 40000.5, -40000.5, 1e300, -1e300,
                                std::numeric_limits<double>::infinity(), -std::numeric_limits<double>::infinity(),
                                std::numeric_limits<double>::quiet_NaN(), 5e-324, -5e-324, 1234.5000000000002};
  std::mt19937 random(3);
  std::uniform_real_distribution<double> wide(-50000.0, 50000.0);
  for (int i = 0; i < 10000; ++i) values.push_back(wide(random));
  // Quarter steps from -500 to 500 are exact in binary, so the halves among them are true ties.
  for (int i = -2000; i <= 2000; ++i) values.push_back(i / 4.0);
  std::vector<std::int16_t> got(values.size());
  ToSamples(values.data(), got.data(), values.size());
  for (std::size_t i = 0; i < values.size(); ++i) EXPECT_EQ(got[i], ToSample(values[i])) << values[i];
}

// A channel a chunk at a time from its end gives the bits of the whole row, for
// chunks of every size (shorter and longer than a block), two channels side by
// side or one alone.
TEST(CorrectionStream, ChunksFromTheEndGiveTheWholeRowsBits) {
  FilterSettings settings;  // the default chain: R of a few thousand samples at 1000 Hz
  PhaseCorrection correction;
  std::string error;
  ASSERT_TRUE(correction.Design(settings, 1000, error)) << error;
  const OverlapSave run(correction.Taps());
  std::mt19937 random(5);
  std::uniform_int_distribution<int> sample(-3000, 3000);
  for (const std::size_t n : {std::size_t{1}, std::size_t{5000}, std::size_t{200000}}) {
    std::vector<std::int16_t> a(n), b(n);
    std::vector<double> da(n), db(n), ya(n), yb(n);
    for (std::size_t t = 0; t < n; ++t) {
      a[t] = static_cast<std::int16_t>(sample(random));
      b[t] = static_cast<std::int16_t>(sample(random) / 3);
      // The same samples as doubles feed the whole-row run, whose unrounded results are the
      // reference for the streams.
      da[t] = a[t];
      db[t] = b[t];
    }
    std::vector<double> re(run.BlockSize()), im(run.BlockSize());
    run.Rows(da.data(), db.data(), ya.data(), yb.data(), n, re.data(), im.data());
    for (const std::uint32_t chunk : {1000u, 7919u, 131072u}) {
      for (const bool pair : {true, false}) {
        // Each stream carries the state of one channel from chunk to chunk and is told the full
        // row length at the start, because the input arrives from the end.
        CorrectionStream sa(n), sb(n);
        std::vector<std::int16_t> outA(n, 0), outB(n, 0);
        // The room depends on the block layout as well as the chunk size, since a chunk can
        // release a different number of outputs than it brings in.
        std::vector<std::int16_t> bufA(CorrectionOutputRoom(run, chunk)), bufB(CorrectionOutputRoom(run, chunk));
        std::uint64_t end = n;
        // The second channel in chunks of another size, so that the two differ.
        std::uint64_t endB = n;
        // The channels may finish in different rounds. With n = 5000 and chunk 1000, the first
        // takes 5 rounds and the second, in chunks of 501, takes 10, so the later rounds carry one
        // channel alone.
        while (end > 0 || endB > 0) {
          std::vector<CorrectionChunk> chunks;
          const auto add = [&](CorrectionStream& s, const std::vector<std::int16_t>& x, std::uint64_t& e,
                               std::uint32_t size, std::vector<std::int16_t>& buf) {
            // A channel already read down to its start adds no further chunk.
            if (e == 0) return;
            const auto count = static_cast<std::uint32_t>(std::min<std::uint64_t>(size, e));
            // The chunk covers the samples from e - count up to e, so with n = 5000 and chunk 1000
            // the first one is 4000 to 4999. The two trailing zeros are outFrom and outCount,
            // which the run fills in.
            chunks.push_back({&s, x.data() + (e - count), e - count, count, buf.data(), 0, 0});
            e -= count;
          };
          add(sa, a, end, chunk, bufA);
          if (pair) {
            add(sb, b, endB, chunk / 2 + 1, bufB);
          } else if (end == 0) {
            // Without pairing, the second channel waits for the first. The add above may just have
            // brought end to zero, so the first channel's last chunk and the second's first one
            // share a round.
            add(sb, b, endB, chunk, bufB);
          }
          ASSERT_TRUE(RunCorrectionChunks(run, chunks, re.data(), im.data()));
          // The results are copied out before the next round because the buffers are used again.
          // outFrom is a position in the whole row, not in the chunk.
          for (const CorrectionChunk& c : chunks) {
            std::vector<std::int16_t>& out = c.stream == &sa ? outA : outB;
            std::copy(c.y, c.y + c.outCount, out.begin() + static_cast<std::ptrdiff_t>(c.outFrom));
          }
        }
        // Done counts down from the row length, so zero means that outputs have been given right
        // down to the first sample.
        EXPECT_EQ(sa.Done(), 0u);
        EXPECT_EQ(sb.Done(), 0u);
        for (std::size_t t = 0; t < n; ++t) {
          ASSERT_EQ(outA[t], ToSample(ya[t])) << n << " " << chunk << " " << t;
          ASSERT_EQ(outB[t], ToSample(yb[t])) << n << " " << chunk << " " << t;
        }
      }
    }
  }
}

TEST(CorrectionStream, RefusesAChunkThatDoesNotEndWhereTheLastBegan) {
  PhaseCorrection correction;
  std::string error;
  ASSERT_TRUE(correction.Design(FilterSettings{}, 1000, error)) << error;
  const OverlapSave run(correction.Taps());
  CorrectionStream stream(100);
  std::vector<std::int16_t> x(50), y(CorrectionOutputRoom(run, 50));
  std::vector<double> re(run.BlockSize()), im(run.BlockSize());
  // This chunk spans 40 to 90 while the row ends at 100, so it is refused; moving its start to 50
  // makes it end at 100. The second call uses the same stream, so a refusal must leave it as it
  // was.
  std::vector<CorrectionChunk> chunks{{&stream, x.data(), 40, 50, y.data(), 0, 0}};
  EXPECT_FALSE(RunCorrectionChunks(run, chunks, re.data(), im.data()));
  chunks[0].from = 50;
  EXPECT_TRUE(RunCorrectionChunks(run, chunks, re.data(), im.data()));
  EXPECT_EQ(stream.Done(), 100u);  // the outputs need R more inputs than 50
}

// The FIR's DTFT sum_i taps[i] e^(-iw(i - R)) on the grid of a zero-padded FFT of
// size p, bin k at k / p of the slow rate (the lag i - R placed at (i - R) mod p).
std::vector<std::complex<double>> FirResponse(const PhaseCorrection& c, std::size_t p) {
  const ComplexFft fft(p);
  std::vector<double> re(p, 0.0), im(p, 0.0);
  const auto r = static_cast<std::ptrdiff_t>(c.HalfLength());
  for (std::size_t i = 0; i < c.Taps().size(); ++i) {
    const std::ptrdiff_t lag = static_cast<std::ptrdiff_t>(i) - r;
    // Negative lags wrap to the top of the array: with p = 16 and R = 3, tap 0 has lag -3 and
    // lands at index 13. The size p must be at least the number of taps, or two taps would share a
    // slot.
    re[static_cast<std::size_t>((lag + static_cast<std::ptrdiff_t>(p)) % static_cast<std::ptrdiff_t>(p))] = c.Taps()[i];
  }
  fft.ForwardToScrambled(re.data(), im.data());
  std::vector<std::complex<double>> out(p / 2 + 1);
  // The taps are real, so the bins above p / 2 are conjugates of those below and are left out; bin
  // p / 2 is half the slow rate.
  for (std::size_t k = 0; k <= p / 2; ++k) out[k] = {re[fft.BitReversed(k)], im[fft.BitReversed(k)]};
  return out;
}

// The largest deviations met, each over every chain and frequency.
struct Worst {
  double gainDb = 0.0;
  double phaseDeg = 0.0;
};

class PhaseCorrectionAccuracy : public ::testing::TestWithParam<std::int32_t> {};

// Designs a correction for each combination, then measures its gain alone and the phase of chain
// and correction together. The gain must stay within 0.05 dB and the phase within 0.5 degrees.
TEST_P(PhaseCorrectionAccuracy, KeepsTheAmplitudeAndCancelsThePhaseForEveryPreset) {
  const std::int32_t kRate = GetParam();
  Worst worst;
  for (int preset = 0; preset < kPreampPresetCount; ++preset) {
    for (const HeadstageCoupling headstage :
         {HeadstageCoupling::DC, HeadstageCoupling::StandardAC, HeadstageCoupling::VlsiAC}) {
      for (const bool board : {false, true}) {
        FilterSettings settings;
        ASSERT_TRUE(ApplyPreset(preset, settings));
        // Set after the preset is applied, so that the loop's choice of coupling and board stands.
        settings.headstageCoupling = headstage;
        settings.breakoutBoard = board;
        const std::string name = "preset " + std::to_string(preset) + " headstage " +
                                 std::to_string(static_cast<int>(headstage)) + (board ? " board" : "");
        PhaseCorrection correction;
        std::string error;
        ASSERT_TRUE(correction.Design(settings, kRate, error)) << name << ": " << error;
        ChainResponse chain;
        ASSERT_TRUE(chain.Build(settings, kRate, error));
        // The smallest power of two that is at least four times the tap count, which gives a grid
        // finer than the filter's own length: 4001 taps would need 16004 and get 16384.
        std::size_t p = 2;
        while (p < 4 * correction.Taps().size()) p *= 2;
        const std::vector<std::complex<double>> fir = FirResponse(correction, p);
        // The band runs from half the lowest highpass corner to 0.45 of the slow rate, which is
        // 450 Hz at 1000 Hz.
        const double from = FilterIPP::LowestHighpassCornerHz(settings) / 2.0;
        const double to = 0.45 * kRate;
        // Rounding up here and down for the last bin keeps both ends inside the band.
        const auto firstBin = static_cast<std::size_t>(std::ceil(from * double(p) / kRate));
        const auto lastBin = static_cast<std::size_t>(std::floor(to * double(p) / kRate));
        ASSERT_LT(firstBin, lastBin) << name;
        // 1500 bins spread evenly on a log scale over the band, and its two ends.
        for (int j = 0; j <= 1500; ++j) {
          const double f = std::exp(std::log(double(firstBin)) +
                                    (std::log(double(lastBin)) - std::log(double(firstBin))) * j / 1500.0);
          // At the low end several steps of j can round to the same bin, which is then simply
          // measured again. The clamp keeps rounding in exp and log from leaving the band.
          const auto bin = std::clamp(static_cast<std::size_t>(std::lround(f)), firstBin, lastBin);
          const double hz = double(bin) * kRate / double(p);
          const std::complex<double> c = fir[bin];
          // Multiplying the two responses adds their phases, so a perfect correction leaves an
          // argument of zero. The gain is taken from the correction alone because the chain's own
          // amplitude is meant to remain.
          const std::complex<double> net = chain.At(hz).chain * c;
          const double gainDb = 20.0 * std::log10(std::abs(c));
          const double phaseDeg = std::arg(net) * 180.0 / kPi;
          // Compared by size but stored with its sign, so the printed figure shows which way the
          // deviation went.
          if (std::fabs(gainDb) > std::fabs(worst.gainDb)) worst.gainDb = gainDb;
          if (std::fabs(phaseDeg) > std::fabs(worst.phaseDeg)) worst.phaseDeg = phaseDeg;
          if (std::fabs(gainDb) > 0.05 || std::fabs(phaseDeg) > 0.5) {
            ADD_FAILURE() << name << " at " << hz << " Hz: " << gainDb << " dB, " << phaseDeg << " degrees (R "
                          << correction.HalfLength() << ")";
            // Ends the scan of this combination after its first failure, so each one reports at
            // most one frequency while the others are still tested.
            j = 1501;
          }
        }
      }
    }
  }
  // Printed on success too, showing how much of the tolerance is used at this rate.
  std::cout << "worst over the presets at " << kRate << " Hz: " << worst.gainDb << " dB, " << worst.phaseDeg
            << " degrees\n";
}

INSTANTIATE_TEST_SUITE_P(SlowRates, PhaseCorrectionAccuracy, ::testing::Values(1000, 2000),
                         [](const auto& tested) { return std::to_string(tested.param) + "Hz"; });

}  // namespace
}  // namespace zentrel
