// The ground course's first leg with the hero's AI frame on the job queue.
// In the game the hero's AI frame (his interface's frame, the logic pass and
// his state machine) runs as a job of the AI step, on whichever thread takes
// it, while the world's other jobs read him in the steps around it: each step
// hands its jobs to the queue and waits for them before the next step starts.
// Here each world frame is three passes of that order on the engine's job
// queue with two workers:
//   - jobs that read the hero's transform, velocity and state id, as the
//     world's steps before the AI step read him,
//   - the AI step: the hero's AI job,
//   - the same readers again, as the steps after it (the physical and
//     standing steps among them) read him.
// Every pass is a job batch, finished before the next one starts, as the
// world frame's steps are; nothing else of the world frame runs across the
// AI step (the jobs that run on past their step are waited for before it or
// submitted after it). A state that wrote the hero's transform or velocity
// from anywhere but his AI job (a job of its own left running, a callback on
// another thread), or read what a job left running writes, shows as a race
// under the thread checker (a ctest entry runs this test under valgrind's
// DRD); without it the test still holds the threaded course to the serial
// one.

#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <condition_variable>
#include <cstdio>
#include <cstring>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "ai/framework/states/enhanced_state.h"
#include "ai/framework/states/state_factory.h"
#include "ai/names/state_exit_code.h"
#include "core/base/process_flags.h"
#include "core/jobs/job_batch.h"
#include "core/jobs/job_queue.h"
#include "core/jobs/job_type.h"
#include "core/math/matrix4x4.h"
#include "entity/model/entity_test_support.h"
#include "hero/states/ground/hero_ground_course_test_support.h"
#include "hero/states/ground/hero_ground_test_support.h"
#include "hero/states/hero_state_support.h"
#include "interfaces/physical/physical_interface.h"
#include "interfaces/player/player_interface.h"
#include "resources/classes/mash_name_hash.h"

namespace {

using hero_ground_test::course_driver;
using hero_ground_test::ground_rig;

using namespace hero_ground_course;

const std::vector<std::string>& course_nodes = first_leg_nodes;

// The first corner of the lap.
const vector3d corner(33.0f, 1.0f, -2.0f);

// What a job that reads the hero sees of him.
struct hero_reading {
  matrix4x4 po;
  vector3d velocity;
  int32_t state_id = -1;
  bool on_worker = false;
};

hero_reading read_hero(const ground_rig& rig) {
  hero_reading r;
  r.po = *rig.hero->entity->world_po;
  rig.hero->physical->get_velocity(r.velocity);
  r.state_id = state_id(rig);
  r.on_worker = jq_on_worker_thread();
  return r;
}

bool same_pose(const matrix4x4& a, const matrix4x4& b) { return std::memcmp(&a, &b, sizeof a) == 0; }
bool same_vector(const vector3d& a, const vector3d& b) { return a.x == b.x && a.y == b.y && a.z == b.z; }

// One threaded course: the rig, the driver, the frame's input and what each
// pass's jobs saw. The jobs get it through their first word.
constexpr int reader_count = 4;
struct threaded_course {
  ground_rig* rig = nullptr;
  course_driver* driver = nullptr;
  const input_frame* input = nullptr;
  uint32_t code = NO_EXIT;
  bool hero_on_worker = false;
  hero_reading readings[reader_count];
  // Set by the hero's AI job as it starts on a worker.
  std::mutex handover_lock;
  std::condition_variable handed_over;
  bool taken_by_worker = false;
  // Cleared once a worker let the while go by: the later frames do not wait.
  bool await_handover = true;
};

threaded_course* course_of(const jq_job* job) {
  return reinterpret_cast<threaded_course*>(static_cast<uintptr_t>(job->payload[0]));
}

void reader_job(jq_job* job) {
  threaded_course* c = course_of(job);
  c->readings[job->payload[1]] = read_hero(*c->rig);
}

void hero_ai_job(jq_job* job) {
  threaded_course* c = course_of(job);
  c->hero_on_worker = jq_on_worker_thread();
  if (c->hero_on_worker) {
    std::lock_guard<std::mutex> hold(c->handover_lock);
    c->taken_by_worker = true;
    c->handed_over.notify_one();
  }
  c->code = c->driver->frame(*c->input);
}

job_type course_reader_job_type{"course_reader_jqCallback", reader_job};
job_type course_ai_job_type{"course_ai_jqCallback", hero_ai_job};

// What one run of the course saw, frame by frame.
struct course_run {
  std::vector<int32_t> ids;
  std::vector<vector3d> positions;
  std::vector<uint32_t> codes;
  uint64_t digest = 0;
  int32_t jump_kind = 0;
  // Threaded runs: frames whose hero job ran on a worker, and reader jobs
  // that did.
  int hero_frames_on_workers = 0;
  int reader_jobs_on_workers = 0;
};

class GroundCourseThreaded : public entity_test::world_fixture {
 protected:
  void SetUp() override {
    world_fixture::SetUp();
    hero_ground_test::bind_rig_classes();
    ASSERT_TRUE(state_factory_bind(mash_name_hash("plr_loco_jump_launch_state"), make_jump_stand_in,
                                   sizeof(jump_stand_in)));
    saved_jobs_enabled = jobs_enabled;
    jq_init();
    jq_set_job_capacity(1024);
    jq_set_job_type_capacity(8);
    jobs_enabled = true;
    jq_set_worker_count(2);
    course_reader_job_type.register_type();
    course_ai_job_type.register_type();
  }
  void TearDown() override {
    course_reader_job_type.unregister_type();
    course_ai_job_type.unregister_type();
    jq_stop();
    jq_shutdown();
    jobs_enabled = saved_jobs_enabled;
    resource_handler_table_reset();
    world_fixture::TearDown();
  }

