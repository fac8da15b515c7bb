// The course, third leg: on recorded pad input the hero jumps from the
// street, shoots a web in the air and swings, lets go and shoots again with
// the other hand, lets go of that web toward the block's west face and
// attaches to it, and crawls on it, all through his state machine on the
// kit's reference graph with the world's physics carrying him between.

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <memory>
#include <string>
#include <vector>

#include "ai/framework/actor_core/ai_core.h"
#include "ai/names/state_exit_code.h"
#include "anim/ik/crawl/crawl_ik_lock.h"
#include "anim/ik/crawl/crawl_world_test_support.h"
#include "anim/ik/crawl/surface_field.h"
#include "core/base/service_table.h"
#include "entity/actor/actor_services.h"
#include "entity/events/event_callback.h"
#include "entity/frame/moved_entity_list.h"
#include "entity/model/entity_test_support.h"
#include "fixtures/hero_kit/scenes/hero_arena.h"
#include "hero/interface/hero_globals.h"
#include "hero/player/quellan_dvx_player_interface.h"
#include "hero/player_interface/player_interface_frame.h"
#include "hero/player_interface/webs/web_line.h"
#include "hero/states/ground/hero_ground_course_test_support.h"
#include "hero/states/ground/hero_ground_test_support.h"
#include "hero/states/hero_state_support.h"
#include "hero/traversal/anchor_queries.h"
#include "interfaces/combo_interface.h"
#include "interfaces/damage/damage_interface.h"
#include "interfaces/physical/physical_interface.h"
#include "interfaces/physical/physical_interface_frame.h"
#include "interfaces/player/player_interface.h"
#include "interfaces/standing_interface.h"

namespace {

using hero_ground_test::course_driver;
using hero_ground_test::ground_rig;
using namespace hero_ground_course;
namespace l = hero_arena_layout;

// The leg's nodes. The wall sprint is among them although the leg never
// takes it: a flight whose graph routes no wall sprint asks its start check
// with no button, and that check would then take every wall he flies at
// before the crawl attach is asked.
const std::vector<std::string> third_leg_nodes = {"standing", "jump_launch",      "jump_fly",   "falling", "swing_launch",
                                                  "swing",    "crawl",            "crawl_transition", "wall_sprint"};

// The street runs north-south west of the block; the hero starts on it,
// facing the block's west face (x = 10) across it.
const vector3d street_start(-20.0f, 1.0f, 16.0f);
const vector3d toward_block(1.0f, 0.0f, 0.0f);
constexpr float west_face_x = 10.0f;

// A row of anchors high over the street, across it toward the block and
// on either side of the hero's path, offered as the static geometry of the
// street's roof lines would offer them (the static collision kinds offer
// none of their own yet).
const vector3d street_anchors[] = {{-16.0f, 15.0f, 18.0f}, {-2.0f, 15.0f, 14.0f}};

void offer_street_anchors(const anchor_geometry_query& q, void (*emit)(void*, const vector3d&, const vector3d&),
                          void* context) {
  for (const vector3d& a : street_anchors)
    if (a.x >= q.box_min.x && a.x <= q.box_max.x && a.y >= q.box_min.y && a.y <= q.box_max.y && a.z >= q.box_min.z &&
        a.z <= q.box_max.z)
      emit(context, a, vector3d(0.0f, -1.0f, 0.0f));
}

struct frame_note {
  int32_t id = 0;
  uint32_t code = 0;
  vector3d at, up, facing;
  int32_t hand = -1;
  bool line[2] = {false, false};
  uint32_t standing = 0;
  vector3d anchor;
  float web_length = 0.0f;
  float run_speed = 0.0f;
};

struct leg_run {
  std::vector<frame_note> frames;
  uint64_t digest = 0;
  bool gravity = true;  // at the end
};

class SwingCourse : public entity_test::world_fixture {
 protected:
  void SetUp() override {
    world_fixture::SetUp();
    hero_ground_test::bind_rig_classes();
    reset_hero_globals();
    hero_world_services w = hero_world();
    w.geometry_points = offer_street_anchors;
    anchors = std::make_unique<scoped_install<hero_world_services>>(hero_world, w);
  }
  void TearDown() override {
    anchors.reset();
    {
      // The crawl's distance samples are of this leg's world: the next leg
      // starts without them.
      crawl_ik_lock_guard lock;
      surface_distance_cache_trim(true);
    }
    reset_hero_globals();
    resource_handler_table_reset();
    world_fixture::TearDown();
  }

