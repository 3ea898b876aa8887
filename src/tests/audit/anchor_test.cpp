/*
 * Checks the chain of anchors that pins an audit log's row count and head hash at given moments.
 * The fixture fills an in-memory log, `create_anchor` appends a signed line to a file in a
 * temporary directory, and `verify_anchors` checks that file against the log's rows. The tests
 * then alter the rows, the lines or the keys and compare the exact error text, so a reworded
 * message fails here. The last two tests need no log: they give the line parser and the file
 * reader bad input directly.
 */
#include "audit/anchor.hpp"

#include <fmt/format.h>
#include <gtest/gtest.h>

#include "audit/digest.hpp"
#include "common/json_text.hpp"
#include "tests/audit/test_util.hpp"

namespace vorn::audit {
namespace {

using vorn::testing::read_file;
using vorn::testing::TempDir;
using vorn::testing::write_file;

// Repeats one byte over the whole seed, so a signer is the same on every run and differs between
// values. The argument is a byte value: `seed_of(7)` is not `seed_of('7')`.
Seed seed_of(char c) {
  Seed s;
  s.fill(static_cast<unsigned char>(c));
  return s;
}

// A log of `n` rows in memory and its rows.
struct MemLog {
  AuditLog log = AuditLog::open(":memory:", std::nullopt).value();
  std::vector<AuditRow> rows() { return log.records().value(); }
  // A failed ASSERT leaves only this function, not the calling test. The last field restarts at 0
  // on each call, so it repeats when a test adds rows twice.
  void add(int n) {
    for (int i = 0; i < n; ++i) ASSERT_TRUE(log.append({"read_file", "allow", "executed", "", "", i}));
  }
};

class AnchorTest : public ::testing::Test {
 protected:
  TempDir dir;
  // Declared after `dir`, whose path it needs when it is initialised.
  AnchorFile file{dir.file("a.anchors")};
  MemLog mem;

