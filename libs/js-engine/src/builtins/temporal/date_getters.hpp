// The calendar getters the date-bearing Temporal types share (calendarId,
// era, year … inLeapYear), each a native over the receiver check that
// gives the type's ISO date, and the first steps of their `with` methods.
#pragma once

#include <fmt/format.h>

#include "builtins/native.hpp"
#include "builtins/temporal/iso_calendar.hpp"
#include "builtins/temporal/values.hpp"
#include "js/completion.hpp"

namespace js::temporal {

using DateOf = Result<IsoDate> (*)(const Interp&, const JsValue&);

inline Result<IsoDate> date_of_plain_date_time(const Interp& interp, const JsValue& v) {
  IsoDateTime dt = JS_TRY(this_plain_date_time(interp, v));
  return dt.date;
}

inline std::string month_code_text(int month) { return fmt::format("M{:02d}", month); }

enum class DateGetter : uint8_t {
  CalendarId, Era, Year, Month, MonthCode, Day, DayOfWeek, DayOfYear, WeekOfYear, YearOfWeek, DaysInWeek,
  DaysInMonth, DaysInYear, MonthsInYear, InLeapYear
};

template <DateOf Of, DateGetter G>
Completion date_getter(Interp& interp, const JsValue& self, Args) {
  IsoDate d = JS_TRY(Of(interp, self));
  switch (G) {
    case DateGetter::CalendarId: return JsValue::string("iso8601");
    case DateGetter::Era: return JsValue::undefined();
    case DateGetter::Year: return JsValue::number(d.year);
    case DateGetter::Month: return JsValue::number(d.month);
    case DateGetter::MonthCode: return JsValue::string(month_code_text(d.month));
    case DateGetter::Day: return JsValue::number(d.day);
    case DateGetter::DayOfWeek: return JsValue::number(iso_day_of_week(d));
    case DateGetter::DayOfYear: return JsValue::number(iso_day_of_year(d));
    case DateGetter::WeekOfYear: return JsValue::number(iso_week_of_year(d).week);
    case DateGetter::YearOfWeek: return JsValue::number(static_cast<double>(iso_week_of_year(d).year));
    case DateGetter::DaysInWeek: return JsValue::number(7);
    case DateGetter::DaysInMonth: return JsValue::number(iso_days_in_month(d.year, d.month));
    case DateGetter::DaysInYear: return JsValue::number(is_leap_year(d.year) ? 366 : 365);
    case DateGetter::MonthsInYear: return JsValue::number(12);
    case DateGetter::InLeapYear: return JsValue::boolean(is_leap_year(d.year));
  }
  return JsValue::undefined();
}

template <DateOf Of, DateGetter G>
inline constexpr NativeFn date_getter_fn = native<date_getter<Of, G>>;

// The checks every plain type's `with` makes before reading fields: an
// object that is no Temporal object and has no calendar or timeZone.
Result<void> check_with_argument(Interp& interp, const JsValue& like);
// The constructors' calendar argument: undefined or "iso8601" in any case.
Result<void> check_calendar_argument(const JsValue& v);
// withCalendar's argument (a calendar-like; "unknown Temporal calendar").
Result<void> check_with_calendar_argument(Interp& interp, const JsValue& v);
DurationRecord negated_duration(const DurationRecord& d);

}  // namespace js::temporal
