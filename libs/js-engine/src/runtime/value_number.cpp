#include "js/value_number.hpp"

#include <charconv>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>

#include "js/string.hpp"

namespace js {

std::string_view whole_number_text(double d, char (&buf)[24]) {
  // Whole numbers below 2^53 are their decimal digits (the common case:
  // counters and indices made into text); -0 is "0".
  if (!(d > -9007199254740992.0 && d < 9007199254740992.0)) return {};
  const auto whole = static_cast<int64_t>(d);
  if (static_cast<double>(whole) != d) return {};
  // Written from the buffer's end back, two digits at a time.
  static constexpr char kPairs[] =
      "00010203040506070809101112131415161718192021222324252627282930313233343536373839"
      "4041424344454647484950515253545556575859606162636465666768697071727374757677787980"
      "81828384858687888990919293949596979899";
  uint64_t n = whole < 0 ? 0 - static_cast<uint64_t>(whole) : static_cast<uint64_t>(whole);
  char* const end = buf + sizeof buf;
  char* at = end;
  while (n >= 100) {
    const uint64_t pair = n % 100;
    n /= 100;
    at -= 2;
    std::memcpy(at, kPairs + 2 * pair, 2);
  }
  if (n >= 10) {
    at -= 2;
    std::memcpy(at, kPairs + 2 * n, 2);
  } else {
    *--at = static_cast<char>('0' + n);
  }
  if (whole < 0) *--at = '-';
  return std::string_view(at, static_cast<size_t>(end - at));
}

std::string_view short_decimal_text(double d, char (&buf)[24]) {
  const double size = d < 0 ? -d : d;
  if (!(size >= 1e-4 && size < 4294967296.0)) return {};
  static constexpr double kScale[] = {1, 10, 100, 1000, 10000};
  // A number with more places is turned away at once: at four places it
  // lies further from a whole number than rounding moves it. (Any number
  // this passes is tested exactly below.)
  const double most = size * kScale[4];
  if (std::abs(most - static_cast<double>(static_cast<uint64_t>(most + 0.5))) > most * 0x1p-50) return {};
  for (int places = 1; places <= 4; ++places) {
    // d times 10^places made whole, and that whole number over 10^places
    // (a division of two exact doubles, so correctly rounded) reading back
    // as d: the decimal with these places is one of d's texts.
    const double scaled = size * kScale[places];
    const auto digits = static_cast<uint64_t>(scaled);
    if (static_cast<double>(digits) != scaled || static_cast<double>(digits) / kScale[places] != size) continue;
    // It is the shortest when neither decimal of a place fewer beside it
    // reads back as d (below 2^32 the decimals of four places lie further
    // apart than the texts of one double, so no other text has as few).
    const uint64_t fewer = digits / 10;
    const double coarser = kScale[places - 1];
    if (static_cast<double>(fewer) / coarser == size || static_cast<double>(fewer + 1) / coarser == size) return {};
    char* const end = buf + sizeof buf;
    char* at = end;
    uint64_t n = digits;
    for (int i = 0; i < places; ++i, n /= 10) *--at = static_cast<char>('0' + n % 10);
    *--at = '.';
    do *--at = static_cast<char>('0' + n % 10); while (n /= 10);
    if (d < 0) *--at = '-';
    return std::string_view(at, static_cast<size_t>(end - at));
  }
  return {};
}

std::string number_to_string(double d) {
  if (std::isnan(d)) return "NaN";
  if (d == 0) return "0";
  if (std::isinf(d)) return d < 0 ? "-Infinity" : "Infinity";
  char short_text[24];
  if (std::string_view whole = whole_number_text(d, short_text); !whole.empty()) return std::string(whole);
  if (std::string_view decimal = short_decimal_text(d, short_text); !decimal.empty()) return std::string(decimal);
  // The shortest digits that read back as d, laid out in one buffer: at
  // most a sign, 21 digits and a point, or "0.", five zeros and 17 digits,
  // or 17 digits, a point and an exponent.
  char out[40];
  size_t len = 0;
  if (d < 0) {
    out[len++] = '-';
    d = -d;
  }
  char buf[64];
  auto res = std::to_chars(buf, buf + sizeof buf, d, std::chars_format::scientific);
  std::string_view sci(buf, static_cast<size_t>(res.ptr - buf));
  size_t epos = sci.find('e');
  // The digits are the first and those after the point ("d.ddde+x").
  char digits[24];
  digits[0] = sci[0];
  int k = epos > 2 ? static_cast<int>(epos - 1) : 1;
  if (epos > 2) std::memcpy(digits + 1, sci.data() + 2, epos - 2);
  while (k > 1 && digits[k - 1] == '0') --k;
  int exp10 = 0;
  std::from_chars(sci.data() + epos + (sci[epos + 1] == '+' ? 2 : 1), sci.data() + sci.size(), exp10);
  int n = exp10 + 1;
  auto put = [&](const char* from, int count) {
    std::memcpy(out + len, from, static_cast<size_t>(count));
    len += static_cast<size_t>(count);
  };
  auto zeros = [&](int count) {
    std::memset(out + len, '0', static_cast<size_t>(count));
    len += static_cast<size_t>(count);
  };
  if (k <= n && n <= 21) {
    put(digits, k);
    zeros(n - k);
  } else if (0 < n && n <= 21) {
    put(digits, n);
    out[len++] = '.';
    put(digits + n, k - n);
  } else if (-6 < n && n <= 0) {
    put("0.", 2);
    zeros(-n);
    put(digits, k);
  } else {
    out[len++] = digits[0];
    if (k > 1) {
      out[len++] = '.';
      put(digits + 1, k - 1);
    }
    out[len++] = 'e';
    out[len++] = n - 1 >= 0 ? '+' : '-';
    auto e = std::to_chars(out + len, out + sizeof out, std::abs(n - 1));
    len = static_cast<size_t>(e.ptr - out);
  }
  return std::string(out, len);
}

bool is_js_space(uint32_t cp) {
  switch (cp) {
    case 0x09: case 0x0A: case 0x0B: case 0x0C: case 0x0D: case 0x20: case 0xA0: case 0x1680:
    case 0x2028: case 0x2029: case 0x202F: case 0x205F: case 0x3000: case 0xFEFF:
      return true;
    default:
      return cp >= 0x2000 && cp <= 0x200A;
  }
}

namespace {

// Decodes one code point at `i`, advancing it; malformed bytes count as themselves.
uint32_t decode_at(std::string_view s, size_t& i) {
  unsigned char c = static_cast<unsigned char>(s[i]);
  int extra = c < 0x80 ? 0 : c < 0xE0 ? 1 : c < 0xF0 ? 2 : 3;
  uint32_t cp = extra == 0 ? c : extra == 1 ? (c & 0x1F) : extra == 2 ? (c & 0x0F) : (c & 0x07);
  size_t j = i + 1;
  for (int k = 0; k < extra && j < s.size(); ++k, ++j) cp = (cp << 6) | (static_cast<unsigned char>(s[j]) & 0x3F);
  i = j;
  return cp;
}

std::string_view trim_js(std::string_view s) {
  size_t b = 0;
  while (b < s.size()) {
    if (static_cast<unsigned char>(s[b]) < 0x80) {
      if (!is_js_space(static_cast<unsigned char>(s[b]))) break;
      b += s[b] == ' ' ? leading_space_run(s.substr(b)) : 1;
      continue;
    }
    size_t j = b;
    if (!is_js_space(decode_at(s, j))) break;
    b = j;
  }
  size_t e = s.size();
  while (e > b) {
    if (static_cast<unsigned char>(s[e - 1]) < 0x80) {
      if (!is_js_space(static_cast<unsigned char>(s[e - 1]))) break;
      e -= s[e - 1] == ' ' ? trailing_space_run(s.substr(b, e - b)) : 1;
      continue;
    }
    size_t start = e - 1;
    while (start > b && (static_cast<unsigned char>(s[start]) & 0xC0) == 0x80) --start;
    size_t j = start;
    if (!is_js_space(decode_at(s, j))) break;
    e = start;
  }
  return s.substr(b, e - b);
}

// The value of digits in radix 2, 8 or 16 rounded once to the nearest float,
// ties to even: the first 54 significant bits are kept, every later one bit
// is sticky. NaN when there are none or a character is no digit.
double radix_value(std::string_view digits, int radix) {
  if (digits.empty()) return std::numeric_limits<double>::quiet_NaN();
  const int bits_per_digit = radix == 16 ? 4 : radix == 8 ? 3 : 1;
  uint64_t mant = 0;       // the leading significant bits, at most 54
  int kept = 0;            // how many of them
  uint64_t dropped = 0;    // significant bits after them
  bool sticky = false;     // a one among the dropped bits
  for (char c : digits) {
    int d = c >= '0' && c <= '9' ? c - '0' : c >= 'a' && c <= 'z' ? c - 'a' + 10 : c >= 'A' && c <= 'Z' ? c - 'A' + 10 : 99;
    if (d >= radix) return std::numeric_limits<double>::quiet_NaN();
    for (int b = bits_per_digit - 1; b >= 0; --b) {
      unsigned bit = (static_cast<unsigned>(d) >> b) & 1u;
      if (kept == 0 && bit == 0) continue;
      if (kept < 54) {
        mant = mant << 1 | bit;
        ++kept;
      } else {
        ++dropped;
        sticky = sticky || bit;
      }
    }
  }
  if (kept < 54) return static_cast<double>(mant);
  // Round the 54 bits to 53 on the last one, the half bit.
  bool half = mant & 1u;
  mant >>= 1;
  if (half && (sticky || (mant & 1u))) ++mant;
  if (dropped > 2000) return std::numeric_limits<double>::infinity();
  return std::ldexp(static_cast<double>(mant), static_cast<int>(dropped) + 1);
}

bool is_digit(char c) { return c >= '0' && c <= '9'; }

// The power of ten of the first non-zero digit of a decimal literal
// ("0.05" is -2, "12e3" is 4), saturating far beyond any double's range.
int64_t first_digit_exponent(std::string_view literal) {
  size_t e_at = literal.find_first_of("eE");
  std::string_view mantissa = literal.substr(0, e_at);
  int64_t exponent = 0;
  if (e_at != std::string_view::npos) {
    std::string_view ex = literal.substr(e_at + 1);
    bool negative = !ex.empty() && ex[0] == '-';
    if (!ex.empty() && (ex[0] == '-' || ex[0] == '+')) ex.remove_prefix(1);
    for (char c : ex) exponent = std::min<int64_t>(exponent * 10 + (c - '0'), int64_t{1} << 40);
    if (negative) exponent = -exponent;
  }
  size_t point = mantissa.find('.');
  int64_t int_len = static_cast<int64_t>(point == std::string_view::npos ? mantissa.size() : point);
  int64_t leading_zeros = 0;
  for (char c : mantissa) {
    if (c == '.') continue;
    if (c != '0') break;
    ++leading_zeros;
  }
  return int_len - leading_zeros - 1 + exponent;
}

}  // namespace

std::string_view trim_js_space(std::string_view s) { return trim_js(s); }

double string_to_number(std::string_view text) {
  const double nan = std::numeric_limits<double>::quiet_NaN();
  std::string_view s = trim_js(text);
  if (s.empty()) return 0;
  if (s.size() > 2 && s[0] == '0') {
    char p = s[1];
    if (p == 'x' || p == 'X') return radix_value(s.substr(2), 16);
    if (p == 'o' || p == 'O') return radix_value(s.substr(2), 8);
    if (p == 'b' || p == 'B') return radix_value(s.substr(2), 2);
  }
  std::string_view body = s;
  bool negative = false;
  if (body[0] == '+' || body[0] == '-') {
    negative = body[0] == '-';
    body.remove_prefix(1);
  }
  if (body == "Infinity") return negative ? -std::numeric_limits<double>::infinity() : std::numeric_limits<double>::infinity();
  // StrUnsignedDecimalLiteral: digits [. digits] [exponent] | . digits [exponent]
  size_t i = 0, int_digits = 0, frac_digits = 0;
  while (i < body.size() && is_digit(body[i])) ++i, ++int_digits;
  if (i < body.size() && body[i] == '.') {
    ++i;
    while (i < body.size() && is_digit(body[i])) ++i, ++frac_digits;
  }
  if (int_digits + frac_digits == 0) return nan;
  if (i < body.size() && (body[i] == 'e' || body[i] == 'E')) {
    ++i;
    if (i < body.size() && (body[i] == '+' || body[i] == '-')) ++i;
    size_t exp_digits = 0;
    while (i < body.size() && is_digit(body[i])) ++i, ++exp_digits;
    if (exp_digits == 0) return nan;
  }
  if (i != body.size()) return nan;
  const double v = unsigned_decimal_value(body);
  return negative ? -v : v;
}

double unsigned_decimal_value(std::string_view literal) {
  double v = 0;
  auto r = std::from_chars(literal.data(), literal.data() + literal.size(), v, std::chars_format::general);
  if (r.ec == std::errc::result_out_of_range) {
    // from_chars reports overflow and underflow without a value: the
    // decimal exponent of the first significant digit says which it was.
    v = first_digit_exponent(literal) < 0 ? 0.0 : std::numeric_limits<double>::infinity();
  } else if (r.ec != std::errc()) {
    return std::numeric_limits<double>::quiet_NaN();
  }
  return v;
}

}  // namespace js
