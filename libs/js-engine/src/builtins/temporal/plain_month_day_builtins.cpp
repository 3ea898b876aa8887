// Temporal.PlainMonthDay: the constructor, from, the three getters and the
// prototype methods. A month-day keeps a reference year, which takes part
// in equality and appears only with a calendar annotation.
#include <cmath>

#include "builtins/temporal/checks.hpp"
#include "builtins/temporal/conversions.hpp"
#include "builtins/temporal/date_getters.hpp"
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

// Backs the script-visible Temporal.PlainMonthDay class, storing the month-day as a full IsoDate
// whose year is a reference. The default is 1972, a leap year, which keeps February 29 valid. The
// prototype methods unwrap that date, convert their arguments and build new values, and the
// constructor alone here accepts another reference year from script. The tables expose monthCode
// and day but no year or month getter.
Completion plain_month_day_call(Interp&, const JsValue&, Args) {
  return type_error("Temporal.PlainMonthDay must be called with new");
}

Completion plain_month_day_from(Interp& interp, const JsValue&, Args args) {
  return create_plain_month_day(interp, JS_TRY(to_temporal_month_day(interp, args[0], args[1])));
}

// Replaces the day or month and stores the result under 1972 again, even if the receiver had
// another reference year.
Completion plain_month_day_with(Interp& interp, const JsValue& self, Args args) {
  IsoDate md = JS_TRY(this_plain_month_day(interp, self));
  const JsValue& like = args[0];
  JS_CHECK(check_with_argument(interp, like));
  CalendarFields f = JS_TRY(prepare_calendar_fields(interp, like, kDateFields));
  if (!f.day && !f.month && !f.month_code && !f.year)
    return type_error("with() requires at least one of year, month, monthCode, or day");
  Overflow overflow = JS_TRY(get_overflow_option(interp, args[1]));
  int32_t day = f.day ? saturate_i32(*f.day) : md.day;
  int32_t month = md.month;
  if (f.month || f.month_code) month = JS_TRY(resolve_month_field(f.month, f.month_code));
  // A given year only decides how many days the month has: February with day 30 is clamped to 28
  // for 2023, but to 29 when no year is given.
  int32_t year = f.year ? saturate_i32(*f.year) : 1972;
  auto result = regulate_iso_date(year, month, day, overflow == Overflow::Reject);
  if (!result) return invalid_iso_date_error();
  // The year used for clamping is discarded.
  return create_plain_month_day(interp, IsoDate{1972, result->month, result->day});
}

Completion plain_month_day_equals(Interp& interp, const JsValue& self, Args args) {
  IsoDate md = JS_TRY(this_plain_month_day(interp, self));
  IsoDate other = JS_TRY(to_temporal_month_day(interp, args[0], JsValue::undefined()));
  // The reference years are compared as well, so a month-day constructed with 2000 differs from
  // the one parsed from the same "MM-DD" text, which gets 1972.
  return JsValue::boolean(md == other);
}

Completion plain_month_day_to_string(Interp& interp, const JsValue& self, Args args) {
  IsoDate md = JS_TRY(this_plain_month_day(interp, self));
  std::string suffix = JS_TRY(get_calendar_name_option(interp, args[0]));
  // Without an annotation the text is just month and day, such as 02-05. With one, the full date
  // including the reference year is printed.
  if (suffix.empty()) return JsValue::string(fmt::format("{:02d}-{:02d}", md.month, md.day));
  return temporal_text(interp, format_iso_date_text(md, suffix));
}

// Prints the short form even for a non-default reference year, which is therefore lost in JSON.
// Also serves toLocaleString.
Completion plain_month_day_to_json(Interp& interp, const JsValue& self, Args) {
  IsoDate md = JS_TRY(this_plain_month_day(interp, self));
  return JsValue::string(fmt::format("{:02d}-{:02d}", md.month, md.day));
}

Completion plain_month_day_value_of(Interp&, const JsValue&, Args) {
  return type_error("Temporal.PlainMonthDay has no valueOf; use equals");
}

// Needs an object because a month-day has no real year of its own. Only year is read from it, and
// it is mandatory.
Completion plain_month_day_to_plain_date(Interp& interp, const JsValue& self, Args args) {
  IsoDate md = JS_TRY(this_plain_month_day(interp, self));
  const JsValue& item = args[0];
  if (!item.is_object_like()) return type_error("toPlainDate() requires an object with a year");
  JsValue v = JS_TRY(get_v(interp, item, "year"));
  if (v.is_undefined()) return type_error("missing required Temporal field: year");
  double year = JS_TRY(to_integer_with_truncation(interp, v));
  // Passing false clamps, so February 29 in 2023 becomes February 28. Clamping produces a date in
  // every case, which is why the result is dereferenced without a test.
  auto date = regulate_iso_date(saturate_i32(year), md.month, md.day, false);
  return create_plain_date(interp, *date);
}

template <DateGetter G>
inline constexpr NativeFn get = date_getter_fn<this_plain_month_day, G>;

// There is no compare: without a real year, month-days have equality but no defined order.
constexpr MethodRow kStatics[] = {
    {"from", native<plain_month_day_from>, 1},
};
// The month is exposed only as monthCode, and the reference year not at all.
constexpr AccessorRow kGetters[] = {
    {"calendarId", get<DateGetter::CalendarId>},
    {"monthCode", get<DateGetter::MonthCode>},
    {"day", get<DateGetter::Day>},
};
constexpr MethodRow kMethods[] = {
    {"with", native<plain_month_day_with>, 1},
    {"equals", native<plain_month_day_equals>, 1},
    {"toString", native<plain_month_day_to_string>, 0},
    {"toJSON", native<plain_month_day_to_json>, 0},
    {"toLocaleString", native<plain_month_day_to_json>, 0},
    {"valueOf", native<plain_month_day_value_of>, 0},
    {"toPlainDate", native<plain_month_day_to_plain_date>, 1},
};
constexpr ClassRows kRows{native<plain_month_day_call>, kStatics, kGetters, kMethods};

}  // namespace

const ClassRows& plain_month_day_rows() { return kRows; }

Completion construct_plain_month_day(Interp& interp, const std::vector<JsValue>& args, ObjId proto) {
  Args a(args.data(), args.size());
  double month = JS_TRY(to_integer_with_truncation(interp, a[0]));
  double day = JS_TRY(to_integer_with_truncation(interp, a[1]));
  // The calendar sits between the day and the reference year, and it is checked before the year is
  // converted.
  JS_CHECK(check_calendar_argument(a[2]));
  double year = 1972;
  // An omitted year keeps 1972, while null is converted like any other value.
  if (!a[3].is_undefined()) year = JS_TRY(to_integer_with_truncation(interp, a[3]));
  int32_t y = saturate_i32(year), m = saturate_i32(month), d = saturate_i32(day);
  // The reference year takes part in validity: month 2, day 29 is accepted by default but is a
  // RangeError with 2023.
  if (!is_valid_iso_date(y, m, d)) return invalid_iso_date_error();
  // The eight-bit casts are valid only after the check above has bounded month and day.
  IsoDate date{y, static_cast<uint8_t>(m), static_cast<uint8_t>(d)};
  // The reference year comes from script, so the full date can fall outside the supported range
  // even though month and day are fine.
  if (!iso_date_within_limits(date)) return range_error("month-day is outside the representable Temporal range");
  TemporalValue v{.kind = TemporalKind::PlainMonthDay, .date_time = {date, {}}};
  return create_temporal_object(interp, v, proto);
}

}  // namespace js::temporal
