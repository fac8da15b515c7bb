#pragma once
// The capsule updater of an actor: decides the actor's collision capsule.
// Modes 0-2 hold one of three fixed shapes (written only when forced),
// mode 3 carries shape 1 along with the pelvis bone, and mode 4 fits the
// capsule every frame to two weighted groups of skeleton bones. The record
// is the 176 bytes an actor's image carries, so its layout is the stored one.

#include <cstddef>
#include <cstdint>

#include "core/base/service_table.h"
#include "core/math/vector3d.h"

class actor;
class collision_capsule;
class entity_base;
struct capsule_updater_config;

inline constexpr uint32_t capsule_flag_floor_clamp = 0x1;
inline constexpr uint32_t capsule_flag_weights_dirty = 0x2;
inline constexpr uint32_t capsule_flag_scale = 0x4;
inline constexpr uint32_t capsule_flag_keep = 0x8;
// Set once the record's pack has been fixed up: the record lies in pack
// memory and is never freed.
inline constexpr uint32_t capsule_flag_loaded = 0x10;

inline constexpr int16_t capsule_bone_end = -2;      // ends a group
inline constexpr int16_t capsule_bone_missing = -1;  // a bone the actor lacks

// A fixed shape in the actor's space: end a, end b, radius.
struct capsule_shape {
  float end_a[3];
  float end_b[3];
  float radius;
};
static_assert(sizeof(capsule_shape) == 28);

struct capsule_updater {
  actor* owner;                      // 0
  int32_t mode;                      // 4
  int32_t previous_mode;             // 8
  collision_capsule* capsule;        // 12
  capsule_shape shapes[3];           // 16: shape 1 is in pelvis space in mode 3
  int16_t bone_index[2][5];          // 100: group A (end a), group B (end b)
  float bone_weight[2][5];           // 120
  float fitted_radius;               // 160
  float end_offset[2];               // 164: along up, added to end a and end b
  uint32_t flags;                    // 172

  void bind(actor* a);
  void set_end_bone_a(uint32_t entry, int16_t bone, float weight);
  void set_end_bone_b(uint32_t entry, int16_t bone, float weight);
  void set_fitted_radius(float r) { fitted_radius = r; }
  void set_floor_clamp(bool on);
  void normalise_bone_weights();
  void reset(bool keep);
  // The mode and fixed-shape setters of the mission and cut-scene code:
  // each forces an update when it changes what is current.
  void set_mode(int32_t new_mode);
  void set_shape_1(const vector3d& a, const vector3d& b, float radius);
  void set_shape_2(const vector3d& a, const vector3d& b, float radius);
};
static_assert(sizeof(capsule_updater) == 176);
static_assert(offsetof(capsule_updater, shapes) == 16);
static_assert(offsetof(capsule_updater, bone_index) == 100);
static_assert(offsetof(capsule_updater, bone_weight) == 120);
static_assert(offsetof(capsule_updater, fitted_radius) == 160);
static_assert(offsetof(capsule_updater, flags) == 172);
using collision_capsule_updater = capsule_updater;

// Recomputes the owner's capsule from the updater's mode and writes it.
void actor_collision_capsule_update(capsule_updater* u, bool force);

// A new updater from the heap for the actor, reset, bound and configured
// as the actor asks (floor clamp, fitted radius, mode and two bone sets);
// null when the heap has no room.
capsule_updater* capsule_updater_create(actor* owner, const capsule_updater_config* config);
void capsule_updater_free(capsule_updater* u);

// What the floor clamp reads of the actor's standing interface.
struct capsule_standing_facts {
  float floor_offset;
  vector3d surface;  // x and z used
  bool standing;
};

// The standing interface lies above the collision area and answers the
// facts (phys_interface_services' standing_facts, physics/game/
// physics_world.h); without it no actor has floor data and the clamp is never
// applied.

// The lift along the surface of a standing actor's fitted ends.
extern float g_capsule_standing_lift;
