/*
 * Turns JSON-RPC text into typed frames and frames back into text. Decoding goes from text to a
 * JSON value, first through a strict fast reader and then, if that gives up, through the general
 * parser behind a depth check; one classifier then sorts the value into request, notification,
 * response or error. The strict entry points refuse unknown methods, while the inbound ones hand
 * them on as their own kinds so the caller can answer them. Encoding writes successful responses
 * straight into a string and builds a JSON value for the rest; both paths must give the same text
 * for the same value.
 */
#include "mcp/frame.hpp"

#include <array>
#include <limits>
#include <utility>

#include <fmt/format.h>

#include "common/json_text.hpp"
#include "common/text.hpp"
#include "common/try.hpp"

namespace mcp {

namespace {

// Indexed by the numeric value of McpMethod, in both directions: `parse_method` casts an index to
// the enum and `method_name` casts back. The order here must therefore follow the enumerators, or
// names would silently map to other methods.
constexpr std::array<std::string_view, kMethodCount> kMethodNames = {
    "initialize",
    "notifications/initialized",
    "ping",
    "tools/list",
    "tools/call",
    "notifications/tools/list_changed",
    "resources/list",
    "resources/read",
    "resources/subscribe",
    "resources/unsubscribe",
    "notifications/resources/list_changed",
    "notifications/resources/updated",
    "prompts/list",
    "prompts/get",
    "notifications/prompts/list_changed",
    "logging/setLevel",
    "notifications/message",
    "notifications/cancelled",
    "notifications/progress",
};

// Nesting depth of a JSON text, counted outside strings. The parser checks
// everything else; this only keeps hostile nesting out before it is built.
bool nesting_within(std::string_view text, int limit) {
  // With a limit of 2, "[[1]]" passes and "[[[1]]]" is refused at its third bracket. Kinds of
  // bracket are not matched against each other, since mismatched text is the parser's concern.
  int depth = 0;
  bool in_string = false;
  for (std::size_t i = 0; i < text.size(); ++i) {
    const char c = text[i];
    if (in_string) {
      // Steps over the escaped byte, so the quote in \" does not end the string and the brackets
      // after it are not counted.
      if (c == '\\') ++i;
      else if (c == '"') in_string = false;
      continue;
    }
    switch (c) {
      case '"': in_string = true; break;
      case '[':
      case '{':
        if (++depth > limit) return false;
        break;
      case ']':
      case '}': --depth; break;
      default: break;
    }
  }
  return true;
}

// A direct reader for the plain messages that make up nearly all traffic:
// strings without escapes or control bytes, integers of at most 18
// digits, literals, objects and arrays. It builds exactly the value the
// general parser builds (a repeated key keeps its last value). On anything
// else (an escape, a control byte, ill-formed UTF-8, a fraction or
// exponent, a longer integer, malformed text) it gives up, and the general
// parser reads the whole text again: such a text costs both readings.
class PlainReader {
 public:
  // `gave_up` says nothing about validity, only that the general parser must decide; `too_deep` is
  // a final refusal, with no second reading.
  enum class Got { value, gave_up, too_deep };

  // Keeps pointers into `text`, so the bytes must outlive the reader.
  explicit PlainReader(std::string_view text) : p_(text.data()), end_(text.data() + text.size()) {}

  // Anything but space after the value counts as giving up, which leaves the verdict on trailing
  // bytes to the general parser. Unless the answer is `value`, `out` may hold a half-built value
  // and must not be used.
  Got read(json& out) {
    const Got got = value(out, 0);
    if (got != Got::value) return got;
    skip_space();
    return p_ == end_ ? Got::value : Got::gave_up;
  }

 private:
  const char* p_;
  const char* end_;

  void skip_space() {
    while (p_ != end_ && (*p_ == ' ' || *p_ == '\n' || *p_ == '\r' || *p_ == '\t')) ++p_;
  }

  bool at(char c) const { return p_ != end_ && *p_ == c; }

  // Compares the remaining length first, so a text cut short, such as "tru", is not read past its
  // end. What follows the word is checked by the caller: "truex" fails at the next comma, bracket
  // or end-of-text test.
  bool literal(std::string_view word) {
    if (static_cast<std::size_t>(end_ - p_) < word.size() || std::string_view(p_, word.size()) != word)
      return false;
    p_ += word.size();
    return true;
  }

