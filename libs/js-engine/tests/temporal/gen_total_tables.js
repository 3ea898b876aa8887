// Writes total_tables.inc: temporal-polyfill's answers (the oracle for
// Temporal) for Temporal.Duration.prototype.total in years, months, weeks and
// days relative to plain dates, date-times and zoned values in UTC and fixed
// offsets, from the middle of the range to its edges, as a C++ table of
// {expression, result} for polyfill_diff_test.cpp. A result is the String of
// the total (every bit of the double shows), or "throws " and the error's
// name. Run from the repository root:
//   NODE_PATH=$(scripts/npm-peer temporal-polyfill@1.0.9)/node_modules \
//     node libs/js-engine/tests/temporal/gen_total_tables.js > libs/js-engine/tests/temporal/total_tables.inc
// The inputs come from a fixed-seed generator, so the output is stable.
'use strict';
const { Temporal } = require('temporal-polyfill');

const { rand, int, pick } = require('./seeded.js')(0x5eed36);
const pad = (n, w = 2) => String(n).padStart(w, '0');

const units = ['years', 'months', 'weeks', 'days'];
const zones = ['UTC', '+00:00', '+05:30', '-08:00', '+14:00', '-23:59', '+23:59'];

function yearText(y) {
  if (y >= 0 && y <= 9999) return pad(y, 4);
  return (y < 0 ? '-' : '+') + pad(Math.abs(y), 6);
}
// A date somewhere in the range, or within a few months of one of its edges.
function date() {
  const r = rand();
  let y, m, d;
  if (r < 0.15) {
    y = -271821, m = int(4, 8), d = m === 4 ? int(19, 30) : int(1, 28);
  } else if (r < 0.3) {
    y = 275760, m = int(5, 9), d = m === 9 ? int(1, 13) : int(1, 28);
  } else {
    y = pick([1970, 1972, 2000, 2020, 2024, 1900, -1, 0, 9999, 100000, -100000]);
    m = int(1, 12), d = int(1, m === 2 ? 29 : 31);
  }
  return { y, m, d, text: `${yearText(y)}-${pad(m)}-${pad(d)}` };
}
function time() {
  return `${pad(int(0, 23))}:${pad(int(0, 59))}:${pad(int(0, 59))}` +
         (rand() < 0.4 ? `.${pad(int(0, 999999999), 9)}` : '');
}
// A duration toward the inside of the range from the date (so the edges are
// reached, but most cases stay valid), with a mix of date and time fields.
function duration(at) {
  const inward = at.y < -200000 ? 1 : at.y > 200000 ? -1 : rand() < 0.3 ? -1 : 1;
  const o = {};
  const big = rand() < 0.2;
  const n = int(1, 4);
  for (let i = 0; i < n; ++i) {
    const f = pick(['years', 'months', 'weeks', 'days', 'days', 'hours', 'minutes', 'seconds', 'nanoseconds']);
    const limit = f === 'years' ? (big ? 400000 : 30) : f === 'months' ? (big ? 5000 : 40) : f === 'weeks' ? (big ? 20000 : 60)
        : f === 'days' ? (big ? 100000000 : 400) : f === 'hours' ? 100 : f === 'minutes' ? 10000 : f === 'seconds' ? 1e6 : 1e12;
    o[f] = inward * int(0, limit);
  }
  if (rand() < 0.05) o.days = inward * int(0, 2);  // edge: a near-empty duration
  return JSON.stringify(o);
}
function relativeTo() {
  const at = date();
  const r = rand();
  let text;
  if (r < 0.3) text = `'${at.text}'`;
  else if (r < 0.45) text = `new Temporal.PlainDate(${at.y}, ${at.m}, ${Math.min(at.d, 28)})`;
  else if (r < 0.6) text = `'${at.text}T${time()}'`;
  else if (r < 0.8) text = `'${at.text}T${time()}[${pick(zones)}]'`;
  else if (r < 0.9) text = `{year: ${at.y}, month: ${at.m}, day: ${Math.min(at.d, 28)}, hour: ${int(0, 23)}, timeZone: '${pick(zones)}'}`;
  else text = `new Temporal.PlainDateTime(${at.y}, ${at.m}, ${Math.min(at.d, 28)}, ${int(0, 23)}, ${int(0, 59)})`;
  return { at, text };
}

