/*
 * Runs whole animation frames, once with the jobs inline and once with four workers, and checks
 * what ran, in what order and with what result. A fixture test lists controllers, machines, layers
 * or compensators with the manager, submits them, and reads a record filled by replaced job
 * callbacks, an event listener and a noting compensator. These reach the record through one
 * pointer, set before the queue starts and cleared after it has stopped. The tests outside the
 * fixture bring their own queue or need none; they compare results across worker counts and check
 * how entries are shared out.
 */
#include "anim/jobs/animation_jobs.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <thread>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "anim/als/machine/als_state_machine.h"
#include "anim/jobs/animation_frame.h"
#include "anim/jobs/animation_job_types.h"
#include "anim/controller/animation_controller.h"
#include "anim/controller/controller_test_support.h"
#include "anim/jobs/animation_job_module.h"
#include "anim/jobs/animation_jobs_test_support.h"
#include "anim/mocomp/motion_compensator.h"
#include "anim/nal/nal_pose_job.h"
#include "anim/nal/nal_data.h"
#include "core/base/process_flags.h"
#include "core/jobs/job_queue.h"
#include "core/strings/string_hash.h"
#include "entity/events/event.h"
#include "entity/events/event_registry.h"
#include "entity/model/entity_test_support.h"
#include "fixtures/support/debug_capture.h"

using namespace controller_test;

namespace {


// What the jobs did, in the order they did it (under a lock: workers write).
struct record {
  // Guards the fields below while jobs run. The tests read them without it, after the submit call
  // has returned.
  std::mutex lock;
  std::vector<std::string> log;
  // The entry count of each multi event job, in the order the jobs began, which varies with
  // workers.
  std::vector<uint32_t> multi_sizes;
  uint32_t singles = 0;
  // Keyed by the pose record's address, so a controller posed twice still has one entry here;
  // `posed` gains an item for each job and shows the repeat.
  std::map<const nalPoseJobRecord*, uint32_t> pose_layers;
  std::vector<std::pair<const nalSkeleton*, float*>> posed;
  void note(const std::string& s) {
    std::lock_guard<std::mutex> g(lock);
    log.push_back(s);
  }
};
// Null outside a fixture test, and the callbacks use it unchecked, so a test without the fixture
// must not install them.
record* g_record = nullptr;

// A state machine of the tests: a real base machine on a controller, whose
// entered state's events (first list) and pre-events (second list) the test
// defines; the owner's listener below names what the event steps raised.
struct test_machine {
  als::base_state_machine machine{nullptr};
  mash_ptr_vector<als::animation_event> events{};
  mash_ptr_vector<als::animation_event> pre_events{};
  explicit test_machine(animation_controller_handle* handle = nullptr) {
    machine.controller_handle = handle;
    machine.events = &events;
    machine.pre_events = &pre_events;
    // add() allocates the events with new and nothing here deletes them, so the lists are marked
    // as their owners.
    events.owns_elements = 1;
    pre_events.owns_elements = 1;
  }
  ~test_machine() {
    // The lists are declared after the machine and so are destroyed before it; without this the
    // machine's destructor would run with pointers to dead lists.
    machine.events = nullptr;
    machine.pre_events = nullptr;
  }
  // A copied machine would still point at the lists of the object it was copied from.
  test_machine(const test_machine&) = delete;
  test_machine& operator=(const test_machine&) = delete;
  // An event named `name` at `time` seconds of the state's animation.
  static void add(mash_ptr_vector<als::animation_event>& list, const char* name, float time) {
    auto* e = new als::animation_event();
    e->name = compute_string_hash(name);
    e->time = time;
    list.push_back(e);
  }
  als::state_machine* get() { return &machine; }
};

// SetUp registers the listener for exactly these names and note_event looks names up here, so a
// new event name must be added to be heard at all.
const char* const event_names[] = {"PRE", "EV", "LATE"};

// The owner's listener notes the events the event steps raise for it by
// name, with the time each carries, as they arrive through the event
// registry.
void note_event(event* e, uint32_t, uint32_t) {
  const char* name = "?";
  for (const char* n : event_names)
    if (e->name == compute_string_hash(n)) name = n;
  // Only an anim_event carries a time, so the class is checked before the cast; another event is
  // logged with -1.
  const float time = e->get_class_hash() == anim_event::mash_class_hash ? static_cast<anim_event*>(e)->fvalue : -1.0f;
  char text[64];
  // Three decimals hide float noise: 0.3f is logged as "0.300", which a test can compare as text.
  std::snprintf(text, sizeof text, "event %s %.3f", name, time);
  g_record->note(text);
}

// A motion compensator that notes its update's step.
class noting_mocomp : public als::motion_compensator {
 public:
  noting_mocomp() {}
  void update(float dt) override {
    char text[32];
    std::snprintf(text, sizeof text, "mocomp %.3f", dt);
    g_record->note(text);
  }
};

// The pose job of the tests records its record: the controllers' poses here
// are the fakes' stand-ins, not library poses.
void record_pose(jq_job* job) {
  // The job's first payload word is the address of the controller's pose record. Its fields are
  // copied now, as a later frame may change them.
  auto* r = reinterpret_cast<nalPoseJobRecord*>(job->payload[0]);
  std::lock_guard<std::mutex> g(g_record->lock);
  g_record->pose_layers[r] = r->layer_count;
  g_record->posed.emplace_back(r->skeleton, r->bone_matrices);
  g_record->log.push_back("pose");
}

// Puts a job type's callback back when it goes.
class callback_swap {
 public:
  // The old callback is saved by the initializer list, before the body overwrites it.
  callback_swap(job_type& type, jq_callback replacement) : type_(type), saved_(type.descriptor.callback) {
    type.descriptor.callback = replacement;
  }
  ~callback_swap() { type_.descriptor.callback = saved_; }

