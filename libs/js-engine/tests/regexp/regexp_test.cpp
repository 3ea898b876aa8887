// Regular expressions: the Unicode tables, range sets, the compiler's
// messages at the literal's span, the matcher's ceilings and RegExp exec.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "../script_table.hpp"
#include "builtins/regexp/compiled.hpp"
#include "builtins/regexp/matcher.hpp"
#include "builtins/regexp/range_set.hpp"
#include "js/engine.hpp"
#include "js/parser.hpp"
#include "js/unicode.hpp"

namespace js {
namespace {

using regexp::RangeList;

// Prints the ranges in list order, in decimal, without sorting or merging, so a wrong order or a
// missed merge shows in the comparison. A space follows each range: {0, 4} gives "0..4 ", and an
// empty list gives "".
std::string show(const RangeList& r) {
  std::string s;
  for (const CodePointRange& x : r) s += std::to_string(x.lo) + ".." + std::to_string(x.hi) + " ";
  return s;
}

// The numbers pinned here, such as run counts, string counts and script indexes, belong to the
// data the tables were built from, so they need checking again when the tables are rebuilt.
TEST(RegExpTables, LookupsAnswerAsTheDataFiles) {
  EXPECT_TRUE(general_category_matches(0x10FFFF, 1u << 29));
  // One past the last code point, 0x10FFFF, still gets the same answer as the last one.
  EXPECT_TRUE(general_category_matches(0x110000, 1u << 29));
  // A group name stands for the union of its categories' bits: 0x1F is bits 0 to 4, the five
  // letter categories, and 0x3F800 is bits 11 to 17, the seven punctuation ones. Names are matched
  // with their case, so "letter" finds nothing, just as "latin" does below.
  EXPECT_EQ(general_category_mask("L"), 0x1Fu);
  EXPECT_EQ(general_category_mask("punct"), 0x3F800u);
  EXPECT_FALSE(general_category_mask("letter"));
  EXPECT_EQ(general_category_runs().size(), 4144u);
  EXPECT_EQ(script_of(0x0378), kScriptUnknown);
  EXPECT_EQ(script_index("Zzzz"), kScriptUnknown);
  EXPECT_EQ(script_index("Unknown"), kScriptUnknown);
  EXPECT_EQ(script_index("Latin"), 75);
  EXPECT_EQ(script_index("Qaai"), 58);
  EXPECT_FALSE(script_index("latin"));
  EXPECT_TRUE(script_index("Tolong_Siki"));
  EXPECT_TRUE(script_extensions_contain(0x0660, *script_index("Arabic")));
  EXPECT_TRUE(script_extensions_contain('a', 75));
  // Simple folding maps one code point to one. Capital sharp s has such a mapping, to 0xDF, while
  // U+0130 has only longer or Turkic foldings and so stays itself. The Kelvin sign and the long s
  // fold into ASCII.
  EXPECT_EQ(simple_case_fold(0x1E9E), 0xDFu);
  EXPECT_EQ(simple_case_fold(0x130), 0x130u);
  EXPECT_EQ(simple_case_fold(0x212A), 'k');
  EXPECT_EQ(simple_case_fold(0x17F), 's');
  // The reverse lookup leaves out the target itself: for 'k' it lists 'K' and then the Kelvin
  // sign, in ascending order.
  auto sources = case_fold_sources('k');
  ASSERT_EQ(sources.size(), 2u);
  EXPECT_EQ(sources[0].hi, 'K');
  EXPECT_EQ(sources[1].hi, 0x212Au);
  EXPECT_EQ(string_property_strings("RGI_Emoji")->size(), 3953u);
  EXPECT_FALSE(string_property_strings("RGI_Emojis"));
  // Each string of a property, first to last, read out of its one text.
  auto keycaps = string_property_strings("Emoji_Keycap_Sequence");
  // The twelve are '#', '*' and the ten digits, so the first and last entries check both ends of
  // the text. Each is its base character followed by U+FE0F and U+20E3, written here as UTF-8
  // bytes.
  ASSERT_EQ(keycaps->size(), 12u);
  EXPECT_STREQ((*keycaps)[0], "#\xEF\xB8\x8F\xE2\x83\xA3");
  EXPECT_STREQ((*keycaps)[11], "9\xEF\xB8\x8F\xE2\x83\xA3");
  auto flags = string_property_strings("RGI_Emoji_Flag_Sequence");
  EXPECT_STREQ((*flags)[0], "\xF0\x9F\x87\xA6\xF0\x9F\x87\xA8");  // AC
  // A flag is a pair of regional indicators matched as one string of the property, so the pair
  // passes between ^ and $ and half of it does not.
  EXPECT_EQ(test::run_script("/^\\p{RGI_Emoji}$/v.test('\\u{1F1FA}\\u{1F1F8}') + ' ' + "
                             "/^\\p{RGI_Emoji}$/v.test('\\u{1F1FA}')").outcome,
            "true false");
  EXPECT_EQ(binary_property_index("space"), 50);
}

TEST(RegExpRanges, SetAlgebra) {
  // The inverted range 5..3 counts as empty and is dropped, the rest is sorted, and 10..20 joins
  // 21..25 because they touch without a gap.
  EXPECT_EQ(show(regexp::canonicalize_ranges({{5, 3}, {10, 20}, {0, 4}, {21, 25}})), "0..4 10..25 ");
  EXPECT_EQ(show(regexp::canonicalize_ranges({{5, 3}})), "");
  EXPECT_EQ(show(regexp::complement_ranges({})), "0..1114111 ");
  EXPECT_EQ(show(regexp::complement_ranges({{0, 0x10FFFF}})), "");
  // The complement runs over 0 to 0x10FFFF, which is 1114111 in decimal. Taking out 65..90 leaves
  // the ranges that end at 64 and start again at 91.
  EXPECT_EQ(show(regexp::complement_ranges({{0x41, 0x5A}})), "0..64 91..1114111 ");
  EXPECT_EQ(show(regexp::intersect_ranges({{0, 10}, {20, 30}}, {{5, 25}})), "5..10 20..25 ");
  auto fold = regexp::unicode_fold_pairs();
  EXPECT_EQ(show(regexp::map_ranges({{0x41, 0x5A}}, fold)), "97..122 ");
  // A to C map onto a to c, and a to c have no other fold and stay, so both inputs land on the
  // same range and come out once.
  EXPECT_EQ(show(regexp::map_ranges({{0x41, 0x43}, {0x61, 0x63}}, fold)), "97..99 ");
  EXPECT_EQ(show(regexp::map_ranges({{0x212A, 0x212A}}, fold)), "107..107 ");
  // Everything that folds like k: K, k and the Kelvin sign.
  EXPECT_EQ(show(regexp::case_closure({{'k', 'k'}}, fold)), "75..75 107..107 8490..8490 ");
  // The plain mode never maps a non-ASCII code point to an ASCII one.
  EXPECT_EQ(show(regexp::case_closure({{'k', 'k'}}, regexp::plain_canonical_pairs())), "75..75 107..107 ");
  // Strings of a class are tried longest first, so lengths 1, 3, 2 must come out as 3, 2, 1. The
  // matcher depends on this order to prefer "abc" over "ab" when both fit.
  std::vector<regexp::ClassString> strings{{'b'}, {'a', 'b', 'c'}, {'a', 'b'}};
  regexp::sort_match_order(strings);
  EXPECT_EQ(strings[0].size(), 3u);
  EXPECT_EQ(strings[1].size(), 2u);
}

// Flags are given back in alphabetical order whatever order they came in, so "ysgd" reads "dgsy".
// For "uvx" the unknown letter is reported, not the clash between u and v.
TEST(RegExpFlags, ParseAndCanonicalText) {
  EXPECT_TRUE(regexp::parse_regexp_flags("dgimsuy"));
  EXPECT_EQ(regexp::regexp_flags_string(*regexp::parse_regexp_flags("ysgd")), "dgsy");
  EXPECT_EQ(regexp::parse_regexp_flags("uvx").error(), "Invalid regular expression flag 'x'");
}

// Every compile error of the catalogue: as a literal, an early SyntaxError
// at the literal's span; the forms a literal cannot spell go through the
// compiler directly.
TEST(RegExpCompile, MessagesAtTheLiteralSpan) {
  // The literal includes its slashes and flags, because its full length gives the span. The
  // message leaves out the "SyntaxError: " prefix and the span, which the loop adds.
  struct Row {
    std::string literal;
    std::string message;
  };
  // 300 nested groups are one too many; the end of this test compiles 299, so together the two fix
  // the limit.
  std::string deep = std::string(300, '(') + std::string(300, ')');
  // The flags matter as much as the pattern, since many forms are errors just under u or v. The
  // two rows for the duplicate name 'a' differ in shape but share a reason: both groups could take
  // part in one match. Names may repeat in different alternatives of the same choice, as
  // /(?<x>a)|(?<x>b)/ does.
  const std::vector<Row> rows = {
      {"/a/gx", "Invalid regular expression flag 'x'"},
      {"/a/gg", "Duplicate regular expression flag 'g'"},
      {"/a/uv", "Invalid regular expression flags: 'u' and 'v' are mutually exclusive"},
      {"/a)/", "Unexpected ')' in regular expression"},
      {"/(?<a>x)\\k/", "invalid named backreference in regular expression"},
      {"/(?<a>x)\\k<b>/", "there is no capture group named 'b' in this regular expression"},
      {"/\\k<x>/u", "there is no capture group named 'x' in this regular expression"},
      {"/" + deep + "/", "regular expression pattern is too deeply nested"},
      {"/(a/", "unterminated group in regular expression"},
      {"/a|*b/", "nothing to repeat before '*'"},
      {"/{2}/", "nothing to repeat before '{'"},
      {"/a{2}{3}/", "nothing to repeat before '{'"},
      {"/(?<=a)*/", "nothing to repeat before '*'"},
      {"/(?=a)*/u", "nothing to repeat before '*'"},
      {"/}/u", "lone '}' is invalid in a unicode regular expression"},
      {"/a{2/u", "lone '{' is invalid in a unicode regular expression"},
      {"/a{3,2}/", "numbers out of order in {} quantifier"},
      {"/(?x)/", "unsupported group modifier in regular expression"},
      {"/(?<>a)/", "empty capture group name in regular expression"},
      {"/(?<ab/", "unterminated capture group name in regular expression"},
      {"/(?<a>x)(?<a>y)/", "duplicate capture group name 'a'"},
      {"/(?:(?<a>x)|y)(?:(?<a>z)|w)/", "duplicate capture group name 'a'"},
      {"/(?i-i:a)/", "a regular expression modifier may not be both added and removed"},
      {"/(?-:a)/", "a regular expression modifiers group needs a modifier"},
      {"/(?ii:a)/", "duplicate regular expression modifier 'i'"},
      {"/(?i)/", "invalid regular expression modifier"},
      {"/\\x1/u", "invalid hexadecimal escape in regular expression"},
      {"/\\u12/u", "invalid hexadecimal escape in regular expression"},
      {"/\\-/u", "invalid escape '\\-' in a unicode regular expression"},
      {"/(?<a-b>x)/", "invalid character '-' in a capture group name"},
      {"/(?<a\\x62>.)/", "invalid escape in a capture group name (only '\\u' is allowed)"},
      {"/\\c1/u", "invalid '\\c' control escape in regular expression"},
      {"/\\u{}/u", "invalid '\\u{}' escape in regular expression"},
      {"/\\u{110000}/u", "code point out of range in regular expression"},
      {"/\\00/u", "invalid '\\0' escape in a unicode regular expression"},
      {"/\\k/u", "invalid '\\k' escape in a unicode regular expression"},
      {"/(a)\\2/u", "invalid backreference '\\2' in a unicode regular expression"},
      {"/[\\z]/u", "invalid class escape '\\z' in a unicode regular expression"},
      {"/[\\d-z]/u", "invalid character-class range"},
      {"/[a-\\d]/u", "invalid character-class range"},
      {"/[^\\q{ab}]/v", "a negated character class cannot contain strings (§22.2.1)"},
      {"/[^\\p{RGI_Emoji}]/v", "a negated character class cannot contain strings (§22.2.1)"},
      {"/[ab&&c]/v", "class set operators cannot be mixed with other elements — nest the operand in […] instead"},
      {"/[a&&b--c]/v", "expected '&&' or ']' in the character-class operator chain"},
      {"/[a--b&&c]/v", "expected '--' or ']' in the character-class operator chain"},
      {"/[a&&&b]/v", "'&&&' is invalid in a character class — escape the '&'"},
      {"/[\\c1]/u", "invalid '\\c' control escape in character class"},
      {"/[\\z]/v", "invalid class escape '\\z' in a 'v'-mode regular expression"},
      {"/[\\qa]/v", "expected '{' after '\\q' in a 'v'-mode character class"},
      {"/[(]/v", "'(' must be escaped in a 'v'-mode character class"},
      {"/[a!!]/v", "'!!' must be escaped in a 'v'-mode character class"},
      {"/[\\1]/u", "octal escapes are invalid in a unicode character class"},
      {"/[z-a]/", "range out of order in character class"},
      {"/\\pL/u", "expected '{' after '\\p' in a unicode regular expression"},
      {"/\\p{L1}/u", "invalid '\\p{…}' property escape"},
      {"/\\p{gc=Foo}/u", "unknown General_Category value 'Foo'"},
      {"/\\p{sc=Foo}/u", "unknown Script value 'Foo'"},
      {"/\\p{scx=Foo}/u", "unknown Script value 'Foo'"},
      {"/\\p{Foo=Bar}/u", "unknown Unicode property name 'Foo'"},
      {"/\\p{Script}/u", "unknown Unicode property name 'Script'"},
      {"/\\p{RGI_Emoji}/u", "unknown Unicode property name 'RGI_Emoji'"},
      {"/\\P{RGI_Emoji}/v", "'\\P{RGI_Emoji}' is invalid: a property of strings cannot be complemented"},
  };
  for (const Row& r : rows) {
    // The prefix "x = " is four bytes long, so the literal starts at offset 4. For "/a/gx", five
    // bytes, the expected span is 4..9. The size counts bytes, not characters.
    std::string source = "x = " + r.literal + ";";
    auto program = parse_program(source);
    // The program is parsed and not run, so an error that came only at evaluation would fail here.
    ASSERT_FALSE(program) << r.literal;
    std::string want = "SyntaxError: " + r.message + " (at 4.." + std::to_string(4 + r.literal.size()) + ")";
    EXPECT_EQ(syntax_error_text(program.error()), want) << r.literal;
  }
  // In a literal, a final backslash would escape the closing slash, and an open class would take
  // that slash as a member, so these patterns go in as bare text.
  const std::vector<std::pair<std::string, std::string>> direct = {
      {"a\\", "trailing '\\' in regular expression"},
      {"[\\", "trailing '\\' in character class"},
      {"[\\q{a", "unterminated '\\q{…}' string disjunction"},
      {"[a", "unterminated character class"},
  };
  for (const auto& [pattern, message] : direct) {
    // Just "[\q{a" gets the v flag, since \q{…} strings exist only in that mode. The other two
    // class patterns are two characters long and compile without flags.
    auto c = regexp::compile_regexp(pattern, pattern[0] == '[' && pattern.size() > 2 ? "v" : "");
    ASSERT_FALSE(c) << pattern;
    EXPECT_EQ(c.error(), message) << pattern;
  }
  // The 32,768 groups stand side by side, so it is their count that fails and not the nesting
  // depth.
  std::string many;
  for (int i = 0; i < 32768; ++i) many += "()";
  EXPECT_EQ(regexp::compile_regexp(many, "").error(), "too many capture groups in regular expression");
  EXPECT_TRUE(regexp::compile_regexp(std::string(299, '(') + std::string(299, ')'), ""));
}

TEST(RegExpCompile, WebCompatibilityForms) {
  // Without u or v these compile (node agrees); the u forms fail above.
  for (const char* p : {"\\8", "\\c1", "\\xZ1", "\\u12", "\\u{2}", "]", "a{,3}", "x{", "(?=a)*", "\\k<ab>+", "\\2(a)"}) {
    EXPECT_TRUE(regexp::compile_regexp(p, "")) << p;
  }
}

// Lookbehinds are matched from right to left. In the '1053' row the second \d+ runs first and
// greedily takes 053, leaving 1 for the first. In (?<=(a)\1)b the backreference is reached before
// its group has a value, so it matches empty and the group then takes one a. A new round of a
// repeated group clears its captures, which is why (a) is undefined after 'ab'.
TEST(RegExpExec, MatchesAndCapturesLikeNode) {
  // Case folding depends on the mode: under iu the Kelvin sign equals k, while plain i will not
  // map it to ASCII. In a class, \c1 is 0x31 modulo 32, that is 0x11. [\q{abc|ab}]c first takes
  // abc, finds no c left, and falls back to ab. lastIndex is converted even without g or y, so a
  // throwing valueOf comes through. After a failed global exec it is 0 again.
  test::check_scripts({
      {"var m = /(a|ab)(c|bcd)(d*)/.exec('abcd'); m.join(',') + '@' + m.index", "abcd,a,bcd,@0"},
      {"String(/(?:(a)|b)+/.exec('ab')[1])", "undefined"},
      {"/(?<=(\\d+)(\\d+))$/.exec('1053').join(',')", ",1,053"},
      {"/(?<=(a)\\1)b/.exec('aab').join(',')", "b,a"},
      {"[/é/i.test('É'), /\\u1f80/i.test('\\u1f88'), /\\u212a/iu.test('k'), /\\u212a/i.test('k')].join()",
       "true,false,true,false"},
      {"[/\\s/.test('\\ufeff'), /\\s/.test('\\u0085'), /[\\s]/v.test('\\ufeff')].join()", "true,false,true"},
      {"[/\\8/.test('8'), /a\\1b/.test('a\\x01b'), /\\c1/.test('\\\\c1'), /[\\c1]/.test('\\x11')].join()",
       "true,true,true,true"},
      {"[/^\\u{2}$/.test('uu'), /\\u{41}/u.test('A'), /\\xZ1/.test('xZ1')].join()", "true,true,true"},
      {"/[\\q{abc|ab}]c/v.exec('abc')[0]", "abc"},
      {"/\\p{RGI_Emoji}+/v.exec('x#\\uFE0F\\u20E3y')[0].length", "3"},
      {"/(?i:a)b/.test('Ab') + ',' + /(?i:a)b/.test('AB')", "true,false"},
      {"var g = /(?<x>a)|(?<y>b)/.exec('b').groups; g.x + ',' + g.y", "undefined,b"},
      {"var r = /a/g; r.exec('aa'); r.exec('aa'); var a = r.lastIndex; r.exec('aa'); a + ',' + r.lastIndex", "2,0"},
      {"var r = /b/y; r.exec('ab')", "null"},
      {"var r = /\\u{1F600}(a)/gu; var m = r.exec('\\u{1F600}a'); m.index + ',' + r.lastIndex", "0,2"},
      {"var r = /a/; r.lastIndex = { valueOf() { throw 1; } }; try { r.exec('a'); } catch (e) { e }", "1"},
      {"function f() { return /a/g; } f() === f()", "false"},
      {"RegExp.prototype.test.call({ exec() { return 42; } }, 'a')",
       "Uncaught TypeError: RegExp exec method must return an object or null"},
      {"RegExp.prototype.exec.call({}, 'a')", "Uncaught TypeError: RegExp.prototype.exec called on a non-RegExp object"},
  });
}

// An anchored run is answered by counting it: the outcome, the span and
// the steps charged are the backtracking matcher's, for subjects read in
// either form and for budgets that end before, inside and after its work.
TEST(RegExpMatcher, AnchoredRunAnswersAsTheBacktracker) {
  // These patterns have one shape: ^, then one single-code-point test with an optional greedy
  // count, then an optional $. Some can match the empty string, such as ^a*$, and some have an
  // upper bound, such as \d{2,3}.
  const std::pair<std::string, std::string> runs[] = {
      {"^[a-z]+$", "i"}, {"^[A-Z]", ""},  {"^\\d+", ""}, {"^\\d{2,3}$", ""}, {"^a*$", ""},
      {"^.+$", "s"},     {"^.$", "u"},    {"^\\w{0,2}", ""}, {"^B$", "i"},   {"^[\\u{1F600}-\\u{1F64F}]+$", "u"},
  };
  // The subjects include an empty one, runs shorter and longer than the bounded counts, a newline,
  // and text outside ASCII and beyond 0xFFFF.
  const std::u32string subjects[] = {U"",     U"a",   U"abc",  U"ab1",          U"12",
                                     U"1234", U"B",   U"b",    U"caf\u00e9",    U"\U0001F600\U0001F601",
                                     U"aaaa", U"a\nb", U"\n",  U"\U0001F600a"};
  // The budgets lie close together at the low end, because both matchers must run out at the same
  // step. The longest subject has four code points, so 1000 leaves room to finish.
  const uint64_t budgets[] = {0, 1, 2, 3, 4, 5, 6, 7, 9, 12, 16, 1000};
  for (const auto& [source, flags] : runs) {
    auto compiled = regexp::compile_regexp(source, flags);
    ASSERT_TRUE(compiled) << source;
    const regexp::CompiledRegExp& re = **compiled;
    // The flag must be set, since the counting matcher called below is meant for patterns that
    // carry it.
    EXPECT_TRUE(re.anchored_run) << source;
    for (const std::u32string& text : subjects) {
      std::vector<uint32_t> cps(text.begin(), text.end());
      // This narrows each code point to eight bits, which would turn U+1F600 into 0, so the byte
      // form is used only when the whole subject is below 128.
      std::vector<uint8_t> bytes(text.begin(), text.end());
      bool ascii = std::all_of(text.begin(), text.end(), [](char32_t c) { return c < 128; });
      // Form 0 reads bytes and form 1 reads code points. An ASCII subject goes through both and
      // any other through form 1 alone.
      for (int form = ascii ? 0 : 1; form < 2; ++form) {
        regexp::Subject input;
        if (form == 0) input.ascii = bytes;
        else input.code_points = cps;
        for (uint64_t budget : budgets) {
          // Steps charged before the attempt count against the budget.
          regexp::StepAccount counted{3, budget + 3, 1 << 20}, walked = counted;
          // Both matchers start from equal accounts and separate states, so neither sees what the
          // other left behind.
          regexp::MatchState a, b;
          regexp::MatchOutcome o = regexp::match_anchored_run(re, input, counted, a);
          EXPECT_EQ(o, regexp::match_at(re, input, 0, walked, b)) << source << " " << cps.size() << " " << budget;
          EXPECT_EQ(counted.charged, walked.charged) << source << " " << cps.size() << " " << budget;
          // End and slots are compared only after a match; for other outcomes just the result and
          // the charge have to agree.
          if (o == regexp::MatchOutcome::Match) {
            EXPECT_EQ(a.end, b.end);
            EXPECT_EQ(a.slots[0], b.slots[0]);
            EXPECT_EQ(a.slots[1], b.slots[1]);
          }
        }
      }
    }
  }
  // Not runs: a group, a lazy run, two tests, a multiline line end, a run
  // that is not first, a lookahead.
  const std::pair<std::string, std::string> others[] = {{"^(a)+$", ""}, {"^a+?$", ""}, {"^ab$", ""},   {"^a+$", "m"},
                                                        {"^a+b", ""},   {"^(?=a)", ""}, {"a+$", ""}};
  for (const auto& [source, flags] : others) {
    auto compiled = regexp::compile_regexp(source, flags);
    ASSERT_TRUE(compiled) << source;
    // Counting one run cannot answer these. A group needs its capture recorded, a lazy run prefers
    // the shortest length, and under m the $ also holds before a newline, so ^a+$ matches "a\nb"
    // after one a.
    EXPECT_FALSE((*compiled)->anchored_run) << source;
  }
}

// The matcher's work is charged to the step ceiling: catastrophic
// backtracking ends with the matcher's abort, long repetitions of a group
// need no native recursion, and a lookbehind scan is linear.
TEST(RegExpExec, CeilingsAndProportionalWork) {
  // The 30 a's can be cut into a+ pieces in 2^29 ways, and the b makes $ fail after each of them,
  // so only the step ceiling ends the search.
  auto r = test::run_script("/(a+)+$/.exec('a'.repeat(30) + 'b')");
  EXPECT_EQ(r.outcome, "Fatal: regular expression step limit exceeded (possible catastrophic backtracking)");
  EXPECT_EQ(test::run_script("/(?:x|y)+/.exec('xy'.repeat(100000))[0].length").outcome, "200000");
  // The subject holds no b, so the lookbehind fails at each a and exec has to try the whole
  // string. If each lookbehind walked back to the start, doubling n would roughly quadruple the
  // steps instead of doubling them.
  auto steps_for = [](int n) {
    auto program = parse_program("var r = /(?<=b)a/g; var s = 'a'.repeat(" + std::to_string(n) + "); r.exec(s);");
    Interp interp = new_interpreter();
    EXPECT_TRUE(run_program(interp, *program));
    return interp.steps;
  };
  uint64_t small = steps_for(20000), large = steps_for(40000);
  EXPECT_GT(large, small * 19 / 10);
  EXPECT_LT(large, small * 21 / 10);
}


// A literal's evaluations and constructor calls with texts compiled before
// share one compiled entry, yet each gives its own object: lastIndex,
// compile and the test shortcut stay per object.
TEST(RegExpObjects, EvaluationsShareTheirCompile) {
  // In the loop row, the 25 odd values of i test 'Ab', which matches, and the even ones test 'a1',
  // which does not. In the row that maps over five words, each word gives five booleans in the
  // order of the patterns: 'b' passes only ^a*b, and the empty string passes none. A null from
  // exec joins as an empty field, hence the two commas in a row after "bAéA".
  test::check_scripts({
      {"function f() { return /a/g; } var a = f(), b = f(); a.test('aaa'); [a !== b, a.lastIndex, b.lastIndex].join()",
       "true,1,0"},
      {"function f() { return /a/g; } var a = f(), b = f(); a.compile('b', 'g'); [a.source, b.source, f().source].join()",
       "b,a,a"},
      {"var r1 = new RegExp('x+', 'gi'), r2 = new RegExp('x+', 'gi'); r1.lastIndex = 3;"
       " [r1 !== r2, r2.lastIndex, r2.flags, new RegExp('x+', 'ig').flags].join()", "true,0,gi,gi"},
      {"new RegExp('x+', 'g'); new RegExp('x+', 'gg')", "Uncaught SyntaxError: Duplicate regular expression flag 'g'"},
      {"var re = /q/y; re.lastIndex = 1; [re.test('aq'), re.lastIndex, re.test('aq'), re.lastIndex].join()",
       "true,2,false,0"},
      {"var o = /z/; o.exec = function () { return null; }; o.test('z')", "false"},
      {"var n = 0; var r = /a/g; r.lastIndex = { valueOf() { n++; return 0; } }; [r.test('a'), n, r.lastIndex].join()",
       "true,1,1"},
      {"var c = 0; for (var i = 0; i < 50; i++) if (/^[a-z]+$/i.test(i % 2 ? 'Ab' : 'a1')) c++; c", "25"},
      // An anchored test whose first code point is rejected fails at once;
      // the others go on to the rest of the pattern.
      {"['b', '', '\u00e9', 'a', 'ab'].map(function (w) { return [/^a/.test(w), /^a+b/.test(w), /^a*b/.test(w),"
       " /^.b/s.test(w), /^[^b]/.test(w)].join(''); }).join()",
       "falsefalsetruefalsefalse,falsefalsefalsefalsefalse,falsefalsefalsefalsetrue,truefalsefalsefalsetrue,"
       "truetruetruetruetrue"},
      // A pattern of one single-code-point test matches or fails at once.
      {"['a,b;c'.split(/[,;]/).join('|'), 'ba\u00e9a'.replace(/a/g, 'A'), /./y.exec('\\n'), /./s.exec('\\n').index,"
       " 'xax'.search(/a/), ''.split(/a/).length].join()", "a|b|c,bA\u00e9A,,0,1,1"},
      {"var r = /a/y; r.lastIndex = 1; [r.test('aab'), r.lastIndex, r.test('aab'), r.lastIndex].join()",
       "true,2,false,0"},
      {"var r = /^A/g; r.lastIndex = 0; [r.test('bA'), r.lastIndex, r.test('Ab'), r.lastIndex, r.test('Ab'),"
       " r.lastIndex].join()", "false,0,true,1,false,0"},
  });
  // The run's table of compiled forms does not grow with the evaluations,
  // and a compile is held against the storage ceiling once.
  auto table_after = [](const std::string& loop) {
    Interp interp = new_interpreter();
    auto program = parse_program("for (var i = 0; i < " + loop);
    EXPECT_TRUE(program);
    // Taken after the parse and just before the run, so entries that were already in the table are
    // not counted.
    size_t before = interp.regexps.size();
    EXPECT_TRUE(run_program(interp, *program));
    return interp.regexps.size() - before;
  };
  // The argument begins with the loop's bound and closes its header. One literal evaluated 1000
  // times adds one entry, while i % 3 yields the texts a0, a1 and a2 and so three entries.
  EXPECT_EQ(table_after("1000; i++) /a/g.test('a');"), 1u);
  EXPECT_EQ(table_after("1000; i++) new RegExp('a' + (i % 3), 'g').test('a');"), 3u);
  // A program run in a second interpreter gets entries of its own.
  auto program = parse_program("var r = []; for (var i = 0; i < 3; i++) r.push(/b+/y.exec('bb')[0]); r.join()");
  ASSERT_TRUE(program);
  // The same parsed program runs twice, so nothing it keeps from the first interpreter may stand
  // in for an entry of the second. Each round must add its own entry and give the same value. The
  // sticky literal also needs a new object per evaluation: a shared one would start its second
  // exec at 2, get null, and throw on [0].
  for (int k = 0; k < 2; ++k) {
    Interp interp = new_interpreter();
    size_t before = interp.regexps.size();
    Completion done = run_program(interp, *program);
    ASSERT_TRUE(done);
    EXPECT_EQ(display_value(*done), "bb,bb,bb");
    EXPECT_EQ(interp.regexps.size() - before, 1u);
  }
}

// A test asks RegExp.prototype's exec of the moment: two interpreters run
// in turn, one with the built-in exec and one whose prototype has its exec
// replaced, then removed and put back in another place of its table.
TEST(RegExpObjects, TestFindsTheExecOfItsOwnRun) {
  Interp plain = new_interpreter();
  Interp changed = new_interpreter();
  // n counts the tests that came out true, so the result is 20 when exec finds a match or returns
  // an object, and 0 when it returns null.
  const char* loop = "var n = 0; for (var i = 0; i < 20; i++) if (/b/.test('abc')) n++; n";
  EXPECT_EQ(test::run_script_in(plain, loop).outcome, "20");
  EXPECT_EQ(test::run_script_in(changed, "RegExp.prototype.exec = function () { return null; };"
                                          + std::string(loop)).outcome, "0");
  // The plain interpreter is asked again after each group of changes to the other, so a remembered
  // exec that crossed from one run to the other would show as a count other than 20.
  EXPECT_EQ(test::run_script_in(plain, loop).outcome, "20");
  // After the delete, the property "other" is added before exec comes back, so exec no longer has
  // its old position and a lookup that remembered the position would go wrong. The new exec
  // returns {}, and any object makes test true without a real search.
  EXPECT_EQ(test::run_script_in(changed, "var e = /x/.exec; delete RegExp.prototype.exec;"
                                          "RegExp.prototype.other = 1; RegExp.prototype.exec = function () { return {}; };"
                                          + std::string(loop)).outcome, "20");
  // This replaces exec where it now stands, without a delete. The count must drop to 0, which
  // shows that the function is read afresh and not kept from the script before.
  EXPECT_EQ(test::run_script_in(changed, "RegExp.prototype.exec = function () { return null; };"
                                          + std::string(loop)).outcome, "0");
  EXPECT_EQ(test::run_script_in(plain, loop).outcome, "20");
}

}  // namespace
}  // namespace js
