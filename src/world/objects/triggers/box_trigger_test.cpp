/*
 * Pins down the geometry of box triggers and how they behave once registered. Several cases build
 * a box from a centre and three half sizes, then query points, segments, spheres or heights
 * directly, with no per-frame detection running. An owned box turns with its owner, and
 * update_position is called after that owner moves and before the box is asked again. The last two
 * cases leave plain geometry: one raises events on a base trigger, the other drives a water box by
 * handle through scene_entity_world(), from creation to queries on a stale handle.
 */
#include "world/objects/triggers/box_trigger.h"

#include <gtest/gtest.h>

#include <cmath>
#include <memory>

#include "entity/scene_entity_container.h"
#include "entity/model/services/entity_trigger_services.h"
#include "world/objects/triggers/trigger_test_support.h"

namespace {

using namespace trigger_test;
using BoxTrigger = fixture;

TEST_F(BoxTrigger, PointsOnTheFacesAreInsideWithinTheStrictBoundingSphere) {
  // Half sizes 3 x 1 x 1 at (10, 0, 0): bounding radius sqrt(11).
  std::unique_ptr<box_trigger> t(box_at("slab", vector3d(10, 0, 0), 3, 1, 1));
  EXPECT_FLOAT_EQ(t->get_radius(), std::sqrt(11.0f));
  // Each inside point passes two tests: the half sizes, faces included, and the strict bounding
  // sphere. (12.9, 0.9, 0.9) has squared distance 8.41 + 0.81 + 0.81 = 10.03 from the centre,
  // under 11, so it is inside.
  struct row {
    vector3d p;
    bool inside;
  } rows[] = {
      {{10, 0, 0}, true},    {{13, 0, 0}, true},     {{7, 0.5f, -0.5f}, true}, {{13.01f, 0, 0}, false},
      {{10, 1.01f, 0}, false}, {{12.9f, 0.9f, 0.9f}, true},
  };
  for (const row& r : rows) EXPECT_EQ(t->contains_point(r.p), r.inside) << r.p.x << " " << r.p.y << " " << r.p.z;
}

TEST_F(BoxTrigger, ABoxWithoutAFrameHoldsNothingAndIsNeverFiled) {
  box_trigger t(string_hash("empty"), vector3d(0, 0, 0));
  EXPECT_EQ(t.get_radius(), 0.0f);
  EXPECT_FALSE(t.contains_point(vector3d(0, 0, 0)));
  // The segment runs straight through the centre, so the missing frame alone accounts for the
  // miss.
  EXPECT_FALSE(t.segment_test(vector3d(-1, 0, 0), vector3d(1, 0, 0)));
  // The queue is worked off first: until then a missing index entry would say nothing about the
  // frame.
  manager().refile_pending();
  EXPECT_FALSE(manager().hero_index.contains(&t));
  EXPECT_FALSE(t.has_flag(trigger::flag_in_hero_index));
}

TEST_F(BoxTrigger, AnOwnedBoxTurnsWithItsOwner) {
  character owner(vector3d(0, 0, 0));
  box_trigger t(string_hash("long"), owner.handle);
  t.set_frame_axes(vector3d(4, 0, 0), vector3d(0, 1, 0), vector3d(0, 0, 1));
  EXPECT_TRUE(t.contains_point(vector3d(3, 0, 0)));
  EXPECT_FALSE(t.contains_point(vector3d(0, 0, 3)));
  // A quarter turn about y: the owner's x axis points along world -z.
  matrix4x4 po;
  po.set_identity();
  po.m[0][0] = 0;
  po.m[0][2] = -1;
  po.m[2][0] = 1;
  po.m[2][2] = 0;
  owner.set_abs_po(po);
  // Brings the box up to the owner's new matrix. The half-axis of 4 then lies along z and a
  // half-axis of 1 along x, so x = 3 falls outside while z = 3 and z = -3 are both inside.
  t.update_position();
  EXPECT_FALSE(t.contains_point(vector3d(3, 0, 0)));
  EXPECT_TRUE(t.contains_point(vector3d(0, 0, 3)));
  EXPECT_TRUE(t.contains_point(vector3d(0, 0, -3)));
}

TEST_F(BoxTrigger, SegmentsMeetTheBoxWhenAnEndIsInsideOrTheyCrossIt) {
  std::unique_ptr<box_trigger> t(box_at("thin", vector3d(0, 0, 0), 0.1f, 2, 2));
  // The box is only 0.2 wide in x, so a segment from -5 to 5 has both ends outside and must still
  // meet it. The one ending at x = -1 stops short, the level one at y = 3 passes above the half
  // size of 2, and a segment of zero length counts as a point.
  struct row {
    vector3d a, b;
    bool meets;
  } rows[] = {
      {{-5, 0, 0}, {5, 0, 0}, true},     {{-5, 0, 0}, {-1, 0, 0}, false}, {{0, 0, 0}, {0, 0, 0}, true},
      {{-5, 3, 0}, {5, 3, 0}, false},    {{-5, -3, 0}, {5, 3, 0}, true},  {{0.05f, 1, 1}, {9, 9, 9}, true},
  };
  for (const row& r : rows) EXPECT_EQ(t->segment_test(r.a, r.b), r.meets) << r.a.x << "," << r.a.y << " -> " << r.b.x;
}

TEST_F(BoxTrigger, TheFrameReadsBackAndGivesTheTopHeight) {
  std::unique_ptr<box_trigger> t(box_at("pool", vector3d(0, 5, 0), 2, 0.5f, 3));
  vector3d frame[3];
  t->get_frame(frame);
  EXPECT_FLOAT_EQ(frame[0].x, 2.0f);
  EXPECT_FLOAT_EQ(frame[1].y, 0.5f);
  EXPECT_FLOAT_EQ(frame[2].z, 3.0f);
  // Measured from the centre, so it is the half height 0.5 and not the world height 5.5.
  EXPECT_FLOAT_EQ(t->get_top_height(), 0.5f);
  // The top face is at 5 + 0.5 = 5.5. A sphere centred at 6 is 0.5 above it and reaches it with
  // radius 0.6; one at 6.2 is 0.7 above and does not.
  EXPECT_TRUE(t->sphere_test(vector3d(0, 6, 0), 0.6f));
  EXPECT_FALSE(t->sphere_test(vector3d(0, 6.2f, 0), 0.6f));
}

TEST_F(BoxTrigger, WaterHeightIsTheTopOfTheBoxAtThePoint) {
  std::unique_ptr<box_trigger> pool(box_at("pool", vector3d(0, 5, 0), 2, 0.5f, 3));
  EXPECT_FLOAT_EQ(water_box_trigger_height(pool.get(), vector3d(1, 0, -2)), 5.5f);
  EXPECT_FLOAT_EQ(water_box_trigger_height(pool.get(), vector3d(40, 9, 40)), 5.5f);  // wherever the point is
  // With no box the point's own y comes back.
  EXPECT_FLOAT_EQ(water_box_trigger_height(nullptr, vector3d(1, -3.25f, 2)), -3.25f);
  // A box tipped about z: the answer lies on its top face at the point.
  const float c = std::cos(0.2f), s = std::sin(0.2f);
  std::unique_ptr<box_trigger> tipped(box_at("tipped", vector3d(0, 5, 0), 2, 0.5f, 3));
  tipped->set_frame_axes(vector3d(2 * c, 2 * s, 0), vector3d(-0.5f * s, 0.5f * c, 0), vector3d(0, 0, 3));
  for (float x : {-1.5f, 0.0f, 1.0f}) {
    const float h = water_box_trigger_height(tipped.get(), vector3d(x, 0, 1));
    const vector3d local = tipped->to_local(vector3d(x, h, 1));
    // The dot product with (-s, c, 0), the tipped unit y axis, gives the height above the centre
    // along that axis, which on the top face is the half height. At x = 0 this means h = 5 + 0.5 /
    // c, about 5.51.
    EXPECT_NEAR(local.x * -s + local.y * c, 0.5f, 1e-4f) << x;  // on the top face
  }
}

// The base trigger itself: shapeless, at the origin, its mark in 0x4000.
TEST_F(BoxTrigger, TheBaseTriggerIsActiveShapelessAndKeepsItsMark) {
  trigger plain(string_hash("plain"), true);
  // The constructor sets the first two bits itself; the queued bit comes from registering with the
  // manager.
  EXPECT_EQ(plain.flags, trigger::flag_active | trigger::flag_construction_mark | trigger::flag_queued_refile);
  EXPECT_FALSE(plain.contains_point(vector3d(0, 0, 0)));
  vector3d at = plain.get_abs_position();
  EXPECT_EQ(at.x + at.y + at.z, 0.0f);
  listen(&plain);
  // The notify calls do not set last_entity, so it is filled in by hand. Without
  // flag_extended_events each call raises a single event.
  plain.last_entity = 77;
  plain.notify_enter();
  plain.notify_leave();
  EXPECT_EQ(g_events, (std::vector<logged_event>{{"ENTER", plain.handle, 77}, {"LEAVE", plain.handle, 77}}));
}

// The trigger side of water boxes and doors, as the entity kinds reach it.
TEST_F(BoxTrigger, WaterBoxesGetOwnedBoxesThatTheEntityKindsTestByHandle) {
  character owner(vector3d(0, 5, 0));
  water_trigger_request request = {};
  request.id = compute_string_hash("water_box");
  request.owner = owner.handle;
  request.axes[0] = vector3d(4, 0, 0);
  request.axes[1] = vector3d(0, 10, 0);
  request.axes[2] = vector3d(0, 0, 4);
  request.offset = vector3d(0, -8, 0);
  request.has_offset = true;
  request.options = trigger::flag_multiple_entrance | trigger::flag_extended_events | trigger::flag_water;
  const uint32_t handle = scene_entity_world().make_water_trigger(request);
  ASSERT_NE(handle, 0u);
  keld_base* made = entity_from_handle(handle);
  ASSERT_NE(made, nullptr);
  ASSERT_TRUE(made->is_trigger());
  auto* box = static_cast<box_trigger*>(made);
  EXPECT_TRUE(box->has_flag(trigger::flag_active | trigger::flag_water));
  EXPECT_EQ(box->get_owner(), owner.handle);
  // Centred 8 below the owner: from y = -13 to 7.
  EXPECT_TRUE(scene_entity_world().trigger_contains_point(handle, vector3d(1, -12, 1)));
  EXPECT_FALSE(scene_entity_world().trigger_contains_point(handle, vector3d(1, 8, 1)));
  EXPECT_TRUE(scene_entity_world().trigger_contains_entity(handle, &owner));
  EXPECT_FLOAT_EQ(scene_entity_world().surface_height_at(handle, vector3d(0, 0, 0)), 7.0f);
  // The owner's own box is what a door asks of its member.
  EXPECT_EQ(scene_entity_world().member_box_trigger(&owner), handle);
  EXPECT_EQ(manager().multiple_entrance_count, 1) << "the manager counts the kind it was given";
  // Deleting undoes what creation set up: the handle, the manager's count and the owner's member
  // box. The old handle then answers as if there were no box, so the surface height is the point's
  // own y, 3.
  scene_entity_world().delete_trigger(handle);
  EXPECT_EQ(entity_from_handle(handle), nullptr);
  EXPECT_EQ(manager().multiple_entrance_count, 0);
  EXPECT_EQ(scene_entity_world().member_box_trigger(&owner), 0u);
  EXPECT_FALSE(scene_entity_world().trigger_contains_point(handle, vector3d(1, -12, 1))) << "a stale handle holds nothing";
  EXPECT_FLOAT_EQ(scene_entity_world().surface_height_at(handle, vector3d(0, 3, 0)), 3.0f);
}

}  // namespace
