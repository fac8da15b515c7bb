#include "entity/conglomerate/conglomerate_skeleton.h"

#include <vector>

#include "core/debug/debug.h"
#include "entity/model/entity_math.h"

namespace {

// A link word: the end mark, or the member index of a bone.
bool link_in_range(uint16_t link, const skeleton_view& s) {
  return link == bone_link_end || (link >= s.member_count && link - s.member_count < s.bone_count);
}

uint32_t bone_of(uint16_t link, const skeleton_view& s) { return link - s.member_count; }

struct pending_bone {
  uint32_t bone;
  matrix4x4 parent_new;
  matrix4x4 parent_old;
};

// The rotation rows re-orthonormalised with the position held aside.
void reorthonormalise_keeping_position(matrix4x4& m) {
  const float position[4] = {m.m[3][0], m.m[3][1], m.m[3][2], m.m[3][3]};
  po_orthonormalize(m);
  for (int i = 0; i < 4; ++i) m.m[3][i] = position[i];
}

}  // namespace

bool skeleton_validate(const skeleton_view& s, uint32_t id) {
  if (s.bone_count == 0) return true;
  if (s.bones == nullptr || s.member_count + s.bone_count > 0xFFFEu) {
    debug_printf("conglomerate 0x%08x: %u bones and %u members do not fit member indices\n", id, s.bone_count,
                 s.member_count);
    return false;
  }
  for (uint32_t i = 0; i < s.bone_count; ++i) {
    const bone_record& b = s.bones[i];
    const bool parent_ok =
        b.parent < 0 || (static_cast<uint32_t>(b.parent) >= s.member_count &&
                         static_cast<uint32_t>(b.parent) - s.member_count < s.bone_count &&
                         static_cast<uint32_t>(b.parent) - s.member_count != i);
    if (b.self != s.member_count + i || !parent_ok || !link_in_range(b.first_child, s) ||
        !link_in_range(b.next_sibling, s) || b.matrix >= s.bone_matrix_count) {
      debug_printf("conglomerate 0x%08x: bone %u has an index outside its tables\n", id, i);
      return false;
    }
    if (i > 0 && s.bones[i - 1].name > b.name) {
      debug_printf("conglomerate 0x%08x: bone table not sorted by name at bone %u\n", id, i);
      return false;
    }
  }
  // Parent chains: any chain longer than the bone count goes round a loop.
  for (uint32_t i = 0; i < s.bone_count; ++i) {
    uint32_t steps = 0;
    for (int16_t p = s.bones[i].parent; p >= 0; p = s.bones[bone_of(static_cast<uint16_t>(p), s)].parent) {
      if (++steps > s.bone_count) {
        debug_printf("conglomerate 0x%08x: the parents of bone %u go round a loop\n", id, i);
        return false;
      }
    }
  }
  // Child and sibling links: each bone may be reached once from all the
  // bones' child lists together; a second arrival is a loop or a bone with
  // two places in the tree, and either would carry it twice.
  std::vector<uint8_t> reached(s.bone_count, 0);
  for (uint32_t i = 0; i < s.bone_count; ++i) {
    uint32_t steps = 0;
    for (uint16_t c = s.bones[i].first_child; c != bone_link_end; c = s.bones[bone_of(c, s)].next_sibling) {
      const uint32_t child = bone_of(c, s);
      if (reached[child] || child == i || ++steps > s.bone_count) {
        debug_printf("conglomerate 0x%08x: bone %u is reached twice through child links\n", id, child);
        return false;
      }
      reached[child] = 1;
    }
  }
  // With every bone reached at most once, the links are a forest unless
  // some bones form a ring that no root leads into: walk down from the
  // roots (the bones no list reaches) and every bone must turn up.
  std::vector<uint32_t> work;
  uint32_t visited = 0;
  for (uint32_t i = 0; i < s.bone_count; ++i)
    if (!reached[i]) work.push_back(i);
  while (!work.empty()) {
    const uint32_t bone = work.back();
    work.pop_back();
    ++visited;
    for (uint16_t c = s.bones[bone].first_child; c != bone_link_end; c = s.bones[bone_of(c, s)].next_sibling)
      work.push_back(bone_of(c, s));
  }
  if (visited != s.bone_count) {
    debug_printf("conglomerate 0x%08x: child links of its bones go round a loop\n", id);
    return false;
  }
  return true;
}

