/*
 * Runs the per-frame upkeep of damage interfaces and keeps the global lists of interfaces and
 * explosions that it works on. An interface must be registered before it can be queued; the
 * dispatch then walks the pending list, drops what needs nothing and calls the job callback, which
 * scales the frame time and enters frame_advance. There the timers run down, the web effects
 * follow the web points, and a pending destroy queues the destroyer and may push an explosion,
 * with the death handling following one update later. Explosions are walked separately, through a
 * callback the caller supplies. Two walk counters tell leave and detach_explosion to null a slot
 * instead of shifting a list under its walker.
 */
#include "interfaces/damage/damage_frame.h"

#include <algorithm>
#include <atomic>
#include <cmath>

#include "core/base/stub_log.h"
#include "core/strings/string_hash.h"
#include "entity/actor/actor.h"
#include "entity/conglomerate/conglomerate.h"
#include "entity/scene_entity_container.h"
#include "entity/handles/entity_handle.h"
#include "entity/handles/entity_id.h"
#include "entity/interface_tables/entity_interface_table.h"
#include "entity/model/entity.h"
#include "entity/model/entity_base.h"
#include "interfaces/damage/damage_interface.h"
#include "interfaces/damage/damage_services.h"
#include "interfaces/effects/ise_effect_services.h"
#include "interfaces/base/interfaces_ui.h"
#include "interfaces/runtime/interface_job_types.h"
#include "interfaces/physical/physical_interface.h"
#include "interfaces/time_interface.h"
#include "entity/model/services/game_state.h"

// ---- the lists ----

namespace {

// One allocation holds the three lists, so they appear and vanish together. The entries are
// borrowed pointers: nothing here deletes an interface.
struct damage_lists {
  std::vector<damage_interface*> all;
  std::vector<damage_interface*> pending;
  std::vector<damage_interface*> destroy;
};
damage_lists* g_lists = nullptr;
int32_t g_walks = 0;  // walkers in progress (under the damage lock)

std::vector<explosion*>* g_explosions = nullptr;
int32_t g_explosion_walks = 0;               // walks of the explosion list in progress
// Compared by address in oldest_explosion_index, so that making room for a physics record cannot
// free the explosion whose callback is still running.
const explosion* g_advancing = nullptr;      // the explosion the walk is advancing
// Taken off the list for the physics, freed by the next walk or clearing.
std::vector<explosion*> g_evicted;           // under the damage lock

std::atomic<int32_t> g_stun_pause{0};
float g_frame_seconds = 0.0f;

// The owner's second flag word: it has a physics body.
constexpr uint32_t flags2_has_body = 0x100;
// Templates of entities are resources of this type.
constexpr uint32_t entity_resource_type = 92;

// The AI basic inode's flag the damage path sets on a hit.
constexpr uint32_t ai_flag_damaged = 105;
// The wake search never reaches beyond this (100 / sqrt(12)).
constexpr float wake_radius_limit = 28.8675f;

// Call with the damage lock held. Only the all list decides, because unregistering takes an
// interface out of the other two first. The walk count matters because a walker holds a reference
// into this block.
void free_lists_when_empty() {
  if (g_lists == nullptr || g_walks > 0 || !g_lists->all.empty()) return;
  delete g_lists;
  g_lists = nullptr;
}

// Removes the interface: a null slot while a walk is under way, else erased.
void leave(std::vector<damage_interface*>& list, const damage_interface* d) {
  // The dispatch purges null slots from pending only, so a reader of the destroy queue has to
  // expect null entries after a removal made during a walk.
  for (auto it = list.begin(); it != list.end();) {
    if (*it != d) {
      ++it;
    } else if (g_walks > 0) {
      *it = nullptr;
      ++it;
    } else {
      it = list.erase(it);
    }
  }
}

// The null and is_actor tests must come first, since the cast to actor is unchecked.
bool has_ai(const entity_base* e) {
  return e != nullptr && e->is_actor() && static_cast<const actor*>(e)->has_ai();
}

void collisions_off(entity_base* owner) {
  if (owner->is_conglomerate())
    static_cast<conglomerate*>(owner)->enable_collisions_with_members(false);
  else
    owner->enable_collisions(0, 1);
}

uint32_t hash_of(const char* text) { return compute_string_hash(text); }

// Name hashes for the four web levels, lightest first. The index is the same one used for
// web->effects and for the thresholds in update_webbed_effects, so the orders must stay in step.
struct webbed_names {
  uint32_t loops[4];
  uint32_t spawns[4];
  uint32_t despawns[4];
  uint32_t break_sound;
};
const webbed_names& names() {
  // Built once, on the first call, and reused afterwards. Index 0 gives "light_webbed",
  // "light_webbed_spawn" and "light_webbed_despawn".
  static const webbed_names n = [] {
    webbed_names w{};
    const char* const levels[4] = {"light", "medium", "heavy", "fully"};
    for (int i = 0; i < 4; ++i) {
      const std::string base = std::string(levels[i]) + "_webbed";
      w.loops[i] = hash_of(base.c_str());
      w.spawns[i] = hash_of((base + "_spawn").c_str());
      w.despawns[i] = hash_of((base + "_despawn").c_str());
    }
    w.break_sound = hash_of("break");
    return w;
  }();
  return n;
}

}  // namespace

