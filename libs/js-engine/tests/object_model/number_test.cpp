// Number-to-text and text-to-number, compared with node's results.
#include <gtest/gtest.h>

#include <charconv>
#include <cmath>
#include <string_view>
#include <vector>

#include "js/value_number.hpp"

namespace js {
namespace {

TEST(NumberText, ShortestRoundTripInEcmaScriptForm) {
  struct Case { double d; const char* text; };
  for (auto& c : std::vector<Case>{{1e21, "1e+21"}, {0.000001, "0.000001"}, {1e-7, "1e-7"}, {123.456, "123.456"},
                                   {576460752303423488.0, "576460752303423500"}, {-0.0, "0"}, {5e-324, "5e-324"},
                                   {1.7976931348623157e308, "1.7976931348623157e+308"},
                                   {0.1 + 0.2, "0.30000000000000004"}, {100, "100"}, {-1.5e-10, "-1.5e-10"},
                                   {std::nan(""), "NaN"}, {-INFINITY, "-Infinity"}})
    EXPECT_EQ(number_to_string(c.d), c.text) << c.text;
}

// A short decimal's text is laid out from its digits at once; it must be
// the shortest text as the general path finds it, checked against the
// library's shortest fixed form (the form of every number in its range),
// and numbers outside its range or with more places are left to that path.
TEST(NumberText, ShortDecimalsAsTheShortestDigits) {
  struct Case { double d; const char* text; };
  for (auto& c : std::vector<Case>{{1.25, "1.25"}, {-0.5, "-0.5"}, {0.1, "0.1"}, {0.0001, "0.0001"}, {19.99, "19.99"},
                                   {4294967295.5, "4294967295.5"}, {-1234.5678, "-1234.5678"}, {0.3, "0.3"}})
    EXPECT_EQ(number_to_string(c.d), c.text) << c.text;
  char buf[24];
  for (double d : {0.1 + 0.2, 1.0 / 3, 0.00001, 0.00015, 4294967296.5, 12.0, 0.0, -0.0, 1.00001,
                   std::nextafter(0.1, 1.0), std::nextafter(1.25, 0.0)})
    EXPECT_TRUE(short_decimal_text(d, buf).empty()) << d;
  int laid_out = 0;
  for (int64_t i = -30000; i <= 30000; ++i)
    for (double d : {i * 1.25, i / 100.0, i * 0.001, i / 10000.0, i * 1.1, i / 3.0, i * 123456.0001}) {
      std::string_view text = short_decimal_text(d, buf);
      if (text.empty()) continue;
      ++laid_out;
      char fixed[64];
      auto end = std::to_chars(fixed, fixed + sizeof fixed, d, std::chars_format::fixed).ptr;
      ASSERT_EQ(text, std::string_view(fixed, static_cast<size_t>(end - fixed))) << d;
    }
  EXPECT_GT(laid_out, 200000);
}

TEST(NumberText, StringToNumber) {
  struct Case { const char* text; double d; };
  for (auto& c : std::vector<Case>{{" 12 ", 12}, {"0x1F", 31}, {"1e3", 1000}, {".5", 0.5}, {"5.", 5},
                                   {"Infinity", INFINITY}, {"-Infinity", -INFINITY}, {"", 0}, {"0b101", 5},
                                   {"\xC2\xA0" "12\xE2\x80\xA8", 12}, {"+.5e1", 5}, {"1e400", INFINITY},
                                   {"1e-400", 0}})
    EXPECT_EQ(string_to_number(c.text), c.d) << c.text;
  // Beyond the range without an exponent sign to tell: the first
  // significant digit's place decides.
  const std::string zeros(400, '0');
  EXPECT_EQ(string_to_number("0." + zeros + "1"), 0);
  EXPECT_EQ(string_to_number("1" + zeros + "e-10"), INFINITY);
  EXPECT_EQ(string_to_number("0." + zeros + "1e+500"), 1e99);
  for (const char* bad : {"inf", "1_000", "-0x10", "0x", "1e", "e5", "."})
    EXPECT_TRUE(std::isnan(string_to_number(bad))) << bad;
}

}  // namespace
}  // namespace js
