// Temporal.Now: the current time as Temporal values. The clock is the
// interpreter's fixed clock (the one Date reads too), and the default zone
// is UTC.
#include "builtins/temporal/conversions.hpp"
#include "builtins/temporal/iso_calendar.hpp"
#include "builtins/temporal/options.hpp"
#include "builtins/temporal/temporal.hpp"
#include "builtins/temporal/values.hpp"

namespace js::temporal {
namespace {

i128 now_ns(const Interp& interp) { return static_cast<i128>(interp.clock_ms) * 1'000'000; }

// UTC without an argument or for undefined, else the zone the argument names.
Result<TimeZone> now_time_zone(Interp& interp, Args args) {
  if (args[0].is_undefined()) return TimeZone{TimeZone::Utc, 0};
  return to_temporal_time_zone_identifier(interp, args[0]);
}

Completion now_instant(Interp& interp, const JsValue&, Args) { return create_instant(interp, now_ns(interp)); }

Completion now_time_zone_id(Interp&, const JsValue&, Args) { return JsValue::string("UTC"); }

Completion now_zoned_date_time_iso(Interp& interp, const JsValue&, Args args) {
  TimeZone zone = JS_TRY(now_time_zone(interp, args));
  return create_zoned_date_time(interp, now_ns(interp), zone);
}

Result<IsoDateTime> now_wall_clock(Interp& interp, Args args) {
  TimeZone zone = JS_TRY(now_time_zone(interp, args));
  return date_time_from_epoch_nanoseconds(zone, now_ns(interp));
}

Completion now_plain_date_time_iso(Interp& interp, const JsValue&, Args args) {
  return create_plain_date_time(interp, JS_TRY(now_wall_clock(interp, args)));
}
Completion now_plain_date_iso(Interp& interp, const JsValue&, Args args) {
  return create_plain_date(interp, JS_TRY(now_wall_clock(interp, args)).date);
}
Completion now_plain_time_iso(Interp& interp, const JsValue&, Args args) {
  return create_plain_time(interp, JS_TRY(now_wall_clock(interp, args)).time);
}

constexpr MethodRow kNow[] = {
    {"instant", native<now_instant>, 0},
    {"timeZoneId", native<now_time_zone_id>, 0},
    {"zonedDateTimeISO", native<now_zoned_date_time_iso>, 0},
    {"plainDateTimeISO", native<now_plain_date_time_iso>, 0},
    {"plainDateISO", native<now_plain_date_iso>, 0},
    {"plainTimeISO", native<now_plain_time_iso>, 0},
};

}  // namespace

std::span<const MethodRow> now_rows() { return kNow; }

}  // namespace js::temporal
