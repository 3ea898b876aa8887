// The Array natives: the Array constructor and its statics, the
// Array.prototype methods and the Array iterators.
#pragma once

#include "js/interp.hpp"

namespace js {

// Gives the realm's Array constructor its native and installs its statics,
// the Array.prototype methods and %ArrayIteratorPrototype%'s `next`.
void install_array_builtins(Interp& interp);

}  // namespace js