// The pointer leads into the shared block, which is deleted once the last interface has left.
// Fetch it again after releasing the lock rather than keeping it.
std::vector<damage_interface*>* damage_interface_all_list() { return g_lists != nullptr ? &g_lists->all : nullptr; }
std::vector<damage_interface*>* damage_interface_pending_list() {
  return g_lists != nullptr ? &g_lists->pending : nullptr;
}
std::vector<damage_interface*>* damage_interface_destroyer_queue() {
  return g_lists != nullptr ? &g_lists->destroy : nullptr;
}

void damage_interface_register(damage_interface* d) {
  damage_lock_scope lock;
  if (g_lists == nullptr) g_lists = new damage_lists;
  // The search makes a repeated registration harmless; a second entry would have every reader of
  // the list meet the interface twice.
  if (std::find(g_lists->all.begin(), g_lists->all.end(), d) == g_lists->all.end()) g_lists->all.push_back(d);
}

void damage_interface_unregister(damage_interface* d) {
  damage_lock_scope lock;
  // Cleared even when there are no lists. If the bit stayed set, queue_update would return early
  // after a later registration and the interface would never be pending again.
  d->flags &= ~damage_interface::flag_queued_for_update;
  if (g_lists == nullptr) return;
  leave(g_lists->pending, d);
  leave(g_lists->destroy, d);
  // The all list is never walked by a job, so it shrinks at once.
  auto& all = g_lists->all;
  all.erase(std::remove(all.begin(), all.end(), d), all.end());
  // During a walk this does nothing, and the end of the walk scope frees the lists instead.
  free_lists_when_empty();
}

void damage_interface_queue_destroyer(damage_interface* d) {
  damage_lock_scope lock;
  if (g_lists == nullptr) return;
  auto& q = g_lists->destroy;
  if (std::find(q.begin(), q.end(), d) == q.end()) q.push_back(d);
}

// Holds the damage lock for the whole walk, so other threads wait. The count is for changes made
// by the walking thread itself, which can enter the lock again, for example when an update
// unregisters an interface.
damage_list_walk_scope::damage_list_walk_scope() {
  damage_lock_enter();
  ++g_walks;
}

damage_list_walk_scope::~damage_list_walk_scope() {
  // The count has to fall before the free check, which refuses while a walk is counted, and both
  // must happen before the lock is released.
  --g_walks;
  free_lists_when_empty();
  damage_lock_leave();
}

void damage_interface::queue_update() {
  damage_lock_scope lock;
  // Every interface is registered from its reset on; one without the lists
  // (never reset) has nowhere to wait.
  if (g_lists == nullptr || (flags & flag_queued_for_update) != 0) return;
  // The bit stands in for a search of the pending list, so whoever removes an entry must also
  // clear it.
  flags |= flag_queued_for_update;
  g_lists->pending.push_back(this);
}

// ---- the stun pause counter ----

void stun_pause_push() { g_stun_pause.fetch_add(1); }

void stun_pause_pop() {
  int32_t n = g_stun_pause.load();
  // A failed exchange reloads n and the loop tests it again. If two threads pop at 1, one stores 0
  // and the other then sees 0 and stops, so an unmatched pop cannot take the count negative.
  while (n > 0 && !g_stun_pause.compare_exchange_weak(n, n - 1)) {
  }
}

int32_t stun_pause_count() { return g_stun_pause.load(); }

// ---- the camera range ----

