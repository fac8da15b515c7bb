#include "physics/game/candidates/phys_collision_proxy.h"

#include <gtest/gtest.h>

#include <cstring>
#include <map>
#include <thread>
#include <vector>

#include "physics/collision/queries/query_test_support.h"
#include "physics/engine/gjk/gjk_geom.h"
#include "physics/engine/phys_test_world.h"
#include "physics/game/candidates/phys_actor_caches.h"
#include "physics/game/phys_records.h"

namespace {

using query_test::accept_entities;
using query_test::accept_statics;
using query_test::fresh_query;

// One sub-step's candidate set over the scratch block (or a smaller arena).
struct candidate_scope {
  phys_scratch_arena arena{};
  explicit candidate_scope(uint32_t bytes = phys_scratch_block_bytes) {
    arena.begin = arena.current = arena.mark = g_phys_scratch_block;
    arena.end = g_phys_scratch_block + bytes;
    g_phys_candidates.arena = &arena;
    phys_candidates_clear();
    phys_proxy_reports_reset();
  }
  ~candidate_scope() {
    g_phys_candidates.arena = nullptr;
    phys_candidates_clear();
    phys_actor_caches_reset();
  }
};

class Candidates : public query_test::query_fixture {
 protected:
  void SetUp() override {
    query_fixture::SetUp();
    phys_actor_caches_reset();
  }
  void TearDown() override {
    phys_actor_caches_reset();
    query_fixture::TearDown();
  }

  // A query context over a box around the centre, gathered into slot `slot`.
  phys_query_context gather(const vector3d& centre, float half, int32_t slot) {
    phys_query_context c{};
    c.box_min = vector3d(centre.x - half, centre.y - half, centre.z - half);
    c.box_max = vector3d(centre.x + half, centre.y + half, centre.z + half);
    c.centre = centre;
    c.radius = half;
    c.list = {nullptr, slot};
    primitive_list_t pool;
    local_collision_primitive* hits =
        local_collision_query_segment(pool, c.box_min, c.box_max, &entities, &statics, fresh_query());
    proxy_gather(hits, c);
    local_collision_release(pool, &hits);
    return c;
  }
  static std::vector<phys_collision_proxy*> listed(const phys_query_context& c) {
    std::vector<phys_collision_proxy*> out;
    for (phys_collision_proxy* p = c.list.head; p != nullptr; p = p->links[c.list.link]) out.push_back(p);
    return out;
  }
  static phys_collision_proxy* find_key(const phys_query_context& c, uint32_t key) {
    for (phys_collision_proxy* p : listed(c))
      if (p->key == key) return p;
    return nullptr;
  }
  static uint32_t object_key(const void* object) {
    return static_cast<uint32_t>(reinterpret_cast<uintptr_t>(object)) + 0xA00000;
  }

