#include "hero/states/combat/plr_prop_throw_state.h"

#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "ai/names/state_exit_code.h"
#include "ai/traffic/vehicle_model_depot.h"
#include "ai/traffic/pool/traffic_light_car_test_support.h"
#include "ai/traffic/traffic_vehicle_table.h"
#include "ai/framework/ai_world_services.h"
#include "core/math/matrix4x4.h"
#include "core/math/vector_test_support.h"
#include "entity/actor/actor.h"
#include "entity/actor/actor_services.h"
#include "entity/events/event_callback.h"
#include "entity/events/event_registry.h"
#include "entity/kinds/vehicle.h"
#include "entity/model/entity_names.h"
#include "fixtures/support/debug_capture.h"
#include "fixtures/hero_kit/anims/als_recorder.h"
#include "fixtures/hero_kit/anims/hero_prop_throw_als.h"
#include "hero/names/hero_names.h"
#include "hero/player_interface/player_interface_frame.h"
#include "hero/states/ground/hero_ground_test_support.h"
#include "entity/interface_tables/entity_interface_table.h"
#include "interfaces/damage/damage_interface.h"
#include "interfaces/manip/manip_obj_interface.h"
#include "physics/collision_geometry.h"

namespace {

using hero_ground_test::ground_rig;

constexpr float frame_time = 1.0f / 30.0f;
constexpr float degrees = 3.14159265f / 180.0f;

// An entity put at a place, upright, facing +z.
void put(entity_base* e, const vector3d& at) {
  matrix4x4 m;
  m.set_from_facing_up(vector3d(0.0f, 0.0f, 1.0f), vector3d(0.0f, 1.0f, 0.0f), at);
  e->set_abs_po(m);
}

// Counts an event raised on an entity while it lives.
class event_count {
 public:
  event_count(entity_base* e, uint32_t event) : handle_(e->handle), event_(event) {
    ref_.add(handle_, event_, event_count_callback, 0);
    ref_.count = 0;
  }
  ~event_count() { ref_.remove(handle_, event_); }
  uint32_t count() const { return ref_.count; }

 private:
  uint32_t handle_, event_;
  event_callback_ref ref_;
};

using traffic_test::file_light_car;
using traffic_test::return_light_cars;

class PropThrow : public entity_test::world_fixture {
 protected:
  void SetUp() override {
    world_fixture::SetUp();
    hero_ground_test::bind_rig_classes();
    rig = std::make_unique<ground_rig>(std::vector<std::string>{"prop_throw", "extended_prop_throw", "standing"},
                                       test_hero_options{}, hero_als_prop_throw_states());
    ASSERT_TRUE(rig->ok());
    // The hero 3 south of the prop (+z side), facing it.
    rig->place(vector3d(prop_at().x, 0.0f, prop_at().z + 3.0f), vector3d(0.0f, 0.0f, -1.0f));
    recorder = std::make_unique<als_recorder>(rig->hero->als);
  }
  void TearDown() override {
    recorder.reset();
    rig.reset();
    return_light_cars();
    resource_handler_table_reset();
    world_fixture::TearDown();
  }

  static vector3d prop_at() { return hero_arena_layout::prop_at; }
  entity_base* prop() const { return rig->arena->prop; }
  manip_obj_interface* manip() const {
    return static_cast<manip_obj_interface*>(entity_get_interface(prop(), interface_type_manip_obj));
  }
  bool immune() const { return (damage_interface_of(rig->hero->entity)->flags & damage_interface::flag_invulnerable) != 0; }

  // Enters the throw of the entity with the throw command held.
  template <class S = plr_prop_throw_state>
  S* start(entity_base* target, const char* node = "prop_throw") {
    rig->hero->player->set_prop_to_throw(target != nullptr ? target->handle : 0);
    rig->hold(player_command_prop_throw);
    return rig->enter<S>(node, "standing");
  }
  // Frames until the ALS state changes from `from` (at most `limit`); the
  // last exit code.
  uint32_t run_while_in(const char* from, int limit) {
    uint32_t code = NO_EXIT;
    const uint32_t h = compute_string_hash(from);
    for (int i = 0; i < limit && rig->als->state() == h && code == NO_EXIT; ++i) code = rig->frame(frame_time);
    return code;
  }
  float last_float(uint32_t id) const {
    float v = -99.0f;
    recorder->last_float(id, &v);
    return v;
  }

