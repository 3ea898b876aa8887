#include "builtins/regexp/range_set.hpp"

#include <algorithm>

#include "front/unicode_tables.hpp"

namespace js::regexp {

RangeList canonicalize_ranges(RangeList ranges) {
  std::erase_if(ranges, [](const CodePointRange& r) { return r.hi < r.lo; });
  std::stable_sort(ranges.begin(), ranges.end(), [](const CodePointRange& a, const CodePointRange& b) {
    return a.lo != b.lo ? a.lo < b.lo : a.hi < b.hi;
  });
  RangeList out;
  out.reserve(ranges.size());
  for (const CodePointRange& r : ranges) {
    if (!out.empty() && (out.back().hi == UINT32_MAX || r.lo <= out.back().hi + 1)) {
      out.back().hi = std::max(out.back().hi, r.hi);
    } else {
      out.push_back(r);
    }
  }
  return out;
}

RangeList single_range(uint32_t lo, uint32_t hi) {
  if (hi < lo) return {};
  return {CodePointRange{lo, hi}};
}

RangeList complement_ranges(const RangeList& a) {
  RangeList out;
  uint64_t c = 0;
  for (const CodePointRange& r : a) {
    if (c < r.lo) out.push_back({static_cast<uint32_t>(c), r.lo - 1});
    c = static_cast<uint64_t>(r.hi) + 1;
  }
  if (c <= kMaxCodePoint) out.push_back({static_cast<uint32_t>(c), kMaxCodePoint});
  return out;
}

RangeList union_ranges(const RangeList& a, const RangeList& b) {
  RangeList all;
  all.reserve(a.size() + b.size());
  std::merge(a.begin(), a.end(), b.begin(), b.end(), std::back_inserter(all),
             [](const CodePointRange& x, const CodePointRange& y) { return x.lo < y.lo; });
  return canonicalize_ranges(std::move(all));
}

RangeList intersect_ranges(const RangeList& a, const RangeList& b) {
  RangeList out;
  size_t i = 0, j = 0;
  while (i < a.size() && j < b.size()) {
    uint32_t lo = std::max(a[i].lo, b[j].lo);
    uint32_t hi = std::min(a[i].hi, b[j].hi);
    if (lo <= hi) out.push_back({lo, hi});
    if (a[i].hi < b[j].hi) ++i; else ++j;
  }
  return out;
}

RangeList subtract_ranges(const RangeList& a, const RangeList& b) { return intersect_ranges(a, complement_ranges(b)); }

bool ranges_contain(std::span<const CodePointRange> ranges, uint32_t cp) {
  auto it = std::upper_bound(ranges.begin(), ranges.end(), cp,
                             [](uint32_t c, const CodePointRange& r) { return c < r.lo; });
  if (it == ranges.begin()) return false;
  --it;
  return cp <= it->hi;
}

std::span<const CodePointRange> unicode_fold_pairs() {
  // Every code point of the table, from U+0000 on.
  return case_fold_pairs_in_range(0, kMaxCodePoint);
}

namespace {
// The plain-mode canonical form: the upper-case mapping when it is a single
// code unit, never turning a non-ASCII code point into an ASCII one; code
// points above U+FFFF stand for themselves.
uint32_t plain_canonical_uncached(uint32_t cp) {
  if (cp > 0xFFFF) return cp;
  CaseMapping m = upper_case_mapping(cp);
  if (m.count != 1 || m.cps[0] > 0xFFFF) return cp;
  if (cp >= 0x80 && m.cps[0] < 0x80) return cp;
  return m.cps[0];
}

const std::vector<CodePointRange>& plain_pairs_table() {
  // Only a code point with an upper-case mapping can have a canonical form
  // of its own: the mappings are walked in code point order, each code
  // point's first entry the one its lookup finds.
  static const std::vector<CodePointRange> table = [] {
    std::vector<CodePointRange> t;
    const auto& mappings = unicode_data::kUpperMappings;
    for (size_t i = 0; i < std::size(mappings) && mappings[i].from <= 0xFFFF; ++i) {
      uint32_t cp = mappings[i].from;
      if (i > 0 && mappings[i - 1].from == cp) continue;
      uint32_t c = plain_canonical_uncached(cp);
      if (c != cp) t.push_back({cp, c});
    }
    return t;
  }();
  return table;
}
}  // namespace

std::span<const CodePointRange> plain_canonical_pairs() { return plain_pairs_table(); }

uint32_t plain_canonicalize(uint32_t cp) {
  if (cp < 0x80) return (cp >= 'a' && cp <= 'z') ? cp - 0x20 : cp;
  if (cp > 0xFFFF) return cp;
  const auto& t = plain_pairs_table();
  auto it = std::lower_bound(t.begin(), t.end(), cp, [](const CodePointRange& p, uint32_t c) { return p.lo < c; });
  return it != t.end() && it->lo == cp ? it->hi : cp;
}

RangeList map_ranges(const RangeList& a, std::span<const CodePointRange> pairs) {
  RangeList out;
  for (const CodePointRange& r : a) {
    auto first = std::lower_bound(pairs.begin(), pairs.end(), r.lo,
                                  [](const CodePointRange& p, uint32_t c) { return p.lo < c; });
    uint64_t c = r.lo;
    for (auto it = first; it != pairs.end() && it->lo <= r.hi; ++it) {
      if (c < it->lo) out.push_back({static_cast<uint32_t>(c), it->lo - 1});
      out.push_back({it->hi, it->hi});
      c = static_cast<uint64_t>(it->lo) + 1;
    }
    if (c <= r.hi) out.push_back({static_cast<uint32_t>(c), r.hi});
  }
  return canonicalize_ranges(std::move(out));
}

RangeList preimage_ranges(const RangeList& a, std::span<const CodePointRange> pairs) {
  // A code point without a pair is its own image; one with a pair belongs
  // exactly when its image does.
  RangeList add, remove;
  for (const CodePointRange& p : pairs) {
    if (ranges_contain(a, p.hi)) add.push_back({p.lo, p.lo});
    else remove.push_back({p.lo, p.lo});
  }
  RangeList kept = subtract_ranges(a, canonicalize_ranges(std::move(remove)));
  return union_ranges(kept, canonicalize_ranges(std::move(add)));
}

RangeList case_closure(const RangeList& a, std::span<const CodePointRange> pairs) {
  return preimage_ranges(map_ranges(a, pairs), pairs);
}

namespace {
// For every image of the mapping, the code points that map to it (the image
// itself included when it maps to itself), sorted by image. A code point in
// no entry is alone in its class.
struct CaseClasses {
  std::vector<std::pair<uint32_t, RangeList>> by_image;
  std::span<const CodePointRange> pairs;

