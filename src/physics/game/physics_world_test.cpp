/*
 * Drives the physics frame and its separate passes against a real engine world and checks the
 * entity poses, body fields and pool counts that come out. The fixture installs fake interface
 * services and sets the world up; a test then makes entities, opens a record with start, hangs
 * bodies on it with add_body, and calls either one pass or the whole step. The fake services
 * answer from file-level state (bindings, evictions, evict_answer) and the sub-step observer
 * writes into seen, so that state has to be set before the call being measured. Records, bodies
 * and entities refer to each other by plain pointers, which is why the teardown order matters.
 */
#include "physics/game/physics_world.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>
#include <memory>
#include <vector>

#include "entity/model/entity_test_support.h"
#include "physics/engine/phys_test_world.h"
#include "physics/game/phys_game_calls.h"
#include "physics/moved_entities_trajectory.h"

namespace {

using phys_test::pose_at;

// An owner for the member tests: it answers true to is_conglomerate, and a member parented to it
// shares its physics record.
class conglomerate_stand_in : public entity {
 public:
  conglomerate_stand_in() : entity(string_hash("physics_world_conglomerate"), 0) {}
  bool is_conglomerate() const override { return true; }
};

// The physical interface as the tests' services see it.
struct fake_interface {
  // With these defaults a body gets scale 9.5 along -z, which cannot be mistaken for the 2.0 along
  // -y of a body without an interface.
  uint32_t flags = physical_interface_gravity_on;
  // The w of 5 must not reach a body: the gravity test expects a direction with w 0 after the pass
  // has read this vector.
  vector4 gravity{0.0f, 0.0f, -1.0f, 5.0f};
  float fall = 0.0f;
  float magnitude = 9.5f;
  bool running = false;
  int pendulum_calls = 0;
  int starts = 0;
  uint32_t start_flag = 0;
};

// Both pointers are borrowed. The fakes are locals of the tests, so a binding is good only while
// the test that made it runs.
struct interface_binding {
  entity_base* entity;
  fake_interface* pi;
};
std::vector<interface_binding> bindings;
int evictions = 0;
bool (*evict_answer)() = nullptr;

// physical_interface serves only as an opaque handle in these tests: find casts a fake_interface
// to it and this casts it back to the same type.
fake_interface* fake(physical_interface* pi) { return reinterpret_cast<fake_interface*>(pi); }

phys_interface_services fake_services() {
  // Entries not filled in below stay null and get the default answers. In particular
  // find_generation is null, so find is asked every time and a test may swap its bindings between
  // two passes.
  phys_interface_services s{};
  s.find = [](entity_base* e) -> physical_interface* {
    for (const interface_binding& b : bindings)
      if (b.entity == e) return reinterpret_cast<physical_interface*>(b.pi);
    return nullptr;
  };
  s.is_prop_physics_running = [](physical_interface* pi) { return fake(pi)->running; };
  s.start_prop_physics = [](physical_interface* pi, const vector4&, float, uint32_t, uint32_t, uint32_t,
                            uint32_t flag) {
    // Only counts the request and reports success: running stays false and no physics record is
    // made.
    ++fake(pi)->starts;
    fake(pi)->start_flag = flag;
    return true;
  };
  s.evict_oldest = [] {
    ++evictions;
    // Without an answer set by the test nothing can be evicted, and a start on a full pool has to
    // give up.
    return evict_answer != nullptr && evict_answer();
  };
  s.apply_pendulums = [](physical_interface* pi, rigid_body*) { ++fake(pi)->pendulum_calls; };
  s.flags = [](physical_interface* pi) { return fake(pi)->flags; };
  s.gravity_vector = [](physical_interface* pi) { return fake(pi)->gravity; };
  s.fall_time = [](physical_interface* pi) { return fake(pi)->fall; };
  s.get_gravity = [](physical_interface* pi) { return fake(pi)->magnitude; };
  return s;
}

class PhysicsWorld : public entity_test::world_fixture {
 protected:
  void SetUp() override {
    entity_test::world_fixture::SetUp();
    // The whole hook table is saved before one entry is replaced, so that TearDown can put it back
    // as it was.
    saved_hooks_ = platform_hooks;
    platform_hooks.message_output = phys_test::keep_report;
    phys_test::reports().clear();
    bindings.clear();
    evictions = 0;
    evict_answer = nullptr;
    phys_interface_hooks.install(fake_services());
    physics_world_setup();
  }
  // Undoes the set-up from the inside out: destroying a record also releases its bodies, which
  // needs the engine world still standing, so the world is shut down only after the records and
  // entities are gone.
  void TearDown() override {
    // The records go before the entities they name.
    while (g_phys_entity_records.count() > 0) phys_entity_record_destroy(g_phys_entity_records.at(0));
    // Members were made as plain entities and marked afterwards: unmarked
    // again, each is taken apart the way it was put together (its own pose
    // freed, its id unregistered).
    for (auto& e : owned_) {
      if (e->parent != nullptr) e->set_parent(nullptr);
      e->flags &= ~entity_base::flag_member;
    }
    while (!owned_.empty()) owned_.pop_back();
    physics_world_shutdown();
    phys_interface_hooks.reset();
    platform_hooks = saved_hooks_;
    entity_test::world_fixture::TearDown();
  }