  std::unique_ptr<ground_rig> make_rig() {
    hero_arena_options arena;
    arena.enemy = arena.prop = arena.vehicle = false;
    auto rig = std::make_unique<ground_rig>(course_nodes, test_hero_options{}, hero_als_states(), arena);
    if (rig->ok()) rig->place(start_at, vector3d(1.0f, 0.0f, 0.0f));
    return rig;
  }

  // One pass of reader jobs; each must see the hero as the main thread sees
  // him once the pass is done (nothing writes him meanwhile).
  void read_pass(threaded_course& c, course_run& seen, size_t frame) {
    {
      job_batch batch(course_reader_job_type);
      ASSERT_TRUE(batch.parallel);
      for (uint32_t i = 0; i < reader_count; ++i) {
        jq_job job{};
        job.payload[0] = static_cast<uint32_t>(reinterpret_cast<uintptr_t>(&c));
        job.payload[1] = i;
        batch.submit(job);
      }
    }
    const hero_reading now = read_hero(*c.rig);
    for (const hero_reading& r : c.readings) {
      EXPECT_TRUE(same_pose(r.po, now.po)) << "frame " << frame;
      EXPECT_TRUE(same_vector(r.velocity, now.velocity)) << "frame " << frame;
      EXPECT_EQ(r.state_id, now.state_id) << "frame " << frame;
      if (r.on_worker) ++seen.reader_jobs_on_workers;
    }
  }

  // One world frame: the readers, the AI step, the readers again. The
  // thread that waits for a batch runs its jobs too, and under the thread
  // checker, which runs one thread at a time, it would run them all: the
  // AI step gives the workers a generous while to take the hero's job first,
  // so that his frame runs on another thread than the one that reads him
  // between the steps. Once the while is up the waiting thread runs it, and
  // the frames after it do not wait again.
  uint32_t threaded_frame(threaded_course& c, course_run& seen, const input_frame& in) {
    const size_t frame = seen.ids.size();
    read_pass(c, seen, frame);
    c.input = &in;
    c.taken_by_worker = false;
    {
      job_batch batch(course_ai_job_type);
      EXPECT_TRUE(batch.parallel);
      jq_job job{};
      job.payload[0] = static_cast<uint32_t>(reinterpret_cast<uintptr_t>(&c));
      batch.submit(job);  // a batch's first job goes to the queue at once
      if (c.await_handover) {
        std::unique_lock<std::mutex> hold(c.handover_lock);
        c.await_handover =
            c.handed_over.wait_for(hold, std::chrono::seconds(5), [&] { return c.taken_by_worker; });
      }
    }
    if (c.hero_on_worker) ++seen.hero_frames_on_workers;
    read_pass(c, seen, frame);
    return c.code;
  }

