// Crowded fights through the AI frame's jobs: 16 pairs fight for 600
// frames on four workers without a stall, hits land and every pair is given
// back; attack-enabled fighters sweep their jabs as long without a stall;
// a run of attackers on defending dummies comes out the same on one worker
// as on four, and so do pairs that strike each other in the same frame.

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <initializer_list>
#include <mutex>
#include <thread>

#include "ai/combat/hits/ai_attack_pairs.h"
#include "ai/combat/hits/combat_brawl_test_support.h"
#include "core/base/process_flags.h"
#include "entity/frame/moved_entity_list.h"
#include "entity/model/entity_test_support.h"
#include "fixtures/crowd_kit/ai_trace_runner.h"

namespace {

constexpr float dt = 1.0f / 30.0f;
constexpr uint32_t frames = 600;

// Ends the process with a message when the frame count stops moving for
// `limit`: a deadlocked brawl fails here, well inside the test run's own
// time limit of 120 s, instead of hanging it. A frame takes milliseconds.
class watchdog {
 public:
  explicit watchdog(std::chrono::seconds limit) : limit_(limit), thread_([this] { watch(); }) {}
  ~watchdog() {
    {
      std::lock_guard<std::mutex> hold(lock_);
      done_ = true;
    }
    wake_.notify_all();
    thread_.join();
  }
  void frame_done(uint32_t frame) { frame_.store(frame + 1); }

 private:
  void watch() {
    std::unique_lock<std::mutex> hold(lock_);
    uint32_t seen = frame_.load();
    while (!done_) {
      if (wake_.wait_for(hold, limit_, [this] { return done_; })) return;
      const uint32_t now = frame_.load();
      if (now == seen) {
        std::fprintf(stderr, "the brawl stalled in frame %u: no frame finished for %lld s (a deadlock)\n", now,
                     static_cast<long long>(limit_.count()));
        std::fflush(stderr);
        std::_Exit(3);
      }
      seen = now;
    }
  }
  std::chrono::seconds limit_;
  std::atomic<uint32_t> frame_{0};
  std::mutex lock_;
  std::condition_variable wake_;
  bool done_ = false;
  std::thread thread_;
};

class CombatBrawl : public entity_test::world_fixture {
 protected:
  void TearDown() override {
    moved_entity_list_process();
    world_fixture::TearDown();
  }
  // The brawl's frames on that many workers (0: jobs off), each frame's
  // digest in order. Between frames no pair may still be held.
  std::vector<std::string> run(const combat_brawl::options& o, int32_t workers, size_t* hits = nullptr,
                               const std::function<void(combat_brawl::brawl&)>& check = nullptr) {
    std::vector<std::string> digests;
    combat_brawl::brawl b(o);
    EXPECT_TRUE(b.ok);
    if (!b.ok) return digests;
    std::unique_ptr<ai_jobs_scope> jobs;
    const bool jobs_were = jobs_enabled;
    if (workers > 0)
      jobs = std::make_unique<ai_jobs_scope>(workers);
    else
      jobs_enabled = false;
    {
      watchdog dog(std::chrono::seconds(30));
      for (uint32_t f = 0; f < frames; ++f) {
        b.frame(dt);
        dog.frame_done(f);
        digests.push_back(b.digest());
        if (ai_attack_pair_count() != 0) {
          ADD_FAILURE() << "a pair outlived frame " << f;
          break;
        }
      }
    }
    jobs.reset();
    jobs_enabled = jobs_were;
    if (hits != nullptr) *hits = b.hits();
    if (check) check(b);
    return digests;
  }
  // The brawl with jobs off lands more than `least` hits, and on each of
  // those worker counts comes out the same, frame by frame.
  void expect_replays(const combat_brawl::options& o, std::initializer_list<int32_t> workers, size_t least) {
    size_t hits_off = 0;
    const std::vector<std::string> off = run(o, 0, &hits_off);
    ASSERT_EQ(off.size(), frames);
    EXPECT_GT(hits_off, least);
    for (const int32_t w : workers) {
      SCOPED_TRACE(testing::Message() << w << " workers");
      size_t hits = 0;
      const std::vector<std::string> on = run(o, w, &hits);
      ASSERT_EQ(on.size(), frames);
      for (uint32_t f = 0; f < frames; ++f) ASSERT_EQ(off[f], on[f]) << "frame " << f;
      EXPECT_EQ(hits_off, hits);
    }
  }
};

TEST_F(CombatBrawl, sixteen_pairs_fight_600_frames_on_four_workers_and_every_pair_is_given_back) {
  combat_brawl::options o;
  size_t hits = 0;
  size_t defences = 0;
  const std::vector<std::string> digests = run(o, 4, &hits, [&](combat_brawl::brawl& b) {
    for (uint32_t i = 0; i < 2 * o.pairs; ++i) {
      SCOPED_TRACE(i);
      // Every hit a fighter heard of was taken from its hit points, once.
      EXPECT_EQ(o.hit_points - b.hit_points(i), b.damage_heard(i));
      // The second of a dodging or blocking pair is never hurt. (A fighter
      // struck first may be kept reeling for the whole run: only the sum
      // over the eight defenders is sure to have been asked.)
      const uint32_t kind = (i / 2) % 4;
      if (i % 2 == 1 && (kind == 1 || kind == 2)) {
        EXPECT_EQ(b.hit_points(i), o.hit_points);
        defences += b.brains[i]->count(kind == 1 ? "try_dodge" : "try_block");
      }
    }
  });
  EXPECT_GT(defences, 0u);
  ASSERT_EQ(digests.size(), frames);
  // Each window lands at most one hit on the one foe; over 20 s the pairs
  // that neither dodge nor block trade blows many times over (some 400 on
  // four free workers).
  EXPECT_GT(hits, 16u * 10u);
}

// Ordinary states that may hurt sweep their attack volumes in their
// fighters' jobs too: a sweep gathers its victims under the damage lock and
// then reads the AI's lists, which the frame's own thread holds for the
// whole frame. Waiting for that hold stalled the frame at its first sweep.
TEST_F(CombatBrawl, attack_enabled_fighters_sweep_their_jabs_through_the_frame_s_jobs_without_a_stall) {
  combat_brawl::options o;
  o.attack_enabled = true;
  const std::vector<std::string> digests = run(o, 4);
  EXPECT_EQ(digests.size(), frames);
}

// A fighter's job run by the frame's own thread (which helps finish each
// batch, and runs every job with jobs off) fights like one on a worker, so
// the hits of a run of attackers on defending dummies come out the same
// with jobs off, on one worker and on four.
TEST_F(CombatBrawl, attackers_on_defending_dummies_replay_with_jobs_off_and_on_one_worker_and_on_four) {
  combat_brawl::options o;
  o.both_attack = false;
  expect_replays(o, {1, 4}, 16u * 5u);
}

// The two of a pair open their windows together, so each hit frame has
// both blows asking for the pair at once. Jobs off, the earlier in the
// frame's order strikes first and its foe's frame runs after the blow; on
// workers the blows must come out the same (hit points, notices, animation
// states, positions), frame by frame.
TEST_F(CombatBrawl, pairs_striking_each_other_in_the_same_frame_replay_with_jobs_off_and_on_one_and_three_workers) {
  expect_replays(combat_brawl::options{}, {1, 3}, 16u * 10u);
}

}  // namespace
