// Error.prototype.toString and the `stack` accessor. Errors carry no stack
// trace: no source position leaves the sandbox, so `stack` reads as empty.
#include <string>

#include "builtins/error/error.hpp"
#include "builtins/native.hpp"
#include "interp/eval_internal.hpp"
#include "js/object.hpp"

namespace js {
namespace {

// A "name" or "message" read for toString: `fallback` when undefined.
Result<std::string> error_part(Interp& interp, const JsValue& o, std::string_view key, std::string_view fallback) {
  JsValue v = JS_TRY(get_v(interp, o, key));
  if (v.is_undefined()) return std::string(fallback);
  return JS_TRY(to_js_string(interp, v)).str();
}

// "name" is read and converted in full before "message" is touched, so a getter or conversion that
// throws on "name" ends the call first. A name "TypeError" with message "x" gives "TypeError: x".
// When one part is empty the other stands alone without the colon, and two empty parts give an
// empty string.
Completion error_to_string(Interp& interp, const JsValue& this_value, Args) {
  if (!this_value.is_object_like()) return type_error(kErrorToStringNonObject);
  std::string name = JS_TRY(error_part(interp, this_value, "name", "Error"));
  std::string msg = JS_TRY(error_part(interp, this_value, "message", ""));
  if (name.empty()) return JsValue::string(msg);
  if (msg.empty()) return JsValue::string(name);
  return JsValue::string(name + ": " + msg);
}

Completion stack_get(Interp& interp, const JsValue& this_value, Args) {
  // A function receiver is answered with undefined here, before the test below that throws for
  // non-objects.
  if (this_value.is_function()) return JsValue::undefined();
  if (!this_value.is_object()) return type_error(kStackGetterNonObject);
  // The error_data mark decides, not the prototype chain: a plain object that merely inherits from
  // Error.prototype reads undefined.
  if (interp.heap.at(this_value.as_object()).error_data) return JsValue::string("");
  return JsValue::undefined();
}

Completion stack_set(Interp& interp, const JsValue& this_value, Args args) {
  if (!this_value.is_object_like()) return type_error(kStackSetterNonObject);
  if (!args[0].is_string()) return type_error(kStackSetterNotString);
  // Error.prototype's own "stack" is this very accessor, so without this test the set further down
  // would call this setter again without end.
  if (this_value.is_object() && this_value.as_object() == *interp.intrinsics[Intrinsic::ErrorPrototype])
    return type_error(kStackSetterOnPrototype);
  // With no own "stack", an ordinary set would find this inherited accessor and come back here, so
  // a data property is created on the receiver instead and shadows it.
  auto own = JS_TRY(has_own_property(interp, this_value, PropertyKey("stack")));
  if (!own) {
    if (!JS_TRY(create_data_property(interp, this_value, PropertyKey("stack"), args[0])))
      return type_error(kStackCannotCreate);
  } else {
    JS_CHECK(set_or_throw(interp, this_value, "stack", args[0]));
  }
  return JsValue::undefined();
}

}  // namespace

void install_error_prototype(Interp& interp) {
  ObjId proto = *interp.intrinsics[Intrinsic::ErrorPrototype];
  static constexpr MethodRow methods[] = {
      {"toString", native<error_to_string>, 0},
  };
  install_methods(interp, proto, methods);
  static constexpr AccessorRow accessors[] = {
      {"stack", native<stack_get>, native<stack_set>},
  };
  install_accessors(interp, proto, accessors);
}

}  // namespace js
