// The hero's webs and suits: the swing hand, releasing, retracting and
// breaking webs into the ring of dangles, the suit change, lock and blend.

#include "hero/player/hero_webs.h"

#include "hero/interface/hero_world.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "hero/player/hero_player_test_support.h"
#include "hero/player_interface/player_interface_steps.h"

namespace {

// What the suit change told the meters and the quest manager.
struct suit_calls {
  std::vector<uint32_t> behaviour_sets;
  std::vector<bool> quest_suits;
  std::vector<std::pair<tentacle_state*, float>> polytubes;
};
// The service lambdas capture nothing, so they reach the running test's record through this
// pointer. The fixture's constructor sets it and its destructor clears it; a service called
// outside that span would go through null.
suit_calls* calls_now = nullptr;

// Starts from an empty set of services, not from the ones installed, and fills in the three that
// the webs and suits call here.
hero_world_services recording_services() {
  hero_world_services s{};
  s.apply_meter_behaviours = [](string_hash set) { calls_now->behaviour_sets.push_back(set.value); };
  s.on_suit_changed = [](bool black) { calls_now->quest_suits.push_back(black); };
  s.polytube_web_set_up = [](tentacle_state* strand, entity_base*, float length) {
    calls_now->polytubes.push_back({strand, length});
  };
  return s;
}

// Puts the recording services in place for the life of one test. The rows of a table share one
// fixture object, so a test that needs fresh webs calls TearDown and SetUp itself, and one that
// compares recorded calls row by row clears `calls` itself.
class HeroWebs : public hero_test::hero_fixture<> {
 protected:
  HeroWebs() : install(hero_world, recording_services()) { calls_now = &calls; }
  ~HeroWebs() override { calls_now = nullptr; }

  quellan_dvx_player_interface& q() { return *hero; }
  web_line& web(int hand) { return *q().webs[hand]; }
  web_dangle& dangle(int i) { return *q().web_dangles[i]; }
  // A web out to its target (a swing, not an instant shot).
  void shoot_out(int hand, const vector3d& target) {
    // The target is what the dangle checks recognise a web by, so each web shot in a test gets its
    // own height.
    web(hand).target = target;
    web(hand).prime();
    // The last argument false gives a line that `line_out()` reports. With true the shot is
    // instant: `line_out()` stays false and `instant` is what `release_web` goes by.
    web(hand).shoot(10.0f, 10.0f, 3.0f, false);
  }
  // The ring slots that hang a web, by the target each took over.
  std::vector<float> shown_dangles() {
    std::vector<float> heights;
    // The index in the result is the ring slot. A hidden strand reads as -1, so no target may use
    // that height.
    for (int i = 0; i < 8; ++i)
      heights.push_back(dangle(i).strand.is_visible() ? dangle(i).anchor.anchor_position.y : -1.0f);
    return heights;
  }

