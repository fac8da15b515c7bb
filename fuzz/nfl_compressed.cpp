// Compressed reads through the file library: the input's first two bytes
// give the destination size (up to 64 KiB) and the rest is the file, read
// whole as a compressed section by the real library (thread mode 0, no job
// workers, few chunk records so pieces wait for them). Every read must end,
// done or failed, and never write outside its destination.
#include <chrono>
#include <cstdint>
#include <cstring>
#include <vector>

#include "core/files/nfl.h"
#include "core/files/nfl_records.h"
#include "core/jobs/job_queue.h"
#include "core/memory/heap.h"
#include "fuzz_support.h"

namespace {

constexpr uint8_t guard = 0xA5;
constexpr size_t band = 256;
int32_t last_status = -1;
int32_t last_request = -1;

void on_done(int32_t status, int32_t request, void*) {
  if (request == last_request) last_status = status;
}

template <typename F>
bool pump_until(F condition) {
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(5);
  while (!condition()) {
    if (std::chrono::steady_clock::now() > deadline) return false;
    nflUpdate();
    jq_wait(-1, false, false);
  }
  return true;
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  fuzz_quiet();
  jq_init();
  jq_set_job_capacity(1024);
  jq_set_job_type_capacity(64);
  jq_set_worker_count(0);
  nflInitParams params = {16, 16, 4, 3, 0};
  void* block = heap_alloc(nflInit(&params));
  if (block == nullptr || !nfl_start(block)) __builtin_trap();
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  fuzz_input in{data, size};
  const uint32_t wanted = (static_cast<uint32_t>(in.byte()) | static_cast<uint32_t>(in.byte()) << 8) + 1;
  const std::string path = fuzz_write_file("section", in.data, in.size);
  std::vector<uint8_t> dest(wanted + 2 * band, guard);
  const int32_t file = nfl_open_read(nfl_driver_mask_pc, path.c_str());
  if (file < 0) __builtin_trap();
  nfl_request_params p = {file, on_done, 0, 2, 0, dest.data() + band, 1, wanted, static_cast<uint32_t>(in.size),
                          0,    nullptr};
  last_status = -1;
  last_request = nfl_submit(&p);
  if (last_request < 0) __builtin_trap();
  if (!pump_until([] { return last_status != -1; })) __builtin_trap();  // a read that never ends
  if (last_status == nfl_status_failed) {
    nfl_cancel(last_request);
    if (!pump_until([] { return last_status == nfl_status_cancelled; })) __builtin_trap();
  }
  nfl_close(file);
  if (!pump_until([] { return nfl_pool_used_count(&nfl_lib.requests) == 0 && nfl_pool_used_count(&nfl_lib.chunks) == 0; }))
    __builtin_trap();
  for (size_t i = 0; i < band; ++i)
    if (dest[i] != guard || dest[band + wanted + i] != guard) __builtin_trap();
  return 0;
}
