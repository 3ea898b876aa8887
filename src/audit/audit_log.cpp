#include "audit/audit_log.hpp"

#include <fcntl.h>
#include <sys/file.h>
#include <sqlite3.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <thread>
#include <algorithm>
#include <cstring>
#include <vector>

#include <fmt/format.h>

#include "audit/digest.hpp"
#include "common/heap.hpp"
#include "common/text.hpp"
#include "common/try.hpp"

namespace vorn::audit {

namespace {

// Marks this use of SHA-256; every build that opens the same logs uses it.
constexpr std::string_view kFingerprintLabel = "vorn-audit-key-fingerprint-v1";
static_assert(kFingerprintLabel.size() == 29);

constexpr std::string_view kChainModeHmac = "hmac-sha256";

// The heap a process that opens the log once and appends one row uses.
constexpr std::size_t kOneShotHeapBytes = 80 * 1024;

constexpr const char* kPragmas =
    "PRAGMA journal_mode=WAL;\n"
    "PRAGMA synchronous=FULL;\n"
    "PRAGMA busy_timeout=5000;";

constexpr const char* kSchema =
    "CREATE TABLE IF NOT EXISTS audit (\n"
    "    id INTEGER PRIMARY KEY AUTOINCREMENT,\n"
    "    prev_hash TEXT NOT NULL,\n"
    "    at_ms INTEGER NOT NULL,\n"
    "    tool TEXT NOT NULL,\n"
    "    decision TEXT NOT NULL,\n"
    "    outcome TEXT NOT NULL,\n"
    "    reason TEXT NOT NULL,\n"
    "    principal TEXT NOT NULL DEFAULT '',\n"
    "    hash TEXT NOT NULL\n"
    ");\n"
    "CREATE TABLE IF NOT EXISTS meta (\n"
    "    k TEXT PRIMARY KEY,\n"
    "    v TEXT NOT NULL\n"
    ");";

constexpr const char* kMigratePrincipal =
    "ALTER TABLE audit ADD COLUMN principal TEXT NOT NULL DEFAULT '';";

constexpr const char* kSqlCount = "SELECT COUNT(*) FROM audit";
constexpr const char* kSqlInsert =
    "INSERT INTO audit (prev_hash, at_ms, tool, decision, outcome, reason, principal, hash)\n"
    "         VALUES (?1, ?2, ?3, ?4, ?5, ?6, ?7, ?8)";
constexpr const char* kSqlRecords =
    "SELECT id, prev_hash, at_ms, tool, decision, outcome, reason, principal, hash\n"
    "         FROM audit ORDER BY id ASC";
constexpr const char* kSqlHead = "SELECT hash FROM audit ORDER BY id DESC LIMIT 1";
constexpr const char* kSqlMetaGet = "SELECT v FROM meta WHERE k = ?1";
constexpr const char* kSqlMetaSet =
    "INSERT INTO meta (k, v) VALUES (?1, ?2)\n"
    "         ON CONFLICT(k) DO UPDATE SET v = excluded.v";
constexpr const char* kSqlHasRecords = "SELECT EXISTS(SELECT 1 FROM audit)";
constexpr const char* kSqlHashAt = "SELECT hash FROM audit ORDER BY id ASC LIMIT 1 OFFSET ?1";
// The largest id the log has given out, kept by AUTOINCREMENT.
constexpr const char* kSqlLastIssued = "SELECT seq FROM sqlite_sequence WHERE name = 'audit'";

std::string column_text(sqlite3_stmt* st, int col) {
  const auto* p = reinterpret_cast<const char*>(sqlite3_column_text(st, col));
  if (p == nullptr) return {};
  return std::string(p, static_cast<size_t>(sqlite3_column_bytes(st, col)));
}

// A prepared statement kept for the life of the connection.
class Stmt {
 public:
  Stmt() = default;
  Stmt(const Stmt&) = delete;
  Stmt& operator=(const Stmt&) = delete;
  ~Stmt() { sqlite3_finalize(st_); }
  sqlite3_stmt*& raw() { return st_; }
  sqlite3_stmt* get() const { return st_; }

 private:
  sqlite3_stmt* st_ = nullptr;
};

// Resets a statement (and clears its bindings) when the use ends.
class StmtUse {
 public:
  explicit StmtUse(sqlite3_stmt* st) : st_(st) {}
  StmtUse(const StmtUse&) = delete;
  StmtUse& operator=(const StmtUse&) = delete;
  ~StmtUse() {
    sqlite3_reset(st_);
    sqlite3_clear_bindings(st_);
  }

