// The WeakSet constructor. Construction itself (the new object filled through
// its own `add`) is shared by the four collections
// (collections/collections.cpp); the native here is what a call without
// `new` reaches.
#include "builtins/collections/collections.hpp"
#include "js/engine.hpp"

namespace js {
namespace {

Completion weak_set_call(Interp&, const JsValue&, Args) { return refuse_collection_call(CollectionKind::WeakSet); }

}  // namespace

void install_weak_set(Interp& interp) {
  set_function_native(interp, *interp.intrinsics[Intrinsic::WeakSetCtor], native<weak_set_call>);
}

}  // namespace js
