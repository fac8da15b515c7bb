#pragma once
// A recording stand-in for the ragdoll operations, installed in the game's
// table (als_game_source) for the life of the object: ragdolls of ten bodies with
// masses whose linear velocities the impulses change, every call kept in
// order with the physics lock's depth at the time, and the lock's entries
// and exits counted.

#include <functional>
#include <vector>

#include "anim/jobs/animation_runtime_services.h"
#include "anim/mocomp/movement/biped_physics/biped_physics_services.h"

namespace biped_physics_test {

// One actor's ragdoll; its address is the biped_physics handle.
struct ragdoll {
  float mass[ragdoll_body_count] = {5.0f, 2.0f, 1.0f, 1.0f, 1.0f, 1.0f, 3.0f, 2.0f, 3.0f, 2.0f};
  vector3d velocity[ragdoll_body_count] = {};

  biped_physics* handle() { return reinterpret_cast<biped_physics*>(this); }
};

enum class call_kind { impulse, impulse_at_point, spin_at_point, capture, release };

struct call {
  call_kind kind;
  biped_physics* biped;
  uint32_t body = 0;
  vector3d point{0.0f, 0.0f, 0.0f};
  vector3d force{0.0f, 0.0f, 0.0f};
  float torque_multiplier = 0.0f;
  float blend_weight = 0.0f;
  float span = 0.0f;
  int lock_depth = 0;  // the physics lock's depth during the call
};

class recording_physics {
 public:
  recording_physics() : previous_(current()), installed_(als_game_source, services()) { current() = this; }
  ~recording_physics() { current() = previous_; }
  recording_physics(const recording_physics&) = delete;
  recording_physics& operator=(const recording_physics&) = delete;

  std::vector<call> calls;
  int lock_depth = 0;
  int lock_entries = 0;
  int lock_exits = 0;
  // Runs as the outermost hold of the lock ends (before the depth drops).
  std::function<void()> on_last_leave;
  // Runs inside capture_pose, to look at the owner's pose as physics sees it.
  std::function<void()> on_capture;

  uint32_t count(call_kind kind) const {
    uint32_t n = 0;
    for (const call& c : calls) n += c.kind == kind;
    return n;
  }

 private:
  static recording_physics*& current() {
    static recording_physics* the = nullptr;
    return the;
  }
  static ragdoll* body_of(biped_physics* b) { return reinterpret_cast<ragdoll*>(b); }
  static void record(call c) {
    c.lock_depth = current()->lock_depth;
    current()->calls.push_back(c);
  }
  static void push(biped_physics* b, uint32_t body, const vector3d& force) {
    ragdoll* r = body_of(b);
    if (!r || body >= ragdoll_body_count) return;
    const float m = r->mass[body];
    r->velocity[body] = vector3d(r->velocity[body].x + force.x / m, r->velocity[body].y + force.y / m,
                                 r->velocity[body].z + force.z / m);
  }
  // The ragdoll's members of the physics table, over the table in force.
  static als_game_source_services services() {
    als_game_source_services s = als_game_source();
    s.lock_enter = [] {
      ++current()->lock_depth;
      ++current()->lock_entries;
    };
    s.lock_leave = [] {
      if (current()->lock_depth == 1 && current()->on_last_leave) current()->on_last_leave();
      --current()->lock_depth;
      ++current()->lock_exits;
    };
    s.apply_impulse = [](biped_physics* b, uint32_t body, const vector3d& force) {
      record({call_kind::impulse, b, body, vector3d(0.0f, 0.0f, 0.0f), force});
      push(b, body, force);
    };
    s.apply_impulse_at_point = [](biped_physics* b, uint32_t body, const vector3d& point, const vector3d& force,
                                  float torque) {
      record({call_kind::impulse_at_point, b, body, point, force, torque});
      push(b, body, force);
    };
    s.apply_spin_at_point = [](biped_physics* b, uint32_t body, const vector3d& point, const vector3d& force,
                               float torque) {
      // The linear velocity is put back: only the spin remains.
      record({call_kind::spin_at_point, b, body, point, force, torque});
    };
    s.capture_pose = [](biped_physics* b, float weight, float span) {
      call c{call_kind::capture, b};
      c.blend_weight = weight;
      c.span = span;
      record(c);
      if (current()->on_capture) current()->on_capture();
    };
    s.release_capture = [](biped_physics* b) { record({call_kind::release, b}); };
    return s;
  }

  recording_physics* previous_;
  scoped_install<als_game_source_services> installed_;
};

}  // namespace biped_physics_test
