/*
 * Checks the look-at module in two settings. On an actor without a skeleton the tests set request
 * bits, run one frame and read from the flags which chains were served, covering priority,
 * suspension and the return to neutral. On the biped rig the solver is bound, so the tests measure
 * how far the left eye really turned.
 */
#include "ai/aiming/aim_util_inode.h"

#include <gtest/gtest.h>

#include <cmath>
#include <memory>

#include "ai/framework/ai_actor_test_support.h"
#include "ai/framework/actor_core/ai_core.h"
#include "ai/framework/ai_framework_nodes.h"
#include "anim/mocomp/movement/biped_rig_test_support.h"
#include "entity/model/entity_test_support.h"
#include "entity/model/services/game_state.h"
#include "resources/classes/mash_name_hash.h"

using namespace aim_util_flag;

namespace {

// The look-at module of an actor without a skeleton: the solver is not
// bound, so what the tests read is which chains the module served.
class LookAt : public entity_test::world_fixture {
 protected:
  void SetUp() override {
    world_fixture::SetUp();
    who = std::make_unique<ai_test::ai_actor>("looker");
    // The core gets its owner before the module gets the core, because set_owner reads the actor's
    // facing straight away.
    who->core->owner = who.get();
    look = std::make_unique<aim_util_inode>();
    look->set_owner(who->core);
  }
  // The module goes before the actor whose core it was given.
  void TearDown() override {
    look.reset();
    who.reset();
    world_fixture::TearDown();
  }
  // Replaces the request bits (17 to 24), runs one frame and reads the last bits, since the served
  // bits have already been shifted by then. The other flags carry over from call to call, so the
  // order of calls within a test matters.
  uint32_t served_after(uint32_t requests) {
    look->flags = (look->flags & ~0x1FE0000u) | requests;
    look->post_frame_advance(0.1f);
    return look->flags & last_mask;
  }

