/*
 * Checks how JavaScript source is split into tokens: kinds, decoded text, numeric values, spans
 * and error messages, along with the keyword and Unicode property lookups. Where a source can be
 * tokenized without grammar context, lex_all collects the tokens and the test compares them by
 * index. Error cases go through js::parse_program, which reports the message and span, and
 * templates with substitutions drive the lexer by hand. Spans count code points, while token text
 * is UTF-8. The tests share no state, so they can run in any order.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "js/lexer.hpp"
#include "js/parser.hpp"
#include "js/unicode.hpp"

namespace {

using js::TokenKind;

// Calls next_token until Eof and keeps the Eof token, so a source of n tokens gives n + 1 entries.
// An error records a test failure and returns the tokens read so far, so the result may be shorter
// than a caller expects. EXPECT is used because ASSERT needs a function returning void.
std::vector<js::LexedToken> lex_all(const std::string& src) {
  js::Lexer lx(src);
  std::vector<js::LexedToken> out;
  for (;;) {
    auto t = lx.next_token();
    EXPECT_TRUE(t.has_value()) << src << ": " << (t ? "" : t.error().message);
    if (!t) return out;
    out.push_back(*t);
    if (t->token.kind == TokenKind::Eof) return out;
  }
}

TEST(Keywords, ClassifyAndSpell) {
  // The cast relies on the keywords being numbered from 0 to kKeywordCount - 1 without gaps. Each
  // must come back as itself after a trip through its spelling.
  for (unsigned i = 0; i < js::kKeywordCount; ++i) {
    auto k = static_cast<js::Keyword>(i);
    EXPECT_EQ(js::classify_keyword(js::keyword_text(k)), k);
  }
  // Near misses by case or by an added letter, and names such as `undefined` and `eval` that
  // JavaScript treats as identifiers, must not classify as keywords.
  for (const char* w : {"Await", "awaits", "letx", "undefined", "arguments", "eval", "constructor", "accessor", ""})
    EXPECT_FALSE(js::classify_keyword(w).has_value()) << w;
}

TEST(UnicodeTables, BinaryProperties) {
  // The index is the handle has_binary_property takes, so these numbers pin the order of the
  // table. Aliases share one index, as `space` and `WSpace` do, and the match is case-sensitive.
  EXPECT_EQ(js::binary_property_index("ID_Start"), 32);
  EXPECT_EQ(js::binary_property_index("ID_Continue"), 31);
  EXPECT_EQ(js::binary_property_index("space"), 50);
  EXPECT_EQ(js::binary_property_index("WSpace"), 50);
  EXPECT_FALSE(js::binary_property_index("id_start").has_value());
  EXPECT_FALSE(js::has_binary_property(53, 'a'));
  EXPECT_TRUE(js::has_binary_property(3, 0x10FFFF));  // Any
  EXPECT_TRUE(js::has_binary_property(32, U'é'));
  EXPECT_FALSE(js::has_binary_property(32, '1'));
  EXPECT_TRUE(js::has_binary_property(31, '1'));
  EXPECT_FALSE(js::has_binary_property(32, 0x2E2F));
  // Unicode 17.0: the CJK extension block that ends at U+33479.
  EXPECT_TRUE(js::has_binary_property(32, 0x33479));
  EXPECT_FALSE(js::has_binary_property(32, 0x3347A));
}

// Every lexer message with its code-point span, reported through the parse.
TEST(LexerErrors, MessagesAndSpans) {
  struct Case {
    const char* src;
    const char* message;
    uint32_t start, end;
  };
  // The end of a span is exclusive. In the first case the quotes, the é and the plus fill code
  // points 0 to 3, so the bad character is at 4..5, though its byte offset is 5. An unterminated
  // template reports only its last piece: in "`a${b}c" that is the `c` at 6..7.
  const Case cases[] = {
      {"'\xC3\xA9'+\xC2\xA4", "unexpected character \xC2\xA4", 4, 5},
      {"a @", "unexpected character @", 2, 3},
      {"a /* x", "unterminated block comment", 2, 6},
      {"#1", "expected identifier after '#'", 0, 1},
      {"#!x\n#!y", "expected identifier after '#'", 4, 5},
      {"\\uD800x", "invalid unicode escape in identifier", 0, 6},
      {"\\u0031", "invalid identifier escape sequence", 0, 6},
      {"a\\u2E2F", "invalid identifier escape sequence", 1, 7},
      {"0x", "missing digits in numeric literal", 0, 2},
      {"0x_1", "missing digits in numeric literal", 0, 2},
      {"0x1FFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFF", "invalid numeric literal", 0, 35},
      {"0777n", "invalid octal literal", 0, 4},
      {"07e1", "invalid octal literal", 0, 2},
      {"1e+", "missing exponent digits", 0, 3},
      {"1.5n", "invalid BigInt literal", 0, 3},
      {"3in x", "identifier directly after number", 0, 1},
      {"1__0", "identifier directly after number", 0, 1},
      {"1_", "identifier directly after number", 0, 1},
      {"0_1", "identifier directly after number", 0, 1},
      {"0x1g", "identifier directly after number", 0, 3},
      {"'abc", "unterminated string literal", 0, 4},
      {"'a\nb'", "unterminated string literal", 0, 2},
      {"'\\", "unterminated escape", 1, 2},
      {"'\\xg'", "invalid hex digit", 1, 3},
      {"'\\x1", "unterminated hex escape", 1, 4},
      {"'\\u{}'", "invalid unicode escape", 1, 4},
      {"'\\u{12x}'", "invalid unicode escape", 1, 6},
      {"'\\u{110000}'", "unicode escape out of range", 1, 10},
      {"`abc", "unterminated template literal", 0, 4},
      {"`a${b}c", "unterminated template literal", 6, 7},
      {"x = /abc", "unterminated regex literal", 4, 8},
      {"x = /a[/]\n/", "unterminated regex literal", 4, 9},
  };
  for (const auto& c : cases) {
    // The parser supplies context that plain tokenizing lacks: a `/` after `=` starts a regex, and
    // the `}` of a substitution resumes the template.
    auto r = js::parse_program(c.src);
    ASSERT_FALSE(r.has_value()) << c.src;
    EXPECT_EQ(r.error().message, c.message) << c.src;
    EXPECT_EQ(r.error().span, (js::Span{c.start, c.end})) << c.src << " -> " << r.error().span.start << ".."
                                                             << r.error().span.end;
  }
}

TEST(Lexer, PunctuatorsAndSpans) {
  // `?.` before a digit is not optional chaining, so `?.5` splits into `?` and the number .5. Two
  // dots stay two tokens, while `>>>=` is taken whole. The backslash in `?\?=` stops C++ from
  // seeing a trigraph.
  auto t = lex_all("a?.5:b ..x >>>= ?\?= 'é' + x");
  std::vector<TokenKind> kinds;
  for (auto& x : t) kinds.push_back(x.token.kind);
  std::vector<TokenKind> want = {TokenKind::Identifier, TokenKind::Question, TokenKind::Number, TokenKind::Colon,
                                 TokenKind::Identifier, TokenKind::Dot, TokenKind::Dot, TokenKind::Identifier,
                                 TokenKind::UShrAssign, TokenKind::QuestionQuestionAssign, TokenKind::String,
                                 TokenKind::Plus, TokenKind::Identifier, TokenKind::Eof};
  EXPECT_EQ(kinds, want);
  EXPECT_EQ(t[12].token.kind, TokenKind::Identifier);
  EXPECT_EQ(t[12].span, (js::Span{26, 27}));  // code points, not bytes
  // The assignment punctuators are numbered in AssignOp order.
  EXPECT_EQ(static_cast<int>(TokenKind::QuestionQuestionAssign) - static_cast<int>(TokenKind::Assign), 15);
}

TEST(Lexer, IdentifiersAndEscapes) {
  // An escaped spelling of a keyword stays an Identifier with its text decoded, and only the plain
  // `if` becomes the keyword. U+200D may continue an identifier.
  auto t = lex_all("\\u0069f \\u0061wait if caf\\u{E9} x\\u200D");
  EXPECT_EQ(t[0].token.kind, TokenKind::Identifier);
  EXPECT_EQ(t[0].token.text, "if");
  EXPECT_EQ(t[1].token.kind, TokenKind::Identifier);
  EXPECT_EQ(t[1].token.text, "await");
  EXPECT_TRUE(t[2].token.is(js::Keyword::If));
  EXPECT_EQ(t[3].token.text, "caf\xC3\xA9");
  EXPECT_EQ(t[4].token.text, "x\xE2\x80\x8D");
}

TEST(Lexer, NumericLiteralForms) {
  struct Case {
    const char* src;
    double value;
    bool legacy;
  };
  // `010` is octal 8, but the 8 in `08` makes it decimal, which also allows a fraction or
  // exponent; both forms set the legacy flag. 9007199254740993 is 2^53 + 1, which a double cannot
  // hold, so it rounds to 2^53. Overflow gives infinity and underflow 0, without an error. The 32
  // hex digits round to 2^128, while LexerErrors refuses 33.
  const Case cases[] = {
      {"0", 0, false}, {"1_000_000", 1e6, false}, {"0x10", 16, false}, {"0XfF", 255, false},
      {"0o17", 15, false}, {"0b101", 5, false}, {".5", 0.5, false}, {"5.", 5, false},
      {"1e3", 1000, false}, {"1E-3", 0.001, false}, {"1_0.2_5e1_0", 10.25e10, false},
      {"010", 8, true}, {"08", 8, true}, {"08.5", 8.5, true}, {"09e1", 90, true},
      {"9007199254740993", 9007199254740992.0, false}, {"0.1", 0.1, false},
      {"1e400", INFINITY, false}, {"1e-400", 0, false},
      {"0xFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFF", 3.402823669209385e38, false},
  };
  for (const auto& c : cases) {
    auto t = lex_all(c.src);
    // lex_all may stop early on an error, so the size is checked before t[1] is read.
    ASSERT_GE(t.size(), 2u) << c.src;
    EXPECT_EQ(t[0].token.kind, TokenKind::Number) << c.src;
    EXPECT_EQ(t[0].token.number, c.value) << c.src;
    EXPECT_EQ(t[0].legacy_octal, c.legacy) << c.src;
    EXPECT_EQ(t[1].token.kind, TokenKind::Eof) << c.src;
  }
  struct Big {
    const char* src;
    const char* digits;
  };
  // The text of a BigInt loses its separators and the `n`, and its radix prefix is lower-cased,
  // while the case of the digits is kept: `0XFFn` gives `0xFF`.
  for (const Big& b : {Big{"0xFFn", "0xFF"}, Big{"0XFFn", "0xFF"}, Big{"0b1_0n", "0b10"}, Big{"12_3n", "123"}, Big{"0n", "0"}}) {
    auto t = lex_all(b.src);
    EXPECT_EQ(t[0].token.kind, TokenKind::BigInt) << b.src;
    EXPECT_EQ(t[0].token.text, b.digits) << b.src;
  }
  // `01.a` reads a property of a legacy octal 1.
  auto t = lex_all("01.a");
  // A legacy octal takes no fraction, so the dot is a token of its own, unlike in `5.` or `08.5`.
  EXPECT_EQ(t[0].token.number, 1);
  EXPECT_EQ(t[1].token.kind, TokenKind::Dot);
}

TEST(Lexer, StringValues) {
  struct Case {
    const char* src;
    // A std::string, because some expected values contain a NUL and need an explicit length.
    std::string value;
    bool legacy;
  };
  // A surrogate pair joins into one character: D83D and DE00 give U+1F600. A lone surrogate
  // becomes U+FFFD and leaves the next escape intact. `\0` is legacy only when a digit follows.
  // `\101` is octal 65, or `A`, and `\8` is just `8`. A backslash before CRLF adds nothing to the
  // value. Some expected literals are split so that a C++ hex escape does not swallow the next
  // letter.
  const Case cases[] = {
      {"'a\\u{1F600}b'", "a\xF0\x9F\x98\x80" "b", false},
      {"'\\uD83D\\uDE00'", "\xF0\x9F\x98\x80", false},
      {"'\\uD800'", "\xEF\xBF\xBD", false},
      {"'\\uD800\\u0041'", "\xEF\xBF\xBD" "A", false},
      {"'\\08'", std::string("\0" "8", 2), true},
      {"'\\0'", std::string("\0", 1), false},
      {"'\\101\\7\\8'", "A\x07" "8", true},
      {"'a\\\r\nb'", "ab", false},
      {"'\\x41\\u0042\\q'", "ABq", false},
      {"'a\xE2\x80\xA8" "b'", "a\xE2\x80\xA8" "b", false},  // U+2028 may stand in a string
  };
  for (const auto& c : cases) {
    auto t = lex_all(c.src);
    ASSERT_EQ(t[0].token.kind, TokenKind::String) << c.src;
    EXPECT_EQ(t[0].token.text, c.value) << c.src;
    EXPECT_EQ(t[0].legacy_octal, c.legacy) << c.src;
  }
}

TEST(Lexer, CommentsNewlinesAndHashbang) {
  // The line break may end the hashbang line, sit inside a block comment or follow a line comment;
  // each one sets newline_before on the next token.
  auto t = lex_all("#!/usr/bin/env x\na /* \n */ b // c\n c");
  EXPECT_EQ(t[0].token.text, "a");
  EXPECT_TRUE(t[0].newline_before);
  EXPECT_TRUE(t[1].newline_before);
  EXPECT_TRUE(t[2].newline_before);
  // No HTML-like comments: `<!--` is three punctuators.
  auto h = lex_all("a<!--b");
  EXPECT_EQ(h[1].token.kind, TokenKind::Lt);
  EXPECT_EQ(h[2].token.kind, TokenKind::Bang);
  EXPECT_EQ(h[3].token.kind, TokenKind::MinusMinus);
  // U+0085 is not white space in ECMAScript.
  auto r = js::parse_program("a\xC2\x85");
  ASSERT_FALSE(r);
  EXPECT_EQ(r.error().message, "unexpected character \xC2\x85");
}

