// Motion compensator updates over a crowd of 1,000 actors, each class against
// als::use_anim_only on the same actors in the same run. Every actor has its
// logic system, a controller whose root motion turns it 10 degrees and steps
// it 0.01 forward each frame, and a base state that names the class under
// test; each case builds its class in every actor's buffer and times one
// update per actor per iteration.
//
// simple_orientation: each actor is asked to face a fixed direction at 720
// degrees a second while its animation turns it away by 10 degrees a frame,
// so every update takes the whole turn step (out of the thresholds, one step
// that lands on the facing) besides the root motion.
//
// Heap allocations are counted through the link's wrap of the engine heap's
// entry points (operator new goes through them): the figure
// "allocs_per_update" must read 0; "allocs_in_setup" (the crowd's
// construction) shows that the count is live.
//
// A case of another class adds a configure function for its parameters and
// variables and runs `crowd_case` with it (see the cases below).
#include <benchmark/benchmark.h>

#include <atomic>
#include <cmath>
#include <cstring>
#include <memory>
#include <vector>

#include "anim/als/machine/als_blank_states.h"
#include "anim/als/machine/als_state_machine.h"
#include "anim/als/animation_logic_system.h"
#include "anim/als/als_variable_names.h"
#include "anim/controller/animation_controller.h"
#include "anim/controller/controller_test_support.h"
#include "anim/jobs/animation_jobs.h"
#include "anim/mocomp/motion_compensator.h"
#include "anim/mocomp/movement/move_and_face/move_and_face.h"
#include "anim/mocomp/orientation/simple_orientation.h"
#include "bench_ratio.h"
#include "entity_world_bench_scope.h"
#include "core/math/matrix4x4.h"
#include "core/math/quaternion.h"
#include "core/strings/string_hash.h"
#include "entity/actor/actor.h"
#include "entity/events/event_registry.h"
#include "entity/handles/entity_handle.h"
#include "entity/entity_image.h"
#include "entity/model/services/entity_world_services.h"
#include "resources/classes/register_mash_classes.h"
#include "resources/params/param_list.h"

#include "heap_count_wrap.h"

namespace {

constexpr int crowd_size = 1000;
constexpr float dt = 1.0f / 30.0f;
constexpr float degree = 0.017453292f;

uint32_t h(const char* text) { return compute_string_hash(text); }

class crowd_state : public als::blank_state {
 public:
  explicit crowd_state(uint32_t mocomp)
      : als::blank_state(h("crowd"), h("ground"), als::INITIAL_STATE), mocomp_hash(mocomp) {
    parameters = &params;
  }
  uint32_t get_mocomp_class_hash() const override { return mocomp_hash; }
  uint32_t mocomp_hash;
  param_list params;
};

class crowd_category : public als::blank_category {
 public:
  crowd_category() : als::blank_category(h("ground")) {}
};

// One actor of the crowd: its entity, controller, logic system with a base
// machine, and the buffer its motion compensator lives in.
struct crowd_member {
  explicit crowd_member(const als::state_machine_shared* def, int index)
      : owner(new actor(string_hash("crowd_member"), 0)) {
    handle.create(owner, nullptr, 0);
    system.owner = owner;
    system.controller_handle = &handle;
    system.base = &base;
    base.init_started(&system, def);
    matrix4x4 m;
    const float heading = static_cast<float>(index) * 0.37f;
    m.set_from_facing_up(vector3d(std::sin(heading), 0, std::cos(heading)), vector3d(0, 1, 0),
                         vector3d(static_cast<float>(index % 40), 0, static_cast<float>(index / 40)));
    owner->set_rel_po(m);
  }
  ~crowd_member() {
    drop();
    handle.release();
    delete owner;
  }
  void build(uint32_t class_hash) {
    drop();
    mocomp = als::construct_motion_compensator(class_hash, buffer, sizeof buffer);
    mocomp->initialize(&system, 0);
    mocomp->activate();
  }
  void drop() {
    if (!mocomp) return;
    mocomp->deactivate();
    mocomp->~motion_compensator();
    mocomp = nullptr;
  }
  // This frame's root motion (rotation as the pose stores it, x y z w, then
  // the translation), as the controller's job leaves it.
  void set_root_motion(const matrix4x4& delta) {
    float* t = handle.controller->root_transform;
    const quaternion_wxyz q = quaternion_wxyz_from_matrix(delta);
    t[0] = q.x;
    t[1] = q.y;
    t[2] = q.z;
    t[3] = q.w;
    t[4] = delta.m[3][0];
    t[5] = delta.m[3][1];
    t[6] = delta.m[3][2];
    t[7] = 0.0f;
  }

