// The early-error walk over a parsed program. One recursive walk keeps what
// the code at hand may contain (a `Context`, replaced at every function
// boundary and inherited by arrow functions), the labels and loops that
// jumps may target, the var-declared names of the current function in
// source order, and the private names of the enclosing classes. A scope's
// declarations are judged when the walk leaves it, against the var names
// that its statements appended, with hash maps: linear in the number of
// names, and the same first error as comparing every pair in order.
//
// Chains that the parser builds by loops rather than by recursion (a + b +
// …, a.b.c…, f()()…) are walked along their left spine with an explicit
// stack, so no source can make this walk recurse deeper than the parser's
// nesting ceiling allows.
#include "front/early_errors.hpp"

#include <fmt/format.h>

#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "front/parser_impl.hpp"

namespace js::parser_detail {
namespace {

// These literals are also kept as plain pointers in `Context`, which is copied and restored
// freely, so they must be strings with static lifetime.
constexpr const char* kSuperCallNotDerived = "only a derived constructor may contain a 'super' call";
constexpr const char* kSuperCallAccessor = "an accessor may not contain a 'super' call";
constexpr const char* kSuperCallField = "a class field initializer may not contain a 'super' call";
constexpr const char* kFieldArguments = "a class field initializer may not contain arguments";
constexpr const char* kStaticArguments = "a class static block may not contain 'arguments'";
// A format string, unlike the messages above: it needs exactly one name, so it goes through
// fmt::format before it reaches `fail`.
constexpr const char* kAlreadyDeclared = "Identifier '{}' has already been declared";

// What the code being walked may contain.
struct Context {
  bool strict = false;
  // Set for methods, accessors, field initializers and static blocks. An ordinary function clears
  // it, and an arrow function keeps what surrounds it.
  bool super_property = false;
  const char* super_call_error = kSuperCallNotDerived;  // none: `super(...)` may stand here
  // False at script level, so an arrow function there still rejects `new.target`. Other functions,
  // field initializers and static blocks set it.
  bool new_target = false;
  const char* arguments_error = nullptr;  // set: `arguments` may not be referenced
  bool in_static_block = false;           // directly in a class static block
};

// The targets a `break` or `continue` may name; replaced at every function
// and static-block boundary.
struct JumpScope {
  // A label enters with false, since the statement it labels is not known yet, and turns true once
  // the whole label chain proves to end at a loop. The keys are views, so the label strings must
  // outlive their entries.
  std::unordered_map<std::string_view, bool> labels;  // active label -> it labels a loop
  uint32_t loops = 0;
  uint32_t breakables = 0;  // loops and switches
  // Changes the wording of jump errors, not which jumps are allowed.
  bool static_block = false;
};

// The name is a view into a string held elsewhere, so that string must stay alive and unmoved
// while the entry is in use.
struct VarName {
  std::string_view name;
  Span span;
};

struct LexName {
  std::string_view name;
  Span span;
  bool plain_function = false;  // a function declaration that is neither async nor a generator
};

// Selects how a function declaration counts: lexical in a Block, var-like in the other two.
// StaticBlock also selects its own error wording.
enum class ListKind { Block, TopLevel, StaticBlock };

using NameList = std::vector<const std::string*>;

bool is_loop(const Stmt* s) {
  switch (s->kind) {
    case StmtKind::For: case StmtKind::ForIn: case StmtKind::ForOf: case StmtKind::While: case StmtKind::DoWhile:
      return true;
    default: return false;
  }
}

// Matches both `constructor` and `'constructor'` as written keys. A computed key such as
// `['constructor']` has another kind and does not match, so the class rules on special names do
// not apply to it.
bool names_key(const PropName& key, std::string_view word) {
  return (key.kind == PropName::Kind::Identifier || key.kind == PropName::Kind::String) && key.text == word;
}

// This list must agree with `spine_left` and `spine_rest`. Both treat any kind they do not name as
// a tagged template, so a kind added here alone would be cast to the wrong type.
bool is_spine(const Expr* e) {
  switch (e->kind) {
    case ExprKind::Binary: case ExprKind::Logical: case ExprKind::Member: case ExprKind::Call:
    case ExprKind::TaggedTemplate: return true;
    default: return false;
  }
}

// Precondition: `is_spine(e)` holds.
const Expr* spine_left(const Expr* e) {
  switch (e->kind) {
    case ExprKind::Binary: return e->as<BinaryExpr>().left;
    case ExprKind::Logical: return e->as<LogicalExpr>().left;
    case ExprKind::Member: return e->as<MemberExpr>().object;
    case ExprKind::Call: return e->as<CallExpr>().callee;
    default: return e->as<TaggedTemplateExpr>().tag;
  }
}

// The walking methods return false as soon as an error is recorded, and callers pass that straight
// up. The first failure therefore ends the walk and is the one reported. One object serves one
// program.
class Checker {
 public:
  std::optional<SyntaxError> error;

  // The default `Context` supplies the script-level rules: no `super` and no `new.target`. The
  // scope is judged after the statements, because they fill `vars_` with the names it is compared
  // against.
  void program(const Program& p) {
    ctx_.strict = p.strict;
    if (stmts(p.statements)) scope_list(p.statements, ListKind::TopLevel, 0, nullptr);
  }

