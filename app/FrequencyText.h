// Reading a corner frequency typed into an edit box: the longest leading decimal
// number, the way the C library's strtod reads one, independent of the locale.
#pragma once

#include <string_view>

namespace zentrel::app {

struct ParsedNumber {
  double value = 0.0;       // 0 when the text does not begin with a number
  bool rangeError = false;  // the number lies outside the range of a double
};

// Skips leading white space, then takes an optional sign, digits with an optional
// decimal point (a full stop) and an optional exponent, and stops at the first
// character that does not fit. Overflow and underflow (a nonzero number smaller
// than the smallest normal double) are range errors.
ParsedNumber ParseFrequencyText(std::string_view text);

}  // namespace zentrel::app
