// The Iterator constructor, the accessors of Iterator.prototype,
// Iterator.from and the wrappers it makes.
#include "builtins/iterator/iterator.hpp"

#include "builtins/abstract_ops.hpp"
#include "builtins/iterator/iterator_internal.hpp"
#include "js/engine.hpp"
#include "js/object.hpp"
#include "js/value_convert.hpp"

namespace js {
namespace {

// Sets up the shared iterator prototype and wraps foreign iterators so that they inherit from it.
// iterator_from walks the prototype chain of the iterator it obtained: one that already inherits
// from the shared prototype is returned as it is, another has its record stored in
// interp.iterator_tables.wrapped and is represented by an object holding the index. wrapper_next
// and wrapper_return go back from object to index to record. The constructor itself throws when
// invoked. install_iterator_builtins connects all this to the intrinsics, which must exist
// beforehand, and then runs the installers of the lazy, consuming, concat and zip functions.
Completion iterator_called(Interp&, const JsValue&, Args) {
  return type_error("Abstract class Iterator not directly constructable");
}

Completion get_constructor(Interp& interp, const JsValue&, Args) {
  const auto& c = interp.intrinsics[Intrinsic::IteratorCtor];
  return c ? JsValue::function(*c) : JsValue::undefined();
}

Completion get_to_string_tag(Interp&, const JsValue&, Args) { return JsValue::string("Iterator"); }

// SetterThatIgnoresPrototypeProperties: a receiver other than
// Iterator.prototype gets its own property, created when it has none and
// assigned when it has one.
Completion setter_ignoring_prototype(Interp& interp, const JsValue& receiver, const PropertyKey& key, JsValue v) {
  if (!receiver.is_object_like()) return type_error("Iterator.prototype setter requires an object receiver");
  // The dereference relies on install_iterator_builtins, which creates the two setters only after
  // it has found this prototype present.
  ObjId home = *interp.intrinsics[Intrinsic::IteratorPrototype];
  // The comparison is by object id, so an object that merely inherits from the prototype passes
  // and goes on to get a property of its own.
  if (receiver.is_object() && receiver.as_object() == home)
    return type_error("cannot reassign this property of Iterator.prototype");
  ObjId id = *object_of(interp, receiver);
  auto own = JS_TRY(object_get_own_property(interp, id, key));
  // Without an own property, a plain set would find the inherited accessor and come back into this
  // setter, so the property is created directly on the receiver.
  if (!own) {
    bool made = JS_TRY(create_data_property(interp, receiver, key, std::move(v)));
    if (!made) return type_error("Cannot create property '" + property_key_text(interp, key) + "'");
    return JsValue::undefined();
  }
  // The own property found above is now the one an ordinary set meets first, so its writability or
  // its own setter decides the outcome.
  SetOutcome out = JS_TRY(object_set(interp, id, key, std::move(v), receiver));
  if (out != SetOutcome::Done)
    return type_error("Cannot assign to read only property '" + property_key_text(interp, key) + "'");
  return JsValue::undefined();
}

Completion set_constructor(Interp& interp, const JsValue& this_value, Args args) {
  return setter_ignoring_prototype(interp, this_value, PropertyKey("constructor"), args[0]);
}

Completion set_to_string_tag(Interp& interp, const JsValue& this_value, Args args) {
  return setter_ignoring_prototype(interp, this_value, PropertyKey::symbol(interp.well_known(WellKnown::ToStringTag)), args[0]);
}

Completion iterator_from(Interp& interp, const JsValue&, Args args) {
  // The true flag admits a string primitive, as Iterator.from does; flatMap and the zip functions
  // pass false.
  IteratorRecord rec = JS_TRY(get_iterator_flattenable(interp, args[0], true));
  ObjId iterator_proto = *interp.intrinsics[Intrinsic::IteratorPrototype];
  // OrdinaryHasInstance(%Iterator%, iterator): its prototypes, not itself.
  JsValue cur = rec.iterator;
  for (uint64_t n = 0;; ++n) {
    // The chain has no length limit here, so a step is charged at n = 1023, 2047 and so on. Chains
    // shorter than that cost nothing.
    if (n % 1024 == 1023) JS_CHECK(charge_step(interp));
    cur = JS_TRY(get_prototype_of(interp, cur));
    if (cur.is_null()) break;
    if (cur.is_object() && cur.as_object() == iterator_proto) return rec.iterator;
  }
  // The record is moved out only here, after the loop, because the early return above still needs
  // rec.iterator.
  uint32_t index = interp.iterator_tables.add(interp.iterator_tables.wrapped, to_pair(std::move(rec)));
  ObjId obj = alloc_object(interp.heap, interp.intrinsics[Intrinsic::WrapForValidIteratorPrototype]);
  set_object_data(interp.heap, obj, slot::WrapForValidIterator{index});
  return JsValue::object(obj);
}

// Gives no index for anything but a wrapper object, so both wrapper methods can throw a type error
// before they touch the table.
std::optional<uint32_t> wrapper_index(Interp& interp, const JsValue& v) {
  if (!v.is_object()) return std::nullopt;
  if (const auto* w = interp.heap.at(v.as_object()).data_as<slot::WrapForValidIterator>()) return w->index;
  return std::nullopt;
}

Completion wrapper_next(Interp& interp, const JsValue& this_value, Args) {
  auto index = wrapper_index(interp, this_value);
  if (!index) return type_error("receiver is not an Iterator wrapper");
  // This is a copy, because the call below runs script that may add rows to the same table.
  IteratorPair rec = interp.iterator_tables.wrapped[*index];
  if (!rec.next.is_function()) return type_error("iterator next method is not callable");
  return call_value(interp, rec.next.as_function(), rec.iterator, {});
}

Completion wrapper_return(Interp& interp, const JsValue& this_value, Args) {
  auto index = wrapper_index(interp, this_value);
  if (!index) return type_error("receiver is not an Iterator wrapper");
  JsValue iterator = interp.iterator_tables.wrapped[*index].iterator;
  // Unlike next, which is kept in the record, "return" is looked up on each call. An iterator
  // without one simply reports done with undefined.
  auto method = JS_TRY(get_iterator_method(interp, iterator, "return"));
  if (!method) return create_iter_result(interp, JsValue::undefined(), true);
  return call_value(interp, *method, iterator, {});
}

constexpr MethodRow kWrapperMethods[] = {
    {"next", native<wrapper_next>, 0},
    {"return", native<wrapper_return>, 0},
};

constexpr MethodRow kStatics[] = {
    {"from", native<iterator_from>, 1},
};

}  // namespace

// Callers add their table row first, so the index inside the data is already valid when the object
// comes into being.
JsValue make_helper_object(Interp& interp, ObjectData data) {
  ObjId obj = alloc_object(interp.heap, interp.intrinsics[Intrinsic::IteratorHelperPrototype]);
  set_object_data(interp.heap, obj, std::move(data));
  return JsValue::object(obj);
}

void install_iterator_builtins(Interp& interp) {
  const auto& ctor = interp.intrinsics[Intrinsic::IteratorCtor];
  const auto& proto = interp.intrinsics[Intrinsic::IteratorPrototype];
  // The installers called at the end dereference these two intrinsics without a test and depend on
  // this return.
  if (!ctor || !proto) return;
  set_function_native(interp, *ctor, native<iterator_called>);
  ObjId ctor_object = function_object_id(interp, *ctor);
  install_methods(interp, ctor_object, kStatics);
  // The prototype's "constructor" and Symbol.toStringTag are accessors.
  ordinary_delete(interp, *proto, PropertyKey("constructor"));
  // Whatever is stored under the two keys is removed first, so the accessors below are defined on
  // a free key.
  ordinary_delete(interp, *proto, PropertyKey::symbol(interp.well_known(WellKnown::ToStringTag)));
  const AccessorRow accessors[] = {{"constructor", native<get_constructor>, native<set_constructor>}};
  install_accessors(interp, *proto, accessors);
  FunctionId tag_get = create_native_function(interp, native<get_to_string_tag>, "get [Symbol.toStringTag]", 0);
  FunctionId tag_set = create_native_function(interp, native<set_to_string_tag>, "set [Symbol.toStringTag]", 1);
  define_symbol_property(interp.heap, *proto, interp.well_known(WellKnown::ToStringTag),
                         Property::accessor(JsValue::function(tag_get), JsValue::function(tag_set), false, true));
  install_methods(interp, *interp.intrinsics[Intrinsic::WrapForValidIteratorPrototype], kWrapperMethods);
  install_iterator_helpers(interp);
  install_iterator_consuming(interp);
  install_iterator_concat(interp);
  install_iterator_zip(interp);
}

}  // namespace js
