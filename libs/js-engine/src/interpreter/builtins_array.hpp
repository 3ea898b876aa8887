// The Array natives: Array.isArray and the Array.prototype methods.
#pragma once

#include "js/interp.hpp"

namespace js {

// Installs the Array.prototype methods and Array.isArray on a realm whose
// prototypes and global object exist.
void install_array_builtins(Interp& interp);

}  // namespace js
