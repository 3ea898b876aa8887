// The Temporal types against temporal-polyfill over generated values, each
// table written by its generator (gen_*_tables.js):
// - type_tables.inc: Temporal.Duration and Temporal.PlainTime: from, with,
//   add, subtract, until, since, round, total, compare and toString;
// - plain_tables.inc: PlainDate, PlainDateTime, PlainYearMonth and
//   PlainMonthDay: from, with, add, subtract, until, since, round, toString,
//   equals and compare, and the order in which bags and options are read;
// - exact_tables.inc: Temporal.Instant, Temporal.ZonedDateTime (UTC and
//   fixed offsets) and Temporal.Now: the same operations and the getters,
//   and the order of reads;
// - total_tables.inc: Duration.prototype.total in years, months, weeks and
//   days relative to plain and zoned values across the range and at its
//   edges.
// A case's result is the String of its value (every bit of a double counts),
// or "throws " and the error's name (the messages are the engine's own).
#include <gtest/gtest.h>

#include <span>
#include <string>

#include "../script_table.hpp"

namespace js::test {
namespace {

struct PolyfillCase {
  const char* expr;
  const char* result;
};
using TypeCase = PolyfillCase;
using PlainCase = PolyfillCase;
using ExactCase = PolyfillCase;
using TotalCase = PolyfillCase;
#include "type_tables.inc"
#include "plain_tables.inc"
#include "exact_tables.inc"
#include "total_tables.inc"

void expect_polyfill_answers(std::span<const PolyfillCase> cases) {
  for (const PolyfillCase& c : cases) {
    std::string source = std::string("(() => { try { return String(") + c.expr +
                         "); } catch (e) { return 'throws ' + e.name; } })()";
    EXPECT_EQ(run_script(source).outcome, c.result) << c.expr;
  }
}

TEST(TemporalTypesDiff, AgreesWithThePolyfill) { expect_polyfill_answers(kTypeCases); }
TEST(TemporalPlainTypesDiff, AgreesWithThePolyfill) { expect_polyfill_answers(kPlainCases); }
TEST(TemporalExactDiff, AgreesWithThePolyfill) { expect_polyfill_answers(kExactCases); }
TEST(TemporalTotalDiff, AgreesWithThePolyfill) { expect_polyfill_answers(kTotalCases); }

}  // namespace
}  // namespace js::test
