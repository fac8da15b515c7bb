#include "world/weapons/hit_reactions.h"

#include "ai/framework/actor_core/ai_core.h"
#include "ai/locomotion/als_inode.h"
#include "core/strings/string_hash.h"
#include "entity/interface_tables/entity_interface_table.h"
#include "entity/model/entity_base.h"
#include "interfaces/damage/damage_interface.h"
#include "resources/classes/mash_name_hash.h"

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

vector3d x_axis_of(const entity_base* e) {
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
  if (als->get_layer_machine(flinch_layer) == nullptr) return;
  const auto has = [&](uint32_t state) { return als->has_state(string_hash(state), flinch_layer); };
  if (core->get_combat_state() != nullptr && has(hit_combat)) {
    flinch(als, hit_combat);
    return;
  }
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
    if (damage_interface* d = damage_interface_of(victim)) d->push_hit_prop(attacker, position, direction, reaction);
    return;
  }
  // TODO(vehicle): a hit vehicle's own reaction (its frame and destruction
  // are not built yet).
}
