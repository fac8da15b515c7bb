#pragma once
// Shared set-up of the pack system's tests: a generated data folder made
// the game root, the job queue and the file library, captured debug output,
// and pumps that run streaming steps until a condition holds (bounded in
// time, never a sleep).

#include <gtest/gtest.h>

#include <chrono>
#include <cstring>
#include <string>
#include <vector>

#include "core/debug/host_file.h"
#include "core/files/nfl.h"
#include "core/jobs/job_queue.h"
#include "core/memory/heap.h"
#include "core/strings/string_hash.h"
#include "fixtures/support/data_root.h"
#include "fixtures/support/debug_capture.h"
#include "fixtures/packs/pack_writer.h"
#include "resources/handlers/resource_handler.h"
#include "resources/packs/pack_format.h"
#include "resources/packs/streaming/pack_streaming.h"
#include "resources/packs/resource_context.h"
#include "resources/packs/partitions/resource_pack_slot.h"
#include "resources/packs/partitions/resource_partition.h"
#include "resources/packs/resource_system.h"

namespace pack_test {

// A part 0 laid in a 4096-aligned block, as a slot buffer holds it.
struct part_buffer {
  explicit part_buffer(const std::vector<uint8_t>& bytes, uint32_t capacity = 0) {
    size = static_cast<uint32_t>(bytes.size());
    uint32_t room = capacity > size ? capacity : size;
    data = static_cast<uint8_t*>(aligned_alloc((room + 4095) & ~4095u, 4096, 0));
    std::memcpy(data, bytes.data(), bytes.size());
  }
  ~part_buffer() { aligned_free(data); }
  part_buffer(const part_buffer&) = delete;
  part_buffer& operator=(const part_buffer&) = delete;
  uint8_t* data;
  uint32_t size;
};

// A slot holding a pack's part 0 with its directory fixed up, in state 2.
struct loaded_pack {
  explicit loaded_pack(const pack_writer& w) : build(w.build()), part(build.part0) {
    slot.part_buffer[0] = part.data;
    slot.part_capacity[0] = part.size;
    slot.name = "test";
    slot.key = resource_key(compute_string_hash("test"), packfile_type);
    slot.directory = pack_directory_fix_up(part.data, part.size, &slot, "test");
    slot.state = pack_slot_read;
  }
  uint8_t* block(uint32_t i) { return part.data + build.resource_offsets[i]; }
  // Steps until done, each under a fresh budget of 0.5 ms of the driven
  // clock; handlers wrapped in slow<> spend 1 ms per entry.
  int load_in_steps(int limit = 10000) { return in_steps(false, limit); }
  int unload_in_steps(int limit = 10000) { return in_steps(true, limit); }
  int in_steps(bool unloading, int limit) {
    int steps = 0;
    bool more = true;
    while (more && steps < limit) {
      time_budget budget(0.0005f);
      more = unloading ? slot.unload_step(&budget) : slot.load_step(&budget);
      ++steps;
    }
    return steps;
  }
  pack_build build;
  part_buffer part;
  worldly_pack_slot slot;
};

// The streaming step's and the waits' services back to their defaults: the
// game's and those of the layers beside it.
inline void pack_streaming_reset_all() {
  pack_streaming.reset();
}

class system_test : public ::testing::Test {
 protected:
  void SetUp() override {
    saved_root_ = host_root_path;
    saved_data_ = host_data_path;
    root_.make_current();
    jq_init();
    jq_set_job_capacity(1024);
    jq_set_job_type_capacity(64);
    jq_set_worker_count(2);
    nflInitParams params = {16, 16, 64, 3, 0};
    uint32_t size = nflInit(&params);
    nfl_block_ = heap_alloc(size);
    ASSERT_TRUE(nfl_start(nfl_block_));
    pack_streaming_reset_all();
    resource_handler_table_reset();
  }

  void TearDown() override {
    resource_system_stop();
    nflShutdown();
    heap_free(nfl_block_);
    jq_stop();
    jq_shutdown();
    pack_streaming_reset_all();
    resource_handler_table_reset();
    host_root_path = saved_root_;
    host_data_path = saved_data_;
  }

  // A layout with `slots[i]` slots of `slot_size` bytes in partition i, its
  // pool, the table written and the resource system started on it.
  void start(const std::vector<uint32_t>& slots = {1}, uint32_t slot_size = 0x10000) {
    root_.toc.layouts.push_back(simple_layout(slots, slot_size));
    root_.toc.pool_size[0] = layout_pool_size(root_.toc.layouts.back());
    ASSERT_TRUE(root_.write_toc());
    resource_system_start();
  }

  // Streaming steps of `budget` until the condition holds; false after two
  // seconds of real time.
  template <typename F>
  bool pump_until(F condition, float budget = 0.002f) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(2);
    while (!condition()) {
      if (std::chrono::steady_clock::now() > deadline) return false;
      nflUpdate();
      pack_streaming_step(0.016f, budget);
    }
    return true;
  }
  bool pump_until_settled(uint32_t partition = 0, float budget = 0.002f) {
    resource_partition* p = resource_partition_get(partition);
    return p != nullptr && pump_until([p] { return p->streamer.is_settled(); }, budget);
  }

  worldly_pack_slot* slot(uint32_t partition = 0, uint32_t index = 0) {
    resource_partition* p = resource_partition_get(partition);
    return p != nullptr && index < p->slots.size() ? p->slots[index] : nullptr;
  }

  // The pack as "game" in a one-slot partition 0, started and streamed in.
  void stream_in_pack(const pack_writer& w) {
    root_.add_pack("game", w.build());
    start({1});
    ASSERT_TRUE(resource_partition_get(0)->streamer.queue_request("game", 0));
    resource_partition_get(0)->streamer.wait_until_settled(nullptr, 0.02f);
    ASSERT_EQ(slot()->state, pack_slot_loaded);
  }
  void stream_out_packs() {
    resource_partition_get(0)->unload_all();
    resource_partition_get(0)->streamer.wait_until_settled(nullptr, 0.02f);
  }
  // A loaded resource of the first slot by name and type, or null.
  template <class T>
  T* find_loaded(const char* name, uint32_t type) {
    resource_context_scope scope(slot());
    return static_cast<T*>(resource_find(resource_key(compute_string_hash(name), type), nullptr, nullptr));
  }

  data_root root_;
  debug_capture capture_;
  void* nfl_block_ = nullptr;
  mString saved_root_;
  mString saved_data_;
};

}  // namespace pack_test
