// Temporal.Duration: the constructor, from and compare, the field getters
// and the prototype methods.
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

using Field = double DurationRecord::*;
// Script values are turned into duration records, the work is done on the exact internal form, and
// a new object is created, so the receiver is not changed. Without a relativeTo, days count as 24
// hours and years, months or weeks are refused, except that compare accepts identical fields. With
// one, the duration is placed after that start as a pair of wall clocks, and rounding, totals and
// comparison use the span between them. Options are read in a fixed order that scripts can
// observe. The tables at the end bind the functions to their JavaScript names.
constexpr Field kFieldOrder[10] = {
    &DurationRecord::years,        &DurationRecord::months,       &DurationRecord::weeks,
    &DurationRecord::days,         &DurationRecord::hours,        &DurationRecord::minutes,
    &DurationRecord::seconds,      &DurationRecord::milliseconds, &DurationRecord::microseconds,
    &DurationRecord::nanoseconds};

// The property names of a duration-like object, alphabetical.
struct NamedField {
  const char* name;
  Field member;
};
// Reading a property can run a script's getter, so this order is visible from JavaScript. It must
// stay alphabetical and separate from kFieldOrder, which follows the constructor's arguments.
constexpr NamedField kAlphabetical[10] = {
    {"days", &DurationRecord::days},         {"hours", &DurationRecord::hours},
    {"microseconds", &DurationRecord::microseconds}, {"milliseconds", &DurationRecord::milliseconds},
    {"minutes", &DurationRecord::minutes},   {"months", &DurationRecord::months},
    {"nanoseconds", &DurationRecord::nanoseconds}, {"seconds", &DurationRecord::seconds},
    {"weeks", &DurationRecord::weeks},       {"years", &DurationRecord::years}};

// Days are left out because they have a fixed 24 hours when there is no relativeTo; compare tests
// them separately for zoned values.
bool has_calendar_units(const DurationRecord& d) { return d.years != 0 || d.months != 0 || d.weeks != 0; }

Completion duration_call(Interp&, const JsValue&, Args) {
  return type_error("Temporal.Duration must be called with new");
}

// The relativeTo option, or none.
Result<std::optional<RelativeTo>> get_relative_to_option(Interp& interp, const JsValue& options) {
  // Options that are not an object count as having no relativeTo. Callers that want to reject such
  // a value do so themselves.
  if (!options.is_object_like()) return std::optional<RelativeTo>();
  JsValue v = JS_TRY(get_v(interp, options, "relativeTo"));
  if (v.is_undefined()) return std::optional<RelativeTo>();
  return std::optional<RelativeTo>(JS_TRY(to_relative_to(interp, v)));
}

// The offset whose exact times bound the rounding of a zoned relativeTo.
ZoneOffset zone_of(const RelativeTo& r) { return r.zone ? ZoneOffset(zone_offset_ns(*r.zone)) : std::nullopt; }

// The wall clocks a duration spans from relativeTo. From a date the span
// starts at its midnight; from a zoned value the date part moves the wall
// date and the time part the exact time, both within the exact-time range.
std::optional<RelativeSpan> relative_span(const RelativeTo& r, const InternalDuration& d) {
  if (!r.zone) return add_duration_to_relative_date(r.start.date, d);
  // Only the date part is checked as a calendar move. Durations from to_internal_duration keep
  // their days in the time part, so those are added below as exact 24-hour steps.
  DurationRecord date_part{d.date.years, d.date.months, d.date.weeks, d.date.days};
  if (!is_valid_duration(date_part)) return std::nullopt;
  auto end_date = add_to_iso_date(r.start.date, d.date, false);
  if (!end_date || !iso_date_within_limits(IsoDateTime{*end_date, r.start.time})) return std::nullopt;
  i128 offset = r.zone->kind == TimeZone::Utc ? 0 : static_cast<i128>(r.zone->offset_minutes) * kNsPerMinute;
  // The exact time after the date part alone: a wall clock of 01:00 with an offset of 60 minutes
  // gives 00:00 UTC. The time part is then added to this, not to the wall clock.
  i128 middle = utc_epoch_nanoseconds(IsoDateTime{*end_date, r.start.time}) - offset;
  i128 end = middle + d.time;
  // The middle point is tested as well as the end, so a time part cannot bring an out-of-range
  // date back into range.
  if (middle < -kMaxEpochNs || middle > kMaxEpochNs || end < -kMaxEpochNs || end > kMaxEpochNs) return std::nullopt;
  // The end goes back to a wall clock in the same zone, so start and end can be compared directly
  // by the difference methods.
  return RelativeSpan{r.start, date_time_from_epoch_nanoseconds(*r.zone, end)};
}

