#include "physics/sweep/motion_support.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "entity/frame/moved_entity_list.h"
#include "entity/handles/entity_handle.h"
#include "entity/interface_tables/entity_interface_table.h"
#include "entity/model/entity_base.h"
#include "fixtures/support/debug_capture.h"
#include "physics/collision/entities/entity_grid.h"
#include "physics/collision/queries/query_test_support.h"
#include "physics/moved_entities_trajectory.h"
#include "physics/sweep/trajectory_grouping.h"
#include "physics/sweep/trajectory_support.h"
#include "physics/sweep/trajectory_test_support.h"
#include "physics/game/physics_world.h"

namespace {

// What the write-back hands to the areas above physics.
struct fake_world {
  float global_factor = 1.0f;
  uint32_t physical_flags = 0;
  float moved_dt = -1.0f;
  vector3d velocity_set{99, 99, 99};
  int velocity_sets = 0;
};
fake_world* world = nullptr;

phys_interface_services apply() {
  phys_interface_services s = phys_interface_hooks();
  s.global_time_factor = [] { return world->global_factor; };
  s.move_to = [](entity_base*, const matrix4x4&, float dt, vector3d& v) {
    world->moved_dt = dt;
    v = vector3d(1, 2, 3);
  };
  s.set_velocity = [](entity_base*, const vector3d& v) {
    world->velocity_set = v;
    ++world->velocity_sets;
  };
  s.physical_flags = [](entity_base*) { return world->physical_flags; };
  return s;
}

// An entity with collision geometry.
class solid : public entity_base {
 public:
  collision_geometry* geometry = nullptr;
  collision_geometry* get_colgeom() const override { return geometry; }
};

// A key the cache only files: its queries run in the empty sky, where the
// query meets no entity that would ask the key anything.
entity_base* key(uint32_t address) { return reinterpret_cast<entity_base*>(address); }
const vector3d sky(0, 500, 0);
vector3d above(float dx) { return vector3d(sky.x + dx, sky.y, sky.z); }

sweep_entry entry_at(const vector3d& p, float radius) {
  sweep_entry e{};
  e.start = motion_capsule{p, p, radius};
  e.end = e.start;
  return e;
}

// A query the cache keeps.
local_collision_result* kept_query(query_scratch* scratch, entity_base* k, const sweep_entry& e) {
  bool kept = false;
  local_collision_result* r = proximity_cache_query(scratch, k, e, &kept);
  EXPECT_TRUE(kept);
  return r;
}

// The test city's static boxes and the query stand-ins in the entity grid:
// the sweep's sphere queries are the real ones.
class motion_support : public query_test::query_fixture {
 protected:
  void SetUp() override {
    query_fixture::SetUp();
    world = &w;
    scratch_arena_init(arena);
    live = motion_query_results_live();
    actors = std::make_unique<trajectory_test::capsule_actors>();
  }
  void TearDown() override {
    proximity_cache_clear(&arena.scratch);
    EXPECT_EQ(proximity_cache_nodes_in_use(), 0u);
    EXPECT_EQ(motion_query_results_live(), live) << "every result given back";
    proximity_cache_release_pool();
    scratch_arena_free(arena);
    moved_entity_list_process();
    actors.reset();
    world = nullptr;
    query_fixture::TearDown();
  }
  // A solid of the tests with a box hull: a hull and a capsule may pair.
  void give_hull(solid& s) {
    s.geometry = ents->hull_actor->get_colgeom();
    s.flags |= entity_base::flag_collisions;
  }
  // An actor with an upright capsule (0.3 round, two high) filed in the grid.
  actor* filed_actor(const vector3d& feet) {
    actor* a = ents->actor_at(feet, ents->capsule_geometry(0.3f));
    entity_grid_update(a);
    return a;
  }
  fake_world w;
  scratch_arena arena;
  uint32_t live = 0;
  // Actors that keep a previous-frame record of their own.
  std::unique_ptr<trajectory_test::capsule_actors> actors;
  scoped_install<phys_interface_services> app{phys_interface_hooks, apply()};
};

bool names(motion_candidate* list, const void* object, uint8_t kind) {
  for (; list != nullptr; list = list->next)
    if (list->object == object && list->kind == kind) return true;
  return false;
}
int times_named(motion_candidate* list, const void* object) {
  int n = 0;
  for (; list != nullptr; list = list->next) n += list->object == object;
  return n;
}
bool names_static(motion_candidate* list) {
  for (; list != nullptr; list = list->next)
    if (list->kind == local_collision_primitive::kind_static_leaf) return true;
  return false;
}

TEST_F(motion_support, the_bounding_sphere_of_a_swept_capsule) {
  sweep_entry e{};
  e.start = motion_capsule{{0, 0, 0}, {0, 2, 0}, 0.5f};
  e.end = motion_capsule{{4, 0, 0}, {4, 2, 0}, 0.25f};
  vector3d c;
  float r;
  motion_bounding_sphere(e, c, r);
  EXPECT_FLOAT_EQ(c.x, 2.0f);
  EXPECT_FLOAT_EQ(c.y, 1.0f);
  EXPECT_FLOAT_EQ(r, std::sqrt(5.0f) + 0.5f);
}

TEST_F(motion_support, a_sphere_inside_the_cached_one_gets_the_same_result) {
  const uint32_t hits = proximity_cache_hits(), misses = proximity_cache_misses();
  local_collision_result* first = kept_query(&arena.scratch, key(0x1000), entry_at(sky, 2.0f));
  EXPECT_EQ(proximity_cache_misses(), misses + 1);
  EXPECT_EQ(motion_query_results_live(), live + 1);
  // Within, and out by less than the query's extra reach and the 0.01: the
  // cached result.
  EXPECT_EQ(kept_query(&arena.scratch, key(0x1000), entry_at(above(0.5f), 1.5f)), first);
  EXPECT_EQ(kept_query(&arena.scratch, key(0x1000), entry_at(above(0.005f), 2.0f)), first);
  const float room = proximity_cache_reach + proximity_cache_slack;
  EXPECT_EQ(kept_query(&arena.scratch, key(0x1000), entry_at(above(room * 0.9f), 2.0f)), first);
  EXPECT_EQ(proximity_cache_hits(), hits + 3);
  // Reaching farther: the node is replaced and its result released.
  kept_query(&arena.scratch, key(0x1000), entry_at(above(room * 1.1f), 2.0f));
  EXPECT_EQ(motion_query_results_live(), live + 1) << "the replaced result was given back";
  EXPECT_EQ(proximity_cache_misses(), misses + 2);
  EXPECT_EQ(proximity_cache_nodes_in_use(), 1u);
}

TEST_F(motion_support, keys_that_share_a_bucket_are_kept_apart) {
  // Bits 8 to 15 equal: one bucket.
  local_collision_result* a = kept_query(&arena.scratch, key(0x10000100), entry_at(sky, 1));
  local_collision_result* b = kept_query(&arena.scratch, key(0x20000100), entry_at(sky, 1));
  EXPECT_NE(a, b);
  EXPECT_EQ(kept_query(&arena.scratch, key(0x10000100), entry_at(sky, 1)), a);
  EXPECT_EQ(kept_query(&arena.scratch, key(0x20000100), entry_at(sky, 1)), b);
  EXPECT_EQ(proximity_cache_nodes_in_use(), 2u);
}

TEST_F(motion_support, clearing_twice_releases_each_result_once) {
  // A result held outside the cache: a second release of a cached one would
  // take the count below it.
  local_collision_result* held = motion_query_sphere(sky, 1, nullptr);
  kept_query(&arena.scratch, key(0x1000), entry_at(sky, 1));
  kept_query(&arena.scratch, key(0x2000), entry_at(sky, 1));
  EXPECT_EQ(motion_query_results_live(), live + 3);
  proximity_cache_clear(&arena.scratch);
  proximity_cache_clear(&arena.scratch);
  EXPECT_EQ(motion_query_results_live(), live + 1);
  EXPECT_EQ(proximity_cache_nodes_in_use(), 0u);
  motion_release_result(held);
}

TEST_F(motion_support, past_the_node_pool_a_result_is_handed_over_uncached) {
  debug_capture capture;
  const uint32_t room = proximity_cache_block_nodes * proximity_cache_max_blocks;
  for (uint32_t i = 0; i < room; ++i) kept_query(&arena.scratch, key(0x100000 + i * 16), entry_at(sky, 1));
  EXPECT_FALSE(capture.contains("Out of pool memory limit"));
  bool kept = true;
  local_collision_result* extra = proximity_cache_query(&arena.scratch, key(0x900000), entry_at(sky, 1), &kept);
  ASSERT_NE(extra, nullptr);
  EXPECT_FALSE(kept) << "the caller owns it";
  EXPECT_TRUE(capture.contains("Out of pool memory limit"));
  EXPECT_EQ(proximity_cache_nodes_in_use(), room);
  // Asked again, it is a new query: nothing of the first was kept.
  local_collision_result* again = proximity_cache_query(&arena.scratch, key(0x900000), entry_at(sky, 1), &kept);
  EXPECT_NE(again, extra);
  EXPECT_FALSE(kept);
  proximity_cache_clear(&arena.scratch);
  EXPECT_EQ(motion_query_results_live(), live + 2) << "the clear gives back only what the cache kept";
  motion_release_result(extra);
  motion_release_result(again);

  // The sweep step hands such a result to its entry, which gives it back once.
  for (uint32_t i = 0; i < room; ++i) kept_query(&arena.scratch, key(0x100000 + i * 16), entry_at(sky, 1));
  solid mover;
  give_hull(mover);
  trajectory_record r{};
  r.entity = &mover;
  r.capsule_driven = 1;
  r.start_transform.set_identity();
  r.start_transform.m[3][1] = sky.y;
  r.end_transform = r.start_transform;
  r.start_capsule = motion_capsule{{0, 0, 0}, {0, 1, 0}, 0.5f};
  r.end_capsule = r.start_capsule;
  trajectory_group g{};
  g.first = &r;
  sweep_entry_map entries;
  sweep_prepare_groups(&g, arena.scratch, entries);
  ASSERT_EQ(entries.count(&r), 1u);
  sweep_entry& entry = *entries.at(&r);
  ASSERT_NE(entry.uncached, nullptr);
  EXPECT_EQ(motion_query_results_live(), live + room + 1);
  proximity_cache_clear(&arena.scratch);
  EXPECT_EQ(motion_query_results_live(), live + 1) << "the entry still holds its result";
  sweep_entry_release(&arena.scratch, entry);
  sweep_entry_release(&arena.scratch, entry);
  EXPECT_EQ(motion_query_results_live(), live);
  EXPECT_EQ(entry.uncached, nullptr);
}

TEST_F(motion_support, candidates_are_the_other_solid_moving_records_then_the_cached_ones) {
  // On the roof of a building of the centre district: the query meets its
  // box, and near_b stands there filed in the grid.
  const city_building& house = city->building(city->centre_region(), 0);
  const vector3d roof(house.centre[0], house.centre[1] * 2.0f, house.centre[2]);
  solid me, near_a, far, ghost, no_collisions, flagged;
  for (solid* s : {&me, &near_a, &far, &no_collisions, &flagged}) give_hull(*s);
  actor* near_b = filed_actor(roof);
  no_collisions.flags &= ~entity_base::flag_collisions;
  flagged.flags2 |= 0x40000;
  std::vector<entity_base*> order = {&me, &near_a, &far, &ghost, &no_collisions, &flagged, near_b};
  std::vector<trajectory_record> records(order.size());
  for (size_t i = 0; i < order.size(); ++i) {
    records[i] = trajectory_record{};
    records[i].entity = order[i];
    records[i].centre = vector3d(roof.x + 1, roof.y, roof.z);
    records[i].radius = 1.0f;
    records[i].parent = key(static_cast<uint32_t>(0x100 * (i + 1)));
    records[i].next = i + 1 < order.size() ? &records[i + 1] : nullptr;
  }
  records[2].centre = vector3d(roof.x + 50, roof.y, roof.z);  // far
  trajectory_group g{};
  g.first = records.data();

  local_collision_result* uncached = nullptr;
  motion_candidate* list = gather_motion_candidates(entry_at(roof, 0.5f), g, &me, arena.scratch, &uncached);
  EXPECT_EQ(uncached, nullptr) << "the cache keeps its result";
  bool kept = false;
  motion_candidate* cached =
      motion_result_candidates(proximity_cache_query(&arena.scratch, &me, entry_at(roof, 0.5f), &kept));
  // The cache names near_b too, and the building's box.
  ASSERT_TRUE(names(cached, near_b, local_collision_primitive::kind_entity));
  ASSERT_TRUE(names_static(cached));
  ASSERT_NE(list, nullptr);
  EXPECT_EQ(list->object, &near_a);
  EXPECT_EQ(list->kind, local_collision_primitive::kind_entity);
  EXPECT_EQ(list->trajectory, &records[1]);
  EXPECT_EQ(list->clone, key(0x200));
  EXPECT_EQ(list->next, cached) << "the other moving records are not candidates";
  EXPECT_EQ(times_named(list, near_b), 1) << "near_b is taken from the cache";

  // Nothing moving nearby: the cached list alone.
  trajectory_group alone{};
  alone.first = &records[0];
  records[0].next = nullptr;
  EXPECT_EQ(gather_motion_candidates(entry_at(roof, 0.5f), alone, &me, arena.scratch, &uncached), cached);
}

matrix4x4 at(float x, float y, float z) {
  matrix4x4 m;
  m.set_identity();
  m.m[3][0] = x;
  m.m[3][1] = y;
  m.m[3][2] = z;
  return m;
}

TEST_F(motion_support, the_sweep_step_builds_world_capsules_and_resolves_every_record) {
  // In the open sky: nothing blocks the turn.
  const float y = sky.y;
  solid mover;
  give_hull(mover);
  trajectory_record driven{}, plain{};
  driven.entity = &mover;
  driven.capsule_driven = 1;
  driven.step = 1.0f / 30.0f;
  driven.start_transform = at(10, y, 0);
  driven.start_transform.m[0][3] = 5.0f;  // a stray w column is cleared
  // The end turned a quarter about y (x axis to -z) and moved by (2, 0, 0).
  driven.end_transform = at(12, y, 0);
  driven.end_transform.m[0][0] = 0;
  driven.end_transform.m[0][2] = -1;
  driven.end_transform.m[2][0] = 1;
  driven.end_transform.m[2][2] = 0;
  driven.start_capsule = motion_capsule{{0, 0, 0}, {1, 0, 0}, 0.5f};
  driven.end_capsule = driven.start_capsule;
  driven.next = &plain;
  trajectory_group g{};
  g.first = &driven;

  const uint32_t misses = proximity_cache_misses();
  sweep_entry_map entries;
  sweep_prepare_groups(&g, arena.scratch, entries);
  ASSERT_EQ(entries.size(), 2u);
  EXPECT_EQ(driven.capsule, &driven.own_capsule) << "its turn was taken";
  EXPECT_EQ(plain.capsule, nullptr);
  const sweep_entry& e = *entries.at(&driven);
  EXPECT_FLOAT_EQ(driven.start_transform.m[0][3], 0.0f);
  EXPECT_FLOAT_EQ(e.start.a.x, 10.0f);
  EXPECT_FLOAT_EQ(e.start.b.x, 11.0f);
  // The end segment moved back to start where the start segment does.
  EXPECT_FLOAT_EQ(e.end.a.x, 10.0f);
  EXPECT_FLOAT_EQ(e.end.a.z, 0.0f);
  EXPECT_FLOAT_EQ(e.end.b.x, 10.0f);
  EXPECT_FLOAT_EQ(e.end.b.z, -1.0f);
  // Radii back as they were; the candidates were gathered 0.02 wider: the
  // sphere the cache keeps holds the wider sweep and the query's extra
  // reach, and no more.
  EXPECT_FLOAT_EQ(e.start.radius, 0.5f);
  EXPECT_FLOAT_EQ(e.end.radius, 0.5f);
  EXPECT_EQ(proximity_cache_misses(), misses + 1) << "one query, for the driven record";
  sweep_entry wide{};
  wide.start = motion_capsule{{10, y, 0}, {11, y, 0}, 0.52f};
  wide.end = motion_capsule{{12, y, 0}, {12, y, -1}, 0.52f};
  const uint32_t hits = proximity_cache_hits();
  kept_query(&arena.scratch, &mover, wide);
  EXPECT_EQ(proximity_cache_hits(), hits + 1);
  wide.start.radius = wide.end.radius = 0.52f + proximity_cache_reach;
  kept_query(&arena.scratch, &mover, wide);
  EXPECT_EQ(proximity_cache_hits(), hits + 2);
  wide.start.radius = wide.end.radius = 0.54f + proximity_cache_reach;
  kept_query(&arena.scratch, &mover, wide);
  EXPECT_EQ(proximity_cache_misses(), misses + 2);
  // A record that is not capsule-driven is swept without candidates.
  EXPECT_EQ(entries.at(&plain)->candidates, nullptr);
  EXPECT_EQ(moved_entity_lock()->count, 0u);
}

TEST_F(motion_support, apply_places_a_plain_entity_and_marks_it_moved) {
  actor* e = actors->add({0, 0, 0});
  trajectory_record r{};
  r.entity = e;
  r.result_transform = at(3, 4, 5);
  r.own_capsule = motion_capsule{{0, 0, 0}, {0, 1, 0}, 0.3f};
  motion_record_apply(&r, 0.05f);
  // The previous-frame record, where the next frame's trajectory starts.
  const actor_collision_placement* kept = trajectory_previous_record(e, nullptr);
  ASSERT_NE(kept, nullptr);
  EXPECT_FLOAT_EQ(kept->radius, 0.3f);
  EXPECT_FLOAT_EQ(kept->end_b.y, 1.0f);
  EXPECT_FLOAT_EQ(kept->po.m[3][0], 3.0f);
  vector3d p;
  e->get_abs_position(p);
  EXPECT_FLOAT_EQ(p.x, 3.0f);
  EXPECT_FLOAT_EQ(p.z, 5.0f);
  EXPECT_NE(e->flags2 & entity_base::flags2_queued_moved, 0u);
  EXPECT_EQ(w.velocity_sets, 0);  // no physical interface
}

TEST_F(motion_support, apply_of_a_corrected_capsule_keeps_the_capsule_where_resolution_put_it) {
  actor* e = actors->add({0, 0, 0});
  auto& geometry = *static_cast<collision_capsule*>(e->get_colgeom());
  motion_capsule resolved{{0.5f, 0, 0}, {0.5f, 2, 0}, 0.4f};
  trajectory_record r{};
  r.entity = e;
  r.capsule_driven = 1;
  r.corrected = 1;
  r.capsule = &resolved;
  r.end_transform = at(10, 0, 0);
  r.end_capsule = motion_capsule{{1, 0, 0}, {1, 2, 0}, 0.4f};
  r.result_transform = at(99, 99, 99);
  motion_record_apply(&r, 0.05f);
  const actor_collision_placement* kept = trajectory_previous_record(e, nullptr);
  ASSERT_NE(kept, nullptr);
  // (10 + 1) - 0.5 along x; the rest from the end capsule's first point.
  EXPECT_FLOAT_EQ(kept->po.m[3][0], 10.5f);
  EXPECT_FLOAT_EQ(kept->po.m[3][1], 0.0f);
  EXPECT_FLOAT_EQ(kept->end_a.x, 0.5f) << "the resolved capsule is the one recorded";
  EXPECT_EQ(r.corrected, 0);
  EXPECT_FLOAT_EQ(geometry.end_a.x, 0.5f);
  EXPECT_FLOAT_EQ(geometry.end_b.y, 2.0f);
  EXPECT_FLOAT_EQ(geometry.radius, 0.4f);
}

TEST_F(motion_support, apply_with_a_physical_interface) {
  struct row {
    const char* name;
    uint32_t physical_flags, flags, flags2;
    float global;
    float want_moved_dt;  // -1: placed instead
    bool want_velocity;
  };
  const row rows[] = {
      {"driven body: moved over dt times the time factor", 0x1, 0, 0, 0.5f, 0.025f, false},
      {"driven body: the factor is at least 0.01", 0x1, 0, 0, 0.0f, 0.0005f, false},
      {"placed, velocity kept", 0, 0x40, 0, 1, -1, true},
      {"placed, animation-driven: no velocity", 0, 0x40, entity_base::flags2_animation_driven, 1, -1, false},
      {"placed, animation-driven but flag 0x800", 0x800, 0x40, entity_base::flags2_animation_driven, 1, -1, true},
      {"placed, bit 6 clear: no velocity", 0, 0, 0, 1, -1, false},
  };
  for (const row& c : rows) {
    SCOPED_TRACE(c.name);
    entity_base e;
    e.interfaces = new entity_interface_table();
    e.interfaces->mask |= 1u << 1;  // a physical interface
    e.flags |= c.flags;
    e.flags2 |= c.flags2;
    w.physical_flags = c.physical_flags;
    w.global_factor = c.global;
    w.moved_dt = -1;
    w.velocity_sets = 0;
    motion_contact contacts[2] = {{&contacts[1], 1, 2, 3}, {nullptr, 4, 5, 6}};
    trajectory_record r{};
    r.entity = &e;
    r.result_transform = at(1, 2, 3);
    r.velocity = vector3d(7, 8, 9);
    r.contacts = contacts;
    release_contacts_and_apply(&r, 0.05f);
    EXPECT_EQ(r.contacts, nullptr) << "the record keeps no contacts";
    EXPECT_FLOAT_EQ(w.moved_dt, c.want_moved_dt);
    if (c.want_moved_dt > 0) {
      EXPECT_FLOAT_EQ(r.velocity.y, 2.0f);  // written by the body's move
      EXPECT_EQ(w.velocity_sets, 0);
    } else {
      ASSERT_EQ(w.velocity_sets, 1);
      EXPECT_FLOAT_EQ(w.velocity_set.x, c.want_velocity ? 7.0f : 0.0f);
    }
    e.interfaces->mask = 0;
  }
}

TEST_F(motion_support, a_conglomerate_member_only_takes_its_pending_transform) {
  // The stand-ins' dynamic clone, its source's capsule member given the
  // first slot of a one-colour table.
  dynamic_conglomerate_clone* clone = ents->clone;
  entity_base* member = ents->source_capsule;
  uint32_t colours[1] = {0xFFFFFFFFu};
  clone->member_colors.count = 1;
  clone->member_colors.data = colours;
  member->member_slot = 0;
  const matrix4x4 before = *member->world_po;
  trajectory_record r{};
  r.entity = member;
  r.member_owner = clone->handle;
  r.result_transform = at(1, 1, 1);
  r.own_capsule = motion_capsule{{0, 0, 0}, {0, 2, 0}, 0.5f};
  motion_record_apply(&r, 0.05f);
  const actor_collision_placement* kept = trajectory_previous_record(member, clone);
  ASSERT_NE(kept, nullptr) << "the record lies in the clone's table";
  EXPECT_FLOAT_EQ(kept->po.m[3][0], 1.0f);
  EXPECT_FLOAT_EQ(kept->radius, 0.5f);
  EXPECT_FLOAT_EQ(member->world_po->m[3][0], before.m[3][0]) << "the member itself is not placed";
  EXPECT_EQ(member->flags2 & entity_base::flags2_queued_moved, 0u);
  // The stand-ins are taken apart without their destructors.
  delete clone->member_placements[0];
  delete[] clone->member_placements;
  clone->member_placements = nullptr;
  clone->member_colors.count = 0;
  clone->member_colors.data = nullptr;
}

// A scratch that counts what is taken from it.
struct counting_scratch {
  query_scratch scratch;
  scratch_arena* arena;
  uint32_t takes = 0;
};
void* counted_take(query_scratch* self, uint32_t bytes) {
  auto* c = reinterpret_cast<counting_scratch*>(self);
  ++c->takes;
  return c->arena->scratch.take(&c->arena->scratch, bytes);
}

TEST_F(motion_support, the_filtered_sweep_step_gathers_only_for_records_that_need_it) {
  counting_scratch counted{{counted_take, nullptr}, &arena};
  sweep_entry_map entries;
  sweep_prepare_groups_filtered(nullptr, counted.scratch, entries);
  trajectory_group empty{};
  empty.step = -1.0f;
  sweep_prepare_groups_filtered(&empty, counted.scratch, entries);
  EXPECT_EQ(counted.takes, 0u) << "no records, no scratch";
  EXPECT_TRUE(entries.empty());
  EXPECT_FLOAT_EQ(empty.step, -1.0f) << "no records, no first-contact search";

  // Over the centre district's street, clear of the stand-ins: a and c
  // move as capsules, b is an actor filed in the grid between them whose
  // record is not capsule-driven, so it needs no sweep of its own.
  const vector3d base = query_test::stand_ins::street_spot(*city, 0, 0);
  solid a, c;
  give_hull(a);
  give_hull(c);
  actor* b = filed_actor(vector3d(base.x + 1, base.y, base.z));
  trajectory_record ra{}, rb{}, rc{};
  trajectory_record* order[] = {&ra, &rb, &rc};
  entity_base* owners[] = {&a, b, &c};
  for (int i = 0; i < 3; ++i) {
    trajectory_record& r = *order[i];
    r.entity = owners[i];
    r.capsule_driven = i != 1;
    r.step = 1.0f / 30.0f;
    r.start_transform = at(base.x + static_cast<float>(i), base.y, base.z);
    r.end_transform = r.start_transform;
    r.start_capsule = motion_capsule{{0, 0, 0}, {0, 1, 0}, 0.5f};
    r.end_capsule = r.start_capsule;
    r.centre = vector3d(base.x + static_cast<float>(i), base.y + 0.5f, base.z);
    r.radius = 1.0f;
  }
  // Two groups: {a, b} and {c}.
  ra.next = &rb;
  trajectory_group g1{}, g2{};
  g1.first = &ra;
  g1.next = &g2;
  g2.first = &rc;
  for (trajectory_group* g : {&g1, &g2}) {
    g->step = -1.0f;
    g->remaining = 1.0f / 30.0f;
  }

  const uint32_t misses = proximity_cache_misses();
  sweep_prepare_groups_filtered(&g1, counted.scratch, entries);
  ASSERT_EQ(entries.size(), 3u) << "every record has its entry";
  EXPECT_EQ(proximity_cache_misses(), misses + 2) << "b asked nothing of the cache";
  EXPECT_EQ(entries.at(&rb)->candidates, nullptr);
  // Each group resolved: its capsules' turns settled, its first contact
  // searched within its remaining time.
  EXPECT_NE(ra.capsule, nullptr);
  EXPECT_NE(rc.capsule, nullptr);
  EXPECT_EQ(rb.capsule, nullptr);
  for (trajectory_group* g : {&g1, &g2}) {
    EXPECT_GE(g->step, 0.0f);
    EXPECT_LE(g->step, g->remaining);
  }
  // a's candidates: b as a moving record gives way to the cache's node of
  // b, which is bound to b's record, in a's group; c's group does not hold
  // b's record, so c's node of b stays unbound.
  motion_candidate* of_a = entries.at(&ra)->candidates;
  EXPECT_EQ(times_named(of_a, b), 1);
  for (motion_candidate* n = of_a; n != nullptr; n = n->next)
    if (n->object == b) {
      EXPECT_EQ(n->trajectory, &rb);
    }
  motion_candidate* of_c = entries.at(&rc)->candidates;
  ASSERT_TRUE(names(of_c, b, local_collision_primitive::kind_entity));
  for (motion_candidate* n = of_c; n != nullptr; n = n->next)
    if (n->object == b) {
      EXPECT_EQ(n->trajectory, nullptr);
    }
}

}  // namespace

