// Writing the expectations file: each failing test gets its reason from
// rules (feature tags, harness files, the directory, the failure text), and
// directories whose tests fail for one reason become one line.
#pragma once

#include <string>
#include <vector>

#include "outcome.hpp"

namespace test262 {

// The reason a failing test fails, from the rules; empty when no rule
// knows it.
std::string reason_for(const TestOutcome& failed);

bool write_expectations(const std::vector<TestOutcome>& results, const std::string& file);

}  // namespace test262
