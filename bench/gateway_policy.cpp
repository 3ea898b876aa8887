// The per-call policy work of the gateway: the taint guard's search of a
// full fingerprint set, the egress check, the budget count, the capability
// decision.
#include <benchmark/benchmark.h>

#include <string>

#include "gateway/budget.hpp"
#include "gateway/capabilities.hpp"
#include "gateway/egress.hpp"
#include "gateway/taint.hpp"

namespace {

using namespace vorn::gateway;

void BM_TaintFindFullSet(benchmark::State& state) {
  TaintSet set;
  std::string text;
  // Each token is 20 characters plus a space, so the recorded text is 105,000 bytes.
  for (int i = 0; i < 5000; ++i) text += "secret-token-" + std::to_string(1000000 + i) + " ";
  set.record(text);
  // The request is all x and contains none of the tokens, so no match can end the search early.
  const std::string request(static_cast<std::size_t>(state.range(0)), 'x');
  for (auto _ : state) benchmark::DoNotOptimize(set.find(request));
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * state.range(0));
}
BENCHMARK(BM_TaintFindFullSet)->Arg(256)->Arg(4096);

void BM_TaintRecordFile(benchmark::State& state) {
  std::string text;
  for (int i = 0; i < 2000; ++i) text += "let value_" + std::to_string(i) + " = compute(\"argument-number-" + std::to_string(i) + "\");\n";
  for (auto _ : state) {
    // The set is new on each pass, since a reused one would already hold this text from the second
    // pass on. Its construction and destruction are therefore timed too.
    TaintSet set;
    set.record(text);
    benchmark::DoNotOptimize(set.size());
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(text.size()));
}
BENCHMARK(BM_TaintRecordFile);

void BM_EgressCheck(benchmark::State& state) {
  std::vector<std::string> hosts;
  for (int i = 0; i < 100; ++i) hosts.push_back("host" + std::to_string(i) + ".example.com");
  const EgressPolicy p = build_host_set(hosts);
  // The URL names host42 with a user part, capitals, a trailing dot and an explicit port, so the
  // timing includes handling those forms. The host set is built once, outside the loop.
  for (auto _ : state) benchmark::DoNotOptimize(check_egress_url(p, "https://user@HOST42.example.com.:443/path?q=1"));
}
BENCHMARK(BM_EgressCheck);

void BM_BudgetCount(benchmark::State& state) {
  CallBudget b;
  // The limits are the largest 32-bit values, to keep the run from reaching them.
  b.max_calls = 0xFFFFFFFFu;
  b.max_calls_per_tool = 0xFFFFFFFFu;
  b.rate_per_min = 0xFFFFFFFFu;
  std::uint64_t now = 1'700'000'000;
  // Dividing by 1000 gives a thousand calls in a row the same time, 1,700,000 at first, before it
  // steps by one.
  for (auto _ : state) benchmark::DoNotOptimize(check_budget(b, "alice", "read_file", now++ / 1000));
}
BENCHMARK(BM_BudgetCount);

void BM_CapabilityDecision(benchmark::State& state) {
  CapabilityTable t;
  register_tool_caps(t, "read_file", {Capability::FsRead});
  register_tool_caps(t, "write_file", {Capability::FsWrite});
  t.default_granted = reviewer_profile().caps();
  const Caller c{"alice", {"team"}, {{"groups", "a,b,c,vorn:builder"}}};
  // The caller's grants are worked out again on every pass, so the figure covers that step as well
  // as the check itself.
  for (auto _ : state)
    benchmark::DoNotOptimize(check_capabilities(t, "write_file", granted_for_caller(t, c, nullptr, nullptr)));
}
BENCHMARK(BM_CapabilityDecision);

}  // namespace

BENCHMARK_MAIN();
