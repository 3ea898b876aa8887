/*
 * Provides the memory arena that syntax tree nodes live in, the source spelling of operators and
 * declaration kinds, and a printer that turns a tree into parenthesised text. The printer keeps
 * its own stack of work items instead of recursing, so a deeply nested program doesn't use up the
 * call stack. Each step pops one item and either appends its text or replaces a node with its
 * pieces, which may again be nodes. The dump functions at the end build the first items and choose
 * between the plain form, the form with source spans and the canonical form.
 */
#include "js/ast.hpp"

#include <atomic>
#include <cmath>
#include <cstdio>
#include <cstring>

#include <fmt/format.h>

#include "common/text.hpp"
#include "front/prepass.hpp"

namespace js {

// Runs the registered destructors last to first, so an object goes before those registered ahead
// of it. The blocks are members and are released after this body, so the objects' memory is still
// there while the destructors run.
NodeArena::~NodeArena() {
  for (auto it = dtors_.rbegin(); it != dtors_.rend(); ++it) it->fn(it->p);
}

// Gives a different number on each call, starting at 1, so 0 isn't handed out. Relaxed order is
// enough because callers on several threads need distinct values, not any ordering of other
// memory.
uint64_t next_member_site() {
  static std::atomic<uint64_t> next{1};
  return next.fetch_add(1, std::memory_order_relaxed);
}

// Hands out memory by moving cur_ forward through the current block; single allocations are not
// given back. align must not be zero, as it is used as a divisor.
void* NodeArena::allocate(size_t size, size_t align) {
  // The padding moves cur_ up to the next multiple of align: with align 8 and an address that
  // leaves remainder 5, pad is 3. The outer % turns a full 8 into 0 when the address is already
  // aligned.
  size_t pad = cur_ ? (align - reinterpret_cast<uintptr_t>(cur_) % align) % align : 0;
  // When the request doesn't fit, the rest of the old block is given up and a new one started.
  // Adding align to size leaves room for the worst padding, so a request of 40000 bytes aligned to
  // 8 gets its own block of 40008.
  if (!cur_ || left_ < size + pad) {
    size_t block = size + align > 32768 ? size + align : 32768;
    // Growing blocks_ moves only the owning pointers, not the bytes they own, so addresses handed
    // out earlier stay valid.
    blocks_.push_back(std::make_unique<std::byte[]>(block));
    cur_ = blocks_.back().get();
    left_ = block;
    // The earlier padding belonged to the old block's address and has to be worked out again for
    // the new one.
    pad = (align - reinterpret_cast<uintptr_t>(cur_) % align) % align;
  }
  std::byte* p = cur_ + pad;
  cur_ = p + size;
  left_ -= size + pad;
  // Padding is counted as used, but the tail given up when a block is replaced is not.
  used_ += size + pad;
  return p;
}

// The enum value is the index into the table, here and in the four functions below. The strings
// must therefore stand in the order of the enumerators, and a new operator needs its text at the
// matching position, or later ones print wrongly or read past the end.
const char* unary_op_text(UnaryOp op) {
  static const char* t[] = {"-", "+", "!", "~", "typeof", "void", "delete"};
  return t[static_cast<int>(op)];
}
const char* binary_op_text(BinaryOp op) {
  static const char* t[] = {"+", "-", "*", "/", "%", "**", "==", "!=", "===", "!==", "<",
                            ">", "<=", ">=", "in", "instanceof", "&", "|", "^", "<<", ">>", ">>>"};
  return t[static_cast<int>(op)];
}
const char* logical_op_text(LogicalOp op) {
  static const char* t[] = {"&&", "||", "??"};
  return t[static_cast<int>(op)];
}
const char* assign_op_text(AssignOp op) {
  static const char* t[] = {"=", "+=", "-=", "*=", "/=", "%=", "**=", "<<=", ">>=", ">>>=", "&=", "|=", "^=", "&&=", "||=", "?\?="};
  return t[static_cast<int>(op)];
}
const char* var_kind_text(VarKind k) {
  static const char* t[] = {"var", "let", "const", "using", "await using"};
  return t[static_cast<int>(k)];
}

namespace {

std::string number_text(double v) {
  // These are handled first because the C library's own spelling of them differs from
  // JavaScript's, and a NaN would never compare equal in the loop below.
  if (std::isnan(v)) return "NaN";
  if (std::isinf(v)) return v > 0 ? "Infinity" : "-Infinity";
  char buf[40];
  std::snprintf(buf, sizeof buf, "%.17g", v);
  // Shortest text that reads back the same value.
  for (int prec = 1; prec <= 17; ++prec) {
    char b2[40];
    std::snprintf(b2, sizeof b2, "%.*g", prec, v);
    if (std::strtod(b2, nullptr) == v) return b2;
  }
  return buf;
}

// The property key a number names, for the integral and infinite values
// (other values keep the shortest round-trip form).
std::string number_key_text(double v) {
  // JavaScript writes integral numbers below 1e21 without an exponent, so %.0f gives the key text:
  // 100 is "100" here, where number_text gives "1e+02". At most 21 digits and a sign fit easily in
  // the buffer.
  if (std::isfinite(v) && v == std::floor(v) && std::fabs(v) < 1e21) {
    char buf[40];
    std::snprintf(buf, sizeof buf, "%.0f", v);
    // Negative zero would print as "-0", but as a property key it is "0".
    return v == 0 ? "0" : buf;
  }
  return number_text(v);
}

// The dumper's work items: a text to append, or a node to expand.
struct Item {
  // The tag decides which type p is cast back to in Dumper::run. The compiler can't check the
  // pairing, so a Params item must carry a vector of BindingElement, a Body item a vector of Stmt
  // pointers, and so on.
  enum class T : uint8_t { Text, E, S, P, Params, Body, Class, Key } t;
  std::string text;
  // Points into the tree without owning anything, so the tree must stay alive and unchanged until
  // the run is over. Null for Text items.
  const void* p = nullptr;
};

// Turns work items into text, depth first. The expand methods don't write to the output; they
// collect pieces in order in a local vector and put them on the stack through push. The canonical
// mode changes three things: identifier keys are quoted, number keys are written as quoted
// property names, and sequences nested in first position are flattened.
class Dumper {
 public:
  explicit Dumper(bool spans, bool canonical = false) : spans_(spans), canonical_(canonical) {}

