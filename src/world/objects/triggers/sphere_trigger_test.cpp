#include "world/objects/triggers/sphere_trigger.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <memory>
#include <string>

#include "world/objects/triggers/trigger_test_support.h"

namespace {

using namespace trigger_test;
using TriggerVolumes = fixture;

// Entering and staying across the shapes: spheres are strict at their
// surface, a box holds its faces only strictly inside its bounding sphere, a
// box without a frame holds nothing, a double sphere enters at the inner
// radius and keeps its occupant up to (not at) the outer one, and a zero
// half-axis holds only its own plane.
TEST_F(TriggerVolumes, ContainmentFollowsEachShapesRule) {
  character owner(vector3d(0, 0, 0));
  sphere_trigger sphere(string_hash("ball"), vector3d(10, 0, 0), 2.0f);
  double_sphere_trigger twin(string_hash("twin"), owner.handle, 2.0f, 5.0f);
  std::unique_ptr<box_trigger> cube(box_at("cube", vector3d(0, 20, 0), 1, 1, 1));
  box_trigger bare(string_hash("bare"), vector3d(0, 30, 0));
  box_trigger flat(string_hash("flat"), vector3d(0, 40, 0));
  flat.set_frame_axes(vector3d(2, 0, 0), vector3d(0, 0, 0), vector3d(0, 0, 2));

  struct row {
    const char* what;
    const trigger* t;
    vector3d p;
    bool enters;
    bool stays;
  } rows[] = {
      {"sphere centre", &sphere, {10, 0, 0}, true, true},
      {"sphere just inside", &sphere, {11.99f, 0, 0}, true, true},
      {"sphere surface", &sphere, {12, 0, 0}, false, false},
      {"sphere surface on y", &sphere, {10, -2, 0}, false, false},
      {"box face", cube.get(), {1, 20, 0}, true, true},
      {"box edge", cube.get(), {1, 21, 0}, true, true},
      // The corner lies on the bounding sphere itself.
      {"box corner", cube.get(), {1, 21, 1}, false, false},
      {"box beyond a face", cube.get(), {1.01f, 20, 0}, false, false},
      {"no frame at its centre", &bare, {0, 30, 0}, false, false},
      {"double sphere at 1", &twin, {1, 0, 0}, true, true},
      {"double sphere at 3", &twin, {3, 0, 0}, false, true},
      {"double sphere at 4", &twin, {0, 0, 4}, false, true},
      {"double sphere at 5", &twin, {5, 0, 0}, false, false},
      {"zero half-axis in its plane", &flat, {1, 40, 1}, true, true},
      {"zero half-axis off its plane", &flat, {1, 40.5f, 1}, false, false},
  };
  for (const row& r : rows) {
    EXPECT_EQ(r.t->contains_point(r.p), r.enters) << r.what;
    EXPECT_EQ(r.t->still_contains_point(r.p), r.stays) << r.what;
  }
}

TEST_F(TriggerVolumes, AZeroHalfAxisKeepsTheUnitAxisWithNoExtent) {
  box_trigger flat(string_hash("flat"), vector3d(0, 0, 0));
  flat.set_frame_axes(vector3d(2, 0, 0), vector3d(0, 0, 0), vector3d(0, 0, 2));
  vector3d frame[3];
  flat.get_frame(frame);
  EXPECT_EQ(flat.axes[1].y, 1.0f);
  EXPECT_EQ(flat.half[1], 0.0f);
  EXPECT_TRUE(std::isfinite(flat.get_radius()));
  EXPECT_FLOAT_EQ(flat.get_radius(), std::sqrt(8.0f));
  for (const vector3d& v : frame) EXPECT_TRUE(std::isfinite(v.x + v.y + v.z));
  EXPECT_EQ(flat.get_top_height(), 0.0f);
  EXPECT_FALSE(flat.segment_test(vector3d(1, 0.5f, 1), vector3d(-1, 0.5f, -1)));
  EXPECT_TRUE(flat.segment_test(vector3d(1, 1, 1), vector3d(1, -1, 1)));
}

TEST_F(TriggerVolumes, ASphereMeetsASegmentThroughItsNearestPoint) {
  sphere_trigger t(string_hash("ball"), vector3d(0, 0, 0), 1.0f);
  struct row {
    vector3d a, b;
    bool meets;
  } rows[] = {
      {{-5, 0, 0}, {5, 0, 0}, true},     // through the centre, both ends outside
      {{-5, 1, 0}, {5, 1, 0}, false},    // grazing the surface
      {{-5, 0.9f, 0}, {5, 0.9f, 0}, true},
      {{3, 0, 0}, {5, 0, 0}, false},     // the line would meet it, the segment stops short
      {{0.5f, 0, 0}, {0.5f, 0, 0}, true},  // a point inside
  };
  for (const row& r : rows) EXPECT_EQ(t.segment_test(r.a, r.b), r.meets) << r.a.x << " " << r.a.y;
}

TEST_F(TriggerVolumes, SpheresFollowTheirOwnerAndRefileWhenChanged) {
  character owner(vector3d(5, 0, 0));
  sphere_trigger t(string_hash("aura"), owner.handle, 1.0f);
  EXPECT_TRUE(t.is_sphere_trigger());
  EXPECT_FALSE(t.is_double_sphere_trigger());
  EXPECT_FALSE(t.is_box_trigger());
  EXPECT_TRUE(t.has_flag(trigger::flag_attached));
  EXPECT_EQ(trigger_find_for_entity(&owner), &t);
  EXPECT_TRUE(t.contains_point(vector3d(5.5f, 0, 0)));
  manager().refile_pending();
  EXPECT_FALSE(t.has_flag(trigger::flag_queued_refile));
  t.set_position(vector3d(0, 10, 0));  // an offset from the owner
  EXPECT_TRUE(t.has_flag(trigger::flag_queued_refile));
  EXPECT_TRUE(t.contains_point(vector3d(5, 10.5f, 0)));
  manager().refile_pending();
  t.set_radius(3.0f);
  EXPECT_TRUE(t.has_flag(trigger::flag_queued_refile));
  EXPECT_EQ(t.get_radius(), 3.0f);
  EXPECT_TRUE(t.contains_point(vector3d(5, 12.5f, 0)));
}

// Filed by its inner radius, a double sphere keeps the hero up to its outer
// one: 3 does not enter, 4 after entering stays, 5 leaves.
TEST_F(TriggerVolumes, TheHeroEntersADoubleSphereInsideAndLeavesItOutside) {
  character post(vector3d(0, 0, 0));
  character hero(vector3d(3, 0, 0), true);
  double_sphere_trigger t(string_hash("halo"), post.handle, 2.0f, 5.0f);
  listen(&t);
  struct step {
    float x;
    size_t events;  // after the frame at x
  } steps[] = {{3, 0}, {1, 1}, {4, 1}, {4.9f, 1}, {5, 2}, {4, 2}};
  for (const step& s : steps) {
    hero.place(vector3d(s.x, 0, 0));
    frame(&hero);
    EXPECT_EQ(g_events.size(), s.events) << s.x;
  }
  EXPECT_EQ(g_events, (std::vector<logged_event>{{"ENTER", t.handle, hero.handle}, {"LEAVE", t.handle, hero.handle}}));
}

// An owned sphere is destroyed before its owner: it leaves the chain.
TEST_F(TriggerVolumes, DestroyingAnOwnedSphereEmptiesItsOwnersChain) {
  character owner(vector3d(0, 0, 0));
  auto* t = new double_sphere_trigger(string_hash("ring"), owner.handle, 1.0f, 2.0f);
  EXPECT_EQ(owner.first_trigger, t->handle);
  delete t;
  EXPECT_EQ(owner.first_trigger, 0u);
  EXPECT_EQ(trigger_find_for_entity(&owner), nullptr);
}

}  // namespace