bool is_outside_camera_range(const vector3d& point, float keep_radius, float cull_radius) {
  keld_base* camera = game_current_camera();
  if (camera == nullptr || !camera->is_entity_base()) return true;
  const entity_base* c = static_cast<const entity_base*>(camera);
  if (c->world_po == nullptr) return true;
  // Row 3 of the matrix is the camera's position and row 2 its viewing axis. Only the sign of the
  // dot product is used, so the axis need not have unit length. With radii 10 and 50, a point 5
  // units behind the camera is in range, one 30 behind is outside, and one 60 ahead is outside
  // too.
  const matrix4x4& m = *c->world_po;
  const vector3d at(m.m[3][0], m.m[3][1], m.m[3][2]);
  const vector3d d(point.x - at.x, point.y - at.y, point.z - at.z);
  const float distance_sq = d.x * d.x + d.y * d.y + d.z * d.z;
  if (distance_sq <= keep_radius * keep_radius) return false;
  if (distance_sq > cull_radius * cull_radius) return true;
  return d.x * m.m[2][0] + d.y * m.m[2][1] + d.z * m.m[2][2] <= 0.0f;
}

// ---- the per-frame dispatch ----

bool damage_interface_needs_update(const damage_interface* d) {
  // The last-frame bit is included so that a hit gets one more update after its own, in which that
  // bit and the AI flag are cleared.
  constexpr uint32_t wants = damage_interface::flag_damaged_last_frame | damage_interface::flag_damaged_this_frame |
                             damage_interface::flag_death_pending | damage_interface::flag_destroy_pending;
  // A negative id counts as no frame_advance callback.
  if (d->callbacks != nullptr && d->callbacks->ids[damage_script_callbacks::frame_advance] >= 0) return true;
  if ((d->flags & wants) != 0) return true;
  if (d->invulnerability_timer > 0.0f) return true;
  // An owner with AI keeps its interface pending without any flag, so its stun, web and hit
  // counter timers go on running.
  return has_ai(d->owner);
}

float damage_job_frame_seconds() { return g_frame_seconds; }

void damage_interface_jqCallback(jq_job* job) {
  auto* d = reinterpret_cast<damage_interface*>(static_cast<uintptr_t>(job->payload[0]));
  if (d == nullptr) return;
  // An interface without an owner follows the world's time factor. With a factor of 0.5 and a
  // frame of 0.02 seconds, the update gets 0.01.
  const float factor = d->owner != nullptr ? entity_time_frame_delta(d->owner) : time_interface_world_factor(false);
  d->frame_advance(factor * g_frame_seconds);
}

void damage_interface_frame_advance(float dt) {
  damage_list_walk_scope walk;
  if (g_lists == nullptr || g_lists->all.empty()) return;
  g_frame_seconds = dt;
  // Each update runs here, in list order, as the job queue's serial path
  // runs a job: the updates call script callbacks and start effects, neither
  // of which may be entered from several workers at once.
  std::vector<damage_interface*>& pending = g_lists->pending;
  // Goes by index and reads the size afresh, since an update may queue further interfaces and make
  // the vector reallocate. Those land at the end and are reached in this same pass.
  for (size_t i = 0; i < pending.size();) {
    damage_interface* d = pending[i];
    if (d == nullptr) {
      pending.erase(pending.begin() + static_cast<ptrdiff_t>(i));
      continue;
    }
    if (!damage_interface_needs_update(d)) {
      // Must go together with the erase, or the next queue_update would take the interface for one
      // already waiting.
      d->flags &= ~damage_interface::flag_queued_for_update;
      pending.erase(pending.begin() + static_cast<ptrdiff_t>(i));
      continue;
    }
    jq_job job{};
    job.descriptor = &damage_interface_job_type.descriptor;
    job.type_id = damage_interface_job_type.id;
    job.payload[0] = static_cast<uint32_t>(reinterpret_cast<uintptr_t>(d));
    damage_interface_job_type.descriptor.callback(&job);
    // d is not touched after the callback: the update may have unregistered it, leaving a null
    // slot that the sweep below removes.
    ++i;
  }
  // Slots the updates emptied behind the walk.
  pending.erase(std::remove(pending.begin(), pending.end(), nullptr), pending.end());
}

// ---- the per-frame update of one interface ----

