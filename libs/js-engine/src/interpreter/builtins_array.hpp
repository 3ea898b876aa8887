// The Array natives: the Array constructor and its statics, the
// Array.prototype methods and the Array iterators.
#pragma once

#include <optional>
#include <span>

#include "js/completion.hpp"
#include "js/interp.hpp"

namespace js {

// Installs Array, its statics, the Array.prototype methods and
// %ArrayIteratorPrototype% on a realm whose prototypes and global object
// exist.
void install_array_builtins(Interp& interp);

// The Array constructor's own algorithm, for [[Construct]] and plain calls
// alike: exactly one Number argument is a length of holes (RangeError
// "Invalid array length" unless an integer from 0 to 0x100000); any other
// argument list becomes the elements. `prototype` is the new Array's
// prototype (the new target's, or Array.prototype).
Completion construct_array(Interp& interp, std::span<const JsValue> args, std::optional<ObjId> prototype);

}  // namespace js
