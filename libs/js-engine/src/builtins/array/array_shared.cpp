// The steps the Array natives share.
#include <algorithm>
#include <charconv>
#include <cmath>

#include "builtins/array/array.hpp"
#include "builtins/array/array_internal.hpp"
#include "js/object.hpp"
#include "js/value_convert.hpp"

namespace js::array_impl {

std::string index_key(uint64_t k) {
  char buf[24];
  auto [end, ec] = std::to_chars(buf, buf + sizeof buf, k);
  (void)ec;
  return std::string(buf, end);
}

uint64_t resolve_relative_index(double r, uint64_t len) {
  double l = static_cast<double>(len);
  double out = r < 0 ? std::max(l + r, 0.0) : std::min(r, l);
  return static_cast<uint64_t>(out);
}

Result<uint64_t> relative_end(Interp& interp, const JsValue& end, uint64_t len) {
  if (end.is_undefined()) return len;
  return resolve_relative_index(JS_TRY(to_integer_or_infinity(interp, end)), len);
}

Result<void> set_length(Interp& interp, const JsValue& o, uint64_t len) {
  return set_or_throw(interp, o, "length", JsValue::number(static_cast<double>(len)));
}

// ArraySpeciesCreate.
// The constructor's and Symbol.species' Gets, the Array constructor's call
// and the new array's record: about ten evaluator steps.
constexpr uint64_t kSpeciesCreateSteps = 10;

Completion array_species_create(Interp& interp, const JsValue& source, uint64_t length) {
  JS_CHECK(charge_steps(interp, kSpeciesCreateSteps));
  // 1. A non-array source gives a plain Array.
  if (!JS_TRY(is_array(interp, source))) return array_create(interp, length);
  // 2-3. The constructor and its Symbol.species.
  JsValue c = JS_TRY(get_v(interp, source, "constructor"));
  if (c.is_object_like()) {
    c = JS_TRY(get_v_symbol(interp, c, interp.well_known(WellKnown::Species)));
    if (c.is_null()) c = JsValue::undefined();
  }
  // 4. None named: a plain Array.
  if (c.is_undefined()) return array_create(interp, length);
  // 5. A constructor is called with the length.
  if (c.is_function() && JS_TRY(is_constructor(interp, c))) {
    std::vector<JsValue> args{JsValue::number(static_cast<double>(length))};
    return construct(interp, c.as_function(), std::move(args));
  }
  // 6. Anything else.
  return type_error(array_text::kSpeciesNotConstructor);
}

Completion construct_array(Interp& interp, std::span<const JsValue> args, std::optional<ObjId> prototype) {
  JS_CHECK(check_object_ceiling(interp));
  if (args.size() == 1 && args[0].is_number()) {
    // A length: an integer from 0 to the element limit that is its own
    // ToUint32.
    auto id = array_from_length_arg(interp.heap, prototype, args[0]);
    if (!id) return heap_error_completion(id.error());
    return JsValue::object(*id);
  }
  if (args.size() > kMaxArrayLength) return range_error(array_text::kInvalidLength);
  return JsValue::object(alloc_array(interp.heap, prototype, std::vector<JsValue>(args.begin(), args.end())));
}

}  // namespace js::array_impl
