// Temporal.PlainTime: the constructor, from and compare, the six field
// getters and the prototype methods.
#include <cmath>
#include <limits>

#include "builtins/temporal/checks.hpp"
#include "builtins/temporal/conversions.hpp"
#include "builtins/temporal/duration.hpp"
#include "builtins/temporal/format.hpp"
#include "builtins/temporal/grammar.hpp"
#include "builtins/temporal/iso_calendar.hpp"
#include "builtins/temporal/options.hpp"
#include "builtins/temporal/temporal.hpp"
#include "builtins/temporal/values.hpp"
#include "interp/eval_internal.hpp"
#include "js/object.hpp"
#include "js/value_convert.hpp"

namespace js::temporal {
namespace {

// Supplies the natives behind Temporal.PlainTime and the row tables that name them. Apart from
// valueOf, which just throws, a prototype method first turns its receiver into an IsoTime through
// this_plain_time, then converts its arguments, computes on plain values, and wraps the outcome
// with create_plain_time, create_duration, temporal_text or a bare JsValue. A failed conversion
// returns at once through JS_TRY or JS_CHECK. Conversions can run script code such as getters, so
// their order is visible to scripts and has to be kept.
int64_t saturate_i64(double v) {
  // Casting a double beyond the int64_t range is undefined behaviour, so values from 9.2e18 up,
  // just short of 2^63 (about 9.223e18), are pinned to the limit first. An input of 1e300 becomes
  // the int64_t maximum, which is still far too big for a time field when the range check sees it.
  if (v >= 9.2e18) return std::numeric_limits<int64_t>::max();
  if (v <= -9.2e18) return std::numeric_limits<int64_t>::min();
  return static_cast<int64_t>(v);
}

// The six fields of a time-like bag, in the order they are read.
struct TimeBag {
  // An empty optional means that the bag did not supply the field, which lets with() keep the
  // receiver's value and tells a missing field from an explicit 0.
  std::optional<double> hour, microsecond, millisecond, minute, nanosecond, second;
};
// The reads go alphabetically, not from hour down to nanosecond, and a getter on the bag can
// observe that order. All six calls share `any`, which the caller sets to false beforehand and
// inspects afterwards to learn whether a recognized field was present.
Result<TimeBag> read_time_bag(Interp& interp, const JsValue& bag, bool& any) {
  TimeBag b;
  b.hour = JS_TRY(get_optional_integer_field(interp, bag, "hour", any));
  b.microsecond = JS_TRY(get_optional_integer_field(interp, bag, "microsecond", any));
  b.millisecond = JS_TRY(get_optional_integer_field(interp, bag, "millisecond", any));
  b.minute = JS_TRY(get_optional_integer_field(interp, bag, "minute", any));
  b.nanosecond = JS_TRY(get_optional_integer_field(interp, bag, "nanosecond", any));
  b.second = JS_TRY(get_optional_integer_field(interp, bag, "second", any));
  return b;
}

// Reducing both times to nanoseconds since midnight replaces a field by field comparison: 01:00 is
// 3,600,000,000,000 and so beats 00:59:59.999999999, giving 1.
int compare_time(const IsoTime& a, const IsoTime& b) {
  i128 x = time_of_day_ns(a), y = time_of_day_ns(b);
  return x > y ? 1 : x < y ? -1 : 0;
}

Completion plain_time_call(Interp&, const JsValue&, Args) {
  return type_error("Temporal.PlainTime must be called with new");
}

Completion plain_time_from(Interp& interp, const JsValue&, Args args) {
  return create_plain_time(interp, JS_TRY(to_temporal_time(interp, args[0], args[1])));
}

Completion plain_time_compare(Interp& interp, const JsValue&, Args args) {
  IsoTime one = JS_TRY(to_temporal_time(interp, args[0], JsValue::undefined()));
  IsoTime two = JS_TRY(to_temporal_time(interp, args[1], JsValue::undefined()));
  return JsValue::number(compare_time(one, two));
}

// `Member` is a pointer to an IsoTime data member, so kGetters gets a separate native for each
// field while the receiver check is written once.
template <auto Member>
Completion plain_time_field(Interp& interp, const JsValue& self, Args) {
  IsoTime t = JS_TRY(this_plain_time(interp, self));
  return JsValue::number(static_cast<double>(t.*Member));
}

// Arithmetic wraps around midnight and never yields a day count. Only hours and smaller units
// enter the sum, so years, months, weeks and days in the duration have no effect. 23:00 plus two
// hours makes 25 hours, and the remainder by kNsPerDay leaves 01:00.
Completion add_duration_to_time(Interp& interp, const JsValue& self, const JsValue& other, bool subtract) {
  IsoTime t = JS_TRY(this_plain_time(interp, self));
  DurationRecord d = JS_TRY(to_temporal_duration(interp, other));
  // Each field becomes an i128 before it is multiplied, because products held in a double would
  // lose single nanoseconds above 2^53.
  auto ns = [](double v) { return static_cast<i128>(v); };
  i128 delta = ns(d.hours) * kNsPerHour + ns(d.minutes) * kNsPerMinute + ns(d.seconds) * kNsPerSecond +
               ns(d.milliseconds) * 1'000'000 + ns(d.microseconds) * 1000 + ns(d.nanoseconds);
  if (subtract) delta = -delta;
  i128 total = (time_of_day_ns(t) + delta) % kNsPerDay;
  // The % operator keeps the sign of the dividend: 01:00 minus two hours leaves minus one hour,
  // and adding a day turns it into 23:00.
  if (total < 0) total += kNsPerDay;
  return create_plain_time(interp, time_from_nanoseconds(total));
}

Completion plain_time_add(Interp& interp, const JsValue& self, Args args) {
  return add_duration_to_time(interp, self, args[0], false);
}
Completion plain_time_subtract(Interp& interp, const JsValue& self, Args args) {
  return add_duration_to_time(interp, self, args[0], true);
}

// Both directions compute other minus receiver, and since() flips the sign at the end. From 10:00
// to 12:30 until() gives plus 2 h 30 min and since() minus 2 h 30 min. Nothing wraps at midnight,
// so an earlier `other` gives until() a negative result.
Completion difference_plain_time(Interp& interp, const JsValue& self, Args args, bool since) {
  IsoTime t = JS_TRY(this_plain_time(interp, self));
  IsoTime other = JS_TRY(to_temporal_time(interp, args[0], JsValue::undefined()));
  DifferenceSettings s = JS_TRY(get_difference_settings(interp, args[1], since, UnitGroup::Time,
                                                        TemporalUnit::Nanosecond, TemporalUnit::Hour));
  i128 diff = time_of_day_ns(other) - time_of_day_ns(t);
  auto rounded = round_time_duration(diff, s.rounding_increment, s.smallest_unit, s.rounding_mode);
  if (!rounded) return range_error("Temporal.PlainTime difference is out of range");
  DurationRecord d = duration_from_internal(InternalDuration{{}, *rounded}, s.largest_unit);
  // Subtracting from 0 keeps empty fields at +0, where a unary minus would turn them into -0.
  if (since)
    for (double* f : {&d.years, &d.months, &d.weeks, &d.days, &d.hours, &d.minutes, &d.seconds, &d.milliseconds,
                      &d.microseconds, &d.nanoseconds})
      *f = 0 - *f;
  return create_duration(interp, d);
}

Completion plain_time_until(Interp& interp, const JsValue& self, Args args) {
  return difference_plain_time(interp, self, args, false);
}
Completion plain_time_since(Interp& interp, const JsValue& self, Args args) {
  return difference_plain_time(interp, self, args, true);
}

Completion plain_time_round(Interp& interp, const JsValue& self, Args args) {
  IsoTime t = JS_TRY(this_plain_time(interp, self));
  RoundTo r = JS_TRY(read_round_to(interp, args[0]));
  JS_CHECK(check_time_round_to(r, false));
  auto [unit, increment, mode] = r;
  return create_plain_time(interp, round_time(t, increment, unit, mode).time);
}

// The order of checks decides which error a script sees: argument type, forbidden properties, the
// fields, the overflow option, and only then the range of the values. An invalid overflow option
// is therefore reported ahead of an hour of 99.
Completion plain_time_with(Interp& interp, const JsValue& self, Args args) {
  IsoTime t = JS_TRY(this_plain_time(interp, self));
  const JsValue& like = args[0];
  if (!like.is_object_like()) return type_error("with() requires an object");
  if (temporal_kind_of(interp, like)) return type_error("with() does not accept a Temporal object");
  for (std::string_view key : {"calendar", "timeZone"}) {
    JsValue v = JS_TRY(get_v(interp, like, key));
    if (!v.is_undefined()) return type_error("with() does not accept a calendar or timeZone property");
  }
  bool any = false;
  TimeBag b = JS_TRY(read_time_bag(interp, like, any));
  if (!any) return type_error("with() requires at least one recognized time field");
  Overflow overflow = JS_TRY(get_overflow_option(interp, args[1]));
  // Fields missing from the bag come from the receiver: {minute: 5} on 10:30:15 passes 10, 5 and
  // 15 to regulate_time.
  auto field = [](const std::optional<double>& v, int64_t fallback) { return v ? saturate_i64(*v) : fallback; };
  auto r = regulate_time(field(b.hour, t.hour), field(b.minute, t.minute), field(b.second, t.second),
                         field(b.millisecond, t.millisecond), field(b.microsecond, t.microsecond),
                         field(b.nanosecond, t.nanosecond), overflow == Overflow::Reject);
  if (!r) return invalid_time_error();
  return create_plain_time(interp, *r);
}

Completion plain_time_equals(Interp& interp, const JsValue& self, Args args) {
  IsoTime t = JS_TRY(this_plain_time(interp, self));
  IsoTime other = JS_TRY(to_temporal_time(interp, args[0], JsValue::undefined()));
  return JsValue::boolean(t == other);
}

// The largest result is 999,999,999, which fits in uint32_t. 1 ms, 2 µs and 3 ns give 1,002,003.
uint32_t sub_second_ns(const IsoTime& t) {
  return static_cast<uint32_t>(t.millisecond) * 1'000'000 + static_cast<uint32_t>(t.microsecond) * 1000 +
         t.nanosecond;
}

Completion plain_time_to_string(Interp& interp, const JsValue& self, Args args) {
  IsoTime t = JS_TRY(this_plain_time(interp, self));
  const JsValue& options = args[0];
  if (!options.is_undefined() && !options.is_object_like())
    return type_error("options must be an object or undefined");
  auto digits = JS_TRY(get_fractional_second_digits_option(interp, options));
  RoundingMode mode = JS_TRY(get_rounding_mode_option(interp, options, RoundingMode::Trunc));
  auto smallest = JS_TRY(get_temporal_unit_option(interp, options, "smallestUnit", UnitGroup::Time, false));
  if (smallest && *smallest == TemporalUnit::Hour)
    return range_error("smallestUnit must not be hour for Temporal.PlainTime.toString");
  SecondsStringPrecision p = seconds_string_precision(smallest, digits);
  SecondsPrecision precision = p.precision;
  int places = p.places;
  TemporalUnit unit = p.unit;
  uint64_t increment = p.increment;
  // Rounding is done on the time and not on the text, so a carry out of the seconds can reach the
  // minute and the hour. Auto precision prints the stored value unrounded.
  if (precision != SecondsPrecision::Auto) t = round_time(t, increment, unit, mode).time;
  return temporal_text(interp, format_time_text(t.hour, t.minute, t.second, sub_second_ns(t), precision, places, false));
}

Completion plain_time_to_json(Interp& interp, const JsValue& self, Args) {
  IsoTime t = JS_TRY(this_plain_time(interp, self));
  return temporal_text(
      interp, format_time_text(t.hour, t.minute, t.second, sub_second_ns(t), SecondsPrecision::Auto, 9, false));
}

// Relational operators ask an object for its valueOf first, so `a < b` on two plain times throws
// here instead of silently comparing their texts.
Completion plain_time_value_of(Interp&, const JsValue&, Args) {
  return type_error("Temporal.PlainTime has no valueOf; use Temporal.PlainTime.compare");
}

constexpr MethodRow kStatics[] = {
    {"from", native<plain_time_from>, 1},
    {"compare", native<plain_time_compare>, 2},
};
constexpr AccessorRow kGetters[] = {
    {"hour", native<plain_time_field<&IsoTime::hour>>},
    {"minute", native<plain_time_field<&IsoTime::minute>>},
    {"second", native<plain_time_field<&IsoTime::second>>},
    {"millisecond", native<plain_time_field<&IsoTime::millisecond>>},
    {"microsecond", native<plain_time_field<&IsoTime::microsecond>>},
    {"nanosecond", native<plain_time_field<&IsoTime::nanosecond>>},
};
constexpr MethodRow kMethods[] = {
    {"add", native<plain_time_add>, 1},
    {"subtract", native<plain_time_subtract>, 1},
    {"until", native<plain_time_until>, 1},
    {"since", native<plain_time_since>, 1},
    {"round", native<plain_time_round>, 1},
    {"with", native<plain_time_with>, 1},
    {"equals", native<plain_time_equals>, 1},
    {"toString", native<plain_time_to_string>, 0},
    {"toJSON", native<plain_time_to_json>, 0},
    {"toLocaleString", native<plain_time_to_json>, 0},
    {"valueOf", native<plain_time_value_of>, 0},
};
constexpr ClassRows kRows{native<plain_time_call>, kStatics, kGetters, kMethods};

}  // namespace

const ClassRows& plain_time_rows() { return kRows; }

// Missing and undefined arguments count as 0, so (10, undefined, 30) means 10:00:30. The final
// `true` asks regulate_time to reject, not clamp, so an hour of 24 is an error. The object is made
// with the `proto` passed in, which create_plain_time could not do because it picks the built-in
// prototype.
Completion construct_plain_time(Interp& interp, const std::vector<JsValue>& args, ObjId proto) {
  int64_t f[6] = {0, 0, 0, 0, 0, 0};
  for (size_t i = 0; i < 6; ++i) {
    if (i >= args.size() || args[i].is_undefined()) continue;
    f[i] = saturate_i64(JS_TRY(to_integer_with_truncation(interp, args[i])));
  }
  auto t = regulate_time(f[0], f[1], f[2], f[3], f[4], f[5], true);
  if (!t) return invalid_time_error();
  TemporalValue v{.kind = TemporalKind::PlainTime, .date_time = {{}, *t}};
  return create_temporal_object(interp, v, proto);
}

}  // namespace js::temporal
