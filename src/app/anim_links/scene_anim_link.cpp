#include "app/anim_links/scene_anim_link.h"

#include "ai/framework/actor_core/ai_core.h"
#include "anim/als/frame/als_frame_services.h"
#include "anim/als/computed/als_computed_sources.h"
#include "anim/scene/scene_anim_player.h"
#include "app/game/game.h"
#include "app/world_frame/world.h"
#include "entity/actor/actor.h"
#include "entity/interface_tables/entity_interface_table.h"
#include "entity/interface_tables/generic_interface.h"
#include "entity/model/entity_base.h"
#include "hero/cameras/camera.h"
#include "hero/cameras/camera_game_services.h"
#include "hero/cameras/camera_switch.h"
#include "hwospc/input/input_frame.h"
#include "hwospc/input/input_mgr.h"
#include "interfaces/physical/physical_interface.h"
#include "interfaces/standing_interface.h"
#include "world/lights/light_source.h"

namespace {

// The world camera director's free camera, which plays the scene's camera.
camera* scene_camera() {
  camera_game_view v{};
  if (g_game == nullptr || !hero_world().view(g_game, &v) || v.tavik_camera == nullptr) return nullptr;
  return *v.tavik_camera;
}

// The AI of a scene member, unless it is the hero (whom missions track).
ai_core* member_ai(actor* who) {
  if (who == nullptr || who->is_hero()) return nullptr;
  return who->get_ai_core();
}

// A scene's light: a run-time light source named by the hash, owned by the
// scene until its end deletes it.
entity_base* create_scene_light(const scene_light_desc& desc, const char*, uint32_t name_hash) {
  light_properties p = light_properties_make(desc.kind, desc.color, desc.color2, desc.near_range, desc.far_range);
  p.extra[0] = desc.extra[0];
  p.extra[1] = desc.extra[1];
  return new light_source(p, nullptr, string_hash(name_hash));
}

// An actor's skeleton map (the "SKMP" entry its resources resolved) is the
// transport directory its animation controller gives its own playback
// instances; a scene's instances on that actor take the same one, so that a
// scene recorded on another skeleton is carried over by the same maps.
const nalTransportDirectory* member_transport_directory(entity_base* e) {
  if (e == nullptr || !e->is_actor()) return nullptr;
  return static_cast<const nalTransportDirectory*>(static_cast<actor*>(e)->skin_map);
}

void destroy_scene_light(entity_base* light) {
  if (light != nullptr && light->is_light_source()) delete static_cast<light_source*>(light);
}

// The entity model brings the regions of a moved entity up to date; one
// whose regions are forced keeps them.
void compute_member_sector(entity_base* e) {
  if (e != nullptr && e->is_entity()) static_cast<entity*>(e)->request_region_update();
}

// Back into the world's entity list (one already listed stays where it is),
// then marked moved as any entity filed again.
void file_member_in_world_list(entity_base* e) {
  if (e == nullptr) return;
  if (g_world != nullptr) g_world->entity_list.add(e);
  als_game_source.defaults().file_in_world_list(e);
}

}  // namespace

void scene_anim_game_answers(als_game_source_services& h) {
  h.enable_scene_camera = []() -> entity_base* {
    camera* c = scene_camera();
    if (c == nullptr) return nullptr;
    set_tavik_camera_enabled(g_game, true, true, -1000.0f, 0.0f);
    return c;
  };
  h.end_scene_camera = [](entity_base* e) {
    camera* c = scene_camera();
    if (c == nullptr || e != c) return false;
    set_tavik_camera_enabled(g_game, false, true, -1000.0f, 0.0f);
    return true;
  };
  h.place_game_camera = [](const vector3d& position) {
    camera* c = g_world != nullptr ? game::get_camera(g_world) : nullptr;
    if (c == nullptr) return;
    c->set_abs_position(position);
    c->raise_dirty(2);
  };
  h.create_light = create_scene_light;
  h.transport_directory = member_transport_directory;
  h.destroy_light = destroy_scene_light;
  h.compute_sector = compute_member_sector;
  h.file_in_world_list = file_member_in_world_list;
  // The byte the game reads as "a scene animation drives the game".
  h.set_app_scene_byte = [](bool on) {
    if (g_input_mgr != nullptr) g_input_frame.scene_anim_active = on;
  };
}

// A member taken into the scene leaves what it stood on (it stops where it
// is through the compensators' velocity cancel).
void scene_anim_owner_answers(als_owner_services& o) {
  o.clear_standing_parent = [](entity_base* e) {
    auto* s = e != nullptr ? static_cast<standing_interface*>(entity_get_interface(e, interface_type_standing)) : nullptr;
    if (s != nullptr) s->set_standing_parent(nullptr);
  };
}

// The AI of a member is held off while the scene moves it.
void scene_anim_ai_answers(als_ai_source_services& s) {
  s.suspend_ai = [](actor* who) {
    if (ai_core* ai = member_ai(who)) {
      ai->stop_locomotion();
      ai->push_ai_disable();
    }
  };
  s.resume_ai = [](actor* who) {
    if (ai_core* ai = member_ai(who)) ai->pop_ai_disable();
  };
}
