// The course's leg of small moves: on recorded pad input the hero stands on
// the open floor and evades along the stick, runs at the block, jumps and
// plants on its face, jumps off the plant and lands, runs back at a step and
// hops it, then jumps and evades in the air before he lands, and jumps to a
// bar and is launched off it; under the ceiling slab he yoyos to it, climbs
// up the web and comes down it to a landing; he runs at a parked vehicle
// rolling across his way and pushes against it, and at a rolling box that
// reacts to a hop he takes the synchronised avoid and lands or runs on. All
// through his state machine on the kit's reference graph with his clips and
// the world's physics carrying him between.

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "ai/names/state_exit_code.h"
#include "core/strings/string_hash.h"
#include "entity/actor/actor.h"
#include "entity/model/entity_test_support.h"
#include "fixtures/hero_kit/anims/hero_als.h"
#include "fixtures/hero_kit/scenes/hero_arena.h"
#include "fixtures/hero_kit/anims/hero_evade_als.h"
#include "fixtures/hero_kit/input_replay.h"
#include "hero/interface/hero_globals.h"
#include "hero/player_interface/player_interface_setup.h"
#include "hero/player_interface/webs/web_line.h"
#include "hero/states/ground/hero_ground_course_test_support.h"
#include "hero/states/ground/hero_ground_test_support.h"
#include "hero/states/hero_state_support.h"
#include "hero/states/ground/plr_loco_evade_state.h"
#include "hero/states/ground/plr_loco_standing_state.h"
#include "hero/traversal/anchor_test_support.h"
#include "interfaces/physical/physical_interface.h"
#include "interfaces/player/player_interface.h"
#include "physics/collision/queries/line_info.h"

namespace {

using hero_ground_test::course_driver;
using hero_ground_test::ground_rig;
using namespace hero_ground_course;
namespace l = hero_arena_layout;

const std::vector<std::string> moves_leg_nodes = {
    "standing", "running_grind", "wall_sprint", "wall_sprint_transition", "jump_launch", "jump_fly",
    "falling",  "evade",         "air_evade",   "obstacle_hop",           "wallplant",  "pole_swinging"};

const vector3d east(1.0f, 0.0f, 0.0f);
const vector3d north(0.0f, 0.0f, 1.0f);
const vector3d south(0.0f, 0.0f, -1.0f);
enum { moving_none, moving_car, moving_box };
// The block's south face (z = 10) is where he plants; he jumps at it from
// this far south of it.
constexpr float jump_at_z = 7.0f;
// A step on the open floor between the block and the kerb, higher than the
// kerb, so that the standing state's low probe meets its face: the hero
// runs south at its north face.
const vector3d step_min(20.0f, 0.0f, -8.0f);
const vector3d step_max(30.0f, 0.5f, -6.0f);

// A bar across his way south of where the air evade lands him, a little
// higher than his jump takes him, with the pole search's reach and limits
// (radius, most drop, most rise, least speed).
const vector3d bar_a(23.5f, 3.0f, -15.5f);
const vector3d bar_b(27.5f, 3.0f, -15.5f);
constexpr float pole_search[4] = {4.0f, 5.0f, 5.0f, 1.0f};

const uint32_t evade_clip = compute_string_hash("Evade");
const uint32_t air_evade_clip = compute_string_hash("Air_Evade");
const uint32_t plant_clip = compute_string_hash("Wallplant");
const uint32_t hop_clip = compute_string_hash("Obstacle_Hop");
const uint32_t pole_clip = compute_string_hash("Pole_Swing");
const uint32_t yoyo_clip = compute_string_hash("YoYo");
const uint32_t hop_sync_clip = compute_string_hash("Obstacle_Hop_Sync");
const uint32_t hop_react_clip = compute_string_hash("Obstacle_Hop_React");

// The pair's two logic systems as the game's actors hold them: the hero's
// (his rig's, through an ALS holder in his extension) and an arena actor's
// own, playing the obstacle's states. Each extension is put back when it
// goes.
struct pair_anims {
  struct held_als {
    void hold(actor* a, als::animation_logic_system* system) {
      who = a;
      saved = a->extension;
      extension = saved != nullptr ? *saved : actor_extension{};
      holder = als_holder{};
      holder.object = system;
      extension.als = &holder;
      a->extension = &extension;
    }
    void put_back() {
      if (who != nullptr) who->extension = saved;
      who = nullptr;
    }
    actor* who = nullptr;
    actor_extension* saved = nullptr;
    actor_extension extension{};
    als_holder holder{};
  };
  pair_anims(actor* hero, als::animation_logic_system* hero_system, actor* obstacle) {
    if (hero->get_als() == nullptr) this->hero.hold(hero, hero_system);
    // The obstacle's rig fills its holder while it lives.
    this->obstacle.hold(obstacle, nullptr);
    hero_als_rig_options o;
    o.owner = obstacle;
    o.states = hero_als_obstacle_states();
    rig = std::make_unique<hero_als_rig>(o);
  }
  ~pair_anims() {
    rig.reset();
    obstacle.put_back();
    hero.put_back();
  }
  pair_anims(const pair_anims&) = delete;
  pair_anims& operator=(const pair_anims&) = delete;
  held_als hero;
  held_als obstacle;
  std::unique_ptr<hero_als_rig> rig;
};

struct frame_note {
  int32_t id = 0;
  uint32_t code = NO_EXIT;
  vector3d at, forward;
  uint32_t clip = 0;
  int32_t evade_kind = -1;  // the evade's direction kind while an evade runs
  float web_length = -1.0f;  // the yoyo hand's web while it is attached
  int32_t obstacle_kind = -1;  // the standing state's obstacle ahead while it stands
  entity_handle hop_obstacle = 0;  // the entity of the interface's obstacle hop line
  bool hop_on_obstacle = false;  // that entity is the course's rolling obstacle
  float hop_time = 0.0f;  // how long he has pushed against that obstacle
  vector3d obstacle_at;  // where the course's rolling obstacle stands
  uint32_t obstacle_clip = 0;  // the state its own logic system plays (0: it has none)
};

struct leg_run {
  std::vector<frame_note> frames;
  uint64_t digest = 0;
};

std::vector<size_t> frames_with(const leg_run& run, uint32_t code) {
  std::vector<size_t> out;
  for (size_t i = 0; i < run.frames.size(); ++i)
    if (run.frames[i].code == code) out.push_back(i);
  return out;
}
// The frames from `from` on while the hero is in the state `id`.
std::pair<size_t, size_t> span_of(const leg_run& run, size_t from, int32_t id) {
  size_t end = from;
  while (end < run.frames.size() && run.frames[end].id == id) ++end;
  return {from, end};
}

class MovesCourse : public entity_test::world_fixture {
 protected:
  void SetUp() override {
    world_fixture::SetUp();
    hero_ground_test::bind_rig_classes();
    reset_hero_globals();
    // The bar as the anchor searches find it.
    anchors = std::make_unique<anchor_test::world>();
    bars = std::make_unique<anchor_test::entities>();
    bar = bars->line_at(bar_a, bar_b);
    anchors->nodes = {{bar}};
  }
  void TearDown() override {
    bars.reset();
    anchors.reset();
    reset_hero_globals();
    resource_handler_table_reset();
    world_fixture::TearDown();
  }