 private:
  sqlite3_stmt* st_;
};

bool needs_sanitizing(std::string_view s) {
  for (char c : s)
    if (c == '\x1E' || c == '\x1F') return true;
  return !text::is_valid_utf8(s);
}

void sanitize_field(std::string& s) {
  if (!needs_sanitizing(s)) return;
  std::string clean = text::decode_utf8_lossy(s);
  std::string out;
  out.reserve(clean.size());
  for (char c : clean) {
    if (c == '\x1E' || c == '\x1F') out += "\xEF\xBF\xBD";
    else out += c;
  }
  s = std::move(out);
}

bool field_has_separator(std::string_view s) {
  return s.find('\x1E') != std::string_view::npos || s.find('\x1F') != std::string_view::npos;
}

void canonical_text(std::string& out, const AuditRecord& r, std::string_view prev_hash) {
  out.clear();
  out += std::to_string(r.at_ms);
  out += '\x1F';
  out += r.tool;
  out += '\x1F';
  out += r.decision;
  out += '\x1F';
  out += r.outcome;
  out += '\x1F';
  out += r.reason;
  if (!r.principal.empty()) {
    out += '\x1F';
    out += r.principal;
  }
  out += '\x1E';
  out += prev_hash;
}

// SQLite's unix VFS opens the -wal file with O_CREAT and, not knowing
// whether that made the file, flushes its directory at the connection's
// first commit: for the hook, whose one commit is its whole life, a second
// flush of the disk on every call. The log is opened through this VFS
// instead: it opens an existing -wal file without O_CREAT, so that SQLite
// flushes the file alone, and makes a missing one itself and flushes its
// directory at once, before SQLite opens it. Every connection of this
// program opens the log so, readers too, and does it inside its writer's
// turn: whichever made the -wal file had made its name durable before any
// other connection could commit a row into it, so such a commit needs only
// the file's own flush. (A -wal file that another program made and has not
// committed to yet is taken as durable as that program left it.)
class WalVfs {
 public:
  // The VFS's name; none when the default VFS is not the unix one.
  static const char* name() {
    static WalVfs vfs;
    sqlite3_vfs* current = sqlite3_vfs_find(nullptr);
    if (vfs.unix_ == nullptr || current != vfs.unix_) return nullptr;
    return vfs.vfs_.zName;
  }

 private:
  WalVfs() : unix_(sqlite3_vfs_find("unix")) {
    if (unix_ == nullptr) return;
    vfs_ = *unix_;
    vfs_.pNext = nullptr;
    vfs_.zName = "vorn-unix-wal";
    vfs_.pAppData = this;
    vfs_.xOpen = &open;
    if (sqlite3_vfs_register(&vfs_, 0) != SQLITE_OK) unix_ = nullptr;
  }

  static bool sync_directory_of(const char* path) {
    const std::string_view p(path);
    const auto slash = p.rfind('/');
    const std::string dir = slash == std::string_view::npos ? "." : slash == 0 ? "/" : std::string(p.substr(0, slash));
    const int fd = ::open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) return false;
    int rc;
    while ((rc = ::fsync(fd)) != 0 && errno == EINTR) {
    }
    ::close(fd);
    return rc == 0;
  }

  static int open(sqlite3_vfs* self, const char* name, sqlite3_file* file, int flags, int* out) {
    sqlite3_vfs* base = static_cast<WalVfs*>(self->pAppData)->unix_;
    if (name == nullptr || (flags & SQLITE_OPEN_WAL) == 0 || (flags & SQLITE_OPEN_CREATE) == 0)
      return base->xOpen(base, name, file, flags, out);
    const int existing = flags & ~(SQLITE_OPEN_CREATE | SQLITE_OPEN_EXCLUSIVE);
    if (base->xOpen(base, name, file, existing, out) == SQLITE_OK) return SQLITE_OK;
    // Missing: made owner-only here (the log's files all are), its name
    // flushed, then opened. A file that appeared meanwhile was made by
    // someone else, who may not have flushed its name yet.
    const int fd = ::open(name, O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
    if (fd >= 0) {
      ::close(fd);
      if (sync_directory_of(name) && base->xOpen(base, name, file, existing, out) == SQLITE_OK) return SQLITE_OK;
    }
    // As SQLite has it: the directory is flushed at the first commit.
    return base->xOpen(base, name, file, flags, out);
  }

  sqlite3_vfs* unix_;
  sqlite3_vfs vfs_{};
};

}  // namespace

void prefer_one_shot_connections() {
  static const bool done = [] {
    (void)sqlite3_config(SQLITE_CONFIG_LOOKASIDE, 0, 0);
    (void)sqlite3_config(SQLITE_CONFIG_PAGECACHE, nullptr, 0, 0);
    // Nobody reads the allocation counts, which every allocation would keep.
    (void)sqlite3_config(SQLITE_CONFIG_MEMSTATUS, 0);
    // What an open and an append allocate: the schema, the statements,
    // the pages read and the index of the write-ahead log rebuilt.
    heap::prefault(kOneShotHeapBytes);
    return true;
  }();
  (void)done;
}

void prefer_one_thread() {
  static const bool done = [] { return sqlite3_config(SQLITE_CONFIG_SINGLETHREAD) == SQLITE_OK; }();
  (void)done;
}

std::string AuditError::message() const {
  switch (kind) {
    case AuditErrorKind::Sqlite: return detail;
    case AuditErrorKind::InvalidPath: return "audit database path contains a NUL byte";
    case AuditErrorKind::KeyRequired:
      return "this audit log is keyed; set VORN_AUDIT_KEY or VORN_AUDIT_KEY_FILE to verify or append";
    case AuditErrorKind::UnkeyedHasRecords:
      return "this audit log is unkeyed and has records; cannot attach a key to it";
    case AuditErrorKind::UnknownChainMode:
      return fmt::format("audit log has an unknown chain mode '{}'", detail);
    case AuditErrorKind::WrongKey: return "wrong audit key: key fingerprint does not match this log";
    case AuditErrorKind::ChainBroken:
      return fmt::format("audit chain broken at id {}: prev_hash mismatch", id);
    case AuditErrorKind::RecordTampered:
      return fmt::format("audit record {} tampered: hash mismatch", id);
    case AuditErrorKind::RowsMissing:
      if (id == last_id) return fmt::format("audit record {} missing: the log gave out that id and no longer holds it", id);
      return fmt::format("audit records {} to {} missing: the log gave out those ids and no longer holds them", id,
                         last_id);
    case AuditErrorKind::NotALog:
    case AuditErrorKind::FreshChain: return detail;
  }
  return detail;
}

CmdError AuditError::to_cmd_error() const {
  if (kind == AuditErrorKind::Sqlite)
    return CmdError{diag_form("Sqlite", {{"code", std::to_string(code)}, {"message", detail}})};
  return text_error(message());
}

std::string audit_record_hash(const std::optional<AuditKey>& key, const AuditRecord& record,
                              std::string_view prev_hash) {
  std::string msg;
  canonical_text(msg, record, prev_hash);
  return hmac_sha256_hex(key, msg);
}

std::string audit_key_fingerprint(std::string_view key) {
  std::string data(kFingerprintLabel);
  data += key;
  std::string out = sha256_hex(data);
  wipe(data.data(), data.size());
  return out;
}

std::string key_description(const std::optional<AuditKey>& key) {
  return key ? audit_key_fingerprint(*key) : std::string("unkeyed");
}

bool has_separator(const AuditRecord& r) {
  return field_has_separator(r.tool) || field_has_separator(r.decision) ||
         field_has_separator(r.outcome) || field_has_separator(r.reason) ||
         field_has_separator(r.principal);
}

AuditRecord sanitize_record(AuditRecord r) {
  sanitize_field(r.tool);
  sanitize_field(r.decision);
  sanitize_field(r.outcome);
  sanitize_field(r.reason);
  sanitize_field(r.principal);
  return r;
}

// One writer's turn: an exclusive lock on the lock file beside the
// database. SQLite's own busy waiting polls, and under steady contention a
// poller can miss every free moment until its timeout runs out; waiting in
// the kernel for this lock instead lets every writer have its turn. SQLite's
// locking still guards the data: without the lock file (":memory:", URIs, a
// directory that cannot hold it) appends are merely not queued.
class WriterTurn {
 public:
  enum class Descriptor {
    // The store's own descriptor of the lock file, which outlives the turn
    // (an append: the store is used by one thread at a time, so it is not
    // closed meanwhile); the turn costs two calls into the kernel.
    Store,
    // A descriptor of the turn's own, so that the turn ends cleanly
    // whatever happens to the store's descriptor meanwhile (the open, whose
    // store may be dropped before the turn ends).
    Own,
  };

