// The realm: the global object and every intrinsic object, created in one
// fixed order so that every run starts from the same ids. The realm only
// registers natives; each family of natives is installed by its own
// `install_*` step at the end of init_realm. A constructor or global function
// whose behaviour is not built yet is installed with a refusal, and its
// family's installer gives it its real native (set_function_native).
#include <algorithm>
#include <cmath>
#include <limits>
#include <string>
#include <tuple>
#include <variant>

#include "js/engine.hpp"
#include "js/object.hpp"
#include "builtins/abstract_ops.hpp"
#include "builtins/native.hpp"
#include "builtins/array/array.hpp"
#include "builtins/number/number.hpp"
#include "builtins/console/console.hpp"
#include "builtins/string/string.hpp"
#include "builtins/boolean/boolean.hpp"
#include "builtins/collections/collections.hpp"
#include "builtins/date/date.hpp"
#include "builtins/temporal/temporal.hpp"
#include "builtins/error/error.hpp"
#include "builtins/json/json.hpp"
#include "builtins/object/object.hpp"
#include "builtins/promise/promise.hpp"
#include "builtins/iterator/iterator.hpp"
#include "builtins/proxy/proxy.hpp"
#include "builtins/reflect/reflect.hpp"
#include "builtins/regexp/regexp.hpp"
#include "builtins/symbol/symbol.hpp"
#include "builtins/typed_array/typed_array.hpp"
#include "interp/eval_internal.hpp"
#include "builtins/disposable_stack/disposable_stack.hpp"
#include "interp/generator.hpp"
#include "js/value_convert.hpp"
#include "js/value_number.hpp"

namespace js {
namespace {

// Builds the starting heap through one Installer that init_realm passes from step to step. A step
// allocates prototypes and constructors, records ids in interp.intrinsics and puts names on the
// global object; later steps read those slots back, so a step must follow the ones whose objects
// it uses. Constructors created with a null native receive theirs from the install_* calls at the
// end. Ids follow the order of allocation, so adding or swapping a step shifts the ids of what
// comes after it.
constexpr const char* kWellKnownNames[15] = {
    "Symbol.iterator", "Symbol.asyncIterator", "Symbol.toStringTag", "Symbol.toPrimitive", "Symbol.hasInstance",
    "Symbol.match", "Symbol.matchAll", "Symbol.replace", "Symbol.split", "Symbol.search", "Symbol.dispose",
    "Symbol.asyncDispose", "Symbol.species", "Symbol.isConcatSpreadable", "Symbol.unscopables",
};

// The native of a constructor or global function made here whose family
// installs its own native later in init_realm (every one of them does; the
// realm tests check that none is left without one).
constexpr NativeFn kInstalledByFamily = nullptr;

// eval, Function and the generator, async and async generator function
// constructors: the engine never compiles code at run time.
Completion refuse_dynamic_code(Interp&, const JsValue&, Args) {
  return type_error("dynamic code generation (eval / Function) is denied by the security policy (C2)");
}

// %ThrowTypeError%: the getter and setter of Function.prototype's `caller`
// and `arguments`.
Completion throw_type_error(Interp&, const JsValue&, Args) {
  return type_error("'caller' and 'arguments' may not be accessed on a function");
}

// The species getters and the iterator prototypes' self-returning methods.
Completion return_this(Interp&, const JsValue& this_value, Args) { return this_value; }

Completion queue_microtask(Interp& interp, const JsValue&, Args args) {
  // Checked at the call, so the caller gets the error at once instead of a job that fails later.
  if (!args[0].is_function()) return type_error("queueMicrotask argument is not a function");
  // Only queues the callback, to be called with an undefined receiver and no arguments; nothing
  // runs before this native returns.
  interp.jobs.emplace<CallbackJob>(args[0].as_function(), JsValue::undefined(), std::vector<JsValue>{});
  return JsValue::undefined();
}

// Object.prototype.valueOf and toString: what ToPrimitive of an ordinary
// object falls back to. valueOf gives ToObject of its receiver.
Completion object_value_of(Interp& interp, const JsValue& this_value, Args) {
  return to_object_value(interp, this_value);
}

// Object.prototype.toString: "[object " + the value's tag + "]", the tag
// being its Symbol.toStringTag when that is a string, else the kind of
// built-in object it is.
Completion object_to_string(Interp& interp, const JsValue& v, Args) {
  // undefined and null have to be answered first, because the tag lookup further down reads a
  // property of the value.
  if (v.is_undefined()) return JsValue::string("[object Undefined]");
  if (v.is_null()) return JsValue::string("[object Null]");
  std::string_view builtin = "Object";
  // is_array comes before the other kinds and can fail, as the standard has it look through a
  // proxy to its target and throw when that proxy was revoked.
  if (JS_TRY(is_array(interp, v))) {
    builtin = "Array";
  } else if (v.is_function()) {
    builtin = "Function";
  } else if (v.is_object()) {
    // The record reference stays inside this branch. The tag lookup below can run a getter that
    // allocates objects, so no reference into the heap should be held across it.
    const ObjectRecord& rec = interp.heap.at(v.as_object());
    if (rec.data_as<slot::Arguments>()) builtin = "Arguments";
    else if (rec.error_data) builtin = "Error";
    else if (rec.data_as<slot::Date>()) builtin = "Date";
    else if (rec.data_as<slot::RegExp>()) builtin = "RegExp";
    else if (const auto* w = rec.data_as<slot::PrimitiveWrapper>()) {
      // A wrapper of another primitive, such as a symbol, keeps "Object" here and relies on the
      // tag of its prototype.
      if (w->value.is_bool()) builtin = "Boolean";
      else if (w->value.is_number()) builtin = "Number";
      else if (w->value.is_string()) builtin = "String";
    }
  } else if (v.is_bool()) {
    builtin = "Boolean";
  } else if (v.is_number()) {
    builtin = "Number";
  } else if (v.is_string()) {
    builtin = "String";
  }
  // A string tag wins over the built-in kind. A Map leaves the tests above as "Object", but
  // create_realm's tag on Map.prototype makes the result "[object Map]"; a plain array has no tag
  // and gives "[object Array]".
  JsValue tag = JS_TRY(get_v_symbol(interp, v, interp.well_known(WellKnown::ToStringTag)));
  std::string text = "[object ";
  text += tag.is_string() ? tag.as_string().view() : builtin;
  text += "]";
  return JsValue::string(text);
}

// String, Number and Boolean called as functions: the conversions. (Their
// construction makes wrappers and belongs to the construction dispatcher.)
Completion string_call(Interp& interp, const JsValue&, Args args) {
  // Tells String() from String(undefined): the first gives "", the second goes through the
  // conversion and gives "undefined".
  if (args.empty()) return JsValue::string("");
  // A symbol is described here because the ordinary string conversion throws on symbols;
  // String(Symbol("a")) gives "Symbol(a)".
  if (args[0].is_symbol()) return JsValue::string(symbol_descriptive_string(interp, args[0].as_symbol()));
  return JsValue::string(JS_TRY(to_js_string(interp, args[0])));
}

Completion number_call(Interp& interp, const JsValue&, Args args) {
  // Number() is 0, while Number(undefined) goes through the conversion and is NaN.
  if (args.empty()) return JsValue::number(0);
  // Objects are reduced to a primitive first, so that an object whose valueOf returns a BigInt
  // also reaches the BigInt case below.
  JsValue prim = JS_TRY(to_primitive(interp, args[0], PrimitiveHint::Number));
  // A BigInt converts to the nearest number, through its exact decimal text.
  if (prim.is_bigint()) return JsValue::number(string_to_number(primitive_text(prim)));
  return JsValue::number(JS_TRY(to_number(interp, prim)));
}

// Truthiness never runs user code, so unlike the two conversions above this one has no failure to
// pass on.
Completion boolean_call(Interp&, const JsValue&, Args args) { return JsValue::boolean(to_boolean(args[0])); }

// The attribute classes the installer uses.
enum class Attr : uint8_t {
  Value,     // writable, configurable: methods, links, global properties
  Fixed,     // configurable only: tags, a function's length and name
  Constant,  // none
  Flag,      // writable, enumerable, configurable
};

// Turns an attribute class into the three flags of Property::data, in the order writable,
// enumerable, configurable. Attr::Value, for instance, gives true, false, true: scripts can
// replace or delete the property, but for-in does not list it.
Property data_with(JsValue v, Attr a) {
  switch (a) {
    case Attr::Value: return Property::data(std::move(v), true, false, true);
    case Attr::Fixed: return Property::data(std::move(v), false, false, true);
    case Attr::Constant: return Property::data(std::move(v), false, false, false);
    case Attr::Flag: return Property::data(std::move(v), true, true, true);
  }
  // Reached only by a value outside the enumerators, which then gets the strictest flags.
  return Property::data(std::move(v), false, false, false);
}

// The installer's working state and its small steps.
struct Installer {
  // A reference, so each step changes the one interpreter that init_realm was given.
  Interp& interp;
  // This id and those below start as 0 and mean nothing until their step has run: create_roots
  // sets object_proto, global and function_proto, and the namespace steps set the rest. Reading
  // one earlier would silently name the wrong object.
  ObjId object_proto = 0;
  ObjId global = 0;
  ObjId function_proto = 0;
  // The namespaces tagged at the end.
  ObjId math = 0;
  ObjId json = 0;
  ObjId reflect = 0;