  // Roots go on the stack in reverse so that the first is popped first. The loop ends when no item
  // is left, and the output is moved out, so a Dumper is made for a single run.
  std::string run(std::vector<Item> roots) {
    for (auto it = roots.rbegin(); it != roots.rend(); ++it) stack_.push_back(std::move(*it));
    while (!stack_.empty()) {
      Item item = std::move(stack_.back());
      stack_.pop_back();
      switch (item.t) {
        case Item::T::Text: out_ += item.text; break;
        case Item::T::E: expand_expr(static_cast<const Expr*>(item.p)); break;
        case Item::T::S: expand_stmt(static_cast<const Stmt*>(item.p)); break;
        case Item::T::P: expand_pattern(static_cast<const Pattern*>(item.p)); break;
        case Item::T::Params: expand_params(static_cast<const std::vector<BindingElement>*>(item.p)); break;
        case Item::T::Body: expand_body(static_cast<const std::vector<Stmt*>*>(item.p)); break;
        case Item::T::Class: expand_class(static_cast<const ClassDef*>(item.p)); break;
        case Item::T::Key: expand_key(static_cast<const PropName*>(item.p)); break;
      }
    }
    return std::move(out_);
  }

 private:
  static Item text(std::string s) { return Item{Item::T::Text, std::move(s), nullptr}; }
  // A null child prints as " -", here and in the two helpers below, so a missing part still holds
  // its place in the output. Callers that want it left out test for null first.
  static Item expr(const Expr* e) { return e ? Item{Item::T::E, {}, e} : text(" -"); }
  static Item stmt(const Stmt* s) { return s ? Item{Item::T::S, {}, s} : text(" -"); }
  static Item pat(const Pattern* p) { return p ? Item{Item::T::P, {}, p} : text(" -"); }

  // Yields nothing when spans are off, so callers can append the result without a test. With them
  // on, a node from 4 to 9 gets "@4..9".
  std::string span(Span s) const {
    if (!spans_) return {};
    return fmt::format("@{}..{}", s.start, s.end);
  }
  // Reversing the pieces makes the first one the next to be popped. All that it expands to lands
  // above its later siblings, which is what keeps the output in source order.
  void push(std::vector<Item>& pieces) {
    for (auto it = pieces.rbegin(); it != pieces.rend(); ++it) stack_.push_back(std::move(*it));
  }
  static std::string q(std::string_view s) { return vorn::text::quoted(s); }

