// Letting go of combat syncs, and the tests attacks ask of a target before
// they sync or throw it: the grapple and tackle holds live beside the other
// target tests (ai/framework/combat/combat_state.cpp), the momentum-attack and hostless
// tests here.
//
// A synced partner runs a reaction machine pushed on its ai_core on behalf
// of the fighter. Releasing one takes the attacker/victim pair first, so no
// other fighter's hit lands while the machine is popped; a partner held as
// the victim of a third fighter keeps its machine.

#include "ai/civilian/car/ai_car_inode.h"
#include "ai/combat/hits/ai_attack_pairs.h"
#include "ai/framework/actor_core/ai_core.h"
#include "ai/framework/combat/combat_state.h"
#include "ai/framework/combat/combat_state_internal.h"
#include "ai/locomotion/als_inode.h"
#include "core/strings/string_hash.h"
#include "entity/actor/actor.h"
#include "entity/interface_tables/entity_interface_table.h"
#include "entity/model/entity_base.h"
#include "entity/model/entity_names.h"
#include "interfaces/base/team_numbers.h"
#include "interfaces/damage/damage_interface.h"
#include "interfaces/occupant_interface.h"
#include "interfaces/script_data_interface.h"
#include "interfaces/standing_interface.h"
#include "resources/resource_key.h"

using namespace combat_detail;

namespace {

constexpr uint32_t standing_flag_manage = 0x1;
constexpr uint32_t standing_flag_standing = 0x2;
// The damage interface's second flag word: webcast enabled.
constexpr uint32_t damage_flag2_webcast = 0x10;
// The entity's second flag word: it may be in someone's sync.
constexpr uint32_t entity_flag2_may_be_synced = 0x20000;
constexpr int pair_attempts = 10;
constexpr uint32_t resource_type_state_graph = 85;

actor* actor_of(entity_base* e) { return e != nullptr && e->is_actor() ? static_cast<actor*>(e) : nullptr; }

bool has_logic(actor* a) { return a != nullptr && (a->get_als() != nullptr || als_of_core(ai_core_of(a)) != nullptr); }

// A standing entity lets go of the move's floor hold and finds its floor
// again at once; the interface when it did.
standing_interface* settle_standing(entity_base* e) {
  standing_interface* si = e != nullptr ? find_standing_interface(e) : nullptr;
  if (si == nullptr || (si->flags & standing_flag_manage) == 0) return nullptr;
  si->manage_standing(0.01f, true, 0.5f);
  return si;
}

void unlink_from_master(actor* t) {
  if (has_logic(t) && t->anim_controller != nullptr) t->anim_controller->set_sync_master(nullptr, 0);
}

bool owner_is_vehicle(const animation_controller_handle* h) {
  const actor* o = h != nullptr ? h->get_owner() : nullptr;
  return o != nullptr && o->is_vehicle();
}

}  // namespace

void combat_state::end_target_sync(bool keep) {
  if (keep || target_sync_active == 0) return;
  if (actor* t = actor_of(resolve(sync_target))) {
    unlink_from_master(t);
    settle_standing(t);
    if (ai_core* core = ai_core_of(t)) {
      // Every sync target runs the plain reaction, the hero as well.
      const resource_key key(string_hash("sync_combat_react").value, resource_type_state_graph);
      core->pop_base_machine(key, true);
    }
    t->raise_event(event_id::AI_COMBAT_SYNC_END);
  } else if (entity_base* e = resolve(sync_target)) {
    settle_standing(e);
    e->raise_event(event_id::AI_COMBAT_SYNC_END);
  }
  actor* self = get_actor();
  if (standing_interface* si = settle_standing(self)) {
    started_on_ground = (si->flags & standing_flag_standing) != 0 ? 1 : 0;
    if (started_on_ground == 0) {
      const vector3d at = position_of(self);
      const float offset = si->get_floor_offset();
      vector3d hit;
      if (ai_world().probe_floor_below(self, at, offset + 0.5f, &hit) && at.y - hit.y < offset + 0.5f)
        started_on_ground = 1;
    }
  }
  if (self != nullptr) self->raise_event(event_id::AI_COMBAT_SYNC_END);
  target_sync_active = 0;
}

