// Durations: the validity rules of a stored duration, the exact form with a
// 128-bit nanosecond time part, balancing, the placing of a duration after
// a date, and rounding (of nanosecond counts, and of a difference between
// two date-times, which respects months and years of unequal length).
// Pure functions; failure is an empty result the caller words.
#pragma once

#include <optional>

#include "builtins/temporal/records.hpp"

namespace js::temporal {

bool is_valid_duration(const DurationRecord& d);
int duration_sign(const DurationRecord& d);
int duration_sign(const InternalDuration& d);
TemporalUnit default_largest_unit(const DurationRecord& d);
std::optional<InternalDuration> to_internal_duration(const DurationRecord& d);
DurationRecord duration_from_internal(const InternalDuration& d, TemporalUnit largest);
// The sum of two time parts, within the time-duration limit.
std::optional<i128> add_time_durations(i128 a, i128 b);

struct RelativeSpan {
  IsoDateTime start, end;
};
std::optional<RelativeSpan> add_duration_to_relative_date(const IsoDate& date, const InternalDuration& d);

// ---- rounding
std::optional<i128> round_time_duration(i128 ns, uint64_t increment, TemporalUnit unit, RoundingMode mode);
std::optional<i128> round_time_duration_by_divisor(i128 ns, i128 divisor, RoundingMode mode);
i128 round_as_if_positive(i128 ns, uint64_t increment, TemporalUnit unit, RoundingMode mode);
// ns / divisor as the nearest double, rounded once.
double exact_quotient(i128 ns, i128 divisor);
double divide_by_unit(i128 ns, TemporalUnit unit);

// Rounding and totals work on wall clocks. Given a zone's offset (UTC minus
// wall clock, in nanoseconds), every date the rounding window or the
// carry into larger units reaches must also be an exact time in the range.
using ZoneOffset = std::optional<i128>;

// Whether the day `increment` days past the whole days of `whole` after
// start (toward sign), where a rounding in a zone looks, is an exact time
// in the range; without a zone, always.
bool zoned_day_after(const IsoDateTime& start, const DateDuration& whole, int sign, uint64_t increment,
                     const ZoneOffset& zone);
std::optional<InternalDuration> round_relative_duration(const InternalDuration& d, i128 origin_ns, i128 dest_ns,
                                                        const IsoDateTime& start, TemporalUnit largest,
                                                        uint64_t increment, TemporalUnit smallest, RoundingMode mode,
                                                        const ZoneOffset& zone = std::nullopt);
std::optional<InternalDuration> difference_date_time_with_rounding(const IsoDateTime& one, const IsoDateTime& two,
                                                                   TemporalUnit largest, uint64_t increment,
                                                                   TemporalUnit smallest, RoundingMode mode,
                                                                   const ZoneOffset& zone = std::nullopt);
std::optional<double> total_relative_duration(const IsoDateTime& one, const IsoDateTime& two, TemporalUnit unit,
                                              const ZoneOffset& zone = std::nullopt);

}  // namespace js::temporal
