/*
 * Accepts each caller as the anonymous identity, whatever it presents, and separately cuts the
 * token out of a bearer authorization value.
 */
#include "mcp/auth.hpp"

namespace mcp {

std::optional<CallerIdentity> PassThroughAuthenticator::authenticate(
    std::optional<std::string_view>) const {
  return anonymous_identity();
}

std::string PassThroughAuthenticator::scheme() const { return "Bearer"; }

std::optional<std::string> PassThroughAuthenticator::resource_metadata() const {
  return std::nullopt;
}

std::optional<std::string> bearer_token(std::optional<std::string_view> authorization) {
  if (!authorization) return std::nullopt;
  const std::string_view v = *authorization;
  for (unsigned char c : v)
    if (!(c == '\t' || (c >= 0x20 && c <= 0x7e))) return std::nullopt;
  // Just these two spellings of the scheme match. "Bearer   abc " gives "abc"; a value of "Bearer
  // " alone gives an empty token rather than none.
  if (v.size() < 7 || !(v.starts_with("Bearer ") || v.starts_with("bearer "))) return std::nullopt;
  std::string_view token = v.substr(7);
  const auto blank = [](char c) { return c == ' ' || c == '\t'; };
  while (!token.empty() && blank(token.front())) token.remove_prefix(1);
  while (!token.empty() && blank(token.back())) token.remove_suffix(1);
  return std::string(token);
}

}  // namespace mcp
