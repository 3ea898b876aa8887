// Number to text and text to number, as ECMAScript's Number::toString and
// StringToNumber.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace js {

std::string number_to_string(double d);
// The text number_to_string gives for a whole number below 2^53 in size
// (zero included), written into `buf`; empty for any other number.
std::string_view whole_number_text(double d, char (&buf)[24]);
// The text number_to_string gives for a number between 10^-4 and 2^32 in
// size whose shortest digits have at most four places after the point
// (1.25, -0.5, 19.99), written into `buf`; empty for any other number.
std::string_view short_decimal_text(double d, char (&buf)[24]);
// The steps a native charges for writing d as text: nothing for a whole
// number below 2^53 (its digits at once), a few for the shortest digits of
// any other float, found and laid out.
inline constexpr uint64_t kStepsPerFloatText = 4;
inline uint64_t number_text_steps(double d) {
  return d < 9007199254740992.0 && d > -9007199254740992.0 && d == static_cast<double>(static_cast<int64_t>(d))
             ? 0
             : kStepsPerFloatText;
}
double string_to_number(std::string_view text);
// The correctly rounded value of an unsigned decimal literal already read
// as one (digits, an optional fraction and an optional exponent).
double unsigned_decimal_value(std::string_view literal);
// Whether a code point is JavaScript white space or a line terminator.
bool is_js_space(uint32_t cp);
// The text without the JavaScript white space at either end.
std::string_view trim_js_space(std::string_view s);

}  // namespace js
