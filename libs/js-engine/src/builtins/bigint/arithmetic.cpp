// The signed BigInt operations on top of the magnitude arithmetic.
#include <algorithm>
#include <bit>
#include <cmath>

#include "builtins/bigint/bigint.hpp"
#include "builtins/bigint/magnitude.hpp"
#include "js/interp.hpp"

namespace js {

using bigmag::Limbs;
using bigmag::View;

namespace {

BigInt make(Limbs mag, bool negative) {
  bigmag::trim(mag);
  BigInt b;
  b.negative = negative && !mag.empty();
  b.mag = std::move(mag);
  return b;
}

std::optional<BigInt> capped(BigInt b) {
  if (b.mag.size() > kMaxBigIntLimbs) return std::nullopt;
  return b;
}

// Two's complement of a magnitude in w limbs (w > its length).
Limbs twos(View mag, size_t w, bool negative) {
  Limbs r(w, 0);
  std::copy(mag.begin(), mag.end(), r.begin());
  if (!negative) return r;
  uint64_t carry = 1;
  for (uint32_t& limb : r) {
    uint64_t t = uint64_t(~limb) + carry;
    limb = static_cast<uint32_t>(t);
    carry = t >> 32;
  }
  return r;
}

// The value of w two's-complement limbs.
BigInt from_twos(Limbs r) {
  bool negative = !r.empty() && (r.back() >> 31);
  if (negative) r = twos(Limbs(r), r.size(), true);
  return make(std::move(r), negative);
}

uint64_t karatsuba_work(size_t n) {
  if (n < bigmag::kKaratsubaLimbs) return uint64_t(n) * n;
  return 3 * karatsuba_work((n + 1) / 2) + 8 * uint64_t(n);
}

}  // namespace

BigInt bigint_from_i64(int64_t v) {
  uint64_t m = v < 0 ? ~uint64_t(v) + 1 : uint64_t(v);
  return make({static_cast<uint32_t>(m), static_cast<uint32_t>(m >> 32)}, v < 0);
}

uint64_t bigint_bit_length(const BigInt& b) {
  if (b.mag.empty()) return 0;
  return 32 * (b.mag.size() - 1) + (32 - std::countl_zero(b.mag.back()));
}

std::optional<BigInt> bigint_add(const BigInt& a, const BigInt& b) {
  if (a.negative == b.negative) return capped(make(bigmag::add(a.mag, b.mag), a.negative));
  int c = bigmag::compare(a.mag, b.mag);
  if (c == 0) return BigInt{};
  if (c > 0) return capped(make(bigmag::sub(a.mag, b.mag), a.negative));
  return capped(make(bigmag::sub(b.mag, a.mag), b.negative));
}

std::optional<BigInt> bigint_sub(const BigInt& a, const BigInt& b) { return bigint_add(a, bigint_neg(b)); }

std::optional<BigInt> bigint_mul(const BigInt& a, const BigInt& b) {
  if (a.mag.empty() || b.mag.empty()) return BigInt{};
  // The product has at least len(a) + len(b) - 1 limbs: refuse before
  // multiplying when that already passes the cap.
  if (a.mag.size() + b.mag.size() - 1 > kMaxBigIntLimbs) return std::nullopt;
  return capped(make(bigmag::mul(a.mag, b.mag), a.negative != b.negative));
}

std::optional<std::pair<BigInt, BigInt>> bigint_div_rem(const BigInt& a, const BigInt& b) {
  if (b.mag.empty()) return std::nullopt;
  Limbs q, r;
  bigmag::div_rem(a.mag, b.mag, q, r);
  return std::pair{make(std::move(q), a.negative != b.negative), make(std::move(r), a.negative)};
}

std::optional<BigInt> bigint_pow(const BigInt& base, const BigInt& exponent) {
  if (exponent.negative) return std::nullopt;
  if (exponent.mag.empty()) return make({1}, false);
  if (base.mag.empty()) return BigInt{};
  bool odd = exponent.mag[0] & 1;
  if (base.mag.size() == 1 && base.mag[0] == 1) return make({1}, base.negative && odd);
  // |base| >= 2, so the result has at least e + 1 bits (and at least
  // (L - 1) e + 1 for a base of bit length L).
  if (exponent.mag.size() > 1) return std::nullopt;
  uint64_t e = exponent.mag[0];
  uint64_t bits = bigint_bit_length(base);
  if ((bits - 1) * e + 1 > kMaxBigIntBits) return std::nullopt;
  // A power of two is a shift.
  if (std::has_single_bit(base.mag.back()) && std::all_of(base.mag.begin(), base.mag.end() - 1, [](uint32_t l) { return l == 0; })) {
    auto r = bigint_shl(make({1}, false), (bits - 1) * e);
    if (!r) return std::nullopt;
    r->negative = base.negative && odd;
    return r;
  }
  BigInt result = make({1}, false), power = base;
  for (;;) {
    if (e & 1) {
      auto r = bigint_mul(result, power);
      if (!r) return std::nullopt;
      result = std::move(*r);
    }
    e >>= 1;
    if (!e) break;
    auto p = bigint_mul(power, power);
    if (!p) return std::nullopt;
    power = std::move(*p);
  }
  return result;
}

BigInt bigint_neg(const BigInt& a) {
  BigInt r = a;
  r.negative = !a.negative && !a.mag.empty();
  return r;
}

std::optional<BigInt> bigint_shl(const BigInt& a, uint64_t count) {
  if (a.mag.empty()) return BigInt{};
  if (count > kMaxBigIntBits || bigint_bit_length(a) + count > kMaxBigIntBits) return std::nullopt;
  return make(bigmag::shl(a.mag, count), a.negative);
}

BigInt bigint_shr(const BigInt& a, uint64_t count) {
  Limbs r = bigmag::shr(a.mag, count);
  if (a.negative) {
    // Rounding toward negative infinity: add one when a set bit fell off.
    bool lost = false;
    uint64_t whole = count / 32;
    for (uint64_t i = 0; i < whole && i < a.mag.size() && !lost; ++i) lost = a.mag[i] != 0;
    if (!lost && whole < a.mag.size() && count % 32) lost = (a.mag[whole] & ((uint32_t(1) << (count % 32)) - 1)) != 0;
    if (count / 32 >= a.mag.size()) lost = true;
    if (lost) r = bigmag::add(r, Limbs{1});
  }
  return make(std::move(r), a.negative);
}

BigInt bigint_bitwise(const BigInt& a, const BigInt& b, BitOp op) {
  size_t w = std::max(a.mag.size(), b.mag.size()) + 1;
  Limbs x = twos(a.mag, w, a.negative), y = twos(b.mag, w, b.negative);
  for (size_t i = 0; i < w; ++i) {
    switch (op) {
      case BitOp::And: x[i] &= y[i]; break;
      case BitOp::Or: x[i] |= y[i]; break;
      case BitOp::Xor: x[i] ^= y[i]; break;
    }
  }
  return from_twos(std::move(x));
}

std::optional<BigInt> bigint_as_uint_n(const BigInt& x, uint64_t bits) {
  if (bits == 0 || x.mag.empty()) return BigInt{};
  // A non-negative x below 2^bits is its own answer, however large bits is.
  if (!x.negative && bigint_bit_length(x) <= bits) return x;
  if (bits > kMaxBigIntBits) return std::nullopt;
  size_t w = (bits + 31) / 32;
  Limbs r = twos(View(x.mag).first(std::min(x.mag.size(), w)), w, x.negative);
  if (bits % 32) r[w - 1] &= (uint32_t(1) << (bits % 32)) - 1;
  return make(std::move(r), false);
}

std::optional<BigInt> bigint_as_int_n(const BigInt& x, uint64_t bits) {
  if (bits == 0 || x.mag.empty()) return BigInt{};
  // |x| below 2^(bits-1) (or x = -2^(bits-1)) is its own answer.
  uint64_t len = bigint_bit_length(x);
  if (len < bits) return x;
  if (bits > kMaxBigIntBits) return std::nullopt;
  auto u = bigint_as_uint_n(x, bits);
  if (!u) return std::nullopt;
  if (bigint_bit_length(*u) < bits) return u;
  // The top bit is set: the value is u - 2^bits, whose magnitude is the
  // two's complement of u within `bits` bits.
  size_t w = (bits + 31) / 32;
  Limbs r = twos(u->mag, w, true);
  if (bits % 32) r[w - 1] &= (uint32_t(1) << (bits % 32)) - 1;
  return make(std::move(r), true);
}

uint64_t bigint_mul_work(size_t a, size_t b) {
  if (a == 0 || b == 0) return 0;
  if (a < b) std::swap(a, b);
  if (b < bigmag::kKaratsubaLimbs) return uint64_t(a) * b;
  if (a >= 2 * b) return (a + b - 1) / b * karatsuba_work(b);
  return karatsuba_work(a);
}

uint64_t bigint_div_work(size_t a, size_t b) {
  if (b == 0 || a < b) return a;
  return uint64_t(a - b + 1) * b + a;
}

uint64_t bigint_pow_work(size_t base_limbs, uint64_t e) {
  // Dominated by the last squarings: about twice the final multiplication.
  uint64_t limbs = std::min<uint64_t>(uint64_t(base_limbs) * e, kMaxBigIntLimbs);
  return 2 * bigint_mul_work(limbs / 2 + 1, limbs / 2 + 1) + limbs;
}

Result<void> charge_bigint_work(Interp& interp, uint64_t limb_ops) {
  if (limb_ops < kBigIntLimbOpsPerStep) return {};
  return charge_steps(interp, limb_ops / kBigIntLimbOpsPerStep);
}

}  // namespace js
