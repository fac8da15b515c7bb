// The core's pending animation sound: asked while the actor plays one
// state, it is posted by the core's frame only once the animation has moved
// on to another state, never in the frame that asked for it and never while
// a cut scene plays.

#include <gtest/gtest.h>

#include <optional>

#include "ai/combat/hits/attack_hit_test_support.h"
#include "ai/framework/actor_core/ai_core.h"
#include "audio/game_sound_objects.h"
#include "entity/model/services/game_state.h"
#include "interfaces/sound/sound_interface.h"

namespace {

using namespace attack_test;

// The record's cut scene flag, put back by each test's own scope.
bool& g_cut_scene = g_game_state.cut_scene_playing;

uint32_t grunts_posted() {
  uint32_t n = 0;
  for (const sound_object_call& c : sound_object_calls())
    if (c.kind == sound_object_call::post && c.name == h("grunt")) ++n;
  return n;
}

class PendingSound : public fixture {
 protected:
  void SetUp() override {
    fixture::SetUp();
    game.emplace(g_game_state);
    g_cut_scene = false;
    combat_kit_options o;
    o.combo_and_sound = true;
    r = std::make_unique<rig>(std::vector<hero_als_state>{attack_anim("First", 2.0f, {}, {}),
                                                          attack_anim("Second", 2.0f, {}, {})},
                              o);
    ASSERT_TRUE(r->ok());
    r->play("First");
    r->kit->frame();
    r->kit->frame();
    sound_object_calls_clear();
  }
  void TearDown() override {
    r.reset();
    game.reset();
    fixture::TearDown();
  }
  ai_core* core() { return r->attacker()->ai; }
  // One frame of the fighters' animation, then of fighter 0's core.
  void frame() {
    r->kit->frame();
    core()->frame_advance(1.0f / 30.0f);
  }

  std::unique_ptr<rig> r;
  std::optional<scoped_game_state> game;
};

TEST_F(PendingSound, IsPostedOnceTheAnimationHasMovedOnAndNotDuringACutScene) {
  core()->set_pending_sound(h("grunt"));
  core()->frame_advance(1.0f / 30.0f);
  EXPECT_EQ(grunts_posted(), 0u) << "the frame that asked";
  frame();
  EXPECT_EQ(grunts_posted(), 0u) << "still in the state it was asked in";

  g_cut_scene = true;
  r->play("Second");
  frame();
  EXPECT_EQ(grunts_posted(), 0u) << "held back while a cut scene plays";

  g_cut_scene = false;
  r->play("First");
  frame();
  r->play("Second");
  frame();
  EXPECT_EQ(grunts_posted(), 1u);
  EXPECT_EQ(core()->pending_sound, 0u);
  r->play("First");
  frame();
  EXPECT_EQ(grunts_posted(), 1u) << "posted once";
}

}  // namespace
