/*
 * Exercises the pooled storage, layered playback, hit pause, sync links and actor services of
 * animation controllers. Most tests start animations through the handle of a shared fixture, step
 * time with advance or update_now, then read the result back from the handle's queries or from the
 * controller's own track fields. The sync tests add a second controller as master and give each
 * owner actor a logic system that can be attached or detached. The track pool and the installed
 * actor services are shared between tests, so a test that changes them puts them back before it
 * ends. Start times and blends are given in seconds, while phases and fade windows count in
 * animation lengths.
 */
#include "anim/controller/animation_controller.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <memory>
#include <set>
#include <thread>

#include "anim/als/animation_logic_system.h"
#include "anim/als/frame/als_frame_registry.h"
#include "anim/controller/controller_test_support.h"
#include "anim/nal/nal_test_support.h"
#include "core/jobs/job_queue.h"
#include "entity/actor/actor.h"
#include "entity/actor/actor_services.h"
#include "entity/model/measures/distance_clip_range.h"
#include "fixtures/support/debug_capture.h"

using namespace controller_test;

namespace {

// Gives each test one controller without owner or skeleton, so it has no pose. TearDown releases h
// only; a further handle made inside a test has to be released by that test.
class controller_test : public testing::Test {
 protected:
  void SetUp() override {
    h.create(nullptr, nullptr, 7);
    ASSERT_NE(h.controller, nullptr);
  }
  // Every instance and pose released: the sanitizer build's leak check.
  void TearDown() override {
    h.release();
    EXPECT_EQ(h.controller, nullptr);
  }
  // Reads the slot without checking the layer's count, so callers ask only for a track they know
  // is playing. Index 0 is the older track while two play; a null on means the fixture's own
  // controller.
  layer_anim_entry* track(uint32_t layer, uint32_t i, animation_controller_handle* on = nullptr) {
    return (on ? on : &h)->controller->layers[layer].tracks[i];
  }
  uint32_t count(uint32_t layer, animation_controller_handle* on = nullptr) {
    return (on ? on : &h)->controller->layers[layer].count;
  }
  // Returns start_animation's answer: the new track's index on its layer, 0 on an empty layer and
  // 1 over a playing track, or animation_controller_no_track. The start and blend are in seconds.
  uint32_t play(const fake_anim& a, float start = 0.0f, float blend = 0.0f, uint32_t layer = 0,
                animation_controller_handle* on = nullptr, uint8_t force_looping = 0) {
    return (on ? on : &h)->start_animation(as_nal(a), nullptr, start, blend, 0, 0, layer, nullptr, nullptr,
                                           force_looping);
  }

