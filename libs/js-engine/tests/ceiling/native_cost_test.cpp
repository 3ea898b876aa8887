// Natives pay for the work they do: whole-text scans (trimming, number
// parsing, JSON white space, comparing), formatting and listing charge in
// proportion to what they read and build, so loops of them end at the step
// ceiling in bounded time; and a host's stop ends a run at its next step.
#include <gtest/gtest.h>
#include <sys/resource.h>

#include <chrono>
#include <string>
#include <thread>

#include "js/engine.hpp"
#include "js/parser.hpp"
#include "js/run_stop.hpp"
#include "../script_table.hpp"

namespace js {
namespace native_cost {

const std::string kStepAbort =
    "Fatal: step limit exceeded \u2014 execution aborted (possible non-terminating computation)";
const std::string kStopAbort =
    "Fatal: run stopped \u2014 execution aborted (the client went away or the server is stopping)";

using Ran = test::ScriptResult;

Ran run(const std::string& source, uint64_t max_steps, uint64_t max_storage = 256ull << 20) {
  return test::run_script(source, test::ScriptOptions().steps(max_steps).storage(max_storage));
}

double cpu_seconds() {
  rusage u{};
  getrusage(RUSAGE_SELF, &u);
  return static_cast<double>(u.ru_utime.tv_sec + u.ru_stime.tv_sec) +
         static_cast<double>(u.ru_utime.tv_usec + u.ru_stime.tv_usec) / 1e6;
}

struct Timed {
  Ran ran;
  double micros_per_step = 0;
};

// Runs a loop to its ceiling and gives its CPU time per step of `steps`.
// Other work on the machine (a sanitized build runs its tests side by
// side) can slow one run down for a while, so a loop over `bound` is run
// again, up to twice, and its least time stands: a native charged below
// its cost is over the bound every time.
Timed timed_loop(const std::string& source, uint64_t steps, uint64_t storage, double bound) {
  Timed best;
  for (int attempt = 0; attempt < 3; ++attempt) {
    double start = cpu_seconds();
    Ran r = run(source, steps, storage);
    double micros = (cpu_seconds() - start) * 1e6 / static_cast<double>(steps);
    if (attempt == 0 || micros < best.micros_per_step) best = {std::move(r), micros};
    if (best.micros_per_step <= bound) break;
  }
  return best;
}

struct Loop {
  const char* name;
  std::string setup;
  std::string body;
};

// The loops that once ran for hours under run_code's ceilings, on inputs a
// sixteenth of the size (the sanitizer build is slow): each now reaches
// the step ceiling, and a charged step costs at most a generous bound of
// CPU time (the release build aims at 0.1 µs; see bench/js_native_cost.cpp).
TEST(NativeCost, LoopsOfWholeTextScansEndAtTheStepCeiling) {
  const std::string sp = "const s = ' '.repeat(1e6 - 2) + '1';";
  const std::string sp_end = "const s = '1' + ' '.repeat(1e6 - 2);";
  const std::string near = "const a = 'x'.repeat(1e6 - 1), b = 'x'.repeat(1e6 - 2) + 'y';";
  const Loop loops[] = {
      {"trimStart", sp, "s.trimStart()"},
      {"trim", sp, "s.trim()"},
      {"trimEnd", sp_end, "s.trimEnd()"},
      {"parseInt", sp, "parseInt(s)"},
      {"parseFloat", sp, "parseFloat(s)"},
      {"JSON.parse", sp, "JSON.parse(s)"},
      {"JSON.parse of only white space", "const s = ' '.repeat(1e6);", "try { JSON.parse(s) } catch {}"},
      {"loose equality with a number", sp, "s == 1"},
      {"localeCompare", near, "a.localeCompare(b)"},
      {"Object.is", near, "Object.is(a, b)"},
      {"typed array join", "const t = new Uint8Array(5e5);", "t.join('')"},
      {"typed array reverse", "const t = new Uint8Array(2 ** 23);", "t.reverse()"},
      {"toString in radix 3", "const n = Number.MAX_VALUE;", "n.toString(3)"},
      {"Object.keys of 60,000 keys", "const o = {}; for (let i = 0; i < 6e4; i++) o['k' + i] = i;", "Object.keys(o)"},
      {"Symbol.for of new keys", "let i = 0;", "Symbol.for('key-' + i++)"},
      {"Map.set of new keys", "const m = new Map(); let i = 0;", "m.set(i++, 1)"},
  };
  constexpr uint64_t kSteps = 2'000'000;
  // Sanitizers and a shared machine: twenty times the release aim.
  constexpr double kMaxMicrosPerStep = 2.0;
  for (const Loop& l : loops) {
    Timed t = timed_loop(l.setup + " for (;;) " + l.body + ";", kSteps, 256ull << 20, kMaxMicrosPerStep);
    EXPECT_EQ(t.ran.outcome, kStepAbort) << l.name;
    EXPECT_LE(t.micros_per_step, kMaxMicrosPerStep) << l.name;
  }
}

// The natives that build, copy, list or resume, on inputs a sixteenth of
// the bench's: each loop reaches the step ceiling at a bounded cost a step.
TEST(NativeCost, LoopsOfBuildersListsAndResumptionsEndAtTheStepCeiling) {
  const std::string keys = "const o = {}; for (let i = 0; i < 6e4; i++) o['k' + i] = i;";
  const Loop loops[] = {
      {"repeat", "", "'ab'.repeat(5e5)"},
      {"padEnd", "", "'a'.padEnd(1e6, 'xy')"},
      {"toUpperCase", "const s = 'x'.repeat(1e6);", "s.toUpperCase()"},
      {"split('')", "const s = 'x'.repeat(6e4);", "s.split('')"},
      {"concat", "const s = 'x'.repeat(5e5);", "s.concat(s)"},
      {"Array.from", "const a = new Array(6e4).fill(1);", "Array.from(a)"},
      {"array concat", "const a = new Array(6e4).fill(1);", "a.concat(a)"},
      {"flat", "const a = [new Array(6e4).fill(1)];", "a.flat()"},
      {"JSON.parse of an array", "const s = '[' + '1,'.repeat(6e4) + '1]';", "JSON.parse(s)"},
      {"new Set", "const a = Array.from({length: 6e4}, (_, i) => i);", "new Set(a)"},
      {"typed array sort", "const t = new Float64Array(2 ** 16).map((_, i) => (i * 7919) % 1000);", "t.sort()"},
      {"Object.keys", keys, "Object.keys(o)"},
      {"Reflect.ownKeys", keys, "Reflect.ownKeys(o)"},
      {"Temporal add", "let d = Temporal.PlainDate.from('2000-01-01');", "d = d.add({days: 1}); if (d.year > 9000) d = Temporal.PlainDate.from('2000-01-01')"},
      {"generator next", "function* g() { for (;;) yield 1 } const it = g();", "it.next()"},
      {"new generator", "function* g() { yield 1; yield 2 }", "g().next()"},
      {"promise then", "const p = Promise.resolve(1), f = () => 1;", "p.then(f)"},
      {"array fill", "const a = new Array(6e4).fill(1);", "a.fill(2)"},
      {"array indexOf", "const a = new Array(6e4).fill(1);", "a.indexOf(2)"},
      {"array reverse", "const a = new Array(6e4).fill(1);", "a.reverse()"},
      {"typed array map", "const t = new Uint8Array(6e4), f = (x) => x;", "t.map(f)"},
      {"typed array from", "const a = new Array(6e4).fill(1);", "Uint8Array.from(a)"},
      {"object spread", keys, "({...o})"},
      {"Object.assign", keys, "Object.assign({}, o)"},
      {"getOwnPropertyDescriptors", keys, "Object.getOwnPropertyDescriptors(o)"},
      {"JSON.stringify of quotes", "const s = '\"'.repeat(5e5);", "JSON.stringify(s)"},
      {"JSON.stringify of an array", "const a = new Array(6e4).fill(1);", "JSON.stringify(a, null, 2)"},
      {"Number of digits", "const s = '1'.repeat(1e6);", "Number(s)"},
      {"toExponential(100)", "const n = Number.MAX_VALUE;", "n.toExponential(100)"},
      {"toFixed of a subnormal", "const n = 5e-324;", "n.toFixed(100)"},
      {"String of a float", "const n = Number.MAX_VALUE;", "String(n)"},
      {"toLocaleString of a float", "const n = Number.MAX_VALUE;", "n.toLocaleString()"},
      {"ZonedDateTime toString", "const z = Temporal.ZonedDateTime.from('2000-01-01T00:00+01:00[+01:00]');",
       "z.toString()"},
      {"PlainDate toString", "const d = Temporal.PlainDate.from('2000-01-01');", "d.toString()"},
      {"Duration from", "let x;", "x = Temporal.Duration.from({hours: 1, minutes: 2})"},
      {"JSON.parse of an object", keys + " const s = JSON.stringify(o);", "JSON.parse(s)"},
      {"JSON.stringify of an object", keys, "JSON.stringify(o)"},
      {"Set union", "const a = new Set(Array.from({length: 6e4}, (_, i) => i));", "a.union(a)"},
      {"Map.groupBy", "const a = Array.from({length: 6e4}, (_, i) => i), f = (x) => x & 7;", "Map.groupBy(a, f)"},
      {"Promise.all", "const a = Array.from({length: 1000}, (_, i) => i);", "Promise.all(a)"},
      {"splice", "const a = new Array(6e4).fill(1);", "a.splice(0, 1, 1)"},
      {"new keys written by the evaluator", "const o = {}; let i = 0;", "o['k' + i++] = i"},
      {"spread of a string", "const s = 'x'.repeat(6e4);", "[...s]"},
      {"typed array slice", "const t = new Uint8Array(2 ** 22);", "t.slice()"},
      {"spread of a Map", "const m = new Map(); for (let i = 0; i < 6e4; i++) m.set(i, i);", "[...m]"},
      {"Array.from of a Set", "const s = new Set(Array.from({length: 6e4}, (_, i) => i));", "Array.from(s)"},
      {"error objects", "", "new Error('x')"},
      {"a caught stack overflow, caught again", "function f() { try { f() } catch (e) { f() } }", "f()"},
  };
  constexpr uint64_t kSteps = 2'000'000;
  constexpr double kMaxMicrosPerStep = 2.0;
  for (const Loop& l : loops) {
    Timed t = timed_loop(l.setup + " for (;;) { " + l.body + "; }", kSteps, 512ull << 20, kMaxMicrosPerStep);
    EXPECT_TRUE(t.ran.outcome == kStepAbort ||
                t.ran.outcome.find(" limit exceeded \u2014 execution aborted (") != std::string::npos)
        << l.name << ": " << t.ran.outcome;
    EXPECT_LE(t.micros_per_step, kMaxMicrosPerStep) << l.name;
  }
}

// The steps one call costs at input size n and 2n: at least one per 64
// bytes scanned (or per element formatted), growing linearly.
uint64_t op_steps(const std::string& setup, const std::string& op) {
  Ran without = run(setup + "; 0", 50'000'000);
  Ran with = run(setup + "; " + op + "; 0", 50'000'000);
  EXPECT_EQ(without.outcome, "0") << op;
  EXPECT_EQ(with.outcome, "0") << op;
  return with.steps - without.steps;
}

std::string sized(std::string text, uint64_t n) {
  for (size_t at; (at = text.find("$N")) != std::string::npos;) text.replace(at, 2, std::to_string(n));
  return text;
}

TEST(NativeCost, ScansAreChargedByTheBytesRead) {
  struct Case {
    const char* setup;  // $N stands for the size in bytes
    const char* op;
    uint64_t per_step;  // bytes (or elements) per step at least
  };
  const Case cases[] = {
      {"var s = ' '.repeat($N) + '1'", "s.trimStart()", 64},
      {"var s = ' '.repeat($N) + '1'", "s.trim()", 64},
      {"var s = '1' + ' '.repeat($N)", "s.trimEnd()", 64},
      {"var s = ' '.repeat($N) + '1'", "parseInt(s)", 64},
      {"var s = ' '.repeat($N) + '1'", "parseFloat(s)", 64},
      {"var s = ' '.repeat($N) + '1'", "JSON.parse(s)", 64},
      {"var s = ' '.repeat($N) + '1'", "s == 1", 64},
      {"var s = ' '.repeat($N) + '1'", "1 == s", 64},
      {"var a = 'x'.repeat($N), b = 'x'.repeat($N - 1) + 'y'", "a.localeCompare(b)", 64},
      {"var a = 'x'.repeat($N), b = 'x'.repeat($N - 1) + 'y'", "Object.is(a, b)", 64},
      {"var t = new Uint8Array($N)", "t.join('')", 1},
  };
  const uint64_t n = 1 << 20;
  for (const Case& c : cases) {
    uint64_t one = op_steps(sized(c.setup, n), sized(c.op, n));
    uint64_t two = op_steps(sized(c.setup, 2 * n), sized(c.op, 2 * n));
    EXPECT_GE(one, n / c.per_step) << c.op;
    EXPECT_NEAR(static_cast<double>(two), 2.0 * static_cast<double>(one), 0.02 * static_cast<double>(one) + 16)
        << c.op;
  }
  // A difference at the start is found at once, and charged so.
  EXPECT_LT(op_steps("var a = 'x'.repeat(1 << 20), b = 'y'.repeat(1 << 20)", "a.localeCompare(b)"), 16u);
}

// Work a call does beyond its evaluator steps is charged where it is
// done: each case's script costs at least `more` steps beyond its peer's.
TEST(NativeCost, CallsChargeTheWorkTheyDo) {
  struct Case {
    const char* what;
    const char* setup;
    const char* op;
    const char* peer;  // the same shape without the work
    uint64_t more;
  };
  const Case cases[] = {
      {"a Temporal text, a step a byte and a base", "var z = Temporal.ZonedDateTime.from('2000-01-01T00:00+01:00[+01:00]')",
       "z.toString()", "z.epochNanoseconds", 16 + 33},
      {"an exact expansion", "var n = 5e-324", "n.toFixed(2)", "n.valueOf(2)", 32},
      {"a float's shortest digits", "var n = 0.1", "String(n)", "Number(n)", 4},
      {"1000 new keys, their texts new", "var o = {}, p = {}; for (let i = 0; i < 1000; i++) p['k' + i] = i",
       "for (let i = 0; i < 1000; i++) o['j' + i] = i", "for (let i = 0; i < 1000; i++) p['k' + i] = i", 16000},
      {"1000 new keys, their texts known", "var o = {}, p = {}; for (let i = 0; i < 1000; i++) p['k' + i] = i",
       "for (let i = 0; i < 1000; i++) o['k' + i] = i", "for (let i = 0; i < 1000; i++) p['k' + i] = i", 4000},
      {"1000 members parsed into an object", "var s = JSON.stringify(Array.from({length: 1000}, (_, i) => i))",
       "JSON.parse('{' + JSON.parse(s).map((i) => '\"k' + i + '\":' + i).join() + '}')",
       "JSON.parse('[' + JSON.parse(s).map((i) => '\"k' + i + '\",' + i).join() + ']')", 12000},
      {"a removed-elements array and two lengths", "var a = [1, 2, 3]", "a.splice(0, 1, 1)", "a.with(0, 1)", 14},
      {"a fresh buffer's bytes, a step per 16", "var n = 1 << 20", "new ArrayBuffer(n)", "new ArrayBuffer(0)", 65536},
      {"a buffer's growth, a step per 16 new bytes", "var b = new ArrayBuffer(0, {maxByteLength: 1 << 20})",
       "b.resize(1 << 20)", "b.resize(0)", 65536},
      {"10,000 objects kept, a step per 32 bytes of their records", "var a = []",
       "for (let i = 0; i < 1e4; i++) a.push({})", "for (let i = 0; i < 1e4; i++) a.push(1)", 10000 * 40 / 32},
  };
  for (const Case& c : cases) {
    uint64_t with = op_steps(c.setup, c.op), without = op_steps(c.setup, c.peer);
    EXPECT_GE(with, without + c.more) << c.what;
  }
}

TEST(NativeCost, ResultsStayAsTheyWere) {
  const test::ScriptCase cases[] = {
      {"'  a b  '.trim() + '|' + '  a  '.trimStart() + '|' + '  a  '.trimEnd() + '|'", "a b|a  |  a|"},
      {"'\\u00a0\\u3000x\\u2028'.trim().length", "1"},
      {"[parseInt('  42px'), parseInt(' 0x1f'), parseFloat('\\n 3.5e2x'), parseInt('   ')].join()", "42,31,350,NaN"},
      {"[' 12 ' == 12, '\\t' == 0, 'x' == 1].join()", "true,true,false"},
      {"JSON.stringify(JSON.parse(' \\n {\"a\" : [ 1 , 2 ] } \\t'))", "{\"a\":[1,2]}"},
      {"['a'.localeCompare('b'), 'b'.localeCompare('a'), 'a'.localeCompare('a'), 'ab'.localeCompare('a'),"
       " 'a'.localeCompare('ab')].join()",
       "-1,1,0,1,-1"},
      {"[Object.is('ab', 'ab'), Object.is('ab', 'ac'), Object.is(NaN, NaN), Object.is(0, -0)].join()",
       "true,false,true,false"},
      {"new Int16Array([-3, 0, 7]).join() + '|' + new Float64Array([-0, 1.5, 2 ** 60, NaN]).join(' ')",
       "-3,0,7|0 1.5 1152921504606847000 NaN"},
      {"new BigInt64Array([-5n, 9n]).join()", "-5,9"},
      // The view as it stands after the separator's conversion.
      {"const b = new ArrayBuffer(4, {maxByteLength: 8}), t = new Uint8Array(b), u = new Uint8Array(b, 0, 4);"
       " t.set([1, 2, 3, 4]); t.join({toString() { b.resize(2); return '-' }}) + '|' +"
       " (b.resize(4), u.set([1, 2, 3, 4]), u.join({toString() { b.resize(3); return '+' }}))",
       "1-2--|+++"},
      {"[(5e-324).toFixed(100).length, (1.45).toFixed(1), (-1.5e-7).toFixed(10), (5e-324).toExponential(3),"
       " String(-0.1), String(1 / 3), String(-2.5e300), String(1.5e-7), (1e21).toFixed(2)].join(' ')",
       "102 1.4 -0.0000001500 4.941e-324 -0.1 0.3333333333333333 -2.5e+300 1.5e-7 1e+21"},
      {"['x'.repeat(5000).localeCompare('x'.repeat(4999) + 'y'),"
       " ('x'.repeat(8192) + 'b').localeCompare('x'.repeat(8192) + 'a'), 'x'.repeat(4096).localeCompare('x'.repeat(4096))].join()",
       "-1,1,0"},
      {"[new Uint8Array([1, 2, 3]).reverse().join(), new Float32Array([1, 2, 3, 4]).reverse().join(),"
       " new Float64Array([1, 2]).reverse().join(), new Uint16Array([1, 2, 3]).reverse().join()].join('|')",
       "3,2,1|4,3,2,1|2,1|3,2,1"},
      {"[(255).toString(16), (-0.5).toString(2), (1e21).toString(36)].join()", "ff,-0.1,5v1j4f4ds7c000"},
      {"Object.keys({b: 1, a: 2, 1: 3}).join() + '|' + JSON.stringify(Object.entries({x: 1}))", "1,b,a|[[\"x\",1]]"},
      {"Symbol.for('k') === Symbol.for('k') && Symbol.keyFor(Symbol.for('k')) === 'k'", "true"},
      {"const m = new Map(); m.set(1, 'a').set(1, 'b').set(2, 'c'); [...m].join(';')", "1,b;2,c"},
      {"['ab'.repeat(3), 'x'.repeat(0), 'ab'.padEnd(7, 'xyz'), 'ab'.padStart(6, '12'), 'a'.padEnd(4)].join('|')",
       "ababab||abxyzxy|1212ab|a   "},
      {"'aZ09 @[`{'.toUpperCase() + '|' + 'aZ09 @[`{'.toLowerCase() + '|' + '\u00e9\u03a3'.toUpperCase()",
       "AZ09 @[`{|az09 @[`{|\u00c9\u03a3"},
      {"const a = new Int8Array(300).map((_, i) => (i * 37) % 256 - 128).sort();"
       " [a[0], a[1], a[150], a[299], a.join().length].join()",
       "-128,-128,-3,127,1099"},
      {"const u = new Uint16Array(70000).map((_, i) => 70000 - i).sort(); [u[0], u[69999], u[4463], u[4464]].join()",
       "0,65535,2232,2232"},
      {"JSON.stringify([1, , 3].concat([, 5], 6)) + JSON.stringify([[1, , [2]], , 3].flat())",
       "[1,null,3,null,5,6][1,[2],3]"},
      {"Object.keys([1, , 3].concat([, 5])).join() + '|' + Object.keys([[1, , 2]].flat()).join()", "0,2,4|0,1"},
      {"JSON.stringify(JSON.parse('[1, [2, {\"a\": [3]}], \"x\", null, true]'))", "[1,[2,{\"a\":[3]}],\"x\",null,true]"},
      {"function* g() { let i = 0; for (;;) yield i++ } const it = g(); it.next(); it.next(); it.next().value", "2"},
      {"let r = []; Promise.resolve(1).then((v) => r.push(v)); r.length", "0"},
  };
  for (const test::ScriptCase& c : cases) EXPECT_EQ(test::run_script(c.source).outcome, c.outcome) << c.source;
}

// A stop set by the host (from any thread) ends the run at its next
// checkpoint with its own text, through catch and finally, and every later
// run at its first; cleared, runs go on as before.
TEST(HostStop, EndsTheRunAtItsNextStep) {
  set_runs_stopped(true);
  EXPECT_EQ(test::run_script("1 + 1").outcome, kStopAbort);
  set_runs_stopped(false);
  EXPECT_EQ(test::run_script("1 + 1").outcome, "2");

  std::thread stopper([] {
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    set_runs_stopped(true);
  });
  auto start = std::chrono::steady_clock::now();
  Ran r = test::run_script("for (;;) { try { for (;;) ' '.repeat(1e5).trim(); } catch (e) {} finally { continue; } }");
  stopper.join();
  set_runs_stopped(false);
  EXPECT_EQ(r.outcome, kStopAbort);
  // Generous: the default ceiling would take minutes.
  EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(20));
}

}  // namespace native_cost
}  // namespace js
