// Binary data: ArrayBuffer, the eleven typed-array kinds with %TypedArray%
// and its prototype, and DataView. What the family's files share: the
// messages, buffer allocation under the run's buffer ceiling, the receiver
// checks, element access through the codec, and typed-array creation.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string_view>
#include <vector>

#include "builtins/native.hpp"
#include "js/completion.hpp"
#include "js/element_codec.hpp"
#include "js/interp.hpp"

namespace js {

// ---- messages
inline constexpr std::string_view kTaNonTypedArray = "TypedArray.prototype.{} called on a non-TypedArray";
inline constexpr std::string_view kTaOutOfBounds =
    "TypedArray.prototype.{} called on a TypedArray that is out of bounds (detached or resized buffer)";
inline constexpr std::string_view kInvalidTypedArrayLength = "Invalid typed array length";
inline constexpr std::string_view kInvalidBufferLength = "Invalid ArrayBuffer length";
inline constexpr std::string_view kNotTypedArrayResult = "TypedArray constructor did not return a TypedArray";
inline constexpr std::string_view kDetachedResult = "TypedArray constructor returned a detached TypedArray";
inline constexpr std::string_view kSmallerThanRequested = "derived TypedArray is smaller than requested";
inline constexpr std::string_view kContentTypeMismatch = "TypedArray species constructor has a different content type";
inline constexpr std::string_view kMixedContent =
    "cannot construct a BigInt typed array from a non-BigInt one (or vice versa)";
inline constexpr std::string_view kDetachedBuffer = "Cannot perform Construct on a detached ArrayBuffer";
inline constexpr std::string_view kCallbackNotFunction = "{} is not a function";

// ---- buffers
// The data of an ArrayBuffer object, or null.
ArrayBufferData* array_buffer_data(Interp& interp, const JsValue& v);
ArrayBufferData* array_buffer_data(Interp& interp, ObjId id);
// The bytes of a live buffer; empty for a detached one or a non-buffer.
std::span<uint8_t> live_bytes(Interp& interp, ObjId buffer);
bool is_detached_buffer(Interp& interp, ObjId buffer);
// A new zeroed buffer with %ArrayBuffer.prototype%: RangeError "Invalid
// ArrayBuffer length" above the per-buffer limit (or above `max`), then the
// run's buffer ceiling is charged; only then are the bytes allocated.
Result<ObjId> allocate_array_buffer(Interp& interp, uint64_t byte_length, std::optional<uint64_t> max = std::nullopt);
// Grows or shrinks a live resizable buffer; a growth is charged first.
Result<void> resize_array_buffer(Interp& interp, ObjId buffer, uint64_t new_byte_length);

// ---- typed arrays
struct ValidatedTypedArray {
  ObjId typed_array = 0;
  ObjId buffer = 0;
  uint64_t byte_offset = 0;
  uint64_t length = 0;
  ElementType type = ElementType::Uint8;
};
bool is_typed_array_out_of_bounds(Interp& interp, ObjId id);
// The receiver check of the prototype methods (messages name `method`).
Result<ValidatedTypedArray> validate_typed_array(Interp& interp, const JsValue& this_value, std::string_view method);
// The current view of a typed array object (no bounds test).
ValidatedTypedArray current_view(Interp& interp, ObjId id);
// The current length, 0 when out of bounds.
uint64_t current_length(Interp& interp, ObjId id);
// Element `index` of a view by position (0 or 0n when the buffer is gone or
// the element lies past its end); writes are dropped the same way.
JsValue get_element(Interp& interp, ObjId buffer, uint64_t byte_offset, ElementType t, uint64_t index);
void set_element(Interp& interp, ObjId buffer, uint64_t byte_offset, ElementType t, uint64_t index, const JsValue& v);
// The element when `index` is still a valid integer index of the array, else undefined.
JsValue element_or_undefined(Interp& interp, ObjId typed_array, uint64_t index);
// The row of a typed-array constructor or of an element type.
const TypedArrayKind* kind_of_constructor(const Interp& interp, FunctionId f);
const TypedArrayKind& kind_of_type(const Interp& interp, ElementType t);
// AllocateTypedArray with a length: a fresh fixed-length buffer.
Result<ObjId> allocate_typed_array(Interp& interp, ElementType t, ObjId prototype, uint64_t length);
// TypedArrayCreateFromConstructor and TypedArraySpeciesCreate.
Result<ValidatedTypedArray> typed_array_create_from_constructor(Interp& interp, FunctionId ctor,
                                                                std::vector<JsValue> args);
Result<ValidatedTypedArray> typed_array_species_create(Interp& interp, const ValidatedTypedArray& exemplar,
                                                       std::vector<JsValue> args);
// The steps an O(n) native charges for touching `count` elements.
Result<void> charge_elements(Interp& interp, uint64_t count);
// The values of `iterable` through its iterator method `method` (read once).
Result<std::vector<JsValue>> values_from_method(Interp& interp, const JsValue& iterable, FunctionId method);

// [[Construct]] of ArrayBuffer, the typed-array kinds and DataView (none for
// any other function).
std::optional<Completion> construct_binary_data(Interp& interp, FunctionId f, const std::vector<JsValue>& args,
                                                FunctionId new_target);
Completion construct_typed_array(Interp& interp, const TypedArrayKind& kind, const std::vector<JsValue>& args,
                                 FunctionId new_target);
Completion construct_data_view(Interp& interp, const std::vector<JsValue>& args, FunctionId new_target);
Completion construct_array_buffer(Interp& interp, const std::vector<JsValue>& args, FunctionId new_target);

// ---- installers, one per intrinsic
void install_array_buffer(Interp& interp);
void install_array_buffer_prototype(Interp& interp);
void install_typed_array_constructors(Interp& interp);
void install_typed_array_prototype(Interp& interp);
void install_data_view(Interp& interp);
void install_data_view_prototype(Interp& interp);
// All of the family, on the realm's objects.
void install_binary_data_builtins(Interp& interp);

}  // namespace js
