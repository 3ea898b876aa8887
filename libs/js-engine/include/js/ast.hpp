// The syntax tree: the one product of the front end.
//
// Every node lives in the NodeArena of its Program and is released with it,
// all at once and without walking the tree (deep trees built by loops, such
// as a+a+a+…, need no native recursion to free). A node's children are plain
// pointers into the same arena. After the front end is done the tree is
// immutable; a function value made from a Function node refers to that node
// and keeps the arena alive through `Program::arena`, so closures share the
// tree instead of copying it.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <type_traits>
#include <utility>
#include <unordered_set>
#include <vector>

#include "js/span.hpp"
#include "js/string.hpp"

namespace js {

// Bump allocator that owns the nodes of one tree. Destructors of nodes with
// owned members run in reverse order of creation when the arena goes away.
class NodeArena {
 public:
  NodeArena() = default;
  NodeArena(const NodeArena&) = delete;
  NodeArena& operator=(const NodeArena&) = delete;
  ~NodeArena();

  template <class T, class... A>
  T* make(A&&... args) {
    void* mem = allocate(sizeof(T), alignof(T));
    T* node = new (mem) T(std::forward<A>(args)...);
    if constexpr (!std::is_trivially_destructible_v<T>) {
      dtors_.push_back({node, [](void* p) { static_cast<T*>(p)->~T(); }});
    }
    return node;
  }

  size_t bytes_used() const { return used_; }

