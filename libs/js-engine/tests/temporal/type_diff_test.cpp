// Temporal.Duration and Temporal.PlainTime against temporal-polyfill: from,
// with, add, subtract, until, since, round, total, compare and toString over
// generated values, in type_tables.inc (written by gen_type_tables.js).
#include <gtest/gtest.h>

#include <string>

#include "../script_table.hpp"

namespace js::test {
namespace {

struct TypeCase {
  const char* expr;
  const char* result;
};
#include "type_tables.inc"

TEST(TemporalTypesDiff, AgreesWithThePolyfill) {
  for (const TypeCase& c : kTypeCases) {
    std::string source = std::string("(() => { try { return String(") + c.expr +
                         "); } catch (e) { return 'throws ' + e.name; } })()";
    EXPECT_EQ(run_script(source).outcome, c.result) << c.expr;
  }
}

}  // namespace
}  // namespace js::test
