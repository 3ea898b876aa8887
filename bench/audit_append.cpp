// Appends per second of AuditLog::append beside a plain SQLite insert of the
// same row with the same pragmas and one transaction per row, measured in
// the same run in alternating rounds; the ratio is append / plain.
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>

#include <fmt/format.h>

#include "audit/audit_log.hpp"
#include "plain_insert.hpp"

namespace {

using Clock = std::chrono::steady_clock;
using vorn::audit::AuditLog;
using vorn::audit::AuditRecord;
using vorn::bench::PlainInsert;

// The fields vary with i so rows differ in length: every third row has a reason and odd rows name
// alice. For i = 3 both are set; for i = 4 both are empty.
AuditRecord record(int i) {
  return {"read_file", "allow", "executed", i % 3 ? "" : "missing_capability:fs.read", i % 2 ? "alice" : "",
          1700000000000 + i};
}

}  // namespace

int main(int argc, char** argv) {
  const int rounds = 10;
  const int per_round = argc > 1 ? std::atoi(argv[1]) : 300;
  const std::string dir = vorn::bench::scratch_dir("audit");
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
    for (int i = 0; i < per_round; ++i) {
      // Both loops build their rows from n + i, and n moves on only after both have run, so the
      // two databases receive identical rows. Building the record falls inside both timed spans
      // and weighs on each side alike.
      const AuditRecord r = record(n + i);
      plain.insert(r.tool, r.decision, r.outcome, r.reason, r.principal, r.at_ms);
    }
    auto t1 = Clock::now();
    for (int i = 0; i < per_round; ++i)
      if (!log->append(record(n + i))) return 1;
    auto t2 = Clock::now();
    t_plain += std::chrono::duration<double>(t1 - t0).count();
    t_append += std::chrono::duration<double>(t2 - t1).count();
    n += per_round;
  }
  // n counts the rows of one side, 3000 with the default of 300 per round, so it divides either
  // total time.
  const double append_rate = n / t_append;
  const double plain_rate = n / t_plain;
  fmt::print("audit append: {:.0f} appends/s (AuditLog::append, {} rows)\n", append_rate, n);
  fmt::print("plain insert: {:.0f} inserts/s (same pragmas, one transaction per row)\n", plain_rate);
  // n cancels out, leaving t_plain / t_append: 1.0 s plain against 1.25 s append prints 0.800.
  fmt::print("ratio append/plain: {:.3f} (target >= 0.9)\n", append_rate / plain_rate);
  std::error_code ec;
  std::filesystem::remove_all(dir, ec);
  return 0;
}
