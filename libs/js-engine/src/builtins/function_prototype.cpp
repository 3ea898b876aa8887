// Function.prototype's natives (call, apply, bind, toString and
// Symbol.hasInstance) and bound functions.
#include <cmath>

#include <fmt/format.h>

#include "builtins/native.hpp"
#include "interp/eval_internal.hpp"
#include "js/engine.hpp"
#include "js/object.hpp"
#include "js/value_convert.hpp"

namespace js {
namespace {

// The most values one argument list built from an array-like may hold.
constexpr uint64_t kMaxApplyArguments = kMaxArrayLength;

std::span<const JsValue> rest_of(const JsValue* args, size_t argc, size_t from) {
  if (argc <= from) return {};
  return std::span<const JsValue>(args + from, argc - from);
}

JsValue arg_at(const JsValue* args, size_t argc, size_t i) { return i < argc ? args[i] : JsValue::undefined(); }

void function_call(Completion& result, Interp& interp, JsValue this_value, const JsValue* args, size_t argc) {
  // 1. The receiver must be callable.
  if (!this_value.is_function()) {
    result = type_error("Function.prototype.call called on a non-function");
    return;
  }
  // 2. Call it with the first argument as this and the rest as arguments.
  result = call_value(interp, this_value.as_function(), arg_at(args, argc, 0), rest_of(args, argc, 1));
}

// CreateListFromArrayLike.
Result<std::vector<JsValue>> list_from_array_like(Interp& interp, const JsValue& obj) {
  JsValue len_value = JS_TRY(get_v(interp, obj, "length"));
  double len = JS_TRY(to_number(interp, len_value));
  uint64_t count = 0;
  if (len > 0) count = std::isinf(len) ? UINT64_MAX : static_cast<uint64_t>(std::trunc(std::min(len, 9007199254740991.0)));
  if (count > kMaxApplyArguments) return range_error(kCallStackText);
  std::vector<JsValue> out;
  out.reserve(count);
  for (uint64_t i = 0; i < count; ++i) out.push_back(JS_TRY(get_v(interp, obj, std::to_string(i))));
  return out;
}

void function_apply(Completion& result, Interp& interp, JsValue this_value, const JsValue* args, size_t argc) {
  // 1. The receiver must be callable.
  if (!this_value.is_function()) {
    result = type_error("Function.prototype.apply called on a non-function");
    return;
  }
  // 2. The argument list: none for undefined or null, else from an array-like.
  JsValue list = arg_at(args, argc, 1);
  std::vector<JsValue> values;
  if (!list.is_nullish()) {
    if (!list.is_object_like()) {
      result = type_error("Function.prototype.apply: argument list is not an object");
      return;
    }
    auto got = list_from_array_like(interp, list);
    if (!got) {
      result = std::unexpected(std::move(got.error()));
      return;
    }
    values = std::move(*got);
  }
  // 3. Call.
  result = call_value(interp, this_value.as_function(), arg_at(args, argc, 0), values);
}

Completion bind(Interp& interp, JsValue this_value, const JsValue* args, size_t argc) {
  // 1. The target must be callable.
  if (!this_value.is_function()) return type_error("Function.prototype.bind called on a non-function");
  FunctionId target = this_value.as_function();
  // 2. The bound this and the bound arguments.
  std::vector<JsValue> bound(args + std::min<size_t>(argc, 1), args + argc);
  double bound_count = static_cast<double>(bound.size());
  // 3. The bound function's record and object, always with Function.prototype.
  ObjId obj = alloc_object(interp.heap, interp.intrinsics[Intrinsic::FunctionPrototype]);
  FunctionId id = add_function(interp, fn::Bound{target, arg_at(args, argc, 0), std::move(bound), obj});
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
    if (n.as_string().byte_size() + name.size() > kMaxStringBytes) return range_error("Invalid string length");
    // Copying the name is work proportional to its size.
    JS_CHECK(charge_steps(interp, n.as_string().byte_size()));
    name += n.as_string().view();
  }
  // 7. Define both, "length" first.
  define_str_property(interp.heap, obj, "length", Property::data(JsValue::number(length), false, false, true));
  define_str_property(interp.heap, obj, "name", Property::data(JsValue::string(name), false, false, true));
  return JsValue::function(id);
}

void function_bind(Completion& result, Interp& interp, JsValue this_value, const JsValue* args, size_t argc) {
  result = bind(interp, std::move(this_value), args, argc);
}

void function_to_string(Completion& result, Interp& interp, JsValue this_value, const JsValue*, size_t) {
  // 1. The receiver must be callable.
  if (!this_value.is_function()) {
    result = type_error("Function.prototype.toString called on a non-callable object");
    return;
  }
  // 2. The own data "name" when it is a string; 3. the native form.
  auto prop = get_own_str_property(interp.heap, function_object_id(interp, this_value.as_function()), "name");
  std::string name;
  if (prop && prop->is_data() && prop->value.is_string()) name = prop->value.as_string().str();
  result = JsValue::string(fmt::format("function {}() {{ [native code] }}", name));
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
  if (!proto.is_object_like()) return type_error("Function has non-object prototype in instanceof check");
  JsValue cur = JS_TRY(get_prototype_of(interp, v));
  while (cur.is_object_like()) {
    JS_CHECK(charge_step(interp));
    if (strict_equals(cur, proto)) return JsValue::boolean(true);
    cur = JS_TRY(get_prototype_of(interp, cur));
  }
  return JsValue::boolean(false);
}

void function_has_instance(Completion& result, Interp& interp, JsValue this_value, const JsValue* args, size_t argc) {
  result = ordinary_has_instance(interp, std::move(this_value), arg_at(args, argc, 0));
}

}  // namespace

Completion call_bound(Interp& interp, const fn::Bound& bound, std::span<const JsValue> args) {
  // Each layer of a bound chain copies the whole list: a step per value.
  JS_CHECK(charge_steps(interp, bound.bound_args.size() + args.size()));
  std::vector<JsValue> all = bound.bound_args;
  all.insert(all.end(), args.begin(), args.end());
  return call_value(interp, bound.target, bound.bound_this, all);
}

void install_function_builtins(Interp& interp) {
  ObjId proto = *interp.intrinsics[Intrinsic::FunctionPrototype];
  static constexpr MethodRow methods[] = {
      {"call", function_call, 1},
      {"apply", function_apply, 2},
      {"bind", function_bind, 1},
      {"toString", function_to_string, 0},
  };
  install_methods(interp, proto, methods);
  FunctionId has_instance =
      create_native_function(interp, function_has_instance, "[Symbol.hasInstance]", 1);
  define_symbol_property(interp.heap, proto, interp.well_known(WellKnown::HasInstance),
                         Property::data(JsValue::function(has_instance), false, false, false));
}

}  // namespace js
