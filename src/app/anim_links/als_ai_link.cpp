#include "app/anim_links/als_ai_link.h"

#include "ai/framework/actor_core/ai_core.h"
#include "ai/framework/actor_core/info_node.h"
#include "ai/behaviours/cover/ai_cover_inode.h"
#include "ai/behaviours/rappel/rappel_rope.h"
#include "ai/paths/ai_cover_marker.h"
#include "ai/civilian/car/ai_car_inode.h"
#include "ai/civilian/carry/std_carry_inode.h"
#include "ai/framework/ai_frame.h"
#include "ai/behaviours/target_search/combat_target_inode.h"
#include "ai/combat/targets/combat_own_targets.h"
#include "ai/modules/ai_basic_inode.h"
#include "ai/targets/ai_simple_target.h"
#include "ai/locomotion/flight/flight_layer_inode.h"
#include "ai/locomotion/loco_inode.h"
#include "ai/modules/ai_root_inode.h"
#include "ai/ai_entity_filters.h"
#include "anim/als/computed/als_computed_sources.h"
#include "anim/als/frame/als_frame_services.h"
#include "anim/als/machine/als_state_machine.h"
#include "anim/als/rules/als_rule_sources.h"
#include "app/anim_links/scene_anim_link.h"
#include "core/strings/string_hash.h"
#include "entity/actor/actor.h"
#include "entity/interface_tables/entity_interface_table.h"
#include "entity/interface_tables/generic_interface.h"
#include "interfaces/player/player_interface.h"

// The weapon module's hand (als_ai_weapon_answers.cpp) and the combat
// brain's pie (als_ai_combat_answers.cpp).
bool als_ai_hand_weapon(ai_core* ai, uint32_t hand, uint32_t* state, uint32_t* weapon_handle);
bool als_ai_combat_pie_ring(ai_core* ai, uint32_t* target_handle, float* time, int32_t* ring);
// The motion compensators' carry partner and pole (als_ai_mocomp_answers.cpp).
entity_base* als_ai_carry_partner(entity_base* e);
uint32_t als_ai_pole_handle(actor* owner);

