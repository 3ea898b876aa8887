// The egress allowlist: a URL passes only when its scheme is allowed and its
// host, normalised, is on the list. No wildcards, no subdomain matching.
#pragma once

#include <expected>
#include <set>
#include <string>
#include <string_view>
#include <vector>

namespace vorn::gateway {

struct EgressPolicy {
  std::set<std::string> hosts;    // trimmed, ASCII-lower-cased, never empty
  std::set<std::string> schemes;  // trimmed, ASCII-lower-cased; "https" by default
};

// Hosts normalised (trimmed, blanks dropped, ASCII-lower-cased); schemes "https".
EgressPolicy build_host_set(std::vector<std::string> hosts);

// Replaces the schemes with the normalised list (all blank: no scheme at all).
EgressPolicy set_egress_schemes(EgressPolicy policy, std::vector<std::string> schemes);

// The scheme list from VORN_EGRESS_SCHEMES: "https" alone when unset or
// when no piece remains.
std::vector<std::string> egress_schemes_from_env();

// The normalised host when the URL is allowed, else the refusal message.
std::expected<std::string, std::string> check_egress_url(const EgressPolicy& policy, std::string_view url);

}  // namespace vorn::gateway
