#include "world/missions/cutscenes/toa_cutscene.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "common/call_log.h"
#include "core/strings/string_hash.h"
#include "fixtures/missions/cut_scene_writer.h"
#include "fixtures/packs/pack_writer.h"
#include "resources/handlers/resource_handler.h"
#include "resources/packs/pack_test_support.h"
#include "resources/packs/resource_context.h"
#include "world/missions/cutscenes/cut_scene.h"
#include "world/missions/cutscenes/cut_scene_player.h"
#include "world/missions/mission_manager_hooks.h"

namespace {

namespace k = cut_scene_kit;

// What the runner told the hero and the widget, in order,
// and which pad controls are down.
struct recording {
  std::vector<std::string> events;
  std::vector<std::string> widget;
  std::set<uint32_t> down;
  // These two mirror the widget's state and are answered back to the runner, which shows a prompt
  // or enters the no-prompt state only when the widget is not already there.
  bool prompt_shown = false;
  bool no_prompt = false;
  static recording* current;
};
recording* recording::current = nullptr;

mission_ui_services recording_ui() {
  // Starts from a copy of the current services, so whatever is not replaced below keeps its
  // behaviour.
  mission_ui_services s = mission_ui();
  s.has_prompt_widget = [] { return true; };
  s.widget_ready = [] { return true; };
  // Never showing means that the prompt stops being visible as soon as a stage has succeeded.
  s.widget_showing = [] { return false; };
  s.widget_shows_prompt = [] { return recording::current->prompt_shown; };
  s.widget_in_no_prompt_state = [] { return recording::current->no_prompt; };
  s.widget_show_prompt = [](uint32_t glyph) {
    recording::current->prompt_shown = true;
    recording::current->no_prompt = false;
    recording::current->widget.push_back("show " + std::to_string(glyph));
  };
  s.widget_no_prompt_state = [] {
    recording::current->prompt_shown = false;
    recording::current->no_prompt = true;
    recording::current->widget.push_back("no prompt");
  };
  // Not logged, because the runner hides the widget on every frame without a visible prompt and
  // would swamp the list.
  s.widget_hide = [] { recording::current->prompt_shown = recording::current->no_prompt = false; };
  s.widget_success = [] { recording::current->widget.push_back("success"); };
  return s;
}

mission_game_services recording_game() {
  mission_game_services s = mission_game();
  s.raise_hero_event = [](const char* name) {
    // The per-frame pair would drown the rest; it is checked on its own.
    const std::string n = name;
    if (n != "CUT_SCENE_TOA_BUTTON_SHOWN" && n != "CUT_SCENE_TOA_BUTTON_NOT_SHOWN") recording::current->events.push_back(n);
  };
  s.control_down = [](uint32_t id) { return recording::current->down.count(id) != 0; };
  return s;
}

// The events posted to the sound layer since the call log was last cleared.
std::vector<std::string> posted_sounds() {
  std::vector<std::string> out;
  for (const platform::call_record& r : platform::call_log_snapshot())
    if (r.call == "sound_post_event") out.push_back(r.args);
  return out;
}

// The kit's two scene animations, a record holding the duration, over the
// player's other links.
mission_game_services with_kit_anims(mission_game_services s) {
  s.find_scene_anim = [](uint32_t hash) -> void* {
    // The address of a duration serves as the animation handle. The floats are static because the
    // handle is read again later, by scene_anim_duration and anim_start.
    static float two = 2.0f, three = 3.0f;
    if (hash == compute_string_hash(k::anim_two_seconds)) return &two;
    if (hash == compute_string_hash(k::anim_three_seconds)) return &three;
    return nullptr;
  };
  s.scene_anim_duration = [](const void* a) { return *static_cast<const float*>(a); };
  return s;
}

// The player's shot animations: each runs by the frame time unless held.
struct shot_anims {
  struct instance {
    float duration = 0.0f, at = 0.0f;
    bool held = false;
  };
  std::map<int32_t, instance> running;
  int32_t next = 1;
  static shot_anims* current;
  void advance(float dt) {
    for (auto& [id, in] : running)
      if (!in.held) in.at = std::min(in.at + dt, in.duration);
  }
  static mission_game_services links() {
    mission_game_services s = mission_game();
    s.anim_start = [](void* a, const char*) {
      current->running[current->next] = {*static_cast<float*>(a), 0.0f, false};
      // Ids start at 1, so a started animation passes the runner's anim_instance >= 0 test before
      // a hold.
      return current->next++;
    };
    s.anim_stop = [](int32_t id) { current->running.erase(id); };
    s.anim_progress = [](int32_t id) {
      auto it = current->running.find(id);
      // An animation that was stopped or never started answers -1, apart from the 0 to 1 of a
      // running one.
      return it == current->running.end() ? -1.0f : it->second.at / it->second.duration;
    };
    s.anim_hold = [](int32_t id, bool held) { current->running[id].held = held; };
    return s;
  }
};
shot_anims* shot_anims::current = nullptr;

// One press: the stage whose main scene plays, the scene clock, the button.
struct press {
  int32_t stage;
  // Seconds on the clock of the stage's main scene, not of the whole chain.
  float at;
  int32_t button;
};

// The kit's TOA scenes loaded (stages 3 s, alternatives 2 s), a player the
// test moves along as the scene plays, and the recording stand-ins.
class ToaChain : public ::testing::Test {
 protected:
  void SetUp() override {
    recording::current = &rec;
    platform::call_log_clear();
    shot_anims::current = &anims_running;
    // The handler has to be in place before the pack's load step, which creates the scenes.
    install_cut_scene_resource_handler();
    pack_writer w;
    for (const cut_scene_kit_resource& r : cut_scene_kit_resources()) w.add(r.name, r.type, r.bytes);
    // An extra 3 s scene that prompts until its end, used by the test of the held animation.
    cut_scene_desc to_end = cut_scene_kit_toa_scene("toa_to_end", k::anim_three_seconds);
    to_end.prompt_to_end = 1;
    w.add("toa_to_end", cut_scene_type, cut_scene_image(to_end));
    pack = std::make_unique<pack_test::loaded_pack>(w);
    {
      resource_context_scope loading(&pack->slot);
      loaded = pack->slot.directory != nullptr && !pack->slot.load_step(nullptr);
    }
    // Stays open for the whole test so that the runner's lookups by name find the pack's scenes.
    scope = std::make_unique<resource_context_scope>(&pack->slot);
    g_cut_scene_player = &player;
  }
  void TearDown() override {
    toa_cutscene::instance()->reset();
    g_cut_scene_player = nullptr;
    scope.reset();
    if (loaded) pack->slot.unload_step(nullptr);
    pack.reset();
    resource_handler_table_reset();
    recording::current = nullptr;
    shot_anims::current = nullptr;
  }

