// Converting script values to Temporal records: dates (from strings,
// Temporal objects and property bags) and durations.
#pragma once

#include "builtins/temporal/records.hpp"
#include "js/completion.hpp"
#include "js/interp.hpp"

namespace js::temporal {

// The month of a bag from its month and monthCode fields.
Result<int32_t> resolve_month_field(std::optional<double> month, const std::optional<std::string>& month_code);
Result<IsoDate> to_temporal_date(Interp& interp, const JsValue& item, const JsValue& options);
Result<DurationRecord> to_temporal_duration(Interp& interp, const JsValue& item);

// ---- the plain types
Result<IsoTime> to_temporal_time(Interp& interp, const JsValue& item, const JsValue& options);
// Not range-checked: creating the object checks the limits.
Result<IsoDateTime> to_temporal_date_time(Interp& interp, const JsValue& item, const JsValue& options);
// A date-time property bag, regulated, not range-checked.
Result<IsoDateTime> read_date_time_bag(Interp& interp, const JsValue& item, const JsValue& options);
// The year-month with its reference day (1 unless the item is a PlainYearMonth).
Result<IsoDate> to_temporal_year_month(Interp& interp, const JsValue& item, const JsValue& options);
// The month-day with its reference year (1972 unless the item is a PlainMonthDay).
Result<IsoDate> to_temporal_month_day(Interp& interp, const JsValue& item, const JsValue& options);
// A property-bag time field as a 64-bit integer (absent 0), saturating.
int64_t time_field_i64(const std::optional<double>& v);
int32_t saturate_i32(double v);

}  // namespace js::temporal

// ---- exact times: Instants, ZonedDateTimes and their zones
#include "builtins/temporal/format.hpp"
#include "builtins/temporal/options.hpp"
#include "builtins/temporal/values.hpp"

namespace js::temporal {

// What a conversion knows about the offset of the wall-clock time it turns
// into an exact time: nothing (the zone's own offset applies), the UTC
// designator, or an explicit offset.
enum class OffsetBehaviour : uint8_t { Wall, Exact, Offset };

// The exact time of a wall-clock date-time in `zone`; an explicit offset
// must equal the zone's (to the nanosecond) under the option reject.
Result<i128> interpret_iso_date_time_offset(const IsoDateTime& wall, OffsetBehaviour behaviour, i128 offset_ns,
                                            const TimeZone& zone, OffsetOption option);
i128 zone_offset_ns(const TimeZone& zone);
// The epoch nanoseconds as a BigInt value.
JsValue epoch_nanoseconds_value(i128 ns);
// ToBigInt, then the Instant range; RangeError "epochNanoseconds is outside the supported range".
Result<i128> to_epoch_nanoseconds(Interp& interp, const JsValue& v);
Result<i128> to_temporal_instant(Interp& interp, const JsValue& item);
Result<ZonedValue> to_temporal_zoned_date_time(Interp& interp, const JsValue& item, const JsValue& options);
// A relativeTo option's value: a date (a PlainDate, a PlainDateTime's date,
// a string or bag without a zone), or a wall clock with its zone and exact
// time (a ZonedDateTime, a string with a zone annotation, a bag with a timeZone).
struct RelativeTo {
  IsoDateTime start;
  std::optional<TimeZone> zone;
  i128 epoch_ns = 0;
};
Result<RelativeTo> to_relative_to(Interp& interp, const JsValue& v);

// The text precision of an exact time's toString and the rounding step
// (in nanoseconds) it implies, from smallestUnit or fractionalSecondDigits.
struct ExactTextPrecision {
  SecondsPrecision precision = SecondsPrecision::Auto;
  int digits = 9;
  i128 step = 1;
};
ExactTextPrecision exact_text_precision(std::optional<TemporalUnit> smallest, std::optional<int> digits);

}  // namespace js::temporal
