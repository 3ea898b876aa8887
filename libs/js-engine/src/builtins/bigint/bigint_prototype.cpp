// BigInt.prototype: toString (also toLocaleString) and valueOf.
#include <cmath>

#include "builtins/abstract_ops.hpp"
#include "builtins/bigint/bigint.hpp"
#include "builtins/number/number.hpp"
#include "js/heap.hpp"
#include "js/object.hpp"

namespace js {

namespace {

// Accepts a BigInt or an object wrapping one; a wrapper around another kind of primitive falls
// through to the type error, as does a plain object.
Result<BigInt> this_bigint_value(Interp& interp, const JsValue& v) {
  if (v.is_bigint()) return v.as_bigint();
  if (v.is_object()) {
    if (const auto* w = interp.heap.at(v.as_object()).data_as<slot::PrimitiveWrapper>())
      if (w->value.is_bigint()) return w->value.as_bigint();
  }
  return type_error(bigint_text::kReceiver);
}

Completion bigint_to_string_native(Interp& interp, const JsValue& self, Args args) {
  BigInt x = JS_TRY(this_bigint_value(interp, self));
  int radix = 10;
  if (!args[0].is_undefined()) {
    double r = JS_TRY(to_integer_or_infinity(interp, args[0]));
    // The range is tested on the double, before the cast, because casting an infinity to int would
    // be undefined. A radix of 36.9 has already been truncated to 36 and passes.
    if (!(r >= 2 && r <= 36)) return range_error(bigint_text::kRadix);
    radix = static_cast<int>(r);
  }
  // The radix decides the cost, so it must be settled before charging: 1,000 limbs cost 16,000
  // limb operations in radix 16 but 508,000 in radix 10, where the estimate is quadratic.
  JS_CHECK(charge_bigint_work(interp, bigint_to_string_work(x.mag.size(), radix)));
  return JsValue::string(bigint_to_string(x, radix));
}

Completion bigint_value_of_native(Interp& interp, const JsValue& self, Args) {
  return JsValue::bigint(JS_TRY(this_bigint_value(interp, self)));
}

}  // namespace

void install_bigint_prototype(Interp& interp) {
  auto proto = interp.intrinsics[Intrinsic::BigIntPrototype];
  if (!proto) return;
  static constexpr MethodRow methods[] = {
      {"toString", native<bigint_to_string_native>, 0},
      {"toLocaleString", native<bigint_to_string_native>, 0},
      {"valueOf", native<bigint_value_of_native>, 0},
  };
  install_methods(interp, *proto, methods);
}

}  // namespace js
