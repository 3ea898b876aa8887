// The realm: the global object, the fundamental prototypes and the
// natives the evaluator core provides.
#include <cmath>
#include <string>

#include "js/engine.hpp"
#include "js/object.hpp"
#include "builtins_array.hpp"
#include "eval_internal.hpp"
#include "console.hpp"

namespace js {
namespace {

// Builds the global environment that scripts run in. init_realm creates the well-known symbols,
// then Object.prototype and Function.prototype, then the remaining prototypes that inherit from
// them, and finally the global object with its constants. Each prototype is recorded in
// interp.intrinsics, where code such as make_function looks it up later. The order matters, since
// an object must exist before another can inherit from it, and the installers at the end work on
// the finished set.
constexpr const char* kWellKnownNames[15] = {
    "Symbol.iterator", "Symbol.asyncIterator", "Symbol.toStringTag", "Symbol.toPrimitive", "Symbol.hasInstance",
    "Symbol.match", "Symbol.matchAll", "Symbol.replace", "Symbol.split", "Symbol.search", "Symbol.dispose",
    "Symbol.asyncDispose", "Symbol.species", "Symbol.isConcatSpreadable", "Symbol.unscopables",
};

// Object.prototype.valueOf and toString: what ToPrimitive of an ordinary
// object falls back to.
void object_value_of(Completion& result, Interp& interp, JsValue this_value, const JsValue*, size_t) {
  if (this_value.is_nullish()) {
    result = type_error("Cannot convert undefined or null to object");
    return;
  }
  (void)interp;
  // An object is its own value, so `this` is handed back unchanged.
  result = std::move(this_value);
}

// Builds "[object Tag]", such as "[object Array]" for an array. An is_array check that fails is
// treated as a negative answer, and values with no case of their own get "Object".
void object_to_string(Completion& result, Interp& interp, JsValue this_value, const JsValue*, size_t) {
  std::string_view tag = "Object";
  if (this_value.is_undefined()) tag = "Undefined";
  else if (this_value.is_null()) tag = "Null";
  else if (this_value.is_function()) tag = "Function";
  else if (auto array = is_array(interp, this_value); array && *array) tag = "Array";
  result = JsValue::string(std::string("[object ") + std::string(tag) + "]");
}

// Writable and configurable but not enumerable, so built-in members stay out of property
// enumeration.
void define_hidden(Interp& interp, ObjId obj, std::string_view key, JsValue v) {
  define_str_property(interp.heap, obj, key, Property::data(std::move(v), true, false, true));
}

}  // namespace

void init_realm(Interp& interp) {
  // Names and symbol slots are paired by index, so the table must follow the slot order and have
  // at least as many entries as there are slots.
  for (size_t i = 0; i < interp.well_known_symbols.size(); ++i)
    interp.well_known_symbols[i] = new_symbol(interp, std::string(kWellKnownNames[i]));
  // Created without a prototype, which ends the chain for the objects below.
  ObjId object_proto = alloc_object(interp.heap, std::nullopt);
  interp.intrinsics[Intrinsic::ObjectPrototype] = object_proto;
  ObjId function_proto = alloc_object(interp.heap, object_proto);
  // Stored before the first function is created; make_function, for one, takes a new function's
  // prototype from this slot.
  interp.intrinsics[Intrinsic::FunctionPrototype] = function_proto;
  define_hidden(interp, object_proto, "valueOf",
                JsValue::function(create_native_function(interp, object_value_of, "valueOf", 0)));
  define_hidden(interp, object_proto, "toString",
                JsValue::function(create_native_function(interp, object_to_string, "toString", 0)));

  // Prototypes that later subsystems fill with their methods.
  for (Intrinsic i : {Intrinsic::ArrayPrototype, Intrinsic::StringPrototype, Intrinsic::NumberPrototype,
                      Intrinsic::BooleanPrototype, Intrinsic::SymbolPrototype, Intrinsic::BigIntPrototype,
                      Intrinsic::IteratorPrototype}) {
    interp.intrinsics[i] = alloc_object(interp.heap, object_proto);
  }
  ObjId error_proto = alloc_object(interp.heap, object_proto);
  interp.intrinsics[Intrinsic::ErrorPrototype] = error_proto;
  for (int k = 0; k < kErrorKinds; ++k) {
    auto kind = static_cast<ErrorKind>(k);
    // Error uses error_proto itself and the other kinds inherit from it, so a TypeError's chain
    // runs through TypeError.prototype, Error.prototype and Object.prototype.
    ObjId proto = kind == ErrorKind::Error ? error_proto : alloc_object(interp.heap, error_proto);
    interp.intrinsics[Intrinsics::error_prototype(kind)] = proto;
    define_hidden(interp, proto, "name", JsValue::string(error_kind_name(kind)));
    // An error without a message of its own inherits the empty string.
    define_hidden(interp, proto, "message", JsValue::string(""));
  }

  ObjId global = alloc_object(interp.heap, object_proto);
  // call_script dereferences this when a non-strict call has no `this`, so it has to be set before
  // scripts run.
  interp.global_object = global;
  define_hidden(interp, global, "globalThis", JsValue::object(global));
  // These three constants are neither writable, enumerable nor configurable.
  define_str_property(interp.heap, global, "undefined", Property::data(JsValue::undefined(), false, false, false));
  define_str_property(interp.heap, global, "NaN", Property::data(JsValue::number(std::nan("")), false, false, false));
  define_str_property(interp.heap, global, "Infinity",
                      Property::data(JsValue::number(HUGE_VAL), false, false, false));

  install_console(interp);
  install_array_builtins(interp);
  install_function_builtins(interp);
}

}  // namespace js
