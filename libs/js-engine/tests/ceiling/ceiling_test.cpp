// The property-storage ceiling: hostile scripts that grow property tables or
// array elements without bound end with the heap-limit abort, which no
// catch or finally can replace; ordinary scripts and add/delete churn run.
#include <gtest/gtest.h>

#include <cstdio>
#include <optional>
#include <string>

#include "interp/eval_internal.hpp"
#include "js/engine.hpp"
#include "js/heap.hpp"
#include "js/interp.hpp"
#include "js/parser.hpp"
#include "../script_table.hpp"

namespace js {
namespace {

const std::string kHeapAbort = "Fatal: heap limit exceeded \u2014 execution aborted (excessive property storage)";

// A small ceiling keeps the hostile runs quick under the sanitizers.
constexpr uint64_t kTestCeiling = 8ull << 20;

std::string run(std::string_view source, std::optional<uint64_t> max_storage = kTestCeiling) {
  return test::run_script(source, test::ScriptOptions().storage(max_storage)).outcome;
}

TEST(StorageCeiling, DefaultIsHalfAGibibyte) {
  EXPECT_EQ(ResourceLimits{}.max_storage_bytes, 512ull << 20);
  Interp interp = new_interpreter();
  EXPECT_EQ(interp.max_storage_bytes, 512ull << 20);
  // The realm itself sits far below the ceiling.
  EXPECT_LT(interp.heap.storage_bytes, 4ull << 20);
  ResourceLimits l;
  l.max_storage_bytes = 1234;
  interp.set_limits(l);
  EXPECT_EQ(interp.max_storage_bytes, 1234u);
}

TEST(StorageCeiling, HostileGrowthAborts) {
  const char* hostile[] = {
      "var o = {}; for (let i = 0;; i++) o[i] = i;",
      "var o = {}; for (let i = 0;; i++) o['k' + i] = i;",
      "var a = []; for (var i = 0;; i++) a[i] = i;",
      "var keep = []; for (var n = 0;; n++) { var b = []; b.length = 1048576; keep[n] = b; }",
      "var keep = []; for (var n = 0;; n++) { var b = []; b[1048575] = n; keep[n] = b; }",
      "var keep = []; for (var n = 0;; n++) { var o = {}; for (var j = 0; j < 100; j++) o['p' + j] = j; keep[n] = o; }",
      // Object and function records count too: empty objects and closures.
      "for (;;) ({});",
      "var keep = []; for (;;) { let x = 1; keep.push(function () { return x; }); }",
  };
  for (const char* src : hostile) EXPECT_EQ(run(src), kHeapAbort) << src;
}

TEST(StorageCeiling, AbortSurvivesCatchAndFinally) {
  EXPECT_EQ(run("var o = {}; try { for (let i = 0;; i++) o[i] = i; } catch (e) { 'caught' }"), kHeapAbort);
  EXPECT_EQ(run("var o = {}; l: try { for (let i = 0;; i++) o[i] = i; } finally { break l; }"), kHeapAbort);
}

// The ceiling is added up now and then and once more as the run ends, so a
// run that passes it in its last few steps still ends with the abort.
TEST(StorageCeiling, PassedJustBeforeTheEndAborts) {
  // The smallest ceiling an empty script completes under.
  uint64_t lo = 0, hi = uint64_t{1} << 32;
  while (lo + 1 < hi) {
    uint64_t mid = lo + (hi - lo) / 2;
    (run("'end'", mid) == "end" ? hi : lo) = mid;
  }
  EXPECT_EQ(run("'end'", hi), "end");
  EXPECT_EQ(run("var o = {a: 1, b: 2}; 'end'", hi), kHeapAbort);
  EXPECT_EQ(run("var f = function () {}; 'end'", hi), kHeapAbort);
  EXPECT_EQ(run("try { var o = {a: 1}; throw 1 } finally { 'end' }", hi), kHeapAbort);
}

TEST(StorageCeiling, ShrinkingGivesStorageBack) {
  // Each of these touches far more than the ceiling in total, never at once.
  EXPECT_EQ(run("var o = {}; for (var i = 0; i < 300000; i++) { o.x = i; delete o.x; } 'ok'"), "ok");
  EXPECT_EQ(run("var a = []; for (var i = 0; i < 40; i++) { a.length = 400000; a.length = 0; } a.length"), "0");
}

// The ceiling a fresh realm holds plus `margin` bytes.
void ceiling_past_the_realm(Interp& interp, uint64_t margin) {
  interp.max_storage_bytes = held_storage(interp) + interp.strings.bytes() + interp.heap.interner.text_bytes() +
                             interp.symbol_bytes + margin;
}

// Runs that grow only queued jobs or iterator states stop on the storage
// ceiling at the step they always have, with the same steps charged for
// the storage grown; jobs are counted as they are queued and as they run.
TEST(StorageCeiling, QueuedJobsAndIteratorStatesStopAtTheirStep) {
  struct Row {
    const char* source;
    uint64_t steps;
    uint64_t storage_steps;
  };
  const Row rows[] = {
      {"var f = function () {}; for (;;) queueMicrotask(f);", 7594, 3133},
      {"var p = Promise.resolve(); var f = function () {}; for (;;) p.then(f);", 8385, 3131},
      {"function f() { queueMicrotask(f); queueMicrotask(f); } f();", 12020, 3128},
      {"var a = [1]; var f = function (x) { return x; }; var keep = []; for (;;) keep.push(a.values().map(f));", 8330,
       3130},
      {"var o = { next: function () { return { done: true }; } }; var keep = []; for (;;) keep.push(Iterator.from(o));",
       12437, 3129},
      {"var a = [1]; var keep = []; for (;;) keep.push(Iterator.concat(a, a));", 9336, 3126},
      {"var a = [1]; var keep = []; for (;;) keep.push(Iterator.zip([a, a]));", 6608, 3127},
  };
  for (const Row& r : rows) {
    test::ScriptResult got =
        test::run_script(r.source, test::ScriptOptions().before_run([](Interp& i) { ceiling_past_the_realm(i, 100000); }));
    EXPECT_EQ(got.outcome, kHeapAbort) << r.source;
    EXPECT_EQ(got.steps, r.steps) << r.source;
    EXPECT_EQ(got.storage_steps, r.storage_steps) << r.source;
  }
}

// The bytes counted for jobs are those of the jobs still queued; for
// iterator states, those of every state made.
TEST(StorageCeiling, CountsQueuedJobsAndIteratorStatesHeld) {
  const char* make =
      "var f = function () {}; for (var i = 0; i < 100; i++) queueMicrotask(f); var a = [1];"
      "var keep = [a.values().map(f), Iterator.from({ next: f }), Iterator.concat(a), Iterator.zip([a])];";
  Interp stopped = new_interpreter();
  stopped.max_steps = 5000;
  EXPECT_NE(test::run_script_in(stopped, std::string(make) + "for (;;) {}").outcome.find("step limit"),
            std::string::npos);
  EXPECT_EQ(stopped.jobs.bytes(), 100 * JobQueue::kJobBytes);
  EXPECT_EQ(stopped.iterator_tables.bytes,
            sizeof(HelperState) + sizeof(IteratorPair) + sizeof(ConcatState) + sizeof(ZipState));
  Interp drained = new_interpreter();
  EXPECT_EQ(test::run_script_in(drained, std::string(make) + "'end'").outcome, "end");
  EXPECT_EQ(drained.jobs.bytes(), 0u);
}

// A define that meets the interned-key ceiling ends the run with the
// key-ceiling abort, as an assignment does; the property is never read back
// as absent.
TEST(KeyCeiling, DefiningANewKeyAtTheCeilingAborts) {
  const std::string key_abort = "Fatal: interned-key limit exceeded \u2014 execution aborted (excessive distinct property keys)";
  // A literal of many plain names meets the ceiling within the literal.
  std::string literal = "var o = {";
  for (int i = 0; i < 80; ++i) literal += "fresh" + std::to_string(i) + ": " + std::to_string(i) + ", ";
  literal += "}; o.fresh79;";
  for (const std::string& src : {std::string("var seen = []; for (var i = 0;; i++) { var o = { ['fresh' + i]: i }; seen.push(o['fresh' + i]); }"),
                                 std::string("var o = {}; for (var i = 0;; i++) o['fresh' + i] = i;"), literal}) {
    auto program = parse_program(src);
    ASSERT_TRUE(program) << src;
    Interp interp = new_interpreter();
    interp.heap.interner.limit = interp.heap.interner.size() + 50;
    Completion done = run_program(interp, *program);
    ASSERT_FALSE(done) << src;
    EXPECT_EQ(display_outcome(done.error()), key_abort) << src;
  }
}

// The bytes the storage ceiling adds up for records and tables.
uint64_t counted_bytes(const Interp& interp) {
  return interp.heap.storage_bytes + interp.heap.size() * sizeof(ObjectRecord) +
         interp.functions.size() * sizeof(FunctionRecord);
}

// Counted bytes per item: a run of 3,000 items less a run of 1,000.
double counted_per_item(const std::string& body) {
  auto at = [&](int n) {
    std::string src = "var N = " + std::to_string(n) + "; " + body;
    auto program = parse_program(src);
    EXPECT_TRUE(program) << src;
    Interp interp = new_interpreter();
    Completion done = run_program(interp, *program);
    EXPECT_TRUE(done) << src;
    return static_cast<double>(counted_bytes(interp));
  };
  return (at(3000) - at(1000)) / 2000;
}

TEST(StorageCeiling, ItemsCostAStatedFewBytes) {
  // Each item at most the stated bytes, and never less than the records and
  // table slots it really holds (the upper bounds with the allocator's
  // header of each table block).
  constexpr double kTable = sizeof(PropertyTables), kObject = sizeof(ObjectRecord), kFunction = sizeof(FunctionRecord);
  constexpr double kRecord = sizeof(EnvRecord), kBinding = sizeof(BindingTable::Entry);
  // A script function holds its code record and the seed its own
  // properties are made from.
  constexpr double kClosure = kObject + kFunction + sizeof(ScriptFunction) + sizeof(FunctionTableSeed);
  struct Row {
    const char* body;
    double at_most;
    double at_least;
  };
  const Row rows[] = {
      {"var keep = []; for (var i = 0; i < N; i++) keep.push({});", 64, kObject},
      {"var keep = []; for (var i = 0; i < N; i++) keep.push({ a: i });", 176, kObject + kTable + sizeof(Property)},
      {"var keep = []; for (var i = 0; i < N; i++) keep.push(() => i);", 200, kClosure},
      {"var keep = []; for (var i = 0; i < N; i++) keep.push(function () { return i; });", 200, kClosure},
      // Reading one of them makes the own properties.
      {"var keep = []; for (var i = 0; i < N; i++) { var f = function () {}; f.name; keep.push(f); }", 472,
       kClosure + kTable + 5 * sizeof(Property)},
      // Reading the prototype makes its object and its "constructor".
      {"var keep = []; for (var i = 0; i < N; i++) { var f = function () {}; f.prototype; keep.push(f); }", 632,
       kClosure + kObject + 2 * kTable + 6 * sizeof(Property)},
      // A bound function keeps its this value and arguments apart.
      {"var f = function (a, b) {}; var keep = []; for (var i = 0; i < N; i++) keep.push(f.bind(null, i));", 320,
       kObject + kFunction + sizeof(fn::BoundCall) + sizeof(JsValue) + kTable + 2 * sizeof(Property)},
      // A closure over its call's record: the record and its bindings too
      // (`this` and `i`; mk never names `arguments`, so binds none).
      {"function mk(i) { return function () { return i; }; } var keep = []; for (var i = 0; i < N; i++) keep.push(mk(i));",
       440, kClosure + kRecord + 2 * kBinding},
      {"function mk(i) { return () => i; } var keep = []; for (var i = 0; i < N; i++) keep.push(mk(i));", 440,
       kClosure + kRecord + 2 * kBinding},
  };
  for (const Row& r : rows) {
    double got = counted_per_item(r.body);
    std::printf("%7.1f  %s\n", got, r.body);
    EXPECT_LE(got, r.at_most) << r.body;
    EXPECT_GE(got, r.at_least) << r.body;
  }
}

TEST(StorageCeiling, OrdinaryScriptsRunUnderTheDefault) {
  EXPECT_EQ(run("var a = []; for (var i = 0; i < 100000; i++) a[i] = i * 2; a[99999]", std::nullopt), "199998");
  EXPECT_EQ(run("var o = {}; for (var i = 0; i < 50000; i++) o['k' + i] = i; o.k49999", std::nullopt), "49999");
}

}  // namespace
}  // namespace js
