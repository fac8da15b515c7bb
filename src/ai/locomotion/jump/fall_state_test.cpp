#include "ai/locomotion/jump/fall_state.h"

#include <gtest/gtest.h>

#include "ai/locomotion/jump/fall_state_test_support.h"

#include <algorithm>
#include <cmath>
#include <memory>
#include <string>
#include <vector>

#include "ai/framework/ai_actor_test_support.h"
#include "ai/framework/actor_core/ai_core.h"
#include "ai/framework/states/state_machine.h"
#include "ai/locomotion/als_inode.h"
#include "ai/locomotion/als_stand_in_test_support.h"
#include "ai/locomotion/loco_inode.h"
#include "ai/modules/ai_basic_inode.h"
#include "ai/names/state_exit_code.h"
#include "ai/data/ai_resource_handlers.h"
#include "ai/data/state_graph.h"
#include "ai/locomotion/loco_layer_test_support.h"
#include "anim/als/als_variable_names.h"
#include "core/base/service_table.h"
#include "core/math/matrix4x4.h"
#include "entity/interface_tables/entity_interface_table.h"
#include "entity/interface_tables/generic_interface.h"
#include "entity/model/entity_names.h"
#include "entity/model/entity_test_support.h"
#include "fixtures/packs/pack_writer.h"
#include "fixtures/anim_graphs/state_graph_builder.h"
#include "interfaces/physical/launch_arcs.h"
#include "interfaces/physical/physical_interface.h"
#include "interfaces/player/player_interface.h"
#include "interfaces/standing_interface.h"
#include "resources/classes/mash_name_hash.h"
#include "resources/classes/register_mash_classes.h"
#include "resources/handlers/resource_handler.h"
#include "resources/packs/pack_test_support.h"
#include "resources/packs/resource_context.h"

namespace {

using loco_test::flying_layer;
using fall_test::damage_dealt;

uint32_t h(const char* s) { return mash_name_hash(s); }

// Fall nodes by what they route; the targets are never entered here.
const char* const fall_graph_text =
    "fall: class=fall_state on_land=next on_stand=next on_recover=next on_death=next on_ground_splat=next "
    "on_fall=next\n"
    "stand_only: class=fall_state on_stand=next\n"
    "recover_only: class=fall_state on_recover=next\n"
    "fall_only: class=fall_state on_fall=next\n"
    "nothing: class=fall_state\n"
    "zip: class=zip_fall_state on_land=next on_recover=next\n"
    "next: class=biped_idle_state\n";

// The player interface's wall-attach request, recorded.
class wall_attach_player : public player_interface {
 public:
  void set_timed_flag_a(bool on, float seconds) override {
    asked = on;
    delay = seconds;
  }
  bool asked = false;
  float delay = -1.0f;
};

class FallState : public fall_test::fall_fixture {
 protected:
  const char* graph_text() const override { return fall_graph_text; }
};

}  // namespace

// The actor is stood upright and falls with the falling animation shown at
// once; standing management is on while it falls.
TEST_F(FallState, ActivationStandsTheActorUpAndShowsTheFall) {
  matrix4x4 tilted;
  tilted.set_from_facing_up(vector3d(0.0f, 0.0f, 1.0f), vector3d_unit(vector3d(1.0f, 1.0f, 0.0f)),
                            vector3d(0.0f, 10.0f, 0.0f));
  faller->set_abs_po(tilted);
  standing->set_bit(standing_interface::flag_allow_manage, false);
  on_floor(true);
  auto s = enter("fall");
  EXPECT_GT(faller->world_po->m[1][1], 0.999f) << "upright";
  EXPECT_TRUE(requested("Falling"));
  EXPECT_TRUE(als.system.updated) << "one immediate update";
  EXPECT_NE(standing->flags & standing_interface::flag_allow_manage, 0u);
  EXPECT_EQ(standing->flags & standing_interface::flag_standing, 0u) << "standing cleared";
  EXPECT_EQ(s->landing, 0);
  EXPECT_FLOAT_EQ(s->recovery_timer.remaining, 3.0f);
  s->deactivate(nullptr);
}

