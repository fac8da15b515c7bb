/*
 * Checks which effects a hit plays, on whom, where and when. The fixture swaps the entity effect
 * services for a recorder and feeds the attacker's animation layer from a scripted parameter
 * table. A test fills that table, calls play_attack_hit_effects and compares what was recorded.
 * Calls made on the test's own thread play at once, so their results can be read straight away;
 * calls made from another thread show up only after carry_run_queued.
 */
#include "ai/combat/hits/attack_hit_effects.h"

#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "ai/civilian/carry/carry_main_thread.h"
#include "ai/combat/hits/attack_hit_effects_test_support.h"
#include "ai/framework/ai_actor_test_support.h"
#include "ai/framework/actor_core/ai_core.h"
#include "ai/locomotion/als_inode.h"
#include "ai/locomotion/als_stand_in_test_support.h"
#include "entity/conglomerate/conglomerate.h"
#include "entity/entity_image.h"
#include "entity/interface_tables/entity_interface_table.h"
#include "entity/model/entity.h"
#include "entity/model/entity_test_support.h"
#include "fixtures/entities/conglomerate_image_writer.h"
#include "interfaces/player/player_interface.h"

namespace {

using hit_effects_test::played_effect;
using hit_effects_test::recording_effects;

uint32_t h(const char* s) { return string_hash(s).value; }

// Having this interface is what makes an attacker choose an effect by suit colour; the flag picks
// which colour.
class suited_player : public player_interface {
 public:
  bool is_in_black_mode() const override { return black; }
  bool black = false;
};

// A body at (10, 0, 0) with three bones, 100 at (10, 5, 0), 200 at
// (11, 5, 0) and 300 at (10, 5, 1); only 300 is marked.
conglomerate_image_contents body_image() {
  constexpr uint16_t end = bone_link_end;
  conglomerate_image_contents c;
  c.base.id = 5000;
  c.base.flags = entity_base::flag_visible;
  c.base.position[0] = 10;
  // Relative to the body, which stands at x = 10: the second matrix, (1, 5, 0), puts bone 200 at
  // (11, 5, 0) in the world.
  c.bone_matrices = {image_matrix_at(0, 5, 0), image_matrix_at(1, 5, 0), image_matrix_at(0, 5, 1)};
  c.has_skeleton = true;
  c.bones = {{100, 0, 0, 0, -1, 1, end}, {200, 1, 0, 1, 0, end, 2}, {300, 2, 0, 2, 0, end, end}};
  // An index into the bone list, not a bone id: 2 is bone 300.
  c.target_bones = {2};
  return c;
}

// The matrices hold one vector per row. The tests read up from row 1, facing from row 2 and
// position from row 3.
vector3d row_of(const matrix4x4& m, int r) { return vector3d(m.m[r][0], m.m[r][1], m.m[r][2]); }

bool near(const vector3d& a, const vector3d& b) {
  return std::fabs(a.x - b.x) < 1e-4f && std::fabs(a.y - b.y) < 1e-4f && std::fabs(a.z - b.z) < 1e-4f;
}

// The attacker and hero share one spot, (2, 0, 0), and the prop and brute share another, (2, 0,
// 5), so swapping one for the other leaves the attack running along +z. Only the body stands
// elsewhere. The tests count on these positions for their expected points.
class AttackHitEffects : public entity_test::world_fixture {
 protected:
  void SetUp() override {
    world_fixture::SetUp();
    attacker = std::make_unique<ai_test::ai_actor>("attacker");
    attacker->set_abs_position(vector3d(2.0f, 0.0f, 0.0f));
    layer = new als_inode();
    ASSERT_EQ(attacker->core->add_inode(layer), layer);
    // The layer borrows the scripted system, which is a member of the fixture; TearDown cuts the
    // link again.
    layer->system = &als.system;
    prop = std::make_unique<entity>(string_hash("crate"), 0u);
    prop->set_abs_position(vector3d(2.0f, 0.0f, 5.0f));
    brute = std::make_unique<ai_test::ai_actor>("brute");
    brute->set_abs_position(vector3d(2.0f, 0.0f, 5.0f));
    image = std::make_unique<fixture_buffer>(conglomerate_image_write(body_image()));
    body = as_conglomerate(create_entity_from_image(0, &(*image)[0], static_cast<uint32_t>(image->size()), nullptr,
                                                    nullptr, 0));
    ASSERT_NE(body, nullptr);
    hero = std::make_unique<ai_test::ai_actor>("hero");
    hero->set_abs_position(vector3d(2.0f, 0.0f, 0.0f));
    player = static_cast<suited_player*>(interface_table_get_or_create(
        hero.get(), interface_type_player, []() -> generic_interface* { return new suited_player(); }));
    ASSERT_NE(player, nullptr);
    effects = std::make_unique<recording_effects>();
  }
  void TearDown() override {
    // The recorder goes first, which puts the previous effect services back before the entities
    // are torn down.
    effects.reset();
    // A failed assertion in SetUp can leave the body null, and TearDown still runs then.
    if (body != nullptr) {
      // The holder a test lends to the body is a fixture member, so the body must let go of it
      // before its members are released.
      body->ai_holder = nullptr;
      body->release_members();
    }
    layer->system = nullptr;
    hero.reset();
    brute.reset();
    prop.reset();
    attacker.reset();
    world_fixture::TearDown();
  }

