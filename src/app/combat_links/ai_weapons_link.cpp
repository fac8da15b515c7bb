#include "app/combat_links/ai_weapons_link.h"

#include <cstring>

#include "ai/framework/actor_core/ai_core.h"
#include "ai/framework/combat/cpu_combat_inode.h"
#include "ai/teams/ai_team_relations.h"
#include "ai/weapons/ai_weapon_inode.h"
#include "ai/weapons/ai_weapon_interfaces.h"
#include "app/game/game.h"
#include "app/world_frame/world.h"
#include "entity/handles/entity_id.h"
#include "entity/interface_tables/entity_interface_table.h"
#include "entity/actor/actor.h"
#include "entity/model/entity_base.h"
#include "world/weapons/grenades/grenade.h"
#include "world/weapons/weapon_interface.h"

namespace {

template <class T>
T* interface_of(entity_base* e, uint32_t type) {
  if (e == nullptr || !interface_table_has(e, type)) return nullptr;
  generic_interface* g = entity_get_interface(e, type);
  return g != nullptr && g->is_a(T::mash_class_hash) ? static_cast<T*>(g) : nullptr;
}

weapon_interface* weapon_of(entity_base* e) { return interface_of<weapon_interface>(e, interface_type_weapon); }
gun_weapon_interface* gun_of(entity_base* e) { return interface_of<gun_weapon_interface>(e, interface_type_gun_weapon); }
thrown_weapon_interface* thrown_of(entity_base* e) {
  return interface_of<thrown_weapon_interface>(e, interface_type_thrown_weapon);
}

// The weapon interface places the weapon and keeps the in-hand bit the AI
// reads; the AI also remembers which point it asked for.
void set_holstered(entity_base* e, bool visible) {
  if (weapon_interface* w = weapon_of(e)) {
    w->holster(visible);
    w->attached = 1;
  }
}

void set_in_hand(entity_base* e, bool visible) {
  if (weapon_interface* w = weapon_of(e)) {
    w->draw(visible);
    w->attached = 2;
  }
}

void world_weapons(ai_world_services& s) {
  s.has_weapon = [](entity_base* e) { return weapon_of(e) != nullptr; };
  s.holder = [](entity_base* e) -> uint32_t {
    weapon_interface* w = weapon_of(e);
    return w != nullptr ? w->holder : 0;
  };
  s.set_holder = [](entity_base* e, uint32_t h) {
    if (weapon_interface* w = weapon_of(e)) item_holder_chain_set(w, h);
  };
  s.flags = [](entity_base* e, weapon_word word) -> uint32_t {
    weapon_interface* w = weapon_of(e);
    if (w == nullptr) return 0;
    return word == weapon_word::flags ? w->flags : word == weapon_word::weapon_flags ? w->weapon_flags : w->flags2;
  };
  s.copy_description = [](entity_base* e, const uint32_t* words) {
    if (weapon_interface* w = weapon_of(e)) std::memcpy(w->description, words, sizeof(w->description));
  };
  s.set_holstered = set_holstered;
  s.set_in_hand = set_in_hand;
  s.detach = [](entity_base* e) {
    if (weapon_interface* w = weapon_of(e)) {
      w->flags &= ~weapon_flag::in_hand;
      w->holder = 0;
      w->attached = 0;
    }
  };
  s.has_gun = [](entity_base* e) { return gun_of(e) != nullptr; };
  s.gun_cool_down = [](entity_base* e) {
    gun_weapon_interface* g = gun_of(e);
    return g != nullptr ? g->cooldown : 0.0f;
  };
  s.muzzle_point = [](entity_base* e, vector3d* out) {
    if (gun_weapon_interface* g = gun_of(e)) g->get_muzzle_point(*out);
  };
  s.set_aim = [](entity_base* e, uint32_t target, const vector3d& point) {
    if (gun_weapon_interface* g = gun_of(e)) {
      g->aim_target = target;
      g->aim_point = point;
      g->aim_point_set = 1;
    }
  };
  s.rounds = [](entity_base* e) -> int32_t {
    gun_weapon_interface* g = gun_of(e);
    return g != nullptr ? g->rounds : 0;
  };
  s.clip_size = [](entity_base* e) -> int32_t {
    gun_weapon_interface* g = gun_of(e);
    return g != nullptr ? g->clip_size : 0;
  };
  s.set_rounds = [](entity_base* e, int32_t n) {
    if (gun_weapon_interface* g = gun_of(e)) g->rounds = n;
  };
  s.fire = [](entity_base* e) {
    // The trigger: the holder shoots (a second pull stops an automatic gun).
    if (gun_weapon_interface* g = gun_of(e)) g->use(nullptr);
  };
  s.start_aim_beam = [](entity_base* e) {
    if (gun_weapon_interface* g = gun_of(e)) g->start_aim_beam();
  };
  s.stop_aim_beam = [](entity_base* e) {
    if (gun_weapon_interface* g = gun_of(e)) g->stop_aim_beam();
  };
  s.has_thrown = [](entity_base* e) { return thrown_of(e) != nullptr; };
  s.fire_direction = [](entity_base* e, vector3d* out) {
    if (thrown_weapon_interface* t = thrown_of(e)) *out = t->throw_direction;
  };
  s.set_fire_direction = [](entity_base* e, const vector3d& d, bool normalise) {
    if (thrown_weapon_interface* t = thrown_of(e)) {
      t->throw_direction = d;
      if (normalise) t->throw_direction.normalize();
    }
  };
  s.launch_speed = [](entity_base* e) -> float {
    thrown_weapon_interface* t = thrown_of(e);
    return t != nullptr ? t->throw_speed : 0.0f;
  };
  s.set_launch_speed = [](entity_base* e, float v) {
    if (thrown_weapon_interface* t = thrown_of(e)) t->throw_speed = v;
  };
  s.launch = [](entity_base* e, uint32_t target, const vector3d& p) {
    if (thrown_weapon_interface* t = thrown_of(e)) t->throw_at(nullptr, target, p);
  };
}

}  // namespace

