/*
 * Exercises a combat state on a complete hero fixture and checks what it leaves in the animation
 * layer, the fighter's interfaces, the script arrays and its targets. A probe subclass feeds the
 * base the answers a test sets and logs the calls the base makes. A rig builds arena, hero, graph
 * and animation. The usual order is ok(), enter(), play() and then frame(), which advances the
 * animation before the state. The fixture replaces global service tables with recorders, and these
 * reach the running test through file-level pointers because their lambdas capture nothing.
 */
#include "ai/framework/combat/combat_state.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <algorithm>
#include <cfloat>
#include <cmath>
#include <cstring>
#include <memory>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "ai/civilian/car/ai_car_inode.h"
#include "ai/combat/moves/strength_test_start.h"
#include "ai/framework/actor_core/ai_core.h"
#include "ai/framework/ai_flag_set.h"
#include "ai/framework/combat/combat_hero_services.h"
#include "ai/framework/combat/combat_state_internal.h"
#include "ai/framework/combat/cpu_combat_inode.h"
#include "ai/framework/combat/combo_move_data.h"
#include "ai/framework/states/state_factory.h"
#include "ai/framework/states/state_machine.h"
#include "ai/locomotion/als_inode.h"
#include "ai/names/state_exit_code.h"
#include "anim/als/machine/als_state_machine.h"
#include "anim/als/als_variable_names.h"
#include "core/base/service_table.h"
#include "core/locks/recursive_lock.h"
#include "core/strings/string_hash.h"
#include "entity/actor/actor.h"
#include "entity/actor/actor_services.h"
#include "entity/events/event.h"
#include "entity/interface_tables/entity_interface_table.h"
#include "entity/model/entity_names.h"
#include "entity/model/entity_test_support.h"
#include "fixtures/ai_data/combat/combo_move_data_writer.h"
#include "fixtures/support/debug_capture.h"
#include "fixtures/hero_kit/anims/hero_als.h"
#include "fixtures/hero_kit/hero_kit.h"
#include "hero/interface/hero_globals.h"
#include "hero/player/quellan_dvx_player_interface.h"
#include "hero/player_interface/webs/web_line.h"
#include "hero/states/ground/hero_ground_test_support.h"
#include "interfaces/damage/damage_interface.h"
#include "interfaces/physical/physical_interface.h"
#include "interfaces/standing_interface.h"
#include "interfaces/time_interface.h"
#include "physics/collision_geometry.h"
#include "resources/classes/mash_name_hash.h"
#include "resources/handlers/resource_handler.h"
#include "resources/mash/mash_info.h"
#include "script/vm/instances/script_ref_table.h"

namespace {

uint32_t h(const char* text) { return string_hash(text).value; }

// A fighter's combat state as small as the shared machinery allows: it asks
// for the moves a test sets, adds the targets its "pending attack" names and
// records what the machinery calls.
class probe_combat_state : public combat_state {
  // The registered name has to match the class= entries in graph_text. combat_rig::enter() creates
  // the state from the node's class hash and casts the result to this type without checking it.
  MASH_CLASS(probe_combat_state, "probe_combat_state", combat_state)

 public:
  probe_combat_state() {}

  // Logs the argument as it arrives and leaves it unchanged, so a log entry of "initial -1" shows
  // that the caller preset it to -1.
  int32_t get_initial_move_request(int32_t* arg) override {
    calls.push_back("initial " + std::to_string(*arg));
    return first_kind;
  }
  // The incoming argument is logged before it is overwritten, which lets a test count "choose -1"
  // to learn whether the base asked at all. With next_kind at the scripted request and
  // next_script_move at 3, the scripts see 22 + 3 = 25.
  int32_t choose_move_request(float, int32_t* arg) override {
    calls.push_back("choose " + std::to_string(*arg));
    *arg = next_script_move;
    return next_kind;
  }
  // The move's targets are added from inside the start hook. When this puts a target on the list,
  // the base does not go on to ask custom_gather_targets; the hit_target test sets both lists and
  // ends with one target.
  void on_move_started() override {
    calls.push_back("on_move_started");
    for (entity_handle t : pending_targets) add_target(t);
  }
  void update_move_params(const combo_move_data* m, bool started) override {
    calls.push_back("update_move_params");
    combat_state::update_move_params(m, started);
  }
  // Passes the handles on unfiltered, the fighter's own and stale ones included, so that the
  // base's refusals and the move's target limit decide what stays. An empty list gives false,
  // meaning nothing was gathered here.
  bool custom_gather_targets(const combo_move_data*, std::vector<target_hit_info>& out) override {
    for (entity_handle t : special_targets) out.push_back({t, -1.0f, -10000.0f, 0});
    return !special_targets.empty();
  }
  // The base runs first because the log entry carries its verdict. Tests count "hit_target taken"
  // to see how many hits landed.
  bool hit_target(entity_base* target, const combo_move_data* m, uint32_t a, uint32_t b, uint32_t c) override {
    const bool taken = combat_state::hit_target(target, m, a, b, c);
    calls.push_back(std::string("hit_target ") + (taken ? "taken" : "not taken"));
    return taken;
  }
  void update_move_values(const combo_move_data* m, als_inode* als, float dt) override {
    calls.push_back("update_move_values");
    combat_state::update_move_values(m, als, dt);
  }
  // A fixed answer in place of real landing damage. It decides whether a landing may become a
  // ground splat, provided that the node routes one.
  bool apply_landing_damage(float) override { return landing_hurts; }
  // target_sync_active is read before the base version runs, so the entry reflects the sync that
  // existed at the time of the call. A call with keep set, or with no sync running, leaves no
  // trace in the log.
  void end_target_sync(bool keep) override {
    if (!keep && target_sync_active != 0) calls.push_back("end_target_sync");
    combat_state::end_target_sync(keep);
  }
  // The base frame returns this code from now on (as a timed-out node does).
  void force_base_exit(uint32_t code) { timeout_code = code; }

  int32_t first_kind = 0;
  int32_t next_kind = combat_no_move_request;
  // Reaches the base through *arg in choose_move_request. It matters for the scripted request,
  // whose script number is the table entry plus this index.
  int32_t next_script_move = -1;
  bool landing_hurts = false;
  std::vector<entity_handle> pending_targets;
  std::vector<entity_handle> special_targets;
  // Nothing in this class clears the log, so counts run on when the same object is activated
  // again.
  std::vector<std::string> calls;

  // Compares whole strings, so counting "initial -1" does not pick up a call made with another
  // argument.
  size_t count(const std::string& what) const {
    size_t n = 0;
    for (const std::string& c : calls) n += c == what ? 1 : 0;
    return n;
  }
};

// A move state in the combat category: a one-shot clip with its "ATTACK"
// signal at attack_at, back to "Idle_Walk_Run" (no move record, another
// category) once played out.
hero_als_state move_state(const char* name, float length, float attack_at, const combo_move_data_desc& move) {
  hero_als_state s;
  s.state = name;
  s.clip.name = std::string("probe_") + name;
  s.clip.length = length;
  s.clip.events.push_back({"ATTACK", attack_at});
  s.then = "Idle_Walk_Run";
  s.combo_move = move;
  // Sharing the category with ready_state() means that going from the ready state to a move is not
  // leaving combat. Falling back to Idle_Walk_Run at the clip's end is, and the test on leaving
  // the category waits for that.
  s.category = "Combat";
  return s;
}

// The category's ready state, which the opening phase asks for.
hero_als_state ready_state() {
  hero_als_state s;
  s.state = "Combat";
  s.clip.name = "probe_ready";
  s.clip.length = 1.0f;
  // Loops so that the opening phase can last as many frames as a test wants. The state carries no
  // combo_move, so being in it does not count as a move and chain_size stays 0.
  s.clip.loops = true;
  s.category = "Combat";
  return s;
}

combo_move_data_desc punch_move(int32_t max_targets, int32_t damage) {
  combo_move_data_desc d;
  d.params.values.push_back(param_desc::of_int(h("max_targets"), max_targets));
  d.params.values.push_back(param_desc::of_int(h("damage"), damage));
  // Has to stay the last parameter: the test of a new move and its chain removes it with
  // pop_back() to get a move that names no weapon.
  d.params.values.push_back(param_desc::of_hash(h("weapon_to_use"), h("fist")));
  return d;
}

// Node by node, which of the ground exits the graph routes.
const char* const graph_text =
    ">combat: class=probe_combat_state on_land=standing on_stand=standing\n"
    "bare: class=probe_combat_state\n"
    "airborne: class=probe_combat_state on_land=standing on_fall=standing\n"
    "falls: class=probe_combat_state on_fall=standing\n"
    "stands: class=probe_combat_state on_stand=standing\n"
    "splats: class=probe_combat_state on_land=standing on_ground_splat=standing\n"
    "standing: class=probe_combat_state\n"
    "early: class=probe_combat_state on_swing=standing on_jump_launch=standing\n";

// Owns the arena, the hero, the graph, the animation rig and one combat state. The constructor can
// stop early, so a test has to check ok() before it uses the rig.
struct combat_rig {
  explicit combat_rig(const std::vector<hero_als_state>& moves, const test_hero_options& hero_options = {}) {
    arena = make_hero_arena();
    hero = make_test_hero(hero_options);
    pack = std::make_unique<hero_ground_test::graph_pack>(graph_text);
    // A hero without one of these parts leaves als and machine null, and ok() then reports false.
    // The test of a fighter without an ALS module relies on this early return and makes the
    // machine itself.
    if (hero == nullptr || hero->entity == nullptr || hero->ai == nullptr || hero->als == nullptr) return;
    hero_als_rig_options o;
    o.owner = hero->entity;
    // The kit's states are needed as well: moves made by move_state() go back to Idle_Walk_Run
    // when they are played out, and that state is not among those added below.
    o.states = hero_als_states();
    o.states.push_back(ready_state());
    o.states.insert(o.states.end(), moves.begin(), moves.end());
    als = std::make_unique<hero_als_rig>(o);
    als->bind(*hero->als);
    als->frame();
    machine = std::make_unique<state_machine>(hero->ai, pack->graph(), pack->key());
  }
  // The order matters. Deactivation removes callbacks from the hero's entity and writes to his
  // animation layer, so the state has to end while both still exist. The other parts then go
  // before the arena they were built in. A test that has already reset the state skips the first
  // step.
  ~combat_rig() {
    if (state != nullptr) state->deactivate(nullptr);
    state.reset();
    machine.reset();
    als.reset();
    hero.reset();
    pack.reset();
    arena.reset();
  }

  // Exactly two occupants are required because occupant() indexes the list without a check. The
  // pack can be read without a null test since the constructor makes it before its early return.
  bool ok() const {
    return arena != nullptr && arena->enemy != nullptr && arena->occupants.size() == 2 && hero != nullptr &&
           hero->entity != nullptr && pack->loaded && als != nullptr && als->ok() && machine != nullptr;
  }

  // Looks the node up by name, creates the state from the node's class and activates it on the
  // rig's machine. Null means that the graph has no such node or the factory no such class; tests
  // assert on the result before going on.
  probe_combat_state* enter(const char* at) {
    const state_graph_node* n = pack->graph()->find_node(h(at));
    if (n == nullptr) return nullptr;
    enhanced_state* s = create_state_from_hash(n->class_hash);
    if (s == nullptr) return nullptr;
    // The rig takes ownership before the activation. A state entered earlier would be destroyed
    // here without a deactivate() call, which is why the tests enter one state per rig.
    state.reset(s);
    s->activate(machine.get(), n, nullptr, 0);
    return static_cast<probe_combat_state*>(s);
  }

