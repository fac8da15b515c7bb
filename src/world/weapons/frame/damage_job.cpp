/*
 * Runs the damage step of a frame: it updates the damage interfaces, makes the queued destroyer
 * entities, then walks the explosion list. An explosion moves through its states by x->spawned: at
 * 0 its entity is made, pushed and its blast dealt; on later frames hold_time and then
 * fade_remaining run down until the explosion reports itself finished. Destroyers and explosions
 * share the helpers that make an entity, place it and carry settings over from the original.
 * Entities are held by handle and resolved again on each call, because one may be destroyed
 * between frames.
 */
#include "world/weapons/frame/damage_job.h"

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

#include "interfaces/base/quest_event_sink.h"
#include "core/base/stub_log.h"
#include "core/strings/string_hash.h"
#include "entity/actor/actor.h"
#include "entity/conglomerate/conglomerate.h"
#include "entity/scene_entity_container.h"
#include "entity/frame/moved_entity_list.h"
#include "entity/handles/entity_handle.h"
#include "entity/handles/entity_id.h"
#include "entity/interface_tables/entity_interface_table.h"
#include "entity/model/entity.h"
#include "entity/model/services/game_state.h"
#include "interfaces/damage/damage_frame.h"
#include "interfaces/damage/damage_interface.h"
#include "interfaces/damage/damage_interface_calls.h"
#include "interfaces/damage/damage_queries.h"
#include "interfaces/damage/damage_services.h"
#include "interfaces/physical/physical_interface.h"
#include "interfaces/script_data_interface.h"
#include "interfaces/time_interface.h"
#include "physics/game/phys_records.h"
#include "physics/game/physics_world.h"
#include "resources/packs/resource_context.h"

namespace {

// Creation flags of destroyers and explosion entities.
constexpr uint32_t made_entity_flags = 0x2000;
// The owner's second flag word: it has a physics body.
constexpr uint32_t flags2_has_body = 0x100;
// Blast victims: damageable actors and conglomerates, the living only.
constexpr uint32_t blast_query_flags = 0x113;
// The quest manager's game event of an exploded vehicle.
constexpr int32_t game_event_vehicle_exploded = 5;

// Null for handle 0, for a handle whose object is gone, and for an object that is not an
// entity_base, so the downcast happens only after the type check.
entity_base* resolve(uint32_t handle) {
  if (handle == 0) return nullptr;
  keld_base* k = entity_from_handle(handle);
  return k != nullptr && k->is_entity_base() ? static_cast<entity_base*>(k) : nullptr;
}

// Falls back to the identity, so something made without an original, or from one without a
// transform, lands at the world origin.
matrix4x4 transform_of(const entity_base* e) {
  if (e != nullptr && e->world_po != nullptr) return *e->world_po;
  matrix4x4 m;
  m.set_identity();
  return m;
}

// An entity made from a template at the original's place: inside the
// original's pack first when it is an actor.
entity_base* make_from_template(uint32_t template_name, const char* word, entity_base* original) {
  uint32_t id = 0;
  make_unique_entity_id(&id, word);
  const matrix4x4 po = transform_of(original);
  world_entity_list* list = g_game_state.world_entities;
  resource_pack_slot* slot =
      original != nullptr && original->is_actor() ? static_cast<actor*>(original)->pack_slot : nullptr;
  // The scope must stay alive across the create call, which is why that call is repeated inside
  // the block. Without a slot the entity is made in whatever resource context is current.
  if (slot != nullptr) {
    resource_context_scope scope(slot);
    return world_create_entity(list, template_name, &id, &po, made_entity_flags, nullptr, 0, 0);
  }
  return world_create_entity(list, template_name, &id, &po, made_entity_flags, nullptr, 0, 0);
}

// What a made entity takes over from the entity it stands in for.
void take_over_from(entity_base* made, entity_base* original) {
  if (original == nullptr) return;
  made->set_distance_clip(original->get_distance_clip(), 0);
  if (made->is_actor()) world_game().pristine_entity_callback(made, original);
}

void show_at(entity_base* e, const matrix4x4& po) {
  e->set_abs_po(po);
  if (e->is_entity()) static_cast<entity*>(e)->set_render_alpha(1.0f);
  e->set_visible(true, false);
}

// The walk scope covers the whole pass. Entries are taken by index with the size read again each
// turn, so one appended while an entity is being made is still reached.
void make_destroyers() {
  damage_list_walk_scope walk;
  std::vector<damage_interface*>* queue = damage_interface_destroyer_queue();
  if (queue == nullptr) return;
  for (size_t i = 0; i < queue->size(); ++i) {
    damage_interface* d = (*queue)[i];
    if (d == nullptr || d->destroy == nullptr) continue;
    entity_base* original = d->owner;
    entity_base* made = make_from_template(d->destroy->second.name, "destroyer", original);
    if (made == nullptr) continue;
    show_at(made, transform_of(original));
    take_over_from(made, original);
    entity_mark_moved(made->handle);
    // Written only on success; a failed creation leaves the old value in the destroy record.
    d->destroy->spawned = made->handle;
  }
  // Entries that were skipped or could not be made go too, so nothing is retried next frame.
  queue->clear();
}


// Victims whose script data names the hit-reaction group "heroic" take the
// explosion's heroic reaction.
bool is_heroic(entity_base* victim) {
  // Missing script data, a missing key or a null string all mean the ordinary reaction.
  script_data_interface* data = entity_script_data(victim);
  if (data == nullptr) return false;
  const char* group = "";
  if (!data->get_string(string_hash("hit_react_group"), group, 0) || group == nullptr) return false;
  static const string_hash heroic("heroic");
  return string_hash(group) == heroic;
}

// The first rigid body of the source's physics record, when it has a body.
void* first_body_of(entity_base* source) {
  // Null when any link is missing; the explosion is then still pushed, with a null body argument.
  if (source == nullptr || (source->flags2 & flags2_has_body) == 0) return nullptr;
  phys_entity_record* record = phys_entity_map_find(source);
  return record != nullptr && record->first != nullptr ? static_cast<void*>(record->first->body) : nullptr;
}

}  // namespace

