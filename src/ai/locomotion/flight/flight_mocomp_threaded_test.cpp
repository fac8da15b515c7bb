// The flight motion compensator runs in the animation job, the flight layer's
// frame in the AI job. The frame order keeps them apart: what the layer's
// frame writes (the wanted move, the attitude and the actor's turn) is
// written before the animation job starts, and what the compensator writes
// (the flight velocity and speed, the actor's position) before the next AI
// frame reads it. Here the two run on two threads that hand over at each
// turn, while a script thread keeps writing a tunable both read; the flight
// must come out bit for bit as the same frames run inline.

#include <gtest/gtest.h>

#include <atomic>
#include <cmath>
#include <condition_variable>
#include <mutex>
#include <thread>
#include <vector>

#include "ai/framework/ai_actor_test_support.h"
#include "ai/locomotion/als_inode.h"
#include "ai/locomotion/als_stand_in_test_support.h"
#include "ai/locomotion/flight/flight_layer_inode.h"
#include "anim/mocomp/movement/flight_mocomp.h"
#include "core/math/matrix4x4.h"
#include "entity/model/entity_math.h"
#include "resources/classes/mash_name_hash.h"

namespace {

constexpr float dt = 1.0f / 30.0f;
constexpr int frames = 400;
constexpr float max_velocity = 12.0f;

struct flyer {
  als_stand_in::scripted_system anim;
  ai_test::ai_actor a{"flyer"};
  flight_layer_inode* layer = new flight_layer_inode();
  als_inode* als = new als_inode();
  flight_mocomp mocomp;

  flyer() {
    a.core->owner = &a;
    a.core->add_inode(layer);
    a.core->add_inode(als);
    als->system = &anim.system;
    a.core->locomotion_layer = layer;
    layer->set_owner(a.core);
    mocomp.owner = &a;
    matrix4x4 m;
    m.set_from_facing_up(vector3d(0, 0, 1), vector3d(0, 1, 0), vector3d(0, 10, 0));
    a.set_abs_po(m);
    layer->params().set_float(mash_name_hash("max_velocity"), max_velocity);
  }
  ~flyer() {
    a.core->locomotion_layer = nullptr;
    als->system = nullptr;
  }
  flyer(const flyer&) = delete;
  flyer& operator=(const flyer&) = delete;

  // The AI job: what a flight state wants this frame (a weaving climb),
  // then the layer's frame (attitude, impulses, the velocity kept).
  void ai_frame(int frame) {
    const float t = static_cast<float>(frame);
    layer->desired_move = vector3d(2.0f * std::sin(t * 0.05f), 0.3f * std::cos(t * 0.03f), 1.5f);
    layer->frame_advance(dt);
  }
  // The animation job: the compensator's step.
  void animation_job() { flight_mocomp_step(mocomp, dt); }

  struct sample {
    vector3d position, forward, velocity;
    float speed, bank;
  };
  sample take() const {
    return {po_axis(*a.world_po, 3), po_axis(*a.world_po, 2), layer->flight_velocity, layer->flight_speed,
            layer->bank_angle};
  }
};

bool same(const flyer::sample& x, const flyer::sample& y) {
  const auto eq = [](const vector3d& u, const vector3d& v) { return u.x == v.x && u.y == v.y && u.z == v.z; };
  return eq(x.position, y.position) && eq(x.forward, y.forward) && eq(x.velocity, y.velocity) &&
         x.speed == y.speed && x.bank == y.bank;
}

std::vector<flyer::sample> run_inline() {
  flyer f;
  std::vector<flyer::sample> trace;
  for (int i = 0; i < frames; ++i) {
    f.ai_frame(i);
    f.animation_job();
    trace.push_back(f.take());
  }
  return trace;
}

std::vector<flyer::sample> run_threaded() {
  flyer f;
  std::vector<flyer::sample> trace;
  std::mutex m;
  std::condition_variable turn_changed;
  int turn = 0;  // 0: the AI job's, 1: the animation job's
  std::atomic<bool> done{false};

  std::thread ai([&] {
    for (int i = 0; i < frames; ++i) {
      std::unique_lock<std::mutex> hold(m);
      turn_changed.wait(hold, [&] { return turn == 0; });
      hold.unlock();
      f.ai_frame(i);
      hold.lock();
      turn = 1;
      turn_changed.notify_all();
    }
  });
  std::thread animation([&] {
    for (int i = 0; i < frames; ++i) {
      std::unique_lock<std::mutex> hold(m);
      turn_changed.wait(hold, [&] { return turn == 1; });
      hold.unlock();
      f.animation_job();
      trace.push_back(f.take());
      hold.lock();
      turn = 0;
      turn_changed.notify_all();
    }
  });
  // A script changing the flyer's tunables while it flies: the same value,
  // through the parameter list's own lock.
  std::thread script([&] {
    for (int i = 0; i < 20000 && !done.load(); ++i)
      f.layer->params().set_float(mash_name_hash("max_velocity"), max_velocity);
  });
  ai.join();
  animation.join();
  done = true;
  script.join();
  return trace;
}

TEST(FlightMocompThreaded, TheAnimationJobAgainstTheAiJobFliesAsTheInlineRun) {
  const std::vector<flyer::sample> expected = run_inline();
  ASSERT_EQ(expected.size(), static_cast<size_t>(frames));
  EXPECT_GT(expected.back().position.z, 10.0f) << "the flyer went somewhere";
  for (int round = 0; round < 3; ++round) {
    const std::vector<flyer::sample> got = run_threaded();
    ASSERT_EQ(got.size(), expected.size());
    for (size_t i = 0; i < got.size(); ++i) ASSERT_TRUE(same(got[i], expected[i])) << "round " << round << " frame " << i;
  }
}

}  // namespace
