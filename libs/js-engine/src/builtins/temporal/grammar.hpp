// The Temporal string grammar (ISO 8601 and RFC 9557): dates, times,
// date-times with offsets and bracketed annotations, year-month and
// month-day forms, offsets and durations. Pure functions over the UTF-8
// bytes; a text outside the grammar gives nothing, never an error.
#pragma once

#include <cstdint>
#include <initializer_list>
#include <optional>
#include <string>
#include <string_view>

#include "builtins/temporal/records.hpp"

namespace js::temporal {

enum class TemporalStringKind : uint8_t { DateTime, ZonedDateTime, Instant, Time, YearMonth, MonthDay };

struct ParsedTime {
  uint8_t hour = 0, minute = 0, second = 0;
  uint16_t millisecond = 0, microsecond = 0, nanosecond = 0;
};

struct ParsedDateTime {
  std::optional<int32_t> year;
  uint8_t month = 1;
  uint8_t day = 1;
  std::optional<ParsedTime> time;
  bool utc_designator = false;
  std::optional<std::string> offset;
  std::optional<std::string> time_zone;
  std::optional<std::string> calendar;
};

std::optional<ParsedDateTime> parse_temporal_date_time(std::string_view text,
                                                       std::initializer_list<TemporalStringKind> kinds);
std::optional<i128> parse_offset_nanoseconds(std::string_view text);
std::optional<DurationRecord> parse_iso_duration(std::string_view text);

}  // namespace js::temporal
