// The JavaScript parser: source text in, syntax tree or the first syntax
// error out. There is no recovery and no partial tree.
#pragma once

#include <expected>
#include <string_view>

#include "js/ast.hpp"
#include "js/token.hpp"

namespace js {

// The one ceiling on nested statements and expressions together.
inline constexpr uint32_t kMaxNestingDepth = 512;

std::expected<Program, SyntaxError> parse_program(std::string_view text);

// The host's rendering of a syntax error: "SyntaxError: {} (at {}..{})".
std::string syntax_error_text(const SyntaxError& e);

}  // namespace js
