#include "common/error.hpp"

#include <cerrno>
#include <cstring>
#include <system_error>

#include <fmt/format.h>

#include "common/text.hpp"

namespace vorn {

CmdError exit_with_status(int status) { return CmdError{"", status}; }

CmdError text_error(std::string_view text) { return CmdError{text::quoted(text)}; }

CmdError os_error(int err) {
  const auto ec = std::error_code(err, std::generic_category());
  return CmdError{fmt::format("Os {{ code: {}, kind: {}, message: {} }}", err,
                              text::quoted(ec.message()), text::quoted(std::strerror(err)))};
}

std::string diag_form(std::string_view variant,
                      std::initializer_list<std::pair<std::string_view, std::string_view>> fields) {
  std::string out(variant);
  if (fields.size() == 0) return out;
  out += " { ";
  bool first = true;
  for (const auto& [name, value] : fields) {
    if (!first) out += ", ";
    first = false;
    out += name;
    out += ": ";
    out += text::quoted(value);
  }
  out += " }";
  return out;
}

}  // namespace vorn
