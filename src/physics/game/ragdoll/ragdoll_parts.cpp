// The ragdoll part table (see ragdoll_parts.h).

#include "physics/game/ragdoll/ragdoll_parts.h"

#include <cstring>

#include "physics/engine/phys_pools.h"
#include "physics/engine/phys_world.h"
#include "physics/game/ragdoll/ragdoll.h"

// Holds the ragdoll part table and the pose flags, and fills, reads or clears them. A build wipes
// the whole table and writes every part again by position, so nothing written into the records
// since the previous build survives it. Joint release later walks the same table and uses each
// record's joint kind and part index to find the slot in a ragdoll's physics part. The table and
// the flags are single globals, shared by all ragdolls.
ragdoll_part_def ragdoll_part_defs[ragdoll_part_count];
ragdoll_pose_flags_t ragdoll_pose_flags{};

namespace {

// Runs the record constructor over the table during static initialisation. It has to stand below
// the table, because objects in one source file are initialised in the order of their definitions.
struct table_construct {
  table_construct() {
    for (ragdoll_part_def& d : ragdoll_part_defs) ragdoll_part_def_construct(d);
  }
} table_constructed;

void add_cone(ragdoll_part_def& d, const vector3d& axis, float limit) {
  // A fifth cone is dropped without a report. The count doubles as the next free slot: t[2] gets
  // its deg80 cone in slot 0 and its deg110 cone in slot 1.
  if (d.cone_count >= ragdoll_part_max_cones) return;
  d.cone_axes[d.cone_count] = axis;
  d.cone_limits[d.cone_count] = limit;
  ++d.cone_count;
}

// Limits are in radians: 120 * pi / 180 = 2.0943952.
constexpr float deg120 = 2.0943952f;
constexpr float deg5 = 0.08726647f;
constexpr float deg50 = 0.87266463f;
constexpr float deg80 = 1.3962635f;
constexpr float deg110 = 1.9198622f;
constexpr float deg96 = 1.6755161f;

}  // namespace

void ragdoll_part_def_construct(ragdoll_part_def& def) {
  def.bone_a = string_hash();
  def.bone_b = string_hash();
}

void ragdoll_part_def_init(ragdoll_part_def& def, string_hash bone_a, string_hash bone_b, float radius_a,
                           float radius_b, float value_c, float offset_x, float offset_y, float offset_z,
                           int32_t sphere_count, float value_d, float value_e, float value_f, int32_t part_index,
                           int32_t parent_index, int32_t joint_kind, float range_min, float range_max,
                           const vector3d& axis_1, const vector3d& axis_2, const vector3d& axis_3,
                           const vector3d& axis_4) {
  // The cones, value_g and pivot_offset are not set here, so they keep whatever the record held;
  // the build zeroes the table first for that reason.
  def.bone_a = bone_a;
  def.bone_b = bone_b;
  def.radius_a = radius_a;
  def.radius_b = radius_b;
  def.value_c = value_c;
  def.offset = vector3d(offset_x, offset_y, offset_z);
  def.sphere_count = sphere_count;
  def.value_d = value_d;
  def.value_e = value_e;
  def.value_f = value_f;
  def.part_index = part_index;
  def.parent_index = parent_index;
  def.joint_kind = joint_kind;
  def.range_min = range_min;
  def.range_max = range_max;
  def.axes[0] = axis_1;
  def.axes[1] = axis_2;
  def.axes[2] = axis_3;
  def.axes[3] = axis_4;
}