// Whatever the fall did to gravity, the actor leaves it with the scale and
// the switch it came with; by default it falls at the hero's scale.
TEST_F(FallState, GravityAndStandingAreRestoredAfterTheFall) {
  struct row {
    const char* what;
    int32_t player_gravity;  // -1: the parameter absent
    bool gravity_before;
    bool manage_before;
    float falling_scale;
  } rows[] = {
      {"default: the hero's scale", -1, false, false, 3.75f},
      {"the hero's scale asked for", 1, true, true, 3.75f},
      {"its own scale", 0, false, true, 2.0f},
  };
  ragdoll_gravity_floor() = 3.75f;
  for (const row& r : rows) {
    SCOPED_TRACE(r.what);
    if (r.player_gravity >= 0)
      faller->core->params.set_int(h("fall_with_player_gravity"), r.player_gravity);
    physical->gravity_multiplier = 2.0f;
    physical->set_gravity_enabled(r.gravity_before);
    standing->set_bit(standing_interface::flag_allow_manage, r.manage_before);
    auto s = enter("fall");
    EXPECT_FLOAT_EQ(physical->gravity_multiplier, r.falling_scale);
    EXPECT_NE(physical->flags & physical_interface::flag_gravity, 0u);
    s->frame_advance(0.1f);
    s->deactivate(nullptr);
    EXPECT_FLOAT_EQ(physical->gravity_multiplier, 2.0f);
    EXPECT_EQ((physical->flags & physical_interface::flag_gravity) != 0, r.gravity_before);
    EXPECT_EQ((standing->flags & standing_interface::flag_allow_manage) != 0, r.manage_before);
  }
}

// A scene animation holding the actor ends the fall in its first frame, by
// the first of land, stand and recover the node routes.
TEST_F(FallState, ASceneAnimationEndsTheFallAtOnce) {
  struct row {
    const char* node;
    uint32_t exit;
  } rows[] = {{"fall", EXIT_WITH_LAND},
              {"stand_only", EXIT_WITH_STAND},
              {"recover_only", EXIT_WITH_RECOVER},
              {"fall_only", EXIT_WITH_SUCCESS},
              {"nothing", EXIT_WITH_SUCCESS}};
  faller->flags2 |= 1u << 18;
  for (const row& r : rows) {
    SCOPED_TRACE(r.node);
    auto s = enter(r.node);
    EXPECT_EQ(s->frame_advance(0.033f), r.exit);
    s->deactivate(nullptr);
  }
}

// Standing on a floor starts the landing (fall speed told, landing
// animation asked for); the landing ends when the animation leaves, or
// after 3 s at most, by what the node routes.
TEST_F(FallState, ALandingPlaysOutAndEndsByTheRoutedCode) {
  struct row {
    const char* node;
    bool dead;
    uint32_t exit;
  } rows[] = {{"fall", false, EXIT_WITH_LAND},    {"fall", true, EXIT_WITH_DEATH},
              {"stand_only", true, EXIT_WITH_STAND}, {"fall_only", false, EXIT_WITH_FALL},
              {"nothing", false, EXIT_WITH_SUCCESS}};
  for (const row& r : rows) {
    SCOPED_TRACE(std::string(r.node) + (r.dead ? " dead" : ""));
    als.base.requests.clear();
    als.base.current = 0;
    on_floor(false);
    auto s = enter(r.node);
    EXPECT_EQ(s->frame_advance(0.033f), uint32_t{NO_EXIT}) << "still in the air";
    physical->last_velocity = vector3d(0.0f, -7.0f, 0.0f);
    on_floor(true);
    EXPECT_EQ(s->frame_advance(0.033f), uint32_t{NO_EXIT}) << "the landing starts";
    EXPECT_EQ(s->landing, 1);
    EXPECT_TRUE(requested("Fall_Land"));
    ASSERT_FALSE(als.base.float_writes.empty());
    EXPECT_EQ(als.base.float_writes.back().first, uint32_t{als_var::FALL_SPEED});
    EXPECT_FLOAT_EQ(als.base.float_writes.back().second, 7.0f);
    als.base.current = h("Fall_Land");
    EXPECT_EQ(s->frame_advance(1.0f), uint32_t{NO_EXIT}) << "the animation plays";
    if (r.dead) faller->core->alive = 0;
    als.base.current = h("Idle_Walk_Run");
    EXPECT_EQ(s->frame_advance(0.033f), r.exit);
    faller->core->alive = 1;
    s->deactivate(nullptr);
  }
  // An animation that never leaves: 3 s end it.
  als.base.current = 0;
  auto s = enter("fall");
  on_floor(true);
  s->frame_advance(0.033f);
  als.base.current = h("Fall_Land");
  EXPECT_EQ(s->frame_advance(2.9f), uint32_t{NO_EXIT});
  EXPECT_EQ(s->frame_advance(0.2f), uint32_t{EXIT_WITH_LAND});
  s->deactivate(nullptr);
}

