// Function.prototype's natives (call, apply, bind, toString and
// Symbol.hasInstance) and bound functions.
#include <cmath>

#include <fmt/format.h>

#include "builtins/abstract_ops.hpp"
#include "builtins/native.hpp"
#include "builtins/string/string.hpp"
#include "interp/eval_internal.hpp"
#include "js/engine.hpp"
#include "js/object.hpp"
#include "js/value_convert.hpp"

namespace js {

// The texts of Function.prototype's errors.
namespace function_text {
inline constexpr std::string_view kCallReceiver = "Function.prototype.call called on a non-function";
inline constexpr std::string_view kApplyReceiver = "Function.prototype.apply called on a non-function";
inline constexpr std::string_view kApplyArguments = "Function.prototype.apply: argument list is not an object";
inline constexpr std::string_view kBindReceiver = "Function.prototype.bind called on a non-function";
inline constexpr std::string_view kToStringReceiver = "Function.prototype.toString called on a non-callable object";
inline constexpr std::string_view kNonObjectPrototype = "Function has non-object prototype in instanceof check";
}  // namespace function_text

namespace {

Completion function_call(Interp& interp, const JsValue& this_value, Args args) {
  // 1. The receiver must be callable.
  if (!this_value.is_function()) return type_error(function_text::kCallReceiver);
  // 2. Call it with the first argument as this and the rest as arguments.
  return call_value(interp, this_value.as_function(), args[0], args.rest(1));
}

Completion function_apply(Interp& interp, const JsValue& this_value, Args args) {
  // 1. The receiver must be callable.
  if (!this_value.is_function()) return type_error(function_text::kApplyReceiver);
  // 2. The argument list: none for undefined or null, else from an array-like.
  const JsValue& list = args[1];
  std::vector<JsValue> values;
  if (!list.is_nullish()) {
    if (!list.is_object_like()) return type_error(function_text::kApplyArguments);
    values = JS_TRY(create_list_from_array_like(interp, list));
  }
  // 3. Call.
  return call_value(interp, this_value.as_function(), args[0], values);
}

Completion function_bind(Interp& interp, const JsValue& this_value, Args args) {
  // 1. The target must be callable.
  if (!this_value.is_function()) return type_error(function_text::kBindReceiver);
  FunctionId target = this_value.as_function();
  // 2. The bound this and the bound arguments.
  std::span<const JsValue> rest = args.rest(1);
  std::vector<JsValue> bound(rest.begin(), rest.end());
  double bound_count = static_cast<double>(bound.size());
  // 3. The bound function's record and object, always with Function.prototype.
  ObjId obj = alloc_object(interp.heap, interp.intrinsics[Intrinsic::FunctionPrototype]);
  FunctionId id = add_bound_function(interp, target, args[0], std::move(bound), obj);
  // 4-5. "length": from an own numeric "length" of the target, less the bound count.
  double length = 0;
  auto own = JS_TRY(has_own_property(interp, this_value, PropertyKey("length")));
  if (own) {
    JsValue l = JS_TRY(get_v(interp, this_value, "length"));
    if (l.is_number()) {
      double d = l.as_number();
      if (std::isinf(d) && d > 0) length = d;
      else if (!std::isnan(d) && !std::isinf(d)) length = std::max(std::trunc(d) - bound_count, 0.0);
    }
  }
  // 6. "name": "bound " and the target's name when it is a string.
  JsValue n = JS_TRY(get_v(interp, this_value, "name"));
  std::string name = "bound ";
  if (n.is_string()) {
    if (n.as_string().byte_size() + name.size() > kMaxStringBytes) return invalid_string_length();
    // Copying the name is work proportional to its size.
    JS_CHECK(charge_steps(interp, n.as_string().byte_size()));
    name += n.as_string().view();
  }
  // 7. Define both, "length" first.
  define_str_property(interp.heap, obj, "length", Property::data(JsValue::number(length), false, false, true));
  define_str_property(interp.heap, obj, "name", Property::data(JsValue::string(name), false, false, true));
  return JsValue::function(id);
}

Completion function_to_string(Interp& interp, const JsValue& this_value, Args) {
  // 1. The receiver must be callable.
  if (!this_value.is_function()) return type_error(function_text::kToStringReceiver);
  // 2. The own data "name" when it is a string; 3. the native form.
  auto prop = get_own_str_property(interp.heap, function_object_id(interp, this_value.as_function()), "name");
  std::string name;
  if (prop && prop->is_data() && prop->value.is_string()) name = prop->value.as_string().str();
  return JsValue::string(fmt::format("function {}() {{ [native code] }}", name));
}

// OrdinaryHasInstance; a bound function answers for its target.
Completion ordinary_has_instance(Interp& interp, JsValue c, const JsValue& v) {
  if (!c.is_function()) return JsValue::boolean(false);
  uint64_t levels = 0;
  while (const auto* b = std::get_if<fn::Bound>(&interp.functions[c.as_function()])) {
    if (interp.call_depth + ++levels > kMaxCallDepth) return range_error(kCallStackText);
    c = JsValue::function(b->target);
  }
  if (!v.is_object_like()) return JsValue::boolean(false);
  JsValue proto = JS_TRY(get_v(interp, c, "prototype"));
  if (!proto.is_object_like()) return type_error(function_text::kNonObjectPrototype);
  JsValue cur = JS_TRY(get_prototype_of(interp, v));
  while (cur.is_object_like()) {
    JS_CHECK(charge_step(interp));
    if (strict_equals(cur, proto)) return JsValue::boolean(true);
    cur = JS_TRY(get_prototype_of(interp, cur));
  }
  return JsValue::boolean(false);
}

Completion function_has_instance(Interp& interp, const JsValue& this_value, Args args) {
  return ordinary_has_instance(interp, this_value, args[0]);
}

}  // namespace

Completion call_bound(Interp& interp, const fn::Bound& bound, std::span<const JsValue> args) {
  // Each layer of a bound chain copies the whole list: a step per value.
  JS_CHECK(charge_steps(interp, bound.call->bound_args.size() + args.size()));
  std::vector<JsValue> all = bound.call->bound_args;
  all.insert(all.end(), args.begin(), args.end());
  return call_value(interp, bound.target, bound.call->bound_this, all);
}

void install_function_builtins(Interp& interp) {
  ObjId proto = *interp.intrinsics[Intrinsic::FunctionPrototype];
  static constexpr MethodRow methods[] = {
      {"call", native<function_call>, 1},
      {"apply", native<function_apply>, 2},
      {"bind", native<function_bind>, 1},
      {"toString", native<function_to_string>, 0},
  };
  install_methods(interp, proto, methods);
  FunctionId has_instance =
      create_native_function(interp, native<function_has_instance>, "[Symbol.hasInstance]", 1);
  define_symbol_property(interp.heap, proto, interp.well_known(WellKnown::HasInstance),
                         Property::data(JsValue::function(has_instance), false, false, false));
}

}  // namespace js