  actor* owner;
  animation_controller_handle handle{nullptr};
  als::animation_logic_system system;
  als::base_state_machine base{&system};
  alignas(16) unsigned char buffer[als::motion_compensator_buffer_size];
  als::motion_compensator* mocomp = nullptr;
};

// The process the crowd lives in: handles, events, classes, a world, and
// the controller tests' stand-in animations.
struct crowd_world {
  crowd_world() {
    animation_manager_clear();
  }
  ~crowd_world() { animation_manager_clear(); }
  entity_world_scope entities;
};

// The crowd: `crowd_size` actors whose one state names the class under test
// and carries the parameters `configure` sets; `configure` also sets each
// actor's variables.
struct mocomp_crowd {
  using configure_fn = void (*)(param_list& state_params, als::base_state_machine& machine, int index);

  mocomp_crowd() : state(0) {
    std::memset(static_cast<void*>(&def.states), 0, sizeof def.states);
    std::memset(static_cast<void*>(&def.categories), 0, sizeof def.categories);
    std::memset(static_cast<void*>(&def.groups), 0, sizeof def.groups);
    def.states.push_back(&state);
    def.categories.push_back(&ground);
    matrix4x4 delta;
    delta.set_rotation_about_axis(vector3d(0, 1, 0), 10.0f * degree);
    delta.m[3][0] = 0.0f;
    delta.m[3][1] = 0.0f;
    delta.m[3][2] = 0.01f;
    for (int i = 0; i < crowd_size; ++i) {
      members.push_back(std::make_unique<crowd_member>(&def, i));
      members.back()->set_root_motion(delta);
    }
  }
  ~mocomp_crowd() {
    members.clear();
    def.states.clear();
    def.categories.clear();
  }
  // Every actor's motion compensator of the class, after `configure`.
  void build(uint32_t class_hash, configure_fn configure) {
    state.mocomp_hash = class_hash;
    state.params.release();
    for (int i = 0; i < crowd_size; ++i) {
      if (configure) configure(state.params, members[i]->base, i);
      members[i]->build(class_hash);
    }
  }
  // One frame's updates. An animated crowd's animations advance by dt first
  // (the move-and-face family runs on animation time).
  void update() {
    if (animated) anim_time += dt;
    for (auto& m : members) {
      if (animated) m->handle.set_layer_time(0, anim_time);
      if (pre_updates) m->mocomp->pre_update(dt);
      m->mocomp->update(dt);
    }
  }

  bool animated = false;
  bool pre_updates = false;  // each update follows the class's pre_update, as in the frame pass
  float anim_time = 0.0f;

