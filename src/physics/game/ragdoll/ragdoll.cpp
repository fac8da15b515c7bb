// Ragdoll construction, drive and release (see ragdoll.h).

#include "physics/game/ragdoll/ragdoll.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <new>

#include "core/debug/debug.h"
#include "core/math/quaternion.h"
#include "core/strings/string_hash.h"
#include "entity/actor/actor.h"
#include "entity/conglomerate/conglomerate.h"
#include "entity/frame/moved_entity_list.h"
#include "entity/model/entity_base.h"
#include "entity/model/entity_math.h"
#include "physics/engine/constraints/phys_ragdoll_joint.h"
#include "physics/engine/phys_world.h"
#include "physics/game/physics_lock.h"
#include "physics/game/physics_world.h"
#include "physics/game/props/prop_stage_ops.h"
#include "physics/game/props/shape_centroids.h"
#include "physics/sweep/trajectory_support.h"

// Records are taken in ragdoll_create and given back in release_record. The frame functions walk
// the ones in use through count() and at().
phys_dense_pool<ragdoll, ragdoll_pool_size> g_ragdolls("ragdoll");
// The physical interface's stored image (264 bytes, every word named) has no
// word for a sub-step limit, so nothing keeps it there; the frame's drive
// hands the limit to the ragdoll's bodies itself.
const service_default_declared ragdoll_substep_limit_declared{
    phys_interface_hooks, "set_substep_limit", "the physical interface's image has no word for the sub-step limit"};

