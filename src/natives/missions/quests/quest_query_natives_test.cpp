/*
 * Runs the quest query functions on a script thread against a quest manager filled from fixture
 * images. The fixture builds the images, fixes them up into a quest list and its descriptions, and
 * starts the manager from that list. Each call leaves raw stack words, which the helpers turn back
 * into text or a number, and a fresh thread per call keeps the words of one answer apart from the
 * next.
 */
#include "natives/missions/quests/quest_query_natives.h"

#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "entity/model/entity_test_support.h"
#include "fixtures/missions/quest_writer.h"
#include "fixtures/packs/byte_writer.h"
#include "resources/classes/register_mash_classes.h"
#include "resources/mash/mash_object.h"
#include "script/library/script_native_test_support.h"
#include "script/vm/instances/script_ref_table.h"
#include "world/missions/quests/quest_manager.h"
#include "world/missions/quests/quest_resources.h"
#include "world/peds/spawn_tables/tables/spawn_table_manager.h"

namespace {

// Builds the function body with no owning library class and hands it to the caller; an unknown
// name gives null, which call reports as a failure.
std::unique_ptr<script_library_function> make(const char* name) {
  for (const script_core_native& native : quest_query_natives())
    if (std::string(native.name) == name) return std::unique_ptr<script_library_function>(native.make(nullptr));
  return nullptr;
}

// One call; the words it left.
std::vector<uint32_t> call(const char* name, native_test_thread& t) {
  auto body = make(name);
  EXPECT_NE(body, nullptr) << name;
  if (body == nullptr) return {};
  EXPECT_TRUE(t.call(body.get()));
  return t.words();
}

// An answer that is not exactly one word becomes "?", which matches no expected text, so a wrong
// word count shows up as a mismatch.
std::string text_of(const std::vector<uint32_t>& words) {
  return words.size() == 1 ? std::string(reinterpret_cast<const char*>(static_cast<uintptr_t>(words[0]))) : "?";
}
// The word holds the bits of a float, so they are copied and not converted. The -1 left by a wrong
// word count can't pass for a quest count.
float num_of(const std::vector<uint32_t>& words) {
  float f = -1.0f;
  if (words.size() == 1) std::memcpy(&f, words.data(), 4);
  return f;
}

class QuestQueryNatives : public entity_test::world_fixture {
 protected:
  void SetUp() override {
    entity_test::world_fixture::SetUp();
    // The static initialiser runs once per process, so later tests do not register the classes
    // again.
    static const bool ready = [] {
      bind_quest_mash_classes();
      register_mash_classes();
      return true;
    }();
    (void)ready;
    create_script_ref_table();
    saved_tables = g_spawn_table_manager;
    saved_quests = g_quest_manager;
    g_spawn_table_manager = &tables;
    group_image = std::make_unique<fixture_buffer>(quest_descriptions_image(0, quest_kit_quests()));
    list_image = std::make_unique<fixture_buffer>(quest_list_image(quest_kit_list()));
    group = mash_fixup_resource<quest_descriptions>(group_image->data(), group_image->size());
    list = mash_fixup_resource<quest_list>(list_image->data(), list_image->size());
    ASSERT_NE(list, nullptr);
    // The list's first group has to point at its descriptions before init_with_list is given the
    // list.
    list->groups.data[0].descriptions = group;
    qm.init_with_list(list);
  }
  void TearDown() override {
    // The manager lets go of its quests before the list and group it was started from release
    // their members. The null checks cover a set-up that stopped early.
    qm.shutdown();
    if (list != nullptr) list->release_members();
    if (group != nullptr) group->release_members();
    g_quest_manager = saved_quests;
    g_spawn_table_manager = saved_tables;
    destroy_script_ref_table();
    entity_test::world_fixture::TearDown();
  }
  spawn_table_manager tables;
  quest_manager qm;
  spawn_table_manager* saved_tables = nullptr;
  quest_manager* saved_quests = nullptr;
  std::unique_ptr<fixture_buffer> group_image, list_image;
  quest_descriptions* group = nullptr;
  quest_list* list = nullptr;
};

TEST_F(QuestQueryNatives, ScriptsReadTheQuestsOnOfferAndTheirGivers) {
  g_quest_manager = &qm;
  // One quest is available and one has failed, yet the count below is 2: a failed quest is on
  // offer again.
  qm.quests[1].progress = quest_manager::quest_available;  // q_mission
  qm.quests[3].progress = quest_manager::quest_failed;     // q_series
  { native_test_thread t; EXPECT_EQ(num_of(call("slf__available_quest_count__t", t)), 2.0f); }
  struct row {
    float index;
    const char* quest;
  } rows[] = {{0.0f, "q_mission"}, {1.9f, "q_series"}, {2.0f, ""}, {-1.0f, "q_punch"}};
  // Index 1.9 truncates to 1 and finds the second quest on offer, 2 is one past the last and gives
  // the empty text, and -1 gives entry 0 of the whole table.
  for (const row& r : rows) {
    SCOPED_TRACE(r.index);
    native_test_thread t;
    t.num(r.index);
    EXPECT_EQ(text_of(call("slf__get_available_quest__num__t", t)), r.quest)
        << "truncated; below 0 the table's first quest whatever its state";
  }
  {
    native_test_thread t;
    t.str("q_mission");
    EXPECT_EQ(text_of(call("slf__get_questgiver_name__str__t", t)), "G1_NAME");
  }
  {
    native_test_thread t;
    t.str("q_mission");
    const std::vector<uint32_t> w = call("slf__get_questgiver_loc__str__t", t);
    // The location comes back as three words, one for each coordinate; the first and the last are
    // compared.
    ASSERT_EQ(w.size(), 3u);
    float at[3];
    std::memcpy(at, w.data(), sizeof at);
    EXPECT_EQ(at[0], 10.0f);
    EXPECT_EQ(at[2], 20.0f);
  }
}

TEST_F(QuestQueryNatives, WithoutAQuestManagerTheyAnswerNothing) {
  // Set to null after SetUp has run, so the loaded quests in qm still exist but can't be reached.
  // Even index -1, which otherwise answers the table's first quest, gives the empty text.
  g_quest_manager = nullptr;
  { native_test_thread t; EXPECT_EQ(num_of(call("slf__completed_quest_count__t", t)), 0.0f); }
  { native_test_thread t; t.num(-1.0f); EXPECT_EQ(text_of(call("slf__get_completed_quest__num__t", t)), ""); }
  { native_test_thread t; t.str("q_punch"); EXPECT_EQ(call("slf__get_questgiver_loc__str__t", t), (std::vector<uint32_t>{0, 0, 0})); }
}

}  // namespace
