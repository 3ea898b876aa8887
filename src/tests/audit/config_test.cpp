/*
 * Checks how environment variables turn into the audit database path, the anchor path, the keys
 * and an opened store. Each test sets variables through the fixture, calls the loaders and
 * compares the returned value, often together with the exact text on standard error, because an
 * unusable key setting is warned about and skipped instead of returned as an error. The process
 * environment is the state shared by all of this, and within a test later steps often build on
 * variables left set by earlier ones, so the order of the steps matters. Key files and databases
 * live in the fixture's temporary directory.
 */
#include "audit/audit_config.hpp"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>

#include <fmt/format.h>

#include "audit/digest.hpp"
#include "tests/audit/test_util.hpp"

namespace vorn::audit {
namespace {

using vorn::testing::TempDir;
using vorn::testing::write_file;

// A variable that a test sets must be listed here. One left out would keep its value for later
// tests, or let a value from the caller's shell change the results.
constexpr const char* kVars[] = {"VORN_AUDIT_DB",         "VORN_AUDIT_KEY",       "VORN_AUDIT_KEY_FILE",
                                 "VORN_AUDIT_ANCHORS",    "VORN_AUDIT_ANCHOR_URL", "VORN_ANCHOR_KEY",
                                 "VORN_ANCHOR_KEY_FILE",  "VORN_ANCHOR_PUBKEY",   "VORN_ANCHOR_PUBKEY_FILE"};

// Every test starts with the audit variables unset.
class AuditConfig : public ::testing::Test {
 protected:
  void SetUp() override {
    for (const char* v : kVars) ::unsetenv(v);
  }
  // Clearing again afterwards keeps the last test's values from reaching other suites run in the
  // same process.
  void TearDown() override { SetUp(); }
  // The final 1 lets a test replace a value it set earlier. `setenv` copies the string, so a
  // temporary may be passed for `v`.
  static void set(const char* k, const std::string& v) { ::setenv(k, v.c_str(), 1); }

