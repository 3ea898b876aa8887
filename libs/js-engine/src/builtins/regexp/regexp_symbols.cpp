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
#include "builtins/string/string.hpp"
#include "builtins/string/string_internal.hpp"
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
  JsValue arr = JS_TRY(array_from_values(interp, std::move(values)));
  JS_CHECK(check_object_ceiling(interp));
  return arr;
}

// The compiled form behind a RegExp object, shared while a native loop runs.
std::shared_ptr<const regexp::CompiledRegExp> compiled_form(const Interp& interp, const JsValue& v) {
  const slot::RegExp* r = interp.heap.at(v.as_object()).data_as<slot::RegExp>();
  return interp.regexps[r->index];
}

// One match of a native run: its span.
using NativeMatch = regexp::MatchSpan;

// The matches of a native run, and the capture slots of each when kept
// (from group 1 on, two per group, `per_match` a match, in one list).
struct NativeMatches {
  std::vector<NativeMatch> spans;
  std::vector<int64_t> slots;
  size_t per_match = 0;
  const int64_t* slots_of(size_t i) const { return slots.data() + i * per_match; }
};

// What one match is held as against the storage ceiling, beside its slots:
// a span and the header of a list of slots.
constexpr uint64_t kNativeMatchBytes = 40;

// The matches a global RegExp whose exec is the built-in one finds from
// lastIndex 0, as the exec loop of match and replace would see them, and
// "lastIndex" left at 0 as that loop leaves it. No script code runs, so
// the loop needs no property reads.
Result<NativeMatches> native_global_matches(Interp& interp, const JsValue& rx, const JsString& s, bool keep_slots) {
  auto keep = compiled_form(interp, rx);
  const regexp::CompiledRegExp& re = *keep;
  const regexp::Subject input = JS_TRY(regexp_subject(interp, s));
  regexp::MatchState state;
  NativeMatches found;
  if (keep_slots) found.per_match = 2 * static_cast<size_t>(re.capture_count);
  // The list is held against the storage ceiling while it is built.
  struct Held {
    Interp& interp;
    uint64_t bytes = 0;
    ~Held() { interp.heap.shrink_storage(bytes); }
  } counted{interp};
  // A block of the list is charged and held.
  auto hold_block = [&](uint64_t& held) -> Result<void> {
    JS_CHECK(charge_steps(interp, held / 64));
    interp.heap.grow_storage(held);
    counted.bytes += held;
    held = 0;
    return check_object_ceiling(interp);
  };
  uint64_t from = 0, held = 0;
  bool single = re.single_test && !re.flags.sticky;
  while (true) {
    if (single) {
      // A run of matches found at once, up to the next block of the list.
      size_t before = found.spans.size();
      size_t room = static_cast<size_t>((4096 - held + kNativeMatchBytes - 1) / kNativeMatchBytes);
      regexp::RunEnd end = JS_TRY(regexp_single_test_matches(interp, re, input, from, before + room, found.spans));
      held += (found.spans.size() - before) * kNativeMatchBytes;
      if (end == regexp::RunEnd::Exhausted) break;
      single = end == regexp::RunEnd::Full;
      if (held >= 4096) JS_CHECK(hold_block(held));
      continue;
    }
    std::optional<uint64_t> start = JS_TRY(regexp_search(interp, re, input, from, re.flags.sticky, state));
    if (!start) break;
    NativeMatch m{*start, state.end};
    if (found.per_match > 0)
      found.slots.insert(found.slots.end(), state.slots.begin() + 2, state.slots.begin() + 2 + found.per_match);
    held += kNativeMatchBytes + found.per_match * sizeof(int64_t);
    if (held >= 4096) JS_CHECK(hold_block(held));
    from = m.end == m.start ? m.end + 1 : m.end;
    found.spans.push_back(m);
  }
  JS_CHECK(set_or_throw(interp, rx, "lastIndex", JsValue::number(0)));
  return found;
}

