#include "natives/city/search/collision_check_natives.h"

#include <gtest/gtest.h>

#include <vector>

#include "ai/framework/ai_actor_test_support.h"
#include "ai/teams/ai_team_relations.h"
#include "natives/native_call_test_support.h"
#include "natives/missions/script/script_support_natives.h"
#include "physics/collision/queries/query_test_support.h"

namespace {

class CollisionCheckNatives : public query_test::query_fixture {
 protected:
  // A vertical segment through the stand-in from 10 above it to `below`
  // under it; the native's result.
  float check_through(const actor* a, float below, float flags) {
    // The segment is vertical through the actor's own position, so `below` alone decides whether
    // it ends near the actor or goes on to what lies under it.
    vector3d p;
    a->get_abs_position(p);
    const std::vector<uint32_t> out =
        call_listed_native(collision_check_natives(), "slf__col_check__vector3d__vector3d__num__t",
                           {float_word(p.x), float_word(p.y + 10), float_word(p.z), float_word(p.x), float_word(p.y - below),
                            float_word(p.z), float_word(flags)});
    EXPECT_EQ(out.size(), 1u);
    // The native answers 0 or 1, so -1 cannot be mistaken for a result when nothing was pushed.
    return out.empty() ? -1.0f : word_float(out[0]);
  }
  std::vector<uint32_t> read(const char* name) { return call_listed_native(collision_check_natives(), name, {}); }
};

TEST_F(CollisionCheckNatives, TheSegmentHitsWhatTheFlagsAllowAndTheHitIsReadBack) {
  // No flags: any entity, no static geometry.
  EXPECT_EQ(check_through(ents->capsule_actor, 5, 0.0f), 1.0f);
  // The readers return what the latest check left, so each read has to come before the next
  // check_through.
  EXPECT_EQ(read("slf__get_col_hit_ent__t"), std::vector<uint32_t>{ents->capsule_actor->handle});
  const std::vector<uint32_t> normal = read("slf__get_col_hit_norm__t");
  ASSERT_EQ(normal.size(), 3u);
  EXPECT_GT(word_float(normal[1]), 0.5f) << "struck from above";
  EXPECT_EQ(check_through(ents->capsule_actor, 250, 0.0f), 1.0f) << "the roof below is not tested";
  EXPECT_EQ(read("slf__get_col_hit_ent__t"), std::vector<uint32_t>{ents->capsule_actor->handle});

  // 0x40 takes capsules only: the hull is passed, and without bit 0 the
  // streets under it too. A miss leaves the zero point, the up normal, no entity.
  EXPECT_EQ(check_through(ents->hull_actor, 250, 0x40), 0.0f);
  EXPECT_EQ(read("slf__get_col_hit_pos__t"), (std::vector<uint32_t>{float_word(0), float_word(0), float_word(0)}));
  EXPECT_EQ(read("slf__get_col_hit_norm__t"), (std::vector<uint32_t>{float_word(0), float_word(1), float_word(0)}));
  EXPECT_EQ(read("slf__get_col_hit_ent__t"), std::vector<uint32_t>{0u});
  EXPECT_EQ(check_through(ents->capsule_actor, 5, 0x40), 1.0f);

  // Bit 0 adds the static world: the hull is still passed, the ground is hit.
  EXPECT_EQ(check_through(ents->hull_actor, 250, 0x41), 1.0f);
  // A hit on static geometry also leaves entity 0, so the entity alone does not tell a hit from a
  // miss; the native's result does.
  EXPECT_EQ(read("slf__get_col_hit_ent__t"), std::vector<uint32_t>{0u});
  const std::vector<uint32_t> ground = read("slf__get_col_hit_pos__t");
  ASSERT_EQ(ground.size(), 3u);
  EXPECT_LT(word_float(ground[1]), 100.0f);
}

TEST_F(CollisionCheckNatives, TheFirstSetModeBitDecidesWhichEntitiesPass) {
  scoped_install<actor_physics_services> dynamic{actor_physics, query_test::sphere_actor_physics(true)};
  // An actor with AI, refused by the 0x2 and 0x20 rows and accepted when no entity bit is set.
  ai_test::ai_actor guard("guard");
  actor* capsule = ents->capsule_actor;
  actor* hull = ents->hull_actor;
  const uint32_t capsule_flags = capsule->flags, capsule_flags2 = capsule->flags2;
  // set_flags and set_flags2 are the bits a row wants on; the other bits under test are cleared
  // for it.
  struct row {
    const char* what;
    uint32_t mode;
    entity_base* e;
    uint32_t set_flags, set_flags2;
    bool accepted;
  };
  // Rows with two bits prove the order. 0x40 alone accepts the capsule, yet 0x4040 refuses it
  // because 0x4000 decides first; 0x2 alone accepts it, yet 0x6 refuses it because 0x4 decides and
  // flag bit 19 is clear.
  const row rows[] = {
      {"0x4000: a dynamic hull", 0x4000, hull, 0, 0, true},
      {"0x4000: a dynamic capsule", 0x4000, capsule, 0, 0, false},
      {"0x4000 before 0x40", 0x4040, capsule, 0, 0, false},
      {"0x4: flag bit 19", 0x4, capsule, 0x80000, 0, true},
      {"0x4: without it", 0x4, capsule, 0, 0, false},
      {"0x4 before 0x2", 0x6, capsule, 0, 0, false},
      {"0x2: dynamic collision", 0x2, capsule, 0, 0, true},
      {"0x2: an entity without collision", 0x2, &guard, 0, 0, false},
      {"0x20: no AI", 0x20, capsule, 0, 0, true},
      {"0x20: second flag bit 20", 0x20, capsule, 0, 0x100000, false},
      {"0x20: an actor with AI", 0x20, &guard, 0, 0, false},
      {"0x40: a capsule", 0x40, capsule, 0, 0, true},
      {"0x40: a hull", 0x40, hull, 0, 0, false},
      {"0x8000: visible", 0x8000, capsule, 0x200, 0, true},
      {"0x8000: visible, second flag bit 12", 0x8000, capsule, 0x200, 0x1000, false},
      {"0x8000: not visible", 0x8000, capsule, 0, 0, false},
      {"0x10000: a target", 0x10000, capsule, 0, 0, true},
      {"0x10000: flag bit 17", 0x10000, capsule, 0x20000, 0, false},
      {"no mode bit", 0x1, &guard, 0, 0, true},
  };
  for (const row& r : rows) {
    const uint32_t flags = r.e->flags, flags2 = r.e->flags2;
    r.e->flags = (flags & ~(0x80000u | 0x200u | 0x20000u)) | r.set_flags;
    r.e->flags2 = (flags2 & ~(0x100000u | 0x1000u)) | r.set_flags2;
    // Calling accept directly checks the filter without a line or any geometry in the way; none of
    // these rows needs a clone or a query.
    EXPECT_EQ(col_check_dynamic_collision_filter(r.mode).accept(r.e, nullptr, nullptr), r.accepted) << r.what;
    // Later rows use the same entities, so the flags go back at once.
    r.e->flags = flags;
    r.e->flags2 = flags2;
  }
  EXPECT_EQ(capsule->flags, capsule_flags);
  EXPECT_EQ(capsule->flags2, capsule_flags2);
}

// ---- line of fire ----

// A shooter 10 before the capsule stand-in and a target 10 behind it, all
// at the capsule's mid-height; the stand-in and the shooter get AI cores
// on the lists the native walks.
class LineOfFire : public CollisionCheckNatives {
 protected:
  void SetUp() override {
    CollisionCheckNatives::SetUp();
    relations = g_ai_team_relations;
    blocker = ents->capsule_actor;
    vector3d p;
    blocker->get_abs_position(p);
    shooter = ents->actor_at(vector3d(p.x, p.y, p.z - 10), ents->capsule_geometry(0.5f));
    target = ents->actor_at(vector3d(p.x, p.y, p.z + 10), nullptr);
    // Both actors join team 3, so the blocker starts as a friend of the shooter.
    attach(shooter, shooter_core, shooter_holder, shooter_link, 3);
    attach(blocker, blocker_core, blocker_holder, blocker_link, 3);
  }
  // The active list and the actors point into this fixture's members, so both links and both
  // holders are detached before those members go away and before the base takes the actors down.
  void TearDown() override {
    ai_active_list.remove(&shooter_link);
    ai_active_list.remove(&blocker_link);
    shooter->ai_holder = nullptr;
    blocker->ai_holder = nullptr;
    g_ai_team_relations = relations;
    CollisionCheckNatives::TearDown();
  }
  // Wires a core up in two directions: the holder lets code reach it from the actor, and the link
  // lets a walk of the active list find it. Only addresses are stored, so the core, holder and
  // link must outlive the attachment.
  static void attach(actor* a, ai_core& core, ai_holder& holder, ai_core_link& link, uint32_t team) {
    core.owner = a;
    core.team = team;
    holder.core = &core;
    a->ai_holder = &holder;
    link.core = &core;
    ai_active_list.push_back(&link);
  }
  // The native with `extra` argument slots after the entity.
  float clear(std::vector<uint32_t> args) {
    args.insert(args.begin(), shooter->handle);
    // The last word is the number of extra arguments, counted after the shooter went in front.
    // With only a target the list holds two words, so 1 is pushed; with no extras it holds one, so
    // 0 is pushed.
    args.push_back(float_word(static_cast<float>(args.size() - 1)));
    const std::vector<uint32_t> out =
        call_listed_native(script_support_natives(), "slf__entity__ai_has_clear_line_of_fire__entity__t", args);
    EXPECT_EQ(out.size(), 1u);
    return out.empty() ? -1.0f : word_float(out[0]);
  }
  ai_team_relations relations{};
  actor* blocker = nullptr;
  actor* shooter = nullptr;
  actor* target = nullptr;
  ai_core shooter_core, blocker_core;
  ai_holder shooter_holder{}, blocker_holder{};
  ai_core_link shooter_link, blocker_link;
};

TEST_F(LineOfFire, AFriendOnTheLineBlocksItAndAnEnemyDoesNot) {
  EXPECT_EQ(clear({target->handle}), 0.0f) << "a friend stands on the line";
  EXPECT_EQ(clear({target->handle, float_word(1.0f)}), 0.0f);
  // Sets bit 5 in the row of team 3, so team 3 hates team 5. It changes nothing for the blocker
  // until its team becomes 5 on the next line.
  g_ai_team_relations.rows[3].hate_mask |= 1u << 5;
  blocker_core.team = 5;
  EXPECT_EQ(clear({target->handle}), 1.0f) << "the shooter's team hates the one in the way";
  // A friend once more, so the next clear line can come only from the move.
  blocker_core.team = 3;
  // Moved off the line by more than its body: no longer in the way.
  ents->move(blocker, vector3d(0, 0, 0));
  EXPECT_EQ(clear({target->handle}), 1.0f);
}

TEST_F(LineOfFire, WithoutATargetTheProbeRunsAlongTheShootersFacing) {
  // The shooter faces +z (identity pose): straight through the friend.
  EXPECT_EQ(clear({0}), 0.0f);
  EXPECT_EQ(clear({}), 0.0f) << "no target slot at all";
  // Turned to face -z, the friend is behind him.
  shooter->world_po->m[2][2] = -1.0f;
  // Negating the x axis together with the z axis gives a half turn about y; negating z alone would
  // mirror the pose.
  shooter->world_po->m[0][0] = -1.0f;
  EXPECT_EQ(clear({0}), 1.0f);
}

TEST_F(LineOfFire, AnActorWithoutAiAlwaysHasAClearLine) {
  shooter->ai_holder = nullptr;
  EXPECT_EQ(clear({target->handle}), 1.0f);
  // Called without the helper, which would put the shooter's handle first. A first word that is
  // not that handle gets a clear line too.
  EXPECT_EQ(call_listed_native(script_support_natives(), "slf__entity__ai_has_clear_line_of_fire__entity__t",
                               {0xDEAD0001u, target->handle, float_word(1.0f)}),
            std::vector<uint32_t>{float_word(1.0f)});
}

TEST_F(LineOfFire, TheSegmentMustComeWithinTheRadiusOfTheBody) {
  vector3d p;
  blocker->get_abs_position(p);
  const vector3d from(p.x - 10, p.y + 1, p.z), to(p.x + 10, p.y + 1, p.z);
  EXPECT_TRUE(segment_reaches_actor(blocker, from, to, 0.1f)) << "through the body";
  // The segment runs along x and passes 0.8 from the centre in z. With 0.3 of that outside the
  // body, a radius of 0.5 reaches it and 0.2 falls short.
  const vector3d by(p.x - 10, p.y + 1, p.z + 0.8f), by_to(p.x + 10, p.y + 1, p.z + 0.8f);
  EXPECT_TRUE(segment_reaches_actor(blocker, by, by_to, 0.5f)) << "0.3 from its surface";
  EXPECT_FALSE(segment_reaches_actor(blocker, by, by_to, 0.2f));
  EXPECT_FALSE(segment_reaches_actor(target, from, to, 5.0f)) << "no body";
}

}  // namespace
