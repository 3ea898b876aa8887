/*
 * Runs the audit subcommands, each a function that opens the configured store, works through
 * `AuditLog` and answers with a `CmdOutcome`. Results go to stdout or to a file, while failures
 * found in the chain or its anchors go to stderr and become an exit status. Commands that combine
 * several reads do so inside `read_snapshot`, so that counts, verdicts and rows describe the same
 * state of the log. Larger output files pass through a buffered writer that keeps its first error
 * until it is finished. Key files take a stricter path that never replaces anything, and the
 * tampering trial alters only a scratch copy.
 */
#include "audit/commands.hpp"

#include <fcntl.h>
#include <sqlite3.h>
#include <sys/random.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>

#include <fmt/format.h>

#include "audit/anchor.hpp"
#include "audit/audit_config.hpp"
#include "audit/audit_log.hpp"
#include "audit/digest.hpp"
#include "audit/views.hpp"
#include "common/env.hpp"
#include "common/json_text.hpp"
#include "common/try.hpp"

namespace vorn::audit {

namespace {

std::unexpected<CmdError> fail(const AuditError& e) { return std::unexpected(e.to_cmd_error()); }
std::unexpected<CmdError> fail(const AnchorError& e) { return std::unexpected(e.to_cmd_error()); }

void out_line(const std::string& s) {
  std::fwrite(s.data(), 1, s.size(), stdout);
  std::fputc('\n', stdout);
}

// Flushes stdout first because it is buffered: without that, when both streams go to one terminal
// or file, this line could appear ahead of results printed earlier.
void err_line(const std::string& s) {
  std::fflush(stdout);
  std::fwrite(s.data(), 1, s.size(), stderr);
  std::fputc('\n', stderr);
  std::fflush(stderr);
}

// Only the first argument counts as the file name; further ones are ignored.
std::string file_arg(const CmdArgs& args, const char* dflt) { return args.empty() ? std::string(dflt) : args[0]; }

// An output file written in pieces: created owner-only, or an existing one
// emptied and narrowed to owner-only.
class OutputFile {
 public:
  static std::expected<OutputFile, CmdError> create(const std::string& path) {
    const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
    if (fd < 0) return std::unexpected(os_error(errno));
    struct stat sb;
    // The mode passed to open applies only to a file it creates, so an existing file is narrowed
    // here. Devices and pipes are left alone, since their mode is not this command's to change.
    if (::fstat(fd, &sb) == 0 && S_ISREG(sb.st_mode)) (void)::fchmod(fd, 0600);
    return OutputFile(fd);
  }
  // The source gives up its descriptor, so that only one of the two destructors closes it.
  OutputFile(OutputFile&& o) noexcept : fd_(o.fd_), buf_(std::move(o.buf_)), error_(o.error_) { o.fd_ = -1; }
  OutputFile(const OutputFile&) = delete;
  OutputFile& operator=(const OutputFile&) = delete;
  // Closes without writing what is still buffered: a caller that wants the tail of the file, and
  // its errors, must call `finish`.
  ~OutputFile() {
    if (fd_ >= 0) ::close(fd_);
  }

  // Collects pieces until 65536 bytes are waiting, so that many short rows cost few system calls.
  // A write error is not reported here but kept for `finish`.
  void write(std::string_view s) {
    buf_ += s;
    if (buf_.size() >= (1 << 16)) flush();
  }

  // Writes what is buffered and closes the file; the first error, if any.
  CmdOutcome finish() {
    flush();
    // Some file systems report a failed write only at close, so its result counts too, unless an
    // earlier error is already held. The descriptor is then forgotten, which keeps the destructor
    // from closing it again.
    if (fd_ >= 0 && ::close(fd_) != 0 && error_ == 0) error_ = errno;
    fd_ = -1;
    if (error_ != 0) return std::unexpected(os_error(error_));
    return {};
  }

 private:
  explicit OutputFile(int fd) : fd_(fd) {}
  // A write may take only part of the buffer: if 70000 bytes wait and 65536 are taken, the next
  // turn sends the remaining 4464. After the first error the loop is skipped but the buffer is
  // still emptied, so a long export to a full disk does not pile up in memory.
  void flush() {
    size_t done = 0;
    while (error_ == 0 && done < buf_.size()) {
      const ssize_t n = ::write(fd_, buf_.data() + done, buf_.size() - done);
      if (n < 0) {
        if (errno == EINTR) continue;
        error_ = errno;
        break;
      }
      done += static_cast<size_t>(n);
    }
    buf_.clear();
  }

