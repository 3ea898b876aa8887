// DataView.prototype: the accessors and the get and set methods, one
// family over the element codec with a byte order per call.
#include <fmt/format.h>

#include "builtins/abstract_ops.hpp"
#include "builtins/typed_array/typed_array.hpp"
#include "js/object.hpp"
#include "js/value_convert.hpp"

namespace js {
namespace {

// A view's state against its buffer at one moment, built anew for each access. When out_of_bounds
// is set, byte_length must not be used: it may be 0 or the length the view was created with.
struct ViewRecord {
  ObjId buffer = 0;
  uint64_t byte_offset = 0;
  uint64_t byte_length = 0;
  bool out_of_bounds = false;
};

// Null for anything that is not a DataView, so it serves as the brand check for the accessors and
// the get and set methods.
const DataViewData* view_data(Interp& interp, const JsValue& v) {
  return v.is_object() ? interp.heap.at(v.as_object()).data_as<DataViewData>() : nullptr;
}

// Compares the stored offset and length with the buffer's present size. It reports a bad view
// through the flag and does not throw, so each caller chooses its own error.
ViewRecord view_record(Interp& interp, const DataViewData& d) {
  ViewRecord r{d.buffer, d.byte_offset, 0, false};
  if (is_detached_buffer(interp, d.buffer)) {
    r.out_of_bounds = true;
    return r;
  }
  uint64_t bytes = live_bytes(interp, d.buffer).size();
  // An offset equal to the size is in bounds and leaves a view of 0 bytes.
  if (d.byte_offset > bytes) {
    r.out_of_bounds = true;
  } else if (d.byte_length) {
    // A view of 8 bytes at offset 4 fits a 16-byte buffer. After a shrink to 10 bytes only 6 are
    // left, and the whole view is out of bounds, not just its tail.
    r.out_of_bounds = *d.byte_length > bytes - d.byte_offset;
    r.byte_length = *d.byte_length;
  } else {
    // A view without a stored length takes what follows the offset, so the same shrink to 10 bytes
    // leaves it valid with 6.
    r.byte_length = bytes - d.byte_offset;
  }
  return r;
}

// Checks the type only. An out-of-bounds view is passed on in the record, because the buffer
// getter must still answer for one.
Result<ViewRecord> accessor_receiver(Interp& interp, const JsValue& this_value, std::string_view name) {
  const DataViewData* d = view_data(interp, this_value);
  if (!d) return type_error(fmt::format("DataView.prototype.{} called on a non-DataView", name));
  return view_record(interp, *d);
}

Completion buffer_getter(Interp& interp, const JsValue& this_value, Args) {
  ViewRecord r = JS_TRY(accessor_receiver(interp, this_value, "buffer"));
  // No bounds test: the buffer stays readable from the view even after it has been detached or has
  // shrunk.
  return JsValue::object(r.buffer);
}

Completion byte_length_getter(Interp& interp, const JsValue& this_value, Args) {
  ViewRecord r = JS_TRY(accessor_receiver(interp, this_value, "byteLength"));
  // Unlike ArrayBuffer's byteLength, which reads 0 once detached, this throws.
  if (r.out_of_bounds) return type_error("get DataView.prototype.byteLength called on an out-of-bounds view");
  return JsValue::number(static_cast<double>(r.byte_length));
}

Completion byte_offset_getter(Interp& interp, const JsValue& this_value, Args) {
  ViewRecord r = JS_TRY(accessor_receiver(interp, this_value, "byteOffset"));
  // The stored offset is still in the record at this point, but it is not reported for a view that
  // no longer fits its buffer.
  if (r.out_of_bounds) return type_error("get DataView.prototype.byteOffset called on an out-of-bounds view");
  return JsValue::number(static_cast<double>(r.byte_offset));
}

// GetViewValue and SetViewValue.
Result<uint64_t> checked_position(Interp& interp, const JsValue& this_value, uint64_t index, ElementType t,
                                  ObjId& buffer) {
  // The view is dereferenced without a null test, so callers must have checked the receiver. The
  // record is built here, after their argument conversions, to see any resize or detach those
  // caused.
  ViewRecord r = view_record(interp, *view_data(interp, this_value));
  if (r.out_of_bounds) return type_error("DataView access on an out-of-bounds or detached buffer");
  // The size is compared first so that the subtraction cannot wrap. A Float64 in a 12-byte view
  // may start at index 4 at most, and no index works in a 7-byte view.
  if (element_size(t) > r.byte_length || index > r.byte_length - element_size(t))
    return range_error("DataView access is out of bounds");
  buffer = r.buffer;
  // The index counts from the start of the view, while the result counts from the start of the
  // buffer, as the element codec expects.
  return r.byte_offset + index;
}

// Order matters: check the receiver, convert the arguments, then test the bounds. The index
// conversion may run script code that changes the buffer, so a position computed before it could
// be stale.
template <ElementType T>
Completion view_get(Interp& interp, const JsValue& this_value, Args args) {
  if (!this_value.is_object()) return type_error("DataView.prototype.get<Type> called on a non-DataView");
  if (!view_data(interp, this_value)) return type_error("DataView.prototype.get called on a non-DataView");
  uint64_t index = JS_TRY(to_index(interp, args[0]));
  // A missing or falsy flag means big-endian, which is why the codec gets the negated value.
  bool little = to_boolean(args[1]);
  ObjId buffer = 0;
  uint64_t at = JS_TRY(checked_position(interp, this_value, index, T, buffer));
  return read_element(live_bytes(interp, buffer), at, T, !little);
}

// Works like view_get, with the value converted between the index and the bounds test. A value
// that cannot be converted therefore throws its own error even when the position is also out of
// range.
template <ElementType T>
Completion view_set(Interp& interp, const JsValue& this_value, Args args) {
  if (!this_value.is_object()) return type_error("DataView.prototype.set<Type> called on a non-DataView");
  if (!view_data(interp, this_value)) return type_error("DataView.prototype.set called on a non-DataView");
  uint64_t index = JS_TRY(to_index(interp, args[0]));
  // Converting yields a Number or a BigInt to suit T and may run script code, so it has to finish
  // before the position is computed.
  JsValue value = JS_TRY(to_element_numeric(interp, T, args[1]));
  bool little = to_boolean(args[2]);
  ObjId buffer = 0;
  uint64_t at = JS_TRY(checked_position(interp, this_value, index, T, buffer));
  // The bytes are fetched after the last conversion. Nothing between the bounds test and this
  // write can run script code.
  write_element(live_bytes(interp, buffer), at, T, !little, value);
  return JsValue::undefined();
}

}  // namespace

void install_data_view_prototype(Interp& interp) {
  // The prototype object must exist before this runs, as the intrinsic is dereferenced without a
  // test.
  ObjId proto = *interp.intrinsics[Intrinsic::DataViewPrototype];
  static constexpr AccessorRow accessors[] = {
      {"buffer", native<buffer_getter>},
      {"byteLength", native<byte_length_getter>},
      {"byteOffset", native<byte_offset_getter>},
  };
  install_accessors(interp, proto, accessors);
  using E = ElementType;
  // Each row instantiates the shared template for one element type. The numbers are the length
  // properties: 1 for the index, 2 for index and value. The optional byte-order flag is not
  // counted.
  static constexpr MethodRow methods[] = {
      {"getInt8", native<view_get<E::Int8>>, 1},         {"setInt8", native<view_set<E::Int8>>, 2},
      {"getUint8", native<view_get<E::Uint8>>, 1},       {"setUint8", native<view_set<E::Uint8>>, 2},
      {"getInt16", native<view_get<E::Int16>>, 1},       {"setInt16", native<view_set<E::Int16>>, 2},
      {"getUint16", native<view_get<E::Uint16>>, 1},     {"setUint16", native<view_set<E::Uint16>>, 2},
      {"getInt32", native<view_get<E::Int32>>, 1},       {"setInt32", native<view_set<E::Int32>>, 2},
      {"getUint32", native<view_get<E::Uint32>>, 1},     {"setUint32", native<view_set<E::Uint32>>, 2},
      {"getFloat16", native<view_get<E::Float16>>, 1},   {"setFloat16", native<view_set<E::Float16>>, 2},
      {"getFloat32", native<view_get<E::Float32>>, 1},   {"setFloat32", native<view_set<E::Float32>>, 2},
      {"getFloat64", native<view_get<E::Float64>>, 1},   {"setFloat64", native<view_set<E::Float64>>, 2},
      {"getBigInt64", native<view_get<E::BigInt64>>, 1}, {"setBigInt64", native<view_set<E::BigInt64>>, 2},
      {"getBigUint64", native<view_get<E::BigUint64>>, 1}, {"setBigUint64", native<view_set<E::BigUint64>>, 2},
  };
  install_methods(interp, proto, methods);
}

}  // namespace js
