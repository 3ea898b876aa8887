// Temporal.PlainDateTime: the constructor, from and compare, the calendar
// and time getters and the prototype methods.
#include <cmath>

#include "builtins/temporal/checks.hpp"
#include "builtins/temporal/conversions.hpp"
#include "builtins/temporal/date_getters.hpp"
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

// Backs the script-visible Temporal.PlainDateTime class, working on an IsoDateTime, a wall-clock
// date and time with no zone. Prototype methods other than valueOf unwrap the receiver, convert
// arguments and options in an observable order, and return a new object or a primitive. Where
// arithmetic or rounding passes midnight, the time part wraps and the date takes the carry,
// whereas with clamps or rejects each part separately. The tables near the end map script names to
// these functions, and the constructor validates its ten positional arguments on its own.
int compare_date_time(const IsoDateTime& a, const IsoDateTime& b) {
  // The date decides the order, and the time of day is compared only when the dates are equal.
  if (int c = compare_iso_date(a.date, b.date)) return c;
  i128 x = time_of_day_ns(a.time), y = time_of_day_ns(b.time);
  return x > y ? 1 : x < y ? -1 : 0;
}

Completion plain_date_time_call(Interp&, const JsValue&, Args) {
  return type_error("Temporal.PlainDateTime must be called with new");
}

Completion plain_date_time_from(Interp& interp, const JsValue&, Args args) {
  return create_plain_date_time(interp, JS_TRY(to_temporal_date_time(interp, args[0], args[1])));
}

// Neither operand gets options, so property bags are converted with the default overflow handling.
Completion plain_date_time_compare(Interp& interp, const JsValue&, Args args) {
  IsoDateTime one = JS_TRY(to_temporal_date_time(interp, args[0], JsValue::undefined()));
  IsoDateTime two = JS_TRY(to_temporal_date_time(interp, args[1], JsValue::undefined()));
  return JsValue::number(compare_date_time(one, two));
}

// One instance exists per time field, chosen by member pointer, such as &IsoTime::hour. A receiver
// of another type fails in the unwrapping step.
template <auto Member>
Completion time_field(Interp& interp, const JsValue& self, Args) {
  IsoDateTime dt = JS_TRY(this_plain_date_time(interp, self));
  return JsValue::number(static_cast<double>(dt.time.*Member));
}

// Shared by add and subtract. Days and smaller units are summed with the time of day, split into a
// day carry and a new time, and the carry then joins the years, months and weeks in the date
// arithmetic.
Completion add_duration_to_date_time(Interp& interp, const JsValue& self, Args args, bool subtract) {
  IsoDateTime dt = JS_TRY(this_plain_date_time(interp, self));
  DurationRecord d = JS_TRY(to_temporal_duration(interp, args[0]));
  if (subtract) d = negated_duration(d);
  Overflow overflow = JS_TRY(get_overflow_option(interp, args[1]));
  auto ns = [](double v) { return static_cast<i128>(v); };
  // Unlike the PlainDate version, the sum starts from the current time of day, so a few hours can
  // cross midnight. It is 128-bit because large durations overflow 64 bits in nanoseconds.
  i128 total = time_of_day_ns(dt.time) + ns(d.days) * kNsPerDay + ns(d.hours) * kNsPerHour +
               ns(d.minutes) * kNsPerMinute + ns(d.seconds) * kNsPerSecond + ns(d.milliseconds) * 1'000'000 +
               ns(d.microseconds) * 1000 + ns(d.nanoseconds);
  i128 carry = total / kNsPerDay;
  // Division truncates toward zero, but the carry must be rounded down so that the time left over
  // is not negative. For 01:00 minus 2 hours the total is -1 hour, the quotient 0 and the
  // remainder negative, so the carry becomes -1 and the time 23:00.
  if (total % kNsPerDay < 0) carry -= 1;
  IsoTime time = time_from_nanoseconds(total - carry * kNsPerDay);
  // The carry already contains the duration's own days, so d.days must not be added again.
  DateDuration dd{d.years, d.months, d.weeks, static_cast<double>(carry)};
  // Overflow concerns a day missing from the target month, such as January 31 plus one month. The
  // time was settled above and is not affected.
  auto date = add_to_iso_date(dt.date, dd, overflow == Overflow::Reject);
  if (!date) return range_error("Temporal.PlainDateTime arithmetic is outside the representable range");
  return create_plain_date_time(interp, IsoDateTime{*date, time});
}

