// The nearest-member search of the behaviour target commands over 2,000 AI
// cores in 5 hated teams (each candidate through the full target filter),
// against a brute-force loop over a flat array of the same positions: the
// same winner, the cost of walking the team lists and filtering.
//
// Goal: within 2x of the brute-force loop.

#include <benchmark/benchmark.h>

#include <cfloat>
#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "ai/framework/ai_actor_test_support.h"
#include "ai/framework/actor_core/ai_core.h"
#include "ai/slim/classes/target_slots/slim_target_commands.h"
#include "ai/teams/ai_team_relations.h"
#include "ai/teams/team_lists.h"
#include "entity_world_bench_scope.h"
#include "interfaces/damage/damage_interface.h"

namespace {

// Times two nearest-position searches from one fixed centre over the same scattered points: one
// through the team lists of live actors, one over a plain vector. The scene constructor sets the
// team relations first, then creates the actors, rebuilds the lists and takes the searcher's team
// mask. Both benchmarks read that scene through g_scene, so it has to be built before either runs.
// Each prints its winner's position once, so that the two lines can be compared.
constexpr int member_count = 2000;
constexpr uint32_t searcher_team = 1;
constexpr uint32_t first_team = 5;
constexpr uint32_t team_count = 5;

struct scene {
  scene() {
    install_actor_ai_services();
    ai_team_relations_init();
    // Clears teams 0 to 19 first, so that of these only 5 to 9 are hated after the next loop.
    for (uint32_t t = 0; t < 20; ++t) ai_team_clear_hates(searcher_team, t);
    for (uint32_t t = first_team; t < first_team + team_count; ++t) ai_team_set_hates(searcher_team, t);
    searcher = std::make_unique<ai_test::ai_actor>("bench_searcher", searcher_team);
    searcher->core->alive = 1;
    searcher->core->owner = searcher.get();
    // A scattered grid, so that the winner lies somewhere in the middle.
    for (int i = 0; i < member_count; ++i) {
      // The remainder deals members out in turn: 0 goes to team 5, 4 to team 9, 5 to team 5 again,
      // which gives 400 per team.
      const uint32_t team = first_team + static_cast<uint32_t>(i) % team_count;
      auto m = std::make_unique<ai_test::ai_actor>(("bench_member_" + std::to_string(i)).c_str(), team);
      // For i = 3, 111 % 101 = 10 gives x = -40, and 159 % 97 = 62 gives z = 14.003. The pair of
      // remainders repeats only after 101 * 97 = 9797 members, so no two of the 2,000 share a grid
      // point.
      const float x = static_cast<float>((i * 37) % 101) - 50.0f;
      const float z = static_cast<float>((i * 53) % 97) - 48.0f + 0.001f * static_cast<float>(i);
      m->set_abs_position(vector3d(x, 0.0f, z));
      m->flags |= entity_base::flag_visible;
      m->core->alive = 1;
      m->core->owner = m.get();
      damage_interface* d = create_damage_interface_on_demand(m.get());
      d->set_owner(m.get());
      d->hit_points.set(100);
      positions.push_back(vector3d(x, 0.0f, z));
      members.push_back(std::move(m));
    }
    ai_team_lists().rebuild();
    // Taken once, after the hates are set; the timed loop builds its query from this stored mask.
    mask = team_lists::team_query(searcher->core, false).team_mask;
  }
  ~scene() { ai_team_relations_init(); }

  std::unique_ptr<ai_test::ai_actor> searcher;
  std::vector<std::unique_ptr<ai_test::ai_actor>> members;
  std::vector<vector3d> positions;
  uint32_t mask = 0;
  // Member x values are whole numbers, so 3.3 is 0.3 from column 3 and 0.7 from column 4, and no
  // two columns tie.
  vector3d centre{3.3f, 0.0f, -7.1f};
};
scene* g_scene = nullptr;

void search_ruvade(benchmark::State& state) {
  ai_core* found = nullptr;
  for (auto _ : state) {
    team_lists::team_query query(g_scene->mask);
    found = slim::find_nearest_team_member(g_scene->searcher.get(), query, &slim::candidate_squared_distance,
                                           g_scene->centre, 0.0f, 0.0f, slim::target_search_base_flags | 0x1u,
                                           nullptr);
    benchmark::DoNotOptimize(found);
  }
  state.counters["found"] = found != nullptr ? 1.0 : 0.0;
  // Static, so that repeated runs of the benchmark print the winner once.
  static bool reported = false;
  if (!reported && found != nullptr) {
    reported = true;
    vector3d p;
    found->get_actor()->get_abs_position(p);
    std::printf("team search winner at (%.3f, %.3f)\n", p.x, p.z);
  }
}
BENCHMARK(search_ruvade)->Name("nearest_team_member/ruvade")->Iterations(2000);

void search_brute_force(benchmark::State& state) {
  size_t best_i = 0;
  for (auto _ : state) {
    // Reset for each pass; a kept minimum would let no later pass find anything nearer.
    float best = FLT_MAX;
    const vector3d& c = g_scene->centre;
    for (size_t i = 0; i < g_scene->positions.size(); ++i) {
      const vector3d& p = g_scene->positions[i];
      const float dx = p.x - c.x, dy = p.y - c.y, dz = p.z - c.z;
      const float d = dx * dx + dy * dy + dz * dz;
      // The strict comparison keeps the earliest index when distances are equal.
      if (d < best) {
        best = d;
        best_i = i;
      }
    }
    benchmark::DoNotOptimize(best_i);
  }
  static bool reported = false;
  if (!reported) {
    reported = true;
    std::printf("brute-force winner at (%.3f, %.3f)\n", g_scene->positions[best_i].x, g_scene->positions[best_i].z);
  }
}
BENCHMARK(search_brute_force)->Name("nearest_team_member/brute_force")->Iterations(2000);

}  // namespace

int main(int argc, char** argv) { return entity_world_bench_main(argc, argv, g_scene, {"brute_force"}); }
