#include "audio/game_sound.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cmath>
#include <cstring>
#include <thread>

#include "audio/game_sound_objects.h"
#include "audio/sound_response.h"
#include "audio/sound_test_support.h"
#include "common/call_log.h"
#include "core/base/process_flags.h"
#include "core/jobs/job_queue.h"
#include "core/memory/heap.h"
#include "core/options/program_options.h"
#include "core/strings/string_hash.h"
#include "wwise/wwise_control.h"

namespace {

std::vector<platform::call_record> kit_records() {
  std::vector<platform::call_record> out;
  for (const platform::call_record& r : platform::call_log_snapshot())
    if (r.channel == "wwise") out.push_back(r);
  return out;
}

std::vector<std::string> kit_calls_with_args(const char* call) {
  std::vector<std::string> out;
  for (const platform::call_record& r : kit_records())
    if (r.call == call) out.push_back(r.args);
  return out;
}

std::string hex(uint32_t v) {
  char text[16];
  std::snprintf(text, sizeof text, "%08x", v);
  return text;
}

// A started layer over a fresh kit, with an index of the names the frame and
// the focus use.
class GameSoundRunning : public testing::Test {
 protected:
  void SetUp() override {
    sound_test_start(index);
  }
  void TearDown() override {
    game_sound_set_step_observer_for_test(nullptr);
    sound_entity.reset();
    sound_test_stop();
  }
  sound_frame_inputs camera_and_hero() const {
    sound_frame_inputs in;
    in.have_camera = true;
    in.have_hero = true;
    in.camera_position = vector3d(1.0f, 2.0f, 3.0f);
    in.camera_z = vector3d(0.0f, 0.0f, 1.0f);
    in.camera_y = vector3d(0.0f, 1.0f, 0.0f);
    in.camera_fov_degrees = 60.0f;
    return in;
  }
  sound_test_index index{{sound_test_entry("event", "PAUSE_GAME", 0x501), sound_test_entry("event", "UNPAUSE_GAME", 0x502),
                          sound_test_entry("rpcp", "master_volume", 0x601), sound_test_entry("rpcp", "music_volume", 0x602),
                          sound_test_entry("rpcp", "sfx_volume", 0x603), sound_test_entry("rpcp", "voice_volume", 0x604)}};
};

TEST(GameSound, TheFirstStartMakesTheAudioHeapAndTheShutDownReleasesItsMemory) {
  game_sound_init();
  memory_heap* heap = audio_heap();
  ASSERT_NE(heap, nullptr);
  EXPECT_STREQ(heap->name, "audio");
  EXPECT_EQ(heap->kind, memory_heap_kind_growing);
  EXPECT_EQ(heap->flags, 0u);
  EXPECT_EQ(heap->capacity, 44040192u);
  EXPECT_EQ(heap->pools, nullptr);
  bool listed = false;
  for (memory_heap* h = memory_heap::first(); h != nullptr; h = h->next) listed |= (h == heap);
  EXPECT_TRUE(listed);
  // Other tests of this binary may have started and shut the layer down
  // before: every start finds the heap with its memory.
  EXPECT_NE(heap->mspace, nullptr);

  game_sound_term();
  EXPECT_EQ(heap->mspace, nullptr);

  // A second start keeps the one heap (the heap list never lets one go) and
  // gives it its memory again.
  game_sound_init();
  EXPECT_EQ(audio_heap(), heap);
  ASSERT_NE(heap->mspace, nullptr);
  void* block = heap->alloc(4096, 16);
  EXPECT_NE(block, nullptr);
  heap->free(block);
  game_sound_term();
  EXPECT_EQ(heap->mspace, nullptr);
  wwise_control_reset();
}

TEST(GameSound, StartUpCallsTheKitInOrderAndRegistersTheSevenGlobalObjects) {
  wwise_control_reset();
  platform::call_log_clear();
  game_sound_init();
  std::vector<std::string> calls;
  for (const platform::call_record& r : kit_records()) calls.push_back(r.call);
  std::vector<std::string> expected = {"MemoryMgr::Init", "StreamMgr::Create", "Init", "MusicEngine::Init"};
  for (int i = 0; i < 6; ++i) expected.push_back("RegisterPlugin");
  for (int i = 0; i < 7; ++i) expected.push_back("RegisterGameObj");
  EXPECT_EQ(calls, expected);
  EXPECT_EQ(kit_calls_with_args("MemoryMgr::Init"), std::vector<std::string>{"pools=50 -> 1"});
  EXPECT_EQ(kit_calls_with_args("StreamMgr::Create"), std::vector<std::string>{"memory=32768"});
  EXPECT_EQ(kit_calls_with_args("Init"),
            std::vector<std::string>{"init[12]=00680000 init[28]=00050000 platform[12]=00008000 "
                                     "platform[24]=00008000 platform[28]=00580000 -> 1"});
  EXPECT_EQ(kit_calls_with_args("RegisterPlugin"),
            (std::vector<std::string>{"3 0 00000069 -> 1", "2 0 00000065 -> 1", "3 0 0000006a -> 1",
                                      "3 0 0000006c -> 1", "3 0 0000006e -> 1", "3 0 00000073 -> 1"}));
  std::vector<std::string> objects;
  for (uint32_t i = 0; i < 7; ++i) objects.push_back(hex(0x10000000u + i) + " -> 1");
  EXPECT_EQ(kit_calls_with_args("RegisterGameObj"), objects);
  EXPECT_EQ(sound_find_global_object("cut_scene"), 0x10000003u);
  EXPECT_EQ(sound_find_global_object("right_hero_web"), 0x10000006u);
  EXPECT_EQ(sound_find_global_object("NOWHERE"), 0x10000000u);
  EXPECT_FALSE(sound_is_shut_down());

  platform::call_log_clear();
  sound_engine_shutdown();
  sound_engine_shutdown();
  calls.clear();
  for (const platform::call_record& r : kit_records()) calls.push_back(r.call);
  // The hero's web objects fall silent before the kit goes.
  EXPECT_EQ(calls, (std::vector<std::string>{"StopAll", "StopAll", "MusicEngine::Term", "Term", "StreamMgr::Destroy",
                                             "MemoryMgr::Term"}));
  EXPECT_TRUE(sound_is_shut_down());
  EXPECT_FALSE(wwise_control_memory_initialized());
  EXPECT_EQ(wwise_control_stream_managers(), 0);

  // The term after a shut-down stops nothing twice.
  platform::call_log_clear();
  game_sound_term();
  EXPECT_TRUE(kit_records().empty());
  wwise_control_reset();
}

TEST_F(GameSoundRunning, FocusLossAndRegainPostThePauseEventsOnTheGlobalObjectAndNothingAfterShutDown) {
  pause_sound(1);
  pause_sound(0);
  EXPECT_EQ(kit_calls_with_args("PostEvent"),
            (std::vector<std::string>{"00000501 10000000 flags=00000000 -> 1", "00000502 10000000 flags=00000000 -> 2"}));
  sound_engine_shutdown();
  platform::call_log_clear();
  pause_sound(1);
  sound_post_event("PAUSE_GAME");
  EXPECT_TRUE(kit_calls_with_args("PostEvent").empty());
}

// The listener sits d in front of the camera: a fixed distance, or a value
// over tan of the field of view clamped to 1.5 rad, or, with a field of view
// of nothing, the value itself.
TEST_F(GameSoundRunning, TheListenerSitsTheMicrophoneDistanceInFrontOfTheCamera) {
  struct row {
    const char* name;
    bool dynamic;
    float value;
    float fov;
    float expected_z;
  };
  const row rows[] = {
      {"fixed", false, 5.0f, 60.0f, 8.0f},
      {"dynamic 60", true, 2.0f, 60.0f, 3.0f + 2.0f / std::tan(60.0f * 0.0174533f)},
      {"dynamic 120 clamps to 1.5 rad", true, 2.0f, 120.0f, 3.0f + 2.0f / std::tan(1.5f)},
      {"dynamic fov 0", true, 2.0f, 0.0f, 5.0f},
  };
  for (const row& r : rows) {
    SCOPED_TRACE(r.name);
    if (r.dynamic)
      sound_set_dynamic_mic_zoom(r.value);
    else
      sound_set_fixed_mic_zoom(r.value);
    sound_frame_inputs in = camera_and_hero();
    in.camera_fov_degrees = r.fov;
    game_sound_frame_advance(0.033f, in);
    const AkListenerPosition l = wwise_control_listener();
    EXPECT_FLOAT_EQ(l.Position.X, 1.0f);
    EXPECT_FLOAT_EQ(l.Position.Y, 2.0f);
    EXPECT_NEAR(l.Position.Z, r.expected_z, 1e-4f);
    EXPECT_FLOAT_EQ(l.OrientationFront.Z, 1.0f);
    EXPECT_FLOAT_EQ(l.OrientationTop.Y, 1.0f);
    EXPECT_NEAR(sound_get_listener_position().z, r.expected_z, 1e-4f);
  }
}

TEST_F(GameSoundRunning, TheFirstFrameSendsAllFourVolumesAndLaterFramesOnlyChangedOnes) {
  const float saved = option_volume_music.value;
  game_sound_frame_advance(0.033f, camera_and_hero());
  EXPECT_EQ(kit_calls_with_args("SetRTPCValue"),
            (std::vector<std::string>{"00000601 100 all -> 1", "00000602 100 all -> 1", "00000603 100 all -> 1",
                                      "00000604 100 all -> 1"}));
  platform::call_log_clear();
  game_sound_frame_advance(0.033f, camera_and_hero());
  EXPECT_TRUE(kit_calls_with_args("SetRTPCValue").empty());
  option_volume_music.value = 40.0f;
  game_sound_frame_advance(0.033f, camera_and_hero());
  EXPECT_EQ(kit_calls_with_args("SetRTPCValue"), std::vector<std::string>{"00000602 40 all -> 1"});
  option_volume_music.value = saved;
}

TEST_F(GameSoundRunning, AFrameWithoutCameraOrHeroNeitherMovesTheListenerNorRenders) {
  const size_t renders = wwise_control_render_calls();
  sound_frame_inputs no_camera = camera_and_hero();
  no_camera.have_camera = false;
  sound_frame_inputs no_hero = camera_and_hero();
  no_hero.have_hero = false;
  game_sound_frame_advance(0.033f, no_camera);
  game_sound_frame_advance(0.033f, no_hero);
  EXPECT_EQ(wwise_control_render_calls(), renders);
  EXPECT_TRUE(kit_records().empty());
}

float g_moved_dt = 0.0f;
uint32_t g_moved_count = 0;
uint32_t g_moved_last = 0;
vector3d g_listener_seen_by_moved{};
bool g_listener_known_to_moved = false;

// The sixth step hands the answers copied for the frame's moved entities to
// the entity sound interfaces' step, after the listener is placed (they
// measure their distance to it).
TEST_F(GameSoundRunning, TheMovedEntitiesStepGetsTheFramesHandlesAfterTheListenerIsPlaced) {
  sound_entity_services hooks{};
  hooks.moved_entities_advance = [](float dt, const sound_emitter_inputs* emitters, uint32_t count) {
    g_moved_dt = dt;
    g_moved_count = count;
    g_moved_last = count > 0 ? emitters[count - 1].handle : 0;
    g_listener_known_to_moved = sound_listener_position(&g_listener_seen_by_moved);
  };
  sound_entity.install(hooks);
  sound_set_fixed_mic_zoom(5.0f);
  static sound_frame_inputs in;
  in = camera_and_hero();
  struct row {
    const char* what;
    uint32_t count;
    uint32_t expected_count;
  };
  // More interfaces than moved entities when conglomerates bring members.
  const row rows[] = {{"none", 0, 0}, {"three", 3, 3}, {"full", 1600, 1600}, {"with members", 5000, 5000}};
  for (const row& r : rows) {
    SCOPED_TRACE(r.what);
    g_moved_count = 0xFFFF;
    in.emitters.assign(r.count, sound_emitter_inputs{});
    for (uint32_t i = 0; i < r.count; ++i) in.emitters[i].handle = 100 + i;
    game_sound_frame_advance(0.025f, in);
    EXPECT_FLOAT_EQ(g_moved_dt, 0.025f);
    EXPECT_EQ(g_moved_count, r.expected_count);
    EXPECT_EQ(g_moved_last, r.expected_count > 0 ? 100 + r.expected_count - 1 : 0u);
    EXPECT_TRUE(g_listener_known_to_moved);
    EXPECT_FLOAT_EQ(g_listener_seen_by_moved.z, 8.0f);
  }
}

// The entity sound interfaces ask the layer for the listener: none before
// a frame has placed it, the placed one while the layer runs, none after the
// kit stops.
TEST_F(GameSoundRunning, TheListenerIsKnownOnceAFramePlacedItAndUntilTheKitStops) {
  vector3d out{-1.0f, -1.0f, -1.0f};
  EXPECT_FALSE(sound_listener_position(&out));
  EXPECT_FLOAT_EQ(out.x, -1.0f);
  sound_frame_inputs no_camera = camera_and_hero();
  no_camera.have_camera = false;
  game_sound_frame_advance(0.033f, no_camera);
  EXPECT_FALSE(sound_listener_position(&out));
  sound_set_fixed_mic_zoom(0.0f);
  game_sound_frame_advance(0.033f, camera_and_hero());
  ASSERT_TRUE(sound_listener_position(&out));
  EXPECT_FLOAT_EQ(out.x, 1.0f);
  EXPECT_FLOAT_EQ(out.y, 2.0f);
  EXPECT_FLOAT_EQ(out.z, 3.0f);
  sound_engine_shutdown();
  EXPECT_FALSE(sound_listener_position(&out));
  // A new start forgets the old frame's listener.
  game_sound_term();
  game_sound_init();
  EXPECT_FALSE(sound_listener_position(&out));
}

std::vector<int>* g_steps = nullptr;

TEST_F(GameSoundRunning, TheFrameTakesItsThirteenStepsInOrderAndRendersLast) {
  std::vector<int> steps;
  g_steps = &steps;
  game_sound_set_step_observer_for_test([](int s) { g_steps->push_back(s); });
  game_sound_frame_advance(0.033f, camera_and_hero());
  EXPECT_EQ(steps, (std::vector<int>{1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13}));
  std::vector<platform::call_record> records = kit_records();
  ASSERT_FALSE(records.empty());
  EXPECT_EQ(records.front().call, "SetListenerPosition");
  EXPECT_EQ(records.back().call, "RenderAudio");
  g_steps = nullptr;
}

TEST_F(GameSoundRunning, WithJobsOffTheSubmitRunsTheFrameAtOnce) {
  const bool saved = jobs_enabled;
  jobs_enabled = false;
  const size_t renders = wwise_control_render_calls();
  game_sound_wait_job(0.033f);
  game_sound_submit_job(camera_and_hero());
  EXPECT_EQ(wwise_control_render_calls(), renders + 1);
  game_sound_wait_jobs_once(0, 1);
  jobs_enabled = saved;
}

// A sound frame's voices are the events the kit took between two waits for
// the job: the main thread's posts and the job's own, a sound response's
// too; a post the kit refused or the index lacks is no voice.
TEST_F(GameSoundRunning, ASoundFramesVoicesAreTheEventsTheKitTookBetweenTwoWaits) {
  const bool saved = jobs_enabled;
  jobs_enabled = false;
  sound_entity_services hooks{};
  hooks.moved_entities_advance = [](float, const sound_emitter_inputs*, uint32_t count) {
    for (uint32_t i = 0; i < count; ++i) sound_post_event(compute_string_hash("PAUSE_GAME"), sound_global_object_first);
  };
  sound_entity.install(hooks);
  sound_frame_inputs in = camera_and_hero();
  in.emitters.resize(3);
  game_sound_wait_job(0.033f);
  EXPECT_EQ(sound_frame_voices(), 0u);  // no frame yet
  const uint32_t started = sound_voices_started();
  game_sound_submit_job(in);  // the job posts three
  sound_post_event(compute_string_hash("PAUSE_GAME"), sound_global_object_first);
  wwise_control_refuse_event(0x502);
  EXPECT_FALSE(sound_post_event(compute_string_hash("UNPAUSE_GAME"), sound_global_object_first));
  EXPECT_FALSE(sound_post_event(compute_string_hash("no_such_event"), sound_global_object_first));
  sound_response response(compute_string_hash("PAUSE_GAME"), sound_global_object_first);
  response.post();
  game_sound_wait_jobs_once(0, 1);
  EXPECT_EQ(sound_frame_voices(), 0u);  // counted at the frame's next wait
  game_sound_wait_job(0.033f);
  EXPECT_EQ(sound_frame_voices(), 5u);
  EXPECT_EQ(sound_voices_started(), started + 5);
  game_sound_wait_job(0.033f);
  EXPECT_EQ(sound_frame_voices(), 0u);  // a frame that posted nothing
  response.clear();
  jobs_enabled = saved;
}

std::atomic<bool> g_let_job_go{false};
std::vector<uint32_t> g_job_moved;
std::atomic<bool> g_job_started{false};

// The job runs on a worker and reads the copy handed to the submit: the
// main thread's camera moving on meanwhile does not reach it.
TEST_F(GameSoundRunning, TheJobRunsOnAWorkerFromTheMainThreadsSnapshot) {
  jq_init();
  jq_set_job_capacity(64);
  jq_set_job_type_capacity(8);
  jq_set_worker_count(1);
  const bool saved = jobs_enabled;
  jobs_enabled = true;
  game_sound_job_type.register_type();
  ASSERT_TRUE(game_sound_job_type.registered());
  g_let_job_go = false;
  g_job_started = false;
  g_job_moved.clear();
  sound_entity_services hooks{};
  hooks.moved_entities_advance = [](float, const sound_emitter_inputs* emitters, uint32_t count) {
    g_job_started = true;
    while (!g_let_job_go) std::this_thread::yield();
    for (uint32_t i = 0; i < count; ++i) g_job_moved.push_back(emitters[i].handle);
  };
  sound_entity.install(hooks);
  sound_set_fixed_mic_zoom(0.0f);
  platform::call_log_record("test", "main");
  static sound_frame_inputs live;
  live = camera_and_hero();
  live.emitters.resize(2);
  live.emitters[0].handle = 7;
  live.emitters[1].handle = 9;
  game_sound_wait_job(0.033f);
  game_sound_submit_job(live);
  for (int i = 0; i < 2000 && !g_job_started; ++i) std::this_thread::sleep_for(std::chrono::milliseconds(1));
  ASSERT_TRUE(g_job_started);
  // The world frame moves on while the job runs: the camera and the
  // moved-entity records it writes do not reach the job.
  live.camera_position = vector3d(100.0f, 100.0f, 100.0f);
  live.emitters[0].handle = 11;
  live.emitters.push_back(sound_emitter_inputs{});
  g_let_job_go = true;
  game_sound_wait_jobs_once(0, 1);
  EXPECT_FLOAT_EQ(sound_get_listener_position().x, 1.0f);
  EXPECT_EQ(g_job_moved, (std::vector<uint32_t>{7, 9}));
  uint32_t main_thread = 0, render_thread = 0;
  for (const platform::call_record& r : platform::call_log_snapshot()) {
    if (r.channel == "test") main_thread = r.thread_id;
    if (r.channel == "wwise" && r.call == "RenderAudio") render_thread = r.thread_id;
  }
  EXPECT_NE(render_thread, 0u);
  EXPECT_NE(render_thread, main_thread);
  game_sound_job_type.unregister_type();
  jq_stop();
  jq_shutdown();
  jobs_enabled = saved;
}

TEST(GameSoundOptions, TheAudioAndCameraOptionsExistWithTheirDefaults) {
  struct row {
    const char* section;
    const char* key;
    const char* description;
  };
  const row rows[] = {{"Audio", "VOLUME_MASTER", "master volume"}, {"Audio", "VOLUME_MUSIC", "music volume"},
                      {"Audio", "VOLUME_SFX", "sfx volume"},       {"Audio", "VOLUME_VOICE", "voice volume"},
                      {"Camera", "LOOKAROUND_CAMERA_INVERT_LR", ""}, {"Camera", "LOOKAROUND_CAMERA_INVERT_UD", ""}};
  for (const row& r : rows) {
    SCOPED_TRACE(r.key);
    development_option_base* o = find_development_option(r.section, r.key);
    ASSERT_NE(o, nullptr);
    EXPECT_STREQ(o->section, r.section);
    EXPECT_STREQ(o->subsection, "");
    EXPECT_STREQ(o->description, r.description);
  }
  EXPECT_EQ(option_volume_master.default_value, 100.0f);
  EXPECT_EQ(option_volume_music.default_value, 100.0f);
  EXPECT_EQ(option_volume_sfx.default_value, 100.0f);
  EXPECT_EQ(option_volume_voice.default_value, 100.0f);
  EXPECT_FALSE(option_lookaround_camera_invert_lr.default_value);
  EXPECT_FALSE(option_lookaround_camera_invert_ud.default_value);
}

TEST(GameSoundOptions, MutingTheMasterVolumeSetsItsOptionToZero) {
  const float saved = option_volume_master.value;
  sound_mute_master_volume();
  EXPECT_EQ(option_volume_master.value, 0.0f);
  option_volume_master.value = saved;
}

}  // namespace

