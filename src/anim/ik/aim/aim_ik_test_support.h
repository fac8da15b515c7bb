#pragma once
// The aim IK's tests: the biped test rig loaded as a conglomerate, a rig
// bound to it, the pose kept so a test can put the skeleton back as the
// animation would before each frame's aiming, and small reads of bone
// directions and angles.

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "anim/ik/aim/aim_ik_rig.h"
#include "anim/mocomp/movement/biped_rig_test_support.h"
#include "entity/conglomerate/conglomerate.h"
#include "entity/model/entity_math.h"
#include "entity/model/entity_test_support.h"

namespace aim_ik_test {

inline constexpr float degrees = 3.14159265f / 180.0f;

inline vector3d unit(vector3d v) {
  v.normalize();
  return v;
}

// The angle between two directions, in degrees.
inline float angle_between(const vector3d& a, const vector3d& b) {
  float c = vector3d_dot(unit(a), unit(b));
  c = c > 1.0f ? 1.0f : c < -1.0f ? -1.0f : c;
  return std::acos(c) / degrees;
}

// Heading about +y from +z toward +x (the rig's left), in degrees.
inline float heading(const vector3d& v) { return std::atan2(v.x, v.z) / degrees; }

inline void expect_near(const vector3d& v, const vector3d& w, float tolerance = 1e-4f) {
  EXPECT_NEAR(v.x, w.x, tolerance);
  EXPECT_NEAR(v.y, w.y, tolerance);
  EXPECT_NEAR(v.z, w.z, tolerance);
}

class rig_fixture : public entity_test::world_fixture {
 protected:
  void TearDown() override {
    biped_.release();
    world_fixture::TearDown();
  }

  // Loads the biped (facing +z, left +x) and binds a fresh rig to it.
  conglomerate* load(const biped_rig_options& options = {}, bool bind = true) {
    g_ = biped_.load(options);
    if (g_ == nullptr) return nullptr;
    rig_ = aim_ik_rig();
    if (bind) rig_.bind(g_);
    keep_pose();
    return g_;
  }
  // Turns the whole body about +y by the heading (degrees, toward +x).
  void turn_body(float heading_degrees) {
    const float a = heading_degrees * degrees;
    matrix4x4 po;
    matrix4x4_from_vectors(po, vector3d(std::cos(a), 0, -std::sin(a)), vector3d(0, 1, 0),
                           vector3d(std::sin(a), 0, std::cos(a)), po_position(*g_->world_po));
    g_->set_abs_po(po);
  }
  // The animated pose the aiming works over: kept, and put back.
  void keep_pose() { pose_.assign(g_->bone_matrices.data, g_->bone_matrices.data + g_->bone_matrices.count); }
  void repose() {
    for (size_t i = 0; i < pose_.size(); ++i) g_->bone_matrices.data[i] = pose_[i];
  }

  int16_t bone(const char* name) const { return biped_.index_of(name); }
  vector3d at(const char* name) const {
    vector3d p(0, 0, 0);
    biped_.world_position(name, p);
    return p;
  }
  vector3d at(int16_t index) const {
    vector3d p(0, 0, 0);
    g_->get_member_abs_position(index, p);
    return p;
  }
  // From one bone to another.
  vector3d direction(const char* from, const char* to) const { return unit(v3_sub(at(to), at(from))); }
  matrix4x4 po(const char* name) const {
    matrix4x4 m;
    m.set_identity();
    g_->get_member_abs_po(bone(name), m);
    return m;
  }

  biped_rig_test::biped biped_;
  conglomerate* g_ = nullptr;
  aim_ik_rig rig_;
  std::vector<matrix4x4> pose_;
};

}  // namespace aim_ik_test