  accept_entities entities;
  accept_statics statics;
  phys_test::scoped_world world{phys_test::small_info(16)};
};

TEST_F(Candidates, ABoxLeafBecomesOneCandidateSharedByTwoJobs) {
  candidate_scope scope;
  const city_building& b = city->building(city->centre_region(), 0);
  const vector3d roof(b.centre[0], b.centre[1] * 2.0f + 0.5f, b.centre[2]);
  const phys_query_context first = gather(roof, 1.0f, 0);
  const phys_query_context second = gather(roof, 1.0f, 3);

  void* leaf = city->leaf(city->centre_region(), 0);
  phys_collision_proxy* p = find_key(first, object_key(leaf));
  ASSERT_NE(p, nullptr);
  EXPECT_EQ(find_key(second, object_key(leaf)), p);  // one record, on both lists
  EXPECT_EQ(p->entity, nullptr);
  EXPECT_EQ(p->owner_body, phys_world_body());
  EXPECT_EQ(p->shape->get_kind(), phys_gjk_kind_obb);
  EXPECT_TRUE(p->bounds_valid);
  for (int a = 0; a < 3; ++a) {
    EXPECT_NEAR(p->bounds_min[a], b.centre[a] - b.half_extents[a], 1e-3f);
    EXPECT_NEAR(p->bounds_max[a], b.centre[a] + b.half_extents[a], 1e-3f);
  }
}

// The query puts its entity half or its static half first by the walks in
// flight on other threads; a job's candidate list (the order of its pair
// tests) is the same either way.
TEST_F(Candidates, AJobsCandidatesComeInOneOrderWhicheverHalfTheQueryGatheredFirst) {
  const city_building& b = city->building(city->centre_region(), 0);
  const vector3d roof(b.centre[0], b.centre[1] * 2.0f + 0.5f, b.centre[2]);
  ents->move(ents->capsule_actor, vector3d(roof.x, roof.y - 0.5f, roof.z));
  auto keys = [&] {
    candidate_scope scope;
    std::vector<uint32_t> out;
    for (phys_collision_proxy* p : listed(gather(roof, 1.0f, 0))) out.push_back(p->key);
    return out;
  };
  ASSERT_TRUE(local_collision_static_half_first());
  const std::vector<uint32_t> statics_first = keys();
  const uint32_t users[6] = {1, 0, 0, 0, 0, 0}, none[6] = {};
  subdivision_slots_set_counts(users, none);  // a static walk in flight elsewhere
  ASSERT_FALSE(local_collision_static_half_first());
  const std::vector<uint32_t> entities_first = keys();
  subdivision_slots_set_counts(none, none);
  ents->move(ents->capsule_actor, query_test::stand_ins::street_spot(*city, -30, -30));
  ASSERT_EQ(statics_first.size(), 2u);  // the roof and the walker
  EXPECT_EQ(entities_first, statics_first);
}

TEST_F(Candidates, ALargeBoxIsClippedToOneAndAHalfQueryRadiiAndAQueryOutsideItGetsNothing) {
  query_test::city_world slabs([] {
    city_layout_desc d;
    d.ground_slabs = true;
    return d;
  }());
  candidate_scope scope;
  const city_region_layout& r = slabs.layout.regions[slabs.centre_region()];
  // The street between the plots: only the ground slab (half extent 50) is near.
  const vector3d street(r.centre[0], 0.5f, r.centre[2]);
  const phys_query_context near = gather(street, 1.0f, 0);
  const phys_collision_proxy* clipped = nullptr;
  for (phys_collision_proxy* p : listed(near))
    if (p->shape->get_kind() == phys_gjk_kind_obb && p->entity == nullptr) clipped = p;
  ASSERT_NE(clipped, nullptr);
  EXPECT_FALSE(clipped->large);
  const auto* box = static_cast<const phys_gjk_geom_obb*>(clipped->shape);
  // x and z: c ± 1.5; y: the slab is [-1, 0] and the query [-1, 2] about 0.5.
  EXPECT_NEAR(box->half_extents.x, 1.5f, 1e-4f);
  EXPECT_NEAR(box->half_extents.z, 1.5f, 1e-4f);
  const matrix4x4& m = *clipped->transform;
  EXPECT_NEAR(m.m[3][1] + box->centre.y, -0.5f, 1e-4f);
  EXPECT_NEAR(box->half_extents.y, 0.5f, 1e-4f);
  // The large record itself is filed under the same key but never listed.
  const phys_collision_proxy* large = phys_candidate_find(clipped->key);
  ASSERT_NE(large, nullptr);
  EXPECT_NE(large, clipped);
  EXPECT_TRUE(large->large);

  // A sphere whose clipped box lies wholly above the slab: no candidate of it.
  const phys_query_context above = gather(vector3d(street.x, 1.6f, street.z), 1.0f, 1);
  for (phys_collision_proxy* p : listed(above)) EXPECT_FALSE(p->entity == nullptr && p->key == clipped->key);
}

TEST_F(Candidates, EntitiesGetTheirShapeKindAndBody) {
  candidate_scope scope;
  struct row {
    actor* a;
    int32_t kind;
  };
  for (const row& r : {row{ents->hull_actor, phys_gjk_kind_convex_hull}, row{ents->capsule_actor, phys_gjk_kind_capsule}}) {
    const vector3d at(r.a->world_po->m[3][0], r.a->world_po->m[3][1] + 1.0f, r.a->world_po->m[3][2]);
    const phys_query_context c = gather(at, 1.5f, 0);
    const phys_collision_proxy* p = find_key(c, object_key(r.a));
    ASSERT_NE(p, nullptr) << r.kind;
    EXPECT_EQ(p->shape->get_kind(), r.kind);
    EXPECT_EQ(p->entity, r.a);
    EXPECT_EQ(p->transform, r.a->world_po);
  }
  // The capsule actor's follower is made on the main thread after the batch
  // that met it (so the engine's body pool does not follow job timing); from
  // the next sub-step on the actor pushes through it.
  EXPECT_EQ(follower_of(ents->capsule_actor), nullptr);
  EXPECT_EQ(follower_make_requested(), 1);
  kinematic_follower* f = follower_of(ents->capsule_actor);
  ASSERT_NE(f, nullptr);
  phys_candidates_clear();  // the next sub-step's candidates
  EXPECT_EQ(find_key(gather(vector3d(ents->capsule_actor->world_po->m[3][0], 101.0f,
                                     ents->capsule_actor->world_po->m[3][2]),
                            1.5f, 1),
                     object_key(ents->capsule_actor))
                ->owner_body,
            f->body);
  EXPECT_EQ(follower_count(), 1);
}

TEST_F(Candidates, AMeshEntityIsBrokenIntoPatchesUnderItsKeyBase) {
  candidate_scope scope;
  const vector3d at(ents->mesh_actor->world_po->m[3][0], 100.0f, ents->mesh_actor->world_po->m[3][2]);
  const phys_query_context c = gather(at, 1.5f, 0);
  const uint32_t base = key_base_get(ents->mesh_actor);
  int patches = 0;
  for (phys_collision_proxy* p : listed(c)) {
    if (p->entity != ents->mesh_actor) continue;
    ++patches;
    EXPECT_EQ(p->shape->get_kind(), phys_gjk_kind_convex_patch);
    EXPECT_GE(p->key, base);
    EXPECT_LT(p->key, base + key_base_span);
  }
  EXPECT_GT(patches, 0);
  EXPECT_EQ(find_key(c, object_key(ents->mesh_actor)), nullptr);
}

// Jobs gathering at once share the candidates through the tree's stripes:
// each job lists what it lists when the jobs run one after another, and a
// key met by several jobs is one record on each of their lists. Two jobs
// gather over the same mesh, so they race for the same patch keys.
TEST_F(Candidates, JobsGatheringAtOnceListWhatTheyListInlineAndShareEachRecord) {
  const city_building& b = city->building(city->centre_region(), 0);
  const vector3d mesh(ents->mesh_actor->world_po->m[3][0], 100.0f, ents->mesh_actor->world_po->m[3][2]);
  const vector3d hull(ents->hull_actor->world_po->m[3][0], 101.0f, ents->hull_actor->world_po->m[3][2]);
  const vector3d spots[4] = {mesh, mesh, vector3d(b.centre[0], b.centre[1] * 2.0f + 0.5f, b.centre[2]), hull};
  constexpr int jobs = 4;
  auto keys_of = [](const phys_query_context& c) {
    std::vector<uint32_t> out;
    for (phys_collision_proxy* p : listed(c)) out.push_back(p->key);
    return out;
  };
  std::vector<uint32_t> inline_keys[jobs];
  {
    candidate_scope scope;
    for (int j = 0; j < jobs; ++j) inline_keys[j] = keys_of(gather(spots[j], 2.0f, j));
  }
  ASSERT_FALSE(inline_keys[0].empty());
  ASSERT_FALSE(inline_keys[2].empty());
  for (int round = 0; round < 200; ++round) {
    candidate_scope scope;
    phys_query_context contexts[jobs];
    std::vector<std::thread> threads;
    for (int j = 0; j < jobs; ++j) threads.emplace_back([&, j] { contexts[j] = gather(spots[j], 2.0f, j); });
    for (std::thread& t : threads) t.join();
    std::map<uint32_t, phys_collision_proxy*> records;
    for (int j = 0; j < jobs; ++j) {
      ASSERT_EQ(keys_of(contexts[j]), inline_keys[j]) << "job " << j << ", round " << round;
      for (phys_collision_proxy* p : listed(contexts[j])) {
        if (p->large) continue;  // a clipped copy is the job's own
        auto [at, added] = records.emplace(p->key, p);
        EXPECT_EQ(at->second, p) << "key " << p->key << " made twice";
        if (added) {
          EXPECT_EQ(phys_candidate_find(p->key), p);
        }
      }
    }
    EXPECT_EQ(g_phys_proxy_reports.candidates_not_carved, 0u);
  }
}

TEST_F(Candidates, WithEveryKeyBaseTakenAMeshGivesNoPatchesAndSaysSoOnce) {
  candidate_scope scope;
  std::vector<uint32_t> others(key_base_capacity);
  for (uint32_t& o : others) EXPECT_NE(key_base_get(reinterpret_cast<entity_base*>(&o)), key_base_none);
  const vector3d at(ents->mesh_actor->world_po->m[3][0], 100.0f, ents->mesh_actor->world_po->m[3][2]);
  phys_test::reports().clear();
  for (int32_t slot = 0; slot < 2; ++slot) {
    const phys_query_context c = gather(at, 1.5f, slot);
    for (phys_collision_proxy* p : listed(c)) EXPECT_NE(p->entity, ents->mesh_actor);
  }
  EXPECT_EQ(g_phys_proxy_reports.entities_without_key_base, 2u);
  EXPECT_EQ(phys_test::count_reports("key bases are in use"), 1);
}

TEST_F(Candidates, PatchIndicesThatWouldReachTheNextEntitysKeysAreNotGathered) {
  candidate_scope scope;
  local_collision_primitive hit{};
  hit.object = ents->mesh_actor;
  hit.kind = local_collision_primitive::kind_entity;
  const phys_patch_entry table[] = {{&hit, 0}, {&hit, key_base_span}, {&hit, key_base_span + 7}};
  phys_query_context c{};
  c.box_min = vector3d(-1e6f, -1e6f, -1e6f);
  c.box_max = vector3d(1e6f, 1e6f, 1e6f);
  c.list = {nullptr, 0};
  phys_test::reports().clear();
  proxy_from_patches(table, 3, c);
  ASSERT_EQ(listed(c).size(), 1u);
  EXPECT_EQ(listed(c)[0]->key, key_base_get(ents->mesh_actor));
  EXPECT_EQ(g_phys_proxy_reports.patches_out_of_range, 2u);
  EXPECT_EQ(phys_test::count_reports("is not gathered"), 1);
}

// Key 0 is the first key range's first patch. A sub-step that meets it
// first must file it afresh, not take the candidate an earlier sub-step met
// in its slot, whose bytes another candidate holds by then.
TEST_F(Candidates, TheFirstRangesFirstPatchIsFiledAfreshInEachSubStep) {
  local_collision_primitive hit{};
  hit.object = ents->mesh_actor;
  hit.kind = local_collision_primitive::kind_entity;
  const phys_patch_entry first_patch[] = {{&hit, 0}};
  const auto patches = [&] {
    phys_query_context c{};
    c.box_min = vector3d(-1e6f, -1e6f, -1e6f);
    c.box_max = vector3d(1e6f, 1e6f, 1e6f);
    c.list = {nullptr, 0};
    proxy_from_patches(first_patch, 1, c);
    return listed(c);
  };
  const city_building& b = city->building(city->centre_region(), 0);
  const vector3d roof(b.centre[0], b.centre[1] * 2.0f + 0.5f, b.centre[2]);
  for (int sub_step = 0; sub_step < 2; ++sub_step) {
    candidate_scope scope;
    // The roof's candidates take the arena's first bytes, where the last
    // sub-step filed the patch.
    if (sub_step > 0) {
      ASSERT_FALSE(listed(gather(roof, 1.0f, 1)).empty());
    }
    ASSERT_EQ(key_base_get(ents->mesh_actor), 0u);
    const std::vector<phys_collision_proxy*> got = patches();
    ASSERT_EQ(got.size(), 1u) << "sub-step " << sub_step;
    EXPECT_EQ(got[0]->key, 0u) << "sub-step " << sub_step;
    EXPECT_EQ(got[0]->entity, ents->mesh_actor) << "sub-step " << sub_step;
  }
}

TEST_F(Candidates, ACandidateThatDoesNotFitTheArenaIsSkipped) {
  candidate_scope scope(sizeof(phys_collision_proxy) + 8);  // a record but not its shape
  const city_building& b = city->building(city->centre_region(), 0);
  const phys_query_context c = gather(vector3d(b.centre[0], b.centre[1] * 2.0f + 0.5f, b.centre[2]), 1.0f, 0);
  EXPECT_TRUE(listed(c).empty());
  EXPECT_GT(g_phys_proxy_reports.candidates_not_carved, 0u);
  EXPECT_TRUE(phys_candidates_empty());
}

TEST_F(Candidates, WithEveryFollowerTakenACapsuleActorCollidesThroughTheNextBody) {
  candidate_scope scope;
  for (int32_t i = 0; i < kinematic_follower_capacity; ++i) ASSERT_NE(follower_acquire(), nullptr);
  EXPECT_EQ(follower_acquire(), nullptr);
  const vector3d at(ents->capsule_actor->world_po->m[3][0], 101.0f, ents->capsule_actor->world_po->m[3][2]);
  const phys_collision_proxy* p = find_key(gather(at, 1.5f, 0), object_key(ents->capsule_actor));
  ASSERT_NE(p, nullptr);
  EXPECT_EQ(p->owner_body, phys_world_body());  // standing still: the world body
  EXPECT_EQ(follower_make_requested(), 1);
  EXPECT_EQ(follower_of(ents->capsule_actor), nullptr);
}

}  // namespace
