// Dates and durations from script values.
#include "builtins/temporal/conversions.hpp"

#include <cmath>
#include <limits>

#include "builtins/temporal/checks.hpp"
#include "builtins/temporal/date_getters.hpp"
#include "builtins/temporal/duration.hpp"
#include "builtins/temporal/grammar.hpp"
#include "builtins/temporal/iso_calendar.hpp"
#include "builtins/temporal/options.hpp"
#include "builtins/temporal/values.hpp"
#include "js/object.hpp"
#include "js/value_convert.hpp"

namespace js::temporal {

// Clamps before the cast, because converting an out-of-range double to an integer is undefined in
// C++. 3e9 becomes 2147483647 and 2.9 becomes 2. The argument must not be NaN, which both
// comparisons let through.
int32_t saturate_i32(double v) {
  if (v >= std::numeric_limits<int32_t>::max()) return std::numeric_limits<int32_t>::max();
  if (v <= std::numeric_limits<int32_t>::min()) return std::numeric_limits<int32_t>::min();
  return static_cast<int32_t>(v);
}

// The monthCode decides when it is present. A lone month is only truncated and saturated, so 13
// comes back as 13 and the caller's regulate step applies the overflow option to it.
Result<int32_t> resolve_month_field(std::optional<double> month, const std::optional<std::string>& month_code) {
  if (!month_code) {
    if (!month) return type_error("missing required Temporal field: month or monthCode");
    return saturate_i32(std::trunc(*month));
  }
  const std::string& code = *month_code;
  auto digit = [](char c) { return c >= '0' && c <= '9'; };
  // The size test comes first so that the indexing after it stays inside the string.
  if ((code.size() != 3 && code.size() != 4) || code[0] != 'M' || !digit(code[1]) || !digit(code[2]))
    return range_error("invalid monthCode");
  // A leap-month code such as "M05L" is well formed but has no place in the ISO calendar, so it
  // gets a different message from a malformed code such as "M05X".
  if (code.size() == 4) {
    if (code[3] == 'L') return range_error("invalid monthCode for the ISO 8601 calendar");
    return range_error("invalid monthCode");
  }
  // For "M07" this is 0 * 10 + 7 = 7.
  int n = (code[1] - '0') * 10 + (code[2] - '0');
  if (n == 0) return range_error("invalid monthCode");
  if (n >= 13) return range_error("invalid monthCode for the ISO 8601 calendar");
  // When both are given they must agree: month 3 with "M04" is a RangeError even if overflow is
  // constrain.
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
    // The option's value has no use here, since a parsed date needs no clamping. It is read
    // because the read can run script getters and can fail, and it comes after the parse so that a
    // bad string is reported first.
    JS_TRY(get_overflow_option(interp, options));
    return check_date_within_limits(IsoDate{*parsed->year, parsed->month, parsed->day});
  }
  if (!item.is_object_like()) return type_error("cannot convert value to a Temporal.PlainDate");
  if (auto v = temporal_value_of(interp, item);
      v && (v->kind == TemporalKind::PlainDate || v->kind == TemporalKind::PlainDateTime)) {
    // As with strings, the option is read for its effects and errors alone.
    JS_TRY(get_overflow_option(interp, options));
    return check_date_within_limits(v->date_time.date);
  } else if (v && v->kind == TemporalKind::ZonedDateTime) {
    JS_TRY(get_overflow_option(interp, options));
    return check_date_within_limits(date_time_from_epoch_nanoseconds(v->zoned.zone, v->zoned.epoch_ns).date);
  }
  // From here the item is a property bag. Calendar, fields and options are read in that order
  // before missing fields are reported, because script getters can observe the sequence.
  JS_CHECK(check_calendar_property(interp, item));
  CalendarFields f = JS_TRY(prepare_calendar_fields(interp, item, kDateFields));
  Overflow overflow = JS_TRY(get_overflow_option(interp, options));
  if (!f.day) return type_error("missing required Temporal field: day");
  if (!f.year) return type_error("missing required Temporal field: year");
  int32_t month = JS_TRY(resolve_month_field(f.month, f.month_code));
  // Saturating keeps an extreme year extreme: 1e12 becomes 2147483647, still far beyond the last
  // supported year. Under reject an invalid date comes back empty, otherwise month and day are
  // brought into range.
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
  if (!item.is_object_like()) return type_error("cannot convert value to a Temporal.Duration");
  // A Temporal object of another kind is refused outright instead of being read as a property bag.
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
  // The names are in alphabetical order, which is the order script getters see. Each is paired
  // with a member pointer so that one loop can fill the record.
  static constexpr Field kFields[] = {
      {"days", &DurationRecord::days},         {"hours", &DurationRecord::hours},
      {"microseconds", &DurationRecord::microseconds}, {"milliseconds", &DurationRecord::milliseconds},
      {"minutes", &DurationRecord::minutes},   {"months", &DurationRecord::months},
      {"nanoseconds", &DurationRecord::nanoseconds}, {"seconds", &DurationRecord::seconds},
      {"weeks", &DurationRecord::weeks},       {"years", &DurationRecord::years},
  };
  for (const Field& field : kFields) {
    // The one flag is passed to each read, so a single recognized property is enough for the bag
    // to be accepted.
    auto v = JS_TRY(get_duration_field(interp, item, field.name, any));
    // An absent property leaves the record's default in place.
    if (v) d.*field.member = *v;
  }
  if (!any) return type_error("duration-like object has no recognized properties");
  // Validity is judged on the finished record, after the last property has been read.
  if (!is_valid_duration(d)) return range_error("invalid duration");
  return d;
}