  // At the opening quote. Bytes past ASCII are taken as they are when they
  // are well-formed UTF-8, as the general parser takes them.
  bool string(std::string& out) {
    // Marks the first byte after the quote; since no escapes are accepted, the string's content is
    // exactly the bytes from here to the closing quote and can be copied in one go.
    const char* start = ++p_;
    bool ascii = true;
    while (p_ != end_) {
      const auto c = static_cast<unsigned char>(*p_);
      if (c == '"') {
        const std::string_view text(start, static_cast<std::size_t>(p_ - start));
        // The validity scan runs only when a byte past ASCII was seen, so plain ASCII strings are
        // passed over once.
        if (!ascii && !vorn::text::is_valid_utf8(text)) return false;
        out.assign(text);
        ++p_;
        return true;
      }
      if (c < 0x20 || c == '\\') return false;
      if (c >= 0x80) ascii = false;
      ++p_;
    }
    return false;
  }

  Got number(json& out) {
    const bool negative = at('-');
    if (negative) ++p_;
    const char* digits = p_;
    // Unsigned, so a very long digit run wraps without undefined behaviour; the digit count below
    // then rejects it before the value is used.
    std::uint64_t v = 0;
    while (p_ != end_ && *p_ >= '0' && *p_ <= '9') v = v * 10 + static_cast<std::uint64_t>(*p_++ - '0');
    const auto n = static_cast<std::size_t>(p_ - digits);
    // Eighteen digits reach at most 999999999999999999, which fits a signed 64-bit integer, so the
    // negation below cannot overflow. A lone "-" has no digits and "007" has a leading zero; both
    // are left to the general parser, while "0" is accepted.
    if (n == 0 || n > 18 || (n > 1 && *digits == '0')) return Got::gave_up;
    if (at('.') || at('e') || at('E')) return Got::gave_up;
    // The sign chooses the stored type: "-42" becomes a signed integer and "42" an unsigned one,
    // as the general parser stores them. Code that reads integers has to handle both.
    if (negative) out = static_cast<std::int64_t>(-static_cast<std::int64_t>(v));
    else out = v;
    return Got::value;
  }

