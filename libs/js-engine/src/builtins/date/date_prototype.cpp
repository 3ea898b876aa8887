// Date.prototype: the getters, the texts, the setters, toJSON and
// [Symbol.toPrimitive]. Local time is UTC, so each local method shares the
// native of its UTC twin.
#include <cmath>
#include <limits>

#include "builtins/date/date.hpp"
#include "interp/eval_internal.hpp"
#include "js/object.hpp"
#include "js/value_convert.hpp"

namespace js::date {
namespace {

// Implements the Date methods on top of one stored number, the time value in the object's
// slot::Date. Getters and texts read it through this_time_value and derive fields or text from it;
// setters rebuild a full time value from old fields and new arguments, then store it through
// set_this_time_value. NaN marks an invalid date and is handled before any field is computed.
// toJSON and [Symbol.toPrimitive] do not need a Date receiver and work by calling the object's own
// methods.
constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();

// The receiver check every method but setTime starts with.
Result<double> this_time_value(const Interp& interp, const JsValue& v) {
  if (v.is_object()) {
    if (const auto* d = interp.heap.at(v.as_object()).data_as<slot::Date>()) return d->time;
  }
  return type_error(kNotADate);
}

// The one place where setters write. It clips first and returns the clipped number, so the result
// a script sees equals what was stored: 8.64e15 + 1 is out of range and both become NaN.
Completion set_this_time_value(Interp& interp, const JsValue& this_value, double t) {
  JS_CHECK(this_time_value(interp, this_value));
  double v = time_clip(t);
  set_object_data(interp.heap, this_value.as_object(), slot::Date{v});
  return JsValue::number(v);
}

Completion get_time(Interp& interp, const JsValue& this_value, Args) {
  return JsValue::number(JS_TRY(this_time_value(interp, this_value)));
}

enum class Field { Year, Month, Date, Weekday, Hour, Minute, Second, Ms };

// Instantiated once per field, so each getter is a native of its own and the switch is settled by
// the template argument.
template <Field F>
Completion get_field(Interp& interp, const JsValue& this_value, Args) {
  double t = JS_TRY(this_time_value(interp, this_value));
  // fields_of accepts only finite values, so an invalid date must leave here; each getter then
  // answers NaN.
  if (std::isnan(t)) return JsValue::number(kNaN);
  Fields f = fields_of(t);
  switch (F) {
    case Field::Year: return JsValue::number(f.year);
    case Field::Month: return JsValue::number(f.month);
    case Field::Date: return JsValue::number(f.date);
    case Field::Weekday: return JsValue::number(f.weekday);
    case Field::Hour: return JsValue::number(f.hour);
    case Field::Minute: return JsValue::number(f.minute);
    case Field::Second: return JsValue::number(f.second);
    case Field::Ms: return JsValue::number(f.ms);
  }
  return JsValue::number(kNaN);
}

Completion get_timezone_offset(Interp& interp, const JsValue& this_value, Args) {
  double t = JS_TRY(this_time_value(interp, this_value));
  return JsValue::number(std::isnan(t) ? kNaN : 0);
}

Completion to_iso_string(Interp& interp, const JsValue& this_value, Args) {
  auto text = format_iso_string(JS_TRY(this_time_value(interp, this_value)));
  // An invalid date is an error here, whereas toDateString answers with the invalid-date text.
  if (!text) return range_error("Invalid time value");
  return JsValue::string(*text);
}

Completion to_string(Interp& interp, const JsValue& this_value, Args) {
  return JsValue::string(to_date_string(JS_TRY(this_time_value(interp, this_value))));
}

Completion to_date_string_native(Interp& interp, const JsValue& this_value, Args) {
  double t = JS_TRY(this_time_value(interp, this_value));
  // format_date_part requires a finite value, so NaN is replaced by the fixed text before the
  // call.
  return JsValue::string(std::isnan(t) ? std::string(kInvalidDate) : format_date_part(t));
}

Completion to_time_string(Interp& interp, const JsValue& this_value, Args) {
  return JsValue::string(format_time_part(JS_TRY(this_time_value(interp, this_value))));
}

Completion to_utc_string(Interp& interp, const JsValue& this_value, Args) {
  return JsValue::string(format_utc_string(JS_TRY(this_time_value(interp, this_value))));
}

// toJSON works on any receiver: ToObject, its number primitive (a
// non-finite number gives null), then its own toISOString.
Completion to_json(Interp& interp, const JsValue& this_value, Args) {
  JsValue o = JS_TRY(to_object_value(interp, this_value));
  JsValue tv = JS_TRY(to_primitive(interp, o, PrimitiveHint::Number));
  // Catches an invalid Date, whose number primitive is normally NaN, before toISOString could
  // raise its range error. A primitive that is not a number passes on.
  if (tv.is_number() && !std::isfinite(tv.as_number())) return JsValue::null();
  // Looked up by name on the object, so a toISOString supplied by a script is the one called.
  JsValue f = JS_TRY(get_v(interp, o, "toISOString"));
  if (!f.is_function()) return type_error("toISOString is not a function");
  return call_value(interp, f.as_function(), o, {});
}

// setTime checks its receiver before it converts the argument.
Completion set_time(Interp& interp, const JsValue& this_value, Args args) {
  // Without this check a wrong receiver would be reported only after the argument's own valueOf
  // had run.
  JS_CHECK(this_time_value(interp, this_value));
  double t = JS_TRY(to_number(interp, args[0]));
  return set_this_time_value(interp, this_value, t);
}

// The arguments a setter was given, converted in order (at most `n`);
// absent ones stay empty so the setter takes the date's own field.
template <size_t N>
struct Converted {
  // An empty optional means the argument was not given, which must stay distinct from a NaN that
  // was given.
  std::optional<double> v[N];
};
template <size_t N>
Result<Converted<N>> convert_args(Interp& interp, Args args) {
  Converted<N> c;
  for (size_t i = 0; i < N; ++i) {
    // The first argument is converted even when missing, so v[0] is always filled and set_fields
    // may dereference it unchecked. setHours(5) fills v[0] with 5 and leaves the other three
    // empty.
    if (i == 0 || args.has(i)) c.v[i] = JS_TRY(to_number(interp, args[i]));
  }
  return c;
}

enum class Setter { Ms, Seconds, Minutes, Hours, Date, Month, FullYear };

template <Setter S, size_t N>
Completion set_fields(Interp& interp, const JsValue& this_value, Args args) {
  // Read before the arguments are converted: if a valueOf changes this same date, the fields below
  // still come from the earlier value.
  double t = JS_TRY(this_time_value(interp, this_value));
  Converted<N> c = JS_TRY(convert_args<N>(interp, args));
  // Only the full-year setter revives an invalid date. It starts from 0, which is
  // 1970-01-01T00:00:00Z, so setFullYear(2020) gives midnight on 1 January 2020.
  if (S == Setter::FullYear && std::isnan(t)) t = 0;
  // Comes after the conversion, so errors and side effects of the arguments still happen; the
  // stored value is left as it is.
  if (std::isnan(t)) return JsValue::number(kNaN);
  Fields f = fields_of(t);
  // Picks the given argument, or the date's current field when it was left out.
  auto or_field = [&](size_t i, double own) { return c.v[i] ? *c.v[i] : own; };
  double u = kNaN;
  switch (S) {
    // The four time setters keep the day number and rebuild the time within it.
    case Setter::Ms: u = make_date(day(t), make_time(f.hour, f.minute, f.second, *c.v[0])); break;
    case Setter::Seconds:
      u = make_date(day(t), make_time(f.hour, f.minute, *c.v[0], or_field(1, f.ms)));
      break;
    case Setter::Minutes:
      // Values beyond a field's range carry over: at 10:15, setMinutes(90) adds 36000000 and
      // 5400000 ms, which is 11:30.
      u = make_date(day(t), make_time(f.hour, *c.v[0], or_field(1, f.second), or_field(2, f.ms)));
      break;
    case Setter::Hours:
      u = make_date(day(t), make_time(*c.v[0], or_field(1, f.minute), or_field(2, f.second), or_field(3, f.ms)));
      break;
    // The date setters do the reverse: they rebuild the day and keep the time within it, so the
    // clock time survives.
    case Setter::Date: u = make_date(make_day(f.year, f.month, *c.v[0]), time_within_day(t)); break;
    case Setter::Month:
      // The current day of the month is kept unless given, and an overflow runs into the next
      // month: 31 January 2021 with setMonth(1) asks for 31 February and becomes 3 March.
      u = make_date(make_day(f.year, *c.v[0], or_field(1, f.date)), time_within_day(t));
      break;
    case Setter::FullYear:
      u = make_date(make_day(*c.v[0], or_field(1, f.month), or_field(2, f.date)), time_within_day(t));
      break;
  }
  // u may lie outside the valid range here; the store clips it.
  return set_this_time_value(interp, this_value, u);
}

// Date.prototype[Symbol.toPrimitive](hint): any object (a function as well).
Completion to_primitive_native(Interp& interp, const JsValue& this_value, Args args) {
  if (!this_value.is_object_like()) return type_error("Date.prototype[Symbol.toPrimitive] called on a non-object");
  const JsValue& hint = args[0];
  // A hint that is not a string matches none of the three names and ends in the error below.
  std::string_view h = hint.is_string() ? hint.as_string().view() : std::string_view();
  const char* order[2];
  // The default hint sides with string, which is why `date + 1` joins text while `date - 1`, using
  // the number hint, works on the time value.
  if (h == "string" || h == "default") order[0] = "toString", order[1] = "valueOf";
  else if (h == "number") order[0] = "valueOf", order[1] = "toString";
  else return type_error("Invalid hint to Date[Symbol.toPrimitive]");
  for (const char* name : order) {
    JsValue method = JS_TRY(get_v(interp, this_value, name));
    if (method.is_function()) {
      JsValue r = JS_TRY(call_value(interp, method.as_function(), this_value, {}));
      // An object result is dropped and the second method is tried, as when the first is not
      // callable. The error below is reached only if neither yields a primitive; an exception
      // thrown by either ends the loop at once.
      if (!r.is_object_like()) return r;
    }
  }
  return type_error("Cannot convert Date to a primitive value");
}

}  // namespace

void install_date_prototype(Interp& interp) {
  ObjId proto = *interp.intrinsics[Intrinsic::DatePrototype];
  // The count passed to set_fields matches the last number in its row, as in setHours with 4 and
  // 4, so change both together. The locale methods reuse the plain text natives and take no
  // account of a locale.
  static constexpr MethodRow methods[] = {
      {"getTime", native<get_time>, 0},
      {"valueOf", native<get_time>, 0},
      {"toISOString", native<to_iso_string>, 0},
      {"toJSON", native<to_json>, 1},
      {"getUTCFullYear", native<get_field<Field::Year>>, 0},
      {"getUTCMonth", native<get_field<Field::Month>>, 0},
      {"getUTCDate", native<get_field<Field::Date>>, 0},
      {"getUTCDay", native<get_field<Field::Weekday>>, 0},
      {"getUTCHours", native<get_field<Field::Hour>>, 0},
      {"getUTCMinutes", native<get_field<Field::Minute>>, 0},
      {"getUTCSeconds", native<get_field<Field::Second>>, 0},
      {"getUTCMilliseconds", native<get_field<Field::Ms>>, 0},
      {"getFullYear", native<get_field<Field::Year>>, 0},
      {"getMonth", native<get_field<Field::Month>>, 0},
      {"getDate", native<get_field<Field::Date>>, 0},
      {"getDay", native<get_field<Field::Weekday>>, 0},
      {"getHours", native<get_field<Field::Hour>>, 0},
      {"getMinutes", native<get_field<Field::Minute>>, 0},
      {"getSeconds", native<get_field<Field::Second>>, 0},
      {"getMilliseconds", native<get_field<Field::Ms>>, 0},
      {"getTimezoneOffset", native<get_timezone_offset>, 0},
      {"toString", native<to_string>, 0},
      {"toDateString", native<to_date_string_native>, 0},
      {"toTimeString", native<to_time_string>, 0},
      {"toUTCString", native<to_utc_string>, 0},
      {"toLocaleString", native<to_string>, 0},
      {"toLocaleDateString", native<to_date_string_native>, 0},
      {"toLocaleTimeString", native<to_time_string>, 0},
      {"setTime", native<set_time>, 1},
      {"setMilliseconds", native<set_fields<Setter::Ms, 1>>, 1},
      {"setUTCMilliseconds", native<set_fields<Setter::Ms, 1>>, 1},
      {"setSeconds", native<set_fields<Setter::Seconds, 2>>, 2},
      {"setUTCSeconds", native<set_fields<Setter::Seconds, 2>>, 2},
      {"setMinutes", native<set_fields<Setter::Minutes, 3>>, 3},
      {"setUTCMinutes", native<set_fields<Setter::Minutes, 3>>, 3},
      {"setHours", native<set_fields<Setter::Hours, 4>>, 4},
      {"setUTCHours", native<set_fields<Setter::Hours, 4>>, 4},
      {"setDate", native<set_fields<Setter::Date, 1>>, 1},
      {"setUTCDate", native<set_fields<Setter::Date, 1>>, 1},
      {"setMonth", native<set_fields<Setter::Month, 2>>, 2},
      {"setUTCMonth", native<set_fields<Setter::Month, 2>>, 2},
      {"setFullYear", native<set_fields<Setter::FullYear, 3>>, 3},
      {"setUTCFullYear", native<set_fields<Setter::FullYear, 3>>, 3},
  };
  install_methods(interp, proto, methods);
  FunctionId to_primitive = create_native_function(interp, native<to_primitive_native>, "[Symbol.toPrimitive]", 1);
  // Unlike the `keys` alias on Set.prototype, this property is not writable; it is also not
  // enumerable, but stays configurable, as the language standard requires.
  define_symbol_property(interp.heap, proto, interp.well_known(WellKnown::ToPrimitive),
                         Property::data(JsValue::function(to_primitive), false, false, true));
}

}  // namespace js::date