  int fd_ = -1;
  std::string buf_;
  int error_ = 0;
};

// A clock set before 1970 gives 0 rather than a negative time.
int64_t now_ms() {
  const auto d = std::chrono::system_clock::now().time_since_epoch();
  const auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(d).count();
  return ms < 0 ? 0 : ms;
}

bool env_present(const char* name) { return env::get(name).has_value(); }

}  // namespace

CmdOutcome cmd_verify(const CmdArgs&) {
  const std::string db = audit_db_path();
  auto log = open_audit_store();
  if (!log) return fail(log.error());

  // Everything below reads one snapshot of the log, so that the anchors are
  // checked against exactly the rows that were verified.
  bool failed = false;
  // An error returned from this body means the store could not be read. A failed verification is a
  // finding instead: it is printed, noted in `failed`, and the body returns normally.
  auto snap = log->read_snapshot([&]() -> AuditResult<void> {
    auto n = log->verify();
    if (!n) {
      err_line(fmt::format("vorn verify: FAILED — {}", n.error().message()));
      failed = true;
      // Rows taken away while the chain still links: the anchors may say
      // more (how many were anchored), so they are checked as well.
      if (n.error().kind != AuditErrorKind::RowsMissing) return {};
    } else {
      out_line(fmt::format("vorn verify: OK — {} records, audit chain intact ({})", *n, db));
      std::fflush(stdout);
    }
    uint64_t rows = n ? *n : 0;
    // A failed verification yields no number, so the rows still present are counted. With ids 1 to
    // 5 given out and row 5 deleted, this is 4.
    if (!n) rows = static_cast<uint64_t>(VORN_TRY(log->count()).rows);

    const AnchorKeys keys = load_anchor_keys();
    AnchorFile sink = open_anchor_sink();
    const std::string kd = key_description(log->key());
    AnchorLogView view;
    view.rows = rows;
    // Looks rows up by position, not by id; the two differ once rows are missing. It runs within
    // the snapshot, so it sees the rows just verified.
    view.hash_at = [&](uint64_t pos) { return log->hash_at_position(pos); };
    auto check = verify_anchors(keys, sink, view, kd);
    if (!check) {
      err_line(fmt::format("vorn verify: ANCHOR CHECK FAILED — {}", check.error().message()));
      failed = true;
      return {};
    }
    // `check` may succeed without holding an anchor, in which case nothing is printed. After an
    // earlier failure the OK line is held back too, so that no success follows a FAILED line.
    if (*check && !failed)
      out_line(fmt::format("vorn verify: anchor OK ({}) — head matches anchor #{} (count={}, {})", (*check)->scheme,
                           (*check)->seq, (*check)->count, sink.path()));
    return {};
  });
  if (!snap) return fail(snap.error());
  // The reason is already on stderr, so only the exit status is left to pass on.
  if (failed) return std::unexpected(exit_with_status(1));
  return {};
}

// Lists the log as text, or as one JSON object with `--json`. A broken chain does not fail the
// command; in the JSON form it shows as `verified` being false.
CmdOutcome cmd_audit(const CmdArgs& args) {
  const std::string db = audit_db_path();
  auto log = open_audit_store();
  if (!log) return fail(log.error());
  bool as_json = false;
  for (const auto& a : args)
    if (a == "--json") as_json = true;

  auto snap = log->read_snapshot([&]() -> AuditResult<void> {
    auto c = VORN_TRY(log->count());
    if (as_json) {
      // Written piece by piece: {"count":…,"keyed":…,"records":[…],"verified":…}
      const bool verified = log->verify().has_value();
      std::string head = fmt::format("{{\"count\":{},\"keyed\":{},\"records\":[", c.rows, log->keyed());
      std::fwrite(head.data(), 1, head.size(), stdout);
      bool first = true;
      VORN_CHECK(log->for_each_record([&](const AuditRow& row) {
        // The comma goes before each record except the first, so three records get two commas and
        // an empty log gives `[]`.
        if (!first) std::fputc(',', stdout);
        first = false;
        const std::string j = to_json_text(audit_row_json(row));
        std::fwrite(j.data(), 1, j.size(), stdout);
        return true;
      }));
      // In the format string a doubled brace prints one brace, so this ends the object as
      // `],"verified":true}`.
      out_line(fmt::format("],\"verified\":{}}}", verified));
      return {};
    }
    if (c.rows == 0) {
      out_line(fmt::format("vorn audit: no records in {}", db));
      return {};
    }
    out_line(fmt::format("vorn audit: {} records in {}", c.rows, db));
    // Columns are padded to line up: id 7, allowed and executed for `read_file` with no principal,
    // prints as `  #7    allow  executed  read_file  ` and the first 16 digits of the hash.
    return log->for_each_record([&](const AuditRow& r) {
      out_line(fmt::format("  #{:<4} {:<6} {:<9} {}{}  {}…", r.id, r.decision, r.outcome, r.tool,
                           r.principal.empty() ? std::string() : fmt::format(" [{}]", r.principal),
                           first_chars(r.hash, 16)));
      return true;
    });
  });
  if (!snap) return fail(snap.error());
  return {};
}

CmdOutcome cmd_export(const CmdArgs& args) {
  const std::string path = file_arg(args, "vorn-audit.jsonl");
  auto log = open_audit_store();
  if (!log) return fail(log.error());
  // The file is created only after the store has opened, because creating it empties an existing
  // export.
  auto file = VORN_TRY(OutputFile::create(path));
  uint64_t n = 0;
  auto walked = log->for_each_record([&](const AuditRow& row) {
    file.write(to_json_text(record_to_json(row)));
    file.write("\n");
    ++n;
    return true;
  });
  if (!walked) return fail(walked.error());
  // Write errors surface only here, so the success line must come after it.
  if (auto done = file.finish(); !done) return done;
  out_line(fmt::format("vorn export: wrote {} record(s) to {} (JSONL)", n, path));
  return {};
}

CmdOutcome cmd_report(const CmdArgs& args) {
  const std::string db = audit_db_path();
  const std::string path = file_arg(args, "vorn-audit.html");
  auto log = open_audit_store();
  if (!log) return fail(log.error());

  uint64_t rows = 0;
  bool ok = false;
  // The snapshot body can return only an `AuditError`, so a failure of the output file is carried
  // out through this variable.
  std::optional<CmdError> file_failure;
  auto snap = log->read_snapshot([&]() -> AuditResult<void> {
    auto c = VORN_TRY(log->count());
    rows = static_cast<uint64_t>(c.rows);
    auto v = log->verify();
    ok = v.has_value();
    // The verdict holds either the number of verified rows or the failure text. A failed chain
    // still produces a complete report, with the failing row's id passed on to the rendering; 0
    // stands for no failure.
    const ReportVerdict verdict = ok ? ReportVerdict(*v) : ReportVerdict(v.error().message());
    const ReportChain chain{log->keyed(), ok ? 0 : failed_row_id(v.error())};
    auto file = OutputFile::create(path);
    if (!file) {
      file_failure = file.error();
      return {};
    }
    file->write(html_report_head(db, rows, verdict, chain));
    VORN_CHECK(log->for_each_record([&](const AuditRow& row) {
      file->write(html_report_row(row, chain));
      return true;
    }));
    file->write(html_report_foot(chain));
    if (auto done = file->finish(); !done) file_failure = done.error();
    return {};
  });
  if (!snap) return fail(snap.error());
  if (file_failure) return std::unexpected(*file_failure);
  out_line(fmt::format("vorn report: wrote {} record(s) to {} (verify: {})", rows, path, ok ? "OK" : "FAILED"));
  return {};
}

CmdOutcome cmd_anchor(const CmdArgs&) {
  auto log = open_audit_store();
  if (!log) return fail(log.error());
  // Row count and head come from one transaction, so the anchor cannot pair the count of one
  // moment with the head of another.
  auto c = log->count();
  if (!c) return fail(c.error());
  const std::string kd = key_description(log->key());
  const AnchorKeys keys = load_anchor_keys();
  AnchorFile sink = open_anchor_sink();
  auto a = create_anchor(keys, sink, static_cast<uint64_t>(c->rows), c->head, kd, now_ms());
  if (!a) return fail(a.error());
  out_line(fmt::format("vorn anchor: wrote anchor #{} ({}, count={}, head={}…, key={}) to {}", a->seq, a->scheme,
                       a->count, first_chars(a->head, 16), a->key_fpr, sink.path()));
  if (!env_present("VORN_ANCHOR_KEY") && !env_present("VORN_ANCHOR_KEY_FILE") && a->scheme == "sha256")
    err_line(
        "vorn: note — the anchor is UNKEYED (SHA-256). Set VORN_ANCHOR_KEY (Ed25519, auditor-verifiable) or "
        "VORN_AUDIT_KEY (HMAC) for a forgery-resistant anchor.");
  return {};
}

namespace {

// Writes `bytes` to a new file: never through a symbolic link, never over an
// existing file, owner-only from its creation. EEXIST reports an existing path.
std::expected<void, int> write_new_file(const std::string& path, std::string_view bytes) {
  const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
  if (fd < 0) return std::unexpected(errno);
  size_t done = 0;
  int e = 0;
  while (done < bytes.size()) {
    const ssize_t n = ::write(fd, bytes.data() + done, bytes.size() - done);
    if (n < 0) {
      if (errno == EINTR) continue;
      e = errno;
      break;
    }
    done += static_cast<size_t>(n);
  }
  // Flushes the bytes to disk before success is reported, so that a key pair announced as written
  // does not exist only in the page cache.
  if (e == 0 && ::fsync(fd) != 0) e = errno;
  if (::close(fd) != 0 && e == 0) e = errno;
  // A partly written file is removed, since it would hold a useless key and make the next attempt
  // stop with EEXIST. The error was saved in `e` beforehand, as `unlink` may change `errno`.
  if (e != 0) {
    ::unlink(path.c_str());
    return std::unexpected(e);
  }
  return {};
}

bool path_exists(const std::string& path) {
  struct stat sb;
  return ::lstat(path.c_str(), &sb) == 0;  // a dangling symbolic link counts too
}

}  // namespace

CmdOutcome cmd_anchor_keygen(const CmdArgs& args) {
  const std::string secret_path = file_arg(args, "vorn-anchor.key");
  const std::string public_path = secret_path + ".pub";
  // Checks both names before any key is made, so that an existing public file stops the command
  // before a secret is written. The exclusive creation in `write_new_file` still decides if a file
  // appears in between.
  for (const auto& p : {secret_path, public_path}) {
    if (path_exists(p)) {
      err_line(fmt::format("vorn anchor-keygen: refusing to overwrite existing {}", p));
      return std::unexpected(exit_with_status(1));
    }
  }

  Seed seed;
  size_t got = 0;
  // `getrandom` may be interrupted or return fewer bytes than asked, so the loop goes on until the
  // whole seed is filled.
  while (got < seed.size()) {
    const ssize_t n = ::getrandom(seed.data() + got, seed.size() - got, 0);
    if (n < 0) {
      if (errno == EINTR) continue;
      return std::unexpected(text_error(fmt::format("OS RNG failure: {}", std::strerror(errno))));
    }
    got += static_cast<size_t>(n);
  }
  // Must come before the seed is wiped below, as the public key is computed from it.
  const PublicKey pk = ed25519_public_from_seed(seed);

  // Reached when a path came into being after the first check: EEXIST for an existing name, ELOOP
  // for a symbolic link. Both give the same refusal as that check; other errors are reported as
  // system errors.
  auto refuse_or_fail = [&](const std::string& p, int e) -> CmdOutcome {
    if (e == EEXIST || e == ELOOP) {
      err_line(fmt::format("vorn anchor-keygen: refusing to overwrite existing {}", p));
      return std::unexpected(exit_with_status(1));
    }
    return std::unexpected(os_error(e));
  };
  auto s = write_new_file(secret_path, std::string_view(reinterpret_cast<const char*>(seed.data()), seed.size()));
  // Wiped before the result is looked at, so the seed leaves memory whether or not the write
  // succeeded.
  wipe(seed.data(), seed.size());
  if (!s) return refuse_or_fail(secret_path, s.error());
  auto p = write_new_file(public_path, std::string_view(reinterpret_cast<const char*>(pk.data()), pk.size()));
  if (!p) {
    ::unlink(secret_path.c_str());  // leave no half-made pair behind
    return refuse_or_fail(public_path, p.error());
  }

  const std::string pk_hex = hex_encode(pk);
  out_line(fmt::format("vorn anchor-keygen: wrote Ed25519 secret to {} (0600 — keep private) and public to {}",
                       secret_path, public_path));
  out_line(fmt::format("  public key (hex): {}", pk_hex));
  out_line(fmt::format("  operator signs:   VORN_ANCHOR_KEY_FILE={} vorn anchor", secret_path));
  out_line(fmt::format("  auditor verifies: VORN_ANCHOR_PUBKEY={} vorn verify", pk_hex));
  return {};
}

namespace {

// A private scratch directory (mode 0700), removed with its content.
class ScratchDir {
 public:
  static std::expected<ScratchDir, CmdError> create() {
    const char* base = std::getenv("TMPDIR");
    std::string tmpl = std::string(base != nullptr && *base != '\0' ? base : "/tmp") + "/vorn-tamper-XXXXXX";
    // `mkdtemp` writes the chosen name over the six X's, so it needs a writable, NUL-terminated
    // buffer.
    std::vector<char> buf(tmpl.begin(), tmpl.end());
    buf.push_back('\0');
    if (::mkdtemp(buf.data()) == nullptr) return std::unexpected(os_error(errno));
    return ScratchDir(buf.data());
  }
  // A moved-from string has unspecified content, so it is cleared explicitly; otherwise the old
  // object's destructor could delete the directory still in use.
  ScratchDir(ScratchDir&& o) noexcept : path_(std::move(o.path_)) { o.path_.clear(); }
  ScratchDir(const ScratchDir&) = delete;
  ScratchDir& operator=(const ScratchDir&) = delete;
  ~ScratchDir() {
    std::error_code ec;
    if (!path_.empty()) std::filesystem::remove_all(path_, ec);
  }
  const std::string& path() const { return path_; }

