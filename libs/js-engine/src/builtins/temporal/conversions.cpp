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

// ---- exact times: Instants, ZonedDateTimes and their zones

#include "builtins/bigint/bigint.hpp"
#include "builtins/temporal/format.hpp"
#include "js/object.hpp"

namespace js::temporal {
namespace {

int64_t saturate_i64_field(double v) {
  if (v >= 9.2e18) return std::numeric_limits<int64_t>::max();
  if (v <= -9.2e18) return std::numeric_limits<int64_t>::min();
  return static_cast<int64_t>(v);
}

// An offset property: a String (a primitive of any other type is refused),
// then the offset grammar.
Result<i128> to_offset_nanoseconds(Interp& interp, const JsValue& v) {
  JsValue p = JS_TRY(to_primitive(interp, v, PrimitiveHint::String));
  if (!p.is_string()) return type_error("offset must be a string");
  auto ns = parse_offset_nanoseconds(p.as_string().view());
  if (!ns) return range_error("invalid offset");
  return *ns;
}

void merge_fields(CalendarFields& into, const CalendarFields& from) {
  auto take = [](auto& a, const auto& b) {
    if (b) a = b;
  };
  take(into.year, from.year);
  take(into.month, from.month);
  take(into.day, from.day);
  take(into.hour, from.hour);
  take(into.minute, from.minute);
  take(into.second, from.second);
  take(into.millisecond, from.millisecond);
  take(into.microsecond, from.microsecond);
  take(into.nanosecond, from.nanosecond);
  take(into.month_code, from.month_code);
}

struct ZonedOptions {
  OffsetOption offset = OffsetOption::Reject;
  Overflow overflow = Overflow::Constrain;
};
Result<ZonedOptions> read_zoned_options(Interp& interp, const JsValue& options) {
  JS_CHECK(check_disambiguation_option(interp, options));
  ZonedOptions o;
  o.offset = JS_TRY(get_offset_option(interp, options, OffsetOption::Reject));
  o.overflow = JS_TRY(get_overflow_option(interp, options));
  return o;
}

}  // namespace

i128 zone_offset_ns(const TimeZone& zone) {
  return zone.kind == TimeZone::Utc ? 0 : static_cast<i128>(zone.offset_minutes) * kNsPerMinute;
}

Result<i128> interpret_iso_date_time_offset(const IsoDateTime& wall, OffsetBehaviour behaviour, i128 offset_ns,
                                            const TimeZone& zone, OffsetOption option) {
  i128 u = utc_epoch_nanoseconds(wall);
  i128 z = zone_offset_ns(zone);
  i128 result = u - z;
  if (behaviour == OffsetBehaviour::Exact) {
    result = u;
  } else if (behaviour == OffsetBehaviour::Offset) {
    if (option == OffsetOption::Use) {
      result = u - offset_ns;
    } else if (option == OffsetOption::Reject || option == OffsetOption::Prefer) {
      JS_TRY(check_zoned_date_time_range(result));
      // A fixed zone has one offset: prefer keeps it, reject needs the
      // supplied offset to be exactly that one.
      if (option == OffsetOption::Reject && offset_ns != z)
        return range_error("the supplied offset does not match the time zone");
    }
  }
  return check_zoned_date_time_range(result);
}

JsValue epoch_nanoseconds_value(i128 ns) {
  BigInt b;
  b.negative = ns < 0;
  unsigned __int128 m = ns < 0 ? -static_cast<unsigned __int128>(ns) : static_cast<unsigned __int128>(ns);
  while (m != 0) {
    b.mag.push_back(static_cast<uint32_t>(m));
    m >>= 32;
  }
  return JsValue::bigint(std::move(b));
}

Result<i128> to_epoch_nanoseconds(Interp& interp, const JsValue& v) {
  BigInt b = JS_TRY(to_bigint(interp, v));
  auto ns = bigint_to_i128(b);
  if (!ns || *ns < -kMaxEpochNs || *ns > kMaxEpochNs) return epoch_nanoseconds_range_error();
  return *ns;
}

Result<i128> to_temporal_instant(Interp& interp, const JsValue& item) {
  if (auto v = temporal_value_of(interp, item);
      v && (v->kind == TemporalKind::Instant || v->kind == TemporalKind::ZonedDateTime))
    return v->zoned.epoch_ns;
  JsValue p = JS_TRY(to_primitive(interp, item, PrimitiveHint::String));
  if (!p.is_string()) return type_error("cannot convert value to a Temporal.Instant");
  auto parsed = parse_temporal_date_time(p.as_string().view(), {TemporalStringKind::Instant});
  if (!parsed || !parsed->year || !parsed->time) return range_error("invalid ISO 8601 Instant string");
  i128 offset = 0;
  if (!parsed->utc_designator) {
    auto ns = parsed->offset ? parse_offset_nanoseconds(*parsed->offset) : std::nullopt;
    if (!ns) return range_error("invalid UTC offset in Instant string");
    offset = *ns;
  }
  const ParsedTime& t = *parsed->time;
  IsoDateTime dt{{*parsed->year, parsed->month, parsed->day},
                 {t.hour, t.minute, t.second, t.millisecond, t.microsecond, t.nanosecond}};
  i128 ns = utc_epoch_nanoseconds(dt) - offset;
  if (ns < -kMaxEpochNs || ns > kMaxEpochNs) return range_error("Instant is outside the supported range");
  return ns;
}

Result<ZonedValue> to_temporal_zoned_date_time(Interp& interp, const JsValue& item, const JsValue& options) {
  if (item.is_string()) {
    auto parsed = parse_temporal_date_time(item.as_string().view(), {TemporalStringKind::ZonedDateTime});
    if (!parsed || !parsed->year || !parsed->time_zone) return range_error("invalid ISO 8601 ZonedDateTime string");
    auto zone = parse_time_zone_identifier(*parsed->time_zone);
    if (!zone) return range_error("unsupported or invalid time zone in ZonedDateTime string");
    if (parsed->calendar && !is_iso8601_calendar(*parsed->calendar))
      return range_error("unsupported calendar in ZonedDateTime string");
    ZonedOptions o = JS_TRY(read_zoned_options(interp, options));
    IsoDateTime wall{{*parsed->year, parsed->month, parsed->day}, {}};
    if (parsed->time) {
      const ParsedTime& t = *parsed->time;
      wall.time = {t.hour, t.minute, t.second, t.millisecond, t.microsecond, t.nanosecond};
    }
    OffsetBehaviour behaviour = OffsetBehaviour::Wall;
    i128 offset = 0;
    if (parsed->utc_designator) {
      behaviour = OffsetBehaviour::Exact;
    } else if (parsed->offset) {
      auto ns = parse_offset_nanoseconds(*parsed->offset);
      if (!ns) return range_error("invalid UTC offset in ZonedDateTime string");
      behaviour = OffsetBehaviour::Offset;
      offset = *ns;
    }
    if (!iso_date_within_limits(wall)) return range_error("ZonedDateTime is outside the supported range");
    i128 epoch = JS_TRY(interpret_iso_date_time_offset(wall, behaviour, offset, *zone, o.offset));
    return ZonedValue{epoch, *zone};
  }
  if (!item.is_object_like()) return type_error("cannot convert value to a Temporal.ZonedDateTime");
  if (auto v = temporal_value_of(interp, item); v && v->kind == TemporalKind::ZonedDateTime) {
    JS_TRY(read_zoned_options(interp, options));
    return v->zoned;
  }
  // A property bag, its fields read alphabetically and each converted as read.
  JS_CHECK(check_calendar_property(interp, item));
  static constexpr CalendarField kHead[] = {CalendarField::Day,    CalendarField::Hour,
                                            CalendarField::Microsecond, CalendarField::Millisecond,
                                            CalendarField::Minute, CalendarField::Month,
                                            CalendarField::MonthCode, CalendarField::Nanosecond};
  static constexpr CalendarField kSecond[] = {CalendarField::Second};
  static constexpr CalendarField kYear[] = {CalendarField::Year};
  CalendarFields f = JS_TRY(prepare_calendar_fields(interp, item, kHead));
  std::optional<i128> offset;
  JsValue offset_value = JS_TRY(get_v(interp, item, "offset"));
  if (!offset_value.is_undefined()) offset = JS_TRY(to_offset_nanoseconds(interp, offset_value));
  merge_fields(f, JS_TRY(prepare_calendar_fields(interp, item, kSecond)));
  JsValue zone_value = JS_TRY(get_v(interp, item, "timeZone"));
  if (zone_value.is_undefined()) return type_error("missing required Temporal field: timeZone");
  TimeZone zone = JS_TRY(to_temporal_time_zone_identifier(interp, zone_value));
  merge_fields(f, JS_TRY(prepare_calendar_fields(interp, item, kYear)));
  ZonedOptions o = JS_TRY(read_zoned_options(interp, options));
  if (!f.day) return type_error("missing required Temporal field: day");
  if (!f.year) return type_error("missing required Temporal field: year");
  int32_t month = JS_TRY(resolve_month_field(f.month, f.month_code));
  auto date = regulate_iso_date(saturate_i32(*f.year), month, saturate_i32(*f.day), o.overflow == Overflow::Reject);
  if (!date) return invalid_iso_date_error();
  auto time = regulate_time(saturate_i64_field(f.hour.value_or(0)), saturate_i64_field(f.minute.value_or(0)),
                            saturate_i64_field(f.second.value_or(0)), saturate_i64_field(f.millisecond.value_or(0)),
                            saturate_i64_field(f.microsecond.value_or(0)),
                            saturate_i64_field(f.nanosecond.value_or(0)), o.overflow == Overflow::Reject);
  if (!time) return invalid_time_error();
  IsoDateTime wall{*date, *time};
  if (!iso_date_within_limits(wall)) return range_error("ZonedDateTime is outside the supported range");
  i128 epoch = JS_TRY(interpret_iso_date_time_offset(wall, offset ? OffsetBehaviour::Offset : OffsetBehaviour::Wall,
                                                     offset.value_or(0), zone, o.offset));
  return ZonedValue{epoch, zone};
}

ExactTextPrecision exact_text_precision(std::optional<TemporalUnit> smallest, std::optional<int> digits) {
  ExactTextPrecision p;
  if (smallest) {
    p.precision = *smallest == TemporalUnit::Minute ? SecondsPrecision::Minute : SecondsPrecision::Digits;
    p.digits = *smallest == TemporalUnit::Second ? 0 : *smallest == TemporalUnit::Millisecond ? 3
               : *smallest == TemporalUnit::Microsecond ? 6 : 9;
    p.step = unit_length(*smallest);
  } else if (digits) {
    p.precision = SecondsPrecision::Digits;
    p.digits = *digits;
    for (int i = *digits; i < 9; ++i) p.step *= 10;
  }
  return p;
}

}  // namespace js::temporal