Completion plain_date_time_add(Interp& interp, const JsValue& self, Args args) {
  return add_duration_to_date_time(interp, self, args, false);
}
Completion plain_date_time_subtract(Interp& interp, const JsValue& self, Args args) {
  return add_duration_to_date_time(interp, self, args, true);
}

// Shared by until and since: measured from the receiver to the argument, with the sign flipped at
// the end for since.
Completion difference_plain_date_time(Interp& interp, const JsValue& self, Args args, bool since) {
  IsoDateTime one = JS_TRY(this_plain_date_time(interp, self));
  IsoDateTime two = JS_TRY(to_temporal_date_time(interp, args[0], JsValue::undefined()));
  // Any unit from year to nanosecond is allowed. By default nothing is rounded off and the largest
  // unit is day. The since flag lets a directed rounding mode be mirrored ahead of the negation.
  DifferenceSettings s = JS_TRY(get_difference_settings(interp, args[1], since, UnitGroup::Any,
                                                        TemporalUnit::Nanosecond, TemporalUnit::Day));
  auto diff = difference_date_time_with_rounding(one, two, s.largest_unit, s.rounding_increment, s.smallest_unit,
                                                 s.rounding_mode);
  if (!diff) return range_error("Temporal.PlainDateTime difference is out of range");
  // The largest unit decides how far time is balanced upward: 2024-01-01T00:00 to 2024-01-02T02:00
  // is 26 hours with largest unit hour, and 1 day 2 hours with day.
  DurationRecord d = duration_from_internal(*diff, s.largest_unit);
  if (since) d = negated_duration(d);
  return create_duration(interp, d);
}

Completion plain_date_time_until(Interp& interp, const JsValue& self, Args args) {
  return difference_plain_date_time(interp, self, args, false);
}
Completion plain_date_time_since(Interp& interp, const JsValue& self, Args args) {
  return difference_plain_date_time(interp, self, args, true);
}

Completion plain_date_time_round(Interp& interp, const JsValue& self, Args args) {
  IsoDateTime dt = JS_TRY(this_plain_date_time(interp, self));
  RoundTo r = JS_TRY(read_round_to(interp, args[0]));
  // Day is accepted here, with an increment of 1. For the time units the increment must divide
  // evenly: 15 minutes passes, 7 minutes does not.
  JS_CHECK(check_time_round_to(r, true));
  auto [unit, increment, mode] = r;
  // Rounding to one nanosecond cannot change the value, yet the caller still receives a new
  // object.
  if (unit == TemporalUnit::Nanosecond && increment == 1) return create_plain_date_time(interp, dt);
  // Rounding up may roll into the next day: 23:59:45 rounded to the minute with halfExpand becomes
  // 00:00 on the following date.
  return create_plain_date_time(interp, round_iso_date_time(dt, increment, unit, mode));
}

