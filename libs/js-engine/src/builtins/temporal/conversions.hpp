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
