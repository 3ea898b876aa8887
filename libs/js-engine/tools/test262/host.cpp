#include "host.hpp"

#include <string>

#include "js/engine.hpp"
#include "js/heap.hpp"
#include "js/object.hpp"
#include "js/value_convert.hpp"

namespace test262 {

namespace {

using js::Completion;
using js::Interp;
using js::JsValue;

// print(value): the first argument's string value as one line. Test262
// passes strings only; any other value is shown in display form.
void host_print(Completion& result, Interp& interp, JsValue, const JsValue* args, size_t argc) {
  JsValue v = argc > 0 ? args[0] : JsValue::undefined();
  std::string text = v.is_object_like() ? js::display_value(v) : js::primitive_text(v);
  if (interp.console_bytes + text.size() + 1 > js::kMaxConsoleBytes) {
    result = js::abort_completion(js::kConsoleLimitText);
    return;
  }
  interp.console_bytes += text.size() + 1;
  interp.console_lines.push_back(std::string(kPrintPrefix) + text);
  result = JsValue::undefined();
}

// $262.gc(): the engine collects no garbage within a run, and a host
// without the capability must throw.
void host_gc(Completion& result, Interp&, JsValue, const JsValue*, size_t) {
  result = js::type_error("$262.gc: this engine collects no garbage within a run");
}

// $262.detachArrayBuffer(buffer): the hook for DetachArrayBuffer, through
// the engine's own operation.
void host_detach_array_buffer(Completion& result, Interp& interp, JsValue, const JsValue* args, size_t argc) {
  if (argc < 1 || !args[0].is_object() || !js::detach_array_buffer(interp.heap, args[0].as_object())) {
    result = js::type_error("$262.detachArrayBuffer: the argument is no ArrayBuffer");
    return;
  }
  result = JsValue::undefined();
}

void define_hidden(Interp& interp, js::ObjId target, std::string_view key, JsValue value) {
  js::define_str_property(interp.heap, target, key, js::Property::data(std::move(value), true, false, true));
}

JsValue host_function(Interp& interp, js::NativeFn native, std::string_view name, uint32_t arity) {
  return JsValue::function(js::create_native_function(interp, native, name, arity));
}

}  // namespace

void install_host(Interp& interp) {
  js::ObjId global = *interp.global_object;
  js::ObjId host = js::alloc_object(interp.heap, interp.intrinsics[js::Intrinsic::ObjectPrototype]);
  define_hidden(interp, host, "global", JsValue::object(global));
  define_hidden(interp, host, "gc", host_function(interp, host_gc, "gc", 0));
  define_hidden(interp, host, "detachArrayBuffer",
                host_function(interp, host_detach_array_buffer, "detachArrayBuffer", 1));
  define_hidden(interp, global, "$262", JsValue::object(host));
  define_hidden(interp, global, "print", host_function(interp, host_print, "print", 1));
}

}  // namespace test262
