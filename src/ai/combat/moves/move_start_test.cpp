// A move start: the move's numbers and flags copied, the exits it asks for,
// the interface flags it holds, the recovery time drawn around its value,
// the script's target lists, the notices to the brain and the hero camera,
// and the fix-up of a loaded state.

#include "ai/combat/moves/move_start.h"

#include <optional>

#include "ai/combat/moves/move_script.h"
#include "ai/combat/moves/move_test_support.h"
#include "ai/framework/combat/combat_hero_services.h"
#include "ai/framework/combat/combat_state_internal.h"
#include "ai/framework/combat/cpu_combat_inode.h"
#include "ai/names/state_exit_code.h"
#include "core/locks/recursive_lock.h"
#include "interfaces/damage/damage_interface.h"
#include "interfaces/physical/physical_interface.h"
#include "interfaces/standing_interface.h"
#include "resources/mash/mash_info.h"

namespace {

using namespace move_test;

// A move record made at run time with the given flag bits and values.
struct move_record {
  // The record's own flags and parameters, set up by the chained setters below; each returns the
  // record itself, so a test names just the bits and values it needs and leaves the rest to the
  // defaults the start reads.
  combo_move_data move;
  // Words count from 1, as in combo_move_data::flag, and bits from 0: bit(5, 12) sets bit 12 of
  // flags[4]. The word is not range-checked, so 0 would index before the array.
  move_record& bit(uint32_t word, uint32_t b) {
    move.flags[word - 1] |= 1u << b;
    return *this;
  }
  move_record& number(const char* name, float v) {
    move.params().set_float(h(name), v);
    return *this;
  }
  // Stored as an integer because the start reads time_dilation_mode with get_int.
  move_record& integer(const char* name, int32_t v) {
    move.params().set_int(h(name), v);
    return *this;
  }
};

struct ping {
  entity_base* entity;
  int32_t kind;
};
// The hook installed in SetUp captures nothing, so it reaches the running test's list through this
// pointer. It is set only between SetUp and TearDown.
std::vector<ping>* pings = nullptr;

class MoveStart : public fixture {
 protected:
  void SetUp() override {
    fixture::SetUp();
    pings = &seen_pings;
    // Starts from a copy of the installed services, so that only the ping is replaced and a move
    // start can still call the others.
    combat_hero_services c = combat_hero();
    c.trigger_threat_ping = [](entity_base* e, int32_t kind) { pings->push_back({e, kind}); };
    camera.emplace(combat_hero, c);
  }
  // Undoes SetUp in reverse: the hook goes before the pointer it dereferences without a check, and
  // both go before the fixture's own teardown.
  void TearDown() override {
    camera.reset();
    pings = nullptr;
    fixture::TearDown();
  }
  cpu_combat_inode* brain(uint32_t i) { return ai_cpu_combat_of(kit->fighters[i].body->ai); }

