/*
 * Collects the names that patterns, statement lists and function bodies declare, appending them to
 * a caller's list without clearing it or removing repeats. Pattern walking is the base: the
 * declarator, lexical, `var` and function collectors all come down to it for destructured targets.
 * Patterns and nested statements are walked with explicit stacks, so deep source nesting uses heap
 * memory rather than the call stack. Both walks push children in reverse, which is what keeps the
 * output in source order.
 */
#include "front/prepass.hpp"

namespace js::prepass {

// For `{a, b: [c, ...d], ...e}` the stack first receives the name e, then the array, then a.
// Popping emits a, expands the array into c and d, and reaches e last.
void bound_names(const Pattern* pattern, NameList& out) {
  if (pattern->kind == Pattern::Kind::Identifier) {  // the common case, without the stack
    out.push_back(pattern->name);
    return;
  }
  // Depth first in source order, with an explicit stack: an entry is a
  // pattern to expand, or (pattern null) a rest name to emit.
  struct Item {
    const Pattern* pattern;
    const std::string* name;
  };
  std::vector<Item> stack{{pattern, nullptr}};
  while (!stack.empty()) {
    Item it = stack.back();
    stack.pop_back();
    if (!it.pattern) {
      // The pointer refers to the string inside the tree, not to the popped item, so the view
      // stored in the list outlives this stack.
      out.push_back(*it.name);
      continue;
    }
    const Pattern* p = it.pattern;
    switch (p->kind) {
      case Pattern::Kind::Identifier: out.push_back(p->name); break;
      case Pattern::Kind::Array:
        if (p->rest) stack.push_back({p->rest, nullptr});
        // An element may be null, as for the hole in `[, a]`, and binds nothing.
        for (auto e = p->elements.rbegin(); e != p->elements.rend(); ++e)
          if (*e && (*e)->target) stack.push_back({(*e)->target, nullptr});
        break;
      case Pattern::Kind::Object:
        // An object's rest is held as a plain name rather than a pattern, hence the second kind of
        // stack entry.
        if (p->object_rest) stack.push_back({nullptr, &*p->object_rest});
        for (auto e = p->properties.rbegin(); e != p->properties.rend(); ++e)
          if (e->target) stack.push_back({e->target, nullptr});
        break;
    }
  }
}

void declarator_bound_names(const std::vector<VarDeclarator>& declarators, NameList& out) {
  for (const auto& d : declarators)
    if (d.target) bound_names(d.target, out);
}

bool declares_lexically(const std::vector<Stmt*>& statements) {
  for (const Stmt* labelled : statements) {
    const Stmt* s = unlabelled(labelled);
    switch (s->kind) {
      case StmtKind::VariableDeclaration:
        // Testing for anything other than `var` covers every lexical kind at once.
        if (s->as<VariableDeclarationStmt>().var_kind != VarKind::Var) return true;
        break;
      case StmtKind::FunctionDeclaration:
      case StmtKind::ClassDeclaration: return true;
      default: break;
    }
  }
  return false;
}

void lexically_declared_names(const std::vector<Stmt*>& statements, NameList& out) {
  for (const Stmt* labelled : statements) {
    const Stmt* s = unlabelled(labelled);
    switch (s->kind) {
      case StmtKind::VariableDeclaration: {
        const auto& d = s->as<VariableDeclarationStmt>();
        if (d.var_kind != VarKind::Var) declarator_bound_names(d.declarators, out);
        break;
      }
      case StmtKind::FunctionDeclaration: out.push_back(s->as<FunctionDeclarationStmt>().name); break;
      case StmtKind::ClassDeclaration: {
        const auto& name = s->as<ClassDeclarationStmt>().class_def.name;
        // A class without a name adds no entry, although declares_lexically still answers true for
        // it.
        if (name && !name->empty()) out.push_back(*name);
        break;
      }
      default: break;
    }
  }
}

void var_declared_names(const Stmt* statement, NameList& out) {
  switch (statement->kind) {  // statements that can hold no `var`, without the stack
    case StmtKind::Expression:
    case StmtKind::Empty:
    case StmtKind::Return:
    case StmtKind::Throw:
    case StmtKind::Break:
    case StmtKind::Continue:
    case StmtKind::FunctionDeclaration:
    // Function and class bodies are not entered, since a `var` inside them belongs to their own
    // record.
    case StmtKind::ClassDeclaration: return;
    default: break;
  }
  // Statements still to look at, the next one last, so that names come out
  // in source order.
  std::vector<const Stmt*> stack{statement};
  auto push_list = [&](const std::vector<Stmt*>& list) {
    for (auto it = list.rbegin(); it != list.rend(); ++it) stack.push_back(*it);
  };
  while (!stack.empty()) {
    const Stmt* s = stack.back();
    stack.pop_back();
    // An `if` without `else` pushes a null alternate, which is dropped here.
    if (!s) continue;
    switch (s->kind) {
      case StmtKind::VariableDeclaration: {
        const auto& d = s->as<VariableDeclarationStmt>();
        if (d.var_kind == VarKind::Var) declarator_bound_names(d.declarators, out);
        break;
      }
      case StmtKind::For: {
        const auto& f = s->as<ForStmt>();
        // The head's names go out at once and the body is popped next, so `for (var i;;) { var j;
        // }` gives i, then j.
        if (f.init && f.init->kind == ForInit::Kind::Declaration && f.init->var_kind == VarKind::Var)
          declarator_bound_names(f.init->declarators, out);
        stack.push_back(f.body);
        break;
      }
      case StmtKind::ForIn: {
        const auto& f = s->as<ForInStmt>();
        if (f.var_kind == VarKind::Var && f.left.kind == ForBinding::Kind::Pattern) bound_names(f.left.pattern, out);
        stack.push_back(f.body);
        break;
      }
      case StmtKind::ForOf: {
        const auto& f = s->as<ForOfStmt>();
        if (f.var_kind == VarKind::Var && f.left.kind == ForBinding::Kind::Pattern) bound_names(f.left.pattern, out);
        stack.push_back(f.body);
        break;
      }
      case StmtKind::Block: push_list(s->as<BlockStmt>().body); break;
      case StmtKind::If: {
        const auto& i = s->as<IfStmt>();
        stack.push_back(i.alternate);
        stack.push_back(i.consequent);
        break;
      }
      case StmtKind::While: stack.push_back(s->as<WhileStmt>().body); break;
      case StmtKind::DoWhile: stack.push_back(s->as<DoWhileStmt>().body); break;
      case StmtKind::With: stack.push_back(s->as<WithStmt>().body); break;
      case StmtKind::Labeled: stack.push_back(s->as<LabeledStmt>().body); break;
      case StmtKind::Try: {
        const auto& t = s->as<TryStmt>();
        // Pushed last to first, so the try block is popped before the handler and the finalizer.
        if (t.finalizer) push_list(*t.finalizer);
        if (t.handler) push_list(*t.handler);
        push_list(t.block);
        break;
      }
      case StmtKind::Switch: {
        const auto& sw = s->as<SwitchStmt>();
        // Both the cases and each case's statements are reversed: bodies [a, b] and [c] are pushed
        // as c, b, a and popped as a, b, c.
        for (auto c = sw.cases.rbegin(); c != sw.cases.rend(); ++c) push_list(c->body);
        break;
      }
      default: break;
    }
  }
}

void function_record_names(const std::vector<BindingElement>& params, const std::vector<Stmt*>& body, bool arrow,
                           NameList& out) {
  for (const auto& p : params)
    if (p.pattern) bound_names(p.pattern, out);
  for (const Stmt* s : body) {
    while (s->kind == StmtKind::Labeled) s = s->as<LabeledStmt>().body;
    switch (s->kind) {
      case StmtKind::VariableDeclaration:
        // There is no check of the kind here, unlike in var_declared_names: a top-level `let`
        // shares the record with `var`.
        declarator_bound_names(s->as<VariableDeclarationStmt>().declarators, out);
        break;
      case StmtKind::FunctionDeclaration: out.push_back(s->as<FunctionDeclarationStmt>().name); break;
      case StmtKind::ClassDeclaration: {
        const auto& name = s->as<ClassDeclarationStmt>().class_def.name;
        if (name && !name->empty()) out.push_back(*name);
        break;
      }
      // Only `var` names come out of nested statements. With parameter x, the body `let y; { let
      // z; var w; }` gives x, y, w, then `arguments` unless it is an arrow function; z stays with
      // its block.
      default: var_declared_names(s, out); break;
    }
  }
  // Last, so that a call that binds no `arguments` numbers the rest alike.
  if (!arrow) out.push_back("arguments");
}

}  // namespace js::prepass