namespace {

// ---- small vector helpers ----

vector3d add(const vector3d& a, const vector3d& b) { return {a.x + b.x, a.y + b.y, a.z + b.z}; }
vector3d sub(const vector3d& a, const vector3d& b) { return {a.x - b.x, a.y - b.y, a.z - b.z}; }
vector3d scale(const vector3d& a, float k) { return {a.x * k, a.y * k, a.z * k}; }
float dot(const vector3d& a, const vector3d& b) { return a.x * b.x + a.y * b.y + a.z * b.z; }
vector3d cross(const vector3d& a, const vector3d& b) {
  return {a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x};
}
// Takes its argument by value, so the caller's vector is left as it was.
vector3d unit(vector3d v) {
  v.normalize();
  return v;
}
// Matrices here hold their axes in rows 0 to 2 with w = 0 and their origin in row 3 with w = 1.
// Products therefore read from left to right: local * parent.
void set_row(matrix4x4& m, int r, const vector3d& v, float w) {
  m.m[r][0] = v.x;
  m.m[r][1] = v.y;
  m.m[r][2] = v.z;
  m.m[r][3] = w;
}
// w becomes 0 for points as well as directions, so a point that needs w = 1 must not be made this
// way.
vector4 v4(const vector3d& v) { return vector4(v.x, v.y, v.z, 0.0f); }
vector3d v3(const vector4& v) { return {v.x, v.y, v.z}; }

// A direction turned by the frame's axes.
vector3d turn(const matrix4x4& m, const vector3d& d) {
  return add(add(scale(po_axis(m, 0), d.x), scale(po_axis(m, 1), d.y)), scale(po_axis(m, 2), d.z));
}
// A point carried through the frame.
vector3d through(const matrix4x4& m, const vector3d& p) { return add(turn(m, p), po_axis(m, 3)); }
// A direction expressed in the frame's axes.
vector3d dir_into(const matrix4x4& m, const vector3d& d) {
  // Dot products undo turn() as long as the frame's axes are unit length and perpendicular; a
  // scaled frame would not come back right.
  return {dot(d, po_axis(m, 0)), dot(d, po_axis(m, 1)), dot(d, po_axis(m, 2))};
}
// A point expressed in the frame.
vector3d point_into(const matrix4x4& m, const vector3d& p) { return dir_into(m, sub(p, po_axis(m, 3))); }

// Restores the fourth column of an affine frame. It is applied to copies of stored matrices before
// they enter products and inverses, so that whatever the stored column holds does not spread.
void affine_w(matrix4x4& m) {
  m.m[0][3] = m.m[1][3] = m.m[2][3] = 0.0f;
  m.m[3][3] = 1.0f;
}

// ---- the skeleton ----

const char* const body_bone_names[ragdoll_part_count] = {
    "BIP01 PELVIS",   "BIP01 HEAD",     "BIP01 L UPPERARM", "BIP01 L FOREARM", "BIP01 R UPPERARM",
    "BIP01 R FOREARM", "BIP01 L THIGH", "BIP01 L CALF",     "BIP01 R THIGH",   "BIP01 R CALF"};

// A marker bone takes its motion from the bone named in follows instead of from its parent in the
// skeleton. Its whole subtree is handled after the main walk.
struct marker_row {
  const char* bone;
  const char* follows;
};
const marker_row marker_rows[ragdoll_max_markers] = {
    {"BIP01 L FORETWIST", "BIP01 L FOREARM"}, {"BIP01 R FORETWIST", "BIP01 R FOREARM"},
    {"BONE R DRESS01", "BIP01 R THIGH"},      {"BONE R DRESS02", "BIP01 R THIGH"},
    {"BONE R DRESS03", "BIP01 R THIGH"},      {"BONE L DRESS01", "BIP01 L THIGH"},
    {"BONE L DRESS02", "BIP01 L THIGH"},      {"BONE L DRESS03", "BIP01 L THIGH"}};

// A fixed local rotation for the reference pose, with the scalar part last. The row for BIP01
// NECK1 is a 30 degree turn about y, since 0.258819 is the sine of 15 degrees.
struct repose_row {
  const char* bone;
  quaternion rotation;
};
const repose_row repose_rows[] = {
    {"BIP01 HEAD", {0, -0.212953f, -1e-06f, 0.977062f}},
    {"BIP01 NECK", {0, 0, 0, 1}},
    {"BIP01 NECK1", {0, 0.258819f, 1e-06f, 0.965926f}},
    {"BIP01 SPINE", {2e-06f, 0.000398f, 1e-06f, 1}},
    {"BIP01 SPINE1", {0, 0, 0, 1}},
    {"BIP01 SPINE2", {0, 0, 0, 1}},
    {"BIP01 R HAND", {-0.706657f, -0.015419f, -0.015432f, 0.70722f}},
    {"BIP01 R FOOT", {-0.033776f, 0.043755f, -0.067808f, 0.996166f}},
    {"BIP01 L HAND", {0.706657f, -0.015419f, 0.015432f, 0.70722f}},
    {"BIP01 L FOOT", {0.033776f, 0.043755f, 0.067808f, 0.996166f}},
    {"BONE FRONT DRESS01", {0.706483f, 0.706483f, -0.029685f, -0.029686f}},
    {"BONE FRONT DRESS02", {-0.000895f, 0.019235f, 0.04339f, 0.998873f}},
    {"BONE FRONT DRESS03", {0.054738f, -0.039099f, 0.058159f, 0.996038f}},
    {"BONE R DRESS01", {0.310326f, 0.635396f, -0.608024f, 0.360939f}},
    {"BONE R DRESS02", {-0.006713f, -0.067574f, -0.035801f, 0.997049f}},
    {"BONE R DRESS03", {-0.007817f, -0.070846f, -0.021987f, 0.997214f}},
    {"BONE BACK DRESS01", {-0.221944f, 0.212273f, -0.657458f, 0.688062f}},
    {"BONE BACK DRESS02", {0.000895f, -0.042509f, 0.026401f, 0.998747f}},
    {"BONE BACK DRESS03", {0.002931f, -0.170001f, 0.015144f, 0.985323f}},
    {"BONE L DRESS01", {-0.636664f, -0.306213f, -0.345887f, 0.617458f}},
    {"BONE L DRESS02", {0.006265f, -0.071596f, 0.042063f, 0.996527f}},
    {"BONE L DRESS03", {0, -0.061557f, -0.0f, 0.998104f}},
};

// The part pairs tested against each other, as part indices.
const uint8_t part_pairs[ragdoll_part_pair_count][2] = {{7, 9}, {7, 8}, {9, 6}, {3, 0}, {5, 0},
                                                        {3, 6}, {5, 8}, {3, 1}, {5, 1}};

// Pose capture: the world frames of the ten body bones, twice.
matrix4x4 g_pose_snapshots[2][ragdoll_part_count];

// The bone of a member index and its matrix (relative to the conglomerate).
const bone_record* bone_of(const conglomerate* g, int32_t index) {
  // A negative index, which is how a failed name search comes back, gives null, so lookups can be
  // chained without a test in between.
  return index < 0 ? nullptr : skeleton_bone(g->skeleton_of(), index);
}
matrix4x4* matrix_of(conglomerate* g, int32_t index) {
  const bone_record* b = bone_of(g, index);
  // A bone may have no matrix in this conglomerate; callers treat null as a bone to leave out.
  if (b == nullptr || b->matrix >= g->bone_matrices.count) return nullptr;
  return &g->bone_matrices.data[b->matrix];
}
matrix4x4 world_frame(const conglomerate* g, int32_t index) {
  matrix4x4 m;
  // Falls back to the identity, so the result is always a usable frame, even for a bone that was
  // not found.
  if (!g->get_member_abs_po(static_cast<int16_t>(index), m)) m.set_identity();
  return m;
}
int16_t find_bone(const conglomerate* g, const char* name) {
  return g->find_member_index(compute_string_hash(name));
}
// The matrix a bone's local pose is taken against: its parent bone's, or
// the conglomerate's own frame (the identity) for a root bone.
matrix4x4 parent_matrix(conglomerate* g, const bone_record* b) {
  const matrix4x4* p = matrix_of(g, b->parent);
  matrix4x4 m;
  if (p != nullptr)
    m = *p;
  else
    m.set_identity();
  affine_w(m);
  return m;
}
// Since child = local * parent, the local pose is child * inverse(parent). The inverse used is the
// orthonormal one, so the parent must not carry scale.
matrix4x4 relative(const matrix4x4& child, const matrix4x4& parent) {
  matrix4x4 inverse, out;
  matrix4x4_orthonormal_inverse(inverse, parent);
  matrix4x4_multiply(out, child, inverse);
  return out;
}

// The kind of a bone in the binding walk.
int32_t body_part_of(uint32_t name) {
  // The position in the name table is the part index used throughout, so reordering the names
  // would attach bodies to other bones.
  for (int32_t i = 0; i < ragdoll_part_count; ++i)
    if (compute_string_hash(body_bone_names[i]) == name) return i;
  return -1;
}
const marker_row* marker_of(uint32_t name) {
  for (const marker_row& m : marker_rows)
    if (compute_string_hash(m.bone) == name) return &m;
  return nullptr;
}
template <typename F>
void for_children(const conglomerate* g, const bone_record* b, F&& f) {
  // Follows the sibling links until the end mark. A link that leads to no bone ends the walk
  // early.
  for (uint16_t c = b->first_child; c != bone_link_end;) {
    const bone_record* child = bone_of(g, c);
    if (child == nullptr) return;
    f(c);
    c = child->next_sibling;
  }
}

// ---- the reference re-pose ----

const quaternion* repose_rotation(uint32_t name) {
  for (const repose_row& r : repose_rows)
    if (compute_string_hash(r.bone) == name) return &r.rotation;
  return nullptr;
}

// Recomputes the bone from its parent's new matrix and its local pose (the
// local pose taken against the parent's old matrix), the table's bones with
// their fixed local rotation; then its children.
void repose(conglomerate* g, int32_t index, const matrix4x4& old_parent, const matrix4x4& new_parent) {
  // Works from the top down. Each bone's local pose is measured against the parent's old matrix
  // and then applied to the new one, so turning one bone carries everything below it along.
  const bone_record* b = bone_of(g, index);
  matrix4x4* m = matrix_of(g, index);
  if (b == nullptr || m == nullptr) return;
  // Saved before the matrix is overwritten, because the children's local poses must be measured
  // against it.
  matrix4x4 old = *m;
  affine_w(old);
  matrix4x4 local = relative(old, old_parent);
  if (const quaternion* q = repose_rotation(b->name)) {
    matrix4x4 r;
    quaternion_to_matrix(r, *q);
    // Only the three axis rows are replaced. Row 3 keeps the bone's offset from its parent, so
    // bone lengths do not change.
    for (int k = 0; k < 3; ++k) set_row(local, k, po_axis(r, k), 0.0f);
  }
  matrix4x4_multiply(*m, local, new_parent);
  const matrix4x4 now = *m;
  for_children(g, b, [&](uint16_t c) { repose(g, c, old, now); });
}

// The root bone keeps its matrix. Its children get that matrix as both old and new parent, so a
// bone outside the table stays where it is until a bone above it has been turned.
void repose_below(conglomerate* g, int32_t root) {
  const bone_record* b = bone_of(g, root);
  matrix4x4* m = matrix_of(g, root);
  if (b == nullptr || m == nullptr) return;
  matrix4x4 rm = *m;
  affine_w(rm);
  for_children(g, b, [&](uint16_t c) { repose(g, c, rm, rm); });
}

// ---- the binding walk ----

// Counts (or, with a record, makes) the bindings, markers and offsets of
// the walk from the root bone. A bone inside a marker's subtree is always
// an offset. Answers false when a vector would pass its size.
struct walk_state {
  ragdoll* r;  // null: count only
  int32_t offsets = 0;
  int32_t bindings = 0;
  int32_t markers = 0;
  bool overflow = false;
};

void walk_offset(conglomerate* g, walk_state& s, int32_t index, const matrix4x4& parent) {
  matrix4x4* m = matrix_of(g, index);
  if (m == nullptr) return;
  // The count is raised first, so exactly ragdoll_max_bone_offsets entries fit and the next one
  // sets overflow. The flag is not cleared again, and the walk functions test it on entry, so the
  // recursion runs out.
  if (++s.offsets > ragdoll_max_bone_offsets) {
    s.overflow = true;
    return;
  }
  if (s.r != nullptr) {
    matrix4x4 bm = *m;
    affine_w(bm);
    s.r->bone_offsets.push(relative(bm, parent));
  }
}

void walk_plain(conglomerate* g, walk_state& s, int32_t index, const matrix4x4& parent) {
  const bone_record* b = bone_of(g, index);
  const matrix4x4* m = matrix_of(g, index);
  if (b == nullptr || m == nullptr || s.overflow) return;
  walk_offset(g, s, index, parent);
  matrix4x4 own = *m;
  affine_w(own);
  // Children are measured against this bone's own matrix, whereas the bone itself was measured
  // against the parent passed in, which for a marker is the bone it follows.
  for_children(g, b, [&](uint16_t c) { walk_plain(g, s, c, own); });
}

void walk_bones(conglomerate* g, walk_state& s, int32_t index) {
  const bone_record* b = bone_of(g, index);
  if (b == nullptr || s.overflow || matrix_of(g, index) == nullptr) return;
  const int32_t part = body_part_of(b->name);
  // The marker table is searched only when the name is not a body bone, so a body bone always
  // wins.
  const marker_row* marker = part < 0 ? marker_of(b->name) : nullptr;
  if (part >= 0) {
    if (++s.bindings > ragdoll_max_bindings) {
      s.overflow = true;
      return;
    }
    if (s.r != nullptr) {
      ragdoll_bone_binding binding{};
      const matrix4x4 parent = parent_matrix(g, b);
      // Stores the bone's origin in its parent bone's frame. body_position stays zero here and is
      // filled in once the bodies exist.
      binding.parent_position = point_into(parent, po_axis(*matrix_of(g, index), 3));
      binding.bone = static_cast<int16_t>(index);
      binding.body = part;
      s.r->bindings.push(binding);
    }
  } else if (marker != nullptr) {
    if (++s.markers > ragdoll_max_markers) {
      s.overflow = true;
      return;
    }
    if (s.r != nullptr) {
      // The pair is the followed bone first, then the marker bone itself.
      s.r->markers.push({find_bone(g, marker->follows), static_cast<int16_t>(index)});
    } else {
      matrix4x4 none;
      none.set_identity();
      // The identity serves as parent because a counting walk stores nothing and needs no real
      // frame.
      walk_plain(g, s, index, none);  // counted now; made after the rest
    }
    return;  // walked after the rest, under the bone it follows
  } else {
    walk_offset(g, s, index, parent_matrix(g, b));
  }
  for_children(g, b, [&](uint16_t c) { walk_bones(g, s, c); });
}

// The whole walk: from the root bone, then each marker's subtree against
// the bone it follows.
void walk_skeleton(conglomerate* g, walk_state& s, int32_t root) {
  walk_bones(g, s, root);
  // A counting walk has already gone through the marker subtrees inside walk_bones, so doing them
  // here would count them twice.
  if (s.r == nullptr) return;
  for (int32_t k = 0; k < s.r->markers.count && !s.overflow; ++k) {
    const ragdoll_bone_marker& mk = s.r->markers[k];
    const matrix4x4* f = matrix_of(g, mk.followed);
    // ragdoll_skeleton_from_bodies skips a marker on the same condition. The two must agree, or
    // the offsets read back there would belong to other bones.
    if (f == nullptr) continue;
    matrix4x4 followed = *f;
    affine_w(followed);
    walk_plain(g, s, mk.bone, followed);
  }
}

// ---- construction helpers ----

physical_interface* interface_of(entity_base* e) {
  return phys_interface_hooks().find != nullptr ? phys_interface_hooks().find(e) : nullptr;
}

// Without an interface the actor counts as standing still.
vector4 actor_velocity(entity_base* e) {
  physical_interface* pi = interface_of(e);
  if (pi != nullptr) {
    vector4 v = phys_interface_hooks().velocity(pi);
    v.w = 0.0f;
    return v;
  }
  return vector4(0, 0, 0, 0);
}

vector3d reference_centre(conglomerate* g, int32_t root) {
  // The actor's previous-frame capsule, its ends through the record's po.
  if (const actor_collision_placement* prev = trajectory_previous_record(g, nullptr))
    return scale(add(po_transform_point(prev->po, prev->end_a), po_transform_point(prev->po, prev->end_b)), 0.5f);
  // With no earlier record the root bone's position is used, moved back by the current motion's
  // translation when a motion is active, to stand for the place before the move.
  vector3d p = po_axis(world_frame(g, root), 3);
  if (g->is_motion_active()) {
    const motion_record* m = g->get_motion_record();
    if (m != nullptr) p = sub(p, po_axis(m->delta, 3));
  }
  return p;
}

// The body pose a bone gives its binding's body: the bone's world frame,
// its origin moved back by the binding's body position.
matrix4x4 body_pose_from_bone(conglomerate* g, const ragdoll_bone_binding& binding) {
  // The bone must have a matrix, as the pointer is followed without a test. ragdoll_part_to_bone
  // goes the other way: the origin is moved back by the turned body_position here, and adding that
  // again there gives the bone's origin.
  matrix4x4 bone = *matrix_of(g, binding.bone);
  affine_w(bone);
  matrix4x4 world = *g->world_po;
  affine_w(world);
  matrix4x4 pose;
  matrix4x4_multiply(pose, bone, world);
  const vector3d back = turn(pose, binding.body_position);
  set_row(pose, 3, sub(po_axis(pose, 3), back), 1.0f);
  matrix4x4_orthonormalize(pose);
  return pose;
}

const ragdoll_bone_binding* binding_of_part(const ragdoll* r, int32_t part) {
  for (int32_t k = 0; k < r->bindings.count; ++k)
    if (r->bindings[k].body == part) return &r->bindings[k];
  return nullptr;
}

void release_record(ragdoll* r) {
  // Bodies go first, while the record still holds their pointers, then the collision entry, and
  // the record's slot last. Builds refused before their registration also come through here.
  for (int32_t i = 0; i < r->physics.bodies.count; ++i) {
    // Freeing a body also frees its joints and actuators.
    phys_free_rigid_body(r->physics.bodies[i]);
    r->physics.bodies[i] = nullptr;
  }
  phys_ragdoll_unregister(&r->collision);
  g_ragdolls.free(r);
}

// Pass null for r while no record has been taken; otherwise the half-built record is released. It
// returns null so that ragdoll_create can leave in one statement.
ragdoll* refuse(ragdoll* r, const char* why, entity_base* actor) {
  debug_printf("ragdoll_create: no ragdoll for entity 0x%08x: %s.", actor != nullptr ? actor->id : 0u, why);
  if (r != nullptr) release_record(r);
  return nullptr;
}

void reset_record(ragdoll* r, conglomerate* g) {
  // The clearing must come before the initialisers, which would otherwise have their work wiped
  // out.
  std::memset(static_cast<void*>(r), 0, sizeof(ragdoll));
  ragdoll_physics_init(r->physics);
  r->bone_offsets.reset();
  r->bindings.reset();
  r->markers.reset();
  r->actor = g;
}

}  // namespace