// From a zoned relativeTo, rounding to a time unit with days as the largest
// unit keeps the whole days as calendar days and rounds only the time left
// within the last one; a time rounded to a whole day or beyond it moves one
// day on and rounds what goes past the day again (every day of a UTC or
// fixed-offset zone is 24 hours long).
std::optional<InternalDuration> round_zoned_time(const RelativeSpan& span, uint64_t increment, TemporalUnit small,
                                                 RoundingMode mode, const ZoneOffset& zone) {
  // One nanosecond as the smallest unit asks for the plain difference, split into whole days and
  // the time left over.
  auto exact = difference_date_time_with_rounding(span.start, span.end, TemporalUnit::Day, 1,
                                                  TemporalUnit::Nanosecond, RoundingMode::Trunc);
  if (!exact) return std::nullopt;
  int sign = duration_sign(*exact);
  // An empty span has sign 0 and is checked in the forward direction.
  if (!zoned_day_after(span.start, exact->date, sign < 0 ? -1 : 1, 1, zone)) return std::nullopt;
  auto time = round_time_duration(exact->time, increment, small, mode);
  if (!time) return std::nullopt;
  // The rounded time less one day in the duration's direction. For 23 h 50 min rounded to hours
  // the time is 24 h, so this is 0 and the result becomes one more day with no time; for 22 h it
  // is -2 h and the days stay.
  i128 beyond = *time - static_cast<i128>(sign) * kNsPerDay;
  int beyond_sign = beyond > 0 ? 1 : beyond < 0 ? -1 : 0;
  if (sign != 0 && beyond_sign != -sign) {
    exact->date.days += sign;
    time = round_time_duration(beyond, increment, small, mode);
    if (!time) return std::nullopt;
  }
  exact->time = *time;
  return exact;
}

Completion duration_from(Interp& interp, const JsValue&, Args args) {
  DurationRecord d = JS_TRY(to_temporal_duration(interp, args[0]));
  return create_duration(interp, d);
}

// Orders two durations by length. When days are exact the nanosecond counts are compared;
// otherwise both durations are placed after the same start and their ends are compared.
Completion duration_compare(Interp& interp, const JsValue&, Args args) {
  DurationRecord one = JS_TRY(to_temporal_duration(interp, args[0]));
  DurationRecord two = JS_TRY(to_temporal_duration(interp, args[1]));
  const JsValue& options = args[2];
  // Tested only after both durations are converted, so a bad duration is reported before bad
  // options.
  if (!options.is_undefined() && !options.is_object_like())
    return type_error("options must be an object or undefined");
  // Read before the equality shortcut, so an invalid relativeTo is reported even for two identical
  // durations.
  auto relative = JS_TRY(get_relative_to_option(interp, options));
  bool equal = true;
  for (Field f : kFieldOrder) equal = equal && one.*f == two.*f;
  // Identical fields need no reference point, so two durations of 1 month compare as 0 without a
  // relativeTo.
  if (equal) return JsValue::number(0);
  auto i1 = to_internal_duration(one);
  auto i2 = to_internal_duration(two);
  if (!i1 || !i2) return range_error("Temporal.Duration.compare is out of range");
  i128 a, b;
  // From a zoned relativeTo, days are calendar days too.
  bool zoned_days = relative && relative->zone && (one.days != 0 || two.days != 0);
  // Days are already folded into the time, so 1 day and 24 hours give the same count and compare
  // as 0.
  if (!has_calendar_units(one) && !has_calendar_units(two) && !zoned_days) {
    a = i1->time;
    b = i2->time;
  } else {
    if (!relative) return range_error("comparing a Temporal.Duration with calendar units requires a relativeTo");
    // From 1 February of a common year, 1 month ends on 1 March and 30 days end on 3 March, so the
    // month is the shorter one and the result is -1.
    auto e1 = relative_span(*relative, *i1);
    auto e2 = relative_span(*relative, *i2);
    if (!e1 || !e2) return range_error("Temporal.Duration.compare is out of range");
    // The ends are wall clocks read as if they were UTC. Both share one fixed offset, so their
    // order is the same as that of the exact times.
    a = utc_epoch_nanoseconds(e1->end);
    b = utc_epoch_nanoseconds(e2->end);
  }
  return JsValue::number(a > b ? 1 : a < b ? -1 : 0);
}

