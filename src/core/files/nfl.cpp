#include "core/files/nfl.h"

#include "common/call_log.h"

namespace {
// Without a parameter block: 64 files, 256 requests, no chunks, buffer mode 3,
// no driver thread.
nflInitParams params = {64, 256, 0, 3, 0};
void* working_block = nullptr;

// Two staging buffers of 512 KB for the driver.
// TODO(core): the records, reports and device slots of the full layout.
constexpr uint32_t staging_buffer_size = 0x80000;
}  // namespace

uint32_t nflInit(const nflInitParams* init_params) {
  platform::call_log_record("engine", "nflInit");
  if (init_params != nullptr) params = *init_params;
  return 2 * staging_buffer_size;
}

void nfl_start(void* block) {
  platform::call_log_record("engine", "nfl_start");
  working_block = block;
}

void nflUpdate() {}

void nflShutdown() {
  platform::call_log_record("engine", "nflShutdown");
  working_block = nullptr;
}

const nflInitParams& nfl_params() { return params; }