  // `depth` counts the containers around this value, as `nesting_within`
  // does: a container past the limit makes the text too deep.
  Got value(json& out, int depth) {
    skip_space();
    if (p_ == end_) return Got::gave_up;
    switch (*p_) {
      case '{': {
        // The outermost container is entered with `depth` 0 and counts as level 1, so exactly
        // kMaxJsonDepth nested containers are accepted. The check comes before the recursion,
        // which bounds the stack used as well.
        if (depth + 1 > kMaxJsonDepth) return Got::too_deep;
        ++p_;
        out = json::object();
        auto& members = out.get_ref<json::object_t&>();
        skip_space();
        if (at('}')) {
          ++p_;
          return Got::value;
        }
        for (;;) {
          skip_space();
          std::string key;
          if (!at('"') || !string(key)) return Got::gave_up;
          skip_space();
          if (!at(':')) return Got::gave_up;
          ++p_;
          // Indexing creates the member or finds the earlier one of the same name, and the value
          // is then read straight into that slot. {"a":1,"a":2} therefore ends with "a" as 2.
          if (const Got got = value(members[std::move(key)], depth + 1); got != Got::value) return got;
          skip_space();
          if (at(',')) {
            ++p_;
            continue;
          }
          // Reached when no comma follows the member. After a comma the loop demands another
          // quoted key, so a trailing comma as in {"a":1,} gives up.
          if (!at('}')) return Got::gave_up;
          ++p_;
          return Got::value;
        }
      }
      case '[': {
        if (depth + 1 > kMaxJsonDepth) return Got::too_deep;
        ++p_;
        out = json::array();
        auto& items = out.get_ref<json::array_t&>();
        skip_space();
        if (at(']')) {
          ++p_;
          return Got::value;
        }
        for (;;) {
          // The new element is filled in place. The reference stays good because the array does
          // not grow again until this element has been read in full.
          if (const Got got = value(items.emplace_back(), depth + 1); got != Got::value) return got;
          skip_space();
          if (at(',')) {
            ++p_;
            continue;
          }
          if (!at(']')) return Got::gave_up;
          ++p_;
          return Got::value;
        }
      }
      case '"': {
        std::string s;
        if (!string(s)) return Got::gave_up;
        out = std::move(s);
        return Got::value;
      }
      case 't':
        if (!literal("true")) return Got::gave_up;
        out = true;
        return Got::value;
      case 'f':
        if (!literal("false")) return Got::gave_up;
        out = false;
        return Got::value;
      case 'n':
        if (!literal("null")) return Got::gave_up;
        out = nullptr;
        return Got::value;
      default:
        if (*p_ == '-' || (*p_ >= '0' && *p_ <= '9')) return number(out);
        return Got::gave_up;
    }
  }
};

// Moves the member out and leaves a moved-from value in `obj`, so each member should be taken once
// and only from a value that is about to be discarded.
json member_or_null(json& obj, const char* key) {
  auto it = obj.find(key);
  if (it == obj.end()) return nullptr;
  return std::move(*it);
}

json id_to_value(const RequestId& id) {
  if (const auto* n = std::get_if<std::int64_t>(&id)) return json(*n);
  return json(std::get<std::string>(id));
}

// The common classification of `frame_from_value` and `inbound_from_value`;
// `keep_unknown` selects what an unknown method becomes.
std::expected<Inbound, McpWireError> classify(json value, bool keep_unknown) {
  // Decides by which members are present: "method" comes first, so a message with both "method"
  // and "result" is a request or notification. Only without a method do "result" and "error" make
  // it a response.
  const auto malformed = std::unexpected(McpWireError::malformed_frame());
  if (!value.is_object()) return malformed;
  auto rpc = value.find("jsonrpc");
  if (rpc == value.end() || !rpc->is_string() || rpc->get_ref<const std::string&>() != "2.0")
    return malformed;

  auto method_it = value.find("method");
  auto id_it = value.find("id");
  // A null id counts as no id. {"jsonrpc":"2.0","id":null,"method":"ping"} is thus malformed,
  // because ping is not a notification method and has no id to answer.
  const bool has_id = id_it != value.end() && !id_it->is_null();
  const bool has_result = value.contains("result");
  const bool has_error = value.contains("error");

  if (method_it != value.end()) {
    if (!method_it->is_string()) return malformed;
    const std::string& name = method_it->get_ref<const std::string&>();
    auto method = parse_method(name);
    if (!method) {
      if (!keep_unknown) return std::unexpected(McpWireError::unknown_method(name));
      if (!has_id) return UnknownNotification{name};
      auto id = request_id_from_value(*id_it);
      // An id that is neither a string nor a signed 64-bit integer cannot be echoed, so an unknown
      // method is reported as an error here even when unknown methods are kept.
      if (!id) return std::unexpected(McpWireError::unknown_method(name));
      return UnknownRequest{std::move(*id), name};
    }
    json params = member_or_null(value, "params");
    // The id alone makes a request: a "notifications/" method sent with an id becomes a Request,
    // and callers must expect that.
    if (has_id) {
      auto id = request_id_from_value(*id_it);
      if (!id) return malformed;
      return Frame{Request{std::move(*id), *method, std::move(params)}};
    }
    if (!is_notification_method(*method)) return malformed;
    return Frame{Notification{*method, std::move(params)}};
  }

  if (has_result || has_error) {
    if (!has_id) return malformed;
    auto id = request_id_from_value(*id_it);
    if (!id) return malformed;
    // When both members are present the result wins and the error is not looked at.
    if (has_result) return Frame{Response{std::move(*id), member_or_null(value, "result")}};
    auto err = peer_error_from_value(value["error"]);
    if (!err) return malformed;
    return Frame{Response{std::move(*id), std::unexpected(std::move(*err))}};
  }
  return malformed;
}

}  // namespace

std::optional<McpMethod> parse_method(std::string_view name) {
  for (std::size_t i = 0; i < kMethodNames.size(); ++i)
    if (kMethodNames[i] == name) return static_cast<McpMethod>(i);
  return std::nullopt;
}

std::string_view method_name(McpMethod method) {
  return kMethodNames[static_cast<std::size_t>(method)];
}

bool is_notification_method(McpMethod method) {
  return method_name(method).starts_with("notifications/");
}

std::optional<json> parse_message_json(std::string_view text) {
  // The plain reader stops at the first container past the limit only
  // after reading valid text up to it, where `nesting_within` counts the
  // same brackets, so both refuse the same texts.
  json plain;
  // Only `gave_up` goes on to the second reading below.
  switch (PlainReader(text).read(plain)) {
    case PlainReader::Got::value: return plain;
    case PlainReader::Got::too_deep: return std::nullopt;
    case PlainReader::Got::gave_up: break;
  }
  // Has to run before the general parser, so that excess nesting is refused before any of it is
  // built.
  if (!nesting_within(text, kMaxJsonDepth)) return std::nullopt;
  return vorn::parse_json(text);
}

std::expected<Frame, McpWireError> decode_frame(std::string_view text) {
  auto value = parse_message_json(text);
  if (!value) return std::unexpected(McpWireError::malformed_frame());
  return frame_from_value(std::move(*value));
}

std::expected<Frame, McpWireError> frame_from_value(json value) {
  // With `keep_unknown` false the classifier returns either an error or a Frame, which is what
  // lets the `std::get` below never throw.
  auto in = VORN_TRY(classify(std::move(value), false));
  return std::move(std::get<Frame>(in));
}

std::expected<Inbound, McpWireError> decode_inbound(std::string_view text) {
  auto value = parse_message_json(text);
  if (!value) return std::unexpected(McpWireError::malformed_frame());
  return inbound_from_value(std::move(*value));
}

std::expected<Inbound, McpWireError> inbound_from_value(json value) {
  return classify(std::move(value), true);
}

std::optional<RequestId> request_id_from_value(const json& value) {
  // `is_number_integer` is true for signed and unsigned storage alike. The unsigned case is split
  // off because 9223372036854775808 and above would not fit the signed id; those give none instead
  // of wrapping. Fractions, null and other types give none too.
  if (value.is_number_integer()) {
    if (value.is_number_unsigned()) {
      const auto u = value.get<std::uint64_t>();
      if (u > static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max()))
        return std::nullopt;
      return RequestId{static_cast<std::int64_t>(u)};
    }
    return RequestId{value.get<std::int64_t>()};
  }
  if (value.is_string()) return RequestId{value.get<std::string>()};
  return std::nullopt;
}

