// Runs one conformance test the way the suite's INTERPRETING.md says: the
// harness files in front of the source, strict and sloppy runs as its flags
// ask, each in a fresh interpreter under the run_code ceilings.
#pragma once

#include <map>
#include <optional>
#include <string>
#include <string_view>

#include "metadata.hpp"

namespace test262 {

// The harness directory's files by name.
using Harness = std::map<std::string, std::string, std::less<>>;

struct RunResult {
  bool passed = true;
  std::string failure;  // the first failing run: "[strict] Test262Error: ..."
};

// Why a test is not run at all: the feature or flag the engine's design
// leaves out as a whole, and the reason; absent when the test runs.
struct SkipReason {
  std::string tag;
  std::string reason;
};
std::optional<SkipReason> skip_reason(const Metadata& md);

// Runs every mode the test's flags ask for; stops at the first failure.
RunResult run_test(std::string_view source, const Metadata& md, const Harness& harness);

}  // namespace test262
