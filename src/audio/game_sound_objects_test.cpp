#include "audio/game_sound_objects.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <optional>
#include <thread>

#include "audio/game_sound.h"
#include "audio/sound_response.h"
#include "audio/sound_test_support.h"
#include "common/call_log.h"
#include "wwise/wwise_control.h"

namespace {

std::vector<std::string> kit_args(const char* call) {
  std::vector<std::string> out;
  for (const platform::call_record& r : platform::call_log_snapshot())
    if (r.channel == "wwise" && r.call == call) out.push_back(r.args);
  return out;
}

uint32_t h(const char* text) { return compute_string_hash(text); }

TEST(SoundIndexFind, NamesAreFoundByKindAndNothingBeforeTheFirstEntryIsRead) {
  // Slot 0 lies before the index proper: an entry there that would match
  // must never be found.
  std::vector<sound_index_entry> sorted = {sound_test_entry("event", "boom", 1), sound_test_entry("state", "boom", 2),
                                           sound_test_entry("switch", "grass", 3), sound_test_entry("event", "pain", 4),
                                           sound_test_entry("rpcp", "speed", 5),  sound_test_entry("state", "speed", 6),
                                           sound_test_entry("trigger", "speed", 7)};
  std::stable_sort(sorted.begin(), sorted.end(),
                   [](const sound_index_entry& a, const sound_index_entry& b) { return a.name < b.name; });
  std::vector<sound_index_entry> storage;
  storage.push_back(sound_index_entry{h("before"), sorted[0].name, 99});
  storage.insert(storage.end(), sorted.begin(), sorted.end());
  const sound_index_entry* entries = storage.data() + 1;
  const uint32_t count = static_cast<uint32_t>(sorted.size());
  for (const sound_index_entry& e : sorted) {
    SCOPED_TRACE(e.id);
    EXPECT_EQ(sound_index_find_id_in(entries, count, e.kind, e.name), e.id);
  }
  struct miss {
    const char* name;
    uint32_t kind;
    uint32_t hash;
  };
  const miss misses[] = {
      {"first name, kind only before it", h("before"), sorted[0].name},
      {"kind absent for the name", h("switch"), h("speed")},
      {"name absent", h("event"), h("nothing")},
      {"below every name", h("event"), 0u},
      {"above every name", h("event"), 0xFFFFFFFFu},
  };
  for (const miss& m : misses) {
    SCOPED_TRACE(m.name);
    EXPECT_EQ(sound_index_find_id_in(entries, count, m.kind, m.hash), 0u);
  }
  EXPECT_EQ(sound_index_find_id_in(nullptr, 0, h("event"), h("boom")), 0u);
}

TEST(SoundIndexFind, TheRtpcKindIsTheWordRpcp) {
  EXPECT_EQ(sound_kind_rtpc(), h("rpcp"));
  EXPECT_EQ(sound_kind_event(), h("event"));
  EXPECT_EQ(sound_kind_switch(), h("switch"));
  EXPECT_EQ(sound_kind_state(), h("state"));
}

class SoundApi : public testing::Test {
 protected:
  void SetUp() override {
    sound_test_start(index);
  }
  void TearDown() override {
    sound_test_stop();
  }
  sound_test_index index{{sound_test_entry("event", "boom", 0x11), sound_test_entry("state", "boom", 0x12),
                          sound_test_entry("event", "global_pause", 0x21), sound_test_entry("event", "global_unpause", 0x22),
                          sound_test_entry("event", "jingle", 0x23), sound_test_entry("switch", "terrain", 0x31),
                          sound_test_entry("switch", "grass", 0x32), sound_test_entry("switch", "DEFAULT", 0x33),
                          sound_test_entry("state", "act", 0x41), sound_test_entry("state", "act2", 0x42),
                          sound_test_entry("state", "DEFAULT", 0x43), sound_test_entry("rpcp", "speed", 0x51)}};
};

TEST_F(SoundApi, PostsAnswerWhetherTheKitTookTheEventExceptThePauseEvents) {
  EXPECT_TRUE(sound_post_event(h("boom"), 256));
  EXPECT_FALSE(sound_post_event(h("absent"), 256));
  wwise_control_refuse_event(0x21);
  wwise_control_refuse_event(0x22);
  wwise_control_refuse_event(0x23);
  EXPECT_TRUE(sound_post_event(h("global_pause"), 0x10000000));
  EXPECT_TRUE(sound_post_event(h("global_unpause"), 0x10000000));
  EXPECT_FALSE(sound_post_event(h("jingle"), 0x10000000));
  // The absent name never reached the kit.
  EXPECT_EQ(kit_args("PostEvent").size(), 4u);
  EXPECT_EQ(kit_args("PostEvent")[0], "00000011 00000100 flags=00000000 -> 1");
}

TEST_F(SoundApi, SwitchesAndStatesSendIdsAndNeverDefault) {
  EXPECT_TRUE(sound_set_switch(h("terrain"), h("grass"), 300));
  EXPECT_FALSE(sound_set_switch(h("terrain"), h("DEFAULT"), 300));
  EXPECT_FALSE(sound_set_switch(h("terrain"), h("mud"), 300));
  EXPECT_TRUE(sound_set_state(h("act"), h("act2")));
  EXPECT_FALSE(sound_set_state(h("act"), h("DEFAULT")));
  EXPECT_TRUE(sound_set_state(h("boom"), h("act2")));
  EXPECT_EQ(kit_args("SetSwitch"), std::vector<std::string>{"00000031 00000032 0000012c -> 1"});
  EXPECT_EQ(wwise_control_state(0x41), 0x42u);
  // "boom" names an event and a state: the state group's id is the state's.
  EXPECT_EQ(kit_args("SetState").back(), "00000012 00000042 -> 1");
}

TEST_F(SoundApi, AnUnknownRtpcGoesToTheKitWithIdZero) {
  EXPECT_TRUE(sound_set_rtpc(h("speed"), 3.5f, 256));
  EXPECT_TRUE(sound_set_rtpc(h("unknown"), 7.0f, 0xFFFFFFFFu));
  EXPECT_EQ(kit_args("SetRTPCValue"), (std::vector<std::string>{"00000051 3.5 00000100 -> 1", "00000000 7 all -> 1"}));
}

TEST_F(SoundApi, EntityIdsStartAt256AndReleasingStopsThenUnregisters) {
  const uint32_t first = sound_new_game_object_id();
  EXPECT_GE(first, sound_first_entity_object_id);
  EXPECT_EQ(sound_new_game_object_id(), first + 1);
  EXPECT_TRUE(sound_register_game_object(first));
  platform::call_log_clear();
  sound_release_game_object(first);
  EXPECT_EQ(platform::call_log_calls("wwise"), (std::vector<std::string>{"StopAll", "UnregisterGameObj"}));
}

TEST_F(SoundApi, AResponseWithoutAnObjectTakesOneGlobalIdAndItsEndArrivesOnTheKitsThread) {
  sound_response r(h("boom"), 0);
  r.post();
  EXPECT_EQ(r.object, 0x10000007u);
  EXPECT_TRUE(r.is_active());
  EXPECT_NE(r.playing_id, 0u);
  AK::SoundEngine::RenderAudio();
  EXPECT_FALSE(r.is_active());
  EXPECT_NE(wwise_control_callback_thread(), std::thread::id());
  EXPECT_NE(wwise_control_callback_thread(), std::this_thread::get_id());
  r.post();
  EXPECT_EQ(r.object, 0x10000007u);
  EXPECT_EQ(kit_args("RegisterGameObj"), std::vector<std::string>{"10000007 -> 1"});
  EXPECT_EQ(kit_args("PostEvent")[0], "00000011 10000007 flags=00010001 -> 1");
  r.clear();
  EXPECT_EQ(r.playing_id, 0u);
  EXPECT_FALSE(r.is_active());

  sound_response none;
  none.post();
  sound_response absent(h("absent"), 300);
  absent.post();
  EXPECT_FALSE(absent.is_active());
  EXPECT_EQ(kit_args("PostEvent").size(), 2u);
}

// A response cleared while its end-of-event callback runs returns only once
// the callback is done, so the record may go right after.
TEST_F(SoundApi, ClearingAResponseWaitsForItsCallbackInProgress) {
  sound_response r(h("boom"), 300);
  r.post();
  ASSERT_TRUE(r.is_active());
  wwise_control_hold_callbacks(true);
  std::thread render([] { AK::SoundEngine::RenderAudio(); });
  ASSERT_TRUE(wwise_control_wait_callback_held(2000));
  std::atomic<bool> cleared{false};
  std::thread clearing([&] {
    r.clear();
    cleared = true;
  });
  std::this_thread::sleep_for(std::chrono::milliseconds(50));
  EXPECT_FALSE(cleared);
  wwise_control_hold_callbacks(false);
  clearing.join();
  render.join();
  EXPECT_TRUE(cleared);
  EXPECT_FALSE(r.is_active());
  std::vector<std::string> cancels = kit_args("CancelEventCallback");
  ASSERT_EQ(cancels.size(), 1u);
  EXPECT_NE(cancels[0].find("waited"), std::string::npos);
}

TEST_F(SoundApi, AResponseClearedBeforeItsEndGetsNoCallback) {
  sound_response r(h("boom"), 300);
  r.post();
  r.event = h("boom");
  const uint32_t playing = r.playing_id;
  r.clear();
  r.active = 1;  // were the callback still due, it would clear this
  AK::SoundEngine::RenderAudio();
  EXPECT_NE(playing, 0u);
  EXPECT_EQ(r.active, 1);
}

// An entity's sound interface as the layer sees it through the installed
// services: this fake gives the one entity below an interface that remaps
// "boom" to "jingle" on object 300, and records what was posted through it.
int g_entity_with_sound = 0;
int g_entity_without_sound = 0;
std::vector<uint32_t> g_posted_through_entity;

entity_base* with_sound() { return reinterpret_cast<entity_base*>(&g_entity_with_sound); }
entity_base* without_sound() { return reinterpret_cast<entity_base*>(&g_entity_without_sound); }

// Rounds of the threaded run: RUVADE_STRESS_ROUNDS when set (the thread
// checker's run, many times slower, sets a few), else `normal`.
int sound_calls_rounds(int normal) {
  const char* text = std::getenv("RUVADE_STRESS_ROUNDS");
  const int n = text != nullptr ? std::atoi(text) : 0;
  return n > 0 ? n : normal;
}

// A sound job on a worker adds calls to the list round after round (past
// the list's trim point, so it grows, is cut and grows again) while the
// world frame's reports read it. Every read sees whole calls, and a reader
// of the fresh calls gets exactly those made since its last look, with the
// count that goes with them. The list is kept whether or not a kit runs:
// none is started, so the checker's run watches the list alone.
TEST(SoundObjectCallsThreaded, ReportsReadTheCallsWhileASoundJobAddsToThem) {
  constexpr uint32_t per_round = 40;
  const int rounds = sound_calls_rounds(400);
  const uint32_t speed = h("speed");
  sound_object_calls_clear();
  const uint32_t base = sound_object_calls_made();
  std::atomic<bool> done{false};
  std::thread job([&] {
    uint32_t n = 0;
    for (int r = 0; r < rounds; ++r)
      for (uint32_t i = 0; i < per_round; ++i, ++n) {
        sound_set_rtpc(speed, static_cast<float>(n), 256);
        // While the list first grows (its storage moving as it does), the
        // job lets the readers in between its calls.
        if (n < 2048) std::this_thread::yield();
      }
    done.store(true, std::memory_order_release);
  });
  uint32_t seen = base;
  uint32_t torn = 0, out_of_order = 0, miscounted = 0;
  uint32_t looks = 0;
  for (bool last = false; !last;) {
    last = done.load(std::memory_order_acquire);
    // The whole list is copied one look in eight: a copy of every look, as
    // fast as the reader spins, would hold thousands of copies in the
    // sanitizer's quarantine of freed blocks and run the 32-bit process out
    // of address space on a loaded machine.
    if (last || (looks++ & 7u) == 0)
      for (const sound_object_call& c : sound_object_calls())
        if (c.kind != sound_object_call::rtpc || c.name != speed || c.object != 256) ++torn;
    uint32_t made = 0;
    const std::vector<sound_object_call> fresh = sound_object_calls_since(seen, &made);
    if (fresh.size() > made - seen) ++miscounted;
    for (size_t i = 0; i < fresh.size(); ++i) {
      const float expected = static_cast<float>(made - base - fresh.size() + i);
      if (fresh[i].value != expected) ++out_of_order;
    }
    seen = made;
    std::this_thread::yield();
  }
  job.join();
  EXPECT_EQ(torn, 0u);
  EXPECT_EQ(out_of_order, 0u);
  EXPECT_EQ(miscounted, 0u);
  EXPECT_EQ(seen - base, per_round * static_cast<uint32_t>(rounds));
  // The last look took the newest call of all.
  const std::vector<sound_object_call> all = sound_object_calls();
  ASSERT_FALSE(all.empty());
  EXPECT_EQ(all.back().value, static_cast<float>(per_round * static_cast<uint32_t>(rounds) - 1));
  EXPECT_TRUE(sound_object_calls_since(seen, nullptr).empty());
}

// A report reads the fresh calls once a frame, and the sound job places
// every moved entity in that frame (two calls each, past a thousand in a
// full city). A post made before that pass is still among the fresh calls.
TEST_F(SoundApi, APostOutlivesAFrameOfPlacementCalls) {
  const uint32_t seen = sound_object_calls_made();
  ASSERT_TRUE(sound_post_event(h("boom"), 256));
  for (uint32_t object = 256; object < 256 + 600; ++object) {
    sound_set_position(object, vector3d(0.0f, 0.0f, 0.0f), vector3d(0.0f, 0.0f, 1.0f));
    sound_set_obstruction(object, 0, 0.0f, 0.0f);
  }
  uint32_t made = 0;
  const std::vector<sound_object_call> fresh = sound_object_calls_since(seen, &made);
  EXPECT_EQ(made - seen, 1201u);
  ASSERT_EQ(fresh.size(), 1201u) << "a call a report has not read was dropped";
  EXPECT_EQ(fresh.front().kind, sound_object_call::post);
  EXPECT_EQ(fresh.front().name, h("boom"));
}

class SoundApiEntities : public SoundApi {
 protected:
  void SetUp() override {
    SoundApi::SetUp();
    g_posted_through_entity.clear();
    sound_entity_services s{};
    s.event_and_object = [](entity_base* e, uint32_t event, uint32_t* remapped, uint32_t* object) {
      if (e != with_sound()) return false;
      *remapped = event == compute_string_hash("boom") ? compute_string_hash("jingle") : event;
      *object = 300;
      return true;
    };
    s.post_event = [](entity_base* e, uint32_t event) {
      if (e != with_sound()) return false;
      g_posted_through_entity.push_back(event);
      return true;
    };
    installed.emplace(sound_entity, s);
  }
  void TearDown() override {
    installed.reset();
    SoundApi::TearDown();
  }
  std::optional<scoped_install<sound_entity_services>> installed;
};

TEST_F(SoundApiEntities, AResponseForAnEntityTakesItsInterfacesNameAndObject) {
  struct row {
    const char* what;
    entity_base* e;
    const char* event;
    uint32_t expected_event;
    uint32_t expected_object;
  };
  const row rows[] = {
      {"remapped", with_sound(), "boom", h("jingle"), 300},
      {"no remap: the name itself", with_sound(), "pain", h("pain"), 300},
      {"no sound interface", without_sound(), "boom", 0, 0},
      {"no entity", nullptr, "boom", 0, 0},
  };
  for (const row& r : rows) {
    SCOPED_TRACE(r.what);
    const sound_response response = sound_response::for_entity(r.e, h(r.event));
    EXPECT_EQ(response.event, r.expected_event);
    EXPECT_EQ(response.object, r.expected_object);
    EXPECT_EQ(response.playing_id, 0u);
    EXPECT_FALSE(response.is_active());
  }
  // The remapped response posts the entity's own event on its object; the
  // empty one posts nothing and takes no global id.
  sound_response remapped = sound_response::for_entity(with_sound(), h("boom"));
  remapped.post();
  sound_response empty = sound_response::for_entity(without_sound(), h("boom"));
  empty.post();
  EXPECT_EQ(kit_args("PostEvent"), std::vector<std::string>{"00000023 0000012c flags=00010001 -> 1"});
  EXPECT_TRUE(kit_args("RegisterGameObj").empty());
  remapped.clear();
}

TEST_F(SoundApiEntities, PostingOnAnEntityAndTheGlobalObjectGoesThroughTheInterfaceFirst) {
  sound_post_event_on_entity_and_global(with_sound(), h("boom"));
  EXPECT_EQ(g_posted_through_entity, std::vector<uint32_t>{h("boom")});
  // The global post is the event itself, not the entity's remap.
  EXPECT_EQ(kit_args("PostEvent"), std::vector<std::string>{"00000011 10000000 flags=00000000 -> 1"});
  platform::call_log_clear();
  g_posted_through_entity.clear();
  sound_post_event_on_entity_and_global(without_sound(), h("boom"));
  sound_post_event_on_entity_and_global(nullptr, h("boom"));
  EXPECT_TRUE(g_posted_through_entity.empty());
  EXPECT_EQ(kit_args("PostEvent").size(), 2u);
}

}  // namespace
