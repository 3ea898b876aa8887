// Statechart engine speed: parsing the payment-release chart, one sanctioned
// workflow step (trial copy, run, label), and a long run of external events
// through a parallel chart.
#include <benchmark/benchmark.h>

#include <string>

#include "statecharts/scxml.hpp"
#include "statecharts/session.hpp"
#include "workflow/workflow.hpp"

namespace {

// The chart text is fetched once before the loop, so the timed body is the parse and the
// destruction of its result.
void BM_ParsePaymentRelease(benchmark::State& state) {
  auto text = vorn::workflow::payment_release_chart();
  for (auto _ : state) {
    auto doc = statecharts::parse_scxml(text);
    benchmark::DoNotOptimize(doc);
  }
}
BENCHMARK(BM_ParsePaymentRelease);

// One started chart serves all iterations. Because the event is refused, each step begins from the
// same state as the one before.
void BM_WorkflowStep(benchmark::State& state) {
  auto chart = vorn::workflow::start_chart(vorn::workflow::payment_release_chart());
  if (!chart) {
    // SkipWithError records the failure but does not leave the function; the return does.
    state.SkipWithError("chart did not start");
    return;
  }
  for (auto _ : state) {
    auto step = vorn::workflow::send_chart_event(*chart, "release");  // refused: the chart stays in draft
    benchmark::DoNotOptimize(step);
  }
}
BENCHMARK(BM_WorkflowStep);

// Each "t" moves both regions at once, r1 between a and b, r2 between c and d. The batch of 1000
// is even, so once all are handled the chart is back in a and c, where it started.
void BM_ParallelEvents(benchmark::State& state) {
  const std::string text =
      "<scxml><parallel id=\"p\">"
      "<state id=\"r1\"><state id=\"a\"><transition event=\"t\" target=\"b\"/></state><state id=\"b\"><transition event=\"t\" target=\"a\"/></state></state>"
      "<state id=\"r2\"><state id=\"c\"><transition event=\"t\" target=\"d\"/></state><state id=\"d\"><transition event=\"t\" target=\"c\"/></state></state>"
      "</parallel></scxml>";
  auto doc = statecharts::parse_scxml(text);
  statecharts::Session s(std::move(*doc));
  if (!s.start()) {
    state.SkipWithError("chart did not start");
    return;
  }
  for (auto _ : state) {
    for (int i = 0; i < 1000; ++i) s.enqueue_external(statecharts::Event::external("t"));
    auto r = s.run();
    benchmark::DoNotOptimize(r);
  }
  // Makes the reported rate events rather than batches; the factor must match the inner loop's
  // count.
  state.SetItemsProcessed(state.iterations() * 1000);
}
BENCHMARK(BM_ParallelEvents);

}  // namespace

BENCHMARK_MAIN();