// ---- the plain types

namespace {

// The wall-clock date and time of a ZonedDateTime object, or none.
std::optional<IsoDateTime> zoned_wall_clock(const TemporalValue& v) {
  // The empty result lets callers use this both as the kind test and as the conversion.
  if (v.kind != TemporalKind::ZonedDateTime) return std::nullopt;
  return date_time_from_epoch_nanoseconds(v.zoned.zone, v.zoned.epoch_ns);
}

constexpr std::string_view kDateTimeOutside = "date-time is outside the representable Temporal range";

IsoTime time_of(const ParsedTime& t) {
  return IsoTime{t.hour, t.minute, t.second, t.millisecond, t.microsecond, t.nanosecond};
}

}  // namespace

// An absent field counts as 0. The limits sit a little below 2^63, about 9.22e18, so the cast
// cannot overflow: 1e19 becomes the int64_t maximum, which regulate_time then treats as out of
// range.
int64_t time_field_i64(const std::optional<double>& v) {
  if (!v) return 0;
  if (*v >= 9.2e18) return std::numeric_limits<int64_t>::max();
  if (*v <= -9.2e18) return std::numeric_limits<int64_t>::min();
  return static_cast<int64_t>(*v);
}

// GCC 12 at -O2 takes the engaged flag of `parsed`'s inner optional for
// maybe uninitialised after the second parse is assigned to it (a fault of
// its flow analysis through std::optional's move assignment).
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wmaybe-uninitialized"
Result<IsoTime> to_temporal_time(Interp& interp, const JsValue& item, const JsValue& options) {
  if (item.is_string()) {
    std::string_view text = item.as_string().view();
    auto parsed = parse_temporal_date_time(text, {TemporalStringKind::Time});
    if (!parsed || !parsed->time) {
      // Text that is no bare time gets a second chance as a full date-time, from which only the
      // time is kept.
      parsed = parse_temporal_date_time(text, {TemporalStringKind::DateTime});
      // The second reading needs a time part and no UTC designator: "2020-01-01" and
      // "2020-01-01T10:00Z" are both dropped here, and the test below then reports the error.
      if (parsed && (!parsed->time || parsed->utc_designator)) parsed.reset();
    }
    if (!parsed || !parsed->time) return range_error("invalid ISO 8601 time string");
    JS_TRY(get_overflow_option(interp, options));
    return time_of(*parsed->time);
  }
  if (!item.is_object_like()) return type_error("cannot convert value to a Temporal.PlainTime");
  if (auto v = temporal_value_of(interp, item)) {
    // Both kinds keep their time in the same date_time member, so one branch serves them.
    if (v->kind == TemporalKind::PlainTime || v->kind == TemporalKind::PlainDateTime) {
      JS_TRY(get_overflow_option(interp, options));
      return v->date_time.time;
    }
    // A Temporal object that is neither of the kinds above nor a ZonedDateTime falls through and
    // is read as a property bag.
    if (auto wall = zoned_wall_clock(*v)) {
      JS_TRY(get_overflow_option(interp, options));
      return wall->time;
    }
  }
  bool any = false;
  std::optional<double> f[6];  // hour, microsecond, millisecond, minute, nanosecond, second
  static constexpr std::string_view kNames[6] = {"hour",   "microsecond", "millisecond",
                                                 "minute", "nanosecond",  "second"};
  // The reads run in alphabetical order, as scripts can observe, so the array is not in the order
  // of size that regulate_time wants.
  for (int i = 0; i < 6; ++i) f[i] = JS_TRY(get_optional_integer_field(interp, item, kNames[i], any));
  if (!any) return type_error("time-like object has no recognized properties");
  Overflow overflow = JS_TRY(get_overflow_option(interp, options));
  // Indexes 0, 3, 5, 2, 1, 4 turn the alphabetical array back into hour, minute, second,
  // millisecond, microsecond, nanosecond. A change to kNames must be matched here.
  auto t = regulate_time(time_field_i64(f[0]), time_field_i64(f[3]), time_field_i64(f[5]), time_field_i64(f[2]),
                         time_field_i64(f[1]), time_field_i64(f[4]), overflow == Overflow::Reject);
  if (!t) return invalid_time_error();
  return *t;
}
#pragma GCC diagnostic pop

