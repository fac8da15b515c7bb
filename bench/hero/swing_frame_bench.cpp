// The swing state's frame on the kit's test hero in the kit's arena, the
// hero hanging from a web anchor: each frame is the state's frame (the web
// phases, the reel, the exits, the orientation and the animation's values,
// the surface contact) followed by the physical interface's motion step,
// whose simple pendulum (the web line's) holds him on the rope. The
// reference is that motion step alone, on the same hero in the same run.
// Two places: in the open air (the contact step finds nothing to do) and
// beside the block's wall, where the remembered wall is probed every frame
// and the hero slides along it and is pushed off it.
//
// The stick is held to one side, so the steering, the thrust and the boost
// are measured with the frame as soon as they answer it; until then those
// entry points do nothing (and the web input and the wall-hit reaction the
// same), and the figure is what the frame does today.
//
// Beside them, the hero's axis filter alone (the frame asks it four times):
// its channels averaged together against one by one.
#include <benchmark/benchmark.h>

#include <cmath>
#include <memory>
#include <string>
#include <vector>

#include "bench_ratio.h"
#include "core/math/smoothing/averaging_channel.h"
#include "entity/model/entity_base.h"
#include "entity/model/entity_math.h"
#include "entity_world_bench_scope.h"
#include "hero/interface/axis_filter.h"
#include "hero/interface/hero_globals.h"
#include "hero/names/hero_names.h"
#include "hero/player/quellan_dvx_player_interface.h"
#include "hero/player/swing_param_block.h"
#include "hero/player_interface/webs/web_line.h"
#include "hero/states/ground/hero_ground_test_support.h"
#include "hero/states/hero_state_support.h"
#include "hero/states/swing/plr_loco_swing_state.h"
#include "interfaces/physical/physical_interface.h"
#include "interfaces/physical/physical_interface_driver.h"

namespace {

constexpr float frame_time = 1.0f / 60.0f;
constexpr float web_length = 15.0f;
// The owner's first flag word bit 6: his physics is active.
constexpr uint32_t physics_active = 0x40;

// The block's face toward the origin on the x side (the kit's block spans
// x from 10); the wall anchor hangs the hero 0.4 in front of it, under the
// block's west roof edge.
constexpr float wall_face_x = 10.0f;
const vector3d wall_normal(-1.0f, 0.0f, 0.0f);
const vector3d wall_anchor(9.6f, 30.0f, 25.0f);
const vector3d open_anchors[2] = {vector3d(6.0f, 20.0f, 4.0f), vector3d(-6.0f, 20.0f, 4.0f)};

struct scene {
  scene() {
    hero_ground_test::bind_rig_classes();
    rig = std::make_unique<hero_ground_test::ground_rig>(std::vector<std::string>{
        "swing", "swing_launch", "jump_launch", "falling", "standing", "combat", "air_evade"});
    if (!rig->ok()) return;
    // Gravity reaches a body only inside a region of the world.
    entity_test::add_entity(&place, rig->hero->entity);
    in_region = true;
  }
  ~scene() {
    if (rig != nullptr) {
      rig->leave();
      if (in_region) entity_test::remove_entity(&place, rig->hero->entity);
    }
    rig.reset();
    reset_hero_globals();
  }

  // The hero hung from hand 0's anchor (at `anchor`, the other hand's at
  // `other`), a quarter of a metre off the straight-down line, at rest, and
  // the swing entered from the launch. False when the rig did not load or
  // the swing did not take.
  bool hang(const vector3d& anchor, const vector3d& other, float start_offset_x) {
    if (!rig->ok()) return false;
    rig->leave();
    reset_hero_globals();
    quellan_dvx_player_interface* pi = rig->hero->player;
    if (pi->hand_records == nullptr || pi->swing_params == nullptr) return false;
    pi->swing_params->reset_swing_params(false);
    const vector3d anchors[2] = {anchor, other};
    for (int h = 0; h < 2; ++h) {
      hero_hand_record& r = pi->hand_records[h];
      r.entity = 0;
      r.anchor_point = r.hook_point = anchors[h];
      r.web_length = web_length;
    }
    const vector3d at(anchor.x + start_offset_x, anchor.y - web_length + 0.1f, anchor.z);
    rig->place(at, vector3d(0.0f, 0.0f, 1.0f));
    // The world's moved-entity pass, so the hero's own record of where he
    // is (which the web's attach measures from) follows him there.
    moved_entity_list_process();
    rig->standing_on_floor(false);
    pi->swing_hand = 0;
    pi->swing_hold() = 0;
    pi->state_id = hero_state_swing;
    // The swing button held: the hero lets go of his webs when it is let go.
    rig->hold(player_command_swing);
    state = rig->enter<plr_loco_swing_state>("swing", "swing_launch");
    if (state == nullptr) return false;
    physics = rig->hero->physical;
    physics->set_physics_enabled(true);
    physics->set_gravity_enabled(true);
    physics->set_velocity(vector3d(0.0f, 0.0f, 0.0f));
    rig->hero->entity->flags |= physics_active;
    rig->stick(1.0f, vector3d(1.0f, 0.0f, 0.0f));
    line = pi->get_web(0);
    // The first frames' one-off steps out of the measured frames.
    for (int i = 0; i < 4; ++i) {
      if (state->frame_advance(frame_time) != NO_EXIT) return false;
      pendulum_step();
    }
    return on_the_rope();
  }
  bool open_air() { return hang(open_anchors[0], open_anchors[1], 0.25f); }
  bool by_a_wall() {
    if (!hang(wall_anchor, vector3d(wall_anchor.x, wall_anchor.y, wall_anchor.z - 10.0f), -0.25f)) return false;
    remember_the_wall();
    return true;
  }

