/*
 * Checks how an enhanced_state lets go of its default transitions, and the class identity of the
 * two state bases. Stub transitions write their end notice and their deletion to one shared
 * journal, and a stub state lets a test fill the list directly. The tests then compare the journal
 * with the exact expected sequence, so a missing, repeated or misplaced call shows up.
 */
#include "ai/core/enhanced_state.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "ai/core/attack_enabled_state.h"
#include "ai/core/default_state_transition.h"
#include "core/strings/string_hash.h"

namespace {

uint32_t h(const char* s) { return compute_string_hash(s); }

// Shared by the tests of the whole run, so a test that reads it has to clear it first.
std::vector<std::string>& journal() {
  static std::vector<std::string> j;
  return j;
}

// Notes its end notice (with the state it came with) and its deletion.
class noting_transition : public default_state_transition {
 public:
  noting_transition(const char* name, const enhanced_state* expected) : name(name), expected(expected) {}
  ~noting_transition() override { journal().push_back(std::string("delete ") + name); }
  void detach(enhanced_state* state) override {
    // The state is compared by address only, so a wrong or null one becomes a journal entry
    // instead of a crash.
    journal().push_back(std::string(state == expected ? "end " : "end(wrong state) ") + name);
  }
  const char* name;
  const enhanced_state* expected;
};

// A state whose kept transitions a test hands it.
class holding_state : public enhanced_state {
 public:
  // The transition must come from new, because the state deletes what it keeps. The list is made
  // on first use; until then it is null, which means nothing is kept.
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
  // Notice and deletion alternate per transition: "end b" comes after "delete a", not after all
  // the notices.
  s.clear_default_transitions();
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
    holding_state s;
    s.keep(new noting_transition("d", &s));
  }
  {
    holding_state s;
    s.keep(new noting_transition("r", &s));
    // The destructor still runs when this block ends. As "r" appears only once in the journal,
    // clearing early and then destroying does not release twice.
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
  // Ancestry is asked by name hash and reaches past the direct base up to the root class.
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
