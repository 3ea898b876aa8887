// The keyed collections: Map, Set, WeakMap and WeakSet, their iterators,
// the Set methods and Map.groupBy. What the family's files share: the
// messages, the receiver tests, construction, the iterator and live walks
// over a collection's table.
#pragma once

#include <cstdint>
#include <optional>
#include <string_view>
#include <vector>

#include "builtins/collections/keyed_table.hpp"
#include "builtins/native.hpp"
#include "js/completion.hpp"
#include "js/interp.hpp"

namespace js {

// ---- messages
inline constexpr std::string_view kMapReceiver = "Map.prototype.{} called on incompatible receiver";
inline constexpr std::string_view kSetReceiver = "Set.prototype.{} called on incompatible receiver";
inline constexpr std::string_view kWeakMapReceiver = "WeakMap.prototype.{} called on incompatible receiver";
inline constexpr std::string_view kWeakSetReceiver = "WeakSet.prototype.{} called on incompatible receiver";
inline constexpr std::string_view kRequiresNew = "Constructor {} requires 'new'";
inline constexpr std::string_view kAdderNotCallable = "'{}' returned for property '{}' of object '#<{}>' is not a function";
inline constexpr std::string_view kMapGroupByCallback = "Map.groupBy callbackfn is not a function";
inline constexpr std::string_view kMapForEachCallback = "Map.prototype.forEach callback is not a function";
inline constexpr std::string_view kSetForEachCallback = "Set.prototype.forEach callback is not a function";
inline constexpr std::string_view kMapComputedCallback = "Map.prototype.getOrInsertComputed callbackfn is not a function";
inline constexpr std::string_view kWeakMapComputedCallback =
    "WeakMap.prototype.getOrInsertComputed callbackfn is not a function";
inline constexpr std::string_view kInvalidWeakMapKey = "Invalid value used as WeakMap key";
inline constexpr std::string_view kInvalidWeakSetValue = "Invalid value used in WeakSet";
inline constexpr std::string_view kSetArgNotObject = "Set method argument is not an object";
inline constexpr std::string_view kSetArgSizeNaN = "Set method argument 'size' is NaN";
inline constexpr std::string_view kSetArgSizeNegative = "Set method argument 'size' is negative";
inline constexpr std::string_view kSetArgHas = "Set method argument 'has' is not callable";
inline constexpr std::string_view kSetArgKeys = "Set method argument 'keys' is not callable";
inline constexpr std::string_view kKeysNotObject = "Iterator method called on a non-object";
inline constexpr std::string_view kMapIteratorReceiver = "Map Iterator.prototype.next called on incompatible receiver";
inline constexpr std::string_view kSetIteratorReceiver = "Set Iterator.prototype.next called on incompatible receiver";

// ---- the four kinds of collection
enum class CollectionKind : uint8_t { Map, Set, WeakMap, WeakSet };

// The table of `id` when it is a collection of that kind, else null.
// Inline, as the two below: every method of the family starts with it.
template <class Slot>
[[gnu::always_inline]] inline KeyedTable* slot_table(const ObjectRecord& rec) {
  const Slot* s = rec.data_as<Slot>();
  return s ? s->table.get() : nullptr;
}
inline KeyedTable* collection_table(Interp& interp, ObjId id, CollectionKind kind) {
  const ObjectRecord& rec = interp.heap.at(id);
  switch (kind) {
    case CollectionKind::Map: return slot_table<slot::Map>(rec);
    case CollectionKind::Set: return slot_table<slot::Set>(rec);
    case CollectionKind::WeakMap: return slot_table<slot::WeakMap>(rec);
    case CollectionKind::WeakSet: return slot_table<slot::WeakSet>(rec);
  }
  return nullptr;
}
// The same for a value (null for anything but an object of that kind).
inline KeyedTable* collection_table(Interp& interp, const JsValue& v, CollectionKind kind) {
  return v.is_object() ? collection_table(interp, v.as_object(), kind) : nullptr;
}
// The TypeError of a receiver that is no collection of the kind, naming the
// method.
std::unexpected<EngineError> receiver_error(CollectionKind kind, std::string_view method);
// The receiver test of a prototype method: the receiver's table, or the
// TypeError naming the method.
inline Result<KeyedTable*> require_collection(Interp& interp, const JsValue& this_value, CollectionKind kind,
                                              std::string_view method) {
  if (KeyedTable* t = collection_table(interp, this_value, kind)) [[likely]] return t;
  return receiver_error(kind, method);
}
// The table of `id` if it is still the one whose serial is `serial`.
KeyedTable* same_table(Interp& interp, ObjId id, CollectionKind kind, uint64_t serial);

// A new collection object with the given prototype and an empty table.
ObjId new_collection(Interp& interp, std::optional<ObjId> prototype, CollectionKind kind);
// A new collection with the intrinsic prototype of its kind holding `table`.
ObjId new_collection_with(Interp& interp, CollectionKind kind, KeyedTablePtr table);

// Inserts into a collection's table, counting the bytes; one step each.
Result<void> table_set(Interp& interp, KeyedTable& table, const JsValue& key, const JsValue& value);
// Charges a lookup by `key`: hashing it, and comparing it with an entry,
// read a string or BigInt key whole. Inline: every keyed method makes it.
inline Result<void> charge_key(Interp& interp, const JsValue& key) {
  if (key.is_string()) return charge_text_work(interp, key.as_string().byte_size());
  if (key.is_bigint()) return charge_text_work(interp, key.as_bigint().mag.size() * sizeof(uint32_t));
  return {};
}

// CanBeHeldWeakly: objects, functions and symbols Symbol.for did not make.
bool can_be_held_weakly(const Interp& interp, const JsValue& v);

// [[Construct]] of the four constructors (none for any other function).
std::optional<Completion> construct_collection(Interp& interp, FunctionId f, const std::vector<JsValue>& args,
                                               FunctionId new_target);

// A Map or Set iterator over `collection` (a Set's when `of_set`).
JsValue create_collection_iterator(Interp& interp, ObjId collection, KeyedTable& table, uint8_t kind, bool of_set);
// The `next` of Map and Set iterators: the next live entry as the
// iterator's kind gives it; done for good at the end.
Completion collection_iterator_next(Interp& interp, const JsValue& this_value, bool of_set);
// The natives of %MapIteratorPrototype%.next and %SetIteratorPrototype%.next.
NativeFn map_iterator_next_native();
NativeFn set_iterator_next_native();
// One step of an iterator whose next method is a Map or Set iterator's own:
// the value next() would put in its result, without the result object
// (nobody else could see it), charged the steps next() and the reads of
// its result's "done" and "value" would charge. None when the fast way does
// not apply (next() is then called as usual).
std::optional<Result<std::optional<JsValue>>> collection_iterator_fast_step(Interp& interp, const JsValue& iterator,
                                                                             const JsValue& next);

// A walk over a collection's live table that holds a cursor while it lasts
// (forEach, the Set methods). It ends when the table is gone.
class LiveWalk {
 public:
  LiveWalk(Interp& interp, ObjId collection, CollectionKind kind);
  LiveWalk(const LiveWalk&) = delete;
  LiveWalk& operator=(const LiveWalk&) = delete;
  ~LiveWalk();
  // The next live entry (copies of key and value), charging a step for it
  // and for each hole passed; none at the end.
  Result<std::optional<KeyedTable::Entry>> next();

