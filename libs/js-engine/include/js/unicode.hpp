// The engine's Unicode character database: binary properties, the full
// case mappings, General_Category, Script, Script_Extensions, simple case
// folding and the emoji properties of strings (Unicode 17.0),
// compiled in as constant tables. Every lookup is pure and allocation-free.
#pragma once

#include <cstddef>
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

// General_Category: categories are numbered Lu 0 .. Cn 29; a mask has bit n
// for category n. A code point above U+10FFFF counts as Cn.
uint8_t general_category_of(uint32_t cp);
bool general_category_matches(uint32_t cp, uint32_t mask);
// The mask of a category or group name ("Lu", "Letter", "punct"), exactly.
std::optional<uint32_t> general_category_mask(std::string_view name);

// A maximal run of code points sharing one value (a category, a script, a
// script-set number).
struct PropertyRun {
  uint32_t lo;
  uint32_t hi;
  uint16_t value;
};
// The General_Category runs (covering U+0000..U+10FFFF), the explicit Script
// runs and the Script_Extensions runs (value: a script set), ascending.
std::span<const PropertyRun> general_category_runs();
std::span<const PropertyRun> script_runs();
std::span<const PropertyRun> script_extension_runs();
// The scripts of one Script_Extensions set, ascending.
std::span<const uint8_t> script_set(uint16_t set);

// Scripts are numbered 0..175 in byte order of their long names.
inline constexpr uint8_t kScriptUnknown = 168;
uint8_t script_of(uint32_t cp);
std::optional<uint8_t> script_index(std::string_view name);
bool script_extensions_contain(uint32_t cp, uint8_t script);

// Simple case folding (CaseFolding.txt statuses C and S).
uint32_t simple_case_fold(uint32_t cp);
// The (from, to) pairs whose from lies in lo..hi, ascending.
std::span<const CodePointRange> case_fold_pairs_in_range(uint32_t lo, uint32_t hi);
// Entries (to, from) of the reverse table whose to is cp: every code point
// that folds to cp (cp itself is not listed unless it folds to itself).
std::span<const CodePointRange> case_fold_sources(uint32_t cp);

// The UTF-8 strings of a property of strings, each NUL-terminated.
struct StringList {
  const char* text = nullptr;
  const uint32_t* starts = nullptr;
  uint32_t count = 0;

  size_t size() const { return count; }
  const char* operator[](size_t i) const { return text + starts[i]; }
};

// The strings of a property of strings ("RGI_Emoji", ...), in code point
// order; none for an unknown name.
std::optional<StringList> string_property_strings(std::string_view name);

}  // namespace js
