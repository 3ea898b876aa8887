// The Iterator constructor, its prototype's accessors, Iterator.from and
// the wrappers it makes.
#include "builtins/iterator/iterator.hpp"

namespace js {

void install_iterator_builtins(Interp&) {}

}  // namespace js
