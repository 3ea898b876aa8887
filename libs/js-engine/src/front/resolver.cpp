// The static resolver: one walk over the tree that keeps, for every
// environment record the evaluator will create at the current point, the
// names that record binds, and writes the binding's coordinates into each
// identifier reference it can place.
//
// Names are looked up through one table from name text to the innermost
// open binding of that name (each binding links to the one it shadows), so
// entering a record, leaving it and resolving a reference each cost time in
// proportion to the names involved, however many records are open and
// however large they are. The table hashes with a per-walk random key, so a
// script cannot pick names that collide. The walk keeps its own stack of
// work items instead of recursing, so trees of any depth (a+a+a+… chains
// are built by loops, not by nested productions) are walked in bounded
// native stack.
#include "js/resolver.hpp"

#include <fmt/format.h>

#include <algorithm>
#include <limits>
#include <string_view>
#include <unordered_map>

#include "js/interner.hpp"
#include "front/prepass.hpp"

namespace js {

namespace {

using prepass::NameList;

constexpr uint32_t kNone = std::numeric_limits<uint32_t>::max();

class Resolver {
 public:
  explicit Resolver(std::vector<ResolvedIdentifier>* trace) : trace_(trace), names_(64, random_key_hash()) {}

  void run(Program& program) {
    program.bodies = std::make_shared<FunctionBodies>();
    bodies_ = program.bodies.get();
    begin();
    for (Stmt* s : program.statements) add(Op::Stmt, s);
    commit();
    while (!tasks_.empty()) {
      Task t = tasks_.back();
      tasks_.pop_back();
      step(t);
    }
  }

 private:
  // Work items. Expr, Stmt and PatternExprs visit a node; the others enter
  // a construct whose record must be pushed only once the walk gets there
  // (after a discriminant, a superclass or a loop's iterated expression),
  // or adjust the walk's state.
  enum class Op : uint8_t {
    Expr, Stmt, PatternExprs, Block, Catch, ForInHead, ForOfHead, SwitchBody, WithBody, ClassBody, Method,
    Pop, DynUp, DynDown, FunctionIn, FunctionOut, LocalUp, LocalDown,
  };
  struct Task {
    Op op;
    void* node;
  };

  // The innermost open binding of one name.
  struct NameEntry {
    uint32_t top = kNone;  // index into bound_
  };
  // One binding of an open record.
  struct Bound {
    NameEntry* entry;
    uint32_t shadowed;  // the entry's previous top
    uint32_t depth;     // the record's position in the scope stack
    uint32_t index;     // the binding's position in its record
  };

  // Children are pushed in walk order, then the run is reversed so that the
  // first one is taken next.
  void begin() { mark_ = tasks_.size(); }
  void add(Op op, void* node) {
    if (node || op == Op::Pop || op == Op::DynUp || op == Op::DynDown || op == Op::FunctionOut ||
        op == Op::LocalUp || op == Op::LocalDown)
      tasks_.push_back({op, node});
  }
  void add_expr(Expr* e) {
    if (!e) return;
    switch (e->kind) {  // nothing to do for these
      case ExprKind::Number:
      case ExprKind::BigInt:
      case ExprKind::String:
      case ExprKind::RegExp:
      case ExprKind::Boolean:
      case ExprKind::Null:
      case ExprKind::This:
      case ExprKind::NewTarget:
      case ExprKind::Super: return;
      default: tasks_.push_back({Op::Expr, e});
    }
  }
  void add_stmt(Stmt* s) { add(Op::Stmt, s); }
  void add_list(std::vector<Stmt*>& list) {
    for (Stmt* s : list) add_stmt(s);
  }
  void add_key(PropName& key) {
    if (key.kind == PropName::Kind::Computed) add_expr(key.computed);
  }
  // A binding pattern's computed keys and defaults, walked with the
  // resolver off.
  void add_pattern_unresolved(Pattern* p) {
    if (!p) return;
    add(Op::DynUp, nullptr);
    add(Op::PatternExprs, p);
    add(Op::DynDown, nullptr);
  }
  void commit() { std::reverse(tasks_.begin() + static_cast<std::ptrdiff_t>(mark_), tasks_.end()); }

