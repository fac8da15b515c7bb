/*
 * Checks the ragdoll system from table building to release, by building ragdolls on a test
 * mannequin and comparing bodies, joints and bones with values worked out by hand. The fixture
 * replaces the physical interface hooks with ones that answer from a settable struct, makes a
 * physics world and loads the mannequin. A test then calls ragdoll_create, moves the bodies or
 * steps the world, and reads the bones back from the mannequin. Hooks, job switch, physics world,
 * ragdoll pool and pose capture are global state, so the fixture restores or resets them, dropping
 * ragdolls before the world that holds their bodies. The last tests drop the mannequin onto a
 * small city and watch joint gaps and cone angles until it settles.
 */
#include "physics/game/ragdoll/ragdoll.h"

#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <vector>

#include "core/base/process_flags.h"
#include "entity/model/entity_test_support.h"
#include "physics/collision/queries/query_test_support.h"
#include "physics/engine/constraints/phys_ragdoll_joint.h"
#include "physics/engine/phys_test_world.h"
#include "physics/game/physics_world.h"
#include "physics/game/ragdoll/ragdoll_test_support.h"

namespace {

// Matrices act on row vectors here: rows 0 to 2 are the axes and row 3 is the translation.
vector3d pos(const matrix4x4& m) { return {m.m[3][0], m.m[3][1], m.m[3][2]}; }
vector3d axis(const matrix4x4& m, int r) { return {m.m[r][0], m.m[r][1], m.m[r][2]}; }
// Computes p * m with p's w taken as 1, so the translation is added. That makes it right for
// points and wrong for directions.
vector3d through(const matrix4x4& m, const vector3d& p) {
  return {p.x * m.m[0][0] + p.y * m.m[1][0] + p.z * m.m[2][0] + m.m[3][0],
          p.x * m.m[0][1] + p.y * m.m[1][1] + p.z * m.m[2][1] + m.m[3][1],
          p.x * m.m[0][2] + p.y * m.m[1][2] + p.z * m.m[2][2] + m.m[3][2]};
}
float distance(const vector3d& a, const vector3d& b) {
  const float x = a.x - b.x, y = a.y - b.y, z = a.z - b.z;
  return std::sqrt(x * x + y * y + z * z);
}
// The comparison is strict, so a tolerance of 0 would fail even for equal points, and a NaN
// coordinate fails at any tolerance. A failure is recorded without ending the test.
void expect_near(const vector3d& a, const vector3d& b, float tolerance, const char* what) {
  EXPECT_LT(distance(a, b), tolerance) << what << ": (" << a.x << ", " << a.y << ", " << a.z << ") against ("
                                       << b.x << ", " << b.y << ", " << b.z << ")";
}
// Row 3 goes through axis() as well, so one tolerance covers both the unit axes and the position.
void expect_frame_near(const matrix4x4& a, const matrix4x4& b, float tolerance, const char* what) {
  for (int r = 0; r < 4; ++r) expect_near(axis(a, r), axis(b, r), tolerance, what);
}
// Turns about y first and then places the result at `at`. A positive angle swings the x axis
// towards minus z: a quarter turn takes (1, 0, 0) to (0, 0, -1) plus `at`. With angle 0 it is a
// pure translation.
matrix4x4 turn_about_y(float angle, const vector3d& at) {
  matrix4x4 m;
  m.set_identity();
  m.m[0][0] = std::cos(angle);
  m.m[0][2] = -std::sin(angle);
  m.m[2][0] = std::sin(angle);
  m.m[2][2] = std::cos(angle);
  m.m[3][0] = at.x;
  m.m[3][1] = at.y;
  m.m[3][2] = at.z;
  return m;
}
// With row vectors the left factor applies first. product(pose, t) therefore moves a posed body by
// t in world space, and product(bone, inverse of another frame) expresses the bone in that frame.
matrix4x4 product(const matrix4x4& a, const matrix4x4& b) {
  matrix4x4 out;
  matrix4x4_multiply(out, a, b);
  return out;
}

// Indexed by part number, in the same order as ragdoll_part_defs and the ragdoll's body and joint
// arrays, so one index i serves for all of them. Entry 0 is the root.
const char* const body_bones[ragdoll_part_count] = {
    "BIP01 PELVIS",   "BIP01 HEAD",     "BIP01 L UPPERARM", "BIP01 L FOREARM", "BIP01 R UPPERARM",
    "BIP01 R FOREARM", "BIP01 L THIGH", "BIP01 L CALF",     "BIP01 R THIGH",   "BIP01 R CALF"};

// The physical interface the ragdolls ask, as the tests set it.
struct fake_interface {
  // Start velocity for new bodies; a complete pose capture adds to it.
  vector4 velocity{0, 0, 0, 0};
  uint32_t pendulums = 0;  // the anchored / resolved answer
  uint32_t flags = physical_interface_gravity_on;
  // Any time above zero stands for an actor already falling, for which the frame drive is expected
  // to write a gravity scale of 0.
  float fall = 0.0f;
  float gravity = 9.5f;
  // An output, unlike the other fields: the set_substep_limit hook stores its argument here for
  // the frame test to compare.
  float substep_limit = 0.0f;
};
// The hooks are lambdas without captures, so they reach the running test's state through this
// pointer and the owner below.
fake_interface* g_fake = nullptr;
entity_base* g_fake_owner = nullptr;
// The handle handed out by the find hook is really a fake_interface under another type. It must be
// cast back here before use, because reading it as a physical_interface would read unrelated
// memory.
fake_interface* fake(physical_interface* pi) { return reinterpret_cast<fake_interface*>(pi); }

// The entity world, a game-sized physics world with the stage, jobs off,
// and the mannequin standing at (0, 5, 0) with an interface.
class Ragdoll : public entity_test::world_fixture {
 protected:
  // Old hooks and the job switch are saved before being overwritten, so TearDown can put them
  // back. The closing ASSERT matters: GoogleTest skips the test body after a fatal failure in
  // SetUp, so tests may use actor() without checking it.
  void SetUp() override {
    world_fixture::SetUp();
    saved_jobs_ = jobs_enabled;
    jobs_enabled = false;
    saved_services_ = phys_interface_hooks();
    g_fake = &fake_;
    phys_interface_services s{};
    // Ownership is decided by pointer, so only the mannequin loaded last has an interface and any
    // other entity gets null. load() must refresh g_fake_owner each time for this to hold.
    s.find = [](entity_base* e) -> physical_interface* {
      return e == g_fake_owner ? reinterpret_cast<physical_interface*>(g_fake) : nullptr;
    };
    s.flags = [](physical_interface* pi) { return fake(pi)->flags; };
    // Neither unit length nor clean in w: the frame test expects (0, -1, 0) with w 0 on the
    // bodies, which a plain copy of this vector would not give.
    s.gravity_vector = [](physical_interface*) { return vector4(0, -2, 0, 7); };
    s.fall_time = [](physical_interface* pi) { return fake(pi)->fall; };
    s.get_gravity = [](physical_interface* pi) { return fake(pi)->gravity; };
    s.velocity = [](physical_interface* pi) { return fake(pi)->velocity; };
    s.set_up_pendulums = [](physical_interface* pi, float) { return fake(pi)->pendulums; };
    s.set_substep_limit = [](physical_interface* pi, float t) { fake(pi)->substep_limit = t; };
    phys_interface_hooks.install(s);
    world(phys_test::game_info());
    ASSERT_NE(load(), nullptr);
  }
  // Ragdolls go first because they point at bodies and joints in the world and at the mannequin.
  // The hooks are restored only after all of these are gone, so anything asked during release
  // still gets the scripted answers.
  void TearDown() override {
    ragdolls_reset();
    world_.reset();
    g_fake_owner = nullptr;
    man_.release();
    phys_interface_hooks.install(saved_services_);
    jobs_enabled = saved_jobs_;
    world_fixture::TearDown();
  }
  // Swaps in a physics world with other pool sizes, dropping existing ragdolls first. The explicit
  // reset ends the old world before the new one starts; assigning directly would construct the new
  // one while the old was still alive. The substep callback is registered again for each world.
  void world(const phys_mem_info& info) {
    ragdolls_reset();
    world_.reset();
    world_ = std::make_unique<phys_test::scoped_world>(info);
    phys_world_set_substep_callback(&physics_substep_collide);
  }
  // Replaces the mannequin and moves the interface to the new actor. Ragdolls on the previous one
  // should be gone by then, as their skeleton is replaced.
  conglomerate* load(const ragdoll_mannequin_options& options = {}) {
    conglomerate* g = man_.load(options, {0, 5, 0});
    g_fake_owner = g;
    return g;
  }
  conglomerate* actor() const { return man_.get(); }
  // Reads the current physics world, so it is valid only while world_ holds one. Returning to 0 is
  // how the tests detect leaked bodies.
  static int32_t bodies_in_use() { return g_phys_world->bodies.count; }
  static int32_t joints_in_use() { return g_phys_world->ragdolls.count; }

