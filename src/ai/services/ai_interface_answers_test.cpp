// The AI's answers to the damage interface, through the AI's own installer:
// a death reads the dying actor's AI flags (flag 7 raises AI_SYM_ATTACHED)
// and, without an AI, nothing is asked of one.

#include "ai/services/ai_interface_answers.h"

#include <gtest/gtest.h>

#include <memory>
#include <optional>
#include <vector>

#include "ai/civilian/car/ai_occupant_answers.h"
#include "ai/framework/actor_core/ai_core.h"
#include "ai/framework/ai_flag_set.h"
#include "core/strings/string_hash.h"
#include "entity/actor/actor.h"
#include "entity/model/entity_test_support.h"
#include "interfaces/damage/damage_interface.h"
#include "interfaces/base/interfaces_ai.h"
#include "interfaces/damage/damage_services.h"
#include "interfaces/occupant_interface.h"

namespace {

// Global because the lookup installed in SetUp is a lambda without captures and cannot reach the
// fixture's own flags.
ai_flag_set* g_flags = nullptr;
// Counts callback runs; the callback captures nothing either, so the count cannot live in the
// fixture.
int g_attached = 0;

// An actor with an AI core whose basic module's flags are g_flags.
class minded : public actor {
 public:
  explicit minded(bool with_ai) : actor(string_hash("minded"), 0) {
    flags |= flag_visible;
    if (!with_ai) return;
    // The 1ull matters: shifting a 32-bit one by 36 places would be undefined.
    core.module_mask |= 1ull << 36;
    holder.core = &core;
    ai_holder = &holder;
  }
  // Runs before the members and the actor base are destroyed, so the base destructor never sees a
  // pointer to a holder that is already gone.
  ~minded() override { ai_holder = nullptr; }
  ai_core core;
  ::ai_holder holder{};
};

class AiInterfaceAnswers : public entity_test::world_fixture {
 protected:
  void SetUp() override {
    world_fixture::SetUp();
    // Starts from a copy of the current table, so entries the AI does not fill keep their present
    // functions while the scoped install lasts.
    interfaces_ai_services s = interfaces_ai();
    ai_interface_answers(s);
    answers.emplace(interfaces_ai, s);
    flags.built = 1;
    g_flags = &flags;
    g_attached = 0;
    ai_set_basic_flags_lookup([](ai_core*) { return g_flags; });
  }
  // Takes the lookup away before the flags pointer is cleared, then undoes the install before the
  // world goes.
  void TearDown() override {
    ai_set_basic_flags_lookup(nullptr);
    g_flags = nullptr;
    answers.reset();
    world_fixture::TearDown();
  }
  // A live actor whose death is watched for AI_SYM_ATTACHED.
  damage_interface* add(bool with_ai) {
    // The vector owns the actor; the raw pointer stays valid when the vector grows, because only
    // the unique_ptr moves.
    actors.push_back(std::make_unique<minded>(with_ai));
    minded* m = actors.back().get();
    m->add_callback(compute_string_hash("AI_SYM_ATTACHED"), [](event*, uint32_t, uint32_t) { ++g_attached; }, 0,
                    false);
    damage_interface* d = create_damage_interface_on_demand(m);
    d->set_owner(m);
    // Ten points make the actor alive, so that a later change to 0 is a death.
    d->set_hit_points(10, false, nullptr, nullptr);
    return d;
  }
  ai_flag_set flags;
  std::vector<std::unique_ptr<minded>> actors;
  std::optional<scoped_install<interfaces_ai_services>> answers;
};

TEST_F(AiInterfaceAnswers, TheInstallerAnswersTheAiQuestions) {
  // Compared with the defaults, since a merely non-null entry would not show that the installer
  // had replaced it.
  EXPECT_NE(interfaces_ai().ai_flag_set, interfaces_ai.defaults().ai_flag_set);
  EXPECT_NE(interfaces_ai().ai_play_voice_line, interfaces_ai.defaults().ai_play_voice_line);
  EXPECT_NE(interfaces_ai().ai_animation_in_state, interfaces_ai.defaults().ai_animation_in_state);
  const interfaces_game_services seats = ai_occupant_answers();
  EXPECT_NE(seats.behaviour_accepts_door, nullptr);
  EXPECT_NE(seats.leave_vehicle, nullptr);
}

TEST_F(AiInterfaceAnswers, ADeathWithTheAttachedFlagRaisesAiSymAttached) {
  // Both the core and the flag are needed. The last row sets the flag without giving the actor a
  // core, so an answer that ignored the owner would be caught.
  struct row {
    const char* what;
    bool with_ai;
    bool flag_7;
    int raised;
  } rows[] = {
      {"attached AI", true, true, 1},
      {"AI without the flag", true, false, 0},
      {"no AI: the flags are not its own", false, true, 0},
  };
  for (const row& r : rows) {
    // Cleared for each row because the counter is shared: the first row leaves it at 1.
    g_attached = 0;
    flags.set(7, r.flag_7);
    damage_interface* d = add(r.with_ai);
    d->set_hit_points(0, true, nullptr, nullptr);
    EXPECT_EQ(g_attached, r.raised) << r.what;
  }
}

// Covers a null entity for each question, and for the door question also an actor that exists but
// has no core. The calls without an expectation only have to return.
TEST_F(AiInterfaceAnswers, QuestionsAboutNoActorAnswerNo) {
  EXPECT_FALSE(interfaces_ai().ai_flag_set(nullptr, 7));
  EXPECT_FALSE(interfaces_ai().ai_animation_in_state(nullptr, compute_string_hash("idle")));
  interfaces_ai().ai_play_voice_line(nullptr, compute_string_hash("death"));
  const interfaces_game_services seats = ai_occupant_answers();
  EXPECT_FALSE(seats.behaviour_accepts_door(nullptr));
  seats.leave_vehicle(nullptr, nullptr);
  minded plain(false);
  EXPECT_FALSE(seats.behaviour_accepts_door(&plain));
}

}  // namespace
