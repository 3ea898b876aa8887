// Temporal.PlainDate: the constructor, from and compare, the calendar
// getters and the prototype methods.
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

// Backs the script-visible Temporal.PlainDate class. Apart from valueOf, the prototype methods
// first unwrap the receiver with this_plain_date, then convert the arguments and options in a
// fixed order, compute on a plain IsoDate and wrap the outcome in a new object, so the receiver
// stays unchanged. A failing step leaves early through JS_TRY or JS_CHECK, and since conversions
// can run script code, their order is observable. The row tables near the end bind the functions
// to their script names, while the constructor stands outside them and does its own validation.
Completion plain_date_call(Interp&, const JsValue&, Args) {
  return type_error("Temporal.PlainDate must be called with new");
}

// The options go straight into the conversion, so from reads overflow there and not in this
// function.
Completion plain_date_from(Interp& interp, const JsValue&, Args args) {
  return create_plain_date(interp, JS_TRY(to_temporal_date(interp, args[0], args[1])));
}

// Both operands are converted in argument order before the comparison, and a failure in the first
// leaves the second unread.
Completion plain_date_compare(Interp& interp, const JsValue&, Args args) {
  IsoDate one = JS_TRY(to_temporal_date(interp, args[0], JsValue::undefined()));
  IsoDate two = JS_TRY(to_temporal_date(interp, args[1], JsValue::undefined()));
  return JsValue::number(compare_iso_date(one, two));
}

// Days and the time fields folded into whole days (the remainder dropped).
double whole_days(const DurationRecord& d) {
  auto ns = [](double v) { return static_cast<i128>(v); };
  // The sum is 128-bit because a large count of seconds times a billion overflows 64 bits. One day
  // plus 36 hours is 60 hours, which gives 2 and drops 12 hours. Integer division truncates toward
  // zero, so -36 hours gives -1, not -2.
  i128 total = ns(d.days) * kNsPerDay + ns(d.hours) * kNsPerHour + ns(d.minutes) * kNsPerMinute +
               ns(d.seconds) * kNsPerSecond + ns(d.milliseconds) * 1'000'000 + ns(d.microseconds) * 1000 +
               ns(d.nanoseconds);
  return static_cast<double>(total / kNsPerDay) + 0.0;
}

// Shared by add and subtract. The duration is converted before the overflow option is read, an
// order that script getters can observe.
Completion add_duration_to_date(Interp& interp, const JsValue& self, Args args, bool subtract) {
  IsoDate date = JS_TRY(this_plain_date(interp, self));
  DurationRecord d = JS_TRY(to_temporal_duration(interp, args[0]));
  // Negating before the fold keeps the two directions symmetric: subtracting 36 hours moves back
  // one day, just as adding them moves forward one.
  if (subtract) d = negated_duration(d);
  Overflow overflow = JS_TRY(get_overflow_option(interp, args[1]));
  DateDuration dd{d.years, d.months, d.weeks, whole_days(d)};
  // Overflow matters when the month arithmetic lands on a missing day: 2023-01-31 plus one month
  // is clamped to 2023-02-28 under constrain and is an error under reject. An empty result becomes
  // a RangeError.
  auto result = add_to_iso_date(date, dd, overflow == Overflow::Reject);
  if (!result) return range_error("Temporal.PlainDate arithmetic is outside the representable range");
  return create_plain_date(interp, *result);
}

Completion plain_date_add(Interp& interp, const JsValue& self, Args args) {
  return add_duration_to_date(interp, self, args, false);
}
Completion plain_date_subtract(Interp& interp, const JsValue& self, Args args) {
  return add_duration_to_date(interp, self, args, true);
}