  // In canonical mode identifier and string keys both go through q, so {a: 1} and {"a": 1} print
  // the same key. The key 0x10 likewise prints as the quoted text 16, just like the string key
  // "16". Private names stay unquoted behind their '#', which keeps them apart from ordinary keys.
  void expand_key(const PropName* k) {
    std::vector<Item> v;
    switch (k->kind) {
      case PropName::Kind::Identifier: v.push_back(text(" " + (canonical_ ? q(k->text) : k->text))); break;
      case PropName::Kind::String: v.push_back(text(" " + q(k->text))); break;
      case PropName::Kind::Number:
        v.push_back(text(" " + (canonical_ ? q(number_key_text(k->number)) : number_text(k->number))));
        break;
      case PropName::Kind::Private: v.push_back(text(" #" + k->text)); break;
      case PropName::Kind::Computed:
        v.push_back(text(" ["));
        v.push_back(expr(k->computed));
        v.push_back(text(" ]"));
        break;
    }
    push(v);
  }

  void expand_params(const std::vector<BindingElement>* ps) {
    std::vector<Item> v{text(" (params")};
    // The loop must bind by reference, like the others that store addresses of parts of their
    // elements or pass them on: items are expanded only after this method has returned.
    for (const auto& b : *ps) {
      v.push_back(text(b.is_rest ? " (rest" : " (param"));
      v.push_back(pat(b.pattern));
      // The default follows the pattern after " =", so (a = 1) prints as " (params (param a =
      // (Number 1)))".
      if (b.default_value) {
        v.push_back(text(" ="));
        v.push_back(expr(b.default_value));
      }
      v.push_back(text(")"));
    }
    v.push_back(text(")"));
    push(v);
  }

  void expand_body(const std::vector<Stmt*>* body) {
    std::vector<Item> v{text(" (body")};
    for (auto* s : *body) v.push_back(stmt(s));
    v.push_back(text(")"));
    push(v);
  }

  // Writes name and superclass only when present, then one parenthesised group for each member in
  // the order of the member list.
  void expand_class(const ClassDef* c) {
    std::vector<Item> v{text(" (class" + span(c->span))};
    if (c->name) v.push_back(text(" " + *c->name));
    if (c->superclass) {
      v.push_back(text(" (extends"));
      v.push_back(expr(c->superclass));
      v.push_back(text(")"));
    }
    for (const auto& m : c->members) {
      // Indexed by the member's kind, so the order has to match ClassMember::Kind.
      const char* kinds[] = {"method", "field", "accessor", "static-block"};
      std::string head = std::string(" (") + kinds[static_cast<int>(m.kind)];
      if (m.is_static) head += " static";
      if (m.is_async) head += " async";
      if (m.is_generator) head += " *";
      if (m.kind == ClassMember::Kind::Accessor) head += m.is_getter ? " get" : " set";
      v.push_back(text(head));
      // A static block has no name to print. For the other kinds the item keeps the address of the
      // key inside the tree, which outlasts this call; m must stay a reference for that reason.
      if (m.kind != ClassMember::Kind::StaticBlock) v.push_back(Item{Item::T::Key, {}, &m.key});
      if (m.kind == ClassMember::Kind::Method) {
        v.push_back(Item{Item::T::Params, {}, &m.params});
        v.push_back(Item{Item::T::Body, {}, &m.body});
      } else if (m.kind == ClassMember::Kind::StaticBlock) {
        v.push_back(Item{Item::T::Body, {}, &m.body});
      } else if (m.value) {
        v.push_back(expr(m.value));
      }
      v.push_back(text(")"));
    }
    v.push_back(text(")"));
    push(v);
  }

  void expand_pattern(const Pattern* p) {
    std::vector<Item> v;
    switch (p->kind) {
      case Pattern::Kind::Identifier: v.push_back(text(" " + p->name)); break;
      case Pattern::Kind::Array:
        v.push_back(text(" (array-pattern"));
        for (const auto& e : p->elements) {
          // A skipped position as in [a, , b] prints " hole", so the targets after it keep their
          // place: " (array-pattern a hole b)".
          if (!e) {
            v.push_back(text(" hole"));
            continue;
          }
          v.push_back(pat(e->target));
          if (e->default_value) {
            v.push_back(text(" ="));
            v.push_back(expr(e->default_value));
          }
        }
        if (p->rest) {
          v.push_back(text(" ..."));
          v.push_back(pat(p->rest));
        }
        v.push_back(text(")"));
        break;
      case Pattern::Kind::Object:
        v.push_back(text(" (object-pattern"));
        for (const auto& pp : p->properties) {
          v.push_back(text(" (prop"));
          v.push_back(Item{Item::T::Key, {}, &pp.key});
          v.push_back(pat(pp.target));
          if (pp.default_value) {
            v.push_back(text(" ="));
            v.push_back(expr(pp.default_value));
          }
          v.push_back(text(")"));
        }
        // The rest of an object pattern is a plain name here, while the rest of an array pattern
        // is a pattern of its own and goes back on the stack.
        if (p->object_rest) v.push_back(text(" ..." + *p->object_rest));
        v.push_back(text(")"));
        break;
    }
    push(v);
  }