void damage_interface::frame_advance(float dt) {
  // The script runs before any timer or flag is handled, so the steps below already see what it
  // changed.
  if (callbacks != nullptr) callbacks->call_frame_advance(owner, dt);

  // Grows linearly with the hero's progress: 0 gives 1.5 and 1 gives 3.0.
  if (owner != nullptr && owner->is_hero()) hero_scale = 1.5f * interfaces_game().hero_progress(owner) + 1.5f;

  if (hit_counter != 0) {
    hit_counter_timer -= dt;
    if (hit_counter_timer <= 0.0f) {
      hit_counter = 0;
      hit_counter_timer = 0.0f;
    }
  }

  // A timer of 0.05 with steps of 0.02 leaves 0.03, 0.01 and then -0.01, so the bit is cleared in
  // the third update. Without a running timer the bit is left alone, so invulnerability set by
  // other means lasts.
  if (invulnerability_timer > 0.0f) {
    flags |= flag_invulnerable;
    invulnerability_timer -= dt;
    if (invulnerability_timer <= 0.0f) flags &= ~flag_invulnerable;
  }

  // The pause count is global: while it is above 0, no stun runs down here, whoever pushed it.
  // Clamping to 0 makes the equality test below reliable.
  if (hit_points.current > 0 && stun != nullptr && is_stunned() && stun_pause_count() == 0) {
    stun->stun_timer = std::max(0.0f, stun->stun_timer - dt);
    if (stun->stun_timer == 0.0f) end_stun(true);
  }

  if (web != nullptr) {
    // With no points left the actor counts as fully webbed until subdue_timer runs out. Points and
    // timer are then refilled, but the effects stay at full level for this update and go in the
    // next one.
    if (web->web_points <= 0.0f) {
      web->subdue_timer = std::max(0.0f, web->subdue_timer - dt);
      if (web->subdue_timer == 0.0f) {
        web->web_points = web->web_maximum;
        web->subdue_timer = web->subdue_time;
      }
      update_webbed_effects(1.0f);
    } else {
      // regrowth is a percentage of the maximum per second: a maximum of 200 and a regrowth of 5
      // give 10 points a second. The level is taken before the clamp, so overshooting the maximum
      // gives a negative level, which simply turns every effect off.
      web->web_points += web->web_maximum * web->regrowth * 0.01f * dt;
      // A record without a maximum has no level to grow back to: fully
      // webbed while it has no points, else not webbed at all.
      const float level =
          web->web_maximum > 0.0f ? 1.0f - web->web_points / web->web_maximum : (web->web_points <= 0.0f ? 1.0f : 0.0f);
      update_webbed_effects(level);
      web->web_points = std::min(web->web_points, web->web_maximum);
    }
  }

  // Death handling. After a destroy it runs one update late, because the destroy block below sets
  // this bit after the point where it is cleared.
  if ((flags & flag_death_pending) != 0 && owner != nullptr) {
    if ((flags & flag_stays_visible) == 0) owner->set_visible(false, false);
    if ((flags & flag_collisions_stay_on) == 0) collisions_off(owner);
    const bool shown_and_running =
        (owner->flags & entity_base::flag_visible) != 0 && (owner->flags2 & entity_base::flags2_suspended) == 0;
    if (!shown_and_running) {
      if ((owner->flags2 & flags2_has_body) != 0) interfaces_game().stop_body_physics(owner);
      // The visual radius widens the search: a radius of 2 passes 3.0 and 2.25. An owner that is
      // not an entity counts as radius 0 and passes 1.0 and 0.25.
      const float visual = owner->is_entity() ? static_cast<entity*>(owner)->get_visual_radius() : 0.0f;
      interfaces_game().wake_resting_on(owner, std::min(visual + 1.0f, wake_radius_limit), visual + 0.25f);
    }
    // Comes last, so it turns collisions off even when flag_collisions_stay_on skipped the call
    // above.
    if ((flags & flag_collisions_off_after_death) != 0) collisions_off(owner);
  }
  if ((flags & flag_death_pending) != 0) flags &= ~flag_death_pending;

  if ((flags & flag_destroy_pending) != 0) {
    // Swaps the destroy bit for the death bit. That bit also satisfies
    // damage_interface_needs_update, which keeps the interface pending for the follow-up.
    flags &= ~flag_destroy_pending;
    flags |= flag_death_pending;
    if (destroy != nullptr) {
      // Both damage_interface_queue_destroyer and explosion_list_push take this lock again, so it
      // must allow nested entry by one thread.
      damage_lock_scope lock;
      if (destroy->second.name != 0 && (flags & flag_stays_visible) == 0) damage_interface_queue_destroyer(this);
      if ((flags & flag_death_by_marked_damage) == 0 && owner != nullptr) {
        vector3d at;
        owner->get_abs_position(at);
        const float keep = destroy->replacement.launch[explosion_setting_keep_radius];
        const float cull = destroy->replacement.launch[explosion_setting_cull_radius];
        // The explosion is skipped entirely when out of range, and the owner then keeps its
        // physics record at this point.
        if (!is_outside_camera_range(at, keep, cull)) {
          const vector3d& impulse = destroy->impulse;
          vector3d velocity;
          float factor;
          // A real impulse is used as it is, with factor 1. Otherwise the direction is scaled to
          // length 10 and the factor is 5: (0, 3, 4) has length 5 and becomes (0, 6, 8). A zero
          // direction gives zero velocity instead of a division by zero.
          if (std::sqrt(impulse.x * impulse.x + impulse.y * impulse.y + impulse.z * impulse.z) > 0.01f) {
            velocity = impulse;
            factor = 1.0f;
          } else {
            const vector3d& d = destroy->direction;
            const float length = std::sqrt(d.x * d.x + d.y * d.y + d.z * d.z);
            velocity = length > 0.0f ? vector3d(d.x / length * 10.0f, d.y / length * 10.0f, d.z / length * 10.0f)
                                     : vector3d(0.0f, 0.0f, 0.0f);
            factor = 5.0f;
          }
          // The list takes ownership and deletes the explosion later.
          explosion_list_push(new explosion(owner, *destroy, velocity, factor));
          if ((owner->flags2 & flags2_has_body) != 0) interfaces_game().remove_physics_record(owner);
        }
      }
    }
    if (owner != nullptr) {
      collisions_off(owner);
      if (interface_table_has(owner, interface_type_sound))
        interfaces_game().post_sound_event(owner, names().break_sound);
    }
  }

  // Worked out afresh from the hit points in each update, so a change made to the bit elsewhere
  // does not outlast the next one.
  if (hit_points.current > 0)
    flags |= flag_alive;
  else
    flags &= ~flag_alive;

  // Tests the last-frame bit before it is shifted below, so the AI flag survives the update that
  // follows the hit and is cleared in the one after.
  if ((flags & flag_damaged_last_frame) != 0 && has_ai(owner)) interfaces_game().ai_clear_flag(owner, ai_flag_damaged);

  if ((flags & flag_damaged_this_frame) != 0)
    flags |= flag_damaged_last_frame;
  else
    flags &= ~flag_damaged_last_frame;
  flags &= ~flag_damaged_this_frame;

  // damage_dealt survives as long as successive updates find the this-frame bit set. The first
  // update without it zeroes the total, which is why this test must precede the shift.
  if ((flags & flag_dealt_this_frame) == 0 && (flags & flag_dealt_last_frame) != 0) damage_dealt = 0;
  if ((flags & flag_dealt_this_frame) != 0)
    flags |= flag_dealt_last_frame;
  else
    flags &= ~flag_dealt_last_frame;
  flags &= ~flag_dealt_this_frame;

  if (owner != nullptr) interfaces_ui().health_ring_update(owner, hit_points.current, hit_points.minimum, hit_points.maximum);
  if (life_bar != nullptr) interfaces_game().life_bar_update(life_bar, dt);
}