  explicit WriterTurn(int fd, Descriptor d = Descriptor::Own)
      : fd_(fd < 0 ? -1 : d == Descriptor::Own ? ::fcntl(fd, F_DUPFD_CLOEXEC, 0) : fd),
        own_(d == Descriptor::Own) {
    if (fd_ < 0) return;
    int rc;
    while ((rc = ::flock(fd_, LOCK_EX)) != 0 && errno == EINTR) {
    }
    if (rc != 0) {
      if (own_) ::close(fd_);
      fd_ = -1;
    }
  }
  WriterTurn(const WriterTurn&) = delete;
  WriterTurn& operator=(const WriterTurn&) = delete;
  ~WriterTurn() {
    if (fd_ < 0) return;
    ::flock(fd_, LOCK_UN);
    if (own_) ::close(fd_);
  }

 private:
  int fd_;
  bool own_;
};

struct AuditLog::Impl {
  sqlite3* db = nullptr;
  int lock_fd = -1;
  std::optional<AuditKey> key;
  Stmt begin_immediate, begin_read, commit, rollback;
  Stmt count_st, insert_st, records_st, head_st, meta_get_st, meta_set_st, has_records_st, hash_at_st, seq_st;
  std::string scratch;  // canonical text buffer reused by append
  bool fold_lazily = false;
  int wal_frames = 0;  // frames in the write-ahead log after the last commit

  Impl() = default;
  Impl(const Impl&) = delete;
  Impl& operator=(const Impl&) = delete;
  ~Impl() {
    // Statements first, then the connection.
    if (db != nullptr && fold_lazily) restart_wal_if_long();
    finalize_all();
    if (db != nullptr) sqlite3_close_v2(db);
    if (lock_fd >= 0) ::close(lock_fd);
    if (key) wipe(key->data(), key->size());
  }

