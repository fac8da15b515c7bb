#pragma once
// combat_target_list: the one process-wide list of the combat targets around
// the hero. Once per frame the hero camera's frame calls frame_update with
// its clamped frame time: the list follows a reference point on the hero and
// the hero's smoothed velocity, registers hostile vehicles and the AI's
// actors, runs the record pass (drops dead and invalid records, steps the
// rest, tests their ranges, counts the engaged ones, plays the threat ping
// after a quiet spell) and scores every record for the combat camera modes.
// The camera modes, the hero's z-lock and the scripts then ask it which
// record to frame, which comes next, which lies along a stick deflection.
//
// Ownership: the list owns its records (a record leaves through the record
// pass or remove, and is deleted then). The hero camera does not own the
// list: it keeps a pointer to the single instance (combat_target_list::
// instance()) and hands itself over with set_camera when it starts. Holders
// of a record across frames keep the entity handle and look the record up
// again each frame (find), so a dropped record is never reached.
//
// Threads: the frame, the hero's z-lock and the scripts run on the main
// thread; the combat states' threat pings and finds run inside AI jobs, so
// find, trigger_threat_ping and every change to the records take the list's
// lock.

#include <cstdint>
#include <vector>

#include "core/locks/recursive_lock.h"
#include "core/math/vector3d.h"
#include "core/math/smoothing/vector_corrector.h"
#include "entity/handles/entity_handle.h"
#include "hero/cameras/hero_interface_lookup.h"
#include "hero/cameras/targets/combat_target_record.h"

class camera;
class entity_base;

// The four warnings of the threat ping, by kind; another kind plays none.
namespace threat_ping_kind {
inline constexpr int32_t enemy_nearby = 0;     // "threat_enemy_nearby"
inline constexpr int32_t attack_incoming = 1;  // "threat_attack_incoming"
inline constexpr int32_t friendly = 2;         // "threat_friendly"
inline constexpr int32_t ped_in_danger = 3;    // "threat_ped_in_danger"
}  // namespace threat_ping_kind

class combat_target_list {
 public:
  // Seconds a ping blocks the next; seconds of no engaged record before the
  // record pass pings the first one that comes in range.
  static constexpr float ping_cool_down = 2.0f;
  static constexpr float ping_idle_time = 5.0f;
  static constexpr float focus_seconds = 2.0f;
  static constexpr float facing_hold_seconds = 0.5f;
  // The score a challenger must beat, as a multiple of the current record's.
  static constexpr float pick_bar = 1.3f;

  combat_target_list();
  ~combat_target_list();  // deletes every record
  combat_target_list(const combat_target_list&) = delete;
  combat_target_list& operator=(const combat_target_list&) = delete;

  // The single list of the process, built empty at start-up.
  static combat_target_list& instance();

  // ---- the frame ----
  // The steps in order: track the hero, make sure every evil car has its
  // tracker, register hostile vehicles, register actors, the record pass,
  // scoring.
  void frame_update(float dt);
  void track_hero(float dt);
  void register_hostile_vehicles();
  void register_actors();
  void record_pass(float dt);
  void score_records(float dt);

  // ---- records ----
  // Tests the record's range (far while the focus timer runs) so that its
  // in_range flag starts right, then appends it; the list owns it.
  void add(combat_target_record* r);
  // The first record of the entity; null for handle 0 or none.
  combat_target_record* find(entity_handle h);
  // The entity's record, made when there is none: kind 5 decides the kind
  // from the entity's relation to the hero (a friendly or neutral actor gets
  // a record only with allow_friendly). Null for a handle that does not
  // resolve, or a refused friendly.
  combat_target_record* get_or_create(entity_handle h, int32_t kind, bool allow_friendly);
  // A kind 0 record with the default ranges, when the entity has none.
  void get_or_create_default(entity_handle h);
  // Takes the record out of the list and deletes it; a record not in the
  // list is left alone.
  void remove(combat_target_record* r);
  bool contains(const combat_target_record* r) const;
  // Every record deleted, the counts and timers back to 0 (a new game).
  void clear();

  // ---- questions ----
  int32_t count() const { return engaged_count; }
  // The focus timer to 2 s: the record pass tests every record's range with
  // its far distance and scoring counts every record as engaged.
  void focus() { focus_timer = focus_seconds; }
  // The camera is held by pointer and by handle: one that has gone since
  // (a game ended without telling the list) is never reached.
  void set_camera(camera* c);
  // The list's camera while it still exists, else null.
  camera* view_camera() const;
  // The hero: the entity the list's camera follows; null without one.
  entity_base* hero() const;
  // In the list, enabled, in range, a resolving actor not inside a car, at
  // or above top_level.
  bool is_qualified(const combat_target_record* r) const;
  // The record a combat mode frames. Null when the current record is given
  // and is not in the list (a stale record is never handed back), also with
  // an empty list; otherwise the best qualified record whose score beats
  // 1.3 times the current one's (the current one when none does; null when
  // nothing qualified and there was no current one).
  combat_target_record* pick_best_target(combat_target_record* current);
  // The weighted centre of the qualified records about the centre record
  // (weights falling from 1 at near to 0 at far) into out, unchanged when
  // the weights sum to nothing; answers how many lie within count_radius.
  int32_t weighted_centre(vector3d& out, const combat_target_record* centre, float near_range, float far_range,
                          float count_radius);
  // Snaps every score from the hero's facing (the view reset) and holds the
  // snapped scores for 0.5 s. The facing cone's half-angle is 0: only a
  // record exactly along the facing keeps a score.
  void score_by_facing(const vector3d& hero_position, const vector3d& hero_facing);
  // The z-lock's next record from the camera's view, other than excluded;
  // with use_priority a higher "targeting_weight" wins whatever its angle.
  combat_target_record* next_target(const combat_target_record* excluded, bool weighting, bool use_priority);
  // The record in the direction of a stick deflection (stick.x, stick.y)
  // from the current one, seen along view_axis from origin with first_axis
  // and second_axis as the screen's right and up; never one behind the
  // stick. Null when current is not in the list; current when no other
  // record qualifies.
  combat_target_record* switch_target_by_direction(combat_target_record* current, const vector3d& origin,
                                                   const vector3d& first_axis, const vector3d& second_axis,
                                                   const vector3d& view_axis, const vector3d& stick);
  bool is_valid_lock_target(const combat_target_record* r);

