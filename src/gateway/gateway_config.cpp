/*
 * Turns the process environment into a running configuration for the gateway, or into one error
 * naming the step that failed. The tool table, default profile, audit store, workspace, egress
 * policy and approver are prepared first because the server is constructed from them; budgets,
 * ceiling and operator policy are then set on the finished server. An unusable audit store,
 * workspace or policy file stops the build, while an unknown profile name is only reported and
 * replaced by the default. The profile listing reads the same tool catalogue and capability sets
 * without building a server.
 */
#include "gateway/gateway_config.hpp"

#include <cstdio>
#include <unordered_set>

#include <fmt/format.h>

#include "audit/audit_config.hpp"
#include "common/env.hpp"
#include "common/text.hpp"
#include "gateway/policy_env.hpp"
#include "gateway/workspace.hpp"

namespace vorn::gateway {

std::string GatewayBuildError::display() const {
  return kind == Kind::Audit ? audit.message() : message;
}

// An audit failure keeps its own error type and so its own mapping to a command error; the other
// kinds carry only text, which is wrapped here.
CmdError GatewayBuildError::to_cmd_error() const {
  return kind == Kind::Audit ? audit.to_cmd_error() : text_error(message);
}

std::unique_ptr<Approver> approver_from_env() {
  // The match is exact, so "TTY" does not count. When it matches, VORN_PREAPPROVED is not read at
  // all.
  if (env::get("VORN_HITL") == std::optional<std::string>("tty")) return std::make_unique<TtyApprover>();
  if (auto pre = env::get("VORN_PREAPPROVED")) {
    auto pieces = text::split_list(*pre);
    // A list that splits into no pieces falls through to NoApprover. Repeated names collapse in
    // the set.
    if (!pieces.empty())
      return std::make_unique<PreapprovedApprover>(std::unordered_set<std::string>(pieces.begin(), pieces.end()));
  }
  return std::make_unique<NoApprover>();
}

namespace {

// The failure of one step; built out of line, where g++ 12 sees the
// error's members initialised.
[[gnu::noinline]] std::unexpected<GatewayBuildError> build_failure(GatewayBuildError::Kind kind,
                                                                   audit::AuditError audit, std::string message) {
  return std::unexpected(GatewayBuildError{kind, std::move(audit), std::move(message)});
}

}  // namespace

std::expected<std::unique_ptr<GatewayServer>, GatewayBuildError> build_gateway_from_env() {
  // 1. The tool table.
  std::vector<ToolDef> catalogue = tool_catalogue();
  CapabilityTable table;
  // Must run before the catalogue is moved into the server below.
  for (const auto& def : catalogue) register_tool_caps(table, def.name, def.capabilities);

  // 2-3. The default profile of anonymous callers.
  const Profile* profile = &reviewer_profile();
  // The pointer already holds the reviewer profile, so an unset, blank or unknown name leaves it
  // there and the dereferences below never meet null.
  if (auto v = env::get("VORN_PROFILE")) {
    const auto trimmed = text::trim(*v);
    if (!trimmed.empty()) {
      if (const Profile* p = profile_by_name(trimmed))
        profile = p;
      else
        fmt::print(stderr, "vorn: unknown profile '{}', falling back to '{}'\n", trimmed, reviewer_profile().name);
    }
  }
  table.default_granted = profile->caps();
  fmt::print(stderr, "vorn: capability profile '{}' — {}\n", profile->name, profile->description);

  // 4. The audit store.
  auto log = audit::open_audit_store_to_append();
  // The first failing step wins: with both the audit store and the workspace unusable, the audit
  // error is the one returned.
  if (!log) return build_failure(GatewayBuildError::Kind::Audit, log.error(), {});
  log->reserve_wal();
  if (!log->keyed())
    std::fputs(
        "vorn: audit log is UNKEYED — tamper-evident against casual edits only. Set VORN_AUDIT_KEY (hex, ≥16 "
        "bytes) or VORN_AUDIT_KEY_FILE for a forgery-resistant keyed chain.\n",
        stderr);

  // 5. The workspace root.
  auto root = canonicalize_workspace(workspace_from_env());
  if (!root) return build_failure(GatewayBuildError::Kind::Workspace, {}, root.error());

  // 6. Egress.
  std::vector<std::string> hosts;
  if (auto allow = env::get("VORN_EGRESS_ALLOW")) {
    std::string_view rest = *allow;
    while (true) {
      const auto comma = rest.find(',');
      // With no comma left, substr takes the whole rest, so the last piece is stored before the
      // loop ends. Empty pieces are kept and nothing is trimmed here: "a,,b" gives "a", "" and
      // "b", and "a," gives "a" and "".
      hosts.emplace_back(rest.substr(0, comma));
      if (comma == std::string_view::npos) break;
      rest.remove_prefix(comma + 1);
    }
  }
  EgressPolicy egress = set_egress_schemes(build_host_set(std::move(hosts)), egress_schemes_from_env());

  // 7-8. The approver and the record.
  auto gw = new_gateway_server(Gateway{std::move(table), std::move(*log)}, std::move(catalogue), std::move(*root),
                               std::move(egress), approver_from_env());

  // 9. Budgets.
  CallBudget budget;
  // Text that env_u32 cannot read, such as "10/min", gives the same empty value as an unset
  // variable, with no message.
  budget.max_calls = env_u32("VORN_MAX_CALLS");
  budget.max_calls_per_tool = env_u32("VORN_MAX_CALLS_PER_TOOL");
  budget.rate_per_min = env_u32("VORN_RATE_PER_MIN");
  gw->set_budget(std::move(budget));

  // 10. The deployment ceiling.
  if (const Profile* ceiling = max_profile_ceiling()) {
    fmt::print(stderr,
               "vorn: deployment ceiling — every caller, anonymous included, capped at '{}' (VORN_MAX_PROFILE).\n",
               ceiling->name);
    gw->set_ceiling(ceiling);
  }

  // 11. The operator policy file.
  if (auto path = env::get_nonblank("VORN_POLICY_FILE")) {
    auto policy = load_policy_file(std::string(text::trim(*path)));
    if (!policy)
      return build_failure(GatewayBuildError::Kind::Policy, {}, fmt::format("VORN_POLICY_FILE: {}", policy.error()));
    // Never ends up empty, since the policy parser rejects a file without roles. The separator
    // goes before every name but the first.
    std::string names;
    for (const auto& [name, caps] : policy->roles) {
      if (!names.empty()) names += ", ";
      names += name;
    }
    // This build authenticates nobody: every caller is anonymous, and roles
    // apply to authenticated callers only.
    fmt::print(stderr,
               "vorn: operator policy file loaded — {} custom role(s): {} (they apply to authenticated callers "
               "only; with the pass-through authenticator every caller is anonymous, so none applies)\n",
               policy->roles.size(), names);
    // The policy is moved away here, so the message above has to read its roles first.
    gw->with_policy(std::move(*policy));
  }
  return gw;
}

std::string profiles_listing() {
  std::string out = "Vorn capability profiles — select with VORN_PROFILE:\n\n";
  const auto catalogue = tool_catalogue();
  for (const auto& p : builtin_profiles()) {
    out += fmt::format("  {}  ({})\n", p.name, p.description);
    const CapSet caps = p.caps();
    for (const auto& tool : catalogue) {
      bool all = true;
      // A tool is ticked only when the profile holds every capability it needs; one needing two
      // and granted one gets the dot. A tool that lists none is ticked.
      for (auto c : tool.capabilities) all = all && caps.contains(c);
      out += fmt::format("      {} {}\n", all ? "✓" : "·", tool.name);
    }
    out += "\n";
  }
  out += fmt::format(
      "Default when unset: '{}'. Shell (run_command) is always behind human approval, regardless of profile.\n",
      reviewer_profile().name);
  return out;
}

CmdOutcome cmd_profiles() {
  const std::string text = profiles_listing();
  std::fwrite(text.data(), 1, text.size(), stdout);
  return {};
}

}  // namespace vorn::gateway
