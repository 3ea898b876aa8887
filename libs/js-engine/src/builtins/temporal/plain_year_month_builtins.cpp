// Temporal.PlainYearMonth: the constructor, from and compare, the calendar
// getters and the prototype methods. A year-month keeps a reference day,
// which takes part in equality and appears only with a calendar annotation.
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

// Supplies the natives behind Temporal.PlainYearMonth and the row tables that name them. The value
// travels as a full IsoDate whose day is the reference day. Arithmetic, differences and with()
// work from the first of the month instead, while compare and equals use the stored day too. Most
// methods take the receiver through this_plain_year_month, convert arguments in a fixed order that
// scripts can observe, and hand the result to a create function that checks it again.
Completion plain_year_month_call(Interp&, const JsValue&, Args) {
  return type_error("Temporal.PlainYearMonth must be called with new");
}

Completion plain_year_month_from(Interp& interp, const JsValue&, Args args) {
  return create_plain_year_month(interp, JS_TRY(to_temporal_year_month(interp, args[0], args[1])));
}

// The whole dates are compared, so for two values of the same year and month the reference days
// settle the order.
Completion plain_year_month_compare(Interp& interp, const JsValue&, Args args) {
  IsoDate one = JS_TRY(to_temporal_year_month(interp, args[0], JsValue::undefined()));
  IsoDate two = JS_TRY(to_temporal_year_month(interp, args[1], JsValue::undefined()));
  return JsValue::number(compare_iso_date(one, two));
}

// Shared by add and subtract, the latter by negating the duration up front. The overflow option is
// read before the units are checked, so a bad option is reported ahead of an unsupported day or
// hour field.
Completion add_duration_to_year_month(Interp& interp, const JsValue& self, Args args, bool subtract) {
  IsoDate ym = JS_TRY(this_plain_year_month(interp, self));
  DurationRecord d = JS_TRY(to_temporal_duration(interp, args[0]));
  if (subtract) d = negated_duration(d);
  Overflow overflow = JS_TRY(get_overflow_option(interp, args[1]));
  // A month has no fixed length in days, so smaller units are refused, not converted: one month
  // plus 30 days fails as a whole.
  if (d.weeks != 0 || d.days != 0 || d.hours != 0 || d.minutes != 0 || d.seconds != 0 || d.milliseconds != 0 ||
      d.microseconds != 0 || d.nanoseconds != 0)
    return range_error("Temporal.PlainYearMonth arithmetic only supports years and months");
  constexpr std::string_view kOutOfRange = "Temporal.PlainYearMonth arithmetic is out of range";
  // Starting from day 1 keeps the reference day out of the sum. With a 31st, a step into a shorter
  // month would need clamping, or would fail under Overflow::Reject; from the first, 2024-01 plus
  // one month is simply 2024-02.
  IsoDate first{ym.year, ym.month, 1};
  if (!iso_date_within_limits(first)) return range_error(kOutOfRange);
  auto result = add_to_iso_date(first, DateDuration{d.years, d.months, 0, 0}, overflow == Overflow::Reject);
  if (!result) return range_error(kOutOfRange);
  return create_plain_year_month(interp, IsoDate{result->year, result->month, 1});
}

Completion plain_year_month_add(Interp& interp, const JsValue& self, Args args) {
  return add_duration_to_year_month(interp, self, args, false);
}
Completion plain_year_month_subtract(Interp& interp, const JsValue& self, Args args) {
  return add_duration_to_year_month(interp, self, args, true);
}

