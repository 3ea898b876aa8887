// Duration arithmetic and rounding, exact on 128-bit nanosecond counts;
// doubles appear only in the stored fields and in the fractional totals,
// each of which is rounded once.
#include "builtins/temporal/duration.hpp"

#include <cmath>
#include <limits>

#include "builtins/temporal/iso_calendar.hpp"

namespace js::temporal {
namespace {

using u128 = unsigned __int128;

// Durations are checked as records of ten doubles, folded into a date part plus one nanosecond
// count, worked on in that form and spread back into fields under a chosen largest unit. Relative
// rounding either picks between two candidate durations around the destination or rounds days and
// time as one count, then carries a grown result into larger units. The code depends on
// TemporalUnit running from Year at 0 to Nanosecond at 9, so a smaller enum value means a larger
// unit. Results depend on the arguments alone, and an empty optional reports a range failure.
constexpr double kTwo32 = 4294967296.0;

// The most negative i128 has no positive counterpart, so callers must not pass it; to_i128
// saturates at -max for that reason.
i128 abs128(i128 v) { return v < 0 ? -v : v; }
int sign_of(i128 v) { return v > 0 ? 1 : v < 0 ? -1 : 0; }

// A float field as a 128-bit integer, saturating.
i128 to_i128(double v) {
  // Just under 2^127 (about 1.7014e38), so the cast below stays within i128; converting a larger
  // double would be undefined behaviour. NaN passes both comparisons, so it must be excluded
  // before the call.
  constexpr double kLimit = 1.7e38;
  if (v >= kLimit) return std::numeric_limits<i128>::max();
  if (v <= -kLimit) return -std::numeric_limits<i128>::max();
  return static_cast<i128>(v);
}

// Computes acc * mul + add and returns false on overflow. The inputs are taken by value, so out
// may point at the variable passed as acc or add, as to_internal_duration does.
bool checked_mul_add(i128 acc, i128 mul, i128 add, i128* out) {
  i128 t;
  if (__builtin_mul_overflow(acc, mul, &t)) return false;
  return !__builtin_add_overflow(t, add, out);
}

// Rounding directions for a magnitude once its sign is set aside: Zero moves toward zero, Infinity
// away from it, and the Half forms differ only on exact ties.
enum class Unsigned { Zero, Infinity, HalfZero, HalfInfinity, HalfEven };

// Ceil and Floor swap with the sign because rounding works on magnitudes: Ceil takes -2.5 to -2,
// which is toward zero, but 2.5 to 3, which is away from it.
Unsigned unsigned_mode(RoundingMode mode, bool negative) {
  switch (mode) {
    case RoundingMode::Ceil: return negative ? Unsigned::Zero : Unsigned::Infinity;
    case RoundingMode::Floor: return negative ? Unsigned::Infinity : Unsigned::Zero;
    case RoundingMode::Expand: return Unsigned::Infinity;
    case RoundingMode::Trunc: return Unsigned::Zero;
    case RoundingMode::HalfCeil: return negative ? Unsigned::HalfZero : Unsigned::HalfInfinity;
    case RoundingMode::HalfFloor: return negative ? Unsigned::HalfInfinity : Unsigned::HalfZero;
    case RoundingMode::HalfExpand: return Unsigned::HalfInfinity;
    case RoundingMode::HalfTrunc: return Unsigned::HalfZero;
    default: return Unsigned::HalfEven;
  }
}

// Unsigned rounding of m / d (m >= 0, d >= 1) to a whole quotient.
i128 unsigned_round(i128 m, i128 d, Unsigned mode) {
  // An exact quotient returns before the mode is looked at, otherwise Infinity would push 6 / 2 up
  // to 4.
  i128 q = m / d, r = m - q * d;
  if (r == 0) return q;
  switch (mode) {
    case Unsigned::Zero: return q;
    case Unsigned::Infinity: return q + 1;
    default: break;
  }
  // Comparing 2r with d finds the halfway point without halving an odd divisor. For 7 / 2, q is 3
  // and r is 1, a tie, so HalfEven gives 4; for 5 / 2 it stays at 2.
  i128 twice = 2 * r;
  if (twice < d) return q;
  if (twice > d) return q + 1;
  if (mode == Unsigned::HalfZero) return q;
  if (mode == Unsigned::HalfInfinity) return q + 1;
  return q % 2 == 0 ? q : q + 1;
}

// Leaves the time fields at their defaults, so is_valid_duration can judge a date part by the same
// rules as a whole duration.
DurationRecord date_record(const DateDuration& d) { return DurationRecord{d.years, d.months, d.weeks, d.days}; }
bool valid_date_duration(const DateDuration& d) { return is_valid_duration(date_record(d)); }

// Cuts x toward zero to a multiple of increment, whatever its sign: with an increment of 3, 7
// gives 6 and -7 gives -6.
double multiple_of(double x, uint64_t increment) {
  double m = std::floor(std::fabs(x) / static_cast<double>(increment)) * static_cast<double>(increment);
  return x < 0 ? -m : m + 0.0;
}

// The two candidates around a destination. r1 is the count nearer zero and r2 the one an increment
// further out, so a negative duration has end_ns before start_ns; -5 years at increment 1 gives r1
// = -5 and r2 = -6.
struct NudgeWindow {
  double r1, r2;
  i128 start_ns, end_ns;
  DateDuration start, end;
};

// A rounded duration with the nanosecond position it reaches. did_expand tells
// round_relative_duration that larger units may now be full and bubble has to run; total is filled
// only by nudge_to_calendar_unit.
struct NudgeResult {
  InternalDuration duration;
  i128 nudged_ns;
  bool did_expand;
  double total = 0;
};

// The wall clock a date part after start reads, as UTC epoch nanoseconds;
// in a zone (its offset given) that wall clock must also be an exact time
// within the range.
std::optional<i128> epoch_after(const IsoDateTime& start, const DateDuration& d, const ZoneOffset& zone) {
  auto date = add_to_iso_date(start.date, d, false);
  if (!date) return std::nullopt;
  i128 wall = utc_epoch_nanoseconds(IsoDateTime{*date, start.time});
  // Subtracting the offset turns the wall clock into exact time: 01:00 under an offset of one hour
  // is 00:00 UTC. The limit itself is still accepted.
  if (zone && abs128(wall - *zone) > kMaxEpochNs) return std::nullopt;
  return wall;
}

// Builds the candidates by keeping the units above the rounded one, replacing its count and
// dropping what lies below. Each candidate is then placed after start, so a month in the window
// has the length it has at that date.
std::optional<NudgeWindow> compute_nudge_window(int sign, const InternalDuration& d, i128 origin_ns,
                                                const IsoDateTime& start, uint64_t increment, TemporalUnit unit,
                                                bool shift_asked, const ZoneOffset& zone) {
  double inc = static_cast<double>(increment) * sign;
  // Adding a plain zero is not idle: multiple_of gives -0.0 for a small negative count, and -0.0 +
  // 0.0 is +0.0.
  double shift = shift_asked ? inc : 0;
  NudgeWindow w;
  const DateDuration& dd = d.date;
  switch (unit) {
    case TemporalUnit::Year:
      w.r1 = multiple_of(dd.years, increment) + shift;
      w.r2 = w.r1 + inc;
      w.start = {w.r1, 0, 0, 0};
      w.end = {w.r2, 0, 0, 0};
      break;
    case TemporalUnit::Month:
      w.r1 = multiple_of(dd.months, increment) + shift;
      w.r2 = w.r1 + inc;
      w.start = {dd.years, w.r1, 0, 0};
      w.end = {dd.years, w.r2, 0, 0};
      break;
    // Leftover days count toward weeks, so they are first measured as whole weeks from the date
    // that the years and months reach. With 2 weeks and 10 days, the days give one more week, so
    // r1 is 3 and r2 is 4 at increment 1.
    case TemporalUnit::Week: {
      DateDuration ym{dd.years, dd.months, 0, 0};
      if (!valid_date_duration(ym)) return std::nullopt;
      auto weeks_start = add_to_iso_date(start.date, ym, false);
      if (!weeks_start) return std::nullopt;
      IsoDate weeks_end = balance_iso_date(*weeks_start, static_cast<int64_t>(dd.days));
      double until_weeks = iso_date_until(*weeks_start, weeks_end, TemporalUnit::Week).weeks;
      w.r1 = multiple_of(dd.weeks + until_weeks, increment) + shift;
      w.r2 = w.r1 + inc;
      w.start = {dd.years, dd.months, w.r1, 0};
      w.end = {dd.years, dd.months, w.r2, 0};
      break;
    }
    default:
      w.r1 = multiple_of(dd.days, increment) + shift;
      w.r2 = w.r1 + inc;
      w.start = {dd.years, dd.months, dd.weeks, w.r1};
      w.end = {dd.years, dd.months, dd.weeks, w.r2};
      break;
  }
  // The outer candidate can break a limit that the input respected: 4294967295 years is valid, but
  // the window's end at 4294967296 is not, and the rounding fails even if the result would have
  // been the start.
  if (!valid_date_duration(w.start) || !valid_date_duration(w.end)) return std::nullopt;
  // The origin itself only when the window starts there: a zero count of
  // the unit below non-zero larger units starts later.
  if (w.start.years == 0 && w.start.months == 0 && w.start.weeks == 0 && w.start.days == 0) {
    w.start_ns = origin_ns;
  } else {
    auto s = epoch_after(start, w.start, zone);
    if (!s) return std::nullopt;
    w.start_ns = *s;
  }
  auto e = epoch_after(start, w.end, zone);
  if (!e) return std::nullopt;
  w.end_ns = *e;
  return w;
}

// Rounds to a unit of uneven length by seeing where dest_ns falls between the two candidates. The
// fractional total comes from the same position, so total_relative_duration reuses this method.
std::optional<NudgeResult> nudge_to_calendar_unit(int sign, const InternalDuration& d, i128 origin_ns,
                                                  const IsoDateTime& start, i128 dest_ns, uint64_t increment,
                                                  TemporalUnit unit, RoundingMode mode, const ZoneOffset& zone) {
  auto w = compute_nudge_window(sign, d, origin_ns, start, increment, unit, false, zone);
  if (!w) return std::nullopt;
  bool shifted = false;
  // Both edges count as inside. The comparison flips for a negative sign because time then runs
  // from start_ns down to end_ns.
  bool inside = sign > 0 ? (w->start_ns <= dest_ns && dest_ns <= w->end_ns)
                         : (w->end_ns <= dest_ns && dest_ns <= w->start_ns);
  if (!inside) {
    // The truncated counts can place the window short of the destination, so it is rebuilt one
    // increment further from zero. The shift is remembered because even the start of this window
    // has grown past the original count.
    w = compute_nudge_window(sign, d, origin_ns, start, increment, unit, true, zone);
    if (!w) return std::nullopt;
    shifted = true;
  }
  i128 num = abs128(dest_ns - w->start_ns), den = abs128(w->end_ns - w->start_ns);
  // The total r1 + sign * increment * num / den as one fraction over den,
  // so that it is rounded to a double once.
  i128 whole, part, fraction;
  // With r1 = 2, an increment of 1 and a destination 15 days into a 30-day month, the fraction is
  // (2 * 30 + 15) / 30 = 2.5, with the days held as nanoseconds. An overflow yields an empty
  // result.
  if (__builtin_mul_overflow(to_i128(w->r1), den, &whole) ||
      __builtin_mul_overflow(static_cast<i128>(sign) * static_cast<i128>(increment), num, &part) ||
      __builtin_add_overflow(whole, part, &fraction))
    return std::nullopt;
  double total = exact_quotient(fraction, den);
  bool to_end;
  // A destination exactly on an edge is settled before the mode is consulted, so Trunc cannot pull
  // a full window back to its start, nor Expand push an exact count outward.
  if (num == den) to_end = true;
  else if (dest_ns == w->start_ns) to_end = false;
  else {
    switch (mode) {
      // The end is the candidate further from zero, so Ceil takes it for positive durations and
      // Floor for negative ones.
      case RoundingMode::Ceil: to_end = sign > 0; break;
      case RoundingMode::Floor: to_end = sign < 0; break;
      case RoundingMode::Expand: to_end = true; break;
      case RoundingMode::Trunc: to_end = false; break;
      default: {
        Unsigned u = unsigned_mode(mode, sign < 0);
        // Twice the distance against the window's length decides the half modes. On a HalfEven tie
        // the number of increments in r1 must be even to stay: r1 = 6 at increment 2 is three
        // increments, so the end at 8 wins.
        i128 twice = 2 * num;
        if (twice != den) to_end = twice > den;
        else if (u == Unsigned::HalfInfinity) to_end = true;
        else if (u == Unsigned::HalfZero) to_end = false;
        else to_end = static_cast<int64_t>(std::fabs(w->r1) / static_cast<double>(increment)) % 2 != 0;
        break;
      }
    }
  }
  // The time part becomes zero because the units below the rounded one are absorbed by the choice
  // of candidate.
  if (to_end) return NudgeResult{{w->end, 0}, w->end_ns, true, total};
  return NudgeResult{{w->start, 0}, w->start_ns, shifted, total};
}

// Rounds days and time together as one count with days of 24 hours. Years, months and weeks pass
// through unchanged; any carry into them is left to bubble.
std::optional<NudgeResult> nudge_to_day_or_time(const InternalDuration& d, i128 dest_ns, TemporalUnit largest,
                                                uint64_t increment, TemporalUnit smallest, RoundingMode mode) {
  i128 t;
  if (!checked_mul_add(to_i128(d.date.days), kNsPerDay, d.time, &t) || abs128(t) > kMaxTimeDuration)
    return std::nullopt;
  i128 divisor = unit_length(smallest) * static_cast<i128>(increment);
  // The magnitude is rounded and the sign put back afterwards, which is why unsigned_mode needs to
  // know whether t is negative.
  i128 magnitude = unsigned_round(abs128(t), divisor, unsigned_mode(mode, t < 0)) * divisor;
  i128 rounded = t < 0 ? -magnitude : magnitude;
  if (abs128(rounded) > kMaxTimeDuration) return std::nullopt;
  // The destination moves by the same amount as the duration, which gives bubble a position to
  // compare with the larger units.
  i128 diff = rounded - t;
  if (abs128(diff) > kMaxTimeDuration) return std::nullopt;
  // Growth is judged by whole days: 23 h 40 min rounded to hours becomes 24 h, the day count goes
  // from 0 to 1, and the result counts as expanded.
  i128 whole_days = t / kNsPerDay, rounded_whole_days = rounded / kNsPerDay;
  // Nothing to round never carries into a larger unit.
  bool did_expand = t != 0 && sign_of(rounded_whole_days - whole_days) == sign_of(t);
  i128 nudged;
  // A sum that overflows saturates in the direction of the move instead of wrapping to the other
  // side.
  if (__builtin_add_overflow(dest_ns, diff, &nudged))
    nudged = diff > 0 ? std::numeric_limits<i128>::max() : std::numeric_limits<i128>::min();
  InternalDuration out;
  out.date = {d.date.years, d.date.months, d.date.weeks, 0};
  // Days are split off only when the caller wants days or larger units. With hours as the largest
  // unit, 36 hours stay in the time part and the days stay zero.
  if (is_calendar_unit(largest) || largest == TemporalUnit::Day) {
    out.date.days = static_cast<double>(rounded_whole_days);
    out.time = rounded - rounded_whole_days * kNsPerDay;
  } else {
    out.time = rounded;
  }
  if (!valid_date_duration(out.date)) return std::nullopt;
  return NudgeResult{out, nudged, did_expand};
}

// Carries a grown result upward while the next larger unit is full. Rounding 1 year 11.8 months up
// gives 1 year 12 months; the end of the second year is then reached, so the result becomes 2
// years.
std::optional<InternalDuration> bubble(int sign, InternalDuration d, i128 nudged_ns, const IsoDateTime& start,
                                       TemporalUnit largest, TemporalUnit smallest, const ZoneOffset& zone) {
  if (smallest == TemporalUnit::Week) return d;
  // Time units start the climb from Day. If largest is Day or smaller there is nothing above to
  // carry into, and the duration returns as it is.
  TemporalUnit start_unit = larger_unit(smallest, TemporalUnit::Day);
  if (start_unit <= largest) return d;
  for (int u = static_cast<int>(start_unit) - 1; u >= static_cast<int>(largest); --u) {
    TemporalUnit unit = static_cast<TemporalUnit>(u);
    // Weeks take part only when they are the largest unit; otherwise days carry straight into
    // months.
    if (unit == TemporalUnit::Week && largest != TemporalUnit::Week) continue;
    DateDuration end;
    if (unit == TemporalUnit::Year) end = {d.date.years + sign, 0, 0, 0};
    else if (unit == TemporalUnit::Month) end = {d.date.years, d.date.months + sign, 0, 0};
    else if (unit == TemporalUnit::Week) end = {d.date.years, d.date.months, d.date.weeks + sign, 0};
    else continue;
    if (!valid_date_duration(end)) return std::nullopt;
    auto end_ns = epoch_after(start, end, zone);
    if (!end_ns) return std::nullopt;
    i128 beyond = nudged_ns - *end_ns;
    // Landing exactly on the boundary counts as reaching it, since the difference is then 0 and
    // not -sign. The first boundary that is not reached ends the climb.
    if (sign_of(beyond) != -sign) {
      d = InternalDuration{end, 0};
    } else {
      break;
    }
  }
  return d;
}

}  // namespace

// Requires finite fields of one common sign, with years, months and weeks each below 2^32 in
// magnitude, and days down to nanoseconds within the time limit as one sum. Other methods lean on
// the common sign.
bool is_valid_duration(const DurationRecord& d) {
  const double fields[10] = {d.years,   d.months,  d.weeks,        d.days,         d.hours,
                             d.minutes, d.seconds, d.milliseconds, d.microseconds, d.nanoseconds};
  int sign = 0;
  for (double f : fields) {
    if (!std::isfinite(f)) return false;
    int s = f > 0 ? 1 : f < 0 ? -1 : 0;
    // Zero fields carry no sign, so 1 day with 0 hours passes while 1 day with -1 hour fails.
    if (s != 0) {
      if (sign != 0 && s != sign) return false;
      sign = s;
    }
  }
  if (std::fabs(d.years) >= kTwo32 || std::fabs(d.months) >= kTwo32 || std::fabs(d.weeks) >= kTwo32) return false;
  // Weights for the fields from days onward, matching fields[3 + i]. The limit applies to their
  // sum because fields that are acceptable alone can exceed it together; an overflow counts as
  // invalid.
  const i128 lengths[7] = {kNsPerDay, kNsPerHour, kNsPerMinute, kNsPerSecond, 1'000'000, 1000, 1};
  i128 sum = 0;
  for (int i = 0; i < 7; ++i) {
    i128 part;
    if (__builtin_mul_overflow(to_i128(fields[3 + i]), lengths[i], &part) || __builtin_add_overflow(sum, part, &sum))
      return false;
  }
  return abs128(sum) <= kMaxTimeDuration;
}

// The first non-zero field speaks for the whole record, which holds because a valid duration has
// no mixed signs.
int duration_sign(const DurationRecord& d) {
  for (double f : {d.years, d.months, d.weeks, d.days, d.hours, d.minutes, d.seconds, d.milliseconds, d.microseconds,
                   d.nanoseconds})
    if (f != 0) return f < 0 ? -1 : 1;
  return 0;
}

// The time part decides the sign only when the whole date part is zero.
int duration_sign(const InternalDuration& d) {
  for (double f : {d.date.years, d.date.months, d.date.weeks, d.date.days})
    if (f != 0) return f < 0 ? -1 : 1;
  return sign_of(d.time);
}

// The field index is cast straight to the enum, so the array must keep TemporalUnit's order. A
// zero duration reports Nanosecond, which lets the other operand win in larger_unit.
TemporalUnit default_largest_unit(const DurationRecord& d) {
  const double fields[10] = {d.years,   d.months,  d.weeks,        d.days,         d.hours,
                             d.minutes, d.seconds, d.milliseconds, d.microseconds, d.nanoseconds};
  for (int i = 0; i < 10; ++i)
    if (fields[i] != 0) return static_cast<TemporalUnit>(i);
  return TemporalUnit::Nanosecond;
}

// Folds the fields from hours down by repeated multiply and add: 1 h 30 min is 1 * 60 + 30 = 90
// minutes, then 90 * 60 = 5400 seconds. Days join the time part as 24 hours, so the returned
// date.days is zero.
std::optional<InternalDuration> to_internal_duration(const DurationRecord& d) {
  i128 t = to_i128(d.hours);
  if (!checked_mul_add(t, 60, to_i128(d.minutes), &t) || !checked_mul_add(t, 60, to_i128(d.seconds), &t) ||
      !checked_mul_add(t, 1000, to_i128(d.milliseconds), &t) || !checked_mul_add(t, 1000, to_i128(d.microseconds), &t) ||
      !checked_mul_add(t, 1000, to_i128(d.nanoseconds), &t) || abs128(t) > kMaxTimeDuration)
    return std::nullopt;
  if (!checked_mul_add(to_i128(d.days), kNsPerDay, t, &t) || abs128(t) > kMaxTimeDuration) return std::nullopt;
  DateDuration date{d.years, d.months, d.weeks, 0};
  if (!valid_date_duration(date)) return std::nullopt;
  return InternalDuration{date, t};
}

// Spreads the time part over the fields from largest downward. The top field takes the full
// quotient and the lower ones a remainder, so 90 minutes reads as 90 under Minute but as 1 and 30
// under Hour.
DurationRecord duration_from_internal(const InternalDuration& d, TemporalUnit largest) {
  i128 m = abs128(d.time);
  double s = d.time < 0 ? -1 : 1;
  // Zero is returned without the sign so that a negative duration does not get fields of -0.
  auto f = [s](i128 v) { return v == 0 ? 0.0 : s * static_cast<double>(v); };
  DurationRecord r;
  r.years = d.date.years;
  r.months = d.date.months;
  r.weeks = d.date.weeks;
  i128 days = 0, hours = 0, minutes = 0, seconds = 0, ms = 0, us = 0, ns = 0;
  switch (largest) {
    case TemporalUnit::Hour:
      hours = m / kNsPerHour, minutes = m / kNsPerMinute % 60, seconds = m / kNsPerSecond % 60;
      ms = m / 1'000'000 % 1000, us = m / 1000 % 1000, ns = m % 1000;
      break;
    case TemporalUnit::Minute:
      minutes = m / kNsPerMinute, seconds = m / kNsPerSecond % 60;
      ms = m / 1'000'000 % 1000, us = m / 1000 % 1000, ns = m % 1000;
      break;
    case TemporalUnit::Second:
      seconds = m / kNsPerSecond, ms = m / 1'000'000 % 1000, us = m / 1000 % 1000, ns = m % 1000;
      break;
    case TemporalUnit::Millisecond: ms = m / 1'000'000, us = m / 1000 % 1000, ns = m % 1000; break;
    case TemporalUnit::Microsecond: us = m / 1000, ns = m % 1000; break;
    case TemporalUnit::Nanosecond: ns = m; break;
    // Day and the calendar units share this case, because a time part alone cannot be turned into
    // months or weeks.
    default:
      days = m / kNsPerDay, hours = m / kNsPerHour % 24, minutes = m / kNsPerMinute % 60;
      seconds = m / kNsPerSecond % 60, ms = m / 1'000'000 % 1000, us = m / 1000 % 1000, ns = m % 1000;
      break;
  }
  // Days may sit in either part: split from the time here, or already whole in the date part after
  // rounding.
  r.days = f(days) + d.date.days;
  r.hours = f(hours);
  r.minutes = f(minutes);
  r.seconds = f(seconds);
  r.milliseconds = f(ms);
  r.microseconds = f(us);
  r.nanoseconds = f(ns);
  return r;
}

// A sum can leave the limit even when both operands respect it, so it is checked again.
std::optional<i128> add_time_durations(i128 a, i128 b) {
  i128 sum;
  if (__builtin_add_overflow(a, b, &sum) || abs128(sum) > kMaxTimeDuration) return std::nullopt;
  return sum;
}

std::optional<RelativeSpan> add_duration_to_relative_date(const IsoDate& date, const InternalDuration& d) {
  i128 days = d.time / kNsPerDay;
  // Makes the division round down so that the time of day is not negative: -1 hour becomes -1 day
  // plus 23 hours, the evening before the date.
  if (d.time % kNsPerDay != 0 && d.time < 0) days -= 1;
  i128 time_of_day = d.time - days * kNsPerDay;
  DateDuration dd{d.date.years, d.date.months, d.date.weeks, static_cast<double>(days)};
  if (!valid_date_duration(dd)) return std::nullopt;
  auto end = add_to_iso_date(date, dd, false);
  if (!end) return std::nullopt;
  return RelativeSpan{IsoDateTime{date, IsoTime{}}, IsoDateTime{*end, time_from_nanoseconds(time_of_day)}};
}

// The divisor must be at least 1. The limit is tested after rounding because moving away from zero
// can cross it.
std::optional<i128> round_time_duration_by_divisor(i128 ns, i128 divisor, RoundingMode mode) {
  i128 q = unsigned_round(abs128(ns), divisor, unsigned_mode(mode, ns < 0)) * divisor;
  i128 r = ns < 0 ? -q : q;
  if (abs128(r) > kMaxTimeDuration) return std::nullopt;
  return r;
}

std::optional<i128> round_time_duration(i128 ns, uint64_t increment, TemporalUnit unit, RoundingMode mode) {
  // Calendar units have no fixed length in nanoseconds, so they cannot be rounded by a divisor.
  if (is_calendar_unit(unit)) return std::nullopt;
  return round_time_duration_by_divisor(ns, static_cast<i128>(increment) * unit_length(unit), mode);
}

i128 round_as_if_positive(i128 ns, uint64_t increment, TemporalUnit unit, RoundingMode mode) {
  // A calendar unit has no length to look up, so the increment alone becomes the step.
  i128 len = is_calendar_unit(unit) ? 1 : unit_length(unit);
  return temporal::round_as_if_positive(ns, static_cast<i128>(increment) * len, mode);
}

double exact_quotient(i128 n, i128 d) {
  // Needed for more than speed: with a zero quotient and no remainder, the doubling loop below
  // would never reach its top bit.
  if (n == 0) return 0;
  bool negative = (n < 0) != (d < 0);
  // Negating after the conversion to unsigned also works for the most negative i128, whose
  // magnitude does not fit the signed type.
  u128 a = n < 0 ? -static_cast<u128>(n) : static_cast<u128>(n);
  u128 b = d < 0 ? -static_cast<u128>(d) : static_cast<u128>(d);
  // The whole quotient, then one more bit of the fraction at a time until
  // it has 64 significant bits: the quotient is m * 2^e, and what remains
  // is the sticky bit. The remainder stays below b <= 2^127, so doubling it
  // never overflows.
  constexpr u128 kTop = static_cast<u128>(1) << 63;
  u128 m = a / b, r = a % b;
  int e = 0;
  while (m < kTop) {
    r <<= 1;
    m <<= 1;
    if (r >= b) r -= b, m |= 1;
    --e;
  }
  // Counts the bits beyond a double's 53. At least 64 are present, so drop is 11 or more and the
  // shift by drop - 1 is valid.
  int drop = 0;
  for (u128 v = m; v >> 53; v >>= 1) ++drop;
  u128 keep = m >> drop, rem = m & ((static_cast<u128>(1) << drop) - 1), half = static_cast<u128>(1) << (drop - 1);
  // Rounds to nearest with ties to even. A remainder left in r means the true value lies above the
  // apparent tie, so it rounds up. A carry to 2^53 is still an exact double.
  if (rem > half || (rem == half && (r != 0 || (keep & 1)))) keep += 1;
  double v = std::ldexp(static_cast<double>(keep), e + drop);
  return negative ? -v : v;
}

double divide_by_unit(i128 ns, TemporalUnit unit) { return exact_quotient(ns, unit_length(unit)); }

bool zoned_day_after(const IsoDateTime& start, const DateDuration& whole, int sign, uint64_t increment,
                     const ZoneOffset& zone) {
  if (!zone) return true;
  DateDuration far = whole;
  // With 10 whole days, an increment of 7 and a positive sign, the day looked at is 7 + 7 = 14.
  far.days = multiple_of(whole.days, increment) + static_cast<double>(sign) * static_cast<double>(increment);
  return valid_date_duration(far) && epoch_after(start, far, zone).has_value();
}

std::optional<InternalDuration> round_relative_duration(const InternalDuration& d, i128 origin_ns, i128 dest_ns,
                                                        const IsoDateTime& start, TemporalUnit largest,
                                                        uint64_t increment, TemporalUnit smallest, RoundingMode mode,
                                                        const ZoneOffset& zone) {
  // A zero duration is treated as positive, so the window always has a direction.
  int sign = duration_sign(d) < 0 ? -1 : 1;
  // In a zone, rounding to days looks at the end of the window of days, and
  // rounding to a time unit below whole days at the day after them.
  if (zone && (smallest == TemporalUnit::Day || (!is_calendar_unit(smallest) && largest <= TemporalUnit::Day)) &&
      !zoned_day_after(start, d.date, sign, smallest == TemporalUnit::Day ? increment : 1, zone))
    return std::nullopt;
  std::optional<NudgeResult> r =
      is_calendar_unit(smallest)
          ? nudge_to_calendar_unit(sign, d, origin_ns, start, dest_ns, increment, smallest, mode, zone)
          : nudge_to_day_or_time(d, dest_ns, largest, increment, smallest, mode);
  if (!r) return std::nullopt;
  // Without growth no larger unit can have become full, so the climb is skipped.
  if (!r->did_expand) return r->duration;
  return bubble(sign, r->duration, r->nudged_ns, start, largest, smallest, zone);
}

std::optional<InternalDuration> difference_date_time_with_rounding(const IsoDateTime& one, const IsoDateTime& two,
                                                                   TemporalUnit largest, uint64_t increment,
                                                                   TemporalUnit smallest, RoundingMode mode,
                                                                   const ZoneOffset& zone) {
  // In a zone even an empty difference has its rounding window checked.
  if (one == two && !zone) return InternalDuration{};
  if (!iso_date_within_limits(one) || !iso_date_within_limits(two)) return std::nullopt;
  InternalDuration diff = difference_iso_date_time(one, two, largest);
  // One nanosecond is the finest step, so the difference is already the answer and no rounding
  // window is built.
  if (smallest == TemporalUnit::Nanosecond && increment == 1) return diff;
  return round_relative_duration(diff, utc_epoch_nanoseconds(one), utc_epoch_nanoseconds(two), one, largest, increment,
                                 smallest, mode, zone);
}

std::optional<double> total_relative_duration(const IsoDateTime& one, const IsoDateTime& two, TemporalUnit unit,
                                              const ZoneOffset& zone) {
  if (one == two && !zone) return 0.0;
  if (!iso_date_within_limits(one) || !iso_date_within_limits(two)) return std::nullopt;
  InternalDuration diff = difference_iso_date_time(one, two, unit);
  if (unit == TemporalUnit::Nanosecond) return static_cast<double>(diff.time);
  int sign = duration_sign(diff) < 0 ? -1 : 1;
  if (!is_calendar_unit(unit)) {
    // In a zone a total in days still looks at the end of the day it ends in.
    if (unit == TemporalUnit::Day && !zoned_day_after(one, diff.date, sign, 1, zone)) return std::nullopt;
    i128 t;
    // Days and time are merged into one count first, so the division by the unit rounds only once.
    if (!checked_mul_add(to_i128(diff.date.days), kNsPerDay, diff.time, &t) || abs128(t) > kMaxTimeDuration)
      return std::nullopt;
    return divide_by_unit(t, unit);
  }
  // The mode does not affect the total, which is worked out before a candidate is chosen; Trunc
  // only shapes the duration that is discarded here.
  auto r = nudge_to_calendar_unit(sign, diff, utc_epoch_nanoseconds(one), one, utc_epoch_nanoseconds(two), 1, unit,
                                  RoundingMode::Trunc, zone);
  if (!r) return std::nullopt;
  return r->total;
}

}  // namespace js::temporal