Result<IsoDateTime> to_temporal_date_time(Interp& interp, const JsValue& item, const JsValue& options) {
  if (item.is_string()) {
    auto parsed = parse_temporal_date_time(item.as_string().view(), {TemporalStringKind::DateTime});
    if (!parsed || !parsed->year) return range_error("invalid ISO 8601 date-time string");
    if (parsed->calendar && !is_iso8601_calendar(*parsed->calendar))
      return range_error("unsupported calendar in date-time string");
    JS_TRY(get_overflow_option(interp, options));
    IsoDateTime dt{IsoDate{*parsed->year, parsed->month, parsed->day}, {}};
    // A string with a date alone keeps the zero time, which is midnight.
    if (parsed->time) dt.time = time_of(*parsed->time);
    // The limit is tested on date and time together, so it has to wait until the time is filled
    // in.
    if (!iso_date_within_limits(dt)) return range_error(kDateTimeOutside);
    return dt;
  }
  if (!item.is_object_like()) return type_error("cannot convert value to a Temporal.PlainDateTime");
  if (auto v = temporal_value_of(interp, item)) {
    if (v->kind == TemporalKind::PlainDate || v->kind == TemporalKind::PlainDateTime) {
      JS_TRY(get_overflow_option(interp, options));
      IsoDateTime dt = v->date_time;
      // A PlainDate converts to midnight, whatever its time member holds.
      if (v->kind == TemporalKind::PlainDate) dt.time = {};
      return dt;
    }
    if (auto wall = zoned_wall_clock(*v)) {
      JS_TRY(get_overflow_option(interp, options));
      return *wall;
    }
  }
  IsoDateTime dt = JS_TRY(read_date_time_bag(interp, item, options));
  // read_date_time_bag validates the fields but does not apply the Temporal range, so its caller
  // has to.
  if (!iso_date_within_limits(dt)) return range_error(kDateTimeOutside);
  return dt;
}

// Reads calendar, fields and overflow first and only then reports a missing day, year or month.
// The result is a valid date and time that may still lie outside the representable range.
Result<IsoDateTime> read_date_time_bag(Interp& interp, const JsValue& item, const JsValue& options) {
  JS_CHECK(check_calendar_property(interp, item));
  CalendarFields f = JS_TRY(prepare_calendar_fields(interp, item, kDateTimeFields));
  Overflow overflow = JS_TRY(get_overflow_option(interp, options));
  if (!f.day) return type_error("missing required Temporal field: day");
  if (!f.year) return type_error("missing required Temporal field: year");
  int32_t month = JS_TRY(resolve_month_field(f.month, f.month_code));
  // One overflow choice governs both halves: hour 25 is brought down to 23 under constrain and is
  // an error under reject. The date is regulated first, so its error wins when both are bad.
  bool reject = overflow == Overflow::Reject;
  auto date = regulate_iso_date(saturate_i32(*f.year), month, saturate_i32(*f.day), reject);
  if (!date) return invalid_iso_date_error();
  auto time = regulate_time(time_field_i64(f.hour), time_field_i64(f.minute), time_field_i64(f.second),
                            time_field_i64(f.millisecond), time_field_i64(f.microsecond),
                            time_field_i64(f.nanosecond), reject);
  if (!time) return invalid_time_error();
  return IsoDateTime{*date, *time};
}

