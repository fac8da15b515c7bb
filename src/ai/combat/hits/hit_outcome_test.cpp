// What a hit does: damage, damage type, blast, hit sounds, dodge and block.

#include "ai/combat/hits/hit_outcome.h"

#include <gtest/gtest.h>

#include <climits>
#include <cmath>
#include <optional>

#include "ai/combat/hits/attack_hit.h"
#include "ai/combat/moves/move_test_support.h"
#include "ai/framework/combat/cpu_combat_inode_test_support.h"
#include "ai/teams/ai_team_relations.h"
#include "audio/game_sound_objects.h"
#include "core/base/service_table.h"
#include "interfaces/combo_interface.h"
#include "interfaces/base/interfaces_ai.h"
#include "interfaces/physical/physical_interface.h"
#include "interfaces/sound/sound_interface.h"

namespace {

using namespace move_test;

// The two scripted states answer with scores that tell the conversions apart: the high one must
// end as damage 10 and type 7, the low one as damage 9 and type 0.
constexpr const char* scored_high = "Scored_High";
constexpr const char* scored_low = "Scored_Low";
constexpr const char* quiet_hit = "Quiet_Hit";  // its "hit_effect" is "no_effect"

// A move with no flag set but those a test names (a run-time record
// otherwise starts with the defaults of new data).
struct move_record {
  // Held by value, so a record must outlive the calls that are given its address.
  combo_move_data move;
  move_record() {
    for (uint32_t& w : move.flags) w = 0;
  }
  // The word counts from one, as in move_flag: bit(4, 28) sets bit 28 of flags[3]. Like the
  // setters below it returns the record, so calls can be chained.
  move_record& bit(uint32_t word, uint32_t b) {
    move.flags[word - 1] |= 1u << b;
    return *this;
  }
  move_record& number(const char* name, float v) {
    move.params().set_float(h(name), v);
    return *this;
  }
  move_record& integer(const char* name, int32_t v) {
    move.params().set_int(h(name), v);
    return *this;
  }
  move_record& vector(const char* name, const vector3d& v) {
    move.params().set_vector3d(h(name), v);
    return *this;
  }
};

// Starts a kit of three fighters with the scripted states and routes dodges and blocks to the AI
// defence. Tests use fighter 0 as the attacker and fighter 1 as the target, and call the state's
// operations directly instead of playing a whole hit.
class HitOutcome : public fixture {
 protected:
  void SetUp() override {
    // Team relations are global, so they are reset here and again in TearDown to keep likes and
    // gauges from leaking between tests.
    ai_team_relations_init();
    combat_kit_options o;
    o.states = scripted_states();
    o.states.push_back(scripted_move(scored_high, move_script_kit_scorer_high, 1.0f, false));
    o.states.push_back(scripted_move(scored_low, move_script_kit_scorer_low, 1.0f, false));
    hero_als_state quiet = scripted_move(quiet_hit, nullptr, 1.0f, false);
    // Only this parameter sets the state apart; play_hit_fx compares its hash with "no_effect".
    quiet.params.push_back(als_param_desc::of_hash("hit_effect", string_hash("no_effect").value));
    o.states.push_back(quiet);
    o.fighters = 3;
    o.combo_and_sound = true;
    start(o);
    // Taken as a copy after start, so the services already installed stay and only the two defence
    // entries change.
    interfaces_ai_services d = interfaces_ai();
    d.try_dodge = &ai_defence_try_dodge;
    d.try_block = &ai_defence_try_block;
    defence.emplace(interfaces_ai, d);
    // Drops sounds recorded while the kit started, so tests see only their own.
    sound_object_calls_clear();
  }
  void TearDown() override {
    // Undone before the base fixture goes, in the reverse of the order in SetUp.
    defence.reset();
    ai_team_relations_init();
    fixture::TearDown();
  }
  void moving(uint32_t i, const vector3d& v) { kit->fighters[i].body->physical->set_velocity(v); }
  // The scripted move bound on fighter 0.
  const combo_move_data* scripted(const char* move) {
    // The state has to be playing before its script can be bound, and the data returned is that of
    // the move now current. Callers check it for null.
    play(0, move);
    state(0).bind_move_script(0.0f);
    return state(0).current_move_data();
  }
  // The brain is handed to the fighter's core; tests keep the pointer to steer and question it but
  // do not delete it.
  ai_test::fake_cpu_combat_inode* give_brain(uint32_t i) {
    auto* brain = new ai_test::fake_cpu_combat_inode();
    kit->fighters[i].body->ai->add_inode(brain);
    return brain;
  }
  // Searches the calls since the last clear, whichever object they were made on, so a test must
  // clear between two hits.
  static bool posted(const char* name) {
    for (const sound_object_call& c : sound_object_calls())
      if (c.kind == sound_object_call::post && c.name == h(name)) return true;
    return false;
  }
  // The last value set wins. An empty result means the parameter was never set, which a plain zero
  // could not tell.
  static std::optional<float> parameter(const char* name) {
    std::optional<float> v;
    for (const sound_object_call& c : sound_object_calls())
      if (c.kind == sound_object_call::rtpc && c.name == h(name)) v = c.value;
    return v;
  }

