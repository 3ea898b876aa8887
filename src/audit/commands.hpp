// The audit subcommands: verify, audit, export, report, anchor,
// anchor-keygen and tamper-test. Each takes the words after its command word.
#pragma once

#include <string>
#include <vector>

#include "common/error.hpp"

namespace vorn::audit {

using CmdArgs = std::vector<std::string>;

CmdOutcome cmd_verify(const CmdArgs& args);
CmdOutcome cmd_audit(const CmdArgs& args);
CmdOutcome cmd_export(const CmdArgs& args);
CmdOutcome cmd_report(const CmdArgs& args);
CmdOutcome cmd_anchor(const CmdArgs& args);
CmdOutcome cmd_anchor_keygen(const CmdArgs& args);
CmdOutcome cmd_tamper_test(const CmdArgs& args);

}  // namespace vorn::audit
