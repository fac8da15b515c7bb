#include "natives/globals/city_life_message_natives.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "fixtures/game_data/lang_writer.h"
#include "natives/native_call_test_support.h"
#include "natives/ui_native_test_support.h"
#include "resources/text/global_text_table.h"
#include "resources/text/localized_string_table.h"
#include "ui/dialogs/message_box.h"
#include "world/missions/quests/quest_manager.h"
#include "world/missions/quests/quest_resources.h"

namespace {

std::vector<uint32_t> call(const char* name, std::initializer_list<uint32_t> args) {
  return call_listed_native(city_life_message_natives(), name, args);
}

class CityLifeMessages : public ui_native_test {
 protected:
  void SetUp() override {
    ui_native_test::SetUp();
    lang_writer w;
    w.set_id_text(5, "Done");
    w.set_id_text(6, "+%d XP");
    w.set_id_text(7, "Lost %s");
    bytes = w.finish();
    table = localized_string_table_fixup(bytes.data(), static_cast<uint32_t>(bytes.size()));
    ASSERT_NE(table, nullptr);
    global_text_table_set(table);
    ASSERT_NE(ui->announcements, nullptr);
  }
  void TearDown() override {
    global_text_table_set(nullptr);
    table->release_members();
    ui_native_test::TearDown();
  }
  std::vector<std::string> shown() const {
    std::vector<std::string> out;
    if (ui->announcements->box != nullptr)
      for (const auto& m : ui->announcements->box->Messages()) {
        out.push_back(m.text.c_str());
        EXPECT_EQ(m.colour, 0xFF98AEEAu);
      }
    return out;
  }
  std::vector<uint8_t> bytes;
  localized_string_table* table = nullptr;
};

// The bonus line only for an amount above 0, its number truncated; a text
// without a value shows as it stands, and an unknown id shows empty.
TEST_F(CityLifeMessages, EachMessageShowsItsTextById) {
  if (ui->announcements->box == nullptr) GTEST_SKIP() << "the message display has no box in this kit";
  call("slf__city_life_complete_message__num__num__num__t", {num_word(5.0f), num_word(6.0f), num_word(40.7f)});
  call("slf__city_life_complete_message__num__num__num__t", {num_word(5.0f), num_word(6.0f), num_word(0.0f)});
  call("slf__city_life_xp_message__num__num__t", {num_word(6.0f), num_word(3.0f)});
  call("slf__city_life_failed_message__num__t", {num_word(7.0f)});
  call("slf__city_life_in_progress_message__num__t", {num_word(99.0f)});
  const std::vector<std::string> texts = shown();
  for (const char* want : {"Done +40 XP", "Done", "+3 XP", "Lost %s", ""})
    EXPECT_NE(std::find(texts.begin(), texts.end(), want), texts.end()) << want << " among " << ::testing::PrintToString(texts);
}

// A finished city life holds back every running series quest of kind 8.
TEST_F(CityLifeMessages, ACompletionHoldsBackTheCityLifeQuests) {
  quest_manager quests;
  quest_manager* kept = g_quest_manager;
  g_quest_manager = &quests;
  quest_descriptor city{}, other{};
  city.kind = 8;
  other.kind = 2;
  quests.quests.resize(3);
  quests.quests[0].desc = &city;
  quests.quests[0].timer = 12.0f;
  quests.quests[1].desc = &city;
  quests.quests[1].timer = 0.0f;
  quests.quests[2].desc = &other;
  quests.quests[2].timer = 12.0f;
  call("slf__city_life_complete_message__num__num__num__t", {num_word(5.0f), num_word(6.0f), num_word(0.0f)});
  EXPECT_EQ(quests.quests[0].timer, 300.0f);
  EXPECT_EQ(quests.quests[1].timer, 0.0f) << "a stopped timer stays stopped";
  EXPECT_EQ(quests.quests[2].timer, 12.0f);
  quests.quests.clear();
  g_quest_manager = kept;
}

}  // namespace