  fake_interface fake_;
  ragdoll_test::mannequin man_;
  std::unique_ptr<phys_test::scoped_world> world_;
  bool saved_jobs_ = false;
  phys_interface_services saved_services_{};
};

// ---- the part table ----

TEST(RagdollParts, PoseFlagsAreSetOnlyWithBothSnapshotsAndTheTarget) {
  // The capture state is global and outlives a test, so it is cleared on entry and again on exit.
  ragdoll_pose_flags_clear();
  ragdoll_set_pose_target(0.1f);
  EXPECT_FALSE(ragdoll_pose_flags_set());
  // Snapshot 1 is taken before snapshot 0, which shows that order does not matter, and a null
  // entity still marks its snapshot as taken.
  ragdoll_capture_pose(nullptr, 1);
  EXPECT_FALSE(ragdoll_pose_flags_set());
  ragdoll_capture_pose(nullptr, 0);
  EXPECT_TRUE(ragdoll_pose_flags_set());
  EXPECT_FLOAT_EQ(ragdoll_pose_flags.pose_value, 0.1f);
  ragdoll_pose_flags_clear();
}

TEST(RagdollParts, TheTableFollowsTheSkeletonsParentChainAndOnlyTheRootHasNoJoint) {
  // No ragdoll is created in this test, so the table is filled explicitly before it is read.
  ragdoll_build_part_defs();
  for (int32_t i = 0; i < ragdoll_part_count; ++i) {
    const ragdoll_part_def& d = ragdoll_part_defs[i];
    EXPECT_EQ(d.part_index, i);
    EXPECT_EQ(d.bone_a.value, compute_string_hash(body_bones[i]));
    // Comparing two booleans checks both directions: the root has no joint, and each other part
    // has one.
    EXPECT_EQ(d.joint_kind == ragdoll_joint_none, i == 0);
    // For the root, i is 0, so this also demands a negative parent index.
    EXPECT_LT(d.parent_index, i);  // parents come first
    EXPECT_LE(d.cone_count, 2);
  }
  // The hinges are the elbows and knees, each under the limb's upper part.
  for (int32_t i : {3, 5, 7, 9}) {
    EXPECT_EQ(ragdoll_part_defs[i].joint_kind, ragdoll_joint_hinge);
    EXPECT_EQ(ragdoll_part_defs[i].parent_index, i - 1);
  }
}

// ---- construction ----

TEST_F(Ragdoll, PartsCarryTheirMassesSphereInertiaAndSpheres) {
  // Creation returns null when refused, so each test asserts the result before following it.
  ragdoll* r = ragdoll_create(actor());
  ASSERT_NE(r, nullptr);
  // radius_a and radius_b belong to the first and second sphere. A part with one sphere repeats
  // its radius, so the minimum taken below is unaffected.
  struct row {
    int32_t part;
    float mass;
    int32_t spheres;
    float radius_a, radius_b;
  };
  // The torso is the only part with two different radii and the only heavy one; the masses add up
  // to 0.3 + 9 x 0.05 = 0.75.
  const row rows[] = {{0, 0.3f, 2, 0.175f, 0.2f},   {1, 0.05f, 1, 0.125f, 0.125f}, {2, 0.05f, 2, 0.075f, 0.075f},
                      {3, 0.05f, 2, 0.075f, 0.075f}, {4, 0.05f, 2, 0.075f, 0.075f}, {5, 0.05f, 2, 0.075f, 0.075f},
                      {6, 0.05f, 2, 0.125f, 0.125f}, {7, 0.05f, 2, 0.125f, 0.125f}, {8, 0.05f, 2, 0.125f, 0.125f},
                      {9, 0.05f, 2, 0.125f, 0.125f}};
  for (const row& c : rows) {
    SCOPED_TRACE(c.part);
    const rigid_body* b = r->physics.bodies[c.part];
    ASSERT_NE(b, nullptr);
    EXPECT_NEAR(1.0f / b->inv_mass, c.mass, 1e-6f);
    // A solid sphere of radius 0.3: 2/5 m r^2 about every axis.
    const float moment = 0.4f * c.mass * 0.09f;
    // That is 0.4 x 0.3 x 0.09 = 0.0108 for the torso and 0.0018 for the other parts. The 0.3
    // radius is the same for all of them and is not the radius of their collision spheres.
    EXPECT_NEAR(1.0f / b->inv_inertia.x, moment, 1e-6f);
    EXPECT_NEAR(1.0f / b->inv_inertia.y, moment, 1e-6f);
    EXPECT_NEAR(1.0f / b->inv_inertia.z, moment, 1e-6f);
    EXPECT_TRUE(b->flags & rigid_body_sphere_inertia);
    const phys_ragdoll_part* part = ragdoll_find_part(r, c.part);
    ASSERT_NE(part, nullptr);
    // The collision part and the physics list must refer to the very same body, or contacts would
    // push something other than what the joints hold.
    EXPECT_EQ(part->body, b);
    // The cast is unchecked and relies on each part using this shape type, including the head,
    // which merely sets sphere_count to 1.
    const auto* shape = static_cast<const phys_gjk_geom_double_sphere*>(part->shape);
    ASSERT_EQ(shape->sphere_count, c.spheres);
    // A sphere's radius is stored in two pieces, a margin shared by both spheres and an extra of
    // its own. Only the sum is checked: 0.175 and 0.2 for the torso.
    EXPECT_NEAR(shape->margin + shape->extra_1, c.radius_a, 1e-6f);
    if (c.spheres == 2) {
      EXPECT_NEAR(shape->margin + shape->extra_2, c.radius_b, 1e-6f);
    }
    // The part keeps the smaller of its two radii, 0.175 for the torso.
    EXPECT_NEAR(part->radius, std::min(c.radius_a, c.radius_b), 1e-6f);
  }
}

TEST_F(Ragdoll, TheHeadSphereSitsHalfwayToItsPointAndTheTorsoStopsShortOfTheHead) {
  // The re-pose turns the head; read the bones after the build.
  ragdoll* r = ragdoll_create(actor());
  ASSERT_NE(r, nullptr);
  const matrix4x4 head = man_.world_frame("BIP01 HEAD");
  const matrix4x4 pelvis = man_.world_frame("BIP01 PELVIS");

  const phys_ragdoll_part* head_part = ragdoll_find_part(r, 1);
  const auto* hs = static_cast<const phys_gjk_geom_double_sphere*>(head_part->shape);
  // Shape centres are in body space, so zero means the single sphere sits exactly on the body's
  // origin.
  expect_near(vector3d(hs->centre_1.x, hs->centre_1.y, hs->centre_1.z), vector3d(0, 0, 0), 1e-6f, "head sphere");
  // The offset is given in the head bone's own frame, along its negative x axis, so it turns with
  // the head.
  expect_near(pos(r->physics.bodies[1]->pose), through(head, vector3d(-0.175f, 0, 0)), 1e-4f, "head body");

  const phys_ragdoll_part* torso = ragdoll_find_part(r, 0);
  const auto* ts = static_cast<const phys_gjk_geom_double_sphere*>(torso->shape);
  const matrix4x4& body = r->physics.bodies[0]->pose;
  const vector3d head_point = pos(head), pelvis_point = pos(pelvis);
  const float length = distance(head_point, pelvis_point);
  const vector3d towards{(pelvis_point.x - head_point.x) / length, (pelvis_point.y - head_point.y) / length,
                         (pelvis_point.z - head_point.z) / length};
  // The pull is measured from 0.225, which is 0.025 above the 0.2 radius the shape ends up with,
  // just as the calves use 0.15 against 0.125. It comes to 0.16875 and not 0.15.
  const float pull = 0.75f * 0.225f;
  const vector3d short_point{head_point.x + towards.x * pull, head_point.y + towards.y * pull,
                             head_point.z + towards.z * pull};
  // The centres are stored relative to the body, so they pass through its pose before being
  // compared with world points.
  expect_near(through(body, vector3d(ts->centre_2.x, ts->centre_2.y, ts->centre_2.z)), short_point, 1e-4f,
              "torso's second sphere");
  expect_near(through(body, vector3d(ts->centre_1.x, ts->centre_1.y, ts->centre_1.z)), pelvis_point, 1e-4f,
              "torso's first sphere");
  // The torso's centre is halfway between pelvis and head (unmoved by the pull).
  expect_near(pos(body), vector3d((head_point.x + pelvis_point.x) / 2, (head_point.y + pelvis_point.y) / 2,
                                  (head_point.z + pelvis_point.z) / 2),
              1e-4f, "torso body");
}

TEST_F(Ragdoll, OnlyTheTorsoAndCalvesEndShortOfTheirSecondPoint) {
  ragdoll* r = ragdoll_create(actor());
  ASSERT_NE(r, nullptr);
  // The second point is offset_x along the x axis of bone_b, in that bone's frame; hands and feet
  // use -0.15 and inner joints use 0.
  struct row {
    int32_t part;
    const char* bone_b;
    float offset_x;
    float pull;  // times radius B (0.15 before the reduction)
  };
  // Pull is already a distance: 0.95 x 0.15 = 0.1425 for the calves. A pull of 0 leaves the
  // expected point on the second point itself.
  const row rows[] = {{2, "BIP01 L FOREARM", 0.0f, 0.0f},
                      {5, "BIP01 R HAND", -0.15f, 0.0f},
                      {7, "BIP01 L FOOT", -0.15f, 0.95f * 0.15f},
                      {8, "BIP01 R CALF", 0.0f, 0.0f},
                      {9, "BIP01 R FOOT", -0.15f, 0.95f * 0.15f}};
  for (const row& c : rows) {
    SCOPED_TRACE(c.part);
    const vector3d a = pos(man_.world_frame(body_bones[c.part]));
    const vector3d b = through(man_.world_frame(c.bone_b), vector3d(c.offset_x, 0, 0));
    const float length = distance(a, b);
    // Steps from b back towards a by the pull. With a at 0 and b at 0.5 on a line, a pull of
    // 0.1425 expects the sphere at 0.3575.
    const vector3d expected{b.x + (a.x - b.x) / length * c.pull, b.y + (a.y - b.y) / length * c.pull,
                            b.z + (a.z - b.z) / length * c.pull};
    const auto* shape = static_cast<const phys_gjk_geom_double_sphere*>(ragdoll_find_part(r, c.part)->shape);
    const matrix4x4& body = r->physics.bodies[c.part]->pose;
    expect_near(through(body, vector3d(shape->centre_1.x, shape->centre_1.y, shape->centre_1.z)), a, 1e-4f, "first");
    expect_near(through(body, vector3d(shape->centre_2.x, shape->centre_2.y, shape->centre_2.z)), expected, 1e-4f,
                "second");
  }
}

TEST_F(Ragdoll, JointsStartTogetherAndTheCollisionPartJoinsTheStage) {
  ragdoll* r = ragdoll_create(actor());
  ASSERT_NE(r, nullptr);
  EXPECT_EQ(phys_ragdoll_count(), 1);
  EXPECT_EQ(r->collision.entity, actor());
  EXPECT_EQ(r->collision.part_count, ragdoll_part_count);
  EXPECT_EQ(r->collision.pair_count, ragdoll_part_pair_count);
  // The mannequin fills the binding and marker tables exactly, which is why a single entry more is
  // enough to be refused in the tests below.
  EXPECT_EQ(r->bindings.count, ragdoll_max_bindings);
  EXPECT_EQ(r->markers.count, ragdoll_max_markers);
  // Ten parts but nine joints, since the root hangs from nothing and slot 0 of the joint array
  // stays unused.
  EXPECT_EQ(joints_in_use(), 9);
  for (int32_t i = 1; i < ragdoll_part_count; ++i) {
    const rbc_ragdoll* j = r->physics.joints[i];
    ASSERT_NE(j, nullptr);
    // Joint i belongs to the child: b is part i itself and a is its parent. Swapping them would
    // turn the cones and the pose target round.
    EXPECT_EQ(j->b, r->physics.bodies[i]);
    EXPECT_EQ(j->a, r->physics.bodies[ragdoll_part_defs[i].parent_index]);
    // Each pivot is stored in the space of its own body, so both are taken to world space before
    // the distance means anything.
    const vector3d wa = through(j->a->pose, vector3d(j->pivot_a.x, j->pivot_a.y, j->pivot_a.z));
    const vector3d wb = through(j->b->pose, vector3d(j->pivot_b.x, j->pivot_b.y, j->pivot_b.z));
    expect_near(wa, wb, 1e-4f, "joint pivots");
    // Both pivots name bone A.
    expect_near(wb, pos(man_.world_frame(body_bones[i])), 1e-4f, "pivot at the bone");
    // Compares two booleans again: hinges must carry the axis lock and the other joints must not.
    EXPECT_EQ((j->flags & rbc_ragdoll_axis_lock) != 0, ragdoll_part_defs[i].joint_kind == ragdoll_joint_hinge);
    EXPECT_EQ(j->cone_count, uint32_t(ragdoll_part_defs[i].cone_count));
  }
  // Every part starts from the actor's centre as its last safe position.
  for (int32_t k = 0; k < r->collision.part_count; ++k)
    expect_near(r->collision.parts[k].last_centre, pos(man_.world_frame("BIP01 PELVIS")), 1e-5f, "last centre");
}

TEST_F(Ragdoll, StartVelocitiesComeFromAFreshCaptureOnlyOnce) {
  fake_.velocity = vector4(1, 2, 3, 0);
  struct row {
    const char* what;
    bool first, second, target;
    float expected_x;  // the capture moves the actor 0.5 in x over 0.1 s
  };
  // A complete capture adds to the interface's velocity instead of replacing it: 0.5 / 0.1 = 5,
  // plus 1, gives 6 in x, while y and z stay 2 and 3. If either snapshot or the time span is
  // absent, x stays 1.
  const row rows[] = {{"no capture", false, false, false, 1.0f},
                      {"one snapshot", true, false, true, 1.0f},
                      {"no time span", true, true, false, 1.0f},
                      {"a full capture", true, true, true, 6.0f}};
  for (const row& c : rows) {
    SCOPED_TRACE(c.what);
    // Without this, what an incomplete row captured could complete the set in the next row.
    ragdoll_pose_flags_clear();
    conglomerate* g = actor();
    if (c.first) ragdoll_capture_pose(g, 0);
    // The actor is moved for the second snapshot and then moved back, so the ragdoll is built in
    // the original place. The move happens in each row, so the rows differ only in what was
    // captured.
    g->world_po->m[3][0] += 0.5f;
    if (c.second) ragdoll_capture_pose(g, 1);
    g->world_po->m[3][0] -= 0.5f;
    if (c.target) ragdoll_set_pose_target(0.1f);
    ragdoll* r = ragdoll_create(g);
    ASSERT_NE(r, nullptr);
    for (int32_t i = 0; i < ragdoll_part_count; ++i) {
      const rigid_body* b = r->physics.bodies[i];
      EXPECT_NEAR(b->velocity.x, c.expected_x, 1e-3f);
      EXPECT_NEAR(b->velocity.y, 2.0f, 1e-3f);
      EXPECT_NEAR(b->velocity.z, 3.0f, 1e-3f);
      // The snapshots differ by a translation alone, so no part may start with spin.
      EXPECT_NEAR(std::fabs(b->angular_velocity.x) + std::fabs(b->angular_velocity.y) +
                      std::fabs(b->angular_velocity.z),
                  0.0f, 1e-3f);
    }
    // The capture is spent: the next construction uses the actor's velocity.
    EXPECT_FALSE(ragdoll_pose_flags_set());
    // Built while the first ragdoll still exists on the same actor, which creation allows.
    ragdoll* again = ragdoll_create(g);
    ASSERT_NE(again, nullptr);
    EXPECT_NEAR(again->physics.bodies[0]->velocity.x, 1.0f, 1e-5f);
    // Both go before load() replaces their mannequin. Destroying a ragdoll writes the skeleton a
    // last time, so the next row needs a fresh one.
    ragdoll_destroy(again);
    ragdoll_destroy(r);
    load();
  }
}

// ---- refusals ----

TEST_F(Ragdoll, ASkeletonItCannotBuildIsRefusedBeforeAnythingIsMade) {
  struct row {
    const char* what;
    ragdoll_mannequin_options options;
  };
  // The options are, in order, the bones to leave out, a number of additional bone offsets, and
  // names that overflow the bindings or the markers. 31 + 98 = 129 offsets is one over the limit.
  const std::vector<row> rows = {
      {"a missing body bone", {{"BIP01 L CALF"}, 0, {}}},
      {"a missing end bone", {{"BIP01 R HAND"}, 0, {}}},
      {"no pelvis", {{"BIP01 PELVIS"}, 0, {}}},
      // The mannequin's own skeleton needs 31 bone offsets.
      {"more than 128 bone offsets", {{}, 98, {}}},
      {"more than 10 bindings", {{}, 0, {"BIP01 R CALF"}}},
      {"more than 8 markers", {{}, 0, {"BONE L DRESS02"}}},
  };
  for (const row& c : rows) {
    SCOPED_TRACE(c.what);
    ASSERT_NE(load(c.options), nullptr);
    // Creation re-poses the skeleton when it succeeds, so an unchanged spine shows that the
    // refusal came before that step.
    const matrix4x4 before = man_.world_frame("BIP01 SPINE");
    // Cleared after loading, so the single report counted below can only come from this creation.
    phys_test::reports().clear();
    EXPECT_EQ(ragdoll_create(actor()), nullptr);
    EXPECT_EQ(phys_test::count_reports("ragdoll_create"), 1);
    EXPECT_EQ(g_ragdolls.count(), 0);
    EXPECT_EQ(bodies_in_use(), 0);
    EXPECT_EQ(phys_ragdoll_count(), 0);
    // The animation's skeleton is left as it was.
    expect_frame_near(man_.world_frame("BIP01 SPINE"), before, 1e-6f, "spine untouched");
  }
  // One fewer fits: 128 offsets exactly.
  ASSERT_NE(load({{}, 97, {}}), nullptr);
  // 31 + 97 = 128, so the limit itself is allowed.
  EXPECT_NE(ragdoll_create(actor()), nullptr);
}

TEST_F(Ragdoll, ExhaustedEnginePoolsRefuseTheRagdollAndReleaseWhatWasMade) {
  struct row {
    const char* what;
    int32_t bodies, joints;
  };
  // A ragdoll needs 10 bodies and 9 joints. Each row is one short in one pool and has plenty in
  // the other, so the refusal has a single cause, and whatever was taken must be given back.
  for (const row& c : {row{"bodies", 9, 20}, row{"joints", 20, 8}}) {
    SCOPED_TRACE(c.what);
    phys_mem_info info = phys_test::game_info();
    info.m_num_rigid_body = c.bodies;
    info.m_num_rbc_ragdoll = c.joints;
    // Replacing the world drops the ragdolls of the old one as well, so each row starts with empty
    // pools.
    world(info);
    ASSERT_NE(load(), nullptr);
    EXPECT_EQ(ragdoll_create(actor()), nullptr);
    EXPECT_EQ(g_ragdolls.count(), 0);
    EXPECT_EQ(bodies_in_use(), 0);
    EXPECT_EQ(joints_in_use(), 0);
    EXPECT_EQ(phys_ragdoll_count(), 0);
  }
  // With room for exactly one it builds.
  phys_mem_info info = phys_test::game_info();
  // Exactly the need of one ragdoll, with nothing spare in either pool.
  info.m_num_rigid_body = 10;
  info.m_num_rbc_ragdoll = 9;
  world(info);
  ASSERT_NE(load(), nullptr);
  EXPECT_NE(ragdoll_create(actor()), nullptr);
}

TEST_F(Ragdoll, TheSeventeenthRagdollIsRefusedAndTheSixteenStay) {
  // All of them share one actor: the limit is the pool's size, not one ragdoll per entity.
  for (int32_t i = 0; i < ragdoll_pool_size; ++i) ASSERT_NE(ragdoll_create(actor()), nullptr) << i;
  // Sixteen ragdolls of ten bodies make 160. The count must not change when the next one is
  // refused.
  const int32_t bodies = bodies_in_use();
  EXPECT_EQ(ragdoll_create(actor()), nullptr);
  EXPECT_EQ(g_ragdolls.count(), ragdoll_pool_size);
  EXPECT_EQ(bodies_in_use(), bodies);
  EXPECT_EQ(phys_ragdoll_count(), ragdoll_pool_size);
  // Freeing one makes room again.
  ragdoll_destroy(g_ragdolls.at(3));
  EXPECT_NE(ragdoll_create(actor()), nullptr);
}

// ---- the skeleton follows the bodies ----

TEST_F(Ragdoll, TheSkeletonMovesRigidlyWithTheBodies) {
  ragdoll* r = ragdoll_create(actor());
  ASSERT_NE(r, nullptr);
  const std::vector<ragdoll_mannequin_bone> bones = ragdoll_mannequin_bones();
  // Recorded after the build, because the build re-poses the skeleton and the bodies match that
  // pose, not the animation's.
  std::vector<matrix4x4> before;
  for (const ragdoll_mannequin_bone& b : bones) before.push_back(man_.world_frame(b.name.c_str()));

  // Written back unmoved, every bone stays where the build left it.
  ragdoll_skeleton_from_bodies(r);
  // Starts at 1 in both comparisons, so nothing is claimed here about the first bone in the list.
  for (size_t k = 1; k < bones.size(); ++k) {
    SCOPED_TRACE(bones[k].name);
    expect_frame_near(man_.world_frame(bones[k].name.c_str()), before[k], 1e-4f, "unmoved");
  }

  // Every body turned and moved alike: every bone below the pelvis follows.
  const matrix4x4 t = turn_about_y(0.6f, vector3d(1, -2, 3));
  // t multiplies from the right, so it acts in world space and moves all bodies as one. Joint
  // pivots stay together, and bones without a body of their own must arrive through their parents.
  for (int32_t i = 0; i < ragdoll_part_count; ++i) r->physics.bodies[i]->pose = product(r->physics.bodies[i]->pose, t);
  ragdoll_skeleton_from_bodies(r);
  for (size_t k = 1; k < bones.size(); ++k) {
    SCOPED_TRACE(bones[k].name);
    expect_frame_near(man_.world_frame(bones[k].name.c_str()), product(before[k], t), 1e-4f, "moved");
  }
}

TEST_F(Ragdoll, MarkerBonesFollowTheBodyTheyNameAndOthersTheirParent) {
  ragdoll* r = ragdoll_create(actor());
  ASSERT_NE(r, nullptr);
  const matrix4x4 thigh = man_.world_frame("BIP01 R THIGH");
  const matrix4x4 pelvis = man_.world_frame("BIP01 PELVIS");
  // Gives a bone in the frame of another: bone = relative * to, hence relative = bone *
  // inverse(to). The result stays constant exactly when the bone is fixed to that frame. The
  // inverse assumes unscaled, perpendicular axes.
  auto relative = [](const matrix4x4& bone, const matrix4x4& to) {
    matrix4x4 inverse;
    matrix4x4_orthonormal_inverse(inverse, to);
    return product(bone, inverse);
  };
  // Taken before the swing: the right side bone against its thigh, the other two against the
  // pelvis.
  const matrix4x4 side = relative(man_.world_frame("BONE R DRESS02"), thigh);
  const matrix4x4 front = relative(man_.world_frame("BONE FRONT DRESS03"), pelvis);
  const matrix4x4 left_side = relative(man_.world_frame("BONE L DRESS01"), pelvis);

  // The right thigh swings forward about its hip; nothing else moves.
  const vector3d hip = pos(thigh);
  matrix4x4 swing = turn_about_y(0.0f, vector3d(0, 0, 0));
  const float a = 0.8f;
  swing.m[1][1] = std::cos(a);
  swing.m[1][2] = std::sin(a);
  swing.m[2][1] = -std::sin(a);
  swing.m[2][2] = std::cos(a);
  // Where the bare rotation would carry the hip. This has to be worked out while the translation
  // is still zero; setting it to hip - moved afterwards makes the hip the fixed point, so the
  // thigh turns in its socket.
  const vector3d moved = through(swing, hip);
  swing.m[3][0] = hip.x - moved.x;
  swing.m[3][1] = hip.y - moved.y;
  swing.m[3][2] = hip.z - moved.z;
  // The calf takes the same swing as the thigh, which keeps the knee's pivots together.
  for (int32_t i : {8, 9}) r->physics.bodies[i]->pose = product(r->physics.bodies[i]->pose, swing);
  ragdoll_skeleton_from_bodies(r);

  const matrix4x4 new_thigh = man_.world_frame("BIP01 R THIGH");
  expect_frame_near(new_thigh, product(thigh, swing), 1e-4f, "thigh");
  expect_frame_near(relative(man_.world_frame("BONE R DRESS02"), new_thigh), side, 1e-4f, "side skirt on the thigh");
  // The old pelvis frame still serves, since the pelvis body was not moved.
  expect_frame_near(relative(man_.world_frame("BONE FRONT DRESS03"), pelvis), front, 1e-4f,
                    "front skirt on the pelvis");
  expect_frame_near(relative(man_.world_frame("BONE L DRESS01"), pelvis), left_side, 1e-4f,
                    "left skirt stays with the still left thigh");
}

TEST_F(Ragdoll, TheActorStaysUprightFacingAlongTheTorso) {
  ragdoll* r = ragdoll_create(actor());
  ASSERT_NE(r, nullptr);
  struct row {
    const char* what;
    vector3d x, y;
    vector3d forward;
  };
  // Completes the last row's x axis to unit length: 0.7 squared is 0.49, leaving sqrt(0.51), about
  // 0.714.
  const float s = std::sqrt(1.0f - 0.49f);
  // The torso's x axis gives the facing while it lies flat, its sign chosen by whether z points up
  // or down. Once x is upright, minus z is used. In the last row z is (0, 0.714, -0.7), so minus z
  // flattens to (0, 0, 1); the lying rule would give (0, 0, -1). A height of exactly 0.7 thus
  // counts as upright.
  const row rows[] = {
      {"on its back, z up: minus x", {0, 0, 1}, {1, 0, 0}, {0, 0, -1}},
      {"z down: along x", {0, 0, 1}, {-1, 0, 0}, {0, 0, 1}},
      {"x upright: minus z", {0, 1, 0}, {0, 0, 1}, {-1, 0, 0}},
      {"x at exactly 0.7 up: minus z", {0, 0.7f, s}, {1, 0, 0}, {0, 0, 1}},
  };
  for (const row& c : rows) {
    SCOPED_TRACE(c.what);
    matrix4x4& p = r->physics.bodies[0]->pose;
    // The third axis is x cross y, so each row describes a proper rotation. For the first row that
    // gives (0, 1, 0), which is z up.
    const vector3d z{c.x.y * c.y.z - c.x.z * c.y.y, c.x.z * c.y.x - c.x.x * c.y.z, c.x.x * c.y.y - c.x.y * c.y.x};
    for (int k = 0; k < 3; ++k) {
      p.m[0][k] = (&c.x.x)[k];
      p.m[1][k] = (&c.y.x)[k];
      p.m[2][k] = (&z.x)[k];
    }
    // Set apart from the body's own position, which the loop above leaves alone, so the position
    // check shows that the actor is placed from last_centre and not from the pose.
    ragdoll_find_part(r, 0)->last_centre = vector3d(4, 3, 2);
    // Cleared first, so the flag seen below must have been raised by this call.
    actor()->flags2 &= ~entity_base::flags2_transform_changed;
    ragdoll_entity_pose_from_bodies(r);
    const matrix4x4& w = *actor()->world_po;
    expect_near(axis(w, 2), c.forward, 1e-5f, "forward");
    expect_near(axis(w, 1), vector3d(0, 1, 0), 1e-6f, "up");
    expect_near(pos(w), vector3d(4, 3, 2), 1e-6f, "at the torso's last centre");
    EXPECT_TRUE(actor()->flags2 & entity_base::flags2_transform_changed);
  }
}

// ---- the frame ----

TEST_F(Ragdoll, TheFrameDriveSetsSubStepLimitsGravityAndForcedLimits) {
  ragdoll* r = ragdoll_create(actor());
  ASSERT_NE(r, nullptr);
  // The first three values are what the interface answers; substep, gravity and forced are what
  // must come out.
  struct row {
    const char* what;
    uint32_t pendulums, flags;
    float fall;
    float substep, gravity;
    bool forced;
  };
  const uint32_t on = physical_interface_gravity_on;
  const uint32_t both = ragdoll_pendulum_anchored | ragdoll_pendulum_resolved;
  // The anchored bit alone forces the joint limits, but the anchored sub-step limit needs the
  // resolved bit too. Gravity drops to 0 in three separate ways: flag off, flag suppressed, or a
  // fall time above zero.
  const row rows[] = {
      {"free", 0, on, 0.0f, ragdoll_substep_free, 9.5f, false},
      {"anchored, unresolved", ragdoll_pendulum_anchored, on, 0.0f, ragdoll_substep_free, 9.5f, true},
      {"anchored and resolved", both, on, 0.0f, ragdoll_substep_anchored, 9.5f, true},
      {"gravity off", 0, 0, 0.0f, ragdoll_substep_free, 0.0f, false},
      {"gravity held", 0, on | physical_interface_gravity_suppressed, 0.0f, ragdoll_substep_free, 0.0f, false},
      {"falling", 0, on, 0.5f, ragdoll_substep_free, 0.0f, false},
  };
  for (const row& c : rows) {
    SCOPED_TRACE(c.what);
    fake_.pendulums = c.pendulums;
    fake_.flags = c.flags;
    fake_.fall = c.fall;
    // The same ragdoll is driven for all rows, so each call must also undo the last one: the
    // limits forced by the anchored rows have to be lifted again in the row after them.
    ragdoll_frame_drive(r, 1.0f / 30.0f);
    // The limit has to reach both the interface and the bodies, or the two would be stepped
    // differently.
    EXPECT_FLOAT_EQ(fake_.substep_limit, c.substep);
    for (int32_t i = 0; i < ragdoll_part_count; ++i) {
      const rigid_body* b = r->physics.bodies[i];
      EXPECT_FLOAT_EQ(b->max_substep, c.substep);
      EXPECT_FLOAT_EQ(b->gravity_scale, c.gravity);
      expect_near(vector3d(b->gravity_direction.x, b->gravity_direction.y, b->gravity_direction.z),
                  vector3d(0, -1, 0), 1e-6f, "gravity direction");
      EXPECT_EQ(b->gravity_direction.w, 0.0f);
    }
    for (int32_t i = 1; i < ragdoll_part_count; ++i)
      EXPECT_EQ((r->physics.joints[i]->flags & rbc_ragdoll_all_limits) != 0, c.forced);
  }
}

TEST_F(Ragdoll, AFallingRagdollCarriesTheActorAndKeepsItsJointsTogether) {
  ragdoll* r = ragdoll_create(actor());
  ASSERT_NE(r, nullptr);
  const float start = pos(man_.world_frame("BIP01 PELVIS")).y;
  // 20 frames at 1/30 s are 0.667 s. Free fall at 9.5 would cover 0.5 x 9.5 x 0.444, about 2.1, so
  // the demanded drop of 1 leaves a wide margin.
  for (int frame = 0; frame < 20; ++frame) physics_world_step(1.0f / 30.0f);
  const matrix4x4 pelvis = man_.world_frame("BIP01 PELVIS");
  EXPECT_LT(pos(pelvis).y, start - 1.0f);  // two thirds of a second of falling
  const matrix4x4& w = *actor()->world_po;
  expect_near(axis(w, 1), vector3d(0, 1, 0), 1e-6f, "upright");
  expect_near(pos(w), ragdoll_find_part(r, 0)->last_centre, 1e-6f, "actor at the torso");
  for (int32_t i = 1; i < ragdoll_part_count; ++i) {
    const rbc_ragdoll* j = r->physics.joints[i];
    const vector3d wa = through(j->a->pose, vector3d(j->pivot_a.x, j->pivot_a.y, j->pivot_a.z));
    const vector3d wb = through(j->b->pose, vector3d(j->pivot_b.x, j->pivot_b.y, j->pivot_b.z));
    // Looser than the 1e-4 used at the start, as a solver under load leaves small gaps between
    // pivots.
    expect_near(wa, wb, 0.01f, "joint together");
    // The bone follows its body.
    expect_near(pos(man_.world_frame(body_bones[i])), wb, 0.01f, "bone on its body");
  }
  // The after-step made the joints' friction viscous.
  EXPECT_TRUE(r->physics.joints[1]->flags & rbc_ragdoll_viscous);
}

TEST_F(Ragdoll, PoseDriveMakesOneActuatorPerJointOnceAndThenRetunesThem) {
  ragdoll* r = ragdoll_create(actor());
  ASSERT_NE(r, nullptr);
  // The first call makes the actuators and the second must find them. The count stays at nine
  // while max_torque moves from 20 to 35.
  ragdoll_set_pose_drive(r, 20.0f);
  EXPECT_EQ(r->pose_drive, 1);
  EXPECT_EQ(g_phys_world->actuators.count, 9);
  ragdoll_set_pose_drive(r, 35.0f);
  EXPECT_EQ(g_phys_world->actuators.count, 9);
  for (int32_t i = 1; i < ragdoll_part_count; ++i) {
    const rbc_angular_actuator* a = r->physics.actuators[i];
    ASSERT_NE(a, nullptr);
    EXPECT_FLOAT_EQ(a->max_torque, 35.0f);
    EXPECT_EQ(a->b, r->physics.bodies[i]);
    // Built from the pose the bodies were made in, the target is where the
    // part already is relative to its parent.
    matrix4x4 inverse;
    // The child's pose in its parent's frame, child * inverse(parent). Only the three axes are
    // compared with the target, because the actuator is angular and position plays no part.
    matrix4x4_orthonormal_inverse(inverse, a->a->pose);
    const matrix4x4 now = product(a->b->pose, inverse);
    for (int k = 0; k < 3; ++k) expect_near(axis(a->target, k), axis(now, k), 1e-4f, "target");
  }
  // The root has no parent to be driven against, so its slot stays empty.
  EXPECT_EQ(r->physics.actuators[0], nullptr);
}

// ---- release ----

TEST_F(Ragdoll, ReleasingTheJointsFreesThemOnceAndNeverTouchesTheRoot) {
  ragdoll* r = ragdoll_create(actor());
  ASSERT_NE(r, nullptr);
  // joints_present guards the release: at 0 the call must leave all nine joints alone, even though
  // they exist. It is then set back to 1 so the real release can run.
  r->joints_present = 0;
  ragdoll_release_joints(r);
  EXPECT_EQ(joints_in_use(), 9);
  r->joints_present = 1;
  ragdoll_release_joints(r);
  EXPECT_EQ(joints_in_use(), 0);
  EXPECT_EQ(r->joints_present, 0);
  for (int32_t i = 0; i < ragdoll_part_count; ++i) {
    EXPECT_EQ(r->physics.joints[i], nullptr);
    EXPECT_NE(r->physics.bodies[i], nullptr);
  }
  // A repeated release finds the flag at 0 and must free nothing again; the ten bodies are
  // untouched by either call.
  ragdoll_release_joints(r);
  EXPECT_EQ(bodies_in_use(), 10);
  // A limp ragdoll still steps.
  physics_world_step(1.0f / 30.0f);
}

TEST_F(Ragdoll, DestroyLeavesTheSkeletonOnTheBodiesAndReleasesEverything) {
  ragdoll* r = ragdoll_create(actor());
  ASSERT_NE(r, nullptr);
  // Adds actuators, so that the destruction has bodies, joints and actuators to give back.
  ragdoll_set_pose_drive(r, 10.0f);
  const matrix4x4 t = turn_about_y(0.0f, vector3d(0, -1, 0));
  for (int32_t i = 0; i < ragdoll_part_count; ++i) r->physics.bodies[i]->pose = product(r->physics.bodies[i]->pose, t);
  // Copied before the destruction, because r and its bodies may not be read afterwards.
  const vector3d calf = pos(r->physics.bodies[9]->pose);
  ragdoll_destroy(r);
  EXPECT_EQ(g_ragdolls.count(), 0);
  EXPECT_EQ(phys_ragdoll_count(), 0);
  EXPECT_EQ(bodies_in_use(), 0);
  EXPECT_EQ(joints_in_use(), 0);
  EXPECT_EQ(g_phys_world->actuators.count, 0);
  // The last write-back put the calf bone a metre lower, with its body.
  EXPECT_LT(distance(pos(man_.world_frame("BIP01 R CALF")), calf), 0.5f);
  EXPECT_LT(pos(man_.world_frame("BIP01 PELVIS")).y, 5.5f);
}

// ---- a mannequin dropped on the test city ----

class RagdollCity : public Ragdoll {
 protected:
  // The base set-up must come first, because it creates the physics world that the city is built
  // on top of.
  void SetUp() override {
    Ragdoll::SetUp();
    city_layout_desc d;
    d.ground_slabs = true;
    d.stairs = true;
    city_ = std::make_unique<query_test::city_world>(d);
    fake_.gravity = 1.0f;
  }
  // Ragdolls go before the city they rest on. The base TearDown then resets the ragdolls again,
  // which must be harmless on an empty pool.
  void TearDown() override {
    ragdolls_reset();
    city_.reset();
    Ragdoll::TearDown();
  }
  // Drops the mannequin at (x, y, z) thrown along -z, steps whole physics
  // frames until it settles and measures its joints on the way.
  struct fall {
    // Null when creation was refused; the tests assert on it before using the other results.
    ragdoll* r = nullptr;
    // Stays -1 if the ragdoll has not settled within the frame limit.
    int settled_frame = -1;
    float worst_gap = 0.0f;
    // Degrees beyond the cone limit. It starts at 0 and only grows, so a part that stays within
    // its cones reads 0 and not a negative angle.
    float worst_swing_over = 0.0f;
  };
  fall drop(float x, float y, float z);
  std::unique_ptr<query_test::city_world> city_;
};

RagdollCity::fall RagdollCity::drop(float x, float y, float z) {
  conglomerate* g = actor();
  g->world_po->m[3][0] = x;
  g->world_po->m[3][1] = y;
  g->world_po->m[3][2] = z;
  // local_po may be null or the same matrix as world_po. When it is a separate matrix it gets the
  // new place too, so the two agree.
  if (g->local_po != nullptr && g->local_po != g->world_po) *g->local_po = *g->world_po;
  // Set before creation, because the bodies take their start velocity from the interface as they
  // are made.
  fake_.velocity = vector4(0, 0, -2.5f, 0);
  fall out;
  ragdoll* r = ragdoll_create(g);
  out.r = r;
  if (r == nullptr) return out;

  float& worst_gap = out.worst_gap;
  float& worst_swing_over = out.worst_swing_over;
  int& settled_frame = out.settled_frame;
  // At most 600 frames, which is 20 seconds of simulated time, ending at the first settled frame.
  for (int frame = 0; frame < 600 && settled_frame < 0; ++frame) {
    physics_world_step(1.0f / 30.0f);
    // Skips the settled check too, so the first second cannot count as settling and settled_frame
    // is at least 30.
    if (frame < 30) continue;  // the start's own corrections
    for (int32_t i = 1; i < ragdoll_part_count; ++i) {
      const rbc_ragdoll* j = r->physics.joints[i];
      const vector3d wa = through(j->a->pose, vector3d(j->pivot_a.x, j->pivot_a.y, j->pivot_a.z));
      const vector3d wb = through(j->b->pose, vector3d(j->pivot_b.x, j->pivot_b.y, j->pivot_b.z));
      worst_gap = std::max(worst_gap, distance(wa, wb));
      // Each cone: the part's twist axis within the cone's angle of its axis.
      const vector4 w = phys_v_to_world(j->b->pose, j->twist_axis);
      // The twist axis lives in the child's space and the cone axes in the parent's, so both are
      // turned to world space before the angle is taken.
      for (uint32_t k = 0; k < j->cone_count; ++k) {
        const vector4 c = phys_v_to_world(j->a->pose, rbc_ragdoll_cone_axis(j, int(k)));
        // Rounding can push the dot product of two unit vectors slightly past 1, where acos
        // returns NaN, hence the clamp. The factor 57.29578 turns radians into degrees.
        const float angle = std::acos(std::min(1.0f, std::max(-1.0f, phys_v_dot(c, w)))) * 57.29578f;
        // Limits are kept in radians. A part at 35 degrees against a limit of 0.5 (28.6 degrees)
        // counts as 6.4 over, more than the 5 the tests accept.
        worst_swing_over = std::max(worst_swing_over, angle - ragdoll_part_defs[i].cone_limits[k] * 57.29578f);
      }
    }
    // Checked after the measuring, so the frame in which it settles is measured as well.
    if (r->physics.settled != 0) settled_frame = frame;
  }
  return out;
}

TEST_F(RagdollCity, AMannequinDroppedOnTheStreetLandsInOnePieceWithinItsLimitsAndSettles) {
  const city_region_layout& region = city_->layout.regions[city_->centre_region()];
  // Over the street at the region's near x edge, clear of the stairs.
  const fall f = drop(region.centre[0] - region.half_extents[0] + 3.0f, 1.0f, region.centre[2]);
  ragdoll* r = f.r;
  ASSERT_NE(r, nullptr);
  EXPECT_GE(f.settled_frame, 0) << "never settled";
  EXPECT_LT(f.worst_gap, 0.05f);
  EXPECT_LT(f.worst_swing_over, 5.0f);
  // It lies on the street, never through it.
  for (int32_t i = 0; i < ragdoll_part_count; ++i) {
    // The height of the body's origin, not of its lowest point. The upper bound equals the height
    // the actor was dropped from.
    const float y = pos(r->physics.bodies[i]->pose).y;
    EXPECT_GT(y, 0.0f) << i;
    EXPECT_LT(y, 1.0f) << i;
  }
}

TEST_F(RagdollCity, AMannequinThrownOffTheLandingTumblesDownTheStairsInOnePieceAndSettles) {
  const city_region_layout& region = city_->layout.regions[city_->centre_region()];
  // back() on an empty list is undefined, so the test stops here if the layout has no stairs.
  ASSERT_FALSE(region.stairs.empty());
  const city_box& landing = region.stairs.back();
  // Boxes are stored as centre and half extents, so the upper face is their sum in y.
  const float top = landing.centre[1] + landing.half_extents[1];
  // Starts one unit above the landing; the throw along minus z carries it over the edge on the low
  // z side, where the position check below expects each part.
  const fall f = drop(landing.centre[0], top + 1.0f, landing.centre[2]);
  ragdoll* r = f.r;
  ASSERT_NE(r, nullptr);
  EXPECT_GE(f.settled_frame, 0) << "never settled";
  EXPECT_LT(f.worst_gap, 0.05f);
  EXPECT_LT(f.worst_swing_over, 5.0f);
  // Down the flight: every part below the landing's tread and in front of
  // the landing, none inside a step or under the street.
  for (int32_t i = 0; i < ragdoll_part_count; ++i) {
    const vector3d p = pos(r->physics.bodies[i]->pose);
    EXPECT_LT(p.y, top) << i;
    EXPECT_GT(p.y, 0.0f) << i;
    EXPECT_LT(p.z, landing.centre[2] - landing.half_extents[2]) << i;
    for (const city_box& step : region.stairs) {
      // The box is shrunk by 0.05 on each side, so a body resting against a face is not counted.
      // With a half extent of 0.5, the origin must be within 0.45 of the centre on all three axes.
      const bool inside = std::fabs(p.x - step.centre[0]) < step.half_extents[0] - 0.05f &&
                          std::fabs(p.y - step.centre[1]) < step.half_extents[1] - 0.05f &&
                          std::fabs(p.z - step.centre[2]) < step.half_extents[2] - 0.05f;
      EXPECT_FALSE(inside) << i << " inside " << step.name;
    }
  }
}

}  // namespace
