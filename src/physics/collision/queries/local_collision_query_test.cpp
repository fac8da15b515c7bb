#include "physics/collision/queries/local_collision_query.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <map>
#include <thread>
#include <vector>

#include "entity/searches/entity_query.h"
#include "physics/collision/entities/collision_pools.h"
#include "physics/collision/queries/query_test_support.h"
#include "physics/collision/static_world/region_lists.h"
#include "physics/collision/static_world/static_world_test_support.h"
#include "physics/collision/subdivision/subdivision_methods.h"
#include "physics/collision/subdivision/subdivision_walk.h"
#include "physics/sweep/trajectory_support.h"

namespace {

using namespace query_test;

const accept_entities g_entities;
const accept_statics g_statics;

std::vector<void*> objects_of(const local_collision_primitive* head) {
  std::vector<void*> out;
  for (const local_collision_primitive* p = head; p != nullptr; p = p->next) out.push_back(p->object);
  return out;
}

size_t count_of(const local_collision_primitive* head, const void* object) {
  const std::vector<void*> all = objects_of(head);
  return static_cast<size_t>(std::count(all.begin(), all.end(), object));
}

const local_collision_primitive* find(const local_collision_primitive* head, const void* object) {
  for (const local_collision_primitive* p = head; p != nullptr; p = p->next)
    if (p->object == object) return p;
  return nullptr;
}

// A primitive of the test's own list.
local_collision_primitive* prim(primitive_list_t& pool, void* object, uint8_t kind,
                                local_collision_primitive* next = nullptr) {
  local_collision_primitive* p = pool.take();
  p->object = object;
  p->kind = kind;
  p->next = next;
  return p;
}

vector3d above(const vector3d& p, float dy) { return vector3d(p.x, p.y + dy, p.z); }
vector3d pos(const entity_base* e) {
  return vector3d(e->world_po->m[3][0], e->world_po->m[3][1], e->world_po->m[3][2]);
}

// ---- the pool ----

TEST(PrimitivePool, InlineFirstThenOneHeapBlockWhichReleaseFrees) {
  primitive_list_t pool;
  std::vector<local_collision_primitive*> taken;
  for (int i = 0; i < 256; ++i) taken.push_back(pool.take());
  EXPECT_EQ(pool.inline_used(), 256u);
  EXPECT_EQ(pool.block_count(), 0u);  // 256 candidates touch no heap
  for (int i = 0; i < 44; ++i) taken.push_back(pool.take());
  EXPECT_EQ(pool.block_count(), 1u);
  EXPECT_EQ(pool.live_count(), 44u);
  for (local_collision_primitive* p : taken) ASSERT_NE(p, nullptr);
  std::sort(taken.begin(), taken.end());
  EXPECT_EQ(std::adjacent_find(taken.begin(), taken.end()), taken.end());  // all distinct

  // One list of them all, released: every block freed, the pool empty.
  local_collision_primitive* head = nullptr;
  for (local_collision_primitive* p : taken) {
    p->next = head;
    head = p;
  }
  local_collision_release(pool, &head);
  EXPECT_EQ(head, nullptr);
  EXPECT_EQ(pool.block_count(), 0u);
  EXPECT_EQ(pool.inline_used(), 0u);
  EXPECT_EQ(pool.live_count(), 0u);
}

TEST(PrimitivePool, ReleasingPrimitivesGivesBackTheLastInlineOneAndEveryBlockOne) {
  primitive_list_t pool;
  local_collision_primitive* first = pool.take();
  local_collision_primitive* second = pool.take();
  // An earlier inline primitive stays taken.
  local_collision_primitive* head = first;
  first->next = nullptr;
  local_collision_release_primitives(pool, &head);
  EXPECT_EQ(head, nullptr);
  EXPECT_EQ(pool.inline_used(), 2u);
  // The last one handed out goes back, and is handed out again.
  head = second;
  second->next = nullptr;
  local_collision_release_primitives(pool, &head);
  EXPECT_EQ(pool.inline_used(), 1u);
  EXPECT_EQ(pool.take(), second);

  while (pool.inline_used() < primitive_list_t::inline_capacity) pool.take();
  local_collision_primitive* a = pool.take();
  local_collision_primitive* b = pool.take();
  EXPECT_EQ(pool.live_count(), 2u);
  a->next = b;
  b->next = nullptr;
  head = a;
  local_collision_release_primitives(pool, &head);
  EXPECT_EQ(pool.live_count(), 0u);
  EXPECT_EQ(pool.block_count(), 1u);  // blocks stay until the pool is emptied
  const local_collision_primitive* again = pool.take();
  EXPECT_TRUE(again == a || again == b);
  EXPECT_EQ(pool.block_count(), 1u);
}

TEST(PrimitivePool, PrimitivesComeCleared) {
  primitive_list_t pool;
  local_collision_primitive* p = pool.take();
  p->object = p;
  p->trajectory = p;
  p->kind = 1;
  local_collision_primitive* head = p;
  p->next = nullptr;
  local_collision_release_primitives(pool, &head);
  local_collision_primitive* q = pool.take();
  ASSERT_EQ(q, p);
  EXPECT_EQ(q->object, nullptr);
  EXPECT_EQ(q->trajectory, nullptr);
  EXPECT_EQ(q->kind, 0);
}

// ---- a walk that meets its leaves twice ----

// The one region of a row of leaves is listed twice in the active table, so
// the gather's walk meets every leaf twice: each is gathered once, with a
// few leaves and with more than a walk keeps in mind before it stamps them,
// walk after walk (the remembered leaves carry no stamp of the walk).
TEST(LocalQueryLeaves, ALeafMetTwiceInOneWalkIsGatheredOnce) {
  for (const size_t leaves : {size_t{3}, size_t{20}}) {
    SCOPED_TRACE(leaves);
    std::vector<static_box_leaf_desc> row;
    for (size_t k = 0; k < leaves; ++k)
      row.push_back(static_world_test::box_leaf(vector3d(3.0f * k, -1, 0), vector3d(3.0f * k + 2, 0, 2)));
    static_world_test::loaded_world world(row);
    ASSERT_TRUE(world.ok());
    region_bounds_record* const own = region_bounds_table;
    region_bounds_record twice[2] = {own[0], own[0]};
    region_bounds_table = twice;
    region_bounds_count = 2;
    ASSERT_TRUE(active_region_take(1, twice[0].min, twice[0].max));
    for (int walk = 0; walk < 3; ++walk) {
      primitive_list_t pool;
      local_collision_primitive* head =
          local_collision_query_segment(pool, vector3d(-1, 1, 1), vector3d(3.0f * leaves, -0.5f, 1),
                                        local_collision::entfilter_reject_all(), &g_statics, fresh_query());
      EXPECT_EQ(objects_of(head).size(), leaves);
      for (size_t k = 0; k < leaves; ++k) EXPECT_EQ(count_of(head, world.leaf(0, k)), 1u) << k;
      local_collision_release(pool, &head);
    }
    active_region_release(1);
    region_bounds_table = own;
    region_bounds_count = 1;
  }
}

// ---- gathering on the test city ----

class LocalQuery : public query_fixture {};

TEST_F(LocalQuery, ASegmentGathersTheLeavesUnderItsBoxAndTheEntitiesOnIt) {
  const size_t r = city->centre_region();
  const city_building& b = city->building(r, 0);
  primitive_list_t pool;
  // Straight down through building 0 of the centre district.
  const vector3d top(b.centre[0], 200, b.centre[2]), bottom(b.centre[0], -10, b.centre[2]);
  local_collision_primitive* head =
      local_collision_query_segment(pool, top, bottom, &g_entities, &g_statics, fresh_query());
  EXPECT_EQ(count_of(head, city->leaf(r, 0)), 1u);
  EXPECT_EQ(count_of(head, city->leaf(r, 1)), 0u);  // its box does not reach the neighbour
  for (const local_collision_primitive* p = head; p != nullptr; p = p->next) {
    EXPECT_EQ(p->kind, p->object == city->leaf(r, 0) ? local_collision_primitive::kind_static_leaf
                                                     : local_collision_primitive::kind_entity);
    EXPECT_EQ(p->trajectory, nullptr);
  }

  local_collision_segment seg{};
  seg.start = top;
  seg.end = bottom;
  local_collision_hit hit{};
  float distance = 0;
  ASSERT_TRUE(local_collision_test_segment(head, seg, false, &distance, nullptr, &hit));
  const float roof = b.centre[1] + b.half_extents[1];
  EXPECT_NEAR(seg.hit_point.y, roof, 1e-3f);
  EXPECT_NEAR(distance, 200 - roof, 1e-3f);
  EXPECT_EQ(hit.distance, distance);
  EXPECT_EQ(hit.is_entity, 0);
  EXPECT_EQ(hit.object, city->leaf(r, 0));
  EXPECT_NEAR(seg.hit_normal.y, 1.0f, 1e-5f);
  EXPECT_EQ(seg.hit_object, nullptr);  // static hits leave it null
  local_collision_release(pool, &head);
}

TEST_F(LocalQuery, TheNearestHitWinsWhateverItsPlaceInTheList) {
  // The capsule actor above building 0: the segment meets it before the roof.
  const size_t r = city->centre_region();
  const city_building& b = city->building(r, 0);
  ents->move(ents->capsule_actor, vector3d(b.centre[0], 60, b.centre[2]));
  primitive_list_t pool;
  const vector3d top(b.centre[0], 200, b.centre[2]), bottom(b.centre[0], -10, b.centre[2]);
  local_collision_primitive* head =
      local_collision_query_segment(pool, top, bottom, &g_entities, &g_statics, fresh_query());
  ASSERT_NE(find(head, ents->capsule_actor), nullptr);
  ASSERT_NE(find(head, city->leaf(r, 0)), nullptr);

  // Both orders of the two candidates give the capsule top (60 + 2 + 0.5).
  for (int order = 0; order < 2; ++order) {
    primitive_list_t own;
    local_collision_primitive* a = own.take();
    local_collision_primitive* c = own.take();
    *a = *find(head, order == 0 ? static_cast<void*>(ents->capsule_actor) : city->leaf(r, 0));
    *c = *find(head, order == 0 ? city->leaf(r, 0) : static_cast<void*>(ents->capsule_actor));
    a->next = c;
    c->next = nullptr;
    local_collision_segment seg{};
    seg.start = top;
    seg.end = bottom;
    local_collision_hit hit{};
    ASSERT_TRUE(local_collision_test_segment(a, seg, false, nullptr, nullptr, &hit));
    EXPECT_NEAR(seg.hit_point.y, 62.5f, 1e-3f) << order;
    EXPECT_EQ(hit.is_entity, 1);
    EXPECT_EQ(hit.object, ents->capsule_actor);
    EXPECT_EQ(hit.clone, nullptr);
    EXPECT_EQ(seg.hit_object, ents->capsule_actor);
    // Without a hit record the segment's hit object stays null.
    local_collision_segment bare{};
    bare.start = top;
    bare.end = bottom;
    ASSERT_TRUE(local_collision_test_segment(a, bare, false));
    EXPECT_EQ(bare.hit_object, nullptr);
    EXPECT_EQ(bare.hit, 1);
  }
  local_collision_release(pool, &head);
}

TEST_F(LocalQuery, EachGeometryKindIsHitFromAbove) {
  struct row {
    actor* who;
    float top;  // the surface a downward segment meets first
  } rows[] = {{ents->capsule_actor, 102.5f}, {ents->mesh_actor, 101.0f}, {ents->hull_actor, 101.0f}};
  for (const row& w : rows) {
    const vector3d p = pos(w.who);
    primitive_list_t pool;
    local_collision_primitive* head = local_collision_query_segment(pool, above(p, 50), above(p, -50), &g_entities,
                                                                    &g_statics, fresh_query());
    local_collision_segment seg{};
    seg.start = above(p, 50);
    seg.end = above(p, -50);
    local_collision_hit hit{};
    ASSERT_TRUE(local_collision_test_segment(head, seg, false, nullptr, nullptr, &hit));
    EXPECT_EQ(hit.object, w.who);
    EXPECT_NEAR(seg.hit_point.y, w.top, 1e-3f);
    local_collision_release(pool, &head);
  }
}

TEST_F(LocalQuery, EntitiesInSeveralCellsAndMembersReachedTwiceAreGatheredOnce) {
  // The hull actor straddles a cell corner; a member is filed directly too.
  const float edge = std::floor(pos(ents->hull_actor).x / entity_grid::cell_size) * entity_grid::cell_size;
  ents->move(ents->hull_actor, vector3d(edge, stand_ins::height, edge));
  entity_grid_update(ents->member_capsule);
  vector3d lo, hi;
  ASSERT_TRUE(the_entity_grid().box_of(ents->hull_actor, lo, hi));
  ASSERT_LT(std::floor(lo.x / entity_grid::cell_size), std::floor(hi.x / entity_grid::cell_size));

  primitive_list_t pool;
  local_collision_primitive* head = local_collision_query_sphere(pool, vector3d(edge, stand_ins::height, edge), 200,
                                                                 &g_entities, nullptr, fresh_query());
  EXPECT_EQ(count_of(head, ents->hull_actor), 1u);
  EXPECT_EQ(count_of(head, ents->member_capsule), 1u);
  EXPECT_EQ(count_of(head, ents->member_hull), 1u);
  EXPECT_EQ(count_of(head, ents->source_capsule), 1u);
  EXPECT_EQ(count_of(head, ents->source_hull), 1u);
  // The conglomerate has no geometry: refused itself, its members taken.
  EXPECT_EQ(count_of(head, ents->congl), 0u);
  EXPECT_EQ(count_of(head, ents->clone), 0u);  // nor has the clone
  EXPECT_EQ(count_of(head, ents->source), 0u);
  EXPECT_EQ(find(head, ents->member_capsule)->clone, nullptr);
  EXPECT_EQ(find(head, ents->source_capsule)->clone, ents->clone);
  EXPECT_EQ(objects_of(head).size(), 7u);  // three actors, two members, two clone members
  local_collision_release(pool, &head);

  // A second query marks afresh.
  head = local_collision_query_sphere(pool, vector3d(edge, stand_ins::height, edge), 200, &g_entities, nullptr,
                                      fresh_query());
  EXPECT_EQ(objects_of(head).size(), 7u);
  local_collision_release(pool, &head);
}

TEST_F(LocalQuery, AConglomerateRefusedByTheFilterStillGivesItsAcceptedMembers) {
  only_entity only;
  only.wanted = ents->member_hull;
  primitive_list_t pool;
  local_collision_primitive* head =
      local_collision_query_sphere(pool, pos(ents->congl), 10, &only, nullptr, fresh_query());
  EXPECT_EQ(objects_of(head), std::vector<void*>{ents->member_hull});
  local_collision_release(pool, &head);
}

TEST_F(LocalQuery, CloneMembersAreTestedAtTheirTransformComposedWithTheClones) {
  // The clone is turned a quarter about y: the source's member at x = -2
  // stands at z = +2 from the clone, the one at x = +2 at z = -2.
  const vector3d p = ents->clone_position;
  struct row {
    vector3d at;
    entity_base* member;
  } rows[] = {{vector3d(p.x, p.y, p.z + 2), ents->source_capsule},
              {vector3d(p.x, p.y, p.z - 2), ents->source_hull},
              {vector3d(p.x - 2, p.y, p.z), nullptr},
              {vector3d(p.x + 2, p.y, p.z), nullptr}};
  for (const row& w : rows) {
    primitive_list_t pool;
    local_collision_primitive* head = local_collision_query_segment(pool, above(w.at, 20), above(w.at, -20),
                                                                    &g_entities, nullptr, fresh_query());
    local_collision_segment seg{};
    seg.start = above(w.at, 20);
    seg.end = above(w.at, -20);
    local_collision_hit hit{};
    const bool touched = local_collision_test_segment(head, seg, false, nullptr, nullptr, &hit);
    EXPECT_EQ(touched, w.member != nullptr);
    if (touched) {
      EXPECT_EQ(hit.object, w.member);
      EXPECT_EQ(hit.clone, ents->clone);
      EXPECT_EQ(seg.hit_object, ents->clone);  // the owner of what was hit
    }
    local_collision_release(pool, &head);
  }
  matrix4x4 m;
  local_collision_primitive member{};
  member.object = ents->source_capsule;
  member.clone = ents->clone;
  local_collision_primitive_transform(member, m);
  EXPECT_NEAR(m.m[3][0], p.x, 1e-5f);
  EXPECT_NEAR(m.m[3][2], p.z + 2, 1e-5f);
  EXPECT_NEAR(m.m[0][2], -1.0f, 1e-6f);  // the member's x axis turned with the clone
}

TEST_F(LocalQuery, TwoClonesOfOneSourceEachGiveTheSourcesMembers) {
  // A second clone of the same source, 10 along x, unturned.
  dynamic_conglomerate_clone* second = make_in_place<dynamic_conglomerate_clone>();
  const vector3d p(ents->clone_position.x + 10, ents->clone_position.y, ents->clone_position.z);
  matrix4x4 at = translation(p);
  second->world_po = second->local_po = &at;
  clone_record record{};
  record.source = ents->source->handle;
  record.users = 2;
  second->record = &record;
  std::vector<entity_base*> members = {ents->source_capsule, ents->source_hull};
  second->collidables = &members;
  entity_grid_update(second);

  primitive_list_t pool;
  local_collision_primitive* head =
      local_collision_query_sphere(pool, ents->clone_position, 20, &g_entities, nullptr, fresh_query());
  size_t through_first = 0, through_second = 0;
  for (const local_collision_primitive* q = head; q != nullptr; q = q->next) {
    through_first += q->clone == ents->clone ? 1 : 0;
    through_second += q->clone == second ? 1 : 0;
  }
  EXPECT_EQ(through_first, 2u);
  EXPECT_EQ(through_second, 2u);
  // The second clone's hull member (at x + 2 of it) stops a segment.
  local_collision_segment seg{};
  seg.start = vector3d(p.x + 2, p.y + 10, p.z);
  seg.end = vector3d(p.x + 2, p.y - 10, p.z);
  local_collision_hit hit{};
  ASSERT_TRUE(local_collision_test_segment(head, seg, false, nullptr, nullptr, &hit));
  EXPECT_EQ(hit.object, ents->source_hull);
  EXPECT_EQ(hit.clone, second);
  EXPECT_NEAR(seg.hit_point.y, p.y + 0.5f, 1e-3f);
  local_collision_release(pool, &head);
  entity_grid_remove(second);
  drop_in_place(second);
}

TEST_F(LocalQuery, ThreeHundredCandidatesFillTheInlineBufferAndOneBlock) {
  const vector3d c = stand_ins::street_spot(*city, 0, 0);
  std::vector<actor*> crowd;
  for (int i = 0; i < 293; ++i) {  // with the seven stand-in candidates: 300
    actor* a = ents->actor_at(vector3d(c.x + (i % 20) * 3.0f - 30, 150, c.z + (i / 20) * 3.0f - 20),
                              ents->capsule_geometry(0.5f));
    entity_grid_update(a);
    crowd.push_back(a);
  }
  primitive_list_t pool;
  local_collision_primitive* head = local_collision_query_sphere(pool, c, 200, &g_entities, nullptr, fresh_query());
  EXPECT_EQ(objects_of(head).size(), 300u);
  EXPECT_EQ(pool.inline_used(), 256u);
  EXPECT_EQ(pool.block_count(), 1u);
  EXPECT_EQ(pool.live_count(), 44u);
  local_collision_release(pool, &head);
  EXPECT_EQ(pool.block_count(), 0u);
  EXPECT_EQ(pool.inline_used(), 0u);
}

TEST_F(LocalQuery, ACrowdOnCellCornersIsGatheredOnceEachWhetherTheWalkOwnsItsSlotOrNot) {
  // Sixty actors, each straddling a corner of four cells, so the walk meets
  // every one four times: more than a walk remembers by itself, so the
  // later ones are kept once by their stamps.
  const vector3d c = stand_ins::street_spot(*city, 0, 0);
  const float cell = entity_grid::cell_size;
  std::vector<actor*> crowd;
  for (int i = 0; i < 60; ++i) {
    const float x = (std::floor(c.x / cell) + float(i % 8) - 4.0f) * cell;
    const float z = (std::floor(c.z / cell) + float(i / 8) - 4.0f) * cell;
    actor* a = ents->actor_at(vector3d(x, 150, z), ents->capsule_geometry(0.5f));
    entity_grid_update(a);
    crowd.push_back(a);
  }
  vector3d lo, hi;
  ASSERT_TRUE(the_entity_grid().box_of(crowd[0], lo, hi));
  ASSERT_LT(std::floor(lo.x / cell), std::floor(hi.x / cell));
  for (const bool caller_slot : {false, true}) {
    SCOPED_TRACE(caller_slot ? "a slot the caller holds" : "a slot of the walk's own");
    local_collision_query q = fresh_query();
    const uint32_t slot = caller_slot ? entity_query_buffer_acquire(false) : 0;
    if (caller_slot) q.entity_stamp_slot = static_cast<int32_t>(slot);
    primitive_list_t pool;
    local_collision_primitive* head = local_collision_query_sphere(pool, c, 200, &g_entities, nullptr, q);
    for (actor* a : crowd) EXPECT_EQ(count_of(head, a), 1u);
    EXPECT_EQ(objects_of(head).size(), crowd.size() + 7);  // and the seven stand-in candidates
    local_collision_release(pool, &head);
    if (caller_slot) entity_query_buffer_release(slot, false);
  }
}

TEST_F(LocalQuery, TheHalvesRunInTheOrderOfTheInFlightCounters) {
  // A segment down through the capsule actor placed above building 0.
  const size_t r = city->centre_region();
  const city_building& b = city->building(r, 0);
  ents->move(ents->capsule_actor, vector3d(b.centre[0], 60, b.centre[2]));
  const vector3d top(b.centre[0], 200, b.centre[2]), bottom(b.centre[0], -10, b.centre[2]);
  auto gather = [&] {
    primitive_list_t pool;
    local_collision_primitive* head =
        local_collision_query_segment(pool, top, bottom, &g_entities, &g_statics, fresh_query());
    std::vector<void*> out = objects_of(head);
    local_collision_release(pool, &head);
    return out;
  };
  // Nothing in flight: entity count (0) >= static count (0): the static half
  // first, so the entities lie at the head.
  ASSERT_TRUE(local_collision_static_half_first());
  const std::vector<void*> statics_first = gather();
  ASSERT_EQ(statics_first.size(), 2u);
  EXPECT_EQ(statics_first[0], ents->capsule_actor);
  EXPECT_EQ(statics_first[1], city->leaf(r, 0));

  // A static walk in flight elsewhere: the entity half first.
  const uint32_t users[6] = {1, 0, 0, 0, 0, 0}, none[6] = {};
  subdivision_slots_set_counts(users, none);
  EXPECT_FALSE(local_collision_static_half_first());
  const std::vector<void*> entities_first = gather();
  subdivision_slots_set_counts(none, none);
  ASSERT_EQ(entities_first.size(), 2u);
  EXPECT_EQ(entities_first[0], city->leaf(r, 0));
  EXPECT_EQ(entities_first[1], ents->capsule_actor);
}

TEST_F(LocalQuery, TheSharedRejectAllFiltersSkipTheirHalves) {
  // Three leaves and the stand-ins above the centre district.
  const vector3d c = stand_ins::street_spot(*city, 0, 0);
  const vector3d lo(c.x - 40, -5, c.z - 40), hi(c.x + 40, 110, c.z + 40);
  auto gather = [&](const local_collision::entfilter_base* e, const local_collision::static_colgeom_filter_base* st) {
    primitive_list_t pool;
    local_collision_primitive* head = local_collision_query_segment(pool, lo, hi, e, st, fresh_query());
    std::vector<void*> out = objects_of(head);
    local_collision_release(pool, &head);
    return out;
  };
  const std::vector<void*> both = gather(&g_entities, &g_statics);
  std::vector<void*> statics, entities;
  for (void* o : both) {
    bool is_leaf = false;
    for (size_t k = 0; k < city->layout.regions[city->centre_region()].buildings.size(); ++k)
      is_leaf = is_leaf || o == city->leaf(city->centre_region(), k);
    (is_leaf ? statics : entities).push_back(o);
  }
  ASSERT_FALSE(statics.empty());
  ASSERT_FALSE(entities.empty());
  // Reject-all entities: the leaves alone, in the order they have when the
  // entity half finds nothing.
  EXPECT_EQ(gather(local_collision::entfilter_reject_all(), &g_statics), statics);
  EXPECT_EQ(gather(&query_test::g_nothing, &g_statics), statics);
  EXPECT_EQ(gather(&g_entities, local_collision::static_filter_reject_all()), entities);
  EXPECT_TRUE(gather(local_collision::entfilter_reject_all(), local_collision::static_filter_reject_all()).empty());
  // Skipped halves take no slot.
  const uint32_t before = entity_query_slot_stamp(0) + entity_query_slot_stamp(1) + entity_query_slot_stamp(2) +
                          entity_query_slot_stamp(3) + entity_query_slot_stamp(4);
  gather(local_collision::entfilter_reject_all(), &g_statics);
  const uint32_t after = entity_query_slot_stamp(0) + entity_query_slot_stamp(1) + entity_query_slot_stamp(2) +
                         entity_query_slot_stamp(3) + entity_query_slot_stamp(4);
  EXPECT_EQ(before, after);
}

TEST_F(LocalQuery, SlotsHeldByTheCallerAreUsedAndKept) {
  const uint32_t entity_slot = entity_query_buffer_acquire(false);
  const uint32_t static_slot = subdivision_visit_begin(false);
  local_collision_query q = fresh_query();
  q.entity_stamp_slot = static_cast<int32_t>(entity_slot);
  q.static_traversal_slot = static_cast<int32_t>(static_slot);
  const uint32_t in_flight = entity_query_in_flight();
  const vector3d c = pos(ents->capsule_actor);
  primitive_list_t pool;
  local_collision_primitive* head = local_collision_query_sphere(pool, c, 5, &g_entities, &g_statics, q);
  EXPECT_EQ(count_of(head, ents->capsule_actor), 1u);
  EXPECT_EQ(entity_query_in_flight(), in_flight);
  // The same slots, the same stamps: a second query of the caller sees the
  // entity as visited already (the caller holds the slot across queries).
  local_collision_primitive* again = local_collision_query_sphere(pool, c, 5, &g_entities, &g_statics, q);
  EXPECT_EQ(count_of(again, ents->capsule_actor), 0u);
  entity_query_buffer_release(entity_slot, false);
  subdivision_visit_end(static_slot, false);
  local_collision_release(pool, &head);
}

TEST_F(LocalQuery, EntitiesWithoutCollisionsOrMarkedNotCollidableAreLeftOut) {
  primitive_list_t pool;
  const vector3d c = pos(ents->capsule_actor);
  ents->capsule_actor->flags &= ~entity_base::flag_collisions;
  local_collision_primitive* head = local_collision_query_sphere(pool, c, 5, &g_entities, nullptr, fresh_query());
  EXPECT_EQ(count_of(head, ents->capsule_actor), 0u);
  ents->capsule_actor->flags |= entity_base::flag_collisions;
  ents->capsule_actor->flags2 |= local_collision_not_collidable;
  head = local_collision_query_sphere(pool, c, 5, &g_entities, nullptr, fresh_query());
  EXPECT_EQ(count_of(head, ents->capsule_actor), 0u);
  ents->capsule_actor->flags2 &= ~local_collision_not_collidable;
  head = local_collision_query_sphere(pool, c, 5, &g_entities, nullptr, fresh_query());
  EXPECT_EQ(count_of(head, ents->capsule_actor), 1u);
  local_collision_release(pool, &head);
}

// ---- sphere tests ----

TEST_F(LocalQuery, SphereDepthsAreComparedAsEachKindGivesThem) {
  // A sphere of radius 2 whose centre lies 1 above building 0's roof, with
  // the capsule actor placed so the sphere reaches 1 into it too.
  const size_t r = city->centre_region();
  const city_building& b = city->building(r, 0);
  const float roof = b.centre[1] + b.half_extents[1];
  const vector3d centre(b.centre[0], roof + 1, b.centre[2]);
  // Capsule axis 2 away along x: its surface 1.5 away, the sphere 0.5 into it.
  ents->move(ents->capsule_actor, vector3d(centre.x + 2.0f, roof, centre.z));

  primitive_list_t pool;
  local_collision_primitive* head = local_collision_query_sphere(pool, centre, 2, &g_entities, &g_statics, fresh_query());
  struct row {
    const void* object;
    float depth;  // the convention of its kind
  } rows[] = {
      {city->leaf(r, 0), 1.0f - 2.0f},          // box leaf: distance - r
      {ents->capsule_actor, 1.5f - 2.0f},       // entity: n.(c - p) - r
  };
  for (const row& w : rows) {
    primitive_list_t one;
    local_collision_primitive* p = one.take();
    *p = *find(head, w.object);
    p->next = nullptr;
    vector3d point, normal;
    local_collision_hit hit{};
    ASSERT_TRUE(local_collision_test_sphere(p, centre, 2, point, normal, &hit));
    EXPECT_NEAR(hit.distance, w.depth, 1e-3f);
    EXPECT_EQ(hit.object, w.object);
  }
  // Together: the leaf's -1 is smaller than the entity's -0.5.
  vector3d point, normal;
  local_collision_hit hit{};
  ASSERT_TRUE(local_collision_test_sphere(head, centre, 2, point, normal, &hit));
  EXPECT_EQ(hit.object, city->leaf(r, 0));
  EXPECT_EQ(hit.is_entity, 0);

  // A capsule snapshot the sphere reaches 0.5 into gives reach - distance =
  // +0.5: positive where the others are negative, so it loses to the leaf.
  const float shape[7] = {0, 0, 0, 0, 2, 0, 0.5f};
  collision_capsule capsule(nullptr);
  capsule.set_shape(shape);
  matrix4x4 at = translation(vector3d(centre.x - 2.0f, roof - 1, centre.z));
  primitive2_list_t* snaps = capsule.create_snapshots(centre, 2, at, 0);
  ASSERT_NE(snaps, nullptr);
  primitive_list_t mixed;
  local_collision_primitive* s = prim(mixed, snaps->node, local_collision_primitive::kind_static_leaf);
  local_collision_primitive* leaf = prim(mixed, city->leaf(r, 0), local_collision_primitive::kind_static_leaf, s);
  local_collision_hit snap_hit{};
  ASSERT_TRUE(local_collision_test_sphere(s, centre, 2, point, normal, &snap_hit));
  EXPECT_NEAR(snap_hit.distance, 2.0f + 0.5f - 2.0f, 1e-3f);
  local_collision_hit both{};
  ASSERT_TRUE(local_collision_test_sphere(leaf, centre, 2, point, normal, &both));
  EXPECT_EQ(both.object, city->leaf(r, 0));
  primitive2_list_release(&snaps);
  EXPECT_EQ(snaps, nullptr);
  local_collision_release(pool, &head);
}

TEST_F(LocalQuery, EqualSphereDepthsKeepTheEarlierPrimitive) {
  // Two identical capsule actors at one place.
  const vector3d p = pos(ents->capsule_actor);
  actor* twin = ents->actor_at(p, ents->capsule_geometry(0.5f));
  entity_grid_update(twin);
  primitive_list_t pool;
  const vector3d centre(p.x + 1.5f, p.y + 1, p.z);
  local_collision_primitive* head = local_collision_query_sphere(pool, centre, 1.5f, &g_entities, nullptr, fresh_query());
  ASSERT_EQ(objects_of(head).size(), 2u);
  vector3d point, normal;
  local_collision_hit hit{};
  ASSERT_TRUE(local_collision_test_sphere(head, centre, 1.5f, point, normal, &hit));
  EXPECT_EQ(hit.object, head->object);  // the first of the list: gathered last
  EXPECT_NEAR(normal.x, 1.0f, 1e-4f);
  EXPECT_NEAR(point.x, p.x + 0.5f, 1e-4f);
  local_collision_release(pool, &head);
}

TEST_F(LocalQuery, ASphereMissingEverythingWritesNothing) {
  primitive_list_t pool;
  const vector3d centre = stand_ins::street_spot(*city, 0, 0);
  local_collision_primitive* head = local_collision_query_sphere(pool, centre, 1, &g_entities, &g_statics, fresh_query());
  vector3d point(7, 7, 7), normal(7, 7, 7);
  local_collision_hit hit{};
  hit.distance = 7;
  EXPECT_FALSE(local_collision_test_sphere(head, centre, 1, point, normal, &hit));
  EXPECT_EQ(point.x, 7);
  EXPECT_EQ(normal.y, 7);
  EXPECT_EQ(hit.distance, 7);
  local_collision_release(pool, &head);
}

// ---- any hit, capsule contacts ----

TEST_F(LocalQuery, AnyHitGivesTheLinkWordOfTheFirstTouchedPrimitive) {
  const vector3d p = pos(ents->hull_actor);
  primitive_list_t pool;
  const uint8_t entity = local_collision_primitive::kind_entity;
  local_collision_primitive* also = prim(pool, ents->hull_actor, entity);
  local_collision_primitive* touched = prim(pool, ents->hull_actor, entity, also);
  local_collision_primitive* miss = prim(pool, ents->mesh_actor, entity, touched);  // far off the segment
  local_collision_primitive* head = miss;
  local_collision_primitive** link = nullptr;
  ASSERT_TRUE(local_collision_test_segment_any(&head, above(p, 10), above(p, -10), &link));
  EXPECT_EQ(link, &miss->next);
  EXPECT_EQ(*link, touched);
  *link = (*link)->next;  // what callers do with it: unlink the touched one
  EXPECT_EQ(miss->next, also);

  ASSERT_FALSE(local_collision_test_segment_any(&head, above(p, 10), above(p, 5), &link));
  EXPECT_EQ(link, nullptr);

  // A static leaf counts by its box test.
  const size_t r = city->centre_region();
  const city_building& b = city->building(r, 1);
  local_collision_primitive* only = prim(pool, city->leaf(r, 1), local_collision_primitive::kind_static_leaf);
  EXPECT_TRUE(local_collision_test_segment_any(&only, vector3d(b.centre[0], 100, b.centre[2]),
                                               vector3d(b.centre[0], 0, b.centre[2]), &link));
  EXPECT_EQ(link, &only);
}

TEST_F(LocalQuery, CapsuleContactsListTheStaticOnesFirstThenEachEntitysInListOrder) {
  // An upright capsule beside building 0's roof edge and the hull actor
  // brought down next to it, and a mesh actor beside that.
  const size_t r = city->centre_region();
  const city_building& b = city->building(r, 0);
  const float roof = b.centre[1] + b.half_extents[1];
  const vector3d a(b.centre[0], roof + 0.2f, b.centre[2]), top(b.centre[0], roof + 3, b.centre[2]);
  ents->move(ents->hull_actor, vector3d(a.x + 1.3f, roof + 1.5f, a.z));
  ents->move(ents->mesh_actor, vector3d(a.x - 1.3f, roof + 1.5f, a.z));
  primitive_list_t pool;
  local_collision_primitive* head =
      local_collision_query_sphere(pool, vector3d(a.x, roof + 1.5f, a.z), 3, &g_entities, &g_statics, fresh_query());
  ASSERT_NE(find(head, city->leaf(r, 0)), nullptr);
  ASSERT_NE(find(head, ents->hull_actor), nullptr);
  ASSERT_NE(find(head, ents->mesh_actor), nullptr);

  closest_points_pair_t* contacts = local_collision_gather_capsule_contacts(head, a, top, 0.5f, 0.0f);
  ASSERT_NE(contacts, nullptr);
  // Read each record's primitive and check the order: static first, then
  // entities in the order of their primitives.
  std::vector<const local_collision_primitive*> order;
  for (closest_points_pair_t* c = contacts; c != nullptr; c = c->next)
    order.push_back(reinterpret_cast<const local_collision_primitive*>(static_cast<uintptr_t>(c->spare)));
  ASSERT_GE(order.size(), 3u);
  EXPECT_EQ(order[0]->kind, local_collision_primitive::kind_static_leaf);
  EXPECT_EQ(order[0]->object, city->leaf(r, 0));
  std::vector<const void*> entity_order;
  for (size_t i = 1; i < order.size(); ++i) {
    EXPECT_EQ(order[i]->kind, local_collision_primitive::kind_entity);
    if (entity_order.empty() || entity_order.back() != order[i]->object) entity_order.push_back(order[i]->object);
  }
  std::vector<const void*> list_order;
  for (const local_collision_primitive* p = head; p != nullptr; p = p->next)
    if (p->kind == local_collision_primitive::kind_entity &&
        std::find(entity_order.begin(), entity_order.end(), p->object) != entity_order.end())
      list_order.push_back(p->object);
  EXPECT_EQ(entity_order, list_order);
  EXPECT_EQ(entity_order.size(), 2u);
  closest_points_pair_free_list(contacts);
  local_collision_release(pool, &head);
}

// ---- sphere_collision_check ----

TEST_F(LocalQuery, SphereCollisionCheckGathersWithinTheCapButTestsTheCallersRadius) {
  const vector3d p = pos(ents->hull_actor);
  // 40 from the hull's centre: a radius-50 sphere overlaps it, but the
  // gather stops at 28.867514 and never sees it.
  const vector3d far_centre(p.x, p.y + 40, p.z);
  vector3d point, normal;
  entity_base* hit_entity = nullptr;
  void* hit_leaf = nullptr;
  EXPECT_FALSE(sphere_collision_check(far_centre, 50, &g_entities, nullptr, point, normal, &hit_entity, &hit_leaf));
  EXPECT_EQ(hit_entity, nullptr);
  // 20 away: gathered, and tested with the radius of 50 (depth 19 - 50).
  const vector3d near_centre(p.x, p.y + 20, p.z);
  ASSERT_TRUE(sphere_collision_check(near_centre, 50, &g_entities, nullptr, point, normal, &hit_entity, &hit_leaf));
  EXPECT_EQ(hit_entity, ents->hull_actor);
  EXPECT_EQ(hit_leaf, nullptr);
  EXPECT_NEAR(point.y, p.y + 1, 1e-3f);
  // A clone member's hit names the clone.
  const vector3d member(ents->clone_position.x, ents->clone_position.y + 3, ents->clone_position.z - 2);
  hit_entity = nullptr;
  ASSERT_TRUE(sphere_collision_check(member, 3, &g_entities, nullptr, point, normal, &hit_entity, nullptr));
  EXPECT_EQ(hit_entity, ents->clone);
  // A static hit names the leaf.
  const size_t r = city->centre_region();
  const city_building& b = city->building(r, 0);
  const vector3d roof(b.centre[0], b.centre[1] + b.half_extents[1] + 1, b.centre[2]);
  hit_entity = nullptr;
  ASSERT_TRUE(sphere_collision_check(roof, 2, nullptr, &g_statics, point, normal, &hit_entity, &hit_leaf));
  EXPECT_EQ(hit_leaf, city->leaf(r, 0));
  EXPECT_EQ(hit_entity, nullptr);
  EXPECT_EQ(entity_query_in_flight(), 0u);
}

// ---- trajectories ----

TEST_F(LocalQuery, WithATrajectoryAndATimeTheEntityIsTestedWhereItsTrajectoryPutsIt) {
  // The frame's record of the entity: it starts 10 along x and 5 down from
  // where it stands and rises one unit a second (not capsule-driven, so the
  // entity goes where the record's transform does).
  const vector3d p = pos(ents->capsule_actor);
  const vector3d moved_to(p.x + 10, p.y - 5, p.z);
  trajectory_record record{};
  record.entity = ents->capsule_actor;
  record.start_transform = translation(moved_to);
  record.velocity = vector3d(0, 1, 0);
  primitive_list_t pool;
  local_collision_primitive* moved = prim(pool, ents->capsule_actor, local_collision_primitive::kind_entity);
  local_collision_bind_trajectories(moved, &record);
  ASSERT_EQ(moved->trajectory, &record);
  local_collision_segment seg{};
  seg.start = vector3d(moved_to.x, moved_to.y + 20, moved_to.z);
  seg.end = vector3d(moved_to.x, moved_to.y - 20, moved_to.z);
  const float time = 3.0f;
  ASSERT_TRUE(local_collision_test_segment(moved, seg, false, nullptr, &time));
  EXPECT_NEAR(seg.hit_point.y, moved_to.y + 3 + 2.5f, 1e-3f);
  // No time: the world transform, which the segment misses.
  local_collision_segment still{};
  still.start = seg.start;
  still.end = seg.end;
  EXPECT_FALSE(local_collision_test_segment(moved, still, false));
}

// ---- several threads ----

// The halves' order follows the in-flight counters, so under load a list
// may hold the same candidates in another order: the set is compared, and
// the hit point to within rounding (a segment shortened by another
// candidate first meets the same surface a few ulps away).
struct query_result {
  bool hit;
  const void* object;
  float x, y, z;
  std::vector<void*> gathered;  // sorted
  bool operator==(const query_result& o) const {
    return hit == o.hit && object == o.object && std::fabs(x - o.x) < 1e-3f && std::fabs(y - o.y) < 1e-3f &&
           std::fabs(z - o.z) < 1e-3f && gathered == o.gathered;
  }
};

TEST_F(LocalQuery, QueriesOnSeveralThreadsGiveTheSingleThreadResults) {
  // Segments down through every building of the city and every stand-in,
  // and spheres round them.
  std::vector<std::pair<vector3d, vector3d>> segments;
  for (const city_region_layout& r : city->layout.regions)
    for (const city_building& b : r.buildings)
      segments.push_back({vector3d(b.centre[0] + 1, 200, b.centre[2] - 1), vector3d(b.centre[0], -5, b.centre[2])});
  for (entity_base* e : ents->in_grid()) segments.push_back({above(pos(e), 30), above(pos(e), -150)});
  segments.push_back({above(ents->clone_position, 10) , vector3d(ents->clone_position.x, 90, ents->clone_position.z - 2)});

  auto run = [&](size_t i) {
    query_result out{};
    primitive_list_t pool;
    const auto& s = segments[i % segments.size()];
    local_collision_primitive* head;
    if (i % 2 == 0) {
      head = local_collision_query_segment(pool, s.first, s.second, &g_entities, &g_statics, fresh_query());
      local_collision_segment seg{};
      seg.start = s.first;
      seg.end = s.second;
      local_collision_hit hit{};
      out.hit = local_collision_test_segment(head, seg, false, nullptr, nullptr, &hit);
      out.object = out.hit ? hit.object : nullptr;
      out.x = seg.hit_point.x;
      out.y = seg.hit_point.y;
      out.z = seg.hit_point.z;
    } else {
      head = local_collision_query_sphere(pool, s.second, 24, &g_entities, &g_statics, fresh_query());
      vector3d point(0, 0, 0), normal;
      local_collision_hit hit{};
      out.hit = local_collision_test_sphere(head, s.second, 24, point, normal, &hit);
      out.object = out.hit ? hit.object : nullptr;
      out.x = point.x;
      out.y = point.y;
      out.z = point.z;
    }
    out.gathered = objects_of(head);
    std::sort(out.gathered.begin(), out.gathered.end());
    local_collision_release(pool, &head);
    return out;
  };
  const size_t cases = segments.size() * 2;
  std::vector<query_result> expected;
  for (size_t i = 0; i < cases; ++i) expected.push_back(run(i));
  size_t hits = 0;
  for (const query_result& r : expected) hits += r.hit ? 1 : 0;
  ASSERT_GT(hits, cases / 2);

  constexpr int threads = 8;  // more than the five entity slots and six static ones
  constexpr int rounds = 40;
  std::atomic<int> mismatches{0};
  std::vector<std::thread> pool;
  for (int t = 0; t < threads; ++t)
    pool.emplace_back([&, t] {
      for (int k = 0; k < rounds; ++k)
        for (size_t i = 0; i < cases; ++i) {
          const size_t c = (i + static_cast<size_t>(t) * 7) % cases;
          const query_result got = run(c);
          if (!(got == expected[c]) && mismatches.fetch_add(1) < 5)
            ADD_FAILURE() << "case " << c << " hit " << got.hit << "/" << expected[c].hit << " object " << got.object
                          << "/" << expected[c].object << " y " << got.y << "/" << expected[c].y << " gathered "
                          << got.gathered.size() << "/" << expected[c].gathered.size();
        }
    });
  for (std::thread& th : pool) th.join();
  EXPECT_EQ(mismatches.load(), 0);
  EXPECT_EQ(entity_query_in_flight(), 0u);
}

}  // namespace
