// The tentacle orbiters' frame pass over a full pool: 200 live strands (ten
// persistent records of twenty endless strands, twelve tube points, three
// tube layers, winding about a target that moves every frame), against the
// same pass over 200 finished strands (their owner hidden, so each is done
// at once and handed back to the pool), in the same run. The finished pass
// is the floor of the walk itself: the bookkeeping that returns its strands
// to their records between iterations is part of it. Goal: live <= 10x the
// floor. Figures: strands stepped per second.
#include <benchmark/benchmark.h>

#include <memory>
#include <vector>

#include "bench_ratio.h"
#include "entity/model/entity.h"
#include "entity/polytube/polytube.h"
#include "entity_world_bench_scope.h"
#include "interfaces/orbiters/tentacle_orbiter_manager.h"

namespace {

constexpr int record_count = 10;
constexpr int strands_per_record = 20;
constexpr float frame = 1.0f / 60.0f;

struct pool_scene {
  entity_world_scope world;
  std::unique_ptr<entity> target;
  std::unique_ptr<entity> hidden_owner;
  int32_t records[record_count] = {};
  uint32_t strand_lists[record_count][strands_per_record] = {};
  float t = 0.0f;

  pool_scene() {
    target = std::make_unique<entity>(string_hash("orbited"), 0u);
    target->set_abs_position(vector3d(0.0f, 1.0f, 0.0f));
    hidden_owner = std::make_unique<entity>(string_hash("hidden"), 0u);
    hidden_owner->flags2 |= entity_base::flags2_suspended;
    mgr().create_strand_pool(nullptr);
  }
  ~pool_scene() { mgr().destroy_strand_pool(); }

  static tentacle_orbiter_manager& mgr() { return tentacle_orbiter_manager::instance(); }

  // Ten records of twenty strands about the target; `owner` 0 keeps them
  // live, the hidden owner makes them finished.
  bool fill(uint32_t owner) {
    mgr().reset();
    Ise::ise_tentacle_orbiter_params p = Ise::default_tentacle_orbiter_params();
    p.persistent = 1;
    p.endless = 1;
    p.layer_count = 3;
    p.strand_count = strands_per_record;
    p.travel_speed_start = Ise::orbiter_range{0.5f, 0.0f};
    p.attach_offset_a = vector3d(0.5f, 0.0f, 0.0f);
    p.attach_offset_b = vector3d(0.0f, 0.5f, 0.0f);
    for (int r = 0; r < record_count; ++r) {
      records[r] = mgr().create_orbiter(target->handle, target->handle, 0, p, owner);
      if (records[r] < 0) return false;
      for (int s = 0; s < strands_per_record; ++s) strand_lists[r][s] = mgr().orbiters[records[r]].strand_index[s];
    }
    return mgr().strands_in_use == record_count * strands_per_record;
  }

  // Puts the finished strands back on their records, as they were before
  // the pass freed them.
  void relink() {
    tentacle_orbiter_manager& m = mgr();
    for (int r = 0; r < record_count; ++r) {
      orbiter_record& record = m.orbiters[records[r]];
      if (!record.in_use) {
        record.in_use = 1;
        ++m.orbiters_in_use;
      }
      record.strand_count = strands_per_record;
      for (int s = 0; s < strands_per_record; ++s) {
        record.strand_index[s] = strand_lists[r][s];
        m.strands[strand_lists[r][s]].in_use = 1;
      }
    }
    m.strands_in_use = record_count * strands_per_record;
  }

  void move_target() {
    t += frame;
    target->set_abs_position(vector3d(t * 0.5f, 1.0f, 0.0f));
  }
};

pool_scene& scene() {
  static pool_scene s;
  return s;
}

void orbiters_live(benchmark::State& state) {
  pool_scene& s = scene();
  if (!s.fill(0)) {
    state.SkipWithError("the pool did not take 200 strands");
    return;
  }
  for (auto _ : state) {
    s.move_target();
    pool_scene::mgr().frame_advance(frame);
  }
  if (pool_scene::mgr().strands_in_use != record_count * strands_per_record)
    state.SkipWithError("live strands finished during the run");
  state.SetItemsProcessed(static_cast<int64_t>(state.iterations()) * record_count * strands_per_record);
}

void orbiters_finished(benchmark::State& state) {
  pool_scene& s = scene();
  if (!s.fill(s.hidden_owner->handle)) {
    state.SkipWithError("the pool did not take 200 strands");
    return;
  }
  for (auto _ : state) {
    s.relink();
    s.move_target();
    pool_scene::mgr().frame_advance(frame);
  }
  state.SetItemsProcessed(static_cast<int64_t>(state.iterations()) * record_count * strands_per_record);
}

BENCHMARK(orbiters_live)->Name("tentacle_orbiter_pass/ruvade");
BENCHMARK(orbiters_finished)->Name("tentacle_orbiter_pass/finished");

}  // namespace

int main(int argc, char** argv) { return bench_ratio_main(argc, argv, {"finished"}); }
