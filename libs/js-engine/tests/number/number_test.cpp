// Text to number in the power-of-two radixes: the exact value of however
// many digits, rounded once to the nearest float (ties to even); outcomes
// checked against node.
#include <gtest/gtest.h>

#include <string>

#include "../script_table.hpp"

namespace js {
namespace {

TEST(NumberText, PowerOfTwoRadixesRoundOnce) {
  const std::string rep = "function rep(s, n) { var r = ''; for (var i = 0; i < n; i++) r += s; return r; }";
  const std::pair<const char*, const char*> cases[] = {
      {"Number('0x' + rep('f', 14))", "72057594037927940"},  // 56 bits round up to 2^56
      {"Number('0x20000000000001')", "9007199254740992"},    // a tie goes to the even neighbour
      {"Number('0x20000000000003')", "9007199254740996"},
      {"Number('0x2000000000000100000000001')", "1.584563250285287e+29"},  // just above a tie
      {"Number('0b1' + rep('0', 52) + '1' + rep('0', 200) + '1')", "2.8948022309329055e+76"},
      {"Number('0o' + rep('7', 30))", "1.2379400392853803e+27"},
      {"Number('0b' + rep('1', 53) + '0' + rep('1', 970))", "1.7976931348623157e+308"},
      {"Number('0b' + rep('1', 54) + rep('0', 970))", "Infinity"},
      {"Number('0x' + rep('f', 256))", "Infinity"},
      {"Number('0x' + rep('0', 1000) + '1')", "1"},
      {"Number('  0x1F\\n')", "31"},
      {"+('0B' + rep('1', 64))", "18446744073709552000"},
      {"Number('0x')", "NaN"},
      {"Number('0x1g')", "NaN"},
      {"Number('-0x1')", "NaN"},
      {"Number('0b2')", "NaN"},
      {"Number('0o8')", "NaN"},
  };
  for (const auto& [source, outcome] : cases) {
    test::ScriptResult r = test::run_script(rep + "String(" + source + ")");
    EXPECT_EQ(r.outcome, outcome) << source;
  }
}

}  // namespace
}  // namespace js