// A year-month is carried as an IsoDate. Strings and property bags get day 1, while an existing
// PlainYearMonth hands back its stored date unchanged.
Result<IsoDate> to_temporal_year_month(Interp& interp, const JsValue& item, const JsValue& options) {
  constexpr std::string_view kOutside = "year-month is outside the representable Temporal range";
  if (item.is_string()) {
    auto parsed = parse_temporal_date_time(item.as_string().view(), {TemporalStringKind::YearMonth});
    if (!parsed || !parsed->year) return range_error("invalid ISO 8601 year-month string");
    if (parsed->calendar && !is_iso8601_calendar(*parsed->calendar))
      return range_error("unsupported calendar in year-month string");
    JS_TRY(get_overflow_option(interp, options));
    // The check goes by year and month, not by full date: -271821-04 is a valid year-month
    // although its first day lies before the earliest PlainDate.
    if (!iso_year_month_within_limits(*parsed->year, parsed->month)) return range_error(kOutside);
    return IsoDate{*parsed->year, parsed->month, 1};
  }
  if (!item.is_object_like()) return type_error("cannot convert value to a Temporal.PlainYearMonth");
  if (auto v = temporal_value_of(interp, item); v && v->kind == TemporalKind::PlainYearMonth) {
    JS_TRY(get_overflow_option(interp, options));
    return v->date_time.date;
  }
  JS_CHECK(check_calendar_property(interp, item));
  CalendarFields f = JS_TRY(prepare_calendar_fields(interp, item, kYearMonthFields));
  Overflow overflow = JS_TRY(get_overflow_option(interp, options));
  if (!f.year) return type_error("missing required Temporal field: year");
  int32_t month = JS_TRY(resolve_month_field(f.month, f.month_code));
  auto date = regulate_iso_date(saturate_i32(*f.year), month, 1, overflow == Overflow::Reject);
  if (!date) return invalid_iso_date_error();
  // The limits are applied to the regulated month, since constraining may have changed the one
  // supplied.
  if (!iso_year_month_within_limits(date->year, date->month)) return range_error(kOutside);
  return *date;
}

// A month-day is carried as an IsoDate in 1972, a leap year, so that February 29 can be
// represented.
Result<IsoDate> to_temporal_month_day(Interp& interp, const JsValue& item, const JsValue& options) {
  if (item.is_string()) {
    auto parsed = parse_temporal_date_time(item.as_string().view(), {TemporalStringKind::MonthDay});
    // Unlike the conversions above, this one does not demand a year from the string.
    if (!parsed) return range_error("invalid ISO 8601 month-day string");
    if (parsed->calendar && !is_iso8601_calendar(*parsed->calendar))
      return range_error("unsupported calendar in month-day string");
    JS_TRY(get_overflow_option(interp, options));
    return IsoDate{1972, parsed->month, parsed->day};
  }
  if (!item.is_object_like()) return type_error("cannot convert value to a Temporal.PlainMonthDay");
  if (auto v = temporal_value_of(interp, item); v && v->kind == TemporalKind::PlainMonthDay) {
    JS_TRY(get_overflow_option(interp, options));
    return v->date_time.date;
  }
  JS_CHECK(check_calendar_property(interp, item));
  CalendarFields f = JS_TRY(prepare_calendar_fields(interp, item, kDateFields));
  Overflow overflow = JS_TRY(get_overflow_option(interp, options));
  if (!f.day) return type_error("missing required Temporal field: day");
  int32_t month = JS_TRY(resolve_month_field(f.month, f.month_code));
  // A supplied year serves only to regulate the day. February 29 with year 2021 is constrained to
  // February 28, or rejected, and the result is then moved to 1972. With no year, February 29
  // stands.
  int32_t year = f.year ? saturate_i32(*f.year) : 1972;
  auto date = regulate_iso_date(year, month, saturate_i32(*f.day), overflow == Overflow::Reject);
  if (!date) return invalid_iso_date_error();
  return IsoDate{1972, date->month, date->day};
}

// Guards the argument of the with() methods. A Temporal object is refused before its properties
// are read, so the getters below run only for other objects.
Result<void> check_with_argument(Interp& interp, const JsValue& like) {
  if (!like.is_object_like()) return type_error("with() requires an object");
  if (temporal_kind_of(interp, like)) return type_error("with() does not accept a Temporal object");
  for (std::string_view key : {"calendar", "timeZone"}) {
    JsValue v = JS_TRY(get_v(interp, like, key));
    // The test is on the value, so a property that is present but undefined is accepted.
    if (!v.is_undefined()) return type_error("with() does not accept a calendar or timeZone property");
  }
  return {};
}

