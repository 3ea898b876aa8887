// Script tables for the Array tests: a fresh interpreter per script, with a
// few host globals the scripts use where the realm has no such built-in
// yet: makeProxy(target, handler), revoke(proxy) and freeze(o).
#pragma once

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "js/engine.hpp"
#include "js/object.hpp"
#include "js/parser.hpp"
#include "../script_table.hpp"

namespace js::array_test {

inline void make_proxy(Completion& r, Interp& interp, JsValue, const JsValue* a, size_t n) {
  auto p = proxy_create(interp, n > 0 ? a[0] : JsValue::undefined(), n > 1 ? a[1] : JsValue::undefined());
  if (!p) r = std::unexpected(std::move(p.error()));
  else r = p->first;
}

inline void revoke(Completion& r, Interp& interp, JsValue, const JsValue* a, size_t n) {
  if (n > 0) {
    if (auto p = as_proxy(interp, a[0])) revoke_proxy(interp.heap, *p);
  }
  r = JsValue::undefined();
}

inline void freeze(Completion& r, Interp& interp, JsValue, const JsValue* a, size_t n) {
  JsValue v = n > 0 ? a[0] : JsValue::undefined();
  if (auto p = as_proxy(interp, v)) {
    auto done = set_integrity_level(interp, *p, 1);
    if (!done) {
      r = std::unexpected(std::move(done.error()));
      return;
    }
  } else if (auto id = object_of(interp, v)) {
    freeze_object(interp.heap, *id);
  }
  r = v;
}

inline void add_global(Interp& interp, std::string_view name, NativeFn f, uint32_t arity) {
  FunctionId id = create_native_function(interp, f, name, arity);
  define_str_property(interp.heap, *interp.global_object, name,
                      Property::data(JsValue::function(id), true, false, true));
}

// The host globals above, and the well-known symbols the scripts name
// until the realm has Symbol.
inline void add_host_globals(Interp& interp) {
  add_global(interp, "makeProxy", make_proxy, 2);
  add_global(interp, "revoke", revoke, 1);
  add_global(interp, "freeze", freeze, 1);
  if (!has_own_str_property(interp.heap, *interp.global_object, "Symbol")) {
    ObjId sym = alloc_object(interp.heap, interp.intrinsics[Intrinsic::ObjectPrototype]);
    const std::pair<const char*, WellKnown> names[] = {
        {"iterator", WellKnown::Iterator}, {"species", WellKnown::Species},
        {"isConcatSpreadable", WellKnown::IsConcatSpreadable}, {"toStringTag", WellKnown::ToStringTag},
        {"unscopables", WellKnown::Unscopables}};
    for (const auto& [name, w] : names)
      define_str_property(interp.heap, sym, name, Property::data(JsValue::symbol(interp.well_known(w)), false, false, false));
    define_str_property(interp.heap, *interp.global_object, "Symbol", Property::data(JsValue::object(sym), true, false, true));
  }
}

inline test::ScriptOptions array_options(uint64_t max_steps = 100'000'000) {
  return test::ScriptOptions().steps(max_steps).before_run(add_host_globals);
}

// Runs a script with the host globals; gives its outcome text.
inline std::string run(std::string_view source, uint64_t max_steps = 100'000'000) {
  return test::run_script(source, array_options(max_steps)).outcome;
}

using Case = test::ScriptCase;

inline void check(const std::vector<Case>& cases) {
  test::check_scripts(cases, test::ConsoleLines::WhenListed, array_options());
}

inline const std::string kStepAbort =
    "Fatal: step limit exceeded \u2014 execution aborted (possible non-terminating computation)";

}  // namespace js::array_test