namespace {

info_node* module_of(ai_core* ai, uint32_t kind) {
  return ai != nullptr && ai->has_inode(kind) ? ai->get_inode(kind) : nullptr;
}

// The list a module's queries read: a root module's override list when it
// has one, else the module's own.
const param_list* module_params(info_node* module) {
  if (module == nullptr) return nullptr;
  if (ai_root_inode* root = as_root_inode(module)) return &root->active_params();
  return &module->params();
}

bool inode_float_param(ai_core* ai, uint32_t kind, uint32_t name, float fallback, float* out) {
  const param_list* list = module_params(module_of(ai, kind));
  if (list == nullptr) return false;
  *out = list->get_float(name, fallback, nullptr);
  return true;
}

bool inode_int_param(ai_core* ai, uint32_t kind, uint32_t name, int32_t* out) {
  info_node* module = module_of(ai, kind);
  if (module == nullptr) return false;
  // Its own list only.
  *out = module->params().get_int(name, 0, nullptr);
  return true;
}

bool inode_hash_param(ai_core* ai, uint32_t kind, uint32_t name, uint32_t* out) {
  const param_list* list = module_params(module_of(ai, kind));
  if (list == nullptr) return false;
  list->get_hash(out, name, 0, nullptr);
  return true;
}

bool inode_flag(ai_core* ai, uint32_t kind, uint32_t flag_index, bool* out) {
  ai_root_inode* root = as_root_inode(module_of(ai, kind));
  if (root == nullptr || root->flags == nullptr) return false;
  *out = root->get_flag(static_cast<int32_t>(flag_index));
  return true;
}

// The core keeps its idle type, its water lists and the item a civilian
// holds; it keeps no fire, wading or walk-cycle byte, which read as none.
bool core_values(ai_core* ai, als_ai_core_values* out) {
  if (ai == nullptr) return false;
  *out = als_ai_core_values{};
  out->in_water = !ai->water_boxes.empty() || !ai->water_surfaces.empty() ? 1u : 0u;
  out->idle_type = static_cast<int32_t>(ai->idle_type);
  out->walk_item = static_cast<int32_t>(ai->held_item_kind);
  return true;
}

bool locomotion(ai_core* ai, als_ai_locomotion* out) {
  if (ai == nullptr) return false;
  *out = als_ai_locomotion{};
  // While the layer navigates its result is "no exit".
  out->exit_code = ai->locomotion_result;
  const loco_inode* layer = ai_core_loco_layer(ai);
  if (layer == nullptr) return true;
  out->layer_class_hash = layer->get_class_hash();
  out->strafing = layer->strafe;
  out->layer_flags = layer->flags;
  static const uint32_t ignore_gravity = compute_string_hash("ignore_gravity");
  out->ignore_gravity = layer->params().get_int(ignore_gravity, 0, nullptr);
  if (layer->is_a(flight_layer_inode::mash_class_hash)) {
    const auto* flight = static_cast<const flight_layer_inode*>(layer);
    out->is_flight_layer = 1;
    out->flight_bank = flight->bank_angle;
    out->flight_pitch = flight->pitch_angle;
  }
  return true;
}

// The car module's car and seat (the driver's seat is 0; 6 none).
bool car(ai_core* ai, uint32_t* car_handle, int32_t* seat) {
  info_node* module = module_of(ai, ai_inode_car);
  if (module == nullptr || !module->is_a(ai_car_inode::mash_class_hash)) return false;
  const auto* c = static_cast<const ai_car_inode*>(module);
  *car_handle = c->car;
  *seat = static_cast<int32_t>(c->seat);
  return true;
}

// The rappel module's held rope: engaged while the actor hangs on it.
bool rappel(ai_core* ai, bool* engaged, float* speed) {
  info_node* module = module_of(ai, ai_inode_rappel);
  if (module == nullptr || !module->is_a(ai_rappel_inode::mash_class_hash)) return false;
  const auto* r = static_cast<const ai_rappel_inode*>(module);
  if (r->held_rope == nullptr) return false;
  *engaged = r->has_engaged_rope();
  *speed = r->rappel_speed;
  return true;
}

// The kind of cover the cover module's chosen marker offers; -1 once the
// marker has gone.
bool cover_type(ai_core* ai, int32_t* type) {
  info_node* module = module_of(ai, ai_inode_cover);
  if (module == nullptr || !module->is_a(ai_cover_inode::mash_class_hash)) return false;
  const ai_cover_marker* marker = static_cast<const ai_cover_inode*>(module)->get_cover_marker();
  *type = marker != nullptr ? marker->get_cover_kind() : -1;
  return true;
}

// The carry module's links: carried by another, carrying actors or objects,
// and the kind of carry it plays.
bool carry(ai_core* ai, als_ai_carry* out) {
  info_node* module = module_of(ai, ai_inode_carry);
  if (module == nullptr || !module->is_a(std_carry_inode::mash_class_hash)) return false;
  const auto* c = static_cast<const std_carry_inode*>(module);
  *out = als_ai_carry{};
  out->carrier = c->is_carried() ? 1u : 0u;
  out->carrying = c->holds_actor() || !c->carried_objects.empty() ? 1 : 0;
  out->has_link = out->carrier != 0 || out->carrying != 0 ? 1 : 0;
  out->carried_type = c->get_carry_type().value;
  return true;
}

ai_core* core_of(actor* owner) { return owner != nullptr ? owner->get_ai_core() : nullptr; }

// The core of the actor the owner is after. A player's own target decides
// when it is an actor (whether or not that actor has an AI); else the basic
// module's behaviour target (slot 2) when it is an actor; else the combat
// target module's target.
ai_core* target_core(actor* owner) {
  if (owner == nullptr) return nullptr;
  if (auto* player = static_cast<player_interface*>(entity_get_interface(owner, interface_type_player)))
    if (actor* target = actor_from_handle(player->get_current_target())) return target->get_ai_core();
  ai_core* ai = owner->get_ai_core();
  if (ai == nullptr) return nullptr;
  if (ai_basic_inode* basic = ai_get_basic_inode(ai)) {
    constexpr int32_t behaviour_slot = 2;
    std::lock_guard<std::recursive_mutex> slots(basic->slot_lock());
    if (basic->get_target_type(behaviour_slot) != 0) {
      ai_simple_target* target = basic->get_target(behaviour_slot);
      if (target != nullptr && target->get_kind() == ai_target_entity) {
        entity_base* e = static_cast<ai_simple_target_entity*>(target)->get_entity();
        if (e != nullptr && e->is_actor()) return static_cast<actor*>(e)->get_ai_core();
      }
    }
  }
  constexpr uint32_t combat_target_kind = 30;
  info_node* module = module_of(ai, combat_target_kind);
  if (module != nullptr && module->is_a(combat_target_inode::mash_class_hash)) {
    auto* search = static_cast<combat_target_inode*>(module);
    if (search->has_target()) {
      entity_base* e = search->get_target_entity();
      if (e != nullptr && e->is_actor()) return static_cast<actor*>(e)->get_ai_core();
    }
  }
  return nullptr;
}

}  // namespace