  std::unique_ptr<ground_rig> make_rig() {
    hero_arena_options arena;
    arena.enemy = arena.prop = arena.vehicle = false;
    arena.enemy = fight;
    arena.overhang = true;
    arena.west_shelf = west_shelf;
    std::vector<std::string> nodes = third_leg_nodes;
    if (fight) nodes.push_back("combat");
    auto rig = std::make_unique<ground_rig>(nodes, test_hero_options{}, hero_als_states(), arena);
    if (rig->ok()) {
      // The hero's logic system is held as the world holds it, so each
      // state's motion compensator moves him: the clips' root motion in
      // every state, the crawl IK's walk over the surface while crawling,
      // and the corner turn's carry onto the next surface.
      rig->als.reset();
      rig->hero->entity->ensure_extension()->als = &holder;
      hero_als_rig_options o;
      o.owner = rig->hero->entity;
      o.mocomp_class_hash = compute_string_hash("als::use_anim_only");
      if (fight) o.states = hero_als_combat_states();
      // The corner turn sets him clear of the surface he leaves, so that
      // under the shelf the crawl goes on along the ceiling instead of
      // finding the wall he came from as near as the ceiling.
      hero_als_set_value(o.states, "Crawl_Transition", {"vert_wall_offset", 0.5f, false});
      for (hero_als_state& st : o.states) {
        if (st.state == "Crawling") st.mocomp_class_hash = compute_string_hash("als::ikcrawl_mocomp");
        if (st.state == "Crawl_Transition") st.mocomp_class_hash = compute_string_hash("als::crawl_transition");
        // A fall turns him upright, whatever surface he dropped from.
        if (st.state == "Falling") st.mocomp_class_hash = compute_string_hash("als::simple_orientation");
      }
      rig->als = std::make_unique<hero_als_rig>(o);
      rig->als->bind(*rig->hero->als);
      rig->als->frame();
    }
    if (rig->ok()) {
      // The world's hero, as the world marks the one it spawns.
      rig->hero->entity->set_hero(true);
      rig->place(street_start, toward_block);
    }
    return rig;
  }
  // One world frame: the driver's steps (input, the interface, the logic
  // and the AI through the machine, its standing pace), then the world's
  // own steps as the game's frame runs them: the physical and standing
  // frames and the moved-entity pass (which the web shots measure from).
  // The driver runs only the interface's base frame; the leg adds the
  // hero frame's run speed step after it, as the hero's own frame does,
  // since the crawl turns corners only while the run speed fraction says he
  // is moving. The rest of the hero's own frame is left out: with it the
  // second swing drifts off the street line and the flight misses the wall.
  // The driver's own physics pace is not used: its stand-in that lets a
  // standing hero go off a high edge would take the floor from under a hero
  // crawling on a wall.
  struct street_world {
    explicit street_world(ground_rig& r) : rig(r), driver(r) { entity_test::add_entity(&place, rig.hero->entity); }
    ~street_world() { entity_test::remove_entity(&place, rig.hero->entity); }
    uint32_t frame(const input_frame& f) {
      quellan_dvx_player_interface& pi = *rig.hero->player;
      input_replay_feed_player(pi, f);
      player_interface_frame_advance(pi, f.dt);
      pi.update_run_speed(f.dt);
      if (pi.state_id == hero_state_standing || pi.state_id == hero_state_none) {
        rig.standing_on_floor(true);
        // A fight that ended high over the street leaves him standing in
        // the air: with no floor within reach he does not stand.
        driver.let_go_off_an_edge();
      }
      rig.als->frame(f.dt);
      uint32_t code = NO_EXIT;
      state_machine& m = *rig.machine;
      enhanced_state* s = m.get_current_state();
      if (m.get_state() == state_machine::state_running && s != nullptr) {
        code = clamp_exit_code(s->frame_advance(f.dt));
        if (code != NO_EXIT) m.handle_exit(f.dt, code);
      } else {
        m.tick(f.dt);
      }
      driver.move(f.dt);
      physical_interface_frame_update(f.dt);
      standing_interface_frame_update(f.dt);
      moved_entity_list_process();
      return code;
    }
    ground_rig& rig;
    course_driver driver;
    test_district place;
  };

  static void note(leg_run& run, ground_rig& rig, uint32_t code, replay_digest& digest) {
    quellan_dvx_player_interface* pi = rig.hero->player;
    frame_note n;
    n.id = state_id(rig);
    n.code = code;
    n.at = where(rig);
    n.up = hero_state::row(rig.hero->entity, 1);
    n.facing = hero_state::row(rig.hero->entity, 2);
    n.hand = pi->swing_hand;
    for (int h = 0; h < 2; ++h) n.line[h] = pi->get_web(h)->swing_active();
    n.standing = rig.hero->standing->flags;
    n.anchor = pi->hand_records[n.hand == 1 ? 1 : 0].anchor_point;
    n.web_length = pi->hand_records[n.hand == 1 ? 1 : 0].web_length;
    n.run_speed = pi->get_run_speed_pct();
    run.frames.push_back(n);
    digest.add(*pi);
  }

