// Two behaviour senses against what they save.
//
// The cached probe: one probe named by 8 rules in each of the main,
// strategy and tactics controllers of one AI node, over 100 frames, against
// the same 2,400 evaluations computing afresh each time. The segment
// queries are counted by wrapping the gather at link time (see
// CMakeLists.txt). Goal: 100 queries for the cached run (one a frame); an
// iteration is the 100 frames, so its time over 100 is the time per frame.
//
// The entity-type search: entity_type_within_range's walk over 2,000 AI
// cores, comparing squared distances, against the same walk taking a square
// root per candidate. Identical answers over a range of radii; goal: within
// 1x of the reference.

#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include "ai/behaviours/target_search/target_validity.h"
#include "ai/framework/ai_actor_test_support.h"
#include "ai/framework/actor_core/ai_core.h"
#include "ai/framework/actor_core/info_node.h"
#include "ai/modules/ai_basic_inode.h"
#include "ai/modules/manip_watch_inode.h"
#include "ai/slim/classes/senses/slim_probe_senses.h"
#include "ai/slim/classes/senses/slim_range_senses.h"
#include "ai/slim/runtime/controllers.h"
#include "ai/slim/slim_machines.h"
#include "entity_world_bench_scope.h"
#include "physics/collision/queries/local_collision_query.h"
#include "physics/collision/static_world/static_world_test_support.h"
#include "resources/params/param_values.h"

#define PROBE_QUERY \
  _Z29local_collision_query_segmentR16primitive_list_tRK8vector3dS3_PKN15local_collision14entfilter_baseEPKNS4_26static_colgeom_filter_baseE21local_collision_query
#define PROBE_WRAP2(p, n) p##n
#define PROBE_WRAP(p, n) PROBE_WRAP2(p, n)

namespace {
uint64_t g_queries = 0;
}

extern "C" {
local_collision_primitive* PROBE_WRAP(__real_, PROBE_QUERY)(primitive_list_t& pool, const vector3d& start,
                                                            const vector3d& end,
                                                            const local_collision::entfilter_base* e,
                                                            const local_collision::static_colgeom_filter_base* s,
                                                            local_collision_query query);
local_collision_primitive* PROBE_WRAP(__wrap_, PROBE_QUERY)(primitive_list_t& pool, const vector3d& start,
                                                            const vector3d& end,
                                                            const local_collision::entfilter_base* e,
                                                            const local_collision::static_colgeom_filter_base* s,
                                                            local_collision_query query) {
  ++g_queries;
  return PROBE_WRAP(__real_, PROBE_QUERY)(pool, start, end, e, s, query);
}
}

namespace {

constexpr int frames = 100;
constexpr int rules_per_controller = 8;
constexpr int core_count = 2000;

struct scene {
  scene()
      : wall({static_world_test::box_leaf(vector3d(10, -50, -50), vector3d(11, 50, 50))}),
        sense("probe", slim::location_option_var(slim::ai_target_self), slim::location_option_var(3),
              slim::float_option_var(0.0f), slim::ai_target_count, 0, slim::float_option_var(0.0f), 0, 3,
              slim::float_option_var(0.0f)),
        owner("bench_owner"),
        main("", &owner, 0, nullptr),
        strategy("*STRATEGY*", &owner, 0, nullptr),
        tactics("*TACTICS*", &owner, 0, nullptr) {
    install_actor_ai_services();
    owner.core->owner = &owner;
    owner.core->alive = 1;
    // The node sizes its sense tables after the probe took its slot.
    basic = static_cast<ai_basic_inode*>(owner.core->add_inode(new ai_basic_inode()));
    basic->set_target_location(3, vector3d(20, 0, 0));
    main.set_owner_node(basic, true);
    strategy.set_owner_node(basic, false);
    tactics.set_owner_node(basic, false);

    std::srand(7);
    for (int i = 0; i < core_count; ++i) {
      auto a = std::make_unique<ai_test::ai_actor>(("bench_core_" + std::to_string(i)).c_str());
      a->core->owner = a.get();
      a->core->alive = 1;
      const float x = static_cast<float>(std::rand() % 2001) * 0.1f - 100.0f;
      const float z = static_cast<float>(std::rand() % 2001) * 0.1f - 100.0f;
      a->set_abs_position(vector3d(x, 0.0f, z));
      links.push_back(std::make_unique<ai_core_link>());
      links.back()->core = a->core;
      list.push_back(links.back().get());
      actors.push_back(std::move(a));
    }
    // The reference finds no candidate nearer than the owner's nearest
    // neighbour; a radius just inside it walks the whole list.
    float nearest = 1.0e30f;
    for (const auto& a : actors) {
      vector3d p;
      a->get_abs_position(p);
      nearest = std::fmin(nearest, std::sqrt(p.x * p.x + p.y * p.y + p.z * p.z));
    }
    walk_radius = nearest * 0.999f;
  }
  ~scene() {
    for (auto& l : links) list.remove(l.get());
    main.reset_and_clear_machine();
  }

