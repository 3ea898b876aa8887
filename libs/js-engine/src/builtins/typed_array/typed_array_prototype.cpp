// %TypedArray%.prototype: the accessors, the iterator factories, `at`, the
// callback methods, search, join and the string forms. The writing and
// copying methods are in typed_array_writing.cpp.
#include <fmt/format.h>

#include <charconv>
#include <cmath>
#include <cstring>
#include <limits>

#include "builtins/abstract_ops.hpp"
#include "builtins/array/array_internal.hpp"
#include "builtins/bigint/bigint.hpp"
#include "builtins/typed_array/typed_array.hpp"
#include "interp/eval_internal.hpp"
#include "js/engine.hpp"
#include "js/object.hpp"
#include "js/value_convert.hpp"
#include "js/value_number.hpp"

namespace js {
namespace {

// ---- accessors

Result<ObjId> accessor_receiver(Interp& interp, const JsValue& this_value, std::string_view name) {
  // The object test comes first because as_object needs an object. A typed array that is out of
  // bounds still passes here, unlike in validate_typed_array, so the getters can answer 0 for it
  // instead of throwing.
  if (!this_value.is_object() || !interp.heap.at(this_value.as_object()).data_as<TypedArrayData>())
    return type_error(fmt::format("get TypedArray.prototype.{} called on a non-TypedArray", name));
  return this_value.as_object();
}

// No bounds test is made, so the buffer object is still returned after it was detached.
Completion buffer_getter(Interp& interp, const JsValue& this_value, Args) {
  ObjId id = JS_TRY(accessor_receiver(interp, this_value, "buffer"));
  return JsValue::object(current_view(interp, id).buffer);
}

// Derived from the element count instead of a stored byte count: three Float64 elements give 3 <<
// 3 = 24. Out of bounds the count is 0, and so is the result.
Completion byte_length_getter(Interp& interp, const JsValue& this_value, Args) {
  ObjId id = JS_TRY(accessor_receiver(interp, this_value, "byteLength"));
  ValidatedTypedArray v = current_view(interp, id);
  return JsValue::number(static_cast<double>(current_length(interp, id) << element_shift(v.type)));
}

// current_view makes no bounds test, so the out-of-bounds case has to be answered with 0 before
// the offset is read from it.
Completion byte_offset_getter(Interp& interp, const JsValue& this_value, Args) {
  ObjId id = JS_TRY(accessor_receiver(interp, this_value, "byteOffset"));
  if (is_typed_array_out_of_bounds(interp, id)) return JsValue::number(0);
  return JsValue::number(static_cast<double>(current_view(interp, id).byte_offset));
}

Completion length_getter(Interp& interp, const JsValue& this_value, Args) {
  ObjId id = JS_TRY(accessor_receiver(interp, this_value, "length"));
  return JsValue::number(static_cast<double>(current_length(interp, id)));
}

// A wrong receiver gives undefined here, not a TypeError, which is why accessor_receiver is not
// used.
Completion to_string_tag_getter(Interp& interp, const JsValue& this_value, Args) {
  if (!this_value.is_object()) return JsValue::undefined();
  const TypedArrayData* ta = interp.heap.at(this_value.as_object()).data_as<TypedArrayData>();
  if (!ta) return JsValue::undefined();
  // Indexed by the numeric value of ElementType, so the order must follow that enum exactly. A new
  // kind needs its name at the matching position.
  static constexpr std::string_view names[] = {
      "Int8Array",    "Uint8Array",  "Uint8ClampedArray", "Int16Array",   "Uint16Array",   "Int32Array",
      "Uint32Array",  "Float16Array", "Float32Array",     "Float64Array", "BigInt64Array", "BigUint64Array",
  };
  return JsValue::string(names[static_cast<size_t>(ta->element_type)]);
}

// ---- iterators and at

Completion ta_values(Interp& interp, const JsValue& this_value, Args args) {
  // Only the receiver check matters here, so the view it returns is dropped. The Array iterator
  // factory then takes the typed array itself as its receiver.
  JS_CHECK(validate_typed_array(interp, this_value, "values"));
  return array_impl::array_values(interp, this_value, args);
}
Completion ta_keys(Interp& interp, const JsValue& this_value, Args args) {
  JS_CHECK(validate_typed_array(interp, this_value, "keys"));
  return array_impl::array_keys(interp, this_value, args);
}
Completion ta_entries(Interp& interp, const JsValue& this_value, Args args) {
  JS_CHECK(validate_typed_array(interp, this_value, "entries"));
  return array_impl::array_entries(interp, this_value, args);
}

// The length is taken before the index is converted, so a negative index counts from the length
// the array had on entry: with 5 elements, -1 gives k = 4.
Completion ta_at(Interp& interp, const JsValue& this_value, Args args) {
  ValidatedTypedArray v = JS_TRY(validate_typed_array(interp, this_value, "at"));
  double rel = JS_TRY(to_integer_or_infinity(interp, args[0]));
  double k = rel >= 0 ? rel : static_cast<double>(v.length) + rel;
  // Infinities end here too. The range test must precede the cast below, since casting a negative
  // or too large double to uint64_t is undefined behaviour.
  if (k < 0 || k >= static_cast<double>(v.length)) return JsValue::undefined();
  // Converting the index can run script that shrinks the buffer, so the element is looked up
  // against the array's current state, not against v.
  return element_or_undefined(interp, v.typed_array, static_cast<uint64_t>(k));
}

// ---- callback iteration

Result<FunctionId> callback_arg(const JsValue& v, std::string_view method) {
  // Callers check the callback before they read an element, so a non-function throws even when the
  // array is empty.
  if (!v.is_function()) return type_error(fmt::format("TypedArray.prototype.{} callback is not a function", method));
  return v.as_function();
}

// Builds the (value, index, array) arguments shared by the callback methods. reduce makes its own
// list because it passes the accumulator first.
Completion call_callback(Interp& interp, FunctionId cb, const JsValue& this_arg, JsValue value, uint64_t k,
                         const JsValue& o) {
  JsValue call_args[] = {std::move(value), JsValue::number(static_cast<double>(k)), o};
  return call_value(interp, cb, this_arg, call_args);
}

// every, some, forEach: `stop_on` is the callback result that ends the walk.
enum class Walk : uint8_t { Every, Some, ForEach };

// The number of rounds is fixed by the length on entry. Each element is read just before its call,
// so the callback sees earlier writes, and an element that has been cut away is passed as
// undefined, not skipped.
template <Walk W>
Completion ta_walk(Interp& interp, const JsValue& this_value, Args args) {
  constexpr std::string_view name = W == Walk::Every ? "every" : W == Walk::Some ? "some" : "forEach";
  ValidatedTypedArray v = JS_TRY(validate_typed_array(interp, this_value, name));
  FunctionId cb = JS_TRY(callback_arg(args[0], name));
  for (uint64_t k = 0; k < v.length; ++k) {
    JsValue r = JS_TRY(call_callback(interp, cb, args[1], element_or_undefined(interp, v.typed_array, k), k, this_value));
    if constexpr (W == Walk::Every) {
      if (!to_boolean(r)) return JsValue::boolean(false);
    } else if constexpr (W == Walk::Some) {
      if (to_boolean(r)) return JsValue::boolean(true);
    }
  }
  if constexpr (W == Walk::ForEach) return JsValue::undefined();
  // Reached when no callback result ended the walk. An empty array therefore gives true for every
  // and false for some.
  return JsValue::boolean(W == Walk::Every);
}

enum class Find : uint8_t { Value, Index, LastValue, LastIndex };

// One loop serves the four methods: `backwards` picks the direction and `index` picks what is
// returned. Cut-away elements are visited as undefined, so a callback may well match one.
template <Find F>
Completion ta_find(Interp& interp, const JsValue& this_value, Args args) {
  constexpr std::string_view name = F == Find::Value       ? "find"
                                    : F == Find::Index     ? "findIndex"
                                    : F == Find::LastValue ? "findLast"
                                                           : "findLastIndex";
  constexpr bool backwards = F == Find::LastValue || F == Find::LastIndex;
  constexpr bool index = F == Find::Index || F == Find::LastIndex;
  ValidatedTypedArray v = JS_TRY(validate_typed_array(interp, this_value, name));
  FunctionId cb = JS_TRY(callback_arg(args[0], name));
  for (uint64_t i = 0; i < v.length; ++i) {
    // Counting i upwards and mirroring it avoids an unsigned counter that would wrap below zero.
    // With 5 elements, i = 0 gives k = 4 and i = 4 gives k = 0.
    uint64_t k = backwards ? v.length - 1 - i : i;
    // Read once and kept, so find returns the value the callback was given even if the callback
    // overwrote that element.
    JsValue value = element_or_undefined(interp, v.typed_array, k);
    JsValue r = JS_TRY(call_callback(interp, cb, args[1], value, k, this_value));
    if (to_boolean(r)) return index ? JsValue::number(static_cast<double>(k)) : value;
  }
  return index ? JsValue::number(-1) : JsValue::undefined();
}

// Writes one element in an order that matters: convert, test the index, then fetch the view. The
// conversion can run script that detaches or resizes the buffer, so an offset or length taken
// before it could be stale.
Result<void> store(Interp& interp, ObjId target, uint64_t index, const JsValue& value) {
  ElementType t = current_view(interp, target).type;
  JsValue n = JS_TRY(to_element_numeric(interp, t, value));
  // An index that is no longer valid is not an error: the write is dropped and the caller goes on.
  // A failed conversion has already returned by then.
  if (!is_valid_integer_index(interp, target, static_cast<double>(index))) return {};
  ValidatedTypedArray v = current_view(interp, target);
  set_element(interp, v.buffer, v.byte_offset, v.type, index, n);
  return {};
}

// The result comes from the species constructor, so it may have another element type than the
// receiver. store converts each callback result to the type of the result array.
Completion ta_map(Interp& interp, const JsValue& this_value, Args args) {
  ValidatedTypedArray v = JS_TRY(validate_typed_array(interp, this_value, "map"));
  FunctionId cb = JS_TRY(callback_arg(args[0], "map"));
  // Created before the first callback runs and sized by the length on entry. A later shrink of the
  // source does not change how many results are stored.
  ValidatedTypedArray a = JS_TRY(typed_array_species_create(interp, v, {JsValue::number(static_cast<double>(v.length))}));
  for (uint64_t k = 0; k < v.length; ++k) {
    // The element's Get and the result's Set, a step each as on an Array.
    JS_CHECK(charge_step(interp));
    JS_CHECK(charge_step(interp));
    JsValue r = JS_TRY(call_callback(interp, cb, args[1], element_or_undefined(interp, v.typed_array, k), k, this_value));
    JS_CHECK(store(interp, a.typed_array, k, r));
  }
  return JsValue::object(a.typed_array);
}

// Works in two passes, because the species constructor needs the final count: the callbacks first
// choose and save elements, then the result is created and filled from the saved bits. Later
// changes to the source cannot alter what was selected.
Completion ta_filter(Interp& interp, const JsValue& this_value, Args args) {
  ValidatedTypedArray v = JS_TRY(validate_typed_array(interp, this_value, "filter"));
  FunctionId cb = JS_TRY(callback_arg(args[0], "filter"));
  // The selected elements are kept as their raw bits (eight bytes each,
  // never a boxed BigInt); an element that script code cut away in the
  // meantime was undefined and is kept as a hole.
  std::vector<uint64_t> kept;
  // Positions within `kept`, not source indexes. They are pushed in ascending order, which lets
  // the second pass merge them with a single cursor.
  std::vector<uint64_t> holes;
  for (uint64_t k = 0; k < v.length; ++k) {
    JsValue value = element_or_undefined(interp, v.typed_array, k);
    JsValue r = JS_TRY(call_callback(interp, cb, args[1], value, k, this_value));
    if (!to_boolean(r)) continue;
    // Starts at zero because a smaller element fills only part of the eight bytes, and because a
    // hole still needs a placeholder to keep the positions aligned.
    uint64_t bits = 0;
    // An undefined value has no encoding, so its position is noted instead. If 7, a cut-away
    // element and 9 are selected, kept has three entries and holes is [1].
    if (value.is_undefined()) holes.push_back(kept.size());
    else write_element(std::span<uint8_t>(reinterpret_cast<uint8_t*>(&bits), 8), 0, v.type, false, value);
    kept.push_back(bits);
  }
  ValidatedTypedArray a = JS_TRY(typed_array_species_create(interp, v, {JsValue::number(static_cast<double>(kept.size()))}));
  // Cursor into `holes`. In the example of [1], n = 0 reads bits, n = 1 matches the hole and
  // leaves e undefined, and n = 2 reads bits again.
  size_t hole = 0;
  for (uint64_t n = 0; n < kept.size(); ++n) {
    JsValue e;
    if (hole < holes.size() && holes[hole] == n) {
      ++hole;
    } else {
      // Decoded with the source's type, the one the bits were written with. Only store below deals
      // with the type of the result array.
      e = read_element(std::span<const uint8_t>(reinterpret_cast<const uint8_t*>(&kept[n]), 8), 0, v.type, false);
    }
    JS_CHECK(store(interp, a.typed_array, n, e));
  }
  return JsValue::object(a.typed_array);
}

// Both directions share one loop. i counts elements already consumed and k is the index it stands
// for, so the accumulator's seed only has to set where i begins.
template <bool Right>
Completion ta_reduce(Interp& interp, const JsValue& this_value, Args args) {
  constexpr std::string_view name = Right ? "reduceRight" : "reduce";
  ValidatedTypedArray v = JS_TRY(validate_typed_array(interp, this_value, name));
  FunctionId cb = JS_TRY(callback_arg(args[0], name));
  // The argument count is tested, not the value, so an explicitly passed undefined is a real
  // initial value and an empty array then simply returns it.
  if (v.length == 0 && args.size() < 2) return type_error("Reduce of empty TypedArray with no initial value");
  uint64_t i = 0;
  JsValue acc;
  if (args.size() >= 2) {
    acc = args[1];
  } else {
    // Without an initial value the first element in walking order becomes the accumulator, and i
    // starts at 1 to skip it. For reduceRight over 4 elements, acc is element 3 and the first k is
    // 4 - 1 - 1 = 2.
    acc = element_or_undefined(interp, v.typed_array, Right ? v.length - 1 : 0);
    i = 1;
  }
  for (; i < v.length; ++i) {
    uint64_t k = Right ? v.length - 1 - i : i;
    // The accumulator is moved out and assigned again from the call's result. If the call fails,
    // the method returns at once, so the moved-from value is not read.
    JsValue call_args[] = {std::move(acc), element_or_undefined(interp, v.typed_array, k),
                           JsValue::number(static_cast<double>(k)), this_value};
    acc = JS_TRY(call_value(interp, cb, JsValue::undefined(), call_args));
  }
  return acc;
}

// ---- search

enum class Search : uint8_t { IndexOf, LastIndexOf, Includes };

// The first (or, backwards, the last) index in [start, end) of a live
// view's bytes whose element equals `target` under strict equality, or
// SameValueZero when `nan_matches`; none when no element does.
template <typename T, typename Decode>
std::optional<uint64_t> scan(const uint8_t* base, uint64_t start, uint64_t end, double target, bool nan_matches,
                             bool backwards, Decode decode) {
  // NaN never equals itself, so it needs its own test. When nan_matches is false a NaN target
  // finds nothing, as strict equality demands. The plain comparison already treats -0 and +0 as
  // equal.
  bool want_nan = nan_matches && std::isnan(target);
  auto hit = [&](uint64_t k) {
    T raw;
    // Copying the bytes out reads the element without needing an aligned T object at that address.
    std::memcpy(&raw, base + k * sizeof(T), sizeof(T));
    double d = decode(raw);
    return want_nan ? std::isnan(d) : d == target;
  };
  if (backwards) {
    // The test runs before the decrement, so the walk visits end - 1 down to start and stops
    // correctly even when start is 0. For [0, 3) it visits 2, 1, 0.
    for (uint64_t k = end; k-- > start;)
      if (hit(k)) return k;
  } else {
    for (uint64_t k = start; k < end; ++k)
      if (hit(k)) return k;
  }
  return std::nullopt;
}

// The BigInt version of scan: the target is narrowed to the element type once, and the elements
// are then compared as plain integers. That avoids making a BigInt for each element.
template <typename T>
std::optional<uint64_t> scan_big(const uint8_t* base, uint64_t start, uint64_t end, const BigInt& target,
                                 bool backwards) {
  auto wide = bigint_to_i128(target);
  // A target outside T's range cannot be in the array, and casting it would wrap: -1n would become
  // 2^64 - 1 and falsely match a BigUint64 element. The 128-bit type holds the limits of both
  // 64-bit types.
  if (!wide || *wide < static_cast<__int128>(std::numeric_limits<T>::min()) ||
      *wide > static_cast<__int128>(std::numeric_limits<T>::max()))
    return std::nullopt;
  auto want = static_cast<T>(*wide);
  auto hit = [&](uint64_t k) {
    T raw;
    std::memcpy(&raw, base + k * sizeof(T), sizeof(T));
    return raw == want;
  };
  if (backwards) {
    for (uint64_t k = end; k-- > start;)
      if (hit(k)) return k;
  } else {
    for (uint64_t k = start; k < end; ++k)
      if (hit(k)) return k;
  }
  return std::nullopt;
}

// Chooses the scan for the element type. A target of the wrong kind matches nothing and is never
// converted, so the string "1" is not found in an array holding 1. The caller must make sure that
// [start, end) lies within live bytes.
std::optional<uint64_t> find_element(const uint8_t* base, ElementType t, uint64_t start, uint64_t end,
                                     const JsValue& target, bool nan_matches, bool backwards) {
  if (is_bigint_element(t)) {
    if (!target.is_bigint()) return std::nullopt;
    if (t == ElementType::BigInt64) return scan_big<int64_t>(base, start, end, target.as_bigint(), backwards);
    return scan_big<uint64_t>(base, start, end, target.as_bigint(), backwards);
  }
  if (!target.is_number()) return std::nullopt;
  double x = target.as_number();
  // Integers up to 32 bits and floats widen to double exactly, so the comparison loses nothing. A
  // target of 0.1 is not found in a Float32Array holding 0.1, because the stored value was rounded
  // to float.
  auto same = [](auto v) { return static_cast<double>(v); };
  switch (t) {
    case ElementType::Int8: return scan<int8_t>(base, start, end, x, nan_matches, backwards, same);
    case ElementType::Uint8: case ElementType::Uint8Clamped:
      return scan<uint8_t>(base, start, end, x, nan_matches, backwards, same);
    case ElementType::Int16: return scan<int16_t>(base, start, end, x, nan_matches, backwards, same);
    case ElementType::Uint16: return scan<uint16_t>(base, start, end, x, nan_matches, backwards, same);
    case ElementType::Int32: return scan<int32_t>(base, start, end, x, nan_matches, backwards, same);
    case ElementType::Uint32: return scan<uint32_t>(base, start, end, x, nan_matches, backwards, same);
    case ElementType::Float16:
      // The stored 16 bits are not an integer value here, so they are decoded to a double before
      // the comparison.
      return scan<uint16_t>(base, start, end, x, nan_matches, backwards, [](uint16_t h) { return f16_to_f64(h); });
    case ElementType::Float32: return scan<float>(base, start, end, x, nan_matches, backwards, same);
    case ElementType::Float64: return scan<double>(base, start, end, x, nan_matches, backwards, same);
    default: return std::nullopt;
  }
}

// Turns fromIndex into a half-open range, cuts it to what is still live, and scans the raw bytes.
// No script runs after fromIndex is converted, so the base pointer stays valid throughout the
// scan.
template <Search S>
Completion ta_search(Interp& interp, const JsValue& this_value, Args args) {
  constexpr std::string_view name = S == Search::IndexOf       ? "indexOf"
                                    : S == Search::LastIndexOf ? "lastIndexOf"
                                                               : "includes";
  const JsValue not_found = S == Search::Includes ? JsValue::boolean(false) : JsValue::number(-1);
  ValidatedTypedArray v = JS_TRY(validate_typed_array(interp, this_value, name));
  uint64_t len = v.length;
  // Returns before fromIndex is converted, so an empty array runs none of the script that
  // conversion could call.
  if (len == 0) return not_found;
  double l = static_cast<double>(len);
  double from;
  uint64_t start = 0, end = len;  // [start, end) in the search direction's terms
  if constexpr (S == Search::LastIndexOf) {
    // Presence is tested, not undefined: a missing argument starts at the last element, while an
    // explicit undefined converts to 0 and leaves only index 0 to look at.
    from = args.has(1) ? JS_TRY(to_integer_or_infinity(interp, args[1])) : l - 1;
    if (from == -INFINITY) return not_found;
    // k is the last index to look at, and end is one past it. With 5 elements, -2 gives k = 3 and
    // end = 4, while 10 is held to k = 4.
    double k = from >= 0 ? std::min(from, l - 1) : l + from;
    if (k < 0) return not_found;
    end = static_cast<uint64_t>(k) + 1;
  } else {
    from = JS_TRY(to_integer_or_infinity(interp, args[1]));
    if (from == INFINITY) return not_found;
    // A negative index counts from the end and stops at 0: with 5 elements, -2 gives 3 and -9
    // gives 0. A missing argument converts to 0 as well.
    double k = from >= 0 ? from : std::max(l + from, 0.0);
    // Must come before the cast, because a large fromIndex need not fit in uint64_t.
    if (k >= l) return not_found;
    start = static_cast<uint64_t>(k);
  }
  const JsValue& target = args[0];
  // The conversion of fromIndex may have detached or shrunk the buffer:
  // elements that are gone read as undefined.
  uint64_t live = std::min(current_length(interp, v.typed_array), len);
  if constexpr (S == Search::Includes) {
    // True when at least one index of the searched range has been cut away. With 8 elements, start
    // = 2 and live = 5, max(5, 2) = 5 is below 8, so index 5 reads as undefined. indexOf and
    // lastIndexOf skip such elements.
    if (target.is_undefined() && live < end && std::max(live, start) < end) return JsValue::boolean(true);
  }
  // Paid before the scan and for the range as asked, not yet cut to the live elements.
  JS_CHECK(charge_elements(interp, end - start));
  v = current_view(interp, v.typed_array);
  end = std::min(end, live);
  // Also catches an array that went out of bounds, where live is 0, before a pointer into its
  // bytes is formed.
  if (start >= end) return not_found;
  const uint8_t* base = live_bytes(interp, v.buffer).data() + v.byte_offset;
  // Only includes lets NaN match NaN, and only lastIndexOf scans from the back.
  auto k = find_element(base, v.type, start, end, target, S == Search::Includes, S == Search::LastIndexOf);
  if (!k) return not_found;
  if constexpr (S == Search::Includes) return JsValue::boolean(true);
  return JsValue::number(static_cast<double>(*k));
}

// ---- join and toLocaleString

void append_element_text(std::string& out, const JsValue& e) {
  // A cut-away element adds no text, but join has already written its separator.
  if (e.is_undefined()) return;
  if (e.is_bigint()) {
    out += bigint_to_string(e.as_bigint(), 10);
    return;
  }
  double d = e.as_number();
  // Integer elements (every integer kind, and whole floats below 2^53)
  // read the same as their decimal digits.
  if (d == std::trunc(d) && std::fabs(d) < 9007199254740992.0 && !(d == 0 && std::signbit(d))) {
    // Values here stay below 2^53, so sixteen digits and a sign fit with room to spare and
    // to_chars cannot fail.
    char digits[24];
    auto r = std::to_chars(digits, digits + sizeof digits, static_cast<int64_t>(d));
    out.append(digits, r.ptr);
    return;
  }
  // Left for fractions, large values, NaN, the infinities and -0. The digit path excludes -0 so
  // that its text is decided here.
  out += number_to_string(d);
}

constexpr uint64_t kStepsPerFormattedFloat = 8;

Completion ta_join(Interp& interp, const JsValue& this_value, Args args) {
  ValidatedTypedArray v = JS_TRY(validate_typed_array(interp, this_value, "join"));
  // Converted before any element is read, and even for an empty array, since the conversion can
  // run script or throw.
  JsString sep = args[0].is_undefined() ? JsString(",") : JS_TRY(to_js_string(interp, args[0]));
  // Each element is read and formatted as text: a step each, as an
  // array's join pays for its reads, and more for a float's shortest
  // digits or a BigInt's.
  bool integer = v.type < ElementType::Float16;
  // Charged before any text is built: 100 Int32 elements cost 100 steps, 100 Float64 elements 800.
  // The `integer` test relies on the enum placing the integer kinds before Float16 and the BigInt
  // kinds after it.
  JS_CHECK(charge_steps(interp, v.length * (integer ? 1 : kStepsPerFormattedFloat)));
  // No script runs while the text is built, so the view as it stands after
  // the separator's conversion holds for every element: those past its
  // current length (all of them once out of bounds) read as undefined.
  uint64_t live = current_length(interp, v.typed_array);
  ValidatedTypedArray now = current_view(interp, v.typed_array);
  std::span<const uint8_t> bytes = live_bytes(interp, now.buffer);
  uint32_t shift = element_shift(now.type);
  std::string out;
  // Runs to the length on entry, not to `live`, so separators are still written for lost elements:
  // 1 and 2 left of four give "1,2,,".
  for (uint64_t k = 0; k < v.length; ++k) {
    if (k > 0) out += sep.view();
    if (k < live) append_element_text(out, read_element(bytes, now.byte_offset + (k << shift), now.type, false));
    // Tested in every round, so the text can pass the limit by no more than one separator and one
    // element before the error.
    if (out.size() > kMaxStringBytes) return range_error("Invalid string length");
  }
  JS_CHECK(charge_steps(interp, out.size() / kStringBytesPerStep));
  return JsValue::string(JsString(out, interp.strings));
}

// Every element's method is script that may change the buffer, so each element is read again in
// its own round, unlike in join, which takes the view once.
Completion ta_to_locale_string(Interp& interp, const JsValue& this_value, Args) {
  ValidatedTypedArray v = JS_TRY(validate_typed_array(interp, this_value, "toLocaleString"));
  std::string out;
  for (uint64_t k = 0; k < v.length; ++k) {
    if (k > 0) out += ",";
    JsValue e = element_or_undefined(interp, v.typed_array, k);
    if (e.is_undefined()) continue;
    // Looked up anew for each element, because a call may have replaced the method on the
    // prototype.
    JsValue method = JS_TRY(get_v(interp, e, "toLocaleString"));
    if (!method.is_function()) return type_error("element's toLocaleString is not a function");
    JsValue r = JS_TRY(call_value(interp, method.as_function(), e, {}));
    JsString s = JS_TRY(to_js_string(interp, r));
    out += s.view();
    if (out.size() > kMaxStringBytes) return range_error("Invalid string length");
  }
  JS_CHECK(charge_steps(interp, out.size() / kStringBytesPerStep));
  return JsValue::string(JsString(out, interp.strings));
}

}  // namespace

// Defined in typed_array_writing.cpp and declared only here, so the two signatures have to be
// changed together.
void install_typed_array_writers(Interp& interp, ObjId proto);

void install_typed_array_prototype(Interp& interp) {
  // The prototype object and Array.prototype, with its toString, must exist before this runs: the
  // first is only filled in here, the second is read at the end.
  ObjId proto = *interp.intrinsics[Intrinsic::TypedArrayPrototype];
  static constexpr AccessorRow accessors[] = {
      {"buffer", native<buffer_getter>},
      {"byteLength", native<byte_length_getter>},
      {"byteOffset", native<byte_offset_getter>},
      {"length", native<length_getter>},
  };
  install_accessors(interp, proto, accessors);
  // Installed apart from the accessor table because its key is a symbol and its function name is
  // written in brackets.
  FunctionId tag = create_native_function(interp, native<to_string_tag_getter>, "get [Symbol.toStringTag]", 0);
  define_symbol_property(interp.heap, proto, interp.well_known(WellKnown::ToStringTag),
                         Property::accessor(JsValue::function(tag), JsValue::empty(), false, true));
  static constexpr MethodRow methods[] = {
      {"at", native<ta_at>, 1},
      {"entries", native<ta_entries>, 0},
      {"every", native<ta_walk<Walk::Every>>, 1},
      {"filter", native<ta_filter>, 1},
      {"find", native<ta_find<Find::Value>>, 1},
      {"findIndex", native<ta_find<Find::Index>>, 1},
      {"findLast", native<ta_find<Find::LastValue>>, 1},
      {"findLastIndex", native<ta_find<Find::LastIndex>>, 1},
      {"forEach", native<ta_walk<Walk::ForEach>>, 1},
      {"includes", native<ta_search<Search::Includes>>, 1},
      {"indexOf", native<ta_search<Search::IndexOf>>, 1},
      {"join", native<ta_join>, 1},
      {"keys", native<ta_keys>, 0},
      {"lastIndexOf", native<ta_search<Search::LastIndexOf>>, 1},
      {"map", native<ta_map>, 1},
      {"reduce", native<ta_reduce<false>>, 1},
      {"reduceRight", native<ta_reduce<true>>, 1},
      {"some", native<ta_walk<Walk::Some>>, 1},
      {"toLocaleString", native<ta_to_locale_string>, 0},
      {"values", native<ta_values>, 0},
  };
  install_methods(interp, proto, methods);
  install_typed_array_writers(interp, proto);
  // [Symbol.iterator] is `values` itself; toString is Array.prototype.toString.
  JsValue values = get_data_value(interp.heap, proto, "values");
  // Uses the function object read back from the prototype, so both keys hold the identical
  // function. This is why it has to follow install_methods.
  define_symbol_property(interp.heap, proto, interp.well_known(WellKnown::Iterator),
                         Property::data(values, true, false, true));
  JsValue to_string = get_data_value(interp.heap, *interp.intrinsics[Intrinsic::ArrayPrototype], "toString");
  define_str_property(interp.heap, proto, "toString", Property::data(to_string, true, false, true));
}

}  // namespace js
