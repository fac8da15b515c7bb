// The per-frame physical batch over 2,000 interfaces on the basic driver:
// the jobs on the workers ("ruvade") against the same callbacks called in
// order on one thread ("serial"), in the same run. Before timing, both ways
// run the same frames from the same start and their transforms and
// velocities are compared bit for bit; a difference fails the benchmark.
//
// Goal: parallel / serial real time at most 1 / (0.6 × threads).

#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstring>
#include <memory>
#include <vector>

#include "bench_ratio.h"
#include "core/base/process_flags.h"
#include "core/jobs/job_batch.h"
#include "core/jobs/job_queue.h"
#include "core/jobs/job_section.h"
#include "core/memory/frame_scratch.h"
#include "entity/actor/actor.h"
#include "entity/model/entity_math.h"
#include "entity_world_bench_scope.h"
#include "interfaces/interface_job_types.h"
#include "interfaces/physical/physical_interface.h"
#include "interfaces/physical/physical_interface_frame.h"

namespace {

constexpr int body_count = 2000;
constexpr float frame_seconds = 1.0f / 30.0f;
constexpr uint32_t physics_active = 0x40;

struct bodies {
  std::vector<std::unique_ptr<actor>> actors;
  std::vector<physical_interface*> interfaces;

  bodies() {
    for (int i = 0; i < body_count; ++i) {
      actors.push_back(std::make_unique<actor>(string_hash("body"), entity_base::flag_visible));
      actor* a = actors.back().get();
      a->flags |= physics_active;
      physical_interface* pi = create_physical_interface_on_demand(a);
      pi->set_gravity_enabled(true);
      pi->set_physics_enabled(true);
      pi->drag_coefficient = 0.002f * (i % 5);
      interfaces.push_back(pi);
    }
    reset();
  }
  void reset() {
    for (int i = 0; i < body_count; ++i) {
      matrix4x4 po;
      po.set_identity();
      po_set_position(po, vector3d(float(i % 50), 100.0f + float(i / 50), 0.5f * float(i % 7)));
      actors[i]->set_rel_po(po);
      interfaces[i]->set_velocity(vector3d(0.01f * (i % 13), 2.0f, -0.02f * (i % 11)));
      interfaces[i]->gravity_delay = 0.0f;
      interfaces[i]->rest_timer = 0.0f;
    }
  }
  std::vector<uint32_t> snapshot() const {
    std::vector<uint32_t> out;
    for (int i = 0; i < body_count; ++i) {
      uint32_t words[19];
      std::memcpy(words, actors[i]->world_po, sizeof(matrix4x4));
      vector3d v;
      interfaces[i]->get_velocity(v);
      std::memcpy(words + 16, &v, sizeof(v));
      out.insert(out.end(), words, words + 19);
    }
    return out;
  }
};

// The bodies are outside every region: they move for an AI that says its
// actor is placed.
uint32_t placed_by_ai(const entity_base*) { return 1; }

struct scene {
  entity_world_scope world;
  std::unique_ptr<bodies> b;
  scene() {
    physical_ai_services ai = {};
    ai.ai_core_region_state = placed_by_ai;
    physical_ai.install(ai);
    jobs_enabled = true;
    jq_init();
    jq_set_job_capacity(1024);
    jq_set_job_type_capacity(16);
    jq_set_worker_count(3);
    physical_interface_job_type.register_type();
    b = std::make_unique<bodies>();
  }
  ~scene() {
    b.reset();
    physical_interface_job_type.unregister_type();
    jq_stop();
    jq_shutdown();
    physical_ai.reset();
  }
};

scene* g_scene = nullptr;

// One frame the world's way: serial when a section is already open.
void frame(bool parallel) {
  frame_scratch_reset();
  if (!parallel) jq_open_section();
  physical_interface_frame_update(frame_seconds);
  if (!parallel) jq_close_section();
}

bool states_match() {
  constexpr int frames = 30;
  g_scene->b->reset();
  for (int f = 0; f < frames; ++f) frame(false);
  const std::vector<uint32_t> serial = g_scene->b->snapshot();
  g_scene->b->reset();
  for (int f = 0; f < frames; ++f) frame(true);
  const std::vector<uint32_t> parallel = g_scene->b->snapshot();
  return serial == parallel;
}

void run(benchmark::State& state, bool parallel) {
  if (!states_match()) {
    state.SkipWithError("serial and parallel final states differ");
    return;
  }
  g_scene->b->reset();
  for (auto _ : state) frame(parallel);
  state.counters["threads"] = static_cast<double>(jq_thread_count());
  state.counters["interfaces"] = body_count;
}

void BM_ruvade(benchmark::State& state) { run(state, true); }
void BM_serial(benchmark::State& state) { run(state, false); }

}  // namespace

BENCHMARK(BM_ruvade)->Name("physical_frame/ruvade/2000")->UseRealTime()->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_serial)->Name("physical_frame/serial/2000")->UseRealTime()->Unit(benchmark::kMicrosecond);

int main(int argc, char** argv) {
  scene s;
  g_scene = &s;
  std::printf("serial and parallel final states bit-identical: %s\n", states_match() ? "yes" : "NO");
  const int rc = bench_ratio_main(argc, argv, {"serial"});
  g_scene = nullptr;
  return rc;
}
