// 500 wandering peds' wander modules over 600 frames (a thirtieth of a
// second each) among 60 spectacle points, against the same peds with
// PERCEPTION_OFF: the figure is perception's share of a wander frame (its
// look-at, threat, hero and watch searches three times a second).

#include <benchmark/benchmark.h>

#include <memory>
#include <vector>

#include "ai/behaviours/fear_inode.h"
#include "ai/civilian/attraction_points.h"
#include "ai/civilian/wander/wander_module.h"
#include "ai/framework/ai_actor_test_support.h"
#include "bench_ratio.h"
#include "entity_world_bench_scope.h"

namespace {

constexpr int ped_count = 500;
constexpr int frame_count = 600;
constexpr float frame_dt = 1.0f / 30.0f;

struct scene {
  scene() {
    spectacle_table_clear();
    // Points of the kinds peds look at and watch, spread over a district
    // 400 units across; none of the violent kinds, so nobody flees.
    const uint32_t kinds[3] = {spectacle_cheer, spectacle_watch, spectacle_look_at_me};
    for (int i = 0; i < 60; ++i)
      spectacle_add_point_of_interest(static_cast<float>((i * 37) % 400 - 200), 0.0f,
                                      static_cast<float>((i * 91) % 400 - 200), kinds[i % 3], 12.0f,
                                      static_cast<float>(i), 0, 0.0f);
    for (int i = 0; i < ped_count; ++i) {
      actors.push_back(std::make_unique<ai_test::ai_actor>("ped"));
      ai_test::ai_actor& a = *actors.back();
      a.core->owner = &a;
      a.core->alive = 1;
      a.set_abs_position(vector3d(static_cast<float>((i * 13) % 400 - 200), 0.0f,
                                  static_cast<float>((i * 29) % 400 - 200)));
      a.core->add_inode(new std_fear_inode());
      peds.push_back(static_cast<ai_wander_inode*>(a.core->add_inode(new ai_wander_inode())));
    }
  }
  ~scene() { spectacle_table_clear(); }
  void run(bool perception) {
    for (ai_wander_inode* w : peds) w->set_bits_to(wander_flag::PERCEPTION_OFF, !perception);
    for (int f = 0; f < frame_count; ++f)
      for (ai_wander_inode* w : peds) w->frame_advance(frame_dt);
  }
  std::vector<std::unique_ptr<ai_test::ai_actor>> actors;
  std::vector<ai_wander_inode*> peds;
};
scene* g_scene = nullptr;

void wander_with_perception(benchmark::State& st) {
  for (auto _ : st) g_scene->run(true);
  st.SetItemsProcessed(st.iterations() * ped_count * frame_count);
}
BENCHMARK(wander_with_perception)->Name("ped_wander/ruvade")->Unit(benchmark::kMillisecond);

void wander_perception_off(benchmark::State& st) {
  for (auto _ : st) g_scene->run(false);
  st.SetItemsProcessed(st.iterations() * ped_count * frame_count);
}
BENCHMARK(wander_perception_off)->Name("ped_wander/perception_off")->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) { return entity_world_bench_main(argc, argv, g_scene, {"perception_off"}); }
