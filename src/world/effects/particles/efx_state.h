#pragma once
// The particle runtime's one state block: fixed pools of instances,
// particles, trails and trail points, the ring that orders the live
// instances, and the collector that recycles the dead ones. Nothing here is
// allocated after efx_init.
//
// The instances' spawn, update and stop (efx_instances.h) fill these records;
// the world's particle generators and the effect system's particle wrapper
// hold instances of them.

#include <cstddef>
#include <cstdint>

#include "core/math/matrix4x4.h"

struct FxEffect;
struct FxEffectDirectoryEntry;
struct efx_state;
struct efx_segment;

constexpr int efx_instance_capacity = 512;
constexpr int efx_particle_capacity = 3072;
constexpr int efx_trail_capacity = 128;
constexpr int efx_trail_point_capacity = 512;
// A pooled record's link: its byte offset from its pool's start / 4.
constexpr uint16_t efx_no_link = 0xFFFF;

// The update's calls that take times pass them in SSE registers: on the
// stack a copied double goes as two 32-bit pushes, which the callee's one
// 64-bit load waits on, several times an instance in every frame. (Clang
// does not know the attribute; its build passes them on the stack.)
#if defined(__GNUC__) && !defined(__clang__) && defined(__i386__)
#define EFX_SSE_ARGS __attribute__((sseregparm))
#else
#define EFX_SSE_ARGS
#endif

// One running copy of an effect definition.
struct FxInstance {
  FxEffect* definition;  // null: the slot is free
  uint32_t refs;         // count 0-15, self bit 16, children 17-26, exclusive lock 28-31
  uint16_t sprite_list;
  uint16_t other_list;
  uint16_t sprite_cursor;
  uint16_t trail_list;
  uint16_t random_offset;
  uint16_t parent;
  uint32_t update_frame;
  FxEffectDirectoryEntry* directory_entry;
  int32_t start_time;
  int32_t last_time;
  float distance;
  matrix4x4 transform;
  matrix4x4 target_transform;
  matrix4x4 previous_transform;
  float bounds[4];
  uint8_t culled;
  uint8_t pad[3];
};
static_assert(offsetof(FxInstance, transform) == 40);
static_assert(sizeof(FxInstance) == 252);

struct FxParticle {
  uint8_t element;
  uint8_t emission;
  uint8_t rest_age;
  uint8_t path_phase;
  uint16_t next;
  uint16_t previous;
  int32_t birth_ms;
  int32_t simulated_ms;
  float extra_velocity[3];
  int32_t sort_key;
  float position[3];
  uint32_t per_type;
};
static_assert(sizeof(FxParticle) == 48);

struct FxTrail {
  uint16_t next;
  uint16_t first_point;
  uint16_t last_point;
  uint8_t element;
  uint8_t point_counter;
  float path_length;
};
static_assert(sizeof(FxTrail) == 12);

// One point of a trail, placed by the emission and aged by the simulation.
struct FxTrailPoint {
  float position[3];
  float path_length;  // the instance's distance where it was placed
  int32_t birth_ms;
  uint16_t next;
  int16_t sim_state;  // the simulation's: 1 once the point has died
  int8_t axes[6];     // two unit axes of the transform there, x 127
  uint8_t counter;    // the trail's point counter when placed
  uint8_t pad;
};
static_assert(sizeof(FxTrailPoint) == 32);
static_assert(offsetof(FxTrailPoint, next) == 20);
static_assert(offsetof(FxTrailPoint, axes) == 24);

struct efx_view {
  int32_t valid;
  int32_t plane_count;
  float planes[6][4];
  matrix4x4 camera;
};
static_assert(sizeof(efx_view) == 168);

// Drawing's open batch: consecutive triangles of one material that become
// one render-list entry (efx_draw.h). Empty bounds are +100000 in every
// component of the minimum and -100000 in the maximum.
struct FxDrawBatch {
  float bounds_min[4];
  float bounds_max[4];
  uint16_t* first_index_data;  // where the batch's first index was written
  uint32_t index_count;        // added and not yet submitted
  uint32_t first_index;        // in this frame's index buffer
  uint32_t material;           // the first word of a visual reference
  uint32_t primitive;          // Direct3D primitive type (4, triangle list)
  uint32_t sort_layer;         // of the elements that fill it
};
static_assert(sizeof(FxDrawBatch) == 56);

