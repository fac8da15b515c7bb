/*
 * Runs the shooter against a small script class whose functions report their arguments through a
 * test native. Each test starts the scene, prepares a shooter with fresh(), and compares the
 * recorded words with what was passed in. Reading the record also empties it, so every check
 * covers just the calls made since the previous one. The executable's reference count shows
 * whether acquiring and releasing balance.
 */
#include "hero/player_interface/webs/web_shooter.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <memory>
#include <vector>

#include "core/math/vector3d.h"
#include "core/strings/string_hash.h"
#include "entity/actor/actor.h"
#include "fixtures/scripts/script_test_natives.h"
#include "fixtures/scripts/kits/web_shooter_script.h"
#include "script/calls/script_calls.h"
#include "script/script_manager.h"
#include "script/script_scene_test_support.h"
#include "script/vm/instances/script_instance.h"

namespace {

// Floats are compared by their bits, since the native records each argument as a raw 32-bit word.
uint32_t word_of(float f) {
  uint32_t w;
  std::memcpy(&w, &f, 4);
  return w;
}

// Some tests call this only to drop the constructor's word before the calls they are about to
// check.
std::vector<uint32_t> recorded() {
  std::vector<uint32_t> out;
  for (const script_test_native_call& c : script_test_native_calls()) out.push_back(c.argument);
  script_test_native_calls().clear();
  return out;
}

class WebShooter : public ::testing::Test {
 protected:
  // Passing false builds the script class without fire_web_adv, which leaves that slot at -1.
  void start(bool with_fire = true) {
    const std::string failed = scene.start(web_shooter_script_source(with_fire), web_shooter_script_executable);
    ASSERT_TRUE(failed.empty()) << failed;
    hero = std::make_unique<actor>(string_hash("quellan"), 0);
  }
  // Shooters go first, because shut_down still runs a script thread and resolves the hero's
  // handle. A shooter the test never used has a null instance, so its shut_down returns at once.
  void TearDown() override {
    for (web_shooter& s : shooters) s.shut_down(1);
    hero.reset();
    scene.stop();
  }
  // The owner is cleared by hand because neither the constructor nor post_unmash writes it, and a
  // leftover shut-down marker would make set_up refuse.
  web_shooter& fresh(uint32_t i) {
    shooters[i].owner = 0;
    shooters[i].post_unmash();
    return shooters[i];
  }
  void set_up(web_shooter& s) { s.set_up(hero.get(), web_shooter_script_class, web_shooter_script_executable); }
  // A missing entry counts as 0, so a test need not tell an unloaded executable from an
  // unreferenced one.
  int32_t references() {
    script_executable_entry* e = g_script_manager->find_entry(script_machine::key(web_shooter_script_executable));
    return e != nullptr ? e->references : 0;
  }

