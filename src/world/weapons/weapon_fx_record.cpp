#include "world/weapons/weapon_fx_record.h"

#include <cassert>
#include <cstring>
#include <string>
#include <vector>

#include "core/jobs/job_queue.h"
#include "core/math/matrix4x4.h"
#include "core/math/transform_routines.h"
#include "core/strings/string_hash.h"
#include "entity/scene_entity_container.h"
#include "entity/handles/entity_id.h"
#include "entity/interface_tables/entity_interface_table.h"
#include "entity/model/entity.h"
#include "entity/model/measures/distance_clip_range.h"
#include "entity/model/services/game_state.h"
#include "interfaces/sound/sound_interface.h"
#include "script/calls/script_thread_spawn.h"
#include "script/executable/script_signature.h"
#include "world/weapons/fx_cache.h"
#include "world/weapons/weapon_interface.h"

namespace {

// A looping prop asked for inside a job, made later on the game's thread.
// Entities are named by handle, so one gone meanwhile counts as none.
struct pending_prop {
  weapon_fx_record* record;
  matrix4x4 placement;
  uint32_t parent;
  uint32_t owner;
  float visibility_distance;
};

struct pending_queue {
  recursive_lock lock;
  std::vector<pending_prop>* props;
  // The record whose prop the drain is making now; a stop of that record
  // while the drain waits for its lock clears it.
  weapon_fx_record* in_flight;
};
pending_queue g_pending{};

void queue_prop(const pending_prop& p) {
  recursive_lock_guard hold(&g_pending.lock);
  if (g_pending.props == nullptr) g_pending.props = new std::vector<pending_prop>();
  g_pending.props->push_back(p);
}

// Called under the record's lock: what it asked for is no longer wanted.
void cancel_props_of(const weapon_fx_record* record) {
  recursive_lock_guard hold(&g_pending.lock);
  if (g_pending.in_flight == record) g_pending.in_flight = nullptr;
  if (g_pending.props == nullptr) return;
  std::vector<pending_prop>& v = *g_pending.props;
  for (size_t i = 0; i < v.size();)
    if (v[i].record == record)
      v.erase(v.begin() + static_cast<std::ptrdiff_t>(i));
    else
      ++i;
  if (v.empty()) {
    delete g_pending.props;
    g_pending.props = nullptr;
  }
}

bool has_sound_interface(const entity_base* e) {
  return e != nullptr && entity_get_interface(e, interface_type_sound) != nullptr;
}

void post_sound(uint32_t handle, uint32_t event) {
  entity_base* e = entity_base_from_handle(handle);
  if (e == nullptr) return;
  if (auto* sound = static_cast<sound_interface*>(entity_get_interface(e, interface_type_sound)))
    sound->post_event(event, false);
}

// Relative to the parent by the offset alone, or facing the direction at
// the position (then taken into the parent's frame when there is one).
matrix4x4 placement_of(const vector3d& position, const vector3d& direction, entity_base* parent,
                       const vector3d& offset, bool use_offset) {
  matrix4x4 m;
  m.set_identity();
  if (parent != nullptr && use_offset) {
    m.m[3][0] = offset.x;
    m.m[3][1] = offset.y;
    m.m[3][2] = offset.z;
    return m;
  }
  matrix4x4_look_at(m, direction);
  m.m[3][0] = position.x;
  m.m[3][1] = position.y;
  m.m[3][2] = position.z;
  if (parent != nullptr && parent->world_po != nullptr) transform_relative_to(m, m, *parent->world_po);
  return m;
}

// A looping play's prop from the record's template, with an id of the
// family "fx_cache". TODO(entity): made inside the owner's resource context
// when the owner is an actor; which pack an entity came from is not kept
// and not known, so the prop is made in the current context.
uint32_t create_prop(const weapon_fx_record& r, const matrix4x4& m) {
  world_entity_list* list = g_game_state.world_entities;
  if (list == nullptr) return 0;
  const uint32_t id = fx_cache_next_entity_id();
  entity_base* e = world_create_entity(list, r.effect_template.name, &id, &m, 1, nullptr, 0, 0);
  return e != nullptr ? e->handle : 0;
}

// The prop placed and shown, with the record's Ise effect on it; without a
// prop the effect starts on the parent, or the owner. A one-shot play keeps
// neither the prop nor the effect's handle.
void show(weapon_fx_record& r, bool looping, uint32_t prop, const matrix4x4& m, entity_base* parent,
          entity_base* owner, float visibility_distance) {
  const string_hash effect(r.ise_effect);
  if (entity_base* e = entity_base_from_handle(prop)) {
    r.effect_entity = prop;
    e->set_rel_po(m);
    if (parent != nullptr) e->set_parent(parent);
    e->set_flag_13(true);
    // TODO(entity): the recursive member operation with 0.0; which operation
    // that is, is not known (plain entities and actors, the only props so
    // far, have no members).
    if (e->is_entity()) static_cast<entity*>(e)->request_region_update();
    // Off and on again: its visuals restart.
    e->set_visible(false, false);
    e->set_visible(true, false);
    e->refresh_region_entries(nullptr);
    if (visibility_distance > 0.0f) entity_set_distance_clip_for(e, visibility_distance, 0);
    if (r.ise_effect != 0) {
      matrix4x4 at_prop;
      at_prop.set_identity();
      const uint32_t id = e->add_ise_effect(effect, &at_prop, string_hash(), string_hash(), looping, false, false);
      if (looping) r.ise_handle = id;
    }
    if (!looping) r.effect_entity = 0;
    return;
  }
  if (r.ise_effect == 0) return;
  entity_base* target = parent != nullptr ? parent : owner;
  if (target == nullptr) return;
  const uint32_t id = target->add_ise_effect(effect, &m, string_hash(), string_hash(), looping, false, false);
  if (looping) r.ise_handle = id;
}

// The record's script function on an actor owner, or its weapon's holder
// when the owner has no such function; as a global function otherwise.
void call_script(const weapon_fx_record& r, const vector3d& position, const vector3d& direction,
                 entity_base* owner, entity_base* other) {
  const char* name = r.script_function.c_str();
  if (owner == nullptr || !owner->is_actor()) {
    weapon_script_call(name, position, direction, other, owner, nullptr);
    return;
  }
  if (weapon_script_call(name, position, direction, other, owner, owner)) return;
  auto* weapon = static_cast<weapon_interface*>(entity_get_interface(owner, interface_type_weapon));
  if (weapon == nullptr) return;
  if (entity_base* holder = entity_base_from_handle(weapon->holder))
    weapon_script_call(name, position, direction, other, owner, holder);
}

}  // namespace

