// The standing state's frame on the kit's test hero in the kit's arena:
// the hero runs across open floor, so all three obstacle probes look ahead
// (and find nothing) every frame, and the request checks, the run speed, the
// blend values and the ledge idle follow. The reference is the three raw
// line checks of the same segments (line_info::check_collision with the
// same filters), on the same arena in the same run.
#include <benchmark/benchmark.h>

#include <memory>

#include "bench_ratio.h"
#include "entity_world_bench_scope.h"
#include "hero/interface/hero_globals.h"
#include "hero/states/ground/hero_ground_test_support.h"
#include "hero/states/hero_state_support.h"
#include "hero/states/ground/plr_loco_standing_state.h"
#include "physics/collision/entities/filters/collision_filters.h"
#include "physics/collision/queries/line_info.h"

namespace {

constexpr float frame_time = 1.0f / 60.0f;

struct scene {
  scene() {
    hero_ground_test::bind_rig_classes();
    rig = std::make_unique<hero_ground_test::ground_rig>(
        std::vector<std::string>{"standing", "falling", "jump_launch", "combat", "evade", "crawl", "running_grind"});
    // Open floor ahead (-x from the origin): nothing within reach.
    rig->place(vector3d(0.0f, 1.0f, -30.0f), vector3d(-1.0f, 0.0f, 0.0f));
    state = rig->enter<plr_loco_standing_state>("standing", "falling");
    // The first frame's one-off steps (the upright turn, the forced standing
    // update) out of the measured frames.
    if (state != nullptr) state->frame_advance(frame_time);
    rig->hero->standing->flags |= standing_interface::flag_standing | standing_interface::flag_was_standing;
    rig->stick(1.0f, vector3d(-1.0f, 0.0f, 0.0f));
    rig->hero->player->average_velocity = vector3d(-6.0f, 0.0f, 0.0f);
  }
  ~scene() {
    rig.reset();
    reset_hero_globals();
  }
  // The frame moves nothing here (no wall is met); his floor contact is
  // kept as the standing update would leave it.
  void hold() {
    rig->hero->standing->flags |= standing_interface::flag_standing | standing_interface::flag_was_standing;
  }
  entity_world_scope world;
  std::unique_ptr<hero_ground_test::ground_rig> rig;
  plr_loco_standing_state* state = nullptr;
};

scene& the_scene() {
  static scene s;
  return s;
}

void standing_frame_ruvade(benchmark::State& st) {
  scene& s = the_scene();
  if (s.state == nullptr || !s.rig->ok()) {
    st.SkipWithError("the rig did not load");
    return;
  }
  for (auto _ : st) {
    s.hold();
    benchmark::DoNotOptimize(s.state->frame_advance(frame_time));
  }
}
BENCHMARK(standing_frame_ruvade)->Name("standing_frame/ruvade");

void standing_frame_raw_probes(benchmark::State& st) {
  scene& s = the_scene();
  const vector3d p(0.0f, 1.0f, -30.0f), d(-1.0f, 0.0f, 0.0f);
  const float heights[] = {0.5f, -0.175f, -0.65f};
  for (auto _ : st) {
    for (float height : heights) {
      const vector3d from(p.x, p.y + height, p.z);
      line_info line(from, vector3d(from.x + d.x * 1.5f, from.y, from.z + d.z * 1.5f));
      benchmark::DoNotOptimize(line.check_collision(
          local_collision::shared_entfilter(local_collision::shared_entfilter_entity_no_capsules),
          local_collision::shared_static_filter(local_collision::shared_static_filter_line_segment_test)));
      line.remove_from_check_list();
    }
  }
  (void)s;
}
BENCHMARK(standing_frame_raw_probes)->Name("standing_frame/raw_probes");

}  // namespace

int main(int argc, char** argv) { return bench_ratio_main(argc, argv, {"raw_probes"}); }
