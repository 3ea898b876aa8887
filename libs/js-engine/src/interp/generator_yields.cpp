// Where `yield` occurs: in an expression, a binding pattern or a statement,
// not entering functions and class bodies (a class's heritage and computed
// keys are evaluated where the class is).
#include <fmt/format.h>

#include "interp/generator.hpp"
#include "js/parser.hpp"
#include "js/value_number.hpp"

namespace js {
namespace {

// The parts of a class evaluated where the class is: the heritage and the
// computed keys (methods, initializers and static blocks run elsewhere).
void class_parts(const ClassDef& c, std::vector<const Expr*>& out) {
  // Methods, field initializers and static blocks are left out, so a yield in one of them does not
  // count for the body around the class.
  if (c.superclass) out.push_back(c.superclass);
  for (const ClassMember& m : c.members)
    if (m.key.kind == PropName::Kind::Computed && m.key.computed) out.push_back(m.key.computed);
}

// Pushes the direct children of an expression, not entering functions and
// class bodies.
void expr_children(const Expr* e, std::vector<const Expr*>& out) {
  // Drops null children, such as an absent operand, because the walk in expr_contains_yield reads
  // each entry's kind without a test.
  auto add = [&](const Expr* c) {
    if (c) out.push_back(c);
  };
  switch (e->kind) {
    case ExprKind::Template: for (auto* c : e->as<TemplateExpr>().exprs) add(c); break;
    case ExprKind::TaggedTemplate:
      add(e->as<TaggedTemplateExpr>().tag);
      for (auto* c : e->as<TaggedTemplateExpr>().exprs) add(c);
      break;
    case ExprKind::Object:
      for (const auto& p : e->as<ObjectExpr>().props) {
        // An accessor's computed key is still evaluated where the object literal is, so it is
        // added even though the accessor's body is not.
        if (p.key.kind == PropName::Kind::Computed) add(p.key.computed);
        if (p.kind != ObjectProp::Kind::Accessor && p.value && p.value->kind != ExprKind::Function) add(p.value);
      }
      break;
    case ExprKind::Array: for (auto* c : e->as<ArrayExpr>().elements) add(c); break;
    case ExprKind::Member:
      add(e->as<MemberExpr>().object);
      // A property that is not computed is only a name and has nothing to evaluate.
      if (e->as<MemberExpr>().property.kind == MemberProp::Kind::Computed) add(e->as<MemberExpr>().property.computed);
      break;
    case ExprKind::Call:
      add(e->as<CallExpr>().callee);
      for (auto* c : e->as<CallExpr>().args) add(c);
      break;
    case ExprKind::New:
      add(e->as<NewExpr>().callee);
      for (auto* c : e->as<NewExpr>().args) add(c);
      break;
    case ExprKind::Unary: add(e->as<UnaryExpr>().operand); break;
    case ExprKind::Update: add(e->as<UpdateExpr>().operand); break;
    case ExprKind::Binary: add(e->as<BinaryExpr>().left); add(e->as<BinaryExpr>().right); break;
    case ExprKind::Logical: add(e->as<LogicalExpr>().left); add(e->as<LogicalExpr>().right); break;
    case ExprKind::Assign: add(e->as<AssignExpr>().target); add(e->as<AssignExpr>().value); break;
    case ExprKind::Conditional:
      add(e->as<ConditionalExpr>().test);
      add(e->as<ConditionalExpr>().consequent);
      add(e->as<ConditionalExpr>().alternate);
      break;
    case ExprKind::Sequence: for (auto* c : e->as<SequenceExpr>().exprs) add(c); break;
    case ExprKind::Spread: add(e->as<SpreadExpr>().operand); break;
    case ExprKind::PrivateIn: add(e->as<PrivateInExpr>().object); break;
    case ExprKind::Class: class_parts(e->as<ClassExpr>().class_def, out); break;
    // Leaves, functions, yield and await add nothing; the walk stops at the last two before it
    // asks for children. A new kind with operands needs a case here, or a yield inside it goes
    // unseen.
    default: break;
  }
}

// The expressions of a binding pattern: defaults and computed keys.
void pattern_exprs(const Pattern* p, std::vector<const Expr*>& out) {
  // Nested patterns wait in a work list, so deep nesting does not deepen the native stack. For `[a
  // = f(), ...{[k()]: b}]` the outer pattern gives f(), then the rest pattern gives k().
  std::vector<const Pattern*> work{p};
  while (!work.empty()) {
    const Pattern* cur = work.back();
    work.pop_back();
    // Targets and rests are pushed without a test and a null one is dropped here, which also lets
    // callers pass a null pattern.
    if (!cur) continue;
    for (const auto& el : cur->elements) {
      // A hole, as in `[, a]`, has no element to look at.
      if (!el) continue;
      if (el->default_value) out.push_back(el->default_value);
      work.push_back(el->target);
    }
    work.push_back(cur->rest);
    for (const auto& prop : cur->properties) {
      if (prop.key.kind == PropName::Kind::Computed && prop.key.computed) out.push_back(prop.key.computed);
      if (prop.default_value) out.push_back(prop.default_value);
      work.push_back(prop.target);
    }
  }
}

// Adds the direct parts of one statement, a single level deep: expressions to one list, nested
// statements to the other, which the caller works through. `yes` is set when the statement
// suspends by itself, with no yield expression to find.
void stmt_parts(const Stmt* s, std::vector<const Expr*>& exprs, std::vector<const Stmt*>& stmts, bool& yes) {
  auto stmt = [&](const Stmt* c) {
    if (c) stmts.push_back(c);
  };
  auto list = [&](const std::vector<Stmt*>& l) {
    for (const Stmt* c : l) stmt(c);
  };
  auto expr = [&](const Expr* e) {
    if (e) exprs.push_back(e);
  };
  switch (s->kind) {
    case StmtKind::Expression: expr(s->as<ExpressionStmt>().expr); break;
    case StmtKind::VariableDeclaration:
      for (const auto& d : s->as<VariableDeclarationStmt>().declarators) {
        expr(d.init);
        // A plain name has neither defaults nor computed keys, so it skips the pattern walk.
        if (d.target && d.target->kind != Pattern::Kind::Identifier) pattern_exprs(d.target, exprs);
      }
      break;
    case StmtKind::Return: expr(s->as<ReturnStmt>().argument); break;
    case StmtKind::Throw: expr(s->as<ThrowStmt>().argument); break;
    case StmtKind::Block: list(s->as<BlockStmt>().body); break;
    case StmtKind::If:
      expr(s->as<IfStmt>().test);
      stmt(s->as<IfStmt>().consequent);
      stmt(s->as<IfStmt>().alternate);
      break;
    case StmtKind::While: expr(s->as<WhileStmt>().test); stmt(s->as<WhileStmt>().body); break;
    case StmtKind::DoWhile: expr(s->as<DoWhileStmt>().test); stmt(s->as<DoWhileStmt>().body); break;
    case StmtKind::With: expr(s->as<WithStmt>().object); stmt(s->as<WithStmt>().body); break;
    case StmtKind::For: {
      const auto& f = s->as<ForStmt>();
      if (f.init) {
        expr(f.init->expr);
        for (const auto& d : f.init->declarators) expr(d.init);
      }
      expr(f.test);
      expr(f.update);
      stmt(f.body);
      break;
    }
    case StmtKind::Try: {
      const auto& t = s->as<TryStmt>();
      list(t.block);
      // The defaults and computed keys of a catch parameter run in the body that holds the try, so
      // a yield there suspends that body.
      if (t.param && t.param->kind != Pattern::Kind::Identifier) pattern_exprs(t.param, exprs);
      if (t.handler) list(*t.handler);
      if (t.finalizer) list(*t.finalizer);
      break;
    }
    case StmtKind::ForOf: {
      const auto& f = s->as<ForOfStmt>();
      // `for await` waits on each turn even when none of its parts holds a yield. The parts
      // gathered after this go unused, as the caller answers at once.
      if (f.is_await) yes = true;
      expr(f.right);
      // The head is either an assignment target, which is an expression, or a binding pattern,
      // which may be null here.
      if (f.left.kind == ForBinding::Kind::Target) expr(f.left.target);
      else pattern_exprs(f.left.pattern, exprs);
      stmt(f.body);
      break;
    }
    case StmtKind::ForIn: {
      const auto& f = s->as<ForInStmt>();
      expr(f.right);
      if (f.left.kind == ForBinding::Kind::Target) expr(f.left.target);
      else pattern_exprs(f.left.pattern, exprs);
      stmt(f.body);
      break;
    }
    case StmtKind::Switch:
      expr(s->as<SwitchStmt>().discriminant);
      for (const auto& c : s->as<SwitchStmt>().cases) {
        // A clause without a test adds only its body.
        expr(c.test);
        list(c.body);
      }
      break;
    case StmtKind::Labeled: stmt(s->as<LabeledStmt>().body); break;
    case StmtKind::ClassDeclaration: class_parts(s->as<ClassDeclarationStmt>().class_def, exprs); break;
    // Kinds not listed count as holding no yield, so a new kind with nested expressions or
    // statements needs its own case.
    default: break;
  }
}

}  // namespace

// True when evaluating the expression may suspend the body it stands in: `await` counts the same
// as `yield`. The tree is walked with an explicit stack, and a null expression gives false.
bool expr_contains_yield(const Expr* e) {
  if (!e) return false;
  // These would get false from the walk too, since expr_children adds nothing for them; answering
  // here spares the vector's allocation.
  switch (e->kind) {
    // The leaves, without the walk.
    case ExprKind::Number: case ExprKind::BigInt: case ExprKind::String: case ExprKind::RegExp:
    case ExprKind::Boolean: case ExprKind::Null: case ExprKind::Identifier: case ExprKind::This:
    case ExprKind::Function: case ExprKind::NewTarget: case ExprKind::Super:
      return false;
    default: break;
  }
  std::vector<const Expr*> work{e};
  while (!work.empty()) {
    const Expr* cur = work.back();
    work.pop_back();
    // Tested before the children are added, so the operand of a yield is never searched.
    if (cur->kind == ExprKind::Yield || cur->kind == ExprKind::Await) return true;
    expr_children(cur, work);
  }
  return false;
}

// Gathers the pattern's expressions at all depths first, then searches each; a null pattern gives
// none and so false.
bool pattern_contains_yield(const Pattern* p) {
  std::vector<const Expr*> exprs;
  pattern_exprs(p, exprs);
  for (const Expr* e : exprs)
    if (expr_contains_yield(e)) return true;
  return false;
}

// Searches a statement and those nested in it. `if (a) { x = yield 1; }` takes three turns: the
// `if` gives `a` and the block, the block gives the assignment, and the assignment holds the
// yield. Stepper::yields keeps the answer by statement, so it must depend on the tree alone.
bool stmt_contains_yield(const Stmt* s) {
  if (!s) return false;
  std::vector<const Stmt*> stmts{s};
  std::vector<const Expr*> exprs;
  bool yes = false;
  while (!stmts.empty()) {
    const Stmt* cur = stmts.back();
    stmts.pop_back();
    stmt_parts(cur, exprs, stmts, yes);
    if (yes) return true;
    for (const Expr* e : exprs)
      if (expr_contains_yield(e)) return true;
    // Emptied for the next statement, so that expressions already searched are not searched again.
    exprs.clear();
  }
  return false;
}

}  // namespace js
