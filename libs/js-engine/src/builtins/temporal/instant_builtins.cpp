// Temporal.Instant: the constructor, the four statics, the two epoch
// getters and the prototype methods.
#include <cmath>

#include "builtins/temporal/checks.hpp"
#include "builtins/temporal/conversions.hpp"
#include "builtins/temporal/duration.hpp"
#include "builtins/temporal/format.hpp"
#include "builtins/temporal/iso_calendar.hpp"
#include "builtins/temporal/options.hpp"
#include "builtins/temporal/temporal.hpp"
#include "builtins/temporal/values.hpp"
#include "interp/eval_internal.hpp"
#include "js/object.hpp"
#include "js/value_convert.hpp"

namespace js::temporal {
namespace {

// Implements Temporal.Instant over one exact count of nanoseconds since the epoch, held in 128
// bits. A prototype method that works on a receiver first unwraps it with this_instant, then
// converts its arguments, computes on the integers and wraps the result. JS_TRY leaves the
// function at the first failure, so the order of the conversions is also the order in which script
// sees errors and side effects. The row tables near the end bind these functions to their script
// names, and construct_instant serves calls made with new.
i128 floor_div(i128 a, i128 b) {
  i128 q = a / b;
  // Division truncates toward zero, so a negative inexact quotient is moved down by one: -1 over
  // 1,000,000 gives 0, then -1. This holds for a positive b, which is what the caller here passes.
  if (a % b != 0 && a < 0) --q;
  return q;
}

// This is the body of a plain call; construction goes through construct_instant instead.
Completion instant_call(Interp&, const JsValue&, Args) {
  return type_error("Temporal.Instant must be called with new");
}

Completion instant_from(Interp& interp, const JsValue&, Args args) {
  return create_instant(interp, JS_TRY(to_temporal_instant(interp, args[0])));
}

// Takes whole numbers and does not round: 1.5 is a range error, while 1000 becomes 1,000,000,000
// ns. The finiteness test comes first so that NaN and the infinities get the same error as
// fractions.
Completion instant_from_epoch_milliseconds(Interp& interp, const JsValue&, Args args) {
  double ms = JS_TRY(to_number(interp, args[0]));
  if (!std::isfinite(ms) || std::trunc(ms) != ms) return range_error("epochMilliseconds must be an integer");
  // |ms| beyond 2^63 is far outside the range whatever it multiplies to.
  if (std::fabs(ms) > 9.0e18) return range_error("epochMilliseconds is outside the supported range");
  // The earlier bound makes the cast to 64 bits defined, and the product needs 128 bits: 9.0e18
  // times a million is far beyond a 64-bit integer.
  i128 ns = static_cast<i128>(static_cast<int64_t>(ms)) * 1'000'000;
  if (ns < -kMaxEpochNs || ns > kMaxEpochNs) return range_error("epochMilliseconds is outside the supported range");
  return create_instant(interp, ns);
}

Completion instant_from_epoch_nanoseconds(Interp& interp, const JsValue&, Args args) {
  return create_instant(interp, JS_TRY(to_epoch_nanoseconds(interp, args[0])));
}

// Both arguments are converted before the comparison, the first one first, so its error wins when
// both are bad.
Completion instant_compare(Interp& interp, const JsValue&, Args args) {
  i128 one = JS_TRY(to_temporal_instant(interp, args[0]));
  i128 two = JS_TRY(to_temporal_instant(interp, args[1]));
  return JsValue::number(one > two ? 1 : one < two ? -1 : 0);
}

// Floors rather than truncates, so times before the epoch map to the millisecond that contains
// them: -1,500,000 ns gives -2, not -1.
Completion instant_epoch_milliseconds(Interp& interp, const JsValue& self, Args) {
  i128 ns = JS_TRY(this_instant(interp, self));
  return JsValue::number(static_cast<double>(floor_div(ns, 1'000'000)));
}

Completion instant_epoch_nanoseconds(Interp& interp, const JsValue& self, Args) {
  return epoch_nanoseconds_value(JS_TRY(this_instant(interp, self)));
}

// Shared by add and subtract. Subtraction negates the converted copy of the duration, so one
// addition and one range check cover both directions.
Completion add_duration_to_instant(Interp& interp, const JsValue& self, const JsValue& like, bool subtract) {
  i128 ns = JS_TRY(this_instant(interp, self));
  DurationRecord d = JS_TRY(to_temporal_duration(interp, like));
  // Writing 0 - x instead of -x keeps a zero field at +0; plain negation would turn it into -0.
  if (subtract)
    for (double* f : {&d.years, &d.months, &d.weeks, &d.days, &d.hours, &d.minutes, &d.seconds, &d.milliseconds,
                      &d.microseconds, &d.nanoseconds})
      *f = 0 - *f;
  // An instant has no calendar or time zone to give these units a length, and days count among
  // them. 24 hours is accepted where 1 day is not.
  if (d.years != 0 || d.months != 0 || d.weeks != 0 || d.days != 0)
    return range_error("Temporal.Instant arithmetic cannot use calendar units (years, months, weeks, or days)");
  auto internal = to_internal_duration(d);
  if (!internal) return range_error("duration is out of range");
  i128 result = ns + internal->time;  // both far below the 128-bit limits
  if (result < -kMaxEpochNs || result > kMaxEpochNs) return range_error("result is outside the supported range");
  return create_instant(interp, result);
}

Completion instant_add(Interp& interp, const JsValue& self, Args args) {
  return add_duration_to_instant(interp, self, args[0], false);
}
Completion instant_subtract(Interp& interp, const JsValue& self, Args args) {
  return add_duration_to_instant(interp, self, args[0], true);
}

// Computes other minus self for both directions; since then flips the signs of the finished
// fields. With self at 10 s and other at 4 s, until gives -6 seconds and since gives 6.
Completion difference_temporal_instant(Interp& interp, const JsValue& self, Args args, bool since) {
  i128 ns = JS_TRY(this_instant(interp, self));
  i128 other = JS_TRY(to_temporal_instant(interp, args[0]));
  DifferenceSettings s = JS_TRY(get_difference_settings(interp, args[1], since, UnitGroup::Time,
                                                        TemporalUnit::Nanosecond, TemporalUnit::Second));
  // Rounding happens on the single nanosecond count, before it is split into fields, so a carry
  // reaches the larger units.
  auto rounded = round_time_duration(other - ns, s.rounding_increment, s.smallest_unit, s.rounding_mode);
  if (!rounded) return range_error("Temporal.Instant difference is out of range");
  // The date part is left empty, so the whole difference is spread over the time units from
  // largest_unit down.
  DurationRecord d = duration_from_internal(InternalDuration{{}, *rounded}, s.largest_unit);
  if (since)
    for (double* f : {&d.years, &d.months, &d.weeks, &d.days, &d.hours, &d.minutes, &d.seconds, &d.milliseconds,
                      &d.microseconds, &d.nanoseconds})
      *f = 0 - *f;
  return create_duration(interp, d);
}

Completion instant_until(Interp& interp, const JsValue& self, Args args) {
  return difference_temporal_instant(interp, self, args, false);
}
Completion instant_since(Interp& interp, const JsValue& self, Args args) {
  return difference_temporal_instant(interp, self, args, true);
}

// The largest count of the unit in one day.
uint64_t per_day_maximum(TemporalUnit unit) {
  // For hours this is 24, for minutes 1440. Even nanoseconds, at 86,400,000,000,000, fit in 64
  // bits.
  return static_cast<uint64_t>(kNsPerDay / unit_length(unit));
}

// The increment must divide a whole day, not just the next larger unit: 24 hours or 90 minutes
// pass, while 5 hours fails because 24 % 5 is 4.
Completion instant_round(Interp& interp, const JsValue& self, Args args) {
  i128 ns = JS_TRY(this_instant(interp, self));
  RoundTo r = JS_TRY(read_round_to(interp, args[0]));
  // Relies on the units being declared from year down to nanosecond, so this one comparison
  // catches year, month, week and day.
  if (r.unit <= TemporalUnit::Day) return range_error("smallestUnit must be a time unit");
  auto [unit, increment, mode] = r;
  uint64_t max = per_day_maximum(unit);
  if (increment > max || max % increment != 0)
    return range_error("roundingIncrement must evenly divide and not exceed the unit maximum");
  return create_instant(interp, round_as_if_positive(ns, increment, unit, mode));
}

Completion instant_equals(Interp& interp, const JsValue& self, Args args) {
  i128 ns = JS_TRY(this_instant(interp, self));
  i128 other = JS_TRY(to_temporal_instant(interp, args[0]));
  return JsValue::boolean(ns == other);
}

// Reads the options in a fixed order, fractional digits, rounding mode, smallest unit, then time
// zone, because getters on the options object make that order visible to script.
Completion instant_to_string(Interp& interp, const JsValue& self, Args args) {
  i128 ns = JS_TRY(this_instant(interp, self));
  const JsValue& options = args[0];
  if (!options.is_undefined() && !options.is_object_like()) return type_error("options must be an object or undefined");
  auto digits = JS_TRY(get_fractional_second_digits_option(interp, options));
  RoundingMode mode = JS_TRY(get_rounding_mode_option(interp, options, RoundingMode::Trunc));
  auto smallest = JS_TRY(get_temporal_unit_option(interp, options, "smallestUnit", UnitGroup::Any, false));
  JsValue zone_value = JsValue::undefined();
  if (options.is_object_like()) zone_value = JS_TRY(get_v(interp, options, "timeZone"));
  // The group check waits until timeZone has been read, which is why the unit was fetched with
  // UnitGroup::Any.
  if (smallest && !unit_in_group(*smallest, UnitGroup::Time))
    return range_error("Temporal unit is not allowed for this operation");
  // Hour belongs to the time group and passes the check above, so it needs its own refusal.
  if (smallest && *smallest == TemporalUnit::Hour)
    return range_error("smallestUnit 'hour' is not allowed for Temporal.Instant.toString");
  std::optional<TimeZone> zone;
  if (!zone_value.is_undefined()) zone = JS_TRY(to_temporal_time_zone_identifier(interp, zone_value));
  ExactTextPrecision p = exact_text_precision(smallest, digits);
  // Rounds before the split into date and time, so a carry can move the date. The floor also makes
  // truncation go back in time before the epoch: with a one-second step, -1 ns prints as 23:59:59
  // on 1969-12-31.
  i128 rounded = temporal::round_as_if_positive(ns, p.step, mode);
  if (!zone) return temporal_text(interp, format_instant_text(utc_date_time_from_epoch_nanoseconds(rounded), p.precision,
                                                        p.digits));
  // With a zone the local time is printed with its offset but without the zone annotation; without
  // one, the branch above prints UTC.
  ZonedTextOptions o;
  o.offset_zone = zone->kind == TimeZone::Offset;
  o.offset_minutes = zone->offset_minutes;
  o.show_zone = false;
  return temporal_text(
      interp, format_zoned_text(date_time_from_epoch_nanoseconds(*zone, rounded), p.precision, p.digits, o));
}

// Takes no options and does no rounding, so no digit of the nanosecond count is dropped
// beforehand. The method table uses it for toLocaleString as well.
Completion instant_to_json(Interp& interp, const JsValue& self, Args) {
  i128 ns = JS_TRY(this_instant(interp, self));
  return temporal_text(interp, format_instant_text(utc_date_time_from_epoch_nanoseconds(ns), SecondsPrecision::Auto, 9));
}

// Always throws, because operators such as < and + call valueOf and would otherwise work on
// converted values without notice.
Completion instant_value_of(Interp&, const JsValue&, Args) {
  return type_error("Temporal.Instant has no valueOf; use Temporal.Instant.compare or equals");
}

// The nanosecond count passes through unchanged; the zone affects how it is read, not which moment
// it is.
Completion instant_to_zoned_date_time_iso(Interp& interp, const JsValue& self, Args args) {
  i128 ns = JS_TRY(this_instant(interp, self));
  TimeZone zone = JS_TRY(to_temporal_time_zone_identifier(interp, args[0]));
  return create_zoned_date_time(interp, ns, zone);
}

// Rows are script name, adapted native function and arity.
constexpr MethodRow kStatics[] = {
    {"from", native<instant_from>, 1},
    {"fromEpochMilliseconds", native<instant_from_epoch_milliseconds>, 1},
    {"fromEpochNanoseconds", native<instant_from_epoch_nanoseconds>, 1},
    {"compare", native<instant_compare>, 2},
};
constexpr AccessorRow kGetters[] = {
    {"epochMilliseconds", native<instant_epoch_milliseconds>},
    {"epochNanoseconds", native<instant_epoch_nanoseconds>},
};
// toString has arity 0 because its options argument is optional.
constexpr MethodRow kMethods[] = {
    {"add", native<instant_add>, 1},
    {"subtract", native<instant_subtract>, 1},
    {"until", native<instant_until>, 1},
    {"since", native<instant_since>, 1},
    {"round", native<instant_round>, 1},
    {"equals", native<instant_equals>, 1},
    {"toString", native<instant_to_string>, 0},
    {"toJSON", native<instant_to_json>, 0},
    {"toLocaleString", native<instant_to_json>, 0},
    {"valueOf", native<instant_value_of>, 0},
    {"toZonedDateTimeISO", native<instant_to_zoned_date_time_iso>, 1},
};
// The initializers are positional: plain call, statics, getters, methods.
constexpr ClassRows kRows{native<instant_call>, kStatics, kGetters, kMethods};

}  // namespace

// The reference stays valid for the whole program, which the installer needs because its class
// table keeps the address.
const ClassRows& instant_rows() { return kRows; }

// proto comes from construct_temporal and may belong to a subclass. args is a plain vector here,
// so a missing first argument has to be replaced by undefined before conversion.
Completion construct_instant(Interp& interp, const std::vector<JsValue>& args, ObjId proto) {
  i128 ns = JS_TRY(to_epoch_nanoseconds(interp, args.empty() ? JsValue::undefined() : args[0]));
  TemporalValue v;
  v.kind = TemporalKind::Instant;
  // An instant shares the zoned storage: the count is set and the zone stays at its default, with
  // kind telling the two apart.
  v.zoned = {ns, {}};
  return create_temporal_object(interp, v, proto);
}

}  // namespace js::temporal
