// Linear interpolation up to the model's rate before the filter pass and averaging
// back to the channel's own rate after it.
#include <cmath>

#include "filters/FilterIPP.h"
#include "filters/SampleRounding.h"

namespace zentrel {

void FilterIPP::Oversample(const std::int16_t* x, double* u, std::int32_t factor, std::uint32_t n) {
  if (n == 0 || factor < 1) return;
  const auto f = static_cast<std::size_t>(factor);
  for (std::size_t i = 0; i + 1 < n; ++i) {
    u[f * i] = static_cast<double>(x[i]);
    const std::int32_t step = static_cast<std::int32_t>(x[i + 1]) - static_cast<std::int32_t>(x[i]);
    const double d = static_cast<double>(step) / static_cast<double>(factor);
    // Repeated addition, one step per intermediate point.
    for (std::size_t j = 1; j < f; ++j) u[f * i + j] = u[f * i + j - 1] + d;
  }
  u[f * (n - 1)] = static_cast<double>(x[n - 1]);
}

void FilterIPP::Decimate(const double* f, std::int16_t* y, std::int32_t factor, std::uint32_t n) {
  if (n == 0 || factor < 1) return;
  const auto fac = static_cast<std::size_t>(factor);
  const double reciprocal = 1.0 / static_cast<double>(factor);
  for (std::size_t k = 0; k + 1 < n; ++k) {
    double s = f[fac * k];
    for (std::size_t j = 1; j < fac; ++j) s = s + f[fac * k + j];
    y[k] = ToSample(s * reciprocal);
  }
  // The filter pass ends at f[factor*(n-1)]: the last sample is that value alone.
  y[n - 1] = ToSample(f[fac * (n - 1)]);
}

}  // namespace zentrel
