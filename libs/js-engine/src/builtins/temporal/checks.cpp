// Shared Temporal range checks and their messages.
#include "builtins/temporal/checks.hpp"

#include "builtins/temporal/iso_calendar.hpp"
#include "builtins/temporal/options.hpp"

namespace js::temporal {

// The month matters only in the two boundary years: 275760-09 passes and 275760-10 fails,
// -271821-04 passes and -271821-03 fails. It is not tested against 1 to 12.
bool iso_year_month_within_limits(int64_t year, int64_t month) {
  if (year < -271821 || year > 275760) return false;
  if (year == 275760) return month <= 9;
  if (year == -271821) return month >= 4;
  return true;
}

Result<IsoDate> check_date_within_limits(const IsoDate& date) {
  if (!iso_date_within_limits(date)) return range_error("date is outside the representable Temporal range");
  return date;
}

// Both bounds are inclusive, so exactly kMaxEpochNs passes.
Result<i128> check_zoned_date_time_range(i128 epoch_ns) {
  if (epoch_ns < -kMaxEpochNs || epoch_ns > kMaxEpochNs) return range_error("ZonedDateTime is outside the supported range");
  return epoch_ns;
}

// Returning std::unexpected rather than a Result lets functions with different value types return
// the same error directly.
std::unexpected<EngineError> epoch_nanoseconds_range_error() {
  return range_error("epochNanoseconds is outside the supported range");
}
std::unexpected<EngineError> invalid_iso_date_error() { return range_error("invalid ISO date"); }
std::unexpected<EngineError> invalid_time_error() { return range_error("invalid time"); }
std::unexpected<EngineError> unsupported_time_zone_error() { return range_error(kUnsupportedTimeZone); }
std::unexpected<EngineError> duration_sum_range_error() { return range_error("Temporal.Duration sum is out of range"); }

}  // namespace js::temporal