// Shared by until and since. The difference is always measured from the receiver to the argument,
// and since flips the sign at the end.
Completion difference_plain_date(Interp& interp, const JsValue& self, Args args, bool since) {
  IsoDate one = JS_TRY(this_plain_date(interp, self));
  IsoDate two = JS_TRY(to_temporal_date(interp, args[0], JsValue::undefined()));
  // The since flag goes in so that a directed rounding mode can be mirrored to match the later
  // negation. For a since of 1.5 weeks with ceil, the value here is -1.5, floor takes it to -2,
  // and negation gives the expected 2.
  DifferenceSettings s =
      JS_TRY(get_difference_settings(interp, args[1], since, UnitGroup::Date, TemporalUnit::Day, TemporalUnit::Day));
  // Equal dates leave here only after the options were read, so an invalid option still throws.
  if (one == two) return create_duration(interp, DurationRecord{});
  // Splits the span by the largest unit with a time part of zero: from 2024-01-15 to 2024-03-20 is
  // 2 months and 5 days when the largest unit is month, or 65 days when it is day.
  InternalDuration diff{iso_date_until(one, two, s.largest_unit), 0};
  // A difference between dates is already a whole number of days, so rounding to 1 day would
  // change nothing and is skipped.
  if (s.smallest_unit != TemporalUnit::Day || s.rounding_increment != 1) {
    // Months and years vary in length, so rounding needs the real position of the end date between
    // two candidates. Both dates are therefore placed at midnight and turned into UTC nanoseconds.
    IsoDateTime start{one, {}}, end{two, {}};
    auto rounded = round_relative_duration(diff, utc_epoch_nanoseconds(start), utc_epoch_nanoseconds(end), start,
                                           s.largest_unit, s.rounding_increment, s.smallest_unit, s.rounding_mode);
    if (!rounded) return range_error("Temporal.PlainDate difference is out of range");
    diff = *rounded;
  }
  DurationRecord d = duration_from_internal(diff, TemporalUnit::Day);
  if (since) d = negated_duration(d);
  return create_duration(interp, d);
}

Completion plain_date_until(Interp& interp, const JsValue& self, Args args) {
  return difference_plain_date(interp, self, args, false);
}
Completion plain_date_since(Interp& interp, const JsValue& self, Args args) {
  return difference_plain_date(interp, self, args, true);
}

// Builds a new date from the receiver with the supplied fields replaced. The fields are read
// first, then the options, then the combined date is checked.
Completion plain_date_with(Interp& interp, const JsValue& self, Args args) {
  IsoDate date = JS_TRY(this_plain_date(interp, self));
  const JsValue& like = args[0];
  JS_CHECK(check_with_argument(interp, like));
  CalendarFields f = JS_TRY(prepare_calendar_fields(interp, like, kDateFields));
  // A bag without a recognized field is a TypeError, raised before the options are touched.
  if (!f.day && !f.month && !f.month_code && !f.year)
    return type_error("with() requires at least one recognized field");
  Overflow overflow = JS_TRY(get_overflow_option(interp, args[1]));
  // Fields left out keep the receiver's value. Saturation turns a huge number into an extreme
  // int32, where a plain cast from double would be undefined behaviour.
  int32_t year = f.year ? saturate_i32(*f.year) : date.year;
  int32_t day = f.day ? saturate_i32(*f.day) : date.day;
  int32_t month = date.month;
  // Either spelling of the month replaces the receiver's, and the helper settles the case where
  // both are given.
  if (f.month || f.month_code) month = JS_TRY(resolve_month_field(f.month, f.month_code));
  // Validity is judged on the combined date, not field by field: 2024-01-31 with month 2 becomes
  // 2024-02-29 under constrain and fails under reject.
  auto result = regulate_iso_date(year, month, day, overflow == Overflow::Reject);
  if (!result) return invalid_iso_date_error();
  return create_plain_date(interp, *result);
}

// The argument is converted as in from, so a string or property bag can be equal too, and a value
// that does not convert throws instead of giving false.
Completion plain_date_equals(Interp& interp, const JsValue& self, Args args) {
  IsoDate date = JS_TRY(this_plain_date(interp, self));
  IsoDate other = JS_TRY(to_temporal_date(interp, args[0], JsValue::undefined()));
  return JsValue::boolean(date == other);
}

Completion plain_date_to_string(Interp& interp, const JsValue& self, Args args) {
  IsoDate date = JS_TRY(this_plain_date(interp, self));
  std::string suffix = JS_TRY(get_calendar_name_option(interp, args[0]));
  return temporal_text(interp, format_iso_date_text(date, suffix));
}

