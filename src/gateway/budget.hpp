// Call budgets: calls per key in a fixed 60-second window, in total, and
// per tool. The owner keeps the record behind its own lock.
#pragma once

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>

namespace vorn::gateway {

struct PrincipalBudget {
  std::uint32_t total_calls = 0;
  std::map<std::string, std::uint32_t, std::less<>> tool_calls;
  std::uint64_t window_start = 0;
  std::uint32_t window_calls = 0;
};

struct CallBudget {
  std::optional<std::uint32_t> max_calls;           // the "session" budget
  std::optional<std::uint32_t> max_calls_per_tool;  // per tool
  std::optional<std::uint32_t> rate_per_min;        // per window
  std::uint64_t window_secs = 60;
  std::map<std::string, PrincipalBudget, std::less<>> principals;
};

// Counts the call and gives nothing when it is within every budget; else
// names the exhausted budget ("rate", "session" or "tool:<name>") and
// changes no counter. `now_secs` is whole seconds since the Unix epoch.
std::optional<std::string> check_budget(CallBudget& budget, std::string_view key, std::string_view tool,
                                        std::uint64_t now_secs);

// The real-time clock in whole seconds since the epoch (0 before it).
std::uint64_t now_epoch_secs();

}  // namespace vorn::gateway