bool weapon_script_call(const char* name, const vector3d& a, const vector3d& b, entity_base* c, entity_base* d,
                        entity_base* on) {
  const std::string signature = std::string(name) + "(vector3d,vector3d,entity,entity)";
  const uint32_t hash = compute_string_hash(signature.c_str());
  const uint32_t c_handle = c != nullptr ? c->handle : 0;
  const uint32_t d_handle = d != nullptr ? d->handle : 0;
  const script_argument_record a1{script_argument_vector3d, &a, 0};
  const script_argument_record a2{script_argument_vector3d, &b, 0};
  const script_argument_record a3{script_argument_entity, &c_handle, 0};
  const script_argument_record a4{script_argument_entity, &d_handle, 0};
  const script_argument_record* const records[script_call_argument_limit] = {&a1, &a2, &a3, &a4};
  return call_script_function_with_vectors(on, hash, records);
}

weapon_fx_record::weapon_fx_record()
    : effect_template(),
      cache_key(),
      sound_event(0), stop_sound_event(0), ise_effect(0), sound_entity(0), cache(nullptr), effect_entity(0),
      ise_handle(0), sound_interval(0), sound_counter(0), word_60(0), lock{} {}

weapon_fx_record::~weapon_fx_record() { release(); }

void weapon_fx_record::unmash(mash_info& info, void* owner, uint32_t section) {
  script_function.unmash(info, owner, section);
}

