/*
 * Drives the audit log through its library interface and checks what append, verify, records and
 * open report. Records made by rec go into a log in memory or in the test's own temporary
 * directory; many tests then let the log go out of scope, change the file with raw_sql over a
 * separate connection, and open it again. The rows form a chain: each hash covers the row's fields
 * and the hash of the row before it, so an edit shows as a hash mismatch and a removed middle row
 * as a broken link. Ids come from an SQLite counter that does not go back by itself, which is how
 * removed newest rows are noticed.
 */
#include "audit/audit_log.hpp"

#include <gtest/gtest.h>
#include <sqlite3.h>
#include <sys/stat.h>

#include <filesystem>
#include <initializer_list>

#include "audit/digest.hpp"
#include "tests/audit/test_util.hpp"

namespace vorn::audit {
namespace {

using vorn::testing::TempDir;

// The defaults, with the fixed time 42, make the hashed text of a record reproducible, so tests
// can write it out by hand. The parameter order differs from the hashed text, where the time comes
// first.
AuditRecord rec(std::string tool, std::string decision = "allow", std::string outcome = "executed",
                std::string reason = "", std::string principal = "", int64_t at_ms = 42) {
  return {std::move(tool), std::move(decision), std::move(outcome), std::move(reason), std::move(principal), at_ms};
}

// A SHA-256 or HMAC-SHA-256 digest is 32 bytes, hence 64 digits. Only lowercase digits pass,
// because hashes are compared as text and "AB" would not equal "ab".
bool is_hex64(const std::string& s) {
  if (s.size() != 64) return false;
  for (char c : s)
    if (!((c >= '0' && c <= '9') || (c >= 'a' && c <= 'f'))) return false;
  return true;
}

// Runs SQL on the database through a plain connection, as an outsider would.
void raw_sql(const std::string& db, const std::string& sql) {
  sqlite3* h = nullptr;
  // The ASSERT macros return from the enclosing function without a value, so this helper has to be
  // void.
  ASSERT_EQ(sqlite3_open(db.c_str(), &h), SQLITE_OK);
  char* err = nullptr;
  // sqlite3_exec runs several statements separated by semicolons, which lets a test restore one
  // row and delete another in a single call.
  const int rc = sqlite3_exec(h, sql.c_str(), nullptr, nullptr, &err);
  // err stays null on success, and sqlite3_free accepts null, so one path serves both results.
  EXPECT_EQ(rc, SQLITE_OK) << (err ? err : "");
  sqlite3_free(err);
  sqlite3_close(h);
}

TEST(AuditLog, NewLogIsEmptyAndFirstAppendStartsTheChain) {
  auto log = AuditLog::open(":memory:", std::nullopt);
  // The streamed part is evaluated only when the assertion fails, so error() is not asked of a
  // result that holds a log.
  ASSERT_TRUE(log) << log.error().message();
  // The empty string stands for "no head yet". The first row stores that same value as its
  // prev_hash, so the start of the chain needs no special marker.
  EXPECT_EQ(log->head_hash().value(), "");
  auto c = log->count().value();
  EXPECT_EQ(c.rows, 0);
  EXPECT_EQ(c.head, "");
  EXPECT_EQ(log->verify().value(), 0u);
  EXPECT_TRUE(log->records().value().empty());
  EXPECT_FALSE(log->has_records().value());

  auto r1 = log->append(rec("read_file"));
  ASSERT_TRUE(r1);
  EXPECT_EQ(r1->id, 1);
  EXPECT_EQ(r1->prev_hash, "");
  EXPECT_TRUE(is_hex64(r1->hash));
  // The second row differs from the first in each field, time included, so a value stored in the
  // wrong column would show when the rows are read back below.
  auto r2 = log->append(rec("write_file", "deny", "denied", "missing_capability:fs.write", "alice", 43));
  ASSERT_TRUE(r2);
  EXPECT_EQ(r2->id, 2);
  EXPECT_EQ(r2->prev_hash, r1->hash);
  EXPECT_TRUE(is_hex64(r2->hash));
  EXPECT_EQ(log->head_hash().value(), r2->hash);
  // count gives the number of rows and the newest hash together; both must agree with head_hash
  // and with the number verify returns.
  c = log->count().value();
  EXPECT_EQ(c.rows, 2);
  EXPECT_EQ(c.head, r2->hash);
  EXPECT_EQ(log->verify().value(), 2u);

  auto rows = log->records().value();
  ASSERT_EQ(rows.size(), 2u);
  EXPECT_EQ(rows[1].principal, "alice");
  EXPECT_EQ(rows[1].reason, "missing_capability:fs.write");
  EXPECT_EQ(rows[1].at_ms, 43);
  EXPECT_EQ(rows[1].hash, r2->hash);
}

TEST(AuditLog, PrincipalJoinsTheHashOnlyWhenPresent) {
  // Both calls use the same empty prev_hash, so the principal alone makes the difference.
  const auto anon = audit_record_hash(std::nullopt, rec("read_file"), "");
  const auto alice = audit_record_hash(std::nullopt, rec("read_file", "allow", "executed", "", "alice"), "");
  EXPECT_NE(anon, alice);
  // The hashed text is time, tool, decision, outcome and reason joined by 0x1F, then 0x1F and the
  // principal if there is one, then 0x1E and the previous hash. The empty reason leaves two 0x1F
  // bytes in a row. The literals are split because a hex escape takes in every hex digit after it:
  // "\x1Fallow" would read the "a" as part of the escape.
  const std::string msg = std::string("42\x1Fread_file\x1F" "allow\x1F" "executed\x1F\x1F" "alice\x1E") + "ab";
  EXPECT_EQ(audit_record_hash(std::nullopt, rec("read_file", "allow", "executed", "", "alice"), "ab"),
            sha256_hex(msg));
  // With no principal its separator is left out too, so 0x1E follows the reason directly. The time
  // is written as a signed decimal, here -5.
  const std::string neg = std::string("-5\x1Ft\x1F" "d\x1F" "o\x1Fr\x1E");
  EXPECT_EQ(audit_record_hash(std::nullopt, rec("t", "d", "o", "r", "", -5), ""), sha256_hex(neg));
  // A key leaves the text as it is and changes only the digest, from SHA-256 to HMAC-SHA-256 over
  // the same bytes.
  const AuditKey key(16, 'k');
  EXPECT_EQ(audit_record_hash(key, rec("t", "d", "o", "r", "", -5), ""), hex_encode(hmac_sha256(key, neg)));
}

TEST(AuditLog, KeyedAndUnkeyedChainsDifferAndEachVerifies) {
  TempDir dir;
  const AuditKey key = "0123456789abcdef0123";
  auto plain = AuditLog::open(dir.file("plain.db"), std::nullopt).value();
  auto keyed = AuditLog::open(dir.file("keyed.db"), key).value();
  EXPECT_FALSE(plain.keyed());
  EXPECT_TRUE(keyed.keyed());
  // Both logs get identical records with times 0, 1 and 2. The hashes differ from the first row
  // on, where both prev_hash values are still empty, so the key alone accounts for it.
  for (int i = 0; i < 3; ++i) {
    auto a = plain.append(rec("read_file", "allow", "executed", "", "", i)).value();
    auto b = keyed.append(rec("read_file", "allow", "executed", "", "", i)).value();
    EXPECT_NE(a.hash, b.hash);
  }
  EXPECT_EQ(plain.verify().value(), 3u);
  EXPECT_EQ(keyed.verify().value(), 3u);
  // A keyed log records its mode and the key's fingerprint, not needing any row for that. An
  // unkeyed log stores no chain_mode, so a missing value is what marks a log as unkeyed.
  EXPECT_EQ(keyed.meta_get("chain_mode").value(), std::optional<std::string>("hmac-sha256"));
  EXPECT_EQ(keyed.meta_get("key_fpr").value(), std::optional<std::string>(audit_key_fingerprint(key)));
  EXPECT_EQ(plain.meta_get("chain_mode").value(), std::nullopt);
}

TEST(AuditLog, OpenChecksTheChainModeForTheKey) {
  TempDir dir;
  const std::string db = dir.file("a.db");
  const AuditKey key = "0123456789abcdef";
  { ASSERT_TRUE(AuditLog::open(db, key)); }  // empty log: the key is pinned
  {
    // The log still has no rows, yet opening it without a key fails: the pin made by the first
    // open is enough.
    auto again = AuditLog::open(db, std::nullopt);
    ASSERT_FALSE(again);
    EXPECT_EQ(again.error().message(),
              "this audit log is keyed; set VORN_AUDIT_KEY or VORN_AUDIT_KEY_FILE to verify or append");
  }
  {
    // This key has the right length but other bytes. The stored fingerprint exposes it at open,
    // even though there is no row whose hash could be checked.
    auto other = AuditLog::open_path(db, "fedcba9876543210");
    ASSERT_FALSE(other);
    EXPECT_EQ(other.error().message(), "wrong audit key: key fingerprint does not match this log");
  }
  // The two refused opens must leave the pin unchanged, so the first key still fits.
  EXPECT_TRUE(AuditLog::open_path(db, key));

  const std::string plain = dir.file("plain.db");
  {
    auto log = AuditLog::open(plain, std::nullopt).value();
    // One row is enough to settle the mode. Its hash was made without a key, so a keyed verify
    // could not accept it, and a key can therefore be attached only while the log is empty.
    ASSERT_TRUE(log.append(rec("read_file")));
  }
  auto attach = AuditLog::open(plain, key);
  ASSERT_FALSE(attach);
  EXPECT_EQ(attach.error().message(), "this audit log is unkeyed and has records; cannot attach a key to it");

  const std::string odd = dir.file("odd.db");
  { AuditLog::open(odd, std::nullopt).value().meta_set("chain_mode", "blake3").value(); }
  // The log is empty, so a key could otherwise be pinned; the mode already stored there must be
  // refused, not overwritten.
  auto unknown = AuditLog::open(odd, key);
  ASSERT_FALSE(unknown);
  EXPECT_EQ(unknown.error().message(), "audit log has an unknown chain mode 'blake3'");
  // The diagnostic is the message in double quotes. The commands print it in that form after
  // "Error: ".
  EXPECT_EQ(unknown.error().to_cmd_error().diagnostic, "\"audit log has an unknown chain mode 'blake3'\"");
  // The refusal above depends on a key being given: without one, the same log opens.
  EXPECT_TRUE(AuditLog::open(odd, std::nullopt));
}

// The log is marked as keyed but holds no key_fpr. Opening must treat this as a mismatch and not
// pin the offered key, or removing the fingerprint would let another key take over the log.
TEST(AuditLog, FingerprintMissingFromAKeyedLogIsAWrongKey) {
  TempDir dir;
  const std::string db = dir.file("a.db");
  { AuditLog::open(db, std::nullopt).value().meta_set("chain_mode", "hmac-sha256").value(); }
  auto log = AuditLog::open_path(db, "0123456789abcdef");
  ASSERT_FALSE(log);
  EXPECT_EQ(log.error().kind, AuditErrorKind::WrongKey);
}

TEST(AuditLog, TamperingIsFoundAtTheFirstBadRow) {
  TempDir dir;
  const std::string db = dir.file("a.db");
  {
    auto log = AuditLog::open(db, std::nullopt).value();
    // The rows all read deny, so setting one to allow really changes a hashed field.
    for (int i = 0; i < 5; ++i) ASSERT_TRUE(log.append(rec("read_file", "deny", "denied", "", "", i)));
  }
  // The stored hashes are left alone, so rows 4 and 5 still link correctly. Only recomputing row 3
  // from its fields shows the edit, and verify names that row.
  raw_sql(db, "UPDATE audit SET decision = 'allow' WHERE id = 3");
  {
    auto v = AuditLog::open(db, std::nullopt).value().verify();
    ASSERT_FALSE(v);
    EXPECT_EQ(v.error().message(), "audit record 3 tampered: hash mismatch");
  }
  // Row 3 is whole again, but its prev_hash holds the hash of the deleted row 2 while the walk
  // arrives with that of row 1. The error names the row after the gap, and the link error is
  // reported rather than the missing id 2.
  raw_sql(db, "UPDATE audit SET decision = 'deny' WHERE id = 3; DELETE FROM audit WHERE id = 2");
  {
    auto v = AuditLog::open(db, std::nullopt).value().verify();
    ASSERT_FALSE(v);
    EXPECT_EQ(v.error().message(), "audit chain broken at id 3: prev_hash mismatch");
  }
}

// Deleting the newest rows keeps the chain linked, but the ids the log gave
// out are not given out again, and verify finds them missing: with no row
// after them (the id counter is past the last row) and with new rows after
// them (the ids jump).
TEST(AuditLog, DeletingNewestRowsIsSeenAsMissingIdsThatAreNotReused) {
  TempDir dir;
  const std::string db = dir.file("a.db");
  {
    auto log = AuditLog::open(db, std::nullopt).value();
    for (int i = 0; i < 4; ++i) ASSERT_TRUE(log.append(rec("t")));
  }
  // Rows 1 and 2 remain and link correctly, while the AUTOINCREMENT counter still stands at 4. The
  // missing range runs from the last row plus one, 3, up to the counter, 4.
  raw_sql(db, "DELETE FROM audit WHERE id >= 3");
  auto log = AuditLog::open(db, std::nullopt).value();
  auto v = log.verify();
  ASSERT_FALSE(v);
  EXPECT_EQ(v.error().kind, AuditErrorKind::RowsMissing);
  EXPECT_EQ(v.error().message(), "audit records 3 to 4 missing: the log gave out those ids and no longer holds them");
  // The new row takes id 5, not 3, and links to row 2. From now on the range comes from the jump
  // between ids 2 and 5, and must read the same as before.
  auto row = log.append(rec("t")).value();
  EXPECT_EQ(row.id, 5);
  v = log.verify();
  ASSERT_FALSE(v);
  EXPECT_EQ(v.error().message(), "audit records 3 to 4 missing: the log gave out those ids and no longer holds them");
  // Ids 6 to 8 follow without a gap, so later appends neither hide nor widen the missing range.
  for (int i = 0; i < 3; ++i) ASSERT_TRUE(log.append(rec("t")));
  v = log.verify();
  ASSERT_FALSE(v);
  // Both ends are inclusive: id is the first missing id and last_id the last one.
  EXPECT_EQ(v.error().id, 3);
  EXPECT_EQ(v.error().last_id, 4);
}

TEST(AuditLog, EveryRouteToMissingRows) {
  // Each case runs its SQL on a closed log of five rows, then appends the given number of rows
  // before verifying. An empty message means verify is expected to pass.
  struct Case {
    const char* sql;
    int appended_after;
    std::string message;
  };
  const Case cases[] = {
      {"DELETE FROM audit WHERE id = 5", 0,
       "audit record 5 missing: the log gave out that id and no longer holds it"},
      {"DELETE FROM audit", 0, "audit records 1 to 5 missing: the log gave out those ids and no longer holds them"},
      // Emptied, then a new chain: its first row links to nothing, as a
      // first row does, but its id tells.
      {"DELETE FROM audit", 2, "audit records 1 to 5 missing: the log gave out those ids and no longer holds them"},
      // A middle row: the chain break is reported first.
      {"DELETE FROM audit WHERE id = 2", 1, "audit chain broken at id 3: prev_hash mismatch"},
      // The counter wound back as well: only an anchor can tell.
      {"DELETE FROM audit WHERE id >= 4; UPDATE sqlite_sequence SET seq = 3 WHERE name = 'audit'", 0, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.sql);
    // A new directory for each case gives a new database, so the id counter starts from the
    // beginning and the expected ids hold in any order of cases.
    TempDir dir;
    const std::string db = dir.file("a.db");
    {
      auto log = AuditLog::open(db, std::nullopt).value();
      for (int i = 0; i < 5; ++i) ASSERT_TRUE(log.append(rec("t")));
    }
    raw_sql(db, c.sql);
    auto log = AuditLog::open(db, std::nullopt).value();
    // For the emptied log with two appends, the new rows get ids 6 and 7. Row 6 has an empty
    // prev_hash like any first row, so the links look right and only the ids reveal that 1 to 5
    // are gone.
    for (int i = 0; i < c.appended_after; ++i) ASSERT_TRUE(log.append(rec("t")));
    auto v = log.verify();
    if (c.message.empty()) {
      EXPECT_TRUE(v) << v.error().message();
      continue;
    }
    ASSERT_FALSE(v);
    EXPECT_EQ(v.error().message(), c.message);
  }
}

// An open log chains each append to the newest row whoever wrote it: another
// open log of the same file, or an outsider that deleted rows meanwhile.
TEST(AuditLog, AppendsFollowRowsWrittenByOtherConnections) {
  TempDir dir;
  const std::string db = dir.file("a.db");
  auto a = AuditLog::open(db, std::nullopt).value();
  auto b = AuditLog::open(db, std::nullopt).value();
  std::string head = a.append(rec("a")).value().hash;
  // The two logs take turns, so each append must link to a row the other one wrote. A head hash
  // remembered from the log's own last append would already be out of date in the first round.
  for (int i = 0; i < 3; ++i) {
    auto from_a = a.append(rec("a")).value();
    EXPECT_EQ(from_a.prev_hash, head);
    auto from_b = b.append(rec("b")).value();
    EXPECT_EQ(from_b.prev_hash, from_a.hash);
    head = from_b.hash;
  }
  auto again = a.append(rec("a")).value();
  EXPECT_EQ(again.prev_hash, head);
  // This removes row 8, the newest, while both logs are open. The next append must link to row 7
  // again, though this same connection wrote row 8; it gets id 9, which leaves 8 as the single
  // missing id.
  raw_sql(db, "DELETE FROM audit WHERE id = " + std::to_string(again.id));
  auto after_delete = a.append(rec("a")).value();
  EXPECT_EQ(after_delete.prev_hash, head);
  auto tail = b.append(rec("b")).value();
  EXPECT_EQ(tail.prev_hash, after_delete.hash);
  // The chain links on; the deleted row's id stays missing.
  auto v = a.verify();
  ASSERT_FALSE(v);
  EXPECT_EQ(v.error().kind, AuditErrorKind::RowsMissing);
  EXPECT_EQ(v.error().id, again.id);
  EXPECT_EQ(v.error().last_id, again.id);
}

// A log whose -wal file was made long ahead of time: commits by every
// connection overwrite the file without lengthening it, and the zeros past
// the last frame cost nothing that was committed, whether the log is read
// back from its files as a crash would leave them or from the closed .db.
TEST(AuditLog, AReservedWalIsOverwrittenAndLosesNothing) {
  TempDir dir;
  const std::string db = dir.file("a.db");
  // A missing file counts as size 0, so a size check then fails as an ordinary expectation instead
  // of throwing.
  const auto size_of = [](const std::string& p) {
    std::error_code ec;
    const auto n = std::filesystem::file_size(p, ec);
    return ec ? uintmax_t{0} : n;
  };
  // The copies keep the base name a.db because SQLite finds the -wal file by the database's name.
  // The -shm file can be left out, since SQLite rebuilds that index from the -wal.
  const auto copy_files = [&](const std::string& to, std::initializer_list<const char*> suffixes) {
    std::filesystem::create_directory(dir.file(to));
    for (const char* s : suffixes)
      std::filesystem::copy_file(db + s, dir.file(to) + "/a.db" + s);
    return dir.file(to) + "/a.db";
  };
  // Room for SQLite's 32-byte WAL header and 1024 frames, each a 4096-byte page with a 24-byte
  // frame header: 32 + 1024 * 4120 = 4218912 bytes.
  constexpr uintmax_t kReserved = 32 + 1024 * (4096 + 24);

  // A new log: nothing committed to its -wal yet, so the reserved file holds
  // no header either.
  {
    auto fresh = AuditLog::open(dir.file("new.db"), std::nullopt).value();
    fresh.reserve_wal();
    EXPECT_GE(size_of(dir.file("new.db-wal")), kReserved);
    auto r = fresh.append(rec("first")).value();
    EXPECT_EQ(r.id, 1);
    EXPECT_EQ(fresh.verify().value(), 1u);
  }

  auto a = AuditLog::open(db, std::nullopt).value();
  // This row is committed before the reservation, so extending the file must keep the frames
  // already in it.
  a.append(rec("before")).value();
  a.reserve_wal();
  const uintmax_t reserved = size_of(db + "-wal");
  EXPECT_GE(reserved, kReserved);
  // Reserving again must not add a second stretch to the file.
  a.reserve_wal();
  EXPECT_EQ(size_of(db + "-wal"), reserved);

  auto b = AuditLog::open(db, std::nullopt).value();
  // Forty more rows make 41 in all. Only a asked for the reservation, but b writes into the same
  // file, so the unchanged size covers commits from both.
  for (int i = 0; i < 20; ++i) {
    a.append(rec("a")).value();
    b.append(rec("b")).value();
  }
  EXPECT_EQ(size_of(db + "-wal"), reserved);

  // As a crash would leave it: the database and its -wal file, both open.
  {
    // Both logs are still open, so committed rows may exist only in the -wal file. Recovery must
    // read its valid frames and stop at the zeros after them, giving all 41 rows.
    auto copy = AuditLog::open(copy_files("crash", {"", "-wal"}), std::nullopt).value();
    EXPECT_EQ(copy.verify().value(), 41u);
    EXPECT_EQ(copy.append(rec("after")).value().id, 42);
  }

  // When the last connection closes, the -wal content is moved into the database file, so the .db
  // copied alone afterwards must hold all 41 rows.
  EXPECT_TRUE(a.close());
  EXPECT_TRUE(b.close());
  auto alone = AuditLog::open(copy_files("closed", {""}), std::nullopt).value();
  EXPECT_EQ(alone.verify().value(), 41u);

  auto memory = AuditLog::open(":memory:", std::nullopt).value();
  // A database in memory has no -wal file; the call must leave the log usable.
  memory.reserve_wal();
  EXPECT_EQ(memory.append(rec("m")).value().id, 1);
}

// The -wal file is opened as it is found, or made (owner-only) when it is
// missing: a log closed by its last connection (which removes the file),
// and one left by a lazily folding writer (which keeps it), both go on with
// their chain.
TEST(AuditLog, TheWalFileIsOpenedAsFoundOrMade) {
  TempDir dir;
  const std::string db = dir.file("a.db");
  const auto wal_exists = [&] { return std::filesystem::exists(db + "-wal"); };
  { (void)AuditLog::open(db, std::nullopt).value().append(rec("one")).value(); }
  ASSERT_FALSE(wal_exists());
  std::string head;
  {
    // With a mask of 0 the process removes no permission bits, so the 0600 checked below must come
    // from the log itself. The old mask is put back right after the open.
    const mode_t old_mask = ::umask(0);
    auto log = AuditLog::open(db, std::nullopt).value();
    ::umask(old_mask);
    ASSERT_TRUE(wal_exists());
    EXPECT_EQ(vorn::testing::file_mode(db + "-wal"), 0600u);
    head = log.append(rec("two")).value().hash;
    // After this call, closing the last connection leaves the -wal file in place, unlike the first
    // close above.
    log.fold_wal_lazily();
  }
  ASSERT_TRUE(wal_exists());
  auto log = AuditLog::open(db, std::nullopt).value();
  // The new row must link to "two" whether that row is found in the database file or in the kept
  // -wal.
  EXPECT_EQ(log.append(rec("three")).value().prev_hash, head);
  EXPECT_EQ(log.verify().value(), 3u);
}

TEST(AuditLog, SeparatorsInFieldsAreReplacedBeforeHashing) {
  auto log = AuditLog::open(":memory:", std::nullopt).value();
  // Without the replacement these two records would hash alike.
  auto a = log.append(rec("t", "allow", "executed", "r", "alice")).value();
  // The fields end in "r", 0x1F, "alice" for both records: once as reason and principal, once as a
  // reason alone. append replaces the byte with U+FFFD, which is EF BF BD in UTF-8, and returns
  // the row as stored.
  auto b = log.append(rec("t", "allow", "executed", "r\x1F" "alice", "")).value();
  EXPECT_EQ(b.reason, "r\xEF\xBF\xBD" "alice");
  // The two rows have different prev_hash values in the log, so both are hashed here over an empty
  // one to compare the fields alone.
  EXPECT_NE(audit_record_hash(std::nullopt, a.record(), ""), audit_record_hash(std::nullopt, b.record(), ""));
  // 0x1E would end the fields early, so it is replaced as well. 0xFF is not valid UTF-8 and gets
  // the same replacement.
  auto c = log.append(rec("a\x1E" "b", "allow", "executed", "", "\xFF")).value();
  EXPECT_EQ(c.tool, "a\xEF\xBF\xBD" "b");
  EXPECT_EQ(c.principal, "\xEF\xBF\xBD");
  auto rows = log.records().value();
  EXPECT_EQ(rows[1].reason, b.reason);
  EXPECT_EQ(rows[2].tool, c.tool);
  EXPECT_EQ(log.verify().value(), 3u);
}

TEST(AuditLog, ARowHoldingASeparatorDoesNotVerify) {
  TempDir dir;
  const std::string db = dir.file("a.db");
  std::string hash;
  {
    auto log = AuditLog::open(db, std::nullopt).value();
    hash = log.append(rec("t", "allow", "executed", "r", "alice")).value().hash;
  }
  // Moving the principal into the reason keeps the hashed bytes the same.
  raw_sql(db, "UPDATE audit SET reason = 'r' || char(31) || 'alice', principal = '' WHERE id = 1");
  // Recomputing the hash gives the stored value, because the joined bytes are equal before and
  // after the edit. verify must therefore treat a separator inside a stored field as a mismatch.
  auto v = AuditLog::open(db, std::nullopt).value().verify();
  ASSERT_FALSE(v);
  EXPECT_EQ(v.error().message(), "audit record 1 tampered: hash mismatch");
}

TEST(AuditLog, OldTableGainsThePrincipalColumn) {
  TempDir dir;
  const std::string db = dir.file("old.db");
  // The hashes are made with an empty principal, which adds nothing to the hashed text. That is
  // why rows written before the column existed can still verify. The second time, 7, is lower than
  // the first, 42: the chain follows ids, not times.
  const std::string h1 = audit_record_hash(std::nullopt, rec("read_file"), "");
  const std::string h2 = audit_record_hash(std::nullopt, rec("x", "deny", "denied", "why", "", 7), h1);
  raw_sql(db,
          "CREATE TABLE audit (id INTEGER PRIMARY KEY AUTOINCREMENT, prev_hash TEXT NOT NULL, "
          "at_ms INTEGER NOT NULL, tool TEXT NOT NULL, decision TEXT NOT NULL, outcome TEXT NOT NULL, "
          "reason TEXT NOT NULL, hash TEXT NOT NULL);"
          "INSERT INTO audit (prev_hash, at_ms, tool, decision, outcome, reason, hash) VALUES "
          "('', 42, 'read_file', 'allow', 'executed', '', '" + h1 + "'), "
          "('" + h1 + "', 7, 'x', 'deny', 'denied', 'why', '" + h2 + "');");
  auto log = AuditLog::open(db, std::nullopt);
  ASSERT_TRUE(log) << log.error().message();
  auto rows = log->records().value();
  ASSERT_EQ(rows.size(), 2u);
  EXPECT_EQ(rows[0].principal, "");
  EXPECT_EQ(log->verify().value(), 2u);
}

TEST(AuditLog, UserVersionIsTwo) {
  TempDir dir;
  const std::string db = dir.file("a.db");
  // This leaves a database with an older version number and no audit table; opening the log must
  // raise the number to 2.
  raw_sql(db, "PRAGMA user_version = 1");
  { ASSERT_TRUE(AuditLog::open(db, std::nullopt)); }
  sqlite3* h = nullptr;
  ASSERT_EQ(sqlite3_open(db.c_str(), &h), SQLITE_OK);
  sqlite3_stmt* st = nullptr;
  ASSERT_EQ(sqlite3_prepare_v2(h, "PRAGMA user_version", -1, &st, nullptr), SQLITE_OK);
  ASSERT_EQ(sqlite3_step(st), SQLITE_ROW);
  EXPECT_EQ(sqlite3_column_int(st, 0), 2);
  sqlite3_finalize(st);
  sqlite3_close(h);
}

TEST(AuditLog, FilesAreOwnerOnly) {
  TempDir dir;
  const std::string db = dir.file("a.db");
  {
    auto log = AuditLog::open(db, std::nullopt).value();
    ASSERT_TRUE(log.append(rec("t")));
    EXPECT_EQ(vorn::testing::file_mode(db), 0600u);
    // SQLite keeps the -wal and -shm files while a connection is open, so their modes are read
    // before the log goes out of scope.
    EXPECT_EQ(vorn::testing::file_mode(db + "-wal"), 0600u);
    EXPECT_EQ(vorn::testing::file_mode(db + "-shm"), 0600u);
  }
  // An existing world-readable file is narrowed on open.
  const std::string loose = dir.file("loose.db");
  vorn::testing::write_file(loose, "");
  ::chmod(loose.c_str(), 0644);
  { ASSERT_TRUE(AuditLog::open(loose, std::nullopt)); }
  EXPECT_EQ(vorn::testing::file_mode(loose), 0600u);
  // The in-memory and the empty path touch no file.
  EXPECT_TRUE(AuditLog::open("", std::nullopt));
  EXPECT_TRUE(AuditLog::open(":memory:", std::nullopt));
}

TEST(AuditLog, OpenFailuresAreErrors) {
  TempDir dir;
  // The explicit length keeps the zero byte in the string. Passed on as a C string the path would
  // end at "a" and name another file, so open has to reject it.
  auto nul = AuditLog::open(std::string("a\0b", 3), std::nullopt);
  ASSERT_FALSE(nul);
  EXPECT_EQ(nul.error().kind, AuditErrorKind::InvalidPath);
  // Opening can create the file but not the directories above it. SQLite reports this as code 14,
  // SQLITE_CANTOPEN.
  auto missing = AuditLog::open(dir.file("no/such/dir/a.db"), std::nullopt);
  ASSERT_FALSE(missing);
  EXPECT_EQ(missing.error().kind, AuditErrorKind::Sqlite);
  EXPECT_TRUE(missing.error().to_cmd_error().diagnostic.starts_with("Sqlite { code: \"14\""))
      << missing.error().to_cmd_error().diagnostic;
}

TEST(AuditLog, RecordHashFollowsTheCanonicalText) {
  // at_ms 42, read_file, allow, executed, empty reason and principal.
  const std::string msg = std::string("42\x1Fread_file\x1F" "allow\x1F" "executed\x1F") + "\x1E";
  // The separator before the empty reason stays, while the one before the empty principal is
  // dropped. Nothing follows 0x1E because prev_hash is empty.
  EXPECT_EQ(audit_record_hash(std::nullopt, rec("read_file"), ""), sha256_hex(msg));
}

}  // namespace
}  // namespace vorn::audit
