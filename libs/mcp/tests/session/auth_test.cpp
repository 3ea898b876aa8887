/*
 * Runs a table of header values through bearer_token, then checks that the pass-through
 * authenticator gives every header it is handed here the same anonymous identity, whose principal
 * is empty.
 */
#include "mcp/auth.hpp"

#include <gtest/gtest.h>

namespace mcp {
namespace {

TEST(BearerToken, HeaderRules) {
  struct Case {
    std::optional<std::string_view> header;
    std::optional<std::string> token;
  };
  // "Bearer" and "bearer" are accepted, "BEARER" isn't, and a space must follow. Outer spaces and
  // tabs are trimmed and an inner tab is kept; the other control byte and the non-ASCII bytes give
  // no token. "Bearer " yields an empty token, which differs from none.
  const Case cases[] = {
      {std::nullopt, std::nullopt},
      {"Bearer abc.def", "abc.def"},
      {"bearer abc", "abc"},
      {"BEARER abc", std::nullopt},
      {"Bearerabc", std::nullopt},
      {"Basic dXNlcg==", std::nullopt},
      {"Bearer", std::nullopt},
      {"Bearer ", ""},
      {"Bearer  \t tok \t ", "tok"},
      {"Bearer t\xc3\xa9", std::nullopt},
      {"Bearer a\x01", std::nullopt},
      {"Bearer a\tb", "a\tb"},
  };
  for (const auto& c : cases) EXPECT_EQ(bearer_token(c.header), c.token) << (c.header ? *c.header : "(none)");
}

TEST(PassThrough, EveryCallerIsAnonymous) {
  PassThroughAuthenticator auth;
  EXPECT_EQ(auth.authenticate(std::nullopt), anonymous_identity());
  EXPECT_EQ(auth.authenticate("nonsense"), anonymous_identity());
  EXPECT_EQ(auth.scheme(), "Bearer");
  EXPECT_FALSE(auth.resource_metadata());
  EXPECT_TRUE(anonymous_identity().principal.empty());
}

}  // namespace
}  // namespace mcp
