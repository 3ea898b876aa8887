// Conversions, equality and the binary operators.
#include <cmath>

#include "eval_internal.hpp"
#include "js/engine.hpp"
#include "js/object.hpp"
#include "js/value_convert.hpp"
#include "js/value_number.hpp"

namespace js {

// An object is first reduced to a primitive with the string hint, then passed through again. That
// second pass still matters, since the primitive may be a Symbol, which is refused.
Result<JsString> to_js_string(Interp& interp, const JsValue& v) {
  if (v.is_string()) return v.as_string();
  if (v.is_symbol()) return type_error("Cannot convert a Symbol value to a string");
  if (v.is_object_like()) {
    JsValue p = JS_TRY(to_primitive(interp, v, PrimitiveHint::String));
    return to_js_string(interp, p);
  }
  return JsString(primitive_text(v));
}

// Symbols are tested after the conversion, because an object may convert to one and must then keep
// it as the key. Other values become text, so `o[1]` and `o["1"]` name the same property.
Result<PropertyKey> to_property_key(Interp& interp, const JsValue& v) {
  JsValue p = v;
  if (v.is_object_like()) p = JS_TRY(to_primitive(interp, v, PrimitiveHint::String));
  if (p.is_symbol()) return PropertyKey::symbol(p.as_symbol());
  JsString s = JS_TRY(to_js_string(interp, p));
  return PropertyKey(std::move(s));
}

Completion concat_strings(std::string_view a, std::string_view b) {
  // The sum is checked before anything is reserved, so an oversized result costs no allocation.
  if (a.size() + b.size() > kMaxStringBytes) return range_error("Invalid string length");
  std::string out;
  out.reserve(a.size() + b.size());
  out += a;
  out += b;
  return JsValue::string(JsString(out));
}

// Goes through the unsigned conversion so that large values wrap instead of overflowing a direct
// cast: 4294967295 becomes -1.
int32_t to_int32(double d) { return static_cast<int32_t>(to_uint32(d)); }

namespace {

bool is_numberish(const JsValue& v) { return v.is_number() || v.is_bool() || v.is_null() || v.is_undefined(); }

// The relation a < b of two primitives: true, false, or undefined (NaN).
Result<std::optional<bool>> less_than(Interp& interp, const JsValue& a, const JsValue& b) {
  // Two strings compare as text, not as numbers: "10" < "9" is true because '1' sorts before '9'.
  // If only one is a string, both are converted to numbers below.
  if (a.is_string() && b.is_string()) return a.as_string().view() < b.as_string().view();
  if (a.is_bigint() || b.is_bigint()) return type_error("Cannot mix BigInt and other types, use explicit conversions");
  double x = JS_TRY(to_number(interp, a));
  double y = JS_TRY(to_number(interp, b));
  if (std::isnan(x) || std::isnan(y)) return std::optional<bool>();
  return std::optional<bool>(x < y);
}

// The remainder takes the sign of the dividend, as fmod gives it: -5 and 3 yield -2. An infinite
// divisor returns x unchanged, and a zero x keeps its sign.
double js_mod(double x, double y) {
  if (std::isnan(x) || std::isnan(y) || std::isinf(x) || y == 0) return std::nan("");
  if (std::isinf(y)) return x;
  if (x == 0) return x;
  return std::fmod(x, y);
}

double js_pow(double x, double y) {
  if (std::isnan(y)) return std::nan("");
  if (y == 0) return 1;
  // C's pow returns 1 for a base of 1 or -1 with an infinite exponent, where JavaScript requires
  // NaN. The NaN exponent is handled above for the same reason, as pow(1, NaN) is also 1.
  if ((x == 1 || x == -1) && std::isinf(y)) return std::nan("");
  return std::pow(x, y);
}

}  // namespace

// Works by reducing mixed types step by step and comparing again. Booleans turn into numbers and
// objects into primitives, so the recursion ends; `true == "1"` becomes 1 == "1" and then 1 == 1.
Result<bool> loose_equals(Interp& interp, const JsValue& a, const JsValue& b) {
  if (a.tag() == b.tag()) return strict_equals(a, b);
  // null and undefined equal each other and nothing else. Settling this before the conversions
  // keeps `null == 0` false, although null converts to 0 as a number.
  if (a.is_nullish() && b.is_nullish()) return true;
  if (a.is_nullish() || b.is_nullish()) return false;
  if (a.is_number() && b.is_string()) return a.as_number() == string_to_number(b.as_string().view());
  if (a.is_string() && b.is_number()) return string_to_number(a.as_string().view()) == b.as_number();
  if (a.is_bool()) return loose_equals(interp, JsValue::number(a.as_bool() ? 1 : 0), b);
  if (b.is_bool()) return loose_equals(interp, a, JsValue::number(b.as_bool() ? 1 : 0));
  if (a.is_object_like() && !b.is_object_like()) {
    JsValue p = JS_TRY(to_primitive(interp, a, PrimitiveHint::Default));
    return loose_equals(interp, p, b);
  }
  if (b.is_object_like() && !a.is_object_like()) {
    JsValue p = JS_TRY(to_primitive(interp, b, PrimitiveHint::Default));
    return loose_equals(interp, a, p);
  }
  if (a.is_bigint() || b.is_bigint()) {
    const JsValue& big = a.is_bigint() ? a : b;
    const JsValue& other = a.is_bigint() ? b : a;
    double n = other.is_number() ? other.as_number() : other.is_string() ? string_to_number(other.as_string().view())
                                                                         : std::nan("");
    // A BigInt is a whole number, so a NaN, infinite or fractional operand cannot equal it: 1n
    // against "1.5" stops here.
    if (std::isnan(n) || std::isinf(n) || n != std::trunc(n)) return false;
    // Exact comparison through the decimal texts.
    return primitive_text(big) == primitive_text(JsValue::number(n)) && std::fabs(n) < 9007199254740992.0;
  }
  return false;
}

Completion apply_binary(Interp& interp, BinaryOp op, const JsValue& a, const JsValue& b) {
  switch (op) {
    case BinaryOp::Add: {
      // Both sides become primitives before the choice between joining and adding, since an object
      // may turn into a string. "1" + 2 gives "12", while 1 + null gives 1.
      JsValue pa = JS_TRY(to_primitive(interp, a, PrimitiveHint::Default));
      JsValue pb = JS_TRY(to_primitive(interp, b, PrimitiveHint::Default));
      if (pa.is_string() || pb.is_string()) {
        JsString sa = JS_TRY(to_js_string(interp, pa));
        JsString sb = JS_TRY(to_js_string(interp, pb));
        // With one side empty the other is reused without building a new string. Both have been
        // converted by now, so "" plus a Symbol has already failed.
        if (sb.empty()) return JsValue::string(sa);
        if (sa.empty()) return JsValue::string(sb);
        return concat_strings(sa.view(), sb.view());
      }
      if (pa.is_bigint() || pb.is_bigint()) {
        if (pa.is_bigint() && pb.is_bigint()) return type_error("BigInt arithmetic is not available in this build");
        return type_error("Cannot mix BigInt and other types, use explicit conversions");
      }
      double x = JS_TRY(to_number(interp, pa));
      double y = JS_TRY(to_number(interp, pb));
      return JsValue::number(x + y);
    }
    case BinaryOp::Eq: return JsValue::boolean(JS_TRY(loose_equals(interp, a, b)));
    case BinaryOp::NotEq: return JsValue::boolean(!JS_TRY(loose_equals(interp, a, b)));
    case BinaryOp::StrictEq: return JsValue::boolean(strict_equals(a, b));
    case BinaryOp::StrictNotEq: return JsValue::boolean(!strict_equals(a, b));
    case BinaryOp::Lt: case BinaryOp::Gt: case BinaryOp::LtEq: case BinaryOp::GtEq: {
      // The operands are converted in source order here, so swapping them for the less_than calls
      // below does not change which one's conversion code runs first.
      JsValue pa = JS_TRY(to_primitive(interp, a, PrimitiveHint::Number));
      JsValue pb = JS_TRY(to_primitive(interp, b, PrimitiveHint::Number));
      std::optional<bool> r;
      if (op == BinaryOp::Lt) r = JS_TRY(less_than(interp, pa, pb));
      else if (op == BinaryOp::Gt) r = JS_TRY(less_than(interp, pb, pa));
      else if (op == BinaryOp::LtEq) {
        // a <= b is computed as not (b < a): for 3 and 3, less_than gives false and the result is
        // true. Only a present answer is inverted; with NaN it stays empty and ends as false.
        r = JS_TRY(less_than(interp, pb, pa));
        if (r) r = !*r;
      } else {
        r = JS_TRY(less_than(interp, pa, pb));
        if (r) r = !*r;
      }
      return JsValue::boolean(r.value_or(false));
    }
    case BinaryOp::In: {
      if (!b.is_object_like())
        return type_error("Cannot use 'in' to search a non-object (" + display_value(b) + ")");
      PropertyKey key = JS_TRY(to_property_key(interp, a));
      return JsValue::boolean(JS_TRY(has_property_key(interp, b, key)));
    }
    case BinaryOp::Instanceof: {
      if (!b.is_function()) return type_error("right-hand side of 'instanceof' is not callable");
      // A primitive on the left is never an instance, and this is settled before "prototype" is
      // read from the right side.
      if (!a.is_object_like()) return JsValue::boolean(false);
      JsValue proto = JS_TRY(get_v(interp, b, "prototype"));
      if (!proto.is_object_like()) return type_error("'instanceof' constructor has a non-object 'prototype'");
      // The walk starts at the prototype of a, not at a itself, so an object is not an instance
      // merely by being the constructor's prototype.
      JsValue cur = JS_TRY(get_prototype_of(interp, a));
      while (cur.is_object_like()) {
        // This loop does not pass through eval, so it charges its own steps to keep a long
        // prototype chain within the step limit.
        JS_CHECK(charge_step(interp));
        if (strict_equals(cur, proto)) return JsValue::boolean(true);
        cur = JS_TRY(get_prototype_of(interp, cur));
      }
      return JsValue::boolean(false);
    }
    default: break;
  }
  // The numeric operators.
  JsValue pa = JS_TRY(to_primitive(interp, a, PrimitiveHint::Number));
  JsValue pb = JS_TRY(to_primitive(interp, b, PrimitiveHint::Number));
  // BigInts are looked for after both conversions, because an object operand may have produced
  // one.
  if (pa.is_bigint() || pb.is_bigint()) {
    if (pa.is_bigint() && pb.is_bigint()) return type_error("BigInt arithmetic is not available in this build");
    return type_error("Cannot mix BigInt and other types, use explicit conversions");
  }
  double x = JS_TRY(to_number(interp, pa));
  double y = JS_TRY(to_number(interp, pb));
  switch (op) {
    case BinaryOp::Sub: return JsValue::number(x - y);
    case BinaryOp::Mul: return JsValue::number(x * y);
    // Division by zero needs no special case under IEEE doubles: 1 / 0 is Infinity and 0 / 0 is
    // NaN.
    case BinaryOp::Div: return JsValue::number(x / y);
    case BinaryOp::Mod: return JsValue::number(js_mod(x, y));
    case BinaryOp::Exp: return JsValue::number(js_pow(x, y));
    case BinaryOp::BitAnd: return JsValue::number(to_int32(x) & to_int32(y));
    case BinaryOp::BitOr: return JsValue::number(to_int32(x) | to_int32(y));
    case BinaryOp::BitXor: return JsValue::number(to_int32(x) ^ to_int32(y));
    case BinaryOp::Shl:
      // The count is taken modulo 32, so `1 << 33` shifts by 1 and gives 2. Shifting the unsigned
      // form and casting afterwards lets bits reach the sign: `1 << 31` is -2147483648.
      return JsValue::number(static_cast<int32_t>(to_uint32(x) << (to_uint32(y) & 31)));
    case BinaryOp::Shr: return JsValue::number(to_int32(x) >> (to_uint32(y) & 31));
    // Unlike Shr, which copies the sign bit so that `-8 >> 1` is -4, this shifts in zeros and
    // stays unsigned: `-1 >>> 0` is 4294967295.
    case BinaryOp::UShr: return JsValue::number(static_cast<double>(to_uint32(x) >> (to_uint32(y) & 31)));
    default: break;
  }
  (void)is_numberish;
  return type_error("unsupported operator");
}

}  // namespace js