  // One frame: the logic system's, then the state's.
  uint32_t frame(float dt = 1.0f / 30.0f) {
    // The animation goes first so that the state reads the layer as this frame left it. That is
    // why play("Punch") followed by a single frame() already gives a chain_size of 1.
    als->frame(dt);
    return state->frame_advance(dt);
  }
  // The layer's rules take the requested move: the test stands in for them.
  void play(const char* move) { hero->als->request_state(string_hash(move), 0, 0, false, true, 0); }

  float layer0(uint32_t index) const { return hero->als->get_layer_machine(0)->number_variable(index); }
  uint32_t layer0_hash(uint32_t index) const { return hero->als->get_layer_machine(0)->hash_variable(index); }
  // Turns standing management on along with setting the standing bit. A test that wants standing
  // unmanaged has to clear flag_allow_manage after each call, as the test on leaving the category
  // does.
  void standing_on_floor(bool on) {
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

// What the services above the AI were asked.
struct world_record {
  // Counts the calls rather than holding the current setting, so that a second request for a
  // slow-down that is already on would show up as 2.
  int slowdown_on = 0;
  int slowdown_off = 0;
  bool strength_test_active = false;
};
// The recorders below dereference this without a check. SetUp points it at the fixture's record
// before installing them, and TearDown removes them before it goes back to null.
world_record* world_calls = nullptr;

// Starts from the table in force and replaces a single entry, so the other world services keep
// working as they did.
ai_world_services recording_world() {
  ai_world_services s = ai_world();
  s.set_global_slowdown = [](bool on) { ++(on ? world_calls->slowdown_on : world_calls->slowdown_off); };
  return s;
}

// Getter and setter share one flag. A test can therefore pretend that a strength test is running
// and afterwards see whether the state ended it.
combat_hero_services recording_strength_flag() {
  combat_hero_services s = combat_hero();
  s.strength_test_active = [] { return world_calls->strength_test_active; };
  s.set_strength_test_active = [](bool on) { world_calls->strength_test_active = on; };
  return s;
}

// One counter for whatever events a test subscribes count_raised to. SetUp sets it to 0, so a test
// compares absolute numbers.
int raised_count = 0;
void count_raised(event*, uint32_t, uint32_t) { ++raised_count; }

// Holds the service replacements for the length of a test. The installs sit in optionals so that
// SetUp can make them after the world exists and TearDown can remove them in a chosen order.
class CombatState : public entity_test::world_fixture {
 protected:
  void SetUp() override {
    world_fixture::SetUp();
    hero_ground_test::bind_rig_classes();
    // The binding may report false for a class that is bound already. What counts then is that the
    // factory can create it, because enter() depends on that.
    ASSERT_TRUE(bind_test_state_class<probe_combat_state>() ||
                create_state_from_hash(probe_combat_state::mash_class_hash) != nullptr);
    actor_ai_services teams = actor_ai();
    // Two teams hate one another exactly when their numbers differ. A target with the attacker's
    // own number is therefore spared, while number 20, which the target test labels as no team,
    // still counts as hated.
    teams.team_hates = [](uint32_t a, uint32_t b) { return a != b; };
    hating.emplace(actor_ai, teams);
    world_calls = &calls;
    world.emplace(ai_world, recording_world());
    strength_flag.emplace(combat_hero, recording_strength_flag());
    raised_count = 0;
  }
  // Undoes SetUp in reverse. The two recorders go before world_calls is cleared, because they read
  // through it, and the world fixture goes last since the rest was built upon it.
  void TearDown() override {
    strength_flag.reset();
    world.reset();
    world_calls = nullptr;
    hating.reset();
    reset_hero_globals();
    resource_handler_table_reset();
    world_fixture::TearDown();
  }
  std::optional<scoped_install<actor_ai_services>> hating;
  std::optional<scoped_install<ai_world_services>> world;
  std::optional<scoped_install<combat_hero_services>> strength_flag;
  world_record calls;
};

// ---- identity ----------------------------------------------------------------------------------

TEST_F(CombatState, is_a_combat_category_state_that_needs_the_als_module_once) {
  combat_rig rig({});
  ASSERT_TRUE(rig.ok());
  probe_combat_state* s = rig.enter("combat");
  ASSERT_NE(s, nullptr);
  EXPECT_TRUE(s->is_combat_state());
  EXPECT_EQ(s->get_category(), 2u);
  EXPECT_TRUE(s->is_a(mash_name_hash("combat_state")));
  EXPECT_TRUE(s->is_a(mash_name_hash("enhanced_state")));
  EXPECT_FALSE(s->is_a(mash_name_hash("attack_enabled_state")));
  std::vector<uint32_t> list;
  // Collects into the same list a second time: a module that is already listed must not be entered
  // twice, and the count below expects a single entry.
  s->collect_required_inodes(list);
  s->collect_required_inodes(list);
  EXPECT_EQ(std::count(list.begin(), list.end(), als_inode::mash_class_hash), 1);
  // The base's first request leaves the caller's preset argument alone.
  int32_t arg = -1;
  // The qualified call bypasses the probe's override and reaches the base's own answer.
  EXPECT_EQ(s->combat_state::get_initial_move_request(&arg), 0);
  EXPECT_EQ(arg, -1);
}

// ---- activation and deactivation ----------------------------------------------------------------

constexpr const char* dilation_event_names[6] = {"TIME_DILATION_SET", "TIME_DILATION_START", "TIME_DILATION_END",
                                                 "HIT_DILATION", "HIT_DILATION_TARGET", "HIT_DILATION_WORLD"};

// Runs activation and deactivation twice on one object. The second round would fail if the first
// had left a callback, a script array or a flag behind, or had made the state unfit to be used
// again.
TEST_F(CombatState, activation_subscribes_makes_the_arrays_and_marks_the_interfaces_and_deactivation_undoes_it) {
  combat_rig rig({});
  ASSERT_TRUE(rig.ok());
  entity_base* hero = rig.hero->entity;
  // Taken before the state is entered, so that the later comparisons measure the state's own
  // arrays and not what the rig already holds.
  const uint32_t live_before = script_ref_table_live();
  for (int round = 0; round < 2; ++round) {
    SCOPED_TRACE(round == 0 ? "first activation" : "the same state again");
    probe_combat_state* s = round == 0 ? rig.enter("combat") : static_cast<probe_combat_state*>(rig.state.get());
    ASSERT_NE(s, nullptr);
    if (round == 1) s->activate(rig.machine.get(), s->get_node(), nullptr, 0);
    for (const char* name : combat_anim_event::names) EXPECT_TRUE(hero->has_callbacks(h(name))) << name;
    for (const char* name : dilation_event_names) EXPECT_TRUE(hero->has_callbacks(h(name))) << name;
    // The five are the four lists checked next and the array behind move_values.
    EXPECT_EQ(script_ref_table_live(), live_before + 5) << "five script arrays";
    for (combat_array_holder* a : {s->target_list, s->contact_list, s->previous_target_list, s->sync_partners})
      EXPECT_TRUE(a != nullptr && dynamic_array_is_empty(a));
    ASSERT_EQ(s->move_value_count(), combat_move_value_count);
    EXPECT_EQ(s->move_value(0), 0.0f);
    // Slot 50 is the last of the fifty-one values and carries the script number of the requested
    // move. It starts at -1, the number move_request_to_script_number() gives when there is no
    // valid request.
    EXPECT_EQ(s->move_value(50), -1.0f);
    ASSERT_NE(s->hit_entities, nullptr);
    EXPECT_NE(rig.hero->physical->flags & 0x400u, 0u);
    EXPECT_NE(rig.hero->damage->flags & 0x20000000u, 0u);
    EXPECT_EQ(s->first_frame, 1);
    EXPECT_EQ(s->pending_exit, static_cast<int32_t>(NO_EXIT));
    EXPECT_EQ(s->recovery_time, -1.0f);
    // Slots 0 and 2 take the start and end values from the time dilation callbacks, and FLT_MAX
    // stays there until such an event comes. Slot 4 is not written by those callbacks.
    EXPECT_EQ(s->time_dilation[0], FLT_MAX);
    EXPECT_EQ(s->time_dilation[4], 1.0f);
    EXPECT_EQ(s->time_dilation_mode, rig.hero->entity->is_hero() ? 0 : 1);
    for (int32_t cb : s->callbacks) EXPECT_EQ(cb, -1);

    // Whatever the state wrote, the layer is idle afterwards.
    rig.hero->als->set_float_param(als_var::COMBAT_DESIRED_MOVE, 4.0f, 0);
    rig.hero->als->set_float_param(als_var::COMBAT_ACTIVE, 1.0f, 0);
    rig.hero->als->set_float_param(als_var::COMBAT_PRIMARY_TARGET_TYPE, 3.0f, 0);
    rig.hero->als->set_hash_param(als_var::COMBAT_PRIMARY_TARGET_ID, string_hash("someone"), 0);
    // Set by hand so that the deactivation has a count to publish; the layer is expected to show
    // this same 3 afterwards.
    s->moves_with_same_primary_target = 3;
    // The interface is made on demand, so it has to be created before the deactivation for its
    // flag to be there to observe.
    time_interface* time = create_time_interface_on_demand(rig.hero->entity);
    ASSERT_NE(time, nullptr);
    time->ignore_last_world_factor = 1;
    s->deactivate(nullptr);
    EXPECT_EQ(time->ignore_last_world_factor, 0) << "the fight's time exemption ends with it";
    for (const char* name : combat_anim_event::names) EXPECT_FALSE(hero->has_callbacks(h(name))) << name;
    for (const char* name : dilation_event_names) EXPECT_FALSE(hero->has_callbacks(h(name))) << name;
    EXPECT_EQ(script_ref_table_live(), live_before);
    EXPECT_EQ(s->target_list, nullptr);
    EXPECT_EQ(s->move_values, nullptr);
    EXPECT_EQ(s->hit_entities, nullptr);
    EXPECT_EQ(rig.hero->physical->flags & 0x400u, 0u);
    EXPECT_EQ(rig.hero->damage->flags & 0x20000000u, 0u);
    // Four of these variables were preset to other values above: 4, 1, 3 and the hash of
    // "someone". Finding 38, 0, -2 and 0 now shows that the deactivation wrote them and did not
    // just leave them alone.
    EXPECT_FLOAT_EQ(rig.layer0(als_var::COMBAT_DESIRED_MOVE), 38.0f);
    EXPECT_FLOAT_EQ(rig.layer0(als_var::COMBAT_ACTIVE), 0.0f);
    EXPECT_FLOAT_EQ(rig.layer0(als_var::COMBAT_DESIRED_BRANCH), -1.0f);
    EXPECT_FLOAT_EQ(rig.layer0(als_var::COMBAT_PRIMARY_TARGET_TYPE), -2.0f);
    EXPECT_FLOAT_EQ(rig.layer0(als_var::WEBCAST_APPROACH_UNRESOLVED), 1.0f);
    EXPECT_FLOAT_EQ(rig.layer0(als_var::COMBAT_SAME_PRIMARY_TARGET), 1.0f);
    EXPECT_FLOAT_EQ(rig.layer0(als_var::COMBAT_MOVES_WITH_SAME_PRIMARY_TARGET), 3.0f);
    EXPECT_EQ(rig.layer0_hash(als_var::COMBAT_PRIMARY_TARGET_ID), 0u);
    // A second deactivation finds nothing left to release.
    s->deactivate(nullptr);
    EXPECT_EQ(script_ref_table_live(), live_before);
  }
  rig.state.reset();
}

TEST_F(CombatState, a_state_ended_during_a_strength_test_fails_it_once) {
  combat_rig rig({});
  ASSERT_TRUE(rig.ok());
  probe_combat_state* s = rig.enter("combat");
  ASSERT_NE(s, nullptr);
  rig.hero->entity->add_callback(event_id::STRENGTH_TEST_FAILURE, count_raised, 0, false);
  // The state learns of the test through the recorder that reads this flag. Ending the state
  // raises the failure and clears the flag, so the second activation and deactivation finds no
  // test running and raised_count stays at 1.
  calls.strength_test_active = true;
  s->deactivate(nullptr);
  EXPECT_EQ(raised_count, 1);
  EXPECT_FALSE(calls.strength_test_active);
  s->activate(rig.machine.get(), s->get_node(), nullptr, 0);
  s->deactivate(nullptr);
  EXPECT_EQ(raised_count, 1) << "no test running: nothing raised";
  rig.state.reset();
}

TEST_F(CombatState, a_state_whose_arrays_cannot_be_made_reports_it_and_exits_with_failure_on_its_first_frame) {
  combat_rig rig({move_state("Punch", 0.5f, 0.2f, punch_move(1, 10))});
  ASSERT_TRUE(rig.ok());
  // The session's table is gone: no script array can be had.
  destroy_script_ref_table();
  // Capturing begins before enter(), because the message is printed during the activation. The
  // table was removed after the rig had been built, so the failure falls on the state's own
  // arrays.
  debug_capture capture;
  probe_combat_state* s = rig.enter("combat");
  ASSERT_NE(s, nullptr);
  EXPECT_NE(capture.text().find("no memory for the script arrays"), std::string::npos);
  rig.play("Punch");
  // A playable move is waiting, yet the frame has to fail before looking at it: on_move_started is
  // not called. Without arrays there is nowhere to put the move's targets or values.
  EXPECT_EQ(rig.frame(), EXIT_WITH_FAILURE);
  EXPECT_EQ(s->count("on_move_started"), 0u);
  // Nothing is added to a list that was never made.
  s->add_target(rig.enemy());
  EXPECT_TRUE(s->targets_empty());
  EXPECT_FALSE(s->is_target(rig.enemy()));
  s->deactivate(nullptr);
  rig.state.reset();
}

// The main thread makes, fills and releases the lists while another reads them. What is tested is
// that a reader can meet a list in the middle of being released or remade and still get an answer.
TEST_F(CombatState, is_target_from_another_thread_sees_the_lists_whole_or_not_at_all) {
  combat_rig rig({});
  ASSERT_TRUE(rig.ok());
  probe_combat_state* s = rig.enter("combat");
  ASSERT_NE(s, nullptr);
  const entity_handle enemy = rig.enemy();
  std::atomic<bool> stop{false};
  std::atomic<int> reads{0};
  std::atomic<int> seen{0};
  // The results of first_target() and target_count() are dropped on purpose: the calls matter for
  // crossing the list changes, not for what they return, which depends on timing.
  std::thread reader([&] {
    while (!stop.load()) {
      if (s->is_target(enemy)) seen.fetch_add(1);
      s->first_target();
      s->target_count();
      reads.fetch_add(1);
    }
  });
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
  // Limited both by rounds and by time, so a slow machine ends the loop after 20 seconds instead
  // of running all 300 rounds.
  for (int i = 0; i < 300 && std::chrono::steady_clock::now() < deadline; ++i) {
    s->add_target(enemy);
    s->deactivate(nullptr);
    s->activate(rig.machine.get(), s->get_node(), nullptr, 0);
  }
  // The reader must have run alongside at least once before it stops.
  while (reads.load() == 0 && std::chrono::steady_clock::now() < deadline) std::this_thread::yield();
  // Has to be set before join(), since the reader's loop ends on nothing else.
  stop = true;
  reader.join();
  EXPECT_GT(reads.load(), 0);
  EXPECT_GE(seen.load(), 0);
}

// ---- the frame ---------------------------------------------------------------------------------

std::vector<float>* desired_writes = nullptr;

// Until a move plays, one frame writes the desired move twice, and the variable afterwards holds
// just the second value. The test therefore listens to the writes themselves to see both values
// and their order.
TEST_F(CombatState, the_opening_phase_asks_for_the_initial_move_and_the_category_until_a_move_plays) {
  combat_rig rig({move_state("Punch", 0.5f, 0.2f, punch_move(1, 10))});
  ASSERT_TRUE(rig.ok());
  rig.standing_on_floor(true);
  probe_combat_state* s = rig.enter("combat");
  ASSERT_NE(s, nullptr);
  // Two different numbers, so that the list of writes tells which of the two hooks each came from.
  s->first_kind = 5;
  s->next_kind = 7;
  std::vector<float> writes;
  desired_writes = &writes;
  combat_hero_services watch = combat_hero();
  // The lambda cannot capture, so it reaches the vector through desired_writes. Writes to other
  // variables are left out, since the frame sets more than this one.
  watch.float_written = [](const als_inode*, uint32_t index, float value, int32_t) {
    if (index == als_var::COMBAT_DESIRED_MOVE) desired_writes->push_back(value);
  };
  {
    // The inner block limits the listener to the first frame. It is uninstalled when the block
    // ends, before desired_writes is cleared; otherwise the next frame's write would go through a
    // null pointer.
    scoped_install<combat_hero_services> watching(combat_hero, watch);
    EXPECT_EQ(rig.frame(), NO_EXIT);
  }
  desired_writes = nullptr;
  // The initial request first, then, with the layer in the category's state,
  // the subclass's choice.
  EXPECT_EQ(writes, (std::vector<float>{5.0f, 7.0f}));
  EXPECT_EQ(s->count("initial -1"), 1u) << "the caller's preset reaches the subclass";
  EXPECT_FLOAT_EQ(rig.layer0(als_var::COMBAT_STRENGTH_TEST_STATUS), -2.0f);
  string_hash state;
  EXPECT_EQ(rig.hero->als->get_state_name(&state, 0)->value, h("Combat")) << "the layer went to the category";
  EXPECT_EQ(rig.frame(), NO_EXIT);
  EXPECT_EQ(s->count("initial -1"), 2u) << "asked every frame until a move plays";
  EXPECT_EQ(s->chain_size, 0);
  EXPECT_EQ(s->count("on_move_started"), 0u);
  EXPECT_EQ(s->move_value(50), 21.0f) << "request 7 is script number 21";
}

TEST_F(CombatState, a_new_move_counts_the_chain_takes_its_targets_and_the_requests_reach_the_layer_and_scripts) {
  // The move hits the targets it took (5.20), without a reach test (1.26);
  // it names no weapon, so its window runs the hit step.
  combo_move_data_desc punch = punch_move(2, 25);
  // The numbers in the comment above count the flag words from 1 while the array counts from 0:
  // 5.20 is bit 20 of flags[4], and 1.26 is bit 26 of flags[0].
  punch.flags[4] |= 1u << 20;
  punch.flags[0] |= 1u << 26;
  punch.params.values.pop_back();  // weapon_to_use
  combat_rig rig({move_state("Punch", 0.6f, 0.3f, punch)});
  ASSERT_TRUE(rig.ok());
  rig.standing_on_floor(true);
  probe_combat_state* s = rig.enter("combat");
  ASSERT_NE(s, nullptr);
  // The special targets name four, the limit is 2: the actor himself and a
  // stale handle are refused and count for nothing; the enemy comes too late.
  const entity_handle stale = rig.occupant(1) ^ 0x8000u;
  // Traced with a limit of 2: the fighter's own handle and the stale one are refused without using
  // up a place, the two occupants fill both places, and the enemy is left out. That is why his hit
  // points are compared at the end.
  s->special_targets = {rig.hero->entity->handle, stale, rig.occupant(0), rig.occupant(1), rig.enemy()};
  s->next_kind = combat_scripted_move_request;
  s->next_script_move = 3;
  const int32_t enemy_before = rig.enemy_hit_points();

  rig.play("Punch");
  EXPECT_EQ(rig.frame(), NO_EXIT);
  ASSERT_EQ(s->chain_size, 1);
  EXPECT_EQ(s->count("on_move_started"), 1u);
  EXPECT_EQ(s->count("update_move_params"), 1u);
  // The choice of the next move waits until the frame after the start. In the starting frame slot
  // 50 therefore still reads -1 and the layer gets the number for no move.
  EXPECT_EQ(s->count("choose -1"), 0u) << "no request in the frame a move starts";
  EXPECT_EQ(s->move_value(50), -1.0f);
  EXPECT_EQ(s->copy_targets(), (std::vector<entity_handle>{rig.occupant(0), rig.occupant(1)}));
  // With weapon_to_use removed from the parameters, the pair falls back to the name "None" rather
  // than to an empty one.
  EXPECT_EQ(s->weapon_pair->weapon_to_use, string_hash("None"));
  EXPECT_EQ(s->moves_with_same_primary_target, 1);
  EXPECT_FLOAT_EQ(rig.layer0(als_var::COMBAT_DESIRED_MOVE), 38.0f);

  // While the move plays the subclass names the next move: request 21 with
  // index 3 is script number 25.
  EXPECT_EQ(rig.frame(), NO_EXIT);
  // The layer gets the request and the index separately, 21 and 3, whereas the scripts get one
  // combined number: entry 21 of the table is 22, and 22 + 3 = 25.
  EXPECT_FLOAT_EQ(rig.layer0(als_var::COMBAT_DESIRED_MOVE), 21.0f);
  EXPECT_FLOAT_EQ(rig.layer0(als_var::COMBAT_SCRIPT_DESIRED_MOVE), 3.0f);
  EXPECT_EQ(s->move_value(50), 25.0f);
  EXPECT_EQ(s->chain_size, 1);

  // Past 0.3 s the move's hit lands on both targets, once.
  for (int i = 0; i < 8; ++i) EXPECT_EQ(rig.frame(), NO_EXIT);
  // Ten frames of 1/30 second have run by now, about 0.33 seconds. That is past the signal at 0.3
  // and well before the clip ends at 0.6, so the hit has landed and the move is still playing.
  EXPECT_EQ(s->attack_applied, 1);
  EXPECT_EQ(s->count("hit_target taken"), 2u);
  EXPECT_EQ(rig.enemy_hit_points(), enemy_before);
  EXPECT_FLOAT_EQ(rig.layer0(als_var::COMBAT_NUM_TARGETS), 2.0f);
}

TEST_F(CombatState, move_values_are_fifty_one_again_before_each_fill_whatever_the_scripts_did) {
  combat_rig rig({move_state("Punch", 0.6f, 0.3f, punch_move(1, 5))});
  ASSERT_TRUE(rig.ok());
  rig.standing_on_floor(true);
  probe_combat_state* s = rig.enter("combat");
  ASSERT_NE(s, nullptr);
  rig.play("Punch");
  rig.frame();
  // Empty, too short and too long. Scripts can resize this array, so the state has to bring it
  // back to its full count before it writes by index; a size left at 0 or 3 would put slot 50
  // outside the array.
  for (uint32_t size : {0u, 3u, 80u}) {
    SCOPED_TRACE(size);
    script_array_resize(s->move_values->array, size);
    EXPECT_EQ(rig.frame(), NO_EXIT);
    EXPECT_EQ(s->move_value_count(), combat_move_value_count);
  }
}

// The count compares the first target of a new move with that of the move before. A, B and C share
// the enemy and give 1, 2, 3. D goes to an occupant and restarts at 1, and E, which has no target,
// gives 1 as well.
TEST_F(CombatState, moves_on_the_same_first_target_are_counted_and_the_count_restarts_on_another) {
  // Five separate state names, so that each play() is a change of state and the machinery sees a
  // new move.
  combat_rig rig({move_state("A", 0.5f, 0.4f, punch_move(1, 5)), move_state("B", 0.5f, 0.4f, punch_move(1, 5)),
                  move_state("C", 0.5f, 0.4f, punch_move(1, 5)), move_state("D", 0.5f, 0.4f, punch_move(1, 5)),
                  move_state("E", 0.5f, 0.4f, punch_move(1, 5))});
  ASSERT_TRUE(rig.ok());
  rig.standing_on_floor(true);
  probe_combat_state* s = rig.enter("combat");
  ASSERT_NE(s, nullptr);
  struct row {
    const char* move;
    int target;  // 0 the enemy, 1 an occupant, -1 nobody
    int32_t expected;
  };
  const row rows[] = {{"A", 0, 1}, {"B", 0, 2}, {"C", 0, 3}, {"D", 1, 1}, {"E", -1, 1}};
  int32_t chain = 0;
  for (const row& r : rows) {
    SCOPED_TRACE(r.move);
    s->pending_targets.clear();
    if (r.target == 0) s->pending_targets.push_back(rig.enemy());
    if (r.target == 1) s->pending_targets.push_back(rig.occupant(0));
    rig.play(r.move);
    EXPECT_EQ(rig.frame(), NO_EXIT);
    // The chain goes on growing while the same-target count restarts, which keeps the two counters
    // apart.
    EXPECT_EQ(s->chain_size, ++chain);
    EXPECT_EQ(s->moves_with_same_primary_target, r.expected);
  }
}

// A move's standing delay holds the fighter's standing from the start of
// the move after it.
TEST_F(CombatState, a_moves_standing_delay_holds_standing_once_the_next_move_starts) {
  combo_move_data_desc delayed = punch_move(1, 5);
  // Move B is given no delay of its own, so the hold found after B starts can only come from A's
  // data.
  delayed.with_float("delay_standing", 0.5f);
  combat_rig rig({move_state("A", 0.5f, 0.4f, delayed), move_state("B", 0.5f, 0.4f, punch_move(1, 5))});
  ASSERT_TRUE(rig.ok());
  rig.standing_on_floor(true);
  probe_combat_state* s = rig.enter("combat");
  ASSERT_NE(s, nullptr);
  rig.play("A");
  EXPECT_EQ(rig.frame(), NO_EXIT);
  EXPECT_EQ(rig.hero->standing->flags & standing_interface::flag_held, 0u) << "no delay before A";
  rig.standing_on_floor(true);
  rig.play("B");
  EXPECT_EQ(rig.frame(), NO_EXIT);
  EXPECT_NE(rig.hero->standing->flags & standing_interface::flag_held, 0u);
  // The tolerance of 0.05 leaves room for a timer that has already lost one frame of about 0.033
  // seconds.
  EXPECT_NEAR(rig.hero->standing->hold_timer, 0.5f, 0.05f);
}

// A base exit code caused by a reaction is dropped while a move with this flag plays, unless the
// damage interface lets reactions pass for that frame. Death gets through in either case, and a
// move without the flag drops nothing.
TEST_F(CombatState, an_uninterruptible_move_swallows_reactions_but_not_death) {
  combo_move_data_desc armoured = punch_move(1, 5);
  armoured.flags[0] = 1u << 28;
  struct row {
    const char* move;
    uint32_t code;
    bool reaction_passes;  // the damage interface's 0x08000000 this frame
    uint32_t expected;
  };
  const row rows[] = {
      {"Armoured", EXIT_WITH_DAMAGED, false, NO_EXIT},
      {"Armoured", EXIT_WITH_DEATH, false, EXIT_WITH_DEATH},
      {"Armoured", EXIT_WITH_DAMAGED, true, EXIT_WITH_DAMAGED},
      {"Plain", EXIT_WITH_DAMAGED, false, EXIT_WITH_DAMAGED},
  };
  for (const row& r : rows) {
    SCOPED_TRACE(std::string(r.move) + " " + std::to_string(r.code));
    // A new rig per row, since two of the rows end in an exit and a forced code stays set. The
    // clips last 2 seconds, so that the move cannot run out during the two frames and give a code
    // of its own.
    combat_rig rig({move_state("Armoured", 2.0f, 1.5f, armoured), move_state("Plain", 2.0f, 1.5f, punch_move(1, 5))});
    ASSERT_TRUE(rig.ok());
    rig.standing_on_floor(true);
    probe_combat_state* s = rig.enter("combat");
    ASSERT_NE(s, nullptr);
    rig.play(r.move);
    ASSERT_EQ(rig.frame(), NO_EXIT);
    // Forced after the first frame, once the move is playing, because it is the move's flag that
    // decides whether the code is swallowed.
    s->force_base_exit(r.code);
    if (r.reaction_passes) rig.hero->damage->flags |= 0x08000000u;
    EXPECT_EQ(rig.frame(), r.expected);
    EXPECT_EQ(rig.hero->damage->flags & 0x08000000u, 0u) << "the pass lasts one frame";
  }
}

// The exit depends on three things: which way the ground changed, what the node routes, and
// whether a move had begun. The "splats" node turns a hurtful landing into a splat, while "combat"
// has no such route and falls back to a landing. With nothing routed, a started move ends in
// success and an unstarted one in failure.
TEST_F(CombatState, a_change_of_ground_ends_the_state_by_what_the_graph_handles) {
  struct row {
    const char* node;
    bool lands;  // airborne at the start, then on the floor; else the other way
    bool hurts;  // the landing does damage
    bool moved;  // a move had started
    uint32_t expected;
  };
  const row rows[] = {
      {"falls", false, false, true, EXIT_WITH_FALL},
      {"combat", true, false, true, EXIT_WITH_LAND},
      {"splats", true, true, true, EXIT_WITH_GROUND_SPLAT},
      {"combat", true, true, true, EXIT_WITH_LAND},  // the splat is not handled
      {"stands", true, false, true, EXIT_WITH_STAND},
      {"bare", true, false, true, EXIT_WITH_SUCCESS},
      {"bare", false, false, false, EXIT_WITH_FAILURE},
  };
  for (const row& r : rows) {
    SCOPED_TRACE(std::string(r.node) + (r.lands ? " landing" : " leaving the ground"));
    combat_rig rig({move_state("Punch", 2.0f, 1.5f, punch_move(1, 5))});
    ASSERT_TRUE(rig.ok());
    // Begins with the opposite of what the row ends on, so that the second call below is a real
    // change of ground.
    rig.standing_on_floor(!r.lands);
    probe_combat_state* s = rig.enter(r.node);
    ASSERT_NE(s, nullptr);
    s->landing_hurts = r.hurts;
    if (r.moved) {
      rig.play("Punch");
      ASSERT_EQ(rig.frame(), NO_EXIT);
      ASSERT_EQ(s->chain_size, 1);
    }
    rig.standing_on_floor(r.lands);
    EXPECT_EQ(rig.frame(), r.expected);
  }
}

// Globals because the service lambdas that read them cannot capture. They are set back to false
// for each row before its move starts.
bool hero_swings = false;
bool hero_jumps = false;

// EARLY_EXIT_SWITCH_TIME opens the window at 0 or below: the rows with 0.0 and -0.5 let the hero
// out, and 0.2 holds him. The first row wants both a swing and a jump and expects the swing, so
// that exit is tried first.
TEST_F(CombatState, the_heros_swing_and_jump_leave_a_move_only_inside_its_early_exit_window) {
  struct row {
    const char* node;
    float window;  // the move's EARLY_EXIT_SWITCH_TIME; NAN: none
    bool swing, jump;
    uint32_t expected;
  };
  const row rows[] = {
      {"early", 0.0f, true, true, EXIT_WITH_SWING},
      {"early", -0.5f, false, true, EXIT_WITH_JUMP_LAUNCH},
      {"early", 0.2f, true, true, NO_EXIT},       // the window has not opened
      {"early", NAN, true, true, NO_EXIT},        // a move without one
      {"combat", 0.0f, true, true, NO_EXIT},      // neither exit routed
      {"early", 0.0f, false, false, NO_EXIT},
  };
  scoped_install<ai_world_services> asking(ai_world, recording_world());
  scoped_install<combat_hero_services> flag(combat_hero, recording_strength_flag());
  combat_hero_services hero = combat_hero();
  hero.hero_wants_swing = [](entity_base*) { return hero_swings; };
  hero.hero_wants_jump = [](entity_base*, float) { return hero_jumps; };
  scoped_install<combat_hero_services> hero_asking(combat_hero, hero);
  for (const row& r : rows) {
    SCOPED_TRACE(std::string(r.node) + " window " + std::to_string(r.window));
    hero_als_state m = move_state("Punch", 2.0f, 1.5f, punch_move(1, 5));
    // NAN marks a row whose move has no window at all. The value is then not added, which differs
    // from a window that is still closed.
    if (!std::isnan(r.window)) m.clip.values.push_back({"EARLY_EXIT_SWITCH_TIME", r.window});
    combat_rig rig({m});
    ASSERT_TRUE(rig.ok());
    rig.standing_on_floor(true);
    probe_combat_state* s = rig.enter(r.node);
    ASSERT_NE(s, nullptr);
    // The wishes stay off during the frame that starts the move, so that an exit in the second
    // frame can be put down to the row's settings.
    hero_swings = hero_jumps = false;
    rig.play("Punch");
    ASSERT_EQ(rig.frame(), NO_EXIT);
    hero_swings = r.swing;
    hero_jumps = r.jump;
    EXPECT_EQ(rig.frame(), r.expected);
  }
}

// When the clip falls back to a state of another category, the node's routes and the standing pick
// the exit. On the floor "combat" routes both a landing and a stand and leaves by the landing. A
// fighter whose standing is not managed ends in plain success whatever the node routes.
TEST_F(CombatState, leaving_the_category_ends_the_state_by_the_ground_and_the_graph) {
  struct row {
    const char* node;
    bool manages_standing;
    bool on_floor;
    uint32_t code;
  };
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
    rig.standing_on_floor(r.on_floor);
    if (!r.manages_standing) rig.hero->standing->flags &= ~standing_interface::flag_allow_manage;
    probe_combat_state* s = rig.enter(r.node);
    ASSERT_NE(s, nullptr);
    rig.play("Punch");
    uint32_t code = NO_EXIT;
    // Thirty frames cover about a second, more than the 0.3 second clip needs, and the limit keeps
    // the loop finite should no exit come.
    for (int i = 0; i < 30 && code == NO_EXIT; ++i) {
      code = rig.frame();
      // Standing management holds what the test set.
      rig.standing_on_floor(r.on_floor);
      if (!r.manages_standing) rig.hero->standing->flags &= ~standing_interface::flag_allow_manage;
    }
    EXPECT_EQ(code, r.code);
    EXPECT_EQ(s->chain_size, 1);
  }
}

TEST_F(CombatState, a_fighter_without_an_als_module_fails_at_once_even_where_a_landing_is_routed) {
  test_hero_options o;
  o.inode_kinds = {6, 19, 22, 0, 15, 1, 30};  // the kit's modules but the ALS one
  combat_rig rig({}, o);
  // ok() cannot be used here: it demands an animation rig, and the constructor stopped before
  // making one.
  ASSERT_TRUE(rig.arena != nullptr && rig.hero != nullptr && rig.hero->entity != nullptr && rig.pack->loaded);
  ASSERT_EQ(rig.hero->als, nullptr);
  rig.machine = std::make_unique<state_machine>(rig.hero->ai, rig.pack->graph(), rig.pack->key());
  probe_combat_state* s = rig.enter("combat");
  ASSERT_NE(s, nullptr);
  rig.standing_on_floor(true);
  // Calls the state directly because the rig's frame() would first advance an animation rig that
  // does not exist. The node routes a landing and the fighter is on the floor, yet the missing
  // module decides first.
  EXPECT_EQ(s->frame_advance(1.0f / 30.0f), EXIT_WITH_FAILURE);
  EXPECT_EQ(s->count("initial -1"), 0u);
}

TEST_F(CombatState, add_target_refuses_the_actor_and_handles_that_do_not_resolve) {
  combat_rig rig({});
  ASSERT_TRUE(rig.ok());
  probe_combat_state* s = rig.enter("combat");
  ASSERT_NE(s, nullptr);
  s->add_target(rig.hero->entity->handle);
  s->add_target(0);
  s->add_target(rig.enemy() ^ 0x8000u);  // the slot's earlier generation
  EXPECT_TRUE(s->targets_empty());
  // The one valid handle comes last, which shows that the three refusals before it left the list
  // usable.
  s->add_target(rig.enemy());
  EXPECT_EQ(s->first_target(), rig.enemy());
  EXPECT_TRUE(s->is_target(rig.enemy()));
  // Released targets become the previous move's.
  s->release_targets();
  EXPECT_TRUE(s->targets_empty());
  EXPECT_FALSE(dynamic_array_is_empty(s->previous_target_list));
}

// Checks the path from a move to lost hit points, and the cases that must do without a part of it:
// no target, a target without a damage interface, and no move.
TEST_F(CombatState, hit_target_goes_through_the_damage_interface_and_never_needs_one) {
  combo_move_data_desc blocked = punch_move(1, 40);
  blocked.flags[1] = 1u << 31;  // the move's damage comes from its data
  combat_rig rig({move_state("Punch", 0.5f, 0.2f, punch_move(1, 12)), move_state("Blocked", 0.5f, 0.2f, blocked)});
  ASSERT_TRUE(rig.ok());
  rig.standing_on_floor(true);
  probe_combat_state* s = rig.enter("combat");
  ASSERT_NE(s, nullptr);
  // Targets the pending attack gives are the move's: the special ones are
  // not asked for.
  s->pending_targets = {rig.enemy()};
  s->special_targets = {rig.occupant(0)};
  const int32_t before = rig.enemy_hit_points();
  EXPECT_FALSE(s->hit_target(nullptr, nullptr, 0, 0, 0));
  EXPECT_FALSE(s->hit_target(rig.arena->prop, nullptr, 0, 0, 0));  // no damage interface
  EXPECT_TRUE(s->hit_target(rig.arena->enemy, nullptr, 0, 0, 0));    // no move: it lands, with no damage
  EXPECT_EQ(rig.enemy_hit_points(), before);

  rig.play("Punch");
  rig.frame();
  ASSERT_EQ(s->target_count(), 1u);
  EXPECT_EQ(s->first_target(), rig.enemy());
  EXPECT_EQ(s->get_damage_type(s->move), 3);
  EXPECT_TRUE(s->hit_target(rig.arena->enemy, s->move, 0, 0, 0));
  // The loss is measured rather than compared with the 12 in the move's data, so the test assumes
  // nothing about how the damage interface arrives at the final amount.
  const int32_t punch_drop = before - rig.enemy_hit_points();
  EXPECT_GT(punch_drop, 0);

  EXPECT_TRUE(s->direct_hit_b(rig.arena->enemy, 3));
  // The direct hit marks its own slot and leaves the other at 0. A new move clears the mark, as is
  // checked further down.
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
  // The moves' data say 40 and 12, a ratio of about 3.3, so a factor of 3 leaves a little room
  // while still requiring the larger figure to come from the data.
  EXPECT_GT(after_direct - rig.enemy_hit_points(), 3 * punch_drop);
}

TEST_F(CombatState, an_explosive_move_deals_damage_kind_4) {
  combo_move_data_desc d;
  // Bit 0 of the first flag word is all that this move carries, so kind 4 follows from the flag
  // and not from a parameter. The punch, which lacks the flag, gives kind 3.
  d.flags[0] = 1u;
  combat_rig rig({move_state("Blast", 0.5f, 0.2f, d)});
  ASSERT_TRUE(rig.ok());
  rig.standing_on_floor(true);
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
  struct row {
    const char* what;
    int32_t hit_points;
    uint32_t flags2_clear;
    uint32_t enemy_team;
    bool expected;
  };
  const row rows[] = {
      {"a live enemy of another team", 100, 0, 1, true},
      {"dead", 0, 0, 1, false},
      {"without the combat target bit", 100, 1u << 4, 1, false},
      {"of the attacker's own team", 100, 0, 0, false},
      {"without a team", 100, 0, 20, true},
  };
  for (const row& r : rows) {
    SCOPED_TRACE(r.what);
    const uint32_t flags2 = d->flags2;
    d->hit_points.current = r.hit_points;
    d->flags2 &= ~r.flags2_clear;
    rig.arena->enemy_ai->team = r.enemy_team;
    EXPECT_EQ(combat_target_test(enemy, hero), r.expected);
    // Put back for the next row because cleared bits would otherwise stay cleared. Hit points and
    // team need no restoring, since each row sets them itself.
    d->flags2 = flags2;
  }
  EXPECT_FALSE(combat_target_test(nullptr, hero));
  EXPECT_FALSE(combat_target_test(rig.arena->prop, hero));  // no damage interface
}

// No combat state is entered here: the grab tests look at the animation layer of the entity they
// are given. Null and a prop, which has no such layer, have to give false rather than fail.
TEST_F(CombatState, grab_tests_read_the_layer_state_of_the_targets_animation) {
  combat_rig rig({move_state("Combat_QN_Grapple_Grab", 0.5f, 0.2f, punch_move(1, 0))});
  ASSERT_TRUE(rig.ok());
  entity_base* hero = rig.hero->entity;
  EXPECT_FALSE(combat_target_in_grapple_grab(hero));
  rig.play("Combat_QN_Grapple_Grab");
  // The request alone does not change the layer; it takes this animation frame to enter the
  // requested state.
  rig.als->frame();
  EXPECT_TRUE(combat_target_in_grapple_grab(hero));
  EXPECT_FALSE(combat_target_in_tackle_grab(hero));
  EXPECT_FALSE(combat_target_in_grapple_grab(nullptr));
  EXPECT_FALSE(combat_target_in_grapple_grab(rig.arena->prop));
}

// The flag set a slim actor's basic module would hold, for the one core the
// test gives it to.
ai_flag_set* slim_flags = nullptr;
// Held globally, like the flag set above, because the lookup is a lambda without captures. It
// names the one core for which the lookup returns flags; for the enemy's core it returns null.
ai_core* slim_core = nullptr;

TEST_F(CombatState, old_web_fire_is_the_flag_of_a_slim_actors_basic_module) {
  test_hero_options o;
  o.inode_kinds.push_back(36);  // the basic module
  combat_rig rig({}, o);
  ASSERT_TRUE(rig.ok());
  ai_flag_set flags;
  flags.built = 1;
  slim_flags = &flags;
  slim_core = rig.hero->ai;
  ai_set_basic_flags_lookup([](ai_core* core) { return core == slim_core ? slim_flags : nullptr; });
  struct row {
    bool slim;
    bool old_web_fire;
    bool expected;
  };
  // Both flags have to be on. Turning off either one by itself gives false.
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
  // The lookup is removed first, then the pointers it reads. The flag set is a local of this test
  // and must not be reachable once it is gone.
  ai_set_basic_flags_lookup(nullptr);
  slim_flags = nullptr;
  slim_core = nullptr;
}

// The move work's physical interface comes from the frame's own look-up only
// for the state whose frame made it and while the fighter's interface table
// has not changed since; otherwise the table is asked again.
TEST_F(CombatState, the_move_work_takes_the_frames_physical_interface_only_while_the_table_stands) {
  combat_rig rig({});
  ASSERT_TRUE(rig.ok());
  probe_combat_state* s = rig.enter("combat");
  ASSERT_NE(s, nullptr);
  entity_base* self = rig.hero->entity;
  physical_interface* physical = rig.hero->physical;
  ASSERT_EQ(find_physical_interface(self), physical);
  // The record is global, so the test keeps the current one and puts it back at the end.
  const combat_frame_record outer = combat_frame_record_now;

  // Claims that the frame's look-up found no physical interface although the table does hold one.
  // Getting null back then proves that the answer came from the record and that the table was not
  // asked.
  combat_frame_record_now = {s, nullptr, self->interfaces, interface_table_generation(self->interfaces), nullptr};
  // The frame found none and nothing changed since: none.
  EXPECT_EQ(combat_frame_physical(s, self), nullptr);
  // Another state's frame is no answer for this one.
  probe_combat_state other;
  EXPECT_EQ(combat_frame_physical(&other, self), physical);

  combat_frame_record_now.physical = physical;
  // Removing the interface changes the table's generation, so it no longer equals the one in the
  // record. Without that comparison the pointer stored a line earlier would still be returned.
  interface_table_remove(self->interfaces, physical);
  // The table changed: the interface the frame found is gone.
  EXPECT_EQ(combat_frame_physical(s, self), nullptr);
  interface_table_insert(self->interfaces, physical);
  EXPECT_EQ(combat_frame_physical(s, self), physical);
  combat_frame_record_now = outer;
}

// The damage, time and player interfaces the frame asks for are looked up
// once a frame: a later ask answers from the first while the fighter's table
// stands, each type from its own look-up; a changed table, another entity
// or a type the frame does not keep is asked of the table.
TEST_F(CombatState, the_frames_kept_interfaces_answer_only_for_the_fighters_table_while_it_stands) {
  combat_rig rig({});
  ASSERT_TRUE(rig.ok());
  probe_combat_state* s = rig.enter("combat");
  ASSERT_NE(s, nullptr);
  entity_base* self = rig.hero->entity;
  // This interface is made on demand, so without this call the loop below would find none in the
  // table for its type.
  ASSERT_NE(combat_detail::time_interface_on_demand(self), nullptr);
  const combat_frame_record outer = combat_frame_record_now;
  combat_frame_record_now = {s, nullptr, self->interfaces, interface_table_generation(self->interfaces), nullptr};

  const uint32_t kept[] = {interface_type_damage, interface_type_time, interface_type_player};
  for (uint32_t type : kept) {
    SCOPED_TRACE(type);
    generic_interface* held = entity_get_interface(self, type);
    ASSERT_NE(held, nullptr);
    // The first call fills the record from the table, and the one after it is answered from what
    // was kept. Both have to agree with the table itself.
    EXPECT_EQ(combat_frame_interface(self, type), held);
    EXPECT_EQ(combat_frame_interface(self, type), held) << "the kept answer";
  }
  EXPECT_EQ(combat_frame_player(self), rig.hero->player);
  // Another entity has its own table.
  EXPECT_EQ(combat_frame_interface(rig.arena->enemy, interface_type_damage),
            entity_get_interface(rig.arena->enemy, interface_type_damage));
  EXPECT_EQ(combat_frame_interface(nullptr, interface_type_damage), nullptr);
  // A type the frame does not keep: the table's answer.
  EXPECT_EQ(combat_frame_interface(self, interface_type_physical), rig.hero->physical);

  // The table changes: a removed interface is no longer answered, and one
  // put back is found again.
  generic_interface* damage = entity_get_interface(self, interface_type_damage);
  interface_table_remove(self->interfaces, damage);
  // The damage interface was kept by the loop above, so a null here shows that the changed
  // generation outweighs the kept pointer.
  EXPECT_EQ(combat_frame_interface(self, interface_type_damage), nullptr);
  interface_table_insert(self->interfaces, damage);
  EXPECT_EQ(combat_frame_interface(self, interface_type_damage), damage);
  combat_frame_record_now = outer;
}

// ---- small operations ---------------------------------------------------------------------------

TEST(CombatStateOps, move_requests_become_the_numbers_scripts_see) {
  struct row {
    int32_t request, index;
    float expected;
  };
  // Traced through the table: request 9 maps to 5. Request 21 maps to 22 and adds the index,
  // giving 25 for index 3 and 22 for index 0. The other requests ignore the index, and numbers
  // outside 0 to 21, such as -1, 22 and 38, give -1.
  const row rows[] = {{0, 0, 0.0f},  {4, 0, 4.0f},   {5, 0, 7.0f},   {6, 0, 20.0f},  {7, 0, 21.0f},
                      {8, 0, 11.0f}, {9, 0, 5.0f},   {11, 0, 8.0f},  {13, 0, 10.0f}, {14, 0, 12.0f},
                      {20, 0, 18.0f}, {21, 3, 25.0f}, {21, 0, 22.0f}, {38, 0, -1.0f}, {22, 0, -1.0f},
                      {-1, 0, -1.0f}};
  for (const row& r : rows) EXPECT_EQ(move_request_to_script_number(r.request, r.index), r.expected) << r.request;
}

TEST(CombatStateOps, the_sync_react_machine_is_the_controlled_one_for_the_hero) {
  resource_key key;
  // A null entity counts as not being the hero, so the key carries the plain name. The key is
  // written to the caller's object and a pointer to that object is returned, which allows the call
  // to be read through directly.
  EXPECT_EQ(get_sync_react_machine_key(&key, nullptr)->name, h("sync_combat_react"));
  EXPECT_EQ(key.type, 85u);
}

TEST_F(CombatState, animation_events_set_their_bits_until_the_frame_ends) {
  combat_rig rig({move_state("Punch", 2.0f, 1.5f, punch_move(1, 5))});
  ASSERT_TRUE(rig.ok());
  rig.standing_on_floor(true);
  probe_combat_state* s = rig.enter("combat");
  ASSERT_NE(s, nullptr);
  rig.play("Punch");
  rig.frame();
  rig.hero->entity->raise_event(h("ATTACK_END"));
  rig.hero->entity->raise_event(h("TRANSLATE_BEGIN"));
  rig.hero->entity->raise_event(h("DAMAGED"));  // not one of the state's
  // The callback sets one bit per known name with an or, so two events in one frame add up and
  // neither replaces the other. A name that is not in the list leaves the bits as they are.
  EXPECT_EQ(s->anim_events, combat_anim_event::ATTACK_END | combat_anim_event::TRANSLATE_BEGIN);
  combat_state::on_combat_anim_event(nullptr, 0, reinterpret_cast<uintptr_t>(&s->anim_events));
  EXPECT_EQ(s->anim_events, combat_anim_event::ATTACK_END | combat_anim_event::TRANSLATE_BEGIN);
  rig.frame();
  EXPECT_EQ(s->anim_events, 0u);
}

TEST_F(CombatState, time_dilation_events_fill_their_halves_of_the_record) {
  // Laid out as start value, start parameter, end value, end parameter and current scale. The
  // callbacks write the first four, so the 1.0 in the last slot has to survive them.
  float record[5] = {FLT_MAX, 1.0f, FLT_MAX, 1.0f, 1.0f};
  const uint32_t data = static_cast<uint32_t>(reinterpret_cast<uintptr_t>(record));
  anim_event start(string_hash("TIME_DILATION_START"), 0, 0, 0.25f);  // no parameter
  combat_state::on_time_dilation_start(&start, 0, data);
  EXPECT_EQ(record[0], 0.25f);
  EXPECT_EQ(record[1], 1.0f);
  EXPECT_EQ(record[2], FLT_MAX);
  anim_event end(string_hash("TIME_DILATION_END"), 0, 1, 0.75f);
  ASSERT_NE(end.records, nullptr);
  const float scale = 0.3f;
  // The parameter is kept as a raw word, so the float's bits are copied in; the callback copies
  // them out the same way.
  std::memcpy(&end.records[0].value, &scale, sizeof scale);
  combat_state::on_time_dilation_end(&end, 0, data);
  EXPECT_EQ(record[2], 0.75f);
  EXPECT_EQ(record[3], 0.3f);
  EXPECT_EQ(record[0], 0.25f);
  // Reuses the end event on purpose. The set callback does not look at the event's name and writes
  // its value and parameter to both halves.
  combat_state::on_time_dilation_set(&end, 0, data);
  EXPECT_EQ(record[0], 0.75f);
  EXPECT_EQ(record[1], 0.3f);
  EXPECT_EQ(record[4], 1.0f) << "the current scale is the frame's";
}

// A move that depends on a sync ends once that sync is not active, except in the frame the move
// starts. With the flag that limits this to the time before the hit, a sync lost after the attack
// was applied no longer ends the move.
TEST_F(CombatState, a_move_that_continues_a_sync_never_made_ends) {
  struct row {
    const char* what;
    // The second flag word, flags[1]. Bits 3 and 4 each ask for a self sync and bit 21 for a
    // target sync; bits 7 and 25 limit the ending to the time before the hit.
    uint32_t word2;
    bool self_sync, target_sync, applied;
    bool expected;
  };
  const row rows[] = {
      {"self sync lost", 1u << 3, false, false, false, true},
      {"self sync held", 1u << 3, true, false, false, false},
      {"self sync lost after the hit, ending only before it", (1u << 4) | (1u << 7), false, false, true, false},
      {"self sync lost before the hit, ending only before it", (1u << 4) | (1u << 7), false, false, false, true},
      {"target sync lost", 1u << 21, false, false, false, true},
      {"target sync held", 1u << 21, false, true, false, false},
      {"target sync lost after the hit, ending only before it", (1u << 21) | (1u << 25), false, false, true, false},
      {"no sync asked", 0, false, false, false, false},
  };
  for (const row& r : rows) {
    SCOPED_TRACE(r.what);
    combo_move_data_desc d = punch_move(1, 5);
    d.flags[1] = r.word2;
    combat_rig rig({move_state("Synced", 2.0f, 1.5f, d)});
    ASSERT_TRUE(rig.ok());
    rig.standing_on_floor(true);
    probe_combat_state* s = rig.enter("combat");
    ASSERT_NE(s, nullptr);
    rig.play("Synced");
    rig.frame();
    ASSERT_NE(s->move, nullptr);
    EXPECT_FALSE(s->should_end_move(s->move, rig.hero->als, 0.03f)) << "never in the frame the move starts";
    // Advances the animation alone. The layer then no longer reports a changed state, and the
    // state's own frame gets no chance to act on the lost sync before the fields are set by hand.
    rig.als->frame(1.0f / 30.0f);
    s->self_sync_active = r.self_sync ? 1 : 0;
    s->target_sync_active = r.target_sync ? 1 : 0;
    s->attack_applied = r.applied ? 1 : 0;
    EXPECT_EQ(s->should_end_move(s->move, rig.hero->als, 0.03f), r.expected);
  }
  combat_rig rig({});
  ASSERT_TRUE(rig.ok());
  probe_combat_state* s = rig.enter("combat");
  ASSERT_NE(s, nullptr);
  EXPECT_FALSE(s->should_end_move(nullptr, rig.hero->als, 0.03f));
}

TEST_F(CombatState, the_attack_sound_goes_once_per_move_and_the_slow_down_follows_the_moves) {
  combo_move_data_desc slow = punch_move(1, 5);
  slow.flags[0] = 1u << 6;
  slow.params.values.push_back(param_desc::of_hash(h("attack_sound_group"), h("whoosh")));
  // Two names for the same slow data, so that the second play is a new move: the slow-down has to
  // carry over from one to the other without being switched again.
  combat_rig rig({move_state("Slow", 0.5f, 0.4f, slow), move_state("Slow2", 0.5f, 0.4f, slow),
                  move_state("Quick", 0.5f, 0.4f, punch_move(1, 5))});
  ASSERT_TRUE(rig.ok());
  rig.standing_on_floor(true);
  probe_combat_state* s = rig.enter("combat");
  ASSERT_NE(s, nullptr);
  rig.play("Slow");
  rig.frame();
  EXPECT_EQ(s->attack_sound.event, h("whoosh"));
  EXPECT_EQ(s->first_frame, 1);
  // Cleared by hand so that a second sound within the same move would be seen writing its group
  // here.
  s->attack_sound.event = 0;
  rig.frame();
  EXPECT_EQ(s->attack_sound.event, 0u) << "once a move";
  rig.play("Slow2");
  rig.frame();
  EXPECT_EQ(calls.slowdown_on, 1) << "one switch for two slow moves";
  rig.play("Quick");
  rig.frame();
  EXPECT_EQ(s->attack_sound.event, h("attack")) << "the default group";
  // The quick move lacks the flag, and its start switches the slow-down off. The state remembers
  // that it did so, hence the next frame makes no further call.
  EXPECT_EQ(calls.slowdown_off, 1);
  rig.frame();
  EXPECT_EQ(calls.slowdown_off, 1) << "switched off once";
  EXPECT_EQ(calls.slowdown_on, 1);
}

TEST(CombatStateOps, the_lock_barrier_waits_for_a_holder_to_leave) {
  std::atomic<bool> held{false};
  std::atomic<bool> released{false};
  std::thread holder([&] {
    recursive_lock_enter(combat_lock());
    held = true;
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    // Set before the lock is released, so that a barrier which returned while the lock was still
    // held would read false. The wait of 50 milliseconds gives such an early return time to show.
    released = true;
    recursive_lock_release(combat_lock());
  });
  while (!held.load()) std::this_thread::yield();
  combat_lock_barrier();
  EXPECT_TRUE(released.load());
  holder.join();
}

// ---- small services ----------------------------------------------------------------------------

TEST_F(CombatState, the_hit_list_the_empty_test_and_unbinding_twice) {
  combat_rig rig({});
  ASSERT_TRUE(rig.ok());
  probe_combat_state* s = rig.enter("combat");
  ASSERT_NE(s, nullptr);
  EXPECT_FALSE(s->is_already_hit(rig.enemy()));
  s->hit_entities->push_back(rig.occupant(0));
  s->hit_entities->push_back(rig.enemy());
  EXPECT_TRUE(s->is_already_hit(rig.enemy()));
  EXPECT_FALSE(s->is_already_hit(rig.occupant(1)));
  // Opening a window has to forget earlier hits, or an entity struck in the last window could not
  // be struck in this one.
  s->begin_attack_window();
  EXPECT_FALSE(s->is_already_hit(rig.enemy())) << "a window opens with an empty list";

  // An array with room but no element is empty; no holder or no array too.
  script_array_resize(s->contact_list->array, 4);
  script_array_resize(s->contact_list->array, 0);
  EXPECT_TRUE(dynamic_array_is_empty(s->contact_list));
  EXPECT_TRUE(dynamic_array_is_empty(nullptr));
  combat_array_holder none{nullptr, 1, {}};
  EXPECT_TRUE(dynamic_array_is_empty(&none));

  s->move_script_instance = 0x1234;  // stale: nothing to kill
  s->callbacks[combat_callback::combat_move] = 7;
  // The second round finds the instance already 0 and the callbacks already -1, and has to leave
  // them so.
  for (int i = 0; i < 2; ++i) {
    s->unbind_move_script(true);
    EXPECT_EQ(s->move_script_instance, 0u);
    for (int32_t cb : s->callbacks) EXPECT_EQ(cb, -1);
  }
}

TEST(CombatStateOps, the_weapon_pair_is_read_in_place_from_the_next_four_byte_step_of_its_section) {
  // The 0xA1 bytes come before the pair and the 0xEE bytes follow the section, so a read from the
  // wrong place would give a name value other than 1 or 2.
  alignas(4) uint8_t bytes[16] = {0xA1, 0xA1, 0xA1, 0xA1, 1, 0, 0, 0, 2, 0, 0, 0, 0xEE, 0xEE, 0xEE, 0xEE};
  mash_info info(0, bytes, 12, false);
  info.set_section(0, bytes, 12);
  // From offset 1 the padding is (4 - 1) & 3 = 3, so the pair begins at offset 4. Two names of
  // four bytes then move the cursor to 12, the end of the section.
  info.cursor[0] = 1;
  combat_weapon_pair* pair = nullptr;
  ASSERT_TRUE(read_weapon_pair_array(&pair, 2, info, nullptr, 0));
  EXPECT_EQ(reinterpret_cast<uint8_t*>(pair), bytes + 4);
  EXPECT_EQ(pair->weapon_to_use.value, 1u);
  EXPECT_EQ(pair->weapon_to_use_2.value, 2u);
  EXPECT_EQ(info.cursor[0], 12u);
  // Nothing left: reported, and the guard bytes past the section untouched.
  debug_capture capture;
  EXPECT_FALSE(read_weapon_pair_array(&pair, 2, info, nullptr, 0));
  // The function clears the output before it checks for space, so the pointer from the first read
  // does not outlive a failed second one.
  EXPECT_EQ(pair, nullptr);
  EXPECT_NE(capture.text().find("weapon pair"), std::string::npos);
  EXPECT_EQ(bytes[12], 0xEE);
}

TEST(CombatStateOps, a_script_context_is_found_by_its_own_key_only) {
  EXPECT_EQ(combat_script_context_find(5), nullptr);
  // The registry stores the bare pointers, and these contexts live on the stack, so both have to
  // be removed before the test returns.
  combat_script_context first{5, nullptr};
  combat_script_context second{9, nullptr};
  combat_script_context_add(&first);
  combat_script_context_add(&second);
  EXPECT_EQ(combat_script_context_find(9), &second);
  EXPECT_EQ(combat_script_context_find(5), &first);
  EXPECT_EQ(combat_script_context_find(6), nullptr);
  combat_script_context_remove(&first);
  combat_script_context_remove(&second);
  // The registry's list is deleted with its last entry, so this look-up takes the same path as the
  // first one, before anything had been added.
  EXPECT_EQ(combat_script_context_find(9), nullptr);
}

// ---- target sync, launch prediction, jump exit -------------------------------------------------

combo_move_data_desc sync_move(uint32_t category) {
  combo_move_data_desc d = punch_move(1, 5);
  d.flags[1] = 1u << 21;
  // A category of 0 leaves the parameter out altogether, which begin_target_sync() reads as having
  // nothing to ask of the victim.
  if (category != 0) d.params.values.push_back(param_desc::of_hash(h("buddy_sync_category"), category));
  return d;
}

TEST_F(CombatState, a_target_sync_needs_a_category_a_victim_that_lets_itself_be_taken_and_ends_an_old_one_first) {
  combat_rig rig({move_state("Grab", 2.0f, 1.5f, sync_move(h("Sync_React"))),
                  move_state("NoCategory", 2.0f, 1.5f, sync_move(0))});
  ASSERT_TRUE(rig.ok());
  // The victim: a second fighter with an animation logic of its own.
  std::unique_ptr<test_hero> victim = make_test_hero();
  ASSERT_TRUE(victim != nullptr && victim->entity != nullptr && victim->als != nullptr);
  hero_als_rig_options vo;
  vo.owner = victim->entity;
  vo.states = hero_als_states();
  hero_als_rig victim_als(vo);
  victim_als.bind(*victim->als);
  victim_als.frame();
  probe_combat_state* s = rig.enter("combat");
  ASSERT_NE(s, nullptr);
  // Subscribed on the victim alone. The fighter is sent the same event too, even by a call that
  // finds the sync already active, and that one must not be counted.
  victim->entity->add_callback(event_id::AI_COMBAT_SYNC_BEGIN, count_raised, 0, false);

  rig.play("NoCategory");
  rig.als->frame();
  // The victim is taken from the first entry of the contact list, which is filled by hand here
  // because no state frame runs.
  combat_detail::array_push_word(s->contact_list, victim->entity->handle);
  s->begin_target_sync(s->current_move_data());
  EXPECT_EQ(s->sync_target, 0u) << "no category: no sync";

  rig.play("Grab");
  rig.als->frame();
  const combo_move_data* grab = s->current_move_data();
  ASSERT_NE(grab, nullptr);
  // A victim whose AI is busy controlling another cannot be taken: nothing
  // is raised on it and the sync stays off.
  ASSERT_TRUE(ai_core::take_control(victim->ai, rig.arena->enemy_ai, nullptr));
  s->begin_target_sync(grab);
  EXPECT_EQ(s->target_sync_active, 0);
  EXPECT_EQ(raised_count, 0);
  // The handle is recorded before the takeover is tried, so a refusal leaves the victim noted as
  // sync target while target_sync_active stays 0.
  EXPECT_EQ(s->sync_target, victim->entity->handle);
  ai_core::release_control(victim->ai, rig.arena->enemy_ai);

  // The victim sits in a car: the sync takes it out before holding it.
  auto* car = new ai_car_inode();
  ASSERT_EQ(victim->ai->add_inode(car), car);
  car->in_car = 1;
  s->begin_target_sync(grab);
  EXPECT_EQ(s->target_sync_active, 1);
  EXPECT_EQ(raised_count, 1);
  EXPECT_EQ(car->in_car, 0u) << "the victim is still in its car";
  // Synced already: only the state request and the fighter's event again.
  s->begin_target_sync(grab);
  // An active sync with the same victim skips the takeover and the event to the victim, so the
  // count stays at 1.
  EXPECT_EQ(raised_count, 1);
  EXPECT_EQ(s->count("end_target_sync"), 0u);

  // An earlier sync with someone else ends before the victim is taken.
  s->sync_target = rig.enemy();
  s->begin_target_sync(grab);
  // The recorded target now differs from the contact, so the old sync is ended first. That makes
  // the sync inactive, and the victim is taken again from the start with a second event.
  EXPECT_EQ(s->count("end_target_sync"), 1u);
  EXPECT_EQ(s->sync_target, victim->entity->handle);
  EXPECT_EQ(raised_count, 2);
  // Ended here because the victim is declared after the rig and so is destroyed before it; the
  // state has to let go while the victim still exists.
  s->deactivate(nullptr);
  rig.state.reset();
}

// A partner taken into the fighter's own sync leaves the car it sits in;
// one refused (the fighter is synced itself) stays where it is.
TEST_F(CombatState, a_sync_partner_sitting_in_a_car_is_taken_out_of_it) {
  combat_rig rig({move_state("Grab", 2.0f, 1.5f, sync_move(h("Sync_React")))});
  ASSERT_TRUE(rig.ok());
  std::unique_ptr<test_hero> partner = make_test_hero();
  ASSERT_TRUE(partner != nullptr && partner->entity != nullptr && partner->als != nullptr);
  hero_als_rig_options po;
  po.owner = partner->entity;
  po.states = hero_als_states();
  hero_als_rig partner_als(po);
  partner_als.bind(*partner->als);
  partner_als.frame();
  probe_combat_state* s = rig.enter("combat");
  ASSERT_NE(s, nullptr);
  auto* car = new ai_car_inode();
  ASSERT_EQ(partner->ai->add_inode(car), car);
  car->in_car = 1;
  uint32_t out = 0;
  // A fighter who is himself held in a sync may take no partner. The refusal shows as 0 in out,
  // and the car has to be left alone.
  s->self_sync_active = 1;
  s->add_sync_partner(&out, partner->entity->handle);
  EXPECT_EQ(out, 0u);
  EXPECT_EQ(car->in_car, 1u) << "a refused partner keeps its seat";
  s->self_sync_active = 0;
  s->add_sync_partner(&out, partner->entity->handle);
  EXPECT_EQ(out, partner->entity->handle);
  EXPECT_EQ(car->in_car, 0u) << "the partner is still in its car";
  s->deactivate(nullptr);
  rig.state.reset();
}

// The targets of a new move hear it coming: a target run by a brain lists
// the attack; a move flagged as giving no warning tells nobody.
TEST_F(CombatState, the_targets_of_a_new_move_hear_the_incoming_attack) {
  for (bool warns : {true, false}) {
    SCOPED_TRACE(warns ? "a move that warns" : "a move without warning");
    combo_move_data_desc punch = punch_move(1, 5);
    // Bit 0 of the third flag word marks a move that gives no warning.
    if (!warns) punch.flags[2] |= 1u;
    combat_rig rig({move_state("Punch", 0.6f, 0.3f, punch)});
    ASSERT_TRUE(rig.ok());
    // The enemy needs this module for the test to see anything: the incoming attacks are listed
    // there.
    auto* brain = new cpu_combat_inode();
    ASSERT_EQ(rig.arena->enemy_ai->add_inode(brain), brain);
    probe_combat_state* s = rig.enter("combat");
    ASSERT_NE(s, nullptr);
    s->special_targets = {rig.enemy()};
    rig.play("Punch");
    rig.frame();
    ASSERT_EQ(s->copy_targets(), std::vector<entity_handle>{rig.enemy()});
    EXPECT_EQ(brain->incoming_attacks.size(), warns ? 1u : 0u);
    s->deactivate(nullptr);
    rig.state.reset();
  }
}

// A move that passes through its targets has the fighter ignore an actor
// target's capsule as the move starts; the next move without that flag
// collides with it again.
TEST_F(CombatState, a_move_through_its_targets_ignores_their_capsules_until_the_next_move) {
  combo_move_data_desc through = punch_move(1, 5);
  through.flags[0] |= 1u << 7;
  combat_rig rig({move_state("Through", 0.6f, 0.3f, through), move_state("Punch", 0.6f, 0.3f, punch_move(1, 5))});
  ASSERT_TRUE(rig.ok());
  entity_base* enemy = rig.arena->enemy;
  ASSERT_TRUE(enemy->is_actor());
  // The enemy's capsule, made at run time. The rig has no physics layer to
  // tell the actor the capsule is its own, so the test gives it back.
  auto* capsule = new collision_capsule(enemy);
  static_cast<actor*>(enemy)->set_colgeom(capsule);
  auto* fighter = static_cast<actor*>(rig.hero->entity);
  probe_combat_state* s = rig.enter("combat");
  ASSERT_NE(s, nullptr);
  s->special_targets = {rig.enemy()};
  // Checked beforehand so that the refusal after the first move can be credited to the move.
  ASSERT_TRUE(fighter->can_collide_with(rig.enemy(), false));
  rig.play("Through");
  rig.frame();
  ASSERT_EQ(s->copy_targets(), std::vector<entity_handle>{rig.enemy()});
  EXPECT_FALSE(fighter->can_collide_with(rig.enemy(), false));
  rig.play("Punch");
  rig.frame();
  ASSERT_EQ(s->copy_targets(), std::vector<entity_handle>{rig.enemy()});
  EXPECT_TRUE(fighter->can_collide_with(rig.enemy(), false));
  s->deactivate(nullptr);
  rig.state.reset();
  // The capsule is taken off the actor before it is deleted, and only after the state has ended,
  // so neither is left with a pointer to it.
  static_cast<actor*>(enemy)->set_colgeom(nullptr);
  delete capsule;
}

// A move that wakes its targets brings a stunned target out of its stun as
// the move starts: above the stun line, at least at the restore value, the
// stun timer restarted. Another move leaves the target stunned.
TEST_F(CombatState, a_waking_move_brings_a_stunned_target_out_of_its_stun) {
  for (bool wakes : {false, true}) {
    SCOPED_TRACE(wakes ? "a waking move" : "a plain move");
    combo_move_data_desc punch = punch_move(1, 5);
    if (wakes) punch.flags[1] |= 1u << 23;
    combat_rig rig({move_state("Punch", 0.6f, 0.3f, punch)});
    ASSERT_TRUE(rig.ok());
    damage_interface* d = damage_interface_of(rig.arena->enemy);
    ASSERT_NE(d, nullptr);
    // The target has 15 hit points, below the stun line of 20. Waking has to lift it to the
    // restore value of 40 and set the timer from 0.5 back to 3.0, whereas the plain move leaves 15
    // and 0.5.
    stun_info stun{20, 40, 3.0f, 0.5f};
    stun_info* kept = d->stun;
    d->stun = &stun;
    d->hit_points.current = 15;
    d->flags |= damage_interface::flag_stunned;
    probe_combat_state* s = rig.enter("combat");
    ASSERT_NE(s, nullptr);
    s->special_targets = {rig.enemy()};
    rig.play("Punch");
    rig.frame();
    ASSERT_EQ(s->copy_targets(), std::vector<entity_handle>{rig.enemy()});
    EXPECT_EQ(d->is_stunned(), !wakes);
    EXPECT_EQ(d->hit_points.current, wakes ? 40 : 15);
    EXPECT_FLOAT_EQ(stun.stun_timer, wakes ? 3.0f : 0.5f);
    // The stun record is a local of this loop, so the original pointer goes back before the record
    // ends.
    d->stun = kept;
    s->deactivate(nullptr);
    rig.state.reset();
  }
}

TEST_F(CombatState, a_launch_aims_where_the_target_will_be_at_the_peak) {
  combo_move_data_desc d = punch_move(1, 5);
  d.params.values.push_back(param_desc::of_float(h("jump_launch_force"), 9.8f));
  // The length of 2 is deliberate: the direction is brought to length 1 before the force is
  // applied, so the rise is 9.8 and not 19.6.
  d.params.values.push_back(param_desc::of_vector3d(h("jump_launch_vector"), 0.0f, 2.0f, 0.0f));
  combo_move_data_desc none = punch_move(1, 5);
  combat_rig rig({move_state("Leap", 2.0f, 1.5f, d), move_state("Still", 2.0f, 1.5f, none)});
  ASSERT_TRUE(rig.ok());
  probe_combat_state* s = rig.enter("combat");
  ASSERT_NE(s, nullptr);
  rig.play("Leap");
  rig.als->frame();
  const combo_move_data* leap = s->current_move_data();
  ASSERT_NE(leap, nullptr);

  // The target moves 3 units along x a second: its body is 0.1 ahead of
  // where its motion record last stood.
  actor* enemy = static_cast<actor*>(rig.arena->enemy);
  // The actor is lent a copy of its extension with a motion record of the test's own, so that the
  // kept position can be chosen freely.
  actor_extension extension{};
  actor_extension* kept = enemy->extension;
  if (kept != nullptr) extension = *kept;
  motion_record motion{};
  extension.motion = &motion;
  enemy->extension = &extension;
  vector3d at(0.0f, 0.0f, 0.0f);
  enemy->entity_base::get_abs_position(at);
  // A lag of 0.1 over 1/30 second gives a velocity of 3 units a second. With gravity at 1 the peak
  // comes after about one second, so the aim shifts from x = 5 to x = 8.
  motion.last_position = vector3d(at.x - 0.1f, at.y, at.z);
  s->add_target(rig.enemy());
  s->last_als_position = vector3d(5.0f, 0.0f, 5.0f);
  vector3d fighter(0.0f, 0.0f, 0.0f);
  rig.hero->entity->entity_base::get_abs_position(fighter);

  struct row {
    float gravity;
    float dt;
    float expected_x;  // of launch_target
  };
  const row rows[] = {
      {1.0f, 1.0f / 30.0f, 5.0f + 3.0f},  // peak after 1 s
      {0.0f, 1.0f / 30.0f, 5.0f},         // no gravity: no peak time
      {-1.0f, 1.0f / 30.0f, 5.0f},
      {1.0f, 0.0f, 5.0f},                 // no time: no velocity
  };
  for (const row& r : rows) {
    SCOPED_TRACE(std::to_string(r.gravity) + " " + std::to_string(r.dt));
    rig.hero->physical->gravity_multiplier = r.gravity;
    rig.hero->physical->timed_multiplier_timer = 0.0f;
    s->predict_launch(r.dt, leap);
    EXPECT_NEAR(s->launch_target.x, r.expected_x, 1e-3f);
    EXPECT_NEAR(s->launch_offset.y, 9.8f, 1e-4f);
    EXPECT_NEAR(s->launch_offset.x, s->launch_target.x - fighter.x, 1e-3f);
  }
  // The replacement extension and its motion record are locals, so the actor gets its own pointer
  // back.
  enemy->extension = kept;

  // A target that has gone: the destination itself, the force along L.
  rig.play("Still");
  rig.als->frame();
  s->clear_targets();
  // Pushed straight onto the list because add_target() would refuse a handle that does not
  // resolve, and this case needs one that was listed and has since gone.
  combat_detail::array_push_word(s->target_list, rig.enemy() ^ 0x8000u);
  s->predict_launch(1.0f / 30.0f, s->current_move_data());
  EXPECT_EQ(s->launch_target.x, s->last_als_position.x);
  EXPECT_EQ(s->launch_target.z, s->last_als_position.z);
  EXPECT_EQ(s->launch_offset.y, 0.0f) << "no force: no rise";
}

TEST_F(CombatState, the_jump_exit_pushes_along_the_fighters_axes_and_keeps_velocity_only_when_asked) {
  combat_rig rig({});
  ASSERT_TRUE(rig.ok());
  probe_combat_state* s = rig.enter("combat");
  ASSERT_NE(s, nullptr);
  physical_interface* ph = rig.hero->physical;
  for (bool keep : {false, true}) {
    SCOPED_TRACE(keep ? "keeping velocity" : "from rest");
    ph->set_velocity(vector3d(0.0f, 0.0f, 4.0f));
    // Cleared in both rounds so that a push left over from the first does not add to the second.
    ph->pending_velocity_change = vector3d(0.0f, 0.0f, 0.0f);
    // A direction of length 2 with a speed of 6 has to give a push of 6, since the direction is
    // reduced to length 1 first.
    s->jump_exit_direction = vector3d(0.0f, 2.0f, 0.0f);
    s->jump_exit_speed = 6.0f;
    s->keep_velocity_on_jump_exit = keep ? 1 : 0;
    rig.standing_on_floor(true);
    EXPECT_TRUE(s->apply_jump_exit());
    EXPECT_FALSE(rig.hero->standing->is_standing());
    vector3d v(0.0f, 0.0f, 0.0f);
    ph->get_velocity(v);
    // The push may still be waiting as a pending change when the velocity is read, so the two are
    // added before comparing.
    const vector3d total = vector3d_add(v, ph->pending_velocity_change);
    const vector3d up(rig.hero->entity->world_po->m[1][0], rig.hero->entity->world_po->m[1][1],
                      rig.hero->entity->world_po->m[1][2]);
    // The exit direction is in the fighter's own axes. Its local up becomes the second row of his
    // world matrix, which is why the expectation is taken from that row rather than from world up.
    EXPECT_NEAR(total.y, 6.0f * up.y, 1e-3f);
    EXPECT_NEAR(total.z, (keep ? 4.0f : 0.0f) + 6.0f * up.z, 1e-3f);
  }
}

TEST_F(CombatState, a_hero_hanging_from_his_webs_lets_go_of_them_when_it_ends_unless_he_swings_on) {
  struct row {
    const char* next_class;  // null: no next state
    bool swings_on;
  };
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
    // Slots 2 and 3 are the ones that let_go_of_webs_unless_swinging() empties.
    ph->set_pendulum(2, &w0->anchor);
    ph->set_pendulum(3, &w1->anchor);
    ph->set_gravity_enabled(false);
    si->flags &= ~standing_interface::flag_allow_manage;
    si->set_bit(standing_interface::flag_standing, true);

    state_graph_node next;
    if (r.next_class != nullptr) next.class_hash = mash_name_hash(r.next_class);
    // Goes through the ordinary deactivation, which is where the next node's class decides whether
    // the webs stay. Null stands for no next state and counts as not swinging.
    rig.state->deactivate(r.next_class != nullptr ? &next : nullptr);
    rig.state.reset();

    EXPECT_EQ(pi->is_any_web_attached(), r.swings_on);
    EXPECT_EQ(ph->get_pendulum(2), r.swings_on ? &w0->anchor : nullptr);
    EXPECT_EQ(ph->get_pendulum(3), r.swings_on ? &w1->anchor : nullptr);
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
  // Gravity, management and standing are set to the opposite of what letting go of the webs leaves
  // behind. If that step ran for a hero without webs, the checks below would see it.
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
