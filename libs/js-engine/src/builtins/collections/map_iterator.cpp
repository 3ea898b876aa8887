// %MapIteratorPrototype%.next: steps a Map iterator over the live table
// of its Map (collections/collections.cpp).
#include "builtins/collections/collections.hpp"
#include "js/object.hpp"

namespace js {
namespace {

Completion map_iterator_next(Interp& interp, const JsValue& this_value, Args) {
  return collection_iterator_next(interp, this_value, false);
}

}  // namespace

NativeFn map_iterator_next_native() { return native<map_iterator_next>; }

void install_map_iterator(Interp& interp) {
  static constexpr MethodRow methods[] = {
      {"next", native<map_iterator_next>, 0},
  };
  install_methods(interp, *interp.intrinsics[Intrinsic::MapIteratorPrototype], methods);
}

}  // namespace js
