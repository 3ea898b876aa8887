// Type conversions and equality that the internal methods rely on.
#pragma once

#include <string>

#include "js/completion.hpp"
#include "js/value.hpp"

namespace js {

struct Interp;

enum class PrimitiveHint : uint8_t { Default, Number, String };

bool to_boolean(const JsValue& v);
Completion to_primitive(Interp& interp, const JsValue& v, PrimitiveHint hint);
Result<double> to_number(Interp& interp, const JsValue& v);
// StringToNumber of a string, charged for its passes over the text: the
// white space trimmed, the literal's grammar checked, the digits read.
Result<double> string_to_number_charged(Interp& interp, const JsString& s);
Result<BigInt> to_bigint(Interp& interp, const JsValue& v);
// ToString of a primitive value (a Symbol is refused by the callers).
std::string primitive_text(const JsValue& v);
bool strict_equals(const JsValue& a, const JsValue& b);
bool same_value(const JsValue& a, const JsValue& b);
std::string_view typeof_name(const Interp& interp, const JsValue& v);

}  // namespace js
