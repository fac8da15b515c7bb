#include "interfaces/player/target_bearings.h"

#include <gtest/gtest.h>

#include <cstring>

#include "entity/model/entity.h"
#include "interfaces/physical/physical_interface.h"
#include "interfaces/player/player_interface.h"

namespace {

constexpr float two_pi = 6.2831855f;

// A player interface whose current hand holds a target (or none).
class hand_interface : public player_interface {
 public:
  bool has_record = false;
  uint8_t record[player_hand_record_bytes] = {};
  void aim(const vector3d& target, float weight) {
    has_record = true;
    std::memcpy(record + player_hand_target_offset, &target, sizeof(target));
    std::memcpy(record + player_hand_weight_offset, &weight, sizeof(weight));
  }
  const uint8_t* get_current_hand_record() const override { return has_record ? record : nullptr; }
};

TEST(TargetBearings, WrappingAndTheCommonTail) {
  struct wrap_row {
    float v, wrapped;
  };
  for (const wrap_row& r : {wrap_row{0.0f, 0.0f}, wrap_row{two_pi, 0.0f}, wrap_row{7.0f, 7.0f - two_pi},
                            wrap_row{-1.0f, two_pi - 1.0f}, wrap_row{-7.0f, two_pi - (7.0f - two_pi)}})
    EXPECT_NEAR(wrap_angle(r.v), r.wrapped, 1e-5f) << r.v;
  struct tail_row {
    vector3d a, b;
    float bearing;
  };
  // t = 0 is a whole turn, wrapped to 0; t = pi / 2 gives the no-target
  // value; a negative t its negation. a and b are taken as directions.
  for (const tail_row& r : {tail_row{{0, 3, 0}, {1, 0, 0}, 0.0f}, tail_row{{1, 0, 0}, {0, 2, 0}, bearing_no_target},
                            tail_row{{1, 0, 0}, {0, -1, 0}, 1.5707964f}})
    EXPECT_NEAR(bearing_about(nullptr, &r.a, &r.b), r.bearing, 1e-4f) << r.bearing;
  // Without a and b: the entity's facing and up (identity: facing y 0, up y 1).
  entity e;
  EXPECT_NEAR(bearing_about(&e, nullptr, nullptr), bearing_no_target, 1e-4f);
}

TEST(TargetBearings, WithoutATargetTheBearingsAnswerTheirDefaults) {
  entity owner;
  create_physical_interface_on_demand(&owner);
  for (int c = 0; c < 3; ++c) {
    hand_interface pi;
    pi.owner = &owner;
    if (c == 1) pi.aim({0, 0, 5}, 0.0f);
    if (c == 2) pi.aim({0, 0, 5}, -1.0f);
    EXPECT_EQ(pi.get_target_bearing_side(), bearing_no_target) << c;
    EXPECT_EQ(pi.get_target_bearing_facing(), bearing_no_target) << c;
    EXPECT_EQ(pi.get_target_heading_to_velocity(), 0.0f) << c;
  }
  // A target but no physical interface: no heading.
  entity bare;
  hand_interface pi;
  pi.owner = &bare;
  pi.aim({0, 0, 5}, 1.0f);
  EXPECT_EQ(pi.get_target_heading_to_velocity(), 0.0f);
  EXPECT_NE(pi.get_target_bearing_side(), bearing_no_target);
}

TEST(TargetBearings, TheHeadingToTheVelocityIsNeverZeroForAPresentTarget) {
  entity owner;
  physical_interface* phys = create_physical_interface_on_demand(&owner);
  hand_interface pi;
  pi.owner = &owner;
  pi.aim({0, 0, 5}, 1.0f);
  struct row {
    vector3d velocity;
    float heading;
  };
  for (const row& r : {row{{0, 0, 3}, two_pi}, row{{3, 0, 0}, 3.0f * 1.5707964f}, row{{-3, 0, 0}, 1.5707964f}}) {
    phys->set_velocity(r.velocity);
    EXPECT_NEAR(pi.get_target_heading_to_velocity(), r.heading, 1e-3f) << r.velocity.x;
  }
  // The degrees form reads the same operation.
  phys->set_velocity({0, 0, 3});
  EXPECT_NEAR(pi.get_swing_to_anchor_angle(), 360.0f, 1e-2f);
}

TEST(TargetBearings, TheTargetBearingsTurnWithTheTarget) {
  entity owner;
  hand_interface pi;
  pi.owner = &owner;
  struct row {
    vector3d target;
    float side, facing;
  };
  // Identity placement: side x, up y, facing z. Straight ahead lies half a
  // turn round the side axis; a target straight above or below, a quarter
  // either way.
  const float quarter = 1.5707964f;
  for (const row& r : {row{{0, 0, 5}, 2.0f * quarter, 0.0f}, row{{0, 5, 0}, 3.0f * quarter, 3.0f * quarter},
                       row{{0, -5, 0}, quarter, quarter}}) {
    pi.aim(r.target, 1.0f);
    EXPECT_NEAR(pi.get_target_bearing_side(), r.side, 1e-3f) << r.target.y << " " << r.target.z;
    EXPECT_NEAR(pi.get_target_bearing_facing(), r.facing, 1e-3f) << r.target.y << " " << r.target.z;
  }
  // The degrees form reads the same operation.
  EXPECT_NEAR(pi.get_swing_angle(), 90.0f, 0.1f);
}

TEST(TargetBearings, AlignToUpTurnsTheFacingOntoTheNewUp) {
  struct row {
    vector3d up;
    int32_t previous_state;
    vector3d facing;
  };
  for (const row& r : {
           row{{0, 1, 0}, 0, {0, 0, 1}},         // within 60 degrees: unchanged
           row{{0.7071f, 0.7071f, 0}, 0, {0, 0, 1}},
           row{{1, 0, 0}, 0, {0, 0, 1}},         // a side wall: the facing projected
           row{{0, 0, 1}, 0, {0, -1, 0}},        // a wall ahead: down the old up, backwards
           row{{0, 0, -1}, 0, {0, 1, 0}},        // a wall behind: along the old up
       }) {
    entity owner;
    player_interface pi;
    pi.owner = &owner;
    pi.previous_state_id = r.previous_state;
    vector3d out{};
    EXPECT_EQ(pi.align_to_up(&out, &r.up, true), &out);
    EXPECT_NEAR(out.x, r.facing.x, 1e-4f);
    EXPECT_NEAR(out.y, r.facing.y, 1e-4f);
    EXPECT_NEAR(out.z, r.facing.z, 1e-4f);
    const matrix4x4& m = *owner.world_po;
    if (r.up.y >= 0.5f) {
      EXPECT_EQ(m.m[1][1], 1.0f) << "not turned";
      continue;
    }
    for (int c = 0; c < 3; ++c) {
      EXPECT_NEAR(m.m[1][c], (&r.up.x)[c], 1e-4f);
      EXPECT_NEAR(m.m[2][c], (&r.facing.x)[c], 1e-4f);
    }
  }
  // Falling fast with a physical interface keeps the plain old up.
  entity owner;
  owner.world_po->m[2][0] = 0.0f;
  physical_interface* phys = create_physical_interface_on_demand(&owner);
  player_interface pi;
  pi.owner = &owner;
  const vector3d up{0.0f, 0.0f, -1.0f};
  vector3d out{};
  phys->set_velocity({0, -20, 0});
  pi.align_to_up(&out, &up, false);
  EXPECT_NEAR(out.y, 1.0f, 1e-4f);
  EXPECT_EQ(owner.world_po->m[1][1], 1.0f) << "not applied";
}

}  // namespace
