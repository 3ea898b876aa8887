// The rewriter's destructuring patterns holding a yield: the pattern is
// taken apart into statements around the hidden helper `%dstr(op, ...)`
// (assignment patterns and binding patterns, their defaults, computed keys
// and rest elements).
#include "interp/generator_rewriter.hpp"

namespace js::rewriter {

NumberExpr* Rewriter::number(double v, Span span) {
  auto* x = arena.make<NumberExpr>();
  x->value = v;
  x->span = span;
  return x;
}

// Builds `%dstr(op, args...)`. The operation travels as the number of its enum value in the first
// argument, so renumbering DestructureOp changes what the emitted code asks for. Setting `helpers`
// records that the output now contains such a call.
Expr* Rewriter::helper(DestructureOp op, std::vector<Expr*> args, Span span) {
  helpers = true;
  auto* id = arena.make<IdentifierExpr>();
  id->name = std::string(kDestructureHelper);
  id->span = span;
  auto* c = arena.make<CallExpr>();
  c->callee = id;
  c->args.push_back(number(double(op), span));
  for (Expr* a : args) c->args.push_back(a);
  c->span = span;
  return c;
}

// Statements built by the rewriter itself are also listed in `made`; the throw, try and
// declaration nodes below follow the same rule.
Stmt* Rewriter::expr_stmt(Expr* e) {
  auto* s = arena.make<ExpressionStmt>();
  s->expr = e;
  s->span = e->span;
  made.push_back(s);
  return s;
}

// Produces `e === void 0`. `void 0` can't be shadowed the way the name `undefined` can, and strict
// equality keeps null from triggering a default. `e` goes into the tree as it is, so callers pass
// a node made for this use.
Expr* Rewriter::is_undefined(Expr* e, Span span) {
  auto* v = arena.make<UnaryExpr>();
  v->op = UnaryOp::Void;
  v->operand = number(0, span);
  v->span = span;
  auto* b = arena.make<BinaryExpr>();
  b->op = BinaryOp::StrictEq;
  b->left = e;
  b->right = v;
  b->span = span;
  return b;
}

// `x = d` when `x` holds undefined.
bool Rewriter::default_into(Stmts& pre, IdentifierExpr* x, Expr* def) {
  // The default is rewritten into `then` and not into `pre`, so whatever statements its yields
  // need run only when the default is really wanted. The result overwrites `x`, and later reads of
  // the temp see the settled value.
  Stmts then;
  Expr* d = rw(then, def);
  if (!d) return false;
  then.push_back(assign(same_temp(x), d, def->span));
  pre.push_back(if_stmt(is_undefined(same_temp(x), def->span), std::move(then), std::nullopt, def->span));
  return true;
}

// `{ "%": x }`: the one-property object a yield-free default is applied
// through, so that an anonymous function takes the target's name.
Expr* Rewriter::carrier(IdentifierExpr* x, Span span) {
  auto* o = arena.make<ObjectExpr>();
  ObjectProp p;
  p.key.kind = PropName::Kind::String;
  p.key.text = "%";
  p.value = same_temp(x);
  p.span = span;
  o->props.push_back(std::move(p));
  o->span = span;
  return o;
}

// Wraps `body` as `try { body } catch (%e) { %dstr(Abrupt, it); throw %e; } finally { %dstr(Close,
// it); }`. On a throw Abrupt runs before Close and the same error goes on; on normal completion
// only Close runs.
Stmt* Rewriter::try_close(Stmts body, IdentifierExpr* it, Span span) {
  auto* t = arena.make<TryStmt>();
  t->block = std::move(body);
  auto* param = arena.make<Pattern>();
  param->kind = Pattern::Kind::Identifier;
  param->name = "%e";
  t->param = param;
  auto* e = arena.make<IdentifierExpr>();
  e->name = "%e";
  e->span = span;
  auto* th = arena.make<ThrowStmt>();
  th->argument = e;
  th->span = span;
  made.push_back(th);
  t->handler = Stmts{expr_stmt(helper(DestructureOp::Abrupt, {same_temp(it)}, span)), th};
  t->finalizer = Stmts{expr_stmt(helper(DestructureOp::Close, {same_temp(it)}, span))};
  t->span = span;
  made.push_back(t);
  // Takes the address of the node's own block, not of `body`, which has been moved from. The
  // statements must stay in this node for the pointer to remain useful.
  if (unscoped) unscoped->push_back(&t->block);
  return t;
}

// Yields the key as an expression that can be used more than once. A computed key is evaluated and
// passed through Key a single time, then kept in a temp; other keys become string literals, so a
// numeric key 16 turns into "16". Null means the rewrite failed.
Expr* Rewriter::property_key(Stmts& pre, const PropName& key, Span span) {
  if (key.kind == PropName::Kind::Computed) {
    Expr* k = rw(pre, key.computed);
    if (!k) return nullptr;
    IdentifierExpr* kt = temp(span);
    pre.push_back(assign(kt, helper(DestructureOp::Key, {k}, span), span));
    return same_temp(kt);
  }
  auto* str = arena.make<StringExpr>();
  str->set_value(key.kind == PropName::Kind::Number ? number_to_string(key.number) : key.text);
  str->span = span;
  return str;
}

Expr* Rewriter::property_of(IdentifierExpr* v, Expr* key, Span span) {
  auto* m = arena.make<MemberExpr>();
  m->object = same_temp(v);
  m->property.kind = MemberProp::Kind::Computed;
  m->property.computed = again(key);
  m->span = span;
  return m;
}

IdentifierExpr* Rewriter::value_temp(Stmts& pre, Expr* value, Span span) {
  IdentifierExpr* x = temp(span);
  pre.push_back(assign(x, value, span));
  return x;
}

// Only a plain `=` counts as a default: `a = 1` gives {a, 1}, while any other expression comes
// back whole with a null default.
std::pair<Expr*, Expr*> Rewriter::split_default(Expr* e) {
  if (e->kind == ExprKind::Assign && e->as<AssignExpr>().op == AssignOp::Assign)
    return {e->as<AssignExpr>().target, e->as<AssignExpr>().value};
  return {e, nullptr};
}

// Stores the value in `x` into one target. `t` is the target as written and `ref` the form
// leaf_target prepared earlier; a nested pattern goes on from `t`, anything else is assigned
// through `ref`. A default is settled before a nested pattern is taken apart.
bool Rewriter::assign_leaf(Stmts& pre, Expr* t, Expr* ref, Expr* def, IdentifierExpr* x) {
  if (literal_pattern(t)) {
    if (def && !default_into(pre, x, def)) return false;
    return assign_to_pattern(pre, t, x);
  }
  // Only identifier targets give their name to an anonymous function, so member targets take the
  // ordinary path below. A default with a yield does too, as it has to be split into statements.
  if (def && ref->kind == ExprKind::Identifier && !expr_contains_yield(def)) {
    // ({ "%": t = def } = { "%": x })
    auto* inner = arena.make<AssignExpr>();
    inner->op = AssignOp::Assign;
    inner->bare_identifier = true;
    inner->target = ref;
    inner->value = def;
    inner->span = t->span;
    // The carrier's value is swapped for `t = def`, which turns that object into the pattern on
    // the left; a second carrier supplies the value on the right.
    auto* pattern = &carrier(x, t->span)->as<ObjectExpr>();
    pattern->props[0].value = inner;
    pre.push_back(assign(pattern, carrier(x, t->span), t->span));
    return true;
  }
  if (def && !default_into(pre, x, def)) return false;
  pre.push_back(assign(ref, same_temp(x), t->span));
  return true;
}

// Takes apart the value held in `v`, recursing through assign_leaf for nested patterns. A
// subpattern without a yield is left whole as one assignment. On false, `pre` may already hold
// part of the output.
bool Rewriter::assign_to_pattern(Stmts& pre, Expr* p, IdentifierExpr* v) {
  Deeper deeper(depth);
  if (depth > kMaxNestingDepth) return fail(kExpressionPositionRefusal), false;
  if (!expr_contains_yield(p)) {
    pre.push_back(assign(p, same_temp(v), p->span));
    return true;
  }
  Span span = p->span;
  if (p->kind == ExprKind::Object) {
    const auto& o = p->as<ObjectExpr>();
    // Comes before any key or target is evaluated, the point at which JavaScript rejects a null or
    // undefined value, and is emitted even for a pattern without properties.
    pre.push_back(expr_stmt(helper(DestructureOp::Require, {same_temp(v)}, span)));
    // Keys already taken, in order, for the rest element to leave out: `{a, [k()]: b, ...r}` ends
    // in `%dstr(RestObject, v, "a", temp)`, without calling `k` again.
    std::vector<Expr*> used;
    for (const ObjectProp& prop : o.props) {
      if (prop.kind == ObjectProp::Kind::Spread) {
        Expr* ref = leaf_target(pre, prop.value);
        if (!ref) return false;
        std::vector<Expr*> args{same_temp(v)};
        for (Expr* k : used) args.push_back(again(k));
        IdentifierExpr* x = value_temp(pre, helper(DestructureOp::RestObject, std::move(args), span), span);
        if (!assign_leaf(pre, prop.value, ref, nullptr, x)) return false;
        continue;
      }
      if (prop.kind == ObjectProp::Kind::Accessor || !prop.value) return fail(kExpressionPositionRefusal), false;
      // The order of these steps is JavaScript's own: for `{[k()]: o().p = d()}` it is `k()`, then
      // `o()`, then the property read, then `d()` if the value was undefined. Reordering them
      // would be visible to the program.
      Expr* key = property_key(pre, prop.key, prop.span);
      if (!key) return false;
      auto [t, def] = split_default(prop.value);
      Expr* ref = leaf_target(pre, t);
      if (!ref) return false;
      IdentifierExpr* x = value_temp(pre, property_of(v, key, prop.span), prop.span);
      if (!assign_leaf(pre, t, ref, def, x)) return false;
      used.push_back(key);
    }
    return true;
  }
  const auto& a = p->as<ArrayExpr>();
  // Opened in `pre`, outside the try statement: if opening throws, there is no iterator to close
  // yet.
  IdentifierExpr* it = value_temp(pre, helper(DestructureOp::Open, {same_temp(v)}, span), span);
  Stmts body;
  for (Expr* el : a.elements) {
    if (!el) {
      // A hole still advances the iterator; its value is dropped.
      body.push_back(expr_stmt(helper(DestructureOp::Step, {same_temp(it)}, span)));
      continue;
    }
    if (el->kind == ExprKind::Spread) {
      Expr* t = el->as<SpreadExpr>().operand;
      // Target evaluation goes into `body`, not `pre`, so an error or an early exit there still
      // reaches the closing code.
      Expr* ref = leaf_target(body, t);
      if (!ref) return false;
      IdentifierExpr* x = value_temp(body, helper(DestructureOp::Rest, {same_temp(it)}, el->span), el->span);
      if (!assign_leaf(body, t, ref, nullptr, x)) return false;
      break;
    }
    auto [t, def] = split_default(el);
    Expr* ref = leaf_target(body, t);
    if (!ref) return false;
    IdentifierExpr* x = value_temp(body, helper(DestructureOp::Step, {same_temp(it)}, el->span), el->span);
    if (!assign_leaf(body, t, ref, def, x)) return false;
  }
  pre.push_back(try_close(std::move(body), it, span));
  return true;
}

// Binding patterns (declarations): each name is declared by a
// declaration of its own kind, in the record that already holds it.
Stmt* Rewriter::declaration(VarKind kind, Pattern* target, Expr* init, Span span) {
  auto* d = arena.make<VariableDeclarationStmt>();
  d->var_kind = kind;
  VarDeclarator decl;
  decl.target = target;
  decl.init = init;
  decl.span = span;
  d->declarators.push_back(decl);
  d->span = span;
  made.push_back(d);
  return d;
}

// Counterpart of assign_leaf for declarations. A binding target has no reference to evaluate
// beforehand, so there is no `ref` argument.
bool Rewriter::bind_leaf(Stmts& pre, Pattern* t, Expr* def, IdentifierExpr* x, VarKind kind, Span span) {
  if (def && t->kind == Pattern::Kind::Identifier && !expr_contains_yield(def)) {
    // kind { "%": t = def } = { "%": x }
    auto* pattern = arena.make<Pattern>();
    pattern->kind = Pattern::Kind::Object;
    PatternProperty prop;
    prop.key.kind = PropName::Kind::String;
    prop.key.text = "%";
    prop.target = t;
    prop.default_value = def;
    pattern->properties.push_back(std::move(prop));
    pre.push_back(declaration(kind, pattern, carrier(x, span), span));
    return true;
  }
  // The default is settled in the temp before the name is declared, so even a `const` gets its
  // value in a single initialisation.
  if (def && !default_into(pre, x, def)) return false;
  if (t->kind == Pattern::Kind::Identifier) {
    pre.push_back(declaration(kind, t, same_temp(x), span));
    return true;
  }
  return bind_to_pattern(pre, t, x, kind, span);
}

// Follows the same scheme as assign_to_pattern, with defaults read from the pattern's own fields
// instead of being split off an assignment.
bool Rewriter::bind_to_pattern(Stmts& pre, Pattern* p, IdentifierExpr* v, VarKind kind, Span span) {
  Deeper deeper(depth);
  if (depth > kMaxNestingDepth) return fail(kExpressionPositionRefusal), false;
  if (!pattern_contains_yield(p)) {
    pre.push_back(declaration(kind, p, same_temp(v), span));
    return true;
  }
  if (p->kind == Pattern::Kind::Object) {
    pre.push_back(expr_stmt(helper(DestructureOp::Require, {same_temp(v)}, span)));
    std::vector<Expr*> used;
    for (PatternProperty& prop : p->properties) {
      Expr* key = property_key(pre, prop.key, span);
      if (!key) return false;
      IdentifierExpr* x = value_temp(pre, property_of(v, key, span), span);
      if (!bind_leaf(pre, prop.target, prop.default_value, x, kind, span)) return false;
      used.push_back(key);
    }
    // An object rest in a binding is just a name, so it is declared directly without going through
    // bind_leaf.
    if (p->object_rest) {
      std::vector<Expr*> args{same_temp(v)};
      for (Expr* k : used) args.push_back(again(k));
      IdentifierExpr* x = value_temp(pre, helper(DestructureOp::RestObject, std::move(args), span), span);
      auto* name = arena.make<Pattern>();
      name->kind = Pattern::Kind::Identifier;
      name->name = *p->object_rest;
      pre.push_back(declaration(kind, name, same_temp(x), span));
    }
    return true;
  }
  IdentifierExpr* it = value_temp(pre, helper(DestructureOp::Open, {same_temp(v)}, span), span);
  Stmts body;
  for (auto& el : p->elements) {
    if (!el) {
      body.push_back(expr_stmt(helper(DestructureOp::Step, {same_temp(it)}, span)));
      continue;
    }
    IdentifierExpr* x = value_temp(body, helper(DestructureOp::Step, {same_temp(it)}, span), span);
    if (!bind_leaf(body, el->target, el->default_value, x, kind, span)) return false;
  }
  // Unlike the object form, an array rest may itself be a pattern, as in `[...[a, b]]`, so it goes
  // through bind_leaf, with no default.
  if (p->rest) {
    IdentifierExpr* x = value_temp(body, helper(DestructureOp::Rest, {same_temp(it)}, span), span);
    if (!bind_leaf(body, p->rest, nullptr, x, kind, span)) return false;
  }
  // The declarations for the elements now sit inside the try block, though their names belong to
  // the surrounding scope; try_close enters that block in `unscoped` when such a list is set.
  pre.push_back(try_close(std::move(body), it, span));
  return true;
}

}  // namespace js::rewriter
