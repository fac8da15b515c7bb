/*
 * Drives the hero's traversal starts one call at a time and checks both the answer and the traces
 * each call leaves: hands, webs, timers, latches and the requested jump kind. Most cases are
 * tables: a row sets the control and the hero's fields, calls one start, then compares. The test
 * hero stands between a start and the searches it makes, so a case can fix a search's answer and
 * count the calls; where no answer is fixed, the real search runs. One hero serves all the rows of
 * a test, so each loop must reset what the previous row changed. The pole search cases add placed
 * poles and a velocity to the same fixture.
 */
#include "hero/interface/moves/hero_traversal_starts.h"

#include <gtest/gtest.h>

#include <memory>
#include <optional>
#include <vector>

#include "core/base/service_table.h"
#include "core/strings/string_hash.h"
#include "entity/model/entity_test_support.h"
#include "hero/cameras/game_axis.h"
#include "hero/interface/hero_records_test_support.h"
#include "hero/player/quellan_dvx_player_interface.h"
#include "hero/player/swing_param_block.h"
#include "hero/player_interface/controls/game_control.h"
#include "hero/player_interface/player_interface_frame.h"
#include "hero/player_interface/player_jump_info.h"
#include "hero/player_interface/webs/web_line.h"
#include "hero/traversal/anchor_test_support.h"
#include "interfaces/physical/physical_interface.h"

namespace {

constexpr int32_t jump = player_command_jump;
constexpr int32_t swing = player_command_swing;
constexpr int32_t zip = player_command_zip;
constexpr int32_t pole_button = player_command_pole_swing_attach;
// A marker put into the loco request before a start. A request still equal to it afterwards shows
// that the start asked for no jump kind.
constexpr int32_t no_request = 42;
// Seconds per frame, used both as the world's clock and as the step of each control sample, so
// miss times and hold times advance together.
constexpr float frame_step = 0.05f;

// The world's answers to the starts: the zip target search, the virtual
// anchor and the pole search answer as a case says (or, unset, as the
// interface itself does); each call is recorded, and so is every web the
// swing lets go.
class starts_hero : public quellan_dvx_player_interface {
 public:
  bool find_zip_target(bool force_up) override {
    // The call is recorded before the answer is chosen, so a search counts whether its answer is
    // fixed or real.
    zip_searches.push_back(force_up);
    return zip_answer ? *zip_answer : quellan_dvx_player_interface::find_zip_target(force_up);
  }
  int32_t attach_virtual_anchor() override {
    ++anchor_calls;
    return anchor_answer ? *anchor_answer : quellan_dvx_player_interface::attach_virtual_anchor();
  }
  void attach_swing_web(web_line* line, const hero_hand_record* record) override {
    // A null record is how a hand lets its web go. The line is noted as the index of the hand it
    // belongs to, or -1 if it is neither of the two, and the call still goes through to the real
    // interface.
    if (record == nullptr) let_go.push_back(line == webs[0] ? 0 : line == webs[1] ? 1 : -1);
    quellan_dvx_player_interface::attach_swing_web(line, record);
  }
  bool find_pole(float scale, bool keep) override {
    pole_searches.push_back({scale, keep});
    return pole_answer ? *pole_answer : quellan_dvx_player_interface::find_pole(scale, keep);
  }
  // Clears the records but keeps the fixed answers, so a table can set an answer once and call
  // this before every row.
  void forget() {
    zip_searches.clear();
    anchor_calls = 0;
    let_go.clear();
    pole_searches.clear();
  }

