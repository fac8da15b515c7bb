// The per-frame physical and standing batches over 2,000 physical
// interfaces on the basic driver, 200 of them also standing on a flat
// collision floor: the jobs on the workers ("ruvade") against the same
// callbacks called in order on one thread ("serial"), in the same run.
// Before timing, both ways run the same frames from the same start and
// their transforms, velocities and standing states are compared bit for
// bit; a difference fails the benchmark.
//
// Goal: parallel / serial real time at most 1 / (0.6 × threads).

#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdio>
#include <cstring>
#include <cstdlib>
#include <memory>
#include <new>
#include <vector>

#include "bench_ratio.h"
#include "core/base/process_flags.h"
#include "core/jobs/job_batch.h"
#include "core/jobs/job_queue.h"
#include "core/jobs/job_section.h"
#include "core/memory/frame_scratch.h"
#include "entity/actor/actor.h"
#include "entity/conglomerate/conglomerate.h"
#include "entity/frame/moved_entity_list.h"
#include "entity/handles/entity_handle.h"
#include "entity/interface_tables/entity_interface_table.h"
#include "entity/model/entity_math.h"
#include "entity_world_bench_scope.h"
#include "interfaces/runtime/interface_job_types.h"
#include "interfaces/physical/physical_interface.h"
#include "interfaces/physical/physical_interface_frame.h"
#include "interfaces/standing_interface.h"
#include "physics/collision/static_world/static_world_test_support.h"

namespace {

constexpr int body_count = 2000;
constexpr int standing_count = 200;
constexpr float frame_seconds = 1.0f / 30.0f;
constexpr uint32_t physics_active = 0x40;

// Every body lives in this one region (only its address is kept).
alignas(16) unsigned char the_region[64];

// Standing is managed for conglomerates: the standing bodies are ones made
// in place (as they come from a pack), each with a pose of its own.
struct standing_body {
  conglomerate* c = nullptr;
  matrix4x4 pose;
};

conglomerate* make_conglomerate() {
  const size_t bytes = (sizeof(conglomerate) + 15) / 16 * 16;
  void* memory = std::aligned_alloc(16, bytes);
  std::memset(memory, 0, bytes);
  conglomerate* c = new (memory) conglomerate(mash_in_place);
  c->handle = entity_handle_alloc(c);
  return c;
}

void drop_conglomerate(conglomerate* c) {
  delete c->interfaces;
  c->interfaces = nullptr;
  entity_handle_release(&c->handle);
  std::free(static_cast<void*>(c));
}

struct bodies {
  std::vector<std::unique_ptr<actor>> actors;
  std::vector<std::unique_ptr<standing_body>> standing_bodies;
  std::vector<entity_base*> owners;
  std::vector<physical_interface*> interfaces;
  std::vector<standing_interface*> standers;

  bodies() {
    for (int i = 0; i < body_count; ++i) {
      entity_base* a = nullptr;
      if (i < standing_count) {
        standing_bodies.push_back(std::make_unique<standing_body>());
        standing_body* sb = standing_bodies.back().get();
        sb->c = make_conglomerate();
        sb->pose.set_identity();
        sb->c->world_po = sb->c->local_po = &sb->pose;
        sb->c->flags |= entity_base::flag_visible;
        a = sb->c;
      } else {
        actors.push_back(std::make_unique<actor>(string_hash("body"), entity_base::flag_visible));
        a = actors.back().get();
      }
      owners.push_back(a);
      a->flags |= physics_active;
      physical_interface* pi = create_physical_interface_on_demand(a);
      pi->set_gravity_enabled(true);
      pi->set_physics_enabled(true);
      pi->drag_coefficient = 0.002f * (i % 5);
      interfaces.push_back(pi);
      static_cast<entity*>(a)->add_region(reinterpret_cast<region*>(the_region));
      if (i < standing_count) {
        standing_interface* si = create_standing_interface_on_demand(a);
        si->set_floor_offset_override(1.0f);
        si->set_num(string_hash("ALLOW_MANAGE_STANDING"), 1.0f, 0);
        standers.push_back(si);
      }
    }
    reset();
  }
  ~bodies() {
    for (entity_base* a : owners) static_cast<entity*>(a)->remove_region(reinterpret_cast<region*>(the_region));
    for (auto& sb : standing_bodies) drop_conglomerate(sb->c);
  }
  // The standing ones start just above the floor (top at y = 0) with a
  // small drop and a slide; the others fall from high above it.
  void reset() {
    for (int i = 0; i < body_count; ++i) {
      matrix4x4 po;
      po.set_identity();
      const float y = i < standing_count ? 1.0f + 0.01f * float(i % 9) : 100.0f + float(i / 50);
      po_set_position(po, vector3d(float(i % 50), y, 0.5f * float(i % 7)));
      owners[i]->set_rel_po(po);
      const float vy = i < standing_count ? -0.5f : 2.0f;
      interfaces[i]->set_velocity(vector3d(0.01f * (i % 13), vy, -0.02f * (i % 11)));
      interfaces[i]->gravity_delay = 0.0f;
      interfaces[i]->rest_timer = 0.0f;
    }
    for (standing_interface* si : standers) si->flags &= ~standing_interface::flag_standing;
  }
  std::vector<uint32_t> snapshot() const {
    std::vector<uint32_t> out;
    for (int i = 0; i < body_count; ++i) {
      uint32_t words[19];
      std::memcpy(words, owners[i]->world_po, sizeof(matrix4x4));
      vector3d v;
      interfaces[i]->get_velocity(v);
      std::memcpy(words + 16, &v, sizeof(v));
      out.insert(out.end(), words, words + 19);
    }
    for (standing_interface* si : standers) {
      out.push_back(si->flags);
      uint32_t h;
      std::memcpy(&h, &si->floor_height, sizeof(h));
      out.push_back(h);
    }
    return out;
  }
};

uint32_t placed_by_ai(const entity_base*) { return 1; }

// The floor: one flat box leaf with its top at y = 0 under every body.
std::vector<static_box_leaf_desc> floor_leaves() {
  return {static_world_test::box_leaf(vector3d(-20, -1, -20), vector3d(70, 0, 20))};
}

struct scene {
  entity_world_scope world;
  static_world_test::loaded_world floor{floor_leaves()};
  std::unique_ptr<bodies> b;
  scene() {
    interfaces_ai_services ai = {};
    ai.ai_core_region_state = placed_by_ai;
    ai.has_ai_core = [](const entity_base*) { return false; };
    ai.swimming_word = [](const entity_base*) { return 0u; };
    ai.water_level = [](const entity_base*) { return -10000.0f; };
    ai.keep_at_water_level = [](const entity_base*) { return int32_t(1); };
    interfaces_ai.install(ai);
    jobs_enabled = true;
    jq_init();
    jq_set_job_capacity(1024);
    jq_set_job_type_capacity(16);
    jq_set_worker_count(3);
    physical_interface_job_type.register_type();
    standing_job_type.register_type();
    b = std::make_unique<bodies>();
  }
  ~scene() {
    b.reset();
    standing_job_type.unregister_type();
    physical_interface_job_type.unregister_type();
    jq_stop();
    jq_shutdown();
    interfaces_ai.reset();
  }
};

scene* g_scene = nullptr;

enum halves { both = 3, physical_half = 1, standing_half = 2 };

// The time each half took inside the timed frames, to show the whole
// frame's real split (the standing half does more once the bodies moved),
// and the moved-entity list's emptying before them, which runs on the
// world's thread alone and costs more once the jobs marked on other threads.
struct half_times {
  double world = 0.0;  // the world's own start of the frame, on its thread
  double physical = 0.0;
  double standing = 0.0;
};
half_times g_half_times;

double seconds_since(std::chrono::steady_clock::time_point t) {
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - t).count();
}

