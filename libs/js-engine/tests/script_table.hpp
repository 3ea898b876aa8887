// Runs small scripts in a fresh interpreter and compares what they give:
// the outcome text (the completion value's display text or the error's
// host text) and, where a case names them, the console lines.
#pragma once

#include <gtest/gtest.h>

#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "js/engine.hpp"
#include "js/interp.hpp"
#include "js/parser.hpp"

namespace js::test {

struct ScriptResult {
  std::string outcome;
  std::vector<std::string> console;
  uint64_t steps = 0;  // the steps the run took
};

// What a run sets apart from a fresh interpreter's defaults: its own
// ceilings, and host setup (globals the script uses) before it starts.
struct ScriptOptions {
  std::optional<uint64_t> max_steps;
  std::optional<uint64_t> max_storage;
  std::function<void(Interp&)> prepare;

  ScriptOptions& steps(std::optional<uint64_t> n) { max_steps = n; return *this; }
  ScriptOptions& storage(std::optional<uint64_t> n) { max_storage = n; return *this; }
  ScriptOptions& before_run(std::function<void(Interp&)> f) { prepare = std::move(f); return *this; }
};

// Runs `source` in an interpreter the caller has set up (heap fixtures,
// globals, ceilings).
inline ScriptResult run_script_in(Interp& interp, std::string_view source) {
  auto program = parse_program(source);
  if (!program) return {syntax_error_text(program.error()), {}};
  Completion done = run_program(interp, *program);
  return {done ? display_value(*done) : display_outcome(interp, done.error()), interp.console_lines, interp.steps};
}

// Runs `source` in a fresh interpreter set up as `options` say.
inline ScriptResult run_script(std::string_view source, const ScriptOptions& options) {
  Interp interp = new_interpreter();
  if (options.max_steps) interp.max_steps = *options.max_steps;
  if (options.max_storage) interp.max_storage_bytes = *options.max_storage;
  if (options.prepare) options.prepare(interp);
  return run_script_in(interp, source);
}

// Runs `source` in a fresh interpreter, with its own step ceiling when given.
inline ScriptResult run_script(std::string_view source, std::optional<uint64_t> max_steps = std::nullopt) {
  return run_script(source, ScriptOptions().steps(max_steps));
}

struct ScriptCase {
  const char* source;
  const char* outcome;
  std::vector<std::string> console = {};
};

// Which console lines a table compares: only those a case lists, or always
// (a case that lists none then expects the script to print nothing).
enum class ConsoleLines { WhenListed, Always };

inline void check_scripts(const std::vector<ScriptCase>& cases, ConsoleLines console = ConsoleLines::WhenListed,
                          const ScriptOptions& options = {}) {
  for (const auto& c : cases) {
    ScriptResult r = run_script(c.source, options);
    EXPECT_EQ(r.outcome, c.outcome) << c.source;
    if (console == ConsoleLines::Always || !c.console.empty()) {
      EXPECT_EQ(r.console, c.console) << c.source;
    }
  }
}

}  // namespace js::test
