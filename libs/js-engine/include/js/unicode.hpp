// The engine's Unicode character database: binary properties and the full
// case mappings (Unicode 17.0),
// compiled in as constant tables. Every lookup is pure and allocation-free.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string_view>

namespace js {

// An inclusive range of code points.
struct CodePointRange {
  uint32_t lo = 0;
  uint32_t hi = 0;
};

// Index 0..52 of a binary property named by its long name or an alias
// (exact, case-sensitive match); none for an unknown name.
std::optional<uint8_t> binary_property_index(std::string_view name);

// Whether `cp` has the property; false for an index above 52.
bool has_binary_property(uint8_t index, uint32_t cp);

// The property's canonical ranges (sorted, neither overlapping nor adjacent);
// empty for an index above 52.
std::span<const CodePointRange> binary_property_ranges(uint8_t index);

// A full case mapping: one to three code points.
struct CaseMapping {
  uint32_t cps[3] = {0, 0, 0};
  uint8_t count = 1;
};
// The full lower- and upper-case mappings of the Unicode Character Database,
// with the unconditional SpecialCasing entries (U+0130 lowers to i and
// U+0307; U+00DF uppers to SS). A code point without one maps to itself.
// The context-dependent Final_Sigma rule is the caller's.
CaseMapping lower_case_mapping(uint32_t cp);
CaseMapping upper_case_mapping(uint32_t cp);

}  // namespace js
