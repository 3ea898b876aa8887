// The object heap: one append-only arena of object records with their
// property storage, array elements, internal slots and the key interner.
// Heap operations never run script code, never see proxy traps, charge no
// steps and check no ceilings.
#pragma once

#include <cstdint>
#include <expected>
#include <memory>
#include <new>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <utility>
#include <vector>

#include "js/interner.hpp"
#include "js/property.hpp"
#include "js/value.hpp"

namespace js {

inline constexpr uint32_t kMaxArrayLength = 0x100000;        // 1,048,576 elements
inline constexpr uint32_t kMaxDenseIndex = kMaxArrayLength - 1;
inline constexpr uint32_t kMaxIndexDescriptors = 0x100000;
inline constexpr uint64_t kMaxBufferBytes = 0x40000000;      // 1 GiB per buffer
inline constexpr uint32_t kChainLimit = 100000;              // objects examined by a chain walk

enum class ElementType : uint8_t {
  Int8, Uint8, Uint8Clamped, Int16, Uint16, Int32, Uint32, Float16, Float32, Float64, BigInt64, BigUint64,
};
uint32_t element_size(ElementType t);

struct ArrayBufferData {
  std::optional<uint64_t> max_byte_length;  // present: resizable
  std::vector<uint8_t> bytes;
  uint8_t detached = 0;
};
struct TypedArrayData {
  std::optional<uint64_t> fixed_length;  // absent: tracks the buffer
  uint64_t byte_offset = 0;
  ObjId buffer = 0;
  ElementType element_type = ElementType::Uint8;
};
struct DataViewData {
  std::optional<uint64_t> byte_length;
  uint64_t byte_offset = 0;
  ObjId buffer = 0;
};

// A private name's element in an object.
struct PrivateElement {
  struct Field { JsValue value; };
  struct Method { FunctionId fn; };
  struct Accessor { std::optional<FunctionId> get, set; };
  std::variant<Field, Method, Accessor> v;
};

// The keyed storage of Map, Set, WeakMap and WeakSet objects (see
// builtins/collections/keyed_table.hpp); one table per collection object.
class KeyedTable;
struct KeyedTableDelete {
  void operator()(KeyedTable* table) const noexcept;
};
using KeyedTablePtr = std::unique_ptr<KeyedTable, KeyedTableDelete>;

// Internal slots, one variant per kind of exotic or built-in object.
namespace slot {
struct Map { KeyedTablePtr table; };
struct Set { KeyedTablePtr table; };
struct ListIterator { std::vector<JsValue> values; uint64_t next = 0; };
struct TypedArrayIterator { std::optional<ObjId> array; uint8_t kind = 0; uint64_t next = 0; };
// A Map or Set iterator: the collection, the identity of the table it walks
// and its cursor there (absent collection: done for good).
struct CollectionIterator {
  std::optional<ObjId> collection;
  uint64_t table = 0;
  uint32_t cursor = 0;
  uint8_t kind = 0;    // 0 keys, 1 values, 2 entries
  uint8_t of_set = 0;  // a Set iterator (else a Map iterator)
};
struct Generator { uint64_t stepper = 0; };
struct Promise { uint32_t row = 0; };
struct AsyncGenerator { uint64_t stepper = 0; };
struct PrimitiveWrapper { JsValue value; };
struct RawJson {};
struct RegExp { uint32_t index = 0; };
struct RegExpStringIterator { uint32_t index = 0; };
struct WeakMap { KeyedTablePtr table; };
struct WeakSet { KeyedTablePtr table; };
struct Date { double time = 0; };
// An arguments object; a mapped one aliases index i to the parameter
// binding map[i] of the function record `env` (empty: not aliased).
struct Arguments {
  uint32_t env = 0;
  std::vector<std::string> map;
};
struct Proxy { JsValue target = JsValue::empty(); JsValue handler = JsValue::empty(); };
struct Temporal { uint32_t index = 0; };
struct IteratorHelper { uint32_t index = 0; };
struct WrapForValidIterator { uint32_t index = 0; };
struct IteratorConcat { uint32_t index = 0; };
struct IteratorZip { uint32_t index = 0; };
struct DisposableStack { uint32_t index = 0; };
// An async iterator over a sync one: the sync iterator, its next method and
// the wrapper's row (its closures find the iterator there).
struct AsyncFromSyncIterator { JsValue iterator; JsValue next; uint32_t row = 0; };
// A string iterator: the text and the byte offset of the next code point.
struct StringIterator { JsString text; size_t byte = 0; };
}  // namespace slot

using ObjectData = std::variant<slot::Map, slot::Set, slot::ListIterator, slot::TypedArrayIterator,
                                slot::CollectionIterator, slot::Generator, slot::Promise, slot::AsyncGenerator,
                                slot::PrimitiveWrapper, slot::RawJson, slot::RegExp, slot::RegExpStringIterator,
                                slot::WeakMap, slot::WeakSet, slot::Date, slot::Arguments,
                                ArrayBufferData, TypedArrayData, DataViewData, slot::Proxy, slot::Temporal,
                                slot::IteratorHelper, slot::WrapForValidIterator, slot::IteratorConcat,
                                slot::IteratorZip, slot::DisposableStack, slot::StringIterator,
                                slot::AsyncFromSyncIterator>;

// Symbol-keyed properties and private elements: most objects have neither.
struct RareTables {
  PropertyMap<SymbolId> symbol_props;  // insertion order = symbol key order
  std::vector<std::pair<uint32_t, PrivateElement>> private_elements;
};

// String-keyed properties, and the rare tables, each allocated only when an
// object gets its first entry. The string-keyed entries' small blocks come
// from the heap's pool.
struct PropertyTables {
  explicit PropertyTables(EntryPool* entries) : string_props(entries) {}
  PropertyMap<KeyId> string_props;  // insertion order = string key order
  std::unique_ptr<RareTables> rare;
};

// Ends a record made by a BlockPool: what it holds goes, its memory stays
// with the pool.
template <class T>
struct PoolDelete {
  void operator()(T* t) const noexcept { t->~T(); }
};
using PropertyTablesPtr = std::unique_ptr<PropertyTables, PoolDelete<PropertyTables>>;

// Where an object's property tables and internal slots are made: blocks
// handed out in order and released with the heap, all at once. A run frees
// no object, so nothing is lost by never giving a record's memory back, and
// a record costs no call of the allocator of its own.
template <class T, size_t kPerBlock>
class BlockPool {
 public:
  BlockPool() = default;
  BlockPool(BlockPool&&) noexcept = default;
  // The blocks trade places: a heap assigned over keeps its old blocks alive
  // in the heap it was given, until then its records (assigned after this
  // pool) have ended the tables they held.
  BlockPool& operator=(BlockPool&& o) noexcept {
    blocks_.swap(o.blocks_);
    std::swap(used_, o.used_);
    return *this;
  }
  template <class... Args>
  std::unique_ptr<T, PoolDelete<T>> make(Args&&... args) {
    if (used_ == kPerBlock) {
      blocks_.push_back(std::make_unique_for_overwrite<Slot[]>(kPerBlock));
      used_ = 0;
    }
    return std::unique_ptr<T, PoolDelete<T>>(new (&blocks_.back()[used_++]) T(std::forward<Args>(args)...));
  }

