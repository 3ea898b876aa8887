/*
 * Reads environment variables, with a process-wide map standing in for the key variables once they
 * are sealed. seal_secrets moves their values into that map and erases them from the environment;
 * get looks in the map first and falls back to getenv, so callers read both kinds alike. The map
 * has no lock, so sealing has to finish before other threads read.
 */
#include "common/env.hpp"

#include <cstdlib>
#include <cstring>
#include <map>

#include "common/text.hpp"

namespace vorn::env {

namespace {

constexpr const char* kSecretNames[] = {"VORN_AUDIT_KEY", "VORN_AUDIT_KEY_FILE", "VORN_ANCHOR_KEY",
                                        "VORN_ANCHOR_KEY_FILE"};

// Filled once by seal_secrets, read-only afterwards.
std::map<std::string, std::string, std::less<>>& sealed() {
  static std::map<std::string, std::string, std::less<>> m;
  return m;
}

}  // namespace

bool is_secret_name(std::string_view name) {
  for (const char* s : kSecretNames)
    if (name == s) return true;
  return false;
}

void seal_secrets() {
  for (const char* name : kSecretNames) {
    char* v = std::getenv(name);
    if (v == nullptr) continue;
    const size_t n = std::strlen(v);
    sealed().emplace(name, std::string(v, n));
    // The value lives in the environment block that /proc/<pid>/environ
    // shows: overwrite it there, then drop the variable.
    volatile char* p = v;
    // Writing through volatile keeps the compiler from dropping these stores as dead. The copy
    // into the map has to come first, since this destroys the value.
    for (size_t i = 0; i < n; ++i) p[i] = '\0';
    ::unsetenv(name);
  }
}

std::optional<std::string> get(const char* name) {
  const char* v = nullptr;
  if (auto it = sealed().find(std::string_view(name)); it != sealed().end()) v = it->second.c_str();
  else v = std::getenv(name);
  if (v == nullptr) return std::nullopt;
  std::string_view s(v);
  if (!text::is_valid_utf8(s)) return std::nullopt;
  return std::string(s);
}

std::optional<std::string> get_nonblank(const char* name) {
  auto v = get(name);
  if (!v || text::trim(*v).empty()) return std::nullopt;
  return v;
}

}  // namespace vorn::env