// ---- construction and release ----

ragdoll* ragdoll_create(entity_base* entity) {
  // The build checks everything it names, takes a record, puts the skeleton in its reference pose,
  // records the bone offsets, then makes bodies, joints and collision parts in that order, since
  // each stage reads the one before.
  conglomerate* g = as_conglomerate(entity);
  if (g == nullptr || g->world_po == nullptr || g_phys_world == nullptr)
    return refuse(nullptr, "not a skeleton in a physics world", entity);
  physics_lock_scope lock;
  if (g_ragdolls.full()) return refuse(nullptr, "all 16 ragdolls are in use", entity);

  // Everything the build names must be there before anything is touched.
  const int16_t root = find_bone(g, "BIP01 PELVIS");
  if (root < 0 || matrix_of(g, root) == nullptr) return refuse(nullptr, "no bone BIP01 PELVIS", entity);
  // Must run before the working values are computed, since that loop changes the shared
  // definitions in place: values used twice without a rebuild would be divided by 1000 a second
  // time and lose another 0.025 of radius.
  ragdoll_build_part_defs();
  for (const ragdoll_part_def& d : ragdoll_part_defs) {
    for (uint32_t name : {d.bone_a.value, d.bone_b.value}) {
      const int16_t index = g->find_member_index(name);
      if (index < 0 || matrix_of(g, index) == nullptr) return refuse(nullptr, "a part's bone is missing", entity);
    }
    // The joint's pivot and axes are taken through the parent bone's frame, so a jointed part
    // needs one.
    if (d.joint_kind != ragdoll_joint_none && matrix_of(g, bone_of(g, g->find_member_index(d.bone_a.value))->parent) == nullptr)
      return refuse(nullptr, "a jointed part's bone has no parent bone", entity);
  }
  {
    // A dry run with no record: it finds a skeleton that does not fit while the pool and the bone
    // matrices are still untouched.
    walk_state count{nullptr};
    walk_bones(g, count, root);
    if (count.overflow) return refuse(nullptr, "more than 128 bone offsets, 10 bindings or 8 markers", entity);
    // More bindings than the maximum already count as overflow, so this catches fewer: a body bone
    // that the walk from the pelvis did not reach.
    if (count.bindings != ragdoll_max_bindings) return refuse(nullptr, "a body bone lies outside the pelvis", entity);
  }

  // From here on a refusal has to pass r, or its slot would stay taken.
  ragdoll* r = g_ragdolls.take();
  reset_record(r, g);
  r->root_bone = static_cast<uint16_t>(root);
  const vector3d centre = reference_centre(g, root);
  // Changes the actor's bone matrices in place. It must precede the walk, because the offsets
  // stored there are those of the reference pose.
  repose_below(g, root);

  walk_state walk{r};
  walk_skeleton(g, walk, root);
  if (walk.overflow) return refuse(r, "more than 128 bone offsets", entity);

  // The part definitions' working values.
  for (ragdoll_part_def& d : ragdoll_part_defs) {
    d.value_d /= 1000.0f;
    const int16_t a_index = g->find_member_index(d.bone_a.value);
    const matrix4x4 wa = world_frame(g, a_index);
    const matrix4x4 wb = world_frame(g, g->find_member_index(d.bone_b.value));
    const vector3d a = po_axis(wa, 3);
    vector3d b = through(wb, d.offset);
    // value_c places the body's centre between the bone and the far point: 0 is the bone, 1 the
    // far point, and 0.25 a quarter of the way along.
    const vector3d c = add(scale(a, 1.0f - d.value_c), scale(b, d.value_c));
    d.centre_point = point_into(wa, c);
    // For three parts the far point is drawn back towards the bone by a share of radius_b. With a
    // radius_b of 0.1, part 7 moves it by 0.095. This comes after the centre point, which keeps
    // the full length, and before radius_b is reduced.
    float pull = 0.0f;
    if (d.part_index == 0) pull = 0.75f;
    if (d.part_index == 7 || d.part_index == 9) pull = 0.95f;
    if (pull > 0.0f) b = sub(b, scale(unit(sub(b, a)), pull * d.radius_b));
    d.radius_a -= 0.025f;
    d.radius_b -= 0.025f;
    vector4 inertia;
    float mass;
    phys_sphere_mass_properties(d.value_e, inertia, mass);
    // The sphere's inertia belongs to the mass returned with it, so it is scaled to the part's
    // own: with a sphere mass of 2 and value_d of 0.5 the moments shrink to a quarter.
    d.moments = scale(v3(inertia), d.value_d / mass);
    const bone_record* bone = bone_of(g, a_index);
    d.bone_a_index = static_cast<uint16_t>(a_index);
    d.bone_a_parent_index = static_cast<uint16_t>(bone->parent);
    // Both matrices are relative to the conglomerate, so the result is the bone's origin in its
    // parent bone's frame, independent of where the actor stands.
    d.joint_pivot = point_into(parent_matrix(g, bone), po_axis(*matrix_of(g, a_index), 3));
    d.pivot_b_side = vector3d(0, 0, 0);
    // first_point and second_point are world positions, valid for this build alone; they are
    // turned into body axes once the body has its pose.
    d.first_point = a;
    d.second_point = b;
  }

  const vector4 velocity = actor_velocity(g);
  ragdoll_reserve_slots(r->physics, ragdoll_part_count);

  // Bodies.
  const bool captured = ragdoll_pose_flags_set();
  for (const ragdoll_part_def& d : ragdoll_part_defs) {
    rigid_body* body = ragdoll_create_body(r->physics, d.part_index);
    if (body == nullptr) {
      // The capture is dropped on failure too, so a later build cannot pick up another actor's
      // poses.
      ragdoll_pose_flags_clear();
      return refuse(r, "the rigid body pool is full", entity);
    }
    const matrix4x4 w = world_frame(g, d.bone_a_index);
    matrix4x4 pose;
    // Builds clean axes from the bone's: z is kept, y loses its share along z, and x is their
    // cross product. With y = (0,1,0) and z = (0,0,1) x comes out as (1,0,0), a right-handed
    // frame.
    const vector3d z = unit(po_axis(w, 2));
    const vector3d y = unit(sub(po_axis(w, 1), scale(z, dot(po_axis(w, 1), z))));
    set_row(pose, 0, cross(y, z), 0.0f);
    set_row(pose, 1, y, 0.0f);
    set_row(pose, 2, z, 0.0f);
    set_row(pose, 3, through(w, d.centre_point), 1.0f);

    vector4 v = velocity, spin(0, 0, 0, 0);
    if (captured) {
      // Two captured poses of the same bone give the body its own linear and angular velocity at
      // the centre point; the actor's velocity is then added to the linear part.
      phys_point_velocity_to_pose(g_pose_snapshots[0][d.part_index], g_pose_snapshots[1][d.part_index],
                                  v4(d.centre_point), ragdoll_pose_flags.pose_value, v, spin);
      v.x += velocity.x;
      v.y += velocity.y;
      v.z += velocity.z;
      v.w = 0.0f;
      spin.w = 0.0f;
    }
    // Limits the sum, after the actor's velocity has gone in, and not its parts.
    vector_speed_limit(v);
    body->init(d.value_d, v4(d.moments), pose, v, spin, d.value_f, 0);
    body->flags |= rigid_body_sphere_inertia;
    // first_point is the bone's origin, so body_position tells where the bone sits in the body's
    // axes. The transfers between bones and bodies depend on it.
    for (int32_t k = 0; k < r->bindings.count; ++k)
      if (r->bindings[k].body == d.part_index) r->bindings[k].body_position = point_into(pose, d.first_point);
  }
  ragdoll_pose_flags_clear();  // a capture serves one construction

  // Joints.
  for (const ragdoll_part_def& d : ragdoll_part_defs) {
    // Joints need a second loop because each reads the poses of two bodies, and both must have
    // been made by then.
    if (d.joint_kind == ragdoll_joint_none) continue;
    rbc_ragdoll* joint = ragdoll_create_joint(r->physics, d.parent_index, d.part_index);
    if (joint == nullptr) return refuse(r, "the ragdoll joint pool is full", entity);
    const matrix4x4 p = world_frame(g, d.bone_a_parent_index);
    const matrix4x4 w = world_frame(g, d.bone_a_index);
    const matrix4x4& parent_body = r->physics.bodies[d.parent_index]->pose;
    const matrix4x4& part_body = r->physics.bodies[d.part_index]->pose;
    // Both pivots start from the same world point, the part bone's origin: one reaches it through
    // the parent bone, the other directly, as pivot_b_side is zero. The joint therefore starts
    // closed.
    rbc_set_pivots(joint, v4(point_into(parent_body, through(p, d.joint_pivot))),
                   v4(point_into(part_body, through(w, d.pivot_b_side))));
    if (d.value_g > 0.01f) rbc_ragdoll_set_friction(joint, d.value_g);
    // Axes 0 and 2 go through the parent bone into the parent body, axes 1 and 3 through the
    // part's own bone into its body. Mixing up the frames would tilt the joint's limits.
    const vector4 a1 = v4(dir_into(parent_body, turn(p, d.axes[0])));
    const vector4 a2 = v4(dir_into(part_body, turn(w, d.axes[1])));
    const vector4 a3 = v4(dir_into(parent_body, turn(p, d.axes[2])));
    const vector4 a4 = v4(dir_into(part_body, turn(w, d.axes[3])));
    if (d.joint_kind == ragdoll_joint_hinge)
      rbc_ragdoll_set_hinge_range(joint, a1, a2, a3, a4, d.range_min, d.range_max);
    else
      rbc_ragdoll_set_twist_range(joint, a1, a2, a3, a4, d.range_min, d.range_max);
    for (int32_t k = 0; k < d.cone_count; ++k)
      rbc_ragdoll_add_cone_limit(joint, v4(dir_into(parent_body, turn(p, d.cone_axes[k]))), d.cone_limits[k]);
  }
  r->joints_present = 1;

  // The collision part.
  r->collision.entity = g;
  r->collision.was_hit = 0;
  for (const ragdoll_part_def& d : ragdoll_part_defs) {
    phys_ragdoll_part* part = ragdoll_part_create(r, d.part_index);
    rigid_body* body = r->physics.bodies[d.part_index];
    // ragdoll_part_create has just raised part_count, so the last index is the new part's shape.
    phys_gjk_geom_double_sphere& shape = r->shapes[r->collision.part_count - 1];
    if (d.sphere_count <= 1) {
      shape.sphere_count = 1;
      // A single sphere sits on the body's origin, which is the part's centre point.
      shape.centre_1 = vector4(0, 0, 0, 0);
      shape.centre_2 = vector4(0, 0, 0, 0);
      shape.extra_1 = d.radius_a;
      shape.extra_2 = 0.0f;
    } else {
      shape.sphere_count = 2;
      shape.centre_1 = v4(point_into(body->pose, d.first_point));
      shape.centre_2 = v4(point_into(body->pose, d.second_point));
      shape.extra_1 = d.radius_a;
      shape.extra_2 = d.radius_b;
    }
    // Runs once the extras are set; the margin is read right after it.
    shape.finalize_radii();
    part->body = body;
    part->last_centre = centre;
    part->counter = 0;
    // The part's radius is that of its thinner sphere. With a margin of 0.02 and extras of 0.05
    // and 0.08 it becomes 0.07.
    float smallest = 100.0f;
    smallest = std::min(smallest, shape.extra_1 + shape.margin);
    if (shape.sphere_count == 2) smallest = std::min(smallest, shape.extra_2 + shape.margin);
    part->radius = smallest;
    ragdoll_part_bounding_sphere(*part);
  }
  // The numbers are part indices: the pair {7, 9} tests BIP01 L CALF against BIP01 R CALF.
  for (int32_t k = 0; k < ragdoll_part_pair_count; ++k) {
    r->collision.pairs[k][0] = part_pairs[k][0];
    r->collision.pairs[k][1] = part_pairs[k][1];
  }
  r->collision.pair_count = ragdoll_part_pair_count;

  // Places the bodies by the same rule the pose drive uses. It has to wait until each binding's
  // body_position is known, and the joints are assembled from the poses it leaves.
  for (int32_t k = 0; k < r->bindings.count; ++k) ragdoll_part_from_bone(r, r->bindings[k]);
  ragdoll_assemble_joints(r->physics);

  r->cached_position = po_axis(*g->world_po, 3);
  // Registration comes last, so the collision stage is not handed a ragdoll with parts still to be
  // built.
  if (!phys_ragdoll_register(&r->collision)) return refuse(r, "the collision stage is full", entity);
  return r;
}