  animation_controller_handle h{nullptr};
};

TEST(controller_pool, grows_by_blocks_of_1024_up_to_its_limit) {
  controller_element_pool pool(24, 4, 2);
  debug_capture capture;
  std::set<void*> seen;
  void* first = pool.take();
  void* second = pool.take();
  // A new block's first element heads the free list, the rest follow it.
  EXPECT_EQ(static_cast<char*>(second) - static_cast<char*>(first), 24);
  seen.insert(first);
  seen.insert(second);
  // Two elements are already out, so this takes the other 2046 of 2 x 1024 and makes the pool open
  // its second block on the way. A repeated address would fail the insert.
  for (int i = 2; i < 2048; ++i) ASSERT_TRUE(seen.insert(pool.take()).second);
  EXPECT_EQ(pool.block_count(), 2u);
  EXPECT_FALSE(capture.contains("Out of pool memory limit"));
  // Element 2049 would need a third block, which the limit of 2 forbids, so take answers null and
  // reports it.
  EXPECT_EQ(pool.take(), nullptr);
  EXPECT_TRUE(capture.contains("Out of pool memory limit"));
  // A returned element is the next one given.
  pool.give(first);
  // The limit only stops growth: a pool with both blocks full still serves an element that was
  // given back.
  EXPECT_EQ(pool.take(), first);
}

TEST(controller_pool, threads_taking_and_giving_never_share_an_element) {
  controller_element_pool pool(16, 4, 536870911u);
  std::atomic<int> clashes{0};
  // Each thread writes its own mark into its elements and checks the marks before giving them
  // back, so an element handed to two threads at once would show the other's mark. The mark sits
  // in word 1 because the pool uses word 0 for its free list. At most 4 x 20 = 80 elements are out
  // at a time, so the 200 rounds keep reusing the same ones.
  auto worker = [&](uint32_t mark) {
    for (int round = 0; round < 200; ++round) {
      std::vector<uint32_t*> held;
      for (int i = 0; i < 20; ++i) {
        auto* e = static_cast<uint32_t*>(pool.take());
        e[1] = mark;
        held.push_back(e);
      }
      for (uint32_t* e : held) {
        if (e[1] != mark) ++clashes;
        pool.give(e);
      }
    }
  };
  std::vector<std::thread> threads;
  for (uint32_t t = 0; t < 4; ++t) threads.emplace_back(worker, t + 1);
  for (auto& t : threads) t.join();
  EXPECT_EQ(clashes.load(), 0);
}

TEST_F(controller_test, the_controller_jobs_update_only_handles_their_controller_points_back_to) {
  fake_anim a{1.0f};
  animation_controller_handle other{nullptr};
  other.create(nullptr, nullptr, 0);
  play(a);
  play(a, 0.0f, 0.0f, 0, &other);
  // The jobs compare the controller's handle_back with the handle they were given, so it must name
  // h before either job runs. The step comes from frame_time: 0.25 s of a 1 s animation moves the
  // phase by 0.25 per job, giving 0.25 and then 0.5.
  h.controller->handle_back = &h;
  h.controller->frame_time = 0.25f;
  other.controller->handle_back = nullptr;  // skipped this frame
  other.controller->frame_time = 0.25f;
  animation_controller_handle* list[] = {&h, &other};
  jq_job job{};
  job.payload[0] = reinterpret_cast<uintptr_t>(list);
  job.payload[1] = 2;
  multi_animation_controller_job(&job);
  EXPECT_FLOAT_EQ(h.get_layer_phase(0), 0.25f);
  EXPECT_EQ(other.get_layer_phase(0), 0.0f);
  job.payload[0] = reinterpret_cast<uintptr_t>(&h);
  animation_controller_job(&job);
  EXPECT_FLOAT_EQ(h.get_layer_phase(0), 0.5f);
  other.release();
}

TEST_F(controller_test, a_new_controller_starts_empty_with_no_hit_pause) {
  animation_controller* c = h.controller;
  EXPECT_EQ(c->sync_master, nullptr);
  EXPECT_EQ(c->external_index, -1);
  EXPECT_EQ(c->instance_argument_b, 7u);
  EXPECT_EQ(c->hit_pause_remaining, 0.0f);
  // This is the largest finite float, a time that no playing track reaches, so a new controller
  // has no pause point in its way.
  EXPECT_EQ(c->pause_point, 3.4028235e38f);
  EXPECT_EQ(c->pose, nullptr) << "an owner without a skeleton layout has no pose";
  for (const controller_layer& l : c->layers) EXPECT_EQ(l.count, 0u);
  // With a skeleton the controller holds a pose of its layout.
  nal_test::bound_skeleton skeleton = nal_test::write_skeleton(nal_test::two_bone_skeleton("posed"));
  animation_controller_handle posed{nullptr};
  posed.create(nullptr, skeleton.skeleton(), 0);
  ASSERT_NE(posed.controller->pose, nullptr);
  EXPECT_EQ(posed.controller->pose->layout, skeleton.layout());
  posed.release();
}

// Lengths, start time and blend are in seconds; the old phase and the four window bounds are in
// phase units of the track they belong to.
struct window_case {
  const char* what;
  float old_length, old_phase, new_length, start_time, blend;
  float old_start, old_end, new_start, new_end;
};

TEST_F(controller_test, starting_over_a_playing_track_opens_two_windows) {
  const window_case cases[] = {
      {"1 s at 0.4, a 0.5 s animation over 0.25 s", 1.0f, 0.4f, 0.5f, 0.0f, 0.25f, 0.4f, 0.65f, 0.0f, 0.5f},
      {"2 s at 1.5, a 1 s animation from 0.5 s over 0.5 s", 2.0f, 1.5f, 1.0f, 0.5f, 0.5f, 1.5f, 1.75f, 0.5f, 1.0f},
      {"no blend time", 1.0f, 0.2f, 1.0f, 0.0f, 0.0f, 0.2f, 0.2f, 0.0f, 0.0f},
  };
  for (const window_case& k : cases) {
    SCOPED_TRACE(k.what);
    fake_anim a{k.old_length}, b{k.new_length};
    EXPECT_EQ(play(a), 0u);
    // A track started on an empty layer has nothing to fade from, so it has full weight at once.
    EXPECT_EQ(track(0, 0)->weight, 1.0f);
    EXPECT_EQ(track(0, 0)->window_end, 1.0f);
    h.set_layer_phase(0, k.old_phase);
    EXPECT_EQ(play(b, k.start_time, k.blend), 1u);
    layer_anim_entry* old_track = track(0, 0);
    layer_anim_entry* new_track = track(0, 1);
    EXPECT_FLOAT_EQ(old_track->window_start, k.old_start);
    EXPECT_FLOAT_EQ(old_track->window_end, k.old_end);
    EXPECT_EQ(old_track->start_weight, 1.0f);
    EXPECT_EQ(old_track->end_weight, 0.0f);
    EXPECT_FLOAT_EQ(new_track->window_start, k.new_start);
    EXPECT_FLOAT_EQ(new_track->window_end, k.new_end);
    EXPECT_EQ(new_track->start_weight, 0.0f);
    EXPECT_EQ(new_track->end_weight, 1.0f);
    // Empties the layer so that the next case's first animation starts alone and gets index 0
    // again.
    h.release_layer(0);
  }
}

TEST_F(controller_test, a_third_animation_releases_the_oldest_at_once) {
  fake_anim a{1.0f}, b{1.0f}, c{1.0f};
  play(a);
  play(b, 0.0f, 0.25f);
  // Kept to show that the entry itself moves down to slot 0: the layer shifts its pointers and
  // does not copy the track.
  layer_anim_entry* previous_newest = track(0, 1);
  EXPECT_EQ(play(c, 0.0f, 0.25f), 1u);
  EXPECT_EQ(count(0), 2u);
  EXPECT_EQ(track(0, 0), previous_newest);
  EXPECT_EQ(track(0, 0)->end_weight, 0.0f) << "the previous newest fades out";
  EXPECT_EQ(h.get_layer_anim(0), as_nal(c));
  // The oldest's instance went with its track; the two left play b and c.
  EXPECT_EQ(static_cast<const nalAnim*>(track(0, 0)->slot.nal->anim), as_nal(b));
  EXPECT_EQ(static_cast<const nalAnim*>(track(0, 1)->slot.nal->anim), as_nal(c));
}

// The start of -0.5 s in a 2 s animation is phase -0.25. A looping track wraps it to 0.75, whether
// the animation loops by itself or the force argument makes it; otherwise the phase stays
// negative.
TEST_F(controller_test, a_negative_start_time_wraps_only_when_looping) {
  struct {
    bool loops;
    uint8_t force;
    float phase;
  } cases[] = {{true, 0, 0.75f}, {false, 0, -0.25f}, {false, 1, 0.75f}};
  for (auto& k : cases) {
    fake_anim a{2.0f, k.loops};
    play(a, -0.5f, 0.0f, 3, nullptr, k.force);
    EXPECT_FLOAT_EQ(h.get_layer_phase(3), k.phase);
    EXPECT_EQ(h.is_layer_looping(3), k.loops || k.force);
    h.release_layer(3);
  }
}

TEST_F(controller_test, with_no_track_to_be_had_nothing_starts) {
  controller_element_pool& pool = layer_anim_entry_pool();
  uint32_t saved_limit = pool.block_limit;
  // Setting the limit to the blocks already open stops the pool from growing, so draining its free
  // elements leaves nothing for the next track.
  pool.block_limit = pool.block_count();
  std::vector<void*> drained;
  {
    // The drain ends with a take that fails and reports it. This inner capture is gone before the
    // next one starts, so the message checked below comes from play.
    debug_capture quiet;
    while (void* e = pool.take()) drained.push_back(e);
  }
  fake_anim a{1.0f};
  debug_capture capture;
  EXPECT_EQ(play(a), animation_controller_no_track);
  EXPECT_TRUE(capture.contains("Out of pool memory limit"));
  EXPECT_EQ(count(0), 0u) << "the new slot is released (the leak check sees an instance left behind)";
  // The pool serves the other tests too, so the drained elements and the old limit have to go
  // back. The checks above are EXPECTs, which do not return early and so cannot skip this.
  for (void* e : drained) pool.give(e);
  pool.block_limit = saved_limit;
}

struct advance_case {
  const char* what;
  float length, phase, speed, scale, dt, expected;
};

// The phase grows by dt x speed x scale / length and is not wrapped: 0.9 + 0.5 / 2 = 1.15, where
// the 1 counts the finished loop. A track of length 0 has nothing to divide by, so its phase has
// to stay put.
TEST_F(controller_test, advance_moves_the_phase_by_speed_over_length) {
  const advance_case cases[] = {
      {"into the next loop", 2.0f, 0.9f, 1.0f, 1.0f, 0.5f, 1.15f},
      {"speed and scale multiply", 1.0f, 0.0f, 2.0f, 0.5f, 0.25f, 0.25f},
      {"a stopped track", 1.0f, 0.3f, 0.0f, 1.0f, 0.5f, 0.3f},
      {"a track of length 0 keeps its phase", 0.0f, 0.3f, 1.0f, 1.0f, 0.5f, 0.3f},
  };
  for (const advance_case& k : cases) {
    SCOPED_TRACE(k.what);
    fake_anim a{k.length};
    play(a);
    // Written directly into the track, so the previous_phase checked below can only be advance's
    // own copy of the phase before the step.
    track(0, 0)->phase = k.phase;
    h.set_layer_speed(0, k.speed);
    h.set_layer_speed_scale(0, k.scale);
    h.advance(k.dt);
    EXPECT_FLOAT_EQ(h.get_layer_phase(0), k.expected);
    EXPECT_FLOAT_EQ(track(0, 0)->previous_phase, k.phase);
    h.release_layer(0);
  }
}

// The prediction takes its step from the controller's frame_time, not from an argument: 0.5 s of a
// 2 s animation gives 0.25. A layer without a track predicts 0.
TEST_F(controller_test, prediction_is_the_next_phase_and_changes_nothing) {
  fake_anim a{2.0f};
  play(a);
  h.controller->frame_time = 0.5f;
  EXPECT_FLOAT_EQ(h.predict_layer_phase(0), 0.25f);
  EXPECT_EQ(h.get_layer_phase(0), 0.0f);
  EXPECT_EQ(h.predict_layer_phase(1), 0.0f);
}

TEST_F(controller_test, the_older_track_goes_once_the_newer_has_faded_in) {
  fake_anim a{1.0f}, b{1.0f};
  play(a);
  play(b, 0.0f, 0.2f);
  // Moves only the newest track, b, to the middle of its window from 0 to 0.2, hence the weight of
  // 0.5. The older track a stays at phase 0.
  h.set_layer_phase(0, 0.1f);
  EXPECT_FLOAT_EQ(track(0, 1)->weight, 0.5f);
  // Track a is looked at first, while b still weighs 0.5, so it survives this step. It moves from
  // 0 to 0.15 in its own window of 0.2, leaving 1 - 0.15 / 0.2 = 0.25. Only the next advance finds
  // b at full weight and removes a; b then drops to slot 0 within that same pass and must still
  // get its step, from 0.25 to 0.35.
  h.advance(0.15f);  // to 0.25: past the window
  EXPECT_EQ(track(0, 1)->weight, 1.0f);
  EXPECT_EQ(count(0), 2u) << "the older track was examined before the newer one moved";
  EXPECT_FLOAT_EQ(track(0, 0)->weight, 0.25f) << "the older track fades by its own window";
  h.advance(0.1f);
  EXPECT_EQ(count(0), 1u);
  EXPECT_EQ(h.get_layer_anim(0), as_nal(b));
  EXPECT_FLOAT_EQ(h.get_layer_phase(0), 0.35f) << "the track that moved down still advanced";
  EXPECT_EQ(static_cast<const nalAnim*>(track(0, 0)->slot.nal->anim), as_nal(b)) << "a's instance went";
}

TEST_F(controller_test, a_newer_track_with_equal_weights_never_removes_the_older) {
  fake_anim a{1.0f}, b{1.0f};
  play(a);
  play(b, 0.0f, 0.2f);
  // Window weights only 0.00005 apart count as equal, so passing the window's end is not a
  // finished fade-in. Five steps of 0.3 take the track to phase 1.5, far beyond its window end of
  // 0.2, and the older one must still be there.
  track(0, 1)->start_weight = 0.5f;
  track(0, 1)->end_weight = 0.50005f;
  track(0, 0)->end_weight = track(0, 0)->start_weight;  // whatever the older's own window says
  for (int i = 0; i < 5; ++i) h.advance(0.3f);
  EXPECT_EQ(count(0), 2u);
}

TEST_F(controller_test, every_track_of_every_layer_records_its_stretch) {
  // Sized once up front, because the tracks refer to these animations by address and a growing
  // vector would move them.
  std::vector<fake_anim> anims(30, fake_anim{1.0f});
  for (uint32_t l = 0; l < 15; ++l) {
    play(anims[2 * l], 0.0f, 0.0f, l);
    // The blend of 0.5 keeps both tracks alive through the step of 0.1, so 15 x 2 = 30 stretches
    // fill the array exactly. They are recorded layer by layer, older track first, so entry i
    // belongs to layer i / 2 and track i % 2.
    play(anims[2 * l + 1], 0.0f, 0.5f, l);
  }
  h.advance(0.1f);
  ASSERT_EQ(h.controller->stretch_count, 30u);
  for (uint32_t i = 0; i < 30; ++i) {
    const played_stretch& s = h.controller->stretches[i];
    EXPECT_EQ(s.track, track(i / 2, i % 2));
    EXPECT_EQ(s.is_newest, i % 2);
    EXPECT_FLOAT_EQ(s.phase - s.previous_phase, 0.1f);
  }
}

struct pause_step {
  float dt, phase, remaining;
};

TEST_F(controller_test, a_hit_pause_jumps_to_its_point_and_holds_for_its_time) {
  fake_anim a{1.0f};
  play(a);
  h.set_layer_phase(0, 0.1f);
  // The arguments are the point, then the time, both in seconds; the service call set_anim_pair
  // takes them the other way round. The track is at 0.1 and a step of 0.1 would not reach 0.5 by
  // itself, so the pause moves it there.
  h.set_hit_pause(0.5f, 0.2f);
  // The step that jumps uses up none of the pause. In the third step 0.1 s of pause is left, so
  // 0.15 - 0.1 = 0.05 s goes to the track, which moves from 0.5 to 0.55.
  const pause_step steps[] = {
      {0.1f, 0.5f, 0.2f},    // jumps to the pause point; time held still
      {0.1f, 0.5f, 0.1f},    // the pause counts down
      {0.15f, 0.55f, 0.0f},  // the part beyond the pause advances the track
      {0.1f, 0.65f, 0.0f},
  };
  for (const pause_step& s : steps) {
    h.advance(s.dt);
    EXPECT_FLOAT_EQ(h.get_layer_phase(0), s.phase);
    EXPECT_NEAR(h.controller->hit_pause_remaining, s.remaining, 1e-6f);
  }
}

TEST_F(controller_test, a_hit_pause_on_a_track_without_length_stays_finite) {
  fake_anim zero{0.0f};
  play(zero);
  // With a length of 0 the point in seconds cannot be turned into a phase by division. The track
  // keeps phase 0 and makes no jump, so the pause counts down in the first step already, from 0.2
  // to 0.1.
  h.set_hit_pause(0.5f, 0.2f);
  h.advance(0.1f);
  EXPECT_EQ(h.get_layer_phase(0), 0.0f);
  EXPECT_NEAR(h.controller->hit_pause_remaining, 0.1f, 1e-6f);
}

TEST_F(controller_test, layer_queries_answer_neutral_values_without_a_track) {
  animation_controller_handle none{nullptr};
  // Covers both ways of having no track: a controller with an empty layer and a handle without a
  // controller. Speeds and lengths answer 1, so a caller can multiply or divide by them, and the
  // setters do nothing.
  for (animation_controller_handle* q : {&h, &none}) {
    EXPECT_EQ(q->get_layer_anim(2), nullptr);
    EXPECT_FALSE(q->is_layer_looping(2));
    EXPECT_EQ(q->get_layer_anim_float(2), 1.0f);
    EXPECT_EQ(q->get_layer_phase(2), 0.0f);
    EXPECT_EQ(q->get_layer_time(2), 0.0f);
    EXPECT_EQ(q->get_layer_speed(2), 1.0f);
    EXPECT_EQ(q->get_layer_speed_scale(2), 1.0f);
    EXPECT_FALSE(q->layer_has_instance(2));
    EXPECT_FALSE(q->has_sync_master());
    EXPECT_EQ(q->get_sync_layer(), 0u);
    q->set_layer_speed(2, 3.0f);
    q->release_layer(2);
  }
  // A track without instance has length 0.
  h.start_animation(nullptr, nullptr, 0.0f, 0.0f, 0, 0, 2, nullptr, nullptr, 0);
  // A track that plays nothing has length 0, unlike an empty layer, which answers 1.
  EXPECT_EQ(h.get_layer_anim_float(2), 0.0f);
  EXPECT_FALSE(h.layer_has_instance(2));
  // A negative speed is held at 0, so a layer cannot be made to play backwards this way.
  h.set_layer_speed(2, -1.0f);
  EXPECT_EQ(h.get_layer_speed(2), 0.0f);
  fake_anim a{2.0f};
  play(a, 0.0f, 0.0f, 4);
  h.set_layer_time(4, 0.5f);
  EXPECT_FLOAT_EQ(h.get_layer_phase(4), 0.25f);
  EXPECT_FLOAT_EQ(h.get_layer_time(4), 0.5f);
}

TEST_F(controller_test, update_now_does_nothing_while_driven_or_disabled) {
  fake_anim a{1.0f};
  play(a);
  int driver = 0;
  // The driver is known only by its address, so a plain int serves. While it is set, both
  // update_now and advance leave the tracks alone.
  h.set_external_driver(&driver, 3);
  h.update_now(0.5f, 0, false);
  h.advance(0.5f);
  EXPECT_EQ(h.get_layer_phase(0), 0.0f);
  h.clear_external_driver();
  EXPECT_EQ(h.controller->external_index, -1);
  h.set_update_disabled(1);
  h.update_now(0.5f, 0, true);
  EXPECT_EQ(h.get_layer_phase(0), 0.0f);
  h.set_update_disabled(0);
  h.update_now(0.5f, 0, true);
  EXPECT_FLOAT_EQ(h.get_layer_phase(0), 0.5f);
  // update_now also names its handle in handle_back, the field by which the controller jobs decide
  // whether to update.
  EXPECT_EQ(h.controller->handle_back, &h);
}

TEST(controller_on_nal, plays_the_animation_librarys_records) {
  // The library's own animations, instances and poses: nothing installed.
  nal_skeleton_desc desc = nal_test::five_bone_skeleton();
  nal_test::bound_skeleton skeleton = nal_test::write_skeleton(desc);
  nal_anim_desc walk = nal_test::all_animated(desc, "walk");
  walk.looping = true;
  walk.duration = 2.0f;
  walk.frames = nal_test::random_frames(nal_anim_channel_count(desc, walk), 4, 1);
  nal_test::bound_anims anims = nal_test::write_and_bind(desc, skeleton, {walk});
  animation_controller_handle h{nullptr};
  h.create(nullptr, skeleton.skeleton(), 0);
  ASSERT_NE(h.controller->pose, nullptr);
  EXPECT_EQ(h.controller->pose->layout, skeleton.layout());
  h.start_animation(anims.anim(), nullptr, -0.5f, 0.0f, 0, 0, 0, nullptr, nullptr, 0);
  EXPECT_EQ(h.get_layer_anim(0), anims.anim());
  EXPECT_TRUE(h.is_layer_looping(0));
  EXPECT_FLOAT_EQ(h.get_layer_anim_float(0), 2.0f);
  EXPECT_FLOAT_EQ(h.get_layer_phase(0), 0.75f);
  // The phase goes from 0.75 by 0.5 / 2 to exactly 1.0 and is not wrapped to 0, since the whole
  // part counts the completed loops.
  h.advance(0.5f);
  EXPECT_FLOAT_EQ(h.get_layer_phase(0), 1.0f);
  h.release();
}

// ---- sync ----

// A logic system of the actor's own, held as an actor holds one: the
// controller asks it, through the actor, whether a machine entered a state
// (its base machine's flag here) and whether it has dependants.
struct owned_als {
  actor* owner;
  als_holder holder{};
  actor_extension extension{};
  std::unique_ptr<als::animation_logic_system> system;
  // Wires the system to its holder and extension but leaves the actor without it; the controller
  // can find the system only after held(true).
  owned_als(actor& a, animation_controller_handle* handle) : owner(&a) {
    system = std::make_unique<als::animation_logic_system>(&a);
    system->controller_handle = handle;
    holder.object = system.get();
    extension.als = &holder;
  }
  // The actor must let go first: its extension pointer leads to a member of this object, which is
  // about to end.
  ~owned_als() {
    held(false);
    system->destroy_layers();
  }
  // A copy's holder and extension would still point into the original, so copying is ruled out.
  owned_als(const owned_als&) = delete;
  owned_als& operator=(const owned_als&) = delete;
  // The actor holds the system, or holds none.
  void held(bool on) { owner->extension = on ? &extension : nullptr; }
  void set_entered(bool on) { system->base->state_changed = on ? 1 : 0; }
};

// Adds a master controller and owners for both ends of the link, since the sync marks are kept on
// the actors. The base fixture makes h without an owner, so its owner is filled in afterwards.
// TearDown releases the controllers while the actors they point to still exist.
class sync_test : public controller_test {
 protected:
  void SetUp() override {
    controller_test::SetUp();
    master.create(&master_owner, nullptr, 0);
    h.controller->owner = &slave_owner;
  }
  void TearDown() override {
    master.release();
    for (auto& s : slaves) s.release();
    controller_test::TearDown();
  }
  // The actors come before the logic systems so that they are destroyed after them: the destructor
  // of owned_als still writes to its actor.
  actor master_owner{string_hash("master"), 0};
  actor slave_owner{string_hash("slave"), 0};
  animation_controller_handle master{nullptr};
  owned_als master_als{master_owner, &master};
  owned_als slave_als{slave_owner, &h};
  std::vector<animation_controller_handle> slaves;
};

bool sync_linked(const actor& a) { return (a.flags2 & entity_base::flags2_animation_driven) != 0; }

struct follow_case {
  bool master_has_als, master_entered, own_has_als, own_entered, follows;
};

// In these cases the slave follows when the master has a logic system that has not entered a
// state, or when the slave's own has entered one. Otherwise it advances by itself: 0.2 s of 2 s is
// 0.1. The master is never advanced, so it stays at 0.5 s throughout.
TEST_F(sync_test, a_slave_follows_the_masters_time_when_the_master_is_active) {
  const follow_case cases[] = {
      {true, false, false, false, true}, {true, true, false, false, false}, {true, true, true, true, true},
      {false, false, true, true, true},  {false, false, true, false, false}, {false, false, false, false, false},
  };
  fake_anim one{1.0f}, two{2.0f};
  play(one, 0.5f, 0.0f, 0, &master);
  master.set_layer_speed(0, 2.0f);
  play(two);
  h.set_sync_master(&master, 0);
  for (const follow_case& k : cases) {
    master_als.set_entered(k.master_entered);
    slave_als.set_entered(k.own_entered);
    master_als.held(k.master_has_als);
    slave_als.held(k.own_has_als);
    // Following overwrites the slave's phase and speed with values taken from the master, so both
    // are reset to keep the cases independent.
    h.controller->layers[0].tracks[0]->phase = 0.0f;
    h.controller->layers[0].tracks[0]->speed = 1.0f;
    EXPECT_EQ(h.is_sync_master_active(), k.follows);
    h.advance(0.2f);
    // Following: the master's 0.5 s of a 1 s animation is 0.25 of this 2 s one.
    EXPECT_FLOAT_EQ(h.get_layer_phase(0), k.follows ? 0.25f : 0.1f);
    EXPECT_EQ(h.get_layer_speed(0), k.follows ? 2.0f : 1.0f);
  }
}

TEST_F(sync_test, setting_the_same_master_twice_keeps_one_slave_entry) {
  h.set_sync_master(&master, 0);
  h.set_sync_master(&master, 5);
  ASSERT_EQ(master.get_sync_slaves()->size(), 1u);
  EXPECT_EQ(h.get_sync_layer(), 0u) << "the same master again changes nothing";
  EXPECT_TRUE(h.is_sync_linked());
  EXPECT_TRUE(sync_linked(slave_owner));
  EXPECT_TRUE(sync_linked(master_owner));
  // The master loses its mark as well, because its last slave has gone.
  h.set_sync_master(nullptr, 0);
  EXPECT_TRUE(master.get_sync_slaves()->empty());
  EXPECT_FALSE(h.is_sync_linked());
  EXPECT_FALSE(sync_linked(slave_owner));
  EXPECT_FALSE(sync_linked(master_owner));
}

TEST_F(sync_test, links_refile_the_masters_logic_system) {
  // A master with a slave has dependants: the registry files it among the
  // systems updated first, and back among the plain ones when the link goes.
  auto filed_in = [](const owned_als& a, uint32_t group) {
    std::vector<als::animation_logic_system*> members = als::als_registry_members(group);
    return std::find(members.begin(), members.end(), a.system.get()) != members.end();
  };
  // The link finds the system to refile through the master's actor, so the actor has to hold it
  // first.
  master_als.held(true);
  ASSERT_TRUE(filed_in(master_als, als::als_group_plain));
  h.set_sync_master(&master, 0);
  EXPECT_TRUE(filed_in(master_als, als::als_group_dependants));
  EXPECT_FALSE(filed_in(master_als, als::als_group_plain));
  h.set_sync_master(nullptr, 0);
  EXPECT_TRUE(filed_in(master_als, als::als_group_plain));
  EXPECT_FALSE(filed_in(master_als, als::als_group_dependants));
  // Without a logic system on the master's actor nothing is refiled.
  master_als.held(false);
  h.set_sync_master(&master, 0);
  EXPECT_TRUE(filed_in(master_als, als::als_group_plain));
  h.set_sync_master(nullptr, 0);
}

TEST_F(sync_test, a_controller_cannot_follow_itself_or_its_own_slave) {
  debug_capture capture;
  h.set_sync_master(&h, 0);
  EXPECT_FALSE(h.has_sync_master());
  // The direction is turned round: the master now follows h, so h following the master would close
  // a loop and is refused with a message, leaving h without a master.
  master.set_sync_master(&h, 0);
  ASSERT_TRUE(master.has_sync_master());
  h.set_sync_master(&master, 0);
  EXPECT_FALSE(h.has_sync_master());
  EXPECT_TRUE(capture.contains("refused"));
}

TEST_F(sync_test, releasing_a_master_unlinks_every_slave) {
  // All three handles exist before the first link, because the master keeps their addresses and a
  // later resize would move them. The owners sit behind pointers for the same reason.
  slaves.resize(3, animation_controller_handle{nullptr});
  std::vector<std::unique_ptr<actor>> owners;
  for (auto& s : slaves) {
    owners.push_back(std::make_unique<actor>(string_hash("s"), 0));
    s.create(owners.back().get(), nullptr, 0);
    s.set_sync_master(&master, 0);
  }
  h.set_sync_master(&master, 0);
  ASSERT_EQ(master.get_sync_slaves()->size(), 4u);
  master.release();
  EXPECT_EQ(master.controller, nullptr);
  for (size_t i = 0; i < 3; ++i) {
    EXPECT_FALSE(slaves[i].has_sync_master());
    EXPECT_FALSE(slaves[i].is_sync_linked());
    EXPECT_FALSE(sync_linked(*owners[i]));
  }
  EXPECT_FALSE(h.has_sync_master());
  // The owners are local to this test and end before TearDown, so the slave controllers that point
  // to them have to be released here.
  for (auto& s : slaves) s.release();
  slaves.clear();
}

TEST_F(sync_test, the_release_loop_ends_for_a_slave_that_names_no_master) {
  // A slave filed in the master's vector without naming the master itself.
  master.add_sync_slave(&h);
  ASSERT_EQ(master.get_sync_slaves()->size(), 1u);
  master.release();
  EXPECT_FALSE(sync_linked(slave_owner));
}

TEST_F(sync_test, releasing_an_empty_handle_only_clears_it) {
  animation_controller_handle empty{nullptr};
  // The fixture relies on this: TearDown releases the master again after tests that have already
  // released it.
  empty.release();
  EXPECT_EQ(empty.controller, nullptr);
}

TEST_F(sync_test, the_actor_makes_and_releases_its_controller_through_the_services) {
  install_animation_controller_services();
  actor a(string_hash("animated"), 0);
  a.ensure_animation_controller();
  ASSERT_NE(a.anim_controller, nullptr);
  EXPECT_EQ(a.anim_controller->get_owner(), &a);
  a.anim_controller->set_sync_master(&master, 0);
  uint32_t n = 0;
  EXPECT_EQ(actor_anim().sync_slaves(&master, &n)[0], a.anim_controller);
  EXPECT_EQ(n, 1u);
  EXPECT_EQ(actor_anim().sync_master(a.anim_controller), &master);
  // Destroying the controller also takes it out of its master's slave list, but the actor's
  // pointer is the caller's to clear. It has to happen before the services are removed.
  actor_anim().destroy_controller(a.anim_controller);
  a.anim_controller = nullptr;
  EXPECT_TRUE(master.get_sync_slaves()->empty());
  remove_animation_controller_services();
}

// An actor of distance-clip class 0 is sized as an animated one (60 and 75)
// only while its controller plays something; a class of its own wins.
TEST_F(controller_test, an_actor_is_clipped_as_animated_only_while_its_controller_plays) {
  install_animation_controller_services();
  actor a(string_hash("clipped"), 0);
  a.flags2 &= ~entity_base::flags2_clip_class_mask;
  float n = 0.0f, f = 0.0f;
  get_distance_clip_range(&a, &n, &f);
  EXPECT_EQ(n, 40.0f) << "no controller";
  a.anim_controller = &h;
  get_distance_clip_range(&a, &n, &f);
  EXPECT_EQ(f, 50.0f) << "a controller with nothing playing";
  fake_anim walk(1.0f);
  // Layer 4 plays while layer 0 stays empty, so the query cannot be looking at the first layer
  // alone.
  ASSERT_NE(play(walk, 0.0f, 0.0f, 4), animation_controller_no_track);
  get_distance_clip_range(&a, &n, &f);
  EXPECT_EQ(n, 60.0f);
  EXPECT_EQ(f, 75.0f);
  // The animation is still playing, so the near distance of 20 shows that class 2 overrides the
  // animated range.
  a.flags2 = (a.flags2 & ~entity_base::flags2_clip_class_mask) | 2u;
  get_distance_clip_range(&a, &n, &f);
  EXPECT_EQ(n, 20.0f);
  // The actor only borrowed the fixture's handle, which TearDown releases, so it gives it up
  // before it ends.
  a.anim_controller = nullptr;
  remove_animation_controller_services();
}

// The actor's floor offset is its controller's pose element of that field,
// found where the skeleton's layout puts it; a skeleton without the field, or
// no controller yet, answers 1.0. The AI's pair is the controller's hit
// pause, and the blend words its outside driver.
TEST(controller_actor_answers, the_floor_offset_is_the_poses_the_pair_its_hit_pause_the_words_its_driver) {
  install_animation_controller_services();
  nal_test::bound_skeleton with_floor = nal_test::write_skeleton(nal_test::five_bone_skeleton());
  nal_test::bound_skeleton without = nal_test::write_skeleton(nal_test::two_bone_skeleton("no_floor"));
  // Checks that one skeleton has the field and the other lacks it; otherwise the answers of 1.0
  // below would prove nothing.
  ASSERT_NE(with_floor.layout()->counts[NAL_POSE_FIELD_FLOOR_OFFSET], 0);
  ASSERT_EQ(without.layout()->counts[NAL_POSE_FIELD_FLOOR_OFFSET], 0);

  actor a(string_hash("standing"), 0);
  a.skeleton = with_floor.skeleton();
  EXPECT_EQ(a.get_floor_offset(), 1.0f) << "no controller yet";
  a.ensure_animation_controller();
  ASSERT_NE(a.anim_controller, nullptr);
  nalPose* pose = a.anim_controller->controller->pose;
  ASSERT_NE(pose, nullptr);
  // The layout's offset counts bytes from the start of the pose data, hence the step through a
  // byte pointer.
  float* floor = reinterpret_cast<float*>(reinterpret_cast<uint8_t*>(pose->data) +
                                          with_floor.layout()->offsets[NAL_POSE_FIELD_FLOOR_OFFSET]);
  *floor = 0.85f;
  EXPECT_EQ(a.get_floor_offset(), 0.85f);
  *floor = 0.4f;
  EXPECT_EQ(a.get_floor_offset(), 0.4f) << "read afresh each time";
  // The skeleton passed in decides: the pose does hold 0.4, but this layout has no such field, so
  // the answer is the default.
  EXPECT_EQ(actor_anim().floor_offset(a.anim_controller, without.skeleton()), 1.0f);

  // (time, point): the controller holds at the point for the time.
  actor_anim().set_anim_pair(a.anim_controller, 0.15f, 0.6f);
  EXPECT_EQ(a.anim_controller->controller->hit_pause_remaining, 0.15f);
  EXPECT_EQ(a.anim_controller->controller->pause_point, 0.6f);

  // The blend words are the scene playback and its member: set, the
  // controller is driven from outside; cleared, by its own tracks again.
  int playback_stand_in = 0;
  a.set_controller_blend(static_cast<uint32_t>(reinterpret_cast<uintptr_t>(&playback_stand_in)), 2);
  EXPECT_EQ(a.anim_controller->controller->external_driver, &playback_stand_in);
  EXPECT_EQ(a.anim_controller->controller->external_index, 2);
  a.clear_controller_blend();
  EXPECT_EQ(a.anim_controller->controller->external_driver, nullptr);
  EXPECT_EQ(a.anim_controller->controller->external_index, -1);

  // The controller goes while the skeleton that its pose is laid out by still exists, and the
  // actor's borrowed pointers are cleared after it.
  actor_anim().destroy_controller(a.anim_controller);
  a.anim_controller = nullptr;
  a.skeleton = nullptr;
  remove_animation_controller_services();
}

}  // namespace
