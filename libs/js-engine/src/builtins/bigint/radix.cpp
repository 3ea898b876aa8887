// BigInt text in radix 2..36 and the conversions from and to floats.
//
// Power-of-two radixes map digits to bits directly. Other radixes work in
// chunks of k digits (the largest k with radix^k below 2^32 to read, 2^64
// to write) and split or join the chunks by divide and conquer around the
// powers radix^(k 2^i), so long texts cost a few large multiplications or
// divisions instead of one pass per digit.
#include <array>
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

int digit_value(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'z') return c - 'a' + 10;
  if (c >= 'A' && c <= 'Z') return c - 'A' + 10;
  return 99;
}

struct Chunk {
  uint64_t base;  // radix^digits
  unsigned digits;
};

// The largest power of the radix that fits in `bits` bits.
Chunk chunk_of(int radix, unsigned bits) {
  const uint64_t limit = bits == 64 ? ~uint64_t(0) : (uint64_t(1) << bits) - 1;
  uint64_t b = radix;
  unsigned k = 1;
  while (b <= limit / radix) b *= radix, ++k;
  return {b, k};
}

BigInt make(Limbs mag, bool negative) {
  bigmag::trim(mag);
  BigInt b;
  b.negative = negative && !mag.empty();
  b.mag = std::move(mag);
  return b;
}

// Writes the `count` lowest digits of v in radix R, ending at `end`.
template <unsigned R>
void put_digits(uint64_t v, char* end, unsigned count) {
  while (count-- > 0) {
    *--end = kDigits[v % R];
    v /= R;
  }
}

using PutDigits = void (*)(uint64_t, char*, unsigned);

template <size_t... R>
constexpr std::array<PutDigits, sizeof...(R)> put_digits_table(std::index_sequence<R...>) {
  return {&put_digits<(R < 2 ? 2 : unsigned(R))>...};
}

// Division by each radix's constant compiles to products.
constexpr auto kPutDigits = put_digits_table(std::make_index_sequence<37>{});

// Writes a value in a radix that is no power of two: chunks of digits
// split off by divide and conquer around the powers base^(2^i), and short
// pieces peeled a chunk at a time.
class DigitWriter {
 public:
  explicit DigitWriter(int radix) : chunk_(chunk_of(radix, 64)), divisor_(chunk_.base), put_(kPutDigits[radix]) {}

  // The digits of a non-zero x, after some leading zeros.
  std::string digits(bigmag::Wide x) {
    std::string out;
    if (x.size() <= kDirectWideLimbs) {
      out.assign(64 * x.size() + 1, '0');
      direct(std::move(x), out.data(), out.size());
    } else {
      // powers[i] = base^(2^i), up to the first one above x.
      powers_.push_back({chunk_.base});
      while (bigmag::compare(powers_.back(), x) <= 0) powers_.push_back(bigmag::mul(powers_.back(), powers_.back()));
      int top = static_cast<int>(powers_.size()) - 1;
      out.assign(size_t(chunk_.digits) << top, '0');
      split(x, top - 1, out.data(), out.size());
    }
    return out;
  }

 private:
  // Below this many 64-bit limbs a value is peeled a chunk at a time.
  static constexpr size_t kDirectWideLimbs = 24;

  // Exactly `width` digits of x at out, leading zeros kept.
  void direct(bigmag::Wide x, char* out, size_t width) const {
    char* end = out + width;
    while (!x.empty() && end > out) {
      uint64_t rem = divisor_.divide(x);
      unsigned count = static_cast<unsigned>(std::min<size_t>(chunk_.digits, end - out));
      put_(rem, end, count);
      end -= count;
    }
  }

  // Exactly `width` digits of x < powers[level]^2 at out.
  void split(const bigmag::Wide& x, int level, char* out, size_t width) const {
    if (level < 0 || x.size() <= kDirectWideLimbs) {
      direct(x, out, width);
      return;
    }
    size_t low_width = size_t(chunk_.digits) << level;
    bigmag::Wide q, r;
    bigmag::div_rem(x, powers_[level], q, r);
    split(q, level - 1, out, width - low_width);
    split(r, level - 1, out + width - low_width, low_width);
  }

  Chunk chunk_;
  bigmag::LimbDivisor divisor_;
  PutDigits put_;
  std::vector<bigmag::Wide> powers_;
};

// Radix 2^k: each digit is k bits, read from the lowest up.
void power_of_two_digits(View mag, int radix, std::string& out) {
  const unsigned bits = std::countr_zero(unsigned(radix));
  const uint64_t total = 32 * (mag.size() - 1) + (32 - std::countl_zero(mag.back()));
  const size_t n = (total + bits - 1) / bits;
  out.resize(out.size() + n);
  char* p = out.data() + out.size();
  const char* const first = p - n;
  size_t next = 0;
  if (32 % bits == 0) {
    // Whole limbs below the top one: 32 / k digits each.
    for (; next + 1 < mag.size(); ++next) {
      uint32_t limb = mag[next];
      for (unsigned d = 0; d < 32 / bits; ++d, limb >>= bits) *--p = kDigits[limb & (radix - 1)];
    }
  }
  uint64_t window = 0;
  unsigned have = 0;
  while (p > first) {
    if (have < bits) {
      window |= uint64_t(next < mag.size() ? mag[next++] : 0) << have;
      have += 32;
    }
    *--p = kDigits[window & (radix - 1)];
    window >>= bits;
    have -= bits;
  }
}

}  // namespace

std::string bigint_to_string(const BigInt& b, int radix) {
  if (b.mag.empty()) return "0";
  std::string out = b.negative ? "-" : "";
  if (std::has_single_bit(unsigned(radix))) {
    power_of_two_digits(b.mag, radix, out);
    return out;
  }
  std::string digits = DigitWriter(radix).digits(bigmag::widen(b.mag));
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
  Chunk c = chunk_of(radix, 32);
  // Chunks, least significant first; the most significant may be short.
  std::vector<Limbs> parts;
  for (size_t end = digits.size(); end > 0;) {
    size_t begin = end >= c.digits ? end - c.digits : 0;
    uint32_t v = 0;
    for (size_t i = begin; i < end; ++i) v = v * radix + digit_value(digits[i]);
    parts.push_back(v ? Limbs{v} : Limbs{});
    end = begin;
  }
  Limbs power{static_cast<uint32_t>(c.base)};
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