TEST(Lexer, TemplatePieces) {
  // The caller must read the `}` with next_token and then call continue_template, which resumes
  // the text up to the next `${` or the closing backtick.
  js::Lexer lx("`a${b}c\r\nd${e}f`");
  auto head = lx.next_token();
  ASSERT_TRUE(head);
  EXPECT_EQ(head->token.kind, TokenKind::TemplateHead);
  EXPECT_EQ(head->token.text, "a");
  ASSERT_TRUE(lx.next_token());  // b
  auto rb = lx.next_token();
  EXPECT_EQ(rb->token.kind, TokenKind::RBrace);
  auto mid = lx.continue_template();
  ASSERT_TRUE(mid);
  EXPECT_EQ(mid->token.kind, TokenKind::TemplateMiddle);
  // CRLF becomes a single LF in the raw text as well as in the cooked text.
  EXPECT_EQ(mid->token.text, "c\nd");
  EXPECT_EQ(mid->token.raw, "c\nd");
  ASSERT_TRUE(lx.next_token());  // e
  ASSERT_TRUE(lx.next_token());  // }
  auto tail = lx.continue_template();
  ASSERT_TRUE(tail);
  EXPECT_EQ(tail->token.kind, TokenKind::TemplateTail);
  EXPECT_EQ(tail->token.text, "f");

  // The cooked text decodes the escapes, while raw keeps them as written. U+2028 passes through
  // both unchanged.
  auto t = lex_all("`\\u0041\\n\xE2\x80\xA8`");
  EXPECT_EQ(t[0].token.kind, TokenKind::NoSubstitutionTemplate);
  EXPECT_EQ(t[0].token.text, "A\n\xE2\x80\xA8");
  EXPECT_EQ(t[0].token.raw, "\\u0041\\n\xE2\x80\xA8");
  // An escape that cannot be cooked leaves the piece without a cooked value.
  auto bad = lex_all("`\\unicode`");
  EXPECT_FALSE(bad[0].token.cooked_ok);
  EXPECT_EQ(bad[0].token.raw, "\\unicode");
}

}  // namespace