// One instantiation per field, chosen at compile time by the member pointer, so the ten getters
// share this body.
template <Field F>
Completion duration_field(Interp& interp, const JsValue& self, Args) {
  DurationRecord d = JS_TRY(this_duration(interp, self));
  return JsValue::number(d.*F);
}

Completion duration_sign_getter(Interp& interp, const JsValue& self, Args) {
  DurationRecord d = JS_TRY(this_duration(interp, self));
  return JsValue::number(duration_sign(d));
}

// A valid duration cannot have fields that cancel out, so sign 0 means that every field is zero.
Completion duration_blank(Interp& interp, const JsValue& self, Args) {
  DurationRecord d = JS_TRY(this_duration(interp, self));
  return JsValue::boolean(duration_sign(d) == 0);
}

// Starts from a copy of the receiver's fields and overwrites those that the argument supplies; the
// others keep their values.
Completion duration_with(Interp& interp, const JsValue& self, Args args) {
  DurationRecord d = JS_TRY(this_duration(interp, self));
  const JsValue& like = args[0];
  if (!like.is_object_like()) return type_error("with() requires a duration-like object");
  bool any = false;
  for (const NamedField& f : kAlphabetical) {
    // An absent field comes back empty and is skipped, while any collects whether a known name was
    // found at all.
    auto v = JS_TRY(get_duration_field(interp, like, f.name, any));
    if (v) d.*f.member = *v;
  }
  if (!any) return type_error("with() requires at least one recognized duration field");
  return create_duration(interp, d);
}

Completion duration_negated(Interp& interp, const JsValue& self, Args) {
  DurationRecord d = JS_TRY(this_duration(interp, self));
  // Subtracting from 0 instead of using unary minus keeps zero fields at +0; negating them
  // directly would produce -0.
  for (Field f : kFieldOrder) d.*f = 0 - d.*f;
  return create_duration(interp, d);
}

Completion duration_abs(Interp& interp, const JsValue& self, Args) {
  DurationRecord d = JS_TRY(this_duration(interp, self));
  // Taking each field's absolute value is enough, because the non-zero fields of a valid duration
  // share one sign.
  for (Field f : kFieldOrder) d.*f = std::fabs(d.*f);
  return create_duration(interp, d);
}

// Shared body of add and subtract. Both operands become nanosecond counts, and the sum is balanced
// no higher than the larger of their two largest units.
Completion add_durations(Interp& interp, const JsValue& self, const JsValue& other, bool subtract) {
  DurationRecord one = JS_TRY(this_duration(interp, self));
  DurationRecord two = JS_TRY(to_temporal_duration(interp, other));
  // Subtraction is addition of the negated operand. The flip comes after the conversion, so errors
  // in the argument are the same for both methods.
  if (subtract)
    for (Field f : kFieldOrder) two.*f = 0 - two.*f;
  TemporalUnit largest = larger_unit(default_largest_unit(one), default_largest_unit(two));
  // Months and years have no fixed length, and these methods take no starting date that could give
  // them one.
  if (is_calendar_unit(largest))
    return range_error("Temporal.Duration add/subtract: years, months, or weeks require a relativeTo");
  auto i1 = to_internal_duration(one);
  auto i2 = to_internal_duration(two);
  if (!i1 || !i2) return range_error("Temporal.Duration is out of range");
  auto sum = add_time_durations(i1->time, i2->time);
  if (!sum) return duration_sum_range_error();
  // The result does not climb above the units in use: 50 minutes plus 20 minutes is 70 minutes,
  // while 1 hour plus 70 minutes becomes 2 hours 10 minutes.
  return create_duration(interp, duration_from_internal(InternalDuration{{}, *sum}, largest));
}

Completion duration_add(Interp& interp, const JsValue& self, Args args) {
  return add_durations(interp, self, args[0], false);
}
Completion duration_subtract(Interp& interp, const JsValue& self, Args args) {
  return add_durations(interp, self, args[0], true);
}

// The largest increment a unit allows when rounding (0: the calendar units).
uint64_t increment_maximum(TemporalUnit unit) {
  // The limit is the number of units that fill the next larger one; duration_round requires an
  // increment to be below it and to divide it.
  switch (unit) {
    case TemporalUnit::Hour: return 24;
    case TemporalUnit::Minute:
    case TemporalUnit::Second: return 60;
    case TemporalUnit::Millisecond:
    case TemporalUnit::Microsecond:
    case TemporalUnit::Nanosecond: return 1000;
    default: return 0;
  }
}