 private:
  job_type& type_;
  jq_callback saved_;
};

// The replacement callbacks must be plain function pointers, so their lambdas cannot capture the
// real ones and find them here instead.
jq_callback real_multi_event = nullptr;
jq_callback real_single_event = nullptr;

// The parameter is the worker count; 0 runs the jobs inline.
class animation_jobs_test : public testing::TestWithParam<int> {
 protected:
  void SetUp() override {
    // Comes first, as every callback installed or registered below writes through it.
    g_record = &rec;
    // The controllers' owner, in a started entity world, hears their events
    // in the event registry.
    entity_test::world_start();
    owner.emplace(string_hash("animated"), 0);
    for (const char* n : event_names) owner->add_callback(compute_string_hash(n), note_event, 0, false);
    queue = std::make_unique<animation_job_queue_scope>(workers());
    // The manager's lists outlive a single test, so each test starts by emptying them.
    animation_manager_clear();
    real_multi_event = multi_animation_event_signal_job_type.descriptor.callback;
    real_single_event = animation_event_signal_job_type.descriptor.callback;
    // Counts the job, then runs the real callback, so the events are still raised.
    multi_animation_event_signal_job_type.descriptor.callback = [](jq_job* j) {
      {
        // The inner block frees the lock before the real callback runs. That callback raises
        // events, note_event takes the same lock to log them, and the mutex is not recursive, so
        // holding it here would deadlock.
        std::lock_guard<std::mutex> g(g_record->lock);
        g_record->multi_sizes.push_back(j->payload[1]);
      }
      real_multi_event(j);
    };
    animation_event_signal_job_type.descriptor.callback = [](jq_job* j) {
      {
        // Released before the real callback for the same reason as in the multi job.
        std::lock_guard<std::mutex> g(g_record->lock);
        ++g_record->singles;
      }
      real_single_event(j);
    };
  }
  void TearDown() override {
    multi_animation_event_signal_job_type.descriptor.callback = real_multi_event;
    animation_event_signal_job_type.descriptor.callback = real_single_event;
    // The manager's lists hold raw pointers to the handles, so they are emptied before the handles
    // go. The owner outlives both the handles and the queue, and the world outlives the owner.
    animation_manager_clear();
    for (auto& h : handles) h->release();
    handles.clear();
    queue.reset();
    owner.reset();
    entity_test::world_stop();
    g_record = nullptr;
  }
  int workers() const { return GetParam(); }
  bool use_jobs() const { return workers() > 0; }

  // Makes a controller that lives until TearDown or until the test clears `handles`. Each handle
  // has its own allocation, so the returned pointer stays good when the vector grows.
  animation_controller_handle* controller(nalSkeleton* skeleton = nullptr) {
    handles.push_back(std::make_unique<animation_controller_handle>());
    animation_controller_handle* h = handles.back().get();
    h->create(&*owner, skeleton, 0);
    return h;
  }

