/*
 * Keeps everything in memory: effect requests append a line to calls, and take() drains them as
 * one string, so a test can compare frame by frame. Lights, rumbles, shakes, post effects and
 * orbiters share one handle counter, so the numbers follow the order of requests across kinds. The
 * last_ fields hold the latest parameters received, for checks the log lines are too short for.
 */
#pragma once
// A listener for the effect kinds' tests: it logs every request as one
// line ("shake+ 1", "light~ 0.5", ...) with the numbers that matter, hands
// out running handles (or the refusal the test sets) and answers whether a
// request still runs from a set the test controls.

#include <cstdio>
#include <set>
#include <string>
#include <vector>

#include "interfaces/effects/ise_listener.h"
#include "interfaces/orbiters/tentacle_orbiter_params.h"

namespace ise_test {

class recording_listener : public Ise::Listener {
 public:
  std::vector<std::string> calls;
  uint32_t next_handle = 1;
  bool refuse = false;          // every add answers 0 (-2 for orbiters)
  // Orbiter handles never enter this set, and removing a post effect leaves its handle in it. A
  // test erases a handle here to make a shake or rumble look ended.
  std::set<uint32_t> active;    // handles still running
  matrix4x4 owner{};

  Ise::cam_shake_params last_shake{};
  Ise::rumble_params last_rumble{};
  Ise::point_light_params last_light{};
  Ise::post_process_params last_post{};
  // Points at the caller's block, while the other last_ fields are copies: it shows later changes
  // to that block and may be read only while its effect lives.
  const Ise::ise_tentacle_orbiter_params* last_orbiter = nullptr;

  static std::string num(float v) {
    char b[32];
    // %g drops trailing zeros, so 1.0f logs as "1" and 0.5f as "0.5".
    std::snprintf(b, sizeof b, "%g", static_cast<double>(v));
    return b;
  }
  std::string take() {
    std::string all;
    // The separator goes only between lines; a frame without requests gives an empty string.
    for (const std::string& c : calls) all += (all.empty() ? "" : "|") + c;
    calls.clear();
    return all;
  }

  uint32_t hand_out() {
    // A refusal uses up no number: after handle 1 and a refused add, the next accepted add gets 2.
    if (refuse) return 0;
    uint32_t h = next_handle++;
    active.insert(h);
    return h;
  }

  void get_camera_po(matrix4x4&) override {}
  void get_member_position(vector3d&, uint32_t) override {}
  void get_member_po(matrix4x4&, uint32_t) override {}
  void get_entity_po(matrix4x4&, uint32_t) override {}
  void get_owner_po(matrix4x4& out) override { out = owner; }
  void post_sound(uint32_t name, bool is_stop) override {
    calls.push_back(std::string(is_stop ? "stop-sound " : "sound ") + std::to_string(name));
  }

  uint32_t add_light(const Ise::point_light_params& p) override {
    last_light = p;
    uint32_t h = hand_out();
    calls.push_back("light+ " + std::to_string(h));
    return h;
  }
  void update_light(float factor, const Ise::point_light_params& p, effect_light_record&) override {
    last_light = p;
    calls.push_back("light~ " + num(factor));
  }
  bool remove_light(uint32_t h) override {
    calls.push_back("light- " + std::to_string(h));
    return active.erase(h) != 0;
  }

  uint32_t add_rumble(const Ise::rumble_params& p) override {
    last_rumble = p;
    uint32_t h = hand_out();
    calls.push_back("rumble+ " + std::to_string(h));
    return h;
  }
  bool is_rumble_active(uint32_t h) override {
    calls.push_back("rumble? " + std::to_string(h));
    return active.count(h) != 0;
  }
  void remove_rumble(uint32_t h) override {
    calls.push_back("rumble- " + std::to_string(h));
    active.erase(h);
  }

  uint32_t add_camera_shake(const Ise::cam_shake_params& p) override {
    last_shake = p;
    uint32_t h = hand_out();
    calls.push_back("shake+ " + std::to_string(h));
    return h;
  }
  bool is_camera_shake_active(uint32_t h) override {
    calls.push_back("shake? " + std::to_string(h));
    return active.count(h) != 0;
  }
  void remove_camera_shake(uint32_t h) override {
    calls.push_back("shake- " + std::to_string(h));
    active.erase(h);
  }

  uint32_t add_post_process(uint32_t kind, float strength, bool owner_relative,
                            const Ise::post_process_params& p) override {
    last_post = p;
    uint32_t h = hand_out();
    // Kind 3 at strength 0.5 with value 2, owner relative, given handle 4, logs "post+ 3 0.5 2
    // owner -> 4".
    calls.push_back("post+ " + std::to_string(kind) + " " + num(strength) + " " + num(p.value) +
                    (owner_relative ? " owner" : "") + " -> " + std::to_string(h));
    return h;
  }
  void set_post_process(uint32_t kind, uint32_t h, float factor) override {
    calls.push_back("post~ " + std::to_string(kind) + " " + std::to_string(h) + " " + num(factor));
  }
  void remove_post_process(uint32_t kind, uint32_t h) override {
    calls.push_back("post- " + std::to_string(kind) + " " + std::to_string(h));
  }

  int32_t add_tentacle_orbiter(const Ise::ise_tentacle_orbiter_params& p, uint32_t a, uint32_t b) override {
    last_orbiter = &p;
    // Bypasses hand_out() because a refusal must be negative here: the spawner takes any handle
    // from 0 up as an existing set.
    const int32_t h = refuse ? -2 : static_cast<int32_t>(next_handle++);
    calls.push_back("orbit+ " + std::to_string(a) + " " + std::to_string(b) + " -> " + std::to_string(h));
    return h;
  }
  void add_tentacle_strands(int32_t h, const Ise::ise_tentacle_orbiter_params& p, uint32_t a, uint32_t b) override {
    last_orbiter = &p;
    calls.push_back("orbit~ " + std::to_string(h) + " " + std::to_string(a) + " " + std::to_string(b));
  }
  void release_tentacle_orbiter(int32_t h) override { calls.push_back("orbit- " + std::to_string(h)); }
  void reserved() override {}
  bool probe_surface(matrix4x4&, const vector3d&, float) override { return false; }
};

}  // namespace ise_test
