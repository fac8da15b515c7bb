#include "ai/combat/hits/attack_volume.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <vector>

#include "ai/combat/hits/attack_hit_test_support.h"
#include "anim/als/machine/als_state_machine.h"
#include "core/base/service_table.h"
#include "core/math/matrix4x4.h"
#include "entity/actor/actor_services.h"
#include "fixtures/support/debug_capture.h"
#include "hero/states/ground/hero_ground_test_support.h"
#include "fixtures/hero_kit/scenes/hero_arena.h"
#include "physics/collision/entities/entity_grid.h"

namespace {

using namespace attack_test;

void expect_near(const vector3d& a, const vector3d& b, float eps = 1e-4f) {
  EXPECT_NEAR(a.x, b.x, eps);
  EXPECT_NEAR(a.y, b.y, eps);
  EXPECT_NEAR(a.z, b.z, eps);
}

class AttackVolumes : public fixture {};

// The state's first fixed list read as attack volumes, from bytes written by
// hand: member word, offset, radius, half-angle, axis, kind.
TEST_F(AttackVolumes, TheFortyByteRecordOfTheStateDataIsTheAttackVolume) {
  const uint8_t record[40] = {
      0x04, 0x03, 0x02, 0x01,                          // member 0x01020304
      0x00, 0x00, 0x80, 0x3F, 0x00, 0x00, 0x00, 0x40,  // offset x 1, y 2
      0x00, 0x00, 0x40, 0x40,                          // offset z 3
      0x00, 0x00, 0x80, 0x3E,                          // radius 0.25
      0x00, 0x00, 0x00, 0x3F,                          // half-angle 0.5
      0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x80, 0x3F,  // axis x 0, y 1
      0x00, 0x00, 0x00, 0x00,                          // axis z 0
      0x02, 0x00, 0x00, 0x00,                          // kind 2
  };
  rig r({attack_anim("Pinned", 1.0f, {}, {std::vector<uint8_t>(record, record + 40), volume(0, vector3d(), 1.0f)})});
  ASSERT_TRUE(r.ok());
  r.play("Pinned");
  r.kit->frame();
  const als::state_machine* m = r.layer().get_layer_machine(0);
  ASSERT_EQ(m->get_strike_point_count(), 2u);
  const als::attack_volume* v = m->get_strike_point(0);
  ASSERT_NE(v, nullptr);
  EXPECT_EQ(v->member, 0x01020304u);
  expect_near(v->offset, vector3d(1.0f, 2.0f, 3.0f), 0.0f);
  EXPECT_EQ(v->radius, 0.25f);
  EXPECT_EQ(v->half_angle, 0.5f);
  expect_near(v->axis, vector3d(0.0f, 1.0f, 0.0f), 0.0f);
  EXPECT_EQ(v->kind, 2u);
  EXPECT_EQ(m->get_strike_point(2), nullptr);
  EXPECT_EQ(attack_volume_count(m), 2u);
}

// Fighter 0 turned to face +x: how each kind places the offset (0, 0, 1),
// on the actor and on a bone.
TEST_F(AttackVolumes, EachKindPlacesTheOffsetOnItsReference) {
  rig r({});
  ASSERT_TRUE(r.ok());
  entity_base* a = r.attacker()->entity;
  matrix4x4 po;
  po.set_from_facing_up(vector3d(1.0f, 0.0f, 0.0f), vector3d(0.0f, 1.0f, 0.0f), vector3d(-3.0f, 0.0f, 0.0f));
  a->set_abs_po(po);
  const uint32_t head = h("BIP01 HEAD");
  vector3d head_at;
  ASSERT_TRUE(static_cast<conglomerate*>(a)->get_member_abs_position_by_name(head, head_at));
  const vector3d offset(0.0f, 0.0f, 1.0f);
  struct row {
    uint32_t kind;
    uint32_t member;
    bool placed;
    vector3d at;
  };
  const row rows[] = {
      {0, 0, true, vector3d(-2.0f, 0.0f, 0.0f)},         // the actor's frame: its facing
      {1, 0, true, vector3d(-2.0f, 0.0f, 0.0f)},         // the same with no member
      {2, 0, true, vector3d(-3.0f, 0.0f, 1.0f)},         // world axes
      {1, head, true, vector3d(head_at.x + 1.0f, head_at.y, head_at.z)},  // the actor's turn from the bone
      {2, head, true, vector3d(head_at.x, head_at.y, head_at.z + 1.0f)},
      {0, h("NO SUCH BONE"), false, vector3d()},  // skipped, not put at the offset
      {1, h("NO SUCH BONE"), false, vector3d()},
      {3, 0, false, vector3d()},
  };
  for (const row& c : rows) {
    SCOPED_TRACE(testing::Message() << "kind " << c.kind << " member " << c.member);
    als::attack_volume v{c.member, offset, 0.5f, 3.2f, vector3d(0, 0, 1), c.kind};
    vector3d at;
    ASSERT_EQ(attack_volume_world_position(v, a, &at), c.placed);
    if (c.placed) expect_near(at, c.at);
  }
}

// The sphere covers every current position and the previous ones that are
// valid, grown by the largest radius.
TEST_F(AttackVolumes, TheSweepSphereCoversCurrentAndValidPreviousPositions) {
  rig r({attack_anim("Two", 1.0f, {}, {volume(2, vector3d(), 0.5f), volume(2, vector3d(), 1.5f)})});
  ASSERT_TRUE(r.ok());
  r.play("Two");
  r.kit->frame();
  const als::state_machine* m = r.layer().get_layer_machine(0);
  const vector3d now[2] = {vector3d(0, 0, 0), vector3d(2, 0, 0)};
  const vector3d before[2] = {vector3d(0, 4, 0), vector3d(100, 100, 100)};
  const uint8_t valid[2] = {1, 0};
  vector3d c;
  const float radius = attack_volume_sweep_sphere({m, 2, now, before, valid}, &c);
  expect_near(c, vector3d(1.0f, 2.0f, 0.0f));
  EXPECT_NEAR(radius, std::sqrt(5.0f) + 1.5f + 0.0001f, 1e-4f);
  EXPECT_EQ(attack_volume_sweep_sphere({m, 0, now, before, valid}, &c), 0.0f);
}

// The hit tests of one volume of radius 0.5 against fighter 1 at (-1, 0, 0).
struct hit_rig {
  explicit hit_rig(std::vector<std::vector<uint8_t>> volumes) : r({attack_anim("Hit", 1.0f, {}, volumes)}) {
    if (!r.ok()) return;
    r.play("Hit");
    r.kit->frame();
    state = r.enter();
  }
  bool test(const vector3d& now, const vector3d* before, vector3d* point = nullptr) {
    state->volume_positions[0] = now;
    state->volume_prev_valid[0] = before != nullptr ? 1 : 0;
    if (before != nullptr) state->volume_prev_positions[0] = *before;
    vector3d p;
    return state->volume_hit_test(r.fighter(1)->entity, r.layer(), point != nullptr ? point : &p);
  }
  rig r;
  attack_enabled_state* state = nullptr;
};

// A swing that passed through the target between two frames hits by the
// segment it swept; the same two points tested as points miss.
TEST_F(AttackVolumes, AFastSwingHitsThroughTheSegmentItSwept) {
  hit_rig t({volume(2, vector3d(), 0.5f)});
  ASSERT_NE(t.state, nullptr);
  const vector3d before(-1.0f, 0.0f, -3.0f), now(-1.0f, 0.0f, 3.0f);
  EXPECT_TRUE(t.test(now, &before));
  EXPECT_FALSE(t.test(now, nullptr)) << "the first frame of a window tests its point only";
  EXPECT_TRUE(t.test(vector3d(-1.0f, 0.3f, 0.2f), nullptr));
}

// A narrow cone toward +z: a target inside the radius ahead of the axis is
// hit, one behind it is not, unless its capsule lies within the capsule's
// own radius of the volume point.
TEST_F(AttackVolumes, AConeMissesBehindItsAxisButTheCapsuleStillCounts) {
  hit_rig t({volume(2, vector3d(), 0.5f, 0, 0.3f, vector3d(0.0f, 0.0f, 1.0f))});
  ASSERT_NE(t.state, nullptr);
  EXPECT_TRUE(t.test(vector3d(-1.0f, 0.0f, -0.4f), nullptr)) << "the target lies along the axis";
  EXPECT_FALSE(t.test(vector3d(-1.0f, 0.0f, 0.4f), nullptr)) << "behind the cone";

  // Fighter 1 given a capsule from its feet up 1.8 of radius 0.3.
  struct capsule_answers {
    static uint32_t kind(const collision_geometry*) { return colgeom_capsule; }
    static void capsule(const collision_geometry*, vector3d& a, vector3d& b, float& radius) {
      a = vector3d(0.0f, 0.0f, 0.0f);
      b = vector3d(0.0f, 1.8f, 0.0f);
      radius = 0.3f;
    }
  };
  actor_physics_services s = actor_physics();
  s.kind = &capsule_answers::kind;
  s.capsule = &capsule_answers::capsule;
  scoped_install<actor_physics_services> capsules(actor_physics, s);
  actor* target = static_cast<actor*>(t.r.fighter(1)->entity);
  collision_geometry* kept = target->colgeom;
  alignas(16) static unsigned char fake_geometry[64];
  target->colgeom = reinterpret_cast<collision_geometry*>(fake_geometry);
  vector3d point;
  EXPECT_TRUE(t.test(vector3d(-1.0f, 1.0f, 0.25f), nullptr, &point)) << "0.25 from the capsule";
  expect_near(point, vector3d(-1.0f, 1.0f, 0.0f));
  EXPECT_FALSE(t.test(vector3d(-1.0f, 1.0f, 0.45f), nullptr)) << "inside the volume's 0.5, outside the capsule's 0.3";
  target->colgeom = kept;
}

// The floor between the volume point and the target blocks the hit; the
// same distance above the floor does not.
TEST_F(AttackVolumes, TheFloorBetweenTheVolumeAndTheTargetBlocksTheHit) {
  hit_rig t({volume(2, vector3d(), 7.0f)});
  ASSERT_NE(t.state, nullptr);
  EXPECT_TRUE(t.test(vector3d(-1.0f, 7.0f, 0.0f), nullptr));
  EXPECT_FALSE(t.test(vector3d(-1.0f, -5.0f, 0.0f), nullptr));
}

// The attacker's own body never blocks its line of attack: it is left out
// of the line query, while the same body blocks another attacker's line.
TEST_F(AttackVolumes, TheAttackersOwnBodyDoesNotBlockItsLine) {
  hero_arena_options arena;
  arena.wall_actor = true;
  hero_ground_test::ground_rig rig({"standing"}, {}, hero_als_states(), arena);
  ASSERT_NE(rig.arena->wall_actor, nullptr);
  entity_base* wall = rig.arena->wall_actor;
  // A wall that blocks beams, filed where the line query looks.
  const uint32_t kept_flags = wall->flags;
  wall->flags |= entity_base::flag_beamable;
  entity_grid_update(wall);
  const vector3d at = hero_arena_layout::wall_actor_at;
  const vector3d from(at.x, 1.5f, at.z - 2.0f), to(at.x, 1.5f, at.z + 2.0f);
  EXPECT_TRUE(attack_line_blocked(rig.hero->entity, rig.arena->enemy, to, from));
  EXPECT_FALSE(attack_line_blocked(wall, rig.arena->enemy, to, from));
  EXPECT_FALSE(attack_line_blocked(rig.hero->entity, wall, to, from)) << "the target itself";
  entity_grid_remove(wall);
  wall->flags = kept_flags;
}

// Which fighters the gather keeps, by the move's team flags and the teams'
// relation.
TEST_F(AttackVolumes, TheGatherKeepsHatedAndLikedTeamsOnlyByTheMovesFlags) {
  struct row {
    const char* relation;
    bool hated_flag;
    bool liked_flag;
    bool kept;
  };
  const row rows[] = {
      {"hates", true, false, true},  {"hates", false, true, false}, {"likes", false, true, true},
      {"likes", true, false, false}, {"neutral", true, true, false},
  };
  for (const row& c : rows) {
    SCOPED_TRACE(testing::Message() << c.relation << " hated " << c.hated_flag << " liked " << c.liked_flag);
    ai_team_clear_hates(1, 2);
    ai_team_clear_likes(1, 2);
    if (std::strcmp(c.relation, "hates") == 0) ai_team_set_hates(1, 2);
    if (std::strcmp(c.relation, "likes") == 0) ai_team_set_likes(1, 2);
    combo_move_data_desc m = hit_move(1);
    m.set(combo_move_bits::hit_hated_teams, c.hated_flag).set(combo_move_bits::hit_liked_teams, c.liked_flag);
    rig r({attack_anim("Reach", 1.0f, {}, {volume(2, vector3d(2.0f, 0.0f, 0.0f), 0.5f)}, m)});
    ASSERT_TRUE(r.ok());
    r.play("Reach");
    r.kit->frame();
    attack_enabled_state* s = r.enter();
    ASSERT_NE(s, nullptr);
    s->update_attack_volumes(r.layer());
    const combo_move_data* move = combo_move_data_of(r.layer().get_combo_move_data(0));
    ASSERT_NE(move, nullptr);
    std::vector<uint32_t> out;
    s->gather_attack_targets(move, r.layer(), out);
    const bool kept = std::find(out.begin(), out.end(), r.fighter(1)->entity->handle) != out.end();
    EXPECT_EQ(kept, c.kept);
    // Without a move the teams do not filter.
    s->gather_attack_targets(nullptr, r.layer(), out);
    EXPECT_NE(std::find(out.begin(), out.end(), r.fighter(1)->entity->handle), out.end());
    EXPECT_EQ(std::find(out.begin(), out.end(), r.attacker()->entity->handle), out.end()) << "never itself";
  }
}

// The layer's rule against hurting the hero, and the attacker's last damage
// source, which a move may not hit back unless it says so.
TEST_F(AttackVolumes, TheGatherSkipsTheDamageSourceByDefaultAndTheHeroOnRequest) {
  // The default words let a move hit its damage source: these do not.
  combo_move_data_desc m = hit_move(1);
  m.set(combo_move_bits::may_hit_damage_source, false);
  hero_als_state spare = attack_anim("Spare", 1.0f, {}, {volume(2, vector3d(2.0f, 0.0f, 0.0f), 0.5f)}, m);
  spare.params = {als_param_desc::of_int("damage_ignore_hero", 1)};
  rig r({attack_anim("Reach", 1.0f, {}, {volume(2, vector3d(2.0f, 0.0f, 0.0f), 0.5f)}, m), spare});
  ASSERT_TRUE(r.ok());
  r.play("Reach");
  r.kit->frame();
  attack_enabled_state* s = r.enter();
  ASSERT_NE(s, nullptr);
  s->update_attack_volumes(r.layer());
  const combo_move_data* move = combo_move_data_of(r.layer().get_combo_move_data(0));
  std::vector<uint32_t> out;
  entity_base* victim = r.fighter(1)->entity;
  EXPECT_EQ(s->gather_attack_targets(move, r.layer(), out), 1u);
  r.attacker()->damage->last_damage.source = victim->handle;
  EXPECT_EQ(s->gather_attack_targets(move, r.layer(), out), 0u);
  EXPECT_EQ(s->gather_attack_targets(nullptr, r.layer(), out), 1u) << "without a move the source rule is off";
  r.attacker()->damage->last_damage.source = 0;

  victim->set_hero(true);
  EXPECT_EQ(s->gather_attack_targets(move, r.layer(), out), 1u) << "the hero is hit unless the layer spares him";
  r.play("Spare");
  r.kit->frame();
  s->update_attack_volumes(r.layer());
  EXPECT_EQ(s->gather_attack_targets(combo_move_data_of(r.layer().get_combo_move_data(0)), r.layer(), out), 0u);
  victim->set_hero(false);
}

}  // namespace
