// The rewriter of statements whose `yield` stands inside an expression,
// shared by its files: the Rewriter's state and members (the expressions
// in generator_rewrite.cpp, the destructuring patterns in
// generator_rewrite_patterns.cpp). Private to interp/generator*.cpp.
#pragma once

#include <fmt/format.h>

#include "interp/generator.hpp"
#include "js/parser.hpp"
#include "js/value_number.hpp"

namespace js::rewriter {

using Stmts = std::vector<Stmt*>;

struct Refused {
  std::string_view message;
};

struct Rewriter {
  NodeArena& arena;
  std::vector<const Stmt*>& made;
  uint32_t counter = 0;
  std::optional<std::string_view> refusal{};

  IdentifierExpr* temp(Span span);
  IdentifierExpr* same_temp(const IdentifierExpr* t);
  Stmt* assign(Expr* target, Expr* value, Span span);
  BlockStmt* block(Stmts body, Span span);
  Stmt* if_stmt(Expr* test, Stmts then, std::optional<Stmts> otherwise, Span span);
  Expr* null_literal(Span span);
  Expr* not_nullish(Expr* e, Span span);

  static bool stable(const Expr* e);
  Expr* spill(Stmts& pre, Expr* e);

  Expr* fail(std::string_view message);

  std::optional<std::vector<Expr*>> list(Stmts& pre, const std::vector<Expr*>& items);

  Expr* target(Stmts& pre, Expr* t);

  Expr* member(Stmts& pre, const MemberExpr& m, const Expr& whole);

  Expr* call(Stmts& pre, const CallExpr& c, const Expr& whole);

  std::optional<ClassDef> class_def(Stmts& pre, const ClassDef& c);

  // ---- destructuring holding a yield
  //
  // The pattern is taken apart into statements around the hidden helper
  // `%dstr(op, ...)`: it opens, steps and closes an array pattern's
  // iterator (closed on every way out of the pattern, by a try statement
  // whose block has no record of its own), checks an object pattern's
  // value, makes a computed key a property key and builds a rest object.
  bool helpers = false;
  std::vector<const std::vector<Stmt*>*>* unscoped = nullptr;

  NumberExpr* number(double v, Span span);
  Expr* helper(DestructureOp op, std::vector<Expr*> args, Span span);
  Stmt* expr_stmt(Expr* e);
  Expr* is_undefined(Expr* e, Span span);
  bool default_into(Stmts& pre, IdentifierExpr* x, Expr* def);
  Expr* carrier(IdentifierExpr* x, Span span);
  Stmt* try_close(Stmts body, IdentifierExpr* it, Span span);
  Expr* property_key(Stmts& pre, const PropName& key, Span span);
  Expr* again(Expr* e) { return e->kind == ExprKind::Identifier ? same_temp(&e->as<IdentifierExpr>()) : e; }
  Expr* property_of(IdentifierExpr* v, Expr* key, Span span);
  IdentifierExpr* value_temp(Stmts& pre, Expr* value, Span span);

  // Assignment patterns (array and object literals as targets).
  static bool literal_pattern(const Expr* e) { return e->kind == ExprKind::Array || e->kind == ExprKind::Object; }
  static std::pair<Expr*, Expr*> split_default(Expr* e);
  Expr* leaf_target(Stmts& pre, Expr* t) { return literal_pattern(t) ? t : target(pre, t); }
  bool assign_leaf(Stmts& pre, Expr* t, Expr* ref, Expr* def, IdentifierExpr* x);
  bool assign_to_pattern(Stmts& pre, Expr* p, IdentifierExpr* v);

  Stmt* declaration(VarKind kind, Pattern* target, Expr* init, Span span);
  bool bind_leaf(Stmts& pre, Pattern* t, Expr* def, IdentifierExpr* x, VarKind kind, Span span);
  bool bind_to_pattern(Stmts& pre, Pattern* p, IdentifierExpr* v, VarKind kind, Span span);

  Expr* optional_method_call(Stmts& pre, const std::vector<Expr*>& spine, size_t at);

  Expr* optional_chain(Stmts& pre, Expr* e);

  Expr* object_literal(Stmts& pre, const ObjectExpr& o, const Expr& whole);

  // How deep the rewrite has gone: a tree nested deeper than the parser
  // nests anything (a long chain of binary operators) is refused rather
  // than walked on the native stack.
  uint32_t depth = 0;
  struct Deeper {
    uint32_t& d;
    explicit Deeper(uint32_t& x) : d(x) { ++d; }
    ~Deeper() { --d; }
  };

  Expr* rw(Stmts& pre, Expr* e);
};

}  // namespace js::rewriter
