// Conformance runner: runs test262 files through the engine's public API,
// each in a fresh interpreter under the run_code ceilings, many at once, and
// checks the results against the expectations file.
//
//   js-test262 [--root DIR] [--expectations FILE] [--write-expectations FILE]
//              [--jobs N] [--slice N] [PATH...]
//
// PATHs are directories or files relative to the suite's root (by default
// test/built-ins, test/language and test/annexB). The run fails on a test
// that fails without an expectation and on a stale expectation (a listed
// test that passes; a directory line none of whose tests fails). Without
// the suite the runner says so and exits with the skip code.
//
// --slice N runs a fixed part of the suite: of each directory's tests, in
// name order, the first and then every Nth, so that every directory (every
// built-in and every statement kind) has some of its tests run. An
// expectation is then judged stale only when every test it covers ran.
#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <map>
#include <mutex>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include <fmt/format.h>
#include <sched.h>

#include "expectations.hpp"
#include "host.hpp"
#include "outcome.hpp"
#include "reasons.hpp"
#include "run_test.hpp"

namespace fs = std::filesystem;

namespace {

constexpr int kSkipCode = 77;

struct Options {
  fs::path root;
  std::string expectations;
  std::string write_to;
  unsigned jobs = 0;
  size_t slice = 1;
  std::vector<std::string> paths;
};

std::optional<std::string> read_file(const fs::path& p) {
  std::ifstream in(p, std::ios::binary);
  if (!in) return std::nullopt;
  std::stringstream text;
  text << in.rdbuf();
  return text.str();
}

std::string relative_text(const fs::path& p, const fs::path& root) {
  return fs::relative(p, root).generic_string();
}

std::vector<std::string> collect_tests(const Options& opt) {
  std::vector<std::string> out;
  for (const auto& rel : opt.paths) {
    fs::path p = opt.root / rel;
    if (fs::is_regular_file(p)) {
      out.push_back(relative_text(p, opt.root));
      continue;
    }
    if (!fs::is_directory(p)) continue;
    for (const auto& entry : fs::recursive_directory_iterator(p)) {
      if (!entry.is_regular_file() || entry.path().extension() != ".js") continue;
      if (entry.path().filename().string().find("_FIXTURE") != std::string::npos) continue;
      out.push_back(relative_text(entry.path(), opt.root));
    }
  }
  std::ranges::sort(out);
  out.erase(std::unique(out.begin(), out.end()), out.end());
  return out;
}

// The first test of each directory and every `n`th after it (`tests` is
// sorted, so a directory's tests are adjacent).
std::vector<std::string> slice_of(const std::vector<std::string>& tests, size_t n) {
  std::vector<std::string> out;
  std::string_view dir;
  size_t index = 0;
  for (const auto& t : tests) {
    std::string_view d = std::string_view(t).substr(0, t.rfind('/') + 1);
    if (d != dir) {
      dir = d;
      index = 0;
    }
    if (index++ % n == 0) out.push_back(t);
  }
  return out;
}

test262::Harness load_harness(const fs::path& dir) {
  test262::Harness h;
  if (!fs::is_directory(dir)) return h;
  for (const auto& entry : fs::directory_iterator(dir))
    if (entry.is_regular_file())
      if (auto text = read_file(entry.path())) h.emplace(entry.path().filename().string(), std::move(*text));
  return h;
}

std::vector<test262::TestOutcome> run_all(const Options& opt, const std::vector<std::string>& tests,
                                          const test262::Harness& harness) {
  std::vector<test262::TestOutcome> results(tests.size());
  std::atomic<size_t> next{0};
  auto worker = [&] {
    for (size_t i = next++; i < tests.size(); i = next++) {
      test262::TestOutcome& r = results[i];
      r.path = tests[i];
      auto started = std::chrono::steady_clock::now();
      auto source = read_file(opt.root / tests[i]);
      if (!source) {
        r.state = test262::TestOutcome::State::Failed;
        r.detail = "cannot read the test file";
        continue;
      }
      r.metadata = test262::parse_metadata(*source);
      r.uses_dynamic_code = source->find("eval(") != std::string::npos || source->find("eval)(") != std::string::npos ||
                            source->find("Function(") != std::string::npos;
      if (auto skip = test262::skip_reason(r.metadata)) {
        r.state = test262::TestOutcome::State::Skipped;
        r.detail = skip->tag + ": " + skip->reason;
        continue;
      }
      test262::RunResult run = test262::run_test(*source, r.metadata, harness);
      r.state = run.passed ? test262::TestOutcome::State::Passed : test262::TestOutcome::State::Failed;
      r.detail = std::move(run.failure);
      r.seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();
    }
  };
  std::vector<std::thread> pool;
  for (unsigned t = 0; t < opt.jobs; ++t) pool.emplace_back(worker);
  for (auto& t : pool) t.join();
  return results;
}

// "test/built-ins/Array/from/x.js" -> "test/built-ins/Array"
std::string table_key(const std::string& path, size_t depth) {
  size_t pos = 0;
  for (size_t i = 0; i < depth; ++i) {
    size_t slash = path.find('/', pos);
    if (slash == std::string::npos) return path.substr(0, path.rfind('/'));
    pos = slash + 1;
  }
  return path.substr(0, pos - 1);
}

struct Tally {
  size_t passed = 0, failed = 0, skipped = 0;
};

void print_table(const std::vector<test262::TestOutcome>& results) {
  std::map<std::string, Tally> second, top;
  for (const auto& r : results) {
    for (auto* m : {&second, &top}) {
      Tally& t = (*m)[table_key(r.path, m == &top ? 2 : 3)];
      if (r.state == test262::TestOutcome::State::Passed) ++t.passed;
      else if (r.state == test262::TestOutcome::State::Failed) ++t.failed;
      else ++t.skipped;
    }
  }
  auto line = [](const std::string& name, const Tally& t) {
    size_t ran = t.passed + t.failed;
    double rate = ran ? 100.0 * static_cast<double>(t.passed) / static_cast<double>(ran) : 0.0;
    std::cout << fmt::format("{:<52} {:>6} / {:<6} {:>6.1f}%  ({} skipped)\n", name, t.passed, ran, rate, t.skipped);
  };
  std::cout << fmt::format("{:<52} {:>6}   {:<6} {:>7}\n", "directory", "passed", "ran", "rate");
  for (const auto& [name, t] : second) line(name, t);
  std::cout << "\n";
  Tally all;
  for (const auto& [name, t] : top) {
    line(name, t);
    all.passed += t.passed;
    all.failed += t.failed;
    all.skipped += t.skipped;
  }
  line("all", all);
}

void print_slowest(const std::vector<test262::TestOutcome>& results) {
  std::vector<const test262::TestOutcome*> order;
  for (const auto& r : results) order.push_back(&r);
  size_t n = std::min<size_t>(5, order.size());
  std::partial_sort(order.begin(), order.begin() + static_cast<long>(n), order.end(),
                    [](auto* a, auto* b) { return a->seconds > b->seconds; });
  std::cout << "\nslowest tests:\n";
  for (size_t i = 0; i < n; ++i) std::cout << fmt::format("  {:7.2f}s  {}\n", order[i]->seconds, order[i]->path);
}

// Every failing test needs an entry; every entry needs a failing test.
// `all` lists the tests the run's paths hold; when only a slice of them
// ran, an entry is judged stale only when every test it covers ran.
int check(const std::vector<test262::TestOutcome>& results, const std::vector<std::string>& all,
          const test262::Expectations& exp, const Options& opt) {
  std::vector<size_t> failing(exp.entries().size(), 0);
  std::vector<size_t> not_run(exp.entries().size(), 0);
  if (results.size() != all.size()) {
    std::vector<size_t> covered(exp.entries().size(), 0);
    for (const auto& t : all)
      if (int e = exp.covering(t); e >= 0) ++covered[static_cast<size_t>(e)];
    for (const auto& r : results)
      if (int e = exp.covering(r.path); e >= 0) --covered[static_cast<size_t>(e)];
    not_run = std::move(covered);
  }
  std::vector<const test262::TestOutcome*> unexpected;
  for (const auto& r : results) {
    int e = exp.covering(r.path);
    if (r.state != test262::TestOutcome::State::Failed) continue;
    if (e < 0) unexpected.push_back(&r);
    else ++failing[static_cast<size_t>(e)];
  }
  // Only entries inside the directories this run covers can be stale.
  auto in_scope = [&](const std::string& path) {
    return std::ranges::any_of(opt.paths, [&](const std::string& p) {
      std::string dir = p.ends_with(".js") || p.ends_with('/') ? p : p + "/";
      return path.starts_with(dir) || dir.starts_with(path);
    });
  };
  std::vector<const test262::Expectation*> stale;
  for (size_t i = 0; i < exp.entries().size(); ++i) {
    const auto& e = exp.entries()[i];
    if (failing[i] == 0 && not_run[i] == 0 && in_scope(e.path))
      stale.push_back(&e);
  }
  for (const auto* r : unexpected) std::cout << fmt::format("unexpected failure: {}  {}\n", r->path, r->detail);
  for (const auto* e : stale)
    std::cout << fmt::format("stale expectation (line {}): {}  {}\n", e->line, e->path,
                             e->is_directory() ? "no test under it fails" : "the test passes");
  if (!unexpected.empty() || !stale.empty()) {
    std::cout << fmt::format("{} unexpected failures, {} stale expectations\n", unexpected.size(), stale.size());
    return 1;
  }
  return 0;
}

// The processors this process may run on (taskset narrows them), not all
// the machine's.
unsigned usable_cpus() {
  cpu_set_t set;
  if (sched_getaffinity(0, sizeof set, &set) == 0 && CPU_COUNT(&set) > 0) return static_cast<unsigned>(CPU_COUNT(&set));
  return std::max(1u, std::thread::hardware_concurrency());
}

std::optional<Options> parse_args(int argc, char** argv) {
  Options opt;
  if (const char* env = std::getenv("VORN_TEST262")) opt.root = env;
  else opt.root = VORN_TEST262_DEFAULT;
  opt.expectations = VORN_TEST262_EXPECTATIONS;
  for (int i = 1; i < argc; ++i) {
    std::string a = argv[i];
    auto value = [&]() -> std::optional<std::string> {
      if (i + 1 >= argc) return std::nullopt;
      return std::string(argv[++i]);
    };
    std::optional<std::string> v;
    if (a == "--root" && (v = value())) opt.root = *v;
    else if (a == "--expectations" && (v = value())) opt.expectations = *v;
    else if (a == "--write-expectations" && (v = value())) opt.write_to = *v;
    else if (a == "--jobs" && (v = value())) opt.jobs = static_cast<unsigned>(std::stoul(*v));
    else if (a == "--slice" && (v = value()) && std::stoul(*v) > 0) opt.slice = std::stoul(*v);
    else if (!a.starts_with("--")) opt.paths.push_back(a);
    else return std::nullopt;
  }
  // A written expectations file must come from the whole run.
  if (opt.slice > 1 && !opt.write_to.empty()) return std::nullopt;
  if (opt.paths.empty()) opt.paths = {"test/built-ins", "test/language", "test/annexB"};
  if (opt.jobs == 0) opt.jobs = usable_cpus();
  return opt;
}

}  // namespace