  crowd_world world;
  crowd_state state;
  crowd_category ground;
  als::state_machine_shared def{mash_in_place};
  std::vector<std::unique_ptr<crowd_member>> members;
};

// Times one update of every actor per iteration; reports the time per
// update and the heap allocations per update after a warm-up.
void crowd_case(benchmark::State& st, uint32_t class_hash, mocomp_crowd::configure_fn configure,
                bool animated = false, bool pre_updates = false) {
  const uint32_t allocations_at_start = heap_allocations.load();
  mocomp_crowd crowd;
  crowd.animated = animated;
  crowd.pre_updates = pre_updates;
  crowd.build(class_hash, configure);
  // Building the crowd allocates: a figure above 0 shows the count is live.
  const uint32_t setup_allocations = heap_allocations.load() - allocations_at_start;
  for (int i = 0; i < 30; ++i) crowd.update();  // warm: every lazily made record exists
  const uint32_t allocations_before = heap_allocations.load();
  for (auto _ : st) crowd.update();
  const uint32_t allocations = heap_allocations.load() - allocations_before;
  const double updates = static_cast<double>(st.iterations()) * crowd_size;
  st.counters["us_per_crowd"] = benchmark::Counter(static_cast<double>(st.iterations()) * 1e-6,
                                                   benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
  st.counters["ns_per_update"] =
      benchmark::Counter(updates * 1e-9, benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
  st.counters["allocs_per_update"] = updates > 0 ? static_cast<double>(allocations) / updates : 0.0;
  st.counters["allocs_in_setup"] = static_cast<double>(setup_allocations);
}

// ---- the classes ----

void configure_anim_only(param_list&, als::base_state_machine&, int) {}

// Face a fixed heading (each actor its own) at 720 degrees a second from
// the first frame.
void configure_simple_orientation(param_list& params, als::base_state_machine& machine, int index) {
  if (index == 0) params.set_float(h("turn_accel_time"), 0.0f);
  const float heading = static_cast<float>(index) * 0.61f;
  machine.set_vector_variable(als_var::DESIRED_FORWARD_VECTOR, vector3d(std::sin(heading), 0, std::cos(heading)));
}

void BM_simple_orientation(benchmark::State& st) {
  crowd_case(st, als::simple_orientation::mash_class_hash, configure_simple_orientation);
}
void BM_simple_orientation_anim_only(benchmark::State& st) {
  crowd_case(st, als::use_anim_only::mash_class_hash, configure_anim_only);
}
BENCHMARK(BM_simple_orientation)->Name("simple_orientation/ruvade")->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_simple_orientation_anim_only)->Name("simple_orientation/use_anim_only")->Unit(benchmark::kMicrosecond);

// move_and_face: every actor plays a looping one-hour animation (so the
// windows stay open for the whole run) and is carried toward a destination
// 40 units ahead and turned toward a facing while its animation turns it
// away, so the position and heading steps run on every update. The tilting
// case also asks for an up 0.3 radians off the world's, so the tilt step
// runs too (the most an update of the class does). The family runs on
// animation time, so these crowds advance their animations by dt each frame,
// and so do their use_anim_only companions: both figures carry the same time
// setting.
controller_test::fake_anim& crowd_animation() {
  static controller_test::fake_anim anim = [] {
    controller_test::fake_anim a;
    a.duration = 3600.0f;
    a.frames = 108000;
    a.loops = true;
    return a;
  }();
  return anim;
}

void configure_move_and_face(param_list&, als::base_state_machine& machine, int index) {
  machine.controller_handle->start_animation(controller_test::as_nal(crowd_animation()), nullptr, 0.0f, 0.0f, 0, 0,
                                             0, machine.system, &machine, 0);
  const float heading = static_cast<float>(index) * 0.61f;
  const vector3d forward(std::sin(heading), 0, std::cos(heading));
  const vector3d start(static_cast<float>(index % 40), 0, static_cast<float>(index / 40));
  machine.set_vector_variable(als_var::DESIRED_DESTINATION,
                              vector3d(start.x + 40.0f * forward.x, 0, start.z + 40.0f * forward.z));
  machine.set_vector_variable(als_var::DESIRED_FORWARD_VECTOR, forward);
}

void configure_move_and_face_tilting(param_list& params, als::base_state_machine& machine, int index) {
  configure_move_and_face(params, machine, index);
  machine.set_vector_variable(als_var::DESIRED_UP_VECTOR, vector3d(std::sin(0.3f), std::cos(0.3f), 0));
}

void BM_move_and_face(benchmark::State& st) {
  crowd_case(st, als::move_and_face::mash_class_hash, configure_move_and_face, true);
}
void BM_move_and_face_anim_only(benchmark::State& st) {
  crowd_case(st, als::use_anim_only::mash_class_hash, configure_move_and_face, true);
}
void BM_move_and_face_tilting(benchmark::State& st) {
  crowd_case(st, als::move_and_face::mash_class_hash, configure_move_and_face_tilting, true);
}
void BM_move_and_face_tilting_anim_only(benchmark::State& st) {
  crowd_case(st, als::use_anim_only::mash_class_hash, configure_move_and_face_tilting, true);
}
BENCHMARK(BM_move_and_face)->Name("move_and_face/ruvade")->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_move_and_face_anim_only)->Name("move_and_face/use_anim_only")->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_move_and_face_tilting)->Name("move_and_face_tilting/ruvade")->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_move_and_face_tilting_anim_only)
    ->Name("move_and_face_tilting/use_anim_only")
    ->Unit(benchmark::kMicrosecond);

