#include "natives/actors/ai/ai_natives.h"

#include <gtest/gtest.h>

#include "natives/testing/native_case_table_test_support.h"

#include <memory>
#include <string>

#include "ai/framework/actor_core/ai_core.h"
#include "script/library/script_native_test_support.h"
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
    natives_ai_services s{};
    s.hero_core = [] { return g_hero; };
    s.loading_screen_showing = [] { return g_loading; };
    natives_ai.install(s);
    for (int i = 0; i < r.suspends; ++i) run("slf__suspend_all_ai__t");
    for (int i = 0; i < r.unsuspends; ++i) run("slf__unsuspend_all_ai__t");
    EXPECT_EQ(ai_suspend_all_count(), r.count);
    EXPECT_EQ(hero.disable_count, r.hero ? r.hero_level : r.other_level);
    EXPECT_EQ(other.disable_count, r.other_level);
    natives_ai.reset();
  }
  ai_suspend_all_count_reset();
}


// Under the harness: each takes nothing and leaves nothing, with or without
// the game's AI services.
const char* const harness_rows = R"(
suspend_all_ai | | empty | none | diagnostics=0 | 1
unsuspend_all_ai | | empty | none | diagnostics=0 | 1
)";

TEST(AiNativeRows, TheSuspendAllPairRunsUnderTheHarness) {
  native_case_run_table(harness_rows, ai_natives());
  ai_suspend_all_count_reset();
}

}  // namespace
