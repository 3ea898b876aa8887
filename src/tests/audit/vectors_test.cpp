// Standard vectors: RFC 4231 (HMAC-SHA-256) and RFC 8032 (Ed25519).
#include <gtest/gtest.h>

#include <cstring>

#include "audit/anchor.hpp"
#include "audit/digest.hpp"

namespace vorn::audit {
namespace {

std::string bytes(const std::string& hex) { return hex_decode(hex).value(); }

// Converts hex to a fixed-size array. A wrong length is recorded as a test failure, but the copy
// is still bounded by the shorter size and the remainder stays zero. EXPECT is used because ASSERT
// needs a function returning void.
template <size_t N>
std::array<unsigned char, N> arr(const std::string& hex) {
  const std::string b = bytes(hex);
  EXPECT_EQ(b.size(), N);
  std::array<unsigned char, N> out{};
  std::memcpy(out.data(), b.data(), std::min(N, b.size()));
  return out;
}

// Each vector runs through both the raw digest function and the hex one, so the two cannot drift
// apart unnoticed.
TEST(Rfc4231, HmacSha256TestCases) {
  struct Case {
    const char* name;
    std::string key;
    std::string data;
    const char* mac;
  };
  const Case cases[] = {
      {"1", std::string(20, '\x0b'), "Hi There", "b0344c61d8db38535ca8afceaf0bf12b881dc200c9833da726e9376c2e32cff7"},
      {"2", "Jefe", "what do ya want for nothing?",
       "5bdcc146bf60754e6a042426089575c75a003f089d2739839dec58b964ec3843"},
      {"3", std::string(20, '\xaa'), std::string(50, '\xdd'),
       "773ea91e36800e46854db8ebd09181a72959098b3ef8c122d9635514ced565fe"},
      {"4", bytes("0102030405060708090a0b0c0d0e0f10111213141516171819"), std::string(50, '\xcd'),
       "82558a389a443c0ea4cc819899f2083a85f0faa3e578f8077a2e3ff46729665b"},
      // Keys longer than the 64-byte block are hashed first.
      {"6", std::string(131, '\xaa'), "Test Using Larger Than Block-Size Key - Hash Key First",
       "60e431591ee0b67f0d8a26aacbf5b77f8e0bc6213728c5140546040f0ee37f54"},
      {"7", std::string(131, '\xaa'),
       "This is a test using a larger than block-size key and a larger than block-size data. The key needs to be "
       "hashed before being used by the HMAC algorithm.",
       "9b09ffa71b942fcb27635fbcd5b0e944bfdc63644f0713938a7f51535c3a35e2"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(hex_encode(hmac_sha256(c.key, c.data)), c.mac) << "test case " << c.name;
    EXPECT_EQ(hmac_sha256_hex(c.key, c.data), c.mac) << "test case " << c.name;
  }
}

TEST(Rfc4231, KeyBlockKeepsShortKeysAndHashesLongOnes) {
  // Lengths 64 and 65 sit on either side of the block size: the first key must come back
  // untouched, the second must be replaced by its digest.
  const std::string k64(64, 'k');
  auto b64 = hmac_key_block(k64);
  EXPECT_EQ(std::string(b64.begin(), b64.end()), k64);

  const std::string k65(65, 'k');
  auto b65 = hmac_key_block(k65);
  const Digest d = sha256(k65);
  EXPECT_EQ(std::string(b65.begin(), b65.begin() + 32), std::string(d.begin(), d.end()));
  // The 32-byte digest fills half of the 64-byte block, and the other half must be zero.
  EXPECT_EQ(std::string(b65.begin() + 32, b65.end()), std::string(32, '\0'));

  // Short keys are padded on the right: 3 bytes of key and 61 zeros.
  auto b3 = hmac_key_block("abc");
  EXPECT_EQ(std::string(b3.begin(), b3.end()), std::string("abc") + std::string(61, '\0'));
}

TEST(Sha256, KnownDigests) {
  EXPECT_EQ(sha256_hex(""), "e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855");
  EXPECT_EQ(sha256_hex("abc"), "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad");
  // Without a key the HMAC function falls back to plain SHA-256, which is not the same as an HMAC
  // under an empty key.
  EXPECT_EQ(hmac_sha256_hex(std::nullopt, "abc"), sha256_hex("abc"));
}

// The public key is derived from the seed and compared, then the signature is produced, compared
// and verified. The last checks make sure that verification also says no.
TEST(Rfc8032, Ed25519SeedToPublicKeySignAndVerify) {
  struct Case {
    const char* name;
    const char* seed;
    const char* pk;
    const char* msg;
    const char* sig;
  };
  const Case cases[] = {
      {"TEST 1", "9d61b19deffd5a60ba844af492ec2cc44449c5697b326919703bac031cae7f60",
       "d75a980182b10ab7d54bfed3c964073a0ee172f3daa62325af021a68f707511a", "",
       "e5564300c360ac729086e2cc806e828a84877f1eb8e5d974d873e065224901555fb8821590a33bacc61e39701cf9b46bd25bf5f059"
       "5bbe24655141438e7a100b"},
      {"TEST 2", "4ccd089b28ff96da9db6c346ec114e0f5b8a319f35aba624da8cf6ed4fb8a6fb",
       "3d4017c3e843895a92b70aa74d1b7ebc9c982ccf2ec4968cc0cd55f12af4660c", "72",
       "92a009a9f0d4cab8720e820b5f642540a2b27b5416503f8fb3762223ebdb69da085ac1e43e15996e458f3613d0f11d8c387b2eaeb4"
       "302aeeb00d291612bb0c00"},
      {"TEST 3", "c5aa8df43f9f837bedb7442f31dcb7b166d38535076f094b85ce3a2e0b4458f7",
       "fc51cd8e6218a1a38da47ed00230f0580816ed13ba3303ac5deb911548908025", "af82",
       "6291d657deec24024827e69c3abe01a30ce548a284743a445e3680d7db5ac3ac18ff9b538d16f290ae67f760984dc6594a7c15e971"
       "6ed28dc027beceea1ec40a"},
  };
  for (const auto& c : cases) {
    const Seed seed = arr<32>(c.seed);
    const PublicKey pk = arr<32>(c.pk);
    // The messages are given in hex; the first is empty, which covers signing zero bytes.
    const std::string msg = bytes(c.msg);
    EXPECT_EQ(hex_encode(ed25519_public_from_seed(seed)), c.pk) << c.name;
    Ed25519SigningKey signer(seed);
    // Ed25519 signatures are deterministic, so the exact bytes can be compared instead of only
    // checking that they verify.
    EXPECT_EQ(hex_encode(signer.sign(msg)), c.sig) << c.name;
    EXPECT_TRUE(ed25519_verify(pk, msg, bytes(c.sig))) << c.name;
    std::string bad = bytes(c.sig);
    // One flipped bit in the first half of the signature must be enough to make it fail.
    bad[5] ^= 1;
    EXPECT_FALSE(ed25519_verify(pk, msg, bad)) << c.name;
    // The signature is intact here and the message is one byte longer, which shows that
    // verification depends on the message too.
    EXPECT_FALSE(ed25519_verify(pk, msg + "x", bytes(c.sig))) << c.name;
    EXPECT_TRUE(parse_ed25519_public_key(pk)) << c.name;
  }
}

TEST(Rfc8032, BytesThatAreNoCurvePointAreRefused) {
  // y = 2 has no x on the curve.
  PublicKey not_a_point{};
  // The encoding is little-endian, so a 2 in byte 0 with zeros after it means y = 2. The length is
  // right, and only decoding the point can refuse it.
  not_a_point[0] = 2;
  auto r = parse_ed25519_public_key(not_a_point);
  // Fatal, because the next line reads the error, which exists only if parsing failed.
  ASSERT_FALSE(r);
  EXPECT_EQ(r.error().message(), "invalid Ed25519 public key");
}

TEST(Hex, DecodeAcceptsEitherCaseAndRefusesTheRest) {
  // The explicit length is needed: the text starts with a NUL byte, and without the 3 the string
  // would be empty.
  EXPECT_EQ(hex_decode("00fFaB").value(), std::string("\x00\xff\xab", 3));
  EXPECT_EQ(hex_decode("").value(), "");
  // The three refusals differ: an odd number of digits, letters outside the hex range, and a space
  // in an input of even length.
  EXPECT_FALSE(hex_decode("abc"));
  EXPECT_FALSE(hex_decode("zz"));
  EXPECT_FALSE(hex_decode(" 0"));
  // Encoding gives lower-case digits, though decoding accepts both cases.
  EXPECT_EQ(hex_encode(std::string("\x01\xfe", 2)), "01fe");
}

}  // namespace
}  // namespace vorn::audit