 private:
  struct alignas(T) Slot {
    unsigned char bytes[sizeof(T)];
  };
  std::vector<std::unique_ptr<Slot[]>> blocks_;
  size_t used_ = kPerBlock;
};
using TablesPool = BlockPool<PropertyTables, 256>;
using ObjectDataPool = BlockPool<ObjectData, 64>;

// The pool the string-keyed tables of a heap's objects take their entry
// blocks from, at an address that stays when the heap moves (the tables
// name it). As with a BlockPool, a heap assigned over keeps its old pool
// alive in the heap it was given, until that one ends; a heap moved from
// has none, and its tables are the allocator's.
class TableEntryPool {
 public:
  TableEntryPool() : pool_(std::make_unique<EntryPool>()) {}
  TableEntryPool(TableEntryPool&&) noexcept = default;
  TableEntryPool& operator=(TableEntryPool&& o) noexcept {
    pool_.swap(o.pool_);
    return *this;
  }
  EntryPool* get() const { return pool_.get(); }

 private:
  std::unique_ptr<EntryPool> pool_;
};

// The element slots of an array, index 0 first, as a vector whose first
// slot can also be dropped in constant time (a queue drained from the
// front): dropped slots stay behind the live ones until as many have gone
// as remain, then the live ones move down once.
class ElementSlots {
 public:
  ElementSlots() = default;
  ElementSlots& operator=(std::vector<JsValue> v) {
    slots_ = std::move(v);
    head_ = 0;
    return *this;
  }
  size_t size() const { return slots_.size() - head_; }
  bool empty() const { return size() == 0; }
  JsValue& operator[](size_t i) { return slots_[head_ + i]; }
  const JsValue& operator[](size_t i) const { return slots_[head_ + i]; }
  void resize(size_t n) { slots_.resize(head_ + n); }
  void resize(size_t n, const JsValue& fill) { slots_.resize(head_ + n, fill); }
  void push_back(JsValue v) { slots_.push_back(std::move(v)); }
  // Appends copies of [first, last). The vector grows as push_back grows
  // it: storage is charged by slots held, so room made ahead of need would
  // be memory no ceiling counts.
  void append(const JsValue* first, const JsValue* last) {
    for (; first != last; ++first) slots_.push_back(*first);
  }
  // Removes slot 0 and gives its value; returns through `moved` how many
  // slots had to move down (0 on most calls).
  JsValue pop_front(size_t& moved) {
    JsValue first = std::move(slots_[head_]);
    slots_[head_] = JsValue();
    ++head_;
    moved = 0;
    if (head_ >= kMinDropped && head_ >= size()) {
      moved = size();
      slots_.erase(slots_.begin(), slots_.begin() + static_cast<std::ptrdiff_t>(head_));
      head_ = 0;
    }
    return first;
  }

