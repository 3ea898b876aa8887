// Building the serve path's gateway from the VORN_ environment, and the
// `profiles` command.
#pragma once

#include <expected>
#include <memory>
#include <string>

#include "audit/audit_log.hpp"
#include "common/error.hpp"
#include "gateway/gateway.hpp"

namespace vorn::gateway {

struct GatewayBuildError {
  enum class Kind { Audit, Workspace, Policy };
  Kind kind;
  audit::AuditError audit;  // Audit
  std::string message;      // Workspace: the system error's text; Policy: "VORN_POLICY_FILE: …"

  // What failed, in words.
  std::string display() const;
  // The error as the entry point reports it.
  CmdError to_cmd_error() const;
};

// Registers the catalogue, selects the profile, opens the audit store,
// resolves the workspace, builds the egress allowlist and the approver, makes
// the record, then sets the budgets, the ceiling and the policy file.
// Progress and warnings go to standard error.
std::expected<std::unique_ptr<GatewayServer>, GatewayBuildError> build_gateway_from_env();

// The approver chosen by VORN_HITL and VORN_PREAPPROVED.
std::unique_ptr<Approver> approver_from_env();

// The `profiles` listing (what `vorn profiles` prints).
std::string profiles_listing();

// `vorn profiles`: prints the listing to standard output.
CmdOutcome cmd_profiles();

}  // namespace vorn::gateway
