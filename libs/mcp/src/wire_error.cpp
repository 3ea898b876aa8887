/*
 * Gives wire errors their numeric code, their text forms and their tagged JSON form, and reads
 * that JSON back into an error. The index of the active alternative in `kind` ties everything
 * together: it selects the row in the shape table, the code and, on the way back, the branch that
 * rebuilds the error. Writing goes from that index to a shape and its field values; reading goes
 * from a variant name to the index, checks the fields against the shape and passes them to the
 * builder. The order of the alternatives, both tables and the switch in `build` must therefore
 * change together.
 */
#include "mcp/wire_error.hpp"

#include <array>
#include <utility>

#include <fmt/format.h>

#include "common/error.hpp"
#include "common/text.hpp"

namespace mcp {

namespace {

// Merges several lambdas into one callable, so `std::visit` picks the handler by the alternative's
// type. The visits here have no catch-all handler, so an alternative without its own lambda fails
// to compile.
template <class... Fs>
struct overloaded : Fs... {
  using Fs::operator()...;
};

constexpr auto quoted = [](std::string_view s) { return vorn::text::quoted(s); };
using W = McpWireError;

// The field names of each variant in declaration order, and reading them
// back: one table drives the tagged form in both directions.
struct VariantShape {
  std::string_view name;
  std::array<std::string_view, 2> fields;
  std::size_t field_count;
};

// Rows are looked up with `kind.index()`, so their order has to match the alternatives of the
// variant. The empty strings only fill the fixed array; loops stop at `field_count` and do not
// read them.
constexpr std::array<VariantShape, 7> kShapes = {{
    {"Transport", {"reason", ""}, 1},
    {"MalformedFrame", {"", ""}, 0},
    {"UnsupportedVersion", {"peer", "supported_range"}, 2},
    {"HandshakeRefused", {"reason", ""}, 1},
    {"UnknownMethod", {"name", ""}, 1},
    {"InvalidParams", {"method", "reason"}, 2},
    {"InternalError", {"reason", ""}, 1},
}};

// Runs parallel to `kShapes`: index 1, for example, is MalformedFrame there and -32700 here.
constexpr std::array<std::int64_t, 7> kCodes = {-32000, -32700, -32001, -32002,
                                                -32601, -32602, -32603};

// The field values of an error, in declaration order.
std::array<std::string_view, 2> field_values(const W& e) {
  // The returned views point into the text held by `e`, so they are valid only while `e` lives
  // unchanged. Slots beyond the variant's field count stay empty.
  return std::visit(
      overloaded{
          [](const W::Transport& v) { return std::array<std::string_view, 2>{v.reason, {}}; },
          [](const W::MalformedFrame&) { return std::array<std::string_view, 2>{}; },
          [](const W::UnsupportedVersion& v) {
            return std::array<std::string_view, 2>{v.peer, v.supported_range};
          },
          [](const W::HandshakeRefused& v) { return std::array<std::string_view, 2>{v.reason, {}}; },
          [](const W::UnknownMethod& v) { return std::array<std::string_view, 2>{v.name, {}}; },
          [](const W::InvalidParams& v) {
            return std::array<std::string_view, 2>{v.method, v.reason};
          },
          [](const W::InternalError& v) { return std::array<std::string_view, 2>{v.reason, {}}; },
      },
      e.kind);
}

// Inverse of `field_values`: `f` holds the fields in the order of `kShapes`, and slots the variant
// does not use are ignored. The default branch serves index 6, the last row, so a new row needs
// its own case or it would silently become an internal error.
W build(std::size_t index, std::array<std::string, 2> f) {
  switch (index) {
    case 0: return W::transport(std::move(f[0]));
    case 1: return W::malformed_frame();
    case 2: return W::unsupported_version(std::move(f[0]), std::move(f[1]));
    case 3: return W::handshake_refused(std::move(f[0]));
    case 4: return W::unknown_method(std::move(f[0]));
    case 5: return W::invalid_params(std::move(f[0]), std::move(f[1]));
    default: return W::internal_error(std::move(f[0]));
  }
}

// Matches exactly and with case, so "malformedFrame" is not found although "MalformedFrame" is.
std::optional<std::size_t> shape_index(std::string_view name) {
  for (std::size_t i = 0; i < kShapes.size(); ++i)
    if (kShapes[i].name == name) return i;
  return std::nullopt;
}

}  // namespace

std::string_view McpWireError::variant_name() const { return kShapes[kind.index()].name; }

std::int64_t McpWireError::code() const { return kCodes[kind.index()]; }

// The detailed text: unlike `wire_error_message`, it includes the reasons and the supported range.
std::string McpWireError::display() const {
  return std::visit(
      overloaded{
          [](const Transport& v) { return fmt::format("transport: {}", v.reason); },
          [](const MalformedFrame&) { return std::string("malformed frame"); },
          [](const UnsupportedVersion& v) {
            return fmt::format("unsupported protocol version {} (supported: {})", quoted(v.peer),
                               v.supported_range);
          },
          [](const HandshakeRefused& v) { return fmt::format("handshake refused: {}", v.reason); },
          [](const UnknownMethod& v) { return fmt::format("unknown method: {}", quoted(v.name)); },
          [](const InvalidParams& v) {
            return fmt::format("invalid params for {}: {}", quoted(v.method), v.reason);
          },
          [](const InternalError& v) { return fmt::format("internal error: {}", v.reason); },
      },
      kind);
}

std::string McpWireError::diagnostic() const {
  const auto& shape = kShapes[kind.index()];
  const auto values = field_values(*this);
  // The switch is needed because the field list is a braced list, whose length is fixed where it
  // is written. No fields gives the bare name, as in `MalformedFrame`.
  switch (shape.field_count) {
    case 0: return vorn::diag_form(shape.name, {});
    case 1: return vorn::diag_form(shape.name, {{shape.fields[0], values[0]}});
    default:
      return vorn::diag_form(shape.name,
                             {{shape.fields[0], values[0]}, {shape.fields[1], values[1]}});
  }
}

// The short text leaves out reasons and the supported range, which remain available through
// `wire_error_to_value`. Invalid params for "tools/call" thus names the method but not what was
// wrong with it.
std::string wire_error_message(const McpWireError& e) {
  return std::visit(
      overloaded{
          [](const W::Transport&) { return std::string("transport error"); },
          [](const W::MalformedFrame&) { return std::string("malformed frame"); },
          [](const W::UnsupportedVersion& v) {
            return fmt::format("unsupported protocol version: {}", quoted(v.peer));
          },
          [](const W::HandshakeRefused&) { return std::string("handshake refused"); },
          [](const W::UnknownMethod& v) { return fmt::format("unknown method: {}", quoted(v.name)); },
          [](const W::InvalidParams& v) {
            return fmt::format("invalid params for method {}", quoted(v.method));
          },
          [](const W::InternalError&) { return std::string("internal error"); },
      },
      e.kind);
}

std::expected<json, std::string> wire_error_to_value(const McpWireError& e) {
  const auto& shape = kShapes[e.kind.index()];
  const auto values = field_values(e);
  json out = json::object();
  out["kind"] = shape.name;
  // Field names sit beside "kind" in the same object, so no field in `kShapes` may itself be
  // called "kind".
  for (std::size_t i = 0; i < shape.field_count; ++i) out[std::string(shape.fields[i])] = values[i];
  return out;
}

// Accepts an object tagged by "kind" or an array that starts with the variant name. The value is
// taken by copy or move so that its strings can be moved out below.
std::expected<McpWireError, std::string> wire_error_from_value(json value) {
  std::array<std::string, 2> fields;
  if (value.is_object()) {
    auto kind = value.find("kind");
    if (kind == value.end()) return std::unexpected("missing field `kind`");
    if (!kind->is_string()) return std::unexpected("invalid type for `kind`, expected a string");
    auto index = shape_index(kind->get_ref<const std::string&>());
    if (!index) return std::unexpected(fmt::format("unknown variant `{}`", kind->get_ref<const std::string&>()));
    const auto& shape = kShapes[*index];
    // Fields are checked in declaration order, so the first missing or mistyped one is reported.
    // Members the shape does not list are ignored.
    for (std::size_t i = 0; i < shape.field_count; ++i) {
      auto f = value.find(std::string(shape.fields[i]));
      if (f == value.end()) return std::unexpected(fmt::format("missing field `{}`", shape.fields[i]));
      if (!f->is_string())
        return std::unexpected(fmt::format("invalid type for `{}`, expected a string", shape.fields[i]));
      // Field names within a row differ, so no string is moved out twice.
      fields[i] = std::move(f->get_ref<std::string&>());
    }
    return build(*index, std::move(fields));
  }
  if (value.is_array()) {
    // The empty check has to come first, because indexing a mutable JSON array past its end would
    // grow it.
    if (value.empty() || !value[0].is_string())
      return std::unexpected("expected the variant name as the first element");
    auto index = shape_index(value[0].get_ref<const std::string&>());
    if (!index) return std::unexpected(fmt::format("unknown variant `{}`", value[0].get_ref<const std::string&>()));
    const auto& shape = kShapes[*index];
    // The extra one is the variant name. `["UnknownMethod","x","y"]` has size 3 where 2 is needed,
    // and is reported as length 2, expected 1.
    if (value.size() != shape.field_count + 1)
      return std::unexpected(fmt::format("invalid length {}, expected {} fields", value.size() - 1,
                                         shape.field_count));
    for (std::size_t i = 0; i < shape.field_count; ++i) {
      if (!value[i + 1].is_string())
        return std::unexpected(fmt::format("invalid type for `{}`, expected a string", shape.fields[i]));
      fields[i] = std::move(value[i + 1].get_ref<std::string&>());
    }
    return build(*index, std::move(fields));
  }
  // Reached by null, numbers and bare strings, so "Transport" alone is refused.
  return std::unexpected("expected an object or an array");
}

std::string McpError::display() const {
  return std::visit(overloaded{
                        [](const McpWireError& w) { return fmt::format("transport error: {}", w.display()); },
                        [](const Protocol& p) { return fmt::format("protocol error: {}", p.reason); },
                    },
                    kind);
}

// A wire error is wrapped in `Transport(...)` whatever its own variant is, so a malformed frame
// reads `Transport(MalformedFrame)`.
std::string McpError::diagnostic() const {
  return std::visit(overloaded{
                        [](const McpWireError& w) { return fmt::format("Transport({})", w.diagnostic()); },
                        [](const Protocol& p) { return vorn::diag_form("Protocol", {{"reason", p.reason}}); },
                    },
                    kind);
}

}  // namespace mcp
