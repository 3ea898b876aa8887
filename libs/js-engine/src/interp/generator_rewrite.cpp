// The rewriting of a statement whose `yield` stands inside an expression
// into statements in which every `yield` has one of the shapes the stepper
// suspends at (%tN = yield e;), with hidden temporaries carrying the values
// computed before it. The destructuring patterns are rewritten in
// generator_rewrite_patterns.cpp; where `yield` occurs is found in
// generator_yields.cpp.
//
// The rewriter only builds nodes: new nodes point at the original
// yield-free children, so closures, template sites and resolved
// identifiers stay the ones of the shared tree.
#include "interp/generator_rewriter.hpp"

namespace js {
namespace rewriter {

// Plain and logical assignments give nullopt. rw uses this to tell which assignments must read the
// target before a yield in the value.
std::optional<BinaryOp> compound_operator(AssignOp op) {
  switch (op) {
    case AssignOp::Add: return BinaryOp::Add;
    case AssignOp::Sub: return BinaryOp::Sub;
    case AssignOp::Mul: return BinaryOp::Mul;
    case AssignOp::Div: return BinaryOp::Div;
    case AssignOp::Mod: return BinaryOp::Mod;
    case AssignOp::Exp: return BinaryOp::Exp;
    case AssignOp::Shl: return BinaryOp::Shl;
    case AssignOp::Shr: return BinaryOp::Shr;
    case AssignOp::UShr: return BinaryOp::UShr;
    case AssignOp::BitAnd: return BinaryOp::BitAnd;
    case AssignOp::BitOr: return BinaryOp::BitOr;
    case AssignOp::BitXor: return BinaryOp::BitXor;
    default: return std::nullopt;
  }
}

// True when a link of the member/call chain under `e` (its objects and
// callees, `e` itself excluded) is optional.
bool chain_below_optional(const Expr* e) {
  // For `a?.b.c` the walk starts at `.c`, which is skipped, and finds the optional `.b`: true. For
  // `a?.b` alone the optional link is `e` itself, so the answer is false and the caller has to
  // look at that flag.
  const Expr* cur = e;
  bool first = true;
  while (cur && (cur->kind == ExprKind::Member || cur->kind == ExprKind::Call)) {
    if (!first) {
      if (cur->kind == ExprKind::Member && cur->as<MemberExpr>().optional) return true;
      if (cur->kind == ExprKind::Call && cur->as<CallExpr>().optional) return true;
    }
    first = false;
    cur = cur->kind == ExprKind::Member ? cur->as<MemberExpr>().object : cur->as<CallExpr>().callee;
  }
  return false;
}

// The names run %t0, %t1 and so on. No script identifier can contain '%', so they cannot clash
// with the program's names, and stable() knows them by it.
IdentifierExpr* Rewriter::temp(Span span) {
  auto* id = arena.make<IdentifierExpr>();
  id->name = fmt::format("%t{}", counter++);
  id->span = span;
  return id;
}

// A new node with the same name, so that each use of a temporary has its own place in the tree.
IdentifierExpr* Rewriter::same_temp(const IdentifierExpr* t) {
  auto* id = arena.make<IdentifierExpr>();
  id->name = t->name;
  id->span = t->span;
  return id;
}

// Builds `target = value;` as a statement. With a Yield node as value and a temporary as target,
// this is the shape at which the stepper can suspend.
Stmt* Rewriter::assign(Expr* target, Expr* value, Span span) {
  auto* a = arena.make<AssignExpr>();
  a->op = AssignOp::Assign;
  a->bare_identifier = target->kind == ExprKind::Identifier;
  a->target = target;
  a->value = value;
  a->span = span;
  auto* s = arena.make<ExpressionStmt>();
  s->expr = a;
  s->span = span;
  made.push_back(s);
  return s;
}

BlockStmt* Rewriter::block(Stmts body, Span span) {
  auto* b = arena.make<BlockStmt>();
  b->body = std::move(body);
  b->span = span;
  made.push_back(b);
  return b;
}

// The lists become blocks, so steps put into an arm run only when that arm is taken. Without
// `otherwise` the statement has no else.
Stmt* Rewriter::if_stmt(Expr* test, Stmts then, std::optional<Stmts> otherwise, Span span) {
  auto* i = arena.make<IfStmt>();
  i->test = test;
  i->consequent = block(std::move(then), span);
  if (otherwise) i->alternate = block(std::move(*otherwise), span);
  i->span = span;
  made.push_back(i);
  return i;
}

Expr* Rewriter::null_literal(Span span) {
  auto* n = arena.make<NullExpr>();
  n->span = span;
  return n;
}

// The loose `!= null` covers both null and undefined in one test. The expression is put into the
// test as it is, so callers pass a temporary or another stable node that they can also use inside
// the guarded part.
Expr* Rewriter::not_nullish(Expr* e, Span span) {
  auto* b = arena.make<BinaryExpr>();
  b->op = BinaryOp::NotEq;
  b->left = e;
  b->right = null_literal(span);
  b->span = span;
  return b;
}

// Tells whether an expression still has the same value after a suspension, so that it may stay
// where it is. A program's own variable does not qualify, because other code can assign it while
// the body is suspended; a literal, `this` or a temporary does.
bool Rewriter::stable(const Expr* e) {
  switch (e->kind) {
    case ExprKind::Number: case ExprKind::String: case ExprKind::Boolean: case ExprKind::Null:
    case ExprKind::This: case ExprKind::Super:
      return true;
    case ExprKind::Identifier: {
      const std::string& n = e->as<IdentifierExpr>().name;
      return !n.empty() && n[0] == '%';
    }
    default: return false;
  }
}

// Fixes a value at this point of the order of evaluation. It must be called before the steps of a
// later operand are added to `pre`, or the value would be read after that operand's yield.
Expr* Rewriter::spill(Stmts& pre, Expr* e) {
  if (stable(e)) return e;
  IdentifierExpr* t = temp(e->span);
  pre.push_back(assign(t, e, e->span));
  return same_temp(t);
}

// Keeps the first refusal and returns nullptr, which the callers hand on unchanged. A null from rw
// for an operand that exists therefore means that the rewriting has stopped.
Expr* Rewriter::fail(std::string_view message) {
  if (!refusal) refusal = message;
  return nullptr;
}

// The elements of a list (arguments, array elements, template
// substitutions): each one holding a value that a later `yield` could
// change is spilled.
std::optional<std::vector<Expr*>> Rewriter::list(Stmts& pre, const std::vector<Expr*>& items) {
  std::vector<Expr*> out;
  out.reserve(items.size());
  // later[i]: an element after i holds a yield.
  std::vector<bool> later_yield(items.size() + 1, false);
  // Filled from the end. For `[a, yield b, c]` it becomes true, true, false, false: `a` has a
  // yield after it and is spilled to %t0, the yield becomes %t1, `c` stays in place, and the
  // result is `[%t0, %t1, c]`.
  for (size_t i = items.size(); i-- > 0;) later_yield[i] = later_yield[i + 1] || expr_contains_yield(items[i]);
  for (size_t i = 0; i < items.size(); ++i) {
    Expr* item = items[i];
    // A hole in an array literal. It is kept as null here, since rw would return null for it and
    // that reads as a refusal.
    if (!item) {
      out.push_back(nullptr);
      continue;
    }
    bool later = later_yield[i + 1];
    if (item->kind == ExprKind::Spread) {
      Expr* operand = rw(pre, item->as<SpreadExpr>().operand);
      if (!operand) return std::nullopt;
      // The operand is spilled and then wrapped again, because `...x` is no expression that a
      // temporary could hold.
      if (later) operand = spill(pre, operand);
      auto* sp = arena.make<SpreadExpr>();
      sp->operand = operand;
      sp->span = item->span;
      out.push_back(sp);
      continue;
    }
    Expr* r = rw(pre, item);
    if (!r) return std::nullopt;
    if (later) r = spill(pre, r);
    out.push_back(r);
  }
  return out;
}

// An assignment or update target: a member's object and key are fixed
// before the yield.
Expr* Rewriter::target(Stmts& pre, Expr* t) {
  // A yield inside a destructuring target is not taken apart.
  if (t->kind != ExprKind::Member) return expr_contains_yield(t) ? fail(kExpressionPositionRefusal) : t;
  const auto& m = t->as<MemberExpr>();
  if (m.object->kind == ExprKind::Super) {
    // `super` is no value that a temporary could hold, so its node is reused and the key alone is
    // taken out.
    if (!expr_contains_yield(t)) return t;
    Expr* key = rw(pre, m.property.computed);
    if (!key) return nullptr;
    auto* out = arena.make<MemberExpr>();
    out->object = m.object;
    out->property = m.property;
    out->property.computed = spill(pre, key);
    out->span = t->span;
    return out;
  }
  Expr* object = rw(pre, m.object);
  if (!object) return nullptr;
  // The object and a computed key are spilled whether or not a yield follows them, because a
  // caller may use the result twice: rw reads and then writes the same target for `o[k] += yield`,
  // and `o` and `k` must be evaluated once.
  object = spill(pre, object);
  auto* out = arena.make<MemberExpr>();
  out->object = object;
  out->property = m.property;
  out->span = t->span;
  if (m.property.kind == MemberProp::Kind::Computed) {
    Expr* key = rw(pre, m.property.computed);
    if (!key) return nullptr;
    out->property.computed = spill(pre, key);
  }
  return out;
}

// Rewrites a member read that contains a yield. Where it can, it leaves the read itself in the
// returned expression, so that the caller decides whether the value has to be spilled.
Expr* Rewriter::member(Stmts& pre, const MemberExpr& m, const Expr& whole) {
  bool key_yields = m.property.kind == MemberProp::Kind::Computed && expr_contains_yield(m.property.computed);
  if (chain_below_optional(&whole) && expr_contains_yield(m.object)) return fail(kExpressionPositionRefusal);
  if (m.object->kind == ExprKind::Super && key_yields) {
    // `super[k]`: the key is computed before the reference is read.
    Expr* key = rw(pre, m.property.computed);
    if (!key) return nullptr;
    auto* out = arena.make<MemberExpr>();
    out->object = m.object;
    out->property = m.property;
    out->property.computed = key;
    out->span = whole.span;
    return out;
  }
  Expr* object = rw(pre, m.object);
  if (!object) return nullptr;
  auto* out = arena.make<MemberExpr>();
  out->property = m.property;
  out->optional = m.optional;
  out->span = whole.span;
  // The yield is in the object alone. Its steps are in `pre` by now, and the link keeps its own
  // optional flag, as nothing after its test suspends.
  if (!key_yields) {
    out->object = object;
    return out;
  }
  // The object comes before the key in evaluation order, so its value is fixed before the key's
  // steps are added.
  object = spill(pre, object);
  out->object = object;
  if (!m.optional) {
    Expr* key = rw(pre, m.property.computed);
    if (!key) return nullptr;
    out->property.computed = key;
    return out;
  }
  // `o?.[k]`: nothing after the test runs when the object is nullish.
  out->optional = false;
  // The key's steps go into a list of their own, which becomes the arm of the null test. In `pre`
  // they would run for a nullish object too, and the yield would happen when it must not.
  Stmts guarded;
  Expr* key = rw(guarded, m.property.computed);
  if (!key) return nullptr;
  out->property.computed = key;
  IdentifierExpr* result = temp(whole.span);
  guarded.push_back(assign(result, out, whole.span));
  pre.push_back(if_stmt(not_nullish(object, whole.span), std::move(guarded), std::nullopt, whole.span));
  return same_temp(result);
}

// Rewrites a call in evaluation order: receiver or callee, computed key, arguments. Calls with an
// optional link below them, and optional calls of a method, have been sent to optional_chain by
// rw.
Expr* Rewriter::call(Stmts& pre, const CallExpr& c, const Expr& whole) {
  bool args_yield = false;
  for (const Expr* a : c.args) args_yield = args_yield || expr_contains_yield(a);
  // The arguments hold no yield, so they stay in the returned call and run after the callee's
  // steps. The callee needs no temporary for that.
  if (!args_yield) {
    // Only the callee holds the yield.
    if (chain_below_optional(&whole)) return fail(kExpressionPositionRefusal);
    Expr* callee = rw(pre, c.callee);
    if (!callee) return nullptr;
    auto* out = arena.make<CallExpr>();
    out->callee = callee;
    out->args = c.args;
    out->optional = c.optional;
    out->span = whole.span;
    return out;
  }
  // A `super(...)` callee has no value to fix, so the arguments alone are taken apart.
  if (c.callee->kind == ExprKind::Super) {
    std::optional<std::vector<Expr*>> args = list(pre, c.args);
    if (!args) return nullptr;
    auto* out = arena.make<CallExpr>();
    out->callee = c.callee;
    out->args = std::move(*args);
    out->span = whole.span;
    return out;
  }
  if (chain_below_optional(c.callee) || (c.optional && c.callee->kind == ExprKind::Member))
    return fail(kExpressionPositionRefusal);
  // The callee, and a method call's receiver, are fixed before the
  // arguments run.
  Expr* callee = nullptr;
  Expr* guard = nullptr;
  if (c.callee->kind == ExprKind::Member) {
    const auto& m = c.callee->as<MemberExpr>();
    if (m.object->kind == ExprKind::Super) {
      callee = c.callee;
      if (expr_contains_yield(c.callee)) return fail(kExpressionPositionRefusal);
    } else {
      Expr* object = rw(pre, m.object);
      if (!object) return nullptr;
      object = spill(pre, object);
      // The callee stays a member expression on the spilled object, so the call still passes that
      // object as `this`. A temporary holding the method alone would lose the receiver.
      auto* cm = arena.make<MemberExpr>();
      cm->object = object;
      cm->property = m.property;
      cm->span = c.callee->span;
      if (m.property.kind == MemberProp::Kind::Computed) {
        Expr* key = rw(pre, m.property.computed);
        if (!key) return nullptr;
        cm->property.computed = spill(pre, key);
      }
      // The guard is the value the optional link tests: `o` for `o?.m(...)`, and below the
      // function itself for `f?.(...)`. It is a stable node by now, so it can stand in the test
      // and in the call.
      if (m.optional) guard = object;
      callee = cm;
    }
  } else {
    callee = rw(pre, c.callee);
    if (!callee) return nullptr;
    callee = spill(pre, callee);
    if (c.optional) guard = callee;
  }
  if (!guard) {
    std::optional<std::vector<Expr*>> args = list(pre, c.args);
    if (!args) return nullptr;
    auto* out = arena.make<CallExpr>();
    out->callee = callee;
    out->args = std::move(*args);
    out->span = whole.span;
    return out;
  }
  // An optional link short-circuits before the arguments run.
  Stmts guarded;
  std::optional<std::vector<Expr*>> args = list(guarded, c.args);
  if (!args) return nullptr;
  auto* out = arena.make<CallExpr>();
  out->callee = callee;
  out->args = std::move(*args);
  // The new call carries no optional flag, since the surrounding if makes that test.
  out->span = whole.span;
  IdentifierExpr* result = temp(whole.span);
  guarded.push_back(assign(result, out, whole.span));
  pre.push_back(if_stmt(not_nullish(guard, whole.span), std::move(guarded), std::nullopt, whole.span));
  return same_temp(result);
}

// A class whose heritage or computed keys hold a yield: those parts run
// before the class, in order, into temporaries (each one a later yield
// could change is kept); the class then uses them.
std::optional<ClassDef> Rewriter::class_def(Stmts& pre, const ClassDef& c) {
  // Works on a copy, and `parts` points into that copy, so the shared class definition is left
  // unchanged. The pointers hold because the member list does not change size afterwards.
  ClassDef out = c;
  std::vector<Expr**> parts;
  if (out.superclass) parts.push_back(&out.superclass);
  for (ClassMember& m : out.members)
    if (m.key.kind == PropName::Kind::Computed && m.key.computed) parts.push_back(&m.key.computed);
  std::vector<bool> later_yield(parts.size() + 1, false);
  for (size_t i = parts.size(); i-- > 0;) later_yield[i] = later_yield[i + 1] || expr_contains_yield(*parts[i]);
  for (size_t i = 0; i < parts.size(); ++i) {
    // From the first part with no yield in or after it, the rest can run inside the class as
    // usual. For `class extends A { [yield 1]() {} [k]() {} }` the flags are true, true, false:
    // `A` goes to %t0, the yield to %t1, and `k` stays.
    if (!later_yield[i]) break;
    Expr* r = rw(pre, *parts[i]);
    if (!r) return std::nullopt;
    *parts[i] = later_yield[i + 1] ? spill(pre, r) : r;
  }
  return out;
}

// `o.m?.(args)` (and the links above it): `o` and a computed key are
// fixed and `m` read once; when it is not nullish the callee is checked,
// the arguments run and the helper calls it with `o` as this.
Expr* Rewriter::optional_method_call(Stmts& pre, const std::vector<Expr*>& spine, size_t at) {
  // `spine` lists the chain from its top, entry 0, downward, and `at` is the optional call.
  // Entries before `at` are the links above it; none of them is optional, because optional_chain
  // picks the highest one.
  const auto& c = spine[at]->as<CallExpr>();
  const auto& m = c.callee->as<MemberExpr>();
  if (m.optional || chain_below_optional(c.callee) || m.object->kind == ExprKind::Super)
    return fail(kExpressionPositionRefusal);
  Span span = spine[0]->span;
  // target() leaves a member whose object and key are stable, so the method can be read once here
  // while the same object serves as receiver below.
  Expr* fixed = target(pre, c.callee);
  if (!fixed) return nullptr;
  const auto& fm = fixed->as<MemberExpr>();
  IdentifierExpr* f = value_temp(pre, fixed, c.callee->span);
  Stmts guarded;
  auto* name = arena.make<StringExpr>();
  name->set_value(callee_display_name(*c.callee));
  name->span = c.callee->span;
  // The check stands before the arguments' steps, so a value that cannot be called fails before an
  // argument runs or yields. The name goes along for the error text.
  guarded.push_back(expr_stmt(helper(DestructureOp::Callable, {same_temp(f), name}, c.callee->span)));
  std::optional<std::vector<Expr*>> args = list(guarded, c.args);
  if (!args) return nullptr;
  // The helper takes the function, then the receiver, then the arguments.
  std::vector<Expr*> call_args{same_temp(f), again(fm.object)};
  for (Expr* a : *args) call_args.push_back(a);
  Expr* cur = helper(DestructureOp::Call, std::move(call_args), spine[at]->span);
  // Builds the links above the call from the inside out. They go into the guarded part, so a
  // nullish method skips them too.
  for (size_t i = at; i-- > 0;) {
    const Expr* n = spine[i];
    if (n->kind == ExprKind::Member) {
      auto* mm = arena.make<MemberExpr>();
      mm->object = cur;
      mm->property = n->as<MemberExpr>().property;
      mm->span = n->span;
      cur = mm;
    } else {
      auto* cc = arena.make<CallExpr>();
      cc->callee = cur;
      cc->args = n->as<CallExpr>().args;
      cc->span = n->span;
      cur = cc;
    }
  }
  // The arguments of the call itself are done, but the links above may hold yields in their keys
  // or arguments, and this pass takes them out.
  Expr* r = rw(guarded, cur);
  if (!r) return nullptr;
  IdentifierExpr* result = temp(span);
  guarded.push_back(assign(result, r, span));
  // `void 0` gives undefined without naming a variable that the program could shadow.
  auto* v = arena.make<UnaryExpr>();
  v->op = UnaryOp::Void;
  v->operand = number(0, span);
  v->span = span;
  Stmts otherwise{assign(same_temp(result), v, span)};
  pre.push_back(if_stmt(not_nullish(same_temp(f), span), std::move(guarded), std::move(otherwise), span));
  return same_temp(result);
}

// A chain with an optional link below its top: the part under the
// highest optional link runs first; when it is nullish the whole chain is
// undefined and nothing above it runs, else the links above run on it.
Expr* Rewriter::optional_chain(Stmts& pre, Expr* e) {
  // Entry 0 is the top of the chain and the entries run down to the base. For `a?.b.c(yield x)`
  // they are the call, `.c` and `.b`; the highest optional link is at 2 and the base is `a`.
  std::vector<Expr*> spine;
  size_t top_optional = SIZE_MAX;
  for (Expr* cur = e; cur && (cur->kind == ExprKind::Member || cur->kind == ExprKind::Call);
       cur = cur->kind == ExprKind::Member ? cur->as<MemberExpr>().object : cur->as<CallExpr>().callee) {
    bool optional = cur->kind == ExprKind::Member ? cur->as<MemberExpr>().optional : cur->as<CallExpr>().optional;
    if (optional && top_optional == SIZE_MAX) top_optional = spine.size();
    spine.push_back(cur);
  }
  // Needs at least one optional link, or top_optional would still be SIZE_MAX. rw makes sure of
  // this before it comes here.
  Expr* link = spine[top_optional];
  Expr* base = link->kind == ExprKind::Member ? link->as<MemberExpr>().object : link->as<CallExpr>().callee;
  // A method called through `?.` needs its receiver kept apart from the function being tested,
  // which the general way below does not do.
  if (link->kind == ExprKind::Call && base->kind == ExprKind::Member) return optional_method_call(pre, spine, top_optional);
  if (base->kind == ExprKind::Super) return fail(kExpressionPositionRefusal);
  bool above_yields = false;
  for (size_t i = 0; i <= top_optional; ++i) {
    const Expr* n = spine[i];
    if (n->kind == ExprKind::Member) {
      const auto& m = n->as<MemberExpr>();
      if (m.property.kind == MemberProp::Kind::Computed && expr_contains_yield(m.property.computed)) above_yields = true;
    } else {
      for (const Expr* a : n->as<CallExpr>().args) above_yields = above_yields || expr_contains_yield(a);
    }
  }
  // The base runs whether or not the chain is cut short, so its steps go into `pre` without a
  // guard. Optional links deeper in the base are handled by this recursive call.
  Expr* b = rw(pre, base);
  if (!b) return nullptr;
  // Builds new nodes from the chosen link up to the top on a new bottom. The flag on that link
  // stays when the evaluator is to make the test, and is dropped when an if statement makes it.
  auto rebuild = [&](Expr* bottom, bool keep_optional) {
    Expr* cur = bottom;
    for (size_t i = top_optional + 1; i-- > 0;) {
      const Expr* n = spine[i];
      if (n->kind == ExprKind::Member) {
        auto* m = arena.make<MemberExpr>();
        m->object = cur;
        m->property = n->as<MemberExpr>().property;
        m->optional = i == top_optional && keep_optional;
        m->span = n->span;
        cur = m;
      } else {
        auto* c = arena.make<CallExpr>();
        c->callee = cur;
        c->args = n->as<CallExpr>().args;
        c->optional = i == top_optional && keep_optional;
        c->span = n->span;
        cur = c;
      }
    }
    return cur;
  };
  // The yield was in the base alone, so the chain above can keep its `?.` and be evaluated in one
  // go.
  if (!above_yields) return rebuild(b, true);
  b = spill(pre, b);
  Stmts guarded;
  // The rebuilt chain has no optional link left above its base, so rw can take it apart like a
  // plain chain. For `a?.b.c(yield x)` this gives %t0 = a; if (%t0 != null) { %t1 = %t0.b; %t2 =
  // yield x; %t3 = %t1.c(%t2); } else { %t3 = void 0; }.
  Expr* r = rw(guarded, rebuild(b, false));
  if (!r) return nullptr;
  IdentifierExpr* result = temp(e->span);
  guarded.push_back(assign(result, r, e->span));
  auto* v = arena.make<UnaryExpr>();
  v->op = UnaryOp::Void;
  v->operand = number(0, e->span);
  v->span = e->span;
  Stmts otherwise{assign(same_temp(result), v, e->span)};
  pre.push_back(if_stmt(not_nullish(again(b), e->span), std::move(guarded), std::move(otherwise), e->span));
  return same_temp(result);
}

Expr* Rewriter::object_literal(Stmts& pre, const ObjectExpr& o, const Expr& whole) {
  auto* out = arena.make<ObjectExpr>();
  out->span = whole.span;
  std::vector<bool> later_yield(o.props.size() + 1, false);
  for (size_t j = o.props.size(); j-- > 0;) {
    const ObjectProp& p = o.props[j];
    // Function values and accessors do not count here, since a yield in their bodies belongs to
    // another function.
    bool here = (p.key.kind == PropName::Kind::Computed && expr_contains_yield(p.key.computed)) ||
                (p.kind != ObjectProp::Kind::Accessor && p.value && p.value->kind != ExprKind::Function &&
                 expr_contains_yield(p.value));
    later_yield[j] = later_yield[j + 1] || here;
  }
  auto later_yields = [&](size_t i) { return bool(later_yield[i + 1]); };
  for (size_t i = 0; i < o.props.size(); ++i) {
    // A copy of the property, so changing its key and value below leaves the shared tree alone.
    ObjectProp p = o.props[i];
    bool later = later_yields(i);
    bool value_yields = p.kind != ObjectProp::Kind::Accessor && p.value && p.value->kind != ExprKind::Function &&
                        expr_contains_yield(p.value);
    if (p.key.kind == PropName::Kind::Computed) {
      Expr* key = rw(pre, p.key.computed);
      if (!key) return nullptr;
      // The key comes before its own value, so a yield in that value is reason enough to fix the
      // key. `{a: x, [k]: yield y}` gives %t0 = x, %t1 = k, %t2 = yield y and then `{a: %t0,
      // [%t1]: %t2}`.
      if (later || value_yields) key = spill(pre, key);
      p.key.computed = key;
    }
    if (value_yields || (later && p.kind != ObjectProp::Kind::Accessor && p.value &&
                         p.value->kind != ExprKind::Function)) {
      Expr* v = rw(pre, p.value);
      if (!v) return nullptr;
      // A function value keeps its name only when written in place.
      if (later) v = spill(pre, v);
      p.value = v;
    }
    out->props.push_back(std::move(p));
  }
  return out;
}

// Adds to `pre` the statements that must run first and returns an expression without a yield that
// then has the value of `e`. Null in gives null out, so callers must tell a missing operand from a
// refusal before calling.
Expr* Rewriter::rw(Stmts& pre, Expr* e) {
  if (!e) return nullptr;
  // A part without a yield is returned as the same node and not copied. Everything below can rely
  // on `e` containing a yield.
  if (!expr_contains_yield(e)) return e;
  Deeper deeper(depth);
  // The rewriting recurses once per nesting level, so very deep expressions are refused before
  // they can exhaust the native stack.
  if (depth > kMaxNestingDepth) return fail(kExpressionPositionRefusal);
  switch (e->kind) {
    case ExprKind::Yield: {
      const auto& y = e->as<YieldExpr>();
      Expr* operand = nullptr;
      // A bare `yield` has no operand; sending the null through rw would look like a refusal.
      if (y.argument) {
        operand = rw(pre, y.argument);
        if (!operand) return nullptr;
      }
      auto* ny = arena.make<YieldExpr>();
      ny->delegate = y.delegate;
      ny->argument = operand;
      ny->span = e->span;
      // The result gets a temporary even when nobody reads it, because the stepper suspends at the
      // assignment form.
      IdentifierExpr* t = temp(e->span);
      pre.push_back(assign(t, ny, e->span));
      return same_temp(t);
    }
    case ExprKind::Await: {
      // An async body stops at `await` as a generator stops at `yield`.
      Expr* operand = rw(pre, e->as<AwaitExpr>().operand);
      if (!operand) return nullptr;
      auto* ny = arena.make<YieldExpr>();
      ny->argument = operand;
      // Tells this suspension apart from a yield of the program, as both now have the same node
      // kind.
      ny->from_await = true;
      ny->span = e->span;
      IdentifierExpr* t = temp(e->span);
      pre.push_back(assign(t, ny, e->span));
      return same_temp(t);
    }
    case ExprKind::Class: {
      std::optional<ClassDef> def = class_def(pre, e->as<ClassExpr>().class_def);
      if (!def) return nullptr;
      auto* out = arena.make<ClassExpr>();
      out->class_def = std::move(*def);
      out->span = e->span;
      return out;
    }
    case ExprKind::Template: {
      std::optional<std::vector<Expr*>> items = list(pre, e->as<TemplateExpr>().exprs);
      if (!items) return nullptr;
      auto* t = arena.make<TemplateExpr>();
      t->quasis = e->as<TemplateExpr>().quasis;
      t->exprs = std::move(*items);
      t->span = e->span;
      return t;
    }
    case ExprKind::Sequence: {
      // The value of an item before the last is dropped, but list() still spills it when a yield
      // follows, so that its effects happen before that yield.
      std::optional<std::vector<Expr*>> items = list(pre, e->as<SequenceExpr>().exprs);
      if (!items) return nullptr;
      auto* s = arena.make<SequenceExpr>();
      s->exprs = std::move(*items);
      s->span = e->span;
      return s;
    }
    case ExprKind::Array: {
      std::optional<std::vector<Expr*>> items = list(pre, e->as<ArrayExpr>().elements);
      if (!items) return nullptr;
      auto* a = arena.make<ArrayExpr>();
      a->elements = std::move(*items);
      a->span = e->span;
      return a;
    }
    case ExprKind::Object: return object_literal(pre, e->as<ObjectExpr>(), *e);
    case ExprKind::Member:
      if (chain_below_optional(e)) return optional_chain(pre, e);
      return member(pre, e->as<MemberExpr>(), *e);
    case ExprKind::Call:
      // An optional call of a method, `o.m?.(x)`, goes there as well, since its receiver has to
      // survive the null test. A plain `f?.(x)` is handled by call().
      if (chain_below_optional(e) || (e->as<CallExpr>().optional && e->as<CallExpr>().callee->kind == ExprKind::Member))
        return optional_chain(pre, e);
      return call(pre, e->as<CallExpr>(), *e);
    case ExprKind::New: {
      const auto& n = e->as<NewExpr>();
      bool args_yield = false;
      for (const Expr* a : n.args) args_yield = args_yield || expr_contains_yield(a);
      Expr* callee = rw(pre, n.callee);
      if (!callee) return nullptr;
      // A constructor is called without a receiver, so its plain value can go into a temporary,
      // even when it was read from a member.
      if (args_yield) callee = spill(pre, callee);
      std::optional<std::vector<Expr*>> args = list(pre, n.args);
      if (!args) return nullptr;
      auto* out = arena.make<NewExpr>();
      out->callee = callee;
      out->args = std::move(*args);
      out->span = e->span;
      return out;
    }
    case ExprKind::Unary: {
      const auto& u = e->as<UnaryExpr>();
      // `delete` needs the reference and not the value, so its operand must remain a member
      // expression; a rewritten read could end up as a temporary.
      Expr* operand = u.op == UnaryOp::Delete ? target(pre, u.operand) : rw(pre, u.operand);
      if (!operand) return nullptr;
      auto* out = arena.make<UnaryExpr>();
      out->op = u.op;
      out->operand = operand;
      out->span = e->span;
      return out;
    }
    case ExprKind::Update: {
      const auto& u = e->as<UpdateExpr>();
      Expr* t = target(pre, u.operand);
      if (!t) return nullptr;
      auto* out = arena.make<UpdateExpr>();
      out->op = u.op;
      out->prefix = u.prefix;
      out->operand = t;
      out->span = e->span;
      return out;
    }
    case ExprKind::Binary: {
      const auto& b = e->as<BinaryExpr>();
      Expr* left = rw(pre, b.left);
      if (!left) return nullptr;
      // `x + (yield 1)` gives %t0 = x, %t1 = yield 1 and then `%t0 + %t1`. Without the spill, `x`
      // would be read after the resumption and could show a later assignment.
      if (expr_contains_yield(b.right)) left = spill(pre, left);
      Expr* right = rw(pre, b.right);
      if (!right) return nullptr;
      auto* out = arena.make<BinaryExpr>();
      out->op = b.op;
      out->left = left;
      out->right = right;
      out->span = e->span;
      return out;
    }
    case ExprKind::Logical: {
      const auto& l = e->as<LogicalExpr>();
      Expr* left = rw(pre, l.left);
      if (!left) return nullptr;
      IdentifierExpr* t = temp(e->span);
      pre.push_back(assign(t, left, e->span));
      Stmts then;
      Expr* right = rw(then, l.right);
      if (!right) return nullptr;
      then.push_back(assign(same_temp(t), right, e->span));
      Expr* test = same_temp(t);
      if (l.op == LogicalOp::Or) {
        auto* n = arena.make<UnaryExpr>();
        n->op = UnaryOp::Not;
        n->operand = test;
        n->span = e->span;
        test = n;
      } else if (l.op == LogicalOp::Coalesce) {
        auto* b = arena.make<BinaryExpr>();
        b->op = BinaryOp::Eq;
        b->left = test;
        b->right = null_literal(e->span);
        b->span = e->span;
        test = b;
      }
      pre.push_back(if_stmt(test, std::move(then), std::nullopt, e->span));
      return same_temp(t);
    }
    case ExprKind::Conditional: {
      const auto& c = e->as<ConditionalExpr>();
      Expr* test = rw(pre, c.test);
      if (!test) return nullptr;
      IdentifierExpr* t = temp(e->span);
      // Two separate lists, so the yields of one arm happen only when the test picks it. Both arms
      // end by writing the same temporary, which stands for the whole expression.
      Stmts a, b;
      Expr* ra = rw(a, c.consequent);
      if (!ra) return nullptr;
      a.push_back(assign(same_temp(t), ra, e->span));
      Expr* rb = rw(b, c.alternate);
      if (!rb) return nullptr;
      b.push_back(assign(same_temp(t), rb, e->span));
      pre.push_back(if_stmt(test, std::move(a), std::move(b), e->span));
      return same_temp(t);
    }
    case ExprKind::Assign: {
      const auto& a = e->as<AssignExpr>();
      bool logical = a.op == AssignOp::And || a.op == AssignOp::Or || a.op == AssignOp::Coalesce;
      // Such an assignment runs its value only when the target's present value calls for it, while
      // steps in `pre` would run in every case.
      if (logical && expr_contains_yield(a.value)) return fail(kLogicalAssignRefusal);
      if (a.op == AssignOp::Assign && literal_pattern(a.target) && expr_contains_yield(a.target)) {
        // The value first, then the pattern's steps; the whole is the value.
        Expr* v = rw(pre, a.value);
        if (!v) return nullptr;
        // Kept in a temporary because the value is used twice: it is taken apart by the pattern
        // and is also the result of the assignment expression.
        IdentifierExpr* vt = value_temp(pre, v, e->span);
        if (!assign_to_pattern(pre, a.target, vt)) return nullptr;
        return same_temp(vt);
      }
      Expr* t = target(pre, a.target);
      if (!t) return nullptr;
      std::optional<BinaryOp> op = compound_operator(a.op);
      Expr* old = nullptr;
      if (op && expr_contains_yield(a.value)) {
        // The target's value is read before the yield.
        IdentifierExpr* o = temp(e->span);
        // `o.x += yield 1` gives %t0 = o, %t1 = %t0.x, %t2 = yield 1 and then `%t0.x = %t1 + %t2`.
        // An assignment made during the suspension is overwritten, as the language asks.
        pre.push_back(assign(o, t, e->span));
        old = same_temp(o);
      }
      Expr* v = rw(pre, a.value);
      if (!v) return nullptr;
      auto* out = arena.make<AssignExpr>();
      out->span = e->span;
      out->target = t;
      out->bare_identifier = a.bare_identifier;
      if (old) {
        auto* b = arena.make<BinaryExpr>();
        b->op = *op;
        b->left = old;
        b->right = v;
        b->span = e->span;
        out->op = AssignOp::Assign;
        out->value = b;
      } else {
        // With no early read the operator stays as written, so a compound or logical assignment
        // whose yield is in the target still reads and writes in one go.
        out->op = a.op;
        out->value = v;
      }
      return out;
    }
    default: return fail(kExpressionPositionRefusal);
  }
}

}  // namespace rewriter

using namespace rewriter;

namespace {

// `for (<pattern with a yield> of/in e) body` becomes
// `for (%head of/in e) { <pattern> = %head; body }` (a declaration of the
// loop's kind for a binding pattern); that first statement is rewritten when
// it runs.
struct LoopHead {
  // The simple head that replaces the pattern: the hidden name as a target or as a declared name,
  // matching what the loop had.
  ForBinding left;
  Stmt* body = nullptr;
};

std::optional<LoopHead> destructured_head(NodeArena& arena, std::vector<const Stmt*>& made, const ForBinding& left,
                                          std::optional<VarKind> var_kind, Stmt* body, Span span) {
  bool pattern_yields = left.kind == ForBinding::Kind::Target
                            ? (Rewriter::literal_pattern(left.target) && expr_contains_yield(left.target))
                            : (left.pattern && left.pattern->kind != Pattern::Kind::Identifier &&
                               pattern_contains_yield(left.pattern));
  // With no value returned the callers keep the loop's own head and body. A pattern without a
  // yield can be bound by the evaluator in one go.
  if (!pattern_yields) return std::nullopt;
  // Makes a new node at each call, since the name is needed both in the head and in the statement
  // that reads it.
  auto head = [&] {
    auto* id = arena.make<IdentifierExpr>();
    id->name = std::string(kLoopHeadName);
    id->span = span;
    return id;
  };
  LoopHead out;
  Stmt* first = nullptr;
  // Without a declaration, or with `var`, the hidden name is assigned like an ordinary variable.
  // The other kinds declare it, because the callers copy the loop's var_kind and the head has to
  // fit it.
  if (left.kind == ForBinding::Kind::Target || !var_kind || *var_kind == VarKind::Var) {
    out.left.kind = ForBinding::Kind::Target;
    out.left.target = head();
  } else {
    auto* p = arena.make<Pattern>();
    p->kind = Pattern::Kind::Identifier;
    p->name = std::string(kLoopHeadName);
    out.left.kind = ForBinding::Kind::Pattern;
    out.left.pattern = p;
  }
  if (left.kind == ForBinding::Kind::Target) {
    auto* a = arena.make<AssignExpr>();
    a->op = AssignOp::Assign;
    a->target = left.target;
    a->value = head();
    a->span = span;
    auto* st = arena.make<ExpressionStmt>();
    st->expr = a;
    st->span = span;
    first = st;
  } else {
    auto* d = arena.make<VariableDeclarationStmt>();
    d->var_kind = var_kind.value_or(VarKind::Var);
    VarDeclarator decl;
    decl.target = left.pattern;
    decl.init = head();
    decl.span = span;
    d->declarators.push_back(decl);
    d->span = span;
    first = d;
  }
  auto* b = arena.make<BlockStmt>();
  // The pattern's statement and the body share one block, so names declared there by `let` or
  // `const` are visible in the body and are new in each iteration.
  b->body = {first, body};
  b->span = span;
  made.push_back(b);
  out.body = b;
  return out;
}

}  // namespace

// Turns a statement into a list that does the same with its yields in suspendable places; the last
// entry stands for the statement itself and the ones before it prepare its values. Callers must
// look at `refusal` first, since a refused rewriting can leave a partial list.
Rewrite rewrite_statement(NodeArena& arena, const Stmt& s) {
  if (s.kind == StmtKind::Labeled) {
    // The labels go on the statement that replaces the loop.
    std::vector<const LabeledStmt*> labels;
    const Stmt* cur = &s;
    while (cur->kind == StmtKind::Labeled) {
      labels.push_back(&cur->as<LabeledStmt>());
      cur = cur->as<LabeledStmt>().body;
    }
    Rewrite inner = rewrite_statement(arena, *cur);
    if (inner.refusal || inner.stmts.empty()) return inner;
    // The last entry is the loop or other statement that a labelled break or continue refers to.
    // The preparing steps before it stay outside the labels.
    Stmt* body = inner.stmts.back();
    // Wraps from the innermost label outward, so `a: b: while` keeps its order: `b` goes around
    // the loop first, then `a` around that.
    for (size_t i = labels.size(); i-- > 0;) {
      auto* l = arena.make<LabeledStmt>();
      l->label = labels[i]->label;
      l->body = body;
      l->span = labels[i]->span;
      inner.made.push_back(l);
      body = l;
    }
    inner.stmts.back() = body;
    return inner;
  }
  Rewrite out;
  Rewriter rw{arena, out.made};
  rw.unscoped = &out.unscoped;
  Stmts& list = out.stmts;
  // The common ending for success and refusal: it copies the counters and the refusal out of the
  // rewriter. It moves `out` away, so it must be the last thing a path does.
  auto done = [&]() -> Rewrite {
    // The count equals the number of names handed out: after %t0 and %t1 it is 2.
    out.temps = rw.counter;
    out.helpers = rw.helpers;
    for (const Stmt* m : list) out.made.push_back(m);
    if (rw.refusal) out.refusal = std::string(*rw.refusal);
    return std::move(out);
  };
  switch (s.kind) {
    case StmtKind::Expression: {
      Expr* r = rw.rw(list, s.as<ExpressionStmt>().expr);
      if (!r) return done();
      auto* e = arena.make<ExpressionStmt>();
      e->expr = r;
      e->span = s.span;
      list.push_back(e);
      return done();
    }
    case StmtKind::VariableDeclaration: {
      // One declaration per declarator, in order, each after the statements
      // its own initializer needs.
      const auto& d = s.as<VariableDeclarationStmt>();
      for (const VarDeclarator& decl : d.declarators) {
        VarDeclarator nd = decl;
        const Expr* init = decl.init;
        // A single name initialized by a yield whose operand has no yield inside is a shape the
        // stepper suspends at already, so it is kept without a detour through a temporary.
        bool shape = init && init->kind == ExprKind::Yield && decl.target &&
                     decl.target->kind == Pattern::Kind::Identifier &&
                     !expr_contains_yield(init->as<YieldExpr>().argument);
        if (decl.target && decl.target->kind != Pattern::Kind::Identifier && pattern_contains_yield(decl.target)) {
          // The initializer, then the pattern's steps.
          Expr* r = rw.rw(list, decl.init);
          if (!r) return done();
          IdentifierExpr* v = rw.value_temp(list, r, decl.span);
          if (!rw.bind_to_pattern(list, decl.target, v, d.var_kind, decl.span)) return done();
          continue;
        }
        if (init && !shape && expr_contains_yield(init)) {
          nd.init = rw.rw(list, decl.init);
          if (!nd.init) return done();
        }
        // `let a = 1, b = 2 + (yield a)` becomes `let a = 1; %t0 = yield a; let b = 2 + %t0;`. The
        // split is needed because the steps for `b` may read `a`, which must be initialized by
        // then.
        auto* v = arena.make<VariableDeclarationStmt>();
        v->var_kind = d.var_kind;
        v->declarators.push_back(nd);
        v->span = s.span;
        list.push_back(v);
      }
      return done();
    }
    case StmtKind::Return: {
      Expr* r = rw.rw(list, s.as<ReturnStmt>().argument);
      if (!r) return done();
      auto* ret = arena.make<ReturnStmt>();
      ret->argument = r;
      ret->span = s.span;
      list.push_back(ret);
      return done();
    }
    case StmtKind::Throw: {
      Expr* r = rw.rw(list, s.as<ThrowStmt>().argument);
      if (!r) return done();
      auto* t = arena.make<ThrowStmt>();
      t->argument = r;
      t->span = s.span;
      list.push_back(t);
      return done();
    }
    case StmtKind::If: {
      const auto& i = s.as<IfStmt>();
      Expr* r = rw.rw(list, i.test);
      if (!r) return done();
      // The test alone is taken apart. The arms are reused as they are, even with yields in them,
      // since they are statements that the stepper can step through later.
      auto* n = arena.make<IfStmt>();
      n->test = r;
      n->consequent = i.consequent;
      n->alternate = i.alternate;
      n->span = s.span;
      list.push_back(n);
      return done();
    }
    case StmtKind::While: {
      // while (true) { P; if (!R) break; B }
      const auto& w = s.as<WhileStmt>();
      // The test's steps go inside the loop body, because they must run again before each pass. A
      // `continue` in the old body starts the new body afresh and so reaches them too.
      Stmts body;
      Expr* r = rw.rw(body, w.test);
      if (!r) return done();
      auto* n = arena.make<UnaryExpr>();
      n->op = UnaryOp::Not;
      n->operand = r;
      n->span = w.test->span;
      // Unlabelled, and inside nothing but an if and a block, so it leaves the new loop itself.
      auto* brk = arena.make<BreakStmt>();
      brk->span = w.test->span;
      body.push_back(rw.if_stmt(n, Stmts{brk}, std::nullopt, w.test->span));
      body.push_back(w.body);
      auto* t = arena.make<BooleanExpr>();
      t->value = true;
      t->span = w.test->span;
      auto* loop = arena.make<WhileStmt>();
      loop->test = t;
      loop->body = rw.block(std::move(body), s.span);
      loop->span = s.span;
      list.push_back(loop);
      return done();
    }
    case StmtKind::ForOf: {
      const auto& f = s.as<ForOfStmt>();
      // The iterable's steps stand before the loop and run once. A yield in the head pattern has
      // to run per iteration, so destructured_head moves it into the body instead.
      Expr* r = rw.rw(list, f.right);
      if (!r) return done();
      auto* n = arena.make<ForOfStmt>();
      n->left = f.left;
      n->right = r;
      n->body = f.body;
      if (auto head = destructured_head(arena, out.made, f.left, f.var_kind, f.body, s.span)) {
        n->left = head->left;
        n->body = head->body;
        // Tells the caller that the loop uses the hidden head name, which is not one of the
        // counted temporaries.
        out.head = true;
      }
      n->var_kind = f.var_kind;
      n->is_await = f.is_await;
      n->span = s.span;
      list.push_back(n);
      return done();
    }
    case StmtKind::ForIn: {
      const auto& f = s.as<ForInStmt>();
      // As in for-of, the object's steps run once ahead of the loop, and a yield in the head
      // pattern moves into the body.
      Expr* r = rw.rw(list, f.right);
      if (!r) return done();
      auto* n = arena.make<ForInStmt>();
      n->left = f.left;
      n->right = r;
      n->body = f.body;
      if (auto head = destructured_head(arena, out.made, f.left, f.var_kind, f.body, s.span)) {
        n->left = head->left;
        n->body = head->body;
        out.head = true;
      }
      n->var_kind = f.var_kind;
      n->span = s.span;
      list.push_back(n);
      return done();
    }
    case StmtKind::ClassDeclaration: {
      // The heritage and the computed keys are evaluated ahead of the declaration, up to the last
      // one that holds a yield.
      std::optional<ClassDef> def = rw.class_def(list, s.as<ClassDeclarationStmt>().class_def);
      if (!def) return done();
      auto* n = arena.make<ClassDeclarationStmt>();
      n->class_def = std::move(*def);
      n->span = s.span;
      list.push_back(n);
      return done();
    }
    case StmtKind::Switch: {
      const auto& sw = s.as<SwitchStmt>();
      Expr* r = rw.rw(list, sw.discriminant);
      if (!r) return done();
      auto* n = arena.make<SwitchStmt>();
      // The clauses are reused unchanged; a yield in a case test is not taken apart here, and
      // step_loop refuses it when the switch starts.
      n->cases = sw.cases;
      n->discriminant = r;
      n->span = s.span;
      list.push_back(n);
      return done();
    }
    default: break;
  }
  // Reached by the kinds without a case above, such as do-while and the plain for. Nothing has
  // been built for them, so `out` is returned directly without the counters.
  out.refusal = std::string(kStatementPositionRefusal);
  return out;
}

}  // namespace js