// A slim actor whose parameter 0xF047ACC7 is set lands in the first frame,
// in the air; any other actor in the air keeps falling.
TEST_F(FallState, ASlimActorToldToLandAtOnceLandsInTheFirstFrame) {
  auto* slim = new ai_basic_inode();
  ASSERT_EQ(faller->core->add_inode(slim), slim);
  for (const int32_t at_once : {0, 1}) {
    SCOPED_TRACE(at_once);
    slim->set_int_param(0xF047ACC7u, at_once);
    als.base.requests.clear();
    auto s = enter("fall");
    EXPECT_EQ(s->frame_advance(0.033f), uint32_t{NO_EXIT});
    EXPECT_EQ(s->landing, at_once);
    EXPECT_EQ(requested("Fall_Land"), at_once != 0);
    s->deactivate(nullptr);
  }
}

// A fast contact is a surface hit once the first quarter second has passed,
// then at most every half second; a floor met that way hurts as a landing
// would, without starting the landing.
TEST_F(FallState, SurfaceHitsRepeatAtMostEveryHalfSecondAndAFloorHurts) {
  auto s = enter("fall");
  contact(vector3d(1.0f, 0.0f, 0.0f), vector3d(0.0f, -3.0f, 0.0f));
  EXPECT_EQ(s->frame_advance(0.1f), uint32_t{NO_EXIT});
  EXPECT_FALSE(requested("Fall_Hit_Surface")) << "the first quarter second counts no hit";
  s->frame_advance(0.2f);
  EXPECT_TRUE(requested("Fall_Hit_Surface"));
  EXPECT_TRUE(speeds.empty()) << "a wall does not hurt";
  als.base.requests.clear();
  s->frame_advance(0.4f);
  EXPECT_FALSE(requested("Fall_Hit_Surface")) << "within half a second of the last";

  // Slow contacts are ignored.
  contact(vector3d(0.0f, 1.0f, 0.0f), vector3d(0.0f, -1.5f, 0.0f));
  s->frame_advance(0.2f);
  EXPECT_FALSE(requested("Fall_Hit_Surface"));

  damage_dealt = true;
  contact(vector3d(0.0f, 1.0f, 0.0f), vector3d(0.0f, -9.0f, 0.0f));
  EXPECT_EQ(s->frame_advance(0.1f), uint32_t{EXIT_WITH_GROUND_SPLAT});
  ASSERT_EQ(speeds.size(), 1u);
  EXPECT_FLOAT_EQ(speeds[0], 9.0f);
  EXPECT_EQ(s->landing, 0) << "no landing animation";
  EXPECT_FALSE(requested("Fall_Land"));
  s->deactivate(nullptr);
}