 private:
  static constexpr size_t kMinDropped = 16;
  std::vector<JsValue> slots_;
  size_t head_ = 0;
};

// Element storage of an Array exotic object.
struct ArrayStore {
  ElementSlots elements;  // Empty = hole
  PropertyMap<uint32_t> index_props;
};

// One object. An empty ordinary object is a few words: every table is
// allocated on first use.
struct ObjectRecord {
  PropertyTablesPtr props;
  std::unique_ptr<ArrayStore> array;  // present exactly for arrays
  std::unique_ptr<ObjectData, PoolDelete<ObjectData>> data;
  std::optional<ObjId> prototype;
  // Flags kept in one byte so that the record, with its seed, stays five words.
  uint8_t non_extensible : 1 = 0;
  uint8_t length_read_only : 1 = 0;
  uint8_t integrity : 2 = 0;  // 0 none, 1 sealed, 2 frozen
  // Set once a string-keyed property whose key is an array index is added,
  // and kept: an object without it has no such key (what element fast
  // paths ask of the objects on an array's chain).
  uint8_t index_keys : 1 = 0;
  // Set while a script function's own properties wait to be made from
  // heap.seeds[seed], or a RegExp object's lastIndex (seed kLastIndexSeed;
  // see make_waiting_table); `props` is empty till then.
  uint8_t table_waits : 1 = 0;
  // Set for an error object ([[ErrorData]]): a mark, with no slots to hold.
  uint8_t error_data : 1 = 0;
  // Set, and kept, once a remembered answer relies on the record's string
  // keys (see ObjectHeap::key_epoch): every key it gains or loses
  // afterwards moves the epoch on.
  uint8_t keys_watched : 1 = 0;
  uint32_t seed = 0;