  suit_calls calls;
  // Declared after `calls`, so it is destroyed first and the record outlives the installed
  // services.
  scoped_install<hero_world_services> install;
};

TEST_F(HeroWebs, SwingHandFollowsTheAskedHandUnlessItIsBusy) {
  struct row {
    const char* name;
    bool busy_0, busy_1;
    int32_t hand_before, asked;
    int32_t hand_after;  // -1: no line given
  };
  const row rows[] = {
      {"free hands, left asked", false, false, 0, 1, 1},
      {"free hands, right asked", false, false, 1, 0, 0},
      {"left busy keeps the right", false, true, 0, 1, 0},
      {"right busy keeps the left", true, false, 1, 0, 1},
      {"any non-zero hand asks for the left", false, false, 0, 7, 1},
      {"both busy gives no line", true, true, 1, 0, -1},
  };
  for (const row& r : rows) {
    SCOPED_TRACE(r.name);
    // The flags are written directly because `set_hand_0_busy` and `set_hand_1_busy` would also
    // let webs go or change the swing hand.
    q().swing_params->hand_blocked_0 = r.busy_0;
    q().swing_params->hand_blocked_1 = r.busy_1;
    q().swing_hand = r.hand_before;
    web_line* got = q().select_swing_hand(r.asked);
    if (r.hand_after < 0) {
      EXPECT_EQ(got, nullptr);
      // With both hands busy the method returns before it touches `swing_hand`, so the earlier
      // choice stands.
      EXPECT_EQ(q().swing_hand, r.hand_before);
    } else {
      EXPECT_EQ(q().swing_hand, r.hand_after);
      // The line given belongs to the hand finally chosen, which need not be the one asked for.
      // With hand 1 asked but busy and `swing_hand` at 0, the answer is `webs[0]`.
      EXPECT_EQ(got, q().webs[r.hand_after]);
    }
  }
}

TEST_F(HeroWebs, ReleaseRetractAndBreakLeaveDanglesInTheRing) {
  enum op_t { release, release_plain, retract, retract_reset, break_both, break_plain };
  struct row {
    const char* name;
    op_t op;
    int32_t hand;
    bool out_0, out_1;   // the lines are out before
    bool instant_0;      // hand 0's shot is instant (no line out)
    bool answer;
    std::vector<float> dangles;  // target heights shown in slots 0..7, -1 none
    bool out_0_after, out_1_after;
    int32_t cursor_after;
  };
  const std::vector<float> none(8, -1.0f);
  std::vector<float> first = none;
  // The ring cursor starts at -1 and is advanced before use, so the first web let go lands in slot
  // 0, whichever hand held it. That is why `second` below also fills slot 0, with hand 1's height
  // of 11.
  first[0] = 10.0f;
  std::vector<float> second = none;
  second[0] = 11.0f;
  std::vector<float> both = none;
  // `break_web` releases hand 0 before hand 1: height 10 goes to slot 0, height 11 to slot 1, and
  // the cursor ends at 1.
  both[0] = 10.0f;
  both[1] = 11.0f;
  // The retract rows expect the answer false because `retract_web` returns nothing and the local
  // keeps its starting value.
  const row rows[] = {
      {"release with a dangle", release, 0, true, false, false, true, first, false, false, 0},
      {"release without a dangle", release_plain, 0, true, false, false, true, none, false, false, -1},
      {"an instant shot is let go too", release, 0, false, false, true, true, first, false, false, 0},
      {"nothing out: nothing let go", release, 0, false, false, false, false, none, false, false, -1},
      {"the other hand is left alone", release, 1, true, true, false, true, second, true, false, 0},
      {"a hand out of range has no web", release, 2, true, true, false, false, none, true, true, -1},
      {"a negative hand has no web", release, -1, true, true, false, false, none, true, true, -1},
      {"retract leaves a dangle, the line stays out", retract, 0, true, false, false, false, first, true, false, 0},
      {"retract with reset takes the line in", retract_reset, 0, true, false, false, false, first, false, false, 0},
      {"retract ignores an instant shot", retract_reset, 0, false, false, true, false, none, false, false, -1},
      {"break lets both go, hand 0 first", break_both, 0, true, true, false, true, both, false, false, 1},
      {"break of one hand still answers true", break_both, 0, false, true, false, true, second, false, false, 0},
      {"break without a dangle", break_plain, 0, true, true, false, true, none, false, false, -1},
      {"break with nothing out", break_both, 0, false, false, false, false, none, false, false, -1},
  };
  for (const row& r : rows) {
    SCOPED_TRACE(r.name);
    // A fresh hero for each row puts the cursor back to -1 and empties the ring; otherwise the
    // slots expected would depend on the rows before.
    TearDown();
    SetUp();
    if (r.out_0) shoot_out(0, vector3d(0.0f, 10.0f, 0.0f));
    if (r.out_1) shoot_out(1, vector3d(0.0f, 11.0f, 0.0f));
    if (r.instant_0) {
      web(0).target = vector3d(0.0f, 10.0f, 0.0f);
      web(0).shoot(10.0f, 10.0f, 3.0f, true);
    }
    // A value other than zero, so that the reset made by `break_web` can be seen.
    q().web_state_time = 3.0f;
    bool answer = false;
    switch (r.op) {
      // The mode argument is ignored by `release_web`, so an arbitrary value must give the same
      // result as 0.
      case release: answer = q().release_web(r.hand, 0x1234, true); break;
      case release_plain: answer = q().release_web(r.hand, 0, false); break;
      case retract: q().retract_web(r.hand, false); break;
      case retract_reset: q().retract_web(r.hand, true); break;
      case break_both: answer = q().break_web(0x1234, true); break;
      case break_plain: answer = q().break_web(0, false); break;
    }
    EXPECT_EQ(answer, r.answer);
    EXPECT_EQ(shown_dangles(), r.dangles);
    EXPECT_EQ(web(0).line_out(), r.out_0_after);
    EXPECT_EQ(web(1).line_out(), r.out_1_after);
    EXPECT_EQ(q().next_dangle, r.cursor_after);
    // `break_web` clears the timer whether or not a web was let go, so the row with nothing out
    // expects zero as well.
    if (r.op == break_both || r.op == break_plain) {
      EXPECT_EQ(q().web_state_time, 0.0f);
    }
  }
}

TEST_F(HeroWebs, ReleasingTwiceLeavesOneDangle) {
  shoot_out(0, vector3d(0.0f, 10.0f, 0.0f));
  EXPECT_TRUE(q().release_web(0, 0, true));
  // The second call finds neither a line out nor an instant shot and returns before
  // `leave_dangle`, so the cursor stays at 0 too.
  EXPECT_FALSE(q().release_web(0, 0, true)) << "the detach took the line in";
  std::vector<float> one(8, -1.0f);
  one[0] = 10.0f;
  EXPECT_EQ(shown_dangles(), one);
  EXPECT_EQ(q().next_dangle, 0);
}

TEST_F(HeroWebs, TheNinthDangleReusesTheOldest) {
  // The cursor names the dangle used last: a loaded 7 wraps to slot 0.
  for (int32_t start : {-1, 7}) {
    SCOPED_TRACE(start);
    TearDown();
    SetUp();
    q().next_dangle = start;
    for (int i = 0; i < 9; ++i) {
      // The height tells the releases apart: the first eight put 100 to 107 in slots 0 to 7, and
      // the ninth wraps to slot 0 and replaces 100 with 108.
      shoot_out(0, vector3d(0.0f, 100.0f + i, 0.0f));
      ASSERT_TRUE(q().release_web(0, 0, true));
    }
    EXPECT_EQ(q().next_dangle, 0);
    const std::vector<float> expected{108.0f, 101.0f, 102.0f, 103.0f, 104.0f, 105.0f, 106.0f, 107.0f};
    EXPECT_EQ(shown_dangles(), expected);
  }
}

TEST_F(HeroWebs, AMissingDangleOrWebIsSkipped) {
  delete q().web_dangles[0];
  // The ring is guarded by null checks, so the pointer must be cleared along with the delete.
  q().web_dangles[0] = nullptr;
  shoot_out(0, vector3d(0.0f, 10.0f, 0.0f));
  EXPECT_TRUE(q().release_web(0, 0, true));
  // The cursor moves before the slot is looked at, so an empty slot still uses up its turn. The
  // web is let go all the same, with no strand left behind.
  EXPECT_EQ(q().next_dangle, 0);
  q().hide_web_dangles();

  delete q().webs[1];
  q().webs[1] = nullptr;
  EXPECT_FALSE(q().release_web(1, 0, true));
  q().retract_web(1, true);
  // Hand 0 was already released above and hand 1 has no web, so neither release succeeds.
  EXPECT_FALSE(q().break_web(0, true));
  EXPECT_EQ(q().get_active_webs(), -1);
}

TEST_F(HeroWebs, HidingTheDanglesHidesEveryOne) {
  for (int i = 0; i < 3; ++i) {
    shoot_out(0, vector3d(0.0f, 10.0f + i, 0.0f));
    q().release_web(0, 0, true);
  }
  q().hide_web_dangles();
  EXPECT_EQ(shown_dangles(), std::vector<float>(8, -1.0f));
}

TEST_F(HeroWebs, ActiveWebsReadTheLineStatesNotTheLinesOut) {
  struct row {
    web_line::state_t state_0, state_1;
    bool out_0, out_1;
    int32_t expected;
  };
  // State and line-out flag are set to disagree: two idle lines with active anchors count as none,
  // while a primed line without one counts.
  const row rows[] = {
      {web_line::idle, web_line::idle, true, true, -1},
      {web_line::primed, web_line::idle, false, false, 0},
      {web_line::idle, web_line::shooting, false, false, 1},
      {web_line::attached, web_line::primed, false, true, 2},
  };
  for (const row& r : rows) {
    SCOPED_TRACE(testing::Message() << r.state_0 << " " << r.state_1);
    web(0).state = r.state_0;
    web(1).state = r.state_1;
    web(0).anchor.active = r.out_0;
    web(1).anchor.active = r.out_1;
    EXPECT_EQ(q().get_active_webs(), r.expected);
  }
}

TEST_F(HeroWebs, OutWebTargetIsTheFirstHandWithItsLineOut) {
  vector3d out(9.0f, 9.0f, 9.0f);
  // A null destination is refused before the webs are looked at.
  EXPECT_FALSE(q().get_out_web_target(nullptr));
  EXPECT_FALSE(q().get_out_web_target(&out));
  EXPECT_EQ(out.x, 9.0f) << "untouched";
  shoot_out(1, vector3d(1.0f, 2.0f, 3.0f));
  ASSERT_TRUE(q().get_out_web_target(&out));
  EXPECT_EQ(out.z, 3.0f);
  // Hand 0 is shot later but wins, because the webs are searched in index order and not by age.
  shoot_out(0, vector3d(4.0f, 5.0f, 6.0f));
  ASSERT_TRUE(q().get_out_web_target(&out));
  EXPECT_EQ(out.z, 6.0f);
}

TEST_F(HeroWebs, ABusyHandGivesItsWebUpOrTheHandsChangeOver) {
  struct row {
    const char* name;
    bool left;          // set_hand_1_busy, else set_hand_0_busy
    bool busy;
    bool other_out;     // the other hand's web is out
    bool other_busy;    // the other hand is busy
    int32_t hand_before;
    bool dangle_left;   // the busy hand's web was let go as a dangle
    int32_t hand_after;
  };
  const row rows[] = {
      {"left busy, right web out: the left web goes", true, true, true, false, 0, true, 0},
      {"left busy, right hand busy: the left web goes", true, true, false, true, 0, true, 0},
      {"left busy while swinging right: hands change", true, true, false, false, 0, false, 1},
      {"left busy while swinging left: nothing more", true, true, false, false, 1, false, 1},
      {"left free again: only the flag", true, false, true, false, 0, false, 0},
      {"right busy, left web out: the right web goes", false, true, true, false, 1, true, 1},
      {"right busy while swinging left: hands change", false, true, false, false, 1, false, 0},
  };
  for (const row& r : rows) {
    SCOPED_TRACE(r.name);
    TearDown();
    SetUp();
    const int busy_hand = r.left ? 1 : 0;
    const int other = 1 - busy_hand;
    shoot_out(busy_hand, vector3d(0.0f, 20.0f, 0.0f));
    if (r.other_out) shoot_out(other, vector3d(0.0f, 30.0f, 0.0f));
    (other == 0 ? q().swing_params->hand_blocked_0 : q().swing_params->hand_blocked_1) = r.other_busy;
    q().swing_hand = r.hand_before;
    // Taken before the call, so the check below follows this same line whatever the hands do in
    // between.
    web_line* busy_web = q().webs[busy_hand];
    if (r.left)
      q().set_hand_1_busy(r.busy);
    else
      q().set_hand_0_busy(r.busy);
    EXPECT_EQ(r.left ? q().swing_params->hand_blocked_1 : q().swing_params->hand_blocked_0, r.busy ? 1 : 0);
    EXPECT_EQ(dangle(0).strand.is_visible(), r.dangle_left);
    if (r.dangle_left) {
      // Height 20 is the busy hand's target; 30 would mean the other hand's web had been hung.
      EXPECT_EQ(dangle(0).anchor.anchor_position.y, 20.0f);
    }
    EXPECT_EQ(busy_web->line_out(), !r.dangle_left);
    // Letting the web go returns before the hand change. In the first row `swing_hand` therefore
    // stays 0, though hand 1's web was the one released; without that return it would become 1.
    EXPECT_EQ(q().swing_hand, r.hand_after);
  }
}

TEST_F(HeroWebs, WithoutTheSwingObjectABusyHandIsNotStored) {
  // The busy flags live in this object. Without it the setters skip the store but still run the
  // rest of their steps.
  delete q().swing_params;
  q().swing_params = nullptr;
  q().set_hand_1_busy(true);
  q().set_hand_0_busy(false);
  EXPECT_FALSE(q().is_hand_1_busy());
}

TEST_F(HeroWebs, SuitModeStartsTheBlendAndTellsMetersAndQuests) {
  q().set_suit_mode(2.0f, true);
  EXPECT_EQ(q().black_suit, 1);
  EXPECT_EQ(q().suit_change_time, 2.0f);
  EXPECT_EQ(q().suit_change_time_left, 2.0f);
  // A second change during the blend replaces the time left with its own 0.5 and does not add to
  // the 2.0.
  q().set_suit_mode(0.5f, false);
  EXPECT_EQ(q().black_suit, 0);
  EXPECT_EQ(q().suit_change_time_left, 0.5f);
  // Hashed from literal text, not from the header's constants, so a changed constant fails here.
  const std::vector<uint32_t> sets{compute_string_hash("rarurored_behaviors"), compute_string_hash("redsuit_behaviors")};
  EXPECT_EQ(calls.behaviour_sets, sets);
  EXPECT_EQ(calls.quest_suits, (std::vector<bool>{true, false}));
}

TEST_F(HeroWebs, LockingKeepsOrChangesTheSuit) {
  struct row {
    const char* name;
    bool black_before, locked_before;
    bool lock, black;
    bool black_after, locked_after;
    std::vector<bool> suit_changes;  // told to the quest manager
  };
  const row rows[] = {
      {"lock the red suit worn", false, false, true, false, false, true, {}},
      {"unlock the black suit worn", true, true, false, true, true, false, {}},
      {"unlock black while red keeps red", false, true, false, true, false, false, {}},
      {"unlock red while black keeps black", true, true, false, false, true, false, {}},
      {"lock black while red changes to black", false, true, true, true, true, true, {true}},
      {"lock red while black changes to red", true, false, true, false, false, true, {false}},
  };
  for (const row& r : rows) {
    SCOPED_TRACE(r.name);
    // The fixture is not rebuilt between rows, so changes recorded by an earlier row must be
    // dropped.
    calls = {};
    // Written directly, so that setting up the row reports no suit change.
    q().black_suit = r.black_before;
    q().suit_locked = r.locked_before;
    q().lock_suit(r.lock, r.black);
    EXPECT_EQ(q().black_suit != 0, r.black_after);
    EXPECT_EQ(q().suit_locked != 0, r.locked_after);
    // A change is reported just where a lock asks for the suit not worn. The row that starts
    // locked shows that `lock_suit` lifts the lock for the change and then sets it again.
    EXPECT_EQ(calls.quest_suits, r.suit_changes);
  }
}

TEST_F(HeroWebs, SuitBlendCountsDownToZeroAndStays) {
  struct row {
    float left, dt, expected;
  };
  // A step of zero or less is ignored, so -1 does not lengthen the blend to 3. A step equal to or
  // above the time left gives exactly zero, so 5 from 2 does not end at -3.
  const row rows[] = {{2.0f, -1.0f, 2.0f}, {2.0f, 0.0f, 2.0f}, {2.0f, 0.5f, 1.5f}, {2.0f, 2.0f, 0.0f},
                      {2.0f, 5.0f, 0.0f},  {0.0f, 1.0f, 0.0f}};
  for (const row& r : rows) {
    q().suit_change_time_left = r.left;
    q().tick_suit_change(r.dt);
    EXPECT_EQ(q().suit_change_time_left, r.expected) << r.left << " - " << r.dt;
  }
}

TEST_F(HeroWebs, APolytubeIsDressedAsTheRightHandsWeb) {
  q().set_up_web_polytube(owner, -1.0f);
  ASSERT_EQ(calls.polytubes.size(), 1u);
  EXPECT_EQ(calls.polytubes[0].first, &web(0).strand);
  // The length is handed on unchanged, negative values included.
  EXPECT_EQ(calls.polytubes[0].second, -1.0f);
  delete q().webs[0];
  q().webs[0] = nullptr;
  q().set_up_web_polytube(owner, 2.0f);
  // Without hand 0's web the method returns before calling the service, so the count stays at one.
  EXPECT_EQ(calls.polytubes.size(), 1u);
}


// A load or a teleport must not leave the hero hanging from webs of the
// place he left: the motion aids' reset lets both hands go, leaving strands
// only when asked, and his attachment timer starts again.
TEST_F(HeroWebs, TheMotionAidsResetLetsBothWebsGoAndLeavesStrandsOnlyWhenAsked) {
  struct row {
    const char* name;
    int leave;
    int32_t cursor_after;  // the strand ring's last slot taken
  };
  const row rows[] = {
      {"the soft load's (0, 1) leaves both as strands", 1, 1},
      {"the teleport's (0, 0) leaves none", 0, -1},
  };
  for (const row& r : rows) {
    SCOPED_TRACE(r.name);
    TearDown();
    SetUp();
    shoot_out(0, vector3d(0.0f, 10.0f, 0.0f));
    shoot_out(1, vector3d(0.0f, 11.0f, 0.0f));
    q().web_state_time = 3.0f;
    player_interface_reset_motion_aids(&q(), 0, r.leave);
    EXPECT_FALSE(web(0).line_out());
    EXPECT_FALSE(web(1).line_out());
    // From -1, two strands take slots 0 and 1 and leave the cursor at 1. Still at -1, it shows
    // that no slot was taken.
    EXPECT_EQ(q().next_dangle, r.cursor_after);
    EXPECT_EQ(q().web_state_time, 0.0f);
  }
}

}  // namespace
