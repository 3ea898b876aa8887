#include "common/env.hpp"

#include <cstdlib>

#include "common/text.hpp"

namespace vorn::env {

std::optional<std::string> get(const char* name) {
  const char* v = std::getenv(name);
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
