// Symbol.prototype: toString, valueOf, the description getter and
// [Symbol.toPrimitive], all on a Symbol or a Symbol wrapper.
#include <string>

#include "builtins/abstract_ops.hpp"
#include "builtins/native.hpp"
#include "builtins/symbol/symbol.hpp"
#include "js/object.hpp"

namespace js {
namespace {

// thisSymbolValue.
Result<SymbolId> this_symbol_value(const Interp& interp, const JsValue& v) {
  // A primitive symbol is its own answer, with no heap lookup.
  if (v.is_symbol()) return v.as_symbol();
  // Being a wrapper is not enough, since a PrimitiveWrapper can hold another primitive. The inner
  // value must be a symbol too, or the TypeError below is returned.
  if (v.is_object())
    if (const auto* w = interp.heap.at(v.as_object()).data_as<slot::PrimitiveWrapper>(); w && w->value.is_symbol())
      return w->value.as_symbol();
  return type_error(kSymbolReceiver);
}

Completion symbol_to_string(Interp& interp, const JsValue& this_value, Args) {
  SymbolId s = JS_TRY(this_symbol_value(interp, this_value));
  return JsValue::string(symbol_descriptive_string(interp, s));
}

Completion symbol_value_of(Interp& interp, const JsValue& this_value, Args) {
  return JsValue::symbol(JS_TRY(this_symbol_value(interp, this_value)));
}

Completion symbol_description(Interp& interp, const JsValue& this_value, Args) {
  SymbolId s = JS_TRY(this_symbol_value(interp, this_value));
  // No description and an empty one differ: Symbol() gives undefined here, Symbol("") gives an
  // empty string.
  if (!interp.symbols[s]) return JsValue::undefined();
  return JsValue::string(*interp.symbols[s]);
}

}  // namespace

void install_symbol_prototype(Interp& interp) {
  // The intrinsic is dereferenced unchecked, so the prototype object must exist before this runs.
  ObjId proto = *interp.intrinsics[Intrinsic::SymbolPrototype];
  static constexpr MethodRow methods[] = {
      {"toString", native<symbol_to_string>, 0},
      {"valueOf", native<symbol_value_of>, 0},
  };
  install_methods(interp, proto, methods);
  static constexpr AccessorRow accessors[] = {
      {"description", native<symbol_description>},
  };
  install_accessors(interp, proto, accessors);
  // This runs the same native as valueOf, so the hint argument is ignored. It is still a separate
  // function object, with its own name and a length of 1.
  FunctionId to_primitive = create_native_function(interp, native<symbol_value_of>, "[Symbol.toPrimitive]", 1);
  // Just the last flag is set: the standard makes this property configurable, but neither writable
  // nor enumerable.
  define_symbol_property(interp.heap, proto, interp.well_known(WellKnown::ToPrimitive),
                         Property::data(JsValue::function(to_primitive), false, false, true));
}

}  // namespace js
