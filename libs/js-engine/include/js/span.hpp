// A range of source text, as code-point offsets [start, end).
#pragma once

#include <cstdint>

namespace js {

struct Span {
  uint32_t start = 0;
  uint32_t end = 0;
  friend bool operator==(const Span&, const Span&) = default;
};

}  // namespace js
