// The Set constructor. Construction itself (the new object filled through
// its own `add`) is shared by the four collections
// (collections/collections.cpp); the native here is what a call without
// `new` reaches.
#include "builtins/collections/collections.hpp"
#include "js/engine.hpp"

namespace js {
namespace {

Completion set_call(Interp&, const JsValue&, Args) { return refuse_collection_call(CollectionKind::Set); }

}  // namespace

void install_set(Interp& interp) { set_function_native(interp, *interp.intrinsics[Intrinsic::SetCtor], native<set_call>); }

}  // namespace js
