/*
 * Fills an aim IK rig from a conglomerate: bone indices by name, marker offsets, joint limits,
 * twist records and the directions the aimed bones start from. Data flows one way: names become
 * slots in bones, and the later steps read those slots, so the lookups have to come first. A
 * missing main bone ends binding early with bones_found at 0, while a missing eye, pivot or marker
 * only changes what the later steps store. The starting directions and rest offsets are read from
 * the pose the skeleton holds when bind runs.
 */
#include "anim/ik/aim/aim_ik_rig.h"

#include "core/strings/string_hash.h"
#include "entity/conglomerate/conglomerate.h"
#include "entity/model/entity_math.h"

namespace {

int16_t find_bone(const conglomerate* g, const char* name) { return g->find_member_index(compute_string_hash(name)); }

// The joint limits of the arms: forward, up and side (min, max).
struct arm_limits {
  // Each pair bounds a component of a unit direction, not an angle. A forward minimum of 0.7
  // therefore allows about 45.6 degrees off the reference, since cos 45.6 is 0.7.
  float forward_min, forward_max, up_min, up_max, side_min, side_max;
};
// A unit vector's components always lie in -1 to 1, so this full range restricts nothing.
constexpr arm_limits shoulder_limits = {-1.0f, 1.0f, -1.0f, 1.0f, -1.0f, 1.0f};
constexpr arm_limits left_clavicle_limits = {0.7f, 1.0f, 0.6f, 1.0f, -1.0f, 1.0f};
constexpr arm_limits right_clavicle_limits = {-1.0f, 1.0f, -1.0f, 1.0f, -0.5f, 0.5f};

// The joint and child bones are stored beside the frame's own pair, and the two pairs can differ:
// all four arm records share a frame named by the neck and spine2.
void set_limits(aim_ik_joint_limit& record, const aim_ik_frame& frame, const arm_limits& l, int16_t joint,
                int16_t child) {
  record.set(frame, l.forward_min, l.forward_max, l.up_min, l.up_max, l.side_min, l.side_max, joint, child);
}

// unit(position of to - position of from) when `to` is there, else the
// body's facing.
vector3d direction_or_facing(const conglomerate* g, int16_t from, int16_t to) {
  // Only `to` is tested here. The facing is used because aim_ik_position would read a missing bone
  // as the conglomerate's own position, which would give a direction pointing back at the body's
  // origin.
  if (to < 0) return aim_ik_body_row(g, 2);
  return aim_ik_unit(v3_sub(aim_ik_position(g, to), aim_ik_position(g, from)));
}

vector3d rest_offset(const conglomerate* g, int16_t bone) {
  // Zeroed first because the call's result is not checked; whatever it leaves unwritten stays
  // zero.
  vector3d p(0.0f, 0.0f, 0.0f);
  g->get_member_rel_position(bone, p);
  return p;
}

}  // namespace

// The reset gives every bone slot -2, and bind relies on that for the slots it never looks up,
// such as the eye children.
aim_ik_rig::aim_ik_rig() { ik_rig_reset(*this); }