Completion symbol_match(Interp& interp, const JsValue& rx, Args args) {
  if (!rx.is_object_like()) return type_error(kMatchReceiver);
  JsString s = JS_TRY(to_js_string(interp, args[0]));
  JsString flags = JS_TRY(flags_text(interp, rx));
  if (flags.view().find('g') == std::string_view::npos) return regexp_exec(interp, rx, s);
  JS_CHECK(set_or_throw(interp, rx, "lastIndex", JsValue::number(0)));
  std::vector<JsValue> found;
  if (regexp_exec_is_builtin(interp, rx) && compiled_form(interp, rx)->flags.global) {
    std::vector<NativeMatch> matches = JS_TRY(native_global_matches(interp, rx, s, false)).spans;
    if (matches.empty()) return JsValue::null();
    JS_CHECK(string_impl::ready_positions(interp, s));
    uint64_t copied = 0;
    found.reserve(matches.size());
    for (const NativeMatch& m : matches) {
      found.push_back(piece_of(interp, s, m.start, m.end));
      copied += found.back().as_string().byte_size() + sizeof(JsValue);
      if (copied >= 4096) {
        JS_CHECK(charge_steps(interp, copied / 64));
        copied = 0;
        JS_CHECK(check_object_ceiling(interp));
      }
    }
    return new_array(interp, std::move(found));
  }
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

Completion symbol_split(Interp& interp, const JsValue& rx, Args args) {
  if (!rx.is_object_like()) return type_error(kSplitReceiver);
  JsString s = JS_TRY(to_js_string(interp, args[0]));
  FunctionId c = JS_TRY(species_constructor(interp, rx, *interp.intrinsics[Intrinsic::RegExpCtor]));
  JsString flags = JS_TRY(flags_text(interp, rx));
  // Positions are code points, so the u and v flags change no step here.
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
  bool native_run = c == *interp.intrinsics[Intrinsic::RegExpCtor] && regexp_exec_is_builtin(interp, splitter);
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
  if (native_run) {
    // The splitter is the built-in RegExp's own new object with the
    // built-in exec: no script code can see its lastIndex or its match
    // arrays, so the matches are found directly. A search from q finds the
    // first position at or after q where a sticky match succeeds.
    auto keep = compiled_form(interp, splitter);
    const regexp::CompiledRegExp& re = *keep;
    const regexp::Subject input = JS_TRY(regexp_subject(interp, s));
    regexp::MatchState state;
    while (q < size) {
      std::optional<uint64_t> at = JS_TRY(regexp_search(interp, re, input, q, false, state));
      if (!at || *at >= size) break;
      q = *at;
      uint64_t e = std::min<uint64_t>(state.end, size);
      if (e == p) {
        ++q;
        continue;
      }
      if (JS_TRY(add(piece_of(interp, s, p, q)))) return new_array(interp, std::move(pieces));
      p = e;
      for (uint32_t g = 1; g <= re.capture_count; ++g) {
        int64_t a = state.slots[2 * g], b = state.slots[2 * g + 1];
        JsValue capture = a < 0 || b < 0 ? JsValue::undefined()
                                         : piece_of(interp, s, static_cast<uint64_t>(a), static_cast<uint64_t>(b));
        if (JS_TRY(add(std::move(capture)))) return new_array(interp, std::move(pieces));
      }
      q = p;
    }
    q = size;
  }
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

// A match's captures as replace expands them: each group's text, or none
// for a group that took no part.
using CaptureTexts = std::span<const std::optional<std::string_view>>;

// The expansion of a replacement template for one match: $$, $&, $`, $',
// $n and $nn (captures 1 to 99), $<name> (named captures). Other "$"
// sequences are copied as written. `matched` is the match's text, of
// `matched_length` code points from `position` on.
Result<bool> append_substitution(Interp& interp, TextBuilder& out, std::string_view matched, uint64_t matched_length,
                                 const JsString& s, uint64_t position, CaptureTexts captures, const JsValue& named,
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
      if (!out.append(matched)) return false;
      ++i;
    } else if (n == '`') {
      if (!out.append(text.substr(0, s.byte_offset(position)))) return false;
      ++i;
    } else if (n == '\'') {
      uint64_t tail = position + matched_length;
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
        if (const auto& cap = captures[index - 1]; cap && !out.append(*cap)) return false;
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

// Byte offsets of code-point positions in one text, walked from the last
// position asked: the rising positions of a run of matches (and the short
// steps back from a match's end to its start) cost the distance walked.
class ByteCursor {
 public:
  explicit ByteCursor(const JsString& s) : s_(s) {}
  size_t at(uint64_t target) {
    if (s_.is_ascii()) return std::min<uint64_t>(target, s_.byte_size());
    std::string_view text = s_.view();
    if (target < cp_ && cp_ - target > kWalkBack) {
      byte_ = s_.byte_offset(target);
      cp_ = target;
      return byte_;
    }
    // Walked in locals, which the text's bytes cannot alias. Forwards, a code
    // point is its lead byte and the continuation bytes after it.
    uint64_t cp = cp_;
    size_t byte = byte_;
    for (const size_t n = text.size(); cp < target && byte < n; ++cp)
      do ++byte; while (byte < n && (static_cast<uint8_t>(text[byte]) & 0xC0) == 0x80);
    for (; cp > target; --cp)
      do --byte; while ((static_cast<uint8_t>(text[byte]) & 0xC0) == 0x80);
    cp_ = cp;
    byte_ = byte;
    return byte;
  }
  // The text of the code points [from, to).
  std::string_view text_of(uint64_t from, uint64_t to) {
    size_t a = at(from);
    return s_.view().substr(a, at(to) - a);
  }

 private:
  static constexpr uint64_t kWalkBack = 64;
  const JsString& s_;
  uint64_t cp_ = 0;
  size_t byte_ = 0;
};

// What one match contributes to a replacement.
struct ReplaceMatch {
  JsString matched;
  uint64_t position = 0;
  std::vector<JsValue> captures;  // Strings, or undefined for a group that took no part
  JsValue named;
};

// The assembly of replace: the text before each match, then its
// replacement. A match that starts before the end of the previous one
// contributes nothing (its replacement is still worked out).
class ReplaceAssembly {
 public:
  ReplaceAssembly(Interp& interp, const JsString& s, const JsValue& replace_value, const JsString& tmpl)
      : interp_(interp), s_(s), replace_value_(replace_value), tmpl_(tmpl),
        plain_(!replace_value.is_function() && tmpl.view().find('$') == std::string_view::npos) {}

  Result<void> add(const ReplaceMatch& m) {
    if (!replace_value_.is_function()) {
      std::vector<std::optional<std::string_view>> captures;
      captures.reserve(m.captures.size());
      for (const JsValue& c : m.captures)
        captures.push_back(c.is_undefined() ? std::nullopt : std::optional(c.as_string().view()));
      return add_expanded(m.matched.view(), m.matched.length(), m.position, captures, m.named);
    }
    std::vector<JsValue> call_args;
    call_args.reserve(m.captures.size() + 4);
    call_args.push_back(JsValue::string(m.matched));
    call_args.insert(call_args.end(), m.captures.begin(), m.captures.end());
    call_args.push_back(JsValue::number(static_cast<double>(m.position)));
    call_args.push_back(JsValue::string(s_));
    if (!m.named.is_undefined()) call_args.push_back(m.named);
    JsValue v = JS_TRY(call_value(interp_, replace_value_.as_function(), JsValue::undefined(), call_args));
    JsString t = JS_TRY(to_js_string(interp_, v));
    return place(m.position, m.matched.length(), t.view(), m.captures.size());
  }

  // A match given as texts, replaced by the expansion of the template.
  // Made in place by replace's loop over its matches.
  [[gnu::always_inline]] Result<void> add_expanded(std::string_view matched, uint64_t matched_length,
                                                   uint64_t position, CaptureTexts captures, JsValue named) {
    if (!named.is_undefined()) named = JS_TRY(to_object_value(interp_, named));
    // A template without "$" is its own expansion.
    if (plain_) return place(position, matched_length, tmpl_.view(), captures.size());
    TextBuilder replacement;
    if (!JS_TRY(append_substitution(interp_, replacement, matched, matched_length, s_, position, captures, named,
                                    tmpl_.view())))
      return invalid_string_length();
    return place(position, matched_length, replacement.text(), captures.size());
  }

  // Lets the charges of the matches to come wait for finish when the step
  // ceiling holds the most they can come to, so a run of `count` matches of
  // `captures` captures each, replaced by a template without "$", tests the
  // ceilings once: no script runs and nothing counted grows meanwhile, so
  // the tests between would all pass.
  void defer_charges(uint64_t count, size_t captures) {
    if (!plain_) return;
    uint64_t most = count * (1 + captures / 8) + (s_.byte_size() + count * tmpl_.byte_size()) / kStringBytesPerStep + 1;
    defer_ = interp_.max_steps >= interp_.steps && interp_.max_steps - interp_.steps >= most;
    // The text with every match replaced by the template is as long at most.
    out_.text().reserve(std::min<uint64_t>(s_.byte_size() + count * tmpl_.byte_size(), kMaxStringBytes));
  }
  // Whether matches may be given as texts (add_expanded).
  bool takes_texts() const { return !replace_value_.is_function(); }
  // Whether add_expanded reads the texts of a match (a template without
  // "$" does not).
  bool reads_texts() const { return !plain_; }
  // The text of the subject's code points [from, to).
  std::string_view text_of(uint64_t from, uint64_t to) { return cursor_.text_of(from, to); }

  Completion finish() {
    JS_CHECK(settle());
    if (next_ < s_.length() && !out_.append(s_.view().substr(next_byte_))) return invalid_string_length();
    return out_.finish(interp_);
  }

 private:
  Result<void> place(uint64_t position, uint64_t matched_length, std::string_view replacement, size_t captures) {
    std::string_view text = s_.view();
    uint64_t work = 1 + captures / 8;
    if (position >= next_) {
      size_t at = cursor_.at(position);
      if (!out_.append(text.substr(next_byte_, at - next_byte_)) || !out_.append(replacement)) {
        JS_CHECK(settle());
        return invalid_string_length();
      }
      bytes_ += (at - next_byte_) + replacement.size();
      next_ = position + matched_length;
      next_byte_ = next_ >= s_.length() ? text.size() : cursor_.at(next_);
    }
    work += bytes_ / kStringBytesPerStep;
    bytes_ %= kStringBytesPerStep;
    if (!defer_) return charge_steps(interp_, work);
    deferred_ += work;
    return {};
  }

  // Charges what waits (see defer_charges).
  Result<void> settle() {
    uint64_t work = deferred_;
    deferred_ = 0;
    return work ? charge_steps(interp_, work) : Result<void>();
  }

  Interp& interp_;
  const JsString& s_;
  const JsValue& replace_value_;
  const JsString& tmpl_;
  bool plain_;
  ByteCursor cursor_{s_};
  TextBuilder out_;
  uint64_t next_ = 0;
  size_t next_byte_ = 0;
  uint64_t bytes_ = 0;
  bool defer_ = false;
  uint64_t deferred_ = 0;
};

// The record of one result object, read in the order replace reads it.
Result<ReplaceMatch> read_result(Interp& interp, const JsValue& r, uint64_t length_s) {
  ReplaceMatch m;
  uint64_t n = JS_TRY(length_of_array_like(interp, r));
  uint64_t capture_count = n > 0 ? n - 1 : 0;
  m.matched = JS_TRY(match_text(interp, r));
  double pos = JS_TRY(to_integer_or_infinity(interp, JS_TRY(get_v(interp, r, "index"))));
  m.position = pos <= 0 ? 0 : pos >= static_cast<double>(length_s) ? length_s : static_cast<uint64_t>(pos);
  for (uint64_t i = 1; i <= capture_count; ++i) {
    JsValue c = JS_TRY(get_v(interp, r, std::to_string(i)));
    if (!c.is_undefined()) c = JsValue::string(JS_TRY(to_js_string(interp, c)));
    m.captures.push_back(std::move(c));
    if (i % 64 == 0) JS_CHECK(charge_steps(interp, 1));
  }
  m.named = JS_TRY(get_v(interp, r, "groups"));
  return m;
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
  JS_CHECK(string_impl::ready_positions(interp, s));
  ReplaceAssembly assembly(interp, s, args[1], tmpl);
  if (global && regexp_exec_is_builtin(interp, rx) && compiled_form(interp, rx)->flags.global) {
    // The built-in exec over a global RegExp: the matches are found
    // directly and each one's record made from its slots.
    auto keep = compiled_form(interp, rx);
    const regexp::CompiledRegExp& re = *keep;
    NativeMatches matches = JS_TRY(native_global_matches(interp, rx, s, true));
    if (assembly.takes_texts() && re.group_names.empty()) {
      // A template without named groups reads the match and its captures
      // as texts of the subject: no string is made for them.
      std::vector<std::optional<std::string_view>> captures(re.capture_count);
      const bool texts = assembly.reads_texts();
      assembly.defer_charges(matches.spans.size(), re.capture_count);
      for (size_t i = 0; i < matches.spans.size(); ++i) {
        const NativeMatch& nm = matches.spans[i];
        const int64_t* slots = matches.slots_of(i);
        for (uint32_t g = 0; texts && g < re.capture_count; ++g) {
          int64_t a = slots[2 * g], b = slots[2 * g + 1];
          captures[g] = a < 0 || b < 0 ? std::nullopt
                                       : std::optional(assembly.text_of(static_cast<uint64_t>(a), static_cast<uint64_t>(b)));
        }
        std::string_view matched = texts ? assembly.text_of(nm.start, nm.end) : std::string_view();
        JS_CHECK(assembly.add_expanded(matched, nm.end - nm.start, nm.start, captures, JsValue::undefined()));
      }
      return assembly.finish();
    }
    for (size_t i = 0; i < matches.spans.size(); ++i) {
      const NativeMatch& nm = matches.spans[i];
      const int64_t* slots = matches.slots_of(i);
      ReplaceMatch m;
      m.matched = JsString(piece_of(interp, s, nm.start, nm.end).as_string());
      m.position = nm.start;
      std::vector<JsValue> captured{JsValue::string(m.matched)};
      for (uint32_t g = 0; g < re.capture_count; ++g) {
        int64_t a = slots[2 * g], b = slots[2 * g + 1];
        captured.push_back(a < 0 || b < 0 ? JsValue::undefined()
                                          : piece_of(interp, s, static_cast<uint64_t>(a), static_cast<uint64_t>(b)));
      }
      m.named = regexp_named_groups(interp, re, captured);
      m.captures.assign(captured.begin() + 1, captured.end());
      JS_CHECK(assembly.add(m));
    }
    return assembly.finish();
  }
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
  for (const JsValue& r : results) JS_CHECK(assembly.add(JS_TRY(read_result(interp, r, length_s))));
  return assembly.finish();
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
