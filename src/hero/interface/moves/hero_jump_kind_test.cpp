#include <gtest/gtest.h>

#include <cmath>

#include "anim/mocomp/movement/wallsprint_mocomp.h"
#include "entity/actor/actor.h"
#include "hero/cameras/game_axis.h"
#include "hero/interface/hero_records_test_support.h"
#include "hero/player_interface/player_jump_info.h"
#include "physics/collision/queries/line_info.h"

namespace {

// The defaults describe a hero without an inode, so a test that sets nothing gets the answer for a
// missing one.
struct wall_sprint_answers {
  bool inode = false;
  int32_t mode = 0;
  int32_t transition_type = 0;
};
wall_sprint_answers g_wall_sprint;

// Stands for a wall-sprint inode; only its address is handed round.
alignas(8) unsigned char g_inode[8];

// Adds a stick, a lock-on target and replaced wall sprint services to the shared records fixture.
// The hero points at the stick member and the services read the file-level answers, so TearDown
// has to undo both.
class HeroJumpKind : public hero_test::records_fixture<> {
 protected:
  void SetUp() override {
    records_fixture::SetUp();
    q().axis_controls[0] = &stick;
    // Both fields must be empty, since a pending request would be returned before any state is
    // looked at.
    q().loco_request_id = q().loco_request_id_copy = jump_kind_none;
    target = new hero_test::test_owner();
    // Starts from a copy of the services in force, so only the three lookups replaced below
    // differ.
    als_owner_services s = als_owner();
    s.find_inode = [](actor*) {
      return g_wall_sprint.inode ? reinterpret_cast<wall_sprint_inode*>(g_inode) : nullptr;
    };
    s.get_mode = [](wall_sprint_inode*) { return g_wall_sprint.mode; };
    s.get_transition_type = [](wall_sprint_inode*) { return g_wall_sprint.transition_type; };
    inodes = new scoped_install<als_owner_services>(als_owner, s);
  }
  void TearDown() override {
    delete inodes;
    // The next test builds a new fixture but shares this record; without the reset it would
    // inherit the last mode and transition type.
    g_wall_sprint = {};
    delete target;
    // The stick is a member of this fixture, so the hero must not keep its address once the
    // fixture is gone.
    q().axis_controls[0] = nullptr;
    records_fixture::TearDown();
  }

