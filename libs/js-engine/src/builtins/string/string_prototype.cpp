// String.prototype: positions, search and slicing, the pattern methods'
// plain-text paths and their dispatch to a pattern's own symbol method,
// case, trimming, padding, repetition and the HTML methods.
//
// Positions count code points. ASCII text is indexed directly; other text
// reads positions through the string's position index, whose building is
// charged once (ready_positions). Every method that builds text goes through
// a TextBuilder, so nothing passes the engine's string length and every
// built byte is charged.
#include <algorithm>
#include <cmath>
#include <cstring>
#include <optional>
#include <string>
#include <vector>

#include "builtins/abstract_ops.hpp"
#include "builtins/regexp/regexp.hpp"
#include "builtins/string/string_internal.hpp"
#include "interp/eval_internal.hpp"
#include "js/engine.hpp"
#include "js/object.hpp"
#include "js/unicode.hpp"
#include "js/value_convert.hpp"

namespace js::string_impl {
namespace {

// A clamped position: below 0 gives 0, above len gives len.
uint64_t clamp_position(double p, uint64_t len) {
  if (!(p > 0)) return 0;
  return p >= static_cast<double>(len) ? len : static_cast<uint64_t>(p);
}

// A relative position (slice, at): negative counts from the end.
uint64_t relative_position(double p, uint64_t len) {
  if (p < 0) {
    double from_end = static_cast<double>(len) + p;
    return from_end <= 0 ? 0 : static_cast<uint64_t>(from_end);
  }
  return clamp_position(p, len);
}

// ---- valueOf, toString

Result<JsString> this_string_value(Interp& interp, const JsValue& v, std::string_view method) {
  if (v.is_string()) return v.as_string();
  if (v.is_object())
    if (const auto* w = interp.heap.at(v.as_object()).data_as<slot::PrimitiveWrapper>(); w && w->value.is_string())
      return w->value.as_string();
  return type_error(fill_message(string_msg::kNotString, method));
}

Completion value_of(Interp& interp, const JsValue& t, Args) {
  return JsValue::string(JS_TRY(this_string_value(interp, t, "valueOf")));
}
Completion to_string(Interp& interp, const JsValue& t, Args) {
  return JsValue::string(JS_TRY(this_string_value(interp, t, "toString")));
}

// ---- single positions

// Whether a position is a whole number below 2^53 (what a scan passes): its
// own integer, found without a call for the fraction's test.
bool is_whole_position(const JsValue& pos) {
  if (!pos.is_number()) return false;
  const double p = pos.as_number();
  return p >= 0 && p < 9007199254740992.0 && static_cast<double>(static_cast<int64_t>(p)) == p;
}

// The code point at a position, or nothing out of range.
Result<std::optional<uint32_t>> code_point_at_arg(Interp& interp, const JsString& s, const JsValue& pos) {
  double p = is_whole_position(pos) ? pos.as_number() + 0.0 : JS_TRY(to_integer_or_infinity(interp, pos));
  if (p < 0 || p >= static_cast<double>(s.length())) return std::optional<uint32_t>();
  JS_CHECK(ready_positions(interp, s));
  return s.code_point_at(static_cast<uint64_t>(p));
}

// The code point code_point_at_arg reads for a string `this` at a whole
// position inside it with no index scan to charge first (what a scan meets
// at every read after its first); JsString::kNoCodePoint, with nothing
// charged, for any other read. Its caller then makes ready_positions' test,
// a charge of no steps.
uint32_t ready_code_point_arg(const JsValue& t, const JsValue& pos) {
  if (!t.is_string() || !is_whole_position(pos)) return JsString::kNoCodePoint;
  // (A whole position below 2^53 converts through a signed integer exactly.)
  return t.as_string().ready_code_point_at(static_cast<uint64_t>(static_cast<int64_t>(pos.as_number())));
}

// code_point_at_arg of the string `this` converts to; a string `this` is
// read where it is, without a copy of its handle.
Result<std::optional<uint32_t>> this_code_point_at(Interp& interp, const JsValue& t, const JsValue& pos,
                                                   std::string_view method) {
  if (t.is_string()) return code_point_at_arg(interp, t.as_string(), pos);
  JsString s = JS_TRY(this_to_string(interp, t, method));
  return code_point_at_arg(interp, s, pos);
}

Completion at(Interp& interp, const JsValue& t, Args args) {
  JsString s = JS_TRY(this_to_string(interp, t, "at"));
  double k = JS_TRY(to_integer_or_infinity(interp, args[0]));
  if (k < 0) k += static_cast<double>(s.length());
  if (k < 0 || k >= static_cast<double>(s.length())) return JsValue::undefined();
  JS_CHECK(ready_positions(interp, s));
  return JsValue::string(s.code_point_string(static_cast<uint64_t>(k)));
}

Completion char_at(Interp& interp, const JsValue& t, Args args) {
  JsString s = JS_TRY(this_to_string(interp, t, "charAt"));
  double p = JS_TRY(to_integer_or_infinity(interp, args[0]));
  if (p < 0 || p >= static_cast<double>(s.length())) return JsValue::string("");
  JS_CHECK(ready_positions(interp, s));
  return JsValue::string(s.code_point_string(static_cast<uint64_t>(p)));
}

Completion char_code_at(Interp& interp, const JsValue& t, Args args) {
  std::optional<uint32_t> cp = JS_TRY(this_code_point_at(interp, t, args[0], "charCodeAt"));
  return cp ? JsValue::number(*cp) : JsValue::number(std::nan(""));
}

Completion code_point_at(Interp& interp, const JsValue& t, Args args) {
  std::optional<uint32_t> cp = JS_TRY(this_code_point_at(interp, t, args[0], "codePointAt"));
  return cp ? JsValue::number(*cp) : JsValue::undefined();
}

// A positional read's body F as a raw native, out of line, so that the
// ready reads of ready_code_point_native hold no frame for it.
template <NativeBody F>
[[gnu::noinline]] void code_point_general(Completion& result, Interp& interp, JsValue t, const JsValue* args,
                                          size_t argc) {
  native_adapter<F>(result, interp, std::move(t), args, argc);
}

// charCodeAt and codePointAt as raw natives: a read ready_code_point_arg
// answers (what a scan makes at every read after its first; always in
// range, so both give its code point) is left in the result as it stands,
// with no completion of its own; any other is F's.
template <NativeBody F>
void ready_code_point_native(Completion& result, Interp& interp, JsValue t, const JsValue* args, size_t argc) {
  if (argc > 0 && result) {
    if (uint32_t ready = ready_code_point_arg(t, args[0]); ready != JsString::kNoCodePoint) {
      if (Result<void> tested = charge_steps(interp, 0); !tested) [[unlikely]] {
        result = std::unexpected(std::move(tested.error()));
        return;
      }
      *result = JsValue::number(ready);
      return;
    }
  }
  code_point_general<F>(result, interp, std::move(t), args, argc);
}

// ---- search

// A search's bytes read: the text it passes and every comparison of the
// search text at a candidate position (read in blocks, stopping at the first
// block that differs). Charged as it goes, so a long search text that nearly
// matches at every position ends at the step ceiling instead of running on.
class SearchWork {
 public:
  explicit SearchWork(Interp& interp) : interp_(interp) {}
  Result<void> add(uint64_t bytes) {
    pending_ += bytes;
    if (pending_ < kSettleBytes) return {};
    return settle();
  }
  Result<void> settle() {
    uint64_t steps = pending_ / kStringBytesPerStep;
    pending_ %= kStringBytesPerStep;
    // A search holds nothing new: with no step to charge there is no
    // ceiling to test either.
    if (steps == 0) return {};
    return charge_steps(interp_, steps);
  }
  // Whether `needle` (whose first byte is already known to match) is at
  // `text[at]`, counting the bytes compared.
  bool matches_at(std::string_view text, size_t at, std::string_view needle) {
    for (size_t i = 1; i < needle.size();) {
      size_t n = std::min<size_t>(kStringBytesPerStep, needle.size() - i);
      pending_ += n;
      if (text.compare(at + i, n, needle.substr(i, n)) != 0) return false;
      i += n;
    }
    return true;
  }

