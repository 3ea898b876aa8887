// The host bindings a conformance test expects on its global object:
// `print` and `$262`. They are installed on the test's own interpreter
// only, never on the realm run_code builds.
#pragma once

#include <string_view>

#include "js/interp.hpp"
#include "run_test.hpp"

namespace test262 {

// What `print` adds to the run's console lines in front of its text, so the
// runner tells printed lines from console.log output.
inline constexpr std::string_view kPrintPrefix = "\x01print:";

// Defines `print` and `$262` (global, gc, detachArrayBuffer, buildString)
// as writable, configurable, non-enumerable properties of the global object.
void install_host(js::Interp& interp);

// Puts the host's own version in place of a harness function, as the suite
// lets a host do: buildString of regExpUtils.js, which lists up to every
// code point of Unicode in a script loop (twice in each of some 200 tests
// of RegExp property escapes, most of a whole run's time), calls
// $262.buildString, which makes the same string by the same
// String.fromCodePoint calls. The harness's text is left as it is if it
// has no such function.
void override_harness(Harness& harness);

}  // namespace test262