 private:
  Context ctx_;
  JumpScope jumps_;
  // Used as a stack. A scope remembers the size on entry and reads from there to the end. Blocks
  // leave their names in place, so enclosing scopes see them too; functions and static blocks cut
  // back to their own base. Walking an expression therefore leaves the size unchanged.
  std::vector<VarName> vars_;
  // A count rather than a set, because a nested class may declare a name that an outer class also
  // declares, and closing the inner one must not hide the outer one.
  std::unordered_map<std::string_view, uint32_t> private_names_;  // name -> open classes declaring it
  // Shared by all active calls of `expr`. Each call works above the size it found and shrinks the
  // stack back to it, on failure as well.
  std::vector<const Expr*> spine_;
  // Scratch space for `scope_list`, like `fn_vars_`. Reusing it works because `scope_list` never
  // calls back into the walk; a recursive call there would wipe the outer call's names.
  std::vector<LexName> lex_;
  std::vector<VarName> fn_vars_;

  // Returns false so that a check can record the error and stop in one expression. A second call
  // would overwrite the first error, so callers must not go on walking after it.
  bool fail(Span at, std::string message) {
    error = SyntaxError{std::move(message), at};
    return false;
  }

  std::string jump_message(std::string text) const {
    return jumps_.static_block ? text + " in a class static block" : text;
  }

  bool stmts(const std::vector<Stmt*>& list) {
    for (const Stmt* s : list)
      if (!stmt(s)) return false;
    return true;
  }

  // For names being declared; references to `await` are judged in `expr`. It reads the current
  // context, so a function's or class's own name must be checked before that context is replaced.
  bool binding_name(std::string_view name, Span at) {
    if (ctx_.in_static_block && name == "await")
      return fail(at, "a class static block may not contain 'await' as a binding name");
    return true;
  }

  // The defaults and computed keys of a binding pattern, and its names.
  bool pattern(const Pattern* p, Span at) {
    switch (p->kind) {
      case Pattern::Kind::Identifier: return binding_name(p->name, at);
      case Pattern::Kind::Array:
        for (const auto& el : p->elements) {
          // An empty element is a hole, as in `[, a]`, and binds nothing.
          if (!el) continue;
          if (!pattern(el->target, at)) return false;
          if (el->default_value && !expr(el->default_value)) return false;
        }
        return !p->rest || pattern(p->rest, at);
      case Pattern::Kind::Object:
        for (const auto& prop : p->properties) {
          // The key, then the target, then the default: source order, which decides which of
          // several errors is reported first.
          if (prop.key.kind == PropName::Kind::Computed && !expr(prop.key.computed)) return false;
          if (!pattern(prop.target, at)) return false;
          if (prop.default_value && !expr(prop.default_value)) return false;
        }
        return !p->object_rest || binding_name(*p->object_rest, at);
    }
    return true;
  }

  // Each name a pattern binds gets the span of the whole declaration, not of the name itself, so a
  // later clash points at the declaration.
  void add_vars(const Pattern* p, Span at) {
    NameList names;
    Parser::pattern_bound_names(p, names);
    for (const auto* n : names) vars_.push_back(VarName{*n, at});
  }

  bool declarators(const std::vector<VarDeclarator>& list, VarKind kind) {
    for (const auto& d : list) {
      if (!pattern(d.target, d.span)) return false;
      // Only `var` names are stored here. Names of `let` and `const` are gathered by `scope_list`
      // from the statement list, or by `lexical_head` for a loop.
      if (kind == VarKind::Var) add_vars(d.target, d.span);
      if (d.init && !expr(d.init)) return false;
    }
    return true;
  }

  // The first of `names` (in order) that a var name in vars_[from, end)
  // also declares, as its index.
  std::optional<size_t> first_var_clash(const NameList& names, size_t from) const {
    if (names.empty() || from >= vars_.size()) return std::nullopt;
    std::unordered_map<std::string_view, size_t> index;
    index.reserve(names.size());
    // `try_emplace` keeps the first index if a name occurs twice.
    for (size_t i = 0; i < names.size(); ++i) index.try_emplace(*names[i], i);
    std::optional<size_t> best;
    for (size_t v = from; v < vars_.size(); ++v) {
      auto it = index.find(vars_[v].name);
      // The scan runs in var order, but the answer must be the earliest of `names`, so it keeps
      // the smallest index. With names a, b and vars b, a, it finds 1 and then 0, and returns 0.
      if (it != index.end() && (!best || it->second < *best)) best = it->second;
    }
    return best;
  }

  // A loop's lexical head: its names are bound once, and its body may not
  // declare them with `var`.
  bool lexical_head(const NameList& names, size_t body_vars, Span at) {
    // Catches a head that binds a name twice, as in `for (let [a, a] of x)`, before any clash with
    // the body is considered.
    std::unordered_map<std::string_view, bool> seen;
    seen.reserve(names.size());
    for (const auto* n : names)
      if (!seen.try_emplace(*n, true).second) return fail(at, fmt::format(kAlreadyDeclared, *n));
    if (auto clash = first_var_clash(names, body_vars)) return fail(at, fmt::format(kAlreadyDeclared, *names[*clash]));
    return true;
  }

