// The Object constructor and its statics. Every static reaches objects
// through their internal methods, so strings, wrappers, functions and
// proxies (through their traps) are seen as ECMA-262 sees them.
#include "builtins/object/object.hpp"

#include <fmt/format.h>

#include <string>
#include <unordered_map>
#include <utility>
#include <vector>

#include "builtins/abstract_ops.hpp"
#include "builtins/native.hpp"
#include "interp/eval_internal.hpp"
#include "interp/iterator.hpp"
#include "js/engine.hpp"
#include "js/object.hpp"
#include "js/value_convert.hpp"

namespace js {
namespace {

// Implements the natives of the Object constructor and ties them to their script names in the
// table at the end. A typical native converts its argument to an object value, takes its ObjId and
// works through internal operations that may fail, with JS_TRY and JS_CHECK handing a failure
// straight to the caller. Key lists are taken once and each key's descriptor is then looked up
// afresh. Objects built here are filled directly through put_fresh, whereas writes to a script's
// own objects use operations that can refuse. Loops charge steps to the interpreter as they go.
std::unexpected<EngineError> nullish_error(std::string_view method) {
  return type_error(fmt::format(fmt::runtime(kObjectNullish), method));
}

// ToObject for a static that names itself when given undefined or null.
Result<JsValue> to_object_named(Interp& interp, const JsValue& v, std::string_view method) {
  // Tested ahead of the conversion so that the error can name the static that was called.
  if (v.is_nullish()) return nullish_error(method);
  return to_object_value(interp, v);
}

// Dereferences the lookup unchecked: callers must pass an object-like value, either tested with
// is_object_like or produced by to_object_value.
ObjId id_of(const Interp& interp, const JsValue& object) { return *object_of(interp, object); }

ObjId new_plain_object(Interp& interp) {
  return alloc_object(interp.heap, interp.intrinsics[Intrinsic::ObjectPrototype]);
}

// CreateDataProperty on an object this native made itself, charged as a
// copied key.
Result<void> put_fresh(Interp& interp, ObjId id, const PropertyKey& key, JsValue v) {
  // Charged before the write, so a key that exceeds the step budget is not added.
  JS_CHECK(charge_steps(interp, kStepsPerCopiedKey));
  Property p = Property::data(std::move(v), true, true, true);
  if (key.is_symbol()) {
    define_symbol_property(interp.heap, id, key.sym(), std::move(p));
  } else {
    // Only string keys pass this growth check, and it has to precede the definition so that a
    // refusal leaves the object unchanged.
    JS_CHECK(check_key_table_growth(interp, id, key.view()));
    define_str_property(interp.heap, id, key.view(), std::move(p));
  }
  return {};
}

Completion object_call(Interp& interp, const JsValue&, Args args) {
  // Object(null) and Object(undefined) give a new empty object; other values take the ordinary
  // conversion, which the statics also use.
  if (args[0].is_nullish()) return JsValue::object(new_plain_object(interp));
  return to_object_value(interp, args[0]);
}

// ---- listing

enum class ListKind : uint8_t { Keys, Values, Entries };
// Charged per key found, before filtering: 100 own keys cost 300 steps even if few of them are
// enumerable.
constexpr uint64_t kStepsPerListedKey = 3;

// EnumerableOwnProperties: the keys are listed once, then each is tested
// and read in turn.
Completion enumerable_own(Interp& interp, const JsValue& arg, ListKind kind, std::string_view method) {
  JsValue o = JS_TRY(to_object_named(interp, arg, method));
  ObjId id = id_of(interp, o);
  // This list is a snapshot. A getter run later in the loop may add keys, which are not visited,
  // or delete some, which the descriptor lookup then finds missing.
  std::vector<PropertyKey> keys = JS_TRY(object_own_keys(interp, id));
  // Each key is looked up again and its text made into a string of the
  // result; charged beside the listing's own step.
  JS_CHECK(charge_steps(interp, keys.size() * kStepsPerListedKey));
  std::vector<JsValue> out;
  // The reservation is capped because the result can't hold more than kMaxArrayLength elements,
  // however many keys were listed.
  out.reserve(std::min<size_t>(keys.size(), kMaxArrayLength));
  for (const PropertyKey& k : keys) {
    if (k.is_symbol()) continue;
    auto desc = JS_TRY(object_get_own_property(interp, id, k));
    if (!desc || !desc->enumerable) continue;
    // The list stops at the element bound, before reading more values.
    if (out.size() >= kMaxArrayLength) return heap_error_completion(HeapError::InvalidArrayLength);
    // Keys are finished here without reading the value, so Object.keys runs no getters.
    if (kind == ListKind::Keys) {
      out.push_back(JsValue::string(k.text()));
      continue;
    }
    JsValue v = JS_TRY(object_get(interp, id, k, o));
    if (kind == ListKind::Values) {
      out.push_back(std::move(v));
    } else {
      ObjId pair = alloc_array(interp.heap, interp.intrinsics[Intrinsic::ArrayPrototype],
                               {JsValue::string(k.text()), std::move(v)});
      out.push_back(JsValue::object(pair));
    }
  }
  return array_from_values(interp, std::move(out));
}

Completion object_keys(Interp& interp, const JsValue&, Args args) {
  return enumerable_own(interp, args[0], ListKind::Keys, "keys");
}
Completion object_values(Interp& interp, const JsValue&, Args args) {
  return enumerable_own(interp, args[0], ListKind::Values, "values");
}
Completion object_entries(Interp& interp, const JsValue&, Args args) {
  return enumerable_own(interp, args[0], ListKind::Entries, "entries");
}

// Copies key by key, so an error midway leaves the earlier writes in the target. With target {a:1}
// and source {a:2, b:3}, a becomes 2 and then b is added.
Completion object_assign(Interp& interp, const JsValue&, Args args) {
  JsValue to = JS_TRY(to_object_value(interp, args[0]));
  for (const JsValue& source : args.rest(1)) {
    // Skipped before the conversion, so in Object.assign(t, null, s) the properties of s are still
    // copied.
    if (source.is_nullish()) continue;
    JsValue from = JS_TRY(to_object_value(interp, source));
    ObjId from_id = id_of(interp, from);
    std::vector<PropertyKey> keys = JS_TRY(object_own_keys(interp, from_id));
    for (const PropertyKey& k : keys) {
      // Comes before the enumerability test, so keys that end up not being copied are charged as
      // well.
      JS_CHECK(charge_steps(interp, kStepsPerCopiedKey));
      auto desc = JS_TRY(object_get_own_property(interp, from_id, k));
      if (!desc || !desc->enumerable) continue;
      JsValue v = JS_TRY(object_get(interp, from_id, k, from));
      // An ordinary set rather than a definition: setters on the target run, and a refused write
      // becomes an error.
      if (k.is_symbol()) JS_CHECK(set_v_symbol_or_throw(interp, to, k.sym(), std::move(v)));
      else JS_CHECK(set_or_throw(interp, to, k.view(), std::move(v)));
    }
  }
  return to;
}

// ---- definitions

// A refused definition: the typed-array text for an element of a typed
// array, else kCannotRedefine.
Result<void> define_or_throw(Interp& interp, ObjId id, const PropertyKey& key, const PropertyDescriptor& desc) {
  // A false result means the definition was refused and selects one of the texts below; an error
  // raised during the attempt is passed on as it is.
  if (JS_TRY(object_define_own_property(interp, id, key, desc))) return {};
  if (is_proxy(interp, id)) return type_error(kDefineProxyRejected);
  // The symbol test must come first, since view() is read only for string keys. A refused
  // non-numeric name on a typed array falls through to the general text.
  if (!key.is_symbol() && typed_array_view(interp.heap, id).element_type && canonical_numeric_index(key.view()))
    return type_error(kTypedArrayDefine);
  return type_error(fmt::format(fmt::runtime(kCannotRedefine), property_key_text(interp, key)));
}

// ObjectDefineProperties: every descriptor is read and validated before
// the first is defined.
Result<void> define_properties(Interp& interp, ObjId target, const JsValue& properties) {
  JsValue props = JS_TRY(to_object_value(interp, properties));
  ObjId props_id = id_of(interp, props);
  std::vector<PropertyKey> keys = JS_TRY(object_own_keys(interp, props_id));
  // A vector of pairs keeps the definitions in the order in which the keys were listed.
  std::vector<std::pair<PropertyKey, PropertyDescriptor>> descriptors;
  for (const PropertyKey& k : keys) {
    auto own = JS_TRY(object_get_own_property(interp, props_id, k));
    if (!own || !own->enumerable) continue;
    JsValue desc_obj = JS_TRY(object_get(interp, props_id, k, props));
    PropertyDescriptor desc = JS_TRY(to_property_descriptor(interp, desc_obj));
    descriptors.emplace_back(k, std::move(desc));
  }
  // If the third descriptor is malformed, the loop above has already failed and nothing is
  // defined. A refusal in this loop, however, leaves the definitions before it in place.
  for (const auto& [k, desc] : descriptors) JS_CHECK(define_or_throw(interp, target, k, desc));
  return {};
}

Completion object_create(Interp& interp, const JsValue&, Args args) {
  const JsValue& proto = args[0];
  // The prototype must be given as an object or an explicit null; undefined is rejected.
  if (!proto.is_object_like() && !proto.is_null()) return type_error(kObjectCreateProto);
  // Stays empty for null, which makes alloc_object create an object without a prototype.
  std::optional<ObjId> link;
  if (!proto.is_null()) link = id_of(interp, proto);
  ObjId obj = alloc_object(interp.heap, link);
  // Only undefined skips the properties; null still goes to define_properties and its conversion.
  if (!args[1].is_undefined()) JS_CHECK(define_properties(interp, obj, args[1]));
  return JsValue::object(obj);
}

Completion object_define_property(Interp& interp, const JsValue&, Args args) {
  if (!args[0].is_object_like()) return type_error(kDefineNonObject);
  // The key is converted before the descriptor is read. Both steps can run script, so their order
  // is observable.
  PropertyKey key = JS_TRY(to_property_key(interp, args[1]));
  PropertyDescriptor desc = JS_TRY(to_property_descriptor(interp, args[2]));
  JS_CHECK(define_or_throw(interp, id_of(interp, args[0]), key, desc));
  return args[0];
}

Completion object_define_properties(Interp& interp, const JsValue&, Args args) {
  if (!args[0].is_object_like()) return type_error(kDefineNonObject);
  JS_CHECK(define_properties(interp, id_of(interp, args[0]), args[1]));
  return args[0];
}

// ---- descriptors and key lists

Completion object_get_own_property_descriptor(Interp& interp, const JsValue&, Args args) {
  JsValue o = JS_TRY(to_object_value(interp, args[0]));
  PropertyKey key = JS_TRY(to_property_key(interp, args[1]));
  auto desc = JS_TRY(object_get_own_property(interp, id_of(interp, o), key));
  if (!desc) return JsValue::undefined();
  return from_property_descriptor(interp, *desc);
}

Completion object_get_own_property_descriptors(Interp& interp, const JsValue&, Args args) {
  JsValue o = JS_TRY(to_object_value(interp, args[0]));
  ObjId id = id_of(interp, o);
  std::vector<PropertyKey> keys = JS_TRY(object_own_keys(interp, id));
  ObjId result = new_plain_object(interp);
  for (const PropertyKey& k : keys) {
    auto desc = JS_TRY(object_get_own_property(interp, id, k));
    // A key whose descriptor is no longer found is left out of the result instead of being stored
    // as undefined.
    if (!desc) continue;
    JsValue d = JS_TRY(from_property_descriptor(interp, *desc));
    JS_CHECK(put_fresh(interp, result, k, std::move(d)));
  }
  return JsValue::object(result);
}

// GetOwnPropertyKeys: the string keys or the symbol keys.
Completion own_keys_of_kind(Interp& interp, const JsValue& arg, bool symbols) {
  JsValue o = JS_TRY(to_object_value(interp, arg));
  std::vector<PropertyKey> keys = JS_TRY(object_own_keys(interp, id_of(interp, o)));
  // Erases the kind not asked for: with symbols false, each symbol key differs from the flag and
  // goes. Enumerability isn't tested, so hidden names stay in the list.
  std::erase_if(keys, [&](const PropertyKey& k) { return k.is_symbol() != symbols; });
  return keys_to_array(interp, keys);
}

Completion object_get_own_property_names(Interp& interp, const JsValue&, Args args) {
  return own_keys_of_kind(interp, args[0], false);
}
Completion object_get_own_property_symbols(Interp& interp, const JsValue&, Args args) {
  return own_keys_of_kind(interp, args[0], true);
}

// ---- prototypes and extensibility

Completion object_get_prototype_of(Interp& interp, const JsValue&, Args args) {
  if (args[0].is_nullish()) return type_error(kGetPrototypeNullish);
  JsValue o = JS_TRY(to_object_value(interp, args[0]));
  return get_prototype_of(interp, o);
}

Completion object_set_prototype_of_native(Interp& interp, const JsValue&, Args args) {
  const JsValue& o = args[0];
  const JsValue& proto = args[1];
  if (o.is_nullish()) return type_error(kSetPrototypeNullish);
  // The prototype is validated before primitives are let through, so Object.setPrototypeOf(5, 1)
  // throws while Object.setPrototypeOf(5, null) returns 5.
  if (!proto.is_object_like() && !proto.is_null()) return type_error(kPrototypeKind);
  if (!o.is_object_like()) return o;
  ObjId id = id_of(interp, o);
  if (!JS_TRY(object_set_prototype_of(interp, id, proto)))
    return type_error(is_proxy(interp, id) ? kSetPrototypeProxyRejected : kCyclicProto);
  return o;
}

Completion object_is_extensible_native(Interp& interp, const JsValue&, Args args) {
  // Primitives count as not extensible, in step with isFrozen and isSealed, which answer true for
  // them.
  if (!args[0].is_object_like()) return JsValue::boolean(false);
  return JsValue::boolean(JS_TRY(object_is_extensible(interp, id_of(interp, args[0]))));
}

Completion object_prevent_extensions_native(Interp& interp, const JsValue&, Args args) {
  if (!args[0].is_object_like()) return args[0];
  // A false result is a refusal and must become an error here, since returning the object would
  // tell the caller that it succeeded.
  if (!JS_TRY(object_prevent_extensions(interp, id_of(interp, args[0])))) return type_error(kPreventExtensionsRejected);
  return args[0];
}

// ---- integrity levels (0 sealed, 1 frozen)

template <uint8_t Level>
Completion object_set_integrity(Interp& interp, const JsValue&, Args args) {
  const JsValue& o = args[0];
  if (!o.is_object_like()) return o;
  ObjId id = id_of(interp, o);
  // Proxies take the general algorithm, so that their traps are consulted; other objects are
  // changed directly in the heap.
  if (is_proxy(interp, id)) {
    JS_CHECK(set_integrity_level(interp, id, Level));
    return o;
  }
  if (Level == 1) {
    TypedArrayView view = typed_array_view(interp.heap, id);
    // Tested before anything is changed, so a refused typed array keeps its state. One of length 0
    // has no elements in the way and goes on to freeze_object.
    if (view.element_type && view.length > 0) return type_error(kFreezeViewWithElements);
    freeze_object(interp.heap, id);
  } else {
    seal_object(interp.heap, id);
  }
  return o;
}

template <uint8_t Level>
Completion object_test_integrity(Interp& interp, const JsValue&, Args args) {
  const JsValue& o = args[0];
  if (!o.is_object_like()) return JsValue::boolean(true);
  ObjId id = id_of(interp, o);
  // The same split as when setting the level: a proxy is asked through its traps, which can fail,
  // while the heap tests below give a plain bool.
  if (is_proxy(interp, id)) return JsValue::boolean(JS_TRY(test_integrity_level(interp, id, Level)));
  if (Level == 1) {
    TypedArrayView view = typed_array_view(interp.heap, id);
    // Mirrors the refusal in freeze: a typed array that has elements is never reported as frozen.
    if (view.element_type && view.length > 0) return JsValue::boolean(false);
    return JsValue::boolean(is_frozen_object(interp.heap, id));
  }
  return JsValue::boolean(is_sealed_object(interp.heap, id));
}

// ---- the rest

Completion object_is(Interp& interp, const JsValue&, Args args) {
  JS_CHECK(charge_equality(interp, args[0], args[1]));
  // SameValue differs from === in two cases: NaN equals NaN, and +0 differs from -0.
  return JsValue::boolean(same_value(args[0], args[1]));
}

Completion object_has_own(Interp& interp, const JsValue&, Args args) {
  // Conversion of the object comes first, so a null argument fails before the key's own conversion
  // can run script.
  JsValue o = JS_TRY(to_object_named(interp, args[0], "hasOwn"));
  PropertyKey key = JS_TRY(to_property_key(interp, args[1]));
  auto desc = JS_TRY(object_get_own_property(interp, id_of(interp, o), key));
  return JsValue::boolean(desc.has_value());
}

// Closes the iterator after `error` and gives the error.
std::unexpected<EngineError> close_after(Interp& interp, const IteratorRecord& rec, EngineError error) {
  return std::unexpected(close_iterator_after_error(interp, rec.iterator, std::move(error)));
}

Completion object_from_entries(Interp& interp, const JsValue&, Args args) {
  if (args[0].is_nullish()) return type_error(fmt::format(fmt::runtime(kNotIterable), display_value(args[0])));
  ObjId obj = new_plain_object(interp);
  IteratorRecord rec = JS_TRY(get_iterator_record(interp, args[0]));
  for (;;) {
    // Charged on each round, so an iterator that never finishes is stopped by the step budget.
    JS_CHECK(charge_step(interp));
    // A failure of the step itself returns without closing, because the iterator is what failed;
    // only errors in handling an entry close it.
    auto next = JS_TRY(iterator_record_step(interp, rec.iterator, rec.next_method));
    if (!next) return JsValue::object(obj);
    if (!next->is_object_like()) {
      std::string shown = next->is_symbol() ? "Symbol()" : display_value(*next);
      return close_after(interp, rec, type_error(fmt::format(fmt::runtime(kNotEntryObject), shown)).error());
    }
    // Tested by hand instead of with JS_TRY, since the iterator has to be closed before the error
    // leaves. Both "0" and "1" are read before the key is converted.
    auto k = get_v(interp, *next, "0");
    if (!k) return close_after(interp, rec, std::move(k.error()));
    auto v = get_v(interp, *next, "1");
    if (!v) return close_after(interp, rec, std::move(v.error()));
    auto key = to_property_key(interp, *k);
    if (!key) return close_after(interp, rec, std::move(key.error()));
    JS_CHECK(put_fresh(interp, obj, *key, std::move(*v)));  // only the step ceiling fails it: no close
  }
}

// GroupBy with property keys: each symbol is its own group, strings are
// hashed by their text.
Completion object_group_by(Interp& interp, const JsValue&, Args args) {
  // Holds the groups in order of first appearance, while the two maps only store positions in it.
  // Positions stay valid when the vector grows, as pointers to its elements would not.
  std::vector<std::pair<PropertyKey, std::vector<JsValue>>> groups;
  std::unordered_map<std::string, size_t> by_text;
  std::unordered_map<SymbolId, size_t> by_symbol;
  JS_CHECK(group_by(interp, args[0], args[1], kGroupByCallback, [&](JsValue k, JsValue value) -> Result<void> {
    PropertyKey key = JS_TRY(to_property_key(interp, k));
    size_t at = groups.size();
    // emplace inserts only an unseen key and reports whether it did. For keys x, y, x the
    // positions tried are 0, 1 and 2; the third insert is refused, so the value joins group 0.
    bool fresh = key.is_symbol() ? by_symbol.emplace(key.sym(), at).second
                                 : by_text.emplace(std::string(key.view()), at).second;
    if (fresh) groups.emplace_back(key, std::vector<JsValue>{});
    else at = key.is_symbol() ? by_symbol[key.sym()] : by_text[std::string(key.view())];
    groups[at].second.push_back(std::move(value));
    return {};
  }));
  // Created without a prototype, so a group named "toString" can't be confused with an inherited
  // member. It is built only after every callback has returned.
  ObjId obj = alloc_object(interp.heap, std::nullopt);
  for (auto& [key, values] : groups) {
    JsValue arr = JS_TRY(array_from_values(interp, std::move(values)));
    JS_CHECK(put_fresh(interp, obj, key, std::move(arr)));
  }
  return JsValue::object(obj);
}

}  // namespace

void install_object_builtins(Interp& interp) {
  // Dereferenced unchecked, so the realm must already hold its Object constructor when this runs.
  FunctionId ctor = *interp.intrinsics[Intrinsic::ObjectCtor];
  set_function_native(interp, ctor, native<object_call>);
  // Each row gives the script name, the wrapped native and the function's length. freeze and seal
  // share one template, as do isFrozen and isSealed, with 1 for frozen and 0 for sealed.
  static constexpr MethodRow statics[] = {
      {"keys", native<object_keys>, 1},
      {"values", native<object_values>, 1},
      {"entries", native<object_entries>, 1},
      {"assign", native<object_assign>, 2},
      {"getPrototypeOf", native<object_get_prototype_of>, 1},
      {"setPrototypeOf", native<object_set_prototype_of_native>, 2},
      {"freeze", native<object_set_integrity<1>>, 1},
      {"seal", native<object_set_integrity<0>>, 1},
      {"preventExtensions", native<object_prevent_extensions_native>, 1},
      {"isFrozen", native<object_test_integrity<1>>, 1},
      {"isSealed", native<object_test_integrity<0>>, 1},
      {"isExtensible", native<object_is_extensible_native>, 1},
      {"create", native<object_create>, 2},
      {"is", native<object_is>, 2},
      {"getOwnPropertyNames", native<object_get_own_property_names>, 1},
      {"getOwnPropertySymbols", native<object_get_own_property_symbols>, 1},
      {"getOwnPropertyDescriptor", native<object_get_own_property_descriptor>, 2},
      {"getOwnPropertyDescriptors", native<object_get_own_property_descriptors>, 1},
      {"defineProperty", native<object_define_property>, 3},
      {"defineProperties", native<object_define_properties>, 2},
      {"fromEntries", native<object_from_entries>, 1},
      {"hasOwn", native<object_has_own>, 2},
      {"groupBy", native<object_group_by>, 2},
  };
  // The statics belong on the object behind the constructor function, hence the lookup from
  // FunctionId to its object.
  install_methods(interp, function_object_id(interp, ctor), statics);
  install_object_prototype(interp);
}

}  // namespace js
