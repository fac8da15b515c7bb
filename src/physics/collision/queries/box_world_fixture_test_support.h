#pragma once
// A test fixture over one loaded static world of box leaves: the entity
// world of a test, an empty entity grid, and `load` putting a new static
// world of those leaves in place of the last (one at a time: each puts back
// the tables it found before the next takes them).

#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "entity/model/entity_test_support.h"
#include "physics/collision/entities/entity_grid.h"
#include "physics/collision/static_world/static_world_test_support.h"

namespace static_world_test {

class box_world_fixture : public entity_test::world_fixture {
 protected:
  // The static world's cell size.
  explicit box_world_fixture(float cell_size) : cell_size_(cell_size) {}

  void SetUp() override {
    entity_test::world_fixture::SetUp();
    the_entity_grid().clear();
  }
  void TearDown() override {
    world.reset();
    entity_test::world_fixture::TearDown();
  }
  void load(const std::vector<static_box_leaf_desc>& leaves) {
    world.reset();
    world = std::make_unique<loaded_world>(leaves, cell_size_);
    ASSERT_TRUE(world->ok());
  }

  std::unique_ptr<loaded_world> world;

 private:
  float cell_size_;
};

}  // namespace static_world_test
