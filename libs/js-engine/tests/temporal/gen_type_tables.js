// Writes type_tables.inc: temporal-polyfill's answers (the oracle for
// Temporal) for Temporal.Duration and Temporal.PlainTime over generated
// values, as a C++ table of {expression, result} for polyfill_diff_test.cpp. A result is the
// String of the value, or "throws " and the error's name (the messages are
// the engine's own). Run from the repository root:
//   NODE_PATH=$(scripts/npm-peer temporal-polyfill@1.0.9)/node_modules \
//     node libs/js-engine/tests/temporal/gen_type_tables.js > libs/js-engine/tests/temporal/type_tables.inc
// The inputs come from a fixed-seed generator, so the output is stable.
'use strict';
const { Temporal } = require('temporal-polyfill');

const { rand, int, pick, bag } = require('./seeded.js')(0x36d0a7);

const fields = ['years', 'months', 'weeks', 'days', 'hours', 'minutes', 'seconds', 'milliseconds', 'microseconds',
                'nanoseconds'];
const timeFields = fields.slice(3);
const units = ['year', 'month', 'week', 'day', 'hour', 'minute', 'second', 'millisecond', 'microsecond', 'nanosecond'];
const timeUnits = units.slice(3);
const modes = ['ceil', 'floor', 'expand', 'trunc', 'halfCeil', 'halfFloor', 'halfExpand', 'halfTrunc', 'halfEven'];
const dates = ['2020-01-31', '2019-02-28', '2020-02-29', '1970-01-01', '-000100-06-15', '+010000-12-31'];

const exprs = [];
for (let i = 0; i < 60; ++i) exprs.push(`Temporal.Duration.from(${bag(fields, rand() < 0.3)}).toString()`);
for (let i = 0; i < 40; ++i)
  exprs.push(`Temporal.Duration.from(${bag(timeFields, true)}).add(${bag(timeFields, rand() < 0.5)}).toString()`);
for (let i = 0; i < 40; ++i)
  exprs.push(`Temporal.Duration.from(${bag(timeFields, true)}).subtract(${bag(timeFields, true)}).toString()`);
for (let i = 0; i < 30; ++i)
  exprs.push(`Temporal.Duration.from(${bag(fields, false)}).with(${bag(fields, false)}).toString()`);
for (let i = 0; i < 80; ++i) {
  const small = pick(timeUnits);
  const inc = pick([1, 1, 2, 5, 10, 15, 30]);
  exprs.push(`Temporal.Duration.from(${bag(timeFields, true)}).round({smallestUnit: '${small}', largestUnit: '${
      pick(['auto', ...timeUnits])}', roundingIncrement: ${inc}, roundingMode: '${pick(modes)}'}).toString()`);
}
for (let i = 0; i < 80; ++i) {
  exprs.push(`Temporal.Duration.from(${bag(fields, false)}).round({smallestUnit: '${pick(units)}', largestUnit: '${
      pick(['auto', ...units])}', roundingMode: '${pick(modes)}', relativeTo: '${pick(dates)}'}).toString()`);
}
for (let i = 0; i < 40; ++i)
  exprs.push(`Temporal.Duration.from(${bag(timeFields, true)}).total('${pick(timeUnits)}')`);
for (let i = 0; i < 40; ++i)
  exprs.push(`Temporal.Duration.from(${bag(fields, false)}).total({unit: '${pick(units)}', relativeTo: '${
      pick(dates)}'})`);
for (let i = 0; i < 40; ++i)
  exprs.push(`Temporal.Duration.compare(${bag(fields, false)}, ${bag(fields, false)}, {relativeTo: '${pick(dates)}'})`);
for (let i = 0; i < 20; ++i)
  exprs.push(`Temporal.Duration.compare(${bag(timeFields, true)}, ${bag(timeFields, true)})`);
for (let i = 0; i < 40; ++i) {
  const d = Temporal.Duration.from(JSON.parse(bag(timeFields, true)));
  exprs.push(`Temporal.Duration.from('${d.toString()}').toString({fractionalSecondDigits: ${
      pick(['0', '1', '3', '5', '9', "'auto'"])}, roundingMode: '${pick(modes)}'})`);
}

// ---- PlainTime
const time = () => `new Temporal.PlainTime(${int(0, 23)}, ${int(0, 59)}, ${int(0, 59)}, ${int(0, 999)}, ${
    int(0, 999)}, ${int(0, 999)})`;
for (let i = 0; i < 30; ++i) exprs.push(`${time()}.add(${bag(timeFields, true)}).toString()`);
for (let i = 0; i < 30; ++i) exprs.push(`${time()}.subtract(${bag(timeFields, true)}).toString()`);
for (let i = 0; i < 40; ++i) {
  const op = pick(['until', 'since']);
  exprs.push(`${time()}.${op}(${time()}, {largestUnit: '${pick(['auto', ...timeUnits])}', smallestUnit: '${
      pick(timeUnits)}', roundingMode: '${pick(modes)}', roundingIncrement: ${pick([1, 1, 2, 5, 10])}}).toString()`);
}
for (let i = 0; i < 40; ++i)
  exprs.push(`${time()}.round({smallestUnit: '${pick(timeUnits)}', roundingIncrement: ${
      pick([1, 1, 2, 3, 4, 5, 6, 10, 12, 15, 20, 30, 100, 250])}, roundingMode: '${pick(modes)}'}).toString()`);
for (let i = 0; i < 30; ++i)
  exprs.push(`${time()}.toString({fractionalSecondDigits: ${pick(['0', '1', '2', '4', '6', '8', '9', "'auto'"])
  }, roundingMode: '${pick(modes)}'})`);
for (let i = 0; i < 15; ++i)
  exprs.push(`${time()}.toString({smallestUnit: '${pick(['minute', 'second', 'millisecond', 'microsecond',
      'nanosecond'])}', roundingMode: '${pick(modes)}'})`);
for (let i = 0; i < 30; ++i)
  exprs.push(`${time()}.with({${pick(['hour', 'minute', 'second', 'millisecond'])}: ${int(-2, 100)}}, {overflow: '${
      pick(['constrain', 'reject'])}'}).toString()`);
for (let i = 0; i < 20; ++i) exprs.push(`Temporal.PlainTime.compare(${time()}, ${time()})`);
for (const text of ['12:34', 'T12:34:56.5', '123456', '1234', 'T1234', '12:34:56,123+05:00[UTC]', '2020-01-01T12:00',
                    '2020-01-01', '12:00Z', '24:00', '12:34:60', 't12', '12-13', '2020-01-01T12:00Z'])
  exprs.push(`Temporal.PlainTime.from(${JSON.stringify(text)}).toString()`);

const str = (s) => JSON.stringify(s);
const lines = [];
for (const e of exprs) {
  let result;
  try {
    result = String(new Function("Temporal", "return " + e)(Temporal));
  } catch (err) {
    result = 'throws ' + err.name;
  }
  lines.push(`    {${str(e)},\n     ${str(result)}},`);
}
console.log('// Generated by gen_duration_tables.js from temporal-polyfill 1.0.9; do not edit.');
console.log('const TypeCase kTypeCases[] = {');
console.log(lines.join('\n'));
console.log('};');
