#pragma once
// The game's ragdoll: a knocked-out actor's skeleton handed to physics as
// ten part bodies joined by ragdoll joints, whose bones then follow the
// bodies until the physical-interface layer hands the actor back to its
// animation. The record holds the physics part (bodies, joints, actuators,
// rest and launch state), the bone bindings, markers and offsets that carry
// the bodies' poses back to every bone of the skeleton, and the collision
// part the sub-step stage works on. Records come from a pool of sixteen.
//
// Everything here runs on the main thread; the frame step calls the drive
// before and the write-back after every engine step.

#include <cstdint>

#include "core/base/service_table.h"
#include "core/math/matrix4x4.h"
#include "core/math/vector3d.h"
#include "core/math/vector4.h"
#include "physics/engine/gjk/gjk_geom.h"
#include "physics/game/phys_records.h"
#include "physics/game/physics_substep_stage.h"
#include "physics/game/ragdoll/ragdoll_parts.h"
#include "physics/game/ragdoll/ragdoll_physics.h"

class conglomerate;
class entity_base;
struct physical_interface;

inline constexpr int32_t ragdoll_pool_size = 16;
inline constexpr int32_t ragdoll_max_bone_offsets = 128;
inline constexpr int32_t ragdoll_max_bindings = 10;
inline constexpr int32_t ragdoll_max_markers = 8;
inline constexpr int32_t ragdoll_part_pair_count = 9;
inline constexpr uint16_t ragdoll_root_self = 65535;

// A body bone: where it sits in its parent bone's frame, where it sits in
// its body's frame (once the body exists), the bone and the body.
struct ragdoll_bone_binding {
  vector3d parent_position;
  vector3d body_position;
  int16_t bone;  // member index
  int32_t body;  // part index
};

// A bone that follows another bone's body rather than its skeleton parent.
struct ragdoll_bone_marker {
  int16_t followed;  // member index
  int16_t bone;
};

struct alignas(16) ragdoll {
  ragdoll_physics physics;
  phys_fixed_vector<matrix4x4, ragdoll_max_bone_offsets> bone_offsets;  // local poses, in walk order
  phys_fixed_vector<ragdoll_bone_binding, ragdoll_max_bindings> bindings;
  phys_fixed_vector<ragdoll_bone_marker, ragdoll_max_markers> markers;
  phys_ragdoll_collision collision;
  phys_gjk_geom_double_sphere shapes[ragdoll_part_count];  // the collision parts' shapes
  vector3d cached_position;  // the entity's position at the start of the frame
  conglomerate* actor;
  uint16_t root_bone;  // member index of the pelvis
  uint8_t joints_present;
  uint8_t limp;        // joint friction off after the step
  uint8_t follow;      // TODO(interfaces): the interface's follow operations, not known
  uint8_t flag_3;  // what it means is not known
  uint8_t pose_drive;  // the joints' actuators exist
};

extern phys_dense_pool<ragdoll, ragdoll_pool_size> g_ragdolls;

// What the ragdolls ask of the layers above physics is part of
// phys_interface_hooks (physics_world.h), which the physical-interface layer
// installs. The bits set_up_pendulums answers:
inline constexpr uint32_t ragdoll_pendulum_anchored = 0x1;
inline constexpr uint32_t ragdoll_pendulum_resolved = 0x2;

inline constexpr float ragdoll_substep_anchored = 0.016806723f;
inline constexpr float ragdoll_substep_free = 0.033898305f;

// ---- construction and release ----

// A ragdoll of the actor's skeleton, or null: the pool is full, the actor
// is no skeleton, a named bone is missing, the skeleton needs more than 128
// bone offsets, 10 bindings or 8 markers, or a body or joint could not be
// had. A refusal releases what it made; the caller keeps the animation.
ragdoll* ragdoll_create(entity_base* actor);
void ragdoll_destroy(ragdoll* r);

// The animation's snapshots of the ten body bones (0: the earlier, 1: the
// later), consumed by the next construction.
void ragdoll_capture_pose(entity_base* actor, int32_t snapshot);
// Drives every jointed part toward the pose the animation gives its bones.
void ragdoll_set_pose_drive(ragdoll* r, float strength);

// Every ragdoll forgotten (its bodies went with the engine world) and out
// of the collision stage.
void ragdolls_reset();

// ---- the frame ----

void ragdoll_frame_drive(ragdoll* r, float dt);
void ragdoll_frame_after(ragdoll* r, float dt);
// Every live ragdoll: the drive and the launch step, and the after-step.
void ragdolls_frame_drive(float dt);
void ragdolls_frame_after(float dt);

void ragdoll_entity_pose_from_bodies(ragdoll* r);
void ragdoll_skeleton_from_bodies(ragdoll* r);

// ---- transfers between bodies and bones ----

// The binding's bone from its body: rotation of the body's pose composed
// with M, the origin the body position of the binding through the body's
// pose and M (or the binding's body position through N when given).
void ragdoll_part_to_bone(ragdoll* r, const ragdoll_bone_binding& binding, const matrix4x4& m,
                          const matrix4x4* n);
// The binding's body from its bone.
void ragdoll_part_from_bone(ragdoll* r, const ragdoll_bone_binding& binding);
void ragdoll_entity_follow(ragdoll* r, float dt);
void ragdoll_post_step(ragdoll* r, float dt);

// ---- collision parts ----

phys_ragdoll_part* ragdoll_find_part(ragdoll* r, int32_t part_index);
// A part with a double-sphere shape, or null once ten are in use.
phys_ragdoll_part* ragdoll_part_create(ragdoll* r, int32_t part_index);

// The ragdoll whose collision part this is, or null.
ragdoll* ragdoll_of_collision(const phys_ragdoll_collision* collision);
