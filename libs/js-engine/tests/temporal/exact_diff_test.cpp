// Temporal.Instant, Temporal.ZonedDateTime (UTC and fixed offsets) and
// Temporal.Now against temporal-polyfill: from, with, add, subtract, until,
// since, round, equals, compare, toString and the getters over generated
// values, and the order in which bags and options are read, in
// exact_tables.inc (written by gen_exact_tables.js).
#include <gtest/gtest.h>

#include <string>

#include "../script_table.hpp"

namespace js::test {
namespace {

struct ExactCase {
  const char* expr;
  const char* result;
};
#include "exact_tables.inc"

TEST(TemporalExactDiff, AgreesWithThePolyfill) {
  for (const ExactCase& c : kExactCases) {
    std::string source = std::string("(() => { try { return String(") + c.expr +
                         "); } catch (e) { return 'throws ' + e.name; } })()";
    EXPECT_EQ(run_script(source).outcome, c.result) << c.expr;
  }
}

}  // namespace
}  // namespace js::test