// Reads the options, settles the largest and smallest units, checks the increment, and then takes
// one of two routes: over a span of dates when a relativeTo is given, or on the plain nanosecond
// count.
Completion duration_round(Interp& interp, const JsValue& self, Args args) {
  DurationRecord d = JS_TRY(this_duration(interp, self));
  const JsValue& round_to = args[0];
  if (round_to.is_undefined()) return type_error("round() requires a smallestUnit or options");
  std::optional<TemporalUnit> smallest;
  std::optional<TemporalUnit> largest;
  bool largest_present = false;
  std::optional<RelativeTo> relative;
  uint64_t increment = 1;
  RoundingMode mode = RoundingMode::HalfExpand;
  // A bare string is shorthand for the smallest unit, with the increment and mode left at their
  // defaults.
  if (round_to.is_string()) {
    TemporalUnit u = parse_temporal_unit(round_to.as_string().view());
    if (u == TemporalUnit::None) return range_error("invalid smallestUnit");
    smallest = u;
  } else if (round_to.is_object_like()) {
    // The options are read alphabetically from largestUnit to smallestUnit, which scripts can
    // observe through getters. Checks that compare options with one another wait until all of them
    // are read.
    JsValue lv = JS_TRY(get_v(interp, round_to, "largestUnit"));
    if (!lv.is_undefined()) {
      largest_present = true;
      JsString text = JS_TRY(to_js_string(interp, lv));
      // "auto" leaves largest empty but still counts as present, so it satisfies the rule that one
      // of the two units must be given.
      if (text.view() != "auto") {
        TemporalUnit u = parse_temporal_unit(text.view());
        if (u == TemporalUnit::None) return range_error("invalid largestUnit");
        largest = u;
      }
    }
    relative = JS_TRY(get_relative_to_option(interp, round_to));
    increment = JS_TRY(get_rounding_increment_option(interp, round_to));
    mode = JS_TRY(get_rounding_mode_option(interp, round_to, RoundingMode::HalfExpand));
    smallest = JS_TRY(get_temporal_unit_option(interp, round_to, "smallestUnit", UnitGroup::Any, false));
  } else {
    return type_error("round() argument must be a string or an options object");
  }
  bool smallest_present = smallest.has_value();
  TemporalUnit small = smallest.value_or(TemporalUnit::Nanosecond);
  TemporalUnit existing = default_largest_unit(d);
  // Without an explicit choice, the largest unit is the bigger of the one in use and smallestUnit:
  // 90 minutes rounded to hours needs Hour even though Minute was its largest.
  TemporalUnit large = largest ? *largest : larger_unit(existing, small);
  if (!smallest_present && !largest_present) return range_error("round() requires a smallestUnit or largestUnit");
  if (larger_unit(large, small) != large) return range_error("largestUnit cannot be smaller than smallestUnit");
  if (small <= TemporalUnit::Day) {
    // With an increment above 1, days or calendar units may not be balanced into a larger unit,
    // since groups of 5 days, say, do not fill a month evenly.
    if (increment > 1 && large != small) return range_error("a calendar smallestUnit forbids a roundingIncrement > 1");
  } else {
    uint64_t max = increment_maximum(small);
    // For minutes the maximum is 60, so 15 is accepted, 7 fails because it does not divide 60, and
    // 60 fails because it is not below the maximum.
    if (increment >= max || max % increment != 0)
      return range_error("roundingIncrement must evenly divide and be below the smallestUnit maximum");
  }
  constexpr std::string_view kOutOfRange = "rounded Temporal.Duration is out of range";
  if (relative) {
    auto internal = to_internal_duration(d);
    if (!internal) return range_error(kOutOfRange);
    auto span = relative_span(*relative, *internal);
    if (!span) return range_error(kOutOfRange);
    bool rounds = !(small == TemporalUnit::Nanosecond && increment == 1);
    // Zoned rounding to a time unit under whole days takes its own route, which rounds the time
    // within the last day and not days and time as one count. A plain 1 ns step has nothing to
    // round and uses the ordinary difference.
    auto rounded = rounds && relative->zone && large == TemporalUnit::Day && small > TemporalUnit::Day
                       ? round_zoned_time(*span, increment, small, mode, zone_of(*relative))
                       : difference_date_time_with_rounding(span->start, span->end, large, increment, small, mode,
                                                            zone_of(*relative));
    if (!rounded) return range_error(kOutOfRange);
    DurationRecord out = duration_from_internal(*rounded, large);
    // Rounding and balancing can push the fields past the limits that the input met, so the
    // finished record is checked again.
    if (!is_valid_duration(out)) return range_error(kOutOfRange);
    return create_duration(interp, out);
  }
  // Tested once the relativeTo route is ruled out: without a start date there is no length for a
  // month, a year or a calendar week.
  if (has_calendar_units(d) || is_calendar_unit(large))
    return range_error("rounding a calendar unit requires a relativeTo");
  auto internal = to_internal_duration(d);
  if (!internal) return range_error(kOutOfRange);
  InternalDuration result;
  // The checks above leave Day as the only possible largest unit here. The count goes into the
  // date part with no time, so 36 hours under HalfExpand are 1.5 days and become 2.
  if (small == TemporalUnit::Day) {
    auto ns = round_time_duration_by_divisor(internal->time, static_cast<i128>(increment) * kNsPerDay, mode);
    if (!ns) return range_error(kOutOfRange);
    result.date.days = static_cast<double>(*ns / kNsPerDay);
  } else {
    auto ns = round_time_duration(internal->time, increment, small, mode);
    if (!ns) return range_error(kOutOfRange);
    result.time = *ns;
  }
  DurationRecord out = duration_from_internal(result, large);
  if (!is_valid_duration(out)) return range_error(kOutOfRange);
  return create_duration(interp, out);
}

