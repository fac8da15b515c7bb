// weapon_fx_record: what one weapon event shows and plays (a muzzle flash, a
// ricochet, a body hit, a grenade's bounce or blast). Embedded in the
// weapon's loaded data, it names a prop (a looping one made from an entity
// template, or a one-shot one taken from a shared fx_cache), an Ise effect,
// a sound event posted one play in every sound_interval + 1, and a game
// script function called on every play.
//
// Plays come from the AI's jobs as well as the game's own thread. A looping
// play made inside a job does not create its prop there: the creation waits
// in a small queue that the world-objects step empties
// (weapon_fx_records_create_pending) before the caches age.
#pragma once

#include <cstddef>
#include <cstdint>

#include "core/locks/recursive_lock.h"
#include "core/math/vector3d.h"
#include "core/strings/mstring.h"
#include "resources/resource_key.h"
#include "resources/mash/mash_info.h"
#include "resources/mash/mash_virtual_base.h"

class entity_base;
struct fx_cache;

class weapon_fx_record {
 public:
  // An empty record (no prop, effect, sound or script), for records made at
  // run time.
  weapon_fx_record();
  // Over loaded bytes: touches no member.
  explicit weapon_fx_record(mash_in_place_t) : script_function(mString::in_place_tag{}) {}
  // Releases the record (as release); the script name goes with it.
  ~weapon_fx_record();
  weapon_fx_record(const weapon_fx_record&) = delete;
  weapon_fx_record& operator=(const weapon_fx_record&) = delete;

  // The walk: the script name (the keys, hashes and lock word are plain
  // words read where they lie).
  void unmash(mash_info& info, void* owner, uint32_t section);
  // After loading: the lock zeroed, the cache bound by its key (one more
  // user of it), the run-time words cleared.
  void post_unmash();

  // Shows the record at a place (stopping what it showed before): the prop
  // placed by `offset` under the parent when use_offset is set, else at
  // `position` facing `direction` (relative to the parent when there is
  // one); the Ise effect on the prop, or on the parent or owner without one;
  // the script function called with (position, direction, other, owner);
  // the sound posted on sound_source, or the owner, when play_sound is set
  // and its turn has come. A one-shot play forgets its prop at once (the
  // cache entry fades by itself); a looping one keeps it until the next stop
  // or play. visibility_distance > 0 sets the prop's distance clip.
  void play(bool looping, const vector3d& position, const vector3d& direction, entity_base* owner,
            entity_base* other, entity_base* parent, const vector3d& offset, bool use_offset, bool play_sound,
            entity_base* sound_source, float visibility_distance);
  // Posts the stop sound on the sound entity and removes a looping prop
  // through the world (no fade).
  void stop();
  // Drops the cache reference and destroys the prop.
  void release();

  // The keys sit in unions so that the in-place constructor, which names
  // neither, leaves their loaded words alone.
  union {
    resource_key effect_template;  // template of a looping play's prop; empty none
  };
  union {
    resource_key cache_key;  // the fx_cache of one-shot plays; empty none
  };
  uint32_t sound_event;          // string_hash; 0 none
  uint32_t stop_sound_event;     // string_hash; 0 none
  uint32_t ise_effect;           // string_hash; 0 none
  uint32_t sound_entity;         // run time: where the sounds are posted
  mString script_function;       // empty none
  fx_cache* cache;               // run time: bound at fix-up
  uint32_t effect_entity;        // run time: a looping play's prop; 0 none
  uint32_t ise_handle;           // run time: a looping Ise effect
  uint16_t sound_interval;       // plays skipped between two sounds
  uint16_t sound_counter;        // run time: plays since the last sound
  uint32_t word_60;              // stored; nothing reads it
  recursive_lock lock;           // held through play and stop
};
static_assert(offsetof(weapon_fx_record, effect_template) == 0);
static_assert(offsetof(weapon_fx_record, cache_key) == 8);
static_assert(offsetof(weapon_fx_record, sound_event) == 16);
static_assert(offsetof(weapon_fx_record, stop_sound_event) == 20);
static_assert(offsetof(weapon_fx_record, ise_effect) == 24);
static_assert(offsetof(weapon_fx_record, sound_entity) == 28);
static_assert(offsetof(weapon_fx_record, script_function) == 32);
static_assert(offsetof(weapon_fx_record, cache) == 44);
static_assert(offsetof(weapon_fx_record, effect_entity) == 48);
static_assert(offsetof(weapon_fx_record, ise_handle) == 52);
static_assert(offsetof(weapon_fx_record, sound_interval) == 56);
static_assert(offsetof(weapon_fx_record, sound_counter) == 58);
static_assert(offsetof(weapon_fx_record, word_60) == 60);
static_assert(offsetof(weapon_fx_record, lock) == 64);
static_assert(sizeof(weapon_fx_record) == 80);
static_assert(alignof(weapon_fx_record) == 8);

// Creates the looping props that plays inside jobs left waiting, in the
// order they were asked for, and shows them as play would have. A prop
// whose record was stopped, played again or released meanwhile is not made.
// The game's own thread only (the world-objects step).
void weapon_fx_records_create_pending();

// Starts "<name>(vector3d,vector3d,entity,entity)" with the four arguments
// on the entity's script instance, or as a global function for null; the
// call runs with the script manager's frame. False when there is no such
// function. The weapons' script callbacks (effect records, gun pellets).
bool weapon_script_call(const char* name, const vector3d& a, const vector3d& b, entity_base* c, entity_base* d,
                        entity_base* on);
// Looping props waiting to be created (tests and diagnostics).
uint32_t weapon_fx_records_pending_count();
