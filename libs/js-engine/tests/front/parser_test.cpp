/*
 * Checks the parser from the outside by feeding it short JavaScript sources and comparing text.
 * Table tests send each source through tree() or error_of(), which turn a parse result into one
 * string, so a row needs just the source and the expected dump or message. The accepting cases
 * check that a source parses at all, while the span and nesting tests look into the returned tree
 * or error themselves. No state is shared between tests, since every source gets its own call to
 * js::parse_program.
 */
#include <gtest/gtest.h>

#include <string>

#include "js/parser.hpp"

namespace parser_cases {

// The tree of a one-statement program, without the Program wrapper.
std::string tree(const std::string& src) {
  auto r = js::parse_program(src);
  // A refusal comes back as text with the prefix "error: ", so a table of trees can also hold a
  // row that must fail, as the `typeof a ** 2` row does.
  if (!r) return "error: " + r.error().message;
  std::string d = js::dump_program(*r, false);
  // The opening differs for a strict program, so the prefix is chosen before it is cut. For
  // "(Program (Empty))", 17 characters long, the prefix takes 9 and the closing parenthesis 1,
  // which leaves the 7 characters of "(Empty)". A dump that does not begin with the prefix is
  // returned whole.
  const std::string prefix = r->strict ? "(Program strict " : "(Program ";
  if (d.rfind(prefix, 0) == 0) d = d.substr(prefix.size(), d.size() - prefix.size() - 1);
  return d;
}

// Success is the fixed word "parsed", so accepting and refusing cases can share one string
// comparison. A message is returned without the "error: " prefix that tree() adds.
std::string error_of(const std::string& src) {
  auto r = js::parse_program(src);
  return r ? std::string("parsed") : r.error().message;
}

// Grouping is read from the nesting of the dump: `**` groups to the right, while `-` and the
// relational operators, `in` among them, group to the left.
TEST(Parser, Precedence) {
  struct Case {
    const char* src;
    const char* tree;
  };
  const Case cases[] = {
      {"1 + 2 * 3 ** 2 ** 2",
       "(Expression (Binary + (Number 1) (Binary * (Number 2) (Binary ** (Number 3) (Binary ** (Number 2) (Number 2))))))"},
      {"a - b - c", "(Expression (Binary - (Binary - (Identifier a) (Identifier b)) (Identifier c)))"},
      {"a < b in c", "(Expression (Binary in (Binary < (Identifier a) (Identifier b)) (Identifier c)))"},
      {"(-2) ** 2", "(Expression (Binary ** (Unary - (Number 2)) (Number 2)))"},
      {"(a || b) ?? c", "(Expression (Logical ?? (Logical || (Identifier a) (Identifier b)) (Identifier c)))"},
      {"a ?? (b && c)", "(Expression (Logical ?? (Identifier a) (Logical && (Identifier b) (Identifier c))))"},
      {"a ? b : c ? d : e",
       "(Expression (Conditional (Identifier a) (Identifier b) (Conditional (Identifier c) (Identifier d) (Identifier e))))"},
      {"a = b = c", "(Expression (Assign = bare (Identifier a) (Assign = bare (Identifier b) (Identifier c))))"},
      {"(f) = 1", "(Expression (Assign = (Identifier f) (Number 1)))"},
      {"a, b, c", "(Expression (Sequence (Identifier a) (Identifier b) (Identifier c)))"},
      {"class A { #x; m() { #x in a && b } }",
       "(ClassDeclaration (class A (field #x) (method m (params) (body (Expression (Logical && (PrivateIn #x (Identifier a)) "
       "(Identifier b)))))))"},
      {"a\n++b", "(Expression (Identifier a)) (Expression (Update prefix ++ (Identifier b)))"},
      {"typeof a ** 2", "error: an unparenthesized unary expression may not be the left operand of '**'"},
  };
  for (const auto& c : cases) EXPECT_EQ(tree(c.src), c.tree) << c.src;
}

// Shows where an optional chain begins and which `new` takes which argument list.
TEST(Parser, MemberCallNew) {
  struct Case {
    const char* src;
    const char* tree;
  };
  const Case cases[] = {
      {"a?.b.c(d)", "(Expression (Call (Member (Member?. (Identifier a) b) c) (Identifier d)))"},
      {"a?.[0]", "(Expression (Member?. (Identifier a) [ (Number 0) ]))"},
      {"a?.(1)", "(Expression (Call?. (Identifier a) (Number 1)))"},
      {"a.if.class", "(Expression (Member (Member (Identifier a) if) class))"},
      {"new a.b(1).c", "(Expression (Member (New (Member (Identifier a) b) (Number 1)) c))"},
      {"new new X()()", "(Expression (New (New (Identifier X))))"},
      {"new X", "(Expression (New (Identifier X)))"},
      {"f(a, ...b, c,)", "(Expression (Call (Identifier f) (Identifier a) (Spread (Identifier b)) (Identifier c)))"},
      {"function f() { new.target }", "(FunctionDeclaration f (params) (body (Expression (new.target))))"},
      {"tag`a${b}c`", "(Expression (TaggedTemplate (Identifier tag) (\"a\" \"a\") (Identifier b) (\"c\" \"c\")))"},
      {"tag`\\unicode`", "(Expression (TaggedTemplate (Identifier tag) (undefined \"\\\\unicode\")))"},
  };
  for (const auto& c : cases) EXPECT_EQ(tree(c.src), c.tree) << c.src;
}

// Covers sources whose meaning depends on what comes later or before: an object or array that
// turns out to be a pattern, parentheses that turn out to be arrow parameters, and a slash that is
// either a division or the start of a regular expression.
TEST(Parser, LiteralsAndArrows) {
  struct Case {
    const char* src;
    const char* tree;
  };
  // `__proto__: p` and its quoted form dump as proto, but the computed and shorthand forms are
  // ordinary props. Two of them are accepted here because the `=` after the braces makes the
  // object a pattern. `[,]` holds one hole, as a trailing comma adds no element. `a\n/b/g` stays
  // two divisions, since a line break ends a statement only where the next token cannot continue
  // it. The last two rows put parentheses inside a template, which must not disturb the search for
  // the arrow that belongs to the outer ones.
  const Case cases[] = {
      {"[1, , 2]", "(Expression (Array (Number 1) hole (Number 2)))"},
      {"[,]", "(Expression (Array hole))"},
      {"({__proto__: p, '__proto__': q} = 0)",
       "(Expression (Assign = (Object (proto __proto__ (Identifier p)) (proto \"__proto__\" (Identifier q))) (Number 0)))"},
      {"({__proto__: p})", "(Expression (Object (proto __proto__ (Identifier p))))"},
      {"({['__proto__']: p, __proto__})",
       "(Expression (Object (prop [ (String \"__proto__\") ] (Identifier p)) (prop __proto__ (Identifier __proto__))))"},
      {"({get: 1, get, set() {}, get x() {}, async *m() {}})",
       "(Expression (Object (prop get (Number 1)) (prop get (Identifier get)) (prop set (Method (params) (body))) "
       "(get x (Method (params) (body))) (prop m (Method async * (params) (body)))))"},
      {"`a`", "(Expression (String \"a\"))"},
      {"`a${b}c`", "(Expression (Template \"a\" (Identifier b) \"c\"))"},
      {"`${a}${b}`", "(Expression (Template \"\" (Identifier a) \"\" (Identifier b) \"\"))"},
      {"`a${`b${c}`}d`", "(Expression (Template \"a\" (Template \"b\" (Identifier c) \"\") \"d\"))"},
      {"`a${{b: 1}}c`", "(Expression (Template \"a\" (Object (prop b (Number 1))) \"c\"))"},
      {"x => x * 2", "(Expression (Arrow (params (param x)) (body (Return (Binary * (Identifier x [0,0]) (Number 2))))))"},
      {"() => {}", "(Expression (Arrow (params) (body)))"},
      {"async x => await x", "(Expression (Arrow async (params (param x)) (body (Return (Await (Identifier x))))))"},
      {"(a) => { 'use strict' }", "(Expression (Arrow strict (params (param a)) (body (Expression (String \"use strict\")))))"},
      {"get => 1", "(Expression (Arrow (params (param get)) (body (Return (Number 1)))))"},
      {"async\nx => x", "(Expression (Identifier async)) (Expression (Arrow (params (param x)) (body (Return (Identifier x [0,0])))))"},
      {"[a, b] = [b, a]",
       "(Expression (Assign = (Array (Identifier a) (Identifier b)) (Array (Identifier b) (Identifier a))))"},
      {"({a = 1} = o)", "(Expression (Assign = (Object (prop a (Assign = bare (Identifier a) (Number 1)))) (Identifier o)))"},
      {"o.get / 2", "(Expression (Binary / (Member (Identifier o) get) (Number 2)))"},
      {"if (x) /a/.test(s)", "(If (Identifier x) (Expression (Call (Member (RegExp \"a\" \"\") test) (Identifier s))))"},
      {"a = b / c / d",
       "(Expression (Assign = bare (Identifier a) (Binary / (Binary / (Identifier b) (Identifier c)) (Identifier d))))"},
      {"x = /a/g", "(Expression (Assign = bare (Identifier x) (RegExp \"a\" \"g\")))"},
      {"a\n/b/g", "(Expression (Binary / (Binary / (Identifier a) (Identifier b)) (Identifier g)))"},
      {"let = 1", "(Expression (Assign = bare (Identifier let) (Number 1)))"},
      {"debugger;", "(Empty)"},
      {"((a, b) => a)", "(Expression (Arrow (params (param a) (param b)) (body (Return (Identifier a [0,0])))))"},
      {"(`${(a)}`, b) => 1", "error: expected an identifier in declaration"},
      {"f(`${(a)}`, (b) => 1)",
       "(Expression (Call (Identifier f) (Template \"\" (Identifier a) \"\") (Arrow (params (param b)) (body (Return (Number 1))))))"},
  };
  for (const auto& c : cases) EXPECT_EQ(tree(c.src), c.tree) << c.src;
}

// Compares whole messages, so a change of wording in the parser has to be made here as well.
TEST(Parser, Errors) {
  struct Case {
    const char* src;
    const char* message;
  };
  // Some rows are refused for something that comes after the offending text: the octal escape in
  // `'\07'; 'use strict';` stands before the directive, and `(eval) => { 'use strict' }` has its
  // parameter judged by the strictness of the body. Others pair with accepted forms, such as
  // `(a?.b) = 1` here and `(a?.b).c = 1` in the next test. The quoted `?\?` carries a backslash
  // because two question marks followed by a quote form a trigraph in older C++ standards.
  const Case cases[] = {
      {"1 = 2", "invalid assignment target"},
      {"a + b = c", "invalid assignment target"},
      {"f() = 1", "invalid assignment target"},
      {"[a] += 1", "invalid assignment target"},
      {"a?.b = 1", "invalid assignment target"},
      {"([a]) = 1", "invalid assignment target"},
      {"++f()", "invalid update target"},
      {"a?.b++", "invalid update target"},
      {"(a?.b) = 1", "invalid assignment target"},
      {"(a?.b)++", "invalid update target"},
      {"[(a?.b)] = c", "invalid assignment target in a destructuring pattern"},
      {"(a?.b.c).d`t`, a.b?.c.d`t`", "a tagged template may not follow an optional chain"},
      {"x = {a = 1}", "object literal may not contain a shorthand property with an initializer"},
      {"({__proto__: a, __proto__: b})", "duplicate __proto__ property in object literal"},
      {"'use strict'; eval = 1", "'eval' and 'arguments' may not be assigned in strict mode"},
      {"'use strict'; delete x", "a variable may not be deleted in strict mode"},
      {"delete this.#x", "private fields can not be deleted"},
      {"'use strict'; eval++", "'eval' and 'arguments' may not be updated in strict mode"},
      {"'use strict'; 010", "legacy octal literals are not allowed in strict mode"},
      {"'use strict'; '\\07'", "legacy octal escape sequences are not allowed in strict mode"},
      {"'\\07'; 'use strict';", "legacy octal escape sequences are not allowed in strict mode"},
      {"'use strict'; ({010: 1})", "legacy octal literals are not allowed in strict mode"},
      {"a ? b", "expected ':' in conditional expression"},
      {"-2 ** 2", "an unparenthesized unary expression may not be the left operand of '**'"},
      {"a ?? b || c", "'?\?' may not be mixed with '||' or '&&' without parentheses"},
      {"a || b ?? c", "'?\?' may not be mixed with '||' or '&&' without parentheses"},
      {"(a, a) => 1", "duplicate parameter name is not allowed here"},
      {"(a = 1) => { 'use strict' }", "'use strict' is not allowed in a function with a non-simple parameter list"},
      {"(eval) => { 'use strict' }", "'eval' may not be used as a binding name in strict mode"},
      {"async (a = await b) => a", "arrow parameters may not contain an 'await' expression"},
      {"x\n=> x", "a line break may not come before '=>'"},
      {"new.foo", "expected 'target' after 'new.'"},
      {"a.[0]", "expected a property name"},
      {"f(,)", "expected an expression"},
      {"f(...)", "expected an expression"},
      {"()", "expected an expression"},
      {"import(x)", "expected an expression"},
      {"`a${}b`", "expected an expression"},
      {"`a${b", "expected '}' to close a template substitution"},
      {"`\\unicode`", "invalid hex digit"},
      {"`\\01`", "octal escape sequences are not allowed in template strings"},
      {"a?.`x`", "expected a property name"},
      {"a?.b`x`", "a tagged template may not follow an optional chain"},
      {"({async x})", "a method requires a parameter list"},
      {"({ if })", "expected ':' after property name"},
      {"({ #x: 1 })", "expected a property name"},
      {"({ 1n: 1 })", "expected a property name"},
      {"({ get x(a) {} })", "a getter must not have parameters"},
      {"({ m(a, a) {} })", "duplicate parameter name is not allowed here"},
      {"[...a,] = b", "an elision may not follow a rest element in an assignment pattern"},
      {"[...a, b] = c", "a rest element must be last in an assignment pattern"},
      {"'use strict'; var static = 1", "'static' is a reserved word in strict mode"},
      {"'use strict'; with (o) {}", "'with' statements are not allowed in strict mode"},
      {"a = 1 b = 2", "expected ';'"},
      {"#x < y", "a private name is only valid as the left operand of 'in'"},
      {"1 + #x in obj", "expected an expression"},
  };
  for (const auto& c : cases) EXPECT_EQ(error_of(c.src), c.message) << c.src;
}

// Asserts acceptance alone, so these rows say nothing about the shape of the tree.
TEST(Parser, AcceptsStandardForms) {
  // Several sources sit right beside a refused one. `'use\x20strict'` has an escape in it and so
  // is no directive, which leaves `with` allowed. In `x = a?.5:b` a digit follows `?.`, so it
  // reads as a conditional with the number .5. `01.a` is a legacy octal literal followed by a
  // member access, and `do x(); while (y) z();` needs no semicolon after the loop.
  for (const char* src : {"'use\\x20strict'; with (o) {}", "var static = 1", "var yield = 1", "var let = 1",
                          "({yield})", "async function f() { await await x }", "function* g() { yield; yield\nx; yield* g(); [yield]; f(yield, 1) }",
                          "({a = 1} = {})", "[(a)] = v", "0, {a: b.c} = d", "a ?? b ?? c", "class A { static = 1; #p; static { this.x = 1 } }",
                          "for (x in y) ;", "for (let [a, b] of c) ;", "label: for (;;) break label;", "x = a?.5:b",
                          "({ 'a': 1, 2: 3, [k]: 4, a() {}, get b() { return 1 }, set b(v) {} })", "01.a", "0x1n + 0b1n",
                          "class C { #p; m() { return new this.#p() } }",
                          "((x) => { if (x) /\\)/.test(s) })(1)", "x = { a: 1 } / 2", "do x(); while (y) z();",
                          // A parenthesised optional chain is a plain object.
                          "(a?.b).c = 1", "(a?.b).c++", "[(a?.b).c] = d", "(a?.b).c`t`", "(a?.b)`t`"}) {
    EXPECT_EQ(error_of(src), "parsed") << src;
  }
  // Directives are the string statements at the very start, so another string before 'use strict'
  // does not end them.
  auto p = js::parse_program("'a'; 'use strict';");
  ASSERT_TRUE(p);
  EXPECT_TRUE(p->strict);
  // The call ends the run of directives, and the string after it is an ordinary expression
  // statement.
  p = js::parse_program("f(); 'use strict';");
  ASSERT_TRUE(p);
  EXPECT_FALSE(p->strict);
  // Empty input is a valid program with no statements, not an error.
  p = js::parse_program("");
  ASSERT_TRUE(p);
  EXPECT_TRUE(p->statements.empty());
}

TEST(Parser, Spans) {
  // The accented letter takes two bytes in UTF-8 but counts as one position. Quote, letter, quote,
  // space, plus and space fill 0 to 5, so x is at 6..7; counted in bytes it would be at 7..8.
  auto p = js::parse_program("'\xC3\xA9' + x");
  ASSERT_TRUE(p);
  // The reference points into the tree owned by p, so p has to stay alive while e is used.
  auto& e = p->statements[0]->as<js::ExpressionStmt>().expr->as<js::BinaryExpr>();
  EXPECT_EQ(e.right->span, (js::Span{6, 7}));
  EXPECT_EQ(e.span, (js::Span{0, 7}));
  auto r = js::parse_program("a = 1 b = 2");
  ASSERT_FALSE(r);
  // The error span covers the token that was found where `;` was needed: the b at offset 6, not
  // the end of the first statement.
  EXPECT_EQ(r.error().span, (js::Span{6, 7}));
  EXPECT_EQ(js::syntax_error_text(r.error()), "SyntaxError: expected ';' (at 6..7)");
}

// The one nesting ceiling: 512 levels of statements and recursive
// expressions together are open at once, 513 are refused.
TEST(Parser, NestingCeiling) {
  auto blocks = [](int n) { return std::string(n, '{') + std::string(n, '}'); };
  EXPECT_EQ(error_of(blocks(512)), "parsed");
  auto r = js::parse_program(blocks(513));
  ASSERT_FALSE(r);
  EXPECT_EQ(r.error().message, "maximum statement nesting depth exceeded");
  // The span marks the brace that goes over the ceiling. Braces are counted from offset 0, so the
  // 513th stands at 512..513.
  EXPECT_EQ(r.error().span, (js::Span{512, 513}));
  // The statement is level 1, the operand of the operator loop level 2, and
  // every `!` one more: 510 of them reach 512.
  auto bangs = [](int n) { return std::string(n, '!') + "x"; };
  EXPECT_EQ(error_of(bangs(510)), "parsed");
  EXPECT_EQ(error_of(bangs(511)), "maximum expression nesting depth exceeded");
  // Each parenthesis opens one more level just as each `!` does, on top of the same two levels, so
  // the boundary again falls between 510 and 511.
  auto parens = [](int n) { return std::string(n, '(') + "x" + std::string(n, ')'); };
  EXPECT_EQ(error_of(parens(510)), "parsed");
  EXPECT_EQ(error_of(parens(511)), "maximum expression nesting depth exceeded");
  // Far past the ceiling the answer is the same message as one step past it.
  EXPECT_EQ(error_of(parens(600)), "maximum expression nesting depth exceeded");
}

}  // namespace parser_cases
