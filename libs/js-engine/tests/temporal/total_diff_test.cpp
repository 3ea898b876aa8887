// Temporal.Duration.prototype.total in years, months, weeks and days against
// temporal-polyfill, relative to plain and zoned values across the range and
// at its edges, in total_tables.inc (written by gen_total_tables.js). The
// totals compare as Strings, so every bit of the double counts.
#include <gtest/gtest.h>

#include <string>

#include "../script_table.hpp"

namespace js::test {
namespace {

struct TotalCase {
  const char* expr;
  const char* result;
};
#include "total_tables.inc"

TEST(TemporalTotalDiff, AgreesWithThePolyfill) {
  for (const TotalCase& c : kTotalCases) {
    std::string source = std::string("(() => { try { return String(") + c.expr +
                         "); } catch (e) { return 'throws ' + e.name; } })()";
    EXPECT_EQ(run_script(source).outcome, c.result) << c.expr;
  }
}

}  // namespace
}  // namespace js::test
