#pragma once
// The module (kind 4) of an actor that holds one item entity in its hand (a
// bag, a prop, a weapon-like object): the item hangs under a hand of the
// holder, the holder ignores collisions with it and its own physics stops
// while it is held. Items are handed between holders, dropped into the
// world and picked up again by ai_item_transfer; an item let go into the
// world is remembered, with the slot it was held in, in the process-wide
// item registry, which lives from the first holder to the last.

#include <cstddef>
#include <cstdint>

#include "ai/framework/actor_core/info_node.h"
#include "core/locks/recursive_lock.h"
#include "core/math/vector3d.h"

class ai_item_holder_inode : public info_node {
  MASH_CLASS_GLUE(ai_item_holder_inode, "ai_item_holder_inode", info_node)

 public:
  // A holder made at run time counts itself at once.
  ai_item_holder_inode();
  // A loaded holder: counted by its post_unmash.
  explicit ai_item_holder_inode(mash_in_place_t t) : info_node(t) {}
  // Uncounted (when still counted), then the base's tear-down.
  ~ai_item_holder_inode() override;

  // The base's fix-up, a fresh lock, then counted (the registry made with
  // the first holder).
  void post_unmash() override;
  // Uncounted (the registry freed with the last holder), then the base's.
  void release_members() override;

  // Stores the owner, forgets the item without letting it go, marks the
  // holder fresh and clears the item kind the owner's core keeps.
  void set_owner(ai_core* core) override;
  // Fresh, and the held item (if any) let go with "OBJECT_DROPPED".
  void reset() override;

  // Under the holder's lock: the old item is unlinked keeping its world
  // place and told "OBJECT_DROPPED" (dropped set) or "OBJECT_TRANSFERRED";
  // the new item (0: none) is held in `slot`, its physics stopped, linked to
  // a hand by the holder's kind (the player or a non-civilian: "BIP01 R
  // HAND"; a civilian: the prop hand the slot's kind code picks, or no hand)
  // and its collisions switched off; with dropped set it is told
  // "OBJECT_TAKENUP".
  void set_item(uint32_t new_item, uint32_t slot, bool dropped);

  uint32_t item;        // 48: handle of the held item; 0 when none
  uint32_t hold_slot;   // 52: the slot it is held in, also the item's kind code
  uint8_t fresh;        // 56: set by set_owner and reset
  uint8_t pad_57[3];
  // 60: low byte, this holder is in the holder count; the count follows it,
  // so a holder released and then destroyed leaves the count once.
  uint32_t counted;
  recursive_lock lock;  // 64
};
static_assert(offsetof(ai_item_holder_inode, item) == 48);
static_assert(offsetof(ai_item_holder_inode, hold_slot) == 52);
static_assert(offsetof(ai_item_holder_inode, fresh) == 56);
static_assert(offsetof(ai_item_holder_inode, lock) == 64);
static_assert(sizeof(ai_item_holder_inode) == 80);

// The hand class of an item kind code: -1 no hand (kinds 0, 3 and 16 to
// 19), 1 the left prop hand (1, 5, 6, 8, 9 and 12), 0 the right prop hand
// (every other code). The ped code asks the same of the kinds it hands out.
int32_t item_kind_sign(uint32_t kind);

// The held item's holder: the item holder module of the entity's AI core, or
// null (no entity behind the handle, no actor, no core or no holder).
ai_item_holder_inode* item_holder_of(uint32_t handle);

// Gives a let-go item physics again, when it resolves to an actor and
// `release` is set: a prop-capable item (a conglomerate with members, or a
// mesh or hull geometry) starts rigid prop physics with the velocity and the
// spin; any other item, or one whose automatic props are blocked, flies as a
// bouncing simple body.
void release_item_to_physics(uint32_t item, bool release, const vector3d& velocity, const vector3d& spin);

// Moves an item between holders (all entity handles; slot all ones: the
// giver's slot). With a giver: to a receiver that has a holder, to one that
// has none (the giver just drops it), or into the world (remembered in the
// registry and thrown with the giver's velocities). Without a giver: a
// receiver with a holder takes the item in the slot the registry remembered
// for it (forgetting it), and an item going nowhere is remembered once.
void ai_item_transfer(uint32_t item, uint32_t from, uint32_t to, uint32_t slot);

// ---- the item registry ----
struct item_holder_record {
  uint32_t item;       // handle of an item let go into the world
  uint32_t hold_slot;  // the slot it was held in
};
static_assert(sizeof(item_holder_record) == 8);

// Under the registry's lock: the index of the first record of the item; -1
// when there is none or there is no registry.
int32_t item_holder_registry_find(uint32_t item);
// Records in the registry; 0 when there is none.
uint32_t item_holder_registry_size();
// The record at an index (the zero record outside).
item_holder_record item_holder_registry_at(uint32_t index);
bool item_holder_registry_exists();
// Live (counted) item holders.
uint32_t item_holder_count();

// Binds the holder's class to the class registry (world start-up), so that
// actors get it from their AI data.
void bind_item_holder_mash_classes();

// The damage path's release of a dying actor's item (start-up).
// The damage interface's release of a dying actor's item: sets that member
// of s (installed with the actor AI services).
struct interfaces_ai_services;
void item_holder_answers(interfaces_ai_services& s);
