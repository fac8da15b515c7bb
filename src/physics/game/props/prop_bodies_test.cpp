/*
 * Checks how prop bodies are made and released: mass and moments, placement on the centroid,
 * random first motion, events, refusals and the walk over a conglomerate. Most tests build a small
 * hull or mesh, hang it on a test_prop, call phys_body_create and inspect the rigid body and its
 * record. The fixture supplies a small physics world, an empty body record pool and one entity
 * record for the bodies to belong to. Event callbacks write to a global list that is cleared
 * before each test. Tests hand back what they take, so the pool counts can be compared.
 */
#include "physics/game/props/prop_bodies.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "crt/crt.h"
#include "entity/model/entity_names.h"
#include "entity/model/entity_test_support.h"
#include "physics/collision/entities/filters/filter_test_support.h"
#include "physics/collision/static_world/mesh_test_support.h"
#include "physics/engine/phys_test_world.h"
#include "physics/game/candidates/convex_test_support.h"
#include "physics/game/physics_world.h"
#include "physics/game/props/prop_stage_ops.h"

namespace {

// An entity whose virtual answers come from public fields, so a test can swap the geometry or turn
// it into a vehicle between two calls.
class test_prop : public entity_base {
 public:
  test_prop() : entity_base(string_hash("test_prop"), 0) {}
  collision_geometry* get_colgeom() const override { return geometry; }
  bool is_vehicle() const override { return vehicle; }
  bool is_conglomerate() const override { return conglomerate; }
  // Sets the axes to identity as well, so a placed prop is never turned.
  void place(float x, float y, float z) {
    world_po->set_identity();
    world_po->m[3][0] = x;
    world_po->m[3][1] = y;
    world_po->m[3][2] = z;
  }
  collision_geometry* geometry = nullptr;
  bool vehicle = false;
  bool conglomerate = false;
};

struct event_seen {
  uint32_t id;
  uint32_t recipient;
};
std::vector<event_seen> g_events;
// The registered data is the event id itself, so one callback can serve both events. It is a plain
// function with no test object to write to, which is why the list is global.
void record_event(event*, uint32_t recipient, uint32_t data) { g_events.push_back({data, recipient}); }

class PropBodies : public entity_test::world_fixture {
 protected:
  void SetUp() override {
    entity_test::world_fixture::SetUp();
    g_phys_body_records.reset();
    g_events.clear();
    record.owner = nullptr;
    // Mode 3 does not hold the owner-only bit, so members get bodies unless a test adds it.
    record.mode = 3;
    record.first = record.last = nullptr;
    record.body_count = 0;
  }
  void TearDown() override {
    // Records are dropped before the base fixture takes the entities' world apart.
    g_phys_body_records.reset();
    entity_test::world_fixture::TearDown();
  }
  void listen(entity_base& e) {
    e.add_callback(event_id::PROP_PHYSICS_START, record_event, event_id::PROP_PHYSICS_START, false);
    e.add_callback(event_id::PROP_PHYSICS_STOP, record_event, event_id::PROP_PHYSICS_STOP, false);
  }
  int count_events(uint32_t id) const {
    int n = 0;
    for (const event_seen& s : g_events) n += s.id == id;
    return n;
  }