  bool is_array() const { return array != nullptr; }
  PropertyTables& tables(TablesPool& pool, EntryPool* entries) {
    if (!props) props = pool.make(entries);
    return *props;
  }
  RareTables* rare() const { return props ? props->rare.get() : nullptr; }
  const PropertyMap<SymbolId>* symbol_table() const { return props && props->rare ? &props->rare->symbol_props : nullptr; }
  PropertyMap<SymbolId>* symbol_table() { return props && props->rare ? &props->rare->symbol_props : nullptr; }
  template <class T>
  T* data_as() const { return data ? std::get_if<T>(data.get()) : nullptr; }
};

// Approximate bytes one private element or one array element slot holds;
// what the storage counter adds on growth. Property tables count what they
// hold (PropertyMap::held_bytes) and their header once.
inline constexpr uint64_t kPropertyEntryBytes = sizeof(Property) + 48;  // entry and its index node
inline constexpr uint64_t kElementSlotBytes = sizeof(JsValue);
inline constexpr uint64_t kPropertyTablesBytes = sizeof(PropertyTables) + 16;  // with the allocator's header
inline constexpr uint64_t kRareTablesBytes = sizeof(RareTables) + 16;

// Records kept in blocks that never move: a reference to a record stays
// valid while others are appended (reading a function's `prototype` may
// make its object), and no vector slack is held.
template <class T>
class RecordBlocks {
 public:
  [[gnu::always_inline]] T& operator[](size_t i) { return blocks_[i >> kShift][i & kMask]; }
  [[gnu::always_inline]] const T& operator[](size_t i) const { return blocks_[i >> kShift][i & kMask]; }
  size_t size() const { return size_; }
  // The bytes the blocks and their list hold.
  uint64_t held_bytes() const { return blocks_.size() * (kBlock * sizeof(T) + 16) + blocks_.capacity() * sizeof(void*); }
  void push_back(T rec) { append() = std::move(rec); }
  // The next record, as a block makes it (records are never taken away, so
  // every slot past the last is still a fresh one).
  [[gnu::always_inline]] T& append() {
    if ((size_ & kMask) == 0) [[unlikely]] add_block();
    T& rec = blocks_[size_ >> kShift][size_ & kMask];
    ++size_;
    return rec;
  }

 private:
  // Kept out of line: one append in a block's worth makes a block.
  [[gnu::noinline]] void add_block() { blocks_.push_back(std::make_unique<T[]>(kBlock)); }
  static constexpr size_t kShift = 10, kBlock = size_t{1} << kShift, kMask = kBlock - 1;
  std::vector<std::unique_ptr<T[]>> blocks_;
  size_t size_ = 0;
};
using ObjectRecords = RecordBlocks<ObjectRecord>;

// What a script function's own properties are made from the first time any
// own-property operation needs them: "length" and "name", then, by shape,
// "arguments" and "caller" (null) and a waiting "prototype".
struct FunctionTableSeed {
  enum class Shape : uint8_t { LengthName = 1, WithPrototype, Sloppy };
  JsString name;
  uint32_t length = 0;
  FunctionId function = 0;
  ObjId parent = 0;  // what the prototype object will inherit from,
  uint8_t has_parent = 0;  // if any
  Shape shape = Shape::LengthName;
};
inline constexpr uint64_t kFunctionTableSeedBytes = sizeof(FunctionTableSeed);

// The seed of a RegExp object's waiting table: its one own property,
// "lastIndex" (0, writable, neither enumerable nor configurable), is made
// by the first operation that needs the table, so the many RegExp objects
// a literal in a loop makes hold no table while only matched against.
inline constexpr uint32_t kLastIndexSeed = UINT32_MAX;

struct ObjectHeap;
// Makes the own properties a script function's or a RegExp object's record
// waits for (nothing when none wait).
void make_waiting_table(const ObjectHeap& heap, ObjId id);

struct ObjectHeap {
  // Before the records, which end their tables and slots first (the
  // entries' pool before the tables, which give their blocks back to it).
  TableEntryPool entry_pool;
  TablesPool tables_pool;
  ObjectDataPool data_pool;
  ObjectRecords objects;
  RecordBlocks<FunctionTableSeed> seeds;
  Interner interner;
  // Bytes of property-table entries and array element slots now held; grown
  // when a table gains a key or an element vector grows, given back when
  // they shrink. The interpreter compares it with its storage ceiling.
  uint64_t storage_bytes = 0;
  // Set when a define could not intern its key: the interpreter ends the run
  // with the key-ceiling abort at the define or at the next step, so no
  // dropped property is ever read as absent.
  bool key_limit_reached = false;
  // Moves on whenever a record with keys_watched gains or loses a string
  // key: an answer that such records lack a key, or that an entry of theirs
  // sits where it was, holds while the epoch it was found at is the current
  // one. (The evaluator moves it on too when the global record gains a
  // binding, which may hide a property of the global object.)
  uint64_t key_epoch = 0;

