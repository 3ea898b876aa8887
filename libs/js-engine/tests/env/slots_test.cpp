// Identifier references that the resolver placed are served through their
// coordinates; everything else (globals, `with` bodies, coordinates that do
// not land on the binding meant) is looked up by name with the same result.
#include <gtest/gtest.h>

#include <initializer_list>
#include <string>

#include "front/prepass.hpp"
#include "interp/eval_internal.hpp"
#include "js/engine.hpp"
#include "js/parser.hpp"
#include "js/resolver.hpp"

namespace js {
namespace {

struct Counted {
  std::string outcome;
  uint64_t hits = 0;
  uint64_t lookups = 0;
  uint64_t steps = 0;
  uint64_t target_hits = 0;
  // Calls that took a parked record (see EnvArena::add_parked).
  uint64_t parked_reuses = 0;
};

// Takes the resolver's places off declarator targets: the global numbers
// and the coordinates, in program-level code and in the functions the
// tests' scripts declare or pass around (declarations, and function
// expressions in initialisers, returns, calls and assignments).
void untag_pattern(Pattern* p) {
  if (!p) return;
  p->global_ref = Pattern::kNotGlobal;
  p->slot.reset();
  for (auto& e : p->elements)
    if (e) untag_pattern(e->target);
  untag_pattern(p->rest);
  for (auto& pp : p->properties) untag_pattern(pp.target);
}
void untag_declarators(const std::vector<Stmt*>& list);
void untag_declarators(Stmt* s);
void untag_expr(Expr* e) {
  if (!e) return;
  switch (e->kind) {
    case ExprKind::Function: untag_declarators(e->as<FunctionExpr>().body); break;
    case ExprKind::Call:
      untag_expr(e->as<CallExpr>().callee);
      for (Expr* a : e->as<CallExpr>().args) untag_expr(a);
      break;
    case ExprKind::Assign: untag_expr(e->as<AssignExpr>().value); break;
    default: break;
  }
}
void untag_declarators(Stmt* s) {
  if (!s) return;
  auto untag = [](const std::vector<VarDeclarator>& ds) {
    for (const auto& d : ds) {
      untag_pattern(d.target);
      untag_expr(d.init);
    }
  };
  switch (s->kind) {
    case StmtKind::VariableDeclaration: untag(s->as<VariableDeclarationStmt>().declarators); break;
    case StmtKind::FunctionDeclaration: untag_declarators(s->as<FunctionDeclarationStmt>().body); break;
    case StmtKind::Expression: untag_expr(s->as<ExpressionStmt>().expr); break;
    case StmtKind::Return: untag_expr(s->as<ReturnStmt>().argument); break;
    case StmtKind::Block: untag_declarators(s->as<BlockStmt>().body); break;
    case StmtKind::If:
      untag_declarators(s->as<IfStmt>().consequent);
      untag_declarators(s->as<IfStmt>().alternate);
      break;
    case StmtKind::While: untag_declarators(s->as<WhileStmt>().body); break;
    case StmtKind::DoWhile: untag_declarators(s->as<DoWhileStmt>().body); break;
    case StmtKind::With: untag_declarators(s->as<WithStmt>().body); break;
    case StmtKind::ForIn: untag_declarators(s->as<ForInStmt>().body); break;
    case StmtKind::ForOf: untag_declarators(s->as<ForOfStmt>().body); break;
    case StmtKind::For: {
      const auto& f = s->as<ForStmt>();
      if (f.init) untag(f.init->declarators);
      untag_declarators(f.body);
      break;
    }
    case StmtKind::Try: {
      const auto& t = s->as<TryStmt>();
      untag_declarators(t.block);
      if (t.handler) untag_declarators(*t.handler);
      if (t.finalizer) untag_declarators(*t.finalizer);
      break;
    }
    case StmtKind::Labeled: untag_declarators(s->as<LabeledStmt>().body); break;
    case StmtKind::Switch:
      for (const auto& c : s->as<SwitchStmt>().cases) untag_declarators(c.body);
      break;
    default: break;
  }
}
void untag_declarators(const std::vector<Stmt*>& list) {
  for (Stmt* s : list) untag_declarators(s);
}

// Runs a script as run_program does, keeping the evaluator to read its
// counters; `untagged` first takes the resolver's global tags off, so that
// every global name is found by the walk outward through the records, and
// `locals_by_name` the coordinates of every other reference. A nonzero
// `max_steps` is the run's step ceiling; `quick` off runs loops and
// statement lists through eval alone; `parking` and `quick_bodies` set the
// evaluator's switches of those names.
Counted run_counted(std::string_view source, bool untagged = false, bool locals_by_name = false,
                    uint64_t max_steps = 0, bool parking = true, bool quick = true, bool quick_bodies = true,
                    uint64_t max_storage = 0) {
  auto program = parse_program(source);
  if (!program) return {syntax_error_text(program.error())};
  if (untagged) {
    for (const auto& t : trace_resolution(*program))
      if (t.node->slot && t.node->slot->scope == &prepass::kGlobalScope)
        const_cast<IdentifierExpr*>(t.node)->slot.reset();
    untag_declarators(program->statements);
  }
  if (locals_by_name)
    for (const auto& t : trace_resolution(*program))
      if (t.node->slot && t.node->slot->scope != &prepass::kGlobalScope)
        const_cast<IdentifierExpr*>(t.node)->slot.reset();
  Interp interp = new_interpreter();
  if (max_steps) interp.max_steps = max_steps;
  if (max_storage) interp.max_storage_bytes = max_storage;
  Evaluator ev(interp);
  ev.envs.parking = parking;
  ev.quick_paths = quick;
  ev.quick_bodies = quick_bodies;
  CurrentEvaluator current(ev);
  char base;
  ev.limit_stack(&base, size_t{64} << 20);
  ev.strict = program->strict;
  ev.bodies = program->bodies.get();
  EnvRecord global;
  global.is_global = true;
  ev.envs.push_back(std::move(global));
  ev.hoist_vars(program->statements, 0);
  auto fail = [&](const EngineError& e) {
    return Counted{display_outcome(e), ev.slot_hits, ev.name_lookups, interp.steps, ev.target_hits,
                   ev.envs.parked_reuses};
  };
  if (auto r = ev.instantiate_lexical(program->statements, 0); !r) return fail(r.error());
  if (auto r = ev.instantiate_functions(program->statements, 0, true); !r) return fail(r.error());
  JsValue last = JsValue::undefined();
  for (const Stmt* s : program->statements) {
    StmtResult o = ev.exec(*s, 0);
    if (!o) return fail(o.error());
    if (o->kind == Outcome::Kind::Normal && !o->value.is_empty()) last = o->value;
  }
  return {display_value(last), ev.slot_hits, ev.name_lookups, interp.steps, ev.target_hits, ev.envs.parked_reuses};
}

// A run through the resolver's tags and coordinates ends as the run by the
// walk does, with the same steps and name look-ups; the tagged run is
// returned.
Counted expect_same_as_walk(std::string_view source) {
  Counted tagged = run_counted(source);
  Counted walked = run_counted(source, true);
  EXPECT_EQ(tagged.outcome, walked.outcome) << source;
  EXPECT_EQ(tagged.steps, walked.steps) << source;
  EXPECT_EQ(tagged.lookups, walked.lookups) << source;
  return tagged;
}

struct Case {
  const char* what;
  const char* source;
  const char* outcome;
  uint64_t most_lookups;  // name lookups allowed: the program-level names
};

TEST(EnvSlots, ResolvedReferencesTakeTheFastPath) {
  const Case cases[] = {
      {"closure", "function counter() { let n = 0; return function () { n = n + 1; return n; }; }\n"
                  "let c = counter(); c(); c(); c();",
       "3", 5},
      {"loops", "function f() { let s = 0; for (let i = 0; i < 10; i++) { s += i; }\n"
                "  for (const k of [1, 2, 3]) s += k; for (var j in {a: 1, b: 2}) s += j.length;\n"
                "  let w = 0; while (w < 3) { let d = w; w = d + 1; } return s + w; }\nf();",
       "56", 1},
      {"block, switch and inner function", "function g(x) { { let y = x * 2; function h() { return y + 1; }\n"
                                           "  switch (x) { case 1: let z = h(); return z; } } return 0; }\ng(1);",
       "3", 1},
      {"catch", "function t() { try { throw 7; } catch (e) { let q = e + 1; return q; } finally { let r = 1; r++; } }\n"
                "t();",
       "8", 1},
      {"classes", "class A { constructor(v) { this.v = v; } get() { return this.v; } }\n"
                  "function mk() { class B extends A { twice() { const k = 2; return B.name + this.get() * k; } }\n"
                  "  return new B(21).twice(); }\nmk();",
       "B42", 2},
      {"named function expression", "const fact = function f(n) { return n <= 1 ? 1 : n * f(n - 1); }; fact(5);",
       "120", 1},
      {"parameters and arguments", "function a(p, q) { var r = p + q; return arguments.length * 100 + r; } a(1, 2, 3);",
       "303", 1},
      {"arrow", "function o(x) { const add = (y) => x + y; return add(1) + add(2); } o(10);", "23", 1},
      // A call whose code never names `arguments` binds none: the names the
      // resolver numbered past it are still found through their coordinates.
      {"names past an unbound arguments", "function p(x, y) { var s = x; let t = y; function q() { return s + t; }\n"
                                          "  class K {} return q() + s + t + (K ? 1 : 0); } p(1, 2);",
       "7", 1},
      {"arguments named only in an arrow", "function r(x) { var v = x; const n = () => arguments.length; return n() + v; }\n"
                                           "r(5, 6);",
       "7", 1},
      // Bodies that declare vars only: the record is numbered as it is made,
      // a var that repeats a parameter or another var binding nothing new.
      {"vars only", "function v(a, b) { var s = a, t; var a, s; t = s + b; return function () { return s + t + a; }; }\n"
                    "v(1, 2)();",
       "5", 1},
      {"vars and arguments", "function w(a) { var n = arguments.length; var a; return n + a + arguments[1]; } w(4, 5);",
       "11", 1},
      {"vars in an arrow", "const u = (x) => { var y = x * 2; return y + x; }; u(3);", "9", 1},
      // Deep reads from one record, again and again (remembered from the
      // second walk on), and once from many records.
      {"deep reads", "function d0() { let a = 1; return function () { return function () { return function () {\n"
                     "  return function () { let s = 0; for (let i = 0; i < 5; i++) s += a; return s; }; }; }; }; }\n"
                     "function go() { let f = d0()()()(); let t = 0; for (let j = 0; j < 5; j++) t += f(); return t; }\n"
                     "go();",
       "25", 2},
  };
  for (const Case& c : cases) {
    Counted r = run_counted(c.source);
    EXPECT_EQ(r.outcome, c.outcome) << c.what;
    EXPECT_GT(r.hits, 0u) << c.what;
    EXPECT_LE(r.lookups, c.most_lookups) << c.what << ": " << r.hits << " hits, " << r.lookups << " lookups";
  }
}

TEST(EnvSlots, ErrorsThroughCoordinatesMatchTheLookupByName) {
  const Case cases[] = {
      {"dead zone read", "function z() { try { q; } catch (e) { return e.message; } let q = 1; } z();",
       "Cannot access 'q' before initialization", 1},
      {"dead zone write", "function z() { try { q = 2; } catch (e) { return e.message; } let q = 1; } z();",
       "Cannot access 'q' before initialization", 1},
      {"constant", "function k() { const c = 1; try { c = 2; } catch (e) { return e.message; } } k();",
       "Assignment to constant variable 'c'", 1},
  };
  for (const Case& c : cases) {
    Counted r = run_counted(c.source);
    EXPECT_EQ(r.outcome, c.outcome) << c.what;
    EXPECT_GT(r.hits, 0u) << c.what;
  }
}

TEST(EnvSlots, WithBodiesAndGlobalsGoByName) {
  Counted w = run_counted("function w() { let x = 1; with ({x: 2}) { x; return x; } } w();");
  EXPECT_EQ(w.outcome, "2");
  EXPECT_EQ(w.hits, 0u);

  Counted g = run_counted("var a = 1; let b = 2; a = a + b; a;");
  EXPECT_EQ(g.outcome, "3");
  EXPECT_EQ(g.hits, 0u);
  EXPECT_GT(g.lookups, 0u);
}

// Global names read and written through the resolver's tag give what the
// walk outward gives, with the same steps: global object properties (data,
// accessors, read-only, made by assignment, deleted), the global record's
// `let` and `const` (dead zone, shadowing a property), undeclared names.
TEST(EnvSlots, GlobalNamesChargeWhatTheWalkCharges) {
  const char* sources[] = {
      "var s = 0; for (var i = 0; i < 50; i++) { s = s + i; s += i; } s;",
      "function fib(n) { return n < 2 ? n : fib(n - 1) + fib(n - 2); } fib(10);",
      "var t = 0; function f() { for (let k = 0; k < 9; k++) t += k; return t; } f() + f();",
      "let l = 1; const c = 2; globalThis.l = 'p'; function g() { l++; return l + c + globalThis.l; } g() + g();",
      "function z() { return q; } try { z(); } catch (e) { e.message; } let q = 1; z();",
      "function w() { c2 = 1; } const c2 = 0; try { w(); } catch (e) { e.message; }",
      "var n = 0; Object.defineProperty(globalThis, 'acc', {get() { return ++n; }, set(v) { n += v; },"
      " configurable: true}); function a() { acc += 10; acc++; return acc; } a() + a();",
      "Object.defineProperty(globalThis, 'ro', {value: 1, writable: false}); function r() { ro = 2; ro++; return ro; }"
      " r();",
      "function m() { made = (typeof made === 'number' ? made : 0) + 1; return made; } m(); m();"
      " delete globalThis.made; m();",
      "function u() { return typeof nope + (function () { try { return nope; } catch (e) { return e.message; } })(); }"
      " u();",
      "'use strict'; function v() { try { undeclared = 1; } catch (e) { return e.message; } } v();",
      "var long_name_of_a_global_variable_that_goes_on = 1; function x() {"
      " return long_name_of_a_global_variable_that_goes_on++; } x() + x();",
      // Updates, compound assignments and named reads through a global
      // name, served where the name's site finds it: numbers, then values
      // that are not (a string, a BigInt, undefined), a constant, a
      // read-only property, a base whose property turns into an accessor or
      // that stops being an object, an array, a proxy, a built-in global;
      // the completion values of expression statements among others.
      "var u = 0; let v = 10; for (var i = 0; i < 9; i++) { u++; ++u; u--; v--; --v; u -= 2; v *= 1; u %= 5;"
      " v **= 1; u |= 0; u >>>= 0; v /= 1; } [u, v];",
      "var s = '5'; s++; let b = 1n; b++; b += 2n; var n; n++; var q = 'a'; q += 1; q -= 1; [s, b, n, q];",
      "const k = 1; function up() { try { k++; } catch (e) { return e.message; } } up() + up() + k;",
      "Object.defineProperty(globalThis, 'fixed', {value: 1, writable: false}); fixed++; fixed += 1; ++fixed;"
      " fixed;",
      "var o = {x: 1, y: 2}; var t = 0; for (var i = 0; i < 6; i++) { t += o.x + o.y; o.x = o.y + i;"
      " if (i === 2) Object.defineProperty(o, 'y', {get() { return 7; }}); if (i === 4) o = 'str'; }"
      " [t, o.length, o.x];",
      "var a = [1, 2, 3]; var p = new Proxy({x: 1}, {get(t, k) { return k === 'x' ? 9 : undefined; }}); var c = 0;"
      " for (var i = 0; i < 4; i++) c += a.length + p.x + Math.PI; c;",
      "var z = 1; z; ; var y; if (z) { z = 2; } z = z + 1; z; y;",
      // Declarators: a global var stored again and again, as a property
      // made read-only, the global object's read-only ones, deleted; vars in
      // blocks, loops, labels, switch and try at program level; a catch
      // parameter a var repeats stays the parameter's; strict code.
      "var t = 0; for (var i = 0; i < 20; i++) { var f = i * 2; t += f; } t + f;",
      "var s = 0; for (var k = 0; k < 3; k++) { var o = {x: k}; s += o.x; }"
      " Object.defineProperty(globalThis, 'o', {value: 7, writable: false}); var o = 8; s + o;",
      "for (var r = 0; r < 3; r++) { var NaN = r; var undefined = r; var Infinity = 1; } [NaN, undefined, Infinity];",
      "var d = 1; delete globalThis.d; var d = 2; d = 3; var d = 4; globalThis.d + d;",
      "var w = 1; let z = 2; { var w = z + 1; } lbl: for (;;) { var w = w + 1; break lbl; } w + z;",
      "switch (1) { case 1: var c = 5; } try { var e2 = c; throw 0; } catch (e2) { var e2 = 9; } finally {"
      " var h = e2; } e2 + h + c;",
      "'use strict'; var q = 1; for (var r = 0; r < 5; r++) { var q = q + r; } try { var NaN = 1; } catch (e) {"
      " q += e.message; } q;",
      // The global record's own names, read and written again and again
      // from the place each reference remembers: a loop's `let`, many
      // bindings (an indexed record), the dead zone, a constant, a `let`
      // beside a same-named property of the global object, a class.
      "let t = 0; for (let i = 0; i < 30; i++) { let j = i * 2; t += j; } t;",
      "let a0 = 0, a1 = 1, a2 = 2, a3 = 3, a4 = 4, a5 = 5, a6 = 6, a7 = 7, a8 = 8, a9 = 9, a10 = 10, a11 = 11,"
      " a12 = 12, a13 = 13; function f() { a13++; return a0 + a7 + a13; } let s = 0;"
      " for (var i = 0; i < 5; i++) s += f(); s + a13;",
      "function r() { return late; } var m; for (var i = 0; i < 3; i++) try { r(); } catch (e) { m = e.message; }"
      " let late = 2; m + r() + r();",
      "const k = 1; function w() { try { k = 2; } catch (e) { return e.message; } } w() + w() + k;",
      "globalThis.sh = 'prop'; let sh = 'lex'; function g() { sh = sh + '!'; return sh + globalThis.sh; }"
      " g() + g();",
      "class C { constructor(v) { this.v = v; } } function mk(v) { return new C(v).v; } let n = 0;"
      " for (let i = 0; i < 4; i++) n += mk(i); n;",
  };
  for (const char* source : sources) EXPECT_GT(expect_same_as_walk(source).lookups, 0u) << source;
}

// Local names read and written through their coordinates in place, and
// operators worked out in place over numbers, charge what the general path
// charges: each script runs resolved and with its local coordinates taken
// off (each local name then found by name, each operand by eval), with the
// same outcome and steps, also when the step ceiling stops it partway.
TEST(EnvSlots, InPlaceOperandsChargeWhatTheGeneralPathCharges) {
  const char* sources[] = {
      "function fib(n) { return n < 2 ? n : fib(n - 1) + fib(n - 2); } fib(12);",
      "function counter() { var c = 0; return function () { c = c + 1; return c; }; } var t = 0;"
      " for (var i = 0; i < 20; i++) { var f = counter(); f(); t += f(); } t;",
      // Every operator, over numbers and over other kinds, a literal on either side.
      "function ops(a, b) { return [a + b, a - b, a * b, a / b, a % b, a < b, a > b, a <= b, a >= b, a == b,"
      " a != b, a === b, a !== b, a & b, a | b, a ^ b, a << b, a >> b, a >>> b, a ** b, 1 + a, b - 2, 3 < 4,"
      " (a + 1) * (b - 1), a + (b + 1)]; }"
      " [ops(7, 2), ops('7', 2), ops(7, '2'), ops(NaN, 0), ops(-0, 0), ops(1n, 2n), ops(true, null),"
      " ops({valueOf() { return 5; }}, 3), ops(undefined, 1)].join();",
      // Closures one to five records out; conditionals over each kind of test.
      "function o(a) { let b = a + 1; return function (c) { const d = b * c; return function (e) {"
      " return function () { return function () { return a + b + c + d + e; }; }; }; }; } o(1)(2)(3)()();",
      "function t(x) { return (x ? 'y' : 'n') + (x < 3 ? 1 : 2) + (x === 'a' ? 3 : 4) + (x == null ? 5 : 6); }"
      " [t(0), t(1), t(''), t('a'), t(null), t(5), t(NaN), t({})].join();",
      // The dead zone, constants, arguments, a function expression's own name.
      "function z() { try { return q + 1; } catch (e) { return e.message; } let q = 1; } z();",
      "function k() { const c = 1; try { c = 2; } catch (e) { return e.message + c; } } k();",
      "function a(p) { var s = arguments; p = 5; return s[0] + p + arguments.length; } a(1, 2);",
      "function u(p) { return arguments.length + p; } u(4, 5, 6);",
      "var g = function self(n) { self = 3; return n > 0 ? self(n - 1) + n : typeof self; }; g(3);",
      "'use strict'; var h = function self(n) { try { self = 3; } catch (e) { return e.message; } }; h(1);",
      // Calls with operands as arguments, and a with body.
      "function add(a, b, c, d) { return a + b + c + d; } function m(x) { return add(x, x + 1, 2, x * x); }"
      " m(3) + m('s');",
      "function w(x) { let y = x + 2; with ({x: 10}) { return x + y; } } w(1);",
  };
  for (const char* source : sources) {
    Counted resolved = run_counted(source);
    Counted named = run_counted(source, false, true);
    EXPECT_EQ(resolved.outcome, named.outcome) << source;
    EXPECT_EQ(resolved.steps, named.steps) << source;
    EXPECT_GT(resolved.hits, 0u) << source;
    EXPECT_EQ(named.hits, 0u) << source;
    for (uint64_t ceiling : {40u, 333u}) {
      Counted cut = run_counted(source, false, false, ceiling);
      Counted cut_named = run_counted(source, false, true, ceiling);
      EXPECT_EQ(cut.outcome, cut_named.outcome) << source << " at " << ceiling;
      EXPECT_EQ(cut.steps, cut_named.steps) << source << " at " << ceiling;
    }
  }
  Counted stopped = run_counted(sources[0], false, false, 333);
  EXPECT_NE(stopped.outcome.find("step limit exceeded"), std::string::npos) << stopped.outcome;
}

// A script answers and charges as it does with the switches `quick` and
// `quick_bodies` as given, whole and cut at each of `ceilings`.
void expect_alike(const char* source, bool quick, bool quick_bodies, std::initializer_list<uint64_t> ceilings) {
  Counted all = run_counted(source);
  Counted other_all = run_counted(source, false, false, 0, true, quick, quick_bodies);
  EXPECT_EQ(all.outcome, other_all.outcome) << source;
  EXPECT_EQ(all.steps, other_all.steps) << source;
  for (uint64_t ceiling : ceilings) {
    Counted cut = run_counted(source, false, false, ceiling);
    Counted other = run_counted(source, false, false, ceiling, true, quick, quick_bodies);
    EXPECT_EQ(cut.outcome, other.outcome) << source << " at " << ceiling;
    EXPECT_EQ(cut.steps, other.steps) << source << " at " << ceiling;
  }
}

// A script run with the evaluator's quick paths answers and charges as it
// does through eval alone and by the walk outward, whole and cut at each of
// `ceilings`.
void expect_quick_as_general(const char* source, std::initializer_list<uint64_t> ceilings) {
  Counted quick = run_counted(source);
  Counted walked = run_counted(source, true, true, 0, true, false);
  EXPECT_EQ(quick.outcome, walked.outcome) << source;
  EXPECT_EQ(quick.steps, walked.steps) << source;
  expect_alike(source, false, true, ceilings);
}

// Loops and statement lists that evaluate their expressions in place
// (names, operators, assignments and updates of names) answer and charge
// as eval does, also when the step ceiling stops them partway and when a
// global name changes under the loop: made an accessor, deleted, made
// read-only, or made by a sloppy write; operands that are not numbers
// convert as eval converts them.
TEST(EnvSlots, PlainLoopBodiesChargeWhatEvalCharges) {
  const char* sources[] = {
      "var s = 0; for (var i = 0; i < 30; i++) { s = s + i; s += 1; } let t = 0;"
      " for (let j = 0; j < 30; j++) { t = t + j * 2; t -= 1; } var w = 9; while (w > 0) w--; [s, t, w];",
      "globalThis.g = 1; var n = 0; for (var k = 0; k < 20; k++) { g = g + 1; ++g; made = k + n; n++; }"
      " [g, made, n];",
      "globalThis.a = 0; var log = []; for (var i = 0; i < 12; i++) { a = a + 1; a++;"
      " i === 4 ? Object.defineProperty(globalThis, 'a', { get() { log.push('g'); return 7; },"
      " set(v) { log.push(v); }, configurable: true }) : 0; } log.join() + a;",
      "globalThis.d = 1; var i = 0; try { for (; i < 9; i++) { d = d + 1; i === 3 ? delete globalThis.d : 0; } }"
      " catch (e) { i + e.name; }",
      "globalThis.f = 1; for (var r = 0; r < 9; r++) { f = f + 1; r === 2 ? Object.defineProperty(globalThis, 'f',"
      " { writable: false }) : 0; f++; } f;",
      "var o = { valueOf() { return 4; } }, out = ''; for (var x = '1'; x < o; x++) { out = out + x; out += o; }"
      " var b = 1n; for (var c = 0n; c < 5n; c++) b = b * 2n + c; var u; u++; out + b + u;",
      "var bad = { valueOf() { throw new TypeError('no'); } }, seen = 0;"
      " try { for (var e = 0; e < 9; e++) { seen++; e === 5 ? seen = seen + bad : 0; } } catch (x) { seen; }",
      "var m = 0; do { m = m + 1; if (m < 3) m += 1; } while (m < 20); m;",
      // A global lexical read before its declaration, a function's own var
      // of a global's name, a block's name shadowing a global inside the loop.
      "var got = 0; try { for (var i = 0; i < 3; i++) got = q + i; } catch (e) { got = e.name; } let q = 1; got;",
      "var s = 0; function f() { var s = 5; for (var i = 0; i < 4; i++) s = s + i; return s; } f() + s;",
      "var v = 1, w = 0; for (var i = 0; i < 5; i++) { { let v = i * 3; w = v + w; } v = v + i; } [v, w];",
      // Closures over a per-iteration `let`, made on some iterations only,
      // one of them changing the loop's variable.
      "var fs = []; for (let i = 0; i < 8; i++) { if (i % 3 === 1) fs.push(() => i); i = i + 0; }"
      " var inc; for (let j = 0; j < 6; j++) { if (j === 2) { inc = () => j++; inc(); } fs.push(() => j); }"
      " fs.map((f) => f()).join();",
  };
  for (const char* source : sources) expect_quick_as_general(source, {17, 50, 101, 250});
}

// Loop bodies of one expression statement, alone or a block's only one,
// whose path the loop picks once: each kind of path answers and charges as
// eval does, also when the step ceiling stops the loop between a block's
// checkpoint and its statement's (the ceilings run one after another).
TEST(EnvSlots, LoneStatementBodiesChargeWhatEvalCharges) {
  const char* sources[] = {
      "var s = 0, n = 0, a = [4, 5, 6]; for (var i = 0; i < 9; i++) { s = s + i; } for (var j = 0; j < 9; j++)"
      " { n++; } for (var k = 0; k < 3; k++) { a[k]; } for (var m = 0; m < 9; m++) s * m; [s, n, m];",
      "var k = 0, t = 0; while (k < 12) { k = k + 1; } while (k > 2) k--; do { t += k; } while (t < 30);"
      " for (let q = 0; q < 5; q++) { t = t + q; } [k, t];",
      "var o = { x: 1 }, z = 0; for (var i = 0; i < 6; i++) { z = o.x + z; } for (var j = 0; j < 6; j++)"
      " { z += 2; } for (var c = 0; c < 4; c++) { 7; } z;",
  };
  for (const char* source : sources) expect_quick_as_general(source, {21, 22, 23, 24, 25, 26, 60, 61, 62, 63, 150});
}

// A block that declares names of its own runs its statements in place in
// the record exec_block makes for it: the same completion values, errors,
// closures over its names and steps as exec_block gives, also when the step
// ceiling stops it partway.
TEST(EnvSlots, BlocksWithRecordsRunInPlaceAsExecBlockRuns) {
  const char* sources[] = {
      "let t = 0; for (let i = 0; i < 30; i++) { let j = i * 2; t += j; } var r; for (var k = 0; k < 5; k++)"
      " { const c = k; r = c; c + 1; } [t, r];",
      "var fs = [], out = 0; outer: for (var i = 0; i < 20; i++) { let j = i; { const k = j + 1; out += k;"
      " if (k % 7 === 0) continue outer; if (k > 17) break outer; } fs.push(() => j); } out + fs[3]() + fs.length;",
      "var v = 0; for (var i = 0; i < 6; i++) { let a = i; function f() { return a; } class C {} v += f(); }"
      " while (v < 40) { let w = v; v = w + 3; if (w % 2) { let z = w; v += z % 3; } } v;",
      "var log = ''; for (var i = 0; i < 4; i++) { try { let q = i; if (q === 2) throw new Error('e' + q); log += q; }"
      " catch (e) { let m = e.message; log += m; } } try { for (;;) { x; let x = 1; } } catch (e) { log + e.name.length; }",
      "function g(n) { let s = 0; for (let i = 0; i < n; i++) { let v = i; s += v; { let u = v; s -= u; } }"
      " return s; } var s = 0; for (var r = 0; r < 5; r++) { let k = g(r + 3); s += k; } s;",
      "var x = 0; do { let y = x; x = y + 1; } while (x < 10); for (var i = 0; i < 3; i++) { let e; } x;",
  };
  for (const char* source : sources) {
    Counted quick = run_counted(source);
    EXPECT_EQ(quick.outcome.find("Error"), std::string::npos) << quick.outcome;
    expect_alike(source, false, true, {9, 31, 77, 130, quick.steps / 2, quick.steps - 2});
  }
}

// A loop body of expression statements and let or const declarations runs
// in place in its block's record, which the next iteration takes again from
// its parked slot, as a for-of or for-in head of one name takes its
// iteration's record and a for loop's lexical head its loop's: the same
// answers, errors and steps as records made afresh and as eval alone gives,
// also cut at step ceilings; a closure made on some iterations holds that
// iteration's record.
TEST(EnvSlots, LoopBlocksOfDeclarationsAnswerAsFreshRecords) {
  const char* cases[][2] = {
      {"var fs = [], t = 0; for (let i = 0; i < 9; i++) { let j = i * 2; const k = j + 1;"
       " i % 3 === 1 ? fs.push(() => [i, j, k].join('/')) : 0; t += k; } t + ' ' + fs.map((f) => f()).join(' ');",
       "81 1/2/3 4/8/9 7/14/15"},
      {"var s = ''; for (let i = 0; i < 5; i++) { let u; s += u === undefined ? 'u' : 'stale'; u = i; } s;", "uuuuu"},
      {"var log = []; try { for (let i = 0; i < 6; i++) { let a = i; log.push(a); i === 3 ? b : 0; let b = a + 1; } }"
       " catch (e) { log.push(e.message); } log.join();",
       "0,1,2,3,Cannot access 'b' before initialization"},
      {"var log = []; try { for (let i = 0; i < 6; i++) { const c = i * 10; log.push(c); i === 4 ? c = 1 : 0; } }"
       " catch (e) { log.push(e.message); } log.join();",
       "0,10,20,30,40,Assignment to constant variable 'c'"},
      {"var g = 0, seen = []; for (let i = 0; i < 4; i++) for (let j = 0; j < 3; j++) { let k = i * 3 + j; g += k;"
       " k === 7 ? seen.push(() => k + ':' + i + ':' + j) : 0; } g + ' ' + seen[0]();",
       "66 7:2:1"},
      {"var n = 0, held = []; while (n < 7) { let m = n; n = m + 1; n % 2 ? held.push(() => m) : 0; }"
       " do { const d = n; n = d + 2; } while (n < 12); n + ' ' + held.map((f) => f()).join();",
       "13 0,2,4,6"},
      // Calls whose records take turns with the blocks' slots.
      {"function sum(k) { let s = 0; for (let i = 0; i < k; i++) { let v = i + k; s += v; } return s; }"
       " function step(b) { return twice(b); } function twice(c) { return c * 2; } var out = [];"
       " for (let r = 0; r < 4; r++) { let a = sum(r + 1); let b = step(r); out.push(a + '|' + b); } out.join();",
       "1|0,5|2,12|4,22|6"},
      // A generator's records stay; a long name is charged for its text; a
      // block of more names than a table holds unindexed is made afresh.
      {"function* gen() { yield 1; } var it = gen(), t = 0;"
       " for (let i = 0; i < 5; i++) { let v = i + it.next().done; t += v; } t;",
       "14"},
      {"var t = 0; for (let i = 0; i < 5; i++) { let a_rather_long_binding_name = i; t += a_rather_long_binding_name; } t;",
       "10"},
      {"var t = 0; for (let i = 0; i < 3; i++) { let a = i, b = a, c = b, d = c, e = d, f = e, g = f, h = g, k = h,"
       " l = k, m = l, n = m, o = n, p = o; t += p; } t;",
       "3"},
      // Heads of for-of and for-in of one name.
      {"var out = [], fs = []; for (const p of [1, 2, 3, 4, 5]) { p % 2 ? fs.push(() => p) : 0; out.push(p * 10); }"
       " out.join() + ' ' + fs.map((f) => f()).join('/');",
       "10,20,30,40,50 1/3/5"},
      {"var log = []; try { for (const q of [1, 2, 3]) { log.push(q); q === 2 ? q = 9 : 0; } }"
       " catch (e) { log.push(e.message); } try { for (let z of [z]) log.push(z); } catch (e) { log.push(e.message); }"
       " log.join();",
       "1,2,Assignment to constant variable 'q',Cannot access 'z' before initialization"},
      {"var keys = '', o = { a: 1, b: 2, c: 3 }, held = []; for (const k in o) { keys += k;"
       " k === 'b' ? held.push(() => k) : 0; for (let v of [o[k], o[k] * 2]) keys += v; } keys + held[0]();",
       "a12b24c36b"},
      {"function total(a) { let t = 0; for (const e of a) t += e; return t; } var sums = [];"
       " for (const row of [[1, 2], [3], [4, 5, 6]]) sums.push(total(row)); for (let n of [1, 2]) { n += 100; sums.push(n); }"
       " sums.join();",
       "3,3,15,101,102"},
      // for loops with lexical heads started again, nested and in calls.
      {"var out = [], fs = []; for (let i = 0; i < 4; i++) for (let j = 0; j < 3; j++) {"
       " i === j ? fs.push(() => i * 10 + j) : 0; out.push(i + j); } try { for (let k = k; k < 2; k++) out.push(k); }"
       " catch (e) { out.push(e.message); } out.join() + ' ' + fs.map((f) => f()).join('/');",
       "0,1,2,1,2,3,2,3,4,3,4,5,Cannot access 'k' before initialization 0/11/22"},
      {"var out = []; for (let r = 0; r < 3; r++) try { for (const c = r; c < 5; c = c + 1) out.push(c); }"
       " catch (e) { out.push(e.message); } function pairs(n) { let s = ''; for (let a = 0, b = n; a < b; a++, b--)"
       " s += a + ':' + b + ' '; return s; } for (let q = 3; q < 6; q++) out.push(pairs(q)); out.join();",
       "0,Assignment to constant variable 'c',1,Assignment to constant variable 'c',2,"
       "Assignment to constant variable 'c',0:3 1:2 ,0:4 1:3 ,0:5 1:4 2:3 "},
      // Bodies of operators and declarations of one name each, their
      // records taken back parked, and taken over by the calls of a test
      // between iterations.
      {"var t = ''; for (let i = 0; i < 4; i++) { const c = i * 3; let d = c + 1; d += c; t += d; } t;", "171319"},
      {"var calls = 0, lim = { valueOf() { calls++; return 6; } }, t = 0;"
       " for (let i = 0; i < lim; i++) { let a = i * 2; const b = a + 1; t += a + b; } t + ' ' + calls;",
       "66 7"},
  };
  for (const auto& [source, expected] : cases) {
    Counted parked = run_counted(source);
    Counted fresh = run_counted(source, false, false, 0, false);
    EXPECT_EQ(parked.outcome, expected) << source;
    EXPECT_EQ(fresh.outcome, expected) << source;
    EXPECT_EQ(parked.steps, fresh.steps) << source;
    for (uint64_t ceiling : {17u, 61u, 150u, 333u}) {
      Counted cut = run_counted(source, false, false, ceiling);
      Counted cut_fresh = run_counted(source, false, false, ceiling, false);
      EXPECT_EQ(cut.outcome, cut_fresh.outcome) << source << " at " << ceiling;
      EXPECT_EQ(cut.steps, cut_fresh.steps) << source << " at " << ceiling;
    }
    expect_quick_as_general(source, {17, 61, 150, parked.steps / 2, parked.steps - 2});
  }
  // Blocks run again in the slot their last run left take it parked.
  for (size_t i : {0, 1, 2, 3, 4, 5, 6, 8, 10, 12, 13, 14, 15, 16}) EXPECT_GT(run_counted(cases[i][0]).parked_reuses, 0u) << cases[i][0];
}

// A block's record taken back parked is charged what a fresh one is, and
// gives back what it was charged: a run that makes many blocks' records
// and then grows past the storage ceiling stops where the run making every
// record afresh stops.
TEST(EnvSlots, ParkedBlockRecordsHoldWhatFreshOnesHold) {
  const char* source =
      "var keep = []; for (var r = 0; r < 200; r++) { for (let i = 0; i < 50; i++) { let a = i * 2; const b = a + 1;"
      " let c = 'x' + b; } keep.push({r: r, s: 'row' + r}); }"
      " for (var k = 0; k < 2000; k++) { let q = k; keep.push([q, q + 1, q + 2, 'v' + q]); } keep.length;";
  for (uint64_t storage : {400'000u, 800'000u, 1'600'000u}) {
    Counted parked = run_counted(source, false, false, 0, true, true, true, storage);
    Counted fresh = run_counted(source, false, false, 0, false, true, true, storage);
    EXPECT_EQ(parked.outcome, fresh.outcome) << storage;
    EXPECT_EQ(parked.steps, fresh.steps) << storage;
    EXPECT_GT(parked.parked_reuses, 0u);
  }
}

// A computed member read, and an assignment to a name or a member, whose
// object, key or value is a number, a name, an operator or an assignment or
// update of a name takes them through eval_into: the same values and steps
// as eval's, also cut at a ceiling, with a nullish base reported after its
// key (or the value written) is worked out.
TEST(EnvSlots, MemberAndAssignmentOperandsChargeWhatEvalCharges) {
  const char* sources[] = {
      "var list = [3, 4, 5, 6], s = 0; for (var i = 0; i < list.length; i++) { var o = list[i]; s += o + list[i + 0]; }"
      " let l = [1, 2], t = 0; for (let j = 0; j < 2; j++) t += l[j] * l[1 - j]; [s, t];",
      "var a = [10, 20, 30, 40], k = 0, out = []; for (var n = 0; n < 3; n++) out.push(a[k++], a[k += 1], a[k = 1]);"
      " out.push((a)[--k], 'xyz'[k], (1.5)['toFixed'].length); out.join();",
      "globalThis.g = [7, 8]; var h = 1; var got = g[h] + g[h - 1] + g[0]; Object.defineProperty(globalThis, 'h',"
      " { get() { got += 100; return 0; }, configurable: true }); got + g[h] + g[h];",
      "var u = null, i = 0, log = ''; try { u[i++]; } catch (e) { log += e.constructor.name + i; }"
      " var w; try { w[i = 5]; } catch (e) { log += i; } try { missing[i]; } catch (e) { log += e.name; } log;",
      "let m = { 0: 'z', x1: 'y' }, c = 0; m[c] + m['x' + (c + 1)] + m[c = 0] + typeof m[c++ + 9];",
      "var list = [{ y: 1 }, { y: 2 }], s = 0; for (var k = 0; k < 3; k++) for (var i = 0; i < list.length; i++)"
      " { var o = list[i]; s += o.y + k; o.y = o.y + 1; o.z = s; o.y *= 2; list[i] = o; list[i + 0] = list[i]; } s;",
      "globalThis.q = 3; var t = {}, n = 1; t.a = q = q + 1; t.b = n++; t.a += n -= 1; t[n] = n = 4; t[q++] += q;"
      " (t).c = (n = 2); var w = 0; w = (t.a = n * 3); JSON.stringify(t) + w + q + n;",
      "var z = null, i = 0, log = ''; try { z.p = i++; } catch (e) { log += e.name + i; } try { z.p += i = 7; }"
      " catch (e) { log += i; } try { z[i++] = i = 9; } catch (e) { log += i; } let f = 1; f = f + 2; f *= f - 1; log + f;",
  };
  for (const char* source : sources) expect_quick_as_general(source, {9, 23, 40, 77, 130});
}

// Reads of class instances answered from their nodes' hints (a member of a
// member, an inherited method or getter, a constructor's argument over two
// member reads) answer and charge as the chain's reads by name do, also
// when the step ceiling stops them partway and when what they read changes
// under them.
TEST(EnvSlots, ClassMemberReadsChargeWhatTheChainCharges) {
  const char* sources[] = {
      "class V { constructor(x, y) { this.x = x; this.y = y; } get len() { return this.x + this.y; }"
      " add(o) { return new V(this.x + o.x, this.y + o.y); } } class P { constructor(i) { this.pos = new V(i, i + 1); } }"
      " function f(p, q) { return p.pos.x + q.pos.y + p.pos.len; } let s = 0;"
      " for (let i = 0; i < 12; i++) { const p = new P(i), q = new P(i * 2); s += f(p, q) + p.pos.add(q.pos).len; } s;",
      "class V { constructor(x) { this.x = x; } get two() { return this.x * 2; } m() { return this.x; } }"
      " function r(h) { try { return h.v.x + h.v.two + h.v.m(); } catch (e) { return e.name; } }"
      " const h = { v: new V(3) }, out = [];"
      " for (let i = 0; i < 12; i++) { if (i === 4) Object.defineProperty(V.prototype, 'two', { value: 'd' });"
      " if (i === 7) h.v = 'str'; if (i === 9) h.v = { x: 1, two: 2, m() { return 3; } }; out.push(String(r(h))); }"
      " out.join();",
  };
  for (const char* source : sources) expect_quick_as_general(source, {31, 64, 97, 150, 333, 517});
}

// Members of object and array literals that are names, operators,
// assignments or updates of names are worked out in place: each literal
// holds what eval gives and is charged as eval charges it, also when the
// step ceiling stops it partway, when a global member changes under it and
// when a conversion throws in the middle of a literal.
TEST(EnvSlots, LiteralMembersInPlaceChargeWhatEvalCharges) {
  const char* sources[] = {
      "var rows = []; for (var i = 0; i < 40; i++) rows.push({id: i, name: 'n' + (i % 7), x: i * 2, y: i % 3,"
      " a: [i, i + 1, -i, , i]}); rows[39].x + rows[17].name + rows[5].a.join();",
      "var n = 0, out = []; for (var k = 0; k < 20; k++) { out.push([n++, n += 2, ++n, n = n * 1, {n: n--, m: n}]); }"
      " JSON.stringify(out[19]) + n;",
      "globalThis.g = 1; var log = []; var made = []; for (var i = 0; i < 12; i++) { made.push({g: g, h: g + i});"
      " i === 4 ? Object.defineProperty(globalThis, 'g', { get() { log.push(i); return -i; }, configurable: true })"
      " : 0; } log.join() + JSON.stringify(made[11]);",
      "var bad = { valueOf() { throw new TypeError('no'); } }, seen = [];"
      " try { for (var e = 0; e < 9; e++) seen.push({e: e, v: e === 5 ? e + bad : e}, [e, e === 6 ? bad * 2 : e]); }"
      " catch (x) { seen.length + x.message; }",
  };
  for (const char* source : sources) {
    Counted quick = run_counted(source);
    EXPECT_EQ(quick.outcome.find("Error"), std::string::npos) << quick.outcome;
    expect_alike(source, false, true, {uint64_t{31}, uint64_t{97}, quick.steps / 2, quick.steps - 3});
  }
}

// A call's record released with nothing holding it is parked in its slot
// and the next call of the same function there stores only its values in
// it: each script answers and charges as it does with every record made
// afresh, also when the step ceiling stops it partway, and where a closure,
// an arguments object or a generator holds a record that record stays
// theirs. Comparators among them (the order of their calls is visible),
// with sorts inside comparators, throws, bound, native and proxy
// comparators, and calls of different functions taking turns in one slot.
TEST(EnvSlots, ParkedCallRecordsAnswerAndChargeAsFreshOnes) {
  const char* sources[] = {
      "function fib(n) { return n < 2 ? n : fib(n - 1) + fib(n - 2); } fib(12);",
      "function even(n) { return n === 0 ? true : odd(n - 1); } function odd(n) { return n === 0 ? false : even(n - 1); }"
      " [even(10), odd(7), even(3)];",
      "function keep(x) { return () => x; } function plain(a, b) { return a + b; } const k = [];"
      " for (let i = 0; i < 4; i++) { k.push(keep(i)); plain(i, i); } k.map((f) => f()).join() + plain(1, 2);",
      "function args(a) { return arguments; } function p(a) { return a; } const h = [args(1, 2), p(0), args(3), p(1)];"
      " h.map((a) => typeof a === 'object' ? a.length + ':' + a[0] : a).join();",
      "function* gen(a, b) { yield a; yield b; } function p(a) { return a; } const g = [gen(1, 2), p(5), gen(3, 4)];"
      " [g[0].next().value, p(6), g[2].next().value, g[0].next().value, g[2].next().value].join();",
      "function vars(a, b) { var c; var d = c === undefined ? 'fresh' : 'stale'; c = a; a = 9; return [a, b, d].join(); }"
      " [vars(1, 2), vars(3), vars(), vars(4, 5, 6), vars('s', 's')].join('|');",
      "var seq = []; [5, 3, 8, 1, 9, 2, 7, 4, 6, 0].sort(function (a, b) { seq.push(a + '' + b); return a - b; })"
      " .join() + seq.join();",
      "var seq = []; var n = 0; var a = [5, 3, 8, 1, 9, 2, 7, 4, 6, 0];"
      " try { a.sort((x, y) => { seq.push(x); if (++n === 7) throw new Error('7th'); return x - y; }); }"
      " catch (e) { seq.push(e.message); } seq.join() + a.join();",
      "var seq = []; [[3, 1, 2], [9, 7, 8], [6, 4, 5]].sort((x, y) => { seq.push(x[0], y[0]);"
      " return x.slice().sort((a, b) => { seq.push(a - b); return a - b; })[0] - y.slice().sort((a, b) => a - b)[0]; })"
      " .join('|') + seq.join();",
      "var seq = []; function cmp(a, b) { seq.push(this.dir, a, b); return this.dir * (a - b); }"
      " [4, 1, 3, 2].sort(cmp.bind({ dir: -1 })).join() + [4, 1, 3, 2].sort(new Proxy(cmp, { apply(t, s, l) {"
      " seq.push(l.join()); return l[0] - l[1]; } })).join() + [3, 1, 2].sort(isNaN).join() + seq.join();",
      "var made = []; [4, 1, 3, 2, 0].sort((a, b) => { made.push(() => a + '' + b); return a - b; }).join()"
      " + made.map((f) => f()).join();",
      "var seen = []; [4, 1, 3, 2].sort(function (a, b) { seen.push(arguments); return a - b; }).join()"
      " + seen.map((x) => x[0] + '' + x[1]).join();",
      "class Vec { constructor(x, y) { this.x = x; this.y = y; } add(o) { return new Vec(this.x + o.x, this.y + o.y); }"
      " get len() { return this.x + this.y; } } let v = new Vec(0, 0); for (let i = 0; i < 9; i++) v = v.add(new Vec(i, 1));"
      " v.len;",
      // Arrows binding nothing at all.
      "var n = 0; for (let i = 0; i < 5; i++) n += (() => 1)(); [3, 1, 2].sort(() => 0).join() + n;",
      // Values the last call in a slot left: two closures of one body take
      // turns there (each with its own outer record), missing arguments and
      // vars read undefined, texts and comparators of one or three parameters.
      "function mk(k) { return function (a, b, c) { var v; var w = v === undefined && c === undefined ? k : 'stale';"
      " v = a; return w + a + b; }; } var f = mk('f'), g = mk('g'); var seq = [];"
      " [f('x', 'y', 'z'), g('p', 'q'), f('s'), g(), f('1', '2')].join('|')"
      " + ['b', 'a', 'c'].sort((x) => { seq.push(x); return 0; }).join()"
      " + ['q', 'p', 'r'].sort(function (x, y, z) { var t; seq.push(typeof z + typeof t); t = x; return x < y ? -1 : 1; })"
      " .join() + seq.join();",
      "var seen = []; class Dir { constructor(n) { this.n = n; } go() { return [3, 1, 2].sort((a, b) => this.n * (a - b))"
      " .join(); } } new Dir(-1).go() + new Dir(1).go() + [2, 3, 1].sort(function (a, b) { 'use strict';"
      " seen.push(typeof this); return a - b; }).join() + [2, 3, 1].sort(function (a, b) {"
      " seen.push(this === globalThis); return a - b; }).join() + seen.join();",
      // Bodies of different sizes taking turns in one slot, which is named
      // again for each: a function's record after an arrow's and back, vars
      // that read undefined, texts, and a method whose arrows read its this.
      "function big(a, b, c, d) { var e, f; var s = e === undefined && f === undefined ? 'u' : 'stale';"
      " e = a + b; f = c + d; return s + e + f; } function small(x) { return (this === globalThis ? 'g' : 'o') + x; }"
      " var add = (p, q) => p + q + typeof this; var o = { tag: 't', m() { return [1, 2].map((v) => this.tag + v).join(); } };"
      " function step(i) { return i % 3 === 0 ? big('a' + i, 'b', 'c', 'd') : i % 3 === 1 ? small(i) : o.m(); } var out = [];"
      " for (var i = 0; i < 5; i++) out.push(step(i), small('s' + i), big(i, i), add(i, 'x'), small.call(o, i)); out.join('|');",
  };
  for (const char* source : sources) {
    Counted parked = run_counted(source);
    Counted fresh = run_counted(source, false, false, 0, false);
    EXPECT_EQ(parked.outcome, fresh.outcome) << source;
    EXPECT_EQ(parked.steps, fresh.steps) << source;
    EXPECT_EQ(fresh.parked_reuses, 0u) << source;
    for (uint64_t ceiling : {25u, 97u, 333u, 1001u}) {
      Counted cut = run_counted(source, false, false, ceiling);
      Counted cut_fresh = run_counted(source, false, false, ceiling, false);
      EXPECT_EQ(cut.outcome, cut_fresh.outcome) << source << " at " << ceiling;
      EXPECT_EQ(cut.steps, cut_fresh.steps) << source << " at " << ceiling;
    }
  }
  // Recursion, plain calls beside held records, vars, comparators and
  // bodies taking turns in a slot take parked records; calls beside
  // generators may not.
  for (size_t i : {0, 2, 3, 5, 6, 7, 8, 9, 11, 12, 13, 14, 15, 16})
    EXPECT_GT(run_counted(sources[i]).parked_reuses, 0u) << sources[i];
  EXPECT_EQ(run_counted(sources[2]).outcome, "0,1,2,33");
  EXPECT_EQ(run_counted(sources[5]).outcome, "9,2,fresh|9,,fresh|9,,fresh|9,5,fresh|9,s,fresh");
  EXPECT_EQ(run_counted(sources[14]).outcome,
            "stalexy|gpq|fsundefined|gundefinedundefined|f12b,a,cp,q,rb,b,a,undefinedundefined,undefinedundefined,"
            "undefinedundefined");
  EXPECT_EQ(run_counted(sources[16]).outcome,
            "ua0bcd|gs0|u0NaN|0xobject|o0|g1|gs1|u2NaN|1xobject|o1|t1,t2|gs2|u4NaN|2xobject|o2|ua3bcd|gs3|u6NaN|3xobject"
            "|o3|g4|gs4|u8NaN|4xobject|o4");
}

// Bodies of several statements run for their return value, and closures of
// a body already called made with its shape, answer and charge as the
// statement list and the first call's general path do, whole and cut at
// step ceilings.
TEST(EnvSlots, QuickBodiesAnswerAndChargeAsTheGeneralPath) {
  const char* sources[] = {
      // Closures of one body, each capturing a record of its own, first
      // called after the body's shape is known.
      "function counter() { var c = 0; return function () { c = c + 1; return c; }; } var t = 0;"
      " for (var i = 0; i < 6; i++) { var f = counter(); f(); t += f() * i; } t;",
      "function keep(x) { let y = x * 2; return () => { const z = y; return z + x; }; } const k = [];"
      " for (let i = 0; i < 4; i++) k.push(keep(i)); k.map((f) => f()).join();",
      // Returns from nested statements, finally clauses, labels, switches and
      // loops, and bodies that fall off their end.
      "function g(a, b) { var x = a + 1; if (x > b) return x; x = x * 2; return x + b; }"
      " function tf(x) { try { if (x) return 'try'; } finally { x = 'fin'; } return x; }"
      " function tr(x) { try { return x; } finally { if (x > 1) return 'over'; } }"
      " function lab(x) { out: { if (x) break out; x = 5; } return x; }"
      " function sw(x) { switch (x) { case 1: return 'one'; default: x = 'other'; } return x; }"
      " function lp(n) { let s = 0; for (let i = 0; i < n; i++) { if (i === 3) return 'at3'; s += i; } return s; }"
      " function none(x) { x = x + 1; } function empty() {} function bare() { 1; return; }"
      " [g(1, 0), g(1, 5), tf(1), tf(0), tr(1), tr(2), lab(1), lab(0), sw(1), sw(2), lp(2), lp(9), none(1),"
      " empty(), bare()].join();",
      // If statements at a body's top: chains of else if, branches that are
      // blocks, declarations, returns or other if statements, and none taken.
      "function clamp(x, lo, hi) { if (x < lo) return lo; if (x > hi) return hi; return x; }"
      " function sign(x) { if (x > 0) { return 1; } else if (x < 0) { return -1; } else x = 0; return x; }"
      " function nest(a, b) { if (a) if (b) return 'ab'; else return 'a'; if (b) var c = 'b'; return c; }"
      " function thrown(x) { if (x.missing.deeper) return 1; return 2; }"
      " var out = []; for (var i = -2; i < 13; i += 3) out.push(clamp(i, 0, 9), sign(i));"
      " out.push(nest(1, 1), nest(1, 0), nest(0, 1), nest(0, 0));"
      " try { thrown({}); } catch (e) { out.push(e.constructor.name); } out.join();",
      // Arguments objects, defaults and rest parameters.
      "function a1(x) { var n = arguments.length; arguments[0] = 'm'; return n + x; }"
      " function d(x, y = x + 1) { x = x + y; return x; }"
      " function r(x, ...rest) { var q = rest.length; return q + x; }"
      " function de({ p, q = 2 }, [s] = [3]) { const t = p + q; return t + s; }"
      " [a1(1, 2), a1(), d(1), d(1, 5), r(1), r(1, 2, 3), de({ p: 1 }), de({ p: 1, q: 0 }, [0])].join();",
      // Comparators: one that throws, a sort inside a comparator, and
      // bound, native and Proxy comparators.
      "var seq = []; var n = 0; var a = [5, 3, 8, 1, 9, 2, 7, 4];"
      " try { a.sort(function (x, y) { seq.push(x); if (++n === 5) throw new Error('5th'); var d = x - y; return d; }); }"
      " catch (e) { seq.push(e.message); }"
      " [[3, 1], [9, 7], [6, 4]].sort(function (x, y) { var s = x.slice().sort((p, q) => { seq.push(p); return p - q; });"
      " return s[0] - y[0]; });"
      " function cmp(x, y) { seq.push(this.dir); var d = this.dir * (x - y); return d; }"
      " seq.join() + [4, 1, 3, 2].sort(cmp.bind({ dir: -1 })).join() + [3, 1, 2].sort(isNaN).join()"
      " + [4, 1, 3].sort(new Proxy(cmp, { apply(t, s, l) { var d = l[0] - l[1]; return d; } })).join();",
      // Generators, async functions and methods.
      "function* gen(a) { var b = a + 1; yield a; return b; } async function af(x) { var y = await x; return y + 1; }"
      " var out = []; af(1).then((v) => out.push(v)); const it = gen(5); out.push(it.next().value, it.next().value);"
      " class V { constructor(x) { this.x = x; } add(o) { const s = this.x + o.x; return new V(s); } }"
      " let v = new V(0); for (let i = 0; i < 5; i++) v = v.add(new V(i)); out.push(v.x); out.join();",
      // A body that declares `using` keeps its disposal scope.
      "var log = []; function u() { using r = { [Symbol.dispose]() { log.push('disposed'); } }; log.push('body');"
      " return 'done'; } u() + log.join();",
  };
  for (const char* source : sources) expect_alike(source, true, false, {31u, 113u, 347u, 1009u, 2503u});
  EXPECT_EQ(run_counted(sources[0]).outcome, "30");
  EXPECT_EQ(run_counted(sources[2]).outcome, "2,9,try,fin,1,over,1,5,one,other,1,at3,,,");
  EXPECT_EQ(run_counted(sources[3]).outcome, "0,-1,1,1,4,1,7,1,9,1,ab,a,b,,TypeError");
  EXPECT_EQ(run_counted(sources[7]).outcome, "donebody,disposed");
}

// Expression statements of a call's body whose value is dropped (names,
// operators, assignments and updates of names) answer and charge as eval
// works them out, whole and cut at step ceilings: globals and locals,
// closures' records, compound assignments, and failures partway (a
// constant, a name in its dead zone, an undeclared name in strict code).
// Callbacks of forEach, map and sort with such bodies among them, and calls
// named by globals, locals and closures' names.
TEST(EnvSlots, DroppedExpressionStatementsOfBodiesChargeAsEval) {
  const char* sources[] = {
      "var seed = 7; function rnd(n) { seed = (seed * 16807) % 2147483647; return seed % n; } var t = 0;"
      " for (var i = 0; i < 20; i++) t += rnd(100); t;",
      "function counter() { var c = 0; return function () { c = c + 1; c += 2; c; c++; return c; }; } var t = 0;"
      " for (var i = 0; i < 6; i++) { var f = counter(); f(); t += f(); } t;",
      "var s = 0, m = 1; [1, 2, 3, 4].forEach(function (v) { s += v; m = m * v; v; s; }); var b = [5, 6].map(function (v)"
      " { v = v + 1; var w = v * 2; w -= 1; return w; }); s + ':' + m + ':' + b.join();",
      "var seq = []; var n = 0; [4, 1, 3, 2].sort(function (a, b) { n++; n = n + 0; seq.push(a); return a - b; }).join()"
      " + n + seq.join();",
      "const k = 1; function bad() { var x = 1; x = x + 1; k = x; return x; } var out = [];"
      " try { bad(); } catch (e) { out.push(e.constructor.name); }"
      " function dead() { y = y + 1; let y = 2; return y; } try { dead(); } catch (e) { out.push(e.constructor.name); }"
      " function strict() { 'use strict'; var a = 1; a += 1; undeclared = a; return a; }"
      " try { strict(); } catch (e) { out.push(e.constructor.name); }"
      " function sloppy() { var a = 1; leaked = a + 1; a; return leaked; } out.push(sloppy(), leaked); out.join();",
      "function outer() { var a = 1; function inner(x) { a = a + x; a; return a; } inner(2); inner(3); return inner; }"
      " var g = outer(); var h = g; g(1) + h(1) + outer()(0);",
  };
  for (const char* source : sources) {
    expect_alike(source, false, true, {17u, 59u, 131u, 307u, 709u, 1511u});
    expect_alike(source, true, false, {});
  }
  EXPECT_EQ(run_counted(sources[1]).outcome, "48");
  EXPECT_EQ(run_counted(sources[2]).outcome, "10:24:11,13");
  EXPECT_EQ(run_counted(sources[4]).outcome, "TypeError,ReferenceError,ReferenceError,2,2");
}

// A site shared by two references (one in every kGlobalSites) serves each
// in turn with what the walk gives, for the global record's names and the
// global object's.
TEST(EnvSlots, GlobalSitesSharedByReferencesGiveTheWalksResults) {
  std::string source = "let v = 1; var w = 2; let s = 0; for (let i = 0; i < 3; i++) { s = s";
  for (size_t k = 0; k < Evaluator::kGlobalSites + 40; ++k) source += k % 2 ? " + w" : " + v";
  source += "; v++; w++; } s;";
  EXPECT_EQ(expect_same_as_walk(source).outcome, "2220");
}

// A global name's site keeps the place where the name was found while
// nothing the place depends on changes; the global object gaining keys
// (its entries move) or losing them (a deleted entry; a compaction moves
// the rest), an entry turned into an accessor or made read-only (a
// declarator's target among them), a frozen global object, a `with` body
// reading the names: each answers and charges as the walk and as eval do,
// also cut by the step ceiling.
TEST(EnvSlots, GlobalSitesFollowChangesOfTheGlobalObject) {
  const char* sources[] = {
      "var s = 0; for (var i = 0; i < 120; i++) { globalThis['k' + i] = i; s = s + i; s += k0; } s + k119;",
      "for (var i = 0; i < 150; i++) globalThis['k' + i] = i; var s = 0;"
      " for (var j = 0; j < 150; j++) { s = s + j; delete globalThis['k' + j]; s += j; j++; j--; } [s, typeof k9].join();",
      "var s = 0; globalThis.d = 1; for (var i = 0; i < 8; i++) { try { s += d; d++; } catch (e) { s += 100; d = i; }"
      " if (i === 2) delete globalThis.d; } [s, d];",
      "'use strict'; var s = 0; globalThis.d = 1; var m = ''; for (var i = 0; i < 6; i++) {"
      " try { d = d + 1; s += d; } catch (e) { m += e.message; } if (i === 1) delete globalThis.d; } [s, m];",
      "var s = 0; globalThis.g = 1; for (var i = 0; i < 6; i++) { s = s + g; g++; g += 2; if (i === 2)"
      " Object.defineProperty(globalThis, 'g', {get() { return 10; }, set(v) { s += v; }, configurable: true}); } s;",
      "'use strict'; var w = 0, m = ''; for (var i = 0; i < 5; i++) { try { w += i; w++; } catch (e) { m += e.message; }"
      " if (i === 1) Object.defineProperty(globalThis, 'w', {writable: false}); } [w, m];",
      "var z = 1; function run() { for (let i = 0; i < 5; i++) { z = z + 1; z++; if (i === 1) Object.freeze(globalThis); } }"
      " run(); z;",
      "var q = 1, t = 0, o = {q: 5}; for (var i = 0; i < 5; i++) { t += q; with (o) { t += q; q++; } q = q + 1;"
      " if (i === 1) delete o.q; } [t, q, o.q];",
      "var c = 0; for (var i = 0; i < 5; i++) { var v = i; c += v; if (i === 2) Object.defineProperty(globalThis, 'v',"
      " {writable: false}); } [c, v].join();",
      "var n = 0; for (var i = 0; i < 6; i++) { n = n + i; if (i === 3) { delete globalThis.n; var n; n = 40; } } n;",
  };
  for (const char* source : sources) {
    expect_same_as_walk(source);
    expect_quick_as_general(source, {23, 61, 140, 377});
  }
  EXPECT_EQ(run_counted(sources[1]).outcome, "22350,undefined");
}

// An operator whose two leaf operands hold numbers reads them where they
// are held (literals, near bindings, global places) and then charges the
// global properties' steps in order: the same outcome, steps and look-ups
// as the walk and as eval, cut by the step ceiling anywhere (between the
// two reads' steps too); an operand that holds another value, a getter that
// changes the other operand, a dead-zone read go the general way. So does a
// compound assignment's old number.
TEST(EnvSlots, NumberOperandsReadInPlaceChargeWhatEvalCharges) {
  const char* sources[] = {
      "var a = 1, b = 2; let c = 3; var t = 0; for (var i = 0; i < 9; i++) { let n = i; t = a + b;"
      " t = t * c - n; t = (a < b) + (c % 2) + (n & b); } t;",
      "var a = 1, s = 'x', t = ''; for (var i = 0; i < 6; i++) { t = s + a; t = a + s; t = t + (i + a); } t;",
      "var a = 1; Object.defineProperty(globalThis, 'g', {get() { a = a + 10; return a; }, configurable: true});"
      " var t = 0; for (var i = 0; i < 5; i++) { t = t + (a + g); t = t + (g - a); } t;",
      "function f() { return q + 1; } var m = ''; try { f(); } catch (e) { m = e.message; } let q = 2; m + f();",
      // A compound assignment's old number, kept while the right side
      // changes the name, meets a string, or throws.
      "var s = 1; function f() { s = 100; return 2; } let k = 3; var u = 5, w = 0;"
      " for (var i = 0; i < 4; i++) { let j = i; s += f(); s %= 7; k *= s; j -= k; w += j; u += 'z'; } [s, k, u, w].join();",
      "var n = 1, bad = {valueOf() { throw new TypeError('no ' + n); }}, m = ''; for (var i = 0; i < 3; i++) {"
      " n += i; try { n -= bad; } catch (e) { m += e.message; } } m + n;",
  };
  for (const char* source : sources) {
    expect_same_as_walk(source);
    expect_quick_as_general(source, {});
    for (uint64_t ceiling = 1; ceiling < 160; ++ceiling) {
      Counted quick = run_counted(source, false, false, ceiling);
      Counted general = run_counted(source, false, false, ceiling, true, false);
      EXPECT_EQ(quick.outcome, general.outcome) << source << " at " << ceiling;
      EXPECT_EQ(quick.steps, general.steps) << source << " at " << ceiling;
    }
  }
}

// A binding the global record gains after a site found the name on the
// global object (as a later script's `let` would) hides the property from
// then on, for reads and writes alike.
TEST(EnvSlots, GlobalSitesGiveWayToALaterGlobalBinding) {
  auto program = parse_program("var x = 'p'; function f() { return x + (x = x + '!'); } f() + f();");
  ASSERT_TRUE(program);
  Interp interp = new_interpreter();
  Evaluator ev(interp);
  CurrentEvaluator current(ev);
  char base;
  ev.limit_stack(&base, size_t{64} << 20);
  ev.bodies = program->bodies.get();
  EnvRecord global;
  global.is_global = true;
  ev.envs.push_back(std::move(global));
  ev.hoist_vars(program->statements, 0);
  ASSERT_TRUE(ev.instantiate_functions(program->statements, 0, true));
  auto last_value = [&](const Program& p) {
    std::string shown;
    for (const Stmt* s : p.statements) {
      StmtResult o = ev.exec(*s, 0);
      if (!o) return display_outcome(o.error());
      shown = display_value(o->value);
    }
    return shown;
  };
  EXPECT_EQ(last_value(*program), "pp!p!p!!");
  static const std::string kName = "x";
  ASSERT_TRUE(ev.declare_lexical(0, kName, false));
  ASSERT_TRUE(ev.initialize_binding(0, kName, JsValue::string("b")));
  auto later = parse_program("f() + f() + globalThis.x;");
  ASSERT_TRUE(later);
  EXPECT_EQ(last_value(*later), "bb!b!b!!p!!");
}

// A function's declarators store through their coordinates (`var`), or
// initialise the binding there (`let`, `const`, destructuring), with what
// the walk by name gives: same outcome, steps and look-ups. Records reached
// far out, a catch parameter a `var` repeats, a function's own name, mapped
// arguments, `with` bodies and generator bodies (by name) among them.
TEST(EnvSlots, DeclaratorsThroughCoordinatesChargeWhatTheWalkCharges) {
  const char* sources[] = {
      "function counter() { var c = 0; return function () { c = c + 1; return c; }; } var t = 0;"
      " for (var i = 0; i < 30; i++) { var f = counter(); f(); t += f(); } t;",
      "function d() { var s = 0; { let a = 1; { let b = 2; { let c = 3; { let e = 4; { let g = 5;"
      " for (var i = 0; i < 4; i++) { var s = s + a + b + c + e + g + i; } } } } } } return s; } d() + d();",
      "function k() { try { throw 1; } catch (e) { var e = 2; var x = e; } return [e, x]; } k();",
      "function z() { let r = 0; for (let i = 0; i < 5; i++) { const q = i * 2; let m; m = q; r += m; }"
      " return r; } z();",
      "function q() { const g = () => x; var m; try { g(); } catch (e) { m = e.message; } let x = 5;"
      " return m + g(); } q();",
      "function ds(o) { var {a, b: [c, d = 4]} = o; let [p, ...rest] = [a, c, d]; const {u = p} = {};"
      " return a + c + d + p + rest.length + u; } ds({a: 1, b: [2]}) + ds({a: 2, b: [3, 5]});",
      "function w(o) { var x = 1; with (o) { var x = 2; let y = x; } return [x, o.x]; } [w({x: 0}), w({})];",
      "var fe = function nm() { var nm = 3; return nm; }; var fe2 = function nm2() { nm2 = 4; return typeof nm2; };"
      " [fe(), fe2()];",
      "function ar(a) { var arguments = 7; return arguments + a; } function am(a) { var a = 5; return arguments[0]; }"
      " function as(a) { 'use strict'; var a = 5; return arguments[0]; } [ar(1), am(1), as(1)];",
      "function* gen() { var x = 1; yield x; let y = x + 1; yield y; } var out = []; for (var v of gen()) out.push(v);"
      " out;",
      "function sw(n) { switch (n) { case 1: let a = 10; var b = a; break; default: const c = 20; var b = c; }"
      " return b; } sw(1) + sw(2);",
      "function cl() { var fs = []; for (let i = 0; i < 3; i++) { let j = i; var last = j; fs.push(() => j + last); }"
      " return fs.map(f => f()); } cl();",
  };
  for (const char* source : sources) expect_same_as_walk(source);
  // The declarators took their coordinates: `var c`, `let d`, the two
  // leaves of `const [e, f]`; not the program-level `var g`.
  const char* counter = "function counter() { var c = 0; let d = c; const [e, f] = [d, 1];"
                        " return function () { c = c + d + e + f; return c; }; } var g = counter(); g();";
  EXPECT_EQ(run_counted(counter).target_hits, 4u);
  EXPECT_EQ(run_counted(counter, true).target_hits, 0u);
}

// A `let` or `const` of one name, bound in place through its coordinates,
// ends and charges as the walk by name does, also when the step ceiling
// stops the run inside a declaration or its initializer, and when the
// initializer throws or reads a name before it is initialized.
TEST(EnvSlots, SingleNameDeclarationsChargeWhatTheWalkCharges) {
  const char* sources[] = {
      "let t = 0; for (let i = 0; i < 40; i++) { let j = i * 2; const k = j + 1; let u; t += j + k; } t;",
      "function f(n) { let a = n; { const b = a + 1; { let c = b * 2; a = c; } } let d = () => a; return d(); }"
      " var s = 0; for (var i = 0; i < 20; i++) s += f(i); s;",
      "let log = ''; try { let x = y + 1; let y = 2; } catch (e) { log += e.name; }"
      " try { const z = w.p; } catch (e) { log += e.name; } let w = 5; const q = log + w; q;",
      "let r = []; for (let i = 0; i < 6; i++) { const g = function () { return i; }; let h = class {}; r.push(g.name + h.name + g()); }"
      " r.join();",
  };
  for (const char* source : sources) {
    expect_same_as_walk(source);
    for (uint64_t ceiling : {5u, 12u, 31u, 58u, 97u, 150u, 203u}) {
      Counted tagged = run_counted(source, false, false, ceiling);
      Counted walked = run_counted(source, true, true, ceiling);
      EXPECT_EQ(tagged.outcome, walked.outcome) << source << " at " << ceiling;
      EXPECT_EQ(tagged.steps, walked.steps) << source << " at " << ceiling;
    }
  }
}

// A declarator target that a record around it binds is placed as a
// reference there would be: not in parameter lists or `with` bodies.
TEST(EnvSlots, DeclaratorTargetsArePlaced) {
  auto program = parse_program("function f(p = 1) { var b = 2; { let c = 3; var d = c; } with (p) { var e = 4; } }");
  ASSERT_TRUE(program);
  const auto& body = program->statements[0]->as<FunctionDeclarationStmt>().body;
  auto target = [](const Stmt* st) { return st->as<VariableDeclarationStmt>().declarators[0].target; };
  const Pattern* b = target(body[0]);
  const auto& block = body[1]->as<BlockStmt>().body;
  const Pattern* c = target(block[0]);
  const Pattern* d = target(block[1]);
  const Pattern* e = target(body[2]->as<WithStmt>().body->as<BlockStmt>().body[0]);
  ASSERT_TRUE(b->slot && c->slot && d->slot);
  EXPECT_EQ(b->slot->hops, 0u);
  EXPECT_EQ(c->slot->hops, 0u);
  EXPECT_EQ(d->slot->hops, 1u);
  EXPECT_EQ(d->slot->scope, b->slot->scope);
  EXPECT_NE(c->slot->scope, b->slot->scope);
  EXPECT_FALSE(e->slot);
  EXPECT_EQ(b->global_ref, Pattern::kNotGlobal);
  EXPECT_EQ(e->global_ref, Pattern::kNotGlobal);
}

// Only a declarator whose name no record around it binds is numbered as a
// global reference: a function's own vars and a catch parameter are not.
TEST(EnvSlots, GlobalDeclaratorsAreNumbered) {
  auto program = parse_program("var a = 1; function f() { var b = 2; } { var c; } try {} catch (a) { var a = 3; }");
  ASSERT_TRUE(program);
  const auto& s = program->statements;
  auto target = [](const Stmt* st) { return st->as<VariableDeclarationStmt>().declarators[0].target; };
  EXPECT_NE(target(s[0])->global_ref, Pattern::kNotGlobal);
  EXPECT_EQ(target(s[1]->as<FunctionDeclarationStmt>().body[0])->global_ref, Pattern::kNotGlobal);
  EXPECT_NE(target(s[2]->as<BlockStmt>().body[0])->global_ref, Pattern::kNotGlobal);
  EXPECT_NE(target(s[2]->as<BlockStmt>().body[0])->global_ref, target(s[0])->global_ref);
  EXPECT_EQ(target((*s[3]->as<TryStmt>().handler)[0])->global_ref, Pattern::kNotGlobal);
}

// A call's record is made again in the place of the one the last call
// released: nothing the earlier record held shows through (vars, the
// arguments, new.target, a with object, a mapped arguments object's
// parameters), and every record's storage is given back on release.
TEST(EnvSlots, ReleasedRecordsComeBackEmpty) {
  const char* cases[][2] = {
      {"function f(s) { var v, r = v; v = s; return r; } f('a'); f('b');", "undefined"},
      {"function f(a, b) { return b; } f(1, 'held'); f(2);", "undefined"},
      {"function f() { return arguments.length + ':' + arguments[0]; } f(1, 2, 3); f();", "0:undefined"},
      {"function g() { return new.target === undefined; } new g(); g();", "true"},
      {"function w(o) { with (o) { return x; } } function p() { var x = 'own'; return x; } w({x: 1}); p();", "own"},
      {"var x = 'global'; function w(o) { with (o) { x; } } function p() { return x; } w({x: 1}); p();", "global"},
      {"function m(a) { var k = arguments; a = 2; return k; } var k = m(1);"
       " function n(b) { b = 9; return b; } n(5); k[0] + ':' + k.length;",
       "2:1"},
      {"function d(n) { return n ? d(n - 1) : 'deep'; } d(200); function s(a) { var b; return [a, b].join(); } s(1);",
       "1,"},
  };
  for (const auto& c : cases) EXPECT_EQ(run_counted(c[0]).outcome, c[1]) << c[0];

  auto storage_after = [](int calls) {
    Interp interp = new_interpreter();
    std::string source = "function f(a, b) { var t = a + b; return t; } function g(n) { return n ? g(n - 1) : f('x', n); }"
                         " for (var i = 0; i < " + std::to_string(calls) + "; i++) { g(30); f(i, 1); }";
    auto program = parse_program(source);
    EXPECT_TRUE(program);
    EXPECT_TRUE(run_program(interp, *program));
    return interp.heap.storage_bytes;
  };
  EXPECT_EQ(storage_after(1), storage_after(500));
}

}  // namespace
}  // namespace js
