// %TypedArray% with TypedArray.of and TypedArray.from, and the eleven
// typed-array kinds' constructors.
#include <fmt/format.h>

#include <cstring>

#include "builtins/abstract_ops.hpp"
#include "builtins/array/array_internal.hpp"
#include "builtins/typed_array/typed_array.hpp"
#include "interp/eval_internal.hpp"
#include "js/engine.hpp"
#include "js/object.hpp"

namespace js {
namespace {

using array_impl::index_key;

// The native of the abstract constructor, which exists to carry from and of and to be inherited
// from. It throws whatever the arguments are.
Completion typed_array_abstract(Interp&, const JsValue&, Args) {
  return type_error("Abstract class TypedArray not directly constructable");
}

// Runs when one of the concrete constructors is called without new. With new,
// construct_typed_array does the work.
Completion typed_array_kind_call(Interp&, const JsValue&, Args) {
  return type_error("a TypedArray constructor requires 'new'");
}

// GetMethod(value, @@iterator).
Result<std::optional<FunctionId>> iterator_method(Interp& interp, const JsValue& value) {
  JsValue m = JS_TRY(get_v_symbol(interp, value, interp.well_known(WellKnown::Iterator)));
  // Undefined or null means that the value is not iterable, and callers then treat it as
  // array-like. Any other value that is not a function is an error, not a reason to fall back.
  if (m.is_nullish()) return std::optional<FunctionId>();
  if (!m.is_function()) return type_error("Symbol.iterator is not a function");
  return std::optional<FunctionId>(m.as_function());
}

Result<ObjId> typed_array_prototype_for(Interp& interp, const TypedArrayKind& kind, FunctionId new_target) {
  auto proto = JS_TRY(get_prototype_from_constructor(interp, new_target, kind.proto));
  // The kind's own prototype is used when the lookup from new_target yields none.
  return proto.value_or(kind.proto);
}

// Writes each value through the typed array's own [[Set]] (the conversion
// may run script code that detaches or shrinks the buffer).
Result<void> fill_from_values(Interp& interp, ObjId target, std::span<const JsValue> values) {
  JsValue t = JsValue::object(target);
  // Stops at the first failing store. Elements already written stay written.
  for (size_t k = 0; k < values.size(); ++k) JS_CHECK(set_or_throw(interp, t, index_key(k), values[k]));
  return {};
}

// Copies into a new buffer, so the result shares no memory with the source. All checks on the
// source come before the allocation.
Completion from_typed_array(Interp& interp, ElementType type, ObjId proto, ObjId source) {
  ValidatedTypedArray src = current_view(interp, source);
  if (is_typed_array_out_of_bounds(interp, source))
    return type_error("Cannot construct a TypedArray from a detached or out-of-bounds TypedArray");
  // Mixing BigInt and Number content is refused before anything is allocated, even if the source
  // is empty.
  if (is_bigint_element(src.type) != is_bigint_element(type)) return type_error(kMixedContent);
  ObjId made = JS_TRY(allocate_typed_array(interp, type, proto, src.length));
  // The copy is paid for separately from the allocation, which has charged only for the fresh
  // bytes.
  JS_CHECK(charge_elements(interp, src.length));
  ValidatedTypedArray dst = current_view(interp, made);
  std::span<uint8_t> from = live_bytes(interp, src.buffer);
  std::span<uint8_t> to = live_bytes(interp, dst.buffer);
  if (src.type == type) {
    uint64_t bytes = src.length << element_shift(type);
    // With equal types the bytes are copied as they stand: 5 Int16 elements at offset 4 copy 10
    // bytes, from 4 to 13. The buffers are distinct, so memcpy cannot overlap. The target's offset
    // is always 0.
    if (bytes > 0) std::memcpy(to.data(), from.data() + src.byte_offset, bytes);
  } else {
    // Different element types need a conversion per element. The values read are already numeric,
    // so no script code runs and the views stay valid throughout the loop.
    for (uint64_t i = 0; i < src.length; ++i)
      set_element(interp, dst.buffer, 0, type, i, get_element(interp, src.buffer, src.byte_offset, src.type, i));
  }
  return JsValue::object(made);
}

// Makes a view on the given buffer without copying, so writes through the view and the buffer are
// visible to each other. Both arguments are converted before the buffer is examined, because a
// conversion may detach or resize it.
Completion from_array_buffer(Interp& interp, ElementType type, ObjId proto, ObjId buffer, const JsValue& offset_arg,
                             const JsValue& length_arg) {
  uint32_t shift = element_shift(type);
  uint64_t size = element_size(type);
  uint64_t offset = JS_TRY(to_index(interp, offset_arg));
  // Elements must start at a multiple of their size: offset 6 is refused for Int32 but fine for
  // Int16.
  if (offset % size) return range_error("start offset must be a multiple of the element size");
  std::optional<uint64_t> new_length;
  if (!length_arg.is_undefined()) new_length = JS_TRY(to_index(interp, length_arg));
  if (is_detached_buffer(interp, buffer)) return type_error(kDetachedBuffer);
  ArrayBufferData* d = array_buffer_data(interp, buffer);
  uint64_t byte_length = d->bytes.size();
  // No length on a resizable buffer gives a view that follows the buffer's size. The bytes after
  // the offset need not be a multiple of the element size here.
  if (!new_length && d->max_byte_length) {
    if (offset > byte_length) return range_error("start offset is outside the buffer");
    return JsValue::object(alloc_typed_array(interp.heap, proto, buffer, offset, std::nullopt, type));
  }
  uint64_t length = 0;
  if (!new_length) {
    // Without a length the view must use up the buffer exactly. For Int32, 18 bytes are refused,
    // while 16 bytes at offset 4 give 12 >> 2 = 3 elements.
    if (byte_length % size) return range_error("byte length must be a multiple of the element size");
    if (offset > byte_length) return range_error("start offset is outside the buffer");
    length = (byte_length - offset) >> shift;
  } else {
    length = *new_length;
    // The tests rely on their order: the first keeps the shift from overflowing, the second keeps
    // the subtraction from wrapping. An explicit length may leave bytes over: 3 Int32 elements at
    // offset 4 fit in 18 bytes.
    if (length > (UINT64_MAX >> shift) || offset > byte_length || (length << shift) > byte_length - offset)
      return range_error(kInvalidTypedArrayLength);
  }
  return JsValue::object(alloc_typed_array(interp.heap, proto, buffer, offset, length, type));
}

// Tries iteration first and falls back to length and index properties. Both paths write through
// the property set, which converts each value to the element type.
Completion from_object(Interp& interp, ElementType type, ObjId proto, const JsValue& source) {
  auto method = JS_TRY(iterator_method(interp, source));
  if (method) {
    std::vector<JsValue> values = JS_TRY(values_from_method(interp, source, *method));
    // The list is complete before the allocation, so the array has exactly as many elements as the
    // iterator produced.
    ObjId made = JS_TRY(allocate_typed_array(interp, type, proto, values.size()));
    JS_CHECK(fill_from_values(interp, made, values));
    return JsValue::object(made);
  }
  uint64_t len = JS_TRY(length_of_array_like(interp, source));
  ObjId made = JS_TRY(allocate_typed_array(interp, type, proto, len));
  JsValue t = JsValue::object(made);
  // The length is read once. Reads and stores alternate, so script code run by one element's
  // getter or conversion can affect the elements after it.
  for (uint64_t k = 0; k < len; ++k) {
    std::string key = index_key(k);
    JsValue v = JS_TRY(get_v(interp, source, key));
    JS_CHECK(set_or_throw(interp, t, key, std::move(v)));
  }
  return t;
}

Completion typed_array_of(Interp& interp, const JsValue& this_value, Args args) {
  if (!JS_TRY(is_constructor(interp, this_value)))
    return type_error("TypedArray.of requires a constructor as the receiver");
  // The receiver decides what is built, so a subclass gets its own instance. The helper guarantees
  // room for all the arguments at the time of creation.
  ValidatedTypedArray made = JS_TRY(typed_array_create_from_constructor(
      interp, this_value.as_function(), {JsValue::number(static_cast<double>(args.size()))}));
  JS_CHECK(fill_from_values(interp, made.typed_array, args.rest()));
  return JsValue::object(made.typed_array);
}

// Set(T, k, v, true) of the new typed array, without the key's text where
// the store is plain (element_set_by_number).
Result<void> set_index_or_throw(Interp& interp, const JsValue& t, uint64_t k, JsValue v) {
  // v is passed without a move because the keyed store below still needs it when the fast path
  // declines.
  if (JS_TRY(element_set_by_number(interp, t, static_cast<double>(k), v))) return {};
  return set_or_throw(interp, t, index_key(k), std::move(v));
}

Completion typed_array_from(Interp& interp, const JsValue& this_value, Args args) {
  if (!JS_TRY(is_constructor(interp, this_value)))
    return type_error("TypedArray.from requires a constructor as the receiver");
  FunctionId ctor = this_value.as_function();
  std::optional<FunctionId> mapfn;
  // The map function is checked before the source is touched, so a bad one fails without starting
  // any iteration.
  if (!args[1].is_undefined()) {
    if (!args[1].is_function()) return type_error("TypedArray.from mapfn is not a function");
    mapfn = args[1].as_function();
  }
  const JsValue& this_arg = args[2];
  const JsValue& source = args[0];
  // Returns the value unchanged when there is no map function. Otherwise it calls the function
  // with the value and its index, and an error from it ends the whole operation.
  auto mapped = [&](JsValue v, uint64_t k) -> Completion {
    if (!mapfn) return v;
    JsValue call_args[] = {std::move(v), JsValue::number(static_cast<double>(k))};
    return call_value(interp, *mapfn, this_arg, call_args);
  };
  auto method = JS_TRY(iterator_method(interp, source));
  if (method) {
    // The iterator is drained before the target is created and before the first map call, so
    // mapping cannot influence the number of elements.
    std::vector<JsValue> values = JS_TRY(values_from_method(interp, source, *method));
    ValidatedTypedArray target = JS_TRY(
        typed_array_create_from_constructor(interp, ctor, {JsValue::number(static_cast<double>(values.size()))}));
    JsValue t = JsValue::object(target.typed_array);
    for (uint64_t k = 0; k < values.size(); ++k) {
      JsValue v = JS_TRY(mapped(std::move(values[k]), k));
      JS_CHECK(set_index_or_throw(interp, t, k, std::move(v)));
    }
    return t;
  }
  // Reached only when the source has no iterator method. Its length and elements are then read as
  // properties of the object form.
  JsValue array_like = JS_TRY(to_object_value(interp, source));
  uint64_t len = JS_TRY(length_of_array_like(interp, array_like));
  ValidatedTypedArray target =
      JS_TRY(typed_array_create_from_constructor(interp, ctor, {JsValue::number(static_cast<double>(len))}));
  JsValue t = JsValue::object(target.typed_array);
  for (uint64_t k = 0; k < len; ++k) {
    auto element = JS_TRY(element_get_by_number(interp, array_like, static_cast<double>(k)));
    // An empty result from the numeric lookup means that it did not apply. The element is then
    // read by its text key, which is slower to build.
    JsValue v = element ? std::move(*element) : JS_TRY(get_v(interp, array_like, index_key(k)));
    v = JS_TRY(mapped(std::move(v), k));
    JS_CHECK(set_index_or_throw(interp, t, k, std::move(v)));
  }
  return t;
}

}  // namespace

// Chooses by the first argument: a value that is not object-like is a length, a typed array is
// copied, an ArrayBuffer is viewed, and any other object is iterated or read as array-like.
Completion construct_typed_array(Interp& interp, const TypedArrayKind& kind, const std::vector<JsValue>& args,
                                 FunctionId new_target) {
  JsValue first = args.empty() ? JsValue::undefined() : args[0];
  ElementType type = kind.element_type;
  if (!first.is_object_like()) {
    // A missing argument converts to 0 and gives an empty array. The length is converted before
    // the prototype lookup, so a bad length is reported first.
    uint64_t length = JS_TRY(to_index(interp, first));
    ObjId proto = JS_TRY(typed_array_prototype_for(interp, kind, new_target));
    return JsValue::object(JS_TRY(allocate_typed_array(interp, type, proto, length)));
  }
  // This lookup may run script code that detaches or resizes a source buffer. It is therefore done
  // before the helpers below, which examine the source's state themselves.
  ObjId proto = JS_TRY(typed_array_prototype_for(interp, kind, new_target));
  if (first.is_object()) {
    ObjId id = first.as_object();
    if (interp.heap.at(id).data_as<TypedArrayData>()) return from_typed_array(interp, type, proto, id);
    if (interp.heap.at(id).data_as<ArrayBufferData>()) {
      JsValue offset = args.size() > 1 ? args[1] : JsValue::undefined();
      JsValue length = args.size() > 2 ? args[2] : JsValue::undefined();
      return from_array_buffer(interp, type, proto, id, offset, length);
    }
  }
  // Also takes object-like values that are not plain heap objects, which the is_object test above
  // skips.
  return from_object(interp, type, proto, first);
}

void install_typed_array_constructors(Interp& interp) {
  FunctionId abstract = *interp.intrinsics[Intrinsic::TypedArrayCtor];
  set_function_native(interp, abstract, native<typed_array_abstract>);
  static constexpr MethodRow statics[] = {
      {"from", native<typed_array_from>, 1},
      {"of", native<typed_array_of>, 0},
  };
  // from and of are placed on the abstract constructor alone. The concrete constructors inherit
  // them and appear as the receiver, which tells those methods what to build.
  install_methods(interp, function_object_id(interp, abstract), statics);
  for (const TypedArrayKind& kind : interp.typed_array_kinds)
    set_function_native(interp, kind.ctor, native<typed_array_kind_call>);
}

}  // namespace js
