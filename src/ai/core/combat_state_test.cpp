/*
 * Runs the shared combat state on a test hero through a subclass that logs the calls it receives.
 * combat_rig builds the arena, hero, animation logic and state machine; enter() then creates and
 * activates a state, play() requests a move, and frame() advances the animation before the state,
 * so a move taken in a frame is seen by the state in that same frame. The tests compare the call
 * log, the layer's number variables, the target list and hit points with expected values. Others
 * call the free target tests directly, and the last two check what ending the state does to webs,
 * gravity and standing.
 */
#include "ai/core/combat_state.h"

#include <gtest/gtest.h>

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "ai/core/ai_core.h"
#include "ai/core/ai_flag_set.h"
#include "ai/core/state_factory.h"
#include "ai/core/state_machine.h"
#include "ai/locomotion/als_inode.h"
#include "ai/names/state_exit_code.h"
#include "anim/als/als_state_machine.h"
#include "core/base/service_table.h"
#include "core/strings/string_hash.h"
#include "entity/actor/actor.h"
#include "entity/actor/actor_services.h"
#include "entity/model/entity_test_support.h"
#include "fixtures/combo_move_data_writer.h"
#include "fixtures/debug_capture.h"
#include "fixtures/hero_kit/hero_als.h"
#include "fixtures/hero_kit/hero_kit.h"
#include "hero/interface/hero_globals.h"
#include "hero/player/quellan_dvx_player_interface.h"
#include "hero/player_interface/web_line.h"
#include "hero/states/hero_ground_test_support.h"
#include "interfaces/damage/damage_interface.h"
#include "interfaces/physical/physical_interface.h"
#include "interfaces/standing/standing_interface.h"
#include "resources/classes/mash_name_hash.h"
#include "resources/handlers/resource_handler.h"

namespace {

// Gives the raw hash value, the form in which parameter keys and graph nodes are looked up here.
uint32_t h(const char* text) { return string_hash(text).value; }

// A fighter's combat state as small as the shared machinery allows: it asks
// for the moves a test sets, adds the targets its "pending attack" names and
// records what the machinery calls.
class probe_combat_state : public combat_state {
  // The name given here is the one the graph text uses after "class=", and enter() creates the
  // state from the hash its node carries.
  MASH_CLASS(probe_combat_state, "probe_combat_state", combat_state)

 public:
  probe_combat_state() {}

  // Logs the incoming value and leaves it alone, so a test sees both the caller's preset in the
  // log and the same number arriving at the layer.
  int32_t get_attack_kind(int32_t* script_move) override {
    calls.push_back("get_attack_kind " + std::to_string(*script_move));
    return first_kind;
  }
  int32_t query_attack_kind(int32_t* script_move) override {
    // Logged before the overwrite below, so the entry shows what the caller passed in and not the
    // probe's own answer.
    calls.push_back("query_attack_kind " + std::to_string(*script_move));
    *script_move = next_script_move;
    return next_kind;
  }
  void take_pending_attack() override {
    calls.push_back("take_pending_attack");
    // Goes through the base's add_target, so its refusals apply to these handles too.
    for (entity_handle t : pending_targets) add_target(t);
  }
  void begin_move(const combo_move_data* m, uint32_t argument) override {
    // Logged ahead of the base call, so whatever the base calls from inside begin_move stands
    // after it in the log.
    calls.push_back("begin_move");
    combat_state::begin_move(m, argument);
  }
  // Sets only the handle of each record. Answers false for an empty list, which tells the caller
  // that the move has no special targets.
  bool supply_special_targets(const combo_move_data*, std::vector<target_hit_info>& out) override {
    for (entity_handle t : special_targets) {
      target_hit_info info;
      info.handle = t;
      out.push_back(info);
    }
    return !special_targets.empty();
  }
  bool hit_target(entity_base* target, const combo_move_data* m, uint32_t a, uint32_t b, uint32_t c) override {
    // The base runs first because the log entry carries its answer; the hit itself is the real one
    // and changes hit points.
    const bool taken = combat_state::hit_target(target, m, a, b, c);
    calls.push_back(std::string("hit_target ") + (taken ? "taken" : "not taken"));
    return taken;
  }
  void fill_move_args(const combo_move_data*, als_inode*, float) override { calls.push_back("fill_move_args"); }

  int32_t first_kind = 0;
  // By default the probe asks for no follow-up move, so a chain grows only when a test calls
  // play() or sets this.
  int32_t next_kind = combat_no_move_request;
  int32_t next_script_move = -1;
  std::vector<entity_handle> pending_targets;
  std::vector<entity_handle> special_targets;
  std::vector<std::string> calls;

