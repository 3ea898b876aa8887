// What a regular expression becomes when it is compiled: its flags, its
// group names and a program for the backtracking matcher. Compilation
// returns a message instead of throwing; callers word it as a SyntaxError.
#pragma once

#include <array>
#include <cstdint>
#include <expected>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "builtins/regexp/range_set.hpp"

namespace js::regexp {

struct RegExpFlags {
  bool global = false;
  bool ignore_case = false;
  bool multiline = false;
  bool dot_all = false;
  bool unicode = false;
  bool unicode_sets = false;
  bool sticky = false;
  bool has_indices = false;
};

// The most capturing groups one pattern may have.
inline constexpr uint32_t kMaxCaptures = 32767;
// The most compile work (pattern code points, class ranges and strings
// read, instructions emitted) and bytes one compile may take: past either the
// pattern is refused with kTooLargeMessage, so no single compile holds a
// thread for long or takes more than a bounded share of memory.
inline constexpr uint64_t kMaxCompileWork = 4'000'000;
inline constexpr uint64_t kMaxCompileBytes = 32ull << 20;
inline constexpr std::string_view kTooLargeMessage = "regular expression too large to compile";
// The same bounds over all the literals of one script, which the front end
// compiles before any run (and so any ceiling) exists.
inline constexpr uint64_t kMaxScriptCompileWork = 16'000'000;
inline constexpr uint64_t kMaxScriptCompileBytes = 64ull << 20;
inline constexpr std::string_view kScriptTooLargeMessage =
    "regular expression literals too large to compile (the script's literals exceed the compile bound)";

// One instruction of the matcher's program. Positions move forwards, or
// backwards inside a lookbehind (the kBackward bit).
enum class Op : uint8_t {
  Char,        // a: code point
  Char2,       // a, b: either code point
  Any,         // kDotAll: every code point; otherwise not a line terminator
  Set,         // a: index of a range list
  LineStart,   // kMultiline
  LineEnd,     // kMultiline
  WordBoundary,     // kUnicodeWord: \w takes U+017F and U+212A
  NotWordBoundary,
  Jump,        // a: target
  Split,       // try a, then b
  RunGreedy,   // the next instruction is a single-position test; a min, b max, c: continuation
  RunLazy,
  LoopInit,    // a: counter register
  Loop,        // a: counter register, b min, c max, d: exit; kGreedy
  LoopEnd,     // a: counter register, b: start register, c min, d: loop head
  IterStart,   // a: start register; b..c: capture groups to reset (b > c: none)
  GroupOpen,   // a: register
  GroupClose,  // a: group, b: register
  Backref,     // a: group; kIgnoreCase, kUnicodeCase
  NamedBackref,  // a: index into named_refs
  LookStart,   // a: register, b: exit; kNegative
  LookEnd,     // a: register; kNegative
  StringSwitch,  // a: index into switches; b: target when no entry holds the code point (kIgnoreCase folds it)
  Match,
};

inline constexpr uint8_t kBackward = 1;
inline constexpr uint8_t kDotAll = 2;
inline constexpr uint8_t kMultiline = 4;
inline constexpr uint8_t kUnicodeWord = 8;
inline constexpr uint8_t kGreedy = 16;
inline constexpr uint8_t kIgnoreCase = 32;
inline constexpr uint8_t kUnicodeCase = 64;
inline constexpr uint8_t kNegative = 128;

struct Inst {
  Op op = Op::Match;
  uint8_t flags = 0;
  uint32_t a = 0, b = 0, c = 0, d = 0;
};

using AsciiBits = std::array<uint64_t, 2>;
inline bool ascii_bit(const AsciiBits& bits, uint32_t c) { return (bits[c >> 6] >> (c & 63)) & 1u; }

struct GroupName {
  std::string name;
  uint32_t index = 0;
};

struct CompiledRegExp {
  std::string source;
  std::string flags_text;  // canonical order
  RegExpFlags flags;
  uint32_t capture_count = 0;
  std::vector<GroupName> group_names;  // in the order of their opening parentheses
  std::vector<Inst> code;
  std::vector<RangeList> sets;
  std::vector<std::vector<uint32_t>> named_refs;  // group numbers carrying one name
  std::vector<std::vector<ClassString>> strings;  // v-mode class strings, match order
  // (code point, target) pairs sorted by code point: where the strings that
  // begin with a code point are tried.
  std::vector<std::vector<std::pair<uint32_t, uint32_t>>> switches;
  // Each set's ASCII members, one bit per code point, so a class test of an
  // ASCII code point needs no search of the ranges.
  std::vector<AsciiBits> set_ascii;
  uint32_t registers = 0;
  // Code points that can begin a match (absent: any position may match).
  bool has_first_set = false;
  RangeList first_set;
  AsciiBits first_ascii = {0, 0};
  // Every match begins at position 0: the program opens with a line start
  // that is not multiline.
  bool anchored = false;
  // The program is one test of a single code point and its match, with no
  // groups (/a/, /[,;]/, /./).
  bool single_test = false;
  // An anchored program with no groups that is one single-position test,
  // or a greedy run of one, then an optional line end that is not
  // multiline, and its match (/^[A-Z]/, /^\d+/, /^[a-z]+$/i): an attempt is
  // answered by counting the run.
  bool anchored_run = false;
  // In an anchored program that is not an anchored run (whose attempt
  // makes that test itself), the index of the test the line start is
  // followed by when it is of one code point (alone, or the first of a run
  // that needs at least one); 0 when none is.
  uint32_t first_test = 0;
  // Bytes held, for the storage ceiling, and the units of compile work.
  uint64_t bytes = 0;
  uint64_t work = 0;
};

using CompileResult = std::expected<std::shared_ptr<const CompiledRegExp>, std::string>;

std::expected<RegExpFlags, std::string> parse_regexp_flags(std::string_view flags);
std::string regexp_flags_string(const RegExpFlags& flags);
// Compiles a pattern given as UTF-8 text with its flags text.
CompileResult compile_regexp(std::string_view pattern, std::string_view flags);

}  // namespace js::regexp
