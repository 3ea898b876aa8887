// The audit store: one SQLite database whose `audit` rows form a hash chain
// (SHA-256, or HMAC-SHA-256 under an audit key), and a `meta` table that pins
// how the chain is authenticated.
//
//   auto log = vorn::audit::AuditLog::open("vorn-audit.db", std::nullopt);
//   if (!log) ... log.error().message() ...
//   auto row = log->append({.tool = "read_file", .decision = "allow",
//                           .outcome = "executed", .reason = "",
//                           .principal = "", .at_ms = now_ms});
//
// An AuditLog is used by one thread at a time (its owner serialises use;
// audit/group_commit.hpp shares one between threads);
// any number of processes may append to the same file at once: each append
// reads the head and inserts its row in one immediate write transaction, and
// writers queue for their turn on a lock file beside the database
// ("<path>-lock"), so that none is starved past SQLite's busy timeout.
#pragma once

#include <cstdint>
#include <expected>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "common/error.hpp"

namespace vorn::audit {

// The audit HMAC key bytes. Keys read from the environment have at least
// 16 bytes; the store itself accepts any length.
using AuditKey = std::string;

// One decision to be recorded.
struct AuditRecord {
  std::string tool;
  std::string decision;   // "allow" / "deny" (any text is stored)
  std::string outcome;    // "executed" / "contained" / "denied" / "allowed" / "blocked"
  std::string reason;     // machine-readable code, may be empty
  std::string principal;  // empty for an anonymous caller
  int64_t at_ms = 0;      // milliseconds since the Unix epoch
};

// A stored record.
struct AuditRow {
  int64_t id = 0;
  std::string prev_hash;  // "" for the first row
  std::string tool;
  std::string decision;
  std::string outcome;
  std::string reason;
  std::string principal;
  int64_t at_ms = 0;
  std::string hash;  // 64 lower-case hex digits

  AuditRecord record() const { return {tool, decision, outcome, reason, principal, at_ms}; }
};

struct AuditCount {
  int64_t rows = 0;
  std::string head;  // "" when there is no row
};

enum class AuditErrorKind {
  Sqlite,             // detail: SQLite's own description; code: its result code
  InvalidPath,        // the path holds a NUL byte
  KeyRequired,        // keyed log opened without a key
  UnkeyedHasRecords,  // key given for an unkeyed log with records
  UnknownChainMode,   // detail: the stored chain mode
  WrongKey,           // key fingerprint differs
  ChainBroken,        // id: the first row whose prev_hash is wrong
  RecordTampered,     // id: the first row whose hash is wrong
  RowsMissing,        // id to last_id: ids the log gave out and no longer holds
  NotALog,            // detail: why the configured path keeps no record
  FreshChain,         // detail: the empty log and the anchor that records rows
};

struct AuditError {
  AuditErrorKind kind = AuditErrorKind::Sqlite;
  std::string detail;
  int64_t id = 0;
  int code = 0;
  int64_t last_id = 0;

  // The fixed display text of the variant, e.g.
  // "audit record 3 tampered: hash mismatch".
  std::string message() const;
  // The error as a subcommand outcome: plain texts quoted, SQLite failures in
  // the diagnostic form `Sqlite { code: "5", message: "database is locked" }`.
  CmdError to_cmd_error() const;
};

template <typename T>
using AuditResult = std::expected<T, AuditError>;

// The record hash: SHA-256 (no key) or HMAC-SHA-256 (key) over
// at_ms 0x1F tool 0x1F decision 0x1F outcome 0x1F reason [0x1F principal]
// 0x1E prev_hash, as 64 lower-case hex digits.
std::string audit_record_hash(const std::optional<AuditKey>& key, const AuditRecord& record,
                              std::string_view prev_hash);

// SHA-256 over the system's fixed 29-byte label and the key, as hex.
std::string audit_key_fingerprint(std::string_view key);

// The key description of a log: the key's fingerprint, or "unkeyed".
std::string key_description(const std::optional<AuditKey>& key);

// The bytes 0x1E and 0x1F separate the hashed fields, so the store never
// keeps them inside a field: `append` replaces each with U+FFFD (and invalid
// UTF-8 likewise) before hashing and storing, so that the stored row and its
// hash always agree. True when a field holds 0x1E or 0x1F.
bool has_separator(const AuditRecord& record);
AuditRecord sanitize_record(AuditRecord record);

// For a process that opens the log once, appends and ends (the hook): no
// memory set aside in advance for small allocations and cached pages that
// such a process would never reuse (setting it aside touches every page of
// it, each a fault at start-up), and the heap that its open and append use
// made present at once (common/heap.hpp). Only takes effect before the
// process's first open; later calls do nothing.
void prefer_one_shot_connections();

// For a process that never uses the log from a second thread (the hook):
// SQLite without the locks that guard its state between threads. Only
// takes effect before the process's first use of SQLite.
void prefer_one_thread();

class AuditLog {
 public:
  // Opens or creates the database at `path` (":memory:" for an in-memory
  // one), checks or pins the chain mode for `key` (which the store keeps).
  static AuditResult<AuditLog> open(const std::string& path, std::optional<AuditKey> key);
  // `open` with a copy of `key` (always keyed).
  static AuditResult<AuditLog> open_path(const std::string& path, std::string_view key);

