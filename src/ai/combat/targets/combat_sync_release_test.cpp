// Letting go of combat syncs, and the momentum-attack and hostless tests.

#include <gtest/gtest.h>

#include <algorithm>

#include "ai/combat/hits/ai_attack_pairs.h"
#include "ai/combat/moves/move_test_support.h"
#include "ai/framework/combat/combat_state_internal.h"
#include "interfaces/damage/damage_interface.h"

namespace {

using namespace move_test;

// Checks how a fighter drops its hold on others in a combat sync, and which targets a momentum
// attack accepts. Fighter 0 is the one whose state is called, fighter 1 its partner or target, and
// fighter 2 the outsider that holds one of them. The tests build a sync by hand, from state
// fields, an animation master link and a reaction key on the AI's base stack, then make one call
// and look at what is left of each part.
constexpr const char* reactions = "MCST_Reactions";

class SyncRelease : public fixture {
 protected:
  void SetUp() override {
    combat_kit_options o;
    o.states = scripted_states();
    hero_als_state r = scripted_move(reactions, nullptr, 1.0f, false);
    // Without its combo move this is a plain state that a fighter can be put into with play(),
    // rather than a move it performs.
    r.combo_move.reset();
    o.states.push_back(r);
    o.fighters = 3;
    start(o);
  }
  void TearDown() override {
    // Some tests make fighter 1 the hero and leave it so; undoing it here also covers a test that
    // an ASSERT ended early.
    fighter(1)->set_hero(false);
    fixture::TearDown();
  }
  ai_core* core(uint32_t i) { return kit->fighters[i].body->ai; }
  animation_controller_handle* controller(uint32_t i) { return fighter(i)->anim_controller; }
  static resource_key react(const char* name) { return resource_key(string_hash(name).value, 85); }
  // Fighter i's reaction machine waiting on its base stack, where a pop
  // finds it.
  void give_reaction(uint32_t i, const char* name) { core(i)->base_stack.push_back(react(name)); }
  // Looks through the whole stack, not just its top, so a test can push two reactions and ask
  // about each.
  bool has_reaction(uint32_t i, const char* name) {
    const std::vector<machine_id>& s = core(i)->base_stack;
    return std::find(s.begin(), s.end(), react(name)) != s.end();
  }
  // Sets both sides of the sync without running a move: the handle and active mark on fighter 0's
  // state, and the master link on fighter i's controller. The link is skipped when either
  // controller is missing, so a test that relies on it asserts the controller first.
  void sync_target(uint32_t i) {
    state(0).sync_target = fighter(i)->handle;
    state(0).target_sync_active = 1;
    if (controller(i) != nullptr && controller(0) != nullptr) controller(i)->set_sync_master(controller(0), 0);
  }
};

TEST_F(SyncRelease, the_sync_target_is_let_go_unless_kept) {
  ASSERT_NE(controller(1), nullptr);
  // Every sync target runs the plain reaction, the hero as well.
  fighter(1)->set_hero(true);
  give_reaction(1, "sync_combat_react");
  sync_target(1);

  // With keep set, the mark, the link and the reaction must all survive, which leaves the same
  // sync in place for the real end below.
  state(0).end_target_sync(true);
  EXPECT_EQ(state(0).target_sync_active, 1);
  EXPECT_TRUE(controller(1)->has_sync_master());
  EXPECT_TRUE(has_reaction(1, "sync_combat_react"));

  state(0).end_target_sync(false);
  EXPECT_EQ(state(0).target_sync_active, 0);
  EXPECT_EQ(state(0).sync_target, fighter(1)->handle) << "the handle stays";
  EXPECT_FALSE(controller(1)->has_sync_master());
  EXPECT_FALSE(has_reaction(1, "sync_combat_react"));
}

TEST_F(SyncRelease, a_sync_target_that_is_gone_clears_only_the_fighter_s_side) {
  // A handle that belongs to none of the three fighters, so there is no partner to unlink or pop
  // and only the active mark can change.
  state(0).sync_target = 0x7fff1234;
  state(0).target_sync_active = 1;
  state(0).end_target_sync(false);
  EXPECT_EQ(state(0).target_sync_active, 0);
}

// The partner's reaction is popped only while the pair is taken, or when the
// fighter is itself another's victim; a partner taken by a third fighter
// keeps its reaction.
TEST_F(SyncRelease, a_released_partner_loses_its_reaction_unless_a_third_fighter_holds_it) {
  struct row {
    const char* what;
    bool partner_taken;
    bool fighter_attacked;
    bool popped;
  };
  for (const row& r : {row{"free", false, false, true}, row{"partner taken by another", true, false, false},
                       row{"fighter attacked by another", false, true, true}}) {
    SCOPED_TRACE(r.what);
    // The row with the taken partner keeps its reaction, so without this the next row would start
    // with two copies, and popping one would still leave the other to be found.
    core(1)->base_stack.clear();
    give_reaction(1, "sync_combat_react");
    if (r.partner_taken) {
      // The holder comes first and the held fighter second: here fighter 2 holds the partner, in
      // the branch below it holds fighter 0 itself.
      ASSERT_TRUE(ai_attack_pair_acquire(core(2), core(1), nullptr));
    }
    if (r.fighter_attacked) {
      ASSERT_TRUE(ai_attack_pair_acquire(core(2), core(0), nullptr));
    }
    if (controller(1) != nullptr) controller(1)->set_sync_master(controller(0), 0);
    state(0).release_sync_partner(fighter(1));
    EXPECT_EQ(has_reaction(1, "sync_combat_react"), !r.popped);
    if (controller(1) != nullptr) {
      // The animation link goes in all three rows, even where the reaction stays.
      EXPECT_FALSE(controller(1)->has_sync_master());
    }
    // The row's own pair is given back first, so the count of 0 shows that the release left none
    // behind, and the next row starts without pairs.
    if (r.partner_taken) ai_attack_pair_release(core(2), core(1));
    if (r.fighter_attacked) ai_attack_pair_release(core(2), core(0));
    EXPECT_EQ(ai_attack_pair_count(), 0u) << "the release gives its pair back";
  }
}

TEST_F(SyncRelease, the_hero_as_a_partner_loses_the_controlled_reaction) {
  fighter(1)->set_hero(true);
  give_reaction(1, "sync_combat_react");
  // Both reactions are on the stack, so the test shows which one is chosen: a hero partner loses
  // the controlled one, while a hero sync target loses the plain one.
  give_reaction(1, "sync_controlled_combat_react");
  state(0).release_sync_partner(fighter(1));
  EXPECT_FALSE(has_reaction(1, "sync_controlled_combat_react"));
  EXPECT_TRUE(has_reaction(1, "sync_combat_react"));
}

TEST_F(SyncRelease, a_momentum_attack_needs_webcast_reactions_and_no_foreign_sync) {
  damage_interface* d = kit->fighters[1].body->damage;
  ASSERT_NE(d, nullptr);
  EXPECT_FALSE(combat_target_allows_momentum(fighter(1), fighter(0))) << "not in its reactions";
  // Only fighter 1's state changes between the two checks, so that alone turns the refusal into
  // consent.
  play(1, reactions);
  EXPECT_TRUE(combat_target_allows_momentum(fighter(1), fighter(0)));
  EXPECT_FALSE(combat_target_allows_momentum(nullptr, fighter(0)));

  d->flags2 &= ~0x10u;
  EXPECT_FALSE(combat_target_allows_momentum(fighter(1), fighter(0))) << "webcast disabled";
  d->flags2 |= 0x10u;

  // Synced: with the attacker it may be hit, with another fighter not.
  ASSERT_NE(controller(1), nullptr);
  // The mark is set by hand, and the master then decides: fighter 2 as master refuses the attack,
  // fighter 0, the attacker, allows it.
  fighter(1)->flags2 |= 0x20000u;
  controller(1)->set_sync_master(controller(2), 0);
  EXPECT_FALSE(combat_target_allows_momentum(fighter(1), fighter(0)));
  controller(1)->set_sync_master(controller(0), 0);
  EXPECT_TRUE(combat_target_allows_momentum(fighter(1), fighter(0)));
  controller(1)->set_sync_master(nullptr, 0);
  fighter(1)->flags2 |= 0x20000u;  // the unlink cleared the mark
  EXPECT_FALSE(combat_target_allows_momentum(fighter(1), fighter(0))) << "flagged, but synced with nobody";
  fighter(1)->flags2 &= ~0x20000u;
}

TEST_F(SyncRelease, only_script_data_can_mark_a_hostless_symbiote) {
  // A null target passes here, whereas the momentum test above refuses one.
  EXPECT_TRUE(combat_target_not_hostless_symbiote(nullptr));
  EXPECT_TRUE(combat_target_not_hostless_symbiote(fighter(1)));
}

}  // namespace