  // The counters cover the body alone and are lowered again even when the walk fails. A loop is
  // also something `break` can leave, hence both counters.
  bool loop_body(const Stmt* body) {
    ++jumps_.loops;
    ++jumps_.breakables;
    bool ok = stmt(body);
    --jumps_.loops;
    --jumps_.breakables;
    return ok;
  }

  // A block's own statements, checked and then judged as one scope.
  bool block(const std::vector<Stmt*>& body) {
    // Taken before the statements are walked, so the range judged afterwards holds exactly the var
    // names this block added, nested blocks included.
    size_t base = vars_.size();
    return stmts(body) && scope_list(body, ListKind::Block, base, nullptr);
  }

  // The declarations of one statement list (a block, a switch body, a
  // function body or script, a static block): no lexical name twice, none
  // also var-declared in the list (vars_[var_base, end), and at the top
  // level of a function its function declarations), none equal to one of
  // `outer` (the function's parameters).
  bool scope_list(const std::vector<Stmt*>& list, ListKind kind, size_t var_base, const NameList* outer) {
    // Gathers the lexical names first, then looks for duplicates, then for var clashes, then for
    // clashes with `outer`. The order decides which error is reported. It relies on `vars_` and
    // `ctx_.strict` still being those of the list, so callers restore their state only afterwards.
    lex_.clear();
    fn_vars_.clear();
    NameList names;
    for (const Stmt* s : list) {
      // Labels are looked through, so `l: function f() {}` declares f in this list like an
      // unlabeled declaration.
      const Stmt* t = s;
      while (t->kind == StmtKind::Labeled) t = t->as<LabeledStmt>().body;
      switch (t->kind) {
        case StmtKind::VariableDeclaration: {
          const auto& d = t->as<VariableDeclarationStmt>();
          // The walk has already put these names in `vars_`.
          if (d.var_kind == VarKind::Var) break;
          for (const auto& decl : d.declarators) {
            names.clear();
            Parser::pattern_bound_names(decl.target, names);
            for (const auto* n : names) lex_.push_back(LexName{*n, decl.span, false});
          }
          break;
        }
        case StmtKind::FunctionDeclaration: {
          const auto& f = t->as<FunctionDeclarationStmt>();
          // In a block, `{ let f; function f() {} }` is a duplicate lexical name. At the top level
          // of a function, the function name joins the var side instead, so it may be repeated or
          // match a `var`, but not a `let`.
          if (kind == ListKind::Block) lex_.push_back(LexName{f.name, f.span, !f.is_async && !f.is_generator});
          else fn_vars_.push_back(VarName{f.name, f.span});
          break;
        }
        case StmtKind::ClassDeclaration: {
          const auto& c = t->as<ClassDeclarationStmt>();
          if (c.class_def.name) lex_.push_back(LexName{*c.class_def.name, t->span, false});
          break;
        }
        default: break;
      }
    }
    // Every rule below involves at least one lexical name. Repeated vars, functions or parameters
    // among themselves are no error here.
    if (lex_.empty()) return true;
    const bool static_block = kind == ListKind::StaticBlock;
    struct Seen {
      // Index into `lex_` of the name's first declaration, which later supplies the span and
      // decides which clash comes first.
      size_t first;
      bool all_plain;
    };
    std::unordered_map<std::string_view, Seen> seen;
    seen.reserve(lex_.size());
    for (size_t i = 0; i < lex_.size(); ++i) {
      const LexName& n = lex_[i];
      // `all_plain` starts from the first declaration and needs no update: a repeat that is not
      // plain fails at once. In sloppy code `{ function f(){} function f(){} }` passes, while
      // adding `let f` before or after them fails.
      auto [it, fresh] = seen.try_emplace(n.name, Seen{i, n.plain_function});
      if (fresh) continue;
      // Sloppy code may repeat a plain function declaration in a block.
      if (!ctx_.strict && n.plain_function && it->second.all_plain) continue;
      return fail(n.span, static_block ? fmt::format("duplicate declaration of '{}' in a class static block", n.name)
                                       : fmt::format(kAlreadyDeclared, n.name));
    }
    // Keeps the clash whose lexical declaration comes first, whatever the order of the vars. For
    // `let a; let b; var b; var a;` b is met first at index 1, then a at index 0 replaces it, and
    // the error points at `let a`.
    std::optional<size_t> clash;
    auto consider = [&](std::string_view name) {
      auto it = seen.find(name);
      if (it != seen.end() && (!clash || it->second.first < *clash)) clash = it->second.first;
    };
    // The range includes names from nested blocks, so `{ let x; { var x; } }` is rejected: the
    // inner `var` is hoisted through the scope of the `let`.
    for (size_t v = var_base; v < vars_.size(); ++v) consider(vars_[v].name);
    // Empty for a Block, where functions went into `lex_`.
    for (const auto& f : fn_vars_) consider(f.name);
    if (clash) {
      const LexName& n = lex_[*clash];
      return fail(n.span, static_block
                              ? fmt::format("'{}' is declared both lexically and var-scoped in a class static block", n.name)
                              : fmt::format(kAlreadyDeclared, n.name));
    }
    // Besides function parameters, this list may hold the names of a catch parameter. The first
    // listed name that clashes wins, and the error points at the lexical declaration in the body.
    if (outer) {
      for (const auto* p : *outer) {
        auto it = seen.find(*p);
        if (it != seen.end()) return fail(lex_[it->second.first].span, fmt::format(kAlreadyDeclared, *p));
      }
    }
    return true;
  }

