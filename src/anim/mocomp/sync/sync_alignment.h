// Sync alignment: paired animations are authored so that a marker on each
// actor, its sync member ("SYNC", "SYNC1" ... "SYNC9"), coincides with the
// partner's in position and orientation. These calls bring two entities into
// that relation. The synchronised motion compensators use them every frame;
// the AI's car-driving states, the place-in-car command, the hero's
// car-combat states and the vehicle's occupant update snap an actor onto a
// vehicle with als_sync_align_to_entity; the hero's prop throw keeps a held
// prop on its sync member with als_sync_move_to_member.
//
// Nothing here takes a lock: the movers' transforms are written from the
// caller's thread (the synchronised compensators run all their pairs in one
// als_mocomp job).
#pragma once

#include <cstdint>

#include "core/base/service_table.h"
#include "core/math/matrix4x4.h"
#include "core/math/vector3d.h"

class entity_base;

// A member index: 0 and above a member or bone of a conglomerate, the
// entity itself, or not searched yet (the callers' caches only).
inline constexpr int16_t sync_member_self = -1;
inline constexpr int16_t sync_member_unknown = -2;
inline constexpr uint32_t sync_member_name_count = 10;
// The string_hash of "SYNC", "SYNC1" ... "SYNC9", in that order.
extern const uint32_t sync_member_names[sync_member_name_count];

// The pair of sync members, one on each entity, whose world positions are
// closest. The names are tried in order and only up to the first one an
// entity lacks; on equal distances the pair found first wins; an entity
// without "SYNC" stands for itself (-1), and once B stands for itself no
// further member of A is compared.
void als_sync_find_member_pair(entity_base* a, entity_base* b, int16_t* index_a, int16_t* index_b);

// Moves and turns the mover so that its sync member closes the fraction
// position_weight of the gap to the target member, and turns its member
// frame the fraction orientation_weight (1 or more: all of it) toward the
// target's. Frames are rotation only (position row 0, 0, 0, 1), the member
// positions apart; both are inputs only. A position-locked mover turns about
// its own origin; weights of 0.0001 or less do nothing. Last, unless physics
// runs for it while synchronised, the mover's velocity is zeroed.
void als_sync_move_to_member(float dt, entity_base* target, const matrix4x4& target_frame,
                             const vector3d& target_position, entity_base* mover, const matrix4x4& mover_frame,
                             const vector3d& mover_position, float position_weight, float orientation_weight,
                             bool position_locked, bool orientation_locked);

// A complete two-sided alignment of A and B in one call: B toward A, then A
// toward B, from member frames taken before either moved (each side free
// closes half the gap, or all of it against a locked side). Each entity's
// flags come orientation first, then position. A negative dt stands for the
// game's current frame time.
void als_sync_align_to_entity(entity_base* a, bool a_orientation_locked, bool a_position_locked, entity_base* b,
                              bool b_orientation_locked, bool b_position_locked, float position_blend,
                              float orientation_blend, float dt);

namespace als {

// The entity's world position; the origin without a transform.
vector3d sync_origin(const entity_base* e);

// A sync member's world frame split as the alignment takes it: the rotation
// (position row 0, 0, 0, 1, re-orthonormalised) and the member's position.
struct sync_member_frame {
  matrix4x4 rotation;
  vector3d position;
};
// The frame of the member of that index (the entity's own world transform
// for a negative index, or one the conglomerate does not have).
sync_member_frame sync_frame_of(entity_base* entity, int16_t index);

// One side of a pair: the entity, its member frame, and what may not move.
struct sync_side {
  entity_base* entity;
  sync_member_frame frame;
  bool position_locked;
  bool orientation_locked;
};
// B toward A, then A toward B, each skipped when both its locks are set;
// a side's weight is 0 when it is locked, the blend in full when the
// partner's matching lock is set, else half of it.
void sync_move_pair(float dt, const sync_side& a, const sync_side& b, float position_blend, float orientation_blend);

}  // namespace als

// A negative dt takes the game's last frame time (als_game_source().frame_time).
