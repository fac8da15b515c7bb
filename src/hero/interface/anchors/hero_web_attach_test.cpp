/*
 * Checks how the hero's web operations fasten, measure, pull and let go of web lines, on a test
 * hero whose web-shot presentation is replaced by a recorder. A test places the hero, builds a
 * hand record or a line check with a known distance, calls an attach operation, then reads the
 * line's state, lengths, target and strike. The distances are mostly whole-number triangles, so
 * lengths and tensions can be worked out by hand. Strands left behind are counted through the
 * hero's ring of dangles, and shots through the recorder that the fixture installs before it makes
 * the hero.
 */
#include "hero/interface/anchors/hero_web_attach.h"

#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <utility>
#include <vector>

#include "ai/tentacle/engines/ai_tentacle_engine.h"
#include "core/base/service_table.h"
#include "core/math/matrix4x4.h"
#include "entity/conglomerate/conglomerate.h"
#include "entity/model/entity.h"
#include "entity/model/entity_test_support.h"
#include "fixtures/hero_kit/hero_kit.h"
#include "hero/player/quellan_dvx_player_interface.h"
#include "hero/player/swing_param_block.h"
#include "hero/player_interface/webs/web_dangle.h"
#include "hero/player_interface/webs/web_line.h"
#include "physics/collision/queries/line_info.h"

namespace {

// The sides the presentation was asked to show, with their points.
struct shot_calls {
  // Kept in call order, so a test can tell that hand 2 shows side 1 before side 0.
  std::vector<std::pair<int32_t, vector3d>> sides;
  std::vector<actor*> heroes;
};
// The recording lambda captures nothing, so it finds the running test's record through this
// pointer. It must be set whenever the recording services can be called, because the lambda does
// not check it for null.
shot_calls* shots_now = nullptr;

// Starts from a copy of the services now in place and swaps only show_side, so the other entries
// keep working as they did.
hero_world_services recording_shots() {
  hero_world_services s = hero_world();
  s.show_side = [](actor* hero, int32_t side, const vector3d& point) {
    shots_now->sides.push_back({side, point});
    shots_now->heroes.push_back(hero);
  };
  return s;
}

// The strike a tension left on the line's strand, or null.
const ai_tentacle_swirl_strike* strike_of(const web_line& w) {
  // Id 0 stands for no strike, so the strand is not searched for it.
  if (w.strike_engine_id == 0) return nullptr;
  // The engine is found by id alone; its kind is compared before the cast, since the strand's
  // engines share one base type.
  const ai_tentacle_engine* e = w.strand.find_engine(w.strike_engine_id);
  return e != nullptr && e->get_kind() == ai_tentacle_swirl_strike::kind
             ? static_cast<const ai_tentacle_swirl_strike*>(e)
             : nullptr;
}

// The hook point lies half a unit below the anchor, so a test can tell which of the two the code
// used: an anchor at y 8 gives a hook at y 7.5.
hero_hand_record record_at(const vector3d& anchor, float web_length, entity_handle entity = 0) {
  hero_hand_record r{};
  r.entity = entity;
  r.anchor_point = anchor;
  r.hook_point = vector3d(anchor.x, anchor.y - 0.5f, anchor.z);
  r.web_length = web_length;
  return r;
}

// A line check that hit the point (on the entity, when given).
line_info hit_at(const vector3d& point, uint32_t entity = 0) {
  // Only the hit point and the entity reach the rope: the attach operations do not read the
  // collided flag themselves.
  line_info l(vector3d(0.0f, 0.0f, 0.0f), point);
  l.hit_position = point;
  l.hit_entity = entity;
  l.collided = 1;
  return l;
}

// Ring slots may be null or hold a hidden strand; neither counts as a web left behind.
int visible_dangles(const quellan_dvx_player_interface& q) {
  int n = 0;
  for (const web_dangle* d : q.web_dangles)
    if (d != nullptr && d->strand.is_visible()) ++n;
  return n;
}

// Gives each test a fresh hero with recorded shots. The order matters: the record is pointed to
// before the services that write to it are installed, and the hero is made last. Teardown runs the
// other way, so the hero goes while the recorder is still usable and the pointer is cleared only
// after the services are gone.
class HeroWebAttach : public entity_test::world_fixture {
 protected:
  void SetUp() override {
    world_fixture::SetUp();
    hero_kit_bind_classes();
    shots_now = &shots;
    install = std::make_unique<scoped_install<hero_world_services>>(hero_world, recording_shots());
    make(test_hero_options{});
  }
  void TearDown() override {
    hero.reset();
    install.reset();
    shots_now = nullptr;
    world_fixture::TearDown();
  }
  void make(const test_hero_options& o) {
    // The old hero is destroyed before the new one is built, so a test that calls this again never
    // has two at once.
    hero.reset();
    hero = make_test_hero(o);
    ASSERT_NE(hero->player, nullptr);
  }
  quellan_dvx_player_interface& q() { return *hero->player; }
  // Hands out the hero's own line and not a copy: attach_swing_web compares the address with
  // webs[1] to choose the swing hand, and any other address counts as hand 0.
  web_line& web(int hand) { return *q().webs[hand]; }
  void place_hero(const vector3d& at) { hero->entity->set_abs_position(at); }

