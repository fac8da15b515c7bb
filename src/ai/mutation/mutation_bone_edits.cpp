/*
 * Applies scale and translation records to a conglomerate's bone matrices, in place. An apply
 * edits the bound bone first, then looks up its bone record through member_index and hands the
 * first child to one of the subtree walkers. The walkers need the bone's matrix from before the
 * edit as well as the new one, since descendants are stored in model space and not relative to
 * their parent. Edits build on whatever the matrices hold at the time, so the order in which
 * records are applied matters.
 */
#include "ai/mutation/mutation_bone_edits.h"

#include <vector>

#include "ai/mutation/mutation_records.h"
#include "core/debug/debug.h"
#include "entity/conglomerate/conglomerate.h"
#include "entity/model/entity_math.h"

namespace {

constexpr float threshold = 0.0001f;

// The bone number of a link; false for the end marks, the conglomerate's
// own record and member entities, which all end a chain.
bool link_bone(const skeleton_view& s, uint16_t link, uint32_t& bone) {
  // Links number the members first and the bones after them: with member_count 10 and bone_count
  // 3, link 12 is bone 2 and link 13 ends the chain. The first comparison also keeps the
  // subtraction from going below zero.
  if (s.bones == nullptr || link < s.member_count || link - s.member_count >= s.bone_count) return false;
  bone = link - s.member_count;
  // A bone whose matrix index is out of range ends its chain as well, so callers may index the
  // matrices with it unchecked.
  return s.bones[bone].matrix < s.bone_matrix_count;
}

// One more bone visited; false (reported) once the walk has visited more
// bones than the skeleton holds, which only links that lead round allow.
bool count_visit(const skeleton_view& s, uint32_t& visits, uint16_t start) {
  if (++visits <= s.bone_count) return true;
  debug_printf("mutation: the bone links below member %u lead round; the edit stops there\n", start);
  return false;
}

void set_w_column(matrix4x4& m) {
  m.m[0][3] = 0.0f;
  m.m[1][3] = 0.0f;
  m.m[2][3] = 0.0f;
  m.m[3][3] = 1.0f;
}

void set_position(matrix4x4& m, const vector3d& p) {
  m.m[3][0] = p.x;
  m.m[3][1] = p.y;
  m.m[3][2] = p.z;
  m.m[3][3] = 1.0f;
}

// The matrices are held by value: the old parent pose no longer exists in the array once the
// parent is edited.
struct pending_chain {
  uint16_t link;
  matrix4x4 parent_old;
  matrix4x4 parent_new;
};

// Top down through the subtree: a chain is taken from the work list only
// after its parent was edited, with the parent's matrices before and after.
template <class EDIT>
void walk_descendants(const skeleton_view& s, matrix4x4* matrices, uint16_t start, const matrix4x4& parent_old,
                      const matrix4x4& parent_new, EDIT edit) {
  if (matrices == nullptr) return;
  // Kept per thread so that its storage is reused between calls. It is cleared on entry because a
  // walk stopped by count_visit leaves entries behind.
  thread_local std::vector<pending_chain> work;
  work.clear();
  work.push_back({start, parent_old, parent_new});
  uint32_t visits = 0;
  while (!work.empty()) {
    // A copy, since the pop destroys the entry and a later push may move the storage.
    const pending_chain top = work.back();
    work.pop_back();
    matrix4x4 old_inverse;
    // One inverse serves the whole sibling chain. On a parent with scaled axes it is not the true
    // inverse: with an x row 2 long, a child 1 unit along x gets the relative x 2, not 0.5.
    matrix4x4_orthonormal_inverse(old_inverse, top.parent_old);
    uint32_t bone = 0;
    for (uint16_t link = top.link; link_bone(s, link, bone); link = s.bones[bone].next_sibling) {
      if (!count_visit(s, visits, start)) return;
      matrix4x4& d = matrices[s.bones[bone].matrix];
      const matrix4x4 old = d;
      edit(d, old, old_inverse, top.parent_new);
      set_w_column(d);
      // Pushed after the edit, so d is already the new matrix that the children must follow, while
      // old is the one they were posed against.
      if (s.bones[bone].first_child != bone_link_end) work.push_back({s.bones[bone].first_child, old, d});
    }
  }
}

}  // namespace

