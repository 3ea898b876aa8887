// Reading Temporal options and fields from script values: the integer
// conversions of fields, the property-bag reader, the option readers (each
// reads one property when its caller asks, converts it and checks it
// against its closed vocabulary) and the time-zone argument readers.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "builtins/temporal/records.hpp"
#include "js/completion.hpp"
#include "js/interp.hpp"

namespace js::temporal {

Result<double> to_integer_with_truncation(Interp& interp, const JsValue& v);
Result<double> to_positive_integer_with_truncation(Interp& interp, const JsValue& v);
Result<double> to_duration_field_integer(Interp& interp, const JsValue& v);

enum class CalendarField : uint8_t {
  Year, Month, MonthCode, Day, Hour, Minute, Second, Millisecond, Microsecond, Nanosecond
};
struct CalendarFields {
  std::optional<double> year, month, day, hour, minute, second, millisecond, microsecond, nanosecond;
  std::optional<std::string> month_code;
};
inline constexpr CalendarField kDateFields[] = {CalendarField::Day, CalendarField::Month, CalendarField::MonthCode,
                                                CalendarField::Year};
inline constexpr CalendarField kDateTimeFields[] = {
    CalendarField::Day,        CalendarField::Hour,   CalendarField::Microsecond, CalendarField::Millisecond,
    CalendarField::Minute,     CalendarField::Month,  CalendarField::MonthCode,   CalendarField::Nanosecond,
    CalendarField::Second,     CalendarField::Year};
inline constexpr CalendarField kYearMonthFields[] = {CalendarField::Month, CalendarField::MonthCode, CalendarField::Year};
// Reads the listed properties of `bag` in order, each converted at once.
Result<CalendarFields> prepare_calendar_fields(Interp& interp, const JsValue& bag, std::span<const CalendarField> list);
// An integer property-bag field: none when undefined; `any` is set otherwise.
Result<std::optional<double>> get_optional_integer_field(Interp& interp, const JsValue& bag, std::string_view name,
                                                         bool& any);
// A duration property-bag field: none when undefined; `any` is set otherwise.
Result<std::optional<double>> get_duration_field(Interp& interp, const JsValue& bag, std::string_view name, bool& any);

enum class UnitGroup : uint8_t { Date, Time, Any };
enum class Overflow : uint8_t { Constrain, Reject };
enum class OffsetOption : uint8_t { Prefer, Use, Ignore, Reject };
struct TimeZoneNameDisplay {
  bool show = true;
  bool critical = false;
};
// The argument of a time-rounding `round`: a unit name, or options with
// roundingIncrement, roundingMode (default halfExpand) and a required
// smallestUnit, read in that order.
struct RoundTo {
  TemporalUnit unit = TemporalUnit::None;
  uint64_t increment = 1;
  RoundingMode mode = RoundingMode::HalfExpand;
};
Result<RoundTo> read_round_to(Interp& interp, const JsValue& round_to);
// A time unit (or, with `allow_day`, day with an increment of 1) whose
// increment evenly divides the unit's maximum.
Result<void> check_time_round_to(const RoundTo& r, bool allow_day);

struct DifferenceSettings {
  uint64_t rounding_increment = 1;
  TemporalUnit smallest_unit = TemporalUnit::Nanosecond;
  TemporalUnit largest_unit = TemporalUnit::Day;
  RoundingMode rounding_mode = RoundingMode::Trunc;
};

// Undefined or an Object, else TypeError "options must be an object or undefined".
Result<void> check_options(const JsValue& options);
Result<std::optional<TemporalUnit>> get_temporal_unit_option(Interp& interp, const JsValue& options,
                                                             std::string_view name, UnitGroup group, bool auto_allowed);
// Whether a unit belongs to the group (day counts as a date unit).
bool unit_in_group(TemporalUnit unit, UnitGroup group);
Result<Overflow> get_overflow_option(Interp& interp, const JsValue& options);
Result<RoundingMode> get_rounding_mode_option(Interp& interp, const JsValue& options, RoundingMode fallback);
Result<uint64_t> get_rounding_increment_option(Interp& interp, const JsValue& options);
Result<DifferenceSettings> get_difference_settings(Interp& interp, const JsValue& options, bool negate,
                                                   UnitGroup group, TemporalUnit fallback_smallest,
                                                   TemporalUnit default_largest);
Result<void> check_calendar_property(Interp& interp, const JsValue& item);
// A calendar argument: "iso8601" (any case), a Temporal object with a
// calendar, or a Temporal string without another calendar's annotation.
Result<void> check_calendar_like(Interp& interp, const JsValue& v, std::string_view unknown_message);
Result<OffsetOption> get_offset_option(Interp& interp, const JsValue& options, OffsetOption fallback);
Result<TimeZoneNameDisplay> get_time_zone_name_option(Interp& interp, const JsValue& options);
Result<void> check_disambiguation_option(Interp& interp, const JsValue& options);
Result<std::optional<int>> get_fractional_second_digits_option(Interp& interp, const JsValue& options);
Result<std::string> get_calendar_name_option(Interp& interp, const JsValue& options);
RoundingMode negate_rounding_mode(RoundingMode mode);

inline constexpr std::string_view kUnsupportedTimeZone =
    "unsupported or invalid Temporal time zone (only \"UTC\" and numeric offsets are supported)";
// The ZonedDateTime constructor's time-zone argument: a String only.
Result<TimeZone> to_temporal_time_zone(const JsValue& value);
// Every other time-zone argument: an identifier, or a date-time string
// whose annotation, "Z" or offset names the zone.
Result<TimeZone> to_temporal_time_zone_identifier(Interp& interp, const JsValue& value);

}  // namespace js::temporal