 private:
  Interp& interp_;
  ObjId collection_;
  CollectionKind kind_;
  uint64_t serial_ = 0;
  uint32_t cursor_ = 0;
  bool open_ = false;
};

// The seven Set methods (set_methods.cpp), listed in Set.prototype's table.
Completion set_union(Interp& interp, const JsValue& this_value, Args args);
Completion set_intersection(Interp& interp, const JsValue& this_value, Args args);
Completion set_difference(Interp& interp, const JsValue& this_value, Args args);
Completion set_symmetric_difference(Interp& interp, const JsValue& this_value, Args args);
Completion set_is_subset_of(Interp& interp, const JsValue& this_value, Args args);
Completion set_is_superset_of(Interp& interp, const JsValue& this_value, Args args);
Completion set_is_disjoint_from(Interp& interp, const JsValue& this_value, Args args);

// ---- installers, one per intrinsic
void install_map(Interp& interp);
void install_map_prototype(Interp& interp);
void install_map_iterator(Interp& interp);
void install_set(Interp& interp);
void install_set_prototype(Interp& interp);
void install_set_iterator(Interp& interp);
void install_weak_map(Interp& interp);
void install_weak_map_prototype(Interp& interp);
void install_weak_set(Interp& interp);
void install_weak_set_prototype(Interp& interp);
// All of the family, on the realm's objects.
void install_collections(Interp& interp);

// The constructor natives' common step: a call without `new`.
Completion refuse_collection_call(CollectionKind kind);

}  // namespace js
