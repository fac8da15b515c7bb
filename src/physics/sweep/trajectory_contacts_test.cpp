/*
 * Feeds hand-made records, contacts and capsules to the contact answer and the sweeps, and
 * compares the results with numbers worked out beforehand. One fixture owns two records and checks
 * that the normals recorded on them go back to their pool. The other sets up the handle table and
 * the entity grid, and its tests load a box world first and gather candidates from it afterwards.
 * The event tests put flags, listeners and the query slot in place before contacts are resolved.
 * The last test holds the moving-body sweep against the plain surface test over a table of
 * segments.
 */
#include "physics/sweep/trajectory_contacts.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "core/math/geometry/segment_geometry.h"
#include "core/strings/string_hash.h"
#include "entity/events/entity_collision_event.h"
#include "entity/events/event_registry.h"
#include "entity/handles/entity_handle.h"
#include "physics/collision/queries/closest_points_pair.h"
#include "physics/collision/entities/filters/collision_filters.h"
#include "physics/collision/static_world/static_world_test_support.h"
#include "physics/collision_frame.h"
#include "physics/game/phys_records.h"
#include "physics/game/physics_world.h"
#include "entity/searches/entity_query.h"
#include "physics/sweep/trajectory_test_support.h"

namespace {

using trajectory_test::translation;

vector3d position(const matrix4x4& m) { return vector3d(m.m[3][0], m.m[3][1], m.m[3][2]); }

// The end transform is the start moved by v * step, so transforms and velocity agree as they would
// for a real move. All other fields are zero: a test that needs the record's own capsules must set
// them, and the normals list starts empty.
trajectory_record record(const vector3d& p, const vector3d& v, uint32_t cls, float step = 0.05f) {
  trajectory_record t{};
  t.start_transform = translation(p);
  t.end_transform = translation(vector3d(p.x + v.x * step, p.y + v.y * step, p.z + v.z * step));
  t.velocity = v;
  t.step = step;
  t.priority = cls;
  t.capsule_driven = 1;
  return t;
}

// Takes the plain distance and stores its square. Depth is not stored: it is the capsule radius
// less this distance, so with radius 0.5 a distance of 0.3 means 0.2 deep. The contact's next
// stays null, which makes it a list of one until a test links it.
closest_points_pair_t contact_with(local_collision_primitive* p, const vector3d& normal, float distance) {
  closest_points_pair_t c{};
  c.face_normal = c.push_direction = normal;
  c.distance_squared = distance * distance;
  c.spare = static_cast<uint32_t>(reinterpret_cast<uintptr_t>(p));
  return c;
}

class trajectory_response : public ::testing::Test {
 protected:
  // Either record may have been given normals by an answer, so both lists are freed before the
  // count is checked; a list left out here would show up as a nonzero count.
  void TearDown() override {
    for (trajectory_record* t : {&a, &b}) intraframe_collision_normals_free(t->normals);
    EXPECT_EQ(intraframe_collision_normals_in_use(), 0u);
  }
  trajectory_record a{}, b{};
};

// A lower class yields: the higher side keeps its path and its push-out is
// skipped, the lower takes the whole impulse and rises to one below it.
TEST_F(trajectory_response, the_lower_class_takes_the_whole_impulse_and_rises_to_one_below) {
  a = record({0, 0, 0}, {-1, 0, 0}, 5);
  b = record({-1, 0, 0}, {0, 0, 0}, 3);
  local_collision_primitive other{};
  other.kind = local_collision_primitive::kind_entity;
  other.trajectory = &b;
  // With the 0.5 capsule below this contact is 0.2 deep, so there is a push-out for the higher
  // class to skip; a distance of 0.5 or more would prove nothing about that.
  closest_points_pair_t c = contact_with(&other, vector3d(1, 0, 0), 0.3f);
  const motion_capsule capsule{{0, 0, 0}, {0, 1, 0}, 0.5f};
  trajectory_resolve_contacts(&a, &c, capsule);
  EXPECT_NEAR(a.velocity.x, -1.0f, 1e-6f);
  EXPECT_EQ(a.priority, 5u);
  // The sides close at speed 1 along the normal, and restitution 0.05 makes the whole impulse
  // 1.05. The expected speed is 0.99 of that, -1.0395, and over the 0.05 step it carries b's end
  // from -1 to -1.051975.
  EXPECT_NEAR(b.velocity.x, -1.05f * 0.99f, 1e-5f);
  EXPECT_NEAR(position(b.end_transform).x, -1.0f - 1.05f * 0.99f * 0.05f, 1e-5f);
  EXPECT_EQ(b.priority, 4u);
  // No push for the side that holds its path.
  EXPECT_EQ(position(a.start_transform).x, 0.0f);
  EXPECT_EQ(a.corrected, 1);
  ASSERT_NE(a.normals, nullptr);
  EXPECT_EQ(a.normals->normal.x, 1.0f);
  // The recorded speed of the other side is the one after the answer, -1.0395, not the 0 it came
  // in with, so the normals have to be recorded once the velocities are settled.
  EXPECT_NEAR(a.normals->other_velocity.x, b.velocity.x, 1e-6f);
}

TEST_F(trajectory_response, two_classes_of_ten_or_more_keep_only_their_downward_speed) {
  a = record({0, 0, 0}, {2, 1, 0.5f}, 10);
  b = record({1, 0, 0}, {-1, -3, 0}, 12);
  // The lower class takes the whole impulse (its x goes, its y gains 0.01 of
  // the other's by the separation guard), then both keep only going down.
  local_collision_primitive other{};
  other.kind = local_collision_primitive::kind_entity;
  other.trajectory = &b;
  closest_points_pair_t c = contact_with(&other, vector3d(-1, 0, 0), 0.5f);
  // Starts as true so that the check below proves the call writes false, and does not merely leave
  // the flag alone. The side passed in has the lower class here, so it is the other one that holds
  // its path.
  bool immovable = true;
  trajectory_respond_to_contact(&a, c, immovable);
  EXPECT_FALSE(immovable);
  for (const vector3d& v : {a.velocity, b.velocity}) {
    EXPECT_EQ(v.x, 0.0f);
    EXPECT_EQ(v.z, 0.0f);
    EXPECT_LE(v.y, 0.0f);
  }
  EXPECT_FLOAT_EQ(a.velocity.y, -0.97f);
  EXPECT_FLOAT_EQ(b.velocity.y, -3.0f);
  // The lower class rose to one below the other.
  EXPECT_EQ(a.priority, 11u);
}

// Pushes along +x of 0.2 and 0.5 and along -x of 0.1 move the record by the
// largest each way with the 0.01 margins: 0.5 + 0.01 - 0.1 - 0.01.
TEST_F(trajectory_response, the_push_out_takes_the_deepest_each_way_with_margins) {
  a = record({0, 0, 0}, {0, 0, 0}, 0);
  local_collision_primitive wall{};
  const float r = 0.5f;
  // Written as r - depth, so the depths are 0.2, 0.5 and 0.1. The two pushes along +x are not
  // added up: the 0.5 one covers the 0.2 one.
  closest_points_pair_t c[3] = {contact_with(&wall, vector3d(1, 0, 0), r - 0.2f),
                                contact_with(&wall, vector3d(1, 0, 0), r - 0.5f),
                                contact_with(&wall, vector3d(-1, 0, 0), r - 0.1f)};
  c[0].next = &c[1];
  c[1].next = &c[2];
  trajectory_resolve_contacts(&a, c, motion_capsule{{0, 0, 0}, {0, 1, 0}, r});
  EXPECT_NEAR(position(a.start_transform).x, 0.4f, 1e-5f);
  // The end moves with it, and on by the response's new velocity.
  EXPECT_NEAR(position(a.end_transform).x - position(a.start_transform).x, a.velocity.x * a.step, 1e-6f);
  uint32_t normals = 0;
  for (intraframe_collision_normal_t* n = a.normals; n != nullptr; n = n->next) ++normals;
  EXPECT_EQ(normals, 3u);
}

// ---- first contact and sweeps against a box ----

class trajectory_sweeps : public ::testing::Test {
 protected:
  // The grid is shared by the whole test program, so it is emptied before and after each test; an
  // entity left in it by another test could turn up among the candidates.
  void SetUp() override {
    entity_handle_table_init();
    the_entity_grid().clear();
  }
  void TearDown() override {
    local_collision_release(pool, &candidates);
    the_entity_grid().clear();
    entity_handle_table_free();
  }
  // Must be called after the test has loaded its world, since the query collects what is there at
  // that moment. It overwrites the candidate list without releasing it, so a test calls it once;
  // the fixture releases the list at the end.
  void gather(const vector3d& centre, float radius) {
    candidates = local_collision_query_sphere(pool, centre, radius, local_collision::entfilter_accept_all(),
                                              local_collision::static_filter_accept_all(), local_collision_query{});
  }
  primitive_list_t pool;
  local_collision_primitive* candidates = nullptr;
};

TEST_F(trajectory_sweeps, both_ends_hitting_at_once_give_the_first_end) {
  // A floor under a lying capsule that drops by 1.
  static_world_test::loaded_world world({static_world_test::box_leaf({-5, -1, -5}, {5, 0, 5})});
  ASSERT_TRUE(world.ok());
  gather({0, 1, 0}, 4);
  const motion_capsule start{{-1, 1, 0}, {1, 1, 0}, 0.25f}, end{{-1, 0, 0}, {1, 0, 0}, 0.25f};
  float time = -1;
  closest_points_pair_t hit{};
  bool on_path = false;
  ASSERT_TRUE(capsule_sweep_first_hit(start, end, 0.1f, 0.25f, candidates, time, hit, on_path, false));
  // Reached after 0.75 of the way: 0.075 s of the span.
  EXPECT_NEAR(time, 0.075f, 1e-4f);
  // Both end spheres reach the floor at the same time, so the point tells which was reported: x =
  // -1 is the first end, and +1 would be the second.
  EXPECT_NEAR(hit.triangle_point.x, -1.0f, 1e-4f);
  EXPECT_NEAR(hit.face_normal.y, 1.0f, 1e-4f);
  EXPECT_TRUE(on_path);
}

TEST_F(trajectory_sweeps, a_still_capsule_touching_the_world_stops_its_cluster_at_once) {
  static_world_test::loaded_world world({static_world_test::box_leaf({-5, -1, -5}, {5, 0, 5})});
  gather({0, 1, 0}, 4);
  trajectory_record t = record({0, 0.2f, 0}, {0, 0, 0}, 0);
  t.start_capsule = t.end_capsule = motion_capsule{{0, 0, 0}, {0, 1, 0}, 0.3f};
  trajectory_group cluster{};
  cluster.first = &t;
  cluster.remaining = 0.05f;
  trajectory_capsule_pair pair{};
  // The pair holds capsules in the world: the record's own capsule raised by its height of 0.2.
  // The lower sphere, radius 0.3 at height 0.2, is 0.1 into the floor whose top is at 0, and equal
  // start and end leave no motion to sweep.
  pair.start = pair.end = motion_capsule{{0, 0.2f, 0}, {0, 1.2f, 0}, 0.3f};
  pair.candidates = candidates;
  trajectory_cluster_find_first_contact(&cluster, &pair);
  EXPECT_EQ(cluster.step, 0.0f);
  EXPECT_EQ(cluster.first_contact_record, &t);
  EXPECT_EQ(cluster.hit, 1u);
  EXPECT_EQ(t.corrected, 1);
}

TEST_F(trajectory_sweeps, without_anything_near_the_cluster_keeps_its_remaining_time) {
  static_world_test::loaded_world world({static_world_test::box_leaf({-5, -1, -5}, {5, 0, 5})});
  // The query reaches down to height 16, far above the floor's top at 0, so the world is loaded
  // but gives this capsule nothing to meet.
  gather({0, 20, 0}, 4);
  trajectory_record t = record({0, 20, 0}, {1, 0, 0}, 0);
  trajectory_group cluster{};
  cluster.first = &t;
  cluster.remaining = 0.05f;
  trajectory_capsule_pair pair{};
  pair.start = motion_capsule{{0, 20, 0}, {0, 21, 0}, 0.3f};
  pair.end = motion_capsule{{0.05f, 20, 0}, {0.05f, 21, 0}, 0.3f};
  pair.candidates = candidates;
  trajectory_cluster_find_first_contact(&cluster, &pair);
  // Compared exactly: with no contact the step is the remaining time itself, with no margin added
  // at this stage.
  EXPECT_EQ(cluster.step, 0.05f);
  EXPECT_EQ(cluster.hit, 0u);
  EXPECT_EQ(t.corrected, 0);
}

// ---- the touched entity's event ----

struct heard_event {
  uint32_t other;
  // The event's second contact field carries the contact's normal, not another point; the test
  // below checks it against the -1 it put in.
  vector3d point, normal;
};
std::vector<heard_event> g_events;
void note(event* e, uint32_t, uint32_t) {
  const auto* c = static_cast<entity_collision_event*>(e);
  g_events.push_back({c->other_handle, c->first_contact, c->second_contact});
}

TEST(trajectory_events, the_deepest_entity_hears_of_it_only_with_its_flag_and_a_listener) {
  entity_handle_table_init();
  event_registry_setup();
  g_events.clear();
  {
    trajectory_test::capsule_actors actors;
    actor* mover = actors.add({0, 0, 0});
    actor* touched = actors.add({1, 0, 0});
    const uint32_t collide = string_hash("COLLIDE_ENTITY").value;
    local_collision_primitive p{};
    p.kind = local_collision_primitive::kind_entity;
    p.object = touched;
    trajectory_record t = record({0, 0, 0}, {1, 0, 0}, 0);
    t.entity = mover;
    struct step_case {
      bool flag, listener;
      size_t events;
      // The middle row is the one that changes the flag: an entity that has it but no listener
      // loses it when the contact is resolved, so later contacts need not look for listeners
      // again.
      bool flag_after;
    } cases[] = {{false, true, 0, false}, {true, false, 0, false}, {true, true, 1, true}};
    // Lives across the rows: the listener is added in the first, removed in the second and added
    // again in the third. Zero stands for none.
    uint32_t callback = 0;
    for (const step_case& c : cases) {
      g_events.clear();
      if (c.listener && callback == 0) callback = touched->add_callback(collide, note, 0, false);
      if (!c.listener && callback != 0) {
        touched->remove_callback(callback, collide);
        callback = 0;
      }
      // Set after the listener is added or removed, so each row starts with exactly the flag it
      // names, whatever the row before left behind.
      touched->flags2 = c.flag ? touched->flags2 | entity_base::flags2_collide_entity_callbacks
                               : touched->flags2 & ~entity_base::flags2_collide_entity_callbacks;
      closest_points_pair_t contact = contact_with(&p, vector3d(-1, 0, 0), 0.2f);
      contact.triangle_point = vector3d(0.6f, 1, 0);
      trajectory_resolve_contacts(&t, &contact, motion_capsule{{0, 0, 0}, {0, 1, 0}, 0.4f});
      ASSERT_EQ(g_events.size(), c.events);
      EXPECT_EQ((touched->flags2 & entity_base::flags2_collide_entity_callbacks) != 0, c.flag_after);
      if (c.events == 1) {
        EXPECT_EQ(g_events[0].other, mover->handle);
        EXPECT_FLOAT_EQ(g_events[0].point.x, 0.6f);
        EXPECT_FLOAT_EQ(g_events[0].normal.x, -1.0f);
      }
      // The record is used again by the next row. Its list must be emptied and the pointer
      // cleared, or the next answer would add to normals already given back.
      intraframe_collision_normals_free(t.normals);
      t.normals = nullptr;
    }
  }
  event_registry_shutdown();
  entity_handle_table_free();
}

// An entity whose physics may start is queued once by the deepest contact.
TEST(trajectory_events, the_deepest_entity_whose_physics_may_start_is_noticed_once) {
  entity_handle_table_init();
  {
    trajectory_test::capsule_actors actors;
    actor* mover = actors.add({0, 0, 0});
    actor* touched = actors.add({1, 0, 0});
    touched->flags |= 0x200;    // visible
    touched->flags2 |= 0x800;  // its physics may start
    ASSERT_TRUE(entity_physics_flag_test(touched));
    local_collision_primitive p{};
    p.kind = local_collision_primitive::kind_entity;
    p.object = touched;
    trajectory_record t = record({0, 0, 0}, {1, 0, 0}, 0);
    t.entity = mover;
    // The queue is global, so it is emptied first; otherwise the count of 1 below could include an
    // entity queued by another test.
    phys_start_queue_clear();
    const uint32_t saved = trajectory_query_slot;
    // Resolving a contact notices the touched entity through this slot, so a real buffer is
    // acquired for the two passes and the former slot is put back afterwards.
    trajectory_query_slot = entity_query_buffer_acquire(true);
    // The second pass meets the same entity with a fresh contact; the count stays 1 because an
    // entity already noticed is not queued again.
    for (int pass = 0; pass < 2; ++pass) {
      closest_points_pair_t contact = contact_with(&p, vector3d(-1, 0, 0), 0.2f);
      trajectory_resolve_contacts(&t, &contact, motion_capsule{{0, 0, 0}, {0, 1, 0}, 0.4f});
    }
    entity_query_buffer_release(trajectory_query_slot, true);
    trajectory_query_slot = saved;
    ASSERT_EQ(phys_start_queue.count, 1);
    EXPECT_EQ(phys_start_queue.entities[0], touched);
    phys_start_queue_clear();
    intraframe_collision_normals_free(t.normals);
  }
  entity_handle_table_free();
}

}  // namespace

