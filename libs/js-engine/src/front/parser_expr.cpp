// Expressions: assignment, conditional, arrows, operators, member/call/new,
// primary expressions, literals and templates.
#include <fmt/format.h>

#include <algorithm>

#include "builtins/regexp/compiled.hpp"
#include "front/parser_impl.hpp"

namespace js::parser_detail {

namespace {

// Builds expression trees by recursive descent, with a binding-power loop for binary operators.
// Control runs from assignment level through yield, arrow and conditional parsing down to binary,
// unary, member or call and primary parsing, and returns one node at each level. The methods share
// the current token, the lexer and context flags such as in_async_, in_generator_, strict_ and
// no_in_. Parentheses leave no node, so parenthesised_exprs_ records them for later checks. An
// object or array literal is read as a value first and judged as a pattern once `=` follows, so
// errors that depend on that choice wait in pending_cover_errors_.
Span join(Span a, Span b) { return Span{std::min(a.start, b.start), std::max(a.end, b.end)}; }

// Matches the identifier node itself, so `(eval)` matches too, because parentheses leave no node,
// while `x.eval` does not.
bool is_eval_or_arguments(const Expr* e) {
  if (e->kind != ExprKind::Identifier) return false;
  const auto& n = e->as<IdentifierExpr>().name;
  return n == "eval" || n == "arguments";
}

// No argument of the list is a spread.
bool spread_free(const std::vector<Expr*>& args) {
  return std::none_of(args.begin(), args.end(), [](const Expr* a) { return a->kind == ExprKind::Spread; });
}

// `left` is compared with the caller's minimum power and `right` becomes the minimum for the right
// operand. `op` holds the number of a BinaryOp or of a LogicalOp, so `logical` must be read before
// casting it back.
struct BinOp {
  uint8_t left = 0, right = 0;
  bool logical = false;
  uint8_t op = 0;
};

// Left-associative operators get a right power one above the left. In `a - b - c` the right
// operand is parsed with minimum 20, the second `-` has left power 19 and is refused there, and
// the result is `(a - b) - c`. In `a + b * c` the `*` has 21, passes the minimum of 20 and binds
// first. An empty result means the token ends the operand list.
std::optional<BinOp> binary_op_of(const Token& t) {
  using K = TokenKind;
  auto bin = [](uint8_t l, BinaryOp op) { return BinOp{l, static_cast<uint8_t>(l + 1), false, static_cast<uint8_t>(op)}; };
  auto log = [](uint8_t l, LogicalOp op) { return BinOp{l, static_cast<uint8_t>(l + 1), true, static_cast<uint8_t>(op)}; };
  switch (t.kind) {
    case K::QuestionQuestion: return log(1, LogicalOp::Coalesce);
    case K::PipePipe: return log(3, LogicalOp::Or);
    case K::AmpAmp: return log(5, LogicalOp::And);
    case K::Pipe: return bin(7, BinaryOp::BitOr);
    case K::Caret: return bin(9, BinaryOp::BitXor);
    case K::Amp: return bin(11, BinaryOp::BitAnd);
    case K::EqEq: return bin(13, BinaryOp::Eq);
    case K::NotEq: return bin(13, BinaryOp::NotEq);
    case K::EqEqEq: return bin(13, BinaryOp::StrictEq);
    case K::NotEqEq: return bin(13, BinaryOp::StrictNotEq);
    case K::Lt: return bin(15, BinaryOp::Lt);
    case K::Gt: return bin(15, BinaryOp::Gt);
    case K::LtEq: return bin(15, BinaryOp::LtEq);
    case K::GtEq: return bin(15, BinaryOp::GtEq);
    case K::Shl: return bin(17, BinaryOp::Shl);
    case K::Shr: return bin(17, BinaryOp::Shr);
    case K::UShr: return bin(17, BinaryOp::UShr);
    case K::Plus: return bin(19, BinaryOp::Add);
    case K::Minus: return bin(19, BinaryOp::Sub);
    case K::Star: return bin(21, BinaryOp::Mul);
    case K::Slash: return bin(21, BinaryOp::Div);
    case K::Percent: return bin(21, BinaryOp::Mod);
    // Equal powers make `**` group to the right: in `a ** b ** c` the right operand is parsed with
    // minimum 23, and the second `**` is not below it. parse_binary_expression also recognises
    // `**` by this equality, so another operator with equal powers would inherit its unary and
    // depth rules.
    case K::StarStar: return BinOp{23, 23, false, static_cast<uint8_t>(BinaryOp::Exp)};
    case K::Keyword:
      // `in` is reported even where a for head forbids it; the caller tests no_in_.
      if (t.keyword == Keyword::In) return bin(15, BinaryOp::In);
      if (t.keyword == Keyword::Instanceof) return bin(15, BinaryOp::Instanceof);
      return std::nullopt;
    default: return std::nullopt;
  }
}

// Iterative search for the first Yield or Await node, in source order,
// not entering functions or class method bodies.
const char* find_in(std::vector<const Expr*> stack, std::vector<const Pattern*> pstack) {
  // Pending patterns are emptied before the next expression is popped. A pattern cannot match by
  // itself; it only adds the default values and computed keys found inside it to the expression
  // stack.
  while (!stack.empty() || !pstack.empty()) {
    if (!pstack.empty()) {
      const Pattern* p = pstack.back();
      pstack.pop_back();
      if (p->kind == Pattern::Kind::Array) {
        for (auto it = p->elements.rbegin(); it != p->elements.rend(); ++it) {
          // A hole in an array pattern, as in `[a, , b]`, is a null element.
          if (!*it) continue;
          if ((*it)->default_value) stack.push_back((*it)->default_value);
          pstack.push_back((*it)->target);
        }
      } else if (p->kind == Pattern::Kind::Object) {
        for (auto it = p->properties.rbegin(); it != p->properties.rend(); ++it) {
          if (it->default_value) stack.push_back(it->default_value);
          pstack.push_back(it->target);
          if (it->key.computed) stack.push_back(it->key.computed);
        }
      }
      continue;
    }
    const Expr* e = stack.back();
    stack.pop_back();
    // parse_array_literal stores holes as null pointers, and push_rev copies them here unchecked.
    if (!e) continue;
    auto push_rev = [&](const std::vector<Expr*>& v) {
      // The stack is popped from the back, so pushing in reverse makes the first list entry come
      // out first.
      for (auto it = v.rbegin(); it != v.rend(); ++it) stack.push_back(*it);
    };
    switch (e->kind) {
      // The text is a string literal, so the pointer stays valid for callers, which put it into
      // their error message.
      case ExprKind::Yield: return "a 'yield' expression";
      case ExprKind::Await: return "an 'await' expression";
      case ExprKind::Template: push_rev(e->as<TemplateExpr>().exprs); break;
      case ExprKind::TaggedTemplate:
        push_rev(e->as<TaggedTemplateExpr>().exprs);
        stack.push_back(e->as<TaggedTemplateExpr>().tag);
        break;
      case ExprKind::Object: {
        auto& props = e->as<ObjectExpr>().props;
        for (auto it = props.rbegin(); it != props.rend(); ++it) {
          // Accessors and methods are skipped because a `yield` in their bodies belongs to them.
          // Their computed keys are still searched below, since `{ [yield 1]() {} }` evaluates the
          // key in the surrounding function.
          if (it->kind != ObjectProp::Kind::Accessor && !(it->value && it->value->kind == ExprKind::Function &&
                                                           it->value->as<FunctionExpr>().fkind == FunctionKind::Method))
            stack.push_back(it->value);
          if (it->key.computed) stack.push_back(it->key.computed);
        }
        break;
      }
      case ExprKind::Array: push_rev(e->as<ArrayExpr>().elements); break;
      case ExprKind::Member:
        if (e->as<MemberExpr>().property.computed) stack.push_back(e->as<MemberExpr>().property.computed);
        stack.push_back(e->as<MemberExpr>().object);
        break;
      case ExprKind::Call:
        push_rev(e->as<CallExpr>().args);
        stack.push_back(e->as<CallExpr>().callee);
        break;
      case ExprKind::New:
        push_rev(e->as<NewExpr>().args);
        stack.push_back(e->as<NewExpr>().callee);
        break;
      case ExprKind::Unary: stack.push_back(e->as<UnaryExpr>().operand); break;
      case ExprKind::Update: stack.push_back(e->as<UpdateExpr>().operand); break;
      case ExprKind::Binary:
        stack.push_back(e->as<BinaryExpr>().right);
        stack.push_back(e->as<BinaryExpr>().left);
        break;
      case ExprKind::Logical:
        stack.push_back(e->as<LogicalExpr>().right);
        stack.push_back(e->as<LogicalExpr>().left);
        break;
      case ExprKind::Assign:
        stack.push_back(e->as<AssignExpr>().value);
        stack.push_back(e->as<AssignExpr>().target);
        break;
      case ExprKind::Conditional:
        stack.push_back(e->as<ConditionalExpr>().alternate);
        stack.push_back(e->as<ConditionalExpr>().consequent);
        stack.push_back(e->as<ConditionalExpr>().test);
        break;
      case ExprKind::Sequence: push_rev(e->as<SequenceExpr>().exprs); break;
      case ExprKind::Spread: stack.push_back(e->as<SpreadExpr>().operand); break;
      case ExprKind::PrivateIn: stack.push_back(e->as<PrivateInExpr>().object); break;
      case ExprKind::Class: {
        auto& c = e->as<ClassExpr>().class_def;
        for (auto it = c.members.rbegin(); it != c.members.rend(); ++it) {
          // A field's initialiser is searched but a method's function is not; computed keys are
          // searched for both.
          if (it->kind == ClassMember::Kind::Field && it->value) stack.push_back(it->value);
          if (it->key.computed) stack.push_back(it->key.computed);
        }
        if (c.superclass) stack.push_back(c.superclass);
        break;
      }
      // Functions, arrows included, end up here with the literals, which keeps the search out of
      // nested bodies and parameters.
      default: break;
    }
  }
  return nullptr;
}

}  // namespace

// A null expression is allowed and gives null, as the search skips null entries. The pattern form
// below reads its argument at once and needs a real pattern.
const char* Parser::find_yield_or_await(const Expr* e) { return find_in({e}, {}); }
const char* Parser::find_yield_or_await_in_pattern(const Pattern* p) { return find_in({}, {p}); }

// ---- assignment level ------------------------------------------------------

PResult<Expr*> Parser::parse_expression() {
  Expr* first = JS_TRY(parse_assignment_expression());
  // A SequenceExpr exists only when a comma was seen; a single expression is returned unwrapped.
  if (!at(TokenKind::Comma)) return first;
  auto* seq = make<SequenceExpr>(first->span);
  seq->exprs.push_back(first);
  while (at(TokenKind::Comma)) {
    JS_CHECK(advance());
    seq->exprs.push_back(JS_TRY(parse_assignment_expression()));
  }
  // The node was made with the first expression's span, so it has to be widened once the last one
  // is known.
  seq->span = join(first->span, seq->exprs.back()->span);
  return seq;
}

// The order of attempts matters. `yield` and arrow heads must be recognised before the operator
// levels, which would read their first token as an ordinary operand. The left side is then parsed
// as a value and checked as a target only when an assignment operator follows. The right side
// comes back through this method, so `a = b = c` becomes `a = (b = c)`.
PResult<Expr*> Parser::parse_assignment_expression() {
  if (in_generator_ && at(Keyword::Yield)) return parse_yield_expression();
  auto arrow = JS_TRY(try_parse_arrow_function());
  if (arrow) return *arrow;
  Span op_span;
  Expr* left = JS_TRY(parse_conditional_expression());
  if (!cur_.token.is_assign_op()) return left;
  op_span = cur_.span;
  // This subtraction needs the assignment tokens and the AssignOp values to stand in the same
  // order, starting at TokenKind::Assign and the AssignOp numbered zero. A new operator has to be
  // inserted at the same place in both.
  auto op = static_cast<AssignOp>(static_cast<int>(cur_.token.kind) - static_cast<int>(TokenKind::Assign));
  // The set is keyed by node pointer. `(a) = 1` is accepted further down, but `({a}) = 1` is not.
  bool was_parenthesised = parenthesised_exprs_.count(left) > 0;
  switch (left->kind) {
    case ExprKind::Object:
    case ExprKind::Array: {
      // Only a plain `=` can destructure, so `[a] += 1` fails as well as `([a]) = 1`.
      if (op != AssignOp::Assign || was_parenthesised) return fail_at(op_span, "invalid assignment target");
      // Records of cover errors inside the literal: the literal is a pattern.
      auto& pend = pending_cover_errors_;
      // For `{a = 1} = x` the literal left a record about the shorthand initialiser, and it is
      // dropped here. Records are appended as the source is read, so those inside this literal sit
      // at the back; the loop stops at the first one outside it, which must stay for the enclosing
      // literal to settle.
      while (!pend.empty() && pend.back().span.start >= left->span.start && pend.back().span.end <= left->span.end)
        pend.pop_back();
      auto r = validate_assignment_pattern(left);
      if (!r) return std::unexpected(r.error());
      break;
    }
    case ExprKind::Identifier: break;
    case ExprKind::Member: {
      // An optional chain is never a target.
      if (in_optional_chain(left)) return fail_at(op_span, "invalid assignment target");
      break;
    }
    default: return fail_at(op_span, "invalid assignment target");
  }
  // This runs for compound operators too, so `eval += 1` is refused in strict code like `eval =
  // 1`.
  if (strict_code() && is_eval_or_arguments(left))
    return fail_at(op_span, "'eval' and 'arguments' may not be assigned in strict mode");
  // `(a) = x` is a valid assignment, but it does not count as a bare identifier.
  bool bare = left->kind == ExprKind::Identifier && !was_parenthesised;
  JS_CHECK(advance());
  // Each `=` in `a = b = c` adds a recursion level, so it is counted against the nesting ceiling
  // until this call returns.
  JS_CHECK(enter_expression());
  DepthLeave leave{*this};
  Expr* value = JS_TRY(parse_assignment_expression());
  auto* a = make<AssignExpr>(join(left->span, value->span));
  a->op = op;
  a->bare_identifier = bare;
  a->target = left;
  a->value = value;
  return a;
}

// Minimum power 0 lets each binary operator in, since the lowest left power is 1. Both branches
// are parsed at assignment level, so `a ? b : c ? d : e` puts the second conditional into the
// alternate of the first.
PResult<Expr*> Parser::parse_conditional_expression() {
  Expr* test = JS_TRY(parse_binary_expression(0));
  if (!at(TokenKind::Question)) return test;
  JS_CHECK(advance());
  // The level is held until the alternate is done, so a long chain of `a ? b : c ? d : …` is
  // counted link by link.
  JS_CHECK(enter_expression());
  DepthLeave leave{*this};
  Expr* cons = nullptr;
  {
    // The consequent always allows `in`; the alternate inherits.
    NoInScope allow_in(*this, false);
    cons = JS_TRY(parse_assignment_expression());
  }
  JS_CHECK(expect(TokenKind::Colon, "':' in conditional expression"));
  Expr* alt = JS_TRY(parse_assignment_expression());
  auto* c = make<ConditionalExpr>(join(test->span, alt->span));
  c->test = test;
  c->consequent = cons;
  c->alternate = alt;
  return c;
}

// Expects the current token to be `yield` inside a generator; the caller has tested both.
PResult<Expr*> Parser::parse_yield_expression() {
  Span kw = cur_.span;
  JS_CHECK(advance());
  auto* y = make<YieldExpr>(kw);
  // A line break ends the expression: `yield` followed by `x` on the next line is a yield without
  // an argument. This is tested before `*`, so `yield` and `*` must share a line.
  if (cur_.newline_before) return y;
  if (at(TokenKind::Star)) {
    JS_CHECK(advance());
    // There is no test for a closing token after `*`, so a delegating yield must have an operand;
    // `yield* )` fails when the operand is parsed.
    y->delegate = true;
  } else if (at(TokenKind::RBrace) || at(TokenKind::RParen) || at(TokenKind::RBracket) || at(TokenKind::Semicolon) ||
             at(TokenKind::Comma) || at(TokenKind::Colon) || at(TokenKind::Eof) || at(Keyword::In)) {
    // Nothing after `yield` can begin an operand here, so the argument stays unset and the span
    // covers just the keyword.
    return y;
  }
  JS_CHECK(enter_expression());
  DepthLeave leave{*this};
  y->argument = JS_TRY(parse_assignment_expression());
  y->span = join(kw, y->argument->span);
  return y;
}

// ---- arrow functions -------------------------------------------------------

PResult<bool> Parser::paren_is_arrow_head(const Lexer& after_paren, uint32_t paren_start) {
  // The key is the source offset of the `(` itself, so the result serves both the plain and the
  // `async (` form.
  if (auto it = arrow_heads_.find(paren_start); it != arrow_heads_.end()) return it->second;
  // One forward scan to the matching `)`: every parenthesis met on the way
  // is classified too, so an inner level is never scanned again. Template
  // substitutions are followed as the parser will follow them.
  Lexer lx = after_paren;
  // The caller has already consumed the parenthesis being asked about, so it is entered by hand.
  // It stays at the bottom, and the innermost open one is at the back.
  std::vector<uint32_t> open{paren_start};
  std::vector<bool> braces;  // true: a template substitution
  // A `)` whose verdict waits for the next token. In `(a, (b)) => c` the inner `)` is followed by
  // `)` and becomes false, and the outer one is followed by `=>` and becomes true.
  std::optional<uint32_t> closed;
  // A lexer error on the way (which the real parse meets again where it is
  // genuine; the scan cannot tell a statement-start regular expression from
  // a division) ends the scan: no parenthesis still open is an arrow head.
  auto give_up = [&] {
    for (uint32_t p : open) arrow_heads_[p] = false;
    if (closed) arrow_heads_[*closed] = false;
    return false;
  };
  for (;;) {
    auto t = lx.next_token();
    if (!t) return give_up();
    TokenKind k = t->token.kind;
    if (closed) {
      // The verdict is stored before the switch, because this same token may itself be a
      // parenthesis that the switch has to track.
      arrow_heads_[*closed] = k == TokenKind::Arrow;
      closed.reset();
      // The list is empty only after its bottom entry, paren_start, was closed, so the entry read
      // here has just been written.
      if (open.empty()) return arrow_heads_[paren_start];
    }
    switch (k) {
      case TokenKind::Eof:
        // A `)` directly before the end was settled above, so only unclosed parentheses are left
        // to mark.
        for (uint32_t p : open) arrow_heads_[p] = false;
        return false;
      case TokenKind::LParen: open.push_back(t->span.start); break;
      case TokenKind::RParen:
        if (open.empty()) break;
        closed = open.back();
        open.pop_back();
        break;
      case TokenKind::TemplateHead: braces.push_back(true); break;
      case TokenKind::LBrace: braces.push_back(false); break;
      case TokenKind::RBrace:
        if (!braces.empty()) {
          // In `${ {a: 1} }` the first `}` closes the object, marked false, and the second closes
          // the substitution, marked true. After the second one the lexer must read template text
          // again, or a `)` in that text would be taken for a token.
          bool tmpl = braces.back();
          braces.pop_back();
          if (tmpl) {
            auto piece = lx.continue_template();
            if (!piece) return give_up();
            // A middle piece ends in `${` and opens another substitution; a tail piece ends the
            // template and pushes nothing.
            if (piece->token.kind == TokenKind::TemplateMiddle) braces.push_back(true);
          }
        }
        break;
      default: break;
    }
  }
}

// An empty optional means no arrow starts here, and in that case no token has been consumed, so
// the caller can go on to parse the same token as an ordinary expression. An error is returned
// only when lookahead fails or an arrow was recognised and is malformed.
PResult<std::optional<Expr*>> Parser::try_parse_arrow_function() {
  uint32_t start = cur_.span.start;
  if (at(TokenKind::Identifier) || at(TokenKind::Keyword)) {
    auto next = JS_TRY(peek_token());
    if (next.token.is(TokenKind::Arrow)) {
      // A keyword that may name a binding (`async`, `get`, sloppy `yield`…)
      // is a parameter too; any other keyword fails as a parameter name.
      return std::optional<Expr*>(JS_TRY(parse_identifier_arrow(start, false)));
    }
    // With a line break after it, `async` is treated as an ordinary name.
    if (at(Keyword::Async) && !next.newline_before) {
      if (next.token.is(TokenKind::Identifier) || next.token.kind == TokenKind::Keyword) {
        // Two tokens of lookahead are needed, so a copy of the lexer is used and the parser's
        // position stays put. This relies on peek_token leaving lexer_ right behind the current
        // token: t1 is the parameter and t2 should be `=>`. A lexing error here just means no
        // arrow.
        Lexer copy = lexer_;
        auto t1 = copy.next_token();
        auto t2 = copy.next_token();
        if (t1 && t2 && t2->token.is(TokenKind::Arrow) && !t2->newline_before) {
          // Steps over `async`; `start` still holds its offset, so the arrow's span includes it.
          JS_CHECK(advance());
          return std::optional<Expr*>(JS_TRY(parse_identifier_arrow(start, true)));
        }
      } else if (next.token.is(TokenKind::LParen)) {
        Lexer copy = lexer_;
        auto t1 = JS_TRY(copy.next_token());
        // The copy now stands just past the `(`, as the scan requires. Without an arrow, `async
        // (x)` falls through and is parsed as a call of something named `async`.
        if (JS_TRY(paren_is_arrow_head(copy, t1.span.start))) {
          JS_CHECK(advance());
          return std::optional<Expr*>(JS_TRY(parse_parenthesized_arrow(start, true)));
        }
      }
    }
    return std::optional<Expr*>();
  }
  if (at(TokenKind::LParen)) {
    // Here lexer_ itself stands just past the `(`, which is the current token.
    if (JS_TRY(paren_is_arrow_head(lexer_, cur_.span.start)))
      return std::optional<Expr*>(JS_TRY(parse_parenthesized_arrow(start, false)));
  }
  return std::optional<Expr*>();
}

// Returns the statements and whether the body holds its own 'use strict' directive. The final
// strictness goes out through body_strict, because the saver puts strict_ back when this returns.
PResult<std::pair<std::vector<Stmt*>, bool>> Parser::parse_arrow_body(bool is_async, bool& body_strict) {
  FlagSaver saver(*this);
  // An arrow is not a generator, so the surrounding function's `yield` does not reach into its
  // body.
  in_generator_ = false;
  // `await` is not inherited either: a plain arrow inside an async function turns it off.
  in_async_ = is_async;
  // strict_ alone may be false inside a class body, so both flags are merged before the body is
  // read.
  strict_ = strict_ || in_class_body_;
  if (at(TokenKind::LBrace)) {
    // A block body allows `in`; a concise body inherits the context's rule.
    NoInScope allow_in(*this, false);
    ++block_depth_;
    auto r = parse_function_body();
    // Lowered before the result is tested, so that the count is balanced on failure too.
    --block_depth_;
    if (!r) return std::unexpected(r.error());
    body_strict = strict_;
    return std::move(*r);
  }
  JS_CHECK(enter_expression());
  DepthLeave leave{*this};
  Expr* e = JS_TRY(parse_assignment_expression());
  auto* ret = make<ReturnStmt>(e->span);
  // A concise body `x => e` is stored as one return statement, so later stages see a statement
  // list for either form.
  ret->argument = e;
  body_strict = strict_;
  // A concise body has no directives, hence false.
  return std::pair{std::vector<Stmt*>{ret}, false};
}

namespace {
PResult<void> check_arrow_params(Parser& p, const std::vector<BindingElement>& params, bool strict) {
  // Arrow parameters are always unique; in strict code they obey the
  // strict binding rules too, even when only the body says 'use strict'.
  std::vector<const std::string*> names;
  // The names are pointers into the patterns, and the views in `seen` refer to the same strings,
  // so the parameters must not be moved while this runs. Names nested in patterns are included, so
  // `(a, [a]) => 0` is refused.
  for (const auto& b : params) Parser::pattern_bound_names(b.pattern, names);
  std::unordered_set<std::string_view> seen;
  for (const auto* n : names) {
    if (!seen.insert(*n).second) return p.fail("duplicate parameter name is not allowed here");
    if (strict && (*n == "eval" || *n == "arguments"))
      return p.fail(fmt::format("'{}' may not be used as a binding name in strict mode", *n));
    if (strict) {
      auto k = classify_keyword(*n);
      // The range test needs the keywords from Static to Public to stay adjacent in the Keyword
      // enum.
      if (k && ((*k >= Keyword::Static && *k <= Keyword::Public) || *k == Keyword::Yield || *k == Keyword::Let))
        return p.fail(fmt::format("'{}' is a reserved word in strict mode", *n));
    }
  }
  return {};
}
}  // namespace

// `start` is the offset of the arrow's first token, which is `async` when present. The parameter
// is read before the body but its name is checked afterwards, because only the body settles
// whether strict rules apply.
PResult<Expr*> Parser::parse_identifier_arrow(uint32_t start, bool is_async) {
  BindingElement param;
  auto* pat = arena_->make<Pattern>();
  {
    FlagSaver saver(*this);
    // The flag is raised for an async arrow but not lowered for a plain one, so a plain arrow's
    // parameter is read under the surrounding function's rule for `await`.
    if (is_async) in_async_ = true;
    if (is_async && at(Keyword::Await)) return fail("expected an arrow parameter");
    pat->name = JS_TRY(parse_binding_identifier("an arrow parameter", true));
  }
  param.pattern = pat;
  // newline_before belongs to the current token, so the break has to be tested before `=>` is
  // consumed.
  if (cur_.newline_before && at(TokenKind::Arrow)) return fail("a line break may not come before '=>'");
  JS_CHECK(expect(TokenKind::Arrow, "'=>'"));
  bool body_strict = false;
  // The directive flag can be ignored: one plain identifier is a simple parameter list, and those
  // may be combined with 'use strict'.
  auto [body, use_strict] = JS_TRY(parse_arrow_body(is_async, body_strict));
  (void)use_strict;
  auto* f = make<FunctionExpr>(span_from(start));
  f->fkind = FunctionKind::Arrow;
  f->is_async = is_async;
  f->is_strict = body_strict;
  f->params.push_back(param);
  JS_CHECK(check_arrow_params(*this, f->params, body_strict));
  f->body = std::move(body);
  return f;
}

// Called once the scan has found `=>` after the matching `)`. The parameters are parsed as real
// patterns from the start, not converted from an expression.
PResult<Expr*> Parser::parse_parenthesized_arrow(uint32_t start, bool is_async) {
  std::vector<BindingElement> params;
  {
    FlagSaver saver(*this);
    if (is_async) {
      // With in_async_ on, an `await` in a default value becomes an Await node, which the search
      // below finds and refuses. A plain arrow keeps the surrounding flags, so a `yield` or
      // `await` of the enclosing function is caught in the same way.
      in_generator_ = false;
      in_async_ = true;
    }
    NoInScope allow_in(*this, false);
    params = JS_TRY(parse_formal_parameters());
  }
  // An arrow's parameters may hold neither an `await` expression (of an
  // async arrow or of the async function around it) nor a `yield` expression.
  for (const auto& p : params) {
    const char* found = find_yield_or_await_in_pattern(p.pattern);
    if (!found && p.default_value) found = find_yield_or_await(p.default_value);
    if (found)
      return fail(fmt::format("arrow parameters may not contain {}", found));
  }
  if (cur_.newline_before && at(TokenKind::Arrow)) return fail("a line break may not come before '=>'");
  JS_CHECK(expect(TokenKind::Arrow, "'=>' after arrow parameters"));
  bool body_strict = false;
  auto [body, use_strict] = JS_TRY(parse_arrow_body(is_async, body_strict));
  // `(a, b)` is simple; `(a = 1)`, `({a})` and `(...a)` are not.
  bool simple = std::all_of(params.begin(), params.end(), [](const BindingElement& b) {
    return !b.is_rest && !b.default_value && b.pattern->kind == Pattern::Kind::Identifier;
  });
  // This can be decided only after the body, where the directive stands.
  if (use_strict && !simple) return fail("'use strict' is not allowed in a function with a non-simple parameter list");
  JS_CHECK(check_arrow_params(*this, params, body_strict));
  auto* f = make<FunctionExpr>(span_from(start));
  f->fkind = FunctionKind::Arrow;
  f->is_async = is_async;
  f->is_strict = body_strict;
  f->params = std::move(params);
  f->body = std::move(body);
  return f;
}

// ---- operators -------------------------------------------------------------

PResult<Expr*> Parser::parse_binary_expression(uint8_t min_power) {
  Expr* left = nullptr;
  bool left_bare_unary = false;
  // 15 is the left power of `in`. In `1 + #x in o` the operand after `+` is parsed with minimum
  // 20, so the private name is not taken here and fails as a primary expression.
  if (min_power <= 15 && at(TokenKind::PrivateName)) {
    // `#x in o` is the `in` operator, which a for head's first clause lacks.
    if (no_in_) return fail("a private name is not allowed in a for-statement initializer");
    left = JS_TRY(parse_private_in());
  } else {
    JS_CHECK(enter_expression());
    auto r = parse_unary_expression();
    // The level is released before the result is tested, so the depth count stays balanced on an
    // error.
    leave();
    if (!r) return std::unexpected(r.error());
    left = *r;
    // Copied at once, because parsing the right operand overwrites the shared flag.
    left_bare_unary = last_unary_bare_;
  }
  for (;;) {
    // parse_left_hand_side corrects a wrongly guessed regular expression after its own operand,
    // but a postfix `++` is consumed after that, so in `a++ / b` the question comes up again.
    if (at(TokenKind::RegExp)) after_operand();
    auto op = binary_op_of(cur_.token);
    if (!op || op->left < min_power) return left;
    // The `in` token is left unconsumed for the caller that parses the for head.
    if (no_in_ && !op->logical && op->op == static_cast<uint8_t>(BinaryOp::In)) return left;
    // `-a ** b` is refused. `(-a) ** b` passes, because the parenthesised operand comes back
    // through parse_left_hand_side, after which the flag is cleared.
    if (op->right == op->left && left_bare_unary)
      return fail("an unparenthesized unary expression may not be the left operand of '**'");
    JS_CHECK(advance());
    Expr* right = nullptr;
    if (op->right == op->left) {
      // `**` nests to the right: each level counts toward the ceiling.
      JS_CHECK(enter_expression());
      auto r = parse_binary_expression(op->right);
      leave();
      if (!r) return std::unexpected(r.error());
      right = *r;
    } else {
      // No depth is counted here: each nested call has a higher minimum than the one before, so
      // the recursion is limited by the number of power levels.
      right = JS_TRY(parse_binary_expression(op->right));
    }
    if (op->logical) {
      auto lop = static_cast<LogicalOp>(op->op);
      auto mixes = [&](const Expr* side) {
        if (side->kind != ExprKind::Logical || parenthesised_exprs_.count(side)) return false;
        bool side_coalesce = side->as<LogicalExpr>().op == LogicalOp::Coalesce;
        return side_coalesce != (lop == LogicalOp::Coalesce);
      };
      if (mixes(left) || mixes(right))
        return fail_at(join(left->span, right->span), "'?\?' may not be mixed with '||' or '&&' without parentheses");
      auto* n = make<LogicalExpr>(join(left->span, right->span));
      n->op = lop;
      n->left = left;
      n->right = right;
      left = n;
    } else {
      auto* n = make<BinaryExpr>(join(left->span, right->span));
      n->op = static_cast<BinaryOp>(op->op);
      n->left = left;
      n->right = right;
      left = n;
    }
    // The flag describes the first operand alone; from here on the left side is a finished binary
    // node.
    left_bare_unary = false;
  }
}

// Returns just the `#x in obj` part. The caller's loop then continues with whatever operator
// follows.
PResult<Expr*> Parser::parse_private_in() {
  Span name_span = cur_.span;
  // Copied before advancing, which replaces the current token.
  std::string name = cur_.token.text;
  JS_CHECK(advance());
  if (!at(Keyword::In)) return fail("a private name is only valid as the left operand of 'in'");
  JS_CHECK(advance());
  // 16 is the right power of `in`. `#x in a + b` therefore takes `a + b` as the object, while in
  // `#x in a in b` the second `in` is left to the caller and applies to the first result.
  Expr* obj = JS_TRY(parse_binary_expression(16));
  auto* n = make<PrivateInExpr>(join(name_span, obj->span));
  n->name = std::move(name);
  n->object = obj;
  return n;
}

// Handles await, prefix operators, prefix updates and postfix updates, and calls itself for the
// operand of a prefix form. It reports through last_unary_bare_ whether the result is an
// unparenthesised prefix operation, which parse_binary_expression needs for `**`. The recursion
// writes the same flag, so each branch sets it after its operand is parsed.
PResult<Expr*> Parser::parse_unary_expression() {
  // Below the relational level `in` can only appear inside brackets,
  // parentheses, function bodies and templates, where it is always allowed.
  NoInScope allow_in(*this, false);
  Span op_span = cur_.span;
  // Outside async code `await` goes on to primary parsing, where it is a plain name.
  if (in_async_ && at(Keyword::Await)) {
    JS_CHECK(advance());
    JS_CHECK(enter_expression());
    auto r = parse_unary_expression();
    leave();
    if (!r) return std::unexpected(r.error());
    auto* n = make<AwaitExpr>(join(op_span, (*r)->span));
    n->operand = *r;
    last_unary_bare_ = true;
    return n;
  }
  std::optional<UnaryOp> uop;
  switch (cur_.token.kind) {
    case TokenKind::Minus: uop = UnaryOp::Neg; break;
    case TokenKind::Plus: uop = UnaryOp::Plus; break;
    case TokenKind::Bang: uop = UnaryOp::Not; break;
    case TokenKind::Tilde: uop = UnaryOp::BitNot; break;
    case TokenKind::Keyword:
      if (cur_.token.keyword == Keyword::Typeof) uop = UnaryOp::Typeof;
      else if (cur_.token.keyword == Keyword::Void) uop = UnaryOp::Void;
      else if (cur_.token.keyword == Keyword::Delete) uop = UnaryOp::Delete;
      break;
    default: break;
  }
  if (uop) {
    JS_CHECK(advance());
    // Each operator of a run such as `- - - a` is one recursion level and is counted.
    JS_CHECK(enter_expression());
    auto r = parse_unary_expression();
    leave();
    if (!r) return std::unexpected(r.error());
    Expr* operand = *r;
    if (*uop == UnaryOp::Delete) {
      // Only the last property counts: `delete this.#a` is refused, but `delete this.#a.b` is
      // allowed.
      if (operand->kind == ExprKind::Member && operand->as<MemberExpr>().property.kind == MemberProp::Kind::Private)
        return fail("private fields can not be deleted");
      // Since parentheses leave no node, `delete (x)` is refused in strict mode as well.
      if (operand->kind == ExprKind::Identifier && strict_)
        return fail("a variable may not be deleted in strict mode");
    }
    auto* n = make<UnaryExpr>(join(op_span, operand->span));
    n->op = *uop;
    n->operand = operand;
    last_unary_bare_ = true;
    return n;
  }
  if (at(TokenKind::PlusPlus) || at(TokenKind::MinusMinus)) {
    UpdateOp op = at(TokenKind::PlusPlus) ? UpdateOp::Increment : UpdateOp::Decrement;
    JS_CHECK(advance());
    JS_CHECK(enter_expression());
    auto r = parse_unary_expression();
    leave();
    if (!r) return std::unexpected(r.error());
    Expr* operand = *r;
    if (strict_code() && is_eval_or_arguments(operand))
      return fail("'eval' and 'arguments' may not be updated in strict mode");
    JS_CHECK(validate_update_operand(operand, cur_.span));
    auto* n = make<UpdateExpr>(join(op_span, operand->span));
    n->op = op;
    n->prefix = true;
    n->operand = operand;
    // An update is not a bare unary expression, so `++a ** 2` is accepted.
    last_unary_bare_ = false;
    return n;
  }
  Expr* lhs = JS_TRY(parse_left_hand_side());
  last_unary_bare_ = false;
  // A `++` on the next line is not a postfix operator; it is left to begin whatever follows.
  if ((at(TokenKind::PlusPlus) || at(TokenKind::MinusMinus)) && !cur_.newline_before) {
    if (strict_code() && is_eval_or_arguments(lhs))
      return fail("'eval' and 'arguments' may not be updated in strict mode");
    JS_CHECK(validate_update_operand(lhs, cur_.span));
    // The span is taken while the operator is still the current token, so it reaches to the end of
    // `++`.
    auto* n = make<UpdateExpr>(join(lhs->span, cur_.span));
    n->op = at(TokenKind::PlusPlus) ? UpdateOp::Increment : UpdateOp::Decrement;
    n->prefix = false;
    n->operand = lhs;
    JS_CHECK(advance());
    return n;
  }
  return lhs;
}

// Walks from the outermost link down through objects and callees, because only the link written
// with `?.` carries the flag. For `a?.b.c` the walk starts at `.c`, which is unflagged, and finds
// the flag on `.b`.
bool Parser::in_optional_chain(const Expr* e) const {
  for (const Expr* q = e; q->kind == ExprKind::Member || q->kind == ExprKind::Call;) {
    // Parentheses end a chain, so `(a?.b).c` is not part of one. The starting node is exempt,
    // which keeps `(a?.b) = 1` an invalid target; callers for which its own parentheses matter
    // test them separately.
    if (q != e && parenthesised_exprs_.count(q)) return false;
    bool optional = q->kind == ExprKind::Member ? q->as<MemberExpr>().optional : q->as<CallExpr>().optional;
    if (optional) return true;
    q = q->kind == ExprKind::Member ? q->as<MemberExpr>().object : q->as<CallExpr>().callee;
  }
  return false;
}

// Serves both prefix and postfix updates; at_span is where the error points. `(a)++` passes and
// `(a?.b)++` does not.
PResult<void> Parser::validate_update_operand(const Expr* operand, Span at_span) {
  // Only a plain reference can be updated: an identifier or a member that
  // is not part of an optional chain.
  if (operand->kind == ExprKind::Identifier) return {};
  if (operand->kind == ExprKind::Member) {
    if (in_optional_chain(operand)) return fail_at(at_span, "invalid update target");
    return {};
  }
  return fail_at(at_span, "invalid update target");
}

// ---- member, call, new -----------------------------------------------------

void Parser::after_operand() {
  // After an operand a `/` divides; the lexer may have guessed a literal.
  if (at(TokenKind::RegExp)) {
    // The peeked token was read from behind the supposed literal, so it is wrong once the `/`
    // becomes a division.
    peeked_.reset();
    cur_ = lexer_.rescan_as_division(cur_);
  }
}

// Starts with a primary or `new` expression and wraps it in one node per suffix, so `a.b(c)[d]`
// becomes a computed member of a call of a member. Each new node takes the previous one as object,
// callee or tag, and the loop ends at the first token that is no suffix.
PResult<Expr*> Parser::parse_left_hand_side() {
  uint32_t start = cur_.span.start;
  Expr* e = at(Keyword::New) ? JS_TRY(parse_new_expression()) : JS_TRY(parse_primary_expression());
  for (;;) {
    if (at(TokenKind::NoSubstitutionTemplate) || at(TokenKind::TemplateHead)) {
      // A template may not follow an optional chain (one in parentheses is
      // an ordinary tag).
      if (!parenthesised_exprs_.count(e) && in_optional_chain(e))
        return fail("a tagged template may not follow an optional chain");
      // True marks the template as tagged, which permits invalid escapes in its text.
      TemplateParts parts = JS_TRY(parse_template_literal(true));
      auto* t = make<TaggedTemplateExpr>(Span{e->span.start, parts.span.end});
      t->tag = e;
      t->cooked = std::move(parts.cooked);
      t->raw = std::move(parts.raw);
      t->exprs = std::move(parts.exprs);
      e = t;
    } else if (at(TokenKind::LParen)) {
      auto args = JS_TRY(parse_arguments());
      auto* c = make<CallExpr>(span_from(start));
      c->callee = e;
      c->args = std::move(args);
      // Computed from the node's own list, since the local one has just been moved from.
      c->spread_free = spread_free(c->args);
      e = c;
    } else if (at(TokenKind::LBracket)) {
      JS_CHECK(advance());
      Expr* key = JS_TRY(parse_expression());
      JS_CHECK(expect(TokenKind::RBracket, "']'"));
      auto* m = make<MemberExpr>(span_from(start));
      m->object = e;
      m->property.kind = MemberProp::Kind::Computed;
      m->property.computed = key;
      e = m;
    } else if (at(TokenKind::Dot)) {
      JS_CHECK(advance());
      // This node is made before its property is read, so its span is filled in after the
      // property's last token.
      auto* m = arena_->make<MemberExpr>();
      m->object = e;
      if (at(TokenKind::PrivateName)) {
        m->property.kind = MemberProp::Kind::Private;
        m->property.name = cur_.token.text;
        JS_CHECK(advance());
      } else {
        m->property.name = JS_TRY(parse_identifier_name());
      }
      m->span = span_from(start);
      e = m;
    } else if (at(TokenKind::QuestionDot)) {
      // `super?.x` is refused here, because primary parsing lets only `.`, `[` and `(` pass after
      // `super`... and `?.` must not be taken as a chain on it.
      if (e->kind == ExprKind::Super) return fail("expected an expression");
      JS_CHECK(advance());
      if (at(TokenKind::LParen)) {
        auto args = JS_TRY(parse_arguments());
        auto* c = make<CallExpr>(span_from(start));
        c->callee = e;
        c->args = std::move(args);
        c->spread_free = spread_free(c->args);
        // Only this link is marked. Later links such as `.c` in `a?.(b).c` stay unmarked, and
        // in_optional_chain finds the mark by walking inwards.
        c->optional = true;
        e = c;
        continue;
      }
      auto* m = arena_->make<MemberExpr>();
      m->object = e;
      m->optional = true;
      if (at(TokenKind::PrivateName)) {
        m->property.kind = MemberProp::Kind::Private;
        m->property.name = cur_.token.text;
        JS_CHECK(advance());
      } else if (at(TokenKind::LBracket)) {
        JS_CHECK(advance());
        m->property.kind = MemberProp::Kind::Computed;
        m->property.computed = JS_TRY(parse_expression());
        JS_CHECK(expect(TokenKind::RBracket, "']'"));
      } else {
        m->property.name = JS_TRY(parse_identifier_name());
      }
      m->span = span_from(start);
      e = m;
    } else {
      break;
    }
  }
  after_operand();
  return e;
}

// The callee loop accepts member links and templates but no calls, so the first `(` supplies the
// constructor's arguments. `new a.b(c)` constructs `a.b`, and in `new a(b)(c)` the second call is
// added by parse_left_hand_side. In `new new A(1)(2)` the inner level takes `(1)` and the outer
// one `(2)`.
PResult<Expr*> Parser::parse_new_expression() {
  Span new_span = cur_.span;
  JS_CHECK(advance());
  if (at(TokenKind::Dot)) {
    JS_CHECK(advance());
    if (!at(Keyword::Target)) return fail("expected 'target' after 'new.'");
    auto* n = make<NewTargetExpr>(Span{new_span.start, cur_.span.end});
    JS_CHECK(advance());
    return n;
  }
  Expr* callee = nullptr;
  if (at(Keyword::New)) {
    // `new new …` nests: each level counts toward the ceiling.
    JS_CHECK(enter_expression());
    auto r = parse_new_expression();
    leave();
    if (!r) return std::unexpected(r.error());
    callee = *r;
  } else {
    callee = JS_TRY(parse_primary_expression());
  }
  for (;;) {
    if (at(TokenKind::Dot)) {
      JS_CHECK(advance());
      auto* m = arena_->make<MemberExpr>();
      m->object = callee;
      if (at(TokenKind::PrivateName)) {
        m->property.kind = MemberProp::Kind::Private;
        m->property.name = cur_.token.text;
        JS_CHECK(advance());
      } else {
        m->property.name = JS_TRY(parse_identifier_name());
      }
      // The span starts at the callee and not at `new`, which belongs to the enclosing node.
      m->span = span_from(callee->span.start);
      callee = m;
    } else if (at(TokenKind::LBracket)) {
      JS_CHECK(advance());
      auto* m = arena_->make<MemberExpr>();
      m->object = callee;
      m->property.kind = MemberProp::Kind::Computed;
      m->property.computed = JS_TRY(parse_expression());
      JS_CHECK(expect(TokenKind::RBracket, "']'"));
      m->span = span_from(callee->span.start);
      callee = m;
    } else if (at(TokenKind::NoSubstitutionTemplate) || at(TokenKind::TemplateHead)) {
      // `new tag`x`` constructs the result of the tagged template.
      TemplateParts parts = JS_TRY(parse_template_literal(true));
      auto* t = make<TaggedTemplateExpr>(Span{callee->span.start, parts.span.end});
      t->tag = callee;
      t->cooked = std::move(parts.cooked);
      t->raw = std::move(parts.raw);
      t->exprs = std::move(parts.exprs);
      callee = t;
    } else {
      break;
    }
  }
  // Without this test the node would be finished without arguments and the chain would be applied
  // to the new object.
  if (at(TokenKind::QuestionDot)) return fail("an optional chain may not be the callee of 'new'");
  // Only a callee that is `super` itself is refused; in `new super.x()` the callee is already a
  // member node.
  if (callee->kind == ExprKind::Super) return fail("'super' keyword unexpected here");
  auto* n = arena_->make<NewExpr>();
  n->callee = callee;
  // Arguments are optional: `new A` keeps an empty list, for which spread_free gives true.
  if (at(TokenKind::LParen)) n->args = JS_TRY(parse_arguments());
  n->spread_free = spread_free(n->args);
  n->span = span_from(new_span.start);
  return n;
}

// The test for `)` is repeated after each comma, so `f(a,)` is accepted with one argument. `f(,)`
// fails, because a comma cannot start an expression.
PResult<std::vector<Expr*>> Parser::parse_arguments() {
  JS_CHECK(expect(TokenKind::LParen, "'(' before arguments"));
  std::vector<Expr*> args;
  while (!at(TokenKind::RParen)) {
    args.push_back(JS_TRY(parse_spread_or_assignment()));
    if (!at(TokenKind::Comma)) break;
    JS_CHECK(advance());
  }
  JS_CHECK(expect(TokenKind::RParen, "')' after arguments"));
  return args;
}

// The operand is parsed at assignment level, so in `...a, b` the spread covers only `a`.
PResult<Expr*> Parser::parse_spread_or_assignment() {
  if (!at(TokenKind::Ellipsis)) return parse_assignment_expression();
  Span s = cur_.span;
  JS_CHECK(advance());
  Expr* e = JS_TRY(parse_assignment_expression());
  auto* sp = make<SpreadExpr>(join(s, e->span));
  sp->operand = e;
  return sp;
}

// ---- primary expressions ---------------------------------------------------

PResult<std::string> Parser::parse_identifier_name() {
  if (at(TokenKind::Identifier)) {
    std::string n = cur_.token.text;
    JS_CHECK(advance());
    return n;
  }
  // Reserved words are valid here, as in `a.class`. The name is rebuilt from the keyword value.
  if (at(TokenKind::Keyword)) {
    std::string n(keyword_text(cur_.token.keyword));
    JS_CHECK(advance());
    return n;
  }
  return fail("expected a property name");
}

// A failed lookahead counts as no. A line break before `function` also gives no, so `async` is
// then a plain name.
bool Parser::is_async_function_ahead() {
  auto n = peek_token();
  return n && !n->newline_before && n->token.is(Keyword::Function);
}

// Turns one token, or one bracketed construct, into a node. Fixed tokens are handled in the first
// switch and keywords in the second, where some act as identifiers depending on context. Values
// are copied from the current token before advancing, which replaces it.
PResult<Expr*> Parser::parse_primary_expression() {
  parenthesised_ = false;
  Span s = cur_.span;
  switch (cur_.token.kind) {
    case TokenKind::Identifier: {
      JS_CHECK(check_identifier_reference(cur_.token.text));
      auto* id = make<IdentifierExpr>(s);
      id->name = cur_.token.text;
      JS_CHECK(advance());
      return id;
    }
    case TokenKind::Number: {
      JS_CHECK(check_legacy_octal());
      auto* n = make<NumberExpr>(s);
      n->value = cur_.token.number;
      JS_CHECK(advance());
      return n;
    }
    case TokenKind::String: {
      JS_CHECK(check_legacy_octal());
      auto* n = make<StringExpr>(s);
      n->set_value(cur_.token.text);
      JS_CHECK(advance());
      return n;
    }
    case TokenKind::BigInt: {
      auto* n = make<BigIntExpr>(s);
      n->digits = cur_.token.text;
      JS_CHECK(advance());
      return n;
    }
    case TokenKind::Slash:
    case TokenKind::SlashAssign:
      // An operand is expected here, so the `/` starts a literal.
      peeked_.reset();
      cur_ = JS_TRY(lexer_.rescan_as_regex(cur_));
      return parse_regex_literal();
    case TokenKind::RegExp: return parse_regex_literal();
    case TokenKind::NoSubstitutionTemplate: {
      // A template without substitutions becomes an ordinary string node. As it has no tag here,
      // an invalid escape is an error.
      if (!cur_.token.cooked_ok) return std::unexpected(*cur_.token.bad_escape);
      auto* n = make<StringExpr>(s);
      n->set_value(cur_.token.text);
      JS_CHECK(advance());
      return n;
    }
    case TokenKind::TemplateHead: {
      TemplateParts parts = JS_TRY(parse_template_literal(false));
      auto* t = make<TemplateExpr>(parts.span);
      // Each entry holds a value: the untagged form fails on a bad escape and does not store an
      // empty one.
      for (auto& c : parts.cooked) t->quasis.push_back(std::move(*c));
      t->exprs = std::move(parts.exprs);
      return t;
    }
    case TokenKind::LParen: {
      JS_CHECK(advance());
      Expr* e = JS_TRY(parse_expression());
      JS_CHECK(expect(TokenKind::RParen, "')'"));
      // Set after the inner expression has been parsed, because nested calls of this method clear
      // the same flag.
      parenthesised_ = true;
      parenthesised_exprs_.insert(e);
      return e;
    }
    case TokenKind::LBrace: return parse_object_literal();
    case TokenKind::LBracket: return parse_array_literal();
    case TokenKind::Keyword: break;
    default: return fail("expected an expression");
  }
  Keyword k = cur_.token.keyword;
  // Builds an identifier from a keyword token that serves as a name at this place.
  auto ident = [&]() -> PResult<Expr*> {
    auto* id = make<IdentifierExpr>(s);
    id->name = std::string(keyword_text(k));
    JS_CHECK(advance());
    return id;
  };
  switch (k) {
    case Keyword::This: {
      auto* n = make<ThisExpr>(s);
      JS_CHECK(advance());
      return n;
    }
    case Keyword::Null: {
      auto* n = make<NullExpr>(s);
      JS_CHECK(advance());
      return n;
    }
    case Keyword::True:
    case Keyword::False: {
      auto* n = make<BooleanExpr>(s);
      n->value = k == Keyword::True;
      JS_CHECK(advance());
      return n;
    }
    case Keyword::Super: {
      auto* n = make<SuperExpr>(s);
      JS_CHECK(advance());
      // `super` has no value of its own, so it must be followed by a property access or a call.
      if (!at(TokenKind::Dot) && !at(TokenKind::LBracket) && !at(TokenKind::LParen))
        return fail("'super' keyword unexpected here");
      return n;
    }
    case Keyword::Function: return parse_function_expression(false, s.start);
    case Keyword::Class: return parse_class_expression();
    case Keyword::Async:
      // Async arrows were already taken at assignment level, so what is left is an async function
      // or a variable named `async`.
      if (is_async_function_ahead()) {
        JS_CHECK(advance());
        return parse_function_expression(true, s.start);
      }
      return ident();
    case Keyword::Await:
      // In async code `await` is consumed by parse_unary_expression, so meeting it here, as in
      // `new await x`, is an error.
      if (!in_async_) return ident();
      break;
    case Keyword::Yield:
      // A generator's `yield` is handled at assignment level. As an operand, as in `1 + yield`, it
      // arrives here and is refused.
      if (!in_generator_ && !strict_code()) return ident();
      break;
    case Keyword::Let:
    case Keyword::Static: case Keyword::Implements: case Keyword::Interface: case Keyword::Package:
    case Keyword::Private: case Keyword::Protected: case Keyword::Public:
      // These words are reserved in strict code only.
      if (!strict_code()) return ident();
      break;
    // These keywords have a meaning only in certain constructs and are plain names in an
    // expression.
    case Keyword::As: case Keyword::From: case Keyword::Get: case Keyword::Of:
    case Keyword::Set: case Keyword::Target: case Keyword::Using: return ident();
    default: break;
  }
  return fail("expected an expression");
}

PResult<Expr*> Parser::parse_regex_literal() {
  // The pattern is compiled once, here: a bad pattern is an early error at
  // the literal, and every evaluation shares the compiled form.
  auto* n = make<RegExpExpr>(cur_.span);
  n->pattern = cur_.token.text;
  n->flags = cur_.token.raw;
  auto compiled = regexp::compile_regexp(n->pattern, n->flags);
  if (!compiled) return fail_at(cur_.span, compiled.error());
  // The totals run over the literals this parser meets, so many small patterns can together pass
  // the limit that each stays under alone. Both figures are read before the compiled form is moved
  // into the node.
  regexp_work_ += (*compiled)->work;
  regexp_bytes_ += (*compiled)->bytes;
  if (regexp_work_ > regexp::kMaxScriptCompileWork || regexp_bytes_ > regexp::kMaxScriptCompileBytes)
    return fail_at(cur_.span, std::string(regexp::kScriptTooLargeMessage));
  n->compiled = std::move(*compiled);
  JS_CHECK(advance());
  return n;
}

PResult<Expr*> Parser::parse_function_expression(bool is_async, uint32_t start) {
  (void)start;
  // The caller has stepped over `async` where there was one, so the current token is `function`
  // and the span begins there.
  uint32_t fn_start = cur_.span.start;
  JS_CHECK(advance());
  bool gen = JS_TRY(eat(TokenKind::Star));
  std::optional<std::string> name;
  if (at(TokenKind::Identifier)) {
    // The name is judged by the function's own generator and async settings.
    FlagSaver saver(*this);
    in_generator_ = gen;
    in_async_ = is_async;
    name = JS_TRY(parse_binding_identifier("a function name", true));
  } else if (at(TokenKind::Keyword)) {
    Keyword k = cur_.token.keyword;
    // Decides which keyword may name the function, by its own kind and not by the surrounding
    // function: `await` unless it is async, `yield` unless it is a generator or the code is
    // strict, and the words reserved in strict code only in sloppy code.
    bool take = is_contextual(k) || (k == Keyword::Await && !is_async) ||
                (k == Keyword::Yield && !gen && !strict_code()) ||
                (!strict_code() && ((k >= Keyword::Static && k <= Keyword::Public) || k == Keyword::Let));
    if (take) {
      name = std::string(keyword_text(k));
      JS_CHECK(advance());
    } else if (!at(TokenKind::LParen)) {
      return fail("expected a function name");
    }
  }
  FunctionParts parts = JS_TRY(parse_function_rest(gen, is_async));
  // The name was read before the body, so a 'use strict' directive inside calls for a second check
  // under strict rules.
  if (name && parts.is_strict) JS_CHECK(check_strict_function_name(*name));
  auto* f = make<FunctionExpr>(span_from(fn_start));
  f->fkind = FunctionKind::Ordinary;
  f->is_generator = gen;
  f->is_async = is_async;
  f->is_strict = parts.is_strict;
  f->name = std::move(name);
  f->params = std::move(parts.params);
  f->body = std::move(parts.body);
  return f;
}

PResult<Expr*> Parser::parse_class_expression() {
  Span class_span = cur_.span;
  JS_CHECK(advance());
  std::optional<std::string> name;
  {
    bool saved = strict_;
    // The class name already follows strict rules. Each path below restores the old value before
    // it can return an error.
    strict_ = true;
    if (at(TokenKind::Identifier)) {
      auto r = parse_binding_identifier("a class name", true);
      strict_ = saved;
      if (!r) return std::unexpected(r.error());
      name = std::move(*r);
    } else if (at(TokenKind::Keyword) && (is_contextual(cur_.token.keyword) || (at(Keyword::Await) && !in_async_))) {
      // A keyword that cannot be a class name, such as `extends`, is left unread, and the class
      // stays unnamed.
      name = std::string(keyword_text(cur_.token.keyword));
      strict_ = saved;
      JS_CHECK(advance());
    }
    strict_ = saved;
  }
  FlagSaver saver(*this);
  // Both flags cover the whole of parse_class, and the saver puts them back when this method
  // returns.
  in_class_body_ = true;
  strict_ = true;
  auto* c = make<ClassExpr>(class_span);
  c->class_def = JS_TRY(parse_class(std::move(name), class_span));
  // Replaces the keyword's span, with which the node was made.
  c->span = c->class_def.span;
  return c;
}

// ---- object and array literals ----------------------------------------------

PResult<Expr*> Parser::parse_array_literal() {
  uint32_t start = cur_.span.start;
  JS_CHECK(advance());
  auto* a = arena_->make<ArrayExpr>();
  bool spread_comma = false;
  for (;;) {
    if (at(TokenKind::RBracket) || at(TokenKind::Eof)) break;
    if (at(TokenKind::Comma)) {
      // A comma where an element should be is a hole. `[a,,b]` gives a, null, b, whereas `[a,]`
      // has one element, because the comma after an element is consumed together with it.
      a->elements.push_back(nullptr);
      JS_CHECK(advance());
      continue;
    }
    Expr* el = JS_TRY(parse_spread_or_assignment());
    a->elements.push_back(el);
    if (at(TokenKind::Comma)) {
      JS_CHECK(advance());
      // `[...a,]` is a valid array but not a valid pattern, and at this point it is not known
      // which it will be.
      if (el->kind == ExprKind::Spread && at(TokenKind::RBracket)) spread_comma = true;
      continue;
    }
    break;
  }
  JS_CHECK(expect(TokenKind::RBracket, "']' to close array literal"));
  a->span = span_from(start);
  // Recorded under the finished span, by which the literal can be looked up again.
  if (spread_comma) spread_comma_spans_.insert(span_key(a->span));
  return a;
}

// `get` and `set` are also ordinary names. They introduce an accessor only if the next token can
// begin a property name: `{get x() {}}` does, while `{get: 1}`, `{get() {}}` and `{get}` do not.
bool Parser::is_accessor_prefix(bool allow_private) {
  if (!at(Keyword::Get) && !at(Keyword::Set)) return false;
  auto n = peek_token();
  if (!n) return false;
  const Token& t = n->token;
  return t.is(TokenKind::Identifier) || t.kind == TokenKind::Keyword || t.is(TokenKind::Number) ||
         t.is(TokenKind::String) || t.is(TokenKind::LBracket) || (allow_private && t.is(TokenKind::PrivateName));
}

// Works like the accessor test with two differences: `*` may follow, for async generators, and a
// line break after `async` rules the method out.
PResult<bool> Parser::is_async_method_prefix(bool allow_private) {
  auto n = JS_TRY(peek_token());
  if (n.newline_before) return false;
  const Token& t = n.token;
  return t.is(TokenKind::Identifier) || t.kind == TokenKind::Keyword || t.is(TokenKind::Number) ||
         t.is(TokenKind::String) || t.is(TokenKind::LBracket) || t.is(TokenKind::Star) ||
         (allow_private && t.is(TokenKind::PrivateName));
}

// Reads each property as a spread, an accessor, or a key followed by a method body, a value or
// nothing. Forms that are valid only in a pattern are kept and noted as pending errors, because
// whether `=` follows is not known until the literal is closed.
PResult<Expr*> Parser::parse_object_literal() {
  uint32_t start = cur_.span.start;
  JS_CHECK(advance());
  auto* o = arena_->make<ObjectExpr>();
  bool proto_seen = false;
  bool spread_comma = false;
  while (!at(TokenKind::RBrace) && !at(TokenKind::Eof)) {
    ObjectProp prop;
    uint32_t mstart = cur_.span.start;
    if (at(TokenKind::Ellipsis)) {
      JS_CHECK(advance());
      prop.kind = ObjectProp::Kind::Spread;
      prop.value = JS_TRY(parse_assignment_expression());
      prop.span = span_from(mstart);
      o->props.push_back(std::move(prop));
    } else if (is_accessor_prefix(false)) {
      prop.kind = ObjectProp::Kind::Accessor;
      prop.is_getter = at(Keyword::Get);
      JS_CHECK(advance());
      prop.key = JS_TRY(parse_class_member_name());
      if (prop.key.kind == PropName::Kind::Private) return fail_at(Span{mstart, cur_.span.start}, "expected a property name");
      FunctionParts parts = JS_TRY(parse_function_rest(false, false, true));
      auto* f = make<FunctionExpr>(span_from(mstart));
      f->fkind = FunctionKind::Method;
      f->is_strict = parts.is_strict;
      f->params = std::move(parts.params);
      f->body = std::move(parts.body);
      // A getter takes no parameter and a setter takes exactly one, which can be checked only once
      // the list has been read.
      JS_CHECK(check_accessor_arity(prop.is_getter, f->params));
      prop.value = f;
      prop.span = span_from(mstart);
      o->props.push_back(std::move(prop));
    } else {
      bool is_async = false, is_gen = false;
      if (at(Keyword::Async) && JS_TRY(is_async_method_prefix(false))) {
        JS_CHECK(advance());
        is_async = true;
      }
      if (at(TokenKind::Star)) {
        JS_CHECK(advance());
        is_gen = true;
      }
      // Set only if the key could also be a variable name. It stays empty for computed and literal
      // keys and for reserved words, so `{1}` and `{if}` fail below for lack of a colon.
      std::optional<std::string> shorthand;
      Span key_span = cur_.span;
      if (at(TokenKind::LBracket)) {
        JS_CHECK(advance());
        prop.key.kind = PropName::Kind::Computed;
        prop.key.computed = JS_TRY(parse_assignment_expression());
        JS_CHECK(expect(TokenKind::RBracket, "']' in computed property key"));
      } else if (at(TokenKind::Identifier)) {
        prop.key.text = cur_.token.text;
        shorthand = prop.key.text;
        JS_CHECK(advance());
      } else if (at(TokenKind::Keyword)) {
        Keyword k = cur_.token.keyword;
        prop.key.text = std::string(keyword_text(k));
        if (is_contextual(k) || (k == Keyword::Await && !in_async_) ||
            (!strict_code() && (k == Keyword::Let || (k >= Keyword::Static && k <= Keyword::Public))) ||
            (k == Keyword::Yield && !in_generator_ && !strict_code()))
          shorthand = prop.key.text;
        JS_CHECK(advance());
      } else if (!JS_TRY(parse_literal_key(prop.key))) {
        return fail("expected a property name");
      }
      // A parenthesis after any kind of key makes a method, so this comes before the colon and
      // shorthand cases.
      if (at(TokenKind::LParen)) {
        FunctionParts parts = JS_TRY(parse_function_rest(is_gen, is_async, true));
        auto* f = make<FunctionExpr>(span_from(mstart));
        f->fkind = FunctionKind::Method;
        f->is_generator = is_gen;
        f->is_async = is_async;
        f->is_strict = parts.is_strict;
        f->params = std::move(parts.params);
        f->body = std::move(parts.body);
        prop.value = f;
      } else if (is_async || is_gen) {
        return fail("a method requires a parameter list");
      } else if (JS_TRY(eat(TokenKind::Colon))) {
        prop.value = JS_TRY(parse_assignment_expression());
        // Only the `key: value` form with a plain or string key sets the prototype. A computed
        // key, a method or a shorthand named `__proto__` makes an ordinary property.
        prop.is_proto_setter = (prop.key.kind == PropName::Kind::Identifier || prop.key.kind == PropName::Kind::String) &&
                               prop.key.text == "__proto__";
        if (prop.is_proto_setter) {
          // A duplicate is an error in a literal but not in a pattern, so it is recorded and not
          // raised; parse_assignment_expression drops the record if `=` follows.
          if (proto_seen)
            pending_cover_errors_.push_back({"duplicate __proto__ property in object literal", span_from(mstart)});
          proto_seen = true;
        }
      } else {
        if (!shorthand) return fail("expected ':' after property name");
        JS_CHECK(check_identifier_reference(*shorthand));
        // An initialiser makes sense only in a pattern, where the name would be assigned, so
        // strict code can refuse it without waiting.
        if (at(TokenKind::Assign) && strict_code() && (*shorthand == "eval" || *shorthand == "arguments"))
          return fail("'eval' and 'arguments' may not be assigned in strict mode");
        auto* id = make<IdentifierExpr>(key_span);
        id->name = *shorthand;
        prop.value = id;
        if (at(TokenKind::Assign)) {
          JS_CHECK(advance());
          Expr* init = JS_TRY(parse_assignment_expression());
          // `{a = 1}` is not a valid literal. The record stays pending until the literal turns out
          // to be a pattern.
          pending_cover_errors_.push_back(
              {"object literal may not contain a shorthand property with an initializer", Span{key_span.start, init->span.end}});
          // The default is kept as an assignment node, the same shape that `a = 1` has elsewhere.
          auto* a = make<AssignExpr>(join(key_span, init->span));
          a->op = AssignOp::Assign;
          a->bare_identifier = true;
          a->target = id;
          a->value = init;
          prop.value = a;
        }
      }
      prop.span = span_from(mstart);
      o->props.push_back(std::move(prop));
    }
    if (!JS_TRY(eat(TokenKind::Comma))) break;
    // `{...a,}` may be a literal but never an assignment pattern.
    spread_comma = o->props.back().kind == ObjectProp::Kind::Spread && at(TokenKind::RBrace);
  }
  JS_CHECK(expect(TokenKind::RBrace, "'}' to close object literal"));
  o->span = span_from(start);
  // The flag is recomputed after each comma and is true only with `}` directly behind it, so
  // `{...a, b}` does not leave it set.
  if (spread_comma) spread_comma_spans_.insert(span_key(o->span));
  return o;
}

// ---- templates -------------------------------------------------------------

PResult<TemplateParts> Parser::parse_template_literal(bool tagged) {
  // Text pieces outnumber expressions by one: three pieces and two expressions for a template with
  // two substitutions, where empty pieces count.
  TemplateParts parts;
  uint32_t start = cur_.span.start;
  auto take = [&](const Token& t) -> PResult<void> {
    // A tagged template may contain an invalid escape: its cooked text is then left empty and the
    // raw text is kept, so the two lists stay the same length.
    if (!t.cooked_ok) {
      if (!tagged) return std::unexpected(*t.bad_escape);
      parts.cooked.push_back(std::nullopt);
    } else {
      parts.cooked.push_back(t.text);
    }
    parts.raw.push_back(t.raw);
    return {};
  };
  if (at(TokenKind::NoSubstitutionTemplate)) {
    JS_CHECK(take(cur_.token));
    JS_CHECK(advance());
    parts.span = span_from(start);
    return parts;
  }
  if (!at(TokenKind::TemplateHead)) return fail("expected a template literal");
  JS_CHECK(take(cur_.token));
  JS_CHECK(advance());
  for (;;) {
    parts.exprs.push_back(JS_TRY(parse_expression()));
    if (!at(TokenKind::RBrace)) return fail("expected '}' to close a template substitution");
    // The `}` is not advanced over, since that would read the following template text as ordinary
    // tokens. A token peeked beyond it was read that way and is discarded.
    peeked_.reset();
    LexedToken piece = JS_TRY(lexer_.continue_template());
    if (piece.token.kind != TokenKind::TemplateMiddle && piece.token.kind != TokenKind::TemplateTail)
      return fail("malformed template literal");
    JS_CHECK(take(piece.token));
    bool tail = piece.token.kind == TokenKind::TemplateTail;
    // The piece becomes the current token, so that advancing moves on to the code behind it. Its
    // kind and text were taken before this move.
    cur_ = std::move(piece);
    JS_CHECK(advance());
    if (tail) break;
  }
  parts.span = span_from(start);
  return parts;
}

}  // namespace js::parser_detail
