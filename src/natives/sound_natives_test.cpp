/*
 * Tests the script functions of the sound layer in two ways. A table of rows runs them through
 * assembled scripts with the layer down, showing what a script gets when nothing is loaded. The
 * fixture then starts the layer with a small index and calls the natives by name for a script
 * instance of its own, checking the recorded sound calls, the response handles and the Wwise call
 * log. Later tests follow a response through posting, waiting, destruction and the end of its
 * instance, including destruction while a callback runs.
 */
#include "natives/sound_natives.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <climits>
#include <cmath>
#include <cstring>
#include <memory>
#include <thread>
#include <vector>

#include "audio/sounds/sound_music.h"
#include "audio/sound_response.h"
#include "audio/sound_test_support.h"
#include "core/strings/string_hash.h"
#include "entity/actor/actor.h"
#include "entity/interface_tables/entity_interface_table.h"
#include "entity/model/entity_test_support.h"
#include "interfaces/sound/sound_interface.h"
#include "natives/native_call_test_support.h"
#include "natives/native_case_table_test_support.h"
#include "script/library/script_native_frame.h"
#include "script/vm/instances/script_instance.h"
#include "script/vm/instances/vm_pools.h"
#include "wwise/wwise.h"

namespace {

// Recorded calls carry names as hashes, so expected names are hashed the same way before
// comparing.
uint32_t h(const char* text) { return compute_string_hash(text); }

// Every native of the sound layer through an assembled script, with the
// layer down: what a script sees of each with nothing loaded.
constexpr const char* sound_rows = R"(
sound_post_event__entity__str              | actor0 str play      | one_actor | none  | frames=1 | 1
sound_post_event__entity__str              | dead str play        | one_actor | none  | frames=1 | 1
sound_post_event__str                      | str play             | empty     | none  | frames=1 | 1
sound_post_event__str__uint                | str play word 256    | empty     | none  | frames=1 | 1
sound_rtpc__entity__str__num               | actor0 str speed num 3 | one_actor | none | frames=1 | 1
sound_rtpc__str__str__num                  | str NOWHERE str speed num 3 | empty | none | frames=1 | 1
sound_switch__entity__str__str             | dead str surface str mud | one_actor | none | frames=1 | 1
sound_switch__str__str__str                | str MUSIC str mood str calm | empty | none | frames=1 | 1
sound_state__str__str                      | str act str act1     | empty     | none  | frames=1 | 1
sound_occlusion_enable__bool               | num 1                | empty     | none  | frames=1 | 1
sound_emitter_on__str                      | str fountain         | empty     | none  | frames=1 | 1
sound_emitter_off__str                     | str fountain         | empty     | none  | frames=1 | 1
sound_set_music_mode__num                  | num 3.7              | empty     | none  | frames=1 | 1
sound_get_music_mode                       |                      | empty     | num 3 | - | 1
sound_set_chase_distance__num              | num 40               | empty     | none  | frames=1 | 1
sound_set_countdown_time__num              | num 60               | empty     | none  | frames=1 | 1
sound_set_music_intensity_bias__num        | num 2                | empty     | none  | frames=1 | 1
sound_set_music_intensity_gain__num        | num 0.5              | empty     | none  | frames=1 | 1
sound_set_fixed_mic_zoom__num              | num 2                | empty     | none  | frames=1 | 1
sound_set_dynamic_mic_zoom__num            | num 1                | empty     | none  | frames=1 | 1
alloc_modulator__entity__str__num          | dead str p num 0.5   | one_actor | any1  | frames=1 | 1
free_modulator__uint                       | word 64              | empty     | none  | frames=1 | 1
set_modulator_period__uint__num            | word 70 num 0        | empty     | none  | frames=1 | 1
set_modulator_waveform__uint__num          | word 3 num 6.9       | empty     | none  | frames=1 | 1
load_bank__str                             | str nothing          | empty     | none  | frames=1 | 1
unload_bank__str                           | str nothing          | empty     | none  | frames=1 | 1
is_bank_loaded__str                        | str other            | empty     | num 0 | - | 1
is_bank_loader_idle                        |                      | empty     | any1  | - | 1
create_sound_response__str                 | str play             | empty     | any1  | frames=1 | 1
create_sound_response__entity__str         | dead str play        | one_actor | null  | frames=1 | 1
create_sound_response__entity__str         | actor0 str play      | one_actor | any1  | frames=1 | 1
create_sound_response__str__uint           | str play word 256    | empty     | any1  | frames=1 | 1
destroy_sound_response__sound_response     | null                 | empty     | null  | frames=1 | 1
sound_response__post                       | null                 | empty     | none  | frames=1 | 1
sound_response__wait                       | null                 | empty     | none  | frames=1 | 1
sound_response__is_active                  | null                 | empty     | num 0 | - | 1
sound_response__set_position__vector3d     | null vec 1 2 3       | empty     | none  | frames=1 | 1
destroy_sound_response__sound_response     | word 305419896       | empty     | null  | frames=1 | 1
sound_response__post                       | word 305419896       | empty     | none  | frames=1 | 1
sound_response__post                       | word 1               | empty     | none  | frames=1 | 1
sound_response__wait                       | word 305419896       | empty     | none  | frames=1 | 1
sound_response__is_active                  | word 305419896       | empty     | num 0 | - | 1
sound_response__set_position__vector3d     | word 305419896 vec 1 2 3 | empty | none  | frames=1 | 1
)";

