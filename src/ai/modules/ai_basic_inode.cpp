/*
 * Keeps an actor's behaviour machines, targets, attack queue and named parameters, and drops stale
 * targets each frame. Construction, loading and rebind all end in init_basic, which finds the
 * default machines by name and allocates a fresh patrol. A new override answers lookups at once
 * but only marks its type; the next frame_advance sees the mark and stops that type on the main
 * controller. The module owns its targets, and destroy_targets frees them for the destructor,
 * release_members and rebind.
 */
#include "ai/modules/ai_basic_inode.h"

#include <cstring>

#include "ai/framework/actor_core/ai_core.h"
#include "ai/slim/runtime/controllers.h"
#include "ai/slim/slim_machines.h"
#include "ai/targets/ai_simple_target.h"
#include "entity/actor/actor.h"
#include "core/strings/string_hash.h"
#include "resources/classes/mash_name_hash.h"

namespace {

// A null parameter marks a type without a machine; get_default_machine_name answers the empty text
// for it before the second field is read.
struct machine_type_name {
  const char* parameter;
  const char* default_machine;
};

// Index = machine type; types 1 and 9 have no machine.
constexpr machine_type_name machine_names[ai_basic_inode::machine_type_count] = {
    {"brain_machine", "action_machine"},
    {nullptr, ""},
    {"seek_machine", "default_seek_machine"},
    {"evade_machine", "machine_default_evade"},
    {"wander_machine", "machine_default_wander"},
    {"patrol_machine", "machine_default_patrol"},
    {"fight_machine", "base_fight_machine"},
    {"strategy_machine", "default_strategy"},
    {"tactics_machine", "flex_tactics_machine"},
    {nullptr, ""},
    {"tether_machine", "default_tether_machine"},
    {"tether_maneuver_machine", "base_tether_maneuver_machine"},
    {"patrol_maneuver_machine", "base_patrol_maneuver_machine"},
    {"jump_maneuver_machine", "base_jump_maneuver_machine"},
    {"air_maneuver_machine", "base_air_maneuver_machine"},
    {"wall_maneuver_machine", "base_wall_maneuver_machine"},
    {"ground_maneuver_machine", "base_ground_maneuver_machine"},
    {"attacks_machine", "base_attacks_machine"},
    {"maneuvers_machine", "base_maneuvers_machine"},
    {"defense_machine", "base_defense_machine"},
    {"air_attack_machine", "base_air_attack_machine"},
    {"grapple_machine", "base_grapple_machine"},
    {"melee_machine", "base_melee_machine"},
    {"dash_machine", "base_dash_machine"},
    {"shoot_machine", "base_shoot_machine"},
    {"taunt_machine", "base_taunt_machine"},
    {"capture_machine", "default_capture_machine"},
};

// These keys are hashed at compile time, while the names in machine_names are hashed at each
// lookup by compute_string_hash. Both hashes have to agree, or a value stored under a name by one
// could not be found by the other.
constexpr uint32_t desired_car_skeleton = mash_name_hash("desired_car_skeleton");
constexpr uint32_t actual_car_seat = mash_name_hash("actual_car_seat");
constexpr uint32_t blocked_attack_types = mash_name_hash("blocked_attack_types");
constexpr uint32_t saved_blocked_attack_types = mash_name_hash("saved_blocked_attack_types");
constexpr uint32_t dodged_attack_types = mash_name_hash("dodged_attack_types");
constexpr uint32_t saved_dodged_attack_types = mash_name_hash("saved_dodged_attack_types");
constexpr uint32_t base_damage_scalar = mash_name_hash("base_damage_scalar");
constexpr uint32_t grapple_react_cat[5] = {
    mash_name_hash("grapple_01_react_cat"), mash_name_hash("grapple_02_react_cat"),
    mash_name_hash("grapple_03_react_cat"), mash_name_hash("grapple_04_react_cat"),
    mash_name_hash("grapple_05_react_cat")};
constexpr uint32_t spread_factor = mash_name_hash("spread_factor");
constexpr uint32_t target_offset_vector = mash_name_hash("target_offset_vector");
constexpr uint32_t currently_controlling_ai = mash_name_hash("currently_controlling_ai");
constexpr uint32_t attack_recovery_time = mash_name_hash("attack_recovery_time");
constexpr uint32_t attack_recovery_time_var = mash_name_hash("attack_recovery_time_var");

constexpr uint32_t basic_module_kind = ai_basic_inode::module_kind;

}  // namespace

