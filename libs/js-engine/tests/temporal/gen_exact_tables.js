// Writes exact_tables.inc: temporal-polyfill's answers (the oracle for
// Temporal) for Temporal.Instant, Temporal.ZonedDateTime (in UTC and fixed
// offsets) and Temporal.Now over generated values, as a C++ table of
// {expression, result} for polyfill_diff_test.cpp. A result is the String of the
// value, or "throws " and the error's name (the messages are the engine's
// own). Run from the repository root:
//   NODE_PATH=$(scripts/npm-peer temporal-polyfill@1.0.9)/node_modules \
//     node libs/js-engine/tests/temporal/gen_exact_tables.js > libs/js-engine/tests/temporal/exact_tables.inc
// The inputs come from a fixed-seed generator, so the output is stable.
'use strict';
const { Temporal } = require('temporal-polyfill');

const { rand, int, pick, bag } = require('./seeded.js')(0x1a2b3c);

const zones = ['UTC', '+00:00', '+05:30', '-08:00', '+14:00', '-00:30', '+23:59', '-23:59', 'utc', '+0100', '-05'];
const units = ['year', 'month', 'week', 'day', 'hour', 'minute', 'second', 'millisecond', 'microsecond', 'nanosecond'];
const timeUnits = units.slice(4);
const modes = ['ceil', 'floor', 'expand', 'trunc', 'halfCeil', 'halfFloor', 'halfExpand', 'halfTrunc', 'halfEven'];
const timeFields = ['hours', 'minutes', 'seconds', 'milliseconds', 'microseconds', 'nanoseconds'];
const allFields = ['years', 'months', 'weeks', 'days', ...timeFields];

// An epoch in nanoseconds: around 1970, across the centuries, near the limits.
function epoch() {
  const r = rand();
  if (r < 0.15) return `${int(-5, 5)}n`;
  if (r < 0.25) return `${pick(['-', ''])}8640000000000000000000n`;
  const ms = BigInt(int(-4000000, 4000000)) * 1000000n + BigInt(int(0, 999999));
  const ns = ms * 1000000n + BigInt(int(0, 999999));
  return `${ns}n`;
}
function dateTimeText() {
  const y = pick(['2020', '1969', '1970', '2000', '-000100', '+010000', '1900']);
  const m = String(int(1, 12)).padStart(2, '0');
  const d = String(int(1, 28)).padStart(2, '0');
  const hh = String(int(0, 23)).padStart(2, '0');
  const mm = String(int(0, 59)).padStart(2, '0');
  const frac = rand() < 0.3 ? `.${String(int(0, 999999999)).padStart(9, '0').slice(0, int(1, 9))}` : '';
  return `${y}-${m}-${d}T${hh}:${mm}:${String(int(0, 59)).padStart(2, '0')}${frac}`;
}
const offsets = ['Z', '+00:00', '+01:00', '-05:30', '+05:30', '+02:00:30', '-00:00', '+0530', '+14:00'];

const exprs = [];
const inst = () => `new Temporal.Instant(${epoch()})`;
const zdt = () => `new Temporal.ZonedDateTime(${epoch()}, '${pick(zones)}')`;

// ---- Instant
for (let i = 0; i < 30; ++i) exprs.push(`${inst()}.toString()`);
for (let i = 0; i < 30; ++i) exprs.push(`Temporal.Instant.from('${dateTimeText()}${pick(offsets)}').toString()`);
for (let i = 0; i < 20; ++i) exprs.push(`${inst()}.epochMilliseconds`);
for (let i = 0; i < 20; ++i) exprs.push(`Temporal.Instant.fromEpochMilliseconds(${int(-9e6, 9e6) * 1e6 + int(0, 999)}).toString()`);
for (let i = 0; i < 30; ++i) exprs.push(`${inst()}.add(${bag(timeFields, rand() < 0.5)}).toString()`);
for (let i = 0; i < 30; ++i) exprs.push(`${inst()}.subtract(${bag(rand() < 0.2 ? allFields : timeFields, true)}).toString()`);
for (let i = 0; i < 40; ++i) {
  const small = pick(timeUnits);
  exprs.push(`${inst()}.${pick(['until', 'since'])}(${inst()}, {largestUnit: '${pick(['auto', ...timeUnits])}', smallestUnit: '${
      small}', roundingIncrement: ${pick([1, 1, 2, 5, 10, 15, 30])}, roundingMode: '${pick(modes)}'}).toString()`);
}
for (let i = 0; i < 40; ++i)
  exprs.push(`${inst()}.round({smallestUnit: '${pick(timeUnits)}', roundingIncrement: ${
      pick([1, 1, 2, 3, 4, 5, 6, 8, 10, 12, 15, 24, 30, 60, 7])}, roundingMode: '${pick(modes)}'}).toString()`);
