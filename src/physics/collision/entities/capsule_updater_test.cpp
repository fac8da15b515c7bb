#include "physics/collision/entities/capsule_updater.h"

#include <gtest/gtest.h>

#include <cmath>
#include <memory>

#include "core/strings/string_hash.h"
#include "entity/actor/actor.h"
#include "entity/actor/actor_services.h"
#include "entity/conglomerate/conglomerate.h"
#include "entity/conglomerate/conglomerate_clone.h"
#include "entity/scene_entity_container.h"
#include "entity/entity_image.h"
#include "entity/interface_tables/entity_interface_table.h"
#include "entity/model/entity_test_support.h"
#include "fixtures/anim_graphs/biped_rig.h"
#include "fixtures/packs/byte_writer.h"
#include "fixtures/entities/conglomerate_image_writer.h"
#include "physics/actor_collision_services.h"
#include "physics/collision_geometry.h"
#include "physics/game/physics_world.h"

namespace {

void expect_shape(const collision_capsule& c, const vector3d& a, const vector3d& b, float r, float tol = 1e-5f) {
  EXPECT_NEAR(c.end_a.x, a.x, tol);
  EXPECT_NEAR(c.end_a.y, a.y, tol);
  EXPECT_NEAR(c.end_a.z, a.z, tol);
  EXPECT_NEAR(c.end_b.x, b.x, tol);
  EXPECT_NEAR(c.end_b.y, b.y, tol);
  EXPECT_NEAR(c.end_b.z, b.z, tol);
  EXPECT_NEAR(c.radius, r, tol);
}

void set_shape(collision_capsule& c, float ay, float by, float r) {
  const float s[7] = {0, ay, 0, 0, by, 0, r};
  c.set_shape(s);
}

// A plain actor (no skeleton) with a capsule, at (3, 0, 4) facing +z.
struct plain_actor {
  actor a{string_hash("capsule_updater_test"), 0};
  collision_capsule capsule{nullptr};
  capsule_updater u{};
  plain_actor() {
    set_shape(capsule, 0.5f, 1.5f, 0.4f);
    a.colgeom = &capsule;
    a.world_po->set_identity();
    a.world_po->m[3][0] = 3;
    a.world_po->m[3][2] = 4;
    u.reset(false);
    u.bind(&a);
  }
  ~plain_actor() { a.colgeom = nullptr; }
};

TEST(capsule_updater, FixedModesWriteOnlyWhenForced) {
  plain_actor p;
  p.u.set_shape_1(vector3d(0, 1, 0), vector3d(0, 2, 0), 0.3f);  // mode 0 current: not written
  expect_shape(p.capsule, vector3d(0, 0.5f, 0), vector3d(0, 1.5f, 0), 0.4f);
  set_shape(p.capsule, 9, 9, 9);
  actor_collision_capsule_update(&p.u, false);  // mode 0 unforced: nothing
  EXPECT_FLOAT_EQ(p.capsule.radius, 9.0f);
  actor_collision_capsule_update(&p.u, true);  // forced: shape 0 (bound from the capsule)
  expect_shape(p.capsule, vector3d(0, 0.5f, 0), vector3d(0, 1.5f, 0), 0.4f);
  p.u.set_mode(1);  // a change forces
  EXPECT_EQ(p.u.previous_mode, 0);
  expect_shape(p.capsule, vector3d(0, 1, 0), vector3d(0, 2, 0), 0.3f);
  set_shape(p.capsule, 9, 9, 9);
  p.u.set_mode(1);  // no change: nothing
  EXPECT_FLOAT_EQ(p.capsule.radius, 9.0f);
  p.u.set_shape_2(vector3d(0, 3, 0), vector3d(0, 4, 0), 0.2f);  // mode 1 current: not written
  EXPECT_FLOAT_EQ(p.capsule.radius, 9.0f);
  p.u.set_shape_1(vector3d(0, 1, 0), vector3d(0, 2.5f, 0), 0.35f);  // current: written
  EXPECT_FLOAT_EQ(p.capsule.radius, 0.35f);
  p.u.set_mode(2);
  EXPECT_FLOAT_EQ(p.capsule.radius, 0.2f);
  set_shape(p.capsule, 9, 9, 9);
  p.u.set_mode(7);  // an unknown mode does nothing, forced or not
  actor_collision_capsule_update(&p.u, true);
  EXPECT_FLOAT_EQ(p.capsule.radius, 9.0f);
}

TEST(capsule_updater, ResetFittedModeWithEmptyGroupsStandsAtTheOrigin) {
  plain_actor p;
  p.u.end_offset[0] = 0.7f;  // not applied to empty groups
  p.u.end_offset[1] = 0.3f;
  p.u.reset(true);
  EXPECT_EQ(p.u.flags & capsule_flag_keep, capsule_flag_keep);
  p.u.reset(false);
  EXPECT_EQ(p.u.flags, 0u);
  EXPECT_EQ(p.u.bone_index[1][4], capsule_bone_end);
  p.u.end_offset[0] = 0.7f;
  p.u.set_mode(4);
  expect_shape(p.capsule, vector3d(0, 0, 0), vector3d(0, 0.01f, 0), 0.25f);
}

// The actor's post-load reset: the mode stays, the previous mode catches up
// with it and the rebuild bit is set beside the flags already held.
TEST(capsule_updater, ResetAfterLoadingKeepsTheModeAndAsksForARebuild) {
  plain_actor p;
  p.u.set_mode(2);
  p.u.previous_mode = 0;
  p.u.set_floor_clamp(true);
  p.u.reset(true);
  EXPECT_EQ(p.u.mode, 2);
  EXPECT_EQ(p.u.previous_mode, 2);
  EXPECT_EQ(p.u.flags, capsule_flag_floor_clamp | capsule_flag_keep);
}

TEST(capsule_updater, NormalisingCountsEntriesUpToTheEndMarker) {
  capsule_updater u{};
  u.reset(false);
  u.set_end_bone_a(0, 4, 1.0f);
  u.set_end_bone_a(1, 5, 1.0f);
  u.set_end_bone_a(2, capsule_bone_missing, 0.5f);  // a missing bone still counts
  u.set_end_bone_a(4, 9, 7.0f);                      // beyond the end marker at entry 3
  u.set_end_bone_b(0, 2, 0.0f);                      // a zero sum is left alone
  u.set_end_bone_a(5, 1, 1.0f);                      // no entry 5
  EXPECT_TRUE(u.flags & capsule_flag_weights_dirty);
  u.normalise_bone_weights();
  EXPECT_FALSE(u.flags & capsule_flag_weights_dirty);
  EXPECT_FLOAT_EQ(u.bone_weight[0][0], 0.4f);
  EXPECT_FLOAT_EQ(u.bone_weight[0][1], 0.4f);
  EXPECT_FLOAT_EQ(u.bone_weight[0][2], 0.2f);
  EXPECT_FLOAT_EQ(u.bone_weight[0][4], 7.0f);
  EXPECT_FLOAT_EQ(u.bone_weight[1][0], 0.0f);
}

TEST(capsule_updater, MissingPelvisCarriesShapeOneAsStored) {
  plain_actor p;
  p.u.set_shape_1(vector3d(0, 1, 0), vector3d(0, 2, 0), 0.3f);
  p.u.set_mode(3);
  expect_shape(p.capsule, vector3d(0, 1, 0), vector3d(0, 2, 0), 0.3f);
}

// The test rig as a conglomerate at (2, 0, 5), turned a quarter about y,
// carrying a capsule.
class rigged : public entity_test::world_fixture {
 protected:
  void SetUp() override {
    world_fixture::SetUp();
    bones_ = biped_rig_bones();
    image_ = std::make_unique<fixture_buffer>(conglomerate_image_write(biped_rig_conglomerate({}, 0xCA9501)));
    g_ = as_conglomerate(
        create_entity_from_image(0, &(*image_)[0], static_cast<uint32_t>(image_->size()), nullptr, nullptr, 0));
    ASSERT_NE(g_, nullptr);
    set_shape(capsule_, 0, 1, 0.5f);
    g_->colgeom = &capsule_;
    // x axis to -z, z axis to +x.
    matrix4x4_from_vectors(*g_->world_po, vector3d(0, 0, -1), vector3d(0, 1, 0), vector3d(1, 0, 0),
                           vector3d(2, 0, 5));
  }
  void TearDown() override {
    if (g_ != nullptr) {
      g_->colgeom = nullptr;
      if (g_->interfaces == &table_) g_->interfaces = saved_table_;
      g_->release_members();
    }
    world_fixture::TearDown();
  }
  // A bone's place in the entity's own frame.
  vector3d bone(const char* name) const {
    auto p = biped_rig_position(bones_, biped_rig_find(bones_, name));
    return vector3d(p[0], p[1], p[2]);
  }
  int16_t index(const char* name) const { return g_->find_member_index(compute_string_hash(name)); }
  capsule_updater_config standard_config() const {
    capsule_updater_config c{};
    c.options = 1;
    c.size_factor = 0.5f;
    c.mode = 4;
    const char* a[3] = {"BIP01 L CALF", "BIP01 R CALF", "BIP01 PELVIS"};
    const float w[3] = {1.0f, 1.0f, 0.5f};
    for (int i = 0; i < 4; ++i) {
      c.first_bones[i] = i < 3 ? static_cast<uint16_t>(index(a[i])) : 0xFFFE;
      c.first_weights[i] = i < 3 ? w[i] : 1.0f;
    }
    c.second_bones[0] = static_cast<uint16_t>(index("BIP01 SPINE2"));
    c.second_bones[1] = 0xFFFE;
    c.second_weights[0] = 1.0f;
    return c;
  }
  void give_interfaces(uint32_t mask) {
    table_.mask = mask;
    saved_table_ = g_->interfaces;
    g_->interfaces = &table_;
  }