// Gives the whole duration as one number in a single unit: 90 minutes in hours is 1.5. Calendar
// units need a relativeTo, whose dates supply their lengths.
Completion duration_total(Interp& interp, const JsValue& self, Args args) {
  DurationRecord d = JS_TRY(this_duration(interp, self));
  const JsValue& total_of = args[0];
  if (total_of.is_undefined()) return type_error("total() requires a unit or options");
  std::optional<RelativeTo> relative;
  TemporalUnit unit;
  if (total_of.is_string()) {
    unit = parse_temporal_unit(total_of.as_string().view());
    if (unit == TemporalUnit::None) return range_error("invalid unit");
  } else if (total_of.is_object_like()) {
    // relativeTo is read before unit, so an invalid starting point is reported ahead of a missing
    // unit.
    relative = JS_TRY(get_relative_to_option(interp, total_of));
    auto u = JS_TRY(get_temporal_unit_option(interp, total_of, "unit", UnitGroup::Any, false));
    if (!u) return range_error("total() requires a unit");
    unit = *u;
  } else {
    return type_error("total() argument must be a string or an options object");
  }
  constexpr std::string_view kOutOfRange = "Temporal.Duration total is out of range";
  auto internal = to_internal_duration(d);
  if (!internal) return range_error(kOutOfRange);
  if (relative) {
    auto span = relative_span(*relative, *internal);
    if (!span) return range_error(kOutOfRange);
    auto total = total_relative_duration(span->start, span->end, unit, zone_of(*relative));
    if (!total) return range_error(kOutOfRange);
    return JsValue::number(*total);
  }
  if (has_calendar_units(d) || is_calendar_unit(unit))
    return range_error("totalling a calendar unit requires a relativeTo");
  // The time part already includes the days at 24 hours each, so a single division covers the
  // whole duration.
  return JsValue::number(divide_by_unit(internal->time, unit));
}

Completion duration_to_string(Interp& interp, const JsValue& self, Args args) {
  DurationRecord d = JS_TRY(this_duration(interp, self));
  const JsValue& options = args[0];
  if (!options.is_undefined() && !options.is_object_like())
    return type_error("options must be an object or undefined");
  auto digits = JS_TRY(get_fractional_second_digits_option(interp, options));
  RoundingMode mode = JS_TRY(get_rounding_mode_option(interp, options, RoundingMode::Trunc));
  auto smallest = JS_TRY(get_temporal_unit_option(interp, options, "smallestUnit", UnitGroup::Time, false));
  // Hour and Minute belong to the time group that the option reader accepts, so they are refused
  // here separately.
  if (smallest && (*smallest == TemporalUnit::Hour || *smallest == TemporalUnit::Minute))
    return range_error("smallestUnit must be a sub-minute unit for Temporal.Duration.toString");
  // The precision: a fixed number of fraction digits, or automatic.
  bool fixed = true;
  int places = 9;
  // smallestUnit takes precedence over fractionalSecondDigits when both are given; with neither,
  // the number of digits is left to the formatter.
  if (smallest) {
    places = *smallest == TemporalUnit::Second ? 0 : *smallest == TemporalUnit::Millisecond ? 3
             : *smallest == TemporalUnit::Microsecond ? 6 : 9;
  } else if (digits) {
    places = *digits;
  } else {
    fixed = false;
  }
  // Nine places are whole nanoseconds, so there is nothing to round and the fields keep their
  // original balance.
  if (fixed && places < 9) {
    i128 step = 1;
    // Builds the step in nanoseconds: three places leave six multiplications, so the step is
    // 1,000,000 ns, one millisecond.
    for (int i = places; i < 9; ++i) step *= 10;
    auto internal = to_internal_duration(d);
    if (!internal) return range_error("rounded Temporal.Duration is out of range");
    auto ns = round_time_duration_by_divisor(internal->time, step, mode);
    if (!ns) return range_error("rounded Temporal.Duration is out of range");
    internal->time = *ns;
    // Balancing goes at least up to seconds but not above the unit in use. With no digits and
    // HalfExpand, 1 min 59.9 s becomes 2 min, while 59.9 s alone becomes 60 s.
    TemporalUnit largest = larger_unit(default_largest_unit(d), TemporalUnit::Second);
    DurationRecord rounded = duration_from_internal(*internal, largest);
    if (!is_valid_duration(rounded)) return range_error("rounded Temporal.Duration is out of range");
    d = rounded;
  }
  return temporal_text(interp, format_duration_text(d, fixed, places));
}