  // A process that opens the log when no other holds it open rebuilds the
  // log's index by reading every frame of the -wal file, and may not start
  // the file over, since it cannot know what was folded in before: left
  // alone, the file would grow by each short-lived writer's frames and every
  // open would read it all. So a lazily folding writer that leaves a long
  // log folds it in and empties the file as it closes; a reader or writer
  // under way makes it give up at once (the next one tries again). Every
  // frame costs each open a read: 32 frames (16 hook calls) keep that short,
  // for the two extra flushes of starting the file over that often.
  //
  // The emptied file is then made long again with zeros, up to just short of
  // where the next restart comes, and flushed once: the commits of the
  // writers that follow overwrite blocks the file has, so that each of their
  // flushes writes the commit's pages alone, not the file's new size as
  // well (on a journalling file system a second write to the disk). Zeros
  // are no frame, so reading the log back stops where they start.
  void restart_wal_if_long() {
    constexpr int kRestartAt = 32;
    if (wal_frames < kRestartAt) return;
    sqlite3_busy_timeout(db, 0);
    if (sqlite3_wal_checkpoint_v2(db, nullptr, SQLITE_CHECKPOINT_TRUNCATE, nullptr, nullptr) != SQLITE_OK) return;
    wal_frames = 0;
    (void)in_transaction<void>(begin_immediate, "BEGIN IMMEDIATE", [&]() -> AuditResult<void> {
      reserve_wal_locked(kRestartAt - 2);
      return {};
    });
  }

  // After each commit: the log's length is noted, and a log of 128 frames or
  // more is folded in without waiting (what SQLite's auto-checkpoint does),
  // which lets a long-lived writer start the file over.
  static int on_wal_commit(void* self, sqlite3* db, const char* name, int frames) {
    static_cast<Impl*>(self)->wal_frames = frames;
    if (frames >= 128) (void)sqlite3_wal_checkpoint_v2(db, name, SQLITE_CHECKPOINT_PASSIVE, nullptr, nullptr);
    return SQLITE_OK;
  }

  // Writes zeros past the end of the -wal file up to the length of a log
  // of `frames` frames (by default one that is folded in at SQLite's usual
  // 1000 pages), and flushes them once.
  // A commit that writes past the end of the file makes its flush write
  // the file's new size and blocks as well, a second write to the disk; in
  // a file that is long enough already every commit overwrites blocks the
  // file has. Zeros are no frame (a frame holds the checksum of every frame
  // before it), so reading the log back stops where they start. Only bytes
  // past the end are written, inside a write transaction: no frame of any
  // connection is touched.
  void reserve_wal_locked(sqlite3_int64 frames = 1024) {
    sqlite3_file* wal = nullptr;
    if (sqlite3_file_control(db, "main", SQLITE_FCNTL_JOURNAL_POINTER, &wal) != SQLITE_OK || wal == nullptr ||
        wal->pMethods == nullptr)
      return;
    Stmt mode_st, page_st;
    auto mode = prepared(mode_st, "PRAGMA journal_mode");
    if (!mode || sqlite3_step(*mode) != SQLITE_ROW || column_text(*mode, 0) != "wal") return;
    auto page = single_int(page_st, "PRAGMA page_size");
    if (!page || *page < 512) return;
    sqlite3_int64 size = 0;
    if (wal->pMethods->xFileSize(wal, &size) != SQLITE_OK) return;
    const sqlite3_int64 want = 32 + frames * (*page + 24);
    if (size >= want) return;
    // Read-only zeros in the program's file: writing them out touches no
    // page of the heap (the hook restarts its log every sixteenth call).
    alignas(4096) static constexpr char kZeros[1 << 16] = {};
    for (sqlite3_int64 at = size; at < want;) {
      const int n = static_cast<int>(std::min<sqlite3_int64>(sizeof kZeros, want - at));
      if (wal->pMethods->xWrite(wal, kZeros, n, at) != SQLITE_OK) return;
      at += n;
    }
    (void)wal->pMethods->xSync(wal, SQLITE_SYNC_NORMAL);
  }

  void finalize_all() {
    for (Stmt* s : {&begin_immediate, &begin_read, &commit, &rollback, &count_st, &insert_st,
                    &records_st, &head_st, &meta_get_st, &meta_set_st, &has_records_st, &hash_at_st}) {
      sqlite3_finalize(s->raw());
      s->raw() = nullptr;
    }
  }

  // What every use of a closed log answers.
  AuditError closed_error() const {
    AuditError e;
    e.kind = AuditErrorKind::Sqlite;
    e.code = SQLITE_MISUSE;
    e.detail = "audit log is closed";
    return e;
  }

  AuditError sqlite_error(int rc) const {
    AuditError e;
    e.kind = AuditErrorKind::Sqlite;
    e.code = rc;
    e.detail = db != nullptr ? sqlite3_errmsg(db) : sqlite3_errstr(rc);
    return e;
  }

  AuditResult<sqlite3_stmt*> prepared(Stmt& s, const char* sql) {
    if (db == nullptr) return std::unexpected(closed_error());
    if (s.get() == nullptr) {
      const int rc = sqlite3_prepare_v3(db, sql, -1, SQLITE_PREPARE_PERSISTENT, &s.raw(), nullptr);
      if (rc != SQLITE_OK) {
        auto err = sqlite_error(rc);
        sqlite3_finalize(s.raw());
        s.raw() = nullptr;
        return std::unexpected(err);
      }
    }
    return s.get();
  }

  // Whether the schema holds `table` as a table, and `column` in it when
  // one is named; false too when the schema cannot be read.
  bool has_column(const char* table, const char* column) {
    return sqlite3_table_column_metadata(db, "main", table, column, nullptr, nullptr, nullptr, nullptr, nullptr) ==
           SQLITE_OK;
  }

