#pragma once
// What the ground course's tests share: the first leg's graph nodes with a
// plain state standing in on the jump node, the course's places on the kit
// arena's open floor, and the recorded stick inputs the pilots play.

#include <cmath>
#include <new>
#include <string>
#include <vector>

#include "ai/framework/actor_core/ai_core.h"
#include "ai/framework/states/enhanced_state.h"
#include "ai/framework/states/bases/state_bases.h"
#include "ai/names/state_exit_code.h"
#include "core/math/vector3d.h"
#include "entity/actor/actor_services.h"
#include "hero/states/ground/hero_ground_test_support.h"
#include "hero/states/hero_state_support.h"
#include "interfaces/player/player_interface.h"

namespace hero_ground_course {

using hero_ground_test::ground_rig;

inline constexpr float frame_time = 1.0f / 30.0f;

// The first leg ends at the jump-off: a plain state stands in for the launch
// on the graph's jump node (bound over the launch state's own binding), so
// that the machine's follow-up of the jump-off can be seen. It announces the
// jump's hero state id and stays.
class jump_stand_in : public enhanced_state {
 public:
  void activate(state_machine* machine, const state_graph_node* node, const state_graph_node* previous,
                uint32_t argument) override {
    enhanced_state::activate(machine, node, previous, argument);
    announce_hero_state_id(get_actor(), hero_state_jump, false);
  }
  uint32_t frame_advance(float) override { return NO_EXIT; }
};

inline enhanced_state* make_jump_stand_in(void* at) { return ::new (at) jump_stand_in(); }

// The first leg's nodes: the ground, the run up the wall, the jump the run
// leaves by, and the wall sprint and its transition, whose follow-ups the
// standing state asks before it runs up a wall. With the wall sprint in the
// graph its start waits for the wall-sprint button, L1 (without it the
// standing state would set up a wall sprint onto any wall its probe
// reaches), which the pilot never presses: his R1 at the block runs him up
// it in the running grind.
inline const std::vector<std::string> first_leg_nodes = {"standing", "running_grind", "wall_sprint",
                                                         "wall_sprint_transition", "jump_launch"};

// The start on the arena's open floor, clear of the kerb, the pool and the
// block, whose face is at z = 10.
inline const vector3d start_at(25.0f, 1.0f, -2.0f);
inline constexpr float wall_z = 10.0f;

// The left stick pushed fully toward a world direction on the floor (the
// interface's frame has no camera: the stick reads in the world's axes).
inline input_frame toward(const vector3d& d) {
  const vector3d u = vector3d_unit(vector3d(d.x, 0.0f, d.z));
  input_frame f;
  f.dt = frame_time;
  f.axis(25, -u.z);  // stick y, up negative
  f.axis(26, u.x);
  return f;
}
inline input_frame rest() {
  input_frame f;
  f.dt = frame_time;
  return f;
}

inline float flat_distance(const vector3d& a, const vector3d& b) {
  return std::sqrt((a.x - b.x) * (a.x - b.x) + (a.z - b.z) * (a.z - b.z));
}

inline vector3d where(const ground_rig& rig) { return hero_state::position(rig.hero->entity); }
inline int32_t state_id(const ground_rig& rig) { return static_cast<int32_t>(rig.hero->player->state_id); }

// The AI's team answers for a fight in the arena, which has no team table:
// each core's team is its own, and fighters of different teams hate each
// other.
inline actor_ai_services teams_hating_each_other() {
  actor_ai_services a = actor_ai();
  a.team = [](const ai_core* core) { return core != nullptr ? core->team : 20u; };
  a.team_hates = [](uint32_t team, uint32_t other) { return team != other; };
  return a;
}

}  // namespace hero_ground_course
