#include "ui/front_end/ui_screens.h"

#include <gtest/gtest.h>

#include <cmath>

#include <memory>
#include <optional>

#include "audio/sound_banks.h"
#include "entity/scene_entity_container.h"
#include "entity/handles/entity_id.h"
#include "entity/model/entity_test_support.h"
#include "entity/model/services/game_state.h"
#include "fixtures/packs/byte_writer.h"
#include "fixtures/packs/pack_writer.h"
#include "fixtures/ui/uip3dw_writer.h"
#include "fixtures/ui/widget_model_kit.h"
#include "resources/handlers/resource_handler.h"
#include "resources/packs/pack_test_support.h"
#include "resources/packs/resource_context.h"
#include "ui/widgets/widget_records.h"
#include "audio/sound_test_support.h"
#include "core/options/development_option.h"
#include "core/strings/string_hash.h"
#include "wwise/wwise_control.h"
#include "hwospc/input/input_test_support.h"
#include "resources/text/language.h"
#include "twl/twl_control.h"
#include "ui/front_end/front_end_test_support.h"
#include "ui/text/text.h"

namespace {

using front_end_test::fake_game;
using front_end_test::recorded;

class StartScreen : public front_end_test::front_end_fixture {};

// The title pulses over 4 s from fully opaque, and the idle time counts
// while no navigation button is pressed.
TEST_F(StartScreen, TheTitlePulsesOverFourSecondsFromOpaque) {
  start();
  UIStartScreen* s = root->start_screen;
  s->Activate();
  const float expected[] = {1.0f, 0.5f, 0.0f, 0.5f, 1.0f};
  s->pulse_time = -1.0f;  // the first update of 1 s lands on 0
  for (float alpha : expected) {
    s->Update(1.0f);
    ASSERT_NE(s->title, nullptr);
    EXPECT_NEAR(s->title->GetAlpha(), alpha, 1e-5f) << s->pulse_time;
    EXPECT_TRUE(s->title->IsVisible());
  }
}

// The first frame past 90 idle seconds plays "attract", the next time
// "attract_2", then "attract" again; 90 exactly plays nothing.
TEST_F(StartScreen, AttractMoviesAlternateOnceNinetySecondsPassIdle) {
  start();
  UIStartScreen* s = root->start_screen;
  s->Activate();
  s->Update(90.0f);
  EXPECT_TRUE(recorded("game::play_movie").empty());
  for (int i = 0; i < 3; ++i) s->Update(90.5f);
  EXPECT_EQ(recorded("game::play_movie"), (std::vector<std::string>{"attract", "attract_2", "attract"}));
  EXPECT_FLOAT_EQ(s->idle_time, 0.0f);
}

// Start deactivates the screen (hidden, done), plays "ui_button_ok" and
// starts the idle time over; a held navigation button counts once.
TEST_F(StartScreen, StartHidesTheScreenAndNavigationOnlyResetsTheIdleTime) {
  start();
  UIStartScreen* s = root->start_screen;
  s->Activate();
  fake_game::now().held_buttons = 1u << ui_button_menu_down;
  s->Update(1.0f);
  s->Update(1.0f);  // still held: no new press
  EXPECT_FLOAT_EQ(s->idle_time, 2.0f);
  fake_game::now().held_buttons = 1u << ui_button_accept;
  s->Update(0.1f);  // the release of down is what this poll sees
  s->Update(0.1f);
  EXPECT_FALSE(s->IsVisible());
  EXPECT_EQ(s->done, 1);
  EXPECT_EQ(recorded("ui_sound"), (std::vector<std::string>{"ui_button_ok"}));
}

// Without the music bank the menu music stays pending, also once start has
// hidden the screen.
TEST_F(StartScreen, TheMenuMusicWaitsForItsBank) {
  start();
  UIStartScreen* s = root->start_screen;
  s->Activate();
  s->Deactivate();
  for (int i = 0; i < 3; ++i) s->Update(0.1f);
  EXPECT_EQ(s->music_pending, 1);
  EXPECT_TRUE(recorded("ui_sound").empty());
}

// Once the bank "common_music" has loaded the menu music starts, once; the
// screen may have been hidden by start before that.
TEST_F(StartScreen, TheMenuMusicStartsOnceItsBankHasLoaded) {
  sound_test_index index{{sound_test_entry("event", "mx_main_menu_loop", 7)}};
  sound_test_start(index);
  start();
  UIStartScreen* s = root->start_screen;
  s->Activate();
  s->Deactivate();
  s->Update(0.1f);
  EXPECT_EQ(s->music_pending, 1);
  sound_bank_request_load(compute_string_hash("common_music"));
  for (int i = 0; i < 4 && !sound_bank_is_loaded(compute_string_hash("common_music")); ++i) {
    sound_bank_process_queue();
    AK::SoundEngine::RenderAudio();
  }
  ASSERT_TRUE(sound_bank_is_loaded(compute_string_hash("common_music")));
  for (int i = 0; i < 3; ++i) s->Update(0.1f);
  EXPECT_EQ(s->music_pending, 0);
  EXPECT_EQ(recorded("ui_sound"), (std::vector<std::string>{"mx_main_menu_loop"}));
  sound_test_stop();
}

class StartScreenDevices : public input_test {};

// The title by the player's device: 3523 for the keyboard, 2489 for a pad
// and without devices.
TEST_F(StartScreenDevices, TheTitleFollowsThePlayersDevice) {
  front_end_test::game_texts texts;
  {
    UIStartScreen none;
    EXPECT_EQ(std::string(none.title->GetText().c_str()), "T2489");
  }
  input_mgr& m = empty_manager();
  m.add_device(new front_end_test::fake_keyboard);
  {
    UIStartScreen keys;
    EXPECT_EQ(std::string(keys.title->GetText().c_str()), "T3523");
  }
  m.add_device(new fake_device(1));
  {
    UIStartScreen pad;
    EXPECT_EQ(std::string(pad.title->GetText().c_str()), "T2489");
  }
}

// The game flow owns the option; the user interface's tests stand one in.
development_option<bool> skip_the_title_for_test("StorageOnline", "", "RESTART_SKIP_THE_TITLE", "", false);

class LegalScreen : public front_end_test::front_end_fixture {
 protected:
  void TearDown() override {
    set_option_flag("RESTART_SKIP_THE_TITLE", false);
    front_end_fixture::TearDown();
  }
};

// Each language draws its own title member and none of the other three
// (German shows the English one); members that are no title always draw,
// and a missing title (-1) matches no real member.
TEST_F(LegalScreen, OnlyTheTitleOfThePlayersLanguageDraws) {
  UILegalScreen s;
  s.title_en = 4;
  s.title_fr = 5;
  s.title_it = -1;  // missing from the model
  s.title_es = 7;
  const struct {
    const char* code;
    int32_t drawn;
  } cases[] = {{"en", 4}, {"fr", 5}, {"de", 4}, {"es", 7}, {"it", -1}, {"pt", 4}};
  for (const auto& c : cases) {
    twl_control_set_language(c.code);
    language_index_reset();
    for (int32_t member : {4, 5, 7})
      EXPECT_EQ(s.DrawsMember(member), member == c.drawn) << c.code << " member " << member;
    EXPECT_TRUE(s.DrawsMember(0)) << c.code;
    EXPECT_TRUE(s.DrawsMember(9)) << c.code;
  }
}

// With RESTART_SKIP_THE_TITLE the screen is the loading screen with the
// language's picture; without it the legal screen has none.
TEST_F(LegalScreen, SkippingTheTitleShowsTheLoadingPictureOfTheLanguage) {
  {
    UILegalScreen plain;
    EXPECT_EQ(plain.loading_picture, nullptr);
  }
  set_option_flag("RESTART_SKIP_THE_TITLE", true);
  twl_control_set_language("it");
  language_index_reset();
  UILegalScreen skipped;
  EXPECT_NE(skipped.loading_picture, nullptr);
}

}  // namespace