// ---- the webbed effects ----

void damage_interface::update_webbed_effects(float level) {
  // Levels add up: with 40 of 100 points left the level is 0.6, so the light and medium loops run
  // while heavy waits for 0.66. A nonzero handle marks a loop as running, so an unchanged level
  // starts and stops nothing.
  if (web == nullptr || owner == nullptr) return;
  static constexpr float starts[4] = {0.0f, 0.33f, 0.66f, 1.0f};
  const webbed_names& n = names();
  int32_t started = -1;
  int32_t stopped = -1;
  for (int32_t i = 0; i < 4; ++i) {
    // The lightest level starts above 0, the others at their threshold.
    const bool on = i == 0 ? level > 0.0f : level >= starts[i];
    uint32_t& handle = web->effects[i];
    if (on && handle == 0) {
      handle = owner->add_ise_effect_on_kind2(string_hash(n.loops[i]), string_hash());
      // Overwritten on each start, so the heaviest new level wins. A jump from 0 to 1 starts four
      // loops but plays only the spawn of "fully_webbed".
      started = i;
    } else if (!on && handle != 0) {
      owner->stop_ise_effect(handle);
      handle = 0;
      // The despawn shown is that of the lightest level that went: the
      // level the actor falls back below.
      if (stopped < 0) stopped = i;
    }
  }
  if (started >= 0)
    owner->add_ise_effect_on(string_hash(n.spawns[started]), string_hash());
  else if (stopped >= 0)
    owner->add_ise_effect_on(string_hash(n.despawns[stopped]), string_hash());
}

