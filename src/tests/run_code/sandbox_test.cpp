// The sandboxed run behind run_code: outcome kinds and texts, console
// lines, the ceilings the host hands in, hostile scripts contained, and a
// fresh realm for every run; then the same through the gateway's
// dispatcher, which records each contained run and keeps serving.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "gateway/gateway.hpp"
#include "gateway/js_runner.hpp"
#include "gateway/workspace.hpp"

namespace vorn::gateway {
namespace {

namespace fs = std::filesystem;
using Kind = SandboxOutcome::Kind;

const std::string kStepLimit =
    "step limit exceeded \u2014 execution aborted (possible non-terminating computation)";
const std::string kAllocationLimit =
    "allocation limit exceeded \u2014 execution aborted (excessive object allocation)";

SandboxOutcome run(std::string_view source, ResourceLimits limits = kRunCodeLimits) {
  auto out = run_sandbox_snippet(source, limits);
  EXPECT_TRUE(out.has_value()) << source;
  if (!out) return {};
  return *out;
}

const char* kind_name(Kind k) {
  switch (k) {
    case Kind::Aborted: return "Aborted";
    case Kind::Threw: return "Threw";
    case Kind::BadSyntax: return "BadSyntax";
    case Kind::Completed: return "Completed";
  }
  return "?";
}

struct Case {
  std::string source;
  Kind kind;
  std::string text;  // the result (Completed) or the message
  std::vector<std::string> console = {};
};

void expect_cases(const std::vector<Case>& cases, ResourceLimits limits = kRunCodeLimits) {
  for (const auto& c : cases) {
    SandboxOutcome o = run(c.source, limits);
    EXPECT_STREQ(kind_name(o.kind), kind_name(c.kind)) << c.source;
    EXPECT_EQ(o.kind == Kind::Completed ? o.result : o.message, c.text) << c.source;
    if (o.kind == Kind::Completed) EXPECT_EQ(o.message, "") << c.source;
    else EXPECT_EQ(o.result, "") << c.source;
    EXPECT_EQ(o.console_lines, c.console) << c.source;
  }
}

TEST(Sandbox, OutcomeKindsAndTexts) {
  expect_cases({
      {"2 + 3 * 4", Kind::Completed, "14"},
      {"", Kind::Completed, "undefined"},
      {"null", Kind::Completed, "null"},
      {"'a' + 'b'", Kind::Completed, "ab"},
      {"0.1 + 0.2", Kind::Completed, "0.30000000000000004"},
      {"-0", Kind::Completed, "0"},
      {"1 / 0", Kind::Completed, "Infinity"},
      {"[1, 2]", Kind::Completed, "[object Object]"},
      {"({ toString() { return 'not read'; } })", Kind::Completed, "[object Object]"},
      {"(function () {})", Kind::Completed, "function () { [native code] }"},
      {"throw 'boom'", Kind::Threw, "Uncaught boom"},
      {"throw 1.5", Kind::Threw, "Uncaught 1.5"},
      {"throw undefined", Kind::Threw, "Uncaught undefined"},
      {"throw new TypeError('x')", Kind::Threw, "Uncaught TypeError: x"},
      {"null.x", Kind::Threw, "Uncaught TypeError: Cannot read properties of null (reading 'x')"},
      {"try { null.x } catch (e) { throw e }", Kind::Threw, "Uncaught TypeError: Cannot read properties of null (reading 'x')"},
      {"undefinedName", Kind::Threw, "Uncaught ReferenceError: undefinedName is not defined"},
  });
}

TEST(Sandbox, SyntaxErrorsAreReportedWithTheirSpanAndNoRun) {
  for (const char* source : {"let = ;", "console.log('never'); )", "'unterminated", "a b"}) {
    SandboxOutcome o = run(source);
    EXPECT_EQ(o.kind, Kind::BadSyntax) << source;
    EXPECT_TRUE(o.message.starts_with("SyntaxError: ")) << o.message;
    EXPECT_TRUE(o.message.ends_with(")") && o.message.find(" (at ") != std::string::npos) << o.message;
    EXPECT_TRUE(o.console_lines.empty()) << source;
    EXPECT_EQ(o.result, "");
  }
  // Nesting deeper than the parser's ceiling is a syntax error, not a crash.
  for (const std::string& deep : {std::string(200'000, '['), std::string(200'000, '('),
                                  std::string(100'000, '{'), "x = " + std::string(100'000, '!') + "1"}) {
    SandboxOutcome o = run(deep);
    EXPECT_EQ(o.kind, Kind::BadSyntax) << deep.substr(0, 8);
  }
}

TEST(Sandbox, ConsoleLinesInOrderAlsoWhenTheRunFails) {
  expect_cases({
      {"console.log('hi'); 1 + 1", Kind::Completed, "2", {"hi"}},
      {"console.log('a', 1); console.log(2 ** 59); 'done'", Kind::Completed, "done", {"a 1", "576460752303423500"}},
      {"console.log('before'); throw 'after'", Kind::Threw, "Uncaught after", {"before"}},
      {"console.log('spin'); for (;;) {}", Kind::Aborted, kStepLimit, {"spin"}},
  });
}

TEST(Sandbox, CeilingsComeFromTheHost) {
  // With no steps at all the first statement aborts.
  expect_cases({{"1", Kind::Aborted, kStepLimit}}, ResourceLimits{0, 5'000'000, 268'435'456});
  // A small step ceiling stops a loop that would complete under the default.
  const std::string loop = "let n = 0; for (let i = 0; i < 100000; i++) n += i; n";
  expect_cases({{loop, Kind::Completed, "4999950000"}});
  expect_cases({{loop, Kind::Aborted, kStepLimit}}, ResourceLimits{10'000, 5'000'000, 268'435'456});
  // A small object ceiling: the realm's own objects never count.
  expect_cases({{"1 + 1", Kind::Completed, "2"}}, ResourceLimits{50'000'000, 0, 268'435'456});
  expect_cases({{"const a = []; for (let i = 0; i < 1000; i++) a.push({}); a.length", Kind::Aborted,
                 kAllocationLimit}},
               ResourceLimits{50'000'000, 100, 268'435'456});
}

TEST(Sandbox, HostileScriptsAreContained) {
  expect_cases({
      {"for (;;) {}", Kind::Aborted, kStepLimit},
      {"while (true) { try { for (;;) {} } catch (e) {} finally { continue; } }", Kind::Aborted, kStepLimit},
      {"function f(n) { return f(n + 1) + 1; } f(0)", Kind::Threw,
       "Uncaught RangeError: Maximum call stack size exceeded"},
      {"const g = () => g(); try { g() } catch (e) { 'caught' }", Kind::Completed, "caught"},
      {"let s = 'x'; for (;;) s += s;", Kind::Threw, "Uncaught RangeError: Invalid string length"},
  });
  // Catching the overflow and recursing again only burns the run's
  // budgets (steps, or the storage of the error objects it makes) until one
  // ceiling ends it.
  SandboxOutcome o = run("function f() { try { f(); } catch (e) { f(); } } f()");
  EXPECT_EQ(o.kind, Kind::Aborted);
  EXPECT_NE(o.message.find(" limit exceeded \u2014 execution aborted ("), std::string::npos) << o.message;
  // Allocation without end, under a lower object ceiling than the gateway's
  // so the test stays small; the gateway's own is exercised over MCP.
  // The object count is reached before the property storage the objects
  // need.
  for (const char* source : {"let head = null; for (;;) head = { next: head };",
                             "let f = () => 0; for (;;) { const g = f; f = () => g(); }"}) {
    SandboxOutcome a = run(source, ResourceLimits{50'000'000, 200'000, 268'435'456});
    EXPECT_EQ(a.kind, Kind::Aborted) << source;
    EXPECT_EQ(a.message, kAllocationLimit) << source;
  }
}

// The records of a finished call or block are given back to the storage
// count: a million calls, and a for-of over a million values from a
// hand-written iterator, complete under the gateway's ceilings.
TEST(Sandbox, AMillionCallsAndAMillionIterationsComplete) {
  expect_cases({
      {"function f(i) { return i & 7 } let t = 0; for (let i = 0; i < 1e6; i++) { const k = f(i); t += k; } t",
       Kind::Completed, "3500000"},
      {"const it = { i: 0, [Symbol.iterator]() { return this; },"
       " next() { return this.i < 1e6 ? { value: this.i++, done: false } : { value: undefined, done: true }; } };"
       " let n = 0; for (const v of it) { const w = v & 1; n += w; } n",
       Kind::Completed, "500000"},
  });
}

TEST(Sandbox, EveryRunStartsFromAFreshRealm) {
  expect_cases({{"globalThis.leak = 42; var v = 1; Array.prototype.sum = 7; leak + v", Kind::Completed, "43"}});
  expect_cases({{"typeof leak + ' ' + typeof v + ' ' + typeof [].sum", Kind::Completed,
                 "undefined undefined undefined"}});
}

TEST(Sandbox, SourceBytesAreTakenAsTheyCome) {
  // Bytes that are not UTF-8 read as U+FFFD; a NUL inside a string literal
  // is a character like any other, outside one a syntax error.
  expect_cases({{std::string("'a\xff" "b'.length"), Kind::Completed, "3"},
                {std::string("'a\0b'.length", 12), Kind::Completed, "3"},
                {"'\xF0\x9F\x98\x80'", Kind::Completed, "\xF0\x9F\x98\x80"}});
  EXPECT_EQ(run(std::string("1\0+1", 4)).kind, Kind::BadSyntax);
}

TEST(Sandbox, RunsOnSeveralThreadsShareNothing) {
  // Each run owns its interpreter: runs at the same time neither see nor
  // disturb one another, also when one of them breaks a ceiling.
  const std::vector<Case> cases = {
      {"globalThis.v = 1; let n = 0; for (let i = 0; i < 20000; i++) n += i; typeof w + n", Kind::Completed,
       "undefined199990000"},
      {"globalThis.w = 2; console.log('w'); typeof v", Kind::Completed, "undefined", {"w"}},
      {"for (;;) {}", Kind::Aborted, kStepLimit},
      {"function f() { return f(); } f()", Kind::Threw, "Uncaught RangeError: Maximum call stack size exceeded"},
  };
  std::vector<SandboxOutcome> got(cases.size());
  const ResourceLimits limits{2'000'000, 5'000'000, 268'435'456};
  {
    std::vector<std::jthread> threads;
    for (std::size_t i = 0; i < cases.size(); ++i)
      threads.emplace_back([&, i] { got[i] = *run_sandbox_snippet(cases[i].source, limits); });
  }
  for (std::size_t i = 0; i < cases.size(); ++i) {
    EXPECT_STREQ(kind_name(got[i].kind), kind_name(cases[i].kind)) << cases[i].source;
    EXPECT_EQ(got[i].kind == Kind::Completed ? got[i].result : got[i].message, cases[i].text) << cases[i].source;
    EXPECT_EQ(got[i].console_lines, cases[i].console) << cases[i].source;
  }
}

class Dispatcher : public ::testing::Test {
 protected:
  void SetUp() override {
    char tmpl[] = "/tmp/vorn-run-code-XXXXXX";
    ASSERT_NE(mkdtemp(tmpl), nullptr);
    base_ = *canonicalize_workspace(tmpl);
    fs::create_directories(base_ / "ws");
    auto log = audit::AuditLog::open((base_ / "audit.db").string(), std::nullopt);
    ASSERT_TRUE(log.has_value());
    auto cat = tool_catalogue();
    CapabilityTable table;
    for (const auto& d : cat) register_tool_caps(table, d.name, d.capabilities);
    table.default_granted = reviewer_profile().caps();
    gw_ = new_gateway_server(Gateway{std::move(table), std::move(*log)}, std::move(cat), base_ / "ws",
                             build_host_set({}), std::make_unique<NoApprover>());
  }
  void TearDown() override {
    gw_.reset();
    std::error_code ec;
    fs::remove_all(base_, ec);
  }

  json call(const std::string& source) {
    auto r = gw_->dispatch_request(mcp::RequestContext{}, mcp::McpMethod::ToolsCall,
                                   json{{"name", "run_code"}, {"arguments", {{"source", source}}}});
    EXPECT_TRUE(r.has_value()) << source;
    return r ? *r : json();
  }

  static json text_result(const std::string& t) { return json{{"content", {{{"type", "text"}, {"text", t}}}}}; }
  static json error_result(const std::string& t) {
    return json{{"content", {{{"type", "text"}, {"text", t}}}}, {"isError", true}};
  }

  fs::path base_;
  std::unique_ptr<GatewayServer> gw_;
};

TEST_F(Dispatcher, ContainedRunsAreRecordedAndTheGatewayKeepsServing) {
  const json next = text_result("sandboxed run completed.\nresult: 10");
  const std::string sum = "[1,2,3,4].reduce((a,b)=>a+b,0)";
  struct Step {
    std::string source;
    json want;
  } steps[] = {
      {"2 + 3 * 4", text_result("sandboxed run completed.\nresult: 14")},
      {"for (;;) {}", error_result("sandboxed execution aborted (resource ceiling): " + kStepLimit)},
      {"function f() { return f(); } f()",
       error_result("sandboxed code threw: Uncaught RangeError: Maximum call stack size exceeded")},
      {"let s = 'ab'; for (;;) s += s;", error_result("sandboxed code threw: Uncaught RangeError: Invalid string length")},
      {"console.log('before'); throw new Error('y')",
       error_result("sandboxed code threw: Uncaught Error: y\nconsole:\nbefore")},
      {"console.log('spin'); for (;;) {}",
       error_result("sandboxed execution aborted (resource ceiling): " + kStepLimit + "\nconsole:\nspin")},
  };
  std::vector<std::string> outcomes;
  for (const auto& s : steps) {
    EXPECT_EQ(call(s.source), s.want) << s.source;
    outcomes.push_back(s.want.contains("isError") ? "contained" : "executed");
    EXPECT_EQ(call(sum), next) << "after " << s.source;
    outcomes.push_back("executed");
  }
  auto rows = gw_->with_audit([](audit::AuditLog& log) { return *log.records(); });
  ASSERT_EQ(rows.size(), outcomes.size());
  for (std::size_t i = 0; i < rows.size(); ++i) {
    EXPECT_EQ(rows[i].tool, "run_code");
    EXPECT_EQ(rows[i].decision, "allow");
    EXPECT_EQ(rows[i].outcome, outcomes[i]) << i;
    EXPECT_EQ(rows[i].reason, "");
  }
}

}  // namespace
}  // namespace vorn::gateway
