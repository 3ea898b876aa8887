// Array.isArray and the Array.prototype natives. Every native works on any
// object through its internal methods: elements are reached by their
// decimal index keys, so holes, inherited elements, accessors and
// array-likes behave as the generic algorithms say.
#include "builtins/array/array.hpp"
#include "builtins/native.hpp"
#include "builtins/object/object.hpp"
#include "builtins/array/array_internal.hpp"
#include "builtins/string/string.hpp"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <string>
#include <vector>

#include "interp/eval_internal.hpp"
#include "interp/repeated_call.hpp"
#include "js/engine.hpp"
#include "js/object.hpp"
#include "js/value_convert.hpp"

namespace js {
namespace {

using namespace array_impl;

Result<FunctionId> require_callback(Args args, std::string_view name) {
  if (args.size() == 0 || !args[0].is_function()) return type_error(fill_message(array_text::kNeedsCallback, name));
  return args[0].as_function();
}

// ---- callback iteration

// The slots of a plain array when k is within them; null otherwise. A
// present slot there is an own data element, which HasProperty and Get
// answer from before any object on the chain is asked.
[[gnu::always_inline]] inline const ArrayStore* plain_slots_at(Interp& interp, const JsValue& o, uint64_t k) {
  if (!o.is_object()) return nullptr;
  const ArrayStore* a = plain_elements(interp.heap, o.as_object());
  if (!a || k >= a->elements.size()) return nullptr;
  return a;
}

// The same for a plain array whose chain has no index keys, where a hole is
// absent everywhere.
const ArrayStore* plain_slots_over_plain_chain(Interp& interp, const JsValue& o, uint64_t k) {
  const ArrayStore* a = plain_slots_at(interp, o, k);
  return a && chain_without_index_keys(interp.heap, o.as_object()) ? a : nullptr;
}

// HasProperty(O, k) and, when present, Get(O, k) of a slot of a plain array
// without the key's text: a present slot is an own data element, a hole is
// absent everywhere when the chain has no index keys. General: the generic
// steps must answer. Charges a step for each operation, as they would.
enum class Slot : uint8_t { Present, Absent, General };

[[gnu::always_inline]] inline Result<Slot> read_plain_slot(Interp& interp, const JsValue& o, uint64_t k,
                                                           JsValue& out) {
  const ArrayStore* a = plain_slots_at(interp, o, k);
  if (!a) return Slot::General;
  if (a->elements[k].is_present()) {
    out = a->elements[k];
    JS_CHECK(charge_step_run(interp, 2));
    return Slot::Present;
  }
  if (!chain_without_index_keys(interp.heap, o.as_object())) return Slot::General;
  JS_CHECK(charge_step(interp));
  return Slot::Absent;
}

// Get(O, k) of a slot of a plain array: a hole reads undefined when nothing
// on the chain can answer for it. False: the generic Get must answer.
// Charges the Get's step.
Result<bool> get_plain_slot(Interp& interp, const JsValue& o, uint64_t k, JsValue& out) {
  const ArrayStore* a = plain_slots_at(interp, o, k);
  if (!a) return false;
  if (a->elements[k].is_present()) {
    out = a->elements[k];
  } else {
    if (!chain_without_index_keys(interp.heap, o.as_object())) return false;
    out = JsValue::undefined();
  }
  JS_CHECK(charge_step(interp));
  return true;
}

// HasProperty(O, k), then Get(O, k) when present, into `out`, by the key's
// text. False for an absent element.
Result<bool> read_present_by_key(Interp& interp, const JsValue& o, uint64_t k, JsValue& out) {
  std::string pk = index_key(k);
  if (!JS_TRY(has_property(interp, o, pk))) return false;
  out = JS_TRY(get_v(interp, o, pk));
  return true;
}

// The same, a plain array's slot read without the key's text where
// read_plain_slot can answer. Inline: the callback natives ask it once per
// element.
[[gnu::always_inline]] inline Result<bool> read_present_element(Interp& interp, const JsValue& o, uint64_t k,
                                                                 JsValue& out) {
  Slot slot = JS_TRY(read_plain_slot(interp, o, k, out));
  if (slot != Slot::General) return slot == Slot::Present;
  return read_present_by_key(interp, o, k, out);
}

// Get(O, k), a plain array's slot without the key's text where it can be.
Completion read_element(Interp& interp, const JsValue& o, uint64_t k) {
  JsValue v;
  if (JS_TRY(get_plain_slot(interp, o, k, v))) return v;
  return get_v(interp, o, index_key(k));
}

// The slots of a plain array that is not frozen, whose present slots (own
// writable data elements, found before the chain is asked) a Set only
// stores (element_set_by_number); null otherwise.
ArrayStore* writable_plain_slots(Interp& interp, const JsValue& o) {
  if (!o.is_object() || !plain_elements(interp.heap, o.as_object())) return nullptr;
  ObjectRecord& rec = interp.heap.at(o.as_object());
  if (rec.integrity == 2) return nullptr;
  return rec.array.get();
}

// Set(O, k, v, true), stored without the key's text where it is plainly a
// store (element_set_by_number).
Result<void> write_element_or_throw(Interp& interp, const JsValue& o, uint64_t k, JsValue v) {
  if (JS_TRY(element_set_by_number(interp, o, static_cast<double>(k), v))) return {};
  return set_or_throw(interp, o, index_key(k), std::move(v));
}

// CreateDataPropertyOrThrow(A, k, v) by the key's text.
Result<void> create_by_key_or_throw(Interp& interp, const JsValue& a, uint64_t k, JsValue v) {
  return create_data_property_or_throw(interp, a, index_key(k), std::move(v));
}

// CreateDataPropertyOrThrow(A, k, v), a plain array's slot stored directly
// where that is all the definition does. Inline: map and the copying
// natives define one element per step.
[[gnu::always_inline]] inline Result<void> create_element_or_throw(Interp& interp, const JsValue& a, uint64_t k,
                                                                    JsValue&& v) {
  if (a.is_object() && define_plain_element(interp.heap, a.as_object(), k, v)) return {};
  return create_by_key_or_throw(interp, a, k, std::move(v));
}

enum class Each : uint8_t { ForEach, Map, Filter, Some, Every };

// One copy per kind: the loop then tests no kind of its own.
template <Each kind>
Completion iterate(Interp& interp, const JsValue& this_value, Args args, std::string_view name) {
  // 1-2. O and len.
  JsValue o = JS_TRY(to_object_value(interp, this_value));
  uint64_t len = JS_TRY(length_of_array_like(interp, o));
  // 3. The callback must be callable, even when nothing would be visited.
  FunctionId f = JS_TRY(require_callback(args, name));
  JsValue this_arg = args[1];
  // Called as call_value calls it, with its record read once.
  RepeatedCall callback(interp, f);
  // 4. The result of map and filter.
  JsValue a;
  if constexpr (kind == Each::Map) a = JS_TRY(array_species_create(interp, o, len));
  if constexpr (kind == Each::Filter) a = JS_TRY(array_species_create(interp, o, 0));
  uint64_t to = 0;
  // 5. Visit each present index in order, the callback given the element
  // (read straight into its first argument), the index and O. The list
  // outlives the loop: a call copies what it keeps of its arguments, so O
  // stays in place and only the element and the index are stored anew.
  JsValue list[3] = {JsValue::undefined(), JsValue::undefined(), o};
  for (uint64_t k = 0; k < len; ++k) {
    if (!JS_TRY(read_present_element(interp, o, k, list[0]))) continue;
    list[1] = JsValue::number(static_cast<double>(k));
    JsValue r = JS_TRY(callback(this_arg, std::span<const JsValue>(list, 3)));
    switch (kind) {
      case Each::ForEach: break;
      case Each::Map: JS_CHECK(create_element_or_throw(interp, a, k, std::move(r))); break;
      case Each::Filter:
        if (to_boolean(r)) JS_CHECK(create_element_or_throw(interp, a, to++, std::move(list[0])));
        break;
      case Each::Some:
        if (to_boolean(r)) return JsValue::boolean(true);
        break;
      case Each::Every:
        if (!to_boolean(r)) return JsValue::boolean(false);
        break;
    }
  }
  switch (kind) {
    case Each::ForEach: return JsValue::undefined();
    case Each::Map:
    case Each::Filter: return a;
    case Each::Some: return JsValue::boolean(false);
    case Each::Every: return JsValue::boolean(true);
  }
  return JsValue::undefined();
}

Completion array_for_each(Interp& interp, const JsValue& this_value, Args args) {
  return iterate<Each::ForEach>(interp, this_value, args, "Array.prototype.forEach");
}
Completion array_map(Interp& interp, const JsValue& this_value, Args args) {
  return iterate<Each::Map>(interp, this_value, args, "Array.prototype.map");
}
Completion array_filter(Interp& interp, const JsValue& this_value, Args args) {
  return iterate<Each::Filter>(interp, this_value, args, "Array.prototype.filter");
}
Completion array_some(Interp& interp, const JsValue& this_value, Args args) {
  return iterate<Each::Some>(interp, this_value, args, "Array.prototype.some");
}
Completion array_every(Interp& interp, const JsValue& this_value, Args args) {
  return iterate<Each::Every>(interp, this_value, args, "Array.prototype.every");
}

Completion reduce(Interp& interp, const JsValue& this_value, Args args, bool right) {
  // 1-3. O, len and the callback.
  JsValue o = JS_TRY(to_object_value(interp, this_value));
  uint64_t len = JS_TRY(length_of_array_like(interp, o));
  FunctionId f = JS_TRY(require_callback(args, right ? "Array.prototype.reduceRight" : "Array.prototype.reduce"));
  // 4. With len 0 there must be an initial value.
  if (len == 0 && args.size() < 2) return type_error(array_text::kReduceOfEmpty);
  // Indices are walked as a count of remaining positions so reduceRight
  // needs no signed index.
  uint64_t remaining = len;
  auto next_index = [&]() { uint64_t done = len - remaining--; return right ? len - 1 - done : done; };
  JsValue acc;
  if (args.size() >= 2) {
    acc = args[1];
  } else {
    // 5. Otherwise the first present element is the accumulator.
    bool found = false;
    while (remaining > 0 && !found) found = JS_TRY(read_present_element(interp, o, next_index(), acc));
    if (!found) return type_error(array_text::kReduceOfEmpty);
  }
  // 6. Fold the remaining present elements, the callback called as
  // call_value calls it, with its record read once. The accumulator lives
  // in the list's first place and O in its last: a call copies what it
  // keeps of its arguments, so only the element and the index are stored
  // anew (the element read straight into its place).
  RepeatedCall callback(interp, f);
  JsValue list[4] = {std::move(acc), JsValue::undefined(), JsValue::undefined(), o};
  while (remaining > 0) {
    uint64_t k = next_index();
    if (!JS_TRY(read_present_element(interp, o, k, list[1]))) continue;
    list[2] = JsValue::number(static_cast<double>(k));
    list[0] = JS_TRY(callback(JsValue::undefined(), std::span<const JsValue>(list, 4)));
  }
  return std::move(list[0]);
}

Completion array_reduce(Interp& interp, const JsValue& this_value, Args args) {
  return reduce(interp, this_value, args, false);
}
Completion array_reduce_right(Interp& interp, const JsValue& this_value, Args args) {
  return reduce(interp, this_value, args, true);
}

// find and its siblings visit every index, holes included (read as
// undefined); the Last forms walk down from len - 1.
Completion find(Interp& interp, const JsValue& this_value, Args args, bool want_index,
                bool from_end, std::string_view name) {
  JsValue o = JS_TRY(to_object_value(interp, this_value));
  uint64_t len = JS_TRY(length_of_array_like(interp, o));
  FunctionId f = JS_TRY(require_callback(args, name));
  JsValue this_arg = args[1];
  // Called as call_value calls it, with its record read once, the list
  // kept as iterate keeps it.
  RepeatedCall callback(interp, f);
  JsValue list[3] = {JsValue::undefined(), JsValue::undefined(), o};
  for (uint64_t step = 0; step < len; ++step) {
    uint64_t k = from_end ? len - 1 - step : step;
    list[0] = JS_TRY(read_element(interp, o, k));
    list[1] = JsValue::number(static_cast<double>(k));
    JsValue r = JS_TRY(callback(this_arg, std::span<const JsValue>(list, 3)));
    if (to_boolean(r)) return want_index ? list[1] : list[0];
  }
  return want_index ? JsValue::number(-1) : JsValue::undefined();
}

Completion array_find(Interp& interp, const JsValue& this_value, Args args) {
  return find(interp, this_value, args, false, false, "Array.prototype.find");
}
Completion array_find_index(Interp& interp, const JsValue& this_value, Args args) {
  return find(interp, this_value, args, true, false, "Array.prototype.findIndex");
}
Completion array_find_last(Interp& interp, const JsValue& this_value, Args args) {
  return find(interp, this_value, args, false, true, "Array.prototype.findLast");
}
Completion array_find_last_index(Interp& interp, const JsValue& this_value, Args args) {
  return find(interp, this_value, args, true, true, "Array.prototype.findLastIndex");
}

// ---- search

// The start position of indexOf and includes: fromIndex relative to len.
Result<uint64_t> search_start(Interp& interp, Args args, uint64_t len) {
  double n = JS_TRY(to_integer_or_infinity(interp, args[1]));
  return resolve_relative_index(n, len);
}

Completion array_index_of(Interp& interp, const JsValue& this_value, Args args) {
  JsValue o = JS_TRY(to_object_value(interp, this_value));
  uint64_t len = JS_TRY(length_of_array_like(interp, o));
  if (len == 0) return JsValue::number(-1);
  uint64_t k = JS_TRY(search_start(interp, args, len));
  JsValue target = args[0];
  for (; k < len; ++k) {
    JsValue v;
    if (!JS_TRY(read_present_element(interp, o, k, v))) continue;
    JS_CHECK(charge_equality(interp, v, target));
    if (strict_equals(v, target)) return JsValue::number(static_cast<double>(k));
  }
  return JsValue::number(-1);
}

Completion array_includes(Interp& interp, const JsValue& this_value, Args args) {
  JsValue o = JS_TRY(to_object_value(interp, this_value));
  uint64_t len = JS_TRY(length_of_array_like(interp, o));
  if (len == 0) return JsValue::boolean(false);
  uint64_t k = JS_TRY(search_start(interp, args, len));
  JsValue target = args[0];
  for (; k < len; ++k) {
    JsValue v = JS_TRY(read_element(interp, o, k));
    JS_CHECK(charge_equality(interp, v, target));
    if (same_value_zero(v, target)) return JsValue::boolean(true);
  }
  return JsValue::boolean(false);
}

// lastIndexOf: fromIndex (len - 1 when not passed) counts from the end when
// negative; the walk goes down and tests presence before reading.
Completion array_last_index_of(Interp& interp, const JsValue& this_value, Args args) {
  JsValue o = JS_TRY(to_object_value(interp, this_value));
  uint64_t len = JS_TRY(length_of_array_like(interp, o));
  if (len == 0) return JsValue::number(-1);
  double from = args.size() >= 2 ? JS_TRY(to_integer_or_infinity(interp, args[1])) : static_cast<double>(len) - 1;
  double start = from < 0 ? static_cast<double>(len) + from : std::min(from, static_cast<double>(len) - 1);
  if (start < 0) return JsValue::number(-1);
  JsValue target = args[0];
  for (uint64_t k = static_cast<uint64_t>(start) + 1; k-- > 0;) {
    JsValue v;
    if (!JS_TRY(read_present_element(interp, o, k, v))) continue;
    JS_CHECK(charge_equality(interp, v, target));
    if (strict_equals(v, target)) return JsValue::number(static_cast<double>(k));
  }
  return JsValue::number(-1);
}

// at: a relative index, negative counting from the end.
Completion array_at(Interp& interp, const JsValue& this_value, Args args) {
  JsValue o = JS_TRY(to_object_value(interp, this_value));
  uint64_t len = JS_TRY(length_of_array_like(interp, o));
  double rel = JS_TRY(to_integer_or_infinity(interp, args[0]));
  double k = rel >= 0 ? rel : static_cast<double>(len) + rel;
  if (k < 0 || k >= static_cast<double>(len)) return JsValue::undefined();
  return get_v(interp, o, index_key(static_cast<uint64_t>(k)));
}


// ---- join and toString

Completion join_elements(Interp& interp, const JsValue& o, uint64_t len, const JsString& sep) {
  // Each element's text, nullish as the empty text, within the string limit.
  std::string out;
  // A plain array whose chain has no index keys stays so until script runs
  // (a getter, or an object's conversion to text): till then its slots are
  // read in place, each read charged as read_element charges it.
  auto plain_array = [&]() -> const ArrayStore* { return plain_slots_over_plain_chain(interp, o, 0); };
  const ArrayStore* plain = plain_array();
  for (uint64_t k = 0; k < len; ++k) {
    if (k > 0) {
      if (out.size() + sep.byte_size() > kMaxStringBytes) return invalid_string_length();
      out += sep.view();
    }
    JsValue v;
    if (plain && k < plain->elements.size()) {
      if (plain->elements[k].is_present()) v = plain->elements[k];
      JS_CHECK(charge_step(interp));
    } else {
      v = JS_TRY(read_element(interp, o, k));
      plain = plain_array();
    }
    if (v.is_nullish()) continue;
    // A number's or a boolean's text goes in without a string of its own.
    std::string primitive;
    JsString s;
    std::string_view text;
    if (v.is_number() || v.is_bool()) {
      text = primitive = primitive_text(v);
    } else if (v.is_string()) {
      text = v.as_string().view();
    } else {
      s = JS_TRY(to_js_string(interp, v));
      text = s.view();
      plain = plain_array();
    }
    if (out.size() + text.size() > kMaxStringBytes) return invalid_string_length();
    out += text;
  }
  JS_CHECK(charge_steps(interp, out.size() / kStringBytesPerStep));
  return JsValue::string(JsString(out, interp.strings));
}

Completion array_join(Interp& interp, const JsValue& this_value, Args args) {
  // 1-2. O and len.
  JsValue o = JS_TRY(to_object_value(interp, this_value));
  uint64_t len = JS_TRY(length_of_array_like(interp, o));
  // 3. The separator: "," when absent or undefined.
  JsValue sep_arg = args[0];
  JsString sep = sep_arg.is_undefined() ? JsString(",") : JS_TRY(to_js_string(interp, sep_arg));
  // 4. An object already being joined (an array that contains itself)
  // contributes the empty text.
  if (!o.is_object()) return join_elements(interp, o, len, sep);
  ObjId id = o.as_object();
  auto& stack = interp.join_stack;
  if (std::find(stack.begin(), stack.end(), id) != stack.end()) return JsValue::string("");
  stack.push_back(id);
  Completion r = join_elements(interp, o, len, sep);
  interp.join_stack.pop_back();
  return r;
}


Completion array_to_string(Interp& interp, const JsValue& this_value, Args args) {
  JsValue o = JS_TRY(to_object_value(interp, this_value));
  JsValue func = JS_TRY(get_v(interp, o, "join"));
  if (func.is_function()) return call_value(interp, func.as_function(), o, {});
  // No callable join: the intrinsic Object.prototype.toString, whatever
  // the property holds now.
  return object_prototype_to_string(interp, o);
}


// ---- mutators

// push by the generic steps: the length read, a Set of each value under its
// key's text, the length's Set. Kept out of array_push, whose quick path then
// needs none of its room.
[[gnu::noinline]] Completion push_by_keys(Interp& interp, const JsValue& this_value, Args args) {
  JsValue o = JS_TRY(to_object_value(interp, this_value));
  uint64_t len = JS_TRY(length_of_array_like(interp, o));
  if (len + args.size() > kMaxSafeLength)
    return type_error(array_text::kPushTooMany);
  for (size_t j = 0; j < args.size(); ++j) JS_CHECK(set_or_throw(interp, o, index_key(len + j), args[j]));
  JS_CHECK(set_length(interp, o, len + args.size()));
  return JsValue::number(static_cast<double>(len + args.size()));
}

Completion array_push(Interp& interp, const JsValue& this_value, Args args) {
  // A plain array (its own object, which ToObject gives back) takes the
  // values as new slots: its length read, each Set and the length's Set
  // could do nothing else. Charged as those steps are.
  if (this_value.is_object() && appendable_plain_array(interp.heap, this_value.as_object())) {
    // The store is the array's own and stays where it is while steps are
    // charged: charging runs no script.
    ElementSlots& elements = interp.heap.at(this_value.as_object()).array->elements;
    uint64_t start = elements.size();
    if (start + args.size() <= kMaxArrayLength) {
      JS_CHECK(charge_step_run(interp, args.size() + 2));
      interp.heap.resize_storage(start, start + args.size());
      elements.append(args.begin(), args.end());
      return JsValue::number(static_cast<double>(start + args.size()));
    }
  }
  return push_by_keys(interp, this_value, args);
}

// Whether pop's generic steps on `o` could do nothing but drop its last
// slot: a plain array, neither sealed nor frozen, with a writable length and
// at least one element, the last one present or, with nothing on the chain
// to answer for it, a hole.
bool poppable_plain_array(Interp& interp, const JsValue& o) {
  if (!o.is_object()) return false;
  const ArrayStore* a = plain_elements(interp.heap, o.as_object());
  const ObjectRecord& rec = interp.heap.at(o.as_object());
  if (!a || rec.integrity != 0 || rec.length_read_only || a->elements.empty()) return false;
  return a->elements[a->elements.size() - 1].is_present() || chain_without_index_keys(interp.heap, o.as_object());
}

// pop of such an array: the last slot's value, the slot dropped. Charged as
// the generic steps are: the length's Get, the element's Get, the delete,
// the length's Set and its change by one element. Charging runs no script,
// so the array stays as it was tested.
Completion pop_plain_array(Interp& interp, ObjId id) {
  for (int j = 0; j < 4; ++j) JS_CHECK(charge_step(interp));
  JS_CHECK(charge_steps(interp, 1));
  ElementSlots& elements = interp.heap.at(id).array->elements;
  uint64_t last = elements.size() - 1;
  JsValue element = elements[last].is_present() ? std::move(elements[last]) : JsValue::undefined();
  (void)set_elements_length(interp.heap, id, last);
  return element;
}

Completion array_pop(Interp& interp, const JsValue& this_value, Args args) {
  if (poppable_plain_array(interp, this_value)) return pop_plain_array(interp, this_value.as_object());
  JsValue o = JS_TRY(to_object_value(interp, this_value));
  uint64_t len = JS_TRY(length_of_array_like(interp, o));
  if (len == 0) {
    JS_CHECK(set_length(interp, o, 0));
    return JsValue::undefined();
  }
  std::string pk = index_key(len - 1);
  JsValue element = JS_TRY(get_v(interp, o, pk));
  JS_CHECK(delete_property_or_throw(interp, o, pk));
  JS_CHECK(set_length(interp, o, len - 1));
  return element;
}

// Moves the element at `from` to `to`, deleting `to` when `from` is a hole.
Result<void> move_element(Interp& interp, const JsValue& o, uint64_t from, uint64_t to) {
  JsValue v;
  if (JS_TRY(read_present_element(interp, o, from, v))) return write_element_or_throw(interp, o, to, std::move(v));
  return delete_property_or_throw(interp, o, index_key(to));
}

Completion array_shift(Interp& interp, const JsValue& this_value, Args args) {
  JsValue o = JS_TRY(to_object_value(interp, this_value));
  uint64_t len = JS_TRY(length_of_array_like(interp, o));
  if (len == 0) {
    JS_CHECK(set_length(interp, o, 0));
    return JsValue::undefined();
  }
  // An array of plain slots over a chain without elements: every step
  // below would only move its own slots down, so they move at once. The
  // steps charged follow the real work, the slots moved and the keys of
  // the chain examined.
  if (o.is_object()) {
    uint64_t work = 0;
    if (std::optional<JsValue> first = shift_plain_array(interp.heap, o.as_object(), work)) {
      JS_CHECK(charge_steps(interp, 1 + work / 4));
      return std::move(*first);
    }
  }
  JsValue first = JS_TRY(get_v(interp, o, "0"));
  for (uint64_t k = 1; k < len; ++k) JS_CHECK(move_element(interp, o, k, k - 1));
  JS_CHECK(delete_property_or_throw(interp, o, index_key(len - 1)));
  JS_CHECK(set_length(interp, o, len - 1));
  return first;
}

Completion array_unshift(Interp& interp, const JsValue& this_value, Args args) {
  JsValue o = JS_TRY(to_object_value(interp, this_value));
  uint64_t len = JS_TRY(length_of_array_like(interp, o));
  if (args.size() > 0) {
    if (len + args.size() > kMaxSafeLength)
      return type_error(array_text::kUnshiftTooMany);
    for (uint64_t k = len; k > 0; --k) JS_CHECK(move_element(interp, o, k - 1, k + args.size() - 1));
    for (size_t j = 0; j < args.size(); ++j) JS_CHECK(write_element_or_throw(interp, o, j, args[j]));
  }
  JS_CHECK(set_length(interp, o, len + args.size()));
  return JsValue::number(static_cast<double>(len + args.size()));
}

// reverse swaps pairs from both ends; a refused write or deletion throws.
Completion array_reverse(Interp& interp, const JsValue& this_value, Args args) {
  JsValue o = JS_TRY(to_object_value(interp, this_value));
  uint64_t len = JS_TRY(length_of_array_like(interp, o));
  uint64_t middle = len / 2;
  for (uint64_t lower = 0; lower < middle; ++lower) {
    uint64_t upper = len - lower - 1;
    JsValue lower_v, upper_v;
    bool lower_exists = JS_TRY(read_present_element(interp, o, lower, lower_v));
    bool upper_exists = JS_TRY(read_present_element(interp, o, upper, upper_v));
    if (lower_exists && upper_exists) {
      JS_CHECK(write_element_or_throw(interp, o, lower, std::move(upper_v)));
      JS_CHECK(write_element_or_throw(interp, o, upper, std::move(lower_v)));
    } else if (upper_exists) {
      JS_CHECK(write_element_or_throw(interp, o, lower, std::move(upper_v)));
      JS_CHECK(delete_property_or_throw(interp, o, index_key(upper)));
    } else if (lower_exists) {
      JS_CHECK(delete_property_or_throw(interp, o, index_key(lower)));
      JS_CHECK(write_element_or_throw(interp, o, upper, std::move(lower_v)));
    }
  }
  return o;
}

// The start of a splice and how many elements it removes (splice) or
// skips (toSpliced): the first two arguments read against the length.
struct SpliceRange {
  uint64_t start;
  uint64_t count;
};

Result<SpliceRange> splice_range(Interp& interp, Args args, uint64_t len) {
  uint64_t start = resolve_relative_index(JS_TRY(to_integer_or_infinity(interp, args[0])), len);
  uint64_t count = 0;
  if (args.size() == 1) {
    count = len - start;
  } else if (args.size() >= 2) {
    double d = JS_TRY(to_integer_or_infinity(interp, args[1]));
    count = static_cast<uint64_t>(std::clamp(d, 0.0, static_cast<double>(len - start)));
  }
  return SpliceRange{start, count};
}

Completion array_splice(Interp& interp, const JsValue& this_value, Args args) {
  JsValue o = JS_TRY(to_object_value(interp, this_value));
  uint64_t len = JS_TRY(length_of_array_like(interp, o));
  // 1-2. The start position, how many to insert and to delete.
  auto [start, dc] = JS_TRY(splice_range(interp, args, len));
  uint64_t items = args.size() > 2 ? args.size() - 2 : 0;
  // 3. The new length must stay a safe integer.
  if (static_cast<double>(len) + static_cast<double>(items) - static_cast<double>(dc) >
      static_cast<double>(kMaxSafeLength))
    return type_error(array_text::kPastSafeLength);
  // The two lengths set below (the removed elements' and this one's), each
  // a [[Set]] walk and an array's length redefined.
  constexpr uint64_t kSpliceLengthSteps = 8;
  JS_CHECK(charge_steps(interp, kSpliceLengthSteps));
  // 4-6. The removed elements.
  JsValue a = JS_TRY(array_species_create(interp, o, dc));
  for (uint64_t k = 0; k < dc; ++k) {
    JsValue v;
    if (!JS_TRY(read_present_element(interp, o, start + k, v))) continue;
    JS_CHECK(create_element_or_throw(interp, a, k, std::move(v)));
  }
  JS_CHECK(set_length(interp, a, dc));
  // 8-9. Close or open the gap.
  if (items < dc) {
    for (uint64_t k = start; k < len - dc; ++k) JS_CHECK(move_element(interp, o, k + dc, k + items));
    for (uint64_t k = len; k > len - dc + items; --k) JS_CHECK(delete_property_or_throw(interp, o, index_key(k - 1)));
  } else if (items > dc) {
    for (uint64_t k = len - dc; k > start; --k) JS_CHECK(move_element(interp, o, k + dc - 1, k + items - 1));
  }
  // 10-11. The new items and the new length.
  for (uint64_t j = 0; j < items; ++j) JS_CHECK(write_element_or_throw(interp, o, start + j, args[j + 2]));
  JS_CHECK(set_length(interp, o, len - dc + items));
  return a;
}

// fill: throwing element writes over the resolved range.
Completion array_fill(Interp& interp, const JsValue& this_value, Args args) {
  JsValue o = JS_TRY(to_object_value(interp, this_value));
  uint64_t len = JS_TRY(length_of_array_like(interp, o));
  JsValue value = args[0];
  uint64_t k = resolve_relative_index(JS_TRY(to_integer_or_infinity(interp, args[1])), len);
  uint64_t fin = JS_TRY(relative_end(interp, args[2], len));
  for (; k < fin; ++k) JS_CHECK(write_element_or_throw(interp, o, k, value));
  return o;
}


// ---- copying

Completion array_slice(Interp& interp, const JsValue& this_value, Args args) {
  JsValue o = JS_TRY(to_object_value(interp, this_value));
  uint64_t len = JS_TRY(length_of_array_like(interp, o));
  double rs = JS_TRY(to_integer_or_infinity(interp, args[0]));
  uint64_t k = resolve_relative_index(rs, len);
  uint64_t fin = JS_TRY(relative_end(interp, args[1], len));
  uint64_t count = fin > k ? fin - k : 0;
  JsValue a = JS_TRY(array_species_create(interp, o, count));
  uint64_t n = 0;
  for (; k < fin; ++k, ++n) {
    JsValue v;
    if (!JS_TRY(read_present_element(interp, o, k, v))) continue;
    JS_CHECK(create_element_or_throw(interp, a, n, std::move(v)));
  }
  JS_CHECK(set_length(interp, a, n));
  return a;
}

Completion array_concat(Interp& interp, const JsValue& this_value, Args args) {
  JsValue o = JS_TRY(to_object_value(interp, this_value));
  JsValue a = JS_TRY(array_species_create(interp, o, 0));
  uint64_t n = 0;
  for (size_t i = 0; i <= args.size(); ++i) {
    const JsValue& e = i == 0 ? o : args[i - 1];
    // Arrays spread (or anything marking itself spreadable); other values append.
    bool spreadable = false;
    if (e.is_object_like()) {
      JsValue mark = JS_TRY(get_v_symbol(interp, e, interp.well_known(WellKnown::IsConcatSpreadable)));
      spreadable = mark.is_undefined() ? JS_TRY(is_array(interp, e)) : to_boolean(mark);
    }
    if (!spreadable) {
      if (n >= kMaxSafeLength) return type_error(array_text::kPastSafeLength);
      JS_CHECK(create_data_property_or_throw(interp, a, index_key(n++), e));
      continue;
    }
    uint64_t len = JS_TRY(length_of_array_like(interp, e));
    if (n + len > kMaxSafeLength) return type_error(array_text::kPastSafeLength);
    for (uint64_t k = 0; k < len; ++k, ++n) {
      JsValue v;
      Slot slot = JS_TRY(read_plain_slot(interp, e, k, v));
      if (slot == Slot::Absent) continue;
      if (slot == Slot::General) {
        std::string pk = index_key(k);
        if (!JS_TRY(has_property(interp, e, pk))) continue;
        v = JS_TRY(get_v(interp, e, pk));
      }
      JS_CHECK(create_element_or_throw(interp, a, n, std::move(v)));
    }
  }
  JS_CHECK(set_length(interp, a, n));
  return a;
}


// ---- sorting

// The next code point of UTF-8 text at `i`, advancing `i`.
uint32_t next_code_point(std::string_view text, size_t& i) {
  auto b = static_cast<unsigned char>(text[i]);
  int extra = b < 0x80 ? 0 : b < 0xE0 ? 1 : b < 0xF0 ? 2 : 3;
  uint32_t cp = extra == 0 ? b : extra == 1 ? (b & 0x1F) : extra == 2 ? (b & 0x0F) : (b & 0x07);
  size_t j = i + 1;
  for (int e = 0; e < extra && j < text.size(); ++e, ++j) cp = (cp << 6) | (static_cast<unsigned char>(text[j]) & 0x3F);
  i = j;
  return cp;
}

// The first UTF-16 code unit of a code point.
uint32_t first_unit(uint32_t cp) { return cp < 0x10000 ? cp : 0xD800 + ((cp - 0x10000) >> 10); }

// Whether x <= y in UTF-16 code unit order. UTF-8 byte order is code point
// order, which differs from code unit order only where a character above
// U+FFFF meets one from U+E000 to U+FFFF; pure ASCII compares as bytes.
bool text_less_or_equal(const JsString& x, const JsString& y) {
  if (x.is_ascii() && y.is_ascii()) return x.view() <= y.view();
  std::string_view a = x.view(), b = y.view();
  size_t i = 0, j = 0;
  while (i < a.size() && j < b.size()) {
    uint32_t ca = next_code_point(a, i), cb = next_code_point(b, j);
    if (ca == cb) continue;
    uint32_t ua = first_unit(ca), ub = first_unit(cb);
    // The same high surrogate: the low surrogates follow code point order.
    return ua != ub ? ua < ub : ca < cb;
  }
  return i == a.size();
}

// One value being sorted, with its text when the default order may keep it:
// a primitive other than a Symbol converts the same way every time and runs
// no script, so its text is made once. Objects and Symbols convert at every
// comparison, as SortCompare does.
struct SortItem {
  JsValue value;
  std::optional<JsString> text;
};

Result<JsString> sort_text(Interp& interp, const SortItem& item) {
  if (item.text) return *item.text;
  return to_js_string(interp, item.value);
}

// SortCompare with a comparator: its result is a Number (NaN counts as
// equal). A comparison charges a step, or the comparator's call its own.
Result<bool> comparator_less_or_equal(Interp& interp, RepeatedCall& cmp, bool cmp_charges, const JsValue& x,
                                      const JsValue& y) {
  if (!cmp_charges) JS_CHECK(charge_step(interp));
  JsValue list[2] = {x, y};
  JsValue r = JS_TRY(cmp(JsValue::undefined(), std::span<const JsValue>(list, 2)));
  double d = r.is_number() ? r.as_number() : JS_TRY(to_number(interp, r));
  return !(d > 0);
}

// SortCompare without one: the texts compare by code units. A comparison
// charges a step.
Result<bool> text_order_less_or_equal(Interp& interp, const SortItem& x, const SortItem& y) {
  JS_CHECK(charge_step(interp));
  // Two texts held apart in memory are read: a step more.
  JS_CHECK(charge_step(interp));
  if (x.text && y.text) {
    JS_CHECK(charge_text_work(interp, std::min(x.text->byte_size(), y.text->byte_size())));
    return text_less_or_equal(*x.text, *y.text);
  }
  JsString xs = JS_TRY(sort_text(interp, x));
  JsString ys = JS_TRY(sort_text(interp, y));
  // Comparing the texts reads them up to the shorter one's end.
  JS_CHECK(charge_text_work(interp, std::min(xs.byte_size(), ys.byte_size())));
  return text_less_or_equal(xs, ys);
}

// The merges of a stable bottom-up merge sort of `items` by `less_or_equal`:
// runs of one into runs of two, then four, and so on, the earlier item
// always the first argument.
template <class T, class LessOrEqual>
Result<void> bottom_up_merge(std::vector<T>& items, LessOrEqual&& less_or_equal) {
  const size_t n = items.size();
  std::vector<T> scratch(n);
  for (size_t width = 1; width < n; width *= 2) {
    for (size_t lo = 0; lo < n; lo += 2 * width) {
      size_t mid = std::min(lo + width, n), hi = std::min(lo + 2 * width, n);
      size_t i = lo, j = mid, out = lo;
      while (i < mid && j < hi) {
        bool take_left = JS_TRY(less_or_equal(items[i], items[j]));
        scratch[out++] = std::move(take_left ? items[i++] : items[j++]);
      }
      while (i < mid) scratch[out++] = std::move(items[i++]);
      while (j < hi) scratch[out++] = std::move(items[j++]);
    }
    items.swap(scratch);
  }
  return {};
}

}  // namespace

// A stable bottom-up merge sort; O(n log n) comparisons, the earlier
// position always the comparator's first argument. With a comparator the
// merges move positions into the values, and the values are put in order
// once at the end; without one each value is merged with its text.
Result<void> array_impl::merge_sort(Interp& interp, const std::optional<FunctionId>& cmp,
                                    std::vector<JsValue>& values) {
  if (cmp) {
    bool cmp_charges = call_charges_steps(interp, *cmp);
    RepeatedCall call(interp, *cmp);
    std::vector<size_t> order(values.size());
    for (size_t k = 0; k < order.size(); ++k) order[k] = k;
    JS_CHECK(bottom_up_merge(order, [&](size_t x, size_t y) {
      return comparator_less_or_equal(interp, call, cmp_charges, values[x], values[y]);
    }));
    std::vector<JsValue> sorted;
    sorted.reserve(order.size());
    for (size_t k : order) sorted.push_back(std::move(values[k]));
    values.swap(sorted);
    return {};
  }
  std::vector<SortItem> items;
  items.reserve(values.size());
  for (auto& v : values) {
    SortItem item{std::move(v), std::nullopt};
    if (!item.value.is_object_like() && !item.value.is_symbol()) item.text = JS_TRY(to_js_string(interp, item.value));
    items.push_back(std::move(item));
  }
  JS_CHECK(bottom_up_merge(items, [&](const SortItem& x, const SortItem& y) {
    return text_order_less_or_equal(interp, x, y);
  }));
  for (size_t k = 0; k < items.size(); ++k) values[k] = std::move(items[k].value);
  return {};
}

namespace {

// The comparator check both sorts begin with, before `this` is converted.
Result<std::optional<FunctionId>> sort_comparator(Args args, std::string_view name) {
  JsValue comparefn = args[0];
  if (comparefn.is_function()) return comparefn.as_function();
  if (!comparefn.is_undefined())
    return type_error(fill_message(array_text::kBadComparator, name));
  return std::optional<FunctionId>();
}

// Sorts the defined values; undefined values compare above everything and
// never reach the comparator, so they go to the end in one block.
Result<void> sort_values(Interp& interp, const std::optional<FunctionId>& cmp, std::vector<JsValue>& items) {
  size_t defined = 0;
  for (size_t i = 0; i < items.size(); ++i)
    if (!items[i].is_undefined()) std::swap(items[defined++], items[i]);
  std::vector<JsValue> head(std::make_move_iterator(items.begin()),
                            std::make_move_iterator(items.begin() + static_cast<ptrdiff_t>(defined)));
  JS_CHECK(merge_sort(interp, cmp, head));
  for (size_t i = 0; i < defined; ++i) items[i] = std::move(head[i]);
  for (size_t i = defined; i < items.size(); ++i) items[i] = JsValue::undefined();
  return {};
}

Completion array_sort(Interp& interp, const JsValue& this_value, Args args) {
  // 1. The comparator, O and len.
  std::optional<FunctionId> cmp = JS_TRY(sort_comparator(args, "Array.prototype.sort"));
  JsValue o = JS_TRY(to_object_value(interp, this_value));
  uint64_t len = JS_TRY(length_of_array_like(interp, o));
  // 2. Collect the present elements; holes are skipped. A plain array
  // whose chain has no index keys stays so until script runs (a getter):
  // till then its slots are read in place, each read charged as
  // read_present_element charges it.
  std::vector<JsValue> items;
  const ArrayStore* plain = plain_slots_over_plain_chain(interp, o, 0);
  for (uint64_t k = 0; k < len; ++k) {
    if (plain && k < plain->elements.size()) {
      const JsValue& slot = plain->elements[k];
      JS_CHECK(charge_step(interp));
      if (!slot.is_present()) continue;
      JS_CHECK(charge_step(interp));
      items.push_back(slot);
      continue;
    }
    JsValue v;
    if (JS_TRY(read_present_element(interp, o, k, v))) items.push_back(std::move(v));
    plain = plain_slots_over_plain_chain(interp, o, 0);
  }
  // 3. Order them; an error leaves the receiver as it was.
  JS_CHECK(sort_values(interp, cmp, items));
  // 4-5. Write back, then delete the tail where the holes were. A write
  // over a present slot of a plain array (not frozen) only stores it, and
  // runs no script; charged as write_element_or_throw charges it.
  uint64_t k = 0;
  ArrayStore* store = writable_plain_slots(interp, o);
  for (auto& v : items) {
    if (store && k < store->elements.size() && store->elements[k].is_present()) {
      JS_CHECK(charge_step(interp));
      store->elements[k++] = std::move(v);
      continue;
    }
    JS_CHECK(write_element_or_throw(interp, o, k++, std::move(v)));
    store = writable_plain_slots(interp, o);
  }
  for (; k < len; ++k) JS_CHECK(delete_property_or_throw(interp, o, index_key(k)));
  return o;
}

// A new Array over a finished list of values, in one allocation.
Completion array_from_list(Interp& interp, std::vector<JsValue> values) {
  JS_CHECK(check_object_ceiling(interp));
  return array_from_values(interp, std::move(values));
}

Result<void> require_array_length(uint64_t len) {
  if (len > kMaxArrayLength) return range_error(array_text::kInvalidLength);
  return {};
}

Completion array_to_sorted(Interp& interp, const JsValue& this_value, Args args) {
  std::optional<FunctionId> cmp = JS_TRY(sort_comparator(args, "Array.prototype.toSorted"));
  JsValue o = JS_TRY(to_object_value(interp, this_value));
  uint64_t len = JS_TRY(length_of_array_like(interp, o));
  JS_CHECK(require_array_length(len));
  // Every index is read: a hole reads as undefined or as an inherited value.
  std::vector<JsValue> items;
  items.reserve(len);
  for (uint64_t k = 0; k < len; ++k) items.push_back(JS_TRY(read_element(interp, o, k)));
  JS_CHECK(sort_values(interp, cmp, items));
  return array_from_list(interp, std::move(items));
}


// ---- change-array-by-copy

Completion array_with(Interp& interp, const JsValue& this_value, Args args) {
  JsValue o = JS_TRY(to_object_value(interp, this_value));
  uint64_t len = JS_TRY(length_of_array_like(interp, o));
  double rel = JS_TRY(to_integer_or_infinity(interp, args[0]));
  double actual = rel >= 0 ? rel : static_cast<double>(len) + rel;
  if (actual < 0 || actual >= static_cast<double>(len)) return range_error(array_text::kInvalidIndex);
  JS_CHECK(require_array_length(len));
  auto replaced = static_cast<uint64_t>(actual);
  std::vector<JsValue> items;
  items.reserve(len);
  for (uint64_t k = 0; k < len; ++k)
    items.push_back(k == replaced ? args[1] : JS_TRY(read_element(interp, o, k)));
  return array_from_list(interp, std::move(items));
}

Completion array_to_reversed(Interp& interp, const JsValue& this_value, Args args) {
  JsValue o = JS_TRY(to_object_value(interp, this_value));
  uint64_t len = JS_TRY(length_of_array_like(interp, o));
  JS_CHECK(require_array_length(len));
  std::vector<JsValue> items;
  items.reserve(len);
  for (uint64_t k = len; k > 0; --k) items.push_back(JS_TRY(read_element(interp, o, k - 1)));
  return array_from_list(interp, std::move(items));
}

Completion array_to_spliced(Interp& interp, const JsValue& this_value, Args args) {
  // 1-2. O, len and the start.
  JsValue o = JS_TRY(to_object_value(interp, this_value));
  uint64_t len = JS_TRY(length_of_array_like(interp, o));
  auto [start, skip] = JS_TRY(splice_range(interp, args, len));
  // 3-4. How many to insert.
  uint64_t insert = args.size() > 2 ? args.size() - 2 : 0;
  // 5-6. The new length against the safe-integer and element limits.
  uint64_t new_len = len - skip + insert;
  if (new_len > kMaxSafeLength)
    return type_error(array_text::kSpliceTooLong);
  JS_CHECK(require_array_length(new_len));
  // 7. The kept head, the new items, the kept tail.
  std::vector<JsValue> items;
  items.reserve(new_len);
  for (uint64_t k = 0; k < start; ++k) items.push_back(JS_TRY(read_element(interp, o, k)));
  for (size_t j = 2; j < args.size(); ++j) items.push_back(args[j]);
  for (uint64_t k = start + skip; k < len; ++k) items.push_back(JS_TRY(read_element(interp, o, k)));
  return array_from_list(interp, std::move(items));
}


// ---- copyWithin

Completion array_copy_within(Interp& interp, const JsValue& this_value, Args args) {
  JsValue o = JS_TRY(to_object_value(interp, this_value));
  uint64_t len = JS_TRY(length_of_array_like(interp, o));
  // 1. Target, start and end as relative indices.
  uint64_t to = resolve_relative_index(JS_TRY(to_integer_or_infinity(interp, args[0])), len);
  uint64_t from = resolve_relative_index(JS_TRY(to_integer_or_infinity(interp, args[1])), len);
  uint64_t fin = JS_TRY(relative_end(interp, args[2], len));
  // 2. How many move.
  uint64_t count = std::min(fin > from ? fin - from : 0, len - to);
  // 3. An overlap with the target after the source walks backwards.
  int64_t dir = 1;
  auto f = static_cast<int64_t>(from), t = static_cast<int64_t>(to);
  if (from < to && to < from + count) {
    dir = -1;
    f += static_cast<int64_t>(count) - 1;
    t += static_cast<int64_t>(count) - 1;
  }
  // 4. Move; a refused write or deletion throws.
  for (; count > 0; --count, f += dir, t += dir)
    JS_CHECK(move_element(interp, o, static_cast<uint64_t>(f), static_cast<uint64_t>(t)));
  return o;
}


// ---- flattening

// One array being walked by flatten_into_array.
struct FlattenFrame {
  JsValue source;
  uint64_t length = 0;
  uint64_t next = 0;
  double depth = 0;
};

// FlattenIntoArray over an explicit stack of frames. Each nested level
// counts as one call level, so an array that contains itself, flattened
// without a depth bound, ends with the call-depth RangeError.
Result<void> flatten_into_array(Interp& interp, const JsValue& target, const JsValue& source, uint64_t source_len,
                                double depth, std::optional<FunctionId> mapper, const JsValue& this_arg) {
  // The mapper called as call_value calls it, with its record read once.
  std::optional<RepeatedCall> callback;
  if (mapper) callback.emplace(interp, *mapper);
  std::vector<FlattenFrame> stack;
  stack.push_back({source, source_len, 0, depth});
  double target_index = 0;
  while (!stack.empty()) {
    FlattenFrame& f = stack.back();
    if (f.next >= f.length) {
      stack.pop_back();
      continue;
    }
    uint64_t i = f.next++;
    JsValue element;
    Slot slot = JS_TRY(read_plain_slot(interp, f.source, i, element));
    if (slot == Slot::Absent) continue;
    if (slot == Slot::General) {
      std::string pk = index_key(i);
      if (!JS_TRY(has_property(interp, f.source, pk))) continue;
      element = JS_TRY(get_v(interp, f.source, pk));
    }
    if (callback && stack.size() == 1) {
      JsValue list[3] = {std::move(element), JsValue::number(static_cast<double>(i)), stack.back().source};
      element = JS_TRY((*callback)(this_arg, std::span<const JsValue>(list, 3)));
    }
    // The frame may have moved during the call; take it again.
    double frame_depth = stack.back().depth;
    if (frame_depth > 0 && JS_TRY(is_array(interp, element))) {
      uint64_t len = JS_TRY(length_of_array_like(interp, element));
      if (interp.call_depth + stack.size() >= kMaxCallDepth) return range_error(kCallStackText);
      stack.push_back({std::move(element), len, 0, frame_depth - 1});
      continue;
    }
    if (target_index >= static_cast<double>(kMaxSafeLength))
      return type_error(array_text::kFlatTooLong);
    JS_CHECK(create_element_or_throw(interp, target, static_cast<uint64_t>(target_index), std::move(element)));
    target_index += 1;
  }
  return {};
}

Completion array_flat(Interp& interp, const JsValue& this_value, Args args) {
  JsValue o = JS_TRY(to_object_value(interp, this_value));
  uint64_t len = JS_TRY(length_of_array_like(interp, o));
  double depth = 1;
  JsValue d = args[0];
  if (!d.is_undefined()) {
    depth = JS_TRY(to_integer_or_infinity(interp, d));
    if (depth < 0) depth = 0;
  }
  JsValue a = JS_TRY(array_species_create(interp, o, 0));
  JS_CHECK(flatten_into_array(interp, a, o, len, depth, std::nullopt, JsValue::undefined()));
  return a;
}

Completion array_flat_map(Interp& interp, const JsValue& this_value, Args args) {
  JsValue o = JS_TRY(to_object_value(interp, this_value));
  uint64_t len = JS_TRY(length_of_array_like(interp, o));
  FunctionId mapper = JS_TRY(require_callback(args, "Array.prototype.flatMap"));
  JsValue a = JS_TRY(array_species_create(interp, o, 0));
  JS_CHECK(flatten_into_array(interp, a, o, len, 1, mapper, args[1]));
  return a;
}


}  // namespace

void install_array_builtins(Interp& interp) {
  auto proto = interp.intrinsics[Intrinsic::ArrayPrototype];
  if (!proto) return;
  static constexpr MethodRow methods[] = {
      {"push", native<array_push>, 1},
      {"pop", native<array_pop>, 0},
      {"forEach", native<array_for_each>, 1},
      {"map", native<array_map>, 1},
      {"filter", native<array_filter>, 1},
      {"reduce", native<array_reduce>, 1},
      {"reduceRight", native<array_reduce_right>, 1},
      {"indexOf", native<array_index_of>, 1},
      {"includes", native<array_includes>, 1},
      {"join", native<array_join>, 1},
      {"slice", native<array_slice>, 2},
      {"splice", native<array_splice>, 2},
      {"concat", native<array_concat>, 1},
      {"reverse", native<array_reverse>, 0},
      {"find", native<array_find>, 1},
      {"findIndex", native<array_find_index>, 1},
      {"findLast", native<array_find_last>, 1},
      {"findLastIndex", native<array_find_last_index>, 1},
      {"some", native<array_some>, 1},
      {"every", native<array_every>, 1},
      {"at", native<array_at>, 1},
      {"sort", native<array_sort>, 1},
      {"fill", native<array_fill>, 1},
      {"lastIndexOf", native<array_last_index_of>, 1},
      {"shift", native<array_shift>, 0},
      {"unshift", native<array_unshift>, 1},
      {"flat", native<array_flat>, 0},
      {"flatMap", native<array_flat_map>, 1},
      {"copyWithin", native<array_copy_within>, 2},
      {"values", native<array_impl::array_values>, 0},
      {"keys", native<array_impl::array_keys>, 0},
      {"entries", native<array_impl::array_entries>, 0},
      {"toReversed", native<array_to_reversed>, 0},
      {"toSorted", native<array_to_sorted>, 1},
      {"toSpliced", native<array_to_spliced>, 2},
      {"with", native<array_with>, 2},
      {"toString", native<array_to_string>, 0},
  };
  install_methods(interp, *proto, methods);

  array_impl::install_array_constructor(interp);
  array_impl::install_array_iterators(interp);
}

}  // namespace js
