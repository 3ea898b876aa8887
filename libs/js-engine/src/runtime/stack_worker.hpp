// Work that may recurse deeply (parsing, evaluation) runs on a thread whose
// stack is reserved large. Each calling thread keeps one such worker for its
// lifetime and hands it one job at a time, so a call starts no thread.
#pragma once

#include <cstddef>

namespace js {

// The reserved stack of a worker. Only the pages a job touches are backed
// by memory, and they are given back when the job ends.
inline constexpr size_t kWorkerStackBytes = size_t{256} << 20;

// Runs `job(arg)` on the calling thread's worker and waits for it; the job
// must not throw. False when no worker could be started (nothing ran).
bool run_on_large_stack(void (*job)(void*), void* arg);

}  // namespace js