  // An entity in a region at the position.
  void place(entity& e, float x, float y, float z) {
    *e.world_po = pose_at(x, y, z);
    // The two pose pointers may name the same matrix; the second write is needed only when the
    // local pose is stored separately.
    if (e.local_po != nullptr && e.local_po != e.world_po) *e.local_po = pose_at(x, y, z);
    entity_test::add_entity(&region_, &e);
  }

  // A body for the entity at its own position, appended to the record's
  // chain the way the prop code appends it.
  phys_body_record* add_body(phys_entity_record* record, entity_base* e) {
    rigid_body* rb = phys_pool_alloc_rigid_body(false);
    // The body copies the entity's pose as it is now, so place has to come before add_body.
    // Changing either pose afterwards makes the two differ, and the write-back tests depend on
    // that difference.
    const matrix4x4& po = *e->world_po;
    rb->init(1.0f, vector4(1, 1, 1, 0), po, vector4(0, 0, 0, 0), vector4(0, 0, 0, 0), 2.0f, 3);
    phys_body_record* b = g_phys_body_records.take();
    // The pool hands freed records out again, so old contents such as a frozen_count are wiped
    // before use.
    std::memset(static_cast<void*>(b), 0, sizeof *b);
    // The write-back multiplies the offset with the body's pose. Left at zero it would wipe that
    // pose out; as identity the entity takes the body's pose unchanged.
    b->offset.set_identity();
    b->body = rb;
    b->entity = e;
    b->record = record;
    e->flags2 |= entity_flags2_has_body;
    // Appending keeps the order of the add_body calls, and the write-back cursor consumes bodies
    // along the chain. The tests therefore add the owner's body first and its members' bodies
    // after it.
    phys_body_chain_append(record, b);
    return b;
  }

  // The null reference is deliberate input: it selects the path in which a repeated start derives
  // each body's reference from the owner's position.
  phys_entity_record* start(entity_base* e, uint32_t mode) {
    const vector4 zero(0, 0, 0, 0);
    return phys_entity_start(e, mode, &zero, 0.0f, nullptr);
  }

  // The returned reference stays valid while owned_ grows, because the vector moves its
  // unique_ptrs and not the entities.
  entity& make(const char* name = "physics_world_entity") {
    owned_.push_back(std::make_unique<entity>(string_hash(name), 0));
    return static_cast<entity&>(*owned_.back());
  }
  conglomerate_stand_in& make_conglomerate() {
    owned_.push_back(std::make_unique<conglomerate_stand_in>());
    return static_cast<conglomerate_stand_in&>(*owned_.back());
  }
  entity& make_member(entity_base& owner) {
    entity& m = make("physics_world_member");
    m.flags |= entity_base::flag_member;
    m.set_parent(&owner);
    return m;
  }