  // Adds only the opening part, with its leading space; the caller owes the matching ")".
  void open(std::vector<Item>& v, const char* name, Span s) { v.push_back(text(std::string(" (") + name + span(s))); }

  // " (Name@span" child… ")": the shape most expression nodes share.
  void node(std::vector<Item>& v, const char* name, Span s, std::initializer_list<Item> children) {
    open(v, name, s);
    // The elements of an initializer_list are const, so the items are copied rather than moved.
    for (const Item& c : children) v.push_back(c);
    v.push_back(text(")"));
  }

  // Expressions: one step per family of node, each pushing its pieces.
  void expand_expr(const Expr* e) {
    // The helpers called below append to this vector and leave the stack alone. The single push at
    // the end puts a node's pieces on the stack together; a helper that pushed for itself would
    // break the order.
    std::vector<Item> v;
    switch (e->kind) {
      case ExprKind::Number: case ExprKind::BigInt: case ExprKind::String: case ExprKind::RegExp:
      case ExprKind::Boolean: case ExprKind::Null: case ExprKind::This: case ExprKind::Super:
      case ExprKind::NewTarget: case ExprKind::Identifier:
        expand_leaf(v, e);
        break;
      case ExprKind::Template: case ExprKind::TaggedTemplate: expand_template(v, e); break;
      case ExprKind::Object: expand_object(v, e); break;
      case ExprKind::Array:
        open(v, "Array", e->span);
        // A null element is a gap in the array literal and gets its own word, so it isn't mistaken
        // for the " -" of a missing child.
        for (auto* el : e->as<ArrayExpr>().elements) v.push_back(el ? expr(el) : text(" hole"));
        v.push_back(text(")"));
        break;
      case ExprKind::Member: expand_member(v, e); break;
      case ExprKind::Function: expand_function_expr(v, e); break;
      case ExprKind::Call: case ExprKind::New: expand_call(v, e); break;
      case ExprKind::Sequence: expand_sequence(v, e); break;
      case ExprKind::Unary: case ExprKind::Update: case ExprKind::Binary: case ExprKind::Logical:
      case ExprKind::Assign: case ExprKind::Conditional: case ExprKind::Spread: case ExprKind::Class:
      case ExprKind::Yield: case ExprKind::Await: case ExprKind::PrivateIn:
        expand_operator(v, e);
        break;
    }
    push(v);
  }

  // Literals and names: no child nodes.
  void expand_leaf(std::vector<Item>& v, const Expr* e) {
    switch (e->kind) {
      case ExprKind::Number: node(v, "Number", e->span, {text(" " + number_text(e->as<NumberExpr>().value))}); break;
      case ExprKind::BigInt: node(v, "BigInt", e->span, {text(" " + e->as<BigIntExpr>().digits)}); break;
      case ExprKind::String: node(v, "String", e->span, {text(" " + q(e->as<StringExpr>().value))}); break;
      case ExprKind::RegExp: {
        auto& r = e->as<RegExpExpr>();
        node(v, "RegExp", e->span, {text(" " + q(r.pattern) + " " + q(r.flags))});
        break;
      }
      case ExprKind::Boolean: node(v, e->as<BooleanExpr>().value ? "true" : "false", e->span, {}); break;
      case ExprKind::Null: node(v, "null", e->span, {}); break;
      case ExprKind::This: node(v, "this", e->span, {}); break;
      case ExprKind::Super: node(v, "super", e->span, {}); break;
      case ExprKind::NewTarget: node(v, "new.target", e->span, {}); break;
      case ExprKind::Identifier: {
        auto& id = e->as<IdentifierExpr>();
        std::string s = " " + id.name;
        // The pair of hops and index is added only for a name that has a slot outside the global
        // scope; the scope is recognised by its address. Such a name prints as " (Identifier x
        // [1,0])", others as " (Identifier x)".
        if (id.slot && id.slot->scope != &prepass::kGlobalScope) s += " [" + std::to_string(id.slot->hops) + "," + std::to_string(id.slot->index) + "]";
        node(v, "Identifier", e->span, {text(s)});
        break;
      }
      default: break;
    }
  }