void ragdoll_build_part_defs() {
  // Must come before the first add_cone: it returns each cone_count to 0. Without it a second
  // build would append to the cones of the first.
  std::memset(static_cast<void*>(ragdoll_part_defs), 0, sizeof(ragdoll_part_defs));
  const vector3d zero(0, 0, 0), x(1, 0, 0), nx(-1, 0, 0), y(0, 1, 0), ny(0, -1, 0), z(0, 0, 1);
  ragdoll_part_def* t = ragdoll_part_defs;

  // A part's position in the table equals its part_index, and a parent stands before its children.
  ragdoll_part_def_init(t[0], "BIP01 PELVIS", "BIP01 HEAD", 0.2f, 0.225f, 0.5f, 0, 0, 0, 2, 300, 0.3f, 1.0f, 0, -1,
                        ragdoll_joint_none, 0, 0, zero, zero, zero, zero);
  ragdoll_part_def_init(t[1], "BIP01 HEAD", "BIP01 HEAD", 0.15f, 0.15f, 0.5f, -0.35f, 0, 0, 1, 50, 0.3f, 0.25f, 1,
                        0, ragdoll_joint_cone, -0.75f, 0.75f, y, y, nx, nx);
  add_cone(t[1], nx, deg50);
  t[1].value_g = 50.0f;
  ragdoll_part_def_init(t[2], "BIP01 L UPPERARM", "BIP01 L FOREARM", 0.1f, 0.1f, 0.5f, 0, 0, 0, 2, 50, 0.3f, 1.0f,
                        2, 0, ragdoll_joint_cone, -1.6f, -0.2f, y, y, nx, nx);
  add_cone(t[2], nx, deg80);
  add_cone(t[2], z, deg110);
  ragdoll_part_def_init(t[3], "BIP01 L FOREARM", "BIP01 L HAND", 0.1f, 0.1f, 0.5f, -0.15f, 0, 0, 2, 50, 0.3f, 0.5f,
                        3, 2, ragdoll_joint_hinge, -deg120, -deg5, x, x, y, y);
  // The right arm mirrors the left in its range: -1.6 to -0.2 there becomes 0.2 to 1.6 here.
  ragdoll_part_def_init(t[4], "BIP01 R UPPERARM", "BIP01 R FOREARM", 0.1f, 0.1f, 0.5f, 0, 0, 0, 2, 50, 0.3f, 1.0f,
                        4, 0, ragdoll_joint_cone, 0.2f, 1.6f, y, y, nx, nx);
  add_cone(t[4], nx, deg80);
  add_cone(t[4], z, deg110);
  ragdoll_part_def_init(t[5], "BIP01 R FOREARM", "BIP01 R HAND", 0.1f, 0.1f, 0.5f, -0.15f, 0, 0, 2, 50, 0.3f, 0.5f,
                        5, 4, ragdoll_joint_hinge, -deg120, -deg5, x, x, y, y);
  ragdoll_part_def_init(t[6], "BIP01 L THIGH", "BIP01 L CALF", 0.15f, 0.15f, 0.5f, 0, 0, 0, 2, 50, 0.3f, 1.0f, 6,
                        0, ragdoll_joint_cone, -0.6f, 0.6f, y, ny, nx, x);
  add_cone(t[6], x, deg50);
  add_cone(t[6], y, deg96);
  ragdoll_part_def_init(t[7], "BIP01 L CALF", "BIP01 L FOOT", 0.15f, 0.15f, 0.5f, -0.15f, 0, 0, 2, 50, 0.3f, 0.25f,
                        7, 6, ragdoll_joint_hinge, -deg120, -deg5, x, x, y, y);
  ragdoll_part_def_init(t[8], "BIP01 R THIGH", "BIP01 R CALF", 0.15f, 0.15f, 0.5f, 0, 0, 0, 2, 50, 0.3f, 1.0f, 8,
                        0, ragdoll_joint_cone, -0.6f, 0.6f, y, ny, nx, x);
  add_cone(t[8], x, deg50);
  add_cone(t[8], ny, deg96);
  ragdoll_part_def_init(t[9], "BIP01 R CALF", "BIP01 R FOOT", 0.15f, 0.15f, 0.5f, -0.15f, 0, 0, 2, 50, 0.3f, 0.25f,
                        9, 8, ragdoll_joint_hinge, -deg120, -deg5, x, x, y, y);

  // Parts 1, 2 and 4 get no pivot offset and keep the zeros of the memset.
  t[0].pivot_offset = vector4{0.18f, -0.15f, 0, 0};
  t[3].pivot_offset = t[5].pivot_offset = vector4{0.075f, -0.05f, 0, 0};
  t[6].pivot_offset = t[8].pivot_offset = vector4{0.11f, 0, 0, 0};
  t[7].pivot_offset = t[9].pivot_offset = vector4{0.1f, -0.05f, 0, 0};
}

void ragdoll_set_pose_target(float value) {
  // Raises only this flag; the pose counts as set once flags 0 and 1 are up as well.
  ragdoll_pose_flags.flags[2] = 1;
  ragdoll_pose_flags.pose_value = value;
}

bool ragdoll_pose_flags_set() {
  return ragdoll_pose_flags.flags[0] != 0 && ragdoll_pose_flags.flags[1] != 0 && ragdoll_pose_flags.flags[2] != 0;
}

void ragdoll_pose_flags_clear() {
  // The stored pose_value stays, but means nothing until flag 2 is raised again.
  ragdoll_pose_flags.flags[0] = ragdoll_pose_flags.flags[1] = ragdoll_pose_flags.flags[2] = 0;
}

void ragdoll_release_joints(ragdoll* r) {
  if (r == nullptr || r->joints_present == 0) return;
  // Cleared first, so a second call returns at once.
  r->joints_present = 0;
  ragdoll_physics& p = r->physics;
  for (const ragdoll_part_def& d : ragdoll_part_defs) {
    if (d.joint_kind == ragdoll_joint_none) continue;
    const int32_t i = d.part_index;
    // The joint may be absent even for a part that should have one, since creation can fail and
    // leave the slot null.
    if (i < 0 || i >= p.joints.count || p.joints[i] == nullptr) continue;
    // Without a world there is no pool to return the joint to; the slot is still emptied below.
    if (g_phys_world != nullptr) phys_pool_release(g_phys_world->ragdolls, p.joints[i], sizeof(rbc_ragdoll));
    p.joints[i] = nullptr;
  }
}
