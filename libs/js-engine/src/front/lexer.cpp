/*
 * Turns JavaScript source text into tokens, one per call, over an array of code points, so
 * positions and spans count code points and not bytes. next_token skips whitespace and comments,
 * picks a scanner by the first character and remembers the result, because the meaning of a later
 * `/` depends on the token before it. That choice is a guess, so a caller that knows the grammar
 * can have a slash read again as a regular expression or as a division. After the `}` that closes
 * a template substitution, continue_template has to take over. The scanners share pos_, and
 * legacy_octal_ carries a finding from a scan to its token.
 */
#include "js/lexer.hpp"

#include <cmath>
#include <cstdlib>

#include "common/text.hpp"
#include "js/unicode.hpp"

namespace js {

namespace {

bool is_ascii_digit(uint32_t c) { return c >= '0' && c <= '9'; }
// Setting bit 0x20 folds upper case onto lower case. The neighbours stay out: `@` becomes the
// backquote, just below `a`, and `[` becomes `{`, just above `z`.
bool is_ascii_letter(uint32_t c) { return (c | 0x20) >= 'a' && (c | 0x20) <= 'z'; }
int hex_value(uint32_t c) {
  if (c >= '0' && c <= '9') return static_cast<int>(c - '0');
  if (c >= 'a' && c <= 'f') return static_cast<int>(c - 'a' + 10);
  if (c >= 'A' && c <= 'F') return static_cast<int>(c - 'A' + 10);
  return -1;
}
// hex_value gives -1 for a character that is no digit at all, so both bounds are needed: `9` is
// refused for radix 8 and `g` for every radix.
bool is_radix_digit(uint32_t c, int radix) {
  int v = hex_value(c);
  return v >= 0 && v < radix;
}

struct IdTables {
  uint8_t start;
  uint8_t cont;
};
// The static local makes the lookup by name happen once, on first use; later calls reuse the two
// indices.
const IdTables& id_tables() {
  static const IdTables t{*binary_property_index("ID_Start"), *binary_property_index("ID_Continue")};
  return t;
}

std::string utf8_of(uint32_t c) {
  std::string s;
  vorn::text::append_utf8(s, static_cast<char32_t>(c));
  return s;
}

}  // namespace

// Invalid UTF-8 is not an error here: it is first repaired by a lossy decode, so the loop below
// works on well-formed text. Because one entry stands for one code point, the scanners can look
// ahead by index without caring about sequence lengths.
std::vector<uint32_t> collect_code_points(std::string_view utf8) {
  std::vector<uint32_t> out;
  out.reserve(utf8.size());
  // Declared outside the `if` because `valid` may point into it until the loop ends.
  std::string lossy;
  std::string_view valid = utf8;
  if (!vorn::text::is_valid_utf8(utf8)) {
    lossy = vorn::text::decode_utf8_lossy(utf8);
    valid = lossy;
  }
  for (size_t i = 0; i < valid.size();) {
    unsigned char b = static_cast<unsigned char>(valid[i]);
    if (b < 0x80) {
      out.push_back(b);
      ++i;
    } else {
      out.push_back(static_cast<uint32_t>(vorn::text::next_code_point(valid, i)));
    }
  }
  return out;
}

// Line terminators are left out on purpose of this set: skip_trivia has to tell them apart in
// order to report a newline.
bool is_js_whitespace(uint32_t c) {
  switch (c) {
    case 0x09: case 0x0B: case 0x0C: case 0x20: case 0xA0: case 0x1680:
    case 0x202F: case 0x205F: case 0x3000: case 0xFEFF: return true;
    default: return c >= 0x2000 && c <= 0x200A;
  }
}

bool is_line_terminator(uint32_t c) { return c == 0x0A || c == 0x0D || c == 0x2028 || c == 0x2029; }

bool is_id_start(uint32_t c) {
  if (c < 0x80) return c == '$' || c == '_' || is_ascii_letter(c);
  return has_binary_property(id_tables().start, c);
}

// U+200C and U+200D are accepted after the first character of a name, while is_id_start has no
// such exception for them.
bool is_id_part(uint32_t c) {
  if (c < 0x80) return c == '$' || c == '_' || is_ascii_letter(c) || is_ascii_digit(c);
  if (c == 0x200C || c == 0x200D) return true;
  return has_binary_property(id_tables().cont, c);
}

Lexer::Lexer(std::string_view utf8)
    : Lexer(std::make_shared<const std::vector<uint32_t>>(collect_code_points(utf8))) {}

// The source is shared and const, so a copy of the pointer is enough to read the same code points.
// The pointer must not be null, and source_ must be declared before len_ in the class, since len_
// is read through it.
Lexer::Lexer(std::shared_ptr<const std::vector<uint32_t>> source)
    : source_(std::move(source)), len_(source_->size()) {}

SyntaxError Lexer::error(size_t start, size_t end, std::string message) const {
  return SyntaxError{std::move(message), Span{static_cast<uint32_t>(start), static_cast<uint32_t>(end)}};
}

// Judges from the previous token alone whether `/` can open a regular expression: after something
// that can end an operand it is taken as division, otherwise as a literal. For `)` and `}` this is
// just a guess, as in `if (x) /re/.test(y)`, where the slash after `)` does open a literal;
// rescan_as_regex exists to correct that.
bool Lexer::regex_allowed() const {
  if (!has_prev_) return true;
  switch (prev_kind_) {
    case TokenKind::Identifier: case TokenKind::PrivateName: case TokenKind::Number:
    case TokenKind::BigInt: case TokenKind::String: case TokenKind::RegExp:
    case TokenKind::NoSubstitutionTemplate: case TokenKind::TemplateTail:
    case TokenKind::RBrace: case TokenKind::RParen: case TokenKind::RBracket:
    case TokenKind::PlusPlus: case TokenKind::MinusMinus: return false;
    case TokenKind::Keyword:
      switch (prev_keyword_) {
        // These keywords are operands themselves, so a slash after them divides. After others,
        // such as `return` or `typeof`, an operand follows.
        case Keyword::This: case Keyword::Super: case Keyword::Null:
        case Keyword::True: case Keyword::False: return false;
        default: return true;
      }
    default: return true;
  }
}

// Has to run for every token handed out, rescanned ones included, or regex_allowed would judge the
// next slash by a stale token. prev_keyword_ has meaning just when the kind is Keyword.
void Lexer::remember(const Token& t) {
  has_prev_ = true;
  prev_kind_ = t.kind;
  prev_keyword_ = t.keyword;
}

// Moves pos_ to the next character that belongs to a token. `newline` is set to true but not
// cleared, so the caller must pass it in as false.
std::expected<void, SyntaxError> Lexer::skip_trivia(bool& newline) {
  // A hashbang line at the very start of the source is a comment.
  if (pos_ == 0 && at(0) == '#' && at(1) == '!') {
    while (pos_ < len_ && !is_line_terminator((*source_)[pos_])) ++pos_;
  }
  const auto& src = *source_;
  while (pos_ < len_) {
    uint32_t c = src[pos_];
    // The common ASCII blanks are compared directly; the table function is asked for characters
    // above 0x7F.
    if (c == ' ' || c == '\t' || (c > 0x7F && is_js_whitespace(c)) || c == 0x0B || c == 0x0C) {
      ++pos_;
    } else if (is_line_terminator(c)) {
      newline = true;
      ++pos_;
    } else if (c == '/' && at(pos_ + 1) == '/') {
      // The loop stops in front of the line terminator, so the next round of the outer loop sees
      // it and sets `newline`.
      pos_ += 2;
      while (pos_ < len_ && !is_line_terminator(src[pos_])) ++pos_;
    } else if (c == '/' && at(pos_ + 1) == '*') {
      size_t start = pos_;
      pos_ += 2;
      for (;;) {
        if (pos_ >= len_) return std::unexpected(error(start, len_, "unterminated block comment"));
        uint32_t d = src[pos_];
        if (d == '*' && at(pos_ + 1) == '/') {
          pos_ += 2;
          break;
        }
        // A line break inside a block comment counts as a newline before the next token, which
        // matters to automatic semicolon insertion.
        if (is_line_terminator(d)) newline = true;
        ++pos_;
      }
    } else {
      break;
    }
  }
  return {};
}

// Reads one token and packs it with its span, its newline flag and the legacy octal flag. At the
// end of the source it yields Eof with an empty span at len_, and does so again on further calls.
std::expected<LexedToken, SyntaxError> Lexer::next_token() {
  LexedToken out;
  bool newline = false;
  if (auto r = skip_trivia(newline); !r) return std::unexpected(r.error());
  out.newline_before = newline;
  // The flag belongs to one token. The number and string scanners set it, and it is copied out
  // below, so a value left over from the token before must be cleared first.
  legacy_octal_ = false;
  size_t start = pos_;
  if (pos_ >= len_) {
    out.span = Span{static_cast<uint32_t>(len_), static_cast<uint32_t>(len_)};
    out.token.kind = TokenKind::Eof;
    remember(out.token);
    return out;
  }
  uint32_t c = (*source_)[pos_];
  std::expected<Token, SyntaxError> tok;
  // A backslash counts as the start of a name just when `u` follows. This test comes before the
  // one for digits, and a `.` goes to the number scanner if a digit follows, so `.5` is one token
  // while `.x` starts with a dot.
  if (c == '$' || c == '_' || is_ascii_letter(c) || (c == '\\' && at(pos_ + 1) == 'u') ||
      (c >= 0x80 && is_id_start(c))) {
    tok = scan_identifier_or_keyword();
  } else if (is_ascii_digit(c) || (c == '.' && is_ascii_digit(at(pos_ + 1)))) {
    tok = scan_number();
  } else if (c == '"' || c == '\'') {
    tok = scan_string(c);
  } else if (c == '`') {
    ++pos_;
    tok = scan_template_piece(true);
  } else if (c == '#') {
    ++pos_;
    bool esc = false;
    // The name must follow `#` directly, so `# a` is refused. This check also ensures that the
    // scan below cannot return an empty name.
    if (!(is_id_start(at(pos_)) || (at(pos_) == '\\' && at(pos_ + 1) == 'u')))
      return std::unexpected(error(start, pos_, "expected identifier after '#'"));
    // The keyword table is not consulted, so `#class` is a valid private name. The token text
    // holds the name without the `#`.
    auto name = scan_identifier_name(esc);
    if (!name) return std::unexpected(name.error());
    Token t;
    t.kind = TokenKind::PrivateName;
    t.text = std::move(*name);
    tok = std::move(t);
  } else if (c == '/' && regex_allowed()) {
    // Where the previous token allows it, `/` starts a regular expression;
    // if no literal can be read here it is the division punctuator, and
    // the parser (which knows whether an operand is expected) re-reads it.
    tok = scan_regex();
    // The failed scan has moved pos_ to the end of the line or of the source, so it must be set
    // back. The second scan cannot fail, as a slash yields either Slash or SlashAssign.
    if (!tok) {
      pos_ = start;
      tok = scan_punctuator();
    }
  } else {
    tok = scan_punctuator();
  }
  if (!tok) return std::unexpected(tok.error());
  out.token = std::move(*tok);
  out.span = Span{static_cast<uint32_t>(start), static_cast<uint32_t>(pos_)};
  out.legacy_octal = legacy_octal_;
  remember(out.token);
  return out;
}

// Reads the template text after a substitution, up to the next `${` or the closing backquote. pos_
// must stand just behind the `}`, so no token may have been read past it. No trivia is skipped,
// because blanks and line breaks here are part of the text.
std::expected<LexedToken, SyntaxError> Lexer::continue_template() {
  LexedToken out;
  legacy_octal_ = false;
  size_t start = pos_;
  auto tok = scan_template_piece(false);
  if (!tok) return std::unexpected(tok.error());
  out.token = std::move(*tok);
  out.span = Span{static_cast<uint32_t>(start), static_cast<uint32_t>(pos_)};
  out.legacy_octal = legacy_octal_;
  remember(out.token);
  return out;
}

// Reads a slash token again as a literal, starting from its first character. For a SlashAssign
// token this puts the `=` into the pattern: `/=x/` gets the body `=x`. The newline flag is taken
// from the old token, since the trivia before it is not scanned again.
std::expected<LexedToken, SyntaxError> Lexer::rescan_as_regex(const LexedToken& tok) {
  pos_ = tok.span.start;
  auto t = scan_regex();
  if (!t) return std::unexpected(t.error());
  LexedToken out;
  out.token = std::move(*t);
  out.span = Span{tok.span.start, static_cast<uint32_t>(pos_)};
  out.newline_before = tok.newline_before;
  remember(out.token);
  return out;
}

// The reverse of rescan_as_regex: keeps just `/` or `/=` and leaves pos_ behind it, so what had
// been the pattern and flags is read again as ordinary tokens by the next call.
LexedToken Lexer::rescan_as_division(const LexedToken& tok) {
  pos_ = tok.span.start;
  LexedToken out;
  ++pos_;
  if (at(pos_) == '=') {
    ++pos_;
    out.token.kind = TokenKind::SlashAssign;
  } else {
    out.token.kind = TokenKind::Slash;
  }
  out.span = Span{tok.span.start, static_cast<uint32_t>(pos_)};
  out.newline_before = tok.newline_before;
  remember(out.token);
  return out;
}

// Reads exactly `count` digits, with `backslash` giving the start of the error span. A character
// that is no hex digit is not consumed, so pos_ still points at it after a failure.
std::expected<uint32_t, SyntaxError> Lexer::scan_hex_digits(size_t backslash, int count) {
  uint32_t v = 0;
  for (int i = 0; i < count; ++i) {
    if (pos_ >= len_) return std::unexpected(error(backslash, pos_, "unterminated hex escape"));
    int h = hex_value((*source_)[pos_]);
    if (h < 0) return std::unexpected(error(backslash, pos_, "invalid hex digit"));
    v = v * 16 + static_cast<uint32_t>(h);
    ++pos_;
  }
  return v;
}

// After `\u`: four hex digits or a braced code point.
std::expected<uint32_t, SyntaxError> Lexer::scan_unicode_escape_value(size_t backslash) {
  if (at(pos_) != '{') return scan_hex_digits(backslash, 4);
  ++pos_;
  uint32_t v = 0;
  bool any = false;
  for (;;) {
    if (pos_ >= len_) return std::unexpected(error(backslash, pos_, "invalid unicode escape"));
    uint32_t c = (*source_)[pos_];
    if (c == '}') {
      // Empty braces are refused; without `any` they would pass as code point 0.
      if (!any) return std::unexpected(error(backslash, pos_, "invalid unicode escape"));
      ++pos_;
      return v;
    }
    int h = hex_value(c);
    if (h < 0) return std::unexpected(error(backslash, pos_, "invalid unicode escape"));
    v = v * 16 + static_cast<uint32_t>(h);
    any = true;
    ++pos_;
    // Checked after each digit and not at the end, so v stays below 0x110000 before every
    // multiplication and cannot overflow, however many leading zeros or digits are given.
    if (v >= 0x110000) return std::unexpected(error(backslash, pos_, "unicode escape out of range"));
  }
}

// Collects a name as UTF-8 with its escapes resolved, stopping at the first character that does
// not fit. If even the first one does not fit, the result is empty and pos_ is unchanged.
// `had_escape` is set but not cleared, so the caller must start it at false.
std::expected<std::string, SyntaxError> Lexer::scan_identifier_name(bool& had_escape) {
  std::string name;
  bool first = true;
  const auto& src = *source_;
  while (pos_ < len_) {
    uint32_t c = src[pos_];
    if (c < 0x80 && c != '\\') {
      if (!(c == '$' || c == '_' || is_ascii_letter(c) || (!first && is_ascii_digit(c)))) break;
      name.push_back(static_cast<char>(c));
      ++pos_;
    } else if (c == '\\') {
      if (at(pos_ + 1) != 'u') break;
      size_t bs = pos_;
      pos_ += 2;
      auto v = scan_unicode_escape_value(bs);
      if (!v) return std::unexpected(v.error());
      uint32_t cp = *v;
      if (cp >= 0xD800 && cp <= 0xDFFF) return std::unexpected(error(bs, pos_, "invalid unicode escape in identifier"));
      if (cp == 0x2E2F || !(first ? is_id_start(cp) : is_id_part(cp)))
        return std::unexpected(error(bs, pos_, "invalid identifier escape sequence"));
      vorn::text::append_utf8(name, static_cast<char32_t>(cp));
      had_escape = true;
    } else {
      if (!(first ? is_id_start(c) : is_id_part(c))) break;
      vorn::text::append_utf8(name, static_cast<char32_t>(c));
      ++pos_;
    }
    first = false;
  }
  return name;
}

std::expected<Token, SyntaxError> Lexer::scan_identifier_or_keyword() {
  bool esc = false;
  auto name = scan_identifier_name(esc);
  if (!name) return std::unexpected(name.error());
  Token t;
  if (!esc) {
    if (auto k = classify_keyword(*name)) {
      t.kind = TokenKind::Keyword;
      t.keyword = *k;
      return t;
    }
  }
  t.kind = TokenKind::Identifier;
  t.text = std::move(*name);
  return t;
}

// Handles, in order, prefixed literals, numbers with a leading zero followed by digits, then
// ordinary decimals with fraction, exponent or BigInt suffix. The first group and pure octal
// numbers return early; the rest go through one conversion at the end.
std::expected<Token, SyntaxError> Lexer::scan_number() {
  const size_t start = pos_;
  const auto& src = *source_;
  Token t;
  // Reads a run of digits of the radix into `out`, with `_` separators
  // accepted only between two digits.
  auto digits = [&](int radix, std::string& out) {
    size_t n = 0;
    while (pos_ < len_) {
      uint32_t c = src[pos_];
      if (is_radix_digit(c, radix)) {
        out.push_back(static_cast<char>(c));
        ++n;
        ++pos_;
      } else if (c == '_' && n > 0 && is_radix_digit(at(pos_ + 1), radix)) {
        ++pos_;
      } else {
        break;
      }
    }
    return n;
  };
  auto ident_after = [&]() -> std::optional<SyntaxError> {
    uint32_t c = at(pos_);
    if (pos_ < len_ && (c == '$' || c == '_' || is_ascii_letter(c) || c == '\\' || (c >= 0x80 && is_id_start(c))))
      return error(start, pos_, "identifier directly after number");
    return std::nullopt;
  };

  uint32_t c0 = src[pos_];
  // Folds the prefix letter to lower case, so `0X1F` and `0x1F` take the same path.
  uint32_t c1 = at(pos_ + 1) | 0x20;
  if (c0 == '0' && (c1 == 'x' || c1 == 'o' || c1 == 'b')) {
    int radix = c1 == 'x' ? 16 : c1 == 'o' ? 8 : 2;
    pos_ += 2;
    std::string ds;
    if (digits(radix, ds) == 0) return std::unexpected(error(start, pos_, "missing digits in numeric literal"));
    if (at(pos_) == 'n') {
      ++pos_;
      t.kind = TokenKind::BigInt;
      // The prefix is kept, in lower case, so that the radix survives in the text: `0XFFn` gives
      // `0xFF`. Separators and the `n` are dropped.
      t.text = std::string("0") + static_cast<char>(c1) + ds;
      return t;
    }
    {
      uint32_t n = at(pos_);
      if (pos_ < len_ && (is_ascii_digit(n) || n == '$' || n == '_' || is_ascii_letter(n) || n == '\\' || (n >= 0x80 && is_id_start(n))))
        return std::unexpected(error(start, pos_, "identifier directly after number"));
    }
    unsigned __int128 v = 0;
    const unsigned __int128 max = ~static_cast<unsigned __int128>(0);
    for (char ch : ds) {
      auto d = static_cast<unsigned __int128>(hex_value(static_cast<unsigned char>(ch)));
      if (v > (max - d) / static_cast<unsigned>(radix))
        return std::unexpected(error(start, pos_, "invalid numeric literal"));
      v = v * static_cast<unsigned>(radix) + d;
    }
    t.kind = TokenKind::Number;
    t.number = static_cast<double>(v);
    return t;
  }

  std::string int_digits, frac_digits;
  bool is_decimal_legacy = false;
  if (c0 == '0' && is_ascii_digit(at(pos_ + 1))) {
    legacy_octal_ = true;
    // Steps over the first zero, so int_digits holds what follows it. `010` leaves `10` and
    // becomes 8, while `089` leaves `89`, contains an 8 or 9 and goes on as decimal 89. Both are
    // marked as legacy.
    ++pos_;
    while (pos_ < len_ && is_ascii_digit(src[pos_])) int_digits.push_back(static_cast<char>(src[pos_++]));
    bool octal = int_digits.find_first_of("89") == std::string::npos;
    if (octal) {
      uint32_t n = at(pos_);
      // A `.` ends the literal (`01.a` reads a property of 1).
      if (pos_ < len_ && (n == 'e' || n == 'E' || n == '\\' || is_id_start(n)))
        return std::unexpected(error(start, pos_, "invalid octal literal"));
      uint64_t v = 0;
      for (char ch : int_digits) {
        uint64_t d = static_cast<uint64_t>(ch - '0');
        // Tests before multiplying whether v * 8 + d still fits into 64 bits, as unsigned overflow
        // would wrap silently.
        if (v > (UINT64_MAX - d) / 8) return std::unexpected(error(start, pos_, "invalid octal literal"));
        v = v * 8 + d;
      }
      t.kind = TokenKind::Number;
      t.number = static_cast<double>(v);
      return t;
    }
    // Keeps the BigInt branch below from accepting a suffix, so `089n` ends in the error for an
    // identifier after a number.
    is_decimal_legacy = true;
  } else if (c0 == '0') {
    // A lone leading zero: no separator may follow it.
    int_digits.push_back('0');
    ++pos_;
  } else if (c0 != '.') {
    digits(10, int_digits);
  }
  bool has_dot = false, has_exp = false;
  long long exp = 0;
  if (at(pos_) == '.') {
    has_dot = true;
    ++pos_;
    // The count is not checked because both `1.` and `.5` are complete numbers. A lone `.` does
    // not get here, as next_token demands a digit after it.
    digits(10, frac_digits);
  }
  if ((at(pos_) | 0x20) == 'e' && pos_ < len_) {
    has_exp = true;
    ++pos_;
    bool neg = false;
    if (at(pos_) == '+' || at(pos_) == '-') {
      neg = at(pos_) == '-';
      ++pos_;
    }
    std::string es;
    if (digits(10, es) == 0) return std::unexpected(error(start, pos_, "missing exponent digits"));
    for (char ch : es) {
      exp = exp * 10 + (ch - '0');
      if (exp > 1000000000) exp = 1000000000;  // saturates: the value is 0 or Infinity anyway
    }
    if (neg) exp = -exp;
  }
  // A BigInt has neither fraction nor exponent, so `1.5n` and `1e3n` are refused by name here and
  // not by the general check below.
  if (!is_decimal_legacy && at(pos_) == 'n') {
    if (has_dot || has_exp) return std::unexpected(error(start, pos_, "invalid BigInt literal"));
    ++pos_;
    if (auto e = ident_after()) return std::unexpected(*e);
    t.kind = TokenKind::BigInt;
    t.text = int_digits;
    return t;
  }
  if (auto e = ident_after()) return std::unexpected(*e);
  // Convert digits·10^exp with correct rounding; the text holds no decimal
  // point, so the conversion does not depend on the locale.
  std::string text = int_digits + frac_digits;
  // Leading zeros are removed so that text.size() counts significant places; the size estimate
  // below depends on that. A text of zeros alone is finished here, whatever its exponent.
  size_t first_nonzero = text.find_first_not_of('0');
  t.kind = TokenKind::Number;
  if (first_nonzero == std::string::npos) {
    t.number = 0;
    return t;
  }
  text.erase(0, first_nonzero);
  // Folds the fraction into the exponent. For `12.50e3` the text is `1250` and e10 is 3 - 2 = 1,
  // so 1250e1 is converted. The magnitude is then 1 + 4 = 5, the number of places before the
  // decimal point in 12500.
  long long e10 = exp - static_cast<long long>(frac_digits.size());
  long long magnitude = e10 + static_cast<long long>(text.size());
  // A double ends near 1.8e308 and its smallest positive value is near 4.9e-324, so beyond 400
  // either way the result is certain without a conversion.
  if (magnitude > 400) {
    t.number = INFINITY;
    return t;
  }
  if (magnitude < -400) {
    t.number = 0;
    return t;
  }
  text += 'e';
  text += std::to_string(e10);
  char* end = nullptr;
  t.number = std::strtod(text.c_str(), &end);
  if (end != text.c_str() + text.size()) return std::unexpected(error(start, pos_, "invalid numeric literal"));
  return t;
}

// Appends the value of one escape to `out`. pos_ must stand just behind the backslash. On failure
// pos_ may be partway into the escape, and the template scanner rewinds it.
std::expected<void, SyntaxError> Lexer::scan_escape(std::string& out, bool in_template) {
  const size_t bs = pos_ - 1;
  if (pos_ >= len_) return std::unexpected(error(bs, pos_, "unterminated escape"));
  uint32_t c = (*source_)[pos_++];
  switch (c) {
    case 'b': out.push_back('\b'); return {};
    case 'f': out.push_back('\f'); return {};
    case 'n': out.push_back('\n'); return {};
    case 'r': out.push_back('\r'); return {};
    case 't': out.push_back('\t'); return {};
    case 'v': out.push_back('\v'); return {};
    // A backslash before a line break continues the line and adds nothing to the value; CR LF is
    // taken as one break.
    case '\n': case 0x2028: case 0x2029: return {};
    case '\r':
      if (at(pos_) == '\n') ++pos_;
      return {};
    case 'x': {
      auto v = scan_hex_digits(bs, 2);
      if (!v) return std::unexpected(v.error());
      vorn::text::append_utf8(out, static_cast<char32_t>(*v));
      return {};
    }
    case 'u': {
      auto v = scan_unicode_escape_value(bs);
      if (!v) return std::unexpected(v.error());
      uint32_t cp = *v;
      if (cp >= 0xD800 && cp <= 0xDBFF) {
        size_t after_first = pos_;
        if (at(pos_) == '\\' && at(pos_ + 1) == 'u') {
          pos_ += 2;
          auto lo = scan_unicode_escape_value(pos_ - 2);
          if (lo && *lo >= 0xDC00 && *lo <= 0xDFFF) {
            cp = 0x10000 + ((cp - 0xD800) << 10) + (*lo - 0xDC00);
            vorn::text::append_utf8(out, static_cast<char32_t>(cp));
            return {};
          }
        }
        pos_ = after_first;
        vorn::text::append_utf8(out, U'\uFFFD');
        return {};
      }
      if (cp >= 0xDC00 && cp <= 0xDFFF) cp = 0xFFFD;
      vorn::text::append_utf8(out, static_cast<char32_t>(cp));
      return {};
    }
    default: break;
  }
  if (c >= '0' && c <= '9') {
    // `\0` is the NUL character just when no digit follows. `\08` goes on to the legacy branch,
    // where it yields NUL and leaves the 8 as ordinary text.
    if (c == '0' && !is_ascii_digit(at(pos_))) {
      out.push_back('\0');
      return {};
    }
    // Template text admits no legacy octal escape and no \8 or \9.
    if (in_template) return std::unexpected(error(bs, pos_, "octal escape sequences are not allowed in template strings"));
    legacy_octal_ = true;
    if (c >= '8') {
      out.push_back(static_cast<char>(c));
      return {};
    }
    uint32_t v = c - '0';
    // Three digits are allowed just up to `\377`, which keeps the value at 255 or below. `\400` is
    // therefore read as `\40`, a space, followed by the character 0.
    int max_more = c <= '3' ? 2 : 1;
    for (int i = 0; i < max_more && at(pos_) >= '0' && at(pos_) <= '7'; ++i) v = v * 8 + ((*source_)[pos_++] - '0');
    vorn::text::append_utf8(out, static_cast<char32_t>(v));
    return {};
  }
  // Other characters stand for themselves, which covers escaped quotes, backslashes, the backquote
  // and `$`.
  vorn::text::append_utf8(out, static_cast<char32_t>(c));
  return {};
}

std::expected<Token, SyntaxError> Lexer::scan_string(uint32_t quote) {
  const size_t start = pos_;
  ++pos_;
  Token t;
  t.kind = TokenKind::String;
  const auto& src = *source_;
  for (;;) {
    if (pos_ >= len_) return std::unexpected(error(start, pos_, "unterminated string literal"));
    uint32_t c = src[pos_];
    if (c == quote) {
      ++pos_;
      return t;
    }
    // U+2028 and U+2029 may stand in string literals; LF and CR may not.
    if (c == '\n' || c == '\r') return std::unexpected(error(start, pos_, "unterminated string literal"));
    if (c == '\\') {
      ++pos_;
      // The escape is consumed whole, so an escaped quote does not reach the comparison that ends
      // the string.
      if (auto r = scan_escape(t.text, false); !r) return std::unexpected(r.error());
      continue;
    }
    if (c < 0x80) {
      t.text.push_back(static_cast<char>(c));
    } else {
      vorn::text::append_utf8(t.text, static_cast<char32_t>(c));
    }
    ++pos_;
  }
}

// Reads up to a closing backquote or `${`, filling the cooked value in `text` and the source
// spelling in `raw`. pos_ must already be behind the opening backquote or the `}`. The flag
// selects the token kind, so the parser can tell a first piece from a later one.
std::expected<Token, SyntaxError> Lexer::scan_template_piece(bool from_backquote) {
  const size_t start = from_backquote ? pos_ - 1 : pos_;
  Token t;
  const auto& src = *source_;
  for (;;) {
    if (pos_ >= len_) return std::unexpected(error(start, pos_, "unterminated template literal"));
    uint32_t c = src[pos_];
    if (c == '`') {
      ++pos_;
      t.kind = from_backquote ? TokenKind::NoSubstitutionTemplate : TokenKind::TemplateTail;
      break;
    }
    if (c == '$' && at(pos_ + 1) == '{') {
      pos_ += 2;
      t.kind = from_backquote ? TokenKind::TemplateHead : TokenKind::TemplateMiddle;
      break;
    }
    if (c == '\\') {
      size_t bs = pos_;
      ++pos_;
      auto r = scan_escape(t.text, true);
      if (r) {
        t.raw.push_back('\\');
        // Copies the escape from the source as it was written. CR and CR LF become a single LF,
        // the same rule that applies to unescaped line breaks below.
        for (size_t i = bs + 1; i < pos_; ++i) {
          uint32_t d = src[i];
          if (d == '\r') {
            t.raw.push_back('\n');
            if (i + 1 < pos_ && src[i + 1] == '\n') ++i;
          } else {
            vorn::text::append_utf8(t.raw, static_cast<char32_t>(d));
          }
        }
        continue;
      }
      // An escape that cannot be cooked: a tagged template gets no cooked
      // value for this piece; an untagged one reports the error.
      if (pos_ >= len_) return std::unexpected(error(start, pos_, "unterminated template literal"));
      // Just the first bad escape of a piece is kept, so an untagged template reports the earliest
      // one.
      if (t.cooked_ok) t.bad_escape = r.error();
      t.cooked_ok = false;
      // Re-read what follows the backslash as ordinary template text.
      pos_ = bs + 1;
      t.raw.push_back('\\');
      uint32_t d = src[pos_];
      if (d == '`' || d == '\\' || (d == '$')) {
        vorn::text::append_utf8(t.raw, static_cast<char32_t>(d));
        ++pos_;
      }
      continue;
    }
    if (c == '\r') {
      ++pos_;
      if (at(pos_) == '\n') ++pos_;
      t.text.push_back('\n');
      t.raw.push_back('\n');
      continue;
    }
    vorn::text::append_utf8(t.text, static_cast<char32_t>(c));
    vorn::text::append_utf8(t.raw, static_cast<char32_t>(c));
    ++pos_;
  }
  // What was cooked around the bad escape is incomplete, so it is dropped; `raw` stays whole.
  if (!t.cooked_ok) t.text.clear();
  return t;
}

// Puts the pattern without its slashes into `text` and the flags into `raw`. pos_ must be at the
// opening slash. Just the extent of the literal is found here: neither the pattern's syntax nor
// the flag letters are checked.
std::expected<Token, SyntaxError> Lexer::scan_regex() {
  const size_t start = pos_;
  ++pos_;
  Token t;
  t.kind = TokenKind::RegExp;
  bool in_class = false;
  const auto& src = *source_;
  for (;;) {
    if (pos_ >= len_ || is_line_terminator(src[pos_]))
      return std::unexpected(error(start, pos_, "unterminated regex literal"));
    uint32_t c = src[pos_];
    if (c == '\\') {
      // The backslash and the character after it are copied together, so `\/` does not end the
      // literal and `\[` or `\]` does not change in_class.
      vorn::text::append_utf8(t.text, c);
      ++pos_;
      if (pos_ >= len_ || is_line_terminator(src[pos_]))
        return std::unexpected(error(start, pos_, "unterminated regex literal"));
      vorn::text::append_utf8(t.text, static_cast<char32_t>(src[pos_]));
      ++pos_;
      continue;
    }
    // A slash inside a character class is plain text: `/[/]/g` has the body `[/]` and the flag
    // `g`.
    if (c == '[') in_class = true;
    else if (c == ']') in_class = false;
    else if (c == '/' && !in_class) {
      ++pos_;
      break;
    }
    vorn::text::append_utf8(t.text, static_cast<char32_t>(c));
    ++pos_;
  }
  while (pos_ < len_ && is_id_part(src[pos_])) {
    vorn::text::append_utf8(t.raw, static_cast<char32_t>(src[pos_]));
    ++pos_;
  }
  return t;
}

// Takes the longest operator that matches, looking at up to four characters, so `>>>=` is one
// token and not several shorter ones.
std::expected<Token, SyntaxError> Lexer::scan_punctuator() {
  const size_t start = pos_;
  uint32_t c = (*source_)[pos_];
  uint32_t c1 = at(pos_ + 1), c2 = at(pos_ + 2), c3 = at(pos_ + 3);
  auto take = [&](size_t n, TokenKind k) {
    pos_ += n;
    return Token::punct(k);
  };
  using K = TokenKind;
  switch (c) {
    case '{': return take(1, K::LBrace);
    case '}': return take(1, K::RBrace);
    case '(': return take(1, K::LParen);
    case ')': return take(1, K::RParen);
    case '[': return take(1, K::LBracket);
    case ']': return take(1, K::RBracket);
    case ';': return take(1, K::Semicolon);
    case ',': return take(1, K::Comma);
    case ':': return take(1, K::Colon);
    case '~': return take(1, K::Tilde);
    case '.': return (c1 == '.' && c2 == '.') ? take(3, K::Ellipsis) : take(1, K::Dot);
    case '?':
      // `?.` followed by a digit is a conditional with a decimal number: `a?.5:1` reads as `a ? .5
      // : 1`.
      if (c1 == '.' && !is_ascii_digit(c2)) return take(2, K::QuestionDot);
      if (c1 == '?') return c2 == '=' ? take(3, K::QuestionQuestionAssign) : take(2, K::QuestionQuestion);
      return take(1, K::Question);
    case '=':
      if (c1 == '>') return take(2, K::Arrow);
      if (c1 == '=') return c2 == '=' ? take(3, K::EqEqEq) : take(2, K::EqEq);
      return take(1, K::Assign);
    case '!':
      if (c1 == '=') return c2 == '=' ? take(3, K::NotEqEq) : take(2, K::NotEq);
      return take(1, K::Bang);
    case '<':
      if (c1 == '<') return c2 == '=' ? take(3, K::ShlAssign) : take(2, K::Shl);
      return c1 == '=' ? take(2, K::LtEq) : take(1, K::Lt);
    case '>':
      if (c1 == '>') {
        if (c2 == '>') return c3 == '=' ? take(4, K::UShrAssign) : take(3, K::UShr);
        return c2 == '=' ? take(3, K::ShrAssign) : take(2, K::Shr);
      }
      return c1 == '=' ? take(2, K::GtEq) : take(1, K::Gt);
    case '+':
      if (c1 == '+') return take(2, K::PlusPlus);
      return c1 == '=' ? take(2, K::PlusAssign) : take(1, K::Plus);
    case '-':
      if (c1 == '-') return take(2, K::MinusMinus);
      return c1 == '=' ? take(2, K::MinusAssign) : take(1, K::Minus);
    case '*':
      if (c1 == '*') return c2 == '=' ? take(3, K::StarStarAssign) : take(2, K::StarStar);
      return c1 == '=' ? take(2, K::StarAssign) : take(1, K::Star);
    case '/': return c1 == '=' ? take(2, K::SlashAssign) : take(1, K::Slash);
    case '%': return c1 == '=' ? take(2, K::PercentAssign) : take(1, K::Percent);
    case '&':
      if (c1 == '&') return c2 == '=' ? take(3, K::AmpAmpAssign) : take(2, K::AmpAmp);
      return c1 == '=' ? take(2, K::AmpAssign) : take(1, K::Amp);
    case '|':
      if (c1 == '|') return c2 == '=' ? take(3, K::PipePipeAssign) : take(2, K::PipePipe);
      return c1 == '=' ? take(2, K::PipeAssign) : take(1, K::Pipe);
    case '^': return c1 == '=' ? take(2, K::CaretAssign) : take(1, K::Caret);
    default: break;
  }
  // Reached by characters that start no token, such as `@` or a backslash without `u`. pos_ is not
  // advanced, so another call would report the same character again.
  return std::unexpected(error(start, start + 1, "unexpected character " + utf8_of(c)));
}

}  // namespace js
