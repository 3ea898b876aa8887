// compile_regexp: flags, the pattern parser and the program emitter.
#include <algorithm>
#include <optional>

#include "builtins/regexp/pattern.hpp"
#include "js/lexer.hpp"

namespace js::regexp {

namespace {

// Compiles a pattern and its flags into a CompiledRegExp. The flags are parsed first because the
// pattern parser depends on them; the parser's node tree is then flattened by Emitter into a
// vector of instructions that refer to each other by index. Shortcuts for the matcher, such as
// anchoring and the set of possible first code points, are derived once the program is complete.
// Parser work, emitted size and final memory are held against limits, and exceeding one turns the
// compile into an error.
constexpr uint32_t kUnbounded = UINT32_MAX;

// The flag is appended as UTF-8 because a script may pass a code point outside ASCII.
std::string flag_message(std::string_view before, uint32_t cp, std::string_view after) {
  std::string s(before);
  append_utf8(s, cp);
  s += after;
  return s;
}

// Writes into the CompiledRegExp it is given and also reads its strings and group names, so those
// must be filled in before emit runs. Forward targets are unknown when a Split or Jump is added;
// they are patched through the instruction's index, since references into the growing vector would
// not survive.
class Emitter {
 public:
  Emitter(CompiledRegExp& out, uint64_t work) : out_(out), work_(work) {}

  // Whether the program grew past the compile's bounds (emitting stops there).
  uint64_t set_ranges() const { return set_ranges_; }
  // The three terms never shrink, so once this is true it stays true, and a check after emission
  // catches a program that was cut short midway.
  bool over_budget() const { return work_ + out_.code.size() + set_ranges_ > kMaxCompileWork; }

  // Recurses over the tree, passing down the reading direction. Returning early can leave targets
  // unpatched, so the caller must check over_budget before using the code.
  void emit(const Node& n, bool backward) {
    if (over_budget()) return;
    uint8_t dir = backward ? kBackward : 0;
    switch (n.kind) {
      case NodeKind::Empty: return;
      case NodeKind::Char: emit_single(n, dir); return;
      case NodeKind::Any: emit_single(n, dir); return;
      case NodeKind::Set: emit_single(n, dir); return;
      case NodeKind::Strings: emit_strings(n, backward); return;
      case NodeKind::Sequence:
        if (backward) {
          // Reading backward meets the last item first: the body of (?<=ab) tests b, then a.
          for (size_t i = n.kids.size(); i-- > 0;) emit(n.kids[i], backward);
        } else {
          for (const Node& k : n.kids) emit(k, backward);
        }
        return;
      // Each branch but the last is preceded by a Split to itself or the next branch, and followed
      // by a Jump to the end. For a|b: 0 Split(1, 3), 1 Char a, 2 Jump 4, 3 Char b, with 4 the
      // next free index.
      case NodeKind::Alternation: {
        std::vector<size_t> jumps;
        for (size_t i = 0; i < n.kids.size(); ++i) {
          size_t split = 0;
          bool last = i + 1 == n.kids.size();
          if (!last) split = add({Op::Split});
          if (!last) out_.code[split].a = here();
          emit(n.kids[i], backward);
          if (!last) {
            jumps.push_back(add({Op::Jump}));
            out_.code[split].b = here();
          }
        }
        for (size_t j : jumps) out_.code[j].a = here();
        return;
      }
      case NodeKind::Quantifier: emit_quantifier(n, backward); return;
      case NodeKind::Capture: {
        // The register is taken before the body is emitted, so nested groups get their own; open
        // and close must name the same one.
        uint32_t reg = out_.registers++;
        add({Op::GroupOpen, 0, reg});
        emit(n.kids[0], backward);
        add({Op::GroupClose, 0, n.index, reg});
        return;
      }
      case NodeKind::Group: emit(n.kids[0], backward); return;
      case NodeKind::LineStart: add({Op::LineStart, static_cast<uint8_t>(n.flags & kMultiline)}); return;
      case NodeKind::LineEnd: add({Op::LineEnd, static_cast<uint8_t>(n.flags & kMultiline)}); return;
      case NodeKind::WordBoundary: add({Op::WordBoundary, static_cast<uint8_t>(n.flags & kUnicodeWord)}); return;
      case NodeKind::NotWordBoundary:
        add({Op::NotWordBoundary, static_cast<uint8_t>(n.flags & kUnicodeWord)});
        return;
      case NodeKind::Lookahead:
      case NodeKind::Lookbehind: {
        uint32_t reg = out_.registers++;
        uint8_t neg = n.flags & kNegative;
        size_t start = add({Op::LookStart, neg, reg});
        // The direction comes from the kind of look, not from the surroundings: a lookahead inside
        // a lookbehind reads forward again.
        emit(n.kids[0], n.kind == NodeKind::Lookbehind);
        add({Op::LookEnd, neg, reg});
        // The start instruction learns the index just past LookEnd, where matching can resume
        // without the body.
        out_.code[start].b = here();
        return;
      }
      case NodeKind::Backref:
        add({Op::Backref, static_cast<uint8_t>(dir | (n.flags & (kIgnoreCase | kUnicodeCase))), n.index});
        return;
      case NodeKind::NamedBackref: {
        // Several groups may share one name, so the reference carries an index into named_refs,
        // whose entry lists the group indices with that name.
        std::vector<uint32_t> groups;
        for (const GroupName& g : out_.group_names)
          if (g.name == n.name) groups.push_back(g.index);
        out_.named_refs.push_back(std::move(groups));
        add({Op::NamedBackref, static_cast<uint8_t>(dir | (n.flags & (kIgnoreCase | kUnicodeCase))),
             static_cast<uint32_t>(out_.named_refs.size() - 1)});
        return;
      }
    }
  }

