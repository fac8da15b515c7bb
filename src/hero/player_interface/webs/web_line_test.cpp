#include "hero/player_interface/webs/web_line.h"

#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <vector>

#include "ai/tentacle/engines/ai_tentacle_engine.h"
#include "core/strings/string_hash.h"
#include "entity/model/entity.h"
#include "hero/player_interface/player_interface_frame.h"
#include "hero/player_interface/player_interface_queries.h"
#include "hero/player_interface/webs/web_dangle.h"
#include "interfaces/player/player_interface.h"
#include "physics/collision/queries/query_test_support.h"
#include "physics/collision/static_world/static_world_test_support.h"

namespace {

// A hero standing at a set point.
class test_hero : public entity {
 public:
  test_hero() : entity(string_hash("test_hero"), 0) {}
  void get_abs_position(vector3d& out) const override { out = position; }
  vector3d position{0.0f, 0.0f, 0.0f};
};

// The hero's swing limits.
class swing_interface : public player_interface {
 public:
  float get_swing_collision_min_time() const override { return min_time; }
  float get_swing_collision_stick_length() const override { return stick; }
  float get_swing_collision_break_length() const override { return break_length; }
  float get_swing_param_value_l() const override { return margin; }
  float get_web_state_time() const override { return web_time; }
  bool has_target_slot_3() const override { return slot_3; }
  int32_t is_quellan() const override { return quellan; }

  float min_time = 0.1f;
  float stick = 20.0f;
  float break_length = 4.0f;
  float margin = 1.0f;
  float web_time = 0.0f;
  bool slot_3 = false;
  int32_t quellan = 0;
};

// The ground height of the region the hero stands in, below whatever the
// world's collision holds.
float g_region_ground = 0.0f;

// The world's answer for a region's ground height, and nothing else.
hero_world_services ground_answer(float (*height)(const region*)) {
  hero_world_services s = hero_world();
  s.region_ground_height = height;
  return s;
}

class WebLine : public ::testing::Test {
 protected:
  WebLine() : ground(hero_world, ground_answer([](const region*) { return g_region_ground; })) {
    g_region_ground = 0.0f;
    hero.region_count = 1;
    hero.regions[0] = reinterpret_cast<region*>(&hero_region);
    p.owner = &hero;
    line.post_unmash();
    line.attach(&hero);
  }
  ~WebLine() override {
    p.owner = nullptr;
    hero.region_count = 0;
  }
  // The swing's world: a plate whose underside (facing the hero below)
  // meets the rope at the point.
  void obstruct_at(const vector3d& at) {
    world.reset();
    world = std::make_unique<static_world_test::loaded_world>(std::vector<static_box_leaf_desc>{
        static_world_test::box_leaf(vector3d(at.x - 1.0f, at.y, at.z - 1.0f), vector3d(at.x + 1.0f, at.y + 0.5f, at.z + 1.0f))});
    ASSERT_TRUE(world->ok());
  }
  // A swing web fixed at the point with a rope of that length.
  void swing_from(const vector3d& anchor, float rope) {
    line.target = anchor;
    line.anchor.anchor_position = anchor;
    line.anchor.length = rope;
    line.prime();
    ASSERT_TRUE(line.shoot(50.0f, 50.0f, 1.8f, false));
  }
  ai_tentacle_swirl_strike* strike() {
    return static_cast<ai_tentacle_swirl_strike*>(line.strand.find_engine(line.strike_engine_id));
  }