  // The pilot, on the threaded frame: stands, runs to the corner, stops,
  // runs at the block pressing R1 once the wall is within reach, climbs
  // for half a second and pushes the stick away from the wall. The input
  // is kept for the serial replay.
  course_run threaded_run(input_replay& out) {
    course_run seen;
    auto rig = make_rig();
    EXPECT_TRUE(rig->ok());
    if (!rig->ok()) return seen;
    course_driver driver(*rig);
    threaded_course c;
    c.rig = rig.get();
    c.driver = &driver;
    replay_digest digest;
    auto play = [&](const input_frame& f) {
      out.frames.push_back(f);
      seen.codes.push_back(threaded_frame(c, seen, f));
      seen.ids.push_back(state_id(*rig));
      seen.positions.push_back(where(*rig));
      digest.add(*rig->hero->player);
    };
    for (int i = 0; i < 10; ++i) play(rest());
    for (int i = 0; i < 120 && flat_distance(where(*rig), corner) > 0.5f; ++i)
      play(toward(vector3d_sub(corner, where(*rig))));
    for (int i = 0; i < 10; ++i) play(rest());
    const vector3d at_wall(corner.x, corner.y, wall_z);
    bool pressed = false;
    for (int i = 0; i < 200 && state_id(*rig) == hero_state_standing; ++i) {
      input_frame f = toward(vector3d_sub(at_wall, where(*rig)));
      if (!pressed && wall_z - where(*rig).z < 1.4f) {
        f.hold(button_r1);
        pressed = true;
      }
      play(f);
    }
    for (int i = 0; i < 15 && state_id(*rig) == hero_state_running_grind; ++i) play(toward(vector3d(0, 0, 1)));
    for (int i = 0; i < 5 && state_id(*rig) == hero_state_running_grind; ++i) play(toward(vector3d(0, 0, -1)));
    seen.digest = digest.value();
    seen.jump_kind = rig->hero->player->loco_request_id;
    return seen;
  }

  // The same input on the main thread alone, as the serial course runs it.
  course_run serial_run(const input_replay& input) {
    course_run seen;
    auto rig = make_rig();
    EXPECT_TRUE(rig->ok());
    if (!rig->ok()) return seen;
    course_driver driver(*rig);
    replay_digest digest;
    for (const input_frame& f : input.frames) {
      seen.codes.push_back(driver.frame(f));
      seen.ids.push_back(state_id(*rig));
      seen.positions.push_back(where(*rig));
      digest.add(*rig->hero->player);
    }
    seen.digest = digest.value();
    seen.jump_kind = rig->hero->player->loco_request_id;
    return seen;
  }

  bool saved_jobs_enabled = false;
};

std::vector<int32_t> deduplicated(const std::vector<int32_t>& ids) {
  std::vector<int32_t> out;
  for (int32_t id : ids)
    if (out.empty() || out.back() != id) out.push_back(id);
  return out;
}

// The leg on the job queue goes as it goes on one thread: the same states in
// the same frames, the same places and the same digest; the readers before
// and after the AI step see the hero whole.
TEST_F(GroundCourseThreaded, FirstLegWithTheHerosAIFrameAsAJobBesideItsReaders) {
  input_replay input;
  const course_run threaded = threaded_run(input);
  ASSERT_FALSE(input.frames.empty());
  EXPECT_EQ(deduplicated(threaded.ids),
            (std::vector<int32_t>{hero_state_standing, hero_state_running_grind, hero_state_jump}));
  EXPECT_EQ(threaded.codes.back(), EXIT_WITH_JUMP) << "the run up the wall ended by jumping off";
  EXPECT_EQ(threaded.jump_kind, 32);
  EXPECT_GT(threaded.positions.back().y, start_at.y + 1.0f) << "he went up the wall";

  // The threads the jobs ran on depend on the machine; say which they were.
  std::printf("hero AI frames on workers: %d of %zu; reader jobs on workers: %d of %zu\n",
              threaded.hero_frames_on_workers, input.frames.size(), threaded.reader_jobs_on_workers,
              input.frames.size() * 2 * reader_count);

  // The same input driven on this thread alone.
  const course_run serial = serial_run(input);
  EXPECT_EQ(threaded.ids, serial.ids);
  EXPECT_EQ(threaded.codes, serial.codes);
  ASSERT_EQ(threaded.positions.size(), serial.positions.size());
  for (size_t i = 0; i < serial.positions.size(); ++i)
    EXPECT_TRUE(same_vector(threaded.positions[i], serial.positions[i])) << "frame " << i;
  EXPECT_EQ(threaded.digest, serial.digest);
}

}  // namespace
