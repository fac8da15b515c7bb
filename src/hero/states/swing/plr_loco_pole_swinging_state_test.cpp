/*
 * Checks the pole swing state against a rig hero hung on horizontal bars, upright posts and an
 * empty pole record. A test places the hero, writes the pole and tunables into his player
 * interface and then enters the state, because activation derives the pivot, axes and starting
 * spin from them. After that it either runs whole frames with button and stick input, or sets the
 * state's public fields and calls a single method to isolate one rule. Results are read from the
 * state, the shared tunables record, the hero's physics and a recorder on his animation. The
 * fixture diverts quest events into a list so that their order can be checked too.
 */
#include "hero/states/swing/plr_loco_pole_swinging_state.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <memory>
#include <string>
#include <vector>

#include "interfaces/base/quest_event_sink.h"
#include "ai/locomotion/als_inode.h"
#include "ai/names/state_exit_code.h"
#include "core/math/scalar/fast_math.h"
#include "entity/model/entity_test_support.h"
#include "fixtures/hero_kit/anims/als_recorder.h"
#include "hero/interface/hero_world.h"
#include "hero/names/hero_names.h"
#include "hero/states/ground/hero_ground_test_support.h"
#include "hero/states/hero_state_support.h"
#include "hero/traversal/anchor_test_support.h"

