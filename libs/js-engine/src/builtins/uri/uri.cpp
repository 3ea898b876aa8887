// The URI functions encodeURI, encodeURIComponent, decodeURI and
// decodeURIComponent, worked on the UTF-8 text of the engine's strings.
#include <string>
#include <string_view>

#include "builtins/native.hpp"
#include "builtins/string/string.hpp"
#include "interp/eval_internal.hpp"
#include "js/object.hpp"

namespace js {
namespace {

constexpr std::string_view kMalformed = "URI malformed";
constexpr std::string_view kUriMarks = "!#$&'()*+,-./:;=?@_~";
constexpr std::string_view kComponentMarks = "!'()*-._~";
// decode copies an escape of one of these as it stands, so decodeURI turns "%41" into "A" but
// leaves "%2F" as "%2F".
constexpr std::string_view kReservedKept = "#$&+,/:;=?@";

bool is_alnum(unsigned char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9'); }

// Works byte by byte over the UTF-8 text, so a character outside ASCII becomes one escape for each
// of its bytes: é, held as C3 A9, comes out as "%C3%A9".
Completion encode(Interp& interp, const JsValue& v, std::string_view kept) {
  JsString s = JS_TRY(to_js_string(interp, v));
  static constexpr char kHex[] = "0123456789ABCDEF";
  TextBuilder out;
  for (unsigned char c : s.view()) {
    // Bytes from 0x80 up are escaped whatever the kept set holds. A push that returns false cuts
    // the && chain short and ends the call with the string length error.
    bool ok = (c < 0x80 && (is_alnum(c) || kept.find(static_cast<char>(c)) != std::string_view::npos))
                  ? out.push(static_cast<char>(c))
                  : out.push('%') && out.push(kHex[c >> 4]) && out.push(kHex[c & 15]);
    if (!ok) return invalid_string_length();
  }
  return out.finish(interp);
}

int hex_value(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// The byte of the escape at i, or -1.
int escape_at(std::string_view t, size_t i) {
  // Both hex digits must lie inside the text: "%4" at the very end gives -1. The test also covers
  // an i at or past the end, which decode can pass while looking for continuation bytes.
  if (i + 2 >= t.size()) return -1;
  if (t[i] != '%') return -1;
  int hi = hex_value(t[i + 1]), lo = hex_value(t[i + 2]);
  return hi < 0 || lo < 0 ? -1 : hi * 16 + lo;
}

Completion decode(Interp& interp, const JsValue& v, std::string_view reserved) {
  JsString s = JS_TRY(to_js_string(interp, v));
  std::string_view t = s.view();
  std::string out;
  // The loop header has no increment, so each path through the body moves i on itself: by 1 for a
  // plain character, by 3 for an escape.
  for (size_t i = 0; i < t.size();) {
    if (t[i] != '%') {
      out += t[i++];
      continue;
    }
    int b = escape_at(t, i);
    if (b < 0) return native_error(ErrorKind::URIError, kMalformed);
    if (b < 0x80) {
      // The original three characters are copied rather than rebuilt, so "%2f" keeps its
      // lower-case digit.
      if (reserved.find(static_cast<char>(b)) != std::string_view::npos) out.append(t.substr(i, 3));
      else out += static_cast<char>(b);
      i += 3;
      continue;
    }
    // The lead byte gives the sequence length: E2 & F0 is E0, so 3 bytes. A stray continuation
    // byte (80 to BF) or F8 and above gives 0.
    size_t n = (b & 0xE0) == 0xC0 ? 2 : (b & 0xF0) == 0xE0 ? 3 : (b & 0xF8) == 0xF0 ? 4 : 0;
    if (n == 0) return native_error(ErrorKind::URIError, kMalformed);
    unsigned char bytes[4] = {static_cast<unsigned char>(b)};
    i += 3;
    // Each further byte must be an escape too and have the form 10xxxxxx: "%E2%82%AC" yields the
    // three bytes of €, while "%E2%82" fails.
    for (size_t k = 1; k < n; ++k, i += 3) {
      int c = escape_at(t, i);
      if (c < 0 || (c & 0xC0) != 0x80) return native_error(ErrorKind::URIError, kMalformed);
      bytes[k] = static_cast<unsigned char>(c);
    }
    // Overlong forms, surrogates and values past U+10FFFF are refused.
    unsigned char b0 = bytes[0], b1 = bytes[1];
    // n is at least 2 here, so b1 has been read and checked. ED A0 would be the surrogate U+D800,
    // F4 90 would be U+110000, and C0 80 a two-byte form of U+0000.
    bool bad = b0 == 0xC0 || b0 == 0xC1 || (b0 == 0xE0 && b1 < 0xA0) || (b0 == 0xED && b1 >= 0xA0) ||
               (b0 == 0xF0 && b1 < 0x90) || (b0 == 0xF4 && b1 >= 0x90) || b0 > 0xF4;
    if (bad) return native_error(ErrorKind::URIError, kMalformed);
    out.append(reinterpret_cast<const char*>(bytes), n);
  }
  // The charge grows with the decoded length and is made before the engine string is built from
  // it.
  JS_CHECK(charge_steps(interp, out.size() / kStringBytesPerStep));
  return JsValue::string(JsString(out, interp.strings));
}

Completion encode_uri(Interp& i, const JsValue&, Args a) { return encode(i, a[0], kUriMarks); }
Completion encode_uri_component(Interp& i, const JsValue&, Args a) { return encode(i, a[0], kComponentMarks); }
Completion decode_uri(Interp& i, const JsValue&, Args a) { return decode(i, a[0], kReservedKept); }
Completion decode_uri_component(Interp& i, const JsValue&, Args a) { return decode(i, a[0], ""); }

}  // namespace

void install_uri_functions(Interp& interp) {
  const std::pair<std::string_view, NativeFn> rows[] = {
      {"encodeURI", native<encode_uri>},
      {"encodeURIComponent", native<encode_uri_component>},
      {"decodeURI", native<decode_uri>},
      {"decodeURIComponent", native<decode_uri_component>},
  };
  // The functions are looked up on the global object by name and given their native body; a name
  // that doesn't hold a function is passed over.
  for (const auto& [name, fn] : rows) {
    JsValue f = get_data_value(interp.heap, *interp.global_object, name);
    if (f.is_function()) set_function_native(interp, f.as_function(), fn);
  }
}

}  // namespace js