  std::unique_ptr<ai_test::ai_actor> who;
  std::unique_ptr<aim_util_inode> look;
};

TEST_F(LookAt, set_up_reads_the_chain_limits_clamped_to_the_unit_range) {
  aim_util_inode fresh;
  // Both values lie outside the unit range on purpose; the remaining limits are left unset and
  // must come out as the defaults in set_owner.
  fresh.params().set_float(mash_name_hash("head_forward_min_constraint"), -3.0f);
  fresh.params().set_float(mash_name_hash("head_up_max_constraint"), 2.0f);
  fresh.set_owner(who->core);
  EXPECT_NE(fresh.flags & set_up, 0u);
  EXPECT_NE(fresh.flags & at_neutral, 0u);
  const aim_ik_rig& r = fresh.solver();
  EXPECT_FLOAT_EQ(r.head.forward.min, -1.0f);
  EXPECT_FLOAT_EQ(r.head.forward.max, 1.0f);
  EXPECT_FLOAT_EQ(r.head.up.max, 1.0f);
  EXPECT_FLOAT_EQ(r.head.up.min, -0.5f);
  EXPECT_FLOAT_EQ(r.left_eye.forward.min, 0.9f);
  EXPECT_FLOAT_EQ(r.right_eye.up.max, 0.1f);
  EXPECT_FLOAT_EQ(r.spine.forward.min, 0.8f);
  EXPECT_FLOAT_EQ(r.spine.up.min, -0.01f);
  EXPECT_FLOAT_EQ(r.spine.side.min, -1.0f);
  EXPECT_FLOAT_EQ(r.spine.side.max, 1.0f);
}

TEST_F(LookAt, the_first_matching_look_request_wins_and_the_arms_are_served_besides) {
  // back_to_neutral is not set in these rows, so the return cannot add chains and the result shows
  // the requests alone.
  struct row {
    const char* label;
    uint32_t requests;
    uint32_t served;
  } rows[] = {
      {"eyes and eyes-head: eyes only", eyes_a | eyes_head, last_eyes},
      {"second eyes bit", eyes_b, last_eyes},
      {"eyes and head", eyes_head, last_eyes | last_head},
      {"eyes, head and body over eyes and body", eyes_head_body | eyes_body_a, last_eyes | last_head | last_body},
      {"eyes and body", eyes_body_b, last_eyes | last_body},
      {"eyes with both arms", eyes_a | left_arm | right_arm, last_eyes | last_left_arm | last_right_arm},
      {"an arm alone", right_arm, last_right_arm},
      {"nothing", 0, 0},
  };
  for (const row& r : rows) EXPECT_EQ(served_after(r.requests), r.served) << r.label;
  EXPECT_EQ(look->flags & served_mask, 0u) << "the served bits end with the frame";
}

TEST_F(LookAt, a_cut_scene_or_a_carried_actor_holds_every_request_but_not_the_return_to_neutral) {
  {
    scoped_game_state scene({.cut_scene_playing = true});
    EXPECT_EQ(served_after(eyes_a | left_arm), 0u);
    // Served last frame and looking aside: the return still runs.
    look->flags = (look->flags & ~(at_neutral | last_mask)) | back_to_neutral | last_eyes;
    // Sideways against a facing of +z gives a dot product of 0, well outside the neutral band. The
    // next call asks for eyes and head but gets the eyes only, which shows that the return took
    // its chains from last_eyes and not from the request.
    look->solver().head_dir = vector3d(1, 0, 0);
    EXPECT_EQ(served_after(eyes_head), last_eyes);
    EXPECT_NE(look->flags & returning, 0u);
  }
  // With returning still set, serve would drop the requests and the last expectation of this test
  // could not hold.
  look->flags &= ~(back_to_neutral | returning);
  auto* carry = static_cast<std_carry_inode*>(who->core->add_inode(new std_carry_inode()));
  std_carry_inode carried;
  carry->link_actor(&carried);
  EXPECT_EQ(served_after(eyes_head | right_arm), 0u);
  // The same request is served once the link is gone, so it was the link that held it, not the
  // mere presence of the carry node.
  carry->drop_all();
  EXPECT_EQ(served_after(eyes_head | right_arm), last_eyes | last_head | last_right_arm);
}

TEST_F(LookAt, returning_to_neutral_ends_inside_the_band_and_ignores_requests_meanwhile) {
  // Served eyes and head last frame, no request now: the return starts.
  look->flags |= back_to_neutral;
  // The look served in this frame puts the return off and leaves last_eyes and last_head behind,
  // which the following frame needs.
  served_after(eyes_head);
  look->solver().head_dir = vector3d(1, 0, 0);  // looking aside
  EXPECT_EQ(served_after(0), last_eyes | last_head) << "the return looks with the chains served last";
  EXPECT_NE(look->flags & returning, 0u);

  EXPECT_EQ(served_after(eyes_a | right_arm), last_eyes | last_head) << "requests wait while returning";

  struct row {
    float dot;
    bool neutral;
  } rows[] = {{0.995f, true}, {0.98f, false}, {1.0f, true}};
  for (const row& r : rows) {
    // Each row starts in the middle of a return, with the flags set by hand so that no row depends
    // on the one before.
    look->flags = (look->flags & ~at_neutral) | returning | last_eyes;
    // Builds a unit vector whose z part is the wanted dot product with the facing: 0.98 gives
    // about (0.199, 0, 0.98), just below the band's lower bound of 0.99.
    look->solver().head_dir = vector3d(std::sqrt(1 - r.dot * r.dot), 0, r.dot);
    served_after(0);
    EXPECT_EQ((look->flags & at_neutral) != 0, r.neutral) << r.dot;
    EXPECT_EQ((look->flags & returning) != 0, !r.neutral) << r.dot;
  }
}

TEST_F(LookAt, a_point_behind_is_behind_and_the_neutral_point_is_a_unit_ahead) {
  who->set_abs_position(vector3d(5, 0, 5));
  // The offset is (0, 0, -2) against a facing of +z, so the product is negative.
  EXPECT_TRUE(look->is_behind(vector3d(5, 0, 3)));
  EXPECT_FALSE(look->is_behind(vector3d(5.5f, 0, 8)));
  EXPECT_FALSE(look->is_behind(vector3d(5, 0, 5))) << "the actor's own place has no direction";
  const vector3d n = look->get_neutral_point();
  EXPECT_FLOAT_EQ(n.z, 6.0f) << "without a head bone the actor's place stands in";
}

// The look-at module of the biped rig, facing +z (its left +x).
class LookAtBiped : public entity_test::world_fixture {
 protected:
  void SetUp() override {
    world_fixture::SetUp();
    g = rig.load();
    ASSERT_NE(g, nullptr);
    core = std::make_unique<ai_core>();
    core->owner = g;
  }
  // Taken down from user to used: the module, then the core it was given, then the rig that
  // supplies the core's owner.
  void TearDown() override {
    look.reset();
    core.reset();
    rig.release();
    world_fixture::TearDown();
  }
  // The assignment overwrites all flags, so it has to come before set_owner, which then adds
  // set_up and at_neutral. A config containing set_up would skip the binding and the limits.
  aim_util_inode& fresh(uint32_t config) {
    look = std::make_unique<aim_util_inode>();
    look->flags = config;
    look->set_owner(core.get());
    return *look;
  }
  vector3d head() {
    vector3d p;
    rig.world_position("BIP01 HEAD", p);
    return p;
  }
  // The vectors need not be unit length, but neither may be zero. The cosine is clamped because
  // rounding can push it just past 1, where acos gives no number.
  static float degrees_between(const vector3d& a, const vector3d& b) {
    const float c = (a.x * b.x + a.y * b.y + a.z * b.z) /
                    std::sqrt(vector3d_length_squared(a) * vector3d_length_squared(b));
    return std::acos(std::fmin(1.0f, std::fmax(-1.0f, c))) * 180.0f / 3.14159265f;
  }