  // Strings is left out because one of its alternatives may take several code points, which the
  // run instructions of emit_quantifier cannot repeat as one test.
  static bool single_position(const Node& n) {
    return n.kind == NodeKind::Char || n.kind == NodeKind::Any || n.kind == NodeKind::Set;
  }

 private:
  uint32_t here() const { return static_cast<uint32_t>(out_.code.size()); }
  size_t add(Inst i) {
    out_.code.push_back(i);
    return out_.code.size() - 1;
  }

  // A one-code-point test; under ignoreCase a Char becomes the code points
  // that canonicalise alike.
  void emit_single(const Node& n, uint8_t dir) {
    if (n.kind == NodeKind::Any) {
      add({Op::Any, static_cast<uint8_t>(dir | (n.flags & kDotAll))});
      return;
    }
    if (n.kind == NodeKind::Set) {
      add({Op::Set, dir, n.set});
      return;
    }
    if (!(n.flags & kIgnoreCase)) {
      add({Op::Char, dir, n.cp});
      return;
    }
    const RangeList& eq = (n.flags & kUnicodeCase) ? unicode_case_class(n.cp) : plain_case_class(n.cp);
    size_t count = 0;
    // Ranges are inclusive, hence the + 1: 0x41-0x41 and 0x61-0x61 count 2 and give a Char2, while
    // three or more code points need a set.
    for (const CodePointRange& r : eq) count += r.hi - r.lo + 1;
    if (count == 1) {
      add({Op::Char, dir, eq[0].lo});
    } else if (count == 2) {
      uint32_t a = eq[0].lo;
      // Two code points are either one range of neighbours, where the second is hi, or two ranges
      // of one, where it is the second lo.
      uint32_t b = eq.size() == 1 ? eq[0].hi : eq[1].lo;
      add({Op::Char2, dir, a, b});
    } else {
      out_.sets.push_back(eq);
      set_ranges_ += eq.size();
      add({Op::Set, dir, static_cast<uint32_t>(out_.sets.size() - 1)});
    }
  }

