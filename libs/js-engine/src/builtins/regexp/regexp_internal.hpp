// What the RegExp family's files share among themselves.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <vector>

#include "builtins/regexp/compiled.hpp"
#include "builtins/regexp/matcher.hpp"
#include "js/completion.hpp"
#include "js/interp.hpp"

namespace js {

// Gives a RegExp object a new compiled form (RegExp.prototype.compile).
Result<void> regexp_replace_compiled(Interp& interp, ObjId r, std::shared_ptr<const regexp::CompiledRegExp> compiled);
// ToLength: NaN and values <= 0 give 0; others truncate, capped at 2^53 - 1.
Result<uint64_t> regexp_to_length(Interp& interp, const JsValue& v);

// The first match at or after `from` (only at `from` when sticky), its
// captures left in `state`; the matcher's work is charged.
Result<std::optional<uint64_t>> regexp_search(Interp& interp, const regexp::CompiledRegExp& re,
                                              const regexp::Subject& input, uint64_t from, bool sticky,
                                              regexp::MatchState& state);
// Searches of a single-test program that is not sticky as regexp_search
// makes them one after another, each from where the last match ended, in
// one run (see regexp::single_test_matches), their steps charged at its end.
Result<regexp::RunEnd> regexp_single_test_matches(Interp& interp, const regexp::CompiledRegExp& re,
                                                  const regexp::Subject& input, uint64_t& from, size_t most,
                                                  std::vector<regexp::MatchSpan>& spans);
// Whether exec on `v` runs the built-in exec with no script code involved:
// a RegExp object without an own "exec" whose prototype is RegExp.prototype
// and RegExp.prototype's "exec" the built-in one (a data property).
bool regexp_exec_is_builtin(Interp& interp, const JsValue& v);
// The text a search over `s` reads (decoded once for a run of searches over
// it). Valid until another subject is searched.
Result<regexp::Subject> regexp_subject(Interp& interp, const JsString& s);

// The groups object of a match (undefined without named groups); captured[i]
// is group i's text, undefined when it took no part.
JsValue regexp_named_groups(Interp& interp, const regexp::CompiledRegExp& re, std::span<const JsValue> captured);

// Installation steps, in the order of the prototype's members.
void install_regexp_constructor_and_accessors(Interp& interp);
void install_regexp_text_methods(Interp& interp);
void install_regexp_symbol_methods(Interp& interp);

}  // namespace js
