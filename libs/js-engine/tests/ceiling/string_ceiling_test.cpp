// Long strings under the ceilings: building or hashing a long text costs
// steps in proportion to its size, and the strings a run keeps alive count
// toward the heap ceiling (given back when they are freed).
#include <gtest/gtest.h>

#include <optional>
#include <string>

#include "js/engine.hpp"
#include "js/parser.hpp"
#include "../script_table.hpp"

namespace js {
namespace string_ceilings {

const std::string kStepAbort =
    "Fatal: step limit exceeded \u2014 execution aborted (possible non-terminating computation)";
const std::string kStringAbort = "Fatal: heap limit exceeded \u2014 execution aborted (excessive string storage)";
const std::string kHeapAbort = "Fatal: heap limit exceeded \u2014 execution aborted (excessive property storage)";

struct Ceilings {
  uint64_t steps = 2'000'000;
  uint64_t storage = 8ull << 20;
};

using Ran = test::ScriptResult;

Ran run(std::string_view source, Ceilings c = {}) {
  return test::run_script(source, test::ScriptOptions().steps(c.steps).storage(c.storage));
}

// A 1 MiB string made by doubling, then the expression under test.
std::string with_mib(std::string_view tail) {
  return "let s = 'x'; for (let i = 0; i < 20; i++) s += s; " + std::string(tail);
}

TEST(StringSteps, BuildingAndHashingLongTextsCostSteps) {
  const uint64_t per_mib = (1u << 20) / kStringBytesPerStep;
  struct Case {
    const char* tail;
    const char* result;
  } cases[] = {
      // The first append may extend the doubling's buffer in place; the
      // second must copy.
      {"s + 'a'; (s + 'b').length", "1048577"},
      {"`${s}a`.length", "1048577"},
      {"[s, 'a'].join('').length", "1048577"},
      {"const o = {}; o[s] = 1; o[s]", "1"},
  };
  Ran base = run(with_mib("s.length"));
  ASSERT_EQ(base.outcome, "1048576");
  for (const Case& c : cases) {
    Ran r = run(with_mib(c.tail));
    EXPECT_EQ(r.outcome, c.result) << c.tail;
    EXPECT_GE(r.steps, base.steps + per_mib) << c.tail;
  }
}

TEST(StringSteps, EndlessCopiesOfALongTextEndAtTheStepCeiling) {
  const char* tails[] = {
      "for (;;) s + 'a';",
      "for (;;) `${s}a`;",
      "const o = {}; for (;;) o[s];",
      "for (;;) [s, s].join();",
  };
  for (const char* t : tails) EXPECT_EQ(run(with_mib(t)).outcome, kStepAbort) << t;
  // Appending to an ever longer text pays for each copy.
  EXPECT_EQ(run("let s = ''; for (;;) s += 'ab';").outcome, kStepAbort);
}

// Appending extends a long text in place, so building a string piece by
// piece costs steps in proportion to its length, not its square; strings
// that share a prefix keep their own texts.
TEST(StringSteps, AppendingGrowsInPlace) {
  struct Case {
    const char* source;
    const char* result;
  } cases[] = {
      {"let t = ''; for (let i = 0; i < 200000; i++) t += 'ab'; t.length", "400000"},
      {"let t = ''; for (let i = 0; i < 300; i++) t += 'x'; const a = t + '1', b = t + '2', c = t + '1';"
       "a[300] + b[300] + c[300] + (a === c) + (a === b) + a.length",
       "121truefalse301"},
      {"let t = ''; for (let i = 0; i < 300; i++) t += 'x'; const a = t + t; const b = a + t; const c = t + 'y';"
       "a.length + ',' + b.length + ',' + c[300] + ',' + (a[599] === 'x')",
       "600,900,y,true"},
      {"let t = ''; for (let i = 0; i < 1000; i++) t = t + '\u00e9'; (t + 'z').length + ',' + t[999] + t[0]",
       "1001,\u00e9\u00e9"},
  };
  for (const Case& c : cases) EXPECT_EQ(run(c.source).outcome, c.result) << c.source;
}

TEST(StringMemory, LiveStringsCountTowardTheHeapCeiling) {
  const char* hostile[] = {
      "let b = 'x'; for (let i = 0; i < 16; i++) b += b; const k = []; for (;;) k.push(b + k.length);",
      "let b = 'x'; for (let i = 0; i < 16; i++) b += b; const k = []; for (;;) k.push(`${b}${k.length}`);",
      "let b = 'x'; for (let i = 0; i < 16; i++) b += b; const k = []; for (;;) k.push([b, k.length].join());",
      // Interned keys are kept for the whole run.
      "let b = 'x'; for (let i = 0; i < 16; i++) b += b; const o = {}; for (let i = 0;; i++) o[b + i] = 1;",
  };
  Ceilings c;
  c.steps = 50'000'000;
  for (const char* src : hostile) EXPECT_EQ(run(src, c).outcome, kStringAbort) << src;
}

TEST(StringMemory, FreedStringsGiveTheirBytesBack) {
  // 64 MiB built in all, a few 64 KiB strings alive at once.
  Ceilings c;
  c.steps = 50'000'000;
  EXPECT_EQ(run("let b = 'x'; for (let i = 0; i < 16; i++) b += b; let t; "
                "for (let i = 0; i < 1000; i++) t = b + i; t.length",
                c)
                .outcome,
            "65539");
  Interp interp = new_interpreter();
  auto program = parse_program("let s = 'a'; for (let i = 0; i < 10; i++) s += s; s");
  ASSERT_TRUE(program);
  Completion done = run_program(interp, *program);
  ASSERT_TRUE(done);
  EXPECT_GE(interp.strings.bytes(), 1024u);
  JsValue kept = *done;
  done = JsValue::undefined();
  // The string outlives its run: freeing it afterwards is sound.
  interp = Interp{};
  EXPECT_EQ(kept.as_string().byte_size(), 1024u);
  kept = JsValue::undefined();
}

// A string literal beside `+` is not made when the other side is a string
// or a whole number, and a short temporary on the left may take the right
// side into its own block: the ledger counts what the strings they stand
// for would count. `(x, x)` gives the literal's string made as any value.
TEST(StringMemory, LiteralsAndTemporariesOfPlusCountAsTheirStrings) {
  struct Case {
    const char* quick;
    const char* made;
  } cases[] = {
      {"'ab' + i", "('ab', 'ab') + i"},
      {"i + 'ab'", "i + ('ab', 'ab')"},
      {"'p' + i + ';'", "('p', 'p') + i + (';', ';')"},
      {"'\\u00e9' + s", "('\\u00e9', '\\u00e9') + s"},
      {"s + '\\u{1f600}'", "s + ('\\u{1f600}', '\\u{1f600}')"},
      {"'' + i", "('', '') + i"},
      {"s + ''", "s + ('', '')"},
      {"'x' + 1.5", "('x', 'x') + 1.5"},
      {"'x' + o", "('x', 'x') + o"},
      {"'a literal longer than one short block' + i + 'z'", "('a literal longer than one short block', "
                                                          "'a literal longer than one short block') + i + ('z', 'z')"},
  };
  auto held = [](const std::string& expr) {
    Interp interp = new_interpreter();
    auto program = parse_program("const s = 'str' + 1, o = { toString() { return 'o'; } }, k = [];"
                                 "for (let i = 0; i < 300; i++) k.push(" + expr + "); k.length");
    EXPECT_TRUE(program) << expr;
    if (!program) return uint64_t{0};
    Completion done = run_program(interp, *program);
    EXPECT_TRUE(done && done->is_number() && done->as_number() == 300) << expr;
    return interp.strings.bytes();
  };
  for (const Case& c : cases) EXPECT_EQ(held(c.quick), held(c.made)) << c.quick;
}

TEST(EnvironmentMemory, ClosureChainsCountTowardTheHeapCeiling) {
  Ceilings c;
  c.steps = 50'000'000;
  EXPECT_EQ(run("let f = () => 0; for (;;) { const g = f; f = () => g(); }", c).outcome, kHeapAbort);
  // A block's record is given back when the block ends: only the steps stop
  // an endless loop of block-scoped bindings.
  EXPECT_EQ(run("for (let i = 0;; i++) { let a = i, b = i, c = i, d = i; }", c).outcome, kStepAbort);
}

}  // namespace string_ceilings
}  // namespace js
