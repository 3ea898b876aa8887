// What one conformance test gave, as the runner reports and checks it.
#pragma once

#include <string>
#include <vector>

#include "metadata.hpp"

namespace test262 {

struct TestOutcome {
  enum class State { Passed, Failed, Skipped };
  std::string path;     // relative to the suite's root: "test/language/..."
  State state = State::Passed;
  std::string detail;   // the failure text, or the skip tag and reason
  Metadata metadata;
  bool uses_dynamic_code = false;  // the source calls eval or Function
  double seconds = 0;
};

}  // namespace test262