  record rec;
  std::unique_ptr<animation_job_queue_scope> queue;
  // Installed when the fixture is built and undone when it is destroyed, after TearDown has
  // stopped the queue.
  callback_swap poses{animation_pose_job_type, record_pose};
  std::optional<actor> owner;
  std::vector<std::unique_ptr<animation_controller_handle>> handles;
};

// A skeleton whose bone table has the bone count, and nothing else.
struct test_skeleton {
  // The skeleton points at the table beside it, so a copy would go on using the original's table.
  nalBoneTable table{};
  nalSkeleton skeleton{};
  explicit test_skeleton(uint32_t bones) {
    table.bone_count = bones;
    table.trajectory_bone = -1;
    skeleton.tables = reinterpret_cast<nalKeyedRecord*>(&table);
  }
};

TEST_P(animation_jobs_test, TwentyEntriesGoOutAsSingleJobsTwentyOneAsMultiJobsOfTen) {
  std::vector<std::unique_ptr<test_machine>> machines;
  for (int i = 0; i < 21; ++i) machines.push_back(std::make_unique<test_machine>());
  for (int n : {20, 21}) {
    SCOPED_TRACE(n);
    // The record lasts for the whole test, so each round clears the counts of the one before.
    rec.singles = 0;
    rec.multi_sizes.clear();
    for (int i = 0; i < n; ++i) animation_manager_add_event(machines[i]->get());
    animation_submit_jobs(use_jobs());
    // Workers take the jobs in any order; sorting makes the split of 21 into 10, 10 and 1
    // comparable.
    std::sort(rec.multi_sizes.begin(), rec.multi_sizes.end());
    if (n == 20) {
      EXPECT_EQ(rec.singles, 20u);
      EXPECT_TRUE(rec.multi_sizes.empty());
    } else {
      EXPECT_EQ(rec.singles, 0u);
      EXPECT_EQ(rec.multi_sizes, (std::vector<uint32_t>{1, 10, 10}));
    }
  }
  EXPECT_TRUE(animation_no_batch_open());
}

// Each step has a single raised or noted entry, so the log has one possible order even with four
// workers, provided that a step waits for the one before.
TEST_P(animation_jobs_test, StepsRunInOrderEachWaitingForTheOneBefore) {
  fake_anim walk;
  walk.duration = 2.0f;
  animation_controller_handle* h = controller();
  h->start_animation(as_nal(walk), nullptr, 0.0f, 0.0f, 0, 0, 0, nullptr, nullptr, 0);
  // Of 2 s, the step of 0.5 s plays the stretch 0-0.25 (0-0.5 s): each
  // machine's event inside it is raised, the one after it is not.
  test_machine pre(h);
  test_machine::add(pre.pre_events, "PRE", 0.3f);
  test_machine::add(pre.pre_events, "LATE", 1.0f);
  test_machine::add(pre.events, "LATE", 0.2f);  // not the pre-event list
  test_machine ev(h);
  test_machine::add(ev.events, "EV", 0.4f);
  test_machine::add(ev.events, "LATE", 1.0f);
  test_machine::add(ev.pre_events, "LATE", 0.2f);  // not the event list
  noting_mocomp mocomp;
  // Pre-events run before the controller advances, so their entry needs the time step to work out
  // the coming stretch. The event entry below takes none, since the stretch has been played by
  // then.
  animation_manager_add_pre_event(pre.get(), 0.5f);
  animation_manager_add_controller(h, 0.5f);
  animation_manager_add_event(ev.get());
  animation_manager_add_mocomp(&mocomp, 0.5f);
  animation_submit_jobs(use_jobs());
  // The pre-events see the phase the layer is about to reach; the events see
  // the stretch the controller just played.
  EXPECT_EQ(rec.log, (std::vector<std::string>{"event PRE 0.300", "event EV 0.400", "pose", "mocomp 0.500"}));
  EXPECT_FLOAT_EQ(h->get_layer_phase(0), 0.25f);
  EXPECT_EQ(animation_manager_controller_count(), 0u) << "the lists are emptied";
}

TEST_P(animation_jobs_test, TheWorldFramesAnimationStepSubmitsTheFramesWork) {
  fake_anim walk;
  animation_controller_handle* h = controller();
  h->start_animation(as_nal(walk), nullptr, 0.0f, 0.0f, 0, 0, 0, nullptr, nullptr, 0);
  animation_manager_add_controller(h, 0.2f);
  animation_frame_advance(0.2f);
  EXPECT_FLOAT_EQ(h->get_layer_phase(0), 0.2f);
  EXPECT_EQ(animation_manager_controller_count(), 0u);
  // The first advance emptied the lists, so this one has no controller to move; a leftover entry
  // would bring the phase to 0.4.
  animation_frame_advance(0.2f);
  EXPECT_FLOAT_EQ(h->get_layer_phase(0), 0.2f) << "nothing was listed for this frame";
}

TEST_P(animation_jobs_test, ExternallyDrivenAndDisabledControllersAreNeitherAdvancedNorPosed) {
  fake_anim walk;
  animation_controller_handle* plain = controller();
  animation_controller_handle* disabled = controller();
  animation_controller_handle* driven = controller();
  // Only its address is used, to stand for the driver. It is a local, while the handles live until
  // TearDown, so the driver is cleared at the end of the test.
  int scene = 0;
  for (animation_controller_handle* h : {plain, disabled, driven})
    h->start_animation(as_nal(walk), nullptr, 0.0f, 0.0f, 0, 0, 0, nullptr, nullptr, 0);
  disabled->set_update_disabled(1);
  driven->set_external_driver(&scene, 0);
  // Gives the disabled controller an entry in the pre-event step too, so that more than the
  // controller step has to pass it over.
  test_machine m(disabled);
  animation_manager_add_pre_event(m.get(), 0.1f);
  for (animation_controller_handle* h : {plain, disabled, driven}) animation_manager_add_controller(h, 0.1f);
  animation_submit_jobs(use_jobs());
  EXPECT_FLOAT_EQ(plain->get_layer_phase(0), 0.1f);
  EXPECT_FLOAT_EQ(disabled->get_layer_phase(0), 0.0f);
  EXPECT_FLOAT_EQ(driven->get_layer_phase(0), 0.0f);
  EXPECT_EQ(disabled->controller->handle_back, nullptr);
  // Three controllers were listed and one record was posed: the plain controller's, with its
  // single layer.
  ASSERT_EQ(rec.pose_layers.size(), 1u);
  EXPECT_EQ(rec.pose_layers.begin()->first, &plain->controller->pose_job);
  EXPECT_EQ(rec.pose_layers.begin()->second, 1u);
  driven->clear_external_driver();
}

TEST_P(animation_jobs_test, ASynchronousUpdatePosesAtOnceAndAnAsynchronousOneLeavesThePoseToTheFrame) {
  fake_anim walk;
  test_skeleton bones(3);
  animation_controller_handle* h = controller(&bones.skeleton);
  h->start_animation(as_nal(walk), nullptr, 0.0f, 0.0f, 0, 0, 0, nullptr, nullptr, 0);

  // With false as the last argument the phase moves but no pose job runs; the same call with true
  // poses before it returns.
  h->update_now(0.1f, 0, false);
  EXPECT_FLOAT_EQ(h->get_layer_phase(0), 0.1f);
  EXPECT_TRUE(rec.pose_layers.empty());

  h->update_now(0.1f, 0, true);
  EXPECT_FLOAT_EQ(h->get_layer_phase(0), 0.2f);
  ASSERT_EQ(rec.pose_layers.size(), 1u);
  EXPECT_EQ(rec.pose_layers.begin()->first, &h->controller->pose_job);
  EXPECT_EQ(rec.pose_layers.begin()->second, 1u);
  // The played stretch of this update is the one posed.
  EXPECT_FLOAT_EQ(h->controller->pose_job.previous_time[0], 0.1f);
  EXPECT_FLOAT_EQ(h->controller->pose_job.time[0], 0.2f);
  ASSERT_EQ(rec.posed.size(), 1u);
  EXPECT_EQ(rec.posed[0].first, &bones.skeleton);
  // The matrices must start on a 16-byte boundary.
  EXPECT_EQ(reinterpret_cast<uintptr_t>(rec.posed[0].second) % 16, 0u);

  // A skeleton the scratch memory cannot hold is updated but not posed.
  debug_capture capture;
  // At 64 bytes a bone this needs 131072 bytes, the size that two skeletons of 1024 bones make
  // together, and an exact fill does not fit.
  test_skeleton huge(2048);
  animation_controller_handle* big = controller(&huge.skeleton);
  big->start_animation(as_nal(walk), nullptr, 0.0f, 0.0f, 0, 0, 0, nullptr, nullptr, 0);
  big->update_now(0.1f, 0, true);
  EXPECT_FLOAT_EQ(big->get_layer_phase(0), 0.1f);
  EXPECT_TRUE(capture.contains("2048 bones"));
  // Still the one pose from before: the big controller moved to 0.1 but added none.
  EXPECT_EQ(rec.posed.size(), 1u);
}

TEST_P(animation_jobs_test, PosePassesStayWithinTheArenaAndAnOversizedSkeletonIsSkipped) {
  // Four controllers of 1023 bones go two to a pass (130944 bytes), so two passes; three of 1024
  // go one to a pass, so three; forty of 2 bones need 5120 bytes and share one.
  struct fit_case {
    uint32_t bones;
    uint32_t controllers;
    uint32_t passes;
  };
  // 1023 bones need 65472 bytes: two fit. 1024 bones need 65536: two would
  // fill the arena exactly, which does not fit.
  for (const fit_case& c : {fit_case{1023, 4, 2}, fit_case{1024, 3, 3}, fit_case{2, 40, 1}}) {
    SCOPED_TRACE(c.bones);
    test_skeleton s(c.bones);
    rec.posed.clear();
    for (uint32_t i = 0; i < c.controllers; ++i) animation_manager_add_controller(controller(&s.skeleton), 0.1f);
    animation_submit_jobs(use_jobs());
    EXPECT_EQ(animation_pose_passes_last_frame(), c.passes);
    ASSERT_EQ(rec.posed.size(), c.controllers);
    std::vector<float*> starts;
    for (auto& p : rec.posed) starts.push_back(p.second);
    std::sort(starts.begin(), starts.end());
    // The lowest address stands for the arena's start. Passes reuse the arena, so the same start
    // may occur more than once.
    const auto* arena_start = reinterpret_cast<const char*>(starts.front());
    for (float* p : starts) {
      auto offset = reinterpret_cast<const char*>(p) - arena_start;
      // Strictly less, because a pass that would fill the arena to its last byte counts as too
      // big.
      EXPECT_LT(offset + c.bones * 64, static_cast<ptrdiff_t>(animation_pose_arena_bytes));
      EXPECT_EQ(reinterpret_cast<uintptr_t>(p) % 16, 0u);
    }
    // These controllers were created on this round's skeleton, which ends with the loop body, so
    // they go first.
    for (auto& h : handles) h->release();
    handles.clear();
  }

  debug_capture capture;
  test_skeleton huge(2048);
  test_skeleton small(4);
  animation_manager_add_controller(controller(&huge.skeleton), 0.1f);
  animation_manager_add_controller(controller(&small.skeleton), 0.1f);
  rec.posed.clear();
  animation_submit_jobs(use_jobs());
  EXPECT_TRUE(capture.contains("2048 bones"));
  // The oversized skeleton is reported and left out, and the small one listed after it is still
  // posed.
  ASSERT_EQ(rec.posed.size(), 1u);
  EXPECT_EQ(rec.posed[0].first, &small.skeleton);
}

TEST_P(animation_jobs_test, AFullWorkListDropsFurtherEntriesWithOneReportPerFrame) {
  debug_capture capture;
  animation_controller_handle* h = controller();
  // One handle may be listed many times; the zero time step keeps the repeats from moving it. The
  // last five entries find the list full, yet make one report between them.
  for (uint32_t i = 0; i < animation_work_list_capacity + 5; ++i) animation_manager_add_controller(h, 0.0f);
  EXPECT_EQ(animation_manager_controller_count(), animation_work_list_capacity);
  EXPECT_EQ(capture.count(), 1u);
  EXPECT_TRUE(capture.contains("controller list is full"));
  animation_submit_jobs(use_jobs());
  // Submitting emptied the list and re-armed the report, so the single entry over capacity brings
  // the count to two. TearDown drops what is still listed.
  for (uint32_t i = 0; i < animation_work_list_capacity + 1; ++i) animation_manager_add_controller(h, 0.0f);
  EXPECT_EQ(capture.count(), 2u) << "the next frame reports again";
}

TEST_P(animation_jobs_test, ALayerSignalJobRaisesTheNewestTracksSignals) {
  // The owner counts the raises of both signals it might hear.
  uint32_t raised = 0;
  // Both signals count into the same variable, passed as the callback's argument, so a raise from
  // the old track would show as a second count.
  for (uint32_t name : {0x1111u, 0x2222u})
    owner->add_callback(name, event_count_callback, reinterpret_cast<uint32_t>(&raised), false);
  fake_anim old_anim;
  old_anim.records = {{0x2222u, 50, 0, 0, 0}};
  old_anim.names = {{0x2222u, "OLD"}};
  fake_anim a;
  a.records = {{0x1111u, 50, 0, 0, 0}};
  a.names = {{0x1111u, "STEP"}};
  animation_controller_handle* h = controller();
  h->start_animation(as_nal(old_anim), nullptr, 0.0f, 0.0f, 0, 0, 0, nullptr, nullptr, 0);
  h->start_animation(as_nal(a), nullptr, 0.0f, 0.5f, 0, 0, 0, nullptr, nullptr, 0);
  controller_layer* layer = &h->controller->layers[0];
  // Both tracks get the stretch 0.4 to 0.6, which passes the signals at 0.5, so only the track's
  // age can keep the old one silent.
  for (layer_anim_entry* t : layer->tracks) {
    t->previous_phase = 0.4f;
    t->phase = 0.6f;
  }
  animation_manager_add_layer(layer);
  // A null layer is a valid entry and raises nothing.
  animation_manager_add_layer(nullptr);  // a layer that had nothing to play
  animation_submit_jobs(use_jobs());
  EXPECT_EQ(raised, 1u) << "only the newest track's signal at phase 0.5";
  // The stretch has not changed since, so this one job raises the same signal once more.
  submit_layer_signal(h, 0, true);
  EXPECT_EQ(raised, 2u);
  h->set_update_disabled(1);
  submit_layer_signal(h, 0, true);
  EXPECT_EQ(raised, 2u) << "a disabled controller raises nothing";
}

TEST(animation_jobs_results, ControllersAdvanceAlikeInlineAndWithFourWorkers) {
  // The same frames inline and through the queue's workers give the same
  // phases and weights.
  auto run = [](int workers) {
    animation_job_queue_scope queue(workers);
    // There is no fixture and so no record here; the pose job must run without touching one.
    callback_swap poses(animation_pose_job_type, [](jq_job*) {});
    std::vector<fake_anim> anims_(5);
    for (size_t i = 0; i < anims_.size(); ++i) {
      // The durations run from 0.5 s to 1.5 s in steps of 0.25 s, and the animations at even
      // places loop.
      anims_[i].duration = 0.5f + 0.25f * static_cast<float>(i);
      anims_[i].loops = i % 2 == 0;
    }
    // Sized once and never grown, as the manager is given the addresses of its elements.
    std::vector<animation_controller_handle> hs(60);
    for (size_t i = 0; i < hs.size(); ++i) {
      hs[i].create(nullptr, nullptr, 0);
      // The three layers of a controller play different animations: controller 4 gets numbers 4, 0
      // and 1.
      for (uint32_t layer = 0; layer < 3; ++layer)
        hs[i].start_animation(as_nal(anims_[(i + layer) % 5]), nullptr, 0.0f, 0.0f, 0, 0, layer, nullptr, nullptr,
                              0);
    }
    std::vector<float> out;
    for (int frame = 0; frame < 12; ++frame) {
      for (size_t i = 0; i < hs.size(); ++i) {
        // In mid-run layer 1 changes from animation (i + 1) % 5 to i % 5, which is a different one
        // for every controller.
        if (frame == 5)
          hs[i].start_animation(as_nal(anims_[i % 5]), nullptr, 0.1f, 0.3f, 0, 0, 1, nullptr, nullptr, 0);
        animation_manager_add_controller(&hs[i], 1.0f / 30.0f);
      }
      animation_submit_jobs(workers > 0);
    }
    for (auto& h : hs) {
      for (uint32_t layer = 0; layer < 3; ++layer) {
        const controller_layer& l = h.controller->layers[layer];
        // Each track adds its values, so a different number of tracks makes the vectors unequal as
        // well.
        for (uint32_t k = 0; k < l.count; ++k) {
          out.push_back(l.tracks[k]->phase);
          out.push_back(l.tracks[k]->weight);
        }
      }
      out.push_back(static_cast<float>(h.controller->pose_job.layer_count));
    }
    // The controllers play animations owned by this function, so they are released before those
    // go.
    for (auto& h : hs) h.release();
    return out;
  };
  std::vector<float> inline_run = run(0);
  std::vector<float> worker_run = run(4);
  // Compared exactly, without a tolerance: which thread advances a controller must not change a
  // single bit of its floats.
  EXPECT_EQ(inline_run, worker_run);
  // Two empty results would also be equal, so this shows that tracks were compared.
  EXPECT_FALSE(inline_run.empty());
}

// Every fixture test runs twice, first inline and then with four workers.
INSTANTIATE_TEST_SUITE_P(inline_and_workers, animation_jobs_test, testing::Values(0, 4));

}  // namespace