  std::unique_ptr<ground_rig> rig;
  std::unique_ptr<als_recorder> recorder;
};

// ---- the throw's direction without a target ----

// The pitch above the horizontal plane of a unit direction, degrees.
float pitch_of(const vector3d& d) { return std::asin(d.y) / degrees; }

TEST(PropThrowDirection, FlatAimsLeaveTwoDegreesUpSteeperOnesKeepTheirPitch) {
  const vector3d forward(0.0f, 0.0f, 1.0f), up(0.0f, 1.0f, 0.0f);
  struct row {
    float pitch;     // of the aim, degrees (negative: downwards)
    float expected;  // of the throw
  };
  // 1 - cos 15 of the up axis lifts a level direction by 2.02 degrees.
  const row rows[] = {{0.0f, 2.02f}, {10.0f, 2.02f}, {-10.0f, 2.02f}, {14.9f, 2.02f},
                      {15.1f, 15.1f}, {40.0f, 40.0f}, {-30.0f, -30.0f}};
  for (const row& r : rows) {
    const vector3d aim(0.0f, 40.0f * std::sin(r.pitch * degrees), 40.0f * std::cos(r.pitch * degrees));
    const vector3d d = prop_throw_untargeted_direction(aim, forward, up);
    EXPECT_NEAR(pitch_of(d), r.expected, 0.02f) << "aim pitched " << r.pitch;
    EXPECT_NEAR(d.length(), 1.0f, 1e-5f);
  }
}

TEST(PropThrowDirection, AnAimAlongTheForwardAxisWhoseDotRoundsAboveOneIsStillLevelled) {
  // A forward axis that is unit only to rounding: the aim along it,
  // normalised again, meets it with a dot product a hair above 1. The arc
  // sine of that must not fail (which would keep the aim level at 0
  // degrees instead of lifting it).
  const vector3d up(0.0f, 1.0f, 0.0f);
  bool found = false;
  for (int i = 1; i < 2000 && !found; ++i) {
    const float a = static_cast<float>(i) * 0.00731f;
    const vector3d forward = vector3d_unit(vector3d(std::sin(a), 0.0f, std::cos(a)));
    const vector3d d = vector3d_unit(vector3d(forward.x * 40.0f, 0.0f, forward.z * 40.0f));
    if (!(vector3d_dot(d, forward) > 1.0f)) continue;
    found = true;
    EXPECT_NEAR(pitch_of(prop_throw_untargeted_direction(vector3d(forward.x * 40.0f, 0.0f, forward.z * 40.0f),
                                                         forward, up)),
                2.02f, 0.02f);
  }
  ASSERT_TRUE(found) << "no direction whose dot product with itself rounds above 1";
}

TEST(PropThrowAimBlend, StraightAheadIsHalfRightAThreeQuarterLeftAQuarter) {
  struct row {
    float degrees, blend;
  };
  const row rows[] = {{0.0f, 0.5f}, {90.0f, 0.75f}, {180.0f, 1.0f}, {180.5f, 0.5f / 360.0f}, {270.0f, 0.25f},
                      {359.0f, 179.0f / 360.0f}};
  for (const row& r : rows) EXPECT_NEAR(prop_throw_aim_blend_target(r.degrees), r.blend, 1e-6f) << r.degrees;
}

// ---- activation ----

TEST_F(PropThrow, WithoutAPropTheStateEndsOnItsFirstFrame) {
  struct row {
    const char* what;
    bool hero_himself;
    const char* complaint;
  };
  const row rows[] = {{"no prop", false, nullptr}, {"the hero himself", true, "the hero himself"}};
  for (const row& r : rows) {
    SCOPED_TRACE(r.what);
    debug_capture capture;
    plr_prop_throw_state* s = start(r.hero_himself ? rig->hero->entity : nullptr);
    ASSERT_NE(s, nullptr);
    EXPECT_EQ(s->prop, 0u);
    EXPECT_TRUE(s->released);
    EXPECT_EQ(rig->hero->player->state_id, hero_state_prop_throw);
    EXPECT_EQ(rig->frame(frame_time), EXIT_WITH_SUCCESS);
    EXPECT_EQ(rig->hero->entity->parent, nullptr);
    rig->leave();
    EXPECT_FALSE(immune());
    if (r.complaint != nullptr) {
      EXPECT_TRUE(capture.contains(r.complaint));
    }
  }
}

TEST_F(PropThrow, APropThatGoesAwayEndsTheStateOnTheNextFrame) {
  plr_prop_throw_state* s = start(prop());
  ASSERT_NE(s, nullptr);
  EXPECT_EQ(s->prop, prop()->handle);
  EXPECT_FALSE(s->released);
  s->prop = prop()->handle ^ 0x80000000u;  // a handle that names nothing
  EXPECT_EQ(rig->frame(frame_time), EXIT_WITH_SUCCESS);
}

// Without a bounds search yet each side's grab point is its probe point, 5
// out from the prop along the side's axis.
TEST_F(PropThrow, TheGrabTakesTheNearestSideAndStandsOffItWithoutAnOffsetOfTheProps) {
  struct row {
    const char* what;
    vector3d hero_offset;  // from the prop
    int32_t side;
    vector3d grab;         // from the prop
  };
  const row rows[] = {
      {"south", vector3d(0.0f, 0.0f, 3.0f), 0, vector3d(0.0f, 0.0f, 5.0f)},
      {"north", vector3d(0.0f, 0.0f, -3.0f), 1, vector3d(0.0f, 0.0f, -5.0f)},
      {"east", vector3d(3.0f, 0.0f, 0.2f), 2, vector3d(5.0f, 0.0f, 0.0f)},
      {"west", vector3d(-3.0f, 0.0f, 0.2f), 3, vector3d(-5.0f, 0.0f, 0.0f)},
      // Level with two sides: side 0 is kept unless another is strictly nearer.
      {"corner", vector3d(3.0f, 0.0f, 3.0f), 0, vector3d(0.0f, 0.0f, 5.0f)},
  };
  for (const row& r : rows) {
    SCOPED_TRACE(r.what);
    const vector3d hero_at = vector3d_add(prop_at(), r.hero_offset);
    rig->place(hero_at, vector3d(-r.hero_offset.x, 0.0f, -r.hero_offset.z));
    plr_prop_throw_state* s = start(prop());
    ASSERT_NE(s, nullptr);
    EXPECT_EQ(s->grab_side, r.side) << r.what;
    EXPECT_VEC_NEAR(s->grab_point, vector3d_add(prop_at(), r.grab), 1e-4f);
    EXPECT_FALSE(s->custom_grab_offset);
    vector3d attach;
    rig->hero->player->get_prop_attach_point(&attach);
    EXPECT_VEC_NEAR(attach, s->grab_point, 1e-5f);
    // The approach: facing the prop's side, 0.62 back from the grab point at
    // the hero's own height.
    rig->frame(frame_time);
    vector3d facing, destination;
    ASSERT_TRUE(recorder->last_vector(als_param_id::DESIRED_FORWARD_VECTOR, &facing));
    ASSERT_TRUE(recorder->last_vector(als_param_id::DESIRED_DESTINATION, &destination));
    const vector3d out = vector3d_unit(r.grab);  // the side's outward axis
    EXPECT_VEC_NEAR(facing, vector3d(-out.x, 0.0f, -out.z), 1e-4f);
    EXPECT_VEC_NEAR(destination, vector3d_add_scaled(s->grab_point, out, 0.62f), 1e-4f);
    rig->leave();
  }
}

TEST_F(PropThrow, APropsOwnOffsetPlacesTheGrabPointInItsAxes) {
  // The prop turned a quarter about up: its +z axis points along world +x.
  matrix4x4 turned;
  turned.set_from_facing_up(vector3d(1.0f, 0.0f, 0.0f), vector3d(0.0f, 1.0f, 0.0f), prop_at());
  prop()->set_abs_po(turned);
  manip()->points[0] = vector3d(0.1f, 0.4f, 0.7f);
  rig->place(vector3d_add(prop_at(), vector3d(3.0f, 0.0f, 0.0f)), vector3d(-1.0f, 0.0f, 0.0f));
  plr_prop_throw_state* s = start(prop());
  ASSERT_NE(s, nullptr);
  EXPECT_EQ(s->grab_side, 0);
  EXPECT_TRUE(s->custom_grab_offset);
  // x axis (0, 0, -1), y up, z (1, 0, 0).
  EXPECT_VEC_NEAR(s->grab_point, vector3d_add(prop_at(), vector3d(0.7f, 0.4f, -0.1f)), 1e-4f);
  // The approach goes to the grab point itself.
  rig->frame(frame_time);
  vector3d destination;
  ASSERT_TRUE(recorder->last_vector(als_param_id::DESIRED_DESTINATION, &destination));
  EXPECT_VEC_NEAR(destination, vector3d(prop_at().x + 0.7f, 0.0f, prop_at().z - 0.1f), 1e-4f);
}

// ---- the grab ----

TEST_F(PropThrow, TwoActionMomentsInOneFrameAttachOnce) {
  entity_base* car = rig->arena->vehicle;
  rig->place(vector3d_add(hero_arena_layout::vehicle_at, vector3d(0.0f, 0.0f, 4.0f)), vector3d(0.0f, 0.0f, -1.0f));
  event_count grabbed(car, event_id::VEHICLE_GRABBED);
  plr_prop_throw_state* s = start(car);
  ASSERT_NE(s, nullptr);
  ASSERT_EQ(rig->als->state(), compute_string_hash("Prop_Throw"));
  rig->hero->entity->raise_event(event_id::ANIM_ACTION);
  rig->hero->entity->raise_event(event_id::ANIM_ACTION);
  EXPECT_EQ(s->anim_action_events.count, 2u);
  rig->frame(0.001f);
  EXPECT_EQ(grabbed.count(), 1u);
  EXPECT_TRUE(s->attached);
  EXPECT_EQ(s->anim_action_events.count, 0u);
  EXPECT_NE(car->parent, nullptr);
}

TEST_F(PropThrow, AnUpsideDownPropIsTakenFromTheMirroredSide) {
  struct row {
    bool upside_down;
    int32_t side_after;
    float offset_z_sign;
  };
  const row rows[] = {{false, 0, 1.0f}, {true, 1, -1.0f}};
  for (const row& r : rows) {
    matrix4x4 pose;
    pose.set_from_facing_up(vector3d(0.0f, 0.0f, 1.0f), vector3d(0.0f, r.upside_down ? -1.0f : 1.0f, 0.0f), prop_at());
    prop()->set_parent_rel(nullptr);
    prop()->set_abs_po(pose);
    rig->place(vector3d_add(prop_at(), vector3d(0.0f, 0.0f, 3.0f)), vector3d(0.0f, 0.0f, -1.0f));
    plr_prop_throw_state* s = start(prop());
    ASSERT_NE(s, nullptr);
    ASSERT_EQ(s->grab_side, 0);
    const float z_before = s->grab_offset.z;
    ASSERT_GT(std::fabs(z_before), 0.1f);
    s->attach_prop();
    EXPECT_EQ(s->grab_side, r.side_after) << (r.upside_down ? "upside down" : "upright");
    EXPECT_FLOAT_EQ(s->grab_offset.z, r.offset_z_sign * z_before);
    EXPECT_TRUE(s->attached);
    rig->leave();
  }
}

// ---- the whole throw on the kit's animation ----

TEST_F(PropThrow, ACarPropRaisesItsFourEventsAndTheThrowEndsTheState) {
  entity_base* car = rig->arena->vehicle;
  rig->place(vector3d_add(hero_arena_layout::vehicle_at, vector3d(0.0f, 0.0f, 4.0f)), vector3d(0.0f, 0.0f, -1.0f));
  event_count being_grabbed(car, event_id::VEHICLE_BEING_GRABBED);
  event_count grabbed(car, event_id::VEHICLE_GRABBED);
  event_count picked_up(car, event_id::VEHICLE_PICKED_UP);
  event_count thrown(car, event_id::VEHICLE_THROWN);
  plr_prop_throw_state* s = start(car);
  ASSERT_NE(s, nullptr);
  EXPECT_EQ(being_grabbed.count(), 1u);
  EXPECT_EQ(grabbed.count(), 0u);
  EXPECT_TRUE(immune());

  EXPECT_EQ(run_while_in("Prop_Throw", 60), NO_EXIT);
  EXPECT_EQ(grabbed.count(), 1u);
  EXPECT_TRUE(s->attached);
  EXPECT_GE(picked_up.count(), 1u);
  EXPECT_FALSE(immune());  // held, the hero may be hurt again
  EXPECT_EQ(rig->hero->player->get_held_prop(), car->handle);
  ASSERT_EQ(rig->als->state(), compute_string_hash("Prop_Throw_Hold"));

  // Holding keeps the hold; letting go starts the throw.
  for (int i = 0; i < 5; ++i) EXPECT_EQ(rig->frame(frame_time), NO_EXIT);
  EXPECT_EQ(rig->als->state(), compute_string_hash("Prop_Throw_Hold"));
  EXPECT_EQ(thrown.count(), 0u);
  rig->release(player_command_prop_throw);
  EXPECT_EQ(run_while_in("Prop_Throw_Hold", 5), NO_EXIT);
  ASSERT_EQ(rig->als->state(), compute_string_hash("Prop_Throw_Throw"));
  uint32_t code = NO_EXIT;
  for (int i = 0; i < 30 && code == NO_EXIT; ++i) code = rig->frame(frame_time);
  EXPECT_EQ(thrown.count(), 1u);
  EXPECT_EQ(code, EXIT_WITH_SUCCESS);
  EXPECT_EQ(car->parent, nullptr);
  EXPECT_EQ(being_grabbed.count(), 1u);
  EXPECT_EQ(grabbed.count(), 1u);
  rig->leave();
  EXPECT_FALSE(immune());
}

TEST_F(PropThrow, LettingGoBeforeTheHoldRaisesThrowingOnTheHoldsFirstFrame) {
  plr_prop_throw_state* s = start(prop());
  ASSERT_NE(s, nullptr);
  rig->frame(frame_time);
  rig->release(player_command_prop_throw);
  rig->frame(frame_time);
  EXPECT_TRUE(s->released);
  EXPECT_EQ(last_float(als_param_id::PLAYER_IS_THROWING), 0.0f);  // only the activation's
  // The frame in which the animation has moved on to the hold is the first
  // that writes it.
  recorder->clear();
  EXPECT_EQ(run_while_in("Prop_Throw", 60), NO_EXIT);
  ASSERT_EQ(rig->als->state(), compute_string_hash("Prop_Throw_Hold"));
  EXPECT_EQ(last_float(als_param_id::PLAYER_IS_THROWING), 1.0f);
  // The animation takes it up and throws.
  rig->frame(frame_time);
  EXPECT_EQ(rig->als->state(), compute_string_hash("Prop_Throw_Throw"));
}

// The aim without a target is the current camera's forward axis (the hero's
// own facing without a camera), thrown two degrees up from level (the
// direction's own test has the pitched aims).
matrix4x4 g_throw_camera;

TEST_F(PropThrow, AThrowWithoutATargetGoesAlongTheCameraTwoDegreesUp) {
  struct row {
    const char* what;
    bool camera;
    vector3d along;  // the throw's level heading
  };
  // The hero faces -z; the camera, when there is one, looks 37 degrees
  // to his left.
  const row rows[] = {{"no camera: the hero's facing", false, {0.0f, 0.0f, -1.0f}},
                      {"the camera's forward axis", true, {-0.6f, 0.0f, -0.8f}}};
  for (const row& r : rows) {
    SCOPED_TRACE(r.what);
    g_throw_camera.set_from_facing_up(vector3d(-0.6f, 0.0f, -0.8f), vector3d(0.0f, 1.0f, 0.0f),
                                      vector3d(0.0f, 2.0f, 0.0f));
    hero_world_services f = hero_world();
    f.camera_transform = [] { return static_cast<const matrix4x4*>(&g_throw_camera); };
    std::optional<scoped_install<hero_world_services>> camera_on;
    if (r.camera) camera_on.emplace(hero_world, f);
    prop()->set_parent_rel(nullptr);
    prop()->set_abs_po([] {
      matrix4x4 m;
      m.set_from_facing_up(vector3d(0.0f, 0.0f, 1.0f), vector3d(0.0f, 1.0f, 0.0f), prop_at());
      return m;
    }());
    rig->place(vector3d_add(prop_at(), vector3d(0.0f, 0.0f, 3.0f)), vector3d(0.0f, 0.0f, -1.0f));
    plr_prop_throw_state* s = start(prop());
    ASSERT_NE(s, nullptr);
    rig->frame(frame_time);
    s->attach_prop();
    s->throw_prop();
    EXPECT_TRUE(s->thrown);
    // The plain throw keeps its launch velocity in the interface.
    const vector3d v = manip()->target_point;
    EXPECT_NEAR(v.length(), 40.0f, 1e-3f);
    EXPECT_NEAR(pitch_of(vector3d_unit(v)), 2.02f, 0.05f);
    EXPECT_VEC_NEAR(vector3d_unit(vector3d(v.x, 0.0f, v.z)), r.along, 1e-3f);
    rig->leave();
  }
}

// The aim follows the focus target, which stands 5 from the hero that way.
TEST_F(PropThrow, TheAimBlendFollowsTheAimAngle) {
  struct row {
    const char* what;
    vector3d toward;  // world; the hero faces -z, his +x is world -x
    float angle;      // degrees
    float blend;
  };
  const row rows[] = {
      {"ahead", vector3d(0.0f, 0.0f, -1.0f), 0.0f, 0.5f},
      {"hero's right", vector3d(-1.0f, 0.0f, 0.0f), 270.0f, 0.25f},
      {"hero's left", vector3d(1.0f, 0.0f, 0.0f), 90.0f, 0.75f},
  };
  entity_base* focus = rig->arena->enemy;
  for (const row& r : rows) {
    SCOPED_TRACE(r.what);
    put(focus, vector3d_add_scaled(hero_state::position(static_cast<actor*>(rig->hero->entity)), r.toward, 5.0f));
    rig->hero->player->focus_target = focus->handle;
    plr_prop_throw_state* s = start(prop());
    ASSERT_NE(s, nullptr);
    rig->frame(frame_time);
    EXPECT_NEAR(s->aim_angle / degrees, r.angle, 0.05f) << r.what;
    // The first step snaps the spring to its target.
    EXPECT_NEAR(last_float(als_param_id::META_LINEAR_BLEND_AMOUNT_2), r.blend, 1e-4f) << r.what;
    rig->leave();
  }
}

TEST_F(PropThrow, TheFocusTargetWinsOverTheConeAndTheAimPointsAtIt) {
  // The enemy 10 ahead of the hero, in the cone the search sweeps.
  entity_base* in_cone = rig->arena->enemy;
  put(in_cone, vector3d_add(hero_state::position(static_cast<actor*>(rig->hero->entity)), vector3d(0.0f, 0.0f, -10.0f)));
  entity_base* focus = rig->arena->vehicle;
  plr_prop_throw_state* s = start(prop());
  ASSERT_NE(s, nullptr);
  rig->frame(frame_time);
  entity_handle target = 0;
  rig->hero->player->get_throw_target_entity(&target);
  EXPECT_EQ(target, in_cone->handle) << "the cone's";

  rig->hero->player->focus_target = focus->handle;
  rig->frame(frame_time);
  rig->hero->player->get_throw_target_entity(&target);
  EXPECT_EQ(target, focus->handle) << "the focus target's, though the cone still holds the other";
  // From where the hero's transform stands (his motion's last position is
  // the physics' and lags behind a placement).
  const vector3d hero_at = hero_state::position(static_cast<actor*>(rig->hero->entity));
  vector3d focus_at;
  focus->get_abs_position(focus_at);
  EXPECT_VEC_NEAR(s->aim, vector3d_sub(focus_at, hero_at), 1e-4f);
  vector3d handed;
  rig->hero->player->get_throw_vector(handed);
  EXPECT_VEC_NEAR(handed, s->aim, 1e-5f);
  rig->leave();
  rig->hero->player->get_throw_target_entity(&target);
  EXPECT_EQ(target, 0u);
}

TEST_F(PropThrow, LeavingWithTheHeldPropDropsItSidewaysAndLetsItGo) {
  plr_prop_throw_state* s = start(prop());
  ASSERT_NE(s, nullptr);
  rig->frame(frame_time);
  s->attach_prop();
  ASSERT_NE(prop()->parent, nullptr);
  const vector3d side(rig->hero->entity->world_po->m[0][0], rig->hero->entity->world_po->m[0][1],
                      rig->hero->entity->world_po->m[0][2]);
  rig->leave();
  EXPECT_EQ(prop()->parent, nullptr);
  EXPECT_VEC_NEAR(manip()->target_point, vector3d_scale(side, 7.5f), 1e-4f);
  EXPECT_FALSE(immune());
  // The listener is gone with the state.
  rig->hero->entity->raise_event(event_id::ANIM_ACTION);
}

// A light traffic car is held and claimed; while its record is not ready to
// become a full vehicle (far, without its light entity shown) the claim asks
// for the light entity and the light car itself is thrown.
TEST_F(PropThrow, ATrafficCarIsHeldAndClaimed) {
  traffic_vehicle* r = file_light_car(prop(), 1);
  ASSERT_NE(r, nullptr);
  plr_prop_throw_state* s = start(prop());
  ASSERT_NE(s, nullptr);
  EXPECT_EQ(s->prop, prop()->handle);
  EXPECT_TRUE(traffic_vehicle_table::is_held(prop()->handle));
  EXPECT_NE(r->flags & traffic_flag_held, 0u);
  EXPECT_EQ(r->lod_state, 2) << "the claim asked for the record's light entity";
  // A handle the table does not hold is neither claimed nor held.
  EXPECT_EQ(traffic_vehicle_table::claim(rig->arena->vehicle->handle), 0u);
  EXPECT_FALSE(traffic_vehicle_table::is_held(rig->arena->vehicle->handle));
}

vehicle* g_made_vehicle = nullptr;

// A light traffic car ready to become a full vehicle is claimed as one: the
// record goes, the hero holds the full vehicle, off its purpose, its driver
// hidden and its physics off.
TEST_F(PropThrow, AGrabbedTrafficCarHidesItsDriverAndGoesOffItsPhysics) {
  conglomerate* car = static_cast<conglomerate*>(rig->arena->vehicle);
  interface_table_get_or_create(car, interface_type_manip_obj,
                                []() -> generic_interface* { return new manip_obj_interface(); });
  // The depot makes the full vehicle; here it is the arena's car itself.
  vehicle_model sedan{};
  sedan.name = compute_string_hash("sedan");
  sedan.entity = compute_string_hash("sedan_entity");
  vehicle_model* models[1] = {&sedan};
  vehicle_model_depot depot{};
  depot.models.count = 1;
  depot.models.data = models;
  g_vehicle_model_depot = &depot;
  g_made_vehicle = static_cast<vehicle*>(rig->arena->vehicle);
  ai_world_services handing = ai_world();
  handing.create_entity = [](uint32_t, uint32_t) -> entity_base* { return g_made_vehicle; };
  handing.set_model = [](entity_base*, uint32_t) {};
  scoped_install<ai_world_services> making(ai_world, handing);
  traffic_vehicle* r = file_light_car(car, 0);
  ASSERT_NE(r, nullptr);
  r->vehicle_type = &sedan;
  struct vehicle_calls {
    int physics_off = 0;
    uint32_t last_mode = 99;
  };
  static vehicle_calls calls;
  calls = vehicle_calls();
  entity_interface_services v = entity_interfaces();
  v.vehicle_enable_physics = [](vehicle*, bool on) { calls.physics_off += on ? 0 : 1; };
  v.vehicle_set_mode = [](vehicle*, uint32_t mode) { calls.last_mode = mode; };
  scoped_install<entity_interface_services> hooks(entity_interfaces, v);
  entity_base* driver = car->get_member_entity(car->find_member_index(compute_string_hash("driver")));
  ASSERT_NE(driver, nullptr);
  driver->flags |= entity_base::flag_visible;
  rig->place(vector3d_add(hero_arena_layout::vehicle_at, vector3d(0.0f, 0.0f, 4.0f)), vector3d(0.0f, 0.0f, -1.0f));
  plr_prop_throw_state* s = start(car);
  g_vehicle_model_depot = nullptr;
  depot.models.data = nullptr;
  depot.models.count = 0;
  ASSERT_NE(s, nullptr);
  EXPECT_EQ(s->prop, car->handle);
  EXPECT_FALSE(traffic_vehicle_table::contains(car->handle)) << "the record became the full vehicle";
  EXPECT_EQ(driver->flags & entity_base::flag_visible, 0u);
  EXPECT_EQ(calls.physics_off, 1);
  rig->frame(frame_time);
  s->attach_prop();
  s->throw_prop();
  EXPECT_EQ(calls.last_mode, 2u);
  EXPECT_TRUE(s->thrown);  // a car with a manipulable-object interface flies
}

// ---- the extended throw ----

TEST_F(PropThrow, TheExtendedThrowPullsThePropIntoTheHandAndIsNotImmune) {
  rig->hero->player->set_prop_attach_point(prop_at().x, 1.0f, prop_at().z);
  auto* s = start<plr_extended_prop_throw_state>(prop(), "extended_prop_throw");
  ASSERT_NE(s, nullptr);
  EXPECT_FALSE(immune());
  EXPECT_EQ(s->grab_side, 0);
  EXPECT_VEC_NEAR(s->grab_point, vector3d(prop_at().x, 1.0f, prop_at().z), 1e-6f);
  EXPECT_EQ(rig->als->state(), compute_string_hash("Extended_Prop_Throw"));
  // To the action moment: attached with the grab's time left.
  for (int i = 0; i < 30 && !s->attached; ++i) rig->frame(frame_time);
  ASSERT_TRUE(s->attached);
  EXPECT_NEAR(s->pull_time, hero_prop_grab_length - hero_extended_prop_grab_action, 2.0f * frame_time);
  entity_handle to_throw = 0;
  rig->hero->player->get_prop_to_throw(&to_throw);
  EXPECT_EQ(to_throw, prop()->handle);
  // By the end of the grab the prop has arrived in the hand.
  ASSERT_NE(prop()->parent, nullptr);
  run_while_in("Extended_Prop_Throw", 60);
  vector3d hand, at;
  prop()->parent->get_abs_position(hand);
  prop()->get_abs_position(at);
  EXPECT_VEC_NEAR(at, hand, 0.05f);
}

}  // namespace

