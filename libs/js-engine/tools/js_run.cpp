// Developer tool: runs a script file as run_code would and prints its
// console lines, then its outcome text.
//
// js-run DIR runs every .js file of DIR in name order instead (a hunting
// aid for slow or crashing scripts, such as a fuzzer's findings) and prints
// one line per file: its name, its wall time and the start of its outcome.
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <sstream>
#include <vector>

#include "js/engine.hpp"
#include "js/parser.hpp"

namespace {

struct Run {
  std::vector<std::string> console;
  std::string outcome;
  bool completed = false;
};

Run run_source(const std::string& source) {
  auto program = js::parse_program(source);
  if (!program) return {{}, js::syntax_error_text(program.error()), false};
  js::Interp interp = js::new_interpreter();
  interp.set_limits(js::ResourceLimits{50'000'000, 5'000'000, 268'435'456});
  js::Completion done = js::run_program(interp, *program);
  if (done) return {interp.console_lines, js::display_value(*done), true};
  return {interp.console_lines, js::display_outcome(interp, done.error()), false};
}

bool read_file(const std::filesystem::path& path, std::string& out) {
  std::ifstream in(path, std::ios::binary);
  if (!in) return false;
  std::stringstream text;
  text << in.rdbuf();
  out = text.str();
  return true;
}

int run_directory(const std::filesystem::path& dir) {
  std::vector<std::filesystem::path> files;
  for (const auto& e : std::filesystem::directory_iterator(dir))
    if (e.path().extension() == ".js") files.push_back(e.path());
  std::sort(files.begin(), files.end());
  for (const auto& f : files) {
    std::string source;
    if (!read_file(f, source)) {
      std::cerr << "js-run: cannot read " << f.string() << "\n";
      return 2;
    }
    auto start = std::chrono::steady_clock::now();
    Run r = run_source(source);
    double secs = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    std::printf("%-24s %6.2fs %.150s\n", f.filename().c_str(), secs, r.outcome.c_str());
    std::fflush(stdout);
  }
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    std::cerr << "usage: js-run FILE | js-run DIR\n";
    return 2;
  }
  std::error_code ec;
  if (std::filesystem::is_directory(argv[1], ec)) return run_directory(argv[1]);
  std::string source;
  if (!read_file(argv[1], source)) {
    std::cerr << "js-run: cannot read " << argv[1] << "\n";
    return 2;
  }
  Run r = run_source(source);
  for (const auto& line : r.console) std::cout << line << "\n";
  std::cout << r.outcome << "\n";
  return r.completed ? 0 : 1;
}