namespace {

// Shares run by several threads at once hand out every entry exactly once;
// one share runs in order; a thread that comes late finds its share taken by
// the others and still ends.
TEST(animation_work_shares, EveryEntryIsRunOnceByWhicheverThreadsComeAndOneShareRunsInOrder) {
  // The cases cover no entries, fewer entries than shares (1 over 5), fewer threads than shares (2
  // for 5, 8 for 32) and a lone thread that must work through all five shares itself.
  struct table_case {
    uint32_t count;
    uint32_t shares;
    uint32_t chunk;
    int threads;
  } cases[] = {{0, 3, 4, 3}, {1, 5, 4, 5}, {7, 5, 4, 2}, {300, 5, 4, 5}, {301, 5, 3, 1}, {1000, 32, 7, 8}};
  for (const table_case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.count << " entries, " << c.shares << " shares, " << c.threads << " threads");
    animation_work_shares shares;
    shares.split(c.count, c.shares, c.chunk);
    // The counters start at zero; a skipped entry would stay 0 and one handed out twice would
    // reach 2.
    std::vector<std::atomic<int>> runs(c.count);
    std::vector<std::thread> threads;
    for (int t = 0; t < c.threads; ++t)
      threads.emplace_back([&] {
        // Each call gets a half-open range of at most `chunk` entries, so `end` itself is not run.
        shares.run([&](uint32_t first, uint32_t end) {
          EXPECT_LE(end - first, c.chunk);
          for (uint32_t i = first; i < end; ++i) runs[i].fetch_add(1);
        });
      });
    // The threads use `shares` and `runs` by reference, so they must end before the counts are
    // read and before either goes out of scope.
    for (std::thread& t : threads) t.join();
    for (uint32_t i = 0; i < c.count; ++i) EXPECT_EQ(runs[i].load(), 1) << "entry " << i;
  }
  animation_work_shares one;
  one.split(10, 1, 3);
  std::vector<uint32_t> order;
  // Only this thread runs the share, so the vector needs no lock and its order is the order of the
  // ranges.
  one.run([&](uint32_t first, uint32_t end) {
    for (uint32_t i = first; i < end; ++i) order.push_back(i);
  });
  EXPECT_EQ(order, (std::vector<uint32_t>{0, 1, 2, 3, 4, 5, 6, 7, 8, 9}));
}

// Bigger steps go out as fewer, bigger multi_ jobs: ten entries each while
// that makes at most five jobs (or one for each thread, with more workers).
TEST(animation_multi_jobs, TenEntriesAJobUntilTheStepWouldTakeMoreJobsThanTheThreadsWant) {
  EXPECT_EQ(animation_multi_job_size(21, 0), 10u);
  EXPECT_EQ(animation_multi_job_size(21, 4), 10u);
  // Fifty entries make exactly five jobs of ten, the last size before jobs grow; 300 would make
  // thirty, so they become five of 60.
  EXPECT_EQ(animation_multi_job_size(50, 4), 10u);
  EXPECT_EQ(animation_multi_job_size(300, 4), 60u);
  // The limit of five jobs holds without workers too: 500 / 5 is 100. Nine workers and the
  // submitting thread make ten, hence 500 / 10 in the next check.
  EXPECT_EQ(animation_multi_job_size(500, 0), 100u);
  EXPECT_EQ(animation_multi_job_size(500, 9), 50u) << "one for each of ten threads";
}

}  // namespace
