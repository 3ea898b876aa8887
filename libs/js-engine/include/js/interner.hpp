// The property-key interner: each distinct string key text gets a small
// integer id for the whole run.
#pragma once

#include <array>
#include <cstdint>
#include <cstring>
#include <expected>
#include <optional>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "js/string.hpp"

namespace js {

using KeyId = uint32_t;

// Status of a fallible heap operation.
enum class HeapError : uint8_t {
  InvalidArrayLength = 0,
  InvalidArrayBufferLength = 1,
  KeyLimit = 2,
  IndexDescriptorLimit = 3,
};

inline constexpr uint64_t kDefaultKeyLimit = 0x400000;  // 4,194,304 keys
// Approximate bytes each interned key holds beyond its text: the string's
// header, the key vector's slot (with its room to grow), the lookup table's
// node and bucket, each block with its allocator header and rounding.
inline constexpr uint64_t kInternedKeyOverheadBytes = 160;

// Keyed hash of key texts (SipHash-1-3 with a per-interner random key), so
// that scripts cannot choose keys that collide.
struct KeyTextHash {
  uint64_t k0 = 0, k1 = 0;
  size_t operator()(std::string_view s) const noexcept;
};
// A hash with fresh random keys.
KeyTextHash random_key_hash();

class Interner {
 public:
  Interner();
  Interner(const Interner&) = delete;
  Interner& operator=(const Interner&) = delete;
  Interner(Interner&&) = default;
  Interner& operator=(Interner&&) = default;

  // The id of the text, interning it first if needed; KeyLimit when a new
  // text would pass the ceiling. Re-using an existing key never fails.
  std::expected<KeyId, HeapError> intern_key(std::string_view text);
  // The id of a text that was interned before; never adds a key.
  std::optional<KeyId> find(std::string_view text) const {
    if (auto id = find_recent(text)) return id;
    return find_hashed(text);
  }
  const JsString& key_text(KeyId id) const { return keys_[id]; }
  // Tells this interner apart from every other one the process has made
  // (a moved-from interner takes a fresh serial): a key id kept beside the
  // serial means the same key while the two match.
  uint64_t serial() const { return serial_.value; }
  // Names are short: a plain loop beats a call to memcmp.
  [[gnu::always_inline]] static bool same_text(const char* key, std::string_view text) {
    if (text.size() > 16) return std::memcmp(key, text.data(), text.size()) == 0;
    for (size_t i = 0; i < text.size(); ++i)
      if (key[i] != text[i]) return false;
    return true;
  }
  size_t size() const { return keys_.size(); }
  // Bytes of the interned texts; keys are never dropped, so it only grows.
  uint64_t text_bytes() const { return bytes_; }
  uint64_t limit = kDefaultKeyLimit;

 private:
  struct Serial {
    static uint64_t next();
    uint64_t value = next();
    Serial() = default;
    Serial(Serial&& o) noexcept : value(o.value) { o.value = next(); }
    Serial& operator=(Serial&& o) noexcept {
      value = o.value;
      o.value = next();
      return *this;
    }
  };
  Serial serial_;
  std::vector<JsString> keys_;
  uint64_t bytes_ = 0;
  // A view into a text of `keys_` (which never move or change) with its
  // keyed hash, worked out once: the table's growth then rehashes no text,
  // and a look-up compares texts only where the hashes agree.
  struct HashedText {
    std::string_view text;
    size_t hash;
    bool operator==(const HashedText& o) const { return hash == o.hash && text == o.text; }
  };
  struct StoredHash {
    size_t operator()(const HashedText& k) const noexcept { return k.hash; }
  };
  KeyTextHash hash_;
  std::unordered_map<HashedText, KeyId, StoredHash> lookup_;
  // Recent look-ups by the address of the text asked for (names in the
  // program's tree keep theirs for the whole run), so a name read in a loop
  // skips the keyed hash. A hit is taken only when the remembered key's text
  // equals the text asked for, so a reused address can never give a wrong id.
  struct Recent {
    const char* text = nullptr;
    const char* key_text = nullptr;  // the interned key's own text, which never moves
    size_t size = 0;
    KeyId id = 0;
  };
  static constexpr size_t kRecentSlots = 256;
  mutable std::array<Recent, kRecentSlots> recent_{};
  static size_t recent_slot(std::string_view text) {
    auto a = reinterpret_cast<uintptr_t>(text.data());
    return ((a >> 3) ^ (a >> 11) ^ text.size()) & (kRecentSlots - 1);
  }
  // The key last found for this very text (same address and size), if any.
  std::optional<KeyId> find_recent(std::string_view text) const {
    const Recent& r = recent_[recent_slot(text)];
    if (r.text == text.data() && r.size == text.size() && r.text && r.id < keys_.size() && same_text(r.key_text, text))
      return r.id;
    return std::nullopt;
  }
  std::optional<KeyId> find_hashed(std::string_view text) const;
  void remember(std::string_view text, KeyId id) const;
};

}  // namespace js