  // The physical interface's motion step of the hero, as the world's
  // physical frame runs it for each body.
  void pendulum_step() {
    entity_base* owner = rig->hero->entity;
    vector3d v;
    physics->get_velocity(v);
    matrix4x4 po_out = *owner->world_po;
    vector3d v_out = v;
    physics->driver->integrate(physics, frame_time, *owner->world_po, v, po_out, v_out);
    physics->driver->commit(physics, frame_time, po_out, v_out);
  }

  // The wall as the last contact left it: its normal and the hero's
  // distance from it, so the frame probes it (and finds it) again.
  void remember_the_wall() {
    hero_globals& g = hero_global_values();
    g.swing_wall_normal = wall_normal;
    g.swing_wall_distance = wall_face_x - hero_state::position(rig->hero->entity).x;
  }

  // One more frame: its probe of the remembered wall met it (a miss
  // forgets the wall).
  bool probe_finds_the_wall() {
    remember_the_wall();
    if (state->frame_advance(frame_time) != NO_EXIT) return false;
    const vector3d n = hero_global_values().swing_wall_normal;
    return n.x == wall_normal.x && n.y == wall_normal.y && n.z == wall_normal.z;
  }

  // On the web line's pendulum: at its length from the anchor (within the
  // step's slack), the line still swinging.
  bool on_the_rope() {
    if (line == nullptr || !line->swing_active() || physics->get_pendulum(2) != &line->anchor) return false;
    const vector3d at = hero_state::position(rig->hero->entity);
    const float d = v3_sub(at, line->anchor.get_anchor_position()).length();
    return std::fabs(d - line->anchor.length) < 0.05f;
  }

  entity_world_scope world;
  std::unique_ptr<hero_ground_test::ground_rig> rig;
  test_district place;
  bool in_region = false;
  plr_loco_swing_state* state = nullptr;
  physical_interface* physics = nullptr;
  web_line* line = nullptr;
};

scene& the_scene() {
  static scene s;
  return s;
}

// The swing's frames, the hero kept on the rope throughout.
template <bool by_wall>
void swing_frame(benchmark::State& st) {
  scene& s = the_scene();
  if (!(by_wall ? s.by_a_wall() : s.open_air())) {
    st.SkipWithError("the hero did not hang on the web");
    return;
  }
  for (auto _ : st) {
    if (by_wall) s.remember_the_wall();
    benchmark::DoNotOptimize(s.state->frame_advance(frame_time));
    s.pendulum_step();
  }
  if (!s.on_the_rope()) st.SkipWithError("the hero left the rope during the run");
  if (by_wall && !s.probe_finds_the_wall()) st.SkipWithError("the frame's probe no longer meets the wall");
}
BENCHMARK(swing_frame<false>)->Name("swing_frame/ruvade/open_air");
BENCHMARK(swing_frame<true>)->Name("swing_frame/ruvade/by_a_wall");

// The same hero's motion step alone.
template <bool by_wall>
void pendulum_step(benchmark::State& st) {
  scene& s = the_scene();
  if (!(by_wall ? s.by_a_wall() : s.open_air())) {
    st.SkipWithError("the hero did not hang on the web");
    return;
  }
  for (auto _ : st) {
    if (by_wall) s.remember_the_wall();
    s.pendulum_step();
    benchmark::ClobberMemory();
  }
  if (!s.on_the_rope()) st.SkipWithError("the hero left the rope during the run");
}
BENCHMARK(pendulum_step<false>)->Name("swing_frame/pendulum_step/open_air");
BENCHMARK(pendulum_step<true>)->Name("swing_frame/pendulum_step/by_a_wall");

// The hero's axis filter alone, as the swing's orientation asks it (a 0.3 s
// average of a direction fed a frame at a time): its three channels walked
// together against the three channels' own averages one after another.
struct fed_filter {
  fed_filter() {
    filter.clear();
    for (int k = 0; k < 3; ++k) filter.channels[k].place(rings[k]);
    filter.reset(vector3d(0.0f, 1.0f, 0.0f));
    for (int i = 0; i < 90; ++i) {
      const float t = static_cast<float>(i) * frame_time;
      filter.add_sample(frame_time, vector3d(std::sin(t), std::cos(t), 0.1f * t));
    }
  }
  axis_filter filter;
  alignas(4) unsigned char rings[3][averaging_channel::ring_bytes];
};

void axis_filter_together(benchmark::State& st) {
  fed_filter f;
  for (auto _ : st) {
    benchmark::DoNotOptimize(f.filter.raw_average(0.3f));
    benchmark::ClobberMemory();
  }
}
BENCHMARK(axis_filter_together)->Name("axis_filter_average/ruvade/window_0.3");

void axis_filter_one_by_one(benchmark::State& st) {
  fed_filter f;
  for (auto _ : st) {
    const averaging_channel* c = f.filter.channels;
    benchmark::DoNotOptimize(vector3d(c[0].average(0.3f), c[1].average(0.3f), c[2].average(0.3f)));
    benchmark::ClobberMemory();
  }
}
BENCHMARK(axis_filter_one_by_one)->Name("axis_filter_average/one_by_one/window_0.3");

}  // namespace

int main(int argc, char** argv) { return bench_ratio_interleaved_main(argc, argv, {"pendulum_step", "one_by_one"}); }
