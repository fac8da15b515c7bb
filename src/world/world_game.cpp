#include "world/world_game.h"

#include <string>

#include "core/base/stub_log.h"
#include "core/locks/recursive_lock.h"
#include "core/strings/string_hash.h"
#include "entity/actor/actor_services.h"
#include "entity/events/event_registry.h"
#include "entity/handles/entity_handle.h"
#include "entity/handles/entity_id.h"
#include "entity/model/services/game_state.h"
#include "entity/interface_tables/entity_interface_table.h"
#include "entity/kinds/door.h"
#include "interfaces/sound/sound_interface.h"
#include "script/calls/script_calls.h"
#include "script/calls/script_thread_spawn.h"
#include "script/script_controller.h"
#include "script/vm/interpreter/script_stack.h"
#include "world/objects/triggers/trigger.h"
#include "world/weapons/frame/door_play.h"
#include "entity/actor/actor.h"
#include "entity/model/entity_base.h"
#include "physics/collision/queries/line_info.h"
#include "physics/game/candidates/convex_tests.h"
#include "resources/packs/partitions/resource_pack_slot.h"
#include "resources/packs/partitions/resource_partition.h"
#include "resources/packs/resource_context.h"
#include "world/support/anchor_markers.h"
#include "world/zombies/zombie_crowd.h"

