// The audit store as the hook and the hook daemon open it: the database and
// key that the audit environment names, folding its write-ahead log into the
// database file lazily (AuditLog::fold_wal_lazily), so that a hook call
// costs one disk flush.
#pragma once

#include <expected>
#include <string>

#include "audit/audit_log.hpp"

namespace vorn::hook {

// The error is the store's own display text.
std::expected<audit::AuditLog, std::string> open_hook_audit_store();

}  // namespace vorn::hook