namespace {

using hero_ground_test::ground_rig;

// A tenth of a second makes a frame's decay easy to work out: the spin-down takes a tenth of the
// rate, so 4 becomes 3.6.
constexpr float frame_time = 0.1f;
const vector3d world_up(0.0f, 1.0f, 0.0f);

struct quest_call {
  int32_t type;
  std::string name;
  uint32_t entity;
};
// The replacement quest callback captures nothing, so it reaches the running test's list through
// this pointer. It is null outside SetUp and TearDown, and the callback does not check it.
std::vector<quest_call>* quest_log = nullptr;

class PoleSwinging : public entity_test::world_fixture {
 protected:
  void SetUp() override {
    world_fixture::SetUp();
    hero_ground_test::bind_rig_classes();
    quest_log = &quests;
    // Starts from a copy of the current services, so the entries not replaced below keep their
    // behaviour.
    quest_event_sink_services s = quest_event_sink();
    s.quest_entity_event = [](int32_t type, const char* name, uint32_t entity) {
      quest_log->push_back({type, name != nullptr ? name : "", entity});
    };
    install = std::make_unique<scoped_install<quest_event_sink_services>>(quest_event_sink, s);
  }
  void TearDown() override {
    // The diverted sink goes before the pointer is cleared; the other way round, an event in
    // between would be written through null.
    install.reset();
    quest_log = nullptr;
    resource_handler_table_reset();
    world_fixture::TearDown();
  }
  std::vector<quest_call> quests;
  std::unique_ptr<scoped_install<quest_event_sink_services>> install;
  anchor_test::entities made;
};

// The kit's states with the pole's clip; `turn_around` sets its
// "allow_turn_around".
std::vector<hero_als_state> pole_states(bool turn_around = false) {
  // The clip runs one second and loops, so the swing can outlast it. The turn-around value is
  // added just when asked for; without it the state has to treat a turn-around as not allowed.
  std::vector<hero_als_state> states = hero_als_states();
  hero_clip c;
  c.name = "hero_pole_swing";
  c.length = 1.0f;
  c.loops = true;
  if (turn_around) c.values.push_back({"allow_turn_around", 1.0f, true});
  states.push_back({hero_anim_text(hero_anim::Pole_Swing), c});
  return states;
}

std::vector<std::string> pole_nodes() { return {"pole_swinging", "jump_launch", "falling"}; }

// Stands in for the pole search by writing its record directly. It has to run before grab, since
// activation reads the record. A null pole gives handle 0, the record without an entity.
void use_pole(ground_rig& rig, const entity_base* pole) {
  rig.hero->player->pole_swing().pole = pole != nullptr ? pole->handle : 0;
  rig.hero->player->pole_swing().pole_owner = 0;
}

// A reference to the live record that the state itself reads and writes, so a test can both set
// tunables and watch current_spin_rate. The lookup gives null for a hero without the block, and
// that is not checked here.
pole_swing_params& params(ground_rig& rig) { return *pole_swing_params_of(rig.hero->player); }

// Entering runs the activation, which overwrites current_spin_rate and takes the velocity away.
// Position, velocity and divisor therefore have to be set before this call, and a chosen current
// rate after it.
plr_loco_pole_swinging_state* grab(ground_rig& rig) {
  return rig.enter<plr_loco_pole_swinging_state>("pole_swinging");
}

vector3d facing(ground_rig& rig) { return hero_state::row(rig.hero->entity, 2); }
vector3d where(ground_rig& rig) { return hero_state::position(rig.hero->entity); }

bool finite(const vector3d& v) { return std::isfinite(v.x) && std::isfinite(v.y) && std::isfinite(v.z); }

TEST_F(PoleSwinging, TheArrivalSpeedSetsTheStartingSpinRate) {
  struct row {
    float speed, divisor, rate;
  };
  // Rate is speed over divisor, held to 1 to 4: 5 / 2 gives 2.5, 30 / 2 gives 15 and is cut to 4,
  // 0 / 2 is raised to 1. A zero or negative divisor gives 1 without dividing.
  const row rows[] = {
      {0.0f, 2.0f, 1.0f},   // still: the slowest spin
      {5.0f, 2.0f, 2.5f},
      {8.0f, 2.0f, 4.0f},   // four times the divisor
      {30.0f, 2.0f, 4.0f},
      {5.0f, 0.0f, 1.0f},   // no divisor to measure by
      {5.0f, -1.0f, 1.0f},
  };
  line_anchor* bar = made.line_at({-2, 3, 5}, {2, 3, 5});
  for (const row& r : rows) {
    SCOPED_TRACE(testing::Message() << r.speed << " / " << r.divisor);
    EXPECT_FLOAT_EQ(plr_loco_pole_swinging_state::starting_spin_rate(r.speed, r.divisor), r.rate);
    ground_rig rig(pole_nodes(), {}, pole_states());
    ASSERT_TRUE(rig.ok());
    rig.place(vector3d(0.0f, 1.0f, 4.5f), vector3d(0.0f, 0.0f, 1.0f));
    use_pole(rig, bar);
    params(rig).spin_divisor = r.divisor;
    rig.hero->physical->set_velocity(vector3d(0.0f, 0.0f, r.speed));
    ASSERT_NE(grab(rig), nullptr);
    EXPECT_FLOAT_EQ(params(rig).current_spin_rate, r.rate);
    // The first frame's spin-down, played at that rate.
    rig.hold(player_command_pole_swing_attach);
    ASSERT_EQ(rig.frame(frame_time), NO_EXIT);
    // The spin-down multiplies the rate by 1 - dt and stops at the least rate: 2.5 becomes 2.25, 4
    // becomes 3.6, and 1 would become 0.9 but stays 1.
    const float spun = std::max(1.0f, r.rate * (1.0f - frame_time));
    EXPECT_FLOAT_EQ(params(rig).current_spin_rate, spun);
    EXPECT_FLOAT_EQ(rig.hero->als->get_anim_rate(0), spun);
  }
}

TEST_F(PoleSwinging, AHorizontalBarTurnsHimToTheSwingOnTheSideHeMoved) {
  line_anchor* bar = made.line_at({-2, 3, 5}, {2, 3, 5});
  for (float along : {1.0f, -1.0f}) {
    SCOPED_TRACE(along);
    // The list belongs to the fixture and outlives a pass of the loop, so it is emptied to keep
    // the count of two events per grab.
    quests.clear();
    ground_rig rig(pole_nodes(), {}, pole_states());
    ASSERT_TRUE(rig.ok());
    // He faces along the bar, so his facing favours neither side of it. The sign of his velocity
    // alone has to decide which way he swings.
    rig.place(vector3d(0.0f, 1.0f, 4.5f), vector3d(1.0f, 0.0f, 0.0f));
    use_pole(rig, bar);
    params(rig).spin_divisor = 2.0f;
    rig.hero->physical->set_velocity(vector3d(0.0f, 0.0f, 4.0f * along));
    // Gravity is turned on explicitly, so that finding it off after the grab and on again after
    // leaving proves both switches.
    rig.hero->physical->set_gravity_enabled(true);
    // The recorder has to be in place before the grab, because the animation request and the
    // orientation are sent during activation.
    als_recorder rec(rig.hero->als);
    plr_loco_pole_swinging_state* s = grab(rig);
    ASSERT_NE(s, nullptr);
    EXPECT_NEAR(s->swing_axis.z, along, 1e-6f);
    EXPECT_NEAR(s->forward_launch.z, along, 1e-6f);
    EXPECT_NEAR(s->backward_launch.z, -along, 1e-6f);
    EXPECT_NEAR(facing(rig).z, along, 1e-5f) << "hanging facing the swing";
    EXPECT_EQ(s->grip_side, 0.0f);
    EXPECT_EQ(s->vertical_pole, 0);
    EXPECT_EQ(s->pole_entity, bar->handle);
    EXPECT_NE(bar->flags2 & 0x4000u, 0u) << "the pole is in use";
    // A horizontal pole sends 22 and then 21; an upright one sends 23 in place of 22. The order is
    // part of what is checked.
    ASSERT_EQ(quests.size(), 2u);
    EXPECT_EQ(quests[0].type, 22);
    EXPECT_EQ(quests[1].type, 21);
    EXPECT_EQ(quests[0].entity, bar->handle);
    EXPECT_EQ(quests[0].name, "");
    EXPECT_EQ(rig.hero->player->state_id, hero_state_pole_swinging);
    EXPECT_EQ(rig.hero->physical->flags & physical_interface::flag_gravity, 0u);
    vector3d v;
    rig.hero->physical->get_velocity(v);
    EXPECT_EQ(v.length(), 0.0f);
    ASSERT_EQ(rec.requests_of("Pole_Swing").size(), 1u);
    float orientation = -1.0f;
    ASSERT_TRUE(rec.last_float(als_param_id::POLE_SWING_ORIENTATION, &orientation));
    EXPECT_EQ(orientation, 0.0f);
    rig.leave();
    EXPECT_EQ(bar->flags2 & 0x4000u, 0u) << "given back";
    EXPECT_NE(rig.hero->physical->flags & physical_interface::flag_gravity, 0u);
  }
}

TEST_F(PoleSwinging, AVerticalPostIsGrippedWithTheHandOnItsSide) {
  line_anchor* post = made.line_at({0, 0, 5}, {0, 4, 5});
  struct row {
    float x;  // where he stands beside the post, facing +z
    float grip;
  };
  // Facing +z, his right is +x. At x = -0.5 the post is on his right and he takes it with the
  // right hand (1); at 0.5 it is on his left (2).
  for (const row& r : {row{-0.5f, 1.0f}, row{0.5f, 2.0f}}) {
    SCOPED_TRACE(r.x);
    quests.clear();
    ground_rig rig(pole_nodes(), {}, pole_states());
    ASSERT_TRUE(rig.ok());
    rig.place(vector3d(r.x, 1.0f, 5.0f), vector3d(0.0f, 0.0f, 1.0f));
    use_pole(rig, post);
    plr_loco_pole_swinging_state* s = grab(rig);
    ASSERT_NE(s, nullptr);
    EXPECT_EQ(s->vertical_pole, 1);
    EXPECT_EQ(s->grip_side, r.grip);
    EXPECT_NEAR(s->pole_inclination, half_pi, 1e-4f);
    ASSERT_EQ(quests.size(), 2u);
    EXPECT_EQ(quests[0].type, 23);
    EXPECT_EQ(quests[1].type, 21);
  }
}

TEST_F(PoleSwinging, ARecordWithoutAnEntitySwingsOnItsEndPoints) {
  ground_rig rig(pole_nodes(), {}, pole_states());
  ASSERT_TRUE(rig.ok());
  rig.place(vector3d(0.0f, 1.0f, 0.0f), vector3d(0.0f, 0.0f, 1.0f));
  // With no entity the end points coincide, so the pole has no direction to normalize. The frames
  // below check that no infinity or NaN gets from there into his position or facing.
  use_pole(rig, nullptr);
  rig.hold(player_command_pole_swing_attach);
  plr_loco_pole_swinging_state* s = grab(rig);
  ASSERT_NE(s, nullptr);
  EXPECT_EQ(s->pole_entity, 0u) << "nothing marked";
  EXPECT_EQ(s->vertical_pole, 0);
  EXPECT_EQ(s->pole_inclination, 0.0f);
  ASSERT_EQ(quests.size(), 2u);
  EXPECT_EQ(quests[0].type, 22);
  EXPECT_EQ(quests[0].entity, 0u);
  EXPECT_NEAR(s->swing_axis.length(), 1.0f, 1e-5f) << "his own forward stands in for the axis";
  for (int i = 0; i < 3; ++i) ASSERT_EQ(rig.frame(frame_time), NO_EXIT);
  EXPECT_TRUE(finite(where(rig)));
  EXPECT_TRUE(finite(facing(rig)));
  // The hand was brought onto the (zero-length) pole at the origin.
  vector3d hand;
  ASSERT_TRUE(rig.hero->entity->get_member_abs_position(rig.hero->member("BIP01 PROP R HAND"), hand));
  EXPECT_NEAR(hand.length(), 0.0f, 1e-4f);
}

TEST_F(PoleSwinging, EachFrameCountsAtMostAQuarterTurn) {
  // His hand is carried round the bar by `step` degrees a frame, so his
  // body turns by as much about the pivot; the count takes the acute angle
  // between the two lines, never more than a quarter a frame.
  struct row {
    float step;
    int frames;  // to the first full turn (the first frame does not move him)
  };
  // A real turn would take 8.2, 4.6 and 3.3 frames.
  const row rows[] = {{50.0f, 9}, {100.0f, 6}, {155.0f, 16}};
  line_anchor* bar = made.line_at({-2, 3, 5}, {2, 3, 5});
  for (const row& r : rows) {
    SCOPED_TRACE(r.step);
    ground_rig rig(pole_nodes(), {}, pole_states());
    ASSERT_TRUE(rig.ok());
    // The hand straight above (and before) him, on the bar from the start.
    const vector3d bind = rig.hero->bind_position("BIP01 PROP R HAND");
    // The sideways part is dropped so that the offset lies in the plane at right angles to the
    // bar, where the rotation below takes place.
    const vector3d h(0.0f, bind.y, bind.z);
    rig.place(vector3d(0.0f, 3.0f - h.y, 5.0f - h.z), vector3d(0.0f, 0.0f, 1.0f));
    use_pole(rig, bar);
    rig.hold(player_command_pole_swing_attach);
    plr_loco_pole_swinging_state* s = grab(rig);
    ASSERT_NE(s, nullptr);
    ASSERT_NEAR(facing(rig).z, 1.0f, 1e-5f);
    const int16_t hand = rig.hero->member("BIP01 PROP R HAND");
    int turned = 0;
    // The limit of 40 ends a count that never completes; turned then stays 0 and the comparison
    // after the loop fails.
    for (int frame = 1; frame <= 40 && turned == 0; ++frame) {
      // Frame 1 gives angle zero, so the hand starts where the grab left it and the first frame
      // sets the line that later ones are measured against.
      const float a = r.step * static_cast<float>(frame - 1) * 3.14159265f / 180.0f;
      const vector3d offset(0.0f, h.y * std::cos(a) - h.z * std::sin(a), h.y * std::sin(a) + h.z * std::cos(a));
      // His position is read afresh each time, because the state moves him during the frame to
      // bring the hand back to the bar. The offset must start from where he is now.
      ASSERT_TRUE(rig.hero->entity->set_member_abs_position(hand, vector3d_add(where(rig), offset)));
      ASSERT_EQ(rig.frame(frame_time), NO_EXIT);
      if (s->total_turns >= 1.0f) turned = frame;
    }
    EXPECT_EQ(turned, r.frames);
  }
}

TEST_F(PoleSwinging, TheReleaseWindowWidensWithTheSpinAndWrapsRoundZero) {
  using S = plr_loco_pole_swinging_state;
  const float deg = 3.14159265f / 180.0f;
  struct row {
    const char* name;
    float angle, release, rate;
    bool inside;
  };
  // The rows fit a half-width that grows evenly from 15 degrees at rate 1 to 90 at rate 4, which
  // makes 52.5 at rate 2.5: 52 is in, 54 is out. Round release angle 0 at the slowest rate, the
  // window runs from 345 through 0 to 15, so its start is greater than its end and a plain
  // between-test would fail.
  const row rows[] = {
      {"up, 14 past, slowest", half_pi + 14 * deg, half_pi, 1.0f, true},
      {"up, 16 past, slowest", half_pi + 16 * deg, half_pi, 1.0f, false},
      {"up, 16 short, slowest", half_pi - 16 * deg, half_pi, 1.0f, false},
      {"up, 80 past, fastest", half_pi + 80 * deg, half_pi, 4.0f, true},
      {"up, 52 past, half way", half_pi + 52 * deg, half_pi, 2.5f, true},
      {"up, 54 past, half way", half_pi + 54 * deg, half_pi, 2.5f, false},
      {"forward, just before 2 pi", two_pi - 10 * deg, 0.0f, 1.0f, true},
      {"forward, just after 0", 10 * deg, 0.0f, 1.0f, true},
      {"forward, 20 after 0", 20 * deg, 0.0f, 1.0f, false},
      {"back, on the far side", pi + 10 * deg, pi, 1.0f, true},
  };
  for (const row& r : rows) EXPECT_EQ(S::in_release_window(r.angle, r.release, r.rate), r.inside) << r.name;
}

TEST_F(PoleSwinging, TheStickPicksTheLaunchAndTheWindowTheMoment) {
  line_anchor* bar = made.line_at({-2, 3, 5}, {2, 3, 5});
  ground_rig rig(pole_nodes(), {}, pole_states());
  ASSERT_TRUE(rig.ok());
  const vector3d h = rig.hero->bind_position("BIP01 PROP R HAND");
  // Puts the bind-pose hand exactly on the bar at (0, 3, 5), so he hangs close to angle 0, inside
  // the forward window and outside the other two.
  rig.place(vector3d(-h.x, 3.0f - h.y, 5.0f - h.z), vector3d(0.0f, 0.0f, 1.0f));
  use_pole(rig, bar);
  // Spin 2 at the start, 1.18 when he lets go: above the medium threshold.
  params(rig) = pole_swing_params{2.0f, 0.5f, 0.5f, 0.5f, 3.0f, 0.9f, 1.0f, 0.4f, 0.0f};
  // Speed 4 over divisor 2 starts the spin at 2, replacing the 0 in the record. Five frames at
  // nine tenths each leave 2 * 0.59 = 1.18, over the medium threshold of 1 and under the fast one
  // of 3. Adding or removing a frame below changes this number.
  rig.hero->physical->set_velocity(vector3d(0.0f, 0.0f, 4.0f));
  rig.hold(player_command_pole_swing_attach);
  plr_loco_pole_swinging_state* s = grab(rig);
  ASSERT_NE(s, nullptr);
  ASSERT_EQ(rig.frame(frame_time), NO_EXIT);
  EXPECT_EQ(s->release_requested, 0);
  // Let go with the stick at rest: straight up, a quarter turn on; he hangs
  // at the bottom, so he waits.
  rig.release(player_command_pole_swing_attach);
  rig.stick(0.0f, vector3d(0.0f, 0.0f, 1.0f));
  EXPECT_EQ(rig.frame(frame_time), NO_EXIT);
  EXPECT_EQ(s->release_requested, 1);
  EXPECT_EQ(s->launch_kind, 1);
  EXPECT_FLOAT_EQ(s->release_angle, half_pi);
  EXPECT_LT(std::min(s->current_angle, two_pi - s->current_angle), 0.05f) << "hanging at the bottom";
  // Pressing again does not take the request back; the stick pulled back
  // picks the backward launch, still out of its window at the bottom.
  rig.hold(player_command_pole_swing_attach);
  EXPECT_EQ(rig.frame(frame_time), NO_EXIT);
  EXPECT_EQ(s->release_requested, 1);
  rig.release(player_command_pole_swing_attach);
  rig.stick(1.0f, vector3d(0.0f, 0.0f, -1.0f));
  EXPECT_EQ(rig.frame(frame_time), NO_EXIT);
  EXPECT_EQ(s->launch_kind, 2);
  EXPECT_FLOAT_EQ(s->release_angle, pi);
  // Pushed forward: the forward launch, whose window holds the bottom.
  rig.stick(1.0f, vector3d(0.0f, 0.0f, 1.0f));
  EXPECT_EQ(rig.frame(frame_time), EXIT_WITH_JUMP);
  EXPECT_EQ(s->launch_kind, 0);
  vector3d v;
  rig.hero->physical->get_velocity(v);
  // The launch direction is turned by his angle about the pole, which may be slightly off zero
  // here, hence the wide tolerance.
  EXPECT_NEAR(v.z, 1.0f, 0.05f) << "along the swing";
  EXPECT_NEAR(facing(rig).z, 1.0f, 0.05f);
  const quellan_dvx_player_interface& p = *rig.hero->player;
  // The charge fraction is laid between the shortest and longest charge time, so 0.4 means four
  // tenths of the way from one to the other.
  EXPECT_FLOAT_EQ(p.jump_charge, p.jump_min_charge_time + (p.jump_max_charge_time - p.jump_min_charge_time) * 0.4f)
      << "the medium charge";
}

TEST_F(PoleSwinging, AFullTurnLetsHimGoAtOnceOnAnyPole) {
  line_anchor* bar = made.line_at({-2, 3, 5}, {2, 3, 5});
  line_anchor* post = made.line_at({0, 0, 5}, {0, 4, 5});
  for (line_anchor* pole : {bar, post}) {
    ground_rig rig(pole_nodes(), {}, pole_states());
    ASSERT_TRUE(rig.ok());
    rig.place(vector3d(0.5f, 1.0f, 4.5f), vector3d(0.0f, 0.0f, 1.0f));
    use_pole(rig, pole);
    plr_loco_pole_swinging_state* s = grab(rig);
    ASSERT_NE(s, nullptr);
    // Both grounds for refusing are set up: the launch points against his facing, and 2 radians
    // (about 115 degrees) is far from release angle 0. The answer can then change through
    // full_turn_done alone.
    s->launch_direction = vector3d(0.0f, 0.0f, -1.0f);
    s->current_angle = 2.0f;
    s->release_angle = 0.0f;
    EXPECT_FALSE(s->may_release(frame_time)) << "facing away, out of the window";
    s->full_turn_done = 1;
    EXPECT_TRUE(s->may_release(frame_time));
  }
}

TEST_F(PoleSwinging, ALaunchStraightUpKeepsFacingTheSwingAxis) {
  line_anchor* bar = made.line_at({-2, 3, 5}, {2, 3, 5});
  ground_rig rig(pole_nodes(), {}, pole_states());
  ASSERT_TRUE(rig.ok());
  rig.place(vector3d(0.0f, 1.0f, 4.5f), vector3d(0.0f, 0.0f, 1.0f));
  use_pole(rig, bar);
  plr_loco_pole_swinging_state* s = grab(rig);
  ASSERT_NE(s, nullptr);
  // Turned off the axis meanwhile.
  rig.place(where(rig), vector3d(1.0f, 0.0f, 0.0f));
  // Angle 0 leaves the direction unturned, so up stays up. Such a launch has no horizontal part to
  // face along, and the swing axis, +z, supplies the heading instead.
  s->current_angle = 0.0f;
  s->launch_kind = 1;
  als_recorder rec(rig.hero->als);
  EXPECT_EQ(s->launch(world_up), EXIT_WITH_JUMP);
  EXPECT_NEAR(facing(rig).z, 1.0f, 1e-5f);
  EXPECT_NEAR(hero_state::row(rig.hero->entity, 1).y, 1.0f, 1e-5f);
  float kind = -1.0f;
  ASSERT_TRUE(rec.last_float(als_param_id::POLE_SWING_JUMP_TYPE, &kind));
  EXPECT_EQ(kind, 1.0f);
  // A quarter turn round turns the direction with him.
  s->current_angle = half_pi;
  // The turn follows the way the angle is measured, from hanging down toward his forward axis, so
  // a quarter turn carries +z to +y. A turn in the opposite sense would give a velocity of -1
  // here.
  s->launch(vector3d(0.0f, 0.0f, 1.0f));
  vector3d v;
  rig.hero->physical->get_velocity(v);
  EXPECT_NEAR(v.y, 1.0f, 1e-4f) << "forward at the bottom becomes up a quarter turn on";
}

TEST_F(PoleSwinging, TheSpinDecaysFirstThenTheFullTurnShowsItsOwnPace) {
  line_anchor* bar = made.line_at({-2, 3, 5}, {2, 3, 5});
  ground_rig rig(pole_nodes(), {}, pole_states());
  ASSERT_TRUE(rig.ok());
  rig.place(vector3d(0.0f, 1.0f, 4.5f), vector3d(0.0f, 0.0f, 1.0f));
  use_pole(rig, bar);
  params(rig).spin_divisor = 1.0f;
  // 10 / 1 is cut to the top rate of 4, and one update brings it to 3.6. The animation gets the
  // place between least and top rate, (3.6 - 1) / (4 - 1) = 0.867, while the layer plays at the
  // rate itself.
  rig.hero->physical->set_velocity(vector3d(0.0f, 0.0f, 10.0f));
  plr_loco_pole_swinging_state* s = grab(rig);
  ASSERT_NE(s, nullptr);
  als_recorder rec(rig.hero->als);
  s->update_spin(0.1f);
  EXPECT_FLOAT_EQ(params(rig).current_spin_rate, 3.6f);
  float speed = 0.0f;
  ASSERT_TRUE(rec.last_float(als_param_id::POLE_SWING_SPEED, &speed));
  EXPECT_NEAR(speed, 2.6f / 3.0f, 1e-5f);
  EXPECT_FLOAT_EQ(rig.hero->als->get_anim_rate(0), 3.6f);
  // From 4, the rate needs 14 updates in all to fall to 1, since 0.9 to the 14th is the first
  // power below a quarter. The limit of 40 merely stops a phase that never ends.
  for (int i = 0; i < 40 && s->spin_down_phase != 0; ++i) s->update_spin(0.1f);
  EXPECT_EQ(s->spin_down_phase, 0);
  EXPECT_FLOAT_EQ(params(rig).current_spin_rate, 1.0f);
  s->full_turn_done = 1;
  s->update_spin(0.1f);
  ASSERT_TRUE(rec.last_float(als_param_id::POLE_SWING_SPEED, &speed));
  // Once a full turn is done, -1 replaces the 0 to 1 speed value, so the animation can tell this
  // case from the slowest spin, which is 0.
  EXPECT_EQ(speed, -1.0f);
  EXPECT_FLOAT_EQ(rig.hero->als->get_anim_rate(0), 1.0f);
  s->release_requested = 1;
  s->update_spin(0.1f);
  EXPECT_FLOAT_EQ(rig.hero->als->get_anim_rate(0), 2.0f) << "letting go plays at least half the top rate";
}

TEST_F(PoleSwinging, TheSteeredSpinDragsByPoleAndButtonAndTurnsAroundWhenAllowed) {
  line_anchor* bar = made.line_at({-2, 3, 5}, {2, 3, 5});
  struct row {
    const char* name;
    bool vertical, swing_held;
    float start, after;
  };
  // Drags 0.5, 1 and 2: at the top rate the whole drag, at the least half.
  const row rows[] = {
      {"horizontal", false, false, 4.0f, 3.8f},
      {"vertical", true, false, 4.0f, 3.6f},
      {"SWING held", false, true, 4.0f, 3.2f},
      {"slowest stays at the least", false, false, 1.0f, 1.0f},
  };
  for (const row& r : rows) {
    SCOPED_TRACE(r.name);
    ground_rig rig(pole_nodes(), {}, pole_states());
    ASSERT_TRUE(rig.ok());
    rig.place(vector3d(0.0f, 1.0f, 4.5f), vector3d(0.0f, 0.0f, 1.0f));
    use_pole(rig, bar);
    plr_loco_pole_swinging_state* s = grab(rig);
    ASSERT_NE(s, nullptr);
    // Written after the grab, as activation would replace the starting rate in the last field.
    params(rig) = pole_swing_params{1.0f, 0.5f, 1.0f, 2.0f, 3.0f, 0.9f, 1.5f, 0.4f, r.start};
    // The flag is set by hand while he hangs on the horizontal bar: the drag follows the flag, not
    // the pole's shape.
    s->vertical_pole = r.vertical ? 1 : 0;
    if (r.swing_held) rig.hold(player_command_swing);
    als_recorder rec(rig.hero->als);
    s->update_steered_spin(0.1f);
    EXPECT_NEAR(params(rig).current_spin_rate, r.after, 1e-5f);
    float boost = -1.0f;
    ASSERT_TRUE(rec.last_float(als_param_id::SWING_BOOST_TIMER, &boost));
    EXPECT_EQ(boost, 0.0f) << "the boost flag is up from activation";
  }

  for (bool allowed : {false, true}) {
    SCOPED_TRACE(allowed);
    ground_rig rig(pole_nodes(), {}, pole_states(allowed));
    ASSERT_TRUE(rig.ok());
    rig.place(vector3d(0.0f, 1.0f, 4.5f), vector3d(0.0f, 0.0f, 1.0f));
    use_pole(rig, bar);
    plr_loco_pole_swinging_state* s = grab(rig);
    ASSERT_NE(s, nullptr);
    s->full_turn_done = 1;
    // The stick points against the swing axis, +z. When the clip allows it, the axis and both
    // launch directions have to flip together, or the next launch would go the wrong way.
    rig.stick(1.0f, vector3d(0.0f, 0.0f, -1.0f));
    s->update_steered_spin(0.1f);
    EXPECT_NEAR(s->swing_axis.z, allowed ? -1.0f : 1.0f, 1e-6f);
    EXPECT_NEAR(s->forward_launch.z, allowed ? -1.0f : 1.0f, 1e-6f);
    EXPECT_NEAR(s->backward_launch.z, allowed ? 1.0f : -1.0f, 1e-6f);
    // Outside the window the turn-around lets him go as well.
    s->full_turn_done = 0;
    s->current_angle = 2.0f;
    s->release_angle = 0.0f;
    EXPECT_EQ(s->may_release(0.1f), allowed);
  }
}

TEST_F(PoleSwinging, ThePoleDownIsTheAlignedAxisAgainstHisUp) {
  struct row {
    const char* name;
    vector3d a, b;
    bool found;
    vector3d out;
  };
  // A value no axis can give, so an output left untouched on failure can be told from one that was
  // written.
  const vector3d mark(7.0f, 7.0f, 7.0f);
  // An axis counts when its dot product with his up axis reaches about 0.99 either way; 0.995
  // passes and 0.98 does not. The first axis is tried first, so it wins even where the second is
  // exactly upright. The result is the axis itself, flipped if needed, and keeps its tilt.
  const row rows[] = {
      {"a up", {0, 1, 0}, {1, 0, 0}, true, {0, -1, 0}},
      {"a down", {0, -1, 0}, {1, 0, 0}, true, {0, -1, 0}},
      {"b up", {1, 0, 0}, {0, 1, 0}, true, {0, -1, 0}},
      {"a just inside 0.99", {0, 0.995f, 0.0998749f}, {0, 1, 0}, true, {0, -0.995f, -0.0998749f}},
      {"a outside, b taken", {0, 0.98f, 0.198997f}, {0, -1, 0}, true, {0, -1, 0}},
      {"both horizontal", {1, 0, 0}, {0, 0, 1}, false, mark},
  };
  ground_rig rig(pole_nodes(), {}, pole_states());
  ASSERT_TRUE(rig.ok());
  rig.place(vector3d(0.0f, 1.0f, 0.0f), vector3d(0.0f, 0.0f, 1.0f));
  // The empty record leaves both axes zero, so the values under test are those written in the
  // loop.
  use_pole(rig, nullptr);
  plr_loco_pole_swinging_state* s = grab(rig);
  ASSERT_NE(s, nullptr);
  EXPECT_EQ(s->pole_axis_a.length(), 0.0f) << "zero at activation";
  EXPECT_EQ(s->pole_axis_b.length(), 0.0f);
  for (const row& r : rows) {
    s->pole_axis_a = r.a;
    s->pole_axis_b = r.b;
    vector3d out = mark;
    EXPECT_EQ(s->get_pole_down(out), r.found) << r.name;
    EXPECT_NEAR(out.x, r.out.x, 1e-6f) << r.name;
    EXPECT_NEAR(out.y, r.out.y, 1e-6f) << r.name;
    EXPECT_NEAR(out.z, r.out.z, 1e-6f) << r.name;
  }
}

}  // namespace
