/*
 * Judges one tool call against the hook configuration and returns a decision with its reason code.
 * The mode picks the path: ride-along allows without looking at the call, while the other two
 * modes share one routine whose strict flag adds the containment rules. That routine returns at
 * the first rule that refuses, so the order of the checks settles which reason is recorded.
 * Nothing is logged or printed here; the caller does both.
 */
#include "hook/guardrail.hpp"

#include <system_error>

#include <fmt/format.h>

#include "config/config_file.hpp"
#include "config/protected_files.hpp"
#include "gateway/workspace.hpp"

namespace vorn::hook {

namespace fs = std::filesystem;
using gateway::Capability;

GuardDecision GuardDecision::allow(std::string reason) {
  return GuardDecision{true, {}, std::move(reason), "allow", "allowed"};
}

GuardDecision GuardDecision::block(std::string reason) {
  // Braced initialisers run left to right, so the message is copied from reason before reason is
  // moved from; swapping the two would leave the message without its text.
  GuardDecision d{false, reason, std::move(reason), "deny", "blocked"};
  return d;
}

std::optional<Capability> action_capability(ActionKind k) {
  switch (k) {
    case ActionKind::Read: return Capability::FsRead;
    case ActionKind::Write: return Capability::FsWrite;
    case ActionKind::Exec: return Capability::ProcExec;
    case ActionKind::Fetch: return Capability::NetOutbound;
    case ActionKind::Other: return std::nullopt;
  }
  return std::nullopt;
}

// With strict set, the tool kind and its capability are checked first; the rules for the kind then
// apply in both modes.
GuardDecision decide_hook(const config::HookConfig& cfg, const HookEvent& event, bool strict) {
  const std::string permitted = fmt::format("{}:permitted", mode_name(cfg.mode));
  const HookAction& a = event.action;

  // Other maps to no capability, so the test below would let it pass; it has to be refused here.
  if (strict && a.kind == ActionKind::Other) return GuardDecision::block("not_allowlisted:" + a.payload);
  if (strict) {
    if (auto cap = action_capability(a.kind); cap && !cfg.granted.contains(*cap))
      return GuardDecision::block("missing_capability:" + std::string(gateway::capability_name(*cap)));
  }
  switch (a.kind) {
    case ActionKind::Read:
    case ActionKind::Write: {
      if (a.kind == ActionKind::Write) {
        // Protected files are tested before the workspace boundary, so a write to one is refused
        // with its own reason even where the path would also fail to resolve.
        const config::ProtectedFiles own = config::gate_files(cfg.workspace);
        if (config::protected_target(own, cfg.workspace, a.payload)) return GuardDecision::block(config::protected_reason(a.payload));
        for (const auto& p : a.more_paths)
          if (config::protected_target(own, cfg.workspace, p)) return GuardDecision::block(config::protected_reason(p));
      } else {
        // The keys are not read either: not as the file, nor by a search of
        // a tree that holds one.
        const config::ProtectedFiles own = config::gate_secret_files();
        if (config::secret_target(own, cfg.workspace, a.payload, true))
          return GuardDecision::block(config::protected_reason(a.payload));
        for (const auto& p : a.more_paths)
          if (config::secret_target(own, cfg.workspace, p, true)) return GuardDecision::block(config::protected_reason(p));
      }
      // The main path and every further path must resolve; one that does not refuses the whole
      // call.
      auto r = gateway::resolve_hook_path(cfg.workspace, a.payload);
      if (!r) return GuardDecision::block("workspace_escape:" + gateway::file_error_text(r.error()));
      for (const auto& p : a.more_paths)
        if (auto more = gateway::resolve_hook_path(cfg.workspace, p); !more)
          return GuardDecision::block("workspace_escape:" + gateway::file_error_text(more.error()));
      return GuardDecision::allow(permitted);
    }
    case ActionKind::Exec:
      // The destructive patterns come first, so a command that matches one and also touches a
      // protected file is recorded as destructive_command.
      if (auto label = destructive_label(a.payload))
        return GuardDecision::block("destructive_command:" + std::string(*label));
      if (auto own = config::shell_protected_target(config::gate_files(cfg.workspace), cfg.workspace, a.payload))
        return GuardDecision::block(config::protected_reason(config::protected_display(cfg.workspace, *own)));
      return GuardDecision::allow(permitted);
    case ActionKind::Fetch: {
      // Unconfigured means no list anywhere; a configured list that the
      // ceiling left empty allows nothing.
      if (!strict && !cfg.egress_configured && cfg.egress.hosts.empty())
        return GuardDecision::allow("guardrails:egress-unconfigured");
      // A strict call gets here even with no list configured, and is then checked against the
      // empty list.
      auto r = gateway::check_egress_url(cfg.egress, a.payload);
      if (!r) return GuardDecision::block("egress_denied:" + r.error());
      return GuardDecision::allow(permitted);
    }
    case ActionKind::Other: break;
  }
  return GuardDecision::allow(permitted);
}

GuardDecision decide_for_mode(const config::HookConfig& cfg, const HookEvent& event) {
  switch (cfg.mode) {
    case GuardMode::RideAlong: return GuardDecision::allow("ride-along:logged");
    case GuardMode::Guardrails: return decide_hook(cfg, event, false);
    case GuardMode::Containment: return decide_hook(cfg, event, true);
  }
  // A mode value outside the enumerators is judged as strictly as containment.
  return decide_hook(cfg, event, true);
}

}  // namespace vorn::hook