// Takes no options and ignores its arguments, so the text has no calendar suffix. It also serves
// toLocaleString.
Completion plain_date_to_json(Interp& interp, const JsValue& self, Args) {
  IsoDate date = JS_TRY(this_plain_date(interp, self));
  return temporal_text(interp, format_iso_date_text(date, {}));
}

// Throwing here makes relational operators such as < fail loudly on dates instead of comparing
// them by some accidental primitive.
Completion plain_date_value_of(Interp&, const JsValue&, Args) {
  return type_error("Temporal.PlainDate has no valueOf; use Temporal.PlainDate.compare");
}

// The argument is only validated. The date fields are copied as they are, since no conversion
// between calendars takes place.
Completion plain_date_with_calendar(Interp& interp, const JsValue& self, Args args) {
  IsoDate date = JS_TRY(this_plain_date(interp, self));
  JS_CHECK(check_with_calendar_argument(interp, args[0]));
  return create_plain_date(interp, date);
}

Completion plain_date_to_plain_year_month(Interp& interp, const JsValue& self, Args) {
  IsoDate date = JS_TRY(this_plain_date(interp, self));
  // The day is dropped to 1, so all dates of one month yield the same year-month.
  return create_plain_year_month(interp, IsoDate{date.year, date.month, 1});
}

Completion plain_date_to_plain_month_day(Interp& interp, const JsValue& self, Args) {
  IsoDate date = JS_TRY(this_plain_date(interp, self));
  // 1972 is a leap year, so February 29 stays a valid month-day whatever year the receiver had.
  return create_plain_month_day(interp, IsoDate{1972, date.month, date.day});
}

Completion plain_date_to_plain_date_time(Interp& interp, const JsValue& self, Args args) {
  IsoDate date = JS_TRY(this_plain_date(interp, self));
  IsoTime time;
  // An omitted time means midnight. Only undefined counts as omitted; null goes to the conversion.
  if (!args[0].is_undefined()) time = JS_TRY(to_temporal_time(interp, args[0], JsValue::undefined()));
  return create_plain_date_time(interp, IsoDateTime{date, time});
}

// Accepts either a zone directly or an object with timeZone and an optional plainTime.
Completion plain_date_to_zoned_date_time(Interp& interp, const JsValue& self, Args args) {
  IsoDate date = JS_TRY(this_plain_date(interp, self));
  const JsValue& item = args[0];
  TimeZone zone;
  IsoTime time;
  if (item.is_object_like()) {
    JsValue zone_like = JS_TRY(get_v(interp, item, "timeZone"));
    // Without a timeZone property the object itself is tried as the zone, and its plainTime is not
    // read.
    if (zone_like.is_undefined()) {
      zone = JS_TRY(to_temporal_time_zone_identifier(interp, item));
    } else {
      // The zone is converted before plainTime is fetched, so a bad zone fails without running
      // that getter.
      zone = JS_TRY(to_temporal_time_zone_identifier(interp, zone_like));
      JsValue time_like = JS_TRY(get_v(interp, item, "plainTime"));
      if (!time_like.is_undefined()) time = JS_TRY(to_temporal_time(interp, time_like, JsValue::undefined()));
    }
  } else {
    zone = JS_TRY(to_temporal_time_zone_identifier(interp, item));
  }
  IsoDateTime dt{date, time};
  // The wall-clock value is checked first, and the instant again below, because applying the
  // offset can move it across the limit.
  if (!iso_date_within_limits(dt)) return range_error("ZonedDateTime is outside the supported range");
  i128 ns = utc_epoch_nanoseconds(dt);
  // Local time is UTC plus the offset, so the offset is subtracted: midnight at +02:00 (120
  // minutes) is 22:00 UTC on the previous day.
  if (zone.kind == TimeZone::Offset) ns -= static_cast<i128>(zone.offset_minutes) * kNsPerMinute;
  JS_TRY(check_zoned_date_time_range(ns));
  return create_zoned_date_time(interp, ns, zone);
}

template <DateGetter G>
inline constexpr NativeFn get = date_getter_fn<this_plain_date, G>;