  // Method may use `super.x`, Ordinary may not, and Arrow takes over the surrounding context, so
  // the `super_call_error` argument has no effect for it.
  enum class Flavour { Ordinary, Method, Arrow };

  // Walks the parameters and body in a fresh scope, judges the body's declarations, then puts the
  // caller's context, jump targets and var names back, whether or not the walk succeeded.
  bool function(Flavour flavour, const std::vector<BindingElement>& params, const std::vector<Stmt*>& body,
                bool is_strict, const char* super_call_error, Span at) {
    const Context saved = ctx_;
    JumpScope outer_jumps = std::move(jumps_);
    // A moved-from map has no guaranteed content, so the scope is reset explicitly. An empty one
    // is what stops `break` or `continue` from reaching a loop outside the function.
    jumps_ = JumpScope{};
    const size_t var_base = vars_.size();
    // Skipping this for arrows keeps `arguments_error` in force: `arguments` inside an arrow in a
    // field initializer is still an error, while inside an ordinary function there it is allowed.
    if (flavour != Flavour::Arrow) {
      ctx_ = Context{};
      ctx_.super_property = flavour == Flavour::Method;
      ctx_.super_call_error = super_call_error;
      ctx_.new_target = true;
    }
    // Strictness is inherited by every flavour. It has to come from `saved`, because the reset
    // above has cleared it in `ctx_`.
    ctx_.strict = saved.strict || is_strict;
    bool ok = true;
    // Parameters are walked in the function's own context. For an arrow directly in a static
    // block, `in_static_block` is still set at this point, so `await` as a parameter name or in a
    // default is rejected.
    for (const auto& p : params) {
      if (!pattern(p.pattern, at) || (p.default_value && !expr(p.default_value))) {
        ok = false;
        break;
      }
    }
    if (ok) {
      // An arrow function's body is no longer directly in a static block.
      ctx_.in_static_block = false;
      ok = stmts(body);
    }
    if (ok) {
      NameList names;
      for (const auto& p : params) Parser::pattern_bound_names(p.pattern, names);
      // Must run before the restoring lines below, as it reads both `ctx_.strict` and the var
      // names from `var_base` on. Passing the parameters rejects `function f(a) { let a; }`, while
      // `var a` there passes.
      ok = scope_list(body, ListKind::TopLevel, var_base, &names);
    }
    ctx_ = saved;
    jumps_ = std::move(outer_jumps);
    vars_.resize(var_base);
    return ok;
  }

