// Anchors: the audit head (row count and newest hash) committed to a
// separate append-only file, one JSON object per line. Anchors chain to each
// other and are signed with Ed25519, authenticated with HMAC-SHA-256 under
// the audit key, or digested with SHA-256.
#pragma once

#include <array>
#include <cstdint>
#include <expected>
#include <functional>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "audit/audit_log.hpp"
#include "common/error.hpp"

namespace vorn::audit {

using PublicKey = std::array<unsigned char, 32>;
using Seed = std::array<unsigned char, 32>;

struct AnchorRecord {
  std::string head;
  std::string key_fpr;
  std::string prev;
  std::string scheme;  // "ed25519", "hmac" or "sha256"
  std::string sig;
  uint64_t seq = 0;
  uint64_t count = 0;
  int64_t at_ms = 0;
};

enum class AnchorErrorKind {
  Io,                // the anchor file could not be read or written
  Json,              // a line is not JSON
  BadField,          // missing/!u64 seq, missing/!u64 count, missing/!i64 at_ms
  NoSigningKey,      // Ed25519 public key only: cannot create
  InvalidPublicKey,  // not a curve point
  OutOfOrder,        // seq at a line differs from its position
  BrokenChain,       // prev differs from the previous anchor's sig
  BadAuthenticator,  // scheme, signature or MAC failed at one anchor
  KeyMismatch,       // newest anchor under a different audit key
  Truncated,         // fewer rows than the newest anchor's count
  Rewritten,         // row at the anchored count has another hash
  Log,               // reading the audit log failed
};

struct AnchorError {
  AnchorErrorKind kind = AnchorErrorKind::Io;
  std::string text;  // the full display text

  const std::string& message() const { return text; }
  CmdError to_cmd_error() const { return text_error(text); }
};

template <typename T>
using AnchorResult = std::expected<T, AnchorError>;

// An Ed25519 signing key, kept in its own allocation and wiped when dropped.
class Ed25519SigningKey {
 public:
  explicit Ed25519SigningKey(const Seed& seed);
  Ed25519SigningKey(const Ed25519SigningKey&) = delete;
  Ed25519SigningKey& operator=(const Ed25519SigningKey&) = delete;
  ~Ed25519SigningKey();
  const PublicKey& public_key() const { return pk_; }
  std::array<unsigned char, 64> sign(std::string_view message) const;

 private:
  std::array<unsigned char, 64> sk_;
  PublicKey pk_;
};

struct AnchorKeysEd25519 {
  std::shared_ptr<const Ed25519SigningKey> signing;  // absent: verify only
  PublicKey public_key{};
};

struct AnchorKeysAudit {
  std::optional<AuditKey> key;
};

using AnchorKeys = std::variant<AnchorKeysEd25519, AnchorKeysAudit>;

// "ed25519", "hmac" (audit key) or "sha256" (no key).
std::string anchor_scheme(const AnchorKeys& keys);

// Where anchor lines are kept.
class AnchorSink {
 public:
  virtual ~AnchorSink() = default;
  virtual AnchorResult<void> append_line(std::string_view line) = 0;
  virtual AnchorResult<std::vector<std::string>> read_lines() = 0;
  // Held across reading the last anchor and appending the next, so that two
  // writers never give out the same sequence number. The default holds nothing.
  virtual AnchorResult<std::shared_ptr<void>> lock_for_append() { return std::shared_ptr<void>(); }
};

// The local anchor file (created owner-only on the first append).
class AnchorFile final : public AnchorSink {
 public:
  explicit AnchorFile(std::string path) : path_(std::move(path)) {}
  const std::string& path() const { return path_; }
  AnchorResult<void> append_line(std::string_view line) override;
  AnchorResult<std::vector<std::string>> read_lines() override;
  AnchorResult<std::shared_ptr<void>> lock_for_append() override;

 private:
  std::string path_;
};

struct AnchorCheck {
  std::string scheme;
  uint64_t seq = 0;
  uint64_t count = 0;
};

// What verification needs of the audit log: its row count and the hash at
// a position (counting from 1 in id order).
struct AnchorLogView {
  uint64_t rows = 0;
  std::function<AuditResult<std::optional<std::string>>(uint64_t)> hash_at;
};

AnchorResult<AnchorRecord> create_anchor(const AnchorKeys& keys, AnchorSink& sink, uint64_t count,
                                         std::string_view head, std::string_view key_description,
                                         int64_t at_ms);

// Checks every anchor's position, link and authenticator, then the newest
// anchor against the log; nullopt when the file has no anchor.
AnchorResult<std::optional<AnchorCheck>> verify_anchors(const AnchorKeys& keys, AnchorSink& sink,
                                                        const AnchorLogView& log,
                                                        std::string_view key_description);
AnchorResult<std::optional<AnchorCheck>> verify_anchors(const AnchorKeys& keys, AnchorSink& sink,
                                                        std::span<const AuditRow> rows,
                                                        std::string_view key_description);

AnchorResult<AnchorRecord> parse_anchor_line(std::string_view line);
// The compact JSON line of an anchor (keys in byte order), without line feed.
std::string anchor_line(const AnchorRecord& a);
// seq, count, head, key_fpr, at_ms, prev, scheme joined by 0x1F.
std::string anchor_payload(const AnchorRecord& a);

AnchorKeys anchor_signer_from_seed(const Seed& seed);
AnchorResult<AnchorKeys> parse_ed25519_public_key(const PublicKey& bytes);
PublicKey ed25519_public_from_seed(const Seed& seed);
bool ed25519_verify(const PublicKey& pk, std::string_view message, std::string_view signature64);

}  // namespace vorn::audit
