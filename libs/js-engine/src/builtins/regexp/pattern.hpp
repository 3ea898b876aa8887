// The pattern tree the parser builds and the program emitter reads.
#pragma once

#include <cstdint>
#include <expected>
#include <string>
#include <string_view>
#include <vector>

#include "builtins/regexp/compiled.hpp"

namespace js::regexp {

enum class NodeKind : uint8_t {
  Empty, Char, Any, Set, Strings, Sequence, Alternation, Quantifier, Capture, Group,
  LineStart, LineEnd, WordBoundary, NotWordBoundary, Lookahead, Lookbehind, Backref, NamedBackref,
};

struct Node {
  NodeKind kind = NodeKind::Empty;
  // Flags in force where the node stands: kIgnoreCase, kUnicodeCase,
  // kMultiline, kDotAll, kUnicodeWord; kNegative for lookarounds.
  uint8_t flags = 0;
  bool greedy = true;
  bool matches_empty = false;  // Strings
  uint32_t cp = 0;             // Char
  uint32_t set = 0;            // Set, Strings: a range list of the program
  uint32_t strings = 0;        // Strings: a string list of the program
  uint32_t min = 0, max = 0;   // Quantifier; max UINT32_MAX is unbounded
  uint32_t index = 0;          // Capture: its number; Backref: the group
  uint32_t first_group = 1, last_group = 0;  // Quantifier: groups inside the body
  std::string name;            // Capture (named), NamedBackref
  std::vector<Node> kids;      // Sequence, Alternation; the body of the others
};

struct ParsedPattern {
  Node root;
  uint32_t capture_count = 0;
  std::vector<GroupName> group_names;
  std::vector<RangeList> sets;
  std::vector<std::vector<ClassString>> strings;
  uint64_t work = 0;  // units of compile work beyond the pattern's length
};

std::expected<ParsedPattern, std::string> parse_pattern(const std::vector<uint32_t>& cps, const RegExpFlags& flags);

// Writes the code point as UTF-8 (for messages and group names).
void append_utf8(std::string& out, uint32_t cp);

}  // namespace js::regexp
