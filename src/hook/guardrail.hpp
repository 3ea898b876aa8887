// The hook gate's decision for one normalised tool call, by hook mode:
// ride-along only logs; guardrails keeps file access inside the workspace,
// refuses destructive commands and applies a configured egress allowlist;
// containment also refuses unknown tools, ungranted capabilities and every
// fetch off the (possibly empty) allowlist. Shared by hook and daemon.
#pragma once

#include <optional>
#include <string>

#include "config/hook_config.hpp"
#include "hook/destructive.hpp"
#include "hook/guard_mode.hpp"
#include "hook/normalise.hpp"

namespace vorn::hook {

struct GuardDecision {
  bool allowed = true;
  std::string message;   // shown to the user when blocked
  std::string reason;    // code word, ':', detail
  std::string decision;  // "allow" or "deny"
  std::string outcome;   // "allowed", "blocked" (the daemon adds "contained")

  static GuardDecision allow(std::string reason);
  static GuardDecision block(std::string reason);
};

// The capability an action needs; none for Other.
std::optional<gateway::Capability> action_capability(ActionKind k);

GuardDecision decide_for_mode(const config::HookConfig& cfg, const HookEvent& event);
GuardDecision decide_hook(const config::HookConfig& cfg, const HookEvent& event, bool strict);

}  // namespace vorn::hook
