// Boolean.prototype.toString and valueOf, on a Boolean or a Boolean
// wrapper (Boolean.prototype itself is the wrapper of false).
#include "builtins/boolean/boolean.hpp"
#include "builtins/native.hpp"
#include "js/object.hpp"

namespace js {
namespace {

// thisBooleanValue.
Result<bool> this_boolean_value(const Interp& interp, const JsValue& v) {
  // An object passes only if it holds a PrimitiveWrapper whose value is itself a Boolean; a
  // wrapper of any other value falls through to the TypeError.
  if (v.is_bool()) return v.as_bool();
  if (v.is_object())
    if (const auto* w = interp.heap.at(v.as_object()).data_as<slot::PrimitiveWrapper>(); w && w->value.is_bool())
      return w->value.as_bool();
  return type_error(kBooleanReceiver);
}

Completion boolean_to_string(Interp& interp, const JsValue& this_value, Args) {
  // JS_TRY leaves with the TypeError before either text is chosen.
  return JsValue::string(JS_TRY(this_boolean_value(interp, this_value)) ? "true" : "false");
}

Completion boolean_value_of(Interp& interp, const JsValue& this_value, Args) {
  return JsValue::boolean(JS_TRY(this_boolean_value(interp, this_value)));
}

}  // namespace

void install_boolean_builtins(Interp& interp) {
  static constexpr MethodRow methods[] = {
      {"toString", native<boolean_to_string>, 0},
      {"valueOf", native<boolean_value_of>, 0},
  };
  // The prototype intrinsic is dereferenced without a test, so the realm must have set it before
  // this runs.
  install_methods(interp, *interp.intrinsics[Intrinsic::BooleanPrototype], methods);
}

}  // namespace js
