// The audit store as the hook and the hook daemon open it: the database and
// key that the audit environment names, folding its write-ahead log into the
// database file lazily (AuditLog::fold_wal_lazily), so that a hook call
// costs one disk flush. A path that keeps no record, or an empty log where
// the anchors counted rows, does not open (audit_config.hpp).
#pragma once

#include <expected>
#include <string>
#include <string_view>

#include "audit/audit_log.hpp"

namespace vorn::hook {

// The error is the store's own display text.
std::expected<audit::AuditLog, std::string> open_hook_audit_store();

// What a guard mode answers for a call it would allow but cannot record:
// the block text naming the log and the failure, the same from the hook
// and the daemon.
std::string unrecordable_text(std::string_view log, std::string_view failure);

}  // namespace vorn::hook
