// The early errors that need a whole scope, function or class before they
// can be decided: declarations that conflict within one scope, labels and
// jump targets, where `super`, `new.target` and `arguments` may stand, class
// element rules, private names, and the restrictions of class static blocks.
// Runs once over a parsed program, before it is handed on (private).
#pragma once

#include <optional>

#include "js/ast.hpp"
#include "js/token.hpp"

namespace js::parser_detail {

// The first violation, in the order the tree is walked (a scope's own
// declarations are judged when the walk leaves it), or nothing. Every name
// check uses hash sets, so the cost stays linear in the size of the tree.
std::optional<SyntaxError> check_early_errors(const Program& program);

}  // namespace js::parser_detail
