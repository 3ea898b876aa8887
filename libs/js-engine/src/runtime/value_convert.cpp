// Conversions and equality used by the internal methods.
#include "js/value_convert.hpp"

#include <algorithm>
#include <cmath>

#include "js/interp.hpp"
#include "js/object.hpp"
#include "js/value_number.hpp"
#include "builtins/bigint/bigint.hpp"

namespace js {

namespace {

// Zero is the BigInt whose magnitude is empty, so a magnitude holding a lone zero entry would
// count as true in to_boolean. to_bigint keeps to this by leaving mag untouched for false.
bool bigint_is_zero(const BigInt& b) { return b.mag.empty(); }

}  // namespace

bool to_boolean(const JsValue& v) {
  switch (v.tag()) {
    case ValueTag::Bool: return v.as_bool();
    // 0 and -0 both compare equal to 0, but NaN equals nothing and needs its own test to come out
    // false.
    case ValueTag::Number: return !(v.as_number() == 0 || std::isnan(v.as_number()));
    case ValueTag::Str: return !v.as_string().empty();
    case ValueTag::BigInt: return !bigint_is_zero(v.as_bigint());
    case ValueTag::Function: case ValueTag::Object: case ValueTag::Symbol: return true;
    default: return false;
  }
}

// Turns an object or function into a primitive by running script, so it can throw or change other
// objects on the way; other values come straight back. A Symbol.toPrimitive method, when present,
// decides alone. Otherwise valueOf and toString are tried in the hint's order and the first
// primitive result wins.
Completion to_primitive(Interp& interp, const JsValue& v, PrimitiveHint hint) {
  if (!v.is_object_like()) return v;
  JsValue exotic = JS_TRY(get_v_symbol(interp, v, interp.well_known(WellKnown::ToPrimitive)));
  if (!exotic.is_nullish()) {
    if (!exotic.is_function()) return type_error("Symbol.toPrimitive is not a function");
    std::string_view name = hint == PrimitiveHint::Number ? "number" : hint == PrimitiveHint::String ? "string" : "default";
    JsValue arg[] = {JsValue::string(name)};
    JsValue r = JS_TRY(call_value(interp, exotic.as_function(), v, arg));
    // No fallback to valueOf or toString follows: an object result from the exotic method ends the
    // conversion.
    if (r.is_object_like()) return type_error("Cannot convert object to primitive value");
    return r;
  }
  const char* order[2] = {"valueOf", "toString"};
  // An object whose toString gives 'a' and whose valueOf gives 1 becomes 'a' under the String hint
  // and 1 under the others.
  if (hint == PrimitiveHint::String) std::swap(order[0], order[1]);
  for (const char* name : order) {
    JsValue method = JS_TRY(get_v(interp, v, name));
    if (method.is_function()) {
      JsValue r = JS_TRY(call_value(interp, method.as_function(), v, {}));
      // An object result is dropped without error and the next name is tried; a property that is
      // no function is skipped likewise.
      if (!r.is_object_like()) return r;
    }
  }
  return type_error("Cannot convert object to primitive value");
}

Result<double> string_to_number_charged(Interp& interp, const JsString& s) {
  constexpr uint64_t kPasses = 5;
  // The work is charged from the byte length before the parse starts, so the cost is accounted for
  // even if the text is no number: 1000 bytes charge 5000.
  JS_CHECK(charge_text_work(interp, kPasses * s.byte_size()));
  return string_to_number(s.view());
}

Result<double> to_number(Interp& interp, const JsValue& v) {
  switch (v.tag()) {
    case ValueTag::Undefined: return std::nan("");
    case ValueTag::Null: return 0.0;
    case ValueTag::Bool: return v.as_bool() ? 1.0 : 0.0;
    case ValueTag::Number: return v.as_number();
    case ValueTag::Str: return string_to_number_charged(interp, v.as_string());
    case ValueTag::Symbol: return type_error("Cannot convert a Symbol value to a number");
    case ValueTag::BigInt: return type_error(bigint_text::kToNumber);
    case ValueTag::Function: case ValueTag::Object: {
      JsValue p = JS_TRY(to_primitive(interp, v, PrimitiveHint::Number));
      // to_primitive returns only primitives, so this recursion goes one level deep. A Symbol or
      // BigInt that valueOf returned still throws there.
      return to_number(interp, p);
    }
    default: return std::nan("");
  }
}

Result<BigInt> to_bigint(Interp& interp, const JsValue& v) {
  JsValue p = JS_TRY(to_primitive(interp, v, PrimitiveHint::Number));
  switch (p.tag()) {
    case ValueTag::BigInt: return p.as_bigint();
    case ValueTag::Bool: {
      BigInt b;
      if (p.as_bool()) b.mag.push_back(1);
      return b;
    }
    case ValueTag::Str: {
      JS_CHECK(charge_bigint_work(interp, bigint_parse_work(p.as_string().byte_size(), 10)));
      auto b = bigint_from_string(p.as_string().view());
      if (!b) return syntax_error(std::string(bigint_text::kFromString));
      return *b;
    }
    // Even a whole number such as 1 is refused here, while true becomes 1 and the string '1' is
    // parsed.
    case ValueTag::Number: return type_error(std::string(bigint_text::kFromNumber));
    default: return type_error(std::string(bigint_text::kFromValue));
  }
}

// Takes no interpreter and runs no script: objects and functions get fixed texts, not the result
// of their own toString.
std::string primitive_text(const JsValue& v) {
  switch (v.tag()) {
    case ValueTag::Undefined: return "undefined";
    case ValueTag::Null: return "null";
    case ValueTag::Bool: return v.as_bool() ? "true" : "false";
    case ValueTag::Number: return number_to_string(v.as_number());
    case ValueTag::Str: return v.as_string().str();
    case ValueTag::BigInt: return bigint_to_string(v.as_bigint(), 10);
    case ValueTag::Symbol: return "Symbol()";
    case ValueTag::Function: return "function";
    case ValueTag::Object: return "[object Object]";
    default: return "";
  }
}

bool strict_equals(const JsValue& a, const JsValue& b) {
  if (a.tag() != b.tag()) return false;
  switch (a.tag()) {
    case ValueTag::Undefined: case ValueTag::Null: case ValueTag::Empty: return true;
    case ValueTag::Bool: return a.as_bool() == b.as_bool();
    // Plain double comparison: NaN differs from itself and 0 equals -0. same_value decides just
    // these two cases differently.
    case ValueTag::Number: return a.as_number() == b.as_number();
    case ValueTag::Str: return a.as_string() == b.as_string();
    case ValueTag::Function: return a.as_function() == b.as_function();
    case ValueTag::Object: return a.as_object() == b.as_object();
    case ValueTag::Symbol: return a.as_symbol() == b.as_symbol();
    case ValueTag::BigInt: return a.as_bigint() == b.as_bigint();
  }
  return false;
}

bool same_value(const JsValue& a, const JsValue& b) {
  if (a.is_number() && b.is_number()) {
    double x = a.as_number(), y = b.as_number();
    if (std::isnan(x) && std::isnan(y)) return true;
    // x == y alone would accept 0 against -0, so the sign bits must match too.
    return x == y && std::signbit(x) == std::signbit(y);
  }
  return strict_equals(a, b);
}

std::string_view typeof_name(const Interp& interp, const JsValue& v) {
  switch (v.tag()) {
    case ValueTag::Undefined: case ValueTag::Empty: return "undefined";
    case ValueTag::Null: return "object";
    case ValueTag::Bool: return "boolean";
    case ValueTag::Number: return "number";
    case ValueTag::Str: return "string";
    case ValueTag::Function: return "function";
    case ValueTag::Object: return "object";
    case ValueTag::Symbol: return "symbol";
    case ValueTag::BigInt: return "bigint";
  }
  return "undefined";
}

}  // namespace js
