// Tokens of the JavaScript lexer: kinds, keywords, and the record one lexer
// step delivers. Also the front end's syntax error.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "js/span.hpp"

namespace js {

// A syntax error: a fixed English message and the code-point span it concerns.
struct SyntaxError {
  std::string message;
  Span span;
  friend bool operator==(const SyntaxError&, const SyntaxError&) = default;
};

// Token kinds, numbered; the sixteen assignment punctuators are consecutive in
// the order of AssignOp, starting at Assign.
enum class TokenKind : uint8_t {
  Identifier = 0,
  PrivateName,
  Keyword,
  Number,
  BigInt,
  String,
  RegExp,
  NoSubstitutionTemplate,
  TemplateHead,
  TemplateMiddle,
  TemplateTail,
  LBrace = 11,      // {
  RBrace,           // }
  LParen,           // (
  RParen,           // )
  LBracket,         // [
  RBracket,         // ]
  Dot,              // .
  Ellipsis,         // ...
  Semicolon,        // ;
  Comma,            // ,
  Question,         // ?
  QuestionDot,      // ?.
  QuestionQuestion, // ??
  Colon,            // :
  Arrow,            // =>
  Lt,               // <
  Gt,               // >
  LtEq,             // <=
  GtEq,             // >=
  EqEq,             // ==
  NotEq,            // !=
  EqEqEq,           // ===
  NotEqEq,          // !==
  Plus,             // +
  Minus,            // -
  Star,             // *
  Slash,            // /
  Percent,          // %
  StarStar,         // **
  PlusPlus,         // ++
  MinusMinus,       // --
  Shl,              // <<
  Shr,              // >>
  UShr,             // >>>
  Amp,              // &
  Pipe,             // |
  Caret,            // ^
  Bang,             // !
  Tilde,            // ~
  AmpAmp,           // &&
  PipePipe,         // ||
  Assign = 52,      // =
  PlusAssign,       // +=
  MinusAssign,      // -=
  StarAssign,       // *=
  SlashAssign,      // /=
  PercentAssign,    // %=
  StarStarAssign,   // **=
  ShlAssign,        // <<=
  ShrAssign,        // >>=
  UShrAssign,       // >>>=
  AmpAssign,        // &=
  PipeAssign,       // |=
  CaretAssign,      // ^=
  AmpAmpAssign,     // &&=
  PipePipeAssign,   // ||=
  QuestionQuestionAssign = 67,  // ??=
  Eof = 68,
};

enum class Keyword : uint8_t {
  Await = 0, Break, Case, Catch, Class, Const, Continue, Debugger, Default, Delete,
  Do, Else, Enum, Export, Extends, False, Finally, For, Function, If,
  Import, In, Instanceof, New, Null, Return, Super, Switch, This, Throw,
  True, Try, Typeof, Var, Void, While, With, Yield, Let, Static,
  Implements, Interface, Package, Private, Protected, Public, As, Async, From, Get,
  Of, Set, Target, Using,
};
inline constexpr unsigned kKeywordCount = 54;

// Exact, case-sensitive match of the whole text against the 54 keywords.
std::optional<Keyword> classify_keyword(std::string_view text);
// The keyword's source spelling.
std::string_view keyword_text(Keyword k);
// The source text of a punctuator kind ("" for the other kinds).
std::string_view punctuator_text(TokenKind k);
// A short name of a token kind ("Identifier", "Eof", or the punctuator text).
std::string_view token_kind_name(TokenKind k);

// A token with its payload. The payload fields used depend on the kind:
//   Identifier, PrivateName: text = name
//   Keyword: keyword
//   Number: number
//   BigInt: text = digits ("0x…", "0o…", "0b…" prefix for radix literals)
//   String: text = value (UTF-8, escapes resolved)
//   RegExp: text = pattern, raw = flags
//   templates: text = cooked, raw = raw text; when the piece holds an escape
//     that cannot be cooked, cooked_ok is false and bad_escape says why
//     (an untagged template reports it; a tagged one gets no cooked value).
struct Token {
  TokenKind kind = TokenKind::Eof;
  Keyword keyword = Keyword::Await;
  bool cooked_ok = true;
  double number = 0;
  std::string text;
  std::string raw;
  std::optional<SyntaxError> bad_escape;

  static Token punct(TokenKind k) { Token t; t.kind = k; return t; }
  static Token kw(Keyword k) { Token t; t.kind = TokenKind::Keyword; t.keyword = k; return t; }
  bool is(TokenKind k) const { return kind == k; }
  bool is(Keyword k) const { return kind == TokenKind::Keyword && keyword == k; }
  bool is_template() const { return kind >= TokenKind::NoSubstitutionTemplate && kind <= TokenKind::TemplateTail; }
  bool is_assign_op() const { return kind >= TokenKind::Assign && kind <= TokenKind::QuestionQuestionAssign; }
};

// Kinds equal and payloads equal (strings byte for byte, numbers as floats,
// so a NaN payload never equals anything).
bool operator==(const Token& a, const Token& b);

// What one lexer step delivers.
struct LexedToken {
  Span span;
  Token token;
  bool newline_before = false;  // a line terminator precedes the token
  bool legacy_octal = false;    // 0-prefixed number, or string/template with a legacy escape
};

}  // namespace js
