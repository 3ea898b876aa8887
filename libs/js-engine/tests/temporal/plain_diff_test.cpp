// Temporal.PlainDate, PlainDateTime, PlainYearMonth and PlainMonthDay
// against temporal-polyfill: from, with, add, subtract, until, since,
// round, toString, equals and compare over generated values, and the order
// in which bags and options are read, in plain_tables.inc (written by
// gen_plain_tables.js).
#include <gtest/gtest.h>

#include <string>

#include "../script_table.hpp"

namespace js::test {
namespace {

struct PlainCase {
  const char* expr;
  const char* result;
};
#include "plain_tables.inc"

TEST(TemporalPlainTypesDiff, AgreesWithThePolyfill) {
  for (const PlainCase& c : kPlainCases) {
    std::string source = std::string("(() => { try { return String(") + c.expr +
                         "); } catch (e) { return 'throws ' + e.name; } })()";
    EXPECT_EQ(run_script(source).outcome, c.result) << c.expr;
  }
}

}  // namespace
}  // namespace js::test
