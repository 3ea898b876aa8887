// The String constructor called as a function and its statics:
// String.fromCharCode, String.fromCodePoint and String.raw; and the text
// helpers of the family.
#include <algorithm>
#include <cmath>
#include <string>

#include "builtins/abstract_ops.hpp"
#include "builtins/string/string_internal.hpp"
#include "interp/eval_internal.hpp"
#include "js/engine.hpp"
#include "js/object.hpp"
#include "js/value_convert.hpp"
#include "js/value_number.hpp"

namespace js {

// Only the first "{}" is replaced, and a text without one comes back unchanged. The filler is not
// scanned again, so braces inside it stay as they are.
std::string fill_message(std::string_view text, std::string_view filler) {
  std::string out(text);
  if (size_t at = out.find("{}"); at != std::string::npos) out.replace(at, 2, filler);
  return out;
}

// The lead byte alone picks the length, and the continuation bytes are masked but not checked.
// Bytes beyond the end read as zero and i is clamped to the size, so cut-off text still ends a
// caller's loop. For E2 82 AC the parts are 0x2000, 0x80 and 0x2C, giving 0x20AC, and i moves by
// 3. The caller must pass an i inside the text.
uint32_t decode_multibyte_code_point(std::string_view s, size_t& i) {
  auto byte = [&](size_t k) { return k < s.size() ? static_cast<uint8_t>(s[k]) & 0x3Fu : 0u; };
  uint8_t c = static_cast<uint8_t>(s[i]);
  uint32_t cp;
  size_t len;
  if ((c >> 5) == 6) cp = (c & 0x1Fu) << 6 | byte(i + 1), len = 2;
  else if ((c >> 4) == 14) cp = (c & 0x0Fu) << 12 | byte(i + 1) << 6 | byte(i + 2), len = 3;
  else cp = (c & 0x07u) << 18 | byte(i + 1) << 12 | byte(i + 2) << 6 | byte(i + 3), len = 4;
  i = std::min(s.size(), i + len);
  return cp;
}

void encode_code_point(uint32_t cp, std::string& out) {
  // UTF-8 has no form for surrogates, so a lone half is written as the three bytes of U+FFFD.
  if (cp >= 0xD800 && cp <= 0xDFFF) cp = 0xFFFD;
  if (cp < 0x80) {
    out += static_cast<char>(cp);
  } else if (cp < 0x800) {
    out += static_cast<char>(0xC0 | (cp >> 6));
    out += static_cast<char>(0x80 | (cp & 0x3F));
  } else if (cp < 0x10000) {
    out += static_cast<char>(0xE0 | (cp >> 12));
    out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (cp & 0x3F));
  } else {
    out += static_cast<char>(0xF0 | (cp >> 18));
    out += static_cast<char>(0x80 | ((cp >> 12) & 0x3F));
    out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (cp & 0x3F));
  }
}

bool TextBuilder::append_code_point(uint32_t cp) {
  std::string one;
  encode_code_point(cp, one);
  return append(one);
}

bool TextBuilder::append_repeated(std::string_view piece, uint64_t times) {
  if (times == 0 || piece.empty()) return true;
  // Dividing the room left, rather than multiplying size by count, keeps a huge count from
  // overflowing the test. Once it passes, the product below fits. The subtraction needs out_ to be
  // within the limit already.
  if (piece.size() > (kMaxStringBytes - out_.size()) / times) return false;
  const size_t start = out_.size();
  const size_t total = piece.size() * times;
  out_.reserve(start + total);
  out_ += piece;
  // The reserve keeps the data in place while it is appended to itself.
  while (out_.size() - start < total) {
    // The written part is a whole number of pieces until the last copy, so copying from its start
    // stays in phase. "ab" five times grows through 2, 4, 8 and 10 bytes, the last copy taking
    // only 2.
    const size_t have = out_.size() - start;
    out_.append(out_.data() + start, std::min(have, total - have));
  }
  return true;
}

Completion TextBuilder::finish(Interp& interp) {
  // Two passes over new memory: the text written, then copied into its string.
  JS_CHECK(charge_steps(interp, 2 * out_.size() / kStringBytesPerStep));
  return JsValue::string(JsString(out_, interp.strings));
}

