/*
 * Decides whether a call fits its key's limits and counts it if so. check_budget tests the window,
 * the total and the tool in that order, and touches the counters only after all three pass. It
 * takes no lock itself, so calls on one CallBudget must not overlap.
 */
#include "gateway/budget.hpp"

#include <chrono>
#include <limits>

namespace vorn::gateway {

namespace {

// Counters saturate: a key that reached the top stays there instead of
// wrapping round to a fresh budget.
void bump(std::uint32_t& n) {
  if (n < std::numeric_limits<std::uint32_t>::max()) ++n;
}

}  // namespace

std::optional<std::string> check_budget(CallBudget& budget, std::string_view key, std::string_view tool,
                                        std::uint64_t now_secs) {
  auto it = budget.principals.find(key);
  // The record is created before the tests, so even a refused first call leaves a zeroed entry.
  if (it == budget.principals.end()) it = budget.principals.emplace(std::string(key), PrincipalBudget{}).first;
  PrincipalBudget& pb = it->second;

  const std::uint64_t start = pb.window_start;
  // The end saturates instead of overflowing. With start 100 and 60 seconds it is 160: second 159
  // is inside, 160 is not.
  const std::uint64_t end =
      start > std::numeric_limits<std::uint64_t>::max() - budget.window_secs ? std::numeric_limits<std::uint64_t>::max()
                                                                             : start + budget.window_secs;
  const bool in_window = now_secs < end;

  // An unset limit is not tested; a limit of 0 refuses every call.
  if (budget.rate_per_min) {
    const std::uint32_t calls = in_window ? pb.window_calls : 0;
    if (calls >= *budget.rate_per_min) return std::string("rate");
  }
  if (budget.max_calls && pb.total_calls >= *budget.max_calls) return std::string("session");
  auto tool_it = pb.tool_calls.find(tool);
  if (budget.max_calls_per_tool) {
    const std::uint32_t n = tool_it == pb.tool_calls.end() ? 0 : tool_it->second;
    if (n >= *budget.max_calls_per_tool) return "tool:" + std::string(tool);
  }

  bump(pb.total_calls);
  if (tool_it == pb.tool_calls.end()) tool_it = pb.tool_calls.emplace(std::string(tool), 0).first;
  bump(tool_it->second);
  if (in_window) {
    bump(pb.window_calls);
  } else {
    // A new window begins at this call, not at a multiple of the window length, and this call is
    // its first.
    pb.window_start = now_secs;
    pb.window_calls = 1;
  }
  return std::nullopt;
}

std::uint64_t now_epoch_secs() {
  const auto d = std::chrono::system_clock::now().time_since_epoch();
  const auto s = std::chrono::duration_cast<std::chrono::seconds>(d).count();
  return s < 0 ? 0 : static_cast<std::uint64_t>(s);
}

}  // namespace vorn::gateway
