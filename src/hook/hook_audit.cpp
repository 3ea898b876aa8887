#include "hook/hook_audit.hpp"

#include "common/env.hpp"

namespace vorn::hook {

std::expected<audit::AuditLog, std::string> open_hook_audit_store() {
  const std::string path = env::get("VORN_AUDIT_DB").value_or("vorn-audit.db");
  auto log = audit::AuditLog::open(path, std::nullopt);
  if (!log) return std::unexpected(log.error().message());
  return std::move(*log);
}

}  // namespace vorn::hook