ai_basic_inode::ai_basic_inode()
    : default_machines{},
      override_machines{},
      machine_changed{},
      reserved_347(0),
      target_slots{},
      target_collection(nullptr),
      own_target(nullptr),
      attack_queue{-1, -1, -1, -1, -1, -1, -1, -1},
      attack_count(0),
      behavior_request{},
      reserved_516(0) {
  init_basic();
}

ai_basic_inode::~ai_basic_inode() { destroy_targets(); }

// The root goes first because init_basic reads the machine names from the module's parameters.
void ai_basic_inode::post_unmash() {
  ai_root_inode::post_unmash();
  // The loaded words of the pointers are not ours to delete.
  target_collection = nullptr;
  own_target = nullptr;
  std::memset(target_slots, 0, sizeof(target_slots));
  init_basic();
}

void ai_basic_inode::release_members() {
  // Leaves the pointers null, so the destructor's own destroy_targets afterwards finds nothing to
  // free.
  destroy_targets();
  ai_root_inode::release_members();
}

// Frees what the module owns and nulls the pointers, so a second call does nothing. The header
// only forward-declares the target classes; the deletes must stay where their full definitions are
// included.
void ai_basic_inode::destroy_targets() {
  for (ai_simple_target*& t : target_slots) {
    delete t;
    t = nullptr;
  }
  delete target_collection;
  target_collection = nullptr;
  delete own_target;
  own_target = nullptr;
}

// Overwrites the target pointers without freeing them, so a caller has to have freed or nulled
// them before: post_unmash nulls them and rebind calls destroy_targets. Default machines are
// looked up here and kept; one registered later under a default name is not picked up until the
// next set-up.
void ai_basic_inode::init_basic() {
  for (uint32_t type = 0; type < machine_type_count; ++type) {
    default_machines[type] = slim_find_machine(get_default_machine_name(type));
    override_machines[type] = nullptr;
    machine_changed[type] = 0;
  }
  for (ai_simple_target*& t : target_slots) t = nullptr;
  own_target = nullptr;
  behavior_request[0] = 0;
  behavior_request[1] = 0xFFFFFFFFu;
  behavior_request[2] = 0xFFFFFFFFu;
  for (uint32_t i = 3; i < 7; ++i) behavior_request[i] = 0;
  target_collection = new ai_simple_target_patrol();
}

void ai_basic_inode::frame_advance(float dt) {
  ai_root_inode::frame_advance(dt);
  // Slots 0 to 23 and then 24, the patrol, which lives in target_collection rather than in
  // target_slots.
  for (int32_t slot = 0; slot <= patrol_slot; ++slot) {
    ai_simple_target* t = slot == patrol_slot ? target_collection : target_slots[slot];
    if (t == nullptr) continue;
    const uint32_t kind = t->get_kind();
    if (kind == ai_target_entity || kind == ai_target_waypoint_entity) {
      // A waypoint names no entity here, so it stays whatever became of it.
      entity_base* e = get_target_entity(slot);
      // A null entity clears nothing by itself: a target whose entity cannot be found goes only
      // when its kind reads invalid.
      if (e != nullptr && !e->is_alive()) clear_target(slot);
    } else if (kind == ai_target_invalid) {
      clear_target(slot);
    }
  }
  ai_core* core = get_owner();
  for (uint32_t type = 0; type < machine_type_count; ++type) {
    if ((machine_changed[type] & 1u) == 0) continue;
    if (core != nullptr && core->main_controller != nullptr) core->main_controller->stop_machine_type(static_cast<int32_t>(type));
    // The mark is dropped even when there is no main controller, so a change made before one
    // exists does not stop anything later.
    machine_changed[type] = 0;
  }
}

// The controllers reset while the old targets still exist, then the root restores the parameters,
// and only then init_basic runs, so that the default machines are named by the restored values.
// Overrides are lost.
void ai_basic_inode::rebind() {
  if (ai_core* core = get_owner()) {
    for (slim::slim_actor_controller* c : {core->main_controller, core->strategy_controller, core->tactics_controller})
      if (c != nullptr) c->reset();
  }
  ai_root_inode::rebind();
  destroy_targets();
  init_basic();
}

// A parameter on the module goes before the table's name: with brain_machine set to my_brain type
// 0 gives my_brain, while type 5 without a patrol_machine parameter gives machine_default_patrol.
const char* ai_basic_inode::get_default_machine_name(uint32_t type) const {
  if (type >= machine_type_count || machine_names[type].parameter == nullptr) return "";
  const char* name =
      params().get_string(compute_string_hash(machine_names[type].parameter), machine_names[type].default_machine,
                          nullptr);
  return name != nullptr ? name : "";
}

