// The table of contents: the input is "ruvade.toc" in the data folder. The
// resource system starts on it (fix-up, the limits a table must keep, pools
// reserved, layout 0 applied), every layout is applied in turn, the first
// again, and the system stops. A damaged table is refused, never a hang or
// memory exhausted.
#include <cstdint>

#include "common/host_path.h"
#include "core/debug/host_file.h"
#include "core/files/nfl.h"
#include "core/jobs/job_queue.h"
#include "core/memory/heap.h"
#include "fuzz_support.h"
#include "resources/handlers/resource_handler.h"
#include "resources/packs/pack_format.h"
#include "resources/packs/partitions/resource_partition.h"
#include "resources/packs/resource_system.h"

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  fuzz_quiet();
  host_root_path = (platform::windows_path_from_host(fuzz_folder()) + "\\").c_str();
  host_data_path = host_root_path;
  jq_init();
  jq_set_job_capacity(1024);
  jq_set_job_type_capacity(64);
  jq_set_worker_count(0);
  nflInitParams params = {16, 16, 64, 3, 0};
  void* block = heap_alloc(nflInit(&params));
  if (block == nullptr || !nfl_start(block)) __builtin_trap();
  resource_handler_table_reset();
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  fuzz_write_file("ruvade.toc", data, size);
  resource_system_start();
  if (g_ruvade_toc != nullptr) {
    const uint32_t layouts = g_ruvade_toc->layouts.count;
    for (uint32_t i = 1; i < layouts && i < 8; ++i) memory_layout_apply(static_cast<int32_t>(i));
    if (layouts > 1) memory_layout_apply(0);
    for (uint32_t i = 0; i < g_ruvade_toc->packs.count && i < 64; ++i)
      ruvade_toc_find(g_ruvade_toc, g_ruvade_toc->packs[i]->name_hash);
  }
  resource_system_stop();
  return 0;
}
