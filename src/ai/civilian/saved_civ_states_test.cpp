#include "ai/civilian/saved_civ_states.h"

#include <gtest/gtest.h>

#include <cmath>
#include <memory>

#include "ai/framework/states/bases/state_bases.h"
#include "ai/framework/states/state_factory.h"
#include "ai/locomotion/jump/fall_state_test_support.h"
#include "ai/names/state_exit_code.h"
#include "anim/als/als_variable_names.h"
#include "physics/collision/queries/query_test_support.h"

namespace {

uint32_t h(const char* s) { return mash_name_hash(s); }

const char* const saved_graph_text =
    "saved: class=saved_civ_state on_land=next\n"
    "falling: class=saved_fall_state on_wall_grind=grind on_land=next\n"
    "grind: class=saved_wall_grind_state on_skydive=falling on_land=next\n"
    "next: class=biped_idle_state\n";

bool near(const vector3d& a, const vector3d& b) {
  return std::fabs(a.x - b.x) < 1e-4f && std::fabs(a.y - b.y) < 1e-4f && std::fabs(a.z - b.z) < 1e-4f;
}

// The faller beside the +x face of the centre district's first building of
// the test city, at half its height.
class SavedFalls : public fall_test::fall_fixture {
 protected:
  const char* graph_text() const override { return saved_graph_text; }
  void SetUp() override {
    fall_fixture::SetUp();
    city = std::make_unique<query_test::city_world>();
    const city_building& b = city->building(city->centre_region(), 0);
    face_x = b.centre[0] + b.half_extents[0];
    beside = vector3d(face_x + 1.0f, b.centre[1], b.centre[2]);
    faller->set_abs_position(beside);
  }
  void TearDown() override {
    city.reset();
    fall_fixture::TearDown();
  }
  // The last value written to a numbered vector or float variable of layer 0.
  const vector3d* vector_written(uint32_t index) const {
    for (auto it = als.base.vector_writes.rbegin(); it != als.base.vector_writes.rend(); ++it)
      if (it->first == index) return &it->second;
    return nullptr;
  }
  const float* float_written(uint32_t index) const {
    for (auto it = als.base.float_writes.rbegin(); it != als.base.float_writes.rend(); ++it)
      if (it->first == index) return &it->second;
    return nullptr;
  }