for (let i = 0; i < 30; ++i) {
  const opt = rand() < 0.5 ? `smallestUnit: '${pick(['minute', 'second', 'millisecond', 'microsecond', 'nanosecond', 'hour'])}'`
                           : `fractionalSecondDigits: ${pick(['"auto"', 0, 1, 2, 3, 4, 5, 6, 7, 8, 9])}`;
  const tz = rand() < 0.5 ? `, timeZone: '${pick(zones)}'` : '';
  exprs.push(`${inst()}.toString({${opt}, roundingMode: '${pick(modes)}'${tz}})`);
}
for (let i = 0; i < 10; ++i) exprs.push(`Temporal.Instant.compare(${inst()}, '${dateTimeText()}${pick(offsets)}')`);
for (let i = 0; i < 10; ++i) exprs.push(`${inst()}.toZonedDateTimeISO('${pick(zones)}').toString()`);

// ---- ZonedDateTime
for (let i = 0; i < 30; ++i) exprs.push(`${zdt()}.toString()`);
for (let i = 0; i < 20; ++i) {
  const z = new Temporal.ZonedDateTime(0n, 'UTC');
  exprs.push(`[${['year', 'month', 'day', 'hour', 'minute', 'second', 'nanosecond', 'dayOfWeek', 'dayOfYear', 'weekOfYear',
                  'yearOfWeek', 'daysInMonth', 'inLeapYear', 'offset', 'offsetNanoseconds', 'timeZoneId', 'epochMilliseconds',
                  'monthCode', 'hoursInDay'].map((g) => `(v => v.${g})`).join(', ')}].map(f => f(${zdt()})).join()`);
}
for (let i = 0; i < 40; ++i) {
  const annotation = pick(['[UTC]', '[+05:30]', '[-08:00]', '[!+01:00]', '[+02:00]', '[u-ca=iso8601]', '[Europe/Paris]', '']);
  const extra = rand() < 0.2 ? '[u-ca=iso8601]' : '';
  const off = rand() < 0.6 ? pick(offsets) : '';
  exprs.push(`Temporal.ZonedDateTime.from('${dateTimeText()}${off}${annotation}${extra}', {offset: '${
      pick(['prefer', 'use', 'ignore', 'reject'])}'}).toString()`);
}
for (let i = 0; i < 30; ++i) {
  const o = {timeZone: pick(zones), year: int(1900, 2100), month: int(1, 13), day: int(1, 32)};
  if (rand() < 0.5) o.hour = int(0, 25);
  if (rand() < 0.3) o.offset = pick(['+00:00', '+05:30', '-08:00', '+01:00']);
  exprs.push(`Temporal.ZonedDateTime.from(${JSON.stringify(o)}, {overflow: '${pick(['constrain', 'reject'])}', offset: '${
      pick(['prefer', 'use', 'ignore', 'reject'])}'}).toString()`);
}
for (let i = 0; i < 30; ++i) {
  const o = {};
  for (const k of ['year', 'month', 'day', 'hour', 'minute', 'second', 'nanosecond'])
    if (rand() < 0.3) o[k] = k === 'year' ? int(1900, 2100) : int(0, 31);
  if (rand() < 0.3) o.offset = pick(['+00:00', '+05:30', '-08:00', '+01:00']);
  if (Object.keys(o).length === 0) o.day = int(1, 31);
  exprs.push(`${zdt()}.with(${JSON.stringify(o)}, {offset: '${pick(['prefer', 'use', 'ignore', 'reject'])}', overflow: '${
      pick(['constrain', 'reject'])}'}).toString()`);
}
for (let i = 0; i < 30; ++i) exprs.push(`${zdt()}.add(${bag(allFields, rand() < 0.3)}, {overflow: '${pick(['constrain', 'reject'])}'}).toString()`);
for (let i = 0; i < 30; ++i) exprs.push(`${zdt()}.subtract(${bag(allFields, rand() < 0.3)}).toString()`);
for (let i = 0; i < 50; ++i) {
  const zone = pick(zones);
  const other = rand() < 0.8 ? zone : pick(zones);
  exprs.push(`new Temporal.ZonedDateTime(${epoch()}, '${zone}').${pick(['until', 'since'])}(new Temporal.ZonedDateTime(${
      epoch()}, '${other}'), {largestUnit: '${pick(['auto', ...units])}', smallestUnit: '${pick(units)}', roundingMode: '${
      pick(modes)}'}).toString()`);
}
for (let i = 0; i < 40; ++i)
  exprs.push(`${zdt()}.round({smallestUnit: '${pick(['day', ...timeUnits])}', roundingIncrement: ${
      pick([1, 1, 2, 3, 4, 5, 6, 8, 10, 12, 15, 30])}, roundingMode: '${pick(modes)}'}).toString()`);
