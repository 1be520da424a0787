// Linear interpolation up to the model's rate before the filter pass and averaging
// back to the channel's own rate after it. Each is written once, for 16-bit samples
// and for plain values alike.
#include <cmath>

#include "filters/FilterIPP.h"
#include "filters/SampleRounding.h"

namespace zentrel {

namespace {

// The step between two samples: their difference as a 32-bit integer (it cannot
// overflow), or as a double for values, which is the same number for whole values.
inline double Difference(std::int16_t next, std::int16_t now) {
  return static_cast<double>(static_cast<std::int32_t>(next) - static_cast<std::int32_t>(now));
}
inline double Difference(double next, double now) { return next - now; }

// A mean as the output stores it: rounded to a sample, or kept as it is.
inline void Store(double mean, std::int16_t& y) { y = ToSample(mean); }
inline void Store(double mean, double& y) { y = mean; }

template <class Sample>
void OversampleAny(const Sample* x, double* u, std::int32_t factor, std::uint64_t n) {
  if (n == 0 || factor < 1) return;
  const auto f = static_cast<std::size_t>(factor);
  for (std::size_t i = 0; i + 1 < n; ++i) {
    u[f * i] = static_cast<double>(x[i]);
    const double d = Difference(x[i + 1], x[i]) / static_cast<double>(factor);
    // Repeated addition, one step per intermediate point.
    for (std::size_t j = 1; j < f; ++j) u[f * i + j] = u[f * i + j - 1] + d;
  }
  u[f * (n - 1)] = static_cast<double>(x[n - 1]);
}

template <class Sample>
void DecimateAny(const double* f, Sample* y, std::int32_t factor, std::uint64_t n) {
  if (n == 0 || factor < 1) return;
  const auto fac = static_cast<std::size_t>(factor);
  const double reciprocal = 1.0 / static_cast<double>(factor);
  for (std::size_t k = 0; k + 1 < n; ++k) {
    double s = f[fac * k];
    for (std::size_t j = 1; j < fac; ++j) s = s + f[fac * k + j];
    Store(s * reciprocal, y[k]);
  }
  // The filter pass ends at f[factor*(n-1)]: the last sample is that value alone.
  Store(f[fac * (n - 1)], y[n - 1]);
}

}  // namespace

void FilterIPP::Oversample(const std::int16_t* x, double* u, std::int32_t factor, std::uint32_t n) {
  OversampleAny(x, u, factor, n);
}

void FilterIPP::Decimate(const double* f, std::int16_t* y, std::int32_t factor, std::uint32_t n) {
  DecimateAny(f, y, factor, n);
}

void FilterIPP::OversampleValues(const double* x, double* u, std::int32_t factor, std::uint64_t n) {
  OversampleAny(x, u, factor, n);
}

void FilterIPP::DecimateMeans(const double* f, double* y, std::int32_t factor, std::uint64_t n) {
  DecimateAny(f, y, factor, n);
}

}  // namespace zentrel
