#pragma once
// The fixture of the civilian registry's tests: the entity world, the
// actors' AI services, the module classes bound, an empty spectacle table, a
// region to stand in and no hospital unless a test says so.

#include <gtest/gtest.h>

#include <optional>

#include "ai/civilian/attraction_points.h"
#include "ai/civilian/reactions/civilian_reactions.h"
#include "ai/civilian/registry/civilian_registry_test_support.h"
#include "ai/framework/ai_world_services.h"
#include "entity/model/entity_test_support.h"

namespace civilian_test {

// No hospital unless a test says so.
inline bool g_hospital = false;

class fixture : public entity_test::world_fixture {
 protected:
  void SetUp() override {
    world_fixture::SetUp();
    install_actor_ai_services();
    bind_fear_inode_mash_class();
    bind_civilian_registry_mash_classes();
    spectacle_table_clear();
    placement = &region_;
    g_hospital = false;
    ai_world_services s = ai_world();
    s.hospital_exists = [] { return g_hospital; };
    world.emplace(ai_world, s);
  }
  void TearDown() override {
    world.reset();
    spectacle_table_clear();
    placement = nullptr;
    world_fixture::TearDown();
  }
  std::optional<scoped_install<ai_world_services>> world;
  test_district region_;
};

}  // namespace civilian_test