// The delta is in model space and the same for every bone, so no parent matrices are carried and
// the visiting order has no effect on the result.
void skeleton_translate_subtree(const skeleton_view& s, matrix4x4* matrices, uint16_t start, const vector3d& delta) {
  if (matrices == nullptr) return;
  thread_local std::vector<uint16_t> work;
  work.clear();
  work.push_back(start);
  uint32_t visits = 0;
  while (!work.empty()) {
    const uint16_t chain = work.back();
    work.pop_back();
    uint32_t bone = 0;
    for (uint16_t link = chain; link_bone(s, link, bone); link = s.bones[bone].next_sibling) {
      if (!count_visit(s, visits, start)) return;
      matrix4x4_add_position(matrices[s.bones[bone].matrix], delta);
      if (s.bones[bone].first_child != bone_link_end) work.push_back(s.bones[bone].first_child);
    }
  }
}

// With the arm at (1, 2, 0) and its x row stretched from 1 to 2, a hand at (2, 2, 0) lands on x =
// 1 + 1 x 2 = 3. Its own x row is then 2 long, so a finger 1 unit further lands on x = 5.
void skeleton_transform_subtree(const skeleton_view& s, matrix4x4* matrices, uint16_t start,
                                const matrix4x4& parent_old, const matrix4x4& parent_new) {
  walk_descendants(s, matrices, start, parent_old, parent_new,
                   [](matrix4x4& d, const matrix4x4& old, const matrix4x4& old_inverse, const matrix4x4& p_new) {
                     matrix4x4 relative;
                     matrix4x4_multiply(relative, old, old_inverse);
                     matrix4x4_multiply(d, relative, p_new);
                   });
}

void skeleton_scale_subtree(const skeleton_view& s, matrix4x4* matrices, uint16_t start,
                            const matrix4x4& parent_old, const matrix4x4& parent_new, const vector3d& scale) {
  const float factors[3] = {scale.x, scale.y, scale.z};
  walk_descendants(s, matrices, start, parent_old, parent_new,
                   [&](matrix4x4& d, const matrix4x4& old, const matrix4x4& old_inverse, const matrix4x4& p_new) {
                     matrix4x4 relative, placed;
                     matrix4x4_multiply(relative, old, old_inverse);
                     matrix4x4_multiply(placed, relative, p_new);
                     for (int row = 0; row < 3; ++row)
                       for (int column = 0; column < 3; ++column) d.m[row][column] = old.m[row][column] * factors[row];
                     // Only the position is taken from the placed matrix; its axes would carry the
                     // parent's stretch instead of the bone's own scaled rows.
                     set_position(d, po_position(placed));
                   });
}

void skeleton_move_children(const skeleton_view& s, matrix4x4* matrices, uint16_t start, const matrix4x4& bone_old,
                            const matrix4x4& bone_new) {
  if (matrices == nullptr) return;
  matrix4x4 old_inverse, change;
  matrix4x4_orthonormal_inverse(old_inverse, bone_old);
  // Maps a model-space point from the bone's old frame to its new one, so it can be applied to
  // each child's position directly.
  matrix4x4_multiply(change, old_inverse, bone_new);
  uint32_t visits = 0;
  uint32_t bone = 0;
  for (uint16_t link = start; link_bone(s, link, bone); link = s.bones[bone].next_sibling) {
    if (!count_visit(s, visits, start)) return;
    matrix4x4& c = matrices[s.bones[bone].matrix];
    const vector3d before = po_position(c);
    const vector3d after = po_transform_point(change, before);
    set_w_column(c);
    set_position(c, after);
    // A hand moved from (2, 2, 0) to (3, 2, 0) passes on (1, 0, 0) to everything below it. A child
    // without children passes an end mark, which the walk takes as an empty chain.
    skeleton_translate_subtree(s, matrices, s.bones[bone].first_child, vector3d_sub(after, before));
  }
}

