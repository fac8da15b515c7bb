// The hero swinging on his web through the swing state's frames and the
// world's physical frame keeps the period of the ideal pendulum of the
// web's length under his physical interface's gravity.

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "ai/names/state_exit_code.h"
#include "entity/frame/moved_entity_list.h"
#include "entity/model/entity_math.h"
#include "entity/model/entity_test_support.h"
#include "hero/player/quellan_dvx_player_interface.h"
#include "hero/player_interface/webs/web_line.h"
#include "hero/states/ground/hero_ground_test_support.h"
#include "hero/states/hero_state_support.h"
#include "hero/states/swing/hero_swing_test_support.h"
#include "hero/states/swing/plr_loco_swing_state.h"
#include "interfaces/physical/physical_interface.h"
#include "interfaces/physical/physical_interface_frame.h"

namespace {

using hero_ground_test::ground_rig;
using namespace hero_swing_test;

class SwingPeriod : public swing_fixture {};

// A member of a region for the scope's life: gravity reaches only those.
struct in_a_region {
  explicit in_a_region(entity* e) : member(e) { entity_test::add_entity(&place, member); }
  ~in_a_region() { entity_test::remove_entity(&place, member); }
  test_district place;
  entity* member;
};

// Let go 4° off the vertical below the anchor, at rest, the hero crosses
// the vertical upward once a period. The swing's drag damps the swing but
// at these speeds does not measurably change its period; the step's own
// error at 30 frames a second is about a twentieth of a percent. After each
// physical frame the world's moved-entity pass runs, as in the game: the
// reel reads the hero's recorded position.
TEST_F(SwingPeriod, a_small_swing_keeps_the_period_of_the_ideal_pendulum) {
  // The reel's shortest rope (where the reel holds him at its length every
  // frame) and a longer one; the anchor is 20 high, the lowest point clear
  // of the floor.
  for (const float length : {12.0f, 18.0f}) {
    SCOPED_TRACE(testing::Message() << "length " << length);
    hero_arena_options quiet;  // nothing else in the physical frame
    quiet.enemy = quiet.prop = quiet.vehicle = false;
    ground_rig rig(all_nodes, {}, hero_als_states(), quiet);
    ASSERT_TRUE(rig.ok());
    in_a_region member(rig.hero->entity);
    plr_loco_swing_state* s = swing(rig, 0);
    ASSERT_NE(s, nullptr);
    web_line* line = rig.hero->player->get_web(0);
    ASSERT_TRUE(line != nullptr && line->swing_active());
    ASSERT_EQ(rig.hero->physical->get_pendulum(2), &line->anchor);

    const vector3d anchor = line->anchor.get_anchor_position();
    line->anchor.length = line->length_limit = length;
    const float start = 4.0f * 3.14159265f / 180.0f;
    rig.place(vector3d(anchor.x + length * std::sin(start), anchor.y - length * std::cos(start), anchor.z),
              vector3d(0.0f, 0.0f, 1.0f));
    moved_entity_list_process();  // the world's pass after a move
    physical_interface* physics = rig.hero->physical;
    physics->set_velocity(vector3d(0.0f, 0.0f, 0.0f));
    physics->set_physics_enabled(true);
    rig.hero->entity->flags |= 0x40;  // his physics active
    vector3d gravity;
    physics->get_gravity_acceleration(gravity);
    const float g = gravity.length();
    ASSERT_GT(g, 1.0f);
    const float ideal = 2.0f * 3.14159265f * std::sqrt(length / g);

    // Upward crossings of the vertical below the anchor, each placed between
    // its two frames; three whole periods from the first to the last.
    std::vector<double> crossings;
    float before = length * std::sin(start);
    double t = 0.0;
    const int frames = static_cast<int>(5.0f * ideal / frame_time) + 2;
    for (int i = 0; i < frames && crossings.size() < 4; ++i) {
      ASSERT_EQ(rig.frame(frame_time), NO_EXIT) << "frame " << i;
      physical_interface_frame_update(frame_time);
      moved_entity_list_process();
      const float x = hero_state::position(rig.hero->entity).x - anchor.x;
      if (before < 0.0f && x >= 0.0f) crossings.push_back(t + frame_time * (-before / (x - before)));
      before = x;
      t += frame_time;
    }
    ASSERT_EQ(crossings.size(), 4u) << "he swings";
    const double period = (crossings.back() - crossings.front()) / 3.0;
    EXPECT_NEAR(period / ideal, 1.0, 0.01) << "period " << period << " ideal " << ideal << " gravity " << g;
    const float off = vector3d_distance(hero_state::position(rig.hero->entity), anchor) - length;
    EXPECT_LT(std::fabs(off), 0.01f * length) << "on the rope";
  }
}

}  // namespace
