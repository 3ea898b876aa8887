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

}  // namespace js::temporal
