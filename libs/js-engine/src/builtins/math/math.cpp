// The Math namespace: every function converts its arguments with ToNumber
// (so an object's valueOf runs and a BigInt is a TypeError). Math.random is
// absent: runs are deterministic.
#include <bit>
#include <cmath>

#include "builtins/number/number.hpp"
#include "js/heap.hpp"
#include "js/object.hpp"
#include "js/value_convert.hpp"

namespace js {

namespace {

using Unary = double (*)(double);

// The conversion happens here, so F only ever sees a plain double and an abrupt completion leaves
// before F runs. A missing argument reads as undefined, which converts to NaN. F is a template
// parameter so that each instantiation is a distinct function whose address native can take.
template <Unary F>
Completion math_unary(Interp& interp, const JsValue&, Args args) {
  return JsValue::number(F(JS_TRY(to_number(interp, args[0]))));
}

double js_abs(double x) { return std::fabs(x); }
double js_acos(double x) { return std::acos(x); }
double js_acosh(double x) { return std::acosh(x); }
double js_asin(double x) { return std::asin(x); }
double js_asinh(double x) { return std::asinh(x); }
double js_atan(double x) { return std::atan(x); }
double js_atanh(double x) { return std::atanh(x); }
// glibc's cbrt can miss by an ulp (cbrt(27) is not 3); the long double one rounds right.
double js_cbrt(double x) { return static_cast<double>(std::cbrt(static_cast<long double>(x))); }
double js_ceil(double x) { return std::ceil(x); }
// countl_zero needs an unsigned type, and its width fixes the result range at 0 to 32. An input of
// 1 gives 31; NaN and 0 both convert to 0 and give 32.
double js_clz32(double x) { return std::countl_zero(to_uint32(x)); }
double js_cos(double x) { return std::cos(x); }
double js_cosh(double x) { return std::cosh(x); }
double js_exp(double x) { return std::exp(x); }
double js_expm1(double x) { return std::expm1(x); }
double js_floor(double x) { return std::floor(x); }
double js_fround(double x) { return static_cast<double>(static_cast<float>(x)); }
double js_log(double x) { return std::log(x); }
double js_log10(double x) { return std::log10(x); }
double js_log1p(double x) { return std::log1p(x); }
double js_log2(double x) { return std::log2(x); }
double js_sin(double x) { return std::sin(x); }
double js_sinh(double x) { return std::sinh(x); }
double js_sqrt(double x) { return std::sqrt(x); }
double js_tan(double x) { return std::tan(x); }
double js_tanh(double x) { return std::tanh(x); }
double js_trunc(double x) { return std::trunc(x); }

double js_sign(double x) {
  // Returning x itself keeps NaN and the sign of zero, so -0 stays -0.
  if (std::isnan(x) || x == 0) return x;
  return x < 0 ? -1 : 1;
}

// The nearest half-precision value (ties to even), widened back.
double js_f16round(double x) {
  // Zero has to leave here: -0 is not below 0, so the last line would return it as +0. For NaN and
  // the infinities frexp leaves the exponent unspecified.
  if (std::isnan(x) || std::isinf(x) || x == 0) return x;
  double a = std::fabs(x);
  int e = 0;
  std::frexp(a, &e);  // a in [2^(e-1), 2^e)
  // The spacing of half-precision values near a: ten fraction bits below the leading bit 2^(e-1),
  // but never finer than the subnormal step 2^-24. For 2049, e is 12 and the quantum exponent is
  // 1, so the spacing is 2.
  int quantum = std::max(e - 1 - 10, -24);
  // Scaling by a power of two is exact here, so nearbyint does the only rounding, ties to even in
  // the default rounding mode. 2049 becomes 1024.5, rounds to 1024 and scales back to 2048.
  double r = std::ldexp(std::nearbyint(std::ldexp(a, -quantum)), quantum);
  // The overflow test comes after rounding: 65519 rounds down to 65504 and stays finite, while
  // 65520 is a tie that goes to 65536 and so becomes infinity.
  if (r > 65504) r = HUGE_VAL;
  return x < 0 ? -r : r;
}

// Round half up; -0 for values in [-0.5, 0).
double js_round(double x) {
  if (!std::isfinite(x) || x == 0 || std::trunc(x) == x) return x;
  // Without this case -0.3 would reach floor, give -1, and come out as +0 after adding 1.
  if (x < 0 && x >= -0.5) return -0.0;
  double f = std::floor(x);
  // Comparing the fraction avoids floor(x + 0.5), whose addition can itself round up:
  // 0.49999999999999994 + 0.5 is 1. Here -2.5 has floor -3 and fraction 0.5, giving -2.
  return x - f >= 0.5 ? f + 1 : f;
}

// Converts the whole list, left to right, before the caller looks at any value. Each valueOf
// therefore runs even when an earlier argument is NaN, and the first conversion that fails ends
// the call.
Result<std::vector<double>> numbers_of(Interp& interp, Args args) {
  std::vector<double> out;
  out.reserve(args.size());
  for (const JsValue& v : args) out.push_back(JS_TRY(to_number(interp, v)));
  return out;
}

Completion math_max(Interp& interp, const JsValue&, Args args) {
  auto xs = JS_TRY(numbers_of(interp, args));
  // The starting value is also the answer for an empty argument list.
  double r = -HUGE_VAL;
  for (double x : xs) {
    if (std::isnan(x)) return JsValue::number(x);
    // Zeros of either sign compare equal, so the second clause is what lets +0 replace -0,
    // whichever comes first.
    if (x > r || (x == 0 && r == 0 && !std::signbit(x))) r = x;
  }
  return JsValue::number(r);
}

Completion math_min(Interp& interp, const JsValue&, Args args) {
  auto xs = JS_TRY(numbers_of(interp, args));
  double r = HUGE_VAL;
  for (double x : xs) {
    if (std::isnan(x)) return JsValue::number(x);
    // The mirror of the zero rule in math_max: here -0 replaces +0.
    if (x < r || (x == 0 && r == 0 && std::signbit(x))) r = x;
  }
  return JsValue::number(r);
}

// Scaled by the largest magnitude so no square overflows or underflows;
// an infinity wins over NaN.
Completion math_hypot(Interp& interp, const JsValue&, Args args) {
  auto xs = JS_TRY(numbers_of(interp, args));
  double largest = 0;
  bool nan = false;
  for (double x : xs) {
    // An infinity can return at once, but a NaN is only noted, because a later infinity must still
    // win.
    if (std::isinf(x)) return JsValue::number(HUGE_VAL);
    if (std::isnan(x)) nan = true;
    else largest = std::max(largest, std::fabs(x));
  }
  if (nan) return JsValue::number(std::nan(""));
  // Covers no arguments as well as all zeros, and keeps the division below from being 0 / 0.
  if (largest == 0) return JsValue::number(0);
  double sum = 0, compensation = 0;
  for (double x : xs) {
    // For 3 and 4 the ratios are 0.75 and 1, their squares add up to 1.5625, the root is 1.25, and
    // multiplying by 4 gives 5.
    double r = x / largest;
    double term = r * r - compensation;
    double next = sum + term;
    // Kahan summation: this recovers the low bits lost in the addition so the next term can make
    // up for them. Algebraically it is zero, so simplifying the expression would remove the
    // correction.
    compensation = (next - sum) - term;
    sum = next;
  }
  return JsValue::number(std::sqrt(sum) * largest);
}

Completion math_atan2(Interp& interp, const JsValue&, Args args) {
  // Separate statements fix the order, y before x; C++ leaves the evaluation order of call
  // arguments unspecified.
  double y = JS_TRY(to_number(interp, args[0]));
  double x = JS_TRY(to_number(interp, args[1]));
  return JsValue::number(std::atan2(y, x));
}

// ECMAScript's Number::exponentiate: a NaN exponent, and a base of
// magnitude 1 with an infinite exponent, give NaN.
double exponentiate(double b, double e) {
  if (std::isnan(e)) return e;
  if (e == 0) return 1;
  // std::pow returns 1 for these inputs, as it does for a base of 1 with a NaN exponent, so both
  // are settled before the call.
  if ((b == 1 || b == -1) && std::isinf(e)) return std::nan("");
  return std::pow(b, e);
}

Completion math_pow(Interp& interp, const JsValue&, Args args) {
  double b = JS_TRY(to_number(interp, args[0]));
  double e = JS_TRY(to_number(interp, args[1]));
  return JsValue::number(exponentiate(b, e));
}

Completion math_imul(Interp& interp, const JsValue&, Args args) {
  // Unsigned multiplication wraps modulo 2^32, where signed overflow would be undefined. For -1
  // and 5 the product is 4294967291, which the cast reads as -5.
  uint32_t a = to_uint32(JS_TRY(to_number(interp, args[0])));
  uint32_t b = to_uint32(JS_TRY(to_number(interp, args[1])));
  return JsValue::number(static_cast<int32_t>(a * b));
}

}  // namespace

// Fills in an existing Math object, so the global object must already hold one; otherwise this
// returns without installing anything.
void install_math(Interp& interp) {
  if (!interp.global_object) return;
  auto math = get_own_data_value(interp.heap, *interp.global_object, "Math");
  if (!math || !math->is_object()) return;
  // Row order becomes property definition order. The last column is the function's reported
  // length, not a limit: max, min and hypot say 2 but take any number of arguments.
  static constexpr MethodRow methods[] = {
      {"abs", native<math_unary<js_abs>>, 1},       {"acos", native<math_unary<js_acos>>, 1},
      {"acosh", native<math_unary<js_acosh>>, 1},   {"asin", native<math_unary<js_asin>>, 1},
      {"asinh", native<math_unary<js_asinh>>, 1},   {"atan", native<math_unary<js_atan>>, 1},
      {"atanh", native<math_unary<js_atanh>>, 1},   {"atan2", native<math_atan2>, 2},
      {"ceil", native<math_unary<js_ceil>>, 1},     {"cbrt", native<math_unary<js_cbrt>>, 1},
      {"expm1", native<math_unary<js_expm1>>, 1},   {"clz32", native<math_unary<js_clz32>>, 1},
      {"cos", native<math_unary<js_cos>>, 1},       {"cosh", native<math_unary<js_cosh>>, 1},
      {"exp", native<math_unary<js_exp>>, 1},       {"floor", native<math_unary<js_floor>>, 1},
      {"fround", native<math_unary<js_fround>>, 1}, {"hypot", native<math_hypot>, 2},
      {"imul", native<math_imul>, 2},               {"log", native<math_unary<js_log>>, 1},
      {"log1p", native<math_unary<js_log1p>>, 1},   {"log2", native<math_unary<js_log2>>, 1},
      {"log10", native<math_unary<js_log10>>, 1},   {"max", native<math_max>, 2},
      {"min", native<math_min>, 2},                 {"pow", native<math_pow>, 2},
      {"round", native<math_unary<js_round>>, 1},   {"sign", native<math_unary<js_sign>>, 1},
      {"sin", native<math_unary<js_sin>>, 1},       {"sinh", native<math_unary<js_sinh>>, 1},
      {"sqrt", native<math_unary<js_sqrt>>, 1},     {"tan", native<math_unary<js_tan>>, 1},
      {"tanh", native<math_unary<js_tanh>>, 1},     {"trunc", native<math_unary<js_trunc>>, 1},
      {"f16round", native<math_unary<js_f16round>>, 1},
  };
  install_methods(interp, math->as_object(), methods);
}

}  // namespace js
