#include "hero/cameras/targets/combat_target_list.h"

#include <gtest/gtest.h>

#include <cmath>
#include <numbers>

#include "ai/framework/actor_core/ai_core.h"
#include "hero/cameras/targets/combat_target_test_support.h"
#include "hero/cameras/targets/combat_target_hero.h"
#include "hero/player/quellan_dvx_player_interface.h"
#include "interfaces/damage/damage_interface.h"

namespace {

using combat_target_test::scene;

constexpr float pi_f = std::numbers::pi_v<float>;

class CombatTargetList : public scene {
 protected:
  // A kind 1 record of the hostile, in range of a tracked point at the
  // origin.
  combat_target_record* enemy(int i) {
    auto* r = new combat_target_record(hostile(i)->handle);
    r->set_kind(1, true);
    list.add(r);
    EXPECT_TRUE(r->in_range) << "hostile " << i << " in range of the origin";
    return r;
  }
  void hurt_to_death(actor* a) { damage_interface_of(a)->set_hit_points(0, false, nullptr, nullptr); }
};

TEST_F(CombatTargetList, TheFrameRegistersEnemiesButNotFriendsNorTheHero) {
  list.frame_update(0.016f);
  ASSERT_EQ(list.records.size(), 3u);
  for (int i = 0; i < 3; ++i) {
    EXPECT_EQ(list.records[static_cast<size_t>(i)]->entity, hostile(i)->handle) << "in the AI list's order";
    EXPECT_EQ(list.records[static_cast<size_t>(i)]->kind, 1);
  }
  EXPECT_EQ(list.find(kit->friendly->handle), nullptr);
  EXPECT_EQ(list.find(hero->entity->handle), nullptr);
  EXPECT_EQ(list.engaged_count, 3);
  vector3d centre;
  hero->entity->get_visual_centre(centre);
  EXPECT_FLOAT_EQ(list.tracked_point.y, centre.y) << "the hero's visual centre";
  list.frame_update(0.016f);
  EXPECT_EQ(list.records.size(), 3u) << "registered once";

  // A dead actor is not registered; a hero of no team registers nobody.
  list.clear();
  kit->hostile_ai[0]->alive = 0;
  list.frame_update(0.016f);
  EXPECT_EQ(list.find(hostile(0)->handle), nullptr);
  EXPECT_EQ(list.records.size(), 2u);
  list.clear();
  hero->ai->team = 20;
  list.frame_update(0.016f);
  EXPECT_TRUE(list.records.empty());
}

TEST_F(CombatTargetList, TheTrackedPointFollowsTheAnchorAndTheVelocityIsSmoothed) {
  ASSERT_NE(hero->player->get_current_anchor(), nullptr);
  const_cast<hero_hand_record*>(hero->player->get_current_anchor())->anchor_point = vector3d{3, 4, 5};
  vector3d centre;
  hero->entity->get_visual_centre(centre);
  struct row {
    int32_t state;
    bool use_anchor;
    bool at_anchor;
  };
  // Without a swing pole, the anchor record's point stands for the pole.
  for (const row& r : {row{hero_state_pole_swinging, false, true}, row{hero_state_standing, true, true},
                       row{hero_state_standing, false, false}}) {
    SCOPED_TRACE(testing::Message() << "state " << r.state << (r.use_anchor ? ", anchor hint" : ""));
    hero->player->state_id = r.state;
    hero->player->set_cam_use_anchor(r.use_anchor);
    list.track_hero(0.016f);
    EXPECT_FLOAT_EQ(list.tracked_point.x, r.at_anchor ? 3.0f : centre.x);
    EXPECT_FLOAT_EQ(list.tracked_point.y, r.at_anchor ? 4.0f : centre.y);
  }
  hero->player->average_velocity = vector3d{30, 0, 0};
  list.track_hero(0.016f);
  EXPECT_FLOAT_EQ(list.hero_velocity.stiffness, 100.0f);
  for (int i = 0; i < 120; ++i) list.track_hero(0.016f);
  EXPECT_NEAR(list.hero_velocity.current.x, 30.0f, 0.5f);
}

TEST_F(CombatTargetList, ACameraThatHasGoneIsNeverReached) {
  EXPECT_EQ(list.hero(), hero->entity);
  cam.reset();  // deleted without telling the list
  EXPECT_EQ(list.view_camera(), nullptr);
  EXPECT_EQ(list.hero(), nullptr);
  enemy(0);
  list.frame_update(0.016f);
  EXPECT_EQ(list.next_target(nullptr, false, false), list.records[0]) << "seen from the origin instead";
}

TEST_F(CombatTargetList, GetOrCreateDecidesTheKindOnceAndRefusesFriendsUnlessAllowed) {
  EXPECT_EQ(list.get_or_create(0, 5, true), nullptr);
  EXPECT_EQ(list.get_or_create(kit->friendly->handle, 5, false), nullptr);
  EXPECT_TRUE(list.records.empty()) << "a refused friend gets no record";
  combat_target_record* f = list.get_or_create(kit->friendly->handle, 5, true);
  ASSERT_NE(f, nullptr);
  EXPECT_EQ(f->kind, 2);
  combat_target_record* e = list.get_or_create(hostile(0)->handle, 5, false);
  ASSERT_NE(e, nullptr);
  EXPECT_EQ(e->kind, 1);
  EXPECT_EQ(list.get_or_create(hostile(0)->handle, 4, false), e) << "the first record, its kind kept";
  EXPECT_EQ(e->kind, 1);
  combat_target_record* c = list.get_or_create(cam->handle, 5, false);
  ASSERT_NE(c, nullptr);
  EXPECT_EQ(c->kind, 4) << "an actor without an AI core";
  EXPECT_FLOAT_EQ(c->far_range, 400.0f);
  // Two teamless sides make kind 4, not a friend.
  hero->ai->team = 20;
  kit->hostile_ai[1]->team = 20;
  combat_target_record* n = list.get_or_create(hostile(1)->handle, 5, false);
  ASSERT_NE(n, nullptr);
  EXPECT_EQ(n->kind, 4);
}

TEST_F(CombatTargetList, RemoveTakesTheRecordOutAndTheFindsNoLongerSeeIt) {
  combat_target_record* a = enemy(0);
  combat_target_record* b = enemy(1);
  list.remove(a);
  ASSERT_EQ(list.records.size(), 1u);
  EXPECT_EQ(list.records[0], b);
  EXPECT_EQ(list.find(hostile(0)->handle), nullptr);
  EXPECT_FALSE(list.contains(a));
  list.remove(a);  // not in the list any more: nothing happens
  EXPECT_EQ(list.records.size(), 1u);
}

// ---- scoring ----

TEST_F(CombatTargetList, ScoringOfAnEnemyAheadOfAStandingHero) {
  combat_target_record* r = enemy(0);
  list.record_pass(0.016f);
  list.score_records(0.016f);
  // L = 0: the motion is the view, the band (-0.0001, 0, 30); straight
  // ahead at 10 the full view base 2, the band and the closeness terms.
  const float expected = 2.0f + 5.0f * (20.0f / 30.0f) + 3.0f * (190.0f / 195.0f);
  EXPECT_NEAR(r->score.target, expected, 1e-4f);
  EXPECT_FLOAT_EQ(r->weight, 0.0f);
}

TEST_F(CombatTargetList, AnEnemyBehindTheViewScoresNothingUnlessFocused) {
  combat_target_record* r = enemy(0);
  put(hostile(0), vector3d{0, 0, -10});
  target_kit::set_targeting_weight(hostile(0), 5);
  list.record_pass(0.016f);
  list.score_records(0.016f);
  EXPECT_FLOAT_EQ(r->score.value, 0.0f);
  EXPECT_FLOAT_EQ(r->score.target, 0.0f) << "snapped: 180 degrees is past the 160 degree limit";
  EXPECT_FLOAT_EQ(r->weight, 0.5f) << "targeting_weight 5";
  list.focus();
  list.record_pass(0.016f);
  list.score_records(0.016f);
  // Engaged: no view base, behind the motion (k = -1) adds 1, closeness.
  EXPECT_NEAR(r->score.target, 1.0f + 3.0f * (190.0f / 195.0f), 1e-4f);
}

// A standing hero with one engaged enemy: full view score up to 7.5
// degrees, none past 60, and past 160 the record is snapped to 0. Records
// far past both edges skip the angle itself, so each edge is tried from
// either side.
TEST_F(CombatTargetList, TheViewScoreAndTheLimitHoldOnEitherSideOfTheirEdges) {
  struct row {
    float degrees;
    bool snapped;
    float view_score;
  };
  const float closeness = 3.0f * (190.0f / 195.0f);
  const row rows[] = {{59.9f, false, 2.0f * 0.1f / 52.5f}, {60.1f, false, 0.0f}, {120.0f, false, 0.0f},
                      {159.9f, false, 0.0f},                {160.1f, true, 0.0f},  {170.0f, true, 0.0f}};
  combat_target_record* r = enemy(0);
  for (const row& w : rows) {
    SCOPED_TRACE(w.degrees);
    const float a = w.degrees * pi_f / 180.0f;
    put(hostile(0), vector3d{10.0f * std::sin(a), 0.0f, 10.0f * std::cos(a)});
    r->snap_score(7.0f);
    list.record_pass(0.016f);
    list.score_records(0.016f);
    if (w.snapped) {
      EXPECT_FLOAT_EQ(r->score.value, 0.0f);
      EXPECT_FLOAT_EQ(r->score.target, 0.0f);
      continue;
    }
    // Behind the motion (k < 0) a record gains -k.
    const float k = std::cos(a);
    const float expected = w.view_score + (k < 0.0f ? -k : 0.0f) + closeness;
    EXPECT_NEAR(r->score.target, expected, 1e-4f);
    EXPECT_GT(r->score.value, expected) << "a spring step down from 7, not a snap";
  }
}

// The frame scores the records its record pass found engaged without
// resolving them again: every record must come out as the five steps taken
// one at a time leave it, in a list of every kind of record the scoring
// skips, snaps or scores.
TEST_F(CombatTargetList, TheFrameScoresAsItsStepsTakenOneByOne) {
  combat_target_list twin;
  twin.set_camera(cam.get());
  target_kit::set_targeting_weight(hostile(2), 5);
  put(hostile(1), vector3d{0, 0, 45});  // ahead, but never comes in range
  put(hostile(2), vector3d{3, 0, 8});
  hero->player->average_velocity = vector3d{20, 0, 10};
  place_camera(vector3d{0, 2, -4}, vector3d{0, 0, 1});
  for (combat_target_list* l : {&list, &twin}) {
    auto* f = new combat_target_record(kit->friendly->handle);  // kind 2: snapped to -1
    f->set_kind(2, true);
    l->add(f);
    auto* other = new combat_target_record(cam->handle);  // kind 4: snapped to -1 too
    other->set_kind(4, true);
    l->add(other);
  }
  const auto same = [&](int frame) {
    ASSERT_EQ(list.records.size(), twin.records.size());
    EXPECT_EQ(list.engaged_count, twin.engaged_count);
    for (size_t i = 0; i < list.records.size(); ++i) {
      SCOPED_TRACE(testing::Message() << "frame " << frame << ", record " << i);
      const combat_target_record& a = *list.records[i];
      const combat_target_record& b = *twin.records[i];
      EXPECT_EQ(a.entity, b.entity);
      EXPECT_EQ(a.in_range, b.in_range);
      EXPECT_EQ(a.score.value, b.score.value);
      EXPECT_EQ(a.score.target, b.score.target);
      EXPECT_EQ(a.score.velocity, b.score.velocity);
      EXPECT_EQ(a.weight, b.weight);
    }
  };
  for (int frame = 0; frame < 40; ++frame) {
    if (frame == 10) kit->hostile_ai[0]->alive = 0;  // dropped from both
    if (frame == 20) {
      for (combat_target_list* l : {&list, &twin})
        if (combat_target_record* r = l->find(hostile(2)->handle)) {
          r->disabled_time = -1.0f;
          r->snap_score(7.0f);  // kept while disabled
        }
    }
    if (frame == 30) list.focus(), twin.focus();
    put(hostile(2), vector3d{3.0f + 0.5f * static_cast<float>(frame), 0, 8});
    list.frame_update(0.05f);
    twin.track_hero(0.05f);
    twin.register_hostile_vehicles();
    twin.register_actors();
    twin.record_pass(0.05f);
    twin.score_records(0.05f);
    same(frame);
  }
  twin.clear();
}

TEST_F(CombatTargetList, ScoringSnapsOtherKindsToMinusOneAndSkipsDisabledRecords) {
  auto* f = new combat_target_record(kit->friendly->handle);
  f->set_kind(2, true);
  list.add(f);
  combat_target_record* e = enemy(0);
  combat_target_record* off = enemy(1);
  off->snap_score(7.0f);
  off->disabled_time = -1.0f;
  list.record_pass(0.016f);
  list.score_records(0.016f);
  EXPECT_FLOAT_EQ(f->score.value, -1.0f);
  EXPECT_GT(e->score.target, 0.0f);
  EXPECT_FLOAT_EQ(off->score.value, 7.0f);
}

// ---- choices ----

TEST_F(CombatTargetList, PickBestTargetNeedsMoreThanOnePointThreeTimesTheCurrentScore) {
  combat_target_record* current = enemy(0);
  combat_target_record* other = enemy(1);
  list.record_pass(0.0f);
  struct row {
    float other_score;
    bool other_wins;
  };
  for (const row& r : {row{1.0f, false}, row{1.29f, false}, row{1.31f, true}}) {
    SCOPED_TRACE(r.other_score);
    current->snap_score(1.0f);
    other->snap_score(r.other_score);
    EXPECT_EQ(list.pick_best_target(current), r.other_wins ? other : current);
  }
  other->snap_score(1.0f);
  EXPECT_EQ(list.pick_best_target(nullptr), current) << "equal scores: the first in the list";
  current->disabled_time = -1.0f;
  other->snap_score(0.1f);
  EXPECT_EQ(list.pick_best_target(current), other) << "an unqualified current record sets no bar";
}

TEST_F(CombatTargetList, PickBestTargetNeverHandsBackARecordThatLeftTheList) {
  combat_target_record* kept = enemy(1);
  combat_target_record* gone = enemy(0);
  list.record_pass(0.0f);
  list.remove(gone);  // deleted: only its address is left
  EXPECT_EQ(list.pick_best_target(gone), nullptr);
  list.remove(kept);
  ASSERT_TRUE(list.records.empty());
  EXPECT_EQ(list.pick_best_target(kept), nullptr) << "an empty list with a stale current record";
  EXPECT_EQ(list.pick_best_target(nullptr), nullptr);
  // A mode holds the handle and looks the record up each frame.
  EXPECT_EQ(list.find(hostile(1)->handle), nullptr);
}

TEST_F(CombatTargetList, WeightedCentreWeighsTheQualifiedRecordsAboutTheCentre) {
  combat_target_record* centre = enemy(0);  // at (0, 0, 10)
  vector3d out{9, 9, 9};
  EXPECT_EQ(list.weighted_centre(out, nullptr, 4.5f, 9.0f, 20.0f), 0);
  EXPECT_EQ(list.weighted_centre(out, centre, 4.5f, 9.0f, 20.0f), 1);
  EXPECT_FLOAT_EQ(out.z, 10.0f) << "alone: its own position";
  EXPECT_FLOAT_EQ(out.x, 0.0f);
  put(hostile(1), vector3d{6, 0, 10});   // weight (9 - 6) / 4.5
  put(hostile(2), vector3d{0, 0, 35});   // weight 0, beyond the count radius
  enemy(1);
  enemy(2);
  list.record_pass(0.0f);
  EXPECT_EQ(list.weighted_centre(out, centre, 4.5f, 9.0f, 20.0f), 2);
  const float w = 3.0f / 4.5f;
  EXPECT_NEAR(out.x, 6.0f * w / (1.0f + w), 1e-5f);
  EXPECT_NEAR(out.z, 10.0f, 1e-5f);
  // far <= near: full weight inside near, none outside.
  EXPECT_EQ(list.weighted_centre(out, centre, 7.0f, 7.0f, 20.0f), 2);
  EXPECT_NEAR(out.x, 3.0f, 1e-5f);
  // Nothing qualified: the output is left alone.
  for (combat_target_record* r : list.records) r->disabled_time = -1.0f;
  out = vector3d{1, 2, 3};
  EXPECT_EQ(list.weighted_centre(out, centre, 4.5f, 9.0f, 20.0f), 0);
  EXPECT_FLOAT_EQ(out.y, 2.0f);
}

// The facing cone's half-angle is 0: only a record exactly along the hero's
// facing keeps a score, all others snap to 0 and the slow springs hold that.
TEST_F(CombatTargetList, ScoreByFacingKeepsOnlyARecordExactlyAlongTheFacing) {
  combat_target_record* ahead = enemy(0);
  combat_target_record* beside = enemy(1);
  put(hostile(0), vector3d{0, 0, 30});
  put(hostile(1), vector3d{0.5f, 0, 30});
  list.record_pass(0.0f);
  ahead->snap_score(5.0f);
  beside->snap_score(5.0f);
  list.score_by_facing(vector3d{0, 0, 0}, vector3d{0, 0, 1});
  EXPECT_FLOAT_EQ(ahead->score.value, 0.5f) << "(100 - 30) / 70 halved";
  EXPECT_FLOAT_EQ(beside->score.value, 0.0f) << "a degree off is outside a cone of 0";
  EXPECT_FLOAT_EQ(list.facing_hold_timer, 0.5f);
  list.record_pass(0.016f);
  EXPECT_FLOAT_EQ(ahead->score.stiffness, 0.5f) << "held by the slow spring";
}

TEST_F(CombatTargetList, NextTargetPrefersTheViewThenAHigherPriority) {
  place_camera(vector3d{0, 2, 0}, vector3d{0, 0, 1});
  combat_target_record* ahead = enemy(0);
  combat_target_record* behind = enemy(1);
  put(hostile(1), vector3d{0, 0, -10});
  list.record_pass(0.0f);
  EXPECT_EQ(list.next_target(nullptr, false, false), ahead);
  EXPECT_EQ(list.next_target(ahead, false, false), behind) << "straight behind is still a candidate";
  target_kit::set_targeting_weight(hostile(1), 5);
  EXPECT_EQ(list.next_target(nullptr, true, true), behind) << "a higher priority behind the camera wins";
  EXPECT_EQ(list.next_target(nullptr, true, false), ahead);
  hurt_to_death(hostile(0));
  EXPECT_EQ(list.next_target(nullptr, false, false), behind) << "no hit points: not lockable";
}

TEST_F(CombatTargetList, NextTargetNeedsALineOfSightUnlessTheRecordIgnoresIt) {
  place_camera(vector3d{0, 2, 0}, vector3d{1, 0, 1});
  put(hostile(2), vector3d{45, 0, 45});  // the arena's block stands between
  auto* r = new combat_target_record(hostile(2)->handle);
  r->set_kind(1, true);
  list.add(r);
  EXPECT_EQ(list.next_target(nullptr, false, false), nullptr);
  r->ignore_line_of_sight = true;
  EXPECT_EQ(list.next_target(nullptr, false, false), r);
  r->ignore_line_of_sight = false;
  put(hostile(2), vector3d{5, 0, 5});
  r->step(0.0f, false);
  EXPECT_EQ(list.next_target(nullptr, false, false), r) << "in the clear";
}

// The camera at (0, 2, 0) looks along +z; its right is +x, its up +y. The
// current record stands 20 ahead, the other 5 from it at an angle from the
// stick's direction in the screen plane.
TEST_F(CombatTargetList, SwitchByStickNeverGoesBehindTheStick) {
  place_camera(vector3d{0, 2, 0}, vector3d{0, 0, 1});
  const vector3d at{0, 6, 20};
  const vector3d right{1, 0, 0}, up{0, 1, 0}, view{0, 0, 1}, origin{0, 2, 0};
  combat_target_record* current = enemy(0);
  combat_target_record* other = enemy(1);
  struct row {
    float degrees;  // from the stick's direction (+x on screen)
    vector3d stick;
    bool switches;
  };
  const row rows[] = {
      {10.0f, {1, 0, 0}, true},  {80.0f, {1, 0, 0}, true},    {170.0f, {1, 0, 0}, false},
      {190.0f, {1, 0, 0}, false}, {-90.0f, {0, 1, 0}, true},  {90.0f, {0, 1, 0}, false},
  };
  for (const row& r : rows) {
    SCOPED_TRACE(testing::Message() << r.degrees << " degrees, stick y " << r.stick.y);
    const float a = r.degrees * pi_f / 180.0f;
    put(hostile(0), at);
    put(hostile(1), vector3d{at.x + 5.0f * std::cos(a), at.y + 5.0f * std::sin(a), at.z});
    current->step(0.0f, false);
    other->step(0.0f, false);
    EXPECT_EQ(list.switch_target_by_direction(current, origin, right, up, view, r.stick), r.switches ? other : current);
  }
  list.remove(current);
  EXPECT_EQ(list.switch_target_by_direction(current, origin, right, up, view, vector3d{1, 0, 0}), nullptr)
      << "a current record not in the list";
}

TEST_F(CombatTargetList, AValidLockTargetIsInTheListEnabledInRangeAndAlive) {
  combat_target_record* r = enemy(0);
  EXPECT_TRUE(list.is_valid_lock_target(r));
  r->disabled_time = 0.1f;
  EXPECT_FALSE(list.is_valid_lock_target(r));
  r->disabled_time = 0.0f;
  put(hostile(0), vector3d{0, 0, 60});
  list.record_pass(0.0f);
  EXPECT_FALSE(list.is_valid_lock_target(r));
  put(hostile(0), vector3d{0, 0, 45});
  list.record_pass(0.0f);
  EXPECT_FALSE(r->in_range) << "45 is too far to come in range";
  EXPECT_TRUE(list.is_valid_lock_target(r)) << "but near enough for a lock, which tests the far distance";
  hurt_to_death(hostile(0));
  EXPECT_FALSE(list.is_valid_lock_target(r));
  combat_target_record outside(hostile(1)->handle);
  EXPECT_FALSE(list.is_valid_lock_target(&outside));
}

// ---- the scripts' and the hero's operations on the single list ----

TEST_F(CombatTargetList, ScriptSettersReachTheEntitysRecord) {
  combat_target_list& the_list = combat_target_list::instance();
  const entity_handle h = hostile(0)->handle;
  combat_target_script_enable_zlock(h, 0.0f);
  EXPECT_EQ(combat_target_list_find(h), nullptr) << "disabling makes no record";
  combat_target_script_set_distance_clip(h, 80.0f);
  EXPECT_EQ(combat_target_list_find(h), nullptr);
  combat_target_script_enable_zlock(h, 1.0f);
  combat_target_record* r = combat_target_list_find(h);
  ASSERT_NE(r, nullptr);
  EXPECT_FLOAT_EQ(r->disabled_time, 0.0f);
  combat_target_script_enable_zlock(h, -1.0f);
  EXPECT_FLOAT_EQ(r->disabled_time, -1.0f);
  combat_target_script_set_zlock_ranges(h, 10.0f, 20.0f);
  EXPECT_FLOAT_EQ(r->near_range, 10.0f);
  EXPECT_FLOAT_EQ(r->far_range, 20.0f);
  combat_target_script_set_distance_clip(h, 80.0f);
  EXPECT_FLOAT_EQ(r->far_range, 80.0f);
  combat_target_script_reset_zlock_ranges(h);
  EXPECT_FLOAT_EQ(r->near_range, 50.0f);
  EXPECT_FLOAT_EQ(r->far_range, 250.0f);
  combat_target_script_zlock_ignore_los(h, 2.0f);
  EXPECT_TRUE(r->ignore_line_of_sight);
  combat_target_script_set_camera_priority_boost(h, 0.25f);
  EXPECT_FLOAT_EQ(r->priority_boost, 0.25f);
  combat_target_set_poi_range(h, 1.0f, 2.0f);
  EXPECT_FLOAT_EQ(r->far_range, 2.0f);
  // The friendly gets a record from the scripts (friends allowed).
  combat_target_script_zlock_ignore_los(kit->friendly->handle, 1.0f);
  ASSERT_NE(combat_target_list_find(kit->friendly->handle), nullptr);
  EXPECT_EQ(combat_target_list_find(kit->friendly->handle)->kind, 2);
  EXPECT_EQ(the_list.records.size(), 2u);
}

TEST_F(CombatTargetList, TheHerosHeldRecordsComeAndGoWithItsTargets) {
  const entity_handle a = hostile(0)->handle, b = hostile(1)->handle;
  combat_target_list_hold_record(0, a, 0);
  combat_target_record* held = combat_target_list_find(a);
  ASSERT_NE(held, nullptr);
  EXPECT_TRUE(held->held_by_hero);
  combat_target_list_get_or_create(b, 5, false);  // b registered the ordinary way
  combat_target_list_hold_record(a, b, 0);
  EXPECT_EQ(combat_target_list_find(a), nullptr) << "the held record leaves";
  ASSERT_NE(combat_target_list_find(b), nullptr);
  EXPECT_FALSE(combat_target_list_find(b)->held_by_hero) << "a record it already had is not taken over";
  combat_target_list_hold_record(b, 0, 0);
  EXPECT_NE(combat_target_list_find(b), nullptr) << "not held: it stays";
  combat_target_list_hold_record(0, a, 0);
  combat_target_list_hold_record(a, 0, a);
  EXPECT_NE(combat_target_list_find(a), nullptr) << "kept for the other slot";
}

// What the hero's combat state tells him of its first target is the attack
// target the list's reading of the hero (and so the combat camera) sees.
TEST_F(CombatTargetList, TheHerosAttackTargetIsWhatHisCombatStateToldHim) {
  const combat_target_hero_view view = combat_target_hero_view::of_interface(hero->player);
  EXPECT_EQ(view.attack_target(), 0u);
  hero->player->combat_target = hostile(1)->handle;
  EXPECT_EQ(view.attack_target(), hostile(1)->handle);
  hero->player->combat_target = 0;
  EXPECT_EQ(view.attack_target(), 0u);
}

// The enemy who hit the hero last, as his wounded reaction noted it, rises
// over what the view alone gives him: a little for a light hit, far more
// (and engaged) when either of the hit's levels is 4 or more.
TEST_F(CombatTargetList, TheEnemyWhoHitTheHeroLastScoresByTheHitsLevels) {
  combat_target_record* r = enemy(0);
  list.record_pass(0.016f);
  list.score_records(0.016f);
  const float unhit = r->score.target;
  struct row {
    int32_t ground, air;
    float least, most;
  } rows[] = {
      {3, 3, 3.0f, 3.0f},
      {4, 0, 90.0f, 100.0f},
      {0, 5, 90.0f, 100.0f},
  };
  for (const row& w : rows) {
    SCOPED_TRACE(w.ground * 10 + w.air);
    hero->player->note_hit_by(hostile(0)->handle, w.ground, w.air);
    list.record_pass(0.016f);
    list.score_records(0.016f);
    EXPECT_GE(r->score.target - unhit, w.least - 1e-4f);
    EXPECT_LE(r->score.target - unhit, w.most + 1e-4f);
  }
  // Hit by someone else: this enemy is back to the view's own score.
  hero->player->note_hit_by(hostile(1)->handle, 3, 3);
  list.record_pass(0.016f);
  list.score_records(0.016f);
  EXPECT_NEAR(r->score.target, unhit, 1e-4f);
}

}  // namespace
