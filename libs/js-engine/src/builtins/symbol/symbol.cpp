// The Symbol function and the Symbol.for registry. The registry is a hash
// index from key text to symbol, so registering and looking up keys stays
// linear in their number.
#include "builtins/symbol/symbol.hpp"

#include <string>

#include "builtins/native.hpp"
#include "interp/eval_internal.hpp"
#include "js/engine.hpp"
#include "js/object.hpp"

namespace js {
namespace {

Completion symbol_call(Interp& interp, const JsValue&, Args args) {
  std::optional<std::string> description;
  if (!args[0].is_undefined()) description = JS_TRY(to_js_string(interp, args[0])).str();
  return JsValue::symbol(new_symbol(interp, std::move(description)));
}

// A registration allocates three nodes and may grow two hash tables; once
// the registry is large, each touches memory no cache holds: about the cost
// of 40 evaluator steps.
constexpr uint64_t kRegistrationSteps = 40;
constexpr uint64_t kRegistrationBytes = 2 * sizeof(std::string) + 6 * sizeof(void*) + 2 * sizeof(SymbolId);

Completion symbol_for(Interp& interp, const JsValue&, Args args) {
  std::string key = JS_TRY(to_js_string(interp, args[0])).str();
  JS_CHECK(charge_text_work(interp, key.size()));  // hashed and compared
  if (auto it = interp.symbol_registry.find(key); it != interp.symbol_registry.end())
    return JsValue::symbol(it->second);
  // A registration: the symbol, a registry entry and a set entry, each a
  // node of its own.
  JS_CHECK(charge_steps(interp, kRegistrationSteps));
  SymbolId s = new_symbol(interp, key);
  interp.symbol_bytes += key.size() + kRegistrationBytes;
  interp.symbol_registry.emplace(std::move(key), s);
  interp.registered_symbols.insert(s);
  return JsValue::symbol(s);
}

Completion symbol_key_for(Interp& interp, const JsValue&, Args args) {
  if (!args[0].is_symbol()) return type_error(kKeyForNotSymbol);
  SymbolId s = args[0].as_symbol();
  if (!interp.registered_symbols.contains(s)) return JsValue::undefined();
  return JsValue::string(*interp.symbols[s]);
}

}  // namespace

void install_symbol_builtins(Interp& interp) {
  FunctionId ctor = *interp.intrinsics[Intrinsic::SymbolCtor];
  set_function_native(interp, ctor, native<symbol_call>);
  static constexpr MethodRow statics[] = {
      {"for", native<symbol_for>, 1},
      {"keyFor", native<symbol_key_for>, 1},
  };
  install_methods(interp, function_object_id(interp, ctor), statics);
  install_symbol_prototype(interp);
}

}  // namespace js