  // Opens the record made by `origin` (the node that stands for it in the
  // slots) holding `names`, the first occurrence of each.
  void push_record(const NameList& names, const void* origin) {
    const auto depth = static_cast<uint32_t>(scopes_.size());
    const auto start = static_cast<uint32_t>(bound_.size());
    scopes_.push_back({start, origin});
    for (std::string_view n : names) {
      NameEntry& e = names_[n];
      if (e.top != kNone && bound_[e.top].depth == depth) continue;  // already in this record
      bound_.push_back({&e, e.top, depth, static_cast<uint32_t>(bound_.size() - start)});
      e.top = static_cast<uint32_t>(bound_.size() - 1);
    }
  }
  void push_empty_record(const void* origin) {
    names_scratch_.clear();
    push_record(names_scratch_, origin);
  }
  void pop_record() {
    const uint32_t start = scopes_.back().start;
    scopes_.pop_back();
    for (size_t i = bound_.size(); i > start; --i) bound_[i - 1].entry->top = bound_[i - 1].shadowed;
    bound_.resize(start);
  }

  void note(const IdentifierExpr& id, NameResolution how) {
    if (trace_) trace_->push_back({&id, how});
  }

  void resolve(IdentifierExpr& id) {
    if (id.name == "arguments" && !functions_.empty()) bodies_->naming_arguments.insert(functions_.back());
    if (dynamic_ > 0) {
      id.slot.reset();
      note(id, NameResolution::Dynamic);
      return;
    }
    if (!scopes_.empty()) {
      auto it = names_.find(std::string_view(id.name));
      if (it != names_.end() && it->second.top != kNone) {
        const Bound& b = bound_[it->second.top];
        id.slot = Slot{static_cast<uint32_t>(scopes_.size() - 1 - b.depth), b.index, binding_key(id.name),
                       scopes_[b.depth].origin};
        note(id, NameResolution::Slot);
        return;
      }
    }
    if (not_global_ == 0) id.slot = Slot{0, global_refs_++, binding_key(id.name), &prepass::kGlobalScope};
    else id.slot.reset();
    note(id, NameResolution::Global);
  }

  // A binding pattern's name: placed as a reference to the name there
  // would be, or numbered as the global references are when only the
  // global record or the global object can hold it.
  void resolve_target(Pattern& p) {
    p.global_ref = Pattern::kNotGlobal;
    p.slot.reset();
    if (dynamic_ > 0) return;
    if (!scopes_.empty()) {
      auto it = names_.find(std::string_view(p.name));
      if (it != names_.end() && it->second.top != kNone) {
        const Bound& b = bound_[it->second.top];
        p.slot = Slot{static_cast<uint32_t>(scopes_.size() - 1 - b.depth), b.index, binding_key(p.name),
                      scopes_[b.depth].origin};
        return;
      }
    }
    if (not_global_ == 0) p.global_ref = global_refs_++;
  }

  // A function's records: one for its own name when it is a named function
  // expression (the name is visible inside it and nowhere else), then the
  // record of its calls. The parameters are resolved by name, and so is the
  // body of a generator or async function, whose records the stepper makes.
  void enter_function(std::vector<BindingElement>& params, std::vector<Stmt*>& body, bool arrow, bool stepped,
                      const FunctionExpr* named) {
    if (named) {
      names_scratch_.assign(1, *named->name);
      push_record(names_scratch_, named);
    }
    names_scratch_.clear();
    prepass::function_record_names(params, body, arrow, names_scratch_);
    push_record(names_scratch_, &body);
    begin();
    // Arrows see the arguments of the function around them.
    if (!arrow) {
      bodies_->walked.insert(&body);
      add(Op::FunctionIn, &body);
    }
    add(Op::DynUp, nullptr);
    for (auto& p : params) {
      add(Op::PatternExprs, p.pattern);
      add_expr(p.default_value);
    }
    add(Op::DynDown, nullptr);
    if (stepped) add(Op::DynUp, nullptr);
    add_list(body);
    if (stepped) add(Op::DynDown, nullptr);
    if (!arrow) add(Op::FunctionOut, nullptr);
    add(Op::Pop, nullptr);
    if (named) add(Op::Pop, nullptr);
    commit();
  }

