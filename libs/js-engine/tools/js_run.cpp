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
#include <memory>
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

// Whether a run's program and interpreter are torn down when it ends. A
// sanitized build always tears them down, so that its checks cover the
// teardown and find leaks.
enum class Teardown { Always, LeftToExit };

#if defined(__SANITIZE_ADDRESS__)
constexpr bool kSanitized = true;
#else
constexpr bool kSanitized = false;
#endif

Run run_source(const std::string& source, Teardown teardown) {
  auto program = std::make_unique<std::expected<js::Program, js::SyntaxError>>(js::parse_program(source));
  if (!*program) return {{}, js::syntax_error_text(program->error()), false};
  auto interp = std::unique_ptr<js::Interp>(new js::Interp(js::new_interpreter()));
  interp->set_limits(js::ResourceLimits{50'000'000, 5'000'000, 268'435'456});
  js::Completion done = js::run_program(*interp, **program);
  Run r = done ? Run{interp->console_lines, js::display_value(*done), true}
               : Run{interp->console_lines, js::display_outcome(*interp, done.error()), false};
  if (teardown == Teardown::LeftToExit && !kSanitized) {
    // The process ends with this run: its memory goes back to the system
    // whole, where freeing a large run's objects and strings one by one
    // would take a good part of the time the run took.
    (void)program.release();
    (void)interp.release();
  }
  return r;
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
    Run r = run_source(source, Teardown::Always);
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
  Run r = run_source(source, Teardown::LeftToExit);
  for (const auto& line : r.console) std::cout << line << "\n";
  std::cout << r.outcome << "\n";
  return r.completed ? 0 : 1;
}
