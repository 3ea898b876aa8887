// The option readers and field conversions over script values: defaults,
// vocabularies, the order properties are read in, and their messages.
#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <span>
#include <string>

#include "builtins/temporal/options.hpp"
#include "js/engine.hpp"
#include "js/object.hpp"
#include "js/parser.hpp"

namespace js::temporal {
namespace {

// A fresh interpreter with `log` (a global array of property names read).
// A fresh interpreter. The readers run inside a script (getters are script
// functions, callable only while a script runs): `probe(v)` calls the
// reader under test with v. `log` is a global array of the property names
// a logged object was asked for.
using Reader = std::function<std::string(Interp&, const JsValue&)>;
// probe_native is a plain function with no captures, so the reader under test reaches it through
// this pointer. It refers to the `reader` parameter of Script::run, so probe may be called only
// while that call is running the program.
Reader* current_reader = nullptr;
// The reader's success or failure comes back as ordinary string text, so a reader that fails does
// not make the script throw. The test can then compare error messages like any other result.
void probe_native(Completion& result, Interp& interp, JsValue, const JsValue* args, size_t argc) {
  // A call without arguments hands the reader undefined; args[0] must not be read when argc is 0.
  result = JsValue::string((*current_reader)(interp, argc ? args[0] : JsValue::undefined()));
}

// Each test makes one Script and reuses its interpreter for many rows, so globals set by one row
// are still there for the next.
struct Script {
  Interp interp = new_interpreter();
  Script() {
    FunctionId probe = create_native_function(interp, probe_native, "probe", 1);
    define_str_property(interp.heap, *interp.global_object, "probe",
                        Property::data(JsValue::function(probe), true, false, true));
  }
  // The reader is taken by value, so the address stored in current_reader points at this parameter
  // and stays good until run returns.
  std::string run(const std::string& source, Reader reader) {
    current_reader = &reader;
    auto program = parse_program(source);
    EXPECT_TRUE(program) << source;
    // EXPECT_TRUE records a failure but lets the function go on, so this return keeps run_program
    // from dereferencing a program that failed to parse.
    if (!program) return "";
    Completion done = run_program(interp, *program);
    current_reader = nullptr;
    EXPECT_TRUE(done) << source;
    return done ? display_value(*done) : "";
  }
  // probe(options) on an object logging its reads; the reader's result, then the log.
  std::string logged(const std::string& values, Reader reader) {
    // `var` lets later calls in the same interpreter declare log and values again. The proxy
    // target is empty, so its get trap may return whatever values holds. String(k) keeps a symbol
    // key printable in join. The operands of + run left to right, so the log is joined after the
    // reader has finished its reads.
    return run("var log = []; var values = " + values +
                   "; probe(new Proxy({}, { get(t, k) { log.push(String(k)); return values[k]; } })) + ' | ' + "
                   "log.join()",
               reader);
  }
  // The text lands in argument position, where `{ ... }` parses as an object literal and `function
  // () {}` as a function expression.
  std::string with(const std::string& value, Reader reader) { return run("probe(" + value + ")", reader); }
};

// Native errors print as kind and message, such as "RangeError: invalid roundingMode". Other
// errors have no NativeError to read and fall back to debug_text.
template <class T>
std::string error_text(const Result<T>& r) {
  if (r) return "ok";
  const NativeError* n = r.error().native();
  return n ? std::string(error_kind_name(n->kind)) + ": " + n->message : r.error().debug_text();
}

// A reader's result as text: its error, or what `show` makes of its value.
template <class T, class F>
std::string outcome(const Result<T>& r, F show) {
  return r ? show(*r) : error_text(r);
}

// Enums print as their numeric values, so the expected strings depend on enumerator order. In
// units year is 0, month 1, day 3, hour 4, minute 5 and nanosecond 9; in modes floor is 1 and
// halfExpand 6. Reordering either enum changes the tables below.
std::string settings_text(const DifferenceSettings& d) {
  return std::to_string(static_cast<int>(d.largest_unit)) + "/" + std::to_string(static_cast<int>(d.smallest_unit)) +
         "/" + std::to_string(d.rounding_increment) + "/" + std::to_string(static_cast<int>(d.rounding_mode));
}

TEST(TemporalOptions, DifferenceSettingsReadInOrderAndCheckTheirRules) {
  Script s;
  // Passing true turns the rounding mode round: ceil comes back as floor, while halfExpand stays
  // 6. With no units given the result is day (3) down to nanosecond (9).
  auto since = [](Interp& interp, const JsValue& o) {
    return outcome(get_difference_settings(interp, o, true, UnitGroup::Any, TemporalUnit::Nanosecond, TemporalUnit::Day),
                   settings_text);
  };
  // Day, minute, increment 30, ceil negated to floor.
  EXPECT_EQ(s.logged("{ largestUnit: 'auto', roundingIncrement: 30, roundingMode: 'ceil', smallestUnit: 'minutes' }",
                     since),
            "3/5/30/1 | largestUnit,roundingIncrement,roundingMode,smallestUnit");
  // With the Date group an hour is refused. The default largest unit gives way to a larger
  // smallestUnit, so `smallestUnit: 'year'` yields 0/0, but an explicit largestUnit of month with
  // the same smallestUnit is an error.
  auto dates = [](Interp& interp, const JsValue& o) {
    return outcome(get_difference_settings(interp, o, false, UnitGroup::Date, TemporalUnit::Day, TemporalUnit::Day),
                   settings_text);
  };
  // Time units bring the divisor rule into play: 30 minutes passes, 60 fails because it is not
  // below 60, and 5 hours fails because 24 / 5 is not whole. Day has no such maximum, so 1e9 days
  // passes.
  auto any = [](Interp& interp, const JsValue& o) {
    return outcome(get_difference_settings(interp, o, false, UnitGroup::Any, TemporalUnit::Nanosecond, TemporalUnit::Day),
                   settings_text);
  };
  // The increment is truncated before its range check: 0.5 becomes 0 and is refused, while 1e9 +
  // 0.5 becomes 1000000000 and passes. The string '5' is converted to a number first.
  struct Case {
    const char* options;
    Reader reader;
    const char* outcome;
  } cases[] = {
      {"{ smallestUnit: 'year' }", dates, "0/0/1/3"},
      {"{ largestUnit: 'month', smallestUnit: 'year' }", dates,
       "RangeError: largestUnit cannot be smaller than smallestUnit"},
      {"{ smallestUnit: 'auto' }", dates, "RangeError: 'auto' is not a valid unit for this option"},
      {"{ largestUnit: 'AUTO' }", dates, "RangeError: invalid Temporal unit"},
      {"{ smallestUnit: 'hour' }", dates, "RangeError: Temporal unit is not allowed for this operation"},
      {"{ roundingIncrement: 0.5 }", dates, "RangeError: roundingIncrement must be between 1 and 1e9"},
      {"{ roundingIncrement: NaN }", dates, "RangeError: roundingIncrement must be between 1 and 1e9"},
      {"{ roundingIncrement: Infinity }", dates, "RangeError: roundingIncrement must be between 1 and 1e9"},
      {"{ roundingIncrement: 1e9 + 0.5 }", dates, "3/3/1000000000/3"},
      {"{ roundingIncrement: '5' }", dates, "3/3/5/3"},
      {"{ roundingMode: 'HALFEVEN' }", dates, "RangeError: invalid roundingMode"},
      {"{ roundingMode: 'halfExpand' }", since, "3/9/1/6"},
      {"5", dates, "TypeError: options must be an object or undefined"},
      // A function is an object: its properties are the options.
      {"function () {}", dates, "3/3/1/3"},
      {"Object.assign(function () {}, { largestUnit: 'month' })", dates, "1/3/1/3"},
      {"undefined", dates, "3/3/1/3"},
      {"{ smallestUnit: 'minute', roundingIncrement: 60 }", any,
       "RangeError: roundingIncrement must evenly divide and be below the smallestUnit maximum"},
      {"{ smallestUnit: 'minute', roundingIncrement: 30 }", any, "3/5/30/3"},
      {"{ smallestUnit: 'hours', roundingIncrement: 5 }", any,
       "RangeError: roundingIncrement must evenly divide and be below the smallestUnit maximum"},
      {"{ smallestUnit: 'day', roundingIncrement: 1e9 }", any, "3/3/1000000000/3"},
  };
  for (const Case& c : cases) EXPECT_EQ(s.with(c.options, c.reader), c.outcome) << c.options;
}

TEST(TemporalOptions, KeywordReadersAndDigits) {
  Script s;
  // Keywords match by exact case, so 'Reject' fails. Undefined options give the default, 0, but
  // null is a TypeError.
  auto overflow = [](Interp& i, const JsValue& o) {
    return outcome(get_overflow_option(i, o), [](Overflow v) { return std::to_string(static_cast<int>(v)); });
  };
  // The fallback is the caller's choice, here Reject, which prints as 3. Options of 5 also give
  // that fallback instead of a TypeError.
  auto offset = [](Interp& i, const JsValue& o) {
    return outcome(get_offset_option(i, o, OffsetOption::Reject), [](OffsetOption v) { return std::to_string(static_cast<int>(v)); });
  };
  auto zone_name = [](Interp& i, const JsValue& o) {
    return outcome(get_time_zone_name_option(i, o),
                   [](TimeZoneNameDisplay v) { return std::string(v.show ? "show" : "hide") + (v.critical ? "!" : ""); });
  };
  auto disambiguation = [](Interp& i, const JsValue& o) {
    auto r = check_disambiguation_option(i, o);
    return r ? std::string("ok") : error_text(r);
  };
  // The reader returns the finished annotation text, not an enum. The quotes make the empty result
  // of 'auto' visible.
  auto calendar_name = [](Interp& i, const JsValue& o) {
    return outcome(get_calendar_name_option(i, o), [](const std::string& v) { return "'" + v + "'"; });
  };
  // The number is floored, not truncated: 3.9 gives 3, but -0.5 gives -1 and falls outside 0 to 9.
  // The string '3' is refused, since 'auto' is the one string accepted.
  auto digits = [](Interp& i, const JsValue& o) {
    return outcome(get_fractional_second_digits_option(i, o),
                   [](std::optional<int> v) { return v ? std::to_string(*v) : std::string("auto"); });
  };
  auto increment = [](Interp& i, const JsValue& o) {
    return outcome(get_rounding_increment_option(i, o), [](uint64_t v) { return std::to_string(v); });
  };
  // The calendar name matches in any letter case and may be absent. A number is a TypeError, an
  // unknown name a RangeError.
  auto calendar = [](Interp& i, const JsValue& o) {
    auto r = check_calendar_property(i, o);
    return r ? std::string("ok") : error_text(r);
  };
  // The Time group refuses day, and the plural 'hours' counts as hour (4). A missing property
  // gives an empty optional, shown as "none".
  auto unit = [](Interp& i, const JsValue& o) {
    return outcome(get_temporal_unit_option(i, o, "unit", UnitGroup::Time, false),
                   [](std::optional<TemporalUnit> u) { return u ? std::to_string(static_cast<int>(*u)) : std::string("none"); });
  };
  struct Case {
    Reader reader;
    const char* options;
    const char* outcome;
  } cases[] = {
      {overflow, "undefined", "0"},
      {overflow, "{ overflow: 'reject' }", "1"},
      {overflow, "{ overflow: 'Reject' }", "RangeError: invalid overflow option"},
      {overflow, "null", "TypeError: options must be an object or undefined"},
      {offset, "{}", "3"},
      {offset, "{ offset: 'use' }", "1"},
      {offset, "{ offset: 'x' }", "RangeError: invalid offset option"},
      {offset, "5", "3"},
      {zone_name, "{ timeZoneName: 'critical' }", "show!"},
      {zone_name, "{ timeZoneName: 'never' }", "hide"},
      {zone_name, "{ timeZoneName: 'x' }", "RangeError: invalid timeZoneName option"},
      {disambiguation, "{ disambiguation: 'later' }", "ok"},
      {disambiguation, "{ disambiguation: 'x' }", "RangeError: invalid disambiguation option"},
      {calendar_name, "{ calendarName: 'critical' }", "'[!u-ca=iso8601]'"},
      {calendar_name, "{ calendarName: 'always' }", "'[u-ca=iso8601]'"},
      {calendar_name, "{ calendarName: 'auto' }", "''"},
      {calendar_name, "{ calendarName: 'x' }", "RangeError: invalid calendarName option"},
      {digits, "{ fractionalSecondDigits: 3.9 }", "3"},
      {digits, "{ fractionalSecondDigits: 'auto' }", "auto"},
      {digits, "{}", "auto"},
      {digits, "{ fractionalSecondDigits: '3' }", "RangeError: fractionalSecondDigits must be 'auto' or an integer 0-9"},
      {digits, "{ fractionalSecondDigits: -0.5 }", "RangeError: fractionalSecondDigits must be between 0 and 9"},
      {digits, "{ fractionalSecondDigits: NaN }", "RangeError: fractionalSecondDigits must be between 0 and 9"},
      {increment, "{ roundingIncrement: 2.9 }", "2"},
      {increment, "{}", "1"},
      {calendar, "{ calendar: 'ISO8601' }", "ok"},
      {calendar, "{}", "ok"},
      {calendar, "{ calendar: 'gregory' }", "RangeError: unsupported calendar"},
      {calendar, "{ calendar: 1 }", "TypeError: calendar must be a string"},
      {unit, "{ unit: 'hours' }", "4"},
      {unit, "{ unit: 'day' }", "RangeError: Temporal unit is not allowed for this operation"},
      {unit, "{ unit: 'auto' }", "RangeError: 'auto' is not a valid unit for this option"},
      {unit, "function () {}", "none"},
  };
  for (const Case& c : cases) EXPECT_EQ(s.with(c.options, c.reader), c.outcome) << c.options;
}

TEST(TemporalOptions, FieldsConvertAtOnceInListOrder) {
  Script s;
  // The lambda copies the span, not the fields it views, so the list passed in must outlive the
  // reader.
  auto fields_of = [](std::span<const CalendarField> list) {
    return [list](Interp& i, const JsValue& bag) {
      return outcome(prepare_calendar_fields(i, bag, list), [](const CalendarFields& f) {
        // Casting to an integer avoids the decimals std::to_string would add to a double; an
        // absent field prints as "-".
        auto n = [](std::optional<double> v) { return v ? std::to_string(static_cast<int64_t>(*v)) : std::string("-"); };
        return n(f.year) + " " + n(f.month) + " " + (f.month_code ? *f.month_code : "-") + " " + n(f.day) + " " + n(f.hour);
      });
    };
  };
  EXPECT_EQ(s.logged("{ day: 2.9, month: 3, monthCode: 'M03', year: -2.9 }", fields_of(kDateFields)),
            "-2 3 M03 2 - | day,month,monthCode,year");
  // A Symbol day fails before month is read.
  EXPECT_EQ(s.logged("{ day: Symbol(), month: 3 }", fields_of(kDateFields)),
            "TypeError: Cannot convert a Symbol value to a number | day");
  // The month is read and converted, then monthCode 5 fails, so year never reaches the log.
  EXPECT_EQ(s.logged("{ month: 2, monthCode: 5, year: 1 }", fields_of(kYearMonthFields)),
            "TypeError: monthCode must be a string | month,monthCode");
  // An object is accepted as a monthCode when its toString gives a string, unlike the bare number
  // 5 above.
  EXPECT_EQ(s.with("{ monthCode: { toString() { return 'M01' } } }", fields_of(kDateFields)), "- - M01 - -");
  // Truncation comes before the sign check: 0.5 becomes 0, which is not positive.
  EXPECT_EQ(s.with("{ day: 0.5 }", fields_of(kDateFields)), "RangeError: Temporal field must be a positive integer");
  EXPECT_EQ(s.with("{ hour: Infinity }", fields_of(kDateTimeFields)),
            "RangeError: Temporal value must be a finite integer");
  // A property that is present but undefined counts as absent.
  EXPECT_EQ(s.with("{ year: undefined, hour: 7.5 }", fields_of(kDateTimeFields)), "- - - - 7");
  // The sign is taken from signbit because the integer cast would turn -0 into 0 and hide it; "-0"
  // must come out as "+0". Fractions such as 1.5 are refused here, not truncated as in a field
  // bag.
  auto duration_field = [](Interp& i, const JsValue& v) {
    return outcome(to_duration_field_integer(i, v),
                   [](double d) { return std::string(std::signbit(d) ? "-" : "+") + std::to_string(static_cast<int64_t>(d)); });
  };
  auto optional_field = [](Interp& i, const JsValue& bag) {
    bool any = false;
    auto r = get_optional_integer_field(i, bag, "hour", any);
    // `any` is copied into this lambda after the reader has set it. Building the lambda before the
    // call would capture false every time.
    return outcome(r, [any](std::optional<double> v) {
      return (v ? std::to_string(static_cast<int64_t>(*v)) : std::string("none")) + (any ? " seen" : "");
    });
  };
  EXPECT_EQ(s.with("{ hour: -7.9 }", optional_field), "-7 seen");
  EXPECT_EQ(s.with("{ hour: undefined }", optional_field), "none");
  EXPECT_EQ(s.with("{ hour: NaN }", optional_field), "RangeError: Temporal value must be a finite integer");
  EXPECT_EQ(s.with("1.5", duration_field), "RangeError: Temporal.Duration field must be an integer");
  EXPECT_EQ(s.with("-0", duration_field), "+0");
  EXPECT_EQ(s.with("'12'", duration_field), "+12");
}

TEST(TemporalOptions, TimeZoneArguments) {
  Script s;
  // These calls run outside a script, which works because a string argument needs no getter.
  auto zone = [&](const char* text) { return to_temporal_time_zone_identifier(s.interp, JsValue::string(text)); };
  EXPECT_EQ(zone("2024-01-01T00:00Z")->kind, TimeZone::Utc);
  EXPECT_EQ(zone("2024-01-01T00:00+01:00")->offset_minutes, 60);
  // A bracketed zone wins over the offset before it: here UTC over +01:00, and in the next check
  // +02:00, or 120 minutes, over +01:00.
  EXPECT_EQ(zone("2024-01-01T00:00+01:00[UTC]")->kind, TimeZone::Utc);
  EXPECT_EQ(zone("2024-01-01T12:00:00+01:00[+02:00]")->offset_minutes, 120);
  std::string unsupported = "RangeError: " + std::string(kUnsupportedTimeZone);
  // A bare date names no zone. The following rows fail on a named zone, an offset with seconds,
  // which whole offset_minutes cannot hold, and the alias Etc/UTC.
  EXPECT_EQ(error_text(zone("2024-01-01")), unsupported);
  EXPECT_EQ(error_text(zone("2024-01-01T00:00[Europe/Paris]")), unsupported);
  EXPECT_EQ(error_text(zone("2024-01-01T00:00+01:00:30")), unsupported);
  EXPECT_EQ(error_text(zone("Etc/UTC")), unsupported);
  EXPECT_EQ(error_text(to_temporal_time_zone_identifier(s.interp, JsValue::null())),
            "TypeError: Temporal time zone must be a string");
  EXPECT_EQ(error_text(to_temporal_time_zone(JsValue::undefined())), "TypeError: Temporal time zone must be a string");
  // A zero offset stays an Offset zone and is not folded into Utc, even when written with a minus
  // sign.
  EXPECT_EQ(to_temporal_time_zone(JsValue::string("-00:00"))->kind, TimeZone::Offset);
}

}  // namespace
}  // namespace js::temporal
