#include "js/unicode.hpp"

#include <algorithm>
#include <cstring>

#include "front/unicode_tables.hpp"

namespace js {

using namespace unicode_data;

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

}  // namespace js