namespace string_impl {

Result<JsString> this_to_string(Interp& interp, const JsValue& this_value, std::string_view method) {
  if (this_value.is_nullish()) return type_error(fill_message(string_msg::kNullReceiver, method));
  if (this_value.is_string()) return this_value.as_string();
  return to_js_string(interp, this_value);
}

uint64_t position_of_byte(std::string_view text, size_t byte) {
  // The code points of the prefix, counted eight bytes at a time.
  return text_shape(text.substr(0, std::min(byte, text.size()))).code_points;
}

namespace {

// String called as a function: a symbol gives its descriptive text.
Completion string_call(Interp& interp, const JsValue&, Args args) {
  // No argument differs from an explicit undefined, which goes on to ToString and gives
  // "undefined".
  if (args.empty()) return JsValue::string("");
  // Symbols must be caught before ToString, which throws a TypeError for them. One without a
  // description gives "Symbol()".
  if (args[0].is_symbol()) {
    const auto& description = interp.symbols[args[0].as_symbol()];
    return JsValue::string("Symbol(" + description.value_or("") + ")");
  }
  if (args[0].is_number()) JS_CHECK(charge_steps(interp, number_text_steps(args[0].as_number())));
  return JsValue::string(JS_TRY(to_js_string(interp, args[0])));
}

Completion from_char_code(Interp& interp, const JsValue&, Args args) {
  TextBuilder out;
  for (const JsValue& v : args) {
    // ToUint16 of ToNumber: the low 16 bits of the truncated number.
    double d = JS_TRY(to_number(interp, v));
    // NaN and the infinities keep this zero.
    uint32_t unit = 0;
    if (std::isfinite(d)) {
      // The reduction is done in doubles because the number may exceed any integer type. fmod
      // keeps the sign, so -1 stays -1 and becomes 65535 below, while 65601 gives 65.
      double m = std::fmod(std::trunc(d), 65536.0);
      if (m < 0) m += 65536.0;
      unit = static_cast<uint32_t>(m);
    }
    if (!out.append_code_point(unit)) return invalid_string_length();
  }
  return out.finish(interp);
}

Completion from_code_point(Interp& interp, const JsValue&, Args args) {
  TextBuilder out;
  for (const JsValue& v : args) {
    double d = JS_TRY(to_number(interp, v));
    // The range test is negated so that NaN, which fails both comparisons, is refused too.
    if (!(d >= 0 && d <= 0x10FFFF) || std::trunc(d) != d)
      return range_error(fill_message(string_msg::kInvalidCodePoint, number_to_string(d)));
    if (!out.append_code_point(static_cast<uint32_t>(d))) return invalid_string_length();
  }
  return out.finish(interp);
}

Completion string_raw(Interp& interp, const JsValue&, Args args) {
  JsValue cooked = JS_TRY(to_object_value(interp, args[0]));
  JsValue raw = JS_TRY(get_v(interp, cooked, "raw"));
  raw = JS_TRY(to_object_value(interp, raw));
  uint64_t count = JS_TRY(length_of_array_like(interp, raw));
  TextBuilder out;
  for (uint64_t i = 0; i < count; ++i) {
    JsValue seg = JS_TRY(get_v(interp, raw, std::to_string(i)));
    JsString text = JS_TRY(to_js_string(interp, seg));
    if (!out.append(text.view())) return invalid_string_length();
    // Substitutions stand between segments, so none follows the last: segments "a" and "b" with
    // substitutions 1 and 2 give "a1b".
    if (i + 1 == count) break;
    // args[0] is the template, hence the shift by one. Missing substitutions add nothing.
    if (i + 1 < args.size()) {
      JsString sub = JS_TRY(to_js_string(interp, args[i + 1]));
      if (!out.append(sub.view())) return invalid_string_length();
    }
    // The script chooses the length, and empty segments add no bytes for finish to charge, so each
    // round pays its own step.
    JS_CHECK(charge_step(interp));
  }
  return out.finish(interp);
}

}  // namespace
}  // namespace string_impl

void install_string_builtins(Interp& interp) {
  using namespace string_impl;
  auto ctor = interp.intrinsics[Intrinsic::StringCtor];
  // Without a constructor the prototype and iterator methods are not installed either.
  if (!ctor) return;
  set_function_native(interp, *ctor, native<string_call>);
  static constexpr MethodRow statics[] = {
      {"fromCharCode", native<from_char_code>, 1},
      {"fromCodePoint", native<from_code_point>, 1},
      {"raw", native<string_raw>, 1},
  };
  install_methods(interp, function_object_id(interp, *ctor), statics);
  install_string_prototype(interp);
  install_string_iterator(interp);
}

}  // namespace js
