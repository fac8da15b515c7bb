#include "app/world_frame/toa_link.h"

#include <gtest/gtest.h>

#include "hero/player_interface/controls/game_control_test_support.h"
#include "world/missions/cutscenes/toa_cutscene.h"

namespace {

// The link's answers in the missions' game table, as the mission link
// installs them.
struct installed {
  static mission_game_services answers() {
    mission_game_services s = mission_game();
    toa_game_answers(s);
    return s;
  }
  scoped_install<mission_game_services> table{mission_game, answers()};
};

// A prompt's button is down when either device reads it past half way, in
// either direction; without an input manager nothing is down.
TEST(ToaLink, AControlIsDownFromTheKeyboardOrThePad) {
  installed link;
  EXPECT_FALSE(mission_game().control_down(13));
  scripted_input input;
  struct row {
    float keyboard, pad;
    bool down;
  } rows[] = {{0.0f, 0.0f, false}, {1.0f, 0.0f, true}, {0.0f, 1.0f, true},
              {0.0f, 0.4f, false}, {0.0f, -1.0f, true}};
  for (const row& r : rows) {
    input.keyboard->levels[13] = r.keyboard;
    input.pad->levels[13] = r.pad;
    EXPECT_EQ(mission_game().control_down(13), r.down) << r.keyboard << " " << r.pad;
    EXPECT_FALSE(mission_game().control_down(14)) << "only the control pressed";
  }
}

TEST(ToaLink, AnEventWithoutAHeroGoesNowhere) {
  installed link;
  mission_game().raise_hero_event("CUT_SCENE_TOA_SUCCESS");
  mission_game().raise_hero_event(nullptr);
}

}  // namespace
