// The obstacle hop's activation on the kit's test hero in the kit's arena:
// the hero runs at the kerb, so the activation measures it with its probes
// (clearance, top, landing and middle) and lays its spline over it; the
// deactivation frees the spline again. The hero's AI core has no animation
// module here, so what is measured is the measuring. The reference is the
// activation's own line checks in this scene, issued directly: the same four
// lines (clearance, top, landing, middle), each a raw
// line_info::check_collision with the same filters, on the same arena in the
// same run.
#include <benchmark/benchmark.h>

#include <memory>

#include "bench_ratio.h"
#include "entity_world_bench_scope.h"
#include "hero/interface/hero_globals.h"
#include "hero/states/ground/hero_ground_test_support.h"
#include "hero/states/hero_state_support.h"
#include "hero/states/air/plr_loco_obstacle_hop_state.h"
#include "physics/collision/entities/filters/collision_filters.h"
#include "physics/collision/queries/line_info.h"

namespace {

const vector3d start(0.0f, 1.0f, -7.0f);
const vector3d ahead(0.0f, 0.0f, -1.0f);

struct scene {
  scene() {
    hero_ground_test::bind_rig_classes();
    test_hero_options o;
    o.inode_kinds = {6, 19, 22, 0, 15, 1, 30};
    rig = std::make_unique<hero_ground_test::ground_rig>(
        std::vector<std::string>{"obstacle_hop", "standing", "jump_launch"}, o);
    rig->place(start, ahead);
    rig->hero->player->average_velocity = vector3d(0.0f, 0.0f, -6.0f);
  }
  ~scene() {
    rig.reset();
    reset_hero_globals();
  }
  // The kerb's edge, as the standing state's obstacle probe leaves it.
  void aim() {
    line_info* r = rig->hero->player->get_obstacle_hop_line();
    *r = line_info(start, vector3d_add_scaled(start, ahead, 4.0f));
    r->set_hit(vector3d(0.0f, 0.1f, -10.0f), vector3d(0.0f, 0.0f, 1.0f), 0);
  }
  entity_world_scope world;
  std::unique_ptr<hero_ground_test::ground_rig> rig;
};

scene& the_scene() {
  static scene s;
  return s;
}

void hop_activation_ruvade(benchmark::State& st) {
  scene& s = the_scene();
  if (!s.rig->ok() || s.rig->enter<plr_loco_obstacle_hop_state>("obstacle_hop") == nullptr) {
    st.SkipWithError("the rig did not load");
    return;
  }
  s.rig->leave();
  const state_graph_node* node = s.rig->node("obstacle_hop");
  plr_loco_obstacle_hop_state state;
  for (auto _ : st) {
    s.aim();
    s.rig->place(start, ahead);
    state.activate(s.rig->machine.get(), node, nullptr, 0);
    benchmark::DoNotOptimize(state.exit_code);
    state.deactivate(nullptr);
  }
}
BENCHMARK(hop_activation_ruvade)->Name("hop_activation/ruvade");

// The lines the activation checks in this scene, to the bit: over the kerb
// at the hero's height (clear), down onto its top (a hit), down at the
// clearance for the landing (a hit) and from the top point to the end point
// (clear).
struct probe_line {
  vector3d from, to;
};
const probe_line hop_probes[] = {
    {vector3d(0.0f, 1.0f, -7.0f), vector3d(0.0f, 1.0f, -10.5f)},
    {vector3d(0.0f, 1.1f, -10.1f), vector3d(0.0f, 0.1f, -10.1f)},
    {vector3d(0.0f, 2.0f, -10.5f), vector3d(0.0f, -0.5f, -10.5f)},
    {vector3d(0.0f, 1.0f, -10.1f), vector3d(0.0f, 1.2f, -10.5f)},
};

void hop_activation_raw_probes(benchmark::State& st) {
  scene& s = the_scene();
  for (auto _ : st) {
    for (const probe_line& p : hop_probes) {
      line_info line(p.from, p.to);
      benchmark::DoNotOptimize(line.check_collision(
          local_collision::shared_entfilter(local_collision::shared_entfilter_entity_no_capsules),
          local_collision::shared_static_filter(local_collision::shared_static_filter_line_segment_test)));
      line.remove_from_check_list();
    }
  }
  (void)s;
}
BENCHMARK(hop_activation_raw_probes)->Name("hop_activation/raw_probes");

}  // namespace

int main(int argc, char** argv) { return bench_ratio_main(argc, argv, {"raw_probes"}); }
