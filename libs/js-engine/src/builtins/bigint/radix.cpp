// BigInt text in radix 2..36 and the conversions from and to floats.
//
// Power-of-two radixes map digits to bits directly. Other radixes work in
// chunks of k digits (the largest k with radix^k below 2^32) and split or
// join the chunks by divide and conquer around the powers radix^(k 2^i), so
// long texts cost a few large multiplications or divisions instead of one
// pass per digit.
#include <bit>
#include <cmath>
#include <cstring>

#include "builtins/bigint/bigint.hpp"
#include "builtins/bigint/magnitude.hpp"
#include "js/value_number.hpp"

namespace js {

using bigmag::Limbs;
using bigmag::View;

namespace {

constexpr char kDigits[] = "0123456789abcdefghijklmnopqrstuvwxyz";
// Below this many limbs a value is converted chunk by chunk.
constexpr size_t kDirectLimbs = 48;

int digit_value(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'z') return c - 'a' + 10;
  if (c >= 'A' && c <= 'Z') return c - 'A' + 10;
  return 99;
}

struct Chunk {
  uint32_t base;  // radix^digits
  unsigned digits;
};

Chunk chunk_of(int radix) {
  uint64_t b = radix;
  unsigned k = 1;
  while (b * radix < (uint64_t(1) << 32)) b *= radix, ++k;
  return {static_cast<uint32_t>(b), k};
}

BigInt make(Limbs mag, bool negative) {
  bigmag::trim(mag);
  BigInt b;
  b.negative = negative && !mag.empty();
  b.mag = std::move(mag);
  return b;
}

// Appends exactly `width` digits of x (leading zeros kept), chunk by chunk.
void direct_digits(Limbs x, int radix, Chunk c, size_t width, std::string& out) {
  std::string buf(width, '0');
  size_t pos = width;
  while (!x.empty() && pos > 0) {
    uint32_t rem = bigmag::div_small(x, c.base);
    for (unsigned i = 0; i < c.digits && pos > 0; ++i) {
      buf[--pos] = kDigits[rem % radix];
      rem /= radix;
    }
  }
  out += buf;
}

// Appends exactly `width` digits of x < powers[level]^2.
void split_digits(const Limbs& x, int radix, Chunk c, const std::vector<Limbs>& powers, int level, size_t width,
                  std::string& out) {
  if (level < 0 || x.size() <= kDirectLimbs) {
    direct_digits(x, radix, c, width, out);
    return;
  }
  size_t low_width = size_t(c.digits) << level;
  Limbs q, r;
  bigmag::div_rem(x, powers[level], q, r);
  split_digits(q, radix, c, powers, level - 1, width - low_width, out);
  split_digits(r, radix, c, powers, level - 1, low_width, out);
}

std::string power_of_two_digits(View mag, int radix) {
  unsigned bits = std::countr_zero(unsigned(radix));
  uint64_t total = 32 * (mag.size() - 1) + (32 - std::countl_zero(mag.back()));
  size_t n = (total + bits - 1) / bits;
  std::string out(n, '0');
  for (size_t d = 0; d < n; ++d) {
    uint64_t bit = d * bits;
    uint64_t word = mag[bit / 32];
    if (bit / 32 + 1 < mag.size()) word |= uint64_t(mag[bit / 32 + 1]) << 32;
    out[n - 1 - d] = kDigits[(word >> (bit % 32)) & (radix - 1)];
  }
  return out;
}

}  // namespace

std::string bigint_to_string(const BigInt& b, int radix) {
  if (b.mag.empty()) return "0";
  std::string out = b.negative ? "-" : "";
  if (std::has_single_bit(unsigned(radix))) return out + power_of_two_digits(b.mag, radix);
  Chunk c = chunk_of(radix);
  std::string digits;
  if (b.mag.size() <= kDirectLimbs) {
    direct_digits(b.mag, radix, c, b.mag.size() * 32 + 1, digits);
  } else {
    // powers[i] = base^(2^i), up to the first one above b.
    std::vector<Limbs> powers{Limbs{c.base}};
    while (bigmag::compare(powers.back(), b.mag) <= 0) powers.push_back(bigmag::mul(powers.back(), powers.back()));
    int top = static_cast<int>(powers.size()) - 1;
    size_t width = size_t(c.digits) << top;
    digits.reserve(width);
    split_digits(b.mag, radix, c, powers, top - 1, width, digits);
  }
  size_t first = digits.find_first_not_of('0');
  out.append(digits, first == std::string::npos ? digits.size() - 1 : first);
  return out;
}