// A grenade's blast asks after the victims' AI: whether they have one,
// whether the thrower's team likes theirs, and tells their combat brain.
void grenade_blast_ai_answers(world_game_services& s) {
  s.has_ai = [](entity_base* e) { return e != nullptr && ai_core_of(e) != nullptr; };
  s.team_likes = [](entity_base* holder, entity_base* victim) {
    const ai_core* a = holder != nullptr ? ai_core_of(holder) : nullptr;
    const ai_core* b = victim != nullptr ? ai_core_of(victim) : nullptr;
    return a != nullptr && b != nullptr && ai_team_likes(ai_core_get_team(a), ai_core_get_team(b));
  };
  s.incoming_attack = [](entity_base* victim, entity_base* attacker, entity_base*, thrown_weapon_interface*, bool) {
    // TODO(ai): not known: what the combat brain does with a blast's own
    // notice (the weapon's owner, the thrown weapon and whether it flew):
    // none of its operations takes them, and its incoming-attack records
    // keep an attacker and a move. Until that is known it hears of an
    // attack by the thrower without a move.
    actor* by = attacker != nullptr && attacker->is_actor() ? static_cast<actor*>(attacker) : nullptr;
    cpu_combat_inode::notify_incoming_attack(victim, by, nullptr, 1);
  };
}

// The weapon entities the AI asks after are the world's: made from their
// templates in the game world's entity list and destroyed there.
void ai_weapons_world_answers(ai_world_services& s) {
  world_weapons(s);
  s.create_weapon = [](uint32_t template_hash, const uint32_t* id, uint32_t flags) -> entity_base* {
    if (g_world == nullptr) return nullptr;
    return world_create_entity_with_id(&g_world->entity_list, template_hash, id, flags);
  };
  s.destroy_weapon = [](entity_base* e) {
    if (g_world != nullptr && e != nullptr) world_destroy_entity(&g_world->entity_list, e);
  };
}
