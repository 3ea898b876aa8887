// Temporal.PlainDate, PlainDateTime, PlainYearMonth and PlainMonthDay as
// scripts see them: results at the edges of the calendar and the range,
// the order in which bags and options are read, and each message.
#include <gtest/gtest.h>

#include "../script_table.hpp"

namespace js::test {
namespace plain_types {

// The expression is placed as a statement inside a try block, so it may hold several statements,
// such as a `var` followed by a call. If nothing is thrown the script gives 'no error', which
// makes a missing exception show up as a plain mismatch. Callers pass .c_str() of the returned
// temporary; that pointer is good until the whole check_scripts call ends and must not be kept
// longer.
std::string caught(const std::string& expr) {
  // The arrow function keeps any `var` in the expression out of the global scope. Both name and
  // message are joined, so a row pins the error type as well as its exact wording.
  return "(() => { try { " + expr + "; return 'no error'; } catch (e) { return e.name + ': ' + e.message; } })()";
}

// The constructor and from() treat bad dates differently. The constructor truncates its numbers,
// so (2020.7, 1.9, 5.2) is 2020-01-05, but refuses 30 February; a missing day turns into NaN and
// fails as not finite. from() clamps by default: month 13 becomes 12 and 31 February 2021 becomes
// the 28th, unless overflow is 'reject'. The first representable day is -271821-04-19, so the 18th
// is refused. Years outside 0 to 9999 print with a sign and six digits.
TEST(TemporalPlainDate, ConstructionAndConversion) {
  // Required fields are checked in the order day, year, month, so {} complains about day and {day:
  // 1} about year. A PlainYearMonth passed to from() is read like a bag and lacks a day. 'm02'
  // fails as malformed, while 'M02L' is well formed but names a leap month ISO 8601 does not have.
  // The getter row fixes the read order, with overflow after the fields, and a bogus overflow is
  // refused even when the date is a string that needs no clamping.
  check_scripts({
      {"new Temporal.PlainDate(2020.7, 1.9, 5.2).toString()", "2020-01-05"},
      {"new Temporal.PlainDate(2020, 1, 1, 'ISO8601').calendarId", "iso8601"},
      {caught("new Temporal.PlainDate(2020, 2, 30)").c_str(), "RangeError: invalid ISO date"},
      {caught("new Temporal.PlainDate(2020, 1)").c_str(), "RangeError: Temporal value must be a finite integer"},
      {caught("new Temporal.PlainDate(2020, 1, 1, 'gregory')").c_str(), "RangeError: unknown Temporal calendar"},
      {caught("new Temporal.PlainDate(2020, 1, 1, 1)").c_str(), "TypeError: Temporal calendar must be a string"},
      {caught("new Temporal.PlainDate(-271821, 4, 18)").c_str(),
       "RangeError: date is outside the representable Temporal range"},
      {"[new Temporal.PlainDate(12345, 1, 1), new Temporal.PlainDate(-1, 1, 1), new Temporal.PlainDate(0, 1, 1)]"
       ".map(String).join()",
       "+012345-01-01,-000001-01-01,0000-01-01"},
      {"Temporal.PlainDate.from({year: 2021, month: 2, day: 31}).toString()", "2021-02-28"},
      {caught("Temporal.PlainDate.from({year: 2021, month: 2, day: 31}, {overflow: 'reject'})").c_str(),
       "RangeError: invalid ISO date"},
      {"Temporal.PlainDate.from({year: 2021, month: 13, day: 1}).toString()", "2021-12-01"},
      {caught("Temporal.PlainDate.from({year: 2021, monthCode: 'M02', month: 3, day: 5})").c_str(),
       "RangeError: month does not match monthCode"},
      {caught("Temporal.PlainDate.from({year: 2021, monthCode: 'M02L', day: 5})").c_str(),
       "RangeError: invalid monthCode for the ISO 8601 calendar"},
      {caught("Temporal.PlainDate.from({monthCode: 'm02', day: 5})").c_str(), "RangeError: invalid monthCode"},
      {caught("Temporal.PlainDate.from({})").c_str(), "TypeError: missing required Temporal field: day"},
      {caught("Temporal.PlainDate.from({day: 1})").c_str(), "TypeError: missing required Temporal field: year"},
      {caught("Temporal.PlainDate.from({day: 1, year: 2020})").c_str(),
       "TypeError: missing required Temporal field: month or monthCode"},
      {caught("Temporal.PlainDate.from(new Temporal.PlainYearMonth(2020, 1))").c_str(),
       "TypeError: missing required Temporal field: day"},
      {caught("Temporal.PlainDate.from('2020-01-01Z')").c_str(), "RangeError: invalid ISO 8601 date string"},
      {caught("Temporal.PlainDate.from('2020-01-01[u-ca=gregory]')").c_str(),
       "RangeError: unsupported calendar in date string"},
      {caught("Temporal.PlainDate.from(20200101)").c_str(), "TypeError: cannot convert value to a Temporal.PlainDate"},
      // Bags and options are read in order; functions are objects.
      {"var log = []; var bag = {}; for (const k of ['calendar', 'day', 'month', 'monthCode', 'year'])"
       " Object.defineProperty(bag, k, {get() { log.push(k); return k === 'calendar' ? undefined :"
       " k === 'monthCode' ? 'M01' : 1; }});"
       " var opts = {get overflow() { log.push('overflow'); return 'constrain'; }};"
       " Temporal.PlainDate.from(bag, opts); log.join()",
       "calendar,day,month,monthCode,year,overflow"},
      {caught("var f = function () {}; f.overflow = 'bogus'; Temporal.PlainDate.from('2020-01-01', f)").c_str(),
       "RangeError: invalid overflow option"},
      // A calendar may be given as a Temporal object or a Temporal string.
      {"Temporal.PlainDate.from({year: 2020, month: 1, day: 1, calendar: new Temporal.PlainDate(2000, 1, 1)})"
       ".toString()",
       "2020-01-01"},
      {"new Temporal.PlainDate(2020, 1, 1).withCalendar('2020-01-01[u-ca=iso8601]').toString()", "2020-01-01"},
      {caught("new Temporal.PlainDate(2020, 1, 1).withCalendar('gregory')").c_str(),
       "RangeError: unknown Temporal calendar"},
      {caught("new Temporal.PlainDate(2020, 1, 1).withCalendar(1)").c_str(), "TypeError: calendar must be a string"},
  });
}

// Several rows rest on calendar arithmetic. 1 January 2021 is a Friday in week 53 of 2020, so
// yearOfWeek differs from year. 2100 is no leap year but 2000 is. Only whole days of a time
// duration count: 47 hours moves the date by one day and 23 hours by none. From 2020-01-01 to
// 2021-03-15 is 366 + 31 + 28 + 14 = 439 days, or 14 months and 14 days, and those 14 days are
// under half a month, so halfExpand gives P14M.
TEST(TemporalPlainDate, GettersAndMethods) {
  // Undefined era and eraYear join as empty text, hence the run of commas in the first result. The
  // longest span counts 6570976 months to 19 August 275760, then 25 days to 13 September. with()
  // refuses a Temporal object, a calendar property and a bag with no date field. The `<` operator
  // ends in valueOf, which throws and points to compare. Calling add on a PlainTime fails the
  // receiver check, and add on a subclass instance returns a plain PlainDate.
  check_scripts({
      {"var d = new Temporal.PlainDate(2021, 1, 1); [d.weekOfYear, d.yearOfWeek, d.dayOfWeek, d.dayOfYear,"
       " d.era, d.eraYear, d.monthCode, d.daysInWeek, d.monthsInYear].join()",
       "53,2020,5,1,,,M01,7,12"},
      {"[2100, 2000].map(y => new Temporal.PlainDate(y, 2, 1).daysInMonth).join()", "28,29"},
      {"var d = new Temporal.PlainDate(2021, 1, 31); [d.with({month: 2}), d.with({monthCode: 'M03'})].join()",
       "2021-02-28,2021-03-31"},
      {caught("new Temporal.PlainDate(2021, 1, 31).with({month: 2}, {overflow: 'reject'})").c_str(),
       "RangeError: invalid ISO date"},
      {caught("new Temporal.PlainDate(2021, 1, 31).with({hour: 1})").c_str(),
       "TypeError: with() requires at least one recognized field"},
      {caught("new Temporal.PlainDate(2021, 1, 31).with(new Temporal.PlainDate(2020, 1, 1))").c_str(),
       "TypeError: with() does not accept a Temporal object"},
      {caught("new Temporal.PlainDate(2021, 1, 31).with({day: 1, calendar: 'iso8601'})").c_str(),
       "TypeError: with() does not accept a calendar or timeZone property"},
      {caught("new Temporal.PlainDate(2021, 1, 31).with(5)").c_str(), "TypeError: with() requires an object"},
      {"var d = new Temporal.PlainDate(2020, 1, 1); [d.add({hours: 47}), d.subtract({hours: 47}),"
       " d.add({hours: 23})].join()",
       "2020-01-02,2019-12-31,2020-01-01"},
      {"new Temporal.PlainDate(2020, 1, 31).add({months: 1}).toString()", "2020-02-29"},
      {caught("new Temporal.PlainDate(2021, 1, 31).add({months: 1}, {overflow: 'reject'})").c_str(),
       "RangeError: Temporal.PlainDate arithmetic is outside the representable range"},
      {"var a = new Temporal.PlainDate(2020, 1, 1), b = new Temporal.PlainDate(2021, 3, 15);"
       " [a.until(b), a.since(b), a.until(b, {largestUnit: 'year'}), a.until(b, {smallestUnit: 'month',"
       " roundingMode: 'halfExpand', largestUnit: 'month'}), a.until(a, {roundingIncrement: 5})].join()",
       "P439D,-P439D,P1Y2M14D,P14M,PT0S"},
      {"new Temporal.PlainDate(-271821, 4, 19).until(new Temporal.PlainDate(275760, 9, 13),"
       " {largestUnit: 'months'}).toString()",
       "P6570976M25D"},
      {caught("new Temporal.PlainDate(2020, 1, 1).until('2020-02-01', {largestUnit: 'hour'})").c_str(),
       "RangeError: Temporal unit is not allowed for this operation"},
      {"[Temporal.PlainDate.compare('2020-01-02', '2020-01-01'),"
       " new Temporal.PlainDate(2020, 1, 1).equals('2020-01-01')].join()",
       "1,true"},
      {"var d = new Temporal.PlainDate(2020, 5, 17); [d.toString({calendarName: 'always'}),"
       " d.toString({calendarName: 'critical'}), d.toJSON(), d.toLocaleString('de'), d.toPlainYearMonth(),"
       " d.toPlainMonthDay(), d.toPlainDateTime(), d.toPlainDateTime('10:30')].join()",
       "2020-05-17[u-ca=iso8601],2020-05-17[!u-ca=iso8601],2020-05-17,2020-05-17,2020-05,05-17,"
       "2020-05-17T00:00:00,2020-05-17T10:30:00"},
      {caught("new Temporal.PlainDate(2020, 1, 1) < new Temporal.PlainDate(2020, 1, 2)").c_str(),
       "TypeError: Temporal.PlainDate has no valueOf; use Temporal.PlainDate.compare"},
      {caught("Temporal.PlainDate.prototype.add.call(new Temporal.PlainTime(), {days: 1})").c_str(),
       "TypeError: receiver is not a Temporal.PlainDate"},
      {caught("new Temporal.PlainDate(2020, 1, 1).toZonedDateTime({})").c_str(),
       "TypeError: Temporal time zone must be a string"},
      {"Object.getPrototypeOf(new Temporal.PlainDate(2020, 1, 1).toZonedDateTime('+05:30')) ==="
       " Temporal.ZonedDateTime.prototype",
       "true"},
      {"class D extends Temporal.PlainDate {}; var d = new D(2020, 1, 1); [d instanceof D, d.add({days: 1})"
       " instanceof D].join()",
       "true,false"},
  });
}

// Adding one month and two hours to 31 January 23:00 moves the month first, clamps to 29 February,
// then carries the extra day to 1 March 01:00. The 'reject' row depends on that order: carrying
// first would reach 1 February, and adding a month to that needs no clamp. Rounding to a day
// breaks at noon: 12:00 goes up to the next day, and one nanosecond less goes down. toString
// truncates by default, so 56.5 seconds prints 56, and 57 with 'ceil'.
TEST(TemporalPlainDateTime, ResultsAndMessages) {
  // From 1 January 10:00 to 2 March 08:30 is 60 days 22.5 hours, or 1462.5 hours, which 'ceil'
  // makes PT1463H. Rounding inside toString can leave the range: the last second of 275760-09-13
  // rounds up into the 14th and throws. At the other end midnight of -271821-04-19 is refused
  // while one nanosecond later is accepted, yet that value is too early for a UTC ZonedDateTime. A
  // bad overflow is reported ahead of a missing day, so options are read before required fields
  // are checked.
  check_scripts({
      {caught("new Temporal.PlainDateTime(2020, 2, 30)").c_str(), "RangeError: invalid ISO date"},
      {caught("new Temporal.PlainDateTime(2020, 1, 1, 24)").c_str(), "RangeError: invalid time"},
      {caught("Temporal.PlainDateTime(2020, 1, 1)").c_str(),
       "TypeError: Temporal.PlainDateTime must be called with new"},
      {"new Temporal.PlainDateTime(2020, 1, 31, 23).add({months: 1, hours: 2}).toString()", "2020-03-01T01:00:00"},
      {caught("new Temporal.PlainDateTime(2021, 1, 31, 23).add({months: 1, hours: 2}, {overflow: 'reject'})").c_str(),
       "RangeError: Temporal.PlainDateTime arithmetic is outside the representable range"},
      {"var dt = new Temporal.PlainDateTime(2020, 1, 1, 12); [dt.round('day'),"
       " new Temporal.PlainDateTime(2020, 1, 1, 11, 59, 59, 999, 999, 999).round('day'),"
       " dt.round({smallestUnit: 'hour', roundingIncrement: 6})].join()",
       "2020-01-02T00:00:00,2020-01-01T00:00:00,2020-01-01T12:00:00"},
      {caught("new Temporal.PlainDateTime(2020, 1, 1).round({smallestUnit: 'day', roundingIncrement: 2})").c_str(),
       "RangeError: a day rounding increment must be 1"},
      {caught("new Temporal.PlainDateTime(2020, 1, 1).round('month')").c_str(),
       "RangeError: smallestUnit must be a time unit or day"},
      {caught("new Temporal.PlainDateTime(2020, 1, 1).round()").c_str(),
       "TypeError: round() requires a smallestUnit or options"},
      {"var dt = new Temporal.PlainDateTime(2020, 1, 1, 12, 34, 56, 500); [dt.toString({calendarName: 'always',"
       " fractionalSecondDigits: 0}), dt.toString({fractionalSecondDigits: 0, roundingMode: 'ceil'}),"
       " dt.toString({smallestUnit: 'minute'}), dt.toJSON()].join()",
       "2020-01-01T12:34:56[u-ca=iso8601],2020-01-01T12:34:57,2020-01-01T12:34,2020-01-01T12:34:56.5"},
      {caught("new Temporal.PlainDateTime(2020, 1, 1).toString({smallestUnit: 'hour'})").c_str(),
       "RangeError: smallestUnit must not be hour for Temporal.PlainDateTime.toString"},
      {caught("new Temporal.PlainDateTime(275760, 9, 13, 23, 59, 59, 999).toString({smallestUnit: 'second',"
              " roundingMode: 'ceil'})")
           .c_str(),
       "RangeError: date-time is outside the representable Temporal range"},
      {"var dt = new Temporal.PlainDateTime(2021, 2, 10, 8); [dt.with({day: 31}), dt.with({monthCode: 'M05'}),"
       " dt.with({hour: 25}), dt.withPlainTime(), dt.withPlainTime('10:00')].join()",
       "2021-02-28T08:00:00,2021-05-10T08:00:00,2021-02-10T23:00:00,2021-02-10T00:00:00,2021-02-10T10:00:00"},
      {caught("new Temporal.PlainDateTime(2021, 2, 10).with({day: 31}, {overflow: 'reject'})").c_str(),
       "RangeError: invalid ISO date"},
      {caught("new Temporal.PlainDateTime(2021, 2, 10).with({})").c_str(),
       "TypeError: with() requires at least one recognized field"},
      {"var a = new Temporal.PlainDateTime(2020, 1, 1, 10), b = new Temporal.PlainDateTime(2020, 3, 2, 8, 30);"
       " [a.until(b), a.since(b), a.until(b, {largestUnit: 'month'}), a.until(b, {largestUnit: 'hour',"
       " smallestUnit: 'hour', roundingMode: 'ceil'}), a.until(a)].join()",
       "P60DT22H30M,-P60DT22H30M,P2MT22H30M,PT1463H,PT0S"},
      {"var dt = Temporal.PlainDateTime.from('-271821-04-19T00:00:00.000000001'); [dt.toPlainDate(),"
       " dt.toPlainTime()].join()",
       "-271821-04-19,00:00:00.000000001"},
      {caught("Temporal.PlainDateTime.from('-271821-04-19T00:00:00.000000001').toZonedDateTime('UTC')").c_str(),
       "RangeError: ZonedDateTime is outside the supported range"},
      {caught("new Temporal.PlainDateTime(2020, 1, 1).toZonedDateTime('Europe/Paris')").c_str(),
       "RangeError: unsupported or invalid Temporal time zone (only \"UTC\" and numeric offsets are supported)"},
      {caught("Temporal.PlainDateTime.from('-271821-04-19')").c_str(),
       "RangeError: date-time is outside the representable Temporal range"},
      {caught("Temporal.PlainDateTime.from('2020-01-01T00:00Z')").c_str(),
       "RangeError: invalid ISO 8601 date-time string"},
      {caught("Temporal.PlainDateTime.from('2020-01-01[u-ca=gregory]')").c_str(),
       "RangeError: unsupported calendar in date-time string"},
      {"[Temporal.PlainDateTime.from('2020-01-01[u-ca=ISO8601]'), Temporal.PlainDateTime.from({year: 2020,"
       " month: 1, day: 1, hour: 25})].join()",
       "2020-01-01T00:00:00,2020-01-01T23:00:00"},
      {caught("Temporal.PlainDateTime.from({year: 2020, month: 1}, {overflow: 'bad'})").c_str(),
       "RangeError: invalid overflow option"},
      {"[Temporal.PlainDateTime.compare('2020-01-01T00:00', '2020-01-01T00:00:00.000000001'),"
       " new Temporal.PlainDateTime(2020, 1, 1).equals(new Temporal.PlainDate(2020, 1, 1))].join()",
       "-1,true"},
      {caught("new Temporal.PlainDateTime(2020, 1, 1).valueOf()").c_str(),
       "TypeError: Temporal.PlainDateTime has no valueOf; use Temporal.PlainDateTime.compare"},
  });
}

// A PlainYearMonth carries a reference day, 1 unless given, and a PlainMonthDay a reference year,
// 1972 by default, a leap year in which 02-29 exists. Both take part in equals: May 2020 with day
// 1 differs from May 2020 with day 15, although until gives PT0S. They show in toString with
// calendarName 'always'. from('2020-05-17') drops the 17 and stores day 1. A year in a month-day
// bag is used for clamping, so 29 February with 2021 becomes 02-28.
TEST(TemporalPlainYearMonthAndMonthDay, ResultsAndMessages) {
  // April -271821 can be constructed although most of its days are out of range: toPlainDate
  // accepts day 19 and refuses day 1. Subtracting a month from May -271821 still fails. Day 31 is
  // clamped to the month's end, but day 0 is refused as not positive. From 2021-02 to 2023-05 is
  // 27 months, shown as P2Y3M, or as -P27M from since with months as the largest unit. The final
  // row checks that PlainMonthDay exposes no year property.
  check_scripts({
      {caught("new Temporal.PlainYearMonth(2020, 13)").c_str(), "RangeError: invalid ISO date"},
      {caught("new Temporal.PlainYearMonth(2020, 2, undefined, 30)").c_str(), "RangeError: invalid ISO date"},
      {caught("new Temporal.PlainYearMonth(275760, 10)").c_str(),
       "RangeError: year-month is outside the representable Temporal range"},
      {"new Temporal.PlainYearMonth(2020, 5, 'iso8601', 15).toString({calendarName: 'always'})",
       "2020-05-15[u-ca=iso8601]"},
      {"var a = new Temporal.PlainYearMonth(2020, 5), b = new Temporal.PlainYearMonth(2020, 5, undefined, 15);"
       " [a.equals(b), Temporal.PlainYearMonth.compare(a, b), Temporal.PlainYearMonth.compare(b, a), a.until(b)]"
       ".join()",
       "false,-1,1,PT0S"},
      {"var ym = new Temporal.PlainYearMonth(2021, 2); [ym.toPlainDate({day: 31}), ym.with({monthCode: 'M12'}),"
       " ym.add({months: 11}), ym.subtract({years: 1, months: 2}), ym.until('2023-05'), ym.since('2023-05',"
       " {largestUnit: 'month'}), ym.daysInMonth, ym.daysInYear, ym.inLeapYear].join()",
       "2021-02-28,2021-12,2022-01,2019-12,P2Y3M,-P27M,28,365,false"},
      {caught("new Temporal.PlainYearMonth(2021, 2).toPlainDate({day: 0})").c_str(),
       "RangeError: Temporal field must be a positive integer"},
      {caught("new Temporal.PlainYearMonth(2021, 2).toPlainDate(5)").c_str(),
       "TypeError: toPlainDate() requires an object with a day"},
      {caught("new Temporal.PlainYearMonth(-271821, 4).toPlainDate({day: 1})").c_str(),
       "RangeError: date is outside the representable Temporal range"},
      {"new Temporal.PlainYearMonth(-271821, 4).toPlainDate({day: 19}).toString()", "-271821-04-19"},
      {caught("new Temporal.PlainYearMonth(2021, 2).with({day: 5})").c_str(),
       "TypeError: with() requires at least one of year, month, or monthCode"},
      {caught("new Temporal.PlainYearMonth(2021, 2).add({days: 1})").c_str(),
       "RangeError: Temporal.PlainYearMonth arithmetic only supports years and months"},
      {caught("new Temporal.PlainYearMonth(-271821, 5).subtract({months: 1})").c_str(),
       "RangeError: Temporal.PlainYearMonth arithmetic is out of range"},
      {caught("new Temporal.PlainYearMonth(2021, 2).until('2022-01', {smallestUnit: 'week'})").c_str(),
       "RangeError: week and day units are not allowed for a PlainYearMonth difference"},
      {"[Temporal.PlainYearMonth.from('2020-05-17').toString({calendarName: 'always'}),"
       " new Temporal.PlainYearMonth(12345, 5).toJSON()].join()",
       "2020-05-01[u-ca=iso8601],+012345-05"},
      {caught("Temporal.PlainYearMonth.from('-271821-03')").c_str(),
       "RangeError: year-month is outside the representable Temporal range"},
      {caught("Temporal.PlainYearMonth.prototype.valueOf.call(new Temporal.PlainYearMonth(2020, 1))").c_str(),
       "TypeError: Temporal.PlainYearMonth has no valueOf; use Temporal.PlainYearMonth.compare"},
      {"new Temporal.PlainMonthDay(2, 29).toString({calendarName: 'always'})", "1972-02-29[u-ca=iso8601]"},
      {caught("new Temporal.PlainMonthDay(2, 29, 'iso8601', 2021)").c_str(), "RangeError: invalid ISO date"},
      {"var md = Temporal.PlainMonthDay.from({month: 2, day: 29, year: 2021}); [md, md.monthCode, md.day,"
       " md.equals(new Temporal.PlainMonthDay(2, 28, undefined, 2000))].join()",
       "02-28,M02,28,false"},
      {"var md = new Temporal.PlainMonthDay(2, 29); [md.toPlainDate({year: 2021}), md.toPlainDate({year: 2020.9}),"
       " md.with({year: 2021}), md.toJSON()].join()",
       "2021-02-28,2020-02-29,02-28,02-29"},
      {caught("new Temporal.PlainMonthDay(2, 29).with({year: 2021}, {overflow: 'reject'})").c_str(),
       "RangeError: invalid ISO date"},
      {caught("new Temporal.PlainMonthDay(2, 29).with({})").c_str(),
       "TypeError: with() requires at least one of year, month, monthCode, or day"},
      {caught("new Temporal.PlainMonthDay(2, 29).toPlainDate({})").c_str(),
       "TypeError: missing required Temporal field: year"},
      {caught("Temporal.PlainMonthDay.from('13-01')").c_str(), "RangeError: invalid ISO 8601 month-day string"},
      {caught("new Temporal.PlainMonthDay(2, 29).valueOf()").c_str(),
       "TypeError: Temporal.PlainMonthDay has no valueOf; use equals"},
      {"Object.getOwnPropertyNames(Temporal.PlainMonthDay.prototype).includes('year')", "false"},
  });
}

// A month has no fixed length, so relativeTo supplies the date it is counted from. One month from
// 1 February 2020 is 29 days because 2020 is a leap year, and it therefore compares as shorter
// than 30 days, giving -1. Counted from 1 January it would be 31 days and the comparison would
// turn round.
TEST(TemporalDuration, RelativeToAPlainDate) {
  // relativeTo is given here in three forms: a PlainDate, a PlainDateTime and a bag of fields. The
  // bag's hour is converted even though rounding to days has no use for a time, so Infinity is
  // refused with the same message as any non-finite field.
  check_scripts({
      {"Temporal.Duration.from({months: 1}).total({unit: 'day', relativeTo: new Temporal.PlainDate(2020, 2, 1)})",
       "29"},
      {"Temporal.Duration.compare({months: 1}, {days: 30}, {relativeTo: Temporal.PlainDateTime.from('2020-02-01')})",
       "-1"},
      {caught("Temporal.Duration.from({days: 1}).round({smallestUnit: 'day', relativeTo: {year: 2020, month: 1,"
              " day: 1, hour: Infinity}})")
           .c_str(),
       "RangeError: Temporal value must be a finite integer"},
  });
}

}  // namespace plain_types
}  // namespace js::test