  // One frame of the player: its animations run, then its step.
  void step(float dt) {
    anims_running.advance(dt);
    player.frame_advance(dt);
  }

  // Frames at 1/30 s until the chain stops running (at most 30 s): the
  // player plays the scene and stops at its end; a press at a scene time
  // holds its button down for one frame.
  void run(const std::vector<press>& presses) {
    toa_cutscene* t = toa_cutscene::instance();
    const float dt = 1.0f / 30.0f;
    const cut_scene* shown = nullptr;
    for (int frame = 0; frame < 900 && t->is_running(); ++frame) {
      if (t->scene != shown) {
        shown = t->scene;
        played.push_back(shown->name.c_str());
      }
      step(dt);
      // Emptied every frame, so a press lasts one frame and the same button can go down anew
      // later.
      rec.down.clear();
      for (const press& p : presses)
        if (p.stage == t->stage && t->scene_index == 2 * t->stage && std::abs(player.scene_time() - p.at) < dt / 2)
          rec.down.insert(toa_cutscene::button_control_id(p.button));
      t->update(dt);
    }
  }

  recording rec;
  scoped_install<mission_ui_services> ui{mission_ui, recording_ui()};
  scoped_install<mission_game_services> game{mission_game, recording_game()};
  shot_anims anims_running;
  // Members are built in order, and links copies the services installed at that moment. Declared
  // after game, it keeps the recording of events and the pad; declared before, it would be
  // replaced by a set without the animation links.
  scoped_install<mission_game_services> player_links{mission_game, with_kit_anims(shot_anims::links())};
  cut_scene_player player;
  std::unique_ptr<pack_test::loaded_pack> pack;
  std::unique_ptr<resource_context_scope> scope;
  bool loaded = false;
  std::vector<std::string> played;
};

// Stage by stage, main scene then alternative: indices 0 and 1 are stage 0, 2 and 3 are stage 1.
const std::vector<std::string> two_stages = {k::toa_scenes[0], k::toa_scenes[1], k::toa_scenes[2], k::toa_scenes[3]};

// Each stage's window opens 2 s before its 3 s scene ends and closes 1 s
// before: presses at 1.5 s of the scene fall inside it.
TEST_F(ToaChain, SuccessWrongButtonAndMissedWindow) {
  ASSERT_TRUE(loaded);
  struct chain_case {
    const char* what;
    // As given to start, before clamping: {1, 5} with two buttons runs as {1, 1}, and {-3} for two
    // stages runs as {0, 0}.
    std::vector<float> counts, buttons;
    std::vector<press> presses;
    // A failed stage adds its alternative to the list: a wrong button in stage 1 plays scenes 0, 2
    // and 3.
    std::vector<std::string> played;
    std::vector<std::string> events;
    // TOA_START is expected only for stages with prompts; a stage without any posts TOA_SUCCESS
    // alone.
    std::vector<std::string> sounds;
  } cases[] = {
      {"both stages pressed in time, the second's two prompts of one button twice",
       {1, 2},
       {0, 5, 5},
       {{0, 1.5f, 0}, {1, 1.4f, 5}, {1, 1.6f, 5}},
       {k::toa_scenes[0], k::toa_scenes[2]},
       {"CUT_SCENE_TOA_BEGIN", "CUT_SCENE_TOA_HIT_BUTTON_SUCCESS", "CUT_SCENE_TOA_HIT_BUTTON_SUCCESS",
        "CUT_SCENE_TOA_SUCCESS"},
       {"TOA_START", "TOA_SUCCESS", "TOA_START", "TOA_SUCCESS"}},
      {"a wrong button in the second stage",
       {1, 1},
       {0, 5},
       {{0, 1.5f, 0}, {1, 1.5f, 2}},
       {k::toa_scenes[0], k::toa_scenes[2], k::toa_scenes[3]},
       {"CUT_SCENE_TOA_BEGIN", "CUT_SCENE_TOA_HIT_BUTTON_SUCCESS", "CUT_SCENE_TOA_FAILURE"},
       {"TOA_START", "TOA_SUCCESS", "TOA_START", "TOA_FAILURE"}},
      {"the first stage's window missed",
       {1, 1},
       {0, 5},
       {},
       {k::toa_scenes[0], k::toa_scenes[1]},
       {"CUT_SCENE_TOA_BEGIN", "CUT_SCENE_TOA_FAILURE"},
       {"TOA_START", "TOA_FAILURE"}},
      {"pressed after the window closed",
       {1, 1},
       {0, 5},
       {{0, 2.5f, 0}},
       {k::toa_scenes[0], k::toa_scenes[1]},
       {"CUT_SCENE_TOA_BEGIN", "CUT_SCENE_TOA_FAILURE"},
       {"TOA_START", "TOA_FAILURE"}},
      {"a stage without prompts succeeds when its window opens",
       {0, 1},
       {5},
       {{1, 1.5f, 5}},
       {k::toa_scenes[0], k::toa_scenes[2]},
       {"CUT_SCENE_TOA_BEGIN", "CUT_SCENE_TOA_HIT_BUTTON_SUCCESS", "CUT_SCENE_TOA_HIT_BUTTON_SUCCESS",
        "CUT_SCENE_TOA_SUCCESS"},
       {"TOA_SUCCESS", "TOA_START", "TOA_SUCCESS"}},
      {"counts past the buttons given prompt only for the buttons there are",
       {1, 5},
       {0, 5},
       {{0, 1.5f, 0}, {1, 1.5f, 5}},
       {k::toa_scenes[0], k::toa_scenes[2]},
       {"CUT_SCENE_TOA_BEGIN", "CUT_SCENE_TOA_HIT_BUTTON_SUCCESS", "CUT_SCENE_TOA_HIT_BUTTON_SUCCESS",
        "CUT_SCENE_TOA_SUCCESS"},
       {"TOA_START", "TOA_SUCCESS", "TOA_START", "TOA_SUCCESS"}},
      {"negative and missing counts are none",
       {-3},
       {},
       {},
       {k::toa_scenes[0], k::toa_scenes[2]},
       {"CUT_SCENE_TOA_BEGIN", "CUT_SCENE_TOA_HIT_BUTTON_SUCCESS", "CUT_SCENE_TOA_HIT_BUTTON_SUCCESS",
        "CUT_SCENE_TOA_SUCCESS"},
       {"TOA_SUCCESS", "TOA_SUCCESS"}},
  };
  for (const chain_case& c : cases) {
    SCOPED_TRACE(c.what);
    // Assigned in place, so recording::current still points at it. The sound log and the scene
    // list are emptied too, as each case is compared with complete lists.
    rec = recording{};
    platform::call_log_clear();
    played.clear();
    toa_cutscene* t = toa_cutscene::instance();
    ASSERT_TRUE(t->start(two_stages, c.counts, c.buttons, {-2.0f, -2.0f}, {-1.0f, -1.0f}, true));
    EXPECT_TRUE(t->is_running());
    run(c.presses);
    EXPECT_FALSE(t->is_running());
    EXPECT_EQ(played, c.played);
    EXPECT_EQ(rec.events, c.events);
    EXPECT_EQ(posted_sounds(), c.sounds);
    t->reset();
  }
}

// Two different buttons pressed in one frame clear two prompts; pressing
// again the button just cleared is not a wrong one.
TEST_F(ToaChain, TwoButtonsInOneFrameAndTheLastButtonAgain) {
  ASSERT_TRUE(loaded);
  struct press_case {
    const char* what;
    std::vector<press> presses;
  } cases[] = {
      {"both in one frame", {{0, 1.4f, 0}, {0, 1.4f, 1}}},
      {"the first again before the second", {{0, 1.4f, 0}, {0, 1.5f, 0}, {0, 1.6f, 1}}},
  };
  for (const press_case& c : cases) {
    SCOPED_TRACE(c.what);
    rec = recording{};
    platform::call_log_clear();
    played.clear();
    toa_cutscene* t = toa_cutscene::instance();
    ASSERT_TRUE(t->start({k::toa_scenes[0], k::toa_scenes[1]}, {2}, {0, 1}, {-2.0f}, {-1.0f}, false));
    run(c.presses);
    EXPECT_EQ(played, (std::vector<std::string>{k::toa_scenes[0]}));
    EXPECT_EQ(rec.events.back(), "CUT_SCENE_TOA_SUCCESS");
    // The same list for both cases: clearing button 0 shows the second prompt at once, and
    // pressing button 0 again adds nothing. In the first case that prompt is shown and then
    // cleared within one update.
    EXPECT_EQ(rec.widget, (std::vector<std::string>{"show 0", "show 1", "success"}));
    t->reset();
  }
}

// Once one prompt is left, any other button than it and the one just
// pressed fails the stage.
TEST_F(ToaChain, AnotherButtonAfterADoublePressFails) {
  ASSERT_TRUE(loaded);
  toa_cutscene* t = toa_cutscene::instance();
  ASSERT_TRUE(t->start({k::toa_scenes[0], k::toa_scenes[1]}, {3}, {0, 1, 2}, {-2.0f}, {-1.0f}, false));
  // Both presses land in one update: the loop clears 0 and 1 and now expects 2, with 1 as the last
  // pressed. Button 0 still reads as pressed in that frame, so the wrong-button check that follows
  // fails the stage.
  run({{0, 1.4f, 0}, {0, 1.4f, 1}});
  EXPECT_EQ(played, (std::vector<std::string>{k::toa_scenes[0], k::toa_scenes[1]}))
      << "button 0 is neither the expected 2 nor the last pressed 1";
  EXPECT_EQ(rec.events.back(), "CUT_SCENE_TOA_FAILURE");
}

TEST_F(ToaChain, TheFadesAndTheLetterboxFlagsOfEachScene) {
  ASSERT_TRUE(loaded);
  toa_cutscene* t = toa_cutscene::instance();
  // No prompts, so each stage succeeds when its window opens and the test needs no presses.
  ASSERT_TRUE(t->start(two_stages, {0, 0}, {}, {-2.0f, -2.0f}, {-1.0f, -1.0f}, true));
  const cut_scene* first = t->scene;
  EXPECT_NE(first->flags & cut_scene::flag_no_fades, 0u) << "a stage before the last plays without fades";
  EXPECT_EQ(first->flags & cut_scene::flag_hide_hud, 0u);
  EXPECT_EQ(t->player_flags, toa_cutscene::player_keep_letterbox);
  EXPECT_EQ(player.scene, first);
  EXPECT_EQ(player.flags & toa_cutscene::player_keep_letterbox, toa_cutscene::player_keep_letterbox)
      << "the player took the chain's letterbox flags";
  // Stops at the first change of scene, which comes when the 3 s scene ends; 300 frames are 10 s,
  // so a stuck chain fails the assertion below instead of looping on.
  for (int i = 0; i < 300 && t->is_running() && t->scene == first; ++i) {
    step(1.0f / 30);
    t->update(1.0f / 30);
  }
  ASSERT_NE(t->scene, first);
  EXPECT_EQ(t->scene_index, 2);
  EXPECT_EQ(t->scene->flags & cut_scene::flag_no_fades, 0u) << "the last stage keeps its fades with end fades on";
  // Stage 1 is the last of two, so the flag that was set for stage 0 is dropped and replaced.
  EXPECT_EQ(t->player_flags, toa_cutscene::player_no_first_letterbox);
}

TEST_F(ToaChain, AMissingSceneStopsTheChain) {
  ASSERT_TRUE(loaded);
  toa_cutscene* t = toa_cutscene::instance();
  EXPECT_FALSE(t->start({"no_such_scene", k::toa_scenes[1]}, {1}, {0}, {-2.0f}, {-1.0f}, false));
  EXPECT_FALSE(t->is_running());
  // A missing alternative ends the chain when the failed stage's scene is over.
  ASSERT_TRUE(t->start({k::toa_scenes[0], "no_such_scene"}, {1}, {0}, {-2.0f}, {-1.0f}, false));
  // With no presses the stage fails when its window closes, at 2 s, but the scene plays on to its
  // end. Only then is the alternative looked up, and the chain stops without raising an outcome.
  run({});
  EXPECT_FALSE(t->is_running());
  EXPECT_EQ(std::count(rec.events.begin(), rec.events.end(), "CUT_SCENE_TOA_FAILURE"), 0);
}

// A scene that prompts until its end is not failed by its window: a miss
// holds its animation, and the prompt pressed then still succeeds.
TEST_F(ToaChain, APromptToTheEndHoldsTheSceneInsteadOfFailing) {
  ASSERT_TRUE(loaded);
  toa_cutscene* t = toa_cutscene::instance();
  // The window end of -1 has no effect in this scene: at 2 s a normal stage would fail, here the
  // miss comes only with less than 0.1 s left.
  ASSERT_TRUE(t->start({"toa_to_end", k::toa_scenes[1]}, {1}, {4}, {-2.0f}, {-1.0f}, false));
  const float dt = 1.0f / 30;
  int frames = 0;
  // The held animation keeps the scene's clock where it is.
  for (; frames < 300 && !t->animation_held; ++frames) {
    step(dt);
    t->update(dt);
  }
  ASSERT_EQ(t->animation_held, 1u);
  EXPECT_EQ(t->failed, 0u);
  EXPECT_GE(player.scene_time(), 2.9f) << "held once less than 0.1 s is left";
  const float held_at = player.scene_time();
  // Only the player is stepped. Ten frames are a third of a second, more than the scene had left,
  // so without the hold it would have ended.
  for (int i = 0; i < 10; ++i) step(dt);
  EXPECT_EQ(player.scene_time(), held_at) << "the held animation keeps the scene where it is";
  // TOA_START is absent as well, because a prompt_to_end scene puts the widget in its no-prompt
  // state instead of showing a prompt.
  EXPECT_TRUE(posted_sounds().empty()) << "no failure stinger";
  rec.down = {toa_cutscene::button_control_id(4)};
  t->update(dt);
  rec.down.clear();
  // The player has not moved since the press, so the scene has not ended and the success flag is
  // still set when it is checked below.
  t->update(dt);
  EXPECT_EQ(t->animation_held, 0u) << "the success releases the hold";
  EXPECT_EQ(t->stage_succeeded, 1u);
  // Under 0.1 s of the scene is left, about three frames, so 30 leave ample room for the end and
  // the report on the frame after.
  for (int i = 0; i < 30 && t->is_running(); ++i) {
    step(dt);
    t->update(dt);
  }
  EXPECT_FALSE(t->is_running());
  EXPECT_EQ(rec.events.back(), "CUT_SCENE_TOA_SUCCESS");
}

TEST(ToaButtons, ButtonsMapToControlsAndControlsToGlyphs) {
  // The round trip holds for all 16 numbers, including button 8, whose control id 1 is also the
  // fallback for unknown buttons.
  for (int32_t b = 0; b < 16; ++b) EXPECT_EQ(toa_cutscene::control_glyph(toa_cutscene::button_control_id(b)), uint32_t(b));
  struct button_case {
    int32_t button;
    uint32_t id;
  } buttons[] = {{0, 13}, {3, 15}, {6, 20}, {8, 1}, {15, 6}, {16, 1}, {-1, 1}};
  for (const button_case& c : buttons) EXPECT_EQ(toa_cutscene::button_control_id(c.button), c.id) << c.button;
  struct glyph_case {
    uint32_t id, glyph;
  } glyphs[] = {{13, 0}, {19, 7}, {1, 8}, {7, 8}, {0, 8}, {24, 8}};
  for (const glyph_case& c : glyphs) EXPECT_EQ(toa_cutscene::control_glyph(c.id), c.glyph) << c.id;
}

}  // namespace