  script_test_scene scene;
  std::unique_ptr<actor> hero;
  web_shooter shooters[2];
};

TEST_F(WebShooter, SetUpMakesTheNamedInstanceAndCallsPassTheirArgumentsInOrder) {
  start();
  web_shooter& s = fresh(0);
  set_up(s);
  ASSERT_NE(s.instance, nullptr);
  char expected[96];
  // Rebuilds the instance name from the hero's id as eight hex digits, the class name part and the
  // shooter's number; a shooter numbered 3 ends in "_Player_Web_Shooter_3".
  std::snprintf(expected, sizeof expected, "0x%08x_%s_%d", hero->id, "Player_Web_Shooter", static_cast<int>(s.id));
  EXPECT_EQ(s.instance->name_hash, compute_string_hash(expected));
  EXPECT_EQ(recorded(), std::vector<uint32_t>{hero->handle}) << "the constructor gets the owner";
  for (uint32_t f = 0; f < web_shooter::function_count; ++f) EXPECT_GE(s.functions[f], 0) << web_shooter::signatures[f];
  EXPECT_EQ(references(), 1);

  s.run_frame_advance(0.25f);
  EXPECT_EQ(recorded(), std::vector<uint32_t>{word_of(0.25f)});
  s.run_kill_webs(2.0f);
  EXPECT_EQ(recorded(), std::vector<uint32_t>{word_of(2.0f)});
  s.run_kill_web(9, 0.5f);
  EXPECT_EQ(recorded(), (std::vector<uint32_t>{9, word_of(0.5f)}));
  const vector3d point(1.0f, 2.0f, 3.0f);
  // The target 77 is only passed through as a word, so it need not belong to an entity.
  EXPECT_EQ(s.run_fire_web(true, 77, &point, 4.0f, 5.0f, 6.0f, 7.0f, false), web_shooter_script_fired_web_id);
  // Eight arguments arrive as ten words because the vector takes three: 1 flag + 1 handle + 3
  // coordinates + 4 numbers + 1 flag.
  EXPECT_EQ(recorded(), (std::vector<uint32_t>{word_of(1.0f), 77, word_of(1.0f), word_of(2.0f), word_of(3.0f),
                                               word_of(4.0f), word_of(5.0f), word_of(6.0f), word_of(7.0f),
                                               word_of(0.0f)}));
}

TEST_F(WebShooter, BeforeSetUpOrWithoutAFunctionEveryCallIsANoOp) {
  start(false);
  web_shooter& s = fresh(0);
  const vector3d point(0.0f, 0.0f, 0.0f);
  s.run_frame_advance(1.0f);
  s.run_kill_webs(1.0f);
  s.run_kill_web(1, 1.0f);
  EXPECT_EQ(s.run_fire_web(true, 0, &point, 1, 2, 3, 4, true), 0u);
  EXPECT_TRUE(recorded().empty());
  // These are the -1 values from post_unmash, as no lookup has run yet.
  for (int32_t f : s.functions) EXPECT_EQ(f, -1);

  // The class lacks "fire_web_adv": that call alone stays a no-op.
  set_up(s);
  ASSERT_NE(s.instance, nullptr);
  recorded();
  EXPECT_EQ(s.functions[web_shooter::fire_web_adv_fn], -1);
  EXPECT_EQ(s.run_fire_web(true, 0, &point, 1, 2, 3, 4, true), 0u);
  EXPECT_TRUE(recorded().empty());
  s.run_frame_advance(1.0f);
  // One word is the dt argument, which shows that the missing function did not disable the others.
  EXPECT_EQ(recorded().size(), 1u);
}

TEST_F(WebShooter, NothingIsSetUpWithoutAnOwnerAnExecutableOrAClass) {
  start();
  web_shooter& s = fresh(0);
  s.set_up(nullptr, web_shooter_script_class, web_shooter_script_executable);
  EXPECT_EQ(s.instance, nullptr);
  // Fails at acquiring the executable, before any class lookup, so there is no reference to give
  // back.
  s.set_up(hero.get(), web_shooter_script_class, "no_such_library");
  EXPECT_EQ(s.instance, nullptr);
  // Gets one step further: the executable is acquired, the class lookup fails, and the reference
  // has to be released.
  s.set_up(hero.get(), "no_such_class", web_shooter_script_executable);
  EXPECT_EQ(s.instance, nullptr);
  EXPECT_EQ(references(), 0) << "the executable is given back when its class is missing";
}

TEST_F(WebShooter, TwoShootersGetConsecutiveIdsAndDistinctInstances) {
  start();
  web_shooter& a = fresh(0);
  web_shooter& b = fresh(1);
  // Holds because the two fresh() calls follow each other with no other post_unmash between them.
  EXPECT_EQ(b.id, a.id + 1);
  set_up(a);
  set_up(b);
  ASSERT_NE(a.instance, nullptr);
  ASSERT_NE(b.instance, nullptr);
  EXPECT_NE(a.instance, b.instance);
  // Both shooters share the hero and the class, so only the id at the end of the name tells them
  // apart.
  EXPECT_NE(a.instance->name_hash, b.instance->name_hash);
  // A second set-up keeps the instance it has.
  script_instance* kept = a.instance;
  set_up(a);
  EXPECT_EQ(a.instance, kept);
  // One reference per instance: the repeated set_up of the first shooter returned before acquiring
  // a third.
  EXPECT_EQ(references(), 2);
}

TEST_F(WebShooter, ShutDownKillsTheWebsOnceAndRefusesALaterSetUp) {
  start();
  web_shooter& s = fresh(0);
  s.shut_down(1);  // without an instance: nothing
  // Shutting down without an instance must not use up the shooter, or the set_up that follows
  // would be refused.
  EXPECT_FALSE(s.is_shut_down());
  set_up(s);
  ASSERT_NE(s.instance, nullptr);
  recorded();
  s.release();
  EXPECT_EQ(recorded(), std::vector<uint32_t>{word_of(-1.0f)}) << "kill_webs(-1) before the instance ends";
  EXPECT_EQ(s.instance, nullptr);
  for (int32_t f : s.functions) EXPECT_EQ(f, -1);
  // The single reference taken by set_up has been released, although the instance itself is ended
  // deferred.
  EXPECT_EQ(references(), 0);

  s.shut_down(1);  // the destructor's second run
  // Refused by the marker in the owner word, so no constructor runs and no reference is taken, as
  // the checks below confirm.
  set_up(s);
  s.run_frame_advance(1.0f);
  EXPECT_EQ(s.instance, nullptr);
  EXPECT_TRUE(recorded().empty());
  EXPECT_EQ(references(), 0);
}

}  // namespace