  // Counts exact matches of the whole entry, the number included: "get_attack_kind -1" does not
  // match a call made with another preset.
  size_t count(const std::string& what) const {
    size_t n = 0;
    for (const std::string& c : calls) n += c == what ? 1 : 0;
    return n;
  }
};

// A move state of the hero's logic: a one-shot clip with its "ATTACK" signal
// at attack_at, back to "Idle_Walk_Run" (no move record) once played out.
hero_als_state move_state(const char* name, float length, float attack_at, const combo_move_data_desc& move) {
  hero_als_state s;
  s.state = name;
  s.clip.name = std::string("probe_") + name;
  s.clip.length = length;
  // The signal time is in seconds from the clip's start, so it has to lie below length for the hit
  // to come before the clip ends.
  s.clip.events.push_back({"ATTACK", attack_at});
  s.then = "Idle_Walk_Run";
  s.combo_move = move;
  return s;
}

// Sets no flags, so a test that needs one adds it to the returned copy. The second weapon is left
// out, which a test below relies on.
combo_move_data_desc punch_move(int32_t max_targets, int32_t damage) {
  combo_move_data_desc d;
  d.params.values.push_back(param_desc::of_int(h("max_targets"), max_targets));
  d.params.values.push_back(param_desc::of_int(h("damage"), damage));
  d.params.values.push_back(param_desc::of_hash(h("weapon_to_use"), h("fist")));
  return d;
}

// "combat" routes the landing and the standing exits, "bare" none.
const char* const graph_text =
    ">combat: class=probe_combat_state on_land=standing on_stand=standing\n"
    "bare: class=probe_combat_state\n"
    "airborne: class=probe_combat_state on_land=standing on_fall=standing\n"
    "standing: class=plr_loco_standing_state\n";

// The kit's hero (team 0) with his logic playing the kit's states and the
// test's moves, in the arena with its enemy (team 1) and the vehicle's two
// occupants (team 1), and a machine of the graph above on his AI core.
struct combat_rig {
  explicit combat_rig(const std::vector<hero_als_state>& moves, const test_hero_options& hero_options = {}) {
    arena = make_hero_arena();
    hero = make_test_hero(hero_options);
    pack = std::make_unique<hero_ground_test::graph_pack>(graph_text);
    // Stops with als and machine still null, so ok() answers false. The test of a hero without an
    // ALS module depends on this early return and builds the machine itself.
    if (hero == nullptr || hero->entity == nullptr || hero->ai == nullptr || hero->als == nullptr) return;
    hero_als_rig_options o;
    o.owner = hero->entity;
    o.states = hero_als_states();
    // The kit's states stay in front and the test's moves are added behind them, so
    // "Idle_Walk_Run", to which each move returns, is there as well.
    o.states.insert(o.states.end(), moves.begin(), moves.end());
    als = std::make_unique<hero_als_rig>(o);
    als->bind(*hero->als);
    // Runs the logic once before the machine exists and before a test can request a move.
    als->frame();
    machine = std::make_unique<state_machine>(hero->ai, pack->graph(), pack->key());
  }
  ~combat_rig() {
    // The state is deactivated while the hero and machine it works on still exist, then everything
    // goes in reverse order of building. A test that ends the state itself must also reset the
    // pointer, or it would be deactivated a second time here.
    if (state != nullptr) state->deactivate(nullptr);
    state.reset();
    machine.reset();
    als.reset();
    hero.reset();
    pack.reset();
    arena.reset();
  }

  bool ok() const {
    // The accessors below dereference the enemy, the occupants and the hero's parts without
    // checks, so a test asserts this before it uses them.
    return arena != nullptr && arena->enemy != nullptr && arena->occupants.size() == 2 && hero != nullptr &&
           hero->entity != nullptr && pack->loaded && als != nullptr && als->ok() && machine != nullptr;
  }

  // Creates the state of the named node and activates it without a previous state. The rig owns
  // the result; the returned pointer is for looking at it and dies with rig.state.
  probe_combat_state* enter(const char* at) {
    const state_graph_node* n = pack->graph()->find_node(h(at));
    if (n == nullptr) return nullptr;
    enhanced_state* s = create_state_from_hash(n->class_hash);
    if (s == nullptr) return nullptr;
    state.reset(s);
    s->activate(machine.get(), n, nullptr, 0);
    // The cast holds for "combat", "bare" and "airborne", whose class is the probe. The "standing"
    // node names another class and must not be entered through here.
    return static_cast<probe_combat_state*>(s);
  }