  // ---- the threat ping ----
  // Unless the cool-down runs: the hero records an actor threat and the
  // actor gets "THREAT_PING_ACTIVATED"; the cool-down starts; the kind's
  // effect plays on the hero turned towards the threat.
  void trigger_threat_ping(entity_handle h, int32_t kind);

  std::vector<combat_target_record*> records;
  int32_t engaged_count;
  int32_t top_level;
  float top_score;
  vector3d tracked_point;
  vector_corrector hero_velocity;
  camera* hero_camera;
  entity_handle hero_camera_handle;
  float focus_timer;
  float facing_hold_timer;
  float ping_timer;
  float idle_time;
  mutable recursive_lock lock;

 private:
  // The frame's steps with the hero (and his team) resolved once for all five.
  void track_hero(float dt, entity_base* h);
  void register_hostile_vehicles(uint32_t hero_team);
  void register_actors(uint32_t hero_team);
  // With keep_engaged the pass keeps every in-range record that names an
  // actor, with that actor, for the scoring; it answers whether that list
  // holds (a threat ping on the way voids it).
  bool record_pass(float dt, uint32_t hero_team, bool keep_engaged);
  // With use_engaged the scoring takes the pass's kept records instead of
  // walking and resolving the whole list (the caller holds the lock over
  // both passes).
  void score_records(float dt, entity_base* h, bool use_engaged);

  // The hero's player interface as the frame last looked it up (main thread
  // only: the AI jobs' pings look it up themselves).
  hero_interface_lookup hero_lookup;
  // The scoring's two view-edge cosines (enemies, others) with the angles
  // they were taken for: the angles move only with the hero's speed and the
  // engaged count, so most frames take them as kept.
  struct kept_cosine {
    float degrees = 0.0f;
    double cosine = 0.0;
    bool known = false;
  };
  kept_cosine beyond_cosines[2];
  struct engaged_actor {
    combat_target_record* record;
    actor* a;
  };
  // Sized to the records at most; the first engaged_kept entries are the
  // last pass's.
  std::vector<engaged_actor> engaged_actors;
  size_t engaged_kept = 0;
};

// The free operations on the single list, as the scripts, the hero's player
// interface and the combat states call them.
int32_t combat_target_list_count();
void combat_target_list_focus();
void combat_target_list_set_camera(camera* c);
void combat_target_list_add(combat_target_record* r);
combat_target_record* combat_target_list_find(entity_handle h);
combat_target_record* combat_target_list_get_or_create(entity_handle h, int32_t kind, bool allow_friendly);
void combat_target_list_get_or_create_default(entity_handle h);
void combat_target_list_remove(combat_target_record* r);
combat_target_record* next_lock_target(const combat_target_record* excluded, bool weighting, bool use_priority);
combat_target_record* switch_lock_target(combat_target_record* current, const vector3d& origin,
                                         const vector3d& first_axis, const vector3d& second_axis,
                                         const vector3d& view_axis, const vector3d& stick);
void trigger_threat_ping(entity_handle h, int32_t kind);

// The hero's held records (its z-lock and threat entities): the old
// entity's record, when it is held and the old entity is not keep, leaves
// the list; the new entity, when it has no record, gets one (kind 5,
// friendly allowed) flagged held_by_hero.
void combat_target_list_hold_record(entity_handle old_entity, entity_handle new_entity, entity_handle keep);

// The script functions on an entity's record (the entity methods of the
// script library). get or create is get_or_create(h, 5, true); a handle that
// does not resolve changes nothing.
void combat_target_script_set_zlock_ranges(entity_handle h, float near_range, float far_range);
void combat_target_script_reset_zlock_ranges(entity_handle h);
void combat_target_script_zlock_ignore_los(entity_handle h, float v);
// v > 0 enables (made when missing); otherwise an existing record is
// disabled by script and none is made.
void combat_target_script_enable_zlock(entity_handle h, float v);
void combat_target_script_set_camera_priority_boost(entity_handle h, float v);
// Beside the entity's distance-clip class: an existing record's far range.
void combat_target_script_set_distance_clip(entity_handle h, float d);
// The HUD tracker's set_poi_range: an existing record's ranges.
void combat_target_set_poi_range(entity_handle h, float near_range, float far_range);
