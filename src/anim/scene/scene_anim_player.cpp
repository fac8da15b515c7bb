#include "anim/scene/scene_anim_player.h"

#include <cstring>
#include <string>

#include "anim/als/computed/als_computed_sources.h"
#include "anim/als/frame/als_frame_services.h"
#include "anim/nal/nal_anim_instance.h"
#include "anim/nal/nal_data.h"
#include "anim/nal/nal_lookups.h"
#include "anim/nal/nal_pose.h"
#include "core/debug/debug.h"
#include "core/memory/heap.h"
#include "core/strings/file_path_parts.h"
#include "core/strings/string_hash.h"
#include "anim/controller/animation_controller.h"
#include "entity/actor/actor.h"
#include "entity/frame/moved_entity_list.h"
#include "entity/handles/entity_handle.h"
#include "entity/model/entity_names.h"
#include "entity/handles/entity_id.h"
#include "entity/model/entity_base.h"

namespace {

actor* as_actor(entity_base* entity) {
  return entity != nullptr && entity->is_actor() ? static_cast<actor*>(entity) : nullptr;
}

// An actor's controller plays the scene: it reads its pose from the
// playback's instance of that index instead of its own tracks.
void give_actor_scene_playback(entity_base* entity, nalSceneAnimPlayback* playback, int32_t index) {
  actor* who = as_actor(entity);
  if (who == nullptr) return;
  who->ensure_animation_controller();
  if (who->anim_controller != nullptr) who->anim_controller->set_external_driver(playback, index);
}

void take_actor_scene_playback(entity_base* entity) {
  actor* who = as_actor(entity);
  if (who != nullptr && who->anim_controller != nullptr && who->anim_controller->controller != nullptr)
    who->anim_controller->clear_external_driver();
}

// Flag bit 28 keeps an entity off the moved list when it is filed again.
constexpr uint32_t flag_not_moved_when_filed = 1u << 28;

void mark_filed_actor_moved(entity_base* entity) {
  if (entity->is_actor() && (entity->flags & flag_not_moved_when_filed) == 0) entity_mark_moved(entity->handle);
}

// The game table's defaults are the scene player's: a scene's actors play
// through their own controllers, and a refiled actor is marked moved.
constexpr als_game_source_services game_source_defaults = [] {
  als_game_source_services s = answering_nothing<als_game_source_services>();
  s.set_scene_playback = give_actor_scene_playback;
  s.clear_scene_playback = take_actor_scene_playback;
  s.file_in_world_list = mark_filed_actor_moved;
  // Without a logic system every parameter a meta animation reads is its
  // default; the game finds animations in the current resource context, as
  // the library does.
  s.int_param = [](als::state_machine*, uint32_t, int32_t fallback) { return fallback; };
  s.float_param = [](als::state_machine*, uint32_t, float fallback) { return fallback; };
  s.find_animation = [](uint32_t key) { return nalFindAnim({nullptr, key}); };
  return s;
}();

// Light colours are stored 0-255.
constexpr float inverse_255 = 0.0039215689f;

// The first element of a light field, when the layout has one and the pose
// holds it.
const float* first_light_element(const nalPose& pose, int field) {
  const nalPoseLayout* layout = pose.layout;
  if (layout == nullptr || layout->counts[field] == 0) return nullptr;
  if (!nal_mask_test(pose.valid, layout->first_bits[field])) return nullptr;
  return nal_pose_element(&pose, field, 0);
}

scene_light_desc light_desc(uint32_t kind, const float* d) {
  scene_light_desc desc{};
  desc.kind = kind;
  desc.color[0] = d[0] * inverse_255;
  desc.color[1] = d[1] * inverse_255;
  desc.color[2] = d[2] * inverse_255;
  desc.color[3] = 1.0f;
  for (float& c : desc.color2) c = 1.0f;
  desc.near_range = 0.0f;
  desc.far_range = d[3];
  return desc;
}

}  // namespace

