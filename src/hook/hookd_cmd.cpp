// The `hookd` command: configuration, audit store and budget, then the
// serve loop.
#include <cstdio>

#include <fmt/format.h>

#include "audit/audit_config.hpp"
#include "hook/hook_audit.hpp"
#include "hook/hookd.hpp"
#include "hook/hookd_client.hpp"

namespace vorn::hook {

// Each set-up step returns its error before the next begins, so no socket is bound unless both the
// configuration and the audit store have loaded.
CmdOutcome cmd_hookd(const std::vector<std::string>&) {
  auto cfg = config::load_hook_config(std::nullopt);
  if (!cfg) return std::unexpected(text_error(cfg.error()));
  auto store = open_hook_audit_store();
  if (!store) return std::unexpected(text_error(store.error()));
  if (!store->keyed())
    std::fputs("vorn hookd: audit log is UNKEYED — set VORN_AUDIT_KEY for a forgery-resistant chain.\n", stderr);
  // Reads the mode from cfg, so it has to come before cfg is moved into the state below.
  std::fputs(fmt::format("vorn hookd: gate ready (mode '{}'); ctrl-c to stop.\n", mode_name(cfg->mode)).c_str(),
             stderr);
  std::fflush(stderr);
  HookdState state(std::move(*cfg), std::move(*store), hookd_budget_from_env());
  // Must be set before serving starts: hookd_ask discards any verdict whose audit_log differs from
  // the hook's own path.
  state.audit_log = audit::resolved_audit_db_path();
  auto served = hookd_serve(state, hookd_socket_path());
  if (!served) return std::unexpected(text_error(served.error()));
  return {};
}

}  // namespace vorn::hook