  void expand_template(std::vector<Item>& v, const Expr* e) {
    if (e->kind == ExprKind::Template) {
      auto& t = e->as<TemplateExpr>();
      open(v, "Template", e->span);
      // Text parts and expressions alternate, beginning with text. A template has one text part
      // more than it has expressions, so the test in the loop leaves out the expression after the
      // last part.
      for (size_t i = 0; i < t.quasis.size(); ++i) {
        v.push_back(text(fmt::format(" {}", q(t.quasis[i]))));
        if (i < t.exprs.size()) v.push_back(expr(t.exprs[i]));
      }
    } else {
      auto& t = e->as<TaggedTemplateExpr>();
      open(v, "TaggedTemplate", e->span);
      v.push_back(expr(t.tag));
      // Each part prints as a pair of cooked and raw text. JavaScript allows an invalid escape in
      // a tagged template and gives undefined for the cooked form, hence the word in place of a
      // quoted string. raw is read with the index of cooked and must be at least as long.
      for (size_t i = 0; i < t.cooked.size(); ++i) {
        v.push_back(text(" (" + (t.cooked[i] ? q(*t.cooked[i]) : std::string("undefined")) + " " + q(t.raw[i]) + ")"));
        if (i < t.exprs.size()) v.push_back(expr(t.exprs[i]));
      }
    }
    v.push_back(text(")"));
  }

  void expand_object(std::vector<Item>& v, const Expr* e) {
    open(v, "Object", e->span);
    for (const auto& p : e->as<ObjectExpr>().props) {
      switch (p.kind) {
        case ObjectProp::Kind::KeyValue:
          v.push_back(text(p.is_proto_setter ? " (proto" : " (prop"));
          v.push_back(Item{Item::T::Key, {}, &p.key});
          break;
        // A spread has no key. Its operand is held in value, so the shared lines after the switch
        // print it and close the group for each of the three kinds.
        case ObjectProp::Kind::Spread: v.push_back(text(" (spread")); break;
        case ObjectProp::Kind::Accessor:
          v.push_back(text(p.is_getter ? " (get" : " (set"));
          v.push_back(Item{Item::T::Key, {}, &p.key});
          break;
      }
      v.push_back(expr(p.value));
      v.push_back(text(")"));
    }
    v.push_back(text(")"));
  }

  void expand_member(std::vector<Item>& v, const Expr* e) {
    auto& m = e->as<MemberExpr>();
    open(v, m.optional ? "Member?." : "Member", e->span);
    v.push_back(expr(m.object));
    switch (m.property.kind) {
      // The closing bracket of the node is part of the last text in each case, so nothing may be
      // closed after the switch. a.b ends in " b)" and a[b] in " [", the expression and " ])".
      case MemberProp::Kind::Name: v.push_back(text(" " + m.property.name + ")")); break;
      case MemberProp::Kind::Private: v.push_back(text(" #" + m.property.name + ")")); break;
      case MemberProp::Kind::Computed:
        v.push_back(text(" ["));
        v.push_back(expr(m.property.computed));
        v.push_back(text(" ])"));
        break;
    }
  }

  void expand_function_expr(std::vector<Item>& v, const Expr* e) {
    auto& f = e->as<FunctionExpr>();
    // Indexed by fkind, so the order has to match that enum.
    const char* kinds[] = {"Function", "Arrow", "Method"};
    std::string flags;
    if (f.is_async) flags += " async";
    if (f.is_generator) flags += " *";
    if (f.is_strict) flags += " strict";
    if (f.name) flags += " " + *f.name;
    node(v, kinds[static_cast<int>(f.fkind)], e->span,
         {text(flags), Item{Item::T::Params, {}, &f.params}, Item{Item::T::Body, {}, &f.body}});
  }

