#include "physics/collision/entities/moved_entity_previous_frame.h"

#include <gtest/gtest.h>
#include <memory>

#include "entity/model/entity_base.h"
#include "entity/model/entity_test_support.h"
#include "physics/collision_geometry.h"
#include "physics/sweep/motion_support.h"

namespace {

class shaped : public entity_base {
 public:
  shaped() : entity_base(string_hash("moved_shaped"), 0) {}
  collision_geometry* get_colgeom() const override { return geometry; }
  collision_geometry* geometry = nullptr;
};

struct other_geometry : collision_geometry {
  uint32_t get_geometry_kind() const override { return colgeom_kind_mesh; }
};

struct stored {
  entity_base* owner;
  entity_base* e;
  float x;
  motion_capsule capsule;
  int calls;
};
stored g_stored;

class previous_frame : public entity_test::world_fixture {
 protected:
  void SetUp() override {
    world_fixture::SetUp();
    g_stored = {};
    motion_apply_services s{};
    s.set_pending_transform = [](entity_base* e, const matrix4x4& m, const motion_capsule& c) {
      g_stored = {nullptr, e, m.m[3][0], c, g_stored.calls + 1};
    };
    s.set_member_pending_transform = [](entity_base* owner, entity_base* e, const matrix4x4& m,
                                        const motion_capsule& c) {
      g_stored = {owner, e, m.m[3][0], c, g_stored.calls + 1};
    };
    on_ = std::make_unique<scoped_install<motion_apply_services>>(motion_apply, s);
  }
  void TearDown() override {
    on_.reset();
    world_fixture::TearDown();
  }
  std::unique_ptr<scoped_install<motion_apply_services>> on_;
};

TEST_F(previous_frame, StoresTheCapsuleOrTheDefaultWhereTheEntityKeepsIt) {
  shaped e, clone;
  matrix4x4 m;
  m.set_identity();
  m.m[3][0] = 4.0f;
  moved_entity_store_previous_frame(&e, m, nullptr);  // no geometry: nothing
  EXPECT_EQ(g_stored.calls, 0);

  collision_capsule capsule{nullptr};
  const float shape[7] = {0, 0.2f, 0, 0, 1.6f, 0, 0.35f};
  capsule.set_shape(shape);
  e.geometry = &capsule;
  moved_entity_store_previous_frame(&e, m, nullptr);
  EXPECT_EQ(g_stored.calls, 1);
  EXPECT_EQ(g_stored.e, &e);
  EXPECT_EQ(g_stored.owner, nullptr);
  EXPECT_EQ(g_stored.x, 4.0f);
  EXPECT_FLOAT_EQ(g_stored.capsule.b.y, 1.6f);
  EXPECT_FLOAT_EQ(g_stored.capsule.radius, 0.35f);

  other_geometry mesh;
  e.geometry = &mesh;
  moved_entity_store_previous_frame(&e, m, &clone);  // a clone member: the clone's table
  EXPECT_EQ(g_stored.calls, 2);
  EXPECT_EQ(g_stored.owner, &clone);
  EXPECT_EQ(g_stored.capsule.a.y, 0.0f);
  EXPECT_EQ(g_stored.capsule.b.y, 1.0f);
  EXPECT_EQ(g_stored.capsule.radius, 1.0f);
  e.geometry = nullptr;
}

}  // namespace
