#include "anim/mocomp/sync/sync_momentum.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>

#include "anim/als/als_variable_names.h"
#include "anim/als/computed/als_computed_sources.h"
#include "anim/jobs/animation_runtime_services.h"
#include "anim/mocomp/sync/sync_pair_test_support.h"
#include "entity/interface_tables/entity_interface_table.h"
#include "entity/model/entity_test_support.h"

namespace sync_test {
namespace {

using als::momentum_sync_move_and_face;
using als::sturn_sync_move_and_face;
constexpr uint32_t momentum_class = momentum_sync_move_and_face::mash_class_hash;
constexpr uint32_t sturn_class = sturn_sync_move_and_face::mash_class_hash;

void set_int(side& s, const char* name, int32_t v) { s.params().set_int(h(name), v); }
void set_float(side& s, const char* name, float v) { s.params().set_float(h(name), v); }

float heading_degrees(const vector3d& forward) { return std::atan2(forward.x, forward.z) * 57.29578f; }

// A master A at the origin facing +z and its slave B, the owner under test,
// one unit to its right; both locked, so that only the travelling moves
// show (the alignment moves nobody).
class MomentumPair : public pair_world {
 protected:
  void make(uint32_t cls) {
    a = &add(cls);
    b = &add(cls);
    a->place(vector3d(0.0f, 0.0f, 0.0f), vector3d(0.0f, 0.0f, 1.0f));
    b->place(vector3d(1.0f, 0.0f, 0.0f), vector3d(0.0f, 0.0f, 1.0f));
    b->follow(*a);
    set_int(*a, "sync_lock", 1);
    set_int(*b, "sync_lock", 1);
    b->anim.duration = 2.0f;
    b->anim.frames = 200;
  }
  // B's animation with its signals, then both compensators.
  void start(float at = 0.0f) {
    b->play(at);
    ASSERT_NE(a->start(), nullptr);
    ASSERT_NE(b->start(), nullptr);
  }
  momentum_sync_move_and_face* mine() { return b->as<momentum_sync_move_and_face>(); }
  side* a = nullptr;
  side* b = nullptr;
};

TEST_F(MomentumPair, SlideSpeedFallsFromMaxAtMoveBeginToMinAtMoveEndAlongTheOwnersForward) {
  make(momentum_class);
  set_int(*b, "apply_slide", 1);
  set_float(*b, "slide_speed_max", 10.0f);
  set_float(*b, "slide_speed_min", 2.0f);
  b->add_signal("MOVE_BEGIN", 0.2f);
  b->add_signal("MOVE_END", 0.6f);
  start();
  const struct {
    float time;
    float speed;  // units a second, 0: no slide
  } rows[] = {{0.1f, 0.0f}, {0.2f, 10.0f}, {0.4f, 6.0f}, {0.55f, 3.0f}, {0.7f, 0.0f}};
  const float dt = 0.1f;
  for (const auto& r : rows) {
    SCOPED_TRACE(r.time);
    b->set_time(r.time);
    const vector3d a0 = a->position(), b0 = b->position();
    frame(dt);
    expect_near(v3_sub(a->position(), a0), vector3d(0.0f, 0.0f, r.speed * dt), 1e-4f);
    expect_near(v3_sub(b->position(), b0), vector3d(0.0f, 0.0f, r.speed * dt), 1e-4f);
    if (r.speed > 0.0f) {
      EXPECT_NEAR(mine()->slide_speed, r.speed, 1e-4f);
    }
  }
}

TEST_F(MomentumPair, MomentumTurnSpreadsTheRemainderOverTheTimeLeftAndFinishesInTheLastTwoFrames) {
  make(momentum_class);
  set_int(*b, "apply_turn", 1);
  b->add_signal("ROTATE_BEGIN", 0.0f);
  b->add_signal("ROTATE_END", 0.6f);
  b->base.set_vector_variable(als_var::DESIRED_FORWARD_VECTOR, vector3d(1.0f, 0.0f, 0.0f));
  start();
  b->set_time(0.1f);  // 0.5 s left at dt 0.1: a fifth of the remaining 90 degrees
  frame(0.1f);
  EXPECT_NEAR(heading_degrees(a->axis(2)), 18.0f, 0.3f);
  EXPECT_NEAR(heading_degrees(b->axis(2)), 0.0f, 1e-4f) << "bit 0 alone turns the first actor";
  b->set_time(0.5f);  // within the last two frames: the whole remainder
  frame(0.1f);
  EXPECT_NEAR(heading_degrees(a->axis(2)), 90.0f, 0.3f);
}

TEST_F(MomentumPair, STurnTurnsTheRemainderTimesDtOverTheWindowTimesPi) {
  make(sturn_class);
  set_int(*b, "apply_turn", 2);
  b->add_signal("ROTATE_BEGIN", 0.0f);
  b->add_signal("ROTATE_END", 1.0f);
  b->base.set_vector_variable(als_var::DESIRED_FORWARD_VECTOR, vector3d(1.0f, 0.0f, 0.0f));
  start();
  float remaining = 90.0f;
  for (int i = 0; i < 3; ++i) {
    b->set_time(0.3f + 0.05f * static_cast<float>(i));
    frame(0.05f);
    remaining -= remaining * 0.05f * 3.14159012f;
    // Bit 1 alone: the second actor takes the first's turned orientation;
    // the first does not turn.
    EXPECT_NEAR(heading_degrees(b->axis(2)), 90.0f - remaining, 0.3f) << i;
    EXPECT_NEAR(heading_degrees(a->axis(2)), 0.0f, 1e-4f);
    // B takes the orientation, A's turned one, at its own place.
    expect_near(b->position(), vector3d(1.0f, 0.0f, 0.0f));
    // The next frame starts again from A's facing.
    remaining = 90.0f;
  }
}

TEST_F(MomentumPair, AFixedTurnRateCapsEachFrameAndAWindowOfNoLengthTurnsTheWholeRest) {
  // "turn_rate" 90 with "apply_turn_constant": at most 90 degrees a second.
  make(momentum_class);
  set_int(*b, "apply_turn", 1);
  set_int(*b, "apply_turn_constant", 1);
  set_float(*b, "turn_rate", 90.0f);
  b->base.set_vector_variable(als_var::DESIRED_FORWARD_VECTOR, vector3d(1.0f, 0.0f, 0.0f));
  start();
  for (int i = 1; i <= 3; ++i) {
    b->set_time(0.1f * static_cast<float>(i));
    frame(0.1f);
    EXPECT_NEAR(heading_degrees(a->axis(2)), 9.0f * static_cast<float>(i), 0.3f) << i;
  }

  // ROTATE_BEGIN and ROTATE_END at one time: no division by the window,
  // the rest at once, for both classes, also in a frame of no time.
  for (uint32_t cls : {momentum_class, sturn_class}) {
    for (float dt : {0.1f, 0.0f}) {
      SCOPED_TRACE(testing::Message() << cls << " dt " << dt);
      sides.clear();
      make(cls);
      set_int(*b, "apply_turn", 1);
      b->add_signal("ROTATE_BEGIN", 0.3f);
      b->add_signal("ROTATE_END", 0.3f);
      b->base.set_vector_variable(als_var::DESIRED_FORWARD_VECTOR, vector3d(1.0f, 0.0f, 0.0f));
      start();
      ASSERT_EQ(mine()->rotate_begin, mine()->rotate_end);
      b->set_time(mine()->rotate_end);  // exactly at the window
      frame(dt);
      EXPECT_NEAR(heading_degrees(a->axis(2)), 90.0f, 0.3f);
      EXPECT_TRUE(std::isfinite(a->axis(2).x));
    }
  }
}

// The floor of the world the owner's floor probe sees: a level surface at
// this height.
float g_floor_y = 0.0f;
bool floor_hit(const vector3d* from, const vector3d* to, vector3d* point, vector3d* normal) {
  if (g_floor_y > std::max(from->y, to->y) || g_floor_y < std::min(from->y, to->y)) return false;
  *point = vector3d(from->x, g_floor_y, from->z);
  *normal = vector3d(0.0f, 1.0f, 0.0f);
  return true;
}

TEST_F(MomentumPair, AWallHitCarriesTheAnchoredSideToThePointAtTheWallAtTheStickSpeed) {
  struct row {
    float height;  // above the floor
    vector3d end_of_second_frame;
  };
  // DESIRED_DESTINATION (0, 0, 5), the hit along -z (the wall faces back
  // at the pair): the point 0.25 short of it, raised by 2 when the owner is
  // lower than that above the floor; the stick moves 20 units a second.
  const row rows[] = {{5.0f, {0.0f, 0.0f, 2.0f}}, {1.0f, {0.0f, 0.77611f, 1.84326f}}};
  for (const row& r : rows) {
    SCOPED_TRACE(r.height);
    sides.clear();
    // B stands at y 0 on a physical body, r.height above the floor.
    g_floor_y = -r.height;
    als_game_source_services physics = als_game_source();
    physics.check_line = floor_hit;
    scoped_install<als_game_source_services> floor(als_game_source, physics);
    make(momentum_class);
    if (b->owner->interfaces == nullptr) b->owner->interfaces = new entity_interface_table();
    interface_table_insert(b->owner->interfaces, new entity_test::test_interface(interface_type_physical));
    set_int(*b, "stick_to_collision", 1);
    set_int(*b, "apply_slide", 1);
    set_float(*b, "slide_speed_max", 10.0f);
    start();
    b->base.set_float_variable(als_var::HAD_WALL_COLLISION, 1.0f);
    b->base.set_vector_variable(als_var::DESIRED_FORWARD_VECTOR, vector3d(0.0f, 0.0f, -1.0f));
    b->base.set_vector_variable(als_var::DESIRED_DESTINATION, vector3d(0.0f, 0.0f, 5.0f));
    // The first frame captures the hit; the locks of the alignment are not
    // known yet, so nobody sticks (and the slide has stopped).
    als_variable_cache_clear(b->system.get_cache());
    frame(0.1f);
    expect_near(a->position(), vector3d(0.0f, 0.0f, 0.0f));
    EXPECT_TRUE(mine()->wall_hit);
    expect_near(mine()->slide_direction, vector3d(0.0f, 0.0f, 1.0f));  // away from the wall
    // Both sides are anchored (locked): each goes toward the point.
    frame(0.1f);
    const vector3d goal = mine()->hit_destination;
    EXPECT_NEAR(goal.z, 4.75f, 1e-5f);
    expect_near(a->position(), r.end_of_second_frame, 1e-3f);
  }
}

TEST_F(MomentumPair, UpIsPulledTowardTheVerticalUnlessTheStateKeepsIt) {
  struct row {
    const char* param;
    float speed;   // reorient_to_vertical_speed, < 0 absent
    float up_y;    // of the field after one frame
  };
  const float tilt = 60.0f / 57.29578f;
  const row rows[] = {{"", -1.0f, 1.0f}, {"", 0.5f, 0.5f + 0.5f * std::cos(tilt)},
                      {"no_reorient_to_vertical", -1.0f, std::cos(tilt)}, {"preserve_y_facing", -1.0f, std::cos(tilt)}};
  for (const row& r : rows) {
    SCOPED_TRACE(testing::Message() << r.param << " " << r.speed);
    sides.clear();
    make(momentum_class);
    b->place(vector3d(1.0f, 0.0f, 0.0f), vector3d(0.0f, 0.0f, 1.0f), vector3d(std::sin(tilt), std::cos(tilt), 0.0f));
    if (*r.param) set_int(*b, r.param, 1);
    if (r.speed >= 0.0f) set_float(*b, "reorient_to_vertical_speed", r.speed);
    start();
    frame(0.05f);
    EXPECT_NEAR(mine()->up.y, r.up_y, 1e-5f);
  }
}

}  // namespace
}  // namespace sync_test
