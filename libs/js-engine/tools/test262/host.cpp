#include "host.hpp"

#include <span>
#include <string>
#include <vector>

#include "js/engine.hpp"
#include "js/heap.hpp"
#include "js/object.hpp"
#include "js/string.hpp"
#include "js/try.hpp"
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

// The value of a length, an index or a code point the harness passes: a
// number, or what ToNumber makes of it.
js::Result<double> number_of(Interp& interp, const JsValue& v) {
  if (v.is_number()) return v.as_number();
  return js::to_number(interp, v);
}

// buildString(args) of harness/regExpUtils.js, step for step: the string of
// args.loneCodePoints by one String.fromCodePoint call, then, for each
// [start, end] of args.ranges, every code point from start to end by calls
// of 10,000 code points at most, joined as the harness's `+=` joins them.
// Only the loop that lists the code points runs here instead of in script.
Completion build_string(Interp& interp, const JsValue& spec) {
  constexpr size_t kChunk = 10'000;
  JsValue lone = JS_TRY(js::get_v(interp, spec, "loneCodePoints"));
  JsValue ranges = JS_TRY(js::get_v(interp, spec, "ranges"));
  JsValue string_ctor = JS_TRY(js::get_v(interp, JsValue::object(*interp.global_object), "String"));
  JsValue from = JS_TRY(js::get_v(interp, string_ctor, "fromCodePoint"));
  if (!from.is_function()) return js::type_error("String.fromCodePoint.apply is not a function");
  auto from_code_points = [&](std::span<const JsValue> code_points) -> Completion {
    JsValue s = JS_TRY(js::call_value(interp, from.as_function(), JsValue::null(), code_points));
    if (!s.is_string()) return js::type_error("String.fromCodePoint gave no string");
    return s;
  };
  auto join = [&](const JsValue& a, const JsValue& b) -> Completion {
    if (a.as_string().byte_size() + b.as_string().byte_size() > js::kMaxStringBytes)
      return js::range_error("Invalid string length");
    return JsValue::string(js::JsString::concat(a.as_string(), b.as_string(), interp.strings));
  };

  // String.fromCodePoint.apply(null, loneCodePoints)
  if (!lone.is_object_like()) return js::type_error("CreateListFromArrayLike called on non-object");
  double lone_length = JS_TRY(number_of(interp, JS_TRY(js::get_v(interp, lone, "length"))));
  std::vector<JsValue> code_points;
  for (double i = 0; i < lone_length; ++i)
    code_points.push_back(JS_TRY(js::get_v(interp, lone, js::primitive_text(JsValue::number(i)))));
  JsValue result = JS_TRY(from_code_points(code_points));

  for (double i = 0;; ++i) {
    double count = JS_TRY(number_of(interp, JS_TRY(js::get_v(interp, ranges, "length"))));
    if (!(i < count)) break;
    JsValue range = JS_TRY(js::get_v(interp, ranges, js::primitive_text(JsValue::number(i))));
    double start = JS_TRY(number_of(interp, JS_TRY(js::get_v(interp, range, "0"))));
    double end = JS_TRY(number_of(interp, JS_TRY(js::get_v(interp, range, "1"))));
    code_points.clear();
    for (double code_point = start; code_point <= end; ++code_point) {
      code_points.push_back(JsValue::number(code_point));
      if (code_points.size() == kChunk) {
        result = JS_TRY(join(result, JS_TRY(from_code_points(code_points))));
        code_points.clear();
      }
    }
    result = JS_TRY(join(result, JS_TRY(from_code_points(code_points))));
  }
  return result;
}

// $262.buildString(args): the host's buildString, which the runner puts in
// place of the harness's (see override_harness).
void host_build_string(Completion& result, Interp& interp, JsValue, const JsValue* args, size_t argc) {
  result = build_string(interp, argc > 0 ? args[0] : JsValue::undefined());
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
  define_hidden(interp, host, "buildString", host_function(interp, host_build_string, "buildString", 1));
  define_hidden(interp, global, "$262", JsValue::object(host));
  define_hidden(interp, global, "print", host_function(interp, host_print, "print", 1));
}

void override_harness(Harness& harness) {
  auto it = harness.find("regExpUtils.js");
  if (it == harness.end()) return;
  constexpr std::string_view kHead = "function buildString(args) {";
  size_t at = it->second.find(kHead);
  if (at != std::string::npos) it->second.insert(at + kHead.size(), " return $262.buildString(args);");
}

}  // namespace test262
