#pragma once
// The motion compensators' test rig: an owner actor in a small entity world,
// its logic system whose base machine sits in one state that names the class
// under test and carries parameters, and a controller that plays a stand-in
// animation (no encoded channels): the test sets the animation's length,
// looping and signals, its current time, and each frame's root-motion delta,
// raises animation signals on the owner and sets ALS variables. A mocomp is
// built in a local 256-byte buffer, initialized and activated as the logic
// system would, and each `frame` runs its pre_update and update.

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>

#include "anim/als/machine/als_blank_states.h"
#include "anim/als/machine/als_state_machine.h"
#include "anim/als/animation_logic_system.h"
#include "anim/als/als_variable_names.h"
#include "anim/controller/animation_controller.h"
#include "anim/controller/controller_test_support.h"
#include "anim/jobs/animation_jobs.h"
#include "anim/mocomp/motion_compensator.h"
#include "core/math/matrix4x4.h"
#include "core/math/quaternion.h"
#include "entity/actor/actor.h"
#include "entity/events/event_registry.h"
#include "entity/model/entity_names.h"
#include "entity/model/entity_math.h"
#include "entity/model/entity_test_support.h"
#include "resources/params/param_list.h"

namespace mocomp_test {

inline uint32_t h(const char* text) { return compute_string_hash(text); }

// A state that names a motion compensator class and carries parameters.
class mocomp_state : public als::blank_state {
 public:
  mocomp_state(const char* state_name, uint32_t mocomp, uint32_t state_flags = als::INITIAL_STATE)
      : als::blank_state(h(state_name), h("ground"), state_flags), mocomp_hash(mocomp) {
    parameters = &params;
  }
  uint32_t get_mocomp_class_hash() const override { return mocomp_hash; }

  uint32_t mocomp_hash;
  param_list params;
};

class ground_category : public als::blank_category {
 public:
  ground_category() : als::blank_category(h("ground")) {}
};

inline void expect_near(const vector3d& a, const vector3d& b, float tolerance = 1e-4f) {
  EXPECT_NEAR(a.x, b.x, tolerance);
  EXPECT_NEAR(a.y, b.y, tolerance);
  EXPECT_NEAR(a.z, b.z, tolerance);
}

// The fixture. `state` is the base machine's only state: set its class with
// `use_class` before `make`, its parameters through `params()`.
class rig : public entity_test::world_fixture {
 protected:
  void SetUp() override {
    entity_test::world_fixture::SetUp();
    std::memset(static_cast<void*>(&def.states), 0, sizeof def.states);
    std::memset(static_cast<void*>(&def.categories), 0, sizeof def.categories);
    std::memset(static_cast<void*>(&def.groups), 0, sizeof def.groups);
    def.states.push_back(&state);
    def.categories.push_back(&ground);
    owner = new actor(string_hash("mocomp_owner"), 0);
    handle.create(owner, nullptr, 0);
    ASSERT_NE(handle.controller, nullptr);
    system.owner = owner;
    system.controller_handle = &handle;
    system.base = &base;
    base.init_started(&system, &def);
    place(vector3d(0.0f, 0.0f, 0.0f), vector3d(0.0f, 0.0f, 1.0f));
    animation_manager_clear();
  }
  void TearDown() override {
    destroy();
    animation_manager_clear();
    def.states.clear();
    def.categories.clear();
    handle.release();
    delete owner;
    owner = nullptr;
    entity_test::world_fixture::TearDown();
  }

  // ---- the owner ----
  // Puts the owner at a position facing along `facing` with world up.
  void place(const vector3d& position, const vector3d& facing, const vector3d& up = vector3d(0.0f, 1.0f, 0.0f)) {
    matrix4x4 m;
    m.set_from_facing_up(facing, up, position);
    owner->set_rel_po(m);
  }
  vector3d position() const { return po_position(*owner->world_po); }
  vector3d axis(int row) const {
    const matrix4x4& m = *owner->world_po;
    return vector3d(m.m[row][0], m.m[row][1], m.m[row][2]);
  }
  vector3d forward() const { return axis(2); }
  vector3d up() const { return axis(1); }

