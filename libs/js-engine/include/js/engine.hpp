// The evaluator's entry points: install the realm, run a parsed program,
// and turn its outcome into the host's texts.
#pragma once

#include <string>

#include "js/ast.hpp"
#include "js/completion.hpp"
#include "js/interp.hpp"
#include "js/value.hpp"

namespace js {

// Creates the global object and the intrinsics on a fresh state.
void init_realm(Interp& interp);
// Gives a function the realm created its real native: the realm installs
// the constructors and global functions of natives built elsewhere with a
// refusal, and each family's installer swaps its own native in.
void set_function_native(Interp& interp, FunctionId id, NativeFn native);

// Runs one program on the state: declarations, then the statements in
// order, then the queued jobs until none is left. Evaluation happens on a
// thread of its own with a large, explicitly sized stack; the caller waits.
// Gives the completion value or the error.
Completion run_program(Interp& interp, const Program& program);

// A value's display text; reads no properties and runs no script code.
std::string display_value(const JsValue& v);
// The host's text for an error: "Uncaught ...", "SyntaxError: ... (at a..b)"
// or "Fatal: ...".
std::string display_outcome(const EngineError& e);
// The same, with a thrown error object shown as "Uncaught Name: message"
// from its stored "name" and "message" (no getter or trap runs).
std::string display_outcome(Interp& interp, const EngineError& e);

// The longest text (in UTF-8 bytes) that string building may produce.
inline constexpr size_t kMaxStringBytes = 16'777'216;
// Building a string costs one step per this many bytes of the result, so
// copying long texts over and over is bounded by the step ceiling.
inline constexpr size_t kStringBytesPerStep = 64;
// The ceiling on environment records one run may create.
inline constexpr size_t kMaxEnvironments = 4'000'000;
inline constexpr std::string_view kEnvironmentLimitText =
    "environment limit exceeded \u2014 execution aborted (excessive environment records)";

inline constexpr std::string_view kMemoryExhaustedText =
    "memory exhausted \u2014 execution aborted (allocation failure)";
// The ceiling on the bytes of console output one run may produce.
inline constexpr size_t kMaxConsoleBytes = 4 * kMaxStringBytes;
inline constexpr std::string_view kConsoleLimitText =
    "console output limit exceeded \u2014 execution aborted (excessive console output)";

}  // namespace js
