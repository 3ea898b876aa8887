// The characters that the quoted form of a text escapes (generated table).
#pragma once

#include <cstddef>

namespace vorn::text {

struct CodeRange {
  char32_t first;
  char32_t last;  // inclusive
};

// Ascending, disjoint, inclusive ranges.
extern const CodeRange kQuoteEscapeRanges[];
extern const size_t kQuoteEscapeRangeCount;

}  // namespace vorn::text
