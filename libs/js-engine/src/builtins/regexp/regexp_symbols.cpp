// RegExp.prototype's symbol methods (match, matchAll, search, split,
// replace), the RegExp String Iterator and the expansion of a replacement
// template. They drive their receiver only through its public protocol
// ("exec", "flags", "lastIndex", the species constructor), so they work on
// any object that imitates a RegExp. Positions are code points; the subject
// is decoded once for a whole operation (exec keeps the decoded form of the
// text it last searched).
#include <array>
#include <cmath>

#include "builtins/abstract_ops.hpp"
#include "builtins/native.hpp"
#include "builtins/regexp/regexp.hpp"
#include "builtins/regexp/regexp_internal.hpp"
#include "builtins/string.hpp"
#include "builtins/string_internal.hpp"
#include "interp/eval_internal.hpp"
#include "interp/iterator.hpp"
#include "js/object.hpp"
#include "js/value_convert.hpp"

namespace js {

namespace {

constexpr std::string_view kMatchReceiver = "RegExp.prototype[Symbol.match] called on a non-object";
constexpr std::string_view kSearchReceiver = "RegExp.prototype[Symbol.search] called on a non-object";
constexpr std::string_view kSplitReceiver = "RegExp.prototype[Symbol.split] called on a non-object";
constexpr std::string_view kMatchAllReceiver = "RegExp.prototype[Symbol.matchAll] called on a non-object";
constexpr std::string_view kReplaceReceiver = "RegExp.prototype[Symbol.replace] called on a non-object";
constexpr std::string_view kIteratorReceiver = "RegExp String Iterator next called on an incompatible receiver";

Result<JsString> flags_text(Interp& interp, const JsValue& rx) {
  return to_js_string(interp, JS_TRY(get_v(interp, rx, "flags")));
}

// After an empty match, "lastIndex" moves one code point on.
Result<void> advance_after_empty_match(Interp& interp, const JsValue& rx) {
  uint64_t this_index = JS_TRY(regexp_to_length(interp, JS_TRY(get_v(interp, rx, "lastIndex"))));
  return set_or_throw(interp, rx, "lastIndex", JsValue::number(static_cast<double>(this_index + 1)));
}

Result<JsString> match_text(Interp& interp, const JsValue& result) {
  return to_js_string(interp, JS_TRY(get_v(interp, result, "0")));
}

// The code points [from, to) of s (positions ready).
JsValue piece_of(Interp& interp, const JsString& s, uint64_t from, uint64_t to) {
  if (from >= to) return JsValue::string("");
  return JsValue::string(s.substring(from, to, interp.strings));
}

Completion new_array(Interp& interp, std::vector<JsValue> values) {
  JS_CHECK(charge_steps(interp, 1 + values.size() / 8));
  ObjId arr = alloc_array(interp.heap, interp.intrinsics[Intrinsic::ArrayPrototype], std::move(values));
  JS_CHECK(check_object_ceiling(interp));
  return JsValue::object(arr);
}

Completion symbol_match(Interp& interp, const JsValue& rx, Args args) {
  if (!rx.is_object_like()) return type_error(kMatchReceiver);
  JsString s = JS_TRY(to_js_string(interp, args[0]));
  JsString flags = JS_TRY(flags_text(interp, rx));
  if (flags.view().find('g') == std::string_view::npos) return regexp_exec(interp, rx, s);
  JS_CHECK(set_or_throw(interp, rx, "lastIndex", JsValue::number(0)));
  std::vector<JsValue> found;
  uint64_t bytes = 0;
  while (true) {
    JsValue r = JS_TRY(regexp_exec(interp, rx, s));
    if (r.is_null()) break;
    JsString m = JS_TRY(match_text(interp, r));
    bytes += sizeof(JsValue);
    if (bytes >= 4096) {
      JS_CHECK(charge_steps(interp, bytes / 64));
      bytes = 0;
      JS_CHECK(check_object_ceiling(interp));
    }
    bool empty = m.empty();
    found.push_back(JsValue::string(std::move(m)));
    if (empty) JS_CHECK(advance_after_empty_match(interp, rx));
  }
  if (found.empty()) return JsValue::null();
  return new_array(interp, std::move(found));
}

Completion symbol_search(Interp& interp, const JsValue& rx, Args args) {
  if (!rx.is_object_like()) return type_error(kSearchReceiver);
  JsString s = JS_TRY(to_js_string(interp, args[0]));
  JsValue previous = JS_TRY(get_v(interp, rx, "lastIndex"));
  JsValue zero = JsValue::number(0);
  if (!same_value(previous, zero)) JS_CHECK(set_or_throw(interp, rx, "lastIndex", zero));
  JsValue r = JS_TRY(regexp_exec(interp, rx, s));
  JsValue current = JS_TRY(get_v(interp, rx, "lastIndex"));
  if (!same_value(current, previous)) JS_CHECK(set_or_throw(interp, rx, "lastIndex", previous));
  if (r.is_null()) return JsValue::number(-1);
  return get_v(interp, r, "index");
}

Completion construct_species(Interp& interp, const JsValue& rx, JsString flags) {
  FunctionId c = JS_TRY(species_constructor(interp, rx, *interp.intrinsics[Intrinsic::RegExpCtor]));
  return construct_value(interp, c, {rx, JsValue::string(std::move(flags))}, c);
}

Completion symbol_split(Interp& interp, const JsValue& rx, Args args) {
  if (!rx.is_object_like()) return type_error(kSplitReceiver);
  JsString s = JS_TRY(to_js_string(interp, args[0]));
  FunctionId c = JS_TRY(species_constructor(interp, rx, *interp.intrinsics[Intrinsic::RegExpCtor]));
  JsString flags = JS_TRY(flags_text(interp, rx));
  bool unicode_matching = flags.view().find_first_of("uv") != std::string_view::npos;
  (void)unicode_matching;  // positions are code points either way
  JsString new_flags = flags;
  if (flags.view().find('y') == std::string_view::npos)
    new_flags = JsString::concat(flags, JsString("y"), interp.strings);
  JsValue splitter = JS_TRY(construct_value(interp, c, {rx, JsValue::string(new_flags)}, c));
  uint32_t lim = args[1].is_undefined() ? 4294967295u : to_uint32(JS_TRY(to_number(interp, args[1])));
  std::vector<JsValue> pieces;
  if (lim == 0) return new_array(interp, std::move(pieces));
  uint64_t size = s.length();
  if (size == 0) {
    JsValue z = JS_TRY(regexp_exec(interp, splitter, s));
    if (!z.is_null()) return new_array(interp, std::move(pieces));
    pieces.push_back(JsValue::string(s));
    return new_array(interp, std::move(pieces));
  }
  JS_CHECK(string_impl::ready_positions(interp, s));
  uint64_t p = 0, q = 0;
  uint64_t held = 0;
  auto add = [&](JsValue v) -> Result<bool> {
    if (v.is_string()) held += v.as_string().byte_size();
    held += sizeof(JsValue);
    if (held >= 4096) {
      JS_CHECK(charge_steps(interp, held / 64));
      held = 0;
      JS_CHECK(check_object_ceiling(interp));
    }
    pieces.push_back(std::move(v));
    return pieces.size() == lim;
  };
  while (q < size) {
    JS_CHECK(set_or_throw(interp, splitter, "lastIndex", JsValue::number(static_cast<double>(q))));
    JsValue z = JS_TRY(regexp_exec(interp, splitter, s));
    if (z.is_null()) {
      ++q;
      continue;
    }
    uint64_t e = std::min(JS_TRY(regexp_to_length(interp, JS_TRY(get_v(interp, splitter, "lastIndex")))), size);
    if (e == p) {
      ++q;
      continue;
    }
    if (JS_TRY(add(piece_of(interp, s, p, q)))) return new_array(interp, std::move(pieces));
    p = e;
    uint64_t n = JS_TRY(length_of_array_like(interp, z));
    for (uint64_t i = 1; i < n; ++i) {
      JsValue capture = JS_TRY(get_v(interp, z, std::to_string(i)));
      if (JS_TRY(add(std::move(capture)))) return new_array(interp, std::move(pieces));
    }
    q = p;
  }
  JS_CHECK(add(piece_of(interp, s, p, size)));
  return new_array(interp, std::move(pieces));
}

Completion symbol_match_all(Interp& interp, const JsValue& rx, Args args) {
  if (!rx.is_object_like()) return type_error(kMatchAllReceiver);
  JsString s = JS_TRY(to_js_string(interp, args[0]));
  FunctionId c = JS_TRY(species_constructor(interp, rx, *interp.intrinsics[Intrinsic::RegExpCtor]));
  JsString flags = JS_TRY(flags_text(interp, rx));
  JsValue matcher = JS_TRY(construct_value(interp, c, {rx, JsValue::string(flags)}, c));
  uint64_t last_index = JS_TRY(regexp_to_length(interp, JS_TRY(get_v(interp, rx, "lastIndex"))));
  JS_CHECK(set_or_throw(interp, matcher, "lastIndex", JsValue::number(static_cast<double>(last_index))));
  bool global = flags.view().find('g') != std::string_view::npos;
  auto id = object_of(interp, matcher);
  if (!id) return type_error("RegExp species constructor did not return an object");
  JsValue it = create_regexp_string_iterator(interp, *id, std::move(s), global);
  JS_CHECK(check_object_ceiling(interp));
  return it;
}

Completion regexp_string_iterator_next(Interp& interp, const JsValue& this_value, Args) {
  const slot::RegExpStringIterator* slot =
      this_value.is_object() ? interp.heap.at(this_value.as_object()).data_as<slot::RegExpStringIterator>() : nullptr;
  if (!slot || slot->index >= interp.regexp_string_iterators.size()) return type_error(kIteratorReceiver);
  uint32_t index = slot->index;
  if (interp.regexp_string_iterators[index].done) return create_iter_result(interp, JsValue::undefined(), true);
  // The matcher may be a function's object: call its exec with the function.
  JsValue matcher = object_id_to_value(interp, interp.regexp_string_iterators[index].regexp);
  JsString s = interp.regexp_string_iterators[index].string;
  bool global = interp.regexp_string_iterators[index].global != 0;
  JsValue m = JS_TRY(regexp_exec(interp, matcher, s));
  if (m.is_null()) {
    interp.regexp_string_iterators[index].done = 1;
    return create_iter_result(interp, JsValue::undefined(), true);
  }
  if (!global) {
    interp.regexp_string_iterators[index].done = 1;
    return create_iter_result(interp, m, false);
  }
  JsString text = JS_TRY(match_text(interp, m));
  if (text.empty()) JS_CHECK(advance_after_empty_match(interp, matcher));
  return create_iter_result(interp, m, false);
}

// ---- replace

using Captures = std::vector<std::optional<JsString>>;

// The expansion of a replacement template for one match: $$, $&, $`, $',
// $n and $nn (captures 1 to 99), $<name> (named captures). Other "$"
// sequences are copied as written.
Result<bool> append_substitution(Interp& interp, TextBuilder& out, const JsString& matched, const JsString& s,
                                 uint64_t position, const Captures& captures, const JsValue& named,
                                 std::string_view tmpl) {
  std::string_view text = s.view();
  uint64_t m = captures.size();
  for (size_t i = 0; i < tmpl.size(); ++i) {
    char c = tmpl[i];
    if (c != '$') {
      // Copy the run up to the next "$" at once.
      size_t end = std::min(tmpl.find('$', i), tmpl.size());
      if (!out.append(tmpl.substr(i, end - i))) return false;
      i = end - 1;
      continue;
    }
    if (i + 1 == tmpl.size()) {
      if (!out.push('$')) return false;
      continue;
    }
    char n = tmpl[i + 1];
    if (n == '$') {
      if (!out.push('$')) return false;
      ++i;
    } else if (n == '&') {
      if (!out.append(matched.view())) return false;
      ++i;
    } else if (n == '`') {
      if (!out.append(text.substr(0, s.byte_offset(position)))) return false;
      ++i;
    } else if (n == '\'') {
      uint64_t tail = position + matched.length();
      if (tail < s.length() && !out.append(text.substr(s.byte_offset(tail)))) return false;
      ++i;
    } else if (n >= '0' && n <= '9') {
      uint64_t d1 = static_cast<uint64_t>(n - '0');
      bool two = i + 2 < tmpl.size() && tmpl[i + 2] >= '0' && tmpl[i + 2] <= '9';
      uint64_t index = two ? d1 * 10 + static_cast<uint64_t>(tmpl[i + 2] - '0') : d1;
      size_t digits = two ? 2 : 1;
      if (two && index > m) {
        index = d1;
        digits = 1;
      }
      if (index >= 1 && index <= m) {
        if (const auto& cap = captures[index - 1]; cap && !out.append(cap->view())) return false;
      } else if (!out.append(tmpl.substr(i, 1 + digits))) {
        return false;
      }
      i += digits;
    } else if (n == '<') {
      size_t gt = tmpl.find('>', i + 2);
      if (gt == std::string_view::npos || named.is_undefined()) {
        if (!out.append("$<")) return false;
        ++i;
        continue;
      }
      std::string name(tmpl.substr(i + 2, gt - (i + 2)));
      JsValue v = JS_TRY(get_v(interp, named, name));
      if (!v.is_undefined()) {
        JsString piece = JS_TRY(to_js_string(interp, v));
        if (!out.append(piece.view())) return false;
      }
      i = gt;
    } else {
      if (!out.push('$')) return false;
    }
  }
  return true;
}

Completion symbol_replace(Interp& interp, const JsValue& rx, Args args) {
  if (!rx.is_object_like()) return type_error(kReplaceReceiver);
  JsString s = JS_TRY(to_js_string(interp, args[0]));
  uint64_t length_s = s.length();
  bool functional = args[1].is_function();
  JsString tmpl;
  if (!functional) tmpl = JS_TRY(to_js_string(interp, args[1]));
  JsString flags = JS_TRY(flags_text(interp, rx));
  bool global = flags.view().find('g') != std::string_view::npos;
  if (global) JS_CHECK(set_or_throw(interp, rx, "lastIndex", JsValue::number(0)));
  std::vector<JsValue> results;
  uint64_t held = 0;
  while (true) {
    JsValue r = JS_TRY(regexp_exec(interp, rx, s));
    if (r.is_null()) break;
    results.push_back(r);
    held += sizeof(JsValue);
    if (held >= 4096) {
      JS_CHECK(charge_steps(interp, held / 64));
      held = 0;
      JS_CHECK(check_object_ceiling(interp));
    }
    if (!global) break;
    JsString m = JS_TRY(match_text(interp, r));
    if (m.empty()) JS_CHECK(advance_after_empty_match(interp, rx));
  }
  JS_CHECK(string_impl::ready_positions(interp, s));
  std::string_view text = s.view();
  TextBuilder out;
  uint64_t next = 0;
  size_t next_byte = 0;
  size_t charged = 0;
  for (const JsValue& r : results) {
    uint64_t n = JS_TRY(length_of_array_like(interp, r));
    uint64_t capture_count = n > 0 ? n - 1 : 0;
    JsString matched = JS_TRY(match_text(interp, r));
    double pos = JS_TRY(to_integer_or_infinity(interp, JS_TRY(get_v(interp, r, "index"))));
    uint64_t position = pos <= 0 ? 0 : pos >= static_cast<double>(length_s) ? length_s : static_cast<uint64_t>(pos);
    Captures captures;
    std::vector<JsValue> call_args;
    if (functional) call_args.push_back(JsValue::string(matched));
    for (uint64_t i = 1; i <= capture_count; ++i) {
      JsValue c = JS_TRY(get_v(interp, r, std::to_string(i)));
      if (!c.is_undefined()) {
        JsString t = JS_TRY(to_js_string(interp, c));
        if (functional) call_args.push_back(JsValue::string(t));
        else captures.emplace_back(std::move(t));
      } else if (functional) {
        call_args.push_back(JsValue::undefined());
      } else {
        captures.emplace_back(std::nullopt);
      }
      if (i % 64 == 0) JS_CHECK(charge_steps(interp, 1));
    }
    JsValue named = JS_TRY(get_v(interp, r, "groups"));
    TextBuilder replacement;
    if (functional) {
      call_args.push_back(JsValue::number(static_cast<double>(position)));
      call_args.push_back(JsValue::string(s));
      if (!named.is_undefined()) call_args.push_back(named);
      JsValue v = JS_TRY(call_value(interp, args[1].as_function(), JsValue::undefined(), call_args));
      JsString t = JS_TRY(to_js_string(interp, v));
      if (!replacement.append(t.view())) return invalid_string_length();
    } else {
      if (!named.is_undefined()) named = JS_TRY(to_object_value(interp, named));
      if (!JS_TRY(append_substitution(interp, replacement, matched, s, position, captures, named, tmpl.view())))
        return invalid_string_length();
    }
    if (position >= next) {
      size_t at = s.byte_offset(position);
      if (!out.append(text.substr(next_byte, at - next_byte)) || !out.append(replacement.text()))
        return invalid_string_length();
      charged += (at - next_byte) + replacement.size();
      next = position + matched.length();
      next_byte = next >= length_s ? text.size() : s.byte_offset(next);
    }
    JS_CHECK(charge_steps(interp, 1 + charged / kStringBytesPerStep));
    charged %= kStringBytesPerStep;
  }
  if (next < length_s && !out.append(text.substr(next_byte))) return invalid_string_length();
  return out.finish(interp);
}

}  // namespace

void install_regexp_symbol_methods(Interp& interp) {
  ObjId proto = *interp.intrinsics[Intrinsic::RegExpPrototype];
  struct SymbolRow {
    WellKnown symbol;
    std::string_view name;
    NativeFn fn;
    uint32_t length;
  };
  static constexpr SymbolRow kMethods[] = {
      {WellKnown::Search, "[Symbol.search]", native<symbol_search>, 1},
      {WellKnown::Match, "[Symbol.match]", native<symbol_match>, 1},
      {WellKnown::MatchAll, "[Symbol.matchAll]", native<symbol_match_all>, 1},
      {WellKnown::Replace, "[Symbol.replace]", native<symbol_replace>, 2},
      {WellKnown::Split, "[Symbol.split]", native<symbol_split>, 2},
  };
  for (const SymbolRow& row : kMethods) {
    FunctionId fn = create_native_function(interp, row.fn, row.name, row.length);
    define_symbol_property(interp.heap, proto, interp.well_known(row.symbol),
                           Property::data(JsValue::function(fn), true, false, true));
  }
  auto iterator_proto = interp.intrinsics[Intrinsic::RegExpStringIteratorPrototype];
  if (!iterator_proto) return;
  static constexpr MethodRow kIterator[] = {{"next", native<regexp_string_iterator_next>, 0}};
  install_methods(interp, *iterator_proto, kIterator);
}

}  // namespace js
