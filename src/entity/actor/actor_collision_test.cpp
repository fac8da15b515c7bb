/*
 * Checks an actor's pair test, ignore list and line check against small worlds built for each
 * case. The fixture replaces animation and scene world services with lambdas that answer from two
 * globals, g_sync and g_conglomerate_flags. For the pair test, each table row gets a fresh
 * pair_world, links its actors as the case needs, and compares the answer of can_collide_with with
 * the expected one. The globals outlive a world, so they must be reset between rows.
 */
#include <gtest/gtest.h>

#include <functional>
#include <memory>

#include "entity/actor/actor.h"
#include "entity/actor/actor_test_support.h"
#include "entity/scene_entity_container.h"

namespace {

using actor_test::test_colgeom;

struct test_vehicle : actor {
  using actor::actor;
  bool is_vehicle() const override { return true; }
};
struct test_conglomerate : actor {
  using actor::actor;
  bool is_conglomerate() const override { return true; }
};
struct test_clone : actor {
  using actor::actor;
  bool is_conglomerate_clone() const override { return true; }
  uint32_t source = 0;
};

// A sync group of the tests: the asking actor's controller follows a master
// with the given slaves.
struct sync_group {
  animation_controller_handle own{}, master{};
  // Entry i here is owned by entry i of slave_owners, so both must have the same length.
  std::vector<animation_controller_handle> slaves;
  std::vector<keld_base*> slave_owners;
  keld_base* master_owner = nullptr;
};
// The service lambdas capture nothing, so they reach the current case through this pointer; null
// means no sync group.
sync_group* g_sync = nullptr;
uint32_t g_conglomerate_flags = 0;

actor_anim_services sync_services() {
  actor_anim_services s = actor_test::anim_services();
  s.sync_master = [](animation_controller_handle* h) -> animation_controller_handle* {
    // Only the asking actor's own controller has a master, so any other handle ends the sync check
    // at once.
    return g_sync && h == &g_sync->own ? &g_sync->master : nullptr;
  };
  s.owner = [](animation_controller_handle* h) -> keld_base* {
    if (!g_sync) return nullptr;
    if (h == &g_sync->master) return g_sync->master_owner;
    for (size_t i = 0; i < g_sync->slaves.size(); ++i)
      if (h == &g_sync->slaves[i]) return g_sync->slave_owners[i];
    return nullptr;
  };
  s.sync_slaves = [](animation_controller_handle*, uint32_t* count) -> animation_controller_handle* const* {
    // Static because the returned pointer must outlive the call; the next call overwrites the
    // list.
    static std::vector<animation_controller_handle*> pointers;
    pointers.clear();
    if (g_sync)
      for (auto& slave : g_sync->slaves) pointers.push_back(&slave);
    *count = static_cast<uint32_t>(pointers.size());
    return pointers.data();
  };
  return s;
}

scene_entity_world_services kind_services() {
  scene_entity_world_services s = scene_entity_world();
  s.conglomerate_flags = [](entity_base*) { return g_conglomerate_flags; };
  // The cast relies on can_collide_with asking only about entities whose is_conglomerate_clone is
  // true, which among these test types means test_clone.
  s.clone_source = [](entity_base* e) { return static_cast<test_clone*>(e)->source; };
  return s;
}

class ActorPairTest : public actor_test::actor_fixture {
 protected:
  void SetUp() override {
    actor_fixture::SetUp();
    actor_anim.install(sync_services());
    scene_entity_world.install(kind_services());
    g_sync = nullptr;
    g_conglomerate_flags = 0;
  }
  void TearDown() override {
    g_sync = nullptr;
    scene_entity_world.reset();
    actor_fixture::TearDown();
  }
};

// The world of one case: the asking actor A, the other entity B, and what
// the case links them to.
struct pair_world {
  actor a{string_hash("A"), 0};
  actor b{string_hash("B"), 0};
  test_vehicle vehicle{string_hash("V"), 0};
  test_conglomerate conglomerate{string_hash("C"), 0};
  actor member{string_hash("M"), entity_base::flag_member};
  test_clone clone{string_hash("K"), 0};
  actor partner{string_hash("P"), 0};
  sync_group sync;
  uint32_t other = 0;

