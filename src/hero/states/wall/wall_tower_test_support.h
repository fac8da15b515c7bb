#pragma once
// The wall sprint's course for tests and the benchmark: the hero kit's arena
// block as a tower 30 high (its west face at x = 10, facing -x, from z = 10
// to z = 40), with a step standing out 0.5 from the west face, a wall
// standing out from it near its north end (an inner corner), and the block's
// south-west edge as an outer corner and its roof as the top, and a narrow
// pillar beside it for an enclosed corner. The hero runs
// in the kit's rig on the graph's "wall_sprint" node; the wall-sprint
// requests answer as a test sets them; the stick is pushed fully up the
// face until a test moves it, and what the exits leave behind is in the
// hero's interface.

#include <memory>
#include <set>
#include <string>
#include <vector>

#include "ai/names/state_exit_code.h"
#include "core/math/matrix4x4.h"
#include "entity/model/entity_test_support.h"
#include "fixtures/hero_kit/hero_kit.h"
#include "hero/interface/hero_globals.h"
#include "hero/player/quellan_dvx_player_interface.h"
#include "hero/states/air/hero_flight_test_support.h"
#include "hero/states/ground/hero_ground_test_support.h"
#include "hero/states/wall/hero_wall_sprint_services.h"
#include "hero/states/wall/plr_loco_wall_sprint_state.h"
#include "hero/states/wall/wall_sprint_inode.h"
#include "interfaces/standing_interface.h"
#include "physics/collision/queries/line_info.h"

namespace wall_tower_test {

using pi_t = quellan_dvx_player_interface;

// ---- the course ----
inline constexpr float west_face_x = 10.0f;
inline const vector3d west_normal{-1.0f, 0.0f, 0.0f};
inline constexpr float tower_top = 30.0f;
inline constexpr float south_face_z = 10.0f;
// The step: 0.5 out from the west face, its underside at y 15, over z 15..30.
inline constexpr float step_bottom = 15.0f;
inline constexpr float step_top = 15.5f;
inline const vector3d step_min{9.5f, step_bottom, 15.0f};
inline const vector3d step_max{10.0f, step_top, 30.0f};
// The inner wall: standing out 6 from the west face, its face toward -z at
// z = 36, the full height of the tower.
inline constexpr float inner_face_z = 36.0f;
inline const vector3d inner_min{4.0f, 0.0f, 36.0f};
inline const vector3d inner_max{10.0f, 30.0f, 38.0f};

// The pillar: a second, narrow tower 5 deep (x 10..15) away from the block,
// its west face also at x = 10. Looking over its top at speed, the search
// for the next face passes beyond it and meets its far face only on the
// way back out: an enclosed corner.
inline const vector3d pillar_min{10.0f, 0.0f, -40.0f};
inline const vector3d pillar_max{15.0f, 30.0f, -34.0f};
inline constexpr float pillar_z = -37.0f;

inline hero_arena_options tower_arena() {
  hero_arena_options o;
  o.enemy = false;
  o.prop = false;
  o.vehicle = false;
  o.extra_boxes = {{step_min, step_max}, {inner_min, inner_max}, {pillar_min, pillar_max}};
  return o;
}

// The kit's wall-sprint tuning for the course (the hero's data would bring
// its own).
inline void tune(hero_wall_sprint_block& b) {
  b.animation_speed = 10.0f;
  b.velocity = 20.0f;
  b.velocity_up = 15.0f;
  b.velocity_down = 30.0f;
  b.velocity_cap = 40.0f;
  b.accel_up = 4.0f;
  b.accel_down = 12.0f;
  b.accel_up_level = 2.0f;
  b.accel_down_level = 6.0f;
  b.infinite_velocity_factor = 3.0f;
  b.max_anim_rate = 2.0f;
  b.turn_rate_at_cap = 90.0f;
  b.turn_rate_at_rest = 360.0f;
  b.turn_penalty = 8.0f;
  b.min_speed = 5.0f;
  b.release_deceleration = 2.0f;
}

// ---- the services as a test sets them ----
struct sprint_answers {
  std::set<std::string> yes;
  std::vector<std::string> calls;

