// Set.prototype: add, has, delete, clear, the size, forEach over the live
// table, the iterators, and the table that lists the Set methods too
// (set_methods.cpp).
#include "builtins/collections/collections.hpp"
#include "interp/eval_internal.hpp"
#include "interp/repeated_call.hpp"
#include "js/object.hpp"

namespace js {
namespace {

// Backs Set.prototype with natives that work on the KeyedTable behind the receiver. Apart from the
// installer, each function first passes its receiver through require_collection, so a wrong
// receiver ends the call before an argument is looked at. Adding, testing and removing go straight
// to the table, while forEach and the iterators work from the object itself. install_set_prototype
// puts these natives and the set-algebra ones on the prototype object, which must already exist
// among the intrinsics.
constexpr CollectionKind kSet = CollectionKind::Set;

Completion set_add(Interp& interp, const JsValue& this_value, Args args) {
  KeyedTable* t = JS_TRY(require_collection(interp, this_value, kSet, "add"));
  // The table maps keys to values, so a Set stores each member as a key with undefined as its
  // value.
  JS_CHECK(table_set(interp, *t, args[0], JsValue::undefined()));
  return this_value;
}

Completion set_has(Interp& interp, const JsValue& this_value, Args args) {
  KeyedTable* t = JS_TRY(require_collection(interp, this_value, kSet, "has"));
  // The charge for the key comes before the lookup, so a failed charge ends the call with no
  // answer.
  JS_CHECK(charge_key(interp, args[0]));
  return JsValue::boolean(t->has(args[0]));
}

Completion set_delete(Interp& interp, const JsValue& this_value, Args args) {
  KeyedTable* t = JS_TRY(require_collection(interp, this_value, kSet, "delete"));
  // Charged before the removal, so when the charge fails the entry is still in the table.
  JS_CHECK(charge_key(interp, args[0]));
  return JsValue::boolean(t->remove(interp.heap, args[0]));
}

Completion set_clear(Interp& interp, const JsValue& this_value, Args) {
  KeyedTable* t = JS_TRY(require_collection(interp, this_value, kSet, "clear"));
  t->clear(interp.heap);
  return JsValue::undefined();
}

Completion set_size(Interp& interp, const JsValue& this_value, Args) {
  KeyedTable* t = JS_TRY(require_collection(interp, this_value, kSet, "size"));
  return JsValue::number(static_cast<double>(t->size()));
}

// Each live value in order, values added by the callback included.
Completion set_for_each(Interp& interp, const JsValue& this_value, Args args) {
  JS_CHECK(require_collection(interp, this_value, kSet, "forEach"));
  // Tested before the walk starts, so a bad callback is an error even on an empty Set.
  if (!args[0].is_function()) return type_error(kSetForEachCallback);
  // Called as call_value calls it, with its record read once.
  RepeatedCall callback(interp, args[0].as_function());
  LiveWalk walk(interp, this_value.as_object(), kSet);
  for (;;) {
    auto entry = JS_TRY(walk.next());
    if (!entry) return JsValue::undefined();
    // A Set has no separate key, so the member fills both places: for a member 7 the callback
    // receives (7, 7, the set). args[1] becomes its `this`.
    JsValue call_args[] = {entry->key, entry->key, this_value};
    JS_CHECK(callback(args[1], call_args));
  }
}

// `values` (also `keys` and Symbol.iterator) and `entries`.
Completion set_values(Interp& interp, const JsValue& this_value, Args) {
  KeyedTable* t = JS_TRY(require_collection(interp, this_value, kSet, "values"));
  return create_collection_iterator(interp, this_value.as_object(), *t, 1, true);
}

Completion set_entries(Interp& interp, const JsValue& this_value, Args) {
  KeyedTable* t = JS_TRY(require_collection(interp, this_value, kSet, "entries"));
  return create_collection_iterator(interp, this_value.as_object(), *t, 2, true);
}

}  // namespace

void install_set_prototype(Interp& interp) {
  ObjId proto = *interp.intrinsics[Intrinsic::SetPrototype];
  static constexpr MethodRow methods[] = {
      {"add", native<set_add>, 1},
      {"has", native<set_has>, 1},
      {"delete", native<set_delete>, 1},
      {"clear", native<set_clear>, 0},
      {"entries", native<set_entries>, 0},
      {"forEach", native<set_for_each>, 1},
      {"values", native<set_values>, 0},
      {"union", native<set_union>, 1},
      {"intersection", native<set_intersection>, 1},
      {"difference", native<set_difference>, 1},
      {"symmetricDifference", native<set_symmetric_difference>, 1},
      {"isSubsetOf", native<set_is_subset_of>, 1},
      {"isSupersetOf", native<set_is_superset_of>, 1},
      {"isDisjointFrom", native<set_is_disjoint_from>, 1},
  };
  // This must run before the aliases below are made, because they read the finished `values`
  // function back from the prototype.
  install_methods(interp, proto, methods);
  static constexpr AccessorRow accessors[] = {{"size", native<set_size>}};
  install_accessors(interp, proto, accessors);
  // `keys` and Symbol.iterator are the `values` function itself.
  JsValue values = get_data_value(interp.heap, proto, "values");
  // Reusing the same function value keeps Set.prototype.keys === Set.prototype.values true in
  // scripts.
  define_str_property(interp.heap, proto, "keys", Property::data(values, true, false, true));
  define_symbol_property(interp.heap, proto, interp.well_known(WellKnown::Iterator),
                         Property::data(values, true, false, true));
}

}  // namespace js
