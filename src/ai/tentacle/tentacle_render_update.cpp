// The second tentacle pass of the world frame: each tentacle written into
// the polytube that draws it, after the first pass has moved it. Points are
// pushed out of collision geometry, the members of a bone-driven tentacle
// moved, bone matrices built for a skinned tube, the tube parented and its
// points written in its own space, its tiling stretched, and the render
// items spread along it.
#include <cmath>

#include "ai/tentacle/tentacle_state.h"
#include "ai/tentacle/tentacle_math.h"
#include "entity/conglomerate/conglomerate.h"
#include "entity/frame/moved_entity_list.h"
#include "entity/model/entity_math.h"
#include "entity/model/services/game_state.h"
#include "entity/polytube/polytube.h"
#include "interfaces/tentacle_interface.h"

namespace {

using tentacle_math::entity_matrix;
using tentacle_math::entity_position;
using tentacle_math::row;
using tentacle_math::set_row;

// The inverse of a world matrix: rotation transposed, position -R^T t.
matrix4x4 inverse_of(const matrix4x4& m) {
  // The transpose undoes a rotation only while the rows are unit length and perpendicular, so a
  // scaled or skewed frame must not be passed here.
  matrix4x4 out;
  matrix4x4_orthonormal_inverse(out, m);
  return out;
}

bool scene_playing() { return g_game_state.cut_scene_playing; }

// A bone frame at its own position looking at the next point, its up taken
// from the previous bone.
void build_bone_matrix(matrix4x4& out, const matrix4x4& previous, const vector3d& next_point) {
  // out is both input and output: its position is read before the rows are overwritten and put
  // back at the end.
  const vector3d at = row(out, 3);
  vector3d z = vector3d_sub(next_point, at);
  // A next point closer than 0.0001 gives no usable direction, so the previous bone's z row is
  // kept.
  if (vector3d_length_squared(z) < 0.00000001f) z = row(previous, 2);
  z.normalize();
  vector3d up = row(previous, 1);
  // With unit rows this catches an up within about half a degree of z, where removing the z part
  // would leave almost nothing to normalize. The previous x row is perpendicular to that up, so it
  // can stand in.
  if (vector3d_length_squared(vector3d_cross(z, up)) < 0.0001f) up = row(previous, 0);
  vector3d y = vector3d_add_scaled(up, z, -vector3d_dot(up, z));
  y.normalize();
  const vector3d x = vector3d_cross(y, z);
  set_row(out, 0, x, 0.0f);
  set_row(out, 1, y, 0.0f);
  set_row(out, 2, z, 0.0f);
  set_row(out, 3, at, 1.0f);
}

// Moves an end or anchor entity: a bone through its conglomerate, else
// the entity itself.
void place_entity(entity_base* e, const matrix4x4& m) {
  if (e == nullptr) return;
  constexpr uint32_t flag_bone = 1u << 27;
  // A bone whose owner is a conglomerate but does not list it stays where it is. A bone without
  // such an owner falls through and is placed like a plain entity.
  if ((e->flags & flag_bone) != 0) {
    entity_base* owner = e->get_conglom_owner();
    if (owner != nullptr && owner->is_conglomerate()) {
      auto* c = static_cast<conglomerate*>(owner);
      const int16_t index = c->find_member_index(e->id);
      if (index >= 0) c->set_member_abs_po(index, m);
      return;
    }
  }
  e->set_abs_po(m);
}

float tube_length(const polytube& p) {
  float l = 0.0f;
  for (size_t i = 1; i < p.geometry.points.size(); ++i)
    l += vector3d_distance(p.geometry.points[i], p.geometry.points[i - 1]);
  return l;
}

void place_items(tentacle_state& t, polytube& p) {
  const float spacing = t.item_spacing;
  // A spacing near zero leaves the items already linked as they are. A negative spacing passes
  // this test and asks for an even spread of all items.
  if (std::fabs(spacing) <= 0.0001f || t.item_count < 1) return;
  const float l = tube_length(p);
  // Put as a positive test so that a NaN length returns too. The upper bound with the smallest
  // spacing keeps the quotient below near 100 million, which fits an int32_t.
  if (!(l > 0.0001f && l < 10000.0f)) return;
  // One more than there are items, so an unset spacing always ends up capped and evenly spread.
  int32_t wanted = t.item_count + 1;
  if (spacing > 0.0f) {
    wanted = static_cast<int32_t>(l / spacing);
    if (wanted < 0) wanted = t.item_count + 1;
  }
  bool capped = false;
  if (wanted > t.item_count) {
    wanted = t.item_count;
    capped = true;
  }
  const uint32_t want = static_cast<uint32_t>(wanted);
  // An empty pool ends the loop early, leaving fewer items linked than wanted. Popping clears the
  // item's owner before the tube links it.
  while (p.linked_nodes.count < want) {
    tentacle_render_item* item = tentacle_item_pop(t.item_pool);
    if (item == nullptr) break;
    item->colour = t.item_colour;
    item->flag = 1;
    p.link_node(&item->node);
  }
  // Items are taken from the tail, so those nearer the start keep their order. The cast relies on
  // the node being the first member of the item.
  while (p.linked_nodes.count > want) {
    auto* item = reinterpret_cast<tentacle_render_item*>(p.linked_nodes.tail);
    p.unlink_node(&item->node);
    item->flag = 0;
    tentacle_item_push(t.item_pool, item);
  }
  // Positions are fractions of the tube's length. A length of 1.6 with spacing 0.5 gives 3 items
  // at steps of 0.3125; four capped items sit at 0.25, 0.5, 0.75 and 1.
  const float step = capped ? 1.0f / static_cast<float>(t.item_count) : spacing / l;
  float at = step;
  for (polytube_node* n = p.linked_nodes.head; n != nullptr; n = n->next, at += step)
    reinterpret_cast<tentacle_render_item*>(n)->position = at;
}

}  // namespace

