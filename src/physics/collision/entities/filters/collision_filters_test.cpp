/*
 * Checks the collision filters at three levels: single predicates called through their static
 * test, composed filters called through accept, and the shared instances fetched by position. Each
 * test builds its own entities, geometry or leaf buffers, sets the flag words and pointers that a
 * predicate reads, and compares the answer with an expected one. Many tests change one input
 * between two calls, so that a changed answer can have only one cause. The combinator and
 * exclusion tests share one global list of asked predicates, which has to be cleared before a
 * filter is called. Entity calls pass null as the clone, so each candidate stands for itself.
 */
#include "physics/collision/entities/filters/collision_filters.h"

#include <gtest/gtest.h>

#include <string>
#include <typeinfo>
#include <vector>

#include "physics/collision/subdivision/box_leaf.h"
#include "physics/collision/entities/filters/filter_test_support.h"

namespace {

using namespace local_collision;
using filter_test::segment_query;
using filter_test::stand_in;

class CollisionFilters : public filter_test::fixture {};

// Records the order in which predicates are asked.
std::vector<int> g_asked;
// A predicate with a fixed answer that leaves its number N behind when asked. Predicates are
// static functions without an object, so the record has to be global, and whoever reads it must
// clear it first.
template <int N, bool Answer>
struct asked {
  static bool test(entity_base*, entity_base*, const local_collision_query*) {
    g_asked.push_back(N);
    return Answer;
  }
};

// The combinators rely on the short-circuit of && and ||, so a predicate that comes second may
// never run. The rows compare both the answer and the exact list of predicates asked, since a
// wrong order could still give the right answer.
TEST_F(CollisionFilters, CombinatorsAskLeftToRightAndStopAtTheFirstDecidingAnswer) {
  stand_in e;
  const local_collision_query q{};
  struct row {
    const char* what;
    const entfilter_base* filter;
    bool accepts;
    std::vector<int> asked;
  };
  const entfilter<entfilter_AND<asked<1, false>, asked<2, true>>> and_rejected;
  const entfilter<entfilter_AND<asked<1, true>, asked<2, true>>> and_accepted;
  const entfilter<entfilter_OR<asked<1, true>, asked<2, false>>> or_accepted;
  const entfilter<entfilter_OR<asked<1, false>, asked<2, false>>> or_rejected;
  // Predicate 1 accepts and 2 rejects, so the left AND fails; the OR then asks the right AND,
  // where 3 and 4 both accept. The filter accepts after asking 1, 2, 3, 4.
  const entfilter<entfilter_OR<entfilter_AND<asked<1, true>, asked<2, false>>, entfilter_AND<asked<3, true>, asked<4, true>>>>
      nested;
  // The rows point at the filters above and do not own them, so those locals must outlive the
  // table.
  const row rows[] = {
      {"AND stops at a rejection", &and_rejected, false, {1}},
      {"AND asks both", &and_accepted, true, {1, 2}},
      {"OR stops at an acceptance", &or_accepted, true, {1}},
      {"OR asks both", &or_rejected, false, {1, 2}},
      {"nested", &nested, true, {1, 2, 3, 4}},
  };
  for (const row& r : rows) {
    // Without this the list would still hold the numbers of the previous row, and the comparison
    // below would fail from the second row on.
    g_asked.clear();
    EXPECT_EQ(r.filter->accept(&e, nullptr, &q), r.accepts) << r.what;
    EXPECT_EQ(g_asked, r.asked) << r.what;
  }
}

TEST_F(CollisionFilters, TheExclusionNeverAsksThePredicateAboutTheExcludedEntity) {
  stand_in excluded, other;
  const local_collision_query q{};
  // The filter keeps a plain pointer to the entity and compares addresses only. It does not own
  // the entity, which must stay alive as long as the filter may meet it.
  const exclude_entfilter_t<asked<7, true>> filter(&excluded);
  g_asked.clear();
  // The predicate would answer true here, so the rejection can only come from the comparison with
  // the excluded entity. The empty list then shows that the comparison ran first and ended the
  // decision.
  EXPECT_FALSE(filter.accept(&excluded, nullptr, &q));
  EXPECT_TRUE(g_asked.empty());
  EXPECT_TRUE(filter.accept(&other, nullptr, &q));
  // One entry, because the call for the excluded entity added nothing and the list was cleared
  // before it.
  EXPECT_EQ(g_asked, std::vector<int>{7});
  // Passing the exclusion is not enough to be accepted: for another entity the predicate's own
  // answer decides, and here it is false.
  const exclude_entfilter_t<asked<8, false>> rejecting(&excluded);
  EXPECT_FALSE(rejecting.accept(&other, nullptr, &q));
  // The query's excluded entity is not the filter's.
  local_collision_query excluding_other;
  // accept compares the candidate with the filter's own member and hands the query on to the
  // predicate unread. This predicate ignores the query, so the entity is still accepted.
  excluding_other.excluded_entity = &other;
  EXPECT_TRUE(filter.accept(&other, nullptr, &excluding_other));
  // Made and destroyed on the heap like any filter.
  const entfilter_base* heap = new exclude_entfilter_t<entfilter_ENTITY>(&excluded);
  // Deleting through the base pointer is defined only because entfilter_base has a virtual
  // destructor. The excluded entity is a local of this test and is left untouched.
  delete heap;
}

// The shared filter is ENTITY and then NO_CAPSULES, so a candidate needs the collisions flag, bit
// 1 of the geometry's flags and a geometry that is not a capsule. Each rejection below takes away
// exactly one of the three.
TEST_F(CollisionFilters, EntityWithoutCapsulesRejectsACapsuleActorAndAcceptsAMesh) {
  filter_test::capsule_geometry cg;
  filter_test::mesh_geometry mg(vector3d(-1, -1, -1), vector3d(1, 1, 1));
  stand_in capsule_actor, mesh_prop, mesh_without_dynamic;
  capsule_actor.colgeom = &cg.capsule;
  mesh_prop.colgeom = &mg.mesh;
  filter_test::mesh_geometry quiet(vector3d(-1, -1, -1), vector3d(1, 1, 1));
  mesh_without_dynamic.colgeom = &quiet.mesh;
  // All three entities get the collisions flag, so that the first three answers differ by geometry
  // alone.
  for (stand_in* e : {&capsule_actor, &mesh_prop, &mesh_without_dynamic}) e->flags |= entity_base::flag_collisions;
  // Only this mesh is given bit 1; the other mesh keeps the flags it was built with and is
  // expected to be refused for lacking it.
  mg.mesh.geometry_flags = 0x2;
  // A precondition of the test: were bit 1 missing on the capsule, ENTITY would already reject the
  // actor and the check below would say nothing about NO_CAPSULES.
  ASSERT_NE(cg.capsule.geometry_flags & 0x2, 0u);

  const entfilter_base* filter = shared_entfilter(shared_entfilter_entity_no_capsules);
  const local_collision_query q{};
  EXPECT_FALSE(filter->accept(&capsule_actor, nullptr, &q));
  EXPECT_TRUE(filter->accept(&mesh_prop, nullptr, &q));
  EXPECT_FALSE(filter->accept(&mesh_without_dynamic, nullptr, &q));
  // The same mesh was accepted a moment ago, so the rejection that follows is due to the cleared
  // flag alone.
  mesh_prop.flags &= ~entity_base::flag_collisions;
  EXPECT_FALSE(filter->accept(&mesh_prop, nullptr, &q));
}

// One row per entity predicate over the entity's flag words and state.
TEST_F(CollisionFilters, EntityPredicatesReadTheirBits) {
  using predicate = bool (*)(entity_base*, entity_base*, const local_collision_query*);
  // flags and flags2 are the entity's two separate words, and geometry_flags belongs to its
  // geometry. The same bit number means different things in each, so a value in the wrong column
  // tests another rule.
  struct row {
    const char* what;
    predicate test;
    uint32_t flags, flags2, geometry_flags;
    bool with_ai, vehicle, alive, damageable;
    bool accepts;
  };
  // Several rejecting rows set a neighbouring bit instead of none, to catch a mask that is off by
  // one: 0x40000 is bit 18 where BLOCKS_BEAMS wants bit 19 (0x80000), and 0x400 is bit 10 where
  // AUTO_ACTIVATE_PROP wants bit 11 (0x800). For the ragdoll predicate the accepted row sets bit 9
  // (0x200), as only bit 8 (0x100) may refuse.
  const row rows[] = {
      {"ENTITY: collisions on, dynamic bit", entfilter_ENTITY::test, 0x4000, 0, 0x2, 0, 0, 1, 0, true},
      {"ENTITY: collisions off", entfilter_ENTITY::test, 0, 0, 0x2, 0, 0, 1, 0, false},
      {"ENTITY: no dynamic bit", entfilter_ENTITY::test, 0x4000, 0, 0x10, 0, 0, 1, 0, false},
      {"COLLIDE_CAMERA: camera bit", entfilter_COLLIDE_CAMERA::test, 0x4000, 0, 0x10, 0, 0, 1, 0, true},
      {"COLLIDE_CAMERA: dynamic bit only", entfilter_COLLIDE_CAMERA::test, 0x4000, 0, 0x2, 0, 0, 1, 0, false},
      {"BLOCKS_BEAMS: bit 19", entfilter_BLOCKS_BEAMS::test, 0x80000, 0, 0, 0, 0, 1, 0, true},
      {"BLOCKS_BEAMS: clear", entfilter_BLOCKS_BEAMS::test, 0x40000, 0, 0, 0, 0, 1, 0, false},
      {"BLOCKS_AI_LOS: plain", entfilter_BLOCKS_AI_LOS::test, 0, 0, 0, 0, 0, 1, 0, true},
      {"BLOCKS_AI_LOS: clear sight bit", entfilter_BLOCKS_AI_LOS::test, 0, 0x100000, 0, 0, 0, 1, 0, false},
      {"BLOCKS_AI_LOS: with an ai_core", entfilter_BLOCKS_AI_LOS::test, 0, 0, 0, 1, 0, 1, 0, false},
      {"IGNORE_VEHICLES: not a vehicle", entfilter_IGNORE_VEHICLES::test, 0, 0, 0, 0, 0, 1, 0, true},
      {"IGNORE_VEHICLES: a vehicle", entfilter_IGNORE_VEHICLES::test, 0, 0, 0, 0, 1, 1, 0, false},
      {"NON_DAMAGEABLE: no damage interface", entfilter_NON_DAMAGEABLE::test, 0, 0, 0, 0, 0, 1, 0, true},
      {"NON_DAMAGEABLE: damage interface", entfilter_NON_DAMAGEABLE::test, 0, 0, 0, 0, 0, 1, 1, false},
      {"AUTO_ACTIVATE_PROP: bit 11", entfilter_AUTO_ACTIVATE_PROP::test, 0, 0x800, 0, 0, 0, 1, 0, true},
      {"AUTO_ACTIVATE_PROP: clear", entfilter_AUTO_ACTIVATE_PROP::test, 0, 0x400, 0, 0, 0, 1, 0, false},
      {"ALLOWED_TARGET: alive", entfilter_ALLOWED_TARGET::test, 0, 0, 0, 0, 0, 1, 0, true},
      {"ALLOWED_TARGET: excluded from targeting", entfilter_ALLOWED_TARGET::test, 0x20000, 0, 0, 0, 0, 1, 0, false},
      {"ALLOWED_TARGET: dead", entfilter_ALLOWED_TARGET::test, 0, 0, 0, 0, 0, 0, 0, false},
      {"ragdoll: bit 8 clear", ragdoll_entfilter_t::test, 0, 0x200, 0, 0, 0, 1, 0, true},
      {"ragdoll: bit 8 set", ragdoll_entfilter_t::test, 0, 0x100, 0, 0, 0, 1, 0, false},
  };
  for (const row& r : rows) {
    // Geometry, holder, table and entity are made anew for every row, so no flag or pointer
    // carries over into the next one.
    filter_test::mesh_geometry g(vector3d(-1, -1, -1), vector3d(1, 1, 1));
    g.mesh.geometry_flags = r.geometry_flags;
    ai_holder holder{};
    // Any non-null pointer will do as the core, so the holder's own address is used. No ai_core
    // object stands behind it, so it must be tested for presence only and never read through.
    holder.core = reinterpret_cast<ai_core*>(&holder);
    entity_interface_table table;
    table.mask = 0x3;
    stand_in e;
    e.colgeom = &g.mesh;
    e.flags = r.flags;
    e.flags2 = r.flags2;
    e.vehicle = r.vehicle;
    e.alive = r.alive;
    // The holder and the interface table are attached only where the row asks for them; in the
    // other rows the entity keeps the pointers it was built with.
    if (r.with_ai) e.ai_holder = &holder;
    if (r.damageable) e.interfaces = &table;
    const local_collision_query q{};
    EXPECT_EQ(r.test(&e, nullptr, &q), r.accepts) << r.what;
  }
}

TEST_F(CollisionFilters, CapsuleKindPredicatesAskTheGeometryKind) {
  filter_test::capsule_geometry cg;
  filter_test::hull_geometry hg;
  // The third entity is given no geometry at all, the case in which CAPSULES_ONLY has to answer
  // false without looking at a kind.
  stand_in capsule, hull, bare;
  capsule.colgeom = &cg.capsule;
  hull.colgeom = &hg.hull;
  const local_collision_query q{};
  EXPECT_TRUE(entfilter_CAPSULES_ONLY::test(&capsule, nullptr, &q));
  EXPECT_FALSE(entfilter_NO_CAPSULES::test(&capsule, nullptr, &q));
  EXPECT_FALSE(entfilter_CAPSULES_ONLY::test(&hull, nullptr, &q));
  EXPECT_TRUE(entfilter_NO_CAPSULES::test(&hull, nullptr, &q));
  EXPECT_FALSE(entfilter_CAPSULES_ONLY::test(&bare, nullptr, &q));
}

// The two predicates differ only for descendants: the child and the grandchild pass the plain
// exclusion, which looks at the entity itself, and fail the one that includes children. The
// grandchild is two parent links away, so checking the direct parent would not be enough.
TEST_F(CollisionFilters, ExclusionOfTheQuerysEntityAndItsDescendants) {
  stand_in root, child, grandchild, stranger;
  child.parent = &root;
  grandchild.parent = &child;
  local_collision_query q;
  q.excluded_entity = &root;
  const struct {
    entity_base* e;
    bool entity_only, with_children;
  } rows[] = {{&root, false, false}, {&child, true, false}, {&grandchild, true, false}, {&stranger, true, true}};
  for (const auto& r : rows) {
    EXPECT_EQ(entfilter_EXCLUDE_ENTITY::test(r.e, nullptr, &q), r.entity_only);
    EXPECT_EQ(entfilter_EXCLUDE_ENTITY_AND_CHILDREN::test(r.e, nullptr, &q), r.with_children);
  }
  const local_collision_query none{};
  // The query names no excluded entity, so going up from the grandchild through child and root
  // must end without a match, and the entity is accepted.
  EXPECT_TRUE(entfilter_EXCLUDE_ENTITY_AND_CHILDREN::test(&grandchild, nullptr, &none));
}

TEST_F(CollisionFilters, WalkableRefusesAVehicleOnlyWhileAnUntrackedEntityIsExcluded) {
  filter_test::mesh_geometry g(vector3d(-1, -1, -1), vector3d(1, 1, 1));
  stand_in car, slab, untracked, tracked;
  for (stand_in* e : {&car, &slab}) {
    e->colgeom = &g.mesh;
    e->flags = entity_base::flag_collisions | entity_base::flag_mesh_collider;
  }
  car.vehicle = true;
  // The mark sits on the excluded entity, not on the car: whether the car is walkable depends on
  // whom the query excludes.
  tracked.flags2 |= entity_base::flags2_hero;
  local_collision_query no_excluded, excluding_untracked, excluding_tracked;
  excluding_untracked.excluded_entity = &untracked;
  excluding_tracked.excluded_entity = &tracked;
  const entfilter_base* walkable = shared_entfilter(shared_entfilter_walkable);
  // The car itself is the same in these three calls and only the query changes. It is refused for
  // the unmarked excluded entity and accepted when nothing or the marked one is excluded.
  EXPECT_FALSE(walkable->accept(&car, nullptr, &excluding_untracked));
  EXPECT_TRUE(walkable->accept(&car, nullptr, &no_excluded));
  EXPECT_TRUE(walkable->accept(&car, nullptr, &excluding_tracked));
  // The query that refused the car accepts the slab, so the refusal depends on the candidate being
  // a vehicle.
  EXPECT_TRUE(walkable->accept(&slab, nullptr, &excluding_untracked));
  slab.flags &= ~entity_base::flag_mesh_collider;
  EXPECT_FALSE(walkable->accept(&slab, nullptr, &no_excluded));
  // The flag is put back before the geometry is removed, so that the next refusal can be blamed on
  // the missing geometry alone.
  slab.flags |= entity_base::flag_mesh_collider;
  slab.colgeom = nullptr;
  EXPECT_FALSE(walkable->accept(&slab, nullptr, &no_excluded));
}

TEST_F(CollisionFilters, StrictWalkableAlsoAsksThePathfindingWorld) {
  filter_test::mesh_geometry g(vector3d(-1, -1, -1), vector3d(1, 1, 1));
  stand_in slab;
  slab.colgeom = &g.mesh;
  slab.flags = entity_base::flag_collisions | entity_base::flag_mesh_collider;
  const local_collision_query q{};
  // Without the pathfinding world no type is walkable.
  EXPECT_FALSE(entfilter_STRICT_WALKABLE::test(&slab, nullptr, &q));
  // The hook is a plain function pointer, so the lambda below cannot capture anything. A static
  // variable is what it can still write to.
  static const entity_base* asked_about;
  scoped_install<collision_filter_services> pathfinding(collision_filter_hooks, {[](const entity_base* e) {
                                                           asked_about = e;
                                                           return true;
                                                         }});
  EXPECT_TRUE(entfilter_STRICT_WALKABLE::test(&slab, nullptr, &q));
  EXPECT_EQ(asked_about, &slab);
  // Clears the pointer left by the accepted call; otherwise the final check would find the slab
  // there even if the hook had not run again.
  asked_about = nullptr;
  slab.flags &= ~entity_base::flag_mesh_collider;
  EXPECT_FALSE(entfilter_STRICT_WALKABLE::test(&slab, nullptr, &q));
  EXPECT_EQ(asked_about, nullptr);  // not walkable: the pathfinding world is not asked
}

// The first OR of the targets filter: a target, or a beam-blocking object
// that is not a capsule.
TEST_F(CollisionFilters, TheTargetsFilterKeepsADeadBeamBlockingMeshAndDropsADeadCapsuleActor) {
  filter_test::mesh_geometry mg(vector3d(-1, -1, -1), vector3d(1, 1, 1));
  filter_test::capsule_geometry cg;
  stand_in wall, corpse, living;
  wall.colgeom = &mg.mesh;
  corpse.colgeom = &cg.capsule;
  living.colgeom = &cg.capsule;
  wall.flags = corpse.flags = entity_base::flag_beamable;  // blocks beams
  wall.alive = corpse.alive = false;
  // The wall is dead, so ALLOWED_TARGET fails, but it blocks beams and is no capsule, so the
  // second arm accepts it. The corpse has the same flag and is a capsule, so both arms fail. The
  // living actor passes on the first arm without the flag.
  const entfilter<entfilter_OR<entfilter_ALLOWED_TARGET, entfilter_AND<entfilter_BLOCKS_BEAMS, entfilter_NO_CAPSULES>>>
      first_or;
  // This part of the filter has no segment test, so a query without a shape is enough.
  const local_collision_query nowhere{};
  EXPECT_TRUE(first_or.accept(&wall, nullptr, &nowhere));
  EXPECT_FALSE(first_or.accept(&corpse, nullptr, &nowhere));
  EXPECT_TRUE(first_or.accept(&living, nullptr, &nowhere));

  // The whole filter also wants beams blocked or a capsule, and the segment's reach.
  const entfilter_base* targets = shared_entfilter(shared_entfilter_targets_lineseg);
  // The wall's mesh spans -1 to 1 on each axis. The first segment runs along x at y 0 and goes
  // through it; the second runs at y 9, well above it.
  const local_collision_query through = segment_query(vector3d(-5, 0, 0), vector3d(5, 0, 0));
  const local_collision_query away = segment_query(vector3d(-5, 9, 0), vector3d(5, 9, 0));
  EXPECT_TRUE(targets->accept(&wall, nullptr, &through));
  EXPECT_FALSE(targets->accept(&wall, nullptr, &away));
  EXPECT_FALSE(targets->accept(&corpse, nullptr, &through));
  // The living actor does not block beams. It gets through the second OR as a capsule, and then
  // the segment has to reach it.
  EXPECT_TRUE(targets->accept(&living, nullptr, &through));
}

// The querying entity is o and the candidate is e. Most rows differ from a neighbour in one input,
// and the later checks reuse one pair of capsules, undoing each change before the next.
TEST_F(CollisionFilters, ValidCollisionPairFollowsTheCapsuleRulesAndBothIgnoranceLists) {
  filter_test::capsule_geometry cga, cgb;
  filter_test::mesh_geometry mg(vector3d(-1, -1, -1), vector3d(1, 1, 1));
  struct row {
    const char* what;
    bool o_collisions;
    bool e_capsule, o_capsule;
    uint32_t e_flags2, o_flags2;
    bool o_vehicle;
    bool e_collider, o_collider;  // flag bit 4 (the geometry carries its capsule mark)
    bool accepts;
  };
  // The pair rule is bit 8 (0x100) of the second flag word. It refuses a pair whose other side is
  // a capsule, unless its bearer is a vehicle, as the third and fourth rows show. Two capsules are
  // accepted only if both are colliders, so one alone is not enough.
  const row rows[] = {
      {"querying entity's collisions off", false, false, false, 0, 0, false, false, false, false},
      {"mesh against mesh", true, false, false, 0, 0, false, false, false, true},
      {"capsule E, O with the pair rule", true, true, false, 0, 0x100, false, false, false, false},
      {"capsule E, vehicle O with the pair rule", true, true, false, 0, 0x100, true, false, false, true},
      {"capsule O, E with the pair rule", true, false, true, 0x100, 0, false, false, false, false},
      {"two capsules, neither a collider", true, true, true, 0, 0, false, false, false, false},
      {"two capsules, only E a collider", true, true, true, 0, 0, false, true, false, false},
      {"two capsule colliders", true, true, true, 0, 0, false, true, true, true},
  };
  for (const row& r : rows) {
    stand_in e, o;
    // The cast gives both arms of the conditional the common base type, without which it would not
    // compile. Rows with two meshes share one mesh object, while each side has a capsule of its
    // own.
    e.colgeom = r.e_capsule ? static_cast<collision_geometry*>(&cga.capsule) : &mg.mesh;
    o.colgeom = r.o_capsule ? static_cast<collision_geometry*>(&cgb.capsule) : &mg.mesh;
    // Collisions are always on for the candidate, so the first row can fail only because they are
    // off on the querying entity.
    e.flags = entity_base::flag_collisions | (r.e_collider ? entity_base::flag_character_collisions : 0);
    o.flags = (r.o_collisions ? entity_base::flag_collisions : 0) |
              (r.o_collider ? entity_base::flag_character_collisions : 0);
    e.flags2 = r.e_flags2;
    o.flags2 = r.o_flags2;
    o.vehicle = r.o_vehicle;
    local_collision_query q;
    q.querying_entity = &o;
    EXPECT_EQ(entfilter_VALID_COLLISION_PAIR::test(&e, nullptr, &q), r.accepts) << r.what;
  }

  // The capsule mark on the geometry counts as much as the flag.
  stand_in e, o;
  e.colgeom = &cga.capsule;
  o.colgeom = &cgb.capsule;
  e.flags = o.flags = entity_base::flag_collisions | entity_base::flag_character_collisions;
  local_collision_query q;
  q.querying_entity = &o;
  EXPECT_TRUE(entfilter_VALID_COLLISION_PAIR::test(&e, nullptr, &q));
  // The entity's flag stays set and only the geometry loses its mark, yet the pair is refused: a
  // capsule needs both to count as a collider.
  cgb.capsule.geometry_flags &= ~collision_capsule_clone_flag;
  EXPECT_FALSE(entfilter_VALID_COLLISION_PAIR::test(&e, nullptr, &q));
  cgb.capsule.geometry_flags |= collision_capsule_clone_flag;

  // Either side's ignorance list refuses the pair.
  o.add_collision_ignorance(e.handle);
  EXPECT_FALSE(entfilter_VALID_COLLISION_PAIR::test(&e, nullptr, &q));
  // Each list is emptied again before the other is filled, so each refusal comes from one side
  // only. The accepted pair at the end confirms that nothing else had changed.
  o.remove_collision_ignorance(e.handle);
  e.add_collision_ignorance(o.handle);
  EXPECT_FALSE(entfilter_VALID_COLLISION_PAIR::test(&e, nullptr, &q));
  e.remove_collision_ignorance(o.handle);
  EXPECT_TRUE(entfilter_VALID_COLLISION_PAIR::test(&e, nullptr, &q));

  // Without a querying entity there is no pair.
  const local_collision_query alone{};
  EXPECT_FALSE(entfilter_VALID_COLLISION_PAIR::test(&e, nullptr, &alone));
}

// A box leaf of each flag word, in the query's way or out of it.
TEST_F(CollisionFilters, StaticFiltersReadTheLeafFlagWordAndTheLeafsBox) {
  struct row {
    uint16_t leaf_flags;
    bool walkable, camera, avoidance;
  };
  // Each flag filter watches one bit: 0x0010 is bit 4 (walkable), 0x0020 bit 5 (camera) and 0x0200
  // bit 9 (avoidance). 0x0230 sets all three and fails all three columns, while 0x0040, the
  // not-crawlable bit, must affect none.
  const row rows[] = {
      {0x0000, true, true, true},   {0x0010, false, true, true}, {0x0020, true, false, true},
      {0x0200, true, true, false},  {0x0230, false, false, false}, {0x0040, true, true, true},
  };
  const local_collision_query hits = segment_query(vector3d(-5, 0, 0), vector3d(5, 0, 0));
  const local_collision_query misses = segment_query(vector3d(-5, 5, 0), vector3d(5, 5, 0));
  // This sphere reaches down to y 1.5 - 1 = 0.5 and the next one only to y 3 - 1 = 2. The leaf's
  // box, built below from (0, 0, 0) and (1, 1, 1), is expected to be reached by the first alone.
  const local_collision_query overlaps = filter_test::sphere_query(vector3d(0, 1.5f, 0), 1.0f);
  const local_collision_query apart = filter_test::sphere_query(vector3d(0, 3, 0), 1.0f);
  // The avoidance predicate is declared outside local_collision, hence the leading colons. It
  // stands first in the AND, so a leaf with bit 9 set is refused before its box is tested.
  const static_colgeom_filter<static_colgeom_filter_AND<::static_colgeom_avoidance_filter,
                                                        static_colgeom_filter_STATIC_COLGEOM_LINE_SEGMENT_TEST>>
      avoiding_segment;
  const static_colgeom_filter<static_colgeom_filter_AND<::static_colgeom_avoidance_filter,
                                                        static_colgeom_filter_STATIC_COLGEOM_SPHERE_TEST>>
      avoiding_sphere;
  const static_colgeom_filter<::static_colgeom_filter_NO_CAMERA_COLLISION> no_camera;
  const static_colgeom_filter_base* walkable = shared_static_filter(shared_static_filter_walkable);
  const static_colgeom_filter_base* segment = shared_static_filter(shared_static_filter_line_segment_test);
  const static_colgeom_filter_base* sphere = shared_static_filter(shared_static_filter_sphere_test);
  for (const row& r : rows) {
    // Leaves are passed as untyped memory, so the test supplies a raw, aligned buffer big enough
    // for a box leaf and has the leaf built in place. It is zeroed again for every row.
    alignas(16) uint8_t leaf[box_leaf_max_bytes] = {};
    aabb_large_leaf_init(leaf, 0, r.leaf_flags, nullptr, vector3d(0, 0, 0), vector3d(1, 1, 1));
    // If the flag word did not read back as written, the expected columns would mean nothing, so
    // the test stops here.
    ASSERT_EQ(static_leaf_flags(leaf), r.leaf_flags);
    const std::string what = "leaf flags " + std::to_string(r.leaf_flags);
    EXPECT_EQ(walkable->accept(leaf, &hits), r.walkable) << what;
    EXPECT_EQ(no_camera.accept(leaf, &hits), r.camera) << what;
    // None of the row's flag bits may influence the plain shape tests; they answer by the box in
    // all six rows.
    EXPECT_TRUE(segment->accept(leaf, &hits)) << what;
    EXPECT_FALSE(segment->accept(leaf, &misses)) << what;
    EXPECT_TRUE(sphere->accept(leaf, &overlaps)) << what;
    EXPECT_FALSE(sphere->accept(leaf, &apart)) << what;
    EXPECT_EQ(avoiding_segment.accept(leaf, &hits), r.avoidance) << what;
    // False whatever the row's flags are, because the shape half of the AND rejects even where the
    // avoidance half accepts.
    EXPECT_FALSE(avoiding_segment.accept(leaf, &misses)) << what;
    EXPECT_EQ(avoiding_sphere.accept(leaf, &overlaps), r.avoidance) << what;
    EXPECT_FALSE(avoiding_sphere.accept(leaf, &apart)) << what;
  }
  // An excluded leaf (flag 0x01) is missed by its box tests.
  alignas(16) uint8_t excluded[box_leaf_max_bytes] = {};
  // The box and the queries are those accepted in the loop above, so the two rejections that
  // follow come from bit 0 alone.
  aabb_large_leaf_init(excluded, 0, 0x01, nullptr, vector3d(0, 0, 0), vector3d(1, 1, 1));
  EXPECT_FALSE(segment->accept(excluded, &hits));
  EXPECT_FALSE(sphere->accept(excluded, &overlaps));
}

TEST_F(CollisionFilters, SharedInstancesAreOneObjectEachAtTheirPositions) {
  // Indexed by position, with slot 0 unused because positions start at 1. Each composition is a
  // type of its own, so AND of A and B does not match AND of B and A: reordering predicates in a
  // shared filter means changing its row here too.
  const std::type_info* expected[shared_filter_count + 1] = {
      nullptr,
      &typeid(entfilter_reject_all_t),
      &typeid(entfilter_accept_all_t),
      &typeid(entfilter<entfilter_AND<entfilter_ENTITY, entfilter_NO_CAPSULES>>),
      &typeid(entfilter<entfilter_EXCLUDE_ENTITY>),
      &typeid(entfilter<entfilter_AND<entfilter_LINESEG_TEST, entfilter_BLOCKS_AI_LOS>>),
      &typeid(entfilter<entfilter_AND<entfilter_ENTITY, entfilter_LINESEG_TEST>>),
      &typeid(entfilter<entfilter_AND<entfilter_BLOCKS_BEAMS, entfilter_LINESEG_TEST>>),
      &typeid(entfilter<entfilter_AND<entfilter_AND<entfilter_BLOCKS_BEAMS, entfilter_LINESEG_TEST>, entfilter_NO_CAPSULES>>),
      &typeid(entfilter<entfilter_AND<entfilter_AND<entfilter_COLLIDE_CAMERA, entfilter_ENTITY>, entfilter_SPHERE_TEST>>),
      &typeid(entfilter<entfilter_AND<entfilter_AND<entfilter_COLLIDE_CAMERA, entfilter_ENTITY>, entfilter_LINESEG_TEST>>),
      &typeid(entfilter<entfilter_AND<
                  entfilter_AND<entfilter_OR<entfilter_ALLOWED_TARGET, entfilter_AND<entfilter_BLOCKS_BEAMS, entfilter_NO_CAPSULES>>,
                                entfilter_OR<entfilter_BLOCKS_BEAMS, entfilter_CAPSULES_ONLY>>,
                  entfilter_LINESEG_TEST>>),
      &typeid(entfilter<entfilter_WALKABLE>),
      &typeid(entfilter<entfilter_AUTO_ACTIVATE_PROP>),
      &typeid(entfilter<entfilter_OR<entfilter_AND<entfilter_AND<entfilter_BLOCKS_BEAMS, entfilter_LINESEG_TEST>, entfilter_NO_CAPSULES>,
                                     entfilter_AND<entfilter_LINESEG_TEST, entfilter_BLOCKS_AI_LOS>>>),
      &typeid(static_colgeom_filter<static_colgeom_filter_STATIC_COLGEOM_LINE_SEGMENT_TEST>),
      &typeid(static_colgeom_filter_reject_all_t),
      &typeid(static_colgeom_filter_accept_all_t),
      &typeid(static_colgeom_filter<static_colgeom_filter_STATIC_COLGEOM_SPHERE_TEST>),
      &typeid(static_colgeom_filter<static_colgeom_filter_WALKABLE>),
  };
  std::vector<const void*> seen;
  for (uint32_t p = 1; p <= shared_filter_count; ++p) {
    const auto position = static_cast<shared_filter>(p);
    const entfilter_base* e = shared_entfilter(position);
    const static_colgeom_filter_base* s = shared_static_filter(position);
    // Exactly one of the two lookups may answer. This has to be a fatal check, since the code
    // below dereferences whichever pointer it takes to be set.
    ASSERT_TRUE((e == nullptr) != (s == nullptr)) << p;
    // Positions 1 to 14 hold entity filters, and 15 to 19 static ones.
    EXPECT_EQ(p <= 14, e != nullptr) << p;
    // Both bases have virtual functions, so typeid on the dereferenced pointer gives the class of
    // the actual object, not the base.
    const std::type_info& actual = e ? typeid(*e) : typeid(*s);
    EXPECT_EQ(actual, *expected[p]) << p;
    const void* object = e ? static_cast<const void*>(e) : static_cast<const void*>(s);
    // Shared filters are told apart by address, so no two positions may share an object. Casting
    // to an untyped pointer lets entity and static filters be compared in one list.
    for (const void* other : seen) EXPECT_NE(object, other) << p;
    seen.push_back(object);
    // Asked twice, the same object.
    EXPECT_EQ(object, e ? static_cast<const void*>(shared_entfilter(position))
                        : static_cast<const void*>(shared_static_filter(position)));
  }
  // Just below and just above the range: the lookup answers null rather than reading outside the
  // table. The enum has a fixed underlying type, so 0 and 20 are valid values to pass.
  EXPECT_EQ(shared_entfilter(static_cast<shared_filter>(0)), nullptr);
  EXPECT_EQ(shared_static_filter(static_cast<shared_filter>(20)), nullptr);

  EXPECT_EQ(entfilter_reject_all(), shared_entfilter(shared_entfilter_reject_all));
  EXPECT_EQ(entfilter_accept_all(), shared_entfilter(shared_entfilter_accept_all));
  EXPECT_EQ(static_filter_reject_all(), shared_static_filter(shared_static_filter_reject_all));
  EXPECT_EQ(static_filter_accept_all(), shared_static_filter(shared_static_filter_accept_all));
  // A filter of the same class made elsewhere is not the shared one.
  const entfilter_reject_all_t mine;
  // A filter of one's own that rejects everything gives the same answers but does not match by
  // identity, so code that looks for the shared instance will not recognise it.
  EXPECT_NE(static_cast<const entfilter_base*>(&mine), entfilter_reject_all());

  stand_in e;
  // The buffer is never built into a leaf. That is enough here, because the accept-all and
  // reject-all filters ignore their arguments.
  alignas(16) uint8_t leaf[box_leaf_max_bytes] = {};
  const local_collision_query q{};
  EXPECT_FALSE(entfilter_reject_all()->accept(&e, nullptr, &q));
  EXPECT_TRUE(entfilter_accept_all()->accept(&e, nullptr, &q));
  EXPECT_FALSE(static_filter_reject_all()->accept(leaf, &q));
  EXPECT_TRUE(static_filter_accept_all()->accept(leaf, &q));
}

}  // namespace
