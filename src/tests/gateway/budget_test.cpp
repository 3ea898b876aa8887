/*
 * Pins down when check_budget refuses a call and what it counts. It takes a budget, a principal
 * key, a tool name and a time in seconds, and gives back an empty optional for a pass or a short
 * reason for a refusal. Passing calls raise the counters the CallBudget keeps per key, so the
 * order of steps within a test matters.
 */
#include <gtest/gtest.h>

#include <limits>

#include "gateway/budget.hpp"

namespace vorn::gateway {
namespace {

struct Step {
  const char* key;
  const char* tool;
  std::uint64_t at;
  const char* want;  // nullptr: passes
};

// All steps share b, so counts left by earlier steps decide the later ones; i tells which step
// failed.
void run_steps(CallBudget& b, std::initializer_list<Step> steps) {
  int i = 0;
  for (const auto& s : steps) {
    auto got = check_budget(b, s.key, s.tool, s.at);
    if (s.want)
      EXPECT_EQ(got.value_or("<pass>"), s.want) << "step " << i;
    else
      EXPECT_FALSE(got) << "step " << i << ": " << got.value_or("");
    ++i;
  }
}

TEST(Budget, NoLimitCountsEverything) {
  CallBudget b;
  run_steps(b, {{"", "read_file", 100, nullptr}, {"", "read_file", 100, nullptr}, {"", "x", 5000, nullptr}});
  EXPECT_EQ(b.principals[""].total_calls, 3u);
  EXPECT_EQ(b.principals[""].tool_calls["read_file"], 2u);
}

TEST(Budget, TimeLineAndOrder) {
  {
    CallBudget b;
    b.rate_per_min = 0;
    // A rate of zero refuses even the first call, and still does 900 s later. The total of 0 shows
    // that refused calls are not counted.
    run_steps(b, {{"", "t", 100, "rate"}, {"", "t", 1000, "rate"}});
    EXPECT_EQ(b.principals[""].total_calls, 0u);
  }
  {
    CallBudget b;
    b.max_calls = 2;
    // The total spans tools and does not expire with time, while key b has a count of its own.
    run_steps(b, {{"a", "t", 1, nullptr},
                  {"a", "u", 2, nullptr},
                  {"a", "t", 3, "session"},
                  {"a", "t", 99999, "session"},
                  {"b", "t", 3, nullptr},
                  {"b", "t", 4, nullptr},
                  {"b", "t", 5, "session"}});
  }
  {
    CallBudget b;
    b.max_calls_per_tool = 1;
    run_steps(b, {{"k", "read_file", 10, nullptr}, {"k", "read_file", 11, "tool:read_file"},
                  {"k", "write_file", 12, nullptr}, {"j", "read_file", 13, nullptr}});
  }
  {
    // The fixed window opens at the first counted call and lasts 60 s.
    CallBudget b;
    b.rate_per_min = 2;
    // The window opened at 100 ends at 160, so 159 is refused and 160 opens a new one. That one is
    // full at 219, and 220 opens a third holding one call.
    run_steps(b, {{"", "t", 100, nullptr},
                  {"", "t", 100, nullptr},
                  {"", "t", 159, "rate"},
                  {"", "t", 160, nullptr},
                  {"", "t", 219, nullptr},
                  {"", "t", 219, "rate"},
                  {"", "t", 220, nullptr}});
    EXPECT_EQ(b.principals[""].window_start, 220u);
    EXPECT_EQ(b.principals[""].window_calls, 1u);
  }
  {
    // Rate is checked before the total, the total before the tool.
    CallBudget b;
    b.rate_per_min = 1;
    b.max_calls = 1;
    b.max_calls_per_tool = 1;
    // At 101 all three limits are reached and the rate answers; by 200 the window has ended, so
    // the total answers.
    run_steps(b, {{"", "t", 100, nullptr}, {"", "t", 101, "rate"}, {"", "t", 200, "session"}});
    CallBudget c;
    c.max_calls = 1;
    c.max_calls_per_tool = 1;
    run_steps(c, {{"", "t", 100, nullptr}, {"", "t", 101, "session"}});
  }
}

TEST(Budget, CountersSaturateInsteadOfWrapping) {
  CallBudget b;
  auto& pb = b.principals["k"];
  pb.total_calls = std::numeric_limits<std::uint32_t>::max();
  pb.tool_calls["t"] = std::numeric_limits<std::uint32_t>::max();
  pb.window_start = 100;
  pb.window_calls = std::numeric_limits<std::uint32_t>::max();
  // No limit is set, so the call passes. Time 101 lies inside the window opened at 100, so
  // window_calls is raised rather than restarted, and must stay at its maximum.
  EXPECT_FALSE(check_budget(b, "k", "t", 101));
  EXPECT_EQ(b.principals["k"].total_calls, std::numeric_limits<std::uint32_t>::max());
  EXPECT_EQ(b.principals["k"].tool_calls["t"], std::numeric_limits<std::uint32_t>::max());
  EXPECT_EQ(b.principals["k"].window_calls, std::numeric_limits<std::uint32_t>::max());
  // A count equal to the limit is already a refusal, so even the largest limit still takes effect.
  b.max_calls = std::numeric_limits<std::uint32_t>::max();
  EXPECT_EQ(check_budget(b, "k", "t", 102).value_or(""), "session");
}

TEST(Budget, WindowEndSaturates) {
  CallBudget b;
  b.rate_per_min = 1;
  auto& pb = b.principals[""];
  // Adding 60 to this start would wrap round to 49 and make the window look long over. With the
  // end held at the maximum, a call at max - 1 is still inside it.
  pb.window_start = std::numeric_limits<std::uint64_t>::max() - 10;
  pb.window_calls = 1;
  EXPECT_EQ(check_budget(b, "", "t", std::numeric_limits<std::uint64_t>::max() - 1).value_or(""), "rate");
}

}  // namespace
}  // namespace vorn::gateway