 private:
  void* allocate(size_t size, size_t align);
  struct Dtor {
    void* p;
    void (*fn)(void*);
  };
  std::vector<std::unique_ptr<std::byte[]>> blocks_;
  std::byte* cur_ = nullptr;
  size_t left_ = 0;
  size_t used_ = 0;
  std::vector<Dtor> dtors_;
};

struct Expr;
struct Stmt;
struct Pattern;

// ---- Enumerations ---------------------------------------------------------

enum class ExprKind : uint8_t {
  Number = 0, BigInt, String, RegExp, Template, TaggedTemplate, Boolean, Null, Identifier, This,
  Object, Array, Member, Function, Call, New, NewTarget, Unary, Update, Binary,
  Logical, Assign, Conditional, Sequence, Spread, Class, Super, Yield, Await, PrivateIn,
};

enum class StmtKind : uint8_t {
  Expression = 0, Empty, VariableDeclaration, FunctionDeclaration, Return, Block, If, While, DoWhile,
  With, For, Break, Continue, Try, Throw, ForOf, ForIn, Switch, Labeled, ClassDeclaration,
};

enum class FunctionKind : uint8_t { Ordinary = 0, Arrow, Method };
enum class UnaryOp : uint8_t { Neg = 0, Plus, Not, BitNot, Typeof, Void, Delete };
enum class UpdateOp : uint8_t { Increment = 0, Decrement };
enum class BinaryOp : uint8_t {
  Add = 0, Sub, Mul, Div, Mod, Exp, Eq, NotEq, StrictEq, StrictNotEq, Lt, Gt, LtEq, GtEq,
  In, Instanceof, BitAnd, BitOr, BitXor, Shl, Shr, UShr,
};
enum class LogicalOp : uint8_t { And = 0, Or, Coalesce };
enum class AssignOp : uint8_t {
  Assign = 0, Add, Sub, Mul, Div, Mod, Exp, Shl, Shr, UShr, BitAnd, BitOr, BitXor, And, Or, Coalesce,
};
enum class VarKind : uint8_t { Var = 0, Let, Const, Using, AwaitUsing };

const char* unary_op_text(UnaryOp op);
const char* binary_op_text(BinaryOp op);
const char* logical_op_text(LogicalOp op);
const char* assign_op_text(AssignOp op);
const char* var_kind_text(VarKind k);

// ---- Shared records -------------------------------------------------------

struct PropName {
  enum class Kind : uint8_t { Identifier, String, Number, Computed, Private };
  Kind kind = Kind::Identifier;
  std::string text;  // Identifier, String, Private
  double number = 0;
  Expr* computed = nullptr;
};

struct MemberProp {
  enum class Kind : uint8_t { Name, Computed, Private };
  Kind kind = Kind::Name;
  std::string name;  // Name, Private
  Expr* computed = nullptr;
};

struct ObjectProp {
  enum class Kind : uint8_t { KeyValue, Spread, Accessor };
  Kind kind = Kind::KeyValue;
  PropName key;           // KeyValue, Accessor
  Expr* value = nullptr;  // KeyValue: the value; Spread: the argument; Accessor: the Function
  Span span;
  bool is_proto_setter = false;
  bool is_getter = false;
};

struct BindingElement {
  Pattern* pattern = nullptr;
  Expr* default_value = nullptr;
  bool is_rest = false;
};

struct PatternElement {
  Pattern* target = nullptr;
  Expr* default_value = nullptr;
};

struct PatternProperty {
  PropName key;
  Pattern* target = nullptr;
  Expr* default_value = nullptr;
};

// Where an identifier's binding lives, as the resolver worked it out: `hops`
// records outward from the one the reference is evaluated in, position
// `index` in that record's bindings; `key` is `binding_key` of the name.
// `scope` names the construct whose record holds the binding (see
// js/resolver.hpp for which node stands for which record): a record tagged
// with the same construct numbers its bindings in the resolver's order, so
// the binding it numbers `index` is the binding meant, never a same-named
// one of another record.
struct Slot {
  uint32_t hops = 0;
  uint32_t index = 0;
  uint64_t key = 0;
  const void* scope = nullptr;
};

struct Pattern {
  enum class Kind : uint8_t { Identifier, Array, Object };
  Kind kind = Kind::Identifier;
  std::string name;                                   // Identifier
  std::vector<std::optional<PatternElement>> elements;  // Array (nullopt: elision)
  Pattern* rest = nullptr;                            // Array
  std::vector<PatternProperty> properties;            // Object
  std::optional<std::string> object_rest;             // Object
  // Identifier: when no record around the pattern binds the name, the
  // resolver's number for it among the program's global references.
  static constexpr uint32_t kNotGlobal = ~uint32_t{0};
  uint32_t global_ref = kNotGlobal;
  // Identifier: the binding the name reaches from the pattern when a record
  // around it binds the name, as for an identifier reference there.
  std::optional<Slot> slot;
};

struct ClassMember {
  enum class Kind : uint8_t { Method, Field, Accessor, StaticBlock };
  Kind kind = Kind::Method;
  PropName key;
  std::vector<BindingElement> params;  // Method
  std::vector<Stmt*> body;             // Method, StaticBlock
  Expr* value = nullptr;               // Field: initialiser; Accessor: the Function
  bool is_static = false;
  bool is_generator = false;
  bool is_async = false;
  bool is_getter = false;
  Span span;  // from the element's first token (`static` included) to the token after it
};

struct ClassDef {
  std::vector<ClassMember> members;
  std::optional<std::string> name;
  Expr* superclass = nullptr;
  Span span;
};

struct VarDeclarator {
  Pattern* target = nullptr;
  Expr* init = nullptr;
  Span span;
};

// ---- Expressions ----------------------------------------------------------

struct Expr {
  const ExprKind kind;
  Span span;
  explicit Expr(ExprKind k) : kind(k) {}
  template <class T>
  T& as() { return static_cast<T&>(*this); }
  template <class T>
  const T& as() const { return static_cast<const T&>(*this); }
};

template <ExprKind K>
struct ExprOf : Expr {
  static constexpr ExprKind kKind = K;
  ExprOf() : Expr(K) {}
};

struct NumberExpr : ExprOf<ExprKind::Number> { double value = 0; };
struct BigIntExpr : ExprOf<ExprKind::BigInt> { std::string digits; };
// A string literal's text and its shape, set together by set_value so that
// each evaluation makes its string without reading the text.
struct StringExpr : ExprOf<ExprKind::String> {
  std::string value;
  TextShape shape;
  void set_value(std::string text) {
    shape = text_shape(text);
    value = std::move(text);
  }
};
namespace regexp {
struct CompiledRegExp;
}
// The literal's pattern compiled once by the parser; every evaluation shares it.
struct RegExpExpr : ExprOf<ExprKind::RegExp> {
  std::string pattern, flags;
  std::shared_ptr<const regexp::CompiledRegExp> compiled;
};
struct TemplateExpr : ExprOf<ExprKind::Template> {
  std::vector<std::string> quasis;
  std::vector<Expr*> exprs;
};
struct TaggedTemplateExpr : ExprOf<ExprKind::TaggedTemplate> {
  Expr* tag = nullptr;
  std::vector<std::optional<std::string>> cooked;  // none where an escape cannot be cooked
  std::vector<std::string> raw;
  std::vector<Expr*> exprs;
};
struct BooleanExpr : ExprOf<ExprKind::Boolean> { bool value = false; };
struct NullExpr : ExprOf<ExprKind::Null> {};
// The key of a binding name: a fixed 64-bit hash of its UTF-8 text (FNV-1a).
// A resolved identifier carries the key of the binding it names, which
// tells resolved names apart without their texts (the evaluator follows the
// coordinates by the record's tag and numbering alone). It is not a hash for
// tables fed by scripts: it has no secret, so colliding names are easy to
// make.
constexpr uint64_t binding_key(std::string_view name) {
  uint64_t h = 0xcbf29ce484222325ULL;
  for (char c : name) {
    h ^= static_cast<unsigned char>(c);
    h *= 0x100000001b3ULL;
  }
  return h;
}

struct IdentifierExpr : ExprOf<ExprKind::Identifier> {
  std::string name;
  std::optional<Slot> slot;
};
struct ThisExpr : ExprOf<ExprKind::This> {};
struct ArrayExpr : ExprOf<ExprKind::Array> { std::vector<Expr*> elements; };  // nullptr: hole
// A number no member expression or object literal made before in the
// process has (never 0).
uint64_t next_member_site();
struct ObjectExpr : ExprOf<ExprKind::Object> {
  std::vector<ObjectProp> props;
  // What the evaluator's hint of the literal's keys knows the node by, as
  // a member expression's site.
  uint64_t site = next_member_site();
};
struct MemberExpr : ExprOf<ExprKind::Member> {
  Expr* object = nullptr;
  MemberProp property;
  bool optional = false;
  // What the evaluator's hints of a named read know the node by: a node
  // made anew at a freed one's address has a number of its own, and a copy
  // keeps the number with the name it copies.
  uint64_t site = next_member_site();
};
struct FunctionExpr : ExprOf<ExprKind::Function> {
  FunctionKind fkind = FunctionKind::Ordinary;
  bool is_generator = false;
  bool is_async = false;
  bool is_strict = false;
  std::optional<std::string> name;
  std::vector<BindingElement> params;
  std::vector<Stmt*> body;
};
struct CallExpr : ExprOf<ExprKind::Call> {
  Expr* callee = nullptr;
  std::vector<Expr*> args;
  bool optional = false;
  // Set by the parser when no argument is a spread; a call built elsewhere
  // leaves it unset and has its arguments looked over.
  bool spread_free = false;
};
struct NewExpr : ExprOf<ExprKind::New> {
  Expr* callee = nullptr;
  std::vector<Expr*> args;
  // As a call's: set by the parser when no argument is a spread.
  bool spread_free = false;
};
struct NewTargetExpr : ExprOf<ExprKind::NewTarget> {};
struct UnaryExpr : ExprOf<ExprKind::Unary> {
  UnaryOp op = UnaryOp::Neg;
  Expr* operand = nullptr;
};
struct UpdateExpr : ExprOf<ExprKind::Update> {
  UpdateOp op = UpdateOp::Increment;
  bool prefix = false;
  Expr* operand = nullptr;
};
struct BinaryExpr : ExprOf<ExprKind::Binary> {
  BinaryOp op = BinaryOp::Add;
  Expr* left = nullptr;
  Expr* right = nullptr;
};
struct LogicalExpr : ExprOf<ExprKind::Logical> {
  LogicalOp op = LogicalOp::And;
  Expr* left = nullptr;
  Expr* right = nullptr;
};
struct AssignExpr : ExprOf<ExprKind::Assign> {
  AssignOp op = AssignOp::Assign;
  bool bare_identifier = false;
  Expr* target = nullptr;
  Expr* value = nullptr;
};
struct ConditionalExpr : ExprOf<ExprKind::Conditional> {
  Expr* test = nullptr;
  Expr* consequent = nullptr;
  Expr* alternate = nullptr;
};
struct SequenceExpr : ExprOf<ExprKind::Sequence> { std::vector<Expr*> exprs; };
struct SpreadExpr : ExprOf<ExprKind::Spread> { Expr* operand = nullptr; };
struct ClassExpr : ExprOf<ExprKind::Class> { ClassDef class_def; };
struct SuperExpr : ExprOf<ExprKind::Super> {};
struct YieldExpr : ExprOf<ExprKind::Yield> {
  bool delegate = false;
  Expr* argument = nullptr;
  // Made from an `await` by the generator rewriter (never by the parser).
  bool from_await = false;
};
struct AwaitExpr : ExprOf<ExprKind::Await> { Expr* operand = nullptr; };
struct PrivateInExpr : ExprOf<ExprKind::PrivateIn> {
  std::string name;
  Expr* object = nullptr;
};

// ---- Statements -----------------------------------------------------------

struct Stmt {
  const StmtKind kind;
  Span span;  // meaningful only for the kinds that carry one
  explicit Stmt(StmtKind k) : kind(k) {}
  template <class T>
  T& as() { return static_cast<T&>(*this); }
  template <class T>
  const T& as() const { return static_cast<const T&>(*this); }
};

template <StmtKind K>
struct StmtOf : Stmt {
  static constexpr StmtKind kKind = K;
  StmtOf() : Stmt(K) {}
};

struct ForInit {
  enum class Kind : uint8_t { Expression, Declaration };
  Kind kind = Kind::Expression;
  Expr* expr = nullptr;
  std::vector<VarDeclarator> declarators;
  Span span;
  VarKind var_kind = VarKind::Var;
};

struct ForBinding {
  enum class Kind : uint8_t { Target, Pattern };
  Kind kind = Kind::Target;
  Expr* target = nullptr;
  Pattern* pattern = nullptr;
};

struct SwitchCase {
  std::vector<Stmt*> body;
  Expr* test = nullptr;  // none for default
  Span span;
};

struct ExpressionStmt : StmtOf<StmtKind::Expression> { Expr* expr = nullptr; };
struct EmptyStmt : StmtOf<StmtKind::Empty> {};
struct VariableDeclarationStmt : StmtOf<StmtKind::VariableDeclaration> {
  std::vector<VarDeclarator> declarators;
  VarKind var_kind = VarKind::Var;
};
struct FunctionDeclarationStmt : StmtOf<StmtKind::FunctionDeclaration> {
  std::string name;
  std::vector<BindingElement> params;
  std::vector<Stmt*> body;
  bool is_generator = false;
  bool is_async = false;
  bool is_strict = false;
};
struct ReturnStmt : StmtOf<StmtKind::Return> { Expr* argument = nullptr; };
struct BlockStmt : StmtOf<StmtKind::Block> { std::vector<Stmt*> body; };
struct IfStmt : StmtOf<StmtKind::If> {
  Expr* test = nullptr;
  Stmt* consequent = nullptr;
  Stmt* alternate = nullptr;
};
struct WhileStmt : StmtOf<StmtKind::While> {
  Expr* test = nullptr;
  Stmt* body = nullptr;
};
struct DoWhileStmt : StmtOf<StmtKind::DoWhile> {
  Expr* test = nullptr;
  Stmt* body = nullptr;
};
struct WithStmt : StmtOf<StmtKind::With> {
  Expr* object = nullptr;
  Stmt* body = nullptr;
};
struct ForStmt : StmtOf<StmtKind::For> {
  Expr* test = nullptr;
  Expr* update = nullptr;
  std::optional<ForInit> init;
  Stmt* body = nullptr;
};
struct BreakStmt : StmtOf<StmtKind::Break> { std::optional<std::string> label; };
struct ContinueStmt : StmtOf<StmtKind::Continue> { std::optional<std::string> label; };
struct TryStmt : StmtOf<StmtKind::Try> {
  std::vector<Stmt*> block;
  std::optional<std::vector<Stmt*>> handler;
  std::optional<std::vector<Stmt*>> finalizer;
  Pattern* param = nullptr;
};
struct ThrowStmt : StmtOf<StmtKind::Throw> { Expr* argument = nullptr; };
struct ForOfStmt : StmtOf<StmtKind::ForOf> {
  ForBinding left;
  Expr* right = nullptr;
  Stmt* body = nullptr;
  std::optional<VarKind> var_kind;
  bool is_await = false;
};
struct ForInStmt : StmtOf<StmtKind::ForIn> {
  Expr* right = nullptr;
  ForBinding left;
  Stmt* body = nullptr;
  std::optional<VarKind> var_kind;
};
struct SwitchStmt : StmtOf<StmtKind::Switch> {
  std::vector<SwitchCase> cases;
  Expr* discriminant = nullptr;
};
struct LabeledStmt : StmtOf<StmtKind::Labeled> {
  std::string label;
  Stmt* body = nullptr;
};
struct ClassDeclarationStmt : StmtOf<StmtKind::ClassDeclaration> { ClassDef class_def; };

// ---- Program --------------------------------------------------------------

// The function bodies the resolver walked (each a `&body` list of a
// function, method or accessor, not of an arrow), and those among them whose
// code names `arguments` (in the body, the parameter list or a nested arrow,
// where the name reaches the function's own arguments object).
struct FunctionBodies {
  std::unordered_set<const void*> walked;
  std::unordered_set<const void*> naming_arguments;
};

struct Program {
  std::shared_ptr<NodeArena> arena;  // owns every node below
  std::vector<Stmt*> statements;
  bool strict = false;
  // Filled in by the resolver.
  std::shared_ptr<FunctionBodies> bodies;
};

// A readable, deterministic rendering of the tree as nested S-expressions,
// one node per parenthesised group; walks with an explicit stack, so trees
// of any depth print. Spans are shown as @start..end when `with_spans` is set.
std::string dump_program(const Program& program, bool with_spans);
std::string dump_expr(const Expr& expr, bool with_spans);
// The same rendering with what grouping parentheses and key spelling cannot
// change folded away: a comma expression nested in the first position of
// another is flattened, and identifier and string keys print alike. Two
// sources that differ only in such ways render the same.
std::string dump_program_canonical(const Program& program);

}  // namespace js
