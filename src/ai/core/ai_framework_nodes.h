#pragma once
// The behaviour modules of the AI framework that the player's controller and
// its frame reach through the hero's AI core, and the access to the two
// global core lists under their lock.
//
// - The action processor (kind 0) runs queued actions one at a time; the
//   player's carry and grab requests become actions on it.
// - The carry module (kind 15) keeps what its actor carries and what it is
//   about to pick up or put down.
// - The puppet module (kind 9) says whether a script drives the actor.
// - The combat-target module (kind 30) keeps the other combat-target modules
//   its actor is engaged with.
//
// TODO(ai): the civilian and action AI completes these classes in place: the
// processor runs its actions (start, update, stop) from its frame; the carry
// module attaches carried actors to a bone, switches their physics and
// collisions and plays the carry animations; the puppet module its scripted
// states; the combat-target module its engagement and threat bookkeeping
// (its base, the target-search module). Until then the processor records
// what is queued, the carry module keeps its links, and the combat-target
// module's frame only counts. Their stored layouts are not known yet, so
// they are made at run time only (ai_core::add_inode), never loaded with a
// core's module block.

#include <cstdint>
#include <vector>

#include "ai/core/info_node.h"
#include "core/locks/recursive_lock.h"
#include "core/strings/string_hash.h"

class actor;
class entity_base;
class manip_obj_interface;
class std_carry_inode;
struct ai_core;
struct ai_core_list;

// Module kinds (the bit of the core's module mask).
inline constexpr uint32_t ai_inode_action_processor = 0;
inline constexpr uint32_t ai_inode_puppet = 9;
inline constexpr uint32_t ai_inode_als = 10;
inline constexpr uint32_t ai_inode_carry = 15;
inline constexpr uint32_t ai_inode_combat_target = 30;

// Bits of the core's flag word that the player's grab reads (beside
// ai_core_flags::slave, 0x80, and ai_core_flags::region_exempt, 0x2).
namespace ai_core_flags {
inline constexpr uint32_t not_grabbable = 0x20000;  // bit 17: the hero may not pick the actor up
}  // namespace ai_core_flags

// Positive while an outside controller drives the core's actor (the count
// is signed).
bool ai_core_is_controlled(const ai_core* core);

// ---- actions ------------------------------------------------------------------------------------

// What an action acts on: a carried or to-be-carried actor's carry module,
// or a manipulable object.
struct ai_action_target {
  std_carry_inode* carry = nullptr;
  manip_obj_interface* object = nullptr;
};

// One queued action of an actor. The processor owns the actions given to it.
class ai_action_nugget {
 public:
  ai_action_nugget(actor* acting, string_hash name) : acting(acting), name(name) {}
  virtual ~ai_action_nugget() = default;
  ai_action_nugget(const ai_action_nugget&) = delete;
  ai_action_nugget& operator=(const ai_action_nugget&) = delete;

  virtual uint32_t get_class_hash() const = 0;
  // Gives the action its target; each class keeps what it acts on.
  virtual void set_target(const ai_action_target& target) {}

  actor* acting;
  string_hash name;
  uint32_t id = 0;       // given by the processor
  bool running = false;  // started and not yet finished
};

// Picks up a civilian: the target is the civilian's carry module.
class pick_up_ai_action : public ai_action_nugget {
 public:
  static constexpr uint32_t class_hash = mash_name_hash("pick_up_ai_action");
  using ai_action_nugget::ai_action_nugget;
  uint32_t get_class_hash() const override { return class_hash; }
  void set_target(const ai_action_target& t) override { target = t.carry; }
  std_carry_inode* target = nullptr;
};

// Picks up a manipulable object: the target is its interface.
class pick_up_obj_action : public ai_action_nugget {
 public:
  static constexpr uint32_t class_hash = mash_name_hash("pick_up_obj_action");
  using ai_action_nugget::ai_action_nugget;
  uint32_t get_class_hash() const override { return class_hash; }
  void set_target(const ai_action_target& t) override { target = t.object; }
  manip_obj_interface* target = nullptr;
};

// Puts down the carried object; it takes no target.
class put_down_obj_action : public ai_action_nugget {
 public:
  static constexpr uint32_t class_hash = mash_name_hash("put_down_obj_action");
  using ai_action_nugget::ai_action_nugget;
  uint32_t get_class_hash() const override { return class_hash; }
};

// ---- the action processor (kind 0) --------------------------------------------------------------

class ai_action_processor_inode : public info_node {
 public:
  static constexpr uint32_t mash_class_hash = mash_name_hash("ai_action_processor_inode");
  uint32_t get_class_hash() const override { return mash_class_hash; }
  bool derives_from(uint32_t hash) const override { return mash_chain_has<info_node>(hash); }
  uint32_t get_size() const override { return sizeof(ai_action_processor_inode); }

  ai_action_processor_inode() = default;
  ~ai_action_processor_inode() override;