  void visit_class(ClassDef& c) {
    begin();
    // The heritage runs in the class's record, which holds the class's
    // name before the walk opens it: a name there may be that one.
    add(Op::LocalUp, nullptr);
    add_expr(c.superclass);
    add(Op::LocalDown, nullptr);
    add(Op::ClassBody, &c);
    commit();
  }

  void enter_class_body(ClassDef& c) {
    const bool named = c.name && !c.name->empty();
    if (named) {
      names_scratch_.assign(1, *c.name);
      push_record(names_scratch_, &c);
    }
    begin();
    for (auto& m : c.members) {
      switch (m.kind) {
        case ClassMember::Kind::Method:
          if (m.key.kind == PropName::Kind::Computed) {
            add(Op::DynUp, nullptr);
            add_key(m.key);
            add(Op::DynDown, nullptr);
          }
          add(Op::Method, &m);
          break;
        case ClassMember::Kind::Accessor:
          if (m.key.kind == PropName::Kind::Computed) {
            add(Op::DynUp, nullptr);
            add_key(m.key);
            add(Op::DynDown, nullptr);
          }
          add_expr(m.value);
          break;
        case ClassMember::Kind::Field:
          add(Op::DynUp, nullptr);
          add_key(m.key);
          add_expr(m.value);
          add(Op::DynDown, nullptr);
          break;
        case ClassMember::Kind::StaticBlock:
          add(Op::DynUp, nullptr);
          add_list(m.body);
          add(Op::DynDown, nullptr);
          break;
      }
    }
    if (named) add(Op::Pop, nullptr);
    commit();
  }

  // A statement list that runs as a block: a record of its own only when it
  // declares something lexically.
  void enter_block(std::vector<Stmt*>& list) {
    const bool scoped = prepass::declares_lexically(list);
    if (scoped) {
      names_scratch_.clear();
      prepass::lexically_declared_names(list, names_scratch_);
      push_record(names_scratch_, &list);
    }
    begin();
    add_list(list);
    if (scoped) add(Op::Pop, nullptr);
    commit();
  }

  static bool lexical(VarKind k) { return k != VarKind::Var; }

  // for-in and for-of share their shape. A lexical head (`let`, `const`,
  // `using`, `await using`) binds its names in a record that the iterated
  // expression already sees, so that `for (let x of x)` finds the inner x
  // in its dead zone; the iterations' records, at the same depth, hold the
  // same names. A `var` or assignment head's iterations have an empty
  // record, which opens after the iterated expression.
  template <class Loop>
  void visit_for_each(Loop& s, Op head) {
    const bool declared = s.left.kind == ForBinding::Kind::Pattern && s.var_kind;
    if (declared && lexical(*s.var_kind)) {
      names_scratch_.clear();
      prepass::bound_names(s.left.pattern, names_scratch_);
      push_record(names_scratch_, &s);
      begin();
      add_expr(s.right);
      add_pattern_unresolved(s.left.pattern);
      add_stmt(s.body);
      add(Op::Pop, nullptr);
      commit();
      return;
    }
    begin();
    add_expr(s.right);
    add(head, &s);
    commit();
  }

  template <class Loop>
  void enter_for_each_head(Loop& s) {
    push_empty_record(&s);
    begin();
    if (s.left.kind == ForBinding::Kind::Pattern) add_pattern_unresolved(s.left.pattern);
    else add_expr(s.left.target);
    add_stmt(s.body);
    add(Op::Pop, nullptr);
    commit();
  }

  void add_declarators(std::vector<VarDeclarator>& declarators) {
    for (auto& d : declarators) {
      add(Op::PatternExprs, d.target);
      add_expr(d.init);
    }
  }

