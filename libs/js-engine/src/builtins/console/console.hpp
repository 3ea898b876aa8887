// The console object and the value formatter behind its lines.
//
// Every console call renders its arguments without running script code (no
// getter, toString, toJSON or Proxy trap is ever called), joins the texts
// with blanks and appends one line to the interpreter's console lines.
// Containers are expanded to depth 5 and written as placeholders from depth
// 6 on; an object met again inside itself is written as a cycle marker.
//
// Two bounds hold per run:
// - kept text: once the kept lines (one more byte per line) would pass
//   kConsoleBudgetBytes, the line that does not fit is cut to what fits, one
//   line kConsoleTruncatedText follows, and every later line is dropped;
// - formatting work: bytes rendered (kept or dropped) plus the entries and
//   prototype links the renderer looked at; past kMaxConsoleBytes the run
//   aborts with kConsoleLimitText.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "builtins/native.hpp"
#include "js/completion.hpp"
#include "js/engine.hpp"
#include "js/interp.hpp"

namespace js {

// The console text one run keeps: 1 MiB, one more byte counted per line.
inline constexpr size_t kConsoleBudgetBytes = 1'048'576;
inline constexpr std::string_view kConsoleTruncatedText =
    "[console output truncated: more than 1048576 bytes; later lines dropped]";

// Depth from which containers are written as placeholders.
inline constexpr uint32_t kConsoleMaxDepth = 6;

// Installs the global `console` with log, info, warn, error and debug.
void install_console(Interp& interp);

// The native behind all five console methods, and its raw form.
Completion console_log_line(Interp& interp, const JsValue& this_value, Args args);
inline constexpr auto& console_log = native_adapter<console_log_line>;

// One value as a console line shows it: `top_level` writes strings bare,
// `depth` counts the containers around the value. Reads the heap only; the
// text is cut after kConsoleBudgetBytes.
std::string format_console_value(const Interp& interp, const JsValue& v, bool top_level = true, uint32_t depth = 0);

}  // namespace js
