#include "hook/guardrail.hpp"

#include <system_error>

#include <fmt/format.h>

#include "config/config_file.hpp"
#include "gateway/workspace.hpp"

namespace vorn::hook {

namespace fs = std::filesystem;
using gateway::Capability;

GuardDecision GuardDecision::allow(std::string reason) {
  return GuardDecision{true, {}, std::move(reason), "allow", "allowed"};
}

GuardDecision GuardDecision::block(std::string reason) {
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

namespace {

bool same_file_target(const fs::path& a, const fs::path& b) {
  if (a.lexically_normal() == b.lexically_normal()) return true;
  std::error_code e1, e2;
  fs::path ca = fs::weakly_canonical(a, e1);
  fs::path cb = fs::weakly_canonical(b, e2);
  return !e1 && !e2 && ca == cb;
}

}  // namespace

bool is_protected_config(const fs::path& root, std::string_view path) {
  const fs::path given(path);
  const fs::path candidate = given.is_absolute() ? given : root / given;
  if (same_file_target(candidate, root / ".vorn.json")) return true;
  if (auto user = config::user_config_path()) {
    std::error_code ec;
    const fs::path u = user->is_absolute() ? *user : fs::absolute(*user, ec);
    if (!ec && same_file_target(candidate, u)) return true;
  }
  return false;
}

GuardDecision decide_hook(const config::HookConfig& cfg, const HookEvent& event, bool strict) {
  const std::string permitted = fmt::format("{}:permitted", mode_name(cfg.mode));
  const HookAction& a = event.action;

  if (strict && a.kind == ActionKind::Other) return GuardDecision::block("not_allowlisted:" + a.payload);
  if (strict) {
    if (auto cap = action_capability(a.kind); cap && !cfg.granted.contains(*cap))
      return GuardDecision::block("missing_capability:" + std::string(gateway::capability_name(*cap)));
  }
  switch (a.kind) {
    case ActionKind::Read:
    case ActionKind::Write: {
      if (a.kind == ActionKind::Write && is_protected_config(cfg.workspace, a.payload))
        return GuardDecision::block("protected_config:" + a.payload);
      auto r = gateway::resolve_hook_path(cfg.workspace, a.payload);
      if (!r) return GuardDecision::block("workspace_escape:" + gateway::file_error_text(r.error()));
      return GuardDecision::allow(permitted);
    }
    case ActionKind::Exec:
      if (auto label = destructive_label(a.payload))
        return GuardDecision::block("destructive_command:" + std::string(*label));
      return GuardDecision::allow(permitted);
    case ActionKind::Fetch: {
      if (!strict && cfg.egress.hosts.empty()) return GuardDecision::allow("guardrails:egress-unconfigured");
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
  return decide_hook(cfg, event, true);
}

}  // namespace vorn::hook
