// What the binary-data natives share: buffers under the run's buffer
// ceiling, typed-array views and their bounds, element access by position,
// typed-array creation through a constructor, and construction dispatch.
#include <fmt/format.h>

#include <new>

#include "builtins/abstract_ops.hpp"
#include "builtins/typed_array/typed_array.hpp"
#include "interp/eval_internal.hpp"
#include "interp/iterator.hpp"
#include "js/object.hpp"

namespace js {

// ---- buffers

namespace {

// A buffer's new bytes are zeroed, and their pages first touched, before
// anything reads them: the run pays for that pass as for the one a copy
// makes, after the buffer ceiling has let the bytes through.
constexpr uint64_t kFreshBufferBytesPerStep = 16;

// The division rounds down, so fewer than 16 bytes cost nothing, while 1 MiB costs 65536 steps.
Result<void> charge_fresh_bytes(Interp& interp, uint64_t bytes) {
  return charge_steps(interp, bytes / kFreshBufferBytesPerStep);
}

}  // namespace

// Null when the object holds some other kind of data, which makes this the brand check as well as
// the lookup.
ArrayBufferData* array_buffer_data(Interp& interp, ObjId id) { return interp.heap.at(id).data_as<ArrayBufferData>(); }

// Accepts any value: one that is not an object gives null. After a non-null result the caller may
// use as_object() on the value.
ArrayBufferData* array_buffer_data(Interp& interp, const JsValue& v) {
  return v.is_object() ? array_buffer_data(interp, v.as_object()) : nullptr;
}

// Empty for a detached buffer, for an object that is no buffer and for a buffer of length 0.
// Callers that must tell these apart use is_detached_buffer. The span borrows the buffer's
// storage, so take it again after anything that may resize or detach the buffer.
std::span<uint8_t> live_bytes(Interp& interp, ObjId buffer) {
  ArrayBufferData* d = array_buffer_data(interp, buffer);
  if (!d || d->detached) return {};
  return d->bytes;
}

// An object without buffer data counts as detached, so a false result also means that
// array_buffer_data is not null.
bool is_detached_buffer(Interp& interp, ObjId buffer) {
  ArrayBufferData* d = array_buffer_data(interp, buffer);
  return !d || d->detached;
}

// Creates a zeroed buffer, resizable when max is given. Failures come back as results: a bad
// length as a range error, and exhausted native memory as an abort with the buffer limit's text.
Result<ObjId> allocate_array_buffer(Interp& interp, uint64_t byte_length, std::optional<uint64_t> max) {
  // The maximum is held to the engine's cap as well as the length, and a length equal to the
  // maximum is allowed.
  if (byte_length > kMaxBufferBytes || (max && (*max > kMaxBufferBytes || byte_length > *max)))
    return range_error(kInvalidBufferLength);
  // The ceiling is charged before a byte is allocated.
  JS_CHECK(charge_buffer_bytes(interp, byte_length));
  JS_CHECK(charge_fresh_bytes(interp, byte_length));
  JS_CHECK(check_object_ceiling(interp));
  try {
    // Only byte_length has been charged, not the maximum. The room up to the maximum is charged
    // when resize_array_buffer grows into it.
    auto made = max ? alloc_resizable_array_buffer_object(interp.heap, interp.intrinsics[Intrinsic::ArrayBufferPrototype],
                                                          byte_length, *max)
                    : alloc_array_buffer_object(interp.heap, interp.intrinsics[Intrinsic::ArrayBufferPrototype],
                                                byte_length);
    if (!made) return heap_error_completion(made.error());
    return *made;
  } catch (const std::bad_alloc&) {
    return abort_completion(kBufferLimitText);
  }
}

// Does nothing, and still succeeds, for a detached, fixed-length or non-buffer object. It does not
// compare the new length with the maximum: the caller must have done so.
Result<void> resize_array_buffer(Interp& interp, ObjId buffer, uint64_t new_byte_length) {
  ArrayBufferData* d = array_buffer_data(interp, buffer);
  if (!d || d->detached || !d->max_byte_length) return {};
  // Only growth is charged. Going from 100 to 164 bytes charges 64 bytes and 4 steps, while
  // shrinking charges nothing. The test also keeps the subtraction from wrapping.
  if (new_byte_length > d->bytes.size()) {
    JS_CHECK(charge_buffer_bytes(interp, new_byte_length - d->bytes.size()));
    JS_CHECK(charge_fresh_bytes(interp, new_byte_length - d->bytes.size()));
  }
  try {
    resize_buffer_bytes(interp.heap, buffer, new_byte_length);
  } catch (const std::bad_alloc&) {
    return abort_completion(kBufferLimitText);
  }
  return {};
}

// ---- typed arrays

ValidatedTypedArray current_view(Interp& interp, ObjId id) {
  // A snapshot without a bounds test: callers check is_typed_array_out_of_bounds themselves, and
  // take a new view after script code may have changed the buffer.
  TypedArrayView v = typed_array_view(interp.heap, id);
  return ValidatedTypedArray{id, v.buffer, v.byte_offset, v.length, v.element_type.value_or(ElementType::Uint8)};
}

// Tests the view against the buffer as it is now, since a resize or detach can invalidate a view
// that was valid when made. An object that is no typed array gives false, so this is not a type
// check.
bool is_typed_array_out_of_bounds(Interp& interp, ObjId id) {
  const TypedArrayData* ta = interp.heap.at(id).data_as<TypedArrayData>();
  if (!ta) return false;
  const ArrayBufferData* ab = array_buffer_data(interp, ta->buffer);
  if (!ab || ab->detached) return true;
  uint64_t bytes = ab->bytes.size();
  // An offset equal to the buffer's size is still in bounds and leaves room for zero elements.
  if (ta->byte_offset > bytes) return true;
  // Without a fixed length the view follows the buffer's size, so only its offset can fall
  // outside.
  if (!ta->fixed_length) return false;
  uint32_t shift = element_shift(ta->element_type);
  uint64_t len = *ta->fixed_length;
  // The shift below would drop high bits of a huge length and make it look small, so such a length
  // is caught first.
  if (len > (UINT64_MAX >> shift)) return true;
  // An Int32 view of 4 elements at offset 8 needs 16 bytes: a 24-byte buffer holds it, a 23-byte
  // one does not. The offset test above keeps the subtraction from wrapping.
  return (len << shift) > bytes - ta->byte_offset;
}

uint64_t current_length(Interp& interp, ObjId id) {
  // An out-of-bounds view reports length 0 instead of an error, so loops over it simply do not
  // run.
  if (is_typed_array_out_of_bounds(interp, id)) return 0;
  return typed_array_view(interp.heap, id).length;
}

// The entry check for methods, whose name goes into the error text. The returned view is a
// snapshot: script code run later can detach or shrink the buffer, and the caller must then check
// again.
Result<ValidatedTypedArray> validate_typed_array(Interp& interp, const JsValue& this_value, std::string_view method) {
  if (!this_value.is_object() || !interp.heap.at(this_value.as_object()).data_as<TypedArrayData>())
    return type_error(fmt::format(fmt::runtime(kTaNonTypedArray), method));
  ObjId id = this_value.as_object();
  if (is_typed_array_out_of_bounds(interp, id)) return type_error(fmt::format(fmt::runtime(kTaOutOfBounds), method));
  return current_view(interp, id);
}

namespace {

// Computes the element's byte position in the buffer and returns false if it would not fit in 64
// bits, leaving at unchanged. Int32 index 3 at byte offset 8 gives 8 + (3 << 2) = 20.
bool element_position(uint64_t byte_offset, ElementType t, uint64_t index, uint64_t& at) {
  uint32_t shift = element_shift(t);
  if (index > (UINT64_MAX >> shift)) return false;
  uint64_t rel = index << shift;
  if (rel > UINT64_MAX - byte_offset) return false;
  at = byte_offset + rel;
  return true;
}

}  // namespace

JsValue get_element(Interp& interp, ObjId buffer, uint64_t byte_offset, ElementType t, uint64_t index) {
  std::span<uint8_t> bytes = live_bytes(interp, buffer);
  uint64_t at = 0;
  // On overflow the position is set past the end of any buffer, so a wrapped value can't pick out
  // an unrelated element.
  if (!element_position(byte_offset, t, index, at)) at = UINT64_MAX;
  // The last argument is the big-endian flag: typed arrays use little-endian here, while DataView
  // passes its own choice.
  return read_element(bytes, at, t, false);
}

void set_element(Interp& interp, ObjId buffer, uint64_t byte_offset, ElementType t, uint64_t index, const JsValue& v) {
  std::span<uint8_t> bytes = live_bytes(interp, buffer);
  uint64_t at = 0;
  // A write to a detached or empty buffer, or to a position that overflows, is dropped without an
  // error.
  if (bytes.empty() || !element_position(byte_offset, t, index, at)) return;
  write_element(bytes, at, t, false, v);
}

JsValue element_or_undefined(Interp& interp, ObjId typed_array, uint64_t index) {
  // The index is tested against the array's present state before the view is read, so a caller may
  // keep counting to an old length after the buffer shrank and gets undefined for the missing
  // elements.
  if (!is_valid_integer_index(interp, typed_array, static_cast<double>(index))) return JsValue::undefined();
  ValidatedTypedArray v = current_view(interp, typed_array);
  return get_element(interp, v.buffer, v.byte_offset, v.type, index);
}

// Null means that f is not one of the typed-array constructors, which construct_binary_data uses
// to choose its path. The pointer refers to the interpreter's own table.
const TypedArrayKind* kind_of_constructor(const Interp& interp, FunctionId f) {
  for (const TypedArrayKind& k : interp.typed_array_kinds)
    if (k.ctor == f) return &k;
  return nullptr;
}

const TypedArrayKind& kind_of_type(const Interp& interp, ElementType t) {
  // The table must be ordered by the numeric value of ElementType, because the type is used
  // directly as the index.
  return interp.typed_array_kinds[static_cast<size_t>(t)];
}

Result<ObjId> allocate_typed_array(Interp& interp, ElementType t, ObjId prototype, uint64_t length) {
  uint32_t shift = element_shift(t);
  // Guards the shift below: a wrapped byte count could pass the buffer ceiling and leave a view
  // far longer than its storage.
  if (length > (UINT64_MAX >> shift)) return range_error(kInvalidTypedArrayLength);
  ObjId buffer = JS_TRY(allocate_array_buffer(interp, length << shift));
  return alloc_typed_array(interp.heap, prototype, buffer, 0, length, t);
}

Result<ValidatedTypedArray> typed_array_create_from_constructor(Interp& interp, FunctionId ctor,
                                                                std::vector<JsValue> args) {
  std::optional<double> requested;
  // The size check at the end applies only to a call with a single number, where that number is
  // the requested length. It is read here because args is moved into the call.
  if (args.size() == 1 && args[0].is_number()) requested = args[0].as_number();
  // The constructor may be script code, so its result is validated like any receiver: type first,
  // then bounds, then length.
  JsValue made = JS_TRY(construct_value(interp, ctor, std::move(args), ctor));
  if (!made.is_object() || !interp.heap.at(made.as_object()).data_as<TypedArrayData>())
    return type_error(kNotTypedArrayResult);
  ObjId id = made.as_object();
  if (is_typed_array_out_of_bounds(interp, id)) {
    // A detached buffer also counts as out of bounds. It is singled out to give a more exact
    // message.
    if (is_detached_buffer(interp, current_view(interp, id).buffer)) return type_error(kDetachedResult);
    return type_error(fmt::format(fmt::runtime(kTaOutOfBounds), "constructor"));
  }
  ValidatedTypedArray view = current_view(interp, id);
  // A longer array is accepted, so callers must count by their own length and not by the result's.
  if (requested && static_cast<double>(view.length) < *requested) return type_error(kSmallerThanRequested);
  return view;
}

Result<ValidatedTypedArray> typed_array_species_create(Interp& interp, const ValidatedTypedArray& exemplar,
                                                       std::vector<JsValue> args) {
  // The constructor of the exemplar's own element type is the fallback when the species lookup
  // names no other.
  FunctionId default_ctor = kind_of_type(interp, exemplar.type).ctor;
  FunctionId ctor = JS_TRY(species_constructor(interp, JsValue::object(exemplar.typed_array), default_ctor));
  ValidatedTypedArray made = JS_TRY(typed_array_create_from_constructor(interp, ctor, std::move(args)));
  // BigInt and Number elements do not convert into each other: a species constructor that returns
  // an Int32Array for a BigInt64Array is refused here, before the caller copies anything.
  if (is_bigint_element(made.type) != is_bigint_element(exemplar.type)) return type_error(kContentTypeMismatch);
  return made;
}

// One step for each 64 elements, rounded down: 1000 elements cost 15 steps and fewer than 64 cost
// none.
Result<void> charge_elements(Interp& interp, uint64_t count) { return charge_steps(interp, count / 64); }

// Drains an iterable into a list, so that the caller knows the length before it creates the typed
// array. The caller passes the iterator method it already looked up, which avoids a second,
// observable lookup.
Result<std::vector<JsValue>> values_from_method(Interp& interp, const JsValue& iterable, FunctionId method) {
  JsValue iterator = JS_TRY(call_value(interp, method, iterable, {}));
  if (!iterator.is_object_like()) return type_error("Result of the Symbol.iterator method is not an object");
  // next is read once and reused for each step, so replacing the property during the iteration has
  // no effect.
  JsValue next = JS_TRY(get_v(interp, iterator, "next"));
  std::vector<JsValue> out;
  for (;;) {
    auto v = JS_TRY(iterator_record_step(interp, iterator, next));
    // An empty step result marks the end of the iteration. An error from a step leaves through
    // JS_TRY, and the values gathered so far are dropped.
    if (!v) return out;
    // The list is held as values: bounded like the longest Array.
    if (out.size() >= kMaxArrayLength) return range_error(kInvalidTypedArrayLength);
    out.push_back(std::move(*v));
  }
}

// Picks the construction routine by f, while new_target goes along to choose the prototype, so a
// subclass gets its own. An empty optional means that f is none of these constructors, which
// differs from a completion that holds an error.
std::optional<Completion> construct_binary_data(Interp& interp, FunctionId f, const std::vector<JsValue>& args,
                                                FunctionId new_target) {
  if (interp.intrinsics[Intrinsic::ArrayBufferCtor] == f) return construct_array_buffer(interp, args, new_target);
  if (interp.intrinsics[Intrinsic::DataViewCtor] == f) return construct_data_view(interp, args, new_target);
  if (const TypedArrayKind* kind = kind_of_constructor(interp, f))
    return construct_typed_array(interp, *kind, args, new_target);
  return std::nullopt;
}

void install_binary_data_builtins(Interp& interp) {
  install_array_buffer(interp);
  install_array_buffer_prototype(interp);
  install_typed_array_constructors(interp);
  install_typed_array_prototype(interp);
  install_data_view(interp);
  install_data_view_prototype(interp);
}

}  // namespace js
