// Code-point range sets: canonical lists of inclusive ranges (sorted, neither
// overlapping nor adjacent) and the set algebra character classes are built
// with, plus the string lists of `v`-mode classes.
#pragma once

#include <cstdint>
#include <span>
#include <vector>

#include "js/unicode.hpp"

namespace js::regexp {

using RangeList = std::vector<CodePointRange>;
using ClassString = std::vector<uint32_t>;

inline constexpr uint32_t kMaxCodePoint = 0x10FFFF;

// Drops reversed ranges, sorts and merges overlapping or adjacent ones.
RangeList canonicalize_ranges(RangeList ranges);
RangeList single_range(uint32_t lo, uint32_t hi);
RangeList complement_ranges(const RangeList& a);
RangeList union_ranges(const RangeList& a, const RangeList& b);
RangeList intersect_ranges(const RangeList& a, const RangeList& b);
RangeList subtract_ranges(const RangeList& a, const RangeList& b);
bool ranges_contain(std::span<const CodePointRange> ranges, uint32_t cp);

// A case mapping given as (from, to) pairs sorted by from: simple case
// folding for the Unicode modes, the single-code-unit upper-case mapping
// for the plain mode.
std::span<const CodePointRange> unicode_fold_pairs();
std::span<const CodePointRange> plain_canonical_pairs();
uint32_t plain_canonicalize(uint32_t cp);

// The images of a set's code points under a mapping (a code point without a
// pair maps to itself).
RangeList map_ranges(const RangeList& a, std::span<const CodePointRange> pairs);
// Every code point whose image lies in `a`.
RangeList preimage_ranges(const RangeList& a, std::span<const CodePointRange> pairs);
// Every code point whose image equals the image of some member of `a`.
RangeList case_closure(const RangeList& a, std::span<const CodePointRange> pairs);
// case_closure of the one code point `cp` under simple case folding (the
// Unicode modes) or the plain canonical mapping, from a table built once
// per process and shared by every compile.
const RangeList& unicode_case_class(uint32_t cp);
const RangeList& plain_case_class(uint32_t cp);

// Lexicographic order of class strings (a prefix first) and match order
// (longer first, then lexicographic).
bool string_less(const ClassString& a, const ClassString& b);
void sort_dedup_strings(std::vector<ClassString>& list);
void sort_match_order(std::vector<ClassString>& list);
std::vector<ClassString> intersect_strings(const std::vector<ClassString>& a, const std::vector<ClassString>& b);
std::vector<ClassString> subtract_strings(const std::vector<ClassString>& a, const std::vector<ClassString>& b);

}  // namespace js::regexp
