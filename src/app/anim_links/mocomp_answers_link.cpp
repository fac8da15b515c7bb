#include "app/anim_links/mocomp_answers_link.h"

#include "anim/als/frame/als_frame_services.h"
#include "anim/mocomp/mocomp_interfaces.h"
#include "anim/mocomp/movement/move_and_face/hand_to_point.h"
#include "app/anim_links/als_hero_link.h"
#include "entity/actor/actor.h"
#include "entity/handles/entity_handle.h"
#include "entity/interface_tables/entity_interface_table.h"
#include "entity/model/entity_base.h"
#include "hero/player/hero_anim_values_link.h"
#include "hero/player/quellan_dvx_player_interface.h"
#include "hero/player_interface/webs/web_line.h"
#include "hero/states/swing/plr_loco_pole_swinging_state.h"
#include "hero/states/wall/wall_sprint_inode.h"
#include "hero/traversal/swing_anchor_finder.h"
#include "interfaces/physical/physical_interface_physics.h"
#include "interfaces/player/player_interface.h"
#include "interfaces/standing_interface.h"
#include "interfaces/towing_interface.h"
#include "physics/collision/queries/line_info.h"

namespace {

standing_interface* standing_of(entity_base* e) {
  return e != nullptr ? static_cast<standing_interface*>(entity_get_interface(e, interface_type_standing)) : nullptr;
}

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

}  // namespace

// The entity interfaces' answers to the compensators: the physical and
// towing interfaces answer from their own area, the standing and player
// interfaces here.
void mocomp_interface_answers(als_owner_services& m) {
  physical_interface_mocomp_answers(m);
  towing_interface_mocomp_answers(m);
  m.set_standing_flags = [](entity_base* e, uint32_t mask, bool on) {
    standing_interface* s = standing_of(e);
    if (s == nullptr) return false;
    s->set_bit(mask, on);
    return true;
  };
  m.get_floor_offset = [](entity_base* e, float* out) {
    standing_interface* s = standing_of(e);
    if (s == nullptr) return false;
    *out = s->get_floor_offset();
    return true;
  };
  m.has_player_interface = [](entity_base* e) {
    return e != nullptr && entity_get_interface(e, interface_type_player) != nullptr;
  };
  m.set_no_local_collision = set_no_local_collision;
  m.get_crawl_point = get_crawl_point;
}

// The hero's answers, with his wall-sprint module's.
void mocomp_hero_answers(als_owner_services& h) {
  h.player_pole = player_pole;
  h.holds_current_up_1 = holds_first;
  h.holds_current_up_2 = holds_second;
  h.get_line_anchor_point = get_line_anchor_point;
  h.take_pending_target_actor = take_pending_target_actor;
  h.peek_pending_target_actor = peek_pending_target_actor;
  h.upgrade_purchased = als_hero_upgrade_purchased;
  h.player_values = hero_anim_values;
  wall_sprint_inode_answers(h);
}
