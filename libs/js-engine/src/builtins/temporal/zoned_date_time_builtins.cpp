// Temporal.ZonedDateTime: the constructor, from and compare, the getters
// of the wall clock and the exact time, and the prototype methods. Zones
// are UTC or fixed offsets, so every day has 24 hours and there are no
// transitions.
#include <cmath>
#include <limits>

#include <fmt/format.h>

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

// Clamps before the cast, because converting a double outside the target's range is undefined in
// C++: 1e10 becomes 2147483647, -1e10 becomes -2147483648. NaN passes both comparisons, so it must
// be excluded before the call.
int32_t saturate_i32(double v) {
  if (v >= std::numeric_limits<int32_t>::max()) return std::numeric_limits<int32_t>::max();
  if (v <= std::numeric_limits<int32_t>::min()) return std::numeric_limits<int32_t>::min();
  return static_cast<int32_t>(v);
}
// The cutoff lies a little below 2^63 (about 9.223e18), so the cast sees only values that fit.
// Values from the cutoff on jump to the type's extreme, which makes no difference to a time field,
// whose valid values end at 999 or lower.
int64_t saturate_i64(double v) {
  if (v >= 9.2e18) return std::numeric_limits<int64_t>::max();
  if (v <= -9.2e18) return std::numeric_limits<int64_t>::min();
  return static_cast<int64_t>(v);
}
// C++ division truncates toward zero, so a negative quotient with a remainder is moved down by
// one: -1 / 1000000 gives 0 with remainder -1, hence -1. The sign test looks at a alone, so b must
// be positive.
i128 floor_div(i128 a, i128 b) {
  i128 q = a / b;
  if (a % b != 0 && a < 0) --q;
  return q;
}

// The record holds just the exact time and the zone, so the local date and time are worked out
// anew on each call and cannot drift from them.
IsoDateTime wall_clock(const ZonedValue& z) { return date_time_from_epoch_nanoseconds(z.zone, z.epoch_ns); }

// The exact time of a wall-clock date-time in the zone, range-checked.
Result<i128> epoch_of_wall(const IsoDateTime& wall, const TimeZone& zone) {
  // Local time is UTC plus the offset, so the offset is subtracted: 12:00 at +02:00 is 10:00 UTC.
  // The range check applies to the exact time, so a wall clock near either limit may pass in one
  // zone and fail in another.
  return check_zoned_date_time_range(utc_epoch_nanoseconds(wall) - zone_offset_ns(zone));
}

// Subtracting from 0 instead of using unary minus keeps a zero field at +0; -0.0 would be visible
// to scripts through Object.is.
void negate_fields(DurationRecord& d) {
  for (double* f : {&d.years, &d.months, &d.weeks, &d.days, &d.hours, &d.minutes, &d.seconds, &d.milliseconds,
                    &d.microseconds, &d.nanoseconds})
    *f = 0 - *f;
}

Completion zoned_call(Interp&, const JsValue&, Args) {
  return type_error("Temporal.ZonedDateTime must be called with new");
}

// Builds a new object from the converted value, even when the argument already is a ZonedDateTime.
Completion zoned_from(Interp& interp, const JsValue&, Args args) {
  ZonedValue z = JS_TRY(to_temporal_zoned_date_time(interp, args[0], args[1]));
  return create_zoned_date_time(interp, z.epoch_ns, z.zone);
}

// Orders by exact time alone: the same instant in two zones compares as 0, though equals() calls
// the two different. The arguments are converted left to right, and a failure in the first leaves
// the second untouched.
Completion zoned_compare(Interp& interp, const JsValue&, Args args) {
  ZonedValue one = JS_TRY(to_temporal_zoned_date_time(interp, args[0], JsValue::undefined()));
  ZonedValue two = JS_TRY(to_temporal_zoned_date_time(interp, args[1], JsValue::undefined()));
  return JsValue::number(one.epoch_ns > two.epoch_ns ? 1 : one.epoch_ns < two.epoch_ns ? -1 : 0);
}

// ---- getters
Completion zoned_calendar_id(Interp& interp, const JsValue& self, Args) {
  // Called for its receiver check alone; the calendar is not stored, since it is the same for all
  // objects.
  JS_TRY(this_zoned_date_time(interp, self));
  return JsValue::string("iso8601");
}
Completion zoned_time_zone_id(Interp& interp, const JsValue& self, Args) {
  return JsValue::string(time_zone_text(JS_TRY(this_zoned_date_time(interp, self)).zone));
}
// The ISO calendar has no eras, so after the receiver check the answer is undefined. The getter
// table uses this native for both era and eraYear.
Completion zoned_era(Interp& interp, const JsValue& self, Args) {
  JS_TRY(this_zoned_date_time(interp, self));
  return JsValue::undefined();
}