// Both directions measure from the receiver to the argument, and since() negates the finished
// duration. From 2024-01 to 2025-03 the result is 1 year 2 months with years as the largest unit,
// or 14 months with months.
Completion difference_plain_year_month(Interp& interp, const JsValue& self, Args args, bool since) {
  IsoDate one = JS_TRY(this_plain_year_month(interp, self));
  IsoDate two = JS_TRY(to_temporal_year_month(interp, args[0], JsValue::undefined()));
  DifferenceSettings s = JS_TRY(get_difference_settings(interp, args[1], since, UnitGroup::Date,
                                                        TemporalUnit::Month, TemporalUnit::Year));
  // TemporalUnit counts from large to small, with Year 0, Month 1 and Week 2, so >= Week catches
  // weeks and everything finer.
  if (s.smallest_unit >= TemporalUnit::Week || s.largest_unit >= TemporalUnit::Week)
    return range_error("week and day units are not allowed for a PlainYearMonth difference");
  // Identical values return a zero duration before the limit checks below, so they succeed even
  // for a month whose first day lies outside the date limits.
  if (one == two) return create_duration(interp, DurationRecord{});
  constexpr std::string_view kOutOfRange = "Temporal.PlainYearMonth difference is out of range";
  // Both ends move to the first of their month, so the reference days cannot add or remove a
  // month.
  IsoDate a{one.year, one.month, 1}, b{two.year, two.month, 1};
  if (!iso_date_within_limits(a) || !iso_date_within_limits(b)) return range_error(kOutOfRange);
  DateDuration dd = iso_date_until(a, b, s.largest_unit);
  InternalDuration diff{DateDuration{dd.years, dd.months, 0, 0}, 0};
  if (!is_valid_duration(DurationRecord{dd.years, dd.months})) return range_error(kOutOfRange);
  // The difference is already in whole months, so rounding matters only for a coarser unit or an
  // increment above 1. It then needs real points in time, which are the two firsts of the month at
  // midnight, taken as UTC.
  if (s.smallest_unit != TemporalUnit::Month || s.rounding_increment != 1) {
    IsoDateTime start{a, {}}, end{b, {}};
    auto rounded = round_relative_duration(diff, utc_epoch_nanoseconds(start), utc_epoch_nanoseconds(end), start,
                                           s.largest_unit, s.rounding_increment, s.smallest_unit, s.rounding_mode);
    if (!rounded) return range_error(kOutOfRange);
    diff = *rounded;
  }
  DurationRecord d = duration_from_internal(diff, TemporalUnit::Day);
  if (since) d = negated_duration(d);
  return create_duration(interp, d);
}

Completion plain_year_month_until(Interp& interp, const JsValue& self, Args args) {
  return difference_plain_year_month(interp, self, args, false);
}
Completion plain_year_month_since(Interp& interp, const JsValue& self, Args args) {
  return difference_plain_year_month(interp, self, args, true);
}

// The fields are read before the overflow option, and the values are regulated last. The
// receiver's month stands only if neither month nor monthCode was given; {year: 2025} on 2024-05
// yields 2025-05. The result is built with day 1, so the receiver's reference day is not carried
// over.
Completion plain_year_month_with(Interp& interp, const JsValue& self, Args args) {
  IsoDate ym = JS_TRY(this_plain_year_month(interp, self));
  const JsValue& like = args[0];
  JS_CHECK(check_with_argument(interp, like));
  CalendarFields f = JS_TRY(prepare_calendar_fields(interp, like, kYearMonthFields));
  if (!f.month && !f.month_code && !f.year)
    return type_error("with() requires at least one of year, month, or monthCode");
  Overflow overflow = JS_TRY(get_overflow_option(interp, args[1]));
  int32_t year = f.year ? saturate_i32(*f.year) : ym.year;
  int32_t month = ym.month;
  if (f.month || f.month_code) month = JS_TRY(resolve_month_field(f.month, f.month_code));
  auto result = regulate_iso_date(year, month, 1, overflow == Overflow::Reject);
  if (!result) return invalid_iso_date_error();
  return create_plain_year_month(interp, *result);
}

Completion plain_year_month_equals(Interp& interp, const JsValue& self, Args args) {
  IsoDate ym = JS_TRY(this_plain_year_month(interp, self));
  IsoDate other = JS_TRY(to_temporal_year_month(interp, args[0], JsValue::undefined()));
  return JsValue::boolean(ym == other);
}

Completion plain_year_month_to_string(Interp& interp, const JsValue& self, Args args) {
  IsoDate ym = JS_TRY(this_plain_year_month(interp, self));
  std::string suffix = JS_TRY(get_calendar_name_option(interp, args[0]));
  return temporal_text(interp, format_year_month_text(ym, suffix));
}

Completion plain_year_month_to_json(Interp& interp, const JsValue& self, Args) {
  IsoDate ym = JS_TRY(this_plain_year_month(interp, self));
  return temporal_text(interp, format_year_month_text(ym, {}));
}

Completion plain_year_month_value_of(Interp&, const JsValue&, Args) {
  return type_error("Temporal.PlainYearMonth has no valueOf; use Temporal.PlainYearMonth.compare");
}

