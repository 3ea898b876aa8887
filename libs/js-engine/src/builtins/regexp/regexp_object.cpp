// The RegExp function (called and constructed), RegExp.escape, and the
// members of RegExp.prototype other than exec, test and the symbol methods:
// the flag getters, source, flags, toString and compile.
#include <array>
#include <cmath>

#include "builtins/abstract_ops.hpp"
#include "builtins/native.hpp"
#include "builtins/regexp/regexp.hpp"
#include "builtins/regexp/regexp_internal.hpp"
#include "builtins/string/string.hpp"
#include "interp/eval_internal.hpp"
#include "js/object.hpp"
#include "js/value_convert.hpp"

namespace js {

namespace {

// Builds RegExp objects from script arguments, recompiles them in place and turns them back into
// text. Calling and constructing RegExp both test whether the pattern counts as a regexp and then
// share one path: choose the pattern and flags values, find the prototype, convert to strings,
// create. The single-flag and source getters read the compiled form, while flags and toString read
// ordinary properties and so accept other objects too. The install functions at the end expect the
// RegExp constructor and prototype intrinsics to be set already.
constexpr std::string_view kAccessorReceiver = "RegExp.prototype accessor called on a non-RegExp object";
constexpr std::string_view kSourceReceiver = "RegExp.prototype.source getter called on a non-RegExp object";
constexpr std::string_view kFlagsReceiver = "RegExp.prototype.flags called on a non-object";
constexpr std::string_view kToStringReceiver = "RegExp.prototype.toString called on a non-object";
constexpr std::string_view kCompileReceiver = "RegExp.prototype.compile called on a non-RegExp object";
constexpr std::string_view kCompileSubclass = "RegExp.prototype.compile is not available on a RegExp subclass instance";
constexpr std::string_view kCompileFlags =
    "RegExp.prototype.compile: a flags argument is not allowed when the pattern is a RegExp";
constexpr std::string_view kEscapeArgument = "RegExp.escape requires a string argument";

// Getters ask this only after compiled_of has found nothing, so that reading a flag on
// RegExp.prototype itself gives undefined instead of a TypeError.
bool is_regexp_prototype(const Interp& interp, const JsValue& v) {
  auto proto = interp.intrinsics[Intrinsic::RegExpPrototype];
  return proto && v.is_object() && v.as_object() == *proto;
}

// Doubles as the test for a real RegExp object: primitives and other objects both give null.
const regexp::CompiledRegExp* compiled_of(const Interp& interp, const JsValue& v) {
  return v.is_object() ? regexp_compiled(interp, v.as_object()) : nullptr;
}

// The pattern and flags texts of the RegExp function's arguments. A
// RegExp object gives its own source (and flags when none are passed);
// any other object that is a regexp by IsRegExp gives its "source" and
// "flags" properties.
struct PatternAndFlags {
  // Both values are still unconverted; undefined stands for a missing argument.
  JsValue pattern;
  JsValue flags;
};

// Undefined becomes the empty text, not "undefined". The pattern is converted before the flags, an
// order scripts can observe because converting an object may run its toString.
Result<std::pair<JsString, JsString>> pattern_and_flags_texts(Interp& interp, const PatternAndFlags& in) {
  JsString p, f;
  if (!in.pattern.is_undefined()) p = JS_TRY(to_js_string(interp, in.pattern));
  if (!in.flags.is_undefined()) f = JS_TRY(to_js_string(interp, in.flags));
  return std::pair{std::move(p), std::move(f)};
}

Result<PatternAndFlags> pattern_sources(Interp& interp, const JsValue& pattern, const JsValue& flags,
                                        bool pattern_is_regexp) {
  // Checked before pattern_is_regexp, so a RegExp object takes this branch whatever that says, and
  // script overrides of its "source" or "flags" are not consulted. With /a/g as pattern, no flags
  // give "a" and "g", while flags "i" give "a" and "i".
  if (const regexp::CompiledRegExp* re = compiled_of(interp, pattern)) {
    JsValue f = flags.is_undefined() ? JsValue::string(JsString(re->flags_text, interp.strings)) : flags;
    return PatternAndFlags{JsValue::string(JsString(re->source, interp.strings)), f};
  }
  if (pattern_is_regexp) {
    JsValue source = JS_TRY(get_v(interp, pattern, "source"));
    // The "flags" property is read after "source", and only when no flags were passed; getters on
    // the object make both facts visible to scripts.
    JsValue f = flags.is_undefined() ? JS_TRY(get_v(interp, pattern, "flags")) : flags;
    return PatternAndFlags{source, f};
  }
  return PatternAndFlags{pattern, flags};
}

// The RegExp constructor's steps with a new target.
Completion regexp_construct(Interp& interp, const JsValue& pattern, const JsValue& flags, FunctionId new_target,
                            bool pattern_is_regexp) {
  // Property reads, the prototype lookup and string conversion can each run script code, so the
  // order of these steps is observable and must stay as it is.
  PatternAndFlags sources = JS_TRY(pattern_sources(interp, pattern, flags, pattern_is_regexp));
  auto proto = JS_TRY(get_prototype_from_constructor(interp, new_target, interp.intrinsics[Intrinsic::RegExpPrototype]));
  auto [p, f] = JS_TRY(pattern_and_flags_texts(interp, sources));
  JsValue made = JS_TRY(regexp_create(interp, p.view(), f.view()));
  // Only a new target with a different prototype, such as a subclass, needs the created object
  // changed.
  if (proto != interp.intrinsics[Intrinsic::RegExpPrototype])
    interp.heap.at(made.as_object()).prototype = proto;
  return made;
}

Completion regexp_call(Interp& interp, const JsValue&, Args args) {
  FunctionId self = *interp.intrinsics[Intrinsic::RegExpCtor];
  // Tested once and handed on, since the test can itself read a property of the argument.
  bool pattern_is_regexp = JS_TRY(is_regexp(interp, args[0]));
  if (pattern_is_regexp && args[1].is_undefined()) {
    // RegExp(r) gives r back only when r's constructor is RegExp itself.
    JsValue ctor = JS_TRY(get_v(interp, args[0], "constructor"));
    if (ctor.is_function() && ctor.as_function() == self) return args[0];
  }
  return regexp_construct(interp, args[0], args[1], self, pattern_is_regexp);
}

}  // namespace

std::string regexp_escaped_source(std::string_view source) {
  std::string out;
  out.reserve(source.size());
  bool in_class = false;
  // Gives the escape for the line terminator starting at byte i, or an empty view when there is
  // none.
  auto terminator = [](std::string_view s, size_t i) -> std::string_view {
    if (s[i] == '\n') return "\\n";
    if (s[i] == '\r') return "\\r";
    if (s.substr(i).starts_with("\u2028")) return "\\u2028";
    if (s.substr(i).starts_with("\u2029")) return "\\u2029";
    return {};
  };
  // Meaningful only where terminator found something: LF and CR take one byte, U+2028 and U+2029
  // three in UTF-8.
  auto width = [](std::string_view s, size_t i) -> size_t { return s[i] == '\n' || s[i] == '\r' ? 1 : 3; };
  for (size_t i = 0; i < source.size(); ++i) {
    char c = source[i];
    // A backslash and what follows are taken together, so an escaped "/" is not escaped twice and
    // an escaped bracket does not change in_class. A backslash at the very end falls through and
    // is copied.
    if (c == '\\' && i + 1 < source.size()) {
      // The terminator's escape brings its own backslash, so the one in the source is dropped:
      // backslash plus a raw newline becomes the two characters \n.
      if (std::string_view t = terminator(source, i + 1); !t.empty()) {
        out += t;
        // Here i is still on the backslash, so adding the width lands on the terminator's last
        // byte and the loop's ++i steps past it.
        i += width(source, i + 1);
        continue;
      }
      out += c;
      out += source[++i];
      continue;
    }
    if (std::string_view t = terminator(source, i); !t.empty()) {
      out += t;
      // One less than above, because i is already on the terminator's first byte.
      i += width(source, i) - 1;
      continue;
    }
    if (c == '[') in_class = true;
    else if (c == ']') in_class = false;
    else if (c == '/' && !in_class) {
      out += "\\/";
      continue;
    }
    out += c;
  }
  return out;
}

namespace {

// One flag getter per flag.
template <bool regexp::RegExpFlags::*Flag>
Completion flag_getter(Interp& interp, const JsValue& this_value, Args) {
  if (const regexp::CompiledRegExp* re = compiled_of(interp, this_value)) return JsValue::boolean(re->flags.*Flag);
  if (is_regexp_prototype(interp, this_value)) return JsValue::undefined();
  return type_error(kAccessorReceiver);
}

Completion source_getter(Interp& interp, const JsValue& this_value, Args) {
  if (const regexp::CompiledRegExp* re = compiled_of(interp, this_value)) {
    // An empty source between slashes would read as the start of a line comment, so an equivalent
    // empty group is shown.
    if (re->source.empty()) return JsValue::string("(?:)");
    JS_CHECK(charge_steps(interp, 1 + re->source.size() / kStringBytesPerStep));
    return JsValue::string(JsString(regexp_escaped_source(re->source), interp.strings));
  }
  if (is_regexp_prototype(interp, this_value)) return JsValue::string("(?:)");
  return type_error(kSourceReceiver);
}

Completion flags_getter(Interp& interp, const JsValue& this_value, Args) {
  if (!this_value.is_object_like()) return type_error(kFlagsReceiver);
  // The row order fixes both the order of the property reads and the order of the letters:
  // hasIndices, global and sticky together give "dgy".
  static constexpr std::pair<std::string_view, char> kOrder[] = {
      {"hasIndices", 'd'}, {"global", 'g'},  {"ignoreCase", 'i'},  {"multiline", 'm'},
      {"dotAll", 's'},     {"unicode", 'u'}, {"unicodeSets", 'v'}, {"sticky", 'y'},
  };
  std::string out;
  for (const auto& [name, letter] : kOrder) {
    JsValue v = JS_TRY(get_v(interp, this_value, name));
    if (to_boolean(v)) out += letter;
  }
  return JsValue::string(JsString(out, interp.strings));
}

Completion regexp_to_string(Interp& interp, const JsValue& this_value, Args) {
  if (!this_value.is_object_like()) return type_error(kToStringReceiver);
  JsString source = JS_TRY(to_js_string(interp, JS_TRY(get_v(interp, this_value, "source"))));
  // Read only after the source has been converted, as both steps can run script code. An object
  // with source "a" and flags "g" gives "/a/g".
  JsString flags = JS_TRY(to_js_string(interp, JS_TRY(get_v(interp, this_value, "flags"))));
  TextBuilder out;
  if (!out.push('/') || !out.append(source.view()) || !out.push('/') || !out.append(flags.view()))
    return invalid_string_length();
  return out.finish(interp);
}

Completion regexp_compile(Interp& interp, const JsValue& this_value, Args args) {
  if (!compiled_of(interp, this_value)) return type_error(kCompileReceiver);
  ObjId self = this_value.as_object();
  // The prototype must be exactly RegExp.prototype, so an object whose prototype was replaced is
  // refused as well.
  if (interp.heap.at(self).prototype != interp.intrinsics[Intrinsic::RegExpPrototype]) return type_error(kCompileSubclass);
  JsString p, f;
  if (const regexp::CompiledRegExp* re = compiled_of(interp, args[0])) {
    if (!args[1].is_undefined()) return type_error(kCompileFlags);
    p = JsString(re->source, interp.strings);
    f = JsString(re->flags_text, interp.strings);
  } else {
    std::tie(p, f) = JS_TRY(pattern_and_flags_texts(interp, PatternAndFlags{args[0], args[1]}));
  }
  // Charged before compiling, by input size: 80 bytes of pattern and 10 of flags cost 1 + 90 / 16
  // = 6 steps. The work the compiler reports is charged afterwards.
  JS_CHECK(charge_steps(interp, 1 + (p.byte_size() + f.byte_size()) / 16));
  auto compiled = regexp::compile_regexp(p.view(), f.view());
  // Returning here leaves the object with its old pattern, since the swap comes only after a
  // successful compile.
  if (!compiled) return syntax_error(compiled.error());
  JS_CHECK(charge_steps(interp, (*compiled)->work / 16));
  JS_CHECK(regexp_replace_compiled(interp, self, std::move(*compiled)));
  // Runs after the swap, so if this write throws, the object already has its new pattern.
  JS_CHECK(set_or_throw(interp, this_value, "lastIndex", JsValue::number(0)));
  return this_value;
}

void append_hex_escape(std::string& out, uint32_t cp) {
  static constexpr char kHex[] = "0123456789abcdef";
  if (cp <= 0xFF) {
    out += "\\x";
  } else {
    out += "\\u";
    out += kHex[(cp >> 12) & 15];
    out += kHex[(cp >> 8) & 15];
  }
  out += kHex[(cp >> 4) & 15];
  out += kHex[cp & 15];
}

Completion regexp_escape(Interp& interp, const JsValue&, Args args) {
  if (!args[0].is_string()) return type_error(kEscapeArgument);
  std::string_view text = args[0].as_string().view();
  JS_CHECK(charge_text_work(interp, text.size()));
  std::string out;
  constexpr std::string_view kSyntax = "^$\\.*+?()[]{}|/";
  constexpr std::string_view kPunctuators = ",-=<>#&!%:;@~'`\"";
  for (size_t i = 0; i < text.size();) {
    bool first = i == 0;
    size_t from = i;
    // Advances i past the code point, which is why the loop header has no increment; from keeps
    // its start.
    uint32_t cp = decode_code_point(text, i);
    bool ascii_alnum = cp < 128 && (std::isalnum(static_cast<int>(cp)) != 0);
    // A leading letter or digit could extend an escape that ends the text placed before it, such
    // as \0 or \c. "foo" therefore becomes \x66oo.
    if (first && ascii_alnum) {
      append_hex_escape(out, cp);
    } else if (cp < 128 && kSyntax.find(static_cast<char>(cp)) != std::string_view::npos) {
      out += '\\';
      out += static_cast<char>(cp);
    } else if (cp >= 9 && cp <= 13) {
      out += '\\';
      // Indexed by distance from tab: 9 gives t, 10 n, 11 v, 12 f and 13 r.
      out += "tnvfr"[cp - 9];
    } else if (cp < 128 && kPunctuators.find(static_cast<char>(cp)) != std::string_view::npos) {
      // A plain backslash before some of these is an error in unicode mode, so they are written in
      // hex: "a-b" becomes \x61\x2db.
      append_hex_escape(out, cp);
    } else if (cp == 0x20 || cp == 0xA0 || cp == 0x1680 || (cp >= 0x2000 && cp <= 0x200A) || cp == 0x2028 ||
               cp == 0x2029 || cp == 0x202F || cp == 0x205F || cp == 0x3000 || cp == 0xFEFF) {
      append_hex_escape(out, cp);
    } else if (cp >= 0xD800 && cp <= 0xDFFF) {
      append_hex_escape(out, cp);
    } else {
      // Copies the original bytes, which keeps multi-byte characters as they were.
      out.append(text.substr(from, i - from));
    }
    // Checked on every round, because escaping can make the output several times longer than the
    // input.
    if (out.size() > kMaxStringBytes) return invalid_string_length();
  }
  return JsValue::string(JsString(out, interp.strings));
}

}  // namespace

std::optional<Completion> construct_regexp(Interp& interp, FunctionId f, const std::vector<JsValue>& args,
                                           FunctionId new_target) {
  const auto& ctor = interp.intrinsics[Intrinsic::RegExpCtor];
  if (!ctor || *ctor != f) return std::nullopt;
  // The lambda gives JS_TRY a Completion to return into, so a thrown error comes back as a filled
  // optional and is not mistaken for "not RegExp".
  return [&]() -> Completion {
    JsValue pattern = args.size() > 0 ? args[0] : JsValue::undefined();
    JsValue flags = args.size() > 1 ? args[1] : JsValue::undefined();
    bool pattern_is_regexp = JS_TRY(is_regexp(interp, pattern));
    return regexp_construct(interp, pattern, flags, new_target, pattern_is_regexp);
  }();
}

void install_regexp_constructor_and_accessors(Interp& interp) {
  FunctionId ctor = *interp.intrinsics[Intrinsic::RegExpCtor];
  set_function_native(interp, ctor, native<regexp_call>);
  static constexpr MethodRow kStatics[] = {{"escape", native<regexp_escape>, 1}};
  install_methods(interp, function_object_id(interp, ctor), kStatics);
  ObjId proto = *interp.intrinsics[Intrinsic::RegExpPrototype];
  using F = regexp::RegExpFlags;
  static constexpr AccessorRow kAccessors[] = {
      {"global", native<flag_getter<&F::global>>},
      {"ignoreCase", native<flag_getter<&F::ignore_case>>},
      {"multiline", native<flag_getter<&F::multiline>>},
      {"dotAll", native<flag_getter<&F::dot_all>>},
      {"unicode", native<flag_getter<&F::unicode>>},
      {"unicodeSets", native<flag_getter<&F::unicode_sets>>},
      {"sticky", native<flag_getter<&F::sticky>>},
      {"hasIndices", native<flag_getter<&F::has_indices>>},
      {"source", native<source_getter>},
      {"flags", native<flags_getter>},
  };
  install_accessors(interp, proto, kAccessors);
}

void install_regexp_text_methods(Interp& interp) {
  ObjId proto = *interp.intrinsics[Intrinsic::RegExpPrototype];
  static constexpr MethodRow kMethods[] = {
      {"toString", native<regexp_to_string>, 0},
      {"compile", native<regexp_compile>, 2},
  };
  install_methods(interp, proto, kMethods);
}

}  // namespace js