  void step(Task t) {
    switch (t.op) {
      case Op::Expr: visit_expr(*static_cast<Expr*>(t.node)); break;
      case Op::Stmt: visit_stmt(*static_cast<Stmt*>(t.node)); break;
      case Op::PatternExprs: visit_pattern(*static_cast<Pattern*>(t.node)); break;
      case Op::Block: enter_block(*static_cast<std::vector<Stmt*>*>(t.node)); break;
      case Op::Catch: {
        auto& s = *static_cast<TryStmt*>(t.node);
        names_scratch_.clear();
        if (s.param) prepass::bound_names(s.param, names_scratch_);
        push_record(names_scratch_, &s);
        begin();
        add(Op::Block, &*s.handler);
        add(Op::Pop, nullptr);
        commit();
        break;
      }
      case Op::ForInHead: enter_for_each_head(*static_cast<ForInStmt*>(t.node)); break;
      case Op::ForOfHead: enter_for_each_head(*static_cast<ForOfStmt*>(t.node)); break;
      case Op::SwitchBody: {
        auto& s = *static_cast<SwitchStmt*>(t.node);
        names_scratch_.clear();
        for (auto& c : s.cases) prepass::lexically_declared_names(c.body, names_scratch_);
        push_record(names_scratch_, &s);
        begin();
        for (auto& c : s.cases) {
          add_expr(c.test);
          add_list(c.body);
        }
        add(Op::Pop, nullptr);
        commit();
        break;
      }
      case Op::WithBody: {
        auto& s = *static_cast<WithStmt*>(t.node);
        push_empty_record(&s);
        begin();
        add(Op::DynUp, nullptr);
        add_stmt(s.body);
        add(Op::DynDown, nullptr);
        add(Op::Pop, nullptr);
        commit();
        break;
      }
      case Op::ClassBody: enter_class_body(*static_cast<ClassDef*>(t.node)); break;
      case Op::Method: {
        auto& m = *static_cast<ClassMember*>(t.node);
        enter_function(m.params, m.body, false, m.is_async || m.is_generator, nullptr);
        break;
      }
      case Op::Pop: pop_record(); break;
      case Op::DynUp: ++dynamic_; break;
      case Op::DynDown: --dynamic_; break;
      case Op::FunctionIn: functions_.push_back(t.node); break;
      case Op::FunctionOut: functions_.pop_back(); break;
      case Op::LocalUp: ++not_global_; break;
      case Op::LocalDown: --not_global_; break;
    }
  }

  void visit_pattern(Pattern& p) {
    begin();
    switch (p.kind) {
      case Pattern::Kind::Identifier: resolve_target(p); break;
      case Pattern::Kind::Array:
        for (auto& e : p.elements) {
          if (!e) continue;
          add(Op::PatternExprs, e->target);
          add_expr(e->default_value);
        }
        add(Op::PatternExprs, p.rest);
        break;
      case Pattern::Kind::Object:
        for (auto& pp : p.properties) {
          add_key(pp.key);
          add(Op::PatternExprs, pp.target);
          add_expr(pp.default_value);
        }
        break;
    }
    commit();
  }

