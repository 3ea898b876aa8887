/*
 * Checks trimming, lossy UTF-8 decoding, quoting, list splitting and the diagnostic error form
 * against literal inputs and results.
 */
#include <gtest/gtest.h>

#include "common/error.hpp"
#include "common/text.hpp"

namespace vorn::text {
namespace {

TEST(Text, TrimStripsUnicodeWhiteSpace) {
  EXPECT_EQ(trim("  a b \t\n"), "a b");
  EXPECT_EQ(trim("\u3000\u00a0x\u2029"), "x");
  EXPECT_EQ(trim("\u200bx"), "\u200bx");  // ZERO WIDTH SPACE is not White_Space
  EXPECT_EQ(trim(""), "");
}

TEST(Text, LossyDecodingReplacesMaximalSubparts) {
  EXPECT_EQ(decode_utf8_lossy("a\xffz"), "a\uFFFDz");
  EXPECT_EQ(decode_utf8_lossy("\xe2\x82"), "\uFFFD");           // truncated sequence: one replacement
  // After 0xED only 0x80 to 0x9F may follow, so 0xA0 does not continue the sequence and each of
  // the three bytes is replaced alone.
  EXPECT_EQ(decode_utf8_lossy("\xed\xa0\x80"), "\uFFFD\uFFFD\uFFFD");  // surrogate: one per byte
  EXPECT_TRUE(is_valid_utf8("h\u00e9llo"));
  // 0xC0 0xAF is an overlong form of `/`.
  EXPECT_FALSE(is_valid_utf8("\xc0\xaf"));
}

TEST(Text, QuotedForm) {
  const struct { const char* in; const char* out; } cases[] = {
      {"plain", "\"plain\""},
      {"a\"b\\c", "\"a\\\"b\\\\c\""},
      {"t\tr\rn\n", "\"t\\tr\\rn\\n\""},
      {"\x1b[2J", "\"\\u{1b}[2J\""},
      {"\x7f", "\"\\u{7f}\""},
      {"it's caf\u00e9", "\"it's caf\u00e9\""},
  };
  for (const auto& c : cases) EXPECT_EQ(quoted(c.in), c.out) << c.in;
  // The length is given explicitly because a C string would end at the NUL and arrive empty.
  EXPECT_EQ(quoted(std::string_view("\0", 1)), "\"\\0\"");
}

TEST(Text, SplitList) {
  // Items are trimmed first and dropped if nothing is left.
  EXPECT_EQ(split_list(" a, ,b ,,c "), (std::vector<std::string>{"a", "b", "c"}));
  EXPECT_TRUE(split_list("").empty());
}

TEST(Error, DiagnosticForm) {
  EXPECT_EQ(diag_form("MalformedFrame", {}), "MalformedFrame");
  // String values go in quoted form, so inner quotes gain a backslash.
  EXPECT_EQ(diag_form("Transport", {{"reason", "bind x: \"y\""}}), "Transport { reason: \"bind x: \\\"y\\\"\" }");
}

}  // namespace
}  // namespace vorn::text