for (let i = 0; i < 30; ++i) {
  const opt = rand() < 0.5 ? `smallestUnit: '${pick(['minute', 'second', 'millisecond', 'microsecond', 'nanosecond'])}'`
                           : `fractionalSecondDigits: ${pick(['"auto"', 0, 1, 3, 6, 9])}`;
  exprs.push(`${zdt()}.toString({${opt}, roundingMode: '${pick(modes)}', offset: '${pick(['auto', 'never'])}', timeZoneName: '${
      pick(['auto', 'never', 'critical'])}', calendarName: '${pick(['auto', 'never', 'always', 'critical'])}'})`);
}
for (let i = 0; i < 10; ++i) exprs.push(`${zdt()}.equals(${zdt()})`);
for (let i = 0; i < 10; ++i) exprs.push(`Temporal.ZonedDateTime.compare(${zdt()}, ${zdt()})`);
for (let i = 0; i < 20; ++i) exprs.push(`${zdt()}.startOfDay().toString()`);
for (let i = 0; i < 10; ++i) exprs.push(`${zdt()}.withPlainTime('${String(int(0, 23)).padStart(2, '0')}:30').toString()`);
for (let i = 0; i < 10; ++i) exprs.push(`${zdt()}.withTimeZone('${pick(zones)}').toString()`);
for (let i = 0; i < 10; ++i) exprs.push(`${zdt()}.toInstant().toString()`);
for (let i = 0; i < 10; ++i) exprs.push(`${zdt()}.toPlainTime().toString()`);
// Durations relative to a zoned value.
for (let i = 0; i < 30; ++i)
  exprs.push(`Temporal.Duration.from(${bag(allFields, false)}).round({smallestUnit: '${pick(units)}', largestUnit: '${
      pick(['auto', ...units])}', roundingMode: '${pick(modes)}', relativeTo: ${zdt()}}).toString()`);
for (let i = 0; i < 20; ++i)
  exprs.push(`Temporal.Duration.from(${bag(allFields, false)}).total({unit: '${pick(units)}', relativeTo: '${
      dateTimeText()}[${pick(zones)}]'})`);