 private:
  explicit ScratchDir(std::string p) : path_(std::move(p)) {}
  std::string path_;
};

}  // namespace

// Alters the newest row in a copy of the log and checks whether verification notices, reporting
// the result as one JSON object.
CmdOutcome cmd_tamper_test(const CmdArgs&) {
  auto log = open_audit_store();
  if (!log) return fail(log.error());

  uint64_t count_before = 0;
  std::optional<AuditRow> newest;
  // Walks the log in id order, so the row kept last is the newest.
  auto walked = log->for_each_record([&](const AuditRow& row) {
    ++count_before;
    newest = row;
    return true;
  });
  if (!walked) return fail(walked.error());
  if (!newest) {
    json j = {{"error", "audit log is empty — run the mission first"}, {"ok", true}, {"tampered", false}};
    out_line(to_json_text(j));
    return {};
  }

  // The configured log is never touched: the alteration goes to a private
  // copy, made consistently through SQLite's backup.
  auto scratch = VORN_TRY(ScratchDir::create());
  const std::string copy = scratch.path() + "/tamper-copy.db";
  if (auto b = log->backup_to(copy); !b) return fail(b.error());
  // The key is copied out before the store is closed, because the copy's chain can be checked only
  // under the same key.
  std::optional<AuditKey> key = log->key();
  log = std::unexpected(AuditError{});  // close the store

  {
    sqlite3* db = nullptr;
    // Uses SQLite directly, since `AuditLog` offers no way to change a stored row. The update
    // leaves the row's hash as it was. Without the create flag, a missing copy is an error instead
    // of a new empty database.
    int rc = sqlite3_open_v2(copy.c_str(), &db, SQLITE_OPEN_READWRITE, nullptr);
    sqlite3_stmt* st = nullptr;
    if (rc == SQLITE_OK)
      rc = sqlite3_prepare_v2(db, "UPDATE audit SET decision = 'allow', outcome = 'executed' WHERE id = ?1", -1, &st,
                              nullptr);
    if (rc == SQLITE_OK) rc = sqlite3_bind_int64(st, 1, newest->id);
    if (rc == SQLITE_OK) {
      rc = sqlite3_step(st);
      if (rc == SQLITE_DONE) rc = SQLITE_OK;
    }
    AuditError e;
    e.code = rc;
    // The message belongs to the connection, so it is copied before the statement and connection
    // are released. The handle can be null if SQLite could not allocate it, and the text then
    // comes from the code alone.
    if (rc != SQLITE_OK) e.detail = db != nullptr ? sqlite3_errmsg(db) : sqlite3_errstr(rc);
    sqlite3_finalize(st);
    sqlite3_close_v2(db);
    if (rc != SQLITE_OK) return fail(e);
  }

  // Declared after `scratch`, so it is destroyed first and the database is closed before its
  // directory is removed.
  auto reopened = AuditLog::open(copy, std::move(key));
  if (!reopened) return fail(reopened.error());
  auto v = reopened->verify();
  json j;
  if (!v) {
    // For example, row 3 stored as deny/denied now reads allow/executed while its hash still
    // covers the old text, so verification reports "audit record 3 tampered: hash mismatch". `was`
    // comes from the row read before the change.
    j = {{"count_before", count_before},
         {"edited_id", newest->id},
         {"message", "TAMPERING DETECTED — " + v.error().message()},
         {"now", "allow/executed"},
         {"ok", true},
         {"tampered", true},
         {"was", newest->decision + "/" + newest->outcome}};
  } else {
    j = {{"count", *v},
         {"edited_id", newest->id},
         {"message", "verify unexpectedly passed — tampering NOT detected"},
         {"ok", false},
         {"tampered", true}};
  }
  out_line(to_json_text(j));
  return {};
}

}  // namespace vorn::audit
