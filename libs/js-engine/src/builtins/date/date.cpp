// The Date constructor and its statics. A call without `new` gives the text
// of the frozen clock; construction (new Date(...)) is reached through the
// construction dispatcher, which calls construct_date.
#include <cmath>

#include "builtins/date/date.hpp"
#include "interp/eval_internal.hpp"
#include "js/engine.hpp"
#include "js/object.hpp"
#include "js/value_convert.hpp"

namespace js::date {
namespace {

// Turns the frozen clock, a text, a single value or a list of components into a time value, and
// wraps that value in a Date object when called through `new`. construct_date picks the source by
// argument count: none takes the clock, one goes through time_value_of_one, more go through
// date_from_components. Every source ends in the same clip before the object's slot is filled.
// install_date expects the constructor intrinsic to exist and also installs the prototype.
double now(const Interp& interp) { return time_clip(interp.clock_ms); }

// Date(): the arguments are ignored.
Completion date_call(Interp& interp, const JsValue&, Args) {
  return JsValue::string(to_date_string(now(interp)));
}

Completion date_now(Interp& interp, const JsValue&, Args) { return JsValue::number(now(interp)); }

Completion date_parse(Interp& interp, const JsValue&, Args args) {
  JsString text = JS_TRY(to_js_string(interp, args[0]));
  return JsValue::number(parse_date(text.view()));
}

Completion date_utc(Interp& interp, const JsValue&, Args args) {
  // date_from_components returns an unclipped value, so the clip to the valid range happens here.
  return JsValue::number(time_clip(JS_TRY(date_from_components(interp, args))));
}

// The time value new Date(value) starts from.
Result<double> time_value_of_one(Interp& interp, const JsValue& value) {
  if (value.is_object()) {
    // A Date argument hands over its time value directly, without running the toString that the
    // default hint would call first.
    if (const auto* d = interp.heap.at(value.as_object()).data_as<slot::Date>()) return d->time;
  }
  JsValue prim = JS_TRY(to_primitive(interp, value, PrimitiveHint::Default));
  // Only strings are parsed as dates; other primitives become numbers, so null gives 0 and true
  // gives 1.
  if (prim.is_string()) return parse_date(prim.as_string().view());
  return to_number(interp, prim);
}

}  // namespace

std::optional<Completion> construct_date(Interp& interp, FunctionId f, const std::vector<JsValue>& args,
                                         FunctionId new_target) {
  const auto& ctor = interp.intrinsics[Intrinsic::DateCtor];
  if (!ctor || *ctor != f) return std::nullopt;
  // The lambda gives JS_TRY a Completion to return into, so a failed conversion reaches the caller
  // as an error and not as the nullopt that means another constructor.
  return [&]() -> Completion {
    double v;
    if (args.empty()) v = now(interp);
    else if (args.size() == 1) v = JS_TRY(time_value_of_one(interp, args[0]));
    else v = JS_TRY(date_from_components(interp, Args(args.data(), args.size())));
    // Looked up after the arguments are converted, so an error from an argument comes first.
    auto proto = JS_TRY(get_prototype_from_constructor(interp, new_target, interp.intrinsics[Intrinsic::DatePrototype]));
    ObjId obj = alloc_object(interp.heap, proto);
    set_object_data(interp.heap, obj, slot::Date{time_clip(v)});
    return JsValue::object(obj);
  }();
}

void install_date(Interp& interp) {
  FunctionId ctor = *interp.intrinsics[Intrinsic::DateCtor];
  set_function_native(interp, ctor, native<date_call>);
  static constexpr MethodRow statics[] = {
      {"now", native<date_now>, 0},
      {"parse", native<date_parse>, 1},
      {"UTC", native<date_utc>, 7},
  };
  install_methods(interp, function_object_id(interp, ctor), statics);
  install_date_prototype(interp);
}

}  // namespace js::date
