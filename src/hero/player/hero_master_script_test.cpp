// The hero's master script object through his own interface: his binding
// makes it from his script library, his frame runs its frame, and his
// release and a second binding give it back.

#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "core/base/service_table.h"
#include "core/strings/string_hash.h"
#include "entity/actor/actor.h"
#include "entity/entity_image.h"
#include "fixtures/entities/hero_image_writer.h"
#include "fixtures/packs/byte_writer.h"
#include "fixtures/scripts/kits/hero_master_script.h"
#include "fixtures/scripts/script_test_natives.h"
#include "hero/cameras/game_axis.h"
#include "hero/player/quellan_dvx_player_interface.h"
#include "hero/player_interface/player_interface_setup.h"
#include "hero/player_interface/tricks/trick_moves.h"
#include "interfaces/effects/ise_interface.h"
#include "interfaces/player/master_script_watch.h"
#include "resources/classes/register_mash_classes.h"
#include "resources/mash/mash_object.h"
#include "script/calls/script_calls.h"
#include "script/script_manager.h"
#include "script/script_scene_test_support.h"
#include "script/vm/instances/script_instance.h"

namespace {

// The scripts' natives record their arguments as raw 32-bit words, so an expected dt is compared
// by its bit pattern: 0.25f becomes 0x3E800000. memcpy reads the bits without breaking the
// aliasing rules.
uint32_t master_word_of(float f) {
  uint32_t w;
  std::memcpy(&w, &f, 4);
  return w;
}

// Drains the shared call list as it copies it, so each call yields just what was recorded since
// the previous one. Tests also call it for the clearing alone.
std::vector<uint32_t> master_recorded() {
  std::vector<uint32_t> out;
  for (const script_test_native_call& c : script_test_native_calls()) out.push_back(c.argument);
  script_test_native_calls().clear();
  return out;
}

class HeroMasterScript : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    bind_entity_mash_classes();
    bind_interface_mash_classes();
    bind_game_axis_mash_classes();
    bind_trick_move_mash_classes();
    bind_hero_player_mash_classes();
    register_mash_classes();
  }
  // The scene has to run before a test binds an owner, because the binding makes its object from
  // the script library loaded here. No owner is set yet: each test does that itself, and pi lives
  // until release_members, never through delete.
  void start(const std::string& source) {
    const std::string failed = scene.start(source, hero_master_script_executable);
    ASSERT_TRUE(failed.empty()) << failed;
    // Set only once the scene is up, so TearDown doesn't stop one that failed to start.
    started = true;
    first = std::make_unique<actor>(string_hash("quellan"), 0);
    second = std::make_unique<actor>(string_hash("quellan_again"), 0);
    bytes = std::make_unique<fixture_buffer>(hero_interface_schema(hero_image()).image());
    pi = mash_fixup_resource<quellan_dvx_player_interface>(&(*bytes)[0], bytes->size());
    ASSERT_NE(pi, nullptr);
    // Drops whatever starting the scene recorded, so a test's first comparison sees its own calls
    // alone.
    master_recorded();
  }
  // Safe to run twice, since each step checks or clears its own state; the last test relies on
  // this. The interface is released first, while its owners and the script scene it gives its
  // reference back to still exist.
  void TearDown() override {
    if (pi != nullptr) pi->release_members();
    pi = nullptr;
    first.reset();
    second.reset();
    if (started) scene.stop();
    started = false;
  }
  master_script_watch* watch() const { return static_cast<master_script_watch*>(pi->script_watch); }
  // A library with no entry and one with an unreferenced entry both read as 0, so a test expecting
  // 0 accepts either.
  int32_t references() {
    script_executable_entry* e = g_script_manager->find_entry(script_machine::key(hero_master_script_executable));
    return e != nullptr ? e->references : 0;
  }

  // Declared first and therefore destroyed last, so the set-up answers stay installed while the
  // other members go.
  scoped_install<player_interface_setup_services> setup{player_interface_setup, player_interface_setup_answers()};
  script_test_scene scene;
  std::unique_ptr<actor> first, second;
  std::unique_ptr<fixture_buffer> bytes;
  quellan_dvx_player_interface* pi = nullptr;
  bool started = false;
};