  std::unique_ptr<query_test::city_world> city;
  float face_x = 0.0f;
  vector3d beside;
};

// The filter scales the gravity the fall started with by the one that
// applies to the direction of travel; a direction without its filter and
// no plain one leaves gravity alone.
TEST_F(SavedFalls, TheGravityFilterFollowsTheDirectionOfTravel) {
  struct row {
    const char* what;
    float vy;
    float down_only, plain;  // < 0: absent
    float want;              // < 0: unchanged
  } rows[] = {
      {"rising with only down-only: unchanged", 3.0f, 0.5f, -1.0f, -1.0f},
      {"falling: down-only", -3.0f, 0.5f, 3.0f, 1.0f},
      {"rising: the plain one", 3.0f, 0.5f, 3.0f, 6.0f},
  };
  const float kept_floor = ragdoll_gravity_floor();
  ragdoll_gravity_floor() = 2.0f;
  for (const row& r : rows) {
    SCOPED_TRACE(r.what);
    als.base.floats.clear();
    if (r.down_only >= 0.0f) als.base.floats[h("gravity_filter_down_only")] = r.down_only;
    if (r.plain >= 0.0f) als.base.floats[h("gravity_filter")] = r.plain;
    physical->gravity_multiplier = 4.0f;
    auto s = enter<saved_civ_state>("saved");
    EXPECT_FLOAT_EQ(s->saved_gravity, 2.0f) << "the fall's gravity";
    physical->gravity_multiplier = 7.0f;
    physical->set_velocity(vector3d(0.0f, r.vy, 0.0f));
    EXPECT_EQ(s->frame_advance(0.1f), uint32_t{NO_EXIT});
    EXPECT_FLOAT_EQ(physical->gravity_multiplier, r.want < 0.0f ? 7.0f : r.want);
    s->deactivate(nullptr);
    EXPECT_FLOAT_EQ(physical->gravity_multiplier, 4.0f) << "as before the fall";
  }
  ragdoll_gravity_floor() = kept_floor;
}

// The landing hurts for half the fall; the animation still hears all of it.
TEST_F(SavedFalls, ALandingDealsHalfTheDamage) {
  auto s = enter<saved_civ_state>("saved");
  EXPECT_EQ(s->on_landed(20.0f, NO_EXIT), uint32_t{NO_EXIT});
  ASSERT_EQ(speeds.size(), 1u);
  EXPECT_FLOAT_EQ(speeds[0], 10.0f);
  const float* told = float_written(als_var::FALL_SPEED);
  ASSERT_NE(told, nullptr);
  EXPECT_FLOAT_EQ(*told, 20.0f);
  s->deactivate(nullptr);
}

// Only a wall contact that a probe into it confirms starts the grind: a
// floor or a ceiling never does, nor a contact with nothing behind it, nor
// one while standing or recovering.
TEST_F(SavedFalls, OnlyAConfirmedWallContactStartsTheGrind) {
  struct row {
    const char* what;
    vector3d at;
    vector3d normal;
    bool standing;
    bool recovery;
    uint32_t want;
  } rows[] = {
      {"a wall", beside, vector3d(1.0f, 0.0f, 0.0f), false, false, EXIT_WITH_WALL_GRIND},
      {"a sloping wall", beside, vector3d_unit(vector3d(1.0f, 0.6f, 0.0f)), false, false, EXIT_WITH_WALL_GRIND},
      // Steep enough that the probe along them still meets the wall.
      {"a floor (y above 0.7)", beside, vector3d_unit(vector3d(0.66f, 0.75f, 0.0f)), false, false, NO_EXIT},
      {"a ceiling (y below -0.7)", beside, vector3d_unit(vector3d(0.66f, -0.75f, 0.0f)), false, false, NO_EXIT},
      {"nothing behind the contact", vector3d(face_x + 5.0f, beside.y, beside.z), vector3d(1.0f, 0.0f, 0.0f), false,
       false, NO_EXIT},
      {"standing", beside, vector3d(1.0f, 0.0f, 0.0f), true, false, NO_EXIT},
      {"recovering", beside, vector3d(1.0f, 0.0f, 0.0f), false, true, NO_EXIT},
  };
  for (const row& r : rows) {
    SCOPED_TRACE(r.what);
    auto s = enter<saved_fall_state>("falling");
    faller->set_abs_position(r.at);
    contact(r.normal, vector3d(0.0f, 0.0f, 0.0f));
    on_floor(r.standing);
    als.base.ints.clear();
    if (r.recovery) als.base.ints[h("wall_recovery")] = 1;
    EXPECT_EQ(s->check_wall(), r.want);
    if (r.recovery) {
      als.base.ints.clear();
      EXPECT_EQ(s->check_wall(), uint32_t{NO_EXIT}) << "no wall test for the rest of the state";
    }
    s->deactivate(nullptr);
  }
}

// The free fall asks for its animation, drags through the air while it
// lasts, leans against its motion, and at the wall leaves upright for the
// grind; leaving takes the drag away.
TEST_F(SavedFalls, TheFreeFallDragsLeansAndLeavesUprightAtAWall) {
  auto s = enter<saved_fall_state>("falling");
  ASSERT_FALSE(als.base.requests.empty());
  EXPECT_EQ(als.base.requests.back().name, h("SAVED_FALLING"));
  EXPECT_FALSE(als.base.requests.back().forced);

  physical->set_velocity(vector3d(0.0f, -1.0f, 1.0f));
  EXPECT_EQ(s->frame_advance(0.1f), uint32_t{NO_EXIT});
  EXPECT_FLOAT_EQ(physical->drag_coefficient, 0.005f);
  EXPECT_FLOAT_EQ(physical->drag_min_speed, 5.0f);
  EXPECT_FLOAT_EQ(physical->drag_up_scale, 0.0f);
  EXPECT_FLOAT_EQ(physical->drag_down_scale, 0.0f);
  vector3d v;
  physical->get_velocity(v);
  EXPECT_PRED2(near, s->tilt_up, vector3d_unit(vector3d(-0.01f * v.x, 1.0f, -0.01f * v.z)));
  EXPECT_LT(s->tilt_up.z, 0.0f) << "leaning back against the motion";
  s->frame_advance(0.1f);
  const vector3d* facing = vector_written(als_var::DESIRED_FORWARD_VECTOR);
  ASSERT_NE(facing, nullptr);
  EXPECT_NEAR(vector3d_dot(*facing, s->tilt_up), 0.0f, 1e-4f);

  // Tilted, it touches the wall.
  matrix4x4 tilted;
  tilted.set_from_facing_up(vector3d(0.0f, 0.0f, 1.0f), vector3d_unit(vector3d(1.0f, 1.0f, 0.0f)), beside);
  faller->set_abs_po(tilted);
  contact(vector3d(1.0f, 0.0f, 0.0f), vector3d(0.0f, 0.0f, 0.0f));
  EXPECT_EQ(s->frame_advance(0.1f), uint32_t{EXIT_WITH_WALL_GRIND});
  EXPECT_GT(faller->world_po->m[1][1], 0.999f) << "upright";
  ASSERT_NE(vector_written(als_var::DESIRED_UP_VECTOR), nullptr);
  EXPECT_PRED2(near, *vector_written(als_var::DESIRED_UP_VECTOR), vector3d(0.0f, 1.0f, 0.0f));
  s->deactivate(nullptr);
  EXPECT_FLOAT_EQ(physical->drag_coefficient, 0.0f);
  EXPECT_FLOAT_EQ(physical->drag_min_speed, 0.0f);
  EXPECT_FLOAT_EQ(physical->drag_horz_scale, 1.0f);
  EXPECT_FLOAT_EQ(physical->drag_up_scale, 1.0f);
  EXPECT_FLOAT_EQ(physical->drag_down_scale, 1.0f);
}

// Entering beside a wall finds it, tells the angle to it and asks for the
// grind animation; away from walls the grind ends at once.
TEST_F(SavedFalls, TheGrindFindsItsWallOrSkydives) {
  auto s = enter<saved_wall_grind_state>("grind");
  ASSERT_EQ(s->wall_found, 1);
  EXPECT_PRED2(near, s->wall_normal, vector3d(1.0f, 0.0f, 0.0f));
  EXPECT_EQ(als.base.requests.back().name, h("SAVED_WALL_GRIND"));
  // Facing +z with the wall on its -x side: the reversed normal lies a
  // quarter turn away.
  ASSERT_NE(float_written(als_var::TO_WALL_ANGLE), nullptr);
  const float a = *float_written(als_var::TO_WALL_ANGLE);
  EXPECT_NEAR(std::fabs(a), 90.0f, 1e-3f);
  EXPECT_NEAR(*float_written(als_var::META_LINEAR_BLEND_AMOUNT), (a < 0.0f ? a + 360.0f : a) / 360.0f, 1e-5f);
  s->deactivate(nullptr);

  faller->set_abs_position(vector3d(face_x + 20.0f, beside.y, beside.z));
  auto away = enter<saved_wall_grind_state>("grind");
  EXPECT_EQ(away->wall_found, 0);
  EXPECT_EQ(away->frame_advance(0.1f), uint32_t{EXIT_WITH_SKYDIVE});
  away->deactivate(nullptr);
}

// The grind holds the fall between 5 and 10 per second and the slide at 5,
// bends a velocity into the wall off it at its speed, and keeps the actor
// 0.5 off the wall facing it.
TEST_F(SavedFalls, TheGrindHoldsItsSpeedsAndItsPlaceOnTheWall) {
  struct row {
    const char* what;
    vector3d v;
    float dt;
    vector3d want;
  } rows[] = {
      {"falling at 30: held at 10 at once", vector3d(0.0f, -30.0f, 0.0f), 0.1f, vector3d(0.0f, -10.0f, 0.0f)},
      {"falling at 7: unchanged", vector3d(0.0f, -7.0f, 0.0f), 0.1f, vector3d(0.0f, -7.0f, 0.0f)},
      {"falling at 2: speeds up", vector3d(0.0f, -2.0f, 0.0f), 0.1f, vector3d(0.0f, -3.0f, 0.0f)},
      {"falling at 2: up to 5 at most", vector3d(0.0f, -2.0f, 0.0f), 1.0f, vector3d(0.0f, -5.0f, 0.0f)},
      {"sliding at 8 slows", vector3d(0.0f, -7.0f, 8.0f), 0.1f, vector3d(0.0f, -7.0f, 7.0f)},
      {"sliding at 6: not below 5", vector3d(0.0f, -7.0f, 6.0f), 0.5f, vector3d(0.0f, -7.0f, 5.0f)},
  };
  auto s = enter<saved_wall_grind_state>("grind");
  ASSERT_EQ(s->wall_found, 1);
  for (const row& r : rows) {
    SCOPED_TRACE(r.what);
    faller->set_abs_position(vector3d(face_x + 2.0f, beside.y, beside.z));
    physical->set_velocity(r.v);
    EXPECT_EQ(s->grind(r.dt), uint32_t{NO_EXIT});
    vector3d v;
    physical->get_velocity(v);
    EXPECT_PRED2(near, v, r.want);
    vector3d at;
    faller->get_abs_position(at);
    EXPECT_NEAR(at.x, face_x + 0.5f, 1e-3f) << "0.5 off the wall";
    EXPECT_PRED2(near, vector3d(faller->world_po->m[2][0], faller->world_po->m[2][1], faller->world_po->m[2][2]),
                 vector3d(-1.0f, 0.0f, 0.0f));
    EXPECT_PRED2(near, *vector_written(als_var::DESIRED_DESTINATION), at);
  }

  // Into the wall at 3 while falling at 7: bent to -1 into it, at the
  // speed it had.
  physical->set_velocity(vector3d(-3.0f, -7.0f, 0.0f));
  s->grind(0.1f);
  vector3d v;
  physical->get_velocity(v);
  EXPECT_NEAR(v.length(), std::sqrt(58.0f), 1e-4f);
  EXPECT_NEAR(v.x / v.length(), -1.0f / std::sqrt(50.0f), 1e-4f);

  // A bend that cancels the velocity (a normal of length 3 against -0.375
  // along it) keeps the unbent velocity.
  s->wall_normal = vector3d(3.0f, 0.0f, 0.0f);
  physical->set_velocity(vector3d(-0.375f, 0.0f, 0.0f));
  s->grind(0.0f);
  physical->get_velocity(v);
  EXPECT_PRED2(near, v, vector3d(-0.375f, 0.0f, 0.0f));
  s->deactivate(nullptr);
}

// The state graphs make the three states by their class names.
TEST_F(SavedFalls, TheStateFactoryMakesTheThreeStates) {
  bind_ai_state_classes();
  for (const char* name : {"saved_civ_state", "saved_fall_state", "saved_wall_grind_state"}) {
    SCOPED_TRACE(name);
    std::unique_ptr<enhanced_state> s(create_state_from_hash(h(name)));
    ASSERT_NE(s, nullptr);
    EXPECT_TRUE(s->is_a(h(name)));
  }
}

}  // namespace