void ragdoll_destroy(ragdoll* r) {
  physics_lock_scope lock;
  // A null record, or one already released, is ignored.
  if (r == nullptr || !g_ragdolls.in_use(r)) return;
  if (r->bindings.count > 0) {
    // The last body poses are written back while the bodies still exist. The entity's pose goes
    // first, as the skeleton is expressed relative to it.
    ragdoll_entity_pose_from_bodies(r);
    ragdoll_skeleton_from_bodies(r);
  }
  release_record(r);
}

void ragdolls_reset() {
  // Unlike ragdoll_destroy this writes nothing back to the actors and does not free the bodies one
  // by one. The collision entries must go before the pool is reset, since they lie inside its
  // records.
  for (int32_t i = 0; i < g_ragdolls.count(); ++i) phys_ragdoll_unregister(&g_ragdolls.at(i)->collision);
  g_ragdolls.reset();
  ragdoll_pose_flags_clear();
}

void ragdoll_capture_pose(entity_base* entity, int32_t snapshot) {
  conglomerate* g = as_conglomerate(entity);
  // Any value other than 1 selects snapshot 0.
  const int32_t s = snapshot == 1 ? 1 : 0;
  ragdoll_pose_flags.flags[s] = 1;
  for (int32_t i = 0; i < ragdoll_part_count; ++i) {
    // Without a skeleton the frames become identities, so both the flag and the data are still
    // set.
    if (g != nullptr)
      g_pose_snapshots[s][i] = world_frame(g, find_bone(g, body_bone_names[i]));
    else
      g_pose_snapshots[s][i].set_identity();
  }
}

