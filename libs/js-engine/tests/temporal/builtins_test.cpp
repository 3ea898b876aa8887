// The Temporal namespace as scripts see it: the installed shape (order,
// attributes, lengths, tags) and Temporal.Duration's natives, their results
// and their messages.
#include <gtest/gtest.h>

#include "../script_table.hpp"

namespace js::test {
namespace {

// The message of what `expr` throws, "Kind: message".
std::string caught(const std::string& expr) {
  // The expression is pasted in as a statement and its value is dropped, so a call that throws
  // nothing yields 'no error' and fails a row that expects a message. The string returned is a
  // temporary: the rows take `.c_str()` of it, which stays valid because the temporary lives until
  // the end of the full `check_scripts` call. Keeping such a pointer beyond that statement would
  // leave it dangling.
  return "(() => { try { " + expr + "; return 'no error'; } catch (e) { return e.name + ': ' + e.message; } })()";
}

// getOwnPropertyNames reports string keys in the order they were created, so these rows pin the
// order of installation as well as the names. Moving an install step changes the expected text
// even if behaviour stays the same. A constructor's length counts its required arguments: Duration
// and PlainTime take none, PlainDate and PlainDateTime take three.
TEST(TemporalNamespace, ShapeAndOrder) {
  // A row pairs a script with its result as text, so several values are folded into one string by
  // join() or +. In the second row the number 0 from Object.keys, which shows the members are not
  // enumerable, runs straight into the two tags. In the same way "get calendarId0" is the getter's
  // name followed by its length, 0.
  check_scripts({
      {"Object.getOwnPropertyNames(Temporal).join()",
       "PlainDate,Duration,PlainTime,PlainDateTime,PlainYearMonth,PlainMonthDay,Instant,ZonedDateTime,Now"},
      {"Object.keys(Temporal).length + Object.prototype.toString.call(Temporal) +"
       " Object.prototype.toString.call(Temporal.Now)",
       "0[object Temporal][object Temporal.Now]"},
      {"Object.getOwnPropertyNames(Temporal.PlainDate.prototype).slice(-4).join()",
       "toPlainYearMonth,toPlainMonthDay,toPlainDateTime,toZonedDateTime"},
      {"Object.getOwnPropertyNames(Temporal.Now).join()",
       "instant,timeZoneId,zonedDateTimeISO,plainDateTimeISO,plainDateISO,plainTimeISO"},
      {"[Temporal.Duration, Temporal.PlainTime, Temporal.PlainDate, Temporal.PlainDateTime, Temporal.Instant,"
       " Temporal.ZonedDateTime, Temporal.PlainYearMonth].map(c => c.length).join()",
       "0,0,3,3,1,2,2"},
      {"var d = Object.getOwnPropertyDescriptor(Temporal.Duration, 'prototype');"
       " [d.writable, d.enumerable, d.configurable].join()",
       "false,false,false"},
      {"var g = Object.getOwnPropertyDescriptor(Temporal.PlainDate.prototype, 'calendarId').get;"
       " g.name + g.length", "get calendarId0"},
      {"Temporal.PlainDate.prototype.toJSON === Temporal.PlainDate.prototype.toLocaleString", "false"},
      {"Temporal.Duration.prototype[Symbol.toStringTag] + ' ' + Object.getOwnPropertyNames(Temporal.Instant).join()",
       "Temporal.Duration length,name,prototype,from,fromEpochMilliseconds,fromEpochNanoseconds,compare"},
      {caught("Temporal.PlainDate(2020, 1, 1)").c_str(), "TypeError: Temporal.PlainDate must be called with new"},
  });
}

// Fields must share one sign, so (1, -1) is a RangeError, and a fraction such as 1.5 is refused
// instead of truncated. Property bags are read in alphabetical order, which a script can observe
// through getters, so the log row lists days first though the getters were defined from years
// down. Fields left at zero are +0 even in a negative duration.
TEST(TemporalDuration, ConstructionFieldsAndText) {
  // The day limit follows from the total having to stay below 2^53 seconds: 104249991374 days are
  // 9007199254713600 seconds, 27392 short of 2^53, so one more day of 86400 seconds goes over. In
  // the first row the zero weeks are left out of the text, and 7 ms, 8 us and 9 ns merge into
  // .007008009. In toString a smallestUnit wins over fractionalSecondDigits, so 1.987 keeps three
  // digits where one was asked for.
  check_scripts({
      {"var d = new Temporal.Duration(1, 2, 0, 3, 4, 5, 6, 7, 8, 9); [d.toString(), d.years, d.sign, d.blank].join()",
       "P1Y2M3DT4H5M6.007008009S,1,1,false"},
      {"var d = new Temporal.Duration(); [d.blank, d.sign, d.toString()].join()", "true,0,PT0S"},
      {caught("new Temporal.Duration(1, -1)").c_str(), "RangeError: invalid Temporal.Duration"},
      {caught("new Temporal.Duration(1.5)").c_str(), "RangeError: Temporal.Duration field must be an integer"},
      {caught("Temporal.Duration()").c_str(), "TypeError: Temporal.Duration must be called with new"},
      {caught("Temporal.Duration.prototype.valueOf.call(1)").c_str(),
       "TypeError: Temporal.Duration has no valueOf; use Temporal.Duration.compare"},
      {caught("Temporal.Duration.prototype.years").c_str(), "TypeError: receiver is not a Temporal.Duration"},
      {"var a = Temporal.Duration.from('P1D'); var b = Temporal.Duration.from(a); [a !== b, b.days].join()",
       "true,1"},
      {"Object.is(Temporal.Duration.from('-P1D').hours, 0)", "true"},
      {caught("Temporal.Duration.from({})").c_str(), "TypeError: duration-like object has no recognized properties"},
      {caught("Temporal.Duration.from({hours: 1.5})").c_str(), "RangeError: Temporal.Duration field must be an integer"},
      {caught("Temporal.Duration.from('P1X')").c_str(), "RangeError: invalid ISO 8601 duration string"},
      {caught("Temporal.Duration.from(5)").c_str(), "TypeError: cannot convert value to a Temporal.Duration"},
      {"new Temporal.Duration(0, 0, 0, 104249991374).days", "104249991374"},
      {caught("new Temporal.Duration(0, 0, 0, 104249991375)").c_str(), "RangeError: invalid Temporal.Duration"},
      {"var log = []; var bag = {}; for (const k of ['years','months','weeks','days','hours','minutes','seconds',"
       "'milliseconds','microseconds','nanoseconds']) Object.defineProperty(bag, k, {get() { log.push(k); return 1; }});"
       " Temporal.Duration.from(bag); log.join()",
       "days,hours,microseconds,milliseconds,minutes,months,nanoseconds,seconds,weeks,years"},
      // Rounding the text: the mode is read and applied.
      {"Temporal.Duration.from('PT1.5S').toString({fractionalSecondDigits: 0, roundingMode: 'ceil'})", "PT2S"},
      {"Temporal.Duration.from('PT1S').toString({smallestUnit: 'nanoseconds'})", "PT1.000000000S"},
      {"Temporal.Duration.from('PT1.987S').toString({smallestUnit: 'millisecond', fractionalSecondDigits: 1})",
       "PT1.987S"},
      {caught("Temporal.Duration.from('PT1S').toString({smallestUnit: 'minute'})").c_str(),
       "RangeError: smallestUnit must be a sub-minute unit for Temporal.Duration.toString"},
      {"Temporal.Duration.from('PT1H').toLocaleString() + Temporal.Duration.from('PT1H').toJSON()", "PT1HPT1H"},
  });
}

// Sums are balanced no higher than the largest unit found in the operands: 36 hours plus 1 hour
// stays PT37H, while a day plus an hour keeps its day. Weeks and larger units have no fixed length
// without a starting date, so they are refused even when the other operand has hours alone.
TEST(TemporalDuration, Arithmetic) {
  // The two operands of 9007199254740991 seconds are valid by themselves, and it is their sum that
  // passes the limit. A result of zero must hold +0, which Object.is tells apart from -0 where the
  // printed text could not. with() replaces the named fields and keeps the others, so P1D gains
  // two hours and keeps its day.
  check_scripts({
      {"Temporal.Duration.from({hours: 36}).add({hours: 1}).toString()", "PT37H"},
      {"Temporal.Duration.from({days: 1}).add({hours: 1}).toString()", "P1DT1H"},
      {"var z = Temporal.Duration.from('P1D').subtract('P1D'); [z.toString(), Object.is(z.days, 0)].join()",
       "PT0S,true"},
      {caught("Temporal.Duration.from({weeks: 1}).add({hours: 1})").c_str(),
       "RangeError: Temporal.Duration add/subtract: years, months, or weeks require a relativeTo"},
      {caught("Temporal.Duration.from({seconds: 9007199254740991}).add({seconds: 9007199254740991})").c_str(),
       "RangeError: Temporal.Duration sum is out of range"},
      {"var d = Temporal.Duration.from({hours: -2, minutes: -3}); [d.negated(), d.abs()].join()",
       "PT2H3M,PT2H3M"},
      {"Temporal.Duration.from('P1D').with({hours: 2}).toString()", "P1DT2H"},
      {caught("Temporal.Duration.from('P1D').with({})").c_str(),
       "TypeError: with() requires at least one recognized duration field"},
      {caught("Temporal.Duration.from('P1D').with(1)").c_str(), "TypeError: with() requires a duration-like object"},
  });
}

// A function counts as a duration-like object, as in every other
// property-bag reader.
TEST(TemporalDuration, FunctionsAreDurationLikes) {
  // Both operand positions of compare are covered because both are converted: 2 hours against PT1H
  // gives 1, and swapping them gives -1. The last row shows that a function's built-in properties,
  // such as name and length, do not count as duration fields, so a bare function fails just as an
  // empty object does.
  check_scripts({
      {"function f() {} f.hours = 1; Temporal.Duration.from(f).toString()", "PT1H"},
      {"var f = () => 0; f.minutes = 5; Temporal.Duration.from('PT1H').add(f).toString()", "PT1H5M"},
      {"var f = () => 0; f.minutes = 5; Temporal.Duration.from('PT1H').subtract(f).toString()", "PT55M"},
      {"var f = () => 0; f.hours = 2; Temporal.Duration.compare(f, 'PT1H')", "1"},
      {"var f = () => 0; f.hours = 2; Temporal.Duration.compare('PT1H', f)", "-1"},
      {caught("Temporal.Duration.from(function () {})").c_str(),
       "TypeError: duration-like object has no recognized properties"},
  });
}

// Without a relativeTo a day counts as 24 hours, but weeks, months and years are refused, even for
// 14 days totalled in weeks, where the answer would be whole. A string passed to round() or
// total() stands for the unit. For largestUnit, 'auto' keeps the duration's own largest unit, so
// 25 hours stay PT25H; as a unit for total() it is invalid.
TEST(TemporalDuration, CompareRoundTotal) {
  // February 2020 has 29 days, which decides most month rows: one month from 2020-02-01 is shorter
  // than 30 days, hence -1. One month from 2020-01-31 is clamped to 02-29, giving P29D. From the
  // same date 45 days reach 03-16, that is one month to 02-29 and 16 days more. An increment of 7
  // minutes fails because 7 does not divide 60.
  check_scripts({
      {"Temporal.Duration.compare({days: 1}, {hours: 24})", "0"},
      {caught("Temporal.Duration.compare({months: 1}, {days: 30})").c_str(),
       "RangeError: comparing a Temporal.Duration with calendar units requires a relativeTo"},
      {"Temporal.Duration.compare({months: 1}, {days: 30}, {relativeTo: '2020-02-01'})", "-1"},
      // A function is an object: its relativeTo is read.
      {"var f = function () {}; f.relativeTo = '2020-02-01'; Temporal.Duration.compare({months: 1}, {days: 30}, f)",
       "-1"},
      {caught("Temporal.Duration.compare('P1D', 'P1D', 5)").c_str(), "TypeError: options must be an object or undefined"},
      {"Temporal.Duration.from({hours: 1, minutes: 30}).round('hour').toString()", "PT2H"},
      {"Temporal.Duration.from({hours: 25}).round({largestUnit: 'day'}).toString()", "P1DT1H"},
      {"Temporal.Duration.from({hours: 25}).round({largestUnit: 'auto'}).toString()", "PT25H"},
      {caught("Temporal.Duration.from({months: 1}).round({smallestUnit: 'day'})").c_str(),
       "RangeError: rounding a calendar unit requires a relativeTo"},
      {caught("Temporal.Duration.from({days: 1}).round({smallestUnit: 'day', roundingIncrement: 2, largestUnit: 'month',"
              " relativeTo: '2020-01-01'})").c_str(),
       "RangeError: a calendar smallestUnit forbids a roundingIncrement > 1"},
      {caught("Temporal.Duration.from({hours: 1}).round({smallestUnit: 'minute', roundingIncrement: 7})").c_str(),
       "RangeError: roundingIncrement must evenly divide and be below the smallestUnit maximum"},
      {caught("Temporal.Duration.from({hours: 1}).round()").c_str(), "TypeError: round() requires a smallestUnit or options"},
      {caught("Temporal.Duration.from({hours: 1}).round({})").c_str(),
       "RangeError: round() requires a smallestUnit or largestUnit"},
      {caught("Temporal.Duration.from({hours: 1}).round({smallestUnit: 'hour', largestUnit: 'minute'})").c_str(),
       "RangeError: largestUnit cannot be smaller than smallestUnit"},
      {"Temporal.Duration.from({months: 1}).round({smallestUnit: 'day', relativeTo: '2020-01-31'}).toString()",
       "P29D"},
      {"Temporal.Duration.from({days: 45}).round({largestUnit: 'month', relativeTo: '2020-01-31'}).toString()",
       "P1M16D"},
      {"Temporal.Duration.from({hours: 36}).total('days')", "1.5"},
      {"Temporal.Duration.from('P1M').total({unit: 'days', relativeTo: '2020-02-10'})", "29"},
      {caught("Temporal.Duration.from({hours: 36}).total('auto')").c_str(), "RangeError: invalid unit"},
      {caught("Temporal.Duration.from({weeks: 1}).total('days')").c_str(),
       "RangeError: totalling a calendar unit requires a relativeTo"},
      {caught("Temporal.Duration.from({days: 14}).total('weeks')").c_str(),
       "RangeError: totalling a calendar unit requires a relativeTo"},
      {caught("Temporal.Duration.from({hours: 1}).total({})").c_str(), "RangeError: total() requires a unit"},
      {caught("Temporal.Duration.from({hours: 1}).total({unit: 'days', relativeTo: {year: 2020, month: 1}})").c_str(),
       "TypeError: missing required Temporal field: day"},
  });
}

// A plain time has no date, so arithmetic and rounding wrap at midnight: 01:00 less two hours is
// 23:00, and 23:59:59.5 rounds to 00:00:00. The constructor rejects an hour of 24, whereas from()
// clamps hour 25 to 23 unless overflow is 'reject'. A trailing Z is refused in a string because it
// would name an instant instead of a wall-clock time.
TEST(TemporalPlainTime, ResultsAndMessages) {
  // until() measures from the receiver to the argument, so 01:00 until 00:30 is -PT30M, and
  // since() flips the sign. The rounding increment must be smaller than the unit's maximum as well
  // as divide it, which is why 24 hours is refused here although 24 divides 24. with() turns down
  // a timeZone property even when a usable hour stands next to it.
  check_scripts({
      {"var t = new Temporal.PlainTime(12, 34, 56, 789, 101, 112); [t.toString(), t.hour, t.nanosecond].join()",
       "12:34:56.789101112,12,112"},
      {"new Temporal.PlainTime(12, 34, 56, 789).toString({fractionalSecondDigits: 1, roundingMode: 'halfExpand'})",
       "12:34:56.8"},
      {"new Temporal.PlainTime(23, 59, 59, 500).round('second').toString()", "00:00:00"},
      {"new Temporal.PlainTime(1).subtract({hours: 2}).toString()", "23:00:00"},
      {"new Temporal.PlainTime(1).until('00:30').toString() + ' ' + new Temporal.PlainTime(1).since('00:30').toString()",
       "-PT30M PT30M"},
      {"Temporal.PlainTime.from({hour: 25}).toString()", "23:00:00"},
      {"var log = []; var bag = {}; for (const k of ['hour','minute','second','millisecond','microsecond','nanosecond'])"
       " Object.defineProperty(bag, k, {get() { log.push(k); return 1; }}); Temporal.PlainTime.from(bag); log.join()",
       "hour,microsecond,millisecond,minute,nanosecond,second"},
      {caught("Temporal.PlainTime()").c_str(), "TypeError: Temporal.PlainTime must be called with new"},
      {caught("new Temporal.PlainTime(24)").c_str(), "RangeError: invalid time"},
      {caught("new Temporal.PlainTime(Infinity)").c_str(), "RangeError: Temporal value must be a finite integer"},
      {caught("Temporal.PlainTime.from({hour: 25}, {overflow: 'reject'})").c_str(), "RangeError: invalid time"},
      {caught("Temporal.PlainTime.from({})").c_str(), "TypeError: time-like object has no recognized properties"},
      {caught("Temporal.PlainTime.from('12:00Z')").c_str(), "RangeError: invalid ISO 8601 time string"},
      {caught("Temporal.PlainTime.from(5)").c_str(), "TypeError: cannot convert value to a Temporal.PlainTime"},
      {caught("new Temporal.PlainTime().with({})").c_str(),
       "TypeError: with() requires at least one recognized time field"},
      {caught("new Temporal.PlainTime().with(new Temporal.PlainTime())").c_str(),
       "TypeError: with() does not accept a Temporal object"},
      {caught("new Temporal.PlainTime().with({timeZone: 'UTC', hour: 1})").c_str(),
       "TypeError: with() does not accept a calendar or timeZone property"},
      {caught("new Temporal.PlainTime().round({smallestUnit: 'day'})").c_str(),
       "RangeError: smallestUnit must be a time unit"},
      {caught("new Temporal.PlainTime().round({smallestUnit: 'hour', roundingIncrement: 24})").c_str(),
       "RangeError: roundingIncrement must evenly divide the unit maximum"},
      {caught("new Temporal.PlainTime().round({})").c_str(), "RangeError: round() requires a smallestUnit"},
      {caught("new Temporal.PlainTime().valueOf()").c_str(),
       "TypeError: Temporal.PlainTime has no valueOf; use Temporal.PlainTime.compare"},
      {caught("Temporal.PlainTime.prototype.hour").c_str(), "TypeError: receiver is not a Temporal.PlainTime"},
  });
}

}  // namespace
}  // namespace js::test
