// The parts of a conglomerate that its pack data describes by index: the
// bone table (sorted by name hash, linked by member indices), the shared
// tables several conglomerates may hold, and the checks every index gets
// when the conglomerate is loaded, so that no lookup, link or placement
// later walks outside a table or around a loop.
//
// Member index: 0 to M-1 the members, M to M+B-1 the bones (bone number =
// index - M), -1 the conglomerate itself, -2 not found; 0xFFFE ends child and
// sibling chains.
#pragma once

#include <cstddef>
#include <cstdint>

#include "core/math/matrix4x4.h"
#include "resources/mash/mash_vector.h"

inline constexpr int16_t member_index_self = -1;
inline constexpr int16_t member_index_none = -2;
inline constexpr uint16_t bone_link_end = 0xFFFE;
inline constexpr uint8_t member_parent_conglomerate = 255;

struct bone_record {
  uint32_t name;        // string_hash of the bone's name; the table is sorted by it
  uint32_t matrix;      // index into the bone matrices
  uint32_t flags;       // bit 0: left out of the visual bound
  uint16_t self;        // M + bone number
  int16_t parent;       // member index of the parent bone; negative for a root
  uint16_t first_child; // member index, or bone_link_end
  uint16_t next_sibling;
};
static_assert(sizeof(bone_record) == 20);
static_assert(offsetof(bone_record, self) == 12);
static_assert(offsetof(bone_record, next_sibling) == 18);

// A reference to a vector in pack memory that several conglomerates may
// share: taking it counts up and clears the ownership flag; the last release
// tears the vector down (and, when owned, frees it and the reference).
template <class T>
struct shared_table_ref {
  mash_vector<T>* table;
  uint16_t count;
  uint16_t owned;

  void take() {
    ++count;
    owned = 0;
  }
};
static_assert(sizeof(shared_table_ref<uint8_t>) == 8);

// Releases the holder's reference and clears the holder's pointer.
template <class T>
void shared_table_release(shared_table_ref<T>*& holder);

// What a loaded conglomerate's indices must satisfy.
struct skeleton_view {
  const bone_record* bones;
  uint32_t bone_count;
  uint32_t member_count;
  uint32_t bone_matrix_count;
};

// Every bone's self, parent, child, sibling and matrix index in range and the
// child/sibling links a tree (each bone reached at most once from the roots,
// so no chain loops); parent chains end. Reports the first fault and answers
// false.
bool skeleton_validate(const skeleton_view& skeleton, uint32_t conglomerate_id);

// Each member's parent byte names the conglomerate, a member or a bone, and
// member parent chains end. parents may be null (every member under the
// conglomerate).
bool member_parents_validate(const uint8_t* parents, uint32_t parent_count, uint32_t member_count,
                             uint32_t bone_count, uint32_t conglomerate_id);

// A member's local matrix index lies in the member local matrices.
bool member_local_index_valid(uint16_t local_index, uint32_t local_matrix_count);

// The bone of a member index, or null.
const bone_record* skeleton_bone(const skeleton_view& skeleton, int32_t member_index);
// Binary search on the name; the bone number or -1.
int32_t skeleton_find(const skeleton_view& skeleton, uint32_t name);

// Places bone `bone_number` at `new_matrix` (in the conglomerate's frame)
// and carries its descendants along so that each keeps its placement
// relative to its parent; rotation rows of the descendants are
// re-orthonormalised. The pending work grows as the hierarchy needs (the
// validated tree bounds it by the bone count).
void skeleton_place_bone(const skeleton_view& skeleton, matrix4x4* matrices, uint32_t bone_number,
                         const matrix4x4& new_matrix);
// Adds the offset to the position rows of the bone and of every descendant
// (w set to 1).
void skeleton_translate_bone(const skeleton_view& skeleton, matrix4x4* matrices, uint32_t bone_number,
                             const vector3d& offset);

template <class T>
void shared_table_release(shared_table_ref<T>*& holder) {
  shared_table_ref<T>* ref = holder;
  holder = nullptr;
  if (ref == nullptr) return;
  if (ref->count > 0) --ref->count;
  if (ref->count != 0) return;
  if (ref->table != nullptr) {
    ref->table->release();
    if (ref->owned) {
      mash_heap_free(ref->table);
      ref->table = nullptr;
    }
  }
  if (ref->owned) mash_heap_free(ref);
}
