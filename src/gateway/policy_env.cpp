/*
 * Reads policy settings from the environment and stops the process when a setting asks for HTTP
 * authentication or TLS, which this build lacks. The readers hand back a value, a default or none,
 * whereas the two refuse functions either return normally or do not return.
 */
#include "gateway/policy_env.hpp"

#include <cstdio>
#include <cstdlib>

#include <fmt/format.h>

#include "common/env.hpp"
#include "common/text.hpp"

namespace vorn::gateway {

std::optional<std::uint32_t> env_u32(const char* name) {
  auto v = env::get(name);
  if (!v) return std::nullopt;
  std::string_view s = *v;
  // Only one sign is dropped: "+5" reads as 5, while "+" and "++5" give none.
  if (s.starts_with('+')) s.remove_prefix(1);
  if (s.empty()) return std::nullopt;
  std::uint64_t n = 0;
  for (char c : s) {
    if (c < '0' || c > '9') return std::nullopt;
    n = n * 10 + static_cast<std::uint64_t>(c - '0');
    // Checked after each digit, so n is at most 4294967295 before the next multiplication and the
    // 64-bit sum cannot overflow however long the text is.
    if (n > 0xFFFFFFFFull) return std::nullopt;
  }
  return static_cast<std::uint32_t>(n);
}

const Profile* max_profile_ceiling() {
  auto v = env::get("VORN_MAX_PROFILE");
  if (!v) return nullptr;
  const auto trimmed = text::trim(*v);
  if (trimmed.empty()) return nullptr;
  if (const Profile* p = profile_by_name(trimmed)) return p;
  fmt::print(stderr, "vorn: unknown VORN_MAX_PROFILE '{}' — ignoring (no ceiling)\n", trimmed);
  return nullptr;
}

std::string workspace_from_env() {
  auto v = env::get("VORN_WORKSPACE");
  return v ? *v : std::string(".");
}

std::optional<std::string> auth_refusal() {
  for (const char* name : {"VORN_AUTH_JWT_KEY_FILE", "VORN_AUTH_JWKS_URL", "VORN_AUTH_JWKS_FILE"}) {
    if (env::get(name))
      return fmt::format(
          "vorn: {} is set but this binary was built without HTTP authentication — refusing to serve "
          "unauthenticated. Unset VORN_AUTH_* (or authenticate at a proxy).\n",
          name);
  }
  return std::nullopt;
}

void refuse_auth_without_feature() {
  if (auto msg = auth_refusal()) {
    std::fflush(stdout);
    std::fputs(msg->c_str(), stderr);
    std::fflush(stderr);
    // _Exit runs no destructors or exit handlers and may leave buffered output unwritten, hence
    // the explicit flushes before it.
    std::_Exit(2);
  }
}

void refuse_tls_without_feature() {
  if (env::get("VORN_TLS_CERT") || env::get("VORN_TLS_KEY")) {
    std::fflush(stdout);
    std::fputs(
        "vorn: VORN_TLS_* is set but this binary was built without --features tls — refusing to serve in "
        "cleartext. Rebuild with --features tls (or terminate TLS at a proxy).\n",
        stderr);
    std::fflush(stderr);
    std::_Exit(2);
  }
}

}  // namespace vorn::gateway
