// %SetIteratorPrototype%.next: steps a Set iterator over the live table
// of its Set (collections/collections.cpp).
#include "builtins/collections/collections.hpp"
#include "js/object.hpp"

namespace js {
namespace {

Completion set_iterator_next(Interp& interp, const JsValue& this_value, Args) {
  return collection_iterator_next(interp, this_value, true);
}

}  // namespace

NativeFn set_iterator_next_native() { return native<set_iterator_next>; }

void install_set_iterator(Interp& interp) {
  static constexpr MethodRow methods[] = {
      {"next", native<set_iterator_next>, 0},
  };
  install_methods(interp, *interp.intrinsics[Intrinsic::SetIteratorPrototype], methods);
}

}  // namespace js
