// Trigger frames per second: 2,000 triggers (1,800 boxes, 200 spheres, one
// in ten use-any-character) with 300 walking characters and the hero, the
// manager's frame (its indexes and enter jobs, inline and on one, three and
// four workers)
// against a brute-force loop in the same run that tests every character
// against every trigger with contains_point. Before timing, the occupants
// the manager's first frame found are checked against the brute-force hits.
// Goal: the manager at least 5x faster than the brute force.

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdio>
#include <memory>
#include <random>
#include <set>
#include <utility>
#include <vector>

#include "bench_ratio.h"
#include "core/base/process_flags.h"
#include "core/jobs/job_queue.h"
#include "entity/events/event_registry.h"
#include "entity/frame/moved_entity_list.h"
#include "entity/handles/entity_handle.h"
#include "entity/model/entity.h"
#include "world/objects/triggers/box_trigger.h"
#include "world/objects/triggers/sphere_trigger.h"
#include "world/objects/triggers/trigger_enter_job_type.h"
#include "world/objects/triggers/trigger_manager.h"
#include "world/objects/triggers/trigger_answers_test_support.h"

namespace {

constexpr int box_count = 1800;
constexpr int sphere_count = 200;
constexpr int actor_count = 300;
constexpr float extent = 400.0f;  // the characters and triggers stand in +-extent on x and z

class walker : public entity {
 public:
  walker(const vector3d& at, bool hero) : entity(string_hash("walker"), 0) {
    if (hero) set_hero(true);
    set_abs_position(at);
  }
  bool is_alive() const override { return true; }
  vector3d at;
  vector3d step;
};

using hit_set = std::set<std::pair<uint32_t, uint32_t>>;  // (trigger, entity) handles

struct scene {
  std::vector<std::unique_ptr<trigger>> triggers;
  std::vector<std::unique_ptr<walker>> walkers;  // the hero first
  std::vector<entity_base*> actors;              // what the gathering hands out
  std::mt19937 rng{149};

  scene() {
    entity_handle_table_init();
    event_registry_setup();
    moved_entity_list_process();
    trigger_manager_create_with_answers();
    std::uniform_real_distribution<float> across(-extent, extent), size(2.0f, 12.0f), dir(-0.5f, 0.5f);
    for (int i = 0; i < box_count + sphere_count; ++i) {
      const vector3d centre(across(rng), 0.0f, across(rng));
      trigger* t;
      if (i < box_count) {
        auto* box = new box_trigger(string_hash("bench_box"), centre);
        box->set_frame_axes(vector3d(size(rng), 0, 0), vector3d(0, 3.0f, 0), vector3d(0, 0, size(rng)));
        t = box;
      } else {
        t = new sphere_trigger(string_hash("bench_sphere"), centre, size(rng));
      }
      if (i % 10 == 0) {
        t->set_use_any_char(true);
        t->set_multiple_entrance(true);
      }
      triggers.emplace_back(t);
    }
    for (int i = 0; i <= actor_count; ++i) {
      auto w = std::make_unique<walker>(vector3d(across(rng), 0.0f, across(rng)), i == 0);
      w->get_abs_position(w->at);
      w->step = vector3d(dir(rng), 0.0f, dir(rng));
      if (i > 0) actors.push_back(w.get());
      walkers.push_back(std::move(w));
    }
    static scene* self;
    self = this;
    {
      world_game_services in_force = world_game();
      in_force.gather = [](entity_base** out, uint32_t capacity) -> uint32_t {
                                    uint32_t n = std::min<uint32_t>(capacity, self->actors.size());
                                    std::copy(self->actors.begin(), self->actors.begin() + n, out);
                                    return static_cast<uint32_t>(self->actors.size());
                                  };
      in_force.previous_position = nullptr;
      world_game.install(in_force);
    }
  }

  // Every character a step along its way, turning back at the edge.
  void walk() {
    for (auto& w : walkers) {
      w->at = vector3d(w->at.x + w->step.x, 0.0f, w->at.z + w->step.z);
      if (w->at.x < -extent || w->at.x > extent) w->step.x = -w->step.x;
      if (w->at.z < -extent || w->at.z > extent) w->step.z = -w->step.z;
      w->set_abs_position(w->at);
    }
  }