std::optional<BigInt> bigint_parse_digits(std::string_view digits, int radix) {
  if (digits.empty()) return std::nullopt;
  for (char ch : digits)
    if (digit_value(ch) >= radix) return std::nullopt;
  size_t start = digits.find_first_not_of('0');
  if (start == std::string_view::npos) return BigInt{};
  digits.remove_prefix(start);
  if (std::has_single_bit(unsigned(radix))) {
    unsigned bits = std::countr_zero(unsigned(radix));
    if (digits.size() * bits > kMaxBigIntBits + bits) return std::nullopt;
    Limbs mag((digits.size() * bits + 31) / 32 + 1, 0);
    for (size_t d = 0; d < digits.size(); ++d) {
      uint64_t bit = d * bits;
      uint64_t v = uint64_t(digit_value(digits[digits.size() - 1 - d])) << (bit % 32);
      mag[bit / 32] |= static_cast<uint32_t>(v);
      mag[bit / 32 + 1] |= static_cast<uint32_t>(v >> 32);
    }
    BigInt r = make(std::move(mag), false);
    if (r.mag.size() > kMaxBigIntLimbs) return std::nullopt;
    return r;
  }
  // Every digit is worth at least one bit: a text longer than the cap in
  // bits can never fit, and one of more than log2(radix) times that never.
  if (digits.size() > kMaxBigIntBits) return std::nullopt;
  if (double(digits.size() - 1) * std::log2(double(radix)) >= double(kMaxBigIntBits)) return std::nullopt;
  Chunk c = chunk_of(radix);
  // Chunks, least significant first; the most significant may be short.
  std::vector<Limbs> parts;
  for (size_t end = digits.size(); end > 0;) {
    size_t begin = end >= c.digits ? end - c.digits : 0;
    uint32_t v = 0;
    for (size_t i = begin; i < end; ++i) v = v * radix + digit_value(digits[i]);
    parts.push_back(v ? Limbs{v} : Limbs{});
    end = begin;
  }
  Limbs power{c.base};
  while (parts.size() > 1) {
    std::vector<Limbs> next;
    next.reserve((parts.size() + 1) / 2);
    for (size_t i = 0; i < parts.size(); i += 2) {
      if (i + 1 == parts.size()) {
        next.push_back(std::move(parts[i]));
      } else {
        Limbs hi = bigmag::mul(parts[i + 1], power);
        next.push_back(bigmag::add(hi, parts[i]));
      }
    }
    parts = std::move(next);
    if (parts.size() > 1) power = bigmag::mul(power, power);
  }
  BigInt r = make(std::move(parts[0]), false);
  if (r.mag.size() > kMaxBigIntLimbs) return std::nullopt;
  return r;
}

std::optional<BigInt> bigint_from_string(std::string_view text) {
  std::string_view s = trim_js_space(text);
  if (s.empty()) return BigInt{};
  if (s.size() >= 2 && s[0] == '0') {
    char p = s[1];
    int radix = p == 'x' || p == 'X' ? 16 : p == 'o' || p == 'O' ? 8 : p == 'b' || p == 'B' ? 2 : 0;
    if (radix) return bigint_parse_digits(s.substr(2), radix);
  }
  bool negative = false;
  if (s[0] == '+' || s[0] == '-') {
    negative = s[0] == '-';
    s.remove_prefix(1);
  }
  auto r = bigint_parse_digits(s, 10);
  if (r && negative) *r = bigint_neg(*r);
  return r;
}

std::optional<BigInt> bigint_from_f64(double d) {
  if (!std::isfinite(d) || d != std::trunc(d)) return std::nullopt;
  if (d == 0) return BigInt{};
  double a = std::fabs(d);
  if (a < 9223372036854775808.0) return bigint_from_i64(static_cast<int64_t>(d));
  int exp = 0;
  double frac = std::frexp(a, &exp);  // a = frac * 2^exp, frac in [0.5, 1)
  uint64_t m = static_cast<uint64_t>(std::ldexp(frac, 53));
  BigInt s = make({static_cast<uint32_t>(m), static_cast<uint32_t>(m >> 32)}, false);
  BigInt r = *bigint_shl(s, static_cast<uint64_t>(exp - 53));
  r.negative = d < 0;
  return r;
}

double bigint_to_f64(const BigInt& b) {
  uint64_t len = bigint_bit_length(b);
  if (len == 0) return 0;
  double v;
  if (len <= 64) {
    uint64_t m = b.mag[0] | (b.mag.size() > 1 ? uint64_t(b.mag[1]) << 32 : 0);
    v = static_cast<double>(m);
  } else {
    // The top 64 bits, the lowest of them made sticky when anything below
    // is set, round exactly as the whole value would.
    uint64_t shift = len - 64;
    Limbs top = bigmag::shr(b.mag, shift);
    uint64_t m = top[0] | (top.size() > 1 ? uint64_t(top[1]) << 32 : 0);
    bool sticky = false;
    for (uint64_t i = 0; i < shift / 32 && !sticky; ++i) sticky = b.mag[i] != 0;
    if (!sticky && shift % 32) sticky = (b.mag[shift / 32] & ((uint32_t(1) << (shift % 32)) - 1)) != 0;
    if (sticky) m |= 1;
    v = len > 1100 ? HUGE_VAL : std::ldexp(static_cast<double>(m), static_cast<int>(shift));
  }
  return b.negative ? -v : v;
}

std::optional<__int128> bigint_to_i128(const BigInt& b) {
  uint64_t len = bigint_bit_length(b);
  if (len > 128) return std::nullopt;
  unsigned __int128 m = 0;  // NOLINT
  for (size_t i = b.mag.size(); i-- > 0;) m = (m << 32) | b.mag[i];
  using U128 = unsigned __int128;
  U128 limit = U128(1) << 127;
  if (b.negative) {
    if (m > limit) return std::nullopt;
    return static_cast<__int128>(~m + 1);
  }
  if (m >= limit) return std::nullopt;
  return static_cast<__int128>(m);
}

uint64_t bigint_to_string_work(size_t limbs, int radix) {
  // A power of two: each digit read from its bits and written, two to a
  // digit, 32 / log2(radix) digits to a limb.
  if (std::has_single_bit(unsigned(radix))) return uint64_t(limbs) * 64 / std::countr_zero(unsigned(radix));
  // Quadratic division by the chunk powers: about n^2 / 2 limb operations.
  return uint64_t(limbs) * limbs / 2 + uint64_t(limbs) * 8;
}

uint64_t bigint_parse_work(size_t digits, int radix) {
  size_t limbs = static_cast<size_t>(double(digits) * std::log2(double(radix)) / 32) + 1;
  if (std::has_single_bit(unsigned(radix))) return limbs;
  // A level of joins costs about two half-size products; log2(n) levels.
  uint64_t levels = std::bit_width(limbs) + 1;
  return 2 * bigint_mul_work(limbs / 2 + 1, limbs / 2 + 1) * levels / 2 + digits;
}

}  // namespace js
