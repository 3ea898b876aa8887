// The element codec: the one place where a Number or BigInt becomes the
// bytes of a typed-array or DataView element and bytes become a value again.
// It works on a byte slice of one live buffer, never fails and never runs
// script code; positions whose element would not fit in the slice read as
// zero and are not written.
#pragma once

#include <cstdint>
#include <span>

#include "js/completion.hpp"
#include "js/heap.hpp"
#include "js/value.hpp"

namespace js {

struct Interp;

inline bool is_bigint_element(ElementType t) { return t == ElementType::BigInt64 || t == ElementType::BigUint64; }
// log2 of the element size.
inline uint32_t element_shift(ElementType t) {
  static constexpr uint32_t shifts[] = {0, 0, 0, 1, 1, 2, 2, 1, 2, 3, 3, 3};
  return shifts[static_cast<uint8_t>(t)];
}

// binary16: the nearest bit pattern (ties to even; NaN is 0x7E00 with its
// sign dropped), and the value of a pattern.
uint16_t f64_to_f16(double d);
double f16_to_f64(uint16_t h);

// The raw little-endian bits of a Number stored as a Number element type
// (wrapping modulo 2^n for the integer types, clamping for Uint8Clamped,
// rounding for the float types), and the Number such bits hold.
uint64_t encode_number_element(ElementType t, double d);
double decode_number_element(ElementType t, uint64_t raw);

// The element at `offset` of `bytes` as a Number or BigInt value (0 or 0n
// when it would not fit).
JsValue read_element(std::span<const uint8_t> bytes, uint64_t offset, ElementType t, bool big_endian);
// Stores `v` (a Number for Number types, a BigInt for BigInt types; any
// other value writes nothing) when the element fits.
void write_element(std::span<uint8_t> bytes, uint64_t offset, ElementType t, bool big_endian, const JsValue& v);

// ToBigInt for the BigInt types, ToNumber for the others (may run script).
Completion to_element_numeric(Interp& interp, ElementType t, const JsValue& v);

}  // namespace js
