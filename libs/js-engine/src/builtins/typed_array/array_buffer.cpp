// The ArrayBuffer constructor and ArrayBuffer.isView.
#include "builtins/abstract_ops.hpp"
#include "builtins/typed_array/typed_array.hpp"
#include "js/engine.hpp"
#include "js/object.hpp"

namespace js {
namespace {

Completion array_buffer_call(Interp&, const JsValue&, Args) {
  return type_error("Constructor ArrayBuffer requires 'new'");
}

// True for typed arrays and DataViews, told by the data their record carries. An ArrayBuffer
// itself is not a view, and a value that is not an object gives false, not an error.
Completion array_buffer_is_view(Interp& interp, const JsValue&, Args args) {
  const JsValue& v = args[0];
  if (!v.is_object()) return JsValue::boolean(false);
  const ObjectRecord& rec = interp.heap.at(v.as_object());
  return JsValue::boolean(rec.data_as<TypedArrayData>() || rec.data_as<DataViewData>());
}

// GetArrayBufferMaxByteLengthOption.
Result<std::optional<uint64_t>> max_byte_length_option(Interp& interp, const JsValue& options) {
  // A primitive in place of options is ignored, not refused. An empty result means no maximum was
  // asked for, which is different from a maximum of 0.
  if (!options.is_object_like()) return std::optional<uint64_t>();
  JsValue max = JS_TRY(get_v(interp, options, "maxByteLength"));
  if (max.is_undefined()) return std::optional<uint64_t>();
  return std::optional<uint64_t>(JS_TRY(to_index(interp, max)));
}

}  // namespace

Completion construct_array_buffer(Interp& interp, const std::vector<JsValue>& args, FunctionId new_target) {
  JsValue length = args.empty() ? JsValue::undefined() : args[0];
  // The length is converted before the options are read; both can run script code.
  uint64_t byte_length = JS_TRY(to_index(interp, length));
  std::optional<uint64_t> max;
  if (args.size() > 1) max = JS_TRY(max_byte_length_option(interp, args[1]));
  // Refused before the new target's prototype is looked up.
  if (max && byte_length > *max) return range_error(kInvalidBufferLength);
  // This lookup can run script code and throw, so it comes before the allocation and a failure
  // leaves no buffer behind.
  auto proto = JS_TRY(get_prototype_from_constructor(interp, new_target, interp.intrinsics[Intrinsic::ArrayBufferPrototype]));
  ObjId buffer = JS_TRY(allocate_array_buffer(interp, byte_length, max));
  // Replaces the prototype set at allocation, so that instances of a subclass get their own.
  interp.heap.at(buffer).prototype = proto;
  return JsValue::object(buffer);
}

void install_array_buffer(Interp& interp) {
  // The constructor intrinsic must already exist, because it is dereferenced without a test.
  FunctionId ctor = *interp.intrinsics[Intrinsic::ArrayBufferCtor];
  set_function_native(interp, ctor, native<array_buffer_call>);
  static constexpr MethodRow statics[] = {
      {"isView", native<array_buffer_is_view>, 1},
  };
  install_methods(interp, function_object_id(interp, ctor), statics);
}

}  // namespace js