  // ---- the state ----
  void use_class(uint32_t class_hash) { state.mocomp_hash = class_hash; }
  param_list& params() { return state.params; }

  // ---- the animation ----
  // Starts the stand-in animation on layer 0 at `start` seconds; set its
  // duration, looping and signals (add_signal) first.
  void play(float start = 0.0f) {
    handle.start_animation(controller_test::as_nal(anim), nullptr, start, 0.0f, 0, 0, 0, &system, &base, 0);
  }
  // A signal of the animation at a time in seconds (rounded to its frame).
  void add_signal(const char* name, float seconds) {
    const uint32_t frame =
        static_cast<uint32_t>(std::lround(seconds / anim.duration * static_cast<float>(anim.frames)));
    anim.records.push_back({h(name), static_cast<uint16_t>(frame), 0, 0, 0});
  }
  // The current time of the animation in seconds (within its cycle; a time
  // past the length counts whole cycles in the phase).
  void set_time(float seconds) { handle.set_layer_time(0, seconds); }
  float anim_time() const { return base.get_anim_time(); }

  // ---- this frame's root motion, in the owner's local frame ----
  void root_delta(const matrix4x4& delta) {
    float* t = handle.controller->root_transform;
    // The rotation as the pose stores it (x, y, z, w), then the translation.
    const quaternion_wxyz q = quaternion_wxyz_from_matrix(delta);
    const float qx = q.x, qy = q.y, qz = q.z, qw = q.w;
    t[0] = qx;
    t[1] = qy;
    t[2] = qz;
    t[3] = qw;
    t[4] = delta.m[3][0];
    t[5] = delta.m[3][1];
    t[6] = delta.m[3][2];
    t[7] = 0.0f;
  }
  // A step without turning.
  void step(float x, float y, float z) {
    matrix4x4 m;
    m.set_identity();
    m.m[3][0] = x;
    m.m[3][1] = y;
    m.m[3][2] = z;
    root_delta(m);
  }
  void no_root_motion() { step(0.0f, 0.0f, 0.0f); }

  // ---- signals and variables ----
  // An animation signal (MOVE_BEGIN, ROTATE_END, ...) raised on the owner, as
  // the signal jobs do.
  void raise(uint32_t event) { owner->raise_event(event); }
  void set_number(uint32_t id, float value) { base.set_float_variable(id, value); }
  void set_vector(uint32_t id, const vector3d& value) { base.set_vector_variable(id, value); }
  // The frame's latch, so what was set this frame is what the next reads.
  void latch() { base.latch(&system); }

  // ---- the mocomp ----
  template <class X = als::motion_compensator>
  X* make() {
    destroy();
    mocomp = als::construct_motion_compensator(state.mocomp_hash, buffer, sizeof buffer);
    if (!mocomp) return nullptr;
    mocomp->initialize(&system, 0);
    mocomp->activate();
    return static_cast<X*>(mocomp);
  }
  void destroy() {
    if (!mocomp) return;
    mocomp->deactivate();
    mocomp->~motion_compensator();
    mocomp = nullptr;
  }
  // One frame of the mocomp: pre_update, then update.
  void frame(float dt = 1.0f / 30.0f) {
    ASSERT_NE(mocomp, nullptr);
    mocomp->pre_update(dt);
    mocomp->update(dt);
  }

  controller_test::fake_anim anim;
  actor* owner = nullptr;
  animation_controller_handle handle{nullptr};
  mocomp_state state{"moving", als::use_anim_only::mash_class_hash};
  ground_category ground;
  als::state_machine_shared def{mash_in_place};
  als::animation_logic_system system;
  als::base_state_machine base{&system};
  alignas(16) unsigned char buffer[als::motion_compensator_buffer_size];
  als::motion_compensator* mocomp = nullptr;
};

}  // namespace mocomp_test
