// Caller authentication: who is calling, as told by an Authenticator to the
// HTTP transports and handed to the request handler in the RequestContext.
// This build has only the pass-through authenticator: every caller is
// anonymous. The stdio transport has no caller identity at all.
#pragma once

#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace mcp {

struct CallerIdentity {
  std::string principal;                      // empty for an anonymous caller
  std::vector<std::string> roles;
  std::map<std::string, std::string> claims;  // ordered by key
  friend bool operator==(const CallerIdentity&, const CallerIdentity&) = default;
};

inline CallerIdentity anonymous_identity() { return {}; }

// Authentication refused; carries nothing the transports use (every refusal
// is answered with the same challenge).
struct AuthRefused {};

// Shared by every connection of a listener; must be safe to call from
// several tasks at once.
class Authenticator {
 public:
  virtual ~Authenticator() = default;
  // The identity for a request with this bearer token (none when the
  // request carried no usable authorization header).
  virtual std::optional<CallerIdentity> authenticate(std::optional<std::string_view> bearer) const = 0;
  // The scheme named in the 401 challenge.
  virtual std::string scheme() const = 0;
  // The protected-resource metadata document, if the authenticator has one.
  virtual std::optional<std::string> resource_metadata() const = 0;
};

// Accepts every caller as anonymous; scheme "Bearer"; no metadata document.
class PassThroughAuthenticator final : public Authenticator {
 public:
  std::optional<CallerIdentity> authenticate(std::optional<std::string_view> bearer) const override;
  std::string scheme() const override;
  std::optional<std::string> resource_metadata() const override;
};

// The bearer token carried by the value of a request's first
// `authorization` header (none when the request has no such header): the
// value must be visible ASCII or tabs only and begin with exactly "Bearer "
// or "bearer "; the rest, with spaces and tabs trimmed, is the token (it may
// be empty).
std::optional<std::string> bearer_token(std::optional<std::string_view> authorization);

}  // namespace mcp