Completion plain_date_time_with(Interp& interp, const JsValue& self, Args args) {
  IsoDateTime dt = JS_TRY(this_plain_date_time(interp, self));
  const JsValue& like = args[0];
  JS_CHECK(check_with_argument(interp, like));
  // The fields are read and converted in the alphabetical order of kDateTimeFields, which mixes
  // date and time names, so getters do not run from year down to nanosecond.
  CalendarFields f = JS_TRY(prepare_calendar_fields(interp, like, kDateTimeFields));
  // A bag with none of the ten fields is a TypeError, raised before the options are read.
  if (!f.day && !f.month && !f.month_code && !f.year && !f.hour && !f.minute && !f.second && !f.millisecond &&
      !f.microsecond && !f.nanosecond)
    return type_error("with() requires at least one recognized field");
  Overflow overflow = JS_TRY(get_overflow_option(interp, args[1]));
  // One overflow choice governs both the date and the time below.
  bool reject = overflow == Overflow::Reject;
  int32_t year = f.year ? saturate_i32(*f.year) : dt.date.year;
  int32_t day = f.day ? saturate_i32(*f.day) : dt.date.day;
  int32_t month = dt.date.month;
  // month and monthCode are resolved together, and the receiver's month stays only when both are
  // absent.
  if (f.month || f.month_code) month = JS_TRY(resolve_month_field(f.month, f.month_code));
  auto date = regulate_iso_date(year, month, day, reject);
  if (!date) return invalid_iso_date_error();
  // A given field is converted to an integer, and an absent one falls back to the receiver's
  // value.
  auto field = [](const std::optional<double>& v, int64_t fallback) { return v ? time_field_i64(v) : fallback; };
  const IsoTime& t = dt.time;
  // Out-of-range time fields do not carry into the date: hour 25 becomes 23 under constrain and is
  // an error under reject.
  auto time = regulate_time(field(f.hour, t.hour), field(f.minute, t.minute), field(f.second, t.second),
                            field(f.millisecond, t.millisecond), field(f.microsecond, t.microsecond),
                            field(f.nanosecond, t.nanosecond), reject);
  if (!time) return invalid_time_error();
  return create_plain_date_time(interp, IsoDateTime{*date, *time});
}

Completion plain_date_time_with_plain_time(Interp& interp, const JsValue& self, Args args) {
  IsoDateTime dt = JS_TRY(this_plain_date_time(interp, self));
  IsoTime time;
  // Called without an argument, this resets the time to midnight and does not keep the old one.
  if (!args[0].is_undefined()) time = JS_TRY(to_temporal_time(interp, args[0], JsValue::undefined()));
  return create_plain_date_time(interp, IsoDateTime{dt.date, time});
}

Completion plain_date_time_with_calendar(Interp& interp, const JsValue& self, Args args) {
  IsoDateTime dt = JS_TRY(this_plain_date_time(interp, self));
  // The argument is only validated, and the copy returned has the same date and time.
  JS_CHECK(check_with_calendar_argument(interp, args[0]));
  return create_plain_date_time(interp, dt);
}

// Equality covers every field down to the nanosecond. The argument is converted first, so strings
// and property bags can match.
Completion plain_date_time_equals(Interp& interp, const JsValue& self, Args args) {
  IsoDateTime dt = JS_TRY(this_plain_date_time(interp, self));
  IsoDateTime other = JS_TRY(to_temporal_date_time(interp, args[0], JsValue::undefined()));
  return JsValue::boolean(dt == other);
}

Completion plain_date_time_to_string(Interp& interp, const JsValue& self, Args args) {
  IsoDateTime dt = JS_TRY(this_plain_date_time(interp, self));
  const JsValue& options = args[0];
  // The options are read alphabetically: calendarName, fractionalSecondDigits, roundingMode,
  // smallestUnit. All four are read before any is applied, since each read can run script code.
  std::string suffix = JS_TRY(get_calendar_name_option(interp, options));
  auto digits = JS_TRY(get_fractional_second_digits_option(interp, options));
  RoundingMode mode = JS_TRY(get_rounding_mode_option(interp, options, RoundingMode::Trunc));
  auto smallest = JS_TRY(get_temporal_unit_option(interp, options, "smallestUnit", UnitGroup::Time, false));
  // Hour belongs to the time group and so passes the option reader, but the text always shows at
  // least the minutes.
  if (smallest && *smallest == TemporalUnit::Hour)
    return range_error("smallestUnit must not be hour for Temporal.PlainDateTime.toString");
  // When both are given, smallestUnit takes precedence over the digit count.
  SecondsStringPrecision p = seconds_string_precision(smallest, digits);
  // Auto precision prints the digits the value needs, so there is nothing to round.
  if (p.precision != SecondsPrecision::Auto) {
    dt = round_iso_date_time(dt, p.increment, p.unit, mode);
    // Rounding up near the upper end of the range can leave it, so the value is checked again
    // before it is printed.
    if (!iso_date_within_limits(dt)) return range_error("date-time is outside the representable Temporal range");
  }
  // The date is formatted without its suffix because the calendar annotation belongs after the
  // time. The nanoseconds within the second stay below a billion, so they fit 32 bits.
  std::string text = format_iso_date_text(dt.date, {}) + "T" +
                     format_time_text(dt.time.hour, dt.time.minute, dt.time.second,
                                      static_cast<uint32_t>(time_of_day_ns(dt.time) % kNsPerSecond), p.precision,
                                      p.places, false);
  return temporal_text(interp, text + suffix);
}

