/*
 * Wraps libsodium for hashing, keyed hashing, hex text, comparison and key wiping. The hex forms
 * are built on the raw ones: sha256_hex encodes what sha256 returns, and hmac_sha256_hex picks the
 * keyed or the plain digest. The only state that outlives a call is the result of the one-time
 * library start in ensure_sodium.
 */
#include "audit/digest.hpp"

#include <sodium.h>

#include <cstdlib>
#include <cstring>

namespace vorn::audit {

// The static local makes sodium_init run once, even when several threads arrive together. It
// returns 1 when the library is already up, so only a negative status is a failure.
void ensure_sodium() {
  static const int status = sodium_init();
  if (status < 0) std::abort();  // libsodium cannot run on this machine at all
}

Digest sha256(std::string_view data) {
  Digest out;
  crypto_hash_sha256(out.data(), reinterpret_cast<const unsigned char*>(data.data()), data.size());
  return out;
}

std::string sha256_hex(std::string_view data) { return hex_encode(sha256(data)); }

std::array<unsigned char, 64> hmac_key_block(std::string_view key) {
  std::array<unsigned char, 64> block{};
  if (key.size() > block.size()) {
    const Digest d = sha256(key);
    std::memcpy(block.data(), d.data(), d.size());
  } else if (!key.empty()) {
    // An empty view may hold a null pointer, which memcpy must not be given even for zero bytes;
    // the block then stays all zeros.
    std::memcpy(block.data(), key.data(), key.size());
  }
  return block;
}

Digest hmac_sha256(std::string_view key, std::string_view message) {
  auto block = hmac_key_block(key);
  std::array<unsigned char, 64> pad;
  crypto_hash_sha256_state st;

  // Inner pass: the hash of the key block XOR 0x36, followed by the message.
  for (size_t i = 0; i < pad.size(); ++i) pad[i] = block[i] ^ 0x36;
  crypto_hash_sha256_init(&st);
  crypto_hash_sha256_update(&st, pad.data(), pad.size());
  crypto_hash_sha256_update(&st, reinterpret_cast<const unsigned char*>(message.data()), message.size());
  Digest inner;
  crypto_hash_sha256_final(&st, inner.data());

  // The outer pass reuses the pad and the state, so the inner digest must be finished before this
  // point.
  for (size_t i = 0; i < pad.size(); ++i) pad[i] = block[i] ^ 0x5C;
  crypto_hash_sha256_init(&st);
  crypto_hash_sha256_update(&st, pad.data(), pad.size());
  crypto_hash_sha256_update(&st, inner.data(), inner.size());
  Digest out;
  crypto_hash_sha256_final(&st, out.data());

  // The pad is the key XOR a constant, so it reveals the key as much as the block does.
  // sodium_memzero is not optimised away as a plain memset could be.
  sodium_memzero(block.data(), block.size());
  sodium_memzero(pad.data(), pad.size());
  sodium_memzero(&st, sizeof st);
  return out;
}

// The choice depends on whether a key is present, not on its length: a present but empty key still
// gives an HMAC.
std::string hmac_sha256_hex(const std::optional<std::string>& key, std::string_view data) {
  return key ? hex_encode(hmac_sha256(*key, data)) : sha256_hex(data);
}

std::string hex_encode(std::string_view bytes) {
  static constexpr char kDigits[] = "0123456789abcdef";
  std::string out(bytes.size() * 2, '\0');
  for (size_t i = 0; i < bytes.size(); ++i) {
    // Without the unsigned cast, a byte from 0x80 up could be negative and b >> 4 would index
    // outside kDigits. 0xAF gives 10 and 15, written "af".
    const auto b = static_cast<unsigned char>(bytes[i]);
    out[2 * i] = kDigits[b >> 4];
    out[2 * i + 1] = kDigits[b & 0x0F];
  }
  return out;
}

namespace {
int hex_value(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}
}  // namespace

std::optional<std::string> hex_decode(std::string_view text) {
  if (text.size() % 2 != 0) return std::nullopt;
  std::string out(text.size() / 2, '\0');
  for (size_t i = 0; i < out.size(); ++i) {
    const int hi = hex_value(text[2 * i]);
    const int lo = hex_value(text[2 * i + 1]);
    if (hi < 0 || lo < 0) return std::nullopt;
    // "4a" gives 4 and 10, so 4 * 16 + 10 = 74. Empty text decodes to an empty string, not to
    // nullopt.
    out[i] = static_cast<char>((hi << 4) | lo);
  }
  return out;
}

bool bytes_equal(std::string_view a, std::string_view b) {
  // Differing lengths return early, so timing hides the contents but not the length.
  if (a.size() != b.size()) return false;
  if (a.empty()) return true;
  return sodium_memcmp(a.data(), b.data(), a.size()) == 0;
}

void wipe(void* data, size_t size) {
  if (data != nullptr && size > 0) sodium_memzero(data, size);
}

}  // namespace vorn::audit
