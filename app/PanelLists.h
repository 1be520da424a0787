// What the settings panel's drop-down lists show, and how a list position and
// the value it stands for correspond.
#pragma once

#include <array>
#include <cstdint>

#include "filters/FilterTypes.h"

namespace zentrel::app {

// The preamplifier mode chosen by the two mode radios.
enum class PreampMode : std::int32_t { Predefined = 1, Arbitrary = 2 };

// Highpass and lowpass type lists: position p is FilterType p.
inline constexpr std::array<const char*, 4> kFilterTypeTexts = {"No Filter", "Butterworth", "Bessel",
                                                                "Elliptic"};
// Highpass and lowpass pole lists.
inline constexpr std::array<const char*, 3> kPoleTexts = {"1", "2", "4"};
// Separator type list: position p is FilterType p + 1 (the separator always filters).
inline constexpr std::array<const char*, 3> kSeparatorTypeTexts = {"Butterworth", "Bessel", "Elliptic"};
// Separator pole list: the even numbers 2 to 12.
inline constexpr int kSeparatorPoleItems = 6;

FilterType FilterTypeForPosition(int position);
int PositionForFilterType(FilterType type);

// 1 for position 0, 2 for position 1, 4 for any other position.
std::int32_t PolesForPosition(int position);
// 0 for 1 pole, 1 for 2 poles, 2 for anything else.
int PositionForPoles(std::int32_t poles);

FilterType SeparatorTypeForPosition(int position);
int PositionForSeparatorType(FilterType type);

std::int32_t SeparatorPolesForPosition(int position);
int PositionForSeparatorPoles(std::int32_t poles);

}  // namespace zentrel::app
