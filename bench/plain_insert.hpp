// The peer of the audit benchmarks: a plain SQLite insert of an audit-shaped
// row with the store's pragmas, autocommit, one row per transaction, no
// chain; and the small helpers the audit benchmarks share.
#pragma once

#include <sqlite3.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <string>
#include <vector>

namespace vorn::bench {

// Owns one connection and one prepared statement, which every insert reuses, so SQL parsing is not
// part of the cost per row.
class PlainInsert {
 public:
  explicit PlainInsert(const std::string& path) {
    // NOMUTEX turns off the connection's own locking, so an object must not be used by two threads
    // at once.
    sqlite3_open_v2(path.c_str(), &db_, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_NOMUTEX, nullptr);
    // In WAL mode, synchronous=FULL syncs the log at every commit, so each row pays for a disk
    // sync.
    sqlite3_exec(db_, "PRAGMA journal_mode=WAL; PRAGMA synchronous=FULL; PRAGMA busy_timeout=5000;", nullptr,
                 nullptr, nullptr);
    sqlite3_exec(db_,
                 "CREATE TABLE IF NOT EXISTS audit (id INTEGER PRIMARY KEY AUTOINCREMENT, prev_hash TEXT NOT NULL, "
                 "at_ms INTEGER NOT NULL, tool TEXT NOT NULL, decision TEXT NOT NULL, outcome TEXT NOT NULL, "
                 "reason TEXT NOT NULL, principal TEXT NOT NULL DEFAULT '', hash TEXT NOT NULL)",
                 nullptr, nullptr, nullptr);
    // Has to follow the CREATE TABLE, because preparing looks up the table and its columns.
    sqlite3_prepare_v3(db_,
                       "INSERT INTO audit (prev_hash, at_ms, tool, decision, outcome, reason, principal, hash) "
                       "VALUES (?1, ?2, ?3, ?4, ?5, ?6, ?7, ?8)",
                       -1, SQLITE_PREPARE_PERSISTENT, &st_, nullptr);
  }
  ~PlainInsert() {
    // The statement goes first: sqlite3_close refuses to close a connection that still has one.
    sqlite3_finalize(st_);
    sqlite3_close(db_);
  }
  PlainInsert(const PlainInsert&) = delete;
  PlainInsert& operator=(const PlainInsert&) = delete;

  void insert(const std::string& tool, const std::string& decision, const std::string& outcome,
              const std::string& reason, const std::string& principal, long long at_ms) {
    // The same 64 characters fill prev_hash and hash, giving rows of realistic width with no
    // hashing.
    static const std::string hash(64, 'a');
    sqlite3_bind_text(st_, 1, hash.data(), 64, SQLITE_STATIC);
    sqlite3_bind_int64(st_, 2, at_ms);
    // SQLITE_STATIC makes SQLite keep the pointer without copying, so the strings must stay alive
    // until the step below is done.
    sqlite3_bind_text(st_, 3, tool.data(), static_cast<int>(tool.size()), SQLITE_STATIC);
    sqlite3_bind_text(st_, 4, decision.data(), static_cast<int>(decision.size()), SQLITE_STATIC);
    sqlite3_bind_text(st_, 5, outcome.data(), static_cast<int>(outcome.size()), SQLITE_STATIC);
    sqlite3_bind_text(st_, 6, reason.data(), static_cast<int>(reason.size()), SQLITE_STATIC);
    sqlite3_bind_text(st_, 7, principal.data(), static_cast<int>(principal.size()), SQLITE_STATIC);
    sqlite3_bind_text(st_, 8, hash.data(), 64, SQLITE_STATIC);
    // With no open transaction this step also commits.
    if (sqlite3_step(st_) != SQLITE_DONE) std::abort();
    // A stepped statement must be reset before the next call can bind to it.
    sqlite3_reset(st_);
  }

 private:
  sqlite3* db_ = nullptr;
  sqlite3_stmt* st_ = nullptr;
};

// A scratch directory on the disk under $TMPDIR (else /tmp).
inline std::string scratch_dir(const char* tag) {
  const char* base = std::getenv("TMPDIR");
  // mkdtemp fills in the X's here, so the returned string is the real path.
  std::string tmpl = std::string(base && *base ? base : "/tmp") + "/vorn-bench-" + tag + "-XXXXXX";
  if (::mkdtemp(tmpl.data()) == nullptr) std::abort();
  return tmpl;
}

// Taken by value because sorting reorders it. An even count averages the middle pair: {4, 1} gives
// 2.5.
inline double median(std::vector<double> v) {
  if (v.empty()) return 0;
  std::sort(v.begin(), v.end());
  const size_t n = v.size();
  return n % 2 ? v[n / 2] : (v[n / 2 - 1] + v[n / 2]) / 2;
}

}  // namespace vorn::bench
