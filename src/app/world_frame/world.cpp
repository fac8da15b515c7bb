#include "app/world_frame/world.h"

#include <cmath>
#include <cstring>
#include <iterator>

#include "ai/civilian/carry/carry_states.h"
#include "ai/framework/states/default_state_transition.h"
#include "ai/framework/actor_core/info_node.h"
#include "ai/framework/states/bases/state_bases.h"
#include "ai/locomotion/walking/goto_states.h"
#include "ai/aiming/aim_util_inode.h"
#include "ai/modules/manip_watch_inode.h"
#include "ai/civilian/ai_item_holder_inode.h"
#include "ai/pathfinding/locate/path_location_inode.h"
#include "ai/pathfinding/navmesh/region_points.h"
#include "ai/paths/ai_cover_marker.h"
#include "ai/paths/path_nuggets.h"
#include "ai/states/generic_sync_states.h"
#include "ai/states/layer_control_states.h"
#include "ai/states/slim_run_states.h"
#include "anim/als/definition/als_definition.h"
#include "anim/als/machine/als_expression.h"
#include "anim/als/meta/als_meta_anim.h"
#include "anim/als/rules/als_rules.h"
#include "anim/scene/scene_anim.h"
#include "app/entity_links/effects_link.h"
#include "audio/game_sound.h"
#include "common/call_log.h"
#include "app/game/game.h"
#include "app/city_links/orbiter_link.h"
#include "core/locks/recursive_lock.h"
#include "entity/model/entity.h"
#include "entity/entity_image.h"
#include "entity/interface_tables/entity_interface_table.h"
#include "interfaces/effects/ise_interface.h"
#include "interfaces/runtime/interface_frames.h"
#include "interfaces/runtime/interface_statics.h"
#include "interfaces/time_interface.h"
#include "hero/cameras/scripted/animated_camera.h"
#include "hero/cameras/scripted/tavik_camera.h"
#include "hero/challenges/challenge_requests.h"
#include "hero/challenges/detectors/controller_button_pattern_detector.h"
#include "hero/player/quellan_dvx_player_interface.h"
#include "hero/player_interface/attacks/combo_move_tracker_hooks.h"
#include "hero/player_interface/player_interface_steps.h"
#include "hero/player_interface/tricks/trick_moves.h"
#include "hero/player_interface/player_jump_info.h"
#include "hero/progression/combo_move_type_file.h"
#include "hero/progression/game_meter_base.h"
#include "hero/progression/meter_manager.h"
#include "hero/progression/progression_messages.h"
#include "hero/states/hero_state_classes.h"
#include "resources/classes/register_mash_classes.h"
#include "core/debug/debug.h"
#include "core/strings/string_hash.h"
#include "hero/cameras/camera.h"
#include "hero/cameras/game_axis.h"
#include "physics/collision/subdivision/box_leaf.h"
#include "physics/collision/entities/proximity/proximity_sets.h"
#include "physics/collision_frame.h"
#include "physics/collision_geometry.h"
#include "render/materials/cowbell_phat.h"
#include "script/events/brisc_library_parameter_event.h"
#include "script/script_context.h"
#include "world/effects/ise_library.h"
#include "world/effects/particles/particle_generator.h"
#include "world/lights/qn3light_container.h"
#include "world/support/actor_mash_classes.h"
#include "world/missions/cutscenes/cut_scene_player.h"
#include "world/objects/beam.h"
#include "world/objects/sky.h"
#include "world/peds/spawn_tables/spawn_records.h"
#include "world/peds/spawn_tables/tables/spawn_table_images.h"
#include "world/missions/quests/quest_resources.h"
#include "world/streaming/regions/region.h"
#include "world/weapons/weapon_interface.h"

world* g_world = nullptr;

namespace {

// The global time dilation as it was when the last scene animation started;
// a finished animation puts it back.
float saved_time_dilation = 1.0f;

}  // namespace

bool scene_anim_name_less::operator()(const mString& a, const mString& b) const {
  return strcmp(a.c_str(), b.c_str()) < 0;
}

float entity_time_factor(const entity_base* e, const world_clock& clock) {
  if (e != nullptr && interface_table_has(e, interface_type_time)) {
    return time_interface_get_frame_delta(entity_get_interface(e, interface_type_time));
  }
  return clock.global_time_scale();
}

