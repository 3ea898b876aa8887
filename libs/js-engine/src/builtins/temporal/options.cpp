// Temporal options and fields read from script values. Every read happens
// when its caller asks for it, so getters run in the callers' order.
#include "builtins/temporal/options.hpp"

#include <cmath>

#include "builtins/temporal/format.hpp"
#include "builtins/temporal/grammar.hpp"
#include "builtins/temporal/iso_calendar.hpp"
#include "builtins/temporal/values.hpp"
#include "interp/eval_internal.hpp"
#include "js/object.hpp"
#include "js/value_convert.hpp"

namespace js::temporal {
namespace {

// Turns script-supplied option bags, field bags, calendars and time zones into the plain C++
// records that the Temporal builtins compute with. Keyword options pass through option_property
// and keyword, which fetch one property and turn it into text for the reader to match. A reader
// that fails returns its error at once, so later properties are not read and their getters do not
// run. Unit and increment checks rest on TemporalUnit running from the largest unit to the
// smallest, with the date units up to and including Day. No state is kept between calls.
constexpr std::string_view kOptionsType = "options must be an object or undefined";

// The property of an options value; undefined when the value is no object.
Completion option_property(Interp& interp, const JsValue& options, std::string_view name) {
  // A primitive therefore behaves like an empty options bag here; refusing it with a type error is
  // the job of check_options, which has to run first.
  if (!options.is_object_like()) return JsValue::undefined();
  return get_v(interp, options, name);
}

// The text of a keyword option, or none when it is undefined.
Result<std::optional<std::string>> keyword(Interp& interp, const JsValue& options, std::string_view name) {
  // Both the property read and the conversion to text can run script, and both finish before the
  // caller reads its next option. Only undefined counts as absent: null becomes the text "null"
  // and fails the caller's match.
  JsValue v = JS_TRY(option_property(interp, options, name));
  if (v.is_undefined()) return std::optional<std::string>();
  JsString text = JS_TRY(to_js_string(interp, v));
  return std::optional<std::string>(text.str());
}

// The increment maximum of a unit (0: none).
uint64_t increment_maximum(TemporalUnit unit) {
  // The maximum is how many of the unit make up the next larger one, and callers treat it as
  // exclusive: 30 minutes can be valid, 60 cannot.
  switch (unit) {
    case TemporalUnit::Hour: return 24;
    case TemporalUnit::Minute:
    case TemporalUnit::Second: return 60;
    case TemporalUnit::Millisecond:
    case TemporalUnit::Microsecond:
    case TemporalUnit::Nanosecond: return 1000;
    // Callers must test for 0 before comparing, because "increment >= 0" holds for each increment
    // and would refuse them all.
    default: return 0;
  }
}

}  // namespace

Result<double> to_integer_with_truncation(Interp& interp, const JsValue& v) {
  double n = JS_TRY(to_number(interp, v));
  // NaN and both infinities stop here, so later range checks and casts see finite numbers only.
  if (!std::isfinite(n)) return range_error("Temporal value must be a finite integer");
  // Adding 0.0 turns a negative zero into a positive one: -0.5 truncates to -0.0 and leaves as
  // 0.0.
  return std::trunc(n) + 0.0;
}

Result<double> to_positive_integer_with_truncation(Interp& interp, const JsValue& v) {
  double n = JS_TRY(to_integer_with_truncation(interp, v));
  // The test sees the truncated value, so 0.9 has become 0 and is refused, while 1.9 passes as 1.
  if (n <= 0) return range_error("Temporal field must be a positive integer");
  return n;
}

Result<double> to_duration_field_integer(Interp& interp, const JsValue& v) {
  double n = JS_TRY(to_number(interp, v));
  // Unlike the truncating readers, a fraction is an error: 1.5 is refused, while -3 and 2.0 pass.
  if (!std::isfinite(n) || std::trunc(n) != n) return range_error("Temporal.Duration field must be an integer");
  return n + 0.0;
}

// Fields are read in the order of the list, each one fetched and converted before the next is
// touched, so the caller's list decides the order in which script sees the reads.
Result<CalendarFields> prepare_calendar_fields(Interp& interp, const JsValue& bag, std::span<const CalendarField> list) {
  // Indexed by the numeric value of CalendarField, so the names must stay in the order of the
  // enumerators.
  static constexpr std::string_view kNames[10] = {"year",   "month",  "monthCode",   "day",         "hour",
                                                  "minute", "second", "millisecond", "microsecond", "nanosecond"};
  CalendarFields f;
  for (CalendarField code : list) {
    JsValue v = JS_TRY(get_v(interp, bag, kNames[static_cast<int>(code)]));
    // An undefined property leaves its field as default-constructed, which is not an error here;
    // requiring a field is left to the caller.
    if (v.is_undefined()) continue;
    switch (code) {
      case CalendarField::MonthCode: {
        // Converted at once: a primitive that is not a String is refused.
        JsValue p = JS_TRY(to_primitive(interp, v, PrimitiveHint::String));
        if (!p.is_string()) return type_error("monthCode must be a string");
        f.month_code = p.as_string().str();
        // Its form is checked as it is read; whether the calendar has it, later.
        const std::string& c = *f.month_code;
        auto digit = [](char ch) { return ch >= '0' && ch <= '9'; };
        // The length test comes first so that the indexing stays in bounds. Accepted is M, two
        // digits and an optional L: "M05" and "M05L" pass, "M5" and "m05" fail. "M00" is refused
        // but "M00L" is not, and "M13" passes because only the form is tested.
        if ((c.size() != 3 && c.size() != 4) || c[0] != 'M' || !digit(c[1]) || !digit(c[2]) ||
            (c.size() == 4 && c[3] != 'L') || (c.size() == 3 && c[1] == '0' && c[2] == '0'))
          return range_error("invalid monthCode");
        break;
      }
      // Month and day must be at least 1, but no upper bound is applied here: month 13 is stored
      // as given.
      case CalendarField::Month: f.month = JS_TRY(to_positive_integer_with_truncation(interp, v)); break;
      case CalendarField::Day: f.day = JS_TRY(to_positive_integer_with_truncation(interp, v)); break;
      // Zero and negative values are kept for the year and for the time fields below, so an hour
      // of -1 or 25 still has to be regulated or refused later.
      case CalendarField::Year: f.year = JS_TRY(to_integer_with_truncation(interp, v)); break;
      case CalendarField::Hour: f.hour = JS_TRY(to_integer_with_truncation(interp, v)); break;
      case CalendarField::Minute: f.minute = JS_TRY(to_integer_with_truncation(interp, v)); break;
      case CalendarField::Second: f.second = JS_TRY(to_integer_with_truncation(interp, v)); break;
      case CalendarField::Millisecond: f.millisecond = JS_TRY(to_integer_with_truncation(interp, v)); break;
      case CalendarField::Microsecond: f.microsecond = JS_TRY(to_integer_with_truncation(interp, v)); break;
      case CalendarField::Nanosecond: f.nanosecond = JS_TRY(to_integer_with_truncation(interp, v)); break;
    }
  }
  return f;
}

Result<std::optional<double>> get_optional_integer_field(Interp& interp, const JsValue& bag, std::string_view name,
                                                         bool& any) {
  JsValue v = JS_TRY(get_v(interp, bag, name));
  if (v.is_undefined()) return std::optional<double>();
  // The flag is only ever raised, never cleared, so a caller can start it at false, pass it
  // through several reads and learn whether at least one field was present.
  any = true;
  return std::optional<double>(JS_TRY(to_integer_with_truncation(interp, v)));
}

// Works like get_optional_integer_field but refuses fractions instead of truncating them.
Result<std::optional<double>> get_duration_field(Interp& interp, const JsValue& bag, std::string_view name, bool& any) {
  JsValue v = JS_TRY(get_v(interp, bag, name));
  if (v.is_undefined()) return std::optional<double>();
  any = true;
  return std::optional<double>(JS_TRY(to_duration_field_integer(interp, v)));
}

Result<void> check_options(const JsValue& options) {
  // Undefined is accepted because option_property then yields undefined for each name, which gives
  // the defaults.
  if (options.is_undefined() || options.is_object_like()) return {};
  return type_error(kOptionsType);
}

Result<std::optional<TemporalUnit>> get_temporal_unit_option(Interp& interp, const JsValue& options,
                                                             std::string_view name, UnitGroup group,
                                                             bool auto_allowed) {
  auto text = JS_TRY(keyword(interp, options, name));
  if (!text) return std::optional<TemporalUnit>();
  if (*text == "auto") {
    // "auto" and an absent option both come back as no value, so the caller applies the same
    // fallback to either.
    if (auto_allowed) return std::optional<TemporalUnit>();
    return range_error("'auto' is not a valid unit for this option");
  }
  TemporalUnit unit = parse_temporal_unit(*text);
  if (unit == TemporalUnit::None) return range_error("invalid Temporal unit");
  // Larger units have smaller enumerators, so Day and everything before it are date units.
  // UnitGroup::Any matches neither clause below and lets both kinds through.
  bool date_unit = unit <= TemporalUnit::Day;
  if ((group == UnitGroup::Date && !date_unit) || (group == UnitGroup::Time && date_unit))
    return range_error("Temporal unit is not allowed for this operation");
  return std::optional<TemporalUnit>(unit);
}

bool unit_in_group(TemporalUnit unit, UnitGroup group) {
  bool date_unit = unit <= TemporalUnit::Day;
  // Outside Any, the two truth values must agree: Hour with the Time group compares false with
  // false and is allowed, Hour with the Date group compares true with false and is refused.
  return group == UnitGroup::Any || (group == UnitGroup::Date) == date_unit;
}

Result<Overflow> get_overflow_option(Interp& interp, const JsValue& options) {
  // Runs before the read, so a primitive gives a type error instead of silently meaning
  // "constrain".
  JS_CHECK(check_options(options));
  auto text = JS_TRY(keyword(interp, options, "overflow"));
  if (!text || *text == "constrain") return Overflow::Constrain;
  if (*text == "reject") return Overflow::Reject;
  return range_error("invalid overflow option");
}

Result<RoundingMode> get_rounding_mode_option(Interp& interp, const JsValue& options, RoundingMode fallback) {
  auto text = JS_TRY(keyword(interp, options, "roundingMode"));
  if (!text) return fallback;
  RoundingMode mode = parse_rounding_mode(*text);
  if (mode == RoundingMode::None) return range_error("invalid roundingMode");
  return mode;
}

// The increment is truncated first and then checked, so 1e9 + 0.5 is 1e9.
Result<uint64_t> get_rounding_increment_option(Interp& interp, const JsValue& options) {
  JsValue v = JS_TRY(option_property(interp, options, "roundingIncrement"));
  if (v.is_undefined()) return uint64_t{1};
  double n = JS_TRY(to_number(interp, v));
  // NaN has to be caught here: both comparisons of the range check below are false for it, and it
  // would reach the integer cast.
  if (!std::isfinite(n)) return range_error("roundingIncrement must be between 1 and 1e9");
  double i = std::trunc(n);
  // Checked after truncation, so 0.9 is refused as 0. The result is at least 1, which lets later
  // code use it as a divisor.
  if (i < 1 || i > 1e9) return range_error("roundingIncrement must be between 1 and 1e9");
  return static_cast<uint64_t>(i);
}

RoundingMode negate_rounding_mode(RoundingMode mode) {
  // Rounding a value and then flipping its sign equals rounding the flipped value in the mirrored
  // mode: ceil(-1.5) is -1, and floor(1.5) is 1. Modes that treat both signs alike, such as Trunc,
  // need no change.
  switch (mode) {
    case RoundingMode::Ceil: return RoundingMode::Floor;
    case RoundingMode::Floor: return RoundingMode::Ceil;
    case RoundingMode::HalfCeil: return RoundingMode::HalfFloor;
    case RoundingMode::HalfFloor: return RoundingMode::HalfCeil;
    default: return mode;
  }
}

Result<DifferenceSettings> get_difference_settings(Interp& interp, const JsValue& options, bool negate,
                                                   UnitGroup group, TemporalUnit fallback_smallest,
                                                   TemporalUnit default_largest) {
  JS_CHECK(check_options(options));
  // Both units are read before either is checked against the group.
  auto largest = JS_TRY(get_temporal_unit_option(interp, options, "largestUnit", UnitGroup::Any, true));
  // The reads go largestUnit, roundingIncrement, roundingMode, smallestUnit. Script can observe
  // this order through getters, so checks that need several options wait until all four are read.
  uint64_t increment = JS_TRY(get_rounding_increment_option(interp, options));
  RoundingMode mode = JS_TRY(get_rounding_mode_option(interp, options, RoundingMode::Trunc));
  if (negate) mode = negate_rounding_mode(mode);
  auto smallest_opt = JS_TRY(get_temporal_unit_option(interp, options, "smallestUnit", UnitGroup::Any, false));
  // Only units the script named are tested; the fallbacks supplied by the caller are not.
  for (const auto& u : {largest, smallest_opt})
    if (u && !unit_in_group(*u, group)) return range_error("Temporal unit is not allowed for this operation");
  TemporalUnit smallest = smallest_opt.value_or(fallback_smallest);
  // The default grows with smallestUnit: with a default of Day and a smallestUnit of "week", the
  // largest unit becomes Week, and the check below does not fail over a unit the script never
  // gave.
  TemporalUnit largest_unit = largest.value_or(larger_unit(default_largest, smallest));
  if (largest_unit > smallest) return range_error("largestUnit cannot be smaller than smallestUnit");
  uint64_t maximum = increment_maximum(smallest);
  // For hours the maximum is 24: 8 divides it and passes, 5 leaves 4 and fails, and 24 itself is
  // too large. Date units have no maximum and skip the test.
  if (maximum != 0 && (increment >= maximum || maximum % increment != 0))
    return range_error("roundingIncrement must evenly divide and be below the smallestUnit maximum");
  return DifferenceSettings{increment, smallest, largest_unit, mode};
}

Result<void> check_calendar_property(Interp& interp, const JsValue& item) {
  // A Temporal object passes without its "calendar" property being read, so no getter runs for it.
  if (item.is_object() && interp.heap.at(item.as_object()).data_as<slot::Temporal>()) return {};
  JsValue v = JS_TRY(get_v(interp, item, "calendar"));
  // A bag without a calendar is taken as ISO 8601.
  if (v.is_undefined()) return {};
  return check_calendar_like(interp, v, "unsupported calendar");
}

Result<void> check_calendar_like(Interp& interp, const JsValue& v, std::string_view unknown) {
  if (auto kind = temporal_kind_of(interp, v)) {
    // These kinds are accepted as they are. Other Temporal objects, such as a duration, go on to
    // the string test and give a type error.
    if (*kind == TemporalKind::PlainDate || *kind == TemporalKind::PlainDateTime ||
        *kind == TemporalKind::PlainYearMonth || *kind == TemporalKind::PlainMonthDay ||
        *kind == TemporalKind::ZonedDateTime)
      return {};
  }
  if (!v.is_string()) return type_error("calendar must be a string");
  std::string_view text = v.as_string().view();
  if (is_iso8601_calendar(text)) return {};
  // A Temporal string names its calendar by its annotation, iso8601 without one.
  auto parsed = parse_temporal_date_time(text, {TemporalStringKind::ZonedDateTime, TemporalStringKind::DateTime,
                                                TemporalStringKind::Instant, TemporalStringKind::Time,
                                                TemporalStringKind::MonthDay, TemporalStringKind::YearMonth});
  // A date string without a calendar annotation passes, as does one annotated with iso8601; one
  // naming another calendar gets the caller's message.
  if (parsed && (!parsed->calendar || is_iso8601_calendar(*parsed->calendar))) return {};
  return range_error(unknown);
}

Result<OffsetOption> get_offset_option(Interp& interp, const JsValue& options, OffsetOption fallback) {
  auto text = JS_TRY(keyword(interp, options, "offset"));
  if (!text) return fallback;
  if (*text == "prefer") return OffsetOption::Prefer;
  if (*text == "use") return OffsetOption::Use;
  if (*text == "ignore") return OffsetOption::Ignore;
  if (*text == "reject") return OffsetOption::Reject;
  return range_error("invalid offset option");
}

Result<TimeZoneNameDisplay> get_time_zone_name_option(Interp& interp, const JsValue& options) {
  auto text = JS_TRY(keyword(interp, options, "timeZoneName"));
  // The first flag is set unless the word is "never", the second only for "critical".
  if (!text || *text == "auto") return TimeZoneNameDisplay{true, false};
  if (*text == "never") return TimeZoneNameDisplay{false, false};
  if (*text == "critical") return TimeZoneNameDisplay{true, true};
  return range_error("invalid timeZoneName option");
}

Result<void> check_disambiguation_option(Interp& interp, const JsValue& options) {
  JS_CHECK(check_options(options));
  auto text = JS_TRY(keyword(interp, options, "disambiguation"));
  // The word is only validated and not handed back, so the caller cannot tell the four accepted
  // words apart.
  if (!text || *text == "compatible" || *text == "earlier" || *text == "later" || *text == "reject") return {};
  return range_error("invalid disambiguation option");
}

Result<std::optional<int>> get_fractional_second_digits_option(Interp& interp, const JsValue& options) {
  JsValue v = JS_TRY(option_property(interp, options, "fractionalSecondDigits"));
  if (v.is_undefined()) return std::optional<int>();
  // Only real numbers take this branch; the string "3" is handled as text below and refused.
  if (v.is_number()) {
    // Floor rather than truncation matters below zero: -0.5 becomes -1 and is refused, where
    // truncation would give 0. 2.9 becomes 2.
    double n = std::floor(v.as_number());
    // Written as a negated range so that NaN, which fails both comparisons, is refused before the
    // cast.
    if (!(n >= 0 && n <= 9)) return range_error("fractionalSecondDigits must be between 0 and 9");
    return std::optional<int>(static_cast<int>(n));
  }
  JsString text = JS_TRY(to_js_string(interp, v));
  if (text.view() == "auto") return std::optional<int>();
  return range_error("fractionalSecondDigits must be 'auto' or an integer 0-9");
}

Result<std::string> get_calendar_name_option(Interp& interp, const JsValue& options) {
  JS_CHECK(check_options(options));
  auto text = JS_TRY(keyword(interp, options, "calendarName"));
  if (!text || *text == "auto" || *text == "never") return std::string();
  // The result is the annotation text itself, ready to append; the "!" in the next form marks it
  // as critical.
  if (*text == "always") return std::string("[u-ca=iso8601]");
  if (*text == "critical") return std::string("[!u-ca=iso8601]");
  return range_error("invalid calendarName option");
}

Result<TimeZone> to_temporal_time_zone(const JsValue& value) {
  // Takes a bare identifier only. Date-time strings and ZonedDateTime objects, which
  // to_temporal_time_zone_identifier accepts, fail here.
  if (!value.is_string()) return type_error("Temporal time zone must be a string");
  auto zone = parse_time_zone_identifier(value.as_string().view());
  if (!zone) return range_error(kUnsupportedTimeZone);
  return *zone;
}

Result<TimeZone> to_temporal_time_zone_identifier(Interp& interp, const JsValue& value) {
  if (auto v = temporal_value_of(interp, value); v && v->kind == TemporalKind::ZonedDateTime) return v->zoned.zone;
  if (!value.is_string()) return type_error("Temporal time zone must be a string");
  std::string_view text = value.as_string().view();
  // The bare identifier is tried first; only text that is not one is parsed as a whole date-time
  // string.
  if (auto zone = parse_time_zone_identifier(text)) return *zone;
  auto parsed = parse_temporal_date_time(text, {TemporalStringKind::ZonedDateTime, TemporalStringKind::DateTime,
                                                TemporalStringKind::Instant, TemporalStringKind::Time,
                                                TemporalStringKind::YearMonth, TemporalStringKind::MonthDay});
  if (!parsed) return range_error(kUnsupportedTimeZone);
  std::optional<TimeZone> zone;
  // The named zone wins over the Z designator, and that over a numeric offset. The choice goes by
  // presence, so a named zone that cannot be parsed does not fall back to the offset beside it.
  if (parsed->time_zone) zone = parse_time_zone_identifier(*parsed->time_zone);
  else if (parsed->utc_designator) zone = TimeZone{TimeZone::Utc, 0};
  else if (parsed->offset) zone = parse_time_zone_identifier(*parsed->offset);
  // Reached both by a string that carries no zone information and by one whose chosen zone was not
  // accepted.
  if (!zone) return range_error(kUnsupportedTimeZone);
  return *zone;
}

Result<RoundTo> read_round_to(Interp& interp, const JsValue& round_to) {
  if (round_to.is_undefined()) return type_error("round() requires a smallestUnit or options");
  RoundTo r;
  std::string unit_text;
  if (round_to.is_string()) {
    // The string shorthand sets the unit alone; increment and mode keep the defaults of RoundTo.
    unit_text = round_to.as_string().str();
  } else if (round_to.is_object_like()) {
    // smallestUnit is read last although it is required, so a bad increment or mode is reported
    // before a missing unit.
    r.increment = JS_TRY(get_rounding_increment_option(interp, round_to));
    r.mode = JS_TRY(get_rounding_mode_option(interp, round_to, RoundingMode::HalfExpand));
    JsValue v = JS_TRY(get_v(interp, round_to, "smallestUnit"));
    if (v.is_undefined()) return range_error("round() requires a smallestUnit");
    unit_text = JS_TRY(to_js_string(interp, v)).str();
  } else {
    return type_error("round() argument must be a string or an options object");
  }
  r.unit = parse_temporal_unit(unit_text);
  // Any known unit passes, even a year; whether it suits a time rounding is decided by
  // check_time_round_to.
  if (r.unit == TemporalUnit::None) return range_error("invalid smallestUnit");
  return r;
}

Result<void> check_time_round_to(const RoundTo& r, bool allow_day) {
  if (!allow_day && r.unit <= TemporalUnit::Day) return range_error("smallestUnit must be a time unit");
  // Day itself gets this far only when allow_day is set; this refuses the units larger than a day.
  if (r.unit < TemporalUnit::Day) return range_error("smallestUnit must be a time unit or day");
  // Day is settled here because its maximum is 0, and the comparison below would refuse even an
  // increment of 1.
  if (r.unit == TemporalUnit::Day) {
    if (r.increment != 1) return range_error("a day rounding increment must be 1");
    return {};
  }
  uint64_t max = increment_maximum(r.unit);
  // For minutes the maximum is 60: 15 passes, 45 leaves 15 and fails, and 60 is refused as not
  // below the maximum. The increment must not be 0, which get_rounding_increment_option guarantees
  // for the values it reads.
  if (r.increment >= max || max % r.increment != 0)
    return range_error("roundingIncrement must evenly divide the unit maximum");
  return {};
}

}  // namespace js::temporal
