// The BigInt arithmetic on its own: identities over random operands on both
// sides of the Karatsuba threshold, exact float conversion, radix text both
// ways, the two's-complement operations, and the size cap refused before the
// work; then the step cost of the largest operations run from scripts.
#include <gtest/gtest.h>

#include <cmath>
#include <string>

#include "builtins/bigint/bigint.hpp"
#include "builtins/bigint/magnitude.hpp"
#include "js/engine.hpp"
#include "js/interp.hpp"
#include "js/parser.hpp"
#include "../script_table.hpp"

namespace js {
namespace {

struct Rng {
  uint64_t s;
  uint64_t next() {
    s ^= s << 13;
    s ^= s >> 7;
    s ^= s << 17;
    return s;
  }
};

BigInt random_bigint(Rng& rng, size_t limbs, bool negative) {
  BigInt b;
  for (size_t i = 0; i < limbs; ++i) b.mag.push_back(static_cast<uint32_t>(rng.next()));
  while (!b.mag.empty() && b.mag.back() == 0) b.mag.pop_back();
  b.negative = negative && !b.mag.empty();
  return b;
}

BigInt small(int64_t v) { return bigint_from_i64(v); }

// The plain product, to check the fast one against.
bigmag::Limbs schoolbook(bigmag::View a, bigmag::View b) {
  bigmag::Limbs r(a.size() + b.size(), 0);
  for (size_t i = 0; i < a.size(); ++i) {
    uint64_t carry = 0;
    for (size_t j = 0; j < b.size(); ++j) {
      uint64_t t = uint64_t(a[i]) * b[j] + r[i + j] + carry;
      r[i + j] = static_cast<uint32_t>(t);
      carry = t >> 32;
    }
    r[i + b.size()] = static_cast<uint32_t>(carry);
  }
  bigmag::trim(r);
  return r;
}

TEST(BigIntArithmetic, ProductsMatchTheSchoolbookOnBothSidesOfTheThreshold) {
  Rng rng{0x9E3779B97F4A7C15ull};
  const size_t sizes[][2] = {{1, 1}, {39, 39}, {40, 40}, {41, 97}, {200, 200}, {333, 41}, {1000, 1}, {517, 1030}};
  for (const auto& s : sizes) {
    BigInt a = random_bigint(rng, s[0], false), b = random_bigint(rng, s[1], true);
    auto p = bigint_mul(a, b);
    ASSERT_TRUE(p) << s[0] << "x" << s[1];
    EXPECT_EQ(p->mag, schoolbook(a.mag, b.mag)) << s[0] << "x" << s[1];
    EXPECT_TRUE(p->negative);
  }
}

TEST(BigIntArithmetic, DivisionRecomposesItsDividend) {
  Rng rng{12345};
  const size_t sizes[][2] = {{1, 1}, {2, 1}, {5, 3}, {80, 40}, {400, 199}, {1200, 600}, {30, 31}};
  for (const auto& s : sizes) {
    for (int signs = 0; signs < 4; ++signs) {
      BigInt a = random_bigint(rng, s[0], signs & 1), b = random_bigint(rng, s[1], signs & 2);
      auto qr = bigint_div_rem(a, b);
      ASSERT_TRUE(qr);
      auto& [q, r] = *qr;
      // a = q*b + r, |r| < |b|, r takes a's sign (or is zero).
      auto back = bigint_add(*bigint_mul(q, b), r);
      EXPECT_EQ(*back, a) << s[0] << "/" << s[1] << " signs " << signs;
      EXPECT_LT(bigmag::compare(r.mag, b.mag), 0);
      EXPECT_TRUE(r.mag.empty() || r.negative == a.negative);
    }
  }
  EXPECT_FALSE(bigint_div_rem(small(1), BigInt{}));
  // A divisor whose top limb needs the full normalisation shift.
  BigInt top{{0xFFFFFFFFu, 0xFFFFFFFFu, 0xFFFFFFFFu, 1u}, false};
  BigInt d{{1u, 0x80000000u}, false};
  auto qr = bigint_div_rem(top, d);
  EXPECT_EQ(*bigint_add(*bigint_mul(qr->first, d), qr->second), top);
}

TEST(BigIntArithmetic, RadixTextRoundTrips) {
  Rng rng{777};
  for (size_t limbs : {1u, 3u, 50u, 700u}) {
    BigInt a = random_bigint(rng, limbs, limbs % 2 == 1);
    for (int radix = 2; radix <= 36; ++radix) {
      std::string text = bigint_to_string(a, radix);
      std::string_view digits = text;
      if (a.negative) digits.remove_prefix(1);
      auto back = bigint_parse_digits(digits, radix);
      ASSERT_TRUE(back) << radix;
      EXPECT_EQ(back->mag, a.mag) << "radix " << radix << " limbs " << limbs;
    }
  }
  const std::pair<int64_t, const char*> known[] = {{0, "0"}, {-1, "-1"}, {255, "ff"}, {-36, "-10"}};
  for (const auto& [v, hex] : known) EXPECT_EQ(bigint_to_string(small(v), v == -36 ? 36 : 16), hex);
  EXPECT_EQ(bigint_to_string(*bigint_pow(small(10), small(40)), 10), "1" + std::string(40, '0'));
  EXPECT_FALSE(bigint_parse_digits("12a", 10));
  EXPECT_FALSE(bigint_parse_digits("", 10));
}

TEST(BigIntArithmetic, TextToBigInt) {
  const std::pair<const char*, const char*> cases[] = {
      {"  -123\n", "-123"}, {"0x1F", "31"}, {"0o17", "15"}, {"0b101", "5"}, {"", "0"}, {"\t", "0"},
      {"+7", "7"}, {"00012", "12"},
  };
  for (const auto& [text, want] : cases) {
    auto b = bigint_from_string(text);
    ASSERT_TRUE(b) << text;
    EXPECT_EQ(bigint_to_string(*b, 10), want) << text;
  }
  for (const char* bad : {"-0x1", "1n", "1.5", "0x", "1e3", "\xC2\x85" "12", "12 3"})
    EXPECT_FALSE(bigint_from_string(bad)) << bad;
}

TEST(BigIntArithmetic, FloatsConvertExactlyAndRoundOnce) {
  // 2^53 + 1 is a tie between 2^53 and 2^53 + 2: the even one wins; one
  // more bit far below breaks the tie upward.
  BigInt tie = *bigint_add(*bigint_shl(small(1), 53), small(1));
  EXPECT_EQ(bigint_to_f64(tie), 9007199254740992.0);
  BigInt above = *bigint_add(*bigint_shl(tie, 100), small(1));
  EXPECT_EQ(bigint_to_f64(above), std::ldexp(9007199254740994.0, 100));
  EXPECT_EQ(bigint_to_f64(*bigint_shl(small(1), 1024)), INFINITY);
  EXPECT_EQ(bigint_to_f64(bigint_neg(*bigint_shl(small(3), 1023))), -INFINITY);
  EXPECT_EQ(bigint_to_f64(small(-5)), -5.0);
  EXPECT_EQ(bigint_to_string(*bigint_from_f64(1e300), 10).size(), 301u);
  EXPECT_EQ(*bigint_from_f64(-0.0), BigInt{});
  EXPECT_FALSE(bigint_from_f64(0.5));
  EXPECT_FALSE(bigint_from_f64(NAN));
  EXPECT_FALSE(bigint_from_f64(INFINITY));
}

TEST(BigIntArithmetic, TwosComplementShiftsAndWidths) {
  struct Case {
    const char* what;
    BigInt got;
    int64_t want;
  };
  const Case cases[] = {
      {"-5 >> 1", bigint_shr(small(-5), 1), -3},
      {"-1 >> 100", bigint_shr(small(-1), 100), -1},
      {"-12 & 7", bigint_bitwise(small(-12), small(7), BitOp::And), 4},
      {"-12 | 7", bigint_bitwise(small(-12), small(7), BitOp::Or), -9},
      {"-12 ^ -7", bigint_bitwise(small(-12), small(-7), BitOp::Xor), 13},
      {"asIntN(8, 255)", *bigint_as_int_n(small(255), 8), -1},
      {"asIntN(8, 128)", *bigint_as_int_n(small(128), 8), -128},
      {"asUintN(8, -1)", *bigint_as_uint_n(small(-1), 8), 255},
      {"asIntN(0, 5)", *bigint_as_int_n(small(5), 0), 0},
      {"asUintN(2^40, 5)", *bigint_as_uint_n(small(5), uint64_t(1) << 40), 5},
      {"asIntN(2^40, -5)", *bigint_as_int_n(small(-5), uint64_t(1) << 40), -5},
  };
  for (const auto& c : cases) EXPECT_EQ(c.got, small(c.want)) << c.what;
  // -1 modulo 2^(2^40) needs 2^40 bits.
  EXPECT_FALSE(bigint_as_uint_n(small(-1), uint64_t(1) << 40));
}

TEST(BigIntArithmetic, TheCapIsRefusedBeforeTheWork) {
  BigInt half;
  half.mag.assign(kMaxBigIntLimbs / 2 + 1, 0xFFFFFFFFu);
  EXPECT_FALSE(bigint_mul(half, half));  // 65,538 limbs at least
  EXPECT_FALSE(bigint_shl(small(1), kMaxBigIntBits));
  EXPECT_TRUE(bigint_shl(small(1), kMaxBigIntBits - 1));
  EXPECT_FALSE(bigint_pow(small(2), small(int64_t(kMaxBigIntBits))));
  EXPECT_FALSE(bigint_pow(small(2), small(-1)));
  EXPECT_EQ(*bigint_pow(small(-2), small(3)), small(-8));
  EXPECT_EQ(*bigint_pow(small(0), small(0)), small(1));
  BigInt full;
  full.mag.assign(kMaxBigIntLimbs, 0xFFFFFFFFu);
  EXPECT_FALSE(bigint_add(full, small(1)));
  EXPECT_TRUE(bigint_sub(full, small(1)));
}

using Counted = test::ScriptResult;

Counted run_counted(std::string_view source, uint64_t max_steps = ResourceLimits{}.max_steps) {
  return test::run_script(source, max_steps);
}

// The steps of the largest operations, counted (never timed): a division
// of a 2,000,000-bit number by a 1,000,000-bit one and the decimal texts of
// its quotient and dividend stay within 60,000,000 steps together; a result
// beyond the cap ends with its RangeError after a handful of steps, and
// under a smaller step ceiling the same division stops at the ceiling
// before it runs.
TEST(BigIntSteps, TheLargestDivisionAndTextStayWithinTheirBudget) {
  const std::string build = "var a = (1n << 2000000n) - 987654321n, b = (1n << 1000000n) + 12345n;";
  Counted base = run_counted(build + "0");
  ASSERT_EQ(base.outcome, "0");
  Counted r = run_counted(build + "var q = a / b; var s = String(a);"
                          "[q % 1000000n, String(q).length, s.length, a % 1000000n].join()");
  EXPECT_EQ(r.outcome, "97030,301030,602060,455055");
  uint64_t spent = r.steps - base.steps;
  EXPECT_LT(spent, 60'000'000u);
  // The work is charged, not passed over as one step.
  EXPECT_GT(spent, 10'000'000u);

  const std::string too_large = "Uncaught RangeError: " + std::string(bigint_text::kTooLarge);
  const std::string exponent = "Uncaught RangeError: " + std::string(bigint_text::kBadExponent);
  const std::pair<const char*, const std::string&> over[] = {
      {"a * a", too_large}, {"a * b", too_large}, {"a << 100000n", too_large},
      {"2n ** 2097152n", exponent}, {"b ** 3n", exponent},
  };
  for (const auto& [source, outcome] : over) {
    Counted c = run_counted(build + source);
    EXPECT_EQ(c.outcome, outcome) << source;
    EXPECT_LT(c.steps - base.steps, 5000u) << source;
  }
  Counted capped = run_counted(build + "a / b", base.steps + 1'000'000);
  EXPECT_EQ(capped.outcome, "Fatal: " + std::string(kStepLimitText));
}

}  // namespace
}  // namespace js
