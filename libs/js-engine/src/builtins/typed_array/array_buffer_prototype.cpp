// ArrayBuffer.prototype: the accessors, slice, resize, transfer and
// transferToFixedLength.
#include <fmt/format.h>

#include <algorithm>
#include <cmath>
#include <cstring>

#include "builtins/abstract_ops.hpp"
#include "builtins/typed_array/typed_array.hpp"
#include "js/object.hpp"

namespace js {
namespace {

// Shared brand check for the four getters. Past it the receiver is known to hold ArrayBuffer data,
// so the getters use the looked-up pointer without a null test. A detached buffer passes: each
// getter decides what to report for one.
Result<ObjId> accessor_receiver(Interp& interp, const JsValue& this_value, std::string_view name) {
  if (!this_value.is_object_like())
    return type_error(fmt::format("get ArrayBuffer.prototype.{} called on a non-object", name));
  if (!array_buffer_data(interp, this_value))
    return type_error(fmt::format("get ArrayBuffer.prototype.{} called on a non-ArrayBuffer", name));
  return this_value.as_object();
}

Completion byte_length_getter(Interp& interp, const JsValue& this_value, Args) {
  ObjId id = JS_TRY(accessor_receiver(interp, this_value, "byteLength"));
  // A detached buffer yields an empty span here, so its length reads as 0 instead of throwing.
  return JsValue::number(static_cast<double>(live_bytes(interp, id).size()));
}

Completion max_byte_length_getter(Interp& interp, const JsValue& this_value, Args) {
  ObjId id = JS_TRY(accessor_receiver(interp, this_value, "maxByteLength"));
  ArrayBufferData* d = array_buffer_data(interp, id);
  // Tested first because the limit or size stored in the data must not be reported once the buffer
  // is detached.
  if (d->detached) return JsValue::number(0);
  // A buffer without a maximum is fixed in length, so its current size is also its maximum.
  return JsValue::number(static_cast<double>(d->max_byte_length.value_or(d->bytes.size())));
}

Completion resizable_getter(Interp& interp, const JsValue& this_value, Args) {
  ObjId id = JS_TRY(accessor_receiver(interp, this_value, "resizable"));
  return JsValue::boolean(array_buffer_data(interp, id)->max_byte_length.has_value());
}

Completion detached_getter(Interp& interp, const JsValue& this_value, Args) {
  ObjId id = JS_TRY(accessor_receiver(interp, this_value, "detached"));
  return JsValue::boolean(array_buffer_data(interp, id)->detached != 0);
}

// Resolves a relative index against len and clamps it to 0..len. With len 10, -3 gives 7, -20
// gives 0 and 15 gives 10. The range tests come before the casts because converting an infinite or
// too large double to uint64_t is undefined. r must be an integer or an infinity, not NaN.
uint64_t relative_position(double r, uint64_t len) {
  if (r < 0) return r == -INFINITY || -r >= static_cast<double>(len) ? 0 : len - static_cast<uint64_t>(-r);
  return r >= static_cast<double>(len) ? len : static_cast<uint64_t>(r);
}

Completion array_buffer_slice(Interp& interp, const JsValue& this_value, Args args) {
  // 1. The receiver: a live ArrayBuffer.
  if (!array_buffer_data(interp, this_value))
    return type_error("ArrayBuffer.prototype.slice called on a non-ArrayBuffer");
  ObjId self = this_value.as_object();
  // Tested before the arguments are converted, so a detached receiver fails without running any
  // script code from them.
  if (is_detached_buffer(interp, self))
    return type_error("ArrayBuffer.prototype.slice called on a detached ArrayBuffer");
  // 2-3. The range, converted in argument order.
  uint64_t len = live_bytes(interp, self).size();
  // Both positions are resolved against the length read above, even if a conversion resizes the
  // buffer in between.
  uint64_t first = relative_position(JS_TRY(to_integer_or_infinity(interp, args[0])), len);
  uint64_t final = args[1].is_undefined() ? len : relative_position(JS_TRY(to_integer_or_infinity(interp, args[1])), len);
  // A reversed range gives an empty result: slice(6, 2) has first 6 and final 2, and the plain
  // unsigned subtraction would wrap around.
  uint64_t new_len = final > first ? final - first : 0;
  // 4. The result through the species constructor.
  FunctionId ctor = JS_TRY(species_constructor(interp, this_value, *interp.intrinsics[Intrinsic::ArrayBufferCtor]));
  // This may run a script constructor, which can return any value, so the result is checked below
  // before a byte is written to it.
  JsValue made = JS_TRY(construct_value(interp, ctor, {JsValue::number(static_cast<double>(new_len))}, ctor));
  ArrayBufferData* target = array_buffer_data(interp, made);
  if (!target) return type_error("ArrayBuffer subclass returned a non-ArrayBuffer from its species constructor");
  if (target->detached) return type_error("ArrayBuffer species constructor returned a detached ArrayBuffer");
  // A copy must not land in its own source, which the caller still holds as a separate buffer.
  if (made.as_object() == self) return type_error("ArrayBuffer subclass returned this from species constructor");
  // A larger buffer is accepted. Its bytes past the copied range keep what the constructor left
  // there.
  if (target->bytes.size() < new_len) return type_error("Species constructor returned a too-small ArrayBuffer");
  // 5. The conversions or the constructor may have detached or shrunk the source.
  if (is_detached_buffer(interp, self)) return type_error("ArrayBuffer.prototype.slice called on a detached ArrayBuffer");
  // The spans are taken after the last call that can run script code, since a resize or detach
  // would leave earlier ones pointing at old storage.
  std::span<uint8_t> from = live_bytes(interp, self);
  std::span<uint8_t> to = live_bytes(interp, made.as_object());
  if (first < from.size()) {
    // Copies only what the source still has. For slice(4, 12) new_len is 8, but if the source
    // shrank to 10 bytes meanwhile, count is 6. The enclosing test keeps the subtraction from
    // wrapping.
    uint64_t count = std::min<uint64_t>(new_len, from.size() - first);
    if (count > 0) std::memmove(to.data(), from.data() + first, count);
  }
  return made;
}

// Resizes in place within the maximum fixed at creation. A buffer without a maximum is refused
// before the argument is converted, a detached one after.
Completion array_buffer_resize(Interp& interp, const JsValue& this_value, Args args) {
  if (!this_value.is_object_like()) return type_error("ArrayBuffer.prototype.resize called on a non-object");
  ArrayBufferData* d = array_buffer_data(interp, this_value);
  if (!d || !d->max_byte_length)
    return type_error("ArrayBuffer.prototype.resize called on a non-resizable ArrayBuffer");
  ObjId self = this_value.as_object();
  uint64_t new_length = JS_TRY(to_index(interp, args[0]));
  // The conversion may have run script code, so the data is looked up again and the detached state
  // is tested only now.
  d = array_buffer_data(interp, self);
  if (d->detached) return type_error("ArrayBuffer.prototype.resize called on a detached ArrayBuffer");
  // A length equal to the maximum is allowed.
  if (new_length > *d->max_byte_length)
    return range_error("resize newLength exceeds the ArrayBuffer's maxByteLength");
  // The helper returns success without doing anything for a detached or fixed-length buffer and
  // does not compare with the maximum, so the tests above have to come first.
  JS_CHECK(resize_array_buffer(interp, self, new_length));
  return JsValue::undefined();
}

// ArrayBufferCopyAndDetach.
Completion copy_and_detach(Interp& interp, const JsValue& this_value, const JsValue& new_length_arg, bool preserve,
                           std::string_view name) {
  if (!this_value.is_object_like())
    return type_error(fmt::format("ArrayBuffer.prototype.{} called on a non-object", name));
  if (!array_buffer_data(interp, this_value))
    return type_error(fmt::format("ArrayBuffer.prototype.{} called on a non-ArrayBuffer", name));
  ObjId self = this_value.as_object();
  // Without an argument the current length is kept. A detached buffer gives 0 here and is then
  // refused below.
  uint64_t new_length = new_length_arg.is_undefined() ? live_bytes(interp, self).size()
                                                      : JS_TRY(to_index(interp, new_length_arg));
  ArrayBufferData* d = array_buffer_data(interp, self);
  if (d->detached) return type_error(fmt::format("ArrayBuffer.prototype.{} called on a detached ArrayBuffer", name));
  // With preserve a resizable source gives a resizable result with the same maximum. A new length
  // above that maximum then fails in the allocation, while the source is still attached.
  std::optional<uint64_t> max = preserve ? d->max_byte_length : std::nullopt;
  ObjId made = JS_TRY(allocate_array_buffer(interp, new_length, max));
  // Looked up again because the allocation has added an object to the same heap.
  d = array_buffer_data(interp, self);
  ArrayBufferData* nd = array_buffer_data(interp, made);
  // For an 8-byte source, a new length of 4 keeps the first 4 bytes, and 16 copies all 8 and
  // leaves the other 8 zero.
  uint64_t kept = std::min<uint64_t>(new_length, d->bytes.size());
  if (kept > 0) std::memcpy(nd->bytes.data(), d->bytes.data(), kept);
  // Detaching comes last: the bytes must be copied out first, and a failed allocation must leave
  // the source usable.
  detach_array_buffer(interp.heap, self);
  return JsValue::object(made);
}

Completion array_buffer_transfer(Interp& interp, const JsValue& this_value, Args args) {
  return copy_and_detach(interp, this_value, args[0], true, "transfer");
}

Completion array_buffer_transfer_to_fixed(Interp& interp, const JsValue& this_value, Args args) {
  return copy_and_detach(interp, this_value, args[0], false, "transferToFixedLength");
}

}  // namespace

void install_array_buffer_prototype(Interp& interp) {
  // The prototype object must already exist, since the intrinsic is dereferenced without a test.
  ObjId proto = *interp.intrinsics[Intrinsic::ArrayBufferPrototype];
  static constexpr AccessorRow accessors[] = {
      {"byteLength", native<byte_length_getter>},
      {"maxByteLength", native<max_byte_length_getter>},
      {"resizable", native<resizable_getter>},
      {"detached", native<detached_getter>},
  };
  install_accessors(interp, proto, accessors);
  // The number in each row is the function's length property. The transfer methods have 0 because
  // their argument is optional.
  static constexpr MethodRow methods[] = {
      {"slice", native<array_buffer_slice>, 2},
      {"resize", native<array_buffer_resize>, 1},
      {"transfer", native<array_buffer_transfer>, 0},
      {"transferToFixedLength", native<array_buffer_transfer_to_fixed>, 0},
  };
  install_methods(interp, proto, methods);
}

}  // namespace js