  // Checks one statement and everything in it, in an order that mostly follows the source, and
  // leaves its var names in `vars_` for the enclosing scope to judge.
  bool stmt(const Stmt* s) {
    switch (s->kind) {
      case StmtKind::Expression: return expr(s->as<ExpressionStmt>().expr);
      case StmtKind::Empty: return true;
      case StmtKind::VariableDeclaration: {
        const auto& d = s->as<VariableDeclarationStmt>();
        return declarators(d.declarators, d.var_kind);
      }
      case StmtKind::FunctionDeclaration: {
        const auto& f = s->as<FunctionDeclarationStmt>();
        // The name belongs to the enclosing scope, so it is checked before `function` switches the
        // context.
        return binding_name(f.name, f.span) &&
               function(Flavour::Ordinary, f.params, f.body, f.is_strict, kSuperCallNotDerived, f.span);
      }
      case StmtKind::Return: {
        // The flag stays set through nested blocks and loops and is cleared at function bodies, so
        // a `return` in a function inside the static block is fine.
        if (ctx_.in_static_block) return fail(s->span, "a class static block may not contain a 'return' statement");
        const Expr* a = s->as<ReturnStmt>().argument;
        return !a || expr(a);
      }
      case StmtKind::Block: return block(s->as<BlockStmt>().body);
      case StmtKind::If: {
        const auto& i = s->as<IfStmt>();
        return expr(i.test) && stmt(i.consequent) && (!i.alternate || stmt(i.alternate));
      }
      case StmtKind::While: {
        const auto& w = s->as<WhileStmt>();
        return expr(w.test) && loop_body(w.body);
      }
      case StmtKind::DoWhile: {
        const auto& w = s->as<DoWhileStmt>();
        // The body stands before the test in the source, so its errors come first.
        return loop_body(w.body) && expr(w.test);
      }
      case StmtKind::With: {
        const auto& w = s->as<WithStmt>();
        return expr(w.object) && stmt(w.body);
      }
      case StmtKind::For: {
        const auto& f = s->as<ForStmt>();
        bool lexical = false;
        if (f.init) {
          if (f.init->kind == ForInit::Kind::Declaration) {
            if (!declarators(f.init->declarators, f.init->var_kind)) return false;
            lexical = f.init->var_kind != VarKind::Var;
          } else if (!expr(f.init->expr)) {
            return false;
          }
        }
        if (f.test && !expr(f.test)) return false;
        if (f.update && !expr(f.update)) return false;
        // Names added from here on come from the body. `for (let i;;) { var i; }` puts i in this
        // range and is rejected by `lexical_head`.
        const size_t body_vars = vars_.size();
        if (!loop_body(f.body)) return false;
        if (!lexical) return true;
        NameList names;
        for (const auto& d : f.init->declarators) Parser::pattern_bound_names(d.target, names);
        return lexical_head(names, body_vars, s->span);
      }
      case StmtKind::ForIn: case StmtKind::ForOf: {
        const bool of = s->kind == StmtKind::ForOf;
        const ForBinding& left = of ? s->as<ForOfStmt>().left : s->as<ForInStmt>().left;
        // May be empty: a head such as `for (x of y)` declares nothing, and the comparison with
        // Var is then false.
        const auto kind = of ? s->as<ForOfStmt>().var_kind : s->as<ForInStmt>().var_kind;
        const Expr* right = of ? s->as<ForOfStmt>().right : s->as<ForInStmt>().right;
        const Stmt* body = of ? s->as<ForOfStmt>().body : s->as<ForInStmt>().body;
        if (left.kind == ForBinding::Kind::Pattern) {
          if (!pattern(left.pattern, s->span)) return false;
          if (kind == VarKind::Var) add_vars(left.pattern, s->span);
        } else if (!expr(left.target)) {
          return false;
        }
        if (!expr(right)) return false;
        const size_t body_vars = vars_.size();
        if (!loop_body(body)) return false;
        // Only a `let` or `const` style head has names that the body's `var` declarations could
        // clash with.
        if (left.kind != ForBinding::Kind::Pattern || !kind || *kind == VarKind::Var) return true;
        NameList names;
        Parser::pattern_bound_names(left.pattern, names);
        return lexical_head(names, body_vars, s->span);
      }
      case StmtKind::Break: {
        const auto& label = s->as<BreakStmt>().label;
        if (label) {
          // Any active label will do, whether or not it labels a loop, and no enclosing loop or
          // switch is needed.
          if (!jumps_.labels.count(*label))
            return fail(s->span, jump_message(fmt::format("an undefined 'break' target '{}'", *label)));
        } else if (jumps_.breakables == 0) {
          return fail(s->span, jump_message("a 'break' outside a loop or switch"));
        }
        return true;
      }
      case StmtKind::Continue: {
        const auto& label = s->as<ContinueStmt>().label;
        if (label) {
          auto it = jumps_.labels.find(*label);
          // The label must also belong to a loop. In `a: { continue a; }` the entry for a is
          // false, so this fails, though `break a` would pass.
          if (it == jumps_.labels.end() || !it->second)
            return fail(s->span, jump_message(fmt::format("an undefined 'continue' target '{}'", *label)));
        } else if (jumps_.loops == 0) {
          return fail(s->span, jump_message("a 'continue' outside a loop"));
        }
        return true;
      }
      case StmtKind::Try: {
        const auto& t = s->as<TryStmt>();
        if (!block(t.block)) return false;
        if (t.handler) {
          NameList params;
          // A catch clause may have no parameter; `params` then stays empty and the checks on it
          // find nothing.
          if (t.param) {
            if (!pattern(t.param, s->span)) return false;
            Parser::pattern_bound_names(t.param, params);
            std::unordered_map<std::string_view, bool> seen;
            seen.reserve(params.size());
            for (const auto* n : params)
              if (!seen.try_emplace(*n, true).second)
                return fail(s->span, "duplicate binding in a catch parameter is not allowed");
          }
          // Taken after the try block, so its var names are not held against the catch parameter.
          const size_t base = vars_.size();
          if (!stmts(*t.handler)) return false;
          // Rejects `catch (e) { let e; }` for plain and pattern parameters alike. Var names are
          // handled separately below, because there the two differ.
          if (!scope_list(*t.handler, ListKind::Block, base, &params)) return false;
          // `var` may repeat a catch parameter that is a plain name, not one bound by a pattern.
          const bool simple = t.param && t.param->kind == Pattern::Kind::Identifier;
          // `catch ([e]) { var e; }` fails at the `var`, while `catch (e) { var e; }` passes.
          if (!params.empty() && !simple) {
            std::unordered_map<std::string_view, bool> param_set;
            for (const auto* n : params) param_set.try_emplace(*n, true);
            for (size_t v = base; v < vars_.size(); ++v) {
              if (param_set.count(vars_[v].name))
                return fail(vars_[v].span, fmt::format(kAlreadyDeclared, vars_[v].name));
            }
          }
        }
        return !t.finalizer || block(*t.finalizer);
      }
      case StmtKind::Throw: return expr(s->as<ThrowStmt>().argument);
      case StmtKind::Switch: {
        const auto& sw = s->as<SwitchStmt>();
        if (!expr(sw.discriminant)) return false;
        const size_t base = vars_.size();
        // Only `breakables` is raised, so a `continue` inside a switch still needs a loop around
        // it.
        ++jumps_.breakables;
        bool ok = true;
        for (const auto& c : sw.cases) {
          if ((c.test && !expr(c.test)) || !stmts(c.body)) {
            ok = false;
            break;
          }
        }
        --jumps_.breakables;
        if (!ok) return false;
        // All cases share one scope, so their statements are joined before judging: `case 0: let
        // x; case 1: let x;` is a duplicate.
        std::vector<Stmt*> all;
        for (const auto& c : sw.cases) all.insert(all.end(), c.body.begin(), c.body.end());
        return scope_list(all, ListKind::Block, base, nullptr);
      }
      case StmtKind::Labeled: {
        std::vector<std::string_view> chain;
        const Stmt* body = s;
        bool ok = true;
        // Takes a run of labels in one loop, since all of them name the same statement: in `a: b:
        // for (;;) continue a;` both a and b must count as loop labels.
        while (body->kind == StmtKind::Labeled) {
          const auto& l = body->as<LabeledStmt>();
          if (ctx_.in_static_block && l.label == "await") {
            ok = fail(body->span, "a class static block may not contain the identifier 'await'");
            break;
          }
          // Fails if an enclosing statement of the same function already uses the label. The
          // refused label is not added to `chain`, so the cleanup below leaves the outer entry
          // alone.
          if (!jumps_.labels.try_emplace(l.label, false).second) {
            ok = fail(body->span, jump_message(fmt::format("duplicate label '{}'", l.label)));
            break;
          }
          chain.push_back(l.label);
          body = l.body;
        }
        if (ok) {
          // Has to happen before the body is walked, since a `continue` inside it looks the value
          // up.
          if (is_loop(body))
            for (auto name : chain) jumps_.labels[name] = true;
          ok = stmt(body);
        }
        // Ends the labels with their statement, so a later sibling may use the same name again.
        for (auto name : chain) jumps_.labels.erase(name);
        return ok;
      }
      case StmtKind::ClassDeclaration: {
        const auto& c = s->as<ClassDeclarationStmt>().class_def;
        return (!c.name || binding_name(*c.name, s->span)) && class_def(c);
      }
    }
    return true;
  }