  void set(const char* name, const char* value) { als.base.hashes[h(name)] = h(value); }
  // What was played, as "who:name:kind".
  std::vector<std::string> played() const {
    std::vector<std::string> out;
    for (const played_effect& p : effects->played) {
      // The hero reports as "attacker" as well, so expected lists read the same whichever of the
      // two struck. Entities are told apart by address and the last case reads the id, so a
      // recorded bone must still exist when this is called.
      std::string who = p.entity == attacker.get() || p.entity == hero.get() ? "attacker"
                        : p.entity == prop.get()   ? "prop"
                        : p.entity == brute.get()  ? "brute"
                                                   : "bone " + std::to_string(p.entity->id);
      std::string name = "?";
      // Hashes cannot be turned back into text, so a name is found by trying this list. An effect
      // name missing here shows as "?", so a test using a new name must add it.
      for (const char* n : {"hit_effect", "red_hit_effect", "black_hit_effect", "got_hit_effect", "shake", "spark",
                            "blood", "hero_fx", "custom", "own_got_hit"})
        if (p.name == h(n)) name = n;
      out.push_back(who + ":" + name + ":" + std::to_string(p.kind));
    }
    return out;
  }

  als_stand_in::scripted_system als;
  als_inode* layer = nullptr;
  std::unique_ptr<ai_test::ai_actor> attacker;
  std::unique_ptr<ai_test::ai_actor> hero;  // the attacker's twin with a player interface
  suited_player* player = nullptr;
  std::unique_ptr<entity> prop;
  std::unique_ptr<ai_test::ai_actor> brute;
  std::unique_ptr<fixture_buffer> image;
  conglomerate* body = nullptr;
  // Lent to the body in the rows where it must count as having an AI.
  ai_holder body_ai{};
  std::unique_ptr<recording_effects> effects;
};

// Which effects play, on whom: the attacker's hit effect by parameter or
// suit, the got-hit effect on the victim or its nearest bone, then at most
// one of the hero, body and object effects by the kind of victim.
TEST_F(AttackHitEffects, TheSelectionFollowsTheParametersTheAttackerAndTheVictim) {
  enum victim_kind { a_prop, an_ai_actor, an_ai_body, a_hero_body };
  struct row {
    const char* what;
    int hero;  // -1: an AI attacker; 0 red suit; 1 black suit
    victim_kind victim;
    std::vector<std::pair<const char*, const char*>> params;
    // The whole list in play order, so an extra, missing or reordered effect fails the row. The
    // trailing number is 1 for the placed and at_point commands and 2 for the two kind2 ones.
    std::vector<std::string> want;
  } rows[] = {
      {"AI attacker, prop, no parameters", -1, a_prop, {}, {"attacker:hit_effect:1", "prop:got_hit_effect:1"}},
      {"hero in red", 0, a_prop, {}, {"attacker:red_hit_effect:1", "prop:got_hit_effect:1"}},
      {"hero in black", 1, a_prop, {}, {"attacker:black_hit_effect:1", "prop:got_hit_effect:1"}},
      {"the parameter beats the suit", 1, a_prop, {{"hit_effect", "custom"}},
       {"attacker:custom:1", "prop:got_hit_effect:1"}},
      {"no_effect: the got-hit effects still play", -1, a_prop, {{"hit_effect", "no_effect"}},
       {"prop:got_hit_effect:1"}},
      {"camera shake first, own got-hit", -1, a_prop, {{"hit_cam_shake", "shake"}, {"got_hit_effect", "own_got_hit"}},
       {"attacker:shake:1", "attacker:hit_effect:1", "prop:own_got_hit:1"}},
      {"a prop takes the object effect, never the body effect", -1, a_prop,
       {{"got_hit_body_effect", "blood"}, {"got_hit_obj_effect", "spark"}},
       {"attacker:hit_effect:1", "prop:got_hit_effect:1", "prop:spark:2"}},
      {"an AI actor that is no body: neither", -1, an_ai_actor,
       {{"got_hit_body_effect", "blood"}, {"got_hit_obj_effect", "spark"}},
       {"attacker:hit_effect:1", "brute:got_hit_effect:1"}},
      {"an AI body: the nearest bone bleeds", -1, an_ai_body,
       {{"got_hit_body_effect", "blood"}, {"got_hit_obj_effect", "spark"}, {"got_hit_hero_effect", "hero_fx"}},
       {"attacker:hit_effect:1", "bone 100:got_hit_effect:1", "bone 100:blood:2"}},
      {"the hero's body: the nearest marked bone", -1, a_hero_body,
       {{"got_hit_body_effect", "blood"}, {"got_hit_obj_effect", "spark"}, {"got_hit_hero_effect", "hero_fx"}},
       {"attacker:hit_effect:1", "bone 100:got_hit_effect:1", "bone 300:hero_fx:2"}},
  };
  for (const row& r : rows) {
    SCOPED_TRACE(r.what);
    player->black = r.hero == 1;
    // The table outlives a row, so it is emptied first; otherwise one row's parameters would leak
    // into the next.
    als.base.hashes.clear();
    for (const auto& p : r.params) set(p.first, p.second);
    entity_base* victim = prop.get();
    // The body is shared by the rows as well, so its AI and hero marks are cleared before a row
    // sets its own.
    body->ai_holder = nullptr;
    body->flags2 &= ~entity_base::flags2_hero;
    // This lies 4.5 ahead of the attacker, past the least reach of 1.0, so the point is used
    // unchanged.
    vector3d at(2.0f, 1.0f, 4.5f);
    if (r.victim == an_ai_actor) victim = brute.get();
    if (r.victim == an_ai_body || r.victim == a_hero_body) {
      victim = body;
      // Bone 100 is 0.2 away, bone 200 is 0.8 and bone 300 about 1.02. The unrestricted search
      // therefore finds 100, while the marked search finds 300 although it is the farthest.
      at = vector3d(10.2f, 5.0f, 0.0f);
      if (r.victim == an_ai_body) body->ai_holder = &body_ai;
      if (r.victim == a_hero_body) body->flags2 |= entity_base::flags2_hero;
    }
    effects->played.clear();
    play_attack_hit_effects(r.hero >= 0 ? hero.get() : attacker.get(), victim, layer, at);
    EXPECT_EQ(played(), r.want);
  }
}

// A hit point behind the attacker is brought to exactly 1.0 in front of him
// along the attack; the attacker's effect is placed in his own frame, the
// got-hit effect in the victim's, turned so its up is the attack direction.
TEST_F(AttackHitEffects, TheEffectPointLiesInFrontOfTheAttackerInEachReceiversFrame) {
  struct row {
    const char* what;
    vector3d hit;
    vector3d want;  // the effect point in the world
  } rows[] = {
      {"behind the attacker", vector3d(2.0f, 1.0f, -3.0f), vector3d(2.0f, 1.0f, 1.0f)},
      {"at the attacker", vector3d(2.0f, 1.0f, 0.0f), vector3d(2.0f, 1.0f, 1.0f)},
      {"well ahead: left alone", vector3d(2.0f, 1.0f, 4.5f), vector3d(2.0f, 1.0f, 4.5f)},
  };
  set("got_hit_obj_effect", "spark");
  for (const row& r : rows) {
    SCOPED_TRACE(r.what);
    effects->played.clear();
    play_attack_hit_effects(attacker.get(), prop.get(), layer, r.hit);
    const played_effect* hit = effects->find("hit_effect");
    const played_effect* got = effects->find("got_hit_effect");
    const played_effect* obj = effects->find("spark");
    ASSERT_TRUE(hit != nullptr && got != nullptr && obj != nullptr);
    // The attacker is unturned, so his frame differs from the world only by his position: a wanted
    // (2, 1, 1) becomes (0, 1, 1).
    EXPECT_PRED2(near, row_of(hit->po, 3), vector3d_sub(r.want, vector3d(2.0f, 0.0f, 0.0f)));
    // The same point seen from the prop at (2, 0, 5) is (0, 1, -4).
    const vector3d in_prop = vector3d_sub(r.want, vector3d(2.0f, 0.0f, 5.0f));
    EXPECT_PRED2(near, row_of(got->po, 3), in_prop);
    // Up stays +z even for the hit behind the attacker, because the direction comes from the two
    // entities' positions and not from the hit point.
    EXPECT_PRED2(near, row_of(got->po, 1), vector3d(0.0f, 0.0f, 1.0f)) << "up along the attack";
    EXPECT_PRED2(near, row_of(obj->po, 3), in_prop);
  }
}

// An attack along the x axis has no facing from the x axis: the z axis
// gives it, and the effect still points along the attack.
TEST_F(AttackHitEffects, AnAttackAlongXTakesItsFacingFromZ) {
  // Moves the prop level with the attacker along x, so the attack direction is exactly (1, 0, 0),
  // where the first cross product vanishes.
  prop->set_abs_position(vector3d(7.0f, 0.0f, 0.0f));
  play_attack_hit_effects(attacker.get(), prop.get(), layer, vector3d(6.0f, 0.0f, 0.0f));
  const played_effect* got = effects->find("got_hit_effect");
  ASSERT_NE(got, nullptr);
  EXPECT_PRED2(near, row_of(got->po, 1), vector3d(1.0f, 0.0f, 0.0f));
  // Only the length is checked: a unit facing shows that the fallback axis supplied one, while its
  // direction is left open.
  EXPECT_NEAR(vector3d_length_squared(row_of(got->po, 2)), 1.0f, 1e-4f);
}

// From a job thread the effects wait for the main thread's run after the AI
// frame, in the order chosen; a victim gone by then plays nothing.
TEST_F(AttackHitEffects, EffectsChosenOffTheMainThreadRunAfterTheFrame) {
  // The count is compared with this starting value, so the check measures only what this hit adds.
  const uint32_t queued = carry_queued_count();
  std::thread job([&] { play_attack_hit_effects(attacker.get(), prop.get(), layer, vector3d(2.0f, 1.0f, 4.5f)); });
  // The thread is joined before anything is read, so an empty record means the effects are waiting
  // and not that the job is still running.
  job.join();
  EXPECT_TRUE(effects->played.empty());
  EXPECT_EQ(carry_queued_count(), queued + 1) << "one call for the whole hit";
  carry_run_queued();
  EXPECT_EQ(played(), (std::vector<std::string>{"attacker:hit_effect:1", "prop:got_hit_effect:1"}));

  effects->played.clear();
  std::thread again([&] { play_attack_hit_effects(attacker.get(), prop.get(), layer, vector3d(2.0f, 1.0f, 4.5f)); });
  again.join();
  // The prop is destroyed between the choice and the run, so its handle no longer resolves. The
  // attacker's effect from the same queued call must still play.
  prop.reset();
  carry_run_queued();
  EXPECT_EQ(played(), (std::vector<std::string>{"attacker:hit_effect:1"}));
  EXPECT_EQ(carry_queued_count(), 0u);
}

// These calls come from the test's own thread, where a chosen effect would have played at once, so
// an empty record shows that none was chosen.
TEST_F(AttackHitEffects, WithoutBothEntitiesNothingPlays) {
  play_attack_hit_effects(nullptr, prop.get(), layer, vector3d());
  play_attack_hit_effects(attacker.get(), nullptr, layer, vector3d());
  EXPECT_TRUE(effects->played.empty());
}

}  // namespace
