// The evaluator's stack-headroom check raises the stack-overflow RangeError
// before native recursion can run past its budget.
#include <gtest/gtest.h>

#include "interp/eval_internal.hpp"
#include "js/engine.hpp"
#include "js/parser.hpp"

namespace js {
namespace {

TEST(EvalStack, HeadroomCheckRaisesRangeError) {
  std::string deep;
  for (int i = 0; i < 400; ++i) deep += "(";
  deep += "1";
  for (int i = 0; i < 400; ++i) deep += "+1)";
  auto program = parse_program(deep);
  ASSERT_TRUE(program);
  Interp interp = new_interpreter();
  Evaluator ev(interp);
  char base;
  ev.limit_stack(&base, 4096);  // far less than 400 nested evaluations need
  EnvRecord global;
  global.is_global = true;
  ev.envs.push_back(std::move(global));
  StmtResult r = ev.exec(*program->statements[0], 0);
  ASSERT_FALSE(r);
  EXPECT_EQ(display_outcome(r.error()), "Uncaught RangeError: Maximum call stack size exceeded");

  ev.limit_stack(&base, size_t{64} << 20);
  StmtResult ok = ev.exec(*program->statements[0], 0);
  ASSERT_TRUE(ok);
  EXPECT_EQ(display_value(ok->value), "401");

  // A budget past the bottom of the address space sets no limit.
  ev.limit_stack(&base, SIZE_MAX);
  StmtResult unlimited = ev.exec(*program->statements[0], 0);
  ASSERT_TRUE(unlimited);
  EXPECT_EQ(display_value(unlimited->value), "401");
}

}  // namespace
}  // namespace js