// Arguments are ignored, including the key that JSON.stringify passes and the locales given to
// toLocaleString, which shares this function.
Completion plain_date_time_to_json(Interp& interp, const JsValue& self, Args) {
  IsoDateTime dt = JS_TRY(this_plain_date_time(interp, self));
  return temporal_text(interp, format_plain_date_time_text(dt, false, 9, {}));
}

// Makes relational operators such as < throw instead of comparing by an accidental primitive.
Completion plain_date_time_value_of(Interp&, const JsValue&, Args) {
  return type_error("Temporal.PlainDateTime has no valueOf; use Temporal.PlainDateTime.compare");
}

Completion plain_date_time_to_plain_date(Interp& interp, const JsValue& self, Args) {
  IsoDateTime dt = JS_TRY(this_plain_date_time(interp, self));
  return create_plain_date(interp, dt.date);
}

Completion plain_date_time_to_plain_time(Interp& interp, const JsValue& self, Args) {
  IsoDateTime dt = JS_TRY(this_plain_date_time(interp, self));
  return create_plain_time(interp, dt.time);
}

Completion plain_date_time_to_zoned_date_time(Interp& interp, const JsValue& self, Args args) {
  IsoDateTime dt = JS_TRY(this_plain_date_time(interp, self));
  TimeZone zone = JS_TRY(to_temporal_time_zone_identifier(interp, args[0]));
  // The option is only checked for validity and its value dropped: with UTC and fixed offsets each
  // wall-clock time names exactly one instant, so there is nothing to disambiguate.
  JS_CHECK(check_disambiguation_option(interp, args[1]));
  i128 ns = utc_epoch_nanoseconds(dt);
  // Subtracting a negative offset moves forward: 00:00 at -05:00 (-300 minutes) is 05:00 UTC.
  if (zone.kind == TimeZone::Offset) ns -= static_cast<i128>(zone.offset_minutes) * kNsPerMinute;
  // Checked after the shift, since the offset can push a representable wall-clock time out of the
  // instant range.
  JS_TRY(check_zoned_date_time_range(ns));
  return create_zoned_date_time(interp, ns, zone);
}

template <DateGetter G>
inline constexpr NativeFn get = date_getter_fn<date_of_plain_date_time, G>;