bool member_parents_validate(const uint8_t* parents, uint32_t parent_count, uint32_t member_count,
                             uint32_t bone_count, uint32_t id) {
  if (parents == nullptr) return true;
  if (parent_count < member_count) {
    debug_printf("conglomerate 0x%08x: %u member parents for %u members\n", id, parent_count, member_count);
    return false;
  }
  for (uint32_t i = 0; i < member_count; ++i) {
    const uint8_t p = parents[i];
    if (p != member_parent_conglomerate && p >= member_count + bone_count) {
      debug_printf("conglomerate 0x%08x: member %u has parent %u outside its members and bones\n", id, i, p);
      return false;
    }
    // Members hang under members only; a chain through them that does not
    // end within the member count loops.
    uint32_t steps = 0;
    for (uint32_t q = p; q < member_count; q = parents[q]) {
      if (++steps > member_count) {
        debug_printf("conglomerate 0x%08x: the parents of member %u go round a loop\n", id, i);
        return false;
      }
    }
  }
  return true;
}

bool member_local_index_valid(uint16_t local_index, uint32_t local_matrix_count) {
  return local_index < local_matrix_count;
}

const bone_record* skeleton_bone(const skeleton_view& s, int32_t member_index) {
  if (member_index < 0 || s.bones == nullptr) return nullptr;
  const uint32_t i = static_cast<uint32_t>(member_index);
  if (i < s.member_count || i - s.member_count >= s.bone_count) return nullptr;
  return &s.bones[i - s.member_count];
}

int32_t skeleton_find(const skeleton_view& s, uint32_t name) {
  if (s.bones == nullptr) return -1;
  uint32_t lo = 0, hi = s.bone_count;
  while (lo < hi) {
    const uint32_t mid = lo + (hi - lo) / 2;
    if (s.bones[mid].name < name)
      lo = mid + 1;
    else
      hi = mid;
  }
  return lo < s.bone_count && s.bones[lo].name == name ? static_cast<int32_t>(lo) : -1;
}

void skeleton_place_bone(const skeleton_view& s, matrix4x4* matrices, uint32_t bone_number,
                         const matrix4x4& new_matrix) {
  if (bone_number >= s.bone_count) return;
  matrix4x4& moved = matrices[s.bones[bone_number].matrix];
  pending_bone first;
  first.bone = bone_number;
  first.parent_old = moved;
  moved = new_matrix;
  first.parent_new = moved;
  // The work grows with the hierarchy instead of stopping at a fixed depth.
  std::vector<pending_bone> work;
  work.push_back(first);
  while (!work.empty()) {
    const pending_bone top = work.back();
    work.pop_back();
    matrix4x4 old_inverse;
    matrix4x4_orthonormal_inverse(old_inverse, top.parent_old);
    for (uint16_t c = s.bones[top.bone].first_child; c != bone_link_end;
         c = s.bones[bone_of(c, s)].next_sibling) {
      const uint32_t child = bone_of(c, s);
      matrix4x4& m = matrices[s.bones[child].matrix];
      pending_bone next;
      next.bone = child;
      next.parent_old = m;
      matrix4x4 relative;
      matrix4x4_multiply(relative, m, old_inverse);
      matrix4x4_multiply(m, relative, top.parent_new);
      reorthonormalise_keeping_position(m);
      next.parent_new = m;
      work.push_back(next);
    }
  }
}

void skeleton_translate_bone(const skeleton_view& s, matrix4x4* matrices, uint32_t bone_number,
                             const vector3d& offset) {
  if (bone_number >= s.bone_count) return;
  std::vector<uint32_t> work{bone_number};
  while (!work.empty()) {
    const uint32_t bone = work.back();
    work.pop_back();
    matrix4x4_add_position(matrices[s.bones[bone].matrix], offset);
    for (uint16_t c = s.bones[bone].first_child; c != bone_link_end; c = s.bones[bone_of(c, s)].next_sibling)
      work.push_back(bone_of(c, s));
  }
}