  // Calls and constructions differ in their heading and node type; the callee and argument list
  // are picked out first and then printed by the same code.
  void expand_call(std::vector<Item>& v, const Expr* e) {
    const Expr* callee;
    const std::vector<Expr*>* args;
    if (e->kind == ExprKind::Call) {
      auto& c = e->as<CallExpr>();
      open(v, c.optional ? "Call?." : "Call", e->span);
      callee = c.callee;
      args = &c.args;
    } else {
      auto& c = e->as<NewExpr>();
      open(v, "New", e->span);
      callee = c.callee;
      args = &c.args;
    }
    v.push_back(expr(callee));
    for (auto* a : *args) v.push_back(expr(a));
    v.push_back(text(")"));
  }

  void expand_sequence(std::vector<Item>& v, const Expr* e) {
    open(v, "Sequence", e->span);
    const auto& xs = e->as<SequenceExpr>().exprs;
    if (canonical_) {
      // Flatten ((a, b), c) into (a, b, c), iteratively.
      std::vector<std::vector<const Expr*>> tails;
      const Expr* head = e;
      while (head->kind == ExprKind::Sequence) {
        const auto& hx = head->as<SequenceExpr>().exprs;
        tails.emplace_back(hx.begin() + 1, hx.end());
        head = hx.front();
      }
      v.push_back(expr(head));
      for (auto it = tails.rbegin(); it != tails.rend(); ++it)
        for (const Expr* x : *it) v.push_back(expr(x));
    } else {
      for (auto* x : xs) v.push_back(expr(x));
    }
    v.push_back(text(")"));
  }

  // Operators and the other nodes whose children are expressions.
  void expand_operator(std::vector<Item>& v, const Expr* e) {
    switch (e->kind) {
      case ExprKind::Unary: {
        auto& u = e->as<UnaryExpr>();
        node(v, "Unary", e->span, {text(std::string(" ") + unary_op_text(u.op)), expr(u.operand)});
        break;
      }
      case ExprKind::Update: {
        auto& u = e->as<UpdateExpr>();
        std::string op = std::string(u.prefix ? " prefix" : " postfix") + (u.op == UpdateOp::Increment ? " ++" : " --");
        node(v, "Update", e->span, {text(op), expr(u.operand)});
        break;
      }
      case ExprKind::Binary: {
        auto& b = e->as<BinaryExpr>();
        node(v, "Binary", e->span, {text(std::string(" ") + binary_op_text(b.op)), expr(b.left), expr(b.right)});
        break;
      }
      case ExprKind::Logical: {
        auto& b = e->as<LogicalExpr>();
        node(v, "Logical", e->span, {text(std::string(" ") + logical_op_text(b.op)), expr(b.left), expr(b.right)});
        break;
      }
      case ExprKind::Assign: {
        auto& a = e->as<AssignExpr>();
        std::string op = std::string(" ") + assign_op_text(a.op) + (a.bare_identifier ? " bare" : "");
        node(v, "Assign", e->span, {text(op), expr(a.target), expr(a.value)});
        break;
      }
      case ExprKind::Conditional: {
        auto& c = e->as<ConditionalExpr>();
        node(v, "Conditional", e->span, {expr(c.test), expr(c.consequent), expr(c.alternate)});
        break;
      }
      case ExprKind::Spread: node(v, "Spread", e->span, {expr(e->as<SpreadExpr>().operand)}); break;
      case ExprKind::Class:
        // The expression node wraps the class definition, which prints a group of its own: "
        // (Class (class ...))".
        node(v, "Class", e->span, {Item{Item::T::Class, {}, &e->as<ClassExpr>().class_def}});
        break;
      case ExprKind::Yield: {
        auto& y = e->as<YieldExpr>();
        open(v, y.delegate ? "Yield*" : "Yield", e->span);
        // A bare yield prints without an argument, not with " -".
        if (y.argument) v.push_back(expr(y.argument));
        v.push_back(text(")"));
        break;
      }
      case ExprKind::Await: node(v, "Await", e->span, {expr(e->as<AwaitExpr>().operand)}); break;
      case ExprKind::PrivateIn: {
        auto& p = e->as<PrivateInExpr>();
        node(v, "PrivateIn", e->span, {text(" #" + p.name), expr(p.object)});
        break;
      }
      default: break;
    }
  }

  void declarators(std::vector<Item>& v, const std::vector<VarDeclarator>& ds) {
    for (const auto& d : ds) {
      v.push_back(text(" (decl" + span(d.span)));
      v.push_back(pat(d.target));
      // let x; prints as " (decl x)" while let x = 1; has the initialiser after the pattern.
      if (d.init) v.push_back(expr(d.init));
      v.push_back(text(")"));
    }
  }

