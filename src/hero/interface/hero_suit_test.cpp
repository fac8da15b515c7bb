#include <gtest/gtest.h>

#include <vector>

#include "audio/game_sound.h"
#include "core/strings/string_hash.h"
#include "hero/interface/hero_records_test_support.h"
#include "hero/interface/hero_world.h"
#include "hero/player/hero_webs.h"

namespace {

constexpr int32_t suit_command = 74;

std::vector<bool>* g_suit_changes = nullptr;

class HeroSuit : public hero_test::records_fixture<> {
 protected:
  void SetUp() override {
    records_fixture::SetUp();
    g_suit_changes = &changes;
    hero_world_services s{};
    s.on_suit_changed = [](bool black) { g_suit_changes->push_back(black); };
    quests = new scoped_install<hero_world_services>(hero_world, s);
  }
  void TearDown() override {
    delete quests;
    g_suit_changes = nullptr;
    sound_set_music_mode(0);
    records_fixture::TearDown();
  }

  // Steps 3 and 4 of the hero's frame: the lock's step, the blend, then the
  // frame's own change on a press.
  void suit_frame(float dt, bool press) {
    set_command(suit_command, press, press, false);
    q().update_suit_mode_lock(dt);
    q().tick_suit_change(dt);
    if (q().is_suit_change_pressed()) q().change_suit();
  }

  std::vector<bool> changes;
  scoped_install<hero_world_services>* quests = nullptr;
};

// A move's mode lock with its buffer, a press during it, and the lock's end
// by a change of state: the press is carried out at the end while it is
// still valid, never during the lock.
TEST_F(HeroSuit, APressDuringAModeLockWaitsForTheLockToEnd) {
  struct row {
    const char* name;
    bool lock;          // a mode lock is taken before the press
    bool buffers;
    float buffer_time;
    int press_frame;    // frames of 0.1 s; the lock is taken before frame 0
    int end_frame;      // the state changes in this frame (the lock ends)
    int frames;
    int change_frame;   // the frame the suit changes in, -1 never
  };
  const row rows[] = {
      {"no lock: at once", false, false, 0.0f, 2, 4, 8, 2},
      {"0.5 s buffer, lock ends within it", true, true, 0.5f, 1, 4, 8, 4},
      {"0.5 s buffer, lock ends after it", true, true, 0.5f, 1, 8, 10, -1},
      {"negative buffer keeps the press until the end", true, true, -1.0f, 1, 40, 42, 40},
      {"buffers off ignores the press", true, false, 0.5f, 1, 3, 6, -1},
      {"press in the frame the lock ends: one change", true, true, 0.5f, 3, 3, 6, 3},
  };
  for (const row& r : rows) {
    SCOPED_TRACE(r.name);
    changes.clear();
    q().black_suit = 0;
    q().suit_mode_locked = 0;
    q().suit_change_state = hero_suit_change_state{};
    q().state_id = hero_state_combat;
    if (r.lock) q().lock_suit_mode(r.buffers, r.buffer_time);
    int changed_in = -1;
    for (int frame = 0; frame < r.frames; ++frame) {
      if (frame == r.end_frame) q().state_id = hero_state_standing;
      const size_t before = changes.size();
      suit_frame(0.1f, frame == r.press_frame);
      if (changes.size() != before && changed_in < 0) changed_in = frame;
    }
    EXPECT_EQ(changed_in, r.change_frame);
    EXPECT_EQ(changes.size(), r.change_frame < 0 ? 0u : 1u);
    EXPECT_EQ(q().suit_mode_locked, 0);
  }
}

// A press made earlier in the frame in which a buffering lock is taken is
// kept like one under the lock.
TEST_F(HeroSuit, ALockTakenAfterAPressOfTheSameFrameKeepsIt) {
  q().state_id = hero_state_combat;
  q().suit_mode_locked = 1;  // an earlier lock notes the press
  q().suit_change_state.mode_lock_state = hero_state_combat;
  q().suit_change_state.mode_lock_buffers = 1;
  suit_frame(0.1f, true);
  EXPECT_EQ(q().suit_change_state.press_this_frame, 1);
  q().lock_suit_mode(true, -1.0f);
  EXPECT_EQ(q().suit_change_state.buffer_timer, 1.0f);
  EXPECT_TRUE(q().is_suit_change_pending());
  q().lock_suit_mode(false, 3.0f);
  EXPECT_EQ(q().suit_change_state.buffer_time, 0.0f);
  EXPECT_FALSE(q().is_suit_change_pending());
}

// The script lock onto black while a mode lock holds: the lock is set and
// the hero stays red; a disabled command never changes the suit.
TEST_F(HeroSuit, LocksHoldTheSuit) {
  q().state_id = hero_state_combat;
  q().lock_suit_mode(true, 0.5f);
  q().lock_suit(true, true);
  EXPECT_EQ(q().suit_locked, 1);
  EXPECT_EQ(q().black_suit, 0);
  EXPECT_TRUE(changes.empty());

  q().unlock_suit_mode();
  q().lock_suit(false, false);
  command(suit_command).flags = game_control::flag_disabled;
  suit_frame(0.1f, true);
  EXPECT_EQ(q().black_suit, 0);
  EXPECT_TRUE(changes.empty());
}

// The change's sound on the hero, the gain sound only in music mode 0, the
// effect at the hero's origin and a blend of 0.333 s.
TEST_F(HeroSuit, TheChangePostsItsSoundsAndEffectAndBlends) {
  q().change_suit();
  EXPECT_EQ(q().black_suit, 1);
  EXPECT_EQ(q().suit_change_time, 0.333f);
  EXPECT_EQ(q().suit_change_time_left, 0.333f);
  EXPECT_EQ(outputs.sounds, (std::vector<uint32_t>{compute_string_hash("ch_quellan_red_to_black"),
                                                   compute_string_hash("ui_gain_black_points")}));
  ASSERT_EQ(outputs.effects.size(), 1u);
  EXPECT_EQ(outputs.effects[0].name, compute_string_hash("suitchange_effect_red_to_black"));
  EXPECT_TRUE(outputs.effects[0].identity_placement);

  outputs = {};
  sound_set_music_mode(2);
  q().change_suit();
  EXPECT_EQ(q().black_suit, 0);
  EXPECT_EQ(outputs.sounds, (std::vector<uint32_t>{compute_string_hash("ch_quellan_black_to_red")}));
  ASSERT_EQ(outputs.effects.size(), 1u);
  EXPECT_EQ(outputs.effects[0].name, compute_string_hash("suitchange_effect_black_to_red"));
}

class dead_owner : public hero_test::test_owner {
 public:
  bool is_alive() const override { return false; }
};

TEST_F(HeroSuit, ADeadHeroKeepsHisSuit) {
  dead_owner dead;
  q().owner = &dead;
  q().change_suit();
  q().owner = owner;
  EXPECT_EQ(q().black_suit, 0);
  EXPECT_TRUE(outputs.sounds.empty());
  EXPECT_TRUE(changes.empty());
}

}  // namespace
