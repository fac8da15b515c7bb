/*
 * Drives the yoyo state one frame at a time on a small arena and reads the outcome from three
 * places: the exit code, the web line, and the pendulum registered with the physical interface.
 * The order is fixed: hang() places the hero and writes the probe's result, enter() activates the
 * state, which fastens the web to that result, and only then do frames run. The ceiling lies at
 * height 6 and the default hang at 2, so a fresh web is 4 long, and the lengths expected below
 * follow from that.
 */
#include "hero/states/swing/plr_loco_yoyo_state.h"

#include <gtest/gtest.h>

#include <cstddef>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "ai/actions/ai_action_processor.h"
#include "ai/framework/ai_framework_nodes.h"
#include "ai/names/state_exit_code.h"
#include "entity/actor/actor.h"
#include "entity/model/entity_test_support.h"
#include "hero/cameras/game_axis.h"
#include "hero/names/hero_names.h"
#include "hero/player_interface/controls/game_control.h"
#include "hero/player_interface/webs/web_line.h"
#include "hero/states/air/hero_flight_test_support.h"
#include "hero/interface/hero_world.h"
#include "hero/states/ground/hero_ground_test_support.h"
#include "hero/states/hero_state_support.h"
#include "interfaces/physical/physical_interface.h"
#include "physics/collision/queries/line_info.h"

namespace {

using hero_ground_test::ground_rig;
namespace layout = hero_arena_layout;

// At full stick the climb rate is 10, so one frame of this length changes the web by 10 x 0.1 = 1.
constexpr float frame_time = 0.1f;

// Adds a looping yoyo clip to the rig's usual animation states, so that the state's entry can
// complete: its entering byte is expected to drop once this animation plays.
std::vector<hero_als_state> yoyo_states() {
  std::vector<hero_als_state> states = hero_als_states();
  hero_als_state yoyo;
  yoyo.state = hero_anim_text(hero_anim::YoYo);
  yoyo.clip.name = "hero_yoyo";
  yoyo.clip.loops = true;
  states.push_back(yoyo);
  return states;
}

// The hero at the point, facing +z; his motion record (what the web's
// fastening reads his position from) as the world frame would leave it.
void put(ground_rig& rig, const vector3d& at, const vector3d& up = vector3d(0.0f, 1.0f, 0.0f)) {
  matrix4x4 m;
  m.set_from_facing_up(vector3d(0.0f, 0.0f, 1.0f), up, at);
  rig.hero->entity->set_abs_po(m);
  if (rig.hero->entity->extension != nullptr && rig.hero->entity->extension->motion != nullptr)
    rig.hero->entity->extension->motion->last_position = at;
}

// Rigs are locals of each test and are destroyed before TearDown, so the service override outlives
// every one of them.
class Yoyo : public entity_test::world_fixture {
 protected:
  void SetUp() override {
    world_fixture::SetUp();
    hero_ground_test::bind_rig_classes();
    hero_world_services s = hero_world();
    // The dodge request is answered with no on every frame, so a graph that routes the dodge can
    // be used without that exit cutting a test short. The cached can_dodge byte comes from the
    // node's routes and is still set.
    s.is_dodge_requested = [](quellan_dvx_player_interface&, float) { return false; };
    install = std::make_unique<scoped_install<hero_world_services>>(hero_world, s);
  }
  void TearDown() override {
    install.reset();
    resource_handler_table_reset();
    world_fixture::TearDown();
  }

  // The hero under the ceiling slab, `height` above the floor, the yoyo's
  // upward probe having met the slab's underside straight above him.
  std::unique_ptr<ground_rig> hang(const std::vector<std::string>& nodes, float height = 2.0f,
                                   bool target_found = true) {
    auto rig = std::make_unique<ground_rig>(nodes, test_hero_options{}, yoyo_states());
    // A rig that failed to build is handed back as it is, so callers check ok() before they touch
    // the hero.
    if (!rig->ok()) return rig;
    const vector3d at(layout::under_ceiling.x, height, layout::under_ceiling.z);
    put(*rig, at);
    // This points into the player's own record, which activation reads, so it has to be filled
    // before enter().
    line_info* target = rig->hero->player->get_jump_line_block();
    *target = line_info(at, vector3d(at.x, at.y + 85.0f, at.z));
    // Without this the line keeps its two ends but no hit, which is how a test gets an activation
    // with nothing to fasten to.
    if (target_found) target->set_hit(anchor(), vector3d(0.0f, -1.0f, 0.0f), 0);
    return rig;
  }
  static vector3d anchor() { return vector3d(layout::under_ceiling.x, layout::ceiling_height, layout::under_ceiling.z); }

