// The audit subcommands run as processes: exit status, standard output and
// standard error; the database is tampered with through the sqlite3 tool.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <fmt/format.h>

#include <algorithm>
#include <filesystem>

#include "audit/anchor.hpp"
#include "audit/audit_log.hpp"
#include "audit/digest.hpp"
#include "common/json_text.hpp"
#include "tests/audit/test_util.hpp"

namespace vorn::audit {
namespace {

using vorn::testing::clean_audit_env;
using vorn::testing::file_mode;
using vorn::testing::find_program;
using vorn::testing::ProcResult;
using vorn::testing::read_file;
using vorn::testing::run_process;
using vorn::testing::TempDir;

// The environment variable takes the key as hex, while AuditLog takes the 16 decoded bytes, so
// tests pass this through hex_decode when they fill a log directly.
constexpr const char* kKeyHex = "00112233445566778899aabbccddeeff";

// Gives each test its own directory, database path and environment. A test usually fills the log
// in this process, closes it, and then runs the program on the same file. Settings changed in env
// apply from the next vorn call on.
class AuditCommands : public ::testing::Test {
 protected:
  // dir must stay declared before db and env: members are initialised in declaration order, and
  // both of the others are built from it.
  TempDir dir;
  std::string db = dir.file("audit.db");
  std::map<std::string, std::optional<std::string>> env = clean_audit_env({{"VORN_AUDIT_DB", db}});

