// The JavaScript lexer: code points in, tokens out, on demand.
#pragma once

#include <cstdint>
#include <expected>
#include <memory>
#include <string_view>
#include <vector>

#include "js/token.hpp"

namespace js {

// The code points of a UTF-8 text, one per character (invalid sequences
// become U+FFFD).
std::vector<uint32_t> collect_code_points(std::string_view utf8);

// A lexer over a shared, immutable code-point array. Copying one is cheap
// (the source is shared), which is how the parser looks ahead.
class Lexer {
 public:
  explicit Lexer(std::string_view utf8);
  explicit Lexer(std::shared_ptr<const std::vector<uint32_t>> source);

  // Skips white space and comments and scans one token. At the end of the
  // source it returns Eof, repeatedly.
  std::expected<LexedToken, SyntaxError> next_token();

  // Right after the `}` that closes a template substitution: scans the next
  // template piece (TemplateMiddle or TemplateTail).
  std::expected<LexedToken, SyntaxError> continue_template();

  // Re-reads the token that started at `start` as a regular-expression
  // literal (the parser is at an operand) or as the punctuator `/` or `/=`
  // (the parser is after an operand). `newline_before` is carried over.
  std::expected<LexedToken, SyntaxError> rescan_as_regex(const LexedToken& tok);
  LexedToken rescan_as_division(const LexedToken& tok);

  size_t pos() const { return pos_; }
  size_t length() const { return len_; }
  const std::vector<uint32_t>& source() const { return *source_; }
  const std::shared_ptr<const std::vector<uint32_t>>& shared_source() const { return source_; }

 private:
  uint32_t at(size_t i) const { return i < len_ ? (*source_)[i] : 0xFFFFFFFFu; }
  SyntaxError error(size_t start, size_t end, std::string message) const;
  bool regex_allowed() const;
  void remember(const Token& t);

  std::expected<void, SyntaxError> skip_trivia(bool& newline);
  std::expected<Token, SyntaxError> scan_identifier_or_keyword();
  std::expected<std::string, SyntaxError> scan_identifier_name(bool& had_escape);
  std::expected<Token, SyntaxError> scan_number();
  std::expected<Token, SyntaxError> scan_string(uint32_t quote);
  std::expected<Token, SyntaxError> scan_template_piece(bool from_backquote);
  std::expected<Token, SyntaxError> scan_regex();
  std::expected<Token, SyntaxError> scan_punctuator();
  // One escape after a backslash at `pos_ - 1`; appends to `out`.
  std::expected<void, SyntaxError> scan_escape(std::string& out, bool in_template);
  std::expected<uint32_t, SyntaxError> scan_unicode_escape_value(size_t backslash);
  std::expected<uint32_t, SyntaxError> scan_hex_digits(size_t backslash, int count);

  std::shared_ptr<const std::vector<uint32_t>> source_;
  size_t len_ = 0;
  size_t pos_ = 0;
  bool has_prev_ = false;
  TokenKind prev_kind_ = TokenKind::Eof;
  Keyword prev_keyword_ = Keyword::Await;
  bool legacy_octal_ = false;
};

// Character classes of the lexer.
bool is_js_whitespace(uint32_t c);
bool is_line_terminator(uint32_t c);
bool is_id_start(uint32_t c);
bool is_id_part(uint32_t c);

}  // namespace js
