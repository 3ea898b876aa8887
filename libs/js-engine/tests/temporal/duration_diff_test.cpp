// Temporal.Duration against temporal-polyfill: from, with, add, subtract,
// round, total, compare and toString over generated durations, in
// duration_tables.inc (written by gen_duration_tables.js).
#include <gtest/gtest.h>

#include <string>

#include "../script_table.hpp"

namespace js::test {
namespace {

struct DurationCase {
  const char* expr;
  const char* result;
};
#include "duration_tables.inc"

TEST(TemporalDurationDiff, AgreesWithThePolyfill) {
  for (const DurationCase& c : kDurationCases) {
    std::string source = std::string("(() => { try { return String(") + c.expr +
                         "); } catch (e) { return 'throws ' + e.name; } })()";
    EXPECT_EQ(run_script(source).outcome, c.result) << c.expr;
  }
}

}  // namespace
}  // namespace js::test
