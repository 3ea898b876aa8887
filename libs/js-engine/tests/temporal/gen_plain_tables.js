// Writes plain_tables.inc: temporal-polyfill's answers (the oracle for
// Temporal) for Temporal.PlainDate, PlainDateTime, PlainYearMonth and
// PlainMonthDay over generated values, as a C++ table of {expression,
// result} for polyfill_diff_test.cpp. A result is the String of the value, or
// "throws " and the error's name (the messages are the engine's own). Run
// from the repository root:
//   NODE_PATH=$(scripts/npm-peer temporal-polyfill@1.0.9)/node_modules \
//     node libs/js-engine/tests/temporal/gen_plain_tables.js > libs/js-engine/tests/temporal/plain_tables.inc
// Calendars other than iso8601 are left out: the engine has only that one.
// The inputs come from a fixed-seed generator, so the output is stable.
'use strict';
const { Temporal } = require('temporal-polyfill');

const { rand, int, pick, bag } = require('./seeded.js')(0x51a7e5);
const str = (s) => JSON.stringify(s);

const fields = ['years', 'months', 'weeks', 'days', 'hours', 'minutes', 'seconds', 'milliseconds', 'microseconds',
                'nanoseconds'];
const durationBag = (names, big) => bag(names, big, { negative: 0.4, small: 40, large: 5000 });
const units = ['year', 'month', 'week', 'day', 'hour', 'minute', 'second', 'millisecond', 'microsecond', 'nanosecond'];
const dateUnits = units.slice(0, 4);
const timeUnits = units.slice(4);
const modes = ['ceil', 'floor', 'expand', 'trunc', 'halfCeil', 'halfFloor', 'halfExpand', 'halfTrunc', 'halfEven'];
const years = () => pick([int(1900, 2100), int(1900, 2100), int(-3000, 12000), pick([-271821, 275760, 0, -1, 9999, 10000])]);
const date = () => {
  const y = years();
  let m = int(1, 12), d = int(1, 31);
  if (y === -271821 && m < 4) m = 4;
  if (y === -271821 && m === 4 && d < 19) d = 19;
  if (y === 275760 && m > 9) m = 9;
  if (y === 275760 && m === 9 && d > 13) d = 13;
  return `Temporal.PlainDate.from({year: ${y}, month: ${m}, day: ${d}})`;
};
const normalDate = () => `new Temporal.PlainDate(${int(1990, 2030)}, ${int(1, 12)}, ${int(1, 28)})`;
const dateTime = () => `new Temporal.PlainDateTime(${int(1990, 2030)}, ${int(1, 12)}, ${int(1, 28)}, ${int(0, 23)}, ${
    int(0, 59)}, ${int(0, 59)}, ${int(0, 999)}, ${int(0, 999)}, ${int(0, 999)})`;
const yearMonth = () => `new Temporal.PlainYearMonth(${int(1990, 2030)}, ${int(1, 12)})`;
const monthDay = () => `new Temporal.PlainMonthDay(${int(1, 12)}, ${int(1, 28)})`;
const overflow = () => pick(['constrain', 'reject']);

const exprs = [];
// ---- PlainDate
for (let i = 0; i < 30; ++i) exprs.push(`${date()}.toString()`);
for (let i = 0; i < 20; ++i)
  exprs.push(`[${date()}].map(d => [d.dayOfWeek, d.dayOfYear, d.weekOfYear, d.yearOfWeek, d.daysInMonth, ` +
             `d.inLeapYear].join())[0]`);
for (let i = 0; i < 30; ++i)
  exprs.push(`${normalDate()}.add(${durationBag(fields, rand() < 0.3)}, {overflow: '${overflow()}'}).toString()`);
for (let i = 0; i < 30; ++i)
  exprs.push(`${normalDate()}.subtract(${durationBag(fields, rand() < 0.3)}).toString()`);
for (let i = 0; i < 50; ++i) {
  const op = pick(['until', 'since']);
  exprs.push(`${normalDate()}.${op}(${normalDate()}, {largestUnit: '${pick(['auto', ...dateUnits])}', smallestUnit: '${
      pick(dateUnits)}', roundingMode: '${pick(modes)}', roundingIncrement: ${pick([1, 1, 1, 2, 3, 5])}}).toString()`);
}
for (let i = 0; i < 20; ++i)
  exprs.push(`${date()}.until(${date()}, {largestUnit: '${pick(dateUnits)}'}).toString()`);
