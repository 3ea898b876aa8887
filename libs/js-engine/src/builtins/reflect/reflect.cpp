// The Reflect functions: each is the internal method of its name applied
// to an object (a function or a proxy counts), with its Boolean answer
// where the internal method reports one.
#include "builtins/reflect/reflect.hpp"

#include <fmt/format.h>

#include <vector>

#include "builtins/abstract_ops.hpp"
#include "builtins/native.hpp"
#include "interp/eval_internal.hpp"
#include "js/object.hpp"

namespace js {
namespace {

// Checks script arguments, converts keys and descriptors, and hands the result to the engine's
// shared object operations. Eleven of the functions begin with target_of, which yields the
// object's id or a TypeError naming the calling function; apply and construct test for a function
// or a constructor instead. JS_TRY and JS_CHECK leave at the first failure, so the order of steps
// decides which error a script sees and which of its conversion hooks have run by then. The
// functions keep no state of their own and become reachable through install_reflect_builtins.
Result<ObjId> target_of(Interp& interp, const JsValue& v, std::string_view method) {
  if (auto id = object_of(interp, v)) return *id;
  return type_error(fmt::format(fmt::runtime(kReflectNonObject), method));
}

// The target is tested before the argument list is read, so a bad target throws before getters on
// args[2] can run.
Completion reflect_apply(Interp& interp, const JsValue&, Args args) {
  if (!args[0].is_function()) return type_error(kReflectApplyTarget);
  std::vector<JsValue> list = JS_TRY(create_list_from_array_like(interp, args[2]));
  return call_value(interp, args[0].as_function(), args[1], list);
}

// Both constructor tests come before the list is built: as_function relies on them, and a failure
// must not first run script code through args[1].
Completion reflect_construct(Interp& interp, const JsValue&, Args args) {
  if (!JS_TRY(is_constructor(interp, args[0]))) return type_error(kReflectConstructTarget);
  // An omitted newTarget means the target itself; has(2) tests presence, so an explicit undefined
  // is kept and then fails the constructor test.
  JsValue new_target = args.has(2) ? args[2] : args[0];
  if (!JS_TRY(is_constructor(interp, new_target))) return type_error(kReflectConstructNewTarget);
  std::vector<JsValue> list = JS_TRY(create_list_from_array_like(interp, args[1]));
  return construct_value(interp, args[0].as_function(), std::move(list), new_target.as_function());
}

// The key is converted before the descriptor. Both steps can run script code (toString, getters),
// so swapping them would be visible. A refused definition comes back as false, not as an
// exception.
Completion reflect_define_property(Interp& interp, const JsValue&, Args args) {
  ObjId id = JS_TRY(target_of(interp, args[0], "defineProperty"));
  PropertyKey key = JS_TRY(to_property_key(interp, args[1]));
  PropertyDescriptor desc = JS_TRY(to_property_descriptor(interp, args[2]));
  return JsValue::boolean(JS_TRY(object_define_own_property(interp, id, key, desc)));
}

Completion reflect_delete_property(Interp& interp, const JsValue&, Args args) {
  ObjId id = JS_TRY(target_of(interp, args[0], "deleteProperty"));
  PropertyKey key = JS_TRY(to_property_key(interp, args[1]));
  return JsValue::boolean(JS_TRY(object_delete(interp, id, key)));
}

Completion reflect_get(Interp& interp, const JsValue&, Args args) {
  ObjId id = JS_TRY(target_of(interp, args[0], "get"));
  PropertyKey key = JS_TRY(to_property_key(interp, args[1]));
  // The receiver is what a getter sees as this; without a third argument it is the target.
  return object_get(interp, id, key, args.has(2) ? args[2] : args[0]);
}

Completion reflect_get_own_property_descriptor(Interp& interp, const JsValue&, Args args) {
  ObjId id = JS_TRY(target_of(interp, args[0], "getOwnPropertyDescriptor"));
  PropertyKey key = JS_TRY(to_property_key(interp, args[1]));
  auto desc = JS_TRY(object_get_own_property(interp, id, key));
  // An absent property gives undefined, so from_property_descriptor is reached only with a real
  // descriptor.
  if (!desc) return JsValue::undefined();
  return from_property_descriptor(interp, *desc);
}

Completion reflect_get_prototype_of(Interp& interp, const JsValue&, Args args) {
  // Only the type check matters here; the id is dropped because get_prototype_of takes the value
  // itself.
  JS_CHECK(target_of(interp, args[0], "getPrototypeOf"));
  return get_prototype_of(interp, args[0]);
}

Completion reflect_has(Interp& interp, const JsValue&, Args args) {
  JS_CHECK(target_of(interp, args[0], "has"));
  PropertyKey key = JS_TRY(to_property_key(interp, args[1]));
  return JsValue::boolean(JS_TRY(has_property_key(interp, args[0], key)));
}

Completion reflect_is_extensible(Interp& interp, const JsValue&, Args args) {
  ObjId id = JS_TRY(target_of(interp, args[0], "isExtensible"));
  return JsValue::boolean(JS_TRY(object_is_extensible(interp, id)));
}

Completion reflect_own_keys(Interp& interp, const JsValue&, Args args) {
  ObjId id = JS_TRY(target_of(interp, args[0], "ownKeys"));
  std::vector<PropertyKey> keys = JS_TRY(object_own_keys(interp, id));
  return keys_to_array(interp, keys);
}

Completion reflect_prevent_extensions(Interp& interp, const JsValue&, Args args) {
  ObjId id = JS_TRY(target_of(interp, args[0], "preventExtensions"));
  return JsValue::boolean(JS_TRY(object_prevent_extensions(interp, id)));
}

Completion reflect_set(Interp& interp, const JsValue&, Args args) {
  ObjId id = JS_TRY(target_of(interp, args[0], "set"));
  PropertyKey key = JS_TRY(to_property_key(interp, args[1]));
  SetOutcome done = JS_TRY(object_set(interp, id, key, args[2], args.has(3) ? args[3] : args[0]));
  // Any outcome other than Done becomes false, so a refused write is reported without throwing;
  // errors raised by setters or proxy traps have already left through JS_TRY.
  return JsValue::boolean(done == SetOutcome::Done);
}

Completion reflect_set_prototype_of(Interp& interp, const JsValue&, Args args) {
  ObjId id = JS_TRY(target_of(interp, args[0], "setPrototypeOf"));
  // Null is a valid prototype and means none; undefined, and so a missing argument, is rejected.
  if (!args[1].is_object_like() && !args[1].is_null()) return type_error(kReflectProtoKind);
  return JsValue::boolean(JS_TRY(object_set_prototype_of(interp, id, args[1])));
}

}  // namespace

// The global Reflect object must already exist; when the lookup gives no object, nothing is
// installed and no error is raised.
void install_reflect_builtins(Interp& interp) {
  JsValue reflect = get_data_value(interp.heap, *interp.global_object, "Reflect");
  if (!reflect.is_object()) return;
  // The number in a row is the function's length, which leaves out optional arguments: get has 2
  // though it also reads args[2], and set has 3 though it also reads args[3].
  static constexpr MethodRow methods[] = {
      {"apply", native<reflect_apply>, 3},
      {"construct", native<reflect_construct>, 2},
      {"defineProperty", native<reflect_define_property>, 3},
      {"deleteProperty", native<reflect_delete_property>, 2},
      {"get", native<reflect_get>, 2},
      {"getOwnPropertyDescriptor", native<reflect_get_own_property_descriptor>, 2},
      {"getPrototypeOf", native<reflect_get_prototype_of>, 1},
      {"has", native<reflect_has>, 2},
      {"isExtensible", native<reflect_is_extensible>, 1},
      {"ownKeys", native<reflect_own_keys>, 1},
      {"preventExtensions", native<reflect_prevent_extensions>, 1},
      {"set", native<reflect_set>, 3},
      {"setPrototypeOf", native<reflect_set_prototype_of>, 2},
  };
  install_methods(interp, reflect.as_object(), methods);
}

}  // namespace js