  std::vector<ping> seen_pings;
  // Optional, so that the install can begin after the base SetUp and end before the base TearDown.
  std::optional<scoped_install<combat_hero_services>> camera;
};

TEST_F(MoveStart, the_move_s_numbers_are_copied_and_a_missing_move_keeps_them) {
  move_record r;
  r.number("delay_standing", 0.5f).number("target_exit_speed", 3.0f).number("jump_exit_speed", 4.0f);
  // target_exit_vector is left out on purpose, so that the check of target_exit_direction sees the
  // fallback.
  r.move.params().set_vector3d(h("jump_exit_vector"), vector3d(1.0f, 0.0f, 0.0f));
  // Bit (6, 13), the neighbour that drives delay_hit_dilation, stays clear to show that the two
  // dilation flags are read separately.
  r.bit(5, 12).bit(6, 14);
  combat_state& s = state(0);
  s.update_move_params(&r.move, true);
  EXPECT_EQ(s.delay_standing, 0.5f);
  EXPECT_EQ(s.target_exit_speed, 3.0f);
  EXPECT_EQ(s.target_exit_direction.y, 1.0f);  // the default (0, 1, 0)
  EXPECT_EQ(s.jump_exit_speed, 4.0f);
  EXPECT_EQ(s.jump_exit_direction.x, 1.0f);
  EXPECT_EQ(s.keep_velocity_on_jump_exit, 1);
  EXPECT_EQ(s.single_hit_dilation, 1);
  EXPECT_EQ(s.delay_hit_dilation, 0);
  // A null move skips the copying block but still runs the rest of the start, so the values of the
  // previous move remain.
  s.update_move_params(nullptr, true);
  EXPECT_EQ(s.jump_exit_speed, 4.0f);
  EXPECT_EQ(s.keep_velocity_on_jump_exit, 1);
}

TEST_F(MoveStart, a_time_dilation_mode_outside_the_three_falls_back_to_the_actor) {
  struct row {
    // Without a value the parameter is not set at all, and the start reads its default of 3, which
    // is itself outside 0..2 and takes the fallback.
    std::optional<int32_t> mode;
    int32_t expected;
  };
  // The kit's fighters are AI actors: the fallback is the actor's own scale.
  const row rows[] = {{5, 1}, {-1, 1}, {std::nullopt, 1}, {0, 0}, {2, 2}};
  for (const row& w : rows) {
    move_record r;
    if (w.mode) r.integer("time_dilation_mode", *w.mode);
    state(0).update_move_params(&r.move, true);
    // 99 only labels the row without a mode in a failure message.
    EXPECT_EQ(state(0).time_dilation_mode, w.expected) << (w.mode ? *w.mode : 99);
  }
  // Unlike the exit speeds, the mode is worked out again without a move: the last row left 2, and
  // the fallback makes it 1.
  state(0).update_move_params(nullptr, true);
  EXPECT_EQ(state(0).time_dilation_mode, 1);
  // For the hero the fallback is the world's scale.
  fighter(0)->set_hero(true);
  move_record five;
  five.integer("time_dilation_mode", 5);
  state(0).update_move_params(&five.move, true);
  EXPECT_EQ(state(0).time_dilation_mode, 0);
  state(0).update_move_params(nullptr, true);
  EXPECT_EQ(state(0).time_dilation_mode, 0);
  fighter(0)->set_hero(false);
}

TEST_F(MoveStart, the_move_asks_for_the_first_exit_that_the_node_routes) {
  struct row {
    // Pairs of flag word (from 1) and bit, as move_record::bit takes them.
    std::vector<std::pair<uint32_t, uint32_t>> bits;
    uint32_t expected;
  };
  // With several flags set, the start's fixed order decides: transition, crawl, jump, active
  // swing. Jump therefore beats active swing in the fifth row, and transition beats crawl in the
  // sixth although crawl is set first.
  const row rows[] = {
      {{{4, 22}}, EXIT_WITH_TRANSITION},
      {{{1, 30}}, EXIT_WITH_CRAWL},
      {{{1, 31}}, EXIT_WITH_JUMP},
      {{{5, 4}}, EXIT_WITH_ACTIVE_SWING},
      {{{5, 4}, {1, 31}}, EXIT_WITH_JUMP},
      {{{1, 30}, {4, 22}}, EXIT_WITH_TRANSITION},
      {{}, NO_EXIT},
  };
  for (const row& w : rows) {
    move_record r;
    for (auto [word, b] : w.bits) r.bit(word, b);
    state(0).update_move_params(&r.move, true);
    EXPECT_EQ(state(0).pending_exit, static_cast<int32_t>(w.expected)) << w.expected;
  }
  // A node that routes none of them asks for none.
  std::unique_ptr<combat_state> bare = enter(*machines[1], "bare");
  ASSERT_NE(bare, nullptr);
  // The old state is deactivated before the assignment below destroys it.
  states[1]->deactivate(nullptr);
  states[1] = std::move(bare);
  move_record all;
  // All four requests are set, so NO_EXIT can only come from handles_exit_code turning each of
  // them down.
  all.bit(4, 22).bit(1, 30).bit(1, 31).bit(5, 4);
  state(1).update_move_params(&all.move, true);
  EXPECT_EQ(state(1).pending_exit, static_cast<int32_t>(NO_EXIT));
}

TEST_F(MoveStart, the_recovery_time_is_drawn_within_its_variance_and_a_negative_one_keeps_the_last) {
  move_record r;
  // The draw u in [0, 1] gives 1 + (2u - 1) * 0.25, so 0 yields 0.75 and 1 yields 1.25.
  r.number("recovery_time", 1.0f).number("recovery_time_var", 0.25f);
  // Both start outside the possible range on the far side, so the first draw replaces them.
  float low = 2.0f;
  float high = 0.0f;
  for (int i = 0; i < 200; ++i) {
    state(0).update_move_params(&r.move, true);
    const float t = state(0).recovery_time;
    ASSERT_GE(t, 0.75f);
    ASSERT_LE(t, 1.25f);
    low = std::min(low, t);
    high = std::max(high, t);
  }
  // Falling below 0.8 takes a draw under 0.1, and rising above 1.2 one over 0.9; 200 even draws
  // practically always include both. This catches a variance applied to one side only.
  EXPECT_LT(low, 0.8f);
  EXPECT_GT(high, 1.2f);
  move_record none;
  // -1 is also what the start reads when the parameter is absent, so this covers a move that names
  // no recovery time.
  none.number("recovery_time", -1.0f);
  state(0).recovery_time = 0.9f;
  state(0).update_move_params(&none.move, true);
  EXPECT_EQ(state(0).recovery_time, 0.9f);
}

TEST_F(MoveStart, interface_flags_follow_the_move_and_clear_without_one) {
  combat_state& s = state(0);
  damage_interface* d = kit->fighters[0].body->damage;
  standing_interface* st = kit->fighters[0].body->standing;
  physical_interface* ph = kit->fighters[0].body->physical;
  ai_core* core = kit->fighters[0].body->ai;

  move_record invulnerable;
  // One flag for each interface: invulnerability, no snapping, suppressed gravity and the AI's
  // combat flag.
  invulnerable.bit(1, 9).bit(3, 7).bit(3, 11).bit(2, 1);
  s.update_move_params(&invulnerable.move, true);
  EXPECT_NE(d->flags & damage_interface::flag_invulnerable, 0u);
  EXPECT_NE(st->flags & 0x800u, 0u);
  EXPECT_EQ(st->flags & 0x1000u, 0u);
  EXPECT_NE(ph->flags & 0x200u, 0u);
  EXPECT_NE(core->flags & 0x4000u, 0u);

  move_record released;
  // Bit (1, 27) is the other of the two invulnerability flags, so that interface flag holds across
  // both moves, while the flags this move does not ask for are cleared.
  released.bit(1, 27).bit(5, 1);
  // Preset to 1 so that the 0 checked below must have been written by this start.
  s.started_on_ground = 1;
  s.update_move_params(&released.move, true);
  EXPECT_NE(d->flags & damage_interface::flag_invulnerable, 0u);
  EXPECT_EQ(st->flags & 0x800u, 0u);
  EXPECT_NE(st->flags & 0x1000u, 0u);
  EXPECT_EQ(s.started_on_ground, 0);
  EXPECT_EQ(ph->flags & 0x200u, 0u);
  EXPECT_EQ(core->flags & 0x4000u, 0u);

  // Interface flags are set or cleared at each start, so a null move drops them, whereas the
  // copied numbers survive one.
  s.update_move_params(nullptr, true);
  EXPECT_EQ(d->flags & damage_interface::flag_invulnerable, 0u);
  EXPECT_EQ(st->flags & 0x1800u, 0u);
}

TEST_F(MoveStart, the_outcome_shifts_and_the_per_move_bookkeeping_starts_afresh) {
  combat_state& s = state(0);
  s.attack_connected = 1;
  s.attack_blocked = 1;
  s.attack_window_open = 1;
  s.launched = 1;
  // Any entry will do, since the test only needs a list that is not empty.
  s.hit_entities->push_back(5);
  move_record r;
  r.bit(2, 5).bit(2, 22);
  r.move.params().set_hash(h("weapon_to_use"), h("fist"));
  s.update_move_params(&r.move, true);
  // The outcome is copied to the prev_ fields before it is cleared; in the other order these would
  // read 0.
  EXPECT_EQ(s.prev_attack_connected, 1);
  EXPECT_EQ(s.prev_attack_blocked, 1);
  EXPECT_EQ(s.attack_connected, 0);
  EXPECT_EQ(s.attack_window_open, 0);
  EXPECT_EQ(s.launched, 0);
  EXPECT_TRUE(s.hit_entities->empty());
  EXPECT_EQ(s.draw_weapons_pending, 1);
  EXPECT_EQ(s.holster_weapons_pending, 0);
  EXPECT_EQ(s.ignore_death_protection, 1);
  EXPECT_EQ(s.weapon_pair->weapon_to_use.value, h("fist"));
  EXPECT_EQ(s.weapon_pair->weapon_to_use_2, string_hash("None")) << "the move's default";
}

TEST_F(MoveStart, a_move_with_a_launch_force_launches_at_its_start_unless_it_waits_for_the_action) {
  combat_state& s = state(0);
  move_record now;
  // A force other than 0 is what makes the start launch.
  now.number("jump_launch_force", 15.0f);
  now.move.params().set_vector3d(h("jump_launch_vector"), vector3d(0.0f, 1.0f, 0.0f));
  s.started_on_ground = 1;
  s.update_move_params(&now.move, true);
  EXPECT_EQ(s.launched, 1);
  EXPECT_EQ(s.started_on_ground, 0);
  move_record later;
  // Bit (3, 10) is launch_on_action. The start then skips the launch and also leaves
  // started_on_ground alone.
  later.number("jump_launch_force", 15.0f).bit(3, 10);
  s.started_on_ground = 1;
  s.update_move_params(&later.move, true);
  EXPECT_EQ(s.launched, 0);
  EXPECT_EQ(s.started_on_ground, 1);
}

TEST_F(MoveStart, a_timed_attack_due_at_once_raises_its_begin_now) {
  combat_state& s = state(0);
  move_record r;
  // The start needs both the timed-attack flag and a time below 0.0001; the second move keeps the
  // flag but is due at 0.3, so nothing is raised.
  r.bit(1, 3).number("attack_time", 0.0f);
  // Cleared first, so that a begin mark found afterwards comes from this start.
  s.anim_events = 0;
  s.update_move_params(&r.move, true);
  EXPECT_EQ(s.attack_event_raised, 1);
  EXPECT_NE(s.anim_events & combat_anim_event::ATTACK_BEGIN, 0u) << "the state hears its own begin";
  move_record later;
  later.bit(1, 3).number("attack_time", 0.3f);
  s.anim_events = 0;
  s.update_move_params(&later.move, true);
  EXPECT_EQ(s.attack_event_raised, 0);
  EXPECT_EQ(s.anim_events & combat_anim_event::ATTACK_BEGIN, 0u);
}

TEST_F(MoveStart, the_brain_hears_the_move_class_and_the_first_target_and_counts_the_moves) {
  cpu_combat_inode* cpu = brain(0);
  ASSERT_NE(cpu, nullptr);
  // 0x2 is a bit the start neither sets nor clears and must survive; the others are ones it has to
  // clear.
  cpu->state_word = 0x4 | 0x20 | 0x40 | 0x80 | 0x100 | 0x2;
  state(0).add_target(fighter(1)->handle);
  move_record r;
  r.bit(1, 25).bit(2, 30);
  state(0).update_move_params(&r.move, true);
  // Class bits (1, 25) and (2, 30) give 0x8 and 0x200, beside the 0x2 that was kept.
  EXPECT_EQ(cpu->state_word, 0x2u | 0x8u | 0x200u);
  EXPECT_EQ(cpu->current_target, fighter(1)->handle);
  move_record c;
  // The second move drops (2, 30), so 0x200 must go again, while (1, 29) adds 0x10.
  c.bit(1, 29).bit(1, 25);
  state(0).update_move_params(&c.move, true);
  EXPECT_EQ(cpu->state_word, 0x2u | 0x8u | 0x10u);
  // Both moves carry (1, 25) and only the first (2, 30), hence 2 and 1; class (1, 29) has no
  // counter.
  EXPECT_EQ(cpu->script_number(cpu_script_number::counter_0), 2.0f);
  EXPECT_EQ(cpu->script_number(cpu_script_number::counter_1), 1.0f);
}

TEST_F(MoveStart, the_script_rebuilds_the_target_lists_under_the_combat_lock) {
  play(0, moves::a);
  combat_state& s = state(0);
  // Binding comes before the start, which runs the callback only if it has been looked up and an
  // instance exists.
  s.bind_move_script(0.0f);
  ASSERT_GE(s.callbacks[combat_callback::update_target_lists], 0);
  // The move's values ask the script for the damage; only the list
  // rebuild is looked at here.
  s.callbacks[combat_callback::get_damage] = -1;
  // The target list and the contact list name different fighters, so the result shows whether the
  // script's rebuild took effect.
  s.add_target(fighter(1)->handle);
  combat_detail::array_push_word(s.contact_list, fighter(2)->handle);
  // Drops what binding recorded, such as the constructor's call.
  forget_calls();
  s.update_move_params(s.current_move_data(), true);
  EXPECT_EQ(recorded_numbers(), (std::vector<float>{move_script_kit_mark::target_lists}));
  EXPECT_EQ(s.copy_targets(), (std::vector<entity_handle>{fighter(2)->handle}));
  // The notices name the target the script left first.
  EXPECT_EQ(brain(0)->current_target, fighter(2)->handle);
}

TEST_F(MoveStart, a_threat_ping_is_announced_only_when_the_hero_is_involved) {
  move_record r;
  r.bit(6, 2);
  state(0).add_target(fighter(1)->handle);
  state(0).update_move_params(&r.move, true);
  EXPECT_TRUE(seen_pings.empty()) << "two AI fighters";
  // The same move against the hero.
  actor* hero = fighter(2);
  hero->set_hero(true);
  state(0).add_target(hero->handle);
  // The start searches the targets until it finds a hero, so the hero need not be the first one.
  state(0).update_move_params(&r.move, true);
  ASSERT_EQ(seen_pings.size(), 1u);
  // The ping names the fighter making the move, not the hero it threatens.
  EXPECT_EQ(seen_pings[0].entity, fighter(0));
  EXPECT_EQ(seen_pings[0].kind, combat_threat_ping_kind);
  // And by the hero himself, with no target at all.
  state(2).update_move_params(&r.move, true);
  // A hero making the move counts as involved at once, without a search of the targets.
  ASSERT_EQ(seen_pings.size(), 2u);
  EXPECT_EQ(seen_pings[1].entity, hero);
  // Without the flag, nothing.
  move_record quiet;
  state(0).update_move_params(&quiet.move, true);
  EXPECT_EQ(seen_pings.size(), 2u);
  hero->set_hero(false);
}

TEST_F(MoveStart, a_loaded_state_reads_its_weapon_pair_in_place) {
  // Aligned because the state will point straight into this buffer instead of copying from it.
  alignas(4) uint8_t bytes[16] = {0xA1, 0xA1, 0xA1, 0xA1, 1, 0, 0, 0, 2, 0, 0, 0, 0xEE, 0xEE, 0xEE, 0xEE};
  mash_info info(0, bytes, 12, false);
  info.set_section(0, bytes, 12);
  // The cursor starts off a 4-byte boundary, yet the pair is expected at offset 4: reading first
  // moves up to the next multiple of 4.
  info.cursor[0] = 2;
  combat_state& s = state(0);
  // Kept because unmash overwrites the pointer without freeing the pair it held.
  combat_weapon_pair* own = s.weapon_pair;
  s.unmash(info, nullptr, 0);
  EXPECT_EQ(reinterpret_cast<uint8_t*>(s.weapon_pair), bytes + 4);
  EXPECT_EQ(s.weapon_pair->weapon_to_use_2.value, 2u);
  EXPECT_EQ(s.weapon_pair_in_image, 1);
  // The state's own pair goes back for its destructor to free.
  s.weapon_pair = own;
  // The flag goes back together with the pointer, since it says whether the pair lies in the image
  // or belongs to the state.
  s.weapon_pair_in_image = 0;
}

}  // namespace
