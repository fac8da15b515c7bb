#include "app/anim_links/mocomp_answers_link.h"

#include "ai/framework/actor_core/ai_core.h"
#include "ai/framework/ai_framework_nodes.h"
#include "ai/locomotion/teleport/teleporting_layer_inode.h"
#include "anim/mocomp/mocomp_interfaces.h"
#include "anim/mocomp/movement/move_and_face/hand_to_point.h"
#include "core/locks/recursive_lock.h"
#include "entity/actor/actor.h"
#include "entity/handles/entity_handle.h"
#include "entity/model/entity_base.h"
#include "hero/player/quellan_dvx_player_interface.h"
#include "hero/player_interface/webs/web_line.h"
#include "hero/states/swing/plr_loco_pole_swinging_state.h"
#include "hero/traversal/swing_anchor_finder.h"
#include "interfaces/player/player_interface.h"
#include "physics/collision/queries/line_info.h"

namespace {

quellan_dvx_player_interface* hero_interface_of(entity_base* e) {
  player_interface* pi = player_interface_of(e);
  return pi != nullptr ? quellan_dvx_cast(pi) : nullptr;
}

// ---- the crawl ----

bool set_no_local_collision(entity_base* e, bool on) {
  player_interface* pi = player_interface_of(e);
  if (pi == nullptr) return false;
  pi->set_no_local_collision(on);
  return true;
}

// The point the interface keeps for the crawl is where its last surface
// attach touched the surface: the hit of its line record, which every crawl
// attach fills beside the attach point it hands the animation.
bool get_crawl_point(entity_base* e, vector3d* out) {
  player_interface* pi = player_interface_of(e);
  if (pi == nullptr) return false;
  const line_info* surface = pi->get_line_record();
  if (surface == nullptr) return false;
  *out = surface->hit_position;
  return true;
}

// ---- the swing lines ----

bool get_line_anchor_point(entity_base* e, vector3d* out) {
  player_interface* pi = player_interface_of(e);
  if (pi == nullptr) return false;
  for (int32_t hand = 0; hand < 2; ++hand) {
    const bool attached = hand == 0 ? pi->is_web_0_attached() : pi->is_web_1_attached();
    web_line* line = attached ? pi->get_web(hand) : nullptr;
    if (line == nullptr) continue;
    *out = line->anchor.get_anchor_position();
    return true;
  }
  return false;
}

// ---- the pending target ----

// The record's entity (its second word) when it resolves to an actor.
entity_base* slingshot_actor(const hero_slingshot_test* record) {
  if (record == nullptr) return nullptr;
  entity_base* target = entity_base_from_handle(record->anchor);
  return target != nullptr && target->is_actor() ? target : nullptr;
}

// Taking clears the record's pending mark; the record itself (and the entity
// it names) is answered whether it was pending or not.
entity_base* take_pending_target_actor(entity_base* e) {
  if (e == nullptr || !e->is_hero()) return nullptr;
  quellan_dvx_player_interface* hero = hero_interface_of(e);
  if (hero == nullptr) return nullptr;
  return slingshot_actor(static_cast<const hero_slingshot_test*>(hero->clear_slingshot_test()));
}

entity_base* peek_pending_target_actor(entity_base* e) {
  quellan_dvx_player_interface* hero = hero_interface_of(e);
  return hero != nullptr ? slingshot_actor(&hero->slingshot_test) : nullptr;
}

// ---- the carry link ----

// The other party of the entity's carry link: the carrier while it is
// carried, else the first actor it carries.
entity_base* carry_partner(entity_base* e) {
  if (e == nullptr || !e->is_actor()) return nullptr;
  std_carry_inode* carry = ai_carry_of(static_cast<actor*>(e)->get_ai_core());
  if (carry == nullptr) return nullptr;
  std_carry_inode* partner = nullptr;
  {
    recursive_lock_guard hold(&carry->lock);
    partner = carry->carried_by != nullptr ? carry->carried_by : carry->carried_actors.front();
  }
  return partner != nullptr ? partner->get_actor() : nullptr;
}

// ---- poles ----

// A record that names no pole entity is no pole: the attachment then keeps
// the owner's own position.
bool player_pole(actor* owner, vector3d* a, vector3d* b, bool* steep) {
  const quellan_dvx_player_interface* hero = hero_interface_of(owner);
  if (hero == nullptr) return false;
  const pole_record pole = current_pole_record(*hero);
  if (!pole_is_valid(pole)) return false;
  *a = pole_get_point_a(pole);
  *b = pole_get_point_b(pole);
  *steep = hero->is_pole_steep();
  return true;
}

// The base interface answers false to both holds of the current up; the
// hero's answers its flag once the delay the setter gave has counted down.
bool holds_first(actor* owner) {
  const player_interface* pi = player_interface_of(owner);
  return pi != nullptr && pi->is_timed_flag_a();
}

bool holds_second(actor* owner) {
  const player_interface* pi = player_interface_of(owner);
  return pi != nullptr && pi->is_timed_flag_b();
}

// The AI keeps its pole in the layer that sits its actor on poles.
uint32_t ai_pole_handle(actor* owner) {
  ai_core* core = owner != nullptr ? owner->get_ai_core() : nullptr;
  const teleporting_layer_inode* layer = core != nullptr ? find_teleporting_layer(core) : nullptr;
  return layer != nullptr ? layer->pole : 0u;
}

}  // namespace

void install_mocomp_answers() {
  mocomp_interface_services m = mocomp_interfaces();
  m.set_no_local_collision = set_no_local_collision;
  m.get_crawl_point = get_crawl_point;
  m.carry_partner = carry_partner;
  m.take_pending_target_actor = take_pending_target_actor;
  m.get_line_anchor_point = get_line_anchor_point;
  m.peek_pending_target_actor = peek_pending_target_actor;
  mocomp_interfaces.install(m);
  mocomp_controllers.install({player_pole, ai_pole_handle, holds_first, holds_second});
}

void remove_mocomp_answers() {
  mocomp_controllers.reset();
  mocomp_interfaces.reset(&mocomp_interface_services::set_no_local_collision);
  mocomp_interfaces.reset(&mocomp_interface_services::get_crawl_point);
  mocomp_interfaces.reset(&mocomp_interface_services::get_line_anchor_point);
  for (auto member : {&mocomp_interface_services::carry_partner, &mocomp_interface_services::take_pending_target_actor,
                      &mocomp_interface_services::peek_pending_target_actor})
    mocomp_interfaces.reset(member);
}
