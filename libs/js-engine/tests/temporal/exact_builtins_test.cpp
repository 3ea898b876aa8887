// Temporal.Instant, Temporal.ZonedDateTime and Temporal.Now as scripts see
// them: the edge cases of the range, the fixed clock, UTC and fixed
// offsets, and every message a short script reaches.
#include <gtest/gtest.h>

#include "../script_table.hpp"

namespace js::test {
namespace exact_builtins {

// The message of what `expr` throws, "Kind: message".
std::string caught(const std::string& expr) {
  // Both the error's name and its message go into the result, so a row notices a change from
  // TypeError to RangeError even if the wording stays the same. The expression sits inside a
  // function of its own, which keeps the try and the return legal in a script and leaves variables
  // declared in it out of the global scope.
  return "(() => { try { " + expr + "; return 'no error'; } catch (e) { return e.name + ': ' + e.message; } })()";
}

// An instant may lie 10^8 days either side of the epoch: 10^8 * 86400 s * 10^9 ns =
// 8640000000000000000000, with both ends included and one nanosecond more refused. A BigInt as
// wide as -(2n ** 200n) must get the same RangeError, so the range has to be checked before the
// value is narrowed to a fixed width. The constructor takes a BigInt and rejects a Number, while
// fromEpochMilliseconds takes an integral Number.
TEST(TemporalInstant, RangeEpochAndText) {
  // The offset is subtracted from the written time to reach the instant: midnight at +01:00 is
  // 23:00Z on the day before, and midnight at +00:00:01.5 is -1500000000 ns. epochMilliseconds
  // rounds down, so -1n gives -1 and not 0. The row with smallestUnit 'hour' and timeZone 5 holds
  // two bad options and expects the message about the unit, which fixes the order of the checks.
  // valueOf throws its own message even for a receiver of 1, whereas add checks its receiver.
  check_scripts({
      {"new Temporal.Instant(8640000000000000000000n).toString()", "+275760-09-13T00:00:00Z"},
      {"new Temporal.Instant(-8640000000000000000000n).toString()", "-271821-04-20T00:00:00Z"},
      {caught("new Temporal.Instant(8640000000000000000001n)").c_str(),
       "RangeError: epochNanoseconds is outside the supported range"},
      {caught("Temporal.Instant.fromEpochNanoseconds(-(2n ** 200n))").c_str(),
       "RangeError: epochNanoseconds is outside the supported range"},
      {caught("new Temporal.Instant(0)").c_str(), "TypeError: Cannot convert a Number to a BigInt"},
      {caught("Temporal.Instant(0n)").c_str(), "TypeError: Temporal.Instant must be called with new"},
      {"Temporal.Instant.fromEpochMilliseconds(8640000000000000).toString()", "+275760-09-13T00:00:00Z"},
      {caught("Temporal.Instant.fromEpochMilliseconds(8640000000000001)").c_str(),
       "RangeError: epochMilliseconds is outside the supported range"},
      {caught("Temporal.Instant.fromEpochMilliseconds(1.5)").c_str(),
       "RangeError: epochMilliseconds must be an integer"},
      {"var i = new Temporal.Instant(-1n); [i.epochMilliseconds, typeof i.epochNanoseconds, i.epochNanoseconds].join()",
       "-1,bigint,-1"},
      {"Temporal.Instant.from('2024-01-01T00:00:00+01:00').toString()", "2023-12-31T23:00:00Z"},
      {caught("Temporal.Instant.from('2024-01-01T00:00:00')").c_str(), "RangeError: invalid ISO 8601 Instant string"},
      {caught("Temporal.Instant.from(5)").c_str(), "TypeError: cannot convert value to a Temporal.Instant"},
      {caught("Temporal.Instant.from('+275760-09-13T00:00:00.000000001Z')").c_str(),
       "RangeError: Instant is outside the supported range"},
      {"Temporal.Instant.from('1970-01-01T00:00:00+00:00:01.5').epochNanoseconds", "-1500000000"},
      {"var i = new Temporal.Instant(0n); [i.toString({fractionalSecondDigits: 3}), i.toString({smallestUnit: 'minute'}),"
       " i.toString({timeZone: '+05:30'}), i.toJSON(), i.toLocaleString()].join()",
       "1970-01-01T00:00:00.000Z,1970-01-01T00:00Z,1970-01-01T05:30:00+05:30,1970-01-01T00:00:00Z,"
       "1970-01-01T00:00:00Z"},
      {caught("new Temporal.Instant(0n).toString({smallestUnit: 'hour', timeZone: 5})").c_str(),
       "RangeError: smallestUnit 'hour' is not allowed for Temporal.Instant.toString"},
      {caught("new Temporal.Instant(0n).toString(1)").c_str(), "TypeError: options must be an object or undefined"},
      {caught("Temporal.Instant.prototype.valueOf.call(1)").c_str(),
       "TypeError: Temporal.Instant has no valueOf; use Temporal.Instant.compare or equals"},
      {caught("Temporal.Instant.prototype.add.call({}, {hours: 1})").c_str(),
       "TypeError: receiver is not a Temporal.Instant"},
      {caught("new Temporal.Instant(0n).toZonedDateTimeISO()").c_str(),
       "TypeError: Temporal time zone must be a string"},
  });
}

// An instant has no calendar or time zone, so days are refused in add() while the same span
// written as 24 hours is accepted. Differences stop at seconds unless a larger unit is requested:
// one day apart prints as PT86400S by default and PT24H with largestUnit 'hour'. since() gives the
// opposite sign to until(), and a result one nanosecond beyond the limit throws.
TEST(TemporalInstant, ArithmeticDifferenceAndRounding) {
  // Half a second before the epoch shows how rounding treats negative counts. The default mode
  // goes up to 1970-01-01T00:00:00Z, but 'trunc' goes to 23:59:59, towards the past, where
  // truncating the raw count of -0.5 s towards zero would give the epoch. An hour increment of 24
  // is accepted here because it fills exactly one day, and 5 fails because it does not divide 24.
  // The word 'day' is a known unit that is not a time unit, whereas 'auto' is no valid
  // smallestUnit, so their messages differ.
  check_scripts({
      {caught("new Temporal.Instant(0n).add({days: 1})").c_str(),
       "RangeError: Temporal.Instant arithmetic cannot use calendar units (years, months, weeks, or days)"},
      {"new Temporal.Instant(0n).add({hours: 24}).toString()", "1970-01-02T00:00:00Z"},
      {caught("new Temporal.Instant(8640000000000000000000n).add({nanoseconds: 1})").c_str(),
       "RangeError: result is outside the supported range"},
      {"var a = new Temporal.Instant(0n), b = new Temporal.Instant(86400000000000n);"
       " [a.until(b), a.until(b, {largestUnit: 'hour'}), b.since(a, {largestUnit: 'hour'}), a.since(b)].join()",
       "PT86400S,PT24H,PT24H,-PT86400S"},
      {"var i = Temporal.Instant.from('1969-12-31T23:59:59.5Z');"
       " [i.round('second'), i.round({smallestUnit: 'second', roundingMode: 'trunc'})].join()",
       "1970-01-01T00:00:00Z,1969-12-31T23:59:59Z"},
      {"new Temporal.Instant(0n).round({smallestUnit: 'hour', roundingIncrement: 24}).toString()",
       "1970-01-01T00:00:00Z"},
      {caught("new Temporal.Instant(0n).round({smallestUnit: 'hour', roundingIncrement: 5})").c_str(),
       "RangeError: roundingIncrement must evenly divide and not exceed the unit maximum"},
      {caught("new Temporal.Instant(0n).round()").c_str(), "TypeError: round() requires a smallestUnit or options"},
      {caught("new Temporal.Instant(0n).round({})").c_str(), "RangeError: round() requires a smallestUnit"},
      {caught("new Temporal.Instant(0n).round(5)").c_str(),
       "TypeError: round() argument must be a string or an options object"},
      {caught("new Temporal.Instant(0n).round('day')").c_str(), "RangeError: smallestUnit must be a time unit"},
      {caught("new Temporal.Instant(0n).round('auto')").c_str(), "RangeError: invalid smallestUnit"},
      {"[Temporal.Instant.compare('2020-01-01T00:00Z', '2020-01-01T01:00+01:00'),"
       " new Temporal.Instant(0n).equals('1970-01-01T00:00Z')].join()",
       "0,true"},
  });
}

// The zone identifier is kept along with the instant. 'utc' is normalised to "UTC", but '+00:00'
// stays as written, and later tests depend on the two being different zones with equal offsets.
// Named regions such as Europe/Paris are refused with a RangeError. The calendar argument has two
// failures: a value that is not a string is a TypeError, and a string naming another calendar is a
// RangeError.
TEST(TemporalZonedDateTime, ConstructionAndGetters) {
  // At +05:30 the epoch reads 5:30 on the clock, and the offset is 5.5 * 3600 * 10^9 =
  // 19800000000000 ns. Text is truncated unless a mode is given, so 1999999999n prints as 01.999
  // but becomes 02 under 'halfExpand'. For -1n the cut goes down to 23:59:59 of the previous day,
  // matching epochMilliseconds, which gives -1. In the last row the earliest instant, midnight UTC
  // on 20 April, falls at 00:01 on 19 April at -23:59, and the plain conversions must still accept
  // that date.
  check_scripts({
      {"new Temporal.ZonedDateTime(0n, 'UTC').toString()", "1970-01-01T00:00:00+00:00[UTC]"},
      {"new Temporal.ZonedDateTime(0n, 'utc').timeZoneId", "UTC"},
      {"var z = new Temporal.ZonedDateTime(0n, '+05:30');"
       " [z.hour, z.minute, z.offset, z.timeZoneId, z.offsetNanoseconds, z.hoursInDay, z.calendarId].join()",
       "5,30,+05:30,+05:30,19800000000000,24,iso8601"},
      {"new Temporal.ZonedDateTime(0n, '+00:00').timeZoneId", "+00:00"},
      {caught("new Temporal.ZonedDateTime(0n, 'Europe/Paris')").c_str(),
       "RangeError: unsupported or invalid Temporal time zone (only \"UTC\" and numeric offsets are supported)"},
      {caught("new Temporal.ZonedDateTime(0n, 'UTC', 42)").c_str(), "TypeError: Temporal calendar must be a string"},
      {caught("new Temporal.ZonedDateTime(0n, 'UTC', 'gregory')").c_str(), "RangeError: unsupported calendar"},
      {caught("Temporal.ZonedDateTime(0n, 'UTC')").c_str(),
       "TypeError: Temporal.ZonedDateTime must be called with new"},
      {"[new Temporal.ZonedDateTime(-1n, 'UTC').epochMilliseconds, new Temporal.ZonedDateTime(1n, 'UTC')"
       ".epochMilliseconds].join()",
       "-1,0"},
      {"var z = new Temporal.ZonedDateTime(1999999999n, 'UTC');"
       " [z.toString({fractionalSecondDigits: 3}), z.toString({smallestUnit: 'second', roundingMode: 'halfExpand'}),"
       " new Temporal.ZonedDateTime(-1n, 'UTC').toString({fractionalSecondDigits: 0})].join()",
       "1970-01-01T00:00:01.999+00:00[UTC],1970-01-01T00:00:02+00:00[UTC],1969-12-31T23:59:59+00:00[UTC]"},
      {"new Temporal.ZonedDateTime(0n, 'UTC').toString({offset: 'never', timeZoneName: 'critical',"
       " calendarName: 'always'})",
       "1970-01-01T00:00:00[!UTC][u-ca=iso8601]"},
      {caught("new Temporal.ZonedDateTime(0n, 'UTC').toString({offset: 'auto2'})").c_str(),
       "RangeError: invalid offset display option"},
      {caught("new Temporal.ZonedDateTime(0n, 'UTC').toString({smallestUnit: 'hour'})").c_str(),
       "RangeError: smallestUnit 'hour' is not allowed for Temporal.ZonedDateTime.toString"},
      {"var z = new Temporal.ZonedDateTime(-8640000000000000000000n, '-23:59');"
       " [z.year, z.month, z.day, z.toPlainTime(), typeof z.toPlainDate(), typeof z.toPlainDateTime()].join()",
       "-271821,4,19,00:01:00,object,object"},
  });
}

// A string or bag can carry both an offset and a zone, and the offset option decides between them.
// The default is to reject a mismatch. For 12:00+01:00[+02:00], 'prefer' and 'ignore' follow the
// zone and give 10:00Z, while 'use' follows the offset and gives 11:00Z. A Z is different: it
// fixes the instant, so 12:00Z[+05:30] becomes 17:30 local time even under 'reject'. With no
// offset at all, the wall time is read in the zone, so 12:00[+05:30] is 06:30Z.
TEST(TemporalZonedDateTime, ConversionOffsetsAndBags) {
  // The monthCode rows separate three failures: 'M13' is well formed but absent from the ISO
  // calendar, 'M1' is malformed, and 5 is not a string. The bag with offset 5 also lacks a month,
  // yet the offset message is expected, so types are checked while fields are read and before
  // missing fields are reported. A day past the month's end is clamped, 30 February 2020 to the
  // 29th, unless overflow is 'reject'. Midnight on +275760-09-13 at -01:00 is 01:00Z, an hour
  // beyond the last instant.
  check_scripts({
      {"Temporal.ZonedDateTime.from('2020-01-01T12:00[+05:30]').toInstant().toString()", "2020-01-01T06:30:00Z"},
      {"Temporal.ZonedDateTime.from('2020-01-01[UTC]').toString()", "2020-01-01T00:00:00+00:00[UTC]"},
      {"Temporal.ZonedDateTime.from('2020-01-01T12:00Z[+05:30]', {offset: 'reject'}).toString()",
       "2020-01-01T17:30:00+05:30[+05:30]"},
      {caught("Temporal.ZonedDateTime.from('2020-01-01T12:00')").c_str(),
       "RangeError: invalid ISO 8601 ZonedDateTime string"},
      {caught("Temporal.ZonedDateTime.from('2020-01-01T12:00[Europe/Paris]')").c_str(),
       "RangeError: unsupported or invalid time zone in ZonedDateTime string"},
      {caught("Temporal.ZonedDateTime.from('2020-01-01T12:00[UTC][u-ca=gregory]')").c_str(),
       "RangeError: unsupported calendar in ZonedDateTime string"},
      {caught("Temporal.ZonedDateTime.from('2020-01-01T12:00+01:00[+02:00]')").c_str(),
       "RangeError: the supplied offset does not match the time zone"},
      {"['prefer', 'ignore', 'use'].map(offset => Temporal.ZonedDateTime.from('2020-01-01T12:00+01:00[+02:00]',"
       " {offset}).toInstant()).join()",
       "2020-01-01T10:00:00Z,2020-01-01T10:00:00Z,2020-01-01T11:00:00Z"},
      // A sub-minute offset must match exactly under reject, in strings and in bags.
      {caught("Temporal.ZonedDateTime.from('2020-01-01T12:00+02:00:30[+02:00]')").c_str(),
       "RangeError: the supplied offset does not match the time zone"},
      {caught("Temporal.ZonedDateTime.from({timeZone: '+02:00', year: 2020, month: 1, day: 1, offset: '+02:00:30'})")
           .c_str(),
       "RangeError: the supplied offset does not match the time zone"},
      {caught("new Temporal.ZonedDateTime(0n, '+01:00').with({offset: '+01:00:30'}, {offset: 'reject'})").c_str(),
       "RangeError: the supplied offset does not match the time zone"},
      {"Temporal.ZonedDateTime.from({timeZone: 'UTC', year: 2020, month: 2, day: 30}).toString()",
       "2020-02-29T00:00:00+00:00[UTC]"},
      {caught("Temporal.ZonedDateTime.from({timeZone: 'UTC', year: 2020, month: 2, day: 30}, {overflow: 'reject'})")
           .c_str(),
       "RangeError: invalid ISO date"},
      {caught("Temporal.ZonedDateTime.from({year: 2020, month: 1, day: 1})").c_str(),
       "TypeError: missing required Temporal field: timeZone"},
      {caught("Temporal.ZonedDateTime.from({timeZone: 'UTC', year: 2020, day: 1, monthCode: 'M13'})").c_str(),
       "RangeError: invalid monthCode for the ISO 8601 calendar"},
      {caught("Temporal.ZonedDateTime.from({timeZone: 'UTC', year: 2020, day: 1, monthCode: 'M1'})").c_str(),
       "RangeError: invalid monthCode"},
      {caught("Temporal.ZonedDateTime.from({timeZone: 'UTC', year: 2020, day: 1, monthCode: 5})").c_str(),
       "TypeError: monthCode must be a string"},
      {caught("Temporal.ZonedDateTime.from({timeZone: 'UTC', year: 2020, day: 1, offset: 5})").c_str(),
       "TypeError: offset must be a string"},
      {caught("Temporal.ZonedDateTime.from({timeZone: '-01:00', year: 275760, month: 9, day: 13})").c_str(),
       "RangeError: ZonedDateTime is outside the supported range"},
      {caught("Temporal.ZonedDateTime.from(null)").c_str(),
       "TypeError: cannot convert value to a Temporal.ZonedDateTime"},
      // Calendar-likes: a Temporal object or an ISO string names the ISO calendar.
      {"var z = new Temporal.ZonedDateTime(0n, 'UTC'); [z.withCalendar(z).calendarId,"
       " z.withCalendar('2020-01-01').calendarId, Temporal.ZonedDateTime.from({timeZone: 'UTC', year: 2020,"
       " month: 1, day: 1, calendar: '2020-01-01[u-ca=iso8601]'}).day].join()",
       "iso8601,iso8601,1"},
      {caught("new Temporal.ZonedDateTime(0n, 'UTC').withCalendar('gregory')").c_str(),
       "RangeError: unknown Temporal calendar"},
      {caught("new Temporal.ZonedDateTime(0n, 'UTC').withCalendar()").c_str(), "TypeError: calendar must be a string"},
  });
}

// compare() looks at the instant alone, while equals() also needs the same zone, so UTC and +00:00
// at the epoch compare as 0 but are not equal. For the same reason a difference in days between
// them is refused, although both have the same offset. Differences default to hours, giving PT36H,
// and show P1DT12H when days are requested. In with(), an offset that does not match the zone is
// ignored by default, so 12:00 at +01:00 stays 11:00Z, and 'use' makes it 10:00Z.
TEST(TemporalZonedDateTime, MethodsAndMessages) {
  // UTC has no transitions, so both lookups give an empty value and join() leaves a lone comma.
  // Near the limits an operation can fail while its inputs are valid. At the earliest instant with
  // +01:00 the clock reads 01:00, so the start of that day is an hour too early. In the until()
  // row the whole days from -2n end 2 ns short of the last instant, and the next day, the far end
  // of the rounding window, lies past it. In the month row 'ceil' on a negative span drops the
  // trailing .999999999 s.
  check_scripts({
      {"var a = Temporal.ZonedDateTime.from('2020-01-01T00:00[UTC]'), b = a.add({hours: 36});"
       " [a.until(b), a.until(b, {largestUnit: 'day'}), a.since(b), Object.is(a.since(b).days, 0)].join()",
       "PT36H,P1DT12H,-PT36H,true"},
      {caught("new Temporal.ZonedDateTime(0n, 'UTC').until(new Temporal.ZonedDateTime(0n, '+00:00'),"
              " {largestUnit: 'day'})")
           .c_str(),
       "RangeError: a calendar-unit difference requires both Temporal.ZonedDateTimes in the same time zone"},
      {"var u = new Temporal.ZonedDateTime(0n, 'UTC'), o = new Temporal.ZonedDateTime(0n, '+00:00');"
       " [u.equals(o), Temporal.ZonedDateTime.compare(u, o)].join()",
       "false,0"},
      {"Temporal.ZonedDateTime.from('2020-01-31T12:00[+01:00]').add({months: 1}).toString()",
       "2020-02-29T12:00:00+01:00[+01:00]"},
      {caught("Temporal.ZonedDateTime.from('2020-01-31T12:00[+01:00]').add({months: 1}, {overflow: 'reject'})")
           .c_str(),
       "RangeError: result is outside the supported range"},
      {caught("new Temporal.ZonedDateTime(8640000000000000000000n, 'UTC').add({hours: 1})").c_str(),
       "RangeError: ZonedDateTime is outside the supported range"},
      {"Temporal.ZonedDateTime.from('2020-01-01T12:00[UTC]').round('day').toString()",
       "2020-01-02T00:00:00+00:00[UTC]"},
      {caught("new Temporal.ZonedDateTime(0n, 'UTC').round({smallestUnit: 'day', roundingIncrement: 2})").c_str(),
       "RangeError: a day rounding increment must be 1"},
      {caught("new Temporal.ZonedDateTime(0n, 'UTC').round({smallestUnit: 'hour', roundingIncrement: 5})").c_str(),
       "RangeError: roundingIncrement must evenly divide the unit maximum"},
      {caught("new Temporal.ZonedDateTime(0n, 'UTC').round('year')").c_str(),
       "RangeError: smallestUnit must be a time unit or day"},
      {"Temporal.ZonedDateTime.from('2020-02-10T00:00[UTC]').with({day: 31}).day", "29"},
      {caught("Temporal.ZonedDateTime.from('2020-02-10T00:00[UTC]').with({day: 31}, {overflow: 'reject'})").c_str(),
       "RangeError: invalid ISO date"},
      {"var z = Temporal.ZonedDateTime.from('2020-01-01T12:00[+01:00]');"
       " [z.with({offset: '+02:00'}).toInstant(), z.with({offset: '+02:00'}, {offset: 'use'}).toInstant()].join()",
       "2020-01-01T11:00:00Z,2020-01-01T10:00:00Z"},
      {caught("new Temporal.ZonedDateTime(0n, 'UTC').with({})").c_str(),
       "TypeError: with() requires at least one recognized field"},
      {caught("new Temporal.ZonedDateTime(0n, 'UTC').with({timeZone: 'UTC'})").c_str(),
       "TypeError: with() does not accept a calendar or timeZone property"},
      {caught("new Temporal.ZonedDateTime(0n, 'UTC').with('x')").c_str(), "TypeError: with() requires an object"},
      {caught("new Temporal.ZonedDateTime(-8640000000000000000000n, '+01:00').startOfDay()").c_str(),
       "RangeError: ZonedDateTime is outside the supported range"},
      {"var z = new Temporal.ZonedDateTime(0n, 'UTC'); [z.getTimeZoneTransition('next'),"
       " z.getTimeZoneTransition({direction: 'previous'})].join()",
       ","},
      {caught("new Temporal.ZonedDateTime(0n, 'UTC').getTimeZoneTransition()").c_str(),
       "TypeError: getTimeZoneTransition requires a direction"},
      {caught("new Temporal.ZonedDateTime(0n, 'UTC').getTimeZoneTransition({})").c_str(),
       "RangeError: getTimeZoneTransition requires a direction"},
      {caught("new Temporal.ZonedDateTime(0n, 'UTC').getTimeZoneTransition(1)").c_str(),
       "TypeError: getTimeZoneTransition direction must be a string or an options object"},
      {caught("new Temporal.ZonedDateTime(0n, 'UTC').getTimeZoneTransition('later')").c_str(),
       "RangeError: direction must be \"next\" or \"previous\""},
      {caught("Temporal.ZonedDateTime.prototype.valueOf.call(new Temporal.ZonedDateTime(0n, 'UTC'))").c_str(),
       "TypeError: Temporal.ZonedDateTime has no valueOf; use Temporal.ZonedDateTime.compare or equals"},
      {caught("Temporal.ZonedDateTime.prototype.toInstant.call(new Temporal.Instant(0n))").c_str(),
       "TypeError: receiver is not a Temporal.ZonedDateTime"},
      {"new Temporal.ZonedDateTime(0n, '+05:30').withPlainTime().toString()", "1970-01-01T00:00:00+05:30[+05:30]"},
      // At the edges of the range: a wall clock more than 10^8 days out, a rounding window past the limit.
      {"new Temporal.ZonedDateTime(-8640000000000000000000n, '-23:59').withPlainTime('10:30').toString()",
       "-271821-04-19T10:30:00-23:59[-23:59]"},
      {caught("new Temporal.ZonedDateTime(-8640000000000000000000n, '-08:00').round({smallestUnit: 'second',"
              " roundingIncrement: 10, roundingMode: 'floor'})")
           .c_str(),
       "RangeError: ZonedDateTime is outside the supported range"},
      {caught("new Temporal.ZonedDateTime(-2n, '+23:59').until(new Temporal.ZonedDateTime(8640000000000000000000n,"
              " '+23:59'), {largestUnit: 'year', smallestUnit: 'day'})")
           .c_str(),
       "RangeError: Temporal.ZonedDateTime difference is out of range"},
      {caught("new Temporal.ZonedDateTime(-3804011636290769757n, '-05').since(new Temporal.ZonedDateTime("
              "-8640000000000000000000n, '-05'), {largestUnit: 'week', smallestUnit: 'day', roundingMode: 'halfExpand'})")
           .c_str(),
       "RangeError: Temporal.ZonedDateTime difference is out of range"},
      {"new Temporal.ZonedDateTime(-8640000000000000000000n, '-08:00').since(new Temporal.ZonedDateTime(-1n,"
       " '-08:00'), {largestUnit: 'month', smallestUnit: 'second', roundingMode: 'ceil'}).toString()",
       "-P3285488M11DT23H59M59S"},
      {"new Temporal.ZonedDateTime(8640000000000000000000n, 'UTC').withTimeZone('-01:00').toString()",
       "+275760-09-12T23:00:00-01:00[-01:00]"},
  });
}

// The scripts run against a clock fixed at the epoch, so two calls to instant() give separate but
// equal objects and the results can be written as constants. timeZoneId() must ignore its
// arguments: the object passed to it would throw if it were converted to a string. For the other
// functions a missing zone means UTC, but null is not treated as missing and gives a TypeError.
TEST(TemporalNow, FixedClockAndZones) {
  // A ZonedDateTime passed as the zone lends its zone and not its time: the 5 ns it holds do not
  // show in the printed 03:00:00, which is the fixed epoch at +03:00. The plain times are that
  // same epoch moved by the offset, so -01:00 wraps back to 23:00:00 of the day before.
  check_scripts({
      {"var a = Temporal.Now.instant(), b = Temporal.Now.instant();"
       " [a !== b, a.equals(b), a.epochNanoseconds, Date.now()].join()",
       "true,true,0,0"},
      {"Temporal.Now.timeZoneId({toString() { throw 1; }})", "UTC"},
      {"Temporal.Now.zonedDateTimeISO().timeZoneId", "UTC"},
      {"Temporal.Now.zonedDateTimeISO(new Temporal.ZonedDateTime(5n, '+03:00')).toString()",
       "1970-01-01T03:00:00+03:00[+03:00]"},
      {"[Temporal.Now.plainTimeISO(), Temporal.Now.plainTimeISO('+05:30'), Temporal.Now.plainTimeISO('-01:00')].join()",
       "00:00:00,05:30:00,23:00:00"},
      {caught("Temporal.Now.plainDateISO(null)").c_str(), "TypeError: Temporal time zone must be a string"},
      {caught("Temporal.Now.plainDateTimeISO('Europe/Paris')").c_str(),
       "RangeError: unsupported or invalid Temporal time zone (only \"UTC\" and numeric offsets are supported)"},
  });
}

// A relativeTo is zoned when it is a ZonedDateTime, a string with a bracketed zone, or a bag with
// a timeZone. Days and months are then stepped on the calendar from that point, so P1M from
// 2020-02-01 is 29 days. The steps must stay inside the instant range: starting at the last
// instant, adding one day overflows and compare() throws a RangeError.
TEST(TemporalDuration, ZonedRelativeTo) {
  // In the rounding table 20 hours under 'ceil' with steps of 8 reach 24 but print as PT24H, since
  // the duration has no days and hours remain the largest unit. With one day in front, 20 / 8 =
  // 2.5 rounds up to 24 hours, which fills the day and carries to P2D. In the compare rows
  // `{}.constructor()` yields an empty object, and its TypeError arrives before the overflow, so
  // both operands are converted before arithmetic starts. With {hours: 0} the conversion succeeds
  // and the range error shows.
  check_scripts({
      {"Temporal.Duration.from('PT36H').round({largestUnit: 'day',"
       " relativeTo: Temporal.ZonedDateTime.from('2020-01-01T00:00[+01:00]')}).toString()",
       "P1DT12H"},
      {"Temporal.Duration.from('P1M').total({unit: 'day', relativeTo: '2020-02-01T00:00[+01:00]'})", "29"},
      // Whole days stay calendar days; only the time within the last day rounds
      // (3 days 12 hours by 8 hours, half to even: 16 hours, where a date
      // relativeTo rounds all 84 hours to 80).
      {"[[3, 12, 'halfEven'], [-3, -12, 'halfEven'], [0, 20, 'ceil'], [1, 20, 'halfExpand'], [0, -20, 'floor']]"
       ".map(([d, h, m]) => Temporal.Duration.from({days: d, hours: h}).round({smallestUnit: 'hours',"
       " roundingIncrement: 8, roundingMode: m, relativeTo: new Temporal.ZonedDateTime(0n, 'UTC')}).toString())"
       ".join()",
       "P3DT16H,-P3DT16H,PT24H,P2D,-PT24H"},
      {"Temporal.Duration.compare({days: 1}, {hours: 24}, {relativeTo: {year: 2020, month: 1, day: 1,"
       " timeZone: 'UTC'}})",
       "0"},
      {caught("Temporal.Duration.compare({days: 1}, {}.constructor(), {relativeTo:"
              " new Temporal.ZonedDateTime(8640000000000000000000n, 'UTC')})")
           .c_str(),
       "TypeError: duration-like object has no recognized properties"},
      {caught("Temporal.Duration.compare({days: 1}, {hours: 0}, {relativeTo:"
              " new Temporal.ZonedDateTime(8640000000000000000000n, 'UTC')})")
           .c_str(),
       "RangeError: Temporal.Duration.compare is out of range"},
  });
}

}  // namespace exact_builtins
}  // namespace js::test
