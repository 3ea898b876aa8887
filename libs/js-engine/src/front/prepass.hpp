// Name lists of the resolver: which names a declaration, a statement list
// or a function introduces into the environment record that holds them,
// in the order the evaluator declares them (private to the front end).
//
// Lists borrow the names from the tree and may repeat a name; the first
// occurrence fixes its position in a record.
#pragma once

#include <string_view>
#include <vector>

#include "js/ast.hpp"

namespace js::prepass {

using NameList = std::vector<std::string_view>;

// The scope of the slot the resolver gives a reference that no record
// between it and the global one can bind: only the global record and the
// global object can hold the name. No record is tagged with it, so a slot
// lookup through it never finds a binding. The slot's index numbers such
// references in the order of the walk.
inline constexpr char kGlobalScope = 0;

// The names a binding pattern binds, in source order (an object pattern's
// rest name last); defaults and keys are not looked into.
void bound_names(const Pattern* pattern, NameList& out);
// The bound names of every declarator's target, in order.
void declarator_bound_names(const std::vector<VarDeclarator>& declarators, NameList& out);

// The statement a chain of labels leads to (the statement itself when it
// has no label): a labelled function declaration is declared as an
// unlabelled one would be.
inline const Stmt* unlabelled(const Stmt* s) {
  while (s && s->kind == StmtKind::Labeled) s = s->as<LabeledStmt>().body;
  return s;
}

// Whether a statement list makes a record of its own when it runs as a
// block: it directly holds (through labels) a `let`, `const`, `using` or
// `await using` declaration, a function declaration or a class declaration.
// Such a record may still bind no name (`let [] = a`).
bool declares_lexically(const std::vector<Stmt*>& statements);
// The names those declarations bind, in statement order.
void lexically_declared_names(const std::vector<Stmt*>& statements, NameList& out);

// The `var` names a statement declares, nested statements included but not
// nested functions or classes.
void var_declared_names(const Stmt* statement, NameList& out);

// The record of a call: the parameters' names, then what the body declares
// at its top (labels looked through): every variable declaration's names
// whatever its kind, function and class declaration names, and the `var`
// names nested in the other statements; then "arguments" (not for arrow
// functions).
void function_record_names(const std::vector<BindingElement>& params, const std::vector<Stmt*>& body, bool arrow,
                           NameList& out);

}  // namespace js::prepass
