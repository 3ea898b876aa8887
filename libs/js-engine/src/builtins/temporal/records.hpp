// The value records every Temporal type is made of: ISO dates and times,
// the two kinds of time zone, the parts of a duration, and the two option
// vocabularies (units and rounding modes). Plain data, passed by value.
#pragma once

#include <cstdint>

namespace js::temporal {

using i128 = __int128;

struct IsoDate {
  int32_t year = 1970;
  uint8_t month = 1;
  uint8_t day = 1;
  friend bool operator==(const IsoDate&, const IsoDate&) = default;
};

struct IsoTime {
  uint8_t hour = 0, minute = 0, second = 0;
  uint16_t millisecond = 0, microsecond = 0, nanosecond = 0;
  friend bool operator==(const IsoTime&, const IsoTime&) = default;
};

struct IsoDateTime {
  IsoDate date;
  IsoTime time;
  friend bool operator==(const IsoDateTime&, const IsoDateTime&) = default;
};

// UTC, or a fixed offset east of UTC in whole minutes (-1439 .. 1439). A
// zero offset stays distinct from UTC: it prints as +00:00.
struct TimeZone {
  enum Kind : uint32_t { Utc = 0, Offset = 1 };
  Kind kind = Utc;
  int32_t offset_minutes = 0;
  friend bool operator==(const TimeZone&, const TimeZone&) = default;
};

// The ten fields of a duration, each a float holding an integer.
struct DurationRecord {
  double years = 0, months = 0, weeks = 0, days = 0, hours = 0, minutes = 0, seconds = 0, milliseconds = 0,
         microseconds = 0, nanoseconds = 0;
};

struct DateDuration {
  double years = 0, months = 0, weeks = 0, days = 0;
};

// A date part and a time part counted in nanoseconds.
struct InternalDuration {
  DateDuration date;
  i128 time = 0;
};

// Largest first: a smaller number is a larger unit. None is "no unit".
enum class TemporalUnit : uint8_t {
  Year, Month, Week, Day, Hour, Minute, Second, Millisecond, Microsecond, Nanosecond, None
};

enum class RoundingMode : uint8_t {
  Ceil, Floor, Expand, Trunc, HalfCeil, HalfFloor, HalfExpand, HalfTrunc, HalfEven, None
};

inline constexpr i128 kNsPerDay = 86'400'000'000'000;
inline constexpr i128 kNsPerHour = 3'600'000'000'000;
inline constexpr i128 kNsPerMinute = 60'000'000'000;
inline constexpr i128 kNsPerSecond = 1'000'000'000;
// The outer bound of epoch nanoseconds (10^8 days either side of 1970).
inline constexpr i128 kMaxEpochNs = static_cast<i128>(8'640'000'000'000'000'000ll) * 1000;
// The largest magnitude of a duration's time part: below 2^53 seconds.
inline constexpr i128 kMaxTimeDuration = static_cast<i128>(9'007'199'254'740'991ll) * 1'000'000'000 + 999'999'999;

// The length of a unit in nanoseconds; 0 for the calendar units.
constexpr i128 unit_length(TemporalUnit u) {
  switch (u) {
    case TemporalUnit::Day: return kNsPerDay;
    case TemporalUnit::Hour: return kNsPerHour;
    case TemporalUnit::Minute: return kNsPerMinute;
    case TemporalUnit::Second: return kNsPerSecond;
    case TemporalUnit::Millisecond: return 1'000'000;
    case TemporalUnit::Microsecond: return 1000;
    case TemporalUnit::Nanosecond: return 1;
    default: return 0;
  }
}

constexpr bool is_calendar_unit(TemporalUnit u) { return u <= TemporalUnit::Week; }
constexpr TemporalUnit larger_unit(TemporalUnit a, TemporalUnit b) { return a < b ? a : b; }

}  // namespace js::temporal
