/*
 * Asks the kernel once per thread, then answers from thread-local storage.
 */
#include "common/host_thread.h"

#include <unistd.h>

namespace platform {

uint32_t host_thread_id() {
  static thread_local uint32_t id = static_cast<uint32_t>(gettid());
  return id;
}

}  // namespace platform
