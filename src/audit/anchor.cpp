/*
 * Builds, stores and checks a chain of authenticated records that pin an audit log's row count and
 * newest hash. Creation locks the sink, reads its last line, derives the next sequence number and
 * link from it, authenticates the joined fields and appends one JSON line. Verification rereads
 * the lines in order, checks position, link and authenticator of each, and then compares the
 * newest one with the log. Both paths compute the authenticator over the same joined payload, so
 * the field order there and the scheme names must stay in step. The key variant held by the caller
 * decides between Ed25519 and the audit-key digest.
 */
#include "audit/anchor.hpp"

#include <fcntl.h>
#include <sodium.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <limits>

#include <fmt/format.h>

#include "audit/digest.hpp"
#include "common/json_text.hpp"
#include "common/text.hpp"
#include "common/try.hpp"

namespace vorn::audit {

namespace {

AnchorError err(AnchorErrorKind kind, std::string text) { return AnchorError{kind, std::move(text)}; }

// Takes the errno value as an argument so that it is captured at the call, before formatting or a
// closing descriptor can change it.
AnchorError io_err(std::string_view what, const std::string& path, int e) {
  return err(AnchorErrorKind::Io, fmt::format("{} {}: {}", what, path, std::strerror(e)));
}

// An open file descriptor, closed when dropped.
struct Fd {
  int fd = -1;
  explicit Fd(int f) : fd(f) {}
  // Copying is deleted because two owners would close the same descriptor number twice.
  Fd(const Fd&) = delete;
  Fd& operator=(const Fd&) = delete;
  ~Fd() {
    if (fd >= 0) ::close(fd);
  }
};

}  // namespace

// Expands the 32-byte seed into the 64-byte secret key and its public key, so the same seed gives
// the same pair. The library must be initialised before the first crypto call, hence the order.
Ed25519SigningKey::Ed25519SigningKey(const Seed& seed) {
  ensure_sodium();
  crypto_sign_seed_keypair(pk_.data(), sk_.data(), seed.data());
}

// sodium_memzero is used because the compiler may drop a plain memset on memory that is about to
// be freed.
Ed25519SigningKey::~Ed25519SigningKey() { sodium_memzero(sk_.data(), sk_.size()); }

std::array<unsigned char, 64> Ed25519SigningKey::sign(std::string_view message) const {
  std::array<unsigned char, 64> sig;
  // The length output is null because a detached Ed25519 signature has a fixed size of 64 bytes,
  // which the array already matches.
  crypto_sign_detached(sig.data(), nullptr, reinterpret_cast<const unsigned char*>(message.data()),
                       message.size(), sk_.data());
  return sig;
}

PublicKey ed25519_public_from_seed(const Seed& seed) { return Ed25519SigningKey(seed).public_key(); }

AnchorKeys anchor_signer_from_seed(const Seed& seed) {
  auto signer = std::make_shared<const Ed25519SigningKey>(seed);
  // The public key is copied out before the signer pointer is moved into the result.
  const PublicKey pk = signer->public_key();
  return AnchorKeysEd25519{std::move(signer), pk};
}

AnchorResult<AnchorKeys> parse_ed25519_public_key(const PublicKey& bytes) {
  ensure_sodium();
  // Rejects bytes that do not encode an acceptable curve point, so a mistyped key fails here and
  // not later as a bad signature.
  if (crypto_core_ed25519_is_valid_point(bytes.data()) != 1)
    return std::unexpected(err(AnchorErrorKind::InvalidPublicKey, "invalid Ed25519 public key"));
  // The null signer marks a verify-only key: check_authenticator needs just the public half, while
  // create_anchor answers NoSigningKey.
  return AnchorKeysEd25519{nullptr, bytes};
}

bool ed25519_verify(const PublicKey& pk, std::string_view message, std::string_view signature64) {
  ensure_sodium();
  // The verify call takes no signature length and reads 64 bytes, so any other size must be turned
  // away first.
  if (signature64.size() != crypto_sign_BYTES) return false;
  return crypto_sign_verify_detached(reinterpret_cast<const unsigned char*>(signature64.data()),
                                     reinterpret_cast<const unsigned char*>(message.data()), message.size(),
                                     pk.data()) == 0;
}

std::string anchor_scheme(const AnchorKeys& keys) {
  // These names are stored in the record, covered by the payload and compared again on
  // verification. Renaming one would make existing anchors fail.
  if (std::holds_alternative<AnchorKeysEd25519>(keys)) return "ed25519";
  return std::get<AnchorKeysAudit>(keys).key ? "hmac" : "sha256";
}

// ---- the anchor file ----

AnchorResult<void> AnchorFile::append_line(std::string_view line) {
  Fd f(::open(path_.c_str(), O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC, 0600));
  if (f.fd < 0) return std::unexpected(io_err("cannot open anchor file", path_, errno));
  // Line and line feed go into one buffer, so the loop below writes them as a single run of bytes.
  std::string data(line);
  data += '\n';
  size_t done = 0;
  while (done < data.size()) {
    // write may accept only part of the buffer. With 300 bytes to go and 100 accepted, done
    // becomes 100 and the next call sends the remaining 200.
    const ssize_t n = ::write(f.fd, data.data() + done, data.size() - done);
    if (n < 0) {
      if (errno == EINTR) continue;
      return std::unexpected(io_err("cannot write anchor file", path_, errno));
    }
    done += static_cast<size_t>(n);
  }
  // Success is reported only after fsync, so create_anchor does not return a record whose line was
  // merely buffered.
  if (::fsync(f.fd) != 0) return std::unexpected(io_err("cannot write anchor file", path_, errno));
  (void)::fchmod(f.fd, 0600);
  return {};
}

AnchorResult<std::vector<std::string>> AnchorFile::read_lines() {
  std::vector<std::string> lines;
  Fd f(::open(path_.c_str(), O_RDONLY | O_CLOEXEC));
  if (f.fd < 0) {
    // A file that does not exist yet counts as holding no anchors, which lets the first anchor
    // start the chain. Other open errors are reported.
    if (errno == ENOENT) return lines;
    return std::unexpected(io_err("cannot read anchor file", path_, errno));
  }
  std::string content;
  char buf[65536];
  for (;;) {
    const ssize_t n = ::read(f.fd, buf, sizeof buf);
    if (n < 0) {
      if (errno == EINTR) continue;
      return std::unexpected(io_err("cannot read anchor file", path_, errno));
    }
    if (n == 0) break;
    content.append(buf, static_cast<size_t>(n));
  }
  if (!text::is_valid_utf8(content))
    return std::unexpected(err(AnchorErrorKind::Io, fmt::format("anchor file {} is not valid UTF-8", path_)));
  size_t start = 0;
  while (start < content.size()) {
    size_t nl = content.find('\n', start);
    // A last line without a line feed still counts: nl becomes the content size, and start then
    // moves past the end and stops the loop.
    if (nl == std::string::npos) nl = content.size();
    std::string_view line(content.data() + start, nl - start);
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    // Blank lines are dropped, so they do not shift the positions that verify_anchors compares
    // with seq. For example "a\r\n\nb" yields "a" and "b".
    if (!text::trim(line).empty()) lines.emplace_back(line);
    start = nl + 1;
  }
  return lines;
}

AnchorResult<std::shared_ptr<void>> AnchorFile::lock_for_append() {
  // Opening with O_CREAT gives the first writer a file to lock; read_lines then finds it empty.
  const int fd = ::open(path_.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
  if (fd < 0) return std::unexpected(io_err("cannot open anchor file", path_, errno));
  auto holder = std::make_shared<Fd>(fd);
  // Blocks until other holders release the lock, retrying when a signal interrupts the wait. The
  // lock is advisory, so append_line can still write through its own descriptor meanwhile.
  while (::flock(fd, LOCK_EX) != 0) {
    if (errno != EINTR) return std::unexpected(io_err("cannot lock anchor file", path_, errno));
  }
  return std::shared_ptr<void>(holder);  // closing the descriptor releases the lock
}

// ---- lines ----

std::string anchor_payload(const AnchorRecord& a) {
  // These exact bytes are signed or digested. The sig field is left out because it is computed
  // from them. Changing the order, the separator or the decimal form of the numbers would
  // invalidate anchors already written.
  std::string out;
  out += std::to_string(a.seq);
  out += '\x1F';
  out += std::to_string(a.count);
  out += '\x1F';
  out += a.head;
  out += '\x1F';
  out += a.key_fpr;
  out += '\x1F';
  out += std::to_string(a.at_ms);
  out += '\x1F';
  out += a.prev;
  out += '\x1F';
  out += a.scheme;
  return out;
}

std::string anchor_line(const AnchorRecord& a) {
  // Unlike the payload, this form carries sig. The authenticator covers the payload and not this
  // text, so JSON spacing or key order does not affect verification.
  json j = json::object();
  j["at_ms"] = a.at_ms;
  j["count"] = a.count;
  j["head"] = a.head;
  j["key_fpr"] = a.key_fpr;
  j["prev"] = a.prev;
  j["scheme"] = a.scheme;
  j["seq"] = a.seq;
  j["sig"] = a.sig;
  return to_json_text(j);
}

AnchorResult<AnchorRecord> parse_anchor_line(std::string_view line) {
  auto parsed = parse_json(line);
  if (!parsed) return std::unexpected(err(AnchorErrorKind::Json, "anchor: line is not valid JSON"));
  const json& j = *parsed;
  auto field = [&](const char* k) -> const json* {
    // A line that is valid JSON but not an object, such as an array, acts as if each field were
    // missing and so ends in the seq error.
    if (!j.is_object()) return nullptr;
    auto it = j.find(k);
    return it == j.end() ? nullptr : &*it;
  };
  auto u64 = [&](const char* k) -> std::optional<uint64_t> {
    const json* v = field(k);
    // Only non-negative integers are accepted; -1, 1.0 and "1" all count as missing.
    if (v == nullptr || !v->is_number_unsigned()) return std::nullopt;
    return v->get<uint64_t>();
  };
  auto text_or = [&](const char* k, std::string dflt) -> std::string {
    const json* v = field(k);
    return v != nullptr && v->is_string() ? v->get<std::string>() : std::move(dflt);
  };

  AnchorRecord a;
  auto seq = u64("seq");
  if (!seq) return std::unexpected(err(AnchorErrorKind::BadField, "anchor: missing/!u64 seq"));
  a.seq = *seq;
  auto count = u64("count");
  if (!count) return std::unexpected(err(AnchorErrorKind::BadField, "anchor: missing/!u64 count"));
  a.count = *count;
  // A missing or non-string text field becomes empty and is no parse error. The value still enters
  // the payload, so the authenticator check is what judges it.
  a.head = text_or("head", "");
  a.key_fpr = text_or("key_fpr", "");
  {
    const json* v = field("at_ms");
    bool ok = v != nullptr && v->is_number_integer();
    // Values above the signed maximum are parsed as unsigned and would wrap when read as int64_t:
    // 9223372036854775807 passes, 9223372036854775808 is refused.
    if (ok && v->is_number_unsigned() &&
        v->get<uint64_t>() > static_cast<uint64_t>(std::numeric_limits<int64_t>::max()))
      ok = false;
    if (!ok) return std::unexpected(err(AnchorErrorKind::BadField, "anchor: missing/!i64 at_ms"));
    a.at_ms = v->get<int64_t>();
  }
  a.prev = text_or("prev", "");
  // A line without a scheme is read as "hmac", and the payload is then rebuilt with that word.
  a.scheme = text_or("scheme", "hmac");
  const json* sig = field("sig");
  // The authenticator may also stand under "mac", which is consulted only when "sig" is absent or
  // not a string.
  if (sig != nullptr && sig->is_string()) a.sig = sig->get<std::string>();
  else a.sig = text_or("mac", "");
  return a;
}

// ---- create and verify ----

AnchorResult<AnchorRecord> create_anchor(const AnchorKeys& keys, AnchorSink& sink, uint64_t count,
                                         std::string_view head, std::string_view key_description,
                                         int64_t at_ms) {
  // The lock must be taken before reading and is held by this local until return, so that the
  // append below still falls under it.
  auto lock = VORN_TRY(sink.lock_for_append());
  auto lines = VORN_TRY(sink.read_lines());

  AnchorRecord a;
  // The first anchor gets seq 1 and an empty prev. If the last line has seq 7, the new one gets
  // seq 8 and that line's sig as prev.
  a.seq = 1;
  if (!lines.empty()) {
    auto last = VORN_TRY(parse_anchor_line(lines.back()));
    a.seq = last.seq + 1;
    a.prev = last.sig;
  }
  a.count = count;
  a.head = head;
  a.key_fpr = key_description;
  a.at_ms = at_ms;
  // Has to be set before the payload is built, since the payload includes it.
  a.scheme = anchor_scheme(keys);
  const std::string payload = anchor_payload(a);

  if (const auto* ed = std::get_if<AnchorKeysEd25519>(&keys)) {
    // Returning here leaves the sink without a new line when only the public key is configured.
    if (!ed->signing)
      return std::unexpected(err(AnchorErrorKind::NoSigningKey,
                                 "no Ed25519 signing key configured — cannot create anchors (set VORN_ANCHOR_KEY)"));
    a.sig = hex_encode(ed->signing->sign(payload));
  } else {
    a.sig = hmac_sha256_hex(std::get<AnchorKeysAudit>(keys).key, payload);
  }

  VORN_CHECK(sink.append_line(anchor_line(a)));
  return a;
}

namespace {

// The authenticator check of one anchor; the bare message on failure.
std::optional<std::string> check_authenticator(const AnchorKeys& keys, const AnchorRecord& a) {
  const std::string payload = anchor_payload(a);
  if (const auto* ed = std::get_if<AnchorKeysEd25519>(&keys)) {
    // The configured key decides the scheme, not the record: a line naming another scheme is
    // refused before its signature is looked at.
    if (a.scheme != "ed25519")
      return fmt::format("anchor scheme '{}' does not match the configured 'ed25519' key", a.scheme);
    auto sig = hex_decode(a.sig);
    if (!sig) return std::string("anchor signature is not hex");
    if (sig->size() != 64) return std::string("anchor signature has the wrong length");
    if (!ed25519_verify(ed->public_key, payload, *sig)) return std::string("anchor signature is invalid");
    return std::nullopt;
  }
  const auto& audit_key = std::get<AnchorKeysAudit>(keys).key;
  const std::string configured = audit_key ? "hmac" : "sha256";
  if (a.scheme != configured)
    return fmt::format("anchor scheme '{}' does not match the configured '{}' key", a.scheme, configured);
  if (hmac_sha256_hex(audit_key, payload) != a.sig) return std::string("anchor authenticator mismatch");
  return std::nullopt;
}

}  // namespace

AnchorResult<std::optional<AnchorCheck>> verify_anchors(const AnchorKeys& keys, AnchorSink& sink,
                                                        const AnchorLogView& log,
                                                        std::string_view key_description) {
  auto lines = VORN_TRY(sink.read_lines());
  // No anchors is reported as an empty optional and not as an error, so callers can tell it from a
  // passed check.
  if (lines.empty()) return std::optional<AnchorCheck>();

  // Starts empty to match the prev of the first anchor.
  std::string prev;
  AnchorRecord newest;
  uint64_t i = 0;
  for (const auto& line : lines) {
    ++i;
    auto a = VORN_TRY(parse_anchor_line(line));
    // Positions count from 1, so a removed, repeated or swapped line shows up at the first place
    // where seq and position differ.
    if (a.seq != i)
      return std::unexpected(err(AnchorErrorKind::OutOfOrder,
                                 fmt::format("anchor log: out-of-order seq at line {} (got {}, expected {})", i,
                                             a.seq, i)));
    if (a.prev != prev)
      return std::unexpected(
          err(AnchorErrorKind::BrokenChain, fmt::format("anchor log: broken chain at seq {} (prev mismatch)", a.seq)));
    if (auto bad = check_authenticator(keys, a))
      return std::unexpected(
          err(AnchorErrorKind::BadAuthenticator, fmt::format("anchor log: at seq {} — {}", a.seq, *bad)));
    // The signature must be copied before the record is moved away on the next step.
    prev = a.sig;
    newest = std::move(a);
  }

  if (newest.key_fpr != key_description)
    return std::unexpected(err(AnchorErrorKind::KeyMismatch,
                               fmt::format("anchor was made under a different audit key (anchored '{}', log '{}')",
                                           newest.key_fpr, key_description)));
  // The log may have grown since the anchor was made: with count 5 and 7 rows the check goes on
  // and compares row 5; with 4 rows it fails.
  if (log.rows < newest.count)
    return std::unexpected(err(AnchorErrorKind::Truncated,
                               fmt::format("audit truncated: {} records anchored at seq {}, only {} present",
                                           newest.count, newest.seq, log.rows)));
  // Stays empty for an anchor over zero rows, whose head must then be empty too.
  std::string expected;
  if (newest.count > 0) {
    auto h = log.hash_at(newest.count);
    // The lookup has two layers: the outer error means the log could not be read, the inner empty
    // optional that the row is gone.
    if (!h) return std::unexpected(err(AnchorErrorKind::Log, h.error().message()));
    if (!*h)  // the log shrank under us
      return std::unexpected(err(AnchorErrorKind::Truncated,
                                 fmt::format("audit truncated: {} records anchored at seq {}, only {} present",
                                             newest.count, newest.seq, log.rows)));
    expected = std::move(**h);
  }
  if (expected != newest.head)
    return std::unexpected(
        err(AnchorErrorKind::Rewritten,
            fmt::format("audit history rewritten: record #{} no longer matches the anchored head (seq {})",
                        newest.count, newest.seq)));
  return std::optional<AnchorCheck>(AnchorCheck{newest.scheme, newest.seq, newest.count});
}

AnchorResult<std::optional<AnchorCheck>> verify_anchors(const AnchorKeys& keys, AnchorSink& sink,
                                                        std::span<const AuditRow> rows,
                                                        std::string_view key_description) {
  AnchorLogView view;
  view.rows = rows.size();
  // The span is captured by value but the rows are not copied, so they must outlive the call.
  // Position n counts from 1: n = 1 reads rows[0], and 0 or a value past the end gives an empty
  // optional.
  view.hash_at = [rows](uint64_t n) -> AuditResult<std::optional<std::string>> {
    if (n == 0 || n > rows.size()) return std::optional<std::string>();
    return std::optional<std::string>(rows[n - 1].hash);
  };
  return verify_anchors(keys, sink, view, key_description);
}

}  // namespace vorn::audit
