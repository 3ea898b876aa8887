// The process heap as a short-lived process uses it.
#pragma once

#include <cstddef>

namespace vorn::heap {

// Makes the next `bytes` of the heap present in one request to the kernel,
// so that the allocations that follow find their pages there instead of
// each first touch of a page being a fault of its own (under a hypervisor
// a costly one). Only worth it where those bytes will be used; below the
// C library's mapping threshold (128 KiB), and harmless where the kernel
// does not know the request.
void prefault(std::size_t bytes);

}  // namespace vorn::heap
