// Conversions, equality and the binary operators.
#include <algorithm>
#include <cmath>
#include <optional>

#include "builtins/bigint/bigint.hpp"
#include "interp/eval_internal.hpp"
#include "js/engine.hpp"
#include "js/object.hpp"
#include "js/value_convert.hpp"
#include "js/value_number.hpp"

namespace js {

namespace {
// Keys up to this size are hashed for free, as part of the step that uses them.
constexpr size_t kFreeKeyBytes = 1024;
}  // namespace

Result<JsString> to_js_string(Interp& interp, const JsValue& v) {
  if (v.is_string()) return v.as_string();
  if (v.is_symbol()) return type_error("Cannot convert a Symbol value to a string");
  if (v.is_object_like()) {
    JsValue p = JS_TRY(to_primitive(interp, v, PrimitiveHint::String));
    return to_js_string(interp, p);
  }
  if (v.is_bigint()) JS_CHECK(charge_bigint_work(interp, bigint_to_string_work(v.as_bigint().mag.size(), 10)));
  return JsString(primitive_text(v));
}

Result<PropertyKey> to_property_key(Interp& interp, const JsValue& v) {
  JsValue p = v;
  if (v.is_object_like()) p = JS_TRY(to_primitive(interp, v, PrimitiveHint::String));
  if (p.is_symbol()) return PropertyKey::symbol(p.as_symbol());
  JsString s = JS_TRY(to_js_string(interp, p));
  // A key is hashed (and, when new, copied) whole: a long one costs steps.
  if (s.byte_size() > kFreeKeyBytes) JS_CHECK(charge_steps(interp, s.byte_size() / kStringBytesPerStep));
  return PropertyKey(std::move(s));
}

Completion concat_strings(Interp& interp, const JsString& a, const JsString& b, JsString::LeftHandle left) {
  if (a.byte_size() + b.byte_size() > kMaxStringBytes) return range_error("Invalid string length");
  return JsValue::string(JsString::concat(a, b, interp.strings, left));
}

int32_t to_int32(double d) { return static_cast<int32_t>(number_word(d)); }

namespace {

bool is_numberish(const JsValue& v) { return v.is_number() || v.is_bool() || v.is_null() || v.is_undefined(); }

// Reads the code point that starts at byte i (strings hold UTF-8, lone
// surrogates in their three-byte form) and moves i past it.
uint32_t next_code_point(std::string_view s, size_t& i) {
  auto byte = [&](size_t k) { return k < s.size() ? static_cast<uint8_t>(s[k]) & 0x3Fu : 0u; };
  uint8_t c = static_cast<uint8_t>(s[i]);
  uint32_t cp;
  size_t len;
  if (c < 0x80) cp = c, len = 1;
  else if ((c >> 5) == 6) cp = (c & 0x1Fu) << 6 | byte(i + 1), len = 2;
  else if ((c >> 4) == 14) cp = (c & 0x0Fu) << 12 | byte(i + 1) << 6 | byte(i + 2), len = 3;
  else cp = (c & 0x07u) << 18 | byte(i + 1) << 12 | byte(i + 2) << 6 | byte(i + 3), len = 4;
  i += len;
  return cp;
}

// The UTF-16 code units of a string from a code-point boundary on.
struct CodeUnits {
  std::string_view s;
  size_t pos;
  uint32_t trail = 0;  // the low surrogate still to give, or 0
  bool next(uint32_t& unit) {
    if (trail) {
      unit = trail;
      trail = 0;
      return true;
    }
    if (pos >= s.size()) return false;
    uint32_t cp = next_code_point(s, pos);
    if (cp < 0x10000) {
      unit = cp;
    } else {
      unit = 0xD800 + ((cp - 0x10000) >> 10);
      trail = 0xDC00 + ((cp - 0x10000) & 0x3FF);
    }
    return true;
  }
};

}  // namespace

bool utf16_less_past(std::string_view a, std::string_view b, size_t i) {
  // Both texts agree up to i, so they share the code point boundary before it.
  while (i > 0 && (static_cast<uint8_t>(a[i]) & 0xC0) == 0x80) --i;
  CodeUnits x{a, i}, y{b, i};
  for (;;) {
    uint32_t ux, uy;
    bool more_x = x.next(ux), more_y = y.next(uy);
    if (!more_x || !more_y) return !more_x && more_y;
    if (ux != uy) return ux < uy;
  }
}

int bigint_compare(const BigInt& a, const BigInt& b) {
  if (a.negative != b.negative) return a.negative ? -1 : 1;
  int sign = a.negative ? -1 : 1;
  if (a.mag.size() != b.mag.size()) return a.mag.size() < b.mag.size() ? -sign : sign;
  for (size_t k = a.mag.size(); k-- > 0;)
    if (a.mag[k] != b.mag[k]) return a.mag[k] < b.mag[k] ? -sign : sign;
  return 0;
}

std::optional<int> bigint_compare_number(const BigInt& a, double d) {
  if (std::isnan(d)) return std::nullopt;
  if (std::isinf(d)) return d > 0 ? -1 : 1;
  // The integral part of d as a BigInt: every finite double's integral part
  // splits into 32-bit limbs exactly.
  double t = std::trunc(d);
  BigInt whole;
  whole.negative = t < 0;
  for (double m = std::fabs(t); m > 0;) {
    double limb = std::fmod(m, 4294967296.0);
    whole.mag.push_back(static_cast<uint32_t>(limb));
    m = (m - limb) / 4294967296.0;
  }
  if (whole.mag.empty()) whole.negative = false;
  int c = bigint_compare(a, whole);
  if (c != 0 || d == t) return c;
  return d > t ? -1 : 1;  // a equals the integral part, d lies beyond it
}

namespace {

// A BigInt from a string operand, or nothing when the text is no BigInt.
std::optional<BigInt> string_bigint(Interp& interp, const JsValue& s) {
  auto b = to_bigint(interp, s);
  if (!b) return std::nullopt;
  return *b;
}

// The order of a against b when at least one is a BigInt: -1, 0, 1, or
// nothing when they are unordered (NaN, or a text that is no BigInt).
Result<std::optional<int>> compare_with_bigint(Interp& interp, const JsValue& a, const JsValue& b) {
  if (a.is_bigint() && b.is_bigint()) return std::optional<int>(bigint_compare(a.as_bigint(), b.as_bigint()));
  if (a.is_bigint()) {
    if (b.is_string()) {
      auto nb = string_bigint(interp, b);
      if (!nb) return std::optional<int>();
      return std::optional<int>(bigint_compare(a.as_bigint(), *nb));
    }
    double y = JS_TRY(to_number(interp, b));
    return bigint_compare_number(a.as_bigint(), y);
  }
  auto reversed = JS_TRY(compare_with_bigint(interp, b, a));
  if (reversed) *reversed = -*reversed;
  return reversed;
}

// The relation a < b of two primitives other than two strings: true,
// false, or undefined (NaN).
Result<std::optional<bool>> less_than(Interp& interp, const JsValue& a, const JsValue& b) {
  if (a.is_bigint() || b.is_bigint()) {
    auto order = JS_TRY(compare_with_bigint(interp, a, b));
    if (!order) return std::optional<bool>();
    return std::optional<bool>(*order < 0);
  }
  double x = JS_TRY(to_number(interp, a));
  double y = JS_TRY(to_number(interp, b));
  if (std::isnan(x) || std::isnan(y)) return std::optional<bool>();
  return std::optional<bool>(x < y);
}

// `<`, `>`, `<=` or `>=` over two primitives.
Completion relation(Interp& interp, BinaryOp op, const JsValue& pa, const JsValue& pb) {
  if (pa.is_string() && pb.is_string()) return string_relation(interp, op, pa.as_string(), pb.as_string());
  std::optional<bool> r;
  if (op == BinaryOp::Lt) r = JS_TRY(less_than(interp, pa, pb));
  else if (op == BinaryOp::Gt) r = JS_TRY(less_than(interp, pb, pa));
  else if (op == BinaryOp::LtEq) {
    r = JS_TRY(less_than(interp, pb, pa));
    if (r) r = !*r;
  } else {
    r = JS_TRY(less_than(interp, pa, pb));
    if (r) r = !*r;
  }
  return JsValue::boolean(r.value_or(false));
}

double js_pow(double x, double y) {
  if (std::isnan(y)) return std::nan("");
  if (y == 0) return 1;
  if ((x == 1 || x == -1) && std::isinf(y)) return std::nan("");
  return std::pow(x, y);
}

}  // namespace

double js_mod(double x, double y) {
  if (std::isnan(x) || std::isnan(y) || std::isinf(x) || y == 0) return std::nan("");
  if (std::isinf(y)) return x;
  if (x == 0) return x;
  return std::fmod(x, y);
}

bool number_operator_rest(BinaryOp op, double x, double y, JsValue& out) { return number_operator(op, x, y, out); }

Result<bool> loose_equals(Interp& interp, const JsValue& a, const JsValue& b) {
  if (a.tag() == b.tag()) {
    JS_CHECK(charge_equality(interp, a, b));
    return strict_equals(a, b);
  }
  if (a.is_nullish() && b.is_nullish()) return true;
  if (a.is_nullish() || b.is_nullish()) return false;
  if (a.is_number() && b.is_string()) return a.as_number() == JS_TRY(string_to_number_charged(interp, b.as_string()));
  if (a.is_string() && b.is_number()) return JS_TRY(string_to_number_charged(interp, a.as_string())) == b.as_number();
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
    if (other.is_number()) return bigint_compare_number(big.as_bigint(), other.as_number()) == std::optional<int>(0);
    if (other.is_string()) {
      auto n = string_bigint(interp, other);
      return n && bigint_compare(big.as_bigint(), *n) == 0;
    }
    return false;
  }
  return false;
}

