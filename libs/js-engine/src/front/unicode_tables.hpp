// Layout of the generated Unicode tables (unicode_tables.cpp).
#pragma once

#include <cstdint>

#include "js/unicode.hpp"

namespace js::unicode_data {

struct PropertySlice {
  uint32_t start;
  uint32_t count;
};

struct PropertyName {
  const char* name;
  uint8_t index;
};

inline constexpr unsigned kBinaryPropertyCount = 53;
inline constexpr unsigned kBinaryRangeCount = 12606;
inline constexpr unsigned kBinaryNameCount = 99;

extern const CodePointRange kBinaryRanges[kBinaryRangeCount];
extern const PropertySlice kBinarySlices[kBinaryPropertyCount];
extern const PropertyName kBinaryNames[kBinaryNameCount];

}  // namespace js::unicode_data
