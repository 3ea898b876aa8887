// Map.prototype: lookups, insertion and deletion over the Map's table, the
// size, forEach over the live table and the three iterators.
#include "builtins/collections/collections.hpp"
#include "interp/eval_internal.hpp"
#include "interp/repeated_call.hpp"
#include "js/object.hpp"

namespace js {
namespace {

// Each native first turns `this` into the table of a Map through require_collection, and a failure
// there ends the call before anything else happens. Look-ups charge for their key before touching
// the table, because table operations charge nothing themselves. forEach and getOrInsertComputed
// run script code in the middle, so they do not rely on a table pointer taken before the callback:
// the first walks from the object, the second fetches the table again. install_map_prototype hangs
// all of them on the prototype.
constexpr CollectionKind kMap = CollectionKind::Map;

// Both zeros compare equal to 0, so -0 leaves here as +0, while NaN compares unequal and passes
// through unchanged. The table would store +0 anyway, but getOrInsertComputed also hands the key
// to its callback, which must see the same +0.
JsValue canonical_key(JsValue key) {
  if (key.is_number() && key.as_number() == 0) return JsValue::number(0);
  return key;
}

Completion map_get(Interp& interp, const JsValue& this_value, Args args) {
  KeyedTable* t = JS_TRY(require_collection(interp, this_value, kMap, "get"));
  JS_CHECK(charge_key(interp, args[0]));
  // The pointer leads into the table's own entry, so the value is copied out at once. Null means
  // no entry; script cannot tell that from an entry holding undefined.
  const JsValue* v = t->get(args[0]);
  return v ? *v : JsValue::undefined();
}

Completion map_has(Interp& interp, const JsValue& this_value, Args args) {
  KeyedTable* t = JS_TRY(require_collection(interp, this_value, kMap, "has"));
  JS_CHECK(charge_key(interp, args[0]));
  return JsValue::boolean(t->has(args[0]));
}

Completion map_set(Interp& interp, const JsValue& this_value, Args args) {
  KeyedTable* t = JS_TRY(require_collection(interp, this_value, kMap, "set"));
  JS_CHECK(table_set(interp, *t, args[0], args[1]));
  return this_value;
}

Completion map_delete(Interp& interp, const JsValue& this_value, Args args) {
  KeyedTable* t = JS_TRY(require_collection(interp, this_value, kMap, "delete"));
  JS_CHECK(charge_key(interp, args[0]));
  return JsValue::boolean(t->remove(interp.heap, args[0]));
}

Completion map_clear(Interp& interp, const JsValue& this_value, Args) {
  KeyedTable* t = JS_TRY(require_collection(interp, this_value, kMap, "clear"));
  t->clear(interp.heap);
  return JsValue::undefined();
}

Completion map_size(Interp& interp, const JsValue& this_value, Args) {
  KeyedTable* t = JS_TRY(require_collection(interp, this_value, kMap, "size"));
  return JsValue::number(static_cast<double>(t->size()));
}

// Each live entry in order, entries added by the callback included.
Completion map_for_each(Interp& interp, const JsValue& this_value, Args args) {
  JS_CHECK(require_collection(interp, this_value, kMap, "forEach"));
  if (!args[0].is_function()) return type_error(kMapForEachCallback);
  // Called as call_value calls it, with its record read once.
  RepeatedCall callback(interp, args[0].as_function());
  // Opened only after the callback has been checked, and on the object, since the callback may
  // clear or grow the Map between two steps.
  LiveWalk walk(interp, this_value.as_object(), kMap);
  for (;;) {
    auto entry = JS_TRY(walk.next());
    if (!entry) return JsValue::undefined();
    JsValue call_args[] = {std::move(entry->value), std::move(entry->key), this_value};
    JS_CHECK(callback(args[1], call_args));
  }
}

// `Kind` picks what the iterator yields: 0 keys, 1 values, 2 entries. `Name` only serves the
// receiver check.
template <uint8_t Kind, const char* Name>
Completion map_iterator(Interp& interp, const JsValue& this_value, Args) {
  KeyedTable* t = JS_TRY(require_collection(interp, this_value, kMap, Name));
  return create_collection_iterator(interp, this_value.as_object(), *t, Kind, false);
}
// Named arrays, because a string literal cannot be a template argument.
constexpr char kKeys[] = "keys";
constexpr char kValues[] = "values";
constexpr char kEntries[] = "entries";

Completion map_get_or_insert(Interp& interp, const JsValue& this_value, Args args) {
  KeyedTable* t = JS_TRY(require_collection(interp, this_value, kMap, "getOrInsert"));
  JsValue key = canonical_key(args[0]);
  JS_CHECK(charge_key(interp, key));
  // Presence is judged by the pointer, so a key stored with undefined counts as present and is not
  // overwritten.
  if (const JsValue* v = t->get(key)) return *v;
  JS_CHECK(table_set(interp, *t, key, args[1]));
  return args[1];
}

// The callback may change the Map; its result is stored under the key
// looked up afresh, so an entry the callback made keeps its place.
Completion map_get_or_insert_computed(Interp& interp, const JsValue& this_value, Args args) {
  JS_CHECK(require_collection(interp, this_value, kMap, "getOrInsertComputed"));
  if (!args[1].is_function()) return type_error(kMapComputedCallback);
  JsValue key = canonical_key(args[0]);
  KeyedTable* t = collection_table(interp, this_value, kMap);
  JS_CHECK(charge_key(interp, key));
  if (const JsValue* v = t->get(key)) return *v;
  JsValue call_args[] = {key};
  JsValue value = JS_TRY(call_value(interp, args[1].as_function(), JsValue::undefined(), call_args));
  // The callback may have changed the table, so neither `t` nor the earlier miss is relied on. If
  // the callback itself stored 1 under the key and returned 2, the entry ends up with 2. Without a
  // table the value is returned unstored.
  if (KeyedTable* now = collection_table(interp, this_value, kMap)) JS_CHECK(table_set(interp, *now, key, value));
  return value;
}

}  // namespace

void install_map_prototype(Interp& interp) {
  ObjId proto = *interp.intrinsics[Intrinsic::MapPrototype];
  static constexpr MethodRow methods[] = {
      {"get", native<map_get>, 1},
      {"set", native<map_set>, 2},
      {"has", native<map_has>, 1},
      {"delete", native<map_delete>, 1},
      {"clear", native<map_clear>, 0},
      {"entries", native<map_iterator<2, kEntries>>, 0},
      {"forEach", native<map_for_each>, 1},
      {"keys", native<map_iterator<0, kKeys>>, 0},
      {"values", native<map_iterator<1, kValues>>, 0},
      {"getOrInsert", native<map_get_or_insert>, 2},
      {"getOrInsertComputed", native<map_get_or_insert_computed>, 2},
  };
  // Must run before `entries` is read back below.
  install_methods(interp, proto, methods);
  static constexpr AccessorRow accessors[] = {{"size", native<map_size>}};
  install_accessors(interp, proto, accessors);
  // Map.prototype[Symbol.iterator] is the `entries` function itself.
  JsValue entries = get_data_value(interp.heap, proto, "entries");
  define_symbol_property(interp.heap, proto, interp.well_known(WellKnown::Iterator),
                         Property::data(entries, true, false, true));
}

}  // namespace js
