/*
 * Answers Unicode queries about properties, categories, scripts and case by searching constant
 * tables, mostly with binary search, so the results depend on those tables being sorted. Names are
 * first turned into an index, a script number or a category mask, and the per-code-point queries
 * then take that number. The spans handed out view the static tables directly, so callers own
 * nothing and need not free anything. No mutable state is shared between calls.
 */
#include "js/unicode.hpp"

#include <algorithm>
#include <cstring>

#include "front/unicode_tables.hpp"

namespace js {

using namespace unicode_data;

// The match is exact and case-sensitive, and kBinaryNames must stay in byte order for the search
// to find it. The result is the index that binary_property_ranges and has_binary_property take.
std::optional<uint8_t> binary_property_index(std::string_view name) {
  const PropertyName* begin = kBinaryNames;
  const PropertyName* end = kBinaryNames + kBinaryNameCount;
  const PropertyName* it = std::lower_bound(begin, end, name, [](const PropertyName& e, std::string_view n) {
    return std::string_view(e.name) < n;
  });
  if (it != end && std::string_view(it->name) == name) return it->index;
  return std::nullopt;
}

std::span<const CodePointRange> binary_property_ranges(uint8_t index) {
  if (index >= kBinaryPropertyCount) return {};
  const PropertySlice& s = kBinarySlices[index];
  return {kBinaryRanges + s.start, s.count};
}

// The ranges must be ascending and disjoint, since a single candidate is tested. With ranges
// 10..20 and 30..40, cp 25 steps back to 10..20 and fails on hi, while cp 5 has no range before
// it. An out-of-range index gives an empty span and so false.
bool has_binary_property(uint8_t index, uint32_t cp) {
  auto ranges = binary_property_ranges(index);
  // Last range whose lo is at most cp.
  auto it = std::upper_bound(ranges.begin(), ranges.end(), cp,
                             [](uint32_t c, const CodePointRange& r) { return c < r.lo; });
  if (it == ranges.begin()) return false;
  --it;
  return cp <= it->hi;
}

namespace {
template <size_t N>
CaseMapping case_mapping(const unicode_data::CaseEntry (&table)[N], uint32_t cp) {
  const auto* end = table + N;
  const auto* e = std::lower_bound(table, end, cp, [](const unicode_data::CaseEntry& x, uint32_t c) { return x.from < c; });
  CaseMapping m;
  // A code point without an entry maps to itself, and count keeps its default.
  if (e == end || e->from != cp) {
    m.cps[0] = cp;
    return m;
  }
  m.count = e->count;
  for (uint8_t k = 0; k < e->count; ++k) m.cps[k] = e->to[k];
  return m;
}
}  // namespace

CaseMapping lower_case_mapping(uint32_t cp) { return case_mapping(unicode_data::kLowerMappings, cp); }
CaseMapping upper_case_mapping(uint32_t cp) { return case_mapping(unicode_data::kUpperMappings, cp); }

namespace {
// The run covering cp, or null.
const PropertyRun* find_run(std::span<const PropertyRun> runs, uint32_t cp) {
  auto it = std::upper_bound(runs.begin(), runs.end(), cp, [](uint32_t c, const PropertyRun& r) { return c < r.lo; });
  if (it == runs.begin()) return nullptr;
  --it;
  return cp <= it->hi ? &*it : nullptr;
}

template <size_t N>
std::optional<uint32_t> find_name(const ValueName (&table)[N], std::string_view name) {
  const ValueName* end = table + N;
  const ValueName* it =
      std::lower_bound(table, end, name, [](const ValueName& e, std::string_view n) { return std::string_view(e.name) < n; });
  if (it != end && std::string_view(it->name) == name) return it->value;
  return std::nullopt;
}
}  // namespace

std::span<const PropertyRun> general_category_runs() { return kCategoryRanges; }
std::span<const PropertyRun> script_runs() { return kScriptRanges; }
std::span<const PropertyRun> script_extension_runs() { return kScriptExtensionRanges; }
std::span<const uint8_t> script_set(uint16_t set) {
  if (set >= kScriptSetCount) return {};
  return {kScriptSetMembers + kScriptSets[set].start, kScriptSets[set].count};
}

uint8_t general_category_of(uint32_t cp) {
  const PropertyRun* r = find_run(kCategoryRanges, cp);
  return r ? static_cast<uint8_t>(r->value) : 29;
}

// Bit n of the mask stands for category value n: a mask of 0b1010 accepts values 1 and 3. Category
// values must therefore stay below 32.
bool general_category_matches(uint32_t cp, uint32_t mask) { return (mask >> general_category_of(cp)) & 1u; }

std::optional<uint32_t> general_category_mask(std::string_view name) { return find_name(kCategoryNames, name); }

uint8_t script_of(uint32_t cp) {
  const PropertyRun* r = find_run(kScriptRanges, cp);
  return r ? static_cast<uint8_t>(r->value) : kScriptUnknown;
}

std::optional<uint8_t> script_index(std::string_view name) {
  auto v = find_name(kScriptNames, name);
  if (!v) return std::nullopt;
  return static_cast<uint8_t>(*v);
}

bool script_extensions_contain(uint32_t cp, uint8_t script) {
  // A covering extension run decides alone, even against script_of. Its value is a set number, not
  // a script, and each set must be ascending for the binary search.
  if (const PropertyRun* r = find_run(kScriptExtensionRanges, cp)) {
    auto set = script_set(r->value);
    return std::binary_search(set.begin(), set.end(), script);
  }
  return script_of(cp) == script;
}

uint32_t simple_case_fold(uint32_t cp) {
  const CodePointRange* end = kCaseFoldPairs + kCaseFoldCount;
  const CodePointRange* it =
      std::lower_bound(kCaseFoldPairs, end, cp, [](const CodePointRange& p, uint32_t c) { return p.lo < c; });
  // In these pairs lo is the source and hi its folding, not the ends of a range: U+0041 is stored
  // with U+0061.
  return it != end && it->lo == cp ? it->hi : cp;
}

std::span<const CodePointRange> case_fold_pairs_in_range(uint32_t lo, uint32_t hi) {
  const CodePointRange* end = kCaseFoldPairs + kCaseFoldCount;
  auto less = [](const CodePointRange& p, uint32_t c) { return p.lo < c; };
  const CodePointRange* a = std::lower_bound(kCaseFoldPairs, end, lo, less);
  // For UINT32_MAX, hi + 1 would wrap to 0 and yield an empty span. If hi is below lo, b equals a
  // and the span is empty.
  const CodePointRange* b =
      hi == UINT32_MAX ? end : std::lower_bound(a, end, hi + 1, less);
  return {a, static_cast<size_t>(b - a)};
}

std::span<const CodePointRange> case_fold_sources(uint32_t cp) {
  const CodePointRange* end = kCaseFoldReverse + kCaseFoldCount;
  // Comparing lo alone gathers all pairs that fold to cp, so the 0 is a mere filler. The sources
  // are in hi: for U+006B they include U+004B and U+212A.
  auto range = std::equal_range(kCaseFoldReverse, end, CodePointRange{cp, 0},
                                [](const CodePointRange& a, const CodePointRange& b) { return a.lo < b.lo; });
  return {range.first, static_cast<size_t>(range.second - range.first)};
}

std::optional<StringList> string_property_strings(std::string_view name) {
  for (const StringProperty& p : kStringProperties) {
    if (name.size() == std::strlen(p.name) && name == p.name) return StringList{p.text, p.starts, p.count};
  }
  return std::nullopt;
}

}  // namespace js