  bool super_property(Span at) {
    if (!ctx_.super_property) return fail(at, "'super' keyword unexpected here");
    return true;
  }

  bool private_reference(const std::string& name, Span at) {
    // `class_def` enters all of a class's private names before walking its members, so a method
    // may refer to a name declared further down in the class.
    if (!private_names_.count(name))
      return fail(at, fmt::format("private name #{} is not defined in an enclosing class", name));
    return true;
  }

  bool exprs(const std::vector<Expr*>& list) {
    for (const Expr* e : list)
      if (e && !expr(e)) return false;
    return true;
  }

  // What a spine node holds besides its left operand.
  bool spine_rest(const Expr* e) {
    switch (e->kind) {
      case ExprKind::Binary: return expr(e->as<BinaryExpr>().right);
      case ExprKind::Logical: return expr(e->as<LogicalExpr>().right);
      case ExprKind::Member: {
        const auto& m = e->as<MemberExpr>();
        // `expr` does not walk a `super` at the bottom of a spine, so its use as an object is
        // judged here and its use as a callee in the Call case.
        const bool on_super = m.object->kind == ExprKind::Super;
        if (on_super && !super_property(m.object->span)) return false;
        switch (m.property.kind) {
          // A plain property name is not a reference, so `x.arguments` is allowed even where
          // `arguments` is not.
          case MemberProp::Kind::Name: return true;
          case MemberProp::Kind::Computed: return expr(m.property.computed);
          case MemberProp::Kind::Private:
            if (on_super) return fail(e->span, "a private name can not be accessed on 'super'");
            return private_reference(m.property.name, e->span);
        }
        return true;
      }
      case ExprKind::Call: {
        const auto& c = e->as<CallExpr>();
        // A null `super_call_error` means the call is allowed, which holds in a derived
        // constructor and in arrows inside it.
        if (c.callee->kind == ExprKind::Super && ctx_.super_call_error) return fail(c.callee->span, ctx_.super_call_error);
        return exprs(c.args);
      }
      default: return exprs(e->as<TaggedTemplateExpr>().exprs);
    }
  }

