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

// The three corner frequencies as a conversion takes them from the panel's boxes,
// with the fallback for each bad text: a highpass out of range or below 0.0249 Hz
// gives 0.5 Hz, a lowpass or separator out of range 200 Hz. The flags say which
// texts were bad (the panel shows a message for each; the response view does not).
struct FrequencyReading {
  double highpass = 0.0;
  double lowpass = 0.0;
  double separator = 0.0;
  bool badHighpass = false;
  bool badLowpass = false;
  bool badSeparator = false;
};

FrequencyReading ReadFrequencyTexts(std::string_view highpass, std::string_view lowpass,
                                    std::string_view separator);

}  // namespace zentrel::app
