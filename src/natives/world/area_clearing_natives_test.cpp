#include "natives/world/area_clearing_natives.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "ai/framework/ai_actor_test_support.h"
#include "entity/actor/actor.h"
#include "entity/interface_tables/entity_interface_table.h"
#include "entity/model/entity_test_support.h"
#include "interfaces/standing_interface.h"
#include "natives/native_call_test_support.h"
#include "physics/collision/queries/query_test_support.h"
#include "render/city/entity_sphere_region_job_type.h"
#include "physics/collision/static_world/region_lists.h"

namespace {

// The stand-ins stand in the open 100 units up, above every roof; the
// city's buildings stand on the ground below them.
class AreaClearingNatives : public query_test::query_fixture {
 protected:
  float clear(const vector3d& p, const vector3d& d, float size) {
    const std::vector<uint32_t> out =
        call_listed_native(area_clearing_natives(), "slf__clear_area_of_entities__vector3d__vector3d__num__t",
                           {float_word(p.x), float_word(p.y), float_word(p.z), float_word(d.x), float_word(d.y),
                            float_word(d.z), float_word(size)});
    return out.size() == 1 ? word_float(out[0]) : -1.0f;
  }
  static vector3d at(const entity_base* e) {
    vector3d p;
    e->get_abs_position(p);
    return p;
  }
  static bool hidden(const entity_base* e) {
    return (e->flags & entity_base::flag_visible) == 0 && (e->flags & entity_base::flag_collisions) == 0;
  }
  // Just under the capsule actor's feet, so an upward box holds it.
  vector3d below_capsule() {
    const vector3d p = at(ents->capsule_actor);
    return vector3d(p.x, p.y - 1.0f, p.z);
  }
  const vector3d up{0.0f, 1.0f, 0.0f};
  const vector3d across{1.0f, 0.0f, 0.0f};
};

TEST_F(AreaClearingNatives, AnUpwardBoxHidesWhatIsInItAndASidewaysOneFailsOnIt) {
  actor* a = ents->capsule_actor;
  a->flags |= entity_base::flag_visible;
  EXPECT_EQ(clear(below_capsule(), across, 1.0f), 0.0f);
  EXPECT_FALSE(hidden(a));
  EXPECT_EQ(clear(below_capsule(), vector3d(0.0f, 3.0f, 0.5f), 1.0f), 1.0f);  // normalised, still upward
  EXPECT_TRUE(hidden(a));
  // Open air with nothing in it is free either way.
  const vector3d empty = query_test::stand_ins::street_spot(*city, 0, 0);
  EXPECT_EQ(clear(empty, across, 2.0f), 1.0f);
  EXPECT_EQ(clear(empty, up, 2.0f), 1.0f);
}

// The hero, anything with an AI and a conglomerate of members are never
// hidden: the box counts as taken whatever the direction.
TEST_F(AreaClearingNatives, TheHeroAnAIOrAConglomerateOfMembersFailsTheBox) {
  ai_test::ai_actor guard("guard");
  const vector3d open = query_test::stand_ins::street_spot(*city, 0, 0);
  guard.set_abs_position(vector3d(open.x, open.y + 1.0f, open.z));
  guard.colgeom = ents->capsule_geometry(0.5f);
  guard.colgeom->owner = &guard;
  guard.flags |= entity_base::flag_collisions;
  entity_grid_update(&guard);
  EXPECT_EQ(clear(open, up, 2.0f), 0.0f);
  EXPECT_FALSE(hidden(&guard));
  entity_grid_remove(&guard);
  guard.colgeom = nullptr;

  const vector3d centre = at(ents->congl);
  EXPECT_EQ(clear(vector3d(centre.x, centre.y - 1.0f, centre.z), up, 3.0f), 0.0f);
  EXPECT_FALSE(hidden(ents->member_capsule));

  actor* a = ents->capsule_actor;
  a->flags |= entity_base::flag_visible;
  a->flags2 |= entity_base::flags2_hero;
  EXPECT_EQ(clear(below_capsule(), up, 1.0f), 0.0f);
  EXPECT_FALSE(hidden(a));
}

// Upward, any static geometry in the box takes it; sideways, only geometry
// the box's segments pass through.
TEST_F(AreaClearingNatives, StaticGeometryTakesTheBox) {
  const city_building& b = city->building(city->centre_region(), 0);
  const float top = 2.0f * b.centre[1];
  EXPECT_EQ(clear(vector3d(b.centre[0], top - 1.0f, b.centre[2]), up, 0.0f), 0.0f);
  const vector3d face(b.centre[0] - b.half_extents[0] - 0.5f, b.centre[1], b.centre[2]);
  EXPECT_EQ(clear(face, across, 1.0f), 0.0f);  // the box reaches 0.2 into the wall
  EXPECT_EQ(clear(vector3d(face.x - 2.0f, face.y, face.z), across, 1.0f), 1.0f);
}

test_district moved_west, moved_east;

// West of x = 100 is one district, east of it the other.
int32_t moved_districts(const vector3d& centre, float, region** out, uint32_t max) {
  if (max == 0) return 0;
  out[0] = centre.x < 100.0f ? &moved_west : &moved_east;
  return 1;
}

// Either move drops the motion the actor had waiting (he would be carried
// on from his new place by it); only the tracking move files him in his
// new district at once, the plain one leaves that to the region pass.
class AreaClearingMoves : public entity_test::world_fixture {};

TEST_F(AreaClearingMoves, AMovedActorLosesHisPendingMotionAndTheTrackingMoveFilesHimAtOnce) {
  const region_record_services saved = region_records();
  region_record_services s = region_records();
  s.regions_for_sphere = moved_districts;
  region_records.install(s);
  struct row {
    const char* native;
    region* after;
  };
  const row rows[] = {{"slf__entity__set_rel_position__vector3d__t", &moved_east},
                      {"slf__entity__move_rel_position__vector3d__t", &moved_west}};
  for (const row& r : rows) {
    moved_west = test_district{};
    moved_east = test_district{};
    actor a(string_hash("moved_actor"), 0);
    a.set_abs_position(vector3d(20.0f, 0.0f, 0.0f));
    ASSERT_TRUE(entity_update_regions(&a));
    a.apply_relative_translation(vector3d(1.0f, 0.0f, 0.0f), 0.5f);
    ASSERT_TRUE(a.is_motion_active());
    EXPECT_TRUE(call_listed_native(area_clearing_natives(), r.native,
                                   {a.handle, float_word(300.0f), float_word(0.0f), float_word(0.0f)})
                    .empty());
    EXPECT_FALSE(a.is_motion_active()) << r.native;
    const motion_record* m = a.get_motion_record();
    EXPECT_EQ(m->delta.m[3][0], 0.0f) << r.native;
    EXPECT_EQ(m->last_position.x, 20.0f) << r.native << ": the tracking of the last reset stays";
    ASSERT_EQ(a.region_count, 1u) << r.native;
    EXPECT_EQ(a.regions[0], r.after) << r.native;
  }
  region_records.install(saved);
}

TEST_F(AreaClearingNatives, RidersAreSetDownOnlyWhenTheirCarrierGoesAHundredUnitsOrMore) {
  actor* carrier = ents->capsule_actor;
  actor* rider = ents->mesh_actor;
  standing_interface* standing = create_standing_interface_on_demand(rider);
  ASSERT_NE(standing, nullptr);
  const vector3d from = at(carrier);
  const char* const set = "slf__entity__set_rel_position__vector3d__t";
  const auto move_to = [&](const char* name, const vector3d& p) {
    EXPECT_TRUE(call_listed_native(area_clearing_natives(), name,
                                   {carrier->handle, float_word(p.x), float_word(p.y), float_word(p.z)})
                    .empty());
  };
  standing->set_standing_parent(carrier);
  ASSERT_EQ(standing->get_standing_parent(), carrier);
  move_to(set, vector3d(from.x + 99.0f, from.y, from.z));
  EXPECT_EQ(at(carrier).x, from.x + 99.0f);
  EXPECT_EQ(standing->get_standing_parent(), carrier);
  move_to("slf__entity__move_rel_position__vector3d__t", vector3d(from.x + 199.0f, from.y, from.z));
  EXPECT_EQ(at(carrier).x, from.x + 199.0f);
  EXPECT_EQ(standing->get_standing_parent(), nullptr);
  EXPECT_EQ(rider->parent, nullptr);
  // The stand-ins are dropped without their release: what riding gave the
  // rider (its own world po, the interface table) goes here.
  if (rider->world_po != rider->local_po) heap_free(rider->world_po);
  rider->world_po = rider->local_po;
  delete rider->interfaces;
  rider->interfaces = nullptr;
}

}  // namespace
