// Shared by the computed-variable tests: an actor with a logic system and a
// base machine, and a fake world behind every source the variables read
// (player, AI, interfaces, physics, camera and hero) whose
// answers a test sets. Nothing is answered until a test says so.
#pragma once

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <map>
#include <memory>
#include <vector>

#include "anim/als/frame/als_frame_services.h"
#include "anim/jobs/animation_runtime_services.h"
#include "anim/als/computed/als_computed_sources.h"
#include "anim/als/computed/als_computed_variables.h"
#include "anim/als/machine/als_state_machine.h"
#include "anim/als/animation_logic_system.h"
#include "anim/controller/controller_test_support.h"
#include "anim/jobs/animation_runtime_services.h"
#include "entity/actor/actor.h"
#include "entity/actor/actor_services.h"
#include "entity/interface_tables/entity_interface_table.h"
#include "entity/model/entity_test_support.h"
#include "entity/model/services/entity_interface_services.h"
#include "entity/model/services/game_state.h"

namespace als_computed_test {

// A state that only has a name and a category.
class named_state : public als::state {
 public:
  // The memset clears the base from `kind` to the end of als::state and leaves what lies before
  // `kind`, such as the table of virtual functions, as constructed. Name and category are assigned
  // afterwards so that the clearing can't wipe them.
  named_state(uint32_t state_name, uint32_t category_name) : state(mash_in_place) {
    std::memset(static_cast<void*>(&kind), 0, sizeof(als::state) - offsetof(als::state, kind));
    name = state_name;
    category = category_name;
  }
  uint32_t get_mocomp_class_hash() const override { return 0; }
  // Clears the caller's result and hands the same pointer back, so a machine in this state finds
  // no transition and stays in it until a test changes the state itself.
  als::transition_result* evaluate_transitions(als::transition_result* out, als::animation_logic_system*,
                                               als::state_machine*) const override {
    out->clear();
    return out;
  }
  als::transition_result* evaluate_targeted_transitions(als::transition_result* out, als::animation_logic_system*,
                                                        als::state_machine*, uint32_t) const override {
    out->clear();
    return out;
  }
  // Leaves the caller's name as it was, so a caller sees whatever it put there beforehand.
  hashed_name* get_anim_name(hashed_name* out) const override { return out; }
};

// What the fake sources answer; absent entries answer "missing".
struct fake_world {
  // Gates player_values below. A test must also add the player interface to the owner, since
  // als::computed::player_values checks the interface table before it asks this source.
  bool player = false;
  als_player_values player_values{};
  // Listing a kind here is also what makes the car and hand_weapon fakes answer. A core that is
  // not in the map has no modules.
  std::map<const ai_core*, std::vector<uint32_t>> inodes;  // kinds present per core
  // Floats, ints and flags are looked up without the core or the kind, so one entry answers for
  // every module of every core.
  std::map<uint32_t, float> inode_floats;                   // by parameter name
  std::map<uint32_t, int32_t> inode_ints;
  std::map<uint32_t, bool> inode_flags;                     // by flag index
  std::map<const ai_core*, als_ai_core_values> core_values;
  std::map<const ai_core*, als_ai_locomotion> locomotion;
  std::map<const ai_core*, als_ai_carry> carry;
  int32_t car_seat = -1;
  uint32_t car_handle = 0;
  // Indexed by hand, 0 right and 1 left. The weapon hashes report an entity only for state 1 or 2,
  // so the default 0 means no weapon even when a handle is set.
  uint32_t hand_state[2] = {0, 0};
  uint32_t hand_weapon[2] = {0, 0};
  const char* vehicle_variant = nullptr;
  uint32_t state_target = 0;  // the running AI state's first target
  // The vector variables test bits 0x1, 0x2, 0x60 and 0x80000 of this word, and they see it only
  // once the owner has a physical interface.
  uint32_t physical_word = 0;
  vector3d physical_velocity{0, 0, 0};
  bool prop_physics = false;
  bool settled = false;
  bool standing = false;
  uint8_t standing_flags = 0;
  float elevation = 0.0f;
  bool damage = false;
  als_damage_values damage_values{};
  bool record = false;
  vector3d record_velocity{0, 0, 0};
  // Horizontal surfaces the floor probes can hit: height and normal.
  std::vector<std::pair<float, vector3d>> surfaces;
};
// One static instance serves the whole test process, because the fakes are lambdas without
// captures and need a global place to read from. The fixture's SetUp assigns a fresh world so that
// no test inherits the answers of the one before.
inline fake_world& world() {
  static fake_world w;
  return w;
}

inline bool has_kind(const ai_core* ai, uint32_t kind) {
  auto it = world().inodes.find(ai);
  if (it == world().inodes.end()) return false;
  for (uint32_t k : it->second)
    if (k == kind) return true;
  return false;
}

// On a miss `out` is left untouched, so callers must initialise it or look at the result first.
template <class T>
bool answer(const std::map<const ai_core*, T>& table, const ai_core* ai, T* out) {
  auto it = table.find(ai);
  if (it == table.end()) return false;
  *out = it->second;
  return true;
}

// Starts from a copy of the installed table and replaces one entry. interface_fakes changes the
// same table, so building either from an empty one would drop the other's entries.
inline als_owner_services player_fakes() {
  als_owner_services s = als_owner();
  s.player_values = [](actor*, als_player_values* out) {
    if (!world().player) return false;
    *out = world().player_values;
    return true;
  };
  return s;
}

// Starts from an empty table, unlike the other fakes, so an entry that is not assigned here stays
// null in `s`.
inline als_ai_source_services ai_fakes() {
  als_ai_source_services s{};
  s.has_inode = [](ai_core* ai, uint32_t kind) { return has_kind(ai, kind); };
  // Answers true even for a parameter no test has set, giving the caller's fallback. The int and
  // flag fakes do the same with 0 and false.
  s.inode_float_param = [](ai_core*, uint32_t, uint32_t name, float fallback, float* out) {
    auto it = world().inode_floats.find(name);
    *out = it == world().inode_floats.end() ? fallback : it->second;
    return true;
  };
  s.inode_int_param = [](ai_core*, uint32_t, uint32_t name, int32_t* out) {
    auto it = world().inode_ints.find(name);
    *out = it == world().inode_ints.end() ? 0 : it->second;
    return true;
  };
  s.inode_flag = [](ai_core*, uint32_t, uint32_t index, bool* out) {
    auto it = world().inode_flags.find(index);
    *out = it != world().inode_flags.end() && it->second;
    return true;
  };
  s.core_values = [](ai_core* ai, als_ai_core_values* out) { return answer(world().core_values, ai, out); };
  // Reads the bytes of the core_values entry, so a core without one fails each test. Any `which`
  // other than 0 or 1 selects the rooftop byte: with only can_recover_to_wall set, 1 gives true
  // while 0 and 2 give false.
  s.recovery_test = [](ai_core* ai, uint32_t which) {
    als_ai_core_values v{};
    if (!answer(world().core_values, ai, &v)) return false;
    return (which == 0 ? v.can_super_recover : which == 1 ? v.can_recover_to_wall : v.can_recover_to_rooftop) != 0;
  };
  s.locomotion = [](ai_core* ai, als_ai_locomotion* out) { return answer(world().locomotion, ai, out); };
  // The module's presence decides the result, not the handle: a core with the car kind and
  // car_handle 0 still answers true, with a car that is none.
  s.car = [](ai_core* ai, uint32_t* handle, int32_t* seat) {
    if (!has_kind(ai, ai_inode_car)) return false;
    *handle = world().car_handle;
    *seat = world().car_seat;
    return true;
  };
  s.carry = [](ai_core* ai, als_ai_carry* out) { return answer(world().carry, ai, out); };
  // `hand` indexes two-element arrays directly, so it must be 0 or 1.
  s.hand_weapon = [](ai_core* ai, uint32_t hand, uint32_t* state, uint32_t* handle) {
    if (!has_kind(ai, ai_inode_weapon)) return false;
    *state = world().hand_state[hand];
    *handle = world().hand_weapon[hand];
    return true;
  };
  s.vehicle_variant_name = [](entity_base*) { return world().vehicle_variant; };
  s.state_target = [](ai_core*, uint32_t* handle) {
    *handle = world().state_target;
    return world().state_target != 0;
  };
  return s;
}

inline als_owner_services interface_fakes() {
  als_owner_services s = als_owner();
  s.prop_physics_running = [](entity_base*) { return world().prop_physics; };
  // Always succeeds with a fixed normal, so whether LAST_COLLISION_NORMAL is zero in a test
  // depends only on the physical interface and its state word.
  s.last_collision_normal = [](entity_base*, vector3d* out) {
    *out = vector3d(0, 0, -1);
    return true;
  };
  s.biped_physics_settled = [](entity_base*) { return world().settled; };
  // The outputs are written even when the answer is false, so a caller has to go by the returned
  // value.
  s.standing = [](entity_base*, uint8_t* flags, float* elevation) {
    *flags = world().standing_flags;
    *elevation = world().elevation;
    return world().standing;
  };
  s.damage = [](entity_base*, als_damage_values* out) {
    *out = world().damage_values;
    return world().damage;
  };
  return s;
}

inline entity_interface_services physical_fakes() {
  entity_interface_services s = entity_interfaces();
  s.physical_flag_word = [](const entity_base*) { return world().physical_word; };
  s.physical_velocity = [](const entity_base*, vector3d& linear, vector3d& angular) {
    linear = world().physical_velocity;
    angular = vector3d(0, 0, 0);
  };
  return s;
}

inline als_game_source_services physics_fakes() {
  als_game_source_services s = als_game_source();
  s.record_velocity = [](entity_base*, vector3d* out) {
    *out = world().record_velocity;
    return world().record;
  };
  // The nearest surface that the segment crosses.
  s.check_line = [](const vector3d* start, const vector3d* end, vector3d* point, vector3d* normal) {
    // Only heights are compared, so the segment is treated as vertical and the hit takes x and z
    // from the start. From y 10 to y -90, surfaces at 0 and 5 both lie in range at distances 10
    // and 5, so the one at 5 wins. The end heights count as crossed, and of two surfaces equally
    // far the first listed is kept.
    const vector3d& from = *start;
    const vector3d& to = *end;
    const float low = std::min(from.y, to.y), high = std::max(from.y, to.y);
    bool hit = false;
    float best = 0.0f;
    for (const auto& [height, n] : world().surfaces) {
      if (height < low || height > high) continue;
      const float along = std::fabs(from.y - height);
      if (hit && along >= best) continue;
      hit = true;
      best = along;
      *point = vector3d(from.x, height, from.z);
      *normal = n;
    }
    return hit;
  };
  return s;
}

// Changes nothing: it returns the table as installed at that moment, which includes the physics
// fakes when it is called after them.
inline als_game_source_services game_fakes() {
  als_game_source_services s = als_game_source();
  return s;
}

// The fakes use this pointer only as a map key and never look at what it points to.
inline ai_core* fake_core(void* storage) { return reinterpret_cast<ai_core*>(storage); }

// An actor facing +z at the origin with an interface table, its logic
// system and base machine, and a controller whose animation a test starts.
class computed_fixture : public entity_test::world_fixture {
 protected:
  // The owner starts with an empty interface table and no AI holder, so interface and AI reads
  // answer "missing" until add_interface or give_ai is called. The camera entity exists but is not
  // current before place_camera.
  void SetUp() override {
    world_fixture::SetUp();
    world() = fake_world{};
    g_game_state.hero = nullptr;  // a test names the hero and the camera
    g_game_state.current_camera = nullptr;
    camera_view = std::make_unique<entity>(string_hash("camera"), 0);
    owner = std::make_unique<actor>(string_hash("walker"), 0);
    matrix4x4 start;
    start.set_identity();
    owner->set_rel_po(start);
    owner->interfaces = new entity_interface_table();
    system.owner = owner.get();
    system.base = &machine;
    machine.system = &system;
    als_variable_cache_clear(system.get_cache());
  }
  // What points at an object is undone before the object goes: the controller is released while
  // its actor still lives, the holder is detached because it is a member of the fixture, and the
  // current camera is cleared before its entity is destroyed.
  void TearDown() override {
    system.set_hook(nullptr, 0);
    if (handle.controller) handle.release();
    owner->ai_holder = nullptr;
    owner.reset();
    g_game_state.current_camera = nullptr;
    camera_view.reset();
    world_fixture::TearDown();
  }
  // The camera that renders from now on, at `po`.
  void place_camera(const matrix4x4& po) {
    camera_view->set_abs_po(po);
    g_game_state.current_camera = camera_view.get();
  }
  void add_interface(uint32_t type) {
    interface_table_insert(owner->interfaces, new entity_test::test_interface(type));
  }
  // Tests key their entries in the world's tables by `ai.core`, which is set only here.
  void give_ai() {
    ai.core = fake_core(&ai_storage);
    owner->ai_holder = &ai;
  }
  // A controller on the base layer playing an animation of that length.
  void play(float length, float phase) {
    anim.duration = length;
    handle.create(owner.get(), nullptr, 0);
    // A failed ASSERT returns from this helper alone. The test goes on, with the machine and the
    // system still lacking a controller handle.
    ASSERT_NE(handle.controller, nullptr);
    handle.start_animation(controller_test::as_nal(anim), nullptr, 0.0f, 0.0f, 0, 0, 0, nullptr, nullptr, 0);
    handle.set_layer_phase(0, phase);
    machine.controller_handle = &handle;
    system.controller_handle = &handle;
  }
  // Reads through the system's cache, so a test that changes the world after reading a variable
  // must clear the cache or run a frame update before it reads that variable again.
  float number(uint32_t id) { return als_computed_float_value(system.get_cache(), &system, &machine, id); }
  vector3d vector(uint32_t id) {
    vector3d v;
    als_computed_vector_value(system.get_cache(), &v, &system, &machine, id);
    return v;
  }
  uint32_t hash(uint32_t id) {
    string_hash h;
    als_computed_hash_value(system.get_cache(), &h, &system, &machine, id);
    return h.value;
  }

  // Members are initialised in declaration order and destroyed in reverse, so each table copied by
  // a later initialiser already holds the earlier installs on the same service.
  scoped_install<als_owner_services> players{als_owner, player_fakes()};
  scoped_install<als_ai_source_services> ais{als_ai_source, ai_fakes()};
  scoped_install<als_owner_services> interfaces{als_owner, interface_fakes()};
  scoped_install<als_game_source_services> physics{als_game_source, physics_fakes()};
  scoped_install<als_game_source_services> sources{als_game_source, game_fakes()};
  scoped_install<entity_interface_services> physicals{entity_interfaces, physical_fakes()};
  scoped_game_state game{g_game_state};  // the hero and camera a test names go with it
  std::unique_ptr<actor> owner;
  std::unique_ptr<entity> camera_view;
  ai_holder ai{};
  uint64_t ai_storage = 0;
  controller_test::fake_anim anim;
  animation_controller_handle handle{nullptr};
  // Must stay above `machine`, whose initialiser takes its address and which is destroyed first.
  als::animation_logic_system system;
  als::base_state_machine machine{&system};
};

}  // namespace als_computed_test
