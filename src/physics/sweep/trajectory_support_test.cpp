/*
 * Checks the trajectory functions from plain arithmetic up to whole frames. The first tests call
 * the impulse, clip, capsule-frame, chain, cluster, order and binding functions on hand-built
 * records, with no world behind them. The fixture tests then place actors, store a previous-frame
 * record, move the actor and let the code derive velocity and end frames from the difference, so
 * the store has to come before the begin or the build. Moved entities reach the build through the
 * moved-entity list. Chains it returns belong to the test, which frees them.
 */
#include "physics/sweep/trajectory_support.h"

#include <gtest/gtest.h>

#include <cmath>

#include "entity/frame/moved_entity_list.h"
#include "entity/handles/entity_handle.h"
#include "physics/collision_frame.h"
#include "physics/sweep/trajectory_grouping.h"
#include "physics/collision/queries/closest_points_pair.h"
#include "physics/collision/entities/filters/collision_filters.h"
#include "physics/collision/entities/filters/filter_test_support.h"
#include "physics/collision/static_world/static_world_test_support.h"
#include "physics/sweep/trajectory_test_support.h"

namespace {

using trajectory_test::translation;

// Compares by component with an absolute tolerance. The default 1e-5 suits values near one;
// callers pass 1e-4 where a sum or product over the step loses more digits.
void expect_vector(const vector3d& v, float x, float y, float z, float tolerance = 1e-5f) {
  EXPECT_NEAR(v.x, x, tolerance);
  EXPECT_NEAR(v.y, y, tolerance);
  EXPECT_NEAR(v.z, z, tolerance);
}

// Rows 0 to 2 of a transform are its axes in world space and row 3 is its position, so row(m, 3)
// reads the origin.
vector3d row(const matrix4x4& m, int r) { return vector3d(m.m[r][0], m.m[r][1], m.m[r][2]); }

TEST(trajectory_contact_impulse, equal_masses_share_the_push_and_the_separation_guard_holds_back) {
  vector3d a, b;
  // The closing speed of 2 gets 0.01 added before the restitution: 1.05 x 2.01 = 2.1105, halved
  // between equal masses to 1.05525. The first body drops to 2 - 1.05525 = 0.94475 and the second
  // rises to 1.05525, so the total stays 2.
  trajectory_contact_impulse(vector3d(2, 0, 0), vector3d(0, 0, 0), 80, 80, vector3d(1, 0, 0), 0.05f, a, b);
  expect_vector(a, 0.94475f, 0, 0);
  expect_vector(b, 1.05525f, 0, 0);
}

TEST(trajectory_contact_impulse, an_immovable_side_keeps_its_velocity_and_two_keep_both) {
  const float fixed = trajectory_immovable_mass;
  vector3d a, b;
  // Only the movable side takes the impulse: (1 + e)(v.n + 0.01) along n.
  trajectory_contact_impulse(vector3d(0, 0, 0), vector3d(-1, 0, 0), fixed, 1, vector3d(1, 0, 0), 0.05f, a, b);
  expect_vector(a, 0, 0, 0);
  // The closing speed is 1, so the movable body gains 1.05 x 1.01 = 1.0605 and ends at 0.0605,
  // just moving away from the fixed one.
  expect_vector(b, -1.0f + 1.05f * 1.01f, 0, 0);
  trajectory_contact_impulse(vector3d(1, 2, 3), vector3d(-4, 5, 6), fixed, fixed, vector3d(0, 1, 0), 0.05f, a, b);
  expect_vector(a, 1, 2, 3);
  expect_vector(b, -4, 5, 6);
  // The immovable mass is the largest float, so adding two of them overflows to infinity. The pair
  // needs its own path for the velocities to come out finite.
  EXPECT_TRUE(std::isfinite(a.x) && std::isfinite(b.x));
}

// Each row gives velocity, normal, reference and result. In the third, clipping the whole vector
// at once would see only -1.2 + 0.8 = -0.4 and change both components. Taken apart, the horizontal
// part loses -1.2 along 0.6, giving -2 + 0.72 = -1.28, and y stays -1.
TEST(clip_velocity_against_normal, cases) {
  struct row_case {
    vector3d v, n, r, expected;
  } cases[] = {
      // Moving into the floor faster than the reference: cut back to it.
      {{1, -3, 0}, {0, 1, 0}, {0, -1, 0}, {1, -1, 0}},
      // Leaving the surface: untouched.
      {{1, 3, 0}, {0, 1, 0}, {0, -1, 0}, {1, 3, 0}},
      // A downward normal: horizontal and vertical parts apart. The
      // horizontal part goes in (-1.2): cut; the vertical part leaves.
      {{-2, -1, 0}, {0.6f, -0.8f, 0}, {0, 0, 0}, {-1.28f, -1, 0}},
      // Rising into a ceiling: the vertical part is cut away.
      {{0.5f, 1, 0}, {0, -1, 0}, {0, 0, 0}, {0.5f, 0, 0}},
  };
  for (const row_case& c : cases) {
    vector3d v = c.v;
    clip_velocity_against_normal(v, c.n, c.r);
    expect_vector(v, c.expected.x, c.expected.y, c.expected.z);
  }
}

// The shortest turn of +y onto the axis has no direction for a zero length and no unique one for
// straight down, so those cases have fixed answers. The other rows are checked by properties: for
// (3, 4, 0) the length is 5 and the y row must be (0.6, 0.8, 0).
TEST(capsule_to_local_frame, turns_up_onto_the_axis_with_the_degenerate_cases) {
  struct row_case {
    motion_capsule capsule;
    bool identity_rotation;
    bool half_turn;
  } cases[] = {
      {{{1, 2, 3}, {1, 2, 3}, 0.5f}, true, false},   // zero length
      {{{1, 2, 3}, {1, 5, 3}, 0.5f}, true, false},   // already up
      {{{1, 2, 3}, {1, -1, 3}, 0.5f}, false, true},  // straight down
      {{{0, 0, 0}, {3, 4, 0}, 0.25f}, false, false},
      {{{-1, 0, 2}, {-1.5f, 0.2f, 4}, 0.25f}, false, false},
  };
  for (const row_case& c : cases) {
    motion_capsule local;
    matrix4x4 m;
    capsule_to_local_frame(c.capsule, local, m);
    const vector3d axis(c.capsule.b.x - c.capsule.a.x, c.capsule.b.y - c.capsule.a.y, c.capsule.b.z - c.capsule.a.z);
    expect_vector(local.a, 0, 0, 0);
    expect_vector(local.b, 0, axis.length(), 0);
    EXPECT_EQ(local.radius, c.capsule.radius);
    expect_vector(row(m, 3), c.capsule.a.x, c.capsule.a.y, c.capsule.a.z);
    if (c.identity_rotation) {
      expect_vector(row(m, 0), 1, 0, 0);
      expect_vector(row(m, 1), 0, 1, 0);
      expect_vector(row(m, 2), 0, 0, 1);
    } else if (c.half_turn) {
      // Any horizontal axis would turn +y to -y. The half turn is pinned to x, so x stays while y
      // and z change sign.
      expect_vector(row(m, 0), 1, 0, 0);
      expect_vector(row(m, 1), 0, -1, 0);
      expect_vector(row(m, 2), 0, 0, -1);
    } else {
      // Orthonormal, right-handed, y along the axis.
      vector3d d = axis;
      d.normalize();
      expect_vector(row(m, 1), d.x, d.y, d.z);
      for (int i = 0; i < 3; ++i)
        for (int j = 0; j < 3; ++j)
          EXPECT_NEAR(vector3d_dot(row(m, i), row(m, j)), i == j ? 1.0f : 0.0f, 1e-5f);
      const vector3d x = row(m, 0), y = row(m, 1), z = row(m, 2);
      // The cross product of x and y must equal z. The dot products above would also accept a
      // mirrored frame, which this rules out.
      expect_vector(vector3d(x.y * y.z - x.z * y.y, x.z * y.x - x.x * y.z, x.x * y.y - x.y * y.x), z.x, z.y, z.z);
    }
  }
}

// Builds a record whose end is its start moved by v x step, the relation the chain functions keep.
// All else is zero, including next, so a chain has to be linked after the call.
trajectory_record record_at(const vector3d& p, const vector3d& v, float step) {
  trajectory_record t{};
  t.start_transform = translation(p);
  t.end_transform = translation(vector3d(p.x + v.x * step, p.y + v.y * step, p.z + v.z * step));
  t.velocity = v;
  t.step = step;
  return t;
}

TEST(trajectory_lists, substeps_finish_and_stop) {
  trajectory_record a = record_at({0, 0, 0}, {10, 0, 0}, 0.05f);
  trajectory_record b = record_at({5, 0, 0}, {0, -2, 0}, 0.00005f);
  a.next = &b;
  // The start advances by 10 x 0.02 = 0.2, then the end is laid out for the new step: 0.2 + 10 x
  // 0.03 = 0.5. The second record moves by its own velocity, -2 x 0.02 = -0.04.
  trajectory_list_set_substep(&a, 0.02f, 0.03f);
  expect_vector(row(a.start_transform, 3), 0.2f, 0, 0);
  expect_vector(row(a.end_transform, 3), 0.5f, 0, 0);
  EXPECT_FLOAT_EQ(a.step, 0.03f);
  expect_vector(row(b.start_transform, 3), 5, -0.04f, 0);

  // A step at or under 0.0001 is left as it is by the stop.
  b.step = 0.00005f;
  trajectory_list_stop(&a);
  EXPECT_EQ(a.step, 0.0f);
  expect_vector(a.velocity, 0, 0, 0);
  expect_vector(row(a.end_transform, 3), 0.2f, 0, 0);
  EXPECT_EQ(b.step, 0.00005f);
  expect_vector(b.velocity, 0, -2, 0);

  // The stop has zeroed this record's velocity and step, so it is made anew, which also clears
  // next and calls for linking again.
  a = record_at({0, 0, 0}, {10, 0, 0}, 0.05f);
  a.next = &b;
  trajectory_list_finish_step(&a);
  for (trajectory_record* t : {&a, &b}) {
    EXPECT_EQ(t->step, 0.0f);
    // Compared byte for byte: finishing makes the start the same matrix as the end, not merely one
    // close to it.
    EXPECT_EQ(std::memcmp(&t->start_transform, &t->end_transform, sizeof(matrix4x4)), 0);
  }
  expect_vector(row(a.start_transform, 3), 0.5f, 0, 0);
}

TEST(trajectory_clusters, finished_ones_give_their_chains_back) {
  trajectory_record capsule{}, plain{}, other{};
  capsule.capsule_driven = 1;
  trajectory_group* working = trajectory_cluster_alloc();
  trajectory_group* no_capsule = trajectory_cluster_alloc();
  // Its remaining time is not set below, so the test relies on the allocation handing out a
  // cluster with no time left.
  trajectory_group* no_time = trajectory_cluster_alloc();
  working->first = &capsule;
  working->remaining = 0.02f;
  no_capsule->first = &plain;
  no_capsule->remaining = 0.02f;
  trajectory_record capsule_done{};
  capsule_done.capsule_driven = 1;
  no_time->first = &capsule_done;
  working->next = no_capsule;
  no_capsule->next = no_time;
  trajectory_record* finished = &other;
  // Taken after the three allocations and compared as a difference, so clusters held elsewhere do
  // not disturb the count.
  const uint32_t before = trajectory_groups_in_use();
  // Passes the head by address because the first cluster may itself be released. Walking in order,
  // the second cluster's chain goes in front of the finished list, then the third's goes in front
  // of that.
  trajectory_clusters_release_finished(&working, &finished);
  ASSERT_NE(working, nullptr);
  EXPECT_EQ(working->first, &capsule);
  EXPECT_EQ(working->next, nullptr);
  EXPECT_EQ(trajectory_groups_in_use(), before - 2);
  // Each chain goes in front of the finished list as it is released.
  EXPECT_EQ(finished, &capsule_done);
  EXPECT_EQ(capsule_done.next, &plain);
  EXPECT_EQ(plain.next, &other);
  // The surviving cluster still belongs to the pool and is returned by hand.
  trajectory_groups_return(working);
}

TEST(trajectory_orders, contacts_with_fixed_candidates_first_then_by_class) {
  trajectory_record low{}, high{};
  low.priority = 1;
  high.priority = 5;
  local_collision_primitive fixed{}, moving_low{}, moving_high{};
  moving_low.kind = moving_high.kind = local_collision_primitive::kind_entity;
  moving_low.trajectory = &low;
  moving_high.trajectory = &high;
  auto contact = [](local_collision_primitive* p) {
    closest_points_pair_t c{};
    c.spare = static_cast<uint32_t>(reinterpret_cast<uintptr_t>(p));
    return c;
  };
  const closest_points_pair_t f = contact(&fixed), l = contact(&moving_low), h = contact(&moving_high);
  EXPECT_TRUE(contact_candidate_class_less(f, l));
  EXPECT_FALSE(contact_candidate_class_less(l, f));
  // Equal contacts must compare false both ways; a sort needs this strict ordering.
  EXPECT_FALSE(contact_candidate_class_less(f, f));
  EXPECT_TRUE(contact_candidate_class_less(l, h));
  EXPECT_FALSE(contact_candidate_class_less(h, l));
}

// Candidates take the chain's first record of their entity and clone; the
// group index binds exactly as the walk does.
TEST(trajectory_binding, the_index_binds_as_the_chain_walk_does) {
  // Made-up addresses serve because binding only compares the entity and clone pointers; code that
  // followed them would crash here.
  entity_base* e1 = reinterpret_cast<entity_base*>(0x1000);
  entity_base* e2 = reinterpret_cast<entity_base*>(0x2000);
  entity_base* clone = reinterpret_cast<entity_base*>(0x3000);
  trajectory_record r[4] = {};
  r[0].entity = e2;
  r[1].entity = e1;
  r[1].parent = clone;
  r[2].entity = e1;
  r[3].entity = e2;  // a second record for e2: the first one wins
  // Stops at the third record, so the last one keeps its null next and ends the chain.
  for (int i = 0; i < 3; ++i) r[i].next = &r[i + 1];
  trajectory_record unrelated{};
  local_collision_primitive walk[5] = {}, indexed[5] = {};
  const std::pair<entity_base*, entity_base*> who[5] = {{e1, nullptr}, {e1, clone}, {e2, nullptr}, {e2, clone},
                                                        {nullptr, nullptr}};
  for (int i = 0; i < 5; ++i) {
    for (local_collision_primitive* p : {&walk[i], &indexed[i]}) {
      p->kind = i == 4 ? local_collision_primitive::kind_static_leaf : local_collision_primitive::kind_entity;
      p->object = who[i].first;
      p->clone = who[i].second;
      // A value no chain record has, so a candidate that is left alone can be told from one that
      // was bound or cleared.
      p->trajectory = &unrelated;
      p->next = i + 1 < 5 ? p + 1 : nullptr;
    }
  }
  local_collision_bind_trajectories(walk, r);
  trajectory_bind_index index;
  index.build(r);
  index.bind(indexed);
  // Both parts of the pair must match: (e1, none) takes r[2] although r[1] comes earlier with the
  // same entity. (e2, clone) has no record, and the static leaf is no entity, so both keep theirs.
  const void* expected[5] = {&r[2], &r[1], &r[0], &unrelated, &unrelated};
  for (int i = 0; i < 5; ++i) {
    EXPECT_EQ(walk[i].trajectory, expected[i]) << i;
    EXPECT_EQ(indexed[i].trajectory, expected[i]) << i;
  }
}

// ---- with entities ----

class trajectory_entities : public ::testing::Test {
 protected:
  // The fixture's members are constructed before this runs, so actors may only be added from the
  // test body on, when the handle table exists.
  void SetUp() override {
    entity_handle_table_init();
    the_entity_grid().clear();
    collision_arena_create();
    moved_entity_list_process();
  }
  void TearDown() override {
    moved_entity_list_process();
    // Done here because the member's own destructor would run after TearDown, when the handle
    // table is already freed.
    actors.reset();
    the_entity_grid().clear();
    entity_handle_table_free();
  }
  // Reads next before the record goes back, since a freed record can no longer be followed.
  void free_chain(trajectory_record* t) {
    while (t != nullptr) {
      trajectory_record* next = t->next;
      intraframe_trajectory_free(t);
      t = next;
    }
  }
  std::unique_ptr<trajectory_test::capsule_actors> actors = std::make_unique<trajectory_test::capsule_actors>();
};

TEST_F(trajectory_entities, a_fast_capsule_is_capped_at_150_and_keeps_its_start_orientation) {
  actor* a = actors->add({0, 0, 0});
  // Supplies the start of the motion; the velocity is measured from this placement to the one
  // written below.
  trajectory_store_previous_record(a, nullptr, translation({0, 0, 0}),
                                   motion_capsule{{0, 0.4f, 0}, {0, 1.4f, 0}, 0.4f});
  // Ten units and a quarter turn about y in 0.05 s.
  matrix4x4 now = translation({10, 0, 0});
  now.m[0][0] = 0, now.m[0][2] = -1, now.m[2][0] = 1, now.m[2][2] = 0;
  *a->world_po = now;
  trajectory_record t{};
  ASSERT_TRUE(trajectory_begin(&t, a, 0.05f, nullptr));
  EXPECT_EQ(t.capsule_driven, 1);
  // The raw speed is 10 / 0.05 = 200. Capped at 150 it covers 150 x 0.05 = 7.5, so the end frame
  // stops short of the actor's x of 10.
  EXPECT_NEAR(t.velocity.length(), 150.0f, 1e-3f);
  EXPECT_NEAR(t.velocity.x, 150.0f, 1e-3f);
  // The start and end capsule frames: the upright capsule's base at the feet
  // plus its first end.
  expect_vector(row(t.start_transform, 3), 0, 0.4f, 0);
  expect_vector(row(t.end_transform, 3), 7.5f, 0.4f, 0, 1e-4f);
  for (int r = 0; r < 3; ++r) expect_vector(row(t.end_transform, r), t.start_transform.m[r][0],
                                            t.start_transform.m[r][1], t.start_transform.m[r][2]);
  // This is the entity's own origin, at its feet, 0.4 below the capsule frame checked above.
  expect_vector(row(t.result_transform, 3), 7.5f, 0, 0, 1e-4f);
  // Capsule ends are held in the capsule's frame, where the second point is (0, length, 0) with
  // length 1.4 - 0.4.
  expect_vector(t.end_capsule.b, 0, 1.0f, 0);
}

// A turn whose tip path is blocked is refused: the old orientation at the
// new position, the old capsule kept; an open path keeps the new turn.
TEST_F(trajectory_entities, a_turn_through_a_blocked_tip_path_keeps_the_old_orientation) {
  for (bool blocked : {true, false}) {
    std::vector<static_box_leaf_desc> leaves = {static_world_test::box_leaf({-10, -1, -10}, {10, -0.5f, 10})};
    // The tip sweeps from (0, 1.4, 0) down to (-1, 0.4, 0) past (-0.5, 0.9, 0).
    if (blocked) leaves.push_back(static_world_test::box_leaf({-0.7f, 0.7f, -1}, {-0.3f, 1.1f, 1}));
    static_world_test::loaded_world world(leaves);
    actor* a = actors->add({0, 0, 0});
    const motion_capsule upright{{0, 0.4f, 0}, {0, 1.4f, 0}, 0.4f};
    trajectory_store_previous_record(a, nullptr, translation({0, 0, 0}), upright);
    // A quarter turn about z about the capsule's base point, and a step of
    // 0.1 along z.
    matrix4x4 now = translation({0.4f, 0.4f, 0.1f});
    // The up axis becomes (-1, 0, 0), so the base goes to (0.4 - 0.4, 0.4, 0.1) and the tip to
    // (0.4 - 1.4, 0.4, 0.1). The base thus moves only by the 0.1 along z.
    now.m[0][0] = 0, now.m[0][1] = 1, now.m[1][0] = -1, now.m[1][1] = 0;
    *a->world_po = now;
    trajectory_record t{};
    ASSERT_TRUE(trajectory_begin(&t, a, 0.05f, nullptr));
    trajectory_capsule_pair pair{};
    ASSERT_TRUE(trajectory_world_capsules(&t, pair.start, pair.end));
    // Takes the base's travel out of the end capsule. The rotation test expects a pair that
    // differs by the turn alone, and otherwise the step would count as part of the tip's path.
    const vector3d shift(pair.end.a.x - pair.start.a.x, pair.end.a.y - pair.start.a.y, pair.end.a.z - pair.start.a.z);
    pair.end.a = vector3d(pair.end.a.x - shift.x, pair.end.a.y - shift.y, pair.end.a.z - shift.z);
    pair.end.b = vector3d(pair.end.b.x - shift.x, pair.end.b.y - shift.y, pair.end.b.z - shift.z);
    expect_vector(pair.end.b, -1.0f, 0.4f, 0, 1e-4f);
    primitive_list_t pool;
    // Gathers static leaves only; with entities rejected, the actor cannot block its own turn. The
    // floor's top at -0.5 lies below the capsule's lowest point at 0, so only the added box can
    // stop the tip.
    local_collision_primitive* candidates =
        local_collision_query_sphere(pool, vector3d(0, 0.9f, 0), 3.0f, local_collision::entfilter_reject_all(),
                                     local_collision::static_filter_accept_all(), local_collision_query{});
    pair.candidates = candidates;
    trajectory_resolve_rotation(&t, pair);
    local_collision_release(pool, &candidates);
    // Read after the decision: both frames must end with one orientation, the start's when the
    // turn is refused and the end's when it is kept. One loop then covers both outcomes.
    const matrix4x4 kept = blocked ? t.start_transform : t.end_transform;
    for (int r = 0; r < 3; ++r) {
      expect_vector(row(t.start_transform, r), kept.m[r][0], kept.m[r][1], kept.m[r][2]);
      expect_vector(row(t.end_transform, r), kept.m[r][0], kept.m[r][1], kept.m[r][2]);
    }
    EXPECT_EQ(t.corrected, blocked ? 1 : 0);
    ASSERT_NE(t.capsule, nullptr);
    // The pointer refers to a capsule inside the record itself, so a plain copy of a record would
    // still point into the one it was copied from.
    EXPECT_EQ(t.capsule, blocked ? &t.previous_capsule : &t.own_capsule);
    // The entity's own orientation goes with the kept capsule: upright again
    // when refused.
    expect_vector(row(t.result_transform, 1), blocked ? 0.0f : -1.0f, blocked ? 1.0f : 0.0f, 0);
    // Its end still lies at the new position.
    expect_vector(row(t.end_transform, 3), 0, 0.4f, 0.1f, 1e-5f);
    // The actor outlives this pass, so it stops counting as a capsule mover before the next pass
    // adds its own at the same spot.
    a->flags &= ~entity_base::flag_collisions;
  }
}

TEST_F(trajectory_entities, a_full_moved_list_is_considered_to_its_last_handle) {
  for (uint32_t i = 0; i < moved_entity_list_capacity; ++i) {
    // Spread over a grid 3 apart, 40 to a row, so that no two actors share a place.
    actor* a = actors->add({static_cast<float>(i % 40) * 3.0f, 0, static_cast<float>(i / 40) * 3.0f});
    entity_mark_moved(a->handle);
  }
  trajectory_record* chain = moved_entities_build_trajectories(0.05f, collision_trajectory_filter_t{});
  std::vector<bool> seen(moved_entity_list_capacity, false);
  uint32_t count = 0;
  for (trajectory_record* t = chain; t != nullptr; t = t->next, ++count)
    for (uint32_t i = 0; i < moved_entity_list_capacity; ++i)
      if (actors->all()[i] == t->entity) seen[i] = true;
  // The count alone could hide a handle taken twice for one missed, so the first and last actors
  // are looked for by address as well.
  EXPECT_EQ(count, moved_entity_list_capacity);
  EXPECT_TRUE(seen.front());
  EXPECT_TRUE(seen.back());
  free_chain(chain);
}

// The velocity is a distance over the step, so only a positive step has a meaning.
TEST_F(trajectory_entities, a_step_of_zero_or_less_makes_no_trajectory) {
  actor* a = actors->add({0, 0, 0});
  trajectory_record t{};
  EXPECT_FALSE(trajectory_begin(&t, a, 0.0f, nullptr));
  EXPECT_FALSE(trajectory_begin(&t, a, -0.1f, nullptr));
}

TEST_F(trajectory_entities, the_sphere_of_a_still_record_without_a_capsule_is_the_collision_radius) {
  actor* a = actors->add({3, 0, 0});
  a->flags &= ~entity_base::flag_collisions;  // not moved as a capsule
  trajectory_record t{};
  ASSERT_TRUE(trajectory_begin(&t, a, 0.05f, nullptr));
  t.capsule_driven = 0;
  float sphere[4];
  trajectory_bounding_sphere(&t, sphere);
  // With no travel and no capsule the radius is the entity's own plus a margin of 0.0001. The
  // fourth element holds the radius.
  EXPECT_NEAR(sphere[3], a->get_collision_radius() + 0.0001f, 1e-6f);
}

TEST_F(trajectory_entities, the_filter_needs_a_physical_interface_or_collisions) {
  actor* a = actors->add({0, 0, 0});
  const collision_trajectory_filter_t filter;
  EXPECT_TRUE(filter.accept(a));
  // With the flag gone nothing else qualifies this actor, as it has no physical interface.
  a->flags &= ~entity_base::flag_collisions;
  EXPECT_FALSE(filter.accept(a));
}

// A moved entity with neither a capsule nor a physical interface gets a
// trajectory only within 30 beyond a capsule trajectory's sphere; beyond it
// its previous-frame record is refreshed to where it is.
TEST_F(trajectory_entities, an_entity_near_a_walking_capsule_gets_a_trajectory_and_a_far_one_none) {
  actor* walker = actors->add({0, 0, 0});
  trajectory_store_previous_record(walker, nullptr, translation({-0.1f, 0, 0}),
                                   motion_capsule{{0, 0.4f, 0}, {0, 1.4f, 0}, 0.4f});
  // The walker's swept sphere lies about (0, 0.9, 0) with a radius near 0.95;
  // the others carry a hull, and no physical interface.
  filter_test::hull_geometry near_hull, far_hull;
  // The limit is about 30 + 0.95 from the walker: 20 lies well inside and 40 well outside, so
  // small changes to the sphere do not alter the outcome.
  actor* near = actors->add({0, 0, 20});
  actor* far = actors->add({0, 0, 40});
  near->colgeom = &near_hull.hull;
  far->colgeom = &far_hull.hull;
  for (actor* a : {walker, near, far}) entity_mark_moved(a->handle);
  trajectory_record* chain = moved_entities_build_trajectories(0.05f, collision_trajectory_filter_t{});
  std::vector<entity_base*> made;
  for (trajectory_record* t = chain; t != nullptr; t = t->next) made.push_back(t->entity);
  // The capsule first, so the chain (last made first) ends with it.
  ASSERT_EQ(made.size(), 2u);
  EXPECT_EQ(made[0], near);
  EXPECT_EQ(made[1], walker);
  // Nothing in the test stores a record for this actor, so the one found here comes from the build
  // that turned it down.
  ASSERT_NE(far->collision_placement, nullptr);
  expect_vector(row(far->collision_placement->po, 3), 0, 0, 40);
  expect_vector(far->collision_placement->end_b, 0, 1, 0);
  EXPECT_EQ(far->collision_placement->radius, 1.0f);
  free_chain(chain);
  // The build's scratch has to be given back in full, leaving the arena's top at its base.
  EXPECT_EQ(collision_arena_peek().top, collision_arena_peek().base);
  // The hulls are locals and die with the test body, while the actors live until TearDown, so the
  // pointers are cleared first.
  near->colgeom = nullptr;
  far->colgeom = nullptr;
}

}  // namespace
