#include "interfaces/physical/pendulum.h"

#include <gtest/gtest.h>

#include <cstring>
#include <memory>

#include "entity/model/entity_test_support.h"

namespace {

class Pendulum : public entity_test::world_fixture {};

TEST_F(Pendulum, AnchorsAtAnEntitysPositionOrAtNothing) {
  pendulum p;
  std::memset(&p, 0x5A, sizeof(p));
  p.set_anchor_entity(nullptr);
  EXPECT_EQ(p.anchor_handle, 0u);
  EXPECT_EQ(p.local_offset.x, 0.0f);
  EXPECT_EQ(p.world_anchor.z, 0.0f);
  EXPECT_EQ(p.anchor_set, 1);

  auto e = std::make_unique<entity>();
  e->set_rel_position(vector3d(1, 2, 3));
  std::memset(&p, 0x5A, sizeof(p));
  p.set_anchor_entity(e.get());
  EXPECT_EQ(p.anchor_handle, e->handle);
  EXPECT_FLOAT_EQ(p.world_anchor.x, 1.0f);
  EXPECT_FLOAT_EQ(p.world_anchor.y, 2.0f);
  EXPECT_FLOAT_EQ(p.world_anchor.z, 3.0f);
  EXPECT_EQ(p.anchor_set, 1);
}

}  // namespace
