// Number.prototype: text in a radix, fixed-point, exponential and precision
// forms, exactly rounded from the float's binary value.
#include <fmt/format.h>

#include <charconv>
#include <cmath>
#include <cstdio>
#include <cstring>

#include "builtins/abstract_ops.hpp"
#include "builtins/number/number.hpp"
#include "js/heap.hpp"
#include "js/object.hpp"
#include "js/value_convert.hpp"
#include "js/value_number.hpp"

namespace js {

namespace {

constexpr char kDigitChars[] = "0123456789abcdefghijklmnopqrstuvwxyz";

// The exact decimal expansion of a finite, non-zero |x|: significant digits
// d0 d1 ... (no trailing zeros) with x = d0.d1d2... x 10^exp.
struct Decimal {
  std::string digits;
  int exp = 0;
};

Decimal exact_decimal(double x) {
  // Every double has at most 767 significant decimal digits, so 800 after
  // the point of the exponential form are exact.
  char buf[900];
  auto written = std::to_chars(buf, buf + sizeof buf, std::fabs(x), std::chars_format::scientific, 800);
  std::string_view s(buf, static_cast<size_t>(written.ptr - buf));
  size_t e = s.find('e');
  Decimal d;
  d.digits.push_back(s[0]);
  d.digits.append(s.substr(2, e - 2));
  while (d.digits.size() > 1 && d.digits.back() == '0') d.digits.pop_back();
  std::from_chars(s.data() + e + (s[e + 1] == '+' ? 2 : 1), s.data() + s.size(), d.exp);
  return d;
}

// Rounds to n >= 1 significant digits, an exact half going up (ECMAScript's
// "if there are two such n, pick the larger"); pads with zeros to n digits.
Decimal round_digits(Decimal d, size_t n) {
  bool up = d.digits.size() > n && d.digits[n] >= '5';
  d.digits.resize(n, '0');
  if (up) {
    size_t i = n;
    while (i > 0 && d.digits[i - 1] == '9') d.digits[--i] = '0';
    if (i == 0) {
      d.digits.insert(d.digits.begin(), '1');
      d.digits.pop_back();
      ++d.exp;
    } else {
      ++d.digits[i - 1];
    }
  }
  return d;
}

std::string exponent_text(int e) { return e < 0 ? "e-" + std::to_string(-e) : "e+" + std::to_string(e); }

std::string exponential_of(const Decimal& d) {
  std::string out(1, d.digits[0]);
  if (d.digits.size() > 1) {
    out += '.';
    out.append(d.digits, 1);
  }
  return out + exponent_text(d.exp);
}

constexpr size_t kRadixDigitsPerStep = 4;
// A long division of a wide number per exact decimal digit.
constexpr uint64_t kStepsPerExactDigit = 4;
// Writing out a float's exact decimal expansion (up to 767 significant
// digits for the smallest subnormals) once, whatever digits are kept.
constexpr uint64_t kExactExpansionSteps = 32;

Result<double> this_number_value(Interp& interp, const JsValue& v, std::string_view method) {
  if (v.is_number()) return v.as_number();
  if (v.is_object()) {
    if (const auto* w = interp.heap.at(v.as_object()).data_as<slot::PrimitiveWrapper>())
      if (w->value.is_number()) return w->value.as_number();
  }
  return type_error(fmt::format(fmt::runtime(number_text::kReceiver), method));
}

Completion number_to_string_native(Interp& interp, const JsValue& self, Args args) {
  double x = JS_TRY(this_number_value(interp, self, "toString"));
  if (args[0].is_undefined()) {
    JS_CHECK(charge_steps(interp, number_text_steps(x)));
    return JsValue::string(number_to_string(x));
  }
  double r = JS_TRY(to_integer_or_infinity(interp, args[0]));
  if (!(r >= 2 && r <= 36)) return range_error(number_text::kRadix);
  if (r == 10) {
    JS_CHECK(charge_steps(interp, number_text_steps(x)));
    return JsValue::string(number_to_string(x));
  }
  std::string text = number_to_radix_string(x, static_cast<int>(r));
  // Each digit costs a division or a multiplication of the float: long
  // texts (large values in a small radix) are charged by their digits.
  JS_CHECK(charge_steps(interp, text.size() / kRadixDigitsPerStep));
  return JsValue::string(JsString(text, interp.strings));
}

Completion number_to_fixed_native(Interp& interp, const JsValue& self, Args args) {
  double x = JS_TRY(this_number_value(interp, self, "toFixed"));
  double f = JS_TRY(to_integer_or_infinity(interp, args[0]));
  if (!(f >= 0 && f <= 100)) return range_error(number_text::kFixedDigits);
  if (!std::isfinite(x) || std::fabs(x) >= 1e21) {
    JS_CHECK(charge_steps(interp, number_text_steps(x)));
    return JsValue::string(number_to_string(x));
  }
  if (x != 0) JS_CHECK(charge_steps(interp, kExactExpansionSteps));
  return JsValue::string(number_to_fixed(x, static_cast<int>(f)));
}

Completion number_to_exponential_native(Interp& interp, const JsValue& self, Args args) {
  double x = JS_TRY(this_number_value(interp, self, "toExponential"));
  double f = JS_TRY(to_integer_or_infinity(interp, args[0]));
  if (!std::isfinite(x)) return JsValue::string(number_to_string(x));
  if (!(f >= 0 && f <= 100)) return range_error(number_text::kExponentialDigits);
  // Exact digits of the float, one long division each: charged by the digits asked for.
  JS_CHECK(charge_steps(interp, args[0].is_undefined() ? 0 : kStepsPerExactDigit * static_cast<uint64_t>(f)));
  return JsValue::string(number_to_exponential(x, args[0].is_undefined() ? -1 : static_cast<int>(f)));
}

Completion number_to_precision_native(Interp& interp, const JsValue& self, Args args) {
  double x = JS_TRY(this_number_value(interp, self, "toPrecision"));
  if (args[0].is_undefined()) return JsValue::string(number_to_string(x));
  double p = JS_TRY(to_integer_or_infinity(interp, args[0]));
  if (!std::isfinite(x)) return JsValue::string(number_to_string(x));
  if (!(p >= 1 && p <= 100)) return range_error(number_text::kPrecisionDigits);
  JS_CHECK(charge_steps(interp, kStepsPerExactDigit * static_cast<uint64_t>(p)));  // as toExponential
  return JsValue::string(number_to_precision(x, static_cast<int>(p)));
}

Completion number_to_locale_string_native(Interp& interp, const JsValue& self, Args) {
  double x = JS_TRY(this_number_value(interp, self, "toLocaleString"));
  JS_CHECK(charge_steps(interp, number_text_steps(x)));
  return JsValue::string(number_to_string(x));
}

Completion number_value_of_native(Interp& interp, const JsValue& self, Args) {
  return JsValue::number(JS_TRY(this_number_value(interp, self, "valueOf")));
}

}  // namespace

std::string number_to_fixed(double x, int f) {
  std::string sign = x < 0 ? "-" : "";
  std::string n;  // the digits of round(|x| * 10^f)
  if (x == 0) {
    n = "0";
  } else {
    Decimal d = exact_decimal(x);
    long k = long(d.exp) + f + 1;  // digits of |x| * 10^f before its point
    if (k <= 0) {
      n = k == 0 && d.digits[0] >= '5' ? "1" : "0";
    } else {
      Decimal r = round_digits(d, static_cast<size_t>(k));
      n = r.digits;
      if (r.exp != d.exp) n.push_back('0');  // rounding carried into a new digit
    }
  }
  if (n.size() < size_t(f) + 1) n.insert(0, size_t(f) + 1 - n.size(), '0');
  std::string out = sign;
  out.append(n, 0, n.size() - size_t(f));
  if (f > 0) {
    out += '.';
    out.append(n, n.size() - size_t(f));
  }
  return out;
}

std::string number_to_exponential(double x, int f) {
  std::string sign = x < 0 ? "-" : "";
  if (x == 0) return sign + "0" + (f > 0 ? "." + std::string(f, '0') : "") + "e+0";
  Decimal d;
  if (f < 0) {
    // The shortest digits that read back as x.
    char buf[64];
    auto res = std::to_chars(buf, buf + sizeof buf, std::fabs(x), std::chars_format::scientific);
    std::string_view s(buf, res.ptr - buf);
    size_t e = s.find('e');
    d.digits.push_back(s[0]);
    if (e > 1) d.digits.append(s.substr(2, e - 2));
    std::from_chars(s.data() + e + (s[e + 1] == '+' ? 2 : 1), s.data() + s.size(), d.exp);
  } else {
    d = round_digits(exact_decimal(x), size_t(f) + 1);
  }
  return sign + exponential_of(d);
}

std::string number_to_precision(double x, int p) {
  std::string sign = x < 0 ? "-" : "";
  if (x == 0) return sign + "0" + (p > 1 ? "." + std::string(p - 1, '0') : "");
  Decimal d = round_digits(exact_decimal(x), size_t(p));
  int e = d.exp;
  if (e < -6 || e >= p) return sign + exponential_of(d);
  if (e >= 0) {
    std::string out = d.digits.substr(0, e + 1);
    if (p > e + 1) out += "." + d.digits.substr(e + 1);
    return sign + out;
  }
  return sign + "0." + std::string(-e - 1, '0') + d.digits;
}

std::string number_to_radix_string(double value, int radix) {
  if (std::isnan(value)) return "NaN";
  if (std::isinf(value)) return value < 0 ? "-Infinity" : "Infinity";
  if (value == 0) return "0";
  bool negative = value < 0;
  if (negative) value = -value;
  double integer = std::floor(value);
  double fraction = value - integer;
  // Fraction digits until the rest is below half the gap to the next
  // float, so the text reads back as the same number.
  double delta = 0.5 * (std::nextafter(value, HUGE_VAL) - value);
  delta = std::max(std::nextafter(0.0, 1.0), delta);
  std::string frac;
  if (fraction >= delta) {
    do {
      fraction *= radix;
      delta *= radix;
      int digit = static_cast<int>(fraction);
      frac.push_back(kDigitChars[digit]);
      fraction -= digit;
      if (fraction > 0.5 || (fraction == 0.5 && (digit & 1))) {
        if (fraction + delta > 1) {
          // Round up, carrying through the digits written so far.
          for (;;) {
            if (frac.empty()) {
              integer += 1;
              break;
            }
            char c = frac.back();
            frac.pop_back();
            int dv = c > '9' ? c - 'a' + 10 : c - '0';
            if (dv + 1 < radix) {
              frac.push_back(kDigitChars[dv + 1]);
              break;
            }
          }
          break;
        }
      }
    } while (fraction >= delta);
  }
  std::string whole;
  // Above 2^53 the float's low digits are zeros of its exponent.
  while (integer / radix >= 9007199254740992.0) {
    integer /= radix;
    whole.push_back('0');
  }
  do {
    double rem = std::fmod(integer, radix);
    whole.push_back(kDigitChars[static_cast<int>(rem)]);
    integer = (integer - rem) / radix;
  } while (integer > 0);
  std::string out = negative ? "-" : "";
  out.append(whole.rbegin(), whole.rend());
  if (!frac.empty()) out += "." + frac;
  return out;
}

void install_number_prototype(Interp& interp) {
  auto proto = interp.intrinsics[Intrinsic::NumberPrototype];
  if (!proto) return;
  static constexpr MethodRow methods[] = {
      {"toExponential", native<number_to_exponential_native>, 1},
      {"toFixed", native<number_to_fixed_native>, 1},
      {"toPrecision", native<number_to_precision_native>, 1},
      {"toString", native<number_to_string_native>, 1},
      {"toLocaleString", native<number_to_locale_string_native>, 0},
      {"valueOf", native<number_value_of_native>, 0},
  };
  install_methods(interp, *proto, methods);
}

}  // namespace js