// Selects what zoned_wall_field returns. The values are used as template arguments, so a new
// getter needs an enumerator here, a case in the switch and a row in kGetters.
enum class WallField : uint8_t {
  Year, Month, MonthCode, Day, Hour, Minute, Second, Millisecond, Microsecond, Nanosecond, DayOfWeek, DayOfYear,
  WeekOfYear, YearOfWeek, DaysInWeek, DaysInMonth, DaysInYear, MonthsInYear, InLeapYear
};

// One instance per field gives each getter its own native function without a runtime argument. F
// is a compile-time constant, so an instance takes the same case on every call.
template <WallField F>
Completion zoned_wall_field(Interp& interp, const JsValue& self, Args) {
  IsoDateTime w = wall_clock(JS_TRY(this_zoned_date_time(interp, self)));
  auto n = [](double v) { return JsValue::number(v); };
  switch (F) {
    case WallField::Year: return n(w.date.year);
    case WallField::Month: return n(w.date.month);
    // Padded to two digits, so March reads "M03".
    case WallField::MonthCode: return JsValue::string(fmt::format("M{:02}", w.date.month));
    case WallField::Day: return n(w.date.day);
    case WallField::Hour: return n(w.time.hour);
    case WallField::Minute: return n(w.time.minute);
    case WallField::Second: return n(w.time.second);
    case WallField::Millisecond: return n(w.time.millisecond);
    case WallField::Microsecond: return n(w.time.microsecond);
    case WallField::Nanosecond: return n(w.time.nanosecond);
    case WallField::DayOfWeek: return n(iso_day_of_week(w.date));
    case WallField::DayOfYear: return n(iso_day_of_year(w.date));
    // The ISO week belongs to a week year that can differ from the calendar year: 1 January 2021
    // lies in week 53 of 2020, so weekOfYear is 53 and yearOfWeek 2020 while year is 2021.
    case WallField::WeekOfYear: return n(iso_week_of_year(w.date).week);
    case WallField::YearOfWeek: return n(static_cast<double>(iso_week_of_year(w.date).year));
    case WallField::DaysInWeek: return n(7);
    case WallField::DaysInMonth: return n(iso_days_in_month(w.date.year, w.date.month));
    case WallField::DaysInYear: return n(is_leap_year(w.date.year) ? 366 : 365);
    case WallField::MonthsInYear: return n(12);
    case WallField::InLeapYear: return JsValue::boolean(is_leap_year(w.date.year));
  }
  // Every enumerator returns above; this line only gives the function a value on the path after
  // the switch.
  return JsValue::undefined();
}

Completion zoned_epoch_milliseconds(Interp& interp, const JsValue& self, Args) {
  ZonedValue z = JS_TRY(this_zoned_date_time(interp, self));
  // Rounds toward the past, also before 1970: -1 ns is millisecond -1, where plain division would
  // give 0. Dividing as integers first matters because present-day nanosecond counts are beyond
  // 2^53, where doubles lose digits.
  return JsValue::number(static_cast<double>(floor_div(z.epoch_ns, 1'000'000)));
}
Completion zoned_epoch_nanoseconds(Interp& interp, const JsValue& self, Args) {
  // The count is passed on as an i128 and not through a double, which could not hold it exactly.
  return epoch_nanoseconds_value(JS_TRY(this_zoned_date_time(interp, self)).epoch_ns);
}
Completion zoned_hours_in_day(Interp& interp, const JsValue& self, Args) {
  ZonedValue z = JS_TRY(this_zoned_date_time(interp, self));
  IsoDate d = wall_clock(z).date;
  // With a fixed offset the two midnights lie 24 hours apart, but both conversions still matter:
  // if either midnight is outside the exact-time range, the getter throws instead of returning 24.
  i128 start = JS_TRY(epoch_of_wall({d, {}}, z.zone));
  i128 next = JS_TRY(epoch_of_wall({balance_iso_date(d, 1), {}}, z.zone));
  return JsValue::number(static_cast<double>((next - start) / kNsPerHour));
}
Completion zoned_offset_nanoseconds(Interp& interp, const JsValue& self, Args) {
  // The double is exact, since even a whole day's 8.64e13 ns is far below 2^53.
  return JsValue::number(static_cast<double>(zone_offset_ns(JS_TRY(this_zoned_date_time(interp, self)).zone)));
}
Completion zoned_offset(Interp& interp, const JsValue& self, Args) {
  return JsValue::string(format_offset_nanoseconds(zone_offset_ns(JS_TRY(this_zoned_date_time(interp, self)).zone)));
}