// ---- explosions ----

explosion::explosion(entity_base* source_entity, const destroy_info& info, const vector3d& velocity, float factor) {
  const float* s = info.replacement.launch;
  template_key = resource_key{info.replacement.name, entity_resource_type};
  push = velocity;
  push_scale = factor;
  // Keeps a handle, not a pointer, because the destroyed entity may be gone before the explosion
  // is.
  source = source_entity != nullptr ? source_entity->handle : 0u;
  spawned = 0;
  hold_time = s[explosion_setting_hold_time];
  const float fade = s[explosion_setting_fade_time];
  // fade_remaining times this is the share of the fade still left: a fade of 0.5 gives 2, so the
  // product starts at 1. A tiny or zero fade gives 0 and avoids the division.
  inverse_fade_time = fade > 0.0001f ? 1.0f / fade : 0.0f;
  fade_remaining = fade;
  keep_radius = s[explosion_setting_keep_radius];
  cull_radius = s[explosion_setting_cull_radius];
  age = 0.0f;
  blast_radius = s[explosion_setting_blast_radius];
  blast_damage = s[explosion_setting_blast_damage];
  reaction_kind = 1;
  reaction_strength = s[explosion_setting_reaction_strength];
  heroic_reaction_kind = 1;
  heroic_reaction_strength = s[explosion_setting_heroic_reaction_strength];
  instigator = info.attacker;
  all_bodies = info.replacement.flag;
}

explosion::~explosion() {
  if (spawned == 0) return;
  // The handle is looked up again because the entity may have been destroyed elsewhere in the
  // meantime; then there is nothing to undo.
  keld_base* k = entity_from_handle(spawned);
  if (k != nullptr && k->is_entity_base()) {
    entity_base* e = static_cast<entity_base*>(k);
    // Taken inside the damage lock when the list functions delete an explosion. Code that takes
    // both should keep that order, damage before physics. The record is removed while the entity
    // it belongs to still exists.
    recursive_lock_guard physical(&physical_interface_registry_lock());
    interfaces_game().remove_physics_record(e);
    scene_entity_world().destroy_entity(e);
  }
  spawned = 0;
}

std::vector<explosion*>* explosion_list() { return g_explosions; }

void explosion_list_push(explosion* e) {
  damage_lock_scope lock;
  if (g_explosions == nullptr) g_explosions = new std::vector<explosion*>;
  // If this happens during explosion_list_advance, the new entry is reached in the same walk,
  // since the loop reads the size afresh.
  g_explosions->push_back(e);
}

namespace {

// Under the damage lock. Not while a walk is under way: the walk frees it.
void free_explosion_list_when_empty() {
  if (g_explosions == nullptr || g_explosion_walks > 0 || !g_explosions->empty()) return;
  delete g_explosions;
  g_explosions = nullptr;
}

}  // namespace

namespace {

// Under the damage lock: the index of the explosion with the greatest age
// (the first of equals), never the one the walk is advancing; -1 for none.
int32_t oldest_explosion_index() {
  if (g_explosions == nullptr) return -1;
  const explosion* oldest = nullptr;
  int32_t at = -1;
  for (uint32_t i = 0; i < g_explosions->size(); ++i) {
    const explosion* e = (*g_explosions)[i];
    if (e == nullptr || e == g_advancing) continue;
    // The strict comparison keeps the first of equals: ages 2, 5, 5 give index 1.
    if (oldest == nullptr || e->age > oldest->age) {
      oldest = e;
      at = static_cast<int32_t>(i);
    }
  }
  return at;
}

// Under the damage lock: off the list without freeing it. During a walk the
// slot is left null for the walk to unlink.
explosion* detach_explosion(uint32_t at) {
  explosion* e = (*g_explosions)[at];
  if (g_explosion_walks > 0)
    (*g_explosions)[at] = nullptr;
  else
    g_explosions->erase(g_explosions->begin() + static_cast<ptrdiff_t>(at));
  return e;
}

// Under the damage lock, with no physics lock held further out by the
// physics' own eviction (it only queues them).
void free_evicted_explosions() {
  std::vector<explosion*> evicted;
  // Swapped out first, so an eviction made while these are being deleted goes into the emptied
  // vector and not into the one being iterated.
  evicted.swap(g_evicted);
  for (explosion* e : evicted) delete e;
}

}  // namespace