void ragdoll_set_pose_drive(ragdoll* r, float strength) {
  if (r == nullptr) return;
  conglomerate* g = r->actor;
  for (const ragdoll_part_def& d : ragdoll_part_defs) {
    if (d.joint_kind == ragdoll_joint_none) continue;
    const ragdoll_bone_binding* part = binding_of_part(r, d.part_index);
    const ragdoll_bone_binding* parent = binding_of_part(r, d.parent_index);
    if (part == nullptr) continue;
    matrix4x4 target = body_pose_from_bone(g, *part);
    // The target is the part's pose relative to its parent body, so the drive holds the shape of
    // the pose and not its place in the world.
    if (parent != nullptr) target = relative(target, body_pose_from_bone(g, *parent));
    rbc_angular_actuator* a =
        d.part_index < r->physics.actuators.count ? r->physics.actuators[d.part_index] : nullptr;
    // After the first call the existing actuators just get a new strength and target. One that is
    // missing falls through and is made below.
    if (r->pose_drive != 0 && a != nullptr) {
      a->max_torque = strength;
      a->target = target;
      continue;
    }
    a = ragdoll_create_actuator(r->physics, d.parent_index, d.part_index);
    if (a != nullptr) a->init(strength, target);
  }
  r->pose_drive = 1;
}

