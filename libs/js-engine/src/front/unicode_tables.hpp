// Layout of the generated Unicode tables (unicode_tables.cpp,
// unicode_case_tables.cpp).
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

// One full case mapping: `from` becomes the first `count` code points of `to`.
struct CaseEntry {
  uint32_t from;
  uint32_t to[3];
  uint8_t count;
};

inline constexpr unsigned kLowerMappingCount = 1488;
inline constexpr unsigned kUpperMappingCount = 1580;

extern const CaseEntry kLowerMappings[kLowerMappingCount];  // ordered by `from`
extern const CaseEntry kUpperMappings[kUpperMappingCount];

}  // namespace js::unicode_data