void damage_frame_advance(float dt) {
  damage_interface_frame_advance(dt);
  // Comes after the interface updates, so a destroyer queued by them is made in this same call.
  make_destroyers();
  explosion_list_advance(dt, explosion_frame_advance);
}

// Keeps the direction and shortens only the length: (0, 0, 20) has length 20, k is 0.75 and the
// result is (0, 0, 15). A zero push returns early, so the division never sees a length of 0.
vector3d explosion_capped_push(const vector3d& push) {
  const float length = std::sqrt(push.x * push.x + push.y * push.y + push.z * push.z);
  if (length <= explosion_push_cap) return push;
  const float k = explosion_push_cap / length;
  return vector3d(push.x * k, push.y * k, push.z * k);
}

bool explosion_frame_advance(explosion* x, float dt) {
  entity_base* source = resolve(x->source);
  entity_base* made = resolve(x->spawned);
  x->age += dt;
  if (made != nullptr) {
    vector3d at;
    made->get_abs_position(at);
    // Tested before the hold and fade, so leaving the range ends the explosion however much time
    // it has left.
    if (is_outside_camera_range(at, x->keep_radius, x->cull_radius)) return true;
    // Hold and fade run at the made entity's own time rate, while age above counts plain dt.
    const float step = dt * entity_time_frame_delta(made);
    if (x->hold_time > 0.0f) {
      // Time beyond the hold is not carried into the fade: with 0.125 left and a step of 0.25, the
      // hold becomes 0 and the fade starts whole on the next frame.
      x->hold_time = std::max(0.0f, x->hold_time - step);
      return false;
    }
    x->fade_remaining = std::max(0.0f, x->fade_remaining - step);
    if (made->is_actor()) {
      if ((made->flags & entity_base::flag_in_limbo) != 0 || made->get_primary_region() == nullptr) return true;
      // The remaining share of the fade: with a fade time of 0.5 the inverse is 2, so 0.25 left
      // gives an alpha of 0.5.
      static_cast<actor*>(made)->set_render_alpha(x->inverse_fade_time * x->fade_remaining);
    }
    return x->fade_remaining <= 0.0f;
  }
  if (x->spawned != 0) return true;  // made once, and gone since

  made = make_from_template(x->template_key.name, "explosion", source);
  if (made == nullptr) return true;
  const matrix4x4 po = transform_of(source);
  {
    // Collisions and prop physics are switched off before show_at places the entity and makes it
    // visible, all under one hold of the physical registry lock.
    recursive_lock_guard physical(&physical_interface_registry_lock());
    if (made->is_conglomerate())
      static_cast<conglomerate*>(made)->enable_collisions_with_members(false);
    else
      made->enable_collisions(0, 1);
    made->flags2 &= ~(1u << 11);  // no automatic prop physics
    show_at(made, po);
  }
  take_over_from(made, source);
  entity_mark_moved(made->handle);
  void* body = first_body_of(source);
  // With the physics records all taken, the oldest other explosions give
  // theirs up one by one; with none left to give, this one goes unpushed.
  const int32_t mode = x->all_bodies != 0 ? 15 : 3;
  while (!world_game().apply_force(made, mode, explosion_capped_push(x->push), x->push_scale, body) &&
         explosion_list_drop_oldest()) {
  }
  // Must be stored before the blast call, which finds the entity through this handle. It also
  // keeps the next frame from making a second one.
  x->spawned = made->handle;
  explosion_apply_blast_damage(x);
  if (source != nullptr) {
    if (source->is_vehicle())
      quest_event_sink().quest_game_event_about(game_event_vehicle_exploded, source);
    if (interface_table_has(source, interface_type_sound)) world_game().stop_all_sounds(source);
  }
  // Not finished yet: even with hold and fade both 0, the explosion lasts until the next frame.
  return false;
}