  phys_test::scoped_world world{phys_test::small_info(8)};
  // Members are initialised in the order declared, so the world above already exists when this
  // baseline is read. Tests compare against it to show that no rigid body was left behind.
  const int32_t bodies_at_start = world.world->bodies.count;
  phys_entity_record record{};
};

// Rows sit on both sides of the 0.25 limit. In the last one, the x moment uses the other two
// sides: 6 / 12 * (1 + 9) = 5.
TEST(PropMassProperties, TheQuarterRule) {
  struct row {
    vector3d extent;
    bool compact;
    float mass;
    float moment_x;
  };
  const float pi = 3.1415925f;
  const float r = 0.125f;
  // At unit density the mass equals the volume, about 0.00818 for this radius.
  const float sphere_mass = 4.0f / 3.0f * pi * r * r * r;
  const row rows[] = {
      // Diagonal exactly 0.25: sphere of radius 0.125.
      {{0.25f, 0, 0}, true, sphere_mass, 0.4f * sphere_mass * r * r},
      // Just above: box moments (a line has no volume).
      {{0.2500001f, 0, 0}, false, 0.0f, 0.0f},
      // A 2 x 1 x 3 box.
      {{2, 1, 3}, false, 6.0f, 6.0f / 12.0f * (1 + 9)},
  };
  for (const row& x : rows) {
    vector4 moments;
    float mass;
    bool compact;
    prop_mass_properties(x.extent, moments, mass, compact);
    EXPECT_EQ(compact, x.compact) << x.extent.x;
    EXPECT_NEAR(mass, x.mass, 1e-6f);
    EXPECT_NEAR(moments.x, x.moment_x, 1e-6f);
  }
}

// Covers a box heavy enough to keep its own mass, a light one raised to mass 1, and one small
// enough for sphere inertia. Each must scale its moments by the same factor as its mass.
TEST_F(PropBodies, MassIsAtLeastOneAndTheMomentsFollowIt) {
  struct row {
    vector3d half;   // the hull box's half extents
    float mass;      // the body's mass
    float moment_x;  // Ixx
    uint32_t sphere_flag;
  };
  const row rows[] = {
      // 2 x 2 x 2: unit-density mass 8, Ixx = 8/12 * 8.
      {{1, 1, 1}, 8.0f, 8.0f / 12.0f * 8.0f, 0},
      // 0.5 x 0.5 x 0.5: m0 = 0.125 < 1, so mass 1 with Ixx = (0.25 + 0.25) / 12.
      {{0.25f, 0.25f, 0.25f}, 1.0f, 0.5f / 12.0f, 0},
      // 0.1 cube: diagonal 0.173, sphere of radius 0.0866 scaled to mass 1.
      {{0.05f, 0.05f, 0.05f}, 1.0f, 0.4f * 0.0866025f * 0.0866025f, rigid_body_sphere_inertia},
  };
  for (const row& x : rows) {
    test_hull hull(test_hull::box(vector3d(0, 0, 0), x.half));
    test_prop e;
    e.geometry = &hull.geometry;
    e.place(0, 5, 0);
    phys_body_record* b = phys_body_create(&record, &e, nullptr, 0.0f, nullptr);
    ASSERT_NE(b, nullptr);
    // The body stores inverses, so they are turned back before comparing. The tolerance is
    // relative because the rows differ widely in size.
    EXPECT_NEAR(1.0f / b->body->inv_mass, x.mass, 1e-4f * x.mass);
    EXPECT_NEAR(1.0f / b->body->inv_inertia.x, x.moment_x, 1e-3f * x.moment_x);
    EXPECT_EQ(b->body->flags & rigid_body_sphere_inertia, x.sphere_flag);
    EXPECT_FLOAT_EQ(b->body->gravity_scale, 2.0f);
    EXPECT_FLOAT_EQ(b->body->max_angular_speed, 20.0f);
    EXPECT_NE(b->body->flags & rigid_body_prop, 0u);
    EXPECT_NE(e.flags2 & entity_flags2_has_body, 0u);
    // Released in each round, so the next row starts without a body and the count after the loop
    // must be zero.
    phys_body_release(b);
    EXPECT_EQ(e.flags2 & entity_flags2_has_body, 0u);
  }
  EXPECT_EQ(g_phys_body_records.count(), 0);
}

// Two triangles make a 2 x 2 square in the plane y = 0. Its box has no volume, so m0 is zero and
// the moments must come from the per-mass formula.
TEST_F(PropBodies, FlatMeshGetsFiniteMoments) {
  mesh_block_desc d;
  d.triangles.push_back({vector3d(0, 0, 0), vector3d(0, 0, 2), vector3d(2, 0, 0)});
  d.triangles.push_back({vector3d(2, 0, 0), vector3d(0, 0, 2), vector3d(2, 0, 2)});
  test_mesh m(d);
  ASSERT_NE(m.mesh.mesh, nullptr);
  test_prop e;
  e.geometry = &m.mesh;
  e.place(0, 0, 0);
  phys_body_record* b = phys_body_create(&record, &e, nullptr, 0.0f, nullptr);
  ASSERT_NE(b, nullptr);
  EXPECT_FLOAT_EQ(1.0f / b->body->inv_mass, 1.0f);
  // Unit mass spread over a 2 x 0 x 2 plate.
  EXPECT_NEAR(1.0f / b->body->inv_inertia.x, 4.0f / 12.0f, 1e-5f);
  // About y both sides count: (4 + 4) / 12, twice the x moment.
  EXPECT_NEAR(1.0f / b->body->inv_inertia.y, 8.0f / 12.0f, 1e-5f);
  EXPECT_TRUE(std::isfinite(b->body->inv_inertia.z));
  phys_body_release(b);
}

TEST_F(PropBodies, BodySitsOnTheCentroidAndTheOffsetUndoesIt) {
  // A tetrahedron: its surface centroid (k, k, k) is not its box centre.
  test_hull tet({vector3d(0, 0, 0), vector3d(1, 0, 0), vector3d(0, 1, 0), vector3d(0, 0, 1)});
  // Area of the slanted face. The three right-angled faces have area 0.5 each, so the whole
  // surface is 1.5 + s.
  const double s = std::sqrt(3.0) / 2.0;
  // The face in the plane x = 0 adds nothing to the x centroid; two faces of area 0.5 and the
  // slanted one have theirs at 1/3. That gives (1/3) * (1 + s) / (1.5 + s), about 0.263, and by
  // symmetry the same for y and z.
  const float k = static_cast<float>((1.0 / 3.0) * (1.0 + s) / (1.5 + s));
  test_prop e;
  e.geometry = &tet.geometry;
  // Turned a quarter about y (x axis -> -z), standing at (10, 2, 0).
  e.world_po->set_identity();
  // Rows are the images of the axes: local x goes to (0, 0, -1), and local z to (1, 0, 0) on the
  // next line.
  e.world_po->m[0][0] = 0, e.world_po->m[0][2] = -1;
  e.world_po->m[2][0] = 1, e.world_po->m[2][2] = 0;
  e.world_po->m[3][0] = 10, e.world_po->m[3][1] = 2;
  phys_body_record* b = phys_body_create(&record, &e, nullptr, 0.0f, nullptr);
  ASSERT_NE(b, nullptr);
  // The local centre (k, k, k) turns into (k, k, -k) and is then added to (10, 2, 0).
  EXPECT_NEAR(b->body->pose.m[3][0], 10 + k, 1e-5f);
  EXPECT_NEAR(b->body->pose.m[3][1], 2 + k, 1e-5f);
  EXPECT_NEAR(b->body->pose.m[3][2], -k, 1e-5f);
  // The offset lives in the entity's local space, so the turn does not show in it: x and z are
  // both -k.
  EXPECT_NEAR(b->offset.m[3][0], -k, 1e-6f);
  EXPECT_NEAR(b->offset.m[3][2], -k, 1e-6f);
  // The reference point defaults to the body's world centre.
  EXPECT_NEAR(b->reference.x, 10 + k, 1e-5f);
  // Offset composed with the body pose gives back the entity pose.
  matrix4x4 back;
  // The offset comes first, in local space, and the body pose second. The other order would shift
  // along world axes and fail for this turned entity.
  matrix4x4_multiply(back, b->offset, b->body->pose);
  for (int r = 0; r < 4; ++r)
    for (int c = 0; c < 3; ++c) EXPECT_NEAR(back.m[r][c], e.world_po->m[r][c], 1e-5f) << r << c;
  EXPECT_EQ(b->shape()->get_kind(), phys_gjk_kind_convex_hull);
  phys_body_release(b);

  // A vehicle keeps the box centre.
  e.vehicle = true;
  b = phys_body_create(&record, &e, nullptr, 0.0f, nullptr);
  ASSERT_NE(b, nullptr);
  // The tetrahedron's box runs from 0 to 1, so its centre is 0.5 rather than the centroid's 0.263.
  EXPECT_NEAR(b->offset.m[3][0], -0.5f, 1e-6f);
  phys_body_release(b);
}

// Pins the use of rand(): the number of draws, their order and their scale. Other code sharing the
// generator would see a different sequence if any of these changed.
TEST_F(PropBodies, SixDrawsEvenWithoutSpin) {
  test_hull hull(test_hull::box(vector3d(0, 0, 0), vector3d(1, 1, 1)));
  test_prop e;
  e.geometry = &hull.geometry;
  e.place(0, 0, 0);
  srand(77);
  // Six values for the body and a seventh to show where the sequence stands afterwards.
  int r[7];
  for (int& x : r) x = rand();

  // The same seed replays the same values, now consumed by phys_body_create.
  srand(77);
  const vector4 v(1, 2, 3, 0);
  phys_body_record* b = phys_body_create(&record, &e, &v, 0.0f, nullptr);
  ASSERT_NE(b, nullptr);
  // The next draw is the seventh, so exactly six were used although spin is zero.
  EXPECT_EQ(rand(), r[6]);
  // Exact comparison works because each draw is multiplied by zero, leaving the given velocity
  // untouched.
  EXPECT_EQ(b->body->velocity.x, 1.0f);
  EXPECT_EQ(b->body->velocity.y, 2.0f);
  EXPECT_EQ(b->body->velocity.z, 3.0f);
  EXPECT_EQ(b->body->angular_velocity.x, 0.0f);
  EXPECT_EQ(b->body->angular_velocity.z, 0.0f);
  phys_body_release(b);

  // With spin, every draw counts once, minus 16383, in order (small enough
  // to stay under the speed limit).
  const float spin = 16.383f;
  // Comes to 0.001 per unit, so a draw of 17383 would add 1.0 to its component.
  const float k = spin / 16383.0f;
  srand(77);
  b = phys_body_create(&record, &e, &v, spin, nullptr);
  ASSERT_NE(b, nullptr);
  // Draws 0 to 2 go to the linear velocity, on top of the given one, and draws 3 to 5 to the
  // angular velocity, which starts at zero.
  EXPECT_FLOAT_EQ(b->body->velocity.x, 1.0f + float(r[0] - 16383) * k);
  EXPECT_FLOAT_EQ(b->body->velocity.z, 3.0f + float(r[2] - 16383) * k);
  EXPECT_FLOAT_EQ(b->body->angular_velocity.x, float(r[3] - 16383) * k);
  EXPECT_FLOAT_EQ(b->body->angular_velocity.z, float(r[5] - 16383) * k);
  phys_body_release(b);
}

// The limit keeps the direction: a length of 300 is scaled by 250 / 300, so 180 becomes 150 and
// 240 becomes 200.
TEST_F(PropBodies, StartingVelocityIsLimitedTo250) {
  test_hull hull(test_hull::box(vector3d(0, 0, 0), vector3d(1, 1, 1)));
  test_prop e;
  e.geometry = &hull.geometry;
  e.place(0, 0, 0);
  const vector4 v(180, 0, 240, 0);  // length 300
  phys_body_record* b = phys_body_create(&record, &e, &v, 0.0f, nullptr);
  ASSERT_NE(b, nullptr);
  EXPECT_NEAR(b->body->velocity.x, 150.0f, 1e-3f);
  EXPECT_NEAR(b->body->velocity.z, 200.0f, 1e-3f);
  phys_body_release(b);
}

// Follows one body from creation to release, checking the record's links and that each step raises
// exactly one event.
TEST_F(PropBodies, StartAndStopEvents) {
  test_hull hull(test_hull::box(vector3d(0, 0, 0), vector3d(1, 1, 1)));
  // A value set on the hull block, to be found again as the record's surface id.
  hull.block()->material = 42;
  test_prop e;
  listen(e);
  e.geometry = &hull.geometry;
  e.place(0, 0, 0);
  // A reference given by the caller replaces the default, which would be the body's world centre
  // at the origin.
  const vector4 reference(5, 6, 7, 0);
  phys_body_record* b = phys_body_create(&record, &e, nullptr, 0.0f, &reference);
  ASSERT_NE(b, nullptr);
  EXPECT_EQ(b->surface_id, 42u);
  EXPECT_EQ(b->reference.y, 6.0f);
  EXPECT_EQ(b->entity, &e);
  EXPECT_EQ(b->record, &record);
  ASSERT_EQ(g_events.size(), 1u);
  EXPECT_EQ(g_events[0].id, event_id::PROP_PHYSICS_START);
  EXPECT_EQ(g_events[0].recipient, e.handle);
  // Cleared by hand so that finding the flag after the release proves the release set it.
  e.flags2 &= ~entity_base::flags2_queued_moved;

  // From here on the record belongs to the pool again, so only the entity and the event list are
  // examined.
  phys_body_release(b);
  ASSERT_EQ(g_events.size(), 2u);
  EXPECT_EQ(g_events[1].id, event_id::PROP_PHYSICS_STOP);
  EXPECT_EQ(e.flags2 & entity_flags2_has_body, 0u);
  EXPECT_NE(e.flags2 & entity_base::flags2_queued_moved, 0u);  // marked moved
  EXPECT_EQ(g_phys_body_records.count(), 0);
}

// One case for each way to be refused: no hull bound, no mesh bound, no surface area, no vertices,
// a kind that is neither mesh nor hull, and no geometry at all.
TEST_F(PropBodies, UnusableGeometryMakesNoBody) {
  cg_convex_hull unbound;
  cg_mesh unbound_mesh;
  test_hull flat({vector3d(0, 0, 0), vector3d(1, 0, 0), vector3d(0, 1, 0), vector3d(0, 0, 1)});
  float* v = const_cast<float*>(flat.block()->vertices);
  // Zeroing y and z after the hull is built puts its vertices on the x axis. The vertex count
  // stays positive, so only the area test can reject it.
  for (uint32_t i = 0; i < flat.block()->vertex_count; ++i) v[3 * i + 1] = v[3 * i + 2] = 0;
  test_hull no_vertices(test_hull::box(vector3d(0, 0, 0), vector3d(1, 1, 1)));
  // Only the count changes; the hull block is still there, so this case gets past the null test
  // and fails on the count.
  no_vertices.block()->vertex_count = 0;
  filter_test::capsule_geometry capsule;
  collision_geometry* cases[] = {&unbound, &unbound_mesh, &flat.geometry, &no_vertices.geometry, &capsule.capsule,
                                 nullptr};
  for (collision_geometry* g : cases) {
    test_prop e;
    listen(e);
    e.geometry = g;
    e.place(0, 0, 0);
    EXPECT_EQ(phys_body_create(&record, &e, nullptr, 0.0f, nullptr), nullptr);
    EXPECT_EQ(e.flags2 & entity_flags2_has_body, 0u);
    // The same refusal through the outer call: nothing may be chained to the record either.
    phys_entity_add_bodies(&e, nullptr, &record, nullptr, 0.0f, nullptr);
    EXPECT_EQ(record.body_count, 0);
  }
  EXPECT_TRUE(g_events.empty());
  EXPECT_EQ(g_phys_body_records.count(), 0);
  // Refused geometry must not have cost a rigid body.
  EXPECT_EQ(world.world->bodies.count, bodies_at_start);
}

// Empties each pool in turn. Either shortage must give null, no flag and no event, and must not
// use up an entry of the other pool.
TEST_F(PropBodies, FullPoolsMakeNoBodyAndLeaveTheEntityStatic) {
  test_hull hull(test_hull::box(vector3d(0, 0, 0), vector3d(1, 1, 1)));
  test_prop e;
  listen(e);
  e.geometry = &hull.geometry;
  e.place(0, 0, 0);

  // Body records all in use (nothing to evict).
  std::vector<phys_body_record*> taken;
  while (!g_phys_body_records.full()) taken.push_back(g_phys_body_records.take());
  EXPECT_EQ(phys_body_create(&record, &e, nullptr, 0.0f, nullptr), nullptr);
  EXPECT_EQ(e.flags2 & entity_flags2_has_body, 0u);
  // The record pool is tested before a rigid body is allocated, so none was taken.
  EXPECT_EQ(world.world->bodies.count, bodies_at_start);
  g_phys_body_records.reset();

  // The engine's rigid bodies all in use.
  std::vector<rigid_body*> bodies;
  while (rigid_body* rb = phys_pool_alloc_rigid_body(true)) bodies.push_back(rb);
  EXPECT_EQ(phys_body_create(&record, &e, nullptr, 0.0f, nullptr), nullptr);
  EXPECT_EQ(e.flags2 & entity_flags2_has_body, 0u);
  // The rigid body is requested before a record is taken, so this failure leaves the record pool
  // empty.
  EXPECT_EQ(g_phys_body_records.count(), 0);
  EXPECT_TRUE(g_events.empty());
  // Running dry is an expected outcome here: neither the draining loop nor the failed creation may
  // report it.
  EXPECT_EQ(phys_test::count_reports("OUT_OF_MEMORY"), 0);
  for (rigid_body* rb : bodies) phys_free_rigid_body(rb);
}

std::vector<phys_body_record*> g_evictable;
int g_evictions = 0;
// Stands in for the eviction service and frees one prepared record per call. The counter also
// rises on a call that finds nothing to free.
bool evict_one() {
  ++g_evictions;
  if (g_evictable.empty()) return false;
  g_phys_body_records.free(g_evictable.back());
  g_evictable.pop_back();
  return true;
}

TEST_F(PropBodies, FullBodyPoolAsksForEvictionOnlyForUsableGeometry) {
  // The hooks are shared beyond this test, so they are kept and put back at the end.
  const phys_interface_services saved = phys_interface_hooks();
  {
    phys_interface_services hooks = phys_interface_hooks();
    hooks.evict_oldest = evict_one;
    phys_interface_hooks.install(hooks);
  }
  g_evictions = 0;
  g_evictable.clear();
  while (!g_phys_body_records.full()) g_evictable.push_back(g_phys_body_records.take());
  // Keeps the last two records in the list. The others stay in use, so the pool can be relieved
  // exactly twice.
  g_evictable.erase(g_evictable.begin(), g_evictable.end() - 2);  // only two can go

  cg_convex_hull unbound;
  test_prop bare;
  bare.geometry = &unbound;
  // The pool is full here, yet the geometry test comes first and returns before eviction is
  // considered.
  EXPECT_EQ(phys_body_create(&record, &bare, nullptr, 0.0f, nullptr), nullptr);
  EXPECT_EQ(g_evictions, 0);  // nothing evicted for an entity that cannot move

  test_hull hull(test_hull::box(vector3d(0, 0, 0), vector3d(1, 1, 1)));
  test_prop e;
  e.geometry = &hull.geometry;
  e.place(0, 0, 0);
  phys_body_record* b = phys_body_create(&record, &e, nullptr, 0.0f, nullptr);
  ASSERT_NE(b, nullptr);
  // One freed record is enough: full() turns false and the loop stops.
  EXPECT_EQ(g_evictions, 1);
  // The same entity can be used again because phys_body_create does not look at the body flag;
  // that test is made in phys_entity_add_bodies.
  phys_body_record* c = phys_body_create(&record, &e, nullptr, 0.0f, nullptr);
  ASSERT_NE(c, nullptr);
  EXPECT_EQ(g_evictions, 2);
  // Nothing left to evict: the loop ends and no body is made.
  EXPECT_EQ(phys_body_create(&record, &e, nullptr, 0.0f, nullptr), nullptr);
  // The third call asks once, is told no and gives up instead of looping.
  EXPECT_EQ(g_evictions, 3);
  phys_interface_hooks.install(saved);
}

// Runs the walk over a hand-built tree, first with members included, then repeated, then with the
// owner-only bit set.
TEST_F(PropBodies, MembersOfTheConglomerateUnlessOwnerOnly) {
  test_hull hull(test_hull::box(vector3d(0, 0, 0), vector3d(0.5f, 0.5f, 0.5f)));
  test_prop owner, a, b, stranger;
  owner.conglomerate = true;
  for (test_prop* p : {&owner, &a, &b, &stranger}) {
    p->geometry = &hull.geometry;
    p->place(0, 0, 0);
  }
  // a and b are members; stranger is a child that belongs to no conglomerate.
  a.flags |= entity_base::flag_member;
  b.flags |= entity_base::flag_member;
  a.parent = b.parent = stranger.parent = &owner;
  owner.first_child = &a;
  // The stranger stands between the two members, so b is reached only if the walk passes over it
  // and goes on.
  a.next_sibling = &stranger;
  stranger.next_sibling = &b;

  phys_entity_add_bodies(&owner, &owner, &record, nullptr, 0.0f, nullptr);
  ASSERT_EQ(record.body_count, 3);
  // The chain follows the walk: the owner first, then its members in sibling order.
  EXPECT_EQ(record.first->entity, &owner);
  EXPECT_EQ(record.first->next->entity, &a);
  EXPECT_EQ(record.last->entity, &b);
  EXPECT_EQ(stranger.flags2 & entity_flags2_has_body, 0u);

  // A second start adds nothing to entities that already have a body.
  phys_entity_add_bodies(&owner, &owner, &record, nullptr, 0.0f, nullptr);
  EXPECT_EQ(record.body_count, 3);

  for (phys_body_record* r = record.first; r != nullptr;) {
    // Read before the release, since the record returns to the pool there.
    phys_body_record* next = r->next;
    phys_body_release(r);
    r = next;
  }
  // Releasing the bodies does not reset the entity record, so its chain and count are emptied by
  // hand before the next start.
  record.first = record.last = nullptr;
  record.body_count = 0;
  record.mode = phys_mode_owner_only | 3;
  phys_entity_add_bodies(&owner, &owner, &record, nullptr, 0.0f, nullptr);
  // The owner-only bit ends the walk after the owner, though a and b no longer have bodies and
  // could take new ones.
  EXPECT_EQ(record.body_count, 1);
  EXPECT_EQ(record.first->entity, &owner);
  phys_body_release(record.first);
  // The links were set by hand between local objects, so they are cut before any of them is
  // destroyed.
  for (test_prop* p : {&owner, &a, &b, &stranger}) p->parent = p->first_child = p->next_sibling = nullptr;
  // Made as plain entities: unmarked, they are taken apart as they were made.
  a.flags &= ~entity_base::flag_member;
  b.flags &= ~entity_base::flag_member;
}

}  // namespace