  AuditLog(AuditLog&&) noexcept;
  AuditLog& operator=(AuditLog&&) noexcept;
  AuditLog(const AuditLog&) = delete;
  AuditLog& operator=(const AuditLog&) = delete;
  ~AuditLog();

  // Chains `record` to the current head and stores it; returns the stored
  // row. A failed append leaves the log as it was.
  AuditResult<AuditRow> append(AuditRecord record);
  // Chains `records` in order to the current head and stores them in one
  // write transaction: one commit (one disk flush) for them all. Either
  // every row is stored, or none is and the log is as it was.
  AuditResult<std::vector<AuditRow>> append_batch(std::vector<AuditRecord> records);

  // For a process that appends a row and ends (the hook): closing leaves
  // the write-ahead log in place instead of folding it into the database
  // file, which costs two disk flushes at the close and a new log file (two
  // more) at the next open; the append that fills 128 pages of the log
  // folds it in instead, and a close that leaves 32 pages or more folds it
  // in and empties the -wal file (so the log the next process must read at
  // its open stays short). Durability is unchanged: every commit is flushed.
  void fold_wal_lazily();

  // For a process that ends as soon as it has appended (the hook), at its
  // end: what closing would do on disk (a lazily folding log that is long
  // is folded in and emptied), then the connection is left to the end of
  // the process, whose exit closes its files and releases its locks. What
  // is on disk is as a close leaves it; the process is spared unmapping the
  // shared index, which a hypervisor can charge more for than the append.
  // The log is unusable afterwards, and what it holds in memory is left to
  // the process's end.
  void end_with_process();

  // For a long-lived writer (the server): makes the -wal file as long as
  // SQLite's automatic folding in lets it grow, so that commits overwrite
  // the file instead of lengthening it, and each flush writes only the
  // commit's pages, not the file's new size and blocks as well. One write
  // of zeros and one flush, at the start. Failures are ignored: the log is
  // merely as it was.
  void reserve_wal();

  // Copies every committed row from the write-ahead log into the database
  // file, so that the file alone holds the whole log, and closes the
  // connection; every later use answers "audit log is closed". Closing a
  // closed log does nothing.
  AuditResult<void> close();

  // The hash of the newest row, "" for an empty log.
  AuditResult<std::string> head_hash();
  // Row count and head hash, read in one transaction.
  AuditResult<AuditCount> count();
  AuditResult<bool> has_records();

  AuditResult<std::optional<std::string>> meta_get(std::string_view k);
  AuditResult<void> meta_set(std::string_view k, std::string_view v);

  // Every row in ascending id order (held in memory: prefer for_each_record
  // for logs of unknown size).
  AuditResult<std::vector<AuditRow>> records();
  // Streams every row in ascending id order; `visit` returns false to stop.
  AuditResult<void> for_each_record(const std::function<bool(const AuditRow&)>& visit);
  // The hash of the `n`-th row in id order (counting from 1); nullopt when
  // the log has fewer rows.
  AuditResult<std::optional<std::string>> hash_at_position(uint64_t n);

  // Walks the whole chain (streaming, bounded memory); the number of rows.
  // Besides the links and hashes, the ids must run on without a gap from 1
  // up to the last id the log gave out (a row deleted from the tail leaves
  // its id behind in sqlite_sequence): missing ids fail as RowsMissing,
  // after any broken link or hash, which is reported first.
  AuditResult<uint64_t> verify();

  // Runs `body` inside one read transaction, so that everything it reads
  // comes from the same snapshot of the log.
  AuditResult<void> read_snapshot(const std::function<AuditResult<void>()>& body);

  // Copies the whole database, consistently, to a new file at `path`
  // (created owner-only; an existing file is an error).
  AuditResult<void> backup_to(const std::string& path);

  const std::optional<AuditKey>& key() const;
  bool keyed() const { return key().has_value(); }

 private:
  struct Impl;
  explicit AuditLog(std::unique_ptr<Impl> impl);
  std::unique_ptr<Impl> impl_;
};

}  // namespace vorn::audit