  bool expr(const Expr* e) {
    if (is_spine(e)) {
      // Pushes the spine from the outside in, walks the leftmost operand, then pops back outwards.
      // For `a + b + c` the stack is the whole sum, then `a + b`; the walk visits a, then b, then
      // c, which is source order.
      const size_t base = spine_.size();
      const Expr* leaf = e;
      while (leaf && is_spine(leaf)) {
        spine_.push_back(leaf);
        leaf = spine_left(leaf);
        if (leaf->kind == ExprKind::Super) leaf = nullptr;  // judged by the node above it
      }
      bool ok = !leaf || expr(leaf);
      // Goes by index because `spine_rest` may call `expr`, which pushes to `spine_` and can move
      // its storage. Those calls restore the size, so the index stays right.
      for (size_t i = spine_.size(); ok && i > base; --i) ok = spine_rest(spine_[i - 1]);
      spine_.resize(base);
      return ok;
    }
    switch (e->kind) {
      case ExprKind::Number: case ExprKind::BigInt: case ExprKind::String: case ExprKind::RegExp:
      case ExprKind::Boolean: case ExprKind::Null: case ExprKind::This: return true;
      case ExprKind::Template: return exprs(e->as<TemplateExpr>().exprs);
      case ExprKind::Identifier: {
        const auto& name = e->as<IdentifierExpr>().name;
        if (ctx_.arguments_error && name == "arguments") return fail(e->span, ctx_.arguments_error);
        if (ctx_.in_static_block && name == "await")
          return fail(e->span, "a class static block may not contain the identifier 'await'");
        return true;
      }
      case ExprKind::Object:
        for (const auto& p : e->as<ObjectExpr>().props) {
          // A spread has no key to walk, only a value.
          if (p.kind != ObjectProp::Kind::Spread && p.key.kind == PropName::Kind::Computed && !expr(p.key.computed))
            return false;
          if (!expr(p.value)) return false;
        }
        return true;
      case ExprKind::Array: return exprs(e->as<ArrayExpr>().elements);
      case ExprKind::Function: {
        const auto& f = e->as<FunctionExpr>();
        Flavour fl = f.fkind == FunctionKind::Arrow    ? Flavour::Arrow
                     : f.fkind == FunctionKind::Method ? Flavour::Method
                                                       : Flavour::Ordinary;
        // Methods of object literals may use `super.x`, but a direct `super()` is refused in each
        // of them.
        return function(fl, f.params, f.body, f.is_strict, kSuperCallNotDerived, e->span);
      }
      case ExprKind::New: {
        const auto& n = e->as<NewExpr>();
        return expr(n.callee) && exprs(n.args);
      }
      case ExprKind::NewTarget:
        if (!ctx_.new_target) return fail(e->span, "'new.target' is only valid inside functions");
        return true;
      case ExprKind::Unary: return expr(e->as<UnaryExpr>().operand);
      case ExprKind::Update: return expr(e->as<UpdateExpr>().operand);
      case ExprKind::Assign: {
        const auto& a = e->as<AssignExpr>();
        return expr(a.target) && expr(a.value);
      }
      case ExprKind::Conditional: {
        const auto& c = e->as<ConditionalExpr>();
        return expr(c.test) && expr(c.consequent) && expr(c.alternate);
      }
      case ExprKind::Sequence: return exprs(e->as<SequenceExpr>().exprs);
      case ExprKind::Spread: return expr(e->as<SpreadExpr>().operand);
      case ExprKind::Class: return class_def(e->as<ClassExpr>().class_def);
      case ExprKind::Super: return super_property(e->span);
      case ExprKind::Yield: {
        const Expr* a = e->as<YieldExpr>().argument;
        return !a || expr(a);
      }
      case ExprKind::Await: return expr(e->as<AwaitExpr>().operand);
      case ExprKind::PrivateIn: {
        const auto& p = e->as<PrivateInExpr>();
        // In `#x in obj` the name is resolved like `obj.#x`, so it too must be declared by an open
        // class.
        return private_reference(p.name, e->span) && expr(p.object);
      }
      default: return true;  // the spine kinds are handled above
    }
  }

  // The rules on a class's own elements, before its code is walked.
  bool class_elements(const ClassDef& def, std::vector<std::string_view>& private_declared) {
    // Bits, so that a getter and a setter combine to 2 | 4 = 6. That value equals neither single
    // sort, which makes any further accessor of the same name a duplicate.
    enum : uint8_t { kPlain = 1, kGetter = 2, kSetter = 4 };
    struct Declared {
      uint8_t sorts;
      bool is_static;
    };
    std::unordered_map<std::string_view, Declared> declared;
    bool constructor_seen = false;
    for (const auto& m : def.members) {
      // A member without a usable span of its own is reported at the class.
      const Span at = m.span.end > m.span.start ? m.span : def.span;
      if (m.kind == ClassMember::Kind::StaticBlock) continue;
      if (m.key.kind == PropName::Kind::Private) {
        if (m.key.text == "constructor") return fail(at, "a class private name may not be #constructor");
        const uint8_t sort = m.kind != ClassMember::Kind::Accessor ? kPlain : m.is_getter ? kGetter : kSetter;
        auto [it, fresh] = declared.try_emplace(m.key.text, Declared{sort, m.is_static});
        if (fresh) {
          // Reached once per name, even for a getter and setter pair, so `class_def` counts each
          // name once for this class.
          private_declared.push_back(m.key.text);
        } else {
          // Only a getter and a setter of one placement may share a name.
          const Declared& d = it->second;
          const bool pair = d.is_static == m.is_static &&
                            ((sort == kGetter && d.sorts == kSetter) || (sort == kSetter && d.sorts == kGetter));
          if (!pair) return fail(at, fmt::format("duplicate private name #{} in class body", m.key.text));
          it->second.sorts |= sort;
        }
        // Private names are kept apart from public ones, so the rules on `constructor` and
        // `prototype` below do not concern them.
        continue;
      }
      const bool named_constructor = names_key(m.key, "constructor");
      const bool named_prototype = names_key(m.key, "prototype");
      if (m.is_static && named_prototype)
        return fail(at, "a class may not have a static member named 'prototype'");
      switch (m.kind) {
        case ClassMember::Kind::Method:
          // A static method called `constructor` is an ordinary method and may be a generator,
          // async or repeated.
          if (!m.is_static && named_constructor) {
            if (m.is_generator || m.is_async) return fail(at, "a class constructor may not be a generator or async");
            if (constructor_seen) return fail(at, "a class may only have one constructor");
            constructor_seen = true;
          }
          break;
        case ClassMember::Kind::Accessor:
          if (!m.is_static && named_constructor) return fail(at, "a class constructor may not be an accessor");
          break;
        case ClassMember::Kind::Field:
          // Unlike methods and accessors, a field may not have this name even when it is static.
          if (named_constructor) return fail(at, "a class may not have a field named 'constructor'");
          break;
        case ClassMember::Kind::StaticBlock: break;
      }
    }
    return true;
  }