  // Optional, so it can be installed after the kit starts and dropped before the kit ends.
  std::optional<scoped_install<interfaces_ai_services>> defence;
};

// The engine's damage: the plain value, the speed mix and the friendly value.
TEST_F(HitOutcome, the_engine_damage_follows_the_move_s_flags) {
  // Each row is one move and one attacker speed. In the mid-way row, speed 7 between 2 and 12 is
  // half way, so damages 10 and 50 give 30; at equal limits of 5, speed 5 still gives the low
  // value and 6 the high one.
  struct row {
    const char* what;
    bool speed;
    bool friendly;
    bool liked;
    float speed_min, speed_max;  // -1: the parameter is left out
    float vel_min, vel_max;
    float velocity;
    int32_t expected;
  };
  const row rows[] = {
      {"plain", false, false, false, -1, -1, 1, 100, 0, 7},
      {"speed mid-way", true, false, false, 10, 50, 2, 12, 7, 30},
      {"speed past the top", true, false, false, 10, 50, 2, 12, 20, 50},
      {"speed below the bottom", true, false, false, 10, 50, 2, 12, 1, 10},
      {"equal limits, not above", true, false, false, 10, 50, 5, 5, 5, 10},
      {"equal limits, above", true, false, false, 10, 50, 5, 5, 6, 50},
      // The default top is the largest int, which no float holds: the mix
      // saturates instead of wrapping to the most negative damage.
      {"default limits", true, false, false, -1, -1, 1, 100, 200, INT_MAX},
      {"friendly to a liked team", false, true, true, -1, -1, 1, 100, 0, 3},
      {"friendly flag, team not liked", false, true, false, -1, -1, 1, 100, 0, 7},
  };
  for (const row& r : rows) {
    SCOPED_TRACE(r.what);
    // Reset for each row, since a like set by one row would otherwise carry into the next.
    ai_team_relations_init();
    // The friendly rows count on fighters 0 and 1 being of teams 1 and 2.
    if (r.liked)
      ai_team_set_likes(1, 2);
    else
      ai_team_clear_likes(1, 2);
    move_record m;
    // Both damages are present in each row, so a result of 3 or 7 shows which one was read.
    m.integer("damage", 7).integer("friendly_damage", 3);
    if (r.speed) m.bit(4, 28);
    if (r.friendly) m.bit(4, 31);
    // A row with -1 leaves the parameter out, so the defaults inside get_damage are what is
    // tested.
    if (r.speed_min >= 0) m.integer("speed_damage_min", static_cast<int32_t>(r.speed_min));
    if (r.speed_max >= 0) m.integer("speed_damage_max", static_cast<int32_t>(r.speed_max));
    // 1 and 100 are get_damage's own defaults, so rows with them leave the parameters out as well.
    if (r.vel_min != 1 || r.vel_max != 100)
      m.number("speed_damage_scale_vel_min", r.vel_min).number("speed_damage_scale_vel_max", r.vel_max);
    // Only the length of the velocity counts, so one axis is enough. It is set in each row and
    // replaces the speed of the row before.
    moving(0, vector3d(r.velocity, 0.0f, 0.0f));
    EXPECT_EQ(state(0).get_damage(&m.move, fighter(1)), r.expected);
  }
}

TEST_F(HitOutcome, without_move_data_the_hit_is_melee_and_harmless) {
  // Null data returns before the script call, so these values are the engine's alone.
  EXPECT_EQ(state(0).get_damage(nullptr, fighter(1)), 0);
  EXPECT_EQ(state(0).get_damage_type(nullptr, fighter(1)), 3);
  move_record explosive;
  explosive.bit(1, 0);
  EXPECT_EQ(state(0).get_damage_type(&explosive.move, fighter(1)), 4);
}

// A friendly move against a target without an AI falls back on the damage.
TEST_F(HitOutcome, friendly_damage_needs_a_target_with_a_team) {
  // The like is set on purpose: the plain damage below then comes from the missing target and not
  // from the teams' relation.
  ai_team_set_likes(1, 2);
  move_record m;
  m.integer("damage", 7).integer("friendly_damage", 3).bit(4, 31);
  EXPECT_EQ(state(0).get_damage(&m.move, nullptr), 7);
}

TEST_F(HitOutcome, script_results_are_rounded_and_clamped) {
  struct row {
    const char* move;
    int32_t damage;
    int32_t type;
  };
  // Types 7 and 0 are the two ends of the clamp; the damages are not clamped to that range, only
  // rounded.
  for (const row& r : {row{scored_high, 10, 7}, row{scored_low, 9, 0}}) {
    SCOPED_TRACE(r.move);
    const combo_move_data* m = scripted(r.move);
    ASSERT_NE(m, nullptr);
    EXPECT_EQ(state(0).get_damage(m, fighter(1)), r.damage);
    EXPECT_EQ(state(0).get_damage_type(m, fighter(1)), r.type);
  }
}

TEST_F(HitOutcome, script_damage_saturates) {
  // 9.5 plus a half is exactly 10, the smallest value that rounds up to it.
  EXPECT_EQ(combat_damage_from_script(9.5f), 10);
  // Beyond the largest int, 2147483647, where a plain cast from float would be undefined.
  EXPECT_EQ(combat_damage_from_script(3.0e9f), INT_MAX);
  EXPECT_EQ(combat_damage_from_script(-3.0e9f), INT_MIN) << "the low end saturates too";
  // NaN compares false with any limit, so it needs an answer of its own: no damage.
  EXPECT_EQ(combat_damage_from_script(std::nanf("")), 0);
}

void expect_near(const vector3d& a, const vector3d& b) {
  EXPECT_NEAR(a.x, b.x, 1e-3f);
  EXPECT_NEAR(a.y, b.y, 1e-3f);
  EXPECT_NEAR(a.z, b.z, 1e-3f);
}

// Fighters face +z; fighter 1 stands 2 along +x of fighter 0.
TEST_F(HitOutcome, the_blast_direction_and_force) {
  vector3d out;
  move_record plain;
  // No blast vector is set, so the default direction is scaled by 2: 2 times 0.7071 is 1.4142 on
  // both axes.
  plain.number("blast_force", 2.0f);
  state(0).get_blast_vector(&out, &plain.move, fighter(1)->handle);
  expect_near(out, vector3d(0.0f, 1.4142f, 1.4142f));  // 45 degrees up the forward axis

  move_record none;
  state(0).get_blast_vector(&out, &none.move, fighter(1)->handle);
  expect_near(out, vector3d(0.0f, 0.0f, 0.0f));  // no force by default

  move_record flat;
  // A zero vector selects the direction to the target. The offset (2, 0, 0) becomes (1, 0.2, 0),
  // whose length is the square root of 1.04, so about (0.981, 0.196, 0) is expected.
  flat.vector("blast_vector", vector3d(0.0f, 0.0f, 0.0f)).number("blast_force", 1.0f);
  state(0).get_blast_vector(&out, &flat.move, fighter(1)->handle);
  const float n = std::sqrt(1.0f + 0.04f);
  expect_near(out, vector3d(1.0f / n, 0.2f / n, 0.0f));  // toward the target, 0.2 up

  move_record from_speed;
  // The force of 99 must not show up in either result: with flag 5.5 the speed replaces it.
  from_speed.bit(5, 5).number("blast_force", 99.0f);
  moving(0, vector3d(0.0f, 0.0f, 0.0f));
  state(0).get_blast_vector(&out, &from_speed.move, fighter(1)->handle);
  EXPECT_NEAR(out.length(), 10.0f, 1e-3f) << "standing still: the velocity force's minimum";
  moving(0, vector3d(0.0f, 0.0f, 40.0f));
  state(0).get_blast_vector(&out, &from_speed.move, fighter(1)->handle);
  // Speed 40 with the default scale of 1 lies between the default limits 10 and 100, so it passes
  // unchanged.
  EXPECT_NEAR(out.length(), 40.0f, 1e-3f);
}

TEST_F(HitOutcome, hit_sounds_mark_impact_or_block_and_the_combo) {
  combo_interface* combo = kit->fighters[0].body->combo;
  ASSERT_NE(combo, nullptr);
  // The stored count is 4, and the hit is expected to send 5.
  combo->set_combo_counter(4);
  // Parameters reach only objects the sound layer knows.
  kit->fighters[0].body->sound->register_game_object();
  kit->fighters[1].body->sound->register_game_object();
  state(0).play_hit_fx(nullptr, fighter(0), fighter(1), nullptr, 12, false);
  EXPECT_EQ(parameter("combo_count"), std::optional<float>(5.0f));
  EXPECT_EQ(parameter("damage"), std::optional<float>(12.0f));
  EXPECT_TRUE(posted("impact"));
  EXPECT_FALSE(posted("block"));

  // Without this the impact and damage of the first hit would still be found below.
  sound_object_calls_clear();
  state(0).play_hit_fx(nullptr, fighter(0), fighter(1), nullptr, 12, true);
  EXPECT_TRUE(posted("block"));
  EXPECT_FALSE(posted("impact"));
  EXPECT_FALSE(parameter("damage").has_value());

  // A state without effect keeps the victim quiet but still counts the combo.
  play(0, quiet_hit);
  // Cleared after the state is played, so sounds of its start do not count and the combo value
  // below must come from this hit.
  sound_object_calls_clear();
  state(0).play_hit_fx(nullptr, fighter(0), fighter(1), nullptr, 12, false);
  EXPECT_FALSE(posted("impact"));
  EXPECT_FALSE(parameter("damage").has_value());
  EXPECT_EQ(parameter("combo_count"), std::optional<float>(5.0f));
}

TEST_F(HitOutcome, ai_moves_are_dodged_only_when_the_move_allows_it) {
  ai_test::fake_cpu_combat_inode* victim = give_brain(1);
  victim->dodges = true;
  // Belongs to no fighter; it is passed only so that its state word can be read afterwards.
  ai_test::fake_cpu_combat_inode controller;
  move_record closed;
  EXPECT_FALSE(state(0).try_target_dodge(fighter(1), 1, &closed.move, 0, 0, 4, &controller));
  // The victim would have dodged, so a count of zero proves the refusal came before its brain was
  // asked.
  EXPECT_EQ(victim->count("try_dodge"), 0u) << "an AI attacker's move is not offered";
  EXPECT_EQ(state(0).attack_dodged, 0);

  move_record open;
  open.bit(2, 8);
  // The dodging fighter's team gauge rises with the dodge.
  const int32_t team = static_cast<int32_t>(ai_core_get_team(static_cast<actor*>(fighter(1))->get_ai_core()));
  float* gauge = nullptr;
  // Keeps the row index inside the table. Outside it the gauge stays null and the assertion below
  // stops the test before the pointer is read.
  if (team >= 0 && team < 20) {
    gauge = &g_ai_team_relations.rows[team].ramp_values[ai_team_gauge_a];
    // From 0 with a rate of 0.5, the raise of 1.0 made by a dodge must end at 0.5.
    gauge[ai_team_gauge_value] = 0.0f;
    gauge[ai_team_gauge_rate] = 0.5f;
  }
  EXPECT_TRUE(state(0).try_target_dodge(fighter(1), 1, &open.move, 0, 0, 4, &controller));
  EXPECT_EQ(controller.state_word & 0x40u, 0x40u);
  EXPECT_EQ(state(0).attack_dodged, 1);
  ASSERT_NE(gauge, nullptr) << "the kit's fighters have teams of the table";
  EXPECT_FLOAT_EQ(gauge[ai_team_gauge_value], 0.5f);

  victim->dodges = false;
  // A try never clears earlier marks, so they are reset by hand to show that a refused dodge sets
  // none.
  controller.state_word = 0;
  state(0).attack_dodged = 0;
  EXPECT_FALSE(state(0).try_target_dodge(fighter(1), 1, &open.move, 0, 0, 4, &controller));
  EXPECT_EQ(controller.state_word, 0u);
  EXPECT_EQ(state(0).attack_dodged, 0);
}

TEST_F(HitOutcome, a_block_marks_the_controller_and_the_state) {
  ai_test::fake_cpu_combat_inode* victim = give_brain(1);
  move_record m;
  // The brain does not block until told to, and a null controller is accepted.
  EXPECT_FALSE(state(0).try_target_block(fighter(1), 1, &m.move, nullptr, 0, 0, 4, nullptr));
  victim->blocks = true;
  ai_test::fake_cpu_combat_inode controller;
  // The move has no flag set and the attacker is an AI, yet the block is offered: the dodge's
  // restriction does not apply.
  EXPECT_TRUE(state(0).try_target_block(fighter(1), 1, &m.move, nullptr, 0, 0, 4, &controller));
  EXPECT_EQ(controller.state_word & 0x100u, 0x100u);
  EXPECT_EQ(state(0).attack_blocked, 1);
  // A target without a damage interface never blocks.
  EXPECT_FALSE(state(0).try_target_block(nullptr, 1, &m.move, nullptr, 0, 0, 4, &controller));
}

// The script checks reach the running move's state through the context
// registry.
TEST_F(HitOutcome, the_script_checks_find_the_calling_move) {
  ai_test::fake_cpu_combat_inode* victim = give_brain(1);
  victim->blocks = true;
  victim->dodges = true;
  // Ties an arbitrary instance id to fighter 0's state. Until it is added to the registry the
  // lookup finds nothing, which the first check shows.
  combat_script_context context{0x1234u, &state(0)};
  EXPECT_EQ(combat_script_check_for_block(0x1234u, fighter(1)->handle), 0.0f) << "no move running";
  combat_script_context_add(&context);
  EXPECT_EQ(combat_script_check_for_block(0x1234u, fighter(1)->handle), 1.0f);
  EXPECT_EQ(state(0).attack_blocked, 1);
  // The victim is willing to dodge, so the 0.0 comes from the rule for AI moves and not from the
  // lookup, which has just worked for the block.
  EXPECT_EQ(combat_script_check_for_dodge(0x1234u, fighter(1)->handle), 0.0f) << "an AI move without 2.8";
  EXPECT_EQ(combat_script_check_for_block(0x9999u, fighter(1)->handle), 0.0f);
  // The registry was given the address of a local, so it must be taken out before the test
  // returns.
  combat_script_context_remove(&context);
}

}  // namespace