  shot_calls shots;
  std::unique_ptr<scoped_install<hero_world_services>> install;
  std::unique_ptr<test_hero> hero;
};

TEST_F(HeroWebAttach, ASwingWebTakesTheWayToItsAnchorAndSettlesWithinItAndAboveFour) {
  const struct {
    const char* name;
    float asked;   // the record's web length
    float settles; // the target length
  } rows[] = {
      {"longer than the way is capped by it", 25.0f, 10.0f},
      {"within the way is kept", 7.0f, 7.0f},
      {"below the floor is raised to it", 2.5f, 4.0f},
      {"exactly the floor", 4.0f, 4.0f},
  };
  place_hero(vector3d(0.0f, 0.0f, 0.0f));
  for (const auto& r : rows) {
    SCOPED_TRACE(r.name);
    // From the origin to (6, 8, 0) is 10 units, the cap for the asked length.
    const hero_hand_record rec = record_at(vector3d(6.0f, 8.0f, 0.0f), r.asked);
    // Set off zero so that the reset done by the attach can be seen.
    q().web_state_time = 3.0f;
    // Lets the previous row's web go, so each row starts from a line that is not swinging and
    // takes no strand from the ring.
    web(1).release();
    q().attach_swing_web(&web(1), &rec);
    EXPECT_EQ(web(1).state, web_line::shooting) << "a swing web";
    EXPECT_TRUE(web(1).swing_active());
    EXPECT_FALSE(web(1).rope_mode());
    EXPECT_FLOAT_EQ(web(1).anchor.length, 10.0f) << "the rope is as long as the way there";
    EXPECT_FLOAT_EQ(web(1).length_limit, r.settles);
    EXPECT_FLOAT_EQ(web(1).target.y, 7.5f) << "the hand aims at the hook point";
    EXPECT_EQ(q().swing_hand, 1);
    EXPECT_EQ(q().web_state_time, 0.0f);
    const ai_tentacle_swirl_strike* s = strike_of(web(1));
    ASSERT_NE(s, nullptr);
    EXPECT_EQ(s->values[0], 50.0f) << "a swing web's first tension does not grow with its length";
    EXPECT_EQ(s->values[1], 50.0f);
    EXPECT_FLOAT_EQ(s->values[2], 1.8f);
  }
  // A rope shorter than the floor: the floor wins over the way.
  const hero_hand_record close = record_at(vector3d(0.0f, 3.0f, 0.0f), 10.0f);
  // The way is 3 and the record asks for 10: the cap brings 10 down to 3, then the floor, applied
  // last, raises it to 4. The limit may therefore be longer than the anchor's length.
  q().attach_swing_web(&web(0), &close);
  EXPECT_FLOAT_EQ(web(0).anchor.length, 3.0f);
  EXPECT_FLOAT_EQ(web(0).length_limit, 4.0f);
  EXPECT_EQ(q().swing_hand, 0);
}

TEST_F(HeroWebAttach, ReAttachingASwingingLineLeavesItsOldWebAsAReleasedStrand) {
  const hero_hand_record first = record_at(vector3d(0.0f, 20.0f, 5.0f), 15.0f);
  const hero_hand_record second = record_at(vector3d(8.0f, 20.0f, 0.0f), 15.0f);
  q().attach_swing_web(&web(0), &first);
  EXPECT_EQ(visible_dangles(q()), 0);
  // Remembered because the ring's index moves when a strand is left; after the second attach it
  // names the slot that strand took.
  const int32_t cursor = q().next_dangle;

  q().attach_swing_web(&web(0), &second);
  ASSERT_EQ(visible_dangles(q()), 1);
  const int32_t used = q().next_dangle;
  EXPECT_NE(used, cursor) << "the ring moved on";
  const web_dangle& d = *q().web_dangles[used];
  // The first anchor has z 5 and the second z 0, so 5 shows that the strand was made before the
  // line took its new anchor.
  EXPECT_FLOAT_EQ(d.anchor.anchor_position.z, 5.0f) << "the strand hangs where the old web was";
  EXPECT_FLOAT_EQ(web(0).anchor.get_anchor_position().x, 8.0f) << "the line swings from the new anchor";
  EXPECT_TRUE(web(0).swing_active());

  // A line that is not swinging leaves nothing behind.
  web(1).release();
  q().attach_swing_web(&web(1), &first);
  EXPECT_EQ(visible_dangles(q()), 1);
}

TEST_F(HeroWebAttach, SwingWebStatisticsKeepTheRunningMeanCountAndDeviation) {
  place_hero(vector3d(0.0f, 0.0f, 0.0f));
  q().swing_params->mean_web_length = 0.0f;
  q().swing_params->web_length_deviation = 0.0f;
  q().swing_params->web_length_count = 0;
  // The mean runs 10, 15, 20. The deviation runs 0, then (5 + 1 * 0) / 2 = 2.5, then (10 + 2 *
  // 2.5) / 3 = 5. Each length equals the way from the origin, which is what the statistics take,
  // not the settled limit.
  for (float length : {10.0f, 20.0f, 30.0f}) {
    const hero_hand_record rec = record_at(vector3d(0.0f, length, 0.0f), length);
    web(0).release();
    q().attach_swing_web(&web(0), &rec);
  }
  EXPECT_FLOAT_EQ(q().swing_params->mean_web_length, 20.0f);
  EXPECT_EQ(q().swing_params->web_length_count, 3);
  // |10 - 10|, then |15 - 20| and |20 - 30|, each against the mean it made.
  EXPECT_FLOAT_EQ(q().swing_params->web_length_deviation, 5.0f);

  // A count below 0 in the data starts the statistics again.
  q().swing_params->web_length_count = -1;
  // The old count is taken as 0, so the old mean and deviation are weighted by 0: the mean becomes
  // (0 * 20 + 12) / 1 = 12, and the 7 drops out.
  q().swing_params->web_length_deviation = 7.0f;
  const hero_hand_record rec = record_at(vector3d(0.0f, 12.0f, 0.0f), 12.0f);
  q().attach_swing_web(&web(0), &rec);
  EXPECT_EQ(q().swing_params->web_length_count, 1);
  EXPECT_FLOAT_EQ(q().swing_params->mean_web_length, 12.0f);
  EXPECT_FLOAT_EQ(q().swing_params->web_length_deviation, 0.0f);
}

TEST_F(HeroWebAttach, TheShotShowsFromTheSwingHandToTheAnchor) {
  const hero_hand_record rec = record_at(vector3d(3.0f, 15.0f, 4.0f), 10.0f);
  q().attach_swing_web(&web(0), &rec);
  q().attach_swing_web(&web(1), &rec);
  ASSERT_EQ(shots.sides.size(), 2u);
  EXPECT_EQ(shots.sides[0].first, 1) << "hand 0 shows on side 1";
  EXPECT_EQ(shots.sides[1].first, 0) << "hand 1 shows on side 0";
  EXPECT_FLOAT_EQ(shots.sides[0].second.y, 15.0f) << "to the anchor, not the hook point";
  EXPECT_EQ(shots.heroes[0], static_cast<actor*>(hero->entity));
}

TEST_F(HeroWebAttach, WithoutASwingBlockTheWebAttachesButKeepsNoStatisticsAndShowsNoShot) {
  test_hero_options o;
  // The fixture's hero already has a swing block, so a second hero is made without one.
  o.image.swing_params = false;
  make(o);
  ASSERT_EQ(q().swing_params, nullptr);
  const hero_hand_record rec = record_at(vector3d(0.0f, 12.0f, 0.0f), 9.0f);
  q().attach_swing_web(&web(0), &rec);
  EXPECT_EQ(web(0).state, web_line::shooting);
  EXPECT_FLOAT_EQ(web(0).length_limit, 9.0f);
  // The attach returns at the missing block, after the line is set up but before the shot is
  // shown.
  EXPECT_TRUE(shots.sides.empty());
}

TEST_F(HeroWebAttach, ShotSidesByHand) {
  const struct {
    int32_t hand;
    std::vector<int32_t> sides;
  } rows[] = {{0, {1}}, {1, {0}}, {2, {1, 0}}, {3, {}}, {-1, {}}};
  for (const auto& r : rows) {
    SCOPED_TRACE(r.hand);
    shots.sides.clear();
    // A null hero is allowed: the sound then starts from the origin, and the sides are still
    // shown.
    show_web_shot(nullptr, r.hand, vector3d(1.0f, 2.0f, 3.0f));
    std::vector<int32_t> got;
    for (const auto& s : shots.sides) got.push_back(s.first);
    EXPECT_EQ(got, r.sides);
  }
}

TEST_F(HeroWebAttach, AnchorsOnAnEntityFollowItAndAStaleOneStaysAtTheWorldPoint) {
  auto anchor = std::make_unique<entity>();
  matrix4x4 po;
  po.set_identity();
  // Turned a quarter about y and placed at (10, 5, 0).
  po.m[0][0] = 0.0f;
  po.m[0][2] = -1.0f;
  po.m[2][0] = 1.0f;
  po.m[2][2] = 0.0f;
  po.m[3][0] = 10.0f;
  po.m[3][1] = 5.0f;
  anchor->set_abs_po(po);
  // The point is (2, 4, 1) away from the entity in world axes. Because the entity is turned, a
  // conversion that applied the turn in one direction only would not give back (12, 9, 1).
  const hero_hand_record rec = record_at(vector3d(12.0f, 9.0f, 1.0f), 6.0f, anchor->handle);
  q().attach_swing_web(&web(0), &rec);
  EXPECT_EQ(web(0).anchor.anchor_handle, anchor->handle);
  vector3d a = web(0).anchor.get_anchor_position();
  EXPECT_NEAR(a.x, 12.0f, 1e-4f);
  EXPECT_NEAR(a.y, 9.0f, 1e-4f);
  EXPECT_NEAR(a.z, 1.0f, 1e-4f);
  po.m[3][0] = 20.0f;
  anchor->set_abs_po(po);
  a = web(0).anchor.get_anchor_position();
  EXPECT_NEAR(a.x, 22.0f, 1e-4f) << "the anchor moves with its entity";
  EXPECT_NEAR(a.z, 1.0f, 1e-4f);

  // The handle is read while the entity still exists; after the reset only this copy is left to
  // look up.
  const entity_handle gone = anchor->handle;
  anchor.reset();
  const hero_hand_record stale = record_at(vector3d(4.0f, 9.0f, 4.0f), 6.0f, gone);
  q().attach_swing_web(&web(1), &stale);
  EXPECT_EQ(web(1).anchor.anchor_handle, 0u) << "a handle that no longer resolves anchors at the world point";
  EXPECT_FLOAT_EQ(web(1).anchor.get_anchor_position().x, 4.0f);
}

TEST_F(HeroWebAttach, ARopeWebOntoALineHitIsPulledByFourTimesItsLength) {
  place_hero(vector3d(0.0f, 0.0f, 0.0f));
  // The other hand swings: it is let go as a strand first.
  const hero_hand_record rec = record_at(vector3d(0.0f, 20.0f, 0.0f), 15.0f);
  q().attach_swing_web(&web(1), &rec);
  q().web_state_time = 2.0f;

  // The hit is 5 units from the hero, so the first tension value is 4 * 5 = 20.
  const line_info check = hit_at(vector3d(3.0f, 4.0f, 0.0f));
  for (bool swing : {false, true}) {
    SCOPED_TRACE(swing);
    // Each pass breaks the webs before it fastens, so the second pass also lets go of the rope the
    // first one made, and the same line is fastened afresh.
    q().attach_web_line(&web(0), &check, swing);
    EXPECT_EQ(web(0).state, web_line::attached) << "a rope web";
    EXPECT_TRUE(web(0).rope_mode());
    EXPECT_EQ(web(0).swing_active(), swing);
    EXPECT_FLOAT_EQ(web(0).anchor.length, 5.0f);
    EXPECT_FLOAT_EQ(web(0).length_limit, 5.0f);
    EXPECT_FLOAT_EQ(web(0).target.x, 3.0f);
    EXPECT_EQ(web(0).anchor.anchor_handle, 0u) << "static geometry: a fixed point";
    const ai_tentacle_swirl_strike* s = strike_of(web(0));
    ASSERT_NE(s, nullptr);
    EXPECT_FLOAT_EQ(s->values[0], 20.0f);
    EXPECT_EQ(s->values[1], 50.0f);
    EXPECT_EQ(s->values[2], 1.0f);
  }
  EXPECT_EQ(web(1).state, web_line::idle) << "both hands were let go";
  EXPECT_GE(visible_dangles(q()), 1) << "as strands";
  // The attach does not set this time itself; it is cleared by the break that comes first.
  EXPECT_EQ(q().web_state_time, 0.0f);

  // A check that hit nothing is used as it stands: its cleared point.
  line_info missed;
  place_hero(vector3d(0.0f, 6.0f, 8.0f));
  q().attach_web_line(&web(0), &missed, false);
  EXPECT_EQ(web(0).state, web_line::attached);
  // The cleared hit point is the origin, 10 units from (0, 6, 8).
  EXPECT_FLOAT_EQ(web(0).anchor.length, 10.0f);

  // No check: the line goes.
  q().attach_web_line(&web(0), nullptr, false);
  EXPECT_EQ(web(0).state, web_line::idle);
  EXPECT_FALSE(web(0).rope_mode());
}

TEST_F(HeroWebAttach, AHitOnAnEntityAnchorsTheRopeToIt) {
  auto anchor = std::make_unique<entity>();
  anchor->set_rel_position(vector3d(0.0f, 8.0f, 6.0f));
  place_hero(vector3d(0.0f, 0.0f, 0.0f));
  // The hit coincides with the entity's own position, so raising the entity from y 8 to 9 must
  // raise the anchor by the same amount.
  const line_info check = hit_at(vector3d(0.0f, 8.0f, 6.0f), anchor->handle);
  q().attach_web_line(&web(1), &check, false);
  EXPECT_EQ(web(1).anchor.anchor_handle, anchor->handle);
  EXPECT_FLOAT_EQ(web(1).anchor.length, 10.0f);
  anchor->set_rel_position(vector3d(0.0f, 9.0f, 6.0f));
  EXPECT_FLOAT_EQ(web(1).anchor.get_anchor_position().y, 9.0f);
}

TEST_F(HeroWebAttach, APairFastensEachHandToItsOwnHit) {
  place_hero(vector3d(0.0f, 0.0f, 0.0f));
  const line_info ca = hit_at(vector3d(0.0f, 6.0f, 8.0f));
  const line_info cb = hit_at(vector3d(-8.0f, 6.0f, 0.0f));
  // The webs are broken once, before either hand is fastened. Two attach_web_line calls would not
  // do: the second would break the web the first had just made.
  q().attach_web_pair(&web(0), &web(1), &ca, &cb);
  for (int hand : {0, 1}) {
    SCOPED_TRACE(hand);
    EXPECT_EQ(web(hand).state, web_line::attached);
    EXPECT_TRUE(web(hand).rope_mode());
    EXPECT_FALSE(web(hand).swing_active());
    EXPECT_FLOAT_EQ(web(hand).anchor.length, 10.0f);
    ASSERT_NE(strike_of(web(hand)), nullptr);
    // Both hits are 10 units away, so each strike's first value is 4 * 10 = 40.
    EXPECT_FLOAT_EQ(strike_of(web(hand))->values[0], 40.0f);
  }
  EXPECT_FLOAT_EQ(web(0).target.z, 8.0f);
  EXPECT_FLOAT_EQ(web(1).target.x, -8.0f);

  // One check missing: that hand's line goes, the other is fastened.
  q().attach_web_pair(&web(0), &web(1), nullptr, &cb);
  EXPECT_EQ(web(0).state, web_line::idle);
  EXPECT_EQ(web(1).state, web_line::attached);
  // A null line is skipped.
  q().attach_web_pair(nullptr, &web(1), &ca, nullptr);
  // The check given for the null line still causes the break, and web 1 has no check of its own,
  // so it ends idle.
  EXPECT_EQ(web(1).state, web_line::idle);

  // Neither check: nothing is let go first, and both lines go themselves.
  const hero_hand_record rec = record_at(vector3d(0.0f, 20.0f, 0.0f), 15.0f);
  q().attach_swing_web(&web(0), &rec);
  // Web 0 is swinging here, so a break would add a strand and clear the time. Both staying as they
  // were shows that the lines were only released.
  const int before = visible_dangles(q());
  q().web_state_time = 1.5f;
  q().attach_web_pair(&web(0), &web(1), nullptr, nullptr);
  EXPECT_EQ(visible_dangles(q()), before) << "no strand is left behind";
  EXPECT_EQ(q().web_state_time, 1.5f);
  EXPECT_EQ(web(0).state, web_line::idle);
}

TEST_F(HeroWebAttach, AWebOntoAnEntityPointIsTensionedAsASwingLine) {
  auto anchor = std::make_unique<entity>();
  anchor->set_rel_position(vector3d(5.0f, 0.0f, 0.0f));
  place_hero(vector3d(0.0f, 0.0f, 0.0f));
  // The point is 13 units away (5, 12, 13), so the first tension is 4 * 13 = 52. The length-based
  // pull is the same as for a line hit; only the rope flag differs, so the line is attached
  // without being in rope mode.
  q().attach_web_to_entity(&web(0), anchor.get(), 5.0f, 12.0f, 0.0f, true);
  EXPECT_EQ(web(0).state, web_line::attached);
  EXPECT_FALSE(web(0).rope_mode());
  EXPECT_TRUE(web(0).swing_active());
  EXPECT_FLOAT_EQ(web(0).anchor.length, 13.0f);
  EXPECT_FLOAT_EQ(strike_of(web(0))->values[0], 52.0f);
  anchor->set_rel_position(vector3d(6.0f, 0.0f, 0.0f));
  EXPECT_FLOAT_EQ(web(0).anchor.get_anchor_position().x, 6.0f) << "the point is on the entity";

  // A null entity is a valid target here, unlike a null record or check: the line is fastened to
  // the point in world space and not released.
  q().attach_web_to_entity(&web(1), nullptr, 0.0f, 7.0f, 0.0f, false);
  EXPECT_EQ(web(1).anchor.anchor_handle, 0u);
  EXPECT_FLOAT_EQ(web(1).anchor.length, 7.0f);
  EXPECT_FALSE(web(1).swing_active());
  EXPECT_EQ(web(0).state, web_line::idle) << "the other hand was let go first";
}

TEST_F(HeroWebAttach, NullLinesAreIgnoredAndEmptyTargetsLetTheLineGo) {
  const hero_hand_record rec = record_at(vector3d(0.0f, 20.0f, 0.0f), 15.0f);
  const line_info check = hit_at(vector3d(0.0f, 5.0f, 0.0f));
  // This swinging web is the witness: if a null line were noticed only after the break, it would
  // be idle by the checks below.
  q().attach_swing_web(&web(1), &rec);
  q().attach_swing_web(nullptr, &rec);
  q().attach_web_line(nullptr, &check, true);
  q().attach_web_to_entity(nullptr, nullptr, 0.0f, 0.0f, 0.0f, true);
  EXPECT_EQ(web(1).state, web_line::shooting) << "nothing was let go";
  EXPECT_EQ(visible_dangles(q()), 0);
  // The one shot is from the first attach; the call with a null line returned before showing any.
  EXPECT_EQ(shots.sides.size(), 1u);

  // A null record is handled before the step that leaves a swinging web behind, so the line simply
  // goes.
  q().attach_swing_web(&web(1), nullptr);
  EXPECT_EQ(web(1).state, web_line::idle);
  EXPECT_FALSE(web(1).swing_active());
  EXPECT_EQ(visible_dangles(q()), 0) << "a plain release leaves no strand";
}

}  // namespace