  biped_rig_test::biped rig;
  conglomerate* g = nullptr;
  std::unique_ptr<ai_core> core;
  std::unique_ptr<aim_util_inode> look;
};

TEST_F(LookAtBiped, an_immediate_look_blends_instead_once_the_actor_has_turned_far) {
  const vector3d h = head();
  // Three units from the head and 0.8 radians, about 46 degrees, to the side: beyond the eye's
  // limit, so a snapped eye stops at that limit.
  const vector3d target(h.x + 3 * std::sin(0.8f), h.y, h.z + 3 * std::cos(0.8f));
  struct row {
    const char* label;
    vector3d previous_forward;
    bool snapped;
  } rows[] = {{"not turned: snaps", {0, 0, 1}, true},
              {"turned 70 degrees: blends", {std::sin(1.22f), 0, std::cos(1.22f)}, false},
              {"turned 60 degrees: still snaps", {std::sin(1.05f), 0, std::cos(1.05f)}, true}};
  for (const row& r : rows) {
    aim_util_inode& m = fresh(immediate | turned_not_immediate);
    // Written after fresh, since set_owner stores the current facing here. The rows give products
    // of 1, about 0.34 and about 0.50 against the threshold of 0.4.
    m.previous_forward = r.previous_forward;
    m.target_a = target;
    m.flags |= eyes_a;
    const vector3d before = m.solver().left_eye_dir;
    m.post_frame_advance(0.01f);
    // Snapped, the eye goes to its limit (about 25 degrees); blended, it
    // turns 1.8 degrees in a hundredth of a second.
    const float turned = degrees_between(m.solver().left_eye_dir, before);
    if (r.snapped)
      EXPECT_GT(turned, 15.0f) << r.label;
    else
      EXPECT_LT(turned, 5.0f) << r.label;
    EXPECT_FLOAT_EQ(m.previous_forward.z, 1.0f) << r.label << ": the served look keeps the facing";
  }
}

TEST_F(LookAtBiped, a_target_behind_with_the_substitute_makes_the_eyes_look_ahead) {
  const vector3d h = head();
  // The first row swaps this point for the neutral one; the second keeps it, and the eye ends up
  // well away from straight ahead. Both are immediate, so one frame is enough to see the result.
  const vector3d behind(h.x - 2, h.y, h.z - 2);
  struct row {
    uint32_t config;
    bool ahead;
  } rows[] = {{immediate | behind_substitute, true}, {immediate, false}};
  for (const row& r : rows) {
    aim_util_inode& m = fresh(r.config);
    m.target_a = behind;
    m.flags |= eyes_a;
    m.post_frame_advance(0.1f);
    // The neutral point: one unit ahead of the head.
    vector3d eye;
    rig.world_position("BONE L EYE", eye);
    // The neutral point is measured from the head bone but the eye looks from its own bone, so the
    // expected direction is taken from the eye.
    const vector3d ahead(h.x - eye.x, h.y - eye.y, h.z + 1 - eye.z);
    const float off = degrees_between(m.solver().left_eye_dir, ahead);
    if (r.ahead)
      EXPECT_LT(off, 1.0f) << r.config;
    else
      EXPECT_GT(off, 10.0f) << r.config;
  }
}

}  // namespace