// ---- arithmetic and difference
Completion add_duration_to_zoned_date_time(Interp& interp, const JsValue& self, Args args, bool subtract) {
  // Date units are added on the wall clock and time units on the exact time, in that order.
  // 2021-01-31T12:00 UTC plus one month and one hour first becomes 28 February 12:00 when overflow
  // is not Reject, then 13:00.
  ZonedValue z = JS_TRY(this_zoned_date_time(interp, self));
  DurationRecord d = JS_TRY(to_temporal_duration(interp, args[0]));
  // Subtraction is the addition of the negated duration, so both directions share the checks
  // below.
  if (subtract) negate_fields(d);
  // Read after the duration is converted and before the range errors below. Reading an option can
  // run script code, so moving this line would change what a script observes.
  Overflow overflow = JS_TRY(get_overflow_option(interp, args[1]));
  // Only the four date fields are given and the rest stay at their defaults, so this checks the
  // date part alone; the time part is checked by its own conversion below.
  if (!is_valid_duration(DurationRecord{d.years, d.months, d.weeks, d.days}))
    return range_error("duration is out of range");
  DurationRecord time_part = d;
  // The date fields are added through the calendar further down, so they must not also reach
  // internal->time.
  time_part.years = time_part.months = time_part.weeks = time_part.days = 0;
  auto internal = to_internal_duration(time_part);
  if (!internal) return range_error("duration is out of range");
  i128 intermediate = z.epoch_ns;
  // A duration of time units alone skips the calendar and moves the exact time directly.
  if (d.years != 0 || d.months != 0 || d.weeks != 0 || d.days != 0) {
    IsoDateTime wall = wall_clock(z);
    auto date = add_to_iso_date(wall.date, DateDuration{d.years, d.months, d.weeks, d.days},
                                overflow == Overflow::Reject);
    if (!date || !iso_date_within_limits(IsoDateTime{*date, wall.time}))
      return range_error("result is outside the supported range");
    // The intermediate point must itself be in range: a date step past the limit fails even if an
    // opposite time part would have brought the sum back.
    intermediate = JS_TRY(epoch_of_wall(IsoDateTime{*date, wall.time}, z.zone));
  }
  i128 result = JS_TRY(check_zoned_date_time_range(intermediate + internal->time));
  return create_zoned_date_time(interp, result, z.zone);
}

Completion zoned_add(Interp& interp, const JsValue& self, Args args) {
  return add_duration_to_zoned_date_time(interp, self, args, false);
}
Completion zoned_subtract(Interp& interp, const JsValue& self, Args args) {
  return add_duration_to_zoned_date_time(interp, self, args, true);
}