  slim::slim_generic_controller* controller(int i) {
    slim::slim_generic_controller* c[] = {&main, &strategy, &tactics};
    return c[i];
  }

  static_world_test::loaded_world wall;
  slim::slim_probe_sense sense;
  ai_test::ai_actor owner;
  ai_basic_inode* basic = nullptr;
  slim::slim_actor_controller main, strategy, tactics;
  std::vector<std::unique_ptr<ai_test::ai_actor>> actors;
  std::vector<std::unique_ptr<ai_core_link>> links;
  ai_core_list list;
  float walk_radius = 0.0f;
};
scene* g_scene = nullptr;

// 100 frames of 8 rules in each of three controllers; the node's frame
// clears its sense tables between frames.
template <bool cached>
void run_frames(benchmark::State& state) {
  uint64_t queries = 0;
  for (auto _ : state) {
    const uint64_t before = g_queries;
    for (int f = 0; f < frames; ++f) {
      for (int c = 0; c < 3; ++c)
        for (int r = 0; r < rules_per_controller; ++r) {
          slim::slim_generic_controller* ctl = g_scene->controller(c);
          const bool hit = cached ? g_scene->sense.evaluate(ctl, 0, 0.0f) : g_scene->sense.compute(ctl, 0, 0.0f);
          benchmark::DoNotOptimize(hit);
        }
      g_scene->basic->frame_advance(0.033f);
    }
    queries = g_queries - before;
  }
  state.counters["queries_per_100_frames"] = static_cast<double>(queries);
}
BENCHMARK(run_frames<true>)->Name("probe_100_frames/ruvade")->Unit(benchmark::kMicrosecond);
BENCHMARK(run_frames<false>)->Name("probe_100_frames/uncached")->Unit(benchmark::kMicrosecond);

// The reference walk: the same skips and filter, a square root per
// candidate.
bool sqrt_walk(entity_base* reference, const ai_core_list& list, float r) {
  vector3d c;
  reference->get_abs_position(c);
  for (const ai_core_link* l = list.head; l != nullptr; l = l->next) {
    actor* listed = l->core != nullptr ? l->core->get_actor() : nullptr;
    entity_base* a = listed != nullptr ? entity_base_from_handle(listed->handle) : nullptr;
    if (a == nullptr || !a->is_alive()) continue;
    if (!is_valid_target(reference, a, 0, 0, 20)) continue;
    vector3d p;
    a->get_abs_position(p);
    if (vector3d_sub(p, c).length() < r) return true;
  }
  return false;
}

void type_search_ruvade(benchmark::State& state) {
  for (auto _ : state)
    benchmark::DoNotOptimize(
        slim::slim_list_has_actor_within(&g_scene->owner, g_scene->list, g_scene->walk_radius, 0, nullptr));
}
BENCHMARK(type_search_ruvade)->Name("entity_type_within_range/ruvade")->Unit(benchmark::kMicrosecond);

void type_search_sqrt(benchmark::State& state) {
  for (auto _ : state) benchmark::DoNotOptimize(sqrt_walk(&g_scene->owner, g_scene->list, g_scene->walk_radius));
}
BENCHMARK(type_search_sqrt)->Name("entity_type_within_range/sqrt")->Unit(benchmark::kMicrosecond);

// The two walks agree on every radius from nothing to the whole scene.
bool answers_agree() {
  for (float r = 0.0f; r < 150.0f; r += 0.37f)
    if (slim::slim_list_has_actor_within(&g_scene->owner, g_scene->list, r, 0, nullptr) !=
        sqrt_walk(&g_scene->owner, g_scene->list, r)) {
      std::printf("entity_type_within_range differs from the sqrt walk at radius %g\n", r);
      return false;
    }
  std::printf("entity_type_within_range agrees with the sqrt walk on 406 radii\n");
  return true;
}

}  // namespace

int main(int argc, char** argv) {
  entity_world_scope world;
  bind_param_mash_classes();
  bind_ai_core_mash_classes();
  bind_ai_module_mash_classes();
  register_mash_classes();
  slim_machines_reset();
  scene s;
  g_scene = &s;
  if (!answers_agree()) return 1;
  const int rc = bench_ratio_interleaved_main(argc, argv, {"uncached", "sqrt"});
  g_scene = nullptr;
  return rc;
}
