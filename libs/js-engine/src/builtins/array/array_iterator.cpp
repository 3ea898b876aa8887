// Array iterators: Array.prototype.keys, values (also
// Array.prototype[Symbol.iterator], the same function object) and entries,
// and %ArrayIteratorPrototype% with its `next`.
//
// An array iterator is live: it keeps the iterated object, the next index
// and the kind, and reads the object's length and element afresh at every
// step, so it sees elements changed, added or removed after it was made.
// Any object works (array-likes, proxies, wrappers of primitives); a typed
// array is measured by its view. Once it has reported done it forgets the
// object and stays done.
#include <string>
#include <vector>

#include "builtins/array/array_internal.hpp"
#include "interp/eval_internal.hpp"
#include "interp/iterator.hpp"
#include "js/object.hpp"

namespace js::array_impl {
namespace {

enum Kind : uint8_t { Keys = 0, Values = 1, Entries = 2 };

Completion create_array_iterator(Interp& interp, const JsValue& this_value, Kind kind) {
  JsValue o = JS_TRY(to_object_value(interp, this_value));
  JS_CHECK(check_object_ceiling(interp));
  ObjId it = alloc_object(interp.heap, interp.intrinsics[Intrinsic::ArrayIteratorPrototype]);
  set_object_data(interp.heap, it, slot::TypedArrayIterator{object_of(interp, o), kind, 0});
  return JsValue::object(it);
}

// The current length of a typed array, or an error when its view no
// longer fits its buffer.
Result<uint64_t> typed_array_length(Interp& interp, ObjId id) {
  TypedArrayView view = typed_array_view(interp.heap, id);
  const ObjectRecord& buffer = interp.heap.at(view.buffer);
  const auto* bytes = buffer.data_as<ArrayBufferData>();
  const auto* data = interp.heap.at(id).data_as<TypedArrayData>();
  uint64_t size = view.element_type ? element_size(*view.element_type) : 1;
  bool out_of_bounds = !bytes || bytes->detached || view.byte_offset > bytes->bytes.size() ||
                       (data && data->fixed_length &&
                        view.byte_offset + *data->fixed_length * size > bytes->bytes.size());
  if (out_of_bounds) return type_error(array_text::kTypedIteratorOutOfBounds);
  return view.length;
}

Completion list_iterator_next(Interp& interp, slot::ListIterator& state) {
  if (state.next >= state.values.size()) return create_iter_result(interp, JsValue::undefined(), true);
  JsValue v = state.values[state.next++];
  return create_iter_result(interp, std::move(v), false);
}

// %ArrayIteratorPrototype%.next, which also serves the list iterators.
Completion iterator_next(Interp& interp, const JsValue& this_value, Args) {
  if (!this_value.is_object()) return type_error(array_text::kIteratorIncompatible);
  ObjId self = this_value.as_object();
  if (auto* list = interp.heap.at(self).data_as<slot::ListIterator>()) return list_iterator_next(interp, *list);
  auto* state = interp.heap.at(self).data_as<slot::TypedArrayIterator>();
  if (!state) return type_error(array_text::kIteratorIncompatible);
  // Done for good once the object is forgotten.
  if (!state->array) return create_iter_result(interp, JsValue::undefined(), true);
  ObjId target = *state->array;
  uint64_t index = state->next;
  uint8_t kind = state->kind;
  JsValue o = object_id_to_value(interp, target);
  uint64_t len = 0;
  if (interp.heap.at(target).data_as<TypedArrayData>()) len = JS_TRY(typed_array_length(interp, target));
  else len = JS_TRY(length_of_array_like(interp, o));
  // The reads above may run script; the state is looked up again.
  state = interp.heap.at(self).data_as<slot::TypedArrayIterator>();
  if (index >= len) {
    state->array.reset();
    return create_iter_result(interp, JsValue::undefined(), true);
  }
  state->next = index + 1;
  JsValue key = JsValue::number(static_cast<double>(index));
  if (kind == Keys) return create_iter_result(interp, std::move(key), false);
  JsValue value = JS_TRY(get_v(interp, o, index_key(index)));
  if (kind == Values) return create_iter_result(interp, std::move(value), false);
  JS_CHECK(check_object_ceiling(interp));
  std::vector<JsValue> pair{std::move(key), std::move(value)};
  ObjId entry = alloc_array(interp.heap, interp.intrinsics[Intrinsic::ArrayPrototype], std::move(pair));
  return create_iter_result(interp, JsValue::object(entry), false);
}

}  // namespace

std::optional<Result<std::optional<JsValue>>> fast_step(Interp& interp, const JsValue& iterator, const JsValue& next) {
  if (!iterator.is_object() || builtin_native_of(interp, next) != native<iterator_next>) return std::nullopt;
  auto* state = interp.heap.at(iterator.as_object()).data_as<slot::TypedArrayIterator>();
  if (!state || state->kind != Values || !state->array) return std::nullopt;
  const ArrayStore* a = plain_elements(interp.heap, *state->array);
  uint64_t index = state->next;
  if (!a || index >= array_elements_len(interp.heap, *state->array) || index >= a->elements.size() ||
      !a->elements[index].is_present())
    return std::nullopt;
  // The call next() would be, then its reads of "length" and of the
  // element, and the caller's of the result's "done" and "value".
  constexpr uint64_t kReadSteps = 4;
  DepthGuard guard(interp);
  if (auto entered = guard.enter(); !entered) return Result<std::optional<JsValue>>(std::unexpected(entered.error()));
  if (auto charged = charge_steps(interp, kReadSteps); !charged)
    return Result<std::optional<JsValue>>(std::unexpected(charged.error()));
  state->next = index + 1;
  return Result<std::optional<JsValue>>(std::optional<JsValue>(a->elements[index]));
}

Completion array_values(Interp& interp, const JsValue& this_value, Args args) {
  return create_array_iterator(interp, this_value, Values);
}
Completion array_keys(Interp& interp, const JsValue& this_value, Args args) {
  return create_array_iterator(interp, this_value, Keys);
}
Completion array_entries(Interp& interp, const JsValue& this_value, Args args) {
  return create_array_iterator(interp, this_value, Entries);
}

void install_array_iterators(Interp& interp) {
  auto array_proto = interp.intrinsics[Intrinsic::ArrayPrototype];
  auto proto = interp.intrinsics[Intrinsic::ArrayIteratorPrototype];
  if (!array_proto || !proto) return;
  // Array.prototype[Symbol.iterator] is the `values` function itself.
  JsValue values = get_data_value(interp.heap, *array_proto, "values");
  define_symbol_property(interp.heap, *array_proto, interp.well_known(WellKnown::Iterator),
                         Property::data(values, true, false, true));
  // %ArrayIteratorPrototype%.next (the realm gave it its tag).
  FunctionId next = create_native_function(interp, native<iterator_next>, "next", 0);
  define_str_property(interp.heap, *proto, "next", Property::data(JsValue::function(next), true, false, true));
}

}  // namespace js::array_impl

namespace js {

NativeFn array_values_native() { return native<array_impl::array_values>; }
NativeFn array_iterator_next_native() { return native<array_impl::iterator_next>; }

std::optional<Result<std::optional<JsValue>>> array_iterator_fast_step(Interp& interp, const JsValue& iterator,
                                                                        const JsValue& next) {
  return array_impl::fast_step(interp, iterator, next);
}

}  // namespace js