// Writes the text without rounding or options; toLocaleString is bound to this same function.
Completion duration_to_json(Interp& interp, const JsValue& self, Args) {
  DurationRecord d = JS_TRY(this_duration(interp, self));
  return temporal_text(interp, format_duration_text(d, false, 9));
}

// Throws so that relational operators such as < do not silently compare durations as text.
Completion duration_value_of(Interp&, const JsValue&, Args) {
  return type_error("Temporal.Duration has no valueOf; use Temporal.Duration.compare");
}

constexpr MethodRow kStatics[] = {
    {"from", native<duration_from>, 1},
    {"compare", native<duration_compare>, 2},
};
constexpr AccessorRow kGetters[] = {
    {"years", native<duration_field<&DurationRecord::years>>},
    {"months", native<duration_field<&DurationRecord::months>>},
    {"weeks", native<duration_field<&DurationRecord::weeks>>},
    {"days", native<duration_field<&DurationRecord::days>>},
    {"hours", native<duration_field<&DurationRecord::hours>>},
    {"minutes", native<duration_field<&DurationRecord::minutes>>},
    {"seconds", native<duration_field<&DurationRecord::seconds>>},
    {"milliseconds", native<duration_field<&DurationRecord::milliseconds>>},
    {"microseconds", native<duration_field<&DurationRecord::microseconds>>},
    {"nanoseconds", native<duration_field<&DurationRecord::nanoseconds>>},
    {"sign", native<duration_sign_getter>},
    {"blank", native<duration_blank>},
};
constexpr MethodRow kMethods[] = {
    {"with", native<duration_with>, 1},
    {"add", native<duration_add>, 1},
    {"subtract", native<duration_subtract>, 1},
    {"negated", native<duration_negated>, 0},
    {"abs", native<duration_abs>, 0},
    {"round", native<duration_round>, 1},
    {"total", native<duration_total>, 1},
    {"toString", native<duration_to_string>, 0},
    {"toJSON", native<duration_to_json>, 0},
    {"toLocaleString", native<duration_to_json>, 0},
    {"valueOf", native<duration_value_of>, 0},
};
constexpr ClassRows kRows{native<duration_call>, kStatics, kGetters, kMethods};

}  // namespace

const ClassRows& duration_rows() { return kRows; }

// Builds the record from positional arguments in kFieldOrder, years first, and attaches the
// prototype that the caller chose.
Completion construct_duration(Interp& interp, const std::vector<JsValue>& args, ObjId proto) {
  DurationRecord d;
  for (size_t i = 0; i < 10; ++i) {
    // A missing or undefined argument leaves the field at the record's default; null is not
    // skipped and goes through the conversion.
    if (i >= args.size() || args[i].is_undefined()) continue;
    d.*kFieldOrder[i] = JS_TRY(to_duration_field_integer(interp, args[i]));
  }
  // Checked once every argument is converted, because the sign and range rules span several
  // fields: 1 year with -1 month fails only as a pair.
  if (!is_valid_duration(d)) return range_error("invalid Temporal.Duration");
  TemporalValue v{.kind = TemporalKind::Duration, .duration = d};
  return create_temporal_object(interp, v, proto);
}

}  // namespace js::temporal