// Measures from the receiver to the argument and flips the sign at the end for since. From 10:00
// to 12:30 on one day, until gives 2 hours 30 minutes and since gives minus 2 hours 30 minutes
// with default options.
Completion difference_temporal_zoned_date_time(Interp& interp, const JsValue& self, Args args, bool since) {
  ZonedValue z = JS_TRY(this_zoned_date_time(interp, self));
  ZonedValue other = JS_TRY(to_temporal_zoned_date_time(interp, args[0], JsValue::undefined()));
  DifferenceSettings s = JS_TRY(get_difference_settings(interp, args[1], since, UnitGroup::Any,
                                                        TemporalUnit::Nanosecond, TemporalUnit::Hour));
  constexpr std::string_view kOutOfRange = "Temporal.ZonedDateTime difference is out of range";
  DurationRecord d;
  // With hours or smaller as the largest unit the result is a plain subtraction of exact times, so
  // the two zones may differ. Day is tested separately because is_calendar_unit alone does not
  // settle it.
  if (!is_calendar_unit(s.largest_unit) && s.largest_unit != TemporalUnit::Day) {
    auto r = round_time_duration(other.epoch_ns - z.epoch_ns, s.rounding_increment, s.smallest_unit, s.rounding_mode);
    if (!r) return range_error(kOutOfRange);
    d = duration_from_internal(InternalDuration{{}, *r}, s.largest_unit);
  } else {
    // Days and larger units are counted on the wall clock, and two zones can show different dates
    // for the same instant, so a shared zone is required.
    if (!(z.zone == other.zone))
      return range_error(
          "a calendar-unit difference requires both Temporal.ZonedDateTimes in the same time zone");
    IsoDateTime one = wall_clock(z);
    IsoDateTime two = date_time_from_epoch_nanoseconds(z.zone, other.epoch_ns);
    // The same exact time differs by nothing; otherwise the rounding
    // windows and the carries into larger units must stay exact times in
    // the range.
    if (z.epoch_ns == other.epoch_ns) return create_duration(interp, DurationRecord{});
    auto r = difference_date_time_with_rounding(one, two, s.largest_unit, s.rounding_increment, s.smallest_unit,
                                                s.rounding_mode, zone_offset_ns(z.zone));
    if (!r) return range_error(kOutOfRange);
    // The rounded date part must still lead to an exact time in the range.
    auto end = add_to_iso_date(one.date, r->date, false);
    if (!end || !epoch_of_wall(IsoDateTime{*end, one.time}, z.zone)) return range_error(kOutOfRange);
    // Spreads the time part over units up to the largest one asked for, as the other branch does
    // with an empty date part.
    d = duration_from_internal(*r, s.largest_unit);
  }
  // Comes after rounding, so both directions go through the same steps; the early return for equal
  // times needs no negation because its fields are all zero.
  if (since) negate_fields(d);
  return create_duration(interp, d);
}

Completion zoned_until(Interp& interp, const JsValue& self, Args args) {
  return difference_temporal_zoned_date_time(interp, self, args, false);
}
Completion zoned_since(Interp& interp, const JsValue& self, Args args) {
  return difference_temporal_zoned_date_time(interp, self, args, true);
}

