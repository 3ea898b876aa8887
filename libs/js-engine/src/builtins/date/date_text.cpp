// The date texts: the Date Time String Format read by Date.parse and
// new Date(string), the two forms toString and toUTCString write (read
// back as well), and the five texts the formatters write. Every text is
// UTC; the zone part of toString is fixed.
#include <cmath>
#include <cstdint>
#include <limits>
#include <optional>
#include <span>

#include <fmt/format.h>

#include "builtins/date/date.hpp"

namespace js::date {
namespace {

constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();

// Sunday is index 0 and January is index 0, matching the weekday and month that fields_of returns.
// Formatters and parsers share both tables, so changing a name changes what is written and what
// can be read back.
constexpr std::string_view kWeekdays[7] = {"Sun", "Mon", "Tue", "Wed", "Thu", "Fri", "Sat"};
constexpr std::string_view kMonths[12] = {"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                          "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};
// The leading space lets format_time_part append this directly after the seconds.
// parse_to_string_form reads it back as " GMT", the offset +0000 and a name in parentheses.
constexpr std::string_view kZoneText = " GMT+0000 (Coordinated Universal Time)";

bool is_digit(char c) { return c >= '0' && c <= '9'; }

// A cursor over the text; every read either consumes what it expects or
// leaves the cursor and reports failure.
struct Reader {
  std::string_view text;
  // Stays at or below text.size(). digits needs that for its unsigned subtraction, and eat for
  // substr, which throws when the start lies past the end.
  size_t pos = 0;