// One frame the world's way: serial when a section is already open. The
// world empties the moved-entity list early in its frame.
void frame(bool parallel, int which = both) {
  auto t = std::chrono::steady_clock::now();
  moved_entity_list_process();
  frame_scratch_reset();
  g_half_times.world += seconds_since(t);
  if (!parallel) jq_open_section();
  t = std::chrono::steady_clock::now();
  if (which & physical_half) physical_interface_frame_update(frame_seconds);
  g_half_times.physical += seconds_since(t);
  t = std::chrono::steady_clock::now();
  if (which & standing_half) standing_interface_frame_update(frame_seconds);
  g_half_times.standing += seconds_since(t);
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

void run(benchmark::State& state, bool parallel, int which = both) {
  if (!states_match()) {
    state.SkipWithError("serial and parallel final states differ");
    return;
  }
  g_scene->b->reset();
  g_half_times = {};
  for (auto _ : state) frame(parallel, which);
  const double frames = static_cast<double>(state.iterations());
  state.counters["world_us"] = frames > 0 ? 1e6 * g_half_times.world / frames : 0.0;
  state.counters["physical_us"] = frames > 0 ? 1e6 * g_half_times.physical / frames : 0.0;
  state.counters["standing_us"] = frames > 0 ? 1e6 * g_half_times.standing / frames : 0.0;
  state.counters["threads"] = static_cast<double>(jq_thread_count());
  state.counters["interfaces"] = body_count;
  state.counters["standing"] = standing_count;
  int standing_now = 0;
  for (standing_interface* si : g_scene->b->standers) standing_now += (si->flags & standing_interface::flag_standing) != 0;
  state.counters["stood"] = standing_now;
}

void BM_ruvade(benchmark::State& state) { run(state, true); }
void BM_serial(benchmark::State& state) { run(state, false); }
// Each half alone, to show where the time goes.
void BM_ruvade_physical(benchmark::State& state) { run(state, true, physical_half); }
void BM_serial_physical(benchmark::State& state) { run(state, false, physical_half); }
void BM_ruvade_standing(benchmark::State& state) { run(state, true, standing_half); }
void BM_serial_standing(benchmark::State& state) { run(state, false, standing_half); }

}  // namespace

BENCHMARK(BM_ruvade)->Name("physical_frame/ruvade/2000+200")->UseRealTime()->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_serial)->Name("physical_frame/serial/2000+200")->UseRealTime()->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_ruvade_physical)->Name("physical_half/ruvade/2000")->UseRealTime()->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_serial_physical)->Name("physical_half/serial/2000")->UseRealTime()->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_ruvade_standing)->Name("standing_half/ruvade/200")->UseRealTime()->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_serial_standing)->Name("standing_half/serial/200")->UseRealTime()->Unit(benchmark::kMicrosecond);

int main(int argc, char** argv) {
  scene s;
  g_scene = &s;
  std::printf("serial and parallel final states bit-identical: %s\n", states_match() ? "yes" : "NO");
  const int rc = bench_ratio_main(argc, argv, {"serial"});
  g_scene = nullptr;
  return rc;
}
