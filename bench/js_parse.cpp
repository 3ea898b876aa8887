// Lexing and parsing throughput of the JavaScript front end on a large
// script in the style of real-world code (modules of functions, classes,
// object literals, templates, regular expressions, arrows and loops).
#include <benchmark/benchmark.h>

#include <string>
#include <vector>

#include "js/lexer.hpp"
#include "js/parser.hpp"
#include "script_units.hpp"

namespace {

// Two Google Benchmark cases share one generated script: BM_Lex drains the lexer token by token,
// and BM_Parse runs the whole front end over the same text. Both report throughput as the script's
// real size times the iterations run. A lexing or parsing error marks the case as skipped, so a
// script the front end rejects gives no speed figure.
std::string make_script(size_t target_bytes) {
  static const char* const kUnit = R"JS(
// Inventory helpers, chunk %N%
const config_%N% = { name: "inventory-%N%", retries: 3, timeout: 2.5e3, tags: ['fast', 'safe'], nested: { a: 1, b: [1, 2, 3] } };
function formatItem_%N%(item, { currency = 'EUR', digits = 2 } = {}) {
  if (!item || typeof item.price !== 'number') {
    throw new TypeError(`bad item ${JSON.stringify(item)} in chunk %N%`);
  }
  const price = (item.price * (1 + item.tax / 100)).toFixed(digits);
  return `${item.name.padEnd(20)} ${price} ${currency}`;
}
class Store_%N% extends Base {
  #items = new Map();
  static instances = 0;
  constructor(owner, ...rest) { super(owner); this.owner = owner; this.rest = rest; Store_%N%.instances++; }
  get size() { return this.#items.size; }
  add(item) { this.#items.set(item.id, { ...item, added: Date.now() }); return this; }
  *entries() { for (const [k, v] of this.#items) yield [k, v]; }
  async load(source) {
    const rows = await source.fetch({ limit: 100, offset: 0 });
    return rows.filter(r => r.active && /^[a-z]+-\d+$/i.test(r.code)).map(r => ({ id: r.id, name: r.name ?? 'unnamed' }));
  }
}
let total_%N% = 0;
for (let i = 0; i < 100; i++) {
  switch (i % 4) {
    case 0: total_%N% += i << 2; break;
    case 1: total_%N% -= i >>> 1; break;
    default: total_%N% = total_%N% > 1000 ? total_%N% / 2 : total_%N% * 1.5;
  }
}
export_%N%.compute = (xs, f = x => x * x) => xs.reduce((acc, x, i) => acc + f(x) * (i & 1 ? -1 : 1), 0);
try { risky_%N%(); } catch (err) { console.error('failed:', err?.message || String(err)); } finally { done_%N% = true; }
)JS";
  return vorn::bench::repeat_unit(kUnit, target_bytes);
}

// Built on the first call and kept until the process ends, so both cases read the same bytes. They
// call it before their timed loop, which keeps the building out of the figures. 4 << 20 asks for 4
// MiB.
const std::string& script() {
  static const std::string s = make_script(4 << 20);
  return s;
}

void BM_Lex(benchmark::State& state) {
  const std::string& src = script();
  for (auto _ : state) {
    js::Lexer lx(src);
    size_t n = 0;
    std::vector<bool> braces;  // true: a template substitution is open
    for (;;) {
      auto t = lx.next_token();
      if (!t) {
        state.SkipWithError(t.error().message.c_str());
        return;
      }
      // Follow template substitutions as the parser does.
      for (;;) {
        ++n;
        auto k = t->token.kind;
        // Head and middle pieces each leave a substitution open. In a template with two
        // substitutions the head pushes true, the first closing brace pops it, the middle piece
        // pushes true again, and the tail pushes nothing, so the stack ends as it began.
        if (k == js::TokenKind::TemplateHead || k == js::TokenKind::TemplateMiddle) braces.push_back(true);
        else if (k == js::TokenKind::LBrace) braces.push_back(false);
        else if (k == js::TokenKind::RBrace && !braces.empty()) {
          // The innermost open brace decides. In ${ {a: 1}.a } the first closing brace pops false
          // and is plain punctuation; the second pops true and ends the substitution.
          bool tmpl = braces.back();
          braces.pop_back();
          if (tmpl) {
            t = lx.continue_template();
            if (!t) {
              state.SkipWithError(t.error().message.c_str());
              return;
            }
            // The piece just read goes through the same checks, because it may be a middle that
            // opens another substitution. Leaving the loop here would drop it from the count and
            // from the stack.
            continue;
          }
        }
        break;
      }
      if (t->token.kind == js::TokenKind::Eof) break;
    }
    benchmark::DoNotOptimize(n);
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(src.size()));
}
BENCHMARK(BM_Lex)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_Parse(benchmark::State& state) {
  const std::string& src = script();
  for (auto _ : state) {
    // The result is local to the iteration, so the time includes destroying it.
    auto r = js::parse_program(src);
    if (!r) {
      state.SkipWithError(r.error().message.c_str());
      break;
    }
    benchmark::DoNotOptimize(r->statements.size());
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(src.size()));
}
BENCHMARK(BM_Parse)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace

BENCHMARK_MAIN();