// Some rows create responses and leave them to their instance, so the hook has to be in place
// while the table runs. It is global state and is removed again so that it does not reach other
// tests.
TEST(SoundNativeRows, EachNativeAnswersItsRows) {
  install_sound_response_release_hook();
  native_case_run_table(sound_rows, sound_natives());
  remove_sound_response_release_hook();
}

// The natives over a running sound layer, called on a thread of a script
// instance of their own.
class SoundNatives : public entity_test::world_fixture {
 protected:
  // The index is what the running layer knows. Names outside it can still be hashed, but an event
  // such as not_in_the_index will not play.
  sound_test_index index{{sound_test_entry("event", "play", 11), sound_test_entry("event", "boom", 12),
                          sound_test_entry("rpcp", "speed", 21), sound_test_entry("switch", "mood", 31),
                          sound_test_entry("switch", "calm", 32)}};
  // The order matters: the layer starts with its index first, the pools exist before an instance
  // is taken from them, and the hook is in place before a test can create a response.
  void SetUp() override {
    entity_test::world_fixture::SetUp();
    sound_test_start(index);
    vm_pools_setup();
    install_sound_response_release_hook();
    // The pool hands out untyped storage, so the instance is cast and constructed by hand, and
    // later torn down by hand as well.
    instance = static_cast<script_instance*>(script_instance_pool.take());
    instance->construct(0x50D0u, 0, 0);
    // Calls recorded during the start are dropped, so that a test can count exactly the ones it
    // causes.
    sound_object_calls_clear();
  }
  // The instance ends while the hook and the layer are still up, because freeing its leftover
  // responses needs both. A test may already have ended it, hence the null check.
  void TearDown() override {
    if (instance != nullptr) end_instance();
    remove_sound_response_release_hook();
    sound_test_stop();
    entity_test::world_fixture::TearDown();
  }
  // Owned responses are released before the teardown, and the storage goes back to the pool last.
  // Clearing the pointer keeps TearDown from ending the same instance twice.
  void end_instance() {
    instance->release_owned();
    instance->teardown();
    script_instance_pool.give_back(instance);
    instance = nullptr;
  }
  // Runs a native by its full table name with the fixture's instance as the caller, so created
  // responses are recorded there. The returned words are what the native pushed, and the list is
  // empty for one without a result.
  std::vector<uint32_t> call(const char* name, std::initializer_list<uint32_t> args) {
    return call_listed_native(sound_natives(), name, std::span<const uint32_t>(args.begin(), args.size()), instance);
  }
  // Script words carry floats as raw bits, so 1.0f is passed as 0x3F800000 and not as the integer
  // 1. Copying the bytes avoids reading a float through an integer pointer.
  static uint32_t num(float f) {
    uint32_t w;
    std::memcpy(&w, &f, 4);
    return w;
  }
  // The handle a create answered, and the response it names.
  static uint32_t handle(const std::vector<uint32_t>& out) { return out.size() == 1 ? out[0] : 0; }
  // Gives null for a stale handle, and also when the call did not answer exactly one word, since
  // handle then yields 0.
  static sound_response* made(const std::vector<uint32_t>& out) { return sound_response_from_handle(handle(out)); }
  script_instance* instance = nullptr;
};

