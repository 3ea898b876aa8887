// Hashing, HMAC, Ed25519 and hexadecimal helpers of the audit trail, on top
// of libsodium. All digests are written as lower-case hexadecimal.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace vorn::audit {

using Digest = std::array<unsigned char, 32>;

// Makes sure libsodium is initialised (safe to call from any thread, any time).
void ensure_sodium();

Digest sha256(std::string_view data);
std::string sha256_hex(std::string_view data);

// The 64-byte HMAC key block of RFC 2104: the key when it has at most 64
// bytes, else its SHA-256 digest, zero-padded to 64 bytes.
std::array<unsigned char, 64> hmac_key_block(std::string_view key);

// HMAC-SHA-256 (RFC 2104 / RFC 4231).
Digest hmac_sha256(std::string_view key, std::string_view message);

// With a key HMAC-SHA-256, without one the plain SHA-256 digest, as hex.
std::string hmac_sha256_hex(const std::optional<std::string>& key, std::string_view data);

std::string hex_encode(std::string_view bytes);
template <size_t N>
std::string hex_encode(const std::array<unsigned char, N>& bytes) {
  return hex_encode(std::string_view(reinterpret_cast<const char*>(bytes.data()), N));
}

// Decodes hexadecimal text (either case, two digits per byte); nullopt on an
// odd number of digits or any other character.
std::optional<std::string> hex_decode(std::string_view text);

// Constant-time equality of two byte strings of the same length.
bool bytes_equal(std::string_view a, std::string_view b);

// Overwrites memory that held key material.
void wipe(void* data, size_t size);

}  // namespace vorn::audit
