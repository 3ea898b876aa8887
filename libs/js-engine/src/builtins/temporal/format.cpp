// Temporal texts and zone identifiers.
#include "builtins/temporal/format.hpp"

#include <cmath>

#include <fmt/format.h>

namespace js::temporal {

// Turns Temporal records into their ISO 8601 texts, and reads and writes the identifiers of UTC
// and fixed-offset zones. The date-time texts are built in layers: format_fraction feeds
// format_time_text, date_time_head joins that to the ISO date, and the plain, instant and zoned
// writers append their own endings. Durations reuse the fraction writer, while offsets go through
// format_time_text with a sign put in front. Surplus fraction digits are cut off, and
// seconds_string_precision derives the rounding step that fits the digits to be written.
std::string format_fraction(uint32_t ns, bool automatic, int digits) {
  std::string nine = fmt::format("{:09d}", ns);
  if (automatic) {
    // Zero needs its own exit: the loop below would strip the nine zeros and leave a lone '.'.
    // Otherwise 120000000 becomes .12.
    if (ns == 0) return {};
    while (!nine.empty() && nine.back() == '0') nine.pop_back();
    return nine.insert(0, 1, '.');
  }
  if (digits <= 0) return {};
  // Keeps the leading digits, so 5000000, padded to 005000000, gives .005 for three digits.
  nine.resize(static_cast<size_t>(std::min(digits, 9)));
  return nine.insert(0, 1, '.');
}

std::string format_time_text(int hour, int minute, int second, uint32_t ns, SecondsPrecision precision, int digits,
                             bool compact) {
  const char* sep = compact ? "" : ":";
  // Minute precision leaves here, so second, ns and digits have no effect on the text.
  if (precision == SecondsPrecision::Minute) return fmt::format("{:02d}{}{:02d}", hour, sep, minute);
  return fmt::format("{:02d}{}{:02d}{}{:02d}", hour, sep, minute, sep, second) +
         format_fraction(ns, precision == SecondsPrecision::Auto, digits);
}

std::string format_year_text(int64_t year) {
  // Years outside 0 to 9999 take a sign and at least six digits: 12345 gives +012345 and -1 gives
  // -000001.
  if (year >= 0 && year <= 9999) return fmt::format("{:04d}", year);
  return fmt::format("{}{:06d}", year < 0 ? '-' : '+', year < 0 ? -year : year);
}

std::string format_iso_date_text(const IsoDate& date, std::string_view suffix) {
  return fmt::format("{}-{:02d}-{:02d}{}", format_year_text(date.year), date.month, date.day, suffix);
}

std::string format_year_month_text(const IsoDate& date, std::string_view suffix) {
  std::string text = fmt::format("{}-{:02d}", format_year_text(date.year), date.month);
  // The day appears only when a suffix follows it: 2024-05 alone, but 2024-05-01 before a suffix.
  if (!suffix.empty()) text += fmt::format("-{:02d}", date.day);
  return text += suffix;
}

namespace {
// With each field at most 999 the sum stays within 999999999, which fits uint32_t and the nine
// digits of format_fraction.
uint32_t sub_second(const IsoTime& t) {
  return static_cast<uint32_t>(t.millisecond) * 1'000'000 + t.microsecond * 1000u + t.nanosecond;
}
std::string date_time_head(const IsoDateTime& dt, SecondsPrecision precision, int digits) {
  return format_iso_date_text(dt.date, {}) + "T" +
         format_time_text(dt.time.hour, dt.time.minute, dt.time.second, sub_second(dt.time), precision, digits, false);
}
}  // namespace

std::string format_plain_date_time_text(const IsoDateTime& dt, bool fixed, int digits, std::string_view suffix) {
  return date_time_head(dt, fixed ? SecondsPrecision::Digits : SecondsPrecision::Auto, digits) + std::string(suffix);
}

// The Z is appended without any conversion, so dt must already be in UTC.
std::string format_instant_text(const IsoDateTime& dt, SecondsPrecision precision, int digits) {
  return date_time_head(dt, precision, digits) + "Z";
}

// No shift is applied here: wall must already be the local time that belongs to the offset.
std::string format_zoned_text(const IsoDateTime& wall, SecondsPrecision precision, int digits,
                              const ZonedTextOptions& o) {
  std::string text = date_time_head(wall, precision, digits);
  // Without offset_zone the zone is UTC, so the offset is +00:00 whatever offset_minutes holds.
  if (o.show_offset) text += format_offset_minutes(o.offset_zone ? o.offset_minutes : 0);
  if (o.show_zone) {
    text += o.critical ? "[!" : "[";
    text += o.offset_zone ? format_offset_minutes(o.offset_minutes) : "UTC";
    text += "]";
  }
  return text += o.calendar_suffix;
}

std::string format_duration_text(const DurationRecord& d, bool fixed, int digits) {
  const double fields[10] = {d.years,   d.months,  d.weeks,        d.days,         d.hours,
                             d.minutes, d.seconds, d.milliseconds, d.microseconds, d.nanoseconds};
  // The first nonzero field decides the sign of the whole text. The fields are then written as
  // magnitudes, so the nonzero ones must share one sign.
  int sign = 0;
  for (double f : fields)
    if (f != 0) {
      sign = f < 0 ? -1 : 1;
      break;
    }
  auto magnitude = [](double v) { return static_cast<uint64_t>(std::fabs(v)); };
  std::string date, time;
  const char date_marks[4] = {'Y', 'M', 'W', 'D'};
  for (int i = 0; i < 4; ++i)
    if (fields[i] != 0) date += fmt::format("{}{}", magnitude(fields[i]), date_marks[i]);
  if (d.hours != 0) time += fmt::format("{}H", magnitude(d.hours));
  if (d.minutes != 0) time += fmt::format("{}M", magnitude(d.minutes));
  // Seconds and smaller units merge into one integer count, so 1500 milliseconds come out as 1.5S.
  // The 128-bit type keeps the product exact where 64 bits could overflow.
  i128 s = static_cast<i128>(d.seconds) * kNsPerSecond + static_cast<i128>(d.milliseconds) * 1'000'000 +
           static_cast<i128>(d.microseconds) * 1000 + static_cast<i128>(d.nanoseconds);
  bool all_zero_to_minutes = true;
  for (int i = 0; i < 6; ++i) all_zero_to_minutes = all_zero_to_minutes && fields[i] == 0;
  // A zero seconds part is left out after a larger field, as in PT1H, but a fully zero duration
  // still needs one and becomes PT0S. Fixed digits force it too.
  if (fixed || s != 0 || all_zero_to_minutes) {
    i128 m = s < 0 ? -s : s;
    time += fmt::format("{}", static_cast<uint64_t>(m / kNsPerSecond)) +
            format_fraction(static_cast<uint32_t>(m % kNsPerSecond), !fixed, digits) + "S";
  }
  std::string text = sign < 0 ? "-P" : "P";
  text += date;
  if (!time.empty()) text += "T" + time;
  return text;
}

std::optional<TimeZone> parse_time_zone_identifier(std::string_view text) {
  auto lower = [](char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; };
  if (text.size() == 3 && lower(text[0]) == 'u' && lower(text[1]) == 't' && lower(text[2]) == 'c')
    return TimeZone{TimeZone::Utc, 0};
  if (text.size() < 3 || (text[0] != '+' && text[0] != '-')) return std::nullopt;
  // Reads two digits at an index, or gives -1 when they are missing; the range checks below turn
  // that into a failure.
  auto two = [&](size_t at) -> int {
    if (at + 2 > text.size() || text[at] < '0' || text[at] > '9' || text[at + 1] < '0' || text[at + 1] > '9') return -1;
    return (text[at] - '0') * 10 + (text[at + 1] - '0');
  };
  // The sign is kept apart from the hour because -00:30 has hour 0, yet must give -30 minutes.
  int sign = text[0] == '-' ? -1 : 1;
  int hh = two(1);
  if (hh < 0 || hh > 23) return std::nullopt;
  int mm = 0;
  // The length picks the form: six characters with a colon, five without, or three for the hour
  // alone.
  if (text.size() == 6 && text[3] == ':') mm = two(4);
  else if (text.size() == 5) mm = two(3);
  else if (text.size() != 3) return std::nullopt;
  if (mm < 0 || mm > 59) return std::nullopt;
  return TimeZone{TimeZone::Offset, sign * (hh * 60 + mm)};
}

std::string format_offset_minutes(int32_t minutes) {
  // Splitting the magnitude keeps both parts non-negative: -330 gives 5 and 30, hence -05:30. Zero
  // takes '+'.
  int32_t m = minutes < 0 ? -minutes : minutes;
  return format_time_text(m / 60, m % 60, 0, 0, SecondsPrecision::Minute, 0, false).insert(0, 1, minutes < 0 ? '-' : '+');
}

std::string format_offset_nanoseconds(i128 ns) {
  i128 m = ns < 0 ? -ns : ns;
  int hours = static_cast<int>(m / kNsPerHour), minutes = static_cast<int>(m / kNsPerMinute % 60);
  int seconds = static_cast<int>(m / kNsPerSecond % 60);
  uint32_t sub = static_cast<uint32_t>(m % kNsPerSecond);
  // Seconds are written when they or the fraction are nonzero, so a whole-minute offset keeps the
  // short form +05:30.
  SecondsPrecision p = seconds == 0 && sub == 0 ? SecondsPrecision::Minute : SecondsPrecision::Auto;
  return format_time_text(hours, minutes, seconds, sub, p, 0, false).insert(0, 1, ns < 0 ? '-' : '+');
}

std::string time_zone_text(const TimeZone& zone) {
  return zone.kind == TimeZone::Utc ? std::string("UTC") : format_offset_minutes(zone.offset_minutes);
}

SecondsStringPrecision seconds_string_precision(std::optional<TemporalUnit> smallest, std::optional<int> digits) {
  SecondsStringPrecision p;
  // The smallest unit wins over the digit count; with neither, the defaults of the struct stand.
  if (smallest) {
    p.precision = *smallest == TemporalUnit::Minute ? SecondsPrecision::Minute : SecondsPrecision::Digits;
    p.unit = *smallest;
    // Minute also lands on 9 here, which is harmless because format_time_text returns before it
    // uses the digits.
    p.places = p.unit == TemporalUnit::Second ? 0 : p.unit == TemporalUnit::Millisecond ? 3
               : p.unit == TemporalUnit::Microsecond ? 6 : 9;
  } else if (digits) {
    p.precision = SecondsPrecision::Digits;
    p.places = *digits;
    p.unit = p.places == 0 ? TemporalUnit::Second : p.places <= 3 ? TemporalUnit::Millisecond
             : p.places <= 6 ? TemporalUnit::Microsecond : TemporalUnit::Nanosecond;
    // The step is a power of ten of the next finer named unit. For two digits the unit is the
    // millisecond and exact is 3, so increment becomes 10, a step of 10 ms.
    int exact = p.places == 0 ? 0 : p.places <= 3 ? 3 : p.places <= 6 ? 6 : 9;
    for (int i = p.places; i < exact; ++i) p.increment *= 10;
  }
  return p;
}

}  // namespace js::temporal
