// The backtracking matcher: runs a compiled program at one start position.
// Its choice points and undo records live on a heap stack, so repetitions
// cost memory (counted against a limit) instead of native stack; every
// instruction, backtrack and code point compared is charged as a step.
#pragma once

#include <cstdint>
#include <span>
#include <string_view>
#include <vector>

#include "builtins/regexp/compiled.hpp"

namespace js::regexp {

inline constexpr std::string_view kStepLimitMessage =
    "regular expression step limit exceeded (possible catastrophic backtracking)";

// Steps charged so far and allowed in total, shared by the attempts of one
// search; the most bytes the backtracking stack may hold.
struct StepAccount {
  uint64_t charged = 0;
  uint64_t allowed = 0;
  uint64_t stack_bytes_limit = 0;
};

enum class MatchOutcome : uint8_t { Match, NoMatch, StepLimit, StackLimit };

struct MatchState {
  // Two slots per group (start, end); -1 when unset. Slot pair 0 is the
  // whole match.
  std::vector<int64_t> slots;
  uint64_t end = 0;
  // Reused between attempts.
  struct Entry {
    uint32_t kind;
    uint32_t pc;
    uint64_t a;
    uint64_t b;
  };
  std::vector<Entry> stack;
  std::vector<uint64_t> registers;
};

// The text a search reads, by code point: its bytes when every code point
// is ASCII (code point i is then byte i), otherwise its decoded code points.
struct Subject {
  std::span<const uint8_t> ascii;
  std::span<const uint32_t> code_points;
  bool is_ascii() const { return code_points.empty(); }
  uint64_t size() const { return is_ascii() ? ascii.size() : code_points.size(); }
  uint32_t at(uint64_t i) const { return is_ascii() ? ascii[i] : code_points[i]; }
};

MatchOutcome match_at(const CompiledRegExp& re, const Subject& input, uint64_t start, StepAccount& account,
                      MatchState& state);

// match_at for a program that is a single test (CompiledRegExp::single_test):
// the attempt passes or fails at its first step, charged as match_at charges
// it (two steps for a match, one for a failure), with no attempt set up.
MatchOutcome match_single_test(const CompiledRegExp& re, const Subject& input, uint64_t start, StepAccount& account,
                               MatchState& state);

// match_at at position 0 for an anchored run (CompiledRegExp::anchored_run):
// the run is counted and the steps match_at takes for it (its instructions
// and the backtracking of the run while the line end fails) are charged,
// when the budget holds the most it can take (when it does not, match_at
// makes the attempt and stops where the budget ends).
MatchOutcome match_anchored_run(const CompiledRegExp& re, const Subject& input, StepAccount& account,
                                MatchState& state);

// Whether an attempt at position 0 of a program with a first test
// (CompiledRegExp::first_test) fails at its second step: the line start
// holds, the test rejects the first code point (or there is none), and no
// choice was left to go back to. The two steps are charged as match_at
// charges them, when the budget holds them (when it does not, match_at makes
// the attempt and stops where the budget ends), and no attempt is set up.
bool fails_at_first_test(const CompiledRegExp& re, const Subject& input, StepAccount& account);

// The next start position from `from` whose code point can begin a match
// (the length when none can), and the positions skipped are charged.
uint64_t next_candidate(const CompiledRegExp& re, const Subject& input, uint64_t from);

// Positions a search skips per step charged for the skip.
inline constexpr uint64_t kScanPerStep = 16;

struct MatchSpan {
  uint64_t start = 0;
  uint64_t end = 0;
};

enum class RunEnd : uint8_t { Full, Exhausted, Short };

// A run of the searches of a single-test program (CompiledRegExp::single_test)
// that is not sticky, each from `from` (left where the next one begins),
// until `spans` holds `most` matches (Full), a search finds none or `from`
// has passed the length (Exhausted), or the steps `allowed` beside those
// `charged` may not hold the next search (Short, that search not made).
// Each search adds to `charged` the steps a search by next_candidate and
// match_single_test takes, and one for the search.
RunEnd single_test_matches(const CompiledRegExp& re, const Subject& input, uint64_t& from, size_t most,
                           uint64_t allowed, uint64_t& charged, std::vector<MatchSpan>& spans);

}  // namespace js::regexp
