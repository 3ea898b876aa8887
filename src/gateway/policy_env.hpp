// Small readers of the policy environment shared by the gateway builder,
// the hook and the hook daemon, and the guards the serve path runs before
// serving over HTTP.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "gateway/capabilities.hpp"

namespace vorn::gateway {

// An optional '+', then ASCII digits, nothing else, within 0..4294967295;
// anything else (or unset) gives none, silently.
std::optional<std::uint32_t> env_u32(const char* name);

// The profile named by VORN_MAX_PROFILE; unset or blank gives none; an
// unknown name warns on standard error and gives none.
const Profile* max_profile_ceiling();

// VORN_WORKSPACE unchanged, or "." when unset.
std::string workspace_from_env();

// HTTP authentication is not built in: when VORN_AUTH_JWT_KEY_FILE,
// VORN_AUTH_JWKS_URL or VORN_AUTH_JWKS_FILE is set, gives the refusal
// message (ending in a line feed) naming the first one that is set.
std::optional<std::string> auth_refusal();

// Prints the refusal and ends the process with status 2 when an
// authentication variable is set; otherwise returns.
void refuse_auth_without_feature();

// Prints the TLS refusal and ends the process with status 2 when
// VORN_TLS_CERT or VORN_TLS_KEY is set; otherwise returns.
void refuse_tls_without_feature();

}  // namespace vorn::gateway