  std::vector<biped_rig_bone> bones_;
  std::unique_ptr<fixture_buffer> image_;
  conglomerate* g_ = nullptr;
  collision_capsule capsule_{nullptr};
  entity_interface_table table_;
  entity_interface_table* saved_table_ = nullptr;
};

vector3d mix(const vector3d& a, float wa, const vector3d& b, float wb, const vector3d& c, float wc) {
  return vector3d(a.x * wa + b.x * wb + c.x * wc, a.y * wa + b.y * wb + c.y * wc, a.z * wa + b.z * wb + c.z * wc);
}

TEST_F(rigged, FittedModeFollowsTheWeightedBonesInTheActorsFrame) {
  capsule_updater* u = capsule_updater_create(g_, nullptr);
  ASSERT_NE(u, nullptr);
  capsule_updater_config c = standard_config();
  c.options = 0;  // no floor clamp here
  capsule_updater_free(u);
  u = capsule_updater_create(g_, &c);
  ASSERT_NE(u, nullptr);
  EXPECT_EQ(u->mode, 4);
  vector3d a = mix(bone("BIP01 L CALF"), 0.4f, bone("BIP01 R CALF"), 0.4f, bone("BIP01 PELVIS"), 0.2f);
  expect_shape(capsule_, a, bone("BIP01 SPINE2"), 0.5f, 1e-4f);

  // A bone the actor lacks stands at the actor's position (the origin of its
  // frame); the end offset lifts along up.
  u->set_end_bone_b(0, capsule_bone_missing, 1.0f);
  u->set_end_bone_b(1, index("BIP01 SPINE2"), 1.0f);
  u->end_offset[1] = 0.25f;
  actor_collision_capsule_update(u, false);
  vector3d s = bone("BIP01 SPINE2");
  expect_shape(capsule_, a, vector3d(s.x * 0.5f, s.y * 0.5f + 0.25f, s.z * 0.5f), 0.5f, 1e-4f);

  // Ends further than 9 from the actor keep the previous shape.
  u->end_offset[1] = 12.0f;
  actor_collision_capsule_update(u, false);
  EXPECT_NEAR(capsule_.end_b.y, s.y * 0.5f + 0.25f, 1e-4f);
  capsule_updater_free(u);
}

TEST_F(rigged, ScaleAppliesOnlyFromATenthOffUnity) {
  capsule_updater_config c = standard_config();
  c.options = 0;
  capsule_updater* u = capsule_updater_create(g_, &c);
  ASSERT_NE(u, nullptr);
  u->flags |= capsule_flag_scale;
  const vector3d spine = bone("BIP01 SPINE2");
  struct row {
    float scale;
    float radius;
    float factor;
  } rows[] = {{1.05f, 0.5f, 1.0f}, {1.2f, 0.6f, 1.2f}, {0.85f, 0.425f, 0.85f}};
  for (const row& r : rows) {
    g_->set_render_scale(vector3d(r.scale, r.scale, r.scale));
    actor_collision_capsule_update(u, false);
    EXPECT_NEAR(capsule_.radius, r.radius, 1e-5f) << r.scale;
    EXPECT_NEAR(capsule_.end_b.y, spine.y * r.factor, 1e-4f) << r.scale;
  }
  capsule_updater_free(u);
}

TEST_F(rigged, FloorClampLiftsEndsAboveTheFloorAndLeansAlongTheSurface) {
  capsule_updater_config c = standard_config();
  c.options = 1;
  // Group A on a foot only, so its lowest point lies below a floor at the
  // actor's origin.
  c.first_bones[0] = static_cast<uint16_t>(index("BIP01 L FOOT"));
  c.first_bones[1] = 0xFFFE;
  capsule_updater* u = capsule_updater_create(g_, &c);
  ASSERT_NE(u, nullptr);
  const vector3d foot = bone("BIP01 L FOOT");
  static capsule_standing_facts facts;
  facts = {0.0f, vector3d(0, 0, 0), false};
  phys_interface_services s = phys_interface_hooks();
  s.standing_facts = [](entity_base*, capsule_standing_facts* out) {
    *out = facts;
    return true;
  };
  scoped_install<phys_interface_services> on(phys_interface_hooks, s);

  // Without the standing and physical interfaces the clamp does nothing.
  actor_collision_capsule_update(u, false);
  EXPECT_NEAR(capsule_.end_a.y, foot.y, 1e-4f);

  give_interfaces((1u << interface_type_physical) | (1u << interface_type_standing));
  actor_collision_capsule_update(u, false);
  EXPECT_NEAR(capsule_.end_a.y, 0.5f + 0.15f, 1e-4f);  // lowest point level with the floor
  EXPECT_NEAR(capsule_.end_a.x, foot.x, 1e-4f);
  EXPECT_NEAR(capsule_.end_b.y, bone("BIP01 SPINE2").y, 1e-4f);  // already above

  // Standing on a slope pushes both ends 0.3 along the surface's (x, z),
  // given in world space: world +x is the actor's +z.
  facts = {0.0f, vector3d(1, 0, 0), true};
  actor_collision_capsule_update(u, false);
  EXPECT_NEAR(capsule_.end_a.z, foot.z + 0.3f, 1e-4f);
  EXPECT_NEAR(capsule_.end_b.z, bone("BIP01 SPINE2").z + 0.3f, 1e-4f);
  capsule_updater_free(u);
}

TEST_F(rigged, PelvisModeCarriesShapeOneInPelvisSpace) {
  capsule_updater_config c = standard_config();
  capsule_updater* u = capsule_updater_create(g_, &c);
  ASSERT_NE(u, nullptr);
  u->set_shape_1(vector3d(0, 0, 0), vector3d(0, 0.5f, 0), 0.3f);
  u->set_mode(3);
  const vector3d pelvis = bone("BIP01 PELVIS");  // rig bones keep the identity rotation
  expect_shape(capsule_, pelvis, vector3d(pelvis.x, pelvis.y + 0.5f, pelvis.z), 0.3f, 1e-4f);
  capsule_updater_free(u);
}

TEST_F(rigged, ActorsUpdateTheirCapsulesThroughTheCollisionServices) {
  install_actor_collision_services();
  scene_entity_world_services congloms = scene_entity_world();
  conglomerate_actor_kind_answers(congloms);
  scoped_install<scene_entity_world_services> kinds(scene_entity_world, congloms);
  g_->update_collision_capsule();  // makes the standard updater and fits it
  ASSERT_NE(g_->capsule_updater, nullptr);
  vector3d a = mix(bone("BIP01 L CALF"), 0.4f, bone("BIP01 R CALF"), 0.4f, bone("BIP01 PELVIS"), 0.2f);
  expect_shape(capsule_, a, bone("BIP01 SPINE2"), 0.5f, 1e-4f);
  EXPECT_FALSE(actor_physics().updater_is_loaded(g_->capsule_updater));
  actor_physics().free_updater(g_->capsule_updater);
  g_->capsule_updater = nullptr;

  // A record from a pack: its pointers are bound again after loading, its
  // mode becomes its previous mode, and it is marked as lying in the pack.
  capsule_updater loaded{};
  loaded.reset(false);
  loaded.mode = 3;
  loaded.owner = reinterpret_cast<actor*>(uintptr_t{0x1234});
  actor_physics().updater_unmash(&loaded, nullptr, 0);
  EXPECT_EQ(loaded.owner, nullptr);
  actor_physics().updater_post_unmash(&loaded);
  EXPECT_EQ(loaded.previous_mode, 3);
  EXPECT_TRUE(actor_physics().updater_is_loaded(&loaded));
  actor_physics().bind_updater(&loaded, g_);
  EXPECT_EQ(loaded.capsule, &capsule_);
  remove_actor_collision_services();
}

}  // namespace