void tentacle_state::render_update(bool forced) {
  polytube* p = get_polytube();
  // An unforced call on a tube that is hidden or in no region only places items, along the points
  // written last time.
  if (p != nullptr && !forced && (!p->is_visible_now() || p->lacks_region())) {
    place_items(*this, *p);
    return;
  }
  const uint32_t members = member_count();
  const bool bones = member_indices.count != 0;
  // Bone writes need one matrix per member and two more (anchor, end);
  // loaded data with fewer leaves the bones alone.
  const bool write_bones = (flags & flag_write_bones) != 0 && bones && bones_writable();
  const uint8_t tube_bones = (flags & flag_tube_bones) != 0 && bones ? 1 : 0;
  const bool scene = scene_playing();
  if (anchor_entity != nullptr)
    anchor = entity_position(anchor_entity);
  else if (tube != nullptr && (flags & (flag_external_tube | flag_keep_anchor)) == flag_external_tube)
    anchor = entity_position(tube);
  const bool reversed = (flags & flag_reverse) != 0;
  const int32_t tube_points = p != nullptr ? static_cast<int32_t>(p->point_count()) : 0;
  bool changed = false;
  // Slots outside the tube are dropped without setting changed, so callers may run past its ends.
  auto write_point = [&](int32_t index, const vector3d& q) {
    if (p == nullptr || index < 0 || index >= tube_points) return;
    p->geometry.set_point(index, q);
    changed = true;
  };

  // This first half works in world space: it resolves the points against collision, moves the
  // entities and builds the bones. The second half writes the tube in local space from those
  // results. The contact is carried from segment to segment, so they must be walked in order from
  // the anchor.
  if (code_blend >= 0.0001f || (flags & flag_collide) != 0) {
    vector3d prev = get_anchor_position();
    segment_contact contact;
    auto collide_from = [&](const vector3d& start, const vector3d& end) {
      vector3d q = end;
      collide_segment(start, q, contact);
      return q;
    };
    entity_base* base = get_base_entity();
    auto* congl = base != nullptr && base->is_conglomerate() ? static_cast<conglomerate*>(base) : nullptr;
    const uint32_t last_bone = members + 1;
    if (bones) {
      // Slot 0 is the anchor, member i is slot i + 1 and the end is members + 1. With 3 members
      // the slots are 0, then 1 to 3, then 4.
      if (write_bones) bone_matrices[0] = entity_matrix(anchor_entity);
      for (uint32_t i = 0; i < members; ++i) {
        const int16_t index = static_cast<int16_t>(member_indices[i]);
        if (!scene) {
          const vector3d q = collide_from(prev, get_point_world(i));
          if (congl != nullptr) congl->set_member_abs_position(index, q);
          prev = q;
        }
        if (write_bones) {
          matrix4x4& b = bone_matrices[i + 1];
          if (congl == nullptr || !congl->get_member_abs_po(index, b)) b = entity_matrix(base);
        }
      }
    } else {
      const int32_t step = reversed ? -1 : 1;
      // Both ends of the tube are skipped. A tube of 4 points takes the control points in slots 1
      // and 2, or in 2 and 1 when reversed.
      int32_t index = reversed ? tube_points - 2 : 1;
      for (uint32_t i = 0; i < points.count; ++i, index += step) {
        const vector3d q = collide_from(prev, points[i]);
        // The tube serves as scratch space here: it holds world positions until the second half
        // reads them back and replaces them with local ones.
        write_point(index, q);
        prev = q;
      }
    }
    // The position is taken out before the rows are orthonormalized and put back after collision.
    // When a cut scene drives an end entity the matrix stays without a position, and it is not
    // used.
    matrix4x4 end_matrix = compute_end_matrix();
    const vector3d end_target = row(end_matrix, 3);
    set_row(end_matrix, 3, vector3d(0.0f, 0.0f, 0.0f), 1.0f);
    matrix4x4_orthonormalize(end_matrix);
    if (!(scene && end_entity != nullptr)) {
      const vector3d q = collide_from(prev, end_target);
      set_row(end_matrix, 3, q, 1.0f);
      if (end_entity != nullptr)
        place_entity(end_entity, end_matrix);
      else
        end_position = q;
    }
    if (write_bones) {
      bone_matrices[last_bone] = end_entity != nullptr ? entity_matrix(end_entity) : end_matrix;
      // Each bone aims at the position of the next and takes its up from the one just finished, so
      // the chain must be built from the anchor outwards. Positions survive because
      // build_bone_matrix keeps them.
      build_bone_matrix(bone_matrices[0], entity_matrix(anchor_entity), row(bone_matrices[1], 3));
      for (uint32_t i = 1; i <= members; ++i)
        build_bone_matrix(bone_matrices[i], bone_matrices[i - 1], row(bone_matrices[i + 1], 3));
      // The end has no next point, so it aims one unit along the previous bone's z and continues
      // that direction.
      build_bone_matrix(bone_matrices[last_bone], bone_matrices[last_bone - 1],
                        vector3d_add(row(bone_matrices[last_bone], 3), row(bone_matrices[last_bone - 1], 2)));
      if (!scene) {
        place_entity(anchor_entity, bone_matrices[0]);
        if (congl != nullptr)
          for (uint32_t i = 0; i < members; ++i)
            congl->set_member_abs_po(static_cast<int16_t>(member_indices[i]), bone_matrices[i + 1]);
        place_entity(end_entity, bone_matrices[last_bone]);
      }
      if (p != nullptr) {
        // The entities above need world frames, so the change to tube space has to come after they
        // are placed.
        const matrix4x4 to_tube = inverse_of(entity_matrix(p));
        for (uint32_t i = 0; i <= last_bone; ++i) {
          matrix4x4 local;
          matrix4x4_multiply(local, bone_matrices[i], to_tube);
          bone_matrices[i] = local;
        }
      }
    }
    if (p != nullptr) {
      p->bone_mode = tube_bones;
      // The tube gets a pointer into this tentacle's own storage, not a copy, so it must be
      // renewed whenever that storage moves.
      p->bone_matrices = write_bones ? bone_matrices.data : nullptr;
    }
  } else if (p != nullptr) {
    p->bone_mode = tube_bones;
    p->bone_matrices = nullptr;
  }

  // Parenting and the tube's local frame.
  entity_base* parent = nullptr;
  if ((flags & flag_external_tube) != 0 && p != nullptr)
    parent = p->parent;
  else if (anchor_entity != nullptr)
    parent = anchor_entity->parent != nullptr ? anchor_entity->parent : anchor_entity;
  else
    parent = get_base_entity();
  matrix4x4 local;
  local.set_identity();
  // local is still identity here, so a newly parented tube sits exactly on its parent. That is
  // what lets the parent's inverse below serve as the tube's own space.
  if (p != nullptr && (flags & flag_external_tube) == 0 && parent != p && p->parent != parent) {
    p->set_parent(parent);
    p->set_rel_po(local);
  }
  if (p != nullptr && (flags & flag_external_tube) != 0)
    local = inverse_of(entity_matrix(p));
  else if (parent != nullptr)
    local = inverse_of(entity_matrix(parent));
  else if (p != nullptr)
    local = inverse_of(entity_matrix(p));

  // The tube's points in its own space, and the length they measure.
  measured_length = 0.0f;
  const int32_t step = reversed ? -1 : 1;
  int32_t index = reversed ? tube_points - 1 : 0;
  vector3d prev = po_transform_point(local, get_anchor_position());
  write_point(index, prev);
  auto add = [&](const vector3d& q) {
    index += step;
    write_point(index, q);
    measured_length += vector3d_distance(q, prev);
    prev = q;
  };
  if (bones) {
    entity_base* base = get_base_entity();
    auto* congl = base != nullptr && base->is_conglomerate() ? static_cast<conglomerate*>(base) : nullptr;
    for (uint32_t i = 0; i < members; ++i) {
      // The base's position stands in for the members when the base is no conglomerate.
      vector3d q = entity_position(base);
      if (congl != nullptr) congl->get_member_abs_position(static_cast<int16_t>(member_indices[i]), q);
      add(po_transform_point(local, q));
    }
  } else {
    const bool from_tube = code_blend >= 0.0001f || (flags & flag_collide) != 0;
    for (uint32_t i = 0; i < points.count; ++i) {
      // index still names the slot written last, so index + step is the slot add is about to
      // write. The world point is read from it before being overwritten; past the tube's end the
      // raw control point is used.
      const int32_t at = index + step;
      const vector3d q = from_tube && p != nullptr && at >= 0 && at < tube_points ? p->geometry.points[at] : points[i];
      add(po_transform_point(local, q));
    }
  }
  add(po_transform_point(local, end_entity != nullptr ? entity_position(end_entity) : end_position));

  if (p == nullptr) return;
  // The tiling moves from the plain value toward the stretched or compressed one and stops there
  // once the difference reaches stretch_range. With rest length 4, range 2, plain 1 and compressed
  // 0.5, a length of 3 gives 1 + (0.5 - 1) * 0.5 = 0.75. The style is only read, so changes do not
  // build up.
  if (stretch_range > 0.0001f && style != nullptr) {
    const float diff = measured_length - rest_length;
    float tiles = style->tiles_per_meter;
    if (std::fabs(diff) > 0.0001f) {
      float f = std::fabs(diff) / stretch_range;
      if (f > 1.0f) f = 1.0f;
      tiles += ((diff > 0.0f ? style->tiles_stretched : style->tiles_compressed) - tiles) * f;
    }
    p->tiles_per_meter = tiles;
  }
  if (changed) {
    p->geometry.update_bounds();
    entity_mark_moved(p->handle);
  }
  // Comes after the points are written, because the items are spread over the length those points
  // measure.
  place_items(*this, *p);
}

void tentacle_render_pass() {
  tentacle_list& l = tentacles();
  // The lock is held for the whole walk, and list_next is read after the update, so a render must
  // not unlink its own tentacle.
  recursive_lock_guard guard(&l.lock);
  for (tentacle_state* t = l.head; t != nullptr; t = t->list_next)
    if ((t->flags & tentacle_state::flag_no_render_pass) == 0) t->render_update(false);
}