// An omitted calendar is accepted. A value that is not a string is a TypeError, while a string
// naming another calendar is a RangeError.
Result<void> check_calendar_argument(const JsValue& v) {
  if (v.is_undefined()) return {};
  if (!v.is_string()) return type_error("Temporal calendar must be a string");
  if (!is_iso8601_calendar(v.as_string().view())) return range_error("unknown Temporal calendar");
  return {};
}

// Has no shortcut for undefined, unlike check_calendar_argument: the decision is left to
// check_calendar_like, and only the message is chosen here.
Result<void> check_with_calendar_argument(Interp& interp, const JsValue& v) {
  return check_calendar_like(interp, v, "unknown Temporal calendar");
}

// Subtracting from 0 keeps zero fields positive: 0 - 0.0 is +0, whereas unary minus would give -0,
// which scripts can tell apart.
DurationRecord negated_duration(const DurationRecord& d) {
  return DurationRecord{0 - d.years,        0 - d.months,       0 - d.weeks,        0 - d.days,
                        0 - d.hours,        0 - d.minutes,      0 - d.seconds,      0 - d.milliseconds,
                        0 - d.microseconds, 0 - d.nanoseconds};
}

}  // namespace js::temporal

// ---- exact times: Instants, ZonedDateTimes and their zones

#include "builtins/bigint/bigint.hpp"
#include "builtins/temporal/format.hpp"
#include "js/object.hpp"

namespace js::temporal {
namespace {

// Uses the same limits as time_field_i64 but takes a plain double, so the caller must already have
// replaced an absent field with 0.
int64_t saturate_i64_field(double v) {
  if (v >= 9.2e18) return std::numeric_limits<int64_t>::max();
  if (v <= -9.2e18) return std::numeric_limits<int64_t>::min();
  return static_cast<int64_t>(v);
}

// An offset property: a String (a primitive of any other type is refused),
// then the offset grammar.
Result<i128> to_offset_nanoseconds(Interp& interp, const JsValue& v) {
  // An object is converted through its own string conversion, which may run script. The number 5
  // then fails as a TypeError, and the string "abc" as a RangeError from the grammar.
  JsValue p = JS_TRY(to_primitive(interp, v, PrimitiveHint::String));
  if (!p.is_string()) return type_error("offset must be a string");
  auto ns = parse_offset_nanoseconds(p.as_string().view());
  if (!ns) return range_error("invalid offset");
  return *ns;
}

// Adds one partial read to the fields gathered so far. Values absent from the new part leave
// earlier ones alone, which matters because each part asks for only a few fields.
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
  // Disambiguation is validated but not kept: a zone here has one fixed offset, so a wall time is
  // neither skipped nor repeated. The three options are read alphabetically, an order scripts can
  // observe.
  JS_CHECK(check_disambiguation_option(interp, options));
  ZonedOptions o;
  o.offset = JS_TRY(get_offset_option(interp, options, OffsetOption::Reject));
  o.overflow = JS_TRY(get_overflow_option(interp, options));
  return o;
}

}  // namespace

// The cast comes before the multiplication so that the product is formed in 128 bits. An offset of
// +01:30 is 90 minutes, or 5,400,000,000,000 ns.
i128 zone_offset_ns(const TimeZone& zone) {
  return zone.kind == TimeZone::Utc ? 0 : static_cast<i128>(zone.offset_minutes) * kNsPerMinute;
}