  // Unset, the real search answers. This differs from false or -1, which fix a miss.
  std::optional<bool> zip_answer;
  std::optional<int32_t> anchor_answer;
  std::optional<bool> pole_answer;
  std::vector<bool> zip_searches;
  int anchor_calls = 0;
  std::vector<int32_t> let_go;
  struct pole_search {
    float scale;
    bool keep;
  };
  std::vector<pole_search> pole_searches;
};

// Global because the event callback is a plain function with nowhere to keep a count. It must be
// set back to 0 before each count that matters.
uint32_t g_swing_misses = 0;
void count_swing_miss(event*, uint32_t, uint32_t) { ++g_swing_misses; }

class HeroTraversalStarts : public hero_test::records_fixture<starts_hero> {
 protected:
  // The base set-up comes first because everything after it works on the hero and owner. Standing
  // is the starting state because crawling or wall sprinting would turn a bounce into a wall
  // bounce.
  void SetUp() override {
    records_fixture::SetUp();
    q().axis_controls[0] = &stick;
    q().state_id = hero_state_standing;
    q().loco_request_id = q().loco_request_id_copy = no_request;
    for (game_control& c : controls) c.reset();
    // A copy of the current services with just the frame time replaced, so the other services keep
    // answering as they did.
    hero_world_services f = hero_world();
    f.clock_frame_time = [] { return frame_step; };
    clock = std::make_unique<scoped_install<hero_world_services>>(hero_world, f);
    // Deliberately not a multiple of the 0.05 frame: two misses give 0.10, and the third would
    // give 0.15 and is held at 0.12, which makes the cap visible.
    q().swing_params->no_anchor_blend_time = 0.12f;
    g_swing_misses = 0;
    owner->add_callback(compute_string_hash("TD_SWING_MISS"), count_swing_miss, 0, false);
  }
  void TearDown() override {
    // The replaced clock goes and the stick is unhooked before the base tears the hero down. The
    // stick is a member of this fixture, so the hero must not keep a pointer to it.
    clock.reset();
    q().axis_controls[0] = nullptr;
    records_fixture::TearDown();
  }
  // A command's state in this update: down, let go now, held for a time,
  // with a count of presses in its tap run, switched off or not.
  void control(int32_t i, bool down, bool released = false, float held = 0.0f, uint16_t taps = 0,
               bool disabled = false) {
    set_command(i, down, false, released, held);
    // The tap count and the switched-off bit are written after the command is set. The other flag
    // bits are left as they are, and the bit is cleared explicitly when not wanted, so a
    // switched-off row does not affect the next one.
    game_control& c = command(i);
    c.tap_count = taps;
    c.flags = static_cast<uint16_t>(disabled ? (c.flags | game_control::flag_disabled)
                                             : (c.flags & ~game_control::flag_disabled));
  }
  // One sample of the real control, as the base frame takes it.
  void sample(int32_t i, bool down) { command(i).apply_sample(frame_step, down ? 1.0f : 0.0f, 0.0f); }