void aim_ik_rig::bind(conglomerate* g) {
  owner = g;
  // Starts at 1 because look_up can only clear it; one miss anywhere in a list is enough to leave
  // 0.
  bones_found = 1;
  if (g == nullptr) {
    bones_found = 0;
    return;
  }
  struct lookup {
    uint32_t slot;
    const char* name;
  };
  const auto look_up = [&](const lookup* list, uint32_t count) {
    for (uint32_t i = 0; i < count; ++i) {
      bones[list[i].slot] = find_bone(g, list[i].name);
      // The loop carries on after a miss, so every slot in the list gets its result and a stale
      // index from an earlier bind cannot remain.
      if (bones[list[i].slot] < 0) bones_found = 0;
    }
  };
  static const lookup main_bones[] = {
      {aim_ik_spine2, "BIP01 SPINE2"},       {aim_ik_spine1, "BIP01 SPINE1"},
      {aim_ik_spine, "BIP01 SPINE"},         {aim_ik_neck, "BIP01 NECK"},
      {aim_ik_head, "BIP01 HEAD"},           {aim_ik_pelvis, "BIP01 PELVIS"},
      {aim_ik_r_upperarm, "BIP01 R UPPERARM"}, {aim_ik_r_hand, "BIP01 R HAND"},
      {aim_ik_r_forearm, "BIP01 R FOREARM"}, {aim_ik_r_clavicle, "BIP01 R CLAVICLE"},
      {aim_ik_l_upperarm, "BIP01 L UPPERARM"}, {aim_ik_l_hand, "BIP01 L HAND"},
      {aim_ik_l_forearm, "BIP01 L FOREARM"}, {aim_ik_l_clavicle, "BIP01 L CLAVICLE"},
  };
  look_up(main_bones, sizeof main_bones / sizeof main_bones[0]);
  // Leaves limits, markers, twist records and directions as they were: defaults on a new rig, the
  // earlier values on one bound before.
  if (!bones_found) return;

  // Eyes and pivots may be missing: the operations then fall back to the
  // body's facing (or leave the eyes alone).
  static const lookup optional_bones[] = {
      {aim_ik_l_eye, "BONE L EYE"},        {aim_ik_r_eye, "BONE R EYE"},
      {aim_ik_spine_pivot, "SPINE PIVOT"}, {aim_ik_spine1_pivot, "SPINE1 PIVOT"},
      {aim_ik_spine2_pivot, "SPINE2 PIVOT"}, {aim_ik_head_pivot, "HEAD PIVOT"},
  };
  // A miss here also clears bones_found, which is why it is set to 1 again further down.
  look_up(optional_bones, sizeof optional_bones / sizeof optional_bones[0]);

  const auto read_marker = [&](vector3d& offset, const char* name) {
    // find_bone_bind_position leaves its target alone when the name is not found, so the zero
    // written here becomes the sign of an absent marker.
    offset = vector3d(0.0f, 0.0f, 0.0f);
    find_bone_bind_position(g, compute_string_hash(name), &offset);
  };
  read_marker(left_clavicle_pivot_offset, "BIP01 L CLAVICLE PIVOT");
  read_marker(right_clavicle_pivot_offset, "BIP01 R CLAVICLE PIVOT");
  read_marker(left_upperarm_pivot_offset, "BIP01 L UPPERARM PIVOT");
  read_marker(right_upperarm_pivot_offset, "BIP01 R UPPERARM PIVOT");
  read_marker(left_clavicle_point_offset, "BIP01 L CLAVICLE");
  read_marker(right_clavicle_point_offset, "BIP01 R CLAVICLE");
  read_marker(left_upperarm_point_offset, "BIP01 L UPPERARM");
  read_marker(right_upperarm_point_offset, "BIP01 R UPPERARM");

  bones_found = 1;
  no_arm_pivots = 1;
  // The comparison is exact, so a marker lying right on its parent's origin counts as absent too.
  const auto present = [](const vector3d& v) { return !(v.x == 0.0f && v.y == 0.0f && v.z == 0.0f); };
  // All four pivots are needed. One missing marker leaves the twist records of both arms unfilled
  // and no_arm_pivots at 1, which switches the restore steps off.
  if (present(left_clavicle_pivot_offset) && present(right_clavicle_pivot_offset) &&
      present(left_upperarm_pivot_offset) && present(right_upperarm_pivot_offset)) {
    no_arm_pivots = 0;
    const auto fill_twist = [&](aim_ik_twist_record& record, uint32_t joint, uint32_t child,
                                bool (aim_ik_rig::*offset)(vector3d*) const) {
      vector3d v(0.0f, 0.0f, 0.0f);
      (this->*offset)(&v);
      record.set(aim_ik_frame_of(g, bones[joint], bones[child]), bones[joint], v);
    };
    fill_twist(right_upperarm_twist, aim_ik_r_upperarm, aim_ik_r_forearm, &aim_ik_rig::get_right_upperarm_pivot_offset);
    fill_twist(left_upperarm_twist, aim_ik_l_upperarm, aim_ik_l_forearm, &aim_ik_rig::get_left_upperarm_pivot_offset);
    fill_twist(right_clavicle_twist, aim_ik_r_clavicle, aim_ik_r_upperarm, &aim_ik_rig::get_right_clavicle_pivot_offset);
    fill_twist(left_clavicle_twist, aim_ik_l_clavicle, aim_ik_l_upperarm, &aim_ik_rig::get_left_clavicle_pivot_offset);
  }

  const int16_t* b = bones;
  // The frame's rows come from the conglomerate's facing; the two bones are only recorded in it. A
  // negative pivot index in the frames below therefore does no harm to their rows.
  const aim_ik_frame shoulders = aim_ik_frame_of(g, b[aim_ik_neck], b[aim_ik_spine2]);
  set_limits(right_shoulder, shoulders, shoulder_limits, b[aim_ik_r_upperarm], b[aim_ik_r_forearm]);
  set_limits(left_shoulder, shoulders, shoulder_limits, b[aim_ik_l_upperarm], b[aim_ik_l_forearm]);
  set_limits(left_clavicle, shoulders, left_clavicle_limits, b[aim_ik_l_clavicle], b[aim_ik_l_upperarm]);
  set_limits(right_clavicle, shoulders, right_clavicle_limits, b[aim_ik_r_clavicle], b[aim_ik_r_upperarm]);
  spine.set(aim_ik_frame_of(g, b[aim_ik_spine], b[aim_ik_spine_pivot]), 0.8f, 1.0f, -0.01f, 0.01f, -1.0f, 1.0f,
            b[aim_ik_spine], b[aim_ik_spine1]);
  spine1.set(aim_ik_frame_of(g, b[aim_ik_spine1], b[aim_ik_spine1_pivot]), 0.3f, 0.65f, -1.0f, 1.0f, -1.0f, 1.0f,
             b[aim_ik_spine1], b[aim_ik_spine2]);
  spine2.set(aim_ik_frame_of(g, b[aim_ik_spine2], b[aim_ik_spine2_pivot]), 0.3f, 0.65f, -1.0f, 1.0f, -1.0f, 1.0f,
             b[aim_ik_spine2], b[aim_ik_neck]);
  head.set(aim_ik_frame_of(g, b[aim_ik_head], b[aim_ik_head_pivot]), 0.6f, 1.0f, -0.5f, 0.5f, -1.0f, 1.0f,
           b[aim_ik_head], b[aim_ik_head_pivot]);

  read_marker(head_target_offset, "head_ik_target");
  read_marker(head_point_offset, "BIP01 HEAD");

  // Nothing looks up the eye child slots, so the child index stored here is the -2 left by the
  // reset.
  left_eye.set(aim_ik_frame_of(g, b[aim_ik_l_eye], b[aim_ik_l_eye_child]), 0.9f, 1.0f, -0.1f, 0.1f, -1.0f, 1.0f,
               b[aim_ik_l_eye], b[aim_ik_l_eye_child]);
  right_eye.set(aim_ik_frame_of(g, b[aim_ik_r_eye], b[aim_ik_r_eye_child]), 0.9f, 1.0f, -0.1f, 0.1f, -1.0f, 1.0f,
                b[aim_ik_r_eye], b[aim_ik_r_eye_child]);

  for (uint8_t& spare : spare_bytes) spare = 0;
  left_upperarm_rest = rest_offset(g, b[aim_ik_l_upperarm]);
  right_upperarm_rest = rest_offset(g, b[aim_ik_r_upperarm]);
  left_clavicle_rest = rest_offset(g, b[aim_ik_l_clavicle]);
  right_clavicle_rest = rest_offset(g, b[aim_ik_r_clavicle]);
  head_rest = rest_offset(g, b[aim_ik_head]);

  // Measured between current bone positions: a pivot straight ahead of the head on a body facing
  // +z gives (0, 0, 1), and with no pivot the body's z row gives the same.
  head_dir = direction_or_facing(g, b[aim_ik_head], b[aim_ik_head_pivot]);
  spine_dir = direction_or_facing(g, b[aim_ik_spine], b[aim_ik_spine_pivot]);
  spine1_dir = direction_or_facing(g, b[aim_ik_spine1], b[aim_ik_spine1_pivot]);
  spine2_dir = direction_or_facing(g, b[aim_ik_spine2], b[aim_ik_spine2_pivot]);
  left_clavicle_dir = direction_or_facing(g, b[aim_ik_l_clavicle], b[aim_ik_l_upperarm]);
  right_clavicle_dir = direction_or_facing(g, b[aim_ik_r_clavicle], b[aim_ik_r_upperarm]);
  left_arm_dir = direction_or_facing(g, b[aim_ik_l_upperarm], b[aim_ik_l_forearm]);
  right_arm_dir = direction_or_facing(g, b[aim_ik_r_upperarm], b[aim_ik_r_forearm]);
  // The eyes have no pivot to measure toward, so they start along the body's facing whatever the
  // head's pose is.
  left_eye_dir = aim_ik_body_row(g, 2);
  right_eye_dir = aim_ik_body_row(g, 2);
}