uint32_t* combat_state::add_sync_partner(uint32_t* out, uint32_t partner) {
  *out = 0;
  actor* t = actor_of(resolve(partner));
  if (t == nullptr || !has_logic(t) || self_sync_active != 0) return out;
  if (ai_core* core = ai_core_of(t)) {
    resource_key key;
    get_sync_react_machine_key(&key, t);
    if (!core->push_base_machine_checked(get_ai_core(), key, true)) return out;
  }
  *out = partner;
  t->raise_event(event_id::AI_COMBAT_SYNC_BEGIN);
  // A partner sitting in a car is taken out of it before the sync holds it.
  ai_force_out_of_car(ai_core_of(t));
  actor* self = get_actor();
  if (t->anim_controller != nullptr && self != nullptr && self->anim_controller != nullptr)
    t->anim_controller->set_sync_master(self->anim_controller, 0);
  return out;
}

void combat_state::release_sync_partner(entity_base* partner) {
  actor* t = actor_of(partner);
  if (t == nullptr) return;
  unlink_from_master(t);
  settle_standing(t);
  if (ai_core* core = ai_core_of(t)) {
    ai_core* own = get_ai_core();
    int32_t status = ai_attack_pair_status::attacker_busy;
    const bool held = own != nullptr && ai_attack_pair_acquire_retry(own, core, pair_attempts, &status);
    // A fighter that is itself another's victim still lets its partner go;
    // a partner taken by a third fighter keeps the machine it now runs.
    if (held || status == ai_attack_pair_status::attacker_attacked) {
      resource_key key;
      get_sync_react_machine_key(&key, t);
      core->pop_base_machine(key, true);
    }
    if (held) ai_attack_pair_release(own, core);
  }
  t->raise_event(event_id::AI_COMBAT_SYNC_END);
}

bool combat_target_allows_momentum(entity_base* target, entity_base* attacker) {
  actor* t = actor_of(target);
  if (t == nullptr) return false;
  if (const damage_interface* d = damage_interface_of(t)) {
    if ((d->flags2 & damage_flag2_webcast) == 0) return false;
  } else {
    return false;
  }
  if (!t->is_vehicle() && (t->flags2 & entity_flag2_may_be_synced) != 0) {
    const als_inode* als = als_of_core(ai_core_of(t));
    static const uint32_t allow_override = string_hash("allow_sync_override").value;
    const bool override_sync = als != nullptr && als->get_int_param(allow_override, 0, 0, nullptr) != 0;
    bool foreign = true;
    bool vehicle_partner = false;
    if (const animation_controller_handle* h = t->anim_controller) {
      if (const animation_controller_handle* master = h->has_sync_master() ? h->get_sync_master() : nullptr) {
        vehicle_partner = owner_is_vehicle(master);
        foreign = master->get_owner() != attacker;
      } else if (h->has_sync_slaves()) {
        for (const animation_controller_handle* s : *h->get_sync_slaves()) {
          if (!foreign || vehicle_partner) break;
          if (owner_is_vehicle(s)) vehicle_partner = true;
          if (s != nullptr && s->get_owner() == attacker) foreign = false;
        }
      }
    }
    if (!override_sync && !vehicle_partner && foreign) return false;
  }
  const uint32_t team = attacker != nullptr && attacker->is_actor() ? ai_core_get_team(ai_core_of(attacker)) : no_team;
  if (t->is_vehicle()) {
    if (team == no_team) return true;
    const occupant_interface* o = occupant_interface_of(t);
    return o != nullptr && o->has_hated_occupant(static_cast<int32_t>(team));
  }
  const als_inode* als = als_of_core(ai_core_of(t));
  if (als == nullptr) return false;
  string_hash current;
  return als->get_state_name(&current, 0)->value == string_hash("MCST_Reactions").value;
}

bool combat_target_not_hostless_symbiote(entity_base* e) {
  if (e == nullptr || !interface_table_has_script_data(e)) return true;
  auto* data = static_cast<script_data_interface*>(entity_get_interface(e, interface_type_script_data));
  if (data == nullptr) return true;
  const char* id = "";
  data->get_string(string_hash("Combat_ID"), id, 0);
  return string_hash(id != nullptr ? id : "").value != string_hash("dvx_symbiotehostless").value;
}
