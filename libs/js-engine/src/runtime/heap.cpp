// Object records, string- and symbol-keyed properties and key lists.
#include "js/heap.hpp"

#include <algorithm>
#include <charconv>

#include "js/value_number.hpp"
#include "runtime/object_internal.hpp"

namespace js {

// The enumerator is used directly as an index, so the table's order must follow ElementType's and
// a new enumerator needs an entry here. No range check stands in front of it.
uint32_t element_size(ElementType t) {
  static constexpr uint32_t sizes[] = {1, 1, 1, 2, 2, 4, 4, 2, 4, 8, 8, 8};
  return sizes[static_cast<uint8_t>(t)];
}

ObjectRecord new_ordinary_object() { return ObjectRecord{}; }

constexpr uint64_t kObjectDataBytes = sizeof(ObjectData) + 16;  // the block and its allocator header

// The id is the record's position in the list, so it has to be read before the push.
ObjId append_object(ObjectHeap& heap, ObjectRecord rec) {
  ObjId id = static_cast<ObjId>(heap.objects.size());
  heap.objects.push_back(std::move(rec));
  return id;
}

ObjId alloc_object(ObjectHeap& heap, std::optional<ObjId> prototype) {
  ObjId id = static_cast<ObjId>(heap.objects.size());
  heap.objects.append().prototype = prototype;
  return id;
}

// An object's internal slots are a block of their own, counted as storage
// when first given (a later change of kind reuses the count and the block).
void set_object_data(ObjectHeap& heap, ObjId id, ObjectData data) {
  // The charge is made only when a block is created. Assigning over an existing block changes the
  // kind of the object without counting it twice.
  ObjectRecord& rec = heap.at(id);
  if (rec.data) {
    *rec.data = std::move(data);
    return;
  }
  heap.grow_storage(kObjectDataBytes);
  rec.data = heap.data_pool.make(std::move(data));
}

bool is_proxy_record(const ObjectHeap& heap, ObjId id) { return heap.at(id).data_as<slot::Proxy>() != nullptr; }

// A record without typed-array data gives the default view, so callers get no error for a wrong id
// of that sort.
TypedArrayView typed_array_view(const ObjectHeap& heap, ObjId id) {
  TypedArrayView view;
  const TypedArrayData* ta = heap.at(id).data_as<TypedArrayData>();
  if (!ta) return view;
  view.byte_offset = ta->byte_offset;
  view.buffer = ta->buffer;
  view.element_type = ta->element_type;
  if (ta->fixed_length) {
    view.length = *ta->fixed_length;
  } else {
    uint64_t bytes = 0;
    // A view without a fixed length follows its buffer, so the length is worked out afresh on each
    // call. The id is checked against the heap's size before it is followed, and a detached buffer
    // counts as 0 bytes.
    if (ta->buffer < heap.size())
      if (const ArrayBufferData* ab = heap.at(ta->buffer).data_as<ArrayBufferData>(); ab && !ab->detached)
        bytes = ab->bytes.size();
    // Comparing before subtracting keeps the unsigned difference from wrapping when the buffer has
    // shrunk below the offset. The division drops a partial element: 10 bytes, offset 4 and 4-byte
    // elements give 6 / 4 = 1.
    view.length = bytes > ta->byte_offset ? (bytes - ta->byte_offset) / element_size(ta->element_type) : 0;
  }
  return view;
}

// ---- string and symbol keyed properties

namespace {

// Dense elements carry no attribute bits, so these are derived from the record's integrity: 0
// gives writable and configurable, 1 (sealed) gives writable only, 2 (frozen) gives neither.
// Elements are enumerable at every level.
Property element_property(const ObjectRecord& rec, const JsValue& v) {
  return Property::data(v, rec.integrity < 2, true, rec.integrity == 0);
}

// An array's length is not stored as an entry but built from the element count at each read, so it
// cannot drift from the elements.
Property length_property(const ObjectRecord& rec) {
  return Property::data(JsValue::number(static_cast<double>(rec.array->elements.size())), !rec.length_read_only,
                        false, false);
}

const Property* find_str_entry(const ObjectHeap& heap, const ObjectRecord& rec, std::string_view key) {
  if (!rec.props || rec.props->string_props.empty()) return nullptr;
  // The look-up does not intern the key. Tables are keyed by interned ids, so a text with no id
  // cannot be in this one, and probing for missing names uses up no ids.
  auto kid = heap.interner.find(key);
  return kid ? rec.props->string_props.find(*kid) : nullptr;
}

// The waiting state is encoded in the entry itself: a data property has no use for its setter, so
// an object there marks it and names the parent. Code that rewrites such an entry must clear the
// setter too.
bool is_waiting_prototype(const Property& p) { return p.kind == Property::Kind::Data && p.setter.is_object(); }

// A function's `prototype` entry may wait for its object (see
// waiting_prototype_property): the object is made the first time the
// entry's value is read, so no script can tell it was not there all along.
// Records never move, so the callers' references stay valid.
void realise_prototype(const ObjectHeap& heap, const Property& p) {
  if (!is_waiting_prototype(p)) return;
  auto& h = const_cast<ObjectHeap&>(heap);
  auto& entry = const_cast<Property&>(p);
  // Until now the value slot held the function. It is taken out first because the same slot is
  // about to receive the new object.
  JsValue fn = std::move(entry.value);
  ObjId proto = alloc_object(h, entry.setter.as_object());
  entry.value = JsValue::object(proto);
  // Clearing the setter ends the waiting state, so later reads find an ordinary data property and
  // the object is made once.
  entry.setter = JsValue::undefined();
  define_str_property(h, proto, "constructor", Property::data(std::move(fn), true, false, true));
}

// An own string-keyed entry, its table and its value made if they waited.
// Whether a waiting table must be made before `key` is looked up in it: a
// RegExp object's holds "lastIndex" alone, so other keys are absent from it
// as it waits (the look-up of a method on the object needs no table).
bool needs_table_for(const ObjectRecord& rec, std::string_view key) {
  return rec.table_waits && (rec.seed != kLastIndexSeed || key == "lastIndex");
}

// Hands out an entry ready to read, making the table and then the prototype object if either still
// waits. The pointer stays good through the second step, since that step adds its "constructor" to
// the new object's table and not to this one.
const Property* find_str(const ObjectHeap& heap, ObjId id, std::string_view key) {
  const ObjectRecord& rec = heap.at(id);
  if (rec.table_waits && !needs_table_for(rec, key)) return nullptr;
  if (rec.table_waits) make_waiting_table(heap, id);
  const Property* p = find_str_entry(heap, rec, key);
  if (p && is_waiting_prototype(*p)) realise_prototype(heap, *p);
  return p;
}

// Copies the entry out, so the result does not depend on the table staying as it is. For an
// accessor, value holds the getter, and writable keeps its default.
PropertyLookup to_lookup(const Property& p) {
  PropertyLookup l;
  if (p.is_data()) {
    l.kind = PropertyLookup::Kind::Data;
    l.value = p.value;
    l.writable = p.writable;
  } else {
    l.kind = PropertyLookup::Kind::Accessor;
    l.value = p.value;
    l.setter = p.setter;
  }
  return l;
}

}  // namespace

namespace {

// The table a string key is defined in, the record marked for the key (an
// index key, a new key of a watched record), with the key's id in `kid`;
// null, with nothing defined, at the interned-key ceiling.
[[gnu::always_inline]] inline PropertyMap<KeyId>* defining_table(ObjectHeap& heap, ObjId id, std::string_view key,
                                                                  KeyId& kid) {
  // Unlike a look-up, this gives the key an id if it has none, and that is the step that can fail
  // at the ceiling.
  auto interned = heap.interner.intern_key(key);
  if (!interned) {
    // At the interned-key ceiling nothing is defined and the run must end.
    heap.key_limit_reached = true;
    return nullptr;
  }
  kid = *interned;
  ObjectRecord& rec = heap.at(id);
  // chain_without_elements and chain_without_index_keys read this mark instead of searching the
  // table. Deleting the key does not clear it, so it means that an index key has been defined at
  // some time, which errs towards refusing the fast paths.
  if (is_array_index(key)) rec.index_keys = 1;
  // The epoch moves even when the key turns out to exist already, because the table has not been
  // searched at this point.
  if (rec.keys_watched) ++heap.key_epoch;
  return &heap.tables_of(id).string_props;
}

}  // namespace

// Replaces any entry under the key, attributes included, without asking whether it was writable or
// configurable or whether the object is extensible. Checked writes go through set_own_str_value.
void define_str_property(ObjectHeap& heap, ObjId id, std::string_view key, Property prop) {
  KeyId kid;
  PropertyMap<KeyId>* table = defining_table(heap, id, key, kid);
  if (!table) return;
  // The table may grow on insertion, so its size is taken before and after and the heap's count is
  // corrected by the difference.
  uint64_t before = table->held_bytes();
  table->insert_or_assign(kid, std::move(prop));
  heap.restate_storage(before, table->held_bytes());
}

void define_str_value(ObjectHeap& heap, ObjId id, std::string_view key, JsValue value) {
  KeyId kid;
  PropertyMap<KeyId>* table = defining_table(heap, id, key, kid);
  if (!table) return;
  // An existing entry is replaced whole, so a read-only or accessor property becomes a plain one
  // with all three attributes on. No slot is added, so there is no storage to restate.
  if (Property* held = table->find(kid)) *held = Property::data(std::move(value), true, true, true);
  else detail::append_str_value(heap, *table, kid, std::move(value));
}

namespace detail {

// The key must be absent from the table: this inserts without looking for an existing entry, and
// define_str_value searches before it comes here.
void append_str_value_growing(ObjectHeap& heap, PropertyMap<KeyId>& table, KeyId kid, JsValue value) {
  uint64_t before = table.held_bytes();
  table.insert_new_data(kid, std::move(value));
  heap.restate_storage(before, table.held_bytes());
}

}  // namespace detail

// Reserving ahead lets a known number of properties go in without regrowing the table step by
// step. The added capacity is counted here, even while it is unused.
void reserve_str_properties(ObjectHeap& heap, ObjId id, size_t count) {
  auto& table = heap.tables_of(id).string_props;
  uint64_t before = table.held_bytes();
  table.reserve(count);
  heap.restate_storage(before, table.held_bytes());
}

void seed_last_index_table(ObjectHeap& heap, ObjId id) {
  ObjectRecord& rec = heap.at(id);
  // The seed field has two uses: this marker, or an index into the heap's list of function seeds.
  // make_waiting_table tests for the marker before it indexes.
  rec.seed = kLastIndexSeed;
  rec.table_waits = 1;
}

// Does in one pass what alloc_object, set_object_data and seed_last_index_table do in turn,
// looking the record up once and building the slot data in place. A change to any of the three
// probably belongs here too.
ObjId alloc_regexp_object(ObjectHeap& heap, std::optional<ObjId> prototype, uint32_t index) {
  ObjId id = static_cast<ObjId>(heap.objects.size());
  ObjectRecord& rec = heap.objects.append();
  rec.prototype = prototype;
  heap.grow_storage(kObjectDataBytes);
  rec.data = heap.data_pool.make(std::in_place_type<slot::RegExp>, slot::RegExp{index});
  rec.seed = kLastIndexSeed;
  rec.table_waits = 1;
  return id;
}

void seed_function_table(ObjectHeap& heap, ObjId id, FunctionTableSeed seed) {
  ObjectRecord& rec = heap.at(id);
  // The index is taken before the append below, so it is the position the new seed will get.
  rec.seed = static_cast<uint32_t>(heap.seeds.size());
  rec.table_waits = 1;
  heap.seeds.append() = std::move(seed);
  heap.grow_storage(kFunctionTableSeedBytes);
}

// Most closures are only ever called: their own properties are made, in the
// order and with the attributes they always have, by the first operation
// that reads, writes, lists or locks any of them, so no script can tell
// they were not there all along. The seed stays (and stays counted).
void make_waiting_table(const ObjectHeap& heap, ObjId id) {
  // Reads trigger the build as well, so the heap arrives const and is cast here. Callers holding a
  // const heap must still expect tables, objects and storage counts to change.
  auto& h = const_cast<ObjectHeap&>(heap);
  ObjectRecord& rec = h.at(id);
  if (!rec.table_waits) return;
  // The flag is cleared before anything is defined, so a second call returns at once. The build
  // can run only once anyway, because it moves the name out of the seed.
  rec.table_waits = 0;
  if (rec.seed == kLastIndexSeed) {
    reserve_str_properties(h, id, 1);
    define_str_property(h, id, "lastIndex", Property::data(JsValue::number(0), true, false, false));
    return;
  }
  FunctionTableSeed& seed = h.seeds[rec.seed];
  using Shape = FunctionTableSeed::Shape;
  // The numbers count the entries defined below: length and name make 2, a prototype makes 3, and
  // arguments and caller make 5 for a sloppy function. Adding a property to a shape means raising
  // its number.
  reserve_str_properties(h, id, seed.shape == Shape::Sloppy ? 5 : seed.shape == Shape::WithPrototype ? 3 : 2);
  define_str_property(h, id, "length", Property::data(JsValue::number(seed.length), false, false, true));
  define_str_property(h, id, "name", Property::data(JsValue::string(std::move(seed.name)), false, false, true));
  if (seed.shape == Shape::LengthName) return;
  // Sloppy functions answer null for the legacy arguments and caller.
  if (seed.shape == Shape::Sloppy)
    for (std::string_view key : {"arguments", "caller"})
      define_str_property(h, id, key, Property::data(JsValue::null(), true, false, true));
  // The object instances would inherit from; not configurable, as for
  // every ordinary function. It too waits for its first read.
  if (seed.has_parent) {
    define_str_property(h, id, "prototype", waiting_prototype_property(JsValue::function(seed.function), seed.parent));
    return;
  }
  // The waiting form records its parent as an object id, so a prototype with no parent cannot be
  // expressed that way and is made at once.
  ObjId proto = alloc_object(h, std::nullopt);
  define_str_property(h, proto, "constructor", Property::data(JsValue::function(seed.function), true, false, true));
  define_str_property(h, id, "prototype", Property::data(JsValue::object(proto), true, false, false));
}

Property waiting_prototype_property(JsValue function, ObjId parent) {
  Property p = Property::data(std::move(function), true, false, false);
  // This pairing of function in value and parent in setter is what is_waiting_prototype recognises
  // and realise_prototype takes apart.
  p.setter = JsValue::object(parent);
  return p;
}

void define_symbol_property(ObjectHeap& heap, ObjId id, SymbolId sym, Property prop) {
  // Writers ask for the rare tables through this call, whereas readers use symbol_table(), which
  // may be null and must be tested.
  auto& table = heap.rare_tables_of(id).symbol_props;
  uint64_t before = table.held_bytes();
  table.insert_or_assign(sym, std::move(prop));
  heap.restate_storage(before, table.held_bytes());
}

// Returns a copy, so changing the result does not change the object. For arrays, length and index
// keys are answered from the element store, and other keys go on to the string table.
std::optional<Property> get_own_str_property(const ObjectHeap& heap, ObjId id, std::string_view key) {
  const ObjectRecord& rec = heap.at(id);
  if (rec.array) {
    if (key == "length") return length_property(rec);
    if (auto idx = parse_array_index(key)) {
      if (*idx < rec.array->elements.size()) {
        const JsValue& v = rec.array->elements[*idx];
        if (v.is_present()) return element_property(rec, v);
        // An empty slot is either a hole or a place whose property has its own attributes or
        // accessors, kept in index_props.
        if (const Property* p = rec.array->index_props.find(*idx)) return *p;
      }
      // An index key of an array ends here whether or not it was found, so the string table is not
      // searched for it.
      return std::nullopt;
    }
  }
  if (const Property* p = find_str(heap, id, key)) return *p;
  return std::nullopt;
}

// Gives the entry itself for changing in place. An array's length and elements are not in the
// string table, so they are not reachable this way. The pointer should not be kept across a
// deletion, as compaction may move entries.
Property* own_str_entry(ObjectHeap& heap, ObjId id, std::string_view key) {
  return const_cast<Property*>(find_str(heap, id, key));
}

std::optional<Property> get_own_symbol_property(const ObjectHeap& heap, ObjId id, SymbolId sym) {
  const ObjectRecord& rec = heap.at(id);
  if (!rec.symbol_table()) return std::nullopt;
  if (const Property* p = rec.symbol_table()->find(sym)) return *p;
  return std::nullopt;
}

// Accessors are reported like missing properties and the getter is not run, so a caller cannot
// tell the two apart from the result.
std::optional<JsValue> get_own_data_value(const ObjectHeap& heap, ObjId id, std::string_view key) {
  auto p = get_own_str_property(heap, id, key);
  if (!p || !p->is_data()) return std::nullopt;
  return std::move(p->value);
}

bool has_own_str_property(const ObjectHeap& heap, ObjId id, std::string_view key) {
  const ObjectRecord& rec = heap.at(id);
  if (rec.array) {
    if (key == "length") return true;
    if (auto idx = parse_array_index(key)) {
      // An index below the length is not enough: the slot may be a hole, which counts as absent
      // unless index_props describes it.
      return *idx < rec.array->elements.size() &&
             (rec.array->elements[*idx].is_present() || rec.array->index_props.contains(*idx));
    }
  }
  return find_str(heap, id, key) != nullptr;
}

PropertyLookup lookup_str_property(const ObjectHeap& heap, ObjId id, std::string_view key) {
  // Resolve the key once: its KeyId and whether it is an array index.
  auto kid = heap.interner.find(key);
  auto idx = parse_array_index(key);
  bool is_length = key == "length";
  std::optional<ObjId> cur = id;
  // The count bounds the walk, so a very long or circular prototype chain ends as not found
  // instead of looping on.
  for (uint32_t n = 0; cur && n < kChainLimit; ++n) {
    const ObjectRecord& rec = heap.at(*cur);
    if (rec.array) {
      if (is_length) return to_lookup(length_property(rec));
      // A hole, or an index past the end, falls through to the table and then to the prototype, so
      // an array can inherit an element. The own-property look-up stops at this point instead.
      if (idx && *idx < rec.array->elements.size()) {
        const JsValue& v = rec.array->elements[*idx];
        if (v.is_present()) return to_lookup(element_property(rec, v));
        if (const Property* p = rec.array->index_props.find(*idx)) return to_lookup(*p);
      }
    }
    if (needs_table_for(rec, key)) {
      make_waiting_table(heap, *cur);
      // The key may have had no id when the walk began and been interned just now by the build,
      // for instance the first use of "lastIndex". Without a second look-up the new entry would be
      // missed.
      if (!kid) kid = heap.interner.find(key);
    }
    if (kid && rec.props)
      if (const Property* p = rec.props->string_props.find(*kid)) {
        // This must come before the copy, or the caller would be handed the function that the
        // entry holds while it waits.
        realise_prototype(heap, *p);
        return to_lookup(*p);
      }
    cur = rec.prototype;
  }
  return {};
}

PropertyLookup lookup_symbol_property(const ObjectHeap& heap, ObjId id, SymbolId sym) {
  std::optional<ObjId> cur = id;
  for (uint32_t n = 0; cur && n < kChainLimit; ++n) {
    const ObjectRecord& rec = heap.at(*cur);
    if (const auto* symbols = rec.symbol_table())
      if (const Property* p = symbols->find(sym)) return to_lookup(*p);
    cur = rec.prototype;
  }
  return {};
}

// An accessor gives undefined, the same as a missing property, because no getter is run from here.
JsValue get_data_value(const ObjectHeap& heap, ObjId id, std::string_view key) {
  PropertyLookup l = lookup_str_property(heap, id, key);
  return l.kind == PropertyLookup::Kind::Data ? std::move(l.value) : JsValue::undefined();
}

bool has_str_property(const ObjectHeap& heap, ObjId id, std::string_view key) {
  return lookup_str_property(heap, id, key).kind != PropertyLookup::Kind::NotFound;
}

bool has_symbol_property(const ObjectHeap& heap, ObjId id, SymbolId sym) {
  return lookup_symbol_property(heap, id, sym).kind != PropertyLookup::Kind::NotFound;
}

// Writes to the object itself: it does not search prototypes or call setters. A write that the
// attributes or integrity forbid is dropped and still reported as success, so an error means a bad
// length, an index beyond the dense limit or a failure to intern the key.
std::expected<void, HeapError> set_own_str_value(ObjectHeap& heap, ObjId id, std::string_view key, JsValue value) {
  ObjectRecord& rec = heap.at(id);
  if (rec.array) {
    if (key == "length") {
      if (rec.integrity != 0) return {};
      double num = heap_number_of(value);
      uint32_t len = to_uint32(num);
      // Comparing the converted length with the original rejects anything that is not a whole
      // number in range: 3.5 becomes 3, -1 becomes 4294967295 and NaN becomes 0, and none equals
      // what it came from.
      if (len > kMaxArrayLength || static_cast<double>(len) != num) return std::unexpected(HeapError::InvalidArrayLength);
      // A non-extensible array may still be shortened; only growth is refused.
      if (rec.non_extensible && len > rec.array->elements.size()) return {};
      auto r = set_elements_length(heap, id, len);
      if (!r) return std::unexpected(r.error());
      return {};
    }
    if (auto idx = parse_array_index(key)) {
      if (*idx > kMaxDenseIndex) return std::unexpected(HeapError::InvalidArrayLength);
      // Only the frozen level stops the write here. A sealed array's present elements stay
      // writable, and its holes are refused below by the non-extensible test.
      if (rec.integrity == 2) return {};
      ArrayStore& a = *rec.array;
      // An index with its own descriptor is settled by that descriptor: an accessor or read-only
      // entry leaves the array unchanged.
      if (Property* p = a.index_props.find(*idx)) {
        if (p->is_data() && p->writable) p->value = std::move(value);
        return {};
      }
      if (*idx >= a.elements.size() || a.elements[*idx].is_empty()) {
        if (rec.non_extensible) return {};
        if (*idx >= a.elements.size()) {
          // Writing index 5 of an array of length 2 makes the length 6, with 2, 3 and 4 left as
          // holes. The added slots are charged before they are made.
          heap.resize_storage(a.elements.size(), uint64_t(*idx) + 1);
          a.elements.resize(size_t(*idx) + 1, JsValue::empty());
        }
      }
      a.elements[*idx] = std::move(value);
      return {};
    }
  }
  // The build must precede the look-up. Otherwise a read-only "name" would seem absent, be added
  // as a plain property, and then collide with the later build.
  make_waiting_table(heap, id);
  std::optional<KeyId> known = heap.interner.find(key);
  if (known && rec.props) {
    if (Property* p = rec.props->string_props.find(*known)) {
      if (p->is_data() && p->writable) {
        // A waiting prototype replaced before any read is never made.
        p->value = std::move(value);
        p->setter = JsValue::undefined();
      }
      return {};
    }
  }
  if (rec.non_extensible) return {};
  // An id found earlier is reused, so only a text new to the interner can fail here.
  auto kid = known ? std::expected<KeyId, HeapError>(*known) : heap.interner.intern_key(key);
  if (!kid) return std::unexpected(kid.error());
  // Absent: the look-up above found no entry under the key.
  detail::add_own_str_value(heap, id, *kid, key, std::move(value));
  return {};
}

// Follows the same rules as the string form: an existing entry changes only if it is writable
// data, and a new one is added only to an extensible object. The caller is not told when a write
// is dropped.
void set_own_symbol_value(ObjectHeap& heap, ObjId id, SymbolId sym, JsValue value) {
  ObjectRecord& rec = heap.at(id);
  if (auto* symbols = rec.symbol_table()) {
    if (Property* p = symbols->find(sym)) {
      if (p->is_data() && p->writable) p->value = std::move(value);
      return;
    }
  }
  if (rec.non_extensible) return;
  auto& table = heap.rare_tables_of(id).symbol_props;
  uint64_t before = table.held_bytes();
  table.insert_or_assign(sym, Property::data(std::move(value), true, true, true));
  heap.restate_storage(before, table.held_bytes());
}

// True means the key is not there afterwards, including when it never was. False means a
// non-configurable property stayed.
bool delete_str_property(ObjectHeap& heap, ObjId id, std::string_view key) {
  ObjectRecord& rec = heap.at(id);
  if (rec.array) {
    if (key == "length") return false;
    if (auto idx = parse_array_index(key)) {
      ArrayStore& a = *rec.array;
      if (Property* p = a.index_props.find(*idx)) {
        if (!p->configurable) return false;
        erase_counted(heap, a.index_props, *idx);
        return true;
      }
      if (*idx < a.elements.size() && a.elements[*idx].is_present()) {
        if (rec.integrity != 0) return false;
        // The slot becomes a hole and is not removed, so the array's length and the positions of
        // later elements are unchanged.
        a.elements[*idx] = JsValue::empty();
      }
      return true;
    }
  }
  // Without the build, deleting "name" from an untouched function would find nothing to remove,
  // and the property would appear later when something else made the table.
  make_waiting_table(heap, id);
  auto kid = heap.interner.find(key);
  if (!kid || !rec.props) return true;
  Property* p = rec.props->string_props.find(*kid);
  if (!p) return true;
  if (!p->configurable) return false;
  // The entry goes, and a compaction may move the others.
  if (rec.keys_watched) ++heap.key_epoch;
  erase_counted(heap, rec.props->string_props, *kid);
  return true;
}

bool delete_symbol_property(ObjectHeap& heap, ObjId id, SymbolId sym) {
  ObjectRecord& rec = heap.at(id);
  auto* symbols = rec.symbol_table();
  if (!symbols) return true;
  Property* p = symbols->find(sym);
  if (!p) return true;
  if (!p->configurable) return false;
  erase_counted(heap, *symbols, sym);
  return true;
}

namespace {

// Index keys come first, from the typed-array length or the element store, then the string table's
// keys in their own order. The strings are copies, so the list stays valid if the object changes.
std::vector<std::string> key_list(const ObjectHeap& heap, ObjId id, bool enumerable_only) {
  make_waiting_table(heap, id);
  const ObjectRecord& rec = heap.at(id);
  std::vector<std::string> out;
  if (rec.data_as<TypedArrayData>()) {
    uint64_t len = typed_array_view(heap, id).length;
    out.reserve(len);
    for (uint64_t i = 0; i < len; ++i) out.push_back(std::to_string(i));
  } else if (rec.array) {
    const ArrayStore& a = *rec.array;
    for (size_t i = 0; i < a.elements.size(); ++i) {
      if (a.elements[i].is_present()) {
        out.push_back(std::to_string(i));
      } else if (!a.index_props.empty()) {
        if (const Property* p = a.index_props.find(static_cast<uint32_t>(i)); p && (!enumerable_only || p->enumerable))
          out.push_back(std::to_string(i));
      }
    }
  }
  if (rec.props && !rec.props->string_props.empty()) {
    std::vector<std::string> named;
    named.reserve(rec.props->string_props.size());
    rec.props->string_props.for_each([&](KeyId k, const Property& p) {
      if (!enumerable_only || p.enumerable) named.push_back(heap.interner.key_text(k).str());
    });
    named = order_property_keys(std::move(named));
    if (out.empty()) out = std::move(named);
    else out.insert(out.end(), std::make_move_iterator(named.begin()), std::make_move_iterator(named.end()));
  }
  return out;
}

}  // namespace

// Lists string keys whether or not they are enumerable. Symbols are not among them and come from
// own_symbol_keys.
std::vector<std::string> own_keys_with_symbols(const ObjectHeap& heap, ObjId id) { return key_list(heap, id, false); }
// Lists enumerable keys only, which the name does not say.
std::vector<std::string> own_string_keys(const ObjectHeap& heap, ObjId id) { return key_list(heap, id, true); }

// No waiting table needs making here, since the properties built from a seed all have string keys.
std::vector<SymbolId> own_symbol_keys(const ObjectHeap& heap, ObjId id) {
  const ObjectRecord& rec = heap.at(id);
  const auto* symbols = rec.symbol_table();
  if (!symbols) return {};
  return symbols->keys();
}

// Puts array-index keys first in rising numeric order and leaves the rest in the order given: b,
// 2, a, 1 becomes 1, 2, b, a. A text such as "01" is not an index and stays among the names.
std::vector<std::string> order_property_keys(std::vector<std::string> keys) {
  std::vector<std::pair<uint32_t, size_t>> indices;
  for (size_t i = 0; i < keys.size(); ++i)
    if (auto idx = parse_array_index(keys[i])) indices.emplace_back(*idx, i);
  if (indices.empty()) return keys;
  std::stable_sort(indices.begin(), indices.end(), [](auto& a, auto& b) { return a.first < b.first; });
  std::vector<std::string> out;
  out.reserve(keys.size());
  std::vector<bool> taken(keys.size(), false);
  // Strings are moved out as they are placed, so taken records which ones are spent; the pass
  // below would otherwise add them again as moved-from strings.
  for (auto& [v, i] : indices) { out.push_back(std::move(keys[i])); taken[i] = true; }
  for (size_t i = 0; i < keys.size(); ++i) if (!taken[i]) out.push_back(std::move(keys[i]));
  return out;
}

// ---- integrity levels

void freeze_object(ObjectHeap& heap, ObjId id) {
  // Properties still waiting would be built later with their usual attributes and so escape the
  // lock; they have to exist before the walk.
  make_waiting_table(heap, id);
  ObjectRecord& rec = heap.at(id);
  rec.non_extensible = 1;
  // Dense elements have no bits to clear, so this level is what makes them read-only and fixed.
  rec.integrity = 2;
  auto lock = [](auto, Property& p) {
    p.configurable = 0;
    // Writable has a meaning only for data properties, so accessors lose configurable alone and
    // their setters go on working.
    if (p.is_data()) p.writable = 0;
  };
  if (rec.props) {
    rec.props->string_props.for_each_mut(lock);
    if (auto* symbols = rec.symbol_table()) symbols->for_each_mut(lock);
  }
  if (rec.array) {
    rec.array->index_props.for_each_mut(lock);
    rec.length_read_only = 1;  // a frozen array's length is read-only too
  }
}

void seal_object(ObjectHeap& heap, ObjId id) {
  make_waiting_table(heap, id);
  ObjectRecord& rec = heap.at(id);
  rec.non_extensible = 1;
  // Sealing a frozen object must not lower its level from 2 to 1, which would make its elements
  // writable again.
  if (rec.integrity == 0) rec.integrity = 1;
  auto lock = [](auto, Property& p) { p.configurable = 0; };
  if (rec.props) {
    rec.props->string_props.for_each_mut(lock);
    if (auto* symbols = rec.symbol_table()) symbols->for_each_mut(lock);
  }
  if (rec.array) rec.array->index_props.for_each_mut(lock);
}

namespace {
bool all_entries(const ObjectRecord& rec, bool frozen) {
  bool ok = true;
  auto test = [&](auto, const Property& p) {
    // for_each is not stopped early, so once one entry has failed the remaining visits return at
    // once.
    if (!ok) return;
    if (p.configurable || (frozen && p.is_data() && p.writable)) ok = false;
  };
  if (rec.props) {
    rec.props->string_props.for_each(test);
    if (const auto* symbols = rec.symbol_table()) symbols->for_each(test);
  }
  if (rec.array) rec.array->index_props.for_each(test);
  return ok;
}
}  // namespace

bool is_frozen_object(const ObjectHeap& heap, ObjId id) {
  // An unbuilt table would look like an object with no properties, and all_entries would pass it
  // without testing anything.
  make_waiting_table(heap, id);
  const ObjectRecord& rec = heap.at(id);
  if (!rec.non_extensible) return false;
  if (rec.array && !rec.array->elements.empty() && rec.integrity != 2) return false;
  return all_entries(rec, true);
}

bool is_sealed_object(const ObjectHeap& heap, ObjId id) {
  make_waiting_table(heap, id);
  const ObjectRecord& rec = heap.at(id);
  if (!rec.non_extensible) return false;
  if (rec.array && !rec.array->elements.empty() && rec.integrity == 0) return false;
  return all_entries(rec, false);
}

// ---- private elements

bool private_element_add(ObjectHeap& heap, ObjId id, uint32_t name, PrivateElement element) {
  // Private names are kept in a short list searched in order. Adding a name that is already there
  // changes nothing and returns false, leaving the caller to report it.
  auto& list = heap.rare_tables_of(id).private_elements;
  for (auto& [n, e] : list) if (n == name) return false;
  list.emplace_back(name, std::move(element));
  heap.grow_storage(kPropertyEntryBytes);
  return true;
}

std::optional<PrivateElement> private_element_get(const ObjectHeap& heap, ObjId id, uint32_t name) {
  const ObjectRecord& rec = heap.at(id);
  if (!rec.rare()) return std::nullopt;
  for (auto& [n, e] : rec.rare()->private_elements) if (n == name) return e;
  return std::nullopt;
}

bool private_element_set(ObjectHeap& heap, ObjId id, uint32_t name, JsValue value) {
  ObjectRecord& rec = heap.at(id);
  if (!rec.rare()) return false;
  for (auto& [n, e] : rec.rare()->private_elements) {
    if (n != name) continue;
    // Only fields can be assigned. Any other kind of element returns false, the same answer as for
    // a name the object lacks.
    if (auto* f = std::get_if<PrivateElement::Field>(&e.v)) {
      f->value = std::move(value);
      return true;
    }
    return false;
  }
  return false;
}

// ---- proxies

ObjId alloc_proxy_object(ObjectHeap& heap, JsValue target, JsValue handler) {
  ObjId id = alloc_object(heap, std::nullopt);
  set_object_data(heap, id, slot::Proxy{std::move(target), std::move(handler)});
  return id;
}

std::optional<ProxySlots> proxy_slots(const ObjectHeap& heap, ObjId id) {
  const slot::Proxy* p = heap.at(id).data_as<slot::Proxy>();
  // A revoked proxy gives no slots, yet is_proxy_record still answers true for it, since its data
  // block remains. Callers need both tests to tell a revoked proxy from an ordinary object.
  if (!p || p->target.is_empty() || p->handler.is_empty()) return std::nullopt;
  return ProxySlots{p->target, p->handler};
}

void revoke_proxy(ObjectHeap& heap, ObjId id) {
  if (slot::Proxy* p = heap.at(id).data_as<slot::Proxy>()) {
    p->target = JsValue::empty();
    p->handler = JsValue::empty();
  }
}

// ---- buffers and views

std::expected<ObjId, HeapError> alloc_array_buffer_object(ObjectHeap& heap, std::optional<ObjId> prototype,
                                                          uint64_t byte_length) {
  // The size is checked before the object is made, so a refused request leaves no record behind.
  if (byte_length > kMaxBufferBytes) return std::unexpected(HeapError::InvalidArrayBufferLength);
  ObjId id = alloc_object(heap, prototype);
  ArrayBufferData d;
  d.bytes.assign(byte_length, 0);
  set_object_data(heap, id, std::move(d));
  return id;
}

std::expected<ObjId, HeapError> alloc_resizable_array_buffer_object(ObjectHeap& heap, std::optional<ObjId> prototype,
                                                                    uint64_t byte_length, uint64_t max_byte_length) {
  if (byte_length > max_byte_length || max_byte_length > kMaxBufferBytes)
    return std::unexpected(HeapError::InvalidArrayBufferLength);
  ObjId id = alloc_object(heap, prototype);
  ArrayBufferData d;
  // resize_buffer_bytes tests this field to tell a resizable buffer from a fixed one, which leaves
  // it unset.
  d.max_byte_length = max_byte_length;
  d.bytes.assign(byte_length, 0);
  set_object_data(heap, id, std::move(d));
  return id;
}

bool resize_buffer_bytes(ObjectHeap& heap, ObjId id, uint64_t new_byte_length) {
  ArrayBufferData* d = heap.at(id).data_as<ArrayBufferData>();
  if (!d || !d->max_byte_length || d->detached) return false;
  // Bytes gained by growing read as zero. The storage may move, so pointers into the old bytes
  // must not be kept, while length-tracking views pick up the new size at their next
  // typed_array_view call.
  d->bytes.resize(new_byte_length, 0);
  d->bytes.shrink_to_fit();
  return true;
}

bool detach_array_buffer(ObjectHeap& heap, ObjId id) {
  ArrayBufferData* d = heap.at(id).data_as<ArrayBufferData>();
  if (!d) return false;
  d->bytes.clear();
  d->bytes.shrink_to_fit();
  // The flag is kept apart from the size, because a buffer of zero bytes is not the same as a
  // detached one. Detaching again does no harm and also returns true.
  d->detached = 1;
  return true;
}

// Leaving fixed_length empty makes the array track its buffer's size. The offset and length are
// stored as given, so checking them against the buffer and the element size is the caller's part.
ObjId alloc_typed_array(ObjectHeap& heap, std::optional<ObjId> prototype, ObjId buffer, uint64_t byte_offset,
                        std::optional<uint64_t> fixed_length, ElementType type) {
  ObjId id = alloc_object(heap, prototype);
  set_object_data(heap, id, TypedArrayData{fixed_length, byte_offset, buffer, type});
  return id;
}

ObjId alloc_data_view(ObjectHeap& heap, std::optional<ObjId> prototype, ObjId buffer, uint64_t byte_offset,
                      std::optional<uint64_t> byte_length) {
  ObjId id = alloc_object(heap, prototype);
  set_object_data(heap, id, DataViewData{byte_length, byte_offset, buffer});
  return id;
}

}  // namespace js
