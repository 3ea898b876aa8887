// The quoted form of texts in messages: unprintable characters and
// grapheme-extending marks are written as \u{hex}, everything else as is.
#include <gtest/gtest.h>

#include "common/text.hpp"

namespace {

using vorn::text::quoted;

TEST(Quoted, EscapesUnprintablesAndExtendingMarks) {
  const struct {
    const char* in;
    const char* out;
  } cases[] = {
      {"e\u0301", "\"e\\u{301}\""},             // combining acute (Mn, Grapheme_Extend)
      {"a\u200Bb", "\"a\\u{200b}b\""},          // zero width space (Cf)
      {"a\u200Db", "\"a\\u{200d}b\""},          // zero width joiner
      {"\u2764\uFE0F", "\"\u2764\\u{fe0f}\""},  // variation selector
      {"\u00A0", "\"\\u{a0}\""},                // no-break space (Zs)
      {"\u3000", "\"\\u{3000}\""},              // ideographic space (Zs)
      {"\u00AD", "\"\\u{ad}\""},                // soft hyphen (Cf)
      {"\u2028\u2029", "\"\\u{2028}\\u{2029}\""},
      {"\u202E", "\"\\u{202e}\""},              // right-to-left override
      {"\uE000", "\"\\u{e000}\""},              // private use
      {"\u0378", "\"\\u{378}\""},               // unassigned
      {"\U0010FFFF", "\"\\u{10ffff}\""},
      {"\u0085", "\"\\u{85}\""},                // C1 control
      {"\U000E0001", "\"\\u{e0001}\""},         // language tag (Cf)
      {"a b", "\"a b\""},                       // the space is printable
      {"日本語 ไทย \U0001F600", "\"日本語 ไทย \U0001F600\""},
      {"it's", "\"it's\""},
      {"\xff", "\"\uFFFD\""},                   // invalid UTF-8 shows the replacement character
  };
  for (const auto& c : cases) EXPECT_EQ(quoted(c.in), c.out) << c.in;
}

}  // namespace