  // Held by pointer so that TearDown can end the installation at a chosen moment, ahead of the
  // base fixture.
  std::unique_ptr<scoped_install<hero_world_services>> clock;
  player_axis_control stick;
};

// ---- zip ----

TEST_F(HeroTraversalStarts, AZipIsTriedOnlyWhenOneOfItsReasonsHolds) {
  // The owner's own handle serves as an override anchor that resolves to an entity; 0x7777 in the
  // rows is one that does not.
  const uint32_t live = owner->handle;
  // A running zip lockout stops even a forced zip. Without it, one reason is enough: force;
  // force_tap with ZIP down; ZIP down with a live override anchor; ZIP up after a surface launch
  // while the reattach delay runs; or a tap. For the tap, a release after 0.2 s with one press
  // counted passes, while 0.3 s fails because the hold must be shorter than the limit.
  const struct {
    const char* name;
    bool force_tap, force;
    bool down, released;
    float held;
    uint16_t taps;
    bool disabled;
    float lockout, reattach;
    uint32_t override_anchor;
    bool surface_launch;
    bool tried;
  } rows[] = {
      {"nothing asked", false, false, false, false, 0, 0, false, 0, 0, 0, false, false},
      {"forced, ZIP up", false, true, false, false, 0, 0, false, 0, 0, 0, false, true},
      {"forced, but the zip lockout runs", false, true, false, false, 0, 0, false, 0.1f, 0, 0, false, false},
      {"a lockout run out below 0 does not hold", false, true, false, false, 0, 0, false, -0.1f, 0, 0, false, true},
      {"force_tap with ZIP held", true, false, true, false, 0.5f, 1, false, 0, 0, 0, false, true},
      {"force_tap with ZIP up", true, false, false, false, 0, 0, false, 0, 0, 0, false, false},
      {"ZIP held without a target", false, false, true, false, 0.5f, 1, false, 0, 0, 0, false, false},
      {"ZIP held with a live override anchor", false, false, true, false, 0.5f, 1, false, 0, 0, live, false, true},
      {"ZIP held with a dead override anchor", false, false, true, false, 0.5f, 1, false, 0, 0, 0x7777, false, false},
      {"a live override anchor with ZIP up", false, false, false, false, 0, 0, false, 0, 0, live, false, false},
      {"launched off a surface, ZIP up, reattach delay running", false, false, false, false, 0, 0, false, 0, 0.2f, 0,
       true, true},
      {"launched, but the reattach delay is over", false, false, false, false, 0, 0, false, 0, 0, 0, true, false},
      {"launched, but ZIP held", false, false, true, false, 0.5f, 1, false, 0, 0.2f, 0, true, false},
      {"the reattach delay alone", false, false, false, false, 0, 0, false, 0, 0.2f, 0, false, false},
      {"a tap: let go now after 0.2 s", false, false, false, true, 0.2f, 1, false, 0, 0, 0, false, true},
      {"let go after 0.3 s is no tap", false, false, false, true, 0.3f, 1, false, 0, 0, 0, false, false},
      {"let go with no press counted", false, false, false, true, 0.2f, 0, false, 0, 0, 0, false, false},
      {"let go while switched off", false, false, false, true, 0.2f, 1, true, 0, 0, 0, false, false},
      {"switched off: force_tap finds ZIP not down", true, false, true, false, 0.5f, 1, true, 0, 0, 0, false, false},
  };
  // The search always succeeds here, so the answer of try_zip shows purely whether a zip was
  // tried.
  q().zip_answer = true;
  for (const auto& r : rows) {
    SCOPED_TRACE(r.name);
    q().forget();
    control(zip, r.down, r.released, r.held, r.taps, r.disabled);
    q().cooldowns.cooldown_2 = r.lockout;
    q().cooldowns.cooldown_1 = r.reattach;
    q().zip_override_anchor = r.override_anchor;
    // Must be set again for every row, because a zip that succeeds clears the surface launch.
    q().surface_launch = r.surface_launch ? 1 : 0;
    EXPECT_EQ(q().try_zip(r.force_tap, r.force), r.tried);
    EXPECT_EQ(q().zip_searches.size(), r.tried ? 1u : 0u);
  }
}

TEST_F(HeroTraversalStarts, AZipLooksStraightUpOnlyWithTheStickAtRest) {
  q().zip_answer = true;
  // The limit itself counts as a deflected stick: 0.099 is below 0.1 and looks up, 0.1 does not.
  // The zip is forced so that the button plays no part.
  const struct {
    float stick;
    bool force_up;
  } rows[] = {{0.0f, true}, {0.099f, true}, {0.1f, false}, {0.8f, false}};
  for (const auto& r : rows) {
    q().forget();
    stick.magnitude = r.stick;
    ASSERT_TRUE(q().try_zip(false, true));
    ASSERT_EQ(q().zip_searches.size(), 1u);
    EXPECT_EQ(q().zip_searches[0], r.force_up) << "stick " << r.stick;
  }
  q().axis_controls[0] = nullptr;  // no stick: at rest
  q().forget();
  ASSERT_TRUE(q().try_zip(false, true));
  EXPECT_TRUE(q().zip_searches.at(0));
}

// Through the real control: pressed, held and let go frame by frame.
TEST_F(HeroTraversalStarts, AQuickTapTriesAZipOnceInTheUpdateOfItsRelease) {
  q().zip_answer = true;
  // The names count the hold from the first down sample, so 3 down frames make 2 x 0.05 = 0.1 s
  // and 8 make 0.35 s. Frames are numbered from 0, so after 3 down frames the release falls on
  // frame 3.
  const struct {
    const char* name;
    int down_frames;
    int tried_on;  // the frame of the one try, -1 for none
  } rows[] = {
      {"down for 0.1 s", 3, 3},
      {"down for 0.25 s", 6, 6},
      {"down for 0.35 s: held too long", 8, -1},
  };
  for (const auto& r : rows) {
    SCOPED_TRACE(r.name);
    // Drops the previous row's hold time and presses, which would otherwise count toward this
    // row's tap.
    command(zip).reset();
    q().forget();
    int tried_on = -1, tries = 0;
    // Runs four frames from the release on, so a tap that was answered again after its own update
    // would show up in the count of tries.
    for (int frame = 0; frame < r.down_frames + 4; ++frame) {
      // The sample comes before the question, because the release is visible just in the update
      // that takes it.
      sample(zip, frame < r.down_frames);
      if (q().try_zip(false, false)) {
        ++tries;
        tried_on = frame;
      }
    }
    EXPECT_EQ(tried_on, r.tried_on);
    EXPECT_EQ(tries, r.tried_on < 0 ? 0 : 1);
  }
}

TEST_F(HeroTraversalStarts, ZipMissesCountTheFrameTimeUpToTheBlendTimeAndAHitClearsThem) {
  q().surface_launch = 1;
  q().zip_answer = false;
  // Each miss adds one frame and is then capped by the blend time: 0.05, 0.10, 0.15 cut to 0.12,
  // and 0.12 again.
  const float expected[] = {0.05f, 0.10f, 0.12f, 0.12f};
  for (float miss : expected) {
    EXPECT_FALSE(q().try_zip(false, true));
    EXPECT_FLOAT_EQ(q().web_value_c, miss);
    EXPECT_EQ(q().surface_launch, 1) << "a miss keeps the surface launch";
  }
  q().zip_answer = true;
  EXPECT_TRUE(q().try_zip(false, true));
  EXPECT_EQ(q().web_value_c, 0.0f);
  EXPECT_EQ(q().surface_launch, 0);
  // A zip not tried leaves the miss time alone.
  q().web_value_c = 0.07f;
  // ZIP is up, nothing forces it, and the hit above has cleared the surface launch, so no reason
  // is left. The search would have succeeded, and a hit would have zeroed the time.
  EXPECT_FALSE(q().try_zip(false, false));
  EXPECT_FLOAT_EQ(q().web_value_c, 0.07f);
}

TEST_F(HeroTraversalStarts, WithoutASwingBlockAZipMissStillCountsAndNothingBreaks) {
  delete q().swing_params;
  // The pointer must be null and not merely freed, since null is what tells the zip start there is
  // no block to read a cap from.
  q().swing_params = nullptr;
  q().zip_answer = false;
  for (int i = 0; i < 4; ++i) EXPECT_FALSE(q().try_zip(false, true));
  // With no block there is no cap: four misses reach 0.2, past the 0.12 that held them before.
  EXPECT_FLOAT_EQ(q().web_value_c, 4 * frame_step);
}

// ---- swing ----

TEST_F(HeroTraversalStarts, ASwingStartsByButtonDelayAndAnchorAndLetsTheOtherHandGo) {
  // The anchor is asked when SWING is down, was let go since the last swing, and the delay has run
  // out. An answer of 2 takes the hand not used last, while 0 or 1 names the hand itself. The web
  // let go is the one opposite the hand chosen: after hand 1, an answer of 0 swings from hand 0
  // and lets web 1 go. A miss changes neither hand nor web.
  const struct {
    const char* name;
    bool down;
    bool released;  // the swing released flag before
    float delay;
    int32_t hand_before;
    std::optional<int32_t> anchor;  // unset: not asked
    bool answer;
    int32_t hand_after;
    int32_t let_go;  // -1: none
  } rows[] = {
      {"SWING up", false, false, 0.3f, 0, std::nullopt, false, 0, -1},
      {"held since the last swing", true, false, 0.0f, 0, std::nullopt, false, 0, -1},
      {"the swing delay runs", true, true, 0.3f, 0, std::nullopt, false, 0, -1},
      {"either hand: the other one than last", true, true, 0.0f, 0, 2, true, 1, 0},
      {"either hand, after hand 1", true, true, 0.0f, 1, 2, true, 0, 1},
      {"the anchor names the hand used last", true, true, 0.0f, 0, 0, true, 0, 1},
      {"the anchor names the alternate hand", true, true, 0.0f, 1, 0, true, 0, 1},
      {"the anchor names hand 1 after hand 1", true, true, 0.0f, 1, 1, true, 1, 0},
      {"no anchor", true, true, 0.0f, 1, -1, false, 1, -1},
  };
  for (const auto& r : rows) {
    SCOPED_TRACE(r.name);
    q().forget();
    g_swing_misses = 0;
    q().no_anchor_this_frame = 0;
    control(swing, r.down);
    q().set_swing_released(r.released);
    q().cooldowns.cooldown_3 = r.delay;
    q().swing_hand = r.hand_before;
    // Rows that should not reach the anchor get a good one anyway, so a gate that failed to hold
    // would start a swing and fail the row.
    q().anchor_answer = r.anchor.value_or(2);
    EXPECT_EQ(q().try_swing(), r.answer);
    EXPECT_EQ(q().anchor_calls, r.anchor ? 1 : 0);
    EXPECT_EQ(q().swing_hand, r.hand_after);
    EXPECT_EQ(q().let_go, r.let_go < 0 ? std::vector<int32_t>{} : std::vector<int32_t>{r.let_go});
    // An unset optional never equals a value, so a row that does not ask the anchor expects no
    // miss either.
    const bool miss = r.anchor == -1;
    EXPECT_EQ(q().no_anchor_this_frame, miss ? 1 : 0);
    EXPECT_EQ(g_swing_misses, miss ? 1u : 0u);
  }
}

TEST_F(HeroTraversalStarts, LettingSwingGoEndsTheSwingDelayAndAllowsTheNextSwing) {
  q().anchor_answer = 2;
  q().cooldowns.cooldown_3 = 0.4f;
  q().set_swing_released(false);
  control(swing, true);
  EXPECT_FALSE(q().try_swing()) << "held through the delay";
  EXPECT_FLOAT_EQ(q().cooldowns.cooldown_3, 0.4f);
  control(swing, false);
  // This call answers false but still has work to do: seeing the button up is what zeroes the
  // delay and sets the released flag. The swing start therefore has to be asked in frames when
  // SWING is up as well.
  EXPECT_FALSE(q().try_swing());
  EXPECT_EQ(q().cooldowns.cooldown_3, 0.0f);
  EXPECT_EQ(q().swing_released(), 1);
  control(swing, true);
  EXPECT_TRUE(q().try_swing());
  EXPECT_EQ(q().anchor_calls, 1);
}

TEST_F(HeroTraversalStarts, EveryFrameASwingFindsNoAnchorRaisesAMiss) {
  q().anchor_answer = -1;
  // Set once, ahead of the loop: a miss does not use up the release, so holding SWING keeps asking
  // for an anchor on each frame.
  q().set_swing_released(true);
  control(swing, true);
  for (int frame = 1; frame <= 3; ++frame) {
    q().no_anchor_this_frame = 0;  // what the frame does
    EXPECT_FALSE(q().try_swing());
    EXPECT_EQ(q().no_anchor_this_frame, 1);
    EXPECT_EQ(g_swing_misses, static_cast<uint32_t>(frame));
  }
}

// The virtual anchor is a point in the air that is always there: it answers
// "either hand" whatever surrounds the hero, so the swing start's miss (and
// its "TD_SWING_MISS") never comes about while the virtual anchor is what
// the swing asks.
TEST_F(HeroTraversalStarts, TheVirtualAnchorNeverMissesSoASwingInEmptyAirStillStarts) {
  // No anchor answer is fixed here, so the interface's own virtual anchor replies.
  q().set_swing_released(true);
  control(swing, true);
  owner->place(vector3d(0, 40, 0));
  for (int frame = 0; frame < 3; ++frame) {
    q().forget();
    EXPECT_TRUE(q().try_swing()) << "frame " << frame;
    EXPECT_EQ(q().anchor_calls, 1);
    // Each start lets exactly one web go, even when the same held press starts a swing again on
    // the next frame.
    EXPECT_EQ(q().let_go.size(), 1u);
  }
  EXPECT_EQ(g_swing_misses, 0u);
  EXPECT_EQ(q().no_anchor_this_frame, 0);
}

// ---- pole swing ----

TEST_F(HeroTraversalStarts, APoleSwingSearchesInsideTheWindowTheButtonOpens) {
  // A working button that is down sets the timer to 0.25, and a timer above 0 allows the search.
  // So the button's own frame already searches: 0 becomes 0.25, then a pole is sought. Force
  // answers true before any of this, with no search and the timer untouched, even though its row
  // has no pole to find.
  const struct {
    const char* name;
    bool force;
    bool down, disabled;
    float timer_before;
    bool found;
    bool answer;
    float timer_after;
    bool searched;
  } rows[] = {
      {"forced", true, false, false, 0.0f, false, true, 0.0f, false},
      {"the button opens the window", false, true, false, 0.0f, true, true, 0.25f, true},
      {"inside the window, no pole", false, false, false, 0.1f, false, false, 0.1f, true},
      {"inside the window, a pole", false, false, false, 0.1f, true, true, 0.1f, true},
      {"the window closed", false, false, false, 0.0f, true, false, 0.0f, false},
      {"the window run out below 0", false, false, false, -0.05f, true, false, -0.05f, false},
      {"a switched-off button opens nothing", false, true, true, 0.0f, true, false, 0.0f, false},
  };
  for (const auto& r : rows) {
    SCOPED_TRACE(r.name);
    q().forget();
    control(pole_button, r.down, false, 0.0f, 0, r.disabled);
    q().pole_timer = r.timer_before;
    q().pole_answer = r.found;
    EXPECT_EQ(q().try_pole_swing(r.force), r.answer);
    EXPECT_FLOAT_EQ(q().pole_timer, r.timer_after);
    ASSERT_EQ(q().pole_searches.size(), r.searched ? 1u : 0u);
    if (r.searched) {
      // The start always searches at the unscaled ranges and keeps the result, so the pole found
      // becomes the hero's pole target.
      EXPECT_EQ(q().pole_searches[0].scale, 1.0f);
      EXPECT_TRUE(q().pole_searches[0].keep);
    }
  }
}

TEST_F(HeroTraversalStarts, PolesAreSoughtFor025SecondsAfterTheButtonWasLastDown) {
  q().pole_answer = true;
  const float dt = 0.1f;
  control(pole_button, true);
  EXPECT_TRUE(q().try_pole_swing(false));
  control(pole_button, false);
  std::vector<bool> answers;
  for (int frame = 0; frame < 4; ++frame) {
    // The countdown runs before the question. From 0.25 the timer goes to 0.15 and 0.05, which
    // still search, and has run out by the third frame.
    q().update_pole_timer(dt);  // the frame's countdown
    answers.push_back(q().try_pole_swing(false));
  }
  EXPECT_EQ(answers, (std::vector<bool>{true, true, false, false}));
}

// The pole search itself over a few placed poles.
class HeroPoleSearch : public HeroTraversalStarts {
 protected:
  // Builds the pole world on top of the traversal fixture, whose hero must exist first. The hero
  // gets a physical interface because the search weighs his velocity, and is entered in a district
  // before he is placed 50 up, just below the poles used here.
  void SetUp() override {
    HeroTraversalStarts::SetUp();
    world = std::make_unique<anchor_test::world>();
    made = std::make_unique<anchor_test::entities>();
    physical = create_physical_interface_on_demand(owner);
    ASSERT_NE(physical, nullptr);
    entity_test::add_entity(&place, owner);
    owner->place(vector3d(0, 50, 0));
  }
  void TearDown() override {
    // Undone in reverse: the hero leaves the district, the made poles go before the world that
    // lists them, and the base fixture comes last.
    entity_test::remove_entity(&place, owner);
    made.reset();
    world.reset();
    HeroTraversalStarts::TearDown();
  }
  // The order of the four values matters, since the search reads them by position. Radius, drop
  // and rise are stretched by the search's scale; the speed is not.
  void search_values(float radius, float drop, float rise, float speed) {
    float* p = q().get_pole_search_params();
    p[0] = radius;
    p[1] = drop;
    p[2] = rise;
    p[3] = speed;
  }

