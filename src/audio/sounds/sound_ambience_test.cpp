// The region ambience, the box pick and the emitters over loaded audio box
// sets and a fresh stand-in kit.
#include "audio/sounds/sound_ambience.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <memory>
#include <string>
#include <thread>

#include "audio/sound_test_support.h"
#include "fixtures/sound/loaded_resource.h"
#include "fixtures/sound/sound_resource_writers.h"
#include "resources/packs/pack_test_support.h"
#include "wwise/wwise.h"

namespace {

uint32_t h(const char* text) { return compute_string_hash(text); }
// Calls recorded on any other object, such as an emitter's own, are filtered out of ambience_posts
// by this id.
constexpr uint32_t environment = 0x10000002;

// A fresh sound side for each test with no bank requested yet: tests that expect ambience events
// call load_common first, and the one about "common" missing leaves that call out.
class SoundAmbience : public ::testing::Test {
 protected:
  sound_test_index index{{
      sound_test_entry("event", "amb_a_low", 1),   sound_test_entry("event", "amb_a_high", 2),
      sound_test_entry("event", "amb_a_stop", 3),  sound_test_entry("event", "amb_b_low", 4),
      sound_test_entry("event", "amb_b_stop", 5),  sound_test_entry("event", "amb_c_low", 6),
      sound_test_entry("event", "fountain", 7),    sound_test_entry("event", "bells", 8),
      sound_test_entry("event", "amb_a_act2", 9),  sound_test_entry("state", "time_of_day", 20),
      sound_test_entry("state", "night", 21),      sound_test_entry("state", "morning", 22),
      sound_test_entry("state", "afternoon", 23),  sound_test_entry("state", "evening", 24),
  }};
  void SetUp() override {
    // The table is emptied before the sound handlers go in, so nothing from an earlier test
    // remains; load needs those handlers to turn written bytes into a set.
    resource_handler_table_reset();
    install_sound_resource_handlers();
    sound_test_start(index);
  }
  void TearDown() override {
    // Tear-down runs in the reverse of set-up: the sets go while the sound side and the handlers
    // they were loaded with are still there.
    sets.clear();
    sound_test_stop();
    resource_handler_table_reset();
  }

