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

// The name tables hold each name in place, not a pointer to it: tables of
// pointers are relocated, page after page, at every start of the program.
inline constexpr unsigned kNameSize = 32;  // longer than every name

struct PropertyName {
  char name[kNameSize];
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

using ValueRange = PropertyRun;

// A property value name and what it stands for (a category mask, a script).
struct ValueName {
  char name[kNameSize];
  uint32_t value;
};

// A property of strings: its `count` strings laid end to end in `text`, each
// ended by a NUL, the i-th starting at `starts[i]`.
struct StringProperty {
  const char* name;
  const char* text;
  const uint32_t* starts;
  uint32_t count;
};

inline constexpr unsigned kCategoryRangeCount = 4144;
inline constexpr unsigned kCategoryNameCount = 80;
inline constexpr unsigned kScriptRangeCount = 984;
inline constexpr unsigned kScriptNameCount = 346;
inline constexpr unsigned kScriptExtensionRangeCount = 176;
inline constexpr unsigned kScriptSetCount = 118;
inline constexpr unsigned kScriptSetMemberCount = 536;
inline constexpr unsigned kCaseFoldCount = 1512;
inline constexpr unsigned kStringPropertyCount = 7;

extern const ValueRange kCategoryRanges[kCategoryRangeCount];   // covers U+0000..U+10FFFF
extern const ValueName kCategoryNames[kCategoryNameCount];      // byte order
extern const ValueRange kScriptRanges[kScriptRangeCount];       // Unknown where none covers
extern const ValueName kScriptNames[kScriptNameCount];          // byte order
extern const ValueRange kScriptExtensionRanges[kScriptExtensionRangeCount];
extern const PropertySlice kScriptSets[kScriptSetCount];        // slices of kScriptSetMembers
extern const uint8_t kScriptSetMembers[kScriptSetMemberCount];
extern const CodePointRange kCaseFoldPairs[kCaseFoldCount];     // (from, to) by from
extern const CodePointRange kCaseFoldReverse[kCaseFoldCount];   // (to, from) by to, then from
extern const StringProperty kStringProperties[kStringPropertyCount];

}  // namespace js::unicode_data
