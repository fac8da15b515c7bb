// The world of the position and maneuver tests: the slim test world with a
// static box collision world for the probes and AI actors placed by
// coordinates, the owner among them. The floor's top is y = 0 over
// [-100, 100] in x and z unless a test loads other boxes.
#pragma once

#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "ai/framework/actor_core/ai_core.h"
#include "ai/slim/build/slim_built_objects.h"
#include "ai/slim/build/slim_text_build_test_support.h"
#include "ai/slim/build/slim_real_builder.h"
#include "ai/slim/runtime/controller_test_support.h"
#include "ai/slim/runtime/slim_manager.h"
#include "ai/slim/text/slim_constant_table.h"
#include "ai/slim/text/parse/slim_diagnostics.h"
#include "ai/slim/text/parse/slim_parser.h"
#include "ai/slim/text/slim_predeclared.h"
#include "ai/slim/text/parse/symbol_table.h"
#include "ai/targets/ai_simple_target.h"
#include "physics/collision/entities/entity_grid.h"
#include "fixtures/ai_data/slim/slim_text_writer.h"
#include "physics/collision/static_world/static_world_test_support.h"

namespace slim_test {

inline void expect_vector_near(const vector3d& got, const vector3d& want, float tolerance = 1e-3f) {
  EXPECT_NEAR(got.x, want.x, tolerance);
  EXPECT_NEAR(got.y, want.y, tolerance);
  EXPECT_NEAR(got.z, want.z, tolerance);
}

class slim_probe_world : public slim_world {
 protected:
  void SetUp() override {
    slim_world::SetUp();
    install_actor_ai_services();
    the_entity_grid().clear();
    load_boxes({floor_box(0.0f)});
    owner = place("owner", vector3d(0.0f, 0.0f, 0.0f));
  }
  void TearDown() override {
    actors.clear();
    owner = nullptr;
    boxes.reset();
    slim_world::TearDown();
  }

  // A slab one unit thick whose top is at the height.
  static static_box_leaf_desc floor_box(float top, float x0 = -100.0f, float x1 = 100.0f) {
    return static_world_test::box_leaf(vector3d(x0, top - 1.0f, -100.0f), vector3d(x1, top, 100.0f));
  }
  void load_boxes(const std::vector<static_box_leaf_desc>& leaves) {
    boxes.reset();
    boxes = std::make_unique<static_world_test::loaded_world>(leaves, 600.0f);
    ASSERT_TRUE(boxes->ok());
  }
  // A living AI actor with a basic AI node and a main controller.
  slim_actor* place(const char* name, const vector3d& p) {
    actors.push_back(std::make_unique<slim_actor>(name));
    slim_actor* s = actors.back().get();
    s->a.core->alive = 1;
    s->a.set_abs_position(p);
    return s;
  }

  ai_basic_inode* node() { return owner->basic; }
  slim::slim_generic_controller* controller() { return owner->main.get(); }
  vector3d position_in(int32_t slot) {
    vector3d p;
    return node()->get_target_position(p, slot);
  }
  uint32_t kind_in(int32_t slot) { return node()->get_target_type(slot); }
  entity_base* entity_in(int32_t slot) {
    return kind_in(slot) == ai_target_entity ? node()->get_target_entity(slot) : nullptr;
  }

  std::unique_ptr<static_world_test::loaded_world> boxes;
  std::vector<std::unique_ptr<slim_actor>> actors;
  slim_actor* owner = nullptr;
};

// A behaviour text (after the run time's enums) parsed and built; its
// objects and machines are released when it goes.
class built_slim_text : public slim_build_test::built_text {
 public:
  built_slim_text(const std::string& machines, const char* file_name)
      : slim_build_test::built_text(machines, file_name, slim_build_test::within_range_enum) {}
};

}  // namespace slim_test