// Turns a wall clock into an exact time by reading it as UTC and subtracting an offset.
// 1970-01-01T02:00 in zone +01:00 is 7200 s - 3600 s, so 3600 s after the epoch.
Result<i128> interpret_iso_date_time_offset(const IsoDateTime& wall, OffsetBehaviour behaviour, i128 offset_ns,
                                            const TimeZone& zone, OffsetOption option) {
  // A wall clock checked against the zone's offset must lie within 10^8
  // days of the epoch; a wall clock with no offset to check (or one that is
  // ignored) only needs its exact time in the range.
  bool in_zone = behaviour == OffsetBehaviour::Offset &&
                 (option == OffsetOption::Prefer || option == OffsetOption::Reject);
  int64_t days = epoch_days(wall.date);
  if (in_zone && (days > 100'000'000 || days < -100'000'000))
    return range_error("ZonedDateTime is outside the supported range");
  i128 u = utc_epoch_nanoseconds(wall);
  i128 z = zone_offset_ns(zone);
  // The zone's own offset is the default. It stands when no offset was supplied, when the offset
  // is ignored, for prefer, and for reject once the offsets match.
  i128 result = u - z;
  if (behaviour == OffsetBehaviour::Exact) {
    // An exact wall clock is already in UTC, so neither offset is subtracted.
    result = u;
  } else if (behaviour == OffsetBehaviour::Offset) {
    if (option == OffsetOption::Use) {
      // The supplied offset wins even when the zone disagrees. 1970-01-01T02:00 with offset +02:00
      // in zone +01:00 is the epoch itself, which that zone shows as 01:00.
      result = u - offset_ns;
    } else if (option == OffsetOption::Reject || option == OffsetOption::Prefer) {
      // The range is tested before the offsets are compared, so a time out of range is reported as
      // such and not as a mismatch.
      JS_TRY(check_zoned_date_time_range(result));
      // A fixed zone has one offset: prefer keeps it, reject needs the
      // supplied offset to be exactly that one.
      if (option == OffsetOption::Reject && offset_ns != z)
        return range_error("the supplied offset does not match the time zone");
    }
  }
  return check_zoned_date_time_range(result);
}

// Builds a sign and a magnitude of 32-bit limbs, lowest first: 2^32 + 5 becomes 5, 1. Zero gets no
// limbs and is not negative.
JsValue epoch_nanoseconds_value(i128 ns) {
  BigInt b;
  b.negative = ns < 0;
  // Converting to unsigned before negating gives the right magnitude even for the lowest i128,
  // whose signed negation would overflow.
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
  // A BigInt too large for 128 bits and one merely past the Temporal limit give the same
  // RangeError.
  if (!ns || *ns < -kMaxEpochNs || *ns > kMaxEpochNs) return epoch_nanoseconds_range_error();
  return *ns;
}

Result<i128> to_temporal_instant(Interp& interp, const JsValue& item) {
  // An Instant and a ZonedDateTime both keep their exact time in the zoned member, so neither goes
  // through text and the zone is simply dropped.
  if (auto v = temporal_value_of(interp, item);
      v && (v->kind == TemporalKind::Instant || v->kind == TemporalKind::ZonedDateTime))
    return v->zoned.epoch_ns;
  JsValue p = JS_TRY(to_primitive(interp, item, PrimitiveHint::String));
  if (!p.is_string()) return type_error("cannot convert value to a Temporal.Instant");
  auto parsed = parse_temporal_date_time(p.as_string().view(), {TemporalStringKind::Instant});
  if (!parsed || !parsed->year || !parsed->time) return range_error("invalid ISO 8601 Instant string");
  i128 offset = 0;
  // The string must fix its offset, either by a UTC designator, which leaves 0, or by a numeric
  // offset. With neither it is refused.
  if (!parsed->utc_designator) {
    auto ns = parsed->offset ? parse_offset_nanoseconds(*parsed->offset) : std::nullopt;
    if (!ns) return range_error("invalid UTC offset in Instant string");
    offset = *ns;
  }
  const ParsedTime& t = *parsed->time;
  IsoDateTime dt{{*parsed->year, parsed->month, parsed->day},
                 {t.hour, t.minute, t.second, t.millisecond, t.microsecond, t.nanosecond}};
  // 1970-01-01T01:00+01:00 gives 3600 s - 3600 s = 0. Only the result is range-checked, so a wall
  // clock slightly past the limit is accepted when its offset brings it back.
  i128 ns = utc_epoch_nanoseconds(dt) - offset;
  if (ns < -kMaxEpochNs || ns > kMaxEpochNs) return range_error("Instant is outside the supported range");
  return ns;
}

