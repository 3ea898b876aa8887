/*
 * Runs a compiled program against a subject by backtracking, with short paths for programs simple
 * enough to answer by counting. match_at picks the unit type and hands over to match_in, whose
 * loop executes one instruction at a time; a failed instruction falls into an inner loop that pops
 * the stack until an entry gives a place to resume. Undo records share that stack with the
 * choices, so popping restores captures and registers in reverse order. The short paths must
 * charge the StepAccount exactly what match_in would, and they hand the attempt to match_at when
 * the budget might run out midway.
 */
#include "builtins/regexp/matcher.hpp"

#include <algorithm>

#include "js/unicode.hpp"

namespace js::regexp {

namespace {

// The roles of a stack entry. The two undo kinds are applied and popped without resuming; the
// choice and run kinds give a new position and program counter; the lookaround marker resumes only
// for a negative assertion. The meaning of the entry's pc, a and b fields depends on the kind.
enum Kind : uint32_t {
  kChoice,      // resume at pc with position a
  kUndoSlot,    // slot pc had value a
  kUndoReg,     // register pc had value a
  kRunGreedy,   // greedy run of instruction pc from a, b code points taken
  kRunLazy,     // lazy run of instruction pc from a, b code points taken
  kLook,        // lookaround marker: exit pc, position a, b negative
};

// The steps a search may still charge.
uint64_t budget_left(const StepAccount& a) { return a.allowed > a.charged ? a.allowed - a.charged : 0; }

bool is_line_terminator(uint32_t c) { return c == 0x0A || c == 0x0D || c == 0x2028 || c == 0x2029; }

// Outside ASCII only U+017F and U+212A can count as word characters, because simple case folding
// takes them to s and k. They count only when the instruction carries kUnicodeWord.
bool is_word(uint32_t c, bool unicode_word) {
  if (c < 128) return (c >= '0' && c <= '9') || (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || c == '_';
  return unicode_word && (c == 0x017F || c == 0x212A);
}

// Relies on set_ascii and sets being parallel: the same index must name the same class in both.
// The bit table covers 0 to 127 only, so a larger code point has to take the range search.
[[gnu::always_inline]] inline bool in_set(const CompiledRegExp& re, uint32_t index, uint32_t c) {
  return c < 128 ? ascii_bit(re.set_ascii[index], c) : ranges_contain(re.sets[index], c);
}

// Whether the single-position instruction accepts c.
[[gnu::always_inline]] inline bool test_one(const CompiledRegExp& re, const Inst& t, uint32_t c) {
  switch (t.op) {
    case Op::Char: return c == t.a;
    case Op::Char2: return c == t.a || c == t.b;
    case Op::Any: return (t.flags & kDotAll) || !is_line_terminator(c);
    case Op::Set: return in_set(re, t.a, c);
    default: return false;
  }
}

// How many of the `want` code points from `pos` on (before `pos` when
// `back`) the single-position instruction accepts in a row. The kind of
// test is chosen once for the run, not once per code point.
template <typename Unit>
uint64_t run_length(const CompiledRegExp& re, const Inst& t, std::span<const Unit> input, uint64_t pos, uint64_t want,
                    bool back) {
  // Going backwards, `at` is the lowest position of the window and is read from its top down: with
  // pos 5 and want 3 the window is 2 to 4, and position 4 is tested first. The caller must have
  // limited want to the room on that side, since nothing here checks bounds.
  const Unit* at = back ? input.data() + pos - want : input.data() + pos;
  auto count = [&](auto accepts) {
    uint64_t k = 0;
    if (back) {
      while (k < want && accepts(at[want - 1 - k])) ++k;
    } else {
      while (k < want && accepts(at[k])) ++k;
    }
    return k;
  };
  switch (t.op) {
    case Op::Char: return count([&](uint32_t c) { return c == t.a; });
    case Op::Char2: return count([&](uint32_t c) { return c == t.a || c == t.b; });
    case Op::Any:
      if (t.flags & kDotAll) return want;
      return count([](uint32_t c) { return !is_line_terminator(c); });
    case Op::Set: {
      const AsciiBits& ascii = re.set_ascii[t.a];
      const RangeList& ranges = re.sets[t.a];
      // A subject read as bytes is ASCII throughout.
      if constexpr (sizeof(Unit) == 1) return count([&](uint32_t c) { return ascii_bit(ascii, c); });
      return count([&](uint32_t c) { return c < 128 ? ascii_bit(ascii, c) : ranges_contain(ranges, c); });
    }
    default: return 0;
  }
}

// Both sides of a backreference comparison go through this, so two code points are equal when
// their canonical forms are. The Unicode modes use simple case folding and the plain mode its own
// mapping, which is why the flag has to travel with the instruction.
uint32_t canonical(uint32_t c, uint8_t flags) {
  if (!(flags & kIgnoreCase)) return c;
  return (flags & kUnicodeCase) ? simple_case_fold(c) : plain_canonicalize(c);
}

// Finds the first position at or after `from` whose code point is in the first set, or the input's
// length when there is none. `from` may equal the length but must not exceed it, because the
// single code point search starts at input.begin() + from.
template <typename Unit>
uint64_t first_candidate(const CompiledRegExp& re, std::span<const Unit> input, uint64_t from) {
  uint64_t n = input.size();
  // A match that can begin with one code point only: a plain search for it.
  if (re.first_set.size() == 1 && re.first_set[0].lo == re.first_set[0].hi) {
    const uint32_t only = re.first_set[0].lo;
    return static_cast<uint64_t>(std::find(input.begin() + from, input.end(), only) - input.begin());
  }
  for (uint64_t i = from; i < n; ++i) {
    uint32_t c = input[i];
    if (c < 128 ? ascii_bit(re.first_ascii, c) : ranges_contain(re.first_set, c)) return i;
  }
  return n;
}

// One attempt at one start position. It resets slots, registers and stack but keeps their storage
// for the next attempt. Steps are counted locally against the budget read at entry and reach the
// account only through finish, so each exit has to return through it.
template <typename Unit>
MatchOutcome match_in(const CompiledRegExp& re, std::span<const Unit> input, uint64_t start, StepAccount& account,
                      MatchState& st) {
  const uint64_t n = input.size();
  const Inst* code = re.code.data();
  st.slots.assign(2 * (static_cast<size_t>(re.capture_count) + 1), -1);
  st.registers.assign(re.registers, 0);
  st.stack.clear();
  const uint64_t budget = budget_left(account);
  // The byte limit is turned into a number of entries, with a floor of 1024 however small the
  // limit is. The check runs once per instruction, so a single instruction may push a few entries
  // beyond it before the loop notices.
  const uint64_t max_entries = std::max<uint64_t>(account.stack_bytes_limit / sizeof(MatchState::Entry), 1024);
  uint64_t steps = 0;
  uint64_t pos = start;
  uint32_t pc = 0;
  auto& stack = st.stack;
  auto& slots = st.slots;
  auto& regs = st.registers;

  auto finish = [&](MatchOutcome o) {
    uint64_t c = account.charged + steps;
    // The sum wraps when it would pass 64 bits, which shows as a result smaller than steps. The
    // account is then pinned at its maximum, so it reads as used up instead of starting again from
    // a small number.
    account.charged = c < steps ? UINT64_MAX : c;
    return o;
  };
  auto push = [&](uint32_t kind, uint32_t at, uint64_t a, uint64_t b) {
    stack.push_back({kind, at, a, b});
  };
  // The old value is pushed before the write. Slots and registers changed after a choice therefore
  // regain their earlier values when backtracking pops down to that choice.
  auto set_slot = [&](uint32_t s, int64_t v) {
    push(kUndoSlot, s, static_cast<uint64_t>(slots[s]), 0);
    slots[s] = v;
  };
  auto set_reg = [&](uint32_t r, uint64_t v) {
    push(kUndoReg, r, regs[r], 0);
    regs[r] = v;
  };

  for (;;) {
    if (++steps > budget) return finish(MatchOutcome::StepLimit);
    if (stack.size() > max_entries) return finish(MatchOutcome::StackLimit);
    const Inst& I = code[pc];
    bool back = I.flags & kBackward;
    bool ok = true;
    switch (I.op) {
      case Op::Char:
      case Op::Char2:
      case Op::Any:
      case Op::Set:
        if (back) {
          ok = pos > 0 && test_one(re, I, input[pos - 1]);
          if (ok) --pos;
        } else {
          ok = pos < n && test_one(re, I, input[pos]);
          if (ok) ++pos;
        }
        if (ok) ++pc;
        break;
      case Op::LineStart:
        ok = pos == 0 || ((I.flags & kMultiline) && is_line_terminator(input[pos - 1]));
        ++pc;
        break;
      case Op::LineEnd:
        ok = pos == n || ((I.flags & kMultiline) && is_line_terminator(input[pos]));
        ++pc;
        break;
      case Op::WordBoundary:
      case Op::NotWordBoundary: {
        bool uw = I.flags & kUnicodeWord;
        bool a = pos > 0 && is_word(input[pos - 1], uw);
        bool b = pos < n && is_word(input[pos], uw);
        ok = (a != b) == (I.op == Op::WordBoundary);
        ++pc;
        break;
      }
      case Op::Jump: pc = I.a; break;
      case Op::Split:
        // The alternative is stored with the current position and tried only if everything after
        // the first branch fails, which gives the left branch priority.
        push(kChoice, I.b, pos, 0);
        pc = I.a;
        break;
      case Op::RunGreedy:
      case Op::RunLazy: {
        // The test sits right behind the run instruction and is never executed by itself here,
        // hence the jump by 2 afterwards. A greedy run takes as much as its maximum and the room
        // allow; a lazy one takes just its minimum and grows later while backtracking.
        const Inst& t = code[pc + 1];
        uint64_t limit = I.b == UINT32_MAX ? UINT64_MAX : I.b;
        uint64_t room = back ? pos : n - pos;
        uint64_t want = I.op == Op::RunGreedy ? std::min(limit, room) : std::min<uint64_t>(I.a, room);
        uint64_t k = run_length(re, t, input, pos, want, back);
        steps += k;
        if (steps > budget) return finish(MatchOutcome::StepLimit);
        if (k < I.a) {
          ok = false;
          break;
        }
        if (I.op == Op::RunGreedy) {
          // One entry stands for all the shorter lengths of the run, so a long run costs one stack
          // entry and not one per code point. None is needed when the run took only its minimum,
          // as it has nothing to give back.
          if (k > I.a) push(kRunGreedy, pc, pos, k);
        } else if (k < limit) {
          push(kRunLazy, pc, pos, k);
        }
        pos = back ? pos - k : pos + k;
        pc += 2;
        break;
      }
      case Op::LoopInit: set_reg(I.a, 0); ++pc; break;
      case Op::Loop: {
        uint64_t count = regs[I.a];
        // Below the minimum the body is entered with no way out, and at the maximum the loop is
        // left with no choice recorded. In between, a greedy loop enters the body and stores the
        // exit, while a lazy loop does the reverse.
        if (count < I.b) {
          ++pc;
        } else if (I.c != UINT32_MAX && count >= I.c) {
          pc = I.d;
        } else if (I.flags & kGreedy) {
          push(kChoice, I.d, pos, 0);
          ++pc;
        } else {
          push(kChoice, pc + 1, pos, 0);
          pc = I.d;
        }
        break;
      }
      case Op::IterStart:
        set_reg(I.a, pos);
        // Groups inside the body are unset at each iteration, so a capture of an earlier round
        // does not show in a later one. Slots already at -1 are skipped to save undo records, but
        // each group still costs a step.
        for (uint32_t g = I.b; g <= I.c && g != 0; ++g) {
          ++steps;
          if (slots[2 * g] != -1) set_slot(2 * g, -1);
          if (slots[2 * g + 1] != -1) set_slot(2 * g + 1, -1);
        }
        ++pc;
        break;
      case Op::LoopEnd: {
        uint64_t count = regs[I.a];
        // Once the minimum is met, an iteration that consumed nothing is rejected. Without this a
        // body that can match the empty string would loop forever at the same position.
        if (count >= I.c && pos == regs[I.b]) {
          ok = false;
          break;
        }
        set_reg(I.a, count + 1);
        pc = I.d;
        break;
      }
      case Op::GroupOpen: set_reg(I.a, pos); ++pc; break;
      case Op::GroupClose: {
        uint64_t other = regs[I.b];
        // Inside a lookbehind the group is entered at its right end, so the two positions are
        // sorted: for (?<=(ab)) tried at position 2, the group opens at 2, closes at 0 and is
        // stored as 0 and 2.
        set_slot(2 * I.a, static_cast<int64_t>(std::min(other, pos)));
        set_slot(2 * I.a + 1, static_cast<int64_t>(std::max(other, pos)));
        ++pc;
        break;
      }
      case Op::Backref:
      case Op::NamedBackref: {
        int64_t s = -1, e = -1;
        if (I.op == Op::Backref) {
          if (I.a <= re.capture_count) s = slots[2 * I.a], e = slots[2 * I.a + 1];
        } else {
          for (uint32_t g : re.named_refs[I.a]) {
            if (slots[2 * g] != -1 && slots[2 * g + 1] != -1) {
              s = slots[2 * g];
              e = slots[2 * g + 1];
              break;
            }
          }
        }
        ++pc;
        // A group that has not taken part matches the empty string: ok is still true and pc has
        // already moved on. The length is charged before the comparison, so a long capture cannot
        // be compared for free.
        if (s < 0 || e < 0) break;
        uint64_t len = static_cast<uint64_t>(e - s);
        steps += len;
        if (steps > budget) return finish(MatchOutcome::StepLimit);
        if (back ? pos < len : pos + len > n) {
          ok = false;
          break;
        }
        uint64_t at = back ? pos - len : pos;
        for (uint64_t k = 0; k < len && ok; ++k)
          ok = canonical(input[static_cast<uint64_t>(s) + k], I.flags) == canonical(input[at + k], I.flags);
        if (ok) pos = back ? pos - len : pos + len;
        break;
      }
      case Op::LookStart:
        // The register takes the stack size before the push, which is the index of the marker
        // itself. LookEnd uses that index to find the marker and everything the body pushed above
        // it.
        regs[I.a] = stack.size();
        push(kLook, I.b, pos, I.flags & kNegative);
        ++pc;
        break;
      case Op::LookEnd: {
        size_t mark = static_cast<size_t>(regs[I.a]);
        if (I.flags & kNegative) {
          // The body matched: the assertion fails. Undo the body's work.
          while (stack.size() > mark + 1) {
            const auto& e = stack.back();
            if (e.kind == kUndoSlot) slots[e.pc] = static_cast<int64_t>(e.a);
            else if (e.kind == kUndoReg) regs[e.pc] = e.a;
            stack.pop_back();
            ++steps;
          }
          stack.pop_back();
          ok = false;
          break;
        }
        // The body matched: keep what it set, drop its choices.
        pos = stack[mark].a;
        // The kept undo records slide down over the marker and the dropped choices, in their
        // original order. They must stay, since a later failure that goes back before the
        // assertion has to take back the captures the body set.
        size_t w = mark;
        for (size_t k = mark + 1; k < stack.size(); ++k) {
          if (stack[k].kind == kUndoSlot || stack[k].kind == kUndoReg) stack[w++] = stack[k];
        }
        steps += stack.size() - mark;
        stack.resize(w);
        ++pc;
        break;
      }
      case Op::StringSwitch: {
        bool has = back ? pos > 0 : pos < n;
        // The default target is set first and replaced only when the table has an entry for the
        // code point. At the edge of the input there is nothing to look up, so the default is
        // taken and the position stays put.
        pc = I.b;
        if (!has) break;
        uint32_t c = input[back ? pos - 1 : pos];
        if (I.flags & kIgnoreCase) c = simple_case_fold(c);
        const auto& table = re.switches[I.a];
        auto it = std::lower_bound(table.begin(), table.end(), c,
                                   [](const std::pair<uint32_t, uint32_t>& e, uint32_t x) { return e.first < x; });
        if (it != table.end() && it->first == c) pc = it->second;
        break;
      }
      case Op::Match:
        st.end = pos;
        slots[0] = static_cast<int64_t>(start);
        slots[1] = static_cast<int64_t>(pos);
        return finish(MatchOutcome::Match);
    }
    if (ok) continue;
    // Backtrack to the latest choice, undoing what came after it.
    for (;;) {
      if (stack.empty()) return finish(MatchOutcome::NoMatch);
      if (++steps > budget) return finish(MatchOutcome::StepLimit);
      // The entry is copied because it is popped before its fields are used, and the push in the
      // run cases would overwrite it.
      MatchState::Entry e = stack.back();
      stack.pop_back();
      bool resumed = false;
      switch (e.kind) {
        case kUndoSlot: slots[e.pc] = static_cast<int64_t>(e.a); break;
        case kUndoReg: regs[e.pc] = e.a; break;
        case kChoice:
          pos = e.a;
          pc = e.pc;
          resumed = true;
          break;
        case kRunGreedy: {
          const Inst& R = code[e.pc];
          // Gives back one code point: a run from 0 that took 3 with minimum 0 resumes at position
          // 2 with an entry for 2 left behind. An entry is pushed only above the minimum, so this
          // count never falls below it.
          uint64_t k = e.b - 1;
          if (k > R.a) push(kRunGreedy, e.pc, e.a, k);
          pos = (R.flags & kBackward) ? e.a - k : e.a + k;
          pc = e.pc + 2;
          resumed = true;
          break;
        }
        case kRunLazy: {
          const Inst& R = code[e.pc];
          bool rb = R.flags & kBackward;
          uint64_t k = e.b;
          uint64_t limit = R.b == UINT32_MAX ? UINT64_MAX : R.b;
          // A lazy run grows by one code point per failure. The new one must exist and pass the
          // test; otherwise the entry is spent and backtracking goes on to the one below.
          uint64_t at = rb ? e.a - k : e.a + k;
          bool more = rb ? at > 0 && test_one(re, code[e.pc + 1], input[at - 1])
                         : at < n && test_one(re, code[e.pc + 1], input[at]);
          if (!more) break;
          ++k;
          if (k < limit) push(kRunLazy, e.pc, e.a, k);
          pos = rb ? e.a - k : e.a + k;
          pc = e.pc + 2;
          resumed = true;
          break;
        }
        case kLook:
          // For a positive assertion, reaching the marker means that its body has no choice left,
          // so the assertion fails and unwinding continues.
          if (e.b) {  // the body of a negative assertion failed: it holds
            pos = e.a;
            pc = e.pc;
            resumed = true;
          }
          break;
      }
      if (resumed) break;
    }
  }
}

// The state of a match of a program without groups: its span alone.
void set_whole_match(MatchState& state, uint64_t start, uint64_t end) {
  state.end = end;
  state.slots.resize(2);
  state.slots[0] = static_cast<int64_t>(start);
  state.slots[1] = static_cast<int64_t>(end);
}

}  // namespace

MatchOutcome match_single_test(const CompiledRegExp& re, const Subject& input, uint64_t start, StepAccount& account,
                               MatchState& state) {
  // Past the budget's end, match_at stops where it ends.
  if (budget_left(account) < 2)
    return match_at(re, input, start, account, state);
  bool passes = start < input.size() &&
                test_one(re, re.code[0], input.at(start));
  if (!passes) {
    account.charged += 1;
    return MatchOutcome::NoMatch;
  }
  account.charged += 2;
  set_whole_match(state, start, start + 1);
  return MatchOutcome::Match;
}

MatchOutcome match_anchored_run(const CompiledRegExp& re, const Subject& input, StepAccount& account,
                                MatchState& state) {
  const uint64_t n = input.size();
  // At most the line start, the run, its line end and match, and two steps
  // (a backtrack and the line end again) for each code point given back.
  if (budget_left(account) < 4 + 3 * n)
    return match_at(re, input, 0, account, state);
  const Inst* at = &re.code[1];
  // The counts mirror match_in. For /^[a-z]+$/ on "abc1" the line start and the run cost 2, the 3
  // letters 3, the first line end 1, and giving back 2 letters 4, so 10 steps are charged for the
  // failure.
  uint64_t steps = 2;  // the line start, and the test or the run
  uint64_t taken = 0, least = 1;
  if (at->op == Op::RunGreedy) {
    const Inst& run = *at;
    const Inst& test = at[1];
    at += 2;
    uint64_t want = run.b == UINT32_MAX ? n : std::min<uint64_t>(run.b, n);
    taken = input.is_ascii() ? run_length(re, test, input.ascii, 0, want, false)
                             : run_length(re, test, input.code_points, 0, want, false);
    steps += taken;
    least = run.a;
  } else {
    taken = n > 0 && test_one(re, *at, input.at(0)) ? 1 : 0;
    ++at;
  }
  bool matched = taken >= least;
  if (matched && at->op == Op::LineEnd) {
    ++steps;
    // The run gives back a code point at a time down to its least, the line
    // end failing after each.
    if (taken < n) {
      steps += 2 * (taken - least);
      matched = false;
    }
  }
  if (!matched) {
    account.charged += steps;
    return MatchOutcome::NoMatch;
  }
  account.charged += steps + 1;
  set_whole_match(state, 0, taken);
  return MatchOutcome::Match;
}

bool fails_at_first_test(const CompiledRegExp& re, const Subject& input, StepAccount& account) {
  // When this returns false nothing has been charged, so the match_at that follows can charge the
  // whole attempt from its first step without counting any twice.
  if (budget_left(account) < 2) return false;
  if (input.size() > 0) {
    uint32_t c = input.at(0);
    if (test_one(re, re.code[re.first_test], c)) return false;
  }
  account.charged += 2;
  return true;
}

uint64_t next_candidate(const CompiledRegExp& re, const Subject& input, uint64_t from) {
  // Without a first set each position is a candidate. No step is charged here; single_test_matches
  // works out the charge from the distance skipped.
  if (!re.has_first_set) return from;
  return input.is_ascii() ? first_candidate(re, input.ascii, from) : first_candidate(re, input.code_points, from);
}

RunEnd single_test_matches(const CompiledRegExp& re, const Subject& input, uint64_t& from, size_t most,
                           uint64_t allowed, uint64_t& charged, std::vector<MatchSpan>& spans) {
  const uint64_t n = input.size();
  const Inst& test = re.code[0];
  while (spans.size() < most) {
    if (from > n) return RunEnd::Exhausted;
    // A step per position skipped or tried, two for a match and one for the
    // search at most: with them in hand no attempt runs short of budget.
    if (allowed < charged || allowed - charged < 3 * (n - from) + 8) return RunEnd::Short;
    // One step is for the search itself. With a first set and the first hit at position 40, the
    // skip adds 40 / 16 = 2 and the match 2 more, so 5 steps are charged. When no candidate is
    // left, s becomes n, where one more failing attempt is charged before the loop ends.
    uint64_t steps = 1;
    uint64_t s = from;
    for (; s <= n; ++s) {
      uint64_t next = next_candidate(re, input, s);
      steps += (next - s) / kScanPerStep;
      s = next;
      if (s < n && test_one(re, test, input.at(s))) break;
      ++steps;
    }
    if (s > n) {
      charged += steps;
      return RunEnd::Exhausted;
    }
    charged += steps + 2;
    spans.push_back({s, s + 1});
    from = s + 1;
  }
  return RunEnd::Full;
}

MatchOutcome match_at(const CompiledRegExp& re, const Subject& input, uint64_t start, StepAccount& account,
                      MatchState& state) {
  return input.is_ascii() ? match_in(re, input.ascii, start, account, state)
                          : match_in(re, input.code_points, start, account, state);
}

}  // namespace js::regexp
