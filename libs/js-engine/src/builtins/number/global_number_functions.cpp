// The global functions isNaN, isFinite, parseInt and parseFloat.
#include <cmath>

#include "builtins/bigint/bigint.hpp"
#include "builtins/number/number.hpp"
#include "interp/eval_internal.hpp"
#include "js/engine.hpp"
#include "js/heap.hpp"
#include "js/object.hpp"
#include "js/value_convert.hpp"
#include "js/value_number.hpp"

namespace js {

namespace {

Completion is_nan_native(Interp& interp, const JsValue&, Args args) {
  return JsValue::boolean(std::isnan(JS_TRY(to_number(interp, args[0]))));
}

Completion is_finite_native(Interp& interp, const JsValue&, Args args) {
  return JsValue::boolean(std::isfinite(JS_TRY(to_number(interp, args[0]))));
}

int digit_of(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'z') return c - 'a' + 10;
  if (c >= 'A' && c <= 'Z') return c - 'A' + 10;
  return 99;
}

// The leading white space of a text skipped.
std::string_view skip_leading_space(std::string_view s) {
  std::string_view t = trim_js_space(s);
  // trim_js_space trims both ends; keep the tail as it was.
  return s.substr(t.empty() ? s.size() : static_cast<size_t>(t.data() - s.data()));
}

}  // namespace

// parseInt(string, radix): the digits' exact value, rounded once.
Completion parse_int_native(Interp& interp, const JsValue&, Args args) {
  JsString text = JS_TRY(to_js_string(interp, args[0]));
  int32_t r = to_int32(JS_TRY(to_number(interp, args[1])));
  JS_CHECK(charge_text_work(interp, text.byte_size()));  // the white space is trimmed from both ends
  const double nan = std::nan("");
  std::string_view s = skip_leading_space(text.view());
  double sign = 1;
  if (!s.empty() && (s[0] == '+' || s[0] == '-')) {
    if (s[0] == '-') sign = -1;
    s.remove_prefix(1);
  }
  bool strip_prefix = true;
  if (r != 0) {
    if (r < 2 || r > 36) return JsValue::number(nan);
    if (r != 16) strip_prefix = false;
  } else {
    r = 10;
  }
  if (strip_prefix && s.size() >= 2 && s[0] == '0' && (s[1] == 'x' || s[1] == 'X')) {
    s.remove_prefix(2);
    r = 16;
  }
  size_t end = 0;
  while (end < s.size() && digit_of(s[end]) < r) ++end;
  if (end == 0) return JsValue::number(nan);
  std::string_view digits = s.substr(0, end);
  double value;
  if (r == 10) {
    // Decimal digits read with one correct rounding (trimmed, checked, converted).
    JS_CHECK(charge_text_work(interp, 3 * digits.size()));
    value = string_to_number(digits);
  } else {
    JS_CHECK(charge_bigint_work(interp, bigint_parse_work(digits.size(), r)));
    auto b = bigint_parse_digits(digits, r);
    value = b ? bigint_to_f64(*b) : HUGE_VAL;  // beyond the BigInt cap is beyond every float
  }
  return JsValue::number(sign * value);
}

// parseFloat(string): the longest prefix that is a decimal literal.
Completion parse_float_native(Interp& interp, const JsValue&, Args args) {
  JsString text = JS_TRY(to_js_string(interp, args[0]));
  JS_CHECK(charge_text_work(interp, text.byte_size()));  // the white space is trimmed from both ends
  std::string_view s = skip_leading_space(text.view());
  size_t i = 0;
  if (i < s.size() && (s[i] == '+' || s[i] == '-')) ++i;
  if (s.substr(i, 8) == "Infinity") return JsValue::number(s[0] == '-' ? -HUGE_VAL : HUGE_VAL);
  auto is_digit = [&](size_t k) { return k < s.size() && s[k] >= '0' && s[k] <= '9'; };
  size_t start = i, int_digits = 0, frac_digits = 0;
  while (is_digit(i)) ++i, ++int_digits;
  if (i < s.size() && s[i] == '.' && (int_digits > 0 || is_digit(i + 1))) {
    ++i;
    while (is_digit(i)) ++i, ++frac_digits;
  }
  if (int_digits + frac_digits == 0) return JsValue::number(std::nan(""));
  (void)start;
  if (i < s.size() && (s[i] == 'e' || s[i] == 'E')) {
    size_t j = i + 1;
    if (j < s.size() && (s[j] == '+' || s[j] == '-')) ++j;
    if (is_digit(j)) {
      while (is_digit(j)) ++j;
      i = j;
    }
  }
  // The literal read again, as StringToNumber reads it (and charges it):
  // trimmed, checked, copied, converted.
  JS_CHECK(charge_text_work(interp, 5 * i));
  return JsValue::number(string_to_number(s.substr(0, i)));
}

void install_global_number_functions(Interp& interp) {
  if (!interp.global_object) return;
  const std::pair<std::string_view, NativeFn> functions[] = {
      {"parseInt", native<parse_int_native>},
      {"parseFloat", native<parse_float_native>},
      {"isNaN", native<is_nan_native>},
      {"isFinite", native<is_finite_native>},
  };
  for (const auto& [name, fn] : functions) {
    auto f = get_own_data_value(interp.heap, *interp.global_object, name);
    if (f && f->is_function()) set_function_native(interp, f->as_function(), fn);
  }
}

}  // namespace js