  // Where a course begins and what its arena and graph hold.
  struct course_setup {
    std::vector<std::string> nodes = moves_leg_nodes;
    hero_arena_options arena;
    vector3d start = start_at;
    vector3d facing = east;
    // The binding table gives the yoyo command no button: this course puts
    // it on SELECT, which no other command of the hero's uses.
    bool yoyo_on_select = false;
    // The arena's entity that rolls on by drift every frame.
    int moving = moving_none;
    vector3d drift = vector3d(0.0f, 0.0f, 0.0f);
    // The rolling obstacle has a logic system of its own that can react to
    // a hop.
    bool obstacle_reacts = false;
    course_setup() {
      // No enemy: with one in the arena the evade would take it as its focus
      // target and turn the hero to it.
      arena.enemy = false;
      arena.extra_boxes.push_back({step_min, step_max});
    }
  };

  std::unique_ptr<ground_rig> make_rig(const course_setup& c) {
    auto rig = std::make_unique<ground_rig>(c.nodes, test_hero_options{}, hero_als_small_move_states(), c.arena);
    if (!rig->ok()) return rig;
    rig->hero->entity->set_hero(true);
    rig->place(c.start, c.facing);
    for (uint32_t i = 0; i < 4; ++i) rig->hero->player->get_pole_search_params()[i] = pole_search[i];
    return rig;
  }
  // After the driver has set the controls up as at world start-up.
  static void bind_course_commands(const course_setup& c, ground_rig& rig) {
    if (c.yoyo_on_select)
      player_interface_bind_command(*rig.hero->player, player_command_yoyo, button_select, 0.0f);
  }

  static entity_base* rolling(const course_setup& c, ground_rig& rig) {
    return c.moving == moving_car ? rig.arena->vehicle : c.moving == moving_box ? rig.arena->parked_box : nullptr;
  }
  static std::unique_ptr<pair_anims> make_pair_anims(const course_setup& c, ground_rig& rig) {
    entity_base* o = c.obstacle_reacts ? rolling(c, rig) : nullptr;
    if (o == nullptr || !o->is_actor()) return nullptr;
    auto anim = std::make_unique<pair_anims>(rig.hero->entity, rig.als->system, static_cast<actor*>(o));
    EXPECT_TRUE(anim->rig->ok());
    anim->rig->frame();
    return anim;
  }
  // One frame; the hero's motion record is then brought to where the frame
  // left him, as the world's actor pass does (the anchor searches read his
  // place from it), and the rolling obstacle moves on.
  static uint32_t step(const course_setup& c, course_driver& driver, ground_rig& rig, pair_anims* anim,
                       const input_frame& f) {
    // The obstacle's logic runs in the world's logic pass with the hero's.
    if (anim != nullptr) anim->rig->frame(f.dt);
    const uint32_t code = driver.frame(f);
    rig.hero->entity->reset_motion();
    if (entity_base* o = rolling(c, rig)) {
      vector3d at;
      o->get_abs_position(at);
      rig.arena->move_entity(o, vector3d_add(at, c.drift));
    }
    return code;
  }

