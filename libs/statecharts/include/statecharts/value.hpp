// The one value type of the statechart datamodel: initial data, typed
// assignments, send and donedata content, event payloads and the literals
// of guard comparisons.
#pragma once

#include <expected>
#include <map>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include <nlohmann/json.hpp>

namespace statecharts {

struct Value;
using ValueArray = std::vector<Value>;
using ValueObject = std::map<std::string, Value>;

// Raw XML markup captured from inline children of a send's <content>.
struct Markup {
  std::string text;
};

struct Value {
  // Tag order is the JSON reading order: Null, Bool, Number, String, Array,
  // Object, Markup.
  std::variant<std::monostate, bool, double, std::string, ValueArray, ValueObject, Markup> v;

  Value() = default;
  static Value null() { return Value{}; }
  static Value boolean(bool b) { Value x; x.v = b; return x; }
  static Value number(double d) { Value x; x.v = d; return x; }
  static Value string(std::string s) { Value x; x.v = std::move(s); return x; }
  static Value array(ValueArray a) { Value x; x.v = std::move(a); return x; }
  static Value object(ValueObject o) { Value x; x.v = std::move(o); return x; }
  static Value markup(std::string s) { Value x; x.v = Markup{std::move(s)}; return x; }

  bool is_null() const { return v.index() == 0; }
  bool is_number() const { return v.index() == 2; }
  bool is_string() const { return v.index() == 3; }
  bool is_array() const { return v.index() == 4; }
  bool is_object() const { return v.index() == 5; }
  bool is_markup() const { return v.index() == 6; }

  // Reads one JSON document (nesting at most 128 levels; only JSON white
  // space may surround it). Never yields Markup.
  static std::expected<Value, std::string> deserialize(std::string_view json_text);
  // From a JSON tree (depth already bounded by the caller).
  static Value from_json_tree(const nlohmann::json& j);

  // Compact JSON; NaN and infinities as null, Markup as a string.
  void write_json(std::string& out) const;
  std::string json_text() const { std::string s; write_json(s); return s; }
  nlohmann::json to_json_tree() const;
  // Plain text: "" for null, integers without fraction, plain decimals,
  // compact JSON for arrays, objects and markup.
  std::string display_text() const;
  // Truthiness of the typed datamodel.
  bool truthy() const;

  // Structural equality (NaN differs from everything; String != Markup).
  friend bool operator==(const Value& a, const Value& b);
};

// Debug rendering used inside error and test messages.
std::string debug_form(const Value& v);

// JSON string literal of a text; "''" when it cannot be written.
std::string json_quote(std::string_view s);

}  // namespace statecharts
