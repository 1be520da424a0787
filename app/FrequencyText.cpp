// Locale-independent decimal number reading for the frequency boxes.
#include "app/FrequencyText.h"

#include <cfloat>
#include <charconv>
#include <cmath>
#include <string>
#include <system_error>

#include "convert/CornerFrequencies.h"

namespace zentrel::app {

namespace {

// The window takes the same lowest highpass as a profile.
constexpr double kLowestHighpass = kLowestHighpassHz;
constexpr double kHighpassFallback = 0.5;
constexpr double kLowpassFallback = 200.0;

// Written out because std::isspace follows the locale and must not be given a negative char.
bool IsSpace(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r'; }
bool IsDigit(char c) { return c >= '0' && c <= '9'; }

}  // namespace

// Finds the end of the number by hand and leaves only its conversion to from_chars. From "
// -1.5e3Hz" it takes the sign, converts "1.5e3" and returns -1500.
ParsedNumber ParseFrequencyText(std::string_view text) {
  std::size_t i = 0;
  while (i < text.size() && IsSpace(text[i])) {
    ++i;
  }
  bool negative = false;
  // The sign is taken here because from_chars accepts no leading plus.
  if (i < text.size() && (text[i] == '+' || text[i] == '-')) {
    negative = text[i] == '-';
    ++i;
  }
  // The mantissa: digits, an optional point, digits; at least one digit overall.
  const std::size_t mantissaStart = i;
  bool anyDigit = false;
  // Tells a true zero such as "0.00" from a number like "1e-400" that is too small for a double.
  bool nonzeroDigit = false;
  while (i < text.size() && IsDigit(text[i])) {
    anyDigit = true;
    nonzeroDigit = nonzeroDigit || text[i] != '0';
    ++i;
  }
  if (i < text.size() && text[i] == '.') {
    ++i;
    while (i < text.size() && IsDigit(text[i])) {
      anyDigit = true;
      nonzeroDigit = nonzeroDigit || text[i] != '0';
      ++i;
    }
  }
  // Texts such as "", "-" or "." give 0 without a range error.
  if (!anyDigit) {
    return {};
  }
  // The exponent counts only when at least one digit follows its optional sign.
  if (i < text.size() && (text[i] == 'e' || text[i] == 'E')) {
    // j looks ahead while i stays put, so "5e+" is read as 5 and the rest is ignored.
    std::size_t j = i + 1;
    if (j < text.size() && (text[j] == '+' || text[j] == '-')) {
      ++j;
    }
    if (j < text.size() && IsDigit(text[j])) {
      while (j < text.size() && IsDigit(text[j])) {
        ++j;
      }
      i = j;
    }
  }

  const std::string_view number = text.substr(mantissaStart, i - mantissaStart);
  double magnitude = 0.0;
  const auto [end, error] = std::from_chars(number.data(), number.data() + number.size(), magnitude,
                                            std::chars_format::general);
  ParsedNumber result;
  // On a range error from_chars leaves magnitude untouched, so the value is 0 and only the flag
  // tells of it.
  if (error == std::errc::result_out_of_range || std::isinf(magnitude)) {
    result.rangeError = true;
  } else if (error != std::errc() || end == number.data()) {
    magnitude = 0.0;  // cannot happen for the digits scanned above
  } else if (nonzeroDigit && magnitude < DBL_MIN) {
    result.rangeError = true;  // underflow: flushed to zero or subnormal
  }
  result.value = negative ? -magnitude : magnitude;
  return result;
}

FrequencyReading ReadFrequencyTexts(std::string_view highpass, std::string_view lowpass,
                                    std::string_view separator) {
  const ParsedNumber h = ParseFrequencyText(highpass);
  const ParsedNumber l = ParseFrequencyText(lowpass);
  const ParsedNumber s = ParseFrequencyText(separator);
  FrequencyReading reading;
  // An empty box reads as 0, which is below the lowest highpass and so counts as bad. The lowpass
  // and separator have no lower limit here, so their 0 is passed on unflagged.
  reading.badHighpass = h.rangeError || h.value < kLowestHighpass;
  reading.highpass = reading.badHighpass ? kHighpassFallback : h.value;
  reading.badLowpass = l.rangeError;
  reading.lowpass = reading.badLowpass ? kLowpassFallback : l.value;
  reading.badSeparator = s.rangeError;
  reading.separator = reading.badSeparator ? kLowpassFallback : s.value;
  return reading;
}

}  // namespace zentrel::app