// The combat classes: each actor plays the one-hour animation (its windows
// stay open) and runs pre_update before update, as the frame pass does, so
// the target is taken afresh every frame; the state was entered before the
// first frame. The momentum attack moves toward a destination 40 ahead and
// turns toward it; the swing attack turns toward a facing at 90 degrees a
// second and steers its velocity; the radial move circles a target 4 ahead
// along its arc (built once, when the crowd is built) while facing it.
void configure_combat(param_list& params, als::base_state_machine& machine, int index) {
  configure_move_and_face(params, machine, index);
  machine.state_changed = 0;
}

void configure_swing_attack(param_list& params, als::base_state_machine& machine, int index) {
  if (index == 0) params.set_float(h("turn_rate"), 90.0f);
  configure_combat(params, machine, index);
}

void configure_combat_radial(param_list& params, als::base_state_machine& machine, int index) {
  configure_combat(params, machine, index);
  const float heading = static_cast<float>(index) * 0.61f;
  const vector3d forward(std::sin(heading), 0, std::cos(heading));
  machine.set_float_variable(als_var::DESIRED_DISTANCE, 6.2831855f);
  machine.set_vector_variable(als_var::COMBAT_PRIMARY_TARGET_DELTA, vector3d(4 * forward.x, 0, 4 * forward.z));
  machine.set_vector_variable(als_var::COMBAT_PRIMARY_TARGET_DELTA_NORM, forward);
}

void BM_momentum_combat(benchmark::State& st) {
  crowd_case(st, h("als::momentum_combat_move_and_face"), configure_combat, true, true);
}
void BM_momentum_combat_anim_only(benchmark::State& st) {
  crowd_case(st, als::use_anim_only::mash_class_hash, configure_combat, true, true);
}
void BM_swing_attack(benchmark::State& st) {
  crowd_case(st, h("als::swing_attack_move_and_face"), configure_swing_attack, true, true);
}
void BM_swing_attack_anim_only(benchmark::State& st) {
  crowd_case(st, als::use_anim_only::mash_class_hash, configure_swing_attack, true, true);
}
void BM_combat_radial(benchmark::State& st) {
  crowd_case(st, h("als::combat_radial_move_and_face"), configure_combat_radial, true, true);
}
void BM_combat_radial_anim_only(benchmark::State& st) {
  crowd_case(st, als::use_anim_only::mash_class_hash, configure_combat_radial, true, true);
}
BENCHMARK(BM_momentum_combat)->Name("momentum_combat/ruvade")->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_momentum_combat_anim_only)->Name("momentum_combat/use_anim_only")->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_swing_attack)->Name("swing_attack/ruvade")->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_swing_attack_anim_only)->Name("swing_attack/use_anim_only")->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_combat_radial)->Name("combat_radial/ruvade")->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_combat_radial_anim_only)->Name("combat_radial/use_anim_only")->Unit(benchmark::kMicrosecond);

}  // namespace

int main(int argc, char** argv) { return bench_ratio_interleaved_main(argc, argv, {"use_anim_only"}); }
