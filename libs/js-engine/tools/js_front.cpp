// js-front: developer tool that prints the tokens, the syntax tree or the
// resolver's coordinates of a JavaScript file.
//   js-front [--tokens | --tree | --spans | --canonical | --scopes] FILE     (FILE "-" reads stdin)
// --scopes prints one line per identifier reference in source order: its
// name, its span and either its coordinates [hops,index] or "dynamic" (the
// evaluator looks it up by name: parameter lists, generator and async
// bodies, class keys and field initialisers, `with` bodies) or "global" (no
// enclosing record declares it).
// Exit status 0 on success, 1 on a syntax error (printed on stdout as the
// host renders it), 2 on a usage or file error.
#include <cstdio>
#include <fstream>
#include <iostream>
#include <iterator>
#include <sstream>
#include <string>
#include <vector>

#include "common/text.hpp"
#include "js/lexer.hpp"
#include "js/parser.hpp"
#include "js/resolver.hpp"

namespace {

std::string token_line(const js::LexedToken& t) {
  std::string s = std::to_string(t.span.start) + ".." + std::to_string(t.span.end) + " ";
  const js::Token& k = t.token;
  s += js::token_kind_name(k.kind);
  switch (k.kind) {
    case js::TokenKind::Identifier:
    case js::TokenKind::PrivateName:
    case js::TokenKind::BigInt: s += " " + k.text; break;
    case js::TokenKind::Keyword: s += " " + std::string(js::keyword_text(k.keyword)); break;
    case js::TokenKind::Number: {
      char buf[40];
      std::snprintf(buf, sizeof buf, "%.17g", k.number);
      s += std::string(" ") + buf;
      break;
    }
    case js::TokenKind::String: s += " " + vorn::text::quoted(k.text); break;
    case js::TokenKind::RegExp: s += " " + vorn::text::quoted(k.text) + " " + vorn::text::quoted(k.raw); break;
    case js::TokenKind::NoSubstitutionTemplate:
    case js::TokenKind::TemplateHead:
    case js::TokenKind::TemplateMiddle:
    case js::TokenKind::TemplateTail:
      s += " " + (k.cooked_ok ? vorn::text::quoted(k.text) : std::string("undefined")) + " " + vorn::text::quoted(k.raw);
      break;
    default: break;
  }
  if (t.newline_before) s += " [newline]";
  if (t.legacy_octal) s += " [legacy-octal]";
  return s;
}

int print_tokens(const std::string& src) {
  js::Lexer lx(src);
  std::vector<bool> braces;  // true: a template substitution is open
  for (;;) {
    auto t = lx.next_token();
    if (!t) {
      std::cout << js::syntax_error_text(t.error()) << "\n";
      return 1;
    }
    for (;;) {
      std::cout << token_line(*t) << "\n";
      if (t->token.kind == js::TokenKind::Eof) return 0;
      auto k = t->token.kind;
      if (k == js::TokenKind::TemplateHead || k == js::TokenKind::TemplateMiddle) braces.push_back(true);
      else if (k == js::TokenKind::LBrace) braces.push_back(false);
      else if (k == js::TokenKind::RBrace && !braces.empty()) {
        bool tmpl = braces.back();
        braces.pop_back();
        if (tmpl) {
          t = lx.continue_template();
          if (!t) {
            std::cout << js::syntax_error_text(t.error()) << "\n";
            return 1;
          }
          continue;
        }
      }
      break;
    }
  }
}

}  // namespace

int main(int argc, char** argv) {
  std::string mode = "--tree", path;
  for (int i = 1; i < argc; ++i) {
    std::string a = argv[i];
    if (a == "--tokens" || a == "--tree" || a == "--spans" || a == "--canonical" || a == "--scopes") mode = a;
    else if (path.empty()) path = a;
    else {
      std::cerr << "usage: js-front [--tokens | --tree | --spans | --canonical | --scopes] FILE\n";
      return 2;
    }
  }
  if (path.empty()) {
    std::cerr << "usage: js-front [--tokens | --tree | --spans | --canonical | --scopes] FILE\n";
    return 2;
  }
  std::string src;
  if (path == "-") {
    src.assign(std::istreambuf_iterator<char>(std::cin), {});
  } else {
    std::ifstream in(path, std::ios::binary);
    if (!in) {
      std::cerr << "js-front: cannot read " << path << "\n";
      return 2;
    }
    src.assign(std::istreambuf_iterator<char>(in), {});
  }
  if (mode == "--tokens") return print_tokens(src);
  auto prog = js::parse_program(src);
  if (!prog) {
    std::cout << js::syntax_error_text(prog.error()) << "\n";
    return 1;
  }
  if (mode == "--scopes") std::cout << js::dump_scopes(*prog);
  else if (mode == "--canonical") std::cout << js::dump_program_canonical(*prog) << "\n";
  else std::cout << js::dump_program(*prog, mode == "--spans") << "\n";
  return 0;
}