std::optional<McpWireError> peer_error_from_value(const json& value) {
  if (value.is_object()) {
    if (auto data = value.find("data"); data != value.end()) {
      // The tagged object in "data" keeps all fields of the error, so it is preferred and "code"
      // is then not consulted. Data that does not parse, as from peers with their own format,
      // falls through to the code and message.
      if (auto e = wire_error_from_value(*data)) return std::move(*e);
    }
  }
  if (!value.is_object()) return std::nullopt;
  auto code_it = value.find("code");
  if (code_it == value.end() || !code_it->is_number_integer()) return std::nullopt;
  std::int64_t code;
  if (code_it->is_number_unsigned()) {
    const auto u = code_it->get<std::uint64_t>();
    if (u > static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max()))
      return std::nullopt;
    code = static_cast<std::int64_t>(u);
  } else {
    code = code_it->get<std::int64_t>();
  }
  std::string message;
  // A missing or non-string message is tolerated and stays empty; only a missing, non-integer or
  // oversized code makes the error unreadable.
  if (auto m = value.find("message"); m != value.end() && m->is_string())
    message = m->get<std::string>();
  // The cases mirror the codes McpWireError::code gives. The message stands in for the lost
  // reason, method name or peer version. A code outside the list keeps its number in the text:
  // code 7 with message "busy" becomes an internal error reading "peer error code 7: busy".
  switch (code) {
    case -32000: return McpWireError::transport(std::move(message));
    case -32700: return McpWireError::malformed_frame();
    case -32001: return McpWireError::unsupported_version(std::move(message), "");
    case -32002: return McpWireError::handshake_refused(std::move(message));
    case -32601: return McpWireError::unknown_method(std::move(message));
    case -32602: return McpWireError::invalid_params("", std::move(message));
    case -32603: return McpWireError::internal_error(std::move(message));
    default:
      return McpWireError::internal_error(fmt::format("peer error code {}: {}", code, message));
  }
}

// Request and notification params are written even when null, so a frame decoded without "params"
// is encoded with "params":null.
json frame_to_value(const Frame& frame) {
  json out = json::object();
  out["jsonrpc"] = "2.0";
  if (const auto* r = std::get_if<Request>(&frame)) {
    out["id"] = id_to_value(r->id);
    out["method"] = method_name(r->method);
    out["params"] = r->params;
  } else if (const auto* n = std::get_if<Notification>(&frame)) {
    out["method"] = method_name(n->method);
    out["params"] = n->params;
  } else {
    const auto& resp = std::get<Response>(frame);
    out["id"] = id_to_value(resp.id);
    if (resp.result) {
      out["result"] = *resp.result;
    } else {
      const McpWireError& e = resp.result.error();
      json err = json::object();
      err["code"] = e.code();
      err["message"] = wire_error_message(e);
      auto data = wire_error_to_value(e);
      // If the tagged form cannot be built, "data" is null and the peer still gets the code and
      // message.
      err["data"] = data ? std::move(*data) : json(nullptr);
      out["error"] = std::move(err);
    }
  }
  return out;
}