constinit service_table<als_game_source_services> als_game_source{game_source_defaults};
// Nothing in the game keeps what these answer: their defaults are its answer.
const service_default_declared scene_anim_player_services_scene_display_flag_1_declared{
    als_game_source, "scene_display_flag_1", "nothing sets the cut-scene display flag"};
const service_default_declared meta_anim_find_declared{als_game_source, "find_animation", "the library's own look-up"};

// The scene's actors play it through their own animation controllers, as
// these give and take it.
const service_default_declared scene_playback_given{als_game_source, "set_scene_playback",
                                                    "the actor's own controller"};
const service_default_declared scene_playback_taken{als_game_source, "clear_scene_playback",
                                                    "the actor's own controller"};

scene_anim_player::~scene_anim_player() { end(); }

void scene_anim_player::end() {
  const als_game_source_services& host = als_game_source();
  // The world has already taken the scene out of its maps (world.cpp).
  for (const scene_anim_light& l : lights)
    if (l.light != nullptr) host.destroy_light(l.light);
  lights.clear();
  // By index, reading the size again: the events below run handlers at once.
  for (size_t i = 0; i < actors.size(); ++i) {
    const uint32_t handle = actors[i].entity_id;
    const uint8_t collisions_were_on = actors[i].collisions_were_on;
    keld_base* object = handle != 0 ? entity_from_handle(handle) : nullptr;
    if (object == nullptr || !object->is_entity_base()) continue;
    auto* entity = static_cast<entity_base*>(object);
    if (actor* who = as_actor(entity)) {
      who->reset_motion();
      host.clear_scene_playback(who);
      who->flags2 &= ~scene_member_flags2_bit;
      host.set_app_scene_byte(false);
      if (als_owner().cancel_velocity(who, vector3d(0.0f, 0.0f, 0.0f), true)) {
        who->enable_collisions(collisions_were_on, 1);
        host.compute_sector(who);
      }
      als_owner().clear_standing_parent(who);
      als_ai_source().resume_ai(who);
      actors[i].entity_id = 0;
      host.file_in_world_list(who);
    }
    if (host.end_scene_camera(entity)) {
      entity->flags &= ~scene_camera_flag;
      vector3d at;
      entity->get_abs_position(at);
      host.place_game_camera(at);
    }
    entity->raise_event(event_id::SCENE_ANIM_FINISHED);
    // A handler of the first event may have destroyed the entity.
    if (entity_base* still = entity_base_from_handle(handle)) still->raise_event(event_id::SCENE_ANIM_ENDING);
  }
  stop();
  actors.clear();
}

void scene_anim_player::stop() {
  if (playback == nullptr) return;
  nalSceneAnimDestroyInstances(playback);
  heap_free(playback);
  playback = nullptr;
}

bool scene_anim_player::start(uint32_t id, uint16_t start_flags, float start_offset) {
  file_path_parts parts;
  parts.split(path);
  const char* name = parts.name.c_str();
  const nalSceneAnim* found = nalFindSceneAnim({name, compute_string_hash(name)});
  if (found == nullptr) {
    debug_printf("Couldn't find scene animation: %s\n", name);
    return false;
  }
  scene = found;
  clear_actors();
  scene_id = id;
  // A restart plays a fresh chain with fresh lights: the old chain's go.
  stop();
  for (const scene_anim_light& l : lights)
    if (l.light != nullptr) als_game_source().destroy_light(l.light);
  lights.clear();
  playback = nalSceneAnimCreateInstances(found);
  if (playback == nullptr) return false;
  int32_t index = 0;
  for (nalAnimInstance* i = playback->instances; i != nullptr; i = i->next, ++index) {
    const nalAnim* anim = i->anim;
    const char* member = anim != nullptr ? nal_key_text(anim->key_name, anim->key_hash) : "";
    add_member(index, member, i);
  }
  flags = start_flags;
  stopped = 0;
  scene_animation_update(*this, start_offset);
  return true;
}

