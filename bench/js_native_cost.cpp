// The cost of a charged step in each native: every row runs one native in
// a loop, on the largest input the ceilings allow, until the step ceiling
// (or another ceiling) ends the run, in a child process of its own. The
// table gives how the run ended, the steps charged, the CPU time per step
// and the child's peak resident memory. At run_code's 50,000,000 steps, a
// native at 0.1 µs per step reaches the ceiling within 5 s. The first row,
// the evaluator's own loop, is the peer a loaded machine's figures are
// read against. The setup of a row runs first on its own, and its steps
// and CPU time are taken off the row's, so a row times its native alone.
//
//   vorn_bench_js_native_cost [steps|memory] [row-name-substring]
//
// With "memory", the second table runs scripts that keep what they make,
// at run_code's step ceiling, for their peak resident memory.
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "js/engine.hpp"
#include "js/heap.hpp"
#include "js/parser.hpp"
#include "hostile_scripts.hpp"

namespace {

// The three labels are only printed and matched against the name filter; setup and body are script
// text that measure() joins into one program, so a body can use the names its setup declares. The
// labels are borrowed pointers and must outlive the row, as string literals do.
struct Row {
  const char* family;
  const char* native;
  const char* input;
  std::string setup;  // runs once
  std::string body;   // runs in a loop until a ceiling ends the run
};

// 16 MB less a little: the longest text the engine builds is 16 MiB.
const std::string kBig = "16e6";

// Builds the main table. The inputs are chosen so that a native cannot stop early: a search looks
// for something absent, a comparison differs at the last character, and a trim has to cross the
// whole run of spaces.
std::vector<Row> rows() {
  // kBig is spliced in as script text, so the script evaluates 16e6 - 2 itself. The closing '1'
  // makes this 15,999,999 characters and puts the first non-space at the far end, which a scan
  // from the front reaches last.
  const std::string sp = "const s = ' '.repeat(" + kBig + " - 2) + '1';";
  // The mirror image of sp: with the digit in front, a scan from the back has to cross the spaces.
  const std::string sp_end = "const s = '1' + ' '.repeat(" + kBig + " - 2);";
  // Both texts have 15,999,999 characters and differ in the last one alone, so neither a length
  // check nor an early mismatch can settle the comparison.
  const std::string near = "const a = 'x'.repeat(" + kBig + " - 1), b = 'x'.repeat(" + kBig + " - 2) + 'y';";
  const std::string keys = "const o = {}; for (let i = 0; i < 1e6; i++) o['k' + i] = i;";
  return {
      // The evaluator's own rate, the peer of every row in the same run.
      {"evaluator", "empty loop", "", "let i = 0;", "i++;"},
      {"string", "trimStart", "16 MB spaces", sp, "s.trimStart();"},
      {"string", "trim", "16 MB spaces", sp, "s.trim();"},
      {"string", "trimEnd", "16 MB spaces", sp_end, "s.trimEnd();"},
      {"string", "parseInt", "16 MB spaces", sp, "parseInt(s);"},
      {"string", "parseFloat", "16 MB spaces", sp, "parseFloat(s);"},
      {"string", "Number()", "16 MB spaces", sp, "Number(s);"},
      {"string", "s == 1", "16 MB spaces", sp, "s == 1;"},
      {"string", "localeCompare", "2 x 16 MB near-miss", near, "a.localeCompare(b);"},
      {"string", "Object.is", "2 x 16 MB near-miss", near, "Object.is(a, b);"},
      {"string", "===", "2 x 16 MB near-miss", near, "a === b;"},
      {"string", "includes", "16 MB / 8 MB near-miss",
       "const a = 'x'.repeat(" + kBig + "), b = 'x'.repeat(8e6) + 'y';", "a.includes(b);"},
      {"string", "toUpperCase", "16 MB", "const s = 'x'.repeat(" + kBig + ");", "s.toUpperCase();"},
      {"string", "repeat", "16 MB result", "", "'ab'.repeat(8e6);"},
      {"string", "padEnd", "16 MB result", "", "'a'.padEnd(" + kBig + ", 'xy');"},
      {"string", "replaceAll", "16 MB", "const s = 'x'.repeat(" + kBig + ");", "s.replaceAll('x', 'y');"},
      {"string", "split('')", "1 MB", "const s = 'x'.repeat(1e6);", "s.split('');"},
      {"string", "concat", "16 MB result", "const s = 'x'.repeat(8e6);", "s.concat(s);"},
      {"string", "String.fromCharCode", "64k args", "const a = new Array(65536).fill(65);",
       "String.fromCharCode(...a);"},
      {"string", "toLowerCase", "16 MB", "const s = 'X'.repeat(" + kBig + ");", "s.toLowerCase();"},
      {"string", "toUpperCase", "8M two-byte", "const s = '\u00e9'.repeat(8e6);", "s.toUpperCase();"},
      {"string", "padStart", "16 MB result", "", "'a'.padStart(" + kBig + ", 'xy');"},
      {"string", "repeat", "16 MB of one byte", "", "'a'.repeat(" + kBig + ");"},
      {"string", "indexOf", "16 MB / 8 MB near-miss",
       "const a = 'x'.repeat(" + kBig + "), b = 'x'.repeat(8e6) + 'y';", "a.indexOf(b);"},
      {"string", "lastIndexOf", "16 MB", "const s = 'x'.repeat(" + kBig + ");", "s.lastIndexOf('y');"},
      {"string", "split(',')", "1M pieces", "const s = 'ab,'.repeat(1e6);", "s.split(',');"},
      {"string", "replace(regexp)", "1 MB", "const s = 'ab'.repeat(5e5);", "s.replace(/b/g, 'c');"},
      {"string", "slice", "16 MB", "const s = 'x'.repeat(" + kBig + ");", "s.slice(1);"},
      {"string", "[...s]", "1 MB", "const s = 'x'.repeat(1e6);", "[...s];"},
      {"array", "join", "1M elements", "const a = new Array(1e6).fill(1);", "a.join();"},
      {"array", "reverse", "1M elements", "const a = new Array(1e6).fill(1);", "a.reverse();"},
      {"array", "indexOf", "1M elements", "const a = new Array(1e6).fill(1);", "a.indexOf(2);"},
      {"array", "includes", "1M elements", "const a = new Array(1e6).fill(1);", "a.includes(2);"},
      {"array", "fill", "1M elements", "const a = new Array(1e6).fill(1);", "a.fill(2);"},
      {"array", "concat", "1M-element result", "const a = new Array(5e5).fill(1);", "a.concat(a);"},
      {"array", "Array.from", "1M elements", "const a = new Array(1e6).fill(1);", "Array.from(a);"},
      {"array", "flat", "1M elements", "const a = [new Array(1e6).fill(1)];", "a.flat();"},
      {"array", "slice", "1M elements", "const a = new Array(1e6).fill(1);", "a.slice();"},
      {"array", "splice", "1M elements", "const a = new Array(1e6).fill(1);", "a.splice(0, 1, 1);"},
      {"array", "shift", "1M elements", "const a = new Array(1e6).fill(1);", "a.shift(); a.push(1);"},
      {"array", "unshift", "1M elements", "const a = new Array(1e6).fill(1);", "a.unshift(1); a.pop();"},
      {"array", "lastIndexOf", "1M elements", "const a = new Array(1e6).fill(1);", "a.lastIndexOf(2);"},
      {"array", "copyWithin", "1M elements", "const a = new Array(1e6).fill(1);", "a.copyWithin(0, 1);"},
      {"array", "toReversed", "1M elements", "const a = new Array(1e6).fill(1);", "a.toReversed();"},
      {"array", "with", "1M elements", "const a = new Array(1e6).fill(1);", "a.with(0, 2);"},
      {"array", "map", "1M elements", "const a = new Array(1e6).fill(1), f = (x) => x;", "a.map(f);"},
      {"array", "spread", "1M elements", "const a = new Array(1e6).fill(1);", "[...a];"},
      {"array", "sort", "1M numbers", "const a = Array.from({length: 1e6}, (_, i) => (i * 7919) % 1000);",
       "a.sort();"},
      {"array", "Array.from", "1M iterable", "const a = new Set(Array.from({length: 1e6}, (_, i) => i));",
       "Array.from(a);"},
      {"typed array", "join", "8M Uint8", "const t = new Uint8Array(8e6);", "t.join('');"},
      {"typed array", "join", "5e5 Float64", "const t = new Float64Array(5e5).fill(Math.PI);", "t.join();"},
      {"typed array", "reverse", "2^27 Uint8", "const t = new Uint8Array(2 ** 27);", "t.reverse();"},
      {"typed array", "reverse", "2^24 Float64", "const t = new Float64Array(2 ** 24);", "t.reverse();"},
      {"typed array", "fill", "2^27 Uint8", "const t = new Uint8Array(2 ** 27);", "t.fill(7);"},
      {"typed array", "indexOf", "2^24 Float64", "const t = new Float64Array(2 ** 24);", "t.indexOf(1);"},
      {"typed array", "includes", "2^27 Uint8", "const t = new Uint8Array(2 ** 27);", "t.includes(1);"},
      {"typed array", "set", "2^26 Uint8", "const t = new Uint8Array(2 ** 26), u = new Uint8Array(2 ** 26);",
       "t.set(u);"},
      {"typed array", "sort", "2^20 Float64", "const t = new Float64Array(2 ** 20).map((_, i) => (i * 7919) % 1000);",
       "t.sort();"},
      {"typed array", "toString", "1M Uint8", "const t = new Uint8Array(1e6);", "t.toString();"},
      {"typed array", "slice", "2^27 Uint8", "const t = new Uint8Array(2 ** 26);", "t.slice();"},
      {"typed array", "copyWithin", "2^27 Uint8", "const t = new Uint8Array(2 ** 27);", "t.copyWithin(0, 1);"},
      {"typed array", "lastIndexOf", "2^24 Float64", "const t = new Float64Array(2 ** 24);", "t.lastIndexOf(1);"},
      {"typed array", "map", "1M Uint8", "const t = new Uint8Array(1e6), f = (x) => x;", "t.map(f);"},
      {"typed array", "from", "1M elements", "const a = new Array(1e6).fill(1);", "Uint8Array.from(a);"},
      {"typed array", "toSorted", "2^20 Float64",
       "const t = new Float64Array(2 ** 20).map((_, i) => (i * 7919) % 1000);", "t.toSorted();"},
      {"typed array", "sort", "2^26 Uint8",
       "const t = new Uint8Array(2 ** 26); t.set(new Uint8Array(256).map((_, i) => i * 7919));"
       " for (let n = 256; n < t.length; n *= 2) t.copyWithin(n, 0, n);",
       "t.sort();"},
      {"object key", "Object.keys", "1M keys", keys, "Object.keys(o);"},
      {"object key", "Object.values", "1M keys", keys, "Object.values(o);"},
      {"object key", "Object.entries", "1M keys", keys, "Object.entries(o);"},
      {"object key", "for-in", "1M keys", keys, "for (const k in o) {}"},
      {"object key", "Object.assign", "1M keys", keys, "Object.assign({}, o);"},
      {"object key", "getOwnPropertyNames", "1M keys", keys, "Object.getOwnPropertyNames(o);"},
      {"object key", "Symbol.for", "new keys", "let i = 0;", "Symbol.for('key-' + i++);"},
      {"object key", "o[k] = v", "new keys", "const o = {}; let i = 0;", "o['k' + i++] = i;"},
      {"object key", "Reflect.ownKeys", "1M keys", keys, "Reflect.ownKeys(o);"},
      {"object key", "getOwnPropertyDescriptors", "1M keys", keys, "Object.getOwnPropertyDescriptors(o);"},
      {"object key", "Object.fromEntries", "1M entries", keys + " const e = Object.entries(o);",
       "Object.fromEntries(e);"},
      {"object key", "spread", "1M keys", keys, "({...o});"},
      {"object key", "Object.keys", "1M-element array", "const a = new Array(1e6).fill(1);", "Object.keys(a);"},
      {"number", "toString(3)", "Number.MAX_VALUE", "const n = Number.MAX_VALUE;", "n.toString(3);"},
      {"number", "toString(2)", "5e-324", "const n = 5e-324;", "n.toString(2);"},
      {"number", "toFixed(100)", "1e21 - 1", "const n = 1e21 - 1;", "n.toFixed(100);"},
      {"number", "toPrecision(100)", "Math.PI", "const n = Math.PI;", "n.toPrecision(100);"},
      {"number", "toExponential(100)", "Number.MAX_VALUE", "const n = Number.MAX_VALUE;", "n.toExponential(100);"},
      {"number", "String()", "Number.MAX_VALUE", "const n = Number.MAX_VALUE;", "String(n);"},
      {"number", "toLocaleString", "Number.MAX_VALUE", "const n = Number.MAX_VALUE;", "n.toLocaleString();"},
      {"number", "Number()", "16 MB of digits", "const s = '1'.repeat(" + kBig + ");", "Number(s);"},
      {"number", "parseFloat", "16 MB of digits", "const s = '1'.repeat(" + kBig + ");", "parseFloat(s);"},
      {"JSON", "parse", "16 MB spaces", sp, "JSON.parse(s);"},
      {"JSON", "parse", "1M-element array", "const s = '[' + '1,'.repeat(1e6 - 1) + '1]';", "JSON.parse(s);"},
      {"JSON", "stringify", "16 MB quotes", "const s = '\"'.repeat(8e6);", "JSON.stringify(s);"},
      {"JSON", "stringify", "1M keys", keys, "JSON.stringify(o);"},
      {"JSON", "parse", "500k-key object",
       "const o = {}; for (let i = 0; i < 5e5; i++) o['k' + i] = i; const s = JSON.stringify(o);", "JSON.parse(s);"},
      {"JSON", "stringify", "1M-element array", "const a = new Array(1e6).fill(1);", "JSON.stringify(a);"},
      {"JSON", "stringify", "indented 1M", "const a = new Array(1e6).fill(1);", "JSON.stringify(a, null, 2);"},
      {"collection", "Map.set", "new keys", "const m = new Map(); let i = 0;", "m.set(i++, i);"},
      {"collection", "Map.set", "overwrite", "const m = new Map();", "m.set(1, 1);"},
      {"collection", "Set.add", "new keys", "const m = new Set(); let i = 0;", "m.add(i++);"},
      {"collection", "new Set", "1M elements", "const a = Array.from({length: 1e6}, (_, i) => i);", "new Set(a);"},
      {"collection", "Map.forEach", "1M entries",
       "const m = new Map(); for (let i = 0; i < 1e6; i++) m.set(i, i); const f = () => {};", "m.forEach(f);"},
      {"collection", "new Map", "1M entries", "const e = Array.from({length: 1e6}, (_, i) => [i, i]);", "new Map(e);"},
      {"collection", "Map.get", "1M entries", "const m = new Map(); for (let i = 0; i < 1e6; i++) m.set(i, i);"
       " let i = 0;", "m.get(i++ % 1e6);"},
      {"collection", "Set.union", "1M elements", "const a = new Set(Array.from({length: 1e6}, (_, i) => i));",
       "a.union(a);"},
      {"collection", "Map.groupBy", "1M elements", "const a = Array.from({length: 1e6}, (_, i) => i), f = (x) => x & 7;",
       "Map.groupBy(a, f);"},
      {"collection", "spread of Map", "1M entries", "const m = new Map(); for (let i = 0; i < 1e6; i++) m.set(i, i);",
       "[...m];"},
      {"collection", "WeakMap.set", "new keys", "const w = new WeakMap();", "w.set({}, 1);"},
      {"BigInt", "multiply", "2^200000", "const a = 2n ** 200000n - 1n;", "a * a;"},
      {"BigInt", "toString", "2^200000", "const a = 2n ** 200000n - 1n;", "a.toString();"},
      {"BigInt", "BigInt(text)", "100k digits", "const s = '7'.repeat(1e5);", "BigInt(s);"},
      {"BigInt", "divide", "2^200000 / 2^100000", "const a = 2n ** 200000n - 1n, b = 2n ** 100000n - 3n;",
       "a / b;"},
      {"BigInt", "toString(16)", "2^200000", "const a = 2n ** 200000n - 1n;", "a.toString(16);"},
      {"BigInt", "BigInt(hex)", "100k digits", "const s = '0x' + 'f'.repeat(1e5);", "BigInt(s);"},
      {"BigInt", "asUintN", "2^200000", "const a = 2n ** 200000n - 1n;", "BigInt.asUintN(100000, a);"},
      {"BigInt", "<<", "2^200000", "const a = 2n ** 200000n - 1n;", "a << 100000n;"},
      {"BigInt", "**", "3^100000", "", "3n ** 100000n;"},
      {"Temporal", "PlainDate add", "a day", "let d = Temporal.PlainDate.from('2000-01-01');",
       "d = d.add({days: 1}); if (d.year > 9000) d = Temporal.PlainDate.from('2000-01-01');"},
      {"Temporal", "Duration from", "record", "let x;", "x = Temporal.Duration.from({hours: 1, minutes: 2});"},
      {"Temporal", "ZonedDateTime add", "an hour", "let z = Temporal.ZonedDateTime.from('2000-01-01T00:00+01:00[+01:00]');",
       "z = z.add({hours: 1});"},
      {"Temporal", "PlainDate toString", "one date", "const d = Temporal.PlainDate.from('2000-01-01');",
       "d.toString();"},
      {"Temporal", "PlainDateTime until", "a century",
       "const a = Temporal.PlainDateTime.from('1900-01-01T00:00'), b = Temporal.PlainDateTime.from('2000-01-01T00:00');",
       "a.until(b, {largestUnit: 'days'});"},
      {"Temporal", "Duration round", "years", "const d = Temporal.Duration.from({days: 10000});"
       " const r = {largestUnit: 'years', relativeTo: '2000-01-01'};", "d.round(r);"},
      {"Temporal", "ZonedDateTime toString", "one instant",
       "const z = Temporal.ZonedDateTime.from('2000-01-01T00:00+01:00[+01:00]');", "z.toString();"},
      {"Temporal", "Instant from", "text", "", "Temporal.Instant.from('2000-01-01T00:00Z');"},
      {"Temporal", "PlainDate compare", "two dates",
       "const a = Temporal.PlainDate.from('2000-01-01'), b = Temporal.PlainDate.from('2000-01-02');",
       "Temporal.PlainDate.compare(a, b);"},
      {"generator", "next", "suspend and resume", "function* g() { for (;;) yield 1 } const it = g();", "it.next();"},
      {"generator", "new and next", "a fresh generator", "function* g() { yield 1; yield 2 }", "g().next();"},
      {"generator", "spread", "1k yields", "function* g() { for (let i = 0; i < 1000; i++) yield i }", "[...g()];"},
      {"promise", "then", "a settled promise", "const p = Promise.resolve(1), f = () => 1;", "p.then(f);"},
      {"promise", "await", "a loop", "(async () => { for (;;) await 0 })();", "break;"},
      {"promise", "Promise.all", "1k promises", "const a = Array.from({length: 1000}, (_, i) => i);", "Promise.all(a);"},
  };
}

// Scripts that hold what they make, each to a ceiling.
std::vector<Row> memory_rows() {
  // Turns the shared held scripts into rows under the one family "memory", so main can print both
  // tables with the same code. Name and input are kept as pointers, so they must point to storage
  // that outlasts this loop.
  std::vector<Row> rows;
  for (const auto& s : vorn::bench::held_scripts()) rows.push_back({"memory", s.name, s.input, s.setup, s.body});
  return rows;
}

// What the child learns about one row, with the setup's share already taken off steps and cpu_ms.
// It reaches the parent as one line of tab-separated text in this field order, so a change here
// has to be made in main's writer and reader and in report_timeout too.
struct Measured {
  std::string outcome;
  unsigned long long steps = 0;
  double cpu_ms = 0;
  double counted_mib = 0;  // storage the ceilings counted at the end
};

// Gives the table's short wording for how a run ended. A fatal message is cut before its first
// spaced em dash; without one, find returns npos and substr keeps the whole message. Success is
// tested first because error() is read only for a run that failed.
std::string shorten(const js::Completion& done) {
  if (done) return "completed";
  if (const std::string* fatal = done.error().fatal_message()) return fatal->substr(0, fatal->find(" \u2014"));
  return "threw";
}

// Adds user and system time of this process, so time spent waiting for a processor is left out.
// For example, 1 s 250,000 µs of user time and 50,000 µs of system time give 1000 + 300 = 1300 ms.
double cpu_ms_now() {
  rusage u{};
  getrusage(RUSAGE_SELF, &u);
  return (u.ru_utime.tv_sec + u.ru_stime.tv_sec) * 1e3 + (u.ru_utime.tv_usec + u.ru_stime.tv_usec) / 1e3;
}

// A row still running after this long reports the steps it reached: a
// native charged far below its cost would otherwise run for hours.
constexpr unsigned kRowSeconds = 30;
// The interpreter of the measured run, for the alarm handler to read its step counter. It stays
// null until measure() has finished the setup run, and it points to a local of measure().
const js::Interp* running = nullptr;
// Write end of the row's pipe. The child sets it before calling measure(), because the handler has
// no other way to reach the parent.
int report_fd = -1;
// Start of the measured run, already moved forward by the setup's CPU time, so the handler's
// subtraction gives the same kind of figure as measure()'s own.
double run_start_ms = 0;
// Steps the setup took on its own, which the handler takes off the running count.
unsigned long long run_setup_steps = 0;

double cpu_ms_now();

// Ends a row that outlasts the alarm: it sends the line the child would have sent, with the steps
// reached so far and 0 for counted storage, then leaves the process without returning to the
// script. With 7,000,000 steps on the counter and 2,000,000 for the setup it reports 5,000,000; a
// count not yet past the setup gives 0 instead of wrapping round.
void report_timeout(int) {
  char line[128];
  unsigned long long n = running && running->steps > run_setup_steps ? running->steps - run_setup_steps : 0;
  int len = std::snprintf(line, sizeof line, "timeout %u s\t%llu\t%f\t0", kRowSeconds, n, cpu_ms_now() - run_start_ms);
  if (len > 0 && write(report_fd, line, static_cast<size_t>(len)) < 0) _exit(1);
  _exit(0);
}

// Makes a new interpreter for each run, so the measured run starts without anything the setup run
// left behind. The object and buffer ceilings (268,435,456 bytes is 256 MiB) are repeated as plain
// text in main's heading, so change both together.
js::Interp limited_interpreter(unsigned long long steps) {
  js::Interp interp = js::new_interpreter();
  js::ResourceLimits limits;
  limits.max_steps = steps;
  limits.max_objects = 5'000'000;
  limits.max_buffer_bytes = 268'435'456;
  interp.set_limits(limits);
  return interp;
}

// In the child: the row's script under run_code's ceilings, with `steps`
// as the step ceiling, less what its setup alone costs.
Measured measure(const Row& row, unsigned long long steps) {
  // Works by difference: the setup runs alone first, then setup and loop run together on a new
  // interpreter, and the first run's steps and CPU time are taken off the second's.
  Measured m;
  auto setup = js::parse_program(row.setup);
  // The setup stands outside the loop and so runs once, while the body repeats until a ceiling
  // stops it. A body of "break;" leaves the loop at once, so what the setup has queued becomes the
  // work that is measured.
  auto program = js::parse_program(row.setup + "\nfor (;;) { " + row.body + " }");
  // Steps and CPU time stay 0 here, so such a row can't become the dearest one.
  if (!setup || !program) {
    m.outcome = "syntax error";
    return m;
  }
  double setup_ms = 0;
  unsigned long long setup_steps = 0;
  {
    // Lives only inside this block, so it is destroyed before the second interpreter is made. Kept
    // longer, two copies of the setup's data would exist at once and raise the child's peak
    // memory.
    js::Interp interp = limited_interpreter(steps);
    double start = cpu_ms_now();
    (void)js::run_program(interp, *setup);
    // A setup that is itself the loop (the jobs of an await) is the row.
    if (interp.steps < steps) {
      // Reached only if the setup stayed below the ceiling. Otherwise both figures remain 0 and
      // nothing is taken off, since the setup's own steps are then what the row reports.
      setup_ms = cpu_ms_now() - start;
      setup_steps = interp.steps;
    }
  }
  // Raises the ceiling by the setup's cost so that the loop still gets the full allowance: with
  // 20,000,000 steps asked for and 3,000,000 used by the setup, the run stops at 23,000,000.
  js::Interp interp = limited_interpreter(steps + setup_steps);
  // Moves the start forward by the setup's time, because the run about to begin repeats the setup.
  // If the clock reads 900 ms and the setup took 100, the start is 1000; a run that ends at 2500
  // is given 1500 ms, not 1600.
  double start = cpu_ms_now() + setup_ms;
  // The handler reads these three values, so they have to be set before the alarm is armed.
  running = &interp;
  run_start_ms = start;
  run_setup_steps = setup_steps;
  std::signal(SIGALRM, report_timeout);
  // Counts elapsed time, not CPU time, and covers the setup's second run as well as the loop, but
  // not the setup run above.
  alarm(kRowSeconds);
  js::Completion done = js::run_program(interp, *program);
  m.cpu_ms = cpu_ms_now() - start;
  // Counts no further than the ceiling, should the counter end above it, then takes off the setup.
  // The second test keeps the unsigned subtraction from wrapping when the run ended before it had
  // used as many steps as the setup.
  m.steps = interp.steps < steps + setup_steps ? interp.steps : steps + setup_steps;
  m.steps = m.steps > setup_steps ? m.steps - setup_steps : 0;
  m.outcome = shorten(done);
  // Adds object storage, string bytes and one record per object in the heap. It is read while the
  // interpreter is still alive, and printed beside the peak resident memory so that the two can be
  // compared.
  m.counted_mib = static_cast<double>(interp.heap.storage_bytes + interp.strings.bytes() +
                                      interp.heap.size() * sizeof(js::ObjectRecord)) /
                  1048576.0;
  // Replaces the bare "threw" from shorten() with the message when the error carries a native one.
  if (!done && done.error().native()) m.outcome = "threw: " + done.error().native()->message;
  return m;
}

}  // namespace