TEST_F(SoundNatives, APostOnAnEntityWithoutASoundInterfaceMakesOne) {
  actor a(string_hash("bell_actor"), 0);
  // Without this check the test could pass on an interface that the actor had from the start.
  EXPECT_EQ(entity_get_interface(&a, interface_type_sound), nullptr);
  call("slf__sound_post_event__entity__str__t", {a.handle, text_word("play")});
  EXPECT_NE(entity_get_interface(&a, interface_type_sound), nullptr);
  ASSERT_FALSE(sound_object_calls().empty());
  EXPECT_EQ(sound_object_calls().back().kind, sound_object_call::post);
  EXPECT_EQ(sound_object_calls().back().name, h("play"));
  // The post must go to an object of the entity's own, not to one of the global sound objects,
  // whose ids lie lower.
  EXPECT_GE(sound_object_calls().back().object, sound_first_entity_object_id);
}

// Four natives are called in a row and the recorded calls are compared by position, so the order
// of the calls below must match the indices.
TEST_F(SoundNatives, GlobalObjectsByNameAndAnUnknownNameMeansGlobal) {
  call("slf__sound_rtpc__str__str__num__t", {text_word("nowhere"), text_word("speed"), num(4.0f)});
  call("slf__sound_switch__str__str__str__t", {text_word("music"), text_word("mood"), text_word("calm")});
  call("slf__sound_post_event__str__t", {text_word("boom")});
  // Here the object is given by id instead of by name, and must arrive unchanged.
  call("slf__sound_post_event__str__uint__t", {text_word("boom"), 0x10000003u});
  const auto& c = sound_object_calls();
  // One record for each native: an extra or missing call would shift the indices, so the test
  // stops here if the count is off.
  ASSERT_EQ(c.size(), 4u);
  // The name nowhere matches no global object, so the parameter lands on 0x10000000, the same
  // object that the plain post uses.
  EXPECT_EQ(c[0].object, 0x10000000u);
  EXPECT_EQ(c[0].value, 4.0f);
  // A known name selects its own object, 0x10000004 for music.
  EXPECT_EQ(c[1].object, 0x10000004u);
  EXPECT_EQ(c[1].state, h("calm"));
  EXPECT_EQ(c[2].object, 0x10000000u);
  EXPECT_EQ(c[3].object, 0x10000003u);
}

