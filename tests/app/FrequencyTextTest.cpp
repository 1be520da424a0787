// Reading the numbers typed into the frequency boxes.
#include <gtest/gtest.h>

#include <clocale>
#include <string>

#include "app/FrequencyText.h"

namespace zentrel::app {
namespace {

struct ParseCase {
  const char* text;
  double value;
  bool rangeError;
};

TEST(FrequencyText, TakesTheLongestLeadingDecimalNumber) {
  const ParseCase cases[] = {
      {"0.77", 0.77, false},
      {"170.00", 170.0, false},
      {"12.5Hz", 12.5, false},
      {"   \t42", 42.0, false},
      {"\n 3", 3.0, false},
      {"+2.5", 2.5, false},
      {"-7", -7.0, false},
      {".5", 0.5, false},
      {"5.", 5.0, false},
      {"1e3", 1000.0, false},
      {"2.5E-1", 0.25, false},
      {"1e+2x", 100.0, false},
      {"1e", 1.0, false},     // an exponent without digits is not taken
      {"1e+", 1.0, false},
      {"3,5", 3.0, false},    // only a full stop is a decimal point
      {"0.0249", 0.0249, false},
      {"00012", 12.0, false},
      {"1 2", 1.0, false},
      {"0", 0.0, false},
      {"0e999", 0.0, false},  // zero stays zero whatever its exponent
      {"", 0.0, false},
      {"   ", 0.0, false},
      {"abc", 0.0, false},
      {"Hz 12", 0.0, false},
      {".", 0.0, false},
      {"-", 0.0, false},
      {"+.e5", 0.0, false},
      {"inf", 0.0, false},    // only decimal digits count as a number
      {"nan", 0.0, false},
      {"0x10", 0.0, false},
  };
  for (const ParseCase& c : cases) {
    const ParsedNumber parsed = ParseFrequencyText(c.text);
    EXPECT_EQ(parsed.rangeError, c.rangeError) << '"' << c.text << '"';
    EXPECT_DOUBLE_EQ(parsed.value, c.value) << '"' << c.text << '"';
  }
}

TEST(FrequencyText, NumbersOutsideTheRangeOfADoubleAreRangeErrors) {
  const char* texts[] = {"1e999", "-1e999", "1e309", "5e-999", "1e-320", "2.5e-310Hz", "99999e99999"};
  for (const char* text : texts) {
    EXPECT_TRUE(ParseFrequencyText(text).rangeError) << text;
  }
  // The extremes that still fit are fine.
  EXPECT_FALSE(ParseFrequencyText("1.7976931348623157e308").rangeError);
  EXPECT_FALSE(ParseFrequencyText("2.2250738585072014e-308").rangeError);
}

TEST(FrequencyText, DoesNotDependOnTheLocale) {
  // A locale with a decimal comma must not change how "12.5" reads.
  const std::string previous = std::setlocale(LC_NUMERIC, nullptr);
  const bool switched = std::setlocale(LC_NUMERIC, "de_DE.UTF-8") != nullptr;
  const ParsedNumber parsed = ParseFrequencyText("12.5");
  std::setlocale(LC_NUMERIC, previous.c_str());
  EXPECT_DOUBLE_EQ(parsed.value, 12.5) << (switched ? "with" : "without") << " a German locale";
}

}  // namespace
}  // namespace zentrel::app