// ---- the frame ----

void ragdoll_frame_drive(ragdoll* r, float) {
  if (r == nullptr) return;
  conglomerate* g = r->actor;
  r->cached_position = po_axis(*g->world_po, 3);
  float total_mass = 0.0f;
  for (int32_t i = 0; i < r->physics.bodies.count; ++i) {
    const rigid_body* b = r->physics.bodies[i];
    // An inverse mass of 0 means a body that cannot be moved; it is left out, which also avoids
    // dividing by zero. An inverse mass of 0.5 adds 2.
    if (b != nullptr && b->inv_mass > 0.0f) total_mass += 1.0f / b->inv_mass;
  }

  const phys_interface_services& s = phys_interface_hooks();
  physical_interface* pi = interface_of(g);
  uint32_t anchor = 0;
  // Needs the total mass, which is why the bodies are summed first. The answer is a set of flags
  // that decides the sub-step limit and the joint limits below.
  if (pi != nullptr) anchor = phys_interface_hooks().set_up_pendulums(pi, total_mass);
  const bool anchored = (anchor & ragdoll_pendulum_anchored) != 0;
  // The anchored limit needs both flags; an anchor that is not resolved still gets the free one.
  const float limit =
      anchored && (anchor & ragdoll_pendulum_resolved) != 0 ? ragdoll_substep_anchored : ragdoll_substep_free;
  if (pi != nullptr) phys_interface_hooks().set_substep_limit(pi, limit);
  if (pi != nullptr && s.apply_pendulums != nullptr) s.apply_pendulums(pi, nullptr);

  vector4 gravity(0, -1, 0, 0);
  float gravity_scale = 1.0f;  // without an interface the bodies keep the engine's own gravity
  if (pi != nullptr) {
    if (s.gravity_vector != nullptr) gravity = vector4_normalize3(s.gravity_vector(pi));
    gravity.w = 0.0f;
    const uint32_t flags = s.flags != nullptr ? s.flags(pi) : 0;
    const float fall = s.fall_time != nullptr ? s.fall_time(pi) : 0.0f;
    // The bodies get gravity when it is switched on, not suppressed, the fall time is not above
    // zero and the service exists. Failing any of these the scale is 0 and they float.
    gravity_scale = (flags & physical_interface_gravity_on) != 0 && (flags & physical_interface_gravity_suppressed) == 0 &&
                            !(fall > 0.0f) && s.get_gravity != nullptr
                        ? s.get_gravity(pi)
                        : 0.0f;
  }
  for (int32_t i = 0; i < r->physics.bodies.count; ++i) {
    rigid_body* b = r->physics.bodies[i];
    if (b == nullptr) continue;
    b->gravity_direction = gravity;
    b->gravity_scale = gravity_scale;
    b->max_substep = limit;
  }
  for (int32_t i = 0; i < r->physics.joints.count; ++i) {
    rbc_ragdoll* j = r->physics.joints[i];
    if (j == nullptr) continue;
    // Set or cleared anew each frame, so the limits follow the anchor as it comes and goes.
    if (anchored)
      j->flags |= rbc_ragdoll_all_limits;
    else
      j->flags &= ~rbc_ragdoll_all_limits;
  }
}

