// Work that one step used to pay for whatever its size: long prototype
// chains, spreading, comparing and converting long strings, indexing
// non-ASCII text, for-in over large arrays, length changes, long keys and
// binding names, and argument lists kept after their call. Each hostile
// script ends with a ceiling abort or a RangeError; the cost of each charged
// operation grows with its input as the step counter shows.
#include <gtest/gtest.h>

#include <optional>
#include <string>

#include "js/engine.hpp"
#include "js/parser.hpp"
#include "../script_table.hpp"

namespace js {
namespace work_ceilings {

const std::string kStepAbort =
    "Fatal: step limit exceeded \u2014 execution aborted (possible non-terminating computation)";
const std::string kHeapAbort = "Fatal: heap limit exceeded \u2014 execution aborted (excessive property storage)";
const std::string kStringHeapAbort = "Fatal: heap limit exceeded \u2014 execution aborted (excessive string storage)";
const std::string kChainError = "Uncaught RangeError: Maximum call stack size exceeded";

using Ran = test::ScriptResult;

Ran run(const std::string& source, uint64_t max_steps = 4'000'000, uint64_t max_storage = 32ull << 20) {
  return test::run_script(source, test::ScriptOptions().steps(max_steps).storage(max_storage));
}

// Text of `n` copies of `c`, built by doubling (so building costs little).
const std::string kRep =
    "function rep(c, n) { var s = ''; var p = c; while (n > 0) { if (n & 1) s += p; p += p; n >>= 1; } return s; }\n";
// A chain of `n` objects above one that holds `base`.
const std::string kChain = "function chain(n) { var o = { base: 1 }; for (var i = 0; i < n; i++) o = Object.create(o); return o; }\n";
// An array of `n` ones.
const std::string kOnes = "function ones(n) { var a = []; for (var i = 0; i < n; i++) a[i] = 1; return a; }\n";

std::string prelude() { return kRep + kChain + kOnes; }

struct Hostile {
  std::string source;
  std::string outcome;
};

// The gateway's sizes are measured in `make bench` (bench/js_ceilings.cpp);
// here smaller inputs under smaller ceilings keep the sanitizer runs quick.
TEST(WorkCeiling, HostileScriptsEndAtACeiling) {
  const std::string long_name(200000, 'v');
  const std::string long_key(200000, 'k');
  const Hostile cases[] = {
      // Each read, write, `in` or super lookup walks the whole chain.
      {"var o = chain(99990); for (;;) o.missing;", kStepAbort},
      {"var o = chain(99990); for (;;) 'missing' in o;", kStepAbort},
      {"var o = chain(99990); for (;;) o[Symbol.iterator];", kStepAbort},
      {"var o = chain(99990); var s = Object.create(o); for (;;) s.x = 1;", kStepAbort},
      {"var o = chain(99990); var h = { m() { return super.missing; } }; Object.setPrototypeOf(h, o);"
       " for (;;) h.m();",
       kStepAbort},
      // Spreading a long array or string into a call copies every element.
      {"var a = ones(100000); function f() {} for (;;) f(...a);", kStepAbort},
      // Each spread makes its 100,000 one-character strings, which count as
      // string storage: under this table's 8 MiB that ceiling comes first.
      {"var s = rep('\u00e9', 100000); function f() {} for (;;) f(...s);", kStringHeapAbort},
      // One-character ASCII pieces are one shared string: only the steps stop it.
      {"var s = rep('x', 100000); function f() {} for (;;) f(...s);", kStepAbort},
      {"var a = ones(100000); for (;;) [...a];", kHeapAbort},
      {"var a = ones(100000); for (;;) { var [...r] = a; }", kHeapAbort},
      // Comparing and converting long strings reads every byte.
      {"var a = rep('x', 1048576), b = rep('x', 1048575) + 'y'; for (;;) a === b;", kStepAbort},
      {"var a = rep('x', 1048576), b = rep('x', 1048575) + 'y'; for (;;) a == b;", kStepAbort},
      {"var a = rep('x', 1048576), b = rep('x', 1048575) + 'y'; for (;;) a < b;", kStepAbort},
      {"var a = rep('x', 1048576), b = rep('x', 1048575) + 'y'; for (;;) switch (a) { case b: }", kStepAbort},
      {"var a = rep(' ', 1048576); for (;;) +a;", kStepAbort},
      // Indexing non-ASCII text scans it from the start.
      {"var s = rep('\u00e9', 500000); for (;;) s[499999];", kStepAbort},
      {"var s = new String(rep('\u00e9', 500000)); for (;;) s[499999];", kStepAbort},
      // The pieces hold more than the keys when the growing table asks for room.
      {"var s = rep('\u00e9', 100000); for (;;) ({...s});", kStringHeapAbort},
      // for-in lists every key before its first turn.
      {"var a = ones(100000); for (;;) for (var k in a) break;", kStepAbort},
      // Length changes clear or fill every slot in between.
      {"var a = [1]; for (;;) { a.length = 100000; a.length = 0; }", kStepAbort},
      {"var a = [1]; for (;;) { Object.defineProperty(a, 'length', { value: 100000 }); a.length = 0; }", kStepAbort},
      // A long key in an object literal or a member expression is copied and hashed each time.
      {"for (;;) ({" + long_key + ": 1});", kStepAbort},
      {"var o = {}; for (;;) o." + long_key + ";", kStepAbort},
      {"var o = {}; for (;;) '" + long_key + "' in o;", kStepAbort},
      // Searching for a long text that nearly matches at every position
      // compares it over and over.
      {"var a = rep('x', 65536), b = rep('x', 32768) + 'y'; for (;;) a.indexOf(b);", kStepAbort},
      {"var a = rep('x', 65536), b = rep('x', 32768) + 'y'; for (;;) a.lastIndexOf(b);", kStepAbort},
      {"var a = rep('x', 65536), b = rep('x', 32768) + 'y'; for (;;) a.includes(b);", kStepAbort},
      {"var a = rep('x', 65536), b = rep('x', 32768) + 'y'; for (;;) a.split(b);", kStepAbort},
      {"var a = rep('x', 65536), b = rep('x', 32768) + 'y'; for (;;) a.replace(b, '');", kStepAbort},
      {"var a = rep('x', 1048576), b = rep('x', 1048575) + 'y'; for (;;) a.startsWith(b);", kStepAbort},
      {"var a = rep('x', 1048576), b = 'y' + rep('x', 1048575); for (;;) a.endsWith(b);", kStepAbort},
      // Sorting long texts in their default order compares them whole.
      {"var s = rep('x', 1048576), a = []; for (var i = 0; i < 1000; i++) a.push(s); for (;;) a.sort();",
       kStepAbort},
      // A long string key of a Map or Set is hashed and compared whole.
      {"var m = new Map(), k = rep('x', 1048576); m.set(k, 1); for (;;) m.get(k);", kStepAbort},
      {"var m = new Map(), k = rep('x', 1048576); for (;;) m.has(k);", kStepAbort},
      {"var s = new Set(), k = rep('x', 1048576); for (;;) s.add(k);", kStepAbort},
      {"var s = new Set(), k = rep('x', 1048576); for (;;) s.has(k);", kStepAbort},
      {"var k = rep('x', 1048576), s = new Set([k]); for (;;) s.union(s);", kStepAbort},
      // Searching an array of long strings compares each of them.
      {"var s = rep('x', 1048576), t = rep('x', 1048575) + 'y', a = [];"
       " for (var i = 0; i < 1000; i++) a.push(s); for (;;) a.indexOf(t);",
       kStepAbort},
      {"var s = rep('x', 1048576), t = rep('x', 1048575) + 'y', a = [];"
       " for (var i = 0; i < 1000; i++) a.push(s); for (;;) a.includes(t);",
       kStepAbort},
      {"var s = rep('x', 1048576), t = rep('x', 1048575) + 'y', a = [];"
       " for (var i = 0; i < 1000; i++) a.push(s); for (;;) a.lastIndexOf(t);",
       kStepAbort},
      // A long binding name is compared at each use; its text is kept once
      // for the run, however many records (kept or not) bind it.
      {"function f() { var " + long_name + " = 1; return " + long_name + "; } for (;;) f();", kStepAbort},
      {"var keep = []; function f() { var " + long_name + " = 1; return () => " + long_name +
           "; } for (;;) keep.push(f());",
       kStepAbort},
      // Argument lists kept after the call count as storage: by a closure
      // that can reach them (a function whose code never names `arguments`
      // keeps none), by a bound function, or by a queued one.
      {"var a = ones(100000), keep = []; function f() { return () => arguments; } for (;;) keep.push(f(...a));",
       kHeapAbort},
      {"var a = ones(100000), keep = []; function f() {} for (;;) keep.push(f.bind(null, ...a));", kHeapAbort},
      {"var a = ones(100000); function f() {} for (;;) queueMicrotask(f.bind(null, ...a));", kHeapAbort},
      // Nested calls each holding a long list.
      {"var a = ones(100000); function f(d) { if (d) f.apply(null, [d - 1].concat(a)); } f(400);", kHeapAbort},
      // A chain longer than the walk bound: an error, never "absent".
      {"var o = chain(100001); o.base", kChainError},
      {"var o = chain(100001); 'base' in o", kChainError},
      {"var o = chain(100001); o[Symbol.iterator]", kChainError},
      {"var o = chain(100001); o.base = 2", kChainError},
      {"var o = chain(100001); var h = { m() { return super.base; } }; Object.setPrototypeOf(h, o); h.m()",
       kChainError},
      {"var o = chain(100001); try { o.base } catch (e) { e instanceof RangeError }", "true"},
  };
  for (const Hostile& c : cases) {
    // A row that ends at the step ceiling ends at any: a lower one keeps the
    // table quick. The others build their chains or lists first.
    uint64_t steps = c.outcome == kStepAbort ? 1'000'000 : 3'000'000;
    Ran r = run(prelude() + c.source, steps, 8ull << 20);
    EXPECT_EQ(r.outcome, c.outcome) << c.source.substr(0, 200);
  }
}

// Within the bound, long chains still answer as they should (the chain
// with Object.prototype on top is 100,000 objects long).
TEST(WorkCeiling, LongChainsWithinTheBoundAnswer) {
  EXPECT_EQ(run(prelude() + "var o = chain(99998); o.base + ',' + ('base' in o) + ',' + o.nope").outcome,
            "1,true,undefined");
  EXPECT_EQ(run(prelude() + "var o = chain(99998); o.base = 5; o.base + ',' + Object.getPrototypeOf(o).base").outcome,
            "5,1");
}

// The steps one operation costs at input size n and 2n, measured as the
// steps of the script with the operation less those without it.
struct Linear {
  const char* name;
  const char* setup;  // N stands for the size
  const char* op;
};

uint64_t op_steps(const Linear& l, uint64_t n) {
  auto sized = [n](std::string text) {
    for (size_t at; (at = text.find('N')) != std::string::npos;) text.replace(at, 1, std::to_string(n));
    return text;
  };
  std::string setup = sized(l.setup), op = sized(l.op);
  Ran without = run(prelude() + setup + "; 0", 20'000'000, 64ull << 20);
  Ran with = run(prelude() + setup + "; " + op + "; 0", 20'000'000, 64ull << 20);
  EXPECT_EQ(without.outcome, "0") << l.name;
  EXPECT_EQ(with.outcome, "0") << l.name;
  return with.steps - without.steps;
}

TEST(WorkCeiling, StepCostGrowsLinearly) {
  const Linear cases[] = {
      {"read over a chain", "var o = chain(N)", "o.missing"},
      {"in over a chain", "var o = chain(N)", "'missing' in o"},
      {"write over a chain", "var o = chain(N)", "o.fresh = 1"},
      {"symbol read over a chain", "var o = chain(N)", "o[Symbol.iterator]"},
      {"super read over a chain", "var o = chain(N); var h = { m() { return super.missing; } }; Object.setPrototypeOf(h, o)",
       "h.m()"},
      {"spread of an array", "var a = ones(N); function f() {}", "f(...a)"},
      {"spread of a string", "var s = rep('x', N); function f() {}", "f(...s)"},
      {"strict equality", "var a = rep('x', N * 64), b = rep('x', N * 64 - 1) + 'y'", "a === b"},
      {"less than", "var a = rep('x', N * 64), b = rep('x', N * 64 - 1) + 'y'", "a < b"},
      {"switch", "var a = rep('x', N * 64), b = rep('x', N * 64 - 1) + 'y'", "switch (a) { case b: }"},
      {"unary plus", "var a = rep(' ', N * 64)", "+a"},
      {"index of non-ASCII", "var s = rep('\u00e9', N * 64)", "s[N * 64 - 1]"},
      {"for-in", "var a = ones(N)", "for (var k in a) break"},
      {"length change", "var a = [1]", "a.length = N; a.length = 0"},
      {"index write past the end", "var a = [1]", "a[N] = 1"},
      {"index define past the end", "var a = [1]", "Object.defineProperty(a, N, { value: 1 })"},
      {"indexOf a long text", "var a = rep('x', N * 64 + 16), b = rep('x', N * 64) + 'y'", "a.indexOf(b)"},
      {"lastIndexOf a long text", "var a = rep('x', N * 64 + 16), b = rep('x', N * 64) + 'y'", "a.lastIndexOf(b)"},
      {"array indexOf of a long string",
       "var s = rep('x', N * 64), t = rep('x', N * 64 - 1) + 'y', a = [s, s, s, s]", "a.indexOf(t)"},
      {"array includes of a long string",
       "var s = rep('x', N * 64), t = rep('x', N * 64 - 1) + 'y', a = [s, s, s, s]", "a.includes(t)"},
      {"object spread of a string", "var s = rep('\u00e9', N)", "({...s})"},
  };
  const uint64_t n = 20000;
  for (const Linear& l : cases) {
    uint64_t one = op_steps(l, n), two = op_steps(l, 2 * n);
    // Charged in proportion: at least a step per 64 units of work, and
    // twice the input costs twice the steps (within a few fixed steps).
    EXPECT_GE(one, n / 64) << l.name;
    EXPECT_NEAR(static_cast<double>(two), 2.0 * static_cast<double>(one), 0.02 * one + 16) << l.name;
  }
}

// Names and kept argument lists are counted while they live and given back
// with their records.
TEST(WorkCeiling, LongNamesAndKeptArgumentsAreCounted) {
  const std::string name(100000, 'n');
  auto held_after = [](const std::string& source) {
    auto program = parse_program(source);
    EXPECT_TRUE(program) << source.substr(0, 100);
    Interp interp = new_interpreter();
    uint64_t before = interp.heap.storage_bytes;
    Completion done = run_program(interp, *program);
    EXPECT_TRUE(done) << source.substr(0, 100);
    return interp.heap.storage_bytes - before;
  };
  // The long name's text is kept (and counted) once for the run, by kept
  // records and released ones alike; the records hold views of it.
  uint64_t kept = held_after("var keep = []; function f() { var " + name + " = 1; return () => " + name +
                             "; } for (var i = 0; i < 20; i++) keep.push(f());");
  EXPECT_GE(kept, name.size());
  EXPECT_LT(kept, 2 * name.size());
  uint64_t released = held_after("function f() { var " + name + " = 1; return " + name +
                                 "; } for (var i = 0; i < 20; i++) f();");
  EXPECT_GE(released, name.size());
  EXPECT_LT(released, kept);
  // A closure made by a call with 10,000 arguments keeps them.
  uint64_t args = held_after(kOnes + "var a = ones(10000); function f() { return () => 1; } var g = f(...a);");
  EXPECT_GE(args, 10000 * sizeof(JsValue));
  // Once the arguments object holds them, they count as its properties.
  EXPECT_EQ(run(kOnes + "var a = ones(10000); function f() { return arguments.length; } f(...a)").outcome, "10000");
}

// A string spread into one string per code point: the pieces are built
// strings, counted while they are kept.
TEST(WorkCeiling, SpreadStringPiecesAreCounted) {
  auto strings_after = [](const std::string& source) {
    auto program = parse_program(kRep + source);
    EXPECT_TRUE(program) << source;
    Interp interp = new_interpreter();
    Completion done = run_program(interp, *program);
    EXPECT_TRUE(done) << source;
    return interp.strings.bytes();
  };
  const uint64_t n = 10000;
  for (const char* spread : {"var keep = [...s];", "var keep = Array.from(s);", "var keep = { ...s };",
                             "var { ...keep } = s;", "function f() { return arguments; } var keep = f(...s);"}) {
    uint64_t without = strings_after("var s = rep('\u00e9', 10000);");
    uint64_t with = strings_after(std::string("var s = rep('\u00e9', 10000); ") + spread);
    EXPECT_GE(with - without, n * 2) << spread;
  }
  // One-character ASCII pieces are one shared string each, however many
  // times they are cut.
  for (const char* cut : {"var keep = [...s];", "var keep = s.split('');", "var keep = Array.from(s);",
                          "var keep = [...s, ...s, ...s];"}) {
    uint64_t without = strings_after("var s = rep('x', 10000);");
    uint64_t with = strings_after(std::string("var s = rep('x', 10000); ") + cut);
    EXPECT_LT(with - without, 256u) << cut;
  }
  // Errors the engine raises again and again, each caught and kept, share
  // their message text; a different message is a text of its own.
  uint64_t none = strings_after("var keep = [];");
  uint64_t kept = strings_after(
      "var keep = []; for (var i = 0; i < 10000; i++) try { null.x } catch (e) { keep.push(e) }"
      " keep[0].message === keep[9999].message && keep.length === 10000");
  EXPECT_LT(kept - none, 1024u);
  uint64_t two = strings_after(
      "var keep = []; for (var i = 0; i < 10000; i++) try { i % 2 ? null.x : undefined.y } catch (e) { keep.push(e) }"
      " keep[0].message + keep[1].message");
  EXPECT_GE(two - none, 10000u * 40);
}

}  // namespace work_ceilings
}  // namespace js
