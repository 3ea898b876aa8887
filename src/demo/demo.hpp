// The demonstrations and missions: scripted scenarios that build a real
// gateway over a private scratch workspace with a keyed scratch audit log,
// drive it with fixed tool calls, and print a narrated transcript
// (`vorn demo`, `vorn demo-workflow`) or NDJSON events (`vorn mission`).
//
// Everything a run creates lives in a fresh owner-only directory under the
// temporary directory (TMPDIR, else /tmp) and stays there afterwards.
#pragma once

#include <boost/asio/awaitable.hpp>

#include <string_view>

#include "common/error.hpp"

namespace vorn::demo {

// The narrated governance demonstration.
boost::asio::awaitable<CmdOutcome> run_demo();

// The sanctioned-workflow demonstration (payment release).
boost::asio::awaitable<CmdOutcome> run_demo_workflow();

// The default mission, NDJSON events on standard output.
boost::asio::awaitable<CmdOutcome> run_mission();

// One of the example missions; an unknown name writes its message to
// standard error and ends the process with status 2.
boost::asio::awaitable<CmdOutcome> run_example_mission(std::string_view name);

}  // namespace vorn::demo
