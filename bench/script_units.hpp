// Benchmark scripts made of one unit of source repeated until a size is
// reached, every "%N%" in a copy replaced by the copy's number so that the
// names stay distinct.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace vorn::bench {

inline std::string repeat_unit(std::string_view unit, size_t target_bytes) {
  std::string out;
  for (size_t n = 0; out.size() < target_bytes; ++n) {
    std::string u(unit);
    std::string id = std::to_string(n);
    for (size_t p; (p = u.find("%N%")) != std::string::npos;) u.replace(p, 3, id);
    out += u;
  }
  return out;
}

}  // namespace vorn::bench
