// Frequency responses: the analog prototypes straight from the tables, and the
// digital designs evaluated on the unit circle.
#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <numbers>
#include <vector>

#include "filters/FilterDesign.h"
#include "filters/PrototypeTables.h"
#include "tests/filters/ResponseMath.h"

namespace zentrel {
namespace {

using testing::AnalogResponse;
using testing::CascadeResponse;
using testing::Complex;
using testing::Decibels;

// |H| = 1/sqrt(2) at the corner.
const double kMinus3dB = 20.0 * std::log10(std::sqrt(0.5));
constexpr double kEllipticFactor = 0.891251;
constexpr double kRate = 2000.0;

// The analog lowpass prototype of one type and order, read from the tables.
std::vector<FilterSection> Prototype(FilterType type, std::int32_t order) {
  std::vector<FilterSection> sections;
  for (std::int32_t i = 0; i < order / 2; ++i) {
    std::int32_t failed = 0;
    FilterSection s{1.0, 1.0, 0.0, 0.0, 0.0, 1.0};
    if (type == FilterType::Butterworth) {
      s.den1 = ButterworthDen1(order, i, &failed);
    } else if (type == FilterType::Bessel) {
      s.den1 = BesselDen1(order, i, &failed);
      s.den2 = BesselDen2(order, i, &failed);
    } else {
      s.num2 = EllipticNum2(order, i, &failed);
      s.den1 = EllipticDen1(order, i, &failed);
      s.den2 = EllipticDen2(order, i, &failed);
    }
    EXPECT_EQ(failed, 0);
    sections.push_back(s);
  }
  return sections;
}

double PrototypeDb(const std::vector<FilterSection>& sections, double omega, double factor) {
  Complex h = factor;
  for (const FilterSection& s : sections) h *= AnalogResponse(s, omega);
  return Decibels(h);
}

TEST(PrototypeResponse, ButterworthAndBesselAreMinus3dBAtTheCorner) {
  for (FilterType type : {FilterType::Butterworth, FilterType::Bessel}) {
    for (std::int32_t order = 2; order <= 12; order += 2) {
      const auto sections = Prototype(type, order);
      // Six-decimal coefficients hold the corner to the four decimals of -3.0103 dB.
      EXPECT_NEAR(PrototypeDb(sections, 1.0, 1.0), kMinus3dB, 5e-5)
          << "type " << static_cast<int>(type) << " order " << order;
      EXPECT_NEAR(PrototypeDb(sections, 0.0, 1.0), 0.0, 1e-12);
    }
  }
}

// Passband -1 dB at DC and at the edge with 0 dB peaks between, stopband 60 dB down.
TEST(PrototypeResponse, EllipticRipplesBetweenMinusOneAndZeroAndStops60dB) {
  for (std::int32_t order = 2; order <= 12; order += 2) {
    SCOPED_TRACE(order);
    const auto sections = Prototype(FilterType::Elliptic, order);
    EXPECT_NEAR(PrototypeDb(sections, 0.0, kEllipticFactor), -1.0, 1e-5);
    EXPECT_NEAR(PrototypeDb(sections, 1.0, kEllipticFactor), -1.0, 0.002);

    double peak = -100.0;
    double trough = 100.0;
    for (int k = 0; k <= 20000; ++k) {
      const double db = PrototypeDb(sections, k / 20000.0, kEllipticFactor);
      peak = std::max(peak, db);
      trough = std::min(trough, db);
    }
    EXPECT_NEAR(peak, 0.0, 0.002);
    EXPECT_GE(trough, -1.002);

    // From the first frequency 60 dB down, on a logarithmic grid up to 10^4 times the corner.
    bool inStopband = false;
    double worst = -1000.0;
    for (int k = 1; k <= 400000; ++k) {
      const double omega = std::pow(10.0, k / 100000.0);
      const double db = PrototypeDb(sections, omega, kEllipticFactor);
      if (!inStopband && db <= -60.0) inStopband = true;
      if (inStopband) worst = std::max(worst, db);
    }
    EXPECT_TRUE(inStopband);
    EXPECT_LE(worst, -60.0 + 0.002);
    // At infinity: the product of num2 / den2.
    double atInfinity = kEllipticFactor;
    for (const FilterSection& s : sections) atInfinity *= s.num2 / s.den2;
    EXPECT_LE(20.0 * std::log10(atInfinity), -60.0 + 0.002);
  }
}

struct Design {
  std::int32_t order;
  FilterType type;
  FilterKind kind;
  double cornerHz;
};

std::vector<FilterSection> Designed(const Design& d) {
  std::array<FilterSection, kMaxFilterSections> sections{};
  EXPECT_EQ(DesignFilter(sections, d.order, d.type, d.kind, d.cornerHz, kRate, nullptr), kDesignOk);
  return {sections.begin(), sections.begin() + d.order / 2};
}

double DesignDb(const std::vector<FilterSection>& sections, double hz) {
  return Decibels(CascadeResponse(sections, hz, kRate));
}

const double kCorners[] = {0.77, 170.0, 600.0};
const FilterKind kKinds[] = {FilterKind::Lowpass, FilterKind::Highpass};

TEST(DigitalResponse, ButterworthIsMinus3dBAtTheCornerAndFlatInThePassband) {
  for (double corner : kCorners) {
    for (FilterKind kind : kKinds) {
      for (std::int32_t order = 2; order <= 12; order += 2) {
        SCOPED_TRACE(::testing::Message() << "corner " << corner << " kind "
                                          << static_cast<int>(kind) << " order " << order);
        const auto sections = Designed({order, FilterType::Butterworth, kind, corner});
        // Prewarping puts the analog corner exactly on the digital one.
        EXPECT_NEAR(DesignDb(sections, corner), kMinus3dB, 5e-5);
        const double passband = kind == FilterKind::Lowpass ? 0.0 : kRate / 2.0;
        EXPECT_NEAR(DesignDb(sections, passband), 0.0, 1e-9);
      }
    }
  }
}

TEST(DigitalResponse, EllipticRipplesBetweenMinusOneAndZeroAndStops60dB) {
  for (double corner : kCorners) {
    for (FilterKind kind : kKinds) {
      for (std::int32_t order = 2; order <= 12; order += 2) {
        SCOPED_TRACE(::testing::Message() << "corner " << corner << " kind "
                                          << static_cast<int>(kind) << " order " << order);
        const auto sections = Designed({order, FilterType::Elliptic, kind, corner});
        const bool lowpass = kind == FilterKind::Lowpass;
        EXPECT_NEAR(DesignDb(sections, corner), -1.0, 0.002);
        EXPECT_NEAR(DesignDb(sections, lowpass ? 0.0 : kRate / 2.0), -1.0, 1e-5);

        // Passband, on a grid from its far end to the corner.
        const double far = lowpass ? 0.0 : kRate / 2.0;
        double peak = -100.0;
        double trough = 100.0;
        for (int k = 0; k <= 20000; ++k) {
          const double hz = far + (corner - far) * k / 20000.0;
          const double db = DesignDb(sections, hz);
          peak = std::max(peak, db);
          trough = std::min(trough, db);
        }
        EXPECT_NEAR(peak, 0.0, 0.002);
        EXPECT_GE(trough, -1.002);

        // Stopband: walking away from the corner, from the first point 60 dB down
        // to the other end of the band.
        bool inStopband = false;
        double worst = -1000.0;
        const int steps = 200000;
        for (int k = 1; k <= steps; ++k) {
          const double t = static_cast<double>(k) / steps;
          const double hz = lowpass ? corner + (kRate / 2.0 - corner) * t : corner * (1.0 - t);
          const double db = DesignDb(sections, hz);
          if (!inStopband && db <= -60.0) inStopband = true;
          if (inStopband) worst = std::max(worst, db);
        }
        EXPECT_TRUE(inStopband);
        EXPECT_LE(worst, -60.0 + 0.002);
      }
    }
  }
}

TEST(DigitalResponse, BesselLowpassHasUnitGainAtDc) {
  for (double corner : kCorners) {
    for (std::int32_t order = 2; order <= 12; order += 2) {
      const auto lowpass = Designed({order, FilterType::Bessel, FilterKind::Lowpass, corner});
      EXPECT_NEAR(DesignDb(lowpass, 0.0), 0.0, 1e-9) << "corner " << corner << " order " << order;
    }
  }
}

// Far below the rate the matched transform follows the analog prototype closely, so
// the -3 dB point sits on the corner; it is not prewarped, so nearer the rate it
// only lies near it.
TEST(DigitalResponse, BesselIsMinus3dBAtALowCorner) {
  for (FilterKind kind : kKinds) {
    for (std::int32_t order = 2; order <= 12; order += 2) {
      const auto sections = Designed({order, FilterType::Bessel, kind, 0.77});
      EXPECT_NEAR(DesignDb(sections, 0.77), kMinus3dB, 1e-4)
          << "kind " << static_cast<int>(kind) << " order " << order;
    }
  }
}

TEST(DigitalResponse, BesselHighpassIsCloseToUnityAtHalfTheRate) {
  for (std::int32_t order = 2; order <= 12; order += 2) {
    const auto highpass = Designed({order, FilterType::Bessel, FilterKind::Highpass, 0.77});
    EXPECT_NEAR(DesignDb(highpass, kRate / 2.0), 0.0, 0.01) << "order " << order;
  }
}

TEST(DigitalResponse, BesselLowpassOrderTwoAt170HzIsMinus2Point806dB) {
  const auto sections = Designed({2, FilterType::Bessel, FilterKind::Lowpass, 170.0});
  EXPECT_NEAR(DesignDb(sections, 170.0), -2.806, 0.0005);
}

}  // namespace
}  // namespace zentrel
