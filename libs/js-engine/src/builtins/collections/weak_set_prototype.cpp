// WeakSet.prototype. Values are objects, functions and symbols that
// Symbol.for did not make; the engine has no garbage collection within a
// run, so the table holds its values strongly until the run ends.
#include "builtins/collections/collections.hpp"
#include "js/object.hpp"

namespace js {
namespace {

constexpr CollectionKind kWeakSet = CollectionKind::WeakSet;

Completion weak_set_add(Interp& interp, const JsValue& this_value, Args args) {
  KeyedTable* t = JS_TRY(require_collection(interp, this_value, kWeakSet, "add"));
  if (!can_be_held_weakly(interp, args[0])) return type_error(kInvalidWeakSetValue);
  JS_CHECK(table_set(interp, *t, args[0], JsValue::undefined()));
  return this_value;
}

Completion weak_set_has(Interp& interp, const JsValue& this_value, Args args) {
  KeyedTable* t = JS_TRY(require_collection(interp, this_value, kWeakSet, "has"));
  return JsValue::boolean(can_be_held_weakly(interp, args[0]) && t->has(args[0]));
}

Completion weak_set_delete(Interp& interp, const JsValue& this_value, Args args) {
  KeyedTable* t = JS_TRY(require_collection(interp, this_value, kWeakSet, "delete"));
  return JsValue::boolean(can_be_held_weakly(interp, args[0]) && t->remove(interp.heap, args[0]));
}

}  // namespace

void install_weak_set_prototype(Interp& interp) {
  static constexpr MethodRow methods[] = {
      {"add", native<weak_set_add>, 1},
      {"has", native<weak_set_has>, 1},
      {"delete", native<weak_set_delete>, 1},
  };
  install_methods(interp, *interp.intrinsics[Intrinsic::WeakSetPrototype], methods);
}

}  // namespace js
