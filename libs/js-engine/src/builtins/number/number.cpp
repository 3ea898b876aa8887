// The Number function and its statics, and the family's installer.
#include <cmath>

#include "builtins/abstract_ops.hpp"
#include "builtins/bigint/bigint.hpp"
#include "builtins/number/number.hpp"
#include "js/engine.hpp"
#include "js/heap.hpp"
#include "js/object.hpp"
#include "js/value_convert.hpp"

namespace js {

namespace {

// Number(value): ToNumeric, a BigInt becoming the nearest Number.
Completion number_call(Interp& interp, const JsValue&, Args args) {
  // Tests the argument count rather than for undefined: Number() is 0, but Number(undefined) is
  // NaN.
  if (args.empty()) return JsValue::number(0);
  // Reducing to a primitive first exposes a BigInt returned by an object's valueOf, which
  // to_number would reject with a TypeError.
  JsValue prim = JS_TRY(to_primitive(interp, args[0], PrimitiveHint::Number));
  if (prim.is_bigint()) return JsValue::number(bigint_to_f64(prim.as_bigint()));
  return JsValue::number(JS_TRY(to_number(interp, prim)));
}

Completion number_is_nan(Interp&, const JsValue&, Args args) {
  // No conversion takes place, unlike in the global isNaN, so a string gives false. The is_number
  // test must come first because it guards as_number.
  return JsValue::boolean(args[0].is_number() && std::isnan(args[0].as_number()));
}

Completion number_is_finite(Interp&, const JsValue&, Args args) {
  return JsValue::boolean(args[0].is_number() && std::isfinite(args[0].as_number()));
}

bool is_integral(const JsValue& v) {
  // The finite test is needed because an infinity equals its own truncation.
  return v.is_number() && std::isfinite(v.as_number()) && std::trunc(v.as_number()) == v.as_number();
}

Completion number_is_integer(Interp&, const JsValue&, Args args) { return JsValue::boolean(is_integral(args[0])); }

Completion number_is_safe_integer(Interp&, const JsValue&, Args args) {
  return JsValue::boolean(is_integral(args[0]) && std::fabs(args[0].as_number()) <= double(kMaxSafeInteger));
}

}  // namespace

void install_number(Interp& interp) {
  auto ctor = interp.intrinsics[Intrinsic::NumberCtor];
  if (!ctor) return;
  // The constructor already exists; only its native is set, so its function id stays the same.
  set_function_native(interp, *ctor, native<number_call>);
  static constexpr MethodRow statics[] = {
      {"isFinite", native<number_is_finite>, 1},
      {"isInteger", native<number_is_integer>, 1},
      {"isNaN", native<number_is_nan>, 1},
      {"isSafeInteger", native<number_is_safe_integer>, 1},
  };
  ObjId object = function_object_id(interp, *ctor);
  install_methods(interp, object, statics);
  // Number.parseInt and Number.parseFloat are the global functions themselves.
  if (interp.global_object) {
    for (std::string_view name : {"parseFloat", "parseInt"}) {
      // Copies the function value held by the global object, so Number.parseInt === parseInt
      // holds. The globals must exist by now, since a name that isn't found is skipped.
      if (auto f = get_own_data_value(interp.heap, *interp.global_object, name))
        define_str_property(interp.heap, object, name, Property::data(*f, true, false, true));
    }
  }
  install_number_prototype(interp);
}

void install_number_builtins(Interp& interp) {
  install_global_number_functions(interp);
  install_number(interp);
  install_math(interp);
  install_bigint(interp);
}

}  // namespace js
