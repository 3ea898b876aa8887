// run_code: calls per second of a trivial script through the gateway's
// dispatcher (decision, budget lock, sandboxed run, audit append), through
// the tool alone and through the sandbox runner alone; and what one run's
// fresh interpreter costs, with its parts (parse, realm, evaluation).
#include <benchmark/benchmark.h>

#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>

#include "gateway/gateway.hpp"
#include "gateway/js_runner.hpp"
#include "gateway/tools.hpp"
#include "gateway/workspace.hpp"
#include "js/engine.hpp"
#include "js/parser.hpp"

namespace {

namespace fs = std::filesystem;
using namespace vorn::gateway;
using nlohmann::json;

constexpr const char* kTrivial = "[1,2,3,4].reduce((a,b)=>a+b,0)";

// A scratch directory removed when the benchmark ends.
struct Scratch {
  fs::path dir;
  Scratch() {
    const char* tmp = std::getenv("TMPDIR");
    std::string tmpl = std::string(tmp && *tmp ? tmp : "/tmp") + "/vorn-bench-run-code-XXXXXX";
    if (mkdtemp(tmpl.data()) == nullptr) std::abort();
    dir = *canonicalize_workspace(tmpl);
    fs::create_directories(dir / "ws");
  }
  ~Scratch() {
    std::error_code ec;
    fs::remove_all(dir, ec);
  }
};

std::unique_ptr<GatewayServer> make_gateway(const Scratch& s) {
  auto log = vorn::audit::AuditLog::open((s.dir / "audit.db").string(), std::nullopt);
  if (!log) std::abort();
  auto cat = tool_catalogue();
  CapabilityTable table;
  for (const auto& d : cat) register_tool_caps(table, d.name, d.capabilities);
  table.default_granted = reviewer_profile().caps();
  return new_gateway_server(Gateway{std::move(table), std::move(*log)}, std::move(cat), s.dir / "ws",
                            build_host_set({}), std::make_unique<NoApprover>());
}

// The whole tools/call path, audit append included (the log is synchronous,
// so the disk under TMPDIR shows here).
void BM_RunCodeThroughGateway(benchmark::State& state) {
  Scratch s;
  auto gw = make_gateway(s);
  const json params = {{"name", "run_code"}, {"arguments", {{"source", kTrivial}}}};
  const mcp::RequestContext ctx;
  for (auto _ : state) {
    auto r = gw->dispatch_request(ctx, mcp::McpMethod::ToolsCall, params);
    if (!r || r->contains("isError")) state.SkipWithError("run_code did not complete");
    benchmark::DoNotOptimize(r);
  }
  state.SetItemsProcessed(static_cast<int64_t>(state.iterations()));
  state.SetLabel("calls/s = items/s");
}
BENCHMARK(BM_RunCodeThroughGateway)->Unit(benchmark::kMicrosecond)->UseRealTime();

// The tool alone: argument checks, the sandboxed run and the result text.
void BM_RunCodeTool(benchmark::State& state) {
  Scratch s;
  EgressPolicy egress = build_host_set({});
  NoApprover approver;
  NotEnabledFetcher fetcher;
  TaintGuard taint;
  ToolContext ctx{s.dir / "ws", egress, approver, fetcher, taint};
  const json args = {{"source", kTrivial}};
  for (auto _ : state) {
    ToolOutcome out = execute_tool(ctx, "run_code", args);
    if (out.is_error) state.SkipWithError("run_code did not complete");
    benchmark::DoNotOptimize(out);
  }
  state.SetItemsProcessed(static_cast<int64_t>(state.iterations()));
}
BENCHMARK(BM_RunCodeTool)->Unit(benchmark::kMicrosecond)->UseRealTime();

// A fresh interpreter with its realm installed, then dropped.
void BM_FreshInterpreter(benchmark::State& state) {
  for (auto _ : state) {
    js::Interp interp = js::new_interpreter();
    benchmark::DoNotOptimize(interp.global_object);
  }
  state.SetItemsProcessed(static_cast<int64_t>(state.iterations()));
}
BENCHMARK(BM_FreshInterpreter)->Unit(benchmark::kMicrosecond)->UseRealTime();

// Parsing the trivial script (the parser runs on a thread of its own).
void BM_ParseTrivial(benchmark::State& state) {
  for (auto _ : state) {
    auto program = js::parse_program(kTrivial);
    if (!program) state.SkipWithError("parse failed");
    benchmark::DoNotOptimize(program);
  }
  state.SetItemsProcessed(static_cast<int64_t>(state.iterations()));
}
BENCHMARK(BM_ParseTrivial)->Unit(benchmark::kMicrosecond)->UseRealTime();

// Running the parsed script on a fresh interpreter, the realm excluded
// (evaluation runs on a thread of its own with a large stack).
void BM_EvaluateOnFreshInterpreter(benchmark::State& state) {
  auto program = js::parse_program(kTrivial);
  if (!program) {
    state.SkipWithError("parse failed");
    return;
  }
  for (auto _ : state) {
    state.PauseTiming();
    auto interp = std::make_unique<js::Interp>(js::new_interpreter());
    state.ResumeTiming();
    js::Completion done = js::run_program(*interp, *program);
    if (!done) state.SkipWithError("run failed");
    benchmark::DoNotOptimize(done);
    state.PauseTiming();
    interp.reset();
    state.ResumeTiming();
  }
  state.SetItemsProcessed(static_cast<int64_t>(state.iterations()));
}
BENCHMARK(BM_EvaluateOnFreshInterpreter)->Unit(benchmark::kMicrosecond)->UseRealTime();

// The sandbox runner end to end: parse, fresh interpreter, run, outcome.
void BM_SandboxSnippet(benchmark::State& state) {
  for (auto _ : state) {
    auto out = run_sandbox_snippet(kTrivial, kRunCodeLimits);
    if (!out || out->kind != SandboxOutcome::Kind::Completed) state.SkipWithError("run failed");
    benchmark::DoNotOptimize(out);
  }
  state.SetItemsProcessed(static_cast<int64_t>(state.iterations()));
}
BENCHMARK(BM_SandboxSnippet)->Unit(benchmark::kMicrosecond)->UseRealTime();

}  // namespace

BENCHMARK_MAIN();
