#pragma once
// The behaviour module that ordinary AI actors carry (kind 36): on top of
// the root it keeps the behaviour machine of each machine type, the target
// slots with the patrol and the actor's own target, an attack queue and the
// behaviour request, and named parameters that other subsystems read and
// write.

#include <cstddef>
#include <cstdint>

#include "ai/framework/actor_core/ai_core.h"
#include "ai/modules/ai_root_inode.h"

namespace slim {
struct slim_machine;
}
using slim_machine = slim::slim_machine;
class ai_simple_target;
class ai_simple_target_patrol;
class ai_simple_target_entity;

class ai_basic_inode : public ai_root_inode {
  MASH_CLASS_GLUE(ai_basic_inode, "ai_basic_inode", ai_root_inode)

 public:
  static constexpr uint32_t module_kind = 36;
  static constexpr uint32_t machine_type_count = 27;
  static constexpr uint32_t slot_count = 24;
  static constexpr int32_t patrol_slot = 24;
  static constexpr uint32_t attack_queue_size = 8;

  ai_basic_inode();
  explicit ai_basic_inode(mash_in_place_t t) : ai_root_inode(t) {}
  ~ai_basic_inode() override;

  void post_unmash() override;
  void release_members() override;
  void frame_advance(float dt) override;
  void rebind() override;

  // The set-up of post_unmash and rebind: default machines by name, empty
  // slots and own target, the behaviour request's start words, an empty
  // patrol. The attack queue is left as it is.
  void init_basic();

  // ---- Machines by type (0-26; any other type answers null/false/"").
  // The module's string parameter of the type (e.g. "brain_machine"), by
  // default the type's own machine name; "" for types 1, 9 and outside.
  const char* get_default_machine_name(uint32_t type) const;
  slim_machine* get_machine_for_type(uint32_t type) const;
  bool is_machine_default(uint32_t type) const;
  void set_machine_for_type(uint32_t type, slim_machine* machine);
  // The loaded machine of that name (null when none) becomes the override.
  void set_machine_for_type_by_name(uint32_t type, const char* name);

  // ---- Attack queue: false when full.
  bool push_attack(int32_t id);
  bool push_attack_front(int32_t id);
  void clear_attacks() { attack_count = 0; }

  // ---- Named parameters (the module's own list).
  uint32_t get_desired_car_skeleton() const;
  void set_desired_car_skeleton(uint32_t hash);
  float get_actual_car_seat() const;
  void set_actual_car_seat(float seat);
  int32_t get_blocked_attack_types() const;
  void set_blocked_attack_types(int32_t types);
  void set_saved_blocked_attack_types(float types);
  void set_dodged_attack_types(int32_t types);
  void set_saved_dodged_attack_types(float types);
  float get_base_damage_scalar() const;
  // index 1-5: "grapple_0N_react_cat".
  const char* get_grapple_react_category(uint32_t index) const;
  float get_spread_factor() const;
  vector3d get_target_offset_vector() const;
  int32_t get_currently_controlling_ai() const;
  float get_attack_recovery_time() const;
  float get_attack_recovery_time_var() const;

  // The patrol (slot 24).
  ai_simple_target_patrol* get_patrol() const { return target_collection; }

  slim_machine* default_machines[machine_type_count];   // 104
  slim_machine* override_machines[machine_type_count];  // 212
  uint8_t machine_changed[machine_type_count];          // 320
  uint8_t reserved_347;
  ai_simple_target* target_slots[slot_count];  // 348
  ai_simple_target_patrol* target_collection;  // 444
  ai_simple_target_entity* own_target;         // 448
  int32_t attack_queue[attack_queue_size];     // 452
  uint32_t attack_count;                       // 484
  // The behaviour request: code, previous code, taken; the fifth word the
  // desired animation layer, the sixth the combat animation layer.
  uint32_t behavior_request[7];  // 488
  uint32_t reserved_516;

 private:
  void destroy_targets();
};
static_assert(offsetof(ai_basic_inode, default_machines) == 104);
static_assert(offsetof(ai_basic_inode, override_machines) == 212);
static_assert(offsetof(ai_basic_inode, machine_changed) == 320);
static_assert(offsetof(ai_basic_inode, target_slots) == 348);
static_assert(offsetof(ai_basic_inode, target_collection) == 444);
static_assert(offsetof(ai_basic_inode, own_target) == 448);
static_assert(offsetof(ai_basic_inode, attack_queue) == 452);
static_assert(offsetof(ai_basic_inode, attack_count) == 484);
static_assert(offsetof(ai_basic_inode, behavior_request) == 488);
static_assert(sizeof(ai_basic_inode) == 520);

// The basic module (kind 36) of a core, or null. Inline, with the exact
// class asked before the chain: scripts read an actor's variables through
// it every frame.
inline ai_basic_inode* ai_get_basic_inode(const ai_core* core) {
  if (core == nullptr) return nullptr;
  info_node* module = core->get_inode(ai_basic_inode::module_kind);
  if (module == nullptr) return nullptr;
  return module->get_class_hash() == ai_basic_inode::mash_class_hash || module->is_a(ai_basic_inode::mash_class_hash)
             ? static_cast<ai_basic_inode*>(module)
             : nullptr;
}
// Of an entity: through its AI core; null without one.
ai_basic_inode* ai_get_basic_inode(entity_base* entity);
