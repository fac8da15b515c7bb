#pragma once
// The trigger manager: the process-wide owner of every trigger. Once per
// world frame it refiles the triggers that moved or changed into its two
// spatial indexes, tests the characters that can trigger against them in
// "trigger_enter_jqCallback" jobs, and then, on the main thread, raises
// ENTER on the triggers that were hit and LEAVE on those their occupants
// left.
//
// Lists: every trigger (all), the triggers queued for refiling (refile) and
// the occupied ones (occupied), each an intrusive doubly linked list through
// the trigger's own links, appended at the tail. Entities hold their
// triggers in a chain: the entity's first_trigger word is the handle of the
// chain's head, and each trigger links to the next.
//
// Locks: the manager lock (trigger_lock) guards the lists, the counts, flags
// changed outside the frame and the entity chains; the occupant lock every
// trigger's occupant list; the hit lock the hit table. The jobs only read the
// indexes and write occupants and hits; everything else happens on the main
// thread before or after them.

#include <cstdint>

#include "world/world_game.h"
#include "core/locks/recursive_lock.h"
#include "core/math/vector3d.h"
#include "world/objects/triggers/trigger_index.h"

class entity_base;
class trigger;

struct trigger_list {
  trigger* head;
  trigger* tail;
  uint32_t count;
};

inline constexpr uint32_t trigger_hit_capacity = 1024;
inline constexpr uint32_t trigger_gather_capacity = 1024;
inline constexpr uint32_t trigger_batch_size = 10;
// A hero that moved this far (squared: 30 units) since its last update
// counts as teleported: it is tested at its point, not along its path.
inline constexpr float trigger_teleport_distance_squared = 900.0f;

// A hit keeps the entity's handle: ENTER callbacks run between the jobs
// that record hits and the reading of later ones, and may destroy entities.
struct trigger_hit {
  trigger* hit_trigger;     // null once the trigger went
  uint32_t entity_handle;
};

class trigger_manager {
 public:
  trigger_manager();
  ~trigger_manager();
  trigger_manager(const trigger_manager&) = delete;
  trigger_manager& operator=(const trigger_manager&) = delete;

  // Releases both indexes (the next frame builds them again).
  void release_content();

  // ---- registration (each under the manager lock) ----
  // Appends to the all list and queues a refile.
  void add_trigger(trigger* t);
  // Counts a multiple-entrance trigger out, unfiles it, takes it off every
  // list it is on.
  void remove_trigger(trigger* t);
  // update_position, then queue.
  void refile_trigger(trigger* t);
  // Appends to the refile list unless already queued (flag 0x800).
  void queue_refile(trigger* t);
  // One more (or one less) use-any-character trigger; queues a refile.
  void count_any_char(trigger* t, bool more);
  // One more (or one less) multiple-entrance trigger.
  void count_multiple_entrance(bool more);
  // Off the occupied list (flag 0x10 cleared), raising nothing.
  void remove_occupied(trigger* t);
  // The registered trigger of that id, or null.
  trigger* find_trigger(uint32_t trigger_id);

  // ---- the frame ----
  // The whole per-frame update for this hero (null: no hero, nobody is
  // tested unless use-any-character triggers exist).
  void frame_advance(entity_base* hero);
  // Refiles every trigger queued and every trigger of a moved entity.
  void refile_pending();
  // Waits for the trigger jobs submitted since the last wait.
  void wait_jobs();
  // Under the hit lock; a full table drops the hit and answers false, so
  // the caller leaves the entity out of the occupants and it is found again
  // next frame.
  bool record_hit(trigger* t, entity_base* e);
  // ENTER for every hit in table order; empties the table.
  void process_hits();
  // LEAVE for every occupied trigger whose occupants left.
  void process_leaves();

  // The water surface at the point from the water boxes' triggers:
  // -999999 when none matches, 0 before the indexes exist. With an entity,
  // only the water triggers it occupies count (at its position); without,
  // those the sphere point ± radius meets. The last match decides.
  float get_water_height(const vector3d& point, float radius, entity_base* e);

  // ---- fields, in order ----
  trigger_index hero_index;      // active triggers; tested for the hero
  uint8_t dirty;                 // something was filed or unfiled this frame
  uint8_t built;                 // both indexes exist
  trigger_index any_char_index;  // active use-any-character triggers; tested for everyone else
  trigger_list occupied;
  trigger_list all;
  trigger_list refile;
  int32_t multiple_entrance_count;
  int32_t any_char_count;        // below 1: only the hero is tested
  trigger_hit hits[trigger_hit_capacity];
  int32_t hit_count;

 private:
  bool gather_overflow_reported = false;  // the first overflow is reported, later ones not

  void refile_one(trigger* t);
  void refile_chain(uint32_t first_trigger_handle);
  void unfile(trigger* t);
  void submit_tests(entity_base* hero);
};

// The process-wide manager, made by the app at start-up; null before.
extern trigger_manager* g_trigger_manager;

recursive_lock& trigger_lock();
recursive_lock& trigger_hit_lock();

// Links a trigger into an entity's chain: the entity's conglomerate owner's
// when it has one (then flag 0x200). The new trigger goes right after the
// chain's head, or becomes the head. Nothing when the entity is gone.
void trigger_attach_to_entity(trigger* t, uint32_t entity_handle);
// The reverse, only for an attached trigger (flag 0x400).
void trigger_detach_from_entity(trigger* t, uint32_t entity_handle);
// The trigger of an entity: in the chain that holds its triggers (its
// conglomerate owner's for a member), the first owned by the entity itself,
// else the chain's first; null for an empty chain.
trigger* trigger_find_for_entity(entity_base* e);
// Unlinks every trigger of the entity's chain and deletes those marked 0x80
// (with delete_member_marked) or 0x100 (with delete_entity_marked); the
// entity's chain is then empty.
void entity_drop_triggers(entity_base* e, bool delete_member_marked, bool delete_entity_marked);

// What it asks of the game is world_game's (world/world_game.h).

// Makes and deletes the process-wide manager (the app's start-up and
// shut-down); the triggers still registered at shut-down are deleted with it.
void trigger_manager_create();
void trigger_manager_destroy();
// The triggers' answers to the entity model, filled into the
// scene_entity_world the app's scene entity link installs.
struct scene_entity_world_services;
void trigger_entity_answers(scene_entity_world_services& s);
