/*
 * Decides whether one test applies to the engine and, if so, runs it and reports the first
 * failure. Flags and feature tags are checked against two exclusion tables. A run joins the
 * harness files and the test into one script, parses it, executes it in a fresh interpreter and
 * compares the outcome with what the metadata expects. Internally a failure travels as an optional
 * text, where no value means a pass. A test may run twice, sloppy then strict, and the two runs
 * share no interpreter.
 */
#include "run_test.hpp"

#include <array>
#include <new>
#include <stdexcept>

#include <fmt/format.h>

#include "host.hpp"
#include "js/engine.hpp"
#include "js/heap.hpp"
#include "js/object.hpp"
#include "js/parser.hpp"
#include "js/value_convert.hpp"

namespace test262 {

namespace {

// A flag or feature tag and the text shown when a test carrying it is skipped.
struct Excluded {
  std::string_view tag;
  std::string_view reason;
};

// Feature tags of whole features the engine's design leaves out.
constexpr std::array kExcludedFeatures{
    Excluded{"Intl", "the engine has no Intl"},
    Excluded{"intl-normative-optional", "the engine has no Intl"},
    Excluded{"Intl.Era-monthcode", "the engine has no Intl"},
    Excluded{"Atomics", "no shared memory: one run is one thread"},
    Excluded{"Atomics.waitAsync", "no shared memory: one run is one thread"},
    Excluded{"Atomics.pause", "no shared memory: one run is one thread"},
    Excluded{"SharedArrayBuffer", "no shared memory: one run is one thread"},
    Excluded{"WeakRef", "no garbage collection within a run"},
    Excluded{"FinalizationRegistry", "no garbage collection within a run"},
    Excluded{"cross-realm", "one realm per run"},
    Excluded{"ShadowRealm", "one realm per run"},
    Excluded{"import-defer", "no modules"},
    Excluded{"source-phase-imports", "no modules"},
    Excluded{"source-phase-imports-module-source", "no modules"},
    Excluded{"dynamic-import", "no modules"},
    Excluded{"import-attributes", "no modules"},
    Excluded{"json-modules", "no modules"},
    Excluded{"import.meta", "no modules"},
    Excluded{"top-level-await", "no modules"},
    Excluded{"import-text", "no modules"},
    Excluded{"import-bytes", "no modules"},
    Excluded{"arbitrary-module-namespace-names", "no modules"},
    Excluded{"export-star-as-namespace-from-module", "no modules"},
    Excluded{"host-gc-required", "no garbage collection within a run"},
};

// Flags of kinds of test the engine's design leaves out.
constexpr std::array kExcludedFlags{
    Excluded{"module", "no modules: run_code runs scripts"},
    Excluded{"CanBlockIsTrue", "no shared memory: one run is one thread"},
    Excluded{"CanBlockIsFalse", "no shared memory: one run is one thread"},
};

// The ceilings run_code gives the engine.
constexpr js::ResourceLimits kRunCodeCeilings{50'000'000, 5'000'000, 268'435'456};

// The completion text must match the whole printed line, while the failure text is matched as a
// prefix because details may follow it.
constexpr std::string_view kAsyncComplete = "Test262:AsyncTestComplete";
constexpr std::string_view kAsyncFailure = "Test262:AsyncTestFailure:";

// A data property along the prototype chain, without running any getter
// (the run is over; no script code runs on the runner's thread).
js::JsValue data_of(js::Interp& interp, const js::JsValue& v, std::string_view key) {
  if (v.is_object()) return js::get_data_value(interp.heap, v.as_object(), key);
  // A function's properties are held by a separate heap object, so its id is fetched first.
  if (v.is_function()) return js::get_data_value(interp.heap, js::function_object_id(interp, v.as_function()), key);
  return js::JsValue::undefined();
}

// Nothing is converted: any value that is not a string gives an empty text.
std::string text_of(const js::JsValue& v) { return v.is_string() ? v.as_string().str() : std::string(); }

// The constructor name and message of a thrown value.
struct Thrown {
  std::string name;
  std::string message;
};

// A native error already carries its kind and message. For any other thrown value the name comes
// from its constructor's name property, found by plain data lookups, and stays empty when that is
// not a string.
Thrown describe_thrown(js::Interp& interp, const js::EngineError& error) {
  if (const js::NativeError* native = error.native())
    return Thrown{std::string(js::error_kind_name(native->kind)), native->message};
  js::JsValue v = js::thrown_value(interp, error);
  if (!v.is_object_like()) {
    // A thrown primitive has no constructor, so its text in parentheses serves as the name:
    // throwing 5 gives "(5)".
    std::string shown = "(";
    shown += js::primitive_text(v);
    shown += ')';
    return Thrown{std::move(shown), ""};
  }
  js::JsValue ctor = data_of(interp, v, "constructor");
  return Thrown{text_of(data_of(interp, ctor, "name")), text_of(data_of(interp, v, "message"))};
}

// Builds the script in a fixed order: directive, assert.js, sta.js, the async print helper, the
// listed includes, then the test. If a harness file is not found, its name goes into `missing` and
// the returned text is empty, so the caller must check `missing` first.
std::string assemble(std::string_view source, const Metadata& md, const Harness& harness, bool strict,
                     std::string& missing) {
  std::string text;
  // The directive has to come before everything else to count, and it makes the harness code
  // strict too.
  if (strict) text = "\"use strict\";\n";
  if (md.has_flag("raw")) return text.append(source);
  std::vector<std::string_view> files{"assert.js", "sta.js"};
  if (md.has_flag("async")) files.push_back("doneprintHandle.js");
  for (const auto& f : md.includes) files.push_back(f);
  for (auto f : files) {
    auto it = harness.find(f);
    if (it == harness.end()) {
      missing = std::string(f);
      return {};
    }
    // The line break keeps a file that ends in a line comment from swallowing the start of the
    // next one.
    text.append(it->second).append("\n");
  }
  return text.append(source);
}

// One run; gives the failure text, or nothing when it passes.
std::optional<std::string> run_once(std::string_view source, const Metadata& md, const Harness& harness,
                                    bool strict) {
  std::string missing;
  std::string text = assemble(source, md, harness, strict, missing);
  if (!missing.empty()) return fmt::format("harness file {} is missing", missing);
  const std::optional<Negative>& neg = md.negative;
  bool expect_parse = neg && neg->phase == "parse";

  // The program outlives the interpreter.
  auto program = js::parse_program(text);
  if (!program) {
    if (expect_parse && neg->type == "SyntaxError") return std::nullopt;
    return js::syntax_error_text(program.error());
  }
  // Returns before an interpreter exists, so a program that should have been rejected is never
  // executed.
  if (expect_parse) return fmt::format("expected a {} at parse time; the program parsed", neg->type);

  js::Interp interp = js::new_interpreter();
  interp.set_limits(kRunCodeCeilings);
  install_host(interp);
  // test262 does not judge a test by its unhandled rejections.
  interp.report_unhandled_rejections = false;
  js::Completion done = js::run_program(interp, *program);
  if (done) {
    if (neg) return fmt::format("expected a {} at run time; the program completed", neg->type);
    if (!md.has_flag("async")) return std::nullopt;
    // The first recognised marker decides; other console output is passed over.
    for (const auto& line : interp.console_lines) {
      if (!line.starts_with(kPrintPrefix)) continue;
      std::string_view printed = std::string_view(line).substr(kPrintPrefix.size());
      if (printed == kAsyncComplete) return std::nullopt;
      if (printed.starts_with(kAsyncFailure)) return std::string(printed);
    }
    return std::string("the async test never printed its completion");
  }
  const js::EngineError& error = done.error();
  // A fatal stop is checked before the thrown value, so it never satisfies a negative test.
  if (const std::string* fatal = error.fatal_message()) return "Fatal: " + *fatal;
  if (error.is_syntax()) {
    if (expect_parse && neg->type == "SyntaxError") return std::nullopt;
    return js::display_outcome(error);
  }
  Thrown thrown = describe_thrown(interp, error);
  // Only the constructor name is compared; the message plays no part.
  if (neg && neg->phase == "runtime" && thrown.name == neg->type) return std::nullopt;
  return thrown.message.empty() ? thrown.name : thrown.name + ": " + thrown.message;
}

std::optional<std::string> run_guarded(std::string_view source, const Metadata& md, const Harness& harness,
                                       bool strict) {
  // Both handlers are empty on purpose: either exception falls through to the memory text below.
  // Other exceptions pass on to the caller.
  try {
    return run_once(source, md, harness, strict);
  } catch (const std::bad_alloc&) {
  } catch (const std::length_error&) {
  }
  return "Fatal: " + std::string(js::kMemoryExhaustedText);
}

}  // namespace

// Flags are tried before features, so a test with both the module flag and the dynamic-import
// feature reports module.
std::optional<SkipReason> skip_reason(const Metadata& md) {
  for (const auto& e : kExcludedFlags)
    if (md.has_flag(e.tag)) return SkipReason{std::string(e.tag), std::string(e.reason)};
  for (const auto& e : kExcludedFeatures)
    if (md.has_feature(e.tag)) return SkipReason{std::string(e.tag), std::string(e.reason)};
  return std::nullopt;
}

RunResult run_test(std::string_view source, const Metadata& md, const Harness& harness) {
  bool raw = md.has_flag("raw");
  // With none of these flags both modes run; onlyStrict drops the sloppy run, noStrict the strict
  // one, and raw leaves a single run of the unmodified source.
  bool sloppy = raw || !md.has_flag("onlyStrict");
  bool strict = !raw && !md.has_flag("noStrict");
  RunResult result;
  if (sloppy) {
    if (auto failure = run_guarded(source, md, harness, false)) {
      result.passed = false;
      // The mode is named only when both apply. A sloppy failure also ends the test, so the strict
      // run is not made.
      result.failure = strict ? "[sloppy] " + *failure : *failure;
      return result;
    }
  }
  if (strict) {
    if (auto failure = run_guarded(source, md, harness, true)) {
      result.passed = false;
      result.failure = sloppy ? "[strict] " + *failure : *failure;
    }
  }
  return result;
}

}  // namespace test262
