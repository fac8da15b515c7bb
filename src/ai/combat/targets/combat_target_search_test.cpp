#include "ai/combat/targets/combat_target_search.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdlib>
#include <cmath>
#include <memory>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "ai/combat/targets/combat_target_search_test_support.h"
#include "ai/framework/ai_actor_test_support.h"
#include "ai/framework/actor_core/ai_core.h"
#include "ai/framework/combat/combat_state.h"
#include "ai/framework/states/state_factory.h"
#include "ai/framework/states/state_machine.h"
#include "ai/behaviours/target_search/target_search.h"
#include "anim/als/definition/als_attack_volume.h"
#include "anim/als/machine/als_state_machine.h"
#include "ai/teams/ai_team_relations.h"
#include "ai/civilian/car/ai_car_inode.h"
#include "core/base/service_table.h"
#include "core/locks/recursive_lock.h"
#include "core/math/matrix4x4.h"
#include "entity/actor/actor.h"
#include "entity/actor/actor_services.h"
#include "entity/model/entity_test_support.h"
#include "fixtures/support/debug_capture.h"
#include "fixtures/hero_kit/moves/combat_kit.h"
#include "ai/framework/combat/combo_move_data.h"
#include "fixtures/hero_kit/hero_kit.h"
#include "hero/cameras/game_axis.h"
#include "hero/interface/hero_globals.h"
#include "hero/player/quellan_dvx_player_interface.h"
#include "hero/states/ground/hero_ground_test_support.h"
#include "interfaces/damage/hits/damage_info.h"
#include "interfaces/damage/damage_interface.h"
#include "interfaces/damage/damage_queries.h"
#include "interfaces/damage/damage_services.h"
#include "physics/collision/entities/entity_grid.h"
#include "resources/handlers/resource_handler.h"

namespace {

uint32_t h(const char* text) { return string_hash(text).value; }

// A combat state whose own search a test may replace.
class search_probe_state : public combat_state {
  MASH_CLASS(search_probe_state, "search_probe_state", combat_state)

 public:
  search_probe_state() {}
  bool custom_gather_targets(const combo_move_data*, std::vector<target_hit_info>& out) override {
    for (entity_handle t : custom) out.push_back(target_hit_info(t));
    return !custom.empty();
  }
  std::vector<entity_handle> custom;
};

// A move record made at run time with exactly the flag bits a test names.
struct move_record {
  explicit move_record(std::initializer_list<combo_move_flag> bits = {}) {
    for (uint32_t& w : data.flags) w = 0;
    for (combo_move_flag f : bits) set(f);
  }
  move_record& set(combo_move_flag f) {
    data.flags[f.word - 1] |= 1u << f.bit;
    return *this;
  }
  move_record& with(const char* name, float value) {
    data.params().set_float(h(name), value);
    return *this;
  }
  const combo_move_data* get() const { return &data; }
  combo_move_data data;
};

// The attacker (the kit's fighter, facing +z at the origin) in the kit's
// arena with its enemies, prop and car occupants, every one of them filed in
// the entity grid where a test puts it.
struct search_rig {
  explicit search_rig(bool hero_attacker) {
    hero_arena_options a;
    a.second_enemy = true;
    arena = make_hero_arena(a);
    test_hero_options o;
    if (!hero_attacker) o.omit_interfaces = {11, 19, 22};
    o.team = 0;
    attacker = make_test_hero(o);
    pack = std::make_unique<hero_ground_test::graph_pack>(">combat: class=search_probe_state\n");
    if (attacker == nullptr || attacker->entity == nullptr || attacker->ai == nullptr) return;
    attacker->entity->set_hero(hero_attacker);
    machine = std::make_unique<state_machine>(attacker->ai, pack->graph(), pack->key());
    const state_graph_node* n = pack->graph()->find_node(h("combat"));
    if (n == nullptr) return;
    state.reset(static_cast<search_probe_state*>(create_state_from_hash(n->class_hash)));
    if (state != nullptr) state->activate(machine.get(), n, nullptr, 0);
    // The prop can be hurt: the search meets what the damage system lists.
    if (arena->prop != nullptr) {
      damage_interface* d = create_damage_interface_on_demand(arena->prop);
      d->set_owner(arena->prop);
      d->hit_points.set(10);
    }
    // The car's occupants sit in it through their car modules.
    for (size_t i = 0; i < arena->occupants.size(); ++i) {
      ai_core* core = ai_core_of(arena->occupants[i]);
      auto* car = core != nullptr ? static_cast<ai_car_inode*>(core->add_inode(new ai_car_inode())) : nullptr;
      if (car == nullptr) continue;
      car->car = arena->vehicle->handle;
      car->in_car = 1;
      car->seat = static_cast<int32_t>(i);
    }
    for (entity_base* e : everyone()) {
      e->flags |= entity_base::flag_visible;
      put(e, far_away);
    }
    put(attacker->entity, vector3d(0.0f, 0.0f, 0.0f));
  }
  ~search_rig() {
    the_entity_grid().clear();
    if (state != nullptr) state->deactivate(nullptr);
    state.reset();
    machine.reset();
    attacker.reset();
    pack.reset();
    arena.reset();
  }
  bool ok() const {
    return arena != nullptr && arena->enemy != nullptr && arena->second_enemy != nullptr && arena->prop != nullptr &&
           arena->occupants.size() == 2 && state != nullptr && state->get_actor() == attacker->entity;
  }

