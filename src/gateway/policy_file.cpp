/*
 * Loads an operator policy from a JSON file and works out what it grants a caller. The file is
 * read whole, parsed and checked role by role, and the first problem rejects all of it, so a
 * policy is never partly applied. Granting then merges the capability sets of the roles the caller
 * holds.
 */
#include "gateway/policy_file.hpp"

#include <cerrno>
#include <fstream>
#include <sstream>

#include <fcntl.h>
#include <unistd.h>

#include <fmt/format.h>

#include "gateway/json_read.hpp"

namespace vorn::gateway {

namespace {

std::expected<std::string, int> read_whole_file(const std::string& path) {
  const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return std::unexpected(errno);
  std::string out;
  char buf[65536];
  while (true) {
    const ssize_t n = ::read(fd, buf, sizeof buf);
    if (n < 0) {
      // A signal interrupted the read before it delivered data, so it is tried again.
      if (errno == EINTR) continue;
      // Saved first, as close may overwrite errno.
      const int e = errno;
      ::close(fd);
      return std::unexpected(e);
    }
    if (n == 0) break;
    out.append(buf, static_cast<std::size_t>(n));
  }
  ::close(fd);
  return out;
}

}  // namespace

std::expected<PolicyFile, std::string> parse_policy_text(std::string_view text) {
  auto doc = read_json(text);
  if (!doc) return std::unexpected(fmt::format("invalid policy JSON: {}", doc.error()));
  // The order matters: contains runs only on an object, and the lookup only once the key is known
  // to exist, so indexing cannot insert a member.
  if (!doc->is_object() || !doc->contains("roles") || !(*doc)["roles"].is_object())
    return std::unexpected(std::string("policy file must have a top-level \"roles\" object"));
  const json& roles = (*doc)["roles"];
  PolicyFile policy;
  // nlohmann keeps object members sorted by name: visiting them in order
  // reports the first invalid role by name.
  for (const auto& [name, value] : roles.items()) {
    if (!value.is_array())
      return std::unexpected(fmt::format("role \"{}\" must map to an array of capability strings", name));
    CapSet caps;
    for (const auto& entry : value) {
      if (!entry.is_string())
        return std::unexpected(fmt::format("role \"{}\": capability entries must be strings", name));
      const auto& s = entry.get_ref<const std::string&>();
      auto cap = parse_capability(s);
      if (!cap) return std::unexpected(fmt::format("role \"{}\": unknown capability \"{}\"", name, s));
      caps.insert(*cap);
    }
    // An empty array is accepted and defines a role that grants nothing.
    policy.roles.emplace(name, caps);
  }
  if (policy.roles.empty()) return std::unexpected(std::string("policy file defines no roles"));
  return policy;
}

std::expected<PolicyFile, std::string> load_policy_file(const std::string& path) {
  auto text = read_whole_file(path);
  if (!text) return std::unexpected(fmt::format("cannot read policy file {}: {}", path, sys_error_text(text.error())));
  return parse_policy_text(*text);
}

CapSet policy_caps_for_caller(const PolicyFile& policy, const Caller& caller) {
  // Starts empty, so a caller with no matching role gets no capabilities; roles only add to each
  // other and none takes away.
  CapSet out;
  for (const auto& [name, caps] : policy.roles)
    if (caller_has_role(caller, name)) out = out.united(caps);
  return out;
}

}  // namespace vorn::gateway
