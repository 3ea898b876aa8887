// The texts of the Temporal types: times with their fractional seconds,
// dates, year-months, the three date-time shapes and durations, and the
// zone texts (UTC and fixed offsets). The callers round first; these only
// write.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "builtins/temporal/records.hpp"

namespace js::temporal {

// How the seconds are written: always with the needed fraction digits,
// not at all, or with exactly `digits` fraction digits.
enum class SecondsPrecision : uint8_t { Auto, Minute, Digits };

std::string format_fraction(uint32_t ns, bool automatic, int digits);
std::string format_time_text(int hour, int minute, int second, uint32_t ns, SecondsPrecision precision, int digits,
                             bool compact);
std::string format_year_text(int64_t year);
std::string format_iso_date_text(const IsoDate& date, std::string_view suffix);
std::string format_year_month_text(const IsoDate& date, std::string_view suffix);
std::string format_plain_date_time_text(const IsoDateTime& dt, bool fixed, int digits, std::string_view suffix);
std::string format_instant_text(const IsoDateTime& dt, SecondsPrecision precision, int digits);
struct ZonedTextOptions {
  bool offset_zone = false;
  int32_t offset_minutes = 0;
  bool show_offset = true;
  bool show_zone = true;
  bool critical = false;
  std::string_view calendar_suffix;
};
std::string format_zoned_text(const IsoDateTime& wall, SecondsPrecision precision, int digits,
                              const ZonedTextOptions& options);
std::string format_duration_text(const DurationRecord& d, bool fixed, int digits);

// How a toString's smallestUnit and fractionalSecondDigits options shape
// the seconds: the precision, the digits written, and the rounding step
// (increment × unit) applied before writing.
struct SecondsStringPrecision {
  SecondsPrecision precision = SecondsPrecision::Auto;
  int places = 9;
  TemporalUnit unit = TemporalUnit::Nanosecond;
  uint64_t increment = 1;
};
SecondsStringPrecision seconds_string_precision(std::optional<TemporalUnit> smallest, std::optional<int> digits);

// ---- zones
// "UTC" in any case, ±HH, ±HHMM or ±HH:MM; nothing for any other text.
std::optional<TimeZone> parse_time_zone_identifier(std::string_view text);
std::string format_offset_minutes(int32_t minutes);
std::string format_offset_nanoseconds(i128 ns);
std::string time_zone_text(const TimeZone& zone);

}  // namespace js::temporal
