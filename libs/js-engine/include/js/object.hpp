// The internal methods of objects: [[Get]], [[Set]], [[HasProperty]],
// [[Delete]], [[GetOwnProperty]], [[DefineOwnProperty]], [[OwnPropertyKeys]],
// [[GetPrototypeOf]], [[SetPrototypeOf]], [[IsExtensible]] and
// [[PreventExtensions]] for ordinary, array, typed-array, String-wrapper and
// Proxy objects, with property descriptors, error objects and the small
// helpers around them.
//
// A value reaches an object as an ObjId: an Object value names its record;
// a Function value names its property object, or for a callable proxy the
// record that holds the Proxy slots. The `object_*` operations dispatch on
// that record; the `ordinary_*` ones never run a trap of the object itself.
#pragma once

#include <optional>
#include <span>
#include <string_view>
#include <utility>
#include <vector>

#include "js/completion.hpp"
#include "js/heap.hpp"
#include "js/interp.hpp"
#include "js/property.hpp"
#include "js/value.hpp"

namespace js {

// ---- values and records
std::optional<ObjId> object_of(const Interp& interp, const JsValue& v);
// The proxy record behind a value, if it is a proxy (live or revoked).
std::optional<ObjId> as_proxy(const Interp& interp, const JsValue& v);
bool is_proxy(const Interp& interp, ObjId id);
// The value a stored prototype link stands for: Null, an Object, or the
// Function whose property object it is.
JsValue object_id_to_value(Interp& interp, std::optional<ObjId> link);

// ---- [[Get]]
Completion get_v(Interp& interp, const JsValue& base, std::string_view key);
Completion get_v_symbol(Interp& interp, const JsValue& base, SymbolId sym);
Completion get_by_key(Interp& interp, const JsValue& base, const PropertyKey& key);
// A typed array's element by a Number key, without making the key's text:
// exact, since the canonical numeric string of a Number is that Number (-0
// reads as index 0). The element, or undefined for an invalid index; none
// when `base` is no typed array. Charges the read's step.
Result<std::optional<JsValue>> typed_array_get_by_number(Interp& interp, const JsValue& base, double key);
// The present slot of a plain array's elements (see plain_elements) that a
// Number key names, which is the element's own data value; null for a
// key that is no index within the length, or a hole.
[[gnu::always_inline]] inline const JsValue* present_slot(const ArrayStore& a, double key) {
  if (!(key >= 0 && key < static_cast<double>(a.elements.size()))) return nullptr;
  size_t i = static_cast<size_t>(key);
  if (static_cast<double>(i) != key || !a.elements[i].is_present()) return nullptr;
  return &a.elements[i];
}
// Where a key the engine's own code names was last found: its id in one
// interner (its serial tells interners apart) and the position of its
// entry in the last table that held it.
struct FixedKeyHint {
  uint64_t serial = 0;
  KeyId key = 0;
  uint32_t position = 0;
};
// The entry of `rec`'s string-keyed table for the key `text`, looked for
// from the position `hint` keeps (the entry's key is checked), without
// hashing the text once its id is known; null when the table holds none,
// or no key of that text was made in the run.
[[gnu::always_inline]] inline const Property* fixed_key_entry(const Interner& keys, const ObjectRecord& rec,
                                                              std::string_view text, FixedKeyHint& hint) {
  if (hint.serial != keys.serial()) {
    std::optional<KeyId> key = keys.find(text);
    if (!key) return nullptr;
    hint = {keys.serial(), *key, 0};
  }
  return rec.props ? rec.props->string_props.find_hinted(hint.key, hint.position) : nullptr;
}
// [[Get]] of an element by a Number key, without making the key's text,
// where that is plainly the answer: a typed array's element (as above), a
// present slot of an array without index descriptors (an own data element,
// found before the chain is asked), a string's character. None when the
// read must take the general path. Charges the read's step and what the
// read costs.
Result<std::optional<JsValue>> element_get_by_number(Interp& interp, const JsValue& base, double key);
// The [[Set]] of such an element with the array itself as the receiver:
// converts the value, then writes it when the index is valid. False when
// `base` is no typed array (nothing done).
Result<bool> typed_array_set_by_number(Interp& interp, const JsValue& base, double key, const JsValue& value);
// [[Set]] of an element by a Number key with the base as the receiver, where
// it is plainly a store: a typed array's element (as above); a present,
// writable slot of an array without index descriptors (an own data element,
// found before the chain is asked); a hole or the index at the length of an
// array whose chain has no say (appendable_plain_array).
// False when the write must take the general path (nothing done). Charges
// the write's step.
Result<bool> element_set_by_number(Interp& interp, const JsValue& base, double key, const JsValue& value);
Completion ordinary_get(Interp& interp, ObjId id, std::string_view key, JsValue receiver);
Completion ordinary_get_symbol(Interp& interp, ObjId id, SymbolId sym, JsValue receiver);
Completion proxy_get(Interp& interp, ObjId proxy, const PropertyKey& key, JsValue receiver);
Completion get_with_depth_guard(Interp& interp, ObjId proxy, const PropertyKey& key, JsValue receiver);
Completion object_get(Interp& interp, ObjId id, const PropertyKey& key, JsValue receiver);
Result<std::optional<FunctionId>> get_iterator_method(Interp& interp, const JsValue& v, std::string_view name);

// ---- [[Set]]
// Why a write did not happen; Done when it did.
enum class SetOutcome : uint8_t { Done, ReadOnly, NotExtensible, TrapFalse, LengthReadOnly };
Result<void> set_v(Interp& interp, const JsValue& base, std::string_view key, JsValue value);
Result<void> set_v_symbol(Interp& interp, const JsValue& base, SymbolId sym, JsValue value);
Result<void> set_or_throw(Interp& interp, const JsValue& base, std::string_view key, JsValue value);
Result<void> set_v_symbol_or_throw(Interp& interp, const JsValue& base, SymbolId sym, JsValue value);
// A table that grows for a new key holds its old block and the new one at
// once while its entries move: before a key new to object `id` is stored,
// a growth the storage ceiling could not hold ends the run (the heap limit
// abort), so the abort comes before the memory is taken.
Result<void> check_key_table_growth(Interp& interp, ObjId id, std::string_view key);
// Whether the key is absent from the chain above `id`, every link of it an
// object with no internal slots, no elements and no table still to be made:
// the walk of a write from `id`, which lacks the key too, would find
// nothing. `links` receives the objects that walk examines, `id` included.
bool plain_chain_lacks(const ObjectHeap& heap, ObjId id, KeyId key, uint32_t& links);
Result<SetOutcome> ordinary_set(Interp& interp, ObjId id, std::string_view key, JsValue value, JsValue receiver);
Result<SetOutcome> ordinary_set_symbol(Interp& interp, ObjId id, SymbolId sym, JsValue value, JsValue receiver);
Result<bool> proxy_set(Interp& interp, ObjId proxy, const PropertyKey& key, JsValue value, JsValue receiver);
Result<SetOutcome> object_set(Interp& interp, ObjId id, const PropertyKey& key, JsValue value, JsValue receiver);
Result<bool> create_data_property(Interp& interp, const JsValue& target, const PropertyKey& key, JsValue value);

// ---- [[HasProperty]], [[GetOwnProperty]], [[Delete]], extensibility
Result<bool> has_property(Interp& interp, const JsValue& v, std::string_view key);
Result<bool> has_property_key(Interp& interp, const JsValue& v, const PropertyKey& key);
Result<bool> ordinary_has_property(Interp& interp, ObjId id, const PropertyKey& key);
Result<bool> has_with_depth_guard(Interp& interp, ObjId proxy, const PropertyKey& key);
Result<bool> proxy_has(Interp& interp, ObjId proxy, const PropertyKey& key);
Result<std::optional<Property>> has_own_property(Interp& interp, const JsValue& v, const PropertyKey& key);
std::optional<Property> ordinary_own_property(Interp& interp, const JsValue& v, const PropertyKey& key);
std::optional<Property> ordinary_get_own_property(Interp& interp, ObjId id, const PropertyKey& key);
Result<std::optional<Property>> object_get_own_property(Interp& interp, ObjId id, const PropertyKey& key);
Result<bool> value_is_extensible(Interp& interp, const JsValue& v);
bool ordinary_is_extensible(Interp& interp, const JsValue& v);
Result<bool> object_is_extensible(Interp& interp, ObjId id);
bool ordinary_delete(Interp& interp, ObjId id, const PropertyKey& key);
Result<bool> delete_property(Interp& interp, ObjId proxy, const PropertyKey& key);
Result<bool> object_delete(Interp& interp, ObjId id, const PropertyKey& key);

// ---- error objects and heap errors
std::unexpected<EngineError> heap_error_completion(HeapError e);
ObjId make_error(Interp& interp, ErrorKind kind, std::optional<std::string_view> message);
Result<void> install_error_cause(Interp& interp, ObjId error, const JsValue* options);
ObjId make_aggregate_error(Interp& interp, std::vector<JsValue> errors, std::optional<std::string_view> message);
// The value script code receives for a caught error: a thrown value as is,
// a native error as a new error object; undefined for Syntax and Fatal,
// which callers propagate before asking.
JsValue thrown_value(Interp& interp, EngineError error);

// ---- creation helpers and key tests
Completion array_create(Interp& interp, uint64_t length);
// A new Array (the intrinsic prototype) holding the values; more than
// kMaxArrayLength of them is the RangeError "Invalid array length".
Completion array_from_values(Interp& interp, std::vector<JsValue> values);
JsValue create_list_iterator(Interp& interp, std::optional<ObjId> prototype, std::vector<JsValue> values);
JsValue create_regexp_string_iterator(Interp& interp, ObjId regexp, JsString string, bool global);
Result<ObjId> require_object_arg(Interp& interp, std::span<const JsValue> args, std::string_view method);
std::optional<double> canonical_numeric_index(std::string_view key);
bool is_valid_integer_index(const Interp& interp, ObjId id, double index);
// String index: canonical decimal of an integer from 0 to 2^64-1.
std::optional<uint64_t> parse_string_index(std::string_view key);

// ---- Proxy
Result<std::pair<JsValue, ObjId>> proxy_create(Interp& interp, JsValue target, JsValue handler);
Result<std::optional<FunctionId>> get_proxy_trap(Interp& interp, const JsValue& handler, std::string_view name);

// ---- property descriptors
Result<ObjId> require_descriptor_object(Interp& interp, const JsValue& v);
Result<PropertyDescriptor> to_property_descriptor(Interp& interp, const JsValue& desc);
Completion from_property_descriptor(Interp& interp, const Property& prop);
// FromPropertyDescriptor of a partial descriptor: only the present fields.
Completion from_partial_descriptor(Interp& interp, const PropertyDescriptor& desc);
std::optional<Property> validate_and_apply_descriptor(const std::optional<Property>& current, bool extensible,
                                                      const PropertyDescriptor& desc);
Property apply_descriptor(const std::optional<Property>& current, const PropertyDescriptor& desc);

// ---- [[DefineOwnProperty]]
bool ordinary_define_own_property(Interp& interp, ObjId id, const PropertyKey& key, const PropertyDescriptor& desc);
Result<bool> define_own_property(Interp& interp, ObjId proxy, const PropertyKey& key, const PropertyDescriptor& desc);
Result<std::optional<Property>> get_own_property(Interp& interp, ObjId proxy, const PropertyKey& key);
Result<ObjId> require_define_target(Interp& interp, const JsValue* arg);
Result<bool> object_define_own_property(Interp& interp, ObjId id, const PropertyKey& key,
                                        const PropertyDescriptor& desc);
Result<std::optional<bool>> array_define_own_property(Interp& interp, ObjId id, std::string_view key,
                                                      const PropertyDescriptor& desc);
Result<bool> array_set_length(Interp& interp, ObjId id, const PropertyDescriptor& desc);
Result<bool> array_define_index(Interp& interp, ObjId id, uint32_t index, const PropertyDescriptor& desc);
Result<std::optional<bool>> typed_array_define_own_property(Interp& interp, ObjId id, std::string_view key,
                                                            const PropertyDescriptor& desc);
Result<bool> is_array(Interp& interp, const JsValue& v);

// ---- [[OwnPropertyKeys]] and enumeration
std::vector<PropertyKey> ordinary_own_keys(Interp& interp, ObjId id);
Result<std::vector<PropertyKey>> own_property_keys(Interp& interp, ObjId proxy);
Result<std::vector<PropertyKey>> object_own_keys(Interp& interp, ObjId id);
// Charges a step per own key of a non-proxy object (elements, properties, a
// String wrapper's indices) before a list of them is built.
Result<void> charge_own_keys(Interp& interp, ObjId id);
// The room a listed key takes while its list lives: its text made a string
// of the run, gathered on the way, beside its key and its slot in what is
// built from it. A list the storage ceiling could not hold with what the run
// holds already is refused before it is made.
inline constexpr uint64_t kBytesPerMadeKey = 144;
// The steps of copying one key to another object (its own property read,
// its value, its entry on the target): each a look-up in the key table.
inline constexpr uint64_t kStepsPerCopiedKey = 8;
Result<std::vector<JsString>> enumerable_own_keys(Interp& interp, ObjId proxy);
Result<std::vector<std::pair<PropertyKey, JsValue>>> copy_data_properties(Interp& interp, const JsValue& source);

// ---- prototypes, extensibility, integrity levels
Completion get_prototype_of(Interp& interp, const JsValue& v);
Completion proxy_get_prototype_of(Interp& interp, ObjId proxy);
Result<bool> set_prototype_of(Interp& interp, ObjId proxy, JsValue proto);
// OrdinarySetPrototypeOf with an exact cycle check (one step per object walked).
Result<bool> ordinary_set_prototype_of(Interp& interp, ObjId id, const JsValue& proto);
Result<bool> object_set_prototype_of(Interp& interp, ObjId id, JsValue proto);
Result<bool> is_extensible(Interp& interp, ObjId proxy);
Result<bool> prevent_extensions(Interp& interp, ObjId proxy);
Result<bool> object_prevent_extensions(Interp& interp, ObjId id);
// Levels: 0 sealed, 1 frozen.
Result<void> set_integrity_level(Interp& interp, ObjId proxy, uint8_t level);
Result<bool> test_integrity_level(Interp& interp, ObjId proxy, uint8_t level);

}  // namespace js