  bool says(const char* name) {
    calls.push_back(name);
    return yes.count(name) != 0;
  }
  bool called(const char* name) const {
    for (const std::string& c : calls)
      if (c == name) return true;
    return false;
  }
};
inline sprint_answers* answers = nullptr;

inline hero_world_services fake_services() {
  hero_world_services s = hero_world();
  s.is_dodge_requested = [](pi_t&, float) { return answers->says("dodge"); };
  return s;
}

struct installed_answers {
  installed_answers() : installed(hero_world, (answers = &state, fake_services())) {}
  ~installed_answers() { answers = nullptr; }
  sprint_answers state;
  scoped_install<hero_world_services> installed;
};

// The nodes the sprint's tests keep (the first is the sprint's).
inline std::vector<std::string> sprint_nodes() {
  return {"wall_sprint", "combat",      "wall_blocking", "crawl",       "wall_evade", "falling", "jump_launch",
          "standing",    "swing_launch", "wall_sprint_transition", "wall_grind"};
}

// A frame on a face: facing `forward`, up the face's normal, at `at`.
inline matrix4x4 frame_at(const vector3d& forward, const vector3d& normal, const vector3d& at) {
  matrix4x4 m;
  m.set_from_facing_up(forward, normal, at);
  return m;
}

// The sprint's tests: the tower rig, the hero's tuning, the stick, and the
// requests answering from `fakes->state`.
class tower_fixture : public entity_test::world_fixture {
 protected:
  void SetUp() override {
    world_fixture::SetUp();
    hero_ground_test::bind_rig_classes();
    fakes = std::make_unique<installed_answers>();
  }
  void TearDown() override {
    rig.reset();
    fakes.reset();
    reset_hero_globals();
    resource_handler_table_reset();
    world_fixture::TearDown();
  }

  // The rig on the tower, the hero's tuning set; false when it did not load.
  bool build(const std::vector<std::string>& nodes = sprint_nodes()) {
    rig = std::make_unique<hero_ground_test::ground_rig>(nodes, test_hero_options{}, hero_als_states(),
                                                         tower_arena());
    if (!rig->ok()) return false;
    tune(rig->hero->player->wall_sprint_block);
    rig->stick(1.0f, vector3d(0.0f, 1.0f, 0.0f));
    return inode() != nullptr;
  }
  wall_sprint_inode* inode() const { return find_wall_sprint_inode(rig->hero->entity); }
  pi_t& pi() const { return *rig->hero->player; }
  sprint_answers& said() const { return fakes->state; }
  // The requests named say yes, every other one no: the table's answers,
  // and the hero's own checks through their controls.
  void ask(const std::set<std::string>& yes) {
    said() = sprint_answers{};
    said().yes = yes;
    hero_flight_test::answer(*rig, yes);
  }

  // The attach surface: a point of a face and its normal.
  void attach_to(const vector3d& point, const vector3d& normal) {
    line_info l;
    l.start = vector3d_add_scaled(point, normal, 2.0f);
    l.end = vector3d_add_scaled(point, normal, -1.0f);
    l.set_hit(point, normal, 0);
    pi().set_wall_sprint_record(l);
  }
  // The hero at `at` facing `forward` on a face of normal `normal`.
  void pose(const vector3d& forward, const vector3d& normal, const vector3d& at) {
    rig->hero->entity->set_abs_po(frame_at(forward, normal, at));
  }
  // The sprint started on the west face at (10, y, z), running `forward`;
  // then, unless `as_placed`, the hero where the following keeps him (0.33
  // off the face) rather than where the start put him.
  plr_loco_wall_sprint_state* start_on_west(float y, float z, const vector3d& forward, bool as_placed = false) {
    const vector3d point(west_face_x, y, z);
    attach_to(point, west_normal);
    pose(forward, west_normal, vector3d_add_scaled(point, west_normal, 0.33f));
    pi().average_velocity = vector3d_scale(forward, 20.0f);
    plr_loco_wall_sprint_state* s = rig->enter<plr_loco_wall_sprint_state>("wall_sprint");
    if (!as_placed) pose(forward, west_normal, vector3d_add_scaled(point, west_normal, 0.33f));
    return s;
  }

  std::unique_ptr<installed_answers> fakes;
  std::unique_ptr<hero_ground_test::ground_rig> rig;
};

}  // namespace wall_tower_test