typedef bool (*efx_collision_test_fn)(efx_state* state, efx_segment* path);

struct efx_state {
  uint8_t initialised;
  uint8_t instance_died;
  uint8_t pad0[2];
  efx_view current_view;
  efx_view pending_view;
  alignas(8) double time;
  int32_t time_ms;
  int32_t previous_time_ms;
  int32_t frame_number;
  FxParticle* free_particles;
  FxTrailPoint* free_trail_points;
  FxTrail* free_trails;
  FxInstance instances[efx_instance_capacity];
  FxParticle particles[efx_particle_capacity];
  FxTrail trails[efx_trail_capacity];
  FxTrailPoint trail_points[efx_trail_point_capacity];
  int32_t particles_in_use;
  int32_t trail_points_in_use;
  int32_t trails_in_use;
  uint32_t ring_tail;
  uint32_t ring_published;
  uint32_t ring_reserved;
  uint16_t ring_slots[efx_instance_capacity];
  int32_t ring_access;  // readers in the ring, or -1 while the collector or a rebind owns it
  FxDrawBatch draw_batch;
  efx_collision_test_fn collision_test;
  float collision_planes[6][4];
  int32_t collision_plane_count;
};

// The process's state: null before efx_init and after efx_shutdown.
efx_state* efx_get_state();

// Threads the free lists in address order, clears the counts and gives the
// ring every slot, free.
void efx_state_init_pools(efx_state* state);

// Link arithmetic: a record's link is its byte offset in its pool / 4.
inline uint16_t efx_particle_link(const efx_state* s, const FxParticle* p) {
  return static_cast<uint16_t>((reinterpret_cast<const char*>(p) - reinterpret_cast<const char*>(s->particles)) / 4);
}
inline FxParticle* efx_particle_at(efx_state* s, uint16_t link) {
  return link == efx_no_link ? nullptr : reinterpret_cast<FxParticle*>(reinterpret_cast<char*>(s->particles) + link * 4u);
}
inline uint16_t efx_trail_point_link(const efx_state* s, const FxTrailPoint* p) {
  return static_cast<uint16_t>((reinterpret_cast<const char*>(p) - reinterpret_cast<const char*>(s->trail_points)) / 4);
}
inline FxTrailPoint* efx_trail_point_at(efx_state* s, uint16_t link) {
  return link == efx_no_link ? nullptr
                             : reinterpret_cast<FxTrailPoint*>(reinterpret_cast<char*>(s->trail_points) + link * 4u);
}
inline uint16_t efx_trail_link(const efx_state* s, const FxTrail* t) {
  return static_cast<uint16_t>((reinterpret_cast<const char*>(t) - reinterpret_cast<const char*>(s->trails)) / 4);
}
inline FxTrail* efx_trail_at(efx_state* s, uint16_t link) {
  return link == efx_no_link ? nullptr : reinterpret_cast<FxTrail*>(reinterpret_cast<char*>(s->trails) + link * 4u);
}

// The free lists. A free record's first word points to the next. Both run
// under the global spin lock (checked in debug builds); pop counts the
// record in, the caller of push counts it out. An empty list pops null.
void* efx_pool_pop(void** head, int32_t* in_use);
void efx_pool_push(void** head, void* record);

// The ring. A spawn reserves a slot by ticket (false when all 512 are live or
// being built), then publishes in ticket order once the instance is built.
bool efx_ring_reserve(efx_state* state, uint32_t* ticket, uint16_t* slot);
void efx_ring_publish(efx_state* state, uint32_t ticket);
// Readers walking the live range; the last out runs the collector when an
// instance died.
void efx_ring_enter_reader(efx_state* state);
void efx_ring_leave_reader(efx_state* state);
// Recycles the slots of instances with no reference left, only while no
// reader is in; it never waits.
void efx_collect_instances(efx_state* state);
// Returns each of the instance's trails to the trail pool.
void efx_free_instance_trails(efx_state* state, FxInstance* instance);

// Stops every live instance of the definition (efx_instances.cpp), each
// under its exclusive lock; answers how many it stopped.
int efx_stop_instances_of(const FxEffect* definition);

// The default collision test: the collision planes (efx_simulation.cpp).
bool efx_plane_collision_test(efx_state* state, efx_segment* path);

// Start-up's allocation and shut-down's release of the state block.
efx_state* efx_state_create();
void efx_state_destroy();