// ---- with and the other replacements
Completion zoned_with(Interp& interp, const JsValue& self, Args args) {
  // Merges the given fields into the receiver's wall clock and turns the result back into an exact
  // time in the same zone. Reads and conversions come first, then the options, then the range
  // checks, because property reads can run script code and their order is observable.
  ZonedValue z = JS_TRY(this_zoned_date_time(interp, self));
  const JsValue& like = args[0];
  if (!like.is_object_like()) return type_error("with() requires an object");
  // Refuses every Temporal kind, including another ZonedDateTime; only plain property bags are
  // merged.
  if (temporal_kind_of(interp, like)) return type_error("with() does not accept a Temporal object");
  // Both keys are read before any date or time field, and a value other than undefined ends the
  // call, so with() cannot change the zone or calendar.
  for (std::string_view key : {"calendar", "timeZone"}) {
    JsValue v = JS_TRY(get_v(interp, like, key));
    if (!v.is_undefined()) return type_error("with() does not accept a calendar or timeZone property");
  }
  IsoDateTime wall = wall_clock(z);
  // The fields alphabetically, each converted as read; the offset sits
  // between nanosecond and second.
  static constexpr CalendarField kHead[] = {CalendarField::Day,    CalendarField::Hour,
                                            CalendarField::Microsecond, CalendarField::Millisecond,
                                            CalendarField::Minute, CalendarField::Month,
                                            CalendarField::MonthCode, CalendarField::Nanosecond};
  static constexpr CalendarField kTail[] = {CalendarField::Second, CalendarField::Year};
  // A conversion that throws here, say for day, means that offset, second and year are never read.
  CalendarFields f = JS_TRY(prepare_calendar_fields(interp, like, kHead));
  JsValue offset_value = JS_TRY(get_v(interp, like, "offset"));
  std::optional<i128> offset;
  if (!offset_value.is_undefined()) {
    // Objects are converted with the string hint, but a primitive of another type is not turned
    // into text: offset 5 is a TypeError, while the string "abc" is a RangeError.
    JsValue p = JS_TRY(to_primitive(interp, offset_value, PrimitiveHint::String));
    if (!p.is_string()) return type_error("offset must be a string");
    auto ns = parse_offset_nanoseconds(p.as_string().view());
    if (!ns) return range_error("invalid offset");
    offset = *ns;
  }
  CalendarFields tail = JS_TRY(prepare_calendar_fields(interp, like, kTail));
  // Joins the two reads, so the code below finds all the fields in f.
  f.second = tail.second;
  f.year = tail.year;
  bool any = f.year || f.month || f.month_code || f.day || offset || f.hour || f.minute || f.second ||
             f.millisecond || f.microsecond || f.nanosecond;
  // An empty object or one with only misspelled names ends here, before any option is read. An
  // offset alone is enough to go on.
  if (!any) return type_error("with() requires at least one recognized field");
  // Fixed offsets have no skipped or repeated local times, so the choice has no effect and is not
  // kept; an invalid value must still throw.
  JS_CHECK(check_disambiguation_option(interp, args[1]));
  OffsetOption option = JS_TRY(get_offset_option(interp, args[1], OffsetOption::Prefer));
  Overflow overflow = JS_TRY(get_overflow_option(interp, args[1]));
  // Saturating keeps a huge number out of range instead of letting it wrap into a valid one: day
  // 1e20 becomes 2147483647, which is then clamped to the month's last day or refused under
  // Reject.
  int32_t year = f.year ? saturate_i32(*f.year) : wall.date.year;
  int32_t day = f.day ? saturate_i32(*f.day) : wall.date.day;
  int32_t month = wall.date.month;
  // The receiver's month stays only if neither month nor monthCode was given; otherwise the two
  // are resolved together.
  if (f.month_code || f.month) month = JS_TRY(resolve_month_field(f.month, f.month_code));
  // Checks the merged date and not just the given fields: month 2 on a receiver of 31 January 2021
  // gives 28 February, or an error under Reject.
  auto date = regulate_iso_date(year, month, day, overflow == Overflow::Reject);
  if (!date) return invalid_iso_date_error();
  auto field = [](const std::optional<double>& v, int64_t fallback) { return v ? saturate_i64(*v) : fallback; };
  // Works like the date: hour 25 becomes 23, or an error under Reject. Fields that were not given
  // come from the wall clock and are valid already.
  auto time = regulate_time(field(f.hour, wall.time.hour), field(f.minute, wall.time.minute),
                            field(f.second, wall.time.second), field(f.millisecond, wall.time.millisecond),
                            field(f.microsecond, wall.time.microsecond), field(f.nanosecond, wall.time.nanosecond),
                            overflow == Overflow::Reject);
  if (!time) return invalid_time_error();
  IsoDateTime next{*date, *time};
  if (!iso_date_within_limits(next)) return range_error("ZonedDateTime is outside the supported range");
  // Without an offset property the zone's own offset is passed, so offset and zone agree. The
  // option matters only when the script gave an offset that differs from the zone's.
  i128 epoch = JS_TRY(interpret_iso_date_time_offset(next, OffsetBehaviour::Offset,
                                                     offset.value_or(zone_offset_ns(z.zone)), z.zone, option));
  return create_zoned_date_time(interp, epoch, z.zone);
}

Completion zoned_with_plain_time(Interp& interp, const JsValue& self, Args args) {
  ZonedValue z = JS_TRY(this_zoned_date_time(interp, self));
  IsoDateTime wall{wall_clock(z).date, {}};
  // A missing time means midnight, which the empty time above already stands for; any other
  // argument is converted and may throw.
  if (!args[0].is_undefined()) wall.time = JS_TRY(to_temporal_time(interp, args[0], JsValue::undefined()));
  return create_zoned_date_time(interp, JS_TRY(epoch_of_wall(wall, z.zone)), z.zone);
}

// Keeps the instant and changes the wall clock: 12:00 in UTC becomes 14:00 at +02:00. No range
// check is needed, since the exact time is unchanged.
Completion zoned_with_time_zone(Interp& interp, const JsValue& self, Args args) {
  ZonedValue z = JS_TRY(this_zoned_date_time(interp, self));
  TimeZone zone = JS_TRY(to_temporal_time_zone_identifier(interp, args[0]));
  return create_zoned_date_time(interp, z.epoch_ns, zone);
}

Completion zoned_with_calendar(Interp& interp, const JsValue& self, Args args) {
  ZonedValue z = JS_TRY(this_zoned_date_time(interp, self));
  // The argument is checked and then dropped, as there is just one calendar; the new object equals
  // the receiver.
  JS_CHECK(check_calendar_like(interp, args[0], "unknown Temporal calendar"));
  return create_zoned_date_time(interp, z.epoch_ns, z.zone);
}

