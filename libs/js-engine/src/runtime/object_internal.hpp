// Private helpers shared by the internal-method sources.
#pragma once

#include <optional>

#include "js/object.hpp"

namespace js::detail {

// The string a String wrapper holds, if the record is one.
const JsString* wrapped_string(const ObjectHeap& heap, ObjId id);
// For a String wrapper and a key that is `length` or an index below its
// length: the own property (not writable, enumerable for indices only).
std::optional<Property> string_wrapper_property(const ObjectHeap& heap, ObjId id, std::string_view key);
// The element of a typed array at a valid integer index, as a value.
JsValue read_typed_element(const Interp& interp, ObjId id, uint64_t index);
// Converts a value for a typed array's element type (may run user code).
Completion convert_for_typed_array(Interp& interp, ObjId id, const JsValue& v);
// Writes an already converted value when the index is still valid.
void write_typed_element(Interp& interp, ObjId id, double index, const JsValue& converted);
inline bool is_typed_array(const ObjectHeap& heap, ObjId id) { return heap.at(id).data_as<TypedArrayData>(); }

// Mapped arguments objects: the parameter an index key aliases, if any.
const std::string* mapped_parameter(const ObjectHeap& heap, ObjId id, const PropertyKey& key);
// The aliased binding's value, or nullopt when it cannot be read.
std::optional<JsValue> read_mapped_argument(Interp& interp, ObjId id, const std::string& name);
// Writes the aliased binding.
Result<void> write_mapped_argument(Interp& interp, ObjId id, const std::string& name, JsValue v);
// Ends the aliasing of an index key.
void unmap_argument(ObjectHeap& heap, ObjId id, const PropertyKey& key);

// append_str_value for a table that grows or is indexed: the entry added
// and what the table then holds counted. (Out of line: most additions find
// a spare slot.)
void append_str_value_growing(ObjectHeap& heap, PropertyMap<KeyId>& table, KeyId kid, JsValue value);

// Adds a writable, enumerable, configurable data entry of a key the table
// lacks, and counts what the table then holds.
template <class V>
[[gnu::always_inline]] inline void append_str_value(ObjectHeap& heap, PropertyMap<KeyId>& table, KeyId kid, V&& value) {
  if (table.insert_holds_no_more()) [[likely]] {
    table.insert_in_room(kid, std::forward<V>(value));
    return;
  }
  append_str_value_growing(heap, table, kid, JsValue(std::forward<V>(value)));
}

// The new entry set_own_str_value adds: a writable, enumerable, configurable
// data property of the interned key `kid` (of text `key`), which the record,
// an extensible one without elements, lacks. (In place: an object literal's
// members and a constructor's `this.x = x` come here for every key they add.)
template <class V>
[[gnu::always_inline]] inline void add_own_str_value(ObjectHeap& heap, ObjId id, KeyId kid, std::string_view key,
                                                    V&& value) {
  ObjectRecord& rec = heap.at(id);
  if (is_array_index(key)) rec.index_keys = 1;
  if (rec.keys_watched) ++heap.key_epoch;
  append_str_value(heap, heap.tables_of(id).string_props, kid, std::forward<V>(value));
}

// A walk along a prototype chain: the links it followed past the first few
// cost a step each, so a read over a long chain is paid for by its length.
// A walk that reaches the chain bound with links left is a RangeError, never
// an answer that the property is absent.
inline constexpr uint32_t kFreeChainLinks = 8;
Result<void> charge_chain_links(Interp& interp, uint32_t links);
std::unexpected<EngineError> chain_too_long();

// The steps a key new to an object costs beyond the write's own: its entry
// in the key table and its share of the table's growth.
inline constexpr uint64_t kNewKeySteps = 4;

// The end of a write that plain_chain_lacks found nothing for, from an
// extensible object with no internal slots and no elements: what store_fast
// does for a key such a record lacks whose text is interned (no element or
// length to charge): the walk's links charged, the table's growth tested,
// the key (interned as `key`, with text `text`) added as a writable,
// enumerable, configurable data property and its steps charged. (In place:
// a constructor's `this.x = x` comes here for every key it adds.)
template <class V>
[[gnu::always_inline]] inline Result<void> add_key_on_plain_chain(Interp& interp, ObjId id, KeyId key,
                                                                 std::string_view text, V&& value, uint32_t links) {
  if (links > kFreeChainLinks) JS_CHECK(charge_chain_links(interp, links));
  // (A table with room, or a small one, grows within the ceilings' slack.)
  if (const ObjectRecord& rec = interp.heap.at(id); rec.props && rec.props->string_props.growth_bytes() > (uint64_t{1} << 20))
    JS_CHECK(check_key_table_growth(interp, id, text));
  add_own_str_value(interp.heap, id, key, text, std::forward<V>(value));
  return charge_steps(interp, kNewKeySteps);
}

// Setting an array's length to `length` writes or clears every slot between
// the old length and the new one: a step per slot.
Result<void> charge_length_change(Interp& interp, ObjId id, double length);
// Writing an array index past the end leaves a hole in every slot between
// the end and the index: a step per hole (an append costs nothing more).
Result<void> charge_index_growth(Interp& interp, ObjId id, std::string_view key);

// The message subjects of the proxy invariant failures.
std::string key_for_message(const PropertyKey& key);

}  // namespace js::detail
