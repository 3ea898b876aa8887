// Number-to-text and text-to-number, compared with node's results.
#include <gtest/gtest.h>

#include <cmath>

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
