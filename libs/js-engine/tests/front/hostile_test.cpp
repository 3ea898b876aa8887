// Hostile inputs: huge and deeply nested sources parse or fail cleanly,
// without overflowing the stack and in time linear in their size.
#include <gtest/gtest.h>

#include <string>

#include "js/parser.hpp"

namespace front_hostile {

// Reserves the full s.size() * n bytes before the loop, so building a source of megabytes does not
// reallocate on the way. An n of 0 gives an empty string.
std::string repeat(const std::string& s, size_t n) {
  std::string out;
  out.reserve(s.size() * n);
  for (size_t i = 0; i < n; ++i) out += s;
  return out;
}

// Folds both outcomes of a parse into one string, so a single EXPECT_EQ can demand either a given
// message or "parsed". The error's span is dropped.
std::string error_of(const std::string& src) {
  auto r = js::parse_program(src);
  return r ? std::string("parsed") : r.error().message;
}

TEST(Hostile, TenMegabyteSource) {
  const std::string unit =
      "var item_0 = { name: 'widget', tags: ['a', 'b'], size: 12.5e3, f(x) { return x * 2 + this.size; } };\n"
      "function handle(ev, ...rest) { if (ev && ev.type === `click ${rest.length}`) { return rest.map(r => r + 1); } "
      "else { for (let i = 0; i < 10; i++) { total += i % 3 ? i : -i; } } return /ab+c/gi.test(ev.name) ?? null; }\n";
  // The division rounds down, so the extra copy lifts the source to at least 10,000,000 bytes.
  // With a 300-byte unit, 33,333 copies would give 9,999,900 bytes and one more gives 10,000,200.
  std::string src = repeat(unit, 10'000'000 / unit.size() + 1);
  ASSERT_GE(src.size(), 10'000'000u);
  auto r = js::parse_program(src);
  ASSERT_TRUE(r) << r.error().message;
  // Each unit holds two top-level statements, a var and a function declaration, so the count is
  // twice the number of copies.
  EXPECT_EQ(r->statements.size(), 2 * (10'000'000 / unit.size() + 1));
}

TEST(Hostile, DeepNestingIsRefused) {
  const size_t n = 100'000;
  struct Case {
    std::string src;
    const char* message;
  };
  // The message tells which depth limit stopped the parse. A leading `{` opens a block and counts
  // as statement nesting, while after `x = ` it opens an object literal and counts as expression
  // nesting. Prefix operators, `**`, `=`, `?:` and arrows nest to the right without any bracket.
  const Case cases[] = {
      {repeat("(", n), "maximum expression nesting depth exceeded"},
      {repeat("[", n), "maximum expression nesting depth exceeded"},
      {repeat("{", n), "maximum statement nesting depth exceeded"},
      {"x = " + repeat("{a:", n), "maximum expression nesting depth exceeded"},
      {repeat("new ", n) + "X", "maximum expression nesting depth exceeded"},
      {repeat("!", n) + "x", "maximum expression nesting depth exceeded"},
      {repeat("a ** ", n) + "a", "maximum expression nesting depth exceeded"},
      {repeat("a = ", n) + "a", "maximum expression nesting depth exceeded"},
      {repeat("a ? b : ", n) + "c", "maximum expression nesting depth exceeded"},
      {repeat("x => ", n) + "x", "maximum expression nesting depth exceeded"},
      {repeat("async x => ", n) + "x", "maximum expression nesting depth exceeded"},
      {repeat("`${", n), "maximum expression nesting depth exceeded"},
      {repeat("f(", n), "maximum expression nesting depth exceeded"},
      // The lookahead finds `=>`; the parameter list then refuses `(`.
      {repeat("(a, ", n) + "b" + repeat(") => 0", n), "expected an identifier in declaration"},
      {"var " + repeat("[", n) + "a" + repeat("]", n) + " = 0", "maximum expression nesting depth exceeded"},
      // The deepest `if` still opens its test expression.
      {repeat("if (a) ", n) + ";", "maximum expression nesting depth exceeded"},
      {repeat("function f() {", n), "maximum statement nesting depth exceeded"},
  };
  for (const auto& c : cases) EXPECT_EQ(error_of(c.src), c.message) << c.src.substr(0, 40);
}

TEST(Hostile, LongLoopBuiltChainsParseDumpAndFree) {
  const size_t n = 200'000;
  // These sources are long but not nested, so the depth limits must not refuse them. `a + a + a`
  // groups to the left, which makes a tree about n levels deep, and it is freed when r leaves
  // scope at the end of each pass.
  for (const std::string& src : {repeat("a + ", n) + "a", repeat("a.b", 1) + repeat(".c", n), "f" + repeat("(1)", n),
                                 repeat("a || ", n) + "b", "x" + repeat("[0]", n), repeat("a, ", n) + "a",
                                 "`" + repeat("${a}b", n) + "`", "[" + repeat("1, ", n) + "]"}) {
    auto r = js::parse_program(src);
    ASSERT_TRUE(r) << src.substr(0, 30) << ": " << r.error().message;
    // The tree is walked without native recursion.
    EXPECT_GT(js::dump_program(*r, false).size(), n);
  }
}

TEST(Hostile, UnbalancedArrowLookaheadStaysLinear) {
  // Every `(` starts an arrow lookahead; each parenthesis is scanned once.
  const size_t n = 50'000;
  std::string src = repeat("f(", n) + "a" + repeat(")", n);
  EXPECT_EQ(error_of(src), "maximum expression nesting depth exceeded");
  std::string flat = repeat("(a) + (b) + ", n) + "c";
  EXPECT_EQ(error_of(flat), "parsed");
  // With no `)` there is no `=>` to find, so each `(` is read as a parenthesized expression and
  // the depth limit answers. The closed form in DeepNestingIsRefused fails on its parameter list
  // instead.
  std::string unclosed = repeat("(a, ", n);
  EXPECT_EQ(error_of(unclosed), "maximum expression nesting depth exceeded");
}

TEST(Hostile, GarbageBytes) {
  std::string bytes;
  // 131 is odd, so 256 successive values of i yield each byte value once, starting 7, 138, 13.
  for (int i = 0; i < 100'000; ++i) bytes.push_back(static_cast<char>((i * 131 + 7) % 256));
  auto r = js::parse_program(bytes);
  EXPECT_FALSE(r);
  // The explicit length keeps the NUL and the `b`. Built from the literal alone, the string would
  // end at `a`, which is a valid program.
  std::string nul("a\0b", 3);
  EXPECT_FALSE(js::parse_program(nul));
}

}  // namespace front_hostile
