/*
 * Decides whether a URL may be reached by looking up its scheme and host in the two sets of an
 * EgressPolicy. The builders lower-case the entries and check_egress_url lower-cases what it cuts
 * from the URL, so plain set lookups are enough. The check stops at the first failure: missing
 * scheme, scheme not listed, unreadable host, host not listed. No state is kept between calls.
 */
#include "gateway/egress.hpp"

#include <fmt/format.h>

#include "common/env.hpp"
#include "common/text.hpp"

namespace vorn::gateway {

namespace {

std::set<std::string> normalised(std::vector<std::string> entries) {
  std::set<std::string> out;
  for (auto& e : entries) {
    auto t = text::trim(e);
    if (t.empty()) continue;
    out.insert(text::ascii_lower(t));
  }
  return out;
}

// An empty port is accepted, so "host:" passes, and "+443" reads as 443, but a lone "+" is
// refused.
bool valid_port(std::string_view port) {
  if (port.empty()) return true;
  if (port.front() == '+') port.remove_prefix(1);
  if (port.empty()) return false;
  std::uint32_t v = 0;
  for (char c : port) {
    if (c < '0' || c > '9') return false;
    v = v * 10 + static_cast<std::uint32_t>(c - '0');
    // Testing after each digit keeps v at 655359 or less, so a long run of digits cannot overflow
    // it.
    if (v > 65535) return false;
  }
  return true;
}

// The host of the text after "://", or nothing when it cannot be parsed.
std::optional<std::string_view> parse_host(std::string_view rest) {
  std::string_view auth = rest.substr(0, rest.find_first_of("/?#\\"));
  if (auto at = auth.rfind('@'); at != std::string_view::npos) auth.remove_prefix(at + 1);
  if (auth.empty()) return std::nullopt;
  std::string_view host;
  std::string_view port;
  if (auth.front() == '[') {
    const auto close = auth.find(']', 1);
    if (close == std::string_view::npos) return std::nullopt;
    // The brackets are dropped: "[::1]:443" gives host "::1" and port "443".
    host = auth.substr(1, close - 1);
    std::string_view after = auth.substr(close + 1);
    if (!after.empty()) {
      if (after.front() != ':') return std::nullopt;
      port = after.substr(1);
    }
  } else if (auto colon = auth.rfind(':'); colon != std::string_view::npos) {
    host = auth.substr(0, colon);
    port = auth.substr(colon + 1);
  } else {
    host = auth;
  }
  while (!host.empty() && host.back() == '.') host.remove_suffix(1);
  if (host.empty()) return std::nullopt;
  // The bytes are read as unsigned so that those above 0x7f pass; as negative chars they would
  // fail the first test.
  for (unsigned char c : host)
    if (c < 0x21 || c == '/' || c == '@' || c == '\\' || c == 0x7f) return std::nullopt;
  if (!valid_port(port)) return std::nullopt;
  return host;
}

}  // namespace

EgressPolicy build_host_set(std::vector<std::string> hosts) {
  EgressPolicy p;
  p.hosts = normalised(std::move(hosts));
  p.schemes = {"https"};
  return p;
}

EgressPolicy set_egress_schemes(EgressPolicy policy, std::vector<std::string> schemes) {
  // If no entry is left, the set is empty and check_egress_url refuses every URL.
  policy.schemes = normalised(std::move(schemes));
  return policy;
}

std::vector<std::string> egress_schemes_from_env() {
  auto v = env::get("VORN_EGRESS_SCHEMES");
  if (!v) return {"https"};
  auto list = text::split_list(*v);
  if (list.empty()) return {"https"};
  return list;
}

std::expected<std::string, std::string> check_egress_url(const EgressPolicy& policy, std::string_view url) {
  const auto sep = url.find("://");
  if (sep == std::string_view::npos || text::trim(url.substr(0, sep)).empty())
    return std::unexpected(
        fmt::format("URL '{}' has no scheme; an explicit allowed scheme (e.g. https://) is required", url));
  const std::string scheme = text::ascii_lower(text::trim(url.substr(0, sep)));
  if (!policy.schemes.contains(scheme)) {
    std::string allowed;
    for (const auto& s : policy.schemes) {  // std::set: ascending byte order
      if (!allowed.empty()) allowed += ", ";
      allowed += s;
    }
    return std::unexpected(fmt::format("scheme '{}' is not allowed (allowed: {})", scheme, allowed));
  }
  auto host = parse_host(url.substr(sep + 3));
  if (!host) return std::unexpected(fmt::format("could not parse a host from URL '{}'", url));
  // The host is a view into the URL; this copy is both compared and returned.
  std::string lower = text::ascii_lower(*host);
  if (!policy.hosts.contains(lower))
    return std::unexpected(fmt::format("host '{}' is not on the egress allowlist", lower));
  return lower;
}

}  // namespace vorn::gateway
