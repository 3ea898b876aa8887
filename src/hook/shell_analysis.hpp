// What a shell command line reaches of the gate's own files. The command is
// read as the shell would read it, as far as its text tells: quoting (also
// $'…'), brace expansion, ~ / ~+ / $HOME / $PWD, variables assigned earlier in
// the same line, `cd` within it, the wrappers that run another command
// (sudo, env, timeout, xargs, nice, nohup, stdbuf, time, command, builtin,
// exec, …), the inline code of shells and interpreters (-c, -e, eval), and a
// table of commands with the operands they write, remove or read.
//
// Where the text alone does not tell (an archive's members, a patch's file
// names, which files git tracks) the analysis reads them, read-only and
// bounded in size and time; when it cannot, it answers as if the command
// reached every protected file of the tree concerned.
//
// Out of reach: code assembled at run time (a decoded string run by a shell,
// a script written by one call and run by another, a variable set by an
// earlier call).
#pragma once

#include <filesystem>
#include <optional>
#include <string_view>

#include "config/protected_files.hpp"

namespace vorn::hook {

// The first protected file of `set` that `command`, run in `base`, writes,
// replaces, removes or changes the permissions of; or a secret file (a key)
// that it reads; or any protected file named by inline code it runs.
std::optional<std::filesystem::path> shell_reach(const config::ProtectedFiles& set,
                                                 const std::filesystem::path& base, std::string_view command);

}  // namespace vorn::hook
