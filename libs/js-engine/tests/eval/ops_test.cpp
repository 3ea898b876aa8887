// String order by UTF-16 code units, exact comparison of BigInts with
// numbers and strings (BigInt literals are not parsed yet, so the operators
// are applied to values directly), and `+` of a string and a number.
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "interp/eval_internal.hpp"
#include "js/engine.hpp"
#include "js/parser.hpp"
#include "../script_table.hpp"

namespace js {
namespace {

std::string run(std::string_view source) { return test::run_script(source).outcome; }

TEST(EvalStringOrder, Utf16CodeUnits) {
  struct Case {
    const char* source;
    const char* outcome;
  };
  const Case cases[] = {
      // A supplementary code point starts with a high surrogate, below U+E000..U+FFFF.
      {"'\\u{10000}' < '\\uFFFF'", "true"},
      {"'\\u{10000}' < '\\u{E000}'", "true"},
      {"'\\u{FF61}' > '\\u{1F600}'", "true"},
      {"'\\u{1F600}' < '\\u{1F601}'", "true"},
      {"'\\u{D7FF}' < '\\u{10000}'", "true"},
      {"'a\\u{10000}b' < 'a\\uFFFFa'", "true"},
      {"'\\u{10FFFF}' > '\\u{10000}'", "true"},
      {"'\\u00e9' < 'z'", "false"},
      {"'a' < 'ab'", "true"},
      {"'ab' <= 'ab'", "true"},
      {"'ab' >= 'b'", "false"},
      {"'' < 'a'", "true"},
      {"'B' < 'a'", "true"},
      {"'\\uFFFF' >= '\\u{10000}'", "true"},
  };
  for (const auto& c : cases) EXPECT_EQ(run(c.source), c.outcome) << c.source;
  EXPECT_TRUE(utf16_less("\xF0\x90\x80\x80", "\xEF\xBF\xBF"));  // U+10000 < U+FFFF
  EXPECT_FALSE(utf16_less("\xEF\xBF\xBF", "\xF0\x90\x80\x80"));
  EXPECT_FALSE(utf16_less("abc", "abc"));
  // Two supplementary code points sharing the high surrogate order by the low one.
  EXPECT_TRUE(utf16_less("\xF0\x9F\x98\x80", "\xF0\x9F\x98\x81"));
}

// The order of every pair from texts that differ first at an ASCII byte on
// one side, both sides or neither, against the order of their UTF-16 code
// units written out.
TEST(EvalStringOrder, MatchesCodeUnitOrderOfPairs) {
  auto units = [](std::string_view s) {
    std::u16string out;
    for (size_t i = 0; i < s.size();) {
      auto b = static_cast<uint8_t>(s[i]);
      size_t len = b < 0x80 ? 1 : b < 0xE0 ? 2 : b < 0xF0 ? 3 : 4;
      uint32_t cp = len == 1 ? b : b & (0xFF >> (len + 1));
      for (size_t k = 1; k < len; ++k) cp = (cp << 6) | (static_cast<uint8_t>(s[i + k]) & 0x3F);
      if (cp < 0x10000) {
        out.push_back(static_cast<char16_t>(cp));
      } else {
        out.push_back(static_cast<char16_t>(0xD800 + ((cp - 0x10000) >> 10)));
        out.push_back(static_cast<char16_t>(0xDC00 + ((cp - 0x10000) & 0x3FF)));
      }
      i += len;
    }
    return out;
  };
  const char* pieces[] = {"", "a", "z", "\x7F", "\xC2\x80", "\xC3\xA9", "\xEF\xBF\xBF", "\xEE\x80\x80",
                          "\xF0\x90\x80\x80", "\xF0\x9F\x98\x80"};
  std::vector<std::string> texts;
  for (const char* p : pieces)
    for (const char* q : pieces) {
      texts.push_back(std::string("p") + p + q);
      texts.push_back(std::string(p) + "m" + q);
    }
  for (const std::string& x : texts)
    for (const std::string& y : texts) EXPECT_EQ(utf16_less(x, y), units(x) < units(y)) << x << " / " << y;
}

BigInt big(uint64_t magnitude, bool negative = false) {
  BigInt b;
  while (magnitude) {
    b.mag.push_back(static_cast<uint32_t>(magnitude));
    magnitude >>= 32;
  }
  b.negative = negative && !b.mag.empty();
  return b;
}

std::string relation(Interp& interp, BinaryOp op, JsValue a, JsValue b) {
  Completion r = apply_binary(interp, op, a, b);
  return r ? display_value(*r) : display_outcome(r.error());
}

TEST(EvalBigIntCompare, ExactAgainstNumbers) {
  Interp interp = new_interpreter();
  JsValue b2_53_plus_1 = JsValue::bigint(big(9007199254740993ull));
  JsValue n2_53 = JsValue::number(9007199254740992.0);
  // 2^53 + 1 is not 2^53, although the double nearest to it is.
  EXPECT_EQ(relation(interp, BinaryOp::Eq, b2_53_plus_1, n2_53), "false");
  EXPECT_EQ(relation(interp, BinaryOp::Gt, b2_53_plus_1, n2_53), "true");
  EXPECT_EQ(relation(interp, BinaryOp::Lt, n2_53, b2_53_plus_1), "true");
  EXPECT_EQ(relation(interp, BinaryOp::Eq, JsValue::bigint(big(9007199254740992ull)), n2_53), "true");
  // 2^64 as a BigInt (three limbs) equals the double 2^64.
  BigInt two64;
  two64.mag = {0, 0, 1};
  EXPECT_EQ(relation(interp, BinaryOp::Eq, JsValue::bigint(two64), JsValue::number(std::ldexp(1.0, 64))), "true");
  EXPECT_EQ(relation(interp, BinaryOp::Eq, JsValue::number(std::ldexp(1.0, 64) + 4096), JsValue::bigint(two64)),
            "false");
  // 1e300 compares exactly with its own integer value.
  EXPECT_EQ(relation(interp, BinaryOp::Lt, JsValue::bigint(two64), JsValue::number(1e300)), "true");
  JsValue one = JsValue::bigint(big(1));
  JsValue minus_one = JsValue::bigint(big(1, true));
  JsValue zero = JsValue::bigint(BigInt{});
  EXPECT_EQ(relation(interp, BinaryOp::Eq, one, JsValue::number(1.5)), "false");
  EXPECT_EQ(relation(interp, BinaryOp::Lt, one, JsValue::number(1.5)), "true");
  EXPECT_EQ(relation(interp, BinaryOp::Gt, minus_one, JsValue::number(-1.5)), "true");
  EXPECT_EQ(relation(interp, BinaryOp::Lt, minus_one, JsValue::number(-0.5)), "true");
  EXPECT_EQ(relation(interp, BinaryOp::Eq, zero, JsValue::number(-0.0)), "true");
  EXPECT_EQ(relation(interp, BinaryOp::Eq, minus_one, JsValue::number(-1)), "true");
  EXPECT_EQ(relation(interp, BinaryOp::LtEq, one, JsValue::number(1)), "true");
  // NaN is unordered; the infinities lie beyond every BigInt.
  for (BinaryOp op : {BinaryOp::Lt, BinaryOp::Gt, BinaryOp::LtEq, BinaryOp::GtEq, BinaryOp::Eq})
    EXPECT_EQ(relation(interp, op, one, JsValue::number(NAN)), "false");
  EXPECT_EQ(relation(interp, BinaryOp::Lt, JsValue::bigint(two64), JsValue::number(INFINITY)), "true");
  EXPECT_EQ(relation(interp, BinaryOp::Gt, minus_one, JsValue::number(-INFINITY)), "true");
  EXPECT_EQ(relation(interp, BinaryOp::Eq, one, JsValue::number(INFINITY)), "false");
  // Booleans and null compare as numbers; undefined as NaN.
  EXPECT_EQ(relation(interp, BinaryOp::Lt, zero, JsValue::boolean(true)), "true");
  EXPECT_EQ(relation(interp, BinaryOp::Eq, one, JsValue::boolean(true)), "true");
  EXPECT_EQ(relation(interp, BinaryOp::GtEq, zero, JsValue::null()), "true");
  EXPECT_EQ(relation(interp, BinaryOp::GtEq, zero, JsValue::undefined()), "false");
}

TEST(EvalBigIntCompare, AgainstStringsAndBigInts) {
  Interp interp = new_interpreter();
  JsValue b = JsValue::bigint(big(9007199254740993ull));
  EXPECT_EQ(relation(interp, BinaryOp::Eq, b, JsValue::string("9007199254740993")), "true");
  EXPECT_EQ(relation(interp, BinaryOp::Eq, JsValue::string("9007199254740992"), b), "false");
  EXPECT_EQ(relation(interp, BinaryOp::Lt, JsValue::string("9007199254740992"), b), "true");
  // A text that is no BigInt is never equal and unordered.
  EXPECT_EQ(relation(interp, BinaryOp::Eq, b, JsValue::string("x")), "false");
  EXPECT_EQ(relation(interp, BinaryOp::Lt, b, JsValue::string("1.5")), "false");
  EXPECT_EQ(relation(interp, BinaryOp::GtEq, b, JsValue::string("1.5")), "false");
  EXPECT_EQ(relation(interp, BinaryOp::Eq, JsValue::bigint(BigInt{}), JsValue::string("")), "true");
  // Two BigInts: sign, then limb count, then limbs from the top.
  BigInt two32;
  two32.mag = {0, 1};
  EXPECT_EQ(bigint_compare(two32, big(0xFFFFFFFFull)), 1);
  EXPECT_EQ(bigint_compare(big(2, true), big(1, true)), -1);
  EXPECT_EQ(bigint_compare(big(1, true), BigInt{}), -1);
  EXPECT_EQ(bigint_compare(big(7), big(7)), 0);
  EXPECT_EQ(relation(interp, BinaryOp::Lt, JsValue::bigint(big(1, true)), JsValue::bigint(big(1))), "true");
  // Symbols cannot be compared.
  EXPECT_EQ(relation(interp, BinaryOp::Lt, b, JsValue::symbol(interp.well_known(WellKnown::Iterator))),
            "Uncaught TypeError: Cannot convert a Symbol value to a number");
}

// A string and a whole number join the number's digits at once; every
// other number, and a number behind an object, takes the general way. Both
// give the same text and count the same string bytes.
TEST(EvalAddStringNumber, DigitsJoinAsTheNumbersString) {
  test::check_scripts({
      {"['w' + 5, 5 + 'w', 'w' + -0, -0 + 'w', 'w' + -12, 'w' + (2 ** 53 - 1), 'w' + 2 ** 53, (-(2 ** 53) + 1) + 'w']"
       ".join()",
       "w5,5w,w0,0w,w-12,w9007199254740991,w9007199254740992,-9007199254740991w"},
      {"[9, 10, 99, 100, 101, 1000, 99999, 1000000, -100, 4503599627370497].map(n => 'w' + n + '|' + (n + 'w')).join()",
       "w9|9w,w10|10w,w99|99w,w100|100w,w101|101w,w1000|1000w,w99999|99999w,w1000000|1000000w,w-100|-100w,"
       "w4503599627370497|4503599627370497w"},
      {"['w' + 1.5, 'w' + NaN, 'w' + 1e21, Infinity + 'w', 'w' + -1e-7].join()", "w1.5,wNaN,w1e+21,Infinityw,w-1e-7"},
      {"[typeof ('' + 7), '' + 7, 7 + '', ('' + 0).length, ('\u00e9' + 30).length, (30 + '\u00e9').charCodeAt(2)]"
       ".join()",
       "string,7,7,1,3,233"},
      {"'w' + 5 === 'w' + Object(5) && 5 + 'w' === Object(5) + 'w' && 'w' + 5 === 'w' + String(5)", "true"},
      {"var o = {valueOf() { return 3; }}; ['w' + o, o + 'w', 'w' + 3 + o].join()", "w3,3w,w33"},
      // Appending digits to a long string built in place, and digits in front of one.
      {"let s = ''; for (let i = 0; i < 400; i++) s += i; let t = 'x'.repeat(300);"
       "[s === Array.from({length: 400}, (_, i) => i).join(''), (1 + t).length, (t + 1).slice(-2), (7 + t)[0]].join()",
       "true,301,x1,7"},
      {"let s = 'x'.repeat(2 ** 24); try { s + 1 } catch (e) { e.name + ': ' + e.message }",
       "RangeError: Invalid string length"},
      {"let s = 'x'.repeat(2 ** 24); try { 1 + s } catch (e) { e.message }", "Invalid string length"},
  });
  auto counted = [](const char* source) {
    Interp interp = new_interpreter();
    EXPECT_NE(test::run_script_in(interp, source).outcome, "");
    return interp.strings.bytes();
  };
  EXPECT_EQ(counted("var a = 'item' + 12345, b = 12345 + 'item', c = '' + 12345; a + b + c"),
            counted("var a = 'item' + String(12345), b = String(12345) + 'item', c = '' + String(12345); a + b + c"));
}

}  // namespace
}  // namespace js