  input_replay record(leg_run& run) {
    input_replay out;
    auto rig = make_rig();
    EXPECT_TRUE(rig->ok());
    if (!rig->ok()) return out;
    street_world world(*rig);
    replay_digest digest;
    auto play = [&](const input_frame& f) {
      out.frames.push_back(f);
      note(run, *rig, world.frame(f), digest);
    };
    auto id = [&] { return state_id(*rig); };
    for (int i = 0; i < 10; ++i) play(rest());
    // The jump.
    input_frame press = rest();
    press.hold(button_x);
    play(press);
    play(rest());
    for (int i = 0; i < 10 && id() != hero_state_jump; ++i) play(rest());
    for (int i = 0; i < 8; ++i) play(rest());
    // The first web, held until the swing has carried him past its anchor
    // and rising.
    auto web = [&](float let_go_past) {
      for (int i = 0; i < 90 && !(id() == hero_state_swing && where(*rig).x > let_go_past); ++i) {
        input_frame f = toward(toward_block);
        f.hold(button_r2);
        play(f);
      }
    };
    web(street_anchors[0].x + 3.0f);
    // Off the web into a jump: the button rests until the flight has begun.
    for (int i = 0; i < 20 && !(id() == hero_state_jump && run.frames.back().code == EXIT_WITH_SUCCESS); ++i)
      play(toward(toward_block));
    play(toward(toward_block));
    web(street_anchors[1].x + 3.0f);
    for (int i = 0; i < 20 && !(id() == hero_state_jump && run.frames.back().code == EXIT_WITH_SUCCESS); ++i)
      play(toward(toward_block));
    play(toward(toward_block));
    for (int i = 0; i < 60 && id() != hero_state_crawl; ++i) {
      input_frame f = toward(toward_block);
      f.hold(button_r1);
      play(f);
    }
    for (int i = 0; i < 20; ++i) play(rest());
    if (west_shelf || climb_over) {
      // Up the face with the stick pushed until the corner turns him: under
      // the shelf the turn hands him back to the crawl; over the top edge
      // it ends when he leaves the crawl.
      bool turned = false;
      const int most = climb_over ? 2000 : 400;
      for (int i = 0; i < most; ++i) {
        play(toward(toward_block));
        turned = turned || run.frames.back().code == EXIT_WITH_TRANSITION;
        if (turned && (climb_over ? id() != hero_state_crawl : run.frames.back().code == EXIT_WITH_SUCCESS)) break;
      }
      for (int i = 0; i < crawl_on_frames; ++i) play(toward(toward_block));
    }
    if (drop) {
      // Off the ceiling: a jump, then the stick at rest until he has
      // landed on the street and stands.
      input_frame jump = rest();
      jump.hold(button_x);
      play(jump);
      bool landed = false;
      for (int i = 0; i < 300; ++i) {
        play(rest());
        landed = landed || run.frames.back().code == EXIT_WITH_LAND;
        if (landed && id() == hero_state_standing) break;
      }
      for (int i = 0; i < 10; ++i) play(rest());
    }
    run.digest = digest.value();
    return out;
  }

  leg_run replay(const input_replay& input) {
    leg_run run;
    auto rig = make_rig();
    EXPECT_TRUE(rig->ok());
    if (!rig->ok()) return run;
    street_world world(*rig);
    replay_digest digest;
    for (const input_frame& f : input.frames) note(run, *rig, world.frame(f), digest);
    run.digest = digest.value();
    run.gravity = (rig->hero->physical->flags & physical_interface::flag_gravity) != 0;
    return run;
  }

