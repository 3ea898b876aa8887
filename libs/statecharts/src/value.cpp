/*
 * Converts Value, a variant over null, bool, double, string, array, object and Markup, to and from
 * JSON, and gives it text forms, truthiness and equality. Input text passes a nesting check, then
 * the nlohmann parser, then a recursive copy into Value; output builds a JSON tree first and
 * serializes that. The switches use raw variant indexes, so their case numbers must stay in step
 * with the order of the variant's alternatives.
 */
#include "statecharts/value.hpp"

#include <charconv>
#include <cmath>
#include <cstdlib>

#include "common/json_text.hpp"

namespace statecharts {
namespace {

constexpr int kMaxJsonDepth = 128;

// Refuses texts nested deeper than the limit before the (recursive) JSON
// parser sees them.
bool depth_within_limit(std::string_view s) {
  // Counts open brackets in one pass without recursion, ignoring those inside strings. Mismatched
  // or stray closers are not detected here; the parser rejects them later.
  int depth = 0;
  bool in_string = false;
  for (size_t i = 0; i < s.size(); ++i) {
    char c = s[i];
    if (in_string) {
      // Skips the escaped character, so that \" does not end the string and expose later brackets
      // to the count.
      if (c == '\\') ++i;
      else if (c == '"') in_string = false;
      continue;
    }
    if (c == '"') in_string = true;
    else if (c == '[' || c == '{') {
      // Depth 128 still passes; the 129th open bracket is refused.
      if (++depth > kMaxJsonDepth) return false;
    } else if (c == ']' || c == '}') {
      --depth;
    }
  }
  return true;
}

// Shortest round-trip digits of a finite number written without exponent.
std::string plain_decimal(double d) {
  char buf[64];
  auto r = std::to_chars(buf, buf + sizeof buf, d, std::chars_format::scientific);
  std::string sci(buf, r.ptr);
  bool neg = false;
  size_t pos = 0;
  if (sci[0] == '-') { neg = true; pos = 1; }
  size_t e = sci.find('e');
  std::string mant = sci.substr(pos, e - pos);
  // atoi accepts the sign and leading zeros of the exponent, so "e-02" gives -2.
  int exp = std::atoi(sci.c_str() + e + 1);
  std::string digits;
  for (char c : mant) if (c != '.') digits += c;
  // value = 0.digits * 10^(exp+1)
  int point = exp + 1;  // position of the decimal point within digits
  std::string out;
  if (point <= 0) {
    // 0.05 is "5e-02": digits "5", point -1, so one zero goes in after "0.".
    out = "0." + std::string(static_cast<size_t>(-point), '0') + digits;
  } else if (static_cast<size_t>(point) >= digits.size()) {
    // 1.5e20 has digits "15" and point 21, so 19 zeros are appended.
    out = digits + std::string(static_cast<size_t>(point) - digits.size(), '0');
  } else {
    // 12.5 is "1.25e+01": digits "125" are split at point 2.
    out = digits.substr(0, static_cast<size_t>(point)) + "." + digits.substr(static_cast<size_t>(point));
  }
  // The sign is restored only if a nonzero digit is present, so negative zero prints without one.
  if (neg && out.find_first_not_of("0.") != std::string::npos) out = "-" + out;
  return out;
}

}  // namespace

Value Value::from_json_tree(const nlohmann::json& j) {
  switch (j.type()) {
    case nlohmann::json::value_t::null: return Value::null();
    case nlohmann::json::value_t::boolean: return Value::boolean(j.get<bool>());
    // All numbers become double, so integers beyond 2^53 in magnitude may be rounded.
    case nlohmann::json::value_t::number_integer: return Value::number(static_cast<double>(j.get<int64_t>()));
    case nlohmann::json::value_t::number_unsigned: return Value::number(static_cast<double>(j.get<uint64_t>()));
    case nlohmann::json::value_t::number_float: return Value::number(j.get<double>());
    case nlohmann::json::value_t::string: return Value::string(j.get<std::string>());
    case nlohmann::json::value_t::array: {
      ValueArray a;
      a.reserve(j.size());
      for (const auto& e : j) a.push_back(from_json_tree(e));
      return Value::array(std::move(a));
    }
    case nlohmann::json::value_t::object: {
      ValueObject o;
      for (auto it = j.begin(); it != j.end(); ++it) o[it.key()] = from_json_tree(it.value());
      return Value::object(std::move(o));
    }
    default: return Value::null();
  }
}

// The depth check must come first, as it also bounds the recursion in from_json_tree. The false
// argument turns off parser exceptions, so malformed text comes back as a discarded value and is
// reported through the error result.
std::expected<Value, std::string> Value::deserialize(std::string_view text) {
  if (!depth_within_limit(text)) return std::unexpected(std::string("recursion limit exceeded"));
  auto j = nlohmann::json::parse(text, nullptr, false);
  if (j.is_discarded()) return std::unexpected(std::string("data did not match any variant of untagged enum Value"));
  if (j.is_binary()) return std::unexpected(std::string("data did not match any variant of untagged enum Value"));
  return from_json_tree(j);
}

nlohmann::json Value::to_json_tree() const {
  switch (v.index()) {
    case 0: return nullptr;
    case 1: return std::get<bool>(v);
    case 2: {
      double d = std::get<double>(v);
      // JSON has no NaN or infinity, so these become null and do not survive a round trip.
      if (!std::isfinite(d)) return nullptr;
      return d;
    }
    case 3: return std::get<std::string>(v);
    case 4: {
      auto a = nlohmann::json::array();
      for (const auto& e : std::get<ValueArray>(v)) a.push_back(e.to_json_tree());
      return a;
    }
    case 5: {
      auto o = nlohmann::json::object();
      for (const auto& [k, e] : std::get<ValueObject>(v)) o[k] = e.to_json_tree();
      return o;
    }
    // Markup is written as a plain string, so reading it back yields a string Value.
    default: return std::get<Markup>(v).text;
  }
}

void Value::write_json(std::string& out) const { out += vorn::to_json_text(to_json_tree()); }

std::string Value::display_text() const {
  switch (v.index()) {
    case 0: return "";
    case 1: return std::get<bool>(v) ? "true" : "false";
    case 2: {
      double d = std::get<double>(v);
      if (std::isnan(d)) return "NaN";
      if (std::isinf(d)) return d > 0 ? "inf" : "-inf";
      // Whole numbers below 1e15 in magnitude fit long long, so the cast is exact: 3.0 prints "3"
      // and -0.0 prints "0". Fractions and larger values go to plain_decimal, which needs finite
      // input; NaN and infinities have already returned above.
      if (std::fabs(d) < 1e15 && d == std::trunc(d)) {
        char buf[32];
        auto r = std::to_chars(buf, buf + sizeof buf, static_cast<long long>(d));
        return std::string(buf, r.ptr);
      }
      return plain_decimal(d);
    }
    case 3: return std::get<std::string>(v);
    default: return json_text();
  }
}

bool Value::truthy() const {
  switch (v.index()) {
    case 0: return false;
    case 1: return std::get<bool>(v);
    case 2: {
      double d = std::get<double>(v);
      return !(d == 0 || std::isnan(d));
    }
    case 3: return !std::get<std::string>(v).empty();
    case 4: return !std::get<ValueArray>(v).empty();
    case 5: return !std::get<ValueObject>(v).empty();
    // Markup is true even when its text is empty, unlike a string.
    default: return true;
  }
}

// Different kinds never compare equal, so Markup differs from a string with the same text. Arrays
// and objects compare their contents through this operator, and a NaN anywhere makes a value
// unequal even to itself.
bool operator==(const Value& a, const Value& b) {
  if (a.v.index() != b.v.index()) return false;
  switch (a.v.index()) {
    case 0: return true;
    case 1: return std::get<bool>(a.v) == std::get<bool>(b.v);
    case 2: return std::get<double>(a.v) == std::get<double>(b.v);
    case 3: return std::get<std::string>(a.v) == std::get<std::string>(b.v);
    case 4: return std::get<ValueArray>(a.v) == std::get<ValueArray>(b.v);
    case 5: return std::get<ValueObject>(a.v) == std::get<ValueObject>(b.v);
    default: return std::get<Markup>(a.v).text == std::get<Markup>(b.v).text;
  }
}

std::string debug_form(const Value& v) {
  switch (v.v.index()) {
    case 0: return "Null";
    case 1: return std::string("Bool(") + (std::get<bool>(v.v) ? "true" : "false") + ")";
    // Uses the display text, so 3.0 gives Number(3) and NaN stays visible as Number(NaN).
    case 2: return "Number(" + v.display_text() + ")";
    case 3: return "String(" + v.json_text() + ")";
    case 4: return "Array(" + v.json_text() + ")";
    case 5: return "Object(" + v.json_text() + ")";
    default: return "Markup(" + v.json_text() + ")";
  }
}

std::string json_quote(std::string_view s) {
  // Wrapping the text in a JSON string value leaves quoting and escaping to the serializer that
  // write_json also uses.
  nlohmann::json j = std::string(s);
  return vorn::to_json_text(j);
}

}  // namespace statecharts
