/*
 * Runs the cut-scene natives against scenes loaded from a pack built in memory, with a player
 * owned by the fixture. A test pushes arguments on a script test thread and calls the native:
 * false means the script keeps waiting, true means the answer is on the stack. Waits are driven by
 * calling the native again on the same thread and advancing the player between calls. The TOA
 * runner and the thread-end hooks are shared by the whole process, so tests that use them must
 * leave them reset.
 */
#include "natives/missions/cut_scene_natives.h"

#include <gtest/gtest.h>

#include <map>
#include <memory>
#include <string>
#include <vector>

#include "core/strings/string_hash.h"
#include "natives/ai/ai_locomotion_natives.h"
#include "fixtures/missions/cut_scene_writer.h"
#include "fixtures/packs/pack_writer.h"
#include "natives/missions/script/game_natives.h"
#include "resources/handlers/resource_handler.h"
#include "resources/packs/pack_test_support.h"
#include "resources/packs/resource_context.h"
#include "script/library/script_native_test_support.h"
#include "world/missions/cutscenes/cut_scene.h"
#include "world/missions/cutscenes/cut_scene_player.h"
#include "world/missions/cutscenes/toa_cutscene.h"
#include "script/vm/instances/script_ref_table.h"
#include "script/vm/interpreter/vm_thread.h"
#include "world/missions/mission_manager_hooks.h"

namespace {

namespace k = cut_scene_kit;
// Pushed below the arguments; still being there after the call shows that the native popped only
// its own words.
constexpr uint32_t marker = 0x5A5A5A5A;

// Makes the native without an owning library class; a name that isn't in the list gives null.
std::unique_ptr<script_library_function> make_native(const char* name) {
  for (const script_core_native& native : cut_scene_natives())
    if (std::string(native.name) == name) return std::unique_ptr<script_library_function>(native.make(nullptr));
  return nullptr;
}

// The same narrowing cast the create native uses for its answer, so a pushed word and an expected
// one compare equal for the same scene.
uint32_t word_of(const void* p) { return static_cast<uint32_t>(reinterpret_cast<uintptr_t>(p)); }

// At namespace scope because the service below is a lambda without captures. The two waits draw
// the line differently: wait_play treats anything under 1.0 as dead, the TOA wait only 0 or less,
// so 0.5 stops the first but not the second.
float hero_hit_points = 100.0f;

// The kit's scenes loaded from a pack, with scene animations of their own
// lengths, and a player of the test's own.
class CutSceneNatives : public ::testing::Test {
 protected:
  void SetUp() override {
    install_cut_scene_resource_handler();
    pack_writer w;
    for (const cut_scene_kit_resource& r : cut_scene_kit_resources()) w.add(r.name, r.type, r.bytes);
    pack = std::make_unique<pack_test::loaded_pack>(w);
    {
      // This context lasts only for loading. A load_step that answers false has nothing left to
      // do, which counts as loaded.
      resource_context_scope loading(&pack->slot);
      loaded = pack->slot.directory != nullptr && !pack->slot.load_step(nullptr);
    }
    // Stays open through the test, so that scenes are found by name in this pack without an owner
    // on the thread.
    scope = std::make_unique<resource_context_scope>(&pack->slot);
    g_cut_scene_player = &player;
    hero_hit_points = 100.0f;
  }
  void TearDown() override {
    // The context refers to the pack's slot, so it closes before the pack is unloaded and freed.
    scope.reset();
    // Skipped when a test has already unloaded the pack itself.
    if (loaded) pack->slot.unload_step(nullptr);
    pack.reset();
    g_cut_scene_player = nullptr;
    resource_handler_table_reset();
  }
  static mission_game_services game() {
    // Starts from the services in place and swaps only the hit points, leaving the others as they
    // were.
    mission_game_services s = mission_game();
    s.hero_hit_points = [](float* out) {
      *out = hero_hit_points;
      return true;
    };
    return s;
  }
  cut_scene* scene() const { return cut_scene_find(k::scene); }

