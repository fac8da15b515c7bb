/*
 * Checks the cover module against one marker 2 units ahead of the actor. The tests move the
 * target, the squared limit, the parameters, the cover kind or the tether, and expect
 * is_cover_valid to change its answer at the stated bounds. The last test also follows the marker
 * handle until the marker is destroyed.
 */
#include "ai/behaviours/ai_cover_inode.h"

#include <gtest/gtest.h>

#include <cmath>
#include <memory>

#include "ai/core/ai_actor_test_support.h"
#include "ai/core/module_kinds.h"
#include "ai/paths/ai_cover_marker.h"
#include "core/math/matrix4x4.h"
#include "entity/model/entity_test_support.h"
#include "resources/classes/mash_name_hash.h"

namespace {

// The module hashes its parameter names with mash_name_hash, so these tests rely on both functions
// giving the same value for a name.
uint32_t h(const char* s) { return compute_string_hash(s); }

// The actor at the origin, a marker 2 units ahead of him facing +z.
class Cover : public entity_test::world_fixture {
 protected:
  void SetUp() override {
    world_fixture::SetUp();
    body = std::make_unique<ai_test::ai_actor>("gunman");
    body->core->owner = body.get();
    module = static_cast<ai_cover_inode*>(body->core->add_inode(new ai_cover_inode()));
    ASSERT_NE(module, nullptr);
    marker = std::make_unique<ai_cover_marker>(string_hash("cover_1"), 0u);
    matrix4x4 po;
    po.set_from_facing_up_v4(vector3d(0.0f, 0.0f, 1.0f), vector3d(0.0f, 1.0f, 0.0f), vector4(0.0f, 0.0f, 2.0f, 1.0f));
    marker->set_abs_po(po);
  }
  void TearDown() override {
    marker.reset();
    body.reset();
    world_fixture::TearDown();
  }
  // A target `distance` from the marker, `degrees` off its facing in the
  // horizontal plane (180 straight behind).
  static vector3d target(float distance, float degrees) {
    // The marker's own z of 2 is added: 10 units at 60 degrees gives about (8.66, 0, 7).
    const float r = degrees * 3.14159265f / 180.0f;
    return vector3d(distance * std::sin(r), 0.0f, 2.0f + distance * std::cos(r));
  }

  std::unique_ptr<ai_test::ai_actor> body;
  ai_cover_inode* module = nullptr;
  std::unique_ptr<ai_cover_marker> marker;
};

}  // namespace

TEST(CoverModule, IsTheCoverModuleKind) {
  EXPECT_EQ(ai_cover_inode::mash_class_hash, mash_name_hash("ai_cover_inode"));
  // Ties the class to the kind number under which a core files it.
  EXPECT_EQ(kind_from_class_hash(ai_cover_inode::mash_class_hash), 18u);
}

TEST_F(Cover, ATargetIsCoveredAtTheBoundsAndStrictlyInsideTheArc) {
  struct row {
    const char* what;
    vector3d at;
    float arc;  // < 0: the default
    float limit;
    bool valid;
  } rows[] = {
      {"straight ahead", target(10.0f, 0.0f), -1.0f, 100.0f, true},
      {"exactly the minimum", target(5.0f, 0.0f), -1.0f, 100.0f, true},
      {"exactly the maximum", target(30.0f, 0.0f), -1.0f, 100.0f, true},
      {"too near", target(4.9f, 0.0f), -1.0f, 100.0f, false},
      {"too far", target(30.1f, 0.0f), -1.0f, 100.0f, false},
      {"59 degrees off", target(10.0f, 59.0f), -1.0f, 100.0f, true},
      {"60 degrees off", target(10.0f, 60.0f), -1.0f, 100.0f, false},
      {"behind under a wide arc", target(10.0f, 120.0f), 2.5f, 100.0f, false},
      {"side on under a wide arc", target(10.0f, 89.0f), 2.5f, 100.0f, true},
      {"marker at the limit", target(10.0f, 0.0f), -1.0f, 4.0f, false},
      {"marker just inside the limit", target(10.0f, 0.0f), -1.0f, 4.01f, true},
  };
  for (const row& r : rows) {
    SCOPED_TRACE(r.what);
    // The module is shared by all rows, so the default arc is written back; otherwise the 2.5 of a
    // wide-arc row would stay for the rows after it.
    if (r.arc >= 0.0f)
      module->params().set_float(h("max_cover_to_target_angle"), r.arc);
    else
      module->params().set_float(h("max_cover_to_target_angle"), 1.0471976f);
    EXPECT_EQ(module->is_cover_valid(marker.get(), r.at, r.limit), r.valid);
  }
}

TEST_F(Cover, TheParametersMoveTheDistanceBounds) {
  // Targets at 2 and 45 would both fail under the default bounds of 5 and 30, so passing shows
  // that the parameters are read. 0.5 still lies below the new minimum.
  module->params().set_float(h("min_cover_to_target_distance"), 1.0f);
  module->params().set_float(h("max_cover_to_target_distance"), 50.0f);
  EXPECT_TRUE(module->is_cover_valid(marker.get(), target(2.0f, 0.0f), 100.0f));
  EXPECT_TRUE(module->is_cover_valid(marker.get(), target(45.0f, 0.0f), 100.0f));
  EXPECT_FALSE(module->is_cover_valid(marker.get(), target(0.5f, 0.0f), 100.0f));
}

TEST_F(Cover, AMarkerWithoutCoverOrOutsideTheTetherIsNeverValid) {
  EXPECT_FALSE(module->is_cover_valid(nullptr, target(10.0f, 0.0f), 100.0f));
  EXPECT_EQ(module->get_cover_kind(), -1) << "no marker chosen";
  // Stores the handle, as the module keeps no pointer to the marker.
  module->cover = marker->handle;
  EXPECT_EQ(module->get_cover_kind(), 0);
  EXPECT_EQ(module->get_cover_marker(), marker.get());

  // The marker is still found here, yet its kind of -1 reads the same as having no marker, and
  // is_cover_valid turns it down before any distance is measured.
  marker->set_cover_kind(-1);
  EXPECT_EQ(module->get_cover_kind(), -1);
  EXPECT_FALSE(module->is_cover_valid(marker.get(), target(10.0f, 0.0f), 100.0f));
  marker->set_cover_kind(2);
  EXPECT_TRUE(module->is_cover_valid(marker.get(), target(10.0f, 0.0f), 100.0f));

  // A tether of 2.2 round the actor: the marker at 2 lies inside it, but
  // not 0.5 inside.
  body->core->params.set_int(h("TETHER_ACTIVE"), 1);
  // With the margin of 0.5 the usable radius is 1.7, short of the marker at 2; the radius of 2.6
  // below leaves 2.1 and takes it in.
  body->core->params.set_float(h("TETHER_RADIUS"), 2.2f);
  body->core->params.set_vector3d(h("TETHER_CENTER"), vector3d(0.0f, 0.0f, 0.0f));
  EXPECT_FALSE(module->is_cover_valid(marker.get(), target(10.0f, 0.0f), 100.0f));
  body->core->params.set_float(h("TETHER_RADIUS"), 2.6f);
  EXPECT_TRUE(module->is_cover_valid(marker.get(), target(10.0f, 0.0f), 100.0f));

  // The module still holds the old handle after this, so the null result comes from the lookup and
  // not from a cleared field.
  marker.reset();
  EXPECT_EQ(module->get_cover_marker(), nullptr) << "a marker that went";
  EXPECT_EQ(module->get_cover_kind(), -1);
}
