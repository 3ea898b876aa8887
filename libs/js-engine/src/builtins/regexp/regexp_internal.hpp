// What the RegExp family's files share among themselves.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <vector>

#include "builtins/regexp/compiled.hpp"
#include "js/completion.hpp"
#include "js/interp.hpp"

namespace js {

// Gives a RegExp object a new compiled form (RegExp.prototype.compile).
Result<void> regexp_replace_compiled(Interp& interp, ObjId r, std::shared_ptr<const regexp::CompiledRegExp> compiled);
// ToLength: NaN and values <= 0 give 0; others truncate, capped at 2^53 - 1.
Result<uint64_t> regexp_to_length(Interp& interp, const JsValue& v);

// Installation steps, in the order of the prototype's members.
void install_regexp_constructor_and_accessors(Interp& interp);
void install_regexp_text_methods(Interp& interp);
void install_regexp_symbol_methods(Interp& interp);

}  // namespace js