  explicit CaseClasses(std::span<const CodePointRange> p) : pairs(p) {
    std::vector<std::pair<uint32_t, uint32_t>> members;  // (image, code point)
    for (const CodePointRange& q : pairs) members.push_back({q.hi, q.lo});
    for (const CodePointRange& q : pairs)
      if (image(q.hi) == q.hi) members.push_back({q.hi, q.hi});
    std::sort(members.begin(), members.end());
    members.erase(std::unique(members.begin(), members.end()), members.end());
    for (size_t i = 0; i < members.size();) {
      size_t j = i;
      RangeList cls;
      for (; j < members.size() && members[j].first == members[i].first; ++j)
        cls.push_back({members[j].second, members[j].second});
      by_image.push_back({members[i].first, canonicalize_ranges(std::move(cls))});
      i = j;
    }
  }

  uint32_t image(uint32_t cp) const {
    auto it = std::lower_bound(pairs.begin(), pairs.end(), cp,
                               [](const CodePointRange& q, uint32_t c) { return q.lo < c; });
    return it != pairs.end() && it->lo == cp ? it->hi : cp;
  }

  const RangeList* of(uint32_t cp) const {
    uint32_t m = image(cp);
    auto it = std::lower_bound(by_image.begin(), by_image.end(), m,
                               [](const std::pair<uint32_t, RangeList>& e, uint32_t c) { return e.first < c; });
    return it != by_image.end() && it->first == m ? &it->second : nullptr;
  }
};

// The class of a code point with no entry: itself. One per thread, so the
// returned reference stays valid while the caller uses it.
const RangeList& lone_class(uint32_t cp) {
  thread_local RangeList lone;
  lone.assign(1, CodePointRange{cp, cp});
  return lone;
}
}  // namespace

const RangeList& unicode_case_class(uint32_t cp) {
  static const CaseClasses classes(unicode_fold_pairs());
  const RangeList* c = classes.of(cp);
  return c ? *c : lone_class(cp);
}

const RangeList& plain_case_class(uint32_t cp) {
  static const CaseClasses classes(plain_canonical_pairs());
  const RangeList* c = classes.of(cp);
  return c ? *c : lone_class(cp);
}

bool string_less(const ClassString& a, const ClassString& b) {
  return std::lexicographical_compare(a.begin(), a.end(), b.begin(), b.end());
}

void sort_dedup_strings(std::vector<ClassString>& list) {
  std::sort(list.begin(), list.end(), string_less);
  list.erase(std::unique(list.begin(), list.end()), list.end());
}

void sort_match_order(std::vector<ClassString>& list) {
  std::sort(list.begin(), list.end(), [](const ClassString& a, const ClassString& b) {
    return a.size() != b.size() ? a.size() > b.size() : string_less(a, b);
  });
}

std::vector<ClassString> intersect_strings(const std::vector<ClassString>& a, const std::vector<ClassString>& b) {
  std::vector<ClassString> out;
  for (const ClassString& s : a)
    if (std::binary_search(b.begin(), b.end(), s, string_less)) out.push_back(s);
  return out;
}

std::vector<ClassString> subtract_strings(const std::vector<ClassString>& a, const std::vector<ClassString>& b) {
  std::vector<ClassString> out;
  for (const ClassString& s : a)
    if (!std::binary_search(b.begin(), b.end(), s, string_less)) out.push_back(s);
  return out;
}

}  // namespace js::regexp
