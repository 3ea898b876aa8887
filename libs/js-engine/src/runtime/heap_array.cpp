// Array element storage: dense elements, index descriptors and lengths.
#include <charconv>
#include <cmath>

#include "js/heap.hpp"
#include "js/value_number.hpp"

namespace js {

// Accepts only the canonical decimal form, so each index has one spelling: "0" and "10" pass,
// "01", "+1" and "1.0" do not. Ten digits are enough for the largest index and cannot overflow the
// 64-bit sum.
std::optional<uint32_t> parse_array_index(std::string_view key) {
  if (key.empty() || key.size() > 10) return std::nullopt;
  if (key[0] == '0' && key.size() > 1) return std::nullopt;
  uint64_t v = 0;
  for (char c : key) {
    if (c < '0' || c > '9') return std::nullopt;
    v = v * 10 + uint64_t(c - '0');
  }
  // The largest index is 4294967294, as the length, one more, must itself fit in 32 bits.
  if (v >= 0xFFFFFFFFull) return std::nullopt;
  return static_cast<uint32_t>(v);
}

// Converts without running script: undefined, objects and other remaining kinds give NaN, which
// the length checks then reject.
double heap_number_of(const JsValue& v) {
  switch (v.tag()) {
    case ValueTag::Null: return 0;
    case ValueTag::Bool: return v.as_bool() ? 1 : 0;
    case ValueTag::Number: return v.as_number();
    case ValueTag::Str: return string_to_number(v.as_string().view());
    default: return std::nan("");
  }
}

uint32_t to_uint32(double d) {
  if (!std::isfinite(d) || d == 0) return 0;
  double t = std::trunc(d);
  // fmod keeps the sign of its input, so a negative remainder is lifted into range: -1 becomes
  // 4294967295. 4294967301 leaves 5.
  double m = std::fmod(t, 4294967296.0);
  if (m < 0) m += 4294967296.0;
  return static_cast<uint32_t>(m);
}

ObjId alloc_array(ObjectHeap& heap, std::optional<ObjId> prototype, std::vector<JsValue> elements) {
  // Made in its slot, as alloc_object makes a record.
  ObjId id = static_cast<ObjId>(heap.objects.size());
  ObjectRecord& rec = heap.objects.append();
  rec.prototype = prototype;
  rec.array = std::make_unique<ArrayStore>();
  rec.array->elements = std::move(elements);
  // The store and its slots are charged together, and later changes of length adjust only the
  // slots.
  heap.grow_storage(sizeof(ArrayStore) + rec.array->elements.size() * kElementSlotBytes);
  return id;
}

ObjId create_array_from_values(ObjectHeap& heap, std::optional<ObjId> prototype, const std::vector<JsValue>& values) {
  return alloc_array(heap, prototype, values);
}

std::expected<ObjId, HeapError> array_from_length_arg(ObjectHeap& heap, std::optional<ObjId> prototype,
                                                      const JsValue& length) {
  double num = heap_number_of(length);
  uint32_t len = to_uint32(num);
  // Only a whole number in range survives the round trip. A length of 3 then gives three holes,
  // not three undefined values.
  if (len > kMaxArrayLength || static_cast<double>(len) != num) return std::unexpected(HeapError::InvalidArrayLength);
  return alloc_array(heap, prototype, std::vector<JsValue>(len, JsValue::empty()));
}

uint64_t array_elements_len(const ObjectHeap& heap, ObjId id) {
  const ObjectRecord& rec = heap.at(id);
  return rec.array ? rec.array->elements.size() : 0;
}

// Returns the length actually reached, which is more than was asked for when an element that
// cannot be deleted stands in the way. Callers that must report failure compare the two.
std::expected<uint64_t, HeapError> set_elements_length(ObjectHeap& heap, ObjId id, uint64_t new_length) {
  if (new_length > kMaxArrayLength) return std::unexpected(HeapError::InvalidArrayLength);
  ObjectRecord& rec = heap.at(id);
  if (!rec.array) return new_length;
  ArrayStore& a = *rec.array;
  uint64_t len = a.elements.size();
  if (new_length >= len) {
    heap.resize_storage(len, new_length);
    a.elements.resize(new_length, JsValue::empty());
    return new_length;
  }
  uint64_t final_length = new_length;
  // Walks down from the end to the first element that must stay. Cutting 5 to 2 with a
  // non-configurable descriptor at 3 passes index 4, stops at 3 and leaves a length of 4.
  for (uint64_t i = len; i > new_length; --i) {
    uint64_t idx = i - 1;
    bool stuck = false;
    if (a.elements[idx].is_present()) {
      // A dense element has no configurable bit, so a sealed or frozen record holds all of them.
      stuck = rec.integrity != 0;
    } else if (const Property* p = a.index_props.find(static_cast<uint32_t>(idx))) {
      stuck = !p->configurable;
    }
    if (stuck) {
      final_length = idx + 1;
      break;
    }
  }
  heap.resize_storage(len, final_length);
  a.elements.resize(final_length);
  if (!a.index_props.empty()) {
    for (uint32_t k : a.index_props.keys())
      if (k >= final_length) erase_counted(heap, a.index_props, k);
  }
  return final_length;
}

// Defines the element without consulting integrity or the non-extensible flag, so those checks
// belong before the call. A record that is not an array is left alone and reported as success.
std::expected<void, HeapError> define_index_property(ObjectHeap& heap, ObjId id, uint64_t index, JsValue value) {
  ObjectRecord& rec = heap.at(id);
  if (!rec.array) return {};
  if (index > kMaxDenseIndex) return std::unexpected(HeapError::InvalidArrayLength);
  auto& el = rec.array->elements;
  if (index >= el.size()) {
    heap.resize_storage(el.size(), index + 1);
    // The next index (what a loop filling the array writes) is appended.
    if (index == el.size()) {
      el.push_back(std::move(value));
      return {};
    }
    el.resize(index + 1, JsValue::empty());
  }
  el[index] = std::move(value);
  return {};
}

namespace {

// No object on the chain above `id` has an element or an index key, nor is
// an exotic object whose elements are computed (a proxy, a string wrapper,
// arguments, a typed array: every object with internal slots is refused).
bool chain_without_elements(const ObjectHeap& heap, ObjId id, uint64_t& examined) {
  std::optional<ObjId> cur = heap.at(id).prototype;
  for (uint32_t n = 0; cur; ++n) {
    if (n >= kChainLimit) return false;
    const ObjectRecord& rec = heap.at(*cur);
    // Each link visited is counted for the caller, even when the walk ends in a refusal.
    ++examined;
    if (rec.data || rec.index_keys) return false;
    if (rec.array && (!rec.array->elements.empty() || !rec.array->index_props.empty())) return false;
    cur = rec.prototype;
  }
  return true;
}

}  // namespace

// A fast path for removing the first element. No value means the array was left untouched and the
// caller must take the general route; work then still reports the links examined.
std::optional<JsValue> shift_plain_array(ObjectHeap& heap, ObjId id, uint64_t& work) {
  work = 0;
  ObjectRecord& rec = heap.at(id);
  if (!rec.array || rec.data || rec.non_extensible || rec.integrity != 0 || rec.length_read_only) return std::nullopt;
  ArrayStore& a = *rec.array;
  if (a.elements.empty() || !a.index_props.empty()) return std::nullopt;
  // Shifting a hole reads through to the prototypes, so moving slots gives the right result only
  // if nothing above supplies an element.
  if (!chain_without_elements(heap, id, work)) return std::nullopt;
  size_t len = a.elements.size();
  size_t moved = 0;
  JsValue first = a.elements.pop_front(moved);
  work += moved;
  heap.resize_storage(len, len - 1);
  if (first.is_empty()) return JsValue::undefined();
  return first;
}

std::expected<void, HeapError> put_index_descriptor(ObjectHeap& heap, ObjId id, uint64_t index, Property prop) {
  ObjectRecord& rec = heap.at(id);
  if (!rec.array) return {};
  if (index > kMaxDenseIndex) return std::unexpected(HeapError::InvalidArrayLength);
  ArrayStore& a = *rec.array;
  uint32_t idx = static_cast<uint32_t>(index);
  // The ceiling applies to new descriptors only; replacing one that exists still works when the
  // array is full of them.
  if (!a.index_props.contains(idx) && a.index_props.size() >= kMaxIndexDescriptors)
    return std::unexpected(HeapError::IndexDescriptorLimit);
  if (index >= a.elements.size()) {
    heap.resize_storage(a.elements.size(), index + 1);
    a.elements.resize(index + 1, JsValue::empty());
  }
  // Own-property look-ups try the dense slot first, so an old value left here would hide the
  // descriptor.
  a.elements[index] = JsValue::empty();
  uint64_t before = a.index_props.held_bytes();
  a.index_props.insert_or_assign(idx, std::move(prop));
  heap.restate_storage(before, a.index_props.held_bytes());
  return {};
}

// The dense slot and the length are not touched, so the index becomes a hole unless the caller
// then stores a value.
void remove_index_descriptor(ObjectHeap& heap, ObjId id, uint32_t index) {
  ObjectRecord& rec = heap.at(id);
  if (rec.array) erase_counted(heap, rec.array->index_props, index);
}

bool chain_without_index_keys(const ObjectHeap& heap, ObjId id) {
  uint64_t links = 0;
  std::optional<ObjId> cur = heap.at(id).prototype;
  for (; cur && links < kPlainChainLinks; ++links) {
    const ObjectRecord& link = heap.at(*cur);
    if (link.data || link.index_keys) return false;
    if (link.array && (!link.array->elements.empty() || !link.array->index_props.empty())) return false;
    cur = link.prototype;
  }
  // An id still in hand means the link limit stopped the walk before the chain ended, and that
  // counts as a refusal.
  return !cur;
}

// Answers whether an element can be appended directly, with no read-only length, lock or inherited
// index key to get in the way.
bool appendable_plain_array(const ObjectHeap& heap, ObjId id) {
  const ObjectRecord& rec = heap.at(id);
  if (!plain_elements(heap, id) || rec.non_extensible || rec.integrity != 0 || rec.length_read_only) return false;
  return chain_without_index_keys(heap, id);
}

std::optional<Property> get_index_property(const ObjectHeap& heap, ObjId id, uint64_t index) {
  const ObjectRecord& rec = heap.at(id);
  if (!rec.array || index >= rec.array->elements.size()) return std::nullopt;
  if (const Property* p = rec.array->index_props.find(static_cast<uint32_t>(index))) return *p;
  const JsValue& v = rec.array->elements[index];
  if (v.is_empty()) return std::nullopt;
  return Property::data(v, rec.integrity < 2, true, rec.integrity == 0);
}

}  // namespace js