for (let i = 0; i < 25; ++i) {
  const bag = {};
  for (const k of ['year', 'month', 'day']) if (rand() < 0.5) bag[k] = k === 'year' ? int(1990, 2030) : int(0, 33);
  if (rand() < 0.3) bag.monthCode = pick(['M01', 'M02', 'M12', 'M13', 'M00', 'M05L', 'm03']);
  exprs.push(`${normalDate()}.with(${JSON.stringify(bag)}, {overflow: '${overflow()}'}).toString()`);
}
for (let i = 0; i < 10; ++i) exprs.push(`Temporal.PlainDate.compare(${normalDate()}, ${normalDate()})`);
for (let i = 0; i < 10; ++i) {
  const d = normalDate();
  exprs.push(`${d}.equals(${pick([d, normalDate()])})`);
}
for (const text of ['2020-02-29', '2021-02-29', '2020-13-01', '2020-01-01Z', '2020-01-01T12:00+01:00[+01:00]',
                    '+002020-01-01', '-000000-01-01', '20200101', '2020-W01-1', '2020-01-01[u-ca=iso8601]',
                    '2020-01-01[u-ca=iso8601][u-ca=iso8601]', '2020-01-01T25:00', ' 2020-01-01', '275760-09-13', '+275760-09-14'])
  exprs.push(`Temporal.PlainDate.from(${str(text)}).toString()`);
exprs.push(`new Temporal.PlainDate(2020, 5, 17).toString({calendarName: 'always'})`);
exprs.push(`new Temporal.PlainDate(2020, 5, 17).toPlainYearMonth().toString()`);
exprs.push(`new Temporal.PlainDate(2020, 5, 17).toPlainMonthDay().toString()`);

// ---- PlainDateTime
for (let i = 0; i < 30; ++i)
  exprs.push(`${dateTime()}.add(${durationBag(fields, rand() < 0.5)}, {overflow: '${overflow()}'}).toString()`);
for (let i = 0; i < 20; ++i) exprs.push(`${dateTime()}.subtract(${durationBag(fields, true)}).toString()`);
for (let i = 0; i < 60; ++i) {
  const op = pick(['until', 'since']);
  exprs.push(`${dateTime()}.${op}(${dateTime()}, {largestUnit: '${pick(['auto', ...units])}', smallestUnit: '${
      pick(units)}', roundingMode: '${pick(modes)}', roundingIncrement: ${pick([1, 1, 1, 2, 5, 10])}}).toString()`);
}
for (let i = 0; i < 40; ++i)
  exprs.push(`${dateTime()}.round({smallestUnit: '${pick(['day', ...timeUnits])}', roundingIncrement: ${
      pick([1, 1, 2, 3, 4, 5, 6, 10, 12, 15, 20, 30, 100, 250])}, roundingMode: '${pick(modes)}'}).toString()`);
for (let i = 0; i < 30; ++i)
  exprs.push(`${dateTime()}.toString({fractionalSecondDigits: ${pick(['0', '1', '2', '4', '6', '8', '9', "'auto'"])
  }, roundingMode: '${pick(modes)}', calendarName: '${pick(['auto', 'never', 'always', 'critical'])}'})`);
for (let i = 0; i < 15; ++i)
  exprs.push(`${dateTime()}.toString({smallestUnit: '${pick(['minute', 'second', 'millisecond', 'microsecond',
      'nanosecond'])}', roundingMode: '${pick(modes)}'})`);
for (let i = 0; i < 30; ++i)
  exprs.push(`${dateTime()}.with({${pick(['year', 'month', 'day', 'hour', 'minute', 'second', 'millisecond'])}: ${
      int(-2, 100)}}, {overflow: '${overflow()}'}).toString()`);
for (let i = 0; i < 10; ++i) exprs.push(`Temporal.PlainDateTime.compare(${dateTime()}, ${dateTime()})`);
for (const text of ['2020-01-01', '2020-01-01T12:34:56.123456789', '2020-01-01 12:34', '2020-01-01t12',
                    '2020-01-01T12:00Z', '2020-01-01T24:00', '2020-01-01T23:59:60', '2020-01-01T12:00-08:00[-08:00]',
                    '-271821-04-19T00:00', '-271821-04-19T00:00:00.000000001', '+275760-09-13T23:59:59.999999999',
                    '2020-01-01[u-ca=ISO8601]', '2020-01-01T12:00[Europe/Paris]'])
  exprs.push(`Temporal.PlainDateTime.from(${str(text)}).toString()`);
exprs.push(`new Temporal.PlainDateTime(2020, 1, 1, 1).withPlainTime('10:15:30').toString()`);
exprs.push(`new Temporal.PlainDateTime(2020, 1, 1, 1).toPlainDate().toString()`);
exprs.push(`new Temporal.PlainDateTime(2020, 1, 1, 1, 2, 3, 4, 5, 6).toPlainTime().toString()`);