  void visit_stmt(Stmt& s) {
    switch (s.kind) {
      case StmtKind::Expression: add_expr(s.as<ExpressionStmt>().expr); break;
      case StmtKind::Empty:
      case StmtKind::Break:
      case StmtKind::Continue: break;
      case StmtKind::VariableDeclaration:
        begin();
        add_declarators(s.as<VariableDeclarationStmt>().declarators);
        commit();
        break;
      case StmtKind::FunctionDeclaration: {
        auto& f = s.as<FunctionDeclarationStmt>();
        enter_function(f.params, f.body, false, f.is_async || f.is_generator, nullptr);
        break;
      }
      case StmtKind::Return: add_expr(s.as<ReturnStmt>().argument); break;
      case StmtKind::Throw: add_expr(s.as<ThrowStmt>().argument); break;
      case StmtKind::Block: enter_block(s.as<BlockStmt>().body); break;
      case StmtKind::If: {
        auto& i = s.as<IfStmt>();
        begin();
        add_expr(i.test);
        add_stmt(i.consequent);
        add_stmt(i.alternate);
        commit();
        break;
      }
      case StmtKind::While: {
        auto& w = s.as<WhileStmt>();
        begin();
        add_expr(w.test);
        add_stmt(w.body);
        commit();
        break;
      }
      case StmtKind::DoWhile: {
        auto& w = s.as<DoWhileStmt>();
        begin();
        add_stmt(w.body);
        add_expr(w.test);
        commit();
        break;
      }
      case StmtKind::With: {
        auto& w = s.as<WithStmt>();
        begin();
        add_expr(w.object);
        add(Op::WithBody, &w);
        commit();
        break;
      }
      case StmtKind::For: {
        // The loop's record always exists; it binds the names of a lexical
        // declaration in the head.
        auto& f = s.as<ForStmt>();
        names_scratch_.clear();
        if (f.init && f.init->kind == ForInit::Kind::Declaration && lexical(f.init->var_kind))
          prepass::declarator_bound_names(f.init->declarators, names_scratch_);
        push_record(names_scratch_, &f);
        begin();
        if (f.init) {
          if (f.init->kind == ForInit::Kind::Declaration) add_declarators(f.init->declarators);
          else add_expr(f.init->expr);
        }
        add_expr(f.test);
        add_expr(f.update);
        add_stmt(f.body);
        add(Op::Pop, nullptr);
        commit();
        break;
      }
      case StmtKind::Try: {
        auto& t = s.as<TryStmt>();
        begin();
        add(Op::Block, &t.block);
        if (t.handler) add(Op::Catch, &t);
        if (t.finalizer) add(Op::Block, &*t.finalizer);
        commit();
        break;
      }
      case StmtKind::ForOf: visit_for_each(s.as<ForOfStmt>(), Op::ForOfHead); break;
      case StmtKind::ForIn: visit_for_each(s.as<ForInStmt>(), Op::ForInHead); break;
      case StmtKind::Switch: {
        auto& sw = s.as<SwitchStmt>();
        begin();
        add_expr(sw.discriminant);
        add(Op::SwitchBody, &sw);
        commit();
        break;
      }
      case StmtKind::Labeled: {
        begin();
        add_stmt(s.as<LabeledStmt>().body);
        commit();
        break;
      }
      case StmtKind::ClassDeclaration: visit_class(s.as<ClassDeclarationStmt>().class_def); break;
    }
  }

