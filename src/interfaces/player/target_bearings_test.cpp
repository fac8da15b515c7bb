#include "interfaces/player/target_bearings.h"

#include <gtest/gtest.h>

#include <cstring>
#include <memory>

#include "core/strings/string_hash.h"
#include "entity/conglomerate/conglomerate.h"
#include "entity/entity_image.h"
#include "entity/model/entity.h"
#include "entity/model/entity_test_support.h"
#include "fixtures/packs/byte_writer.h"
#include "fixtures/entities/conglomerate_image_writer.h"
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

// The hands' bearing looks at the midpoint of the two prop-hand members from
// the owner's position, about its side axis: level ahead is half a turn,
// straight up three quarters, halfway between five eighths; without both
// members there is no bearing.
class HandsBearing : public entity_test::world_fixture {
 protected:
  conglomerate* make_body(bool both_hands) {
    conglomerate_image_contents c;
    c.base.id = string_hash("hands_body").value;
    std::vector<std::pair<uint32_t, float>> members{{string_hash("BIP01 PROP L HAND").value, -0.25f}};
    if (both_hands) members.emplace_back(string_hash("BIP01 PROP R HAND").value, 0.25f);
    members.emplace_back(string_hash("BIP01 HEAD").value, 0.0f);
    conglomerate_image_add_flat_members(c, members);
    image_ = std::make_unique<fixture_buffer>(conglomerate_image_write(c));
    body_ = as_conglomerate(
        create_entity_from_image(0, &(*image_)[0], static_cast<uint32_t>(image_->size()), nullptr, nullptr, 0));
    return body_;
  }
  void place_hands(const vector3d& left, const vector3d& right) {
    body_->set_member_abs_position(body_->find_member_index(string_hash("BIP01 PROP L HAND").value), left);
    body_->set_member_abs_position(body_->find_member_index(string_hash("BIP01 PROP R HAND").value), right);
  }
  void TearDown() override {
    if (body_ != nullptr) body_->release_members();
    world_fixture::TearDown();
  }
  std::unique_ptr<fixture_buffer> image_;
  conglomerate* body_ = nullptr;
};

TEST_F(HandsBearing, TheMidpointOfTheHandsAboutTheSideAxis) {
  ASSERT_NE(make_body(true), nullptr);
  player_interface pi;
  pi.owner = body_;
  struct row {
    vector3d left, right;
    float bearing;
  } rows[] = {
      {{-0.3f, 0.0f, 2.0f}, {0.3f, 0.0f, 2.0f}, 3.1415927f},  // level, ahead
      {{-0.3f, 2.0f, 0.0f}, {0.3f, 2.0f, 0.0f}, 4.712389f},   // straight up
      {{-0.3f, 1.0f, 1.0f}, {0.3f, 1.0f, 1.0f}, 3.9269908f},  // up and ahead
      {{-0.3f, 0.0f, 2.0f}, {0.3f, 2.0f, 0.0f}, 3.9269908f},  // the midpoint, not either hand
  };
  for (const row& r : rows) {
    place_hands(r.left, r.right);
    EXPECT_NEAR(pi.get_hands_bearing_side(), r.bearing, 1e-3f) << r.bearing;
    EXPECT_NEAR(pi.get_hands_bearing_side_degrees(), r.bearing * 57.29578f, 0.1f) << r.bearing;
  }
}

TEST_F(HandsBearing, WithoutBothHandsOrAnOwnerThereIsNoBearing) {
  ASSERT_NE(make_body(false), nullptr);
  player_interface pi;
  EXPECT_EQ(pi.get_hands_bearing_side(), bearing_no_target);  // no owner
  pi.owner = body_;
  EXPECT_EQ(pi.get_hands_bearing_side(), bearing_no_target);  // one hand only
  entity plain;
  pi.owner = &plain;
  EXPECT_EQ(pi.get_hands_bearing_side(), bearing_no_target);  // not a conglomerate
}

}  // namespace