// ---- PlainYearMonth
for (let i = 0; i < 25; ++i)
  exprs.push(`${yearMonth()}.add(${durationBag(['years', 'months', 'days'], rand() < 0.3)}, {overflow: '${
      overflow()}'}).toString()`);
for (let i = 0; i < 15; ++i) exprs.push(`${yearMonth()}.subtract(${durationBag(['years', 'months'], false)}).toString()`);
for (let i = 0; i < 30; ++i) {
  const op = pick(['until', 'since']);
  exprs.push(`${yearMonth()}.${op}(${yearMonth()}, {largestUnit: '${pick(['auto', 'year', 'month'])}', smallestUnit: '${
      pick(['year', 'month'])}', roundingMode: '${pick(modes)}', roundingIncrement: ${pick([1, 1, 2, 3])}}).toString()`);
}
for (let i = 0; i < 15; ++i)
  exprs.push(`${yearMonth()}.with({${pick(['year', 'month'])}: ${int(-1, 14)}}, {overflow: '${overflow()}'}).toString()`);
for (let i = 0; i < 10; ++i) exprs.push(`${yearMonth()}.toPlainDate({day: ${int(-1, 33)}}).toString()`);
for (let i = 0; i < 8; ++i) exprs.push(`Temporal.PlainYearMonth.compare(${yearMonth()}, ${yearMonth()})`);
for (const text of ['2020-05', '202005', '2020-05-17', '-271821-04', '-271821-03', '+275760-09', '275760-10',
                    '2020-05[u-ca=iso8601]', '2020-05[u-ca=gregory]', '2020-13'])
  exprs.push(`Temporal.PlainYearMonth.from(${str(text)}).toString({calendarName: 'always'})`);
for (let i = 0; i < 6; ++i) {
  const y = pick([2019, 2020, 2100, 2000]), m = int(1, 12);
  exprs.push(`[new Temporal.PlainYearMonth(${y}, ${m})].map(ym => [ym.daysInMonth, ym.daysInYear, ym.inLeapYear, ` +
             `ym.monthCode].join())[0]`);
}

// ---- PlainMonthDay
for (let i = 0; i < 20; ++i) {
  const bag = {month: int(1, 13), day: int(0, 32)};
  if (rand() < 0.4) bag.year = pick([2020, 2021, 1972, 1900]);
  exprs.push(`Temporal.PlainMonthDay.from(${JSON.stringify(bag)}, {overflow: '${overflow()}'}).toString()`);
}
for (let i = 0; i < 15; ++i)
  exprs.push(`${monthDay()}.with({${pick(['month', 'day', 'year'])}: ${int(-1, 33)}}, {overflow: '${overflow()}'})` +
             `.toString()`);
for (let i = 0; i < 10; ++i) exprs.push(`${monthDay()}.toPlainDate({year: ${pick([2020, 2021, -5, 0])}}).toString()`);
for (const text of ['02-29', '--02-29', '0229', '2021-02-29', '2020-02-29', '02-30', '12-31[u-ca=iso8601]',
                    '1972-02-29[u-ca=iso8601]'])
  exprs.push(`Temporal.PlainMonthDay.from(${str(text)}).toString({calendarName: 'always'})`);