int main(int argc, char** argv) {
  auto opt = parse_args(argc, argv);
  if (!opt) {
    std::cerr << "usage: js-test262 [--root DIR] [--expectations FILE] [--write-expectations FILE] [--jobs N] "
                 "[--slice N] [PATH...]\n";
    return 2;
  }
  if (!fs::is_directory(opt->root / "test") || !fs::is_directory(opt->root / "harness")) {
    std::cout << fmt::format("test262: no conformance suite at {} (set VORN_TEST262 to its directory); skipped\n",
                             opt->root.string());
    return kSkipCode;
  }
  auto exp = test262::Expectations::read(opt->expectations);
  if (!exp && opt->write_to.empty()) {
    std::cerr << "js-test262: " << exp.error() << "\n";
    return 2;
  }
  test262::Harness harness = load_harness(opt->root / "harness");
  test262::override_harness(harness);
  std::vector<std::string> all = collect_tests(*opt);
  std::vector<std::string> tests = opt->slice > 1 ? slice_of(all, opt->slice) : all;
  auto started = std::chrono::steady_clock::now();
  auto results = run_all(*opt, tests, harness);
  double elapsed = std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();

  print_table(results);
  print_slowest(results);
  std::cout << fmt::format("\n{} tests in {:.1f}s on {} threads\n", results.size(), elapsed, opt->jobs);
  if (tests.size() != all.size())
    std::cout << fmt::format("a slice: {} of {} tests (each directory's first test, then one in {})\n", tests.size(),
                             all.size(), opt->slice);
  if (!opt->write_to.empty()) {
    if (!test262::write_expectations(results, opt->write_to)) {
      std::cerr << "js-test262: cannot write " << opt->write_to << "\n";
      return 2;
    }
    std::cout << "wrote " << opt->write_to << "\n";
    return 0;
  }
  return check(results, all, *exp, *opt);
}
