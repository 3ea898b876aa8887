// The chain as others see it: an independent verifier (Python, standard
// library only) recomputes databases vorn wrote, and several processes
// append to one database at once.
#include <gtest/gtest.h>
#include <sqlite3.h>
#include <sys/wait.h>
#include <unistd.h>

#include <set>

#include <fmt/format.h>

#include "audit/audit_log.hpp"
#include "audit/digest.hpp"
#include "tests/audit/test_util.hpp"

namespace vorn::audit {
namespace {

using vorn::testing::find_program;
using vorn::testing::ProcResult;
using vorn::testing::run_process;
using vorn::testing::TempDir;

// The key is passed as a third argument only when it is given, so a call without one on a keyed
// database makes the script report that the log is keyed. The script is taken from the source
// tree. Callers look for python3 first, because an empty program path could not be executed.
ProcResult python_verify(const std::string& db, const std::string& key_hex = "") {
  std::vector<std::string> argv = {find_program("python3"),
                                   std::string(VORN_SOURCE_DIR) + "/src/tests/audit/verify_chain.py", db};
  if (!key_hex.empty()) argv.push_back(key_hex);
  return run_process(argv);
}

// Records with every kind of field: empty and non-empty principals and
// reasons, non-ASCII text, negative times.
void fill_varied(AuditLog& log, int n) {
  // The moduli differ so that the fields vary independently of each other. For i = 3 the row is
  // read_file, deny, no reason, user-3 at -1234; for i = 5 it is the non-ASCII tool, deny, a
  // reason, an empty principal and 1700000000005.
  for (int i = 0; i < n; ++i) {
    AuditRecord r;
    r.tool = i % 3 == 0 ? "read_file" : (i % 3 == 1 ? "run_command" : "écrire/ファイル");
    r.decision = i % 2 ? "deny" : "allow";
    r.outcome = i % 2 ? "denied" : "executed";
    r.reason = i % 4 == 1 ? "missing_capability:proc.exec" : "";
    r.principal = i % 5 == 0 ? "" : fmt::format("user-{}", i);
    r.at_ms = i % 7 == 3 ? -1234 : 1700000000000 + i;
    // A fatal assertion returns from this helper only, and the calling test goes on with fewer
    // rows than it asked for.
    ASSERT_TRUE(log.append(std::move(r)));
  }
}

TEST(PythonVerifier, AgreesOnUnkeyedAndKeyedChains) {
  if (find_program("python3").empty()) GTEST_SKIP() << "python3 not installed";
  TempDir dir;
  const std::string plain = dir.file("plain.db");
  const std::string keyed = dir.file("keyed.db");
  const std::string long_keyed = dir.file("long.db");
  const std::string key_hex = "00112233445566778899aabbccddeeff0011";
  const std::string long_hex(200, 'a');  // a 100-byte key: longer than the HMAC block
  std::string heads[3];
  {
    // This inner scope destroys all three logs before the Python process opens their files. The
    // heads are copied out first, for comparison with the script's output.
    auto a = AuditLog::open(plain, std::nullopt).value();
    fill_varied(a, 50);
    heads[0] = a.head_hash().value();
    auto b = AuditLog::open(keyed, hex_decode(key_hex)).value();
    fill_varied(b, 50);
    heads[1] = b.head_hash().value();
    auto c = AuditLog::open(long_keyed, hex_decode(long_hex)).value();
    fill_varied(c, 10);
    heads[2] = c.head_hash().value();
  }
  auto r = python_verify(plain);
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(r.out, "OK 50 " + heads[0] + "\n");
  r = python_verify(keyed, key_hex);
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(r.out, "OK 50 " + heads[1] + "\n");
  r = python_verify(long_keyed, long_hex);
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(r.out, "OK 10 " + heads[2] + "\n");

  // And it disagrees where vorn does.
  EXPECT_EQ(python_verify(keyed).out, "FAILED log is keyed\n");
  // This key is well-formed hex but not the one the log was written with, and it must be rejected
  // by its fingerprint, not by a hash mismatch in some row.
  EXPECT_EQ(python_verify(keyed, "ffeeddccbbaa99887766554433221100").out, "FAILED key fingerprint\n");
  {
    sqlite3* h = nullptr;
    ASSERT_EQ(sqlite3_open(plain.c_str(), &h), SQLITE_OK);
    // The edit goes through SQLite directly, so the stored hash stays as it was. fill_varied
    // writes either an empty reason or the missing_capability text, so 'x' is a real change to the
    // row.
    ASSERT_EQ(sqlite3_exec(h, "UPDATE audit SET reason = 'x' WHERE id = 7", nullptr, nullptr, nullptr), SQLITE_OK);
    sqlite3_close(h);
  }
  EXPECT_EQ(python_verify(plain).out, "FAILED hash at id 7\n");
}

TEST(ConcurrentAppends, EightProcessesNeverForkTheChain) {
  TempDir dir;
  const std::string db = dir.file("shared.db");
  constexpr int kProcs = 8;
  constexpr int kEach = 500;
  // The children open the store themselves, all at once, on a file that
  // does not exist yet.
  int ready[2];
  // The pipe is a starting gate: each child blocks in read until no process holds the write end
  // open. Every child inherits a copy of that end, so each must close its own as well as the
  // parent.
  ASSERT_EQ(::pipe(ready), 0);
  std::vector<pid_t> kids;
  for (int p = 0; p < kProcs; ++p) {
    const pid_t pid = ::fork();
    ASSERT_GE(pid, 0);
    if (pid == 0) {
      ::close(ready[1]);
      char c;
      (void)::read(ready[0], &c, 1);  // released together when the pipe closes
      // The log is opened after the fork because an SQLite connection must not be carried from a
      // parent into its child.
      auto log = AuditLog::open(db, std::nullopt);
      // A child must not return from the test body: that would run the destructor of dir and
      // delete the directory its siblings are using. It leaves through _exit, and the parent
      // learns of a failure from the status.
      if (!log) {
        std::fprintf(stderr, "child %d open: %s\n", p, log.error().message().c_str());
        ::_exit(1);
      }
      for (int i = 0; i < kEach; ++i) {
        // The tool name, such as p3-17, is unique over all processes, which lets the parent detect
        // lost rows by counting distinct names.
        auto row = log->append({fmt::format("p{}-{}", p, i), "allow", "executed", "", "", i});
        if (!row) {
          std::fprintf(stderr, "child %d append %d: %s\n", p, i, row.error().message().c_str());
          ::_exit(1);
        }
      }
      ::_exit(0);
    }
    kids.push_back(pid);
  }
  ::close(ready[0]);
  ::close(ready[1]);
  // Waiting must come after the parent has closed the write end, or the children would stay
  // blocked in read and this loop would never finish.
  for (pid_t pid : kids) {
    int status = 0;
    ASSERT_EQ(::waitpid(pid, &status, 0), pid);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
  }

  auto log = AuditLog::open(db, std::nullopt).value();
  EXPECT_EQ(log.count().value().rows, kProcs * kEach);
  EXPECT_EQ(log.verify().value(), static_cast<uint64_t>(kProcs * kEach));
  // Sets collapse duplicates: two rows appended after the same head would share a prev_hash and
  // leave fewer than 8 * 500 = 4000 entries.
  std::set<std::string> tools, prevs;
  const auto rows = log.records().value();
  for (const auto& row : rows) {
    tools.insert(row.tool);
    prevs.insert(row.prev_hash);
  }
  EXPECT_EQ(tools.size(), static_cast<size_t>(kProcs * kEach));  // no row lost
  EXPECT_EQ(prevs.size(), static_cast<size_t>(kProcs * kEach));  // no two rows share a predecessor
  if (!find_program("python3").empty()) {
    auto r = python_verify(db);
    EXPECT_EQ(r.out, fmt::format("OK {} {}\n", kProcs * kEach, log.head_hash().value()));
  }
}

}  // namespace
}  // namespace vorn::audit