  // Runs `f` and returns what it wrote on standard error.
  template <typename F>
  static std::string stderr_of(F&& f) {
    ::testing::internal::CaptureStderr();
    // A failed ASSERT inside `f` returns from `f` alone: the capture is still collected and the
    // test goes on after it.
    f();
    return ::testing::internal::GetCapturedStderr();
  }
  TempDir dir;
};

TEST_F(AuditConfig, DefaultsWithNothingSet) {
  EXPECT_EQ(audit_db_path(), "vorn-audit.db");
  EXPECT_EQ(anchors_path(), "vorn-audit.db.anchors");
  std::string err = stderr_of([] {
    EXPECT_EQ(load_audit_key(), std::nullopt);
    auto keys = load_anchor_keys();
    ASSERT_TRUE(std::holds_alternative<AnchorKeysAudit>(keys));
    // Having no key at all is still a valid result: the audit-key form with an empty `key`, and no
    // warning.
    EXPECT_FALSE(std::get<AnchorKeysAudit>(keys).key);
  });
  EXPECT_EQ(err, "");
}

TEST_F(AuditConfig, PathsFollowTheDatabase) {
  set("VORN_AUDIT_DB", " logs/a.db");
  EXPECT_EQ(audit_db_path(), " logs/a.db");  // not trimmed
  EXPECT_EQ(anchors_path(), " logs/a.db.anchors");
  set("VORN_AUDIT_ANCHORS", "x.anchors");
  EXPECT_EQ(anchors_path(), "x.anchors");
  set("VORN_AUDIT_DB", "\xff");  // not valid UTF-8: unset
  EXPECT_EQ(audit_db_path(), "vorn-audit.db");
}

TEST_F(AuditConfig, AuditKeyFromHex) {
  // No key with an empty warning means the value counts as unset. The hex check is reported ahead
  // of the length: 30 good digits (15 bytes) are "too short", while 31 digits, also too few, are
  // "not valid hex".
  struct Case {
    std::string value;
    std::optional<std::string> key;
    std::string warning;
  };
  // The explicit length is needed because the first byte is zero; without it the string would end
  // there and be empty.
  const std::string k16 = std::string("\x00\x11\x22\x33\x44\x55\x66\x77\x88\x99\xaa\xbb\xcc\xdd\xee\xff", 16);
  const Case cases[] = {
      {"00112233445566778899aabbccddeeff", k16, ""},
      {"00112233445566778899AABBCCDDEEFF", k16, ""},
      {" \t00112233445566778899aabbccddeeff\n", k16, ""},
      {"   ", std::nullopt, ""},
      {"00112233445566778899aabbccddee", std::nullopt,
       "vorn: VORN_AUDIT_KEY is too short (need ≥16 bytes / 32 hex chars); ignoring\n"},
      {"00112233445566778899aabbccddeef", std::nullopt, "vorn: VORN_AUDIT_KEY is not valid hex; ignoring\n"},
      {"00112233445566778899aabbccddeefg", std::nullopt, "vorn: VORN_AUDIT_KEY is not valid hex; ignoring\n"},
  };
  for (const auto& c : cases) {
    set("VORN_AUDIT_KEY", c.value);
    // Declared inside the loop so that a key from one case cannot pass for the result of the next.
    std::optional<AuditKey> got;
    EXPECT_EQ(stderr_of([&] { got = load_audit_key(); }), c.warning) << c.value;
    EXPECT_EQ(got, c.key) << c.value;
  }
}

TEST_F(AuditConfig, AuditKeyFileIsTheNextChoice) {
  write_file(dir.file("k16"), "0123456789abcdef");
  write_file(dir.file("k15"), "0123456789abcde");
  write_file(dir.file("knl"), "0123456789abcdef\n");
  std::optional<AuditKey> got;

  set("VORN_AUDIT_KEY", "zz");  // warned, then the file is read
  set("VORN_AUDIT_KEY_FILE", "  " + dir.file("k16") + " ");
  // The path was set with spaces around it and the file is still found, so this value is trimmed,
  // unlike VORN_AUDIT_DB.
  EXPECT_EQ(stderr_of([&] { got = load_audit_key(); }), "vorn: VORN_AUDIT_KEY is not valid hex; ignoring\n");
  EXPECT_EQ(got, std::optional<std::string>("0123456789abcdef"));
  ::unsetenv("VORN_AUDIT_KEY");

  set("VORN_AUDIT_KEY_FILE", dir.file("knl"));
  got = load_audit_key();
  EXPECT_EQ(got, std::optional<std::string>("0123456789abcdef\n"));  // byte for byte

  set("VORN_AUDIT_KEY_FILE", dir.file("k15"));
  EXPECT_EQ(stderr_of([&] { got = load_audit_key(); }),
            "vorn: VORN_AUDIT_KEY_FILE is too short (need ≥16 bytes); ignoring\n");
  EXPECT_EQ(got, std::nullopt);

  set("VORN_AUDIT_KEY_FILE", dir.file("missing"));
  EXPECT_EQ(stderr_of([&] { got = load_audit_key(); }),
            "vorn: cannot read VORN_AUDIT_KEY_FILE: No such file or directory; ignoring\n");
  EXPECT_EQ(got, std::nullopt);

  // A valid hex key wins; the file is not looked at.
  set("VORN_AUDIT_KEY", "00112233445566778899aabbccddeeff");
  // VORN_AUDIT_KEY_FILE still names the missing file, so any attempt to read it would show up as a
  // warning here.
  EXPECT_EQ(stderr_of([&] { got = load_audit_key(); }), "");
  EXPECT_EQ(got->size(), 16u);
}

TEST_F(AuditConfig, AnchorKeysPreferTheSeedThenThePublicKeyThenTheAuditKey) {
  Seed seed;
  seed.fill(5);
  const std::string seed_hex = hex_encode(seed);
  const PublicKey pk = ed25519_public_from_seed(seed);
  set("VORN_ANCHOR_KEY", seed_hex);
  set("VORN_ANCHOR_PUBKEY", "junk");
  AnchorKeys keys;
  // The junk public key draws no warning because a usable seed ends the search before it is
  // parsed.
  EXPECT_EQ(stderr_of([&] { keys = load_anchor_keys(); }), "");
  ASSERT_TRUE(std::holds_alternative<AnchorKeysEd25519>(keys));
  EXPECT_TRUE(std::get<AnchorKeysEd25519>(keys).signing);
  EXPECT_EQ(std::get<AnchorKeysEd25519>(keys).public_key, pk);

  // An unusable seed falls through to the seed file, then the public key.
  set("VORN_ANCHOR_KEY", "abcd");
  write_file(dir.file("seed"), std::string(reinterpret_cast<const char*>(seed.data()), 32));
  set("VORN_ANCHOR_KEY_FILE", dir.file("seed"));
  // "abcd" is valid hex but only 2 bytes, so the length is what gets reported. The public key is
  // still junk and still silent, since the seed file has settled the matter.
  EXPECT_EQ(stderr_of([&] { keys = load_anchor_keys(); }),
            "vorn: VORN_ANCHOR_KEY must be 64 hex chars (32 bytes); ignoring\n");
  EXPECT_TRUE(std::get<AnchorKeysEd25519>(keys).signing);

  write_file(dir.file("seed31"), std::string(31, 'x'));
  set("VORN_ANCHOR_KEY_FILE", dir.file("seed31"));
  set("VORN_ANCHOR_PUBKEY", hex_encode(pk));
  // Both seed sources are refused, and the warnings come in the order the sources are tried.
  EXPECT_EQ(stderr_of([&] { keys = load_anchor_keys(); }),
            "vorn: VORN_ANCHOR_KEY must be 64 hex chars (32 bytes); ignoring\n"
            "vorn: VORN_ANCHOR_KEY_FILE must be exactly 32 bytes (Ed25519 seed); ignoring\n");
  ASSERT_TRUE(std::holds_alternative<AnchorKeysEd25519>(keys));
  // With only a public key there is nothing to sign with, so `signing` is empty although the key
  // equals the one derived from the seed.
  EXPECT_FALSE(std::get<AnchorKeysEd25519>(keys).signing);
  EXPECT_EQ(std::get<AnchorKeysEd25519>(keys).public_key, pk);

  // A public-key file that is not a curve point: the audit key form.
  ::unsetenv("VORN_ANCHOR_KEY");
  ::unsetenv("VORN_ANCHOR_KEY_FILE");
  ::unsetenv("VORN_ANCHOR_PUBKEY");
  // The length is right at 32 bytes, so only the check of the key itself can refuse it.
  std::string bad(32, '\0');
  bad[0] = 2;
  write_file(dir.file("pub"), bad);
  set("VORN_ANCHOR_PUBKEY_FILE", dir.file("pub"));
  set("VORN_AUDIT_KEY", "00112233445566778899aabbccddeeff");
  EXPECT_EQ(stderr_of([&] { keys = load_anchor_keys(); }),
            "vorn: invalid Ed25519 public key; falling back to the audit key\n");
  ASSERT_TRUE(std::holds_alternative<AnchorKeysAudit>(keys));
  EXPECT_EQ(std::get<AnchorKeysAudit>(keys).key->size(), 16u);

  set("VORN_ANCHOR_PUBKEY_FILE", dir.file("nope"));
  EXPECT_EQ(stderr_of([&] { keys = load_anchor_keys(); }),
            "vorn: cannot read VORN_ANCHOR_PUBKEY_FILE: No such file or directory; ignoring\n");
}

TEST_F(AuditConfig, AnchorUrlIsOnlyWarnedAbout) {
  set("VORN_AUDIT_ANCHOR_URL", "   ");
  EXPECT_EQ(stderr_of([] { (void)open_anchor_sink(); }), "");
  set("VORN_AUDIT_ANCHOR_URL", " https://anchor.example/x");
  std::string path;
  // The value is echoed as it was set, which is why a space follows the equals sign.
  EXPECT_EQ(stderr_of([&] { path = open_anchor_sink().path(); }),
            "vorn: VORN_AUDIT_ANCHOR_URL= https://anchor.example/x ignored — built without --features net; using "
            "the local anchor file only.\n");
  EXPECT_EQ(path, "vorn-audit.db.anchors");
}

TEST_F(AuditConfig, OpenAuditStoreUsesPathAndKey) {
  set("VORN_AUDIT_DB", dir.file("a.db"));
  set("VORN_AUDIT_KEY", "00112233445566778899aabbccddeeff");
  {
    // The inner scope closes the keyed store before the same file is opened again without a key,
    // which must be refused.
    auto log = open_audit_store();
    ASSERT_TRUE(log);
    EXPECT_TRUE(log->keyed());
  }
  ::unsetenv("VORN_AUDIT_KEY");
  auto log = open_audit_store();
  ASSERT_FALSE(log);
  EXPECT_EQ(log.error().kind, AuditErrorKind::KeyRequired);
}

// An empty VORN_AUDIT_DB is no setting: the default log, and its anchors
// beside it.
TEST_F(AuditConfig, EmptyDatabaseValueCountsAsUnset) {
  set("VORN_AUDIT_DB", "");
  EXPECT_EQ(audit_db_path(), "vorn-audit.db");
  EXPECT_EQ(anchors_path(), "vorn-audit.db.anchors");
  set("VORN_AUDIT_ANCHORS", "");
  EXPECT_EQ(anchors_path(), "vorn-audit.db.anchors");
}

// Names that would keep nothing are not a log: the store does not open.
TEST_F(AuditConfig, InMemoryAndDeviceNamesAreNotALog) {
  const std::string sub = dir.file("sub");
  std::filesystem::create_directories(sub);
  const std::string link = dir.file("link.db");
  std::filesystem::create_symlink("/dev/null", link);
  // The in-memory forms cover the plain name, the URI path, a `mode` that is not the first
  // parameter, and a `vfs`. The link is judged by its target, the device.
  const std::pair<std::string, const char*> cases[] = {
      {":memory:", "it is an in-memory database"},
      {"file::memory:", "it is an in-memory database"},
      {"file:" + dir.file("m.db") + "?cache=shared&mode=memory", "it is an in-memory database"},
      {"file:x?vfs=memdb", "it is an in-memory database"},
      {"/dev/null", "it is not a regular file"},
      {link, "it is not a regular file"},
      {sub, "it is a directory"},
  };
  for (const auto& [path, why] : cases) {
    SCOPED_TRACE(path);
    set("VORN_AUDIT_DB", path);
    auto log = open_audit_store();
    ASSERT_FALSE(log);
    EXPECT_EQ(log.error().kind, AuditErrorKind::NotALog);
    EXPECT_EQ(log.error().message(), fmt::format("the audit database '{}' keeps no record: {}", path, why));
  }
  set("VORN_AUDIT_DB", "file:" + dir.file("u.db") + "?mode=rwc");
  // An on-disk URI opens, so the `file:` prefix alone is not what gets a name refused.
  EXPECT_TRUE(open_audit_store());
}

// A log emptied (or replaced by an empty file) while its anchors counted
// rows does not open for appending; the audit commands still open it.
TEST_F(AuditConfig, AnEmptyLogBesideAnchoredRowsIsNotAFreshChain) {
  const std::string db = dir.file("a.db");
  set("VORN_AUDIT_DB", db);
  // Doubled braces are literal ones to fmt, leaving two fields to fill: `anchor(7, 3)` writes
  // "count":7 and "seq":3, which the refusal below reports as 7 rows and #3.
  const auto anchor = [&](uint64_t count, uint64_t seq) {
    write_file(db + ".anchors", fmt::format(R"({{"at_ms":0,"count":{},"head":"","key_fpr":"unkeyed","prev":"","scheme":"sha256","seq":{},"sig":""}})"
                                            "\n",
                                            count, seq));
  };
  EXPECT_TRUE(open_audit_store_to_append());  // no anchors yet
  anchor(0, 1);
  EXPECT_TRUE(open_audit_store_to_append());  // anchored while empty
  anchor(7, 3);
  write_file(db, "");  // a zero-length file in place of the log
  auto log = open_audit_store_to_append();
  ASSERT_FALSE(log);
  EXPECT_EQ(log.error().kind, AuditErrorKind::FreshChain);
  EXPECT_EQ(log.error().message(),
            fmt::format("the audit log {} is empty but the newest anchor in {}.anchors (#3) records 7 rows: refusing "
                        "to start a new chain in its place",
                        db, db));
  EXPECT_TRUE(open_audit_store());
  write_file(db + ".anchors", "not json\n");
  log = open_audit_store_to_append();
  ASSERT_FALSE(log);
  // An unreadable anchor also blocks an empty log, as it cannot show that no rows were counted.
  EXPECT_NE(log.error().message().find("the newest anchor in " + db + ".anchors cannot be read"), std::string::npos)
      << log.error().message();
  // A log with rows opens whatever the anchors say.
  {
    // Opened directly through `AuditLog`, since `open_audit_store_to_append` would still refuse
    // the empty log beside the broken anchors file.
    auto any = AuditLog::open(db, std::nullopt).value();
    ASSERT_TRUE(any.append({"t", "allow", "executed", "", "", 1}));
  }
  EXPECT_TRUE(open_audit_store_to_append());
}

TEST_F(AuditConfig, ResolvedPathIsAbsoluteAndFollowsLinks) {
  const std::string real = dir.file("real");
  std::filesystem::create_directories(real);
  std::filesystem::create_directory_symlink(real, dir.file("via"));
  set("VORN_AUDIT_DB", dir.file("via") + "/../via/a.db");
  // a.db does not exist, so `canonical` is applied to its directory only and the name added.
  // Resolving `real` also covers a temporary directory that itself lies behind a link.
  EXPECT_EQ(resolved_audit_db_path(), std::filesystem::canonical(real).string() + "/a.db");
  set("VORN_AUDIT_DB", ":memory:");
  // An in-memory name is no file path and comes back unchanged, not joined to the working
  // directory.
  EXPECT_EQ(resolved_audit_db_path(), ":memory:");
}

}  // namespace
}  // namespace vorn::audit
