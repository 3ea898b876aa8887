// Hostile scripts: endless loops, runaway recursion through script code,
// conversions and natives, recursion that catches its own overflow, and
// jobs that never end. Each ends with its abort or RangeError, quickly and
// without a crash.
#include <gtest/gtest.h>

#include <optional>
#include <string>

#include "js/engine.hpp"
#include "js/parser.hpp"
#include "../script_table.hpp"

namespace js {
namespace hostile_ceilings {

const std::string kStepAbort =
    "Fatal: step limit exceeded \u2014 execution aborted (possible non-terminating computation)";
const std::string kStackError = "Uncaught RangeError: Maximum call stack size exceeded";

std::string run(std::string_view source, uint64_t max_steps = 2'000'000) {
  return test::run_script(source, max_steps).outcome;
}

TEST(Hostile, EndlessLoopsHitTheStepCeiling) {
  for (const char* src : {
           "for(;;);",
           "while (1) {}",
           "do ; while (true)",
           "for (var i = 0; i >= 0; i++) {}",
           "l: for (;;) { continue l; }",
           "try { for (;;) {} } catch (e) {} finally {}",
           "function f() { try { f() } finally { for (;;); } } f()",
           // Each call catches the overflow of the next and calls again: exponential work.
           "var f = () => { try { f() } catch (e) { f() } }; f()",
       })
    EXPECT_EQ(run(src), kStepAbort) << src;
}

TEST(Hostile, RunawayRecursionIsARangeError) {
  for (const char* src : {
           "function f() { return f() } f()",
           "function f(n) { return f(n + 1) + 1 } f(0)",
           "var o = { valueOf() { return +o } }; +o",
           "var o = {}; o.toString = function () { return '' + o }; '' + o",
           "var o = { toString() { return `${o}` } }; `${o}`",
           "function f() { [1].forEach(f) } f()",
           "var o = { get x() { return o.x } }; o.x",
       })
    EXPECT_EQ(run(src), kStackError) << src;
  // The error is catchable, and the depth it is raised at is the same every time.
  EXPECT_EQ(run("var d = 0; function r() { d++; r() } try { r() } catch (e) { d }"), "512");
  EXPECT_EQ(run("var d = 0; function r() { d++; r() } try { r() } catch (e) {} d = 0; try { r() } catch (e) { d }"),
            "512");
}

TEST(Hostile, JobsAreBoundedToo) {
  EXPECT_EQ(run("queueMicrotask(() => { for (;;); }); 'script'"), kStepAbort);
  EXPECT_EQ(run("(function again() { queueMicrotask(again) })()"), kStepAbort);
  // A job's overflow is a throw, which ends the run as an uncaught error.
  EXPECT_EQ(run("queueMicrotask(function f() { f() }); 'ok'"), "Uncaught RangeError: Maximum call stack size exceeded");
}

TEST(Hostile, StepCeilingBoundaries) {
  EXPECT_EQ(run("1", 0), kStepAbort);
  EXPECT_EQ(run("", 0), "undefined");
  EXPECT_EQ(run("queueMicrotask(() => 1)", 0), kStepAbort);
}

}  // namespace hostile_ceilings
}  // namespace js