namespace {

// OrdinaryHasInstance: a bound function stands for its target; otherwise the
// value's prototype chain is searched for the function's "prototype".
Completion ordinary_has_instance(Interp& interp, JsValue ctor, const JsValue& value) {
  while (ctor.is_function()) {
    const auto* bound = std::get_if<fn::Bound>(&interp.functions[ctor.as_function()]);
    if (!bound) break;
    JS_CHECK(charge_step(interp));
    ctor = JsValue::function(bound->target);
  }
  if (!ctor.is_function()) return type_error("right-hand side of 'instanceof' is not callable");
  if (!value.is_object_like()) return JsValue::boolean(false);
  JsValue proto = JS_TRY(get_v(interp, ctor, "prototype"));
  if (!proto.is_object_like()) return type_error("'instanceof' constructor has a non-object 'prototype'");
  JsValue cur = JS_TRY(get_prototype_of(interp, value));
  while (cur.is_object_like()) {
    JS_CHECK(charge_step(interp));
    if (strict_equals(cur, proto)) return JsValue::boolean(true);
    cur = JS_TRY(get_prototype_of(interp, cur));
  }
  return JsValue::boolean(false);
}

// InstanceofOperator: the right side's Symbol.hasInstance method decides
// when it has one.
Completion instance_of(Interp& interp, const JsValue& value, const JsValue& target) {
  if (!target.is_object_like()) return type_error("right-hand side of 'instanceof' is not callable");
  JsValue method = JS_TRY(get_v_symbol(interp, target, interp.well_known(WellKnown::HasInstance)));
  if (!method.is_nullish()) {
    if (!method.is_function()) return type_error("Symbol.hasInstance is not a function");
    // Function.prototype's own method is OrdinaryHasInstance itself: run it here.
    if (auto fproto = interp.intrinsics[Intrinsic::FunctionPrototype]) {
      auto standard = get_own_symbol_property(interp.heap, *fproto, interp.well_known(WellKnown::HasInstance));
      if (standard && standard->is_data() && strict_equals(standard->value, method))
        return ordinary_has_instance(interp, target, value);
    }
    JsValue args[] = {value};
    JsValue r = JS_TRY(call_value(interp, method.as_function(), target, args));
    return JsValue::boolean(to_boolean(r));
  }
  return ordinary_has_instance(interp, target, value);
}

Completion bigint_result(std::optional<BigInt> r) {
  if (!r) return range_error(bigint_text::kTooLarge);
  return JsValue::bigint(std::move(*r));
}

// The shift operators on BigInts: the count's sign picks the direction.
Completion bigint_shift(Interp& interp, const BigInt& x, const BigInt& count, bool left) {
  // Zero shifted any distance is zero: no work to charge, however large the count.
  if (count.mag.empty() || x.mag.empty()) return JsValue::bigint(x);
  if (count.negative) left = !left;
  bool huge = count.mag.size() > 2;
  uint64_t n = huge ? ~uint64_t(0) : count.mag[0] | (count.mag.size() > 1 ? uint64_t(count.mag[1]) << 32 : 0);
  if (left) {
    if (huge || n > kMaxBigIntBits) return range_error(bigint_text::kTooLarge);
    JS_CHECK(charge_bigint_work(interp, x.mag.size() + n / 32));
    return bigint_result(bigint_shl(x, n));
  }
  JS_CHECK(charge_bigint_work(interp, x.mag.size()));
  return JsValue::bigint(bigint_shr(x, n));
}

// The numeric binary operators on two BigInts. Every operation is charged
// for its limb work before it runs; a result above the size cap is refused
// before it is computed.
Completion bigint_binary(Interp& interp, BinaryOp op, const BigInt& x, const BigInt& y) {
  const size_t lx = x.mag.size(), ly = y.mag.size();
  switch (op) {
    case BinaryOp::Add: case BinaryOp::Sub:
      JS_CHECK(charge_bigint_work(interp, std::max(lx, ly)));
      return bigint_result(op == BinaryOp::Add ? bigint_add(x, y) : bigint_sub(x, y));
    case BinaryOp::Mul:
      if (lx && ly && lx + ly - 1 > kMaxBigIntLimbs) return range_error(bigint_text::kTooLarge);
      JS_CHECK(charge_bigint_work(interp, bigint_mul_work(lx, ly)));
      return bigint_result(bigint_mul(x, y));
    case BinaryOp::Div: case BinaryOp::Mod: {
      if (y.mag.empty()) return range_error(bigint_text::kDivisionByZero);
      JS_CHECK(charge_bigint_work(interp, bigint_div_work(lx, ly)));
      auto qr = bigint_div_rem(x, y);
      return JsValue::bigint(op == BinaryOp::Div ? std::move(qr->first) : std::move(qr->second));
    }
    case BinaryOp::Exp: {
      if (y.negative) return range_error(bigint_text::kBadExponent);
      uint64_t bits = bigint_bit_length(x);
      if (ly == 1 && bits > 1 && (bits - 1) * y.mag[0] + 1 <= kMaxBigIntBits)
        JS_CHECK(charge_bigint_work(interp, bigint_pow_work(lx, y.mag[0])));
      auto r = bigint_pow(x, y);
      if (!r) return range_error(bigint_text::kBadExponent);
      return JsValue::bigint(std::move(*r));
    }
    case BinaryOp::BitAnd: case BinaryOp::BitOr: case BinaryOp::BitXor:
      JS_CHECK(charge_bigint_work(interp, std::max(lx, ly)));
      return JsValue::bigint(bigint_bitwise(
          x, y, op == BinaryOp::BitAnd ? BitOp::And : op == BinaryOp::BitOr ? BitOp::Or : BitOp::Xor));
    case BinaryOp::Shl: return bigint_shift(interp, x, y, true);
    case BinaryOp::Shr: return bigint_shift(interp, x, y, false);
    case BinaryOp::UShr: return type_error(bigint_text::kNoUnsignedShift);
    default: break;
  }
  return type_error("unsupported operator");
}

}  // namespace

