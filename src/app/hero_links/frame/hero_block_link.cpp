#include "app/hero_links/frame/hero_block_link.h"

#include "app/world_frame/world.h"
#include "app/world_frame/world_hero.h"
#include "entity/interface_tables/entity_interface_table.h"
#include "entity/model/entity_base.h"
#include "hero/interface/hero_defence.h"
#include "hero/player/hero_webs.h"
#include "hero/states/combat/hero_block_services.h"
#include "hero/states/combat/hero_combat_services.h"
#include "hero/states/swing/plr_loco_pole_swinging_state.h"
#include "interfaces/time/time_interface.h"
#include "world/missions/quests/quest_manager.h"
#include "world/weapons/grenade.h"
#include "world/weapons/weapon_interface.h"

namespace {

// A counter slows the world's time through the time interface of the
// world clock's owner.
void start_world_dilation(float scale, float duration) {
  if (g_world == nullptr) return;
  generic_interface* time = world_clock_time_interface(&g_world->clock);
  if (time == nullptr || time->get_type_id() != interface_type_time) return;
  static_cast<time_interface*>(time)->start_effect(scale, duration, 0.0f, 0.0f, 0.0f);
}

// Gun first, then thrown, then melee; the gun and the thrown weapon carry
// the damage a guard reads as the attack's weight.
hero_blocked_source_kind classify_source(entity_base* source, int32_t* damage) {
  *damage = 0;
  if (source == nullptr) return hero_blocked_source_kind::none;
  if (auto* gun = static_cast<gun_weapon_interface*>(entity_get_interface(source, interface_type_gun_weapon))) {
    *damage = gun->damage;
    return hero_blocked_source_kind::gun;
  }
  if (auto* thrown =
          static_cast<thrown_weapon_interface*>(entity_get_interface(source, interface_type_thrown_weapon))) {
    *damage = thrown->damage;
    return hero_blocked_source_kind::thrown;
  }
  if (entity_get_interface(source, interface_type_melee_weapon) != nullptr) return hero_blocked_source_kind::melee;
  return hero_blocked_source_kind::none;
}

}  // namespace

void install_hero_block_services() {
  hero_block_services block{};
  block.start_world_dilation = start_world_dilation;
  block.quest_event = [](int32_t number, const char* name) {
    if (g_quest_manager != nullptr) g_quest_manager->on_quest_event(number, name, 0);
  };
  // A grenade the guard throws back is deflected toward the point, or
  // redirected at the target.
  // A caught grenade's countdown: a pending one is never shortened or
  // replaced, and one gone off starts none.
  block.start_countdown = [](entity_base* g, int32_t, int32_t count) {
    if (g == nullptr || !g->is_grenade()) return;
    auto* caught = static_cast<grenade*>(g);
    if (!caught->is_detonated) caught->request_detonation(0, count);
  };
  block.throw_toward_point = [](entity_base* g, const vector3d& point, entity_base* thrower) {
    if (g != nullptr && g->is_grenade()) static_cast<grenade*>(g)->deflect_toward(point, thrower);
  };
  block.throw_at_entity = [](entity_base* g, entity_handle target, entity_base* thrower) {
    if (g != nullptr && g->is_grenade()) static_cast<grenade*>(g)->redirect(target, thrower);
  };
  hero_block.install(block);
  hero_combat_services combat{};
  combat.quest_game_event = [](int32_t event) {
    if (g_quest_manager != nullptr) g_quest_manager->on_game_event(event);
  };
  hero_combat.install(combat);
  hero_defence_services defence{};
  defence.classify_source = classify_source;
  hero_defence.install(defence);
  // The suit change reaches the quest manager (the meters' swap keeps its
  // default, the hero's own).
  hero_webs_services webs{};
  webs.on_suit_changed = [](bool black) {
    if (g_quest_manager != nullptr) g_quest_manager->on_suit_changed(black);
  };
  hero_webs_world.install(webs);
  pole_swing_services poles{};
  poles.quest_event = [](int32_t type, const char* name, uint32_t entity) {
    if (g_quest_manager != nullptr) g_quest_manager->on_quest_event(type, name, entity);
  };
  pole_swing_world.install(poles);
}

void remove_hero_block_services() {
  pole_swing_world.reset();
  hero_webs_world.reset();
  hero_defence.reset();
  hero_combat.reset();
  hero_block.reset();
}
