// Conversions and equality used by the internal methods.
#include "js/value_convert.hpp"

#include <algorithm>
#include <cmath>

#include "js/interp.hpp"
#include "js/object.hpp"
#include "js/value_number.hpp"

namespace js {

namespace {

bool bigint_is_zero(const BigInt& b) { return b.mag.empty(); }

std::string bigint_text(const BigInt& b) {
  if (b.mag.empty()) return "0";
  std::vector<uint32_t> mag = b.mag;
  std::string out;
  while (!mag.empty()) {
    uint64_t rem = 0;
    for (size_t i = mag.size(); i-- > 0;) {
      uint64_t cur = (rem << 32) | mag[i];
      mag[i] = static_cast<uint32_t>(cur / 1000000000u);
      rem = cur % 1000000000u;
    }
    while (!mag.empty() && mag.back() == 0) mag.pop_back();
    std::string chunk = std::to_string(rem);
    if (!mag.empty()) chunk.insert(0, 9 - chunk.size(), '0');
    out.insert(0, chunk);
  }
  return b.negative ? "-" + out : out;
}

std::optional<BigInt> parse_bigint(std::string_view s) {
  while (!s.empty() && (s.front() == ' ' || s.front() == '\t' || s.front() == '\n' || s.front() == '\r')) s.remove_prefix(1);
  while (!s.empty() && (s.back() == ' ' || s.back() == '\t' || s.back() == '\n' || s.back() == '\r')) s.remove_suffix(1);
  BigInt out;
  if (s.empty()) return out;
  int radix = 10;
  bool negative = false;
  if (s.size() > 2 && s[0] == '0' && (s[1] == 'x' || s[1] == 'X' || s[1] == 'o' || s[1] == 'O' || s[1] == 'b' || s[1] == 'B')) {
    radix = (s[1] == 'x' || s[1] == 'X') ? 16 : (s[1] == 'o' || s[1] == 'O') ? 8 : 2;
    s.remove_prefix(2);
  } else if (s[0] == '+' || s[0] == '-') {
    negative = s[0] == '-';
    s.remove_prefix(1);
  }
  if (s.empty()) return std::nullopt;
  for (char c : s) {
    int d = c >= '0' && c <= '9' ? c - '0' : c >= 'a' && c <= 'f' ? c - 'a' + 10 : c >= 'A' && c <= 'F' ? c - 'A' + 10 : 99;
    if (d >= radix) return std::nullopt;
    uint64_t carry = static_cast<uint64_t>(d);
    for (uint32_t& limb : out.mag) {
      uint64_t cur = uint64_t(limb) * radix + carry;
      limb = static_cast<uint32_t>(cur);
      carry = cur >> 32;
    }
    if (carry) out.mag.push_back(static_cast<uint32_t>(carry));
  }
  out.negative = negative && !out.mag.empty();
  return out;
}

}  // namespace

bool to_boolean(const JsValue& v) {
  switch (v.tag()) {
    case ValueTag::Bool: return v.as_bool();
    case ValueTag::Number: return !(v.as_number() == 0 || std::isnan(v.as_number()));
    case ValueTag::Str: return !v.as_string().empty();
    case ValueTag::BigInt: return !bigint_is_zero(v.as_bigint());
    case ValueTag::Function: case ValueTag::Object: case ValueTag::Symbol: return true;
    default: return false;
  }
}

Completion to_primitive(Interp& interp, const JsValue& v, PrimitiveHint hint) {
  if (!v.is_object_like()) return v;
  JsValue exotic = JS_TRY(get_v_symbol(interp, v, interp.well_known(WellKnown::ToPrimitive)));
  if (!exotic.is_nullish()) {
    if (!exotic.is_function()) return type_error("Symbol.toPrimitive is not a function");
    std::string_view name = hint == PrimitiveHint::Number ? "number" : hint == PrimitiveHint::String ? "string" : "default";
    JsValue arg[] = {JsValue::string(name)};
    JsValue r = JS_TRY(call_value(interp, exotic.as_function(), v, arg));
    if (r.is_object_like()) return type_error("Cannot convert object to primitive value");
    return r;
  }
  const char* order[2] = {"valueOf", "toString"};
  if (hint == PrimitiveHint::String) std::swap(order[0], order[1]);
  for (const char* name : order) {
    JsValue method = JS_TRY(get_v(interp, v, name));
    if (method.is_function()) {
      JsValue r = JS_TRY(call_value(interp, method.as_function(), v, {}));
      if (!r.is_object_like()) return r;
    }
  }
  return type_error("Cannot convert object to primitive value");
}

Result<double> to_number(Interp& interp, const JsValue& v) {
  switch (v.tag()) {
    case ValueTag::Undefined: return std::nan("");
    case ValueTag::Null: return 0.0;
    case ValueTag::Bool: return v.as_bool() ? 1.0 : 0.0;
    case ValueTag::Number: return v.as_number();
    case ValueTag::Str: return string_to_number(v.as_string().view());
    case ValueTag::Symbol: return type_error("Cannot convert a Symbol value to a number");
    case ValueTag::BigInt: return type_error("Cannot convert a BigInt value to a number");
    case ValueTag::Function: case ValueTag::Object: {
      JsValue p = JS_TRY(to_primitive(interp, v, PrimitiveHint::Number));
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
      auto b = parse_bigint(p.as_string().view());
      if (!b) return syntax_error("Cannot convert " + p.as_string().str() + " to a BigInt");
      return *b;
    }
    case ValueTag::Symbol: return type_error("Cannot convert a Symbol value to a BigInt");
    default: return type_error("Cannot convert " + primitive_text(p) + " to a BigInt");
  }
}

std::string primitive_text(const JsValue& v) {
  switch (v.tag()) {
    case ValueTag::Undefined: return "undefined";
    case ValueTag::Null: return "null";
    case ValueTag::Bool: return v.as_bool() ? "true" : "false";
    case ValueTag::Number: return number_to_string(v.as_number());
    case ValueTag::Str: return v.as_string().str();
    case ValueTag::BigInt: return bigint_text(v.as_bigint());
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