// On a flight-based layer an actor that does not rise recovers after 3 s;
// rising holds the timer. Elsewhere it never recovers.
TEST_F(FallState, RecoveryComesAfterThreeSecondsOnAFlightBasedLayer) {
  flying_layer flier;
  loco_inode walker;
  struct row {
    const char* node;
    loco_inode* layer;
    uint32_t exit;
  } rows[] = {{"fall", &flier, EXIT_WITH_RECOVER},
              {"fall_only", &flier, EXIT_WITH_FALL},
              {"nothing", &flier, EXIT_WITH_SUCCESS},
              {"fall", &walker, NO_EXIT}};
  for (const row& r : rows) {
    SCOPED_TRACE(r.node);
    faller->core->locomotion_layer = r.layer;
    auto s = enter(r.node);
    physical->set_velocity(vector3d(0.0f, 2.0f, 0.0f));
    EXPECT_EQ(s->frame_advance(5.0f), uint32_t{NO_EXIT}) << "rising holds the timer";
    physical->set_velocity(vector3d(0.0f, -2.0f, 0.0f));
    EXPECT_EQ(s->frame_advance(1.5f), uint32_t{NO_EXIT});
    EXPECT_EQ(s->frame_advance(1.0f), uint32_t{NO_EXIT});
    EXPECT_EQ(s->frame_advance(0.5f), r.exit);
    s->deactivate(nullptr);
    faller->core->locomotion_layer = nullptr;
  }
}

// Someone else switching standing management off mid-fall takes the actor
// over: the fall ends with success.
TEST_F(FallState, AStandingTakeOverEndsTheFall) {
  auto s = enter("fall");
  EXPECT_EQ(s->frame_advance(0.033f), uint32_t{NO_EXIT});
  standing->set_bit(standing_interface::flag_allow_manage, false);
  EXPECT_EQ(s->frame_advance(0.033f), uint32_t{EXIT_WITH_SUCCESS});
  s->deactivate(nullptr);
}

// A recovering player-driven actor with a recovery aim is turned toward it
// level, sent off at 20 units a second and asks to attach to the wall.
TEST_F(FallState, ARecoveringPlayerIsSentTowardHisAimAndAsksToAttach) {
  flying_layer flier;
  faller->core->locomotion_layer = &flier;
  auto* pi = static_cast<wall_attach_player*>(interface_table_get_or_create(
      faller.get(), interface_type_player, []() -> generic_interface* { return new wall_attach_player(); }));
  ASSERT_NE(pi, nullptr);
  for (const bool aimed : {false, true}) {
    SCOPED_TRACE(aimed ? "aimed" : "no aim");
    pi->asked = false;
    physical->set_velocity(vector3d(0.0f, -2.0f, 0.0f));
    auto s = enter("fall");
    // The actor is at (0, 10, 0); the aim lies 3 along x and 4 along z, higher up.
    if (aimed) s->set_recovery_aim(vector3d(3.0f, 20.0f, 4.0f));
    EXPECT_EQ(s->frame_advance(3.0f), uint32_t{EXIT_WITH_RECOVER});
    EXPECT_EQ(pi->asked, aimed);
    vector3d v;
    physical->get_velocity(v);
    if (aimed) {
      EXPECT_FLOAT_EQ(pi->delay, 0.0f);
      EXPECT_NEAR(v.x, 12.0f, 1e-3f);
      EXPECT_NEAR(v.y, 0.0f, 1e-3f);
      EXPECT_NEAR(v.z, 16.0f, 1e-3f);
      EXPECT_NEAR(faller->world_po->m[2][0], 0.6f, 1e-3f) << "facing the aim";
      EXPECT_NEAR(faller->world_po->m[2][2], 0.8f, 1e-3f);
    } else {
      EXPECT_NEAR(v.y, -2.0f, 1e-3f) << "left alone";
    }
    s->deactivate(nullptr);
  }
  faller->core->locomotion_layer = nullptr;
}