  static void note(const course_setup& c, leg_run& run, ground_rig& rig, const pair_anims* anim, uint32_t code,
                   replay_digest& digest) {
    frame_note n;
    n.id = state_id(rig);
    n.code = code;
    n.at = where(rig);
    n.forward = hero_state::row(rig.hero->entity, 2);
    n.clip = rig.als->state();
    if (n.id == hero_state_evade)
      if (const auto* e = static_cast<const plr_loco_evade_state*>(rig.machine->get_current_state()))
        n.evade_kind = e->evade_direction;
    if (const web_line* w = rig.hero->player->get_web(1); w != nullptr && w->state == web_line::attached)
      n.web_length = w->length_limit;
    if (n.id == hero_state_standing)
      if (const auto* st = static_cast<const plr_loco_standing_state*>(rig.machine->get_current_state()))
        n.obstacle_kind = st->obstacle_kind;
    n.hop_obstacle = rig.hero->player->get_obstacle_hop_line()->hit_entity;
    n.hop_time = rig.hero->player->obstacle_hop_time;
    if (entity_base* o = rolling(c, rig)) {
      o->get_abs_position(n.obstacle_at);
      n.hop_on_obstacle = n.hop_obstacle != 0 && n.hop_obstacle == o->handle;
    }
    if (anim != nullptr) n.obstacle_clip = anim->rig->state();
    run.frames.push_back(n);
    digest.add(*rig.hero->player);
  }

  // The pilot who watches the hero and plays the legs through the pad.
  struct pilot {
    std::function<void(const input_frame&)> play;
    leg_run* run = nullptr;
    const frame_note& last() const { return run->frames.back(); }
    bool landed() const { return last().id == hero_state_standing && last().code == EXIT_WITH_LAND; }
    static input_frame with(input_frame f, uint32_t a, uint32_t b = 0) {
      f.hold(a);
      if (b != 0) f.hold(b);
      return f;
    }
  };

  // The legs played by the pilot, and the input he gave.
  input_replay record(const course_setup& c, leg_run& run, const std::function<void(pilot&)>& legs) {
    input_replay out;
    auto rig = make_rig(c);
    EXPECT_TRUE(rig->ok());
    if (!rig->ok()) return out;
    const std::unique_ptr<pair_anims> anim = make_pair_anims(c, *rig);
    course_driver driver(*rig, hero_ground_test::physics_pace());
    bind_course_commands(c, *rig);
    replay_digest digest;
    pilot p;
    p.run = &run;
    p.play = [&](const input_frame& f) {
      out.frames.push_back(f);
      note(c, run, *rig, anim.get(), step(c, driver, *rig, anim.get(), f), digest);
    };
    legs(p);
    run.digest = digest.value();
    return out;
  }

  leg_run replay(const course_setup& c, const input_replay& input) {
    leg_run run;
    auto rig = make_rig(c);
    EXPECT_TRUE(rig->ok());
    if (!rig->ok()) return run;
    const std::unique_ptr<pair_anims> anim = make_pair_anims(c, *rig);
    course_driver driver(*rig, hero_ground_test::physics_pace());
    bind_course_commands(c, *rig);
    replay_digest digest;
    for (const input_frame& f : input.frames)
      note(c, run, *rig, anim.get(), step(c, driver, *rig, anim.get(), f), digest);
    run.digest = digest.value();
    return run;
  }

  // The evade, the plant and jump, the step's hop, the air evade and the
  // bar's launch.
  static void small_move_legs(pilot& p) {
    for (int i = 0; i < 15; ++i) p.play(rest());
    // The evade: R1 and X together with the stick along his facing.
    for (int i = 0; i < 5; ++i) p.play(toward(east));
    p.play(pilot::with(toward(east), button_r1, button_x));
    for (int i = 0; i < 60 && !(p.last().id == hero_state_standing && p.last().code == EXIT_WITH_SUCCESS); ++i)
      p.play(toward(east));
    for (int i = 0; i < 10; ++i) p.play(rest());
    // At the block's face: a jump (taken as X comes up), then X held in the
    // air plants him on the face; let go, he jumps off it.
    for (int i = 0; i < 200 && p.last().at.z < jump_at_z; ++i) p.play(toward(north));
    p.play(pilot::with(toward(north), button_x));
    for (int i = 0; i < 3; ++i) p.play(toward(north));
    for (int i = 0; i < 40 && p.last().id != hero_state_wall_plant; ++i) p.play(pilot::with(toward(north), button_x));
    for (int i = 0; i < 10; ++i) p.play(pilot::with(toward(north), button_x));
    for (int i = 0; i < 150 && !p.landed(); ++i) p.play(rest());
    for (int i = 0; i < 10; ++i) p.play(rest());
    // Back south at the step, over it and down beyond.
    for (int i = 0; i < 300 && p.last().id != hero_state_obstacle_hop; ++i) p.play(toward(south));
    for (int i = 0; i < 100 && !p.landed(); ++i) p.play(toward(south));
    for (int i = 0; i < 15; ++i) p.play(rest());
    // A jump from standing, and in the air the evade's buttons again with the
    // stick pushed along his facing (an evade needs the stick).
    p.play(pilot::with(rest(), button_x));
    for (int i = 0; i < 30 && !(p.last().id == hero_state_jump && p.last().at.y > l::floor_top + 1.3f); ++i) p.play(rest());
    p.play(pilot::with(toward(south), button_r1, button_x));
    for (int i = 0; i < 150 && !p.landed(); ++i) p.play(rest());
    for (int i = 0; i < 15; ++i) p.play(rest());
    // At the bar: a jump from standing, then in the air L1 with the stick
    // on south grabs it; held a while, then let go, he is launched.
    p.play(pilot::with(rest(), button_x));
    for (int i = 0; i < 30 && !(p.last().id == hero_state_jump && p.last().at.y > l::floor_top + 1.3f); ++i) p.play(rest());
    for (int i = 0; i < 40 && p.last().id != hero_state_pole_swinging; ++i) p.play(pilot::with(toward(south), button_l1));
    for (int i = 0; i < 10; ++i) p.play(pilot::with(toward(south), button_l1));
    for (int i = 0; i < 150 && !p.landed(); ++i) p.play(toward(south));
    for (int i = 0; i < 15; ++i) p.play(rest());
  }