TEST_F(SoundNatives, MusicAndModulators) {
  call("slf__sound_set_music_mode__num__t", {num(-2.9f)});
  // Truncation goes toward zero: -2.9 gives -2, where rounding down would give -3.
  EXPECT_EQ(sound_music_mode(), -2);
  call("slf__sound_set_music_mode__num__t", {num(5.9f)});
  // The mode set from 5.9 is stored as 5 and comes back as the float 5.0.
  EXPECT_EQ(call("slf__sound_get_music_mode__t", {}), std::vector<uint32_t>{num(5.0f)});
  // Numbers past the integers take the nearest end, infinities none.
  call("slf__sound_set_music_mode__num__t", {num(-1.16e25f)});
  EXPECT_EQ(sound_music_mode(), INT32_MIN);
  call("slf__sound_set_music_mode__num__t", {num(3e9f)});
  // 3e9 lies above the largest 32-bit integer, 2147483647, and is held at that value.
  EXPECT_EQ(sound_music_mode(), INT32_MAX);
  call("slf__sound_set_music_mode__num__t", {num(-INFINITY)});
  // Minus infinity gives 0 and not INT32_MIN, because the test for finite values comes before the
  // saturating conversion.
  EXPECT_EQ(sound_music_mode(), 0);
  call("slf__sound_set_music_intensity_gain__num__t", {num(0.25f)});
  // Also covers the shared set_number wrapper, which has to reach the setter named in its table
  // entry.
  EXPECT_FLOAT_EQ(sound_music().gain, 0.25f);
  // An entity that is gone gets no slot.
  EXPECT_EQ(call("slf__alloc_modulator__entity__str__num__t", {0, text_word("p"), num(0.5f)}),
            std::vector<uint32_t>{sound_no_modulator});
  call("slf__set_modulator_waveform__uint__num__t", {0, num(6.9f)});
  // The waveform is truncated like the music mode, so 6.9 selects 6 and not 7.
  EXPECT_EQ(sound_modulator_at(0)->waveform, 6u);
  call("slf__set_modulator_period__uint__num__t", {0, num(0.0f)});
  // A period of 0 has no reciprocal; the layer settles on a frequency of 2 instead of an infinite
  // one.
  EXPECT_FLOAT_EQ(sound_modulator_at(0)->frequency, 2.0f);
  call("slf__free_modulator__uint__t", {0xFFFFFFFFu});  // ignored
}

