// Dates and durations from script values.
#include "builtins/temporal/conversions.hpp"

#include <cmath>
#include <limits>

#include "builtins/temporal/checks.hpp"
#include "builtins/temporal/duration.hpp"
#include "builtins/temporal/grammar.hpp"
#include "builtins/temporal/iso_calendar.hpp"
#include "builtins/temporal/options.hpp"
#include "builtins/temporal/values.hpp"
#include "js/value_convert.hpp"

namespace js::temporal {
namespace {

int32_t saturate_i32(double v) {
  if (v >= std::numeric_limits<int32_t>::max()) return std::numeric_limits<int32_t>::max();
  if (v <= std::numeric_limits<int32_t>::min()) return std::numeric_limits<int32_t>::min();
  return static_cast<int32_t>(v);
}

}  // namespace

Result<int32_t> resolve_month_field(std::optional<double> month, const std::optional<std::string>& month_code) {
  if (!month_code) {
    if (!month) return type_error("missing required Temporal field: month or monthCode");
    return saturate_i32(std::trunc(*month));
  }
  const std::string& code = *month_code;
  auto digit = [](char c) { return c >= '0' && c <= '9'; };
  if ((code.size() != 3 && code.size() != 4) || code[0] != 'M' || !digit(code[1]) || !digit(code[2]))
    return range_error("invalid monthCode");
  if (code.size() == 4) {
    if (code[3] == 'L') return range_error("invalid monthCode for the ISO 8601 calendar");
    return range_error("invalid monthCode");
  }
  int n = (code[1] - '0') * 10 + (code[2] - '0');
  if (n == 0) return range_error("invalid monthCode");
  if (n >= 13) return range_error("invalid monthCode for the ISO 8601 calendar");
  if (month && static_cast<int64_t>(std::trunc(*month)) != n) return range_error("month does not match monthCode");
  return n;
}

Result<IsoDate> to_temporal_date(Interp& interp, const JsValue& item, const JsValue& options) {
  if (item.is_string()) {
    std::string text = item.as_string().str();
    auto parsed = parse_temporal_date_time(text, {TemporalStringKind::DateTime});
    if (!parsed || !parsed->year) return range_error("invalid ISO 8601 date string");
    if (parsed->calendar && !is_iso8601_calendar(*parsed->calendar))
      return range_error("unsupported calendar in date string");
    JS_TRY(get_overflow_option(interp, options));
    return check_date_within_limits(IsoDate{*parsed->year, parsed->month, parsed->day});
  }
  if (!item.is_object()) return type_error("cannot convert value to a Temporal.PlainDate");
  if (auto v = temporal_value_of(interp, item);
      v && (v->kind == TemporalKind::PlainDate || v->kind == TemporalKind::PlainDateTime)) {
    JS_TRY(get_overflow_option(interp, options));
    return check_date_within_limits(v->date_time.date);
  }
  JS_CHECK(check_calendar_property(interp, item));
  CalendarFields f = JS_TRY(prepare_calendar_fields(interp, item, kDateFields));
  Overflow overflow = JS_TRY(get_overflow_option(interp, options));
  if (!f.day) return type_error("missing required Temporal field: day");
  if (!f.year) return type_error("missing required Temporal field: year");
  int32_t month = JS_TRY(resolve_month_field(f.month, f.month_code));
  auto date = regulate_iso_date(saturate_i32(*f.year), month, saturate_i32(*f.day), overflow == Overflow::Reject);
  if (!date) return invalid_iso_date_error();
  return check_date_within_limits(*date);
}

Result<DurationRecord> to_temporal_duration(Interp& interp, const JsValue& item) {
  if (item.is_string()) {
    auto parsed = parse_iso_duration(item.as_string().view());
    if (!parsed) return range_error("invalid ISO 8601 duration string");
    if (!is_valid_duration(*parsed)) return range_error("invalid duration");
    return *parsed;
  }
  if (!item.is_object()) return type_error("cannot convert value to a Temporal.Duration");
  if (auto v = temporal_value_of(interp, item)) {
    if (v->kind == TemporalKind::Duration) return v->duration;
    return type_error("expected a Temporal.Duration");
  }
  DurationRecord d;
  bool any = false;
  struct Field {
    const char* name;
    double DurationRecord::*member;
  };
  static constexpr Field kFields[] = {
      {"days", &DurationRecord::days},         {"hours", &DurationRecord::hours},
      {"microseconds", &DurationRecord::microseconds}, {"milliseconds", &DurationRecord::milliseconds},
      {"minutes", &DurationRecord::minutes},   {"months", &DurationRecord::months},
      {"nanoseconds", &DurationRecord::nanoseconds}, {"seconds", &DurationRecord::seconds},
      {"weeks", &DurationRecord::weeks},       {"years", &DurationRecord::years},
  };
  for (const Field& field : kFields) {
    auto v = JS_TRY(get_duration_field(interp, item, field.name, any));
    if (v) d.*field.member = *v;
  }
  if (!any) return type_error("duration-like object has no recognized properties");
  if (!is_valid_duration(d)) return range_error("invalid duration");
  return d;
}

}  // namespace js::temporal