void install_als_ai_services() {
  als_ai_source_services s{};
  s.has_inode = [](ai_core* ai, uint32_t kind) { return ai != nullptr && ai->has_inode(kind); };
  s.inode_float_param = inode_float_param;
  s.inode_int_param = inode_int_param;
  s.inode_hash_param = inode_hash_param;
  s.inode_flag = inode_flag;
  s.core_values = core_values;
  s.locomotion = locomotion;
  s.car = car;
  s.rappel = rappel;
  s.cover_type = cover_type;
  s.carry = carry;
  s.hand_weapon = als_ai_hand_weapon;
  s.pie_ring = als_ai_combat_pie_ring;
  // The probes' recovery tests and the running state's first target.
  s.recovery_test = ai_recovery_test;
  s.state_target = ai_state_first_target;
  // The motion compensators' carry partner and pole.
  s.carry_partner = als_ai_carry_partner;
  s.ai_pole_handle = als_ai_pole_handle;
  // A slim actor placed in a car carries the core's inside-car bit.
  s.in_vehicle = [](actor* owner) {
    ai_core* ai = core_of(owner);
    return ai != nullptr && (ai->flags & ai_core_flags::inside_car) != 0;
  };
  // Out of limbo in a region, or an AI the frame keeps running: the AI's own
  // suspend rule (a region-exempt core stays in the world without one).
  s.in_world = [](actor* owner) {
    if (als_ai_source.defaults().in_world(owner)) return true;
    ai_core* ai = core_of(owner);
    return ai != nullptr && !ai_core_actor_lacks_region(ai);
  };
  s.set_seated_in_car = [](actor* owner, bool on) {
    if (ai_core* ai = core_of(owner))
      ai->flags = on ? (ai->flags | ai_core_flags::seated_in_car) : (ai->flags & ~ai_core_flags::seated_in_car);
  };
  // A symbiote's raised shield makes every hit land as on a machine.
  s.shield_up = [](actor* owner) {
    static const uint32_t shield = compute_string_hash("SYM_SHIELD_UP");
    ai_core* ai = core_of(owner);
    return ai != nullptr && ai->params.get_int(shield, 0, nullptr) != 0;
  };
  // The active locomotion layer names the category its states live in.
  s.locomotion_category = [](actor* owner) -> uint32_t {
    const loco_inode* layer = ai_core_loco_layer(core_of(owner));
    return layer != nullptr ? layer->get_locomotion_state_name().value : 0u;
  };
  // The flying actors' motion compensator moves them by their flight layer.
  s.flight_bound = flight_mocomp_bound;
  s.flight_step = flight_mocomp_step;
  // The transition rules' lists: the owner's, its modules' and its target's.
  s.ai_params = [](actor* owner) -> const param_list* {
    ai_core* ai = core_of(owner);
    return ai != nullptr ? &ai->params : nullptr;
  };
  s.inode_params = [](actor* owner, uint32_t kind) { return module_params(module_of(core_of(owner), kind)); };
  s.target_ai_params = [](actor* owner) -> const param_list* {
    ai_core* target = target_core(owner);
    return target != nullptr ? &target->params : nullptr;
  };
  // A scene's members have their AI held off.
  scene_anim_ai_answers(s);
  als_ai_source.install(s);
}

void remove_als_ai_services() {
  als_ai_source.reset();
}
