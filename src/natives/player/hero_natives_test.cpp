#include "natives/player/hero_natives.h"

#include <gtest/gtest.h>

#include <cstring>
#include <limits>
#include <memory>
#include <string>
#include <vector>

#include "entity/conglomerate/conglomerate.h"
#include "entity/entity_image.h"
#include "entity/interface_tables/entity_interface_table.h"
#include "entity/model/entity_names.h"
#include "entity/model/entity_test_support.h"
#include "entity/model/services/game_state.h"
#include "fixtures/entities/conglomerate_image_writer.h"
#include "fixtures/scripts/script_ref_table_scope.h"
#include "fixtures/support/debug_capture.h"
#include "hero/challenges/challenge_requests.h"
#include "hero/player_interface/quell_senses_state.h"
#include "interfaces/effects/ise_effect_services.h"
#include "interfaces/player/player_interface.h"
#include "natives/native_call_test_support.h"
#include "script/library/script_native_test_support.h"
#include "natives/native_case_table_test_support.h"
#include "script/vm/instances/script_ref_table.h"

namespace {

// Records the fractions it is given (the hero's own interface turns them
// into levels).
class progress_interface : public player_interface {
 public:
  std::vector<float> fractions;
  void set_rpg_progress(float fraction) override { fractions.push_back(fraction); }
};

uint32_t num_word(float v) {
  uint32_t w;
  std::memcpy(&w, &v, 4);
  return w;
}

// A world with a game hero whose player interface is I (the game's hero
// is null until a test names it).
template <class I>
class hero_natives_fixture : public entity_test::world_fixture {
 protected:
  void SetUp() override {
    world_fixture::SetUp();
    game_state_record no_hero = g_game_state;
    no_hero.hero = nullptr;
    game = std::make_unique<scoped_game_state>(no_hero);
    hero = std::make_unique<entity>(string_hash("hero"), 0u);
    pi = static_cast<I*>(interface_table_get_or_create(hero.get(), interface_type_player,
                                                       []() -> generic_interface* { return new I(); }));
  }
  void TearDown() override {
    hero.reset();
    game.reset();
    world_fixture::TearDown();
  }
  std::vector<uint32_t> call(const char* name, std::initializer_list<uint32_t> args = {}) {
    return call_listed_native(hero_natives(), name, args);
  }

