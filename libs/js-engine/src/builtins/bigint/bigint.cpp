// The BigInt function and its statics asIntN and asUintN.
#include <cmath>

#include "builtins/abstract_ops.hpp"
#include "builtins/bigint/bigint.hpp"
#include "builtins/number/number.hpp"
#include "js/engine.hpp"
#include "js/object.hpp"
#include "js/value_convert.hpp"

namespace js {

namespace {

// BigInt(value): a Number must be integral; anything else goes through
// ToBigInt. Construction is refused before this native runs.
Completion bigint_call(Interp& interp, const JsValue&, Args args) {
  JsValue prim = JS_TRY(to_primitive(interp, args[0], PrimitiveHint::Number));
  // Tested after to_primitive, so an object that converts to the Number 3 gives 3n just as a plain
  // 3 does, while 1.5 is a range error.
  if (prim.is_number()) {
    auto b = bigint_from_f64(prim.as_number());
    if (!b) return range_error(bigint_text::kNotInteger);
    return JsValue::bigint(std::move(*b));
  }
  return JsValue::bigint(JS_TRY(to_bigint(interp, prim)));
}

template <bool Signed>
Completion bigint_as_n(Interp& interp, const JsValue&, Args args) {
  // Either conversion can run script code, so the order is observable: the width comes first, and
  // if it fails the value is never converted.
  uint64_t bits = JS_TRY(to_index(interp, args[0]));
  BigInt x = JS_TRY(to_bigint(interp, args[1]));
  // Charged before the work is done. The width's share is capped because bits can far exceed the
  // limb cap: a 3-limb x costs 3 + 2 = 5 limb operations at 64 bits, and 3 + 65,536 at 2^50 bits.
  JS_CHECK(charge_bigint_work(interp, x.mag.size() + std::min<uint64_t>(bits / 32, kMaxBigIntLimbs)));
  auto r = Signed ? bigint_as_int_n(x, bits) : bigint_as_uint_n(x, bits);
  if (!r) return range_error(Signed ? bigint_text::kAsIntNBits : bigint_text::kAsUintNBits);
  return JsValue::bigint(std::move(*r));
}

}  // namespace

void install_bigint(Interp& interp) {
  auto ctor = interp.intrinsics[Intrinsic::BigIntCtor];
  if (!ctor) return;
  set_function_native(interp, *ctor, native<bigint_call>);
  static constexpr MethodRow statics[] = {
      {"asIntN", native<bigint_as_n<true>>, 2},
      {"asUintN", native<bigint_as_n<false>>, 2},
  };
  install_methods(interp, function_object_id(interp, *ctor), statics);
  install_bigint_prototype(interp);
}

}  // namespace js