TEST_F(SoundNatives, ALoadedBankAnswersOnlyOnceTheKitHasLoadedIt) {
  call("slf__load_bank__str__t", {text_word("harbour")});
  // The request has only been queued at this point, so the bank is not loaded and the loader is
  // not idle.
  EXPECT_EQ(call("slf__is_bank_loaded__str__t", {text_word("harbour")}), std::vector<uint32_t>{num(0.0f)});
  EXPECT_EQ(call("slf__is_bank_loader_idle__t", {}), std::vector<uint32_t>{num(0.0f)});
  // Loading needs the queue processed and the engine rendered, both driven from here. The limit of
  // 200 turns makes a bank that never loads fail the test instead of hanging it.
  for (int i = 0; i < 200 && !sound_bank_is_loaded(h("harbour")); ++i) {
    sound_bank_process_queue();
    AK::SoundEngine::RenderAudio();
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  EXPECT_EQ(call("slf__is_bank_loaded__str__t", {text_word("harbour")}), std::vector<uint32_t>{num(1.0f)});
}

TEST_F(SoundNatives, AResponsePostsWaitsAndIsDestroyed) {
  const uint32_t word = handle(call("slf__create_sound_response__str__t", {text_word("play")}));
  sound_response* r = sound_response_from_handle(word);
  ASSERT_NE(r, nullptr);
  EXPECT_EQ(r->event, h("play"));
  // Creating a response from a name alone picks no game object; the first post does that.
  EXPECT_EQ(r->object, 0u);
  call("slf__sound_response__post__t", {word});
  EXPECT_GE(r->object, 0x10000007u);  // a global id of its own
  EXPECT_EQ(call("slf__sound_response__is_active__t", {word}), std::vector<uint32_t>{num(1.0f)});
  // The handle takes the first word and the three floats of the vector follow it, which is the
  // layout response_set_position reads.
  call("slf__sound_response__set_position__vector3d__t", {word, num(1), num(2), num(3)});
  EXPECT_EQ(sound_object_calls().back().kind, sound_object_call::position);
  // The position goes to the object that the post assigned, not to a global one.
  EXPECT_EQ(sound_object_calls().back().object, r->object);
  EXPECT_EQ(call("slf__destroy_sound_response__sound_response__t", {word}), std::vector<uint32_t>{0});
  // Gone from the instance: its end releases nothing more.
  platform::call_log_clear();
  end_instance();
  // The log was cleared after the destroy, so a Wwise call found now could only come from the
  // instance's end touching a response it no longer owns.
  EXPECT_TRUE(platform::call_log_calls("wwise").empty());
}

// A response destroyed twice, or by a script other than its maker before
// the maker ends, is freed once: the later destroys and the maker's end find
// nothing, the old handle posts nothing, and new responses each get a record
// of their own.
TEST_F(SoundNatives, AResponseDestroyedTwiceOrByAnotherScriptIsFreedOnce) {
  // The second instance plays the other script. The fixture knows nothing of it, so the test has
  // to end it and give it back itself.
  script_instance* other = static_cast<script_instance*>(script_instance_pool.take());
  other->construct(0x50D1u, 0, 0);
  // Later counts are compared with this one, so handles that were in use before do not matter.
  const uint32_t in_use = sound_response_handles_in_use();
  const uint32_t twice = handle(call("slf__create_sound_response__str__t", {text_word("play")}));
  const uint32_t shared = handle(call("slf__create_sound_response__str__t", {text_word("play")}));
  ASSERT_NE(twice, 0u);
  ASSERT_NE(shared, 0u);
  // The shared response is playing when the other script destroys it, so the destroy also has to
  // deal with a running event.
  call("slf__sound_response__post__t", {shared});
  EXPECT_EQ(call("slf__destroy_sound_response__sound_response__t", {twice}), std::vector<uint32_t>{0});
  // The second destroy finds no live response, yet still answers null like the first.
  EXPECT_EQ(call("slf__destroy_sound_response__sound_response__t", {twice}), std::vector<uint32_t>{0});
  EXPECT_EQ(call_listed_native(sound_natives(), "slf__destroy_sound_response__sound_response__t",
                               std::vector<uint32_t>{shared}, other),
            std::vector<uint32_t>{0});
  // Both handles are free here although the maker still has a record of the shared one, which only
  // its own instance could remove.
  EXPECT_EQ(sound_response_handles_in_use(), in_use);
  // The stale handles act as null responses.
  for (uint32_t stale : {twice, shared}) {
    // Cleared for each handle, so a call caused by the first cannot be blamed on the second.
    platform::call_log_clear();
    call("slf__sound_response__post__t", {stale});
    EXPECT_TRUE(platform::call_log_calls("wwise").empty());
    EXPECT_EQ(call("slf__sound_response__is_active__t", {stale}), std::vector<uint32_t>{num(0.0f)});
  }
  // Freed entries may be used again for these two, which is the case where an old handle could be
  // mistaken for a new one.
  const uint32_t a = handle(call("slf__create_sound_response__str__t", {text_word("boom")}));
  const uint32_t b = handle(call("slf__create_sound_response__str__t", {text_word("play")}));
  ASSERT_NE(made({a}), nullptr);
  ASSERT_NE(made({b}), nullptr);
  // Two live handles must not lead to the same response, even after the double destroy above.
  EXPECT_NE(made({a}), made({b}));
  EXPECT_EQ(made({a})->event, h("boom"));
  EXPECT_EQ(made({b})->event, h("play"));
  // If a new handle equalled an old one, a script still holding the old word would control
  // somebody else's response.
  EXPECT_NE(a, twice);
  EXPECT_NE(a, shared);
  // The maker's end frees its two live ones and passes over the rest.
  end_instance();
  // Two new responses are freed and the leftover record of the shared one is skipped; freeing that
  // again would spoil the count.
  EXPECT_EQ(sound_response_handles_in_use(), in_use);
  // The other instance made no responses, so its release has nothing to free.
  other->release_owned();
  other->teardown();
  script_instance_pool.give_back(other);
}

TEST_F(SoundNatives, AWaitOnAResponseWhoseEventIsAbsentFinishesAtOnce) {
  const uint32_t word = handle(call("slf__create_sound_response__str__t", {text_word("not_in_the_index")}));
  sound_response* r = sound_response_from_handle(word);
  ASSERT_NE(r, nullptr);
  call("slf__sound_response__post__t", {word});
  // The post found no event to play, so the response is left idle, and that is what lets the wait
  // finish at its first call.
  EXPECT_FALSE(r->is_active());
  std::unique_ptr<script_library_function> wait;
  // The wait is a class with a body, so the test makes one from its table entry and keeps it to
  // call it directly. It needs no owner class for this.
  for (const script_core_native& e : sound_natives())
    if (std::string(e.name) == "slf__sound_response__wait__t") wait.reset(e.make(nullptr));
  native_test_thread t;
  t.word(word);
  // True means the wait is over and the script may go on.
  EXPECT_TRUE(t.call(wait.get()));
  // A playing one waits until its event ends.
  const uint32_t playing = handle(call("slf__create_sound_response__str__t", {text_word("play")}));
  call("slf__sound_response__post__t", {playing});
  // A fresh thread holds only the new handle, with nothing left from the first wait.
  native_test_thread u;
  u.word(playing);
  // No audio is rendered between the post and this call, so the event cannot have ended and the
  // wait must go on.
  EXPECT_FALSE(u.call(wait.get()));
}

TEST_F(SoundNatives, AnInstanceThatEndsReleasesTheResponsesItKept) {
  const uint32_t word = handle(call("slf__create_sound_response__str__t", {text_word("play")}));
  sound_response* r = sound_response_from_handle(word);
  ASSERT_NE(r, nullptr);
  call("slf__sound_response__post__t", {word});
  // Both ids are copied now, because the response they are read from is freed when the instance
  // ends.
  const AkPlayingID playing = r->playing_id;
  const uint32_t object = r->object;
  // A playing id of 0 would mean that the post failed, leaving no callback to cancel.
  ASSERT_NE(playing, 0u);
  platform::call_log_clear();
  end_instance();
  bool cancelled = false;
  // The log is searched for the cancel whose arguments start with this playing id; searching
  // backwards from position 0 can match only at the start of the text.
  for (const platform::call_record& c : platform::call_log_snapshot())
    cancelled |= c.call == "CancelEventCallback" && c.args.rfind(std::to_string(playing), 0) == 0;
  EXPECT_TRUE(cancelled);
  // The kit's end of that event finds no callback to run into freed memory.
  AK::SoundEngine::RenderAudio();
  // The game object the response registered for itself goes with it, and
  // its handle names nothing any more.
  const std::vector<AkGameObjectID> objects = wwise_control_game_objects();
  // The response made this object for itself, so nobody else would unregister it.
  EXPECT_EQ(std::count(objects.begin(), objects.end(), object), 0);
  // Only the handle is tested; the pointer taken earlier must not be used after the end.
  EXPECT_EQ(sound_response_from_handle(word), nullptr);
}

// A response destroyed while the kit runs its end-of-event callback waits
// for the callback before the memory goes.
TEST_F(SoundNatives, DestroyingAResponseDuringItsEndCallbackWaitsForIt) {
  const uint32_t word = handle(call("slf__create_sound_response__str__t", {text_word("play")}));
  call("slf__sound_response__post__t", {word});
  // Callbacks are held before the render thread starts, so the end-of-event callback is certain to
  // be caught midway.
  wwise_control_hold_callbacks(true);
  std::thread render([] { AK::SoundEngine::RenderAudio(); });
  // The destroy may start only once the callback is really running; earlier, it could cancel the
  // callback and never have to wait.
  ASSERT_TRUE(wwise_control_wait_callback_held(2000));
  // Written by the destroying thread and read by the test's thread, hence atomic.
  std::atomic<bool> destroyed{false};
  // The destroy gets a thread of its own because it blocks until the callback returns, which the
  // test's thread has yet to allow.
  std::thread destroy([&] {
    call("slf__destroy_sound_response__sound_response__t", {word});
    destroyed = true;
  });
  // Gives the destroy time to reach its wait; one that did not wait would normally be finished by
  // now.
  std::this_thread::sleep_for(std::chrono::milliseconds(50));
  EXPECT_FALSE(destroyed.load());
  // The hold has to be lifted before the joins: the destroy waits for the callback and the
  // callback for this call, so joining first would never return.
  wwise_control_hold_callbacks(false);
  destroy.join();
  render.join();
  EXPECT_TRUE(destroyed.load());
}

}  // namespace
