// Rows per second of AuditLog::verify over a 100,000-row log, and the peak
// memory of a process that verifies a 1,000,000-row log.
#include <sqlite3.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>

#include <fmt/format.h>

#include "audit/audit_log.hpp"

namespace {

using Clock = std::chrono::steady_clock;
using vorn::audit::audit_record_hash;
using vorn::audit::AuditLog;
using vorn::audit::AuditRecord;

std::string scratch_dir() {
  const char* base = std::getenv("TMPDIR");
  // mkdtemp overwrites the six X characters in place, so the template has to be a writable string.
  // An empty TMPDIR counts as unset.
  std::string tmpl = std::string(base && *base ? base : "/tmp") + "/vorn-bench-XXXXXX";
  if (::mkdtemp(tmpl.data()) == nullptr) std::abort();
  return tmpl;
}

// Writes a sound chain of `rows` rows quickly: the store's schema, then the
// rows with their true hashes in one transaction.
void build_log(const std::string& path, int rows) {
  { auto log = AuditLog::open(path, std::nullopt); if (!log) std::abort(); }
  sqlite3* db = nullptr;
  sqlite3_open(path.c_str(), &db);
  sqlite3_exec(db, "PRAGMA synchronous=OFF; BEGIN", nullptr, nullptr, nullptr);
  sqlite3_stmt* st = nullptr;
  sqlite3_prepare_v2(db,
                     "INSERT INTO audit (prev_hash, at_ms, tool, decision, outcome, reason, principal, hash) "
                     "VALUES (?1, ?2, ?3, ?4, ?5, ?6, ?7, ?8)",
                     -1, &st, nullptr);
  std::string prev;
  for (int i = 0; i < rows; ++i) {
    // Every fifth row is a denial with a reason. Row 10 is a denied run_command by alice; row 15
    // is a denied read_file with no principal.
    AuditRecord r{i % 2 ? "read_file" : "run_command", i % 5 ? "allow" : "deny", i % 5 ? "executed" : "denied",
                  i % 5 ? "" : "missing_capability:proc.exec", i % 3 ? "alice" : "", 1700000000000 + i};
    // Each hash takes in the hash of the row before, so rows have to be hashed and inserted in
    // order. The first row links to the empty string.
    std::string hash = audit_record_hash(std::nullopt, r, prev);
    sqlite3_bind_text(st, 1, prev.data(), static_cast<int>(prev.size()), SQLITE_TRANSIENT);
    sqlite3_bind_int64(st, 2, r.at_ms);
    sqlite3_bind_text(st, 3, r.tool.data(), static_cast<int>(r.tool.size()), SQLITE_TRANSIENT);
    sqlite3_bind_text(st, 4, r.decision.data(), static_cast<int>(r.decision.size()), SQLITE_TRANSIENT);
    sqlite3_bind_text(st, 5, r.outcome.data(), static_cast<int>(r.outcome.size()), SQLITE_TRANSIENT);
    sqlite3_bind_text(st, 6, r.reason.data(), static_cast<int>(r.reason.size()), SQLITE_TRANSIENT);
    sqlite3_bind_text(st, 7, r.principal.data(), static_cast<int>(r.principal.size()), SQLITE_TRANSIENT);
    sqlite3_bind_text(st, 8, hash.data(), static_cast<int>(hash.size()), SQLITE_TRANSIENT);
    if (sqlite3_step(st) != SQLITE_DONE) std::abort();
    // A stepped statement must be reset before it can be bound again. Old bindings survive the
    // reset, but all eight are replaced on the next pass.
    sqlite3_reset(st);
    prev = std::move(hash);
  }
  // sqlite3_close refuses to close a connection that still has an unfinalized statement.
  sqlite3_finalize(st);
  sqlite3_exec(db, "COMMIT; PRAGMA wal_checkpoint(TRUNCATE);", nullptr, nullptr, nullptr);
  sqlite3_close(db);
}

}  // namespace

int main() {
  const std::string dir = scratch_dir();

  const std::string small = dir + "/100k.db";
  build_log(small, 100000);
  {
    auto log = AuditLog::open(small, std::nullopt);
    if (!log) return 1;
    // The clock starts after open, so only the verification is timed.
    auto t0 = Clock::now();
    auto n = log->verify();
    const double secs = std::chrono::duration<double>(Clock::now() - t0).count();
    if (!n) return 1;
    fmt::print("verify: {:.0f} rows/s over a {}-row log\n", *n / secs, *n);
  }

  const std::string big = dir + "/1m.db";
  build_log(big, 1000000);
  // Verify in a fresh child process and read its peak resident size.
  const pid_t pid = ::fork();
  // The child opens its own log because an SQLite connection must not be carried across a fork. It
  // leaves through _exit, which skips the stdio flush, so output still buffered from the parent is
  // not printed twice.
  if (pid == 0) {
    auto log = AuditLog::open(big, std::nullopt);
    ::_exit(log && log->verify() ? 0 : 1);
  }
  int status = 0;
  struct rusage ru {};
  ::wait4(pid, &status, 0, &ru);
  // The exit code means something only after a normal exit, so WIFEXITED is tested first; a child
  // killed by a signal also counts as a failure.
  if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) {
    fmt::print(stderr, "verify of the 1,000,000-row log failed\n");
    return 1;
  }
  // Linux reports ru_maxrss in KiB, so 20480 prints as 20.0 MiB.
  fmt::print("verify peak memory: {:.1f} MiB over a 1000000-row log (target < 64 MiB)\n", ru.ru_maxrss / 1024.0);

  std::error_code ec;
  std::filesystem::remove_all(dir, ec);
  return 0;
}