  bool done() const { return pos == text.size(); }
  bool peek(char c) const { return pos < text.size() && text[pos] == c; }
  bool eat(char c) {
    if (!peek(c)) return false;
    ++pos;
    return true;
  }
  bool eat(std::string_view s) {
    if (text.substr(pos, s.size()) != s) return false;
    pos += s.size();
    return true;
  }
  // Exactly n digits.
  std::optional<int> digits(size_t n) {
    if (text.size() - pos < n) return std::nullopt;
    int v = 0;
    for (size_t i = 0; i < n; ++i) {
      char c = text[pos + i];
      if (!is_digit(c)) return std::nullopt;
      v = v * 10 + (c - '0');
    }
    pos += n;
    return v;
  }
  // One of the names of a table, by index.
  std::optional<int> name(std::span<const std::string_view> names) {
    // Takes the first name in table order that matches exactly, case included; the index returned
    // counts from 0.
    for (size_t i = 0; i < names.size(); ++i)
      if (eat(names[i])) return static_cast<int>(i);
    return std::nullopt;
  }
};

// Months count from 1 here, and the caller must have month in 1..12, since it indexes the table.
int days_in_month(int year, int month) {
  static constexpr int kDays[12] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  if (month == 2 && is_leap_year(year)) return 29;
  return kDays[month - 1];
}

// A time of day, hour 24 only as the end of the day.
bool valid_time(int hour, int minute, int second, int ms) {
  // 24:00 needs no special handling later: make_time turns 24 hours into a whole day, so
  // 2020-01-01T24:00Z gives the same value as 2020-01-02T00:00Z.
  if (hour == 24) return minute == 0 && second == 0 && ms == 0;
  return hour <= 23 && minute <= 59 && second <= 59;
}

// Takes the month from 1 and hands it to make_day from 0. The offset is how far the written time
// is ahead of UTC, so it is subtracted: 1970-01-01T00:00+01:00 gives 0 - 60 * 60000 = -3600000.
double compose(int year, int month, int date, int hour, int minute, int second, int ms, int offset_minutes) {
  double t = make_date(make_day(year, month - 1, date), make_time(hour, minute, second, ms));
  if (!std::isfinite(t)) return kNaN;
  // Clipping comes after the offset, so the range limit applies to the UTC time and not to the
  // time as written.
  return time_clip(t - offset_minutes * kMsPerMinute);
}

// YYYY[-MM[-DD]][THH:mm[:ss[.sss]][Z|±HH:mm]], with the extended years
// ±YYYYYY (never -000000).
double parse_iso(std::string_view text) {
  Reader r{text};
  int year;
  // A sign calls for exactly six year digits, no sign for exactly four: +2020 fails, while +002020
  // is the year 2020.
  if (r.peek('+') || r.peek('-')) {
    bool negative = r.peek('-');
    ++r.pos;
    auto y = r.digits(6);
    if (!y || (negative && *y == 0)) return kNaN;
    year = negative ? -*y : *y;
  } else {
    auto y = r.digits(4);
    if (!y) return kNaN;
    year = *y;
  }
  int month = 1, date = 1;
  if (r.eat('-')) {
    auto m = r.digits(2);
    if (!m) return kNaN;
    month = *m;
    if (r.eat('-')) {
      auto d = r.digits(2);
      if (!d) return kNaN;
      date = *d;
    }
  }
  // The month is tested before days_in_month uses it as an index. Parts left out keep their
  // default of 1, so "2020-02" means 1 February; 2021-02-29 fails.
  if (month < 1 || month > 12 || date < 1 || date > days_in_month(year, month)) return kNaN;
  if (r.done()) return compose(year, month, date, 0, 0, 0, 0, 0);
  if (!r.eat('T')) return kNaN;
  // Hours and minutes are both required after the T. A fraction can only follow seconds and has
  // exactly three digits.
  auto hour = r.digits(2);
  if (!hour || !r.eat(':')) return kNaN;
  auto minute = r.digits(2);
  if (!minute) return kNaN;
  int second = 0, ms = 0;
  if (r.eat(':')) {
    auto s = r.digits(2);
    if (!s) return kNaN;
    second = *s;
    if (r.eat('.')) {
      auto f = r.digits(3);
      if (!f) return kNaN;
      ms = *f;
    }
  }
  // Z and a missing zone both leave this at 0, so a time without a zone is read as UTC. -05:30
  // gives -(5 * 60 + 30) = -330.
  int offset = 0;
  if (r.eat('Z')) {
  } else if (r.peek('+') || r.peek('-')) {
    int sign = r.peek('-') ? -1 : 1;
    ++r.pos;
    auto oh = r.digits(2);
    if (!oh || !r.eat(':')) return kNaN;
    auto om = r.digits(2);
    if (!om || *oh > 23 || *om > 59) return kNaN;
    offset = sign * (*oh * 60 + *om);
  }
  // Text left over fails the whole parse. The time is checked only now because hour 24 depends on
  // all the smaller fields.
  if (!r.done() || !valid_time(*hour, *minute, second, ms)) return kNaN;
  return compose(year, month, date, *hour, *minute, second, ms, offset);
}

// The signed year of the written forms: four digits at least, a sign for a
// negative year in front of them.
std::optional<int> read_written_year(Reader& r) {
  bool negative = r.eat('-');
  size_t start = r.pos;
  int v = 0;
  while (r.pos < r.text.size() && is_digit(r.text[r.pos]) && r.pos - start < 6) v = v * 10 + (r.text[r.pos++] - '0');
  // Year 5 must be written 0005. At most six digits are taken, which keeps v far from overflow; a
  // seventh stays unread and fails the caller's test for a space.
  if (r.pos - start < 4 || (negative && v == 0)) return std::nullopt;
  return negative ? -v : v;
}

struct Clock {
  int hour, minute, second;
};
// Hour 24 is refused here, unlike in valid_time: the written forms get their hour from fields_of,
// which ends at 23.
std::optional<Clock> read_clock(Reader& r) {
  auto h = r.digits(2);
  if (!h || !r.eat(':')) return std::nullopt;
  auto m = r.digits(2);
  if (!m || !r.eat(':')) return std::nullopt;
  auto s = r.digits(2);
  if (!s || *h > 23 || *m > 59 || *s > 59) return std::nullopt;
  return Clock{*h, *m, *s};
}

// "Thu Jan 01 1970 00:00:00 GMT+0000 (Coordinated Universal Time)", the
// zone any GMT±hhmm and its name optional.
double parse_to_string_form(std::string_view text) {
  Reader r{text};
  // The weekday must be one of the names, but it is not compared with the date.
  if (!r.name(kWeekdays) || !r.eat(' ')) return kNaN;
  auto month = r.name(kMonths);
  if (!month || !r.eat(' ')) return kNaN;
  auto date = r.digits(2);
  if (!date || !r.eat(' ')) return kNaN;
  auto year = read_written_year(r);
  if (!year || !r.eat(' ')) return kNaN;
  auto clock = read_clock(r);
  if (!clock || !r.eat(" GMT")) return kNaN;
  if (!r.peek('+') && !r.peek('-')) return kNaN;
  int sign = r.eat('-') ? -1 : (r.eat('+'), 1);
  auto oh = r.digits(2);
  // An hour pair that fails leaves om empty too, so the test of om below also protects the reads
  // of *oh.
  auto om = oh ? r.digits(2) : std::nullopt;
  if (!om || *oh > 23 || *om > 59) return kNaN;
  if (r.eat(" (")) {
    // The zone name may be any text up to the first closing parenthesis, which must end the input
    // for r.done() to hold.
    size_t close = text.find(')', r.pos);
    if (close == std::string_view::npos) return kNaN;
    r.pos = close + 1;
  }
  // The month is a table index from 0, hence the + 1 for days_in_month and compose.
  if (!r.done() || *date < 1 || *date > days_in_month(*year, *month + 1)) return kNaN;
  return compose(*year, *month + 1, *date, clock->hour, clock->minute, clock->second, 0, sign * (*oh * 60 + *om));
}

// "Thu, 01 Jan 1970 00:00:00 GMT".
double parse_utc_form(std::string_view text) {
  Reader r{text};
  if (!r.name(kWeekdays) || !r.eat(", ")) return kNaN;
  auto date = r.digits(2);
  if (!date || !r.eat(' ')) return kNaN;
  auto month = r.name(kMonths);
  if (!month || !r.eat(' ')) return kNaN;
  auto year = read_written_year(r);
  if (!year || !r.eat(' ')) return kNaN;
  auto clock = read_clock(r);
  if (!clock || !r.eat(" GMT") || !r.done()) return kNaN;
  if (*date < 1 || *date > days_in_month(*year, *month + 1)) return kNaN;
  return compose(*year, *month + 1, *date, clock->hour, clock->minute, clock->second, 0, 0);
}

// The sign stays outside the padding: -5 becomes -0005, and 12345 keeps its five digits.
// read_written_year accepts both.
std::string written_year(double y) {
  int64_t v = static_cast<int64_t>(y);
  return v < 0 ? fmt::format("-{:04d}", -v) : fmt::format("{:04d}", v);
}

}  // namespace

double parse_date(std::string_view text) {
  if (text.empty()) return kNaN;
  // The other two forms start with a weekday name, so a digit or sign settles on ISO. A comma at
  // index 3 then tells "Thu, 01 Jan" from "Thu Jan 01".
  if (is_digit(text[0]) || text[0] == '+' || text[0] == '-') return parse_iso(text);
  if (text.size() > 3 && text[3] == ',') return parse_utc_form(text);
  return parse_to_string_form(text);
}

std::optional<std::string> format_iso_string(double t) {
  // The test must come before fields_of, which casts to int64_t; that cast is undefined for NaN.
  // The empty result leaves the invalid case to the caller, where format_utc_string returns a
  // text.
  if (!std::isfinite(t)) return std::nullopt;
  Fields f = fields_of(t);
  int64_t y = static_cast<int64_t>(f.year);
  // Years 0 to 9999 take four digits, others a sign and six, the two shapes parse_iso reads: 12345
  // becomes +012345 and -1 becomes -000001.
  std::string year = y >= 0 && y <= 9999 ? fmt::format("{:04d}", y)
                                         : fmt::format("{}{:06d}", y < 0 ? '-' : '+', y < 0 ? -y : y);
  return fmt::format("{}-{:02d}-{:02d}T{:02d}:{:02d}:{:02d}.{:03d}Z", year, f.month + 1, f.date, f.hour, f.minute,
                     f.second, f.ms);
}

std::string format_utc_string(double t) {
  if (!std::isfinite(t)) return std::string(kInvalidDate);
  Fields f = fields_of(t);
  return fmt::format("{}, {:02d} {} {} {:02d}:{:02d}:{:02d} GMT", kWeekdays[f.weekday], f.date, kMonths[f.month],
                     written_year(f.year), f.hour, f.minute, f.second);
}

std::string format_date_part(double t) {
  Fields f = fields_of(t);
  return fmt::format("{} {} {:02d} {}", kWeekdays[f.weekday], kMonths[f.month], f.date, written_year(f.year));
}

std::string format_time_part(double t) {
  if (!std::isfinite(t)) return std::string(kInvalidDate);
  Fields f = fields_of(t);
  return fmt::format("{:02d}:{:02d}:{:02d}{}", f.hour, f.minute, f.second, kZoneText);
}

std::string to_date_string(double t) {
  if (!std::isfinite(t)) return std::string(kInvalidDate);
  return format_date_part(t) + " " + format_time_part(t);
}

}  // namespace js::date