  std::unique_ptr<scoped_install<hero_world_services>> anchors;
  // The arena's shelf on the west face, and the recording going on up the
  // face to it.
  bool west_shelf = false;
  // Frames of crawling on past the turn, the stick still pushed.
  int crawl_on_frames = 0;
  // The recording going on up the whole face, without the shelf, to the
  // block's top edge.
  bool climb_over = false;
  // The recording going on with a jump off the ceiling and the fall to the
  // street.
  bool drop = false;
  bool fight = false;
  als_holder holder{};
};

std::vector<int32_t> ids_of(const leg_run& run) {
  std::vector<int32_t> out;
  for (const frame_note& n : run.frames) out.push_back(n.id);
  return out;
}
std::vector<int32_t> deduplicated(const std::vector<int32_t>& ids) {
  std::vector<int32_t> out;
  for (int32_t id : ids)
    if (out.empty() || out.back() != id) out.push_back(id);
  return out;
}
// The frames whose exit code was `code`, in order.
std::vector<size_t> frames_with(const leg_run& run, uint32_t code) {
  std::vector<size_t> out;
  for (size_t i = 0; i < run.frames.size(); ++i)
    if (run.frames[i].code == code) out.push_back(i);
  return out;
}

TEST_F(SwingCourse, ThirdLegJumpSwingSwitchHandsLetGoOntoTheWallAndCrawl) {
  leg_run recorded;
  const input_replay made = record(recorded);
  ASSERT_FALSE(made.frames.empty());
  // Written out and read back as a recording is kept.
  input_replay input;
  ASSERT_TRUE(input_replay::parse(made.text(), input));
  ASSERT_EQ(input.frames, made.frames);
  const leg_run a = replay(input);
  ASSERT_EQ(a.frames.size(), input.frames.size());
  const size_t n = a.frames.size();

  // Standing, the jump, a swing, a jump off it, a second swing, a jump off
  // that, and the crawl he ends the recording in.
  EXPECT_EQ(deduplicated(ids_of(a)),
            (std::vector<int32_t>{hero_state_standing, hero_state_jump, hero_state_swing, hero_state_jump,
                                  hero_state_swing, hero_state_jump, hero_state_crawl}));

  // Each swing starts from a flight on the swing button, and each ends by
  // the jump its let-go asks for.
  const std::vector<size_t> swings = frames_with(a, EXIT_WITH_SWING);
  ASSERT_EQ(swings.size(), 2u);
  std::vector<size_t> let_go;
  for (size_t i : frames_with(a, EXIT_WITH_JUMP))
    if (i > 0 && a.frames[i - 1].id == hero_state_swing) let_go.push_back(i);
  ASSERT_EQ(let_go.size(), 2u);
  for (size_t k = 0; k < 2; ++k) {
    SCOPED_TRACE(testing::Message() << "swing " << k);
    EXPECT_EQ(a.frames[swings[k] - 1].id, hero_state_jump) << "from the air";
    EXPECT_TRUE(input.frames[swings[k]].held(button_r2));
    EXPECT_LT(swings[k], let_go[k]);
    EXPECT_FALSE(input.frames[let_go[k]].held(button_r2)) << "let go";
    EXPECT_TRUE(input.frames[let_go[k] - 1].held(button_r2));
  }
  ASSERT_LT(let_go[0], swings[1]);

  // The hand switch: the first web, to the anchor on one side of his path
  // (z = 18), on line 1; the next, to the anchor on the other side
  // (z = 14), on line 0; each swing on its one line.
  struct expected_swing {
    int32_t hand;
    const vector3d& anchor;
  };
  const expected_swing expected[] = {{1, street_anchors[0]}, {0, street_anchors[1]}};
  for (size_t k = 0; k < 2; ++k) {
    SCOPED_TRACE(testing::Message() << "swing " << k);
    size_t attached = 0;
    for (size_t i = swings[k]; i < let_go[k]; ++i) {
      const frame_note& f = a.frames[i];
      EXPECT_EQ(f.hand, expected[k].hand) << "frame " << i;
      EXPECT_FALSE(f.line[1 - expected[k].hand]) << "frame " << i;
      if (!f.line[expected[k].hand]) continue;
      ++attached;
      // On the web: hanging from its anchor within the web's length, clear
      // of the street below, and carried along the street toward the block.
      EXPECT_LT(flat_distance(f.anchor, expected[k].anchor), 1e-3f) << "frame " << i;
      EXPECT_NEAR(f.anchor.y, expected[k].anchor.y, 1e-3f);
      const float d = vector3d_sub(f.at, f.anchor).length();
      EXPECT_LE(d, f.web_length + 1e-3f) << "frame " << i;
      EXPECT_GE(d, f.web_length - 1.5f) << "frame " << i;
      EXPECT_GT(f.at.y, l::floor_top + 1.5f) << "frame " << i;
      EXPECT_GT(f.at.x, a.frames[i - 1].at.x) << "frame " << i;
      EXPECT_NEAR(f.at.z, street_start.z, 0.5f) << "frame " << i;
    }
    EXPECT_GT(attached, 5u) << "a swing on the line, not only its launch";
    // Let go past the anchor, rising.
    EXPECT_GT(a.frames[let_go[k]].at.x, expected[k].anchor.x);
    EXPECT_GT(a.frames[let_go[k]].at.y, a.frames[let_go[k] - 2].at.y);
    EXPECT_FALSE(a.frames[let_go[k]].line[0] || a.frames[let_go[k]].line[1]) << "both lines in";
  }
  EXPECT_NE(a.frames[swings[0]].hand, a.frames[swings[1]].hand);

  // Onto the wall: the flight off the second web meets the block's west
  // face with the crawl button down and clings to it, one floor offset off
  // the face, his up axis its normal, gravity off, and stays while the
  // recording rests.
  const std::vector<size_t> crawls = frames_with(a, EXIT_WITH_CRAWL);
  ASSERT_EQ(crawls.size(), 1u);
  const size_t crawl = crawls[0];
  EXPECT_GT(crawl, let_go[1]);
  EXPECT_EQ(a.frames[crawl - 1].id, hero_state_jump);
  EXPECT_TRUE(input.frames[crawl].held(button_r1));
  for (size_t i = crawl; i < n; ++i) {
    SCOPED_TRACE(i);
    const frame_note& f = a.frames[i];
    EXPECT_EQ(f.id, hero_state_crawl);
    EXPECT_NEAR(f.at.x, west_face_x - 1.0f, 1e-3f);
    EXPECT_NEAR(f.up.x, -1.0f, 1e-4f);
    EXPECT_NEAR(f.at.z, street_start.z, 0.5f);
    EXPECT_GT(f.at.y, 2.0f);
    EXPECT_LT(f.at.y, l::block_max.y);
    EXPECT_NE(f.standing & standing_interface::flag_standing, 0u) << "held on the face";
    // The run speed fraction the crawl reads follows the stick: full on
    // the frame the pushed stick attaches him, none while it rests.
    EXPECT_FLOAT_EQ(f.run_speed, i == crawl ? 1.0f : 0.0f);
  }
  EXPECT_GE(n - crawl, 20u);
  EXPECT_FALSE(a.gravity);

  // Two replays agree frame for frame, and with the run recorded.
  const leg_run b = replay(input);
  EXPECT_EQ(a.digest, b.digest);
  EXPECT_EQ(a.digest, recorded.digest);
  EXPECT_EQ(ids_of(a), ids_of(recorded));
}

// The leg's digest is the recording's own: the same frames give it again,
// and one frame of the stick changed (the push toward the block left out
// once the first web holds him, which the swing's steering reads) gives
// another.
TEST_F(SwingCourse, TheLegsDigestRepeatsAndAChangedStickFrameChangesIt) {
  leg_run recorded;
  const input_replay input = record(recorded);
  const std::vector<size_t> swings = frames_with(recorded, EXIT_WITH_SWING);
  ASSERT_FALSE(swings.empty());
  EXPECT_EQ(replay(input).digest, recorded.digest);
  EXPECT_EQ(replay(input).digest, recorded.digest);
  input_replay changed = input;
  size_t on_web = swings[0];
  while (on_web < recorded.frames.size() && !recorded.frames[on_web].line[1]) ++on_web;
  ASSERT_LT(on_web + 3, recorded.frames.size());
  input_frame& f = changed.frames[on_web + 3];
  ASSERT_NE(f.axes[1], 0.0f);
  f.axes[0] = f.axes[1] = 0.0f;
  EXPECT_NE(replay(changed).digest, recorded.digest);
}



// The leg's arena: the overhang is a ceiling at its height over the street
// beside the block's south face, the face runs on below it, and with the
// option off neither line meets it.
TEST_F(SwingCourse, TheOverhangRoofsTheStreetBesideTheSouthFace) {
  for (const bool on : {true, false}) {
    SCOPED_TRACE(on);
    hero_arena_options o;
    o.enemy = o.prop = o.vehicle = false;
    o.overhang = on;
    auto arena = make_hero_arena(o);
    ASSERT_TRUE(arena->ok());
    const float mid_x = (l::overhang_min.x + l::overhang_max.x) * 0.5f;
    const float under_z = (l::overhang_min.z + l::overhang_max.z) * 0.5f;
    vector3d point, normal;
    // Straight up from the street under it.
    const bool roofed = arena->line_check({mid_x, 2.0f, under_z}, {mid_x, 25.0f, under_z}, point, normal);
    EXPECT_EQ(roofed, on);
    if (roofed) {
      EXPECT_NEAR(point.y, l::overhang_height, 1e-3f);
      EXPECT_NEAR(normal.y, -1.0f, 1e-4f);
    }
    // Toward the south face just below it: the face, at z = 10.
    ASSERT_TRUE(arena->line_check({mid_x, l::overhang_height - 0.5f, 0.0f}, {mid_x, l::overhang_height - 0.5f, 20.0f},
                                  point, normal));
    EXPECT_NEAR(point.z, l::block_min.z, 1e-3f);
    EXPECT_NEAR(normal.z, -1.0f, 1e-4f);
    // Just outside the block's south-west edge nothing stands out: the edge
    // stays a plain outer corner.
    EXPECT_FALSE(arena->line_check({l::block_min.x - 0.5f, 30.0f, l::block_min.z - 0.5f},
                                   {l::block_min.x - 0.5f, 2.0f, l::block_min.z - 0.5f}, point, normal));
  }
}

// The leg to its end: with the stick pushed the crawl carries him up the
// block's west face to the shelf standing out of it, the corner under the
// shelf turns him (the crawl's inner corner test, asked whenever he moves),
// the crawl takes him back on its underside and carries him along it away
// from the wall, and a jump drops him off the ceiling: the crawl's jump
// finds no wall to follow and falls, the fall turns him upright, and he
// lands on the street below and stands. The crawl IK's surface queries see
// the two faces as planes (the world's collision link for them is the
// game's own, out of the hero's reach); the corner tests and the rest of the
// leg see the arena itself.
TEST_F(SwingCourse, ThirdLegCrawlsUnderTheShelfAlongItsUndersideAndDropsToTheStreet) {
  crawl_ik_test::plane_world faces;
  faces.add(vector3d(-1.0f, 0.0f, 0.0f), vector3d(west_face_x, 0.0f, 0.0f));
  faces.add(vector3d(0.0f, -1.0f, 0.0f), vector3d(0.0f, l::west_shelf_height, 0.0f));
  west_shelf = true;
  crawl_on_frames = 50;
  drop = true;
  leg_run recorded;
  const input_replay made = record(recorded);
  ASSERT_FALSE(made.frames.empty());
  input_replay input;
  ASSERT_TRUE(input_replay::parse(made.text(), input));
  const leg_run a = replay(input);
  ASSERT_EQ(a.frames.size(), input.frames.size());
  const size_t n = a.frames.size();

  // Standing, the two swings and their jumps, the crawl (the corner turn
  // reports the crawl's id), the jump off the ceiling, the fall, and
  // standing on the street.
  EXPECT_EQ(deduplicated(ids_of(a)),
            (std::vector<int32_t>{hero_state_standing, hero_state_jump, hero_state_swing, hero_state_jump,
                                  hero_state_swing, hero_state_jump, hero_state_crawl, hero_state_jump,
                                  hero_state_falling, hero_state_standing}));
  const std::vector<size_t> crawls = frames_with(a, EXIT_WITH_CRAWL);
  ASSERT_EQ(crawls.size(), 1u);
  const std::vector<size_t> turns = frames_with(a, EXIT_WITH_TRANSITION);
  ASSERT_EQ(turns.size(), 1u) << "one corner";
  const size_t turn = turns[0];
  ASSERT_GT(turn, crawls[0]);
  auto first_after = [&](size_t from, uint32_t code) {
    for (size_t i = from + 1; i < n; ++i)
      if (a.frames[i].code == code) return i;
    return n;
  };
  const size_t handed = first_after(turn, EXIT_WITH_SUCCESS);
  ASSERT_LT(handed, n) << "the turn hands him back to the crawl";
  EXPECT_EQ(a.frames[handed].id, hero_state_crawl);
  EXPECT_LT(handed - turn, 40u) << "the turn's half second and a little";

  // Up the face: while the stick is pushed, each frame higher, held on the
  // face its lift off it, and the turn asked below the shelf.
  size_t pushed = 0;
  for (size_t i = crawls[0] + 1; i < turn; ++i) {
    if (!input.frames[i].held(button_r1) && input.frames[i].axes[1] == 0.0f) continue;
    ++pushed;
    SCOPED_TRACE(i);
    EXPECT_GT(a.frames[i].at.y, a.frames[i - 1].at.y);
    EXPECT_NEAR(a.frames[i].at.x, west_face_x - 0.4f, 1e-3f);
    EXPECT_NEAR(a.frames[i].up.x, -1.0f, 1e-4f);
    EXPECT_FLOAT_EQ(a.frames[i].run_speed, 1.0f);
  }
  EXPECT_GT(pushed, 30u);
  EXPECT_LT(a.frames[turn].at.y, l::west_shelf_height);
  EXPECT_GT(a.frames[turn].at.y, l::west_shelf_height - 2.5f);

  // Handed back under the shelf: his up its normal, its lift below it, set
  // clear of the wall by the turn, over the street line.
  const frame_note& under = a.frames[handed];
  EXPECT_NEAR(under.up.y, -1.0f, 1e-4f);
  EXPECT_NEAR(under.at.y, l::west_shelf_height - 0.4f, 1e-3f);
  EXPECT_NEAR(under.at.x, west_face_x - 0.9f, 1e-3f);
  EXPECT_NEAR(under.at.z, street_start.z, 0.5f);

  // Along the ceiling with the stick pushed: every frame on its underside,
  // upside down, a little farther from the wall, still under the shelf.
  const size_t jumped = first_after(handed, EXIT_WITH_JUMP);
  ASSERT_LT(jumped, n);
  // The press (held one frame) is answered by the crawl's jump query.
  EXPECT_TRUE(input.frames[jumped].held(button_x) || input.frames[jumped - 1].held(button_x));
  EXPECT_GT(jumped - handed, 40u);
  for (size_t i = handed + 1; i < jumped; ++i) {
    SCOPED_TRACE(i);
    const frame_note& f = a.frames[i];
    EXPECT_EQ(f.id, hero_state_crawl);
    EXPECT_NEAR(f.up.y, -1.0f, 1e-4f);
    EXPECT_NEAR(f.at.y, l::west_shelf_height - 0.4f, 1e-3f);
    if (f.run_speed > 0.0f) {
      EXPECT_LT(f.at.x, a.frames[i - 1].at.x);
    }
    EXPECT_GT(f.at.x, l::west_shelf_min.x);
    EXPECT_NEAR(f.at.z, street_start.z, 0.5f);
  }
  EXPECT_LT(a.frames[jumped - 1].at.x, under.at.x - 0.5f) << "he crawled along it";

  // The drop: the jump leaves the ceiling, finds no wall to follow and
  // falls; the fall is upright and straight down to the street, where he
  // lands below the point he dropped from and stands.
  const size_t fell = first_after(jumped, EXIT_WITH_FALL);
  ASSERT_LT(fell, n);
  EXPECT_EQ(a.frames[fell - 1].id, hero_state_jump);
  EXPECT_EQ(a.frames[fell].id, hero_state_falling);
  const size_t landed = first_after(fell, EXIT_WITH_LAND);
  ASSERT_LT(landed, n);
  EXPECT_EQ(a.frames[landed].id, hero_state_standing);
  const vector3d dropped_from = a.frames[jumped - 1].at;
  for (size_t i = fell; i < landed; ++i) {
    SCOPED_TRACE(i);
    EXPECT_EQ(a.frames[i].id, hero_state_falling);
    EXPECT_GT(a.frames[i].up.y, 0.999f);
    EXPECT_LT(a.frames[i].at.y, a.frames[i - 1].at.y);
  }
  for (size_t i = landed; i < n; ++i) {
    SCOPED_TRACE(i);
    const frame_note& f = a.frames[i];
    EXPECT_EQ(f.id, hero_state_standing);
    EXPECT_NEAR(f.at.y, l::floor_top + 1.0f, 1e-3f);
    EXPECT_LT(flat_distance(f.at, dropped_from), 0.5f);
    EXPECT_GT(f.up.y, 0.999f);
  }
  EXPECT_GE(n - landed, 10u);
  EXPECT_TRUE(a.gravity);

  // Twice the same, and the recording's own.
  const leg_run b = replay(input);
  EXPECT_EQ(a.digest, b.digest);
  EXPECT_EQ(a.digest, recorded.digest);
  EXPECT_EQ(ids_of(a), ids_of(recorded));
}

// The leg up the whole face without the shelf: the crawl IK carries him up
// the west face with the stick pushed, the crawl's outer corner test turns
// him over the block's top edge, and the turn stands him on the roof, where
// he runs on with the stick. The crawl IK sees the face and the roof as
// planes; the corner tests and the rest of the leg see the arena.
TEST_F(SwingCourse, ThirdLegCrawlsUpTheWestFaceAndOverTheTopEdgeOntoTheRoof) {
  crawl_ik_test::plane_world faces;
  faces.add(vector3d(-1.0f, 0.0f, 0.0f), vector3d(west_face_x, 0.0f, 0.0f));
  faces.add(vector3d(0.0f, 1.0f, 0.0f), vector3d(0.0f, l::block_max.y, 0.0f));
  climb_over = true;
  crawl_on_frames = 5;
  leg_run recorded;
  const input_replay made = record(recorded);
  ASSERT_FALSE(made.frames.empty());
  input_replay input;
  ASSERT_TRUE(input_replay::parse(made.text(), input));
  const leg_run a = replay(input);
  ASSERT_EQ(a.frames.size(), input.frames.size());
  const size_t n = a.frames.size();

  EXPECT_EQ(deduplicated(ids_of(a)),
            (std::vector<int32_t>{hero_state_standing, hero_state_jump, hero_state_swing, hero_state_jump,
                                  hero_state_swing, hero_state_jump, hero_state_crawl, hero_state_standing}));
  const std::vector<size_t> crawls = frames_with(a, EXIT_WITH_CRAWL);
  ASSERT_EQ(crawls.size(), 1u);
  const std::vector<size_t> turns = frames_with(a, EXIT_WITH_TRANSITION);
  ASSERT_EQ(turns.size(), 1u) << "one corner";
  const size_t turn = turns[0];
  ASSERT_GT(turn, crawls[0]);
  // The outer corner is asked near the top, on the face.
  EXPECT_LT(a.frames[turn].at.y, l::block_max.y);
  EXPECT_GT(a.frames[turn].at.y, l::block_max.y - 1.5f);
  EXPECT_NEAR(a.frames[turn].up.x, -1.0f, 1e-4f);

  const std::vector<size_t> stands = frames_with(a, EXIT_WITH_STAND);
  ASSERT_EQ(stands.size(), 1u) << "the turn ends standing";
  const size_t stood = stands[0];
  ASSERT_GT(stood, turn);
  EXPECT_LT(stood - turn, 40u) << "the turn's half second and a little";
  // On the roof, past the edge, upright, and running on with the stick.
  for (size_t i = stood; i < n; ++i) {
    SCOPED_TRACE(i);
    EXPECT_EQ(a.frames[i].id, hero_state_standing);
    EXPECT_NEAR(a.frames[i].at.y, l::block_max.y + 1.0f, 1e-3f);
    EXPECT_GT(a.frames[i].at.x, west_face_x);
    EXPECT_NEAR(a.frames[i].up.y, 1.0f, 1e-4f);
    if (i > stood) {
      EXPECT_GT(a.frames[i].at.x, a.frames[i - 1].at.x);
    }
  }

  // Twice the same, and the recording's own.
  const leg_run b = replay(input);
  EXPECT_EQ(a.digest, b.digest);
  EXPECT_EQ(a.digest, recorded.digest);
  EXPECT_EQ(ids_of(a), ids_of(recorded));
}

}  // namespace