void ragdoll_frame_after(ragdoll* r, float dt) {
  if (r == nullptr) return;
  // The entity's pose must be settled before the skeleton is written, because the bones are stored
  // relative to it. Rest and friction come last and do not affect what was just written.
  ragdoll_entity_follow(r, dt);
  ragdoll_entity_pose_from_bodies(r);
  ragdoll_skeleton_from_bodies(r);
  ragdoll_post_step(r, dt);
}

void ragdolls_frame_drive(float dt) {
  for (int32_t i = 0; i < g_ragdolls.count(); ++i) {
    ragdoll* r = g_ragdolls.at(i);
    ragdoll_frame_drive(r, dt);
    // Launches follow the drive, so they act on bodies that already have this frame's gravity and
    // limits.
    ragdoll_launch_step(r->physics);
  }
}

void ragdolls_frame_after(float dt) {
  for (int32_t i = 0; i < g_ragdolls.count(); ++i) ragdoll_frame_after(g_ragdolls.at(i), dt);
}

void ragdoll_entity_pose_from_bodies(ragdoll* r) {
  if (r == nullptr || r->bindings.count == 0) return;
  // The walk starts at the root bone, itself a body bone, so binding 0 is the pelvis.
  const rigid_body* root = r->physics.bodies[r->bindings[0].body];
  if (root == nullptr) return;
  const vector3d a = po_axis(root->pose, 0);
  const vector3d z = po_axis(root->pose, 2);
  vector3d forward;
  // The heading comes from the body's x axis while that is not steep, about 44 degrees from level,
  // and is reversed when the z axis points up. With x = (0.6, 0, 0.8) and z.y = 0.5 it becomes
  // (-0.6, 0, -0.8). When x is steep, its flattened form would be short and unsteady, so the
  // reversed z axis is used.
  if (std::fabs(a.y) < 0.7f)
    forward = z.y <= 0.0f ? a : scale(a, -1.0f);
  else
    forward = scale(z, -1.0f);
  forward.y = 0.0f;
  forward.normalize();

  matrix4x4 world;
  const vector3d up(0, 1, 0);
  // With forward = (0,0,1) this gives (1,0,0). The entity stays upright however the body is
  // turned.
  set_row(world, 0, cross(up, forward), 0.0f);
  set_row(world, 1, up, 0.0f);
  set_row(world, 2, forward, 0.0f);
  const phys_ragdoll_part* torso = ragdoll_find_part(r, 0);
  set_row(world, 3, torso != nullptr ? torso->last_centre : po_axis(root->pose, 3), 1.0f);

  conglomerate* g = r->actor;
  *g->world_po = world;
  // When both pointers name one matrix, the write above has already covered it.
  if (g->local_po != nullptr && g->local_po != g->world_po) {
    if (g->parent != nullptr && g->parent->world_po != nullptr)
      phys_pose_relative_to_parent(*g->local_po, world, g->parent);
    else
      *g->local_po = world;
  }
  g->flags2 |= entity_base::flags2_transform_changed;
}