  std::vector<entity_base*> everyone() const {
    std::vector<entity_base*> all = {arena->enemy, arena->second_enemy, arena->prop};
    all.insert(all.end(), arena->occupants.begin(), arena->occupants.end());
    return all;
  }
  // Moves the entity (facing +z) and files it in the grid there.
  void put(entity_base* e, const vector3d& at) {
    matrix4x4 m;
    m.set_from_facing_up(vector3d(0.0f, 0.0f, 1.0f), vector3d(0.0f, 1.0f, 0.0f), at);
    e->set_abs_po(m);
    the_entity_grid().place(e, vector3d(at.x - 0.5f, at.y, at.z - 0.5f), vector3d(at.x + 0.5f, at.y + 2.0f, at.z + 0.5f));
  }
  std::vector<entity_handle> search(const combo_move_data* move, std::vector<target_hit_info>* records = nullptr) {
    std::vector<target_hit_info> out;
    const int32_t n = state->gather_move_targets(move, out);
    EXPECT_EQ(n, static_cast<int32_t>(out.size()));
    std::vector<entity_handle> handles;
    for (const target_hit_info& t : out) handles.push_back(t.handle);
    if (records != nullptr) *records = out;
    return handles;
  }
  std::vector<entity_handle> candidates(const combo_move_data* move) {
    std::vector<target_hit_info> out;
    const int32_t n = state->gather_hit_candidates(move, attacker->als, out);
    EXPECT_EQ(n, static_cast<int32_t>(out.size()));
    std::vector<entity_handle> handles;
    for (const target_hit_info& t : out) handles.push_back(t.handle);
    return handles;
  }
  // The raw score of the candidate scoring for an entity seen from the
  // attacker along +z with the default arc and radius.
  float raw_score(entity_base* e) {
    target_hit_info r(e->handle);
    const float limit = 7.0f;
    return target_search_results::collect(&r, attacker->entity, vector3d(0.0f, 0.0f, 0.0f), vector3d(0.0f, 0.0f, 1.0f),
                                          vector3d(0.0f, 1.0f, 0.0f), 0.0f, limit, -limit, limit,
                                          std::cos(135.0f * 0.5f * 0.0174533f), -1.1f, 0, nullptr, nullptr, 0, 20);
  }