  scoped_install<hero_world_services> ground;
  std::unique_ptr<static_world_test::loaded_world> world;
  uint32_t hero_region = 0;
  test_hero hero;
  swing_interface p;
  web_line line;
};

// A line's pendulum lives inside it: marked as lent while the line lives,
// so a physics table that holds it never deletes it.
TEST_F(WebLine, ItsPendulumIsMarkedLentWhileTheLineLives) {
  const pendulum* p = nullptr;
  {
    web_line line;
    p = &line.anchor;
    EXPECT_TRUE(pendulum_is_embedded(p));
    line.release_members();
    EXPECT_FALSE(pendulum_is_embedded(p));
    line.post_unmash();
    EXPECT_TRUE(pendulum_is_embedded(p)) << "a loaded line lends it again";
  }
  EXPECT_FALSE(pendulum_is_embedded(p));
}

TEST_F(WebLine, AttachTiesBothStrandsHiddenWithTheirEngines) {
  for (const tentacle_state* s : {&line.strand, &line.curl}) {
    EXPECT_EQ(s->owner, hero.handle);
    EXPECT_EQ(s->flags & (tentacle_state::flag_no_render_pass | tentacle_state::flag_no_frame_pass),
              tentacle_state::flag_no_render_pass | tentacle_state::flag_no_frame_pass);
    EXPECT_EQ(s->flags & tentacle_state::flag_collide, 0u);
    EXPECT_EQ(s->render_mode(), 3u);
    EXPECT_EQ(s->engine_count(), 1u);
    EXPECT_FLOAT_EQ(s->code_blend, 1.0f);
    EXPECT_FALSE(s->is_visible());
  }
  ASSERT_NE(line.slack_engine, nullptr);
  EXPECT_FLOAT_EQ(line.slack_engine->settings[1], 1.0f);
  EXPECT_FLOAT_EQ(line.slack_engine->gravity.y, -9.8f);
  ASSERT_NE(line.curly_engine, nullptr);
  EXPECT_EQ(line.curly_engine->entity, &hero);
  EXPECT_EQ(line.state, web_line::idle);
  EXPECT_FALSE(line.line_out());
}

// A web line inside loaded data is released, never destroyed: its release
// must leave nothing held, the strands' engine lists included.
TEST_F(WebLine, ReleaseGivesBackTheStrandsEnginesAndTheirLists) {
  line.release_members();
  for (const tentacle_state* s : {&line.strand, &line.curl}) {
    EXPECT_EQ(s->engine_count(), 0u);
    EXPECT_EQ(s->engines.head, nullptr);
  }
  EXPECT_EQ(line.slack_engine, nullptr);
  EXPECT_EQ(line.curly_engine, nullptr);
}

TEST_F(WebLine, ShootingTwiceLeavesOneStrikeEngine) {
  line.target = vector3d(0.0f, 10.0f, 5.0f);
  EXPECT_TRUE(line.shoot(1.0f, 10.0f, 3.0f, false));
  const uint32_t first = line.strike_engine_id;
  EXPECT_TRUE(line.shoot(2.0f, 50.0f, 1.0f, false));
  EXPECT_EQ(line.strand.find_engine(first), nullptr);
  EXPECT_EQ(line.strand.engine_count(), 2u) << "the slack and one strike";
  ASSERT_NE(strike(), nullptr);
  EXPECT_FLOAT_EQ(strike()->values[1], 50.0f);
  EXPECT_FLOAT_EQ(strike()->target.z, 5.0f);
  EXPECT_TRUE(line.strand.is_visible());
  EXPECT_FALSE(line.curl.is_visible());
  EXPECT_TRUE(line.line_out());
  EXPECT_FLOAT_EQ(line.shot_value, -1.0f);
  EXPECT_EQ(line.state, web_line::shooting);
}

TEST_F(WebLine, AnInstantShotKeepsNoLineOutAndNeverSwings) {
  // A plate on the way to the target, which a swing would count.
  line.target = line.anchor.anchor_position = vector3d(0.0f, 30.0f, 0.0f);
  obstruct_at(vector3d(0.0f, 15.0f, 0.0f));
  EXPECT_FALSE(line.shoot(1.0f, 10.0f, 3.0f, true));
  EXPECT_FALSE(line.line_out());
  EXPECT_EQ(line.instant, 1);
  EXPECT_EQ(line.state, web_line::shooting);
  EXPECT_FALSE(line.update_swing(&p, 0.1f, 0));
  EXPECT_FLOAT_EQ(line.obstruction_time, 0.0f) << "no line checked";
  // The instant strike still flies; when it has gone the curl stays hidden.
  line.strand.kill_engine(line.strike_engine_id);
  line.update(&p, 0.016f, true);
  EXPECT_EQ(line.state, web_line::attached);
  EXPECT_FALSE(line.curl.is_visible());
}

TEST_F(WebLine, TheStrikeFollowsTheTargetThenTheSlackTakesTheDistance) {
  hero.position = vector3d(1.0f, 2.0f, 3.0f);
  line.target = vector3d(1.0f, 2.0f, 10.0f);
  line.shoot(1.0f, 10.0f, 3.0f, false);
  line.target = vector3d(1.0f, 2.0f, 13.0f);
  line.update(&p, 0.016f, true);
  ASSERT_NE(strike(), nullptr);
  EXPECT_FLOAT_EQ(strike()->target.z, 13.0f);
  EXPECT_EQ(line.state, web_line::shooting);
  // A hero without the hand bone shoots from where he stands.
  EXPECT_FLOAT_EQ(line.strand.anchor.z, 3.0f);

  const struct {
    int32_t state_id;
    float curl_length;
  } cases[] = {{hero_state_swing, 1.0f}, {hero_state_yoyo, 0.1f}};
  for (const auto& c : cases) {
    line.shoot(1.0f, 10.0f, 3.0f, false);
    p.state_id = c.state_id;
    line.strand.kill_engine(line.strike_engine_id);  // the strike arrives
    line.update(&p, 0.016f, false);
    EXPECT_EQ(line.strike_engine_id, 0u);
    EXPECT_EQ(line.state, web_line::attached);
    EXPECT_TRUE(line.curl.is_visible());
    EXPECT_FLOAT_EQ(line.curly_engine->length_setting, c.curl_length) << c.state_id;
    EXPECT_FLOAT_EQ(line.slack_engine->length_setting, 10.0f);
    EXPECT_FLOAT_EQ(line.slack_engine->second_setting, 1000.0f);
  }
}

TEST_F(WebLine, WithoutALineOutUpdatesRetractUnlessPrimed) {
  line.prime();
  line.update(&p, 0.016f, true);
  EXPECT_EQ(line.state, web_line::primed);
  EXPECT_FALSE(line.update_swing(&p, 0.016f, 0));
  EXPECT_EQ(line.state, web_line::primed);
  line.shoot(1.0f, 1.0f, 1.0f, false);
  line.anchor.active = 0;
  line.update(&p, 0.016f, true);
  EXPECT_EQ(line.state, web_line::idle);
  EXPECT_FALSE(line.strand.is_visible());
}

TEST_F(WebLine, AnObstructionNearTheAnchorOrAtTheHeroNeverCounts) {
  swing_from(vector3d(0.0f, 30.0f, 0.0f), 30.0f);
  const vector3d near_hits[] = {
      {0.0f, 25.1f, 0.0f},     // 4.9 from the anchor
      {0.0f, 0.00005f, 0.0f},  // at the hero
  };
  for (const vector3d& h : near_hits) {
    obstruct_at(h);
    for (int frame = 0; frame < 60; ++frame) {
      EXPECT_FALSE(line.update_swing(&p, 0.1f, 0));
      EXPECT_FLOAT_EQ(line.obstruction_time, 0.0f);
    }
  }
  EXPECT_FLOAT_EQ(line.anchor.anchor_position.y, 30.0f);
}

TEST_F(WebLine, AnObstructionOutlastingItsTimeReAnchorsOrBreaksTheWeb) {
  // Hits 15 above the hero on a rope to 30: within the stick length 20 the
  // web re-anchors; between the stick and break lengths it breaks; beyond
  // the break length the swing goes on.
  const struct {
    float stick, break_length;
    int32_t state_id;
    bool breaks, re_anchors;
  } cases[] = {
      {20.0f, 4.0f, hero_state_swing, false, true},
      {10.0f, 16.0f, hero_state_swing, true, false},
      {10.0f, 14.0f, hero_state_swing, false, false},
      {10.0f, 16.0f, hero_state_combat, false, false},  // never in combat
  };
  for (const auto& c : cases) {
    line.post_unmash();
    line.attach(&hero);
    swing_from(vector3d(0.0f, 30.0f, 0.0f), 30.0f);
    p.stick = c.stick;
    p.break_length = c.break_length;
    p.state_id = c.state_id;
    obstruct_at(vector3d(0.0f, 15.0f, 0.0f));
    EXPECT_FALSE(line.update_swing(&p, 0.05f, 0)) << "not yet past the time limit";
    EXPECT_FLOAT_EQ(line.obstruction_time, 0.05f);
    EXPECT_EQ(line.update_swing(&p, 0.1f, 0), c.breaks) << c.stick << " " << c.break_length;
    const bool moved = line.anchor.anchor_position.y != 30.0f;
    EXPECT_EQ(moved, c.re_anchors);
    if (c.re_anchors) {
      // 0.01 from the hit towards the hero, on the line of the rope.
      EXPECT_NEAR(line.anchor.anchor_position.x, 0.0f, 1e-5f);
      EXPECT_NEAR(line.anchor.anchor_position.y, 15.0f - 0.01f, 1e-5f);
      EXPECT_EQ(line.anchor.anchor_handle, 0u);
      EXPECT_FLOAT_EQ(line.target.y, line.anchor.anchor_position.y);
      EXPECT_FLOAT_EQ(line.strand.end_position.y, line.anchor.anchor_position.y);
      // The limit: min(d, height above the ground less the margin).
      EXPECT_NEAR(line.length_limit, 14.0f, 1e-5f);
      EXPECT_NEAR(line.anchor.length, line.anchor.anchor_position.length(), 1e-4f) << "taken in at once";
    }
  }
}

TEST_F(WebLine, ReAnchoringBelowTheBreakLengthBreaks) {
  swing_from(vector3d(0.0f, 30.0f, 0.0f), 30.0f);
  p.break_length = 4.0f;
  obstruct_at(vector3d(0.0f, 15.0f, 0.0f));
  g_region_ground = 12.0f;  // 3 above the ground, 2 after the margin
  line.update_swing(&p, 0.05f, 0);
  EXPECT_TRUE(line.update_swing(&p, 0.1f, 0));
  EXPECT_NEAR(line.length_limit, 2.0f, 1e-5f);
}

TEST_F(WebLine, ALongRopeTakesInTwentyDtOfItsExcess) {
  // Hero at the origin, anchor 10 above: rope r = 10.
  const struct {
    float rope, dt, break_length;
    bool slot_3;
    float expected;
    bool breaks;
  } cases[] = {
      {20.0f, 0.01f, 4.0f, false, 18.0f, false},    // 0.2 of the excess
      {20.0f, 0.05f, 4.0f, false, 10.0f, false},    // all at once
      {20.0f, 0.2f, 4.0f, false, 10.0f, false},
      {20.0f, 0.05f, 12.0f, false, 12.0001f, false},  // never below the break length
      {10.9f, 0.05f, 4.0f, false, 10.9f, false},    // within 1.0 of r: kept
      {20.0f, 0.05f, 4.0f, true, 20.0f, false},     // the hero keeps its rope
      {0.5f, 0.05f, 4.0f, false, 1.0f, true},       // never below 1.0; below 3 breaks
  };
  for (const auto& c : cases) {
    swing_from(vector3d(0.0f, 10.0f, 0.0f), c.rope);
    p.break_length = c.break_length;
    p.slot_3 = c.slot_3;
    EXPECT_EQ(line.update_swing(&p, c.dt, 0), c.breaks) << c.rope << " " << c.dt;
    EXPECT_NEAR(line.anchor.length, c.expected, 1e-4f) << c.rope << " " << c.dt;
  }
}

TEST_F(WebLine, TheRopeStiffensLessAsTheWebAges) {
  const float times[] = {0.0f, 1.0f, 2.0f, 5.0f, -1.0f};
  const float stiffness[] = {0.9f, 0.7f, 0.5f, 0.5f, 0.9f};
  for (int i = 0; i < 5; ++i) {
    swing_from(vector3d(0.0f, 10.0f, 0.0f), 10.0f);
    p.web_time = times[i];
    line.update_swing(&p, 0.016f, 0);
    EXPECT_NEAR(line.anchor.stiffness, stiffness[i], 1e-6f) << times[i];
  }
}

// ---- dangles ----

class WebDangle : public WebLine {
 protected:
  WebDangle() {
    tube.region_count = 1;
    tube.regions[0] = reinterpret_cast<region*>(&fake_region);
    dangle.post_unmash();
    dangle.attach(&hero);
    dangle.strand.tube = &tube;
  }
  ~WebDangle() override { tube.region_count = 0; }
  class test_tube : public entity {
   public:
    test_tube() : entity(string_hash("web_tube"), 0) {}
    void set_render_color(uint32_t c) override { colour = c; }
    uint32_t get_render_color() const override { return colour; }
    uint32_t colour = 0;
  };
  uint32_t fake_region = 0;
  test_tube tube;
  web_dangle dangle;
};

TEST_F(WebDangle, ConstructionAndPostUnmashMoveValuesWithTheirScales) {
  web_dangle fresh;
  EXPECT_FLOAT_EQ(fresh.hold.value, 2.0f);
  EXPECT_FLOAT_EQ(fresh.hold.scale, 2.0f);
  EXPECT_FLOAT_EQ(fresh.fade.value, 1.0f);
  EXPECT_FLOAT_EQ(fresh.fade.scale, 1.0f);
  const struct {
    float value, scale, after_value, after_scale;
  } holds[] = {{0.5f, 1.0f, 1.0f, 2.0f}, {0.7f, 2.0f, 0.0f, 2.0f}};
  for (const auto& c : holds) {
    fresh.hold = {c.value, c.scale};
    fresh.post_unmash();
    EXPECT_FLOAT_EQ(fresh.hold.value, c.after_value);
    EXPECT_FLOAT_EQ(fresh.hold.scale, c.after_scale);
  }
}

TEST_F(WebDangle, AttachLeavesTheStrandTiedAndHidden) {
  EXPECT_EQ(dangle.strand.owner, hero.handle);
  EXPECT_NE(dangle.strand.flags & tentacle_state::flag_no_render_pass, 0u);
  EXPECT_NE(dangle.strand.flags & tentacle_state::flag_no_frame_pass, 0u);
  EXPECT_EQ(dangle.strand.render_mode(), 3u);
  EXPECT_FALSE(dangle.strand.is_visible());
  EXPECT_FLOAT_EQ(dangle.strand.code_blend, 0.0f);
}

TEST_F(WebDangle, ATakenOverWebHoldsOpaqueForTwoSecondsAndIsGoneAtThree) {
  swing_from(vector3d(3.0f, 20.0f, 4.0f), 20.0f);
  hero.position = vector3d(0.0f, 2.0f, 0.0f);
  line.update(&p, 0.016f, true);
  dangle.take_over(line);
  EXPECT_TRUE(dangle.strand.is_visible());
  EXPECT_EQ(tube.colour, 0xFFFFFFFFu);
  EXPECT_FLOAT_EQ(dangle.anchor.get_anchor_position().y, 20.0f);
  EXPECT_FLOAT_EQ(dangle.strand.first_point().y, 20.0f);
  EXPECT_FLOAT_EQ(dangle.strand.last_point().y, 2.0f) << "laid to the web's first point, at the hand";
  EXPECT_NEAR(dangle.strand.rest_length, std::sqrt(9.0f + 18.0f * 18.0f + 16.0f), 1e-4f);

  // 0.25 s steps (exact in binary): opaque through 2.0 s, then the alpha
  // byte is 1 - value / scale, and at 3.0 s the dangle is hidden.
  const struct {
    float time;
    bool visible;
    uint32_t alpha;
  } timeline[] = {{0.25f, true, 0xFF}, {2.0f, true, 0xFF},  {2.25f, true, 63},
                  {2.5f, true, 127},   {2.75f, true, 191}, {3.0f, false, 191}};
  float t = 0.0f;
  for (const auto& step : timeline) {
    while (t < step.time) {
      dangle.fade_update(0.25f);
      dangle.update(0.25f);
      t += 0.25f;
    }
    EXPECT_EQ(dangle.strand.is_visible(), step.visible) << step.time;
    EXPECT_EQ(tube.colour >> 24, step.alpha) << step.time;
  }
}

TEST_F(WebDangle, ATubeOutOfTheWorldHidesAtOnce) {
  swing_from(vector3d(0.0f, 20.0f, 0.0f), 20.0f);
  const struct {
    uint32_t flags;
    uint32_t regions;
  } cases[] = {{entity_base::flag_in_limbo, 1}, {0, 0}};
  for (const auto& c : cases) {
    dangle.take_over(line);
    tube.flags |= c.flags;
    tube.region_count = c.regions;
    dangle.fade_update(0.1f);
    EXPECT_FALSE(dangle.strand.is_visible());
    EXPECT_FLOAT_EQ(dangle.hold.value, 2.0f) << "no time taken";
    tube.flags &= ~c.flags;
    tube.region_count = 1;
  }
}

// The ground below a re-anchored web is the ground probe's in the owner's
// primary region: here below the plate lies empty space, so the region's
// (none for an owner in no region).
uint32_t g_region_words[2] = {};

TEST_F(WebLine, TheGroundBelowAReAnchoredWebIsTheOwnersPrimaryRegions) {
  scoped_install<hero_world_services> by_region(hero_world, ground_answer([](const region* r) {
                                                    return r == reinterpret_cast<const region*>(&g_region_words[0])
                                                               ? 4.0f
                                                               : 9.0f;
                                                  }));
  const struct {
    uint32_t regions;
    float limit;  // min(15, 15 - ground - 1)
  } cases[] = {{0, 14.0f}, {2, 10.0f}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.regions);
    hero.regions[0] = reinterpret_cast<region*>(&g_region_words[0]);
    hero.regions[1] = reinterpret_cast<region*>(&g_region_words[1]);
    hero.region_count = c.regions;
    line.post_unmash();
    line.attach(&hero);
    swing_from(vector3d(0.0f, 30.0f, 0.0f), 30.0f);
    obstruct_at(vector3d(0.0f, 15.0f, 0.0f));
    line.update_swing(&p, 0.05f, 0);
    EXPECT_FALSE(line.update_swing(&p, 0.1f, 0));
    EXPECT_NEAR(line.length_limit, c.limit, 1e-5f);
  }
}