  player_axis_control stick;
  hero_test::test_owner* target = nullptr;
  scoped_install<als_owner_services>* inodes = nullptr;
};

constexpr float none = -1.0f;  // no lock-on target

// The choice by state, stick (deflection and world direction), lock-on
// target (at that distance straight ahead), run speed, the hook's angle off
// the vertical and the hero's facing. The hero stands at the origin facing
// +z unless the row turns him to face +x.
TEST_F(HeroJumpKind, TheKindFollowsStateStickTargetSpeedAndHook) {
  struct row {
    const char* name;
    int32_t state;
    float deflection;
    vector3d stick;
    float target_at;
    float run_pct;
    float hook_degrees;  // negative: no anchor
    bool face_x;
    int32_t kind;
  };
  const vector3d ahead{0, 0, 1}, back{0, 0, -1}, right{1, 0, 0}, left{-1, 0, 0};
  // Several rows sit on a limit or just past it: 0.9 and 1.0001 stay in the lower band, and
  // targets at 20 and 31 lie on either side of the range of 30.
  const row rows[] = {
      {"still", hero_state_standing, 0, ahead, none, 0.0f, -1, false, jump_kind_idle},
      {"barely moving", hero_state_standing, 0.1f, ahead, none, 0.05f, -1, false, jump_kind_jog},
      {"away from a target at 20", hero_state_standing, 0.1f, back, 20.0f, 0.05f, -1, false, jump_kind_idle_back},
      {"away from it facing aside", hero_state_standing, 0.1f, back, 20.0f, 0.05f, -1, true, jump_kind_idle_back},
      {"away from a target at 31", hero_state_standing, 0.1f, back, 31.0f, 0.05f, -1, false, jump_kind_jog},
      {"across a near target, right", hero_state_combat, 0.5f, right, 10.0f, 0.05f, -1, false,
       jump_kind_idle_right},
      {"across a near target, left", hero_state_combat, 0.5f, left, 10.0f, 0.05f, -1, false, jump_kind_idle_left},
      {"toward a near target: the speed decides", hero_state_standing, 1, ahead, 10.0f, 1.5f, -1, false,
       jump_kind_dash},
      {"0.9 is not a run", hero_state_standing, 1, ahead, none, 0.9f, -1, false, jump_kind_jog},
      {"0.9 aside is a side jump", hero_state_standing, 1, right, none, 0.9f, -1, false, jump_kind_idle_right},
      {"1.0001 is a run", hero_state_standing, 1, ahead, none, 1.0001f, -1, false, jump_kind_run},
      {"above 1.0001 a dash", hero_state_standing, 1, ahead, none, 1.01f, -1, false, jump_kind_dash},
      {"stick back", hero_state_standing, 0.5f, back, none, 0.5f, -1, false, jump_kind_idle_back},
      {"stick left", hero_state_standing, 0.5f, left, none, 0.5f, -1, false, jump_kind_idle_left},
      {"stick along -x with the hero facing +x is back", hero_state_standing, 0.5f, left, none, 0.5f, -1, true,
       jump_kind_idle_back},
      {"falling aside: never a side jump", hero_state_falling, 0.5f, right, 10.0f, 0.5f, -1, false, jump_kind_jog},
      {"falling back", hero_state_falling, 0.5f, back, none, 0.5f, -1, false, jump_kind_jog},
      {"falling fast", hero_state_falling, 1, ahead, none, 0.95f, -1, false, jump_kind_run},
      {"falling faster", hero_state_falling, 1, ahead, none, 1.2f, -1, false, jump_kind_dash},
      {"falling still", hero_state_falling, 0, ahead, none, 0.0f, -1, false, jump_kind_idle},
      {"crawl", hero_state_crawl, 0.1f, ahead, none, 0.1f, -1, false, jump_kind_crawl},
      {"crawl moving", hero_state_crawl, 0.5f, ahead, none, 0.2f, -1, false, jump_kind_crawl_lateral},
      {"swing without an anchor", hero_state_swing, 0, ahead, none, 0.0f, -1, false, jump_kind_swing},
      {"standing on a held swing: the hook decides", hero_state_standing, 1, ahead, none, 1.5f, 90, false,
       jump_kind_swing_vert},
      {"swing, hook 60 off vertical", hero_state_swing, 0, ahead, none, 0.0f, 60, false, jump_kind_swing},
      {"swing, hook 90 off vertical", hero_state_swing, 0, ahead, none, 0.0f, 90, false, jump_kind_swing_vert},
      {"swing, hook 130 off vertical, not rising", hero_state_swing, 0, ahead, none, 0.0f, 130, false,
       jump_kind_swing},
      {"swing, hook 170 off vertical, falling", hero_state_swing, 0, ahead, none, 0.0f, 170, false,
       jump_kind_swing_turnaround},
      {"wall grind", hero_state_wall_grind, 0, ahead, none, 0.0f, -1, false, jump_kind_wall},
      {"pole without a steep pole", hero_state_pole_swinging, 0, ahead, none, 0.0f, -1, false, jump_kind_pole_h},
      {"yoyo", hero_state_yoyo, 0, ahead, none, 0.0f, -1, false, jump_kind_yoyo},
      {"jump state", hero_state_jump, 1, ahead, none, 1.5f, -1, false, jump_kind_idle},
      {"trick state", hero_state_trick, 1, ahead, none, 1.5f, -1, false, jump_kind_idle},
  };
  // One hero serves all the rows, so each pass sets every input again, including those the row
  // leaves unused; otherwise a target or hook would leak into the next row.
  for (const row& r : rows) {
    SCOPED_TRACE(r.name);
    q().state_id = r.state;
    stick.magnitude = r.deflection;
    stick.ground_direction = r.stick;
    q().run_speed_pct = r.run_pct;
    // Turning to face +x moves the side axis to -z along with the forward axis, so left and right
    // stay consistent with the facing. The up axis is left alone.
    owner->set_axis(0, r.face_x ? vector3d{0, 0, -1} : vector3d{1, 0, 0});
    owner->set_axis(2, r.face_x ? vector3d{1, 0, 0} : vector3d{0, 0, 1});
    if (r.target_at >= 0.0f) {
      // The target stays on +z even when the hero is turned, which lets the row facing aside show
      // that the target test ignores facing.
      target->place(vector3d{0, 0, r.target_at});
      q().current_target = target->handle;
    } else {
      q().current_target = 0;
    }
    q().swing_hand = 1;
    // Clearing both hands removes the hook of the previous row; rows with a negative angle count
    // on finding no web length.
    hand_records[0] = hand_records[1] = hero_hand_record{};
    if (r.hook_degrees >= 0.0f) {
      const float a = r.hook_degrees * 0.017453292f;
      // Puts the hook 20 away at the given angle from straight up. For 60 degrees it is about (0,
      // 10, 17.3), whose unit vector has y = 0.5, and the arc cosine gives back 60.
      hand_records[1].hook_point = vector3d{0.0f, 20.0f * std::cos(a), 20.0f * std::sin(a)};
      hand_records[1].web_length = 20.0f;
    }
    // Only the standing row with a hook needs the hold. It makes the ground choice hand over to
    // the swing choice; without it a speed of 1.5 would give a dash.
    q().swing_hold() = r.state == hero_state_standing && r.hook_degrees >= 0.0f ? 1 : 0;
    EXPECT_EQ(q().choose_jump_kind(), r.kind) << jump_kind_name(r.kind);
  }
}

// Pushing into the wall of the wall plant bounces up it.
TEST_F(HeroJumpKind, AWallPlantBouncesUpTheWallWhenPushedIntoIt) {
  q().state_id = hero_state_wall_plant;
  // The wall faces -z, so a stick along +z pushes straight into it and the dot product is -1.
  quellan_dvx_player_interface::line_block(q().line_block_b)->hit_normal = vector3d{0, 0, -1};
  stick.ground_direction = vector3d{0, 0, 1};
  stick.magnitude = 0.5f;
  EXPECT_EQ(q().choose_jump_kind(), jump_kind_wall_bounce_vert);
  // The direction still points into the wall, but 0.005 is under the deflection limit of 0.01, so
  // the push does not count.
  stick.magnitude = 0.005f;
  EXPECT_EQ(q().choose_jump_kind(), jump_kind_wall_bounce);
  stick.magnitude = 0.5f;
  // Along the wall the dot product is 0: a full enough push, but not one into the wall.
  stick.ground_direction = vector3d{1, 0, 0};
  EXPECT_EQ(q().choose_jump_kind(), jump_kind_wall_bounce);
}

// The inode is looked up only for an owner that is an actor, so the wall sprint test needs a real
// one.
class sprinting_actor : public actor {
 public:
  sprinting_actor() : actor(string_hash("hero_test_sprinter"), 0) {}
};

// Upright on the wall sprint the hero runs off; on the wall, the inode's
// transition and mode decide, and without the inode the blend jump.
TEST_F(HeroJumpKind, AWallSprintJumpsByItsInode) {
  sprinting_actor hero_actor;
  // Stops the test before the owner is swapped, as the lines below write through this matrix.
  ASSERT_NE(hero_actor.world_po, nullptr);
  q().owner = &hero_actor;
  q().state_id = hero_state_wall_sprint;
  hero_actor.world_po->set_identity();
  EXPECT_EQ(q().choose_jump_kind(), jump_kind_run);
  // On the wall: up along +x.
  hero_actor.world_po->m[1][0] = 1.0f;
  // With up at (1, 0, 0) its y is 0, well under 0.95, so the hero no longer counts as upright. No
  // inode is set yet, which gives the blend jump.
  hero_actor.world_po->m[1][1] = 0.0f;
  EXPECT_EQ(q().choose_jump_kind(), jump_kind_wallsprint_blend);
  g_wall_sprint.inode = true;
  g_wall_sprint.mode = 3;
  EXPECT_EQ(q().choose_jump_kind(), jump_kind_wallsprint_away);
  // Transition type 1 is not enough by itself: until the mode flag is raised below, mode 3 still
  // decides.
  g_wall_sprint.transition_type = 1;
  EXPECT_EQ(q().choose_jump_kind(), jump_kind_wallsprint_away);  // not in a surface transition
  q().set_mode_flags(true, false);
  EXPECT_EQ(q().choose_jump_kind(), jump_kind_corner_vault);
  // The flag stays raised, so this shows the other half of the condition: with type 0 the choice
  // goes back to the mode, and 2 gives the blend jump.
  g_wall_sprint.transition_type = 0;
  g_wall_sprint.mode = 2;
  EXPECT_EQ(q().choose_jump_kind(), jump_kind_wallsprint_blend);
  // The actor is local to this test, so the hero gets the fixture's owner back before the actor is
  // destroyed.
  q().owner = owner;
}

// A request is honoured this frame or, moved on by the frame, the next; the
// call that returns it empties both fields, so the next call chooses.
TEST_F(HeroJumpKind, ARequestIsTakenOnceAndWaitsOneFrame) {
  q().state_id = hero_state_standing;
  q().set_loco_request_id(jump_kind_double);
  EXPECT_EQ(q().choose_jump_kind(), jump_kind_double);
  EXPECT_EQ(q().loco_request_id, jump_kind_none);
  EXPECT_EQ(q().loco_request_id_copy, jump_kind_none);
  // Nothing else has changed since the first call, so idle here shows that the request was used
  // up.
  EXPECT_EQ(q().choose_jump_kind(), jump_kind_idle);
  // The frame moved last frame's request into the older field.
  q().loco_request_id = jump_kind_wall_zip;
  EXPECT_EQ(q().choose_jump_kind(), jump_kind_wall_zip);
  EXPECT_EQ(q().choose_jump_kind(), jump_kind_idle);
  // A request of this frame wins over last frame's.
  q().loco_request_id = jump_kind_zip;
  q().loco_request_id_copy = jump_kind_splat_save;
  EXPECT_EQ(q().choose_jump_kind(), jump_kind_splat_save);
  // The older request lost to the newer one and is gone too, so it cannot set off a second jump
  // later.
  EXPECT_EQ(q().loco_request_id, jump_kind_none);
}

}  // namespace
