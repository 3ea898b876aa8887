/*
 * Maps property-key text to dense KeyId numbers, so that equal texts share one id. Interning tries
 * the recently seen texts first, then a table searched by a randomly keyed SipHash, and appends a
 * new key only when both miss; the const look-up searches the same table without adding to it.
 * Table entries view the text held in keys_, so that storage must keep its characters in place as
 * it grows.
 */
#include "js/interner.hpp"

#include <atomic>
#include <cstring>
#include <random>

namespace js {

namespace {

inline uint64_t rotl(uint64_t x, int b) { return (x << b) | (x >> (64 - b)); }

struct Sip {
  uint64_t v0, v1, v2, v3;
  void round() {
    v0 += v1; v1 = rotl(v1, 13); v1 ^= v0; v0 = rotl(v0, 32);
    v2 += v3; v3 = rotl(v3, 16); v3 ^= v2;
    v0 += v3; v3 = rotl(v3, 21); v3 ^= v0;
    v2 += v1; v1 = rotl(v1, 17); v1 ^= v2; v2 = rotl(v2, 32);
  }
};

uint64_t siphash13(uint64_t k0, uint64_t k1, const unsigned char* in, size_t len) {
  Sip s{k0 ^ 0x736f6d6570736575ULL, k1 ^ 0x646f72616e646f6dULL, k0 ^ 0x6c7967656e657261ULL,
        k1 ^ 0x7465646279746573ULL};
  size_t full = len & ~size_t(7);
  for (size_t i = 0; i < full; i += 8) {
    uint64_t m;
    std::memcpy(&m, in + i, 8);
    s.v3 ^= m;
    s.round();
    s.v0 ^= m;
  }
  // The last block carries the low byte of the length in its top byte and the 0 to 7 leftover
  // bytes below it. For 10 bytes of input, bytes 8 and 9 land in bits 0 to 15 and the value 10 in
  // bits 56 to 63.
  uint64_t b = uint64_t(len) << 56;
  for (size_t i = full; i < len; ++i) b |= uint64_t(in[i]) << (8 * (i - full));
  s.v3 ^= b;
  s.round();
  s.v0 ^= b;
  s.v2 ^= 0xff;
  s.round();
  s.round();
  s.round();
  return s.v0 ^ s.v1 ^ s.v2 ^ s.v3;
}

}  // namespace

KeyTextHash random_key_hash() {
  std::random_device rd;
  KeyTextHash h;
  h.k0 = (uint64_t(rd()) << 32) ^ rd();
  h.k1 = (uint64_t(rd()) << 32) ^ rd();
  return h;
}

size_t KeyTextHash::operator()(std::string_view s) const noexcept {
  return static_cast<size_t>(siphash13(k0, k1, reinterpret_cast<const unsigned char*>(s.data()), s.size()));
}

uint64_t Interner::Serial::next() {
  static std::atomic<uint64_t> count{0};
  return count.fetch_add(1, std::memory_order_relaxed) + 1;
}

Interner::Interner() : hash_(random_key_hash()), lookup_(16) {}

void Interner::remember(std::string_view text, KeyId id) const {
  if (!text.data()) return;
  recent_[recent_slot(text)] = Recent{text.data(), keys_[id].view().data(), text.size(), id};
}

std::expected<KeyId, HeapError> Interner::intern_key(std::string_view text) {
  if (auto id = find_recent(text)) return *id;
  // One keyed hash serves both the look-up and, for a new key, its entry.
  const size_t hash = hash_(text);
  if (auto it = lookup_.find(HashedText{text, hash}); it != lookup_.end()) {
    remember(text, it->second);
    return it->second;
  }
  // The limit is tested only after the look-up has missed, so a key that is already stored still
  // resolves when the table is full.
  if (keys_.size() >= limit) return std::unexpected(HeapError::KeyLimit);
  KeyId id = static_cast<KeyId>(keys_.size());
  keys_.emplace_back(text);
  bytes_ += text.size();
  lookup_.emplace(HashedText{keys_.back().view(), hash}, id);
  return id;
}

std::optional<KeyId> Interner::find_hashed(std::string_view text) const {
  if (auto it = lookup_.find(HashedText{text, hash_(text)}); it != lookup_.end()) {
    remember(text, it->second);
    return it->second;
  }
  return std::nullopt;
}

}  // namespace js