const exprs = [];
for (let i = 0; i < 400; ++i) {
  const rel = relativeTo();
  exprs.push(`Temporal.Duration.from(${duration(rel.at)}).total({unit: '${pick(units)}', relativeTo: ${rel.text}})`);
}
// Fixed cases: thirds, sevenths and the other fractions a double cannot hold
// exactly, where a formula that rounds twice gives away the last bit.
for (const [dur, unit, rel] of [
  ['{weeks: 5, days: 5}', 'months', "'1972-01-31'"],
  ['{days: 9}', 'weeks', "'2020-01-01'"],
  ['{days: 2}', 'weeks', "'2020-01-01'"],
  ['{months: 1, days: 10}', 'months', "'2020-02-01'"],
  ['{years: 1, days: 100}', 'years', "'2019-03-01'"],
  ['{years: -1, days: -100}', 'years', "'2019-03-01'"],
  ['{months: -1, days: -11}', 'months', "'1972-03-31'"],
  ['{weeks: 2, hours: 13}', 'weeks', "'2020-01-01T00:00[+05:30]'"],
  ['{months: 2, hours: 7}', 'months', "'2020-01-31T23:00[-08:00]'"],
  ['{years: 100000, days: 1}', 'years', "'-100000-01-01'"],
  ['{days: 1}', 'years', "'-271821-04-19'"],
  ['{days: -1}', 'years', "'+275760-09-13'"],
  ['{days: 1}', 'months', "'-271821-04-19'"],
  ['{days: -1}', 'months', "'+275760-09-13'"],
  ['{days: 1}', 'weeks', "'-271821-04-19'"],
  ['{days: -1}', 'weeks', "'+275760-09-13'"],
  ['{days: 1, nanoseconds: 1}', 'years', "'-271821-04-20T00:00[+00:00]'"],
  ['{days: -1, nanoseconds: -1}', 'years', "'+275760-09-13T00:00[UTC]'"],
  ['{days: -1}', 'months', "'+275760-09-13T00:00[+01:00]'"],
  ['{days: 1}', 'months', "'-271821-04-20T00:00[-01:00]'"],
  ['{days: 100000000}', 'years', "'-271821-04-19'"],
  ['{days: -100000000}', 'months', "'+275760-09-13'"],
  ['{years: 547580, days: 1}', 'years', "'-271821-04-19'"],
  ['{nanoseconds: 1}', 'years', "'2020-01-01'"],
  ['{nanoseconds: -1}', 'months', "'2020-01-01'"],
  ['{weeks: 1, nanoseconds: 1}', 'weeks', "'2020-01-01T00:00[+14:00]'"],
  ['{days: 108, hours: 47}', 'months', "{year: -271821, month: 4, day: 19, hour: 15, timeZone: '-23:59'}"],
  ['{days: 108, hours: 47}', 'weeks', "{year: -271821, month: 4, day: 19, hour: 15, timeZone: '-23:59'}"],
  ['{days: 0}', 'years', "'+275760-09-01T00:00[+00:00]'"],
  ['{days: 0}', 'weeks', "'+275760-09-01T00:00[+00:00]'"],
  ['{days: 0}', 'days', "'+275760-09-13T00:00[UTC]'"],
  ['{days: 0}', 'years', "'+275760-09-01'"],
]) exprs.push(`Temporal.Duration.from(${dur}).total({unit: '${unit}', relativeTo: ${rel}})`);

function result(expr) {
  try {
    return String(eval(expr));
  } catch (e) {
    return 'throws ' + e.name;
  }
}
const esc = (s) => JSON.stringify(s);
let out = '// Generated by gen_total_tables.js from temporal-polyfill 1.0.9; do not edit.\n';
out += 'const TotalCase kTotalCases[] = {\n';
for (const e of exprs) out += `    {${esc(e)},\n     ${esc(result(e))}},\n`;
out += '};\n';
process.stdout.write(out);