TEST_F(HeroMasterScript, TheBindingMakesTheObjectForTheOwnerAndEachFrameRunsItsFrameWithDt) {
  start(hero_master_script_source(true));
  pi->set_owner(first.get());
  ASSERT_NE(watch(), nullptr);
  script_instance* instance = master_script_watch_instance(watch());
  ASSERT_NE(instance, nullptr);
  char expected[96];
  // The instance's name is the owner's id as eight hex digits, then the class name: an id of
  // 0x1234 gives "0x00001234_quellan_dvx". Two owners with different ids thus get differently
  // named instances.
  std::snprintf(expected, sizeof expected, "0x%08x_%s", first->id, "quellan_dvx");
  EXPECT_EQ(instance->name_hash, compute_string_hash(expected));
  EXPECT_EQ(master_recorded(), std::vector<uint32_t>{first->handle}) << "the constructor gets the hero";
  EXPECT_EQ(references(), 1);

  // The tally may already hold frames from earlier tests, so only the growth from this reading is
  // compared.
  const uint32_t before = master_script_tally_get().frames_run;
  pi->run_master_script(0.25f);
  pi->run_master_script(0.5f);
  // The extra parentheses keep the comma inside the braces from splitting the macro's arguments.
  EXPECT_EQ(master_recorded(), (std::vector<uint32_t>{master_word_of(0.25f), master_word_of(0.5f)}));
  EXPECT_EQ(master_script_tally_get().frames_run, before + 2);
}

TEST_F(HeroMasterScript, ASecondBindingGivesTheFirstObjectUpAndTheReleaseGivesTheLibraryBack) {
  start(hero_master_script_source(true));
  pi->set_owner(first.get());
  ASSERT_NE(watch(), nullptr);
  pi->set_owner(second.get());
  ASSERT_NE(watch(), nullptr);
  EXPECT_EQ(watch()->owner, second->handle);
  // One constructor call for each owner, in binding order; giving up the first object records
  // nothing of its own.
  EXPECT_EQ(master_recorded(), (std::vector<uint32_t>{first->handle, second->handle}));
  EXPECT_EQ(references(), 1) << "the first object's reference went with it";

  pi->release_members();
  // Cleared so that TearDown doesn't release the interface a second time.
  pi = nullptr;
  EXPECT_EQ(references(), 0);
}

// An instance destroyed under the watch (its executable unloaded with its
// pack) is none to the frame, to the flick's class and to the tear-down.
TEST_F(HeroMasterScript, AnInstanceGoneUnderTheWatchRunsNothingAndIsNotTouchedAgain) {
  start(hero_master_script_source(true));
  pi->set_owner(first.get());
  ASSERT_NE(watch(), nullptr);
  script_instance* instance = master_script_watch_instance(watch());
  ASSERT_NE(instance, nullptr);
  // Kills the instance directly rather than through the interface, so the watch stays in place
  // with nothing behind it. The constructor's call is then drained, which lets the empty check
  // below speak for the frame alone.
  script_thread_kill(instance, false);
  master_recorded();
  EXPECT_EQ(master_script_watch_instance(watch()), nullptr);
  const uint32_t before = master_script_tally_get().frames_run;
  pi->run_master_script(0.25f);
  EXPECT_EQ(master_script_tally_get().frames_run, before);
  EXPECT_TRUE(master_recorded().empty());
  pi->release_members();
  pi = nullptr;
  EXPECT_EQ(references(), 0) << "the watch's reference is given back all the same";
}

TEST_F(HeroMasterScript, WithoutTheClassOrItsConstructorNoObjectIsMadeAndTheFrameRunsNothing) {
  struct row {
    const char* what;
    std::string source;
  };
  const row rows[] = {
      {"another class",
       "executable Quellan_dvx\nobject quellan_dvx_other size=4\nfunction frame_advance(num) args=8\n  return\n"},
      {"no constructor",
       "executable Quellan_dvx\nobject quellan_dvx size=4\nfunction frame_advance(num) args=8\n  return\n"},
  };
  for (const row& r : rows) {
    start(r.source);
    pi->set_owner(first.get());
    // The binding has to fail cleanly: no watch is left behind, and the reference taken on the
    // library while looking for the class isn't kept.
    EXPECT_EQ(watch(), nullptr) << r.what;
    EXPECT_EQ(references(), 0) << r.what << ": the library is given back";
    const uint32_t before = master_script_tally_get().frames_run;
    pi->run_master_script(0.25f);
    EXPECT_EQ(master_script_tally_get().frames_run, before) << r.what;
    // Run by hand so each row starts from a fresh scene and interface; the framework's own call
    // after the loop then finds nothing left to do.
    TearDown();
  }
}

}  // namespace
