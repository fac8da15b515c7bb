#pragma once
// The behaviour modules of the AI framework that the player's controller and
// its frame reach through the hero's AI core, and the access to the two
// global core lists under their lock.
//
// - The action processor (kind 0, ai/actions/ai_action_processor.h) is
//   found here by kind.
// - The carry module (kind 15) keeps what its actor carries and what it is
//   about to pick up or put down.
// - The puppet module (kind 9) says whether a script drives the actor.
// - The combat-target module (kind 30, ai/behaviours/target_search/combat_target_inode.h)
//   is found here by kind.

#include <cstdint>
#include <vector>

#include "ai/actions/ai_action_processor.h"
#include "ai/behaviours/target_search/combat_target_inode.h"
#include "ai/framework/actor_core/info_node.h"
#include "anim/als/computed/als_ai_inode_kinds.h"
#include "core/locks/recursive_lock.h"
#include "interfaces/manip/manip_search.h"
#include "core/strings/string_hash.h"
#include "entity/handles/entity_handle.h"

class actor;
class entity_base;
class manip_obj_interface;
class std_carry_inode;
struct ai_core;
struct ai_core_list;

// Module kinds (the bit of the core's module mask; the puppet's, the
// animation's and the carry's are shared with the animation's variables).
inline constexpr uint32_t ai_inode_action_processor = 0;
inline constexpr uint32_t ai_inode_combat_target = 30;

// Bits of the core's flag word that the player's grab reads (beside
// ai_core_flags::slave, 0x80, and ai_core_flags::region_exempt, 0x2).
namespace ai_core_flags {
inline constexpr uint32_t not_grabbable = 0x20000;  // bit 17: the hero may not pick the actor up
}  // namespace ai_core_flags

// Positive while an outside controller drives the core's actor (the count
// is signed).
bool ai_core_is_controlled(const ai_core* core);

// ---- the carry module (kind 15) -----------------------------------------------------------------

// The class lives with the civilian AI; its callers here and above find it
// through this header.
#include "ai/civilian/carry/carry_actions.h"
#include "ai/civilian/carry/std_carry_inode.h"

// ---- the puppet module (kind 9) -----------------------------------------------------------------

// The module and its states live with the puppets.
#include "ai/puppet/std_puppet_inode.h"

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
// The manipulation-watch modules read it. TODO(interfaces): the manip throw
// code reports a throw (interfaces_ai_services::ai_note_thrown) but has no hook for
// the end of one, so nothing calls remove_thrown_object yet.
const std::vector<uint32_t>& ai_thrown_object_list();
// The throwing code adds an object when it is thrown and removes it when the
// throw ends (every occurrence; the order of the rest kept). The watch
// modules read the list in the same frame phase, so it takes no lock.
void add_thrown_object(uint32_t handle);
void remove_thrown_object(uint32_t handle);

// What the player interface asks of its owner's AI that these modules
// answer, set in the interfaces' AI table by the actor core's set-up:
// puppet control is allowed while an outside controller or the puppet
// module drives the owner; the owner's combat targets are those of the
// hero's own combat state.
bool ai_puppet_control_allowed(entity_base* owner);
bool ai_in_combat_targets(entity_base* owner, entity_handle target);

// The thrown objects' note: sets that member of s (installed with the actor
// AI services); the removal empties the list.
struct interfaces_ai_services;
void framework_node_answers(interfaces_ai_services& s);
void remove_ai_framework_node_services();
