// WeakMap.prototype. Keys are objects, functions and symbols that
// Symbol.for did not make; the engine has no garbage collection within a
// run, so the table holds its keys strongly until the run ends.
#include "builtins/collections/collections.hpp"
#include "interp/eval_internal.hpp"
#include "js/object.hpp"

namespace js {
namespace {

constexpr CollectionKind kWeakMap = CollectionKind::WeakMap;

Completion weak_map_get(Interp& interp, const JsValue& this_value, Args args) {
  KeyedTable* t = JS_TRY(require_collection(interp, this_value, kWeakMap, "get"));
  if (!can_be_held_weakly(interp, args[0])) return JsValue::undefined();
  const JsValue* v = t->get(args[0]);
  return v ? *v : JsValue::undefined();
}

Completion weak_map_has(Interp& interp, const JsValue& this_value, Args args) {
  KeyedTable* t = JS_TRY(require_collection(interp, this_value, kWeakMap, "has"));
  return JsValue::boolean(can_be_held_weakly(interp, args[0]) && t->has(args[0]));
}

Completion weak_map_set(Interp& interp, const JsValue& this_value, Args args) {
  KeyedTable* t = JS_TRY(require_collection(interp, this_value, kWeakMap, "set"));
  if (!can_be_held_weakly(interp, args[0])) return type_error(kInvalidWeakMapKey);
  JS_CHECK(table_set(interp, *t, args[0], args[1]));
  return this_value;
}

Completion weak_map_delete(Interp& interp, const JsValue& this_value, Args args) {
  KeyedTable* t = JS_TRY(require_collection(interp, this_value, kWeakMap, "delete"));
  return JsValue::boolean(can_be_held_weakly(interp, args[0]) && t->remove(interp.heap, args[0]));
}

Completion weak_map_get_or_insert(Interp& interp, const JsValue& this_value, Args args) {
  KeyedTable* t = JS_TRY(require_collection(interp, this_value, kWeakMap, "getOrInsert"));
  if (!can_be_held_weakly(interp, args[0])) return type_error(kInvalidWeakMapKey);
  if (const JsValue* v = t->get(args[0])) return *v;
  JS_CHECK(table_set(interp, *t, args[0], args[1]));
  return args[1];
}

// The key is tested before the callback; the result is stored under the
// key looked up afresh, so an entry the callback made is updated in place.
Completion weak_map_get_or_insert_computed(Interp& interp, const JsValue& this_value, Args args) {
  KeyedTable* t = JS_TRY(require_collection(interp, this_value, kWeakMap, "getOrInsertComputed"));
  if (!can_be_held_weakly(interp, args[0])) return type_error(kInvalidWeakMapKey);
  if (!args[1].is_function()) return type_error(kWeakMapComputedCallback);
  if (const JsValue* v = t->get(args[0])) return *v;
  JsValue call_args[] = {args[0]};
  JsValue value = JS_TRY(call_value(interp, args[1].as_function(), JsValue::undefined(), call_args));
  if (KeyedTable* now = collection_table(interp, this_value, kWeakMap))
    JS_CHECK(table_set(interp, *now, args[0], value));
  return value;
}

}  // namespace

void install_weak_map_prototype(Interp& interp) {
  static constexpr MethodRow methods[] = {
      {"get", native<weak_map_get>, 1},
      {"set", native<weak_map_set>, 2},
      {"has", native<weak_map_has>, 1},
      {"delete", native<weak_map_delete>, 1},
      {"getOrInsert", native<weak_map_get_or_insert>, 2},
      {"getOrInsertComputed", native<weak_map_get_or_insert_computed>, 2},
  };
  install_methods(interp, *interp.intrinsics[Intrinsic::WeakMapPrototype], methods);
}

}  // namespace js
