// Work that no ceiling used to see, or that a ceiling charged out of
// proportion: compiling regular expressions (at parse time and at run time),
// shifting zero by a huge count, writing far past an array's end, natives
// that build arrays past the element bound, reading positions of text built
// by appending, and consuming a string from the front. Each script either
// answers as node does (within the engine's declared bounds) or ends with a
// catchable error or a ceiling abort, within generous limits of time and
// memory.
#include <gtest/gtest.h>
#include <sys/resource.h>

#include <chrono>
#include <string>

#include "js/engine.hpp"
#include "js/parser.hpp"
#include "../script_table.hpp"

namespace js {
namespace linear_work {

const std::string kStepAbort =
    "Fatal: step limit exceeded \u2014 execution aborted (possible non-terminating computation)";
const std::string kHeapAbort = "Fatal: heap limit exceeded \u2014 execution aborted (excessive property storage)";
const std::string kInvalidLength = "Uncaught RangeError: Invalid array length";

using test::check_scripts;
using test::run_script;
using test::ScriptOptions;

std::string repeated(const std::string& piece, int n) {
  std::string s;
  for (int i = 0; i < n; ++i) s += piece;
  return s;
}

// Peak resident memory of the process so far, in bytes.
uint64_t peak_rss() {
  rusage u{};
  getrusage(RUSAGE_SELF, &u);
  return static_cast<uint64_t>(u.ru_maxrss) * 1024;
}

// Generous bounds for the sanitizer builds: far above what the fixed
// compile costs, far below what the unbounded compile took.
constexpr double kGenerousSeconds = 60;
constexpr uint64_t kGenerousBytes = 768ull << 20;

struct Timed {
  test::ScriptResult result;
  double seconds;
  uint64_t rss_growth;
};

Timed timed_run(const std::string& source, const ScriptOptions& options = ScriptOptions()) {
  uint64_t before = peak_rss();
  auto start = std::chrono::steady_clock::now();
  test::ScriptResult r = run_script(source, options);
  double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  return {std::move(r), seconds, peak_rss() - before};
}

TEST(RegExpCompile, LiteralsInDeadCodeAreBoundedAtParseTime) {
  // Case-closed property escapes come from tables shared by every compile.
  Timed folded = timed_run("if (false) {" + repeated("/\\p{RGI_Emoji}/vi;", 100) + "} 'completed'");
  EXPECT_EQ(folded.result.outcome, "completed");
  EXPECT_LT(folded.seconds, kGenerousSeconds);
  // Past the script's compile bound the literals are a syntax error, before
  // they hold more than a bounded amount of memory.
  Timed many = timed_run("if (false) {" + repeated("/\\p{RGI_Emoji}/v;", 2400) + "} 'completed'");
  EXPECT_TRUE(many.result.outcome.starts_with("SyntaxError: regular expression literals too large to compile"))
      << many.result.outcome;
  EXPECT_LT(many.seconds, kGenerousSeconds);
  EXPECT_LT(many.rss_growth, kGenerousBytes);
  // One pattern that repeats a large escape is refused by the bound of one compile.
  auto one = run_script("/" + repeated("\\p{RGI_Emoji}", 1000) + "/v");
  EXPECT_EQ(one.outcome.substr(0, 52), "SyntaxError: regular expression too large to compile") << one.outcome;
}

TEST(RegExpCompile, RunTimeCompilesCountAgainstTheCeilings) {
  Timed fifty = timed_run(
      "var n = 0; for (var i = 0; i < 50; i++) if (new RegExp('\\\\p{RGI_Emoji}', 'vi').test('\\u{1F600}')) n++; n");
  EXPECT_EQ(fifty.result.outcome, "50");
  EXPECT_LT(fifty.seconds, kGenerousSeconds);
  // Each compile is charged its work and holds its program as storage, so
  // a long loop of them (each pattern its own) ends at a ceiling.
  const std::string loop = "for (var i = 0; i < 2000; i++) new RegExp('\\\\p{RGI_Emoji}' + i, 'vi'); 'completed'";
  Timed endless = timed_run(loop, ScriptOptions().storage(64ull << 20));
  EXPECT_EQ(endless.result.outcome, kHeapAbort);
  EXPECT_LT(endless.seconds, kGenerousSeconds);
  Timed stepped = timed_run(loop, ScriptOptions().steps(200000));
  EXPECT_EQ(stepped.result.outcome, kStepAbort);
  // A pattern too large for one compile is a catchable SyntaxError.
  auto big = run_script("try { new RegExp('\\\\p{RGI_Emoji}'.repeat(1000), 'v') } catch (e) { e.name + ': ' + e.message }");
  EXPECT_EQ(big.outcome, "SyntaxError: regular expression too large to compile");
}

TEST(BigIntShift, ZeroShiftedAnyDistanceIsZero) {
  // As node gives them.
  check_scripts({
      {"try { 0n << (2n ** 40n) } catch (e) { e.name }", "0"},
      {"[0n << (2n ** 64n), 0n >> (2n ** 64n), 0n << -(2n ** 64n), (-0n) << 5n].join()", "0,0,0,0"},
      {"try { 1n << (2n ** 40n) } catch (e) { e.name + ': ' + e.message }", "RangeError: Maximum BigInt size exceeded"},
      {"[5n >> (2n ** 64n), -5n >> (2n ** 64n)].join()", "0,-1"},
  });
}

TEST(ArrayIndexGrowth, WritesPastTheElementBoundAreCatchable) {
  check_scripts({
      {"const s = []; try { s[100000000] = 1 } catch (e) { console.log('caught', e.name) } s.length", "0",
       {"caught RangeError"}},
      {"try { Reflect.set([], '3000000000', 1) } catch (e) { e.name + ': ' + e.message }",
       "RangeError: Invalid array length"},
      {"try { Object.defineProperty([], 1e9, { value: 1 }) } catch (e) { e.name + ': ' + e.message }",
       "RangeError: Invalid array length"},
      {"try { Object.defineProperty([], 1e9, { value: 1, writable: true, enumerable: true, configurable: true }) }"
       " catch (e) { e.name }",
       "RangeError"},
      // The last index within the bound is still written.
      {"const a = []; a[1048575] = 1; a.length", "1048576"},
  });
}

TEST(ElementBound, NativesThatMakeArraysApplyIt) {
  const std::string big = "var a = new Array(1048576).fill(0); a.x = 1; ";
  // Run once each (not again inside a generator): the lists are long.
  EXPECT_EQ(run_script("'x'.repeat(2e6).split('')").outcome, kInvalidLength);
  EXPECT_EQ(run_script("'x,'.repeat(1048576).split(',')").outcome, kInvalidLength);
  EXPECT_EQ(run_script("'x,'.repeat(1048575).split(',').length").outcome, "1048576");
  // One array one key past the bound serves every key list; at the bound
  // itself the list is made.
  auto keys = run_script(
      big +
          "var r = []; for (const f of [Object.keys, Object.values, Object.entries, Object.getOwnPropertyNames,"
          " Reflect.ownKeys]) { try { f(a); r.push('made') } catch (e) { r.push(e.name + ': ' + e.message) } }"
          " delete a.x; r.push(Object.keys(a).length); r.join('|')",
      ScriptOptions().steps(100'000'000));
  EXPECT_EQ(keys.outcome,
            "RangeError: Invalid array length|RangeError: Invalid array length|RangeError: Invalid array length|"
            "RangeError: Invalid array length|RangeError: Invalid array length|1048576");
}

TEST(StringPositions, ReadingTheEndOfAGrowingTextIsLinear) {
  const char* loop =
      "var s = ''; var c = 0; for (var i = 0; i < 100000; i++) { s += '\u00e9'; if (s[s.length - 1] === '\u00e9') c++ }"
      " c";
  auto r = run_script(loop, ScriptOptions().steps(5'000'000));
  EXPECT_EQ(r.outcome, "100000");
  // Positions read back the right characters wherever the text was cut.
  check_scripts({
      {"var s = ''; for (var i = 0; i < 3000; i++) s += String.fromCodePoint(0xe0 + i % 20, 0x1F600);"
       " var t = s.slice(1234); [t.length, t[0], t.codePointAt(1).toString(16),"
       " s[5999] === '\\u{1F600}', s.indexOf('\\u{1F600}', 4000), t.slice(2000, 2003)].join()",
       "4766,\u00f1,1f600,true,4001,\u00f1\U0001F600\u00f2"},
  });
}

TEST(StringSlices, ConsumingFromTheFrontIsLinear) {
  for (const char* unit : {"a", "\u00e9", "\U0001F600"}) {
    std::string loop = std::string("var s = '") + unit +
                       "'.repeat(80000); var c = 0; while (s.length) { c++; s = s.slice(1) } c";
    auto r = run_script(loop, ScriptOptions().steps(5'000'000).storage(64ull << 20));
    EXPECT_EQ(r.outcome, "80000") << unit;
  }
  // A short piece of a long text does not keep the text alive uncounted:
  // pieces under half their storage are copies.
  Timed kept = timed_run(
      "var base = 'x'.repeat(1 << 20); var keep = []; for (var i = 0; i < 1000; i++) keep.push((base + i).slice(0, 300));"
      " keep.length",
      ScriptOptions().storage(64ull << 20));
  EXPECT_EQ(kept.result.outcome, "1000");
  EXPECT_LT(kept.rss_growth, kGenerousBytes);
}

}  // namespace linear_work
}  // namespace js
