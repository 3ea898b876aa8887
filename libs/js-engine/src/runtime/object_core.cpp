// Values and records, own-property queries, extensibility, error objects
// and the small creation helpers.
#include <cmath>
#include <cstring>

#include "js/element_codec.hpp"
#include "js/value_convert.hpp"
#include "js/value_number.hpp"
#include "runtime/object_internal.hpp"

namespace js {

// A callable proxy is a function value whose object identity is its Proxy record, so that id is
// returned and the caller can reach its traps. A primitive gives nullopt, which a caller must rule
// out before using the id.
std::optional<ObjId> object_of(const Interp& interp, const JsValue& v) {
  if (v.is_object()) return v.as_object();
  if (v.is_function()) {
    const FunctionRecord& rec = interp.functions[v.as_function()];
    if (auto* p = std::get_if<fn::CallableProxy>(&rec)) return p->proxy;
    return function_record_object(rec);
  }
  return std::nullopt;
}

namespace detail {

// The first kFreeChainLinks links cost nothing and each further one costs a step, so a walk of
// kFreeChainLinks + 3 links is charged 3. The early return also keeps the unsigned subtraction
// from wrapping.
Result<void> charge_chain_links(Interp& interp, uint32_t links) {
  if (links <= kFreeChainLinks) return {};
  return charge_steps(interp, links - kFreeChainLinks);
}

std::unexpected<EngineError> chain_too_long() { return range_error(kCallStackText); }

}  // namespace detail

std::optional<ObjId> as_proxy(const Interp& interp, const JsValue& v) {
  if (v.is_function()) {
    if (auto* p = std::get_if<fn::CallableProxy>(&interp.functions[v.as_function()])) return p->proxy;
    return std::nullopt;
  }
  if (v.is_object() && is_proxy_record(interp.heap, v.as_object())) return v.as_object();
  return std::nullopt;
}

bool is_proxy(const Interp& interp, ObjId id) { return is_proxy_record(interp.heap, id); }

// Gives the function value for an object that belongs to a function, and an object value
// otherwise. function_index_built counts the functions already entered in the index, so a call
// enters just those added since the last one. This relies on functions being appended only, with
// their objects unchanged afterwards.
JsValue object_id_to_value(Interp& interp, std::optional<ObjId> link) {
  if (!link) return JsValue::null();
  for (; interp.function_index_built < interp.functions.size(); ++interp.function_index_built) {
    FunctionId f = static_cast<FunctionId>(interp.function_index_built);
    const FunctionRecord& rec = interp.functions[f];
    // A callable proxy is seen through its Proxy record.
    if (auto* p = std::get_if<fn::CallableProxy>(&rec)) interp.function_object_index.emplace(p->proxy, f);
    else interp.function_object_index.emplace(function_record_object(rec), f);
  }
  if (auto it = interp.function_object_index.find(*link); it != interp.function_object_index.end())
    return JsValue::function(it->second);
  return JsValue::object(*link);
}

namespace detail {

// The pointer leads into the object's slot data, so it must not be kept across anything that may
// change or move that record.
const JsString* wrapped_string(const ObjectHeap& heap, ObjId id) {
  const slot::PrimitiveWrapper* w = heap.at(id).data_as<slot::PrimitiveWrapper>();
  return w && w->value.is_string() ? &w->value.as_string() : nullptr;
}

// For a wrapper of "abc", "length" gives 3 and "1" gives "b". Both are computed from the string
// and are neither writable nor configurable, and only the index is enumerable. "3" is past the end
// and gives nullopt, so a reader goes on to the property table.
std::optional<Property> string_wrapper_property(const ObjectHeap& heap, ObjId id, std::string_view key) {
  const JsString* s = wrapped_string(heap, id);
  if (!s || key.empty()) return std::nullopt;
  if (key == "length") return Property::data(JsValue::number(static_cast<double>(s->length())), false, false, false);
  if (auto idx = parse_string_index(key); idx && *idx < s->length())
    return Property::data(JsValue::string(s->code_point_string(*idx)), false, true, false);
  return std::nullopt;
}

JsValue read_typed_element(const Interp& interp, ObjId id, uint64_t index) {
  const TypedArrayData* ta = interp.heap.at(id).data_as<TypedArrayData>();
  const ArrayBufferData* ab = interp.heap.at(ta->buffer).data_as<ArrayBufferData>();
  if (!ab || ab->detached) return JsValue::undefined();
  uint32_t shift = element_shift(ta->element_type);
  // Both tests come before the arithmetic they protect. With 8-byte elements the shift is 3, and
  // an index of 2^61 would wrap to offset 0 and read the first element; here it gives undefined.
  if (index > (UINT64_MAX >> shift) || ta->byte_offset > UINT64_MAX - (index << shift)) return JsValue::undefined();
  uint64_t at = ta->byte_offset + (index << shift);
  // Comparing the bytes left, rather than at plus the size, cannot overflow once at is known to be
  // within the buffer. A 4-byte element at offset 8 of a 10-byte buffer has 2 bytes left and reads
  // as undefined.
  if (at > ab->bytes.size() || ab->bytes.size() - at < element_size(ta->element_type)) return JsValue::undefined();
  return read_element(ab->bytes, at, ta->element_type, false);
}

Completion convert_for_typed_array(Interp& interp, ObjId id, const JsValue& v) {
  return to_element_numeric(interp, interp.heap.at(id).data_as<TypedArrayData>()->element_type, v);
}

void write_typed_element(Interp& interp, ObjId id, double index, const JsValue& v) {
  // The index is checked here even if the caller checked it before, because converting the value
  // can run script that detaches or shrinks the buffer. The write is then dropped without an
  // error.
  if (!is_valid_integer_index(interp, id, index)) return;
  const TypedArrayData* ta = interp.heap.at(id).data_as<TypedArrayData>();
  ArrayBufferData* ab = interp.heap.at(ta->buffer).data_as<ArrayBufferData>();
  uint64_t at = ta->byte_offset + (static_cast<uint64_t>(index) << element_shift(ta->element_type));
  write_element(ab->bytes, at, ta->element_type, false, v);
}

std::string key_for_message(const PropertyKey& key) { return key.is_symbol() ? "Symbol()" : key.text().str(); }

}  // namespace detail

std::optional<uint64_t> parse_string_index(std::string_view key) {
  if (key.empty() || key.size() > 20) return std::nullopt;
  // Only the canonical spelling is an index: "0" passes, while "00" and "01" stay ordinary keys.
  if (key[0] == '0' && key.size() > 1) return std::nullopt;
  uint64_t v = 0;
  for (char c : key) {
    if (c < '0' || c > '9') return std::nullopt;
    uint64_t d = uint64_t(c - '0');
    // Rejects a digit that would push v past UINT64_MAX. After 1844674407370955161 a final 5 is
    // accepted, since it gives exactly UINT64_MAX, and a final 6 is refused.
    if (v > (UINT64_MAX - d) / 10) return std::nullopt;
    v = v * 10 + d;
  }
  return v;
}

// A key counts as numeric only if converting it to a number and back gives the same text. "1.5"
// passes, though it is no valid element index, while "1.0" comes back as "1" and stays an ordinary
// key. "-0" needs its own test because negative zero prints as "0".
std::optional<double> canonical_numeric_index(std::string_view key) {
  if (key == "-0") return -0.0;
  if (key.empty()) return std::nullopt;
  double n = string_to_number(key);
  if (std::isnan(n) && key != "NaN") return std::nullopt;
  if (number_to_string(n) != key) return std::nullopt;
  return n;
}

bool is_valid_integer_index(const Interp& interp, ObjId id, double n) {
  if (std::isnan(n) || n < 0 || std::trunc(n) != n || (n == 0 && std::signbit(n)) || std::isinf(n)) return false;
  const TypedArrayData* ta = interp.heap.at(id).data_as<TypedArrayData>();
  if (!ta) return false;
  const ArrayBufferData* ab = interp.heap.at(ta->buffer).data_as<ArrayBufferData>();
  if (!ab || ab->detached) return false;
  // Converting a double of 2^64 or more to uint64_t is undefined, so large values are replaced
  // before the cast. UINT64_MAX is below no length, so such an index is still refused.
  uint64_t idx = n >= 1.8e19 ? UINT64_MAX : static_cast<uint64_t>(n);
  uint64_t size = element_size(ta->element_type);
  // A fixed-length view over a resizable buffer loses all its elements once its end lies past the
  // current buffer, even those whose bytes remain. Without a fixed length the count follows the
  // buffer: 10 bytes, offset 4 and 4-byte elements leave 6 bytes, hence one element.
  if (ta->fixed_length) {
    if (idx >= *ta->fixed_length) return false;
    if (!ab->max_byte_length) return true;
    return *ta->fixed_length * size + ta->byte_offset <= ab->bytes.size();
  }
  uint64_t bytes = ab->bytes.size();
  uint64_t len = bytes > ta->byte_offset ? (bytes - ta->byte_offset) / size : 0;
  return idx < len;
}

// ---- own properties

std::optional<Property> ordinary_own_property(Interp& interp, const JsValue& v, const PropertyKey& key) {
  std::optional<ObjId> id;
  if (v.is_object()) id = v.as_object();
  else if (v.is_function()) id = function_object_id(interp, v.as_function());
  if (!id) return std::nullopt;
  if (key.is_symbol()) return get_own_symbol_property(interp.heap, *id, key.sym());
  return get_own_str_property(interp.heap, *id, key.view());
}

std::optional<Property> ordinary_get_own_property(Interp& interp, ObjId id, const PropertyKey& key) {
  if (key.is_symbol()) return get_own_symbol_property(interp.heap, id, key.sym());
  if (detail::is_typed_array(interp.heap, id)) {
    // A canonical numeric key on a typed array is settled here and never reaches the property
    // table, so "1.5" or an index past the end reports no property.
    if (auto n = canonical_numeric_index(key.view())) {
      if (!is_valid_integer_index(interp, id, *n)) return std::nullopt;
      return Property::data(detail::read_typed_element(interp, id, static_cast<uint64_t>(*n)), true, true, true);
    }
  }
  if (auto p = detail::string_wrapper_property(interp.heap, id, key.view())) return p;
  std::optional<Property> p = get_own_str_property(interp.heap, id, key.view());
  // A mapped arguments index shows the parameter's current value.
  if (p && p->is_data())
    if (const std::string* name = detail::mapped_parameter(interp.heap, id, key))
      if (auto v = detail::read_mapped_argument(interp, id, *name)) p->value = std::move(*v);
  return p;
}

Result<std::optional<Property>> object_get_own_property(Interp& interp, ObjId id, const PropertyKey& key) {
  if (is_proxy(interp, id)) {
    DepthGuard guard(interp);
    JS_CHECK(guard.enter());
    return get_own_property(interp, id, key);
  }
  return ordinary_get_own_property(interp, id, key);
}

Result<std::optional<Property>> has_own_property(Interp& interp, const JsValue& v, const PropertyKey& key) {
  if (auto id = object_of(interp, v)) return object_get_own_property(interp, *id, key);
  return std::optional<Property>();
}

bool ordinary_is_extensible(Interp& interp, const JsValue& v) {
  std::optional<ObjId> id;
  if (v.is_object()) id = v.as_object();
  else if (v.is_function()) id = function_object_id(interp, v.as_function());
  return id && !interp.heap.at(*id).non_extensible;
}

Result<bool> object_is_extensible(Interp& interp, ObjId id) {
  if (is_proxy(interp, id)) return is_extensible(interp, id);
  return !interp.heap.at(id).non_extensible;
}

Result<bool> value_is_extensible(Interp& interp, const JsValue& v) {
  auto id = object_of(interp, v);
  if (!id) return false;
  return object_is_extensible(interp, *id);
}

// ---- error objects

std::unexpected<EngineError> heap_error_completion(HeapError e) {
  // Bad lengths become a RangeError, while the limits on keys and index descriptors end in an
  // abort completion.
  switch (e) {
    case HeapError::InvalidArrayLength: return range_error("Invalid array length");
    case HeapError::InvalidArrayBufferLength: return range_error("Invalid ArrayBuffer length");
    case HeapError::KeyLimit: return abort_completion(kKeyLimitText);
    case HeapError::IndexDescriptorLimit: return abort_completion(kIndexDescriptorLimitText);
  }
  return abort_completion("heap error");
}

ObjId make_error(Interp& interp, ErrorKind kind, std::optional<std::string_view> message) {
  ObjId id = alloc_object(interp.heap, interp.intrinsics[Intrinsics::error_prototype(kind)]);
  interp.heap.at(id).error_data = 1;
  if (message) {
    // Errors raised again and again (a recursion's stack overflow caught at
    // each level, say) share their text.
    JsString& text = interp.last_error_message;
    if (text.view() != *message || text.empty()) text = JsString(*message, interp.strings);
    define_str_property(interp.heap, id, "message", Property::data(JsValue::string(text), true, false, true));
  }
  return id;
}

// InstallErrorCause: any object (a function or a proxy too) that has a
// "cause", own or inherited, gives it; HasProperty and Get run the traps
// and getters on the way.
Result<void> install_error_cause(Interp& interp, ObjId error, const JsValue* options) {
  if (!options || !options->is_object_like()) return {};
  if (!JS_TRY(has_property(interp, *options, "cause"))) return {};
  JsValue cause = JS_TRY(get_v(interp, *options, "cause"));
  define_str_property(interp.heap, error, "cause", Property::data(std::move(cause), true, false, true));
  return {};
}

ObjId make_aggregate_error(Interp& interp, std::vector<JsValue> errors, std::optional<std::string_view> message) {
  ObjId id = make_error(interp, ErrorKind::AggregateError, message);
  ObjId arr = alloc_array(interp.heap, interp.intrinsics[Intrinsic::ArrayPrototype], std::move(errors));
  define_str_property(interp.heap, id, "errors", Property::data(JsValue::object(arr), true, false, true));
  return id;
}

// A native error carries only its kind and message until this point, where it becomes an error
// object; a value thrown as such is moved out unchanged. An error that is not a Thrown one has no
// script value and gives undefined.
JsValue thrown_value(Interp& interp, EngineError error) {
  auto* t = std::get_if<EngineError::Thrown>(&error.v);
  if (!t) return JsValue::undefined();
  if (auto* v = std::get_if<JsValue>(&t->payload)) return std::move(*v);
  const NativeError& n = std::get<NativeError>(t->payload);
  return JsValue::object(make_error(interp, n.kind, n.message));
}

// ---- creation helpers

Completion array_create(Interp& interp, uint64_t length) {
  if (length > kMaxArrayLength) return heap_error_completion(HeapError::InvalidArrayLength);
  auto id = array_from_length_arg(interp.heap, interp.intrinsics[Intrinsic::ArrayPrototype],
                                  JsValue::number(static_cast<double>(length)));
  if (!id) return heap_error_completion(id.error());
  return JsValue::object(*id);
}

Completion array_from_values(Interp& interp, std::vector<JsValue> values) {
  if (values.size() > kMaxArrayLength) return heap_error_completion(HeapError::InvalidArrayLength);
  return JsValue::object(alloc_array(interp.heap, interp.intrinsics[Intrinsic::ArrayPrototype], std::move(values)));
}

JsValue create_list_iterator(Interp& interp, std::optional<ObjId> prototype, std::vector<JsValue> values) {
  ObjId id = alloc_object(interp.heap, prototype);
  set_object_data(interp.heap, id, slot::ListIterator{std::move(values), 0});
  return JsValue::object(id);
}

JsValue create_regexp_string_iterator(Interp& interp, ObjId regexp, JsString string, bool global) {
  // The iterator's state lives in this list and the object holds only its position there, taken as
  // size() - 1 right after the push. Entries must therefore not be removed or reordered while an
  // iterator object can still refer to them.
  interp.regexp_string_iterators.push_back({std::move(string), regexp, static_cast<uint8_t>(global), 0});
  ObjId id = alloc_object(interp.heap, interp.intrinsics[Intrinsic::RegExpStringIteratorPrototype]);
  set_object_data(interp.heap, id,
                  slot::RegExpStringIterator{static_cast<uint32_t>(interp.regexp_string_iterators.size() - 1)});
  return JsValue::object(id);
}

Result<ObjId> require_object_arg(Interp& interp, std::span<const JsValue> args, std::string_view method) {
  if (!args.empty()) {
    if (args[0].is_object()) return args[0].as_object();
    if (args[0].is_function()) return *object_of(interp, args[0]);
  }
  // The prefix is fixed, so method is the bare name: "get" gives "Reflect.get called on
  // non-object".
  return type_error("Reflect." + std::string(method) + " called on non-object");
}

}  // namespace js
