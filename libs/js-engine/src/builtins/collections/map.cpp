// The Map constructor and Map.groupBy. Construction itself (the new object
// filled through its own `set`) is shared by the four collections
// (collections/collections.cpp); the native here is what a call without
// `new` reaches.
#include <utility>
#include <vector>

#include "builtins/abstract_ops.hpp"
#include "builtins/collections/collections.hpp"
#include "interp/eval_internal.hpp"
#include "js/engine.hpp"
#include "js/object.hpp"

namespace js {
namespace {

Completion map_call(Interp&, const JsValue&, Args) { return refuse_collection_call(CollectionKind::Map); }

// Map.groupBy(items, callback): the groups keyed by SameValueZero (-0 as
// +0), in the order their keys first appeared, each an Array of its items.
Completion map_group_by(Interp& interp, const JsValue&, Args args) {
  ScratchTable index(interp.heap);  // group key -> position in `groups`
  std::vector<std::pair<JsValue, std::vector<JsValue>>> groups;
  JS_CHECK(group_by(interp, args[0], args[1], kMapGroupByCallback, [&](JsValue key, JsValue value) -> Result<void> {
    if (key.is_number() && key.as_number() == 0) key = JsValue::number(0);
    JS_CHECK(charge_key(interp, key));
    if (const JsValue* at = index->get(key)) {
      groups[static_cast<size_t>(at->as_number())].second.push_back(std::move(value));
      return {};
    }
    index->set(interp.heap, key, JsValue::number(static_cast<double>(groups.size())));
    groups.emplace_back(std::move(key), std::vector<JsValue>{std::move(value)});
    return {};
  }));
  ScratchTable table(interp.heap);
  for (auto& [key, items] : groups) {
    JsValue arr = JS_TRY(array_from_values(interp, std::move(items)));
    JS_CHECK(table_set(interp, *table, key, arr));
  }
  return JsValue::object(new_collection_with(interp, CollectionKind::Map, table.release()));
}

}  // namespace

void install_map(Interp& interp) {
  FunctionId ctor = *interp.intrinsics[Intrinsic::MapCtor];
  set_function_native(interp, ctor, native<map_call>);
  static constexpr MethodRow statics[] = {
      {"groupBy", native<map_group_by>, 2},
  };
  install_methods(interp, function_object_id(interp, ctor), statics);
}

}  // namespace js