namespace {

// The objects and kinds of a candidate list, in its order.
std::vector<std::pair<const void*, uint8_t>> listed(motion_candidate* list) {
  std::vector<std::pair<const void*, uint8_t>> out;
  for (; list != nullptr; list = list->next) out.emplace_back(list->object, list->kind);
  return out;
}

TEST_F(motion_support, the_filtered_step_finds_the_moving_candidates_the_group_walk_finds) {
  // A row of capsules in the sky with spheres of different sizes, spaced so
  // that neighbours touch, just touch or just miss, along x, along z and
  // scattered over both; then along x with one record's sphere not a
  // number, which touches every sweep. The filtered step's sorted search must hand each sweep the same
  // records in the same order as walking the group.
  constexpr int count = 60;
  struct layout {
    bool along_z, scattered, with_nan;
  };
  for (const layout l : {layout{false, false, false}, layout{true, false, false}, layout{true, true, false},
                         layout{false, false, true}}) {
    const bool with_nan = l.with_nan;
    SCOPED_TRACE(with_nan        ? "a sphere that is not a number"
                 : l.scattered ? "scattered over both axes"
                 : l.along_z   ? "along z"
                               : "along x");
    std::vector<solid> solids(count);
    std::vector<trajectory_record> records(count);
    for (int i = 0; i < count; ++i) {
      give_hull(solids[static_cast<size_t>(i)]);
      trajectory_record& r = records[static_cast<size_t>(i)];
      r = trajectory_record{};
      r.entity = &solids[static_cast<size_t>(i)];
      r.capsule_driven = 1;
      r.step = 1.0f / 30.0f;
      // Out of order along the row, in three rows.
      const float row = 0.21f * static_cast<float>((i * 17) % count) - 7.0f;
      const float side = l.scattered ? 0.17f * static_cast<float>((i * 29) % count) - 5.0f
                                     : 0.5f * static_cast<float>(i % 3);
      const float x = sky.x + (l.along_z ? side : row);
      const float z = sky.z + (l.along_z ? row : side);
      r.start_transform = at(x, sky.y, z);
      r.end_transform = at(x + 0.1f, sky.y, z);
      r.start_capsule = motion_capsule{{0, 0, 0}, {0, 1, 0}, 0.3f};
      r.end_capsule = r.start_capsule;
      r.centre = vector3d(x + 0.05f, sky.y + 0.5f, z);
      r.radius = i % 7 == 0 ? 2.5f : 0.9f + 0.01f * static_cast<float>(i % 5);
      r.next = i + 1 < count ? &records[static_cast<size_t>(i + 1)] : nullptr;
    }
    if (with_nan) records[13].centre.y = std::nanf("");
    trajectory_group g{};
    g.first = records.data();
    g.remaining = 1.0f / 30.0f;

    sweep_entry_map walked, filtered;
    sweep_prepare_groups(&g, arena.scratch, walked);
    std::vector<std::vector<std::pair<const void*, uint8_t>>> expected;
    for (const trajectory_record& r : records) expected.push_back(listed(walked.at(&r)->candidates));
    g.step = 0.0f;
    sweep_prepare_groups_filtered(&g, arena.scratch, filtered);
    size_t moving = 0;
    for (int i = 0; i < count; ++i) {
      const trajectory_record* r = &records[static_cast<size_t>(i)];
      EXPECT_EQ(listed(filtered.at(r)->candidates), expected[static_cast<size_t>(i)]) << "record " << i;
      moving += expected[static_cast<size_t>(i)].size();
    }
    // Some records meet, many do not (with the NaN, every sweep meets it).
    EXPECT_GT(moving, static_cast<size_t>(with_nan ? 2 * (count - 1) : count));
    EXPECT_LT(moving, static_cast<size_t>(count * (count - 1) / 2));
    proximity_cache_clear(&arena.scratch);
  }
}

}  // namespace
