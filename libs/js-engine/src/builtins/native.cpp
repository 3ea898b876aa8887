/*
 * Turns constant tables of rows into function objects and defines them as properties of a target
 * object. Each row's function is created before the property that refers to it, and rows are
 * handled in table order, so that order decides the order of definition.
 */
#include "builtins/native.hpp"

#include <string>

#include "js/object.hpp"

namespace js {

JsString method_name(Interp& interp, std::string_view name) {
  Interner& keys = interp.heap.interner;
  if (keys.find("length") && keys.find("name"))
    if (auto id = keys.intern_key(name)) return keys.key_text(*id);
  return JsString(name);
}

void install_methods(Interp& interp, ObjId target, std::span<const MethodRow> rows) {
  for (const MethodRow& row : rows) {
    FunctionId f = create_native_function(interp, row.fn, method_name(interp, row.name), row.length);
    define_str_property(interp.heap, target, row.name, Property::data(JsValue::function(f), true, false, true));
  }
}

void install_accessors(Interp& interp, ObjId target, std::span<const AccessorRow> rows) {
  for (const AccessorRow& row : rows) {
    FunctionId get = create_native_function(interp, row.getter, "get " + std::string(row.name), 0);
    // A row with no setter keeps the empty value here, and only the getter function is created.
    JsValue set = JsValue::empty();
    if (row.setter) set = JsValue::function(create_native_function(interp, row.setter, "set " + std::string(row.name), 1));
    define_str_property(interp.heap, target, row.name, Property::accessor(JsValue::function(get), set, false, true));
  }
}

}  // namespace js