world::world()
    : scene_anim_counter(0),
      regions(nullptr),
      hero(g_game_state.hero),
      camera_object(nullptr),
      fallback_entity(nullptr),
      busy_teaching(nullptr),
      default_camera(nullptr),
      hero_camera(nullptr),
      region_flag(0),
      override_scene(0) {
  hero = nullptr;
  platform::call_log_record("engine", "world::world");
  // The clock's time source, with its time interface from the start.
  clock.owner = new entity();
  create_time_interface_on_demand(clock.owner);
  // The world's root, placed at the identity transform (a new entity's).
  entity_list.root = new entity(string_hash("world_root"), 0);
  // Every fix-up that restores a class table relies on the registry.
  bind_entity_mash_classes();
  bind_script_event_mash_classes();
  bind_interface_mash_classes();
  bind_collision_geometry_mash_classes();
  bind_material_animation_mash_classes();
  als::bind_meta_anim_mash_classes();
  als::bind_rule_mash_classes();
  als::bind_als_definition_mash_classes();
  als::bind_als_expression_mash_classes();
  bind_ai_and_hero_mash_classes();
  bind_world_light_mash_classes();
  bind_beam_mash_class();
  bind_weapon_interface_mash_classes();
  bind_particle_generator_mash_class();
  bind_sky_mash_class();
  bind_spawn_record_mash_classes();
  bind_spawn_table_mash_classes();
  bind_quest_mash_classes();
  bind_combo_move_mash_classes();
  bind_meter_mash_classes();
  bind_challenge_event_mash_classes();
  bind_melee_weapon_mash_classes();
  bind_gun_weapon_mash_classes();
  register_mash_classes();
  Ise::register_ise_classes();
  physical_interface_table_clear();
  collision_arena_create();
  proximity_stacks_create();
  // Last, as the game makes the world live only once it is built: what the
  // construction makes finds no world yet.
  g_game_state.clock = &clock;
  g_game_state.world_entities = &entity_list;
  g_game_state.frame_count = &clock.frame_count;
}

world::~world() {
  platform::call_log_record("engine", "world::~world");
  // The world entity first: effects redirected to it stop with it.
  effects_world_end(this);
  // The strand tubes are filed in the entity list that goes below.
  orbiter_world_end(this);
  combo_move_tracker_end();
  // The messages lie in a pack that may go with the world.
  if (g_progression_message_tracker != nullptr) g_progression_message_tracker->messages = nullptr;
  for (auto& entry : scene_anims_by_id) {
    scene_anims_by_name.erase(entry.second->name);
    delete entry.second;
  }
  scene_anims_by_id.clear();
  // Registered animations that never played are the world's too.
  for (auto& entry : scene_anims_by_name) delete entry.second;
  scene_anims_by_name.clear();
  entity_list.delayed.clear();
  // The debug cameras and the chase camera are the world's own: out of the
  // entity list first, so they are destroyed once.
  entity_list.remove(debug_cameras.tavik);
  entity_list.remove(debug_cameras.animated);
  entity_list.remove(hero_camera);
  director.tavik_camera = nullptr;
  director.animated_camera = nullptr;
  if (camera_object == hero_camera) camera_object = nullptr;
  delete hero_camera;
  hero_camera = nullptr;
  // The suits' behaviour sets lie in the level's packs: the meters take
  // their own behaviours back before the packs go.
  hero_meters_level_end();
  // The meters let the hero go before he does.
  if (g_meter_manager != nullptr && hero != nullptr && g_meter_manager->get_owner() == hero)
    g_meter_manager->set_owner(nullptr);
  entity_list.destroy_all();
  hero = nullptr;
  if (regions != nullptr && world_region_table() == regions) set_world_region_table(nullptr);
  delete regions;
  regions = nullptr;
  proximity_stacks_destroy();
  delete clock.owner;
  clock.owner = nullptr;
  // TODO(script), TODO(world): the script and weapon leftovers; what they
  // hold is not settled, so nothing of them is kept to destroy.
  // Last, so that what runs above still finds the clock and the list; a
  // world made meanwhile keeps its own.
  if (g_game_state.clock == &clock) g_game_state.clock = nullptr;
  if (g_game_state.world_entities == &entity_list) g_game_state.world_entities = nullptr;
  if (g_game_state.frame_count == &clock.frame_count) g_game_state.frame_count = nullptr;
}

entity* world::get_hero_or_default_camera() const {
  return hero != nullptr ? hero : static_cast<entity*>(default_camera);
}

void world::create_region_tree(const char* level_name) {
  if (regions != nullptr) return;
  regions = new region_table(level_name != nullptr ? level_name : "");
  // The districts' own lookups (point queries, natives) ask for the live
  // world's table.
  if (g_world == this) set_world_region_table(regions);
}

matrix4x4& hero_start_transform(matrix4x4& out) {
  out.set_identity();
  const entity_base* source = g_world != nullptr ? g_world->hero : nullptr;
  if (source == nullptr) {
    uint32_t id = compute_string_hash("HERO_START");
    source = find_entity_any_flavor(&id);
  }
  if (source == nullptr || source->world_po == nullptr) {
    debug_printf("hero_start_transform: neither a hero nor a HERO_START marker; the hero starts at the origin\n");
    return out;
  }
  matrix4x4_copy(out, *source->world_po);
  if (out.m[1][0] == 0.0f && out.m[1][1] == 1.0f && out.m[1][2] == 0.0f) return out;
  // Stood upright: the forward axis flattened onto the ground, or the world's
  // z axis when it points almost straight up.
  vector3d forward(0.0f, 0.0f, 1.0f);
  if (!(out.m[2][1] > 0.99f)) {
    forward = vector3d(out.m[2][0], 0.0f, out.m[2][2]);
    forward.normalize();
  }
  // right = (0, 1, 0) x forward.
  const vector3d right(forward.z, 0.0f, -forward.x);
  out.m[0][0] = right.x;
  out.m[0][1] = right.y;
  out.m[0][2] = right.z;
  out.m[0][3] = 0.0f;
  out.m[1][0] = 0.0f;
  out.m[1][1] = 1.0f;
  out.m[1][2] = 0.0f;
  out.m[1][3] = 0.0f;
  out.m[2][0] = forward.x;
  out.m[2][1] = forward.y;
  out.m[2][2] = forward.z;
  out.m[2][3] = 0.0f;
  return matrix4x4_orthonormalize(out);
}