slim_machine* ai_basic_inode::get_machine_for_type(uint32_t type) const {
  if (type >= machine_type_count) return nullptr;
  return override_machines[type] != nullptr ? override_machines[type] : default_machines[type];
}

bool ai_basic_inode::is_machine_default(uint32_t type) const {
  return type < machine_type_count && override_machines[type] == nullptr;
}

void ai_basic_inode::set_machine_for_type(uint32_t type, slim_machine* machine) {
  if (type >= machine_type_count) return;
  // The mark is set even when the machine is the same as before, so the type is still stopped at
  // the next frame. A null machine takes the override away.
  override_machines[type] = machine;
  machine_changed[type] |= 1u;
}

void ai_basic_inode::set_machine_for_type_by_name(uint32_t type, const char* name) {
  if (type >= machine_type_count) return;
  set_machine_for_type(type, slim_find_machine(name));
}

bool ai_basic_inode::push_attack(int32_t id) {
  if (attack_count >= attack_queue_size) return false;
  attack_queue[attack_count++] = id;
  return true;
}

bool ai_basic_inode::push_attack_front(int32_t id) {
  if (attack_count >= attack_queue_size) return false;
  // Moves from the back so that no id is overwritten before it is copied: {1, 2, 3} becomes {1, 1,
  // 2, 3}, then 100 goes in front. The size check above keeps i at 7 or less, the last place.
  for (uint32_t i = attack_count; i > 0; --i) attack_queue[i] = attack_queue[i - 1];
  attack_queue[0] = id;
  ++attack_count;
  return true;
}

uint32_t ai_basic_inode::get_desired_car_skeleton() const {
  uint32_t h = 0;
  params().get_hash(&h, desired_car_skeleton, 0, nullptr);
  return h;
}
void ai_basic_inode::set_desired_car_skeleton(uint32_t hash) { params().set_hash(desired_car_skeleton, hash); }
// Reads -1 until a seat is stored, so that seat 0 can be told from none.
float ai_basic_inode::get_actual_car_seat() const { return params().get_float(actual_car_seat, -1.0f, nullptr); }
void ai_basic_inode::set_actual_car_seat(float seat) { params().set_float(actual_car_seat, seat); }
int32_t ai_basic_inode::get_blocked_attack_types() const { return params().get_int(blocked_attack_types, 0, nullptr); }
void ai_basic_inode::set_blocked_attack_types(int32_t types) { params().set_int(blocked_attack_types, types); }
void ai_basic_inode::set_saved_blocked_attack_types(float types) {
  params().set_float(saved_blocked_attack_types, types);
}
void ai_basic_inode::set_dodged_attack_types(int32_t types) { params().set_int(dodged_attack_types, types); }
void ai_basic_inode::set_saved_dodged_attack_types(float types) {
  params().set_float(saved_dodged_attack_types, types);
}
float ai_basic_inode::get_base_damage_scalar() const { return params().get_float(base_damage_scalar, 1.0f, nullptr); }
const char* ai_basic_inode::get_grapple_react_category(uint32_t index) const {
  if (index < 1 || index > 5) return "";
  // Categories count from 1 and the keys from 0: index 3 reads grapple_react_cat[2], the key of
  // grapple_03_react_cat.
  const char* text = params().get_string(grapple_react_cat[index - 1], "", nullptr);
  return text != nullptr ? text : "";
}
float ai_basic_inode::get_spread_factor() const { return params().get_float(spread_factor, 1.0f, nullptr); }
vector3d ai_basic_inode::get_target_offset_vector() const {
  const vector3d zero{0.0f, 0.0f, 0.0f};
  vector3d v;
  params().get_vector3d(&v, target_offset_vector, &zero, nullptr);
  return v;
}
int32_t ai_basic_inode::get_currently_controlling_ai() const {
  return params().get_int(currently_controlling_ai, 0, nullptr);
}
float ai_basic_inode::get_attack_recovery_time() const {
  return params().get_float(attack_recovery_time, 3.0f, nullptr);
}
float ai_basic_inode::get_attack_recovery_time_var() const {
  return params().get_float(attack_recovery_time_var, 1.0f, nullptr);
}

// One class test, for the class itself: a basic module answers it with its
// own class hash at once (scripts ask this on every behaviour variable).
ai_basic_inode* ai_get_basic_inode(entity_base* entity) { return ai_get_basic_inode(ai_core_of(entity)); }
