#include "world/missions/cutscenes/cut_scene_player.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "core/strings/string_hash.h"
#include "entity/model/services/game_state.h"
#include "fixtures/missions/cut_scene_writer.h"
#include "fixtures/packs/pack_writer.h"
#include "resources/handlers/resource_handler.h"
#include "resources/packs/pack_test_support.h"
#include "resources/packs/resource_context.h"
#include "world/missions/cutscenes/cut_scene.h"
#include "world/objects/city_shape/glass_house.h"

namespace {

namespace k = cut_scene_kit;
uint32_t h(const char* text) { return compute_string_hash(text); }

// The world the player reaches through its links: scene animations that run
// by the frame time unless held, entities by name hash, the hero's suit and
// freezes, skip presses, and a log of what the ui, the audio and the events
// were told.
struct fake_world {
  std::map<uint32_t, float> durations;  // scene animation (its hash stands for it) -> seconds
  struct instance {
    float duration = 0.0f;
    float at = 0.0f;
    bool held = false;
  };
  std::map<int32_t, instance> instances;
  int32_t next_instance = 1;
  std::map<uint32_t, uint32_t> entities;  // name hash -> handle
  uint32_t next_handle = 100;
  std::map<uint32_t, std::vector<float>> placed;  // handle -> last position
  std::vector<std::string> log;
  std::vector<std::string> events;
  bool black_suit = true;
  int32_t freezes = 0;
  bool skip = false;
  std::vector<uint32_t> pending_regions;
  // Answers called while the game state record's cut scene flag differed
  // from what the game's player would say at that moment.
  int record_misses = 0;
  static fake_world* current;
  static void check_record() {
    const bool playing = g_cut_scene_player != nullptr && g_cut_scene_player->is_playing();
    if (g_game_state.cut_scene_playing != playing) ++current->record_misses;
  }

  scoped_install<mission_game_services> player_links;
  fake_world() : player_links(mission_game, answers()) {
    current = this;
  }
  ~fake_world() { current = nullptr; }

  void advance(float dt) {
    for (auto& [id, in] : instances)
      if (!in.held) in.at += dt;
  }
  bool logged(const std::string& line) const { return std::find(log.begin(), log.end(), line) != log.end(); }