  // With std::nullopt the object gets no prototype at all, as Object.prototype itself needs.
  ObjId object(std::optional<ObjId> proto) { return alloc_object(interp.heap, proto); }
  // Depends on object_proto, so create_roots must have stored it before the first call.
  ObjId plain() { return object(object_proto); }

  // Defines the property directly, without running setters or proxy traps. The default class fits
  // methods and links; constants and tags have to name theirs.
  void set(ObjId target, std::string_view key, JsValue v, Attr a = Attr::Value) {
    define_str_property(interp.heap, target, key, data_with(std::move(v), a));
  }
  // Works only after create_symbol has filled the well-known symbols. The same holds for tag() and
  // species(), which depend on them too.
  void set_symbol(ObjId target, WellKnown key, JsValue v, Attr a = Attr::Value) {
    define_symbol_property(interp.heap, target, interp.well_known(key), data_with(std::move(v), a));
  }
  void tag(ObjId target, std::string_view text) {
    set_symbol(target, WellKnown::ToStringTag, JsValue::string(text), Attr::Fixed);
  }
  void global_value(std::string_view name, JsValue v) { set(global, name, std::move(v)); }

  ObjId object_of(FunctionId f) const { return function_object_id(interp, f); }
  // Creates the function without attaching it to anything; the caller decides where it goes.
  FunctionId native(NativeFn fn, std::string_view name, uint32_t arity) {
    return create_native_function(interp, fn, name, arity);
  }
  // The property key is the given name, while the function's own name comes from method_name.
  void method(ObjId target, std::string_view name, NativeFn fn, uint32_t arity) {
    set(target, name, JsValue::function(create_native_function(interp, fn, method_name(interp, name), arity)));
  }
  // A getter named "get [Symbol.species]" that gives the receiver.
  void species(FunctionId ctor) {
    // js::native is qualified because inside Installer the plain name means the member function
    // above. The accessor has a getter and no setter, so assigning to the property does not change
    // it.
    FunctionId getter = native(js::native<return_this>, "get [Symbol.species]", 0);
    define_symbol_property(interp.heap, object_of(ctor), interp.well_known(WellKnown::Species),
                           Property::accessor(JsValue::function(getter), JsValue::empty(), false, true));
  }