namespace {

TEST_F(PropThrow, TheInterfaceKeepsTheHeldPropOutOfCollisionsUntilAnotherTakesItsPlace) {
  quellan_dvx_player_interface* pi = rig->hero->player;
  // Two actors with collision geometry of their own for the test.
  auto* a = static_cast<actor*>(prop());
  auto* b = static_cast<actor*>(rig->arena->enemy);
  collision_geometry geometry_a, geometry_b;
  const uint32_t bit = 0x10;
  geometry_a.geometry_flags = bit;
  geometry_b.geometry_flags = bit;
  a->colgeom = &geometry_a;
  b->colgeom = &geometry_b;

  pi->set_held_prop(a->handle, 1.0f);
  EXPECT_EQ(pi->get_held_prop(), a->handle);
  EXPECT_EQ(a->get_colgeom()->geometry_flags & bit, 0u);
  // No weight, or nothing behind the handle: nothing changes.
  pi->set_held_prop(b->handle, 0.0f);
  pi->set_held_prop(0, 1.0f);
  EXPECT_EQ(pi->get_held_prop(), a->handle);
  EXPECT_EQ(b->get_colgeom()->geometry_flags & bit, bit);
  // The next prop takes the bit; the one held before gets it back.
  pi->set_held_prop(b->handle, 2.0f);
  EXPECT_EQ(pi->get_held_prop(), b->handle);
  EXPECT_EQ(b->get_colgeom()->geometry_flags & bit, 0u);
  EXPECT_EQ(a->get_colgeom()->geometry_flags & bit, bit);
  a->colgeom = nullptr;
  b->colgeom = nullptr;
}

}  // namespace