  void load_common() {
    sound_bank_request_load(h("common"));
    // Loading needs both the bank queue and the kit's rendering to move on, so each round drives
    // the two and then waits 1 ms. The 500 rounds bound the wait, so a bank that never arrives
    // fails the test instead of hanging it.
    for (int i = 0; i < 500 && !sound_bank_is_loaded(h("common")); ++i) {
      sound_bank_process_queue();
      AK::SoundEngine::RenderAudio();
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    ASSERT_TRUE(sound_bank_is_loaded(h("common")));
    // Whatever the loading recorded is dropped, so a test's first look shows just its own calls.
    sound_object_calls_clear();
  }

  // The three slots of each event list stand for acts 0 to 2, and the same event fills them all. A
  // test that needs an act to differ overwrites its slot afterwards.
  static region_audio_box_writer::box box(uint32_t id, vector3d centre, vector3d half, const char* low,
                                          const char* stop, const char* high = nullptr) {
    region_audio_box_writer::box b;
    b.id = id;
    b.centre = centre;
    b.half = half;
    b.start_low = {h(low), h(low), h(low)};
    b.stop_low = {h(stop), h(stop), h(stop)};
    // Both bands share one stop event, so leaving the high band is also seen as the stop named
    // here.
    b.stop_high = b.stop_low;
    if (high != nullptr) b.start_high = {h(high), h(high), h(high)};
    return b;
  }

  // Loads and binds a set (the region activating).
  region_audio_box_set* load(const region_audio_box_writer& w, const char* name = "boxes") {
    // The loaded resource stays owned by sets, and the pointer returned is good until that entry
    // is released or removed.
    sets.push_back(std::make_unique<loaded_resource>(region_audio_box_set_resource_type, w.finish(), name));
    region_audio_box_set* set = sets.back()->object<region_audio_box_set>();
    if (set != nullptr) set->attach(&region_marker);
    return set;
  }

  // The events posted on "ENVIRONMENT" since the last look.
  std::vector<uint32_t> ambience_posts() {
    std::vector<uint32_t> out;
    // Calls are kept in the order they were made, which lets tests check that a stop comes before
    // the next start.
    for (const sound_object_call& c : sound_object_calls())
      if (c.kind == sound_object_call::post && c.object == environment) out.push_back(c.name);
    // This empties the whole record, not just the posts returned, so a test that also wants states
    // or emitter calls must read them first.
    sound_object_calls_clear();
    return out;
  }

  // The places the kit was last given for an object, as "x,y,z".
  static std::string last_position(uint32_t object) {
    char prefix[16];
    // Eight hex digits and a space make a prefix of nine characters, which is why the place starts
    // at offset 9 below. With the terminator it takes 10 of the 16 bytes.
    std::snprintf(prefix, sizeof prefix, "%08x ", object);
    std::string found;
    // The loop runs through the whole log and overwrites the result at each match, so the latest
    // place wins. An object that was never placed gives an empty string.
    for (const platform::call_record& r : platform::call_log_snapshot())
      if (r.call == "SetPosition" && r.args.rfind(prefix, 0) == 0) {
        const std::string rest = r.args.substr(9);
        found = rest.substr(0, rest.find(' '));
      }
    return found;
  }

  // A loaded cube reaching the same distance from the origin on all sides; a smaller reach makes a
  // smaller region for the tests that compare sizes.
  audio_box_region whole_city(const region_audio_box_set* set, float reach = 1000.0f) {
    return audio_box_region{vector3d(-reach, -reach, -reach), vector3d(reach, reach, reach), true, set};
  }

  // Its address alone serves as the region's identity in attach; the value is not used.
  int region_marker = 0;
  std::vector<std::unique_ptr<loaded_resource>> sets;
};

TEST_F(SoundAmbience, ABoxAloneWinsAndPlaysItsLowEvent) {
  load_common();
  region_audio_box_writer w;
  w.boxes = {box(11, {0, 0, 0}, {10, 10, 10}, "amb_a_low", "amb_a_stop")};
  region_audio_box_set* set = load(w);
  ASSERT_NE(set, nullptr);
  const audio_box_region r = whole_city(set);
  std::vector<audio_box*> found;
  audio_box_collect(found, {1, 1, 1}, &r, 1);
  ASSERT_EQ(found.size(), 1u);
  EXPECT_EQ(found[0]->id, 11u);
  float sa, sb;
  // The same box on both sides means there is nothing to fade to, so the first share is the full
  // 1.
  audio_box_crossfade_shares({1, 1, 1}, *found[0], *found[0], &sa, &sb);
  EXPECT_EQ(sa, 1.0f);
  sound_stream_region_audio({1, 1, 1}, &r, 1, 0);
  EXPECT_EQ(ambience_posts(), std::vector<uint32_t>{h("amb_a_low")});
  EXPECT_EQ(sound_ambience_state().box_id, 11u);
  // Taking up a box starts the three-second hold that later tests run down.
  EXPECT_FLOAT_EQ(sound_ambience_state().hold, 3.0f);
  // Outside every box: nothing collected, nothing changes.
  audio_box_collect(found, {50, 0, 0}, &r, 1);
  // The vector still held box 11 from the earlier call, so being empty now also shows that
  // collecting clears old results.
  EXPECT_TRUE(found.empty());
  EXPECT_EQ(audio_box_pick_dominant({50, 0, 0}, found), nullptr);
}

TEST_F(SoundAmbience, OverlappingBoxesCrossFadeAlongTheLineBetweenThem) {
  region_audio_box_writer w;
  // A spans x -18..2, B -2..18: the overlap is -2..2.
  w.boxes = {box(1, {-8, 0, 0}, {10, 10, 10}, "amb_a_low", "amb_a_stop"),
             box(2, {8, 0, 0}, {10, 10, 10}, "amb_b_low", "amb_b_stop")};
  region_audio_box_set* set = load(w);
  const audio_box& a = *set->boxes.data[0];
  const audio_box& b = *set->boxes.data[1];
  // Inside the overlap A's share falls evenly from 1 at x = -2 to 0 at x = 2: at -1 it is (2 - -1)
  // / 4 = 0.75, at 1.5 it is 0.5 / 4 = 0.125. The last two rows lie beyond the overlap, where the
  // shares stay at 1 and 0.
  struct row {
    float x, share_a, share_b;
  } rows[] = {{-1.0f, 0.75f, 0.25f}, {1.5f, 0.125f, 0.875f}, {0.0f, 0.5f, 0.5f}, {-10.0f, 1.0f, 0.0f}, {10.0f, 0.0f, 1.0f}};
  for (const row& r : rows) {
    float sa, sb;
    audio_box_crossfade_shares({r.x, 0, 0}, a, b, &sa, &sb);
    EXPECT_NEAR(sa, r.share_a, 1e-4f) << r.x;
    EXPECT_NEAR(sb, r.share_b, 1e-4f) << r.x;
  }
  const audio_box_region region = whole_city(set);
  std::vector<audio_box*> found;
  audio_box_collect(found, {-1, 0, 0}, &region, 1);
  ASSERT_EQ(found.size(), 2u);
  // The larger share wins: 0.75 for box 1 at x = -1, then 0.875 for box 2 at 1.5. The even split
  // at 0 is left out of the pick.
  EXPECT_EQ(audio_box_pick_dominant({-1, 0, 0}, found)->id, 1u);
  EXPECT_EQ(audio_box_pick_dominant({1.5f, 0, 0}, found)->id, 2u);
}

TEST_F(SoundAmbience, TheSmallestLoadedRegionWithABoxDecides) {
  load_common();
  region_audio_box_writer big, small;
  // The box sizes run against the region sizes: the big region holds the small box. Choosing by
  // box size, or taking the first region in the array, would give box 1 instead of 2.
  big.boxes = {box(1, {0, 0, 0}, {5, 5, 5}, "amb_a_low", "amb_a_stop")};
  small.boxes = {box(2, {0, 0, 0}, {50, 50, 50}, "amb_b_low", "amb_b_stop")};
  region_audio_box_set* big_set = load(big, "big");
  region_audio_box_set* small_set = load(small, "small");
  audio_box_region regions[] = {whole_city(big_set, 1000.0f), whole_city(small_set, 100.0f)};
  std::vector<audio_box*> found;
  audio_box_collect(found, {0, 0, 0}, regions, 2);
  ASSERT_EQ(found.size(), 1u);
  EXPECT_EQ(found[0]->id, 2u);
  // Not loaded, or its boxes missing the point: the larger region decides.
  regions[1].loaded = false;
  audio_box_collect(found, {0, 0, 0}, regions, 2);
  ASSERT_EQ(found.size(), 1u);
  EXPECT_EQ(found[0]->id, 1u);
  regions[1].loaded = true;
  // At y = 60 the point is inside both regions' bounds, but past box 2's half height of 50 and box
  // 1's of 5.
  audio_box_collect(found, {0, 60, 0}, regions, 2);
  EXPECT_TRUE(found.empty());  // the big region's box misses too
  // A region whose bounds miss the point is not asked.
  regions[1].min = vector3d(200, 200, 200);
  regions[1].max = vector3d(300, 300, 300);
  audio_box_collect(found, {0, 0, 0}, regions, 2);
  ASSERT_EQ(found.size(), 1u);
  EXPECT_EQ(found[0]->id, 1u);
}

TEST_F(SoundAmbience, TheHoldKeepsTheBoxThreeSecondsThenItsStopPlays) {
  load_common();
  region_audio_box_writer w;
  w.boxes = {box(1, {-20, 0, 0}, {10, 10, 10}, "amb_a_low", "amb_a_stop"),
             box(2, {20, 0, 0}, {10, 10, 10}, "amb_b_low", "amb_b_stop")};
  region_audio_box_set* set = load(w);
  const audio_box_region r = whole_city(set);
  sound_ambience_state().frame_advance(0.0f, 0, -1, {0, 0, 0});  // the first frame finds the band
  sound_stream_region_audio({-20, 0, 0}, &r, 1, 0);
  EXPECT_EQ(ambience_posts(), std::vector<uint32_t>{h("amb_a_low")});
  // Of the 3 seconds 0.1 is left, so the listener standing in box 2 changes nothing yet.
  sound_ambience_state().frame_advance(2.9f, 0, -1, {0, 0, 0});
  sound_stream_region_audio({20, 0, 0}, &r, 1, 0);
  EXPECT_TRUE(ambience_posts().empty());
  // 3.1 seconds have now gone by and the hold has run out. The next streaming call makes the
  // change, stopping the old box before starting the new one.
  sound_ambience_state().frame_advance(0.2f, 0, -1, {0, 0, 0});
  sound_stream_region_audio({20, 0, 0}, &r, 1, 0);
  EXPECT_EQ(ambience_posts(), (std::vector<uint32_t>{h("amb_a_stop"), h("amb_b_low")}));
  EXPECT_EQ(sound_ambience_state().box_id, 2u);
}

TEST_F(SoundAmbience, CrossingEightyReselectsTheBandEvenWhileHeld) {
  load_common();
  region_audio_box_writer w;
  // A half height of 100 keeps the listener in the same box on both sides of 80, so a change of
  // events can come from the band alone.
  w.boxes = {box(1, {0, 0, 0}, {100, 100, 100}, "amb_a_low", "amb_a_stop", "amb_a_high")};
  region_audio_box_set* set = load(w);
  const audio_box_region r = whole_city(set);
  sound_ambience_state().frame_advance(0.1f, 0, -1, {0, 79.9f, 0});  // the band becomes low
  sound_stream_region_audio({0, 79.9f, 0}, &r, 1, 0);
  EXPECT_EQ(ambience_posts(), std::vector<uint32_t>{h("amb_a_low")});
  // Just 0.1 seconds of the hold have passed, and no streaming call follows: the frame step itself
  // posts the stop and the new start.
  sound_ambience_state().frame_advance(0.1f, 0, -1, {0, 80.1f, 0});
  EXPECT_EQ(ambience_posts(), (std::vector<uint32_t>{h("amb_a_stop"), h("amb_a_high")}));
  EXPECT_EQ(sound_ambience_state().band, 1);
  sound_ambience_state().frame_advance(0.1f, 0, -1, {0, 80.5f, 0});
  EXPECT_TRUE(ambience_posts().empty());
  sound_ambience_state().frame_advance(0.1f, 0, -1, {0, 79.0f, 0});
  EXPECT_EQ(ambience_posts(), (std::vector<uint32_t>{h("amb_a_stop"), h("amb_a_low")}));
}

TEST_F(SoundAmbience, PerActEventsAreReadOnlyForActsZeroToTwo) {
  load_common();
  region_audio_box_writer w;
  region_audio_box_writer::box b = box(1, {0, 0, 0}, {10, 10, 10}, "amb_a_low", "amb_a_stop");
  b.start_low[2] = h("amb_a_act2");
  w.boxes = {b};
  region_audio_box_set* set = load(w);
  const audio_box_region r = whole_city(set);
  struct row {
    int32_t act;
    std::vector<uint32_t> posts;
  } rows[] = {{-1, {}}, {3, {}}, {0, {h("amb_a_low")}}, {2, {h("amb_a_act2")}}};
  for (const row& row : rows) {
    // Without the reset, box 1 would still be current after the act 0 row and the act 2 row would
    // start nothing. The reset posts no stop of its own, as the expected lists show.
    sound_ambience_state().reset();
    sound_stream_region_audio({0, 0, 0}, &r, 1, row.act);
    EXPECT_EQ(ambience_posts(), row.posts) << row.act;
  }
}

TEST_F(SoundAmbience, TheTimeOfDayFollowsTheHour) {
  load_common();
  struct row {
    int32_t hour;
    const char* state;
  } rows[] = {{23, "night"}, {6, "morning"}, {11, "morning"}, {12, "afternoon"}, {18, "evening"}, {22, "evening"},
              {0, "night"}, {5, "night"}};
  for (const row& r : rows) {
    sound_ambience_state().frame_advance(0.1f, 0, r.hour, {0, 0, 0});
    EXPECT_EQ(sound_ambience_state().time_of_day, h(r.state)) << r.hour;
  }
  sound_object_calls_clear();
  sound_ambience_state().frame_advance(0.1f, 0, 3, {0, 0, 0});
  EXPECT_TRUE(sound_object_calls().empty());  // the same state is not sent again
}

TEST_F(SoundAmbience, NothingChangesWhileCommonIsNotLoaded) {
  region_audio_box_writer w;
  w.boxes = {box(1, {0, 0, 0}, {10, 10, 10}, "amb_a_low", "amb_a_stop")};
  region_audio_box_set* set = load(w);
  const audio_box_region r = whole_city(set);
  sound_object_calls_clear();
  sound_stream_region_audio({0, 0, 0}, &r, 1, 0);
  // With the bank loaded, hour 23 would give "night" and a height of 100 the high band; here both
  // fields keep their starting values, 0 and -1.
  sound_ambience_state().frame_advance(0.1f, 0, 23, {0, 100, 0});
  EXPECT_TRUE(sound_object_calls().empty());
  EXPECT_EQ(sound_ambience_state().time_of_day, 0u);
  EXPECT_EQ(sound_ambience_state().band, -1);
}

// ---- emitters ----

TEST_F(SoundAmbience, EmittersPlayFromTheNearestPointOfTheirBoxes) {
  // The listener is set before the load because the emitters are placed as the set is attached,
  // with no update call in between.
  sound_set_listener({0, 0, 0}, {0, 0, 1}, {0, 1, 0});
  region_audio_box_writer w;
  w.emitter_names = {h("fountain"), h("bells")};
  // The nearest point to the origin is on the facing side of each box: 50 - 2 = 48 along x, and
  // -30 + 1 = -29 along z.
  w.emitter_boxes = {{{50, 0, 0}, {2, 2, 2}}, {{0, 0, -30}, {1, 1, 1}}};
  region_audio_box_set* set = load(w);
  ASSERT_EQ(sound_loaded_emitter_set_count(), 1u);
  const uint32_t fountain = sound_emitter_object(set->emitters.data[0]);
  const uint32_t bells = sound_emitter_object(set->emitters.data[1]);
  // The ids run on from those of the sets loaded before in the process.
  EXPECT_GE(fountain, sound_first_emitter_object_id);
  // The extra - 1 leaves room for the second emitter, whose id is one higher.
  EXPECT_LT(fountain, sound_first_emitter_object_id + sound_emitter_object_range - 1);
  EXPECT_EQ(bells, fountain + 1);
  EXPECT_EQ(last_position(fountain), "48,0,0");
  EXPECT_EQ(last_position(bells), "0,0,-29");
  const auto objects = wwise_control_game_objects();
  EXPECT_NE(std::find(objects.begin(), objects.end(), fountain), objects.end());
  // Inside the box the point is the listener itself.
  sound_emitters_update({49, 1, -1});
  EXPECT_EQ(last_position(fountain), "49,1,-1");
  EXPECT_EQ(sound_emitter_find(h("bells")), set->emitters.data[1]);
  EXPECT_EQ(sound_emitter_find(h("nothing")), nullptr);
}

TEST_F(SoundAmbience, EmitterIdsComeFromTheirOwnRange) {
  region_audio_box_writer w;
  w.emitter_names = {h("fountain"), h("bells"), h("fountain")};
  region_audio_box_set* set = load(w);
  for (uint32_t i = 0; i < 3; ++i) {
    const uint32_t object = sound_emitter_object(set->emitters.data[i]);
    EXPECT_GE(object, sound_first_emitter_object_id);
    EXPECT_LT(object, sound_first_emitter_object_id + sound_emitter_object_range);
    // The id must not be the emitter's address cut to 32 bits, which could land anywhere,
    // including among other objects' ids.
    EXPECT_NE(object, static_cast<uint32_t>(reinterpret_cast<uintptr_t>(set->emitters.data[i])));
  }
  // Ids for game and global objects are handed out below the emitters' range, so the kinds cannot
  // clash.
  EXPECT_LT(sound_new_game_object_id(), sound_first_emitter_object_id);
  EXPECT_LT(sound_new_global_object_id(), sound_first_emitter_object_id);
}

TEST_F(SoundAmbience, AnEmitterTurnedOffAndOnRestartsAtTheListener) {
  sound_set_listener({0, 0, 0}, {0, 0, 1}, {0, 1, 0});
  region_audio_box_writer w;
  w.emitter_names = {h("fountain")};
  w.emitter_boxes = {{{10, 0, 0}, {1, 1, 1}}};
  region_audio_box_set* set = load(w);
  const uint32_t object = sound_emitter_object(set->emitters.data[0]);
  sound_emitter_off(h("fountain"));
  auto objects = wwise_control_game_objects();
  EXPECT_EQ(std::find(objects.begin(), objects.end(), object), objects.end());
  const auto stops = wwise_control_stop_all_calls();
  // Turning the emitter off stops everything on its object twice, and the object is no longer
  // registered afterwards.
  EXPECT_EQ(std::count(stops.begin(), stops.end(), object), 2);
  sound_object_calls_clear();
  // The listener moves to the other side while the emitter is off. The box spans x 9 to 11, so a
  // restart using the old place would give 9, and 11 shows that the current one is used.
  sound_set_listener({20, 0, 0}, {0, 0, 1}, {0, 1, 0});
  sound_emitter_on(h("fountain"));
  objects = wwise_control_game_objects();
  EXPECT_NE(std::find(objects.begin(), objects.end(), object), objects.end());
  ASSERT_FALSE(sound_object_calls().empty());
  EXPECT_EQ(sound_object_calls()[0].name, h("fountain"));
  EXPECT_EQ(sound_object_calls()[0].object, object);
  EXPECT_EQ(last_position(object), "11,0,0");
}

TEST_F(SoundAmbience, ARegionUnloadStopsItsEmittersOnceEvenWhenRepeated) {
  region_audio_box_writer w;
  w.emitter_names = {h("fountain")};
  region_audio_box_set* set = load(w);
  const uint32_t object = sound_emitter_object(set->emitters.data[0]);
  set->attach(&region_marker);  // a second activation starts nothing more
  EXPECT_EQ(sound_loaded_emitter_set_count(), 1u);
  sets.back()->release();
  EXPECT_EQ(sound_loaded_emitter_set_count(), 0u);
  auto objects = wwise_control_game_objects();
  EXPECT_EQ(std::find(objects.begin(), objects.end(), object), objects.end());
  // This copy is taken before the repeated detach, so an equal count afterwards means the repeat
  // stopped nothing more.
  const auto stops = wwise_control_stop_all_calls();
  region_emitters_detach(set);
  EXPECT_EQ(wwise_control_stop_all_calls().size(), stops.size());
  EXPECT_EQ(sound_emitter_find(h("fountain")), nullptr);
}

// The sound job moves the emitters while the main thread loads and unloads
// regions: the sets come and go under the sound lock, so the job never
// reads a set that has gone.
TEST_F(SoundAmbience, RegionsComeAndGoWhileTheSoundJobMovesTheEmitters) {
  std::atomic<bool> done{false};
  std::atomic<uint32_t> updates{0};
  // The job captures the locals by reference and must be joined before they go. An early return
  // from here to the join, as a fatal assertion makes, would destroy a running thread and end the
  // process.
  std::thread job([&] {
    while (!done.load()) {
      sound_emitters_update({1, 2, 3});
      updates.fetch_add(1);
    }
  });
  region_audio_box_writer w;
  w.emitter_names = {h("fountain"), h("bells")};
  w.emitter_boxes = {{{5, 0, 0}, {1, 1, 1}}, {{-5, 0, 0}, {1, 1, 1}}};
  // Until the job has run alongside for a while (bounded).
  for (int round = 0; round < 100000 && (round < 200 || updates.load() < 50); ++round) {
    load(w, "stress");
    sets.back()->release();
    sets.pop_back();
  }
  // The flag has to be set before the join, or the job would never leave its loop.
  done = true;
  job.join();
  EXPECT_EQ(sound_loaded_emitter_set_count(), 0u);
  EXPECT_GT(updates.load(), 0u);
}

}  // namespace
