// The calling thread's id as the host gives it, fixed for the thread's life.
// The kernel stand-in hands it out as GetCurrentThreadId, and the call log
// stamps each record with it, so the two always agree.
#pragma once

#include <cstdint>

namespace platform {

uint32_t host_thread_id();

}  // namespace platform
