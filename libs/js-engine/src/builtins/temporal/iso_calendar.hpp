// Arithmetic on the ISO 8601 calendar (proleptic Gregorian, with a year 0)
// and on the nanosecond time line: day numbers, the checks and clamps of
// dates and times, date addition and difference, the rounding of a time of
// day and the week numbering. Pure functions; nothing allocates.
#pragma once

#include <cstdint>
#include <optional>
#include <string_view>

#include "builtins/temporal/records.hpp"

namespace js::temporal {

bool is_leap_year(int64_t year);
int iso_days_in_month(int64_t year, int month);
bool is_valid_iso_date(int64_t year, int64_t month, int64_t day);
std::optional<IsoDate> regulate_iso_date(int64_t year, int64_t month, int64_t day, bool reject);
std::optional<IsoTime> regulate_time(int64_t hour, int64_t minute, int64_t second, int64_t millisecond,
                                     int64_t microsecond, int64_t nanosecond, bool reject);
bool iso_date_within_limits(const IsoDateTime& dt);
// Whether the date at 12:00 lies within the limits (the PlainDate test).
bool iso_date_within_limits(const IsoDate& date);
bool is_iso8601_calendar(std::string_view text);

int64_t epoch_days_from_date(int64_t year, int64_t month, int64_t day);
inline int64_t epoch_days(const IsoDate& d) { return epoch_days_from_date(d.year, d.month, d.day); }
IsoDate date_from_epoch_days(int64_t days);
IsoDate balance_iso_date(const IsoDate& date, int64_t days);
i128 time_of_day_ns(const IsoTime& t);
i128 utc_epoch_nanoseconds(const IsoDateTime& dt);
IsoDateTime date_time_from_epoch_nanoseconds(const TimeZone& zone, i128 ns);
IsoDateTime utc_date_time_from_epoch_nanoseconds(i128 ns);
IsoTime time_from_nanoseconds(i128 ns_of_day);  // 0 <= ns_of_day < one day

int compare_iso_date(const IsoDate& a, const IsoDate& b);

std::optional<IsoDate> add_to_iso_date(const IsoDate& date, const DateDuration& d, bool reject);
bool iso_date_surpasses(int sign, const IsoDate& d1, const IsoDate& d2, int64_t years, int64_t months,
                        int64_t days);
DateDuration iso_date_until(const IsoDate& d1, const IsoDate& d2, TemporalUnit largest);
InternalDuration difference_iso_date_time(const IsoDateTime& one, const IsoDateTime& two, TemporalUnit largest);

// Rounding a signed quantity to a multiple of `step` (at least 1).
i128 round_sign_aware(i128 q, i128 step, RoundingMode mode);
i128 round_as_if_positive(i128 q, i128 step, RoundingMode mode);

struct RoundedTime {
  int64_t carry_days;
  IsoTime time;
};
RoundedTime round_time(const IsoTime& t, uint64_t increment, TemporalUnit unit, RoundingMode mode);
IsoDateTime round_iso_date_time(const IsoDateTime& dt, uint64_t increment, TemporalUnit unit, RoundingMode mode);

int iso_day_of_week(const IsoDate& d);  // 1 Monday .. 7 Sunday
int iso_day_of_year(const IsoDate& d);
struct WeekOfYear {
  int week;
  int64_t year;
};
WeekOfYear iso_week_of_year(const IsoDate& d);

TemporalUnit parse_temporal_unit(std::string_view text);
RoundingMode parse_rounding_mode(std::string_view text);

}  // namespace js::temporal