Completion zoned_round(Interp& interp, const JsValue& self, Args args) {
  ZonedValue z = JS_TRY(this_zoned_date_time(interp, self));
  RoundTo r = JS_TRY(read_round_to(interp, args[0]));
  JS_CHECK(check_time_round_to(r, true));
  auto [unit, increment, mode] = r;
  // Rounding to one nanosecond changes nothing, so a copy is returned before any wall-clock work.
  if (unit == TemporalUnit::Nanosecond && increment == 1) return create_zoned_date_time(interp, z.epoch_ns, z.zone);
  IsoDateTime rounded;
  IsoDateTime wall = wall_clock(z);
  if (unit == TemporalUnit::Day) {
    // Both ends of the day must be exact times in the range.
    i128 start = JS_TRY(epoch_of_wall({wall.date, {}}, z.zone));
    // The value is dropped; the call is made for its range error.
    JS_TRY(epoch_of_wall({balance_iso_date(wall.date, 1), {}}, z.zone));
    // The time since midnight is rounded to either 0 or a whole day. With a half-expand mode 09:00
    // gives 0 and 15:00 gives kNsPerDay, which moves the date on by one. This r hides the outer
    // one, whose parts were unpacked above.
    i128 r = temporal::round_as_if_positive(z.epoch_ns - start, kNsPerDay, mode);
    rounded = {balance_iso_date(wall.date, r == kNsPerDay ? 1 : 0), {}};
  } else {
    // Works on a full date-time because rounding can carry into the date: 23:45 rounded to the
    // nearest hour is 00:00 of the next day.
    rounded = round_iso_date_time(wall, increment, unit, mode);
  }
  // The rounded wall clock is read in the zone with its own offset.
  i128 epoch = JS_TRY(interpret_iso_date_time_offset(rounded, OffsetBehaviour::Offset, zone_offset_ns(z.zone),
                                                     z.zone, OffsetOption::Prefer));
  return create_zoned_date_time(interp, epoch, z.zone);
}

// Needs the same instant and the same zone, so it is stricter than compare() returning 0.
Completion zoned_equals(Interp& interp, const JsValue& self, Args args) {
  ZonedValue z = JS_TRY(this_zoned_date_time(interp, self));
  ZonedValue other = JS_TRY(to_temporal_zoned_date_time(interp, args[0], JsValue::undefined()));
  return JsValue::boolean(z.epoch_ns == other.epoch_ns && z.zone == other.zone);
}

Completion zoned_start_of_day(Interp& interp, const JsValue& self, Args) {
  ZonedValue z = JS_TRY(this_zoned_date_time(interp, self));
  // Midnight can lie before the earliest exact time although the receiver is in range, so the
  // conversion below may still throw.
  IsoDateTime midnight{wall_clock(z).date, {}};
  return create_zoned_date_time(interp, JS_TRY(epoch_of_wall(midnight, z.zone)), z.zone);
}

// Checks the receiver and the direction in full and then answers null, since a fixed offset has no
// transition in either direction.
Completion zoned_get_time_zone_transition(Interp& interp, const JsValue& self, Args args) {
  JS_TRY(this_zoned_date_time(interp, self));
  const JsValue& arg = args[0];
  constexpr std::string_view kRequired = "getTimeZoneTransition requires a direction";
  if (arg.is_undefined()) return type_error(kRequired);
  std::string text;
  if (arg.is_string()) {
    text = arg.as_string().str();
  } else if (arg.is_object_like()) {
    JsValue v = JS_TRY(get_v(interp, arg, "direction"));
    // A missing direction inside an options object is a RangeError, while a missing argument above
    // is a TypeError.
    if (v.is_undefined()) return range_error(kRequired);
    text = JS_TRY(to_js_string(interp, v)).str();
  } else {
    return type_error("getTimeZoneTransition direction must be a string or an options object");
  }
  if (text != "next" && text != "previous") return range_error("direction must be \"next\" or \"previous\"");
  return JsValue::null();
}

// Keeps the exact time and drops the zone; the toPlain conversions below do the reverse and keep
// the local fields, from which the instant can no longer be told.
Completion zoned_to_instant(Interp& interp, const JsValue& self, Args) {
  return create_instant(interp, JS_TRY(this_zoned_date_time(interp, self)).epoch_ns);
}
Completion zoned_to_plain_date(Interp& interp, const JsValue& self, Args) {
  return create_plain_date(interp, wall_clock(JS_TRY(this_zoned_date_time(interp, self))).date);
}
Completion zoned_to_plain_time(Interp& interp, const JsValue& self, Args) {
  return create_plain_time(interp, wall_clock(JS_TRY(this_zoned_date_time(interp, self))).time);
}
Completion zoned_to_plain_date_time(Interp& interp, const JsValue& self, Args) {
  return create_plain_date_time(interp, wall_clock(JS_TRY(this_zoned_date_time(interp, self))));
}