namespace {

// A copy too short for a step charges none; the ceilings are then tested at
// the next checkpoint, as for any other small growth.
Result<void> charge_concat_copy(Interp& interp, size_t copied) {
  if (copied >= kStringBytesPerStep) return charge_steps(interp, copied / kStringBytesPerStep);
  return {};
}

// `a + b` once both sides are strings.
Completion add_strings(Interp& interp, const JsString& a, const JsString& b, JsString::LeftHandle left) {
  if (b.empty()) return JsValue::string(a);
  if (a.empty()) return JsValue::string(b);
  JS_CHECK(charge_concat_copy(interp, JsString::concat_copy_bytes(a, b)));
  return concat_strings(interp, a, b, left);
}

// `s + t` (or `t + s` when `text_first`) for a non-empty s and a text t
// that stands for a string not made (a number's digits, a literal's text):
// what add_strings gives for s and t's string, with the same charges, t's
// bytes going straight into the result.
Completion add_text(Interp& interp, const JsString& s, const JsString::Text& t, bool text_first,
                    JsString::LeftHandle left) {
  JS_CHECK(charge_concat_copy(interp, text_first ? t.view.size() + s.byte_size()
                                                 : JsString::concat_copy_bytes(s, t.view.size())));
  if (s.byte_size() + t.view.size() > kMaxStringBytes) return range_error("Invalid string length");
  return JsValue::string(text_first ? JsString::concat(t, s, interp.strings)
                                    : JsString::concat(s, t, interp.strings, left));
}

// `s + n` (or `n + s` when `number_first`) for a number whose text is
// `digits`, as add_text works it out.
Completion add_number_text(Interp& interp, const JsString& s, std::string_view digits, bool number_first,
                           JsString::LeftHandle left) {
  // The number's string, like every number made text, is not counted.
  if (s.empty()) return JsValue::string(JsString(digits));
  return add_text(interp, s, JsString::ascii_text(digits), number_first, left);
}

}  // namespace