  // Under the lock: a current action exists and is running.
  bool is_busy();
  // Queues the action (the processor owns it from now on) and answers its
  // id (1, 2, ...); 0 for null.
  uint32_t add_action(ai_action_nugget* action);

  recursive_lock lock{};
  ai_action_nugget* current = nullptr;     // one of `actions`, or null
  std::vector<ai_action_nugget*> actions;  // every action added, in order
  uint32_t next_id = 1;
};

// ---- the carry module (kind 15) -----------------------------------------------------------------

class std_carry_inode : public info_node {
 public:
  static constexpr uint32_t mash_class_hash = mash_name_hash("std_carry_inode");
  uint32_t get_class_hash() const override { return mash_class_hash; }
  bool derives_from(uint32_t hash) const override { return mash_chain_has<info_node>(hash); }
  uint32_t get_size() const override { return sizeof(std_carry_inode); }

  std_carry_inode() = default;
  // Out of the links of whatever it carries or is carried by.
  ~std_carry_inode() override;

  // Carries at least one actor.
  bool holds_actor() const { return !carried_actors.empty(); }
  // Drops everything it carries: each carried actor is let go (its
  // carried-by cleared) and the objects leave; the targets are cleared.
  void drop_all();

  // Links (what the tests and the civilian AI set up): carry `other`, which
  // is now carried by this module; carry an object.
  void link_actor(std_carry_inode* other);
  void link_object(manip_obj_interface* object);

  recursive_lock lock{};
  std_carry_inode* carried_by = nullptr;         // the carrier's module; the player's "held" word
  std::vector<std_carry_inode*> carried_actors;  // the civilian links, in order of pick-up
  std::vector<manip_obj_interface*> carried_objects;  // the object links
  std_carry_inode* target_actor = nullptr;       // the pending civilian
  manip_obj_interface* target_object = nullptr;  // the pending object
};

// Carries at least one actor or one object.
bool carry_inode_has_links(const std_carry_inode* carry);

// ---- the puppet module (kind 9) -----------------------------------------------------------------

class std_puppet_inode : public info_node {
 public:
  static constexpr uint32_t mash_class_hash = mash_name_hash("std_puppet_inode");
  uint32_t get_class_hash() const override { return mash_class_hash; }
  bool derives_from(uint32_t hash) const override { return mash_chain_has<info_node>(hash); }
  uint32_t get_size() const override { return sizeof(std_puppet_inode); }

  // The parameters "puppet_generic_in_service" and "combat_react_in_service"
  // (integers, non-zero: in service).
  bool get_generic_in_service() const;
  bool get_combat_react_in_service() const;
  // Either test: a script drives the actor.
  bool is_driving() const { return get_generic_in_service() || get_combat_react_in_service(); }
};

// ---- the combat-target module (kind 30) ---------------------------------------------------------

class combat_target_inode : public info_node {
 public:
  static constexpr uint32_t mash_class_hash = mash_name_hash("combat_target_inode");
  uint32_t get_class_hash() const override { return mash_class_hash; }
  bool derives_from(uint32_t hash) const override { return mash_chain_has<info_node>(hash); }
  uint32_t get_size() const override { return sizeof(combat_target_inode); }

  // Appends `other` under the lock (a list entry may repeat).
  void add(combat_target_inode* other);
  // Under the lock, unlinks the first entry equal to `other`; false when
  // there is none.
  bool remove(combat_target_inode* other);
  uint32_t count();
  // The per-frame update.
  void frame_advance(float dt) override;

  recursive_lock lock{};
  std::vector<combat_target_inode*> list;
  uint32_t frames_advanced = 0;
};

// ---- lookups on a core --------------------------------------------------------------------------

// The module of that kind and class of a core, or null (null core, no
// module of the kind, or one of another class).
ai_action_processor_inode* ai_action_processor_of(const ai_core* core);
std_carry_inode* ai_carry_of(const ai_core* core);
std_puppet_inode* ai_puppet_of(const ai_core* core);
combat_target_inode* ai_combat_target_of(const ai_core* core);

// ---- the two global core lists ------------------------------------------------------------------

// Both lists are guarded by the global AI lock (ai_global_lock, ai_core.h).
// List 0 (the active cores) or 1 (the light ones); null for any other.
ai_core_list* ai_core_lists(uint32_t index);

// ---- thrown objects ------------------------------------------------------------------------------

// The handles of the owners of thrown manipulable objects, in throw order:
// every throw appends its object's owner. Emptied when these services go.
// TODO(ai): the AI's reactions to thrown objects read it.
const std::vector<uint32_t>& ai_thrown_object_list();

// What the player interface asks of its owner's AI that these modules
// answer (puppet control is allowed while an outside controller or the
// puppet module drives the owner), and the thrown objects' note.
void install_ai_framework_node_services();
void remove_ai_framework_node_services();
