// The abstract operations that more than one family of built-ins uses, one
// function per operation, named for it. A family's own operations stay in
// its files (or its folder); an operation moves here once a second family
// needs it.
#pragma once

#include <cstdint>
#include <string>

#include "js/completion.hpp"
#include "js/interp.hpp"
#include "js/value.hpp"

namespace js {

inline constexpr uint64_t kMaxSafeInteger = 9'007'199'254'740'991ull;  // 2^53 - 1

// ToIntegerOrInfinity: NaN is 0, infinities stay, others truncate (-0 is 0).
Result<double> to_integer_or_infinity(Interp& interp, const JsValue& v);
// LengthOfArrayLike: ToLength of the object's "length".
Result<uint64_t> length_of_array_like(Interp& interp, const JsValue& o);
// DeletePropertyOrThrow (through a proxy's trap when the target is one).
Result<void> delete_property_or_throw(Interp& interp, const JsValue& target, const std::string& key);

// IsRegExp: an object's Symbol.match decides when it is not undefined;
// otherwise whether it holds a compiled regular expression.
Result<bool> is_regexp(Interp& interp, const JsValue& v);

}  // namespace js
