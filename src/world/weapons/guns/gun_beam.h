#pragma once
// Gun beams: the look of a gun's shots (the beam description a gun holds
// twice, for its shots and for its sight), the tracer and bolt records that
// carry a `beam` entity each, and the pool those records live in. One pool
// serves every gun of a weapon description, so firing never makes or
// destroys an entity: records go from idle to live and back, and only the
// last gun to let go of a pool destroys its beams.

#include <cstddef>
#include <cstdint>
#include <vector>

#include "core/locks/recursive_lock.h"
#include "core/math/records/color32.h"
#include "core/math/vector3d.h"
#include "resources/resource_key.h"

class gun_weapon_interface;
struct gun_beam_pool;
struct mash_info;
struct nglTexture;

// The optional second texture a description may carry (behind a 0xAF
// presence byte in the stored stream): its name and the texture bound from
// it at fix-up.
struct beam_second_texture {
  resource_key texture_name;
  nglTexture* texture;  // run time: 0 in stored data
};
static_assert(sizeof(beam_second_texture) == 12);
static_assert(offsetof(beam_second_texture, texture) == 8);

// The look of a gun's beams. Embedded in the gun weapon interface, loaded
// with it; the fields from texture on are bound or set at run time.
struct beam_description {
  resource_key texture_name;          // 0: empty, no texture of its own
  color32 color;                      // both end colours
  float thickness;
  nglTexture* texture;                // bound from texture_name; null keeps the beam's own
  float tiles_per_meter;
  float render_extra;                 // the beam's extra render value
  uint32_t additive;                  // non-zero: additive blending
  beam_second_texture* second_texture;
  uint32_t current_beam;              // handle; the sight beam's entity for a sight beam
  vector3d origin_offset;             // sight origin in the weapon's frame
  float bolt_speed;                   // units per second
  float bolt_max_length;
  float tracer_lifetime;              // seconds
  gun_weapon_interface* owner;        // the gun holding it, set at fix-up
  gun_beam_pool* pool;                // the shot beam's pool

  // The look's defaults: no texture, opaque red, 0.05 thick, no tiling, no
  // extra value, blended normally. The run-time words are cleared.
  void set_defaults();
  // Clears the run-time words before a load overwrites the stored ones.
  void clear_run_time();
  // The walk after the gun's fixed part: the presence byte of the second
  // texture, then the record in the stream it was read from. False on a
  // fault of the reader.
  bool unmash(mash_info& info, void* owner, uint32_t section);
  // Looks the textures of the names up in the renderer (an empty name binds
  // nothing) and clears the current beam, owner and pool.
  void bind_texture();
  // The gun lets go: its current beam entity is destroyed, its pool
  // reference given back and its textures dropped.
  void release(gun_weapon_interface* gun);
};
static_assert(sizeof(beam_description) == 72);
static_assert(offsetof(beam_description, color) == 8);
static_assert(offsetof(beam_description, thickness) == 12);
static_assert(offsetof(beam_description, texture) == 16);
static_assert(offsetof(beam_description, tiles_per_meter) == 20);
static_assert(offsetof(beam_description, render_extra) == 24);
static_assert(offsetof(beam_description, additive) == 28);
static_assert(offsetof(beam_description, second_texture) == 32);
static_assert(offsetof(beam_description, current_beam) == 36);
static_assert(offsetof(beam_description, origin_offset) == 40);
static_assert(offsetof(beam_description, bolt_speed) == 52);
static_assert(offsetof(beam_description, bolt_max_length) == 56);
static_assert(offsetof(beam_description, tracer_lifetime) == 60);
static_assert(offsetof(beam_description, owner) == 64);
static_assert(offsetof(beam_description, pool) == 68);

// One tracer: a beam from the muzzle to the hit point that stays for the
// description's lifetime.
struct gun_beam {
  gun_weapon_interface* owner;  // null while idle
  uint32_t beam;                // entity handle
  float remaining;              // seconds left
};
static_assert(sizeof(gun_beam) == 12);
static_assert(offsetof(gun_beam, beam) == 4);

// A victim a bolt has met (its flight fills the list).
struct blaster_beam_hit {
  uint32_t victim;
  uint8_t flag;
  uint8_t pad[3];
};
static_assert(sizeof(blaster_beam_hit) == 8);

// One bolt: a beam that flies with its record.
struct blaster_beam {
  // A record with its hidden beam entity (family "blaster_beam").
  blaster_beam();
  // The beam entity goes with the record.
  ~blaster_beam();
  blaster_beam(const blaster_beam&) = delete;
  blaster_beam& operator=(const blaster_beam&) = delete;