namespace {

// An entity's axis 2 (the third row of its world transform).
bool axis2_of(const entity_base* e, vector3d* axis2) {
  if (e == nullptr || e->world_po == nullptr) return false;
  *axis2 = vector3d(e->world_po->m[2][0], e->world_po->m[2][1], e->world_po->m[2][2]);
  return true;
}

// Whether pool creation pushed the zombies' pack context (popped at its end).
bool pool_context_pushed = false;

bool real_line_check(const vector3d& s, const vector3d& e, const local_collision::entfilter_base* entity_filter,
                     const local_collision::static_colgeom_filter_base* static_filter, vector3d& point,
                     vector3d& normal) {
  line_info line(s, e);
  if (!line.check_collision(entity_filter, static_filter)) return false;
  point = line.hit_position;
  normal = line.hit_normal;
  return true;
}

bool real_hero_test(const vector3d& s, const vector3d& e, entity_base* hero, vector3d& point, vector3d& normal) {
  if (hero == nullptr || hero->world_po == nullptr) return false;
  matrix4x4 transform = *hero->world_po;
  return colgeom_segment_test(s, e, hero, transform, point, normal);
}


// The effect caches find in the current pack context and make their
// entities in the game world's list.
void* default_find_resource(resource_key key, void** slot) {
  resource_pack_slot* found_in = nullptr;
  void* found = resource_find(key, nullptr, &found_in);
  *slot = found_in;
  return found;
}

entity_base* default_create_entity(uint32_t type_hash, const uint32_t* id) {
  world_entity_list* list = g_game_state.world_entities;
  if (list == nullptr) return nullptr;
  return world_create_entity_with_id(list, type_hash, id, 0);
}

// Without the game: no district notices, no scripted ped set-up, no paused
// crowd and no characters beside the hero; where the world answers itself
// (the crowd's camera, hero and pack locks, the packs' entity contexts, the
// anchor markers, the beams' checks) the defaults are its answers.
constexpr world_game_services defaults = [] {
  world_game_services s = answering_nothing<world_game_services>();
  // The zombie crowd's.
  s.camera = [](vector3d* position, vector3d* axis2) {
    entity_base* camera = game_current_camera();
    if (camera == nullptr || !axis2_of(camera, axis2)) return false;
    camera->get_abs_position(*position);
    return true;
  };
  s.hero_axis2 = [](vector3d* axis2) { return axis2_of(game_hero(), axis2); };
  // The pool fills under the pack system's locks, in the zombies' pack
  // context when that partition has a slot (else the current one stays).
  s.begin_pool_creation = [] {
    recursive_lock_enter(&resource_system_lock);
    recursive_lock_enter(&resource_context_lock);
    worldly_pack_slot* slot = resource_partition_first_slot(zombie_partition);
    pool_context_pushed = slot != nullptr;
    if (pool_context_pushed) resource_context_push(slot);
  };
  s.end_pool_creation = [] {
    if (pool_context_pushed) resource_context_pop();
    pool_context_pushed = false;
    recursive_lock_release(&resource_context_lock);
    recursive_lock_release(&resource_system_lock);
  };
  // The trigger manager's.
  s.gather = [](entity_base**, uint32_t) -> uint32_t { return 0; };
  s.previous_position = [](entity_base*, vector3d*) { return false; };
  // The actor keeps the context it was loaded in (null on the heap).
  s.actor_context = [](entity_base* a) -> resource_pack_slot* {
    return a != nullptr && a->is_actor() ? static_cast<actor*>(a)->pack_slot : nullptr;
  };
  s.add_anchor = anchor_marker_create;
  s.remove_anchor = anchor_marker_destroy;
  s.line_check = real_line_check;
  s.hero_test = real_hero_test;
  s.light_value = [] { return 0.0f; };
  // The weapons': the damage job's record their calls in the call log and
  // answer nothing; the blast's find no AI.
  s.pristine_entity_callback = [](entity_base*, entity_base*) { stub_call("damage_job::pristine_entity_callback"); };
  s.apply_force = [](entity_base*, int32_t mode, const vector3d& push, float scale, void*) {
    stub_call("damage_job::apply_force", std::to_string(mode) + " " + stub_arg(push.x) + " " + stub_arg(push.y) + " " +
                                             stub_arg(push.z) + " " + stub_arg(scale));
    return true;  // nothing to make room for
  };
  s.vehicle_damage_all_parts = [](entity_base*) { stub_call("damage_job::vehicle_damage_all_parts"); };
  s.stop_all_sounds = [](entity_base*) { stub_call("damage_job::stop_all_sounds"); };
  s.has_ai = [](entity_base*) { return false; };
  s.team_likes = [](entity_base*, entity_base*) { return false; };
  s.incoming_attack = [](entity_base*, entity_base*, entity_base*, thrown_weapon_interface*, bool) {};
  s.find_resource = &default_find_resource;
  s.create_entity = &default_create_entity;
  // The doors'.
  s.raise_event = [](uint32_t e, uint32_t recipient) {
    if (event_registry_ready()) raise_event(e, recipient);
  };
  s.post_sound = [](door* d, const char* name) {
    if (!interface_table_has_sound(d)) return;
    auto* sound = static_cast<sound_interface*>(entity_get_interface(d, interface_type_sound));
    if (sound != nullptr) sound->post_event(compute_string_hash(name), false);
  };
  // The callback runs on the door's own script instance. A door whose
  // script lacks it (or that has none) skips the step: its state still says
  // opening or closing, and only door_animation_completed moves it on.
  s.start_script = [](door* d, const char* callback, uint32_t entity_handle) {
    script_instance* own = script_hero().entity_script_instance(d);
    const int32_t index = script_instance_find_function(compute_string_hash(callback), own);
    vm_thread* thread = script_thread_spawn_for_entity(index, own, d);
    if (thread == nullptr) return;
    script_thread_push_word(thread, entity_handle);
    script_thread_run_now(thread);
  };
  s.hero_handle = []() -> uint32_t { return 0; };
  s.resolves = [](uint32_t h) { return h != 0 && entity_from_handle(h) != nullptr; };
  s.find_triggers = [](door* d, uint32_t& enter, uint32_t& exit) { return d->find_triggers(enter, exit); };
  s.view_trigger = [](uint32_t h) {
    door_trigger_view v;
    if (trigger* t = door_trigger_of(h)) {
      v.occupied = t->has_flag(trigger::flag_occupied);
      v.occupants = t->has_flag(trigger::flags_keep_occupants) ? t->occupants : nullptr;
      v.last_entity = t->last_entity;
    }
    return v;
  };
  // The point test at the hero's position (through the hero hook, so a
  // world that names its hero answers here too).
  s.trigger_contains_hero = [](uint32_t h) {
    trigger* t = door_trigger_of(h);
    entity_base* hero = entity_base_from_handle(world_game().hero_handle());
    if (t == nullptr || hero == nullptr) return false;
    vector3d at;
    hero->get_abs_position(at);
    return t->contains_point(at);
  };
  s.set_trigger_enabled = [](uint32_t h, bool on) {
    if (trigger* t = door_trigger_of(h)) t->flags = on ? (t->flags | trigger::flag_active) : (t->flags & ~trigger::flag_active);
  };
  s.set_camera_collision = [](door* d, bool on) {
    d->set_colgeom_flags(door::colgeom_door_bit, on);
    if (d->colgeom == nullptr) return;
    uint32_t w = actor_physics().flag_word(d->colgeom);
    actor_physics().set_flag_word(d->colgeom, on ? (w | door::colgeom_door_bit) : (w & ~door::colgeom_door_bit));
  };
  return s;
}();

}  // namespace

constinit service_table<world_game_services> world_game{defaults};
