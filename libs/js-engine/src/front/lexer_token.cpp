/*
 * Maps keywords and punctuators between their enum values and their source text, and compares
 * tokens. classify_keyword goes from text to keyword through a length index built at compile time,
 * while keyword_text and punctuator_text go back by using the enum value as a table index. The
 * order of both tables therefore has to match the enums, or lookups give the wrong word.
 * token_kind_name falls back on punctuator_text for the kinds it does not name itself.
 */
#include <array>

#include "js/token.hpp"

namespace js {

namespace {

constexpr std::array<std::string_view, kKeywordCount> kKeywordTexts = {
    "await", "break", "case", "catch", "class", "const", "continue", "debugger", "default", "delete",
    "do", "else", "enum", "export", "extends", "false", "finally", "for", "function", "if",
    "import", "in", "instanceof", "new", "null", "return", "super", "switch", "this", "throw",
    "true", "try", "typeof", "var", "void", "while", "with", "yield", "let", "static",
    "implements", "interface", "package", "private", "protected", "public", "as", "async", "from", "get",
    "of", "set", "target", "using",
};

// Entry i belongs to the TokenKind with value i + 11. The backslash in the last entry keeps it
// from being read as a trigraph.
constexpr std::array<std::string_view, 57> kPunctuators = {
    "{", "}", "(", ")", "[", "]", ".", "...", ";", ",", "?", "?.", "??", ":", "=>",
    "<", ">", "<=", ">=", "==", "!=", "===", "!==", "+", "-", "*", "/", "%", "**",
    "++", "--", "<<", ">>", ">>>", "&", "|", "^", "!", "~", "&&", "||",
    "=", "+=", "-=", "*=", "/=", "%=", "**=", "<<=", ">>=", ">>>=", "&=", "|=", "^=", "&&=", "||=", "?\?=",
};

// Keywords grouped by the byte length of their text (2..10).
struct ByLength {
  // A row has room for 16 ids; the fullest one, length 5, holds 12. As kByLength is constexpr, a
  // 17th word of one length would stop the build.
  std::array<std::array<uint8_t, 16>, 11> ids{};
  std::array<uint8_t, 11> count{};
  constexpr ByLength() {
    for (unsigned i = 0; i < kKeywordCount; ++i) {
      auto n = kKeywordTexts[i].size();
      ids[n][count[n]++] = static_cast<uint8_t>(i);
    }
  }
};
constexpr ByLength kByLength;

}  // namespace

std::optional<Keyword> classify_keyword(std::string_view text) {
  auto n = text.size();
  if (n < 2 || n > 10) return std::nullopt;
  for (unsigned i = 0; i < kByLength.count[n]; ++i) {
    uint8_t id = kByLength.ids[n][i];
    if (kKeywordTexts[id] == text) return static_cast<Keyword>(id);
  }
  return std::nullopt;
}

std::string_view keyword_text(Keyword k) { return kKeywordTexts[static_cast<unsigned>(k)]; }

std::string_view punctuator_text(TokenKind k) {
  auto i = static_cast<unsigned>(k);
  // Values 11 to 67 are the 57 punctuators, so 11 gives "{"; other kinds get an empty view.
  if (i < 11 || i > 67) return {};
  return kPunctuators[i - 11];
}

std::string_view token_kind_name(TokenKind k) {
  switch (k) {
    case TokenKind::Identifier: return "Identifier";
    case TokenKind::PrivateName: return "PrivateName";
    case TokenKind::Keyword: return "Keyword";
    case TokenKind::Number: return "Number";
    case TokenKind::BigInt: return "BigInt";
    case TokenKind::String: return "String";
    case TokenKind::RegExp: return "RegExp";
    case TokenKind::NoSubstitutionTemplate: return "NoSubstitutionTemplate";
    case TokenKind::TemplateHead: return "TemplateHead";
    case TokenKind::TemplateMiddle: return "TemplateMiddle";
    case TokenKind::TemplateTail: return "TemplateTail";
    case TokenKind::Eof: return "Eof";
    default: return punctuator_text(k);
  }
}

bool operator==(const Token& a, const Token& b) {
  if (a.kind != b.kind) return false;
  switch (a.kind) {
    case TokenKind::Identifier:
    case TokenKind::PrivateName:
    case TokenKind::BigInt:
    case TokenKind::String: return a.text == b.text;
    case TokenKind::Keyword: return a.keyword == b.keyword;
    case TokenKind::Number: return a.number == b.number;
    case TokenKind::RegExp:
    case TokenKind::NoSubstitutionTemplate:
    case TokenKind::TemplateHead:
    case TokenKind::TemplateMiddle:
    case TokenKind::TemplateTail: return a.text == b.text && a.raw == b.raw && a.cooked_ok == b.cooked_ok;
    // Punctuators and Eof carry nothing beyond their kind.
    default: return true;
  }
}

}  // namespace js
