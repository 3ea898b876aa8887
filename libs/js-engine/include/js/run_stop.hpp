// Stopping the runs of the process from outside: a host whose client has
// gone away, or which is itself stopping, ends the run under way at its
// next checkpoint instead of at its ceiling.
#pragma once

#include <string_view>

namespace js {

inline constexpr std::string_view kRunStoppedText =
    "run stopped \u2014 execution aborted (the client went away or the server is stopping)";

// Once set (from any thread), every checkpoint of every run in the process
// aborts with kRunStoppedText, through catch and finally, until it is
// cleared; the ceiling checks read it, so an abort comes at most
// kCeilingCheckEvery checkpoints later.
void set_runs_stopped(bool stopped);
bool runs_stopped();

}  // namespace js
