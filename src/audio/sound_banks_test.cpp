#include "audio/sound_banks.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <thread>

#include "audio/game_sound.h"
#include "audio/game_sound_objects.h"
#include "audio/sound_test_support.h"
#include "common/call_log.h"
#include "common/game_clock.h"
#include "core/time/busy_timers.h"
#include "core/time/hires_timer.h"
#include "audio/sound_file_io.h"
#include "fixtures/packs/pack_writer.h"
#include "fixtures/sound/loaded_resource.h"
#include "fixtures/sound/sound_bank_writer.h"
#include "fixtures/sound/sound_folder_builder.h"
#include "fixtures/sound/sound_resource_writers.h"
#include "fixtures/support/data_root.h"
#include "fixtures/support/debug_capture.h"
#include "resources/handlers/resource_handler.h"
#include "resources/packs/pack_test_support.h"
#include "resources/packs/resource_context.h"
#include "wwise/wwise_control.h"

namespace {

uint32_t h(const char* text) { return compute_string_hash(text); }

std::string hex(uint32_t v) {
  char text[16];
  std::snprintf(text, sizeof text, "%08x", v);
  return text;
}

// The bank calls of the kit, as "load <name>" / "unload <name>", with
// "render" between them.
std::vector<std::string> bank_calls(const std::vector<const char*>& names) {
  std::vector<std::string> out;
  for (const platform::call_record& r : platform::call_log_snapshot()) {
    if (r.channel != "wwise") continue;
    if (r.call != "LoadBank" && r.call != "UnloadBank" && r.call != "RenderAudio") continue;
    if (r.call == "RenderAudio") {
      if (!out.empty() && out.back() != "render") out.push_back("render");
      continue;
    }
    std::string name = "?";
    for (const char* n : names)
      if (r.args.compare(0, 8, hex(h(n))) == 0) name = n;
    out.push_back(std::string(r.call == "LoadBank" ? "load " : "unload ") + name);
  }
  while (!out.empty() && out.back() == "render") out.pop_back();
  return out;
}

sound_map_group* group(const char* name, const std::vector<const char*>& banks) {
  sound_map_group* g = new sound_map_group{};
  g->group_name = mString(name);
  g->bank_names.count = static_cast<uint32_t>(banks.size());
  g->bank_names.data = new mString*[banks.size()];
  for (size_t i = 0; i < banks.size(); ++i) g->bank_names.data[i] = new mString(banks[i]);
  return g;
}

// The "standard" map: built once and kept (its records live as long as a
// loaded one would).
const sound_map* standard_map() {
  static sound_map* map = [] {
    sound_map* m = new sound_map{};
    m->groups.push_back(group("common", {"common_a", "common_b"}));
    m->groups.push_back(group("act1", {"city", "act1_music"}));
    m->groups.push_back(group("act2", {"city", "act2_music"}));
    m->groups.push_back(group("act3", {"city", "act3_music"}));
    return m;
  }();
  return map;
}

const std::vector<const char*> all_banks = {"common_a", "common_b", "city", "act1_music", "act2_music",
                                            "act3_music", "x",        "y",    "z"};

class SoundBanks : public testing::Test {
 protected:
  void SetUp() override {
    sound_map_set_for_test(standard_map());
    sound_test_start(index);
  }
  void TearDown() override {
    sound_map_set_for_test(nullptr);
    sound_bank_idle_step = nullptr;
    sound_test_stop();
  }
  // The kit's completions arrive at its render call, as the sound frame
  // makes it after its queue pass.
  void frame() {
    sound_bank_process_queue();
    AK::SoundEngine::RenderAudio();
  }
  void frames(int n) {
    for (int i = 0; i < n; ++i) frame();
  }
  sound_test_index index{{sound_test_entry("state", "act", 0x41), sound_test_entry("state", "act1", 0x42),
                          sound_test_entry("state", "act2", 0x43), sound_test_entry("state", "act3", 0x44),
                          sound_test_entry("event", "ping", 0x51)}};
};

TEST_F(SoundBanks, ALoadUnloadedBeforeItStartsLeavesNoRecordAndNoKitCall) {
  sound_bank_request_load(h("x"));  // starts at once: the loader is busy with it
  sound_bank_request_load(h("y"));
  EXPECT_EQ(sound_bank_request_state(h("y")), sound_bank_load_queued);
  EXPECT_FALSE(sound_bank_loader_is_idle());
  sound_bank_request_unload(h("y"));
  EXPECT_EQ(sound_bank_request_state(h("y")), sound_bank_none);
  frames(3);
  EXPECT_EQ(bank_calls(all_banks), std::vector<std::string>{"load x"});
  EXPECT_TRUE(sound_bank_is_loaded(h("x")));
  EXPECT_FALSE(sound_bank_is_loaded(h("y")));
  EXPECT_TRUE(sound_bank_loader_is_idle());
}

TEST_F(SoundBanks, AnUnloadTakenBackBeforeItStartsLeavesTheBankLoaded) {
  sound_bank_request_load(h("x"));
  frame();
  ASSERT_TRUE(sound_bank_is_loaded(h("x")));
  sound_bank_request_load(h("y"));  // keeps the loader busy
  sound_bank_request_unload(h("x"));
  EXPECT_EQ(sound_bank_request_state(h("x")), sound_bank_unload_queued);
  sound_bank_request_load(h("x"));
  EXPECT_TRUE(sound_bank_is_loaded(h("x")));
  frames(3);
  EXPECT_EQ(bank_calls(all_banks), (std::vector<std::string>{"load x", "render", "load y"}));
  EXPECT_TRUE(sound_bank_is_loaded(h("x")));
}

// Unloads go first, then the loads in request order, one kit operation per
// completion; each finished load clears the bank channel of the busy timers.
TEST_F(SoundBanks, UnloadsStartFirstThenOneLoadPerCompletionInRequestOrder) {
  sound_bank_request_load(h("z"));
  frame();
  ASSERT_TRUE(sound_bank_is_loaded(h("z")));
  sound_bank_request_load(h("x"));  // in flight
  sound_bank_request_load(h("y"));
  sound_bank_request_load(h("common_a"));
  sound_bank_request_unload(h("z"));
  platform::call_log_clear();
  {
    recursive_lock_guard guard(&g_busy_timers().lock);
    g_busy_timers().timers[2] = 5.0f;
  }
  frame();
  EXPECT_EQ(g_busy_timers().read(2), 0.0f);
  frames(4);
  EXPECT_EQ(bank_calls(all_banks),
            (std::vector<std::string>{"unload z", "render", "load y", "render", "load common_a"}));
  EXPECT_FALSE(sound_bank_is_loaded(h("z")));
  EXPECT_TRUE(sound_bank_is_loaded(h("y")));
  EXPECT_TRUE(sound_bank_is_loaded(h("common_a")));
  EXPECT_TRUE(sound_bank_requests().size() == 3u);
}

// Requests asked while the kit still loads the bank: the last one wins, the
// kit ends up holding exactly what the records say, and a later load works.
TEST_F(SoundBanks, RequestsDuringAnInFlightLoadEndWithTheKitHoldingWhatTheRecordsSay) {
  struct row {
    const char* name;
    std::vector<bool> during;  // true: load, false: unload, asked while x loads
    bool loaded;
  };
  const row rows[] = {
      {"unload", {false}, false},
      {"unload twice", {false, false}, false},
      {"unload, load", {false, true}, true},
      {"unload, load, unload", {false, true, false}, false},
  };
  for (const row& r : rows) {
    SCOPED_TRACE(r.name);
    sound_test_stop();
    sound_test_start(index);
    sound_bank_request_load(h("x"));
    ASSERT_EQ(sound_bank_request_state(h("x")), sound_bank_loading);
    for (bool load : r.during) load ? sound_bank_request_load(h("x")) : sound_bank_request_unload(h("x"));
    frames(4);
    EXPECT_EQ(sound_bank_is_loaded(h("x")), r.loaded);
    EXPECT_EQ(wwise_control_loaded_banks() == std::vector<AkBankID>{h("x")}, r.loaded);
    EXPECT_TRUE(sound_bank_loader_is_idle());
    EXPECT_EQ(sound_bank_requests().size(), r.loaded ? 1u : 0u);
    // Asked again afterwards, the bank loads (or stays) and the kit holds it.
    sound_bank_request_load(h("x"));
    frames(2);
    EXPECT_TRUE(sound_bank_is_loaded(h("x")));
    EXPECT_EQ(wwise_control_loaded_banks(), std::vector<AkBankID>{h("x")});
  }
}

// The same for a load asked while the kit unloads: an unload asked after it
// takes it back.
TEST_F(SoundBanks, AnUnloadAfterALoadQueuedBehindAnUnloadInFlightTakesTheLoadBack) {
  sound_bank_request_load(h("x"));
  frame();
  sound_bank_request_unload(h("x"));
  ASSERT_EQ(sound_bank_request_state(h("x")), sound_bank_unloading);
  sound_bank_request_load(h("x"));
  sound_bank_request_load(h("x"));
  EXPECT_EQ(sound_bank_requests().size(), 2u);
  sound_bank_request_unload(h("x"));
  frames(3);
  EXPECT_FALSE(sound_bank_is_loaded(h("x")));
  EXPECT_TRUE(wwise_control_loaded_banks().empty());
  EXPECT_TRUE(sound_bank_requests().empty());
}

// Two act changes while the first act's banks still load: the bank both acts
// share ("city") was in flight when act 1 asked it away and act 2 asked it
// back; act 2 plays with it.
TEST_F(SoundBanks, TwoActChangesWhileTheFirstActLoadsEndWithTheSecondActsBanks) {
  sound_set_act(0);  // "city" starts loading, act1_music waits
  ASSERT_EQ(sound_bank_request_state(h("city")), sound_bank_loading);
  sound_set_act(1);
  frames(6);
  EXPECT_TRUE(sound_bank_group_is_loaded("act2"));
  EXPECT_FALSE(sound_bank_is_loaded(h("act1_music")));
  EXPECT_EQ(wwise_control_loaded_banks(), (std::vector<AkBankID>{std::min(h("city"), h("act2_music")),
                                                                  std::max(h("city"), h("act2_music"))}));
  EXPECT_TRUE(sound_bank_loader_is_idle());
  // And the next change still swaps them.
  sound_set_act(2);
  frames(6);
  EXPECT_TRUE(sound_bank_group_is_loaded("act3"));
  EXPECT_EQ(wwise_control_loaded_banks(), (std::vector<AkBankID>{std::min(h("city"), h("act3_music")),
                                                                  std::max(h("city"), h("act3_music"))}));
}

// The game frame streams the act's banks: a bank queued behind one that has
// just completed starts in that frame's streaming step, with no sound frame
// in between.
TEST_F(SoundBanks, TheFramesStreamingStepStartsTheNextBankOfTheAct) {
  sound_set_act(0);  // "city" starts loading, act1_music waits
  AK::SoundEngine::RenderAudio();  // city's completion comes in
  ASSERT_TRUE(sound_bank_is_loaded(h("city")));
  EXPECT_EQ(sound_bank_request_state(h("act1_music")), sound_bank_load_queued);
  platform::call_log_clear();
  stream_act_sound_banks(0.033f);
  EXPECT_EQ(bank_calls(all_banks), std::vector<std::string>{"load act1_music"});
  AK::SoundEngine::RenderAudio();
  EXPECT_TRUE(sound_bank_group_is_loaded("act1"));
  // Nothing left to stream: the step starts nothing.
  platform::call_log_clear();
  stream_act_sound_banks(0.033f);
  EXPECT_TRUE(bank_calls(all_banks).empty());
}

TEST_F(SoundBanks, AFailedLoadRemovesItsRecordSoItMayBeAskedAgain) {
  wwise_control_fail_bank_load(h("x"));
  sound_bank_request_load(h("x"));
  frame();
  EXPECT_EQ(sound_bank_request_state(h("x")), sound_bank_none);
  EXPECT_TRUE(sound_bank_loader_is_idle());
  // An unload asked while the failing load was in flight has nothing to
  // unload: it goes with the load's record, and no unload reaches the kit.
  sound_bank_request_load(h("x"));
  sound_bank_request_unload(h("x"));
  platform::call_log_clear();
  frames(3);
  EXPECT_TRUE(sound_bank_requests().empty());
  EXPECT_TRUE(bank_calls(all_banks).empty());
}

TEST_F(SoundBanks, TheActSetsItsStateAndSwapsTheActGroups) {
  sound_set_act(0);
  frames(4);
  EXPECT_EQ(wwise_control_state(0x41), 0x42u);
  EXPECT_EQ(bank_calls(all_banks), (std::vector<std::string>{"load city", "render", "load act1_music"}));
  EXPECT_TRUE(sound_bank_group_is_loaded("act1"));
  platform::call_log_clear();
  sound_set_act(2);
  frames(4);
  EXPECT_EQ(wwise_control_state(0x41), 0x44u);
  // "city" is in both groups: its unload goes first, then act3's loads ask
  // for it again.
  EXPECT_EQ(bank_calls(all_banks),
            (std::vector<std::string>{"unload city", "render", "unload act1_music", "render", "load city", "render",
                                      "load act3_music"}));
  EXPECT_TRUE(sound_bank_group_is_loaded("act3"));
  EXPECT_FALSE(sound_bank_is_loaded(h("act1_music")));
  platform::call_log_clear();
  sound_set_act(2);
  frames(2);
  EXPECT_TRUE(platform::call_log_calls("wwise").size() == 2u);  // the two renders
  EXPECT_EQ(sound_current_act(), 2);
}

TEST_F(SoundBanks, AGroupTheMapLacksLoadsNothingAndCountsAsLoaded) {
  sound_load_bank_group("act9");
  sound_unload_bank_group("act9");
  EXPECT_TRUE(sound_bank_group_is_loaded("act9"));
  EXPECT_TRUE(sound_bank_requests().empty());
  sound_map_set_for_test(nullptr);
  EXPECT_TRUE(sound_bank_group_is_loaded("common"));
}

int g_idle_steps = 0;

// The wait for the common banks drives the queue and the idle step; with the
// kit never finishing it gives up after 30 s of the game clock.
TEST_F(SoundBanks, TheCommonBankWaitGivesUpAfterThirtySecondsOfTheDrivenClock) {
  struct row {
    const char* name;
    bool kit_renders;
    int max_steps;
    bool loaded;
  };
  const row rows[] = {{"kit finishes", true, 5, true}, {"kit never finishes", false, 40, false}};
  for (const row& r : rows) {
    SCOPED_TRACE(r.name);
    game_sound_term();
    wwise_control_reset();
    game_sound_init();
    wwise_control_complete_banks_at_render(true);
    wwise_control_keep_banks_by_id(true);
    platform::game_clock_set_driven(true, 1000);
    g_idle_steps = 0;
    sound_bank_idle_step = r.kit_renders ? +[] {
      ++g_idle_steps;
      platform::game_clock_advance_ms(1000.0);
      AK::SoundEngine::RenderAudio();
    }
                                         : +[] {
                                             ++g_idle_steps;
                                             platform::game_clock_advance_ms(1000.0);
                                           };
    hires_timer timer;
    sound_load_common_banks_and_wait(timer);
    EXPECT_EQ(sound_bank_group_is_loaded("common"), r.loaded);
    EXPECT_LE(g_idle_steps, r.max_steps);
    if (!r.loaded) {
      EXPECT_GE(g_idle_steps, 30);
      EXPECT_GE(timer.elapsed_seconds(), 30.0f);
    }
    platform::game_clock_set_driven(false);
  }
}

TEST_F(SoundBanks, AGameSessionStartsWithTheCommonBanksLoaded) {
  sound_bank_idle_step = [] { AK::SoundEngine::RenderAudio(); };
  sound_start_session();
  EXPECT_TRUE(sound_bank_group_is_loaded("common"));
  EXPECT_TRUE(sound_bank_is_loaded(h("common_b")));
}

// Sound lock, then bank lock: a request waiting for the sound lock holds
// nothing of the bank's.
TEST_F(SoundBanks, ARequestTakesTheSoundLockBeforeTheBankLock) {
  std::atomic<bool> holding{false}, release{false}, done{false};
  std::thread holder([&] {
    recursive_lock_guard guard(&sound_lock());
    holding = true;
    while (!release) std::this_thread::yield();
  });
  while (!holding) std::this_thread::yield();
  std::thread requester([&] {
    sound_bank_request_load(h("x"));
    done = true;
  });
  std::this_thread::sleep_for(std::chrono::milliseconds(30));
  EXPECT_FALSE(done);
  EXPECT_EQ(__atomic_load_n(&sound_bank_lock().owner, __ATOMIC_SEQ_CST), 0u);
  release = true;
  holder.join();
  requester.join();
  EXPECT_TRUE(done);
  EXPECT_EQ(sound_bank_request_state(h("x")), sound_bank_loading);
}

// The session's start as the game makes it: the "standard" map loaded from
// its own pack (the global one, not the context the start runs in), and the
// kit's bank thread finishing the loads with nobody rendering.
TEST_F(SoundBanks, ASessionStartFindsTheLoadedMapAndLoadsTheCommonBanksWithoutARender) {
  sound_map_set_for_test(nullptr);
  wwise_control_complete_banks_at_render(false);
  resource_handler_table_reset();
  install_sound_resource_handlers();
  sound_map_writer map;
  map.add_group("act1", {"city"});
  map.add_group("common", {"common_a", "common_b", "common_c"});
  pack_writer w;
  w.add_hashed(h("standard"), sound_map_resource_type, map.finish());
  pack_test::loaded_pack pack(w);
  ASSERT_NE(pack.slot.directory, nullptr);
  {
    resource_context_scope load(&pack.slot);
    while (pack.slot.load_step(nullptr)) {
    }
  }
  {
    debug_capture reports;
    sound_start_session();
    EXPECT_FALSE(reports.contains("sound"));
  }
  EXPECT_TRUE(sound_bank_group_is_loaded("common"));
  std::vector<AkBankID> want{h("common_a"), h("common_b"), h("common_c")};
  std::sort(want.begin(), want.end());
  EXPECT_EQ(wwise_control_loaded_banks(), want);
  EXPECT_EQ(wwise_control_render_calls(), 0u);
  EXPECT_FALSE(sound_bank_is_loaded(h("city")));
  while (pack.slot.unload_step(nullptr)) {
  }
  resource_handler_table_reset();
}

// Without a loaded map the start loads nothing, and says why.
TEST_F(SoundBanks, ASessionStartWithoutTheMapReportsIt) {
  sound_map_set_for_test(nullptr);
  debug_capture reports;
  sound_start_session();
  EXPECT_TRUE(reports.contains("no \"standard\" sound map"));
  EXPECT_TRUE(sound_bank_requests().empty());
}

// A common bank that fails ends the wait at once, with a report: no answer
// is left to wait for.
TEST_F(SoundBanks, AFailedCommonBankEndsTheWaitAtOnce) {
  wwise_control_fail_bank_load(h("common_a"));
  platform::game_clock_set_driven(true, 5000);
  g_idle_steps = 0;
  sound_bank_idle_step = [] {
    ++g_idle_steps;
    platform::game_clock_advance_ms(1000.0);
    AK::SoundEngine::RenderAudio();
  };
  hires_timer timer;
  debug_capture reports;
  EXPECT_FALSE(sound_load_common_banks_and_wait(timer));
  EXPECT_TRUE(reports.contains("a common bank failed to load"));
  EXPECT_FALSE(reports.contains("did not load in"));
  EXPECT_LE(g_idle_steps, 5);
  platform::game_clock_set_driven(false);
}

// A headless run: the game clock is driven and stands still through the
// wait, yet a bank that never completes ends it at its deadline in real
// time, with a report, and the game clock has not moved.
TEST_F(SoundBanks, ABankThatNeverCompletesEndsTheHeadlessWaitAtItsRealDeadline) {
  platform::game_clock_set_driven(true, 5000);
  platform::game_clock_set_real_sleeps(true);
  sound_bank_idle_step = [] {};  // the kit never renders and never finishes
  hires_timer timer;
  const auto began = std::chrono::steady_clock::now();
  bool loaded = true;
  {
    debug_capture reports;
    loaded = sound_load_common_banks_and_wait(timer, 0.2f);
    EXPECT_TRUE(reports.contains("the common banks did not load"));
  }
  const double took = std::chrono::duration<double>(std::chrono::steady_clock::now() - began).count();
  EXPECT_FALSE(loaded);
  EXPECT_GE(took, 0.2);
  EXPECT_LT(took, 10.0);
  EXPECT_EQ(platform::game_clock_now(), 5000);
  EXPECT_FALSE(sound_bank_group_is_loaded("common"));
  // The game goes on: the first bank is still the kit's, its record says so.
  EXPECT_EQ(sound_bank_request_state(h("common_a")), sound_bank_loading);
  platform::game_clock_set_real_sleeps(false);
  platform::game_clock_set_driven(false);
}

// Banks from their files, as a run loads them: written by the bank writer
// into a sound folder, listed by a loaded table of contents, read by the
// kit through the game's file input. A bank the table does not list fails
// its load with the kit's report, and the layer goes on without it; the
// loaded bank's event plays as a voice and its music loop follows the act.
TEST_F(SoundBanks, BanksLoadFromTheirFilesThroughTheGamesFileInput) {
  resource_handler_table_reset();
  install_sound_resource_handlers();
  data_root root;
  sound_folder_builder folder(root);
  sound_bank_writer bank = sound_bank_writer::named("common_a");
  bank.add_tone(0x51, 440, 200);
  bank.add_music_loop(0x41, 0x42, 110, 2000);
  ASSERT_TRUE(folder.add_bank("common_a", bank.finish()));
  {
    loaded_resource toc(sound_toc_resource_type, folder.toc.finish(), "sound");
    const std::string base = folder.base_path();
    ASSERT_EQ(low_level_io().set_base_path(std::u16string(base.begin(), base.end()).c_str()), AK_Success);
    wwise_control_keep_banks_by_id(false);
    {
      debug_capture reports;
      sound_load_bank_group("common");
      frames(3);
      EXPECT_TRUE(reports.contains(("bank " + hex(h("common_b")) + " failed to load").c_str())) << reports.text();
      EXPECT_EQ(reports.count(), 1u);
    }
    EXPECT_TRUE(sound_bank_is_loaded(h("common_a")));
    EXPECT_FALSE(sound_bank_is_loaded(h("common_b")));
    EXPECT_TRUE(sound_bank_loader_is_idle());
    const wwise_control_bank_totals banks = wwise_control_banks();
    EXPECT_EQ(banks.loaded_from_files, 1u);
    EXPECT_EQ(banks.sounds, 2u);
    EXPECT_EQ(banks.failed, 1u);
    EXPECT_TRUE(sound_post_event(h("ping"), sound_global_object_first));
    EXPECT_EQ(wwise_control_voices().started, 1u);
    EXPECT_FALSE(wwise_control_voices().music_playing);
    sound_set_act(0);
    EXPECT_TRUE(wwise_control_voices().music_playing);
  }
  resource_handler_table_reset();
}

}  // namespace