namespace {

constexpr uint32_t zip_landing_variable = 0xA10C31BEu;
constexpr uint32_t zip_stand_off = 0x27C45146u;
constexpr uint32_t zip_least_speed = 0x4C3BC157u;
constexpr uint32_t zip_greatest_speed = 0x4C3BC059u;

class ZipFall : public FallState {
 protected:
  void SetUp() override {
    FallState::SetUp();
    saved_floor = ragdoll_gravity_floor();
    ragdoll_gravity_floor() = 2.0f;
    physical->mass = 1.0f;
    als.base.current = h("Zip_Fly");
  }
  void TearDown() override {
    ragdoll_gravity_floor() = saved_floor;
    FallState::TearDown();
  }
  float saved_floor = 0.0f;
  std::unique_ptr<zip_fall_state> enter_zip() {
    auto s = std::make_unique<zip_fall_state>();
    s->activate(machine.get(), graph->find_node(h("zip")), nullptr, 0);
    return s;
  }
  // A slim actor with launch speed limits.
  ai_basic_inode* make_slim(float least, float greatest) {
    auto* slim = new ai_basic_inode();
    EXPECT_EQ(faller->core->add_inode(slim), slim);
    slim->set_float_param(zip_least_speed, least);
    slim->set_float_param(zip_greatest_speed, greatest);
    return slim;
  }
  // The throw: the velocity change handed to the physics.
  vector3d thrown() const { return physical->pending_velocity_change; }
  void action_in(float seconds) { als.base.event_times[event_id::ANIM_ACTION] = seconds; }
};

void expect_near(const vector3d& got, const vector3d& want, float tolerance) {
  EXPECT_NEAR(got.x, want.x, tolerance);
  EXPECT_NEAR(got.y, want.y, tolerance);
  EXPECT_NEAR(got.z, want.z, tolerance);
}

}  // namespace

// Activation cuts the velocity to a quarter and asks for "Zip_Fly"; a slim
// actor's landing point lies at most 95 units off and is published to it;
// any other actor chooses none.
TEST_F(ZipFall, ActivationChoosesAndPublishesALandingPointWithin95Units) {
  faller->core->zip_target = vector3d(200.0f, 10.0f, 0.0f);
  physical->set_velocity(vector3d(4.0f, -8.0f, 0.0f));
  als.base.current = h("Falling");
  auto plain = enter_zip();
  vector3d v;
  physical->get_velocity(v);
  expect_near(v, vector3d(1.0f, -2.0f, 0.0f), 1e-5f);
  EXPECT_TRUE(requested("Zip_Fly"));
  EXPECT_FLOAT_EQ(plain->zip_gravity, 2.0f) << "the gravity the fall set up";
  EXPECT_EQ(plain->landing_chosen, 0) << "not a slim actor";
  plain->deactivate(nullptr);

  ai_basic_inode* slim = make_slim(0.0f, 1e30f);
  auto s = enter_zip();
  EXPECT_EQ(s->landing_chosen, 1);
  expect_near(s->landing_point, vector3d(95.0f, 10.0f, 0.0f), 1e-3f);
  expect_near(slim->get_vector3d_param(zip_landing_variable), vector3d(95.0f, 10.0f, 0.0f), 1e-3f);
  // Chosen once: a new target does not move it.
  faller->core->zip_target = vector3d(0.0f, 10.0f, 5.0f);
  s->choose_landing_point();
  expect_near(s->landing_point, vector3d(95.0f, 10.0f, 0.0f), 1e-3f);
  s->deactivate(nullptr);
}

