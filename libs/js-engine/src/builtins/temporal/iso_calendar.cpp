// The ISO calendar and the nanosecond time line. Day numbers use the
// closed-form civil-date conversions (exact across the whole range); the
// month and year difference is found from the field difference with at
// most a couple of corrections, never by stepping one month at a time.
#include "builtins/temporal/iso_calendar.hpp"

#include <algorithm>
#include <climits>
#include <cmath>

namespace js::temporal {
namespace {

// Does the calendar and clock arithmetic by turning dates into day numbers counted from 1970-01-01
// and times into 128-bit nanoseconds. Adding days, taking differences, finding weekdays and
// checking limits then become integer operations, with floor division keeping them right before
// 1970. Years and months are handled on the fields first: the month is balanced into 1 to 12, the
// day is fitted to that month, and weeks and days follow on the day number. The functions share no
// mutable state, and those that can fail return an empty optional.
constexpr int kDaysBefore[2][13] = {
    {0, 31, 59, 90, 120, 151, 181, 212, 243, 273, 304, 334, 365},
    {0, 31, 60, 91, 121, 152, 182, 213, 244, 274, 305, 335, 366},
};

// C++ division truncates toward zero, which would put negative years in the wrong era: -1 / 400 is
// 0, while the floor is -1.
int64_t floor_div(int64_t a, int64_t b) {
  int64_t q = a / b;
  return (a % b != 0 && ((a < 0) != (b < 0))) ? q - 1 : q;
}
// For a positive b the result lies in 0 to b - 1, so -1 modulo 12 is 11.
int64_t floor_mod(int64_t a, int64_t b) { return a - floor_div(a, b) * b; }
i128 floor_div(i128 a, i128 b) {
  i128 q = a / b;
  return (a % b != 0 && ((a < 0) != (b < 0))) ? q - 1 : q;
}

// Days from 1970-01-01 to (y, m, d) with m in 1..12 and any d.
int64_t days_from_civil(int64_t y, int64_t m, int64_t d) {
  // Years are counted from March here, so the leap day comes last and January and February belong
  // to the year before.
  y -= m <= 2 ? 1 : 0;
  // An era is 400 years, or 146097 days, after which the leap pattern repeats.
  int64_t era = floor_div(y, 400);
  int64_t yoe = y - era * 400;
  int64_t mp = (m + 9) % 12;
  // Gives the days before month mp, where 0 is March: 31 for April (mp 1) and 61 for May (mp 2).
  int64_t doy = (153 * mp + 2) / 5;
  int64_t doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
  // 719468 is the day count from 0000-03-01 to 1970-01-01. For 1970-01-01 itself era is 4 and doe
  // is 135080, so 584388 + 135080 - 719468 is 0. The day is simply added, which is why any d
  // works.
  return era * 146097 + doe - 719468 + (d - 1);
}

// Fields of (year, month, day) compared in the direction of sign: whether
// the first lies beyond the second.
bool beyond(int sign, int64_t y, int64_t m, int64_t d, const IsoDate& b) {
  // Compares year, month, then day as plain numbers, so d need not exist in the month: day 31 of
  // February lies beyond February 28. Multiplying by sign turns the test around for backward
  // differences.
  int64_t c = y != b.year ? (y < b.year ? -1 : 1) : m != b.month ? (m < b.month ? -1 : 1) : d != b.day ? (d < b.day ? -1 : 1) : 0;
  return c * sign > 0;
}

struct YearMonth {
  int64_t year, month;
};
// Accepts any month number: 14 becomes month 2 of the next year, and 0 becomes month 12 of the
// year before.
YearMonth balance_year_month(int64_t year, int64_t month) {
  return {year + floor_div(month - 1, 12), floor_mod(month - 1, 12) + 1};
}

}  // namespace

bool is_leap_year(int64_t y) { return floor_mod(y, 4) == 0 && (floor_mod(y, 100) != 0 || floor_mod(y, 400) == 0); }

int iso_days_in_month(int64_t year, int month) {
  if (month == 2) return is_leap_year(year) ? 29 : 28;
  // Bit m of 5546 is set for the months with 31 days: 1, 3, 5, 7, 8, 10 and 12.
  return (5546 >> month & 1) && month >= 1 && month <= 12 ? 31 : 30;
}

// The month is checked first, so the month length is looked up just for a real month.
bool is_valid_iso_date(int64_t year, int64_t month, int64_t day) {
  return month >= 1 && month <= 12 && day >= 1 && day <= iso_days_in_month(year, static_cast<int>(month));
}

// Either refuses an invalid date or pulls it to the nearest valid fields. The month is clamped
// before the day because the day's limit depends on it: 2023-02-31 becomes 2023-02-28. The year is
// narrowed unchecked, so callers must keep it within 32 bits.
std::optional<IsoDate> regulate_iso_date(int64_t year, int64_t month, int64_t day, bool reject) {
  if (reject) {
    if (!is_valid_iso_date(year, month, day)) return std::nullopt;
  } else {
    month = std::clamp<int64_t>(month, 1, 12);
    day = std::clamp<int64_t>(day, 1, iso_days_in_month(year, static_cast<int>(month)));
  }
  return IsoDate{static_cast<int32_t>(year), static_cast<uint8_t>(month), static_cast<uint8_t>(day)};
}

// In reject mode the clamps below change nothing, since out-of-range fields have already returned;
// otherwise second 60 becomes 59.
std::optional<IsoTime> regulate_time(int64_t hour, int64_t minute, int64_t second, int64_t ms, int64_t us, int64_t ns,
                                     bool reject) {
  if (reject) {
    if (hour < 0 || hour > 23 || minute < 0 || minute > 59 || second < 0 || second > 59 || ms < 0 || ms > 999 ||
        us < 0 || us > 999 || ns < 0 || ns > 999)
      return std::nullopt;
  }
  return IsoTime{static_cast<uint8_t>(std::clamp<int64_t>(hour, 0, 23)),
                 static_cast<uint8_t>(std::clamp<int64_t>(minute, 0, 59)),
                 static_cast<uint8_t>(std::clamp<int64_t>(second, 0, 59)),
                 static_cast<uint16_t>(std::clamp<int64_t>(ms, 0, 999)),
                 static_cast<uint16_t>(std::clamp<int64_t>(us, 0, 999)),
                 static_cast<uint16_t>(std::clamp<int64_t>(ns, 0, 999))};
}

// Allows just under one day beyond the instant range on each side, both ends excluded, so local
// times shifted by an offset still fit. The day test is a coarse filter ahead of the exact one.
bool iso_date_within_limits(const IsoDateTime& dt) {
  int64_t days = epoch_days(dt.date);
  if (days > 100'000'001 || days < -100'000'001) return false;
  i128 ns = utc_epoch_nanoseconds(dt);
  return ns > -(kMaxEpochNs + kNsPerDay) && ns < kMaxEpochNs + kNsPerDay;
}

// A bare date is judged at noon. A day that starts exactly on the excluded lower bound therefore
// still passes, because its noon lies inside.
bool iso_date_within_limits(const IsoDate& date) {
  return iso_date_within_limits(IsoDateTime{date, IsoTime{12, 0, 0, 0, 0, 0}});
}

// Folds ASCII letters by hand, so the result does not depend on the locale.
bool is_iso8601_calendar(std::string_view text) {
  constexpr std::string_view kIso = "iso8601";
  if (text.size() != kIso.size()) return false;
  for (size_t i = 0; i < text.size(); ++i) {
    char c = text[i];
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    if (c != kIso[i]) return false;
  }
  return true;
}

// Accepts months and days outside their usual ranges: year 2024, month 14, day 0 is the day before
// 2025-02-01.
int64_t epoch_days_from_date(int64_t year, int64_t month, int64_t day) {
  YearMonth ym = balance_year_month(year, month);
  return days_from_civil(ym.year, ym.month, day);
}

// Inverse of days_from_civil, with the same March-based years and 400-year eras. The year is
// narrowed to 32 bits, so callers must bound days.
IsoDate date_from_epoch_days(int64_t days) {
  int64_t z = days + 719468;
  int64_t era = floor_div(z, 146097);
  int64_t doe = z - era * 146097;
  // The three corrections remove the leap days before dividing by 365. On the last day of an era,
  // 146096 - 100 + 4 - 1 is 145999, which gives year 399 and not 400.
  int64_t yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
  int64_t doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
  int64_t mp = (5 * doy + 2) / 153;
  int64_t d = doy - (153 * mp + 2) / 5 + 1;
  // Turns the March-based month back: 0 to 9 are March to December, 10 and 11 are January and
  // February, which the next line moves to the following year.
  int64_t m = mp < 10 ? mp + 3 : mp - 9;
  int64_t y = yoe + era * 400 + (m <= 2 ? 1 : 0);
  return IsoDate{static_cast<int32_t>(y), static_cast<uint8_t>(m), static_cast<uint8_t>(d)};
}

IsoDate balance_iso_date(const IsoDate& date, int64_t days) { return date_from_epoch_days(epoch_days(date) + days); }

// The cast on the hour makes the whole chain 128-bit; in plain int the later multiplications would
// overflow.
i128 time_of_day_ns(const IsoTime& t) {
  return ((((static_cast<i128>(t.hour) * 60 + t.minute) * 60 + t.second) * 1000 + t.millisecond) * 1000 +
          t.microsecond) * 1000 + t.nanosecond;
}

// The time is added to the day's start even before 1970: 1969-12-31T23:00 is minus one day plus 23
// hours, or minus one hour.
i128 utc_epoch_nanoseconds(const IsoDateTime& dt) {
  return static_cast<i128>(epoch_days(dt.date)) * kNsPerDay + time_of_day_ns(dt.time);
}

// Needs 0 <= r < one day: the hour is taken without a modulo, so a larger r would give hour 24 or
// more. Callers split off whole days first.
IsoTime time_from_nanoseconds(i128 r) {
  return IsoTime{static_cast<uint8_t>(r / kNsPerHour), static_cast<uint8_t>(r / kNsPerMinute % 60),
                 static_cast<uint8_t>(r / kNsPerSecond % 60), static_cast<uint16_t>(r / 1'000'000 % 1000),
                 static_cast<uint16_t>(r / 1000 % 1000), static_cast<uint16_t>(r % 1000)};
}

IsoDateTime utc_date_time_from_epoch_nanoseconds(i128 ns) {
  // Flooring keeps the remainder non-negative: -1 ns gives day -1 and the last nanosecond of
  // 1969-12-31.
  i128 days = floor_div(ns, kNsPerDay);
  return IsoDateTime{date_from_epoch_days(static_cast<int64_t>(days)), time_from_nanoseconds(ns - days * kNsPerDay)};
}

// Just the fixed-offset kind shifts the clock; any other zone is read as UTC.
IsoDateTime date_time_from_epoch_nanoseconds(const TimeZone& zone, i128 ns) {
  if (zone.kind == TimeZone::Offset) ns += static_cast<i128>(zone.offset_minutes) * kNsPerMinute;
  return utc_date_time_from_epoch_nanoseconds(ns);
}

int compare_iso_date(const IsoDate& a, const IsoDate& b) {
  if (a.year != b.year) return a.year < b.year ? -1 : 1;
  if (a.month != b.month) return a.month < b.month ? -1 : 1;
  if (a.day != b.day) return a.day < b.day ? -1 : 1;
  return 0;
}

// Each field must be finite and below 2^63 in magnitude (2^63 itself does
// not fit a signed 64-bit integer); any overflow gives none.
std::optional<IsoDate> add_to_iso_date(const IsoDate& date, const DateDuration& d, bool reject) {
  constexpr double kTwo63 = 9223372036854775808.0;
  // Must come before the casts, since converting an out-of-range double to an integer is
  // undefined.
  for (double v : {d.years, d.months, d.weeks, d.days})
    if (!std::isfinite(v) || std::fabs(v) >= kTwo63) return std::nullopt;
  int64_t years = static_cast<int64_t>(d.years), months = static_cast<int64_t>(d.months);
  int64_t weeks = static_cast<int64_t>(d.weeks), days = static_cast<int64_t>(d.days);
  int64_t month, year;
  if (__builtin_add_overflow(static_cast<int64_t>(date.month), months, &month) ||
      __builtin_add_overflow(static_cast<int64_t>(date.year), years, &year))
    return std::nullopt;
  int64_t y;
  if (__builtin_add_overflow(year, floor_div(month - 1, 12), &y) || y < INT32_MIN || y > INT32_MAX)
    return std::nullopt;
  int64_t m = floor_mod(month - 1, 12) + 1;
  int64_t day = date.day;
  // The day is settled after years and months but before weeks and days. 2024-01-31 plus one month
  // and one day goes to February 29, then March 1; with reject, February 31 gives none.
  if (reject) {
    if (!is_valid_iso_date(y, m, day)) return std::nullopt;
  } else {
    day = std::min<int64_t>(day, iso_days_in_month(y, static_cast<int>(m)));
  }
  int64_t week_days, total_days, e;
  if (__builtin_mul_overflow(weeks, int64_t{7}, &week_days) || __builtin_add_overflow(week_days, days, &total_days) ||
      __builtin_add_overflow(epoch_days_from_date(y, m, day), total_days, &e))
    return std::nullopt;
  // Keeps the year within 32 bits for the conversion below, as 150 million days is about 410,000
  // years. The exact limit is checked afterwards.
  if (e > 150'000'000 || e < -150'000'000) return std::nullopt;
  IsoDate result = date_from_epoch_days(e);
  if (!iso_date_within_limits(result)) return std::nullopt;
  return result;
}

// Tells whether d1 plus the given amounts passes d2 in the direction of sign, adding years, then
// months, then days and stopping at the first stage that passes. The year and month stages use the
// original day, so January 31 plus one month does pass February 28.
bool iso_date_surpasses(int sign, const IsoDate& d1, const IsoDate& d2, int64_t years, int64_t months, int64_t days) {
  int64_t y0 = d1.year + years;
  if (beyond(sign, y0, d1.month, d1.day, d2)) return true;
  if (months == 0 && days == 0) return false;
  YearMonth ym = balance_year_month(y0, d1.month + months);
  if (beyond(sign, ym.year, ym.month, d1.day, d2)) return true;
  if (days == 0) return false;
  // Now that days are to be added, the start must be a real date, so the day is cut to the length
  // of the month.
  int64_t day = std::min<int64_t>(d1.day, iso_days_in_month(ym.year, static_cast<int>(ym.month)));
  IsoDate moved = date_from_epoch_days(epoch_days_from_date(ym.year, ym.month, day) + days);
  return compare_iso_date(moved, d2) * sign > 0;
}

// The year and month counts are the largest (in the direction of sign)
// that do not pass the second date: the field difference is that count or
// one unit past it, so one correction settles it; the loops below are
// bounded by that and only guard the estimate.
DateDuration iso_date_until(const IsoDate& d1, const IsoDate& d2, TemporalUnit largest) {
  int cmp = compare_iso_date(d1, d2);
  if (cmp == 0) return {};
  int sign = cmp < 0 ? 1 : -1;
  if (largest == TemporalUnit::Week || largest == TemporalUnit::Day) {
    // Division truncates, so weeks and days share a sign: -10 days is -1 week and -3 days.
    int64_t n = epoch_days(d2) - epoch_days(d1);
    if (largest == TemporalUnit::Day) return {0, 0, 0, static_cast<double>(n)};
    return {0, 0, static_cast<double>(n / 7), static_cast<double>(n % 7)};
  }
  int64_t years = 0;
  if (largest == TemporalUnit::Year) {
    // For 2020-03-15 to 2023-01-10 this starts at 3, but 2023-03-15 is past the end, so 2 years
    // remain.
    years = static_cast<int64_t>(d2.year) - d1.year;
    while (years != 0 && beyond(sign, d1.year + years, d1.month, d1.day, d2)) years -= sign;
  }
  int64_t y0 = d1.year + years;
  // Continuing that example, the distance from 2022-03 to 2023-01 is 10 months; day 15 is past day
  // 10, so 9 remain. Without a year unit years is 0 and this covers the whole distance.
  int64_t months = (static_cast<int64_t>(d2.year) * 12 + d2.month) - (y0 * 12 + d1.month);
  // Zero months never counts as passing, which stops the downward correction at zero.
  auto months_pass = [&](int64_t m) { return m != 0 && iso_date_surpasses(sign, d1, d2, years, m, 0); };
  while (months_pass(months)) months -= sign;
  while (!months_pass(months + sign)) months += sign;
  YearMonth ym = balance_year_month(y0, d1.month + months);
  // The leftover days run from the intermediate date, cut to a real day. In the example that is
  // 2022-12-15, leaving 26 days; from 2023-01-31 to 2023-03-01 it is February 28, leaving 1 month
  // and 1 day.
  int64_t day = std::min<int64_t>(d1.day, iso_days_in_month(ym.year, static_cast<int>(ym.month)));
  int64_t days = epoch_days(d2) - epoch_days_from_date(ym.year, ym.month, day);
  return {static_cast<double>(years), static_cast<double>(months), 0, static_cast<double>(days)};
}

// Splits the difference so that date and time parts do not point in opposite directions.
InternalDuration difference_iso_date_time(const IsoDateTime& one, const IsoDateTime& two, TemporalUnit largest) {
  i128 t = time_of_day_ns(two.time) - time_of_day_ns(one.time);
  int time_sign = t > 0 ? 1 : t < 0 ? -1 : 0;
  int date_sign = compare_iso_date(one.date, two.date);  // +1 when the first date is after the second
  IsoDate adjusted = two.date;
  // Equal signs here mean opposite directions, because date_sign is positive when the first date
  // is later. From January 1 20:00 to January 3 08:00, t is -12 hours; the end date moves back a
  // day and t becomes +12 hours, giving 1 day and 12 hours.
  if (t != 0 && time_sign == date_sign) {
    adjusted = balance_iso_date(two.date, time_sign);
    t -= time_sign * kNsPerDay;
  }
  TemporalUnit date_largest = is_calendar_unit(largest) || largest == TemporalUnit::Day ? largest : TemporalUnit::Day;
  DateDuration d = iso_date_until(one.date, adjusted, date_largest);
  // When the largest unit is below a day, the days are folded into the time, so 1 day and 12 hours
  // becomes 36 hours.
  if (!(is_calendar_unit(largest) || largest == TemporalUnit::Day)) {
    t += static_cast<i128>(d.days) * kNsPerDay;
    d.days = 0;
  }
  return {d, t};
}

namespace {
// Whether a remainder rounds away from zero, for a value of the given sign.
bool rounds_up(RoundingMode mode, bool negative, i128 twice_rem, i128 step, bool r_odd) {
  // Callers ask just when the remainder is not zero, so Expand can answer yes without looking at
  // it.
  switch (mode) {
    case RoundingMode::Ceil: return !negative;
    case RoundingMode::Floor: return negative;
    case RoundingMode::Expand: return true;
    case RoundingMode::Trunc: return false;
    default: break;
  }
  // Comparing twice the remainder with the step avoids halving an odd step. The half modes differ
  // just on an exact tie.
  if (twice_rem != step) return twice_rem > step;
  switch (mode) {
    case RoundingMode::HalfCeil: return !negative;
    case RoundingMode::HalfFloor: return negative;
    case RoundingMode::HalfExpand: return true;
    case RoundingMode::HalfTrunc: return false;
    default: return r_odd;  // half even
  }
}
}  // namespace

// Rounds the magnitude and puts the sign back, so Trunc moves toward zero and Expand away from it:
// -15 to a step of 10 gives -10 and -20.
i128 round_sign_aware(i128 q, i128 step, RoundingMode mode) {
  bool negative = q < 0;
  i128 m = negative ? -q : q;
  i128 r = m / step, rem = m - r * step;
  if (rem != 0 && rounds_up(mode, negative, 2 * rem, step, r % 2 != 0)) r += 1;
  return (negative ? -r : r) * step;
}

// Floors first and treats the remainder as positive, so the modes point along the time line on
// both sides of zero: -15 to a step of 10 gives -20 with Trunc, where the sign-aware version gives
// -10.
i128 round_as_if_positive(i128 q, i128 step, RoundingMode mode) {
  // A step below 1 would divide by zero or reverse the floor, so it becomes 1, which leaves q
  // unchanged.
  if (step < 1) step = 1;
  i128 r = floor_div(q, step), rem = q - r * step;
  if (rem != 0 && rounds_up(mode, false, 2 * rem, step, r % 2 != 0)) r += 1;
  return r * step;
}

// Rounds the part of the time from the given unit down. With 30-minute steps and HalfExpand,
// 10:45:30 has q of 45.5 minutes, which rounds to 60, so the result is 11:00.
RoundedTime round_time(const IsoTime& t, uint64_t increment, TemporalUnit unit, RoundingMode mode) {
  i128 below_second = static_cast<i128>(t.millisecond) * 1'000'000 + t.microsecond * 1000 + t.nanosecond;
  i128 q;
  switch (unit) {
    case TemporalUnit::Day:
    case TemporalUnit::Hour: q = time_of_day_ns(t); break;
    case TemporalUnit::Minute: q = static_cast<i128>(t.minute) * kNsPerMinute + t.second * kNsPerSecond + below_second; break;
    case TemporalUnit::Second: q = static_cast<i128>(t.second) * kNsPerSecond + below_second; break;
    case TemporalUnit::Millisecond: q = below_second; break;
    case TemporalUnit::Microsecond: q = static_cast<i128>(t.microsecond) * 1000 + t.nanosecond; break;
    default: q = t.nanosecond; break;
  }
  i128 len = unit_length(unit);
  // Dividing by the unit length gives a count of units, not of increments: 60 in the 30-minute
  // example.
  i128 c = round_sign_aware(q, static_cast<i128>(increment) * len, mode) / len;
  // The larger fields of the time stay; the rounded count is balanced up.
  i128 ns;
  switch (unit) {
    // For days the count is itself the carry, and the time restarts at midnight.
    case TemporalUnit::Day: return {static_cast<int64_t>(c), IsoTime{}};
    case TemporalUnit::Hour: ns = c * kNsPerHour; break;
    case TemporalUnit::Minute: ns = t.hour * kNsPerHour + c * kNsPerMinute; break;
    case TemporalUnit::Second: ns = t.hour * kNsPerHour + t.minute * kNsPerMinute + c * kNsPerSecond; break;
    case TemporalUnit::Millisecond:
      ns = t.hour * kNsPerHour + t.minute * kNsPerMinute + t.second * kNsPerSecond + c * 1'000'000;
      break;
    case TemporalUnit::Microsecond:
      ns = t.hour * kNsPerHour + t.minute * kNsPerMinute + t.second * kNsPerSecond + t.millisecond * 1'000'000 + c * 1000;
      break;
    default:
      ns = t.hour * kNsPerHour + t.minute * kNsPerMinute + t.second * kNsPerSecond + t.millisecond * 1'000'000 +
           t.microsecond * 1000 + c;
      break;
  }
  // Rounding up can reach 24:00, which becomes one carried day and 00:00.
  i128 carry = floor_div(ns, kNsPerDay);
  return {static_cast<int64_t>(carry), time_from_nanoseconds(ns - carry * kNsPerDay)};
}

// The carry goes through the day number, so it crosses month and year ends: 2024-12-31T23:59:30
// rounded up to the minute is 2025-01-01T00:00.
IsoDateTime round_iso_date_time(const IsoDateTime& dt, uint64_t increment, TemporalUnit unit, RoundingMode mode) {
  RoundedTime r = round_time(dt.time, increment, unit, mode);
  return {balance_iso_date(dt.date, r.carry_days), r.time};
}

int iso_day_of_week(const IsoDate& d) {
  // Day 0, 1970-01-01, was a Thursday, hence the 4. Results run from 1 for Monday to 7 for Sunday,
  // with the remainder 0 standing for Sunday.
  int64_t w = floor_mod(epoch_days(d) + 4, 7);
  return w == 0 ? 7 : static_cast<int>(w);
}

// The table holds the days before each month, with a second row for leap years: March 1 of a leap
// year is 60 + 1 = 61.
int iso_day_of_year(const IsoDate& d) { return kDaysBefore[is_leap_year(d.year) ? 1 : 0][d.month - 1] + d.day; }

// ISO weeks start on Monday and belong to the year that holds their Thursday, so the returned year
// can differ from the date's own.
WeekOfYear iso_week_of_year(const IsoDate& d) {
  int doy = iso_day_of_year(d), dow = iso_day_of_week(d);
  int64_t w = floor_div(static_cast<int64_t>(doy - dow + 10), int64_t{7});
  if (w < 1) {
    int jan1 = iso_day_of_week(IsoDate{d.year, 1, 1});
    // The previous year has 53 weeks if this one starts on a Friday, or on a Saturday after a leap
    // year. 2021-01-01 is a Friday with w of 0, so it falls in week 53 of 2020.
    bool long_year = jan1 == 5 || (jan1 == 6 && is_leap_year(static_cast<int64_t>(d.year) - 1));
    return {long_year ? 53 : 52, static_cast<int64_t>(d.year) - 1};
  }
  int year_days = is_leap_year(d.year) ? 366 : 365;
  // If the days left in the year do not reach this week's Thursday, the week is the next year's
  // first. For Monday 2024-12-30, 1 day is left and 3 are needed.
  if (w == 53 && year_days - doy < 4 - dow) return {1, static_cast<int64_t>(d.year) + 1};
  return {static_cast<int>(w), d.year};
}

TemporalUnit parse_temporal_unit(std::string_view text) {
  static constexpr std::string_view kNames[10][2] = {
      {"year", "years"},     {"month", "months"},     {"week", "weeks"},
      {"day", "days"},       {"hour", "hours"},       {"minute", "minutes"},
      {"second", "seconds"}, {"millisecond", "milliseconds"}, {"microsecond", "microseconds"},
      {"nanosecond", "nanoseconds"},
  };
  // The row index is cast straight to the enum, so the table must keep the enum's order. Matching
  // is case-sensitive and takes singular or plural.
  for (int i = 0; i < 10; ++i)
    if (text == kNames[i][0] || text == kNames[i][1]) return static_cast<TemporalUnit>(i);
  return TemporalUnit::None;
}

RoundingMode parse_rounding_mode(std::string_view text) {
  static constexpr std::string_view kNames[9] = {"ceil",      "floor",      "expand",    "trunc",   "halfCeil",
                                                 "halfFloor", "halfExpand", "halfTrunc", "halfEven"};
  // The same index cast applies here, so the names must stay in the order of the RoundingMode
  // values; unknown text gives None.
  for (int i = 0; i < 9; ++i)
    if (text == kNames[i]) return static_cast<RoundingMode>(i);
  return RoundingMode::None;
}

}  // namespace js::temporal