constexpr MethodRow kStatics[] = {
    {"from", native<plain_date_time_from>, 1},
    {"compare", native<plain_date_time_compare>, 2},
};
// Date names go through the shared date getters and time names through time_field. era and eraYear
// share a getter because the ISO calendar has no eras.
constexpr AccessorRow kGetters[] = {
    {"calendarId", get<DateGetter::CalendarId>},
    {"era", get<DateGetter::Era>},
    {"eraYear", get<DateGetter::Era>},
    {"year", get<DateGetter::Year>},
    {"month", get<DateGetter::Month>},
    {"monthCode", get<DateGetter::MonthCode>},
    {"day", get<DateGetter::Day>},
    {"hour", native<time_field<&IsoTime::hour>>},
    {"minute", native<time_field<&IsoTime::minute>>},
    {"second", native<time_field<&IsoTime::second>>},
    {"millisecond", native<time_field<&IsoTime::millisecond>>},
    {"microsecond", native<time_field<&IsoTime::microsecond>>},
    {"nanosecond", native<time_field<&IsoTime::nanosecond>>},
    {"dayOfWeek", get<DateGetter::DayOfWeek>},
    {"dayOfYear", get<DateGetter::DayOfYear>},
    {"weekOfYear", get<DateGetter::WeekOfYear>},
    {"yearOfWeek", get<DateGetter::YearOfWeek>},
    {"daysInWeek", get<DateGetter::DaysInWeek>},
    {"daysInMonth", get<DateGetter::DaysInMonth>},
    {"daysInYear", get<DateGetter::DaysInYear>},
    {"monthsInYear", get<DateGetter::MonthsInYear>},
    {"inLeapYear", get<DateGetter::InLeapYear>},
};
// withPlainTime is listed with 0 because its argument is optional.
constexpr MethodRow kMethods[] = {
    {"add", native<plain_date_time_add>, 1},
    {"subtract", native<plain_date_time_subtract>, 1},
    {"until", native<plain_date_time_until>, 1},
    {"since", native<plain_date_time_since>, 1},
    {"round", native<plain_date_time_round>, 1},
    {"with", native<plain_date_time_with>, 1},
    {"withPlainTime", native<plain_date_time_with_plain_time>, 0},
    {"withCalendar", native<plain_date_time_with_calendar>, 1},
    {"equals", native<plain_date_time_equals>, 1},
    {"toString", native<plain_date_time_to_string>, 0},
    {"toJSON", native<plain_date_time_to_json>, 0},
    {"toLocaleString", native<plain_date_time_to_json>, 0},
    {"valueOf", native<plain_date_time_value_of>, 0},
    {"toPlainDate", native<plain_date_time_to_plain_date>, 0},
    {"toPlainTime", native<plain_date_time_to_plain_time>, 0},
    {"toZonedDateTime", native<plain_date_time_to_zoned_date_time>, 1},
};
constexpr ClassRows kRows{native<plain_date_time_call>, kStatics, kGetters, kMethods};

}  // namespace

const ClassRows& plain_date_time_rows() { return kRows; }

Completion construct_plain_date_time(Interp& interp, const std::vector<JsValue>& args, ObjId proto) {
  Args a(args.data(), args.size());
  double date[3];
  // Year, month and day are required, since undefined converts to NaN and is rejected.
  for (size_t i = 0; i < 3; ++i) date[i] = JS_TRY(to_integer_with_truncation(interp, a[i]));
  int64_t time[6] = {0, 0, 0, 0, 0, 0};
  for (size_t i = 0; i < 6; ++i) {
    // Omitted time arguments stay 0, so a date alone means midnight. The test is per position: an
    // undefined minute can be followed by a given second.
    if (a[3 + i].is_undefined()) continue;
    time[i] = time_field_i64(JS_TRY(to_integer_with_truncation(interp, a[3 + i])));
  }
  // The calendar follows the three date and six time arguments, hence index 9. It is checked after
  // all numbers were converted but before their ranges are.
  JS_CHECK(check_calendar_argument(a[9]));
  int32_t year = saturate_i32(date[0]), month = saturate_i32(date[1]), day = saturate_i32(date[2]);
  if (!is_valid_iso_date(year, month, day)) return invalid_iso_date_error();
  // Passing true rejects instead of clamping, so hour 24 is a RangeError here.
  auto t = regulate_time(time[0], time[1], time[2], time[3], time[4], time[5], true);
  if (!t) return invalid_time_error();
  // The narrowing casts rely on the validity check above; without it a day of 257 would wrap to 1.
  IsoDateTime dt{IsoDate{year, static_cast<uint8_t>(month), static_cast<uint8_t>(day)}, *t};
  // The limit is tested on the date and time together, because on the boundary day the time
  // decides.
  if (!iso_date_within_limits(dt)) return range_error("date-time is outside the representable Temporal range");
  TemporalValue v{.kind = TemporalKind::PlainDateTime, .date_time = dt};
  return create_temporal_object(interp, v, proto);
}

}  // namespace js::temporal