// Only `day` is read from the argument; year and month come from the receiver. The `false` chooses
// clamping over rejection, so {day: 31} on 2023-02 becomes 2023-02-28. create_plain_date still
// checks the limits, since an accepted month may reach past them.
Completion plain_year_month_to_plain_date(Interp& interp, const JsValue& self, Args args) {
  IsoDate ym = JS_TRY(this_plain_year_month(interp, self));
  const JsValue& item = args[0];
  if (!item.is_object_like()) return type_error("toPlainDate() requires an object with a day");
  JsValue v = JS_TRY(get_v(interp, item, "day"));
  if (v.is_undefined()) return type_error("missing required Temporal field: day");
  double day = JS_TRY(to_positive_integer_with_truncation(interp, v));
  auto date = regulate_iso_date(ym.year, ym.month, saturate_i32(day), false);
  return create_plain_date(interp, *date);
}

// Binds the receiver check and one getter kind into a constant function, so the table below needs
// no wrapper for each property.
template <DateGetter G>
inline constexpr NativeFn get = date_getter_fn<this_plain_year_month, G>;

constexpr MethodRow kStatics[] = {
    {"from", native<plain_year_month_from>, 1},
    {"compare", native<plain_year_month_compare>, 2},
};
// era and eraYear share one getter kind and so give the same answer. There is no `day` row, so the
// reference day cannot be read as a property.
constexpr AccessorRow kGetters[] = {
    {"calendarId", get<DateGetter::CalendarId>},     {"era", get<DateGetter::Era>},
    {"eraYear", get<DateGetter::Era>},               {"year", get<DateGetter::Year>},
    {"month", get<DateGetter::Month>},               {"monthCode", get<DateGetter::MonthCode>},
    {"daysInMonth", get<DateGetter::DaysInMonth>},   {"daysInYear", get<DateGetter::DaysInYear>},
    {"monthsInYear", get<DateGetter::MonthsInYear>}, {"inLeapYear", get<DateGetter::InLeapYear>},
};
constexpr MethodRow kMethods[] = {
    {"with", native<plain_year_month_with>, 1},
    {"add", native<plain_year_month_add>, 1},
    {"subtract", native<plain_year_month_subtract>, 1},
    {"until", native<plain_year_month_until>, 1},
    {"since", native<plain_year_month_since>, 1},
    {"equals", native<plain_year_month_equals>, 1},
    {"toString", native<plain_year_month_to_string>, 0},
    {"toJSON", native<plain_year_month_to_json>, 0},
    {"toLocaleString", native<plain_year_month_to_json>, 0},
    {"valueOf", native<plain_year_month_value_of>, 0},
    {"toPlainDate", native<plain_year_month_to_plain_date>, 1},
};
constexpr ClassRows kRows{native<plain_year_month_call>, kStatics, kGetters, kMethods};

}  // namespace

const ClassRows& plain_year_month_rows() { return kRows; }

// Year and month are converted even when undefined, whereas an undefined reference day becomes 1.
// The calendar check sits between the month and day conversions, so a bad calendar is reported
// before the day is converted.
Completion construct_plain_year_month(Interp& interp, const std::vector<JsValue>& args, ObjId proto) {
  Args a(args.data(), args.size());
  double year = JS_TRY(to_integer_with_truncation(interp, a[0]));
  double month = JS_TRY(to_integer_with_truncation(interp, a[1]));
  JS_CHECK(check_calendar_argument(a[2]));
  double day = 1;
  if (!a[3].is_undefined()) day = JS_TRY(to_integer_with_truncation(interp, a[3]));
  int32_t y = saturate_i32(year), m = saturate_i32(month), d = saturate_i32(day);
  // Validation works on the int32_t values, ahead of the uint8_t casts below; cast first, a month
  // of 257 would wrap to 1 and pass.
  if (!is_valid_iso_date(y, m, d)) return invalid_iso_date_error();
  // The limit is tested on year and month alone, so the reference day does not affect whether the
  // month is accepted.
  if (!iso_year_month_within_limits(y, m)) return range_error("year-month is outside the representable Temporal range");
  TemporalValue v{.kind = TemporalKind::PlainYearMonth,
                  .date_time = {IsoDate{y, static_cast<uint8_t>(m), static_cast<uint8_t>(d)}, {}}};
  return create_temporal_object(interp, v, proto);
}

}  // namespace js::temporal