  static std::string f(float v) {
    char b[32];
    std::snprintf(b, sizeof b, "%g", static_cast<double>(v));
    return b;
  }
  // The scene animations: a record holding the duration.
  static void answer_scene_anims(mission_game_services& s) {
    s.find_scene_anim = [](uint32_t hash) -> void* {
      auto it = current->durations.find(hash);
      return it != current->durations.end() ? &it->second : nullptr;
    };
    s.scene_anim_duration = [](const void* a) { return *static_cast<const float*>(a); };
  }
  static mission_game_services answers() {
    mission_game_services s = mission_game();
    answer_scene_anims(s);
    s.anim_start = [](void* a, const char*) {
      const int32_t id = current->next_instance++;
      current->instances[id] = {*static_cast<float*>(a), 0.0f, false};
      return id;
    };
    s.anim_stop = [](int32_t id) { current->instances.erase(id); };
    s.anim_progress = [](int32_t id) {
      auto it = current->instances.find(id);
      if (it == current->instances.end()) return -1.0f;
      return it->second.duration > 0.0f ? it->second.at / it->second.duration : 1.0f;
    };
    s.anim_hold = [](int32_t id, bool held) { current->instances[id].held = held; };
    s.find_entity = [](uint32_t hash) {
      auto it = current->entities.find(hash);
      return it != current->entities.end() ? it->second : 0u;
    };
    s.entity_exists = [](uint32_t handle) {
      for (auto& [hash, e] : current->entities)
        if (e == handle) return true;
      return false;
    };
    s.create_entity = [](uint32_t template_hash, uint32_t id) {
      if (template_hash != h(k::actor_template)) return 0u;
      current->log.push_back("create");
      return current->entities[id] = current->next_handle++;
    };
    s.destroy_entity = [](uint32_t handle) {
      current->log.push_back("destroy");
      for (auto it = current->entities.begin(); it != current->entities.end(); ++it)
        if (it->second == handle) {
          current->entities.erase(it);
          break;
        }
    };
    s.prepare_actor = [](uint32_t handle, const float park[3], const cut_scene_actor_entry&, bool) {
      current->placed[handle] = {park[0], park[1], park[2]};
      return true;
    };
    s.restore_actor = [](uint32_t handle, const cut_scene_actor_entry& e, bool place) {
      if (place) current->placed[handle] = {e.position[0], e.position[1], e.position[2]};
      current->log.push_back(place ? "restore placed" : "restore");
    };
    s.raise_event = [](uint32_t target, uint32_t name, float t, uint32_t mask, const uint32_t*) {
      std::string who = target == 0 ? "hero" : "actor";
      std::string what = name == h(k::custom_event)    ? k::custom_event
                         : name == h(k::skipped_event) ? k::skipped_event
                                                       : std::to_string(name);
      current->events.push_back(what + "@" + f(t) + " on " + who + " mask " + std::to_string(mask));
    };
    s.hero_black_suit = [] { return current->black_suit; };
    s.hero_set_suit = [](float blend, bool black) {
      current->black_suit = black;
      current->log.push_back(std::string("suit ") + (black ? "black " : "red ") + f(blend));
    };
    s.hero_freeze = [](bool frozen) {
      check_record();
      current->freezes += frozen ? 1 : -1;
    };
    s.hero_release_freezes = [] {
      check_record();
      current->freezes = 0;
    };
    s.region_pending = [](uint32_t r) {
      auto& p = current->pending_regions;
      return std::find(p.begin(), p.end(), r) != p.end();
    };
    s.streamer_at_equilibrium = [] { return true; };
    s.skip_pressed = [](float) { return current->skip; };
    s.end_camera_take_view = [](const char* name) {
      check_record();
      current->log.push_back(std::string("end camera ") + name);
    };
    s.set_letterbox = [](float t, float amount) {
      check_record();
      current->log.push_back("letterbox " + f(t) + " " + f(amount));
    };
    s.set_hud_hidden = [](bool hidden) {
      check_record();
      current->log.push_back(hidden ? "hud hidden" : "hud shown");
    };
    s.black_screen_fade_in = [](float t, uint32_t) {
      check_record();
      current->log.push_back("black in " + f(t));
    };
    s.black_screen_fade_out = [](float t) {
      check_record();
      current->log.push_back("black out " + f(t));
    };
    s.audio_start = [](uint32_t, bool) { current->log.push_back("audio start"); };
    s.audio_stop = [] { current->log.push_back("audio stop"); };
    return s;
  }
};
fake_world* fake_world::current = nullptr;

// The kit's scenes loaded from a pack, played by a player of their own.
class CutScenePlayer : public ::testing::Test {
 protected:
  void SetUp() override {
    install_cut_scene_resource_handler();
    world.durations = {{h(k::anim_two_seconds), 2.0f}, {h(k::anim_three_seconds), 3.0f}};
    world.entities[h(k::existing_actor)] = 7;
    g_cut_scene_player = &player;
  }
  void TearDown() override {
    scope.reset();
    if (pack != nullptr && loaded) pack->slot.unload_step(nullptr);
    pack.reset();
    g_cut_scene_player = nullptr;
    resource_handler_table_reset();
  }
  cut_scene* load(const cut_scene_desc& d) {
    pack_writer w;
    w.add(d.name, cut_scene_type, cut_scene_image(d));
    pack = std::make_unique<pack_test::loaded_pack>(w);
    {
      resource_context_scope loading(&pack->slot);
      loaded = pack->slot.directory != nullptr && !pack->slot.load_step(nullptr);
    }
    scope = std::make_unique<resource_context_scope>(&pack->slot);
    return loaded ? cut_scene_find(d.name.c_str()) : nullptr;
  }
  // Frames of dt until the player is idle or the count runs out; the scene
  // time at the end of each frame is recorded.
  int run(float dt, int frames) {
    int n = 0;
    for (; n < frames && player.is_playing(); ++n) {
      world.advance(dt);
      player.frame_advance(dt);
    }
    return n;
  }
  void frames(float dt, int count) {
    for (int i = 0; i < count; ++i) {
      world.advance(dt);
      player.frame_advance(dt);
    }
  }

