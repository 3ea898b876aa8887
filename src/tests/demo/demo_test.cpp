// The demonstrations and missions run as processes: golden transcripts and
// NDJSON streams (run-dependent fields masked), the scratch directory's
// privacy, the audit trails checked by `vorn verify` and by the independent
// Python verifier, and the command line's usage errors.
#include <gtest/gtest.h>

#include <dirent.h>
#include <sys/stat.h>
#include <unistd.h>

#include <regex>

#include "common/json_text.hpp"
#include "demo/mission.hpp"
#include "tests/audit/test_util.hpp"
#include "workflow/workflow.hpp"

namespace vorn::demo {
namespace {

using vorn::testing::find_program;
using vorn::testing::ProcResult;
using vorn::testing::read_file;
using vorn::testing::run_process;
using vorn::testing::TempDir;

// The operator key of every scratch log, as VORN_AUDIT_KEY wants it.
std::string operator_key_hex() {
  std::string hex;
  static const char* digits = "0123456789abcdef";
  // Each byte becomes two lowercase digits, high half first: `v` is 0x76 and gives `76`. The
  // unsigned type keeps both indexes within 0 to 15.
  for (unsigned char c : std::string("vorn-trial-signing-phrases-LOCAL-TRY-ONLY")) {
    hex += digits[c >> 4];
    hex += digits[c & 15];
  }
  return hex;
}

// TMPDIR points into the test's own directory, so that scratch directories appear where
// scratch_dirs can find them. emplace does not replace an existing key, so a caller that passes
// VORN_AUDIT_DB keeps its value and the others get the entry without one.
ProcResult vorn(const TempDir& tmp, const std::vector<std::string>& words,
                std::map<std::string, std::optional<std::string>> env = {}) {
  std::vector<std::string> argv = {VORN_EXE};
  argv.insert(argv.end(), words.begin(), words.end());
  env.emplace("TMPDIR", tmp.path());
  env.emplace("VORN_AUDIT_DB", std::nullopt);
  return run_process(argv, env);
}

// The one scratch directory whose name starts with `prefix` under `dir`.
std::vector<std::string> scratch_dirs(const std::string& dir, const std::string& prefix) {
  std::vector<std::string> found;
  // The prefix test is plain: `vorn-demo-` also matches names that begin with
  // `vorn-demo-workflow-`, so a test that counts directories should not run both commands under
  // one TMPDIR.
  for (const auto& e : std::filesystem::directory_iterator(dir))
    if (e.path().filename().string().rfind(prefix, 0) == 0) found.push_back(e.path().string());
  // Directory iteration has no defined order; sorting makes the result repeatable.
  std::sort(found.begin(), found.end());
  return found;
}

// Compares with the golden file; VORN_UPDATE_GOLDEN=1 rewrites it instead.
void expect_golden(const std::string& actual, const std::string& name) {
  const std::string path = std::string(VORN_SOURCE_DIR) + "/src/tests/demo/golden/" + name;
  // In update mode nothing is compared and the test passes whatever the output was, so the
  // rewritten files have to be read before they are kept.
  if (const char* u = std::getenv("VORN_UPDATE_GOLDEN"); u && std::string(u) == "1") {
    vorn::testing::write_file(path, actual);
    return;
  }
  EXPECT_EQ(actual, read_file(path)) << name;
}

void replace_all(std::string& s, const std::string& from, const std::string& to) {
  // The search resumes after the inserted text, so a replacement that contains `from` is not
  // replaced again. `from` must not be empty, because an empty string is found at every position
  // and the loop would not end.
  for (size_t pos = 0; (pos = s.find(from, pos)) != std::string::npos; pos += to.size()) s.replace(pos, from.size(), to);
}

void expect_private(const std::string& dir) {
  struct stat st {};
  // lstat does not follow a link, so a link to a private directory fails the directory check
  // instead of passing on its target's mode.
  ASSERT_EQ(::lstat(dir.c_str(), &st), 0);
  EXPECT_TRUE(S_ISDIR(st.st_mode));
  EXPECT_EQ(st.st_mode & 0777, 0700u) << dir;
  EXPECT_EQ(st.st_uid, ::geteuid());
}

ProcResult vorn_verify(const TempDir& tmp, const std::string& db) {
  // The key is handed over as hex in VORN_AUDIT_KEY, and the key file entry is passed without a
  // value so that the two do not compete.
  return vorn(tmp, {"verify"}, {{"VORN_AUDIT_DB", db}, {"VORN_AUDIT_KEY", operator_key_hex()},
                                {"VORN_AUDIT_KEY_FILE", std::nullopt}});
}

ProcResult python_verify(const std::string& db) {
  // The script receives the same database and key as arguments and shares no code with the
  // program's own `verify`, so a mistake in one is not repeated by the other.
  return run_process({find_program("python3"), std::string(VORN_SOURCE_DIR) + "/src/tests/audit/verify_chain.py",
                      db, operator_key_hex()});
}

// Both verifiers accept the chain with `rows` records.
void expect_verifies(const TempDir& tmp, const std::string& db, int rows) {
  const auto v = vorn_verify(tmp, db);
  EXPECT_EQ(v.status, 0) << v.out << v.err;
  const auto p = python_verify(db);
  EXPECT_EQ(p.status, 0) << p.out << p.err;
  // The space after the number belongs to the match: without it, an expected count of 1 would also
  // accept `OK 11`.
  EXPECT_EQ(p.out.rfind("OK " + std::to_string(rows) + " ", 0), 0u) << p.out;
}

// The demo transcript with its run-dependent part (the scratch path) masked.
std::string masked_demo(std::string s, const std::string& scratch) {
  replace_all(s, scratch, "<scratch>");
  return s;
}

// Follows one run from its printed transcript to the files it leaves. The demo edits its own audit
// log at the end, so that log must fail verification, while the HTML page written earlier still
// reports an intact chain of 11 records.
TEST(Demo, TranscriptTrailViewerTamperAndAnchor) {
  TempDir tmp;
  const auto r = vorn(tmp, {"demo"});
  ASSERT_EQ(r.status, 0) << r.err;
  const auto dirs = scratch_dirs(tmp.path(), "vorn-demo-");
  ASSERT_EQ(dirs.size(), 1u);
  expect_private(dirs[0]);
  expect_private(dirs[0] + "/vorn-demo-workspace");
  // The scratch path differs from run to run, so it is masked before the comparison.
  expect_golden(masked_demo(r.out, dirs[0]), "demo.txt");
  EXPECT_EQ(read_file(dirs[0] + "/vorn-demo-workspace/out/result.txt"), "hello");

  // The viewer carries the verification computed before the tamper step.
  const std::string html = read_file(dirs[0] + "/vorn-demo-audit.html");
  EXPECT_NE(html.find("Chain intact — 11 record(s) verified"), std::string::npos);

  // The edited record is caught by both verifiers; the shortened anchor log
  // still self-verifies (only the anchor catches it).
  const auto v = vorn_verify(tmp, dirs[0] + "/vorn-demo-audit.db");
  EXPECT_NE(v.status, 0);
  // Output and error text are searched together, which leaves open the stream on which the finding
  // is printed.
  EXPECT_NE((v.out + v.err).find("audit record 11 tampered: hash mismatch"), std::string::npos) << v.out << v.err;
  EXPECT_EQ(python_verify(dirs[0] + "/vorn-demo-audit.db").status, 1);
  expect_verifies(tmp, dirs[0] + "/vorn-demo-anchor.db", 2);

  // A second run starts afresh in a directory of its own and prints the
  // same transcript.
  const auto again = vorn(tmp, {"demo"});
  ASSERT_EQ(again.status, 0) << again.err;
  const auto dirs2 = scratch_dirs(tmp.path(), "vorn-demo-");
  ASSERT_EQ(dirs2.size(), 2u);
  // The new directory's name may sort before or after the first one, so the second is whichever of
  // the two is not `dirs[0]`.
  const std::string second = dirs2[0] == dirs[0] ? dirs2[1] : dirs2[0];
  expect_golden(masked_demo(again.out, second), "demo.txt");
}

TEST(Demo, ScratchDirectoryIsNeverReusedThroughALink) {
  // A planted link where a fixed scratch name used to be is not followed:
  // every run writes into a fresh private directory of its own.
  TempDir tmp;
  TempDir elsewhere;
  ASSERT_EQ(::symlink(elsewhere.path().c_str(), (tmp.path() + "/vorn-demo-workspace").c_str()), 0);
  // The target `db` does not exist, so a program that opened this name for writing would create it
  // in `elsewhere`, and the emptiness check would then fail.
  ASSERT_EQ(::symlink((elsewhere.path() + "/db").c_str(), (tmp.path() + "/vorn-demo-audit.db").c_str()), 0);
  const auto r = vorn(tmp, {"demo"});
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_TRUE(std::filesystem::is_empty(elsewhere.path()));
}

TEST(DemoWorkflow, PaymentReleaseChartText) {
  const auto text = workflow::payment_release_chart();
  // Pins the exact byte length and the absence of a final newline, so even an edit of white space
  // in the chart shows up; the last check makes sure that the text still starts as a chart.
  EXPECT_EQ(text.size(), 592u);
  EXPECT_NE(text.back(), '\n');
  EXPECT_TRUE(workflow::start_chart(text).has_value());
}

TEST(DemoWorkflow, TranscriptAndVerifiedTrail) {
  TempDir tmp;
  // Both runs share one TMPDIR and must print the same text. The transcript is compared unmasked,
  // so it has to stay free of paths and other values that change between runs.
  for (int run = 0; run < 2; ++run) {
    const auto r = vorn(tmp, {"demo-workflow"});
    ASSERT_EQ(r.status, 0) << r.err;
    expect_golden(r.out, "demo_workflow.txt");
  }
  const auto dirs = scratch_dirs(tmp.path(), "vorn-demo-workflow-");
  // One directory per run: the second did not reuse the first, and each holds a complete log of 5
  // records.
  ASSERT_EQ(dirs.size(), 2u);
  for (const auto& d : dirs) {
    expect_private(d);
    expect_verifies(tmp, d + "/vorn-demo-workflow-audit.db", 5);
  }
}

// The NDJSON stream with its run-dependent values masked: paths and record
// hashes.
std::string masked_ndjson(const std::string& out, std::string* audit_db) {
  // Parses the stream line by line, masks the changing values and writes each object out again
  // with to_json_text, so the golden files hold that form and not necessarily the program's own
  // spacing.
  std::string masked;
  size_t start = 0;
  while (start < out.size()) {
    const size_t end = out.find('\n', start);
    auto j = parse_json(out.substr(start, end - start));
    EXPECT_TRUE(j.has_value());
    // A line that does not parse has already failed the test; returning the raw stream makes the
    // golden comparison show the real output.
    if (!j) return out;
    if (j->contains("audit_db")) {
      // The real path is handed to the caller before it is masked, since the caller needs it to
      // verify the log. A null pointer skips this.
      if (audit_db) *audit_db = (*j)["audit_db"];
      (*j)["audit_db"] = "<masked>";
    }
    if (j->contains("workspace")) (*j)["workspace"] = "<masked>";
    // Only the record hashes are masked, so the other fields of the audit records are compared
    // with the golden file.
    if ((*j)["kind"] == "audit")
      for (auto& rec : (*j)["records"]) {
        rec["hash"] = "<masked>";
      }
    masked += to_json_text(*j) + "\n";
    start = end + 1;
  }
  return masked;
}

// `lines` counts the NDJSON lines and `records` the rows in the audit log. In the table below each
// stream has three lines more than its log has records, for example 14 and 11.
struct MissionCase {
  std::vector<std::string> words;
  const char* golden;
  size_t lines;
  int records;
};

TEST(Mission, DefaultAndExamplesGoldenStreamsAndVerifiedTrails) {
  // Two rows reuse another row's golden file on purpose: unknown words after `--json` change
  // nothing, and when `--example` is given twice the first one counts.
  const MissionCase cases[] = {
      {{"--json"}, "mission_default.ndjson", 14, 11},
      {{"--json", "--verbose", "extra"}, "mission_default.ndjson", 14, 11},
      {{"--json", "--example", "tidy-folder"}, "mission_tidy-folder.ndjson", 6, 3},
      {{"--json", "--example", "tidy-folder", "--example", "review-code"}, "mission_tidy-folder.ndjson", 6, 3},
      {{"--json", "--example", "summarize-local"}, "mission_summarize-local.ndjson", 5, 2},
      {{"--json", "--example", "review-code"}, "mission_review-code.ndjson", 5, 2},
      {{"--json", "--example", "approve-payment"}, "mission_approve-payment.ndjson", 8, 5},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.golden);
    TempDir tmp;
    std::vector<std::string> words = {"mission"};
    words.insert(words.end(), c.words.begin(), c.words.end());
    const auto r = vorn(tmp, words);
    ASSERT_EQ(r.status, 0) << r.err;
    // Counting newlines also requires the last line to be terminated.
    EXPECT_EQ(std::count(r.out.begin(), r.out.end(), '\n'), static_cast<long>(c.lines));
    std::string db;
    expect_golden(masked_ndjson(r.out, &db), c.golden);
    ASSERT_FALSE(db.empty());
    // The log must lie under this test's TMPDIR; its parent is then checked as the mission's
    // private directory.
    EXPECT_EQ(db.rfind(tmp.path() + "/", 0), 0u) << db;
    expect_private(std::filesystem::path(db).parent_path().string());
    expect_verifies(tmp, db, c.records);
  }
}

TEST(Mission, ConfiguredAuditLogIsLeftUntouched) {
  TempDir tmp;
  const std::string configured = tmp.file("operator-audit.db");
  // The text is not a database at all, so opening it as a log or appending to it would either fail
  // or change the content compared below.
  vorn::testing::write_file(configured, "real sessions live here");
  for (const char* example : {"", "tidy-folder"}) {
    std::vector<std::string> words = {"mission", "--json"};
    // The empty string stands for the default mission and adds no `--example`.
    if (*example) words.insert(words.end(), {"--example", example});
    const auto r = vorn(tmp, words, {{"VORN_AUDIT_DB", configured}});
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(read_file(configured), "real sessions live here");
    // The first line of the stream carries the path of the log that the mission really uses.
    auto meta = parse_json(r.out.substr(0, r.out.find('\n')));
    ASSERT_TRUE(meta);
    const std::string db = (*meta)["audit_db"];
    EXPECT_NE(db, configured);
    // The notice on stderr must name that same path and be the only thing printed there.
    EXPECT_EQ(r.err, "vorn mission: VORN_AUDIT_DB is left untouched; this mission's audit log is " + db + "\n");
  }
}

TEST(Mission, UsageErrors) {
  const std::string usage =
      "vorn mission: use `vorn mission --json [--example <name>]` (structured NDJSON for the Vorn mission console)\n";
  const std::string needs =
      "vorn mission: --example needs a name (tidy-folder | summarize-local | approve-payment | review-code)\n";
  // The name is echoed as given. Examples are matched exactly, so `Tidy-Folder` and a trailing
  // space are both unknown.
  auto unknown = [](const std::string& n) {
    return "vorn mission: unknown example '" + n +
           "' (use: tidy-folder | summarize-local | approve-payment | review-code)\n";
  };
  const std::pair<std::vector<std::string>, std::string> cases[] = {
      {{}, usage},
      {{"--example", "tidy-folder", "--json"}, usage},
      {{"--JSON"}, usage},
      {{"--json", "--example"}, needs},
      {{"--json", "--example", "Tidy-Folder"}, unknown("Tidy-Folder")},
      {{"--json", "--example", "tidy-folder "}, unknown("tidy-folder ")},
  };
  for (const auto& [words, message] : cases) {
    TempDir tmp;
    std::vector<std::string> argv = {"mission"};
    argv.insert(argv.end(), words.begin(), words.end());
    const auto r = vorn(tmp, argv);
    EXPECT_EQ(r.status, 2) << message;
    EXPECT_EQ(r.err, message);
    EXPECT_EQ(r.out, "");
    // Refusal has to come before any scratch directory is created, so a mistyped command leaves
    // nothing behind.
    EXPECT_TRUE(std::filesystem::is_empty(tmp.path())) << message;
  }
}

TEST(Mission, ReasonExcerpt) {
  std::string two_hundred, two_hundred_one, wide;
  for (int i = 0; i < 200; ++i) two_hundred += 'a';
  two_hundred_one = two_hundred + "b";
  for (int i = 0; i < 250; ++i) wide += "é";
  std::string wide_cut;
  for (int i = 0; i < 200; ++i) wide_cut += "é";
  // Line breaks become spaces one for one, so `\r\n` gives two. White space at the ends, the
  // no-break space included, is removed before the length is measured, which is why 200 letters
  // with padding stay whole. The limit is 200 characters, not bytes: 250 two-byte `é` are cut to
  // 200 of them plus the ellipsis.
  const std::pair<std::string, std::string> cases[] = {
      {"exit 0\r\nvorn-ok", "exit 0  vorn-ok"},
      {"  \u00a0padded\n", "padded"},
      {" \n\t ", ""},
      {"  " + two_hundred + "  ", two_hundred},
      {two_hundred_one, two_hundred + "…"},
      {wide, wide_cut + "…"},
  };
  for (const auto& [in, want] : cases) EXPECT_EQ(reason_excerpt(in), want) << in;
}

}  // namespace
}  // namespace vorn::demo
