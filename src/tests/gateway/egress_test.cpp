/*
 * Exercises the check that decides whether an outgoing URL may be fetched. build_host_set makes an
 * EgressPolicy from host names with https as its only scheme, and set_egress_schemes derives a
 * policy with other schemes, which may come from the environment. check_egress_url returns the
 * normalised host when scheme and host are both listed, or an error text. The texts are compared
 * in full, so rewording one means changing the tables here.
 */
#include <gtest/gtest.h>

#include <cstdlib>

#include "gateway/egress.hpp"

namespace vorn::gateway {
namespace {

TEST(Egress, UrlTable) {
  // Hosts are listed in their bare form: the IPv6 address has no brackets, although a URL must
  // write it as [::1].
  EgressPolicy p = build_host_set({"api.example.com", "::1", "xn--bcher-kva.example"});
  struct Case {
    const char* url;
    const char* host;    // allowed: the normalised host
    // In the row with the 0x7f byte the literal is split in two, because a hex escape would
    // otherwise take in the following "b".
    const char* refusal; // else the message
  } cases[] = {
      {"https://api.example.com/v1", "api.example.com", nullptr},
      {"HTTPS://API.EXAMPLE.COM/v1", "api.example.com", nullptr},
      {"https://user:pw@api.example.com/", "api.example.com", nullptr},
      {"https://api.example.com:8443/x", "api.example.com", nullptr},
      {"https://api.example.com:+443/x", "api.example.com", nullptr},
      {"https://api.example.com./x", "api.example.com", nullptr},
      {"https://api.example.com.../x", "api.example.com", nullptr},
      {"https://api.example.com:/x", "api.example.com", nullptr},
      {"https://api.example.com?q=1", "api.example.com", nullptr},
      {"https://api.example.com#f", "api.example.com", nullptr},
      {"https://api.example.com\\@evil.com/", "api.example.com", nullptr},
      {"https://[::1]:8080/", "::1", nullptr},
      {"https://[::1]/", "::1", nullptr},
      {" https://api.example.com", "api.example.com", nullptr},
      {"https://xn--bcher-kva.example/", "xn--bcher-kva.example", nullptr},
      {"https://api.example.com/?next=http://evil.com", "api.example.com", nullptr},
      {"https://sub.api.example.com/", nullptr, "host 'sub.api.example.com' is not on the egress allowlist"},
      {"https://api.example.com@evil.com/", nullptr, "host 'evil.com' is not on the egress allowlist"},
      {"https://evil.com?u=https://api.example.com", nullptr, "host 'evil.com' is not on the egress allowlist"},
      {"https://api.example.com:99999/", nullptr, "could not parse a host from URL 'https://api.example.com:99999/'"},
      {"https://api.example.com:-1/", nullptr, "could not parse a host from URL 'https://api.example.com:-1/'"},
      {"https://api.example.com:+/", nullptr, "could not parse a host from URL 'https://api.example.com:+/'"},
      {"https://[::1/", nullptr, "could not parse a host from URL 'https://[::1/'"},
      {"https://[::1]x/", nullptr, "could not parse a host from URL 'https://[::1]x/'"},
      {"https://.../", nullptr, "could not parse a host from URL 'https://.../'"},
      {"https:///path", nullptr, "could not parse a host from URL 'https:///path'"},
      {"https://a b/", nullptr, "could not parse a host from URL 'https://a b/'"},
      {"https://user@/", nullptr, "could not parse a host from URL 'https://user@/'"},
      {"https://a\x7f" "b/", nullptr, "could not parse a host from URL 'https://a\x7f" "b/'"},
      {"api.example.com", nullptr,
       "URL 'api.example.com' has no scheme; an explicit allowed scheme (e.g. https://) is required"},
      {"://api.example.com", nullptr,
       "URL '://api.example.com' has no scheme; an explicit allowed scheme (e.g. https://) is required"},
      {"  ://x", nullptr, "URL '  ://x' has no scheme; an explicit allowed scheme (e.g. https://) is required"},
      {"http://api.example.com/", nullptr, "scheme 'http' is not allowed (allowed: https)"},
      {"FTP://api.example.com/", nullptr, "scheme 'ftp' is not allowed (allowed: https)"},
  };
  for (const auto& c : cases) {
    auto r = check_egress_url(p, c.url);
    // A row sets either host or refusal. The ASSERT lines stop the test before a value or error
    // that is not there gets read.
    if (c.host) {
      ASSERT_TRUE(r) << c.url << ": " << r.error();
      EXPECT_EQ(*r, c.host) << c.url;
    } else {
      ASSERT_FALSE(r) << c.url;
      EXPECT_EQ(r.error(), c.refusal) << c.url;
    }
  }
}

TEST(Egress, BuildingThePolicy) {
  // Entries are trimmed and lower-cased, blank ones are dropped, and the two spellings of
  // example.com collapse into one.
  EgressPolicy p = build_host_set({"  Example.COM ", "", "example.com", "\t"});
  EXPECT_EQ(p.hosts, (std::set<std::string>{"example.com"}));
  EXPECT_EQ(p.schemes, (std::set<std::string>{"https"}));
  // An empty host list refuses the host rather than letting everything through.
  EgressPolicy none = build_host_set({});
  EXPECT_EQ(check_egress_url(none, "https://example.com/").error(),
            "host 'example.com' is not on the egress allowlist");
  // Blank schemes are dropped with no fallback to https, so the policy allows no scheme at all and
  // the list in the message is empty.
  EgressPolicy noscheme = set_egress_schemes(p, {" ", ""});
  EXPECT_TRUE(noscheme.schemes.empty());
  EXPECT_EQ(check_egress_url(noscheme, "https://example.com/").error(), "scheme 'https' is not allowed (allowed: )");
  // The message lists schemes in sorted order because they are kept in a std::set, so http comes
  // before https whatever the input order.
  EgressPolicy two = set_egress_schemes(p, {"https", " HTTP "});
  EXPECT_EQ(check_egress_url(two, "ftp://example.com/").error(), "scheme 'ftp' is not allowed (allowed: http, https)");
}

TEST(Egress, SchemesFromEnvironment) {
  // The environment belongs to the whole process, so the variable is cleared first to test the
  // default and again at the end to leave nothing for later tests.
  unsetenv("VORN_EGRESS_SCHEMES");
  EXPECT_EQ(egress_schemes_from_env(), std::vector<std::string>{"https"});
  setenv("VORN_EGRESS_SCHEMES", " HTTP ,https,, ", 1);
  auto p = set_egress_schemes(build_host_set({"h"}), egress_schemes_from_env());
  EXPECT_EQ(p.schemes, (std::set<std::string>{"http", "https"}));
  // A list made only of separators and spaces counts as unset and gives https, unlike passing
  // blank names to set_egress_schemes directly.
  setenv("VORN_EGRESS_SCHEMES", ", ,  ,", 1);
  EXPECT_EQ(egress_schemes_from_env(), std::vector<std::string>{"https"});
  // The byte 0xff cannot occur in UTF-8; such a value also falls back to https.
  setenv("VORN_EGRESS_SCHEMES", "\xff", 1);
  EXPECT_EQ(egress_schemes_from_env(), std::vector<std::string>{"https"});
  unsetenv("VORN_EGRESS_SCHEMES");
}

}  // namespace
}  // namespace vorn::gateway