// The rope's line check starts at the hero's origin, inside his own
// capsule, and meets its surface on the way out: his own body is no
// obstruction of his web (a swing that counted it re-anchored at his head
// and broke within a frame), while another body on the rope past his own
// still is. The hero is the test city's capsule stand-in, in the entity grid.
class WebLineOwnBody : public query_test::query_fixture {};

TEST_F(WebLineOwnBody, TheHerosOwnCapsuleIsNoObstructionButABodyBeyondIt) {
  actor* hero = ents->capsule_actor;
  vector3d at;
  hero->get_abs_position(at);
  vector3d beyond;
  ents->mesh_actor->get_abs_position(beyond);
  const struct {
    const char* name;
    vector3d anchor;
    bool obstructed;
  } cases[] = {
      {"straight up, clear of every other body", vector3d(at.x, at.y + 20.0f, at.z + 5.0f), false},
      {"level, through the stand-in 30 along", vector3d(beyond.x + 20.0f, at.y, at.z), true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    swing_interface p;
    p.owner = hero;
    p.min_time = 1.0f;  // counted, not yet acted on
    web_line line;
    line.post_unmash();
    line.attach(hero);
    line.target = c.anchor;
    line.anchor.anchor_position = c.anchor;
    line.anchor.length = vector3d_distance(c.anchor, at);
    line.prime();
    ASSERT_TRUE(line.shoot(50.0f, 50.0f, 1.8f, false));
    for (int frame = 0; frame < 3; ++frame) EXPECT_FALSE(line.update_swing(&p, 0.1f, 0));
    if (c.obstructed)
      EXPECT_NEAR(line.obstruction_time, 0.3f, 1e-5f);
    else
      EXPECT_FLOAT_EQ(line.obstruction_time, 0.0f);
    EXPECT_FLOAT_EQ(line.anchor.anchor_position.y, c.anchor.y) << "never re-anchored";
    p.owner = nullptr;
  }
}

}  // namespace