// Runs the rows one after another, each in a forked child, so a crash or a used-up ceiling costs
// only that row and peak memory is taken per row. The child sends its figures through a pipe; the
// parent reads them, collects the child's resource usage and prints the line.
int main(int argc, char** argv) {
  // "memory" runs the memory table at run_code's own step ceiling.
  bool memory = argc > 1 && std::string(argv[1]) == "memory";
  // The word "memory" fixes the ceiling at 50,000,000; another first argument is read as a decimal
  // step count, and text that doesn't start with a number gives 0. Without arguments it is
  // 20,000,000. The name filter is the second argument, so using it means giving the first as
  // well.
  unsigned long long steps = memory ? 50'000'000ull : argc > 1 ? std::strtoull(argv[1], nullptr, 10) : 20'000'000ull;
  std::string only = argc > 2 ? argv[2] : "";
  std::printf("step ceiling %llu; objects 5,000,000; buffers 256 MiB; storage 512 MiB\n", steps);
  std::printf("%-11s %-20s %-22s %-28s %11s %9s %9s %9s %9s\n", "family", "native", "input", "ended by", "steps",
              "CPU ms", "us/step", "peak MiB", "counted");
  // The dearest step of the table, read against the bound a native keeps
  // (0.1 µs: run_code's 50,000,000 steps within 5 s).
  double dearest = 0;
  std::string dearest_row;
  for (const Row& row : memory ? memory_rows() : rows()) {
    // The filter is a case-sensitive search in family, native and input joined by spaces. "array
    // join" therefore picks the typed array joins as well as the plain one.
    std::string name = std::string(row.family) + " " + row.native + " " + row.input;
    if (!only.empty() && name.find(only) == std::string::npos) continue;
    int fds[2];
    if (pipe(fds) != 0) return 1;
    pid_t pid = fork();
    if (pid < 0) return 1;
    if (pid == 0) {
      close(fds[0]);
      // Has to be set before measure() arms the alarm.
      report_fd = fds[1];
      Measured m = measure(row, steps);
      // Same layout as the line report_timeout() writes: outcome, steps, CPU time, counted
      // storage.
      std::string line = m.outcome + "\t" + std::to_string(m.steps) + "\t" + std::to_string(m.cpu_ms) + "\t" +
                         std::to_string(m.counted_mib);
      if (write(fds[1], line.data(), line.size()) < 0) _exit(1);
      // Leaves without flushing stdio. The child has inherited a copy of whatever the parent's
      // stdout buffer still held, and a normal exit would print it a second time.
      _exit(0);
    }
    // The parent must drop its own write end before reading: read() reports end of file only when
    // no write end is open, so the loop below would otherwise wait forever.
    close(fds[1]);
    std::string text;
    char buf[512];
    // Reads to end of file before waiting for the child, so a long message can't leave the child
    // blocked on a full pipe while the parent waits for it to end.
    for (ssize_t n; (n = read(fds[0], buf, sizeof buf)) > 0;) text.append(buf, static_cast<size_t>(n));
    close(fds[0]);
    int status = 0;
    rusage usage{};
    // Reaps the child and gives the usage of this one process. RUSAGE_CHILDREN would give the
    // largest peak among the children waited for so far, which hides the smaller rows after a big
    // one.
    wait4(pid, &status, 0, &usage);
    // Without a first tab t2 becomes npos too, so the single test below covers both an empty and a
    // cut-off line.
    size_t t1 = text.find('\t'), t2 = t1 == std::string::npos ? t1 : text.find('\t', t1 + 1);
    // A child that died before it could write leaves no complete line. The row is printed without
    // figures and takes no part in the search for the dearest step.
    if (t2 == std::string::npos) {
      std::printf("%-11s %-20s %-22s %-28s\n", row.family, row.native, row.input, "crashed");
      continue;
    }
    unsigned long long n = std::strtoull(text.c_str() + t1 + 1, nullptr, 10);
    char* rest = nullptr;
    // strtod leaves rest at the tab after the CPU time, and the counted storage follows it. If
    // that field is absent, the figure is 0.
    double ms = std::strtod(text.c_str() + t2 + 1, &rest);
    double counted = rest && *rest == '\t' ? std::strtod(rest + 1, nullptr) : 0.0;
    // Milliseconds to microseconds, then per step: 1500 ms over 20,000,000 steps is 0.075 µs,
    // inside the bound. A row with no steps gives 0 instead of a division by zero.
    const double per_step = n ? ms * 1e3 / static_cast<double>(n) : 0.0;
    // The outcome is cut to the 28 characters of its column. Linux gives ru_maxrss in KiB, so
    // dividing by 1024 makes it MiB.
    std::printf("%-11s %-20s %-22s %-28s %11llu %9.0f %9.4f %9.1f %9.1f\n", row.family, row.native, row.input,
                text.substr(0, std::min<size_t>(t1, 28)).c_str(), n, ms, per_step,
                static_cast<double>(usage.ru_maxrss) / 1024.0, counted);
    std::fflush(stdout);
    // Starting from 0 with a strict comparison, a row without a cost is never chosen, and the
    // first of two equal rows stays.
    if (per_step > dearest) {
      dearest = per_step;
      dearest_row = name;
    }
  }
  // Says nothing when no row gave a cost, for instance because the filter matched none.
  if (!dearest_row.empty())
    std::printf("dearest step: %.4f us (%s); bound 0.1 us: %s\n", dearest, dearest_row.c_str(),
                dearest <= 0.1 ? "kept" : "exceeded");
  // An exceeded bound shows only in the printed verdict; the exit status is still 0.
  return 0;
}