  gun_weapon_interface* owner;  // null while idle
  std::vector<blaster_beam_hit> hit_list;
  uint32_t beam;
  uint32_t reserved;
  uint32_t target;
  float turn_rate;        // radians per second towards the target
  vector3d tail_position; // rear end of the visible bolt
  float speed;
  vector3d direction;     // unit
  float range_left;
  int32_t delay;          // frames before the first move
  bool alive;
  uint8_t pad_alive[3];
  int32_t hit_count;
  int32_t penetration_count;
};
static_assert(offsetof(blaster_beam, hit_list) == 4);
static_assert(offsetof(blaster_beam, beam) == 16);
static_assert(offsetof(blaster_beam, target) == 24);
static_assert(offsetof(blaster_beam, tail_position) == 32);
static_assert(offsetof(blaster_beam, speed) == 44);
static_assert(offsetof(blaster_beam, direction) == 48);
static_assert(offsetof(blaster_beam, range_left) == 60);
static_assert(offsetof(blaster_beam, delay) == 64);
static_assert(offsetof(blaster_beam, alive) == 68);
static_assert(offsetof(blaster_beam, penetration_count) == 76);
static_assert(sizeof(blaster_beam) == 80);

// The beam records of one weapon description.
struct gun_beam_pool {
  uint32_t key;  // the weapon's description id
  int32_t ref_count;
  recursive_lock lock;
  std::vector<gun_beam*> idle_tracers;
  std::vector<gun_beam*> live_tracers;
  std::vector<blaster_beam*> idle_bolts;
  std::vector<blaster_beam*> live_bolts;

  // The first idle tracer (or a new one) for the owner with that lifetime,
  // now live; its beam handle in out.
  void acquire_tracer(uint32_t& out, float lifetime, gun_weapon_interface* owner);
  // The first idle bolt (its hits cleared) or a new one, now live.
  blaster_beam* acquire_bolt(gun_weapon_interface* owner);
  // A live bolt back to idle, its beam hidden; nothing for one not live.
  void release_bolt(blaster_beam* bolt);
  // Ages the live tracers; one whose time is up is hidden and idle.
  void update(float dt);
  // Every live record of the owner back to idle, their beams hidden.
  void release_owner(gun_weapon_interface* owner);
  // Every record and its beam entity, then the lists.
  void destroy();
};
static_assert(offsetof(gun_beam_pool, ref_count) == 4);
static_assert(offsetof(gun_beam_pool, lock) == 8);
static_assert(offsetof(gun_beam_pool, idle_tracers) == 24);

// The pool of that description id, made on first use, holding at least
// `count` bolt records (bolts) or tracer records (else); one more user.
gun_beam_pool* gun_beam_pool_acquire(uint32_t key, bool bolts, uint32_t count);
// Gives back the owner's reference: the last one destroys the pool (and the
// pool list with the last pool); otherwise the owner's live records go idle.
void gun_beam_pool_release(gun_beam_pool* pool, gun_weapon_interface* owner);
// Ages every pool's tracers: the world-objects step, once a frame.
void gun_beam_pools_frame_update(float dt);
// The pools alive, in the order they were made (empty when the list is gone).
std::vector<gun_beam_pool*> gun_beam_pool_list();
// Whether the pool list exists (it goes with the last pool).
bool gun_beam_pool_list_exists();

// A gun's shot drawn as a beam. With a bolt list, a bolt leaves start along
// end − start for the gun's range (300 when it has none); without, a tracer
// runs from start to end. Beam entities that
// no longer resolve get no set-up (the record stays live).
void gun_beam_draw_shot(beam_description& description, const vector3d& start, const vector3d& end,
                        gun_weapon_interface* owner, std::vector<blaster_beam*>* bolts, uint32_t target,
                        float turn_rate);

// A fresh beam entity of the id family (a record's "gun_beam" or
// "blaster_beam", the sight beam's "gun_beam"), in the world's list; its
// handle, 0 without a world. A record's beam is then kept out of
// collisions and hidden.
uint32_t gun_beam_make_entity(const char* family);
// Destroys the beam entity of that handle through the world when it still
// resolves.
void gun_beam_destroy_entity(uint32_t handle);

// unit(end − start); equal points give (0, 0, 1), the direction of a new
// bolt, rather than a direction of not-a-numbers.
vector3d gun_beam_direction(const vector3d& start, const vector3d& end);