  // Walks the members in source order, giving each kind its own context. It expects
  // `class_elements` to have passed and this class's private names to be registered already.
  bool class_members(const ClassDef& def) {
    for (const auto& m : def.members) {
      const Span at = m.span.end > m.span.start ? m.span : def.span;
      // The key is walked before any switch of context, so it follows the rules of the code around
      // the class, apart from being strict.
      if (m.kind != ClassMember::Kind::StaticBlock && m.key.kind == PropName::Kind::Computed && !expr(m.key.computed))
        return false;
      switch (m.kind) {
        case ClassMember::Kind::Method: {
          // Null lifts the ban on `super()`, and just for the non-static constructor of a class
          // with an `extends` clause.
          const bool derived_constructor = !m.is_static && def.superclass && names_key(m.key, "constructor");
          if (!function(Flavour::Method, m.params, m.body, true, derived_constructor ? nullptr : kSuperCallNotDerived, at))
            return false;
          break;
        }
        case ClassMember::Kind::Accessor: {
          // An accessor's parameters and body sit in a function expression in `value`, whereas a
          // method carries them in the member itself.
          const auto& f = m.value->as<FunctionExpr>();
          if (!function(Flavour::Method, f.params, f.body, true, kSuperCallAccessor, at)) return false;
          break;
        }
        case ClassMember::Kind::Field: {
          if (!m.value) break;
          // Only these flags change; strictness carries over from `class_def`. The jump scope can
          // stay, since statements inside an initializer occur only in functions and static
          // blocks, which replace it.
          const Context saved = ctx_;
          ctx_.super_property = true;
          ctx_.super_call_error = kSuperCallField;
          ctx_.new_target = true;
          ctx_.arguments_error = kFieldArguments;
          const bool ok = expr(m.value);
          ctx_ = saved;
          if (!ok) return false;
          break;
        }
        case ClassMember::Kind::StaticBlock: {
          const Context saved = ctx_;
          JumpScope outer_jumps = std::move(jumps_);
          jumps_ = JumpScope{};
          jumps_.static_block = true;
          const size_t base = vars_.size();
          // Resetting to the defaults also brings back the ban on `super()`, even when the class
          // stands inside a derived constructor.
          ctx_ = Context{};
          ctx_.strict = true;
          ctx_.super_property = true;
          ctx_.new_target = true;
          ctx_.arguments_error = kStaticArguments;
          ctx_.in_static_block = true;
          // Judged while `ctx_` and the block's var names are still in place. The resize below
          // then drops those names, so a `var` in a static block never clashes with the scope
          // around the class.
          const bool ok = stmts(m.body) && scope_list(m.body, ListKind::StaticBlock, base, nullptr);
          ctx_ = saved;
          jumps_ = std::move(outer_jumps);
          vars_.resize(base);
          if (!ok) return false;
          break;
        }
      }
    }
    return true;
  }

  bool class_def(const ClassDef& def) {
    const bool outer_strict = ctx_.strict;
    // Class code is strict throughout, the `extends` expression included, even in a sloppy script.
    ctx_.strict = true;
    // The heritage sees the enclosing classes' private names, not this one's.
    bool ok = !def.superclass || expr(def.superclass);
    std::vector<std::string_view> declared;
    if (ok) ok = class_elements(def, declared);
    if (ok) {
      // With `class A { #x; m() { class B { #x; } } }` the count for x goes 1, 2, 1, so `#x` still
      // resolves in the rest of A after B has closed.
      for (auto n : declared) ++private_names_[n];
      ok = class_members(def);
      // Runs even if a member failed, so each increment is undone. The entry is erased at zero
      // because `private_reference` tests for presence, not for the count.
      for (auto n : declared) {
        auto it = private_names_.find(n);
        if (--it->second == 0) private_names_.erase(it);
      }
    }
    ctx_.strict = outer_strict;
    return ok;
  }
};

}  // namespace

// Returns the first error found, or an empty optional if there is none. The program has to stay
// unchanged during the call, since the checker holds views of its names; the returned message is a
// string of its own.
std::optional<SyntaxError> check_early_errors(const Program& program) {
  Checker c;
  c.program(program);
  return std::move(c.error);
}

}  // namespace js::parser_detail
