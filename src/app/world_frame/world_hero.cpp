#include "app/world_frame/world_hero.h"

#include "app/game/game.h"
#include "app/game/game_packs.h"
#include "app/world_frame/world.h"
#include "ai/framework/actor_core/ai_core.h"
#include "audio/sounds/hero_sounds.h"
#include "core/strings/string_hash.h"
#include "entity/handles/entity_id.h"
#include "entity/interface_tables/entity_interface_table.h"
#include "entity/actor/actor.h"
#include "entity/actor/actor_services.h"
#include "entity/model/services/entity_interface_services.h"
#include "ui/root/fe_manager.h"
#include "ui/root/ui_front_end.h"
#include "ui/trackers/entity_tracker.h"
#include "entity/model/entity.h"
#include "hero/cameras/camera.h"
#include "hero/cameras/camera_switch.h"
#include "hero/progression/meter_manager.h"
#include "hero/player_interface/player_interface_setup.h"
#include "interfaces/physical/physical_interface.h"
#include "physics/collision_geometry.h"
#include "interfaces/player/player_interface.h"
#include "interfaces/standing_interface.h"
#include "interfaces/time_interface.h"
#include "resources/packs/resource_context.h"
#include "resources/packs/partitions/resource_partition.h"
#include "resources/packs/world_pack_stack.h"

vector3d hero_start_offset(0.0f, 0.0f, 0.0f);

namespace {

// Bit 14 of the hero's second flag word: its controls are frozen.
constexpr uint32_t hero_controls_frozen = 0x4000;

bool quitting() { return g_game != nullptr && g_game->quit_requested; }

}  // namespace

void world_start_hero(world* w, const mString& name, uint32_t spawn_argument) {
  if (w == nullptr) return;
  if (!name.empty()) {
    w->hero_name = name;
    // TODO(resources): when there is no hero yet, the pack of that name is
    // requested through the table of contents; the table of contents offers
    // no request of a named pack (nor which partition it would go to).
  }
  if (quitting()) return;

  entity_base* made = nullptr;
  {
    // The level's pack holds the template; without a level partition the
    // current context serves. He is made as that pack's own entities are,
    // with it the world's current pack: he keeps it as his, and his skeleton
    // and the clips of his animation logic are found in it.
    resource_pack_slot* level = resource_partition_first_slot(level_partition);
    resource_context_scope scope(level);
    if (level != nullptr) world_push_pack(level);
    const uint32_t id = compute_string_hash(w->hero_name.c_str());
    made = world_create_entity(&w->entity_list, compute_string_hash("HERO"), &id, nullptr, 0, nullptr, 0,
                               spawn_argument);
    if (level != nullptr) world_pop_pack();
  }
  entity* hero = made != nullptr && made->is_entity() ? static_cast<entity*>(made) : nullptr;
  if (hero == nullptr) {
    if (made != nullptr) world_destroy_entity(&w->entity_list, made);
    return;
  }
  w->hero = hero;
  // The hero is the entity the missions follow.
  hero->set_flags2(entity_base::flags2_hero, true);
  // The hero's controls: every button and stick on any device, the binding
  // table applied.
  if (player_interface* pi = player_interface_of(hero)) player_interface_prepare_controls(*pi);
  world_hero_give_capsule(hero);
  vector3d at;
  hero->get_abs_position(at);
  hero->set_rel_position(vector3d(at.x + hero_start_offset.x, at.y + hero_start_offset.y, at.z + hero_start_offset.z));

  quellan_camera* chase = new quellan_camera(string_hash("CHASE_CAM"), hero);
  w->hero_camera = chase;
  w->camera_object = chase;
  w->entity_list.add(chase);
  if (g_game != nullptr && g_game->world_object == w) set_current_camera(g_game, chase, true);

  hero->set_visible(true, false);
  // His player interface was bound to him as he was made, and the meters are
  // handed him below. TODO(hero): the hero's own start operation and his
  // deactivation (what either does to him is not settled), and the meters'
  // two suit colours, which the meter manager does not keep yet.
  // TODO(world): the set-up files him in the regions of the world's region
  // tree through one of his own operations, but which one is not known, so
  // it is not called here.
  // The user interface hears of him, and its trackers mark him on the map.
  if (UIFrontEnd* ui = fe_ui_root()) {
    ui->RegisterHeroFadedOutCallback(hero);
    if (ui->entity_trackers != nullptr) ui->entity_trackers->set_hero_tracker(hero->handle);
  }
  if (interface_table_has_sound(hero)) entity_interfaces().sound_post_event(hero, string_hash("start_hero").value);

  world_hero_restore_state(hero, w->saved_hero);
  // The meters serve the hero from his first frame (the health meter sets
  // his hit points).
  if (g_meter_manager != nullptr) g_meter_manager->set_owner(hero);
  // TODO(interfaces): the role-playing interface's start step (it has none
  // yet; what it does is not settled); TODO(world): the mission manager is
  // told of the hero, but what it does with him is not known, so it is not
  // told.
}

void world_hero_give_capsule(entity* hero) {
  if (hero == nullptr || !hero->is_actor()) return;
  actor* a = static_cast<actor*>(hero);
  if (a->get_colgeom() != nullptr) return;
  // A hero without collision geometry of his own gets the standing capsule
  // his capsule updater shapes for every state but crawl, radius 0.5, here
  // about his origin (his floor offset above his feet) and clear of the
  // floor by a hand's width: his regions are then found from its sphere, not
  // from the one point of his origin, so a step along a district's edge
  // does not leave him in none.
  auto* capsule = new collision_capsule(a);
  const float shape[7] = {0.0f, -0.4f, 0.0f, 0.0f, 0.4f, 0.0f, 0.5f};
  capsule->set_shape(shape);
  a->set_colgeom(capsule);
}

