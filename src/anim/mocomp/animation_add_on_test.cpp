// The add-on registry: entries kept in order (an add-on registered twice is
// there twice and one unregister removes both), updated from the world
// frame's motion step, and the two controller shortcuts.
#include "anim/mocomp/animation_add_on.h"

#include <gtest/gtest.h>

#include <atomic>
#include <string>
#include <thread>
#include <vector>

#include "anim/jobs/animation_frame.h"
#include "anim/controller/controller_test_support.h"
#include "anim/nal/nal_checks.h"
#include "anim/nal/nal_lookups.h"
#include "anim/nal/nal_test_support.h"
#include "anim/scene/scene_anim_player.h"
#include "core/strings/string_hash.h"
#include "entity/actor/actor.h"
#include "entity/events/event_registry.h"
#include "entity/frame/moved_entity_list.h"
#include "entity/handles/entity_handle.h"

namespace {

// Filled by the add-ons' updates in call order, so comparing it checks order, repetition and dt
// together.
std::vector<std::string> g_updates;

// Logs its name and dt. std::to_string prints six decimals, so an update of "a" with 0.5 logs "a
// 0.500000".
class named_add_on : public animation_add_on {
 public:
  explicit named_add_on(const char* name) : name_(name) {}
  void update(float dt) override { g_updates.push_back(name_ + " " + std::to_string(dt)); }

