// Dates: time values (milliseconds since 1970-01-01T00:00:00Z, NaN for an
// invalid date), the day arithmetic behind them, the one date text this
// engine reads and the texts it writes, and the Date built-ins. Local time
// is UTC and the clock is frozen at the epoch.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "builtins/native.hpp"
#include "js/completion.hpp"
#include "js/interp.hpp"

namespace js::date {

inline constexpr double kMsPerSecond = 1000;
inline constexpr double kMsPerMinute = 60000;
inline constexpr double kMsPerHour = 3600000;
inline constexpr double kMsPerDay = 86400000;
inline constexpr double kMaxTime = 8.64e15;

inline constexpr std::string_view kInvalidDate = "Invalid Date";
inline constexpr std::string_view kNotADate = "this is not a Date object";

// ---- time values and day arithmetic (date_time.cpp)
double time_clip(double t);
double make_time(double hour, double minute, double second, double ms);
double make_day(double year, double month, double date);
double make_date(double day, double time);
double day(double t);
double time_within_day(double t);
double day_from_year(double y);
bool is_leap_year(double y);
// The calendar fields of a finite time value within the clip range.
struct Fields {
  double year;
  int month;    // 0..11
  int date;     // 1..31
  int weekday;  // 0 Sunday .. 6
  int hour, minute, second, ms;
};
Fields fields_of(double t);
double year_from_time(double t);

// The time value of new Date(y, m, ...) and Date.UTC: the first seven
// arguments converted in order, unclipped.
Result<double> date_from_components(Interp& interp, Args args);

// ---- texts (date_text.cpp)
// The Date Time String Format (and the texts toString and toUTCString
// write); NaN for anything else. The result is clipped.
double parse_date(std::string_view text);
// The ISO text of toISOString; nothing for an invalid time value.
std::optional<std::string> format_iso_string(double t);
std::string format_utc_string(double t);
std::string format_date_part(double t);  // t finite
std::string format_time_part(double t);
std::string to_date_string(double t);

// ---- built-ins (date.cpp, date_prototype.cpp)
void install_date(Interp& interp);
void install_date_prototype(Interp& interp);
// new Date(...) for the construction dispatcher: none when `f` is not Date.
std::optional<Completion> construct_date(Interp& interp, FunctionId f, const std::vector<JsValue>& args,
                                         FunctionId new_target);

}  // namespace js::date
