/*
 * Checks the marker kinds on entities built from images written in memory, and the anchors made at
 * run time. The fixture's load writes an image, keeps its buffer and creates the entity from it;
 * the tests then compare virtual answers, world ends, slopes and bounds. A loaded marker stands at
 * (1, 2, 3) until a test gives it another transform, and some expected numbers come from that
 * position.
 */
#include "entity/kinds/marker.h"

#include <gtest/gtest.h>

#include <bit>
#include <memory>
#include <vector>

#include "entity/entity_image.h"
#include "entity/model/entity_math.h"
#include "entity/model/entity_test_support.h"
#include "fixtures/packs/byte_writer.h"

namespace {

class Markers : public entity_test::world_fixture {
 protected:
  // Loaded entities are released but not deleted, since they are fixed up in place in the buffers
  // that images_ owns. This must happen while those buffers still exist; they go with the fixture.
  void TearDown() override {
    for (entity_base* e : loaded_) e->release_members();
    world_fixture::TearDown();
  }
  entity_base* load(const char* class_name, uint32_t size, const vector3d& a = {}, const vector3d& b = {}) {
    entity_image_contents c;
    c.class_name = class_name;
    c.object_size = size;
    // Read before the push below, the size gives ids 0x3A0, 0x3A1 and so on, one per load in a
    // test.
    c.id = 0x3A0 + static_cast<uint32_t>(images_.size());
    c.position[0] = 1;
    c.position[1] = 2;
    c.position[2] = 3;
    // line_anchor adds no fields, so its size is 192 too and this branch takes both line kinds;
    // for other sizes a and b are ignored. Each float is written as its bits: i = 4 is end_b.y, at
    // 164 + 16 = 180.
    if (size == sizeof(line_marker_base)) {
      const float ends[6] = {a.x, a.y, a.z, b.x, b.y, b.z};
      for (int i = 0; i < 6; ++i)
        c.object_words.push_back({offsetof(line_marker_base, end_a) + 4 * i, std::bit_cast<uint32_t>(ends[i])});
    }
    images_.push_back(std::make_unique<fixture_buffer>(entity_image_write(c)));
    fixture_buffer& buf = *images_.back();
    entity_base* e = create_entity_from_image(0, &buf[0], buf.size(), nullptr, nullptr, 0);
    EXPECT_NE(e, nullptr) << class_name;
    if (e != nullptr) loaded_.push_back(e);
    return e;
  }
  // Held by pointer, so the buffers of earlier entities stay where they are when the vector grows.
  std::vector<std::unique_ptr<fixture_buffer>> images_;
  std::vector<entity_base*> loaded_;
};

TEST_F(Markers, EachKindAnswersItsTestsFlavorAndSize) {
  struct row {
    const char* name;
    uint32_t size;
    uint32_t flavor;
    bool anchor, line_base, line_anchor;
  };
  // line_marker_base has no flavor of its own and answers marker's 4.
  const row rows[] = {
      {"marker", 164, 4, false, false, false},
      {"anchor_marker", 172, 21, true, false, false},
      {"line_marker_base", 192, 4, false, true, false},
      {"line_anchor", 192, 22, false, true, true},
  };
  for (const row& r : rows) {
    entity_base* e = load(r.name, r.size);
    ASSERT_NE(e, nullptr);
    SCOPED_TRACE(r.name);
    EXPECT_TRUE(e->is_marker());
    EXPECT_EQ(e->is_anchor_marker(), r.anchor);
    EXPECT_EQ(e->is_line_marker_base(), r.line_base);
    EXPECT_EQ(e->is_line_anchor(), r.line_anchor);
    EXPECT_EQ(e->get_flavor(), r.flavor);
    EXPECT_EQ(e->get_object_size(), r.size);
    EXPECT_EQ(e->get_size(), r.size);
    EXPECT_EQ(e->get_class_hash(), mash_name_hash(r.name));
    // A class does not count as derived from itself, which is also why the last check expects
    // false for marker alone.
    EXPECT_FALSE(e->derives_from(mash_name_hash(r.name)));
    EXPECT_TRUE(e->derives_from(entity::mash_class_hash));
    EXPECT_EQ(e->derives_from(marker::mash_class_hash), std::string(r.name) != "marker");
  }
}

TEST_F(Markers, LineEndsAreInTheMarkersWorldFrame) {
  auto* l = static_cast<line_anchor*>(load("line_anchor", 192, vector3d(0, 0, 0), vector3d(0, 0, 0)));
  ASSERT_NE(l, nullptr);
  // Both ends at the origin answer the marker's world position.
  vector3d a, b;
  EXPECT_EQ(&l->get_abs_end_a(a), &a);
  l->get_abs_end_b(b);
  for (const vector3d& p : {a, b}) {
    EXPECT_FLOAT_EQ(p.x, 1.0f);
    EXPECT_FLOAT_EQ(p.y, 2.0f);
    EXPECT_FLOAT_EQ(p.z, 3.0f);
  }
  // A pole from (0, 0, 0) to (0, 5, 0) of a marker turned a quarter about z.
  auto* pole = static_cast<line_marker_base*>(load("line_marker_base", 192, vector3d(0, 0, 0), vector3d(0, 5, 0)));
  ASSERT_NE(pole, nullptr);
  EXPECT_FLOAT_EQ(pole->end_b.y, 5.0f);
  matrix4x4 po;
  po.set_identity();
  // These rows send local x to world y and local y to world -x, so the end (0, 5, 0) becomes (-5,
  // 0, 0), and the position moves it to (5, 0, 0).
  po.m[0][0] = 0;
  po.m[0][1] = 1;
  po.m[1][0] = -1;
  po.m[1][1] = 0;
  po_set_position(po, vector3d(10, 0, 0));
  pole->set_rel_po(po);
  pole->get_abs_end_a(a);
  pole->get_abs_end_b(b);
  EXPECT_FLOAT_EQ(a.x, 10.0f);
  EXPECT_FLOAT_EQ(b.x, 5.0f);
  EXPECT_FLOAT_EQ(b.y, 0.0f);
}

TEST_F(Markers, SlopeIsTheLinesElevationWhicheverEndIsHigher) {
  struct row {
    vector3d a, b;
    float slope;
  };
  const row rows[] = {
      {{0, 0, 0}, {4, 0, 3}, 0.0f},                           // horizontal
      {{0, 0, 0}, {0, 6, 0}, 1.5707964f},                     // vertical
      {{0, 6, 0}, {0, 0, 0}, 1.5707964f},                     // the same, listed top first
      {{0, 0, 0}, {3, 3, 0}, 0.7853982f},                     // 45 degrees (the fast arc-sine is good to 2e-5)
      {{3, 3, 0}, {0, 0, 0}, 0.7853982f},                     // end B below end A
      {{1, 2, 3}, {1, 2, 3}, 0.0f},                           // no length
  };
  for (const row& r : rows) {
    auto* l = static_cast<line_marker_base*>(load("line_marker_base", 192, r.a, r.b));
    ASSERT_NE(l, nullptr);
    // No slope can be -1, so the second check below fails if compute_slope returns its result
    // without storing it.
    l->slope = -1.0f;
    EXPECT_NEAR(l->compute_slope(), r.slope, 2e-5f) << r.b.x << "," << r.b.y;
    EXPECT_EQ(l->slope, l->compute_slope());
  }
  // The ends are taken through the marker's transform: a vertical pole on a
  // marker laid over a quarter turn about z is horizontal.
  auto* pole = static_cast<line_anchor*>(load("line_anchor", 192, vector3d(0, 0, 0), vector3d(0, 5, 0)));
  ASSERT_NE(pole, nullptr);
  matrix4x4 po;
  po.set_identity();
  po.m[0][0] = 0;
  po.m[0][1] = 1;
  po.m[1][0] = -1;
  po.m[1][1] = 0;
  pole->set_rel_po(po);
  // The far end turns to (-5, 0, 0), level with the near one; the untransformed ends would give
  // pi/2.
  EXPECT_NEAR(pole->compute_slope(), 0.0f, 1e-6f);
}

TEST_F(Markers, AnAnchorIsAlwaysShownWithAHalfMetreSphereAtItsPosition) {
  auto* m = static_cast<entity*>(load("marker", 164));
  auto* anchor = static_cast<entity*>(load("anchor_marker", 172));
  ASSERT_NE(m, nullptr);
  ASSERT_NE(anchor, nullptr);
  anchor->flags &= ~entity_base::flag_shown;
  m->flags &= ~entity_base::flag_shown;
  EXPECT_TRUE(anchor->is_shown());
  // The qualified call skips virtual dispatch, so this holds marker to the plain entity's answer
  // with the flag cleared.
  EXPECT_EQ(m->is_shown(), static_cast<const entity*>(m)->entity::is_shown());
  EXPECT_FLOAT_EQ(anchor->get_visual_radius(), 0.5f);
  vector3d c;
  anchor->get_visual_centre(c);
  EXPECT_FLOAT_EQ(c.x, 1.0f);
  EXPECT_FLOAT_EQ(c.z, 3.0f);
  // Made at run time: cleared added words, an id of its own each.
  std::unique_ptr<anchor_marker> first(make_runtime_anchor_marker()), second(make_runtime_anchor_marker());
  EXPECT_EQ(first->marker_word, 0u);
  EXPECT_EQ(first->get_flavor(), 21u);
  EXPECT_NE(first->id, 0u);
  EXPECT_NE(first->id, second->id);
}

}  // namespace
