/*
 * Opens the audit store for appending with lazy write-ahead folding, handing on a failure as text,
 * and words the block for a call that cannot be recorded.
 */
#include "hook/hook_audit.hpp"

#include <fmt/format.h>

#include "audit/audit_config.hpp"

namespace vorn::hook {

std::expected<audit::AuditLog, std::string> open_hook_audit_store() {
  auto log = audit::open_audit_store_to_append();
  if (!log) return std::unexpected(log.error().message());
  log->fold_wal_lazily();
  return std::move(*log);
}

std::string unrecordable_text(std::string_view log, std::string_view failure) {
  return fmt::format("the audit log {} cannot record this call: {} (fail-closed)", log, failure);
}

}  // namespace vorn::hook
