// Runs small scripts in a fresh interpreter and compares what they give:
// the outcome text (the completion value's display text or the error's
// host text) and, where a case names them, the console lines.
#pragma once

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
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
  uint64_t storage_steps = 0;  // of them, those charged for the storage the run grew to
  // The steps of the evaluation and the natives' work: two ways to one
  // result that hold their storage differently charge these alike.
  uint64_t work_steps() const { return steps - storage_steps; }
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
  return {done ? display_value(*done) : display_outcome(interp, done.error()), interp.console_lines, interp.steps,
          interp.storage_steps};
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

// The source with its top-level statements moved into a generator body,
// a `yield` before each one (leading directives stay first), run to its
// end by a for-of; none when the result does not parse (a script that
// names `yield`, say) or when the script reads `arguments` or `new.target`.
inline std::optional<std::string> rerun_in_generator_source(std::string_view source) {
  // `arguments` and `new.target` mean something else inside a function body.
  if (source.find("arguments") != std::string_view::npos || source.find("new.target") != std::string_view::npos)
    return std::nullopt;
  auto program = parse_program(source);
  if (!program) return std::nullopt;
  auto skip_trivia = [&](size_t i) {
    while (i < source.size()) {
      char c = source[i];
      if (c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == ';') {
        ++i;
      } else if (source.substr(i, 2) == "//") {
        while (i < source.size() && source[i] != '\n') ++i;
      } else if (source.substr(i, 2) == "/*") {
        size_t e = source.find("*/", i + 2);
        i = e == std::string_view::npos ? source.size() : e + 2;
      } else {
        break;
      }
    }
    return i;
  };
  std::string out = "function* __rerun() {\n";
  size_t pos = 0;   // what is copied so far
  size_t after = 0; // the end of the last statement
  bool directives = true;
  for (const Stmt* s : program->statements) {
    // Some statements' spans run into the next token.
    size_t start = std::min<size_t>(skip_trivia(after), std::max<size_t>(s->span.start, pos));
    out.append(source.substr(pos, start - pos));
    pos = start;
    bool directive = directives && s->kind == StmtKind::Expression &&
                     s->as<ExpressionStmt>().expr->kind == ExprKind::String;
    directives = directive;
    if (!directive) out += "yield;\n";
    after = std::max<size_t>(start, s->span.end);
  }
  out.append(source.substr(std::min(pos, source.size())));
  out += "\n}\nfor (const _ of __rerun());\n";
  if (!parse_program(out)) return std::nullopt;
  return out;
}

// With VORN_RERUN_IN_GENERATOR set, every case also runs inside a generator
// (rerun_in_generator_source): the console lines must be the same, and an
// uncaught error the same error (cases that do not parse there are left
// out, and so are those at the call-depth ceiling).
inline void check_in_generator(const ScriptCase& c, const ScriptResult& plain, const ScriptOptions& options) {
  auto wrapped = rerun_in_generator_source(c.source);
  if (!wrapped) return;
  // The same host setup; the ceilings stay the defaults, as the rerun
  // takes more steps and storage than the plain run.
  ScriptOptions rerun_options;
  rerun_options.prepare = options.prepare;
  ScriptResult g = run_script(*wrapped, rerun_options);
  // The resumption is one call more: a case at the depth ceiling meets it.
  if (g.outcome == "Uncaught RangeError: Maximum call stack size exceeded") return;
  EXPECT_EQ(g.console, plain.console) << "inside a generator: " << c.source;
  bool plain_error = plain.outcome.rfind("Uncaught", 0) == 0;
  if (plain_error) EXPECT_EQ(g.outcome, plain.outcome) << "inside a generator: " << c.source;
  else EXPECT_EQ(g.outcome, "undefined") << "inside a generator: " << c.source;
}

// Which console lines a table compares: only those a case lists, or always
// (a case that lists none then expects the script to print nothing).
enum class ConsoleLines { WhenListed, Always };

inline void check_scripts(const std::vector<ScriptCase>& cases, ConsoleLines console = ConsoleLines::WhenListed,
                          const ScriptOptions& options = {}) {
  bool rerun = std::getenv("VORN_RERUN_IN_GENERATOR") != nullptr;
  for (const auto& c : cases) {
    ScriptResult r = run_script(c.source, options);
    EXPECT_EQ(r.outcome, c.outcome) << c.source;
    if (console == ConsoleLines::Always || !c.console.empty()) {
      EXPECT_EQ(r.console, c.console) << c.source;
    }
    if (rerun) check_in_generator(c, r, options);
  }
}

}  // namespace js::test
