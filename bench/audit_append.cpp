// Appends per second of AuditLog::append beside a plain SQLite insert of the
// same row with the same pragmas and one transaction per row, measured in
// the same run in alternating rounds; the ratio is append / plain.
#include <sqlite3.h>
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
using vorn::audit::AuditLog;
using vorn::audit::AuditRecord;

std::string scratch_dir() {
  const char* base = std::getenv("TMPDIR");
  std::string tmpl = std::string(base && *base ? base : "/tmp") + "/vorn-bench-XXXXXX";
  if (::mkdtemp(tmpl.data()) == nullptr) std::abort();
  return tmpl;
}

AuditRecord record(int i) {
  return {"read_file", "allow", "executed", i % 3 ? "" : "missing_capability:fs.read", i % 2 ? "alice" : "",
          1700000000000 + i};
}

// The same insert the store runs, without the chain: autocommit, one row per transaction.
struct PlainInsert {
  sqlite3* db = nullptr;
  sqlite3_stmt* st = nullptr;
  explicit PlainInsert(const std::string& path) {
    sqlite3_open_v2(path.c_str(), &db, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_NOMUTEX, nullptr);
    sqlite3_exec(db, "PRAGMA journal_mode=WAL; PRAGMA synchronous=FULL; PRAGMA busy_timeout=5000;", nullptr, nullptr,
                 nullptr);
    sqlite3_exec(db,
                 "CREATE TABLE IF NOT EXISTS audit (id INTEGER PRIMARY KEY AUTOINCREMENT, prev_hash TEXT NOT NULL, "
                 "at_ms INTEGER NOT NULL, tool TEXT NOT NULL, decision TEXT NOT NULL, outcome TEXT NOT NULL, "
                 "reason TEXT NOT NULL, principal TEXT NOT NULL DEFAULT '', hash TEXT NOT NULL)",
                 nullptr, nullptr, nullptr);
    sqlite3_prepare_v3(db,
                       "INSERT INTO audit (prev_hash, at_ms, tool, decision, outcome, reason, principal, hash) "
                       "VALUES (?1, ?2, ?3, ?4, ?5, ?6, ?7, ?8)",
                       -1, SQLITE_PREPARE_PERSISTENT, &st, nullptr);
  }
  ~PlainInsert() {
    sqlite3_finalize(st);
    sqlite3_close(db);
  }
  void insert(const AuditRecord& r) {
    static const std::string hash(64, 'a');
    sqlite3_bind_text(st, 1, hash.data(), 64, SQLITE_STATIC);
    sqlite3_bind_int64(st, 2, r.at_ms);
    sqlite3_bind_text(st, 3, r.tool.data(), static_cast<int>(r.tool.size()), SQLITE_STATIC);
    sqlite3_bind_text(st, 4, r.decision.data(), static_cast<int>(r.decision.size()), SQLITE_STATIC);
    sqlite3_bind_text(st, 5, r.outcome.data(), static_cast<int>(r.outcome.size()), SQLITE_STATIC);
    sqlite3_bind_text(st, 6, r.reason.data(), static_cast<int>(r.reason.size()), SQLITE_STATIC);
    sqlite3_bind_text(st, 7, r.principal.data(), static_cast<int>(r.principal.size()), SQLITE_STATIC);
    sqlite3_bind_text(st, 8, hash.data(), 64, SQLITE_STATIC);
    if (sqlite3_step(st) != SQLITE_DONE) std::abort();
    sqlite3_reset(st);
  }
};

}  // namespace

int main(int argc, char** argv) {
  const int rounds = 10;
  const int per_round = argc > 1 ? std::atoi(argv[1]) : 300;
  const std::string dir = scratch_dir();
  auto log = AuditLog::open(dir + "/chain.db", std::nullopt);
  if (!log) {
    fmt::print(stderr, "open: {}\n", log.error().message());
    return 1;
  }
  PlainInsert plain(dir + "/plain.db");

  double t_append = 0, t_plain = 0;
  int n = 0;
  for (int round = 0; round < rounds; ++round) {
    auto t0 = Clock::now();
    for (int i = 0; i < per_round; ++i) plain.insert(record(n + i));
    auto t1 = Clock::now();
    for (int i = 0; i < per_round; ++i)
      if (!log->append(record(n + i))) return 1;
    auto t2 = Clock::now();
    t_plain += std::chrono::duration<double>(t1 - t0).count();
    t_append += std::chrono::duration<double>(t2 - t1).count();
    n += per_round;
  }
  const double append_rate = n / t_append;
  const double plain_rate = n / t_plain;
  fmt::print("audit append: {:.0f} appends/s (AuditLog::append, {} rows)\n", append_rate, n);
  fmt::print("plain insert: {:.0f} inserts/s (same pragmas, one transaction per row)\n", plain_rate);
  fmt::print("ratio append/plain: {:.3f} (target >= 0.9)\n", append_rate / plain_rate);
  std::error_code ec;
  std::filesystem::remove_all(dir, ec);
  return 0;
}
