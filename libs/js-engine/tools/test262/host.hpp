// The host bindings a conformance test expects on its global object:
// `print` and `$262`. They are installed on the test's own interpreter
// only, never on the realm run_code builds.
#pragma once

#include <string_view>

#include "js/interp.hpp"

namespace test262 {

// What `print` adds to the run's console lines in front of its text, so the
// runner tells printed lines from console.log output.
inline constexpr std::string_view kPrintPrefix = "\x01print:";

// Defines `print` and `$262` (global, gc, detachArrayBuffer) as writable,
// configurable, non-enumerable properties of the global object.
void install_host(js::Interp& interp);

}  // namespace test262
