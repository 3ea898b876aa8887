/*
 * Turns environment variables into an opened audit log, an anchor file object and key material.
 * audit_db_path feeds both the open and the default anchor path, so the log and its anchors stay
 * side by side unless told otherwise. open_audit_store screens the path, loads the key and opens;
 * open_audit_store_to_append adds a check of an empty log against its newest anchor. Nothing is
 * cached here: each call asks env::get again, so a variable changed between two calls can give
 * them different answers.
 */
#include "audit/audit_config.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>

#include <fmt/format.h>

#include "audit/digest.hpp"
#include "common/env.hpp"
#include "common/text.hpp"

namespace vorn::audit {

namespace {

void warn(const std::string& line) {
  std::fputs(line.c_str(), stderr);
  std::fputc('\n', stderr);
  std::fflush(stderr);
}

// The variable's value trimmed of white space, when set and not blank.
std::optional<std::string> trimmed_var(const char* name) {
  auto v = env::get(name);
  if (!v) return std::nullopt;
  std::string t(text::trim(*v));
  if (t.empty()) return std::nullopt;
  return t;
}

// Reads a whole file; the error is the system's error number.
std::expected<std::string, int> read_whole(const std::string& path) {
  const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return std::unexpected(errno);
  std::string out;
  char buf[4096];
  for (;;) {
    const ssize_t n = ::read(fd, buf, sizeof buf);
    if (n < 0) {
      // A signal that interrupts the read is no failure; the same read is tried again.
      if (errno == EINTR) continue;
      // Saved first, because close may overwrite errno before it is returned.
      const int e = errno;
      // Both callers read key files through this buffer, so it is cleared on the error path as
      // well as at the end.
      wipe(buf, sizeof buf);
      ::close(fd);
      return std::unexpected(e);
    }
    if (n == 0) break;
    out.append(buf, static_cast<size_t>(n));
  }
  wipe(buf, sizeof buf);
  ::close(fd);
  return out;
}

}  // namespace

std::string audit_db_path() {
  auto v = env::get("VORN_AUDIT_DB");
  return v && !v->empty() ? *v : std::string("vorn-audit.db");
}

namespace {

// Whether a `file:` URI names a database held in memory: "file::memory:",
// mode=memory, or the in-memory VFS.
bool uri_in_memory(std::string_view uri) {
  // The caller must have checked for the "file:" prefix, whose five characters are dropped here.
  // For "file:x.db?cache=shared&mode=memory#f" the path part is "x.db", the query is cut at '#' to
  // "cache=shared&mode=memory", and the second parameter matches.
  std::string_view rest = uri.substr(5);
  const auto q = rest.find('?');
  const std::string_view where = rest.substr(0, q);
  if (where == ":memory:" || where.empty()) return true;
  if (q == std::string_view::npos) return false;
  std::string_view query = rest.substr(q + 1);
  if (const auto hash = query.find('#'); hash != std::string_view::npos) query = query.substr(0, hash);
  while (!query.empty()) {
    const auto amp = query.find('&');
    const std::string_view param = query.substr(0, amp);
    if (param == "mode=memory" || param == "vfs=memdb") return true;
    if (amp == std::string_view::npos) break;
    query.remove_prefix(amp + 1);
  }
  return false;
}

}  // namespace

std::optional<std::string> not_a_log(const std::string& path) {
  auto refuse = [&](std::string_view why) {
    return fmt::format("the audit database '{}' keeps no record: {}", path, why);
  };
  // Names and URIs are judged by their text before stat is reached, since stat would look for a
  // file literally called ":memory:".
  if (path.empty() || path == ":memory:") return refuse("it is an in-memory database");
  if (path.starts_with("file:")) {
    if (uri_in_memory(path)) return refuse("it is an in-memory database");
    return std::nullopt;
  }
  // What is there, links followed: a device (/dev/null), a pipe or a
  // directory holds no database. A missing file is made on open.
  struct stat st {};
  // Any stat failure passes, not just a missing file; the open that follows meets the real error
  // and reports it.
  if (::stat(path.c_str(), &st) != 0) return std::nullopt;
  if (S_ISDIR(st.st_mode)) return refuse("it is a directory");
  if (!S_ISREG(st.st_mode)) return refuse("it is not a regular file");
  return std::nullopt;
}

std::string resolved_audit_db_path() {
  const std::string path = audit_db_path();
  // Made absolute, ":memory:" would become a file name under the current directory.
  if (path == ":memory:" || path.starts_with("file:")) return path;
  std::error_code ec;
  std::filesystem::path abs = std::filesystem::absolute(path, ec);
  if (ec) return path;
  std::filesystem::path canon = std::filesystem::weakly_canonical(abs, ec);
  // If links cannot be resolved, dot segments are still removed by text alone: "/a/b/../log.db"
  // gives "/a/log.db", whatever b links to.
  return ec ? abs.lexically_normal().string() : canon.string();
}

std::optional<AuditKey> load_audit_key() {
  if (auto hex = trimmed_var("VORN_AUDIT_KEY")) {
    auto bytes = hex_decode(*hex);
    // The hex text is as secret as the key, so it is cleared before the result is looked at,
    // whichever branch follows.
    wipe(hex->data(), hex->size());
    if (!bytes) {
      warn("vorn: VORN_AUDIT_KEY is not valid hex; ignoring");
    } else if (bytes->size() < 16) {
      wipe(bytes->data(), bytes->size());
      warn("vorn: VORN_AUDIT_KEY is too short (need ≥16 bytes / 32 hex chars); ignoring");
    } else {
      return std::move(*bytes);
    }
  }
  if (auto path = trimmed_var("VORN_AUDIT_KEY_FILE")) {
    auto content = read_whole(*path);
    if (!content) {
      warn(fmt::format("vorn: cannot read VORN_AUDIT_KEY_FILE: {}; ignoring", std::strerror(content.error())));
      return std::nullopt;
    }
    if (content->size() < 16) {
      wipe(content->data(), content->size());
      warn("vorn: VORN_AUDIT_KEY_FILE is too short (need ≥16 bytes); ignoring");
      return std::nullopt;
    }
    // The bytes are used as they are, untrimmed: a newline at the end of the file is part of the
    // key. Trimming it here would change the fingerprint, and logs already pinned to that key
    // would fail as WrongKey.
    return std::move(*content);
  }
  return std::nullopt;
}

AuditResult<AuditLog> open_audit_store() {
  const std::string path = audit_db_path();
  // Checked before AuditLog::open, which creates a missing database and its lock file.
  if (auto why = not_a_log(path)) {
    AuditError e;
    e.kind = AuditErrorKind::NotALog;
    e.detail = std::move(*why);
    return std::unexpected(std::move(e));
  }
  return AuditLog::open(path, load_audit_key());
}

AuditResult<AuditLog> open_audit_store_to_append() {
  auto log = open_audit_store();
  if (!log) return log;
  auto any = log->has_records();
  if (!any) return std::unexpected(any.error());
  // A log with rows goes on without a look at the anchors; only an empty one is in question.
  if (*any) return log;
  // An empty log beside anchors that counted rows is a log that was
  // emptied or replaced. Unless the newest anchor (read, not verified:
  // refusing needs no proof) says the log was empty, appending would
  // start a new chain where the anchored one was.
  AnchorFile sink(anchors_path());
  auto lines = sink.read_lines();
  std::optional<std::string> why;
  if (!lines) {
    // An anchor file or newest line that cannot be read also refuses the append, since it cannot
    // show that the log was empty.
    why = fmt::format("its anchor file {} cannot be read ({})", sink.path(), lines.error().message());
  } else if (!lines->empty()) {
    auto newest = parse_anchor_line(lines->back());
    if (!newest)
      why = fmt::format("the newest anchor in {} cannot be read ({})", sink.path(), newest.error().message());
    else if (newest->count > 0)
      why = fmt::format("the newest anchor in {} (#{}) records {} rows", sink.path(), newest->seq, newest->count);
  }
  if (!why) return log;
  AuditError e;
  e.kind = AuditErrorKind::FreshChain;
  e.detail = fmt::format("the audit log {} is empty but {}: refusing to start a new chain in its place", audit_db_path(),
                         *why);
  return std::unexpected(std::move(e));
}

std::string anchors_path() {
  auto v = env::get("VORN_AUDIT_ANCHORS");
  // The default follows the database: "logs/a.db" gets "logs/a.db.anchors".
  return v && !v->empty() ? *v : audit_db_path() + ".anchors";
}

AnchorFile open_anchor_sink() {
  std::string path = anchors_path();
  if (auto url = env::get("VORN_AUDIT_ANCHOR_URL"); url && !text::trim(*url).empty())
    warn(fmt::format("vorn: VORN_AUDIT_ANCHOR_URL={} ignored — built without --features net; using the local "
                     "anchor file only.",
                     *url));
  return AnchorFile(std::move(path));
}

std::optional<std::array<unsigned char, 32>> read_key_material(const char* hex_var, const char* file_var,
                                                               std::string_view label) {
  // Not initialised, so each return of it must come after a copy of exactly 32 bytes.
  std::array<unsigned char, 32> out;
  if (auto hex = trimmed_var(hex_var)) {
    auto bytes = hex_decode(*hex);
    wipe(hex->data(), hex->size());
    if (bytes && bytes->size() == 32) {
      std::memcpy(out.data(), bytes->data(), 32);
      wipe(bytes->data(), bytes->size());
      return out;
    }
    if (bytes) wipe(bytes->data(), bytes->size());
    warn(fmt::format("vorn: {} must be 64 hex chars (32 bytes); ignoring", hex_var));
  }
  if (auto path = trimmed_var(file_var)) {
    auto content = read_whole(*path);
    if (!content) {
      warn(fmt::format("vorn: cannot read {}: {}; ignoring", file_var, std::strerror(content.error())));
      return std::nullopt;
    }
    // The length must match exactly: 32 bytes and a newline make 33 and are refused, as is a key
    // written as 64 hex characters.
    if (content->size() != 32) {
      wipe(content->data(), content->size());
      warn(fmt::format("vorn: {} must be exactly 32 bytes ({}); ignoring", file_var, label));
      return std::nullopt;
    }
    std::memcpy(out.data(), content->data(), 32);
    wipe(content->data(), content->size());
    return out;
  }
  return std::nullopt;
}

AnchorKeys load_anchor_keys() {
  // A seed that is set but unusable counts as absent, so the public key is tried next.
  if (auto seed = read_key_material("VORN_ANCHOR_KEY", "VORN_ANCHOR_KEY_FILE", "Ed25519 seed")) {
    AnchorKeys keys = anchor_signer_from_seed(*seed);
    // The signer has been derived by now, so this copy of the seed is no longer needed.
    wipe(seed->data(), seed->size());
    return keys;
  }
  if (auto pk = read_key_material("VORN_ANCHOR_PUBKEY", "VORN_ANCHOR_PUBKEY_FILE", "Ed25519 public key")) {
    auto keys = parse_ed25519_public_key(*pk);
    if (keys) return std::move(*keys);
    warn(fmt::format("vorn: {}; falling back to the audit key", keys.error().message()));
  }
  // load_audit_key may find nothing, so the result can hold no key at all.
  return AnchorKeysAudit{load_audit_key()};
}

}  // namespace vorn::audit
