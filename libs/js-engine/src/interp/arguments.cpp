// Mapped arguments objects: index keys that alias parameter bindings of
// the function record that made them.
#include "runtime/object_internal.hpp"
#include "interp/eval_internal.hpp"

namespace js::detail {

namespace {

// Null covers both an object of another kind and a map that is empty, which is how
// detach_mapped_arguments leaves it.
slot::Arguments* mapped_slots(const ObjectHeap& heap, ObjId id) {
  auto* a = heap.at(id).data_as<slot::Arguments>();
  return a && !a->map.empty() ? a : nullptr;
}

}  // namespace

// The returned pointer looks into the object's map, so unmapping that index or detaching the
// object ends its use. With a map of {"a", ""}, key "0" gives "a", while "1" (empty name) and "2"
// (past the end) give null.
const std::string* mapped_parameter(const ObjectHeap& heap, ObjId id, const PropertyKey& key) {
  if (!key.is_string() || !heap.at(id).data) return nullptr;
  slot::Arguments* a = mapped_slots(heap, id);
  if (!a) return nullptr;
  auto index = parse_array_index(key.view());
  if (!index || *index >= a->map.size() || a->map[*index].empty()) return nullptr;
  return &a->map[*index];
}

// No value means the binding could not be read; a failed identifier lookup is folded into that
// too.
std::optional<JsValue> read_mapped_argument(Interp& interp, ObjId id, const std::string& name) {
  Evaluator* ev = running_evaluator(interp);
  slot::Arguments* a = mapped_slots(interp.heap, id);
  if (!ev || !a || a->env >= ev->envs.size()) return std::nullopt;
  auto v = ev->get_identifier(a->env, name, false);
  if (!v) return std::nullopt;
  return std::move(*v);
}

// With no running evaluator, no map or a record index past the end, nothing is written and the
// call still succeeds.
Result<void> write_mapped_argument(Interp& interp, ObjId id, const std::string& name, JsValue v) {
  Evaluator* ev = running_evaluator(interp);
  slot::Arguments* a = mapped_slots(interp.heap, id);
  if (!ev || !a || a->env >= ev->envs.size()) return {};
  return ev->set_identifier(a->env, name, std::move(v));
}

// Only the name is emptied, as erasing the entry would shift the later indexes onto the wrong
// parameters.
void unmap_argument(ObjectHeap& heap, ObjId id, const PropertyKey& key) {
  if (!mapped_parameter(heap, id, key)) return;
  slot::Arguments* a = mapped_slots(heap, id);
  a->map[*parse_array_index(key.view())].clear();
}

}  // namespace js::detail

namespace js {

// Must run while the records from `mark` up still exist, because their final values are read here.
void detach_mapped_arguments(Evaluator& ev, size_t mark) {
  // Nothing else can reach a dropped record's bindings any more, so the
  // object's own values are all that is left to see.
  ObjectHeap& heap = ev.interp.heap;
  while (!ev.mapped_arguments.empty()) {
    ObjId a = ev.mapped_arguments.back();
    auto* data = heap.at(a).data_as<slot::Arguments>();
    // The list is used as a stack: the first object whose record lies below `mark` ends the walk,
    // and it stays listed along with those beneath it.
    if (data && data->env < mark) break;
    ev.mapped_arguments.pop_back();
    if (!data) continue;
    for (size_t i = 0; i < data->map.size(); ++i) {
      if (data->map[i].empty()) continue;
      std::string key = std::to_string(i);
      auto v = ev.get_identifier(data->env, data->map[i], false);
      auto p = get_own_str_property(heap, a, key);
      if (v && p && p->is_data()) {
        // Only the value is replaced, so the property keeps its attributes; deleted or accessor
        // properties are left alone.
        p->value = std::move(*v);
        define_str_property(heap, a, key, std::move(*p));
      }
    }
    // An empty map stops later reads from using an index whose record is gone.
    data->map.clear();
  }
}

}  // namespace js
