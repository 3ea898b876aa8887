// The pattern parser: recursive descent over the pattern's code points in
// plain, `u` or `v` mode, with the web-compatibility grammar in plain mode.
// Character classes become range lists here (case closure applied), so the
// matcher only tests membership.
#include <algorithm>
#include <map>
#include <memory>
#include <mutex>
#include <optional>

#include "builtins/regexp/pattern.hpp"
#include "js/unicode.hpp"

namespace js::regexp {

// Writes one code point in one to four bytes, as U+20AC becomes E2 82 AC. The value is not
// checked, so the caller has to pass one within the Unicode range.
void append_utf8(std::string& out, uint32_t cp) {
  if (cp < 0x80) {
    out.push_back(static_cast<char>(cp));
  } else if (cp < 0x800) {
    out.push_back(static_cast<char>(0xC0 | (cp >> 6)));
    out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
  } else if (cp < 0x10000) {
    out.push_back(static_cast<char>(0xE0 | (cp >> 12)));
    out.push_back(static_cast<char>(0x80 | ((cp >> 6) & 0x3F)));
    out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
  } else {
    out.push_back(static_cast<char>(0xF0 | (cp >> 18)));
    out.push_back(static_cast<char>(0x80 | ((cp >> 12) & 0x3F)));
    out.push_back(static_cast<char>(0x80 | ((cp >> 6) & 0x3F)));
    out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
  }
}

namespace {

// Serves both as what peek gives past the end and as the missing upper bound of a quantifier. It
// lies above the last code point, so a comparison with a real character can never succeed by
// accident.
constexpr uint32_t kNone = UINT32_MAX;
// Bounds the recursion on native stack. Groups, lookarounds and nested v-mode classes share the
// one counter, and a pattern beyond it gets an error message instead of overflowing the stack.
constexpr uint32_t kDepthLimit = 300;
constexpr uint8_t kIdStart = 32;
constexpr uint8_t kIdContinue = 31;
constexpr uint8_t kWhiteSpace = 50;

// The order of the values carries no meaning: the code asks either for VMode or for anything other
// than Plain, the latter meaning the strict Unicode grammar.
enum Mode : uint8_t { Plain = 0, UMode = 1, VMode = 2 };

std::string with_cp(std::string_view before, uint32_t cp, std::string_view after) {
  std::string s(before);
  append_utf8(s, cp);
  s += after;
  return s;
}
std::string with_text(std::string_view before, std::string_view text, std::string_view after) {
  std::string s(before);
  s += text;
  s += after;
  return s;
}

bool is_hex(uint32_t c) { return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F'); }
// The caller must have checked is_hex. Setting bit 0x20 turns an upper-case letter into lower
// case, so 'B' gives 0x62 - 0x61 + 10 = 11.
uint32_t hex_value(uint32_t c) {
  if (c <= '9') return c - '0';
  return (c | 0x20) - 'a' + 10;
}
bool is_digit(uint32_t c) { return c >= '0' && c <= '9'; }
bool is_ascii_letter(uint32_t c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }
bool is_syntax_char(uint32_t c) {
  return c == '^' || c == '$' || c == '\\' || c == '.' || c == '*' || c == '+' || c == '?' || c == '(' || c == ')' ||
         c == '[' || c == ']' || c == '{' || c == '}' || c == '|';
}

// \d, \s, \w as range lists.
RangeList digit_ranges() { return {{'0', '9'}}; }
// The base list is already sorted, with '_' between the upper-case and lower-case letters. The two
// extra code points fold to s and k, so they belong to \w once case is ignored in a Unicode mode;
// v-mode callers pass false and get the same effect from folding.
RangeList word_ranges(bool unicode_ignore_case) {
  RangeList r{{'0', '9'}, {'A', 'Z'}, {'_', '_'}, {'a', 'z'}};
  if (unicode_ignore_case) r = union_ranges(r, RangeList{{0x017F, 0x017F}, {0x212A, 0x212A}});
  return r;
}
// WhiteSpace and LineTerminator.
RangeList space_ranges() {
  return {{0x09, 0x0D}, {0x20, 0x20}, {0xA0, 0xA0}, {0x1680, 0x1680}, {0x2000, 0x200A},
          {0x2028, 0x2029}, {0x202F, 0x202F}, {0x205F, 0x205F}, {0x3000, 0x3000}, {0xFEFF, 0xFEFF}};
}

// The value of a class or operand while it is being built. Strings of one code point go into
// ranges, and the empty string is recorded only by matches_empty. may_contain_strings follows the
// form of the expression and not its result: [\q{ab}--\q{ab}] ends with no strings and still has
// it set, which forbids negating it.
struct ClassValue {
  RangeList ranges;
  std::vector<ClassString> strings;  // lexicographic, no duplicates
  bool matches_empty = false;
  bool may_contain_strings = false;
};

// Values computed from the fixed Unicode tables (a property's ranges, the
// strings of a property of strings, their case-closed forms), kept for the
// process and shared by every compile on every thread. The keys are valid
// property texts only, so the cache stays as small as the tables.
template <class T>
class TableCache {
 public:
  // The shared pointer keeps the value usable after the lock is released. A null result means the
  // key has not been computed yet, and the caller is expected to compute it and call put.
  std::shared_ptr<const T> find(const std::string& key) {
    std::lock_guard<std::mutex> lock(mutex_);
    auto it = entries_.find(key);
    return it == entries_.end() ? nullptr : it->second;
  }
  // The value is moved into shared storage before the lock is taken. When two threads compute the
  // same key, emplace keeps the first entry and both callers get that one.
  std::shared_ptr<const T> put(const std::string& key, T value) {
    auto shared = std::make_shared<const T>(std::move(value));
    std::lock_guard<std::mutex> lock(mutex_);
    return entries_.emplace(key, std::move(shared)).first->second;
  }

 private:
  std::mutex mutex_;
  std::map<std::string, std::shared_ptr<const T>> entries_;
};

// One map holds several kinds of range list, told apart by their keys: "closure:" for the u-mode
// case closure, "fold:" for v-mode folding, and a bare name and value for the plain property.
TableCache<RangeList>& range_cache() {
  static TableCache<RangeList> cache;
  return cache;
}

// The work is stored with the value so that a pattern is charged the same whether the cache
// already held the entry or not. Otherwise the compile bound would depend on what had been
// compiled before.
struct StringPropertyValue {
  ClassValue value;
  uint64_t work = 0;
};

TableCache<StringPropertyValue>& string_property_cache() {
  static TableCache<StringPropertyValue> cache;
  return cache;
}

// One level on the way from the root to the current position: which disjunction, and which of its
// alternatives. Duplicate group names are judged by comparing two such paths.
struct PathStep {
  uint32_t disjunction;
  uint32_t alternative;
};

// Parses one pattern and is then spent, because run moves the result out. The parse methods share
// pos_, which each leaves just behind what it has consumed, and the flags in force, which modifier
// groups change for the length of their body. Errors travel up as messages, and counters such as
// depth_ are not restored on that way since the parse is over.
class Parser {
 public:
  Parser(const std::vector<uint32_t>& cps, const RegExpFlags& f) : p_(cps), flags_(f) {
    // The v flag wins when both Unicode flags are set, so the two are not treated as an error
    // here.
    mode_ = f.unicode_sets ? VMode : (f.unicode ? UMode : Plain);
    ignore_case_ = f.ignore_case;
    multiline_ = f.multiline;
    dot_all_ = f.dot_all;
  }

  // The order matters: prescan has to count the groups before any backreference is read, and names
  // referred to by \k can be checked only after the whole pattern, since \k<x> may stand before
  // the group it names.
  std::expected<ParsedPattern, std::string> run() {
    prescan();
    if (total_groups_ > kMaxCaptures) return std::unexpected(std::string("too many capture groups in regular expression"));
    auto root = parse_disjunction();
    if (!root) return std::unexpected(root.error());
    // The outermost disjunction stops early only at a ')' that no group opened, as in "ab)", so
    // that is the character the message shows.
    if (pos_ < p_.size()) return std::unexpected(with_cp("Unexpected '", p_[pos_], "' in regular expression"));
    bool named = !out_.group_names.empty();
    if (mode_ == Plain && !named) {
      replace_named_refs(*root);
    } else {
      // In plain mode an ill-formed \k is tolerated while parsing and becomes an error only here,
      // once the pattern is known to have a named group.
      if (invalid_named_ref_) return std::unexpected(std::string("invalid named backreference in regular expression"));
      for (const std::string& n : backref_names_) {
        bool found = std::any_of(out_.group_names.begin(), out_.group_names.end(),
                                 [&](const GroupName& g) { return g.name == n; });
        if (!found) return std::unexpected(with_text("there is no capture group named '", n, "' in this regular expression"));
      }
    }
    out_.root = std::move(*root);
    out_.capture_count = capture_count_;
    return std::move(out_);
  }

 private:
  using R = std::expected<Node, std::string>;
  template <class T>
  using E = std::expected<T, std::string>;
  static std::unexpected<std::string> err(std::string m) { return std::unexpected(std::move(m)); }

  bool at_end() const { return pos_ >= p_.size(); }
  // Reading past the end is allowed and gives kNone, so lookahead such as peek(3) needs no bounds
  // check at the call. Code that indexes p_ directly has to have ruled out the end first.
  uint32_t peek(size_t k = 0) const { return pos_ + k < p_.size() ? p_[pos_ + k] : kNone; }
  bool eat(uint32_t c) {
    if (peek() == c) {
      ++pos_;
      return true;
    }
    return false;
  }

  // Each node takes a copy of the flags in force where it is made. That is how (?i:a)b ignores
  // case for a and not for b without the later stages knowing about modifiers. kUnicodeWord needs
  // both ignored case and a Unicode mode.
  uint8_t node_flags() const {
    uint8_t f = 0;
    if (ignore_case_) f |= kIgnoreCase;
    if (mode_ != Plain) f |= kUnicodeCase;
    if (multiline_) f |= kMultiline;
    if (dot_all_) f |= kDotAll;
    if (ignore_case_ && mode_ != Plain) f |= kUnicodeWord;
    return f;
  }
  Node make(NodeKind k) const {
    Node n;
    n.kind = k;
    n.flags = node_flags();
    return n;
  }
  // Charges one unit of work per range, so large classes count against the compile bound. The
  // index returned stays valid because sets are only appended.
  uint32_t add_set(RangeList r) {
    out_.work += r.size();
    out_.sets.push_back(std::move(r));
    return static_cast<uint32_t>(out_.sets.size() - 1);
  }
  Node set_node(RangeList r) {
    Node n = make(NodeKind::Set);
    n.set = add_set(std::move(r));
    return n;
  }

  // The number of capturing groups and whether any is named, before parsing
  // (plain-mode backreferences and `\k` depend on them).
  void prescan() {
    // Follows just enough of the grammar to tell a real group from a parenthesis that is escaped
    // or inside a class. In \((a)[(](?<n>b) it counts 2 groups and notes the name. (?<= and (?<!
    // look like the start of a name but are lookbehinds, hence the test of the fourth character.
    bool in_class = false;
    int class_depth = 0;
    for (size_t i = 0; i < p_.size(); ++i) {
      uint32_t c = p_[i];
      if (c == '\\') {
        ++i;
        continue;
      }
      if (in_class) {
        if (c == ']') {
          // Only v mode nests classes, so only there does an inner ']' leave the scan inside the
          // class. In the other modes the first unescaped ']' ends it.
          if (mode_ == VMode && class_depth > 1) --class_depth;
          else in_class = false, class_depth = 0;
        } else if (c == '[' && mode_ == VMode) {
          ++class_depth;
        }
        continue;
      }
      if (c == '[') {
        in_class = true;
        class_depth = 1;
      } else if (c == '(') {
        if (i + 1 < p_.size() && p_[i + 1] == '?') {
          if (i + 2 < p_.size() && p_[i + 2] == '<' && i + 3 < p_.size() && p_[i + 3] != '=' && p_[i + 3] != '!') {
            ++total_groups_;
            has_named_ = true;
          }
        } else {
          ++total_groups_;
        }
      }
    }
  }

  // ---- disjunctions and terms

  R parse_disjunction() {
    if (++depth_ > kDepthLimit) return err("regular expression pattern is too deeply nested");
    // The id is unique to this disjunction and k numbers its alternatives. Together they form the
    // path step that is on path_ while an alternative is being parsed and taken off before the
    // result is looked at, so that the path is right for the caller.
    uint32_t id = next_disjunction_++;
    std::vector<Node> alts;
    uint32_t k = 0;
    for (;;) {
      path_.push_back({id, k});
      auto a = parse_alternative();
      path_.pop_back();
      if (!a) return a;
      alts.push_back(std::move(*a));
      if (!eat('|')) break;
      ++k;
    }
    --depth_;
    // A disjunction without '|' gives its only alternative unwrapped, so an Alternation node
    // always has at least two children.
    if (alts.size() == 1) return std::move(alts[0]);
    Node n = make(NodeKind::Alternation);
    n.kids = std::move(alts);
    return n;
  }

  R parse_alternative() {
    std::vector<Node> terms;
    while (!at_end() && peek() != ')' && peek() != '|') {
      auto t = parse_term();
      if (!t) return t;
      if (t->kind == NodeKind::Empty) continue;
      // Each term costs a unit, and the bound is tested here after the term has been read. Work
      // that a class or property added while the term was parsed is therefore noticed at this
      // point too.
      out_.work += 1;
      if (out_.work > kMaxCompileWork) return err(std::string(kTooLargeMessage));
      terms.push_back(std::move(*t));
    }
    if (terms.empty()) return make(NodeKind::Empty);
    if (terms.size() == 1) return std::move(terms[0]);
    Node n = make(NodeKind::Sequence);
    n.kids = std::move(terms);
    return n;
  }

  // A braced quantifier at the position: {n}, {n,} or {n,m}.
  struct Braced {
    uint32_t min, max;
    size_t end;  // position after the '}'
  };
  // Only looks: pos_ is left alone and the caller moves to `end` if it accepts the result. Text
  // that is not a complete quantifier, such as {,5} or {2, gives none, which lets the plain mode
  // read the brace as a character.
  std::optional<Braced> read_braced(size_t at) const {
    if (at >= p_.size() || p_[at] != '{') return std::nullopt;
    size_t i = at + 1;
    auto number = [&](uint32_t& v) {
      if (i >= p_.size() || !is_digit(p_[i])) return false;
      uint64_t x = 0;
      while (i < p_.size() && is_digit(p_[i])) {
        x = x * 10 + (p_[i] - '0');
        // Held at the 32-bit maximum so that a long row of digits cannot overflow x. That value
        // equals kNone, so an upper bound this large is treated as no bound at all.
        if (x > UINT32_MAX) x = UINT32_MAX;
        ++i;
      }
      v = static_cast<uint32_t>(x);
      return true;
    };
    Braced b{0, 0, 0};
    if (!number(b.min)) return std::nullopt;
    if (i < p_.size() && p_[i] == '}') {
      b.max = b.min;
    } else if (i < p_.size() && p_[i] == ',') {
      ++i;
      if (i < p_.size() && p_[i] == '}') {
        // {2,} gives min 2 with no upper bound, whereas {3} sets both to 3.
        b.max = kNone;
      } else if (!number(b.max) || i >= p_.size() || p_[i] != '}') {
        return std::nullopt;
      }
    } else {
      return std::nullopt;
    }
    b.end = i + 1;
    return b;
  }

  // Reads one assertion or one atom with its quantifier. Simple assertions and lookbehinds return
  // before parse_quantifier, so in ^* the star is left for the next term, where parse_atom reports
  // that there is nothing to repeat.
  R parse_term() {
    uint32_t c = peek();
    // Assertions.
    if (c == '^') { ++pos_; return make(NodeKind::LineStart); }
    if (c == '$') { ++pos_; return make(NodeKind::LineEnd); }
    if (c == '\\' && peek(1) == 'b') { pos_ += 2; return make(NodeKind::WordBoundary); }
    if (c == '\\' && peek(1) == 'B') { pos_ += 2; return make(NodeKind::NotWordBoundary); }
    // Tested before groups because a named group also begins with (?<, and only the fourth
    // character tells them apart.
    if (c == '(' && peek(1) == '?' && peek(2) == '<' && (peek(3) == '=' || peek(3) == '!')) {
      bool negative = peek(3) == '!';
      pos_ += 4;
      uint32_t groups_before = capture_count_;
      auto body = parse_disjunction();
      if (!body) return body;
      if (!eat(')')) return err("unterminated group in regular expression");
      Node n = make(NodeKind::Lookbehind);
      if (negative) n.flags |= kNegative;
      // The groups opened inside the body are those counted since groups_before. With 2 groups
      // before and one inside, the range is 3 to 3; with none inside it is 3 to 2, which reads as
      // empty.
      n.first_group = groups_before + 1;
      n.last_group = capture_count_;
      n.kids.push_back(std::move(*body));
      return n;
    }
    bool lookahead = c == '(' && peek(1) == '?' && (peek(2) == '=' || peek(2) == '!');
    // Taken before the atom is parsed, so that a quantifier behind it knows which captures each
    // repetition has to reset: for (a(b))* at the start of a pattern these are groups 1 to 2.
    uint32_t groups_before = capture_count_;
    Node atom;
    if (lookahead) {
      bool negative = peek(2) == '!';
      pos_ += 3;
      auto body = parse_disjunction();
      if (!body) return body;
      if (!eat(')')) return err("unterminated group in regular expression");
      atom = make(NodeKind::Lookahead);
      if (negative) atom.flags |= kNegative;
      atom.first_group = groups_before + 1;
      atom.last_group = capture_count_;
      atom.kids.push_back(std::move(*body));
      // Only the plain mode lets a lookahead be quantified.
      if (mode_ != Plain) return atom;
    } else {
      auto a = parse_atom();
      if (!a) return a;
      atom = std::move(*a);
    }
    return parse_quantifier(std::move(atom), groups_before);
  }

  // Wraps the atom in a Quantifier node when one follows and otherwise returns it untouched. Only
  // one quantifier is read, so in a** the second star becomes a term of its own and is refused.
  R parse_quantifier(Node atom, uint32_t groups_before) {
    uint32_t min = 0, max = 0;
    uint32_t c = peek();
    if (c == '*') { min = 0; max = kNone; ++pos_; }
    else if (c == '+') { min = 1; max = kNone; ++pos_; }
    else if (c == '?') { min = 0; max = 1; ++pos_; }
    else if (c == '{') {
      auto b = read_braced(pos_);
      // A brace that is no quantifier is not consumed. It comes back as the next term, which the
      // plain mode takes as a literal character and the Unicode modes refuse.
      if (!b) return atom;
      if (b->max != kNone && b->min > b->max) return err("numbers out of order in {} quantifier");
      min = b->min;
      max = b->max;
      pos_ = b->end;
    } else {
      return atom;
    }
    Node q = make(NodeKind::Quantifier);
    q.min = min;
    q.max = max;
    // A '?' behind the quantifier is consumed and makes it lazy, so a+? has min 1, no maximum, and
    // greedy false.
    q.greedy = !eat('?');
    q.first_group = groups_before + 1;
    q.last_group = capture_count_;
    q.kids.push_back(std::move(atom));
    return q;
  }

  // The end, ')' and '|' do not arrive here because parse_alternative stops at them, and
  // parse_term has already taken '^' and '$'. Whatever no case claims is a literal character.
  R parse_atom() {
    uint32_t c = peek();
    switch (c) {
      case '.': ++pos_; return make(NodeKind::Any);
      case '(': return parse_group();
      case '[': ++pos_; return mode_ == VMode ? parse_class_v_node() : parse_class();
      case '\\': return parse_atom_escape();
      case '*': case '+': case '?': return err(with_cp("nothing to repeat before '", c, "'"));
      case '{':
        if (mode_ != Plain) return err("lone '{' is invalid in a unicode regular expression");
        // Plain mode accepts a lone brace as text, but a complete quantifier with nothing before
        // it, as in /{2}/, is still an error.
        if (read_braced(pos_)) return err("nothing to repeat before '{'");
        break;
      case ']': case '}':
        if (mode_ != Plain) return err(with_cp("lone '", c, "' is invalid in a unicode regular expression"));
        break;
      default: break;
    }
    ++pos_;
    return char_node(c);
  }

  Node char_node(uint32_t c) const {
    Node n = make(NodeKind::Char);
    n.cp = c;
    return n;
  }

  R parse_group() {
    ++pos_;  // (
    if (peek() != '?') {
      // The number is taken before the body is parsed, so groups are numbered by their opening
      // parentheses: in ((a)b) the outer group is 1 and the inner one 2.
      uint32_t index = ++capture_count_;
      auto body = parse_disjunction();
      if (!body) return body;
      if (!eat(')')) return err("unterminated group in regular expression");
      Node n = make(NodeKind::Capture);
      n.index = index;
      n.kids.push_back(std::move(*body));
      return n;
    }
    ++pos_;  // ?
    uint32_t c = peek();
    if (c == ':') {
      ++pos_;
      auto body = parse_disjunction();
      if (!body) return body;
      if (!eat(')')) return err("unterminated group in regular expression");
      Node n = make(NodeKind::Group);
      n.kids.push_back(std::move(*body));
      return n;
    }
    if (c == '<') {
      ++pos_;
      auto name = parse_group_name();
      if (!name) return std::unexpected(name.error());
      // A name may appear twice only where the two groups can never both take part in one match,
      // which names_conflict decides from their paths.
      for (const auto& [other, other_path] : named_paths_) {
        if (other != *name) continue;
        if (names_conflict(path_, other_path)) return err(with_text("duplicate capture group name '", *name, "'"));
      }
      // Recorded before the body is parsed, so that a group of the same name nested inside this
      // one is found and refused.
      named_paths_.emplace_back(*name, path_);
      uint32_t index = ++capture_count_;
      out_.group_names.push_back({*name, index});
      auto body = parse_disjunction();
      if (!body) return body;
      if (!eat(')')) return err("unterminated group in regular expression");
      Node n = make(NodeKind::Capture);
      n.index = index;
      n.name = std::move(*name);
      n.kids.push_back(std::move(*body));
      return n;
    }
    if (c == 'i' || c == 'm' || c == 's' || c == '-') return parse_modifier_group();
    return err("unsupported group modifier in regular expression");
  }

  // Walks both paths to the first step that differs. Two alternatives of the same disjunction
  // exclude each other, so (?<x>a)|(?<x>b) is allowed. Different disjunctions at that step, or one
  // path being the start of the other, mean that both groups can match, as in (?<x>a)(?<x>b), and
  // the names conflict.
  static bool names_conflict(const std::vector<PathStep>& a, const std::vector<PathStep>& b) {
    size_t n = std::min(a.size(), b.size());
    for (size_t i = 0; i < n; ++i) {
      if (a[i].disjunction == b[i].disjunction && a[i].alternative == b[i].alternative) continue;
      return a[i].disjunction != b[i].disjunction;
    }
    return true;
  }

  R parse_modifier_group() {
    uint8_t add = 0, remove = 0;
    bool removing = false;
    for (;;) {
      uint32_t c = peek();
      // Each modifier has a bit: 1 for i, 2 for m, 4 for s. (?i-s:a) therefore ends with add 1 and
      // remove 4. A second '-' gets no bit and falls through to the error.
      uint8_t bit = c == 'i' ? 1 : c == 'm' ? 2 : c == 's' ? 4 : 0;
      if (bit) {
        uint8_t& set = removing ? remove : add;
        if (set & bit) return err(with_cp("duplicate regular expression modifier '", c, "'"));
        set |= bit;
        ++pos_;
        continue;
      }
      if (c == '-' && !removing) {
        removing = true;
        ++pos_;
        continue;
      }
      if (c == ':') {
        ++pos_;
        break;
      }
      return err("invalid regular expression modifier");
    }
    // Repeats within one list are caught above; this catches the same letter on both sides of the
    // '-', as in (?i-i:a). A bare (?-:a) has no letters at all and is refused by the check that
    // follows.
    if (add & remove) return err("a regular expression modifier may not be both added and removed");
    if (!add && !remove) return err("a regular expression modifiers group needs a modifier");
    // The new flags hold for the body only. They are put back before the body's result is
    // examined, and the nodes made inside have already copied the flags they need.
    bool saved_i = ignore_case_, saved_m = multiline_, saved_s = dot_all_;
    if (add & 1) ignore_case_ = true;
    if (remove & 1) ignore_case_ = false;
    if (add & 2) multiline_ = true;
    if (remove & 2) multiline_ = false;
    if (add & 4) dot_all_ = true;
    if (remove & 4) dot_all_ = false;
    auto body = parse_disjunction();
    ignore_case_ = saved_i;
    multiline_ = saved_m;
    dot_all_ = saved_s;
    if (!body) return body;
    if (!eat(')')) return err("unterminated group in regular expression");
    Node n = make(NodeKind::Group);
    n.kids.push_back(std::move(*body));
    return n;
  }

  E<std::string> parse_group_name() {
    std::string name;
    bool first = true;
    for (;;) {
      if (at_end()) return err("unterminated capture group name in regular expression");
      uint32_t c = p_[pos_];
      if (c == '>') {
        ++pos_;
        if (first) return err("empty capture group name in regular expression");
        return name;
      }
      ++pos_;
      if (c == '\\') {
        if (peek() != 'u') return err("invalid escape in a capture group name (only '\\u' is allowed)");
        ++pos_;
        // Braces are allowed in names in every mode. An absent value means that the four digits
        // were missing in plain mode, where other callers would fall back to the letter u; a name
        // has no such fallback.
        auto v = parse_unicode_escape(true);
        if (!v) return std::unexpected(v.error());
        if (!*v) return err("invalid escape in a capture group name (only '\\u' is allowed)");
        c = **v;
      }
      // The first character is held to a stricter rule than the rest, so a name may contain a
      // digit or a joiner but not begin with one.
      bool ok = c == '$' || c == '_' ||
                (first ? has_binary_property(kIdStart, c)
                       : (c == 0x200C || c == 0x200D || has_binary_property(kIdContinue, c)));
      if (!ok) return err(with_cp("invalid character '", c, "' in a capture group name"));
      append_utf8(name, c);
      first = false;
    }
  }

  // After `\u`. With braces allowed (the Unicode modes, group names) reads
  // \u{…}. Gives none when the text is not an escape (the plain mode then
  // reads `u` as itself); an error for a malformed braced escape.
  E<std::optional<uint32_t>> parse_unicode_escape(bool braces) {
    if (peek() == '{' && braces) {
      ++pos_;
      uint64_t v = 0;
      size_t digits = 0;
      while (!at_end() && is_hex(p_[pos_])) {
        v = v * 16 + hex_value(p_[pos_]);
        // Checked after every digit, so v stays small enough for the next multiplication however
        // many digits or leading zeros follow.
        if (v > kMaxCodePoint) return err("code point out of range in regular expression");
        ++pos_;
        ++digits;
      }
      if (digits == 0 || !eat('}')) return err("invalid '\\u{}' escape in regular expression");
      return std::optional<uint32_t>(static_cast<uint32_t>(v));
    }
    // Reads four hex digits at a given place without moving pos_, so each caller advances only
    // after it has accepted the value.
    auto four = [&](size_t at) -> std::optional<uint32_t> {
      if (at + 4 > p_.size()) return std::nullopt;
      uint32_t v = 0;
      for (size_t k = 0; k < 4; ++k) {
        if (!is_hex(p_[at + k])) return std::nullopt;
        v = v * 16 + hex_value(p_[at + k]);
      }
      return v;
    };
    auto v = four(pos_);
    if (!v) {
      if (mode_ != Plain) return err("invalid hexadecimal escape in regular expression");
      return std::optional<uint32_t>();
    }
    pos_ += 4;
    uint32_t value = *v;
    if (value >= 0xD800 && value <= 0xDBFF && peek() == '\\' && peek(1) == 'u') {
      size_t save = pos_;
      pos_ += 2;
      std::optional<uint32_t> trail;
      if (peek() == '{' && braces) {
        auto t = parse_unicode_escape(true);
        if (t && *t) trail = **t;
      } else if (auto t4 = four(pos_)) {
        pos_ += 4;
        trail = *t4;
      }
      if (trail && *trail >= 0xDC00 && *trail <= 0xDFFF) {
        value = 0x10000 + ((value - 0xD800) << 10) + (*trail - 0xDC00);
      } else {
        // What followed was no low surrogate, so the position goes back to its backslash and the
        // second escape is read again as an atom of its own. Any error met while trying it is
        // dropped here and turns up in that second reading.
        pos_ = save;
      }
    }
    // A surrogate left without its partner is replaced by U+FFFD.
    if (value >= 0xD800 && value <= 0xDFFF) value = 0xFFFD;
    return std::optional<uint32_t>(value);
  }

  bool unicode_mode() const { return mode_ != Plain; }

  // Up to three octal digits, the first already read; at most \377.
  uint32_t parse_legacy_octal(uint32_t first) {
    // A third digit is taken only when the first is 3 or less, which keeps the value at or below
    // 255: \101 gives 65, while \400 is read as \40, that is 32, followed by the character 0.
    uint32_t v = first - '0';
    if (peek() >= '0' && peek() <= '7') {
      v = v * 8 + (p_[pos_++] - '0');
      if (first <= '3' && peek() >= '0' && peek() <= '7') v = v * 8 + (p_[pos_++] - '0');
    }
    return v;
  }

  R parse_atom_escape() {
    size_t backslash = pos_;
    ++pos_;
    if (at_end()) return err("trailing '\\' in regular expression");
    uint32_t c = p_[pos_++];
    switch (c) {
      case 'd': case 'D': case 'w': case 'W': case 's': case 'S': {
        // The upper-case letters come before 'a' in ASCII, so this one comparison tells \D, \W and
        // \S from the forms that are not negated.
        bool negated = c < 'a';
        uint32_t lower = c | 0x20;
        if (mode_ == VMode) {
          // v mode folds the set first and complements it afterwards; class_value_node then turns
          // the folded set back into the characters that fold into it. The plain word list is
          // enough because U+017F and U+212A come in again that way.
          RangeList base = lower == 'd' ? digit_ranges() : lower == 'w' ? word_ranges(false) : space_ranges();
          RangeList folded = fold_v(std::move(base));
          return class_value_node(value_of(negated ? complement_ranges(folded) : std::move(folded)));
        }
        RangeList base = lower == 'd' ? digit_ranges() : lower == 'w' ? word_ranges(ignore_case_ && mode_ != Plain)
                                                                   : space_ranges();
        // The complement is taken before the case closure, so the list has to be right already. If
        // the \w list lacked U+017F and U+212A in a Unicode mode, \W would contain them, and the
        // closure would then bring in s and k.
        if (negated) base = complement_ranges(base);
        return set_node(class_closure(std::move(base)));
      }
      case 'p': case 'P':
        if (mode_ == Plain) return char_node(c);
        if (mode_ == UMode) {
          size_t escape_start = pos_;
          // After the call pos_ is behind the closing brace, so the text from escape_start up to
          // it identifies the property and can serve as a cache key.
          auto r = property_ranges(c == 'P');
          if (!r) return std::unexpected(r.error());
          if (!ignore_case_) return set_node(std::move(*r));
          // The case closure of a lone property escape depends on its text
          // only: computed once per process.
          std::string k = "closure:";
          k += (c == 'P' ? 'P' : 'p');
          for (size_t i = escape_start; i < pos_; ++i) append_utf8(k, p_[i]);
          // Charged before the cache is asked, so the cost of the escape does not depend on
          // whether another pattern has used it already.
          out_.work += r->size();
          if (auto hit = range_cache().find(k)) return set_node(RangeList(*hit));
          return set_node(RangeList(*range_cache().put(k, case_closure(*r, case_pairs()))));
        } else {
          auto v = property_value(c == 'P');
          if (!v) return std::unexpected(v.error());
          return class_value_node(std::move(*v));
        }
      case 't': return char_node(9);
      case 'n': return char_node(10);
      case 'v': return char_node(11);
      case 'f': return char_node(12);
      case 'r': return char_node(13);
      case 'c':
        // Keeps the low five bits of the letter, so \cJ and \cj both give 10, the line feed.
        if (is_ascii_letter(peek())) return char_node(p_[pos_++] & 31);
        if (mode_ != Plain) return err("invalid '\\c' control escape in regular expression");
        // A lone backslash; `c` is read again as a character.
        pos_ = backslash + 1;
        return char_node('\\');
      case 'x': {
        if (is_hex(peek()) && is_hex(peek(1))) {
          uint32_t v = hex_value(p_[pos_]) * 16 + hex_value(p_[pos_ + 1]);
          pos_ += 2;
          return char_node(v);
        }
        if (mode_ != Plain) return err("invalid hexadecimal escape in regular expression");
        return char_node('x');
      }
      case 'u': {
        auto v = parse_unicode_escape(unicode_mode());
        if (!v) return std::unexpected(v.error());
        // When there was no valid escape the plain mode takes the letter u itself, and pos_ still
        // stands right behind it.
        return char_node(*v ? **v : 'u');
      }
      case '0':
        if (!is_digit(peek())) return char_node(0);
        if (mode_ != Plain) return err("invalid '\\0' escape in a unicode regular expression");
        return char_node(parse_legacy_octal('0'));
      case 'k': {
        // Without a named group anywhere in the pattern, \k is just the letter k in plain mode.
        // This depends on prescan, since the named group may come later.
        if (mode_ == Plain && !has_named_) return char_node('k');
        if (peek() != '<') {
          if (mode_ != Plain) return err("invalid '\\k' escape in a unicode regular expression");
          invalid_named_ref_ = true;
          return char_node('k');
        }
        size_t after_k = pos_;
        ++pos_;
        auto name = parse_group_name();
        if (!name) {
          if (mode_ != Plain) return std::unexpected(name.error());
          invalid_named_ref_ = true;
          // Goes back to the '<' so that the text after \k is read as ordinary characters. The
          // flag set above turns this into an error if the pattern proves to have named groups.
          pos_ = after_k;
          return char_node('k');
        }
        backref_names_.push_back(*name);
        Node n = make(NodeKind::NamedBackref);
        n.name = std::move(*name);
        return n;
      }
      default: break;
    }
    if (c >= '1' && c <= '9') {
      size_t digits_start = pos_ - 1;
      uint64_t v = c - '0';
      while (is_digit(peek())) {
        v = v * 10 + (p_[pos_++] - '0');
        if (v > UINT32_MAX) v = UINT32_MAX;
      }
      // Compares with the total from prescan and not with the groups seen so far, so \1(a) is a
      // reference to a group that opens later. The value is held at the 32-bit maximum above,
      // which no group count reaches.
      if (v <= total_groups_) {
        Node n = make(NodeKind::Backref);
        n.index = static_cast<uint32_t>(v);
        return n;
      }
      if (mode_ != Plain) {
        std::string text(1, '\\');
        for (size_t i = digits_start; i < pos_; ++i) text.push_back(static_cast<char>(p_[i]));
        return err(with_text("invalid backreference '", text, "' in a unicode regular expression"));
      }
      // Plain mode: no such group, so an octal escape or the digit itself.
      pos_ = digits_start + 1;
      // Only the first digit counts from here on. With one group, \12 is the octal escape for 10,
      // while \8 cannot be octal and stands for the character 8, with further digits read as text.
      if (c >= '8') return char_node(c);
      return char_node(parse_legacy_octal(c));
    }
    if (mode_ != Plain) {
      // The Unicode modes allow a backslash only before characters with a meaning in the syntax
      // and before '/'. The plain mode lets other characters stand for themselves.
      if (is_syntax_char(c) || c == '/') return char_node(c);
      return err(with_cp("invalid escape '\\", c, "' in a unicode regular expression"));
    }
    return char_node(c);
  }

  // ---- class sets with the case closure of the flags in force

  std::span<const CodePointRange> case_pairs() const {
    // Plain mode and the Unicode modes disagree on which characters are case variants of each
    // other, so the table has to follow the mode. It must be the rule that the matcher's canonical
    // applies to backreferences.
    return mode_ == Plain ? plain_canonical_pairs() : unicode_fold_pairs();
  }
  // Adds the case variants of each member, so that the matcher can test the input character as it
  // is, without folding it. When case counts the ranges pass through unchanged and nothing is
  // charged.
  RangeList class_closure(RangeList r) {
    if (!ignore_case_) return r;
    out_.work += r.size();
    return case_closure(r, case_pairs());
  }

  // ---- plain and `u` mode classes

  // One class atom: a code point, or a set (an escape or a property).
  struct Atom {
    bool is_set = false;
    uint32_t cp = 0;
    RangeList set;
  };

  // The caller must make sure that a character is left, because the first read is unchecked. The
  // escapes differ from those outside a class: \b is the backspace, there are no backreferences,
  // so \1 is octal in plain mode, and the Unicode modes also accept \-.
  E<Atom> parse_class_atom_plain() {
    uint32_t c = p_[pos_++];
    if (c != '\\') return Atom{false, c, {}};
    if (at_end()) return err("trailing '\\' in character class");
    size_t after_backslash = pos_;
    c = p_[pos_++];
    switch (c) {
      case 'd': return Atom{true, 0, digit_ranges()};
      case 'D': return Atom{true, 0, complement_ranges(digit_ranges())};
      case 'w': return Atom{true, 0, word_ranges(ignore_case_ && mode_ != Plain)};
      case 'W': return Atom{true, 0, complement_ranges(word_ranges(ignore_case_ && mode_ != Plain))};
      case 's': return Atom{true, 0, space_ranges()};
      case 'S': return Atom{true, 0, complement_ranges(space_ranges())};
      case 'p': case 'P': {
        if (mode_ == Plain) return Atom{false, c, {}};
        auto r = property_ranges(c == 'P');
        if (!r) return std::unexpected(r.error());
        return Atom{true, 0, std::move(*r)};
      }
      case 'b': return Atom{false, 8, {}};
      case 't': return Atom{false, 9, {}};
      case 'n': return Atom{false, 10, {}};
      case 'v': return Atom{false, 11, {}};
      case 'f': return Atom{false, 12, {}};
      case 'r': return Atom{false, 13, {}};
      case 'c': {
        uint32_t n = peek();
        if (is_ascii_letter(n)) {
          ++pos_;
          return Atom{false, n & 31, {}};
        }
        if (mode_ == Plain) {
          // Inside a class the plain mode lets a digit or underscore follow \c, so [\c1] holds
          // 0x31 & 31 = 17. Outside a class only letters are accepted.
          if (is_digit(n) || n == '_') {
            ++pos_;
            return Atom{false, n & 31, {}};
          }
          pos_ = after_backslash;  // a lone backslash; `c` follows as itself
          return Atom{false, '\\', {}};
        }
        return err("invalid '\\c' control escape in character class");
      }
      case 'x':
        if (is_hex(peek()) && is_hex(peek(1))) {
          uint32_t v = hex_value(p_[pos_]) * 16 + hex_value(p_[pos_ + 1]);
          pos_ += 2;
          return Atom{false, v, {}};
        }
        if (mode_ != Plain) return err("invalid hexadecimal escape in regular expression");
        return Atom{false, 'x', {}};
      case 'u': {
        auto v = parse_unicode_escape(unicode_mode());
        if (!v) return std::unexpected(v.error());
        return Atom{false, *v ? **v : 'u', {}};
      }
      case '0':
        if (!is_digit(peek())) return Atom{false, 0, {}};
        if (mode_ != Plain) return err("octal escapes are invalid in a unicode character class");
        return Atom{false, parse_legacy_octal('0'), {}};
      default: break;
    }
    if (c >= '1' && c <= '7') {
      if (mode_ != Plain) return err("octal escapes are invalid in a unicode character class");
      return Atom{false, parse_legacy_octal(c), {}};
    }
    if (mode_ != Plain) {
      if (is_syntax_char(c) || c == '/' || c == '-') return Atom{false, c, {}};
      return err(with_cp("invalid class escape '\\", c, "' in a unicode regular expression"));
    }
    return Atom{false, c, {}};
  }

  // Entered behind the '['. A ']' at once ends the class, so [] is an empty set that matches
  // nothing, and [^] is its complement and matches any code point.
  R parse_class() {
    bool negated = eat('^');
    RangeList items;
    for (;;) {
      if (at_end()) return err("unterminated character class");
      if (peek() == ']') {
        ++pos_;
        break;
      }
      auto a = parse_class_atom_plain();
      if (!a) return std::unexpected(a.error());
      // A '-' makes a range only with something other than the closing bracket behind it, so in
      // [a-] it is an ordinary member. The test for kNone also guards the unchecked read in the
      // next call.
      if (peek() == '-' && peek(1) != ']' && peek(1) != kNone) {
        ++pos_;
        auto b = parse_class_atom_plain();
        if (!b) return std::unexpected(b.error());
        // A set cannot be the end of a range. Plain mode reads [\d-x] as the digits, a '-' and an
        // x; the Unicode modes refuse it.
        if (a->is_set || b->is_set) {
          if (mode_ != Plain) return err("invalid character-class range");
          add_atom(items, *a);
          items.push_back({'-', '-'});
          add_atom(items, *b);
          continue;
        }
        if (b->cp < a->cp) return err("range out of order in character class");
        items.push_back({a->cp, b->cp});
        continue;
      }
      add_atom(items, *a);
    }
    out_.work += items.size();
    // The closure must come before the complement. For [^a] with case ignored the closure gives a
    // and A, and the complement leaves both out; in the other order the A in the complement would
    // bring a back in.
    RangeList set = class_closure(canonicalize_ranges(std::move(items)));
    if (negated) set = complement_ranges(set);
    return set_node(std::move(set));
  }
  static void add_atom(RangeList& items, const Atom& a) {
    if (a.is_set) items.insert(items.end(), a.set.begin(), a.set.end());
    else items.push_back({a.cp, a.cp});
  }

  // ---- property escapes

  struct PropertyText {
    // has_value tells \p{X=} from \p{X}, which would otherwise look alike because value is empty
    // in both.
    std::string name, value;
    bool has_value = false;
  };

  // Collects the text between the braces without judging it; resolve_property decides whether it
  // names anything. Digits are accepted in a value but not in a name, and the text must be closed
  // by '}'.
  E<PropertyText> parse_property_name_value() {
    if (!eat('{')) return err("expected '{' after '\\p' in a unicode regular expression");
    PropertyText t;
    auto name_char = [](uint32_t c) { return is_ascii_letter(c) || c == '_'; };
    while (!at_end() && name_char(p_[pos_])) t.name.push_back(static_cast<char>(p_[pos_++]));
    if (t.name.empty() || at_end()) return err("invalid '\\p{…}' property escape");
    if (eat('}')) return t;
    if (!eat('=')) return err("invalid '\\p{…}' property escape");
    t.has_value = true;
    while (!at_end() && (name_char(p_[pos_]) || is_digit(p_[pos_]))) t.value.push_back(static_cast<char>(p_[pos_++]));
    if (!eat('}')) return err("invalid '\\p{…}' property escape");
    return t;
  }

  // The ranges of a resolved property (not negated, not folded); none with
  // `unknown` set when the name is unknown.
  E<RangeList> resolve_property(const PropertyText& t, bool& unknown_lone_name) {
    unknown_lone_name = false;
    // The trailing mark keeps a name with an empty value apart from a name alone, so the two can
    // never share a cache entry.
    std::string key = t.name + "=" + t.value + (t.has_value ? "!" : "");
    // Two levels of cache: memo_ belongs to this parse and needs no lock, and range_cache is
    // shared by the process. Both charge for the ranges, so repeating a large property in a
    // pattern still uses up the compile bound.
    if (auto it = memo_.find(key); it != memo_.end()) {
      out_.work += it->second.size();
      return it->second;
    }
    if (auto hit = range_cache().find(key)) {
      // The same amount as for a property computed afresh at the end of this method, which keeps
      // the outcome of a compile independent of what the process has cached.
      out_.work += hit->size() + 64;
      memo_[key] = *hit;
      return *hit;
    }
    RangeList r;
    if (t.has_value) {
      if (t.name == "General_Category" || t.name == "gc") {
        auto mask = general_category_mask(t.value);
        if (!mask) return err(with_text("unknown General_Category value '", t.value, "'"));
        r = category_ranges(*mask);
      } else if (t.name == "Script" || t.name == "sc" || t.name == "Script_Extensions" || t.name == "scx") {
        auto s = script_index(t.value);
        if (!s) return err(with_text("unknown Script value '", t.value, "'"));
        bool ext = t.name == "Script_Extensions" || t.name == "scx";
        r = ext ? script_extension_ranges(*s) : script_ranges(*s);
      } else {
        return err(with_text("unknown Unicode property name '", t.name, "'"));
      }
    } else if (auto mask = general_category_mask(t.name)) {
      r = category_ranges(*mask);
    } else if (auto b = binary_property_index(t.name)) {
      auto span = binary_property_ranges(*b);
      r.assign(span.begin(), span.end());
    } else {
      // Only this failure is marked. It lets property_value try the name as a property of strings,
      // whereas a bad Script or category value is final. Failures return before the caches are
      // written, so these hold valid properties only.
      unknown_lone_name = true;
      return err(with_text("unknown Unicode property name '", t.name, "'"));
    }
    out_.work += r.size() + 64;
    range_cache().put(key, r);
    memo_[key] = r;
    return r;
  }

  // The mask has one bit per category, so a value that stands for a group of categories needs a
  // single pass over the runs.
  static RangeList category_ranges(uint32_t mask) {
    RangeList r;
    for (const PropertyRun& run : general_category_runs())
      if ((mask >> run.value) & 1u) r.push_back({run.lo, run.hi});
    return canonicalize_ranges(std::move(r));
  }
  static RangeList script_ranges(uint8_t script) {
    RangeList r;
    // The unknown script has no runs of its own here: it is whatever no run covers, so all the
    // runs are collected and complemented.
    if (script == kScriptUnknown) {
      for (const PropertyRun& run : script_runs()) r.push_back({run.lo, run.hi});
      return complement_ranges(canonicalize_ranges(std::move(r)));
    }
    for (const PropertyRun& run : script_runs())
      if (run.value == script) r.push_back({run.lo, run.hi});
    return canonicalize_ranges(std::move(r));
  }
  // The extension runs cover only part of the code points. Those in a run belong to the script if
  // its set lists it; the others fall back to their plain script value. For that reason everything
  // covered by a run is subtracted from the script's own ranges before the union.
  static RangeList script_extension_ranges(uint8_t script) {
    RangeList with, all;
    for (const PropertyRun& run : script_extension_runs()) {
      all.push_back({run.lo, run.hi});
      auto set = script_set(run.value);
      if (std::binary_search(set.begin(), set.end(), script)) with.push_back({run.lo, run.hi});
    }
    RangeList own = subtract_ranges(script_ranges(script), canonicalize_ranges(std::move(all)));
    return union_ranges(canonicalize_ranges(std::move(with)), own);
  }

  // `u` mode: the property's set, negated for \P (the class closure is the
  // caller's).
  E<RangeList> property_ranges(bool negated) {
    auto t = parse_property_name_value();
    if (!t) return std::unexpected(t.error());
    bool unknown = false;
    auto r = resolve_property(*t, unknown);
    if (!r) return r;
    // Case is left alone here. The complement is therefore taken on the exact property, and the
    // closure that the caller adds works on the result, the order u mode uses for \P.
    return negated ? complement_ranges(*r) : std::move(*r);
  }

  // `v` mode: the property's value, folded under ignore_case, complemented
  // for \P; properties of strings too.
  E<ClassValue> property_value(bool negated) {
    auto t = parse_property_name_value();
    if (!t) return std::unexpected(t.error());
    bool unknown = false;
    auto r = resolve_property(*t, unknown);
    ClassValue v;
    if (!r) {
      if (!unknown) return std::unexpected(r.error());
      auto strings = string_property_strings(t->name);
      // The message of the first lookup is given back, so a name that is neither kind of property
      // is reported as an unknown property.
      if (!strings) return std::unexpected(r.error());
      if (negated) return err(with_text("'\\P{", t->name, "}' is invalid: a property of strings cannot be complemented"));
      // The folded and unfolded forms are different values and need different keys. A property
      // name holds only letters and underscores, so the suffix cannot collide with another name.
      std::string cache_key = t->name + (ignore_case_ ? "/i" : "");
      auto cached = string_property_cache().find(cache_key);
      if (!cached) {
        StringPropertyValue fresh;
        RangeList singles;
        for (size_t i = 0; i < strings->size(); ++i) {
          ClassString cs = decode((*strings)[i]);
          fresh.work += cs.size();
          // Folding maps one code point to one, so the length does not change, but two strings may
          // become equal. Duplicates are therefore removed only after all of them have been
          // folded.
          if (ignore_case_)
            for (uint32_t& c : cs) c = simple_case_fold(c);
          if (cs.size() == 1) singles.push_back({cs[0], cs[0]});
          else fresh.value.strings.push_back(std::move(cs));
        }
        fresh.value.ranges = canonicalize_ranges(std::move(singles));
        sort_dedup_strings(fresh.value.strings);
        fresh.value.may_contain_strings = true;
        cached = string_property_cache().put(cache_key, std::move(fresh));
      }
      out_.work += cached->work;
      return cached->value;
    }
    RangeList set = std::move(*r);
    // Folding comes before the complement in v mode. The complement then holds the folded code
    // points outside the property, which is what class_value_node expects.
    if (ignore_case_) set = folded_property(t->name + "=" + t->value + (t->has_value ? "!" : ""), std::move(set));
    if (negated) set = complement_ranges(set);
    v.ranges = std::move(set);
    return v;
  }

  // A property's ranges under simple case folding (`v` mode), computed once
  // per process.
  static RangeList folded_property(const std::string& key, RangeList set) {
    std::string k = "fold:" + key;
    if (auto hit = range_cache().find(k)) return *hit;
    return *range_cache().put(k, map_ranges(set, unicode_fold_pairs()));
  }

  // Turns NUL-terminated UTF-8 into code points. The lead byte gives the number of bytes that
  // follow: E2 announces 2, and E2 82 AC becomes 0x20AC. The text must be well formed, because the
  // continuation bytes are read without a check.
  static ClassString decode(const char* s) {
    ClassString out;
    const auto* p = reinterpret_cast<const unsigned char*>(s);
    while (*p) {
      uint32_t c = *p;
      int extra = c < 0x80 ? 0 : c < 0xE0 ? 1 : c < 0xF0 ? 2 : 3;
      c = extra == 0 ? c : extra == 1 ? (c & 0x1F) : extra == 2 ? (c & 0x0F) : (c & 0x07);
      ++p;
      for (int k = 0; k < extra; ++k) c = (c << 6) | (*p++ & 0x3F);
      out.push_back(c);
    }
    return out;
  }

  // ---- `v` mode classes

  RangeList fold_v(RangeList r) const {
    if (!ignore_case_) return r;
    return map_ranges(r, unicode_fold_pairs());
  }

  R parse_class_v_node() {
    auto v = parse_class_v_bracket();
    if (!v) return std::unexpected(v.error());
    return class_value_node(std::move(*v));
  }

  // Turns a finished class value into a node. Without strings it is an ordinary Set; otherwise it
  // is a Strings node that carries the single code points as a set, the longer strings as an index
  // into out_.strings, and whether the empty string matches.
  Node class_value_node(ClassValue v) {
    // The matcher folds the input under ignore_case; a set test is the same
    // as testing the folded code point against the folded set.
    auto match_set = [&](const RangeList& folded) {
      return ignore_case_ ? preimage_ranges(folded, unicode_fold_pairs()) : folded;
    };
    if (v.strings.empty() && !v.matches_empty) return set_node(match_set(v.ranges));
    Node n = make(NodeKind::Strings);
    n.set = add_set(match_set(v.ranges));
    // While classes are being combined the strings are kept in lexicographic order for the set
    // operations. From here on they are in the order in which the matcher is to try them.
    sort_match_order(v.strings);
    for (const ClassString& s : v.strings) out_.work += s.size();
    out_.strings.push_back(std::move(v.strings));
    n.strings = static_cast<uint32_t>(out_.strings.size() - 1);
    n.matches_empty = v.matches_empty;
    return n;
  }

  // After `[`: optional `^`, the contents and `]`.
  E<ClassValue> parse_class_v_bracket() {
    bool negated = eat('^');
    auto v = parse_class_set();
    if (!v) return v;
    if (negated) {
      // Judged by may_contain_strings and not by the strings left over, so whether a pattern is
      // valid does not depend on how its set operations come out.
      if (v->may_contain_strings) return err("a negated character class cannot contain strings (§22.2.1)");
      ClassValue n;
      n.ranges = complement_ranges(v->ranges);
      return n;
    }
    return v;
  }

  static ClassValue value_of(RangeList r) {
    ClassValue v;
    v.ranges = std::move(r);
    return v;
  }

  // Appending breaks the order of the strings, so they are sorted again and duplicates dropped;
  // intersecting and subtracting later count on that form.
  static ClassValue union_of(ClassValue a, ClassValue b) {
    ClassValue v;
    v.ranges = union_ranges(a.ranges, b.ranges);
    v.strings = std::move(a.strings);
    v.strings.insert(v.strings.end(), b.strings.begin(), b.strings.end());
    sort_dedup_strings(v.strings);
    v.matches_empty = a.matches_empty || b.matches_empty;
    v.may_contain_strings = a.may_contain_strings || b.may_contain_strings;
    return v;
  }

  // is_range records that the operand was written as a-z. Such an operand may take part in a union
  // but cannot start a chain of && or --.
  struct Operand {
    ClassValue value;
    bool is_range = false;
  };

  // Reads the contents of a class through its ']'. What follows the first operand settles the
  // form: a doubled '&' or '-' makes it a chain of that one operator, and anything else makes it a
  // union.
  E<ClassValue> parse_class_set() {
    if (++depth_ > kDepthLimit) return err("regular expression pattern is too deeply nested");
    if (eat(']')) {
      --depth_;
      return ClassValue{};
    }
    auto first = parse_class_operand();
    if (!first) return std::unexpected(first.error());
    ClassValue acc = std::move(first->value);
    uint32_t op = peek();
    // After a range the doubled operator is not accepted here, so [a-z--b] goes on to the union
    // loop and is refused there; the range has to be written as a nested class.
    if (!first->is_range && (op == '&' || op == '-') && peek(1) == op) {
      for (;;) {
        if (at_end()) return err("unterminated character class");
        if (eat(']')) break;
        if (peek() != op || peek(1) != op) return err(with_cp(with_cp("expected '", op, ""), op, "' or ']' in the character-class operator chain"));
        pos_ += 2;
        if (op == '&' && peek() == '&') return err("'&&&' is invalid in a character class — escape the '&'");
        // Operands in a chain are read as atoms, so a range needs its own brackets here as well.
        // The chain works from left to right: [\w--\d--_] first takes the digits from \w and then
        // the underscore.
        auto next = parse_class_atom_v();
        if (!next) return std::unexpected(next.error());
        ClassValue b = std::move(*next);
        ClassValue r;
        if (op == '&') {
          r.ranges = intersect_ranges(acc.ranges, b.ranges);
          r.strings = intersect_strings(acc.strings, b.strings);
          r.matches_empty = acc.matches_empty && b.matches_empty;
          r.may_contain_strings = acc.may_contain_strings && b.may_contain_strings;
        } else {
          r.ranges = subtract_ranges(acc.ranges, b.ranges);
          r.strings = subtract_strings(acc.strings, b.strings);
          r.matches_empty = acc.matches_empty && !b.matches_empty;
          // Subtraction can only remove, so the left side alone decides whether strings are
          // possible. For an intersection both sides have to allow them.
          r.may_contain_strings = acc.may_contain_strings;
        }
        acc = std::move(r);
      }
      --depth_;
      return acc;
    }
    for (;;) {
      if (at_end()) return err("unterminated character class");
      if (eat(']')) break;
      uint32_t c = peek();
      if ((c == '&' || c == '-') && peek(1) == c)
        return err("class set operators cannot be mixed with other elements — nest the operand in […] instead");
      auto next = parse_class_operand();
      if (!next) return std::unexpected(next.error());
      acc = union_of(std::move(acc), std::move(next->value));
    }
    --depth_;
    return acc;
  }

  E<Operand> parse_class_operand() {
    size_t start = pos_;
    bool single = false;
    uint32_t lo = 0;
    auto a = parse_class_atom_v(&single, &lo);
    if (!a) return std::unexpected(a.error());
    (void)start;
    // Only a single code point can begin a range. The test of the second character leaves '--' for
    // the operator and leaves a '-' before ']' unread, which is refused as the next operand
    // because it has to be escaped.
    if (single && peek() == '-' && peek(1) != '-' && peek(1) != ']' && peek(1) != kNone) {
      ++pos_;
      bool single_b = false;
      uint32_t hi = 0;
      auto b = parse_class_atom_v(&single_b, &hi);
      if (!b) return std::unexpected(b.error());
      if (!single_b) return err("invalid character-class range");
      // The ends are compared as written and folded only as a finished range. With case ignored,
      // [Z-a] is a valid range, whereas folding the ends first would turn it into z to a, which is
      // out of order.
      if (hi < lo) return err("range out of order in character class");
      return Operand{value_of(fold_v(single_range(lo, hi))), true};
    }
    return Operand{std::move(*a), false};
  }

  // The punctuation that is refused when written twice in a row inside a v-mode class. A single
  // one is an ordinary member, and a backslash before it makes it literal.
  static bool reserved_double(uint32_t c) {
    switch (c) {
      case '!': case '#': case '$': case '%': case '&': case '*': case '+': case ',': case '.': case ':': case ';':
      case '<': case '=': case '>': case '?': case '^': case '~': case '@': case '`': return true;
      default: return false;
    }
  }

  // Reads a nested class, an escape or one character, and gives its folded value. Through the
  // optional pointers it also reports a lone code point, unfolded, for use as the end of a range;
  // `single` stays false for classes, properties and \q, and is set only at the very end.
  E<ClassValue> parse_class_atom_v(bool* single = nullptr, uint32_t* cp_out = nullptr) {
    if (single) *single = false;
    if (at_end()) return err("unterminated character class");
    uint32_t c = p_[pos_];
    switch (c) {
      case '(': case ')': case '-': case '/': case ']': case '{': case '|': case '}':
        return err(with_cp("'", c, "' must be escaped in a 'v'-mode character class"));
      default: break;
    }
    if (reserved_double(c) && peek(1) == c)
      return err(with_cp(with_cp("'", c, ""), c, "' must be escaped in a 'v'-mode character class"));
    ++pos_;
    if (c == '[') return parse_class_v_bracket();
    if (c == '\\') {
      if (at_end()) return err("trailing '\\' in character class");
      uint32_t e = p_[pos_];
      switch (e) {
        case 'p': case 'P': ++pos_; return property_value(e == 'P');
        case 'q': ++pos_; return parse_string_disjunction();
        case 'd': ++pos_; return value_of(fold_v(digit_ranges()));
        // Fold first, then complement. In the other order \W with case ignored would contain s,
        // because U+017F is outside the plain word list and folds to it.
        case 'D': ++pos_; return value_of(complement_ranges(fold_v(digit_ranges())));
        case 'w': ++pos_; return value_of(fold_v(word_ranges(false)));
        case 'W': ++pos_; return value_of(complement_ranges(fold_v(word_ranges(false))));
        case 's': ++pos_; return value_of(fold_v(space_ranges()));
        case 'S': ++pos_; return value_of(complement_ranges(fold_v(space_ranges())));
        default: break;
      }
      auto v = parse_class_set_escape();
      if (!v) return std::unexpected(v.error());
      c = *v;
    }
    if (single) *single = true;
    if (cp_out) *cp_out = c;
    return value_of(fold_v(single_range(c, c)));
  }

  // After `\` inside a v-mode class: one code point.
  E<uint32_t> parse_class_set_escape() {
    // The caller has checked that a character follows the backslash. Class escapes such as \d and
    // \q are handled by parse_class_atom_v before it calls this, so inside \q{} they are errors.
    uint32_t c = p_[pos_++];
    switch (c) {
      case 'b': return 8u;
      case 't': return 9u;
      case 'n': return 10u;
      case 'v': return 11u;
      case 'f': return 12u;
      case 'r': return 13u;
      case 'c':
        if (is_ascii_letter(peek())) return p_[pos_++] & 31;
        return err("invalid '\\c' control escape in character class");
      case 'x':
        if (is_hex(peek()) && is_hex(peek(1))) {
          uint32_t v = hex_value(p_[pos_]) * 16 + hex_value(p_[pos_ + 1]);
          pos_ += 2;
          return v;
        }
        return err("invalid hexadecimal escape in regular expression");
      case 'u': {
        auto v = parse_unicode_escape(true);
        if (!v) return std::unexpected(v.error());
        // A value is always present here: only the plain mode gives none for a malformed escape,
        // and this method serves v mode alone.
        return **v;
      }
      case '0':
        if (!is_digit(peek())) return 0u;
        break;
      default:
        if (reserved_double(c) || c == '(' || c == ')' || c == '-' || c == '/' || c == '[' || c == '\\' ||
            c == ']' || c == '{' || c == '|' || c == '}')
          return c;
        break;
    }
    return err(with_cp("invalid class escape '\\", c, "' in a 'v'-mode regular expression"));
  }

  // Reads the alternatives of \q{...}, sorting each by its length when '|' or '}' ends it.
  // \q{abc|d|} gives the string abc, the single code point d, and matches_empty for the last
  // alternative, which has nothing in it.
  E<ClassValue> parse_string_disjunction() {
    if (!eat('{')) return err("expected '{' after '\\q' in a 'v'-mode character class");
    ClassValue v;
    RangeList singles;
    ClassString cur;
    for (;;) {
      if (at_end()) return err("unterminated '\\q{…}' string disjunction");
      uint32_t c = p_[pos_];
      if (c == '|' || c == '}') {
        ++pos_;
        if (ignore_case_)
          for (uint32_t& x : cur) x = simple_case_fold(x);
        if (cur.empty()) {
          v.matches_empty = true;
          v.may_contain_strings = true;
        } else if (cur.size() == 1) {
          singles.push_back({cur[0], cur[0]});
        } else {
          out_.work += cur.size();
          v.strings.push_back(std::move(cur));
          v.may_contain_strings = true;
        }
        // After the move above the contents of cur are unspecified, so it is cleared before the
        // next alternative is collected.
        cur.clear();
        if (c == '}') break;
        continue;
      }
      if (c == '\\') {
        ++pos_;
        if (at_end()) return err("trailing '\\' in character class");
        auto e = parse_class_set_escape();
        if (!e) return std::unexpected(e.error());
        cur.push_back(*e);
        continue;
      }
      switch (c) {
        case '(': case ')': case '-': case '/': case '[': case ']': case '{':
          return err(with_cp("'", c, "' must be escaped in a 'v'-mode character class"));
        default: break;
      }
      if (reserved_double(c) && peek(1) == c)
        return err(with_cp(with_cp("'", c, ""), c, "' must be escaped in a 'v'-mode character class"));
      ++pos_;
      cur.push_back(c);
    }
    v.ranges = canonicalize_ranges(std::move(singles));
    sort_dedup_strings(v.strings);
    return v;
  }

  // ---- plain mode without named groups: \k<name> is literal text

  void replace_named_refs(Node& n) {
    // Works from the parent node, since a reference under a quantifier cannot simply be swapped
    // for a sequence: in \k<a>* the star belongs to the '>' alone. The result is the characters k,
    // < and a followed by a quantified '>'.
    for (Node& k : n.kids) replace_named_refs(k);
    if (n.kind == NodeKind::Quantifier && n.kids[0].kind == NodeKind::NamedBackref) {
      Node text = literal_ref(n.kids[0]);
      Node last = std::move(text.kids.back());
      text.kids.pop_back();
      // The quantifier is moved out of n before n is overwritten with the sequence, which keeps
      // its bounds, greediness and flags while its child is exchanged.
      Node q = std::move(n);
      q.kids.clear();
      q.kids.push_back(std::move(last));
      text.kids.push_back(std::move(q));
      n = std::move(text);
      return;
    }
    for (Node& k : n.kids)
      if (k.kind == NodeKind::NamedBackref) k = literal_ref(k);
  }
  Node literal_ref(const Node& ref) const {
    Node seq;
    seq.kind = NodeKind::Sequence;
    // The flags come from the reference and not from node_flags, because the parse is over by now
    // and the flags that were in force at that place are known only to the node.
    seq.flags = ref.flags;
    auto add = [&](uint32_t c) {
      Node ch;
      ch.kind = NodeKind::Char;
      ch.flags = ref.flags;
      ch.cp = c;
      seq.kids.push_back(std::move(ch));
    };
    add('k');
    add('<');
    std::vector<uint32_t> cps = decode(ref.name.c_str());
    for (uint32_t c : cps) add(c);
    add('>');
    return seq;
  }

  // Held by reference, so the code points must outlive the parser.
  const std::vector<uint32_t>& p_;
  RegExpFlags flags_;
  size_t pos_ = 0;
  Mode mode_ = Plain;
  // The flags in force at the current position. They start from the pattern's flags and change
  // inside modifier groups, so nodes have to read these and not flags_.
  bool ignore_case_ = false, multiline_ = false, dot_all_ = false;
  uint32_t depth_ = 0;
  // Groups opened so far, which numbers the next one. total_groups_ is the count for the whole
  // pattern from prescan, known before the first atom is read.
  uint32_t capture_count_ = 0;
  uint32_t total_groups_ = 0;
  bool has_named_ = false;
  uint32_t next_disjunction_ = 0;
  // The alternatives that enclose the current position, outermost first. named_paths_ keeps a copy
  // for every named group, to compare with later groups of the same name.
  std::vector<PathStep> path_;
  std::vector<std::pair<std::string, std::vector<PathStep>>> named_paths_;
  std::vector<std::string> backref_names_;
  bool invalid_named_ref_ = false;
  std::map<std::string, RangeList> memo_;
  ParsedPattern out_;
};

}  // namespace

// Each call uses a parser of its own. What calls on different threads share are the property
// caches, which lock for themselves.
std::expected<ParsedPattern, std::string> parse_pattern(const std::vector<uint32_t>& cps, const RegExpFlags& flags) {
  Parser p(cps, flags);
  return p.run();
}

}  // namespace js::regexp
