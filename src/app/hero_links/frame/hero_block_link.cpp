#include "app/hero_links/frame/hero_block_link.h"

#include "app/hero_links/hero_search_link.h"
#include "app/hero_links/frame/camera_game_link.h"
#include "app/hero_links/frame/challenge_game_link.h"
#include "app/hero_links/frame/hero_frame_link.h"
#include "app/hero_links/frame/player_frame_link.h"
#include "app/hero_links/progression/health_screen_effect_link.h"
#include "app/hero_links/progression/hero_meters_link.h"
#include "app/hero_links/progression/hero_upgrades_link.h"
#include "app/hero_links/traversal/hop_obstacle_link.h"
#include "app/story_links/progression_condition_link.h"

#include "ai/tentacle/tentacle_state.h"
#include "app/world_frame/world.h"
#include "app/world_frame/world_hero.h"
#include "entity/interface_tables/entity_interface_table.h"
#include "entity/model/entity_base.h"
#include "entity/polytube/polytube.h"
#include "hero/interface/hero_defence.h"
#include "interfaces/time_interface.h"
#include "world/missions/quests/quest_manager.h"
#include "world/weapons/grenades/grenade.h"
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

grenade* as_grenade(entity_base* e) { return e != nullptr && e->is_grenade() ? static_cast<grenade*>(e) : nullptr; }

// The launcher of a caught grenade is the thrown weapon that let it fly: its
// redirect byte says whether a returned grenade may be steered again, and
// its weapon's flag word how (guided or straight).
bool has_return_flag(entity_base* e) {
  const grenade* g = as_grenade(e);
  return g != nullptr && g->weapon != nullptr && (g->weapon->guided_redirect & 1) != 0;
}

bool launcher_flags(entity_base* e, uint32_t* flags) {
  const grenade* g = as_grenade(e);
  const weapon_interface* launcher = g != nullptr && g->weapon != nullptr ? g->weapon->weapon : nullptr;
  if (launcher == nullptr) return false;
  if (flags != nullptr) *flags = launcher->flags;
  return true;
}

// A polytube a script dresses as the hero's web takes the look of his web
// strand; the number is the tube's radius, the strand's own when negative.
void polytube_web_set_up(tentacle_state* strand, entity_base* tube, float radius) {
  if (strand == nullptr || tube == nullptr || !tube->is_polytube()) return;
  strand->apply_render_settings(static_cast<polytube*>(tube), radius);
}

}  // namespace

void install_hero_block_services() {
  hero_world_services world{};
  world.start_world_dilation = start_world_dilation;
  // A grenade the guard throws back is deflected toward the point, or
  // redirected at the target.
  // A caught grenade's countdown: a pending one is never shortened or
  // replaced, and one gone off starts none.
  world.start_countdown = [](entity_base* g, int32_t, int32_t count) {
    if (g == nullptr || !g->is_grenade()) return;
    auto* caught = static_cast<grenade*>(g);
    if (!caught->is_detonated) caught->request_detonation(0, count);
  };
  world.throw_toward_point = [](entity_base* g, const vector3d& point, entity_base* thrower) {
    if (g != nullptr && g->is_grenade()) static_cast<grenade*>(g)->deflect_toward(point, thrower);
  };
  world.throw_at_entity = [](entity_base* g, entity_handle target, entity_base* thrower) {
    if (g != nullptr && g->is_grenade()) static_cast<grenade*>(g)->redirect(target, thrower);
  };
  world.has_return_flag = &has_return_flag;
  world.launcher_flags = &launcher_flags;
  // The suit change reaches the quest manager (the meters' swap keeps its
  // default, the hero's own); a script's web polytube is dressed from the
  // hero's web strand.
  world.on_suit_changed = [](bool black) {
    if (g_quest_manager != nullptr) g_quest_manager->on_suit_changed(black);
  };
  world.polytube_web_set_up = &polytube_web_set_up;
  world.classify_source = classify_source;
  player_frame_answers(world);
  hero_frame_answers(world);
  challenge_game_answers(world);
  hop_obstacle_answers(world);
  health_screen_effect_answers(world);
  hero_meter_answers(world);
  hero_upgrade_answers(world);
  progression_condition_answers(world);
  hero_search_answers(world);
  // What the cameras ask of the game object and its world.
  camera_game_answers(world);
  hero_world.install(world);
}

void remove_hero_block_services() { hero_world.reset(); }
