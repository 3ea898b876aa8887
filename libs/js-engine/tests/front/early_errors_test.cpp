// Early errors: every rule as a table of sources and the exact message, the
// sources each rule must still accept, automatic semicolon insertion, the
// classification of for heads, class elements and private names.
#include <gtest/gtest.h>

#include <cctype>
#include <string>

#include "js/parser.hpp"

namespace {

// Folds a parse into one string: the message of the failure, or the word "parsed" on success. Both
// table helpers compare against it, so an accepting row that breaks shows the unexpected message
// in its output. The error's span is dropped here, which is why the Spans test calls
// js::parse_program itself.
std::string error_of(const std::string& src) {
  auto r = js::parse_program(src);
  return r ? std::string("parsed") : r.error().message;
}

// Resolver coordinates (" [hops,index]") are not what these tests are about.
std::string without_coordinates(const std::string& d) {
  // Copies the text one character at a time and skips a group only when it is a space, an opening
  // bracket, at least one digit or comma, and a closing bracket. So "x [0,12])" becomes "x)". The
  // brackets of a computed member, as in "[ (Binary in", stay, because a space follows the opening
  // bracket there.
  std::string out;
  for (size_t i = 0; i < d.size();) {
    if (d[i] == ' ' && i + 1 < d.size() && d[i + 1] == '[') {
      size_t j = i + 2;
      while (j < d.size() && (std::isdigit(static_cast<unsigned char>(d[j])) || d[j] == ',')) ++j;
      // The test j > i + 2 keeps an empty " []", and the bound on j keeps a group that the end of
      // the text cuts off. In both cases nothing is skipped and the space is copied as ordinary
      // text.
      if (j < d.size() && d[j] == ']' && j > i + 2) {
        i = j + 1;
        continue;
      }
    }
    out += d[i++];
  }
  return out;
}

// The tree of a program, without the Program wrapper.
std::string tree(const std::string& src) {
  auto r = js::parse_program(src);
  // A failed parse has no program to dump, so it has to return before r is dereferenced. The
  // "error: " prefix lets one table column hold trees and messages side by side.
  if (!r) return "error: " + r.error().message;
  std::string d = without_coordinates(js::dump_program(*r, false));
  // A strict program prints an extra word after Program. Stripping only the shorter prefix would
  // leave "strict" in front of the tree.
  const std::string prefix = r->strict ? "(Program strict " : "(Program ";
  // rfind with position 0 can match only at the start, so this is a starts-with test. The length
  // leaves out the prefix and the final parenthesis: "(Program (Empty))" has 17 characters and the
  // prefix 9, so 17 - 9 - 1 = 7 remain, "(Empty)". A dump without the prefix is returned whole.
  if (d.rfind(prefix, 0) == 0) d = d.substr(prefix.size(), d.size() - prefix.size() - 1);
  return d;
}

// Both pointers are borrowed, so the strings must outlive the call. The tables use string
// literals, directly or through a local such as dup_a.
struct ErrorCase {
  const char* src;
  const char* message;
};

void expect_errors(std::initializer_list<ErrorCase> cases) {
  // error_of returns a std::string, so the comparison is by content, not by pointer, and the whole
  // message must match. EXPECT_EQ lets later rows run after a failure, and the streamed source
  // tells which row failed.
  for (const auto& c : cases) EXPECT_EQ(error_of(c.src), c.message) << c.src;
}

// Sources here only have to parse. Nothing runs them, so rows freely use undeclared names such as
// x, o or B.
void expect_parsed(std::initializer_list<const char*> sources) {
  for (const char* src : sources) EXPECT_EQ(error_of(src), "parsed") << src;
}

// A let, const or class clashes with the same name in its own scope and with a var that is hoisted
// through that scope: in `{ const a = 1; { var a; } }` the inner var passes out through the block
// that holds the const. Parameters are checked against the lexical names at the top of the body,
// and the clauses of a switch form one scope, so a let in case 1 clashes with one in case 2.
TEST(EarlyErrors, DeclarationsInOneScope) {
  const char* dup_a = "Identifier 'a' has already been declared";
  const char* dup_f = "Identifier 'f' has already been declared";
  const char* dup_e = "Identifier 'e' has already been declared";
  const char* dup_x = "Identifier 'x' has already been declared";
  // Functions change sides with their position. Directly in a script or function body they act
  // like var, so a var of the same name is fine and a let is not; inside a block they are lexical
  // and clash with var too. Two plain functions of one name may share a block in sloppy code, but
  // strict mode, or an async or generator function in the pair, makes it an error.
  expect_errors({
      // blocks
      {"{ let a; let a; }", dup_a},
      {"{ let a; var a; }", dup_a},
      {"{ var a; let a; }", dup_a},
      {"{ const a = 1; { var a; } }", dup_a},
      {"{ let x; with (o) { var x } }", dup_x},
      {"{ class a {} var a; }", dup_a},
      {"{ function f(){} let f; }", dup_f},
      {"{ function f(){} var f; }", dup_f},
      {"{ function f(){} async function f(){} }", dup_f},
      {"{ function* f(){} function f(){} }", dup_f},
      {"'use strict'; { function f(){} function f(){} }", dup_f},
      {"{ l: function f(){} let f; }", dup_f},
      {"let [a, ...a] = x;", dup_a},
      {"let {a, b: a} = x;", dup_a},
      // the top level of a script
      {"let a; let a;", dup_a},
      {"let a; var a;", dup_a},
      {"const a = 1; const a = 2;", dup_a},
      {"let f; function f(){}", dup_f},
      {"function f(){} let f;", dup_f},
      {"class a {} let a;", dup_a},
      {"let a; { var a; }", dup_a},
      // function bodies and their parameters
      {"function g(a) { let a; }", dup_a},
      {"function g([a]) { const a = 1; }", dup_a},
      {"(a) => { let a; }", dup_a},
      {"({ m(a) { let a; } })", dup_a},
      {"class C { m(a) { class a {} } }", dup_a},
      {"function g() { let a; var a; }", dup_a},
      {"function g() { function a(){} let a; }", dup_a},
      // switch bodies share one list
      {"switch (x) { case 1: let a; break; case 2: let a; }", dup_a},
      {"switch (x) { case 1: let a; case 2: var a; }", dup_a},
      {"'use strict'; switch (x) { case 1: function f(){} default: function f(){} }", dup_f},
      // catch clauses and the blocks of try
      {"try {} catch (e) { let e; }", dup_e},
      {"try {} catch (e) { function e(){} }", dup_e},
      {"try {} catch ([e]) { var e; }", dup_e},
      {"try {} catch ({e}) { for (var e in o); }", dup_e},
      {"try {} catch ([a, {b: a}]) {}", "duplicate binding in a catch parameter is not allowed"},
      {"try { let a; let a; } catch {}", dup_a},
      {"try {} catch { let a; var a; }", dup_a},
      {"try {} finally { let a; let a; }", dup_a},
      // lexical loop heads
      {"for (let a, a;;);", dup_a},
      {"for (const [a, a] of x);", dup_a},
      {"for (let [a, a] of y) {}", dup_a},
      {"for (let x of y) { var x; }", dup_x},
      {"for (let x in y) { { var x; } }", dup_x},
      {"for (let x = 0; ;) { var x; }", dup_x},
      {"for (const x of y) { var x; }", dup_x},
  });
  // Near misses of the rows above. A nested block is a new scope, so a let in it may shadow a
  // parameter, and `for (let x of y) { let x; }` passes while a var in that body would be hoisted
  // through the loop's scope. A var may repeat a catch parameter that is a plain name, but not one
  // bound by a pattern.
  expect_parsed({
      "{ var a; var a; }", "var a; var a;", "function f(){} function f(){}", "var f; function f(){}",
      "function f(){} var f;", "{ function f(){} function f(){} }", "switch (x) { case 1: var a; case 2: var a; }",
      "switch (x) { case 1: function f(){} case 2: function f(){} }", "{ let a; } { let a; }", "let a; { let a; }",
      "function g(a) { var a; }", "function g(a) { function a(){} }", "function g(a) { { let a; } }",
      "function g() { let a; function h() { var a; } }", "l: function f(){} var f;",
      "try {} catch (e) { var e; }", "try {} catch (e) { for (var e in o); }", "try {} catch (e) { for (var e of o); }",
      "try {} catch (e) { { let e; } }", "try { let e; } catch (e) {}", "for (var x of y) { var x; }",
      "for (let x of y) { let x; }", "for (let x of y) { function f() { var x; } }", "for (let a;;) { let a; }",
      "let undefined;", "function f() { let arguments; }",
  });
}

// Duplicate checks compare names in order: the first name that repeats an
// earlier one is reported, and of the lexical names that a var repeats, the
// earliest. Thousands of names cost linear time (a pairwise check would not
// finish this test in reasonable time).
TEST(EarlyErrors, FirstDuplicateInOrderAndLinearCost) {
  // The scan meets b, a, c and then the second a, so a is reported although b was declared first
  // and is repeated as well.
  EXPECT_EQ(error_of("{ let b; let a; let c; let a; let b; }"), "Identifier 'a' has already been declared");
  // Here the order of the lexical names decides, not that of the vars: `var a` comes first in the
  // source, but b is the earlier of the two let names, so b is reported. The next row shows the
  // same across a nested block, with c before d.
  EXPECT_EQ(error_of("{ let b; let a; var a; var b; }"), "Identifier 'b' has already been declared");
  EXPECT_EQ(error_of("let c, d; { var d; var c; }"), "Identifier 'c' has already been declared");
  // The block stays open so that each check below can append its own ending. With 200000 names a
  // pairwise comparison would need about 20 thousand million steps. The two failing checks repeat
  // the last name and an early one, so a lookup that covers only part of the list would be
  // noticed.
  std::string many = "{";
  for (int i = 0; i < 200000; ++i) many += "let v" + std::to_string(i) + ";";
  EXPECT_EQ(error_of(many + "}"), "parsed");
  EXPECT_EQ(error_of(many + "var v199999; }"), "Identifier 'v199999' has already been declared");
  EXPECT_EQ(error_of(many + "let v7; }"), "Identifier 'v7' has already been declared");
}

// A label is visible only inside its own statement and not inside a nested function, so a function
// body starts with no labels, loops or switches to jump to. A labelled continue also needs the
// label to sit on the loop itself: in `a: { while (1) continue a; }` the label a exists, but it
// names a block, and the message is the same as for an unknown label.
TEST(EarlyErrors, LabelsAndJumps) {
  expect_errors({
      {"a: a: x;", "duplicate label 'a'"},
      {"a: { a: x; }", "duplicate label 'a'"},
      {"a: while (1) { a: ; }", "duplicate label 'a'"},
      {"break;", "a 'break' outside a loop or switch"},
      {"if (1) break;", "a 'break' outside a loop or switch"},
      {"while (1) { (function () { break; }); }", "a 'break' outside a loop or switch"},
      {"continue;", "a 'continue' outside a loop"},
      {"switch (x) { case 1: continue; }", "a 'continue' outside a loop"},
      {"while (1) { () => { continue; }; }", "a 'continue' outside a loop"},
      {"while (1) { break nowhere; }", "an undefined 'break' target 'nowhere'"},
      {"a: while (1) { (function () { break a; }); }", "an undefined 'break' target 'a'"},
      {"a: { } break a;", "an undefined 'break' target 'a'"},
      {"while (1) { continue nowhere; }", "an undefined 'continue' target 'nowhere'"},
      {"a: { continue a; }", "an undefined 'continue' target 'a'"},
      {"a: { while (1) continue a; }", "an undefined 'continue' target 'a'"},
      {"a: if (1) while (1) continue a;", "an undefined 'continue' target 'a'"},
  });
  // A chain of labels all belong to the loop that follows, so `a: b: while (1) continue a;` is
  // accepted. A name may be used again once its statement has ended, as in `a: { b: ; } a: ;`.
  // Break with a label may leave a statement that is no loop, and a continue inside a switch goes
  // to the loop around it.
  expect_parsed({
      "a: { break a; }", "a: b: c: x;", "a: { b: ; } a: ;", "a: while (1) continue a;", "a: b: while (1) continue a;",
      "a: { b: while (1) { continue b; } }", "a: for (;;) { for (;;) { continue a; } }", "while (1) break;",
      "do { continue; } while (0)", "for (x in y) continue;", "for (x of y) { break; }",
      "switch (x) { case 1: break; }", "while (1) switch (x) { case 1: continue; }", "a: if (1) break a;",
      "while (1) { function f() { a: while (1) break a; } break; }",
      // contextual words, and `yield`, `await` and `let` where they are names, are labels
      "of: while (1) break of;", "get: set: target: async: using: x;", "yield: while (1) continue yield;",
      "await: { break await; }", "let: x;", "async function f() { of: for (;;) break of; }",
  });
  // The same words stop being labels where the context reserves them. In a generator `yield`
  // starts a yield expression, so the colon is what fails and the message asks for a ';' instead
  // of naming the word.
  expect_errors({
      {"'use strict'; let: x;", "expected an identifier in declaration"},
      {"function* g() { yield: x; }", "expected ';'"},
      {"class A { static { await: x; } }", "a class static block may not contain the identifier 'await'"},
      {"while (1) { break of; }", "an undefined 'break' target 'of'"},
  });
}

// Arrow functions take super and new.target from the code around them, while an ordinary function
// starts afresh: it may use new.target but has no super. A super property needs a method,
// accessor, field initializer or static block around it; a super call needs the constructor of a
// class with an extends clause.
TEST(EarlyErrors, SuperAndNewTarget) {
  const char* not_derived = "only a derived constructor may contain a 'super' call";
  const char* unexpected = "'super' keyword unexpected here";
  // A computed key belongs to the code outside the class, so `[super.x]() {}` is judged there and
  // fails. `static constructor` is an ordinary static method and may not call super. Accessors and
  // field initializers have messages of their own, which also apply when the call sits in an arrow
  // inside them.
  expect_errors({
      {"super.x", unexpected},
      {"function f() { super.x }", unexpected},
      {"({ m: function () { super.x } })", unexpected},
      {"class A { m() { function f() { super.x } } }", unexpected},
      {"class A extends B { [super.x]() {} }", unexpected},
      {"super()", not_derived},
      {"function f() { super() }", not_derived},
      {"({ m() { super() } })", not_derived},
      {"class A { constructor() { super() } }", not_derived},
      {"class A extends B { m() { super() } }", not_derived},
      {"class A extends B { m() { () => super() } }", not_derived},
      {"class A extends B { static constructor() { super() } }", not_derived},
      {"class A extends B { static { super() } }", not_derived},
      {"class A extends B { constructor() { ({ m() { super() } }) } }", not_derived},
      {"class A extends B { get g() { super() } }", "an accessor may not contain a 'super' call"},
      {"class A extends B { set s(v) { () => super() } }", "an accessor may not contain a 'super' call"},
      {"class A extends B { x = super() }", "a class field initializer may not contain a 'super' call"},
      {"class A extends B { x = () => super() }", "a class field initializer may not contain a 'super' call"},
      {"new.target", "'new.target' is only valid inside functions"},
      {"() => new.target", "'new.target' is only valid inside functions"},
      {"class A extends (new.target) {}", "'new.target' is only valid inside functions"},
  });
  // The quoted name 'constructor' still makes the real constructor, so its super call is accepted.
  // In the last row the extends clause of C is evaluated in the constructor around it, which is
  // what makes super.constructor legal there.
  expect_parsed({
      "class A extends B { constructor() { super(); super.x; () => super(); } }",
      "class A extends B { 'constructor'() { super() } }", "({ m() { super.x }, get g() { return super.y } })",
      "class A { m() { super.m() } static s() { super.s } x = super.x; static { super.y } }",
      "class A { m() { () => () => super.x } }", "function f() { new.target; () => new.target }",
      "class A { x = new.target; static { new.target } }", "({ get x() { return new.target } })",
      "class A extends B { constructor() { class C extends super.constructor {} } }",
  });
}

// The rules go by the literal name, so constructor and 'constructor' are the same and a computed
// ['constructor'] is exempt. Static methods may be called constructor, but fields may not, static
// or otherwise; prototype is barred only for static members.
TEST(EarlyErrors, ClassElements) {
  // In the last row the computed key [arguments] is not the cause, since keys lie outside the
  // initializer. The error comes from the shorthand { arguments }, which reads the variable of
  // that name.
  expect_errors({
      {"class A { constructor() {} constructor() {} }", "a class may only have one constructor"},
      {"class A { constructor() {} 'constructor'() {} }", "a class may only have one constructor"},
      {"class A { *constructor() {} }", "a class constructor may not be a generator or async"},
      {"class A { async constructor() {} }", "a class constructor may not be a generator or async"},
      {"class A { async *constructor() {} }", "a class constructor may not be a generator or async"},
      {"class A { get constructor() {} }", "a class constructor may not be an accessor"},
      {"class A { set 'constructor'(v) {} }", "a class constructor may not be an accessor"},
      {"class A { constructor; }", "a class may not have a field named 'constructor'"},
      {"class A { 'constructor' = 1 }", "a class may not have a field named 'constructor'"},
      {"class A { static constructor = 1 }", "a class may not have a field named 'constructor'"},
      {"class A { static prototype() {} }", "a class may not have a static member named 'prototype'"},
      {"class A { static get prototype() {} }", "a class may not have a static member named 'prototype'"},
      {"class A { static 'prototype' = 1 }", "a class may not have a static member named 'prototype'"},
      {"class A { x = arguments }", "a class field initializer may not contain arguments"},
      {"class A { static x = () => arguments }", "a class field initializer may not contain arguments"},
      {"class A { [arguments] = 1; x = { arguments } }", "a class field initializer may not contain arguments"},
  });
  // An ordinary function inside an initializer has its own arguments object, so it lifts the ban
  // that an arrow passes on. The words static, get, set and async are plain field names when no
  // member name follows, as in `class A { get; set; static; async }`.
  expect_parsed({
      "class A { constructor() {} static constructor() {} ['constructor']() {} }",
      "class A { static async constructor() {} static *constructor() {} static get constructor() {} }",
      "class A { prototype() {} prototype = 1; get prototype() {} static ['prototype'] = 1 }",
      "class A { ['constructor'] = 1 }", "class A { x = function () { return arguments } }",
      "class A { static = 1 }", "class A { static }", "class A { get; set; static; async }",
      "class A { static static() {} static get static() {} }", "function f() { class A { [arguments] = 1 } }",
  });
}

// A use can be judged only when the class body has ended, because `class A { m() { return this.#x
// } #x }` declares the name after using it. The extends clause does not see the names of the class
// it belongs to, so a #x in the body does not help a use in the clause.
TEST(EarlyErrors, PrivateNames) {
  // One name may be declared twice only as a getter and a setter that are both static or both not.
  // Hence a static setter beside an instance getter is a duplicate, and so is a method added to a
  // complete pair.
  expect_errors({
      {"class A { m() { return this.#y } }", "private name #y is not defined in an enclosing class"},
      {"this.#x; class A { #x }", "private name #x is not defined in an enclosing class"},
      {"class A { #x } class B { m() { this.#x } }", "private name #x is not defined in an enclosing class"},
      {"class A { m() { return #y in this } }", "private name #y is not defined in an enclosing class"},
      {"class A { m() { this?.#y } }", "private name #y is not defined in an enclosing class"},
      {"class A extends (class { m() { this.#x } }) { #x }", "private name #x is not defined in an enclosing class"},
      {"class A { #x; m() { return super.#x } }", "a private name can not be accessed on 'super'"},
      {"class A { #a; #a; }", "duplicate private name #a in class body"},
      {"class A { #a; get #a() {} }", "duplicate private name #a in class body"},
      {"class A { get #a() {} get #a() {} }", "duplicate private name #a in class body"},
      {"class A { get #a() {} static set #a(v) {} }", "duplicate private name #a in class body"},
      {"class A { get #a() {} set #a(v) {} #a() {} }", "duplicate private name #a in class body"},
      {"class A { static #a; #a() {} }", "duplicate private name #a in class body"},
      {"class A { #constructor() {} }", "a class private name may not be #constructor"},
      {"class A { static #constructor = 1 }", "a class private name may not be #constructor"},
      {"class A { #x; m() { delete this.#x } }", "private fields can not be deleted"},
  });
  // Private names stay visible through nested classes, arrows and ordinary functions, unlike
  // super. Computed keys inside the body see them too, so `[this.#x] = 1` parses, whatever the
  // access would do at run time.
  expect_parsed({
      "class A { #x; m() { return this.#x } }", "class A { m() { return this.#x } #x }",
      "class A { get #a() {} set #a(v) {} }", "class A { static set #a(v) {} static get #a() {} }",
      "class A { #x; m() { class B { n(o) { return o.#x } } } }", "class A { #x; m() { return () => function () { this.#x } } }",
      "class A { #x; static m(o) { return #x in o } }", "class A { #x; [this.#x] = 1 }",
      "class A { #x; m() { return this?.#x } }", "class A { #x; static #y; static { A.#y = new A().#x } }",
  });
}

// A static block acts as a function boundary for jumps, so the while around the class does not
// make the break legal. Its messages name the static block, so a rule shared with ordinary code
// has a second wording here, for instance for duplicate labels and declarations.
TEST(EarlyErrors, StaticBlocks) {
  // Arrows shield some things and not others: a return in an arrow body leaves the arrow, but
  // arguments in one still refers outwards and stays an error. The parameters of a plain arrow
  // count as part of the block, so await fails there both as a default value and as a parameter
  // name, with different messages.
  expect_errors({
      {"class A { static { return; } }", "a class static block may not contain a 'return' statement"},
      {"class A { static { if (1) { return 1 } } }", "a class static block may not contain a 'return' statement"},
      {"class A { static { await; } }", "a class static block may not contain the identifier 'await'"},
      {"class A { static { (a = await) => 1 } }", "a class static block may not contain the identifier 'await'"},
      {"class A { static { arguments } }", "a class static block may not contain 'arguments'"},
      {"class A { static { var f = () => { return arguments; }; } }", "a class static block may not contain 'arguments'"},
      {"class A { static { var await; } }", "a class static block may not contain 'await' as a binding name"},
      {"class A { static { function await() {} } }", "a class static block may not contain 'await' as a binding name"},
      {"class A { static { let [x, ...await] = y; } }", "a class static block may not contain 'await' as a binding name"},
      {"class A { static { (await) => 1 } }", "a class static block may not contain 'await' as a binding name"},
      {"class A { static { let x; let x; } }", "duplicate declaration of 'x' in a class static block"},
      {"class A { static { let x; { var x; } } }", "'x' is declared both lexically and var-scoped in a class static block"},
      {"class A { static { let f; function f() {} } }", "'f' is declared both lexically and var-scoped in a class static block"},
      {"class A { static { break; } }", "a 'break' outside a loop or switch in a class static block"},
      {"while (1) { class A { static { break; } } }", "a 'break' outside a loop or switch in a class static block"},
      {"class A { static { continue; } }", "a 'continue' outside a loop in a class static block"},
      {"class A { static { break L; } }", "an undefined 'break' target 'L' in a class static block"},
      {"class A { static { L: { continue L; } } }", "an undefined 'continue' target 'L' in a class static block"},
      {"class A { static { L: L: ; } }", "duplicate label 'L' in a class static block"},
  });
  // Functions directly in the block behave like var, as in a function body, so two of the same
  // name are accepted. An async arrow gives its body a valid await of its own.
  expect_parsed({
      "class A { static { function f() { return arguments; } } }", "class A { static { () => { return 1 } } }",
      "class A { static { async () => await 1 } }", "class A { static { using r = f(); } }",
      "class A { static { var x; var x; function f() {} function f() {} } }", "class A { static { L: for (;;) continue L; } }",
      "class A { static { while (1) break; } }", "class A { static { this.x = 1 } static {} }",
      "class A { static { class B { m() { return arguments } } } }",
  });
}

// Checks the initializers that declarations need and the heads that loops reject. A const, a using
// or a pattern must have a value, while a plain let or var name need not; in a three-clause for
// the const rule still holds, because no iteration supplies the value.
TEST(EarlyErrors, UsingAndLoopHeads) {
  // A for-of takes a single assignment expression, so the comma in `for (x of a, b)` ends it and a
  // ')' is expected. A for-in takes a full expression with commas, but once its object is read a
  // ';' can no longer turn the head into the three-clause form.
  expect_errors({
      {"using r = res();", "'using' declarations may only appear inside a block, function, or loop"},
      {"try { using r = f(); } finally {}", "'using' declarations may only appear inside a block, function, or loop"},
      {"{ using u = v, u = w; }", "duplicate binding in a 'using' declaration"},
      {"{ using u; }", "missing initializer in declaration"},
      {"const h;", "missing initializer in declaration"},
      {"var [f];", "missing initializer in declaration"},
      {"let {g};", "missing initializer in declaration"},
      {"for (const x;;);", "missing initializer in declaration"},
      {"for (using x in o);", "'using' declarations are not allowed in a for-in loop"},
      {"async function f() { for (await using x in o); }", "'await using' declarations are not allowed in a for-in loop"},
      {"async function f() { for await (x in y); }", "'for await' requires an 'of' head, not 'in'"},
      {"async function f() { for await (const x in y); }", "'for await' requires an 'of' head, not 'in'"},
      {"async function f() { for await (;;); }", "'for await' requires an 'of' iterator"},
      {"for await (x of y);", "'for await' is only valid inside an async function"},
      {"for (x in a; b; c);", "expected ')' after the for-in object"},
      {"for (x of a, b);", "expected ')' after the for-of iterable"},
      {"class A { #x; m() { for (#x; ;); } }", "a private name is not allowed in a for-statement initializer"},
      {"class A { #x; m(o) { for (#x in o; ;); } }", "a private name is not allowed in a for-statement initializer"},
      {"for (let of x);", "the left side of a for-of loop may not start with 'let'"},
      {"for (async of x);", "'for (async of' is not allowed"},
      {"for (let x = 1 of y);", "for-in/of loop variable declaration may not have an initializer"},
  });
  // These rows pair with the initializer rules above: `let e;` passes without a value, and in a
  // list each declarator is judged alone, so b needs no value from a while [c] must have its own.
  expect_parsed({
      "{ using u = v; }", "function f() { using r = g(); }", "for (using r = open(); ;) {}", "switch (x) { case 1: using r = f(); }",
      "{ using x = f(), y = g(); }", "{ using [s] = t; }", "{ let x = 1, y = 2; }", "var a, b = 1, [c] = d;", "let e;", "const [i] = j;",
  });
}

TEST(EarlyErrors, RestInAssignmentPatterns) {
  // The braces are first read as an ordinary literal, where a comma after a spread is legal. Only
  // the `=` or `of` that follows makes them a pattern, and the comma is an error from then on.
  expect_errors({
      {"({...a, } = b)", "a rest property must be last in an assignment pattern"},
      {"for ({...a,} of b);", "a rest property must be last in an assignment pattern"},
      {"[...a, ] = b", "an elision may not follow a rest element in an assignment pattern"},
  });
  // Without that change into a pattern the same text stays valid: `x = {...a, }` has the literal
  // on the right side, and `f({...a,})` passes it as an argument.
  expect_parsed({"x = {...a, }", "({...a} = b)", "({a, ...b} = c)", "f({...a,})"});
}

// The errors the statement, function, class and pattern productions raise
// while parsing, with their exact messages.
TEST(EarlyErrors, ProductionErrors) {
  // Some rows are judged late. A "use strict" inside the body makes the repeated parameters before
  // it an error, and is itself an error when a parameter has a default. Likewise `{a = 1}` can be
  // legal only as a pattern, so the literal fails when no assignment or arrow follows. Declaration
  // and assignment patterns differ in wording: a rest in `let {...{x}}` lacks a binding name,
  // while in `({...[a]} = e)` the target is refused.
  expect_errors({
      {"while (a) function f(){}", "a function declaration is not allowed in a single-statement context"},
      {"if (a) label: function f(){}", "a labelled function is not allowed in a single-statement context"},
      {"{ if (a) using r = f(); }", "a lexical declaration is not allowed in a single-statement context"},
      {"if (a) let [b] = c;", "a lexical declaration is not allowed in a single-statement context"},
      {"if (a) async function f(){}", "a generator or async function declaration is not allowed in a single-statement context"},
      {"if (a) class A {}", "a class declaration is not allowed in a single-statement context"},
      {"'use strict'; with (a) {}", "'with' statements are not allowed in strict mode"},
      {"throw\nx", "throw requires an expression on the same line"},
      {"if a", "expected '(' after 'if'"},
      {"do x while (y)", "expected ';'"},
      {"switch (x) { foo: 1 }", "expected 'case' or 'default' in switch body"},
      {"try {}", "'try' requires a 'catch' or 'finally' block"},
      {"try {} catch ([a, {b: a}]) {}", "duplicate binding in a catch parameter is not allowed"},
      {"function f(a, a) { \"use strict\"; }", "duplicate parameter name is not allowed here"},
      {"function f(a, [a]) {}", "duplicate parameter name is not allowed here"},
      {"function f(a, ...a) {}", "duplicate parameter name is not allowed here"},
      {"function f(a = 1) { \"use strict\"; }", "'use strict' is not allowed in a function with a non-simple parameter list"},
      {"function f(...a,) {}", "expected ')' after parameters"},
      {"function f(,) {}", "expected an identifier in declaration"},
      {"function* g(a = yield) {}", "a function's own parameters may not contain a 'yield' expression"},
      {"async function h(a = await p) {}", "a function's own parameters may not contain an 'await' expression"},
      {"class A { async get x() {} }", "a getter or setter may not be async"},
      {"class A { *x }", "a method requires a parameter list"},
      {"class A { async x = 1 }", "a method requires a parameter list"},
      {"class A { 1n() {} }", "expected a method name in class body"},
      {"let [...r,] = a", "expected ']' to close an array pattern"},
      {"let {...r,} = o", "expected '}' to close an object pattern"},
      {"let {...{x}} = o", "expected a rest binding name"},
      {"let {0} = o", "this object-pattern key requires ': target'"},
      {"let {if} = o", "'if' is a reserved word and may not be used as an identifier here"},
      {"let {#p: x} = o", "expected a property name in the object pattern"},
      {"[a?.b] = e", "invalid assignment target in a destructuring pattern"},
      {"[f()] = e", "invalid assignment target in a destructuring pattern"},
      {"({...[a]} = e)", "a `...` rest target may not be a destructuring pattern"},
      {"({get m() {}} = e)", "invalid property in an assignment pattern"},
      {"({m() {}} = e)", "invalid assignment target in a destructuring pattern"},
      {"'use strict'; [eval] = e", "'eval' and 'arguments' may not be assigned in strict mode"},
      {"var a = 1,;", "expected an identifier in declaration"},
      {"for (var i = 0 in o);", "expected ';' after for-initializer"},
      {"for (x of a, b);", "expected ')' after the for-of iterable"},
      {"for await (x of y);", "'for await' is only valid inside an async function"},
      {"x = {a = 1}", "object literal may not contain a shorthand property with an initializer"},
  });
  // The ')' of a do-while ends the statement even when more code follows on the same line. A
  // sloppy if may hold a plain function although a while may not. In the class, `async get()` is a
  // method named get and `get async()` a getter named async, unlike the rejected `async get x()`.
  expect_parsed({"do ; while (0) x;", "for ((x) of y);", "if (a) function f(){}", "label: function f(){}",
                 "class A { async get() {} get async() {} }"});
}

// Which form a for head takes, and what its left side and object are.
TEST(EarlyErrors, ForHeadClassification) {
  struct Case {
    const char* src;
    const char* tree;
  };
  // A dash stands for a clause that is left out, so (For - - - (Empty)) has no initializer, test
  // or update. Words such as get, using and let are plain targets when `of` or `in` follows in the
  // allowed form, and `async of =>` is an arrow whose parameter is named of. `in` after the head's
  // own `in` is the ordinary operator: `x in a in b` loops over the value of `a in b`.
  const Case cases[] = {
      {"for (;;) ;", "(For - - - (Empty))"},
      {"for (var x of y);", "(ForOf var x (Identifier y) (Empty))"},
      {"for (x of y);", "(ForOf (Identifier x) (Identifier y) (Empty))"},
      {"for (let [a] in o);", "(ForIn let (array-pattern a) (Identifier o) (Empty))"},
      {"for ([a, b] of c);", "(ForOf (Array (Identifier a) (Identifier b)) (Identifier c) (Empty))"},
      {"for (a.b.c of d);", "(ForOf (Member (Member (Identifier a) b) c) (Identifier d) (Empty))"},
      {"for (get of x);", "(ForOf (Identifier get) (Identifier x) (Empty))"},
      {"for (using of x);", "(ForOf (Identifier using) (Identifier x) (Empty))"},
      {"for (let in x);", "(ForIn (Identifier let) (Identifier x) (Empty))"},
      {"for (this.x in o);", "(ForIn (Member (this) x) (Identifier o) (Empty))"},
      {"for (x in a, b);", "(ForIn (Identifier x) (Sequence (Identifier a) (Identifier b)) (Empty))"},
      {"for (x in a < b);", "(ForIn (Identifier x) (Binary < (Identifier a) (Identifier b)) (Empty))"},
      {"for (x in a in b);", "(ForIn (Identifier x) (Binary in (Identifier a) (Identifier b)) (Empty))"},
      {"for (x in a ? b : c);",
       "(ForIn (Identifier x) (Conditional (Identifier a) (Identifier b) (Identifier c)) (Empty))"},
      {"for ((x in a);;);", "(For (Binary in (Identifier x) (Identifier a)) - - (Empty))"},
      {"for (x ? y in z : w;;);",
       "(For (Conditional (Identifier x) (Binary in (Identifier y) (Identifier z)) (Identifier w)) - - (Empty))"},
      {"for (async of => 1;;);", "(For (Arrow async (params (param of)) (body (Return (Number 1)))) - - (Empty))"},
      {"for (let i = 0, n = 1; i < n; i++);",
       "(For (let (decl i (Number 0)) (decl n (Number 1))) (Binary < (Identifier i) (Identifier n)) (Update postfix ++ "
       "(Identifier i)) (Empty))"},
      {"for (var i = 0 in o);", "error: expected ';' after for-initializer"},
      {"for (f() in o);", "error: invalid assignment target"},
  };
  for (const auto& c : cases) EXPECT_EQ(tree(c.src), c.tree) << c.src;
}

// The first clause of a for head has no `in` operator: `in` there ends the
// clause and makes an in-head, except inside brackets, parentheses,
// function bodies, templates, computed keys and a conditional's consequent;
// a concise arrow body and an assignment's value inherit the rule.
TEST(EarlyErrors, ForHeadWithoutIn) {
  struct Case {
    const char* src;
    const char* tree;
  };
  // The `in` closes the clause, so whatever stands before it is judged as a loop target, before
  // the parser gets to the `;;`. In `for (a = b in c;;)` the target would be `a = b`, which is why
  // the message speaks of the target and not of a misplaced semicolon.
  const char* bad_target = "error: invalid assignment target";
  // The same happens to a declaration: `let x = a in b` is read as the declaration `x = a`
  // followed by an in-head, and a loop variable may not have an initializer. The sloppy `var x = 1
  // in y` and a list of two declarators get the message about a missing ';' instead.
  const char* has_init = "error: for-in/of loop variable declaration may not have an initializer";
  // `(a?.b).c` is a valid target because its last step is an ordinary member access, while `a?.b`
  // alone is not. Parentheses are allowed around a name but not around a pattern, so `(x)` passes
  // and `([x])` fails.
  const Case cases[] = {
      {"for (x in a = b);", "(ForIn (Identifier x) (Assign = bare (Identifier a) (Identifier b)) (Empty))"},
      {"for (x of a = b);", "(ForOf (Identifier x) (Assign = bare (Identifier a) (Identifier b)) (Empty))"},
      {"for ((x) in y);", "(ForIn (Identifier x) (Identifier y) (Empty))"},
      {"for ((a?.b).c in x);", "(ForIn (Member (Member?. (Identifier a) b) c) (Identifier x) (Empty))"},
      {"for ([a] = b;;);", "(For (Assign = (Array (Identifier a)) (Identifier b)) - - (Empty))"},
      {"for (a ? b in c : d;;);",
       "(For (Conditional (Identifier a) (Binary in (Identifier b) (Identifier c)) (Identifier d)) - - (Empty))"},
      {"for (x => { x in y };;);",
       "(For (Arrow (params (param x)) (body (Expression (Binary in (Identifier x) (Identifier y))))) - - (Empty))"},
      {"for (f(x in y);;);", "(For (Call (Identifier f) (Binary in (Identifier x) (Identifier y))) - - (Empty))"},
      {"for (a[x in y];;);", "(For (Member (Identifier a) [ (Binary in (Identifier x) (Identifier y)) ]) - - (Empty))"},
      {"for (a = (x in y);;);", "(For (Assign = bare (Identifier a) (Binary in (Identifier x) (Identifier y))) - - (Empty))"},
      {"for (async of => {};;);", "(For (Arrow async (params (param of)) (body)) - - (Empty))"},
      {"for (let a = b ? c in d : e;;);",
       "(For (let (decl a (Conditional (Identifier b) (Binary in (Identifier c) (Identifier d)) (Identifier e)))) - - "
       "(Empty))"},
      {"for (a = b in c;;);", bad_target},
      {"for (x.y = a in b;;);", bad_target},
      {"for (\"x\" in y;;);", bad_target},
      {"for (x => x in y;;);", bad_target},
      {"for (async x => x in y;;);", bad_target},
      {"for ((x) => x in y;;);", bad_target},
      {"for (x => x of y);", bad_target},
      {"for (a ? b : c in d;;);", bad_target},
      {"for (a + b in c);", bad_target},
      {"for (new a in b);", bad_target},
      {"for (a`t` in b);", bad_target},
      {"for (a?.b in x);", bad_target},
      {"for (([x]) of y);", bad_target},
      {"for (({x}) in y);", bad_target},
      {"function* g() { for (yield in x); }", bad_target},
      {"function* g() { for (yield a in x;;); }", bad_target},
      {"for (let x = a in b;;);", has_init},
      {"for (const x = a in b;;);", has_init},
      {"for (var [x] = 1 in y);", has_init},
      {"'use strict'; for (var x = 1 in y);", has_init},
      {"for (var x = 1 in y);", "error: expected ';' after for-initializer"},
      {"for (let x = 1, y in z);", "error: expected ';' after for-initializer"},
      {"'use strict'; for (eval in x);", "error: 'eval' and 'arguments' may not be assigned in strict mode"},
  };
  for (const auto& c : cases) EXPECT_EQ(tree(c.src), c.tree) << c.src;
  // `#x in o` is legal only as a whole with its `in` operator, and that operator is not available
  // here, so #x is left alone and gets its own message. In the consequent of a conditional the
  // operator is back, as the accepting table below shows.
  expect_errors({
      {"class A { #x; m(o) { for (a || #x in o;;); } }", "a private name is not allowed in a for-statement initializer"},
  });
  // Rows that only need to parse, for brackets of various kinds: a default value inside a binding
  // pattern counts as bracketed even though the pattern itself stands in the head. The last row
  // shows that the ban on `for (async of` does not extend to for await.
  expect_parsed({
      "for (function () { x in y };;);",
      "for (class { [x in y]() {} };;);",
      "for (`${x in y}`;;);",
      "for ({[x in y]: 1};;);",
      "for ([x in y];;);",
      "for (var [a = b in c] = d;;);",
      "for (let [a = b in c] of d);",
      "for (x in y ? a in b : c);",
      "class A { #x; m(o) { for (a ? #x in o : 0;;); } }",
      "async function f() { for await (async of x); }",
  });
}

// Automatic semicolon insertion: where a line break ends a statement and
// where it does not.
TEST(EarlyErrors, AutomaticSemicolons) {
  struct Case {
    const char* src;
    const char* tree;
  };
  // A line break ends a statement only if the next token cannot continue it, or after words that
  // must keep their operand on the same line. So `a\n(b)` is a call and `/c/g` two divisions,
  // while return and break stop at the break and `++` moves to y. After `var a` a bracket cannot
  // continue the declaration, so [1] starts a statement. Throw has no form without an operand and
  // fails, and no semicolon is ever inserted in a for head.
  const Case cases[] = {
      {"function f() { return\nx }", "(FunctionDeclaration f (params) (body (Return) (Expression (Identifier x))))"},
      {"a\n(b)", "(Expression (Call (Identifier a) (Identifier b)))"},
      {"x\n++y", "(Expression (Identifier x)) (Expression (Update prefix ++ (Identifier y)))"},
      {"let x = 1\nlet y = 2", "(let (decl x (Number 1))) (let (decl y (Number 2)))"},
      {"var a\n[1].map(f)", "(var (decl a)) (Expression (Call (Member (Array (Number 1)) map) (Identifier f)))"},
      {"a = b\n/c/g", "(Expression (Assign = bare (Identifier a) (Binary / (Binary / (Identifier b) (Identifier c)) (Identifier g))))"},
      {"x\n?.y", "(Expression (Member?. (Identifier x) y))"},
      {"do ; while (0)\nx", "(DoWhile (Empty) (Number 0)) (Expression (Identifier x))"},
      {"do x(); while (y) z();", "(DoWhile (Expression (Call (Identifier x))) (Identifier y)) (Expression (Call (Identifier z)))"},
      {"while (1) { break\nx }", "(While (Number 1) (Block (Break) (Expression (Identifier x))))"},
      {"{ 1\n2 } 3", "(Block (Expression (Number 1)) (Expression (Number 2))) (Expression (Number 3))"},
      {"class A { x = 1\n y = 2 }", "(ClassDeclaration (class A (field x (Number 1)) (field y (Number 2))))"},
      {"throw\nx", "error: throw requires an expression on the same line"},
      {"a = 1 b = 2", "error: expected ';'"},
      {"class A { x = 1 y = 2 }", "error: expected ';'"},
      {"for (a\nb;;);", "error: expected ';' after for-initializer"},
  };
  for (const auto& c : cases) EXPECT_EQ(tree(c.src), c.tree) << c.src;
}

// Errors of this pass point at the construct they judge.
TEST(EarlyErrors, Spans) {
  // Offsets count from 0. "class A { m() { " takes 16 characters and "return " 7 more, so 23 is
  // where `this` starts: the span begins at the whole member expression, not at #y. ASSERT_FALSE
  // ends the test if the parse succeeds, since there would be no error to read.
  auto r = js::parse_program("class A { m() { return this.#y } }");
  ASSERT_FALSE(r);
  EXPECT_EQ(r.error().span.start, 23u);
  r = js::parse_program("x: while (1) { break y; }");
  ASSERT_FALSE(r);
  // The end is exclusive: 15 to 20 covers the five letters of break, and the label y at 21 is left
  // out.
  EXPECT_EQ(r.error().span, (js::Span{15, 20}));
  r = js::parse_program("let a;\nlet a;");
  ASSERT_FALSE(r);
  // The first line and its line break fill offsets 0 to 6 and "let " fills 7 to 10, so 11 is the
  // second a. The error points at the repeated name, neither at its let nor at the first
  // declaration.
  EXPECT_EQ(r.error().span.start, 11u);
}

}  // namespace
