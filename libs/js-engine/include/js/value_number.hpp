// Number to text and text to number, as ECMAScript's Number::toString and
// StringToNumber.
#pragma once

#include <string>
#include <string_view>

namespace js {

std::string number_to_string(double d);
double string_to_number(std::string_view text);
// Whether a code point is JavaScript white space or a line terminator.
bool is_js_space(uint32_t cp);
// The text without the JavaScript white space at either end.
std::string_view trim_js_space(std::string_view s);

}  // namespace js
