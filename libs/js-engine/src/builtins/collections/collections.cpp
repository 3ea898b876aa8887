// What the keyed collections share: the tables behind their objects, the
// receiver tests, construction from an iterable through the instance's own
// `set` or `add`, the iterators' creation and the live walks.
#include "builtins/collections/collections.hpp"

#include <fmt/format.h>

#include "builtins/object/object.hpp"
#include "interp/eval_internal.hpp"
#include "interp/iterator.hpp"
#include "js/engine.hpp"
#include "js/object.hpp"

namespace js {
namespace {

// What differs between the kinds outside their tables; `adder` is the property that construction
// looks up on the new instance.
struct KindInfo {
  std::string_view name;
  Intrinsic prototype;
  std::string_view receiver_message;
  std::string_view adder;
};

const KindInfo& info(CollectionKind kind) {
  // Indexed by the enum's numeric value, so the rows must keep the order of CollectionKind:
  // WeakMap is 2 and takes the third row.
  static const KindInfo rows[] = {
      {"Map", Intrinsic::MapPrototype, kMapReceiver, "set"},
      {"Set", Intrinsic::SetPrototype, kSetReceiver, "add"},
      {"WeakMap", Intrinsic::WeakMapPrototype, kWeakMapReceiver, "set"},
      {"WeakSet", Intrinsic::WeakSetPrototype, kWeakSetReceiver, "add"},
  };
  return rows[static_cast<size_t>(kind)];
}

// Takes over the table and puts it in the slot type of its kind, which is the type
// collection_table later tests to tell a Map from a Set.
ObjectData data_for(CollectionKind kind, KeyedTablePtr table) {
  switch (kind) {
    case CollectionKind::Map: return slot::Map{std::move(table)};
    case CollectionKind::Set: return slot::Set{std::move(table)};
    case CollectionKind::WeakMap: return slot::WeakMap{std::move(table)};
    case CollectionKind::WeakSet: return slot::WeakSet{std::move(table)};
  }
  // Reached only by a value outside the four enumerators.
  return slot::Map{std::move(table)};
}

// The constructor of each kind, as the realm linked it to its prototype.
std::optional<CollectionKind> kind_of_constructor(Interp& interp, FunctionId f) {
  for (CollectionKind kind : {CollectionKind::Map, CollectionKind::Set, CollectionKind::WeakMap, CollectionKind::WeakSet}) {
    const auto& ctor = interp.intrinsics[kind == CollectionKind::Map       ? Intrinsic::MapCtor
                                         : kind == CollectionKind::Set     ? Intrinsic::SetCtor
                                         : kind == CollectionKind::WeakMap ? Intrinsic::WeakMapCtor
                                                                           : Intrinsic::WeakSetCtor];
    // An intrinsic that is not set matches nothing, so no function counts as a collection
    // constructor until install_collections has recorded the four.
    if (ctor && *ctor == f) return kind;
  }
  return std::nullopt;
}

// The value a failed adder lookup names: primitives by their text.
std::string shown_value(const JsValue& v) {
  // Symbols, functions and objects get fixed texts, so the message reads no property of the value.
  if (v.is_symbol()) return "Symbol()";
  if (v.is_function()) return "function";
  if (v.is_object()) return "#<Object>";
  return display_value(v);
}

// AddEntriesFromIterable and its Set counterpart: each value (Map kinds:
// each entry's "0" and "1") goes to the adder, called on the new object.
// Any failure after the iterator opened closes it.
Completion fill_from_iterable(Interp& interp, const JsValue& target, CollectionKind kind, const JsValue& iterable) {
  const KindInfo& k = info(kind);
  // Read once, before the iterator opens: a failure here leaves nothing to close, and replacing
  // `set` or `add` during the walk does not change which function is called. A subclass that
  // overrides `add` has its own method called for each value.
  JsValue adder = JS_TRY(get_v(interp, target, k.adder));
  if (!adder.is_function())
    return type_error(fmt::format(fmt::runtime(kAdderNotCallable), shown_value(adder), k.adder, k.name));
  FunctionId add = adder.as_function();
  bool pairs = kind == CollectionKind::Map || kind == CollectionKind::WeakMap;
  ValueWalk walk = JS_TRY(ValueWalk::open(interp, iterable));
  // Hands the error to the walk's close and returns the error that comes back. The result is read
  // as an error without a test, so close must return one whenever it is given one.
  auto fail = [&](EngineError error) -> Completion {
    auto closed = walk.close(interp, std::unexpected(std::move(error)));
    return std::unexpected(std::move(closed.error()));
  };
  for (;;) {
    // Charged on every pass, so an iterable that never ends still uses up steps.
    JS_CHECK(charge_step(interp));
    auto next = JS_TRY(walk.step(interp));
    if (!next) return target;
    if (!pairs) {
      // The Set kinds pass the value as the only argument; what the adder returns is dropped.
      JsValue call_args[] = {std::move(*next)};
      auto r = call_value(interp, add, target, call_args);
      if (!r) return fail(std::move(r.error()));
      continue;
    }
    // A primitive entry is refused even if it can be indexed: the string "ab" has a "0" and a "1",
    // but new Map(["ab"]) is still a TypeError.
    if (!next->is_object_like()) {
      std::string shown = next->is_symbol() ? "Symbol()" : display_value(*next);
      return fail(type_error(fmt::format(fmt::runtime(kNotEntryObject), shown)).error());
    }
    // "0" is read before "1", and both before the adder runs. Either read may run a getter, so
    // each failure goes through `fail` to close the iterator.
    auto key = get_v(interp, *next, "0");
    if (!key) return fail(std::move(key.error()));
    auto value = get_v(interp, *next, "1");
    if (!value) return fail(std::move(value.error()));
    JsValue call_args[] = {std::move(*key), std::move(*value)};
    auto r = call_value(interp, add, target, call_args);
    if (!r) return fail(std::move(r.error()));
  }
}

}  // namespace

std::unexpected<EngineError> receiver_error(CollectionKind kind, std::string_view method) {
  return type_error(fmt::format(fmt::runtime(info(kind).receiver_message), method));
}

// Iterators and walks keep an object id and a serial instead of a table pointer and come through
// here on each use, so a table that was replaced gives null, not a stale pointer.
KeyedTable* same_table(Interp& interp, ObjId id, CollectionKind kind, uint64_t serial) {
  KeyedTable* t = collection_table(interp, id, kind);
  return t && t->serial() == serial ? t : nullptr;
}

ObjId new_collection(Interp& interp, std::optional<ObjId> prototype, CollectionKind kind) {
  ObjId id = alloc_object(interp.heap, prototype);
  set_object_data(interp.heap, id, data_for(kind, make_keyed_table(interp.heap)));
  return id;
}

// For a table filled beforehand, which the new object takes over; no constructor or adder is
// consulted.
ObjId new_collection_with(Interp& interp, CollectionKind kind, KeyedTablePtr table) {
  ObjId id = alloc_object(interp.heap, interp.intrinsics[info(kind).prototype]);
  set_object_data(interp.heap, id, data_for(kind, std::move(table)));
  return id;
}

constexpr uint64_t kNewEntrySteps = 24;

// The key is charged before the insert, so a failure there leaves the table unchanged. The entry's
// own charge comes after it, once set has told whether the key was new, so a failure there leaves
// the entry in.
Result<void> table_set(Interp& interp, KeyedTable& table, const JsValue& key, const JsValue& value) {
  JS_CHECK(charge_key(interp, key));
  // A new entry costs more than an overwrite: its slot, and its share of
  // the rebuilds that double the table (in a large table, about 24
  // evaluator steps).
  if (table.set(interp.heap, key, value)) return charge_steps(interp, kNewEntrySteps);
  return charge_step(interp);
}

// A registered symbol can be had again through Symbol.for at any time, so it could never be known
// to be unreachable.
bool can_be_held_weakly(const Interp& interp, const JsValue& v) {
  if (v.is_object_like()) return true;
  return v.is_symbol() && !interp.registered_symbols.contains(v.as_symbol());
}

Completion refuse_collection_call(CollectionKind kind) {
  return type_error(fmt::format(fmt::runtime(kRequiresNew), info(kind).name));
}

std::optional<Completion> construct_collection(Interp& interp, FunctionId f, const std::vector<JsValue>& args,
                                               FunctionId new_target) {
  auto kind = kind_of_constructor(interp, f);
  if (!kind) return std::nullopt;
  // `f` fixes the kind of table and `new_target` the prototype: for class M extends Map, new M()
  // gets a Map table under M.prototype. The prototype is read before the object exists and before
  // the iterable is touched.
  auto proto = get_prototype_from_constructor(interp, new_target, interp.intrinsics[info(*kind).prototype]);
  if (!proto) return std::unexpected(std::move(proto.error()));
  JsValue target = JsValue::object(new_collection(interp, *proto, *kind));
  // With no argument, undefined or null, the adder is not even looked up.
  if (args.empty() || args[0].is_nullish()) return target;
  return fill_from_iterable(interp, target, *kind, args[0]);
}

// `table` must be the one `collection` holds, since the iterator finds it again by id and serial.
// `kind` is 0 for keys, 1 for values and anything else for entries, as advance_iterator reads it.
JsValue create_collection_iterator(Interp& interp, ObjId collection, KeyedTable& table, uint8_t kind, bool of_set) {
  Intrinsic proto = of_set ? Intrinsic::SetIteratorPrototype : Intrinsic::MapIteratorPrototype;
  ObjId it = alloc_object(interp.heap, interp.intrinsics[proto]);
  // The table adjusts its open cursors when it compacts or is cleared, so the iterator keeps its
  // place while entries come and go.
  uint32_t cursor = table.open_cursor(interp.heap);
  set_object_data(interp.heap, it,
                  slot::CollectionIterator{collection, table.serial(), cursor, kind, static_cast<uint8_t>(of_set)});
  return JsValue::object(it);
}

namespace {

// Null also for an iterator of the other family: a Map iterator asked for with `of_set` true fails
// the test.
slot::CollectionIterator* iterator_state(Interp& interp, const JsValue& iterator, bool of_set) {
  if (!iterator.is_object()) return nullptr;
  auto* s = interp.heap.at(iterator.as_object()).data_as<slot::CollectionIterator>();
  return s && (s->of_set != 0) == of_set ? s : nullptr;
}

// Steps a Map or Set iterator (its receiver test passed): the value of the
// next live entry as the iterator's kind gives it (a new [key, value] array
// for entries), or none at the end, after which it stays done. A step, and
// one for each hole passed, unless it was done already.
Result<std::optional<JsValue>> advance_iterator(Interp& interp, const JsValue& iterator, bool of_set) {
  slot::CollectionIterator* state = iterator_state(interp, iterator, of_set);
  // Once the collection is reset the iterator stays done, even if entries are added later.
  if (!state->collection) return std::nullopt;
  JS_CHECK(charge_step(interp));
  CollectionKind kind = of_set ? CollectionKind::Set : CollectionKind::Map;
  KeyedTable* t = same_table(interp, *state->collection, kind, state->table);
  uint64_t skipped = 0;
  std::optional<size_t> index;
  // Moves the cursor past the entry it returns: from 3, with holes at 3 and 4, it gives index 5,
  // counts 2 skipped and leaves the cursor at 6. A table that is gone leaves `index` empty, which
  // counts as the end.
  if (t) index = t->advance(state->cursor, skipped);
  JS_CHECK(charge_steps(interp, skipped));
  state = iterator_state(interp, iterator, of_set);
  if (!index) {
    // A closed cursor's number may be handed to the next iterator opened, so the collection is
    // reset along with it and this iterator cannot use the number again.
    if (t) t->close_cursor(state->cursor);
    state->collection.reset();
    return std::nullopt;
  }
  const KeyedTable::Entry* e = t->at(*index);
  // Copied out because `e` points into the table's own storage. A Set entry's key doubles as its
  // value, so its entries come out as [v, v].
  JsValue key = e->key;
  JsValue value = of_set ? e->key : e->value;
  switch (state->kind) {
    case 0: return std::optional<JsValue>(std::move(key));
    case 1: return std::optional<JsValue>(std::move(value));
    default: break;
  }
  std::vector<JsValue> pair{std::move(key), std::move(value)};
  return std::optional<JsValue>(
      JsValue::object(alloc_array(interp.heap, interp.intrinsics[Intrinsic::ArrayPrototype], std::move(pair))));
}

}  // namespace

Completion collection_iterator_next(Interp& interp, const JsValue& this_value, bool of_set) {
  if (!iterator_state(interp, this_value, of_set)) return type_error(of_set ? kSetIteratorReceiver : kMapIteratorReceiver);
  return iter_result_from_option(interp, JS_TRY(advance_iterator(interp, this_value, of_set)));
}

// The outer optional tells whether the fast way applies, the inner one whether there is a value.
// An outer none comes before anything is charged or moved, so next() can still be called from the
// same state.
std::optional<Result<std::optional<JsValue>>> collection_iterator_fast_step(Interp& interp, const JsValue& iterator,
                                                                             const JsValue& next) {
  const NativeFn step = builtin_native_of(interp, next);
  if (!iterator.is_object() || (step != map_iterator_next_native() && step != set_iterator_next_native()))
    return std::nullopt;
  const bool of_set = step == set_iterator_next_native();
  // A Map iterator paired with the Set's next stops here, and the ordinary call then raises the
  // TypeError.
  if (!iterator_state(interp, iterator, of_set)) return std::nullopt;
  using Step = Result<std::optional<JsValue>>;
  // The call next() would be, its own steps, then the caller's reads of
  // the result's "done" and, before the end, "value".
  DepthGuard guard(interp);
  // A depth failure is returned as the step's error, not as none, which would have the caller try
  // next() again.
  if (auto entered = guard.enter(); !entered) return Step(std::unexpected(std::move(entered.error())));
  Step value = advance_iterator(interp, iterator, of_set);
  if (!value) return value;
  // Two reads when there is a value, one at the end. With one hole passed, a value costs 2 steps
  // in advance_iterator and 2 here, 4 in all.
  if (auto charged = charge_steps(interp, *value ? 2 : 1); !charged) return Step(std::unexpected(std::move(charged.error())));
  return value;
}

LiveWalk::LiveWalk(Interp& interp, ObjId collection, CollectionKind kind)
    : interp_(interp), collection_(collection), kind_(kind) {
  // If the object is not a collection of this kind the walk stays closed, and next() reports the
  // end at once.
  if (KeyedTable* t = collection_table(interp, collection, kind)) {
    serial_ = t->serial();
    cursor_ = t->open_cursor(interp.heap);
    open_ = true;
  }
}

LiveWalk::~LiveWalk() {
  if (!open_) return;
  // The table may have been replaced during the walk; the cursor number means something only in
  // the table that gave it.
  if (KeyedTable* t = same_table(interp_, collection_, kind_, serial_)) t->close_cursor(cursor_);
}

Result<std::optional<KeyedTable::Entry>> LiveWalk::next() {
  if (!open_) return std::nullopt;
  KeyedTable* t = same_table(interp_, collection_, kind_, serial_);
  if (!t) {
    open_ = false;
    return std::nullopt;
  }
  uint64_t skipped = 0;
  auto index = t->advance(cursor_, skipped);
  JS_CHECK(charge_steps(interp_, 1 + skipped));
  // The cursor stays open at the end, so a later call still finds entries appended since; the
  // destructor closes it.
  if (!index) return std::nullopt;
  const KeyedTable::Entry* e = t->at(*index);
  // Copies, so the caller may change the table while using them. The chain link has meaning only
  // inside the table, hence kNone.
  return KeyedTable::Entry{e->key, e->value, KeyedTable::kNone};
}

void install_collections(Interp& interp) {
  // The constructors, as the realm linked them to their prototypes.
  const std::pair<Intrinsic, Intrinsic> ctors[] = {
      {Intrinsic::MapPrototype, Intrinsic::MapCtor},
      {Intrinsic::SetPrototype, Intrinsic::SetCtor},
      {Intrinsic::WeakMapPrototype, Intrinsic::WeakMapCtor},
      {Intrinsic::WeakSetPrototype, Intrinsic::WeakSetCtor},
  };
  for (const auto& [proto, ctor] : ctors) {
    // A missing prototype or constructor ends the installation before any of the installers below
    // has run.
    if (!interp.intrinsics[proto]) return;
    JsValue c = get_data_value(interp.heap, *interp.intrinsics[proto], "constructor");
    if (!c.is_function()) return;
    // This is the identity kind_of_constructor compares with when a function is constructed.
    interp.intrinsics[ctor] = c.as_function();
  }
  install_map(interp);
  install_map_prototype(interp);
  install_map_iterator(interp);
  install_set(interp);
  install_set_prototype(interp);
  install_set_iterator(interp);
  install_weak_map(interp);
  install_weak_map_prototype(interp);
  install_weak_set(interp);
  install_weak_set_prototype(interp);
}

}  // namespace js