void scene_anim_player::add_member(int32_t index, const char* name, nalAnimInstance* instance) {
  if (instance == nullptr || instance->anim == nullptr || instance->anim->skeleton == nullptr) return;
  const nalSkeleton* skeleton = instance->anim->skeleton;
  if (name == nullptr) name = "";

  nalPose pose{};
  nalPoseInit(&pose, skeleton->layout, nullptr);
  if (pose.data == nullptr) return;
  nalAnimInstanceEvaluate(instance, 0.0f, 0.0f, &pose, nal_skeleton_bone_table(skeleton));

  const als_game_source_services& host = als_game_source();
  const float* omni = first_light_element(pose, NAL_POSE_FIELD_OMNILIGHT_DATA);
  const float* spot = omni == nullptr ? first_light_element(pose, NAL_POSE_FIELD_SPOTLIGHT_DATA) : nullptr;
  if (omni != nullptr || spot != nullptr) {
    scene_light_desc desc = light_desc(omni != nullptr ? 0u : 1u, omni != nullptr ? omni : spot);
    if (spot != nullptr) {
      desc.extra[0] = spot[7];
      desc.extra[1] = spot[8];
    }
    const std::string light_name = std::string("SCENE_ANIM_") + name;
    entity_base* light = host.create_light(desc, light_name.c_str(), compute_string_hash(light_name.c_str()));
    if (light != nullptr) {
      if (spot != nullptr) {
        matrix4x4 facing;
        facing.set_identity();
        matrix4x4_look_at(facing, spot[4], spot[5], spot[6]);
        light->set_rel_po(facing);
      }
      lights.push_back({light, instance, index});
    }
    nalPoseRelease(&pose);
    return;
  }

  entity_base* entity = nullptr;
  if (std::strcmp(name, "CAMERA") == 0) {
    entity = host.enable_scene_camera();
    if (entity != nullptr) entity->flags |= scene_camera_flag;
  } else {
    const uint32_t id = compute_string_hash(name);
    entity = find_entity_any_flavor(&id);
    if (entity != nullptr && !entity->is_actor()) entity = nullptr;
  }
  if (entity != nullptr) bind_actor(entity, index, name, instance);
  nalPoseRelease(&pose);
}

void scene_anim_player::bind_actor(entity_base* entity, int32_t index, const char* name, nalAnimInstance* instance) {
  const als_game_source_services& host = als_game_source();
  instance->directory = host.transport_directory(entity);
  actor* who = as_actor(entity);
  if (who != nullptr) als_ai_source().suspend_ai(who);
  if (als_owner().cancel_velocity(entity, vector3d(0.0f, 0.0f, 0.0f), true)) entity->enable_collisions(0, 1);
  als_owner().clear_standing_parent(entity);
  if (who != nullptr) who->reset_motion();
  const uint8_t collisions_were_on = (entity->flags & scene_actor_collisions_on) != 0 ? 1 : 0;
  if (host.scene_display_flag_1()) {
    entity->flags2 &= ~scene_member_flags2_bit;
    host.set_app_scene_byte(false);
  } else {
    entity->flags2 |= scene_member_flags2_bit;
    host.set_app_scene_byte(true);
  }
  host.set_scene_playback(entity, playback, index);

  scene_anim_actor entry;
  // By handle, so that a member deleted during the scene is never taken for
  // a newer entity of the same name.
  entry.entity_id = entity->handle;
  if (entity->world_po != nullptr) {
    const float* row = entity->world_po->m[1];
    vector3d up(row[0], row[1], row[2]);
    if (up.length_squared() > 0.0f) up.normalize();
    entry.direction = up;
  }
  entry.scene_id = scene_id;
  entry.instance = instance;
  entry.name = mString(name);
  entry.collisions_were_on = collisions_were_on;
  for (scene_anim_actor& slot : actors) {
    if (slot.entity_id == 0) {
      slot = entry;
      return;
    }
  }
  actors.push_back(entry);
}

void scene_anim_player::clear_actors() { actors.clear(); }
