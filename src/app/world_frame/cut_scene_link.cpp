#include "app/world_frame/cut_scene_link.h"

#include "anim/nal/nal_lookups.h"
#include "anim/scene/scene_anim.h"
#include "app/game/game.h"
#include "app/world_frame/world.h"
#include "entity/handles/entity_handle.h"
#include "entity/handles/entity_id.h"
#include "entity/events/event_registry.h"
#include "entity/model/entity.h"
#include "entity/model/entity_base.h"
#include "world/missions/cutscenes/cut_scene.h"
#include "world/missions/cutscenes/cut_scene_player.h"

namespace {

constexpr uint32_t flag_parked = 0x1000000;
constexpr uint32_t flag_collisions = 0x4000;
constexpr uint32_t created_for_scene = 0x2000;

// A scene animation lasts as long as the last animation of its chain, as
// the world's scene animations count it.
float scene_anim_duration(const void* a) {
  float length = 0.0f;
  for (const nalAnim* n = static_cast<const nalSceneAnim*>(a)->anims; n != nullptr; n = n->next) length = n->duration;
  return length;
}

scene_anim* playing(int32_t id) {
  if (g_world == nullptr || id < 0) return nullptr;
  auto it = g_world->scene_anims_by_id.find(static_cast<uint32_t>(id));
  return it != g_world->scene_anims_by_id.end() ? it->second : nullptr;
}

int32_t anim_start(void* a, const char* fallback_name) {
  if (g_world == nullptr) return -1;
  const nalSceneAnim* record = static_cast<const nalSceneAnim*>(a);
  const char* name = record->key_name != nullptr ? record->key_name : fallback_name;
  scene_anim* animation = g_world->add_scene_anim(mString(name));
  if (animation == nullptr) return -1;
  return static_cast<int32_t>(g_world->start_scene_anim(animation, 0, 0.0f));
}

void anim_stop(int32_t id) {
  if (g_world != nullptr && id >= 0) g_world->stop_scene_anim(static_cast<uint32_t>(id), true);
}

float anim_progress(int32_t id) {
  const scene_anim* a = playing(id);
  if (a == nullptr) return -1.0f;
  return a->finished ? 1.0f : a->play_fraction;
}

entity_base* entity_of(uint32_t handle) { return entity_base_from_handle(handle); }

uint32_t find(uint32_t name_hash) {
  entity_base* e = find_entity_any_flavor(&name_hash);
  return e != nullptr ? e->handle : 0u;
}

uint32_t create(uint32_t template_hash, uint32_t id) {
  if (g_world == nullptr) return 0;
  entity_base* e = world_create_entity_with_id(&g_world->entity_list, template_hash, &id, created_for_scene);
  return e != nullptr ? e->handle : 0u;
}

void destroy(uint32_t handle) {
  if (entity_base* e = entity_of(handle); e != nullptr && g_world != nullptr)
    world_destroy_entity(&g_world->entity_list, e);
}

bool prepare(uint32_t handle, const float park[3], const cut_scene_actor_entry&, bool) {
  entity_base* e = entity_of(handle);
  if (e == nullptr) return false;
  const bool collided = (e->flags & flag_collisions) != 0;
  e->set_abs_position(vector3d(park[0], park[1], park[2]));
  e->set_flags(flag_parked, true);
  return collided;
}

void restore(uint32_t handle, const cut_scene_actor_entry& entry, bool place) {
  entity_base* e = entity_of(handle);
  if (e == nullptr) return;
  e->set_flags(flag_parked, false);
  // TODO(world): the stored rotation, the hand-slot object, the collisions,
  // sector and region once the player reaches the physical interface.
  if (place) e->set_abs_position(vector3d(entry.position[0], entry.position[1], entry.position[2]));
}

// A timed event reaches its entity, or the hero for the scene's own track,
// under its name. TODO(world): its value as the anim_event's parameter.
void raise(uint32_t target, uint32_t name_hash, float, uint32_t, const uint32_t*) {
  if (target == 0) target = g_world != nullptr && g_world->hero != nullptr ? g_world->hero->handle : 0u;
  if (target != 0 && entity_of(target) != nullptr) raise_event(name_hash, target);
}

}  // namespace

void install_cut_scene_services() {
  cut_scene_services scenes{};
  scenes.scene_anim_duration = scene_anim_duration;
  cut_scene_links.install(scenes);

  cut_scene_player_services s{};
  s.anim_start = anim_start;
  s.anim_stop = anim_stop;
  s.anim_progress = anim_progress;
  s.find_entity = find;
  s.entity_exists = [](uint32_t handle) { return entity_of(handle) != nullptr; };
  s.create_entity = create;
  s.destroy_entity = destroy;
  s.prepare_actor = prepare;
  s.restore_actor = restore;
  s.raise_event = raise;
  s.hero_freeze = [](bool frozen) {
    if (g_game != nullptr) g_game->set_hero_frozen(frozen);
  };
  s.hero_release_freezes = [] {
    for (int i = 0; g_game != nullptr && g_game->hero_freeze_count > 0 && i < 64; ++i) g_game->set_hero_frozen(false);
  };
  cut_scene_player_links.install(s);
}

void remove_cut_scene_services() {
  cut_scene_player_links.reset();
  cut_scene_links.reset();
}
