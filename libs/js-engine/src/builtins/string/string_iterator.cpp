// String.prototype[Symbol.iterator] and %StringIteratorPrototype%.next.
//
// A string iterator keeps the string and the byte offset of its next code
// point, and cuts one code point per step: making it costs nothing in
// proportion to the text.
#include "builtins/string/string_internal.hpp"
#include "interp/eval_internal.hpp"
#include "interp/iterator.hpp"
#include "js/object.hpp"

namespace js::string_impl {

Completion string_iterator(Interp& interp, const JsValue& this_value, Args) {
  if (this_value.is_nullish()) return type_error(string_msg::kIteratorNullReceiver);
  JsString s = JS_TRY(to_js_string(interp, this_value));
  JS_CHECK(check_object_ceiling(interp));
  ObjId it = alloc_object(interp.heap, interp.intrinsics[Intrinsic::StringIteratorPrototype]);
  set_object_data(interp.heap, it, slot::StringIterator{std::move(s), 0});
  return JsValue::object(it);
}

namespace {

Completion string_iterator_next(Interp& interp, const JsValue& this_value, Args) {
  auto* state = this_value.is_object() ? interp.heap.at(this_value.as_object()).data_as<slot::StringIterator>()
                                       : nullptr;
  if (!state) return type_error(string_msg::kIteratorIncompatible);
  std::string_view text = state->text.view();
  if (state->byte >= text.size()) {
    // Done for good: the text is dropped.
    state->text = JsString();
    state->byte = 0;
    return create_iter_result(interp, JsValue::undefined(), true);
  }
  size_t from = state->byte;
  size_t to = from;
  decode_code_point(text, to);
  state->byte = to;
  JsValue piece = JsValue::string(piece_text(interp, text.substr(from, to - from)));
  return create_iter_result(interp, std::move(piece), false);
}

}  // namespace

void install_string_iterator(Interp& interp) {
  auto proto = interp.intrinsics[Intrinsic::StringIteratorPrototype];
  if (!proto) return;
  static constexpr MethodRow methods[] = {{"next", native<string_iterator_next>, 0}};
  install_methods(interp, *proto, methods);
}

}  // namespace js::string_impl

namespace js {

NativeFn string_iterator_native() { return native<string_impl::string_iterator>; }
NativeFn string_iterator_next_native() { return native<string_impl::string_iterator_next>; }

}  // namespace js
