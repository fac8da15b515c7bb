/*
 * Checks how an enhanced_state gives up its kept transitions and what its base frame passes to the
 * damage interface. The teardown tests hand a state transitions that write to one shared journal
 * when told of their end and when deleted, then compare the journal with an expected order, so a
 * test that reads it empties it first. The frame test takes a state through activate,
 * frame_advance and deactivate against a scripted animation system.
 */
#include "ai/framework/states/enhanced_state.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "ai/framework/ai_actor_test_support.h"
#include "ai/framework/states/bases/attack_enabled_state.h"
#include "ai/framework/states/default_state_transition.h"
#include "ai/framework/states/state_machine.h"
#include "ai/locomotion/als_inode.h"
#include "ai/locomotion/als_stand_in_test_support.h"
#include "core/strings/string_hash.h"
#include "interfaces/damage/damage_interface.h"

namespace {

uint32_t h(const char* s) { return compute_string_hash(s); }

// One list serves the whole run, so entries stay from test to test until somebody clears them.
std::vector<std::string>& journal() {
  static std::vector<std::string> j;
  return j;
}

// Notes its end notice (with the state it came with) and its deletion.
class noting_transition : public default_state_transition {
 public:
  // Both pointers are kept, not copied: the name must outlive the transition, and the expected
  // state is only compared, never read through.
  noting_transition(const char* name, const enhanced_state* expected) : name(name), expected(expected) {}
  ~noting_transition() override { journal().push_back(std::string("delete ") + name); }
  void detach(enhanced_state* state) override {
    journal().push_back(std::string(state == expected ? "end " : "end(wrong state) ") + name);
  }
  const char* name;
  const enhanced_state* expected;
};

// A state whose kept transitions a test hands it.
class holding_state : public enhanced_state {
 public:
  // The state takes over the transition, which must come from new because the teardown deletes it.
  // The list is made on first use, since a null list is what stands for "none kept".
  void keep(default_state_transition* t) {
    if (transitions == nullptr) transitions = new std::vector<default_state_transition*>();
    transitions->push_back(t);
  }
};

TEST(EnhancedStateTeardown, EachTransitionHearsItsEndBeforeItIsDeletedInListOrder) {
  journal().clear();
  holding_state s;
  s.keep(new noting_transition("a", &s));
  s.keep(new noting_transition("b", &s));
  s.keep(new noting_transition("c", &s));
  s.clear_default_transitions();
  // The pairs interleave: a is already deleted when b hears its end. Two passes, all ends and then
  // all deletions, would fail here.
  const std::vector<std::string> expected = {"end a", "delete a", "end b", "delete b", "end c", "delete c"};
  EXPECT_EQ(journal(), expected);
  EXPECT_EQ(s.get_transitions(), nullptr);
  s.clear_default_transitions();  // finds nothing
  EXPECT_EQ(journal(), expected);
}

TEST(EnhancedStateTeardown, DestructionAndTheMemberReleaseClearTheTransitions) {
  journal().clear();
  {
    holding_state never_activated;  // keeps none: nothing to release
  }
  EXPECT_TRUE(journal().empty());
  {
    // The end of the scope runs the destructor. "end d" in the journal shows that the transition
    // still got the address of its own state at that point.
    holding_state s;
    s.keep(new noting_transition("d", &s));
  }
  {
    holding_state s;
    s.keep(new noting_transition("r", &s));
    // The destructor follows at the end of the scope and clears a second time; a single "end r",
    // "delete r" pair proves that it found nothing.
    s.release_members();
    EXPECT_EQ(s.get_transitions(), nullptr);
  }
  const std::vector<std::string> expected = {"end d", "delete d", "end r", "delete r"};
  EXPECT_EQ(journal(), expected);
}

TEST(EnhancedStateTeardown, ClassIdentityOfTheTwoBases) {
  enhanced_state e;
  attack_enabled_state a;
  EXPECT_EQ(e.get_class_hash(), h("enhanced_state"));
  EXPECT_TRUE(e.derives_from(h("base_state")));
  EXPECT_TRUE(e.derives_from(h("mash_virtual_base")));
  EXPECT_EQ(a.get_class_hash(), h("attack_enabled_state"));
  EXPECT_TRUE(a.derives_from(h("enhanced_state")));
  EXPECT_EQ(a.get_size(), sizeof(attack_enabled_state));
  // A new state is unbound and keeps nothing.
  EXPECT_EQ(e.get_node(), nullptr);
  EXPECT_EQ(e.get_machine(), nullptr);
  EXPECT_EQ(e.get_transitions(), nullptr);
}

}  // namespace

// The base frame's invulnerability hand-over: the first animation layer's
// "als_invulnerability_timer" reaches the damage interface only in the frame
// its state is entered, and only when positive.
TEST(EnhancedStateFrame, TheLayerJustEnteredHandsItsInvulnerabilityTimeToTheDamageInterface) {
  struct row {
    const char* name;
    bool entered;
    bool has_timer;
    float timer;
    float expected;  // the damage interface's timer after the frame (starts at 0)
  };
  const row rows[] = {
      {"entered, 1.5 s", true, true, 1.5f, 1.5f},
      {"entered long ago", false, true, 1.5f, 0.0f},
      {"entered, no timer", true, false, 0.0f, 0.0f},
      {"entered, negative timer", true, true, -2.0f, 0.0f},
  };
  for (const row& r : rows) {
    SCOPED_TRACE(r.name);
    // Actor, animation system and damage interface are new for each row, so the timer starts at 0
    // and no row sees what another left.
    ai_test::ai_actor fighter("fighter");
    fighter.core->owner = &fighter;
    als_stand_in::scripted_system als;
    auto* module = new als_inode();
    ASSERT_EQ(fighter.core->add_inode(module), module);
    module->system = &als.system;
    damage_interface* damage = create_damage_interface_on_demand(&fighter);
    ASSERT_NE(damage, nullptr);
    state_machine machine(fighter.core, nullptr, resource_key());
    enhanced_state s;
    // The null node offers no parameters, so the row exercises the hand-over alone.
    s.activate(&machine, nullptr, nullptr, 0);
    als.base.state_changed = r.entered ? 1 : 0;
    // The key is left out altogether in the row without a timer, which differs from a timer of 0.
    if (r.has_timer) als.base.floats[h("als_invulnerability_timer")] = r.timer;
    EXPECT_EQ(s.frame_advance(0.1f), NO_EXIT);
    EXPECT_EQ(damage->invulnerability_timer, r.expected);
    // The flag must agree with the timer: 1.5 sets both, while -2 leaves the timer at 0 and the
    // flag clear.
    EXPECT_EQ((damage->flags & damage_interface::flag_invulnerable) != 0, r.expected > 0.0f);
    s.deactivate(nullptr);
    // The scripted system is declared after the fighter and so destroyed before it; without this
    // reset the module would still point to it while the fighter is torn down.
    module->system = nullptr;
  }
}