  void visit_expr(Expr& e) {
    switch (e.kind) {
      case ExprKind::Identifier: resolve(e.as<IdentifierExpr>()); return;
      case ExprKind::Number:
      case ExprKind::BigInt:
      case ExprKind::String:
      case ExprKind::RegExp:
      case ExprKind::Boolean:
      case ExprKind::Null:
      case ExprKind::This:
      case ExprKind::NewTarget:
      case ExprKind::Super: return;
      default: break;
    }
    begin();
    switch (e.kind) {
      case ExprKind::Template:
        for (Expr* x : e.as<TemplateExpr>().exprs) add_expr(x);
        break;
      case ExprKind::TaggedTemplate: {
        auto& t = e.as<TaggedTemplateExpr>();
        add_expr(t.tag);
        for (Expr* x : t.exprs) add_expr(x);
        break;
      }
      case ExprKind::Object:
        for (auto& p : e.as<ObjectExpr>().props) {
          if (p.kind != ObjectProp::Kind::Spread) add_key(p.key);
          add_expr(p.value);
        }
        break;
      case ExprKind::Array:
        for (Expr* x : e.as<ArrayExpr>().elements) add_expr(x);
        break;
      case ExprKind::Member: {
        auto& m = e.as<MemberExpr>();
        add_expr(m.object);
        if (m.property.kind == MemberProp::Kind::Computed) add_expr(m.property.computed);
        break;
      }
      case ExprKind::Function: {
        auto& f = e.as<FunctionExpr>();
        const bool arrow = f.fkind == FunctionKind::Arrow;
        const bool named = f.name && !f.name->empty() && !arrow;
        enter_function(f.params, f.body, arrow, f.is_async || f.is_generator, named ? &f : nullptr);
        return;
      }
      case ExprKind::Call: {
        auto& c = e.as<CallExpr>();
        add_expr(c.callee);
        for (Expr* a : c.args) add_expr(a);
        break;
      }
      case ExprKind::New: {
        auto& c = e.as<NewExpr>();
        add_expr(c.callee);
        for (Expr* a : c.args) add_expr(a);
        break;
      }
      case ExprKind::Unary: add_expr(e.as<UnaryExpr>().operand); break;
      case ExprKind::Update: add_expr(e.as<UpdateExpr>().operand); break;
      case ExprKind::Binary:
        add_expr(e.as<BinaryExpr>().left);
        add_expr(e.as<BinaryExpr>().right);
        break;
      case ExprKind::Logical:
        add_expr(e.as<LogicalExpr>().left);
        add_expr(e.as<LogicalExpr>().right);
        break;
      case ExprKind::Assign:
        add_expr(e.as<AssignExpr>().target);
        add_expr(e.as<AssignExpr>().value);
        break;
      case ExprKind::Conditional: {
        auto& c = e.as<ConditionalExpr>();
        add_expr(c.test);
        add_expr(c.consequent);
        add_expr(c.alternate);
        break;
      }
      case ExprKind::Sequence:
        for (Expr* x : e.as<SequenceExpr>().exprs) add_expr(x);
        break;
      case ExprKind::Spread: add_expr(e.as<SpreadExpr>().operand); break;
      case ExprKind::Class:
        visit_class(e.as<ClassExpr>().class_def);
        return;
      case ExprKind::Yield: add_expr(e.as<YieldExpr>().argument); break;
      case ExprKind::Await: add_expr(e.as<AwaitExpr>().operand); break;
      case ExprKind::PrivateIn: add_expr(e.as<PrivateInExpr>().object); break;
      default: break;
    }
    commit();
  }

  std::vector<ResolvedIdentifier>* trace_;
  std::unordered_map<std::string_view, NameEntry, KeyTextHash> names_;
  std::vector<Bound> bound_;
  // The open records, innermost last.
  struct Scope {
    uint32_t start;      // its first binding's index in bound_
    const void* origin;  // the node that stands for it
  };
  std::vector<Scope> scopes_;
  std::vector<Task> tasks_;
  size_t mark_ = 0;  // where the run being pushed starts
  NameList names_scratch_;
  uint32_t dynamic_ = 0;  // above 0: references are resolved by name
  // Above 0: a reference that no open record binds may still not be a
  // global one.
  uint32_t not_global_ = 0;
  // The global references tagged so far: each gets the next number.
  uint32_t global_refs_ = 0;
  // The bodies of the functions being walked, innermost last (arrows are
  // not among them), and where the walk records them.
  std::vector<const void*> functions_;
  FunctionBodies* bodies_ = nullptr;
};

}  // namespace

void scan_function_body(Program& program) { Resolver(nullptr).run(program); }

std::vector<ResolvedIdentifier> trace_resolution(Program& program) {
  std::vector<ResolvedIdentifier> trace;
  Resolver(&trace).run(program);
  return trace;
}

std::string dump_scopes(Program& program) {
  std::vector<ResolvedIdentifier> trace = trace_resolution(program);
  std::stable_sort(trace.begin(), trace.end(), [](const ResolvedIdentifier& a, const ResolvedIdentifier& b) {
    if (a.node->span.start != b.node->span.start) return a.node->span.start < b.node->span.start;
    return a.node->span.end < b.node->span.end;
  });
  std::string out;
  for (const auto& r : trace) {
    const IdentifierExpr& id = *r.node;
    out += fmt::format("{} {}..{} ", id.name, id.span.start, id.span.end);
    switch (r.how) {
      case NameResolution::Slot: out += fmt::format("[{},{}]", id.slot->hops, id.slot->index); break;
      case NameResolution::Dynamic: out += "dynamic"; break;
      case NameResolution::Global: out += "global"; break;
    }
    out += '\n';
  }
  return out;
}

}  // namespace js
