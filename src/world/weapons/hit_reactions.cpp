/*
 * Turns a weapon's hit into the victim's visible response: a flinch on an actor's animation layer,
 * or a push on a manipulable object. It also builds the two reaction blocks for a hit by looking
 * the victim up in the weapon's own lists. The blocks and the two responses don't call each other;
 * a block reaches the push only as an argument from the caller. No state is kept here between
 * calls.
 */
#include "world/weapons/hit_reactions.h"

#include "ai/framework/actor_core/ai_core.h"
#include "ai/locomotion/als_inode.h"
#include "core/strings/string_hash.h"
#include "entity/interface_tables/entity_interface_table.h"
#include "entity/model/entity_base.h"
#include "interfaces/damage/damage_interface.h"
#include "interfaces/damage/damage_interface_calls.h"
#include "interfaces/script_data_interface.h"
#include "resources/classes/mash_name_hash.h"
#include "world/weapons/weapon_interface.h"

namespace {

constexpr uint32_t ignore_partial_body_reacts = mash_name_hash("ignore_partial_body_reacts");
constexpr uint32_t sync_allow_partial_body_reacts = mash_name_hash("sync_allow_partial_body_reacts");
constexpr uint32_t hit_combat = mash_name_hash("Partial_Body_Hit_Combat");
constexpr uint32_t hit_react_r = mash_name_hash("Partial_Body_Hit_React_R");
constexpr uint32_t hit_react_l = mash_name_hash("Partial_Body_Hit_React_L");
// The owner plays a synchronised animation (a grab, a takedown): a flinch
// would break it unless its state allows one.
constexpr uint32_t flags2_synchronised = 1u << 17;
constexpr int32_t flinch_layer = 1;

// Null when no entry fits the victim.
const hit_reaction_entry* find_hit_reaction(const mash_record_ptr_vector<hit_reaction_entry>& list,
                                            const entity_base* victim) {
  // Both stay 0 for a victim without script data or without these strings, so such a victim gets
  // the first entry with key 0, or null if the list has none.
  uint32_t id = 0;
  uint32_t group = 0;
  if (script_data_interface* s = entity_script_data(victim)) {
    const char* text = "";
    if (s->get_string(string_hash("Combat_ID"), text, 0) && text != nullptr) id = string_hash(text).value;
    text = "";
    if (s->get_string(string_hash("hit_react_group"), text, 0) && text != nullptr) group = string_hash(text).value;
  }
  const hit_reaction_entry* by_group = nullptr;
  const hit_reaction_entry* for_all = nullptr;
  for (uint32_t i = 0; i < list.size(); ++i) {
    const hit_reaction_entry* e = list[i];
    if (e == nullptr) continue;
    // Only this match ends the search early; the other two are remembered and decided after the
    // loop, so list order can't hide a later exact entry. With keys 0, G, C and a victim whose
    // Combat_ID hashes to C, the third entry wins; without it, G does if that is the victim's
    // group.
    if (e->key.value == id) return e;
    if (by_group == nullptr && e->key.value == group) by_group = e;
    if (for_all == nullptr && e->key.value == 0) for_all = e;
  }
  return by_group != nullptr ? by_group : for_all;
}

quat3_record reaction_block(const hit_reaction_entry* entry, int32_t default_level) {
  if (entry == nullptr) return quat3_record(static_cast<uint32_t>(default_level), 0.0f);
  // The cast keeps a negative level's bits: -2 is stored as 0xFFFFFFFE and reads back as -2 when
  // cast to a signed 32-bit value.
  quat3_record r(static_cast<uint32_t>(entry->level), 0.0f);
  for (auto& row : r.entries)
    for (float& f : row) f = 0.0f;
  r.entries[0][0] = entry->value_1;
  r.entries[1][0] = entry->value_2;
  r.last = 0;
  return r;
}

vector3d x_axis_of(const entity_base* e) {
  // An entity without a world matrix counts as unrotated.
  if (e->world_po == nullptr) return vector3d(1.0f, 0.0f, 0.0f);
  return vector3d(e->world_po->m[0][0], e->world_po->m[0][1], e->world_po->m[0][2]);
}

// Restarted even while the same flinch plays, so every hit shows.
void flinch(als_inode* als, uint32_t state) { als->request_state(string_hash(state), flinch_layer, 1, false, true, 0); }

}  // namespace

void weapon_partial_body_hit(entity_base* victim, const vector3d& direction) {
  if (victim == nullptr || !victim->is_actor()) return;
  ai_core* core = ai_core_of(victim);
  als_inode* als = ai_core_als_of(core);
  if (als == nullptr) return;
  const auto base_carries = [&](uint32_t name) { return als->state_has_param(name, 0); };
  if (base_carries(ignore_partial_body_reacts)) return;
  if ((victim->flags2 & flags2_synchronised) != 0 && !base_carries(sync_allow_partial_body_reacts)) return;
  // The module may exist without this layer; nothing is requested then.
  if (als->get_layer_machine(flinch_layer) == nullptr) return;
  const auto has = [&](uint32_t state) { return als->has_state(string_hash(state), flinch_layer); };
  if (core->get_combat_state() != nullptr && has(hit_combat)) {
    flinch(als, hit_combat);
    return;
  }
  // With the x axis at (1, 0, 0), a direction of (-1, 0, 0) gives -1 and picks the right flinch,
  // while (0, 0, 1) gives 0 and picks the left. A layer without the right flinch falls through to
  // the left one, but never the reverse.
  if (vector3d_dot(direction, x_axis_of(victim)) < 0.0f && has(hit_react_r)) {
    flinch(als, hit_react_r);
    return;
  }
  if (has(hit_react_l)) flinch(als, hit_react_l);
}

void weapon_apply_hit_reaction(entity_base* victim, entity_base* attacker, const vector3d& position,
                               const vector3d& direction, const quat3_record& reaction) {
  if (victim == nullptr) return;
  if (interface_table_has_manip_obj(victim)) {
    // A prop without a damage interface is left alone.
    if (damage_interface* d = damage_interface_of(victim)) d->push_hit_prop(attacker, position, direction, reaction);
    return;
  }
  // TODO(vehicle): what a hit reaction does to a vehicle that is not a
  // carriable prop is not known; its damage goes through the damage path's
  // own vehicle steps.
}

void weapon_reaction_blocks(const weapon_interface* weapon, const entity_base* victim, const int32_t levels[2],
                            quat3_record& first, quat3_record& second) {
  // The lists are searched independently, so one block can come from an entry while the other
  // takes its default. A null weapon gives both defaults; levels must hold two values.
  first = reaction_block(weapon != nullptr ? find_hit_reaction(weapon->list_a, victim) : nullptr, levels[0]);
  second = reaction_block(weapon != nullptr ? find_hit_reaction(weapon->list_b, victim) : nullptr, levels[1]);
}
