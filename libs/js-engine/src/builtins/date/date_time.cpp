// Time values and day arithmetic. Every operation works in double precision
// in the order ECMAScript's MakeTime, MakeDay and MakeDate use, so that
// results stay exact where the standard's are; the split of a valid time
// value into fields uses integer arithmetic (the range is ±10^8 days).
#include <cmath>
#include <cstdint>
#include <limits>

#include "builtins/date/date.hpp"
#include "js/value_convert.hpp"

namespace js::date {
namespace {

constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();

// Days before month m (0..12) of a year, without and with the leap day.
constexpr int kDaysBefore[2][13] = {
    {0, 31, 59, 90, 120, 151, 181, 212, 243, 273, 304, 334, 365},
    {0, 31, 60, 91, 121, 152, 182, 213, 244, 274, 305, 335, 366},
};

bool finite(double v) { return std::isfinite(v); }

// ToIntegerOrInfinity of a finite number: truncated, -0 as +0.
double integer(double v) { return std::trunc(v) + 0.0; }

// floor(a / b) - the remainder form a - floor(a / b) * b, for positive b.
double floor_mod(double a, double b) {
  double r = std::fmod(a, b);
  if (r < 0) r += b;
  return r + 0.0;
}

}  // namespace

double time_clip(double t) {
  if (!finite(t) || std::fabs(t) > kMaxTime) return kNaN;
  return std::trunc(t) + 0.0;
}

double make_time(double hour, double minute, double second, double ms) {
  if (!finite(hour) || !finite(minute) || !finite(second) || !finite(ms)) return kNaN;
  return integer(hour) * kMsPerHour + integer(minute) * kMsPerMinute + integer(second) * kMsPerSecond +
         integer(ms);
}

double day_from_year(double y) {
  return ((365 * (y - 1970) + std::floor((y - 1969) * 0.25)) - std::floor((y - 1901) / 100)) +
         std::floor((y - 1601) / 400);
}

bool is_leap_year(double y) {
  auto r = [y](double k) { return y - std::floor(y / k) * k; };
  return r(4) == 0 && (r(100) != 0 || r(400) == 0);
}

double make_day(double year, double month, double date) {
  if (!finite(year) || !finite(month) || !finite(date)) return kNaN;
  double y = integer(year), m = integer(month), dt = integer(date);
  double ym = y + std::floor(m / 12);
  if (!finite(ym)) return kNaN;
  int mn = static_cast<int>(floor_mod(m, 12));
  return dt + (day_from_year(ym) + kDaysBefore[is_leap_year(ym) ? 1 : 0][mn]) - 1;
}

double make_date(double day, double time) {
  if (!finite(time) || !finite(day)) return kNaN;
  double tv = day * kMsPerDay + time;
  return finite(tv) ? tv : kNaN;
}

double day(double t) { return std::floor(t / kMsPerDay); }

double time_within_day(double t) { return floor_mod(t, kMsPerDay); }

Fields fields_of(double t) {
  int64_t ms = static_cast<int64_t>(t);
  int64_t days = ms >= 0 ? ms / 86400000 : -((-ms + 86399999) / 86400000);
  int64_t in_day = ms - days * 86400000;
  // Civil date of a day count (proleptic Gregorian, eras of 400 years).
  int64_t z = days + 719468;
  int64_t era = (z >= 0 ? z : z - 146096) / 146097;
  int64_t doe = z - era * 146097;
  int64_t yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
  int64_t doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
  int64_t mp = (5 * doy + 2) / 153;
  int64_t d = doy - (153 * mp + 2) / 5 + 1;
  int64_t m = mp < 10 ? mp + 3 : mp - 9;
  int64_t y = yoe + era * 400 + (m <= 2 ? 1 : 0);
  Fields f;
  f.year = static_cast<double>(y);
  f.month = static_cast<int>(m - 1);
  f.date = static_cast<int>(d);
  f.weekday = static_cast<int>(((days + 4) % 7 + 7) % 7);
  f.hour = static_cast<int>(in_day / 3600000);
  f.minute = static_cast<int>(in_day / 60000 % 60);
  f.second = static_cast<int>(in_day / 1000 % 60);
  f.ms = static_cast<int>(in_day % 1000);
  return f;
}

double year_from_time(double t) { return finite(t) ? fields_of(t).year : kNaN; }

Result<double> date_from_components(Interp& interp, Args args) {
  double v[7] = {kNaN, 0, 1, 0, 0, 0, 0};
  for (size_t i = 0; i < 7 && i < args.size(); ++i) v[i] = JS_TRY(to_number(interp, args[i]));
  double year = v[0];
  if (!std::isnan(year)) {
    double yi = std::trunc(year);
    if (yi >= 0 && yi <= 99) year = 1900 + yi;
  }
  return make_date(make_day(year, v[1], v[2]), make_time(v[3], v[4], v[5], v[6]));
}

}  // namespace js::date