  AuditResult<void> exec_batch(const char* sql) {
    char* errmsg = nullptr;
    const int rc = sqlite3_exec(db, sql, nullptr, nullptr, &errmsg);
    if (rc != SQLITE_OK) {
      AuditError e;
      e.code = rc;
      e.detail = errmsg != nullptr ? errmsg : sqlite3_errstr(rc);
      sqlite3_free(errmsg);
      return std::unexpected(e);
    }
    return {};
  }

  // Runs a statement that yields no row.
  AuditResult<void> run(Stmt& s, const char* sql) {
    auto st = VORN_TRY(prepared(s, sql));
    StmtUse use(st);
    const int rc = sqlite3_step(st);
    if (rc != SQLITE_DONE && rc != SQLITE_ROW) return std::unexpected(sqlite_error(rc));
    return {};
  }

  AuditResult<int64_t> single_int(Stmt& s, const char* sql) {
    auto st = VORN_TRY(prepared(s, sql));
    StmtUse use(st);
    const int rc = sqlite3_step(st);
    if (rc != SQLITE_ROW) return std::unexpected(sqlite_error(rc));
    return sqlite3_column_int64(st, 0);
  }

  AuditResult<std::string> head() {
    auto st = VORN_TRY(prepared(head_st, kSqlHead));
    StmtUse use(st);
    const int rc = sqlite3_step(st);
    if (rc == SQLITE_DONE) return std::string();
    if (rc != SQLITE_ROW) return std::unexpected(sqlite_error(rc));
    return column_text(st, 0);
  }

  // Chains one sanitized record to `prev` and inserts it, inside the caller's
  // write transaction.
  AuditResult<AuditRow> insert_chained(AuditRecord record, std::string prev) {
    canonical_text(scratch, record, prev);
    std::string hash = hmac_sha256_hex(key, scratch);

    auto st = VORN_TRY(prepared(insert_st, kSqlInsert));
    StmtUse use(st);
    auto bind_text = [&](int i, const std::string& s) {
      return sqlite3_bind_text(st, i, s.data(), static_cast<int>(s.size()), SQLITE_STATIC);
    };
    int rc = bind_text(1, prev);
    if (rc == SQLITE_OK) rc = sqlite3_bind_int64(st, 2, record.at_ms);
    if (rc == SQLITE_OK) rc = bind_text(3, record.tool);
    if (rc == SQLITE_OK) rc = bind_text(4, record.decision);
    if (rc == SQLITE_OK) rc = bind_text(5, record.outcome);
    if (rc == SQLITE_OK) rc = bind_text(6, record.reason);
    if (rc == SQLITE_OK) rc = bind_text(7, record.principal);
    if (rc == SQLITE_OK) rc = bind_text(8, hash);
    if (rc != SQLITE_OK) return std::unexpected(sqlite_error(rc));
    rc = sqlite3_step(st);
    if (rc != SQLITE_DONE) return std::unexpected(sqlite_error(rc));

    AuditRow row;
    row.id = sqlite3_last_insert_rowid(db);
    row.prev_hash = std::move(prev);
    row.tool = std::move(record.tool);
    row.decision = std::move(record.decision);
    row.outcome = std::move(record.outcome);
    row.reason = std::move(record.reason);
    row.principal = std::move(record.principal);
    row.at_ms = record.at_ms;
    row.hash = std::move(hash);
    return row;
  }

  void rollback_quietly() {
    if (sqlite3_get_autocommit(db) == 0) (void)run(rollback, "ROLLBACK");
  }