  // The program runs with the temporary directory as its working directory, so relative and
  // default output names end up there and can be read back with dir.file.
  ProcResult vorn(std::vector<std::string> args) {
    args.insert(args.begin(), VORN_EXE);
    return run_process(args, env, dir.path());
  }
  // The tool is looked up once and kept. An empty result means it is not installed, so tests check
  // find_program themselves before they call this.
  ProcResult sqlite(const std::string& sql) {
    static const std::string exe = find_program("sqlite3");
    return run_process({exe, db, sql});
  }
  // Odd rows read allow/executed and even rows deny/denied with a reason; only row 1 has a
  // principal. Times are 1000, 2000 and so on. The log closes on return, so a process started next
  // finds everything written. The returned rows are the whole log as stored, hashes included.
  std::vector<AuditRow> fill(int n, std::optional<AuditKey> key = std::nullopt) {
    auto log = AuditLog::open(db, std::move(key)).value();
    for (int i = 1; i <= n; ++i)
      EXPECT_TRUE(log.append({"read_file", i % 2 ? "allow" : "deny", i % 2 ? "executed" : "denied",
                              i % 2 ? "" : "missing_capability:fs.read", i == 1 ? "alice" : "", 1000 * i}));
    return log.records().value();
  }
  std::string ok_line(int n) { return fmt::format("vorn verify: OK — {} records, audit chain intact ({})\n", n, db); }
};

TEST_F(AuditCommands, VerifyFreshLog) {
  // Nothing has been logged yet. An empty log counts as intact, with 0 records and status 0.
  auto r = vorn({"verify"});
  EXPECT_EQ(r.status, 0);
  EXPECT_EQ(r.out, ok_line(0));
  EXPECT_EQ(r.err, "");
}

TEST_F(AuditCommands, VerifyFindsTamperingDoneWithTheSqliteTool) {
  if (find_program("sqlite3").empty()) GTEST_SKIP() << "sqlite3 not installed";
  fill(5);
  EXPECT_EQ(vorn({"verify"}).out, ok_line(5));

  // Row 2 is even and therefore reads deny, so this edit changes a hashed field. On failure,
  // standard output stays empty and the verdict goes to standard error.
  ASSERT_EQ(sqlite("UPDATE audit SET decision = 'allow' WHERE id = 2").status, 0);
  auto r = vorn({"verify"});
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(r.out, "");
  EXPECT_EQ(r.err, "vorn verify: FAILED — audit record 2 tampered: hash mismatch\n");

  // Row 2 gets its old value back and its hash fits again. Row 4 still names the hash of the
  // deleted row 3, so the error moves to row 4.
  ASSERT_EQ(sqlite("UPDATE audit SET decision = 'deny' WHERE id = 2; DELETE FROM audit WHERE id = 3").status, 0);
  r = vorn({"verify"});
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(r.err, "vorn verify: FAILED — audit chain broken at id 4: prev_hash mismatch\n");
}

TEST_F(AuditCommands, AnchorsCatchTruncation) {
  if (find_program("sqlite3").empty()) GTEST_SKIP() << "sqlite3 not installed";
  fill(5);
  // The anchor stores the row count and head hash in a file beside the database, so changes made
  // to the database leave it as it was.
  auto a = vorn({"anchor"});
  ASSERT_EQ(a.status, 0) << a.err;
  auto r = vorn({"verify"});
  EXPECT_EQ(r.status, 0);
  // verify checks the chain first and the anchors second, with one line for each. With no key
  // configured the anchor scheme is sha256.
  EXPECT_EQ(r.out, ok_line(5) + fmt::format("vorn verify: anchor OK (sha256) — head matches anchor #1 (count=5, "
                                            "{}.anchors)\n",
                                            db));
  EXPECT_EQ(r.err, "");

  // The cut is seen twice: in the ids the log gave out, and by the anchor.
  ASSERT_EQ(sqlite("DELETE FROM audit WHERE id > 3").status, 0);
  r = vorn({"verify"});
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(r.out, "");
  // A failed chain check does not end the command: the anchor check still runs, and both findings
  // are printed.
  EXPECT_EQ(r.err,
            "vorn verify: FAILED — audit records 4 to 5 missing: the log gave out those ids and no longer holds them\n"
            "vorn verify: ANCHOR CHECK FAILED — audit truncated: 5 records anchored at seq 1, only 3 present\n");

  // With the id counter wound back too, the anchor alone tells.
  ASSERT_EQ(sqlite("UPDATE sqlite_sequence SET seq = 3 WHERE name = 'audit'").status, 0);
  r = vorn({"verify"});
  EXPECT_EQ(r.status, 1);
  // Three linked rows and a counter of 3 agree with each other, so the chain check passes and
  // prints its OK line. The status is still 1, because the anchor counted 5.
  EXPECT_EQ(r.out, ok_line(3));
  EXPECT_EQ(r.err, "vorn verify: ANCHOR CHECK FAILED — audit truncated: 5 records anchored at seq 1, only 3 present\n");
}

// The tail deleted and new rows appended after it: the chain links on, but
// the ids jump. Without an anchor verify fails; report and audit --json
// show it and succeed.
TEST_F(AuditCommands, TailDeletedThenNewRowsIsReportedAsMissingRows) {
  if (find_program("sqlite3").empty()) GTEST_SKIP() << "sqlite3 not installed";
  fill(8);
  // The highest id is 8, so rows 6, 7 and 8 go and 5 is the last one left.
  ASSERT_EQ(sqlite("DELETE FROM audit WHERE id > (SELECT MAX(id) - 3 FROM audit)").status, 0);
  {
    auto log = AuditLog::open(db, std::nullopt).value();
    // These two rows get ids 9 and 10 and link to row 5. The log then holds 7 rows, the number
    // report prints below.
    ASSERT_TRUE(log.append({"write_file", "allow", "executed", "", "", 9000}));
    ASSERT_TRUE(log.append({"write_file", "allow", "executed", "", "", 9001}));
  }
  const std::string missing = "audit records 6 to 8 missing: the log gave out those ids and no longer holds them";
  auto r = vorn({"verify"});
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(r.out, "");
  EXPECT_EQ(r.err, "vorn verify: FAILED — " + missing + "\n");

  // report and audit show a failed check in their output but exit with 0; scripts that need the
  // verdict as a status have to use verify.
  r = vorn({"report"});
  EXPECT_EQ(r.status, 0);
  EXPECT_EQ(r.out, "vorn report: wrote 7 record(s) to vorn-audit.html (verify: FAILED)\n");
  EXPECT_NE(read_file(dir.file("vorn-audit.html")).find("✕ Tampering detected — " + missing), std::string::npos);

  r = vorn({"audit", "--json"});
  EXPECT_EQ(r.status, 0);
  EXPECT_EQ(parse_json(r.out).value()["verified"], false);

  // A broken link is still what is reported first.
  ASSERT_EQ(sqlite("DELETE FROM audit WHERE id = 2").status, 0);
  // The log now has two gaps, at id 2 and at ids 6 to 8. The broken link at row 3 is what verify
  // names.
  r = vorn({"verify"});
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(r.err, "vorn verify: FAILED — audit chain broken at id 3: prev_hash mismatch\n");
}

// An empty VORN_AUDIT_DB is the default log in the current directory.
TEST_F(AuditCommands, EmptyDatabaseVariableIsTheDefaultLog) {
  env["VORN_AUDIT_DB"] = "";
  {
    // The program runs inside dir, so its default relative name refers to this file. The output
    // shows that relative name, not the full path.
    auto log = AuditLog::open(dir.file("vorn-audit.db"), std::nullopt).value();
    ASSERT_TRUE(log.append({"t", "allow", "executed", "", "", 1}));
  }
  auto r = vorn({"verify"});
  EXPECT_EQ(r.status, 0);
  EXPECT_EQ(r.out, "vorn verify: OK — 1 records, audit chain intact (vorn-audit.db)\n");
}

// The server does not start on a log that keeps nothing, nor start a new
// chain in an emptied log whose anchors counted rows: status 1, and why.
TEST_F(AuditCommands, ServeRefusesALogThatCannotHoldTheTrail) {
  // Rows written to either of these would be gone once the server ends, so serve must stop with an
  // error before it starts working.
  for (const char* value : {":memory:", "/dev/null"}) {
    env["VORN_AUDIT_DB"] = value;
    auto r = vorn({"serve"});
    EXPECT_EQ(r.status, 1) << value;
    EXPECT_NE(r.err.find(fmt::format("the audit database '{}' keeps no record", value)), std::string::npos) << r.err;
  }
  env["VORN_AUDIT_DB"] = db;
  fill(3);
  ASSERT_EQ(vorn({"anchor"}).status, 0);
  // SQLite takes a zero-length file as a valid empty database, so opening it succeeds. Only the
  // anchor, which counted 3 rows, shows that a log was here before.
  vorn::testing::write_file(db, "");  // a zero-length file in place of the log
  // Leftover -wal content could bring old rows back. remove reports a missing file by its return
  // value and does not throw, so the files need not exist.
  std::filesystem::remove(db + "-wal");
  std::filesystem::remove(db + "-shm");
  auto r = vorn({"serve"});
  EXPECT_EQ(r.status, 1);
  EXPECT_NE(r.err.find(fmt::format("the audit log {} is empty but the newest anchor in {}.anchors (#1) records 3 rows",
                                   db, db)),
            std::string::npos)
      << r.err;
  // verify fails as the anchor check does.
  r = vorn({"verify"});
  EXPECT_EQ(r.status, 1);
  // Anchor #1 counted 3 rows and the log now has 0, so verify reports truncation as well, although
  // the empty chain has no fault in itself.
  EXPECT_NE(r.err.find("ANCHOR CHECK FAILED — audit truncated: 3 records anchored at seq 1, only 0 present"),
            std::string::npos)
      << r.err;
}

TEST_F(AuditCommands, KeyedLogNeedsItsKey) {
  fill(2, hex_decode(kKeyHex));
  auto r = vorn({"verify"});
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(r.out, "");
  // The refusal comes from opening the log, before any row is checked, so the line starts with
  // "Error:" and not with "vorn verify: FAILED".
  EXPECT_EQ(r.err,
            "Error: \"this audit log is keyed; set VORN_AUDIT_KEY or VORN_AUDIT_KEY_FILE to verify or append\"\n");
  env["VORN_AUDIT_KEY"] = kKeyHex;
  r = vorn({"verify"});
  EXPECT_EQ(r.status, 0);
  EXPECT_EQ(r.out, ok_line(2));
  // This is valid hex of the same length but another key. audit refuses it too, so listing a keyed
  // log also needs the right key.
  env["VORN_AUDIT_KEY"] = "ffeeddccbbaa99887766554433221100";
  r = vorn({"audit"});
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(r.err, "Error: \"wrong audit key: key fingerprint does not match this log\"\n");
}

TEST_F(AuditCommands, AuditPrintsRowsOrJson) {
  auto r = vorn({"audit"});
  EXPECT_EQ(r.status, 0);
  EXPECT_EQ(r.out, fmt::format("vorn audit: no records in {}\n", db));
  r = vorn({"audit", "--json"});
  // An empty log still gives a complete object with an empty list. Keys come in alphabetical order
  // without spaces.
  EXPECT_EQ(r.out, "{\"count\":0,\"keyed\":false,\"records\":[],\"verified\":true}\n");

  auto rows = fill(2);
  r = vorn({"audit"});
  EXPECT_EQ(r.status, 0);
  // The principal is shown in brackets only for a row that has one. Decision and outcome are
  // padded to line up, and the hash is cut to its first 16 digits.
  EXPECT_EQ(r.out, fmt::format("vorn audit: 2 records in {}\n"
                               "  #1    allow  executed  read_file [alice]  {}…\n"
                               "  #2    deny   denied    read_file  {}…\n",
                               db, rows[0].hash.substr(0, 16), rows[1].hash.substr(0, 16)));
  EXPECT_EQ(r.err, "");

  // The stray argument before the option is ignored; --json is found wherever it stands.
  r = vorn({"audit", "x", "--json"});
  auto j = parse_json(r.out);
  ASSERT_TRUE(j) << r.out;
  EXPECT_EQ((*j)["count"], 2);
  EXPECT_EQ((*j)["keyed"], false);
  EXPECT_EQ((*j)["verified"], true);
  // The JSON listing shortens the hash as the text listing does. The full hashes are in the output
  // of export.
  EXPECT_EQ((*j)["records"][1]["hash"], rows[1].hash.substr(0, 16));
  EXPECT_EQ((*j)["records"][0]["principal"], "alice");
  // Parsing the output and writing it again must give the same bytes, which fixes the key order
  // and spacing and allows just one newline at the end.
  EXPECT_EQ(r.out, to_json_text(*j) + "\n");

  // Returning instead of skipping lets the checks already made count as a passed test; only the
  // tampering part needs the tool.
  if (find_program("sqlite3").empty()) return;
  ASSERT_EQ(sqlite("UPDATE audit SET tool = 'x' WHERE id = 1").status, 0);
  r = vorn({"audit", "--json"});
  EXPECT_EQ(r.status, 0);
  EXPECT_EQ(parse_json(r.out).value()["verified"], false);
}

TEST_F(AuditCommands, ExportWritesJsonLines) {
  // An empty log still produces a file, empty and readable by its owner only.
  auto r = vorn({"export"});
  EXPECT_EQ(r.status, 0);
  EXPECT_EQ(r.out, "vorn export: wrote 0 record(s) to vorn-audit.jsonl (JSONL)\n");
  EXPECT_EQ(read_file(dir.file("vorn-audit.jsonl")), "");
  EXPECT_EQ(file_mode(dir.file("vorn-audit.jsonl")), 0600u);

  auto rows = fill(3);
  const std::string out = dir.file("out.jsonl");
  r = vorn({"export", out, "ignored"});
  EXPECT_EQ(r.status, 0);
  EXPECT_EQ(r.out, fmt::format("vorn export: wrote 3 record(s) to {} (JSONL)\n", out));
  const std::string text = read_file(out);
  std::string expected;
  // Each expected line is built from the stored row, with full hashes and the empty fields kept.
  // The times 1000 to 3000 ms become seconds 1 to 3, so one digit is enough in the ts pattern.
  for (const auto& row : rows) {
    json j = {{"at_ms", row.at_ms},         {"decision", row.decision},   {"hash", row.hash},
              {"id", row.id},               {"outcome", row.outcome},     {"prev_hash", row.prev_hash},
              {"principal", row.principal}, {"reason", row.reason},       {"tool", row.tool},
              {"ts", fmt::format("1970-01-01 00:00:0{}Z", row.at_ms / 1000)}};
    expected += to_json_text(j) + "\n";
  }
  EXPECT_EQ(text, expected);
  EXPECT_EQ(file_mode(out), 0600u);

  // export does not create directories. The operating system's error 2, ENOENT, is passed on to
  // the user.
  r = vorn({"export", dir.file("no/such/dir/x.jsonl")});
  EXPECT_EQ(r.status, 1);
  EXPECT_TRUE(r.err.starts_with("Error: Os { code: 2, kind: NotFound, ")) << r.err;
}

TEST_F(AuditCommands, ReportShowsTheVerdictButSucceeds) {
  fill(2);
  auto r = vorn({"report"});
  EXPECT_EQ(r.status, 0);
  EXPECT_EQ(r.out, "vorn report: wrote 2 record(s) to vorn-audit.html (verify: OK)\n");
  const std::string page = read_file(dir.file("vorn-audit.html"));
  EXPECT_TRUE(page.starts_with("<!DOCTYPE html>\n"));
  EXPECT_NE(page.find("✓ Chain intact — 2 record(s) verified"), std::string::npos);
  EXPECT_NE(page.find(fmt::format("source: <code>{}</code> · 2 record(s)", db)), std::string::npos);
  EXPECT_EQ(file_mode(dir.file("vorn-audit.html")), 0600u);
  // Self-contained: nothing is loaded from elsewhere.
  EXPECT_EQ(page.find("<script"), std::string::npos);
  EXPECT_EQ(page.find("<link"), std::string::npos);
  EXPECT_EQ(page.find("src=\""), std::string::npos);

  if (find_program("sqlite3").empty()) return;
  // Row 2 was stored as denied, so this edit breaks its hash. The page must still be written, now
  // with the failure shown in place of the intact verdict.
  ASSERT_EQ(sqlite("UPDATE audit SET outcome = 'executed' WHERE id = 2").status, 0);
  r = vorn({"report", "r.html"});
  EXPECT_EQ(r.status, 0);
  EXPECT_EQ(r.out, "vorn report: wrote 2 record(s) to r.html (verify: FAILED)\n");
  EXPECT_NE(read_file(dir.file("r.html")).find("✕ Tampering detected — audit record 2 tampered: hash mismatch"),
            std::string::npos);
}

TEST_F(AuditCommands, AnchorTwiceAndTheUnkeyedNote) {
  auto rows = fill(3);
  const std::string note =
      "vorn: note — the anchor is UNKEYED (SHA-256). Set VORN_ANCHOR_KEY (Ed25519, auditor-verifiable) or "
      "VORN_AUDIT_KEY (HMAC) for a forgery-resistant anchor.\n";
  auto r = vorn({"anchor"});
  EXPECT_EQ(r.status, 0);
  EXPECT_EQ(r.out, fmt::format("vorn anchor: wrote anchor #1 (sha256, count=3, head={}…, key=unkeyed) to {}.anchors\n",
                               rows[2].hash.substr(0, 16), db));
  // The note goes to standard error and the status stays 0, so output that is piped on holds only
  // the result line.
  EXPECT_EQ(r.err, note);
  EXPECT_EQ(file_mode(db + ".anchors"), 0600u);

  env["VORN_ANCHOR_KEY"] = "";  // set, even empty: no note
  // The log has not grown, yet a second anchor is written, with the same count of 3 and the next
  // number.
  r = vorn({"anchor"});
  EXPECT_EQ(r.status, 0);
  EXPECT_TRUE(r.out.starts_with("vorn anchor: wrote anchor #2 (sha256, count=3, ")) << r.out;
  EXPECT_EQ(r.err, "");
  auto lines = AnchorFile(db + ".anchors").read_lines().value();
  ASSERT_EQ(lines.size(), 2u);
  // Anchors form a chain of their own: each one after the first carries the signature value of the
  // anchor before it.
  EXPECT_EQ(parse_anchor_line(lines[1])->prev, parse_anchor_line(lines[0])->sig);
}

TEST_F(AuditCommands, ConcurrentAnchorsGetDistinctSequenceNumbers) {
  fill(3);
  constexpr int kProcs = 6;
  std::vector<pid_t> kids;
  // The processes compete for the same anchor file. Reading the last number and appending the next
  // anchor must happen as one step across processes; otherwise two of them could both find an
  // empty file and both write #1.
  for (int i = 0; i < kProcs; ++i) {
    const pid_t pid = ::fork();
    ASSERT_GE(pid, 0);
    // The child must leave through _exit. Returning would run the fixture's destructors and the
    // rest of the tests a second time, in a copy of the parent.
    if (pid == 0) {
      auto r = vorn({"anchor"});
      ::_exit(r.status);
    }
    kids.push_back(pid);
  }
  for (pid_t pid : kids) {
    int status = 0;
    ASSERT_EQ(::waitpid(pid, &status, 0), pid);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
  }
  auto lines = AnchorFile(db + ".anchors").read_lines().value();
  ASSERT_EQ(lines.size(), static_cast<size_t>(kProcs));
  // Lines in file order must carry 1 to 6, which rules out duplicates, gaps and anchors written
  // out of turn.
  for (int i = 0; i < kProcs; ++i) EXPECT_EQ(parse_anchor_line(lines[i])->seq, static_cast<uint64_t>(i + 1));
  auto v = vorn({"verify"});
  EXPECT_EQ(v.status, 0) << v.err;
  EXPECT_NE(v.out.find(fmt::format("head matches anchor #{} (count=3,", kProcs)), std::string::npos) << v.out;
}

TEST_F(AuditCommands, ExportNarrowsAnExistingFile) {
  fill(1);
  const std::string out = dir.file("open.jsonl");
  // The file exists with other content and, after the chmod, is readable by everyone. The export
  // must replace the content and also reduce the mode, since opening an existing file for writing
  // leaves its mode as it was.
  vorn::testing::write_file(out, "old content that is longer than the export\n");
  ::chmod(out.c_str(), 0644);
  auto r = vorn({"export", out});
  EXPECT_EQ(r.status, 0);
  EXPECT_EQ(file_mode(out), 0600u);
  const std::string text = read_file(out);
  // One record gives one line. Any rest of the old text, which ended in a newline, would add to
  // this count or change the start checked below.
  EXPECT_EQ(std::count(text.begin(), text.end(), '\n'), 1);
  EXPECT_TRUE(text.starts_with("{\"at_ms\":1000,"));
}

TEST_F(AuditCommands, KeygenSignedAnchorsAndAuditorVerification) {
  fill(2);
  auto k = vorn({"anchor-keygen", "op.key"});
  ASSERT_EQ(k.status, 0) << k.err;
  // Both key files hold the 32 raw bytes. The hex form, 64 digits, appears only in the printed
  // text, ready to be used as VORN_ANCHOR_PUBKEY.
  const std::string pub = read_file(dir.file("op.key.pub"));
  ASSERT_EQ(pub.size(), 32u);
  const std::string pk_hex = hex_encode(pub);
  EXPECT_EQ(k.out, fmt::format("vorn anchor-keygen: wrote Ed25519 secret to op.key (0600 — keep private) and public "
                               "to op.key.pub\n"
                               "  public key (hex): {}\n"
                               "  operator signs:   VORN_ANCHOR_KEY_FILE=op.key vorn anchor\n"
                               "  auditor verifies: VORN_ANCHOR_PUBKEY={} vorn verify\n",
                               pk_hex, pk_hex));
  EXPECT_EQ(k.err, "");
  EXPECT_EQ(file_mode(dir.file("op.key")), 0600u);
  EXPECT_EQ(read_file(dir.file("op.key")).size(), 32u);

  // A second run refuses and changes nothing.
  const std::string secret = read_file(dir.file("op.key"));
  auto again = vorn({"anchor-keygen", "op.key"});
  EXPECT_EQ(again.status, 1);
  EXPECT_EQ(again.out, "");
  // Replacing the secret would leave the operator unable to sign with the key whose public half
  // auditors already hold, so an existing file stops the command.
  EXPECT_EQ(again.err, "vorn anchor-keygen: refusing to overwrite existing op.key\n");
  EXPECT_EQ(read_file(dir.file("op.key")), secret);
  EXPECT_EQ(read_file(dir.file("op.key.pub")), pub);

  // From here the test acts as the operator, who has the secret. A signed anchor brings no note
  // about unkeyed anchors, so standard error is empty.
  env["VORN_ANCHOR_KEY_FILE"] = "op.key";
  auto a = vorn({"anchor"});
  ASSERT_EQ(a.status, 0) << a.err;
  EXPECT_TRUE(a.out.starts_with("vorn anchor: wrote anchor #1 (ed25519, count=2, ")) << a.out;
  EXPECT_EQ(a.err, "");

  // Now it acts as the auditor: the secret is taken away and the public key is enough to check the
  // anchor.
  env.erase("VORN_ANCHOR_KEY_FILE");
  env["VORN_ANCHOR_PUBKEY"] = pk_hex;
  auto v = vorn({"verify"});
  EXPECT_EQ(v.status, 0) << v.err;
  EXPECT_EQ(v.out, ok_line(2) + fmt::format("vorn verify: anchor OK (ed25519) — head matches anchor #1 (count=2, "
                                            "{}.anchors)\n",
                                            db));
  // The public key alone cannot sign.
  auto refused = vorn({"anchor"});
  EXPECT_EQ(refused.status, 1);
  EXPECT_EQ(refused.err,
            "Error: \"no Ed25519 signing key configured — cannot create anchors (set VORN_ANCHOR_KEY)\"\n");
  // Without the public key the scheme no longer matches.
  env.erase("VORN_ANCHOR_PUBKEY");
  v = vorn({"verify"});
  EXPECT_EQ(v.status, 1);
  // With no key set the expected scheme falls back to sha256. An ed25519 anchor then counts as a
  // failure and is not passed over as unchecked.
  EXPECT_EQ(v.err, "vorn verify: ANCHOR CHECK FAILED — anchor log: at seq 1 — anchor scheme 'ed25519' does not match "
                   "the configured 'sha256' key\n");
}

TEST_F(AuditCommands, KeygenNeverWritesThroughALink) {
  // The link points to a file that does not exist. A check that follows links would find nothing
  // there and the secret would be written to the target, so the link itself has to count as an
  // existing file.
  ASSERT_EQ(::symlink(dir.file("elsewhere").c_str(), dir.file("link.key").c_str()), 0);
  auto r = vorn({"anchor-keygen", "link.key"});
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(r.err, "vorn anchor-keygen: refusing to overwrite existing link.key\n");
  EXPECT_FALSE(std::filesystem::exists(dir.file("elsewhere")));

  // Only the public half exists this time. The command must refuse without leaving a new secret
  // behind, because that secret would not belong to the public key beside it.
  vorn::testing::write_file(dir.file("p.key.pub"), "keep");
  r = vorn({"anchor-keygen", "p.key"});
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(r.err, "vorn anchor-keygen: refusing to overwrite existing p.key.pub\n");
  EXPECT_FALSE(std::filesystem::exists(dir.file("p.key")));
  EXPECT_EQ(read_file(dir.file("p.key.pub")), "keep");

  r = vorn({"anchor-keygen"});
  EXPECT_EQ(r.status, 0);
  EXPECT_EQ(read_file(dir.file("vorn-anchor.key")).size(), 32u);
}

TEST_F(AuditCommands, TamperTestWorksOnAPrivateCopy) {
  auto r = vorn({"tamper-test"});
  EXPECT_EQ(r.status, 0);
  // With no row to edit there is nothing to show; this is reported as ok with tampered false, not
  // as a failure.
  EXPECT_EQ(r.out, "{\"error\":\"audit log is empty — run the mission first\",\"ok\":true,\"tampered\":false}\n");

  fill(4);  // the newest row reads deny/denied
  const std::string before = read_file(db);
  r = vorn({"tamper-test"});
  EXPECT_EQ(r.status, 0);
  // The newest row is changed from deny/denied to allow/executed in the copy, and verify then
  // fails on it. Here ok means that the edit was detected.
  EXPECT_EQ(r.out,
            "{\"count_before\":4,\"edited_id\":4,\"message\":\"TAMPERING DETECTED — audit record 4 tampered: hash "
            "mismatch\",\"now\":\"allow/executed\",\"ok\":true,\"tampered\":true,\"was\":\"deny/denied\"}\n");
  EXPECT_EQ(r.err, "");
  // The configured log is untouched.
  EXPECT_EQ(vorn({"verify"}).out, ok_line(4));
  // Index 3 is the row with id 4, the one edited in the copy; in the log itself it still reads
  // deny.
  EXPECT_EQ(AuditLog::open(db, std::nullopt).value().records().value()[3].decision, "deny");

  // A newest row that already reads allow/executed: the edit changes nothing.
  {
    auto log = AuditLog::open(db, std::nullopt).value();
    ASSERT_TRUE(log.append({"read_file", "allow", "executed", "", "", 9}));
  }
  r = vorn({"tamper-test"});
  EXPECT_EQ(r.status, 0);
  // The edit writes the values that row 5 already has, so its hash still fits and verify passes.
  // The command reports ok false but exits with 0, so the result must be read from the JSON.
  EXPECT_EQ(r.out,
            "{\"count\":5,\"edited_id\":5,\"message\":\"verify unexpectedly passed — tampering NOT detected\","
            "\"ok\":false,\"tampered\":true}\n");
}

TEST_F(AuditCommands, TamperTestOnAKeyedLogNeedsTheKey) {
  fill(2, hex_decode(kKeyHex));
  // The log has to be opened before there is anything to edit, so a missing key stops the command
  // with the same error as verify.
  auto r = vorn({"tamper-test"});
  EXPECT_EQ(r.status, 1);
  EXPECT_TRUE(r.err.starts_with("Error: \"this audit log is keyed")) << r.err;
  env["VORN_AUDIT_KEY"] = kKeyHex;
  r = vorn({"tamper-test"});
  EXPECT_EQ(r.status, 0);
  EXPECT_NE(r.out.find("\"ok\":true,\"tampered\":true"), std::string::npos) << r.out;
}

TEST_F(AuditCommands, WarningsOfUnusableSettings) {
  // An invalid key is dropped with a warning and the run goes on as if none were set. This log is
  // new and unkeyed, so it opens and verifies; a log already keyed would be refused.
  env["VORN_AUDIT_KEY"] = "xyz";
  env["VORN_AUDIT_ANCHOR_URL"] = "https://a.example";
  auto r = vorn({"verify"});
  EXPECT_EQ(r.status, 0);
  EXPECT_EQ(r.out, ok_line(0));
  // Opening the store and loading the anchor keys each read the audit key.
  EXPECT_EQ(r.err,
            "vorn: VORN_AUDIT_KEY is not valid hex; ignoring\n"
            "vorn: VORN_AUDIT_KEY is not valid hex; ignoring\n"
            "vorn: VORN_AUDIT_ANCHOR_URL=https://a.example ignored — built without --features net; using the local "
            "anchor file only.\n");
}

}  // namespace
}  // namespace vorn::audit
