// Parser core, programs, statements, functions, classes and patterns.
#include <fmt/format.h>

#include <algorithm>
#include <new>
#include <optional>
#include <stdexcept>

#include "front/early_errors.hpp"
#include "js/resolver.hpp"
#include "front/parser_impl.hpp"
#include "runtime/stack_worker.hpp"

namespace js {

using namespace parser_detail;

namespace {

// The parser recurses once per nesting level, at most kMaxNestingDepth
// levels of a few frames each. So that no caller's thread (whatever its
// stack size) can overflow, the parse runs on the caller's large-stack
// worker, whose stack is sized for the ceiling with a wide margin (frames
// are several times larger in sanitizer builds).
struct ParseJob {
  // A view only: the source text has to stay alive until the worker has finished.
  std::string_view text;
  // Empty means that no answer was produced, which is different from holding a SyntaxError.
  // parse_program turns the empty case into bad_alloc.
  std::optional<std::expected<Program, SyntaxError>> result;
  bool out_of_memory = false;
};

// An exception must not leave a worker's job (the process would
// terminate): running out of memory is noted here and raised again on the
// caller's thread, which answers it like any allocation failure.
void run_parse(void* arg) {
  auto* job = static_cast<ParseJob*>(arg);
  try {
    // The Parser dies with this block. The tree outlives it because the Program shares ownership
    // of the node arena.
    Parser p(job->text);
    job->result.emplace(p.parse_program());
  } catch (const std::bad_alloc&) {
    job->result.reset();
    job->out_of_memory = true;
  } catch (const std::length_error&) {
    // length_error is what a standard container throws when asked to grow past its maximum size,
    // so it is reported in the same way as exhausted memory.
    job->result.reset();
    job->out_of_memory = true;
  }
}

}  // namespace

// Has three outcomes: a Program, a SyntaxError as the unexpected value, or a thrown bad_alloc. The
// job lives in this frame and is read right after the call, so run_on_large_stack must not return
// success before run_parse is done.
std::expected<Program, SyntaxError> parse_program(std::string_view text) {
  ParseJob job{text, std::nullopt};
  if (!run_on_large_stack(run_parse, &job)) {
    // No worker could be made: refuse rather than risk the caller's stack.
    return std::unexpected(SyntaxError{"the parser could not start", Span{0, 0}});
  }
  if (job.out_of_memory || !job.result) throw std::bad_alloc();
  return std::move(*job.result);
}

std::string syntax_error_text(const SyntaxError& e) {
  return fmt::format("SyntaxError: {} (at {}..{})", e.message, e.span.start, e.span.end);
}

namespace parser_detail {

// Reads no token yet, since a constructor could not hand back a lexer error. start() has to run
// before anything looks at cur_.
Parser::Parser(std::string_view text) : arena_(std::make_shared<NodeArena>()), lexer_(text) {}

PResult<void> Parser::start() {
  cur_ = JS_TRY(lexer_.next_token());
  return {};
}

// Moves cur_ to the next token, taking it from the peek cache when that is still valid. If the
// lexer fails, cur_ keeps its old value.
PResult<void> Parser::advance() {
  // The cached token is good only while the lexer stands where it stood at the time of the peek. A
  // lexer that has moved since then makes it stale.
  if (peeked_ && peek_pos_ == lexer_.pos()) {
    cur_ = std::move(*peeked_);
    // The saved copy has already scanned past the peeked token, so adopting it puts the lexer
    // behind that token without scanning it twice.
    lexer_ = std::move(*peeked_lexer_);
    peeked_.reset();
    peeked_lexer_.reset();
    return {};
  }
  peeked_.reset();
  auto next = lexer_.next_token();
  if (!next) return std::unexpected(std::move(next.error()));
  cur_ = std::move(*next);
  return {};
}

// Checks before it consumes, so on a mismatch the offending token is still the current one. The
// description is put into the message as it stands, which is why callers pass their own quotes.
PResult<void> Parser::expect(TokenKind k, const char* description) {
  if (!at(k)) return fail(fmt::format("expected {}", description));
  JS_CHECK(advance());
  return {};
}

PResult<void> Parser::expect_kw(Keyword k, const char* description) {
  if (!at(k)) return fail(fmt::format("expected {}", description));
  JS_CHECK(advance());
  return {};
}

// The bool says whether the token was there; an error means that it was there but the token after
// it could not be read.
PResult<bool> Parser::eat(TokenKind k) {
  if (!at(k)) return false;
  JS_CHECK(advance());
  return true;
}

// Applies automatic semicolon insertion: a missing semicolon is accepted before '}', at the end of
// the text, or when the current token starts on a new line. So `a b` on one line fails at b, while
// the same two names on two lines are two statements.
PResult<void> Parser::consume_semicolon() {
  if (at(TokenKind::Semicolon)) {
    JS_CHECK(advance());
    return {};
  }
  if (at(TokenKind::RBrace) || at(TokenKind::Eof) || cur_.newline_before) return {};
  return fail("expected ';'");
}

// Tests before counting, so a refused entry leaves the counter as it was. Callers create their
// DepthLeave only after this succeeds, which keeps entries and exits paired.
PResult<void> Parser::enter_expression() {
  if (nesting_depth_ + 1 > kMaxNestingDepth) return fail("maximum expression nesting depth exceeded");
  ++nesting_depth_;
  return {};
}

// Uses the same counter as enter_expression, so statements and expressions nested in each other
// draw on one common limit. Only the message differs.
PResult<void> Parser::enter_statement() {
  if (nesting_depth_ + 1 > kMaxNestingDepth) return fail("maximum statement nesting depth exceeded");
  ++nesting_depth_;
  return {};
}

// Meant for a Number or String as the current token, and to be called before advance(), because
// the flag belongs to cur_. It judges by the strictness known now; strings that come before a 'use
// strict' directive are handled by the prologue loops.
PResult<void> Parser::check_legacy_octal() {
  if (!strict_code() || !cur_.legacy_octal) return {};
  if (at(TokenKind::Number)) return fail("legacy octal literals are not allowed in strict mode");
  return fail("legacy octal escape sequences are not allowed in strict mode");
}

// Returns false with key and token untouched when the current token is neither a string nor a
// number, so that callers can go on to try other key forms.
PResult<bool> Parser::parse_literal_key(PropName& key) {
  const bool number = at(TokenKind::Number);
  if (!number && !at(TokenKind::String)) return false;
  JS_CHECK(check_legacy_octal());
  if (number) {
    key.kind = PropName::Kind::Number;
    key.number = cur_.token.number;
  } else {
    key.kind = PropName::Kind::String;
    key.text = cur_.token.text;
  }
  JS_CHECK(advance());
  return true;
}

// Called once the body has been parsed, because the name was read before the directive was seen.
// In `function eval() { "use strict" }` the name passes at first in sloppy code and is refused
// here.
PResult<void> Parser::check_strict_function_name(const std::string& name) {
  // A body's own 'use strict' applies to the function's name as well.
  if (name == "eval" || name == "arguments")
    return fail(fmt::format("'{}' may not be used as a binding name in strict mode", name));
  auto k = classify_keyword(name);
  if (k && (is_strict_reserved(*k) || *k == Keyword::Yield || *k == Keyword::Let))
    return fail(fmt::format("'{}' is a reserved word in strict mode", name));
  return {};
}

// Looks one token ahead by scanning with a copy of the lexer, so lexer_ and cur_ do not move. The
// token, the position it was read from and the advanced copy are kept for advance() or a repeated
// peek.
PResult<LexedToken> Parser::peek_token() {
  if (peeked_ && peek_pos_ == lexer_.pos()) return *peeked_;
  Lexer copy = lexer_;
  auto t = copy.next_token();
  // A failed peek is not cached; scanning the same place again will report the error again.
  if (!t) return t;
  peek_pos_ = lexer_.pos();
  peeked_ = *t;
  peeked_lexer_.emplace(std::move(copy));
  return t;
}

// These words have a keyword token but remain usable as ordinary names, in strict code too.
bool is_contextual(Keyword k) {
  switch (k) {
    case Keyword::As: case Keyword::Async: case Keyword::From: case Keyword::Get:
    case Keyword::Of: case Keyword::Set: case Keyword::Target: case Keyword::Using: return true;
    default: return false;
  }
}
// Depends on the enumerator order: static, implements, interface, package, private, protected and
// public must stay consecutive. `yield` and `let` lie outside the range, so strict checks have to
// name them separately.
bool is_strict_reserved(Keyword k) { return k >= Keyword::Static && k <= Keyword::Public; }

// Decides by spelling whether a name is allowed under the current flags. It also serves shorthand
// pattern keys, which may come from keyword tokens: `{ yield }` passes in sloppy code outside a
// generator, while `{ if }` matches none of the exceptions and reaches the failure at the end.
PResult<void> Parser::check_identifier_reference(const std::string& name) {
  auto k = classify_keyword(name);
  if (!k || is_contextual(*k)) return {};
  if (is_strict_reserved(*k)) {
    if (!strict_code()) return {};
  } else if (*k == Keyword::Await) {
    if (!in_async_) return {};
  } else if (*k == Keyword::Yield) {
    if (!in_generator_ && !strict_code()) return {};
  } else if (*k == Keyword::Let) {
    if (!strict_code()) return {};
  }
  return fail(fmt::format("'{}' is a reserved word and may not be used as an identifier here", name));
}

// Reads one name and steps past it. Words that are reserved only in some contexts are accepted or
// refused by the strict, async and generator flags in force now, so callers must set those flags
// first. is_binding adds the strict-mode ban on eval and arguments.
PResult<std::string> Parser::parse_binding_identifier(const char* description, bool is_binding) {
  if (at(TokenKind::Identifier)) {
    // Copied before advance(), which overwrites cur_.
    std::string name = cur_.token.text;
    JS_CHECK(check_identifier_reference(name));
    if (is_binding && strict_code() && (name == "eval" || name == "arguments"))
      return fail(fmt::format("'{}' may not be used as a binding name in strict mode", name));
    JS_CHECK(advance());
    return name;
  }
  if (at(TokenKind::Keyword)) {
    Keyword k = cur_.token.keyword;
    // `await` is reserved here only inside async code; elsewhere it is a name like the contextual
    // words.
    if (is_contextual(k) || (k == Keyword::Await && !in_async_)) {
      JS_CHECK(advance());
      return std::string(keyword_text(k));
    }
    if (is_strict_reserved(k)) {
      if (strict_code()) return fail(fmt::format("'{}' is a reserved word in strict mode", keyword_text(k)));
      JS_CHECK(advance());
      return std::string(keyword_text(k));
    }
    // `yield` is a plain name outside generators and strict code.
    if (k == Keyword::Yield && !in_generator_ && !strict_code()) {
      JS_CHECK(advance());
      return std::string("yield");
    }
    // `let` may name a var, function or parameter binding in sloppy code
    // (lexical declarations refuse it themselves).
    if (k == Keyword::Let && !strict_code()) {
      JS_CHECK(advance());
      return std::string("let");
    }
  }
  return fail(fmt::format("expected {}", description));
}

// Compares the source text rather than the decoded string, so a spelling with an escape, such as
// 'use\x20strict', is not the directive. The answer is provisional: the string may turn out to
// start a longer expression, which the prologue loops check after parsing the statement.
Directive Parser::use_strict_directive() const {
  if (!at(TokenKind::String)) return Directive::None;
  const auto& src = lexer_.source();
  uint32_t s = cur_.span.start, e = std::min<uint32_t>(cur_.span.end, static_cast<uint32_t>(src.size()));
  // Ten characters of text plus two quotes make 12; a string of another length cannot match and is
  // only some other directive.
  if (e - s != 12) return Directive::Other;
  static const char kDq[] = "\"use strict\"", kSq[] = "'use strict'";
  // Both quote styles are tested in one pass. A string that opens with one quote and closes with
  // the other would match neither.
  bool dq = true, sq = true;
  for (uint32_t i = 0; i < 12; ++i) {
    if (src[s + i] != static_cast<unsigned char>(kDq[i])) dq = false;
    if (src[s + i] != static_cast<unsigned char>(kSq[i])) sq = false;
  }
  return dq || sq ? Directive::UseStrict : Directive::Other;
}

// Parses statements up to Eof, then runs the checks that need the whole program: left-over cover
// errors first, then early errors, then the function-body scan. The first failure ends the parse.
PResult<Program> Parser::parse_program() {
  JS_CHECK(start());
  Program prog;
  bool prologue = true;
  // Place of the first prologue string with a legacy octal escape. It is legal until a later 'use
  // strict' makes the whole prologue strict, as in `"\01"; "use strict";`.
  std::optional<Span> octal_directive;
  while (!at(TokenKind::Eof)) {
    Directive d = prologue ? use_strict_directive() : Directive::None;
    // Has to be noted before parse_statement(), which moves cur_ past the string.
    if (d != Directive::None && cur_.legacy_octal && !octal_directive) octal_directive = cur_.span;
    Stmt* s = JS_TRY(parse_statement());
    if (prologue) {
      // The statement must consist of the string alone. `"use strict".length;` starts with a
      // matching token, but its expression is not a String, so it ends the prologue and sets
      // nothing.
      bool is_directive = d != Directive::None && s->kind == StmtKind::Expression &&
                          s->as<ExpressionStmt>().expr->kind == ExprKind::String;
      if (!is_directive) {
        prologue = false;
      } else if (d == Directive::UseStrict) {
        // The directive makes the whole prologue strict, also what came before.
        if (octal_directive) return fail_at(*octal_directive, "legacy octal escape sequences are not allowed in strict mode");
        strict_ = true;
      }
    }
    prog.statements.push_back(s);
  }
  // What is left here was recorded while reading a literal and never dropped by a pattern that
  // claimed the literal, so it is a real error now.
  if (!pending_cover_errors_.empty()) {
    const CoverError* best = &pending_cover_errors_.front();
    for (const auto& c : pending_cover_errors_) {
      // Picks the leftmost error and, for equal starts, the shorter one: of 4..9 and 4..6 the
      // second is reported.
      if (c.span.start < best->span.start || (c.span.start == best->span.start && c.span.end < best->span.end)) best = &c;
    }
    return fail_at(best->span, best->message);
  }
  prog.strict = strict_;
  // The statements are plain pointers into the arena, so the Program has to hold a share of it to
  // stay valid after the parser is gone.
  prog.arena = arena_;
  if (auto e = check_early_errors(prog)) return std::unexpected(std::move(*e));
  // Runs last, so it sees only programs that have passed the early error checks.
  scan_function_body(prog);
  return prog;
}

// ---- statements -----------------------------------------------------------

PResult<Stmt*> Parser::parse_statement() {
  // Every nested statement passes through here and takes one level of the depth limit. The
  // DepthLeave gives it back on each way out, errors included.
  JS_CHECK(enter_statement());
  DepthLeave leave{*this};
  return parse_statement_inner();
}

// Chooses the statement form from the current token, peeking further where one token cannot
// decide. Whatever matches no statement form is tried as an expression, so errors for misplaced
// words come from the expression parser.
PResult<Stmt*> Parser::parse_statement_inner() {
  if (at(TokenKind::LBrace)) return parse_block_statement();
  if (at(TokenKind::Semicolon)) {
    auto* s = make<EmptyStmt>(cur_.span);
    JS_CHECK(advance());
    return s;
  }
  if (at(TokenKind::Identifier)) {
    // A name starts a label only if a colon follows; the peek leaves cur_ on the name for either
    // branch.
    auto next = JS_TRY(peek_token());
    if (next.token.is(TokenKind::Colon)) return parse_labelled_statement();
    return parse_expression_statement();
  }
  if (!at(TokenKind::Keyword)) return parse_expression_statement();
  // Must come before the switch: words such as `async` or `let` have their own cases there, which
  // would otherwise claim `async: x`.
  if (is_label_word()) {
    auto next = JS_TRY(peek_token());
    if (next.token.is(TokenKind::Colon)) return parse_labelled_statement();
  }
  switch (cur_.token.keyword) {
    case Keyword::Var: case Keyword::Const: return parse_variable_statement();
    case Keyword::Let: {
      // In sloppy code `let` names a variable unless a binding follows it.
      if (strict_code()) return parse_variable_statement();
      auto next = JS_TRY(peek_token());
      const Token& t = next.token;
      // `in` and `instanceof` after `let` continue an expression, as `=` does, so `let = 5`
      // assigns to a variable called let. Line breaks are not considered: a name on the next line
      // still makes it a declaration.
      if (t.is(TokenKind::Identifier) || t.is(TokenKind::LBracket) || t.is(TokenKind::LBrace) ||
          (t.kind == TokenKind::Keyword && !t.is(Keyword::In) && !t.is(Keyword::Instanceof)))
        return parse_variable_statement();
      return parse_expression_statement();
    }
    case Keyword::Debugger: {
      // No debugger is attached: the statement does nothing.
      auto* s = make<EmptyStmt>(cur_.span);
      JS_CHECK(advance());
      JS_CHECK(consume_semicolon());
      return s;
    }
    case Keyword::Using:
      if (is_using_declaration()) return parse_variable_statement();
      return parse_expression_statement();
    case Keyword::Await:
      // Outside async code `await` is a plain name, so the longer lookahead is skipped.
      if (in_async_ && is_await_using_declaration()) return parse_variable_statement();
      return parse_expression_statement();
    case Keyword::Function: return parse_function_declaration(false, cur_.span.start);
    case Keyword::Async:
      if (is_async_function_ahead()) {
        // Taken before `async` is consumed, so that the function's span includes it.
        uint32_t start = cur_.span.start;
        JS_CHECK(advance());
        return parse_function_declaration(true, start);
      }
      return parse_expression_statement();
    case Keyword::Class: return parse_class_declaration();
    case Keyword::If: return parse_if_statement();
    case Keyword::While: return parse_while_statement();
    case Keyword::Do: return parse_do_while_statement();
    case Keyword::With: return parse_with_statement();
    case Keyword::Return: return parse_return_statement();
    case Keyword::Throw: return parse_throw_statement();
    case Keyword::For: return parse_for_statement();
    case Keyword::Switch: return parse_switch_statement();
    case Keyword::Try: return parse_try_statement();
    case Keyword::Break: return parse_jump_statement(true);
    case Keyword::Continue: return parse_jump_statement(false);
    case Keyword::Static: case Keyword::Implements: case Keyword::Interface: case Keyword::Package:
    case Keyword::Private: case Keyword::Protected: case Keyword::Public:
      // is_label_word() does not cover these words, so the label test for sloppy code is made
      // here.
      if (!strict_code()) {
        auto next = JS_TRY(peek_token());
        if (next.token.is(TokenKind::Colon)) return parse_labelled_statement();
      }
      return parse_expression_statement();
    // `import` and `export` have no case of their own and land here as well.
    default: return parse_expression_statement();
  }
}

PResult<Stmt*> Parser::parse_expression_statement() {
  Expr* e = JS_TRY(parse_expression());
  JS_CHECK(consume_semicolon());
  auto* s = make<ExpressionStmt>(e->span);
  s->expr = e;
  return s;
}

// Reads `{`, statements and `}`. Reaching Eof ends the loop too, and the missing brace is then
// reported by the last expect().
PResult<Stmt*> Parser::parse_block_statement() {
  auto* b = make<BlockStmt>(cur_.span);
  JS_CHECK(expect(TokenKind::LBrace, "'{'"));
  // A depth above zero is what permits `using` declarations. It is lowered by hand on the error
  // path and after the loop, so it is balanced before the closing brace is checked.
  ++block_depth_;
  while (!at(TokenKind::RBrace) && !at(TokenKind::Eof)) {
    auto r = parse_statement();
    if (!r) {
      --block_depth_;
      return std::unexpected(r.error());
    }
    b->body.push_back(*r);
  }
  --block_depth_;
  JS_CHECK(expect(TokenKind::RBrace, "'}'"));
  return b;
}

// True when `using` is followed on the same line by a word that could be a binding name; `using
// [x]` or `using in y` therefore stay expressions. A failing peek counts as false, and the error
// comes up when that token is actually read.
bool Parser::is_using_declaration() {
  auto next = peek_token();
  if (!next || next->newline_before) return false;
  const Token& t = next->token;
  if (t.is(TokenKind::Identifier)) return true;
  if (t.kind != TokenKind::Keyword) return false;
  return is_contextual(t.keyword) || t.keyword == Keyword::Yield || t.keyword == Keyword::Await;
}

// Needs two tokens of lookahead, while peek_token() keeps only one. It scans with its own lexer
// copy and leaves the peek cache alone. Neither token may start on a new line.
bool Parser::is_await_using_declaration() {
  Lexer copy = lexer_;
  auto t1 = copy.next_token();
  if (!t1 || t1->newline_before || !t1->token.is(Keyword::Using)) return false;
  auto t2 = copy.next_token();
  if (!t2 || t2->newline_before) return false;
  const Token& t = t2->token;
  if (t.is(TokenKind::Identifier)) return true;
  if (t.kind != TokenKind::Keyword) return false;
  return is_contextual(t.keyword) || t.keyword == Keyword::Yield || t.keyword == Keyword::Await;
}

// Reads var, let, const, using and await using with their declarators, but not the semicolon. In a
// for head it neither reads `in` as an operator nor reports missing initialisers, since only
// parse_for_statement can tell which form of loop it is.
PResult<VariableDeclarationStmt*> Parser::parse_variable_declaration(bool in_for_head) {
  uint32_t start = cur_.span.start;
  auto* d = make<VariableDeclarationStmt>(cur_.span);
  if (at(Keyword::Var)) d->var_kind = VarKind::Var;
  else if (at(Keyword::Let)) d->var_kind = VarKind::Let;
  else if (at(Keyword::Const)) d->var_kind = VarKind::Const;
  else if (at(Keyword::Using)) d->var_kind = VarKind::Using;
  else if (at(Keyword::Await)) {
    // Steps onto `using`; the advance shared by all kinds below then steps past it.
    d->var_kind = VarKind::AwaitUsing;
    JS_CHECK(advance());
  } else {
    return fail("expected a variable declaration");
  }
  bool disposable = d->var_kind == VarKind::Using || d->var_kind == VarKind::AwaitUsing;
  // Zero is the top level of the program. Blocks, functions, loops, switch bodies and static
  // blocks each raise the depth while they are being parsed.
  if (disposable && block_depth_ == 0) return fail("'using' declarations may only appear inside a block, function, or loop");
  JS_CHECK(advance());
  for (;;) {
    VarDeclarator decl;
    uint32_t dstart = cur_.span.start;
    if (disposable && (at(TokenKind::LBrace) || at(TokenKind::LBracket)))
      return fail("'using' declarations may only bind identifiers");
    decl.target = JS_TRY(parse_binding_target());
    if (d->var_kind != VarKind::Var) {
      // Looks at all bound names, so `let {a: let} = o` is refused as well as `let let`.
      std::vector<const std::string*> names;
      pattern_bound_names(decl.target, names);
      for (const auto* n : names)
        if (*n == "let") return fail("'let' may not be used as a name in a lexical declaration");
    }
    if (at(TokenKind::Assign)) {
      JS_CHECK(advance());
      // In a for head the initialiser ends at `in`: `for (let x = a in b;;)`
      // is a for-in head with an initialiser, not a classic one.
      NoInScope no_in(*this, in_for_head);
      decl.init = JS_TRY(parse_assignment_expression());
    } else if (!in_for_head || !(at(Keyword::In) || at(Keyword::Of))) {
      // const and both using kinds need an initialiser, and so does a destructuring pattern of
      // whatever kind: `let [a];` and `var {b};` fail, `let a;` does not. A classic for head gets
      // the same test later.
      bool needs = d->var_kind != VarKind::Var && d->var_kind != VarKind::Let;
      if (needs || decl.target->kind != Pattern::Kind::Identifier) {
        if (!in_for_head) return fail("missing initializer in declaration");
      }
    }
    decl.span = span_from(dstart);
    d->declarators.push_back(std::move(decl));
    if (!at(TokenKind::Comma)) break;
    JS_CHECK(advance());
  }
  if (disposable) {
    // The views point at names held by patterns in the arena, so they stay valid. Patterns were
    // refused above, so each target here has a single name.
    std::unordered_set<std::string_view> seen;
    for (const auto& decl : d->declarators)
      if (!seen.insert(decl.target->name).second) return fail("duplicate binding in a 'using' declaration");
  }
  d->span = span_from(start);
  return d;
}

// The semicolon is taken here and not in parse_variable_declaration(), because a for head must
// find it, or `of` or `in`, still unread.
PResult<Stmt*> Parser::parse_variable_statement() {
  auto* d = JS_TRY(parse_variable_declaration(false));
  JS_CHECK(consume_semicolon());
  return d;
}

// Expects cur_ on `function`; for an async function the caller has already consumed `async` and
// passes the position where it began.
PResult<Stmt*> Parser::parse_function_declaration(bool is_async, uint32_t start) {
  JS_CHECK(advance());  // function
  bool gen = JS_TRY(eat(TokenKind::Star));
  auto* f = make<FunctionDeclarationStmt>(cur_.span);
  // The name is read under the flags of the surrounding code, since parse_function_rest() switches
  // them only later. So `function* yield() {}` is accepted in sloppy code outside a generator.
  f->name = JS_TRY(parse_binding_identifier("a function name", true));
  FunctionParts parts = JS_TRY(parse_function_rest(gen, is_async));
  // Only now is it known whether the body made the function strict.
  if (parts.is_strict) JS_CHECK(check_strict_function_name(f->name));
  f->params = std::move(parts.params);
  f->body = std::move(parts.body);
  f->is_strict = parts.is_strict;
  f->is_generator = gen;
  f->is_async = is_async;
  f->span = span_from(start);
  return f;
}

// Parses the body of an if, loop, with or label, where declarations are restricted. It mostly
// parses a full statement first and then refuses it by kind. allow_function lets a plain function
// through in sloppy code; reject_labelled_function also looks behind labels.
PResult<Stmt*> Parser::parse_single_statement(bool allow_function, bool reject_labelled_function) {
  // `let` is read here as a name, not as a declaration: in `if (a) let b` the expression ends
  // after let, and the missing semicolon is reported at b. Only `let [` is refused outright.
  if (at(Keyword::Let)) {
    auto next = JS_TRY(peek_token());
    if (next.token.is(TokenKind::LBracket)) return fail("a lexical declaration is not allowed in a single-statement context");
    // This path bypasses parse_statement(), so it has to count its own nesting level.
    JS_CHECK(enter_statement());
    DepthLeave leave{*this};
    return parse_expression_statement();
  }
  Stmt* s = JS_TRY(parse_statement());
  if (s->kind == StmtKind::VariableDeclaration && s->as<VariableDeclarationStmt>().var_kind != VarKind::Var)
    return fail("a lexical declaration is not allowed in a single-statement context");
  if (s->kind == StmtKind::FunctionDeclaration) {
    auto& f = s->as<FunctionDeclarationStmt>();
    if (f.is_async || f.is_generator)
      return fail("a generator or async function declaration is not allowed in a single-statement context");
    if (!allow_function || strict_code()) return fail("a function declaration is not allowed in a single-statement context");
  }
  if (s->kind == StmtKind::ClassDeclaration) return fail("a class declaration is not allowed in a single-statement context");
  if (reject_labelled_function) {
    // Follows a chain of labels to the statement at its end, so `while (a) b: c: function f() {}`
    // is refused. parse_labelled_statement() lets such a function pass and leaves the decision to
    // the enclosing statement.
    const Stmt* t = s;
    while (t->kind == StmtKind::Labeled) t = t->as<LabeledStmt>().body;
    if (t->kind == StmtKind::FunctionDeclaration && s->kind == StmtKind::Labeled)
      return fail("a labelled function is not allowed in a single-statement context");
  }
  return s;
}

// Both branches accept a plain function declaration in sloppy code, which loop bodies do not. An
// `else` goes to the innermost if, because the nested statement is parsed first and takes it.
PResult<Stmt*> Parser::parse_if_statement() {
  uint32_t start = cur_.span.start;
  JS_CHECK(advance());
  JS_CHECK(expect(TokenKind::LParen, "'(' after 'if'"));
  // The node needs a span at creation; this one is replaced at the end by the span from the
  // keyword on.
  auto* s = make<IfStmt>(cur_.span);
  s->test = JS_TRY(parse_expression());
  JS_CHECK(expect(TokenKind::RParen, "')'"));
  s->consequent = JS_TRY(parse_single_statement(true, true));
  if (at(Keyword::Else)) {
    JS_CHECK(advance());
    s->alternate = JS_TRY(parse_single_statement(true, true));
  }
  s->span = span_from(start);
  return s;
}

PResult<Stmt*> Parser::parse_while_statement() {
  uint32_t start = cur_.span.start;
  JS_CHECK(advance());
  JS_CHECK(expect(TokenKind::LParen, "'(' after 'while'"));
  auto* s = make<WhileStmt>(cur_.span);
  s->test = JS_TRY(parse_expression());
  JS_CHECK(expect(TokenKind::RParen, "')'"));
  // No function declaration is allowed as a loop body, whatever the mode, nor one behind labels.
  s->body = JS_TRY(parse_single_statement(false, true));
  s->span = span_from(start);
  return s;
}

// The body comes before the test, so a body without braces must end its own statement before
// `while` is expected.
PResult<Stmt*> Parser::parse_do_while_statement() {
  uint32_t start = cur_.span.start;
  JS_CHECK(advance());
  auto* s = make<DoWhileStmt>(cur_.span);
  s->body = JS_TRY(parse_single_statement(false, true));
  JS_CHECK(expect_kw(Keyword::While, "'while' after 'do' body"));
  JS_CHECK(expect(TokenKind::LParen, "'('"));
  s->test = JS_TRY(parse_expression());
  JS_CHECK(expect(TokenKind::RParen, "')'"));
  // After `do … while (…)` a semicolon may always be inserted.
  if (at(TokenKind::Semicolon)) JS_CHECK(advance());
  s->span = span_from(start);
  return s;
}

PResult<Stmt*> Parser::parse_with_statement() {
  uint32_t start = cur_.span.start;
  // Refused before the keyword is consumed, while it is still the current token.
  if (strict_code()) return fail("'with' statements are not allowed in strict mode");
  JS_CHECK(advance());
  JS_CHECK(expect(TokenKind::LParen, "'(' after 'with'"));
  auto* s = make<WithStmt>(cur_.span);
  s->object = JS_TRY(parse_expression());
  JS_CHECK(expect(TokenKind::RParen, "')'"));
  s->body = JS_TRY(parse_single_statement(false, true));
  s->span = span_from(start);
  return s;
}

PResult<Stmt*> Parser::parse_return_statement() {
  auto* s = make<ReturnStmt>(cur_.span);
  JS_CHECK(advance());
  // A line break after `return` ends the statement: with x on the next line, the argument stays
  // unset and x becomes a statement of its own.
  if (!(at(TokenKind::RBrace) || at(TokenKind::Semicolon) || at(TokenKind::Eof) || cur_.newline_before))
    s->argument = JS_TRY(parse_expression());
  JS_CHECK(consume_semicolon());
  return s;
}

PResult<Stmt*> Parser::parse_throw_statement() {
  uint32_t start = cur_.span.start;
  JS_CHECK(advance());
  // Unlike return, throw cannot stand without an operand, so a line break here is an error and not
  // the end of the statement.
  if (cur_.newline_before || at(TokenKind::RBrace) || at(TokenKind::Semicolon) || at(TokenKind::Eof))
    return fail("throw requires an expression on the same line");
  auto* s = make<ThrowStmt>(cur_.span);
  s->argument = JS_TRY(parse_expression());
  // Ends with the expression, so a semicolon is not part of the span.
  s->span = Span{start, s->argument->span.end};
  JS_CHECK(consume_semicolon());
  return s;
}

// Tells whether the current token can serve as a label under the present flags. Words reserved
// only in strict code, such as `static`, give false here and are handled by the callers where they
// allow them.
bool Parser::is_label_word() const {
  if (!at(TokenKind::Keyword)) return at(TokenKind::Identifier);
  Keyword k = cur_.token.keyword;
  if (is_contextual(k)) return true;
  if (k == Keyword::Yield) return !in_generator_ && !strict_code();
  if (k == Keyword::Await) return !in_async_;
  if (k == Keyword::Let) return !strict_code();
  return false;
}

// Reads break and continue, which differ only in the node they make. The label is stored as text;
// whether an enclosing statement has it is not looked up here.
PResult<Stmt*> Parser::parse_jump_statement(bool is_break) {
  Span kw = cur_.span;
  JS_CHECK(advance());
  std::optional<std::string> label;
  // The label must be on the same line: `break` followed by a line break and `a` is a plain break
  // and then the expression a.
  if (!cur_.newline_before && is_label_word()) {
    label = at(TokenKind::Identifier) ? cur_.token.text : std::string(keyword_text(cur_.token.keyword));
    JS_CHECK(advance());
  }
  JS_CHECK(consume_semicolon());
  if (is_break) {
    auto* s = make<BreakStmt>(kw);
    s->label = std::move(label);
    return s;
  }
  auto* s = make<ContinueStmt>(kw);
  s->label = std::move(label);
  return s;
}

PResult<Stmt*> Parser::parse_labelled_statement() {
  uint32_t start = cur_.span.start;
  std::string label = at(TokenKind::Identifier) ? cur_.token.text : std::string(keyword_text(cur_.token.keyword));
  // Keyword tokens need no test, as the callers have already checked them against the current
  // mode.
  if (at(TokenKind::Identifier)) JS_CHECK(check_identifier_reference(label));
  JS_CHECK(advance());
  JS_CHECK(expect(TokenKind::Colon, "':'"));
  auto* s = make<LabeledStmt>(cur_.span);
  s->label = std::move(label);
  // A labelled plain function is legal only in sloppy code. The second argument is false because
  // the statement around the label decides whether a function may stand there.
  s->body = JS_TRY(parse_single_statement(!strict_code(), false));
  s->span = span_from(start);
  return s;
}

// Parses all for loops. The first clause is read, then `of` or `in` behind it selects ForOfStmt or
// ForInStmt, and otherwise the loop is a classic ForStmt. Checks that depend on the form wait
// until that choice is made.
PResult<Stmt*> Parser::parse_for_statement() {
  uint32_t start = cur_.span.start;
  JS_CHECK(advance());
  bool is_await = false;
  if (at(Keyword::Await)) {
    if (!in_async_) return fail("'for await' is only valid inside an async function");
    is_await = true;
    JS_CHECK(advance());
  }
  JS_CHECK(expect(TokenKind::LParen, "'(' after 'for'"));
  // Raised before the head is read, so that `for (using x of y)` passes the depth test in
  // parse_variable_declaration().
  ++block_depth_;
  // JS_CHECK and JS_TRY can return from many places below, so the depth is restored by a
  // destructor.
  struct BlockLeave {
    uint32_t& d;
    ~BlockLeave() { --d; }
  } block_leave{block_depth_};

  // The first clause is parsed once, without the `in` operator; the token
  // after it tells the three forms apart.
  const Span head_span = cur_.span;
  std::optional<ForInit> init;
  ForBinding left;
  std::optional<VarKind> kind;
  bool can_be_in_of = false;
  bool declaration = false;
  bool starts_with_let = false;
  // An empty first clause leaves init unset and rules out `of` and `in`, so `for (;;)` goes
  // straight to the classic form.
  if (at(TokenKind::Semicolon)) {
  } else if (at(Keyword::Var) || at(Keyword::Const) ||
             (at(Keyword::Let) && [&] {
               // `let` declares only if a binding follows. Before `in` or `of` it is itself the
               // loop target: `for (let in o)` is read as an expression, and `for (let of a)` too,
               // to be refused further down.
               auto n = peek_token();
               return n && (n->token.is(TokenKind::Identifier) || n->token.is(TokenKind::LBracket) ||
                            n->token.is(TokenKind::LBrace) || (n->token.kind == TokenKind::Keyword && !n->token.is(Keyword::In) && !n->token.is(Keyword::Of)));
             }()) ||
             (at(Keyword::Using) && is_using_declaration() && [&] {
               // is_using_declaration() accepts `of` as a name, but in `for (using of a)` the word
               // using is the loop variable.
               auto n = peek_token();
               return n && !n->token.is(Keyword::Of);
             }()) ||
             (at(Keyword::Await) && in_async_ && is_await_using_declaration())) {
    auto* d = JS_TRY(parse_variable_declaration(true));
    declaration = true;
    init = ForInit{ForInit::Kind::Declaration, nullptr, std::move(d->declarators), d->span, d->var_kind};
    // With two or more declarators, as in `for (let a, b of c)`, the head can only be classic, and
    // the expected ';' is then missed at `of`.
    can_be_in_of = init->declarators.size() == 1;
    if (can_be_in_of) {
      kind = init->var_kind;
      left.kind = ForBinding::Kind::Pattern;
      left.pattern = init->declarators[0].target;
    }
  } else {
    if (at(TokenKind::PrivateName)) return fail("a private name is not allowed in a for-statement initializer");
    starts_with_let = at(Keyword::Let);
    Expr* e = nullptr;
    {
      // The inner block ends this scope right after the clause, so later expressions may use `in`
      // as an operator again.
      NoInScope no_in(*this, true);
      e = JS_TRY(parse_expression());
    }
    // The Var here only fills the field; `kind` stays empty for an expression, and that is what
    // for-in and for-of store.
    init = ForInit{ForInit::Kind::Expression, e, {}, e->span, VarKind::Var};
    can_be_in_of = true;
    left.kind = ForBinding::Kind::Target;
    left.target = e;
  }

  bool is_of = can_be_in_of && at(Keyword::Of);
  if (is_of && starts_with_let) return fail("the left side of a for-of loop may not start with 'let'");
  bool is_in = can_be_in_of && at(Keyword::In);
  // Reported at the start of the head, since the mistake concerns the whole form and not just the
  // keyword.
  if (is_in && is_await) return fail_at(head_span, "'for await' requires an 'of' head, not 'in'");
  if (is_in && declaration && (kind == VarKind::Using || kind == VarKind::AwaitUsing))
    return fail_at(head_span, kind == VarKind::Using ? "'using' declarations are not allowed in a for-in loop"
                                                     : "'await using' declarations are not allowed in a for-in loop");
  if (is_of || is_in) {
    if (!declaration) {
      JS_CHECK(check_for_target(left.target, is_of && !is_await));
    } else if (init->declarators[0].init) {
      // The initialiser form `for (var x = 1 in o)` of sloppy web code is
      // not supported: such a head reads as a classic one.
      bool web_form = is_in && !strict_code() && kind == VarKind::Var && left.pattern->kind == Pattern::Kind::Identifier;
      if (web_form) return fail("expected ';' after for-initializer");
      return fail("for-in/of loop variable declaration may not have an initializer");
    }
    JS_CHECK(advance());
    if (is_of) {
      auto* s = make<ForOfStmt>(cur_.span);
      s->left = left;
      // Empty tells that the loop assigns to an existing target and declares nothing.
      s->var_kind = declaration ? kind : std::nullopt;
      s->is_await = is_await;
      // for-of takes a single assignment expression and for-in a full one: `for (x of a, b)` fails
      // at the comma, while `for (x in a, b)` is accepted.
      s->right = JS_TRY(parse_assignment_expression());
      JS_CHECK(expect(TokenKind::RParen, "')' after the for-of iterable"));
      s->body = JS_TRY(parse_single_statement(false, true));
      s->span = span_from(start);
      return s;
    }
    auto* s = make<ForInStmt>(cur_.span);
    s->left = left;
    s->var_kind = declaration ? kind : std::nullopt;
    s->right = JS_TRY(parse_expression());
    JS_CHECK(expect(TokenKind::RParen, "')' after the for-in object"));
    s->body = JS_TRY(parse_single_statement(false, true));
    s->span = span_from(start);
    return s;
  }
  if (is_await) return fail("'for await' requires an 'of' iterator");
  if (declaration) {
    // Makes up for the test that parse_variable_declaration() skips in a for head: `for (const
    // x;;)` and `for (let [a];;)` fail here.
    for (const auto& d : init->declarators) {
      bool needs = init->var_kind != VarKind::Var && init->var_kind != VarKind::Let;
      if (!d.init && (needs || d.target->kind != Pattern::Kind::Identifier)) return fail("missing initializer in declaration");
    }
  }
  auto* s = make<ForStmt>(cur_.span);
  s->init = std::move(init);
  JS_CHECK(expect(TokenKind::Semicolon, "';' after for-initializer"));
  // An empty clause leaves the field unset; the same goes for the update clause.
  if (!at(TokenKind::Semicolon)) s->test = JS_TRY(parse_expression());
  JS_CHECK(expect(TokenKind::Semicolon, "';' after for-condition"));
  if (!at(TokenKind::RParen)) s->update = JS_TRY(parse_expression());
  JS_CHECK(expect(TokenKind::RParen, "')'"));
  s->body = JS_TRY(parse_single_statement(false, true));
  s->span = span_from(start);
  return s;
}

// Judges an expression already parsed as the first clause, when the following keyword shows that
// it is an assignment target. cur_ is still on that keyword.
PResult<void> Parser::check_for_target(Expr* target, bool plain_of) {
  // The left side of an in or of head is a left-hand-side expression that
  // can be assigned to. Errors point at the `in` or `of` keyword.
  bool parenthesised = parenthesised_exprs_.count(target) > 0;
  switch (target->kind) {
    case ExprKind::Object:
    case ExprKind::Array: {
      // A literal in parentheses is a value, not a pattern.
      if (parenthesised) return fail("invalid assignment target");
      auto& pend = pending_cover_errors_;
      // Errors noted inside this literal held only for its reading as a value, e.g. `{a = 1}`.
      // They are removed from the back of the list until one lies outside the literal's span, so
      // errors from earlier code are kept.
      while (!pend.empty() && pend.back().span.start >= target->span.start && pend.back().span.end <= target->span.end)
        pend.pop_back();
      return validate_assignment_pattern(target);
    }
    // The length test limits the ban to a plainly written `async`, five characters long; a
    // spelling with an escape takes more. `for await (async of a)` and `for ((async) of a)` are
    // allowed.
    case ExprKind::Identifier:
      // `for (async of` would read like an async arrow's start.
      if (plain_of && !parenthesised && target->as<IdentifierExpr>().name == "async" &&
          target->span.end - target->span.start == 5)
        return fail("'for (async of' is not allowed");
      if (strict_code() && (target->as<IdentifierExpr>().name == "eval" || target->as<IdentifierExpr>().name == "arguments"))
        return fail("'eval' and 'arguments' may not be assigned in strict mode");
      return {};
    case ExprKind::Member:
      // An optional chain is never a target; one in parentheses is an object.
      if (in_optional_chain(target)) return fail("invalid assignment target");
      return {};
    default: return fail("invalid assignment target");
  }
}

PResult<Stmt*> Parser::parse_switch_statement() {
  uint32_t start = cur_.span.start;
  JS_CHECK(advance());
  JS_CHECK(expect(TokenKind::LParen, "'(' after 'switch'"));
  auto* s = make<SwitchStmt>(cur_.span);
  s->discriminant = JS_TRY(parse_expression());
  JS_CHECK(expect(TokenKind::RParen, "')' after the switch discriminant"));
  JS_CHECK(expect(TokenKind::LBrace, "'{' to open the switch body"));
  // All clauses share one level, and `using` may stand directly in a case.
  ++block_depth_;
  struct BlockLeave {
    uint32_t& d;
    ~BlockLeave() { --d; }
  } block_leave{block_depth_};
  bool seen_default = false;
  // Needs no test for Eof: it is neither `case` nor `default`, so the last branch returns an error
  // and the loop cannot spin.
  while (!at(TokenKind::RBrace)) {
    SwitchCase c;
    uint32_t cstart = cur_.span.start;
    if (at(Keyword::Case)) {
      JS_CHECK(advance());
      c.test = JS_TRY(parse_expression());
      JS_CHECK(expect(TokenKind::Colon, "':' after a case label"));
    } else if (at(Keyword::Default)) {
      if (seen_default) return fail("more than one default clause in switch statement");
      seen_default = true;
      JS_CHECK(advance());
      JS_CHECK(expect(TokenKind::Colon, "':' after 'default'"));
    } else {
      return fail("expected 'case' or 'default' in switch body");
    }
    // A clause runs up to the next label or the closing brace, and may be empty, as in `case 1:
    // case 2: x;`.
    while (!at(TokenKind::RBrace) && !at(Keyword::Case) && !at(Keyword::Default) && !at(TokenKind::Eof))
      c.body.push_back(JS_TRY(parse_statement()));
    c.span = span_from(cstart);
    s->cases.push_back(std::move(c));
  }
  JS_CHECK(expect(TokenKind::RBrace, "'}' to close the switch body"));
  s->span = span_from(start);
  return s;
}

PResult<Stmt*> Parser::parse_try_statement() {
  uint32_t start = cur_.span.start;
  JS_CHECK(advance());
  auto* s = make<TryStmt>(cur_.span);
  // Yields the bare statement list and not a BlockStmt, as the three parts of a TryStmt are stored
  // that way.
  auto block = [&]() -> PResult<std::vector<Stmt*>> {
    JS_CHECK(expect(TokenKind::LBrace, "'{'"));
    std::vector<Stmt*> body;
    while (!at(TokenKind::RBrace) && !at(TokenKind::Eof)) body.push_back(JS_TRY(parse_statement()));
    JS_CHECK(expect(TokenKind::RBrace, "'}'"));
    return body;
  };
  s->block = JS_TRY(block());
  if (at(Keyword::Catch)) {
    JS_CHECK(advance());
    // The parameter is optional: `catch { }` leaves param unset.
    if (at(TokenKind::LParen)) {
      JS_CHECK(advance());
      s->param = JS_TRY(parse_binding_target());
      JS_CHECK(expect(TokenKind::RParen, "')' after the catch parameter"));
    }
    s->handler = JS_TRY(block());
  }
  if (at(Keyword::Finally)) {
    JS_CHECK(advance());
    s->finalizer = JS_TRY(block());
  }
  // Tests whether the parts are present, not whether they contain anything, so an empty `catch {}`
  // is enough.
  if (!s->handler && !s->finalizer) return fail("'try' requires a 'catch' or 'finally' block");
  s->span = span_from(start);
  return s;
}

PResult<Stmt*> Parser::parse_class_declaration() {
  Span class_span = cur_.span;
  JS_CHECK(advance());
  std::string name;
  {
    // A class name follows strict rules even in sloppy code, so `class let {}` is refused. The
    // flag is put back by hand before the result is examined, so the error path restores it as
    // well.
    bool saved = strict_;
    strict_ = true;
    auto r = parse_binding_identifier("a class name", true);
    strict_ = saved;
    if (!r) return std::unexpected(r.error());
    name = std::move(*r);
  }
  // Covers the heritage expression and the body; the flags of the surrounding code return when
  // this method ends.
  FlagSaver saver(*this);
  in_class_body_ = true;
  strict_ = true;
  auto* s = make<ClassDeclarationStmt>(class_span);
  s->class_def = JS_TRY(parse_class(std::move(name), class_span));
  return s;
}

// ---- functions ------------------------------------------------------------

PResult<std::pair<std::vector<Stmt*>, bool>> Parser::parse_function_body() {
  // Follows the same prologue rules as parse_program(), and the bool tells whether the body has
  // its own 'use strict'. strict_ is left set on return, because parse_function_rest() still reads
  // it; the caller's FlagSaver undoes it.
  JS_CHECK(expect(TokenKind::LBrace, "'{' before function body"));
  std::vector<Stmt*> body;
  bool prologue = true, has_use_strict = false;
  // As in a program, an octal escape becomes an error only if 'use strict' follows it in the
  // prologue.
  std::optional<Span> octal_directive;
  while (!at(TokenKind::RBrace) && !at(TokenKind::Eof)) {
    Directive d = prologue ? use_strict_directive() : Directive::None;
    if (d != Directive::None && cur_.legacy_octal && !octal_directive) octal_directive = cur_.span;
    Stmt* s = JS_TRY(parse_statement());
    if (prologue) {
      bool is_directive = d != Directive::None && s->kind == StmtKind::Expression &&
                          s->as<ExpressionStmt>().expr->kind == ExprKind::String;
      if (!is_directive) {
        prologue = false;
      } else if (d == Directive::UseStrict) {
        if (octal_directive) return fail_at(*octal_directive, "legacy octal escape sequences are not allowed in strict mode");
        strict_ = true;
        has_use_strict = true;
      }
    }
    body.push_back(s);
  }
  JS_CHECK(expect(TokenKind::RBrace, "'}' after function body"));
  return std::pair{std::move(body), has_use_strict};
}

namespace {
// Simple means plain names only, without defaults, rest or destructuring. An empty list counts as
// simple.
bool is_simple(const std::vector<BindingElement>& ps) {
  for (const auto& p : ps)
    if (p.is_rest || p.default_value || p.pattern->kind != Pattern::Kind::Identifier) return false;
  return true;
}
}  // namespace

// Parses parameters and body under the function's own flags, then applies the rules that depend on
// both. The checks come after the body because its directive can make the function strict.
// unique_params forbids duplicate names whatever the mode; class members pass it.
PResult<FunctionParts> Parser::parse_function_rest(bool is_generator, bool is_async, bool unique_params) {
  FlagSaver saver(*this);
  // The flags are replaced, not combined with the outer ones: a plain function inside an async one
  // treats `await` as a name again.
  in_generator_ = is_generator;
  in_async_ = is_async;
  strict_ = strict_ || in_class_body_;
  ++block_depth_;
  struct BlockLeave {
    uint32_t& d;
    ~BlockLeave() { --d; }
  } block_leave{block_depth_};
  FunctionParts parts;
  parts.params = JS_TRY(parse_formal_parameters());
  // The parameters were read with the function's own flags, so in a generator `function* g(a =
  // yield) {}` parses as a yield expression and has to be refused afterwards.
  for (const auto& p : parts.params) {
    const char* found = find_yield_or_await_in_pattern(p.pattern);
    if (!found && p.default_value) found = find_yield_or_await(p.default_value);
    if (found) return fail(fmt::format("a function's own parameters may not contain {}", found));
  }
  auto [body, use_strict] = JS_TRY(parse_function_body());
  parts.body = std::move(body);
  bool simple = is_simple(parts.params);
  // Duplicates are tolerated only in sloppy functions with a simple list, such as `function f(a,
  // a) {}`. strict_ already reflects the body's directive here.
  if (!simple || strict_ || unique_params) {
    std::vector<const std::string*> names;
    for (const auto& p : parts.params) pattern_bound_names(p.pattern, names);
    std::unordered_set<std::string_view> seen;
    for (const auto* n : names)
      if (!seen.insert(*n).second) return fail("duplicate parameter name is not allowed here");
  }
  // For example, `function f(a = 1) { "use strict"; }` fails although both parts are valid alone.
  if (!simple && use_strict) return fail("'use strict' is not allowed in a function with a non-simple parameter list");
  if (strict_) {
    // Parameters read before a body's own directive still obey strict rules.
    std::vector<const std::string*> names;
    for (const auto& p : parts.params) pattern_bound_names(p.pattern, names);
    for (const auto* n : names) {
      if (*n == "eval" || *n == "arguments") return fail(fmt::format("'{}' may not be used as a binding name in strict mode", *n));
      auto k = classify_keyword(*n);
      if (k && (is_strict_reserved(*k) || *k == Keyword::Yield || *k == Keyword::Let))
        return fail(fmt::format("'{}' is a reserved word in strict mode", *n));
    }
  }
  // Must be copied before returning, since the FlagSaver then restores the outer value.
  parts.is_strict = strict_;
  return parts;
}

// A trailing comma is accepted, because the loop tests for ')' again after each comma: `(a, b,)`
// gives two parameters.
PResult<std::vector<BindingElement>> Parser::parse_formal_parameters() {
  JS_CHECK(expect(TokenKind::LParen, "'(' before parameters"));
  std::vector<BindingElement> params;
  while (!at(TokenKind::RParen)) {
    BindingElement b;
    if (at(TokenKind::Ellipsis)) {
      JS_CHECK(advance());
      b.pattern = JS_TRY(parse_binding_target());
      b.is_rest = true;
      params.push_back(b);
      // A rest parameter has to be last, so neither a comma nor a default is looked for; `(...a,
      // b)` fails at the comma.
      break;
    }
    b.pattern = JS_TRY(parse_binding_target());
    if (at(TokenKind::Assign)) {
      JS_CHECK(advance());
      b.default_value = JS_TRY(parse_assignment_expression());
    }
    params.push_back(b);
    if (!at(TokenKind::Comma)) break;
    JS_CHECK(advance());
  }
  JS_CHECK(expect(TokenKind::RParen, "')' after parameters"));
  return params;
}

// ---- patterns -------------------------------------------------------------

PResult<Pattern*> Parser::parse_binding_target() {
  // Reads one binding, either a nested pattern or a name. Nested patterns recurse through this
  // method.
  if (at(TokenKind::LBrace)) return parse_object_pattern();
  if (at(TokenKind::LBracket)) return parse_array_pattern();
  // The kind is not set here or for shorthand targets, so a new Pattern has to start out as
  // Identifier; is_simple() and pattern_bound_names() depend on it.
  auto* p = arena_->make<Pattern>();
  p->name = JS_TRY(parse_binding_identifier("an identifier in declaration", true));
  return p;
}

PResult<Pattern*> Parser::parse_object_pattern() {
  // Patterns nest without passing through the statement or expression parsers, so they count their
  // own levels.
  JS_CHECK(enter_expression());
  DepthLeave leave{*this};
  JS_CHECK(expect(TokenKind::LBrace, "'{' to open an object pattern"));
  auto* p = arena_->make<Pattern>();
  p->kind = Pattern::Kind::Object;
  while (!at(TokenKind::RBrace) && !at(TokenKind::Eof)) {
    if (at(TokenKind::Ellipsis)) {
      JS_CHECK(advance());
      // The rest of an object pattern can only be a name, and it ends the list: `{...a, b}` fails
      // at the comma.
      p->object_rest = JS_TRY(parse_binding_identifier("a rest binding name", true));
      break;
    }
    PatternProperty prop;
    // Set only for keys that could also be a variable name. Computed, string and number keys leave
    // it empty and therefore need a colon and a target.
    std::optional<std::string> shorthand;
    if (at(TokenKind::LBracket)) {
      JS_CHECK(advance());
      prop.key.kind = PropName::Kind::Computed;
      prop.key.computed = JS_TRY(parse_assignment_expression());
      JS_CHECK(expect(TokenKind::RBracket, "']' in a computed pattern key"));
    } else if (at(TokenKind::Identifier)) {
      prop.key.text = cur_.token.text;
      shorthand = prop.key.text;
      JS_CHECK(advance());
    } else if (at(TokenKind::Keyword)) {
      // Reserved words are fine as keys, as in `{ if: a }`. Only if no colon follows is the word
      // checked as a name.
      prop.key.text = std::string(keyword_text(cur_.token.keyword));
      shorthand = prop.key.text;
      JS_CHECK(advance());
    } else if (!JS_TRY(parse_literal_key(prop.key))) {
      return fail("expected a property name in the object pattern");
    }
    if (at(TokenKind::Colon)) {
      JS_CHECK(advance());
      prop.target = JS_TRY(parse_binding_target());
    } else {
      if (!shorthand) return fail("this object-pattern key requires ': target'");
      JS_CHECK(check_identifier_reference(*shorthand));
      if (strict_code() && (*shorthand == "eval" || *shorthand == "arguments"))
        return fail(fmt::format("'{}' may not be used as a binding name in strict mode", *shorthand));
      auto* t = arena_->make<Pattern>();
      t->name = *shorthand;
      prop.target = t;
    }
    // A default may follow both forms: `{a = 1}` and `{a: b = 1}`.
    if (at(TokenKind::Assign)) {
      JS_CHECK(advance());
      prop.default_value = JS_TRY(parse_assignment_expression());
    }
    p->properties.push_back(std::move(prop));
    if (!at(TokenKind::Comma)) break;
    JS_CHECK(advance());
  }
  JS_CHECK(expect(TokenKind::RBrace, "'}' to close an object pattern"));
  return p;
}

PResult<Pattern*> Parser::parse_array_pattern() {
  JS_CHECK(enter_expression());
  DepthLeave leave{*this};
  JS_CHECK(expect(TokenKind::LBracket, "'[' to open an array pattern"));
  auto* p = arena_->make<Pattern>();
  p->kind = Pattern::Kind::Array;
  for (;;) {
    // A comma where an element could start marks a hole. `[a,,b]` yields a, a hole and b, since
    // the first comma is consumed after a; `[a,]` yields just a, and `[,]` one hole.
    while (at(TokenKind::Comma)) {
      p->elements.push_back(std::nullopt);
      JS_CHECK(advance());
    }
    if (at(TokenKind::RBracket)) break;
    if (at(TokenKind::Ellipsis)) {
      JS_CHECK(advance());
      p->rest = JS_TRY(parse_binding_target());
      // Nothing may follow the rest element, so `[...a,]` fails at the comma.
      break;
    }
    PatternElement el;
    el.target = JS_TRY(parse_binding_target());
    if (at(TokenKind::Assign)) {
      JS_CHECK(advance());
      el.default_value = JS_TRY(parse_assignment_expression());
    }
    p->elements.push_back(el);
    if (!at(TokenKind::Comma)) break;
    JS_CHECK(advance());
  }
  JS_CHECK(expect(TokenKind::RBracket, "']' to close an array pattern"));
  return p;
}

// Appends pointers to strings owned by the pattern, so they are valid only as long as the arena.
// Duplicates are kept, which the callers' uniqueness checks need.
void Parser::pattern_bound_names(const Pattern* p, std::vector<const std::string*>& out) {
  // Depth-first in source order; an object pattern's rest name comes last.
  struct Item {
    const Pattern* p;
    const std::string* name;
  };
  // An explicit stack replaces recursion. An entry is either a pattern to expand or a finished
  // name, which is how an object's rest, a string without a pattern, takes its turn.
  std::vector<Item> stack{{p, nullptr}};
  while (!stack.empty()) {
    Item it = stack.back();
    stack.pop_back();
    if (it.name) {
      out.push_back(it.name);
      continue;
    }
    const Pattern* q = it.p;
    switch (q->kind) {
      case Pattern::Kind::Identifier: out.push_back(&q->name); break;
      case Pattern::Kind::Array:
        // Pushed in reverse because the stack pops from the end: for `[a, {b}, ...c]` the rest
        // goes in first and comes out last, giving a, b, c.
        if (q->rest) stack.push_back({q->rest, nullptr});
        for (auto e = q->elements.rbegin(); e != q->elements.rend(); ++e)
          if (*e) stack.push_back({(*e)->target, nullptr});
        break;
      case Pattern::Kind::Object:
        if (q->object_rest) stack.push_back({nullptr, &*q->object_rest});
        for (auto e = q->properties.rbegin(); e != q->properties.rend(); ++e) stack.push_back({e->target, nullptr});
        break;
    }
  }
}

// Checks whether a literal that was parsed as an expression can be read as a destructuring target.
// It alternates with validate_assignment_target() to go down through nested literals, and changes
// nothing in the tree.
PResult<void> Parser::validate_assignment_pattern(Expr* e) {
  if (parenthesised_exprs_.count(e)) return fail("invalid assignment target in a destructuring pattern");
  if (e->kind == ExprKind::Array) {
    // A comma after a spread, as in `[...a,]`, is harmless in a value and leaves no element
    // behind, so it is looked up by the literal's span.
    if (spread_comma_spans_.count(span_key(e->span)))
      return fail("an elision may not follow a rest element in an assignment pattern");
    auto& els = e->as<ArrayExpr>().elements;
    for (size_t i = 0; i < els.size(); ++i) {
      Expr* el = els[i];
      // A null element is a hole and simply skips a value.
      if (!el) continue;
      if (el->kind == ExprKind::Spread) {
        if (i + 1 != els.size()) return fail("a rest element must be last in an assignment pattern");
        JS_CHECK(validate_assignment_target(el->as<SpreadExpr>().operand));
      } else if (el->kind == ExprKind::Assign && el->as<AssignExpr>().op == AssignOp::Assign && !parenthesised_exprs_.count(el)) {
        // For `a = 1` the left side is the target and the right side its default. A parenthesised
        // `(a = 1)` or an `a += 1` is no default and is refused by the branch below.
        JS_CHECK(validate_assignment_target(el->as<AssignExpr>().target));
      } else {
        JS_CHECK(validate_assignment_target(el));
      }
    }
    return {};
  }
  if (e->kind == ExprKind::Object) {
    if (spread_comma_spans_.count(span_key(e->span))) return fail("a rest property must be last in an assignment pattern");
    auto& props = e->as<ObjectExpr>().props;
    for (size_t i = 0; i < props.size(); ++i) {
      auto& p = props[i];
      switch (p.kind) {
        case ObjectProp::Kind::KeyValue:
          if (p.value->kind == ExprKind::Assign && p.value->as<AssignExpr>().op == AssignOp::Assign &&
              !parenthesised_exprs_.count(p.value))
            JS_CHECK(validate_assignment_target(p.value->as<AssignExpr>().target));
          else
            JS_CHECK(validate_assignment_target(p.value));
          break;
        case ObjectProp::Kind::Spread:
          // The same comma check was made above by span; this one catches a property after the
          // spread. The target may not be a pattern here, unlike in an array, where `[...[a]]` is
          // valid.
          if (i + 1 != props.size()) return fail("a rest property must be last in an assignment pattern");
          if (p.value->kind == ExprKind::Object || p.value->kind == ExprKind::Array)
            return fail("a `...` rest target may not be a destructuring pattern");
          JS_CHECK(validate_assignment_target(p.value));
          break;
        // `{ get a() {} }` has a meaning only as a value.
        case ObjectProp::Kind::Accessor: return fail("invalid property in an assignment pattern");
      }
    }
    return {};
  }
  return validate_assignment_target(e);
}

// Accepts names, member accesses and nested literals. Parentheses around a name or member do no
// harm, so `[(a)] = b` passes, while a parenthesised literal is refused by
// validate_assignment_pattern().
PResult<void> Parser::validate_assignment_target(Expr* e) {
  switch (e->kind) {
    case ExprKind::Object:
    case ExprKind::Array: return validate_assignment_pattern(e);
    case ExprKind::Identifier: {
      const auto& n = e->as<IdentifierExpr>().name;
      if (strict_code() && (n == "eval" || n == "arguments"))
        return fail("'eval' and 'arguments' may not be assigned in strict mode");
      return {};
    }
    case ExprKind::Member:
      if (in_optional_chain(e)) return fail("invalid assignment target in a destructuring pattern");
      return {};
    default: return fail("invalid assignment target in a destructuring pattern");
  }
}

// ---- classes --------------------------------------------------------------

PResult<PropName> Parser::parse_class_member_name() {
  PropName key;
  if (at(TokenKind::LBracket)) {
    JS_CHECK(advance());
    key.kind = PropName::Kind::Computed;
    // Computed keys are ordinary expressions.
    key.computed = JS_TRY(parse_assignment_expression());
    JS_CHECK(expect(TokenKind::RBracket, "']' in a computed method name"));
  } else if (at(TokenKind::Identifier)) {
    key.text = cur_.token.text;
    JS_CHECK(advance());
  } else if (at(TokenKind::Keyword)) {
    key.text = std::string(keyword_text(cur_.token.keyword));
    // Every keyword may name a member, including reserved ones, as in `if() {}`.
    JS_CHECK(advance());
  } else if (JS_TRY(parse_literal_key(key))) {
    // string or number key
  } else if (at(TokenKind::PrivateName)) {
    key.kind = PropName::Kind::Private;
    key.text = cur_.token.text;
    JS_CHECK(advance());
  } else {
    return fail("expected a method name in class body");
  }
  return key;
}

PResult<void> Parser::check_accessor_arity(bool is_getter, const std::vector<BindingElement>& params) {
  // A getter takes no parameter, a setter exactly one that is not a rest.
  if (is_getter && !params.empty()) return fail("a getter must not have parameters");
  // A default does not count against a setter: `set a(b = 1) {}` has one parameter and passes.
  if (!is_getter && (params.size() != 1 || params[0].is_rest)) return fail("a setter must have exactly one parameter");
  return {};
}

// Expects cur_ right after the class name, on `extends` or '{', and strict_ and in_class_body_
// already set by the caller. It parses the members one by one; each is a static block, accessor,
// method or field.
PResult<ClassDef> Parser::parse_class(std::optional<std::string> name, Span class_span) {
  ClassDef def;
  def.name = std::move(name);
  if (at(Keyword::Extends)) {
    JS_CHECK(advance());
    // Only a left-hand-side expression is allowed here, so `class A extends b + c {}` fails at the
    // plus sign.
    def.superclass = JS_TRY(parse_left_hand_side());
  }
  JS_CHECK(expect(TokenKind::LBrace, "'{' to open a class body"));
  while (!at(TokenKind::RBrace) && !at(TokenKind::Eof)) {
    if (JS_TRY(eat(TokenKind::Semicolon))) continue;
    ClassMember m;
    // Taken before any modifier, so the member's span includes `static`, `async`, `get` and the
    // like.
    const uint32_t element_start = cur_.span.start;
    // `static` is a modifier unless it names the element itself.
    if (at(Keyword::Static)) {
      auto n = JS_TRY(peek_token());
      // In `static() {}`, `static = 1`, `static;` and a `static` just before the closing brace,
      // the word is the member's own name, and it is then read as a key like any other.
      if (!(n.token.is(TokenKind::LParen) || n.token.is(TokenKind::Assign) || n.token.is(TokenKind::Semicolon) ||
            n.token.is(TokenKind::RBrace))) {
        JS_CHECK(advance());
        m.is_static = true;
        if (at(TokenKind::LBrace)) {
          m.kind = ClassMember::Kind::StaticBlock;
          // A static block does not inherit the generator or async state of the function around
          // the class. The saver goes out of scope at the `continue`, so the next member sees the
          // outer flags again.
          FlagSaver saver(*this);
          in_generator_ = false;
          in_async_ = false;
          // `using` declarations may stand directly in a static block.
          ++block_depth_;
          struct BlockLeave {
            uint32_t& d;
            ~BlockLeave() { --d; }
          } block_leave{block_depth_};
          auto [body, us] = JS_TRY(parse_function_body());
          (void)us;
          m.body = std::move(body);
          m.span = span_from(element_start);
          def.members.push_back(std::move(m));
          continue;
        }
      }
    }
    bool is_accessor = false, is_getter = false;
    if (is_accessor_prefix(true)) {
      is_accessor = true;
      is_getter = at(Keyword::Get);
      JS_CHECK(advance());
    } else {
      // Needs a closer look because `async` can be the member's name too, as in `async() {}`.
      if (at(Keyword::Async) && JS_TRY(is_async_method_prefix(true))) {
        JS_CHECK(advance());
        m.is_async = true;
      }
      if (JS_TRY(eat(TokenKind::Star))) m.is_generator = true;
      else if (m.is_async && is_accessor_prefix(true)) return fail("a getter or setter may not be async");
    }
    // Lies behind the modifiers: an accessor's FunctionExpr starts at its key, while the member
    // itself starts at element_start.
    uint32_t mstart = cur_.span.start;
    m.key = JS_TRY(parse_class_member_name());
    if (is_accessor) {
      m.kind = ClassMember::Kind::Accessor;
      m.is_getter = is_getter;
      FunctionParts parts = JS_TRY(parse_function_rest(false, false, true));
      // Runs after the whole function has been read, because the parameter count is known only
      // then.
      JS_CHECK(check_accessor_arity(is_getter, parts.params));
      auto* f = make<FunctionExpr>(span_from(mstart));
      f->fkind = FunctionKind::Method;
      f->params = std::move(parts.params);
      f->body = std::move(parts.body);
      f->is_strict = parts.is_strict;
      // An accessor keeps its function as an expression in value, whereas a method stores
      // parameters and body in the member itself.
      m.value = f;
    } else if (at(TokenKind::LParen)) {
      m.kind = ClassMember::Kind::Method;
      FunctionParts parts = JS_TRY(parse_function_rest(m.is_generator, m.is_async, true));
      m.params = std::move(parts.params);
      m.body = std::move(parts.body);
    } else {
      // Without '(' the member can only be a field, and a field cannot take `async` or `*`.
      if (m.is_async || m.is_generator) return fail("a method requires a parameter list");
      m.kind = ClassMember::Kind::Field;
      if (at(TokenKind::Assign)) {
        JS_CHECK(advance());
        // Limits the reset to the initialiser, where `yield` and `await` of the enclosing function
        // do not apply. A computed key has been parsed before this, still under the outer flags.
        FlagSaver saver(*this);
        in_generator_ = false;
        in_async_ = false;
        m.value = JS_TRY(parse_assignment_expression());
      }
      // The usual insertion rules hold for fields: two of them on separate lines need no
      // semicolon, but `a = 1 b = 2` on one line fails at b.
      JS_CHECK(consume_semicolon());
    }
    m.span = span_from(element_start);
    def.members.push_back(std::move(m));
  }
  JS_CHECK(expect(TokenKind::RBrace, "'}' to close a class body"));
  // Starts at the `class` keyword, which the caller consumed and passed in as class_span.
  def.span = span_from(class_span.start);
  return def;
}

}  // namespace parser_detail
}  // namespace js
