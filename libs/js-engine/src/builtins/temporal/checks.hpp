// The range checks and error makers several Temporal types share; each
// check gives its value back or the RangeError with the type's message.
#pragma once

#include "builtins/temporal/records.hpp"
#include "js/completion.hpp"

namespace js::temporal {

// The PlainYearMonth limits, compared field by field: -271821-04 to +275760-09.
bool iso_year_month_within_limits(int64_t year, int64_t month);

Result<IsoDate> check_date_within_limits(const IsoDate& date);
Result<i128> check_zoned_date_time_range(i128 epoch_ns);
std::unexpected<EngineError> epoch_nanoseconds_range_error();
std::unexpected<EngineError> invalid_iso_date_error();
std::unexpected<EngineError> invalid_time_error();
std::unexpected<EngineError> unsupported_time_zone_error();
std::unexpected<EngineError> duration_sum_range_error();

}  // namespace js::temporal