namespace {

// The text `to_json_text` gives for `value`, appended to `out`.
void append_json_text(std::string& out, const json& value) {
  // Uses the JSON library's internal serializer because the public `dump` returns a new string,
  // while this appends to `out`. The namespace is not a stable interface, so check this call when
  // the library is upgraded. Ill-formed UTF-8 is replaced rather than thrown on.
  nlohmann::detail::serializer<json> writer(nlohmann::detail::output_adapter<char, std::string>(out), ' ',
                                            json::error_handler_t::replace);
  writer.dump(value, false, false, 0);
}

// Whether the writer puts `text` out as its bytes: it escapes a quote, a
// backslash and the control bytes, and replaces ill-formed UTF-8.
bool written_as_is(std::string_view text) {
  bool ascii = true;
  for (const char ch : text) {
    const auto c = static_cast<unsigned char>(ch);
    if (c < 0x20 || c == '"' || c == '\\') return false;
    if (c >= 0x80) ascii = false;
  }
  return ascii || vorn::text::is_valid_utf8(text);
}

void write_string(std::string& out, const std::string& text) {
  // The string is copied into a JSON value only on this slower path; strings that need no escaping
  // are appended directly.
  if (!written_as_is(text)) return append_json_text(out, json(text));
  out += '"';
  out += text;
  out += '"';
}

// The text `to_json_text` gives for `value`, appended to `out`: containers,
// literals, integers and plain strings are written here, floats and the
// strings that need escaping by the general writer.
void write_value(std::string& out, const json& value) {
  // Recurses once per level of nesting. Objects are walked in their stored key order, so members
  // come out sorted just as the general writer puts them.
  switch (value.type()) {
    case json::value_t::object: {
      out += '{';
      bool first = true;
      for (const auto& [key, member] : value.get_ref<const json::object_t&>()) {
        if (!first) out += ',';
        first = false;
        write_string(out, key);
        out += ':';
        write_value(out, member);
      }
      out += '}';
      return;
    }
    case json::value_t::array: {
      out += '[';
      bool first = true;
      for (const json& item : value.get_ref<const json::array_t&>()) {
        if (!first) out += ',';
        first = false;
        write_value(out, item);
      }
      out += ']';
      return;
    }
    case json::value_t::string: return write_string(out, value.get_ref<const std::string&>());
    case json::value_t::boolean: out += value.get<bool>() ? "true" : "false"; return;
    case json::value_t::null: out += "null"; return;
    case json::value_t::number_integer: {
      // Formats into a small buffer of its own, so no temporary string is allocated per number.
      const fmt::format_int digits(value.get<std::int64_t>());
      out.append(digits.data(), digits.size());
      return;
    }
    case json::value_t::number_unsigned: {
      const fmt::format_int digits(value.get<std::uint64_t>());
      out.append(digits.data(), digits.size());
      return;
    }
    // Floats come here so that their digits are chosen by the same code as in the general writer;
    // formatting them separately could change the text.
    default: return append_json_text(out, value);
  }
}

}  // namespace

std::string encode_frame(const Frame& frame) {
  // A result is written around its value, which is not copied: the members
  // in the order an object keeps them ("id" < "jsonrpc" < "result").
  if (const auto* resp = std::get_if<Response>(&frame); resp && resp->result) {
    std::string out;
    out.reserve(256);
    out += R"({"id":)";
    if (const auto* n = std::get_if<std::int64_t>(&resp->id)) {
      const fmt::format_int digits(*n);
      out.append(digits.data(), digits.size());
    } else {
      // String ids come from the peer and may hold quotes or control bytes, so they need the
      // escaping writer rather than a plain append.
      write_string(out, std::get<std::string>(resp->id));
    }
    out += R"(,"jsonrpc":"2.0","result":)";
    write_value(out, *resp->result);
    out += '}';
    return out;
  }
  return vorn::to_json_text(frame_to_value(frame));
}

}  // namespace mcp