  // Takes count and head from the log as it stands, so the anchor matches the rows of that moment.
  // On failure it records the error and returns a default record, and the test goes on.
  AnchorRecord anchor(const AnchorKeys& keys, int64_t at_ms = 1000) {
    auto c = mem.log.count().value();
    auto a = create_anchor(keys, file, c.rows, c.head, "unkeyed", at_ms);
    EXPECT_TRUE(a) << (a ? "" : a.error().message());
    return a.value_or(AnchorRecord{});
  }
  // Reads the rows afresh on each call. Success becomes "ok", also when there is no anchor at all,
  // so a test that cares about that must call `verify_anchors` itself.
  std::string verify_error(const AnchorKeys& keys, std::string_view kd = "unkeyed") {
    auto rows = mem.rows();
    auto r = verify_anchors(keys, file, rows, kd);
    return r ? std::string("ok") : r.error().message();
  }
  std::vector<std::string> lines() { return file.read_lines().value(); }
  void set_lines(const std::vector<std::string>& ls) {
    std::string s;
    for (auto& l : ls) s += l + "\n";
    write_file(file.path(), s);
  }
};

TEST_F(AnchorTest, NoFileMeansNoAnchorAndTheFirstAnchorStartsTheChain) {
  auto rows = mem.rows();
  auto none = verify_anchors(AnchorKeysAudit{}, file, rows, "unkeyed");
  ASSERT_TRUE(none);
  // The outer result says nothing went wrong, the inner one that nothing was anchored.
  EXPECT_FALSE(none->has_value());

  auto a = anchor(AnchorKeysAudit{});
  EXPECT_EQ(a.seq, 1u);
  EXPECT_EQ(a.prev, "");
  EXPECT_EQ(a.count, 0u);
  EXPECT_EQ(a.head, "");
  EXPECT_EQ(a.scheme, "sha256");
  EXPECT_EQ(a.key_fpr, "unkeyed");
  EXPECT_EQ(vorn::testing::file_mode(file.path()), 0600u);
  // Pins the exact bytes: keys in alphabetical order, no spaces, a newline at the end. The digest
  // covers seq, count, head, key_fpr, at_ms, prev and scheme joined by 0x1F; empty head and prev
  // leave two separators side by side. The literals are split because "\x1F0" would be read as one
  // longer escape.
  EXPECT_EQ(read_file(file.path()),
            "{\"at_ms\":1000,\"count\":0,\"head\":\"\",\"key_fpr\":\"unkeyed\",\"prev\":\"\",\"scheme\":\"sha256\","
            "\"seq\":1,\"sig\":\"" + sha256_hex("1\x1F" "0\x1F\x1Funkeyed\x1F" "1000\x1F\x1Fsha256") + "\"}\n");

  // An anchor over an empty log still verifies once rows are appended.
  mem.add(3);
  rows = mem.rows();
  auto ok = verify_anchors(AnchorKeysAudit{}, file, rows, "unkeyed");
  ASSERT_TRUE(ok);
  ASSERT_TRUE(ok->has_value());
  EXPECT_EQ((*ok)->seq, 1u);
  EXPECT_EQ((*ok)->count, 0u);
}

// The log keeps growing over the three passes while the anchor file starts anew, so the second
// anchor covers 4, 8 and then 12 rows.
TEST_F(AnchorTest, AnchorsChainAndEachSchemeVerifies) {
  const AuditKey key(16, 'q');
  const AnchorKeys schemes[] = {AnchorKeysAudit{}, AnchorKeysAudit{key}, anchor_signer_from_seed(seed_of(7))};
  const char* names[] = {"sha256", "hmac", "ed25519"};
  for (int s = 0; s < 3; ++s) {
    std::remove(file.path().c_str());
    mem.add(2);
    auto a1 = anchor(schemes[s]);
    mem.add(2);
    auto a2 = anchor(schemes[s]);
    EXPECT_EQ(a1.scheme, names[s]);
    EXPECT_EQ(a2.seq, 2u);
    EXPECT_EQ(a2.prev, a1.sig);
    // An Ed25519 signature is 64 bytes, so 128 hex digits; SHA-256 and HMAC give 32 bytes, so 64.
    EXPECT_EQ(a2.sig.size(), s == 2 ? 128u : 64u);
    auto rows = mem.rows();
    auto ok = verify_anchors(schemes[s], file, rows, "unkeyed");
    ASSERT_TRUE(ok) << names[s] << ": " << ok.error().message();
    EXPECT_EQ((*ok)->scheme, names[s]);
    EXPECT_EQ((*ok)->seq, 2u);
    EXPECT_EQ((*ok)->count, rows.size());
  }
}

TEST_F(AnchorTest, PublicKeyOnlyCannotCreateButVerifies) {
  auto signer = anchor_signer_from_seed(seed_of(9));
  mem.add(1);
  anchor(signer);
  const AnchorKeys verifier = parse_ed25519_public_key(std::get<AnchorKeysEd25519>(signer).public_key).value();
  EXPECT_EQ(verify_error(verifier), "ok");
  // The refused call must leave the file byte for byte as it was.
  const std::string before = read_file(file.path());
  auto c = create_anchor(verifier, file, 1, "h", "unkeyed", 5);
  ASSERT_FALSE(c);
  EXPECT_EQ(c.error().message(), "no Ed25519 signing key configured — cannot create anchors (set VORN_ANCHOR_KEY)");
  EXPECT_EQ(read_file(file.path()), before);
}

TEST_F(AnchorTest, TruncationRewritingAndKeyChangesAreFound) {
  mem.add(4);
  anchor(AnchorKeysAudit{});
  // Rows and anchor still agree; only the log's key fingerprint differs, and that alone must fail.
  EXPECT_EQ(verify_error(AnchorKeysAudit{}, "abc"),
            "anchor was made under a different audit key (anchored 'unkeyed', log 'abc')");

  auto rows = mem.rows();
  std::vector<AuditRow> cut(rows.begin(), rows.begin() + 2);
  auto t = verify_anchors(AnchorKeysAudit{}, file, cut, "unkeyed");
  ASSERT_FALSE(t);
  EXPECT_EQ(t.error().message(), "audit truncated: 4 records anchored at seq 1, only 2 present");

  // The count still fits, so the head comparison has to find this: index 3 is record #4, whose
  // hash the anchor holds as its head.
  rows[3].hash = std::string(64, 'a');
  auto w = verify_anchors(AnchorKeysAudit{}, file, rows, "unkeyed");
  ASSERT_FALSE(w);
  EXPECT_EQ(w.error().message(), "audit history rewritten: record #4 no longer matches the anchored head (seq 1)");
}

TEST_F(AnchorTest, EditedAnchorLinesFailAtTheirLine) {
  const AnchorKeys ed = anchor_signer_from_seed(seed_of(3));
  for (const bool use_ed : {false, true}) {
    std::remove(file.path().c_str());
    const AnchorKeys& keys = use_ed ? ed : AnchorKeys(AnchorKeysAudit{AuditKey(20, 'z')});
    mem.add(1);
    anchor(keys, 10);
    anchor(keys, 20);
    anchor(keys, 30);
    const auto original = lines();
    const char* bad_auth = use_ed ? "anchor signature is invalid" : "anchor authenticator mismatch";
    struct Edit {
      const char* field;
      json value;
      std::string expected;
    };
    // The first five edits leave the order and the links intact, so only the authenticator can
    // catch them. seq and prev are authenticated too, but their own messages show that order and
    // link are checked first.
    const Edit edits[] = {
        {"count", 99, fmt::format("anchor log: at seq 2 — {}", bad_auth)},
        {"head", "beef", fmt::format("anchor log: at seq 2 — {}", bad_auth)},
        {"key_fpr", "other", fmt::format("anchor log: at seq 2 — {}", bad_auth)},
        {"at_ms", 21, fmt::format("anchor log: at seq 2 — {}", bad_auth)},
        {"sig", std::string(use_ed ? 128 : 64, '0'), fmt::format("anchor log: at seq 2 — {}", bad_auth)},
        {"seq", 5, "anchor log: out-of-order seq at line 2 (got 5, expected 2)"},
        {"prev", "00", "anchor log: broken chain at seq 2 (prev mismatch)"},
    };
    for (const auto& e : edits) {
      // Starts from the untouched lines, so edits do not add up.
      auto ls = original;
      json j = parse_json(ls[1]).value();
      j[e.field] = e.value;
      ls[1] = to_json_text(j);
      set_lines(ls);
      EXPECT_EQ(verify_error(keys), e.expected) << e.field;
    }
    // Deleting a middle line breaks the order; deleting the newest does not.
    set_lines({original[0], original[2]});
    EXPECT_EQ(verify_error(keys), "anchor log: out-of-order seq at line 2 (got 3, expected 2)");
    set_lines({original[0], original[1]});
    EXPECT_EQ(verify_error(keys), "ok");
  }
}

// The message names the anchor's scheme first, then the configured one. `AnchorKeysAudit` counts
// as 'hmac' with a key and as 'sha256' without.
TEST_F(AnchorTest, SchemeMismatchesNameBothSides) {
  mem.add(1);
  anchor(anchor_signer_from_seed(seed_of(1)));
  EXPECT_EQ(verify_error(AnchorKeysAudit{AuditKey(16, 'k')}),
            "anchor log: at seq 1 — anchor scheme 'ed25519' does not match the configured 'hmac' key");
  EXPECT_EQ(verify_error(AnchorKeysAudit{}),
            "anchor log: at seq 1 — anchor scheme 'ed25519' does not match the configured 'sha256' key");
  std::remove(file.path().c_str());
  anchor(AnchorKeysAudit{AuditKey(16, 'k')});
  EXPECT_EQ(verify_error(anchor_signer_from_seed(seed_of(1))),
            "anchor log: at seq 1 — anchor scheme 'hmac' does not match the configured 'ed25519' key");
}

TEST_F(AnchorTest, SignatureHexCaseAndShape) {
  mem.add(1);
  const AnchorKeys ed = anchor_signer_from_seed(seed_of(4));
  anchor(ed);
  auto ls = lines();
  json j = parse_json(ls[0]).value();
  const std::string sig = j["sig"];
  // Replaces only the signature in the shared `j`, so each call is independent of the one before.
  auto with_sig = [&](const std::string& s) {
    j["sig"] = s;
    set_lines({to_json_text(j)});
    return verify_error(ed);
  };
  std::string upper = sig;
  for (auto& c : upper) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  // Ed25519 signatures are decoded from hex before the check, so letter case does not matter.
  EXPECT_EQ(with_sig(upper), "ok");
  EXPECT_EQ(with_sig("xyz"), "anchor log: at seq 1 — anchor signature is not hex");
  // Valid hex, but 2 bytes instead of 64.
  EXPECT_EQ(with_sig("abcd"), "anchor log: at seq 1 — anchor signature has the wrong length");

  // HMAC and SHA-256 authenticators are compared as text.
  std::remove(file.path().c_str());
  anchor(AnchorKeysAudit{});
  j = parse_json(lines()[0]).value();
  std::string mac = j["sig"];
  for (auto& c : mac) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  j["sig"] = mac;
  set_lines({to_json_text(j)});
  EXPECT_EQ(verify_error(AnchorKeysAudit{}), "anchor log: at seq 1 — anchor authenticator mismatch");
}

TEST_F(AnchorTest, LegacyMacKeyBlankLinesAndCrLf) {
  mem.add(1);
  anchor(AnchorKeysAudit{AuditKey(16, 'k')});
  anchor(AnchorKeysAudit{AuditKey(16, 'k')});
  auto ls = lines();
  // Turns the second line into the older form. Its authenticator was made with scheme "hmac", so
  // it still matches once the missing scheme is read as that.
  json j = parse_json(ls[1]).value();
  j["mac"] = j["sig"];
  j.erase("sig");
  j.erase("scheme");  // read as "hmac"
  write_file(file.path(), "\n  \n" + ls[0] + "\r\n\t\n" + to_json_text(j) + "\r\n\n");
  EXPECT_EQ(verify_error(AnchorKeysAudit{AuditKey(16, 'k')}), "ok");
  // Blank and whitespace-only lines are dropped, leaving the two anchors.
  EXPECT_EQ(lines().size(), 2u);
  // The next anchor continues from the last line.
  auto a3 = anchor(AnchorKeysAudit{AuditKey(16, 'k')});
  EXPECT_EQ(a3.seq, 3u);
  EXPECT_EQ(a3.prev, j["mac"].get<std::string>());
}

// The first bad field in the order seq, count, at_ms decides the error. 1.0 and 1e2 are whole
// numbers but written as floats, so they are refused; 18446744073709551616 and 9223372036854775808
// are each one past their type's largest value.
TEST(AnchorLine, FieldsAreCheckedInOrder) {
  struct Case {
    const char* line;
    const char* error;
  };
  const Case cases[] = {
      {"not json", "anchor: line is not valid JSON"},
      {"[1]", "anchor: missing/!u64 seq"},
      {"{}", "anchor: missing/!u64 seq"},
      {R"({"seq":"1"})", "anchor: missing/!u64 seq"},
      {R"({"seq":-1})", "anchor: missing/!u64 seq"},
      {R"({"seq":1.0})", "anchor: missing/!u64 seq"},
      {R"({"seq":1e2})", "anchor: missing/!u64 seq"},
      {R"({"seq":18446744073709551616})", "anchor: missing/!u64 seq"},
      {R"({"seq":1})", "anchor: missing/!u64 count"},
      {R"({"seq":1,"count":2})", "anchor: missing/!i64 at_ms"},
      {R"({"seq":1,"count":2,"at_ms":9223372036854775808})", "anchor: missing/!i64 at_ms"},
      {R"({"seq":1,"count":2,"at_ms":1.5})", "anchor: missing/!i64 at_ms"},
  };
  for (const auto& c : cases) {
    auto r = parse_anchor_line(c.line);
    ASSERT_FALSE(r) << c.line;
    EXPECT_EQ(r.error().message(), c.error) << c.line;
  }
  // The extreme values themselves are accepted. Missing text fields are no parse error: scheme
  // falls back to "hmac", head and sig to empty.
  auto ok = parse_anchor_line(R"({"seq":18446744073709551615,"count":0,"at_ms":-9223372036854775808})");
  ASSERT_TRUE(ok);
  EXPECT_EQ(ok->seq, UINT64_MAX);
  EXPECT_EQ(ok->at_ms, INT64_MIN);
  EXPECT_EQ(ok->scheme, "hmac");
  EXPECT_EQ(ok->head, "");
  EXPECT_EQ(ok->sig, "");
}

// The byte 0xff never occurs in UTF-8. Creating fails as well, since a new anchor continues from
// the last line of the file.
TEST(AnchorFileTest, InvalidUtf8IsAnError) {
  TempDir dir;
  write_file(dir.file("a"), "\xff\n");
  AnchorFile f(dir.file("a"));
  EXPECT_FALSE(f.read_lines());
  EXPECT_FALSE(create_anchor(AnchorKeysAudit{}, f, 0, "", "unkeyed", 0));
}

}  // namespace
}  // namespace vorn::audit
