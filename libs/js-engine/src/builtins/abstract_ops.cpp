// The abstract operations that more than one family of built-ins uses.
#include "builtins/abstract_ops.hpp"

#include <cmath>
#include <limits>

#include <fmt/format.h>

#include "interp/eval_internal.hpp"
#include "interp/iterator.hpp"
#include "js/engine.hpp"
#include "js/object.hpp"
#include "js/value_convert.hpp"

namespace js {

// Turns script values into the numbers, lists and property changes that built-ins need, and calls
// back into script on their behalf. The conversions build on one another: an index goes through
// the integer conversion, and a list takes its count from the array-like length. A failure travels
// as the error side of a Result or Completion, and JS_TRY and JS_CHECK return it at once, so later
// steps can rely on the earlier ones. Property reads and conversions may run script, so heap state
// looked up before such a step must be looked up again after it.
Result<double> to_integer_or_infinity(Interp& interp, const JsValue& v) {
  double x = JS_TRY(to_number(interp, v));
  if (std::isnan(x)) return 0.0;
  if (std::isinf(x)) return x;
  x = std::trunc(x);
  // Negative zero also compares equal to 0, so -0.5, truncated to -0, leaves as +0.
  return x == 0 ? 0.0 : x;
}

Result<uint64_t> to_index(Interp& interp, const JsValue& v) {
  if (v.is_undefined()) return uint64_t{0};
  double x = JS_TRY(to_integer_or_infinity(interp, v));
  // Tested after truncation, so -0.5 is accepted as 0 while -1 and both infinities are refused.
  // The cast below needs this bound, since converting a double outside the range of uint64_t is
  // undefined.
  if (!(x >= 0 && x <= static_cast<double>(kMaxSafeInteger))) return range_error("Invalid index");
  return static_cast<uint64_t>(x);
}

Result<uint64_t> length_of_array_like(Interp& interp, const JsValue& o) {
  JsValue v = JS_TRY(get_v(interp, o, "length"));
  double x = JS_TRY(to_number(interp, v));
  // Written as a negation so that NaN, which fails every comparison, gives 0 along with the
  // negatives.
  if (!(x > 0)) return uint64_t{0};
  x = std::trunc(x);
  // Clamping comes before the cast, so an infinite length becomes 2^53 - 1 instead of an undefined
  // conversion; 2.7 goes on to become 2.
  if (x >= static_cast<double>(kMaxSafeInteger)) return kMaxSafeInteger;
  return static_cast<uint64_t>(x);
}

// Proxies delete through their trap; other objects directly in the heap,
// where only a non-configurable property refuses.
Result<void> delete_property_or_throw(Interp& interp, const JsValue& target, const std::string& key) {
  JS_CHECK(charge_step(interp));
  bool ok = true;
  if (auto proxy = as_proxy(interp, target)) {
    ok = JS_TRY(delete_property(interp, *proxy, PropertyKey(std::string_view(key))));
  } else if (target.is_object()) {
    ok = delete_str_property(interp.heap, target.as_object(), key);
  }
  // Only a refusal reported as false gets this message; an error raised inside a proxy's trap has
  // already been returned as it was.
  if (!ok) return type_error("Cannot delete property '" + key + "'");
  return {};
}

Result<bool> is_regexp(Interp& interp, const JsValue& v) {
  if (!v.is_object_like()) return false;
  JsValue matcher = JS_TRY(get_v_symbol(interp, v, interp.well_known(WellKnown::Match)));
  // A regular expression whose Symbol.match is false or null therefore counts as none, and a plain
  // object with a truthy one counts as one.
  if (!matcher.is_undefined()) return to_boolean(matcher);
  return v.is_object() && interp.heap.at(v.as_object()).data_as<slot::RegExp>() != nullptr;
}

Result<void> create_data_property_or_throw(Interp& interp, const JsValue& target, const std::string& key, JsValue v) {
  bool ok = JS_TRY(create_data_property(interp, target, PropertyKey(std::string_view(key)), std::move(v)));
  if (!ok) return type_error("Cannot create property '" + key + "'");
  return {};
}

bool same_value_zero(const JsValue& a, const JsValue& b) {
  if (a.is_number() && b.is_number()) {
    double x = a.as_number(), y = b.as_number();
    // NaN is unequal to itself under ==, so it needs its own test; == already treats +0 and -0 as
    // equal.
    if (std::isnan(x) && std::isnan(y)) return true;
    return x == y;
  }
  // Two strings, what Map and Set keys mostly are: the same text.
  if (a.is_string() && b.is_string()) return a.as_string() == b.as_string();
  return same_value(a, b);
}

Completion call(Interp& interp, FunctionId f, const JsValue& this_value, std::initializer_list<JsValue> args) {
  // The span only borrows the list's array, which lives until the caller's full expression ends
  // and so outlasts the call.
  return call_value(interp, f, this_value, std::span<const JsValue>(args.begin(), args.size()));
}

Completion construct(Interp& interp, FunctionId f, std::vector<JsValue> args) {
  return construct_value(interp, f, std::move(args), f);
}

Result<FunctionId> species_constructor(Interp& interp, const JsValue& object, FunctionId default_ctor) {
  // 1-3. The constructor: undefined gives the default, a non-object is refused.
  JsValue c = JS_TRY(get_v(interp, object, "constructor"));
  if (c.is_undefined()) return default_ctor;
  if (!c.is_object_like()) return type_error("constructor property is not an object");
  // 4-6. Its Symbol.species: nullish gives the default, else a constructor.
  JsValue s = JS_TRY(get_v_symbol(interp, c, interp.well_known(WellKnown::Species)));
  if (s.is_nullish()) return default_ctor;
  // The tag is tested first, so as_function reads an identifier and not the bytes of another kind
  // of value.
  if (s.is_function() && JS_TRY(is_constructor(interp, s))) return s.as_function();
  return type_error("Symbol.species is not a constructor");
}

Result<std::vector<JsValue>> create_list_from_array_like(Interp& interp, const JsValue& obj) {
  if (!obj.is_object_like()) return type_error("CreateListFromArrayLike called on non-object");
  uint64_t len = JS_TRY(length_of_array_like(interp, obj));
  // An object can claim a huge length without holding any elements, so the bound and the charge
  // both come before memory is reserved.
  if (len > kMaxArrayLength) return range_error(kCallStackText);
  JS_CHECK(charge_steps(interp, len));
  std::vector<JsValue> out;
  out.reserve(len);
  // The length is not read again: a getter that changes it during the walk does not alter how many
  // values are read.
  for (uint64_t i = 0; i < len; ++i) out.push_back(JS_TRY(get_v(interp, obj, std::to_string(i))));
  return out;
}

std::string symbol_descriptive_string(const Interp& interp, SymbolId symbol) {
  return "Symbol(" + interp.symbols[symbol].value_or("") + ")";
}

std::string property_key_text(const Interp& interp, const PropertyKey& key) {
  if (!key.is_symbol()) return std::string(key.view());
  return symbol_descriptive_string(interp, key.sym());
}

Result<void> define_property_or_throw(Interp& interp, ObjId id, const PropertyKey& key,
                                      const PropertyDescriptor& desc) {
  if (!JS_TRY(object_define_own_property(interp, id, key, desc)))
    return type_error(fmt::format(fmt::runtime(kCannotRedefine), property_key_text(interp, key)));
  return {};
}

Completion keys_to_array(Interp& interp, const std::vector<PropertyKey>& keys) {
  if (keys.size() > kMaxArrayLength) return heap_error_completion(HeapError::InvalidArrayLength);
  std::vector<JsValue> values;
  values.reserve(keys.size());
  for (const PropertyKey& k : keys)
    values.push_back(k.is_symbol() ? JsValue::symbol(k.sym()) : JsValue::string(k.text()));
  return array_from_values(interp, std::move(values));
}

Result<void> group_by(Interp& interp, const JsValue& items, const JsValue& callback, std::string_view callback_message,
                      const std::function<Result<void>(JsValue key, JsValue value)>& add) {
  if (items.is_nullish()) return type_error(display_value(items) + " is not iterable");
  if (!callback.is_function()) return type_error(callback_message);
  FunctionId fn = callback.as_function();
  IteratorRecord rec = JS_TRY(get_iterator_record(interp, items));
  auto close_after = [&](EngineError error) -> Result<void> {
    return std::unexpected(close_iterator_after_error(interp, rec.iterator, std::move(error)));
  };
  // Each value: an iterator step, the callback's call and the look-up of
  // its group.
  constexpr uint64_t kStepsPerGroupedValue = 16;
  for (double k = 0;; ++k) {
    JS_CHECK(charge_steps(interp, kStepsPerGroupedValue));
    // A failing step returns directly, without closing the iterator; only failures of the callback
    // or of add go through close_after.
    auto next = JS_TRY(iterator_record_step(interp, rec.iterator, rec.next_method));
    if (!next) return {};
    // The value is copied here, not moved, because add still needs it after the callback has run.
    JsValue call_args[] = {*next, JsValue::number(k)};
    auto key = call_value(interp, fn, JsValue::undefined(), call_args);
    if (!key) return close_after(std::move(key.error()));
    auto added = add(std::move(*key), std::move(*next));
    if (!added) return close_after(std::move(added.error()));
  }
}

}  // namespace js
