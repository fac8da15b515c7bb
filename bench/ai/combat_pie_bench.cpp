// The combat movement pie's frame with 48 attackers around one target on
// flat ground (rings of 4, 8, 12, 16 and 8). Each iteration first marks
// every attacker's slice as out of range, so every ring is dealt out again
// by the greedy slice choice: the worst case of a frame. The reference sorts
// the same attackers by their angle round the target after the same marks,
// the plain way to spread them. A second pair deals one ring holding all 48
// at once against the same sort.

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cmath>
#include <memory>
#include <vector>

#include "ai/combat/targets/combat_pie.h"
#include "ai/framework/ai_actor_test_support.h"
#include "ai/framework/combat/cpu_combat_inode.h"
#include "bench_ratio.h"
#include "entity_world_bench_scope.h"
#include "interfaces/standing_interface.h"

namespace {

constexpr int attacker_count = 48;

struct scene {
  scene() {
    target = std::make_unique<ai_test::ai_actor>("bench_target");
    target->set_abs_position(vector3d(0.0f, 0.0f, 0.0f));
    create_standing_interface_on_demand(target.get())->floor_height = -1.0f;
    for (int i = 0; i < attacker_count; ++i) {
      auto a = std::make_unique<ai_test::ai_actor>("bench_attacker");
      a->core->owner = a.get();
      const float angle = static_cast<float>(i) * 6.2831853f / attacker_count + 0.1f;
      const float r = 3.0f + static_cast<float>(i % 5) * 4.0f;
      at.push_back(vector3d(r * std::sin(angle), 0.0f, r * std::cos(angle)));
      a->set_abs_position(at.back());
      auto* brain = static_cast<cpu_combat_inode*>(a->core->add_inode(new cpu_combat_inode()));
      brain->join_pie(target->handle, 2.0f, 4.0f, 2.0f, 4.0f, 0.15f);
      brains.push_back(brain);
      actors.push_back(std::move(a));
    }
    update_all_pies(0.01f);
  }
  ~scene() {
    for (cpu_combat_inode* b : brains) b->leave_pie();
    actors.clear();
    target.reset();
  }
  bool ok() const { return find_pie_of_target(target->handle) != nullptr; }
  // Every attacker's slice out of its ring's range: its ring needs a new
  // layout.
  void unsettle() {
    std::lock_guard<std::recursive_mutex> held(combat_pie_lock());
    for (cpu_combat_inode* b : brains) b->pie_member.slice = 999;
  }
  // The attackers in order of their angle round the target.
  void sort_by_angle() {
    order.clear();
    for (size_t i = 0; i < actors.size(); ++i) {
      vector3d p;
      actors[i]->get_abs_position(p);
      order.push_back({std::atan2(p.x, p.z), brains[i]});
    }
    std::sort(order.begin(), order.end(), [](const keyed& a, const keyed& b) { return a.angle < b.angle; });
    for (size_t i = 0; i < order.size(); ++i) order[i].brain->pie_member.slice = static_cast<uint32_t>(i);
  }

  struct keyed {
    float angle;
    cpu_combat_inode* brain;
  };
  std::unique_ptr<ai_test::ai_actor> target;
  std::vector<std::unique_ptr<ai_test::ai_actor>> actors;
  std::vector<cpu_combat_inode*> brains;
  std::vector<vector3d> at;
  std::vector<keyed> order;
};

scene* g_scene = nullptr;

bool ready(benchmark::State& st) {
  if (g_scene != nullptr && g_scene->ok()) return true;
  st.SkipWithError("the pie was not made");
  return false;
}

void pie_frame(benchmark::State& st) {
  if (!ready(st)) return;
  for (auto _ : st) {
    g_scene->unsettle();
    update_all_pies(0.01f);
  }
  st.SetItemsProcessed(st.iterations() * attacker_count);
}
BENCHMARK(pie_frame)->Name("update_all_pies_48/ruvade");

void pie_frame_sort(benchmark::State& st) {
  if (!ready(st)) return;
  for (auto _ : st) {
    g_scene->unsettle();
    g_scene->sort_by_angle();
    benchmark::DoNotOptimize(g_scene->order.data());
  }
  st.SetItemsProcessed(st.iterations() * attacker_count);
}
BENCHMARK(pie_frame_sort)->Name("update_all_pies_48/sort");

// All 48 in one ring: the greedy choice compares n (n + 1) / 2 directions.
void one_ring(benchmark::State& st) {
  if (!ready(st)) return;
  combat_pie* pie = find_pie_of_target(g_scene->target->handle);
  pie_ring ring;
  for (cpu_combat_inode* b : g_scene->brains) ring.members.push_back(&b->pie_member);
  std::lock_guard<std::recursive_mutex> held(combat_pie_lock());
  for (auto _ : st) {
    pie->assign_slices(&ring, 0, pie_side::ground);
    benchmark::DoNotOptimize(ring.members.data());
  }
  // The layout above wrote fields the pie's own rings own: deal them again.
  for (uint32_t side = 0; side < 2; ++side)
    for (uint32_t i = 0; i < pie->rings[side].size(); ++i)
      pie->assign_slices(pie->rings[side][i], i, static_cast<int32_t>(side));
  st.SetItemsProcessed(st.iterations() * attacker_count);
}
BENCHMARK(one_ring)->Name("assign_slices_48/ruvade");

void one_ring_sort(benchmark::State& st) {
  if (!ready(st)) return;
  for (auto _ : st) {
    g_scene->sort_by_angle();
    benchmark::DoNotOptimize(g_scene->order.data());
  }
  st.SetItemsProcessed(st.iterations() * attacker_count);
}
BENCHMARK(one_ring_sort)->Name("assign_slices_48/sort");

}  // namespace

int main(int argc, char** argv) { return entity_world_bench_main(argc, argv, g_scene, {"sort"}); }