LiteralOperand::LiteralOperand(Interp& interp, const StringExpr& lit) noexcept
    : interp_(interp), lit_(lit), held_(JsString::counted_bytes(lit.value)) {
  interp.strings.hold(held_);
}

JsValue LiteralOperand::made() {
  JsValue v = JsValue::string(JsString(lit_.value, lit_.shape, interp_.strings));
  interp_.strings.give_back(held_);
  held_ = 0;
  return v;
}

Completion LiteralOperand::add(const JsValue& other, bool literal_first, JsString::LeftHandle left) {
  const JsString::Text text{lit_.value, lit_.shape};
  if (other.is_string()) {
    // As add_strings: an empty side gives the other side.
    if (text.view.empty()) return other;
    if (other.as_string().empty()) return made();
    return add_text(interp_, other.as_string(), text, literal_first, left);
  }
  char digits[24];
  if (other.is_number())
    if (std::string_view d = whole_number_text(other.as_number(), digits); !d.empty()) {
      // As add_number_text with the literal's string for s.
      if (text.view.empty()) return JsValue::string(JsString(d));
      JS_CHECK(charge_concat_copy(interp_, text.view.size() + d.size()));
      if (text.view.size() + d.size() > kMaxStringBytes) return range_error("Invalid string length");
      const JsString::Text number = JsString::ascii_text(d);
      return JsValue::string(literal_first ? JsString::concat(text, number, interp_.strings)
                                           : JsString::concat(number, text, interp_.strings));
    }
  JsValue s = made();
  return literal_first ? apply_binary(interp_, BinaryOp::Add, s, other, JsString::LeftHandle::Dropped)
                       : apply_binary(interp_, BinaryOp::Add, other, s, left);
}

