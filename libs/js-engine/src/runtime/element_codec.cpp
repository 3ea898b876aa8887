// The element codec (see js/element_codec.hpp).
#include "js/element_codec.hpp"

#include <cmath>
#include <cstring>

#include "js/interp.hpp"
#include "js/value_convert.hpp"

namespace js {
namespace {

// Converts between script values and the raw bytes of typed elements. Numbers and BigInts are
// first turned into a 64-bit pattern, whose low bytes are then loaded or stored in the requested
// byte order, and reading goes the opposite way. Integer types wrap modulo a power of two, so
// signed and unsigned variants share one encoding and differ only when decoded. Callers convert a
// value with to_element_numeric first, since write_element ignores one of the wrong type.
double modulo_pow2(double d, double modulus) {
  if (!std::isfinite(d)) return 0;
  double m = std::fmod(std::trunc(d), modulus);
  if (m < 0) m += modulus;
  return m;
}

// The magnitude is held in 32-bit limbs, lowest first, without a zero top limb: 0x100000002
// becomes [2, 1]. Zero has no limbs and is never negative.
BigInt bigint_of_u64(uint64_t v, bool negative) {
  BigInt b;
  if (v) {
    b.mag.push_back(static_cast<uint32_t>(v));
    if (v >> 32) b.mag.push_back(static_cast<uint32_t>(v >> 32));
  }
  b.negative = negative && v;
  return b;
}

// The low 64 bits of a BigInt in two's complement.
uint64_t bigint_low_bits(const BigInt& b) {
  // Limbs past the second are dropped, which is reduction modulo 2^64. Negating the unsigned
  // result gives two's complement: -1 has magnitude 1 and becomes 64 one bits.
  uint64_t v = 0;
  if (!b.mag.empty()) v = b.mag[0];
  if (b.mag.size() > 1) v |= uint64_t(b.mag[1]) << 32;
  return b.negative ? ~v + 1 : v;
}

// Compares by subtraction, because offset + size could wrap around for a huge offset.
bool fits(size_t slice, uint64_t offset, uint32_t size) { return offset <= slice && slice - offset >= size; }

uint64_t load(const uint8_t* p, uint32_t size, bool big_endian) {
  uint64_t raw = 0;
  if (!big_endian) {
    std::memcpy(&raw, p, size);  // little-endian host
  } else {
    for (uint32_t i = 0; i < size; ++i) raw = (raw << 8) | p[i];
  }
  return raw;
}

void store(uint8_t* p, uint32_t size, bool big_endian, uint64_t raw) {
  if (!big_endian) {
    std::memcpy(p, &raw, size);
  } else {
    // The lowest byte goes to the highest address: 0x1234 in two bytes is stored as 0x12, 0x34.
    for (uint32_t i = 0; i < size; ++i) p[size - 1 - i] = static_cast<uint8_t>(raw >> (8 * i));
  }
}

}  // namespace

uint16_t f64_to_f16(double d) {
  uint16_t sign = std::signbit(d) ? 0x8000 : 0;
  if (std::isnan(d)) return 0x7E00;
  double a = std::fabs(d);
  // 65520 lies halfway between 65504, the largest finite half, and 65536; the tie rounds up to
  // infinity.
  if (a >= 65520.0) return sign | 0x7C00;  // infinities too
  if (a >= std::ldexp(1.0, -14)) {
    int e;
    std::frexp(a, &e);  // a = m * 2^e, m in [0.5, 1)
    int exp = e - 1 + 15;
    // The fraction scaled to ten bits is exact in a double; rounding to an
    // integer is the one rounding (ties to even).
    double mant = std::nearbyint((std::ldexp(a, -(e - 1)) - 1.0) * 1024.0);
    // Rounding may carry into the exponent: 1.9999 scales to about 1023.9, rounds to 1024 and
    // becomes 0x4000, which is 2.0.
    if (mant >= 1024) {
      mant = 0;
      ++exp;
    }
    if (exp >= 31) return sign | 0x7C00;
    return sign | static_cast<uint16_t>(exp << 10) | static_cast<uint16_t>(mant);
  }
  // Subnormals count in units of 2^-24. A result of 1024 needs no special case, since 0x0400 is
  // the smallest normal value. Zero keeps its sign.
  return sign | static_cast<uint16_t>(std::nearbyint(std::ldexp(a, 24)));
}

// A normal value is (1024 + mant) * 2^(exp - 25): 0x3C00 has exp 15 and mant 0, giving 1024 / 1024
// = 1.
double f16_to_f64(uint16_t h) {
  int exp = (h >> 10) & 0x1F;
  int mant = h & 0x3FF;
  double v;
  if (exp == 0) v = std::ldexp(mant, -24);
  else if (exp == 31) v = mant ? std::nan("") : INFINITY;
  else v = std::ldexp(1024 + mant, exp - 25);
  return (h & 0x8000) ? -v : v;
}

uint64_t encode_number_element(ElementType t, double d) {
  switch (t) {
    // -1 wraps to 255 and 300 to 44; NaN and the infinities give 0.
    case ElementType::Int8: case ElementType::Uint8: return static_cast<uint64_t>(modulo_pow2(d, 256));
    case ElementType::Uint8Clamped:
      // NaN is tested first because it fails both comparisons. In the default rounding mode ties
      // go to even, so 2.5 gives 2 and 3.5 gives 4.
      return std::isnan(d) ? 0 : d <= 0 ? 0 : d >= 255 ? 255 : static_cast<uint64_t>(std::nearbyint(d));
    case ElementType::Int16: case ElementType::Uint16: return static_cast<uint64_t>(modulo_pow2(d, 65536));
    case ElementType::Int32: case ElementType::Uint32: return static_cast<uint64_t>(modulo_pow2(d, 4294967296.0));
    case ElementType::Float16: return f64_to_f16(d);
    case ElementType::Float32: {
      float f = static_cast<float>(d);  // IEEE rounding; beyond the range an infinity
      uint32_t bits;
      std::memcpy(&bits, &f, 4);
      return bits;
    }
    case ElementType::Float64: {
      uint64_t bits;
      std::memcpy(&bits, &d, 8);
      return bits;
    }
    case ElementType::BigInt64: case ElementType::BigUint64: return 0;
  }
  return 0;
}

double decode_number_element(ElementType t, uint64_t raw) {
  switch (t) {
    // The narrowing cast restores the sign: 0xFF reads as -1 here but as 255 for Uint8.
    case ElementType::Int8: return static_cast<int8_t>(raw);
    case ElementType::Uint8: case ElementType::Uint8Clamped: return static_cast<uint8_t>(raw);
    case ElementType::Int16: return static_cast<int16_t>(raw);
    case ElementType::Uint16: return static_cast<uint16_t>(raw);
    case ElementType::Int32: return static_cast<int32_t>(raw);
    case ElementType::Uint32: return static_cast<uint32_t>(raw);
    case ElementType::Float16: return f16_to_f64(static_cast<uint16_t>(raw));
    case ElementType::Float32: {
      float f;
      uint32_t bits = static_cast<uint32_t>(raw);
      std::memcpy(&f, &bits, 4);
      return f;
    }
    case ElementType::Float64: {
      double d;
      std::memcpy(&d, &raw, 8);
      return d;
    }
    case ElementType::BigInt64: return static_cast<double>(static_cast<int64_t>(raw));
    case ElementType::BigUint64: return static_cast<double>(raw);
  }
  return 0;
}

JsValue read_element(std::span<const uint8_t> bytes, uint64_t offset, ElementType t, bool big_endian) {
  uint32_t size = element_size(t);
  // An element that does not fit in the bytes reads as zero, not as an error.
  uint64_t raw = fits(bytes.size(), offset, size) ? load(bytes.data() + offset, size, big_endian) : 0;
  if (t == ElementType::BigInt64) {
    auto s = static_cast<int64_t>(raw);
    // The magnitude is negated as unsigned, so the lowest int64 gives 2^63 without signed
    // overflow.
    return JsValue::bigint(bigint_of_u64(s < 0 ? ~raw + 1 : raw, s < 0));
  }
  if (t == ElementType::BigUint64) return JsValue::bigint(bigint_of_u64(raw, false));
  return JsValue::number(decode_number_element(t, raw));
}

// Has no way to report failure: a range that does not fit or a value of the wrong type leaves the
// bytes untouched.
void write_element(std::span<uint8_t> bytes, uint64_t offset, ElementType t, bool big_endian, const JsValue& v) {
  uint32_t size = element_size(t);
  if (!fits(bytes.size(), offset, size)) return;
  uint64_t raw;
  if (is_bigint_element(t)) {
    if (!v.is_bigint()) return;
    raw = bigint_low_bits(v.as_bigint());
  } else {
    if (!v.is_number()) return;
    raw = encode_number_element(t, v.as_number());
  }
  store(bytes.data() + offset, size, big_endian, raw);
}

// Conversion can fail, so it is kept apart from write_element and must come before it.
Completion to_element_numeric(Interp& interp, ElementType t, const JsValue& v) {
  if (is_bigint_element(t)) return JsValue::bigint(JS_TRY(to_bigint(interp, v)));
  if (v.is_number()) return v;
  return JsValue::number(JS_TRY(to_number(interp, v)));
}

}  // namespace js