  test_district region_;
  platform_hook_table saved_hooks_;
  std::vector<std::unique_ptr<entity_base>> owned_;
};

// ---- set-up ----

TEST_F(PhysicsWorld, SetUpConfiguresTheEngineWithTheGamesTable) {
  ASSERT_NE(g_phys_world, nullptr);
  const phys_mem_info info = physics_world_mem_info();
  const int32_t expected[10] = {672, 100, 623616, 100, 0, 100, 144, 200, 144, 1856};
  // Walks ten counts in declaration order from m_num_rigid_body on. A field inserted among them
  // shifts every later comparison, so the table above must change with the struct.
  const int32_t* got = &info.m_num_rigid_body;
  for (int i = 0; i < 10; ++i) EXPECT_EQ(got[i], expected[i]) << "count " << i;
  EXPECT_EQ(g_phys_world->bodies.capacity, 672);
  EXPECT_EQ(g_phys_world->contacts.capacity, 1856);
  uint32_t bits;
  // Compares the stored bits, so even a neighbouring float that prints as nearly the same decimal
  // fails.
  std::memcpy(&bits, &g_phys_world->max_substep, 4);
  EXPECT_EQ(bits, 0x3D50439Eu);
  EXPECT_EQ(g_phys_world->solver_count, 8);
  EXPECT_EQ(g_phys_world->substep_callback, &physics_substep_collide);
}

// ---- the frame step ----

struct step_seen {
  // Counts up with each sub-step, while the other fields are overwritten and hold what the latest
  // sub-step saw.
  int substeps = 0;
  unsigned char* scratch_begin = nullptr;
  unsigned char* scratch_end = nullptr;
  float gravity_scale = 0.0f;
  vector4 gravity_direction{0, 0, 0, 0};
  float entity_y = 0.0f;
};
step_seen seen;
// Null means the observer does not sample it. A test that sets these clears them again, since the
// body and entity die with its fixture.
rigid_body* watched_body = nullptr;
entity* watched_entity = nullptr;

// Takes the place of the game's collision callback for the rest of the test; the next set-up
// installs that one again. The callback is a plain function pointer, so the results have to go to
// file-level variables.
void observe_substep() {
  ++seen.substeps;
  seen.scratch_begin = g_phys_world->scratch.begin;
  seen.scratch_end = g_phys_world->scratch.end;
  if (watched_body != nullptr) {
    seen.gravity_scale = watched_body->gravity_scale;
    seen.gravity_direction = watched_body->gravity_direction;
  }
  if (watched_entity != nullptr) seen.entity_y = watched_entity->world_po->m[3][1];
}

TEST_F(PhysicsWorld, TheFrameStepRunsItsStepsAroundTheEngineStepInOrder) {
  entity& e = make();
  place(e, 0, 5, 0);
  phys_entity_record* record = start(&e, 0);
  ASSERT_NE(record, nullptr);
  phys_body_record* b = add_body(record, &e);
  // A marker the gravity pass would not produce here: reading 2.0 inside the sub-step proves that
  // the pass ran before the engine step.
  b->body->gravity_scale = 7.0f;
  seen = step_seen{};
  watched_body = b->body;
  watched_entity = &e;
  phys_world_set_substep_callback(&observe_substep);

  // 1/30 is about 0.0333 seconds, below the sub-step limit of about 0.0508, so one sub-step covers
  // the frame.
  physics_world_step(1.0f / 30.0f);

  // Inside the engine step: the scratch block is the world's, the gravity
  // pass has run, the write-back has not.
  EXPECT_EQ(seen.substeps, 1);
  EXPECT_EQ(seen.scratch_begin, g_phys_scratch_block);
  EXPECT_EQ(seen.scratch_end, g_phys_scratch_block + 443008);
  EXPECT_EQ(seen.gravity_scale, 2.0f);
  EXPECT_EQ(seen.gravity_direction.y, -1.0f);
  EXPECT_EQ(seen.entity_y, 5.0f);
  // After it: the entity took the body's pose and the scratch record is clear.
  EXPECT_LT(b->body->pose.m[3][1], 5.0f);
  // Exact equality is fair because the offset is identity and the multiplication then changes no
  // bits of the height.
  EXPECT_EQ(e.world_po->m[3][1], b->body->pose.m[3][1]);
  EXPECT_NE(e.flags2 & entity_base::flags2_transform_changed, 0u);
  const phys_byte_buffer& s = g_phys_world->scratch;
  EXPECT_TRUE(s.begin == nullptr && s.end == nullptr && s.current == nullptr && s.mark == nullptr);
  watched_body = nullptr;
  watched_entity = nullptr;
}

TEST_F(PhysicsWorld, AFrameWithoutRecordsStillLendsTheScratchBlockAndTakesItBack) {
  seen = step_seen{};
  phys_world_set_substep_callback(&observe_substep);
  physics_world_step(0.02f);
  EXPECT_EQ(seen.substeps, 1);
  EXPECT_EQ(seen.scratch_begin, g_phys_scratch_block);
  EXPECT_EQ(g_phys_world->scratch.begin, nullptr);
}

TEST_F(PhysicsWorld, AStepWithoutAPositiveFiniteTimeDoesNothing) {
  entity& e = make();
  place(e, 0, 5, 0);
  phys_body_record* b = add_body(start(&e, 0), &e);
  b->body->gravity_scale = 7.0f;
  e.world_po->m[3][1] = 6.0f;  // the write-back would put it back to 5
  seen = step_seen{};
  phys_world_set_substep_callback(&observe_substep);
  const float nan = std::numeric_limits<float>::quiet_NaN();
  const float inf = std::numeric_limits<float>::infinity();
  // Zero and the negative values fail a simple sign test, but NaN compares false with everything
  // and plus infinity is positive, so the step also needs a test for finite values.
  for (float dt : {0.0f, -0.02f, nan, inf, -inf}) {
    physics_world_step(dt);
    EXPECT_EQ(seen.substeps, 0) << dt;
    EXPECT_EQ(b->body->gravity_scale, 7.0f) << dt;
    EXPECT_EQ(e.world_po->m[3][1], 6.0f) << dt;
    EXPECT_EQ(g_phys_world->scratch.begin, nullptr) << dt;
  }
}

// ---- entity records ----

TEST_F(PhysicsWorld, AMembersStartMakesOrFindsItsOwnersRecord) {
  conglomerate_stand_in& owner = make_conglomerate();
  place(owner, 0, 1, 0);
  entity& member = make_member(owner);

  phys_entity_record* r = start(&member, 19);
  ASSERT_NE(r, nullptr);
  EXPECT_EQ(r->owner, &owner);
  EXPECT_EQ(r->mode, 19u);
  EXPECT_EQ(phys_entity_map_find(&member), r);
  EXPECT_EQ(phys_entity_map_find(&owner), r);
  // A second start keeps the record and takes the new mode.
  EXPECT_EQ(start(&owner, 24), r);
  // The new mode replaces the old one and is not merged with it: 19 | 24 would give 27.
  EXPECT_EQ(r->mode, 24u);
  EXPECT_EQ(g_phys_entity_records.count(), 1);
}

TEST_F(PhysicsWorld, TheMapFindsEveryRecordOfAFullPool) {
  std::vector<entity*> entities;
  // 192 entities fill the record pool exactly. They all carry the same name hash, so the map can
  // tell them apart only by the entity itself.
  for (int i = 0; i < 192; ++i) entities.push_back(&make());
  for (entity* e : entities) ASSERT_NE(start(e, 0), nullptr);
  for (entity* e : entities) {
    phys_entity_record* r = phys_entity_map_find(e);
    ASSERT_NE(r, nullptr);
    EXPECT_EQ(r->owner, e);
  }
  // Destroying every other record keeps the map and the pool together.
  for (size_t i = 0; i < entities.size(); i += 2) phys_entity_record_destroy(phys_entity_map_find(entities[i]));
  // Indices 0, 2, up to 190 are destroyed, which is 96 of the 192; the odd ones must still be
  // found afterwards.
  EXPECT_EQ(g_phys_entity_records.count(), 96);
  for (size_t i = 0; i < entities.size(); ++i)
    EXPECT_EQ(phys_entity_map_find(entities[i]) != nullptr, i % 2 == 1) << i;
}

TEST_F(PhysicsWorld, AFullRecordPoolEvictsAndWithNothingToEvictTheStartBuildsNothing) {
  std::vector<entity*> entities;
  // One more than the pool holds, so the last entity can start only if another record goes.
  for (int i = 0; i < 193; ++i) entities.push_back(&make());
  for (int i = 0; i < 192; ++i) ASSERT_NE(start(entities[i], 0), nullptr);

  // Nothing can be evicted: null, no record, the eviction was asked once.
  EXPECT_EQ(start(entities[192], 3), nullptr);
  EXPECT_EQ(evictions, 1);
  EXPECT_EQ(g_phys_entity_records.count(), 192);
  EXPECT_EQ(phys_entity_map_find(entities[192]), nullptr);

  // The eviction frees the oldest record: the start goes on with its slot.
  evict_answer = [] {
    phys_entity_record_destroy(phys_entity_map_find(g_phys_entity_records.at(0)->owner));
    return true;
  };
  phys_entity_record* r = start(entities[192], 3);
  ASSERT_NE(r, nullptr);
  EXPECT_EQ(r->owner, entities[192]);
  EXPECT_EQ(g_phys_entity_records.count(), 192);
  EXPECT_EQ(phys_entity_map_find(entities[0]), nullptr);
}

TEST_F(PhysicsWorld, ABodyPoolThatStaysFullAfterEvictionLeavesNoRecord) {
  while (!g_phys_body_records.full()) g_phys_body_records.take();
  entity& e = make();
  // The entity record pool still has room; it is the full body pool, with no eviction possible,
  // that stops the start. No half-made record may stay behind.
  EXPECT_EQ(start(&e, 3), nullptr);
  EXPECT_EQ(g_phys_entity_records.count(), 0);
  EXPECT_EQ(phys_entity_map_find(&e), nullptr);
  // The bodies taken above hang on no entity record, so TearDown, which releases bodies through
  // their records, would not give them back.
  g_phys_body_records.reset();
}

TEST_F(PhysicsWorld, AStartWithoutReferenceRaisesTheReferenceOfEveryBodyOfAMultiBodyRecord) {
  conglomerate_stand_in& owner = make_conglomerate();
  place(owner, 1, 2, 3);
  entity& member = make_member(owner);
  phys_entity_record* r = start(&owner, 0);
  phys_body_record* a = add_body(r, &owner);
  phys_body_record* b = add_body(r, &member);
  // The second start does the work, since the first one ran before there were bodies. Owner at (1,
  // 2, 3): both bodies, the member's included, get (1, 2.001, 3).
  start(&owner, 0);
  for (phys_body_record* body : {a, b}) {
    EXPECT_EQ(body->reference.x, 1.0f);
    EXPECT_EQ(body->reference.y, 2.0f + 0.001f);
    EXPECT_EQ(body->reference.z, 3.0f);
  }
}

TEST_F(PhysicsWorld, DestroyReleasesTheBodiesAndIgnoresWhatIsNotALiveRecord) {
  entity& e = make();
  place(e, 0, 0, 0);
  phys_entity_record* r = start(&e, 0);
  add_body(r, &e);
  add_body(r, &e);
  ASSERT_EQ(g_phys_world->bodies.count, 2);

  phys_entity_record stray{};
  phys_entity_record_destroy(&stray);
  // Points into the pool's memory but 4 bytes past a record's start, so a range check alone would
  // accept it.
  phys_entity_record_destroy(reinterpret_cast<phys_entity_record*>(reinterpret_cast<char*>(r) + 4));
  // A properly aligned slot that was never handed out: only the check for a live record turns it
  // away.
  phys_entity_record_destroy(&g_phys_entity_records.records[100]);
  phys_entity_record_destroy(nullptr);
  EXPECT_EQ(g_phys_entity_records.count(), 1);

  phys_entity_record_destroy(r);
  EXPECT_EQ(g_phys_entity_records.count(), 0);
  EXPECT_EQ(g_phys_body_records.count(), 0);
  EXPECT_EQ(g_phys_world->bodies.count, 0);
  EXPECT_EQ(e.flags2 & entity_flags2_has_body, 0u);
  EXPECT_EQ(phys_entity_map_find(&e), nullptr);
  phys_entity_record_destroy(r);  // a second time: nothing
  EXPECT_EQ(g_phys_entity_records.count(), 0);
}

TEST_F(PhysicsWorld, ARecordIsStableWhenEveryBodyRests) {
  entity& e = make();
  phys_entity_record* r = start(&e, 0);
  EXPECT_TRUE(phys_entity_record_is_stable(r));  // no bodies
  phys_body_record* a = add_body(r, &e);
  phys_body_record* b = add_body(r, &e);
  // One resting body is not enough: the other still moves, so the record as a whole is not stable
  // yet.
  a->body->flags |= rigid_body_stable;
  EXPECT_FALSE(phys_entity_record_is_stable(r));
  b->body->flags |= rigid_body_stable;
  EXPECT_TRUE(phys_entity_record_is_stable(r));
}

TEST_F(PhysicsWorld, ThePhysicsFlagTestReadsTheOwnersFlags) {
  struct row {
    uint32_t flags, flags2;
    bool expected;
  };
  const row rows[] = {
      {0x200, 0x800, true},
      {0x000, 0x800, false},
      {0x200, 0x800 | 0x1000, false},
      {0x200, 0x000, false},
  };
  conglomerate_stand_in& owner = make_conglomerate();
  entity& member = make_member(owner);
  for (const row& r : rows) {
    const uint32_t keep = entity_base::flag_member;
    // Clears 0x200 so that the row alone decides it, and clears the member mark so that the owner
    // stands for itself. Its remaining flags are kept.
    owner.flags = r.flags | (owner.flags & ~(0x200u | keep));
    owner.flags2 = r.flags2;
    member.flags = keep;  // the member's own bits do not count
    // The first row is true although the member lacks 0x200, and the last is false although the
    // member has 0x800, so both answers can come only from the owner.
    member.flags2 = 0x800;
    EXPECT_EQ(entity_physics_flag_test(&owner), r.expected) << r.flags << " " << r.flags2;
    EXPECT_EQ(entity_physics_flag_test(&member), r.expected) << r.flags << " " << r.flags2;
  }
}

// ---- write-back ----

TEST_F(PhysicsWorld, WriteBackComposesTheOffsetWithTheBodyPose) {
  entity& e = make();
  place(e, 0, 0, 0);
  phys_body_record* b = add_body(start(&e, 0), &e);
  b->offset = pose_at(0, -0.5f, 0);
  matrix4x4 turned;
  turned.set_rotation_about_axis(vector3d(0, 1, 0), 1.5707964f);
  turned.m[3][0] = 10.0f;
  turned.m[3][1] = 2.0f;
  turned.m[3][2] = 0.0f;
  b->body->pose = turned;
  e.world_po->m[0][3] = 0.25f;  // a stray w is forced back
  phys_write_back_all();
  matrix4x4 expected;
  // The translation is in row 3. A turn about y leaves the offset (0, -0.5, 0) as it is, so the
  // height becomes 2 - 0.5 = 1.5 and x stays 10.
  matrix4x4_multiply(expected, b->offset, turned);
  for (int i = 0; i < 4; ++i)
    for (int j = 0; j < 4; ++j) EXPECT_FLOAT_EQ(e.world_po->m[i][j], expected.m[i][j]) << i << j;
  EXPECT_FLOAT_EQ(e.world_po->m[3][1], 1.5f);
}

TEST_F(PhysicsWorld, ABodyThatFallsBelowTheWorldFreezesAndStopsFromItsSecondFrozenFrame) {
  entity& e = make();
  place(e, 0, -1000.5f, 0);
  phys_body_record* b = add_body(start(&e, 0), &e);
  rigid_body* rb = b->body;
  rb->velocity = vector4(3, -40, 0, 0);
  rb->force = vector4(1, 1, 1, 0);

  phys_write_back_all();
  EXPECT_NE(rb->flags & rigid_body_frozen, 0u);
  EXPECT_EQ(b->frozen_count, 1u);
  EXPECT_EQ(rb->velocity.y, -40.0f);  // the first frozen frame keeps its motion
  // The write-back sets the frozen flag and the gravity pass acts on it. In a whole frame gravity
  // runs before the engine step and the write-back after it, so the zero scale arrives one frame
  // later.
  phys_update_body_gravity();
  EXPECT_EQ(rb->gravity_scale, 0.0f);

  phys_write_back_all();
  EXPECT_EQ(b->frozen_count, 2u);
  EXPECT_EQ(rb->velocity.x, 0.0f);
  EXPECT_EQ(rb->velocity.y, 0.0f);
  EXPECT_EQ(rb->force.x, 0.0f);

  rb->pose.m[3][1] = -1000.0f;  // at the limit, not below it
  phys_write_back_all();
  EXPECT_EQ(rb->flags & rigid_body_frozen, 0u);
  // Thawing resets the count, so a body that falls below the limit again gets its one frame with
  // motion kept once more.
  EXPECT_EQ(b->frozen_count, 0u);
  phys_update_body_gravity();
  EXPECT_EQ(rb->gravity_scale, 2.0f);
}

TEST_F(PhysicsWorld, AnEntityWithoutARegionOrAMemberOfOneIsFrozen) {
  conglomerate_stand_in& owner = make_conglomerate();  // in no region
  *owner.world_po = pose_at(0, 10, 0);
  entity& member = make_member(owner);
  entity& placed = make();
  // Stands at the same height as the owner, far above the -1000 limit, so the region is what
  // decides between frozen and free here.
  place(placed, 0, 10, 0);
  phys_entity_record* r = start(&owner, phys_mode_owner_only);
  phys_body_record* own = add_body(r, &owner);
  phys_body_record* of_member = add_body(r, &member);
  phys_body_record* in_region = add_body(start(&placed, 0), &placed);
  phys_write_back_all();
  EXPECT_NE(own->body->flags & rigid_body_frozen, 0u);
  EXPECT_NE(of_member->body->flags & rigid_body_frozen, 0u);
  EXPECT_EQ(in_region->body->flags & rigid_body_frozen, 0u);
}

TEST_F(PhysicsWorld, ARecordOfModeThreeGoesInTheFrameItsLastBodyRests) {
  conglomerate_stand_in& owner = make_conglomerate();
  place(owner, 0, 1, 0);
  entity& member = make_member(owner);
  entity& other = make();
  place(other, 5, 1, 0);
  phys_entity_record* keep = start(&other, phys_mode_release_at_rest);  // 0x1 alone: kept when empty
  phys_body_record* other_body = add_body(keep, &other);
  // The two bits together are mode 3, the mode phys_start_prop uses without an interface. The
  // first gives resting bodies back; the second also destroys the record once its chain is empty.
  phys_entity_record* r = start(&owner, phys_mode_release_at_rest | phys_mode_destroy_when_empty);
  phys_body_record* a = add_body(r, &owner);
  phys_body_record* b = add_body(r, &member);

  // No engine step runs in this test, so the resting flag is set by hand.
  b->body->flags |= rigid_body_stable;
  other_body->body->flags |= rigid_body_stable;
  phys_write_back_all();
  EXPECT_EQ(r->body_count, 1);
  EXPECT_EQ(r->first, a);
  EXPECT_EQ(member.flags2 & entity_flags2_has_body, 0u);
  EXPECT_EQ(phys_entity_map_find(&owner), r);
  EXPECT_EQ(keep->body_count, 0);

  a->body->flags |= rigid_body_stable;
  phys_write_back_all();
  EXPECT_EQ(phys_entity_map_find(&owner), nullptr);
  EXPECT_EQ(phys_entity_map_find(&other), keep);
  EXPECT_EQ(g_phys_entity_records.count(), 1);
  EXPECT_EQ(g_phys_body_records.count(), 0);
  EXPECT_EQ(g_phys_world->bodies.count, 0);
}

TEST_F(PhysicsWorld, ModeFortySkipsExactlyOneWriteBack) {
  entity& e = make();
  place(e, 0, 0, 0);
  phys_entity_record* r = start(&e, phys_mode_skip_write_back);
  phys_body_record* b = add_body(r, &e);
  b->body->pose.m[3][1] = 4.0f;
  phys_write_back_all();
  EXPECT_EQ(e.world_po->m[3][1], 0.0f);
  // The skipping pass clears the bit itself, so whoever wants another frame skipped has to set it
  // again.
  EXPECT_EQ(r->mode & phys_mode_skip_write_back, 0u);
  phys_write_back_all();
  EXPECT_EQ(e.world_po->m[3][1], 4.0f);
}

TEST_F(PhysicsWorld, MembersFollowTheirBodiesOrTheirParent) {
  conglomerate_stand_in& owner = make_conglomerate();
  place(owner, 0, 0, 0);
  entity& with_body = make_member(owner);
  entity& without = make_member(owner);
  *without.local_po = pose_at(0, 1, 0);
  phys_entity_record* r = start(&owner, 0);
  phys_body_record* own = add_body(r, &owner);
  phys_body_record* member_body = add_body(r, &with_body);
  own->body->pose = pose_at(10, 0, 0);
  member_body->body->pose = pose_at(12, 3, 0);

  // The owner has to be written before its members: the local x of 2 below is 12 - 10, measured
  // from the owner's new place. Against its old place at 0 it would be 12.
  phys_write_back_all();
  EXPECT_EQ(owner.world_po->m[3][0], 10.0f);
  EXPECT_EQ(with_body.world_po->m[3][0], 12.0f);
  EXPECT_EQ(with_body.world_po->m[3][1], 3.0f);
  EXPECT_FLOAT_EQ(with_body.local_po->m[3][0], 2.0f);  // relative to the owner
  EXPECT_FLOAT_EQ(without.world_po->m[3][0], 10.0f);   // local (0, 1, 0) under the owner
  EXPECT_FLOAT_EQ(without.world_po->m[3][1], 1.0f);

  // With 0x20 the members keep their world poses; their local poses follow.
  r->mode = phys_mode_members_keep_world;
  own->body->pose = pose_at(20, 0, 0);
  member_body->body->pose = pose_at(40, 0, 0);
  // The member's body at 40 does not move it. It stays at 12, so its local x is 12 - 20 = -8; the
  // member without a body stays at 10, which gives 10 - 20 = -10.
  phys_write_back_all();
  EXPECT_EQ(owner.world_po->m[3][0], 20.0f);
  EXPECT_EQ(with_body.world_po->m[3][0], 12.0f);
  EXPECT_FLOAT_EQ(with_body.local_po->m[3][0], -8.0f);
  EXPECT_FLOAT_EQ(without.local_po->m[3][0], -10.0f);
}

// ---- gravity ----

TEST_F(PhysicsWorld, TheGravityPassTakesTheBodysInterfaceThenTheOwnersThenTheDefault) {
  struct row {
    const char* name;
    bool body_interface, owner_interface;
    uint32_t body_flags, interface_flags;
    float fall;
    float scale;
    float direction_z;  // the interface's gravity is along -z; the default along -y
  };
  // A 7 in an expected column means that the pass must leave that field alone.
  const float untouched = 7.0f;
  // Scale and direction are decided separately. A frozen body gets scale 0 and keeps its old
  // direction, while gravity switched off, suppressed or replaced by a running fall time gives
  // scale 0 but still writes the interface's direction.
  const row rows[] = {
      {"no interface", false, false, 0, 0, 0, 2.0f, 0.0f},
      {"frozen", true, false, rigid_body_frozen, physical_interface_gravity_on, 0, 0.0f, untouched},
      {"driven by the interface", true, false, rigid_body_gravity_by_interface, physical_interface_gravity_on, 0,
       untouched, untouched},
      {"gravity on", true, false, 0, physical_interface_gravity_on, 0, 9.5f, -1.0f},
      {"the owner's interface", false, true, 0, physical_interface_gravity_on, 0, 9.5f, -1.0f},
      {"gravity off", true, false, 0, 0, 0, 0.0f, -1.0f},
      {"flag 0x200", true, false, 0, physical_interface_gravity_on | physical_interface_gravity_suppressed, 0, 0.0f, -1.0f},
      {"falling", true, false, 0, physical_interface_gravity_on, 0.5f, 0.0f, -1.0f},
  };
  for (const row& r : rows) {
    conglomerate_stand_in& owner = make_conglomerate();
    place(owner, 0, 0, 0);
    entity& member = make_member(owner);
    fake_interface pi;
    pi.flags = r.interface_flags;
    pi.fall = r.fall;
    // The previous row's fake has gone out of scope, so its binding must not survive into this
    // row.
    bindings.clear();
    if (r.body_interface) bindings.push_back({&member, &pi});
    if (r.owner_interface) bindings.push_back({&owner, &pi});
    phys_entity_record* rec = start(&owner, phys_mode_owner_only);
    phys_body_record* b = add_body(rec, &member);
    b->body->flags |= r.body_flags;
    b->body->gravity_scale = untouched;
    b->body->gravity_direction = vector4(0, 0, untouched, 0);

    phys_update_body_gravity();
    EXPECT_EQ(b->body->gravity_scale, r.scale) << r.name;
    EXPECT_EQ(b->body->gravity_direction.z, r.direction_z) << r.name;
    if (r.direction_z == -1.0f) {
      EXPECT_EQ(b->body->gravity_direction.w, 0.0f) << r.name;
    }
    if (r.direction_z == 0.0f) {
      EXPECT_EQ(b->body->gravity_direction.y, -1.0f) << r.name;
    }
    // Pendulums come only from the body's own entity's interface.
    EXPECT_EQ(pi.pendulum_calls, r.body_interface ? 1 : 0) << r.name;
    // Leaves no record behind, so the next row's pass walks just the one record it made.
    phys_entity_record_destroy(rec);
  }
}

// The services of the interface layer tell when find's answer may change:
// while an entity's generation stays, the pass keeps what find answered.
struct entity_generation {
  entity_base* entity;
  uint32_t generation;
};
std::vector<entity_generation> generations;
int find_calls = 0;

TEST_F(PhysicsWorld, TheGravityPassAsksAgainOnlyWhenTheGenerationOrTheEntityChanges) {
  phys_interface_services s = fake_services();
  s.find = [](entity_base* e) -> physical_interface* {
    ++find_calls;
    for (const interface_binding& b : bindings)
      if (b.entity == e) return reinterpret_cast<physical_interface*>(b.pi);
    return nullptr;
  };
  s.find_generation = [](entity_base* e) {
    for (const entity_generation& g : generations)
      if (g.entity == e) return g.generation;
    // An entity that is not listed gets 0, which means that nothing may be kept for it.
    return 0u;
  };
  phys_interface_hooks.install(s);
  find_calls = 0;
  conglomerate_stand_in& owner = make_conglomerate();
  place(owner, 0, 0, 0);
  entity& member = make_member(owner);
  fake_interface first, second;
  second.magnitude = 3.0f;
  bindings = {{&member, &first}};
  generations = {{&owner, 9}, {&member, 5}};
  phys_entity_record* rec = start(&owner, phys_mode_owner_only);
  phys_body_record* b = add_body(rec, &member);

  phys_update_body_gravity();
  EXPECT_EQ(find_calls, 2);  // the owner's and the member's
  EXPECT_EQ(b->body->gravity_scale, 9.5f);
  phys_update_body_gravity();
  // The owner has no binding, so find answered null for it. That null is kept as well, or the
  // count would now be 3.
  EXPECT_EQ(find_calls, 2);
  EXPECT_EQ(first.pendulum_calls, 2);  // what was kept is used as found

  // The member's interfaces change: only its own answer is asked again.
  bindings = {{&member, &second}};
  generations[1].generation = 6;
  phys_update_body_gravity();
  EXPECT_EQ(find_calls, 3);
  EXPECT_EQ(b->body->gravity_scale, 3.0f);

  // Generation 0 keeps nothing: find is asked every time.
  generations[1].generation = 0;
  phys_update_body_gravity();
  phys_update_body_gravity();
  // Two passes ask once each for the member, 3 + 2 = 5; the owner's generation is still 9, so its
  // kept answer holds.
  EXPECT_EQ(find_calls, 5);

  // Another entity in the same record places, at the same generations.
  phys_entity_record_destroy(rec);
  conglomerate_stand_in& other_owner = make_conglomerate();
  place(other_owner, 5, 0, 0);
  entity& other_member = make_member(other_owner);
  bindings = {{&other_member, &first}};
  generations = {{&other_owner, 9}, {&other_member, 6}};
  phys_entity_record* other = start(&other_owner, phys_mode_owner_only);
  phys_body_record* ob = add_body(other, &other_member);
  ASSERT_EQ(other, rec);  // the pool gave the freed record back
  ASSERT_EQ(ob, b);
  phys_update_body_gravity();
  // The owner's generation is 9 as before and its record sits in the same slot, so only comparing
  // the entity shows that the kept answer is stale. Both are asked again: 5 + 2 = 7.
  EXPECT_EQ(find_calls, 7);
  EXPECT_EQ(ob->body->gravity_scale, 9.5f);
  phys_entity_record_destroy(other);
  // SetUp empties bindings but not this list, whose entities are about to be freed.
  generations.clear();
}

// ---- starting props ----

TEST_F(PhysicsWorld, StartingAPropGoesThroughItsInterfaceOrStartsModeThree) {
  entity& plain = make();
  entity& with_interface = make();
  entity& running = make();
  fake_interface pi, busy;
  busy.running = true;
  bindings = {{&with_interface, &pi}, {&running, &busy}};

  EXPECT_TRUE(phys_start_prop(&plain, 5));
  ASSERT_NE(phys_entity_map_find(&plain), nullptr);
  EXPECT_EQ(phys_entity_map_find(&plain)->mode, 3u);

  // The fake accepts the start without making a record, so the true result comes from the
  // interface's answer and not from the map.
  EXPECT_TRUE(phys_start_prop(&with_interface, 5));
  EXPECT_EQ(pi.starts, 1);
  EXPECT_EQ(pi.start_flag, 5u);
  // Physics already runs here, so the answer is true without a second start request, which the
  // zero count below confirms.
  EXPECT_TRUE(phys_start_prop(&running, 5));
  EXPECT_EQ(busy.starts, 0);
  EXPECT_EQ(g_phys_entity_records.count(), 1);  // only the plain entity's
}

TEST_F(PhysicsWorld, TheQueuedPropsStartAndTheClearEmptiesTheQueue) {
  entity& a = make();
  entity& b = make();
  phys_start_queue.entities[0] = &a;
  phys_start_queue.entities[1] = &b;
  phys_start_queue.count = 2;
  // Neither entity has an interface bound, so each one starts through a record of its own.
  phys_start_queued_props();
  EXPECT_NE(phys_entity_map_find(&a), nullptr);
  EXPECT_NE(phys_entity_map_find(&b), nullptr);
  phys_start_queue_clear();
  EXPECT_EQ(phys_start_queue.count, 0);
}

TEST_F(PhysicsWorld, TheMovedEntityPassStartsOnlyWhatItQueuedItself) {
  entity& stale = make();
  phys_start_queue.entities[0] = &stale;  // left from an earlier frame
  phys_start_queue.count = 1;
  moved_entities_trajectory_pass(0.05f);
  EXPECT_EQ(phys_start_queue.count, 0);
  // The count of 0 alone would also fit a pass that started the leftover and then emptied the
  // queue; the missing record shows that it was dropped unstarted.
  EXPECT_EQ(phys_entity_map_find(&stale), nullptr);
}

}  // namespace