  // The left side of a for-of or for-in loop is either an expression to assign to or a pattern.
  void for_binding(std::vector<Item>& v, const ForBinding& b) {
    if (b.kind == ForBinding::Kind::Target) v.push_back(expr(b.target));
    else v.push_back(pat(b.pattern));
  }

  void expand_stmt(const Stmt* s) {
    std::vector<Item> v;
    // Captures v by reference and appends the ")" owed by open. Cases that put the bracket in
    // their own text must not call it as well.
    auto close = [&] { v.push_back(text(")")); };
    switch (s->kind) {
      case StmtKind::Expression:
        // This statement, like Empty, Block and ClassDeclaration, shows no span of its own even
        // when spans are on; the nodes inside still show theirs.
        v.push_back(text(" (Expression"));
        v.push_back(expr(s->as<ExpressionStmt>().expr));
        close();
        break;
      case StmtKind::Empty: v.push_back(text(" (Empty)")); break;
      case StmtKind::VariableDeclaration: {
        auto& d = s->as<VariableDeclarationStmt>();
        open(v, var_kind_text(d.var_kind), s->span);
        declarators(v, d.declarators);
        close();
        break;
      }
      case StmtKind::FunctionDeclaration: {
        auto& f = s->as<FunctionDeclarationStmt>();
        open(v, "FunctionDeclaration", s->span);
        std::string flags;
        if (f.is_async) flags += " async";
        if (f.is_generator) flags += " *";
        if (f.is_strict) flags += " strict";
        v.push_back(text(flags + " " + f.name));
        v.push_back(Item{Item::T::Params, {}, &f.params});
        v.push_back(Item{Item::T::Body, {}, &f.body});
        close();
        break;
      }
      case StmtKind::Return:
        open(v, "Return", s->span);
        if (s->as<ReturnStmt>().argument) v.push_back(expr(s->as<ReturnStmt>().argument));
        close();
        break;
      case StmtKind::Block:
        v.push_back(text(" (Block"));
        for (auto* c : s->as<BlockStmt>().body) v.push_back(stmt(c));
        close();
        break;
      case StmtKind::If: {
        auto& i = s->as<IfStmt>();
        open(v, "If", s->span);
        v.push_back(expr(i.test));
        v.push_back(stmt(i.consequent));
        // A missing else branch is left out, so an If has two or three children.
        if (i.alternate) v.push_back(stmt(i.alternate));
        close();
        break;
      }
      case StmtKind::While:
        open(v, "While", s->span);
        v.push_back(expr(s->as<WhileStmt>().test));
        v.push_back(stmt(s->as<WhileStmt>().body));
        close();
        break;
      case StmtKind::DoWhile:
        open(v, "DoWhile", s->span);
        // The body comes before the test, as in the source; While has them the other way round.
        v.push_back(stmt(s->as<DoWhileStmt>().body));
        v.push_back(expr(s->as<DoWhileStmt>().test));
        close();
        break;
      case StmtKind::With:
        open(v, "With", s->span);
        v.push_back(expr(s->as<WithStmt>().object));
        v.push_back(stmt(s->as<WithStmt>().body));
        close();
        break;
      case StmtKind::For: {
        auto& f = s->as<ForStmt>();
        open(v, "For", s->span);
        // The loop head always fills three places, as expr also prints a null test or update as "
        // -". for (;;) {} gives " (For - - - (Block))".
        if (!f.init) {
          v.push_back(text(" -"));
        } else if (f.init->kind == ForInit::Kind::Expression) {
          v.push_back(expr(f.init->expr));
        } else {
          v.push_back(text(std::string(" (") + var_kind_text(f.init->var_kind)));
          declarators(v, f.init->declarators);
          v.push_back(text(")"));
        }
        v.push_back(expr(f.test));
        v.push_back(expr(f.update));
        v.push_back(stmt(f.body));
        close();
        break;
      }
      case StmtKind::Break:
      case StmtKind::Continue: {
        const auto& label = s->kind == StmtKind::Break ? s->as<BreakStmt>().label : s->as<ContinueStmt>().label;
        open(v, s->kind == StmtKind::Break ? "Break" : "Continue", s->span);
        // The text holds the closing bracket too: " (Break outer)" with a label, " (Break)"
        // without.
        v.push_back(text((label ? " " + *label : std::string()) + ")"));
        break;
      }
      case StmtKind::Try: {
        auto& t = s->as<TryStmt>();
        open(v, "Try", s->span);
        v.push_back(Item{Item::T::Body, {}, &t.block});
        // Whether there is a handler is separate from whether its body is empty: catch {} still
        // prints " (catch (body))". The items point at the statement lists held inside the node,
        // not at copies.
        if (t.handler) {
          v.push_back(text(" (catch"));
          if (t.param) v.push_back(pat(t.param));
          v.push_back(Item{Item::T::Body, {}, &*t.handler});
          v.push_back(text(")"));
        }
        if (t.finalizer) {
          v.push_back(text(" (finally"));
          v.push_back(Item{Item::T::Body, {}, &*t.finalizer});
          v.push_back(text(")"));
        }
        close();
        break;
      }
      case StmtKind::Throw:
        open(v, "Throw", s->span);
        v.push_back(expr(s->as<ThrowStmt>().argument));
        close();
        break;
      case StmtKind::ForOf: {
        auto& f = s->as<ForOfStmt>();
        open(v, f.is_await ? "ForAwaitOf" : "ForOf", s->span);
        // The kind is printed only if the loop has one. It is a bare word before the binding,
        // unlike in For, where the kind opens a group around the declarators.
        if (f.var_kind) v.push_back(text(std::string(" ") + var_kind_text(*f.var_kind)));
        for_binding(v, f.left);
        v.push_back(expr(f.right));
        v.push_back(stmt(f.body));
        close();
        break;
      }
      case StmtKind::ForIn: {
        auto& f = s->as<ForInStmt>();
        open(v, "ForIn", s->span);
        if (f.var_kind) v.push_back(text(std::string(" ") + var_kind_text(*f.var_kind)));
        for_binding(v, f.left);
        v.push_back(expr(f.right));
        v.push_back(stmt(f.body));
        close();
        break;
      }
      case StmtKind::Switch: {
        auto& sw = s->as<SwitchStmt>();
        open(v, "Switch", s->span);
        v.push_back(expr(sw.discriminant));
        for (const auto& c : sw.cases) {
          // A clause with a null test is the default clause; it prints where it stands among the
          // cases.
          v.push_back(text(c.test ? " (case" + span(c.span) : " (default" + span(c.span)));
          if (c.test) v.push_back(expr(c.test));
          for (auto* b : c.body) v.push_back(stmt(b));
          v.push_back(text(")"));
        }
        close();
        break;
      }
      case StmtKind::Labeled:
        open(v, "Labeled", s->span);
        v.push_back(text(" " + s->as<LabeledStmt>().label));
        v.push_back(stmt(s->as<LabeledStmt>().body));
        close();
        break;
      case StmtKind::ClassDeclaration:
        v.push_back(text(" (ClassDeclaration"));
        v.push_back(Item{Item::T::Class, {}, &s->as<ClassDeclarationStmt>().class_def});
        close();
        break;
    }
    push(v);
  }

