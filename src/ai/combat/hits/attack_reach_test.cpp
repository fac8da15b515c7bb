// Reach and strike points: the reach from the fighter's front after a move
// that connected, the same-floor allowances, the arc by plane projection,
// the area test, and which test can_hit_target asks.

#include <gtest/gtest.h>

#include "ai/combat/moves/move_test_support.h"
#include "core/math/matrix4x4.h"
#include "entity/actor/actor.h"
#include "interfaces/standing_interface.h"

namespace {

using namespace move_test;

vector3d v3(float x, float y, float z) { return vector3d(x, y, z); }

// A move record made at run time.
struct move_record {
  combo_move_data move;
  move_record& bit(uint32_t word, uint32_t b) {
    move.flags[word - 1] |= 1u << b;
    return *this;
  }
  move_record& number(const char* name, float v) {
    move.params().set_float(h(name), v);
    return *this;
  }
};

class AttackReach : public fixture {
 protected:
  void SetUp() override {
    fixture::SetUp();
    // Fighter 0 at the origin facing +z; the third far off, out of every line.
    place(0, v3(0, 0, 0));
    place(2, v3(60, 0, 60));
  }
  void place(uint32_t i, const vector3d& at) {
    matrix4x4 m;
    m.set_from_facing_up(v3(0, 0, 1), v3(0, 1, 0), at);
    fighter(i)->set_abs_po(m);
    fighter(i)->reset_motion();
  }
  void standing(uint32_t i, uint32_t flags) {
    standing_interface* s = find_standing_interface(fighter(i));
    ASSERT_NE(s, nullptr);
    s->flags = (s->flags & ~(standing_interface::flag_allow_manage | standing_interface::flag_standing)) | flags;
  }
  bool reach(const move_record& r, vector3d* aim = nullptr) {
    vector3d unused;
    return state(0).in_attack_reach(fighter(1), &r.move, als(0), nullptr, aim != nullptr ? aim : &unused);
  }
};

TEST_F(AttackReach, the_reach_grows_after_a_connect_and_for_the_hero) {
  move_record r;
  r.number("connect_range_mod", 0.5f);
  struct row {
    const char* what;
    bool hero;
    bool connected;
    float distance;
    bool in_reach;
  } rows[] = {
      {"fighter within 1.5", false, false, 1.45f, true},
      {"fighter at 1.8", false, false, 1.8f, false},
      {"fighter at 1.8 after a connect", false, true, 1.8f, true},
      {"fighter past 2.0 after a connect", false, true, 2.05f, false},
      {"hero within 1.75", true, false, 1.7f, true},
      {"hero past 1.75", true, false, 1.8f, false},
      {"hero within 2.25 after a connect", true, true, 2.2f, true},
      {"hero past 2.25 after a connect", true, true, 2.3f, false},
  };
  for (const row& c : rows) {
    SCOPED_TRACE(c.what);
    if (c.hero)
      fighter(0)->flags2 |= entity_base::flags2_hero;
    else
      fighter(0)->flags2 &= ~entity_base::flags2_hero;
    state(0).prev_attack_connected = c.connected ? 1 : 0;
    place(1, v3(0, 0, c.distance));
    vector3d aim(9, 9, 9);
    EXPECT_EQ(reach(r, &aim), c.in_reach);
    if (c.in_reach) {
      EXPECT_FLOAT_EQ(aim.z, c.distance) << "the aim point is the target's";
    }
  }
  fighter(0)->flags2 &= ~entity_base::flags2_hero;
}

TEST_F(AttackReach, a_target_on_the_same_floor_is_reached_three_above_not_five) {
  // A narrow arc: a target well above lies outside it in three dimensions
  // and is reached only through the projection across the fighter's up.
  move_record r;
  r.number("damage_arc", 45.0f);
  const uint32_t both = standing_interface::flag_allow_manage | standing_interface::flag_standing;
  struct row {
    const char* what;
    float height;
    uint32_t flags;
    bool in_reach;
  } rows[] = {
      {"3 above, both standing and managed", 3.0f, both, true},
      {"5 above, both standing and managed", 5.0f, both, false},
      {"3 above, standing but not managed", 3.0f, standing_interface::flag_standing, true},
      {"3 above, not standing", 3.0f, 0, false},
      {"3 below, both standing and managed", -3.0f, both, true},
  };
  for (const row& c : rows) {
    SCOPED_TRACE(c.what);
    standing(0, c.flags);
    standing(1, c.flags);
    place(1, v3(0, c.height, 0.8f));
    EXPECT_EQ(reach(r), c.in_reach);
  }
}

TEST_F(AttackReach, the_arc_is_asked_only_beyond_a_quarter_unit) {
  move_record r;
  r.number("damage_arc", 45.0f);
  struct row {
    const char* what;
    vector3d at;
    bool in_reach;
  } rows[] = {
      {"ahead", v3(0, 0, 0.9f), true},
      {"30 degrees aside", v3(0.45f, 0, 0.78f), true},
      {"to the side", v3(0.9f, 0, 0), false},
      {"behind", v3(0, 0, -0.9f), false},
      {"to the side but closer than 0.25", v3(0.2f, 0, 0), true},
  };
  for (const row& c : rows) {
    SCOPED_TRACE(c.what);
    place(1, c.at);
    EXPECT_EQ(reach(r), c.in_reach);
  }
}

TEST_F(AttackReach, the_area_test_takes_a_radius_and_the_arc) {
  move_record r;
  r.bit(1, 1).number("damage_radius", 5.0f);
  place(1, v3(0, 0, 4.9f));
  EXPECT_TRUE(reach(r));
  place(1, v3(0, 0, 5.1f));
  EXPECT_FALSE(reach(r));
  place(1, v3(0, 0, -3.0f));
  EXPECT_FALSE(reach(r)) << "behind, outside the 90 degree arc";
}

TEST_F(AttackReach, can_hit_target_skips_hit_targets_and_asks_strike_points_before_reach) {
  move_record plain;
  place(1, v3(0, 0, 0.9f));
  vector3d aim(7, 7, 7);
  EXPECT_TRUE(state(0).can_hit_target(fighter(1), &plain.move, als(0), nullptr, &aim));
  state(0).hit_entities->push_back(fighter(1)->handle);
  EXPECT_FALSE(state(0).can_hit_target(fighter(1), &plain.move, als(0), nullptr, &aim)) << "hit already";
  state(0).hit_entities->clear();

  // Word 1 bit 26 hits whatever is a candidate, far off, leaving the aim
  // point as it was.
  move_record always;
  always.bit(1, 26);
  place(1, v3(30, 0, -30));
  aim = v3(7, 7, 7);
  EXPECT_TRUE(state(0).can_hit_target(fighter(1), &always.move, als(0), nullptr, &aim));
  EXPECT_EQ(aim.x, 7.0f);

  // In the jab its strike point decides: a target in reach that the point
  // does not touch is not hit; one at the point is.
  play(0, combat_kit_layout::jab);
  state(0).update_strike_points(als(0));
  place(1, v3(0.95f, 0, 0.1f));
  EXPECT_TRUE(reach(plain));
  EXPECT_FALSE(state(0).can_hit_target(fighter(1), &plain.move, als(0), nullptr, &aim));
  place(1, state(0).strike_points[0]);
  EXPECT_TRUE(state(0).can_hit_target(fighter(1), &plain.move, als(0), nullptr, &aim));
}

}  // namespace