  // A v-mode class with strings: its strings longest first, then one code
  // point of its ranges, then the empty string when it holds it. A switch on
  // the first code point goes straight to the strings that begin with it
  // (the others could not match), keeping their order.
  void emit_strings(const Node& n, bool backward) {
    uint8_t dir = backward ? kBackward : 0;
    bool fold = n.flags & kIgnoreCase;
    const std::vector<ClassString>& list = out_.strings[n.strings];
    // The code point met first in the reading direction. The strings must not be empty, since
    // front and back need an element; the empty string is represented by matches_empty.
    auto lead = [&](const ClassString& s) { return backward ? s.back() : s.front(); };
    std::vector<uint32_t> keys;
    for (const ClassString& s : list) keys.push_back(lead(s));
    std::sort(keys.begin(), keys.end());
    keys.erase(std::unique(keys.begin(), keys.end()), keys.end());
    size_t sw = add({Op::StringSwitch, static_cast<uint8_t>(dir | (fold ? kIgnoreCase : 0)),
                     static_cast<uint32_t>(out_.switches.size())});
    // The slot is claimed now so that the switch's operand is valid; its table is stored at the
    // end, when the block addresses are known.
    out_.switches.emplace_back();
    std::vector<std::pair<uint32_t, uint32_t>> table;
    std::vector<size_t> to_end, to_tail;
    for (uint32_t key : keys) {
      table.push_back({key, here()});
      // Rescanning the list for each key keeps the longest-first order inside a block. With abc,
      // ab and b read forward, the block for a tries abc before ab, and the block for b holds only
      // b.
      for (const ClassString& s : list) {
        if (lead(s) != key) continue;
        size_t split = add({Op::Split});
        out_.code[split].a = here();
        // Checked per string because emit tests the budget only once for the whole node. The
        // unfinished switch left behind is never run: compile_regexp rejects the program.
        if (over_budget()) return;
        for (size_t k = 0; k < s.size(); ++k) {
          Node c;
          c.kind = NodeKind::Char;
          c.flags = n.flags;
          c.cp = backward ? s[s.size() - 1 - k] : s[k];
          emit_single(c, dir);
        }
        to_end.push_back(add({Op::Jump}));
        out_.code[split].b = here();
      }
      // Reached when the last string of this block fails too; the single code point alternative is
      // still to be tried.
      to_tail.push_back(add({Op::Jump}));
    }
    uint32_t tail = here();
    out_.code[sw].b = tail;
    for (size_t j : to_tail) out_.code[j].a = tail;
    // The Split tries the set first and goes to the end without consuming anything only if that
    // fails, which keeps the empty string the last choice.
    if (n.matches_empty) {
      size_t split = add({Op::Split});
      out_.code[split].a = here();
      add({Op::Set, dir, n.set});
      to_end.push_back(add({Op::Jump}));
      out_.code[split].b = here();
    } else {
      add({Op::Set, dir, n.set});
    }
    for (size_t j : to_end) out_.code[j].a = here();
    out_.switches[out_.code[sw].a] = std::move(table);
  }

  // A maximum of zero emits nothing, even for captures in the body. A single-position body becomes
  // a run instruction followed directly by its test, with no registers; other bodies get a counted
  // loop.
  void emit_quantifier(const Node& q, bool backward) {
    const Node& body = q.kids[0];
    if (q.max == 0) return;
    if (single_position(body)) {
      add({q.greedy ? Op::RunGreedy : Op::RunLazy, static_cast<uint8_t>(backward ? kBackward : 0), q.min, q.max});
      emit_single(body, backward ? kBackward : 0);
      return;
    }
    uint32_t counter = out_.registers++;
    uint32_t start = out_.registers++;
    // For (?:ab)+ starting at 0: LoopInit, 1 Loop, 2 IterStart, 3 Char a, 4 Char b, 5 LoopEnd
    // pointing back to 1, and the Loop's exit d patched to 6.
    add({Op::LoopInit, 0, counter});
    size_t head = add({Op::Loop, static_cast<uint8_t>(q.greedy ? kGreedy : 0), counter, q.min, q.max});
    // ECMAScript clears the body's captures at the start of an iteration, hence the group range;
    // the start register lets LoopEnd recognise an iteration that consumed nothing.
    add({Op::IterStart, 0, start, q.first_group, q.last_group});
    emit(body, backward);
    add({Op::LoopEnd, 0, counter, start, q.min, static_cast<uint32_t>(head)});
    out_.code[head].d = here();
  }