 private:
  static constexpr uint64_t kSettleBytes = uint64_t{1} << 16;
  Interp& interp_;
  uint64_t pending_ = 0;
};

// find_text of a one-byte needle: the bytes passed up to and including the
// one found (or to the end) are charged as find_text charges them, in one go.
[[gnu::always_inline]] inline Result<size_t> find_byte(Interp& interp, std::string_view text, char byte, size_t from) {
  const void* hit = from < text.size() ? std::memchr(text.data() + from, byte, text.size() - from) : nullptr;
  size_t at = hit ? static_cast<size_t>(static_cast<const char*>(hit) - text.data()) : std::string_view::npos;
  uint64_t passed = hit ? at - from + 1 : text.size() > from ? text.size() - from : 0;
  if (passed >= kStringBytesPerStep) JS_CHECK(charge_steps(interp, passed / kStringBytesPerStep));
  return at;
}

// The byte offset of the first occurrence of a non-empty `needle` at or
// after byte `from`, or npos; the same answer as std::string_view::find.
Result<size_t> find_text(Interp& interp, std::string_view text, std::string_view needle, size_t from) {
  if (needle.size() == 1) return find_byte(interp, text, needle[0], from);
  SearchWork work(interp);
  size_t at = from;
  if (needle.size() <= text.size()) {
    for (const size_t last = text.size() - needle.size(); at <= last;) {
      const void* hit = std::memchr(text.data() + at, needle[0], last - at + 1);
      if (!hit) break;
      size_t pos = static_cast<size_t>(static_cast<const char*>(hit) - text.data());
      JS_CHECK(work.add(pos - at + 1));
      if (work.matches_at(text, pos, needle)) {
        JS_CHECK(work.settle());
        return pos;
      }
      at = pos + 1;
    }
  }
  JS_CHECK(work.add(text.size() > at ? text.size() - at : 0));
  JS_CHECK(work.settle());
  return std::string_view::npos;
}

// The byte offset of the last occurrence of a non-empty `needle` starting at
// or before byte `from`, or npos; the same answer as std::string_view::rfind.
Result<size_t> rfind_text(Interp& interp, std::string_view text, std::string_view needle, size_t from) {
  SearchWork work(interp);
  size_t end = 0;  // candidates lie before `end`
  if (needle.size() <= text.size()) {
    for (end = std::min(from, text.size() - needle.size()) + 1; end > 0;) {
      const void* hit = memrchr(text.data(), needle[0], end);
      if (!hit) break;
      size_t pos = static_cast<size_t>(static_cast<const char*>(hit) - text.data());
      JS_CHECK(work.add(end - pos));
      if (work.matches_at(text, pos, needle)) {
        JS_CHECK(work.settle());
        return pos;
      }
      end = pos;
    }
  }
  JS_CHECK(work.add(end));
  JS_CHECK(work.settle());
  return std::string_view::npos;
}

// The first occurrence of `search` at or after position `from`, as a
// position; the scan is charged by the bytes it reads.
Result<std::optional<uint64_t>> find_from(Interp& interp, const JsString& s, std::string_view search,
                                          uint64_t from) {
  if (from > s.length()) return std::optional<uint64_t>();
  JS_CHECK(ready_positions(interp, s));
  std::string_view text = s.view();
  size_t start = s.byte_offset(from);
  size_t at = JS_TRY(find_text(interp, text, search, start));
  if (at == std::string_view::npos) return std::optional<uint64_t>();
  return std::optional<uint64_t>(from + (s.is_ascii() ? at - start : position_of_byte(text.substr(start), at - start)));
}

Completion index_of(Interp& interp, const JsValue& t, Args args) {
  JsString s = JS_TRY(this_to_string(interp, t, "indexOf"));
  JsString search = JS_TRY(to_js_string(interp, args[0]));
  uint64_t start = clamp_position(JS_TRY(to_integer_or_infinity(interp, args[1])), s.length());
  if (search.empty()) return JsValue::number(static_cast<double>(start));
  std::optional<uint64_t> k = JS_TRY(find_from(interp, s, search.view(), start));
  return JsValue::number(k ? static_cast<double>(*k) : -1);
}

Completion last_index_of(Interp& interp, const JsValue& t, Args args) {
  JsString s = JS_TRY(this_to_string(interp, t, "lastIndexOf"));
  JsString search = JS_TRY(to_js_string(interp, args[0]));
  double num = JS_TRY(to_number(interp, args[1]));
  double pos = std::isnan(num) ? HUGE_VAL : std::trunc(num);
  uint64_t len = s.length();
  uint64_t start = clamp_position(pos, len);
  if (search.empty()) return JsValue::number(static_cast<double>(start));
  if (search.length() > len) return JsValue::number(-1);
  uint64_t last = std::min(start, len - search.length());
  JS_CHECK(ready_positions(interp, s));
  std::string_view text = s.view();
  size_t at = JS_TRY(rfind_text(interp, text, search.view(), s.byte_offset(last)));
  if (at == std::string_view::npos) return JsValue::number(-1);
  return JsValue::number(static_cast<double>(s.is_ascii() ? at : position_of_byte(text, at)));
}

// includes, startsWith and endsWith refuse a RegExp argument.
Result<JsString> search_text(Interp& interp, const JsValue& v, std::string_view method) {
  if (JS_TRY(is_regexp(interp, v))) return type_error(fill_message(string_msg::kRegExpArgument, method));
  return to_js_string(interp, v);
}

Completion includes(Interp& interp, const JsValue& t, Args args) {
  JsString s = JS_TRY(this_to_string(interp, t, "includes"));
  JsString search = JS_TRY(search_text(interp, args[0], "includes"));
  uint64_t start = clamp_position(JS_TRY(to_integer_or_infinity(interp, args[1])), s.length());
  if (search.empty()) return JsValue::boolean(true);
  return JsValue::boolean(JS_TRY(find_from(interp, s, search.view(), start)).has_value());
}

Completion starts_with(Interp& interp, const JsValue& t, Args args) {
  JsString s = JS_TRY(this_to_string(interp, t, "startsWith"));
  JsString search = JS_TRY(search_text(interp, args[0], "startsWith"));
  uint64_t start = clamp_position(JS_TRY(to_integer_or_infinity(interp, args[1])), s.length());
  JS_CHECK(ready_positions(interp, s));
  JS_CHECK(charge_text_work(interp, search.byte_size()));
  return JsValue::boolean(s.view().substr(s.byte_offset(start)).starts_with(search.view()));
}

Completion ends_with(Interp& interp, const JsValue& t, Args args) {
  JsString s = JS_TRY(this_to_string(interp, t, "endsWith"));
  JsString search = JS_TRY(search_text(interp, args[0], "endsWith"));
  uint64_t end = s.length();
  if (!args[1].is_undefined()) end = clamp_position(JS_TRY(to_integer_or_infinity(interp, args[1])), s.length());
  JS_CHECK(ready_positions(interp, s));
  JS_CHECK(charge_text_work(interp, search.byte_size()));
  return JsValue::boolean(s.view().substr(0, s.byte_offset(end)).ends_with(search.view()));
}

// ---- slicing

Completion cut(Interp& interp, const JsString& s, uint64_t from, uint64_t to) {
  if (from >= to) return JsValue::string("");
  JS_CHECK(ready_positions(interp, s));
  // A long piece may share its parent's storage: only a copy is charged.
  JS_CHECK(charge_steps(interp, s.substring_copy_bytes(from, to) / kStringBytesPerStep));
  return JsValue::string(s.substring(from, to, interp.strings));
}

Completion slice(Interp& interp, const JsValue& t, Args args) {
  JsString s = JS_TRY(this_to_string(interp, t, "slice"));
  uint64_t len = s.length();
  uint64_t from = relative_position(JS_TRY(to_integer_or_infinity(interp, args[0])), len);
  uint64_t to = args[1].is_undefined() ? len : relative_position(JS_TRY(to_integer_or_infinity(interp, args[1])), len);
  return cut(interp, s, from, to);
}

Completion substring(Interp& interp, const JsValue& t, Args args) {
  JsString s = JS_TRY(this_to_string(interp, t, "substring"));
  uint64_t len = s.length();
  uint64_t a = clamp_position(JS_TRY(to_integer_or_infinity(interp, args[0])), len);
  uint64_t b = args[1].is_undefined() ? len : clamp_position(JS_TRY(to_integer_or_infinity(interp, args[1])), len);
  return cut(interp, s, std::min(a, b), std::max(a, b));
}

Completion substr(Interp& interp, const JsValue& t, Args args) {
  JsString s = JS_TRY(this_to_string(interp, t, "substr"));
  uint64_t len = s.length();
  uint64_t from = relative_position(JS_TRY(to_integer_or_infinity(interp, args[0])), len);
  uint64_t count = len - from;
  if (!args[1].is_undefined()) {
    double n = JS_TRY(to_integer_or_infinity(interp, args[1]));
    count = std::min<uint64_t>(count, clamp_position(n, count));
  }
  return cut(interp, s, from, from + count);
}

Completion concat(Interp& interp, const JsValue& t, Args args) {
  JsString s = JS_TRY(this_to_string(interp, t, "concat"));
  TextBuilder out;
  if (!out.append(s.view())) return invalid_string_length();
  for (const JsValue& v : args) {
    JsString piece = JS_TRY(to_js_string(interp, v));
    if (!out.append(piece.view())) return invalid_string_length();
  }
  return out.finish(interp);
}

// No locale: plain code-point order (the order of UTF-8 bytes).
Completion locale_compare(Interp& interp, const JsValue& t, Args args) {
  JsString s = JS_TRY(this_to_string(interp, t, "localeCompare"));
  JsString that = JS_TRY(to_js_string(interp, args[0]));
  // The scan runs to the first differing byte; that much is charged.
  std::string_view a = s.view(), b = that.view();
  size_t common = std::min(a.size(), b.size());
  // Whole blocks that agree are passed by memcmp; the byte scan runs in the
  // first block that differs.
  constexpr size_t kBlock = 4096;
  size_t at = 0;
  while (common - at >= kBlock && std::memcmp(a.data() + at, b.data() + at, kBlock) == 0) at += kBlock;
  at = static_cast<size_t>(std::mismatch(a.begin() + at, a.begin() + common, b.begin() + at).first - a.begin());
  JS_CHECK(charge_text_work(interp, at));
  int c = at < common ? (static_cast<uint8_t>(a[at]) < static_cast<uint8_t>(b[at]) ? -1 : 1)
                      : a.size() < b.size() ? -1 : a.size() > b.size() ? 1 : 0;
  return JsValue::number(c);
}

// ---- pattern methods

// GetMethod of a pattern argument's well-known symbol: only objects and
// functions are asked.
Result<std::optional<FunctionId>> pattern_method(Interp& interp, const JsValue& pattern, WellKnown key) {
  if (!pattern.is_object_like()) return std::optional<FunctionId>();
  JsValue m = JS_TRY(get_v_symbol(interp, pattern, interp.well_known(key)));
  if (m.is_nullish()) return std::optional<FunctionId>();
  if (!m.is_function()) return type_error(string_msg::kProtocolNotCallable);
  return std::optional<FunctionId>(m.as_function());
}

// matchAll and replaceAll refuse a RegExp whose flags lack "g".
Result<void> require_global(Interp& interp, const JsValue& pattern, std::string_view method) {
  if (pattern.is_nullish() || !JS_TRY(is_regexp(interp, pattern))) return {};
  JsValue flags = JS_TRY(get_v(interp, pattern, "flags"));
  if (flags.is_nullish()) return type_error("Cannot convert undefined or null to object");
  JsString text = JS_TRY(to_js_string(interp, flags));
  if (text.view().find('g') == std::string_view::npos) return type_error(fill_message(string_msg::kNonGlobal, method));
  return {};
}

// match, matchAll and search without a method of the pattern's own: a
// RegExp made from the pattern is asked.
Completion regexp_fallback(Interp& interp, const JsValue& t, const JsValue& pattern, WellKnown key,
                           std::string_view flags, std::string_view symbol_name) {
  JsString s = JS_TRY(to_js_string(interp, t));
  JsString source;
  if (!pattern.is_undefined()) source = JS_TRY(to_js_string(interp, pattern));
  JsValue rx = JS_TRY(regexp_create(interp, source.view(), flags));
  std::optional<FunctionId> m = JS_TRY(pattern_method(interp, rx, key));
  if (!m) return type_error(std::string("RegExp has no ") + std::string(symbol_name) + " method");
  JsValue arg = JsValue::string(std::move(s));
  return call_value(interp, *m, rx, std::span<const JsValue>(&arg, 1));
}

Completion match(Interp& interp, const JsValue& t, Args args) {
  if (t.is_nullish()) return type_error(fill_message(string_msg::kNullReceiver, "match"));
  if (auto m = JS_TRY(pattern_method(interp, args[0], WellKnown::Match))) {
    JsValue a = t;
    return call_value(interp, *m, args[0], std::span<const JsValue>(&a, 1));
  }
  return regexp_fallback(interp, t, args[0], WellKnown::Match, "", "Symbol.match");
}

Completion match_all(Interp& interp, const JsValue& t, Args args) {
  if (t.is_nullish()) return type_error(fill_message(string_msg::kNullReceiver, "matchAll"));
  JS_CHECK(require_global(interp, args[0], "matchAll"));
  if (auto m = JS_TRY(pattern_method(interp, args[0], WellKnown::MatchAll))) {
    JsValue a = t;
    return call_value(interp, *m, args[0], std::span<const JsValue>(&a, 1));
  }
  return regexp_fallback(interp, t, args[0], WellKnown::MatchAll, "g", "Symbol.matchAll");
}

Completion search(Interp& interp, const JsValue& t, Args args) {
  if (t.is_nullish()) return type_error(fill_message(string_msg::kNullReceiver, "search"));
  if (auto m = JS_TRY(pattern_method(interp, args[0], WellKnown::Search))) {
    JsValue a = t;
    return call_value(interp, *m, args[0], std::span<const JsValue>(&a, 1));
  }
  return regexp_fallback(interp, t, args[0], WellKnown::Search, "", "Symbol.search");
}

// GetSubstitution without captures: $$, $&, $` and $'; every other "$"
// sequence is copied as written.
bool expand_replacement(TextBuilder& out, std::string_view tmpl, std::string_view matched, std::string_view before,
                        std::string_view after) {
  for (size_t i = 0; i < tmpl.size(); ++i) {
    char c = tmpl[i];
    if (c == '$' && i + 1 < tmpl.size()) {
      char n = tmpl[i + 1];
      std::optional<std::string_view> piece;
      if (n == '$') piece = "$";
      else if (n == '&') piece = matched;
      else if (n == '`') piece = before;
      else if (n == '\'') piece = after;
      if (piece) {
        if (!out.append(*piece)) return false;
        ++i;
        continue;
      }
    }
    if (!out.push(c)) return false;
  }
  return true;
}

// The replacement of the occurrence at byte `at` (code-point position `pos`).
Result<bool> replacement(Interp& interp, TextBuilder& out, const JsString& s, const JsString& search, size_t at,
                         uint64_t pos, const std::optional<FunctionId>& fn, const JsString& tmpl) {
  std::string_view text = s.view();
  if (fn) {
    JsValue list[3] = {JsValue::string(search), JsValue::number(static_cast<double>(pos)), JsValue::string(s)};
    JsValue r = JS_TRY(call_value(interp, *fn, JsValue::undefined(), std::span<const JsValue>(list, 3)));
    JsString piece = JS_TRY(to_js_string(interp, r));
    return out.append(piece.view());
  }
  return expand_replacement(out, tmpl.view(), search.view(), text.substr(0, at), text.substr(at + search.byte_size()));
}

Completion replace_plain(Interp& interp, const JsValue& t, Args args, bool all) {
  JsString s = JS_TRY(to_js_string(interp, t));
  JsString search = JS_TRY(to_js_string(interp, args[0]));
  std::optional<FunctionId> fn;
  JsString tmpl;
  if (args[1].is_function()) fn = args[1].as_function();
  else tmpl = JS_TRY(to_js_string(interp, args[1]));
  std::string_view text = s.view();
  TextBuilder out;
  size_t kept = 0;  // bytes of the text copied so far
  uint64_t pos = 0;  // code-point position of `kept`
  // An empty search is found at once, at every position.
  auto next_at = [&](size_t from) -> Result<size_t> {
    if (search.empty()) return from <= text.size() ? from : std::string_view::npos;
    return find_text(interp, text, search.view(), from);
  };
  size_t at = JS_TRY(next_at(0));
  if (at == std::string_view::npos) return JsValue::string(s);
  while (at != std::string_view::npos) {
    pos += s.is_ascii() ? at - kept : position_of_byte(text.substr(kept), at - kept);
    if (!out.append(text.substr(kept, at - kept))) return invalid_string_length();
    if (!JS_TRY(replacement(interp, out, s, search, at, pos, fn, tmpl))) return invalid_string_length();
    JS_CHECK(charge_steps(interp, 1 + (at - kept) / kStringBytesPerStep));
    kept = at + search.byte_size();
    pos += search.length();
    if (!all) break;
    if (search.empty()) {
      // An empty search stands between code points: copy one and go on.
      if (kept >= text.size()) break;
      size_t next = kept;
      decode_code_point(text, next);
      if (!out.append(text.substr(kept, next - kept))) return invalid_string_length();
      kept = next;
      pos += 1;
    }
    at = JS_TRY(next_at(kept));
  }
  if (!out.append(text.substr(kept))) return invalid_string_length();
  return out.finish(interp);
}

Completion replace(Interp& interp, const JsValue& t, Args args) {
  if (t.is_nullish()) return type_error(fill_message(string_msg::kNullReceiver, "replace"));
  if (auto m = JS_TRY(pattern_method(interp, args[0], WellKnown::Replace))) {
    JsValue list[2] = {t, args[1]};
    return call_value(interp, *m, args[0], std::span<const JsValue>(list, 2));
  }
  return replace_plain(interp, t, args, false);
}

Completion replace_all(Interp& interp, const JsValue& t, Args args) {
  if (t.is_nullish()) return type_error(fill_message(string_msg::kNullReceiver, "replaceAll"));
  JS_CHECK(require_global(interp, args[0], "replaceAll"));
  if (auto m = JS_TRY(pattern_method(interp, args[0], WellKnown::Replace))) {
    JsValue list[2] = {t, args[1]};
    return call_value(interp, *m, args[0], std::span<const JsValue>(list, 2));
  }
  return replace_plain(interp, t, args, true);
}

// A piece of split: a new string and its slot in the result.
constexpr uint64_t kStepsPerPiece = 8;
constexpr uint64_t kSplitStepBatch = 512;

// The most pieces a split makes room for before it finds them.
constexpr uint64_t kReservedPieces = 1 << 16;

// The count of the bytes of `text` equal to `byte`, read eight at a time:
// in a word xor-ed with eight copies of the byte, a byte is zero exactly
// when its low seven bits add to 0x7F without a carry into the top bit and
// its top bit is clear; those top bits, one a byte, are summed by a product.
uint64_t count_byte(std::string_view text, char byte) {
  constexpr uint64_t kLow = 0x7F7F7F7F7F7F7F7Full, kOnes = 0x0101010101010101ull;
  const uint64_t copies = kOnes * static_cast<uint8_t>(byte);
  uint64_t count = 0;
  size_t i = 0;
  for (; i + 8 <= text.size(); i += 8) {
    uint64_t w;
    std::memcpy(&w, text.data() + i, sizeof w);
    w ^= copies;
    const uint64_t zero = ~(((w & kLow) + kLow) | w | kLow);
    count += ((zero >> 7) * kOnes) >> 56;
  }
  for (; i < text.size(); ++i) count += text[i] == byte;
  return count;
}

Completion split(Interp& interp, const JsValue& t, Args args) {
  if (t.is_nullish()) return type_error(fill_message(string_msg::kNullReceiver, "split"));
  if (auto m = JS_TRY(pattern_method(interp, args[0], WellKnown::Split))) {
    JsValue list[2] = {t, args[1]};
    return call_value(interp, *m, args[0], std::span<const JsValue>(list, 2));
  }
  JsString s = JS_TRY(to_js_string(interp, t));
  uint32_t lim = args[1].is_undefined() ? 4294967295u : to_uint32(JS_TRY(to_number(interp, args[1])));
  JsString sep = JS_TRY(to_js_string(interp, args[0]));
  std::vector<JsValue> pieces;
  // The pieces' steps are charged a batch at a time (and the rest at the
  // end), so the ceilings are tested once a batch rather than per piece.
  uint64_t pending = 0;
  const bool ascii = s.is_ascii();
  auto add = [&](std::string_view piece) -> Result<void> {
    pending += kStepsPerPiece + piece.size() / kStringBytesPerStep;
    if (pending >= kSplitStepBatch) {
      JS_CHECK(charge_steps(interp, pending));
      pending = 0;
    }
    if (pieces.size() >= kMaxArrayLength) return heap_error_completion(HeapError::InvalidArrayLength);
    pieces.push_back(JsValue::string(piece_text(interp, piece, ascii)));
    return {};
  };
  std::string_view text = s.view();
  if (lim == 0) {
    // nothing
  } else if (args[0].is_undefined()) {
    pieces.push_back(JsValue::string(s));
  } else if (sep.empty()) {
    for (size_t i = 0; i < text.size() && pieces.size() < lim;) {
      size_t from = i;
      decode_code_point(text, i);
      JS_CHECK(add(text.substr(from, i - from)));
    }
  } else {
    // A one-byte separator's pieces are counted first, so the list is made
    // at its size (the array keeps it, with no room to spare).
    if (sep.byte_size() == 1) {
      uint64_t count = count_byte(text, sep.view()[0]) + 1;
      if (count <= kReservedPieces) pieces.reserve(std::min<uint64_t>(count, lim));
    }
    size_t from = 0;
    const bool one_byte = sep.byte_size() == 1;
    while (pieces.size() < lim) {
      size_t at = one_byte ? JS_TRY(find_byte(interp, text, sep.view()[0], from))
                           : JS_TRY(find_text(interp, text, sep.view(), from));
      if (at == std::string_view::npos) {
        JS_CHECK(add(text.substr(from)));
        break;
      }
      JS_CHECK(add(text.substr(from, at - from)));
      from = at + sep.byte_size();
    }
  }
  JS_CHECK(charge_steps(interp, pending));
  return array_from_values(interp, std::move(pieces));
}

// ---- case

bool has_property(std::string_view name, uint32_t cp) {
  static const uint8_t cased = *binary_property_index("Cased");
  static const uint8_t ignorable = *binary_property_index("Case_Ignorable");
  return has_binary_property(name == "Cased" ? cased : ignorable, cp);
}

// Final_Sigma: a cased letter before (skipping case-ignorable ones) and
// none after.
bool final_sigma(const std::vector<uint32_t>& cps, size_t i) {
  bool before = false;
  for (size_t k = i; k-- > 0;) {
    if (has_property("Case_Ignorable", cps[k])) continue;
    before = has_property("Cased", cps[k]);
    break;
  }
  if (!before) return false;
  for (size_t k = i + 1; k < cps.size(); ++k) {
    if (has_property("Case_Ignorable", cps[k])) continue;
    return !has_property("Cased", cps[k]);
  }
  return true;
}

constexpr uint64_t kCodePointsPerCaseStep = 2;

Completion convert_case(Interp& interp, const JsValue& t, std::string_view method, bool upper) {
  JsString s = JS_TRY(this_to_string(interp, t, method));
  TextBuilder out;
  std::string_view text = s.view();
  if (s.is_ascii()) {
    // Written in one pass without a branch, so that it runs a vector at a time.
    const unsigned char from = upper ? 'a' : 'A';
    // The count given to the writer can be the room the string grew to,
    // not the size asked for: the text's own size bounds the pass.
    out.text().resize_and_overwrite(text.size(), [&](char* p, size_t) {
      for (size_t i = 0; i < text.size(); ++i) {
        unsigned char u = static_cast<unsigned char>(text[i]);
        p[i] = static_cast<char>(u ^ (static_cast<unsigned char>(u - from) < 26 ? 0x20 : 0));
      }
      return text.size();
    });
    return out.finish(interp);
  }
  std::vector<uint32_t> cps;
  cps.reserve(s.length());
  for (size_t i = 0; i < text.size();) cps.push_back(decode_code_point(text, i));
  // A pass over the text, and a search of the mapping table for each code
  // point, two to a step.
  JS_CHECK(charge_steps(interp, text.size() / kStringBytesPerStep + cps.size() / kCodePointsPerCaseStep));
  // The mappings found last, in UTF-8, by the code point's low bits: text
  // repeats its letters.
  struct Cached {
    uint32_t cp = UINT32_MAX;
    uint8_t bytes = 0;
    char utf8[15];
  };
  std::vector<Cached> cache(256);
  std::string one;
  out.text().reserve(text.size());
  for (size_t i = 0; i < cps.size(); ++i) {
    uint32_t cp = cps[i];
    if (cp < 0x80) {
      unsigned char c = static_cast<unsigned char>(cp);
      if (static_cast<unsigned char>(c - (upper ? 'a' : 'A')) < 26) c ^= 0x20;
      if (!out.push(static_cast<char>(c))) return invalid_string_length();
      continue;
    }
    if (!upper && cp == 0x03A3) {
      one.clear();
      encode_code_point(final_sigma(cps, i) ? 0x03C2 : 0x03C3, one);
      if (!out.append(one)) return invalid_string_length();
      continue;
    }
    Cached& c = cache[cp & 0xFF];
    if (c.cp != cp) {
      CaseMapping m = upper ? upper_case_mapping(cp) : lower_case_mapping(cp);
      one.clear();
      for (uint8_t k = 0; k < m.count; ++k) encode_code_point(m.cps[k], one);
      c.cp = cp;
      c.bytes = static_cast<uint8_t>(one.size());
      std::memcpy(c.utf8, one.data(), one.size());
    }
    if (!out.append(std::string_view(c.utf8, c.bytes))) return invalid_string_length();
  }
  return out.finish(interp);
}

Completion to_lower_case(Interp& interp, const JsValue& t, Args) { return convert_case(interp, t, "toLowerCase", false); }
Completion to_upper_case(Interp& interp, const JsValue& t, Args) { return convert_case(interp, t, "toUpperCase", true); }
Completion to_locale_lower_case(Interp& interp, const JsValue& t, Args) {
  return convert_case(interp, t, "toLocaleLowerCase", false);
}
Completion to_locale_upper_case(Interp& interp, const JsValue& t, Args) {
  return convert_case(interp, t, "toLocaleUpperCase", true);
}

// ---- trimming: ECMAScript's WhiteSpace and LineTerminator code points.

bool is_trim_space(uint32_t cp) {
  switch (cp) {
    case 0x09: case 0x0A: case 0x0B: case 0x0C: case 0x0D: case 0x20: case 0xA0: case 0x1680: case 0x2028:
    case 0x2029: case 0x202F: case 0x205F: case 0x3000: case 0xFEFF:
      return true;
    default:
      return cp >= 0x2000 && cp <= 0x200A;
  }
}

Completion trim_with(Interp& interp, const JsValue& t, std::string_view method, bool start, bool end) {
  JsString s = JS_TRY(this_to_string(interp, t, method));
  std::string_view text = s.view();
  size_t from = 0;
  size_t to = text.size();
  if (start) {
    while (from < to) {
      uint8_t b = static_cast<uint8_t>(text[from]);
      if (b < 0x80) {
        if (!is_trim_space(b)) break;
        from += b == ' ' ? leading_space_run(text.substr(from, to - from)) : 1;
        continue;
      }
      size_t next = from;
      if (!is_trim_space(decode_code_point(text, next))) break;
      from = next;
    }
  }
  if (end) {
    while (to > from) {
      uint8_t b = static_cast<uint8_t>(text[to - 1]);
      if (b < 0x80) {
        if (!is_trim_space(b)) break;
        to -= b == ' ' ? trailing_space_run(text.substr(from, to - from)) : 1;
        continue;
      }
      size_t prev = to - 1;
      while (prev > from && (static_cast<uint8_t>(text[prev]) & 0xC0) == 0x80) --prev;
      size_t probe = prev;
      if (!is_trim_space(decode_code_point(text, probe))) break;
      to = prev;
    }
  }
  // The white space scanned is charged as well as the text kept.
  JS_CHECK(charge_text_work(interp, from + (text.size() - to)));
  if (from == 0 && to == text.size()) return JsValue::string(s);
  JS_CHECK(charge_steps(interp, (to - from) / kStringBytesPerStep));
  return JsValue::string(JsString(text.substr(from, to - from), interp.strings));
}

Completion trim(Interp& interp, const JsValue& t, Args) { return trim_with(interp, t, "trim", true, true); }
Completion trim_start(Interp& interp, const JsValue& t, Args) { return trim_with(interp, t, "trimStart", true, false); }
Completion trim_end(Interp& interp, const JsValue& t, Args) { return trim_with(interp, t, "trimEnd", false, true); }

// ---- padding and repetition

Completion string_pad(Interp& interp, const JsValue& t, Args args, std::string_view method, bool at_start) {
  JsString s = JS_TRY(this_to_string(interp, t, method));
  double target = JS_TRY(to_integer_or_infinity(interp, args[0]));
  uint64_t len = s.length();
  if (!(target > static_cast<double>(len))) return JsValue::string(s);
  JsString fill = args[1].is_undefined() ? JsString(" ") : JS_TRY(to_js_string(interp, args[1]));
  if (fill.empty()) return JsValue::string(s);
  // The filler's size in bytes, known before anything is built.
  double fill_count = target - static_cast<double>(len);
  double whole = std::floor(fill_count / static_cast<double>(fill.length()));
  if (s.byte_size() + whole * static_cast<double>(fill.byte_size()) > static_cast<double>(kMaxStringBytes))
    return invalid_string_length();
  uint64_t part = static_cast<uint64_t>(fill_count) - static_cast<uint64_t>(whole) * fill.length();
  JS_CHECK(ready_positions(interp, fill));
  std::string_view tail = fill.view().substr(0, fill.byte_offset(part));
  TextBuilder out;
  if (!at_start && !out.append(s.view())) return invalid_string_length();
  if (!out.append_repeated(fill.view(), static_cast<uint64_t>(whole))) return invalid_string_length();
  if (!out.append(tail)) return invalid_string_length();
  if (at_start && !out.append(s.view())) return invalid_string_length();
  return out.finish(interp);
}

Completion pad_start(Interp& interp, const JsValue& t, Args args) { return string_pad(interp, t, args, "padStart", true); }
Completion pad_end(Interp& interp, const JsValue& t, Args args) { return string_pad(interp, t, args, "padEnd", false); }

Completion repeat(Interp& interp, const JsValue& t, Args args) {
  JsString s = JS_TRY(this_to_string(interp, t, "repeat"));
  double n = JS_TRY(to_integer_or_infinity(interp, args[0]));
  if (n < 0 || std::isinf(n)) return range_error(string_msg::kInvalidCount);
  if (n == 0 || s.empty()) return JsValue::string("");
  if (static_cast<double>(s.byte_size()) * n > static_cast<double>(kMaxStringBytes)) return invalid_string_length();
  TextBuilder out;
  if (!out.append_repeated(s.view(), static_cast<uint64_t>(n))) return invalid_string_length();
  return out.finish(interp);
}

// ---- HTML methods

Completion create_html(Interp& interp, const JsValue& t, Args args, std::string_view method, std::string_view tag,
                       std::string_view attribute) {
  JsString s = JS_TRY(this_to_string(interp, t, method));
  TextBuilder out;
  bool ok = out.push('<') && out.append(tag);
  if (!attribute.empty()) {
    JsString v = JS_TRY(to_js_string(interp, args[0]));
    ok = ok && out.push(' ') && out.append(attribute) && out.append("=\"");
    for (char c : v.view()) ok = ok && (c == '"' ? out.append("&quot;") : out.push(c));
    ok = ok && out.push('"');
  }
  ok = ok && out.push('>') && out.append(s.view()) && out.append("</") && out.append(tag) && out.push('>');
  if (!ok) return invalid_string_length();
  return out.finish(interp);
}

template <FixedText Method, FixedText Tag, FixedText Attribute>
Completion html(Interp& interp, const JsValue& t, Args args) {
  return create_html(interp, t, args, Method.view(), Tag.view(), Attribute.view());
}

}  // namespace

void install_string_prototype(Interp& interp) {
  auto proto = interp.intrinsics[Intrinsic::StringPrototype];
  if (!proto) return;
  static constexpr MethodRow methods[] = {
      {"valueOf", native<value_of>, 0},
      {"toString", native<to_string>, 0},
      {"at", native<at>, 1},
      {"charAt", native<char_at>, 1},
      {"charCodeAt", ready_code_point_native<char_code_at>, 1},
      {"codePointAt", ready_code_point_native<code_point_at>, 1},
      {"indexOf", native<index_of>, 1},
      {"lastIndexOf", native<last_index_of>, 1},
      {"includes", native<includes>, 1},
      {"startsWith", native<starts_with>, 1},
      {"endsWith", native<ends_with>, 1},
      {"slice", native<slice>, 2},
      {"substring", native<substring>, 2},
      {"substr", native<substr>, 2},
      {"concat", native<concat>, 1},
      {"localeCompare", native<locale_compare>, 1},
      {"match", native<match>, 1},
      {"matchAll", native<match_all>, 1},
      {"search", native<search>, 1},
      {"replace", native<replace>, 2},
      {"replaceAll", native<replace_all>, 2},
      {"split", native<split>, 2},
      {"toLowerCase", native<to_lower_case>, 0},
      {"toLocaleLowerCase", native<to_locale_lower_case>, 0},
      {"toUpperCase", native<to_upper_case>, 0},
      {"toLocaleUpperCase", native<to_locale_upper_case>, 0},
      {"trim", native<trim>, 0},
      {"trimStart", native<trim_start>, 0},
      {"trimEnd", native<trim_end>, 0},
      {"padStart", native<pad_start>, 1},
      {"padEnd", native<pad_end>, 1},
      {"repeat", native<repeat>, 1},
      {"anchor", native<html<"anchor", "a", "name">>, 1},
      {"big", native<html<"big", "big", "">>, 0},
      {"blink", native<html<"blink", "blink", "">>, 0},
      {"bold", native<html<"bold", "b", "">>, 0},
      {"fixed", native<html<"fixed", "tt", "">>, 0},
      {"fontcolor", native<html<"fontcolor", "font", "color">>, 1},
      {"fontsize", native<html<"fontsize", "font", "size">>, 1},
      {"italics", native<html<"italics", "i", "">>, 0},
      {"link", native<html<"link", "a", "href">>, 1},
      {"small", native<html<"small", "small", "">>, 0},
      {"strike", native<html<"strike", "strike", "">>, 0},
      {"sub", native<html<"sub", "sub", "">>, 0},
      {"sup", native<html<"sup", "sup", "">>, 0},
  };
  install_methods(interp, *proto, methods);
  // trimLeft and trimRight are the very trimStart and trimEnd functions.
  for (auto [alias, name] : {std::pair{"trimLeft", "trimStart"}, std::pair{"trimRight", "trimEnd"}})
    define_str_property(interp.heap, *proto, alias,
                        Property::data(get_data_value(interp.heap, *proto, name), true, false, true));
  FunctionId iter = create_native_function(interp, native<string_iterator>, "[Symbol.iterator]", 0);
  define_symbol_property(interp.heap, *proto, interp.well_known(WellKnown::Iterator),
                         Property::data(JsValue::function(iter), true, false, true));
}

}  // namespace js::string_impl