  bool spans_;
  bool canonical_;
  std::string out_;
  // Pending work, with the next item at the back.
  std::vector<Item> stack_;
};

}  // namespace

// The first item has no leading space, unlike the pieces made by the Dumper, so the result begins
// directly with "(Program".
std::string dump_program(const Program& program, bool with_spans) {
  std::vector<Item> roots;
  roots.push_back(Item{Item::T::Text, program.strict ? "(Program strict" : "(Program", nullptr});
  for (auto* s : program.statements) roots.push_back(Item{Item::T::S, {}, s});
  roots.push_back(Item{Item::T::Text, ")", nullptr});
  return Dumper(with_spans).run(std::move(roots));
}

// Programs that differ only in how a plain key is written, or in ((a, b), c) against (a, b, c),
// give the same text. Spans are off, as they would tell such programs apart again.
std::string dump_program_canonical(const Program& program) {
  std::vector<Item> roots;
  roots.push_back(Item{Item::T::Text, program.strict ? "(Program strict" : "(Program", nullptr});
  for (auto* s : program.statements) roots.push_back(Item{Item::T::S, {}, s});
  roots.push_back(Item{Item::T::Text, ")", nullptr});
  return Dumper(false, true).run(std::move(roots));
}

std::string dump_expr(const Expr& expr, bool with_spans) {
  std::string s = Dumper(with_spans).run({Item{Item::T::E, {}, &expr}});
  // Expression nodes begin with the space that separates them from a preceding sibling; at the top
  // there is none, so it is removed and the result starts with "(".
  if (!s.empty() && s[0] == ' ') s.erase(0, 1);
  return s;
}

}  // namespace js
