// The DataView constructor.
#include "builtins/abstract_ops.hpp"
#include "builtins/typed_array/typed_array.hpp"
#include "js/engine.hpp"
#include "js/object.hpp"

namespace js {
namespace {

// Runs when DataView is called without new. Construction goes through construct_data_view instead.
Completion data_view_call(Interp&, const JsValue&, Args) { return type_error("Constructor DataView requires 'new'"); }

}  // namespace

Completion construct_data_view(Interp& interp, const std::vector<JsValue>& args, FunctionId new_target) {
  JsValue buffer = args.empty() ? JsValue::undefined() : args[0];
  if (!array_buffer_data(interp, buffer)) return type_error("DataView constructor requires an ArrayBuffer");
  ObjId id = buffer.as_object();
  // The conversion may run script code, so the detached test and the length read come after it.
  uint64_t offset = JS_TRY(to_index(interp, args.size() > 1 ? args[1] : JsValue::undefined()));
  if (is_detached_buffer(interp, id)) return type_error("DataView constructor called on a detached ArrayBuffer");
  uint64_t byte_length = live_bytes(interp, id).size();
  if (offset > byte_length) return range_error("DataView byteOffset is out of bounds");
  JsValue length_arg = args.size() > 2 ? args[2] : JsValue::undefined();
  // Left empty, this makes a view that follows the buffer's length. That happens only for a
  // resizable buffer with no length argument.
  std::optional<uint64_t> view_length;
  if (!length_arg.is_undefined()) {
    view_length = JS_TRY(to_index(interp, length_arg));
    // With 16 bytes and offset 4, at most 12 is allowed. The offset test above keeps the
    // subtraction from wrapping.
    if (*view_length > byte_length - offset) return range_error("DataView byteLength is out of bounds");
  } else if (!array_buffer_data(interp, id)->max_byte_length) {
    // A fixed-length buffer gets a fixed view of everything after the offset.
    view_length = byte_length - offset;
  }
  // The new target's prototype lookup may run script code that detaches or
  // shrinks the buffer: the bounds are tested again after it.
  auto proto = JS_TRY(get_prototype_from_constructor(interp, new_target, interp.intrinsics[Intrinsic::DataViewPrototype]));
  if (is_detached_buffer(interp, id)) return type_error("DataView constructor called on a detached ArrayBuffer");
  byte_length = live_bytes(interp, id).size();
  if (offset > byte_length) return range_error("DataView byteOffset is out of bounds");
  // Only an explicit length is tested again. A length derived above belongs to a buffer that
  // cannot be resized, and a length-following view needs just the offset test.
  if (!length_arg.is_undefined() && *view_length > byte_length - offset)
    return range_error("DataView byteLength is out of bounds");
  JS_CHECK(check_object_ceiling(interp));
  return JsValue::object(alloc_data_view(interp.heap, proto, id, offset, view_length));
}

void install_data_view(Interp& interp) {
  set_function_native(interp, *interp.intrinsics[Intrinsic::DataViewCtor], native<data_view_call>);
}

}  // namespace js