void explosion_list_remove_at(uint32_t index) {
  damage_lock_scope lock;
  if (g_explosions == nullptr || index >= g_explosions->size()) return;
  explosion* e = (*g_explosions)[index];
  // Erases at once and shifts the later slots, with no regard to the walk count, so it is meant
  // for use outside a walk.
  g_explosions->erase(g_explosions->begin() + index);
  delete e;
  free_explosion_list_when_empty();
}

void explosion_list_advance(float dt, bool (*advance)(explosion* e, float dt)) {
  {
    damage_lock_scope lock;
    free_evicted_explosions();
  }
  if (g_explosions == nullptr) return;
  // From here on, a dropped or evicted explosion leaves a null slot, which keeps i pointing at the
  // same entry across the callback.
  ++g_explosion_walks;
  for (size_t i = 0; i < g_explosions->size();) {
    explosion* e = (*g_explosions)[i];
    if (e == nullptr) {  // dropped ahead of the walk
      g_explosions->erase(g_explosions->begin() + static_cast<ptrdiff_t>(i));
      continue;
    }
    g_advancing = e;
    const bool finished = advance(e, dt);
    g_advancing = nullptr;
    // The callback must not delete e itself; returning true hands it back here to be freed. The
    // index stays put because the next entry slides into this slot.
    if (finished) {
      damage_lock_scope lock;
      g_explosions->erase(g_explosions->begin() + static_cast<ptrdiff_t>(i));
      delete e;
      continue;
    }
    ++i;
  }
  // Must fall before the final free check, which refuses to delete the list while a walk is
  // counted.
  --g_explosion_walks;
  damage_lock_scope lock;
  // Those dropped behind the walk.
  g_explosions->erase(std::remove(g_explosions->begin(), g_explosions->end(), nullptr), g_explosions->end());
  free_explosion_list_when_empty();
}


bool explosion_list_drop_oldest() {
  damage_lock_scope lock;
  const int32_t at = oldest_explosion_index();
  if (at < 0) return false;
  // Deletes at once, entity and physics record included, unlike the eviction below. During a walk
  // the null slot keeps the list from being empty.
  delete detach_explosion(static_cast<uint32_t>(at));
  free_explosion_list_when_empty();
  return true;
}

bool explosion_list_evict_oldest_record() {
  // Only tries the lock, because waiting for it while holding the physics lock could deadlock with
  // a thread that took them in the other order. The caller must treat false as no record gained.
  if (!damage_lock_try_enter()) return false;
  const int32_t at = oldest_explosion_index();
  if (at >= 0) {
    explosion* e = detach_explosion(static_cast<uint32_t>(at));
    // The record goes now, under the physics lock its caller holds; the
    // entity stays until the explosion is freed.
    keld_base* k = e->spawned != 0 ? entity_from_handle(e->spawned) : nullptr;
    if (k != nullptr && k->is_entity_base()) interfaces_game().remove_physics_record(static_cast<entity_base*>(k));
    // Deletion is put off because the destructor also destroys the entity; free_evicted_explosions
    // does it later.
    g_evicted.push_back(e);
    free_explosion_list_when_empty();
  }
  // Paired by hand with the successful try above, so any new exit path in between must release the
  // lock too.
  damage_lock_leave();
  return at >= 0;
}

uint32_t explosion_list_evicted_count() {
  damage_lock_scope lock;
  return static_cast<uint32_t>(g_evicted.size());
}

void explosion_list_clear() {
  damage_lock_scope lock;
  free_evicted_explosions();
  // Removes from the back so that no entries shift. Removing the last one can delete the list
  // itself, hence the null test on every round.
  while (g_explosions != nullptr && !g_explosions->empty())
    explosion_list_remove_at(static_cast<uint32_t>(g_explosions->size() - 1));
}