// ---- texts
Completion zoned_to_string(Interp& interp, const JsValue& self, Args args) {
  // Options are read in alphabetical order of their names, from calendarName to timeZoneName. The
  // reads are observable to scripts, so a new option must be placed by its name.
  ZonedValue z = JS_TRY(this_zoned_date_time(interp, self));
  const JsValue& options = args[0];
  if (!options.is_undefined() && !options.is_object_like()) return type_error("options must be an object or undefined");
  std::string calendar = JS_TRY(get_calendar_name_option(interp, options));
  auto digits = JS_TRY(get_fractional_second_digits_option(interp, options));
  bool show_offset = true;
  if (options.is_object_like()) {
    JsValue v = JS_TRY(get_v(interp, options, "offset"));
    if (!v.is_undefined()) {
      JsString text = JS_TRY(to_js_string(interp, v));
      if (text.view() == "never") show_offset = false;
      else if (text.view() != "auto") return range_error("invalid offset display option");
    }
  }
  RoundingMode mode = JS_TRY(get_rounding_mode_option(interp, options, RoundingMode::Trunc));
  // Any unit is accepted at this point so that timeZoneName is still read before a date unit is
  // refused below.
  auto smallest = JS_TRY(get_temporal_unit_option(interp, options, "smallestUnit", UnitGroup::Any, false));
  TimeZoneNameDisplay name = JS_TRY(get_time_zone_name_option(interp, options));
  if (smallest && !unit_in_group(*smallest, UnitGroup::Time))
    return range_error("Temporal unit is not allowed for this operation");
  // Hour belongs to the time group and so passes the check above, but the text has no form without
  // minutes.
  if (smallest && *smallest == TemporalUnit::Hour)
    return range_error("smallestUnit 'hour' is not allowed for Temporal.ZonedDateTime.toString");
  ExactTextPrecision p = exact_text_precision(smallest, digits);
  // Rounds the exact time before the wall clock is derived, so a carry reaches the date.
  // As-if-positive makes Trunc go toward the past also before 1970: -1 ns with a step of one
  // second becomes -1 s, which reads 23:59:59 in UTC.
  i128 rounded = temporal::round_as_if_positive(z.epoch_ns, p.step, mode);
  ZonedTextOptions o;
  o.offset_zone = z.zone.kind == TimeZone::Offset;
  o.offset_minutes = z.zone.offset_minutes;
  o.show_offset = show_offset;
  o.show_zone = name.show;
  o.critical = name.critical;
  o.calendar_suffix = calendar;
  return temporal_text(
      interp, format_zoned_text(date_time_from_epoch_nanoseconds(z.zone, rounded), p.precision, p.digits, o));
}

Completion zoned_to_json(Interp& interp, const JsValue& self, Args) {
  // Takes no options and does no rounding: the text has the default parts and as many second
  // digits as the value needs. The method table uses it for toLocaleString too, so locale
  // arguments have no effect.
  ZonedValue z = JS_TRY(this_zoned_date_time(interp, self));
  ZonedTextOptions o;
  o.offset_zone = z.zone.kind == TimeZone::Offset;
  o.offset_minutes = z.zone.offset_minutes;
  return temporal_text(interp, format_zoned_text(wall_clock(z), SecondsPrecision::Auto, 9, o));
}

// Throws so that operators such as < fail loudly instead of comparing texts.
Completion zoned_value_of(Interp&, const JsValue&, Args) {
  return type_error("Temporal.ZonedDateTime has no valueOf; use Temporal.ZonedDateTime.compare or equals");
}

// Wraps a getter instance as a native, which keeps the rows below short.
template <WallField F>
inline constexpr NativeFn wall = native<zoned_wall_field<F>>;

