// The Iterator family: the Iterator constructor and Iterator.from with its
// wrappers, the lazy helpers, the consuming methods, Iterator.concat and
// Iterator.zip / zipKeyed.
#pragma once

#include "js/interp.hpp"

namespace js {

void install_iterator_builtins(Interp& interp);

}  // namespace js
