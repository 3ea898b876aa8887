// Async speed: 100,000 awaits in a loop, and 100,000 values of an async
// generator read by for await, each beside `node --jitless` in the same run
// as a ratio. The work runs in jobs after the script, so node's clock is
// read in the last job (the shared runner reads it when the script ends).
#include <cstdio>
#include <fstream>
#include <iterator>
#include <string>

#include "node_peer.hpp"

namespace {

using vorn::bench::Script;

const Script kScripts[] = {
    {"await_loop_100k",
     "async function f() { var s = 0; for (var i = 0; i < 100000; i++) s += await i; return s; }"
     " f().then(function (v) { if (v !== 4999950000) throw new Error('wrong sum ' + v); vorn_done(); });",
     3},
    {"for_await_100k",
     "async function* g() { for (var i = 0; i < 100000; i++) yield i; }"
     " async function f() { var s = 0; for await (var v of g()) s += v; return s; }"
     " f().then(function (v) { if (v !== 4999950000) throw new Error('wrong sum ' + v); vorn_done(); });",
     3},
};

// The engine runs the script with a vorn_done that does nothing.
Script engine_script(const Script& s, std::string& storage) {
  storage = std::string("function vorn_done() {}\n") + s.source;
  return Script{s.name, storage.c_str(), s.repeats};
}

}  // namespace

int main() {
  std::string dir_template = "/tmp/vorn-js-async-XXXXXX";
  const char* dir = mkdtemp(dir_template.data());
  if (!dir) {
    std::perror("mkdtemp");
    return 1;
  }
  bool node_present = vorn::bench::on_path("node");
  std::printf("%-18s %12s %16s %12s\n", "script", "vorn ms", "node-jitless ms", "vorn/node");
  for (const Script& s : kScripts) {
    std::string file = std::string(dir) + "/" + s.name + ".js";
    std::ofstream(file) << "const vorn_t0 = process.hrtime.bigint();\n"
                        << "function vorn_done() { console.log(Number(process.hrtime.bigint() - vorn_t0) / 1e6); }\n"
                        << s.source << "\n";
    std::string storage;
    Script mine_script = engine_script(s, storage);
    vorn::bench::Medians m = vorn::bench::alternate(mine_script, file, node_present);
    std::optional<double> ratio;
    if (m.mine && m.theirs && *m.theirs > 0) ratio = *m.mine / *m.theirs;
    std::string mine_cell =
        m.failure.empty() ? vorn::bench::cell(m.mine, "%.1f") : vorn::bench::failure_cell(m.failure);
    std::printf("%-18s %12s %16s %12s\n", s.name, mine_cell.c_str(),
                vorn::bench::cell(m.theirs, "%.1f").c_str(), vorn::bench::cell(ratio, "%.2fx").c_str());
    std::fflush(stdout);
    std::remove(file.c_str());
  }
  rmdir(dir);
  return 0;
}