  pair_world() {
    other = b.handle;
    // Parenting makes the conglomerate the owner that the pair test finds for the member; the rows
    // about B's conglomerate rely on it.
    member.set_parent(&conglomerate);
  }
  ~pair_world() {
    // sync is declared after a and so destroyed before it; clearing the pointer keeps a from
    // holding a controller that is gone.
    a.anim_controller = nullptr;
    member.unlink_from_parent();
  }
  void follow_master(keld_base* owner, std::vector<keld_base*> slave_owners) {
    sync.master_owner = owner;
    sync.slave_owners = slave_owners;
    sync.slaves.resize(slave_owners.size());
    a.anim_controller = &sync.own;
    g_sync = &sync;
  }
};

TEST_F(ActorPairTest, AnswersByPhysicsHandlesSyncGroupsAndIgnoreLists) {
  struct row {
    const char* what;
    std::function<void(pair_world&)> set_up;
    bool force;
    bool expected;
  };
  // The forced rows also show what force does not lift: a null or stale handle and an ignored
  // entity still answer false.
  const row rows[] = {
      {"plain pair", [](pair_world&) {}, false, true},
      {"A in physics, not a vehicle", [](pair_world& w) { w.a.flags2 |= actor::flags2_physics; }, false, false},
      {"A in physics, forced", [](pair_world& w) { w.a.flags2 |= actor::flags2_physics; }, true, true},
      {"B in physics", [](pair_world& w) { w.b.flags2 |= actor::flags2_physics; }, false, false},
      {"B a vehicle in physics",
       [](pair_world& w) {
         w.vehicle.flags2 |= actor::flags2_physics;
         w.other = w.vehicle.handle;
       },
       false, true},
      {"no other", [](pair_world& w) { w.other = 0; }, true, false},
      {"stale handle", [](pair_world& w) { w.other = w.b.handle + 0x8000; }, true, false},
      {"B owns the sync master", [](pair_world& w) { w.follow_master(&w.b, {}); }, false, false},
      {"B's conglomerate owns the master",
       [](pair_world& w) {
         w.follow_master(&w.conglomerate, {});
         w.other = w.member.handle;
       },
       false, false},
      {"B owns the only slave", [](pair_world& w) { w.follow_master(&w.partner, {&w.b}); }, false, true},
      {"B owns one of two slaves", [](pair_world& w) { w.follow_master(&w.partner, {&w.partner, &w.b}); }, false,
       false},
      {"ignore list names B", [](pair_world& w) { w.a.add_collision_ignorance(w.b.handle); }, true, false},
      {"ignore list names B's conglomerate",
       [](pair_world& w) {
         w.a.add_collision_ignorance(w.conglomerate.handle);
         w.other = w.member.handle;
       },
       false, false},
      {"ignore list names a clone of B's source conglomerate",
       [](pair_world& w) {
         g_conglomerate_flags = 0x40;
         // The clone rule needs conglom_owner set as well as the parent link, along with the 0x40
         // flag and a clone source equal to the owner's handle.
         w.member.conglom_owner = &w.conglomerate;
         w.clone.source = w.conglomerate.handle;
         w.a.add_collision_ignorance(w.clone.handle);
         w.other = w.member.handle;
       },
       false, false},
      {"a clone of another source",
       [](pair_world& w) {
         g_conglomerate_flags = 0x40;
         w.member.conglom_owner = &w.conglomerate;
         // The same links with another source: partner's handle is not the conglomerate's, so the
         // listed clone does not cover the member.
         w.clone.source = w.partner.handle;
         w.a.add_collision_ignorance(w.clone.handle);
         w.other = w.member.handle;
       },
       false, true},
  };
  for (const row& r : rows) {
    pair_world w;
    g_conglomerate_flags = 0;
    g_sync = nullptr;
    r.set_up(w);
    EXPECT_EQ(w.a.can_collide_with(w.other, r.force), r.expected) << r.what;
    // Cleared before w goes out of scope, since g_sync may point into it.
    g_sync = nullptr;
  }
}

TEST_F(ActorPairTest, DeadHandlesAreDroppedFromTheIgnoreList) {
  actor a(string_hash("A"), 0);
  actor b(string_hash("B"), 0);
  auto gone = std::make_unique<actor>(string_hash("G"), 0);
  uint32_t gone_handle = gone->handle;
  a.add_collision_ignorance(gone_handle);
  a.add_collision_ignorance(gone_handle);  // one entry
  ASSERT_EQ(a.extension->ignore_list->count, 1u);
  gone.reset();
  // Pruning inside this call already removes the old entry; the liveness check then refuses the
  // handle, so nothing is added back.
  a.add_collision_ignorance(gone_handle);  // dead: never added again
  EXPECT_TRUE(a.can_collide_with(b.handle, false));
  EXPECT_EQ(a.extension->ignore_list->count, 0u);
  a.add_collision_ignorance(b.handle);
  a.remove_collision_ignorance(b.handle);
  EXPECT_EQ(a.extension->ignore_list->count, 0u);
}

TEST_F(ActorPairTest, LineCheckFallsBackToTheSphereAndTheCapsuleEnds) {
  actor a(string_hash("L"), 0);
  vector3d hit, normal;
  // No geometry: a sphere of the given radius at the actor.
  EXPECT_TRUE(a.line_check(vector3d(-5, 0, 0), vector3d(5, 0, 0), &hit, &normal, 1.0f, 0));
  // Coming from x = -5, the segment meets the unit sphere on its near side; the next one, at y =
  // 3, passes outside it.
  EXPECT_FLOAT_EQ(hit.x, -1.0f);
  EXPECT_FLOAT_EQ(normal.x, -1.0f);
  EXPECT_FALSE(a.line_check(vector3d(-5, 3, 0), vector3d(5, 3, 0), &hit, &normal, 1.0f, 0));
  // Starting inside and leaving: the hit is where it leaves, the normal
  // points from there back to the start.
  EXPECT_TRUE(a.line_check(vector3d(0.2f, 0, 0), vector3d(5, 0, 0), &hit, &normal, 1.0f, 0));
  EXPECT_NEAR(hit.x, 1.0f, 1e-6f);
  EXPECT_NEAR(normal.x, -1.0f, 1e-6f);
  EXPECT_NEAR(normal.y, 0.0f, 1e-6f);
  // A capsule whose own test misses: an end inside the capsule is the hit.
  test_colgeom g;
  g.kind = 1;
  g.radius = 0.5f;
  a.set_colgeom(actor_test::as_colgeom(&g));
  // The start is inside the 0.5 radius and the end is not, so the fallback takes the start; the
  // normal runs from z = 4 towards z = 0.2, hence -1.
  EXPECT_TRUE(a.line_check(vector3d(0, 0.5f, 0.2f), vector3d(0, 0.5f, 4), &hit, &normal, 0.0f, 0));
  EXPECT_FLOAT_EQ(hit.z, 0.2f);
  EXPECT_FLOAT_EQ(normal.z, -1.0f);
  // With both ends outside the radius the fallback has no end to report.
  EXPECT_FALSE(a.line_check(vector3d(0, 0.5f, 2), vector3d(0, 0.5f, 4), &hit, &normal, 0.0f, 0));
  // g is destroyed before a, so the geometry is detached first.
  a.set_colgeom(nullptr);
}

}  // namespace
