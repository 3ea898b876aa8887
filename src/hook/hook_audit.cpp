#include "hook/hook_audit.hpp"

#include "audit/audit_config.hpp"

namespace vorn::hook {

std::expected<audit::AuditLog, std::string> open_hook_audit_store() {
  auto log = audit::open_audit_store();
  if (!log) return std::unexpected(log.error().message());
  log->fold_wal_lazily();
  return std::move(*log);
}

}  // namespace vorn::hook