namespace {

// A ZonedDateTime property bag: its wall clock, and, when it names a zone,
// the zone and the exact time. Without a zone (allowed only when
// `require_zone` is false) the options are still read and the fields checked.
struct ZonedBag {
  IsoDateTime wall;
  // The zone and the exact time are set together or not at all, so testing the zone is enough
  // before using either.
  std::optional<TimeZone> zone;
  std::optional<i128> epoch;
};
Result<ZonedBag> read_zoned_bag(Interp& interp, const JsValue& item, const JsValue& options, bool require_zone) {
  // A property bag, its fields read alphabetically and each converted as read.
  JsValue calendar = JS_TRY(get_v(interp, item, "calendar"));
  if (!calendar.is_undefined()) JS_CHECK(check_calendar_like(interp, calendar, "unsupported calendar"));
  // The reads are split because offset and timeZone are not calendar fields but fall between them
  // alphabetically: nanosecond, offset, second, timeZone, year. Merging the groups into one call
  // would change the order getters run in.
  static constexpr CalendarField kHead[] = {CalendarField::Day,    CalendarField::Hour,
                                            CalendarField::Microsecond, CalendarField::Millisecond,
                                            CalendarField::Minute, CalendarField::Month,
                                            CalendarField::MonthCode};
  static constexpr CalendarField kNanosecond[] = {CalendarField::Nanosecond};
  static constexpr CalendarField kSecond[] = {CalendarField::Second};
  static constexpr CalendarField kYear[] = {CalendarField::Year};
  CalendarFields f = JS_TRY(prepare_calendar_fields(interp, item, kHead));
  // The monthCode's form is checked as it is read.
  if (f.month_code) {
    const std::string& c = *f.month_code;
    auto digit = [](char ch) { return ch >= '0' && ch <= '9'; };
    // This tests the form alone. "M13" and "M05L" pass here and are refused by resolve_month_field
    // after the remaining fields and the options have been read, while "M00" fails at once.
    bool shaped = (c.size() == 3 || (c.size() == 4 && c[3] == 'L')) && c[0] == 'M' && digit(c[1]) && digit(c[2]) &&
                  !(c[1] == '0' && c[2] == '0' && c.size() == 3);
    if (!shaped) return range_error("invalid monthCode");
  }
  merge_fields(f, JS_TRY(prepare_calendar_fields(interp, item, kNanosecond)));
  std::optional<i128> offset;
  JsValue offset_value = JS_TRY(get_v(interp, item, "offset"));
  // The offset is converted at once, so a bad one is reported before second, timeZone or year is
  // read.
  if (!offset_value.is_undefined()) offset = JS_TRY(to_offset_nanoseconds(interp, offset_value));
  merge_fields(f, JS_TRY(prepare_calendar_fields(interp, item, kSecond)));
  JsValue zone_value = JS_TRY(get_v(interp, item, "timeZone"));
  std::optional<TimeZone> zone;
  if (zone_value.is_undefined()) {
    if (require_zone) return type_error("missing required Temporal field: timeZone");
  } else {
    zone = JS_TRY(to_temporal_time_zone_identifier(interp, zone_value));
  }
  merge_fields(f, JS_TRY(prepare_calendar_fields(interp, item, kYear)));
  // The options come after the last field but before the checks for missing fields, so their
  // getters run even when the bag turns out to be incomplete.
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
  // Without a zone there is no exact time, and the wall clock has not been range-checked. That is
  // left to the caller.
  if (!zone) return ZonedBag{wall, std::nullopt, std::nullopt};
  if (!iso_date_within_limits(wall)) return range_error("ZonedDateTime is outside the supported range");
  // With no offset property the behaviour is Wall, and the 0 passed in its place is not used.
  i128 epoch = JS_TRY(interpret_iso_date_time_offset(wall, offset ? OffsetBehaviour::Offset : OffsetBehaviour::Wall,
                                                     offset.value_or(0), *zone, o.offset));
  return ZonedBag{wall, zone, epoch};
}

}  // namespace