  std::unique_ptr<scoped_install<hero_world_services>> install;
};

const std::vector<std::string> full_graph = {"yoyo", "standing", "jump_launch", "falling", "combat", "crawl",
                                             "air_evade"};

plr_loco_yoyo_state* enter(ground_rig& rig) { return rig.enter<plr_loco_yoyo_state>("yoyo"); }
// Hands count from zero, so index 1 is the second hand's line.
web_line* web(ground_rig& rig) { return rig.hero->player->get_web(1); }
void vertical_stick(ground_rig& rig, float y) { rig.hero->player->axis_controls[0]->stick[1] = y; }

TEST(YoyoRules, ExitBytesInOrderAndClimbRates) {
  EXPECT_EQ(offsetof(plr_loco_yoyo_state, can_attack), 64u);
  EXPECT_EQ(offsetof(plr_loco_yoyo_state, can_crawl), 65u);
  EXPECT_EQ(offsetof(plr_loco_yoyo_state, entering), 66u);
  EXPECT_EQ(offsetof(plr_loco_yoyo_state, can_dodge), 67u);
  // The square keeps the stick's sign: 0.5 x 0.5 x 10 = 2.5, and the same below zero.
  EXPECT_FLOAT_EQ(plr_loco_yoyo_state::climb_rate(0.5f), 2.5f);
  EXPECT_FLOAT_EQ(plr_loco_yoyo_state::climb_rate(-0.5f), -2.5f);
  // 0.00316 squared times 10 is about 0.0000999, just under the 0.0001 limit.
  EXPECT_LE(std::fabs(plr_loco_yoyo_state::climb_rate(0.00316f)), 0.0001f) << "too small to climb";
  EXPECT_FLOAT_EQ(plr_loco_yoyo_state::climb_anim_rate(-10.0f), 1.0f);
  // Half the full rate towards the anchor gives 0.4 + 0.6 x 0.5 = 0.7.
  EXPECT_FLOAT_EQ(plr_loco_yoyo_state::climb_anim_rate(-5.0f), 0.7f);
  EXPECT_FLOAT_EQ(plr_loco_yoyo_state::climb_anim_rate(5.0f), 1.0f);
}

TEST_F(Yoyo, ActivationHangsHimOnTheWebAndCachesTheRoutedExits) {
  struct row {
    std::vector<std::string> nodes;
    uint8_t attack, crawl, dodge;
  };
  const row rows[] = {{full_graph, 1, 1, 1}, {{"yoyo", "combat", "falling"}, 1, 0, 0}, {{"yoyo", "crawl"}, 0, 1, 0}};
  for (const row& r : rows) {
    SCOPED_TRACE(r.nodes.size());
    auto rig = hang(r.nodes);
    ASSERT_TRUE(rig->ok());
    plr_loco_yoyo_state* s = enter(*rig);
    ASSERT_NE(s, nullptr);
    EXPECT_EQ(s->can_attack, r.attack);
    EXPECT_EQ(s->can_crawl, r.crawl);
    EXPECT_EQ(s->can_dodge, r.dodge);
    // Still set straight after activation; it takes a frame to clear it.
    EXPECT_EQ(s->entering, 1);
    EXPECT_EQ(rig->hero->player->state_id, hero_state_yoyo);
    ASSERT_EQ(web(*rig)->state, web_line::attached);
    EXPECT_NEAR(vector3d_distance(web(*rig)->anchor.get_anchor_position(), anchor()), 0.0f, 1e-4f);
    EXPECT_NEAR(web(*rig)->length_limit, 4.0f, 1e-4f) << "as long as the way up";
    // Compared by address: the physical interface holds the web's own anchor, so a change to the
    // web's length acts on the swing directly.
    EXPECT_EQ(rig->hero->physical->get_pendulum(3), &web(*rig)->anchor);
    EXPECT_FLOAT_EQ(rig->hero->physical->drag_coefficient, 0.0035f);
  }
}

// The web's pendulum is what holds him once the hang begins (his standing
// is no longer managed): it has to be live, or the motion step lets him fall
// through the floor.
TEST_F(Yoyo, TheWebsPendulumHoldsHimAtTheWebsLength) {
  auto rig = hang(full_graph);
  ASSERT_TRUE(rig->ok());
  ASSERT_NE(enter(*rig), nullptr);
  pendulum* p = rig->hero->physical->get_pendulum(3);
  ASSERT_EQ(p, &web(*rig)->anchor);
  EXPECT_NE(p->active, 0);
  // A step that would carry him 3 below where he hangs ends on the web's
  // sphere round the anchor.
  vector3d next(layout::under_ceiling.x, 2.0f - 3.0f, layout::under_ceiling.z);
  // The point is corrected in place. It starts at y = -1, 7 below the anchor, and is drawn back to
  // 4 below it, at y = 2.
  rig->hero->physical->apply_pendulums(next);
  EXPECT_NEAR(vector3d_distance(next, anchor()), 4.0f, 1e-4f);
}

TEST_F(Yoyo, ClimbingByTheStick) {
  struct row {
    float stick;
    float length;   // the web's length after one frame
    uint32_t exit;
  };
  // The first stick gives 0.003 squared x 10 = 0.00009, too little to climb. Full stick down would
  // lengthen the web from 4 to 5, but the floor stops it at 6 - 1.5 = 4.5.
  const row rows[] = {
      {0.003f, 4.0f, NO_EXIT},           // below the climb threshold
      {-1.0f, 3.0f, NO_EXIT},            // up 10 x dt toward the anchor
      {1.0f, 4.5f, EXIT_WITH_LAND},      // down into the floor: to 1.5 above it, then the landing
  };
  for (const row& r : rows) {
    SCOPED_TRACE(r.stick);
    auto rig = hang(full_graph);
    ASSERT_TRUE(rig->ok());
    plr_loco_yoyo_state* s = enter(*rig);
    ASSERT_NE(s, nullptr);
    // One frame with the stick at rest gets the entry over, so the next frame's change in length
    // is the climb's alone.
    EXPECT_EQ(rig->frame(frame_time), NO_EXIT);
    EXPECT_EQ(s->entering, 0) << "the yoyo animation plays";
    vertical_stick(*rig, r.stick);
    EXPECT_EQ(rig->frame(frame_time), r.exit);
    EXPECT_NEAR(web(*rig)->length_limit, r.length, 1e-4f);
  }
}

TEST_F(Yoyo, AJumpNobodyRoutesOnlyDropsTheCharge) {
  // Neither the jump nor the fall is routed here, so the state has no way out for the press.
  auto rig = hang({"yoyo", "combat"});
  ASSERT_TRUE(rig->ok());
  ASSERT_NE(enter(*rig), nullptr);
  // A charge other than zero, so that the zero read after the frame shows it was dropped.
  rig->hero->player->jump_charge = 0.7f;
  hero_flight_test::open_jump(*rig);
  EXPECT_EQ(rig->frame(frame_time), NO_EXIT);
  EXPECT_FLOAT_EQ(rig->hero->player->jump_charge, 0.0f);

  auto routed = hang({"yoyo", "falling"});
  ASSERT_TRUE(routed->ok());
  ASSERT_NE(enter(*routed), nullptr);
  hero_flight_test::open_jump(*routed);
  EXPECT_EQ(routed->frame(frame_time), EXIT_WITH_FALL) << "the fall when the jump is not routed";
}

TEST_F(Yoyo, NoAnimationVectorsWhileTheRangedSwitchRuns) {
  auto rig = hang(full_graph);
  ASSERT_TRUE(rig->ok());
  ASSERT_NE(enter(*rig), nullptr);
  rig->frame(frame_time);
  // Created after the first frame, so it records the vectors of settled hanging and not those of
  // the entry.
  als_recorder rec(rig->hero->als);
  rig->frame(frame_time);
  vector3d up;
  ASSERT_TRUE(rec.last_vector(als_param_id::DESIRED_UP_VECTOR, &up)) << "aimed while idle";
  EXPECT_NEAR(up.y, 1.0f, 1e-4f) << "toward the anchor";

  // A switch in range and RANGED_INTERACT pressed.
  std::optional<hero_flight_test::switch_in_range> switch_far(std::in_place, *rig);
  EXPECT_EQ(rig->frame(frame_time), NO_EXIT);
  ai_action_processor_inode* p = ai_action_processor_of(rig->hero->ai);
  ASSERT_NE(p, nullptr);
  ASSERT_TRUE(p->is_busy()) << "the ranged hit switch was queued";
  // The switch is withdrawn before the next frame; the action already queued is what keeps the
  // processor busy.
  switch_far.reset();
  // Forgets the vectors of the idle frames, otherwise the two checks below would find those.
  rec.clear();
  rig->frame(frame_time);
  EXPECT_FALSE(rec.last_vector(als_param_id::DESIRED_UP_VECTOR, &up));
  EXPECT_FALSE(rec.last_vector(als_param_id::DESIRED_FORWARD_VECTOR, &up));
}

TEST_F(Yoyo, AShortWebIsLengthenedAndAtTheAnchorHisUpAxisServes) {
  auto rig = hang(full_graph);
  ASSERT_TRUE(rig->ok());
  ASSERT_NE(enter(*rig), nullptr);
  rig->frame(frame_time);
  web(*rig)->length_limit = 0.1f;
  // Tilted, so that his up axis is not the way up.
  put(*rig, anchor(), vector3d(1.0f, 1.0f, 0.0f));
  als_recorder rec(rig->hero->als);
  // With no time passing the climb adds nothing, so the step from 0.1 to 0.25 comes from the
  // minimum length alone.
  rig->frame(0.0f);
  EXPECT_FLOAT_EQ(web(*rig)->length_limit, 0.25f);
  EXPECT_FLOAT_EQ(web(*rig)->anchor.length, 0.25f);
  vector3d up;
  ASSERT_TRUE(rec.last_vector(als_param_id::DESIRED_UP_VECTOR, &up));
  // At the anchor itself there is no direction towards it, so his own up axis is used: (1, 1, 0)
  // normalised is 0.7071 in x and y.
  EXPECT_NEAR(up.x, 0.70710678f, 1e-4f);
  EXPECT_NEAR(up.y, 0.70710678f, 1e-4f);
}

TEST_F(Yoyo, WithoutAWebTargetHeFallsOrHangsFromNothing) {
  auto rig = hang(full_graph, 2.0f, false);
  ASSERT_TRUE(rig->ok());
  ASSERT_NE(enter(*rig), nullptr);
  EXPECT_EQ(rig->hero->physical->get_pendulum(3), nullptr);
  EXPECT_EQ(rig->frame(frame_time), EXIT_WITH_FALL);

  // With no fall routed he stays in the state, frame after frame, with no pendulum holding him.
  auto unrouted = hang({"yoyo", "combat"}, 2.0f, false);
  ASSERT_TRUE(unrouted->ok());
  ASSERT_NE(enter(*unrouted), nullptr);
  EXPECT_EQ(unrouted->frame(frame_time), NO_EXIT);
  EXPECT_EQ(unrouted->hero->physical->get_pendulum(3), nullptr);
}

TEST_F(Yoyo, SnappingTheWebPullsHimTowardTheAnchor) {
  auto rig = hang(full_graph);
  ASSERT_TRUE(rig->ok());
  ASSERT_NE(enter(*rig), nullptr);
  rig->frame(frame_time);
  // A push reaches only a body in a region of the world.
  test_district place;
  entity_test::add_entity(&place, rig->hero->entity);
  physical_interface* ph = rig->hero->physical;
  ph->set_velocity(vector3d(0.0f, 0.0f, 0.0f));
  // Velocity and pending change are both cleared, so their sum afterwards is the pull alone,
  // whether or not it has been applied yet.
  ph->pending_velocity_change = vector3d(0.0f, 0.0f, 0.0f);
  rig->press(player_command_swing_boost);
  rig->frame(0.0f);
  vector3d v;
  ph->get_velocity(v);
  EXPECT_NEAR(v.y + ph->pending_velocity_change.y, 20.0f, 1e-3f) << "a pull of 20 up the web";
  EXPECT_NEAR(v.x + ph->pending_velocity_change.x, 0.0f, 1e-4f);

  // The command stays pressed and only gains the disabled flag, so the flag alone accounts for the
  // missing pull.
  rig->command(player_command_swing_boost).flags |= game_control::flag_disabled;
  ph->set_velocity(vector3d(0.0f, 0.0f, 0.0f));
  ph->pending_velocity_change = vector3d(0.0f, 0.0f, 0.0f);
  rig->frame(0.0f);
  ph->get_velocity(v);
  EXPECT_NEAR(v.y + ph->pending_velocity_change.y, 0.0f, 1e-4f) << "a disabled command pulls nothing";
  // The district is declared after the rig and so is destroyed first; the entity has to be out of
  // it by then.
  entity_test::remove_entity(&place, rig->hero->entity);
}

TEST_F(Yoyo, DeactivationLetsTheWebGo) {
  auto rig = hang(full_graph);
  ASSERT_TRUE(rig->ok());
  ASSERT_NE(enter(*rig), nullptr);
  rig->frame(frame_time);
  rig->leave();
  EXPECT_EQ(rig->hero->physical->get_pendulum(3), nullptr);
  EXPECT_FLOAT_EQ(rig->hero->physical->drag_coefficient, 0.0f);
  EXPECT_NE(web(*rig)->state, web_line::attached);
  // The hang takes his standing out of management, and leaving has to give it back for the states
  // that follow.
  EXPECT_NE(rig->hero->standing->flags & standing_interface::flag_allow_manage, 0u);
}

}  // namespace