void world_hero_place_on_floor(entity* hero) {
  standing_interface* si = hero != nullptr ? find_standing_interface(hero) : nullptr;
  if (si == nullptr) return;
  physical_interface* body = find_physical_interface(hero);
  // His start names the point under his feet, but he stands with his origin
  // his floor offset above the floor: the floor check is made from there,
  // so it starts above the street and not in its slab, and snaps him onto
  // whatever floor lies under him. Standing from his first frame, his first
  // step of gravity leaves him in his district and the standing pass holds
  // him up.
  const float offset = si->get_floor_offset();
  vector3d at;
  hero->get_abs_position(at);
  hero->set_rel_position(vector3d(at.x, at.y + offset, at.z));
  vector3d v(0.0f, 0.0f, 0.0f);
  vector3d g(0.0f, -1.0f, 0.0f);
  bool gravity_on = false;
  if (body != nullptr) {
    body->get_velocity(v);
    g = body->gravity_direction;
    gravity_on = (body->flags & physical_interface::flag_gravity) != 0;
  }
  si->probe_floor_falling(0.0f, true, -1.0f, body, v, gravity_on, g);
  if (!si->is_standing()) hero->set_rel_position(at);
}

void world_remove_hero(world* w, bool release_pack) {
  if (w == nullptr) return;
  entity* hero = w->hero;
  if (hero != nullptr) {
    // TODO(interfaces): the role-playing interface's end step (it has none
    // yet; what it does is not settled).
    world_hero_keep_state(hero, w->saved_hero);
    if (UIFrontEnd* ui = fe_ui_root()) ui->RemoveHeroDeathCallback(hero);
    if (g_meter_manager != nullptr && g_meter_manager->get_owner() == hero) g_meter_manager->set_owner(nullptr);
  }
  if (g_game != nullptr && g_game->world_object == w) {
    if (w->director.animated_enabled) g_game->set_animated_camera_enabled(false, 0, 0.0f);
    set_current_camera(g_game, nullptr, true);
  }
  // TODO(hero): the default camera takes the chase camera's view over.
  if (w->hero_camera != nullptr) {
    w->entity_list.remove(w->hero_camera);
    if (w->camera_object == w->hero_camera) w->camera_object = nullptr;
    delete w->hero_camera;
    w->hero_camera = nullptr;
  }
  if (hero != nullptr) {
    hero_sounds_stop();
    world_destroy_entity(&w->entity_list, hero);
    w->hero = nullptr;
  }
  // TODO(resources): with release_pack, the hero's pack goes; it waits for
  // the request above, so there is no hero pack to release yet.
  (void)release_pack;
  w->camera_object = w->default_camera;
}

void world_hero_restore_state(entity* hero, world::saved_hero_state& kept) {
  if (hero == nullptr) return;
  if (kept.suspended != 0) {
    hero->suspend(1);
    // The suspension holds an AI disable of its own.
    --kept.ai_disable_count;
  } else {
    hero->unsuspend(1);
  }
  if (kept.controls_frozen != 0)
    hero->flags2 |= hero_controls_frozen;
  else
    hero->flags2 &= ~hero_controls_frozen;
  // TODO(hero): the player interface takes its kept byte back.
  ai_core* core = hero->is_actor() ? static_cast<actor*>(hero)->get_ai_core() : nullptr;
  while (kept.ai_disable_count > 0) {
    if (core != nullptr) actor_ai().push_disable(core);
    --kept.ai_disable_count;
  }
}

void world_hero_keep_state(const entity* hero, world::saved_hero_state& kept) {
  if (hero == nullptr) return;
  kept.suspended = (hero->flags & entity_base::flag_actor_suspended) != 0 ? 1 : 0;
  kept.controls_frozen = (hero->flags2 & hero_controls_frozen) != 0 ? 1 : 0;
  // TODO(hero): the player interface's byte; it keeps none yet, so 0 is kept.
  kept.player_byte = 0;
  // The disables the hero's AI holds (the suspension's own among them) are
  // pushed again on the next hero.
  const ai_core* core = hero->is_actor() ? static_cast<const actor*>(hero)->get_ai_core() : nullptr;
  kept.ai_disable_count = core != nullptr ? core->disable_count : 0;
}

float world_clock_owner_scale(const time_interface& time) {
  // The slow-down effect counts once it is past its delay, whatever the
  // owner's time mode: a counter's slow-down has to reach the world.
  return time.dilation * time.local_scale();
}

void world_clock_advance(world_clock* clock, float dt) {
  if (clock == nullptr) return;
  generic_interface* time = world_clock_time_interface(clock);
  const float next_owner_scale = time != nullptr && time->get_type_id() == interface_type_time
                                     ? world_clock_owner_scale(*static_cast<const time_interface*>(time))
                                     : 1.0f;
  clock->frame_advance(dt, next_owner_scale, g_game != nullptr && g_game->paused);
}

generic_interface* world_clock_time_interface(const world_clock* clock) {
  if (clock == nullptr || clock->owner == nullptr) return nullptr;
  return entity_get_interface(clock->owner, interface_type_time);
}