namespace {

// The legal screen over a loaded layout whose model is a conglomerate with
// a backdrop and the four title members: binding finds each title, and the
// language keeps only its own.
std::unique_ptr<fixture_buffer> g_legal_model;
world_entity_list* g_legal_list = nullptr;

class LegalScreenModel : public ::testing::Test {
 protected:
  void SetUp() override {
    twl_control_set_language("en");
    language_index_reset();
    entity_test::world_start();
    g_legal_list = &list;
    g_legal_model = std::make_unique<fixture_buffer>(
        widget_model_image({"backdrop", "title_en", "title_fr", "title_it", "title_es"}));
    entity_world_services s = entity_world();
    s.find_entity_template = [](uint32_t name, uint8_t** image, uint32_t* size, void** slot) {
      if (name != compute_string_hash("ui_legal_model")) return false;
      *image = g_legal_model->data();
      *size = static_cast<uint32_t>(g_legal_model->size());
      *slot = nullptr;
      return true;
    };
    entity_world.install(s);
    scene_entity_world_services w = scene_entity_world();
    w.destroy_entity = [](entity_base* e) { world_destroy_entity(g_legal_list, e); };
    scene_entity_world.install(w);
    world_record_.emplace(game_state_record{.world_entities = g_legal_list});
    resource_handler_table_reset();
    register_widget_record_handlers();
    uip3dw_record legal;
    legal.model = "ui_legal_model";
    writer.add("ui_legalscreen.UIP3DW", igo_widget_parameters_type, uip3dw_write(legal));
    pack = std::make_unique<pack_test::loaded_pack>(writer);
    pack->load_in_steps();
    scope = std::make_unique<resource_context_scope>(&pack->slot);
  }
  void TearDown() override {
    scope.reset();
    pack->unload_in_steps();
    pack.reset();
    resource_handler_table_reset();
    world_record_.reset();
    scene_entity_world.reset();
    entity_world.reset();
    entity_regions.reset();
    g_legal_model.reset();
    entity_test::world_stop();
    g_legal_list = nullptr;
    language_index_reset();
  }
  pack_writer writer;
  std::unique_ptr<pack_test::loaded_pack> pack;
  std::unique_ptr<resource_context_scope> scope;
  world_entity_list list;
  std::optional<scoped_game_state> world_record_;  // the world list of the tests
};

TEST_F(LegalScreenModel, BindingFindsTheTitlesAndGermanShowsTheEnglishOne) {
  twl_control_set_language("de");
  language_index_reset();
  UILegalScreen s;
  s.BindAssets();
  const int32_t backdrop = s.FindMemberIndex(compute_string_hash("backdrop"));
  ASSERT_GE(backdrop, 0);
  for (int32_t title : {s.title_en, s.title_fr, s.title_it, s.title_es}) ASSERT_GE(title, 0);
  EXPECT_TRUE(s.DrawsMember(backdrop));
  EXPECT_TRUE(s.DrawsMember(s.title_en));
  for (int32_t title : {s.title_fr, s.title_it, s.title_es}) EXPECT_FALSE(s.DrawsMember(title));
}

// Without a loaded model every title reads -2, which no member matches.
TEST_F(LegalScreenModel, WithoutAModelNothingIsFiltered) {
  scope.reset();  // no layout in the current context: no model to bind
  UILegalScreen s;
  s.BindAssets();
  EXPECT_EQ(s.title_en, -2);
  EXPECT_EQ(s.title_es, -2);
  for (int32_t member = 0; member < 5; ++member) EXPECT_TRUE(s.DrawsMember(member));
}

}  // namespace
