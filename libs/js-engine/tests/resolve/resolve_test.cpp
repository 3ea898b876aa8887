// The resolver's coordinates: for each source, every identifier reference
// in source order with the record distance and position of its binding, or
// "dynamic" (looked up by name at run time) or "global" (no enclosing
// record declares it).
#include <gtest/gtest.h>

#include <algorithm>
#include <string>

#include "js/parser.hpp"
#include "js/resolver.hpp"
#include "front/prepass.hpp"

namespace {

std::string repeat(const std::string& s, size_t n) {
  std::string out;
  out.reserve(s.size() * n);
  for (size_t i = 0; i < n; ++i) out += s;
  return out;
}

// "name[hops,index]", "name:dynamic" or "name:global" per reference, in
// source order, separated by spaces.
std::string coordinates(const std::string& src) {
  auto r = js::parse_program(src);
  if (!r) return "error: " + r.error().message;
  auto trace = js::trace_resolution(*r);
  std::stable_sort(trace.begin(), trace.end(),
                   [](const auto& a, const auto& b) { return a.node->span.start < b.node->span.start; });
  std::string out;
  for (const auto& t : trace) {
    if (!out.empty()) out += ' ';
    out += t.node->name;
    switch (t.how) {
      case js::NameResolution::Slot:
        out += "[" + std::to_string(t.node->slot->hops) + "," + std::to_string(t.node->slot->index) + "]";
        break;
      case js::NameResolution::Dynamic: out += ":dynamic"; break;
      case js::NameResolution::Global: out += ":global"; break;
    }
  }
  return out;
}

struct Case {
  const char* src;
  const char* expected;
};

void check(const Case* begin, const Case* end) {
  for (const Case* c = begin; c != end; ++c) EXPECT_EQ(coordinates(c->src), c->expected) << c->src;
}

TEST(Resolve, FunctionRecords) {
  const Case cases[] = {
      // Parameters, then the body's declarations, then arguments.
      {"function f(a, b) { var c; return a + c }", "a[0,0] c[0,2]"},
      {"const g = (a) => a", "a[0,0]"},
      {"function f(a, a) { a; arguments }", "a[0,0] arguments[0,1]"},
      {"function f(arguments) { arguments }", "arguments[0,0]"},
      {"function f({a, b: [c]}, ...d) { a; c; d; arguments }", "a[0,0] c[0,1] d[0,2] arguments[0,3]"},
      // Every declaration at the top of the body, in statement order; the
      // first occurrence of a name fixes its place.
      {"function f(p) { let l; const k = 1; function h() {} class C {} var p, v; l; k; h; C; p; v }",
       "l[0,1] k[0,2] h[0,3] C[0,4] p[0,0] v[0,5]"},
      // Nested var names are hoisted, labels are looked through.
      {"function f() { if (a) { var x } else while (b) var y; try { var t } catch (e) { var u } finally { var w }"
       " l: for (var i of s) var j; x; y; t; u; w; i; j }",
       "a:global b:global s:global x[0,0] y[0,1] t[0,2] u[0,3] w[0,4] i[0,5] j[0,6]"},
      {"function f() { m: function g() {} g }", "g[0,0]"},
      // A function declared in a nested block belongs to the block only.
      {"function f() { { function h() {} h } h }", "h[0,0] h:global"},
      // The name of a function expression lives in a record of its own,
      // between the enclosing record and the call's.
      {"function outer() { var g = 1; var f = function g() { return g }; f }", "g[1,0] f[0,1]"},
      {"function outer() { var g = 1; return function g(g) { return g } }", "g[0,0]"},
      // Closures count the records in between.
      {"function a(x) { function b(y) { return () => x + y + arguments } }", "x[2,0] y[1,0] arguments[1,1]"},
      {"function f() { { let x = 1; return () => x } }", "x[1,0]"},
      // Declarator patterns are resolved; their defaults see the record.
      {"function f() { var {x = y} = {}, y; }", "y[0,1]"},
      {"function f() { var a, b; [a, b] = [b, a]; ({a} = {b}) }", "a[0,0] b[0,1] b[0,1] a[0,0] a[0,0] b[0,1]"},
      // Object literal members.
      {"function f(v) { return { m() { return v }, [v]: v, get g() { return v }, ...v } }",
       "v[1,0] v[0,0] v[0,0] v[1,0] v[0,0]"},
  };
  check(std::begin(cases), std::end(cases));
}

TEST(Resolve, TopLevelHasNoCoordinates) {
  const Case cases[] = {
      {"var a; function g() {} a; g; undeclared", "a:global g:global undeclared:global"},
      {"let x; x = 1; { let x; x } x", "x:global x[0,0] x:global"},
      {"{ var v; v }", "v:global"},
      {"class C { m() { return C } } C", "C[1,0] C:global"},
  };
  check(std::begin(cases), std::end(cases));
}

TEST(Resolve, BlocksAndCatch) {
  const Case cases[] = {
      // A block without lexical declarations makes no record.
      {"function f() { var v; { v } }", "v[0,0]"},
      // A lexical declaration makes one even when it binds nothing.
      {"function f() { var v; { let [] = []; v } }", "v[1,0]"},
      {"function f() { var v; { class K {} v; K } }", "v[1,0] K[0,0]"},
      // The catch record holds the parameter; a body that declares gets its
      // own record below it.
      {"function f() { try { t } catch (e) { e } }", "t:global e[0,0]"},
      {"function f() { try {} catch (e) { let q; e; q } }", "e[1,0] q[0,0]"},
      {"function f() { try {} catch ({m, n: [o]}) { m; o } }", "m[0,0] o[0,1]"},
      {"function f(e) { try {} catch { e } }", "e[1,0]"},
      {"function f() { try { let a; a } finally { let b; b } }", "a[0,0] b[0,0]"},
  };
  check(std::begin(cases), std::end(cases));
}

TEST(Resolve, Loops) {
  const Case cases[] = {
      // A for statement always has a record; a lexical head binds in it.
      {"function f() { for (let i = 0; i < 3; i++) { i } }", "i[0,0] i[0,0] i[0,0]"},
      {"function f() { for (let i = 0; i < 3; i++) { let z; i } }", "i[0,0] i[0,0] i[1,0]"},
      {"function f() { for (var i = 0; i < 3; i++) i }", "i[1,0] i[1,0] i[1,0]"},
      {"function f(n) { for (;;) n }", "n[1,0]"},
      // A let or const head: the iterated expression already sees it.
      {"function f(xs) { for (let x of x) x; for (const k in xs) k }", "x[0,0] x[0,0] xs[1,0] k[0,0]"},
      // Other heads: the iterated expression is outside the loop's record.
      {"function f(xs) { for (var x of xs) { x } }", "xs[0,0] x[1,1]"},
      {"function f(xs) { var y; for (y of xs) y }", "y[1,1] xs[0,0] y[1,1]"},
      {"function f(xs) { var o = {}; for (o.p in xs) o }", "o[1,1] xs[0,0] o[1,1]"},
      {"function f(xs) { var a, b; for ({a, q: [b = a]} of xs) b }", "a[1,1] b[1,2] a[1,1] xs[0,0] b[1,2]"},
      // Defaults and keys inside a declared head are resolved by name.
      {"function f(xs, d) { for (const {a = d} of xs) a }", "d:dynamic xs[1,0] a[0,0]"},
      {"function f(xs) { for (var [a = xs] of xs) a }", "xs:dynamic xs[0,0] a[1,1]"},
      // A using head is lexical: the iterated expression sees its names.
      {"function f(r, xs) { for (using r of xs) { r } for (using q of r) q }", "xs[1,1] r[0,0] r[1,0] q[0,0]"},
      {"function f() { { using u = g(); u } }", "g:global u[0,0]"},
  };
  check(std::begin(cases), std::end(cases));
}

TEST(Resolve, Switch) {
  const Case cases[] = {
      {"function f(d) { switch (d) { case a: let k; k; break; default: function h() {} h; d } d }",
       "d[0,0] a:global k[0,0] h[0,1] d[1,0] d[0,0]"},
      // The clauses' record exists even when nothing is declared.
      {"function f(d) { switch (d) { case 1: d } }", "d[0,0] d[1,0]"},
  };
  check(std::begin(cases), std::end(cases));
}

TEST(Resolve, NotResolvableScopes) {
  const Case cases[] = {
      // Parameter lists, and everything nested in them.
      {"function f(a = b) { var b }", "b:dynamic"},
      {"function f(a, b = a, c = () => a) { a }", "a:dynamic a:dynamic a[0,0]"},
      {"function f({[k]: v = w}) { v }", "k:dynamic w:dynamic v[0,0]"},
      // Generator and async bodies, and everything nested in them.
      {"function* g() { var v; v } async function h() { var v; v }", "v:dynamic v:dynamic"},
      {"function* g() { function h() { var q; q } }", "q:dynamic"},
      {"function f() { var v; return async () => v }", "v:dynamic"},
      {"class A { async m() { m } *n() { n } o() { o } }", "m:dynamic n:dynamic o:global"},
      // A with body, and functions made inside it, even when an enclosing
      // function declares the name.
      {"function f(x, o) { with (o) { x; (function () { return x })() } x }", "o[0,1] x:dynamic x:dynamic x[0,0]"},
      {"function f(x) { with (x) x; { let y; with (y) {} y } }", "x[0,0] x:dynamic y[0,0] y[0,0]"},
      // There is no direct eval (the engine runs no dynamic code): a call of
      // eval is an ordinary call and its function stays resolvable.
      {"function f(x) { eval('x = 1'); return x }", "eval:global x[0,0]"},
  };
  check(std::begin(cases), std::end(cases));
}

TEST(Resolve, Classes) {
  const Case cases[] = {
      // The heritage is outside the class's record; methods see the name.
      {"function f(B) { class C extends B { m(p) { return C + p + B } } C }", "B[0,0] C[1,0] p[0,0] B[2,0] C[0,1]"},
      // Keys, fields and static blocks are resolved by name.
      {"function f(k) { class C { [k]() {} static s = C; [k] = k; static { C } get [k]() { return k } } }",
       "k:dynamic C:dynamic k:dynamic k:dynamic C:dynamic k:dynamic k[2,0]"},
      // An anonymous class has no record of its own.
      {"function f() { var v; return class { m() { return v } } }", "v[1,0]"},
      {"function f() { return class N { m() { return N } } }", "N[1,0]"},
      // An accessor's function: a method's record.
      {"function f() { class A { get g() { return g } set s(v) { v; arguments } } }", "g:global v[0,0] arguments[0,1]"},
      {"function f() { class A { constructor(x) { x; A } } }", "x[0,0] A[1,0]"},
  };
  check(std::begin(cases), std::end(cases));
}

TEST(Resolve, SlotsCarryTheKeyOfTheirName) {
  auto r = js::parse_program("function f(alpha, beta) { var gamma; return () => alpha + beta + gamma + arguments }");
  ASSERT_TRUE(r);
  auto trace = js::trace_resolution(*r);
  ASSERT_EQ(trace.size(), 4u);
  for (const auto& t : trace) {
    ASSERT_EQ(t.how, js::NameResolution::Slot) << t.node->name;
    EXPECT_EQ(t.node->slot->key, js::binding_key(t.node->name)) << t.node->name;
  }
  EXPECT_NE(js::binding_key("alpha"), js::binding_key("beta"));
  EXPECT_NE(js::binding_key(""), js::binding_key("a"));
}

TEST(Resolve, SlotsNameTheConstructOfTheirRecord) {
  auto r = js::parse_program(
      "function f(p) { { let b; for (let i of p) try {} catch (e) { switch (e) { case 1: let s; "
      "return function n() { return () => p + b + i + e + s + n } } } } }");
  ASSERT_TRUE(r);
  auto& f = r->statements[0]->as<js::FunctionDeclarationStmt>();
  auto& block = f.body[0]->as<js::BlockStmt>();
  auto& loop = block.body[1]->as<js::ForOfStmt>();
  auto& t = loop.body->as<js::TryStmt>();
  auto& sw = (*t.handler)[0]->as<js::SwitchStmt>();
  auto& n = sw.cases[0].body[1]->as<js::ReturnStmt>().argument->as<js::FunctionExpr>();
  const void* expected[] = {&f.body, &block.body, &loop, &t, &sw, &n};
  auto trace = js::trace_resolution(*r);
  ASSERT_EQ(trace.size(), 8u);  // p (right of the loop), e (discriminant), then the six in the arrow
  EXPECT_EQ(trace[0].node->name, "p");
  EXPECT_EQ(trace[0].node->slot->scope, &f.body);
  EXPECT_EQ(trace[1].node->name, "e");
  EXPECT_EQ(trace[1].node->slot->scope, &t);
  for (size_t i = 0; i < 6; ++i) {
    const auto& id = *trace[2 + i].node;
    ASSERT_TRUE(id.slot) << id.name;
    EXPECT_EQ(id.slot->scope, expected[i]) << id.name;
    EXPECT_EQ(id.slot->key, js::binding_key(id.name)) << id.name;
  }
}

TEST(Resolve, ParseProgramResolvesAndRerunsAgree) {
  const std::string src = "function f(a) { with (a) { a } { let b; return () => a + b } }";
  auto r = js::parse_program(src);
  ASSERT_TRUE(r);
  // parse_program already wrote the slots; a second run leaves them alone.
  const std::string tree = js::dump_program(*r, false);
  EXPECT_NE(tree.find("(Identifier b [1,0])"), std::string::npos) << tree;
  EXPECT_EQ(js::dump_scopes(*r), "a 22..23 [0,0]\na 27..28 dynamic\na 53..54 [2,0]\nb 57..58 [1,0]\n");
  EXPECT_EQ(js::dump_program(*r, false), tree);
}

// Which function bodies name `arguments`: the body of the first statement
// (a function declaration) of each source, and of the function nested in it.
TEST(Resolve, BodiesThatNameArguments) {
  struct Row {
    const char* src;
    bool outer;
    bool inner;
  };
  const Row rows[] = {
      {"function f(a) { return a; }", false, false},
      {"function f() { return arguments.length; }", true, false},
      {"function f(a = arguments[0]) {}", true, false},
      {"function f(a = () => arguments) {}", true, false},
      {"function f() { return () => () => arguments; }", true, false},
      {"function f() { return function g() { return arguments; }; }", false, true},
      {"function f() { return { arguments }; }", true, false},
      {"function f() { return typeof arguments; }", true, false},
      {"function f(o) { with (o) { arguments; } }", true, false},
      {"function f() { return `${arguments[0]}`; }", true, false},
      {"function f() { class C { [arguments[0]]() {} } }", true, false},
      {"function f() { return { m() { return arguments; } }; }", false, true},
      {"function f() { return { get x() { return arguments; } }; }", false, true},
      {"function f() { return argu\\u006dents; }", true, false},
      {"function f() { return o.arguments + 'arguments'; }", false, false},
      {"function* f() { yield arguments; }", true, false},
      {"async function f() { await arguments; }", true, false},
  };
  for (const Row& row : rows) {
    auto r = js::parse_program(row.src);
    ASSERT_TRUE(r) << row.src;
    ASSERT_TRUE(r->bodies) << row.src;
    const auto& f = r->statements.front()->as<js::FunctionDeclarationStmt>();
    EXPECT_TRUE(r->bodies->walked.contains(&f.body)) << row.src;
    EXPECT_EQ(r->bodies->naming_arguments.contains(&f.body), row.outer) << row.src;
    // Every other walked body is the nested function's.
    bool inner = false;
    for (const void* b : r->bodies->naming_arguments) inner = inner || b != &f.body;
    EXPECT_EQ(inner, row.inner) << row.src;
  }
}

TEST(Resolve, HostileShapesStayBoundedAndLinear) {
  const size_t n = 200'000;
  // A loop-built chain deeper than any native stack would allow.
  {
    auto r = js::parse_program("function f(a) { return " + repeat("a + ", n) + "a }");
    ASSERT_TRUE(r);
    auto trace = js::trace_resolution(*r);
    ASSERT_EQ(trace.size(), n + 1);
    for (const auto& t : trace) ASSERT_TRUE(t.node->slot && t.node->slot->hops == 0 && t.node->slot->index == 0);
  }
  // One huge record and many references to it.
  {
    std::string src = "function f() {";
    for (size_t i = 0; i < 50'000; ++i) src += " var v" + std::to_string(i) + ";";
    src += repeat(" v49999;", 50'000) + " }";
    auto r = js::parse_program(src);
    ASSERT_TRUE(r);
    auto trace = js::trace_resolution(*r);
    ASSERT_EQ(trace.size(), 50'000u);
    EXPECT_EQ(trace.back().node->slot->index, 49'999u);
  }
  // Many open records and references that pass through all of them.
  {
    const size_t depth = 400;
    std::string src = "function f(g) {" + repeat("{ let x;", depth) + repeat(" g;", 50'000) + repeat("}", depth) + "}";
    auto r = js::parse_program(src);
    ASSERT_TRUE(r) << r.error().message;
    auto trace = js::trace_resolution(*r);
    ASSERT_EQ(trace.size(), 50'000u);
    EXPECT_EQ(trace.front().node->slot->hops, depth);
  }
}

}  // namespace

// A reference no enclosing record binds carries the global tag, which no
// record has, outside code resolved by name; a class heritage's references
// carry none, as the class's record holds its name there.
TEST(Resolve, GlobalReferencesAreTaggedOutsideHeritages) {
  auto r = js::parse_program(
      "let t = g; function f(p) { h = p; return () => q + t } with (o) { w }"
      " var C = class K extends (K, B) { m() { return K + u } }; class D extends E {}"
      " function* gen() { y }");
  ASSERT_TRUE(r);
  std::string tagged, untagged;
  for (const auto& t : js::trace_resolution(*r)) {
    std::string& out = t.node->slot && t.node->slot->scope == &js::prepass::kGlobalScope ? tagged : untagged;
    if (t.how != js::NameResolution::Slot) out += t.node->name + " ";
    if (t.node->slot && t.node->slot->scope == &js::prepass::kGlobalScope) {
      EXPECT_EQ(t.node->slot->key, js::binding_key(t.node->name)) << t.node->name;
    }
  }
  EXPECT_EQ(tagged, "g h q t o u ");
  EXPECT_EQ(untagged, "w K B E y ");
}