  static inline const vector3d far_away{60.0f, 0.0f, 60.0f};
  std::unique_ptr<hero_arena> arena;
  std::unique_ptr<test_hero> attacker;
  std::unique_ptr<hero_ground_test::graph_pack> pack;
  std::unique_ptr<state_machine> machine;
  std::unique_ptr<search_probe_state> state;
};

class CombatTargetSearch : public entity_test::world_fixture {
 protected:
  void SetUp() override {
    world_fixture::SetUp();
    hero_ground_test::bind_rig_classes();
    ASSERT_TRUE(bind_test_state_class<search_probe_state>() ||
                create_state_from_hash(search_probe_state::mash_class_hash) != nullptr);
    actor_ai_services s = actor_ai();
    s.is_alive = [](const ai_core* core) {
      actor* a = core != nullptr ? core->get_actor() : nullptr;
      const damage_interface* d = a != nullptr ? damage_interface_of(a) : nullptr;
      return d == nullptr || d->hit_points.current > 0;
    };
    alive.emplace(actor_ai, s);
    ai_team_relations_init();
  }
  void TearDown() override {
    alive.reset();
    ai_team_relations_init();
    reset_hero_globals();
    resource_handler_table_reset();
    damage_victim_list_free();
    world_fixture::TearDown();
  }
  std::optional<scoped_install<actor_ai_services>> alive;
};

TEST(CombatSearchSettings, the_filter_word_follows_word_three_and_the_reduced_band_sits_below_every_score) {
  struct filter_case {
    std::vector<combo_move_flag> flags;
    uint32_t word;
  } cases[] = {
      {{}, 0xC0 | 0x18},
      {{{3, 29}}, 0x18},                          // car mode: no collection
      {{{3, 27}}, 0xC0 | 0x8000 | 0x18},
      {{{3, 24}, {3, 25}}, 0xC0 | 0x18 | 0x1},    // bit 24 wins over bit 25
      {{{3, 25}}, 0xC0 | 0x18 | 0x2},
      {{{3, 31}}, 0xC0 | 0x18 | 0x4000000},
  };
  for (const filter_case& c : cases) {
    move_record m;
    for (combo_move_flag f : c.flags) m.set(f);
    EXPECT_EQ(combat_search_filter_word(m.get()), c.word);
  }
  EXPECT_EQ(combat_search_filter_word(nullptr), 0xC0u | 0x8000u | 0x18u | 0x1u | 0x4000000u);
  EXPECT_NEAR(combat_reduced_score(1.0f), -0.8999f, 1e-6f);
  EXPECT_NEAR(combat_reduced_score(-1.0f), -0.9999f, 1e-6f);
}

TEST(CombatSearchSettings, negative_focus_values_take_the_normal_ones) {
  move_record m;
  m.with("auto_calc_targets_radius", 4.0f).with("auto_calc_targets_arc", 90.0f);
  m.with("auto_calc_targets_arc_focus", 30.0f);
  const combat_search_settings s = combat_search_settings_of(m.get());
  EXPECT_EQ(s.radius_focus, 4.0f);
  EXPECT_EQ(s.arc_focus, 30.0f);
  const combat_search_settings none = combat_search_settings_of(nullptr);
  EXPECT_EQ(none.radius, 7.0f);
  EXPECT_EQ(none.radius_focus, 7.0f);
  EXPECT_EQ(none.arc_focus, 135.0f);
  EXPECT_EQ(none.script_move_id, -1.0f);
}

TEST_F(CombatTargetSearch, actors_come_first_by_score_and_a_prop_ranks_below_them_in_the_reduced_band) {
  search_rig rig(false);
  ASSERT_TRUE(rig.ok());
  rig.put(rig.arena->enemy, vector3d(0.0f, 0.0f, 4.0f));
  rig.put(rig.arena->second_enemy, vector3d(1.0f, 0.0f, 2.0f));
  rig.put(rig.arena->prop, vector3d(0.0f, 0.0f, 1.5f));                // nearest and straight ahead
  rig.put(rig.arena->occupants[0], vector3d(0.0f, 0.0f, -3.0f));       // behind: outside the arc
  move_record m;
  std::vector<target_hit_info> records;
  const std::vector<entity_handle> order = rig.search(m.get(), &records);
  ASSERT_EQ(order.size(), 3u);
  const bool second_first = rig.raw_score(rig.arena->second_enemy) > rig.raw_score(rig.arena->enemy);
  EXPECT_EQ(order[0], second_first ? rig.arena->second_enemy->handle : rig.arena->enemy->handle);
  EXPECT_EQ(order[2], rig.arena->prop->handle);
  EXPECT_FLOAT_EQ(records[2].value, combat_reduced_score(rig.raw_score(rig.arena->prop)));
  EXPECT_GT(rig.raw_score(rig.arena->prop), rig.raw_score(rig.arena->enemy)) << "the prop would win unreduced";
  // A prop flagged 0x1000 is scored like an actor.
  rig.arena->prop->flags |= 0x1000u;
  EXPECT_EQ(rig.search(m.get()).front(), rig.arena->prop->handle);
  EXPECT_FALSE(damage_lock_held());
}

TEST_F(CombatTargetSearch, equal_scores_keep_the_radius_query_order_every_time) {
  search_rig rig(false);
  ASSERT_TRUE(rig.ok());
  // Mirror places: the same score for each pair.
  rig.put(rig.arena->enemy, vector3d(1.0f, 0.0f, 3.0f));
  rig.put(rig.arena->second_enemy, vector3d(-1.0f, 0.0f, 3.0f));
  rig.put(rig.arena->occupants[0], vector3d(2.0f, 0.0f, 2.0f));
  rig.put(rig.arena->occupants[1], vector3d(-2.0f, 0.0f, 2.0f));
  move_record plain;
  std::vector<entity_handle> query_order;
  {
    damage_lock_scope lock;
    damage_radius_query(vector3d(0.0f, 0.0f, 0.0f), 7.0f, combat_search_query_mask);
    for (damage_interface* di : damage_victim_list())
      if (di->owner == rig.arena->enemy || di->owner == rig.arena->second_enemy) query_order.push_back(di->owner->handle);
  }
  ASSERT_EQ(query_order.size(), 2u);
  rig.arena->occupants[0]->flags &= ~entity_base::flag_visible;  // out of this search
  rig.arena->occupants[1]->flags &= ~entity_base::flag_visible;
  const std::vector<entity_handle> first = rig.search(plain.get());
  EXPECT_EQ(first, query_order);
  EXPECT_EQ(rig.search(plain.get()), first);
}

TEST_F(CombatTargetSearch, nothing_in_reach_gives_an_empty_list_and_a_free_damage_lock) {
  search_rig rig(false);
  ASSERT_TRUE(rig.ok());
  std::vector<target_hit_info> out = {target_hit_info(1234)};
  move_record m;
  EXPECT_EQ(rig.state->gather_move_targets(m.get(), out), 0);
  EXPECT_TRUE(out.empty());
  EXPECT_EQ(rig.state->gather_hit_candidates(m.get(), rig.attacker->als, out), 0);
  EXPECT_TRUE(out.empty());
  EXPECT_FALSE(damage_lock_held());
}

TEST_F(CombatTargetSearch, the_subclass_may_give_the_targets_itself) {
  search_rig rig(false);
  ASSERT_TRUE(rig.ok());
  rig.put(rig.arena->enemy, vector3d(0.0f, 0.0f, 3.0f));
  rig.state->custom = {rig.arena->prop->handle};
  EXPECT_EQ(rig.search(nullptr), std::vector<entity_handle>{rig.arena->prop->handle});
}

TEST_F(CombatTargetSearch, a_dead_actor_stays_reduced_with_word_three_bit_27) {
  search_rig rig(false);
  ASSERT_TRUE(rig.ok());
  rig.put(rig.arena->enemy, vector3d(0.0f, 0.0f, 4.0f));
  rig.put(rig.arena->second_enemy, vector3d(0.0f, 0.0f, 2.0f));
  damage_interface* dead = damage_interface_of(rig.arena->second_enemy);
  dead->hit_points.set(0);
  dead->overkill.set(5);  // still a target of the radius query
  move_record keeps({{3, 27}});
  std::vector<target_hit_info> records;
  ASSERT_EQ(rig.search(keeps.get(), &records),
            (std::vector<entity_handle>{rig.arena->enemy->handle, rig.arena->second_enemy->handle}));
  EXPECT_FLOAT_EQ(records[1].value, combat_reduced_score(rig.raw_score(rig.arena->second_enemy)));
  // Without the bit the target filter's alive test drops the dead actor.
  move_record plain;
  EXPECT_EQ(rig.search(plain.get()), std::vector<entity_handle>{rig.arena->enemy->handle});
}

TEST_F(CombatTargetSearch, car_occupants_are_targets_only_in_car_mode) {
  search_rig rig(false);
  ASSERT_TRUE(rig.ok());
  rig.put(rig.arena->enemy, vector3d(0.0f, 0.0f, 3.0f));
  rig.put(rig.arena->occupants[0], vector3d(1.0f, 0.0f, 3.0f));  // the driver, seat 0
  rig.put(rig.arena->occupants[1], vector3d(-1.0f, 0.0f, 3.0f));  // seat 1
  ai_team_set_hates(0, 1);
  struct car_case {
    std::vector<combo_move_flag> flags;
    std::vector<entity_base*> found;
  } cases[] = {
      {{}, {rig.arena->enemy}},
      {{{3, 29}}, {rig.arena->occupants[0], rig.arena->occupants[1]}},
      {{{3, 29}, {3, 30}}, {rig.arena->occupants[1]}},
  };
  for (const car_case& c : cases) {
    move_record mv({{6, 16}});  // hits may land on hated teams
    for (combo_move_flag f : c.flags) mv.set(f);
    std::vector<entity_handle> found = rig.search(mv.get());
    std::vector<entity_handle> expected;
    for (entity_base* e : c.found) expected.push_back(e->handle);
    std::sort(found.begin(), found.end());
    std::sort(expected.begin(), expected.end());
    EXPECT_EQ(found, expected) << c.flags.size() << " flags";
    // The hit candidates keep to the same rules.
    found = rig.candidates(mv.get());
    std::sort(found.begin(), found.end());
    EXPECT_EQ(found, expected) << c.flags.size() << " flags, hit candidates";
  }
}

TEST_F(CombatTargetSearch, the_hero_searches_along_his_stick_and_his_lock_target_by_the_focus_reach) {
  search_rig rig(true);
  ASSERT_TRUE(rig.ok());
  ASSERT_NE(rig.attacker->player, nullptr);
  player_axis_control stick;
  player_axis_control* const saved = rig.attacker->player->axis_controls[0];
  rig.attacker->player->axis_controls[0] = &stick;
  struct put_back {
    player_interface* pi;
    player_axis_control* saved;
    ~put_back() { pi->axis_controls[0] = saved; }
  } restore{rig.attacker->player, saved};
  // Along the stick (+x), not the facing (+z).
  rig.put(rig.arena->enemy, vector3d(3.0f, 0.0f, 0.0f));
  rig.put(rig.arena->second_enemy, vector3d(0.0f, 0.0f, 3.0f));
  stick.ground_direction = vector3d(1.0f, 0.0f, 0.0f);
  EXPECT_EQ(rig.search(nullptr), std::vector<entity_handle>{rig.arena->enemy->handle});

  // The lock target is searched to the focus radius, the others to the
  // normal one.
  stick.ground_direction = vector3d(0.0f, 0.0f, 1.0f);
  rig.put(rig.arena->enemy, vector3d(0.0f, 0.0f, 9.0f));
  rig.put(rig.arena->second_enemy, vector3d(0.5f, 0.0f, 9.0f));
  move_record m;
  m.with("auto_calc_targets_radius", 7.0f).with("auto_calc_targets_radius_focus", 10.0f);
  EXPECT_TRUE(rig.search(m.get()).empty());
  rig.attacker->player->current_target = rig.arena->enemy->handle;
  EXPECT_EQ(rig.search(m.get()), std::vector<entity_handle>{rig.arena->enemy->handle});
  // A focus radius of -1 is the normal radius.
  move_record n;
  n.with("auto_calc_targets_radius", 7.0f);
  EXPECT_TRUE(rig.search(n.get()).empty());
}

TEST_F(CombatTargetSearch, hit_candidates_keep_to_the_teams_the_move_may_hit_and_spare_the_last_attacker) {
  search_rig rig(false);
  ASSERT_TRUE(rig.ok());
  rig.put(rig.arena->enemy, vector3d(0.0f, 0.0f, 2.0f));          // team 1
  rig.put(rig.arena->second_enemy, vector3d(0.0f, 0.0f, -2.0f));  // team 1, behind: no arc here
  rig.put(rig.arena->prop, vector3d(2.0f, 0.0f, 0.0f));           // no team: always
  ai_core_of(rig.arena->second_enemy)->team = 2;
  ai_team_set_hates(0, 1);
  ai_team_set_likes(0, 2);
  const auto sorted = [](std::vector<entity_handle> v) {
    std::sort(v.begin(), v.end());
    return v;
  };
  const entity_handle enemy = rig.arena->enemy->handle, liked = rig.arena->second_enemy->handle,
                      prop = rig.arena->prop->handle;
  struct team_case {
    std::vector<combo_move_flag> flags;
    std::vector<entity_handle> found;
  } cases[] = {
      {{}, {prop}},
      {{{6, 16}}, {enemy, prop}},
      {{{5, 29}}, {liked, prop}},
      {{{6, 16}, {5, 29}}, {enemy, liked, prop}},
  };
  for (const team_case& c : cases) {
    move_record m;
    for (combo_move_flag f : c.flags) m.set(f);
    EXPECT_EQ(sorted(rig.candidates(m.get())), sorted(c.found)) << c.flags.size() << " flags";
  }
  // The attacker's last attacker is spared unless word 6 bit 17 allows it.
  damage_info last;
  last.init();
  last.attacker = prop;
  rig.attacker->damage->keep_damage(last);
  move_record spare({{6, 16}});
  EXPECT_EQ(sorted(rig.candidates(spare.get())), sorted({enemy}));
  move_record allow({{6, 16}, {6, 17}});
  EXPECT_EQ(sorted(rig.candidates(allow.get())), sorted({enemy, prop}));
  EXPECT_FALSE(damage_lock_held());
}

}  // namespace