 private:
  std::string name_;
};

// Runs against the real process-wide registry, so each test has to leave it without entries for
// the next one.
class add_on_registry : public testing::Test {
 protected:
  void SetUp() override { g_updates.clear(); }
  void TearDown() override {
    // All three are removed whether or not the test registered them, since removing an absent
    // add-on changes nothing. The registry doesn't own its entries, so one left behind would point
    // at a destroyed fixture member.
    for (named_add_on* a : {&a_, &b_, &c_}) animation_add_on_unregister(a);
    g_updates.clear();
    // One more pass shows that none of the fixture's add-ons is still listed: a leftover would log
    // a line even with a dt of 0.
    animation_add_on_update_all(0.0f);
    EXPECT_TRUE(g_updates.empty()) << "every entry removed";
  }
  named_add_on a_{"a"}, b_{"b"}, c_{"c"};
};

TEST_F(add_on_registry, RegisteredTwiceIsUpdatedTwiceAndOneUnregisterRemovesBoth) {
  animation_add_on_register(&a_);
  animation_add_on_register(&b_);
  // The second entry for a_ goes between b_ and c_, so the expected log shows entries updated by
  // position and not grouped by add-on.
  animation_add_on_register(&a_);
  animation_add_on_register(&c_);
  animation_add_on_update_all(0.5f);
  EXPECT_EQ(g_updates, (std::vector<std::string>{"a 0.500000", "b 0.500000", "a 0.500000", "c 0.500000"}));

  g_updates.clear();
  animation_add_on_unregister(&a_);
  animation_add_on_update_all(0.25f);
  EXPECT_EQ(g_updates, (std::vector<std::string>{"b 0.250000", "c 0.250000"})) << "the rest keep their order";

  g_updates.clear();
  // Never registered, so unregistering it must leave b_ and c_ in place.
  named_add_on stranger("x");
  animation_add_on_unregister(&stranger);
  animation_add_on_update_all(0.25f);
  EXPECT_EQ(g_updates, (std::vector<std::string>{"b 0.250000", "c 0.250000"})) << "nothing removed";
}

TEST_F(add_on_registry, EmptyRegistryUpdatesNothing) {
  animation_add_on_update_all(1.0f);
  EXPECT_TRUE(g_updates.empty());
  // A plain base object can be registered as well; its update logs nothing, so the list stays
  // empty after the pass.
  animation_add_on base;  // the base add-on's update does nothing
  animation_add_on_register(&base);
  animation_add_on_update_all(1.0f);
  animation_add_on_unregister(&base);
  EXPECT_TRUE(g_updates.empty());
  EXPECT_EQ(base.get_class_hash(), compute_string_hash("animation_add_on"));
}

// The world frame's motion step, right after the logic systems' pass, is
// where the add-ons run.
TEST_F(add_on_registry, TheWorldFramesMotionStepUpdatesTheAddOns) {
  animation_add_on_register(&b_);
  // Both sides format the same float, 1/30, as "0.033333", so the comparison doesn't depend on
  // rounding.
  mocomp_frame_advance(1.0f / 30.0f);
  EXPECT_EQ(g_updates, (std::vector<std::string>{"b " + std::to_string(1.0f / 30.0f)}));
}

// Nodes are bound and unbound on other threads while the frame updates the
// add-ons: the registry stays whole.
TEST_F(add_on_registry, RegisteringOnAnotherThreadWhileUpdating) {
  // Local to the test and known to the registry only between a register and its unregister.
  class counting : public animation_add_on {
   public:
    void update(float) override { ++calls; }
    std::atomic<int> calls{0};
  } counter;
  std::atomic<bool> stop{false};
  // Each call takes the lock by itself, so a pass on the main thread can fall between the two and
  // find the counter listed once. At the end of a round it is gone again.
  std::thread binder([&] {
    for (int i = 0; i < 2000; ++i) {
      animation_add_on_register(&counter);
      animation_add_on_unregister(&counter);
    }
    // Ends the main thread's update loop, which keeps running passes for as long as the binder
    // works.
    stop = true;
  });
  while (!stop) animation_add_on_update_all(0.0f);
  // The join has to come before the count is read, and before counter and stop, which the thread
  // uses by reference, go out of scope.
  binder.join();
  // How many passes caught the counter depends on scheduling and may be 0, so the test only
  // demands that the number no longer grows.
  const int seen = counter.calls;
  animation_add_on_update_all(0.0f);
  EXPECT_EQ(counter.calls, seen) << "registered and unregistered in pairs: none left";
}

// ---- controller shortcuts ----

using namespace controller_test;

// Gives each test a fresh controller without an owner, released again in TearDown.
class base_layer_shortcut : public testing::Test {
 protected:
  void SetUp() override {
    h.create(nullptr, nullptr, 7);
    ASSERT_NE(h.controller, nullptr);
  }
  void TearDown() override { h.release(); }
  animation_controller_handle h{nullptr};
};

TEST_F(base_layer_shortcut, PlaysOnLayerZero) {
  fake_anim walk, wave;
  // Layer 3 is occupied first, so the test also shows that playing through the shortcut leaves a
  // track on another layer alone.
  h.start_animation(as_nal(wave), nullptr, 0.0f, 0.0f, 0, 0, 3, nullptr, nullptr, 0);
  animation_controller_play_base_layer(&h, as_nal(walk), nullptr, 0.25f, 0.0f, 0, 1, nullptr, nullptr, 1);
  EXPECT_EQ(h.controller->layers[0].count, 1u);
  EXPECT_EQ(h.controller->layers[3].count, 1u) << "the other layer keeps its own";
  const layer_anim_entry* track = h.controller->layers[0].tracks[0];
  // Stops the test here instead of reading the length through a null track.
  ASSERT_NE(track, nullptr);
  EXPECT_EQ(track_length(track), walk.duration);
}

// A scene player run to the end moves on by one full length of its
// animation and says so.
class run_to_end : public testing::Test {
 protected:
  // The tables and services the player relies on come up before the skeleton is written; TearDown
  // takes them down in the opposite order.
  void SetUp() override {
    entity_handle_table_init();
    event_registry_setup();
    install_animation_controller_services();
    skeleton = nal_test::write_skeleton(desc);
  }
  void TearDown() override {
    // Still null when the test stopped before registering. Otherwise the entry must go now,
    // because the record lies inside scene, which is destroyed after TearDown.
    if (record != nullptr) nal_unregister_record(nal_record_type::scene_anim, record);
    remove_animation_controller_services();
    // Runs while the event registry and the handle table still exist.
    moved_entity_list_process();
    event_registry_shutdown();
    entity_handle_table_free();
  }
  nal_skeleton_desc desc = nal_test::two_bone_skeleton("run_skel", 0);
  nal_test::bound_skeleton skeleton;
  // Owns the memory that record points into, so it has to outlive the registration.
  nal_memory_image scene;
  nalSceneAnim* record = nullptr;
};

TEST_F(run_to_end, AdvancesByOneLengthAndMarksThePlayer) {
  nal_layout_shape shape = nal_layout_of(desc);
  nal_anim_desc a;
  a.name = "nobody";
  a.skeleton_name = desc.name;
  a.duration = 2.0f;
  // Everything starts as not provided and not constant; then a single element of the FK position
  // field is switched on, which is all the two frames animate.
  a.provided.assign(shape.total, false);
  a.constant.assign(shape.total, false);
  a.provided[shape.first_bits[NAL_POSE_FIELD_FK_POSITION] + shape.bone_elements[0][0]] = true;
  a.frames = {{0, 0, 0}, {2048, 0, 0}};
  scene = nal_write_scene_anim(desc, "to_the_end", {a}, {});
  // Binding comes before registration, so a scene that fails to bind is never registered.
  ASSERT_TRUE(nal_anim_bind_checked(scene.at<nalAnim>(scene.records[0]), skeleton.skeleton(),
                                    nal_test::extent_of(scene)));
  record = scene.at<nalSceneAnim>(scene.record);
  // Registered under the hash of the same name that the player is given below.
  nal_register_record(nal_record_type::scene_anim, compute_string_hash("to_the_end"), record);

  scene_anim_player player(mString("to_the_end"));
  // The start of 0.5 in an animation of duration 2.0 shows up as a playback time of 0.25.
  ASSERT_TRUE(player.start(1, 0, 0.5f));
  EXPECT_FLOAT_EQ(player.playback->time, 0.25f);
  EXPECT_EQ(player.ran_to_end, 0);
  anim_player_run_to_end(player);
  // One full length adds 1.0 to the playback time, 0.25 to 1.25, rather than stopping at the end;
  // previous_time keeps the 0.25 the step began from.
  EXPECT_FLOAT_EQ(player.playback->time, 1.25f);
  EXPECT_FLOAT_EQ(player.playback->previous_time, 0.25f);
  EXPECT_EQ(player.ran_to_end, 1);
}

}  // namespace
