// The abstract operations that more than one family of built-ins uses.
#include "builtins/abstract_ops.hpp"

#include <cmath>

#include "interp/eval_internal.hpp"
#include "js/object.hpp"
#include "js/value_convert.hpp"

namespace js {

Result<double> to_integer_or_infinity(Interp& interp, const JsValue& v) {
  double x = JS_TRY(to_number(interp, v));
  if (std::isnan(x)) return 0.0;
  if (std::isinf(x)) return x;
  x = std::trunc(x);
  return x == 0 ? 0.0 : x;
}

Result<uint64_t> length_of_array_like(Interp& interp, const JsValue& o) {
  JsValue v = JS_TRY(get_v(interp, o, "length"));
  double x = JS_TRY(to_number(interp, v));
  if (!(x > 0)) return uint64_t{0};
  x = std::trunc(x);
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
  if (!ok) return type_error("Cannot delete property '" + key + "'");
  return {};
}

Result<bool> is_regexp(Interp& interp, const JsValue& v) {
  if (!v.is_object_like()) return false;
  JsValue matcher = JS_TRY(get_v_symbol(interp, v, interp.well_known(WellKnown::Match)));
  if (!matcher.is_undefined()) return to_boolean(matcher);
  return v.is_object() && interp.heap.at(v.as_object()).data_as<slot::RegExp>() != nullptr;
}

}  // namespace js