void weapon_fx_record::post_unmash() {
  std::memset(&lock, 0, sizeof lock);
  cache = fx_cache_find_or_load(cache_key);
  sound_entity = 0;
  sound_counter = 0;
  effect_entity = 0;
  ise_handle = 0;
}

void weapon_fx_record::play(bool looping, const vector3d& position, const vector3d& direction, entity_base* owner,
                            entity_base* other, entity_base* parent, const vector3d& offset, bool use_offset,
                            bool play_sound, entity_base* sound_source, float visibility_distance) {
  recursive_lock_guard hold(&lock);
  stop();
  const bool prop_source = looping ? effect_template.name != 0 : cache != nullptr;
  if (prop_source || ise_effect != 0) {
    const matrix4x4 m = placement_of(position, direction, parent, offset, use_offset);
    if (looping && prop_source && jq_in_job_callback()) {
      // Entities are created on the game's thread only.
      queue_prop({this, m, parent != nullptr ? parent->handle : 0u, owner != nullptr ? owner->handle : 0u,
                  visibility_distance});
    } else {
      uint32_t prop = 0;
      if (!looping && cache != nullptr)
        prop = cache->take_entry();
      else if (looping && prop_source)
        prop = create_prop(*this, m);
      show(*this, looping, prop, m, parent, owner, visibility_distance);
    }
  }
  if (!script_function.empty()) call_script(*this, position, direction, owner, other);
  if (sound_event != 0 && play_sound && sound_counter == 0) {
    if (has_sound_interface(sound_source))
      sound_entity = sound_source->handle;
    else if (has_sound_interface(owner))
      sound_entity = owner->handle;
    post_sound(sound_entity, sound_event);
  }
  if (++sound_counter > sound_interval) sound_counter = 0;
}

void weapon_fx_record::stop() {
  recursive_lock_guard hold(&lock);
  cancel_props_of(this);
  if (stop_sound_event != 0) post_sound(sound_entity, stop_sound_event);
  if (entity_base* e = entity_base_from_handle(effect_entity)) {
    if (world_entity_list* list = g_game_state.world_entities) list->destroy_later(e, 0.0f);
    effect_entity = 0;
  }
}

void weapon_fx_record::release() {
  recursive_lock_guard hold(&lock);
  cancel_props_of(this);
  fx_cache_drop_reference(cache);
  cache = nullptr;
  if (entity_base* e = entity_base_from_handle(effect_entity)) scene_entity_world().destroy_entity(e);
  effect_entity = 0;
}

void weapon_fx_records_create_pending() {
  assert(!jq_on_worker_thread());
  for (;;) {
    pending_prop p;
    {
      recursive_lock_guard hold(&g_pending.lock);
      if (g_pending.props == nullptr) return;
      p = g_pending.props->front();
      g_pending.props->erase(g_pending.props->begin());
      if (g_pending.props->empty()) {
        delete g_pending.props;
        g_pending.props = nullptr;
      }
      g_pending.in_flight = p.record;
    }
    // The record's lock first, as play and stop take them; a stop that got
    // in meanwhile has cleared the mark.
    recursive_lock_guard record(&p.record->lock);
    {
      recursive_lock_guard hold(&g_pending.lock);
      const bool wanted = g_pending.in_flight == p.record;
      g_pending.in_flight = nullptr;
      if (!wanted) continue;
    }
    const uint32_t prop = create_prop(*p.record, p.placement);
    show(*p.record, true, prop, p.placement, entity_base_from_handle(p.parent), entity_base_from_handle(p.owner),
         p.visibility_distance);
  }
}

uint32_t weapon_fx_records_pending_count() {
  recursive_lock_guard hold(&g_pending.lock);
  return g_pending.props != nullptr ? static_cast<uint32_t>(g_pending.props->size()) : 0u;
}
