// The engine's Unicode character database: binary properties (Unicode 17.0),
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

}  // namespace js