  std::unique_ptr<anchor_test::world> anchors;
  std::unique_ptr<anchor_test::entities> bars;
  line_anchor* bar = nullptr;
};

TEST_F(MovesCourse, EvadesPlantsOnTheBlockHopsTheStepAndEvadesInTheAir) {
  const course_setup course;
  leg_run recorded;
  const input_replay made = record(course, recorded, small_move_legs);
  ASSERT_FALSE(made.frames.empty());
  input_replay input;
  ASSERT_TRUE(input_replay::parse(made.text(), input));
  const leg_run a = replay(course, input);
  ASSERT_EQ(a.frames.size(), input.frames.size());
  const size_t n = a.frames.size();

  // Two evades (the ground's, then the air's), one plant, one hop, one
  // grab of the bar, and the four landings: off the plant, beyond the step,
  // after the air evade and after the bar's launch.
  const std::vector<size_t> evades = frames_with(a, EXIT_WITH_EVADE);
  const std::vector<size_t> plants = frames_with(a, EXIT_WITH_WALLPLANT);
  const std::vector<size_t> hops = frames_with(a, EXIT_WITH_OBSTACLE_HOP);
  const std::vector<size_t> lands = frames_with(a, EXIT_WITH_LAND);
  const std::vector<size_t> grabs = frames_with(a, EXIT_WITH_POLE_SWING);
  ASSERT_EQ(evades.size(), 2u);
  ASSERT_EQ(grabs.size(), 1u);
  ASSERT_EQ(plants.size(), 1u);
  ASSERT_EQ(hops.size(), 1u);
  ASSERT_EQ(lands.size(), 4u);
  ASSERT_LT(evades[0], plants[0]);
  ASSERT_LT(plants[0], lands[0]);
  ASSERT_LT(lands[0], hops[0]);
  ASSERT_LT(hops[0], lands[1]);
  ASSERT_LT(lands[1], evades[1]);
  ASSERT_LT(evades[1], lands[2]);
  ASSERT_LT(lands[2], grabs[0]);
  ASSERT_LT(grabs[0], lands[3]);
  EXPECT_TRUE(frames_with(a, EXIT_WITH_FALL).empty()) << "no evade or hop drops him by a fall";

  // The ground evade: from standing on R1 and X, straight ahead along the
  // stick (kind 10), facing it, in its clip until it ends back in standing
  // on the spot (the kit's clip has no root motion).
  {
    SCOPED_TRACE("ground evade");
    const size_t at = evades[0];
    EXPECT_EQ(a.frames[at - 1].id, hero_state_standing);
    EXPECT_TRUE(input.frames[at].held(button_r1) && input.frames[at].held(button_x));
    const auto [from, to] = span_of(a, at, hero_state_evade);
    ASSERT_GT(to - from, 5u);
    for (size_t i = from; i < to; ++i) {
      SCOPED_TRACE(i);
      EXPECT_EQ(a.frames[i].clip, evade_clip);
      EXPECT_EQ(a.frames[i].evade_kind, 10);
      EXPECT_GT(a.frames[i].forward.x, 0.99f);
      EXPECT_NEAR(flat_distance(a.frames[i].at, a.frames[at].at), 0.0f, 1e-3f);
    }
    ASSERT_LT(to, n);
    EXPECT_EQ(a.frames[to].code, uint32_t{EXIT_WITH_SUCCESS});
    EXPECT_EQ(a.frames[to].id, hero_state_standing);
  }

  // The plant: out of the flight, on the block's face and off the floor,
  // facing the wall in the plant's clip while X is held; letting go jumps
  // him off it, and he lands on the floor before the face.
  {
    SCOPED_TRACE("wall plant");
    const size_t at = plants[0];
    EXPECT_EQ(a.frames[at - 1].id, hero_state_jump);
    const auto [from, to] = span_of(a, at, hero_state_wall_plant);
    ASSERT_GE(to - from, 10u);
    for (size_t i = from; i < to; ++i) {
      SCOPED_TRACE(i);
      const frame_note& f = a.frames[i];
      EXPECT_EQ(f.clip, plant_clip);
      EXPECT_NEAR(f.at.z, wall_z - 0.55f, 0.2f);
      EXPECT_GT(f.at.y, l::floor_top + 1.5f);
      EXPECT_GT(f.forward.z, 0.99f) << "facing the wall";
      EXPECT_NEAR(flat_distance(f.at, a.frames[at].at), 0.0f, 1e-3f);
      EXPECT_TRUE(input.frames[i].held(button_x));
    }
    ASSERT_LT(to, n);
    EXPECT_EQ(a.frames[to].code, uint32_t{EXIT_WITH_JUMP});
    EXPECT_FALSE(input.frames[to].held(button_x)) << "the jump on the release";
    EXPECT_EQ(a.frames[to].id, hero_state_jump);
    const frame_note& down = a.frames[lands[0]];
    EXPECT_NEAR(down.at.y, l::floor_top + 1.0f, 1e-3f);
    EXPECT_LT(down.at.z, wall_z);
  }

  // The hop: from a run at the step's face, carried over it along the path
  // (above its top, moving south every frame) in the hop's clip, and
  // landed on the floor beyond it.
  {
    SCOPED_TRACE("hop");
    const size_t at = hops[0];
    EXPECT_EQ(a.frames[at - 1].id, hero_state_standing);
    EXPECT_GT(a.frames[at].at.z, step_max.z);
    const auto [from, to] = span_of(a, at, hero_state_obstacle_hop);
    ASSERT_GT(to - from, 5u);
    float highest = 0.0f;
    for (size_t i = from + 1; i < to; ++i) {
      SCOPED_TRACE(i);
      const frame_note& f = a.frames[i];
      EXPECT_EQ(f.clip, hop_clip);
      EXPECT_LT(f.at.z, a.frames[i - 1].at.z);
      highest = std::max(highest, f.at.y);
    }
    EXPECT_GT(highest, step_max.y + 0.5f) << "above the step's top";
    EXPECT_EQ(to, lands[1]);
    const frame_note& down = a.frames[lands[1]];
    EXPECT_EQ(down.id, hero_state_standing);
    EXPECT_NEAR(down.at.y, l::floor_top + 1.0f, 1e-3f);
    EXPECT_LT(down.at.z, step_min.z);
  }

  // The air evade: out of the jump's flight on the evade's buttons, on its
  // arc (rising first) in its clip, never falling out of it early; it ends
  // in the fall (no double jump was asked), which lands him.
  {
    SCOPED_TRACE("air evade");
    const size_t at = evades[1];
    EXPECT_EQ(a.frames[at - 1].id, hero_state_jump);
    EXPECT_TRUE(input.frames[at].held(button_r1) && input.frames[at].held(button_x));
    const auto [from, to] = span_of(a, at, hero_state_evade);
    ASSERT_GT(to - from, 10u) << "the air evade plays its move out";
    for (size_t i = from; i < to; ++i) EXPECT_EQ(a.frames[i].clip, air_evade_clip) << i;
    EXPECT_GT(a.frames[from + 3].at.y, a.frames[from].at.y);
    ASSERT_LT(to, n);
    EXPECT_EQ(a.frames[to].code, uint32_t{EXIT_WITH_SUCCESS});
    EXPECT_EQ(a.frames[to].id, hero_state_falling);
    const frame_note& down = a.frames[lands[2]];
    EXPECT_NEAR(down.at.y, l::floor_top + 1.0f, 1e-3f);
    // Standing until the next jump's take-off.
    for (size_t i = lands[2]; i < n && a.frames[i].code != EXIT_WITH_JUMP; ++i)
      EXPECT_EQ(a.frames[i].id, hero_state_standing) << i;
  }

  // The bar: out of the jump's flight on L1, he hangs under the bar in the
  // pole's clip while L1 is held, on the bar's line across his way; letting
  // go launches him by a jump, and he lands beyond it.
  {
    SCOPED_TRACE("pole");
    const size_t at = grabs[0];
    EXPECT_EQ(a.frames[at - 1].id, hero_state_jump);
    EXPECT_TRUE(input.frames[at].held(button_l1));
    EXPECT_GT(flat_distance(a.frames[at - 1].at, bar_a), 1.0f) << "grabbed from a distance";
    const auto [from, to] = span_of(a, at + 1, hero_state_pole_swinging);
    ASSERT_GE(to - from, 9u);
    for (size_t i = from; i < to; ++i) {
      SCOPED_TRACE(i);
      const frame_note& f = a.frames[i];
      EXPECT_EQ(f.clip, pole_clip);
      EXPECT_NEAR(f.at.z, bar_a.z, 0.05f);
      EXPECT_GT(f.at.x, bar_a.x);
      EXPECT_LT(f.at.x, bar_b.x);
      EXPECT_LT(f.at.y, bar_a.y) << "hanging under it";
      EXPECT_TRUE(input.frames[i].held(button_l1));
    }
    ASSERT_LT(to, n);
    EXPECT_EQ(a.frames[to].code, uint32_t{EXIT_WITH_JUMP});
    EXPECT_FALSE(input.frames[to].held(button_l1)) << "launched as he lets go";
    EXPECT_EQ(a.frames[to].id, hero_state_jump);
    for (size_t i = to; i < lands[3]; ++i) EXPECT_NE(a.frames[i].id, hero_state_pole_swinging) << i;
    const frame_note& down = a.frames[lands[3]];
    EXPECT_NEAR(down.at.y, l::floor_top + 1.0f, 1e-3f);
    EXPECT_LT(down.at.z, bar_a.z) << "beyond the bar";
    EXPECT_GE(n - lands[3], 15u);
    for (size_t i = lands[3]; i < n; ++i) EXPECT_EQ(a.frames[i].id, hero_state_standing) << i;
  }

  // Twice the same, and the recording's own.
  const leg_run b = replay(course, input);
  EXPECT_EQ(a.digest, b.digest);
  EXPECT_EQ(a.digest, recorded.digest);
  ASSERT_EQ(b.frames.size(), n);
  for (size_t i = 0; i < n; ++i) EXPECT_EQ(a.frames[i].id, b.frames[i].id) << i;
}

// The yoyo: under the kit's ceiling slab SELECT (the course's yoyo button)
// hangs him from a web hooked straight above him. At rest the web keeps its
// length; the stick pushed climbs him up it until the slab stops him, pulled
// back he goes down it until he meets the floor and lands. The web holds him
// all the while: never farther from the hook than its length.
TEST_F(MovesCourse, YoyoClimbsToTheCeilingAndComesDownToALanding) {
  course_setup course;
  course.nodes.push_back("yoyo");
  course.yoyo_on_select = true;
  course.start = vector3d(l::under_ceiling.x, l::floor_top + 1.0f, l::under_ceiling.z);
  const vector3d hook(l::under_ceiling.x, l::ceiling_height, l::under_ceiling.z);
  constexpr int resting = 10;
  leg_run recorded;
  const input_replay made = record(course, recorded, [](pilot& p) {
    for (int i = 0; i < 15; ++i) p.play(rest());
    p.play(pilot::with(rest(), button_select));
    for (int i = 0; i < resting; ++i) p.play(rest());
    for (int i = 0; i < 25; ++i) p.play(toward(north));
    for (int i = 0; i < 10; ++i) p.play(rest());
    for (int i = 0; i < 150 && !p.landed(); ++i) p.play(toward(south));
    for (int i = 0; i < 15; ++i) p.play(rest());
  });
  ASSERT_FALSE(made.frames.empty());
  input_replay input;
  ASSERT_TRUE(input_replay::parse(made.text(), input));
  const leg_run a = replay(course, input);
  ASSERT_EQ(a.frames.size(), input.frames.size());
  const size_t n = a.frames.size();

  const std::vector<size_t> yoyos = frames_with(a, EXIT_WITH_YOYO);
  const std::vector<size_t> lands = frames_with(a, EXIT_WITH_LAND);
  ASSERT_EQ(yoyos.size(), 1u);
  ASSERT_EQ(lands.size(), 1u);
  const size_t at = yoyos[0];
  EXPECT_TRUE(input.frames[at].held(button_select));
  EXPECT_EQ(a.frames[at - 1].id, hero_state_standing);
  for (size_t i = 0; i < at; ++i) EXPECT_LT(a.frames[i].web_length, 0.0f) << "no web before the press " << i;
  const auto [from, to] = span_of(a, at, hero_state_yoyo);
  ASSERT_EQ(to, lands[0]) << "he hangs until he lands";
  // Hooked on the slab's underside right above him.
  EXPECT_NEAR(a.frames[at].web_length, l::ceiling_height - a.frames[at - 1].at.y, 1e-3f);
  for (size_t i = from; i < to; ++i) {
    SCOPED_TRACE(i);
    EXPECT_EQ(a.frames[i].clip, yoyo_clip);
    EXPECT_LE(vector3d_distance(a.frames[i].at, hook), a.frames[i].web_length + 1e-3f) << "held by the web";
    EXPECT_GT(a.frames[i].at.y, l::floor_top + 0.5f) << "never through the floor";
  }
  // At rest, hanging where he stood: the web keeps its length.
  const size_t pushed = at + 1 + resting;
  for (size_t i = at; i < pushed; ++i) EXPECT_EQ(a.frames[i].web_length, a.frames[at].web_length) << i;
  // Pushed, the web never grows, and he rises up to the slab's underside.
  size_t top = pushed;
  for (size_t i = pushed; i < to && input.frames[i].axes[0] < 0.0f; ++i) {
    EXPECT_LE(a.frames[i].web_length, a.frames[i - 1].web_length) << i;
    if (a.frames[i].at.y > a.frames[top].at.y) top = i;
  }
  EXPECT_GT(a.frames[top].at.y, l::ceiling_height - 1.0f) << "up at the slab";
  EXPECT_LT(a.frames[top].at.y, l::ceiling_height) << "under it";
  EXPECT_LT(a.frames[top].web_length, 1.0f);
  // Pulled back, the web grows until he meets the floor, and he lands there.
  const size_t back = [&] {
    size_t i = top;
    while (i < to && input.frames[i].axes[0] <= 0.0f) ++i;
    return i;
  }();
  ASSERT_LT(back, to);
  for (size_t i = back + 1; i < to; ++i) EXPECT_GT(a.frames[i].web_length, a.frames[i - 1].web_length) << i;
  const frame_note& down = a.frames[lands[0]];
  EXPECT_EQ(down.id, hero_state_standing);
  EXPECT_TRUE(input.frames[lands[0]].axes[0] > 0.0f) << "landed by climbing down";
  EXPECT_LT(down.web_length, 0.0f) << "the web let go";
  EXPECT_LT(flat_distance(down.at, hook), 0.5f);
  EXPECT_GE(n - lands[0], 15u);
  for (size_t i = lands[0] + 2; i < n; ++i) {
    EXPECT_EQ(a.frames[i].id, hero_state_standing) << i;
    EXPECT_NEAR(a.frames[i].at.y, l::floor_top + 1.0f, 1e-3f) << i;
  }

  const leg_run b = replay(course, input);
  EXPECT_EQ(a.digest, b.digest);
  EXPECT_EQ(a.digest, recorded.digest);
  ASSERT_EQ(b.frames.size(), n);
  for (size_t i = 0; i < n; ++i) {
    EXPECT_EQ(a.frames[i].id, b.frames[i].id) << i;
    EXPECT_EQ(a.frames[i].web_length, b.frames[i].web_length) << i;
  }
}

// A parked vehicle's body rolling slowly across his way: the arena's car,
// and a low box whose mesh is named as a vehicle's (no AI of its own in
// either). Run at head-on, the standing state takes it for a hop obstacle
// (kind 5) and keeps it as the obstacle hop line's entity while it rolls,
// stops him short of its face and times his push; standing never hops an
// entity by itself (only static obstacles), and neither has a logic system
// to react to a synchronised avoid, so he stays standing against it. Let
// go, he is free of it.
TEST_F(MovesCourse, RunsAtARollingParkedVehicleAndPushesAgainstIt) {
  struct obstacle_case {
    const char* name;
    bool car;
    vector3d at;   // where it stands
    float half_z;  // half its length along his way
  };
  const obstacle_case cases[] = {
      {"the car", true, l::vehicle_at, l::vehicle_body_half.z},
      {"a box named as a vehicle", false, l::parked_box_at, l::parked_box_half.z},
  };
  for (const obstacle_case& c : cases) {
    SCOPED_TRACE(c.name);
    course_setup course;
    course.nodes.push_back("sync_obstacle_avoid");
    course.arena.vehicle_body = c.car;
    course.arena.occupants = 0;
    course.arena.parked_box = !c.car;
    course.moving = c.car ? moving_car : moving_box;
    course.drift = vector3d(0.01f, 0.0f, 0.0f);
    course.start = vector3d(c.at.x, l::floor_top + 1.0f, c.at.z - c.half_z - 6.0f);
    course.facing = north;
    constexpr int pushing = 40;
    leg_run recorded;
    const input_replay made = record(course, recorded, [](pilot& p) {
      for (int i = 0; i < 10; ++i) p.play(rest());
      for (int i = 0; i < 200 && p.last().obstacle_kind != 5; ++i) p.play(toward(north));
      for (int i = 0; i < pushing; ++i) p.play(toward(north));
      for (int i = 0; i < 10; ++i) p.play(rest());
    });
    ASSERT_FALSE(made.frames.empty());
    input_replay input;
    ASSERT_TRUE(input_replay::parse(made.text(), input));
    const leg_run a = replay(course, input);
    ASSERT_EQ(a.frames.size(), input.frames.size());
    const size_t n = a.frames.size();

    size_t met = 0;
    while (met < n && a.frames[met].obstacle_kind <= 0) ++met;
    ASSERT_LT(met, n) << "the probes meet it";
    ASSERT_GE(n - met, size_t{pushing} + 10);
    EXPECT_GT(a.frames[met - 1].at.z, course.start.z + 3.0f) << "he ran at it first";
    const float dt = input.frames[met].dt;
    for (size_t i = met; i <= met + pushing; ++i) {
      SCOPED_TRACE(i);
      const frame_note& f = a.frames[i];
      EXPECT_EQ(f.id, hero_state_standing);
      EXPECT_EQ(f.obstacle_kind, 5) << "a vehicle's body, not a wall or a kerb";
      EXPECT_TRUE(f.hop_on_obstacle);
      EXPECT_NEAR(f.hop_time, dt * float(i - met + 1), 1e-4f) << "the push is timed";
      EXPECT_NEAR(f.at.z, a.frames[met].at.z, 1e-4f) << "held short of the face";
      EXPECT_LT(f.at.z, f.obstacle_at.z - c.half_z);
    }
    EXPECT_GT(a.frames[met + pushing].obstacle_at.x - a.frames[met].obstacle_at.x, 0.3f) << "it rolled while he pushed";
    EXPECT_GE(a.frames[met + pushing].hop_time, 0.75f) << "long enough to want the avoid";
    EXPECT_TRUE(frames_with(a, EXIT_WITH_OBSTACLE_HOP).empty()) << "standing hops only static obstacles";
    // Let go: free of it.
    const frame_note& last = a.frames[n - 1];
    EXPECT_EQ(last.id, hero_state_standing);
    EXPECT_EQ(last.obstacle_kind, 0);
    EXPECT_EQ(last.hop_obstacle, 0u);
    EXPECT_EQ(last.hop_time, 0.0f);

    const leg_run b = replay(course, input);
    EXPECT_EQ(a.digest, b.digest);
    EXPECT_EQ(a.digest, recorded.digest);
    ASSERT_EQ(b.frames.size(), n);
    for (size_t i = 0; i < n; ++i) {
      EXPECT_EQ(a.frames[i].id, b.frames[i].id) << i;
      EXPECT_EQ(a.frames[i].hop_on_obstacle, b.frames[i].hop_on_obstacle) << i;
      EXPECT_EQ(a.frames[i].hop_time, b.frames[i].hop_time) << i;
    }
  }
}

// The rolling box again, now with a logic system of its own that can play
// the hop's reaction. Pushed against for three quarters of a second, the
// standing state leaves by the synchronised avoid: he plays his side of the
// hop while the box plays its reaction, and at the animation's navigation
// exit the stick decides: released, he lands there; pushed on along his way,
// he runs on and the avoid ends with the animation. (The kit's clips carry
// no root motion: he plays the avoid where he stands.)
TEST_F(MovesCourse, TakesTheSynchronisedAvoidAtARollingBoxThatReacts) {
  struct avoid_case {
    const char* name;
    bool pushed;    // the stick through the avoid
    uint32_t exit;  // how the avoid ends
  };
  const avoid_case cases[] = {
      {"released: he lands at the navigation exit", false, EXIT_WITH_LAND},
      {"pushed: he runs on to the animation's end", true, EXIT_WITH_SUCCESS},
  };
  for (const avoid_case& c : cases) {
    SCOPED_TRACE(c.name);
    course_setup course;
    course.nodes.push_back("sync_obstacle_avoid");
    course.arena.occupants = 0;
    course.arena.parked_box = true;
    course.moving = moving_box;
    course.drift = vector3d(0.01f, 0.0f, 0.0f);
    course.obstacle_reacts = true;
    course.start = vector3d(l::parked_box_at.x, l::floor_top + 1.0f, l::parked_box_at.z - l::parked_box_half.z - 6.0f);
    course.facing = north;
    const bool pushed = c.pushed;
    leg_run recorded;
    const input_replay made = record(course, recorded, [pushed](pilot& p) {
      for (int i = 0; i < 10; ++i) p.play(rest());
      for (int i = 0; i < 200 && p.last().code != EXIT_WITH_SYNC_OBSTACLE_AVOID; ++i) p.play(toward(north));
      for (int i = 0; i < 60 && p.last().id != hero_state_standing; ++i) p.play(pushed ? toward(north) : rest());
      for (int i = 0; i < 10; ++i) p.play(rest());
    });
    ASSERT_FALSE(made.frames.empty());
    input_replay input;
    ASSERT_TRUE(input_replay::parse(made.text(), input));
    const leg_run a = replay(course, input);
    ASSERT_EQ(a.frames.size(), input.frames.size());
    const size_t n = a.frames.size();

    const std::vector<size_t> avoids = frames_with(a, EXIT_WITH_SYNC_OBSTACLE_AVOID);
    ASSERT_EQ(avoids.size(), 1u);
    const size_t at = avoids[0];
    // Out of standing against the box, after the push the avoid waits for.
    EXPECT_EQ(a.frames[at - 1].id, hero_state_standing);
    EXPECT_EQ(a.frames[at - 1].obstacle_kind, 5);
    EXPECT_TRUE(a.frames[at - 1].hop_on_obstacle);
    // On the first frame the push allows: the box is ready from the start.
    EXPECT_LT(a.frames[at - 1].hop_time, 0.75f);
    EXPECT_GE(a.frames[at - 1].hop_time + input.frames[at].dt, 0.75f - 1e-4f);
    EXPECT_NE(a.frames[at - 1].obstacle_clip, hop_react_clip) << "not reacting before";
    EXPECT_TRUE(frames_with(a, EXIT_WITH_OBSTACLE_HOP).empty());

    // The pair: his hop and the box's reaction, frame by frame until it ends.
    const auto [from, to] = span_of(a, at, hero_state_obstacle_hop);
    ASSERT_LT(to, n);
    ASSERT_GT(to - from, 5u);
    for (size_t i = from; i < to; ++i) {
      SCOPED_TRACE(i);
      EXPECT_EQ(a.frames[i].clip, hop_sync_clip);
      EXPECT_EQ(a.frames[i].obstacle_clip, hop_react_clip);
      // The frame that left standing still had the stick pushed.
      if (i > at) {
        EXPECT_EQ(input.frames[i].axes[0] != 0.0f || input.frames[i].axes[1] != 0.0f, c.pushed);
      }
    }
    const frame_note& end = a.frames[to];
    EXPECT_EQ(end.code, c.exit);
    EXPECT_EQ(end.id, hero_state_standing);
    // The land comes with the navigation exit, well before the hop's end;
    // running on, the avoid lasts as long as the animation.
    const float played = input.frames[at].dt * float(to - from);
    if (c.pushed)
      EXPECT_NEAR(played, hero_obstacle_hop_sync_length, 2.5f * input.frames[at].dt);
    else
      EXPECT_NEAR(played, hero_obstacle_hop_sync_nav_exit, 2.5f * input.frames[at].dt);
    // Let go, he stands, and stands still.
    for (size_t i = to; i < n; ++i) EXPECT_EQ(a.frames[i].id, hero_state_standing) << i;

    const leg_run b = replay(course, input);
    EXPECT_EQ(a.digest, b.digest);
    EXPECT_EQ(a.digest, recorded.digest);
    ASSERT_EQ(b.frames.size(), n);
    for (size_t i = 0; i < n; ++i) {
      EXPECT_EQ(a.frames[i].id, b.frames[i].id) << i;
      EXPECT_EQ(a.frames[i].obstacle_clip, b.frames[i].obstacle_clip) << i;
    }
  }
}

}  // namespace
