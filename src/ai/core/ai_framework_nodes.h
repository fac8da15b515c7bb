#pragma once
// The behaviour modules of the AI framework that the player's controller and
// its frame reach through the hero's AI core, and the access to the two
// global core lists under their lock.
//
// - The action processor (kind 0) runs queued actions each frame; the
//   player's carry and grab requests and the hero's switch hits become
//   actions on it.
// - The carry module (kind 15) keeps what its actor carries and what it is
//   about to pick up or put down.
// - The puppet module (kind 9) says whether a script drives the actor.
// - The combat-target module (kind 30, ai/behaviours/combat_target_inode.h)
//   is found here by kind.
//
// TODO(ai): the civilian and action AI completes these classes in place: the
// carry module attaches carried actors to a bone, switches their physics and
// collisions and plays the carry animations; the puppet module its scripted
// states. Until then the carry module keeps its links. Their stored
// layouts are not known yet, so they are made at run time only
// (ai_core::add_inode), never loaded with a core's module block.

#include <cstdint>
#include <vector>

#include "ai/behaviours/combat_target_inode.h"
#include "ai/core/info_node.h"
#include "core/locks/recursive_lock.h"
#include "interfaces/manip/manip_search.h"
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

// One short, self-contained job an actor runs beside its state machine
// (play an animation, wait for a signal, pick something up). Whoever makes
// one hands it to the actor's action processor, which starts it at once,
// updates it every AI frame until it answers 1 and then stops it. A nugget
// whose owned byte is set belongs to the processor from then on (it is
// deleted once stopped); one made with the byte cleared stays with its
// maker, who must take it off the processor before deleting it.
class ai_action_nugget {
 public:
  // An empty id is replaced by a unique "AUTO_ACTION_ID_<n>" (n counts from
  // 1 over the whole process).
  ai_action_nugget(ai_core* owner, string_hash id);
  virtual ~ai_action_nugget();
  ai_action_nugget(const ai_action_nugget&) = delete;
  ai_action_nugget& operator=(const ai_action_nugget&) = delete;

  // One AI frame; exactly 1 means finished.
  virtual int32_t update(float dt) = 0;
  virtual void start() { active = 1; }
  // Ends a run: interrupted is false when the action finished by itself,
  // true when it was cancelled.
  virtual void stop(bool interrupted) { active = 0; }
  virtual void resume() { suspended = 0; }
  virtual void suspend() { suspended = 1; }

  virtual uint32_t get_class_hash() const = 0;
  // Gives the action its target; each class keeps what it acts on.
  virtual void set_target(const ai_action_target& target) {}

  // The actor of the owning core (null without one).
  actor* get_actor() const;

  // Nuggets alive in the process (made and not yet deleted), for the
  // ownership checks of their makers' tests.
  static uint32_t live_count();

  string_hash id;
  ai_core* owner;
  uint32_t suspended = 0;  // non-zero: the processor passes it over
  uint8_t active = 0;      // started and not yet stopped
  uint8_t owned = 1;       // the processor deletes it once stopped
};

// The carry nuggets. TODO(ai): the civilian AI gives them their animations,
// carry links and completion; until then they run until cancelled.
class pick_up_ai_action : public ai_action_nugget {
 public:
  static constexpr uint32_t class_hash = mash_name_hash("pick_up_ai_action");
  using ai_action_nugget::ai_action_nugget;
  uint32_t get_class_hash() const override { return class_hash; }
  int32_t update(float dt) override { return 0; }
  void set_target(const ai_action_target& t) override { target = t.carry; }
  std_carry_inode* target = nullptr;
};

// Picks up a manipulable object: the target is its interface.
class pick_up_obj_action : public ai_action_nugget {
 public:
  static constexpr uint32_t class_hash = mash_name_hash("pick_up_obj_action");
  using ai_action_nugget::ai_action_nugget;
  uint32_t get_class_hash() const override { return class_hash; }
  int32_t update(float dt) override { return 0; }
  void set_target(const ai_action_target& t) override { target = t.object; }
  manip_obj_interface* target = nullptr;
};

// Puts down the carried object; it takes no target.
class put_down_obj_action : public ai_action_nugget {
 public:
  static constexpr uint32_t class_hash = mash_name_hash("put_down_obj_action");
  using ai_action_nugget::ai_action_nugget;
  uint32_t get_class_hash() const override { return class_hash; }
  int32_t update(float dt) override { return 0; }
};

// ---- the action processor (kind 0) --------------------------------------------------------------

// TODO(ai): the stored layout (a mash vector of nugget pointers, a spare
// word, the lock) and the queue's growth in steps of 8 come with the
// civilian AI's loading of the module; here the queue is a plain vector.
class ai_action_processor_inode : public info_node {
 public:
  static constexpr uint32_t mash_class_hash = mash_name_hash("ai_action_processor_inode");
  uint32_t get_class_hash() const override { return mash_class_hash; }
  bool derives_from(uint32_t hash) const override { return mash_chain_has<info_node>(hash); }
  uint32_t get_size() const override { return sizeof(ai_action_processor_inode); }

  ai_action_processor_inode() = default;
  // Stops (interrupted) every action of its own core still queued.
  ~ai_action_processor_inode() override;
  void release_members() override;

  // Under the lock: the queue holds at least one action.
  bool is_busy();
  // Under the lock: a queued action has that id.
  bool has_action(string_hash id);
  // Under the lock: the action itself is queued.
  bool holds(const ai_action_nugget* action);
  // Appends the action (null is refused), then resumes and starts it outside
  // the lock and writes its id to *out_id (when given).
  void add_action(string_hash* out_id, ai_action_nugget* action);
  // Takes the first queued action with that id off the queue, stops it with
  // the flag and deletes it when it is owned; false when none has the id.
  bool remove_action(const string_hash* id, bool interrupted);
  // The same for every queued action of that core.
  void remove_owner_actions(const ai_core* core, bool interrupted);

  // It stands in the frame pass, which asks it for a frame only while
  // actions are queued.
  bool registers_for_pass(uint32_t pass) const override { return pass == 0; }
  bool wants_frame(uint32_t pass) const override;
  // Updates every action that is not suspended, in queue order; one that
  // answers 1 leaves the queue, is stopped and, when owned, deleted.
  void frame_advance(float dt) override;

  recursive_lock lock{};
  std::vector<ai_action_nugget*> actions;  // the queue, oldest first

 private:
  // Takes the action at that place off the queue (the caller holds the
  // lock), stops it and deletes it when owned.
  void remove_at(size_t index, bool interrupted);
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
// The manipulation-watch modules read it. TODO(interfaces): the end of a
// throw calls remove_thrown_object.
const std::vector<uint32_t>& ai_thrown_object_list();
// The throwing code adds an object when it is thrown and removes it when the
// throw ends (every occurrence; the order of the rest kept). The watch
// modules read the list in the same frame phase, so it takes no lock.
void add_thrown_object(uint32_t handle);
void remove_thrown_object(uint32_t handle);

// What the player interface asks of its owner's AI that these modules
// answer (puppet control is allowed while an outside controller or the
// puppet module drives the owner), and the thrown objects' note.
void install_ai_framework_node_services();
void remove_ai_framework_node_services();