  std::unique_ptr<anchor_test::world> world;
  std::unique_ptr<anchor_test::entities> made;
  physical_interface* physical = nullptr;
  test_district place;
};

TEST_F(HeroPoleSearch, TheScaleStretchesTheRangesButNotTheLeastSpeed) {
  // A pole 1 above the hero and 4 ahead, across his way: 4.12 away.
  line_anchor* pole = made->line_at({-3, 51, 4}, {3, 51, 4});
  world->nodes.push_back({pole});
  // Worked through: the pole is 4.12 away, so a radius of 3 misses it and 3 x 2 = 6 reaches it. It
  // is 1 above, so a rise of 0.5 misses and 0.5 x 2.5 = 1.25 reaches. At a speed of 1.5 with a
  // scale of 2, a scaled least speed would be 2 and refuse the pole, so finding it proves the
  // speed stays at 1.
  const struct {
    const char* name;
    float radius, drop, rise, least_speed;
    float scale;
    float speed;
    bool found;
  } rows[] = {
      {"a radius of 3 falls short", 3, 5, 5, 1, 1.0f, 4.0f, false},
      {"scaled by 2 the radius reaches it", 3, 5, 5, 1, 2.0f, 4.0f, true},
      {"a rise of 0.5 is below it", 10, 5, 0.5f, 1, 1.0f, 4.0f, false},
      {"scaled by 2.5 the rise reaches it", 10, 5, 0.5f, 1, 2.5f, 4.0f, true},
      {"scaled by 2 the least speed stays 1", 3, 5, 5, 1, 2.0f, 1.5f, true},
      {"slower than the least speed", 3, 5, 5, 1, 2.0f, 0.5f, false},
  };
  for (const auto& r : rows) {
    SCOPED_TRACE(r.name);
    search_values(r.radius, r.drop, r.rise, r.least_speed);
    physical->set_velocity(vector3d(0, 0, r.speed));
    // No pole answer is fixed, so this is the real search. It is not kept, which leaves the hero's
    // pole target out of the rows.
    EXPECT_EQ(q().find_pole(r.scale, false), r.found);
  }
}

TEST_F(HeroPoleSearch, AKeptSearchIsThePoleTargetEvenWhenItFindsNothing) {
  line_anchor* pole = made->line_at({-3, 51, 4}, {3, 51, 4});
  world->nodes.push_back({pole});
  search_values(10.0f, 5.0f, 5.0f, 1.0f);
  physical->set_velocity(vector3d(0, 0, 4));

  ASSERT_TRUE(q().find_pole(1.0f, false));
  EXPECT_EQ(q().get_pole_target(), 0u) << "not kept";
  ASSERT_TRUE(q().find_pole(1.0f, true));
  EXPECT_EQ(q().get_pole_target(), pole->handle);
  EXPECT_EQ(q().pole_swing().pole_owner, 0u) << "no clone holds it";

  // Turning the velocity round is enough to lose the same pole, since the search wants the hero
  // moving toward it. Nothing else about the scene changes, so the two misses below differ just in
  // whether they are kept.
  physical->set_velocity(vector3d(0, 0, -4));  // moving away
  EXPECT_FALSE(q().find_pole(1.0f, false));
  EXPECT_EQ(q().get_pole_target(), pole->handle) << "an unkept miss leaves the target";
  EXPECT_FALSE(q().find_pole(1.0f, true));
  // A kept miss writes 0 over the old target, so a pole from an earlier search cannot linger.
  EXPECT_EQ(q().get_pole_target(), 0u);
}

TEST_F(HeroPoleSearch, TheAttachWindowFindsTheRealPoleAndKeepsIt) {
  line_anchor* pole = made->line_at({-3, 51, 4}, {3, 51, 4});
  world->nodes.push_back({pole});
  search_values(10.0f, 5.0f, 5.0f, 1.0f);
  physical->set_velocity(vector3d(0, 0, 4));
  control(pole_button, true);
  // The whole path with nothing fixed: the button opens the window, the real search runs at scale
  // 1, and the pole it finds is kept.
  EXPECT_TRUE(q().try_pole_swing(false));
  EXPECT_EQ(q().get_pole_target(), pole->handle);
}

// ---- bounce jump ----

TEST_F(HeroTraversalStarts, ABounceJumpAnswersByJumpTimerLatchesAndRun) {
  // Force asks the jump timer alone and touches no latch. Otherwise a jump that is up sets the
  // released latch, and a bounce needs the timer running. On press it also needs JUMP down and the
  // released latch set; on release it needs JUMP let go in this update by a control that is not
  // switched off. A fresh press with no timer is taken as a jump press instead and answers false.
  const struct {
    const char* name;
    bool force;
    bool down, let_go, disabled;
    bool taken;
    bool released_before;
    bool on_release;
    bool timer;
    bool answer;
    bool taken_after, released_after;
  } rows[] = {
      {"forced, the jump timer running", true, false, false, false, false, false, false, true, true, false, false},
      {"forced, no jump timer", true, true, false, false, false, true, false, false, false, false, true},
      {"jump up, no timer: the release is noted", false, false, false, false, false, false, false, false, false,
       false, true},
      {"a fresh press, no timer: taken as a jump press", false, true, false, false, false, true, false, false, false,
       true, true},
      {"a fresh press in the timer", false, true, false, false, false, true, false, true, true, false, true},
      {"a fresh press in the timer, not let go before", false, true, false, false, false, false, false, true, false,
       false, false},
      {"held and taken in the timer", false, true, false, false, true, true, false, true, true, true, true},
      {"held and taken, no timer", false, true, false, false, true, true, false, false, false, true, true},
      {"on release: let go now", false, false, true, false, true, false, true, true, true, true, true},
      {"on release: still down", false, true, false, false, true, true, true, true, false, true, true},
      {"on release: let go while switched off", false, false, true, true, true, false, true, true, false, true,
       true},
      {"jump up in the timer, on press", false, false, false, false, true, false, false, true, false, true, true},
  };
  // A run of 0.5 and a speed of 15 lie in the run bounce band, from 10 up to 20, so any unforced
  // bounce in the rows asks for that one kind.
  q().run_speed_pct = 0.5f;
  q().average_velocity = vector3d(0, 0, 15);
  q().jump_min_charge_time = 0.1f;
  q().jump_max_charge_time = 0.5f;
  for (const auto& r : rows) {
    SCOPED_TRACE(r.name);
    control(jump, r.down, r.let_go, 0.0f, 0, r.disabled);
    q().jump_press_taken_a = q().jump_press_taken_b = r.taken ? 1 : 0;
    q().jump_released = r.released_before ? 1 : 0;
    q().bounce_on_release = r.on_release ? 1 : 0;
    q().jump_timer = r.timer ? 0.5f : 0.0f;
    q().jump_charge = 0.4f;
    q().loco_request_id = q().loco_request_id_copy = no_request;
    EXPECT_EQ(q().try_bounce_jump(r.force), r.answer);
    EXPECT_EQ(q().jump_press_taken_a != 0, r.taken_after);
    EXPECT_EQ(q().jump_released != 0, r.released_after);
    // A forced bounce answers true but leaves the request alone, so choosing the jump kind is up
    // to its caller.
    EXPECT_EQ(q().loco_request_id_copy, r.answer && !r.force ? jump_kind_run_bounce : no_request);
    // Just the row where the press is newly taken resets the charge: 0.4 drops to the least charge
    // time, 0.1. A press that was already taken keeps its charge.
    const bool charge_reset = r.taken_after && !r.taken;
    EXPECT_FLOAT_EQ(q().jump_charge, charge_reset ? 0.1f : 0.4f) << "a fresh jump press starts from no charge";
  }
}

TEST_F(HeroTraversalStarts, TheBounceKindComesFromTheStateAndTheHorizontalSpeed) {
  // On a wall the state alone decides. Elsewhere the run must be above 0.3, with 0.3 itself
  // refused, and then the horizontal speed picks the kind, the limits included: (6, 8) gives 10
  // and a run bounce, (12, 16) gives 20 and a sprint bounce. Falling at 40 while moving (3, 4)
  // counts as 5, which still bounces but requests no kind.
  const struct {
    const char* name;
    int32_t state;
    float run;
    vector3d velocity;
    bool answer;
    int32_t request;
  } rows[] = {
      {"crawling: a wall bounce at any run", hero_state_crawl, 0.0f, {0, 0, 0}, true, jump_kind_wall_bounce},
      {"wall sprinting: a wall bounce", hero_state_wall_sprint, 0.0f, {0, 0, 30}, true, jump_kind_wall_bounce},
      {"a run of 0.3 is too slow", hero_state_standing, 0.3f, {0, 0, 30}, false, no_request},
      {"at 9.9 a bounce of no kind", hero_state_standing, 0.31f, {0, 0, 9.9f}, true, no_request},
      {"at 10 a run bounce", hero_state_standing, 0.5f, {6, 0, 8}, true, jump_kind_run_bounce},
      {"at 19.9 a run bounce", hero_state_standing, 0.5f, {0, 0, -19.9f}, true, jump_kind_run_bounce},
      {"at 20 a sprint bounce", hero_state_standing, 0.5f, {12, 0, 16}, true, jump_kind_sprint_bounce},
      {"falling fast counts for nothing", hero_state_standing, 0.5f, {3, -40, 4}, true, no_request},
  };
  control(jump, true);
  for (const auto& r : rows) {
    SCOPED_TRACE(r.name);
    q().jump_timer = 0.5f;
    // With JUMP down, both latches set and the timer running, each row passes the press checks, so
    // state, run and speed decide the rest.
    q().jump_released = 1;
    q().jump_press_taken_a = 1;
    q().state_id = r.state;
    q().run_speed_pct = r.run;
    q().average_velocity = r.velocity;
    q().loco_request_id = q().loco_request_id_copy = no_request;
    EXPECT_EQ(q().try_bounce_jump(false), r.answer);
    EXPECT_EQ(q().loco_request_id_copy, r.request);
  }
}

// ---- the states' rows ----

// The rows the ground and flight states ask are these operations, with the
// arguments in the same order.
TEST_F(HeroTraversalStarts, TheStatesRowsAreTheStarts) {
  q().zip_answer = true;
  control(zip, true, false, 0.5f, 1);
  EXPECT_TRUE(q().try_zip(true, false)) << "force_tap first: ZIP is held";
  EXPECT_FALSE(q().try_zip(false, false));
  // Up without a release in this update, so the next zip cannot pass as a tap and must come from
  // force.
  control(zip, false);
  EXPECT_TRUE(q().try_zip(false, true)) << "force second";
  // The two zips that started searched; the one refused in between never got that far.
  EXPECT_EQ(q().zip_searches.size(), 2u);

  q().anchor_answer = 2;
  q().set_swing_released(true);
  control(swing, true);
  EXPECT_TRUE(q().try_swing());

  q().pole_answer = true;
  EXPECT_FALSE(q().try_pole_swing(false)) << "no window open";
  EXPECT_TRUE(q().try_pole_swing(true));

  q().jump_timer = 0.5f;
  EXPECT_TRUE(q().try_bounce_jump(true));
  q().jump_timer = 0.0f;
  EXPECT_FALSE(q().try_bounce_jump(true));

  // The surface launch a wall grind sets is what lets ZIP up start a zip.
  q().forget();
  // The reattach delay by itself is no reason to zip. It needs the surface launch set two lines
  // on, and ZIP is still up from above, as that reason requires.
  q().cooldowns.cooldown_1 = 0.2f;
  EXPECT_FALSE(q().try_zip(false, false));
  q().set_surface_launch(true);
  EXPECT_TRUE(q().try_zip(false, false));
  EXPECT_EQ(q().zip_searches.size(), 1u);
  EXPECT_FALSE(q().is_surface_launch()) << "the zip took it";
}

}  // namespace