Completion apply_binary(Interp& interp, BinaryOp op, const JsValue& a, const JsValue& b, JsString::LeftHandle left) {
  // Two numbers: no conversion can run, so the arithmetic and comparisons
  // are done at once.
  if (a.is_number() && b.is_number())
    if (JsValue v; number_operator(op, a.as_number(), b.as_number(), v)) return v;
  switch (op) {
    case BinaryOp::Add: {
      // Strings and numbers are primitives already: a string joins another
      // string, or a whole number's digits, at once.
      if (a.is_string() && b.is_string()) return add_strings(interp, a.as_string(), b.as_string(), left);
      char digits[24];
      if (a.is_string() && b.is_number())
        if (std::string_view text = whole_number_text(b.as_number(), digits); !text.empty())
          return add_number_text(interp, a.as_string(), text, false, left);
      if (a.is_number() && b.is_string())
        if (std::string_view text = whole_number_text(a.as_number(), digits); !text.empty())
          return add_number_text(interp, b.as_string(), text, true, JsString::LeftHandle::Kept);
      JsValue pa = JS_TRY(to_primitive(interp, a, PrimitiveHint::Default));
      JsValue pb = JS_TRY(to_primitive(interp, b, PrimitiveHint::Default));
      if (pa.is_string() || pb.is_string()) {
        JsString sa = JS_TRY(to_js_string(interp, pa));
        JsString sb = JS_TRY(to_js_string(interp, pb));
        return add_strings(interp, sa, sb, JsString::LeftHandle::Dropped);
      }
      if (pa.is_bigint() || pb.is_bigint()) {
        if (pa.is_bigint() && pb.is_bigint()) return bigint_binary(interp, op, pa.as_bigint(), pb.as_bigint());
        if (pa.is_symbol() || pb.is_symbol()) JS_CHECK(to_number(interp, pa.is_symbol() ? pa : pb));
        return type_error(bigint_text::kMixed);
      }
      double x = JS_TRY(to_number(interp, pa));
      double y = JS_TRY(to_number(interp, pb));
      return JsValue::number(x + y);
    }
    case BinaryOp::Eq: return JsValue::boolean(JS_TRY(loose_equals(interp, a, b)));
    case BinaryOp::NotEq: return JsValue::boolean(!JS_TRY(loose_equals(interp, a, b)));
    case BinaryOp::StrictEq: JS_CHECK(charge_equality(interp, a, b)); return JsValue::boolean(strict_equals(a, b));
    case BinaryOp::StrictNotEq: JS_CHECK(charge_equality(interp, a, b)); return JsValue::boolean(!strict_equals(a, b));
    case BinaryOp::Lt: case BinaryOp::Gt: case BinaryOp::LtEq: case BinaryOp::GtEq: {
      // Two strings are primitives already: nothing to convert.
      if (a.is_string() && b.is_string()) return string_relation(interp, op, a.as_string(), b.as_string());
      JsValue pa = JS_TRY(to_primitive(interp, a, PrimitiveHint::Number));
      JsValue pb = JS_TRY(to_primitive(interp, b, PrimitiveHint::Number));
      return relation(interp, op, pa, pb);
    }
    case BinaryOp::In: {
      if (!b.is_object_like())
        return type_error("Cannot use 'in' to search a non-object (" + std::string(typeof_name(interp, b)) + ")");
      PropertyKey key = JS_TRY(to_property_key(interp, a));
      return JsValue::boolean(JS_TRY(has_property_key(interp, b, key)));
    }
    case BinaryOp::Instanceof: return instance_of(interp, a, b);
    default: break;
  }
  // The numeric operators. ToNumeric of the left operand completes (a Symbol
  // fails there) before the right operand is converted.
  JsValue pa = JS_TRY(to_primitive(interp, a, PrimitiveHint::Number));
  if (pa.is_symbol()) JS_CHECK(to_number(interp, pa));
  JsValue pb = JS_TRY(to_primitive(interp, b, PrimitiveHint::Number));
  if (pa.is_bigint() || pb.is_bigint()) {
    if (pa.is_bigint() && pb.is_bigint()) return bigint_binary(interp, op, pa.as_bigint(), pb.as_bigint());
    // ToNumeric of the other operand fails first for a Symbol.
    if (pa.is_symbol() || pb.is_symbol()) JS_CHECK(to_number(interp, pa.is_symbol() ? pa : pb));
    return type_error(bigint_text::kMixed);
  }
  double x = JS_TRY(to_number(interp, pa));
  double y = JS_TRY(to_number(interp, pb));
  if (op == BinaryOp::Exp) return JsValue::number(js_pow(x, y));
  if (double d; number_arithmetic(op, x, y, d)) return JsValue::number(d);
  (void)is_numberish;
  return type_error("unsupported operator");
}

}  // namespace js