  CompiledRegExp& out_;
  uint64_t work_ = 0;        // the parser's
  uint64_t set_ranges_ = 0;  // ranges of the sets emitted
};

// The code points a match can start with, when the pattern must begin with
// a single-position test.
std::optional<RangeList> first_set(const Node& n, const CompiledRegExp& re) {
  switch (n.kind) {
    case NodeKind::Char: {
      if (!(n.flags & kIgnoreCase)) return RangeList{{n.cp, n.cp}};
      return (n.flags & kUnicodeCase) ? unicode_case_class(n.cp) : plain_case_class(n.cp);
    }
    case NodeKind::Set: return re.sets[n.set];
    case NodeKind::Strings: {
      if (n.matches_empty) return std::nullopt;
      RangeList firsts;
      for (const ClassString& s : re.strings[n.strings]) firsts.push_back({s.front(), s.front()});
      firsts = canonicalize_ranges(std::move(firsts));
      // The strings hold folded code points under ignoreCase, so the set is widened to those that
      // fold to them.
      if (n.flags & kIgnoreCase) firsts = preimage_ranges(firsts, unicode_fold_pairs());
      return union_ranges(firsts, re.sets[n.set]);
    }
    // Only the first item is examined: x*y gives no set, rather than the union of x and y, and
    // neither does ^a, whose first item is an assertion.
    case NodeKind::Sequence: return first_set(n.kids[0], re);
    case NodeKind::Alternation: {
      RangeList all;
      for (const Node& k : n.kids) {
        auto f = first_set(k, re);
        // One open-ended branch spoils the whole union: a|b* can match without starting on a or b.
        if (!f) return std::nullopt;
        all = union_ranges(all, *f);
      }
      return all;
    }
    case NodeKind::Capture:
    case NodeKind::Group: return first_set(n.kids[0], re);
    case NodeKind::Quantifier:
      if (n.min == 0) return std::nullopt;
      return first_set(n.kids[0], re);
    default: return std::nullopt;
  }
}

}  // namespace

// Each letter selects a field, and a field already set means a duplicate. The u and v conflict is
// tested after the loop, so uvu reports the duplicate u instead.
std::expected<RegExpFlags, std::string> parse_regexp_flags(std::string_view text) {
  RegExpFlags f;
  std::vector<uint32_t> cps = collect_code_points(text);
  for (uint32_t c : cps) {
    bool* slot = nullptr;
    switch (c) {
      case 'd': slot = &f.has_indices; break;
      case 'g': slot = &f.global; break;
      case 'i': slot = &f.ignore_case; break;
      case 'm': slot = &f.multiline; break;
      case 's': slot = &f.dot_all; break;
      case 'u': slot = &f.unicode; break;
      case 'v': slot = &f.unicode_sets; break;
      case 'y': slot = &f.sticky; break;
      default: return std::unexpected(flag_message("Invalid regular expression flag '", c, "'"));
    }
    if (*slot) return std::unexpected(flag_message("Duplicate regular expression flag '", c, "'"));
    *slot = true;
  }
  if (f.unicode && f.unicode_sets)
    return std::unexpected(std::string("Invalid regular expression flags: 'u' and 'v' are mutually exclusive"));
  return f;
}

// The order is fixed whatever the input order was: yig comes back as giy.
std::string regexp_flags_string(const RegExpFlags& f) {
  std::string s;
  if (f.has_indices) s += 'd';
  if (f.global) s += 'g';
  if (f.ignore_case) s += 'i';
  if (f.multiline) s += 'm';
  if (f.dot_all) s += 's';
  if (f.unicode) s += 'u';
  if (f.unicode_sets) s += 'v';
  if (f.sticky) s += 'y';
  return s;
}

namespace {

// Two 64-bit words cover the ASCII range: a, 97, is bit 33 of word 1. The c < 128 bound also cuts
// short a wide range.
AsciiBits ascii_members(const RangeList& ranges) {
  AsciiBits bits = {0, 0};
  for (const CodePointRange& r : ranges)
    for (uint32_t c = r.lo; c <= r.hi && c < 128; ++c) bits[c >> 6] |= uint64_t{1} << (c & 63);
  return bits;
}

bool is_single_test(const Inst& t) {
  bool single = t.op == Op::Char || t.op == Op::Char2 || t.op == Op::Any || t.op == Op::Set;
  return single && !(t.flags & kBackward);
}

// The index of the one-code-point test that follows a program's opening
// line start (alone, or the first of a run that needs at least one code
// point), or 0 when something else follows it.
uint32_t first_test_after_line_start(const std::vector<Inst>& code) {
  uint32_t at = 1;
  if ((code[at].op == Op::RunGreedy || code[at].op == Op::RunLazy) && code[at].a >= 1) ++at;
  return is_single_test(code[at]) ? at : 0;
}

// Whether an anchored program is a test or a greedy run of one, then an
// optional line end, then its match (CompiledRegExp::anchored_run).
bool is_anchored_run(const std::vector<Inst>& code) {
  size_t at = 1;
  if (code[at].op == Op::RunGreedy && !(code[at].flags & kBackward)) ++at;
  if (!is_single_test(code[at])) return false;
  ++at;
  if (code[at].op == Op::LineEnd && !(code[at].flags & kMultiline)) ++at;
  return at + 1 == code.size() && code[at].op == Op::Match;
}

}  // namespace

CompileResult compile_regexp(std::string_view pattern, std::string_view flags_text) {
  auto flags = parse_regexp_flags(flags_text);
  if (!flags) return std::unexpected(flags.error());
  std::vector<uint32_t> cps = collect_code_points(pattern);
  auto parsed = parse_pattern(cps, *flags);
  if (!parsed) return std::unexpected(parsed.error());
  auto re = std::make_shared<CompiledRegExp>();
  re->source = std::string(pattern);
  re->flags = *flags;
  re->flags_text = regexp_flags_string(*flags);
  re->capture_count = parsed->capture_count;
  re->group_names = std::move(parsed->group_names);
  // The nodes refer to these lists by index. Emitting only appends further sets, so the parser's
  // indices stay valid.
  re->sets = std::move(parsed->sets);
  re->strings = std::move(parsed->strings);
  if (parsed->work > kMaxCompileWork) return std::unexpected(std::string(kTooLargeMessage));
  Emitter em(*re, parsed->work);
  em.emit(parsed->root, false);
  // Must come before the program is inspected, as it may be incomplete.
  if (em.over_budget()) return std::unexpected(std::string(kTooLargeMessage));
  // Added for the empty pattern too, so code[0] below exists.
  re->code.push_back({Op::Match});
  // Looks at the first instruction only: ^a|b begins with a Split, so it is not anchored.
  re->anchored = re->code[0].op == Op::LineStart && !(re->code[0].flags & kMultiline);
  if (re->anchored) {
    // The instructions alone do not show whether groups exist: ^(a){0}b emits just LineStart,
    // Char, Match, yet has one capture.
    re->anchored_run = re->capture_count == 0 && is_anchored_run(re->code);
    re->first_test = re->anchored_run ? 0 : first_test_after_line_start(re->code);
  }
  re->single_test = re->code.size() == 2 && is_single_test(re->code[0]) && re->capture_count == 0;
  if (auto f = first_set(parsed->root, *re)) {
    re->has_first_set = true;
    re->first_set = std::move(*f);
    re->first_ascii = ascii_members(re->first_set);
  }
  // Runs parallel to sets, so it is built after the emitter has added its case sets.
  re->set_ascii.reserve(re->sets.size());
  for (const RangeList& r : re->sets) re->set_ascii.push_back(ascii_members(r));
  // An estimate from element counts, not an exact allocation size. A string costs 4 bytes per code
  // point, a switch entry 8 for its pair of 32-bit numbers.
  uint64_t bytes = sizeof(CompiledRegExp) + re->source.size() + re->code.size() * sizeof(Inst) +
                   re->set_ascii.size() * sizeof(AsciiBits);
  for (const RangeList& r : re->sets) bytes += r.size() * sizeof(CodePointRange) + sizeof(RangeList);
  for (const auto& list : re->strings)
    for (const ClassString& s : list) bytes += s.size() * 4 + sizeof(ClassString);
  for (const GroupName& g : re->group_names) bytes += g.name.size() + sizeof(GroupName);
  for (const auto& t : re->switches) bytes += t.size() * 8 + sizeof(t);
  if (bytes > kMaxCompileBytes) return std::unexpected(std::string(kTooLargeMessage));
  re->bytes = bytes;
  re->work = cps.size() + parsed->work + re->code.size() + em.set_ranges();
  return re;
}

}  // namespace js::regexp