// The number in a row is the count of required arguments, not of those read: from has 1 although
// it also reads options.
constexpr MethodRow kStatics[] = {
    {"from", native<zoned_from>, 1},
    {"compare", native<zoned_compare>, 2},
};
constexpr AccessorRow kGetters[] = {
    {"calendarId", native<zoned_calendar_id>},
    {"timeZoneId", native<zoned_time_zone_id>},
    {"era", native<zoned_era>},
    {"eraYear", native<zoned_era>},
    {"year", wall<WallField::Year>},
    {"month", wall<WallField::Month>},
    {"monthCode", wall<WallField::MonthCode>},
    {"day", wall<WallField::Day>},
    {"hour", wall<WallField::Hour>},
    {"minute", wall<WallField::Minute>},
    {"second", wall<WallField::Second>},
    {"millisecond", wall<WallField::Millisecond>},
    {"microsecond", wall<WallField::Microsecond>},
    {"nanosecond", wall<WallField::Nanosecond>},
    {"epochMilliseconds", native<zoned_epoch_milliseconds>},
    {"epochNanoseconds", native<zoned_epoch_nanoseconds>},
    {"dayOfWeek", wall<WallField::DayOfWeek>},
    {"dayOfYear", wall<WallField::DayOfYear>},
    {"weekOfYear", wall<WallField::WeekOfYear>},
    {"yearOfWeek", wall<WallField::YearOfWeek>},
    {"hoursInDay", native<zoned_hours_in_day>},
    {"daysInWeek", wall<WallField::DaysInWeek>},
    {"daysInMonth", wall<WallField::DaysInMonth>},
    {"daysInYear", wall<WallField::DaysInYear>},
    {"monthsInYear", wall<WallField::MonthsInYear>},
    {"inLeapYear", wall<WallField::InLeapYear>},
    {"offsetNanoseconds", native<zoned_offset_nanoseconds>},
    {"offset", native<zoned_offset>},
};
// withPlainTime and toString have 0 because their arguments may be left out.
constexpr MethodRow kMethods[] = {
    {"with", native<zoned_with>, 1},
    {"withPlainTime", native<zoned_with_plain_time>, 0},
    {"withTimeZone", native<zoned_with_time_zone>, 1},
    {"withCalendar", native<zoned_with_calendar>, 1},
    {"add", native<zoned_add>, 1},
    {"subtract", native<zoned_subtract>, 1},
    {"until", native<zoned_until>, 1},
    {"since", native<zoned_since>, 1},
    {"round", native<zoned_round>, 1},
    {"equals", native<zoned_equals>, 1},
    {"toString", native<zoned_to_string>, 0},
    {"toLocaleString", native<zoned_to_json>, 0},
    {"toJSON", native<zoned_to_json>, 0},
    {"valueOf", native<zoned_value_of>, 0},
    {"startOfDay", native<zoned_start_of_day>, 0},
    {"getTimeZoneTransition", native<zoned_get_time_zone_transition>, 1},
    {"toInstant", native<zoned_to_instant>, 0},
    {"toPlainDate", native<zoned_to_plain_date>, 0},
    {"toPlainTime", native<zoned_to_plain_time>, 0},
    {"toPlainDateTime", native<zoned_to_plain_date_time>, 0},
};
constexpr ClassRows kRows{native<zoned_call>, kStatics, kGetters, kMethods};

}  // namespace

// Returns a reference to a constant with static storage, so it stays valid for the whole run.
const ClassRows& zoned_date_time_rows() { return kRows; }

// Arguments are handled from left to right: the exact time, the zone, then the calendar, so the
// first bad one decides the error. The vector holds just what was passed, hence the helper that
// fills in undefined.
Completion construct_zoned_date_time(Interp& interp, const std::vector<JsValue>& args, ObjId proto) {
  auto arg = [&](size_t i) { return i < args.size() ? args[i] : JsValue::undefined(); };
  i128 ns = JS_TRY(to_epoch_nanoseconds(interp, arg(0)));
  TimeZone zone = JS_TRY(to_temporal_time_zone(arg(1)));
  // The calendar is checked but not stored, as TemporalValue has no place for it. Only an
  // identifier string is accepted here.
  if (args.size() >= 3 && !args[2].is_undefined()) {
    if (!args[2].is_string()) return type_error("Temporal calendar must be a string");
    if (!is_iso8601_calendar(args[2].as_string().view())) return range_error("unsupported calendar");
  }
  // The date_time and duration members keep their defaults; for this kind the local fields are
  // derived from zoned when needed.
  TemporalValue v;
  v.kind = TemporalKind::ZonedDateTime;
  v.zoned = {ns, zone};
  return create_temporal_object(interp, v, proto);
}

}  // namespace js::temporal