// The throw waits for the action moment of "Zip_Fly" and comes once. A
// target more than 2 units below gets the 10-unit arc's speed aimed straight
// at it, tilted 10 degrees up; one exactly 2 below (or higher) gets an arc
// whose apex rises min(0.3 D, 10) above the target.
TEST_F(ZipFall, TheThrowComesAtTheActionMomentAndTakesItsArcByTheDrop) {
  const vector3d across(1.0f, 0.0f, 0.0f);
  const vector3d down(0.0f, -1.0f, 0.0f);
  struct row {
    const char* what;
    float dx, dy;
    bool tilted;
  } rows[] = {
      {"exactly 2 below: the apex arc", 20.0f, -2.0f, false},
      {"level, long: the apex capped at 10", 50.0f, 0.0f, false},
      {"above", 10.0f, 4.0f, false},
      {"just over 2 below: the tilted aim", 20.0f, -2.01f, true},
      {"far below", 30.0f, -40.0f, true},
  };
  for (const row& r : rows) {
    SCOPED_TRACE(r.what);
    faller->core->zip_target = vector3d(r.dx, 10.0f + r.dy, 0.0f);
    physical->pending_velocity_change = vector3d(0.0f, 0.0f, 0.0f);
    action_in(0.5f);
    auto s = enter_zip();
    EXPECT_EQ(s->frame_advance(0.1f), uint32_t{NO_EXIT});
    EXPECT_EQ(s->launched, 0) << "the action moment is still ahead";
    action_in(0.05f);
    EXPECT_EQ(s->frame_advance(0.1f), uint32_t{NO_EXIT});
    ASSERT_EQ(s->launched, 1);
    vector3d want;
    if (r.tilted) {
      vector3d arc;
      calc_jump_arc(arc, across, 10.0f, r.dx, 2.0f, down, 0.0f, 0.0f);
      const float speed = arc.length();
      const vector3d aim = vector3d_unit(vector3d(r.dx, r.dy, 0.0f));
      want = vector3d(aim.x * speed * std::cos(0.174533f), aim.y * speed * std::cos(0.174533f) +
                                                                speed * std::sin(0.174533f),
                      0.0f);
    } else {
      calc_jump_arc(want, across, r.dy + std::min(0.3f * r.dx, 10.0f), r.dx, 2.0f, down, 0.0f, 0.0f);
    }
    expect_near(thrown(), want, 2e-3f * want.length());
    // Once only.
    const vector3d first = thrown();
    s->frame_advance(0.1f);
    expect_near(thrown(), first, 1e-6f);
    s->deactivate(nullptr);
  }
}

// Launch speed limits of a slim actor: below the least speed the throw is
// raised to it, above the greatest cut to it; other actors are never
// rescaled. A kind-1 target is pulled back horizontally by the stand-off.
TEST_F(ZipFall, LaunchSpeedLimitsAndTheStandOff) {
  const vector3d across(1.0f, 0.0f, 0.0f);
  const vector3d down(0.0f, -1.0f, 0.0f);
  faller->core->zip_target = vector3d(20.0f, 10.0f, 0.0f);
  vector3d natural;
  calc_jump_arc(natural, across, 6.0f, 20.0f, 2.0f, down, 0.0f, 0.0f);
  const float speed = natural.length();
  action_in(0.0f);

  auto plain = enter_zip();
  plain->frame_advance(0.1f);
  expect_near(thrown(), natural, 1e-3f);
  plain->deactivate(nullptr);

  ai_basic_inode* slim = make_slim(speed * 2.0f, 1e30f);
  struct row {
    const char* what;
    float least, greatest;
    float want_speed;
  } rows[] = {{"raised to the least", speed * 2.0f, 1e30f, speed * 2.0f},
              {"cut to the greatest", 0.0f, speed * 0.5f, speed * 0.5f},
              {"within the limits", speed * 0.5f, speed * 2.0f, speed}};
  for (const row& r : rows) {
    SCOPED_TRACE(r.what);
    slim->set_float_param(zip_least_speed, r.least);
    slim->set_float_param(zip_greatest_speed, r.greatest);
    physical->pending_velocity_change = vector3d(0.0f, 0.0f, 0.0f);
    auto s = enter_zip();
    s->frame_advance(0.1f);
    EXPECT_NEAR(thrown().length(), r.want_speed, 1e-3f * r.want_speed);
    expect_near(vector3d_unit(thrown()), vector3d_unit(natural), 1e-4f);  // the direction kept
    s->deactivate(nullptr);
  }

  // A stand-off of 5 only counts for a kind-1 target: a target 20 across
  // and 30 below is aimed at 15 across; the arc's speed keeps D = 20.
  slim->set_float_param(zip_least_speed, 0.0f);
  slim->set_float_param(zip_greatest_speed, 1e30f);
  slim->set_float_param(zip_stand_off, 5.0f);
  faller->core->zip_target = vector3d(20.0f, -20.0f, 0.0f);
  vector3d arc;
  calc_jump_arc(arc, across, 10.0f, 20.0f, 2.0f, down, 0.0f, 0.0f);
  const float arc_speed = arc.length();
  struct kind_row {
    int32_t kind;
    float aim_x;
  } kinds[] = {{0, 20.0f}, {1, 15.0f}};
  for (const kind_row& k : kinds) {
    SCOPED_TRACE(k.kind);
    faller->core->zip_target_kind = k.kind;
    physical->pending_velocity_change = vector3d(0.0f, 0.0f, 0.0f);
    auto s = enter_zip();
    s->frame_advance(0.1f);
    const vector3d aim = vector3d_unit(vector3d(k.aim_x, -30.0f, 0.0f));
    const vector3d want(aim.x * arc_speed * std::cos(0.174533f),
                        aim.y * arc_speed * std::cos(0.174533f) + arc_speed * std::sin(0.174533f), 0.0f);
    expect_near(thrown(), want, 2e-3f * arc_speed);
    s->deactivate(nullptr);
  }
}