  // One frame: the logic system's, then the state's.
  uint32_t frame(float dt = 1.0f / 30.0f) {
    // Must come before the state's own advance: a requested move becomes the layer's current one
    // here, and the state then finds it in the same frame.
    als->frame(dt);
    return state->frame_advance(dt);
  }
  // The layer's rules take the requested move: the test stands in for them.
  void play(const char* move) { hero->als->request_state(string_hash(move), 0, 0, false, true, 0); }

  float layer0(uint32_t index) const { return hero->als->get_layer_machine(0)->number_variable(index); }
  void standing_on_floor(bool on) {
    // Allows standing management whatever the argument is, so a test that wants it off has to
    // clear the flag after this call.
    hero->standing->flags |= standing_interface::flag_allow_manage;
    hero->standing->set_bit(standing_interface::flag_standing, on);
  }
  entity_handle enemy() const { return arena->enemy->handle; }
  entity_handle occupant(size_t i) const { return arena->occupants[i]->handle; }
  int32_t enemy_hit_points() const { return damage_interface_of(arena->enemy)->hit_points.current; }

  std::unique_ptr<hero_arena> arena;
  std::unique_ptr<test_hero> hero;
  std::unique_ptr<hero_ground_test::graph_pack> pack;
  std::unique_ptr<hero_als_rig> als;
  std::unique_ptr<state_machine> machine;
  std::unique_ptr<enhanced_state> state;
};

// Gives each test the bound rig classes, the registered probe and a simple rule of hate between
// teams. The rule is installed last in SetUp and taken out first in TearDown, before the hero
// globals, the resource handlers and the world go.
class CombatState : public entity_test::world_fixture {
 protected:
  void SetUp() override {
    world_fixture::SetUp();
    hero_ground_test::bind_rig_classes();
    // Passes either when the probe is registered now or when its class can already be created, as
    // it can once an earlier test has bound it.
    ASSERT_TRUE(bind_test_state_class<probe_combat_state>() ||
                create_state_from_hash(probe_combat_state::mash_class_hash) != nullptr);
    // Starts from a copy of the installed services, so that only the question of team hate is
    // replaced.
    actor_ai_services teams = actor_ai();
    // Any two different teams hate each other: 0 and 1 do, 0 and 0 do not.
    teams.team_hates = [](uint32_t a, uint32_t b) { return a != b; };
    hating.emplace(actor_ai, teams);
  }
  void TearDown() override {
    hating.reset();
    reset_hero_globals();
    resource_handler_table_reset();
    world_fixture::TearDown();
  }
  // Optional so that the install can begin in SetUp and end in TearDown, not with the fixture
  // object's own lifetime.
  std::optional<scoped_install<actor_ai_services>> hating;
};

TEST_F(CombatState, asks_for_the_opening_move_while_no_move_plays) {
  // The move exists in the logic but is never played here, so the layer stays in a state without a
  // move record.
  combat_rig rig({move_state("Punch", 0.5f, 0.2f, punch_move(1, 10))});
  ASSERT_TRUE(rig.ok());
  probe_combat_state* s = rig.enter("combat");
  ASSERT_NE(s, nullptr);
  s->first_kind = 5;

  EXPECT_EQ(rig.frame(), NO_EXIT);
  EXPECT_EQ(rig.frame(), NO_EXIT);
  // The caller's preset reaches the subclass, and the request the layer.
  EXPECT_EQ(s->count("get_attack_kind -1"), 2u);
  // The follow-up question belongs to a move that is playing; without one it must not be asked.
  EXPECT_EQ(s->count("query_attack_kind -1"), 0u);
  EXPECT_FLOAT_EQ(rig.layer0(als_param_combat_desired_move), 5.0f);
  // The probe leaves the preset of -1 as it is, so -1 reaches the layer as the script's move.
  EXPECT_FLOAT_EQ(rig.layer0(als_param_combat_script_desired_move), -1.0f);
  // Asking for a move does not start one: the chain stays at 0 and no attack is taken until the
  // layer plays the move.
  EXPECT_EQ(s->chain_size, 0);
  EXPECT_EQ(s->count("take_pending_attack"), 0u);

}

TEST_F(CombatState, a_move_entered_takes_the_attack_its_targets_and_lands_its_hit_once_at_attack) {
  combat_rig rig({move_state("Punch", 0.6f, 0.3f, punch_move(2, 25))});
  ASSERT_TRUE(rig.ok());
  probe_combat_state* s = rig.enter("combat");
  ASSERT_NE(s, nullptr);
  // The special targets name four, the limit is 2: the actor himself and a
  // stale handle are refused and count for nothing; the enemy comes too late.
  const entity_handle stale = rig.occupant(1) ^ 0x8000u;
  // Traced in order: the hero is refused, the stale handle is refused, the two occupants fill both
  // places, and the enemy finds the list full. Were refusals counted against the limit, the
  // occupants would be missing.
  s->special_targets = {rig.hero->entity->handle, stale, rig.occupant(0), rig.occupant(1), rig.enemy()};
  // Chosen unlike the defaults, so that 7 and 3 can show up in the layer only through
  // query_attack_kind.
  s->next_kind = 7;
  s->next_script_move = 3;
  damage_interface* first = damage_interface_of(rig.arena->occupants[0]);
  damage_interface* second = damage_interface_of(rig.arena->occupants[1]);
  ASSERT_TRUE(first != nullptr && second != nullptr);
  const int32_t before[2] = {first->hit_points.current, second->hit_points.current};
  const int32_t enemy_before = rig.enemy_hit_points();

  rig.play("Punch");
  EXPECT_EQ(rig.frame(), NO_EXIT);
  ASSERT_EQ(s->chain_size, 1);
  const std::vector<std::string> start = {"take_pending_attack", "begin_move", "fill_move_args"};
  ASSERT_GE(s->calls.size(), start.size());
  // Compares just the last three entries, which fixes the order at a move's start: targets first,
  // then the move, then its animation arguments. The size check above keeps end() - 3 inside the
  // vector.
  EXPECT_EQ(std::vector<std::string>(s->calls.end() - 3, s->calls.end()), start);
  ASSERT_EQ(s->target_list.size(), 2u);
  EXPECT_EQ(s->target_list[0].handle, rig.occupant(0));
  EXPECT_EQ(s->target_list[1].handle, rig.occupant(1));
  EXPECT_EQ(s->move_weapons->weapon_to_use, string_hash("fist"));
  // The move names one weapon, so the second stays the default hash.
  EXPECT_EQ(s->move_weapons->weapon_to_use_2, string_hash());
  // The move just taken leaves no request pending.
  EXPECT_FLOAT_EQ(rig.layer0(als_param_combat_desired_move), static_cast<float>(combat_no_move_request));
  // One frame is about 0.03 s, far short of the signal at 0.3 s.
  EXPECT_EQ(s->attack_applied, 0);

  // While the move plays the subclass names the next move of the chain.
  EXPECT_EQ(rig.frame(), NO_EXIT);
  EXPECT_FLOAT_EQ(rig.layer0(als_param_combat_desired_move), 7.0f);
  EXPECT_FLOAT_EQ(rig.layer0(als_param_combat_script_desired_move), 3.0f);
  EXPECT_EQ(s->count("hit_target taken") + s->count("hit_target not taken"), 0u);

  // Past 0.3 s the hit lands on both targets, once.
  for (int i = 0; i < 8; ++i) EXPECT_EQ(rig.frame(), NO_EXIT);
  // Ten frames in all make about 0.33 s, past the signal at 0.3 s and well before the clip's end
  // at 0.6 s.
  EXPECT_EQ(s->attack_applied, 1);
  // One entry for each of the two targets. A hit repeated on a later frame would raise this to 4
  // or more.
  EXPECT_EQ(s->count("hit_target taken"), 2u);
  EXPECT_LT(first->hit_points.current, before[0]);
  EXPECT_LT(second->hit_points.current, before[1]);
  // The target that came too late for the limit of 2 must not lose any hit points.
  EXPECT_EQ(rig.enemy_hit_points(), enemy_before);
  EXPECT_EQ(s->chain_size, 1);
  EXPECT_FLOAT_EQ(rig.layer0(14), 2.0f);  // COMBAT_NUM_TARGETS
}

TEST_F(CombatState, leaving_the_moves_ends_the_state_by_the_ground_and_the_graph) {
  // One case: the graph node entered, the state of the hero's feet and the exit code expected once
  // the clip has played out.
  struct row {
    const char* node;
    bool manages_standing;
    bool on_floor;
    uint32_t code;
  };
  // The code follows the ground first, then what the node routes. For example, on the floor
  // "combat" leaves with LAND, while "bare", which routes nothing, falls back to SUCCESS; in the
  // air "airborne" has FALL to use.
  const row rows[] = {
      {"combat", true, true, EXIT_WITH_LAND},
      {"bare", true, true, EXIT_WITH_SUCCESS},      // neither LAND nor STAND routed
      {"airborne", true, false, EXIT_WITH_FALL},    // JUMP not routed
      {"combat", true, false, EXIT_WITH_SUCCESS},   // neither JUMP nor FALL routed
      {"combat", false, true, EXIT_WITH_SUCCESS},   // standing not managed
  };
  for (const row& r : rows) {
    SCOPED_TRACE(std::string(r.node) + (r.on_floor ? " on the floor" : " in the air"));
    combat_rig rig({move_state("Punch", 0.3f, 0.1f, punch_move(1, 5))});
    ASSERT_TRUE(rig.ok());
    probe_combat_state* s = rig.enter(r.node);
    ASSERT_NE(s, nullptr);
    rig.standing_on_floor(r.on_floor);
    // Comes after standing_on_floor, which has just switched this flag on. The hero then counts as
    // not managed, although the standing bit itself is set.
    if (!r.manages_standing) rig.hero->standing->flags &= ~standing_interface::flag_allow_manage;
    rig.play("Punch");
    uint32_t code = NO_EXIT;
    // The clip lasts 0.3 s, about 9 frames. The limit of 30 frames, one second, only keeps a state
    // that never exits from looping for ever.
    for (int i = 0; i < 30 && code == NO_EXIT; ++i) code = rig.frame();
    EXPECT_EQ(code, r.code);
    // Going back to a state without a move record ends the chain but does not count as another
    // move or reset the size.
    EXPECT_EQ(s->chain_size, 1);
  }
}

TEST_F(CombatState, a_fighter_without_an_als_module_fails_at_once_even_where_a_landing_is_routed) {
  test_hero_options o;
  o.inode_kinds = {6, 19, 22, 0, 15, 1, 30};  // the kit's modules but the ALS one
  combat_rig rig({}, o);
  // Spelled out in place of ok(), which would fail because the rig has neither animation logic nor
  // machine yet.
  ASSERT_TRUE(rig.arena != nullptr && rig.hero != nullptr && rig.hero->entity != nullptr && rig.pack->loaded);
  ASSERT_EQ(rig.hero->als, nullptr);
  // The constructor returned before this step, so the test supplies the machine that enter() hands
  // to activate.
  rig.machine = std::make_unique<state_machine>(rig.hero->ai, rig.pack->graph(), rig.pack->key());
  probe_combat_state* s = rig.enter("combat");
  ASSERT_NE(s, nullptr);
  // Sets up the very conditions under which "combat" would leave with LAND, to show that the
  // failure takes precedence.
  rig.standing_on_floor(true);
  debug_capture capture;
  // Calls the state directly, because rig.frame() would first go through the missing animation
  // logic.
  EXPECT_EQ(s->frame_advance(1.0f / 30.0f), EXIT_WITH_FAILURE);
  EXPECT_NE(capture.text().find("no ALS module"), std::string::npos);
  // The failure comes before any move is asked for.
  EXPECT_EQ(s->count("get_attack_kind -1"), 0u);
}

TEST_F(CombatState, add_target_refuses_the_actor_and_handles_that_do_not_resolve) {
  combat_rig rig({});
  ASSERT_TRUE(rig.ok());
  probe_combat_state* s = rig.enter("combat");
  ASSERT_NE(s, nullptr);
  s->add_target(rig.hero->entity->handle);
  // Zero is the handle of no entity and must be refused like one that does not resolve.
  s->add_target(0);
  s->add_target(rig.enemy() ^ 0x8000u);  // the slot's earlier generation
  EXPECT_TRUE(s->targets_empty());
  // A valid handle after three refused ones becomes the first target, so the refusals left no gaps
  // behind.
  s->add_target(rig.enemy());
  EXPECT_EQ(s->first_target(), rig.enemy());
  s->release_targets();
  EXPECT_TRUE(s->targets_empty());
}

TEST_F(CombatState, hit_target_goes_through_the_damage_interface_and_never_needs_one) {
  // The same kind of move as the punch but with damage 40 and one flag more, so the two drops in
  // hit points can be compared.
  combo_move_data_desc blocked = punch_move(1, 40);
  blocked.flags[1] = 1u << 31;  // the move's damage comes from its data
  combat_rig rig({move_state("Punch", 0.5f, 0.2f, punch_move(1, 12)), move_state("Blocked", 0.5f, 0.2f, blocked)});
  ASSERT_TRUE(rig.ok());
  probe_combat_state* s = rig.enter("combat");
  ASSERT_NE(s, nullptr);
  // Targets the pending attack gives are the move's: the special ones are
  // not asked for.
  s->pending_targets = {rig.enemy()};
  s->special_targets = {rig.occupant(0)};
  const int32_t before = rig.enemy_hit_points();
  // The three refused calls differ in what is missing: the target, its damage interface, and the
  // move.
  EXPECT_FALSE(s->hit_target(nullptr, nullptr, 0, 0, 0));
  EXPECT_FALSE(s->hit_target(rig.arena->prop, nullptr, 0, 0, 0));  // no damage interface
  EXPECT_FALSE(s->hit_target(rig.arena->enemy, nullptr, 0, 0, 0));   // no move: no damage
  EXPECT_EQ(rig.enemy_hit_points(), before);

  rig.play("Punch");
  rig.frame();
  // Only the enemy is in the list. The occupant offered as a special target was not taken, since
  // the pending attack had already filled it.
  ASSERT_EQ(s->target_list.size(), 1u);
  EXPECT_EQ(s->first_target(), rig.enemy());
  // A move without the explosive flag deals kind 3; the test of the explosive move expects 4.
  EXPECT_EQ(s->get_damage_type(s->move), 3);
  // Calls the hit directly instead of waiting for the signal at 0.2 s, so exactly one hit lies
  // between the two readings.
  EXPECT_TRUE(s->hit_target(rig.arena->enemy, s->move, 0, 0, 0));
  const int32_t punch_drop = before - rig.enemy_hit_points();
  EXPECT_GT(punch_drop, 0);

  EXPECT_TRUE(s->direct_hit_b(rig.arena->enemy, 3));
  // The direct hit marks its own entry, 1, and leaves entry 0 alone.
  EXPECT_EQ(s->direct_hit[0], 0);
  EXPECT_EQ(s->direct_hit[1], 1);
  const int32_t after_direct = rig.enemy_hit_points();
  EXPECT_LT(after_direct, before - punch_drop);

  // The blocked move's 40 from its data: more than three punches' worth.
  rig.play("Blocked");
  rig.frame();
  EXPECT_EQ(s->chain_size, 2);
  EXPECT_EQ(s->direct_hit[1], 0);  // cleared by the new move
  EXPECT_TRUE(s->hit_target(rig.arena->enemy, s->move, 0, 0, 0));
  // Compares with the punch's measured drop instead of a fixed number, so scaling of damage
  // elsewhere does not matter as long as 40 from the data beats three punches.
  EXPECT_GT(after_direct - rig.enemy_hit_points(), 3 * punch_drop);
}

TEST_F(CombatState, an_explosive_move_deals_damage_kind_4) {
  combo_move_data_desc d;
  // Bit 0 of the first flag word is what makes the move explosive; it has no parameters at all.
  d.flags[0] = 1u;
  combat_rig rig({move_state("Blast", 0.5f, 0.2f, d)});
  ASSERT_TRUE(rig.ok());
  probe_combat_state* s = rig.enter("combat");
  ASSERT_NE(s, nullptr);
  rig.play("Blast");
  rig.frame();
  ASSERT_NE(s->move, nullptr);
  EXPECT_EQ(s->get_damage_type(s->move), 4);
}

TEST_F(CombatState, combat_target_test_needs_a_live_damageable_target_of_a_hated_team) {
  combat_rig rig({});
  ASSERT_TRUE(rig.ok());
  entity_base* hero = rig.hero->entity;
  entity_base* enemy = rig.arena->enemy;
  damage_interface* d = damage_interface_of(enemy);
  // One case: the values written to the enemy before the test, with flags2_clear holding the bits
  // to take out of flags2.
  struct row {
    const char* what;
    int32_t hit_points;
    uint32_t flags2_clear;
    uint32_t enemy_team;
    bool expected;
  };
  // The first row passes and the next three each break one condition. Team 20 in the last row
  // still differs from the hero's team 0, so the target is accepted.
  const row rows[] = {
      {"a live enemy of another team", 100, 0, 1, true},
      {"dead", 0, 0, 1, false},
      {"without the combat target bit", 100, 1u << 4, 1, false},
      {"of the attacker's own team", 100, 0, 0, false},
      {"without a team", 100, 0, 20, true},
  };
  for (const row& r : rows) {
    SCOPED_TRACE(r.what);
    // Only flags2 is saved, as it is changed bit by bit; hit points and team are written anew for
    // each row.
    const uint32_t flags2 = d->flags2;
    d->hit_points.current = r.hit_points;
    d->flags2 &= ~r.flags2_clear;
    rig.arena->enemy_ai->team = r.enemy_team;
    EXPECT_EQ(combat_target_test(enemy, hero), r.expected);
    d->flags2 = flags2;
  }
  EXPECT_FALSE(combat_target_test(nullptr, hero));
  EXPECT_FALSE(combat_target_test(rig.arena->prop, hero));  // no damage interface
}

TEST_F(CombatState, grab_tests_read_the_layer_state_of_the_targets_animation) {
  // The grab test goes by the state's name in the layer, so a move with this name and any clip
  // will do.
  combat_rig rig({move_state("Combat_QN_Grapple_Grab", 0.5f, 0.2f, punch_move(1, 0))});
  ASSERT_TRUE(rig.ok());
  entity_base* hero = rig.hero->entity;
  EXPECT_FALSE(combat_target_in_grapple_grab(hero));
  rig.play("Combat_QN_Grapple_Grab");
  // Advances the animation alone: no combat state was entered, so rig.frame() would have nothing
  // to advance.
  rig.als->frame();
  EXPECT_TRUE(combat_target_in_grapple_grab(hero));
  // The two grabs are told apart: playing one must not answer for the other.
  EXPECT_FALSE(combat_target_in_tackle_grab(hero));
  EXPECT_FALSE(combat_target_in_grapple_grab(nullptr));
  EXPECT_FALSE(combat_target_in_grapple_grab(rig.arena->prop));
}

// The flag set a slim actor's basic module would hold, for the one core the
// test gives it to.
ai_flag_set* slim_flags = nullptr;
// Both pointers stand outside the test because the lookup is a lambda without captures and can
// reach only such variables.
ai_core* slim_core = nullptr;

TEST_F(CombatState, old_web_fire_is_the_flag_of_a_slim_actors_basic_module) {
  test_hero_options o;
  // Added to the default modules, unlike the test without ALS, which replaces the whole list.
  o.inode_kinds.push_back(36);  // the basic module
  combat_rig rig({}, o);
  ASSERT_TRUE(rig.ok());
  ai_flag_set flags;
  flags.built = 1;
  slim_flags = &flags;
  slim_core = rig.hero->ai;
  // Answers for the hero's core only, so the enemy's core counts as having no basic module.
  ai_set_basic_flags_lookup([](ai_core* core) { return core == slim_core ? slim_flags : nullptr; });
  struct row {
    bool slim;
    bool old_web_fire;
    bool expected;
  };
  // Both flags are needed: the first row has both, and each of the others lacks one.
  const row rows[] = {{true, true, true}, {false, true, false}, {true, false, false}};
  for (const row& r : rows) {
    SCOPED_TRACE(std::string(r.slim ? "slim" : "not slim") + (r.old_web_fire ? ", flag on" : ", flag off"));
    flags.set(538, r.slim);  // is_slim_actor
    flags.set(6, r.old_web_fire);
    EXPECT_EQ(combat_target_allows_old_web_fire(rig.hero->entity), r.expected);
  }
  // The enemy's core has no basic module; a prop no AI.
  EXPECT_FALSE(combat_target_allows_old_web_fire(rig.arena->enemy));
  EXPECT_FALSE(combat_target_allows_old_web_fire(rig.arena->prop));
  EXPECT_FALSE(combat_target_allows_old_web_fire(nullptr));
  // The flag set is a local of this test, so the lookup and both pointers must be dropped before
  // it goes out of scope.
  ai_set_basic_flags_lookup(nullptr);
  slim_flags = nullptr;
  slim_core = nullptr;
}

TEST_F(CombatState, a_chained_move_keeps_its_targets_only_when_it_asks_to) {
  // "Follow" differs from "Fresh" only by this flag, so the difference in targets further down
  // comes from it alone.
  combo_move_data_desc keeps = punch_move(1, 5);
  keeps.flags[0] = 1u << 2;  // keeps the targets it has
  combat_rig rig({move_state("Punch", 0.5f, 0.4f, punch_move(1, 5)), move_state("Follow", 0.5f, 0.4f, keeps),
                  move_state("Fresh", 0.5f, 0.4f, punch_move(1, 5))});
  ASSERT_TRUE(rig.ok());
  probe_combat_state* s = rig.enter("combat");
  ASSERT_NE(s, nullptr);
  // Only the first move gets a target this way. Whatever later moves hold must have been carried
  // over.
  s->pending_targets = {rig.enemy()};
  rig.play("Punch");
  rig.frame();
  ASSERT_EQ(s->first_target(), rig.enemy());

  // The next moves' pending attacks name nobody.
  s->pending_targets.clear();
  rig.play("Follow");
  rig.frame();
  // A move requested while another plays extends the same chain, from 1 to 2, without the state
  // ending in between.
  EXPECT_EQ(s->chain_size, 2);
  EXPECT_EQ(s->first_target(), rig.enemy());
  rig.play("Fresh");
  rig.frame();
  EXPECT_EQ(s->chain_size, 3);
  // Without the flag the old target is dropped at the move's start, and with nobody named the list
  // stays empty.
  EXPECT_TRUE(s->targets_empty());
  EXPECT_FLOAT_EQ(rig.layer0(14), 0.0f);  // COMBAT_NUM_TARGETS

  // Ending the state lets the animation pick no further move.
  rig.state->deactivate(nullptr);
  EXPECT_FLOAT_EQ(rig.layer0(als_param_combat_desired_move), static_cast<float>(combat_no_move_request));
  // Clears the pointer so that the rig's destructor does not deactivate the state again.
  rig.state.reset();
}

}  // namespace

