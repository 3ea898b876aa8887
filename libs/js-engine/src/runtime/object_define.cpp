// [[DefineOwnProperty]] of ordinary, array, typed-array and String-wrapper
// objects, and IsArray.
#include <cmath>

#include "js/value_convert.hpp"
#include "runtime/object_internal.hpp"

namespace js {

namespace {

// [[DefineOwnProperty]] of a mapped arguments index: a non-writable
// redefinition keeps the parameter's value; the alias follows a new value
// and ends with an accessor or a non-writable property.
bool define_mapped_argument(Interp& interp, ObjId id, const PropertyKey& key, std::string param,
                            const PropertyDescriptor& desc) {
  PropertyDescriptor arg_desc = desc;
  if (desc.is_data() && !desc.value.is_present() && desc.writable == 0)
    if (auto v = detail::read_mapped_argument(interp, id, param)) arg_desc.value = std::move(*v);
  std::optional<Property> current = get_own_str_property(interp.heap, id, key.view());
  auto result = validate_and_apply_descriptor(current, !interp.heap.at(id).non_extensible, arg_desc);
  if (!result) return false;
  define_str_property(interp.heap, id, key.view(), std::move(*result));
  if (desc.is_accessor()) {
    detail::unmap_argument(interp.heap, id, key);
    return true;
  }
  // The parameter is a mutable, initialized binding of the record: the
  // write cannot fail.
  if (desc.value.is_present()) (void)detail::write_mapped_argument(interp, id, param, desc.value);
  // The alias is cut only after the new value has been written through it. Defining {value: 5,
  // writable: false} therefore leaves the parameter at 5, and later assignments to the parameter
  // no longer show in the arguments object.
  if (desc.writable == 0) detail::unmap_argument(interp.heap, id, key);
  return true;
}

}  // namespace

bool ordinary_define_own_property(Interp& interp, ObjId id, const PropertyKey& key, const PropertyDescriptor& desc) {
  if (const std::string* name = detail::mapped_parameter(interp.heap, id, key))
    return define_mapped_argument(interp, id, key, *name, desc);
  std::optional<Property> current = key.is_symbol() ? get_own_symbol_property(interp.heap, id, key.sym())
                                                    : get_own_str_property(interp.heap, id, key.view());
  bool extensible = !interp.heap.at(id).non_extensible;
  // The result is the complete property to store, merged from the current one and the descriptor,
  // or nothing if the change is refused. A refusal returns before the table is touched.
  auto result = validate_and_apply_descriptor(current, extensible, desc);
  if (!result) return false;
  if (key.is_symbol()) define_symbol_property(interp.heap, id, key.sym(), std::move(*result));
  else define_str_property(interp.heap, id, key.view(), std::move(*result));
  return true;
}

Result<bool> object_define_own_property(Interp& interp, ObjId id, const PropertyKey& key,
                                        const PropertyDescriptor& desc) {
  if (is_proxy(interp, id)) return define_own_property(interp, id, key, desc);
  if (key.is_string()) {
    // Each special kind answers with an optional: a value means the key was handled, an empty one
    // means that the next kind should try. Ordinary storage comes last, so it sees only keys that
    // none of them claimed.
    if (auto r = JS_TRY(typed_array_define_own_property(interp, id, key.view(), desc))) return *r;
    if (auto r = JS_TRY(array_define_own_property(interp, id, key.view(), desc))) return *r;
    // A wrapper's length and indices are computed from its string, so a definition is only
    // validated against them and nothing is stored. Redefining index 0 of "abc" with the value "a"
    // succeeds, and with "x" it fails.
    if (auto current = detail::string_wrapper_property(interp.heap, id, key.view()))
      return validate_and_apply_descriptor(current, !interp.heap.at(id).non_extensible, desc).has_value();
    JS_CHECK(check_key_table_growth(interp, id, key.view()));
  }
  bool defined = ordinary_define_own_property(interp, id, key, desc);
  // The ordinary path returns only a bool, so reaching the key limit is signalled through this
  // heap flag. It has to be read after the definition, or the failure would pass for a normal
  // result.
  if (interp.heap.key_limit_reached) return abort_completion(kKeyLimitText);
  return defined;
}

Result<std::optional<bool>> array_define_own_property(Interp& interp, ObjId id, std::string_view key,
                                                      const PropertyDescriptor& desc) {
  const ObjectRecord& rec = interp.heap.at(id);
  if (!rec.is_array()) return std::optional<bool>();
  if (key == "length") return std::optional<bool>(JS_TRY(array_set_length(interp, id, desc)));
  auto idx = parse_array_index(key);
  if (!idx) return std::optional<bool>();
  // An index at or past the end would raise the length. With 3 elements and a read-only length,
  // defining index 3 is refused, while index 2 can still be redefined.
  if (*idx >= rec.array->elements.size() && rec.length_read_only) return std::optional<bool>(false);
  JS_CHECK(detail::charge_index_growth(interp, id, key));
  return std::optional<bool>(JS_TRY(array_define_index(interp, id, *idx, desc)));
}

namespace detail {

Result<void> charge_length_change(Interp& interp, ObjId id, double length) {
  const ObjectRecord& rec = interp.heap.at(id);
  // Written as !(length >= 0) so that NaN is caught along with negative numbers. Lengths out of
  // range are not charged here.
  if (!rec.is_array() || !(length >= 0) || length > kMaxArrayLength) return {};
  uint64_t from = rec.array->elements.size(), to = static_cast<uint64_t>(length);
  // The cost is the number of slots added or removed: going from 10 to 4 costs 6 steps, and so
  // does going from 4 to 10.
  return charge_steps(interp, from > to ? from - to : to - from);
}

Result<void> charge_index_growth(Interp& interp, ObjId id, std::string_view key) {
  const ObjectRecord& rec = interp.heap.at(id);
  if (!rec.is_array()) return {};
  auto idx = parse_array_index(key);
  uint64_t end = rec.array->elements.size();
  // An index past the element bound is refused by the store itself (the
  // RangeError "Invalid array length"); there is no growth to charge.
  if (!idx || *idx <= end || *idx > kMaxDenseIndex) return {};
  // Charges for the gap below the new index: with 5 elements, defining index 9 costs 4 steps for
  // slots 5 to 8. Appending at index 5 costs nothing here.
  return charge_steps(interp, *idx - end);
}

}  // namespace detail

Result<bool> array_set_length(Interp& interp, ObjId id, const PropertyDescriptor& desc) {
  // Evaluated anew at each use, because the conversions below can run script that changes the
  // array's length or makes it read-only. A copy taken at the start could validate against stale
  // state.
  auto old_length = [&] {
    const ObjectRecord& rec = interp.heap.at(id);
    double len = rec.is_array() ? static_cast<double>(rec.array->elements.size()) : 0;
    return Property::data(JsValue::number(len), !rec.length_read_only, false, false);
  };
  if (desc.value.is_empty()) {
    auto result = validate_and_apply_descriptor(old_length(), true, desc);
    if (!result) return false;
    interp.heap.at(id).length_read_only = !result->writable;
    return true;
  }
  double first = JS_TRY(to_number(interp, desc.value));
  uint32_t new_len = to_uint32(first);
  // The value is converted a second time because the language defines it so, and a valueOf method
  // sees both calls. The comparison then rejects what is no uint32: -1 became 4294967295 and 2.5
  // became 2, so neither matches.
  double number_len = JS_TRY(to_number(interp, desc.value));
  if (static_cast<double>(new_len) != number_len) return range_error("Invalid array length");
  PropertyDescriptor len_desc = desc;
  len_desc.value = JsValue::number(new_len);
  auto result = validate_and_apply_descriptor(old_length(), true, len_desc);
  if (!result) return false;
  // The steps are charged after validation and before the elements change, so running out of steps
  // leaves the array as it was.
  JS_CHECK(detail::charge_length_change(interp, id, new_len));
  auto final_len = set_elements_length(interp.heap, id, new_len);
  if (!final_len) return heap_error_completion(final_len.error());
  interp.heap.at(id).length_read_only = !result->writable;
  // The length reached can differ from the one asked for, since a shrink stops at an element that
  // cannot be deleted. The read-only flag is applied even then, and the definition reports false.
  return *final_len == new_len;
}

Result<bool> array_define_index(Interp& interp, ObjId id, uint32_t index, const PropertyDescriptor& desc) {
  std::optional<Property> current = get_index_property(interp.heap, id, index);
  const ObjectRecord& rec = interp.heap.at(id);
  auto result = validate_and_apply_descriptor(current, !rec.non_extensible, desc);
  if (!result) return false;
  uint8_t integrity = rec.integrity;
  // An element goes into the dense store only if its attributes match what the array's integrity
  // level implies: level 0 means writable and configurable, level 1 only writable, level 2 and up
  // neither. Accessors and other combinations need a descriptor of their own.
  bool dense = result->is_data() && result->enumerable && result->writable == (integrity < 2) &&
               result->configurable == (integrity == 0);
  std::expected<void, HeapError> stored;
  if (dense) {
    if (index > kMaxDenseIndex) return heap_error_completion(HeapError::InvalidArrayLength);
    // Drops an earlier descriptor for this index, which would otherwise remain beside the dense
    // element with outdated attributes.
    remove_index_descriptor(interp.heap, id, index);
    stored = define_index_property(interp.heap, id, index, std::move(result->value));
  } else {
    stored = put_index_descriptor(interp.heap, id, index, std::move(*result));
  }
  if (!stored) return heap_error_completion(stored.error());
  return true;
}

Result<std::optional<bool>> typed_array_define_own_property(Interp& interp, ObjId id, std::string_view key,
                                                            const PropertyDescriptor& desc) {
  if (!detail::is_typed_array(interp.heap, id)) return std::optional<bool>();
  auto num = canonical_numeric_index(key);
  if (!num) return std::optional<bool>();
  if (!is_valid_integer_index(interp, id, *num)) return std::optional<bool>(false);
  // Comparing with 0 singles out attributes explicitly given as false; those left out are
  // accepted.
  if (desc.configurable == 0 || desc.enumerable == 0 || desc.is_accessor() || desc.writable == 0)
    return std::optional<bool>(false);
  if (desc.value.is_present()) {
    // The conversion can run script that detaches or shrinks the buffer. The write checks the
    // index again and may do nothing, yet the definition still reports true.
    JsValue converted = JS_TRY(detail::convert_for_typed_array(interp, id, desc.value));
    detail::write_typed_element(interp, id, *num, converted);
  }
  return std::optional<bool>(true);
}

Result<bool> is_array(Interp& interp, const JsValue& v) {
  JsValue cur = v;
  // Follows proxies in a loop, so a long chain of them uses no extra native stack. A proxy around
  // a proxy around an array counts as an array, and a revoked one on the way throws.
  while (true) {
    if (cur.is_object() && interp.heap.at(cur.as_object()).is_array()) return true;
    auto p = as_proxy(interp, cur);
    if (!p) return false;
    auto slots = proxy_slots(interp.heap, *p);
    if (!slots) return type_error("Cannot perform 'IsArray' on a proxy that has been revoked");
    cur = slots->target;
  }
}

Result<ObjId> require_define_target(Interp& interp, const JsValue* arg) {
  if (arg && arg->is_object_like()) return *object_of(interp, *arg);
  return type_error("Object.defineProperty called on non-object");
}

}  // namespace js