namespace {

int32_t air_hits = 0;
void note_air_hit(event*, uint32_t, uint32_t) { ++air_hits; }

// An attack from the swing: low over the street at full speed the hero
// presses the light attack at an enemy ahead of him; the swing leaves for
// the combat state, the swing attack's move plays in the air and its hit
// lands on the enemy as an air hit.
TEST_F(SwingCourse, AnAttackFromTheSwingHitsAnEnemyAheadAsAnAirHit) {
  fight = true;
  scoped_install<actor_ai_services> teams(actor_ai, teams_hating_each_other());
  auto rig = make_rig();
  ASSERT_TRUE(rig->ok());
  // The enemy stands on the street ahead of the swing's low point.
  const vector3d enemy_at(-5.0f, 0.0f, 16.0f);
  matrix4x4 m;
  m.set_from_facing_up(vector3d(-1.0f, 0.0f, 0.0f), vector3d(0.0f, 1.0f, 0.0f), enemy_at);
  rig->arena->enemy->set_abs_po(m);
  damage_interface* enemy = damage_interface_of(rig->arena->enemy);
  ASSERT_NE(enemy, nullptr);
  const int32_t hp0 = enemy->hit_points.current;
  air_hits = 0;
  rig->hero->entity->add_callback(compute_string_hash("AIR_HIT"), note_air_hit, 0, false);

  street_world world(*rig);
  leg_run run;
  replay_digest digest;
  std::vector<uint32_t> als;
  auto play = [&](const input_frame& f) {
    note(run, *rig, world.frame(f), digest);
    rig->hero->entity->reset_motion();
    als.push_back(rig->als->state());
  };
  auto id = [&] { return state_id(*rig); };
  for (int i = 0; i < 10; ++i) play(rest());
  input_frame press = rest();
  press.hold(button_x);
  play(press);
  play(rest());
  for (int i = 0; i < 10 && id() != hero_state_jump; ++i) play(rest());
  for (int i = 0; i < 8; ++i) play(rest());
  // Swing until he is low over the street, 9 short of the enemy.
  for (int i = 0; i < 90 && !(id() == hero_state_swing && where(*rig).x > enemy_at.x - 9.0f); ++i) {
    input_frame f = toward(toward_block);
    f.hold(button_r2);
    play(f);
  }
  ASSERT_EQ(id(), hero_state_swing);
  const size_t pressed_at = run.frames.size();
  input_frame attack = toward(toward_block);
  attack.hold(button_r2).hold(button_square);
  play(attack);
  bool fought = false;
  for (int i = 0; i < 120; ++i) {
    input_frame f = toward(toward_block);
    f.hold(button_r2);
    play(f);
    fought = fought || id() == hero_state_combat;
    if (fought && id() != hero_state_combat) break;
  }

  const std::vector<int32_t> ids = deduplicated(ids_of(run));
  const auto from = std::find(ids.begin(), ids.end(), hero_state_swing);
  ASSERT_NE(from, ids.end());
  ASSERT_GE(ids.end() - from, 2);
  EXPECT_EQ(*(from + 1), hero_state_combat);
  EXPECT_NE(std::find(als.begin() + pressed_at, als.end(), compute_string_hash("Combat_Swing_Attack")), als.end());
  // One hit, an air hit: the combo counts it, the enemy takes the move's
  // damage, and the hero heard it.
  EXPECT_LT(enemy->hit_points.current, hp0);
  const int32_t hp_after_hit = enemy->hit_points.current;
  EXPECT_EQ(rig->hero->combo->hit_count, 1);
  EXPECT_EQ(air_hits, 1);
  // The move played out in the air, where standing management stays off
  // from the swing: the combat state ends as a success.
  EXPECT_EQ(run.frames.back().code, static_cast<uint32_t>(EXIT_WITH_SUCCESS));
  EXPECT_GT(run.frames.back().at.y, 3.0f);
  // It ended for no swing: he let go of both webs and their pendulums and
  // is under his own weight again, his standing managed.
  EXPECT_FALSE(run.frames.back().line[0]);
  EXPECT_FALSE(run.frames.back().line[1]);
  EXPECT_EQ(rig->hero->physical->get_pendulum(2), nullptr);
  EXPECT_EQ(rig->hero->physical->get_pendulum(3), nullptr);
  EXPECT_NE(rig->hero->physical->flags & physical_interface::flag_gravity, 0u);
  EXPECT_NE(run.frames.back().standing & standing_interface::flag_allow_manage, 0u);

  // So he falls to the street and lands there, the stick at rest.
  const size_t ended_at = run.frames.size();
  bool landed = false;
  for (int i = 0; i < 120; ++i) {
    play(rest());
    landed = landed || run.frames.back().code == EXIT_WITH_LAND;
    if (landed && id() == hero_state_standing) break;
  }
  std::vector<int32_t> then;
  for (size_t i = ended_at; i < run.frames.size(); ++i)
    if (then.empty() || then.back() != run.frames[i].id) then.push_back(run.frames[i].id);
  EXPECT_TRUE(landed);
  ASSERT_FALSE(then.empty());
  EXPECT_NE(std::find(then.begin(), then.end(), hero_state_falling), then.end());
  EXPECT_EQ(then.back(), hero_state_standing);
  EXPECT_LT(run.frames.back().at.y, 1.5f);
  EXPECT_EQ(enemy->hit_points.current, hp_after_hit) << "landing beside him is no second hit";
}

}  // namespace