Result<ZonedValue> to_temporal_zoned_date_time(Interp& interp, const JsValue& item, const JsValue& options) {
  if (item.is_string()) {
    auto parsed = parse_temporal_date_time(item.as_string().view(), {TemporalStringKind::ZonedDateTime});
    // The zone annotation is required but a time is not: without one the wall clock is midnight.
    if (!parsed || !parsed->year || !parsed->time_zone) return range_error("invalid ISO 8601 ZonedDateTime string");
    auto zone = parse_time_zone_identifier(*parsed->time_zone);
    if (!zone) return range_error("unsupported or invalid time zone in ZonedDateTime string");
    if (parsed->calendar && !is_iso8601_calendar(*parsed->calendar))
      return range_error("unsupported calendar in ZonedDateTime string");
    // The zone and calendar are settled before the options are read, so a string failing there
    // runs no option getters. The numeric offset is parsed after them.
    ZonedOptions o = JS_TRY(read_zoned_options(interp, options));
    IsoDateTime wall{{*parsed->year, parsed->month, parsed->day}, {}};
    if (parsed->time) {
      const ParsedTime& t = *parsed->time;
      wall.time = {t.hour, t.minute, t.second, t.millisecond, t.microsecond, t.nanosecond};
    }
    OffsetBehaviour behaviour = OffsetBehaviour::Wall;
    i128 offset = 0;
    // A UTC designator makes the wall clock exact. Otherwise a numeric offset is weighed by the
    // offset option, and with neither the zone alone decides.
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
    // The options cannot alter an existing ZonedDateTime, but they are still read and validated.
    JS_TRY(read_zoned_options(interp, options));
    return v->zoned;
  }
  ZonedBag bag = JS_TRY(read_zoned_bag(interp, item, options, true));
  // Both optionals are set here, because read_zoned_bag was told to require a zone and fails
  // without one.
  return ZonedValue{*bag.epoch, *bag.zone};
}

// The smallest unit takes priority over a digit count. With neither, the record keeps its
// defaults.
ExactTextPrecision exact_text_precision(std::optional<TemporalUnit> smallest, std::optional<int> digits) {
  ExactTextPrecision p;
  if (smallest) {
    p.precision = *smallest == TemporalUnit::Minute ? SecondsPrecision::Minute : SecondsPrecision::Digits;
    // Minute also ends up with 9 digits here, but its precision was set to Minute above, which
    // sets it apart from Nanosecond.
    p.digits = *smallest == TemporalUnit::Second ? 0 : *smallest == TemporalUnit::Millisecond ? 3
               : *smallest == TemporalUnit::Microsecond ? 6 : 9;
    p.step = unit_length(*smallest);
  } else if (digits) {
    p.precision = SecondsPrecision::Digits;
    p.digits = *digits;
    // Each digit left out makes the rounding step ten times larger: 3 digits means six rounds, a
    // factor of 1,000,000.
    for (int i = *digits; i < 9; ++i) p.step *= 10;
  }
  return p;
}

// Yields either a zoned reference, with wall clock, zone and exact time, or a plain date at
// midnight with no zone. In the plain case the exact time is a mere 0, so callers must look at the
// zone first.
Result<RelativeTo> to_relative_to(Interp& interp, const JsValue& v) {
  if (auto t = temporal_value_of(interp, v)) {
    if (t->kind == TemporalKind::ZonedDateTime)
      return RelativeTo{date_time_from_epoch_nanoseconds(t->zoned.zone, t->zoned.epoch_ns), t->zoned.zone,
                        t->zoned.epoch_ns};
    if (t->kind == TemporalKind::PlainDate || t->kind == TemporalKind::PlainDateTime)
      return RelativeTo{{t->date_time.date, {}}, std::nullopt, 0};
  }
  if (v.is_string()) {
    auto parsed = parse_temporal_date_time(v.as_string().view(), {TemporalStringKind::ZonedDateTime});
    // This parse only finds out whether the string names a zone. If so, the full conversion parses
    // it again and applies the offset and range rules, otherwise the string is read as a plain
    // date below.
    if (parsed && parsed->time_zone) {
      ZonedValue z = JS_TRY(to_temporal_zoned_date_time(interp, v, JsValue::undefined()));
      return RelativeTo{date_time_from_epoch_nanoseconds(z.zone, z.epoch_ns), z.zone, z.epoch_ns};
    }
  } else if (v.is_object_like()) {
    ZonedBag bag = JS_TRY(read_zoned_bag(interp, v, JsValue::undefined(), false));
    if (bag.zone) return RelativeTo{date_time_from_epoch_nanoseconds(*bag.zone, *bag.epoch), bag.zone, *bag.epoch};
    // The bag reader does not range-check a bag without a zone, so the date is checked here and
    // its time is dropped.
    IsoDate date = JS_TRY(check_date_within_limits(bag.wall.date));
    return RelativeTo{{date, {}}, std::nullopt, 0};
  }
  // Strings without a zone arrive here, and so do values that are neither strings nor objects,
  // which to_temporal_date refuses with a TypeError.
  IsoDate date = JS_TRY(to_temporal_date(interp, v, JsValue::undefined()));
  return RelativeTo{{date, {}}, std::nullopt, 0};
}

}  // namespace js::temporal
