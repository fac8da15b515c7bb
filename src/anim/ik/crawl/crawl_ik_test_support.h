#pragma once
// The crawl IK's tests: the biped test rig as the crawler, its bones copied
// into a bone array the solvers work on, and reads of bones from that array.

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "anim/ik/aim/aim_ik_test_support.h"
#include "anim/mocomp/movement/biped_rig_test_support.h"
#include "entity/conglomerate/conglomerate.h"
#include "entity/model/entity_math.h"
#include "entity/model/entity_test_support.h"

namespace crawl_ik_test {

using aim_ik_test::expect_near;
using aim_ik_test::unit;
inline float distance(const vector3d& a, const vector3d& b) { return v3_sub(a, b).length(); }

class crawler_fixture : public entity_test::world_fixture {
 protected:
  void TearDown() override {
    biped_.release();
    world_fixture::TearDown();
  }

  // Loads the biped and copies its bones into `bones`.
  conglomerate* load(const biped_rig_options& options = {}) {
    g_ = biped_.load(options);
    if (g_ == nullptr) return nullptr;
    reset_bones();
    return g_;
  }
  // The entity placed at the frame (forward, up, position).
  void place(const vector3d& forward, const vector3d& up, const vector3d& position) {
    matrix4x4 po;
    po.set_from_facing_up(forward, up, position);
    g_->set_abs_po(po);
  }
  void reset_bones() { bones.assign(g_->bone_matrices.data, g_->bone_matrices.data + g_->bone_matrices.count); }

  int16_t bone(const char* name) const { return biped_.index_of(name); }
  matrix4x4 po(const char* name) const {
    matrix4x4 m;
    m.set_identity();
    g_->get_member_abs_po(bone(name), m, bones.data());
    return m;
  }
  vector3d at(const char* name) const { return po_position(po(name)); }

  biped_rig_test::biped biped_;
  conglomerate* g_ = nullptr;
  std::vector<matrix4x4> bones;
};

}  // namespace crawl_ik_test