void mutation_scale_record::apply(conglomerate* g) const {
  if (head.bone == nullptr) return;
  vector3d s = values();
  const float dx = s.x - 1.0f, dy = s.y - 1.0f, dz = s.z - 1.0f;
  // A squared distance: a single factor of 1.008 gives 0.000064 and is skipped, 1.011 gives
  // 0.000121 and is applied.
  if (dx * dx + dy * dy + dz * dz < threshold) return;
  // A zero or negative factor would flip or collapse the bone.
  if (s.x < threshold) s.x = threshold;
  if (s.y < threshold) s.y = threshold;
  if (s.z < threshold) s.z = threshold;
  matrix4x4& b = *head.bone;
  set_w_column(b);
  // Must be copied before the rows are scaled, as the descendants are placed relative to this
  // pose.
  const matrix4x4 b0 = b;
  const float factors[3] = {s.x, s.y, s.z};
  // Row 3, the position, is left out, so the bone scales about its own origin.
  for (int row = 0; row < 3; ++row)
    for (int column = 0; column < 3; ++column) b.m[row][column] *= factors[row];
  if (g == nullptr || child_mode < 1 || child_mode > 3) return;
  const skeleton_view view = g->skeleton_of();
  const bone_record* record = skeleton_bone(view, static_cast<int16_t>(head.member_index));
  uint32_t first = 0;
  if (record == nullptr || !link_bone(view, record->first_child, first)) return;
  matrix4x4* matrices = g->bone_matrices.data;
  switch (child_mode) {
    case 1:
      skeleton_transform_subtree(view, matrices, record->first_child, b0, b);
      break;
    case 2:
      skeleton_scale_subtree(view, matrices, record->first_child, b0, b, s);
      break;
    default:
      skeleton_move_children(view, matrices, record->first_child, b0, b);
      break;
  }
}

void mutation_trans_record::apply(conglomerate* g) const {
  if (head.bone == nullptr) return;
  const vector3d o = values();
  // An offset of 0.005 on each axis gives 0.000075 and moves nothing; 0.006 gives 0.000108 and
  // does.
  if (vector3d_length_squared(o) <= threshold) return;
  matrix4x4& b = *head.bone;
  vector3d d;
  if (absolute == 0) {
    if (head.parent != nullptr) {
      matrix4x4& p = *head.parent;
      // This writes to the parent's matrix too, not just to the bound bone's.
      set_w_column(p);
      // The parent's scale counts: with its y row 2 long, an offset of (0, 1, 0) moves the bone by
      // 2.
      d = po_transform_direction(p, o);
    } else {
      d = o;
    }
  } else {
    // A world point: without a world matrix there is nowhere to land.
    if (g == nullptr || g->world_po == nullptr) return;
    matrix4x4 world_inverse;
    matrix4x4_orthonormal_inverse(world_inverse, *g->world_po);
    // With the actor at (10, 0, 0) and unrotated, the point (12, 5, 1) is (2, 5, 1) in model
    // space; an arm at (1, 2, 0) then moves by (1, 3, 1).
    d = vector3d_sub(po_transform_point(world_inverse, o), po_position(b));
  }
  matrix4x4_add_position(b, d);
  // Tested again on the actual move, which the parent's scale or the world target may have made
  // tiny. The bone itself has moved by now.
  if (affect_children == 0 || vector3d_length_squared(d) <= threshold || g == nullptr) return;
  const skeleton_view view = g->skeleton_of();
  const bone_record* record = skeleton_bone(view, static_cast<int16_t>(head.member_index));
  uint32_t first = 0;
  if (record == nullptr || !link_bone(view, record->first_child, first)) return;
  skeleton_translate_subtree(view, g->bone_matrices.data, record->first_child, d);
}