namespace {

using aim_fixture = aim_test::fixture;
class CombatTargetSearchScripts : public aim_fixture {};

entity_handle handle_of(const entity_base* e) { return e->handle; }

TEST_F(CombatTargetSearchScripts, the_direction_script_turns_the_search_and_never_runs_under_the_damage_lock) {
  // Fighter 0's team hates both others, so that the target filter passes them.
  ai_team_set_hates(1, 2);
  ai_team_set_hates(1, 3);
  start_move(aim_test::moves::aimed);
  ASSERT_NE(current_move(), nullptr);
  std::vector<target_hit_info> out;
  // The kit's fighters stand along +x from fighter 0, who faces +z: only
  // the script's direction finds them, the nearer first.
  ASSERT_EQ(state->gather_move_targets(current_move(), out), 2);
  EXPECT_EQ(out[0].handle, handle_of(fighter(1)));
  EXPECT_EQ(out[1].handle, handle_of(fighter(2)));
  EXPECT_EQ(aim_test::recorded_numbers(), (std::vector<float>{combat_aim_kit_mark::direction, 4.0f}));

  // Asked by a thread that already holds the damage lock, the search runs
  // no script: the facing stands and the refusal is reported.
  script_test_native_calls().clear();
  debug_capture capture;
  {
    damage_lock_scope held;
    EXPECT_EQ(state->gather_move_targets(current_move(), out), 0);
  }
  EXPECT_TRUE(aim_test::recorded_numbers().empty());
  EXPECT_NE(capture.text().find("refused under the damage lock"), std::string::npos) << capture.text();
  EXPECT_FALSE(damage_lock_held());
  ai_team_relations_init();
}

TEST_F(CombatTargetSearchScripts, the_position_script_moves_the_hit_candidates_query) {
  ai_team_set_hates(1, 3);
  put(2, vector3d(0.0f, 0.0f, 20.0f));
  start_move(aim_test::moves::placed);
  ASSERT_NE(current_move(), nullptr);
  std::vector<target_hit_info> out;
  ASSERT_EQ(state->gather_hit_candidates(current_move(), kit->fighters[0].body->als, out), 1);
  EXPECT_EQ(out[0].handle, handle_of(fighter(2)));
  EXPECT_EQ(aim_test::recorded_numbers(), (std::vector<float>{combat_aim_kit_mark::position, 6.0f}));
  ai_team_relations_init();
}


// The layer's current state given strike-point records for a test (its
// loaded list put back when the test is done).
struct strike_point_records {
  strike_point_records(als::state_machine* m, std::vector<als::attack_volume> volumes)
      : state(m->get_current_state()), records(std::move(volumes)) {
    saved_count = state->fixed_40.count;
    saved_data = state->fixed_40.data;
    for (als::attack_volume& v : records) slots.push_back(reinterpret_cast<mash_virtual_base*>(&v));
    state->fixed_40.count = static_cast<uint32_t>(slots.size());
    state->fixed_40.data = slots.data();
  }
  ~strike_point_records() {
    state->fixed_40.count = saved_count;
    state->fixed_40.data = saved_data;
  }
  als::state* state;
  std::vector<als::attack_volume> records;
  std::vector<mash_virtual_base*> slots;
  uint32_t saved_count;
  mash_virtual_base** saved_data;
};

TEST_F(CombatTargetSearchScripts, strike_points_centre_the_hit_candidates_on_their_sweep) {
  ai_team_set_hates(1, 2);
  ai_team_set_hates(1, 3);
  start_move(combat_kit_layout::jab);
  const combo_move_data* jab = current_move();
  ASSERT_NE(jab, nullptr);
  als_inode* als = kit->fighters[0].body->als;
  // Away from fighter 0 (at x = -3): out of the move's own radius of 7.
  put(1, vector3d(6.0f, 0.0f, 2.0f));
  put(2, vector3d(6.0f, 0.0f, 9.0f));
  std::vector<target_hit_info> out;
  EXPECT_EQ(state->gather_hit_candidates(jab, als, out), 0);

  als::attack_volume fist{};
  fist.radius = 0.5f;
  fist.half_angle = 3.1415927f;
  als::attack_volume foot = fist;
  foot.radius = 0.25f;
  strike_point_records on_layer(als->get_layer_machine(0), {fist, foot});
  state->strike_points[0] = vector3d(5.0f, 1.0f, 0.0f);
  state->strike_points[1] = vector3d(7.0f, 1.0f, 0.0f);
  state->strike_points_prev[0] = vector3d(5.0f, 1.0f, 4.0f);
  struct sweep_case {
    bool previous_valid;
    std::vector<entity_handle> found;
  } cases[] = {
      // The box of (5, 1, 0), (7, 1, 0) and (5, 1, 4): centre (6, 1, 2),
      // reach sqrt(5) + 0.5.
      {true, {fighter(1)->handle}},
      // Without the previous point the box is the segment at z = 0: reach
      // 1.5 round (6, 1, 0) misses fighter 1.
      {false, {}},
  };
  for (const sweep_case& c : cases) {
    state->strike_points_prev_valid[0] = c.previous_valid ? 1 : 0;
    state->gather_hit_candidates(jab, als, out);
    std::vector<entity_handle> found;
    for (const target_hit_info& t : out) found.push_back(t.handle);
    EXPECT_EQ(found, c.found) << (c.previous_valid ? "with" : "without") << " the previous point";
  }
  state->strike_points_prev_valid[0] = 0;
  ai_team_relations_init();
}

}  // namespace