  void grow_storage(uint64_t bytes) { storage_bytes += bytes; }
  // Records a held-bytes change from `before` to `after`.
  void restate_storage(uint64_t before, uint64_t after) {
    if (after > before) grow_storage(after - before);
    else shrink_storage(before - after);
  }
  // The record's property tables, made (and counted) on first use.
  [[gnu::always_inline]] PropertyTables& tables_of(ObjId id) {
    ObjectRecord& rec = objects[id];
    if (rec.table_waits) make_waiting_table(*this, id);
    if (!rec.props) grow_storage(kPropertyTablesBytes);
    return rec.tables(tables_pool, entry_pool.get());
  }
  RareTables& rare_tables_of(ObjId id) {
    PropertyTables& t = tables_of(id);
    if (!t.rare) {
      grow_storage(kRareTablesBytes);
      t.rare = std::make_unique<RareTables>();
    }
    return *t.rare;
  }
  void shrink_storage(uint64_t bytes) { storage_bytes = bytes > storage_bytes ? 0 : storage_bytes - bytes; }
  // Records an element vector's size change from `before` to `after`.
  void resize_storage(uint64_t before, uint64_t after) {
    if (after > before) grow_storage((after - before) * kElementSlotBytes);
    else shrink_storage((before - after) * kElementSlotBytes);
  }