constexpr MethodRow kStatics[] = {
    {"from", native<plain_date_from>, 1},
    {"compare", native<plain_date_compare>, 2},
};
// era and eraYear share one getter because the ISO calendar has no eras.
constexpr AccessorRow kGetters[] = {
    {"calendarId", get<DateGetter::CalendarId>},     {"era", get<DateGetter::Era>},
    {"eraYear", get<DateGetter::Era>},               {"year", get<DateGetter::Year>},
    {"month", get<DateGetter::Month>},               {"monthCode", get<DateGetter::MonthCode>},
    {"day", get<DateGetter::Day>},                   {"dayOfWeek", get<DateGetter::DayOfWeek>},
    {"dayOfYear", get<DateGetter::DayOfYear>},       {"weekOfYear", get<DateGetter::WeekOfYear>},
    {"yearOfWeek", get<DateGetter::YearOfWeek>},     {"daysInWeek", get<DateGetter::DaysInWeek>},
    {"daysInMonth", get<DateGetter::DaysInMonth>},   {"daysInYear", get<DateGetter::DaysInYear>},
    {"monthsInYear", get<DateGetter::MonthsInYear>}, {"inLeapYear", get<DateGetter::InLeapYear>},
};
// The numbers leave out optional arguments: add and until are listed with 1 although they also
// read options from a second.
constexpr MethodRow kMethods[] = {
    {"toString", native<plain_date_to_string>, 0},
    {"toJSON", native<plain_date_to_json>, 0},
    {"toLocaleString", native<plain_date_to_json>, 0},
    {"valueOf", native<plain_date_value_of>, 0},
    {"equals", native<plain_date_equals>, 1},
    {"add", native<plain_date_add>, 1},
    {"subtract", native<plain_date_subtract>, 1},
    {"until", native<plain_date_until>, 1},
    {"since", native<plain_date_since>, 1},
    {"with", native<plain_date_with>, 1},
    {"withCalendar", native<plain_date_with_calendar>, 1},
    {"toPlainYearMonth", native<plain_date_to_plain_year_month>, 0},
    {"toPlainMonthDay", native<plain_date_to_plain_month_day>, 0},
};
// Installed once PlainDateTime exists.
constexpr MethodRow kLateMethods[] = {
    {"toPlainDateTime", native<plain_date_to_plain_date_time>, 0},
    {"toZonedDateTime", native<plain_date_to_zoned_date_time>, 1},
};
constexpr ClassRows kRows{native<plain_date_call>, kStatics, kGetters, kMethods};

}  // namespace

const ClassRows& plain_date_rows() { return kRows; }
// These rows are not part of kRows, so whoever installs the class has to fetch them separately.
std::span<const MethodRow> plain_date_late_rows() { return kLateMethods; }

Completion construct_plain_date(Interp& interp, const std::vector<JsValue>& args, ObjId proto) {
  Args a(args.data(), args.size());
  double f[3];
  // All three are required: a missing one is undefined, which converts to NaN and is rejected.
  // They are converted in order before any range is checked.
  for (size_t i = 0; i < 3; ++i) f[i] = JS_TRY(to_integer_with_truncation(interp, a[i]));
  JS_CHECK(check_calendar_argument(a[3]));
  int32_t year = saturate_i32(f[0]), month = saturate_i32(f[1]), day = saturate_i32(f[2]);
  // The constructor never clamps: 2023, 2, 30 is a RangeError, whereas from would by default
  // constrain such a property bag.
  if (!is_valid_iso_date(year, month, day)) return invalid_iso_date_error();
  // Narrowing to eight bits must follow the validity check, or a month of 257 would wrap to 1 and
  // pass as January.
  IsoDate date{year, static_cast<uint8_t>(month), static_cast<uint8_t>(day)};
  // A date can be valid in the calendar and still lie beyond the range Temporal can represent.
  JS_TRY(check_date_within_limits(date));
  TemporalValue v{.kind = TemporalKind::PlainDate, .date_time = {date, {}}};
  // The caller's prototype is passed on, which lets a subclass instance get its own prototype.
  return create_temporal_object(interp, v, proto);
}

}  // namespace js::temporal