  // A constructor with its flag set, its `prototype` (not writable, not
  // enumerable, not configurable) and, when `link`, the prototype's
  // `constructor`.
  FunctionId constructor(NativeFn fn, std::string_view name, uint32_t arity, std::optional<ObjId> proto,
                         bool link = true) {
    FunctionId c = native(fn, name, arity);
    // std::get insists on the Builtin alternative, which create_native_function is expected to
    // give. The flag is set separately because plain native functions are made by the same call
    // and must not count as constructors.
    std::get<fn::Builtin>(interp.functions[c]).ctor_flag = 1;
    if (proto) {
      set(object_of(c), "prototype", JsValue::object(*proto), Attr::Constant);
      // Callers pass link = false when the prototype's `constructor` must not be an ordinary
      // writable property, as for Iterator and the function kinds.
      if (link) set(*proto, "constructor", JsValue::function(c));
    }
    return c;
  }

  // Object ids and function ids share the table, so the slot alone tells which of the two a number
  // is: the ...Ctor slots hold function ids, the ...Prototype slots object ids.
  void store(Intrinsic i, uint32_t id) { interp.intrinsics[i] = id; }
  // Dereferences the slot without a test, so the step that stores it must have run already.
  ObjId intrinsic(Intrinsic i) const { return *interp.intrinsics[i]; }
};

// The error family: Error, then the six native error kinds, then
// AggregateError and SuppressedError, whose constructors stay out of the
// intrinsics table.
void install_errors(Installer& in) {
  Interp& interp = in.interp;
  // Created before the loop below, since each kind's prototype inherits from it. That chain makes
  // a TypeError also an instance of Error.
  ObjId error_proto = in.plain();
  in.set(error_proto, "name", JsValue::string("Error"));
  in.set(error_proto, "message", JsValue::string(""));
  in.store(Intrinsic::ErrorPrototype, error_proto);
  FunctionId error_ctor = in.constructor(kInstalledByFamily, "Error", 1, error_proto);
  in.store(Intrinsic::ErrorCtor, error_ctor);
  in.global_value("Error", JsValue::function(error_ctor));

  // One row for each error kind: the native its constructor starts with, its `length`, and whether
  // the constructor has a slot in the intrinsics table.
  struct Kind {
    ErrorKind kind;
    NativeFn fn;
    uint32_t arity;
    bool in_table;
  };
  const Kind kinds[] = {
      {ErrorKind::TypeError, kInstalledByFamily, 1, true},
      {ErrorKind::RangeError, kInstalledByFamily, 1, true},
      {ErrorKind::ReferenceError, kInstalledByFamily, 1, true},
      {ErrorKind::SyntaxError, kInstalledByFamily, 1, true},
      {ErrorKind::URIError, kInstalledByFamily, 1, true},
      {ErrorKind::EvalError, kInstalledByFamily, 1, true},
      {ErrorKind::AggregateError, kInstalledByFamily, 2, false},
      {ErrorKind::SuppressedError, kInstalledByFamily, 3, false},
  };
  // The rows are created in list order, prototype before constructor, so reordering them changes
  // the ids.
  for (const Kind& k : kinds) {
    std::string_view name = error_kind_name(k.kind);
    ObjId proto = in.object(error_proto);
    in.set(proto, "name", JsValue::string(name));
    in.set(proto, "message", JsValue::string(""));
    // Every kind stores its prototype, including the two whose constructors have no slot.
    in.store(Intrinsics::error_prototype(k.kind), proto);
    FunctionId ctor = in.constructor(k.fn, name, k.arity, proto);
    // Each native error constructor inherits from Error.
    interp.heap.at(in.object_of(ctor)).prototype = in.object_of(error_ctor);
    // The slot is computed as ErrorCtor plus the kind's number, so the Intrinsic enumerators after
    // ErrorCtor have to follow the order of ErrorKind. For the two kinds outside the table the sum
    // would hit a slot that belongs to something else.
    if (k.in_table)
      in.store(static_cast<Intrinsic>(static_cast<int>(Intrinsic::ErrorCtor) + static_cast<int>(k.kind)), ctor);
    in.global_value(name, JsValue::function(ctor));
  }
}

// %IteratorPrototype%, Iterator, the helper prototypes and the four
// list-iterator prototypes.
void install_iteration(Installer& in) {
  ObjId iterator_proto = in.plain();
  // Returning the receiver makes each iterator iterable. Prototypes created from iterator_proto
  // below inherit the method, so it is defined once.
  in.set_symbol(iterator_proto, WellKnown::Iterator, JsValue::function(in.native(native<return_this>, "[Symbol.iterator]", 0)));
  in.store(Intrinsic::IteratorPrototype, iterator_proto);
  // link is false because the standard makes `constructor` on Iterator.prototype an accessor, not
  // the data property that constructor() would write.
  FunctionId iterator_ctor = in.constructor(kInstalledByFamily, "Iterator", 0, iterator_proto, false);
  in.store(Intrinsic::IteratorCtor, iterator_ctor);
  ObjId helper = in.object(iterator_proto);
  in.tag(helper, "Iterator Helper");
  in.store(Intrinsic::IteratorHelperPrototype, helper);
  in.store(Intrinsic::WrapForValidIteratorPrototype, in.object(iterator_proto));
  in.global_value("Iterator", JsValue::function(iterator_ctor));

  const std::pair<Intrinsic, std::string_view> lists[] = {
      {Intrinsic::ArrayIteratorPrototype, "Array Iterator"},
      {Intrinsic::MapIteratorPrototype, "Map Iterator"},
      {Intrinsic::SetIteratorPrototype, "Set Iterator"},
      {Intrinsic::StringIteratorPrototype, "String Iterator"},
  };
  // Each list iterator gets its own prototype and tag, but all share iterator_proto as parent.
  for (const auto& [slot, tag] : lists) {
    ObjId proto = in.object(iterator_proto);
    in.tag(proto, tag);
    in.store(slot, proto);
  }

  // Stored without a tag or a constructor link here: tag_prototypes_and_namespaces adds the tag
  // and install_function_kinds adds the link.
  ObjId generator_proto = in.object(iterator_proto);
  in.store(Intrinsic::GeneratorPrototype, generator_proto);
  // The async chain hangs from Object.prototype, not from iterator_proto, so async iterators do
  // not inherit Symbol.iterator.
  ObjId async_iterator_proto = in.plain();
  in.set_symbol(async_iterator_proto, WellKnown::AsyncIterator,
                JsValue::function(in.native(native<return_this>, "[Symbol.asyncIterator]", 0)));
  in.store(Intrinsic::AsyncIteratorPrototype, async_iterator_proto);
  ObjId async_generator_proto = in.object(async_iterator_proto);
  in.store(Intrinsic::AsyncGeneratorPrototype, async_generator_proto);
}

// The three function kinds that stand for dynamic code: a prototype object
// and a constructor that refuses, whose own prototype is `Function`.
void install_function_kinds(Installer& in, FunctionId function_ctor) {
  // instance_proto is the object that generators of this kind inherit from. AsyncFunction has
  // none, because calling an async function gives a promise.
  struct KindRow {
    std::string_view name;
    std::optional<ObjId> instance_proto;
    Intrinsic slot;
  };
  // Reads two prototypes that install_iteration stored, so that step must come first.
  const KindRow rows[] = {
      {"GeneratorFunction", in.intrinsic(Intrinsic::GeneratorPrototype), Intrinsic::GeneratorFunctionPrototype},
      {"AsyncGeneratorFunction", in.intrinsic(Intrinsic::AsyncGeneratorPrototype),
       Intrinsic::AsyncGeneratorFunctionPrototype},
      {"AsyncFunction", std::nullopt, Intrinsic::AsyncFunctionPrototype},
  };
  for (const KindRow& row : rows) {
    ObjId proto = in.object(in.function_proto);
    // link is false here because the loop writes `constructor` itself as Attr::Fixed, where
    // constructor() would have made it writable.
    FunctionId ctor = in.constructor(native<refuse_dynamic_code>, row.name, 1, proto, false);
    in.interp.heap.at(in.object_of(ctor)).prototype = in.object_of(function_ctor);
    in.set(proto, "constructor", JsValue::function(ctor), Attr::Fixed);
    in.tag(proto, row.name);
    if (row.instance_proto) {
      // Makes the pair of links for generators: GeneratorFunction.prototype.prototype is the
      // generator prototype, whose `constructor` is the kind's prototype object and not a
      // function.
      in.set(proto, "prototype", JsValue::object(*row.instance_proto), Attr::Fixed);
      // The generator prototypes link back to their function kind's prototype.
      in.set(*row.instance_proto, "constructor", JsValue::object(proto), Attr::Fixed);
    }
    in.store(row.slot, proto);
  }
}

// A keyed collection: its prototype, constructor and global name.
FunctionId install_collection(Installer& in, NativeFn fn, std::string_view name, Intrinsic proto_slot,
                              bool with_species) {
  // with_species is true for Set and Map and false for the weak collections, which have no
  // Symbol.species in the standard.
  ObjId proto = in.plain();
  in.store(proto_slot, proto);
  FunctionId ctor = in.constructor(fn, name, 0, proto);
  if (with_species) in.species(ctor);
  in.global_value(name, JsValue::function(ctor));
  return ctor;
}

void install_binary_data(Installer& in) {
  Interp& interp = in.interp;
  ObjId buffer_proto = in.plain();
  // ArrayBuffer and DataView prototypes carry a plain tag. The shared typed array prototype gets
  // none here, since in the standard its tag is a getter that depends on the receiver.
  in.tag(buffer_proto, "ArrayBuffer");
  in.store(Intrinsic::ArrayBufferPrototype, buffer_proto);
  FunctionId buffer_ctor = in.constructor(kInstalledByFamily, "ArrayBuffer", 1, buffer_proto);
  in.species(buffer_ctor);
  in.store(Intrinsic::ArrayBufferCtor, buffer_ctor);
  in.global_value("ArrayBuffer", JsValue::function(buffer_ctor));

  ObjId typed_proto = in.plain();
  in.store(Intrinsic::TypedArrayPrototype, typed_proto);
  // TypedArray is stored as an intrinsic but gets no global name; scripts reach it only as the
  // prototype of constructors such as Int8Array.
  FunctionId typed_ctor = in.constructor(kInstalledByFamily, "TypedArray", 0, typed_proto);
  in.species(typed_ctor);
  in.store(Intrinsic::TypedArrayCtor, typed_ctor);

  // Pairs each global name with its starting native; the element type is not listed because it
  // comes from the row's position.
  struct Row {
    const char* name;
    NativeFn fn;
  };
  const Row rows[] = {
      {"Int8Array", kInstalledByFamily},       {"Uint8Array", kInstalledByFamily},
      {"Uint8ClampedArray", kInstalledByFamily},
      {"Int16Array", kInstalledByFamily},     {"Uint16Array", kInstalledByFamily},
      {"Int32Array", kInstalledByFamily},     {"Uint32Array", kInstalledByFamily},
      {"Float16Array", kInstalledByFamily}, {"Float32Array", kInstalledByFamily},
      {"Float64Array", kInstalledByFamily}, {"BigInt64Array", kInstalledByFamily},
      {"BigUint64Array", kInstalledByFamily},
  };
  for (size_t k = 0; k < std::size(rows); ++k) {
    // The row index is the element type, so the rows must keep the order of ElementType. Row 0 is
    // Int8Array and row 3 Int16Array; swapping rows would give a constructor the wrong element
    // size.
    auto type = static_cast<ElementType>(k);
    JsValue size = JsValue::number(element_size(type));
    ObjId proto = in.object(typed_proto);
    in.set(proto, "BYTES_PER_ELEMENT", size, Attr::Constant);
    FunctionId ctor = in.constructor(rows[k].fn, rows[k].name, 3, proto);
    ObjId ctor_object = in.object_of(ctor);
    // Makes `Int8Array.from` and the species getter reachable by inheritance, as both belong to
    // TypedArray.
    interp.heap.at(ctor_object).prototype = in.object_of(typed_ctor);
    // The size stands on the prototype and on the constructor, as a constant in both places.
    in.set(ctor_object, "BYTES_PER_ELEMENT", size, Attr::Constant);
    in.global_value(rows[k].name, JsValue::function(ctor));
    // Ties constructor, element type and prototype together, in the same order as the rows, as
    // these constructors have no slots of their own in the intrinsics table.
    interp.typed_array_kinds.push_back(TypedArrayKind{ctor, type, proto});
  }

  ObjId view_proto = in.plain();
  in.tag(view_proto, "DataView");
  in.store(Intrinsic::DataViewPrototype, view_proto);
  FunctionId view_ctor = in.constructor(kInstalledByFamily, "DataView", 1, view_proto);
  in.store(Intrinsic::DataViewCtor, view_ctor);
  in.global_value("DataView", JsValue::function(view_ctor));
}

// The steps of init_realm, in the order they run. Each creates its objects
// in a fixed order; the order of the steps is the realm's creation order.

// The three objects every other one hangs from, the global constants,
// %ThrowTypeError% on Function.prototype and Object.prototype's methods.
void create_roots(Installer& in) {
  Interp& interp = in.interp;
  // Must be the first object: plain() uses it as the parent of the global object, of
  // Function.prototype and of most later prototypes.
  in.object_proto = in.object(std::nullopt);
  in.store(Intrinsic::ObjectPrototype, in.object_proto);
  in.global = in.plain();
  interp.global_object = in.global;
  in.function_proto = in.plain();
  // Stored before the first native function is created further down.
  in.store(Intrinsic::FunctionPrototype, in.function_proto);
  in.set(in.global, "globalThis", JsValue::object(in.global));
  // The standard makes these three values read-only and permanent, unlike globalThis, which stays
  // replaceable.
  in.set(in.global, "undefined", JsValue::undefined(), Attr::Constant);
  in.set(in.global, "NaN", JsValue::number(std::numeric_limits<double>::quiet_NaN()), Attr::Constant);
  in.set(in.global, "Infinity", JsValue::number(HUGE_VAL), Attr::Constant);

  // Frozen: its length and name cannot be changed or removed, and it takes
  // no new properties.
  FunctionId thrower = in.native(native<throw_type_error>, "", 0);
  // One frozen function serves as getter and setter for both keys, so the four uses compare equal.
  freeze_object(interp.heap, in.object_of(thrower));
  for (std::string_view key : {"caller", "arguments"})
    define_str_property(interp.heap, in.function_proto, key,
                        Property::accessor(JsValue::function(thrower), JsValue::function(thrower), false, true));
  // These two are created here and not by the Object family, so ToPrimitive has its fallbacks as
  // soon as the roots exist.
  in.method(in.object_proto, "valueOf", native<object_value_of>, 0);
  in.method(in.object_proto, "toString", native<object_to_string>, 0);
}

// Array.prototype is an Array; String.prototype and Number.prototype are
// wrappers of "" and +0.
void create_exotic_prototypes(Installer& in) {
  Interp& interp = in.interp;
  // Made now, long before create_array, create_number and create_string_and_boolean, which fetch
  // these prototypes from the table to attach their constructors.
  in.store(Intrinsic::ArrayPrototype, alloc_array(interp.heap, in.object_proto, {}));
  ObjId string_proto = in.plain();
  // The wrapper data lets built-in methods accept the prototype itself as a receiver:
  // String.prototype behaves as "".
  set_object_data(interp.heap, string_proto, slot::PrimitiveWrapper{JsValue::string("")});
  in.store(Intrinsic::StringPrototype, string_proto);
  ObjId number_proto = in.plain();
  set_object_data(interp.heap, number_proto, slot::PrimitiveWrapper{JsValue::number(0)});
  in.store(Intrinsic::NumberPrototype, number_proto);
}

void create_math(Installer& in) {
  // Left untagged here, since Symbol.toStringTag does not exist until create_symbol has run; the
  // id is kept in the Installer for tagging at the end.
  in.math = in.plain();
  const std::pair<const char*, double> math_constants[] = {
      {"PI", 3.141592653589793},     {"E", 2.718281828459045},      {"LN2", 0.6931471805599453},
      {"LN10", 2.302585092994046},   {"LOG2E", 1.4426950408889634}, {"LOG10E", 0.4342944819032518},
      {"SQRT2", 1.4142135623730951}, {"SQRT1_2", 0.7071067811865476},
  };
  for (const auto& [name, v] : math_constants) in.set(in.math, name, JsValue::number(v), Attr::Constant);
  in.global_value("Math", JsValue::object(in.math));
}

// Object, the Reflect namespace and Proxy.
void create_object_reflect_proxy(Installer& in) {
  FunctionId object_ctor = in.constructor(kInstalledByFamily, "Object", 1, in.object_proto);
  in.store(Intrinsic::ObjectCtor, object_ctor);
  in.global_value("Object", JsValue::function(object_ctor));

  in.reflect = in.plain();
  in.global_value("Reflect", JsValue::object(in.reflect));

  // Proxy has no `prototype` property, because a proxy takes its prototype from its target;
  // std::nullopt makes constructor() skip both links.
  FunctionId proxy_ctor = in.constructor(kInstalledByFamily, "Proxy", 2, std::nullopt);
  in.store(Intrinsic::ProxyCtor, proxy_ctor);
  in.global_value("Proxy", JsValue::function(proxy_ctor));
}

// Symbol.prototype, the well-known symbols and the Symbol constructor with
// their names on it.
void create_symbol(Installer& in) {
  Interp& interp = in.interp;
  ObjId symbol_proto = in.plain();
  in.store(Intrinsic::SymbolPrototype, symbol_proto);
  // Position i of kWellKnownNames describes slot i, so the table must follow the order of
  // WellKnown and be at least as long as the array. Steps that use tags, species or symbol keys
  // have to run after this loop.
  for (size_t i = 0; i < interp.well_known_symbols.size(); ++i)
    interp.well_known_symbols[i] = new_symbol(interp, std::string(kWellKnownNames[i]));
  // Put together by hand instead of with constructor(), so that the symbol names are defined on
  // the function before its `prototype`.
  FunctionId symbol_ctor = in.native(kInstalledByFamily, "Symbol", 0);
  std::get<fn::Builtin>(interp.functions[symbol_ctor]).ctor_flag = 1;
  in.store(Intrinsic::SymbolCtor, symbol_ctor);
  // Maps property names to symbols by enumerator, so its order is free of kWellKnownNames and
  // decides only the order of the properties.
  const std::pair<const char*, WellKnown> symbol_keys[] = {
      {"iterator", WellKnown::Iterator},       {"asyncIterator", WellKnown::AsyncIterator},
      {"hasInstance", WellKnown::HasInstance}, {"toPrimitive", WellKnown::ToPrimitive},
      {"toStringTag", WellKnown::ToStringTag}, {"match", WellKnown::Match},
      {"matchAll", WellKnown::MatchAll},       {"replace", WellKnown::Replace},
      {"split", WellKnown::Split},             {"search", WellKnown::Search},
      {"dispose", WellKnown::Dispose},         {"asyncDispose", WellKnown::AsyncDispose},
      {"species", WellKnown::Species},         {"isConcatSpreadable", WellKnown::IsConcatSpreadable},
      {"unscopables", WellKnown::Unscopables},
  };
  ObjId symbol_object = in.object_of(symbol_ctor);
  for (const auto& [name, w] : symbol_keys) in.set(symbol_object, name, JsValue::symbol(interp.well_known(w)), Attr::Constant);
  in.set(symbol_object, "prototype", JsValue::object(symbol_proto), Attr::Constant);
  in.set(symbol_proto, "constructor", JsValue::function(symbol_ctor));
  in.global_value("Symbol", JsValue::function(symbol_ctor));
}

// queueMicrotask and the JSON namespace.
void create_microtask_and_json(Installer& in) {
  // Has its real native from the start, unlike most global functions, so no family installer needs
  // to fill it in.
  in.global_value("queueMicrotask", JsValue::function(in.native(native<queue_microtask>, "queueMicrotask", 1)));
  in.json = in.plain();
  in.global_value("JSON", JsValue::object(in.json));
}

// eval and Function, which refuse; the function kinds hang from Function.
FunctionId create_dynamic_code_refusals(Installer& in) {
  in.global_value("eval", JsValue::function(in.native(native<refuse_dynamic_code>, "eval", 1)));
  // Function exists so that Function.prototype and `instanceof Function` work, though calling it
  // gives an error. Its `prototype` is the function_proto from create_roots.
  FunctionId function_ctor = in.constructor(native<refuse_dynamic_code>, "Function", 1, in.function_proto);
  in.global_value("Function", JsValue::function(function_ctor));
  // Returned because the constructor gets no intrinsics slot, while install_function_kinds needs
  // it as a parent.
  return function_ctor;
}

void create_number(Installer& in) {
  // Attaches to the wrapper prototype made by create_exotic_prototypes rather than creating a new
  // one.
  FunctionId number_ctor = in.constructor(native<number_call>, "Number", 1, in.intrinsic(Intrinsic::NumberPrototype));
  in.store(Intrinsic::NumberCtor, number_ctor);
  // MIN_VALUE uses denorm_min, the smallest positive double (about 5e-324), because
  // numeric_limits<double>::min() is the smallest normal one (about 2.2e-308). MAX_SAFE_INTEGER is
  // 2^53 - 1.
  const std::pair<const char*, double> number_constants[] = {
      {"MAX_SAFE_INTEGER", 9007199254740991.0},
      {"MIN_SAFE_INTEGER", -9007199254740991.0},
      {"MAX_VALUE", std::numeric_limits<double>::max()},
      {"MIN_VALUE", std::numeric_limits<double>::denorm_min()},
      {"EPSILON", std::numeric_limits<double>::epsilon()},
      {"POSITIVE_INFINITY", HUGE_VAL},
      {"NEGATIVE_INFINITY", -HUGE_VAL},
      {"NaN", std::numeric_limits<double>::quiet_NaN()},
  };
  for (const auto& [name, v] : number_constants)
    in.set(in.object_of(number_ctor), name, JsValue::number(v), Attr::Constant);
  in.global_value("Number", JsValue::function(number_ctor));
}

void create_bigint(Installer& in) {
  ObjId bigint_proto = in.plain();
  // BigInt values have no case of their own in object_to_string, so this tag is what makes them
  // "[object BigInt]".
  in.tag(bigint_proto, "BigInt");
  in.store(Intrinsic::BigIntPrototype, bigint_proto);
  FunctionId bigint_ctor = in.constructor(kInstalledByFamily, "BigInt", 1, bigint_proto);
  in.store(Intrinsic::BigIntCtor, bigint_ctor);
  in.global_value("BigInt", JsValue::function(bigint_ctor));
}

// parseInt, parseFloat, isNaN, isFinite and the URI functions.
void create_global_functions(Installer& in) {
  // Each row gives the name, the starting native and the `length`. The natives are null until the
  // number and URI installers at the end of init_realm replace them.
  const std::tuple<const char*, NativeFn, uint32_t> global_functions[] = {
      {"parseInt", kInstalledByFamily, 2},
      {"parseFloat", kInstalledByFamily, 1},
      {"isNaN", kInstalledByFamily, 1},
      {"isFinite", kInstalledByFamily, 1},
      {"encodeURI", kInstalledByFamily, 1},
      {"encodeURIComponent", kInstalledByFamily, 1},
      {"decodeURI", kInstalledByFamily, 1},
      {"decodeURIComponent", kInstalledByFamily, 1},
  };
  for (const auto& [name, fn, arity] : global_functions)
    in.global_value(name, JsValue::function(in.native(fn, name, arity)));
}

// The Array constructor and Array.prototype's unscopables and species.
void create_array(Installer& in) {
  ObjId array_proto = in.intrinsic(Intrinsic::ArrayPrototype);
  FunctionId array_ctor = in.constructor(kInstalledByFamily, "Array", 1, array_proto);
  in.store(Intrinsic::ArrayCtor, array_ctor);
  // Has no prototype, so a `with` statement asking about a name such as "toString" does not find
  // one inherited from Object.prototype.
  ObjId unscopables = in.object(std::nullopt);
  for (const char* name : {"at", "copyWithin", "entries", "fill", "find", "findIndex", "findLast", "findLastIndex",
                           "flat", "flatMap", "includes", "keys", "toReversed", "toSorted", "toSpliced", "values"})
    in.set(unscopables, name, JsValue::boolean(true), Attr::Flag);
  // A name marked true is skipped when an array is the object of a `with` statement, so an outer
  // variable called `values` stays visible there.
  in.set_symbol(array_proto, WellKnown::Unscopables, JsValue::object(unscopables), Attr::Fixed);
  in.species(array_ctor);
  in.global_value("Array", JsValue::function(array_ctor));
}

// String, then Boolean with its wrapper prototype of false.
void create_string_and_boolean(Installer& in) {
  Interp& interp = in.interp;
  // String and Boolean get their call behaviour here through the conversions above, not the null
  // placeholder.
  FunctionId string_ctor = in.constructor(native<string_call>, "String", 1, in.intrinsic(Intrinsic::StringPrototype));
  in.store(Intrinsic::StringCtor, string_ctor);
  in.global_value("String", JsValue::function(string_ctor));

  ObjId boolean_proto = in.plain();
  // Boolean.prototype is itself a wrapper, so object_to_string reports it as "[object Boolean]".
  set_object_data(interp.heap, boolean_proto, slot::PrimitiveWrapper{JsValue::boolean(false)});
  in.store(Intrinsic::BooleanPrototype, boolean_proto);
  FunctionId boolean_ctor = in.constructor(native<boolean_call>, "Boolean", 1, boolean_proto);
  in.store(Intrinsic::BooleanCtor, boolean_ctor);
  in.global_value("Boolean", JsValue::function(boolean_ctor));
}

void create_collections(Installer& in) {
  // The tags for these four prototypes are added later, in tag_prototypes_and_namespaces.
  install_collection(in, kInstalledByFamily, "Set", Intrinsic::SetPrototype, true);
  install_collection(in, kInstalledByFamily, "Map", Intrinsic::MapPrototype, true);
  install_collection(in, kInstalledByFamily, "WeakMap", Intrinsic::WeakMapPrototype, false);
  install_collection(in, kInstalledByFamily, "WeakSet", Intrinsic::WeakSetPrototype, false);
}

void create_date(Installer& in) {
  ObjId date_proto = in.plain();
  in.store(Intrinsic::DatePrototype, date_proto);
  // The 7 is the constructor's `length`, one for each component from year to milliseconds.
  FunctionId date_ctor = in.constructor(kInstalledByFamily, "Date", 7, date_proto);
  in.store(Intrinsic::DateCtor, date_ctor);
  in.global_value("Date", JsValue::function(date_ctor));
}

void create_promise(Installer& in) {
  ObjId promise_proto = in.plain();
  in.store(Intrinsic::PromisePrototype, promise_proto);
  FunctionId promise_ctor = in.constructor(kInstalledByFamily, "Promise", 1, promise_proto);
  // promise_then can skip its species lookup only while this getter is still the one on the
  // constructor and equals interp.promises.species_getter.
  in.species(promise_ctor);
  in.store(Intrinsic::PromiseCtor, promise_ctor);
  in.global_value("Promise", JsValue::function(promise_ctor));
}

// RegExp and %RegExpStringIteratorPrototype%.
void create_regexp(Installer& in) {
  ObjId regexp_proto = in.plain();
  in.store(Intrinsic::RegExpPrototype, regexp_proto);
  FunctionId regexp_ctor = in.constructor(kInstalledByFamily, "RegExp", 2, regexp_proto);
  in.species(regexp_ctor);
  in.store(Intrinsic::RegExpCtor, regexp_ctor);
  in.global_value("RegExp", JsValue::function(regexp_ctor));
  // Inherits from the iterator prototype, so this step has to follow install_iteration.
  ObjId regexp_iterator_proto = in.object(in.intrinsic(Intrinsic::IteratorPrototype));
  in.tag(regexp_iterator_proto, "RegExp String Iterator");
  in.store(Intrinsic::RegExpStringIteratorPrototype, regexp_iterator_proto);
}

void create_disposable_stacks(Installer& in) {
  const std::tuple<Intrinsic, const char*, NativeFn> stacks[] = {
      {Intrinsic::DisposableStackPrototype, "DisposableStack", kInstalledByFamily},
      {Intrinsic::AsyncDisposableStackPrototype, "AsyncDisposableStack",
       kInstalledByFamily},
  };
  for (const auto& [slot, name, fn] : stacks) {
    ObjId proto = in.plain();
    in.tag(proto, name);
    in.store(slot, proto);
    // The constructors are reachable only by their global names and by the prototypes'
    // `constructor` links; just the prototypes are kept in the table.
    in.global_value(name, JsValue::function(in.constructor(fn, name, 0, proto)));
  }
}

// The tags of the prototypes whose members come later, and the namespaces.
void tag_prototypes_and_namespaces(Installer& in) {
  // Reads every slot back from the table, so each of these prototypes must have been stored by
  // now.
  const std::pair<Intrinsic, const char*> tags[] = {
      {Intrinsic::MapPrototype, "Map"},         {Intrinsic::SetPrototype, "Set"},
      {Intrinsic::WeakMapPrototype, "WeakMap"}, {Intrinsic::WeakSetPrototype, "WeakSet"},
      {Intrinsic::PromisePrototype, "Promise"}, {Intrinsic::SymbolPrototype, "Symbol"},
      {Intrinsic::GeneratorPrototype, "Generator"}, {Intrinsic::AsyncGeneratorPrototype, "AsyncGenerator"},
  };
  for (const auto& [slot, text] : tags) in.tag(in.intrinsic(slot), text);
  // These ids come from the Installer, as the namespaces have no intrinsics slots.
  in.tag(in.math, "Math");
  in.tag(in.json, "JSON");
  in.tag(in.reflect, "Reflect");
}

}  // namespace

Completion object_prototype_to_string(Interp& interp, const JsValue& value) {
  // Calls the native directly, so a script that replaces Object.prototype.toString does not change
  // the result, though a Symbol.toStringTag getter can still run or fail. The empty arguments are
  // never read.
  return object_to_string(interp, value, {});
}

void set_function_native(Interp& interp, FunctionId id, NativeFn native) {
  // Changes only the native: id, name, length and constructor flag stay, so references handed out
  // earlier remain valid. A function that is not a Builtin is left alone without any error.
  if (auto* b = std::get_if<fn::Builtin>(&interp.functions[id])) b->native = native;
}

void init_realm(Interp& interp) {
  // Lives only for this call; what has to outlast it is in the interpreter's heap, function list
  // and tables.
  Installer in{interp};
  create_roots(in);
  create_exotic_prototypes(in);
  create_math(in);
  create_object_reflect_proxy(in);
  // Everything that uses a tag, a species getter or a symbol key comes after this step.
  create_symbol(in);
  create_microtask_and_json(in);
  install_errors(in);
  // The returned constructor is needed below, where the function kinds take it as their parent.
  FunctionId function_ctor = create_dynamic_code_refusals(in);
  create_number(in);
  create_bigint(in);
  create_global_functions(in);
  create_array(in);
  create_string_and_boolean(in);
  // Stands before install_function_kinds and create_regexp, both of which read iterator prototypes
  // from the table.
  install_iteration(in);
  install_function_kinds(in, function_ctor);
  create_collections(in);
  create_date(in);
  // Allocates at this fixed place too, so moving it would shift the ids of the binary data,
  // Promise and RegExp objects that follow.
  temporal::init_temporal(interp);
  install_binary_data(in);
  create_promise(in);
  create_regexp(in);
  create_disposable_stacks(in);
  tag_prototypes_and_namespaces(in);

  // Each family of natives installs itself on the objects above.
  install_console(interp);
  // The installers need the whole set of objects and intrinsics slots, so none of them may move up
  // among the creation steps. A new constructor created with kInstalledByFamily needs its
  // installer in this list, or its native stays null.
  install_array_builtins(interp);
  install_function_builtins(interp);
  install_generator_builtins(interp);
  install_async_generator_builtins(interp);
  install_disposable_stacks(interp);
  install_error_builtins(interp);
  install_object_builtins(interp);
  install_reflect_builtins(interp);
  install_proxy_builtins(interp);
  install_symbol_builtins(interp);
  install_boolean_builtins(interp);
  install_number_builtins(interp);
  install_string_builtins(interp);
  install_uri_functions(interp);
  install_collections(interp);
  date::install_date(interp);
  install_json(interp);
  install_promise_builtins(interp);
  install_iterator_builtins(interp);
  install_binary_data_builtins(interp);
  install_regexp(interp);
}

}  // namespace js
