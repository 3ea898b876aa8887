// The recursive-descent parser's state and productions (private).
#pragma once

#include <expected>
#include <memory>
#include <optional>
#include <string>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "js/ast.hpp"
#include "js/lexer.hpp"
#include "js/parser.hpp"
#include "js/token.hpp"
#include "js/try.hpp"

namespace js::parser_detail {

template <class T>
using PResult = std::expected<T, SyntaxError>;

enum class Directive { None, Other, UseStrict };

bool is_contextual(Keyword k);
bool is_strict_reserved(Keyword k);

struct CoverError {
  std::string message;
  Span span;
};

struct FunctionParts {
  std::vector<BindingElement> params;
  std::vector<Stmt*> body;
  bool is_strict = false;
};

struct TemplateParts {
  std::vector<std::optional<std::string>> cooked;
  std::vector<std::string> raw;
  std::vector<std::optional<SyntaxError>> bad_escapes;
  std::vector<Expr*> exprs;
  Span span;
};

class Parser {
 public:
  explicit Parser(std::string_view text);
  PResult<Program> parse_program();

  // ---- core
  PResult<void> start();
  PResult<void> advance();
  PResult<void> expect(TokenKind k, const char* description);
  PResult<void> expect_kw(Keyword k, const char* description);
  PResult<bool> eat(TokenKind k);
  PResult<void> consume_semicolon();
  SyntaxError error_at(Span s, std::string message) const { return SyntaxError{std::move(message), s}; }
  std::unexpected<SyntaxError> fail(std::string message) const { return std::unexpected(error_at(cur_.span, std::move(message))); }
  std::unexpected<SyntaxError> fail_at(Span s, std::string message) const { return std::unexpected(error_at(s, std::move(message))); }
  bool at(TokenKind k) const { return cur_.token.kind == k; }
  bool at(Keyword k) const { return cur_.token.is(k); }
  bool strict_code() const { return strict_ || in_class_body_; }
  PResult<std::string> parse_binding_identifier(const char* description, bool is_binding);
  PResult<void> check_identifier_reference(const std::string& name);
  Directive use_strict_directive() const;
  PResult<void> enter_expression();
  PResult<void> enter_statement();
  void leave() { --nesting_depth_; }
  PResult<LexedToken> peek_token();
  Span span_from(uint32_t start) const { return Span{start, cur_.span.end}; }

  template <class T>
  T* make(Span s) {
    T* n = arena_->make<T>();
    n->span = s;
    return n;
  }

  // ---- statements
  PResult<Stmt*> parse_statement();
  PResult<Stmt*> parse_statement_inner();
  PResult<Stmt*> parse_single_statement(bool allow_function, bool reject_labelled_function);
  PResult<Stmt*> parse_expression_statement();
  PResult<Stmt*> parse_block_statement();
  PResult<Stmt*> parse_variable_statement();
  PResult<VariableDeclarationStmt*> parse_variable_declaration(bool in_for_head);
  PResult<Stmt*> parse_function_declaration(bool is_async, uint32_t start);
  PResult<Stmt*> parse_if_statement();
  PResult<Stmt*> parse_while_statement();
  PResult<Stmt*> parse_do_while_statement();
  PResult<Stmt*> parse_with_statement();
  PResult<Stmt*> parse_return_statement();
  PResult<Stmt*> parse_throw_statement();
  PResult<Stmt*> parse_jump_statement(bool is_break);
  PResult<Stmt*> parse_for_statement();
  // The left side of a for-in or for-of head written as an expression.
  PResult<void> check_for_target(Expr* target, bool plain_of);
  PResult<Stmt*> parse_switch_statement();
  PResult<Stmt*> parse_try_statement();
  PResult<Stmt*> parse_labelled_statement();
  PResult<Stmt*> parse_class_declaration();
  bool is_using_declaration();
  // The current token may name a label: an identifier, a contextual word, or
  // `yield`, `await` and `let` where they are not reserved.
  bool is_label_word() const;
  bool is_await_using_declaration();

  // ---- functions, classes and patterns
  PResult<FunctionParts> parse_function_rest(bool is_generator, bool is_async, bool unique_params = false);
  PResult<void> check_strict_function_name(const std::string& name);
  PResult<std::vector<BindingElement>> parse_formal_parameters();
  PResult<std::pair<std::vector<Stmt*>, bool>> parse_function_body();
  PResult<Pattern*> parse_binding_target();
  PResult<Pattern*> parse_object_pattern();
  PResult<Pattern*> parse_array_pattern();
  PResult<void> validate_assignment_pattern(Expr* e);
  PResult<void> validate_assignment_target(Expr* e);
  PResult<ClassDef> parse_class(std::optional<std::string> name, Span class_span);
  PResult<PropName> parse_class_member_name();

