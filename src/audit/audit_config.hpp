// Audit settings from the environment: the database path and key, the
// anchor file and the anchor keys. An unusable setting is never fatal: it
// is warned about on standard error and treated as unset. Key material is
// never printed.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "audit/anchor.hpp"
#include "audit/audit_log.hpp"

namespace vorn::audit {

// VORN_AUDIT_DB (unchanged) when set and not empty, else "vorn-audit.db".
std::string audit_db_path();

// Why an audit database at `path` would keep no record (an in-memory
// database, a device such as /dev/null, a directory); none when it can.
std::optional<std::string> not_a_log(const std::string& path);

// audit_db_path made absolute, with links and dot segments resolved (as far
// as the path exists): two processes that name the same log get the same
// text. An in-memory name or URI is given back unchanged.
std::string resolved_audit_db_path();

// VORN_AUDIT_KEY (hex, at least 16 bytes), else the whole content of the
// file named by VORN_AUDIT_KEY_FILE (at least 16 bytes), else no key.
std::optional<AuditKey> load_audit_key();

// AuditLog::open with audit_db_path and load_audit_key; a path that keeps
// no record (not_a_log) fails as NotALog.
AuditResult<AuditLog> open_audit_store();

// open_audit_store for a command that appends (serve, hook, hookd): an
// empty log while the newest anchor records rows fails as FreshChain
// rather than starting a new chain in place of the one that was anchored.
AuditResult<AuditLog> open_audit_store_to_append();

// VORN_AUDIT_ANCHORS (unchanged) when set and not empty, or the database
// path and ".anchors".
std::string anchors_path();

// The local anchor file at anchors_path (nothing is opened yet); warns
// about VORN_AUDIT_ANCHOR_URL, which this build cannot use.
AnchorFile open_anchor_sink();

// 32 key bytes from a hex variable, else from a file of exactly 32 raw bytes.
std::optional<std::array<unsigned char, 32>> read_key_material(const char* hex_var, const char* file_var,
                                                               std::string_view label);

// The signing seed, else the public key, else the audit key.
AnchorKeys load_anchor_keys();

}  // namespace vorn::audit
