#pragma once
// One actor of a synchronised pair for the tests and the benchmark: an
// actor in the entity world with its controller, a logic system whose base
// machine sits in one state naming the side's class with its parameters, a
// stand-in animation (length, signals, time) and the compensator built in
// the logic system's own buffer, as the frame update builds it. A sync link
// makes one side the master of another.

#include <cmath>
#include <cstring>

#include "anim/als/machine/als_blank_states.h"
#include "anim/als/machine/als_state_machine.h"
#include "anim/als/animation_logic_system.h"
#include "anim/controller/animation_controller.h"
#include "anim/controller/controller_test_support.h"
#include "anim/jobs/animation_jobs.h"
#include "anim/mocomp/motion_compensator.h"
#include "entity/actor/actor.h"
#include "entity/model/entity_math.h"
#include "resources/params/param_list.h"

namespace sync_test {

inline uint32_t h(const char* text) { return compute_string_hash(text); }

class side_state : public als::blank_state {
 public:
  explicit side_state(uint32_t mocomp)
      : als::blank_state(h("paired"), h("ground"), als::INITIAL_STATE), mocomp_hash(mocomp) {
    parameters = &params;
  }
  uint32_t get_mocomp_class_hash() const override { return mocomp_hash; }
  uint32_t mocomp_hash;
  param_list params;
};

class side_category : public als::blank_category {
 public:
  side_category() : als::blank_category(h("ground")) {}
};

// One actor of a pair. Set the class and parameters, then `start`.
struct side {
  explicit side(uint32_t mocomp_class, entity_base* as = nullptr) : state(mocomp_class) {
    std::memset(static_cast<void*>(&def.states), 0, sizeof def.states);
    std::memset(static_cast<void*>(&def.categories), 0, sizeof def.categories);
    std::memset(static_cast<void*>(&def.groups), 0, sizeof def.groups);
    def.states.push_back(&state);
    def.categories.push_back(&category);
    owned = as == nullptr;
    owner = as ? static_cast<actor*>(as) : new actor(string_hash("sync_side"), 0);
    handle.create(owner, nullptr, 0);
    owner->anim_controller = &handle;
    system.owner = owner;
    system.controller_handle = &handle;
    system.base = &base;
    holder.object = &system;
    owner->ensure_extension()->als = &holder;
    base.init_started(&system, &def);
    no_root_motion();
  }
  ~side() {
    system.destroy_motion_compensator();
    def.states.clear();
    def.categories.clear();
    handle.release();
    if (owner->extension) owner->extension->als = nullptr;
    owner->anim_controller = nullptr;
    if (owned) delete owner;
  }
  side(const side&) = delete;
  side& operator=(const side&) = delete;

  param_list& params() { return state.params; }
  // The stand-in animation on layer 0 (its signals added first).
  void add_signal(const char* name, float seconds) {
    const uint32_t frame =
        static_cast<uint32_t>(std::lround(seconds / anim.duration * static_cast<float>(anim.frames)));
    anim.records.push_back({h(name), static_cast<uint16_t>(frame), 0, 0, 0});
  }
  void play(float start = 0.0f) {
    handle.start_animation(controller_test::as_nal(anim), nullptr, start, 0.0f, 0, 0, 0, &system, &base, 0);
  }
  // The animation's time, also on a slave (whose controller otherwise takes
  // its master's time).
  void set_time(float seconds) {
    const uint8_t following = handle.controller->sync_enabled;
    handle.controller->sync_enabled = 0;
    handle.set_layer_time(0, seconds);
    handle.controller->sync_enabled = following;
  }
  // Builds the compensator as the frame update does (initialize, activate).
  als::motion_compensator* start() { return system.create_motion_compensator(&state, 0); }
  als::motion_compensator* mocomp() const { return system.get_motion_compensator(); }
  template <class X>
  X* as() const {
    return static_cast<X*>(mocomp());
  }

  void place(const vector3d& position, const vector3d& facing, const vector3d& up = vector3d(0.0f, 1.0f, 0.0f)) {
    matrix4x4 m;
    m.set_from_facing_up(facing, up, position);
    owner->set_rel_po(m);
  }
  vector3d position() const { return po_position(*owner->world_po); }
  vector3d axis(int row) const { return po_axis(*owner->world_po, row); }
  // This frame's root motion: none, or a step.
  void no_root_motion() { step(0.0f, 0.0f, 0.0f); }
  void step(float x, float y, float z) { controller_test::set_root_step(handle, x, y, z); }
  void follow(side& master) { handle.set_sync_master(&master.handle, 0); }

  controller_test::fake_anim anim;
  actor* owner = nullptr;
  bool owned = true;
  animation_controller_handle handle{nullptr};
  side_state state;
  side_category category;
  als::state_machine_shared def{mash_in_place};
  als::animation_logic_system system;
  als::base_state_machine base{&system};
  als_holder holder{};
};

}  // namespace sync_test
