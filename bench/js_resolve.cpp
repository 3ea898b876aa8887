// Cost of the resolver pass alone, over a large script of function-heavy
// code (parameters, nested closures, blocks, loops, catch clauses and
// classes), beside the whole parse of the same script, which includes it.
#include <benchmark/benchmark.h>

#include <string>

#include "js/parser.hpp"
#include "js/resolver.hpp"
#include "script_units.hpp"

namespace {

// Both cases work on the same generated script. BM_Resolve parses it once outside the timed loop
// and then repeats only the resolver pass, while BM_ParseFunctionHeavy parses afresh in each
// iteration. Both divide the same byte count by their time, so the rates compare directly: 400
// MB/s beside 100 MB/s would mean the pass costs a quarter of the parse.
std::string make_script(size_t target_bytes) {
  static const char* const kUnit = R"JS(
function module_%N%(input, options = {}) {
  var count = 0, total = 0;
  const limit = options.limit ?? 10;
  function visit(node, depth) {
    if (!node || depth > limit) return 0;
    let sum = node.value;
    for (let i = 0; i < node.children.length; i++) {
      const child = node.children[i];
      sum += visit(child, depth + 1);
      count++;
    }
    return sum;
  }
  for (const item of input) {
    try {
      total += visit(item, 0);
    } catch (err) {
      let message = err && err.message;
      total -= message ? message.length : 1;
    }
  }
  class Tally_%N% {
    constructor(start) { this.start = start; }
    add(x) { const before = this.start; this.start = before + x + count; return this; }
  }
  const t = new Tally_%N%(total);
  return [1, 2, 3].map((x, j) => { let y = x * j; return () => y + total + count + t.start; });
}
)JS";
  return vorn::bench::repeat_unit(kUnit, target_bytes);
}

const std::string& script() {
  static const std::string s = make_script(4 << 20);
  return s;
}

void BM_Resolve(benchmark::State& state) {
  // A failed parse returns before the loop, since there would be no program to scan.
  auto program = js::parse_program(script());
  if (!program) {
    state.SkipWithError(program.error().message.c_str());
    return;
  }
  for (auto _ : state) {
    // Each iteration gets the same program object, so the figure relies on the pass doing its full
    // work again on a program it has already been through.
    js::scan_function_body(*program);
    // No result is read here, so this makes the compiler treat memory as observed and keep the
    // pass's writes.
    benchmark::ClobberMemory();
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(script().size()));
}
BENCHMARK(BM_Resolve)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_ParseFunctionHeavy(benchmark::State& state) {
  for (auto _ : state) {
    auto r = js::parse_program(script());
    if (!r) {
      state.SkipWithError(r.error().message.c_str());
      break;
    }
    benchmark::DoNotOptimize(r->statements.size());
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(script().size()));
}
BENCHMARK(BM_ParseFunctionHeavy)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace

BENCHMARK_MAIN();
