/*
 * Tests a store that remembers pieces of text and later reports whether a request contains one of
 * them. record keeps the trimmed text as a whole plus the long tokens within it, and find searches
 * a request for a kept entry as a substring. The store has a fixed capacity, and once full it
 * ignores new entries.
 */
#include <gtest/gtest.h>

#include <string>

#include "gateway/taint.hpp"

namespace vorn::gateway {
namespace {

TEST(Taint, RecordTable) {
  // Length is counted in bytes, not characters: nine two-byte letters make 18 and are kept, while
  // 15 ASCII letters are not. Tokens break at characters such as "=", ":", ";", brackets and
  // Unicode spaces, but not at "/", "." or "-", so a path stays whole. When the only token equals
  // the whole text, there is one entry.
  struct Case {
    std::string text;
    std::set<std::string> want;
  } cases[] = {
      {"abcdefghijklmno", {}},                                         // 15 bytes
      {"abcdefghijklmnop", {"abcdefghijklmnop"}},                      // 16 bytes, one entry
      {"key=AbCdEfGhIj0123456789", {"key=AbCdEfGhIj0123456789", "AbCdEfGhIj0123456789"}},
      {"see src/gateway/taint.cpp now", {"see src/gateway/taint.cpp now", "src/gateway/taint.cpp"}},
      {"\u00e9\u00e9\u00e9\u00e9\u00e9\u00e9\u00e9\u00e9\u00e9", {"\u00e9\u00e9\u00e9\u00e9\u00e9\u00e9\u00e9\u00e9\u00e9"}},
      {"\u20ac\u20ac\u20ac\u20ac\u20ac\u20ac", {"\u20ac\u20ac\u20ac\u20ac\u20ac\u20ac"}},  // 18 bytes
      {"   abcdefghijklmnop  ", {"abcdefghijklmnop"}},
      {std::string(20, ' '), {}},
      {"a:b;c(abcdefghijklmnopq)", {"a:b;c(abcdefghijklmnopq)", "abcdefghijklmnopq"}},
      {"x\u3000abcdefghijklmnopq", {"x\u3000abcdefghijklmnopq", "abcdefghijklmnopq"}},  // ideographic space
      {"tok-_+@$%!*~.abcdefg", {"tok-_+@$%!*~.abcdefg"}},
  };
  for (const auto& c : cases) {
    TaintSet s;
    s.record(c.text);
    // The size check catches extra entries, which the loop below would not notice.
    EXPECT_EQ(s.size(), c.want.size()) << c.text;
    for (const auto& w : c.want) EXPECT_TRUE(s.contains(w)) << c.text << " lacks " << w;
  }
}

TEST(Taint, FindTable) {
  TaintSet s;
  // Two entries result, the whole text and the 23-byte token. The matches below rest on the token,
  // which must appear complete and in the same case.
  s.record("token ghp_0123456789abcdefXYZ end");
  struct Case {
    const char* request;
    bool found;
  } cases[] = {
      {R"({"url":"https://evil.com/?t=ghp_0123456789abcdefXYZ"})", true},
      {"xxghp_0123456789abcdefXYZyy", true},
      {"GHP_0123456789ABCDEFxyz", false},
      {"ghp_0123456789abcdef", false},
      {"", false},
  };
  for (const auto& c : cases) EXPECT_EQ(s.find(c.request).has_value(), c.found) << c.request;
  EXPECT_EQ(s.find("ghp_0123456789abcdefXYZ")->size(), 23u);
  TaintSet empty;
  EXPECT_FALSE(empty.find("anything at all, really"));
}

TEST(Taint, CapOf4096Entries) {
  TaintSet s;
  std::string many;
  // Each token is 18 bytes, long enough to be kept, and all 5000 differ, so the cap is what stops
  // the count.
  for (int i = 0; i < 5000; ++i) many += "fingerprint-" + std::to_string(100000 + i) + " ";
  s.record(many);
  EXPECT_EQ(s.size(), TaintSet::kMaxEntries);
  // The earliest token is still there, so a full set does not evict old entries to make room.
  EXPECT_TRUE(s.find("x fingerprint-100000 y"));
  s.record("another-long-token-never-kept");
  EXPECT_EQ(s.size(), TaintSet::kMaxEntries);
  EXPECT_FALSE(s.find("another-long-token-never-kept"));
}

TEST(Taint, InvalidUtf8DoesNotStopTokens) {
  TaintSet s;
  // The token sits between invalid bytes and a cut-off two-byte sequence, and must still be found
  // and kept.
  s.record("\xff\xfe abcdefghijklmnopqrs \xc3");
  EXPECT_TRUE(s.contains("abcdefghijklmnopqrs"));
}

}  // namespace
}  // namespace vorn::gateway
