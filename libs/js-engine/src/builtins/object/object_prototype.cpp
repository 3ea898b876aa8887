// The Object.prototype methods besides valueOf and toString (which the
// realm creates first): the own-property tests, toLocaleString, the legacy
// accessor methods and the __proto__ accessor. Own properties are read
// through the internal methods, so a proxy's traps run and a String
// wrapper's characters count.
#include "builtins/abstract_ops.hpp"
#include "builtins/native.hpp"
#include "builtins/object/object.hpp"
#include "interp/eval_internal.hpp"
#include "js/object.hpp"
#include "js/value_convert.hpp"

namespace js {
namespace {

// Implements the Object.prototype natives and installs them from two constant tables. A native
// typically turns its receiver into an object, converts the key argument, and then works through
// the internal property and prototype operations, passing any failure straight back. This helper
// dereferences the lookup result unchecked, so callers must first convert the value with
// to_object_value or test it with is_object_like. The order of conversions is visible to script
// and differs between methods, so it must not be rearranged.
ObjId id_of(const Interp& interp, const JsValue& object) { return *object_of(interp, object); }

// The key is converted before the receiver: with a null receiver and a key whose toString throws,
// script sees the key's error.
Completion has_own_property_native(Interp& interp, const JsValue& this_value, Args args) {
  PropertyKey key = JS_TRY(to_property_key(interp, args[0]));
  JsValue o = JS_TRY(to_object_value(interp, this_value));
  auto desc = JS_TRY(object_get_own_property(interp, id_of(interp, o), key));
  return JsValue::boolean(desc.has_value());
}

// A primitive argument answers false before the receiver is looked at, so even a null receiver
// does not throw in that case.
Completion is_prototype_of(Interp& interp, const JsValue& this_value, Args args) {
  JsValue v = args[0];
  if (!v.is_object_like()) return JsValue::boolean(false);
  JsValue o = JS_TRY(to_object_value(interp, this_value));
  for (;;) {
    // A proxy's getPrototypeOf may answer forever: each link is a step.
    JS_CHECK(charge_step(interp));
    // The walk moves up before it compares, so an object is not its own prototype. For
    // Object.prototype.isPrototypeOf([]), the first link is Array.prototype, which differs, and
    // the second is Object.prototype, which gives true.
    v = JS_TRY(get_prototype_of(interp, v));
    if (v.is_null()) return JsValue::boolean(false);
    if (same_value(o, v)) return JsValue::boolean(true);
  }
}

// Inherited properties do not count: without an own descriptor the answer is false, even if a
// prototype has an enumerable property of that name.
Completion property_is_enumerable(Interp& interp, const JsValue& this_value, Args args) {
  PropertyKey key = JS_TRY(to_property_key(interp, args[0]));
  JsValue o = JS_TRY(to_object_value(interp, this_value));
  auto desc = JS_TRY(object_get_own_property(interp, id_of(interp, o), key));
  return JsValue::boolean(desc && desc->enumerable);
}

// The receiver is passed on unconverted, so a strict toString called on a primitive sees the
// primitive itself and not a wrapper.
Completion to_locale_string(Interp& interp, const JsValue& this_value, Args) {
  JsValue f = JS_TRY(get_v(interp, this_value, "toString"));
  if (!f.is_function()) return type_error(kToLocaleStringNotFunction);
  return call_value(interp, f.as_function(), this_value, {});
}

// __defineGetter__ and __defineSetter__: an enumerable, configurable
// accessor half with a callable function.
template <bool Getter>
Completion define_legacy_accessor(Interp& interp, const JsValue& this_value, Args args) {
  JsValue o = JS_TRY(to_object_value(interp, this_value));
  // Tested before the key is converted, so a bad function throws without running the key's
  // toString.
  if (!args[1].is_function()) return type_error(Getter ? kGetterNotFunction : kSetterNotFunction);
  // One half is filled in and the other stays absent, so defining a setter after a getter under
  // the same key keeps the getter.
  PropertyDescriptor desc;
  (Getter ? desc.get : desc.set) = args[1];
  desc.enumerable = 1;
  desc.configurable = 1;
  PropertyKey key = JS_TRY(to_property_key(interp, args[0]));
  if (!JS_TRY(object_define_own_property(interp, id_of(interp, o), key, desc)))
    return type_error(kLegacyAccessorRefused);
  return JsValue::undefined();
}

// __lookupGetter__ and __lookupSetter__: the first own property along the
// prototype chain decides.
template <bool Getter>
Completion lookup_legacy_accessor(Interp& interp, const JsValue& this_value, Args args) {
  JsValue o = JS_TRY(to_object_value(interp, this_value));
  PropertyKey key = JS_TRY(to_property_key(interp, args[0]));
  for (;;) {
    JS_CHECK(charge_step(interp));
    auto desc = JS_TRY(object_get_own_property(interp, id_of(interp, o), key));
    if (desc) {
      // A data property ends the search too: it shadows an accessor of the same name further up
      // the chain, and the answer is undefined.
      if (!desc->is_accessor()) return JsValue::undefined();
      const JsValue& f = Getter ? desc->getter() : desc->setter;
      // An accessor lacking the requested half also ends the search, even if a prototype has that
      // half.
      return f.is_present() ? f : JsValue::undefined();
    }
    o = JS_TRY(get_prototype_of(interp, o));
    if (o.is_null()) return JsValue::undefined();
  }
}

// A primitive receiver is wrapped first, so (5).__proto__ gives Number.prototype.
Completion proto_get(Interp& interp, const JsValue& this_value, Args) {
  JsValue o = JS_TRY(to_object_value(interp, this_value));
  return get_prototype_of(interp, o);
}

Completion proto_set(Interp& interp, const JsValue& this_value, Args args) {
  if (this_value.is_nullish()) return type_error(kProtoSetterNullish);
  const JsValue& proto = args[0];
  // A value that cannot be a prototype is ignored without an error: after o.__proto__ = 5 the
  // prototype of o is unchanged.
  if (!proto.is_object_like() && !proto.is_null()) return JsValue::undefined();
  // A primitive receiver other than null and undefined has no lasting object to change, so the
  // assignment does nothing.
  if (!this_value.is_object_like()) return JsValue::undefined();
  if (!JS_TRY(object_set_prototype_of(interp, id_of(interp, this_value), proto))) return type_error(kProtoSetterRefused);
  return JsValue::undefined();
}

}  // namespace

void install_object_prototype(Interp& interp) {
  ObjId proto = *interp.intrinsics[Intrinsic::ObjectPrototype];
  // The number in each row is the method's "length", the count of arguments it expects.
  static constexpr MethodRow methods[] = {
      {"toLocaleString", native<to_locale_string>, 0},
      {"hasOwnProperty", native<has_own_property_native>, 1},
      {"isPrototypeOf", native<is_prototype_of>, 1},
      {"propertyIsEnumerable", native<property_is_enumerable>, 1},
      {"__defineGetter__", native<define_legacy_accessor<true>>, 2},
      {"__defineSetter__", native<define_legacy_accessor<false>>, 2},
      {"__lookupGetter__", native<lookup_legacy_accessor<true>>, 1},
      {"__lookupSetter__", native<lookup_legacy_accessor<false>>, 1},
  };
  install_methods(interp, proto, methods);
  static constexpr AccessorRow accessors[] = {
      {"__proto__", native<proto_get>, native<proto_set>},
  };
  install_accessors(interp, proto, accessors);
}

}  // namespace js