namespace {

// Bones from the bodies in the order the build walked them.
struct write_cursor {
  // The offsets carry no bone index, so they are matched by order alone. The writing walk must
  // visit bones exactly as the build's walk did; a change to one needs the same change to the
  // other.
  int32_t offset = 0;
  int32_t binding = 0;
  int32_t marker = 0;
};

void write_plain(ragdoll* r, write_cursor& c, int32_t index, const matrix4x4& parent) {
  conglomerate* g = r->actor;
  matrix4x4* m = matrix_of(g, index);
  const bone_record* b = bone_of(g, index);
  if (m == nullptr || b == nullptr || c.offset >= r->bone_offsets.count) return;
  matrix4x4_multiply(*m, r->bone_offsets[c.offset++], parent);
  const matrix4x4 own = *m;
  for_children(g, b, [&](uint16_t child) { write_plain(r, c, child, own); });
}

void write_bones(ragdoll* r, write_cursor& c, int32_t index, const matrix4x4& to_actor) {
  conglomerate* g = r->actor;
  matrix4x4* m = matrix_of(g, index);
  const bone_record* b = bone_of(g, index);
  if (m == nullptr || b == nullptr) return;
  // Bindings were stored in walk order, so comparing with the next one is enough.
  if (c.binding < r->bindings.count && r->bindings[c.binding].bone == index) {
    ragdoll_part_to_bone(r, r->bindings[c.binding++], to_actor, nullptr);
  } else if (c.marker < r->markers.count && r->markers[c.marker].bone == index) {
    // The subtree is left for the marker loop, just as in the build.
    ++c.marker;
    return;
  } else {
    if (c.offset >= r->bone_offsets.count) return;
    // The parent has already been rewritten by this walk, so the fixed offset lands on its new
    // place.
    matrix4x4_multiply(*m, r->bone_offsets[c.offset++], parent_matrix(g, b));
  }
  for_children(g, b, [&](uint16_t child) { write_bones(r, c, child, to_actor); });
}

}  // namespace

void ragdoll_skeleton_from_bodies(ragdoll* r) {
  if (r == nullptr) return;
  conglomerate* g = r->actor;
  matrix4x4 world = *g->world_po;
  affine_w(world);
  matrix4x4 to_actor;
  matrix4x4_orthonormal_inverse(to_actor, world);
  write_cursor c;
  write_bones(r, c, r->root_bone, to_actor);
  // Goes on with the same cursor: the marker subtrees' offsets were stored after those of the main
  // walk. The bones they follow have their new matrices by now.
  for (int32_t k = 0; k < r->markers.count; ++k) {
    const matrix4x4* f = matrix_of(g, r->markers[k].followed);
    if (f == nullptr) continue;
    write_plain(r, c, r->markers[k].bone, *f);
  }
  phys_entity_update_after_move(g);
}

// ---- transfers ----

void ragdoll_part_to_bone(ragdoll* r, const ragdoll_bone_binding& binding, const matrix4x4& m, const matrix4x4* n) {
  matrix4x4* bone = matrix_of(r->actor, binding.bone);
  const rigid_body* body = binding.body >= 0 && binding.body < r->physics.bodies.count
                               ? r->physics.bodies[binding.body]
                               : nullptr;
  if (bone == nullptr || body == nullptr) return;
  matrix4x4 out;
  matrix4x4_multiply(out, body->pose, m);
  // The bone's origin is body_position carried through the body and then through m, or through n
  // alone when one is given. For an unturned body at (1,2,3), an identity m and body_position
  // (0.1,0,0) it is (1.1,2,3).
  const vector3d origin =
      n != nullptr ? through(*n, binding.body_position) : through(m, through(body->pose, binding.body_position));
  set_row(out, 3, origin, 1.0f);
  affine_w(out);
  *bone = out;
}

void ragdoll_part_from_bone(ragdoll* r, const ragdoll_bone_binding& binding) {
  rigid_body* body = binding.body >= 0 && binding.body < r->physics.bodies.count ? r->physics.bodies[binding.body]
                                                                                  : nullptr;
  // body_pose_from_bone follows the bone's matrix without a test, so it is checked here.
  if (body == nullptr || matrix_of(r->actor, binding.bone) == nullptr) return;
  body->pose = body_pose_from_bone(r->actor, binding);
}

void ragdoll_entity_follow(ragdoll* r, float) {
  conglomerate* g = r->actor;
  const vector3d moved = sub(po_axis(*g->world_po, 3), r->cached_position);
  // TODO(entity): actor::apply_displacement of the move; TODO(interfaces):
  // the interface's velocity and follow operations. What an actor does with
  // a displacement, and which interface operations those are, is not known.
  (void)moved;
  entity_mark_moved(g->handle);
}

void ragdoll_post_step(ragdoll* r, float dt) {
  int32_t bodies = 0;
  for (int32_t i = 0; i < r->physics.bodies.count; ++i)
    if (r->physics.bodies[i] != nullptr) ++bodies;
  if (bodies > 0) ragdoll_update_rest(r->physics, dt);
  for (int32_t i = 0; i < r->physics.joints.count; ++i) {
    rbc_ragdoll* j = r->physics.joints[i];
    if (j == nullptr) continue;
    // From the first frame on this replaces the friction the build took from value_g. A limp
    // ragdoll gets none.
    rbc_ragdoll_set_friction(j, r->limp != 0 ? 0.0f : 0.05333333f);
    j->flags |= rbc_ragdoll_viscous;
  }
}

// ---- collision parts ----

phys_ragdoll_part* ragdoll_find_part(ragdoll* r, int32_t part_index) {
  for (int32_t k = 0; k < r->collision.part_count; ++k)
    if (r->collision.parts[k].part_index == part_index) return &r->collision.parts[k];
  return nullptr;
}

phys_ragdoll_part* ragdoll_part_create(ragdoll* r, int32_t part_index) {
  // A full set gives null and leaves the count as it was.
  if (r->collision.part_count >= ragdoll_part_count) return nullptr;
  const int32_t k = r->collision.part_count++;
  phys_ragdoll_part& p = r->collision.parts[k];
  std::memset(static_cast<void*>(&p), 0, sizeof(p));
  // The record's storage was filled with zero bytes, which does not make an object, so the shape
  // is constructed in place before its address is handed out.
  new (&r->shapes[k]) phys_gjk_geom_double_sphere();
  p.shape = &r->shapes[k];
  p.part_index = part_index;
  return &p;
}

// The owner is found by address, so a copy of a collision record finds nothing.
ragdoll* ragdoll_of_collision(const phys_ragdoll_collision* collision) {
  for (int32_t i = 0; i < g_ragdolls.count(); ++i)
    if (&g_ragdolls.at(i)->collision == collision) return g_ragdolls.at(i);
  return nullptr;
}