  // Inline: every property access starts here.
  [[gnu::always_inline]] ObjectRecord& at(ObjId id) { return objects[id]; }
  [[gnu::always_inline]] const ObjectRecord& at(ObjId id) const { return objects[id]; }
  size_t size() const { return objects.size(); }
};

// Removes a key from a table and restates the bytes the table holds.
template <class K>
void erase_counted(ObjectHeap& heap, PropertyMap<K>& table, K key) {
  uint64_t before = table.held_bytes();
  table.erase(key);
  heap.restate_storage(before, table.held_bytes());
}

// What `typed_array_view` reports; element_type absent for other objects.
struct TypedArrayView {
  uint64_t byte_offset = 0;
  uint64_t length = 0;
  ObjId buffer = 0;
  std::optional<ElementType> element_type;
};

// ---- records and slots
ObjectRecord new_ordinary_object();
ObjId alloc_object(ObjectHeap& heap, std::optional<ObjId> prototype);
ObjId append_object(ObjectHeap& heap, ObjectRecord rec);
void set_object_data(ObjectHeap& heap, ObjId id, ObjectData data);
// Leaves a new RegExp object's "lastIndex" waiting (see kLastIndexSeed).
void seed_last_index_table(ObjectHeap& heap, ObjId id);
// A new RegExp object over entry `index` of the run's compiled forms with its
// "lastIndex" waiting: what alloc_object, set_object_data and
// seed_last_index_table make, its slots made in place.
ObjId alloc_regexp_object(ObjectHeap& heap, std::optional<ObjId> prototype, uint32_t index);
// Whether the object's "lastIndex" still waits: it then holds 0 and is its
// only own property.
inline bool last_index_waits(const ObjectRecord& rec) { return rec.table_waits && rec.seed == kLastIndexSeed; }
inline bool last_index_waits(const ObjectHeap& heap, ObjId id) { return last_index_waits(heap.at(id)); }
TypedArrayView typed_array_view(const ObjectHeap& heap, ObjId id);
bool is_proxy_record(const ObjectHeap& heap, ObjId id);

// ---- string and symbol keyed properties
void define_str_property(ObjectHeap& heap, ObjId id, std::string_view key, Property prop);
// define_str_property of a writable, enumerable, configurable data property,
// with the same storage counted: a new key's entry is made in its slot.
void define_str_value(ObjectHeap& heap, ObjId id, std::string_view key, JsValue value);
// Makes room for `count` string-keyed properties of an object whose keys
// are known, counted as held.
void reserve_str_properties(ObjectHeap& heap, ObjId id, size_t count);
// Gives a script function's object (no properties yet) the own properties
// `seed` describes, made when first needed.
void seed_function_table(ObjectHeap& heap, ObjId id, FunctionTableSeed seed);
// A `prototype` entry of `function` whose object (inheriting from `parent`,
// its "constructor" the function) is made when the entry is first read.
Property waiting_prototype_property(JsValue function, ObjId parent);
void define_symbol_property(ObjectHeap& heap, ObjId id, SymbolId sym, Property prop);
std::optional<Property> get_own_str_property(const ObjectHeap& heap, ObjId id, std::string_view key);
// The entry of `key` in the object's string-keyed table (an array's length
// and elements are not there), its value made if it waited; null when
// absent. The pointer is good until that table next changes.
Property* own_str_entry(ObjectHeap& heap, ObjId id, std::string_view key);
std::optional<Property> get_own_symbol_property(const ObjectHeap& heap, ObjId id, SymbolId sym);
std::optional<JsValue> get_own_data_value(const ObjectHeap& heap, ObjId id, std::string_view key);
bool has_own_str_property(const ObjectHeap& heap, ObjId id, std::string_view key);
PropertyLookup lookup_str_property(const ObjectHeap& heap, ObjId id, std::string_view key);
PropertyLookup lookup_symbol_property(const ObjectHeap& heap, ObjId id, SymbolId sym);
JsValue get_data_value(const ObjectHeap& heap, ObjId id, std::string_view key);
bool has_str_property(const ObjectHeap& heap, ObjId id, std::string_view key);
bool has_symbol_property(const ObjectHeap& heap, ObjId id, SymbolId sym);
std::expected<void, HeapError> set_own_str_value(ObjectHeap& heap, ObjId id, std::string_view key, JsValue value);
void set_own_symbol_value(ObjectHeap& heap, ObjId id, SymbolId sym, JsValue value);
bool delete_str_property(ObjectHeap& heap, ObjId id, std::string_view key);
bool delete_symbol_property(ObjectHeap& heap, ObjId id, SymbolId sym);
std::vector<std::string> own_keys_with_symbols(const ObjectHeap& heap, ObjId id);
std::vector<std::string> own_string_keys(const ObjectHeap& heap, ObjId id);
std::vector<std::string> order_property_keys(std::vector<std::string> keys);
std::vector<SymbolId> own_symbol_keys(const ObjectHeap& heap, ObjId id);

// ---- arrays
std::optional<uint32_t> parse_array_index(std::string_view key);
// Whether a key is an array index, with the common answer for a key that
// does not start with a digit given without the call.
inline bool is_array_index(std::string_view key) {
  return !key.empty() && key[0] >= '0' && key[0] <= '9' && parse_array_index(key).has_value();
}
ObjId alloc_array(ObjectHeap& heap, std::optional<ObjId> prototype, std::vector<JsValue> elements);
ObjId create_array_from_values(ObjectHeap& heap, std::optional<ObjId> prototype, const std::vector<JsValue>& values);
std::expected<ObjId, HeapError> array_from_length_arg(ObjectHeap& heap, std::optional<ObjId> prototype,
                                                      const JsValue& length);
uint64_t array_elements_len(const ObjectHeap& heap, ObjId id);
std::expected<uint64_t, HeapError> set_elements_length(ObjectHeap& heap, ObjId id, uint64_t new_length);
std::expected<void, HeapError> define_index_property(ObjectHeap& heap, ObjId id, uint64_t index, JsValue value);
std::expected<void, HeapError> put_index_descriptor(ObjectHeap& heap, ObjId id, uint64_t index, Property prop);
void remove_index_descriptor(ObjectHeap& heap, ObjId id, uint32_t index);
std::optional<Property> get_index_property(const ObjectHeap& heap, ObjId id, uint64_t index);
// The element slots of an array none of whose indices has a descriptor (no
// exotic object either): a present slot is an own writable, enumerable data
// element unless the array is sealed or frozen; nothing for other objects.
// Inline: the element natives ask it once per element.
[[gnu::always_inline]] inline const ArrayStore* plain_elements(const ObjectHeap& heap, ObjId id) {
  const ObjectRecord& rec = heap.at(id);
  if (!rec.array || rec.data || rec.index_keys || !rec.array->index_props.empty()) return nullptr;
  return rec.array.get();
}
// Whether a write of a hole or of the index at the length of array `id` is
// only the store of a slot: its elements are plain, it is extensible, has
// neither integrity level and a writable length, and its chain (at most
// kPlainChainLinks objects) holds no element, no index key, no setter for one
// and no exotic object. With the array itself that is no more objects than a
// walk examines without charge, so the test costs what the walk would.
inline constexpr uint64_t kPlainChainLinks = 7;
bool appendable_plain_array(const ObjectHeap& heap, ObjId id);
// Whether the chain above `id` (at most kPlainChainLinks objects) holds no
// element, no index key and no exotic object: an index absent from `id` is
// absent from its chain too.
bool chain_without_index_keys(const ObjectHeap& heap, ObjId id);
// [[DefineOwnProperty]] of a writable, enumerable, configurable data element
// at `index` where it is only the store of a slot: an array with plain
// elements and neither integrity level, the index below its length (a hole
// only when extensible) or at it (extensible, length writable, below the
// largest length). False when not (nothing done).
// Inline: map and the copying natives define one element per step.
[[gnu::always_inline]] inline bool define_plain_element(ObjectHeap& heap, ObjId id, uint64_t index, JsValue& value) {
  ObjectRecord& rec = heap.at(id);
  if (!plain_elements(heap, id) || rec.integrity != 0) return false;
  auto& el = rec.array->elements;
  if (index < el.size()) {
    if (el[index].is_empty() && rec.non_extensible) return false;
    el[index] = std::move(value);
    return true;
  }
  if (index != el.size() || index > kMaxDenseIndex || rec.non_extensible || rec.length_read_only) return false;
  heap.resize_storage(el.size(), el.size() + 1);
  el.push_back(std::move(value));
  return true;
}
// Removes element 0 of a non-empty array whose elements are all plain data
// slots (no index descriptors, extensible, neither sealed nor frozen, length
// writable) and whose prototype chain holds no element and no index key, so
// that moving every element down one index, holes included, reads and
// writes nothing but the array's own slots; a hole at 0 gives undefined.
// Nothing when the array does not qualify. `work` receives the slots moved
// and the objects examined along the chain.
std::optional<JsValue> shift_plain_array(ObjectHeap& heap, ObjId id, uint64_t& work);
// A length value converted without user code: NaN for objects and symbols.
double heap_number_of(const JsValue& v);
// ToUint32 of a number.
uint32_t to_uint32(double d);

// ---- integrity levels
void freeze_object(ObjectHeap& heap, ObjId id);
void seal_object(ObjectHeap& heap, ObjId id);
bool is_frozen_object(const ObjectHeap& heap, ObjId id);
bool is_sealed_object(const ObjectHeap& heap, ObjId id);

// ---- private elements
bool private_element_add(ObjectHeap& heap, ObjId id, uint32_t name, PrivateElement element);
std::optional<PrivateElement> private_element_get(const ObjectHeap& heap, ObjId id, uint32_t name);
bool private_element_set(ObjectHeap& heap, ObjId id, uint32_t name, JsValue value);

// ---- proxies
ObjId alloc_proxy_object(ObjectHeap& heap, JsValue target, JsValue handler);
struct ProxySlots { JsValue target, handler; };
std::optional<ProxySlots> proxy_slots(const ObjectHeap& heap, ObjId id);
void revoke_proxy(ObjectHeap& heap, ObjId id);

// ---- buffers and views
std::expected<ObjId, HeapError> alloc_array_buffer_object(ObjectHeap& heap, std::optional<ObjId> prototype,
                                                          uint64_t byte_length);
std::expected<ObjId, HeapError> alloc_resizable_array_buffer_object(ObjectHeap& heap, std::optional<ObjId> prototype,
                                                                    uint64_t byte_length, uint64_t max_byte_length);
bool resize_buffer_bytes(ObjectHeap& heap, ObjId id, uint64_t new_byte_length);
// Detaches an ArrayBuffer for good: its bytes are released; false for
// anything that is no ArrayBuffer.
bool detach_array_buffer(ObjectHeap& heap, ObjId id);
ObjId alloc_typed_array(ObjectHeap& heap, std::optional<ObjId> prototype, ObjId buffer, uint64_t byte_offset,
                        std::optional<uint64_t> fixed_length, ElementType type);
ObjId alloc_data_view(ObjectHeap& heap, std::optional<ObjId> prototype, ObjId buffer, uint64_t byte_offset,
                      std::optional<uint64_t> byte_length);

}  // namespace js