namespace {

TEST(GameSoundOptions, SavedVolumesAreTheMusicSfxAndVoiceOptionsScaledAndBadOnesClamped) {
  const float saved[3] = {option_volume_music.value, option_volume_sfx.value, option_volume_voice.value};
  option_volume_music.value = 50.0f;
  option_volume_sfx.value = 25.0f;
  option_volume_voice.value = 100.0f;
  float out[3];
  sound_saved_volumes(out);
  EXPECT_FLOAT_EQ(out[0], 0.5f);
  EXPECT_FLOAT_EQ(out[1], 0.25f);
  EXPECT_FLOAT_EQ(out[2], 1.0f);
  const float back[3] = {0.75f, 7.0f, -1.0f};
  sound_restore_volumes(back);
  EXPECT_FLOAT_EQ(option_volume_music.value, 75.0f);
  EXPECT_FLOAT_EQ(option_volume_sfx.value, 100.0f);
  EXPECT_FLOAT_EQ(option_volume_voice.value, 0.0f);
  option_volume_music.value = saved[0];
  option_volume_sfx.value = saved[1];
  option_volume_voice.value = saved[2];
}

// The pack streamer's waits keep the kit rendering (bank completions and
// event ends go on) while the layer runs, and stop once it is shut down:
// the game hands the step to the streaming with its own answers, so it must
// do nothing while the layer is down.
TEST(GameSoundWaits, ThePackStreamersWaitsRenderTheKitUntilShutDown) {
  wwise_control_reset();
  const size_t before = wwise_control_render_calls();
  game_sound_wait_advance(0.1f);
  EXPECT_EQ(wwise_control_render_calls(), before);
  game_sound_init();
  const size_t renders = wwise_control_render_calls();
  game_sound_wait_advance(0.1f);
  EXPECT_EQ(wwise_control_render_calls(), renders + 1);
  sound_engine_shutdown();
  game_sound_wait_advance(0.1f);
  EXPECT_EQ(wwise_control_render_calls(), renders + 1);
  game_sound_term();
  wwise_control_reset();
}

}  // namespace
