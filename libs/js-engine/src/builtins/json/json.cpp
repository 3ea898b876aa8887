// The JSON object's methods: stringify, parse, rawJSON and isRawJSON, in
// that order. A raw JSON object is a frozen, null-prototype object with one
// "rawJSON" property and the raw-JSON marker; the serializer writes its
// text as it is.
#include "builtins/json/json.hpp"

#include "builtins/json/json_internal.hpp"
#include "builtins/native.hpp"
#include "interp/eval_internal.hpp"
#include "js/object.hpp"

namespace js {
namespace {

bool is_json_space(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r'; }

// JSON.rawJSON(text): the text of one JSON primitive, unpadded.
Completion json_raw_json(Interp& interp, const JsValue&, Args args) {
  JsString text = JS_TRY(to_js_string(interp, args[0]));
  std::string_view s = text.view();
  if (s.empty() || is_json_space(s.front()) || is_json_space(s.back())) return syntax_error(kRawJsonPadded);
  json::HeldBytes held(interp.heap);
  JsValue parsed = JS_TRY(json::parse_json_text(interp, text, nullptr, held));
  if (parsed.is_object()) return syntax_error(kRawJsonContainer);
  ObjId raw = alloc_object(interp.heap, std::nullopt);
  define_str_property(interp.heap, raw, "rawJSON", Property::data(JsValue::string(text), true, true, true));
  set_object_data(interp.heap, raw, slot::RawJson{});
  freeze_object(interp.heap, raw);
  return JsValue::object(raw);
}

// JSON.isRawJSON(value): whether the value carries the raw-JSON marker.
Completion json_is_raw_json(Interp& interp, const JsValue&, Args args) {
  const JsValue& v = args[0];
  return JsValue::boolean(v.is_object() && interp.heap.at(v.as_object()).data_as<slot::RawJson>() != nullptr);
}

}  // namespace

void install_json(Interp& interp) {
  if (!interp.global_object) return;
  auto json = get_own_data_value(interp.heap, *interp.global_object, "JSON");
  if (!json || !json->is_object()) return;
  static constexpr MethodRow methods[] = {
      {"stringify", native<json::json_stringify>, 3},
      {"parse", native<json::json_parse>, 2},
      {"rawJSON", native<json_raw_json>, 1},
      {"isRawJSON", native<json_is_raw_json>, 1},
  };
  install_methods(interp, json->as_object(), methods);
}

}  // namespace js