void world_bounds(vector3d& min_out, vector3d& max_out) {
  min_out = vector3d(region_unknown_position, region_unknown_position, region_unknown_position);
  max_out = vector3d(-region_unknown_position, -region_unknown_position, -region_unknown_position);
  region_table* table = g_world != nullptr ? g_world->regions : nullptr;
  if (table == nullptr) return;
  for (region* r : table->regions) {
    if (r == nullptr) continue;
    vector3d lo;
    vector3d hi;
    leaf_node_get_world_aabb(r->box, lo, hi);
    min_out = vector3d(std::fmin(min_out.x, lo.x), std::fmin(min_out.y, lo.y), std::fmin(min_out.z, lo.z));
    max_out = vector3d(std::fmax(max_out.x, hi.x), std::fmax(max_out.y, hi.y), std::fmax(max_out.z, hi.z));
  }
}

// ---- scene animations ----

scene_anim* world::add_scene_anim(const mString& name) {
  auto found = scene_anims_by_name.find(name);
  if (found != scene_anims_by_name.end()) return found->second;
  scene_anim* animation = new scene_anim(name);
  animation->load();
  scene_anims_by_name[name] = animation;
  return animation;
}

int32_t world::play_scene_anim(const mString& name, int32_t mode, float blend) {
  auto found = scene_anims_by_name.find(name);
  if (found == scene_anims_by_name.end()) return -1;
  return static_cast<int32_t>(start_scene_anim(found->second, mode, blend));
}

uint32_t world::start_scene_anim(scene_anim* animation, int32_t mode, float blend) {
  if (!animation->is_playing()) {
    if (hero != nullptr) {
      generic_interface* player = entity_get_interface(hero, interface_type_player);
      if (player != nullptr) player_interface_scene_anim_reset(player);
    }
    saved_time_dilation = clock.dilation;
    clock.dilation = 1.0f;
    ++scene_anim_counter;
    animation->start(scene_anim_counter, mode, blend);
    scene_anims_by_id[scene_anim_counter] = animation;
  }
  return scene_anim_counter;
}

void world::stop_scene_anim(uint32_t id, bool stop_first) {
  auto found = scene_anims_by_id.find(id);
  if (found == scene_anims_by_id.end()) return;
  if (stop_first) found->second->stop();
  found->second->finished = 1;
  if (stop_first) advance_scene_anims(0.0f);
}

void world::advance_scene_anims(float dt) {
  for (auto it = scene_anims_by_name.begin(); it != scene_anims_by_name.end();) {
    scene_anim* animation = it->second;
    // Step on before the animation can go, so the walk stays valid.
    ++it;
    float step = dt;
    // While a cut scene's sound plays, the animation follows the cut
    // scene's clock rather than the frame time.
    if (sound_cut_scene_playing && g_cut_scene_player != nullptr && g_cut_scene_player->is_clock_usable()) {
      float length = animation->length;
      float t = g_cut_scene_player->clock_time();
      if (t < 0.0f) t = 0.0f;
      if (t > length) t = length;
      step = t - animation->current_time();
    }
    animation->advance(step);
    if (!animation->finished) continue;
    auto by_id = scene_anims_by_id.find(animation->id);
    if (by_id == scene_anims_by_id.end() || by_id->second != animation) continue;
    scene_anims_by_id.erase(by_id);
    scene_anims_by_name.erase(animation->name);
    delete animation;
    clock.dilation = saved_time_dilation;
  }
}

// ---- delayed destruction ----

void world::destroy_later(entity* e, float seconds) { entity_list.destroy_later(e, seconds); }

void world::advance_delayed_destroys(float dt) {
  recursive_lock_guard guard(&entity_list.lock);
  std::vector<delayed_entity_destroy>& delayed = entity_list.delayed;
  for (size_t i = 0; i < delayed.size();) {
    delayed_entity_destroy& entry = delayed[i];
    if (entry.seconds > 0.0f) {
      entry.seconds -= static_cast<float>(static_cast<double>(dt) * entity_time_factor(entry.target, clock));
    }
    if (entry.seconds > 0.0f) {
      ++i;
      continue;
    }
    entity_base* target = entry.target;
    target->set_visible(false, false);
    // Still on screen this frame: look again next frame.
    if (target->is_entity() && static_cast<entity*>(target)->is_visible_now()) {
      ++i;
      continue;
    }
    // The destroy takes it out of the delayed list.
    world_destroy_entity(&entity_list, target);
  }
}

void script_context_capture(script_context_record& record) {
  record.executable = script_manager_current_executable();
  record.word = script_executable_fourth_word(record.executable);
  script_context_set(record.executable, record.word);
}
