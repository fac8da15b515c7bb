/*
 * Checks how the hero camera picks and changes modes, using fake modes that write each question
 * and switch into a shared journal. A test sets what the fakes answer, runs choose_mode followed
 * by apply_pending_mode, and compares the current mode and the journal with what it expects. The
 * journal outlives a single frame, so tests clear it just before the step they want to observe.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "entity/model/entity_test_support.h"
#include "entity/model/services/game_state.h"
#include "hero/cameras/camera.h"
#include "hero/cameras/modes/camera_mode.h"
#include "hero/cameras/modes/camera_mode_services.h"

namespace {

std::vector<std::string> journal;

// A mode whose answers the test sets and whose calls it records.
class fake_mode : public camera_mode {
 public:
  fake_mode(quellan_camera* owner, int32_t id) : camera_mode(owner), id(id) {}

  int32_t get_mode_id() const override { return id; }
  bool may_enter() override { return enterable; }
  bool may_leave() override { return leavable; }
  // The question is logged before the answer, so the journal shows how far down the claim order
  // the search went, including modes that declined.
  bool wants_control(player_interface*, bool is_current) override {
    journal.push_back("ask " + std::to_string(id) + (is_current ? " current" : ""));
    return claims;
  }
  void activate(camera_mode* previous) override {
    journal.push_back("activate " + std::to_string(id) + " after " +
                      (previous != nullptr ? std::to_string(previous->get_mode_id()) : std::string("none")));
  }
  void deactivate() override { journal.push_back("deactivate " + std::to_string(id)); }
  vector3d get_camera_position() override { return vector3d(0.0f, 0.0f, 0.0f); }

  int32_t id;
  bool enterable = true;
  bool leavable = true;
  bool claims = false;
};

// A reference, not a copy: assigning to it in a test changes the state that the camera's pause
// check reads.
bool& paused = g_game_state.paused;  // the game's pause is the record's

class CameraModeChooser : public entity_test::world_fixture {
 protected:
  void SetUp() override {
    world_fixture::SetUp();
    journal.clear();
    paused = false;
    // The current services are copied and one answer is replaced, so the others stay as they were;
    // TearDown resets the whole set.
    hero_world_services s = hero_world();
    s.world_running = [] { return true; };
    hero_world.install(s);
    cam = new quellan_camera(string_hash("HERO_CAM"), nullptr);
    // Ids 0 to 10 replace the camera's own modes, while free static (11) stays the real one.
    // install_mode deletes the mode it replaces and clears pointers to it, so the chase mode that
    // was pending from construction is dropped. The camera keeps the fakes in its table, and the
    // fixture deletes none of them itself.
    for (int32_t id = 0; id <= 10; ++id) {
      fakes[id] = new fake_mode(cam, id);
      cam->install_mode(fakes[id]);
    }
  }
  void TearDown() override {
    delete cam;
    hero_world.reset();
    world_fixture::TearDown();
  }

  // One frame's choice and switch, as the camera's frame runs them.
  void frame() {
    cam->choose_mode();
    cam->apply_pending_mode();
  }
  int32_t current() const { return cam->current_mode != nullptr ? cam->current_mode->get_mode_id() : -1; }

  scoped_game_state game{g_game_state};  // the pause a test sets goes with it
  quellan_camera* cam = nullptr;
  fake_mode* fakes[11] = {};
};

TEST_F(CameraModeChooser, TheFirstFrameStartsTheChaseModeAndLaterFramesAskInPrecedenceOrder) {
  // With no current mode, choose_mode goes straight to the chase without asking anyone, hence the
  // single journal entry.
  frame();
  EXPECT_EQ(current(), camera_mode_id_chase);
  ASSERT_EQ(journal, (std::vector<std::string>{"activate 0 after none"}));
  journal.clear();
  frame();
  const std::vector<std::string> asked = {"ask 10", "ask 6", "ask 5", "ask 7", "ask 8",
                                          "ask 2",  "ask 3", "ask 1", "ask 9", "ask 4"};
  EXPECT_EQ(journal, asked) << "no claim: everyone asked, chase stays without a re-activation";
  EXPECT_EQ(current(), camera_mode_id_chase);
}

TEST_F(CameraModeChooser, TheEarlierClaimWinsAndIsAskedAsCurrentNextFrame) {
  // Each row gives two claimants and the expected winner. The winner stands in either column, so
  // the result cannot come from the order in which the claims are set: 9 beats 4, and 2 beats 1.
  const struct {
    int32_t a, b, winner;
  } rows[] = {{10, 4, 10}, {4, 9, 9}, {6, 5, 6}, {1, 2, 2}, {3, 1, 3}};
  for (const auto& r : rows) {
    frame();
    fakes[r.a]->claims = fakes[r.b]->claims = true;
    frame();
    EXPECT_EQ(current(), r.winner) << r.a << " and " << r.b;
    // The winning frame asked this mode while it was not yet current, so only a fresh frame can
    // produce the entry with "current".
    journal.clear();
    frame();
    EXPECT_NE(std::find(journal.begin(), journal.end(), "ask " + std::to_string(r.winner) + " current"),
              journal.end());
    fakes[r.a]->claims = fakes[r.b]->claims = false;
    frame();
    EXPECT_EQ(current(), camera_mode_id_chase) << "nobody claims: back to chase";
  }
}

TEST_F(CameraModeChooser, APendingSwitchIsAppliedOnceWithThePreviousMode) {
  frame();
  journal.clear();
  fakes[7]->claims = true;
  cam->choose_mode();
  EXPECT_EQ(current(), camera_mode_id_chase) << "a choice only makes the mode pending";
  // Drops the questions choose_mode logged, leaving the switch alone to be compared: the old mode
  // is deactivated before the new one is activated.
  journal.clear();
  cam->apply_pending_mode();
  EXPECT_EQ(journal, (std::vector<std::string>{"deactivate 0", "activate 7 after 0"}));
  EXPECT_EQ(cam->previous_mode, fakes[0]);
  EXPECT_EQ(cam->pending_mode, nullptr);
  journal.clear();
  cam->apply_pending_mode();
  // The request does make mode 7 pending, but applying it finds it already current and merely
  // clears the pending pointer.
  cam->switch_to_mode(7);  // the current mode again
  cam->apply_pending_mode();
  EXPECT_TRUE(journal.empty()) << "no second switch, and none to the mode already current";
}

TEST_F(CameraModeChooser, AModeThatMayNotBeLeftKeepsControl) {
  frame();
  fakes[9]->claims = true;
  frame();
  ASSERT_EQ(current(), 9);
  // Both ways out are tried, a higher claim and the fallback to chase. Each goes through
  // switch_to_mode, which stops at may_leave before anything becomes pending.
  fakes[9]->leavable = false;
  fakes[10]->claims = true;  // a higher claim
  frame();
  EXPECT_EQ(current(), 9);
  fakes[9]->claims = fakes[10]->claims = false;  // and nobody
  frame();
  EXPECT_EQ(current(), 9);
  fakes[9]->leavable = true;
  frame();
  EXPECT_EQ(current(), camera_mode_id_chase);
}

TEST_F(CameraModeChooser, AClaimOfAModeThatMayNotBeEnteredEndsTheSearchWithoutASwitch) {
  frame();
  fakes[6]->claims = true;
  // Mode 6 comes before 5 in the claim order. Its refused entry leaves nothing pending and the
  // search does not go on, so 5 is never asked even though it claims.
  fakes[6]->enterable = false;
  fakes[5]->claims = true;
  journal.clear();
  frame();
  EXPECT_EQ(current(), camera_mode_id_chase);
  EXPECT_EQ(journal, (std::vector<std::string>{"ask 10", "ask 6"}));
}

TEST_F(CameraModeChooser, TheFreeStaticModeRunsOneFrameThenChaseTakesOver) {
  frame();
  fakes[2]->claims = true;  // even a claim does not displace a pending free static
  // While free static is pending, choose_mode returns before any claim is asked. Applying it
  // clears the pending pointer, so the next frame chooses normally again.
  cam->switch_to_mode(camera_mode_id_freestatic);
  frame();
  EXPECT_EQ(current(), camera_mode_id_freestatic);
  fakes[2]->claims = false;
  frame();
  EXPECT_EQ(current(), camera_mode_id_chase);
}

TEST_F(CameraModeChooser, WhilePausedNothingIsChosenButAGameRequestIsApplied) {
  frame();
  paused = true;
  fakes[10]->claims = true;
  journal.clear();
  frame();
  EXPECT_TRUE(journal.empty());
  EXPECT_EQ(current(), camera_mode_id_chase);
  // A direct request does not go through choose_mode, so the pause does not stop it from becoming
  // pending, and frame_advance still applies it.
  cam->switch_to_mode(4);
  cam->frame_advance(1.0f / 30.0f);
  EXPECT_EQ(current(), 4);
}

TEST_F(CameraModeChooser, WithoutAChaseModeNothingBecomesCurrent) {
  quellan_camera bare(string_hash("BARE_CAM"), nullptr);
  EXPECT_EQ(bare.pending_mode, bare.mode(camera_mode_id_chase)) << "the chase starts pending";
  delete bare.modes[camera_mode_id_chase];
  bare.modes[camera_mode_id_chase] = nullptr;
  // The pending pointer still refers to the chase mode deleted above, so it has to be cleared
  // before a frame runs.
  bare.pending_mode = nullptr;
  bare.frame_advance(1.0f / 30.0f);
  EXPECT_EQ(bare.current_mode, nullptr);
  bare.install_mode(nullptr);  // ignored
  EXPECT_NE(bare.mode(camera_mode_id_freestatic), nullptr);
  // 12 equals camera_mode_count, the first id past the table.
  EXPECT_EQ(bare.mode(12), nullptr);
}

}  // namespace