// A standing capsule that does not move this sub-step, and segments passing
// it at every distance around the surface test's tolerance, above, below and
// short of it: the sweep against the moving body finds exactly what the
// surface test finds, so the box that turns the far ones away never turns
// away one that grazes the capsule.
TEST(trajectory_moving_body, segments_near_a_still_capsule_hit_as_the_surface_test_says) {
  const vector3d feet(10.0f, 2.0f, -4.0f);
  trajectory_record body = record(feet, vector3d(0, 0, 0), 5);
  // The body's capsule is in its own frame, while a and b are the same axis ends in the world:
  // heights 2.4 and 3.4 at x 10, z -4. The surface test needs the world form, the sweep the
  // record.
  body.start_capsule = motion_capsule{{0, 0.4f, 0}, {0, 1.4f, 0}, 0.4f};
  const vector3d a(feet.x, feet.y + 0.4f, feet.z), b(feet.x, feet.y + 1.4f, feet.z);
  int hits = 0, cases = 0;
  // 12 sides, 12 heights and 6 reaches give 864 segments. Each starts 3 before the axis along x; a
  // negative reach stops short of the axis, so -0.39 ends inside the 0.4 radius and -0.46 ends
  // outside it.
  for (float side : {0.0f, 0.2f, 0.39f, 0.4f, 0.405f, 0.41f, 0.412f, 0.415f, 0.42f, 0.46f, 0.5f, 1.0f})
    for (float up : {-0.46f, -0.42f, -0.41f, -0.4f, 0.0f, 0.7f, 1.0f, 1.8f, 1.81f, 1.82f, 1.85f, 1.9f})
      for (float reach : {-0.46f, -0.415f, -0.41f, -0.39f, 0.0f, 3.0f}) {
        local_collision_segment s{};
        s.start = vector3d(feet.x - 3.0f, feet.y + up, feet.z + side);
        s.end = vector3d(feet.x + reach, feet.y + up, feet.z + side);
        vector3d point, normal;
        // Asked before the sweep, which takes the segment by reference and writes its hit into it.
        // The sweep's own radius is 0, so both tests see a bare line against the same capsule.
        const bool expected = segment_capsule_surface_hit(s.start, s.end, a, b, 0.4f, point, normal);
        const bool got = sweep_segment_against_moving_body(&body, nullptr, s, 0.0f);
        ++cases;
        hits += expected;
        ASSERT_EQ(got, expected) << "side " << side << " up " << up << " reach " << reach;
        if (!got) continue;
        // Exact equality on purpose: for a body that stays still, going into its frame and back
        // must not alter the hit point by even a rounding error.
        EXPECT_EQ(s.hit_point.x, point.x);
        EXPECT_EQ(s.hit_point.y, point.y);
        EXPECT_EQ(s.hit_point.z, point.z);
      }
  // The table straddles the surface: some of each.
  EXPECT_GT(hits, 0);
  EXPECT_LT(hits, cases);
}