  // ---- expressions
  PResult<Expr*> parse_expression();
  PResult<Expr*> parse_assignment_expression();
  PResult<Expr*> parse_assignment_expression_inner();
  PResult<Expr*> parse_conditional_expression();
  PResult<Expr*> parse_yield_expression();
  PResult<std::optional<Expr*>> try_parse_arrow_function();
  PResult<bool> paren_is_arrow_head(const Lexer& after_paren, uint32_t paren_start);
  PResult<Expr*> parse_identifier_arrow(uint32_t start, bool is_async);
  PResult<Expr*> parse_parenthesized_arrow(uint32_t start, bool is_async);
  PResult<std::pair<std::vector<Stmt*>, bool>> parse_arrow_body(bool is_async, bool& body_strict);
  PResult<Expr*> parse_binary_expression(uint8_t min_power);
  PResult<Expr*> parse_private_in();
  PResult<Expr*> parse_unary_expression();
  PResult<Expr*> parse_left_hand_side();
  PResult<Expr*> parse_new_expression();
  PResult<std::vector<Expr*>> parse_arguments();
  PResult<Expr*> parse_spread_or_assignment();
  PResult<Expr*> parse_primary_expression();
  PResult<Expr*> parse_function_expression(bool is_async, uint32_t start);
  PResult<Expr*> parse_class_expression();
  PResult<std::string> parse_identifier_name();
  bool is_async_function_ahead();
  PResult<Expr*> parse_array_literal();
  PResult<Expr*> parse_object_literal();
  bool is_accessor_prefix(bool allow_private);
  PResult<bool> is_async_method_prefix(bool allow_private);
  PResult<TemplateParts> parse_template_literal(bool tagged);
  PResult<Expr*> parse_regex_literal();
  void after_operand();
  // A string or number literal as a property name (strict code refuses
  // legacy octal forms); false when the current token is neither.
  PResult<bool> parse_literal_key(PropName& key);
  // Strict code refuses the current number or string token's legacy octal form.
  PResult<void> check_legacy_octal();
  PResult<void> check_accessor_arity(bool is_getter, const std::vector<BindingElement>& params);
  PResult<void> validate_update_operand(const Expr* operand, Span at_span);
  // Whether a Member or Call node is a link of an optional chain: some link
  // from it down to the chain's base, or to a parenthesised part of it, was
  // written with `?.`. `(a?.b).c` is a plain member of a parenthesised object.
  bool in_optional_chain(const Expr* e) const;

  static const char* find_yield_or_await(const Expr* e);
  static const char* find_yield_or_await_in_pattern(const Pattern* p);
  static void pattern_bound_names(const Pattern* p, std::vector<const std::string*>& out);

  // ---- state
  std::shared_ptr<NodeArena> arena_;
  std::vector<CoverError> pending_cover_errors_;
  std::unordered_set<uint64_t> spread_comma_spans_;
  // Expressions written in parentheses (parentheses leave no node).
  std::unordered_set<const Expr*> parenthesised_exprs_;
  bool last_unary_bare_ = false;
  // Whether the `(` at a source offset opens an arrow parameter list; filled
  // by one forward scan for every parenthesis it meets, so nested levels are
  // never scanned again.
  std::unordered_map<uint32_t, bool> arrow_heads_;
  LexedToken cur_;
  Lexer lexer_;
  // The token after `cur_` when a production has already looked at it, with
  // the lexer state after it: advancing then reuses it instead of scanning
  // the same text twice. Valid only while `lexer_` is at `peek_pos_`.
  std::optional<LexedToken> peeked_;
  std::optional<Lexer> peeked_lexer_;
  size_t peek_pos_ = 0;
  // Compile work and bytes of the script's regular expression literals so far.
  uint64_t regexp_work_ = 0;
  uint64_t regexp_bytes_ = 0;
  uint32_t block_depth_ = 0;
  uint32_t nesting_depth_ = 0;
  bool in_generator_ = false;
  bool in_async_ = false;
  bool in_class_body_ = false;
  bool strict_ = false;
  bool parenthesised_ = false;
  // Set while the first clause of a for head is parsed: there `in` is not
  // an operator (it ends the clause), down to the next bracket, parenthesis,
  // function body, template substitution or conditional consequent.
  bool no_in_ = false;
};

inline uint64_t span_key(Span s) { return (static_cast<uint64_t>(s.start) << 32) | s.end; }

// Runs `f` and restores the named flags on every path.
struct FlagSaver {
  Parser& p;
  bool gen, async, strict, cls;
  explicit FlagSaver(Parser& parser)
      : p(parser), gen(parser.in_generator_), async(parser.in_async_), strict(parser.strict_), cls(parser.in_class_body_) {}
  ~FlagSaver() {
    p.in_generator_ = gen;
    p.in_async_ = async;
    p.strict_ = strict;
    p.in_class_body_ = cls;
  }
};

// Sets `no_in_` for one production and restores it on every path.
struct NoInScope {
  Parser& p;
  bool saved;
  NoInScope(Parser& parser, bool value) : p(parser), saved(parser.no_in_) { parser.no_in_ = value; }
  ~NoInScope() { p.no_in_ = saved; }
  NoInScope(const NoInScope&) = delete;
  NoInScope& operator=(const NoInScope&) = delete;
};

struct DepthLeave {
  Parser& p;
  ~DepthLeave() { p.leave(); }
};

}  // namespace js::parser_detail
