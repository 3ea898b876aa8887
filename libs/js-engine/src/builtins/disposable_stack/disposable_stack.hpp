// DisposableStack, AsyncDisposableStack and the async iterators'
// Symbol.asyncDispose.
#pragma once

#include "js/interp.hpp"

namespace js {

// Replaces the stacks' refusing constructors and installs their methods.
void install_disposable_stacks(Interp& interp);

}  // namespace js
