// Aligning channels that are already in memory, side by side in the rows of one
// array, without a file: the samples a conversion writes for a channel of those
// samples without gaps, and the same arithmetic on plain values (data from other
// formats) without the final rounding. For front ends that hold the data
// themselves, such as the Python module.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

#include "filters/FilterSettings.h"

namespace zentrel {

// The longest channel that can be aligned: the reverse pass counts the oversampled
// values in 32 bits.
inline constexpr std::uint64_t kMostAlignedSamples = 1073741823;  // (2^31 - 1) / 2

// count rows of length samples each, row r at in + r * length, aligned into the
// same place of out (which may be in): oversampled, filtered in reverse time
// through the chain the settings describe at slowRate (their slowRate and
// oversampling fields are replaced), decimated, as the conversion's sweep does it.
// With the settings' method Phase, each row goes instead through the phase-only
// correction of the chain at its own rate (no oversampling), as a conversion with
// that method aligns it.
// jobs threads work on different channels side by side (0: one per core). False
// with the user's message when the chain cannot be built or a row is too long;
// out is then unchanged.
bool AlignSampleRows(const FilterSettings& settings, std::int32_t slowRate, const std::int16_t* in, std::int16_t* out,
                     std::size_t count, std::size_t length, int jobs, std::string& error);

// The same for values: out receives, row by row, the means of the filtered pairs
// that AlignSampleRows rounds and saturates to 16 bits. in and out do not overlap.
// Every value of in must be finite. False with the user's message, as above, or
// when the work arrays cannot be allocated.
bool AlignValueRows(const FilterSettings& settings, std::int32_t slowRate, const double* in, double* out,
                    std::size_t count, std::size_t length, int jobs, std::string& error);

}  // namespace zentrel
