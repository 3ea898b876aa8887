// %TypedArray%.prototype: copyWithin, fill, reverse, set, slice, subarray,
// sort, toReversed, toSorted and with. Work on elements goes straight to
// the buffer's bytes and charges a step per 64 elements touched.
#include <fmt/format.h>

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstring>
#include <type_traits>
#include <vector>

#include "builtins/abstract_ops.hpp"
#include "builtins/array/array_internal.hpp"
#include "builtins/typed_array/typed_array.hpp"
#include "interp/eval_internal.hpp"
#include "js/object.hpp"

namespace js {
namespace {

using array_impl::resolve_relative_index;

// The result lies in 0..len, negative values counting from the end: with len = 10, -3 gives 7 and
// 99 gives 10. Callers depend on that range for unsigned subtractions such as len - to. The
// conversion can run script, so views taken earlier may be stale afterwards.
Result<uint64_t> relative_arg(Interp& interp, const JsValue& v, uint64_t len) {
  return resolve_relative_index(JS_TRY(to_integer_or_infinity(interp, v)), len);
}
Result<uint64_t> relative_end_arg(Interp& interp, const JsValue& v, uint64_t len) {
  // A missing end means the whole rest of the array, whereas a missing start goes through the
  // conversion and becomes 0.
  if (v.is_undefined()) return len;
  return relative_arg(interp, v, len);
}

// The view again after script code ran: TypeError naming `method` when it
// is now out of bounds.
Result<ValidatedTypedArray> revalidate(Interp& interp, ObjId id, std::string_view method) {
  // A detached buffer gets its own message. An array left out of bounds by a shrunk buffer gets
  // the general one.
  if (is_typed_array_out_of_bounds(interp, id)) {
    if (is_detached_buffer(interp, current_view(interp, id).buffer))
      return type_error(fmt::format("TypedArray.prototype.{} called on a TypedArray with a detached buffer", method));
    return type_error(fmt::format(fmt::runtime(kTaOutOfBounds), method));
  }
  // The returned length may differ from the one the caller had before, so indexes computed from
  // the old length still need clamping.
  return current_view(interp, id);
}

// TypedArraySetElement on a typed array the caller knows is one.
Result<void> store(Interp& interp, ObjId target, uint64_t index, const JsValue& value) {
  // The element type can be read before the conversion because it does not change for a given
  // array. Buffer, offset and length are fetched again afterwards.
  ElementType t = current_view(interp, target).type;
  JsValue n = JS_TRY(to_element_numeric(interp, t, value));
  // A write past the current end is silently dropped, so callers can finish their loops over an
  // array that shrank.
  if (!is_valid_integer_index(interp, target, static_cast<double>(index))) return {};
  ValidatedTypedArray v = current_view(interp, target);
  set_element(interp, v.buffer, v.byte_offset, v.type, index, n);
  return {};
}

// TypedArrayCreateSameType: a fresh typed array of the receiver's kind.
Result<ValidatedTypedArray> create_same_type(Interp& interp, const ValidatedTypedArray& v, uint64_t length) {
  // Takes the kind's own prototype and asks no species constructor, so no script runs here. That
  // is why callers can go on using the view they validated before the call.
  const TypedArrayKind& kind = kind_of_type(interp, v.type);
  ObjId made = JS_TRY(allocate_typed_array(interp, v.type, kind.proto, length));
  return current_view(interp, made);
}

// Indexes are computed from the length on entry, then the byte range is cut to the length that
// remains after the argument conversions.
Completion ta_copy_within(Interp& interp, const JsValue& this_value, Args args) {
  ValidatedTypedArray v = JS_TRY(validate_typed_array(interp, this_value, "copyWithin"));
  uint64_t len = v.length;
  uint64_t to = JS_TRY(relative_arg(interp, args[0], len));
  uint64_t from = JS_TRY(relative_arg(interp, args[1], len));
  uint64_t final = JS_TRY(relative_end_arg(interp, args[2], len));
  // Limited by both the source range and the room after the target. With len = 10, to = 7, from =
  // 2 and final = 9 it is min(7, 3) = 3.
  uint64_t count = final > from ? std::min(final - from, len - to) : 0;
  if (count > 0) {
    // Skipped when nothing is to be copied, so an array detached by its own arguments throws only
    // if there was work to do.
    v = JS_TRY(revalidate(interp, v.typed_array, "copyWithin"));
    JS_CHECK(charge_elements(interp, count));
    uint32_t shift = element_shift(v.type);
    uint64_t limit = v.length << shift;
    uint64_t from_b = from << shift, to_b = to << shift, bytes = count << shift;
    // Has to come before the subtractions below, which are unsigned and would wrap to huge sizes.
    if (from_b >= limit || to_b >= limit) return this_value;
    // If 10 Int32 elements shrink to 6 during a copy of 6 from index 4 to 0, limit is 24 and
    // from_b is 16, so 8 of the 24 bytes are moved.
    bytes = std::min({bytes, limit - from_b, limit - to_b});
    std::span<uint8_t> data = live_bytes(interp, v.buffer);
    // The two ranges may overlap within the one buffer, which memmove allows and memcpy does not.
    if (bytes > 0) std::memmove(data.data() + v.byte_offset + to_b, data.data() + v.byte_offset + from_b, bytes);
  }
  return this_value;
}

// Encodes the value once and then replicates its bytes, so the cost of conversion does not grow
// with the length.
Completion ta_fill(Interp& interp, const JsValue& this_value, Args args) {
  ValidatedTypedArray v = JS_TRY(validate_typed_array(interp, this_value, "fill"));
  uint64_t len = v.length;
  // Converted a single time, before the indexes, so script in the value's conversion runs once and
  // ahead of theirs.
  JsValue value = JS_TRY(to_element_numeric(interp, v.type, args[0]));
  uint64_t k = JS_TRY(relative_arg(interp, args[1], len));
  uint64_t final = JS_TRY(relative_end_arg(interp, args[2], len));
  // Three conversions may have run script by now. The bounds are tested again, and the end is cut
  // to the current length before any byte is written.
  v = JS_TRY(revalidate(interp, v.typed_array, "fill"));
  final = std::min(final, v.length);
  if (k >= final) return this_value;
  JS_CHECK(charge_elements(interp, final - k));
  uint32_t size = element_size(v.type);
  std::span<uint8_t> data = live_bytes(interp, v.buffer);
  uint8_t* first = data.data() + v.byte_offset + (k << element_shift(v.type));
  // Writes the first element in the array's own encoding. The loop below copies these bytes
  // without knowing the type.
  write_element(data, v.byte_offset + (k << element_shift(v.type)), v.type, false, value);
  uint64_t total = (final - k) * size;
  // Double the filled run until it covers the range.
  for (uint64_t done = size; done < total;) {
    // Ten Int16 elements make 20 bytes: the run grows 2, 4, 8, 16 and the last step copies only
    // the 4 that remain.
    uint64_t step = std::min(done, total - done);
    // The step is never longer than the finished run, so source and destination do not overlap and
    // memcpy is allowed.
    std::memcpy(first + done, first, step);
    done += step;
  }
  return this_value;
}

// Reverses `count` elements of one size in place (the bytes may be
// unaligned).
template <class Word>
void reverse_elements(uint8_t* base, uint64_t count) {
  // hi is one past the upper element, and the loop stops with one or none left between. Five
  // elements swap 0 with 4 and 1 with 3, while the middle one stays.
  for (uint64_t lo = 0, hi = count; hi > lo + 1; ++lo, --hi) {
    Word a, b;
    std::memcpy(&a, base + lo * sizeof(Word), sizeof(Word));
    std::memcpy(&b, base + (hi - 1) * sizeof(Word), sizeof(Word));
    std::memcpy(base + lo * sizeof(Word), &b, sizeof(Word));
    std::memcpy(base + (hi - 1) * sizeof(Word), &a, sizeof(Word));
  }
}

Completion ta_reverse(Interp& interp, const JsValue& this_value, Args) {
  ValidatedTypedArray v = JS_TRY(validate_typed_array(interp, this_value, "reverse"));
  JS_CHECK(charge_elements(interp, v.length));
  uint32_t size = element_size(v.type);
  std::span<uint8_t> data = live_bytes(interp, v.buffer);
  // Nothing to swap, and an empty array may have no bytes to point at.
  if (v.length < 2) return this_value;
  uint8_t* base = data.data() + v.byte_offset;
  // Only the width matters, since elements are moved as bit patterns: Float32 goes through
  // uint32_t and no NaN's bits are changed by a float conversion.
  switch (size) {
    case 1: reverse_elements<uint8_t>(base, v.length); break;
    case 2: reverse_elements<uint16_t>(base, v.length); break;
    case 4: reverse_elements<uint32_t>(base, v.length); break;
    default: reverse_elements<uint64_t>(base, v.length); break;
  }
  return this_value;
}

// The offset is a non-negative integer or +Infinity, as ta_set has turned negatives away. No
// script runs in here, so the spans stay valid to the end.
Completion set_from_typed_array(Interp& interp, const ValidatedTypedArray& target, double offset, ObjId source) {
  if (is_typed_array_out_of_bounds(interp, source))
    return type_error("TypedArray.prototype.set source TypedArray has a detached buffer");
  ValidatedTypedArray src = current_view(interp, source);
  // Infinity is refused before the cast to uint64_t below, which could not represent it.
  if (std::isinf(offset)) return range_error("TypedArray.prototype.set offset is out of bounds");
  // Added as doubles, so a huge offset cannot wrap around: 3 elements at offset 6 make 9 and do
  // not fit a target of 8.
  if (static_cast<double>(src.length) + offset > static_cast<double>(target.length))
    return range_error("TypedArray.prototype.set source is too long for the target");
  if (is_bigint_element(src.type) != is_bigint_element(target.type))
    return type_error("cannot set a BigInt typed array from a non-BigInt one (or vice versa)");
  JS_CHECK(charge_elements(interp, src.length));
  auto off = static_cast<uint64_t>(offset);
  std::span<uint8_t> from = live_bytes(interp, src.buffer);
  std::span<uint8_t> to = live_bytes(interp, target.buffer);
  uint64_t src_bytes = src.length << element_shift(src.type);
  uint8_t* dst = to.data() + target.byte_offset + (off << element_shift(target.type));
  // With equal types the bytes are copied as they are, with no decoding and without the temporary
  // copy.
  if (src.type == target.type) {
    if (src_bytes > 0) std::memmove(dst, from.data() + src.byte_offset, src_bytes);  // overlapping views of one buffer too
    return JsValue::undefined();
  }
  // Different types over one buffer: read from a copy of the source bytes.
  std::vector<uint8_t> copy(from.begin() + static_cast<ptrdiff_t>(src.byte_offset),
                            from.begin() + static_cast<ptrdiff_t>(src.byte_offset + src_bytes));
  for (uint64_t i = 0; i < src.length; ++i) {
    JsValue e = read_element(copy, i << element_shift(src.type), src.type, false);
    // Converts to the target's type while writing. Reading from the copy matters because a write
    // may cover source elements that are still to be read.
    set_element(interp, target.buffer, target.byte_offset, target.type, off + i, e);
  }
  return JsValue::undefined();
}

// Accepts a typed array or any array-like as source. The former is copied in bulk, the latter is
// read property by property and may run script at each step.
Completion ta_set(Interp& interp, const JsValue& this_value, Args args) {
  // Tests only the kind of object. The bounds test waits until the offset is converted, since that
  // conversion can itself detach the buffer.
  if (!this_value.is_object() || !interp.heap.at(this_value.as_object()).data_as<TypedArrayData>())
    return type_error(fmt::format(fmt::runtime(kTaNonTypedArray), "set"));
  ObjId self = this_value.as_object();
  double offset = JS_TRY(to_integer_or_infinity(interp, args[1]));
  if (offset < 0) return range_error("TypedArray.prototype.set offset is out of bounds");
  ValidatedTypedArray target = JS_TRY(revalidate(interp, self, "set"));
  const JsValue& source = args[0];
  if (source.is_object() && interp.heap.at(source.as_object()).data_as<TypedArrayData>())
    return set_from_typed_array(interp, target, offset, source.as_object());
  JsValue src = JS_TRY(to_object_value(interp, source));
  // Reading the length can run script, so the range test below uses the target length taken before
  // it. store makes up for any later change.
  uint64_t src_len = JS_TRY(length_of_array_like(interp, src));
  if (std::isinf(offset)) return range_error("TypedArray.prototype.set offset is out of bounds");
  if (static_cast<double>(src_len) + offset > static_cast<double>(target.length))
    return range_error("TypedArray.prototype.set source is too long for the target");
  auto off = static_cast<uint64_t>(offset);
  for (uint64_t k = 0; k < src_len; ++k) {
    JsValue value = JS_TRY(get_v(interp, src, array_impl::index_key(k)));
    // Works from the object id, not from `target`, because the property read above may have
    // resized the buffer. Elements that no longer fit are dropped while the source is still read
    // to its end.
    JS_CHECK(store(interp, self, off + k, value));
  }
  return JsValue::undefined();
}

// Equal types are copied as bytes, and other types are converted one element at a time. Either way
// the result keeps the requested length, even when fewer elements are left to copy.
Completion ta_slice(Interp& interp, const JsValue& this_value, Args args) {
  ValidatedTypedArray v = JS_TRY(validate_typed_array(interp, this_value, "slice"));
  uint64_t len = v.length;
  uint64_t start = JS_TRY(relative_arg(interp, args[0], len));
  uint64_t end = JS_TRY(relative_end_arg(interp, args[1], len));
  uint64_t count = end > start ? end - start : 0;
  ValidatedTypedArray a = JS_TRY(typed_array_species_create(interp, v, {JsValue::number(static_cast<double>(count))}));
  // The constructor has been called by now, even for an empty range, since script can observe that
  // call.
  if (count == 0) return JsValue::object(a.typed_array);
  // The species constructor is script and may have shrunk the source. If slice(2, 8) finds 5
  // elements left, end becomes 5 and count 3, while the result was asked for with 6.
  v = JS_TRY(revalidate(interp, v.typed_array, "slice"));
  end = std::min(end, v.length);
  count = end > start ? end - start : 0;
  JS_CHECK(charge_elements(interp, count));
  if (v.type == a.type) {
    uint32_t shift = element_shift(v.type);
    std::span<uint8_t> from = live_bytes(interp, v.buffer);
    std::span<uint8_t> to = live_bytes(interp, a.buffer);
    uint64_t src_at = v.byte_offset + (start << shift), dst_at = a.byte_offset;
    // The target may be shorter than its buffer, or share the source's buffer.
    uint64_t limit = std::min<uint64_t>(count << shift, a.length << shift);
    // Compared first because the subtraction is unsigned and would wrap if the result began beyond
    // its buffer's end.
    if (dst_at < to.size()) limit = std::min<uint64_t>(limit, to.size() - dst_at);
    else limit = 0;
    // Byte by byte from the front: a target over the source's own bytes
    // sees the bytes it has already written.
    if (to.data() == from.data() && dst_at > src_at && dst_at < src_at + limit) {
      // Bytes 1 2 3 4 with the target one byte further on become 1 1 1 1, where memmove would
      // leave 1 1 2 3.
      for (uint64_t i = 0; i < limit; ++i) to[dst_at + i] = from[src_at + i];
    } else if (limit > 0) {
      // In the remaining cases a front-to-back copy does not read a byte it has already written,
      // so memmove gives the same outcome.
      std::memmove(to.data() + dst_at, from.data() + src_at, limit);
    }
    return JsValue::object(a.typed_array);
  }
  // k walks the source and n the result. Script may run between elements, so both sides are looked
  // up anew each time.
  for (uint64_t k = start, n = 0; k < end; ++k, ++n) {
    JsValue e = element_or_undefined(interp, v.typed_array, k);
    JS_CHECK(store(interp, a.typed_array, n, e));
  }
  return JsValue::object(a.typed_array);
}

// Makes a new view on the same buffer and copies no elements. An out-of-bounds receiver is not
// refused here: its length counts as 0, and the constructor decides what becomes of the arguments.
Completion ta_subarray(Interp& interp, const JsValue& this_value, Args args) {
  if (!this_value.is_object() || !interp.heap.at(this_value.as_object()).data_as<TypedArrayData>())
    return type_error(fmt::format(fmt::runtime(kTaNonTypedArray), "subarray"));
  ObjId self = this_value.as_object();
  ValidatedTypedArray v = current_view(interp, self);
  uint64_t src_len = current_length(interp, self);
  uint64_t start = JS_TRY(relative_arg(interp, args[0], src_len));
  uint64_t end = JS_TRY(relative_end_arg(interp, args[1], src_len));
  // The new view's offset counts from the start of the buffer, so the receiver's own offset is
  // included: an Int32 view at byte 8 with start = 3 gives 8 + 12 = 20.
  uint64_t begin_byte = v.byte_offset + (start << element_shift(v.type));
  std::vector<JsValue> ctor_args = {JsValue::object(v.buffer), JsValue::number(static_cast<double>(begin_byte))};
  bool tracking = !interp.heap.at(self).data_as<TypedArrayData>()->fixed_length;
  // When the receiver follows its buffer's size and no end was given, the length argument is left
  // out, so that the new view can follow the buffer too.
  if (!tracking || !args[1].is_undefined())
    ctor_args.push_back(JsValue::number(static_cast<double>(end > start ? end - start : 0)));
  ValidatedTypedArray made = JS_TRY(typed_array_species_create(interp, v, std::move(ctor_args)));
  return JsValue::object(made.typed_array);
}

// ---- sorting

// The numeric order of typed arrays: NaN last, -0 before +0.
template <typename T>
bool number_less(T a, T b) {
  // std::sort needs a strict weak ordering, which plain < does not give once NaN is present. Here
  // all NaNs count as equal to each other and greater than every number.
  if (std::isnan(a)) return false;
  if (std::isnan(b)) return true;
  if (a < b) return true;
  if (a > b) return false;
  // Only equal numbers get this far, and the sign bit tells the two zeros apart.
  return std::signbit(a) && !std::signbit(b);
}

// The raw bits do not sort as integers, because the sign is the top bit: every negative half would
// come after the positive ones.
bool half_less(uint16_t a, uint16_t b) { return number_less(f16_to_f64(a), f16_to_f64(b)); }

template <typename T, typename Less>
void sort_raw(uint8_t* base, uint64_t n, Less less) {
  T* p = reinterpret_cast<T*>(base);  // element offsets are multiples of the element size
  // Not a stable sort, which does not show here: elements that compare equal represent the same
  // number, or are all NaN.
  std::sort(p, p + n, less);
}

// Small integers sorted by counting them: one pass to count each value,
// one to write them back in order.
template <typename T>
void count_sort(uint8_t* base, uint64_t n) {
  constexpr size_t kValues = size_t{1} << (8 * sizeof(T));
  std::vector<uint64_t> counts(kValues);
  T* p = reinterpret_cast<T*>(base);
  // The cast to unsigned keeps the table index in range: an int8_t of -1 counts in slot 255.
  for (uint64_t i = 0; i < n; ++i) ++counts[static_cast<std::make_unsigned_t<T>>(p[i])];
  // Signed types start at their most negative value.
  const size_t first = std::is_signed_v<T> ? kValues / 2 : 0;
  uint64_t at = 0;
  for (size_t k = 0; k < kValues; ++k) {
    // Starts at the lowest value and wraps once. For int8_t, k = 0 is slot 128, which is -128, k =
    // 128 is slot 0, and k = 255 is slot 127.
    const size_t value = (first + k) % kValues;
    std::fill_n(p + at, counts[value], static_cast<T>(static_cast<std::make_unsigned_t<T>>(value)));
    at += counts[value];
  }
}

// The values a counting sort of type `t` counts, or 0 where comparing
// costs less: floats and wide integers, and arrays shorter than the table.
uint64_t counted_values(ElementType t, uint64_t n) {
  // charge_sort and sort_elements both ask this function, so the price always matches the
  // algorithm that runs. Change the choice here and nowhere else.
  uint64_t values = 0;
  switch (t) {
    case ElementType::Int8: case ElementType::Uint8: case ElementType::Uint8Clamped: values = 256; break;
    case ElementType::Int16: case ElementType::Uint16: values = 65536; break;
    default: return 0;
  }
  // 256 Int8 elements are counted, 255 are compared. The test also keeps the table from being
  // larger than the array it sorts.
  return n >= values ? values : 0;
}

// Sorts `n` elements of type `t` at `base` in place, in the default order.
void sort_elements(uint8_t* base, uint64_t n, ElementType t) {
  // Only the 8-bit and 16-bit integer kinds get in, so the default case below stands for the two
  // unsigned byte kinds.
  if (counted_values(t, n) != 0) {
    switch (t) {
      case ElementType::Int8: count_sort<int8_t>(base, n); return;
      case ElementType::Int16: count_sort<int16_t>(base, n); return;
      case ElementType::Uint16: count_sort<uint16_t>(base, n); return;
      default: count_sort<uint8_t>(base, n); return;
    }
  }
  switch (t) {
    case ElementType::Int8: sort_raw<int8_t>(base, n, std::less<>()); break;
    case ElementType::Uint8: case ElementType::Uint8Clamped: sort_raw<uint8_t>(base, n, std::less<>()); break;
    case ElementType::Int16: sort_raw<int16_t>(base, n, std::less<>()); break;
    case ElementType::Uint16: sort_raw<uint16_t>(base, n, std::less<>()); break;
    case ElementType::Int32: sort_raw<int32_t>(base, n, std::less<>()); break;
    case ElementType::Uint32: sort_raw<uint32_t>(base, n, std::less<>()); break;
    case ElementType::Float16: sort_raw<uint16_t>(base, n, half_less); break;
    case ElementType::Float32: sort_raw<float>(base, n, number_less<float>); break;
    case ElementType::Float64: sort_raw<double>(base, n, number_less<double>); break;
    case ElementType::BigInt64: sort_raw<int64_t>(base, n, std::less<>()); break;
    case ElementType::BigUint64: sort_raw<uint64_t>(base, n, std::less<>()); break;
  }
}

// The steps of sorting n elements: by counting, two passes over the
// elements and one over the table, a step per 32; by comparing, n log n
// comparisons, a step per 16.
Result<void> charge_sort(Interp& interp, uint64_t n, ElementType t) {
  // For 65536 Int16 elements this is (131072 + 65536) / 32 = 6144 steps.
  if (uint64_t values = counted_values(t, n)) return charge_steps(interp, (2 * n + values) / 32);
  // Rounds the logarithm up: for n = 1000, bit_width(999) is 10, and the charge is 62 * 10 + 10 =
  // 630. Adding log keeps the charge above zero for tiny arrays.
  uint64_t log = n > 1 ? std::bit_width(n - 1) : 1;
  return charge_steps(interp, n / 16 * log + log);
}

// Three outcomes: an empty optional for the default order, a function to call, or a TypeError.
// null is refused like any other non-function.
Result<std::optional<FunctionId>> comparator_arg(const JsValue& v, std::string_view method) {
  if (v.is_undefined()) return std::optional<FunctionId>();
  if (!v.is_function())
    return type_error(fmt::format("TypedArray.prototype.{} comparator must be a function", method));
  return std::optional<FunctionId>(v.as_function());
}

// The elements sorted by a comparator, as values (every element takes part
// in at least one comparison, so the list is paid for before it is made).
Result<std::vector<JsValue>> sorted_by_comparator(Interp& interp, const ValidatedTypedArray& v, FunctionId cmp) {
  JS_CHECK(charge_steps(interp, v.length));
  std::vector<JsValue> values;
  values.reserve(v.length);
  // A snapshot taken before the comparator first runs, so whatever the comparator does to the
  // array cannot disturb the sort.
  for (uint64_t k = 0; k < v.length; ++k) values.push_back(get_element(interp, v.buffer, v.byte_offset, v.type, k));
  JS_CHECK(array_impl::merge_sort(interp, cmp, values));
  return values;
}

// The comparator is checked before the receiver, so a bad comparator is reported first even on a
// wrong receiver.
Completion ta_sort(Interp& interp, const JsValue& this_value, Args args) {
  auto cmp = JS_TRY(comparator_arg(args[0], "sort"));
  ValidatedTypedArray v = JS_TRY(validate_typed_array(interp, this_value, "sort"));
  if (!cmp) {
    JS_CHECK(charge_sort(interp, v.length, v.type));
    // Sorts directly in the buffer, which is possible because the default order runs no script.
    if (v.length > 1) sort_elements(live_bytes(interp, v.buffer).data() + v.byte_offset, v.length, v.type);
    return this_value;
  }
  // An exception from the comparator returns here, before anything is written back, so sort itself
  // leaves the array's elements as they were.
  std::vector<JsValue> values = JS_TRY(sorted_by_comparator(interp, v, *cmp));
  // The comparator may have detached or shrunk the buffer: what no longer
  // fits is dropped.
  for (uint64_t k = 0; k < values.size(); ++k)
    if (is_valid_integer_index(interp, v.typed_array, static_cast<double>(k)))
      set_element(interp, v.buffer, v.byte_offset, v.type, k, values[k]);
  return this_value;
}

Completion ta_to_sorted(Interp& interp, const JsValue& this_value, Args args) {
  auto cmp = JS_TRY(comparator_arg(args[0], "toSorted"));
  ValidatedTypedArray v = JS_TRY(validate_typed_array(interp, this_value, "toSorted"));
  ValidatedTypedArray a = JS_TRY(create_same_type(interp, v, v.length));
  if (!cmp) {
    JS_CHECK(charge_sort(interp, v.length, v.type));
    std::span<uint8_t> from = live_bytes(interp, v.buffer);
    std::span<uint8_t> to = live_bytes(interp, a.buffer);
    uint64_t bytes = v.length << element_shift(v.type);
    // Sorting happens in the new array's own buffer, so the receiver is left untouched.
    if (bytes > 0) std::memcpy(to.data(), from.data() + v.byte_offset, bytes);
    if (v.length > 1) sort_elements(to.data(), v.length, v.type);
    return JsValue::object(a.typed_array);
  }
  std::vector<JsValue> values = JS_TRY(sorted_by_comparator(interp, v, *cmp));
  // Offset 0 is right because the result has a fresh buffer of its own. Script has had no access
  // to that array, so the writes need no validity test.
  for (uint64_t k = 0; k < values.size(); ++k) set_element(interp, a.buffer, 0, a.type, k, values[k]);
  return JsValue::object(a.typed_array);
}

Completion ta_to_reversed(Interp& interp, const JsValue& this_value, Args) {
  ValidatedTypedArray v = JS_TRY(validate_typed_array(interp, this_value, "toReversed"));
  ValidatedTypedArray a = JS_TRY(create_same_type(interp, v, v.length));
  JS_CHECK(charge_elements(interp, v.length));
  uint32_t size = element_size(v.type);
  const uint8_t* from = live_bytes(interp, v.buffer).data() + v.byte_offset;
  uint8_t* to = live_bytes(interp, a.buffer).data();
  // With 4 elements, result 0 takes source 3 and result 3 takes source 0. The buffers are
  // separate, and no script runs after validation, so both pointers hold.
  for (uint64_t k = 0; k < v.length; ++k) std::memcpy(to + k * size, from + (v.length - 1 - k) * size, size);
  return JsValue::object(a.typed_array);
}

Completion ta_with(Interp& interp, const JsValue& this_value, Args args) {
  ValidatedTypedArray v = JS_TRY(validate_typed_array(interp, this_value, "with"));
  uint64_t len = v.length;
  double rel = JS_TRY(to_integer_or_infinity(interp, args[0]));
  // Negative indexes count from the length on entry: with 5 elements, -1 gives 4.
  double actual = rel >= 0 ? rel : static_cast<double>(len) + rel;
  JsValue value = JS_TRY(to_element_numeric(interp, v.type, args[1]));
  // Tested only after the value is converted, because that conversion may shrink the buffer. An
  // index that was valid on entry can therefore still end in this RangeError.
  if (!is_valid_integer_index(interp, v.typed_array, actual))
    return range_error("TypedArray.prototype.with index is out of range");
  ValidatedTypedArray a = JS_TRY(create_same_type(interp, v, len));
  JS_CHECK(charge_elements(interp, len));
  auto index = static_cast<uint64_t>(actual);
  for (uint64_t k = 0; k < len; ++k) {
    // The source may have become shorter than len during the conversions, so its elements are read
    // with a fresh bounds test, while the result keeps the length on entry.
    JsValue e = k == index ? value : element_or_undefined(interp, v.typed_array, k);
    JS_CHECK(store(interp, a.typed_array, k, e));
  }
  return JsValue::object(a.typed_array);
}

}  // namespace

// Adds its methods to the prototype that install_typed_array_prototype is filling, and is called
// from there.
void install_typed_array_writers(Interp& interp, ObjId proto) {
  static constexpr MethodRow methods[] = {
      {"copyWithin", native<ta_copy_within>, 2},
      {"fill", native<ta_fill>, 1},
      {"reverse", native<ta_reverse>, 0},
      {"set", native<ta_set>, 1},
      {"slice", native<ta_slice>, 2},
      {"sort", native<ta_sort>, 1},
      {"subarray", native<ta_subarray>, 2},
      {"toReversed", native<ta_to_reversed>, 0},
      {"toSorted", native<ta_to_sorted>, 1},
      {"with", native<ta_with>, 2},
  };
  install_methods(interp, proto, methods);
}

}  // namespace js
