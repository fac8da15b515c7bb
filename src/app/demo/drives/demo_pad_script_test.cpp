#include "app/demo/drives/demo_pad_script.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "app/game/game_test_support.h"
#include "hero/player_interface/webs/web_line.h"
#include "interfaces/player/player_interface.h"

namespace {

class DemoPadScript : public game_test::app_fixture {
 protected:
  void SetUp() override {
    app_fixture::SetUp();
    w = g_world;
    ASSERT_NE(w, nullptr);
    demo_pad_script_set({}, nullptr);
    auto* hero = new entity(string_hash("HERO"), entity_base::flag_visible);
    w->entity_list.add(hero);
    w->hero = hero;
    interface_table_get_or_create(hero, interface_type_player,
                                  [] { return static_cast<generic_interface*>(new player_interface()); });
    pi = player_interface_of(hero);
    ASSERT_NE(pi, nullptr);
    pi->set_active(true);
  }
  void TearDown() override {
    demo_pad_script_set({}, nullptr);
    app_fixture::TearDown();
  }
  // One controller frame with the hero in each state in turn.
  void play(const std::vector<int32_t>& states) {
    for (int32_t id : states) {
      pi->state_id = id;
      demo_pad_script_step(w);
    }
  }
  std::string moves() const {
    char line[160];
    demo_pad_script_moves_line(line, sizeof line);
    return line;
  }

  world* w = nullptr;
  player_interface* pi = nullptr;
};

// The moves are counted as the hero goes into each state, past the sixteen
// state changes the controller line lists: a web or pole swing, a fight, a
// jump; a state held for frames is one move of that many frames.
TEST_F(DemoPadScript, TheHerosMovesAreCountedOverTheWholeRun) {
  EXPECT_EQ(moves(), "hero moves: 0 swings (0 frames, at most 0 on one web), 0 fights (0 frames), 0 jumps");
  std::vector<int32_t> states = {hero_state_standing, hero_state_jump, hero_state_jump, hero_state_swing,
                                 hero_state_swing, hero_state_swing, hero_state_falling};
  // Twenty changes between standing and a fight: the list stops at sixteen.
  for (int i = 0; i < 10; ++i) states.insert(states.end(), {hero_state_combat, hero_state_combat, hero_state_standing});
  states.insert(states.end(), {hero_state_pole_swinging, hero_state_swing, hero_state_combat});
  play(states);
  EXPECT_EQ(demo_pad_tally_get().state_count, 16u);
  EXPECT_EQ(moves(), "hero moves: 3 swings (5 frames, at most 0 on one web), 11 fights (21 frames), 1 jump");
}

// A hero who starts in a fight has begun one on the first frame.
TEST_F(DemoPadScript, AMoveHeldFromTheFirstFrameCountsOnce) {
  play({hero_state_combat, hero_state_combat});
  EXPECT_EQ(moves(), "hero moves: 0 swings (0 frames, at most 0 on one web), 1 fight (2 frames), 0 jumps");
  pi->set_active(false);
  play({hero_state_swing});
  EXPECT_EQ(moves(), "hero moves: 0 swings (0 frames, at most 0 on one web), 1 fight (2 frames), 0 jumps") << "an inactive controller";
}

// A controller whose two web lines the test holds out or lets go.
class webbed_interface : public player_interface {
 public:
  web_line* get_web(int32_t hand) const override { return hand == 0 || hand == 1 ? &lines[hand] : nullptr; }
  mutable web_line lines[2];
};

// The longest hold on one web counts the frames in a row one hand's web
// held him in the swing state: a web taken over from the other hand starts
// its own run, both webs out count for each, and a frame out of the swing
// (a jump between webs, or a pole swing) ends every run.
TEST_F(DemoPadScript, TheLongestHoldOnOneWebIsCountedInARow) {
  entity* const plain_hero = w->hero;
  auto* hero = new entity(string_hash("HERO_WEBBED"), entity_base::flag_visible);
  w->entity_list.add(hero);
  w->hero = hero;
  interface_table_get_or_create(hero, interface_type_player,
                                [] { return static_cast<generic_interface*>(new webbed_interface()); });
  auto* webbed = static_cast<webbed_interface*>(player_interface_of(hero));
  ASSERT_NE(webbed, nullptr);
  webbed->set_active(true);
  pi = webbed;
  struct frame_case {
    int32_t state;
    bool web0, web1;
  };
  const frame_case frames[] = {
      {hero_state_swing, true, false},  {hero_state_swing, true, false},  {hero_state_swing, true, false},
      {hero_state_swing, true, true},   {hero_state_swing, true, true},   {hero_state_swing, false, true},
      {hero_state_swing, false, true},  {hero_state_swing, false, true},  {hero_state_swing, false, true},
      {hero_state_jump, false, true},   {hero_state_swing, false, true},  {hero_state_pole_swinging, true, true},
  };
  for (const frame_case& f : frames) {
    webbed->lines[0].set_swing_active(f.web0);
    webbed->lines[1].set_swing_active(f.web1);
    pi->state_id = f.state;
    demo_pad_script_step(w);
  }
  EXPECT_EQ(demo_pad_tally_get().longest_web_run, 6u) << "web 1 from the fourth frame to the ninth";
  EXPECT_EQ(moves(), "hero moves: 3 swings (11 frames, at most 6 on one web), 0 fights (0 frames), 1 jump");
  w->hero = plain_hero;
}

std::vector<uint16_t> handed;
void record_frame(const pad_script_frame& f) { handed.push_back(f.buttons); }

// The game stands paused with the pause menu open: each rendered frame hands
// the pad the script's next frame, though no controller frame runs, and the
// controller frames after the pause read on from where it left off. A time
// dilation's pause is no player's: the pad waits through it with the
// controller. Past the script's end nothing more is handed.
TEST_F(DemoPadScript, ThePadGoesOnThroughThePauseMenu) {
  ASSERT_NE(g_game, nullptr);
  std::vector<pad_script_frame> frames(6, pad_script_frame{});
  for (uint16_t i = 0; i < frames.size(); ++i) frames[i].buttons = static_cast<uint16_t>(100 + i);
  handed.clear();
  demo_pad_script_set(frames, &record_frame);
  demo_pad_script_paused_step();  // not paused: the controller's to hand
  play({hero_state_standing});
  g_game->paused = true;
  demo_pad_script_paused_step();
  demo_pad_script_paused_step();
  g_game->paused_by_dilation = true;
  demo_pad_script_paused_step();
  g_game->paused_by_dilation = false;
  g_game->paused = false;
  play({hero_state_standing});
  g_game->paused = true;
  demo_pad_script_paused_step();
  demo_pad_script_paused_step();
  g_game->paused = false;
  EXPECT_EQ(handed, (std::vector<uint16_t>{101, 102, 103, 104, 105})) << "frame 0 is the first controller frame's";
  EXPECT_EQ(demo_pad_tally_get().frames, 2u);
}

}  // namespace