// Fixed cases at the range edges: the rounding window of a difference or of
// a zoned relativeTo (weeks, days and time under days) must end at an exact
// time in the range, an empty duration still has its window checked, and a
// wall clock with no offset to check needs only its exact time in range.
{
  const max = 8640000000000000000000n, day = 86400000000000n;
  const z = (ns, zone) => `new Temporal.ZonedDateTime(${ns}n, '${zone}')`;
  for (const [a, b, zone, opts] of [
    [max - 400n * day, max - 5n * day, '-08:00', "largestUnit: 'year', smallestUnit: 'week', roundingMode: 'trunc'"],
    [max - 400n * day, max - 5n * day, '-08:00', "largestUnit: 'month', smallestUnit: 'week', roundingMode: 'ceil'"],
    [max - 20n * day, max - 10n * day, '-08:00', "largestUnit: 'week', smallestUnit: 'week', roundingIncrement: 3, roundingMode: 'trunc'"],
    [max - 40n * day, max, '-23:59', "largestUnit: 'year', smallestUnit: 'week', roundingIncrement: 3, roundingMode: 'expand'"],
    [max - 40n * day, max, 'UTC', "largestUnit: 'month', smallestUnit: 'week', roundingMode: 'expand'"],
    [max - 40n * day, max - 10n * day, '+14:00', "largestUnit: 'month', smallestUnit: 'week', roundingMode: 'trunc'"],
    [-max + 5n * day, -max + 400n * day, '+14:00', "largestUnit: 'year', smallestUnit: 'week', roundingMode: 'floor'"],
    [max - 10n * day, max - 10n * day, '-08:00', "largestUnit: 'year', smallestUnit: 'week', roundingIncrement: 10, roundingMode: 'ceil'"],
  ])
    for (const method of ['until', 'since'])
      exprs.push(`${z(a, zone)}.${method}(${z(b, zone)}, {${opts}}).toString()`);
  for (const [dur, unit, mode, rel] of [
    ['{days: 9, hours: 5}', 'day', 'trunc', z(max - 10n * day, '-08:00')],
    ['{days: 9, hours: 5}', 'hour', 'ceil', z(max - 10n * day, '-08:00')],
    ['{days: -9, hours: -5}', 'day', 'expand', z(-max + 10n * day, '+14:00')],
    ['{days: 0}', 'year', 'ceil', "'+275760-09-01T00:00[+00:00]'"],
    ['{days: 0}', 'day', 'ceil', "'+275760-09-01T00:00[+00:00]'"],
    ['{days: 0}', 'hour', 'ceil', "'+275760-09-01T00:00[+00:00]'"],
    ['{days: 0}', 'hour', 'ceil', "'+275760-09-13T00:00[UTC]'"],
    ['{days: 0}', 'month', 'ceil', "'+275760-09-01'"],
  ]) {
    exprs.push(`Temporal.Duration.from(${dur}).round({smallestUnit: '${unit}', largestUnit: 'year', roundingMode: '${
        mode}', relativeTo: ${rel}}).toString()`);
    exprs.push(`Temporal.Duration.from(${dur}).total({unit: '${unit}', relativeTo: ${rel}})`);
  }
  for (const [y, m, d, h, zone] of [[-271821, 4, 19, 15, '-23:59'], [-271821, 4, 19, 23, '-01:00'], [275760, 9, 13, 1, '+01:00']]) {
    const bag = `{year: ${y}, month: ${m}, day: ${d}, hour: ${h}, timeZone: '${zone}'`;
    exprs.push(`Temporal.ZonedDateTime.from(${bag}}).toString()`);
    for (const offset of ['prefer', 'reject', 'use', 'ignore'])
      exprs.push(`Temporal.ZonedDateTime.from(${bag}, offset: '${zone}'}, {offset: '${offset}'}).toString()`);
    exprs.push(`new Temporal.ZonedDateTime(0n, '${zone}').with({year: ${y}, month: ${m}, day: ${d}, hour: ${h}}, {offset: 'ignore'}).toString()`);
  }
}

// ---- Now (the engine's clock is fixed at the epoch; the polyfill's runs, so only the zone-only answers)
exprs.push(`Temporal.Now.timeZoneId('+05:00')`);
for (const z of ['Europe/Paris', 'bogus', 42, null]) exprs.push(`Temporal.Now.zonedDateTimeISO(${JSON.stringify(z)})`);

// ---- the order in which bags and options are read
const logged = (body) => `(() => { const log = []; const p = (o, tag) => new Proxy(o, {get(t, k) { if (typeof k === 'string') log.push(tag + k); return t[k]; }}); try { ${body}; } catch (e) { log.push(e.name); } return log.join(); })()`;
exprs.push(logged(`Temporal.ZonedDateTime.from(p({year: 2020, month: 1, day: 1, hour: 1, offset: '+00:00', timeZone: 'UTC', calendar: 'iso8601'}, ''), p({}, 'opt.'))`));
exprs.push(logged(`new Temporal.ZonedDateTime(0n, 'UTC').with(p({day: 2, minute: 3, offset: '+00:00'}, ''), p({}, 'opt.'))`));
exprs.push(logged(`new Temporal.ZonedDateTime(0n, 'UTC').toString(p({}, 'opt.'))`));
exprs.push(logged(`new Temporal.Instant(0n).toString(p({}, 'opt.'))`));
exprs.push(logged(`new Temporal.Instant(0n).until(new Temporal.Instant(5n), p({}, 'opt.'))`));
exprs.push(logged(`new Temporal.ZonedDateTime(0n, 'UTC').round(p({smallestUnit: 'hour'}, 'opt.'))`));

// The engine's declared design knows only UTC and fixed offsets: a named
// zone is refused with a RangeError whatever the polyfill answers.
function result(expr) {
  if (expr.includes('Europe/Paris')) return 'throws RangeError';
  try {
    return String(eval(expr));
  } catch (e) {
    return 'throws ' + e.name;
  }
}
const esc = (s) => JSON.stringify(s);
let out = '// Generated by gen_exact_tables.js from temporal-polyfill 1.0.9; do not edit.\n';
out += 'const ExactCase kExactCases[] = {\n';
for (const e of exprs) out += `    {${esc(e)},\n     ${esc(result(e))}},\n`;
out += '};\n';
process.stdout.write(out);
