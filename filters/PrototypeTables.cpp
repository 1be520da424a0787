// The prototype coefficient tables, six decimals each, rows by order 2..12 and
// columns by section index.
#include "filters/PrototypeTables.h"

namespace zentrel {
namespace {

using Table = double[6][6];

// Row r holds order 2 * (r + 1); unused columns are never read.
constexpr Table kButterworthDen1 = {
    {1.414214},
    {1.847759, 0.765367},
    {1.931852, 1.414214, 0.517638},
    {1.961571, 1.662939, 1.111140, 0.390181},
    {1.975377, 1.782013, 1.414214, 0.907981, 0.312869},
    {1.982890, 1.847759, 1.586707, 1.217523, 0.765367, 0.261052},
};

// Divides into the matching entry of kBesselDen2 to give a section's Q, sqrt(den2) / den1: order 4
// has 0.52 at index 0 and 0.81 at index 1.
constexpr Table kBesselDen1 = {
    {1.361654},
    {1.339664, 0.774254},
    {1.221734, 0.968607, 0.513054},
    {1.111250, 0.975366, 0.720236, 0.372765},
    {1.021499, 0.939275, 0.781532, 0.560356, 0.288318},
    {0.948908, 0.894879, 0.789953, 0.640003, 0.452546, 0.232862},
};

// Order 10, index 2 is 0.235149 as the recording chain's model has always used it.
constexpr Table kBesselDen2 = {
    {0.618034},
    {0.488904, 0.388991},
    {0.388718, 0.350473, 0.275641},
    {0.316161, 0.297924, 0.262125, 0.208745},
    {0.264964, 0.254934, 0.235149, 0.205909, 0.166512},
    {0.227595, 0.221511, 0.209464, 0.191640, 0.168086, 0.137889},
};

// The numerator 1 + num2 s^2 vanishes at s = j / sqrt(num2), so each entry places a stopband
// notch: 0.142774 (order 4, index 1) puts it at about 2.65 times the corner.
constexpr Table kEllipticNum2 = {
    {0.001017},
    {0.026091, 0.142774},
    {0.052929, 0.332159, 0.529063},
    {0.065191, 0.415274, 0.695302, 0.809410},
    {0.069688, 0.444653, 0.748612, 0.886205, 0.932070},
    {0.071232, 0.454589, 0.765807, 0.908245, 0.960602, 0.976864},
};

constexpr Table kEllipticDen1 = {
    {0.994603},
    {2.276772, 0.258381},
    {2.990838, 0.443972, 0.082338},
    {3.289942, 0.499674, 0.126530, 0.027238},
    {3.398181, 0.517389, 0.134654, 0.040168, 0.009055},
    {3.435250, 0.523176, 0.136565, 0.041937, 0.013165, 0.003013},
};

// Sections peak at different frequencies, near 1 / sqrt(den2): for order 4 about 0.55 and 0.995 of
// the corner.
constexpr Table kEllipticDen2 = {
    {0.906560},
    {3.289813, 1.009197},
    {5.508885, 1.498899, 1.003943},
    {6.644266, 1.784259, 1.143868, 1.001341},
    {7.086114, 1.900155, 1.212283, 1.045732, 1.000447},
    {7.241268, 1.941448, 1.237964, 1.066146, 1.014991, 1.000149},
};

// Success never clears *failed, so one flag set to 0 beforehand can gather the outcome of several
// lookups.
double Lookup(const Table& table, std::int32_t order, std::int32_t index, std::int32_t* failed) {
  // Odd orders must be refused here: 5 / 2 - 1 is 1, which would silently return order 4's row.
  const bool validOrder = order >= 2 && order <= 12 && order % 2 == 0;
  // An index past the order's sections can still lie inside the six columns, where it would read a
  // zero-filled entry as a coefficient.
  if (!validOrder || index < 0 || index >= order / 2) {
    if (failed != nullptr) *failed = 1;
    return 0.0;
  }
  // Order 6, index 2 reads row 6 / 2 - 1 = 2, column 2: 0.513054 in kBesselDen1.
  return table[order / 2 - 1][index];
}

}  // namespace

double ButterworthDen1(std::int32_t order, std::int32_t index, std::int32_t* failed) {
  return Lookup(kButterworthDen1, order, index, failed);
}
double BesselDen1(std::int32_t order, std::int32_t index, std::int32_t* failed) {
  return Lookup(kBesselDen1, order, index, failed);
}
// Must be asked with the same order and index as BesselDen1, since the two values describe one
// section.
double BesselDen2(std::int32_t order, std::int32_t index, std::int32_t* failed) {
  return Lookup(kBesselDen2, order, index, failed);
}
double EllipticNum2(std::int32_t order, std::int32_t index, std::int32_t* failed) {
  return Lookup(kEllipticNum2, order, index, failed);
}
double EllipticDen1(std::int32_t order, std::int32_t index, std::int32_t* failed) {
  return Lookup(kEllipticDen1, order, index, failed);
}
// Belongs with EllipticNum2 and EllipticDen1 at the same key; all three together make one section.
double EllipticDen2(std::int32_t order, std::int32_t index, std::int32_t* failed) {
  return Lookup(kEllipticDen2, order, index, failed);
}

}  // namespace zentrel