namespace {

// Four fighters search at once from four threads, some of them from inside
// the combat lock as a move script's list update would: every search gives
// the answer it gives alone, and none waits forever (the lock order is
// combat, then damage).
TEST_F(CombatTargetSearch, four_fighters_searching_at_once_get_their_own_answers_and_never_deadlock) {
  combat_kit_options o;
  o.fighters = 4;
  combat_kit kit(o);
  ASSERT_TRUE(kit.ok());
  hero_ground_test::graph_pack pack(">combat: class=search_probe_state\n");
  const state_graph_node* node = pack.graph()->find_node(h("combat"));
  ASSERT_NE(node, nullptr);
  std::vector<std::unique_ptr<state_machine>> machines;
  std::vector<std::unique_ptr<search_probe_state>> states;
  for (combat_kit::fighter& f : kit.fighters) {
    machines.push_back(std::make_unique<state_machine>(f.body->ai, pack.graph(), pack.key()));
    states.emplace_back(static_cast<search_probe_state*>(create_state_from_hash(node->class_hash)));
    ASSERT_NE(states.back(), nullptr);
    states.back()->activate(machines.back().get(), node, nullptr, 0);
  }
  // Targets in a row ahead of the fighters (who stand at x = -3 .. 3).
  std::vector<std::unique_ptr<ai_test::ai_actor>> targets;
  for (int i = 0; i < 8; ++i) {
    targets.push_back(std::make_unique<ai_test::ai_actor>(("row_target_" + std::to_string(i)).c_str(), 5));
    ai_test::ai_actor* t = targets.back().get();
    const vector3d at(-7.0f + 2.0f * static_cast<float>(i), 0.0f, 3.0f);
    t->set_abs_position(at);
    t->flags |= entity_base::flag_visible;
    damage_interface* d = create_damage_interface_on_demand(t);
    d->set_owner(t);
    d->hit_points.set(50);
    the_entity_grid().place(t, vector3d(at.x - 0.5f, 0.0f, at.z - 0.5f), vector3d(at.x + 0.5f, 2.0f, at.z + 0.5f));
  }
  move_record m;
  std::vector<std::vector<entity_handle>> alone(states.size());
  for (size_t i = 0; i < states.size(); ++i) {
    std::vector<target_hit_info> out;
    states[i]->gather_move_targets(m.get(), out);
    for (const target_hit_info& t : out) alone[i].push_back(t.handle);
    ASSERT_FALSE(alone[i].empty()) << i;
  }

  std::atomic<int> wrong{0};
  std::atomic<int> done{0};
  std::vector<std::thread> threads;
  for (size_t i = 0; i < states.size(); ++i) {
    threads.emplace_back([&, i] {
      std::vector<target_hit_info> out;
      for (int round = 0; round < 200; ++round) {
        if (round % 3 == 0) {
          recursive_lock_guard combat(combat_lock());
          states[i]->gather_move_targets(m.get(), out);
        } else {
          states[i]->gather_move_targets(m.get(), out);
        }
        std::vector<entity_handle> got;
        for (const target_hit_info& t : out) got.push_back(t.handle);
        if (got != alone[i]) ++wrong;
      }
      ++done;
    });
  }
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
  while (done.load() < static_cast<int>(threads.size()) && std::chrono::steady_clock::now() < deadline)
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  if (done.load() < static_cast<int>(threads.size())) {
    ADD_FAILURE() << "the searches did not finish within 60 s: a lock waits forever";
    std::abort();  // the threads cannot be joined
  }
  for (std::thread& t : threads) t.join();
  EXPECT_EQ(wrong.load(), 0);
  EXPECT_FALSE(damage_lock_held());

  for (std::unique_ptr<search_probe_state>& s : states) s->deactivate(nullptr);
  states.clear();
  machines.clear();
  the_entity_grid().clear();
}

}  // namespace
