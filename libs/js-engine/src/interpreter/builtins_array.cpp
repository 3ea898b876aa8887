// Array.isArray and the Array.prototype natives. Every native works on any
// object through its internal methods: elements are reached by their
// decimal index keys, so holes, inherited elements, accessors and
// array-likes behave as the generic algorithms say.
#include "builtins_array.hpp"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <string>
#include <vector>

#include "eval_internal.hpp"
#include "js/engine.hpp"
#include "js/object.hpp"
#include "js/value_convert.hpp"

namespace js {
namespace {

// Largest integer up to which every whole number is exact in a double. Lengths are held as
// uint64_t here but leave as JS numbers, so lengths are clamped or checked against this before any
// arithmetic result is written back.
constexpr uint64_t kMaxSafeLength = 9'007'199'254'740'991ull;  // 2^53 - 1

// ---- shared helpers

JsValue arg(const JsValue* args, size_t argc, size_t i) { return i < argc ? args[i] : JsValue::undefined(); }

// The decimal text of an index.
std::string index_key(uint64_t k) {
  // Twenty digits are enough for the largest uint64_t, so to_chars cannot run out of room and its
  // error code can be ignored.
  char buf[24];
  auto [end, ec] = std::to_chars(buf, buf + sizeof buf, k);
  (void)ec;
  // to_chars writes no terminating zero, so the string is built from the range up to end.
  return std::string(buf, end);
}

// ToObject for the receiver: objects pass; undefined and null fail;
// primitives are read through their prototypes as they are.
Completion to_object_receiver(const JsValue& v) {
  // The value comes back unboxed, so callers that return the receiver, such as fill or sort, hand
  // back exactly what was passed in.
  if (v.is_nullish()) return type_error("Cannot convert undefined or null to object");
  return v;
}

// Converts an argument to a whole number held in a double, so both infinities survive for the
// callers to clamp. NaN, which a missing argument converts to, becomes 0.
Result<double> to_integer_or_infinity(Interp& interp, const JsValue& v) {
  double x = JS_TRY(to_number(interp, v));
  if (std::isnan(x)) return 0.0;
  if (std::isinf(x)) return x;
  x = std::trunc(x);
  // Truncating -0.5 gives -0.0; this turns it into plain 0.
  return x == 0 ? 0.0 : x;
}

// Reads and converts `length` once. The natives keep the result as a snapshot, so a callback that
// grows or shrinks the object does not change how many indices the loop covers. Both the read and
// the conversion can run script and fail.
Result<uint64_t> length_of_array_like(Interp& interp, const JsValue& o) {
  JsValue v = JS_TRY(get_v(interp, o, "length"));
  double x = JS_TRY(to_number(interp, v));
  // Written as a negated comparison so that NaN lands here too, along with zero and negative
  // lengths.
  if (!(x > 0)) return uint64_t{0};
  x = std::trunc(x);
  // Clamping comes before the cast because converting an infinite or too large double to uint64_t
  // is undefined behaviour. A length of 3.7 gives 3, and Infinity gives kMaxSafeLength.
  if (x >= static_cast<double>(kMaxSafeLength)) return kMaxSafeLength;
  return static_cast<uint64_t>(x);
}

// A relative position against a length: negative counts from the end.
uint64_t resolve_relative_index(double r, uint64_t len) {
  // The result is in 0..len, with len itself meaning past the end. With len 5, -2 gives 3, -9
  // gives 0 and 9 gives 5; the infinities clamp to 0 and 5. Because of the clamp the cast back is
  // in range.
  double l = static_cast<double>(len);
  double out = r < 0 ? std::max(l + r, 0.0) : std::min(r, l);
  return static_cast<uint64_t>(out);
}

// DeletePropertyOrThrow: proxies through their trap, other objects directly
// in the heap; a refused deletion is a TypeError.
Result<void> delete_property_or_throw(Interp& interp, const JsValue& target, const std::string& key) {
  // Each deletion is charged as a step, so the long deletion loops in splice, shift and sort are
  // counted and can stop with the error that charge_step returns.
  JS_CHECK(charge_step(interp));
  bool ok = true;
  // Proxies are tested first so that their trap decides the outcome instead of a direct heap
  // deletion.
  if (auto proxy = as_proxy(interp, target)) {
    ok = JS_TRY(delete_property(interp, *proxy, PropertyKey(std::string_view(key))));
  } else if (target.is_object()) {
    ok = delete_str_property(interp.heap, target.as_object(), key);
  }
  if (!ok) return type_error("Cannot delete property '" + key + "'");
  return {};
}

// ArraySpeciesCreate: a non-array source gives a plain Array; an array's
// `constructor` and its Symbol.species pick the constructor. Until
// constructors can be called from natives, a constructor function found
// there also yields a plain Array.
Completion array_species_create(Interp& interp, const JsValue& source, uint64_t length) {
  // The length only sizes the result; the callers fill in the elements themselves. map, slice and
  // splice pass the expected count, while filter and concat start from 0.
  if (!JS_TRY(is_array(interp, source))) return array_create(interp, length);
  JsValue c = JS_TRY(get_v(interp, source, "constructor"));
  if (c.is_object_like()) {
    c = JS_TRY(get_v_symbol(interp, c, interp.well_known(WellKnown::Species)));
    // A null species means the same as none, so it falls into the plain Array case below.
    if (c.is_null()) c = JsValue::undefined();
  }
  // Anything left over is a TypeError: an array whose `constructor` is the number 5 skips the
  // species lookup and ends at the error.
  if (c.is_undefined() || c.is_function()) return array_create(interp, length);
  return type_error("Array species is not a constructor");
}

// The cast is exact because callers keep len at or below kMaxSafeLength. A refused write is
// reported as an error, which is how a mutator on an object with a fixed length fails.
Result<void> set_length(Interp& interp, const JsValue& o, uint64_t len) {
  return set_or_throw(interp, o, "length", JsValue::number(static_cast<double>(len)));
}

// Creates an own property on a result array instead of assigning to it, so a setter inherited from
// a prototype is not triggered by map, filter, slice, splice or concat.
Result<void> define_on_result(Interp& interp, const JsValue& a, const std::string& key, JsValue v) {
  bool ok = JS_TRY(create_data_property(interp, a, PropertyKey(std::string_view(key)), std::move(v)));
  if (!ok) return type_error("Cannot create property '" + key + "'");
  return {};
}

Result<FunctionId> require_callback(const JsValue* args, size_t argc, std::string_view name) {
  if (argc == 0 || !args[0].is_function()) return type_error(std::string(name) + " requires a callback function");
  return args[0].as_function();
}

// Calls a callback with the usual element, index, object triple. The list lives in this frame, so
// the span stays valid for the whole call.
Completion call3(Interp& interp, FunctionId f, const JsValue& this_arg, JsValue a, JsValue b, JsValue c) {
  JsValue list[3] = {std::move(a), std::move(b), std::move(c)};
  return call_value(interp, f, this_arg, std::span<const JsValue>(list, 3));
}

// The equality of includes: NaN equals NaN, and since numbers are compared with ==, +0 equals -0.
// Values that are not both numbers go to same_value.
bool same_value_zero(const JsValue& a, const JsValue& b) {
  if (a.is_number() && b.is_number()) {
    double x = a.as_number(), y = b.as_number();
    if (std::isnan(x) && std::isnan(y)) return true;
    return x == y;
  }
  return same_value(a, b);
}

// ---- callback iteration

enum class Each : uint8_t { ForEach, Map, Filter, Some, Every };

// One loop serves five natives, and `kind` decides what is done with each callback result. The
// receiver, length, callback and result array are settled in that order before the first visit,
// because each step can fail or run script and the order is visible to it.
Completion iterate(Interp& interp, const JsValue& this_value, const JsValue* args, size_t argc, Each kind,
                   std::string_view name) {
  // 1-2. O and len.
  JsValue o = JS_TRY(to_object_receiver(this_value));
  uint64_t len = JS_TRY(length_of_array_like(interp, o));
  // 3. The callback must be callable, even when nothing would be visited.
  FunctionId f = JS_TRY(require_callback(args, argc, name));
  JsValue this_arg = arg(args, argc, 1);
  // 4. The result of map and filter.
  JsValue a;
  // map's result gets the full length up front, so holes in the source stay holes at the same
  // positions. filter starts empty and is packed through `to`.
  if (kind == Each::Map) a = JS_TRY(array_species_create(interp, o, len));
  if (kind == Each::Filter) a = JS_TRY(array_species_create(interp, o, 0));
  uint64_t to = 0;
  // 5. Visit each present index in order.
  for (uint64_t k = 0; k < len; ++k) {
    std::string pk = index_key(k);
    // Presence is tested just before each read, not in advance, so an element the callback deletes
    // ahead of the loop is skipped, and one it adds below len is visited.
    if (!JS_TRY(has_property(interp, o, pk))) continue;
    JsValue v = JS_TRY(get_v(interp, o, pk));
    // v is passed by copy because filter still needs the original element after the call.
    JsValue r = JS_TRY(call3(interp, f, this_arg, v, JsValue::number(static_cast<double>(k)), o));
    switch (kind) {
      case Each::ForEach: break;
      case Each::Map: JS_CHECK(define_on_result(interp, a, pk, std::move(r))); break;
      case Each::Filter:
        // `to` advances only on a kept element: filtering [5, 6, 7] for odd values writes 5 at 0
        // and 7 at 1. The element is stored, not the callback's result.
        if (to_boolean(r)) JS_CHECK(define_on_result(interp, a, index_key(to++), std::move(v)));
        break;
      case Each::Some:
        // some stops at the first truthy result and every at the first falsy one, so the callback
        // does not run for later indices.
        if (to_boolean(r)) return JsValue::boolean(true);
        break;
      case Each::Every:
        if (!to_boolean(r)) return JsValue::boolean(false);
        break;
    }
  }
  // Reached when no early return happened. On an empty or all-hole source, some therefore gives
  // false and every gives true.
  switch (kind) {
    case Each::ForEach: return JsValue::undefined();
    case Each::Map:
    case Each::Filter: return a;
    case Each::Some: return JsValue::boolean(false);
    case Each::Every: return JsValue::boolean(true);
  }
  return JsValue::undefined();
}

// The wrappers here and below adapt the shared implementations to the native function signature:
// the outcome, value or error, is stored through r, t is the receiver, and a and n are the
// arguments and their count.
void array_for_each(Completion& r, Interp& i, JsValue t, const JsValue* a, size_t n) {
  r = iterate(i, t, a, n, Each::ForEach, "Array.prototype.forEach");
}
void array_map(Completion& r, Interp& i, JsValue t, const JsValue* a, size_t n) {
  r = iterate(i, t, a, n, Each::Map, "Array.prototype.map");
}
void array_filter(Completion& r, Interp& i, JsValue t, const JsValue* a, size_t n) {
  r = iterate(i, t, a, n, Each::Filter, "Array.prototype.filter");
}
void array_some(Completion& r, Interp& i, JsValue t, const JsValue* a, size_t n) {
  r = iterate(i, t, a, n, Each::Some, "Array.prototype.some");
}
void array_every(Completion& r, Interp& i, JsValue t, const JsValue* a, size_t n) {
  r = iterate(i, t, a, n, Each::Every, "Array.prototype.every");
}

// Shared fold for reduce and reduceRight. Both phases, finding a first accumulator and folding the
// rest, draw indices from the same counter, so the element used as the start is not folded a
// second time.
Completion reduce(Interp& interp, const JsValue& this_value, const JsValue* args, size_t argc, bool right) {
  // 1-3. O, len and the callback.
  JsValue o = JS_TRY(to_object_receiver(this_value));
  uint64_t len = JS_TRY(length_of_array_like(interp, o));
  FunctionId f = JS_TRY(require_callback(args, argc, right ? "Array.prototype.reduceRight" : "Array.prototype.reduce"));
  constexpr std::string_view kEmpty = "Reduce of empty array with no initial value";
  // 4. With len 0 there must be an initial value.
  if (len == 0 && argc < 2) return type_error(kEmpty);
  // Indices are walked as a count of remaining positions so reduceRight
  // needs no signed index.
  uint64_t remaining = len;
  // Gives the next index and uses up one position, so it must only be called while remaining is
  // above 0. With len 3, `done` runs 0, 1, 2, which is the index for reduce, while reduceRight
  // gets 2, 1, 0.
  auto next_index = [&]() { uint64_t done = len - remaining--; return right ? len - 1 - done : done; };
  JsValue acc;
  // The argument count is tested, not the value, so an explicitly passed undefined is a real
  // initial value.
  if (argc >= 2) {
    acc = args[1];
  } else {
    // 5. Otherwise the first present element is the accumulator.
    bool found = false;
    while (remaining > 0 && !found) {
      std::string pk = index_key(next_index());
      if (JS_TRY(has_property(interp, o, pk))) {
        acc = JS_TRY(get_v(interp, o, pk));
        found = true;
      }
    }
    // A non-zero length is not enough: an object with length 3 and no elements also ends up here.
    if (!found) return type_error(kEmpty);
  }
  // 6. Fold the remaining present elements.
  while (remaining > 0) {
    uint64_t k = next_index();
    std::string pk = index_key(k);
    // The index is already consumed by next_index, so `continue` moves past the hole without
    // looping on it.
    if (!JS_TRY(has_property(interp, o, pk))) continue;
    JsValue v = JS_TRY(get_v(interp, o, pk));
    // acc is copied into the list and replaced only after the call succeeds. The callback gets the
    // accumulator, element, index and object, with undefined as its `this`.
    JsValue list[4] = {acc, std::move(v), JsValue::number(static_cast<double>(k)), o};
    acc = JS_TRY(call_value(interp, f, JsValue::undefined(), std::span<const JsValue>(list, 4)));
  }
  return acc;
}

void array_reduce(Completion& r, Interp& i, JsValue t, const JsValue* a, size_t n) { r = reduce(i, t, a, n, false); }
void array_reduce_right(Completion& r, Interp& i, JsValue t, const JsValue* a, size_t n) {
  r = reduce(i, t, a, n, true);
}

// find and its siblings visit every index, holes included (read as
// undefined); the Last forms walk down from len - 1.
Completion find(Interp& interp, const JsValue& this_value, const JsValue* args, size_t argc, bool want_index,
                bool from_end, std::string_view name) {
  // Unlike iterate, this loop makes no presence test, so a callback on an object with length 2 and
  // no elements still runs twice, with undefined each time.
  JsValue o = JS_TRY(to_object_receiver(this_value));
  uint64_t len = JS_TRY(length_of_array_like(interp, o));
  FunctionId f = JS_TRY(require_callback(args, argc, name));
  JsValue this_arg = arg(args, argc, 1);
  for (uint64_t step = 0; step < len; ++step) {
    // Counting steps upward and deriving the index avoids an unsigned loop that would have to go
    // below zero. With len 4 the backward walk gives 3, 2, 1, 0.
    uint64_t k = from_end ? len - 1 - step : step;
    JsValue v = JS_TRY(get_v(interp, o, index_key(k)));
    JsValue kn = JsValue::number(static_cast<double>(k));
    JsValue r = JS_TRY(call3(interp, f, this_arg, v, kn, o));
    // v and kn were copied into the call, so they still hold what the callback saw, even if it
    // changed the element meanwhile.
    if (to_boolean(r)) return want_index ? kn : v;
  }
  return want_index ? JsValue::number(-1) : JsValue::undefined();
}

void array_find(Completion& r, Interp& i, JsValue t, const JsValue* a, size_t n) {
  r = find(i, t, a, n, false, false, "Array.prototype.find");
}
void array_find_index(Completion& r, Interp& i, JsValue t, const JsValue* a, size_t n) {
  r = find(i, t, a, n, true, false, "Array.prototype.findIndex");
}
void array_find_last(Completion& r, Interp& i, JsValue t, const JsValue* a, size_t n) {
  r = find(i, t, a, n, false, true, "Array.prototype.findLast");
}
void array_find_last_index(Completion& r, Interp& i, JsValue t, const JsValue* a, size_t n) {
  r = find(i, t, a, n, true, true, "Array.prototype.findLastIndex");
}

// ---- search

// The start position of indexOf and includes: fromIndex relative to len.
Result<uint64_t> search_start(Interp& interp, const JsValue* args, size_t argc, uint64_t len) {
  // A missing fromIndex becomes 0 through the NaN rule, so the search covers everything. With len
  // 5, -2 starts at 3, and 7 starts at 5, where the callers' loops do not run.
  double n = JS_TRY(to_integer_or_infinity(interp, arg(args, argc, 1)));
  return resolve_relative_index(n, len);
}

Completion index_of_impl(Interp& interp, const JsValue& this_value, const JsValue* args, size_t argc) {
  JsValue o = JS_TRY(to_object_receiver(this_value));
  uint64_t len = JS_TRY(length_of_array_like(interp, o));
  // Returning before search_start means that for an empty receiver fromIndex is not converted, so
  // no script attached to it runs.
  if (len == 0) return JsValue::number(-1);
  uint64_t k = JS_TRY(search_start(interp, args, argc, len));
  JsValue target = arg(args, argc, 0);
  for (; k < len; ++k) {
    std::string pk = index_key(k);
    // Holes are skipped, so searching for undefined does not match them. includes reads them as
    // undefined and does match.
    if (!JS_TRY(has_property(interp, o, pk))) continue;
    JsValue v = JS_TRY(get_v(interp, o, pk));
    // Strict equality makes NaN unfindable here, while includes finds it through same_value_zero.
    if (strict_equals(v, target)) return JsValue::number(static_cast<double>(k));
  }
  return JsValue::number(-1);
}

Completion includes_impl(Interp& interp, const JsValue& this_value, const JsValue* args, size_t argc) {
  JsValue o = JS_TRY(to_object_receiver(this_value));
  uint64_t len = JS_TRY(length_of_array_like(interp, o));
  if (len == 0) return JsValue::boolean(false);
  uint64_t k = JS_TRY(search_start(interp, args, argc, len));
  JsValue target = arg(args, argc, 0);
  for (; k < len; ++k) {
    JsValue v = JS_TRY(get_v(interp, o, index_key(k)));
    if (same_value_zero(v, target)) return JsValue::boolean(true);
  }
  return JsValue::boolean(false);
}

// lastIndexOf: fromIndex (len - 1 when not passed) counts from the end when
// negative; the walk goes down and tests presence before reading.
Completion last_index_of_impl(Interp& interp, const JsValue& this_value, const JsValue* args, size_t argc) {
  JsValue o = JS_TRY(to_object_receiver(this_value));
  uint64_t len = JS_TRY(length_of_array_like(interp, o));
  if (len == 0) return JsValue::number(-1);
  // The count matters: an omitted fromIndex starts at the last element, but an explicit undefined
  // converts to 0 and leaves only index 0 to test.
  double from = argc >= 2 ? JS_TRY(to_integer_or_infinity(interp, args[1])) : static_cast<double>(len) - 1;
  double start = from < 0 ? static_cast<double>(len) + from : std::min(from, static_cast<double>(len) - 1);
  // With len 3, a fromIndex of -5 gives -2 and nothing to search. Negative infinity also stops
  // here, before the cast to an unsigned type.
  if (start < 0) return JsValue::number(-1);
  JsValue target = arg(args, argc, 0);
  // The test decrements k before the body uses it, hence the + 1: a start of 2 visits 2, 1, 0 and
  // then ends, without an unsigned index having to go negative.
  for (uint64_t k = static_cast<uint64_t>(start) + 1; k-- > 0;) {
    std::string pk = index_key(k);
    if (!JS_TRY(has_property(interp, o, pk))) continue;
    JsValue v = JS_TRY(get_v(interp, o, pk));
    if (strict_equals(v, target)) return JsValue::number(static_cast<double>(k));
  }
  return JsValue::number(-1);
}

// at: a relative index, negative counting from the end.
Completion at_impl(Interp& interp, const JsValue& this_value, const JsValue* args, size_t argc) {
  JsValue o = JS_TRY(to_object_receiver(this_value));
  uint64_t len = JS_TRY(length_of_array_like(interp, o));
  double rel = JS_TRY(to_integer_or_infinity(interp, arg(args, argc, 0)));
  double k = rel >= 0 ? rel : static_cast<double>(len) + rel;
  // Out of range is not clamped here, unlike in slice: with len 4, -1 reads index 3 but -5 and 4
  // both give undefined. The test is done on doubles, so infinities are rejected before the cast.
  if (k < 0 || k >= static_cast<double>(len)) return JsValue::undefined();
  return get_v(interp, o, index_key(static_cast<uint64_t>(k)));
}

void array_at(Completion& r, Interp& i, JsValue t, const JsValue* a, size_t n) { r = at_impl(i, t, a, n); }
void array_last_index_of(Completion& r, Interp& i, JsValue t, const JsValue* a, size_t n) {
  r = last_index_of_impl(i, t, a, n);
}
void array_index_of(Completion& r, Interp& i, JsValue t, const JsValue* a, size_t n) { r = index_of_impl(i, t, a, n); }
void array_includes(Completion& r, Interp& i, JsValue t, const JsValue* a, size_t n) { r = includes_impl(i, t, a, n); }

// ---- join and toString

Completion join_impl(Interp& interp, const JsValue& this_value, const JsValue* args, size_t argc) {
  // 1-2. O and len.
  JsValue o = JS_TRY(to_object_receiver(this_value));
  uint64_t len = JS_TRY(length_of_array_like(interp, o));
  // 3. The separator: "," when absent or undefined.
  JsValue sep_arg = arg(args, argc, 0);
  // The separator is converted once, before any element is read, so script in its conversion runs
  // first, and runs even when len is 0.
  JsString sep = sep_arg.is_undefined() ? JsString(",") : JS_TRY(to_js_string(interp, sep_arg));
  // 4. Each element's text, nullish as the empty text, within the string limit.
  std::string out;
  for (uint64_t k = 0; k < len; ++k) {
    // The separator goes in before the nullish test, so empty positions still show: [1, null, 3]
    // gives "1,,3".
    if (k > 0) {
      if (out.size() + sep.byte_size() > kMaxStringBytes) return range_error("Invalid string length");
      out += sep.view();
    }
    JsValue v = JS_TRY(get_v(interp, o, index_key(k)));
    if (v.is_nullish()) continue;
    JsString s = JS_TRY(to_js_string(interp, v));
    // Checked before appending, so the text never grows past kMaxStringBytes. The limit counts
    // bytes, not characters.
    if (out.size() + s.byte_size() > kMaxStringBytes) return range_error("Invalid string length");
    out += s.view();
  }
  return JsValue::string(JsString(out));
}

void array_join(Completion& r, Interp& i, JsValue t, const JsValue* a, size_t n) { r = join_impl(i, t, a, n); }

// `join` is looked up on the receiver itself, so an overridden join is honoured and array-likes
// work. It is called without arguments and so picks its own default separator.
Completion to_string_impl(Interp& interp, const JsValue& this_value) {
  JsValue o = JS_TRY(to_object_receiver(this_value));
  JsValue func = JS_TRY(get_v(interp, o, "join"));
  if (func.is_function()) return call_value(interp, func.as_function(), o, {});
  // No callable join: Object.prototype.toString's text.
  JsValue fallback = JS_TRY(get_v(interp, JsValue::object(*interp.intrinsics[Intrinsic::ObjectPrototype]), "toString"));
  if (fallback.is_function()) return call_value(interp, fallback.as_function(), o, {});
  return JsValue::string("[object Object]");
}

void array_to_string(Completion& r, Interp& i, JsValue t, const JsValue*, size_t) { r = to_string_impl(i, t); }

// ---- mutators

Completion push_impl(Interp& interp, const JsValue& this_value, const JsValue* args, size_t argc) {
  JsValue o = JS_TRY(to_object_receiver(this_value));
  uint64_t len = JS_TRY(length_of_array_like(interp, o));
  // len is at most kMaxSafeLength, so the sum cannot wrap a uint64_t. The check comes before the
  // first write, so a push that is too long changes nothing.
  if (len + argc > kMaxSafeLength)
    return type_error("Pushing this many elements onto the array would exceed the maximum length");
  // Arguments are written upward from the old end. If one write fails, the earlier ones stay in
  // place.
  for (size_t j = 0; j < argc; ++j) JS_CHECK(set_or_throw(interp, o, index_key(len + j), args[j]));
  JS_CHECK(set_length(interp, o, len + argc));
  return JsValue::number(static_cast<double>(len + argc));
}

Completion pop_impl(Interp& interp, const JsValue& this_value) {
  JsValue o = JS_TRY(to_object_receiver(this_value));
  uint64_t len = JS_TRY(length_of_array_like(interp, o));
  if (len == 0) {
    // The length is written even when nothing is removed, so an array-like without a usable
    // `length` ends up with 0, and a receiver that refuses the write gives an error.
    JS_CHECK(set_length(interp, o, 0));
    return JsValue::undefined();
  }
  std::string pk = index_key(len - 1);
  // The element is read before it is deleted, and the length shrinks only after the deletion
  // succeeds; a refused deletion leaves the length as it was.
  JsValue element = JS_TRY(get_v(interp, o, pk));
  JS_CHECK(delete_property_or_throw(interp, o, pk));
  JS_CHECK(set_length(interp, o, len - 1));
  return element;
}

Completion shift_impl(Interp& interp, const JsValue& this_value) {
  JsValue o = JS_TRY(to_object_receiver(this_value));
  uint64_t len = JS_TRY(length_of_array_like(interp, o));
  if (len == 0) {
    JS_CHECK(set_length(interp, o, 0));
    return JsValue::undefined();
  }
  JsValue first = JS_TRY(get_v(interp, o, "0"));
  // Walks upward so that each slot is read before it is overwritten. A hole moves down as a hole
  // by deleting its target: with a, hole, c, index 0 is deleted, index 1 gets c, and index 2 is
  // removed after the loop.
  for (uint64_t k = 1; k < len; ++k) {
    std::string from = index_key(k), to = index_key(k - 1);
    if (JS_TRY(has_property(interp, o, from))) {
      JsValue v = JS_TRY(get_v(interp, o, from));
      JS_CHECK(set_or_throw(interp, o, to, std::move(v)));
    } else {
      JS_CHECK(delete_property_or_throw(interp, o, to));
    }
  }
  JS_CHECK(delete_property_or_throw(interp, o, index_key(len - 1)));
  JS_CHECK(set_length(interp, o, len - 1));
  return first;
}

Completion unshift_impl(Interp& interp, const JsValue& this_value, const JsValue* args, size_t argc) {
  JsValue o = JS_TRY(to_object_receiver(this_value));
  uint64_t len = JS_TRY(length_of_array_like(interp, o));
  if (argc > 0) {
    if (len + argc > kMaxSafeLength)
      return type_error("Unshifting this many elements onto the array would exceed the maximum length");
    // Walks downward because elements move up: going upward would overwrite values not yet read.
    // With len 3 and two arguments, 2 goes to 4, 1 to 3 and 0 to 2, leaving 0 and 1 for the new
    // items.
    for (uint64_t k = len; k > 0; --k) {
      std::string from = index_key(k - 1), to = index_key(k + argc - 1);
      if (JS_TRY(has_property(interp, o, from))) {
        JsValue v = JS_TRY(get_v(interp, o, from));
        JS_CHECK(set_or_throw(interp, o, to, std::move(v)));
      } else {
        JS_CHECK(delete_property_or_throw(interp, o, to));
      }
    }
    for (size_t j = 0; j < argc; ++j) JS_CHECK(set_or_throw(interp, o, index_key(j), args[j]));
  }
  // Runs with no arguments too, when it rewrites the length unchanged.
  JS_CHECK(set_length(interp, o, len + argc));
  return JsValue::number(static_cast<double>(len + argc));
}

// reverse swaps pairs from both ends; element writes do not throw.
Completion reverse_impl(Interp& interp, const JsValue& this_value) {
  JsValue o = JS_TRY(to_object_receiver(this_value));
  uint64_t len = JS_TRY(length_of_array_like(interp, o));
  // Rounds down, so the middle element of an odd length is left alone: with len 5 only the pairs
  // 0,4 and 1,3 are handled.
  uint64_t middle = len / 2;
  for (uint64_t lower = 0; lower < middle; ++lower) {
    uint64_t upper = len - lower - 1;
    std::string lk = index_key(lower), uk = index_key(upper);
    // Both sides are tested and read before either is written; otherwise the first write would
    // destroy the value the second needs.
    bool lower_exists = JS_TRY(has_property(interp, o, lk));
    JsValue lower_v = lower_exists ? JS_TRY(get_v(interp, o, lk)) : JsValue::undefined();
    bool upper_exists = JS_TRY(has_property(interp, o, uk));
    JsValue upper_v = upper_exists ? JS_TRY(get_v(interp, o, uk)) : JsValue::undefined();
    if (lower_exists && upper_exists) {
      JS_CHECK(set_v(interp, o, lk, std::move(upper_v)));
      JS_CHECK(set_v(interp, o, uk, std::move(lower_v)));
    } else if (upper_exists) {
      // When only one side exists, its value crosses over and its old slot is deleted, so holes
      // are mirrored too. A pair of two holes needs no work.
      JS_CHECK(set_v(interp, o, lk, std::move(upper_v)));
      JS_CHECK(delete_property_or_throw(interp, o, uk));
    } else if (lower_exists) {
      JS_CHECK(delete_property_or_throw(interp, o, lk));
      JS_CHECK(set_v(interp, o, uk, std::move(lower_v)));
    }
  }
  return o;
}

// Moves the element at `from` to `to`, deleting `to` when `from` is a hole.
Result<void> move_element(Interp& interp, const JsValue& o, uint64_t from, uint64_t to) {
  // The caller must choose a direction in which `to` has already been read or is no longer needed,
  // since its old content is lost.
  std::string fk = index_key(from), tk = index_key(to);
  if (JS_TRY(has_property(interp, o, fk))) {
    JsValue v = JS_TRY(get_v(interp, o, fk));
    return set_or_throw(interp, o, tk, std::move(v));
  }
  return delete_property_or_throw(interp, o, tk);
}

Completion splice_impl(Interp& interp, const JsValue& this_value, const JsValue* args, size_t argc) {
  JsValue o = JS_TRY(to_object_receiver(this_value));
  uint64_t len = JS_TRY(length_of_array_like(interp, o));
  // 1. The start position.
  uint64_t start = resolve_relative_index(JS_TRY(to_integer_or_infinity(interp, arg(args, argc, 0))), len);
  // 2. How many to insert and to delete.
  uint64_t items = argc > 2 ? argc - 2 : 0;
  uint64_t dc = 0;
  // With only a start, everything from there on is removed; with no arguments at all, nothing is.
  // An explicit delete count is clamped to what follows start, so start + dc never passes len.
  if (argc == 1) {
    dc = len - start;
  } else if (argc >= 2) {
    double d = JS_TRY(to_integer_or_infinity(interp, args[1]));
    dc = static_cast<uint64_t>(std::clamp(d, 0.0, static_cast<double>(len - start)));
  }
  // 3. The new length must stay a safe integer.
  if (static_cast<double>(len) + static_cast<double>(items) - static_cast<double>(dc) >
      static_cast<double>(kMaxSafeLength))
    return type_error("Array length exceeds the maximum safe integer");
  // 4-6. The removed elements.
  JsValue a = JS_TRY(array_species_create(interp, o, dc));
  // The removed elements are copied out before anything moves, since the shifting below overwrites
  // them. Holes stay holes in the result.
  for (uint64_t k = 0; k < dc; ++k) {
    std::string from = index_key(start + k);
    if (!JS_TRY(has_property(interp, o, from))) continue;
    JsValue v = JS_TRY(get_v(interp, o, from));
    JS_CHECK(define_on_result(interp, a, index_key(k), std::move(v)));
  }
  // Set explicitly because holes at the end of the removed range write nothing that would mark the
  // length.
  JS_CHECK(set_length(interp, a, dc));
  // 8-9. Close or open the gap.
  if (items < dc) {
    // Closing the gap walks upward. With len 5, start 1, three deleted and one inserted, index 4
    // moves to 2.
    for (uint64_t k = start; k < len - dc; ++k) JS_CHECK(move_element(interp, o, k + dc, k + items));
    // Then the leftover tail is deleted from the top down: in the same example indices 4 and 3 go,
    // and the new length is 3.
    for (uint64_t k = len; k > len - dc + items; --k) JS_CHECK(delete_property_or_throw(interp, o, index_key(k - 1)));
  } else if (items > dc) {
    // Opening the gap walks downward so that no unread element is overwritten. With len 5, start
    // 1, one deleted and three inserted, 4 moves to 6, 3 to 5 and 2 to 4, leaving 1 to 3 for the
    // items.
    for (uint64_t k = len - dc; k > start; --k) JS_CHECK(move_element(interp, o, k + dc - 1, k + items - 1));
  }
  // 10-11. The new items and the new length.
  for (uint64_t j = 0; j < items; ++j) JS_CHECK(set_or_throw(interp, o, index_key(start + j), args[j + 2]));
  JS_CHECK(set_length(interp, o, len - dc + items));
  return a;
}

// fill: non-throwing element writes over the resolved range.
Completion fill_impl(Interp& interp, const JsValue& this_value, const JsValue* args, size_t argc) {
  JsValue o = JS_TRY(to_object_receiver(this_value));
  uint64_t len = JS_TRY(length_of_array_like(interp, o));
  JsValue value = arg(args, argc, 0);
  uint64_t k = resolve_relative_index(JS_TRY(to_integer_or_infinity(interp, arg(args, argc, 1))), len);
  uint64_t fin = len;
  JsValue end = arg(args, argc, 2);
  // An omitted or undefined end means len; without this test undefined would convert to 0 and the
  // range would be empty.
  if (!end.is_undefined()) fin = resolve_relative_index(JS_TRY(to_integer_or_infinity(interp, end)), len);
  // The same value goes into every slot, so filling with an object makes all slots share it.
  // Nothing is written when the start is at or past the end.
  for (; k < fin; ++k) JS_CHECK(set_v(interp, o, index_key(k), value));
  return o;
}

void array_splice(Completion& r, Interp& i, JsValue t, const JsValue* a, size_t n) { r = splice_impl(i, t, a, n); }
void array_fill(Completion& r, Interp& i, JsValue t, const JsValue* a, size_t n) { r = fill_impl(i, t, a, n); }
void array_push(Completion& r, Interp& i, JsValue t, const JsValue* a, size_t n) { r = push_impl(i, t, a, n); }
void array_pop(Completion& r, Interp& i, JsValue t, const JsValue*, size_t) { r = pop_impl(i, t); }
void array_shift(Completion& r, Interp& i, JsValue t, const JsValue*, size_t) { r = shift_impl(i, t); }
void array_unshift(Completion& r, Interp& i, JsValue t, const JsValue* a, size_t n) { r = unshift_impl(i, t, a, n); }
void array_reverse(Completion& r, Interp& i, JsValue t, const JsValue*, size_t) { r = reverse_impl(i, t); }

// ---- copying

Completion slice_impl(Interp& interp, const JsValue& this_value, const JsValue* args, size_t argc) {
  JsValue o = JS_TRY(to_object_receiver(this_value));
  uint64_t len = JS_TRY(length_of_array_like(interp, o));
  double rs = JS_TRY(to_integer_or_infinity(interp, arg(args, argc, 0)));
  uint64_t k = resolve_relative_index(rs, len);
  uint64_t fin = len;
  JsValue end = arg(args, argc, 1);
  if (!end.is_undefined()) fin = resolve_relative_index(JS_TRY(to_integer_or_infinity(interp, end)), len);
  // Guards the unsigned subtraction: a start of 4 and an end of 2 would otherwise wrap to a huge
  // count.
  uint64_t count = fin > k ? fin - k : 0;
  JsValue a = JS_TRY(array_species_create(interp, o, count));
  uint64_t n = 0;
  // n advances over holes as well, so they keep their relative position in the copy.
  for (; k < fin; ++k, ++n) {
    std::string pk = index_key(k);
    if (!JS_TRY(has_property(interp, o, pk))) continue;
    JsValue v = JS_TRY(get_v(interp, o, pk));
    JS_CHECK(define_on_result(interp, a, index_key(n), std::move(v)));
  }
  // Needed when the range ends in holes, which define nothing on the result.
  JS_CHECK(set_length(interp, a, n));
  return a;
}

Completion concat_impl(Interp& interp, const JsValue& this_value, const JsValue* args, size_t argc) {
  JsValue o = JS_TRY(to_object_receiver(this_value));
  JsValue a = JS_TRY(array_species_create(interp, o, 0));
  uint64_t n = 0;
  // Item 0 is the receiver and items 1 to argc are the arguments, so all go through the same
  // spread test.
  for (size_t i = 0; i <= argc; ++i) {
    const JsValue& e = i == 0 ? o : args[i - 1];
    // Arrays spread (or anything marking itself spreadable); other values append.
    bool spreadable = false;
    if (e.is_object_like()) {
      JsValue mark = JS_TRY(get_v_symbol(interp, e, interp.well_known(WellKnown::IsConcatSpreadable)));
      // An explicit mark wins over the array test in both directions: false keeps an array as a
      // single element, and true spreads an array-like.
      spreadable = mark.is_undefined() ? JS_TRY(is_array(interp, e)) : to_boolean(mark);
    }
    if (!spreadable) {
      if (n >= kMaxSafeLength) return type_error("Array length exceeds the maximum safe integer");
      JS_CHECK(define_on_result(interp, a, index_key(n++), e));
      continue;
    }
    uint64_t len = JS_TRY(length_of_array_like(interp, e));
    // Checked before any element of this item is copied. Both terms are at most kMaxSafeLength, so
    // the sum cannot wrap.
    if (n + len > kMaxSafeLength) return type_error("Array length exceeds the maximum safe integer");
    // n moves on for holes too, so later items land after the full length of this one.
    for (uint64_t k = 0; k < len; ++k, ++n) {
      std::string pk = index_key(k);
      if (!JS_TRY(has_property(interp, e, pk))) continue;
      JsValue v = JS_TRY(get_v(interp, e, pk));
      JS_CHECK(define_on_result(interp, a, index_key(n), std::move(v)));
    }
  }
  // Trailing holes define no element, so the length has to be written from n.
  JS_CHECK(set_v(interp, a, "length", JsValue::number(static_cast<double>(n))));
  return a;
}

void array_slice(Completion& r, Interp& i, JsValue t, const JsValue* a, size_t n) { r = slice_impl(i, t, a, n); }
void array_concat(Completion& r, Interp& i, JsValue t, const JsValue* a, size_t n) { r = concat_impl(i, t, a, n); }

// ---- sorting

// The UTF-16 code units of UTF-8 text: strings compare by code units.
std::vector<uint16_t> utf16_units(std::string_view text) {
  std::vector<uint16_t> out;
  out.reserve(text.size());
  for (size_t i = 0; i < text.size();) {
    auto b = static_cast<unsigned char>(text[i]);
    // The lead byte tells how many continuation bytes follow, and each of those adds six bits. The
    // inner loop also stops at the end of the text, so a sequence cut short is not read past its
    // end.
    int extra = b < 0x80 ? 0 : b < 0xE0 ? 1 : b < 0xF0 ? 2 : 3;
    uint32_t cp = extra == 0 ? b : extra == 1 ? (b & 0x1F) : extra == 2 ? (b & 0x0F) : (b & 0x07);
    size_t j = i + 1;
    for (int e = 0; e < extra && j < text.size(); ++e, ++j) cp = (cp << 6) | (static_cast<unsigned char>(text[j]) & 0x3F);
    i = j;
    if (cp >= 0x10000) {
      // Code points above 0xFFFF become a surrogate pair: 0x1F600 less 0x10000 is 0xF600, which
      // gives 0xD83D and 0xDE00.
      cp -= 0x10000;
      out.push_back(static_cast<uint16_t>(0xD800 + (cp >> 10)));
      out.push_back(static_cast<uint16_t>(0xDC00 + (cp & 0x3FF)));
    } else {
      out.push_back(static_cast<uint16_t>(cp));
    }
  }
  return out;
}

// SortCompare: undefined sorts last; a comparator's result is a Number
// (NaN counts as equal); without one, the texts compare by code units.
Result<bool> sort_less_or_equal(Interp& interp, const std::optional<FunctionId>& cmp, const JsValue& x,
                                const JsValue& y) {
  // Charged here because a sort without a comparator may run no script function at all, and its
  // work would otherwise go uncounted.
  JS_CHECK(charge_step(interp));
  if (cmp) {
    JsValue list[2] = {x, y};
    JsValue r = JS_TRY(call_value(interp, *cmp, JsValue::undefined(), std::span<const JsValue>(list, 2)));
    double d = JS_TRY(to_number(interp, r));
    // True means x may stay in front of y. Zero and NaN both give true, which is what keeps equal
    // elements in their original order in merge_sort.
    return !(d > 0);
  }
  JsString xs = JS_TRY(to_js_string(interp, x));
  JsString ys = JS_TRY(to_js_string(interp, y));
  // For ASCII, byte order and code unit order agree, so the conversion is skipped. Otherwise they
  // can differ: 0x1F600 sorts after 0xFF61 by UTF-8 bytes but before it by code units, since
  // 0xD83D is smaller.
  if (xs.is_ascii() && ys.is_ascii()) return xs.view() <= ys.view();
  return utf16_units(xs.view()) <= utf16_units(ys.view());
}

// A stable top-down merge sort: O(n log n) comparisons, one step each.
Result<void> merge_sort(Interp& interp, const std::optional<FunctionId>& cmp, std::vector<JsValue>& items) {
  // Merges neighbouring sorted runs of width 1, 2, 4 and so on, from items into scratch, and swaps
  // the two after each pass. If a comparison fails, the error returns at once.
  std::vector<JsValue> scratch(items.size());
  for (size_t width = 1; width < items.size(); width *= 2) {
    for (size_t lo = 0; lo < items.size(); lo += 2 * width) {
      // Both bounds are cut to the size. With five items and width 2, the last run starts at 4
      // with mid and hi both 5, so it has no partner and is copied through unchanged.
      size_t mid = std::min(lo + width, items.size()), hi = std::min(lo + 2 * width, items.size());
      size_t i = lo, j = mid, out = lo;
      while (i < mid && j < hi) {
        // The left element is x, so a tie takes the left run first; swapping the arguments would
        // break stability.
        bool take_left = JS_TRY(sort_less_or_equal(interp, cmp, items[i], items[j]));
        scratch[out++] = take_left ? items[i++] : items[j++];
      }
      while (i < mid) scratch[out++] = items[i++];
      while (j < hi) scratch[out++] = items[j++];
    }
    // Each pass fills every slot of scratch, so the swap leaves a complete list in items.
    items.swap(scratch);
  }
  return {};
}

Completion sort_impl(Interp& interp, const JsValue& this_value, const JsValue* args, size_t argc) {
  // 1. The comparator must be undefined or callable.
  JsValue comparefn = arg(args, argc, 0);
  // Checked before the receiver is touched, so a bad comparator fails without reading the length
  // or any element.
  if (!comparefn.is_undefined() && !comparefn.is_function())
    return type_error("The comparison function must be either a function or undefined");
  std::optional<FunctionId> cmp;
  if (comparefn.is_function()) cmp = comparefn.as_function();
  // 2-3. O and len.
  JsValue o = JS_TRY(to_object_receiver(this_value));
  uint64_t len = JS_TRY(length_of_array_like(interp, o));
  // 4. Collect the present elements, holes skipped, undefined set aside.
  std::vector<JsValue> items;
  uint64_t undefined_count = 0;
  for (uint64_t k = 0; k < len; ++k) {
    std::string pk = index_key(k);
    if (!JS_TRY(has_property(interp, o, pk))) continue;
    JsValue v = JS_TRY(get_v(interp, o, pk));
    // Undefined values are only counted, so the comparator is never called with one of them as
    // collected here.
    if (v.is_undefined()) ++undefined_count;
    else items.push_back(std::move(v));
  }
  // 5. Sort, then write back: the sorted values, the undefineds, then holes.
  JS_CHECK(merge_sort(interp, cmp, items));
  // Writing starts only after the whole sort succeeded, so an error from the comparator leaves the
  // object without any write by this function. Sorting 3, hole, undefined, 1 writes 1, 3,
  // undefined and then deletes index 3.
  uint64_t k = 0;
  for (auto& v : items) JS_CHECK(set_or_throw(interp, o, index_key(k++), std::move(v)));
  for (uint64_t u = 0; u < undefined_count; ++u) JS_CHECK(set_or_throw(interp, o, index_key(k++), JsValue::undefined()));
  // The holes gather at the end by deletion; the length itself is not changed.
  for (; k < len; ++k) JS_CHECK(delete_property_or_throw(interp, o, index_key(k)));
  return o;
}

void array_sort(Completion& r, Interp& i, JsValue t, const JsValue* a, size_t n) { r = sort_impl(i, t, a, n); }

// ---- statics

void array_is_array(Completion& r, Interp& interp, JsValue, const JsValue* args, size_t argc) {
  // is_array can fail, so its error is moved into the completion instead of being turned into
  // false.
  auto b = is_array(interp, arg(args, argc, 0));
  if (!b) r = std::unexpected(std::move(b.error()));
  else r = JsValue::boolean(*b);
}

// Wraps a native in a function object and defines it on the target. The arity is the function's
// declared parameter count, not a limit on the arguments passed.
void define_method(Interp& interp, ObjId target, std::string_view name, NativeFn fn, uint32_t arity) {
  FunctionId f = create_native_function(interp, fn, name, arity);
  define_str_property(interp.heap, target, name, Property::data(JsValue::function(f), true, false, true));
}

}  // namespace

void install_array_builtins(Interp& interp) {
  // The array prototype must exist before this runs; without it nothing is installed.
  auto proto = interp.intrinsics[Intrinsic::ArrayPrototype];
  if (!proto) return;
  struct Method { std::string_view name; NativeFn fn; uint32_t arity; };
  const Method methods[] = {
      {"forEach", array_for_each, 1}, {"map", array_map, 1},          {"filter", array_filter, 1},
      {"some", array_some, 1},        {"every", array_every, 1},      {"reduce", array_reduce, 1},
      {"reduceRight", array_reduce_right, 1}, {"find", array_find, 1}, {"findIndex", array_find_index, 1},
      {"findLast", array_find_last, 1}, {"findLastIndex", array_find_last_index, 1},
      {"lastIndexOf", array_last_index_of, 1}, {"at", array_at, 1},
      {"indexOf", array_index_of, 1}, {"includes", array_includes, 1}, {"join", array_join, 1},
      {"toString", array_to_string, 0}, {"push", array_push, 1},     {"pop", array_pop, 0},
      {"shift", array_shift, 0},      {"unshift", array_unshift, 1}, {"reverse", array_reverse, 0},
      {"splice", array_splice, 2},    {"fill", array_fill, 1},
      {"slice", array_slice, 2},      {"concat", array_concat, 1},   {"sort", array_sort, 1},
  };
  // The prototype methods go in before the global object is looked at, so they are present even
  // when there is no global object.
  for (const auto& m : methods) define_method(interp, *proto, m.name, m.fn, m.arity);

  // The Array constructor object carries the statics; until the constructor
  // itself is installed, a holder object stands in for it.
  if (!interp.global_object) return;
  std::optional<ObjId> holder;
  // An Array already present as an object or function is kept and only gains isArray. Any other
  // value is replaced by the new holder.
  JsValue existing = get_data_value(interp.heap, *interp.global_object, "Array");
  if (existing.is_object()) holder = existing.as_object();
  if (existing.is_function()) holder = function_object_id(interp, existing.as_function());
  if (!holder) {
    holder = alloc_object(interp.heap, interp.intrinsics[Intrinsic::ObjectPrototype]);
    // Linking the prototype lets script reach the methods through Array.prototype even while Array
    // is only the holder object.
    define_str_property(interp.heap, *holder, "prototype",
                        Property::data(JsValue::object(*proto), false, false, false));
    define_str_property(interp.heap, *interp.global_object, "Array",
                        Property::data(JsValue::object(*holder), true, false, true));
  }
  define_method(interp, *holder, "isArray", array_is_array, 1);
}

}  // namespace js