// The playing state's gravity filters scale the zip gravity: the
// downward-only one while falling, the upward-only one while rising, the
// plain one when the directional one is absent; with none the scale stays.
TEST_F(ZipFall, GravityFiltersFollowTheDirectionOfTravel) {
  struct row {
    const char* what;
    float vy;
    float down_only, up_only, plain;  // < 0: absent
    float want;                       // the zip gravity 2 times the filter; < 0: left as it was
  } rows[] = {
      {"falling: down-only", -3.0f, 0.5f, 4.0f, 3.0f, 1.0f},
      {"rising: up-only, down-only ignored", 3.0f, 0.5f, 4.0f, 3.0f, 8.0f},
      {"rising without up-only: the plain one", 3.0f, 0.5f, -1.0f, 3.0f, 6.0f},
      {"level counts as falling", 0.0f, 0.25f, 4.0f, -1.0f, 0.5f},
      {"falling without down-only: the plain one", -3.0f, -1.0f, 4.0f, 1.5f, 3.0f},
      {"none", 3.0f, 0.5f, -1.0f, -1.0f, -1.0f},
  };
  action_in(10.0f);
  for (const row& r : rows) {
    SCOPED_TRACE(r.what);
    als.base.floats.clear();
    if (r.down_only >= 0.0f) als.base.floats[h("gravity_filter_down_only")] = r.down_only;
    if (r.up_only >= 0.0f) als.base.floats[h("gravity_filter_up_only")] = r.up_only;
    if (r.plain >= 0.0f) als.base.floats[h("gravity_filter")] = r.plain;
    auto s = enter_zip();
    physical->gravity_multiplier = 7.0f;
    physical->set_velocity(vector3d(0.0f, r.vy, 0.0f));
    EXPECT_EQ(s->frame_advance(0.1f), uint32_t{NO_EXIT});
    EXPECT_FLOAT_EQ(physical->gravity_multiplier, r.want < 0.0f ? 7.0f : r.want);
    s->deactivate(nullptr);
  }
}

// The zip succeeds in the first frame after the animation leaves "Zip_Fly",
// in mid-air; leaving restores the zip gravity and switches gravity on
// before the fall restores what it saved.
TEST_F(ZipFall, LeavingZipFlySucceedsAtOnceAndGravityIsRestored) {
  physical->gravity_multiplier = 5.0f;
  physical->set_gravity_enabled(false);
  action_in(10.0f);
  auto s = enter_zip();
  EXPECT_FALSE(s->wants_zip(0.1f));
  EXPECT_EQ(s->frame_advance(0.1f), uint32_t{NO_EXIT});
  als.base.current = h("Falling");
  EXPECT_EQ(s->frame_advance(0.1f), uint32_t{EXIT_WITH_SUCCESS});
  s->deactivate(nullptr);
  EXPECT_FLOAT_EQ(physical->gravity_multiplier, 5.0f);
  EXPECT_EQ(physical->flags & physical_interface::flag_gravity, 0u);
}