// ---- fixed cases: the limits, constructor arguments, argument kinds
for (const e of [
  "new Temporal.PlainYearMonth(2020, 5, undefined, 31).toString({calendarName: 'always'})",
  "new Temporal.PlainYearMonth(-271821, 4).toString()", "new Temporal.PlainYearMonth(-271821, 3, undefined, 31)",
  "new Temporal.PlainMonthDay(4, 18, undefined, -271821)",
  "new Temporal.PlainMonthDay(4, 19, undefined, -271821).toString({calendarName: 'always'})",
  "new Temporal.PlainMonthDay(9, 14, undefined, 275760)", "new Temporal.PlainYearMonth(2020, 5, {})",
  "new Temporal.PlainYearMonth(2020, 5, null)", "new Temporal.PlainDate(2020, 5, 1, null)",
  "new Temporal.PlainDateTime(-271821, 4, 19, 0, 0, 0, 0, 0, 1).toString()",
  "new Temporal.PlainDateTime(-271821, 4, 19)", "new Temporal.PlainDateTime(275760, 9, 14)",
  "new Temporal.PlainDateTime(275760, 9, 13, 23, 59, 59, 999, 999, 999).toString()",
  "new Temporal.PlainDate(275760, 9, 13).toPlainDateTime('23:59').toString()",
  "new Temporal.PlainDate(-271821, 4, 19).toPlainDateTime()",
  "new Temporal.PlainDate(-271821, 4, 19).toPlainYearMonth().toString()",
  "new Temporal.PlainDate(-271821, 4, 19).toPlainMonthDay().toString()",
  "new Temporal.PlainDate(275760, 9, 13).add({days: 1})",
  "Temporal.PlainYearMonth.from({year: 2020, monthCode: 'M13'})",
  "Temporal.PlainYearMonth.from({year: 2020, month: 1, monthCode: 5})",
  "Temporal.PlainDate.from({year: 2020, month: 1, day: 1, monthCode: {toString() { return 'M01'; }}}).toString()",
  "Temporal.PlainDate.from({year: 2020, month: 0, day: 1})", "Temporal.PlainDate.from({year: 2020, month: 1, day: -1})",
  "Temporal.PlainDate.from({year: 2020.5, month: 1.5, day: 1.9}).toString()",
  "Temporal.PlainDate.from(Object.assign(function () {}, {year: 2020, month: 1, day: 1})).toString()",
  "Temporal.PlainDate.from('2020-01-01', null)", "Temporal.PlainDate.from('2020-01-01', 'reject')",
  "Temporal.PlainDate.from(new Temporal.PlainDate(2020, 1, 1), {overflow: 'bad'})",
  "new Temporal.PlainDate(2020, 1, 1).toString({calendarName: 'bad'})",
  "new Temporal.PlainDate(2020, 1, 1).toString(null)",
  "new Temporal.PlainMonthDay(2, 29).toPlainDate({year: Infinity})",
  "new Temporal.PlainYearMonth(2020, 2).toPlainDate({day: '15'}).toString()",
  "Temporal.PlainDate.from({year: 2020, month: 1, day: 1, calendar: new Temporal.PlainTime()})",
  "Temporal.PlainDate.from({year: 2020, month: 1, day: 1, calendar: '12:00'}).toString()",
  "new Temporal.PlainDate(2020, 1, 1).withCalendar(new Temporal.PlainYearMonth(2000, 1)).toString()",
  "Temporal.PlainDateTime.compare('+275760-09-14', '2020-01-01')",
  "Temporal.Duration.from({years: 1}).total({unit: 'months', relativeTo: new Temporal.PlainDateTime(2020, 2, 29, 12)})",
  "new Temporal.PlainDateTime(2020, 1, 1).round({smallestUnit: 'minute', roundingIncrement: 7})",
  "new Temporal.PlainDate(2020, 1, 1).add({days: 1}, 'reject')",
]) exprs.push(e);

// ---- the order in which bags and options are read
const logged = (keys, value) =>
  `(() => { const log = []; const bag = {}; for (const k of ${JSON.stringify(keys)}) Object.defineProperty(bag, k, ` +
  `{get() { log.push(k); return ${value}; }}); const opts = {get overflow() { log.push('overflow'); ` +
  `return 'constrain'; }}; try { CALL; } catch (e) { log.push(e.name); } return log.join(); })()`;
const allKeys = ['calendar', 'day', 'hour', 'microsecond', 'millisecond', 'minute', 'month', 'monthCode',
                 'nanosecond', 'offset', 'second', 'timeZone', 'year'];
const fieldValue = "k === 'monthCode' ? 'M01' : k === 'calendar' || k === 'timeZone' || k === 'offset' ? undefined : 1";
for (const call of ['Temporal.PlainDate.from(bag, opts)', 'Temporal.PlainDateTime.from(bag, opts)',
                    'Temporal.PlainYearMonth.from(bag, opts)', 'Temporal.PlainMonthDay.from(bag, opts)',
                    'new Temporal.PlainDate(2020, 1, 1).with(bag, opts)',
                    'new Temporal.PlainDateTime(2020, 1, 1).with(bag, opts)',
                    'new Temporal.PlainYearMonth(2020, 1).with(bag, opts)',
                    'new Temporal.PlainMonthDay(1, 1).with(bag, opts)',
                    'new Temporal.PlainDate(2020, 1, 1).until(bag)',
                    'new Temporal.PlainDateTime(2020, 1, 1).equals(bag)'])
  exprs.push(logged(allKeys, fieldValue).replace('CALL', call));

const lines = [];
for (const e of exprs) {
  let result;
  try {
    result = String(new Function('Temporal', 'return ' + e)(Temporal));
  } catch (err) {
    result = 'throws ' + err.name;
  }
  lines.push(`    {${str(e)},\n     ${str(result)}},`);
}
console.log('// Generated by gen_plain_tables.js from temporal-polyfill 1.0.9; do not edit.');
console.log('const PlainCase kPlainCases[] = {');
console.log(lines.join('\n'));
console.log('};');
