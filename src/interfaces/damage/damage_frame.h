#pragma once
// The damage interfaces' per-frame update and the global lists it walks.
//
// Three lists of damage interfaces, made together on the first registration
// and freed together when the last interface leaves, all under the damage
// lock (damage_services.h):
//   all      every live interface (register at reset, unregister at release);
//            the radius queries walk it;
//   pending  interfaces that want the per-frame update; flag bit 21 keeps an
//            interface in it once (damage_interface::queue_update, which the
//            damage path calls for every victim it hurts);
//   destroy  destroyed interfaces whose destroyer entity the damage job makes
//            next (the destroyer queue).
// Beside them the explosion list: what destroyed entities leave behind,
// advanced by the damage job (world/weapons/frame/damage_job.h), which owns the
// records' spawning and blast.
//
// The update of one interface is a "damage_interface_jqCallback" job. The
// batch runs on the submitting thread (the job queue's serial path): the
// script machine and the effect container that the update calls into are
// not safe to enter from several workers at once.

#include <cstdint>
#include <vector>

#include "interfaces/base/interfaces_game.h"
#include "core/jobs/job_queue.h"
#include "core/math/vector3d.h"
#include "resources/resource_key.h"

class damage_interface;
class entity_base;
struct destroy_info;

// What the per-frame update needs of the areas above it is asked through
// interfaces_game (interfaces/base/interfaces_game.h). Each default records
// its call in the call log ("engine" channel) and answers nothing; the app
// installs the answers at start-up (app/entity_links/interfaces_game_link.h).

// ---- the lists ----

// Null while no damage interface is registered. Read under the damage lock.
std::vector<damage_interface*>* damage_interface_all_list();
std::vector<damage_interface*>* damage_interface_pending_list();
std::vector<damage_interface*>* damage_interface_destroyer_queue();

// Joins the all list (once).
void damage_interface_register(damage_interface* d);
// Leaves the pending list (clearing bit 21), the all list and the destroyer
// queue; the lists go when the all list empties.
void damage_interface_unregister(damage_interface* d);
// Adds the interface to the destroyer queue once (under the damage lock).
void damage_interface_queue_destroyer(damage_interface* d);

// ---- the stun pause counter ----
// While it is above 0 no stun timer runs. The combat states push it while
// an attack that pauses stuns is under way.
void stun_pause_push();
// Not below 0.
void stun_pause_pop();
int32_t stun_pause_count();

// Keeps the lists where they are while a walker goes through them: an
// interface released meanwhile leaves a null slot instead of shifting the
// lists, and the lists are freed (when empty) once the last walk ends.
struct damage_list_walk_scope {
  damage_list_walk_scope();
  ~damage_list_walk_scope();
  damage_list_walk_scope(const damage_list_walk_scope&) = delete;
  damage_list_walk_scope& operator=(const damage_list_walk_scope&) = delete;
};

// ---- the camera range ----
// True without a current camera, false within keep_radius of it, true beyond
// cull_radius, else true when the point is not in front of the camera.
bool is_outside_camera_range(const vector3d& point, float keep_radius, float cull_radius);

// ---- the per-frame dispatch ----

// Publishes dt for the jobs, walks the pending list (dropping null slots and
// the interfaces that need nothing, clearing their bit 21) and runs one
// "damage_interface_jqCallback" job for each one that stays. Nothing while
// no interface is registered.
void damage_interface_frame_advance(float dt);
// The job: payload word 0 is the damage interface. Scales the published
// frame time by the owner's time factor and runs frame_advance.
void damage_interface_jqCallback(jq_job* job);
// The frame time the last dispatch published.
float damage_job_frame_seconds();
// Whether the submitter keeps the interface in the pending list.
bool damage_interface_needs_update(const damage_interface* d);

// ---- explosions ----

// Where the explosion's settings lie in the destroy record's replacement
// description (destroy_info::replacement_record::launch). The reaction kinds
// are not among them and stay 1.
enum explosion_setting : uint32_t {
  explosion_setting_hold_time,
  explosion_setting_fade_time,
  explosion_setting_keep_radius,
  explosion_setting_cull_radius,
  explosion_setting_blast_radius,
  explosion_setting_blast_damage,
  explosion_setting_reaction_strength,
  explosion_setting_heroic_reaction_strength,
};

// What a destroyed entity leaves behind: an entity made from the explosion
// template at the destroyed entity's place, pushed once, centre of one blast,
// held fully visible, then faded out.
struct explosion {
  resource_key template_key;  // the explosion template
  vector3d push;              // launch velocity
  float push_scale;
  uint32_t source;            // handle of the destroyed entity
  uint32_t spawned;           // handle of the explosion entity; 0 until made
  float hold_time;            // countdown
  float inverse_fade_time;    // 0 when the fade time is not above 0.0001
  float fade_remaining;       // countdown, from the fade time
  float keep_radius;
  float cull_radius;
  float age;
  float blast_radius;
  float blast_damage;
  uint32_t reaction_kind;
  float reaction_strength;
  uint32_t heroic_reaction_kind;
  float heroic_reaction_strength;
  uint32_t instigator;        // handle; 0 when nobody
  uint8_t all_bodies;         // push mode 15 instead of 3

  // From the destroyed entity and its destroy record: the launch velocity
  // and speed factor the per-frame update worked out.
  explosion(entity_base* source_entity, const destroy_info& info, const vector3d& velocity, float factor);
  // Destroys the spawned entity and its physics record.
  ~explosion();
  explosion(const explosion&) = delete;
  explosion& operator=(const explosion&) = delete;
};

// Null while empty. The list owns its records. While a walk is under way a
// slot may be null: an explosion dropped meanwhile, unlinked by the walk.
std::vector<explosion*>* explosion_list();
// Appends (the list made on first use); under the damage lock.
void explosion_list_push(explosion* e);
// Unlinks and frees the record at that place; the list goes when it empties.
void explosion_list_remove_at(uint32_t index);
// Walks the list from the front, calling advance on each explosion; one it
// reports finished is freed and unlinked, and so is every one dropped while
// the walk went on. The list goes when it is empty afterwards.
void explosion_list_advance(float dt, bool (*advance)(explosion* e, float dt));
// When the physics needs a record: frees the explosion with the greatest age
// (the first of equals), never the one the walk is advancing (whose push is
// what needs the record). During a walk the freed record's slot is left null
// for the walk to unlink. False when there is nothing to drop.
bool explosion_list_drop_oldest();
// The same choice when the physics needs a record, asked with the physics
// lock held: the oldest explosion's physics record (and bodies) is released
// at once and the explosion is taken off the list, while the rest of it (its
// entity) goes at the next walk of the list or its clearing, in the damage
// frame's order of locks (damage, then physics). False when there is
// nothing to give up, or when another thread holds the damage lock: that
// thread may be waiting for the physics lock this one holds.
bool explosion_list_evict_oldest_record();
// Explosions taken off the list by the physics that wait to be freed.
uint32_t explosion_list_evicted_count();
// Frees every explosion and the list (end of a session, tests).
void explosion_list_clear();
