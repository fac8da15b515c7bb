#include "natives/actors/ai/ai_natives.h"

#include <gtest/gtest.h>

#include "natives/native_case_table_test_support.h"

#include <memory>
#include <string>

#include "ai/framework/actor_core/ai_core.h"
#include "ai/framework/ai_actor_test_support.h"
#include "entity/model/entity_test_support.h"
#include "natives/native_call_test_support.h"
#include "script/library/script_native_test_support.h"
#include "world/missions/mission_manager.h"
#include "script/vm/script_library.h"

namespace {

ai_core* g_hero = nullptr;
bool g_loading = false;

std::unique_ptr<script_library_function> make(const char* name) {
  for (const script_core_native& native : ai_natives())
    if (std::string(native.name) == name) return std::unique_ptr<script_library_function>(native.make(nullptr));
  return nullptr;
}

void run(const char* name) {
  auto body = make(name);
  ASSERT_NE(body, nullptr) << name;
  native_test_thread t;
  EXPECT_TRUE(t.call(body.get()));
  EXPECT_TRUE(t.words().empty());
}

// Suspends and resumes, with the count and the disable levels of the hero
// and of another actor's core after them. Whenever no suspension is left
// the hero's own AI is kept off by one more level.
TEST(AiNatives, SuspendAndUnsuspendKeepTheHeroDisabledWhenNothingIsSuspended) {
  struct row {
    const char* what;
    int suspends, unsuspends;
    bool loading_screen;
    bool hero;
    int32_t count, hero_level, other_level;
  };
  const row rows[] = {
      {"one of each", 1, 1, false, true, 1, 1, 0},
      {"two suspends, one unsuspend", 2, 1, false, true, 1, 1, 1},
      {"behind a loading screen", 2, 1, true, true, 2, 2, 1},
      {"without a hero", 1, 1, true, false, 1, 0, 0},
      {"suspends only", 2, 0, false, true, 2, 2, 2},
  };
  for (const row& r : rows) {
    SCOPED_TRACE(r.what);
    ai_suspend_all_count_reset();
    ai_core hero, other;
    g_hero = r.hero ? &hero : nullptr;
    g_loading = r.loading_screen;
    natives_game_services s{};
    s.hero_core = [] { return g_hero; };
    s.loading_screen_showing = [] { return g_loading; };
    natives_game.install(s);
    for (int i = 0; i < r.suspends; ++i) run("slf__suspend_all_ai__t");
    for (int i = 0; i < r.unsuspends; ++i) run("slf__unsuspend_all_ai__t");
    EXPECT_EQ(ai_suspend_all_count(), r.count);
    EXPECT_EQ(hero.disable_count, r.hero ? r.hero_level : r.other_level);
    EXPECT_EQ(other.disable_count, r.other_level);
    natives_game.reset();
  }
  ai_suspend_all_count_reset();
}


// Another actor's levels go up and down freely; the hero's are counted for
// the mission, whose end takes them off, so its pop is refused when the
// mission put none on and while the black screen shows.
class AiDisableNatives : public entity_test::world_fixture {};

TEST_F(AiDisableNatives, TheHerosLevelsAreCountedForTheMission) {
  mission_manager mm;
  mission_manager* const saved = g_mission_manager;
  g_mission_manager = &mm;
  auto call = [](const char* name, uint32_t handle) {
    EXPECT_TRUE(call_listed_native(ai_natives(), name, std::vector<uint32_t>{handle}).empty()) << name;
  };
  const char* push = "slf__entity__push_ai_disable__t";
  const char* pop = "slf__entity__pop_ai_disable__t";

  ai_test::ai_actor thug("thug");
  call(push, thug.handle);
  call(push, thug.handle);
  call(pop, thug.handle);
  EXPECT_EQ(thug.core->disable_count, 1);
  EXPECT_EQ(mm.hero_ai_disable_count, 0);

  ai_test::ai_actor hero("hero");
  hero.flags2 |= entity_base::flags2_hero;
  hero.core->push_ai_disable();  // a level of the game's own, not the mission's
  call(pop, hero.handle);
  EXPECT_EQ(hero.core->disable_count, 1) << "the mission put none on";
  call(push, hero.handle);
  EXPECT_EQ(mm.hero_ai_disable_count, 1);
  EXPECT_EQ(hero.core->disable_count, 2);
  g_loading = true;
  natives_game_services s{};
  s.loading_screen_showing = [] { return g_loading; };
  natives_game.install(s);
  call(pop, hero.handle);
  EXPECT_EQ(hero.core->disable_count, 2) << "behind the black screen";
  g_loading = false;
  call(pop, hero.handle);
  EXPECT_EQ(hero.core->disable_count, 1);
  EXPECT_EQ(mm.hero_ai_disable_count, 0);
  natives_game.reset();
  call(push, 0xDEADu);
  call(pop, 0xDEADu);
  g_mission_manager = saved;
}

// Under the harness: each takes nothing and leaves nothing, with or without
// the game's AI services.
const char* const harness_rows = R"(
suspend_all_ai | | empty | none | diagnostics=0 | 1
unsuspend_all_ai | | empty | none | diagnostics=0 | 1
entity__push_ai_disable | dead | empty | none | - | 1
entity__pop_ai_disable | actor0 | one_actor | none | - | 1
)";

TEST(AiNativeRows, TheSuspendAllPairRunsUnderTheHarness) {
  native_case_run_table(harness_rows, ai_natives());
  ai_suspend_all_count_reset();
}

}  // namespace
