// Arbitrary-precision integers: the arithmetic behind BigInt literals, the
// BigInt operators and natives, and every other reader of BigInt values.
//
// Every operation is a pure function of its operands. Results are capped at
// kMaxBigIntLimbs limbs; an operation whose result would pass the cap gives
// nothing, and says so before doing the work. The work an operation does is
// estimated in limb operations by the *_work functions, which callers charge
// against the step ceiling (charge_bigint_work) before computing.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>

#include "builtins/number/number_messages.hpp"
#include "js/completion.hpp"
#include "js/value.hpp"

namespace js {

struct Interp;

inline constexpr size_t kMaxBigIntLimbs = 65'536;            // 2,097,152 bits
inline constexpr uint64_t kMaxBigIntBits = kMaxBigIntLimbs * 32;
// One step of the step ceiling pays for this many limb operations.
inline constexpr uint64_t kBigIntLimbOpsPerStep = 64;

// StringToBigInt: blanks trimmed, an optional sign or a 0x/0o/0b prefix;
// the empty text is 0n. Nothing for text that is no BigInt or too large.
std::optional<BigInt> bigint_from_string(std::string_view text);
// The digits of one radix (2..36) without sign or prefix; nothing when a
// character is no digit, there are none, or the value is too large.
std::optional<BigInt> bigint_parse_digits(std::string_view digits, int radix);
// Nothing unless the float is finite and integral.
std::optional<BigInt> bigint_from_f64(double d);
BigInt bigint_from_i64(int64_t v);
// The nearest float (ties to even); beyond the float range an infinity.
double bigint_to_f64(const BigInt& b);
// Digits in radix 2..36, lower case, "-" for a negative value.
std::string bigint_to_string(const BigInt& b, int radix);
std::optional<__int128> bigint_to_i128(const BigInt& b);
uint64_t bigint_bit_length(const BigInt& b);

std::optional<BigInt> bigint_add(const BigInt& a, const BigInt& b);
std::optional<BigInt> bigint_sub(const BigInt& a, const BigInt& b);
std::optional<BigInt> bigint_mul(const BigInt& a, const BigInt& b);
// Truncating division: the quotient rounds toward zero, the remainder takes
// the dividend's sign. Nothing for a zero divisor.
std::optional<std::pair<BigInt, BigInt>> bigint_div_rem(const BigInt& a, const BigInt& b);
// Nothing for a negative exponent or a result above the cap.
std::optional<BigInt> bigint_pow(const BigInt& base, const BigInt& exponent);
BigInt bigint_neg(const BigInt& a);
// Left shift by a non-negative count; nothing when the result passes the cap.
std::optional<BigInt> bigint_shl(const BigInt& a, uint64_t count);
// Arithmetic right shift (rounds toward negative infinity).
BigInt bigint_shr(const BigInt& a, uint64_t count);
enum class BitOp : uint8_t { And, Or, Xor };
// Two's-complement AND, OR, XOR.
BigInt bigint_bitwise(const BigInt& a, const BigInt& b, BitOp op);
// BigInt.asUintN / asIntN: x modulo 2^bits (as a signed value for asIntN).
// Nothing when the result would pass the cap.
std::optional<BigInt> bigint_as_uint_n(const BigInt& x, uint64_t bits);
std::optional<BigInt> bigint_as_int_n(const BigInt& x, uint64_t bits);

// Estimated limb operations of each operation on operands of these sizes.
uint64_t bigint_mul_work(size_t a_limbs, size_t b_limbs);
uint64_t bigint_div_work(size_t a_limbs, size_t b_limbs);
uint64_t bigint_pow_work(size_t base_limbs, uint64_t exponent);
uint64_t bigint_to_string_work(size_t limbs, int radix);
uint64_t bigint_parse_work(size_t digits, int radix);
// Charges the step ceiling for that much limb work (the linear operations
// ride on the step of the expression that runs them).
Result<void> charge_bigint_work(Interp& interp, uint64_t limb_ops);

}  // namespace js