  std::unique_ptr<scoped_game_state> game;
  std::unique_ptr<entity> hero;
  I* pi = nullptr;
};

class HeroNatives : public hero_natives_fixture<progress_interface> {
 protected:
  void set_progress(float v) {
    EXPECT_TRUE(call("slf__quellan_set_rpg_progress__num__t", {num_word(v)}).empty());
  }
};

// The fraction reaches the game hero's interface as the script gave it;
// without a hero, or with a hero that has no player interface, the call
// does nothing (and the argument is still taken off the stack).
TEST_F(HeroNatives, TheProgressGoesToTheGameHerosPlayerInterface) {
  set_progress(0.5f);
  EXPECT_TRUE(pi->fractions.empty());
  g_game_state.hero = hero.get();
  set_progress(1.5f);
  set_progress(-1.0f);
  EXPECT_EQ(pi->fractions, (std::vector<float>{1.5f, -1.0f}));
  entity bare(string_hash("bare"), 0u);
  g_game_state.hero = &bare;
  set_progress(0.25f);
  EXPECT_EQ(pi->fractions.size(), 2u);
}

// The hero's own kind of interface as the suit, lock-on and webcast natives
// see it: what each call asked, and the webcast records it answers with.
class hero_kind_interface : public player_interface {
 public:
  int32_t kind = 1;
  std::vector<std::string> calls;
  int32_t result = 0, branch = 0;
  bool mode_locked = false, black = false;
  entity_handle target = 0;
  int32_t get_player_kind() const override { return kind; }
  void lock_suit(bool lock, bool b) override { calls.push_back(std::string("lock ") + (lock ? "1" : "0") + (b ? "1" : "0")); }
  void lock_suit_mode(bool buffers, float time) override {
    calls.push_back(std::string("mode ") + (buffers ? "1 " : "0 ") + std::to_string(int(time)));
  }
  void unlock_suit_mode() override { calls.push_back("unlock"); }
  bool is_suit_mode_locked() const override { return mode_locked; }
  bool is_in_black_mode() const override { return black; }
  void set_current_target(entity_handle h) override { target = h; }
  entity_handle get_current_target() const override { return target; }
  entity_handle valid = 0, webcast = 0;
  bool is_valid_zlock_target(entity_handle h) override { return h == valid; }
  bool is_webcasting_entity(entity_handle h) const override { return h == webcast; }
  int32_t get_webcast_result() const override { return result; }
  int32_t get_webcast_branch() const override { return branch; }
  int32_t range = -1;  // the approach range: 1 normal hit, 2 critical hit
  bool is_in_webcast_approach_normal_hit_range() const override { return range == 1; }
  bool is_in_webcast_approach_critical_hit_range() const override { return range == 2; }
  void set_zip_override_anchor(entity_handle h) override { calls.push_back("zip " + std::to_string(h)); }
  void set_target_score(float v) override { calls.push_back("score " + std::to_string(int(v))); }
};

class HeroSuitNatives : public hero_natives_fixture<hero_kind_interface> {};

const uint32_t one = num_word(1.0f);
const uint32_t zero = num_word(0.0f);

// The script lock acts only on the hero's own kind of interface; the mode
// lock on any hero; the queries answer 0 without a hero.
TEST_F(HeroSuitNatives, SuitLocksReachTheHerosInterface) {
  EXPECT_TRUE(call("slf__quellan_lock_suit__num__num__t", {one, one}).empty());
  EXPECT_EQ(call("slf__quellan_is_suit_mode_locked__t"), (std::vector<uint32_t>{zero}));
  EXPECT_TRUE(pi->calls.empty());
  g_game_state.hero = hero.get();
  call("slf__quellan_lock_suit__num__num__t", {one, num_word(-2.0f)});
  call("slf__quellan_lock_suit__num__num__t", {zero, zero});
  call("slf__quellan_mode_lock_suit__num__t", {num_word(3.0f)});
  call("slf__quellan_mode_lock_suit__num__t", {zero});
  pi->kind = 0;
  call("slf__quellan_lock_suit__num__num__t", {one, one});
  call("slf__quellan_mode_lock_suit__num__t", {one});
  EXPECT_EQ(pi->calls, (std::vector<std::string>{"lock 11", "lock 00", "mode 1 -1", "unlock", "mode 1 -1"}));
  pi->mode_locked = true;
  pi->black = true;
  EXPECT_EQ(call("slf__quellan_is_suit_mode_locked__t"), (std::vector<uint32_t>{one}));
  EXPECT_EQ(call("slf__is_in_dvx_black_mode__t"), (std::vector<uint32_t>{one}));
}

// The lock-on target is set, cleared and read; the zip anchor takes its
// height margin with it.
TEST_F(HeroSuitNatives, TheLockOnTargetAndTheZipAnchor) {
  g_game_state.hero = hero.get();
  entity enemy(string_hash("enemy"), 0u), other(string_hash("other"), 0u);
  call("slf__set_quellan_zlock_entity__entity__t", {enemy.handle});
  EXPECT_EQ(call("slf__get_quellan_zlock_entity__t"), (std::vector<uint32_t>{enemy.handle}));
  call("slf__clear_quellan_zlock_entity__t");
  EXPECT_EQ(pi->target, 0u);
  pi->valid = pi->webcast = enemy.handle;
  EXPECT_EQ(call("slf__is_valid_zlock_target__entity__t", {enemy.handle}), (std::vector<uint32_t>{one}));
  EXPECT_EQ(call("slf__is_valid_zlock_target__entity__t", {other.handle}), (std::vector<uint32_t>{zero}));
  EXPECT_EQ(call("slf__quellan_is_webcasting_entity__entity__t", {enemy.handle}), (std::vector<uint32_t>{one}));
  // A gone entity is neither locked on to nor a target nor webcast at, even
  // when the interface still knows its handle.
  entity_handle gone;
  {
    entity e(string_hash("gone"), 0u);
    gone = e.handle;
  }
  pi->valid = pi->webcast = gone;
  call("slf__set_quellan_zlock_entity__entity__t", {gone});
  EXPECT_EQ(pi->target, 0u);
  EXPECT_EQ(call("slf__is_valid_zlock_target__entity__t", {gone}), (std::vector<uint32_t>{zero}));
  EXPECT_EQ(call("slf__quellan_is_webcasting_entity__entity__t", {gone}), (std::vector<uint32_t>{zero}));
  call("slf__player_entity__set_zip_override_anchor__entity__num__t", {hero->handle, 9, num_word(6.0f)});
  EXPECT_EQ(pi->calls, (std::vector<std::string>{"zip 9", "score 6"}));
}

// Each result and branch query is true for its own code only.
TEST_F(HeroSuitNatives, WebcastQueriesCompareTheResultAndBranch) {
  g_game_state.hero = hero.get();
  const char* results[] = {"slf__quellan_is_webcast_unresolved__t", "slf__quellan_is_webcast_at_junction__t",
                           "slf__quellan_is_webcast_normal_hit__t", "slf__quellan_is_webcast_crit__t",
                           "slf__quellan_is_webcast_blocked__t", "slf__quellan_is_webcast_countered__t"};
  const char* branches[] = {"slf__quellan_is_webcast_Y_branch__t", "slf__quellan_is_webcast_X_branch__t",
                            "slf__quellan_is_webcast_B_branch__t"};
  for (int32_t code = 0; code < 6; ++code) {
    pi->result = code;
    pi->branch = code;
    pi->range = code == 2 ? 1 : code == 3 ? 2 : -1;
    for (int32_t i = 0; i < 6; ++i)
      EXPECT_EQ(call(results[i]), (std::vector<uint32_t>{i == code ? one : zero})) << results[i] << " " << code;
    for (int32_t i = 0; i < 3; ++i)
      EXPECT_EQ(call(branches[i]), (std::vector<uint32_t>{i == code ? one : zero})) << branches[i] << " " << code;
  }
  // A hit counts only from its own range; the crit without range
  // protection from any. Below 0 is unresolved and the Y branch.
  pi->result = 2;
  pi->range = 2;
  EXPECT_EQ(call("slf__quellan_is_webcast_normal_hit__t"), (std::vector<uint32_t>{zero}));
  pi->result = 3;
  pi->range = 1;
  EXPECT_EQ(call("slf__quellan_is_webcast_crit__t"), (std::vector<uint32_t>{zero}));
  pi->result = -1;
  pi->branch = -1;
  EXPECT_EQ(call(results[0]), (std::vector<uint32_t>{one}));
  EXPECT_EQ(call(branches[0]), (std::vector<uint32_t>{one}));
  pi->kind = 0;  // another kind of interface has no webcast
  pi->result = 0;
  EXPECT_EQ(call(results[0]), (std::vector<uint32_t>{zero}));
}

// ---- the reflexes and the quell sense ----

class HeroQuellNatives : public hero_natives_fixture<player_interface> {
 protected:
  quell_reflexes& reflexes() { return player_reflexes(*pi); }
  quell_senses_state& sense() { return player_senses(*pi); }
};

// Each setter writes its own parameter of the game hero's reflexes; the two
// dilations read back; without a hero the setters do nothing and the
// getters answer 0.
TEST_F(HeroQuellNatives, TheParametersReachTheHerosReflexes) {
  struct row {
    const char* setter;
    float quell_reflexes::*field;
    const char* getter;
  } rows[] = {
      {"slf__set_quell_reflexes_depletion_rate__num__t", &quell_reflexes::depletion_rate, nullptr},
      {"slf__set_quell_reflexes_recharge_rate__num__t", &quell_reflexes::recharge_rate, nullptr},
      {"slf__set_quell_reflexes_max_recharge_percent__num__t", &quell_reflexes::max_recharge_percent, nullptr},
      {"slf__set_quell_reflexes_min_engage_percent__num__t", &quell_reflexes::min_engage_percent, nullptr},
      {"slf__set_quell_reflexes_quellan_time_dilation__num__t", &quell_reflexes::quellan_time_dilation,
       "slf__get_quell_reflexes_quellan_time_dilation__t"},
      {"slf__set_quell_reflexes_world_time_dilation__num__t", &quell_reflexes::world_time_dilation,
       "slf__get_quell_reflexes_world_time_dilation__t"},
  };
  for (const row& r : rows) {
    g_game_state.hero = nullptr;
    EXPECT_TRUE(call(r.setter, {num_word(0.75f)}).empty()) << r.setter;
    EXPECT_EQ(reflexes().*r.field, 0.0f) << r.setter;
    if (r.getter != nullptr) {
      EXPECT_EQ(call(r.getter), (std::vector<uint32_t>{zero})) << r.getter;
    }
    g_game_state.hero = hero.get();
    call(r.setter, {num_word(0.75f)});
    EXPECT_EQ(reflexes().*r.field, 0.75f) << r.setter;
    for (const row& other : rows)
      if (&other != &r) {
        EXPECT_EQ(reflexes().*other.field, &other < &r ? 0.75f : 0.0f) << other.setter;
      }
    if (r.getter != nullptr) {
      EXPECT_EQ(call(r.getter), (std::vector<uint32_t>{num_word(0.75f)})) << r.getter;
    }
  }
}

// Lock on starts them; lock off and unlock end them without force, so a
// lock on still holds them through the off call (the frame step ends them
// once the lock is off) but not through unlock after that.
TEST_F(HeroQuellNatives, TheReflexesLocks) {
  const char* is_on = "slf__quellan_is_quell_reflexes_on__t";
  EXPECT_EQ(call(is_on), (std::vector<uint32_t>{zero}));
  g_game_state.hero = hero.get();
  reflexes().world_time_dilation = 0.5f;
  reflexes().quellan_time_dilation = 1.0f;
  call("slf__quellan_lock_quell_reflexes_on__t");
  EXPECT_EQ(reflexes().lock, reflexes_lock_on);
  EXPECT_EQ(call(is_on), (std::vector<uint32_t>{one}));
  EXPECT_EQ(call("slf__entity__is_in_reflexes__t", {hero->handle}), (std::vector<uint32_t>{one}));
  call("slf__quellan_lock_quell_reflexes_off__t");
  EXPECT_EQ(reflexes().lock, reflexes_lock_off);
  EXPECT_EQ(reflexes().active, 1);
  call("slf__quellan_lock_quell_reflexes_on__t");  // already active: only the lock
  call("slf__quellan_unlock_quell_reflexes__t");
  EXPECT_EQ(reflexes().active, 1);  // the lock on held through the end
  EXPECT_EQ(reflexes().lock, reflexes_lock_free);
  call("slf__quellan_unlock_quell_reflexes__t");
  EXPECT_EQ(reflexes().active, 0);
  call("slf__quellan_lock_quell_reflexes_off__t");
  call("slf__quellan_lock_quell_reflexes_on__t");  // locked off: does not start
  EXPECT_EQ(reflexes().active, 0);
  EXPECT_EQ(reflexes().lock, reflexes_lock_on);
  // An entity without a player interface is in neither mode.
  entity bare(string_hash("bare"), 0u);
  EXPECT_EQ(call("slf__entity__is_in_reflexes__t", {bare.handle}), (std::vector<uint32_t>{zero}));
  EXPECT_EQ(call("slf__entity__is_in_senses__t", {bare.handle}), (std::vector<uint32_t>{zero}));
}

// The sense's locks: on starts it (its shockwave only with a number above
// 0.5); off and unlock end an active sense unless it is locked on.
TEST_F(HeroQuellNatives, TheSenseLocks) {
  g_game_state.hero = hero.get();
  const char* is_on = "slf__quellan_is_quell_senses_on__t";
  call("slf__quellan_lock_quell_senses_on__num__t", {num_word(0.5f)});
  EXPECT_EQ(sense().active, 1);
  EXPECT_EQ(sense().lock, senses_lock_on);
  EXPECT_EQ(call(is_on), (std::vector<uint32_t>{one}));
  EXPECT_EQ(call("slf__entity__is_in_senses__t", {hero->handle}), (std::vector<uint32_t>{one}));
  call("slf__quellan_lock_quell_senses_off__num__t", {one});
  EXPECT_EQ(sense().active, 1);  // it was locked on
  EXPECT_EQ(sense().lock, senses_lock_off);
  call("slf__quellan_unlock_quell_senses__num__t", {one});
  EXPECT_EQ(sense().active, 0);
  EXPECT_EQ(sense().lock, senses_lock_free);
  EXPECT_EQ(call(is_on), (std::vector<uint32_t>{zero}));
  call("slf__quellan_lock_quell_senses_off__num__t", {zero});
  call("slf__quellan_lock_quell_senses_on__num__t", {one});  // locked off: no start, the lock still taken
  EXPECT_EQ(sense().active, 0);
  EXPECT_EQ(sense().lock, senses_lock_on);
  // The user interface's flag shows the sense on, with or without a hero.
  static bool flag = true;
  scoped_install<natives_game_services> ui(natives_game, {.quellsense_flag = [] { return flag; }});
  EXPECT_EQ(call(is_on), (std::vector<uint32_t>{one}));
  g_game_state.hero = nullptr;
  EXPECT_EQ(call(is_on), (std::vector<uint32_t>{one}));
  flag = false;
  EXPECT_EQ(call(is_on), (std::vector<uint32_t>{zero}));
}

// ---- the strength tests ----

// What a raised strength-test request carried.
struct seen_request {
  entity_handle opponent;
  uint32_t test_name;
  uint8_t trigger;
  std::vector<entity_handle> extra_actors;
  bool operator==(const seen_request&) const = default;
};
std::vector<seen_request> g_requests;
uint32_t g_pooled_requests;  // raised requests that came from their pool

void record_request(event* e, uint32_t, uint32_t) {
  auto* r = static_cast<strength_test_event*>(e);
  if (strength_test_event::pool.contains(e)) ++g_pooled_requests;
  g_requests.push_back({r->opponent, r->test_name, r->trigger,
                        std::vector<entity_handle>(r->extra_actors.begin(), r->extra_actors.end())});
}

// A player interface whose state and mode word a test sets.
class switch_interface : public player_interface {
 public:
  int32_t mode = 0;
  int32_t get_scripted_move_state() const override { return mode; }
};

class HeroStrengthTestNatives : public hero_natives_fixture<switch_interface> {
 protected:
  void SetUp() override {
    hero_natives_fixture::SetUp();
    g_requests.clear();
    g_pooled_requests = 0;
    hero->add_callback(event_id::STRENGTH_TEST_REQUEST, record_request, 0, false);
  }
  uint32_t entity_word() const { return hero->handle; }
};

const char* const force_test = "slf__entity__force_strength_test__entity__num__num__t";
const char* const begin_test = "slf__entity__begin_strength_test__entity__num__num__t";
const char* const begin_test_with = "slf__entity__begin_strength_test__entity__num__num__dynamic_array__t";
const char* const trigger_test = "slf__entity__begin_strength_test_trigger__entity__t";
const char* const run_test = "slf__entity__run_strength_test__str__t";

// The forced and trigger forms raise a test against the target whatever the
// hero does; the trigger form marks it. No target or a gone entity: 0, and
// nothing is raised.
TEST_F(HeroStrengthTestNatives, ForcedAndTriggerTestsNeedOnlyAnEntityAndATarget) {
  pi->state_id = hero_state_standing;
  EXPECT_EQ(call(force_test, {entity_word(), 41, zero, zero}), (std::vector<uint32_t>{one}));
  EXPECT_EQ(call(trigger_test, {entity_word(), 42}), (std::vector<uint32_t>{one}));
  EXPECT_EQ(call(force_test, {entity_word(), 0, one, one}), (std::vector<uint32_t>{zero}));
  EXPECT_EQ(call(trigger_test, {0xDEAD0001u, 42}), (std::vector<uint32_t>{zero}));
  EXPECT_EQ(g_requests, (std::vector<seen_request>{{41, 0, 0, {}}, {42, 0, 1, {}}}));
}

// Each request is taken from the strength-test pool for its raise and given
// back after it.
TEST_F(HeroStrengthTestNatives, RequestsComeFromTheirPoolAndGoBackAfterTheRaise) {
  const uint32_t in_use = strength_test_event::pool.in_use();
  call(force_test, {entity_word(), 41, zero, zero});
  call(run_test, {entity_word(), text_word("crate_lift")});
  EXPECT_EQ(g_requests.size(), 2u);
  EXPECT_EQ(g_pooled_requests, 2u);
  EXPECT_EQ(strength_test_event::pool.in_use(), in_use);
}

// The named test carries the name's hash and no target; a missing name is
// reported and raises nothing.
TEST_F(HeroStrengthTestNatives, TheNamedTestCarriesTheNamesHash) {
  EXPECT_EQ(call(run_test, {entity_word(), text_word("crate_lift")}), (std::vector<uint32_t>{one}));
  EXPECT_EQ(call(run_test, {0xDEAD0001u, text_word("crate_lift")}), (std::vector<uint32_t>{zero}));
  debug_capture log;
  EXPECT_EQ(call(run_test, {entity_word(), 0}), (std::vector<uint32_t>{zero}));
  EXPECT_TRUE(log.contains("no test name"));
  EXPECT_EQ(g_requests, (std::vector<seen_request>{{0, compute_string_hash("crate_lift"), 0, {}}}));
}

// The two begin forms let a test in only during a switch hit, the first
// number for mode word 1 and the second for mode word 2 (a NaN is set).
TEST_F(HeroStrengthTestNatives, BeginFormsNeedTheSwitchHitAndTheMatchingMode) {
  const uint32_t nan = num_word(std::numeric_limits<float>::quiet_NaN());
  script_ref_item no_array{nullptr, 0, 0};
  const uint32_t empty = static_cast<uint32_t>(reinterpret_cast<uintptr_t>(&no_array));
  struct row {
    const char* what;
    int32_t state, mode;
    uint32_t first, second;
    bool begins;
  } rows[] = {
      {"first number, mode 1", hero_state_hit_switch, 1, one, zero, true},
      {"second number, mode 2", hero_state_hit_switch, 2, zero, one, true},
      {"NaN first, mode 1", hero_state_hit_switch, 1, nan, zero, true},
      {"first number, mode 2", hero_state_hit_switch, 2, one, zero, false},
      {"second number, mode 1", hero_state_hit_switch, 1, zero, one, false},
      {"both numbers, mode 0", hero_state_hit_switch, 0, one, one, false},
      {"not in the switch hit", hero_state_combat, 1, one, one, false},
  };
  for (const row& r : rows) {
    pi->state_id = r.state;
    pi->mode = r.mode;
    const std::vector<uint32_t> expected{r.begins ? one : zero};
    g_requests.clear();
    EXPECT_EQ(call(begin_test, {entity_word(), 7, r.first, r.second}), expected) << r.what;
    EXPECT_EQ(call(begin_test_with, {entity_word(), 7, r.first, r.second, empty}), expected) << r.what;
    EXPECT_EQ(g_requests.size(), r.begins ? 2u : 0u) << r.what;
  }
  // No target, or an entity without a player interface, begins nothing.
  pi->state_id = hero_state_hit_switch;
  pi->mode = 1;
  g_requests.clear();
  EXPECT_EQ(call(begin_test, {entity_word(), 0, one, zero}), (std::vector<uint32_t>{zero}));
  EXPECT_EQ(call(begin_test_with, {entity_word(), 0, one, zero, empty}), (std::vector<uint32_t>{zero}));
  entity bare(string_hash("bare"), 0u);
  bare.add_callback(event_id::STRENGTH_TEST_REQUEST, record_request, 0, false);
  EXPECT_EQ(call(begin_test, {bare.handle, 7, one, one}), (std::vector<uint32_t>{zero}));
  EXPECT_EQ(call(begin_test_with, {bare.handle, 7, one, one, empty}), (std::vector<uint32_t>{zero}));
  EXPECT_TRUE(g_requests.empty());
}

// The array's entities follow the target as the test's other actors, in
// array order; a null array gives the target alone.
TEST_F(HeroStrengthTestNatives, TheArrayGivesTheOtherActorsInOrder) {
  pi->state_id = hero_state_hit_switch;
  pi->mode = 2;
  script_ref_element elements[3];
  const entity_handle others[3] = {31, 32, 33};
  for (int i = 0; i < 3; ++i) std::memcpy(elements[i].bytes, &others[i], sizeof others[i]);
  script_ref_table_scope table;
  const uint32_t array = static_cast<uint32_t>(reinterpret_cast<uintptr_t>(table_array(elements, 3)));
  EXPECT_EQ(call(begin_test_with, {entity_word(), 30, zero, one, array}), (std::vector<uint32_t>{one}));
  EXPECT_EQ(call(begin_test_with, {entity_word(), 30, zero, one, 0}), (std::vector<uint32_t>{one}));
  EXPECT_EQ(g_requests, (std::vector<seen_request>{{30, 0, 0, {31, 32, 33}}, {30, 0, 0, {}}}));
}

// ---- the slingshot point ----

// What a raised slingshot request carried.
struct seen_slingshot {
  entity_handle anchor, attach_1, attach_2, target;
  vector3d landing;
  uint8_t forced;
  bool pooled;
};
std::vector<seen_slingshot> g_slingshots;

void record_slingshot(event* e, uint32_t, uint32_t) {
  auto* r = static_cast<slingshot_point_event*>(e);
  g_slingshots.push_back({r->anchor, r->attach_point_1, r->attach_point_2, r->target, r->landing_point, r->forced,
                          slingshot_point_event::pool.contains(e)});
}

class SlingshotNatives : public hero_natives_fixture<player_interface> {
 protected:
  void SetUp() override {
    hero_natives_fixture::SetUp();
    g_slingshots.clear();
    hero->add_callback(event_id::SLINGSHOT_POINT_REQUEST, record_slingshot, 0, false);
    conglomerate_image_contents c;
    c.base.id = compute_string_hash("slingshot_point");
    conglomerate_image_add_flat_members(
        c, {{compute_string_hash("WEB_ATTACH_POINT1"), 1.0f}, {compute_string_hash("WEB_ATTACH_POINT2"), 2.0f}});
    image = conglomerate_image_write(c);
    point = as_conglomerate(
        create_entity_from_image(0, image.data(), static_cast<uint32_t>(image.size()), nullptr, nullptr, 0));
    ASSERT_NE(point, nullptr);
  }
  void TearDown() override {
    if (point != nullptr) point->release_members();
    hero_natives_fixture::TearDown();
  }
  // (hero, point, landing (1, 2, 3), target 0x77, number): what it pushed.
  std::vector<uint32_t> begin(uint32_t hero_word, uint32_t point_word, float number) {
    return call(slingshot_test, {hero_word, point_word, num_word(1.0f), num_word(2.0f), num_word(3.0f), 0x77,
                                 num_word(number)});
  }
  static constexpr const char* slingshot_test =
      "slf__entity__begin_slingshot_point_test__entity__vector3d__entity__num__t";
  std::vector<uint8_t> image;
  conglomerate* point = nullptr;
};

// A positive number forces the test whatever the hero does; 0 lets it in
// only from the switch hit entered from standing. The attach points are the
// point's two members; the event comes from its pool. Nothing is pushed.
TEST_F(SlingshotNatives, ThePointsMembersAreTheAttachPointsAndZeroNeedsTheSwitchHitFromStanding) {
  const entity_handle attach_1 = point->get_member_entity_by_name(compute_string_hash("WEB_ATTACH_POINT1"))->handle;
  const entity_handle attach_2 = point->get_member_entity_by_name(compute_string_hash("WEB_ATTACH_POINT2"))->handle;
  ASSERT_NE(attach_1, 0u);
  ASSERT_NE(attach_2, attach_1);
  const struct {
    const char* what;
    int32_t state, previous;
    float number;
    bool raised;
  } cases[] = {
      {"forced while standing", hero_state_standing, 0, 1.0f, true},
      {"switch hit from standing", hero_state_hit_switch, hero_state_standing, 0.0f, true},
      {"switch hit from elsewhere", hero_state_hit_switch, 2, 0.0f, false},
      {"standing, not forced", hero_state_standing, hero_state_hit_switch, 0.0f, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    g_slingshots.clear();
    pi->state_id = c.state;
    pi->previous_state_id = c.previous;
    EXPECT_TRUE(begin(hero->handle, point->handle, c.number).empty());
    ASSERT_EQ(g_slingshots.size(), c.raised ? 1u : 0u);
    if (!c.raised) continue;
    const seen_slingshot& r = g_slingshots[0];
    EXPECT_EQ(r.anchor, point->handle);
    EXPECT_EQ(r.attach_1, attach_1);
    EXPECT_EQ(r.attach_2, attach_2);
    EXPECT_EQ(r.target, 0x77u);
    EXPECT_EQ(r.landing.x, 1.0f);
    EXPECT_EQ(r.landing.z, 3.0f);
    EXPECT_EQ(r.forced, c.number > 0.0f ? 1 : 0);
    EXPECT_TRUE(r.pooled);
  }
  // A point that is no conglomerate, or a gone hero: nothing is raised.
  g_slingshots.clear();
  EXPECT_TRUE(begin(hero->handle, hero->handle, 1.0f).empty());
  EXPECT_TRUE(begin(0xDEAD0001u, point->handle, 1.0f).empty());
  EXPECT_TRUE(g_slingshots.empty());
  // Nor by a point that lacks either attach member.
  for (const char* only : {"WEB_ATTACH_POINT1", "WEB_ATTACH_POINT2"}) {
    conglomerate_image_contents c;
    c.base.id = compute_string_hash("half_point");
    conglomerate_image_add_flat_members(c, {{compute_string_hash(only), 1.0f}});
    std::vector<uint8_t> half_image = conglomerate_image_write(c);
    conglomerate* half = as_conglomerate(
        create_entity_from_image(0, half_image.data(), static_cast<uint32_t>(half_image.size()), nullptr, nullptr, 0));
    ASSERT_NE(half, nullptr);
    EXPECT_TRUE(begin(hero->handle, half->handle, 1.0f).empty());
    EXPECT_TRUE(g_slingshots.empty()) << only;
    half->release_members();
  }
}

// Through the script machine without a game hero: the queries answer 0 and
// the acts take their arguments; the challenge requests go by their
// entity and target alone.
constexpr const char* no_hero_rows = R"(
quellan_set_rpg_progress__num | num 0.5 | empty | none | - | 1
quellan_lock_suit__num__num | num 1 num 1 | empty | none | - | 1
quellan_mode_lock_suit__num | num 1 | empty | none | - | 1
quellan_is_suit_mode_locked | | empty | num 0 | - | 1
is_in_dvx_black_mode | | empty | num 0 | - | 1
set_quellan_zlock_entity__entity | actor0 | one_actor | none | - | 1
clear_quellan_zlock_entity | | empty | none | - | 1
get_quellan_zlock_entity | | empty | null | - | 1
is_valid_zlock_target__entity | actor0 | one_actor | num 0 | - | 1
set_quellan_zlock_control__num | num 1 | empty | none | - | 1
player_entity__set_zip_override_anchor__entity__num | actor0 actor1 num 2 | two_actors | none | - | 1
quellan_is_webcast_unresolved | | empty | num 0 | - | 1
quellan_is_webcast_at_junction | | empty | num 0 | - | 1
quellan_is_webcast_normal_hit | | empty | num 0 | - | 1
quellan_is_webcast_crit | | empty | num 0 | - | 1
quellan_is_webcast_blocked | | empty | num 0 | - | 1
quellan_is_webcast_countered | | empty | num 0 | - | 1
quellan_is_webcast_Y_branch | | empty | num 0 | - | 1
quellan_is_webcast_X_branch | | empty | num 0 | - | 1
quellan_is_webcast_B_branch | | empty | num 0 | - | 1
quellan_is_webcasting_entity__entity | dead | empty | num 0 | - | 1
quellan_is_in_webcast_approach_counter_range | | empty | num 0 | - | 1
quellan_is_in_webcast_approach_early_range | | empty | num 0 | - | 1
quellan_is_in_webcast_approach_normal_hit_range | | empty | num 0 | - | 1
quellan_is_in_webcast_approach_critical_hit_range | | empty | num 0 | - | 1
quellan_lock_quell_reflexes_on | | empty | none | - | 1
quellan_lock_quell_reflexes_off | | empty | none | - | 1
quellan_unlock_quell_reflexes | | empty | none | - | 1
quellan_is_quell_reflexes_on | | empty | num 0 | - | 1
quellan_lock_quell_senses_on__num | num 1 | empty | none | - | 1
quellan_lock_quell_senses_off__num | num 1 | empty | none | - | 1
quellan_unlock_quell_senses__num | num 0 | empty | none | - | 1
quellan_is_quell_senses_on | | empty | num 0 | - | 1
set_quell_reflexes_depletion_rate__num | num 1 | empty | none | - | 1
set_quell_reflexes_recharge_rate__num | num 1 | empty | none | - | 1
set_quell_reflexes_max_recharge_percent__num | num 1 | empty | none | - | 1
set_quell_reflexes_min_engage_percent__num | num 1 | empty | none | - | 1
set_quell_reflexes_quellan_time_dilation__num | num 1 | empty | none | - | 1
set_quell_reflexes_world_time_dilation__num | num 1 | empty | none | - | 1
get_quell_reflexes_quellan_time_dilation | | empty | num 0 | - | 1
get_quell_reflexes_world_time_dilation | | empty | num 0 | - | 1
entity__is_in_reflexes | actor0 | one_actor | num 0 | - | 1
entity__is_in_senses | dead | empty | num 0 | - | 1
entity__force_strength_test__entity__num__num | actor0 actor1 num 0 num 0 | two_actors | num 1 | - | 1
entity__force_strength_test__entity__num__num | actor0 null num 0 num 0 | one_actor | num 0 | - | 1
entity__force_strength_test__entity__num__num | dead actor0 num 0 num 0 | one_actor | num 0 | - | 1
entity__begin_strength_test__entity__num__num | actor0 actor1 num 1 num 1 | two_actors | num 0 | - | 1
entity__begin_strength_test__entity__num__num__dynamic_array | actor0 actor1 num 1 num 1 null | two_actors | num 0 | - | 1
entity__begin_strength_test_trigger__entity | actor0 actor1 | two_actors | num 1 | - | 1
entity__begin_strength_test_trigger__entity | actor0 null | one_actor | num 0 | - | 1
entity__run_strength_test__str | actor0 str lift | one_actor | num 1 | - | 1
entity__run_strength_test__str | dead str lift | empty | num 0 | - | 1
entity__begin_slingshot_point_test__entity__vector3d__entity__num | actor0 actor1 vec 1 2 3 null num 1 | two_actors | none | - | 1
)";

TEST(HeroNativeRows, WithoutAGameHeroEachNativeAnswersItsRow) { native_case_run_table(no_hero_rows, hero_natives()); }

}  // namespace