  // Runs `body` in a transaction opened by `begin`; rolled back on failure.
  template <typename T, typename F>
  AuditResult<T> in_transaction(Stmt& begin, const char* begin_sql, F&& body) {
    if (db == nullptr) return std::unexpected(closed_error());
    if (sqlite3_get_autocommit(db) == 0) return body();  // already inside one
    VORN_CHECK(run(begin, begin_sql));
    AuditResult<T> result = body();
    if (!result) {
      rollback_quietly();
      return result;
    }
    if (auto c = run(commit, "COMMIT"); !c) {
      rollback_quietly();
      return std::unexpected(c.error());
    }
    return result;
  }
};

AuditLog::AuditLog(std::unique_ptr<Impl> impl) : impl_(std::move(impl)) {}
AuditLog::AuditLog(AuditLog&&) noexcept = default;
AuditLog& AuditLog::operator=(AuditLog&&) noexcept = default;
AuditLog::~AuditLog() = default;

const std::optional<AuditKey>& AuditLog::key() const { return impl_->key; }

namespace {

bool is_plain_file_path(const std::string& path) {
  return !path.empty() && path != ":memory:" && !path.starts_with("file:");
}

}  // namespace

AuditResult<AuditLog> AuditLog::open(const std::string& path, std::optional<AuditKey> key) {
  // The log hashes with SHA-256 alone, which needs no libsodium set-up.
  auto impl = std::make_unique<Impl>();
  impl->key = std::move(key);

  if (path.find('\0') != std::string::npos) {
    AuditError e;
    e.kind = AuditErrorKind::InvalidPath;
    return std::unexpected(e);
  }

  // Create a missing database file owner-only before SQLite touches it, so
  // that it is never readable by others, not even for a moment; SQLite gives
  // its -wal and -shm files the mode of the database file.
  if (is_plain_file_path(path)) {
    const int fd = ::open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
    if (fd >= 0) ::close(fd);
    impl->lock_fd = ::open((path + "-lock").c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600);
  }
  // Set-up writes (the journal mode, the schema, a new log's key) take a
  // writer's turn like appends do.
  WriterTurn turn(impl->lock_fd);

  const int flags = SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_URI | SQLITE_OPEN_NOMUTEX;
  const int rc = sqlite3_open_v2(path.c_str(), &impl->db, flags, WalVfs::name());
  if (rc != SQLITE_OK) return std::unexpected(impl->sqlite_error(rc));
  sqlite3_extended_result_codes(impl->db, 0);
  // Wait for other writers from the start: switching a new file to WAL
  // needs the database lock too, before the pragma batch sets the timeout.
  sqlite3_busy_timeout(impl->db, 5000);

  // Switching a fresh file to WAL needs the database to itself, and SQLite
  // answers "busy" at once rather than through the busy handler when other
  // connections race for it: wait as long as the busy timeout would.
  {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(5000);
    for (;;) {
      auto r = impl->exec_batch(kPragmas);
      if (r) break;
      if (r.error().code != SQLITE_BUSY || std::chrono::steady_clock::now() >= deadline)
        return std::unexpected(r.error());
      std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
  }
  // The set-up below reads and then writes; in one immediate transaction
  // it waits for other writers instead of failing on a stale snapshot, and
  // two processes opening a fresh log cannot both pin a key. A failure ends
  // the open and closing the connection rolls the transaction back.
  VORN_CHECK(impl->exec_batch("BEGIN IMMEDIATE;"));
  // A log that has both tables and the principal column, as the schema
  // that SQLite has just read says, is left as it is: compiling the
  // statements below would change nothing and cost every open, the hook's
  // one among them. Any other answer, a failure to read the schema
  // included, takes the statements' own course.
  if (!impl->has_column("meta", nullptr) || !impl->has_column("audit", "principal")) {
    VORN_CHECK(impl->exec_batch(kSchema));
    Stmt info;
    auto st = VORN_TRY(impl->prepared(info, fmt::format("PRAGMA table_info({})", "audit").c_str()));
    bool has_principal = false;
    int step;
    while ((step = sqlite3_step(st)) == SQLITE_ROW)
      if (column_text(st, 1) == "principal") has_principal = true;
    if (step != SQLITE_DONE) return std::unexpected(impl->sqlite_error(step));
    if (!has_principal)
      VORN_CHECK(impl->exec_batch(kMigratePrincipal));
  }

  // Only written when it differs: an open that changes nothing commits
  // nothing, so that opening an existing log costs no disk flush.
  {
    Stmt uv;
    auto version = VORN_TRY(impl->single_int(uv, "PRAGMA user_version"));
    if (version != 2)
      VORN_CHECK(impl->exec_batch("PRAGMA user_version = 2;"));
  }

  if (is_plain_file_path(path)) {
    // Only changed where it differs: a chmod dirties the file's inode even
    // when the mode stays, and the next commit's flush writes it out.
    for (const char* suffix : {"", "-wal", "-shm", "-lock"}) {
      const std::string p = path + suffix;
      struct stat sb;
      if (::stat(p.c_str(), &sb) == 0 && (sb.st_mode & 07777) != 0600) (void)::chmod(p.c_str(), 0600);
    }
  }

  AuditLog log(std::move(impl));
  Impl& im = *log.impl_;

  auto decide = [&]() -> AuditResult<void> {
    auto mode = VORN_TRY(log.meta_get("chain_mode"));
    auto fpr = VORN_TRY(log.meta_get("key_fpr"));
    auto any = VORN_TRY(log.has_records());

    AuditError e;
    if (!im.key) {
      if (mode == std::string(kChainModeHmac)) {
        e.kind = AuditErrorKind::KeyRequired;
        return std::unexpected(e);
      }
      return {};
    }
    if (!mode) {
      if (any) {
        e.kind = AuditErrorKind::UnkeyedHasRecords;
        return std::unexpected(e);
      }
      if (auto r = log.meta_set("chain_mode", kChainModeHmac); !r) return r;
      return log.meta_set("key_fpr", audit_key_fingerprint(*im.key));
    }
    if (*mode != kChainModeHmac) {
      e.kind = AuditErrorKind::UnknownChainMode;
      e.detail = *mode;
      return std::unexpected(e);
    }
    if (!fpr || *fpr != audit_key_fingerprint(*im.key)) {
      e.kind = AuditErrorKind::WrongKey;
      return std::unexpected(e);
    }
    return {};
  };

  VORN_CHECK(decide());
  VORN_CHECK(im.run(im.commit, "COMMIT"));
  return log;
}

AuditResult<AuditLog> AuditLog::open_path(const std::string& path, std::string_view key) {
  return open(path, AuditKey(key));
}

AuditResult<AuditRow> AuditLog::append(AuditRecord record) {
  Impl& im = *impl_;
  if (im.db == nullptr) return std::unexpected(im.closed_error());
  record = sanitize_record(std::move(record));
  WriterTurn turn(im.lock_fd, WriterTurn::Descriptor::Store);
  return im.in_transaction<AuditRow>(im.begin_immediate, "BEGIN IMMEDIATE", [&]() -> AuditResult<AuditRow> {
    auto prev = VORN_TRY(im.head());
    return im.insert_chained(std::move(record), std::move(prev));
  });
}

AuditResult<std::vector<AuditRow>> AuditLog::append_batch(std::vector<AuditRecord> records) {
  Impl& im = *impl_;
  if (im.db == nullptr) return std::unexpected(im.closed_error());
  if (records.empty()) return std::vector<AuditRow>{};
  for (auto& r : records) r = sanitize_record(std::move(r));
  WriterTurn turn(im.lock_fd, WriterTurn::Descriptor::Store);
  return im.in_transaction<std::vector<AuditRow>>(
      im.begin_immediate, "BEGIN IMMEDIATE", [&]() -> AuditResult<std::vector<AuditRow>> {
        auto prev = im.head();
        if (!prev) return std::unexpected(prev.error());
        std::vector<AuditRow> rows;
        rows.reserve(records.size());
        std::string head = std::move(*prev);
        for (auto& r : records) {
          auto row = im.insert_chained(std::move(r), std::move(head));
          if (!row) return std::unexpected(row.error());
          head = row->hash;
          rows.push_back(std::move(*row));
        }
        return rows;
      });
}

void AuditLog::reserve_wal() {
  Impl& im = *impl_;
  if (im.db == nullptr) return;
  WriterTurn turn(im.lock_fd, WriterTurn::Descriptor::Store);
  (void)im.in_transaction<void>(im.begin_immediate, "BEGIN IMMEDIATE", [&]() -> AuditResult<void> {
    im.reserve_wal_locked();
    return {};
  });
}

void AuditLog::fold_wal_lazily() {
  Impl& im = *impl_;
  if (im.db == nullptr) return;
  sqlite3_db_config(im.db, SQLITE_DBCONFIG_NO_CKPT_ON_CLOSE, 1, static_cast<int*>(nullptr));
  im.fold_lazily = true;
  sqlite3_wal_hook(im.db, &Impl::on_wal_commit, &im);
}

void AuditLog::end_with_process() {
  Impl* im = impl_.release();
  if (im == nullptr) return;
  if (im->db != nullptr && im->fold_lazily) im->restart_wal_if_long();
  if (im->key) wipe(im->key->data(), im->key->size());
}

AuditResult<void> AuditLog::close() {
  Impl& im = *impl_;
  if (im.db == nullptr) return {};
  // Every committed row goes from the write-ahead log into the database
  // file, so that the file alone holds the whole log even while other
  // connections keep the -wal file in use.
  AuditResult<void> result = im.exec_batch("PRAGMA wal_checkpoint(TRUNCATE);");
  im.finalize_all();
  const int rc = sqlite3_close_v2(im.db);
  im.db = nullptr;
  if (result && rc != SQLITE_OK) result = std::unexpected(im.sqlite_error(rc));
  return result;
}

AuditResult<std::string> AuditLog::head_hash() { return impl_->head(); }

AuditResult<AuditCount> AuditLog::count() {
  Impl& im = *impl_;
  return im.in_transaction<AuditCount>(im.begin_read, "BEGIN", [&]() -> AuditResult<AuditCount> {
    auto n = VORN_TRY(im.single_int(im.count_st, kSqlCount));
    auto head = VORN_TRY(im.head());
    return AuditCount{n, std::move(head)};
  });
}

AuditResult<bool> AuditLog::has_records() {
  auto n = VORN_TRY(impl_->single_int(impl_->has_records_st, kSqlHasRecords));
  return n != 0;
}

AuditResult<std::optional<std::string>> AuditLog::meta_get(std::string_view k) {
  Impl& im = *impl_;
  auto st = VORN_TRY(im.prepared(im.meta_get_st, kSqlMetaGet));
  StmtUse use(st);
  int rc = sqlite3_bind_text(st, 1, k.data(), static_cast<int>(k.size()), SQLITE_STATIC);
  if (rc != SQLITE_OK) return std::unexpected(im.sqlite_error(rc));
  rc = sqlite3_step(st);
  if (rc == SQLITE_DONE) return std::optional<std::string>();
  if (rc != SQLITE_ROW) return std::unexpected(im.sqlite_error(rc));
  return std::optional<std::string>(column_text(st, 0));
}

AuditResult<void> AuditLog::meta_set(std::string_view k, std::string_view v) {
  Impl& im = *impl_;
  auto st = VORN_TRY(im.prepared(im.meta_set_st, kSqlMetaSet));
  StmtUse use(st);
  int rc = sqlite3_bind_text(st, 1, k.data(), static_cast<int>(k.size()), SQLITE_STATIC);
  if (rc == SQLITE_OK) rc = sqlite3_bind_text(st, 2, v.data(), static_cast<int>(v.size()), SQLITE_STATIC);
  if (rc != SQLITE_OK) return std::unexpected(im.sqlite_error(rc));
  rc = sqlite3_step(st);
  if (rc != SQLITE_DONE) return std::unexpected(im.sqlite_error(rc));
  return {};
}

AuditResult<void> AuditLog::for_each_record(const std::function<bool(const AuditRow&)>& visit) {
  Impl& im = *impl_;
  auto st = VORN_TRY(im.prepared(im.records_st, kSqlRecords));
  StmtUse use(st);
  AuditRow row;
  int rc;
  while ((rc = sqlite3_step(st)) == SQLITE_ROW) {
    row.id = sqlite3_column_int64(st, 0);
    row.prev_hash = column_text(st, 1);
    row.at_ms = sqlite3_column_int64(st, 2);
    row.tool = column_text(st, 3);
    row.decision = column_text(st, 4);
    row.outcome = column_text(st, 5);
    row.reason = column_text(st, 6);
    row.principal = column_text(st, 7);
    row.hash = column_text(st, 8);
    if (!visit(row)) return {};
  }
  if (rc != SQLITE_DONE) return std::unexpected(im.sqlite_error(rc));
  return {};
}

AuditResult<std::vector<AuditRow>> AuditLog::records() {
  std::vector<AuditRow> rows;
  VORN_CHECK(for_each_record([&](const AuditRow& row) {
    rows.push_back(row);
    return true;
  }));
  return rows;
}

AuditResult<std::optional<std::string>> AuditLog::hash_at_position(uint64_t n) {
  if (n == 0 || n > static_cast<uint64_t>(INT64_MAX)) return std::optional<std::string>();
  Impl& im = *impl_;
  auto st = VORN_TRY(im.prepared(im.hash_at_st, kSqlHashAt));
  StmtUse use(st);
  int rc = sqlite3_bind_int64(st, 1, static_cast<int64_t>(n - 1));
  if (rc != SQLITE_OK) return std::unexpected(im.sqlite_error(rc));
  rc = sqlite3_step(st);
  if (rc == SQLITE_DONE) return std::optional<std::string>();
  if (rc != SQLITE_ROW) return std::unexpected(im.sqlite_error(rc));
  return std::optional<std::string>(column_text(st, 0));
}

AuditResult<uint64_t> AuditLog::verify() {
  Impl& im = *impl_;
  std::string expected;
  std::string msg;
  uint64_t n = 0;
  std::optional<AuditError> failure;
  // Ids are given out one after another from 1, and a failed append gives
  // none out: a jump means rows were taken away (the chain itself cannot
  // tell a cut tail from an end).
  int64_t next_id = 1;
  std::optional<AuditError> gap;
  auto missing = [](int64_t first, int64_t last) {
    AuditError e{AuditErrorKind::RowsMissing, {}, first, 0};
    e.last_id = last;
    return e;
  };
  VORN_CHECK(for_each_record([&](const AuditRow& row) {
    if (!gap && row.id > next_id) gap = missing(next_id, row.id - 1);
    if (row.id >= next_id) next_id = row.id + 1;
    if (row.prev_hash != expected) {
      failure = AuditError{AuditErrorKind::ChainBroken, {}, row.id, 0};
      return false;
    }
    // The store never writes a separator inside a field; a row holding one
    // was put there from outside and cannot be the record that was hashed.
    const AuditRecord rec = row.record();
    canonical_text(msg, rec, row.prev_hash);
    if (has_separator(rec) || hmac_sha256_hex(im.key, msg) != row.hash) {
      failure = AuditError{AuditErrorKind::RecordTampered, {}, row.id, 0};
      return false;
    }
    expected = row.hash;
    ++n;
    return true;
  }));
  if (failure) return std::unexpected(*failure);
  if (gap) return std::unexpected(*gap);
  auto st = VORN_TRY(im.prepared(im.seq_st, kSqlLastIssued));
  StmtUse use(st);
  const int rc = sqlite3_step(st);
  if (rc == SQLITE_ROW) {
    const int64_t issued = sqlite3_column_int64(st, 0);
    if (issued >= next_id) return std::unexpected(missing(next_id, issued));
  } else if (rc != SQLITE_DONE) {
    return std::unexpected(im.sqlite_error(rc));
  }
  return n;
}

AuditResult<void> AuditLog::backup_to(const std::string& path) {
  Impl& im = *impl_;
  if (im.db == nullptr) return std::unexpected(im.closed_error());
  const int fd = ::open(path.c_str(), O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
  if (fd < 0) {
    AuditError e;
    e.code = SQLITE_CANTOPEN;
    e.detail = fmt::format("cannot create {}: {}", path, std::strerror(errno));
    return std::unexpected(e);
  }
  ::close(fd);
  sqlite3* dest = nullptr;
  int rc = sqlite3_open_v2(path.c_str(), &dest, SQLITE_OPEN_READWRITE | SQLITE_OPEN_NOMUTEX, nullptr);
  auto fail = [&](int code) {
    AuditError e;
    e.code = code;
    e.detail = dest != nullptr ? sqlite3_errmsg(dest) : sqlite3_errstr(code);
    sqlite3_close_v2(dest);
    return std::unexpected(e);
  };
  if (rc != SQLITE_OK) return fail(rc);
  sqlite3_backup* b = sqlite3_backup_init(dest, "main", im.db, "main");
  if (b == nullptr) return fail(sqlite3_errcode(dest));
  rc = sqlite3_backup_step(b, -1);
  sqlite3_backup_finish(b);
  if (rc != SQLITE_DONE) return fail(rc);
  sqlite3_close_v2(dest);
  return {};
}

AuditResult<void> AuditLog::read_snapshot(const std::function<AuditResult<void>()>& body) {
  Impl& im = *impl_;
  return im.in_transaction<void>(im.begin_read, "BEGIN", body);
}

}  // namespace vorn::audit