  void frame() {
    g_trigger_manager->frame_advance(walkers.front().get());
    moved_entity_list_process();
  }

  // What the brute force finds: the hero in every trigger, everyone else in
  // the use-any-character ones only.
  hit_set brute_force() const {
    hit_set hits;
    for (const auto& w : walkers) {
      for (const auto& t : triggers) {
        if (!t->contains_point(w->at)) continue;
        if (w->is_hero() || (t->flags & trigger::flag_use_any_char)) hits.insert({t->handle, w->handle});
      }
    }
    return hits;
  }

  // What the manager holds after a first frame on empty triggers.
  hit_set occupants() const {
    hit_set found;
    for (const auto& t : triggers) {
      if (t->flags & trigger::flags_keep_occupants) {
        if (t->occupants != nullptr)
          for (uint32_t h : *t->occupants) found.insert({t->handle, h});
      } else if (t->flags & trigger::flag_occupied) {
        found.insert({t->handle, t->last_entity});
      }
    }
    return found;
  }
};

scene& the_scene() {
  static scene s;
  static bool checked = false;
  if (!checked) {
    checked = true;
    s.frame();
    hit_set manager = s.occupants(), brute = s.brute_force();
    std::printf("trigger_frame: %zu hits on the first frame, the manager's %s the brute force's\n", brute.size(),
                manager == brute ? "equal to" : "DIFFERENT FROM");
    if (manager != brute) std::abort();
  }
  return s;
}

template <int workers>
void manager_frames(benchmark::State& state) {
  scene& s = the_scene();
  const bool saved = jobs_enabled;
  if constexpr (workers > 0) {
    jq_init();
    jq_set_job_capacity(256);
    jq_set_job_type_capacity(8);
    jq_set_worker_count(workers);
    trigger_enter_job_type.register_type();
  }
  jobs_enabled = workers > 0;
  for (auto _ : state) {
    s.walk();
    s.frame();
  }
  jobs_enabled = saved;
  if (workers > 0) {
    trigger_enter_job_type.unregister_type();
    jq_stop();
    jq_shutdown();
  }
  state.SetItemsProcessed(state.iterations());
}

void brute_frames(benchmark::State& state) {
  scene& s = the_scene();
  for (auto _ : state) {
    s.walk();
    uint32_t hits = 0;
    for (const auto& w : s.walkers)
      for (const auto& t : s.triggers)
        if (t->contains_point(w->at) && (w->is_hero() || (t->flags & trigger::flag_use_any_char))) ++hits;
    benchmark::DoNotOptimize(hits);
  }
  state.SetItemsProcessed(state.iterations());
}

}  // namespace

BENCHMARK(manager_frames<0>)->Name("trigger_frame_inline/ruvade")->Iterations(1000)->Unit(benchmark::kMicrosecond);
BENCHMARK(brute_frames)->Name("trigger_frame_inline/brute")->Iterations(1000)->Unit(benchmark::kMicrosecond);
BENCHMARK(manager_frames<1>)->Name("trigger_frame_workers1/ruvade")->Iterations(1000)->Unit(benchmark::kMicrosecond);
BENCHMARK(brute_frames)->Name("trigger_frame_workers1/brute")->Iterations(1000)->Unit(benchmark::kMicrosecond);
BENCHMARK(manager_frames<3>)->Name("trigger_frame_workers3/ruvade")->Iterations(1000)->Unit(benchmark::kMicrosecond);
BENCHMARK(brute_frames)->Name("trigger_frame_workers3/brute")->Iterations(1000)->Unit(benchmark::kMicrosecond);
BENCHMARK(manager_frames<4>)->Name("trigger_frame_workers4/ruvade")->Iterations(1000)->Unit(benchmark::kMicrosecond);
BENCHMARK(brute_frames)->Name("trigger_frame_workers4/brute")->Iterations(1000)->Unit(benchmark::kMicrosecond);

int main(int argc, char** argv) { return bench_ratio_main(argc, argv, {"brute"}); }