void explosion_apply_blast_damage(explosion* x) {
  entity_base* made = resolve(x->spawned);
  if (made == nullptr || x->blast_damage <= 0.0f || x->blast_radius <= 0.0f) return;
  damage_lock_scope lock;
  vector3d at;
  made->get_abs_position(at);
  // A copy: a victim's death can run callbacks that query again.
  damage_radius_query(at, x->blast_radius, blast_query_flags);
  const std::vector<damage_interface*> victims = damage_victim_list();
  entity_base* source = resolve(x->source);
  entity_base* instigator = resolve(x->instigator);
  // The fraction is cut off, so a blast_damage of 12.9 deals 12.
  const int32_t damage = static_cast<int32_t>(x->blast_damage);
  for (damage_interface* d : victims) {
    entity_base* v = d->owner;
    if (v == nullptr) continue;
    vector3d to;
    v->get_abs_position(to);
    vector3d dir(to.x - at.x, to.y - at.y, to.z - at.z);
    const float length = std::sqrt(dir.x * dir.x + dir.y * dir.y + dir.z * dir.z);
    // A victim at the very centre is thrown straight up.
    dir = length > 0.0f ? vector3d(dir.x / length, dir.y / length, dir.z / length) : vector3d(0.0f, 1.0f, 0.0f);
    // The unit direction scaled to length 10: a victim offset by (3, 0, 4) has length 5, direction
    // (0.6, 0, 0.8) and push (6, 0, 8).
    const vector3d push(dir.x * 10.0f, dir.y * 10.0f, dir.z * 10.0f);
    // Stands ahead of the skip below, so the parts of a vehicle that is itself the instigator are
    // damaged too.
    if (v->is_vehicle()) world_game().vehicle_damage_all_parts(v);
    if (v == made || (instigator != nullptr && v == instigator)) continue;
    // One block serves as both reaction arguments of the damage call; only the first number of its
    // two entries carries the strength.
    quat3_record block;
    if (is_heroic(v)) {
      block.word = x->heroic_reaction_kind;
      block.entries[0][0] = x->heroic_reaction_strength;
      block.entries[0][1] = block.entries[0][2] = block.entries[0][3] = 0.0f;
      block.entries[1][0] = x->heroic_reaction_strength;
      block.entries[1][1] = block.entries[1][2] = block.entries[1][3] = 0.0f;
    } else {
      block.word = x->reaction_kind;
      block.entries[0][0] = x->reaction_strength;
      block.entries[0][1] = block.entries[0][2] = block.entries[0][3] = 0.0f;
      block.entries[1][0] = x->reaction_strength;
      block.entries[1][1] = block.entries[1][2] = block.entries[1][3] = 0.0f;
    }
    // With a live instigator the damage is applied in its name; otherwise the victim receives it
    // from the source, which may itself be null by now.
    if (instigator != nullptr)
      d->apply_damage(instigator, nullptr, damage, 8, 3, &block, &block, at, dir, 0, string_hash(), push, 10, 0,
                      nullptr, 0);
    else
      d->receive_damage(source, nullptr, damage, 0.0f, 8, 3, &block, &block, at, dir, 0, string_hash(), push, 10, 0,
                        nullptr, 0);
  }
}