  scoped_install<mission_game_services> hero{mission_game, game()};
  cut_scene_player player;
  std::unique_ptr<pack_test::loaded_pack> pack;
  // Declared after the pack, so that it is also destroyed before it.
  std::unique_ptr<resource_context_scope> scope;
  bool loaded = false;
};

TEST_F(CutSceneNatives, CreateAnswersTheLoadedSceneByNameOrZero) {
  ASSERT_TRUE(loaded);
  for (const char* name : {"slf__create_cut_scene__str__t", "slf__create_preregistered_cut_scene__str__t"}) {
    auto native = make_native(name);
    ASSERT_NE(native, nullptr) << name;
    native_test_thread t;
    t.word(marker).str(k::scene);
    ASSERT_TRUE(t.call(native.get()));
    EXPECT_EQ(t.words(), (std::vector<uint32_t>{marker, word_of(scene())})) << name;
    // An unknown name must still push a word, 0, rather than leave the script without an answer.
    native_test_thread missing;
    missing.word(marker).str("no_such_scene");
    ASSERT_TRUE(missing.call(native.get()));
    EXPECT_EQ(missing.words(), (std::vector<uint32_t>{marker, 0u})) << name;
  }
}

TEST_F(CutSceneNatives, TheWaitPlaysTheSceneAndEndsWhenItHasPlayed) {
  auto wait = make_native("slf__wait_play__cut_scene__t");
  auto playing = make_native("slf__is_cut_scene_playing__t");
  ASSERT_TRUE(loaded);
  native_test_thread t;
  t.word(marker).word(word_of(scene()));
  EXPECT_FALSE(t.call(wait.get())) << "the first call starts the scene and waits";
  EXPECT_EQ(player.scene, scene());
  native_test_thread ask;
  ASSERT_TRUE(ask.call(playing.get()));
  EXPECT_EQ(ask.nums(), std::vector<float>{1.0f});
  int calls = 0;
  // The thread is reused so that these calls count as resumed ones, which only ask whether the
  // player is still busy. The cap of 200 steps, 20 seconds of scene time, turns a wait that never
  // ends into a failure instead of a hang.
  while (!t.call(wait.get()) && calls < 200) {
    player.frame_advance(0.1f);
    ++calls;
  }
  EXPECT_LT(calls, 200);
  EXPECT_FALSE(player.is_playing());
  // A scene played to its end answers 0.0, just like one that never started.
  EXPECT_EQ(t.words(), (std::vector<uint32_t>{marker, float_word(0.0f)}));
}

TEST_F(CutSceneNatives, TheWaitEndsAtOnceWithoutStartingAScene) {
  auto wait = make_native("slf__wait_play__cut_scene__t");
  ASSERT_TRUE(loaded);
  cut_scene* other = cut_scene_find(k::toa_scenes[0]);
  ASSERT_NE(other, nullptr);
  struct row {
    const char* why;
    uint32_t scene;
    float hit_points;
    bool another_playing;
  };
  // A real address that belongs to no scene: the native has to reject it by looking through the
  // live scenes, not by reading what it points to.
  const int32_t stray = 0x1234;
  const row rows[] = {
      {"a null scene", 0u, 100.0f, false},
      {"a pointer that is no loaded scene", word_of(&stray), 100.0f, false},
      {"a dead hero", word_of(scene()), 0.5f, false},
      {"another scene still playing", word_of(scene()), 100.0f, true},
  };
  for (const row& r : rows) {
    SCOPED_TRACE(r.why);
    if (r.another_playing) {
      ASSERT_TRUE(player.play(other));
    }
    hero_hit_points = r.hit_points;
    // A new thread for each row makes its call a first one, the only kind that may start a scene.
    native_test_thread t;
    t.word(marker).word(r.scene);
    EXPECT_TRUE(t.call(wait.get()));
    EXPECT_EQ(t.words(), (std::vector<uint32_t>{marker, float_word(0.0f)}));
    // The refused call must leave the player as it was: on the other scene in the last row, with
    // none in the others.
    EXPECT_EQ(player.scene, r.another_playing ? other : nullptr);
    // Stopping may leave a fade running, so the player is advanced for up to 5 seconds until it is
    // idle.
    player.stop(nullptr);
    for (int i = 0; i < 50 && player.is_playing(); ++i) player.frame_advance(0.1f);
  }
}

TEST_F(CutSceneNatives, StopEndsThePlayingScene) {
  auto stop = make_native("slf__stop_cut_scene__t");
  ASSERT_TRUE(player.play(scene()));
  native_test_thread t;
  ASSERT_TRUE(t.call(stop.get()));
  // The playing flag drops at once, while the fade out has only begun.
  EXPECT_EQ(player.flags & cut_scene_player::flag_playing, 0u);
  EXPECT_EQ(player.fade_state, 1u) << "the kit's scene fades out at its end";
}

// The script's arrays for a TOA chain: names as text pointers, the rest as
// numbers.
struct toa_arrays {
  // Script arrays live in this table, so an array may be used only while its toa_arrays object
  // exists.
  toa_arrays() { create_script_ref_table(); }
  ~toa_arrays() { destroy_script_ref_table(); }
  script_ref_item* texts(const std::vector<const char*>& values) {
    script_ref_item* a = create_script_array(nullptr);
    script_array_resize(a, static_cast<uint32_t>(values.size()));
    // The element holds the pointer, not the characters, so the text has to outlive the array; the
    // native copies it into strings when the chain starts.
    for (uint32_t i = 0; i < values.size(); ++i) std::memcpy(a->elements[i].bytes, &values[i], sizeof values[i]);
    return a;
  }
  script_ref_item* nums(const std::vector<float>& values) {
    script_ref_item* a = create_script_array(nullptr);
    script_array_resize(a, static_cast<uint32_t>(values.size()));
    for (uint32_t i = 0; i < values.size(); ++i) std::memcpy(a->elements[i].bytes, &values[i], sizeof values[i]);
    return a;
  }
};

// A wait's arguments for a chain of one stage (scene, alternative): its
// prompt count, buttons, window start -2 and end -1, and the flag.
void push_chain(native_test_thread& t, toa_arrays& arrays, const char* first, const char* second,
                const std::vector<float>& counts, const std::vector<float>& buttons, float flag) {
  // The order is the native's own: names, prompt counts, buttons, window starts, window ends, then
  // the flag, six slots above the marker.
  t.word(marker)
      .word(word_of(arrays.texts({first, second})))
      .word(word_of(arrays.nums(counts)))
      .word(word_of(arrays.nums(buttons)))
      .word(word_of(arrays.nums({-2.0f})))
      .word(word_of(arrays.nums({-1.0f})))
      .num(flag);
}

constexpr const char* toa_wait =
    "slf__wait_run_toa_cutscene__dynamic_array__dynamic_array__dynamic_array__dynamic_array__dynamic_array__num__t";

// A one-stage chain whose stage has no prompts succeeds when its window
// opens: the wait runs the chain while the player plays it and, once the
// chain is over, resets the runner and ends.
TEST_F(CutSceneNatives, TheToaWaitRunsTheChainToItsEndAndResetsTheRunner) {
  ASSERT_TRUE(loaded);
  auto wait = make_native(toa_wait);
  ASSERT_NE(wait, nullptr);
  toa_arrays arrays;
  native_test_thread t;
  push_chain(t, arrays, k::toa_scenes[0], k::toa_scenes[1], {0.0f}, {}, 0.0f);
  EXPECT_FALSE(t.call(wait.get())) << "the chain starts and the script waits";
  toa_cutscene* runner = toa_cutscene::instance();
  EXPECT_TRUE(runner->is_running());
  EXPECT_EQ(player.scene, cut_scene_find(k::toa_scenes[0]));
  int calls = 0;
  // Each pass steps the runner through the wait first and then moves the player by 0.1 seconds;
  // 400 passes allow 40 seconds of scene time.
  while (!t.call(wait.get()) && calls < 400) {
    player.frame_advance(0.1f);
    ++calls;
  }
  EXPECT_LT(calls, 400);
  EXPECT_FALSE(runner->is_running());
  // The reset happens in the very call that finds the chain over and pushes 1.0, so no further
  // call is needed to see empty names.
  EXPECT_TRUE(runner->names.empty()) << "the wait's end resets the runner";
  EXPECT_EQ(t.words(), (std::vector<uint32_t>{marker, float_word(1.0f)}));
  // Resetting the runner is no promise that the player is idle, so any scene still playing is run
  // out.
  for (int i = 0; i < 100 && player.is_playing(); ++i) player.frame_advance(0.1f);
}

TEST_F(CutSceneNatives, TheToaWaitEndsAtOnceForADeadHeroOrAMissingScene) {
  ASSERT_TRUE(loaded);
  auto wait = make_native(toa_wait);
  // The dead hero has exactly 0.0 here, since this wait counts any hit points above zero as alive.
  struct row {
    const char* why;
    const char* first_scene;
    float hit_points;
  } rows[] = {{"a dead hero", k::toa_scenes[0], 0.0f}, {"a first scene not loaded", "no_such_scene", 100.0f}};
  for (const row& r : rows) {
    SCOPED_TRACE(r.why);
    toa_arrays arrays;
    hero_hit_points = r.hit_points;
    native_test_thread t;
    push_chain(t, arrays, r.first_scene, k::toa_scenes[1], {1.0f}, {0.0f}, 1.0f);
    EXPECT_TRUE(t.call(wait.get()));
    EXPECT_FALSE(toa_cutscene::instance()->is_running());
    EXPECT_EQ(player.scene, nullptr);
    EXPECT_EQ(t.words(), (std::vector<uint32_t>{marker, float_word(0.0f)}));
    // The runner is one instance for the process, so whatever a refused start left in it must not
    // reach the next row.
    toa_cutscene::instance()->reset();
  }
}

// Two threads in one frame: the first starts its scene and waits, the
// second finds the player busy and ends at once with 0.0.
TEST_F(CutSceneNatives, OfTwoWaitsInOneFrameTheSecondAnswersAtOnce) {
  ASSERT_TRUE(loaded);
  auto wait = make_native("slf__wait_play__cut_scene__t");
  native_test_thread first, second;
  first.word(marker).word(word_of(scene()));
  second.word(marker).word(word_of(cut_scene_find(k::toa_scenes[0])));
  // The order decides the outcome: the first call takes the player, and the second, also a first
  // call on its own thread, finds it busy and may not replace the scene.
  EXPECT_FALSE(first.call(wait.get()));
  EXPECT_TRUE(second.call(wait.get()));
  EXPECT_EQ(second.words(), (std::vector<uint32_t>{marker, float_word(0.0f)}));
  EXPECT_EQ(player.scene, scene());
  player.stop(nullptr);
  for (int i = 0; i < 50 && player.is_playing(); ++i) player.frame_advance(0.1f);
}

// Each start of the game installs both thread-end hooks again over the
// other: the chain must stay a chain, not a loop that never returns.
TEST(CutSceneThreadHook, InstalledAgainTheNativesHookRunsOnceAndComesOff) {
  scoped_install<vm_thread_end_services> keep{vm_thread_end, vm_thread_end()};
  // Static, so that the captureless lambda can count in it.
  static int earlier_calls = 0;
  vm_thread_end_services s = vm_thread_end();
  s.thread_ending = [](const vm_thread*) { ++earlier_calls; };
  vm_thread_end.install(s);
  for (int i = 0; i < 2; ++i) install_natives_thread_ending();
  // Cleared after the installs so that only the call below is counted.
  earlier_calls = 0;
  // A null thread is enough, as the cut-scene part of the hook returns at once for it.
  vm_thread_end().thread_ending(nullptr);
  EXPECT_EQ(earlier_calls, 1) << "the hook that stood before runs once, never in a ring";
  remove_natives_thread_ending();
  earlier_calls = 0;
  vm_thread_end().thread_ending(nullptr);
  EXPECT_EQ(earlier_calls, 1) << "taken back: the earlier hook stands alone again";
}

// The runner is driven by its waiting thread alone: when that thread ends
// mid-chain, the chain is reset, and another thread's end leaves it alone.
TEST_F(CutSceneNatives, AToaChainWhoseWaitingThreadEndsIsReset) {
  ASSERT_TRUE(loaded);
  install_natives_thread_ending();
  auto wait = make_native(toa_wait);
  toa_arrays arrays;
  toa_cutscene* runner = toa_cutscene::instance();
  {
    native_test_thread t;
    // The native remembers the driving thread by id alone, so the two threads need different ones.
    t.thread.id = 77;
    push_chain(t, arrays, k::toa_scenes[0], k::toa_scenes[1], {1.0f}, {0.0f}, 0.0f);
    EXPECT_FALSE(t.call(wait.get()));
    // The second call is a resumed one that steps the chain; with one prompt asked for, the chain
    // is still running afterwards.
    EXPECT_FALSE(t.call(wait.get()));
    ASSERT_TRUE(runner->is_running());
    native_test_thread other;
    other.thread.id = 78;
    vm_thread_end().thread_ending(&other.thread);
    EXPECT_TRUE(runner->is_running());
    vm_thread_end().thread_ending(&t.thread);  // as the machine's teardown of a killed thread
    EXPECT_FALSE(runner->is_running());
    EXPECT_TRUE(runner->names.empty());
  }
  vm_thread_end.reset();
  player.stop(nullptr);
  for (int i = 0; i < 100 && player.is_playing(); ++i) player.frame_advance(0.1f);
}

// The scene the runner plays is looked up again on each step: once its pack
// has gone the runner holds no scene, never a pointer into the old pack.
TEST_F(CutSceneNatives, TheToaRunnerLetsGoOfASceneWhosePackUnloaded) {
  ASSERT_TRUE(loaded);
  auto wait = make_native(toa_wait);
  toa_arrays arrays;
  toa_cutscene* runner = toa_cutscene::instance();
  native_test_thread t;
  push_chain(t, arrays, k::toa_scenes[0], k::toa_scenes[1], {1.0f}, {0.0f}, 0.0f);
  EXPECT_FALSE(t.call(wait.get()));
  ASSERT_NE(runner->scene, nullptr);
  // The context closes before the unload, and clearing the flag afterwards keeps TearDown from
  // unloading a second time.
  scope.reset();
  pack->slot.unload_step(nullptr);
  loaded = false;
  // The answer doesn't matter here; the call is made for the step in which the runner looks its
  // scene up again.
  t.call(wait.get());
  EXPECT_EQ(runner->scene, nullptr);
  runner->reset();
}

// A script finds the scenes of its own entity's pack, also when that pack is
// not the current context.
TEST_F(CutSceneNatives, CreateSearchesTheCallingScriptsOwnPack) {
  ASSERT_TRUE(loaded);
  // Looked up while the context is still open, because the name finds nothing once it closes.
  cut_scene* expected = scene();
  scope.reset();
  auto create = make_native("slf__create_cut_scene__str__t");
  native_test_thread outside;
  outside.word(marker).str(k::scene);
  ASSERT_TRUE(outside.call(create.get()));
  EXPECT_EQ(outside.words(), (std::vector<uint32_t>{marker, 0u}));
  native_test_thread own;
  // The owner word names the pack's slot, and the native opens that context for its search. It is
  // the only difference from the thread above, which got 0.
  own.thread.owner_word = word_of(&pack->slot);
  own.word(marker).str(k::scene);
  ASSERT_TRUE(own.call(create.get()));
  EXPECT_EQ(own.words(), (std::vector<uint32_t>{marker, word_of(expected)}));
}

}  // namespace
