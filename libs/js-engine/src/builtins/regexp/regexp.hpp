// RegExp objects: creation, the built-in matching that every RegExp
// operation rests on (exec), and the family's installation.
#pragma once

#include <memory>
#include <optional>
#include <string>
#include <vector>
#include <string_view>

#include "builtins/regexp/compiled.hpp"
#include "js/completion.hpp"
#include "js/interp.hpp"

namespace js {

inline constexpr std::string_view kRegExpBuiltinExecReceiver = "RegExpBuiltinExec called on a non-RegExp object";
inline constexpr std::string_view kRegExpExecResult = "RegExp exec method must return an object or null";
inline constexpr std::string_view kRegExpExecNonObject = "RegExp.prototype.exec called on a non-object";
inline constexpr std::string_view kRegExpExecReceiver = "RegExp.prototype.exec called on a non-RegExp object";
inline constexpr std::string_view kRegExpTestNonObject = "RegExp.prototype.test called on a non-object";
inline constexpr std::string_view kRegExpRecursionLimit =
    "regular expression recursion limit exceeded (pattern too deeply nested)";

// A new RegExp object for pattern and flags; a pattern or flags that do not
// compile throw a SyntaxError with the compiler's message.
Completion regexp_create(Interp& interp, std::string_view pattern, std::string_view flags);
// A new RegExp object sharing an already compiled form (a literal's).
Completion regexp_create_compiled(Interp& interp, const std::shared_ptr<const regexp::CompiledRegExp>& compiled);
// The compiled form behind a RegExp object, or null for any other object.
const regexp::CompiledRegExp* regexp_compiled(const Interp& interp, ObjId id);
// RegExpBuiltinExec: the match array or null.
Completion regexp_builtin_exec(Interp& interp, ObjId r, const JsString& subject);
// RegExpExec: a user `exec` when there is a callable one, else the built-in.
Completion regexp_exec(Interp& interp, const JsValue& r, const JsString& subject);

// The source text as a literal shows it: "/" outside a class and the line
// terminators escaped.
std::string regexp_escaped_source(std::string_view source);

// The RegExp constructor's branch of construction: none unless `f` is RegExp.
std::optional<Completion> construct_regexp(Interp& interp, FunctionId f, const std::vector<JsValue>& args,
                                           FunctionId new_target);

void install_regexp(Interp& interp);

}  // namespace js