namespace {

TEST_F(CombatState, a_hero_hanging_from_his_webs_lets_go_of_them_when_it_ends_unless_he_swings_on) {
  // One case: the class of the state that follows, and whether the hero should still hang from his
  // webs afterwards.
  struct row {
    const char* next_class;  // null: no next state
    bool swings_on;
  };
  // The three swing classes take the webs over as they are. Any other next state listed here, or
  // none, means letting go.
  const row rows[] = {{"plr_loco_swing_base_state", true},
                      {"plr_loco_swing_launch_state", true},
                      {"plr_loco_swing_state", true},
                      {"plr_loco_standing_state", false},
                      {"plr_loco_jump_fly_state", false},
                      {nullptr, false}};
  for (const row& r : rows) {
    SCOPED_TRACE(r.next_class != nullptr ? r.next_class : "no next state");
    combat_rig rig({});
    ASSERT_TRUE(rig.ok());
    ASSERT_NE(rig.enter("combat"), nullptr);
    quellan_dvx_player_interface* pi = rig.hero->player;
    physical_interface* ph = rig.hero->physical;
    standing_interface* si = rig.hero->standing;
    // Hanging from both webs as a swing leaves him for an attack: the
    // lines out, their pendulums on the body, no gravity, no standing
    // management.
    web_line* w0 = pi->get_web(0);
    web_line* w1 = pi->get_web(1);
    ASSERT_NE(w0, nullptr);
    ASSERT_NE(w1, nullptr);
    w0->anchor.active = w1->anchor.active = 1;
    // The first web goes with pendulum 2 and the second with 3, and the checks below look for the
    // same pairs.
    ph->set_pendulum(2, &w0->anchor);
    ph->set_pendulum(3, &w1->anchor);
    ph->set_gravity_enabled(false);
    si->flags &= ~standing_interface::flag_allow_manage;
    // Set on purpose, so that it can be seen whether ending the state clears it.
    si->set_bit(standing_interface::flag_standing, true);

    // Only the class hash is filled in, as that is what tells a swing from any other next state
    // here.
    state_graph_node next;
    if (r.next_class != nullptr) next.class_hash = mash_name_hash(r.next_class);
    rig.state->deactivate(r.next_class != nullptr ? &next : nullptr);
    rig.state.reset();

    EXPECT_EQ(pi->is_any_web_attached(), r.swings_on);
    // Swinging on must leave the very same anchors in place, not merely some pendulum.
    EXPECT_EQ(ph->get_pendulum(2), r.swings_on ? &w0->anchor : nullptr);
    EXPECT_EQ(ph->get_pendulum(3), r.swings_on ? &w1->anchor : nullptr);
    // Gravity and standing management come back exactly when the webs are let go; a hero who
    // swings on keeps both switched off.
    EXPECT_EQ((ph->flags & physical_interface::flag_gravity) != 0, !r.swings_on);
    EXPECT_EQ((si->flags & standing_interface::flag_allow_manage) != 0, !r.swings_on);
    EXPECT_EQ(si->is_standing(), r.swings_on) << "standing is cleared with the webs";
  }
}

TEST_F(CombatState, a_hero_without_webs_out_keeps_his_standing_and_gravity_when_it_ends) {
  combat_rig rig({});
  ASSERT_TRUE(rig.ok());
  ASSERT_NE(rig.enter("combat"), nullptr);
  physical_interface* ph = rig.hero->physical;
  standing_interface* si = rig.hero->standing;
  // The same settings as a hanging hero has, but with no web out. Gravity and management must stay
  // off and standing must stay on, which shows that the webs, and not the switched-off settings,
  // trigger the clean-up.
  ph->set_gravity_enabled(false);
  si->flags &= ~standing_interface::flag_allow_manage;
  si->set_bit(standing_interface::flag_standing, true);
  rig.state->deactivate(nullptr);
  rig.state.reset();
  EXPECT_EQ(ph->flags & physical_interface::flag_gravity, 0u);
  EXPECT_EQ(si->flags & standing_interface::flag_allow_manage, 0u);
  EXPECT_TRUE(si->is_standing());
}

}  // namespace
