/*
 * Makes, copies, releases and prints tagged values, where a string lives inside the union and a
 * big integer in a shared, counted heap box. The tag says which union member is live.
 */
#include "js/value.hpp"

#include <fmt/format.h>

#include <cstring>
#include <new>

namespace js {

JsValue JsValue::string(JsString s) noexcept {
  JsValue v;
  v.tag_ = ValueTag::Str;
  new (&v.u_.str) JsString(std::move(s));
  return v;
}

JsValue JsValue::bigint(BigInt b) {
  JsValue v;
  v.tag_ = ValueTag::BigInt;
  v.u_.big = new BigIntBox{1, std::move(b)};
  return v;
}

// Expects `o` to hold a string or a big integer, since any tag but Str is taken as BigInt.
// Whatever this value held is overwritten without being released.
void JsValue::copy_counted(const JsValue& o) noexcept {
  tag_ = o.tag_;
  if (tag_ == ValueTag::Str) {
    new (&u_.str) JsString(o.u_.str);
  } else {
    u_.big = o.u_.big;
    ++u_.big->refs;
  }
}

// The tag stays as it was, so a second call on the same value would release its storage twice.
void JsValue::release_counted() noexcept {
  if (tag_ == ValueTag::Str) {
    u_.str.~JsString();
  } else if (--u_.big->refs == 0) {
    delete u_.big;
  }
}

std::string JsValue::debug_text() const {
  switch (tag_) {
    case ValueTag::Undefined: return "Undefined";
    case ValueTag::Null: return "Null";
    case ValueTag::Bool: return fmt::format("Bool({})", u_.b);
    case ValueTag::Number: return fmt::format("Number({})", u_.num);
    case ValueTag::Str: return fmt::format("Str({:?})", u_.str.view());
    case ValueTag::Function: return fmt::format("Function({})", u_.id);
    case ValueTag::Object: return fmt::format("Object(ObjId({}))", u_.id);
    case ValueTag::Symbol: return fmt::format("Symbol({})", u_.id);
    case ValueTag::BigInt:
      return fmt::format("BigInt(BigInt {{ mag: [{}], negative: {} }})", fmt::join(u_.big->value.mag, ", "),
                         u_.big->value.negative);
    case ValueTag::Empty: return "Empty";
  }
  return "?";
}

}  // namespace js
