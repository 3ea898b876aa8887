// Dates: the day arithmetic, the one text Date reads (and the two it reads
// back) and the five it writes, and the behaviours where node's own
// choices differ from this engine's (its fallback parser, the order in
// which setters read the date); the rest is in the node differential corpus
// (tests/date/corpus/date_*.js).
#include <cmath>
#include <string>

#include "../script_table.hpp"
#include "builtins/date/date.hpp"

namespace js::test {
namespace {

using namespace js::date;

// Months and weekdays count from zero here, while dates count from one: month 1 is February and
// weekday 0 is Sunday.
TEST(DateTime, ClipAndComponents) {
  // The limit is 100,000,000 days of 86,400,000 ms on either side of the epoch. It is inclusive,
  // and 8.64e15 + 1 is still exact in a double, so the next check really tests one millisecond
  // past it.
  EXPECT_EQ(time_clip(8.64e15), 8.64e15);
  EXPECT_TRUE(std::isnan(time_clip(8.64e15 + 1)));
  EXPECT_TRUE(std::isnan(time_clip(INFINITY)));
  // Negative zero compares equal to zero, so only the sign bit can show that the clip normalises
  // it.
  EXPECT_FALSE(std::signbit(time_clip(-0.0)));
  EXPECT_EQ(time_clip(1.9), 1);
  // The fraction is cut toward zero; rounding down would give -2.
  EXPECT_EQ(time_clip(-1.9), -1);
  EXPECT_EQ(make_date(make_day(2020, 1, 29), 0), 1582934400000);
  // A month outside 0 to 11 carries into the year: month -1 of 2020 is December 2019 and month 12
  // is January 2021. Date 0 likewise means the last day of the month before.
  EXPECT_EQ(make_date(make_day(2020, -1, 1), 0), make_date(make_day(2019, 11, 1), 0));
  EXPECT_EQ(make_date(make_day(2020, 12, 1), 0), make_date(make_day(2021, 0, 1), 0));
  EXPECT_EQ(make_date(make_day(2020, 0, 0), 0), make_date(make_day(2019, 11, 31), 0));
  // A month this large may be refused by make_day itself or only by the final clip; either is
  // accepted as long as no finite time comes out.
  EXPECT_TRUE(std::isnan(make_day(2000, 7e25, 1)) || std::isnan(time_clip(make_date(make_day(2000, 7e25, 1), 0))));
  // Zero and negative years follow the same 4/100/400 rule: -4 is a leap year, while -100 divides
  // by 100 but not by 400.
  EXPECT_TRUE(is_leap_year(2000) && is_leap_year(0) && is_leap_year(-4) && !is_leap_year(1900) && !is_leap_year(-100));
  // One millisecond before the epoch belongs to 1969, so the day split has to round down;
  // truncating -1 / 86,400,000 would give day 0 and 1970.
  EXPECT_EQ(year_from_time(-1), 1969);
  Fields f = fields_of(951868800000);  // 2000-03-01
  EXPECT_EQ(f.month, 2);
  EXPECT_EQ(f.date, 1);
  EXPECT_EQ(fields_of(0).weekday, 4);
  Fields low = fields_of(-8.64e15);
  EXPECT_EQ(low.year, -271821);
  EXPECT_EQ(low.month, 3);
  EXPECT_EQ(low.date, 20);
  EXPECT_EQ(low.weekday, 2);
  // The integer split agrees with the standard's floating-point formulas
  // across the range.
  for (double t = -8.64e15; t <= 8.64e15; t += 8.64e15 / 997 + 12345.678) {
    // The step is about 8.67e12 ms, giving roughly two thousand samples. Its odd remainder moves
    // the time of day from sample to sample, and the clip drops the fraction so that the round
    // trip can be compared exactly.
    double tv = time_clip(t);
    Fields g = fields_of(tv);
    double y = g.year;
    EXPECT_EQ(make_date(make_day(y, g.month, g.date), make_time(g.hour, g.minute, g.second, g.ms)), tv) << tv;
    // Day 0 was a Thursday, hence the 4. fmod keeps the sign of its dividend, so 7 is added and
    // the remainder taken again: day -5 gives -1, then 6, a Saturday.
    EXPECT_EQ(g.weekday, static_cast<int>(std::fmod(std::fmod(day(tv) + 4, 7) + 7, 7))) << tv;
  }
}

// Text without an offset is read as UTC, and an offset is subtracted: midnight at +01:00 is
// 3,600,000 ms earlier than midnight UTC. Hour 24 is accepted only as the exact end of a day, so
// T24:00 lands on the next midnight and 24:00:01 is refused.
TEST(DateText, ParsesTheFormatAndItsOwnTexts) {
  struct Case {
    const char* text;
    double value;  // NaN: refused
  } cases[] = {
      {"1970", 0},
      {"2020-01-01", 1577836800000},
      {"2020-01-01T00:00:00.000+01:00", 1577833200000},
      {"2020T10:00Z", 1577872800000},
      {"2020-06", 1590969600000},
      {"2020-01-01T24:00", 1577923200000},
      {"+275760-09-13T00:00:00.000Z", 8.64e15},
      {"-271821-04-20T00:00:00.000Z", -8.64e15},
      {"-000001-01-01T00:00:00Z", -62198755200000},
      {"0000-01-01T00:00:00Z", -62167219200000},
      // What toString and toUTCString write, read back.
      {"Thu Jan 01 1970 00:00:00 GMT+0000 (Coordinated Universal Time)", 0},
      {"Thu Jan 01 1970 01:00:00 GMT+0100", 0},
      {"Thu, 01 Jan 1970 00:00:00 GMT", 0},
      {"Fri, 01 Jan -0001 00:00:00 GMT", -62198755200000},
      {"Tue Apr 20 -271821 00:00:00 GMT+0000 (Coordinated Universal Time)", -8.64e15},
      {"Sat, 13 Sep 275760 00:00:00 GMT", 8.64e15},
      {"Sat Jan 01 0000 00:00:00 GMT+0000 (Coordinated Universal Time)", -62167219200000},
      // Refused.
      {"", NAN},
      {"-000000-01-01T00:00:00Z", NAN},
      {"+275760-09-13T00:00:00.001Z", NAN},
      {"2021-02-29", NAN},
      {"2020-13-01", NAN},
      {"2020-01-00", NAN},
      {"2020-01-01T10", NAN},
      {"2020-01-01T10:00:00.1Z", NAN},
      {"2020-01-01t10:00Z", NAN},
      {"2020-01-01T10:00z", NAN},
      {"2020-01-01 10:00", NAN},
      {" 2020-01-01", NAN},
      {"2020-01-01Z", NAN},
      {"2020-01-01T10:00+0100", NAN},
      {"2020-01-01T10:00+24:00", NAN},
      {"2020-01-01T24:00:01", NAN},
      {"+12345-01-01", NAN},
      {"2020-1-01", NAN},
      {"Jan 1 2020", NAN},
      {"Thu, 01 Jan -0000 00:00:00 GMT", NAN},
      {"Thu, 01 Jan 70 00:00:00 GMT", NAN},
      {"Thu Jan 01 1970 00:00:00 GMT", NAN},
      {"Thu Jan 01 1970 00:00:00 GMT+0000 (Coordinated", NAN},
      {"Thu Feb 30 1970 00:00:00 GMT+0000", NAN},
  };
  for (const Case& c : cases) {
    double v = parse_date(c.text);
    // NaN is unequal to itself, so the refused rows need their own test; EXPECT_EQ would fail even
    // on the right answer.
    if (std::isnan(c.value)) EXPECT_TRUE(std::isnan(v)) << c.text << " gave " << v;
    else EXPECT_EQ(v, c.value) << c.text;
  }
}

TEST(DateText, WritesTheFiveForms) {
  EXPECT_EQ(*format_iso_string(-1), "1969-12-31T23:59:59.999Z");
  // ISO years outside 0 to 9999 take a sign and six digits; year 10000 below is the first to need
  // the plus.
  EXPECT_EQ(*format_iso_string(8.64e15), "+275760-09-13T00:00:00.000Z");
  EXPECT_EQ(*format_iso_string(-8.64e15), "-271821-04-20T00:00:00.000Z");
  EXPECT_EQ(*format_iso_string(-62198755200000), "-000001-01-01T00:00:00.000Z");
  EXPECT_EQ(*format_iso_string(253402300800000), "+010000-01-01T00:00:00.000Z");
  // The ISO form has no text for an invalid time and returns an empty result, so callers must test
  // it before dereferencing. The other four return "Invalid Date".
  EXPECT_FALSE(format_iso_string(NAN));
  // This form pads the year to four digits after the sign, giving -0001 where ISO writes -000001.
  EXPECT_EQ(format_utc_string(-62198755200000), "Fri, 01 Jan -0001 00:00:00 GMT");
  EXPECT_EQ(format_utc_string(NAN), "Invalid Date");
  EXPECT_EQ(format_date_part(-8.64e15), "Tue Apr 20 -271821");
  EXPECT_EQ(format_date_part(-61851600000000), "Fri Jan 01 0010");
  EXPECT_EQ(format_time_part(0), "00:00:00 GMT+0000 (Coordinated Universal Time)");
  EXPECT_EQ(format_time_part(NAN), "Invalid Date");
  EXPECT_EQ(to_date_string(0), "Thu Jan 01 1970 00:00:00 GMT+0000 (Coordinated Universal Time)");
  EXPECT_EQ(to_date_string(NAN), "Invalid Date");
}

TEST(DateBuiltins, ClockOrderAndConsole) {
  // Each row is a script, its expected result and, optionally, the console lines it prints. The
  // first two rows depend on a clock that stands at 0. In the setTime row, a log without a leading
  // 1 shows that valueOf never ran. An invalid date makes toISOString throw, yet console.log
  // prints it as Invalid Date.
  check_scripts({
      {"Date.now() + new Date().getTime()", "0"},
      {"Date(2020, 1, 2)", "Thu Jan 01 1970 00:00:00 GMT+0000 (Coordinated Universal Time)"},
      // A setter reads the date before it converts its arguments.
      {"var d = new Date(5000); d.setSeconds({ valueOf() { d.setTime(0); return 1 } }); d.getTime()", "1000"},
      // setTime checks its receiver before it converts.
      {"var log = []; try { Date.prototype.setTime.call({}, { valueOf() { log.push(1); return 1 } }) }"
       " catch (e) { log.push(e.message) } log.join()",
       "this is not a Date object"},
      {"Date.parse(new Date(-62198755200000).toString()) === -62198755200000", "true"},
      {"new Date(-62198755200000).toDateString()", "Fri Jan 01 -0001"},
      {"try { new Date(NaN).toISOString() } catch (e) { e.name + ': ' + e.message }",
       "RangeError: Invalid time value"},
      {"try { Date.prototype.toJSON.call({ toISOString: 1 }) } catch (e) { e.message }", "toISOString is not a function"},
      {"try { Date.prototype[Symbol.toPrimitive].call(1, 'number') } catch (e) { e.message }",
       "Date.prototype[Symbol.toPrimitive] called on a non-object"},
      {"try { new Date(0)[Symbol.toPrimitive]('NUMBER') } catch (e) { e.message }",
       "Invalid hint to Date[Symbol.toPrimitive]"},
      {"try { Date.prototype[Symbol.toPrimitive].call({ valueOf: null, toString: null }, 'number') }"
       " catch (e) { e.message }",
       "Cannot convert Date to a primitive value"},
      {"var f = function () {}; f.valueOf = () => 9; Date.prototype[Symbol.toPrimitive].call(f, 'number')", "9"},
      {"console.log(new Date(0), [new Date(NaN)], { d: new Date(8.64e15) })", "undefined",
       {"1970-01-01T00:00:00.000Z [ Invalid Date ] { d: +275760-09-13T00:00:00.000Z }"}},
  });
}

}  // namespace
}  // namespace js::test