  scoped_game_state record{g_game_state};  // what the player writes goes with the test
  fake_world world;
  cut_scene_player player;
  std::unique_ptr<pack_test::loaded_pack> pack;
  std::unique_ptr<resource_context_scope> scope;
  bool loaded = false;
};

TEST_F(CutScenePlayer, FadesToBlackStartsTheFirstShotThenFadesBackIn) {
  cut_scene* scene = load(cut_scene_kit_scene());
  ASSERT_NE(scene, nullptr);
  ASSERT_TRUE(player.play(scene));
  EXPECT_TRUE(player.is_playing());
  EXPECT_EQ(player.fade_state, 1u);
  EXPECT_TRUE(world.logged("black in 0.5"));
  EXPECT_EQ(world.instances.size(), 0u) << "no shot before the screen is black";

  // The table: after each span of frames, the fade state and whether the
  // first shot's animation runs.
  struct step {
    int frames;
    uint32_t fade;
    bool shot;
  };
  const step steps[] = {{4, 1, false}, {2, 3, true}, {2, 3, true}, {5, 0, true}};
  for (const step& s : steps) {
    frames(0.1f, s.frames);
    EXPECT_EQ(player.fade_state, s.fade);
    EXPECT_EQ(!world.instances.empty(), s.shot);
  }
  EXPECT_TRUE(world.logged("black out 0.5"));
  EXPECT_EQ(world.freezes, 1);
  EXPECT_TRUE(world.logged("hud hidden"));
  EXPECT_TRUE(world.logged("letterbox 1.5 60"));
}

// The game state record says whether a cut scene plays at every moment the
// player's own answer could be read: after each frame, and inside the calls
// the player makes while its fades and flags change, through a scene with
// fades, a skipped one and one stopped without end fades.
TEST_F(CutScenePlayer, TheRecordSaysWhatThePlayerWouldAtEveryMoment) {
  struct row {
    const char* label;
    bool skip;
    bool stop_at_once;
  } rows[] = {{"faded", false, false}, {"skipped", true, false}, {"stopped", false, true}};
  cut_scene* scene = load(cut_scene_kit_scene());
  ASSERT_NE(scene, nullptr);
  for (const row& r : rows) {
    SCOPED_TRACE(r.label);
    world.record_misses = 0;
    EXPECT_FALSE(g_game_state.cut_scene_playing);
    ASSERT_TRUE(player.play(scene));
    EXPECT_TRUE(g_game_state.cut_scene_playing);
    int n = 0;
    for (; n < 400 && player.is_playing(); ++n) {
      world.skip = r.skip && n > 150;
      if (r.stop_at_once && n == 20) player.stop(scene);
      world.advance(0.05f);
      player.frame_advance(0.05f);
      EXPECT_EQ(g_game_state.cut_scene_playing, player.is_playing()) << "frame " << n;
    }
    EXPECT_LT(n, 400);
    EXPECT_FALSE(g_game_state.cut_scene_playing);
    EXPECT_EQ(world.record_misses, 0);
    world.skip = false;
  }
  // The flag held from outside counts once the player says so.
  player.playing = true;
  player.publish_playing();
  EXPECT_TRUE(g_game_state.cut_scene_playing);
  player.playing = false;
  player.publish_playing();
  EXPECT_FALSE(g_game_state.cut_scene_playing);
  // A player that is not the game's writes nothing.
  cut_scene_player other;
  other.playing = true;
  other.publish_playing();
  EXPECT_FALSE(g_game_state.cut_scene_playing);
}

TEST_F(CutScenePlayer, ALongFrameStepsTheFadeByATenthOfASecond) {
  cut_scene* scene = load(cut_scene_kit_scene());
  ASSERT_TRUE(player.play(scene));
  frames(1.0f, 4);
  EXPECT_EQ(player.fade_state, 1u) << "four long frames count 0.4 s of the 0.5 s fade";
  frames(1.0f, 2);
  EXPECT_EQ(player.fade_state, 3u);
}

TEST_F(CutScenePlayer, PlaysBothShotsThenFadesOutAndRestoresTheActors) {
  cut_scene* scene = load(cut_scene_kit_scene());
  ASSERT_TRUE(player.play(scene));
  EXPECT_TRUE(world.logged("create"));
  const uint32_t created = world.entities.at(h(k::created_actor));
  EXPECT_EQ(world.placed.at(7), (std::vector<float>{-999.0f, -999.0f, -999.0f}));
  EXPECT_EQ(world.placed.at(created), (std::vector<float>{-999.0f, -999.0f, -999.0f}));
  EXPECT_EQ(world.black_suit, true) << "the kit's scene keeps the suit";

  const int n = run(0.05f, 400);
  EXPECT_LT(n, 400);
  EXPECT_FALSE(player.is_playing());
  EXPECT_EQ(player.scene, nullptr);
  // The shots: 2 s + 3 s after the 0.5 s fade, then the 0.5 s + 0.5 s end fade.
  EXPECT_NEAR(n * 0.05f, 6.5f, 0.3f);
  EXPECT_TRUE(world.logged("destroy"));
  EXPECT_EQ(world.entities.count(h(k::created_actor)), 0u);
  EXPECT_EQ(world.placed.at(7), (std::vector<float>{1.0f, 2.0f, 3.0f}));
  EXPECT_TRUE(world.logged("restore placed"));
  EXPECT_TRUE(world.logged("hud shown"));
  EXPECT_TRUE(world.logged("letterbox 0.8 0"));
  EXPECT_EQ(world.freezes, 0);
  EXPECT_TRUE(world.instances.empty());
  EXPECT_EQ(scene->flags & cut_scene::flag_playing, 0u);
}

TEST_F(CutScenePlayer, FiresEachTimedEventOnceInItsWindow) {
  cut_scene* scene = load(cut_scene_kit_scene());
  world.black_suit = true;
  ASSERT_TRUE(player.play(scene));
  run(0.05f, 400);
  // The custom event at frame 30 on the existing actor, the vector one at
  // frame 45 on the created actor, the scene's own float one at frame 120
  // on the hero; "suit_change_red" at frame 0 is never inside a window.
  std::vector<std::string> expected = {
      std::string(k::custom_event) + "@1 on actor mask 4",
      std::to_string(h("KIT_LOOK_AT")) + "@1.5 on actor mask 1",
      std::string(k::skipped_event) + "@4 on hero mask 2",
  };
  EXPECT_EQ(world.events, expected);
}

TEST_F(CutScenePlayer, AFrameEndingExactlyOnTheEventFiresItOnce) {
  cut_scene_desc d = cut_scene_kit_toa_scene("exact", k::anim_two_seconds);
  d.flags = 0;
  d.start_fade = d.end_fade = {0.0f, 0.0f, 0.0f};
  d.own_events = {cut_scene_event_desc::integer(k::custom_event, 30, 1)};
  cut_scene* scene = load(d);
  ASSERT_TRUE(player.play(scene));
  // Frames of 0.25 s land on 1.0 s exactly.
  run(0.25f, 40);
  EXPECT_EQ(world.events, std::vector<std::string>{std::string(k::custom_event) + "@1 on hero mask 4"});
}

TEST_F(CutScenePlayer, SuitEventsChangeTheSuitOnlyFromTheOtherOne) {
  struct row {
    const char* event;
    bool black_before;
    bool black_after;
    bool changed;
  };
  const row rows[] = {
      {"suit_change_red", true, false, true},
      {"suit_change_red", false, false, false},
      {"suit_change_black", false, true, true},
      {"suit_change_black", true, true, false},
  };
  for (const row& r : rows) {
    SCOPED_TRACE(std::string(r.event) + (r.black_before ? " from black" : " from red"));
    cut_scene_desc d = cut_scene_kit_toa_scene(r.event, k::anim_two_seconds);
    d.flags = 0;
    d.start_fade = d.end_fade = {0.0f, 0.0f, 0.0f};
    d.own_events = {cut_scene_event_desc::real(r.event, 3, 0.25f)};
    cut_scene* scene = load(d);
    world.black_suit = r.black_before;
    world.log.clear();
    world.events.clear();
    ASSERT_TRUE(player.play(scene));
    run(0.05f, 100);
    EXPECT_EQ(world.black_suit, r.black_after);
    EXPECT_EQ(world.logged(std::string("suit ") + (r.black_after ? "black" : "red") + " 0.25"), r.changed);
    EXPECT_TRUE(world.events.empty()) << "a suit event raises nothing";
    TearDown();
    SetUp();
  }
}

// The kit's scene without its opening fade and with its first shot made the
// 3 s one, so that a skip at 2 s lands inside it.
cut_scene_desc skip_scene(bool whole) {
  cut_scene_desc d = cut_scene_kit_scene();
  if (!whole) d.flags &= ~0x1u;  // shot skips only: the first shot is skippable, the second is not
  d.start_fade = {0.0f, 0.0f, 0.0f};
  d.shots[0].scene_anim = k::anim_three_seconds;
  d.shots[1].scene_anim = k::anim_two_seconds;
  return d;
}

TEST_F(CutScenePlayer, SkipsAreHonouredOnlyAfterTwoSecondsOfTheShot) {
  cut_scene* scene = load(skip_scene(false));
  ASSERT_TRUE(player.play(scene));
  world.skip = true;
  // Frames of 1/16 s: the shot begins at the first, so the 33rd ends at
  // exactly 2 s of it, which is not yet past 2 s.
  frames(1.0f / 16, 33);
  EXPECT_EQ(player.shot_index, 0u) << "a skip within the first 2 s is ignored";
  frames(1.0f / 16, 1);
  EXPECT_EQ(player.shot_index, 1u) << "the shot skip moves on";
  EXPECT_EQ(world.events.size(), 2u) << "the skipped window to 3 s holds nothing";
  // The second shot is not skippable: it plays out, its event at 4 s too.
  const int n = run(1.0f / 16, 200);
  EXPECT_GE(n, 32);
  EXPECT_FALSE(player.is_playing());
  EXPECT_EQ(world.events.size(), 3u);
}

TEST_F(CutScenePlayer, AWholeSceneSkipStopsAndFiresOnlyTheFireWhenSkippedEvents) {
  cut_scene_desc d = skip_scene(true);
  d.own_events.push_back(cut_scene_event_desc::integer("KIT_NOT_WHEN_SKIPPED", 100, 1));
  cut_scene* scene = load(d);
  ASSERT_TRUE(player.play(scene));
  world.skip = true;
  frames(1.0f / 16, 34);
  EXPECT_EQ(player.flags & cut_scene_player::flag_playing, 0u) << "the skip stopped the scene";
  EXPECT_EQ(player.fade_state, 1u) << "into its end fade";
  world.skip = false;
  run(1.0f / 16, 100);
  EXPECT_FALSE(player.is_playing());
  // Frames 30 (1 s) and 45 (1.5 s) played; of the skipped window (2 s, 5 s]
  // only the frame-120 event, marked fire-when-skipped, fires.
  std::vector<std::string> expected = {
      std::string(k::custom_event) + "@1 on actor mask 4",
      std::to_string(h("KIT_LOOK_AT")) + "@1.5 on actor mask 1",
      std::string(k::skipped_event) + "@4 on hero mask 2",
  };
  EXPECT_EQ(world.events, expected);
  EXPECT_TRUE(world.logged("destroy"));
  EXPECT_TRUE(world.logged("restore placed"));
}

TEST_F(CutScenePlayer, LoopsPlayTheShotListAgainUnlessPlayOnce) {
  struct row {
    uint32_t flags;
    uint32_t loops;
    int starts;
  };
  const row rows[] = {{0, 3, 6}, {0x200, 3, 2}, {0, 1, 2}};
  for (const row& r : rows) {
    SCOPED_TRACE(r.flags);
    cut_scene_desc d = cut_scene_kit_scene();
    d.flags = r.flags;
    d.loop_count = r.loops;
    d.start_fade = d.end_fade = {0.0f, 0.0f, 0.0f};
    cut_scene* scene = load(d);
    const int32_t first = world.next_instance;
    ASSERT_TRUE(player.play(scene));
    run(0.1f, 1000);
    EXPECT_FALSE(player.is_playing());
    EXPECT_EQ(world.next_instance - first, r.starts);
    TearDown();
    SetUp();
  }
}

TEST_F(CutScenePlayer, RefusesScenesItCannotPlay) {
  cut_scene_desc d = cut_scene_kit_scene();
  d.loop_count = 0;
  cut_scene* scene = load(d);
  EXPECT_FALSE(player.play(scene));
  EXPECT_FALSE(player.play(nullptr));
  EXPECT_FALSE(player.is_playing());
  EXPECT_TRUE(world.log.empty());
}

TEST_F(CutScenePlayer, AShotWhoseRegionNeverLoadsStopsTheSceneAfterSixtySeconds) {
  cut_scene_desc d = cut_scene_kit_scene();
  d.start_fade = d.end_fade = {0.0f, 0.0f, 0.0f};
  cut_scene* scene = load(d);
  world.pending_regions = {h("kit_region")};
  ASSERT_TRUE(player.play(scene));
  frames(0.1f, 590);
  EXPECT_TRUE(player.is_playing());
  frames(0.1f, 20);
  EXPECT_FALSE(player.is_playing());
  EXPECT_EQ(player.scene, nullptr);
}

TEST_F(CutScenePlayer, StoppingWithoutEndFadesFinishesAtOnceAndHandsOverTheEndCamera) {
  cut_scene_desc d = cut_scene_kit_scene();
  d.start_fade = d.end_fade = {0.0f, 0.0f, 0.0f};
  d.end_camera = "kit_end_camera";
  cut_scene* scene = load(d);
  ASSERT_TRUE(player.play(scene));
  frames(0.1f, 3);
  player.stop(nullptr);
  EXPECT_FALSE(player.is_playing());
  EXPECT_EQ(player.scene, nullptr);
  EXPECT_TRUE(world.logged("end camera kit_end_camera"));
  EXPECT_TRUE(world.logged("audio stop"));
}

TEST_F(CutScenePlayer, TheCityBoundsAreOffWhileAScenePlays) {
  glass_house house;
  house.level = 1;
  g_glass_house = &house;
  cut_scene* scene = load(cut_scene_kit_scene());
  player.stop(nullptr);
  EXPECT_EQ(house.level, 1) << "stopping with no scene leaves the level";
  ASSERT_TRUE(player.play(scene));
  EXPECT_EQ(house.level, -1);
  run(0.1f, 200);
  EXPECT_FALSE(player.is_playing());
  EXPECT_EQ(house.level, 1);
  player.stop(nullptr);
  EXPECT_EQ(house.level, 1);
  g_glass_house = nullptr;
}

TEST_F(CutScenePlayer, UnloadingAPlayingSceneStopsItFirst) {
  cut_scene* scene = load(cut_scene_kit_scene());
  ASSERT_TRUE(player.play(scene));
  frames(0.1f, 8);
  scope.reset();
  pack->slot.unload_step(nullptr);
  loaded = false;
  EXPECT_EQ(player.scene, nullptr);
  EXPECT_TRUE(world.logged("destroy"));
}

TEST(CutScenePlayerTime, TimesConvertThroughOneSaturatingConversion) {
  EXPECT_EQ(cut_scene_time_units(1.0f), 100000);
  EXPECT_EQ(cut_scene_time_units(NAN), 0);
  EXPECT_EQ(cut_scene_time_units(1e9f), INT32_MAX);
  EXPECT_EQ(cut_scene_time_units(-1e9f), INT32_MIN);
}

}  // namespace
