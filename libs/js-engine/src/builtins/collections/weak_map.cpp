// The WeakMap constructor. Construction itself (the new object filled through
// its own `set`) is shared by the four collections
// (collections/collections.cpp); the native here is what a call without
// `new` reaches.
#include "builtins/collections/collections.hpp"
#include "js/engine.hpp"

namespace js {
namespace {

Completion weak_map_call(Interp&, const JsValue&, Args) { return refuse_collection_call(CollectionKind::WeakMap); }

}  // namespace

void install_weak_map(Interp& interp) {
  set_function_native(interp, *interp.intrinsics[Intrinsic::WeakMapCtor], native<weak_map_call>);
}

}  // namespace js
