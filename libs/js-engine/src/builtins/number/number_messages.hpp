// The texts of the numbers family's errors: Number and its prototype, and
// BigInt with its arithmetic, operators and conversions.
#pragma once

#include <string_view>

namespace js {

// The texts of the Number errors.
namespace number_text {
// Compile-time texts that the natives turn into script errors. In Number.prototype's natives the
// receiver text passes through fmt::runtime with the method name, so "toFixed" gives
// "Number.prototype.toFixed called on a non-number value", while the range texts go to range_error
// unformatted. A placeholder therefore works only in a text whose call site formats it, and
// fmt::runtime moves the check of placeholders against arguments to run time.
inline constexpr std::string_view kReceiver = "Number.prototype.{} called on a non-number value";
inline constexpr std::string_view kRadix = "toString() radix must be an integer between 2 and 36";
inline constexpr std::string_view kFixedDigits = "toFixed() digits argument must be between 0 and 100";
// toExponential returns the text of NaN and the infinities before it tests this range, so only
// finite receivers can produce this error.
inline constexpr std::string_view kExponentialDigits = "toExponential() argument must be between 0 and 100";
// The lower bound is 1, not 0, because the rounding behind toPrecision needs at least one
// significant digit.
inline constexpr std::string_view kPrecisionDigits = "toPrecision() argument must be between 1 and 100";
}  // namespace number_text

// The texts of the BigInt errors.
namespace bigint_text {
inline constexpr std::string_view kTooLarge = "Maximum BigInt size exceeded";
inline constexpr std::string_view kLiteralTooLarge = "BigInt literal is too large";
inline constexpr std::string_view kBadExponent = "BigInt exponent must be non-negative and within range";
inline constexpr std::string_view kDivisionByZero = "Division by zero";
inline constexpr std::string_view kMixed = "Cannot mix BigInt and other types, use explicit conversions";
inline constexpr std::string_view kNoUnsignedShift = "BigInts have no unsigned right shift";
inline constexpr std::string_view kToNumber = "Cannot convert a BigInt value to a number";
inline constexpr std::string_view kFromNumber = "Cannot convert a Number to a BigInt";
inline constexpr std::string_view kFromString = "Cannot convert the string to a BigInt";
inline constexpr std::string_view kFromValue = "Cannot convert the value to a BigInt";
inline constexpr std::string_view kNotInteger = "The number is not an integer and cannot be converted to a BigInt";
inline constexpr std::string_view kNotConstructor = "BigInt is not a constructor";
// Has no placeholder, unlike the text of the same name in number_text.
inline constexpr std::string_view kReceiver = "Receiver is not a BigInt";
inline constexpr std::string_view kAsIntNBits = "BigInt.asIntN bits is too large";
inline constexpr std::string_view kAsUintNBits = "BigInt.asUintN bits is too large";
inline constexpr std::string_view kRadix = "toString() radix must be between 2 and 36";
}  // namespace bigint_text

}  // namespace js
