#pragma once
// The behaviour module a fight group carries: the group's parameters, AI
// flags, five target slots and five squad machines, so that squad machines
// run on a group as ordinary behaviour machines run on an actor. It belongs
// to no actor: the fight-group update runs its frame, never a module pass.

#include <cstdint>

#include "ai/modules/ai_root_inode.h"
#include "core/math/vector3d.h"

class ai_simple_target;
class entity_base;
namespace slim {
struct slim_machine;
class slim_fight_director_controller;
}  // namespace slim

class ai_fd_inode : public ai_root_inode {
 public:
  static constexpr uint32_t mash_class_hash = mash_name_hash("ai_fd_inode");
  uint32_t get_class_hash() const override { return mash_class_hash; }
  bool derives_from(uint32_t hash) const override { return mash_chain_has<ai_root_inode>(hash); }
  uint32_t get_size() const override { return sizeof(ai_fd_inode); }

  static constexpr int32_t machine_type_count = 5;
  static constexpr int32_t target_slot_count = 5;

  ai_fd_inode();
  ~ai_fd_inode() override;

  void post_unmash() override;
  void release_members() override;
  // A group's module has no owner actor: it stays out of the pass sets.
  bool registers_for_pass(uint32_t) const override { return false; }
  bool all_want_frame(uint32_t) const override { return false; }
  void frame_advance(float dt) override;
  void rebind() override;

  // "default_values_top_level" defaults to "dvx_generic_fd_defaults"; each
  // type's default machine is the loaded one its parameter names; no
  // overrides, no stop requests, empty target slots.
  void init_machines();
  // The override when set, else the default; null outside 0..4.
  const slim::slim_machine* get_machine(int32_t type) const;
  // The parameter naming a type's machine and its default text.
  static const char* machine_param_name(int32_t type);
  static const char* default_machine_name(int32_t type);

  // The five slots (0..4). A target of kind 0 (gone) is deleted when read.
  uint32_t get_target_type(int32_t slot);
  ai_simple_target* get_target(int32_t slot);
  entity_base* get_target_entity(int32_t slot);
  void set_target_entity(int32_t slot, entity_base* entity);
  void set_target_location(int32_t slot, const vector3d& position);
  void clear_target(int32_t slot);

  const slim::slim_machine* default_machines[machine_type_count];
  const slim::slim_machine* override_machines[machine_type_count];
  uint8_t stop_requests[machine_type_count];  // bit 0: stop that type's submachine next frame
  ai_simple_target* targets[target_slot_count];
  slim::slim_fight_director_controller* controller;  // the group's, not owned

 private:
  void delete_targets();
};

// The module as a fight director's, else null.
ai_fd_inode* as_fd_inode(info_node* module);
