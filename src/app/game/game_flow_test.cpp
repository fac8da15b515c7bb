#include "app/game/game_flow.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <ctime>
#include <utime.h>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <thread>
#include <functional>
#include <string>
#include <vector>

#include "ai/slim/runtime/slim_machine.h"
#include "ai/slim/runtime/slim_manager.h"
#include "ai/slim/slim_machines.h"
#include "ai/slim/text/parse/symbol_table.h"
#include "app/game/game_packs.h"
#include "app/game/game_data.h"
#include "app/game/game_test_support.h"
#include "app/game/start_up_failures.h"
#include "app/world_frame/frame_observers.h"
#include "hero/cameras/camera_switch.h"
#include "hero/cameras/modes/camera_mode_services.h"
#include "ui/front_end.h"
#include "ui/root/ui_game_links.h"
#include "ui/zoommap/igo_zoom_map.h"
#include "app/pending_services.h"
#include "core/files/nfl.h"
#include "core/jobs/job_queue.h"
#include "core/memory/heap.h"
#include "core/saves/storage.h"
#include "core/services/profile.h"
#include "world/streaming/content_extension_manager.h"
#include "fixtures/pack_reading.h"
#include "fixtures/packs/byte_writer.h"
#include "fixtures/game_data/lang_writer.h"
#include "fixtures/movies/movie_writer.h"
#include "resources/packs/partitions/resource_partition.h"
#include "resources/text/localized_string_table.h"
#include "core/options/development_option.h"
#include "core/options/program_options.h"
#include "fixtures/support/data_root.h"
#include "fixtures/support/debug_capture.h"
#include "fixtures/city/districts/district_graph_writer.h"
#include "fixtures/city/districts/district_info_writer.h"
#include "fixtures/entities/hero_template_writer.h"
#include "fixtures/game_data/level_descriptor_writer.h"
#include "fixtures/packs/pack_writer.h"
#include "fixtures/ui/uip3dw_writer.h"
#include "resources/packs/pack_format.h"
#include "resources/packs/resource_context.h"
#include "resources/packs/resource_system.h"
#include "hwospc/input/input_mgr.h"
#include "ui/front_end_input.h"
#include "ui/widgets/menus/list_box.h"
#include "fixtures/game_data/game_data_writer.h"
#include "fixtures/game_data/save_writer.h"
#include "twl/twl_control.h"
#include "ui/input/ui_buttons.h"
#include "ui/text/text.h"
#include "xinput/xinput_control.h"
#include "ui/movies/movie_manager.h"
#include "ui/root/fe_manager.h"
#include "ui/widgets/widget_records.h"
#include "ui/root/ui_front_end.h"
#include "ui/loading_screen.h"
#include "world/missions/mission_manager.h"
#include "world/missions/achievement_tracker.h"
#include "world/missions/quests/quest_manager.h"
#include "world/streaming/regions/region.h"

namespace {

// A movie that ends on its first frame.
std::vector<uint8_t> one_frame_movie() {
  movie_build b;
  b.frame_count = 1;
  return write_movie(b);
}


// A data folder with the "game" pack, and an app over it.
class GameFlow : public game_test::app_fixture {
 protected:
  void SetUp() override {
    root.toc.layouts.push_back(simple_layout({1, 1, 1, 1, 0, 0, 1}, slot_size));
    root.toc.pool_size[0] = layout_pool_size(root.toc.layouts[0]);
    pack_writer game_pack;
    game_pack.add("readme.TXT", 3, text_resource_image("flow test"));
    root.add_pack("game", game_pack.build());
    pack_writer logo_pack;
    logo_pack.add("logo.TXT", 3, text_resource_image("logo"));
    // The front end's screens are built in the logo pack's slot: a layout
    // there is the one the legal screen reads.
    uip3dw_record legal;
    legal.x = legal_screen_x;
    logo_pack.add("ui_legalscreen.UIP3DW", 42, uip3dw_write(legal));
    root.add_pack("quellanlogo", logo_pack.build(), 3);
    ASSERT_TRUE(root.write_toc());
    root.make_current();
    // The packs are read through the job queue and the file library, as
    // the shell starts them.
    ASSERT_TRUE(reading.start());
    app_fixture::SetUp();
    g = g_game;
  }
  void TearDown() override {
    set_option_flag("RESTART_SKIP_THE_TITLE", false);
    app_fixture::TearDown();
    resource_system_stop();
    reading.stop();
  }
  // The stack holds one flow, positioned at its state.
  void enter(const char* flow, int32_t state) {
    g->flow_stack.clear();
    game_flow_push(g, flow);
    game_flow_entry& top = g->flow_stack.back();
    while (top.index < top.count && top.states[top.index] != state) ++top.index;
    ASSERT_EQ(game_flow_current_state(g), state);
  }
  void run(float dt = 0.05f) { game_flow_frame_advance(g, &dt); }
  std::string top_flow() const { return g->flow_stack.empty() ? "" : g->flow_stack.back().name; }

 public:
  data_root root;
  game* g = nullptr;
  pack_reading reading;
  // The size of each pack slot of the layout.
  uint32_t slot_size = 0x10000;
  // Where the logo pack's layout puts the legal screen.
  static constexpr float legal_screen_x = 123.0f;
};

TEST_F(GameFlow, TheBuiltInFlowsListTheirStatesInOrder) {
  struct {
    const char* name;
    std::vector<int32_t> states;
  } flows[] = {
      {"start", {1, 2, 3, 4, 5, 20}},   {"main", {8, 9, 10, 11, 20}},         {"pause", {12, 20}},
      {"movie", {18, 20}},              {"hires_screenshot", {13, 14, 20}}, {"lores_screenshot", {15, 16, 17, 20}},
  };
  for (const auto& f : flows) {
    const game_flow_definition* d = game_flow_find(f.name);
    ASSERT_NE(d, nullptr) << f.name;
    EXPECT_EQ(std::vector<int32_t>(d->states, d->states + d->count), f.states) << f.name;
  }
  EXPECT_EQ(game_flow_find("credits"), nullptr);
  // A new game runs "start" over "main".
  ASSERT_EQ(g->flow_stack.size(), 2u);
  EXPECT_STREQ(g->flow_stack[0].name, "main");
  EXPECT_STREQ(g->flow_stack[1].name, "start");
  EXPECT_EQ(game_flow_current_state(g), flow_state_global_load);
}

// The behaviour texts of the "game" pack are parsed while it loads, into a
// table made before the pack is asked for and gone once the load is over.
TEST_F(GameFlow, TheBehaviourSymbolTableLivesForTheGamePackLoad) {
  static bool table_inside = false;
  table_inside = false;
  EXPECT_EQ(symbol_table::current(), nullptr);
  game_load_game_pack([](resource_pack_slot*) { table_inside = symbol_table::current() != nullptr; });
  EXPECT_TRUE(table_inside);
  symbol_table::destroy();
  run();
  EXPECT_EQ(game_flow_current_state(g), 2);
  EXPECT_EQ(symbol_table::current(), nullptr);
}

// The machines the load built are prepared once its table is gone, before
// any actor's AI is set up; the app's end takes the manager down.
TEST_F(GameFlow, TheGlobalLoadPreparesTheBehaviourMachines) {
  slim_machines_reset();
  slim_machine* brain = slim_register_machine("brain");
  EXPECT_EQ(slim::slim_manager::instance(), nullptr);
  run();
  EXPECT_EQ(game_flow_current_state(g), 2);
  EXPECT_NE(slim::slim_manager::instance(), nullptr);
  EXPECT_TRUE(brain->prepared);
  slim_machines_reset();
}

// (flow, state, what happens) → (flow on top, its state) after one frame.
TEST_F(GameFlow, EachStateLeadsToItsNextState) {
  struct transition {
    const char* name;
    const char* flow;
    int32_t state;
    std::function<void(GameFlow*)> event;
    const char* next_flow;
    int32_t next_state;
  };
  auto nothing = [](GameFlow*) {};
  const transition table[] = {
      {"global load", "start", 1, nothing, "start", 2},
      {"boot title still up", "start", 2, nothing, "start", 2},
      {"boot title shown 4 s", "start", 2, [](GameFlow* t) { t->g->flow_stack.back().timer = 4.0f; }, "start", 3},
      {"boot packs at once", "start", 2, [](GameFlow*) { g_ruvade_toc->flags |= 1u; }, "start", 3},
      {"boot done", "start", 3, nothing, "start", 4},
      {"intro without its movie file", "start", 4, nothing, "start", 5},
      {"intro movie opens", "start", 4,
       [](GameFlow* t) { t->root.write_file("movies/intro.bik", one_frame_movie()); }, "movie", 18},
      {"intro skipped by the option", "start", 4,
       [](GameFlow* t) {
         t->root.write_file("movies/intro.bik", one_frame_movie());
         set_option_flag("RESTART_SKIP_THE_TITLE", true);
       },
       "start", 5},
      {"tolvo", "start", 5, nothing, "start", 20},
      {"movie ends", "movie", 18,
       [](GameFlow* t) {
         t->root.write_file("movies/intro.bik", one_frame_movie());
         g_movie_manager->play("intro", true);
       },
       "movie", 20},
      {"pop", "movie", 20, nothing, "", 0},
      {"world load held while the front end runs", "main", 8, nothing, "main", 8},
      {"world load once the front end has ended", "main", 8,
       [](GameFlow*) { g_fe_manager->front_end_active = 0; }, "main", 9},
      {"restart in game", "main", 9, [](GameFlow* t) { t->g->restart_requested = true; }, "main", 8},
      {"quit in game", "main", 9, [](GameFlow* t) { t->g->quit_requested = true; }, "main", 8},
      {"play", "main", 9, nothing, "main", 9},
      {"between missions", "main", 9,
       [](GameFlow*) {
         g_mission_manager->state = ms_between_missions;
         g_mission_manager->game_vars_reset = 1;
       },
       "main", 10},
      {"credits without their movie", "main", 10, nothing, "main", 11},
      {"credits movie", "main", 10, [](GameFlow* t) { t->root.write_file("movies/credits.bik", one_frame_movie()); }, "movie",
       18},
      {"pause stays", "pause", 12, nothing, "pause", 12},
      {"hires 1", "hires_screenshot", 13, nothing, "hires_screenshot", 14},
      {"hires 2", "hires_screenshot", 14, nothing, "hires_screenshot", 20},
      {"lores 1", "lores_screenshot", 15, nothing, "lores_screenshot", 16},
      {"lores 2", "lores_screenshot", 16, nothing, "lores_screenshot", 17},
      {"lores 3", "lores_screenshot", 17, nothing, "lores_screenshot", 20},
  };
  for (const transition& t : table) {
    SCOPED_TRACE(t.name);
    enter(t.flow, t.state);
    t.event(this);
    run();
    EXPECT_EQ(top_flow(), t.next_flow);
    EXPECT_EQ(game_flow_current_state(g), t.next_state);
    // Back to a clean slate for the next row.
    g->restart_requested = false;
    g->quit_requested = false;
    g_mission_manager->state = ms_between_missions;
    g_mission_manager->game_vars_reset = 0;
    set_option_flag("RESTART_SKIP_THE_TITLE", false);
    if (g_ruvade_toc != nullptr) g_ruvade_toc->flags &= ~1u;
    std::remove((root.folder + "/movies/intro.bik").c_str());
    std::remove((root.folder + "/movies/credits.bik").c_str());
    if (g->world_running) g->end_session();
  }
}

// The boot packs' arrival starts the achievement tracker: its award
// callback and its known numbers are in place.
TEST_F(GameFlow, TheGlobalLoadStartsTheAchievementTracker) {
  achievement_tracker::destroy();
  enter("start", 1);
  run();
  achievement_tracker* tracker = achievement_tracker::existing();
  ASSERT_NE(tracker, nullptr);
  ASSERT_NE(tracker->data(), nullptr);
  EXPECT_TRUE(tracker->is_ready());
  EXPECT_NE(tracker->data()->callback_id, 0u);
  EXPECT_EQ(tracker->data()->achievements.size(), achievement_known_count);
  achievement_tracker::destroy();
}

// The boot packs' arrival makes the content extension manager, which then
// listens to the storage service, once however often the boot runs.
TEST_F(GameFlow, TheBootPacksSubscribeTheContentExtensionManagerToTheStorage) {
  content_extension_manager::destroy();
  const std::vector<soap::observer*>& listeners = soap::storage::get()->observers();
  const auto heard_by = [&](const soap::observer* o) { return std::count(listeners.begin(), listeners.end(), o); };
  enter("start", 1);
  run();
  content_extension_manager* manager = content_extension_manager::existing();
  ASSERT_NE(manager, nullptr);
  ASSERT_NE(manager->record(), nullptr);
  EXPECT_EQ(manager->record()->subject, soap::storage::get());
  EXPECT_EQ(heard_by(manager), 1);
  enter("start", 1);
  run();
  EXPECT_EQ(content_extension_manager::existing(), manager);
  EXPECT_EQ(heard_by(manager), 1) << "a second boot subscribes nothing more";
  soap::storage::get()->notify();
  EXPECT_TRUE(manager->record()->extensions.empty());
  content_extension_manager::destroy();
  EXPECT_EQ(heard_by(manager), 0) << "destroyed, it hears nothing";
}

// The boot packs' arrival starts the platform services in order: the
// message boxes, the profile's user, the storage (4 slots, 20000 bytes) and
// the online service, before the achievement tracker and the front end.
TEST_F(GameFlow, TheBootPacksStartThePlatformServicesInOrder) {
  enter("start", 1);
  platform::call_log_clear();
  run();
  EXPECT_EQ(game_test::calls_named({"game::on_boot_packs_loaded", "register_message_boxes", "soap::profile::set_user",
                                    "soap::storage::init", "soap::online::init", "fe_manager_start"}),
            (std::vector<std::string>{"game::on_boot_packs_loaded", "register_message_boxes 8",
                                      "soap::profile::set_user 1 0", "soap::storage::init 4 10 20000",
                                      "soap::online::init", "fe_manager_start"}));
  EXPECT_TRUE(soap::storage::get()->is_enabled());
  EXPECT_EQ(soap::storage::get()->get_capacity(), 20004u);
  EXPECT_EQ(soap::storage::get()->get_slot_count(0), 4u);
  EXPECT_EQ(soap::profile::get()->get_user(), 1u);
}

// Every frame that runs the platform services reaches each service, in
// order: the interface frames of the boot, play and the pause.
TEST_F(GameFlow, TheServicesFrameReachesEachService) {
  const std::vector<std::string> services = {"soap_update", "soap::profile::update", "soap::storage::update",
                                             "soap::online::update"};
  struct {
    const char* flow;
    int32_t state;
  } cases[] = {{"start", flow_state_intro_movie}, {"main", flow_state_in_game}, {"pause", flow_state_pause}};
  set_option_flag("RESTART_SKIP_THE_TITLE", true);
  for (const auto& c : cases) {
    SCOPED_TRACE(c.flow);
    enter(c.flow, c.state);
    platform::call_log_clear();
    run();
    EXPECT_EQ(game_test::calls_named(services), services);
  }
}

// A storage request under way holds a mission change back, whether the user
// interface started it through the game's storage or the service still
// holds it.
TEST_F(GameFlow, APendingStorageRequestIsAnsweredFromTheStorage) {
  ASSERT_NE(g->storage, nullptr);
  EXPECT_FALSE(storage_request_is_pending(g->storage));
  EXPECT_FALSE(storage_request_is_pending(nullptr));
  g->storage->request_pending = true;
  EXPECT_TRUE(storage_request_is_pending(g->storage));
  enter("main", 9);
  ASSERT_NE(g_mission_manager, nullptr);
  g_mission_manager->state = ms_between_missions;
  g_mission_manager->game_vars_reset = 1;
  run();
  EXPECT_EQ(game_flow_current_state(g), flow_state_in_game);  // held back
  g->storage->request_pending = false;
  run();
  EXPECT_EQ(game_flow_current_state(g), flow_state_credits);
  g_mission_manager->game_vars_reset = 0;
  g->storage->request_pending = false;
}

// The options page's autosave and camera invert switches are the game's
// storage settings: the autosave write keeps the development option's
// gate, and the hero camera reads the invert setting.
TEST_F(GameFlow, TheOptionSwitchesAreTheStoragesSettings) {
  ASSERT_NE(g->storage, nullptr);
  const bool option_was = option_enable_auto_save.value;
  option_enable_auto_save.value = true;
  g->storage->state.autosave_enabled = true;
  EXPECT_TRUE(ui_game_links().autosave_enabled());
  ui_game_links().set_autosave_enabled(false);
  EXPECT_FALSE(g->storage->state.autosave_enabled);
  option_enable_auto_save.value = false;
  ui_game_links().set_autosave_enabled(true);
  EXPECT_FALSE(ui_game_links().autosave_enabled()) << "the option is off";
  option_enable_auto_save.value = option_was;

  EXPECT_FALSE(ui_game_links().camera_inverted());
  ui_game_links().set_camera_inverted(true);
  EXPECT_TRUE(g->storage->state.camera_ud_inverted);
  bool x = true, y = false;
  hero_world().camera_invert(&x, &y);
  EXPECT_FALSE(x);
  EXPECT_TRUE(y);
  ui_game_links().set_camera_inverted(false);
}

// A new game starts on "m0_arena" with "ch_quellan" and its flow fields at
// rest; the logo pack is streamed in for the logo and out again, with
// "UNPAUSE_START" posted, when the unpause hides it.
TEST_F(GameFlow, TheLogoPackComesInForTheLogoAndGoesWithTheUnpause) {
  EXPECT_STREQ(g->name.c_str(), "m0_arena");
  EXPECT_STREQ(g->hero_character.c_str(), "ch_quellan");
  EXPECT_FALSE(g->logo_shown);
  EXPECT_TRUE(g->pack_request_name.empty());

  enter("main", 9);
  auto logo_slot = [] {
    resource_partition* p = resource_partition_get(3);
    return p != nullptr ? p->find_loaded_slot(compute_string_hash("quellanlogo")) : nullptr;
  };
  game_flow_show_logo(g);
  EXPECT_TRUE(g->logo_shown);
  EXPECT_STREQ(g->pack_request_name.c_str(), "quellanlogo");
  EXPECT_NE(logo_slot(), nullptr) << "streamed in before the show returns";
  EXPECT_EQ(g->flow_stack.back().timer, 0.0f);

  platform::call_log_clear();
  g->pause();
  g->unpause();
  EXPECT_FALSE(g->logo_shown);
  EXPECT_TRUE(g->pack_request_name.empty());
  EXPECT_EQ(logo_slot(), nullptr) << "released before the unpause returns";
  EXPECT_EQ(game_test::calls_named({"sound_post_event"}),
            (std::vector<std::string>{"sound_post_event PAUSE_GAME", "sound_post_event UNPAUSE_START",
                                      "sound_post_event UNPAUSE_GAME"}));

  // A slot another request named keeps its name through the show.
  g->pack_request_name = "other";
  game_flow_show_logo(g);
  EXPECT_STREQ(g->pack_request_name.c_str(), "other");
  game_flow_hide_logo(g);
  EXPECT_TRUE(g->pack_request_name.empty());
}

// The eight boxes take the texts 601 to 631 in order; box 6 has one button.
TEST(MessageBoxDefinitions, TheGamesBoxesComeFromTexts601To631) {
  lang_writer texts;
  for (int32_t i = 590; i < 640; ++i) texts.set_text(i, "t" + std::to_string(i));
  texts.set_text(601, "Caf\xc3\xa9");  // UTF-8 becomes one wide character
  texts.set_text(602, std::string(300, 'w'));  // cut to the text's 255 characters
  fixture_buffer bytes(texts.finish());
  localized_string_table* table = localized_string_table_fixup(bytes.data(), bytes.size());
  ASSERT_NE(table, nullptr);
  std::vector<soap::message_box_definition> boxes = message_box_definitions(table);
  ASSERT_EQ(boxes.size(), 8u);
  EXPECT_EQ(std::u16string(boxes[0].title), u"Caf\u00e9");
  EXPECT_EQ(std::u16string(boxes[0].text), std::u16string(255, u'w'));
  EXPECT_EQ(std::u16string(boxes[0].buttons[0]), u"t603");
  EXPECT_EQ(std::u16string(boxes[0].buttons[1]), u"t604");
  EXPECT_EQ(boxes[0].buttons[2][0], 0);
  EXPECT_EQ(std::u16string(boxes[1].title), u"t605");
  EXPECT_EQ(std::u16string(boxes[6].title), u"t625");
  EXPECT_EQ(std::u16string(boxes[6].buttons[0]), u"t627");
  EXPECT_EQ(boxes[6].buttons[1][0], 0);
  EXPECT_EQ(std::u16string(boxes[7].title), u"t628");
  EXPECT_EQ(std::u16string(boxes[7].buttons[1]), u"t631");
  table->release_members();

  std::vector<soap::message_box_definition> empty = message_box_definitions(nullptr);
  ASSERT_EQ(empty.size(), 8u);
  EXPECT_EQ(empty[3].title[0], 0);
}

// A movie pushed by state 4 leaves state 5 underneath; when it ends and
// pops, state 5 runs on the next frame.
TEST_F(GameFlow, AMovieReturnsToTheStateAfterTheOneThatAskedForIt) {
  root.write_file("movies/intro.bik", one_frame_movie());
  enter("start", 4);
  run();
  EXPECT_STREQ(game_flow_current_movie(), "intro");
  ASSERT_EQ(g->flow_stack.size(), 2u);
  EXPECT_EQ(game_flow_current_state(g), flow_state_movie);
  run();  // the movie's one frame ends it
  run();  // its pop
  EXPECT_EQ(top_flow(), "start");
  EXPECT_EQ(game_flow_current_state(g), flow_state_tolvo_movie);
}

// With the option set, "start" runs 1 to 5 and pops without any movie.
TEST_F(GameFlow, SkippingTheTitleRunsStartWithoutMovies) {
  root.write_file("movies/intro.bik", one_frame_movie());
  root.write_file("movies/tolvo.bik", one_frame_movie());
  set_option_flag("RESTART_SKIP_THE_TITLE", true);
  std::vector<int32_t> seen;
  for (int frame = 0; frame < 200 && top_flow() == "start"; ++frame) {
    int32_t state = game_flow_current_state(g);
    if (seen.empty() || seen.back() != state) seen.push_back(state);
    run();
  }
  EXPECT_EQ(seen, (std::vector<int32_t>{1, 2, 3, 4, 5, 20}));
  EXPECT_FALSE(game_test::has_call("movie_manager::open"));
  EXPECT_EQ(top_flow(), "main");
}

// Boot to play: the ticks of the app drive "start" and then "main" to the
// game, hiding the frames that the session start and the world load ask to.
TEST_F(GameFlow, TicksRunFromTheBootLoadIntoPlay) {
  std::vector<std::string> path;
  int rendered = 0;
  int frames = 0;
  for (; frames < 300 && !g->world_running; ++frames) {
    std::string at = top_flow() + ":" + std::to_string(game_flow_current_state(g));
    if (path.empty() || path.back() != at) path.push_back(at);
    uint32_t renders = app_stats.renders;
    tick(50);
    rendered += static_cast<int>(app_stats.renders - renders);
  }
  ASSERT_TRUE(g->world_running);
  EXPECT_EQ(path, (std::vector<std::string>{"start:1", "start:2", "start:3", "start:4", "start:5", "start:20",
                                           "main:8"}));
  EXPECT_EQ(game_flow_current_state(g), flow_state_in_game);
  EXPECT_EQ(g->load_phase, 3u);
  EXPECT_TRUE(g->hero_placed);
  // Ten frames hidden from the boot's session start on (its own tick among
  // them), and three from the tick in which the world loaded: that tick and
  // two still to come.
  EXPECT_EQ(frames - rendered, 11);
  EXPECT_EQ(g_app->render_skip_frames, 2);
  // The boot timer held the title for more than 4 s of frame time.
  EXPECT_GT(frames, 80);

  // The trace holds the same path, each state with the game frame it began
  // in; play counts its world frames.
  const game_flow_trace& trace = game_flow_trace_get();
  std::vector<int32_t> states;
  for (uint32_t i = 0; i < trace.count; ++i) states.push_back(trace.entries[i].state);
  EXPECT_EQ(states, (std::vector<int32_t>{1, 2, 3, 4, 5, 20, 8}));
  EXPECT_EQ(trace.entries[0].frame, 1u);
  EXPECT_EQ(trace.entries[1].frame, 2u);
  // The world load held play back until the front end had ended (start,
  // then "new game" half a second later), and its screens are gone.
  EXPECT_LE(trace.entries[6].frame + 10, g->frame_count);
  EXPECT_FALSE(front_end_running());
  ASSERT_NE(fe_ui_root(), nullptr);
  EXPECT_EQ(fe_ui_root()->main_menu, nullptr);
  EXPECT_EQ(trace.world_frames, 0u);
  for (int i = 0; i < 5; ++i) tick(50);
  ASSERT_EQ(trace.count, 8u);
  EXPECT_EQ(trace.entries[7].state, flow_state_in_game);
  EXPECT_EQ(trace.entries[7].frame, g->frame_count - 4);
  EXPECT_EQ(trace.world_frames, 5u);
}

// Entering play for the first time sets the starting act, forced, and
// clears the mark so later entries leave the act alone.
TEST_F(GameFlow, TheFirstEntryIntoPlaySetsTheStartingAct) {
  struct kept_option {
    int32_t value = option_starting_act.value;
    ~kept_option() { option_starting_act.value = value; }
  } kept;
  option_starting_act.value = 0;
  ASSERT_NE(g_mission_manager, nullptr);
  g_mission_manager->act_index = 2;
  g_mission_manager->current_act = 2;
  ASSERT_EQ(g_mission_manager->act_not_yet_set, 1);
  for (int frames = 0; frames < 300 && !g->world_running; ++frames) tick(50);
  ASSERT_TRUE(g->world_running);
  EXPECT_EQ(g_mission_manager->act_index, 0);
  EXPECT_EQ(g_mission_manager->current_act, 0);
  EXPECT_EQ(g_mission_manager->act_not_yet_set, 0);
  EXPECT_STREQ(g_mission_manager->world_name.c_str(), "rovuvura");
}

// Past its capacity the trace keeps its first entries and counts the rest.
TEST_F(GameFlow, TheTraceIsBounded) {
  for (int i = 0; i < 40; ++i) {
    enter("hires_screenshot", flow_state_hires_shot_1);
    run();
    enter("lores_screenshot", flow_state_lores_shot_1);
    run();
  }
  const game_flow_trace& trace = game_flow_trace_get();
  EXPECT_EQ(trace.count, game_flow_trace::capacity);
  EXPECT_EQ(trace.dropped, 80u - game_flow_trace::capacity);
  EXPECT_EQ(trace.entries[0].state, flow_state_hires_shot_1);
  EXPECT_EQ(trace.entries[1].state, flow_state_lores_shot_1);
  EXPECT_STREQ(game_flow_state_name(flow_state_in_game), "in game");
  EXPECT_STREQ(game_flow_state_name(42), "state 42");
}

// The pause flow runs the interface and the platform services, not the world
// or the cut scene player; with the pause from the time dilation it runs the
// scripts too.
TEST_F(GameFlow, APauseRunsTheInterfaceButNotTheWorld) {
  enter("main", 9);
  g->world_running = true;
  g->pause();
  ASSERT_EQ(game_flow_current_state(g), flow_state_pause);
  platform::call_log_clear();
  run(0.02f);
  EXPECT_TRUE(game_test::has_call("ui_front_end_update"));
  EXPECT_TRUE(game_test::has_call("platform_services_frame"));
  EXPECT_FALSE(game_test::has_call("world_clock::frame_advance"));
  EXPECT_FALSE(game_test::has_call("cut_scene_player::frame_advance"));
  EXPECT_FALSE(game_test::has_call("script_manager::frame"));

  g->paused_by_dilation = true;
  platform::call_log_clear();
  run(0.02f);
  EXPECT_TRUE(game_test::has_call("script_manager::frame"));

  g->unpause();
  run();  // the pause flow pops
  EXPECT_EQ(top_flow(), "main");
  EXPECT_EQ(game_flow_current_state(g), flow_state_in_game);
  g->world_running = false;
}

// With stepping on, the world advances only on frames that ask for a step;
// a frozen world is skipped while the interface runs.
TEST_F(GameFlow, SteppingAndFreezingHoldTheWorldBack) {
  enter("main", 9);
  struct {
    bool step_mode, step_once, frozen;
    bool world_runs, interface_runs;
  } cases[] = {
      {false, false, false, true, true},
      {true, false, false, false, false},
      {true, true, false, true, true},
      {false, false, true, false, true},
  };
  for (const auto& c : cases) {
    g->frame_step_mode = c.step_mode;
    g->frame_step_once = c.step_once;
    g->world_frozen = c.frozen;
    platform::call_log_clear();
    run();
    EXPECT_EQ(game_test::has_call("world_clock::frame_advance"), c.world_runs) << c.step_mode << c.step_once << c.frozen;
    EXPECT_EQ(game_test::has_call("ui_front_end_update"), c.interface_runs) << c.step_mode << c.step_once << c.frozen;
    EXPECT_TRUE(game_test::has_call("cut_scene_player::frame_advance"));
    if (c.world_runs) { EXPECT_FALSE(g->frame_step_once); }
  }
  g->frame_step_mode = false;
  g->world_frozen = false;
}

// The boot load holds its context and the pack system's locks until the
// world load; a game that goes before that lets them go.
TEST_F(GameFlow, AGameEndedDuringTheBootLoadReleasesItsContextAndLocks) {
  enter("start", 2);
  uint32_t depth = resource_context_depth();
  run();
  EXPECT_EQ(resource_context_depth(), depth + 1);
  EXPECT_EQ(resource_system_lock.count, 1u);
  app_test_stop();
  EXPECT_EQ(resource_context_depth(), depth);
  EXPECT_EQ(resource_system_lock.count, 0u);
  EXPECT_EQ(resource_context_lock.count, 0u);
  app_test_start();
  g = g_game;
}

TEST_F(GameFlow, StateElevenEndsTheMainLoop) {
  enter("main", 11);
  run();
  EXPECT_TRUE(g->quit_requested);
}

TEST_F(GameFlow, AnEmptyStackDoesNothing) {
  g->flow_stack.clear();
  platform::call_log_clear();
  run();
  EXPECT_EQ(game_flow_current_state(g), 0);
  EXPECT_TRUE(game_test::engine_calls().empty());
}

TEST_F(GameFlow, PoppingAnswersTheFlowsThereWereAndAnEmptyStackGivesZero) {
  g->flow_stack.clear();
  EXPECT_EQ(game_flow_pop(g), 0u);
  EXPECT_EQ(game_flow_pop(nullptr), 0u);
  game_flow_push(g, "main");
  game_flow_push(g, "pause");
  EXPECT_EQ(game_flow_pop(g), 2u);
  ASSERT_EQ(g->flow_stack.size(), 1u);
  EXPECT_STREQ(g->flow_stack.back().name, "main");
  EXPECT_EQ(game_flow_pop(g), 1u);
  EXPECT_TRUE(g->flow_stack.empty());
}

// ---- data the game cannot start on ----

// A level with a hero and two districts that stream, every pack in its
// partition, one of them damaged as a case says; the app run until it quits
// or plays.
class DamagedData : public game_test::app_environment_fixture {
 protected:
  struct outcome {
    bool quit = false;
    bool played = false;
    int32_t exit_code = 0;
    bool session_ended = false;  // the road network went with the session
    std::string reports;
  };

  // `level_in_set`: the level the game pack's level set names (the game
  // asks for "rovuvura").
  outcome run_on(const std::function<void(data_root&)>& damage, const char* level_in_set = "rovuvura") {
    outcome result;
    data_root root;
    root.toc.layouts.push_back(simple_layout({1, 1, 1, 0, 0, 0, 1, 2}, 0x10000));
    root.toc.pool_size[0] = layout_pool_size(root.toc.layouts[0]);
    level_descriptor_writer levels;
    level_descriptor_entry level;
    level.name = level_in_set;
    levels.levels.push_back(level);
    pack_writer game_pack;
    game_pack.add("level.DESC", 1, levels.finish());
    root.add_pack("game", game_pack.build());
    pack_writer level_pack;
    level_pack.add("level.TXT", 3, text_resource_image("a level with a hero and districts"));
    add_hero_template(level_pack);
    level_pack.add(district_graph_file_name("rovuvura"), 6, district_grid(2, 1, 100, 40, "d").build());
    district_info_desc a;
    a.name = "d_0_0";
    district_info_desc b;
    b.name = "d_1_0";
    level_pack.add(district_info_file_name("rovuvura"), 6, district_info_image({a, b}));
    root.add_pack("rovuvura", level_pack.build(), 6);
    for (const char* name : {"d_0_0", "d_1_0"}) {
      pack_writer district;
      district.add("district.TXT", 3, text_resource_image(name));
      root.add_pack(name, district.build(), 7);
    }
    EXPECT_TRUE(root.write_toc());
    damage(root);
    root.make_current();
    pack_reading reading;
    EXPECT_TRUE(reading.start());
    debug_capture capture;
    make_app();
    platform::call_log_clear();
    // The packs are read on worker threads: each frame leaves them a moment.
    for (int frames = 0; frames < 1000 && !g_game->quit_requested && !g_game->world_running; ++frames) {
      tick(50);
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    result.quit = g_game->quit_requested;
    result.played = g_game->world_running;
    // The game's end ends its session, whatever stage it reached.
    app_test_stop();
    result.exit_code = start_up_exit_code();
    result.session_ended = game_test::has_call("road_graph_end_session");
    result.reports = debug_capture::text();
    resource_system_stop();
    reading.stop();
    return result;
  }
};

std::string pack_file(const data_root& root, const std::string& name) {
  return root.folder + "/packs/" + name + ".PCPACK";
}

// The pack's file cut to 40% of its bytes, or its bytes all zero.
void truncate_pack(data_root& root, const std::string& name) {
  const std::string path = pack_file(root, name);
  std::filesystem::resize_file(path, std::filesystem::file_size(path) * 2 / 5);
}
// The table of contents written again with one bit of its layout's
// descriptor of the partition flipped (word 1 the kind, 2 and 3 the slot
// sizes, 4 the slot count).
void flip_layout_bit(data_root& root, uint32_t partition, uint32_t word, uint32_t bit) {
  std::vector<size_t> blocks;
  std::vector<uint8_t> toc = root.toc.build(&blocks);
  toc.at(blocks.at(0) + 20 * partition + 4 * word + bit / 8) ^= static_cast<uint8_t>(1u << (bit % 8));
  ASSERT_TRUE(root.write_file("ruvade.toc", toc));
}
void zero_pack(data_root& root, const std::string& name) {
  const std::string path = pack_file(root, name);
  std::vector<char> zeros(std::filesystem::file_size(path), 0);
  std::ofstream(path, std::ios::binary | std::ios::trunc)
      .write(zeros.data(), static_cast<std::streamsize>(zeros.size()));
}

TEST_F(DamagedData, APackTheStartNeedsThatDoesNotLoadEndsTheGameWithAMessageAndExitCode1) {
  const char* const no_game_pack = "the boot cannot go on without the \"game\" pack, which did not load; the game ends";
  const char* const no_level_pack = "the pack of the level \"rovuvura\" did not load; the game ends";
  const char* const no_start = "district d_0_0, which the hero needs to start, did not load; the game ends";
  const char* const no_layout = "the memory layout of the level \"rovuvura\" cannot be applied; the game ends";
  const struct {
    const char* what;
    std::function<void(data_root&)> damage;
    const char* message;  // null: the game plays
    bool world_began;     // the session got as far as its districts, roads and traffic
    const char* level_in_set = "rovuvura";
  } cases[] = {
      {"intact data", [](data_root&) {}, nullptr, true},
      {"no game pack", [](data_root& r) { std::filesystem::remove(pack_file(r, "game")); }, no_game_pack, false},
      {"a zeroed game pack", [](data_root& r) { zero_pack(r, "game"); }, no_game_pack, false},
      {"a cut level pack", [](data_root& r) { truncate_pack(r, "rovuvura"); }, no_level_pack, false},
      {"no level pack", [](data_root& r) { std::filesystem::remove(pack_file(r, "rovuvura")); }, no_level_pack, false},
      {"a cut start district", [](data_root& r) { truncate_pack(r, "d_0_0"); }, no_start, true},
      {"a zeroed start district", [](data_root& r) { zero_pack(r, "d_0_0"); }, no_start, true},
      {"no start district pack", [](data_root& r) { std::filesystem::remove(pack_file(r, "d_0_0")); }, no_start,
       true},
      // One flipped bit of the layout the level plays in leaves a partition
      // that no longer fits the pack memory: the level cannot be chosen.
      {"the level partition's 1 slot read as 129", [](data_root& r) { flip_layout_bit(r, 6, 4, 7); }, no_layout,
       false},
      {"the district partition's 2 slots read as 6", [](data_root& r) { flip_layout_bit(r, 7, 4, 2); }, no_layout,
       false},
      {"the text partition's slot 1 MiB larger", [](data_root& r) { flip_layout_bit(r, 2, 2, 20); }, no_layout,
       false},
      {"a level set without the level", [](data_root&) {},
       "the level set names no level \"rovuvura\"; the game ends", false, "elsewhere"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    const outcome o = run_on(c.damage, c.level_in_set);
    if (c.message == nullptr) {
      EXPECT_TRUE(o.played) << o.reports;
      EXPECT_EQ(o.exit_code, 0);
    } else {
      EXPECT_TRUE(o.quit) << o.reports;
      EXPECT_FALSE(o.played);
      EXPECT_EQ(o.exit_code, 1);
      EXPECT_NE(o.reports.find(c.message), std::string::npos) << o.reports;
    }
    EXPECT_EQ(o.session_ended, c.world_began) << o.reports;
  }
}

}  // namespace

namespace {

// The boot through the front end into play, with the player's device a pad
// or the keyboard.
class FrontEndBoot : public GameFlow {
 protected:
  void SetUp() override {
    // The game's texts, so the screens show theirs.
    lang_writer texts;
    texts.set_game_texts();
    pack_writer language;
    language.add("globaltext_ENGLISH_WIN.LANG", 5, texts.finish());
    root.add_pack("globaltext_ENGLISH", language.build(), 2);
    slot_size = 0x40000;  // room for the table's 4,000 texts
    GameFlow::SetUp();
  }
  // A new app (it reads the user folder as it is now) with a user signed in.
  void new_app_signed_in() {
    app_test_stop();
    make_app();
    g = g_game;
    soap::profile::get()->set_user(1, false);
    soap::profile::get()->refresh();
  }
  // Runs the boot to the main menu and "new game" into play, recording the
  // trace; false when a step did not arrive.
  void boot(game_test::boot_driver& d) {
    ASSERT_TRUE(d.pump_until_state(flow_state_world_load, 400));
    for (int i = 0; i < 60 && std::string(game_test::boot_driver::visible_screen()) != "start"; ++i) d.pump();
    ASSERT_STREQ(game_test::boot_driver::visible_screen(), "start");
    d.press(ui_button_accept);
    ASSERT_STREQ(game_test::boot_driver::visible_screen(), "menu");
    EXPECT_TRUE(game_test::boot_driver::drew_scene("UIFrontEnd::DrawFrontEnd"));
    EXPECT_FALSE(game_test::boot_driver::drew_scene("UIFrontEnd::Draw (1)"));
    d.pump(15);  // past the confirm delay
    d.press(ui_button_confirm);
    // Without progress in the profile the menu asks first: "yes".
    if (game_test::boot_driver::menu_state() == UIMainMenu::state_new_game_no_progress) {
      d.press(ui_button_menu_up);
      d.pump(15);
      d.press(ui_button_confirm);
    }
    ASSERT_TRUE(d.pump_until_state(flow_state_in_game, 60));
  }
};

// The trace with the frames from the world load on counted from its first
// frame ("W+n"); the boot load's length follows the smoothed frame time, so
// its frames are left as "boot" past the first two.
std::vector<std::string> from_world_load(const std::vector<std::string>& trace) {
  int world = -1;
  for (const std::string& line : trace)
    if (world < 0 && line.find(": 8 ") != std::string::npos) world = std::stoi(line);
  std::vector<std::string> out;
  for (const std::string& line : trace) {
    const int frame = std::stoi(line);
    const std::string rest = line.substr(line.find(':'));
    out.push_back(world >= 0 && frame >= world ? "W+" + std::to_string(frame - world) + rest
                  : frame <= 2                 ? line
                                               : "boot" + rest);
  }
  return out;
}

// The front end is entered in the boot load's first frame, once the logo
// pack is in, shows the legal screen through the boot load, the start screen once the
// world load begins, and holds the world load until "new game" (the profile
// holds progress and slot 0 no save: no question); the screens are
// destroyed once, on the way into play.
TEST_F(FrontEndBoot, TheGoldenTraceFromBootToPlay) {
  soap::profile::get()->set_user(1, false);
  soap::profile::get()->refresh();
  game_test::boot_driver d;
  d.pump();
  EXPECT_FALSE(front_end_running());
  d.pump();
  EXPECT_TRUE(front_end_running());
  boot(d);
  EXPECT_EQ(from_world_load(d.trace), (std::vector<std::string>{
                                          "1: 2 none menu -2",
                                          "2: 2 legal menu -1",
                                          "2: FEManager::StartFrontEnd",
                                          "2: UIFrontEnd::CreateScreens",
                                          "boot: 3 legal menu -1",
                                          "boot: 4 legal menu -1",
                                          "boot: 5 none menu -1",
                                          "boot: 20 none menu -1",
                                          "W+0: 8 none menu -1",
                                          "W+1: 8 start menu -1",
                                          "W+2: 8 menu menu 0",
                                          "W+2: ui_sound ui_button_ok",
                                          "W+19: 9 none menu -2",
                                          "W+19: ui_sound ui_scroll_right",
                                          "W+19: FEManager::front_end_ended",
                                          "W+19: UIFrontEnd::DestroyScreens",
                                      }));
  EXPECT_FALSE(front_end_running());
  EXPECT_TRUE(g->world_running);
  // The logo's pack, which the screens were built from, goes as play begins.
  EXPECT_FALSE(g->logo_shown);
  // Play draws the in-game interface and no front-end screen.
  d.pump(2);
  EXPECT_TRUE(game_test::boot_driver::drew_scene("UIFrontEnd::Draw (1)"));
  EXPECT_FALSE(game_test::boot_driver::drew_scene("UIFrontEnd::DrawFrontEnd"));
}

// The screens are built in the first slot of partition 3 once the boot
// load has streamed the logo pack into it, so the legal screen reads the
// layout that pack holds (not the default one of a slot still empty), and
// the logo stays shown through the front end.
TEST_F(FrontEndBoot, TheScreensReadTheirLayoutsFromTheLogoPack) {
  game_test::boot_driver d;
  d.pump(2);
  ASSERT_TRUE(front_end_running());
  UIFrontEnd* ui = fe_ui_root();
  ASSERT_NE(ui, nullptr);
  ASSERT_NE(ui->legal_screen, nullptr);
  ASSERT_NE(ui->legal_screen->parameters, nullptr);
  EXPECT_EQ(ui->legal_screen->parameters->x, legal_screen_x);
  EXPECT_TRUE(g->logo_shown);
  worldly_pack_slot* first = resource_partition_first_slot(3);
  ASSERT_NE(first, nullptr);
  EXPECT_STREQ(first->name.c_str(), "quellanlogo");
}

// A frame drawn without a world running (the front end's) calls the
// front-end draw point and not the world's; play calls the world's only.
TEST_F(FrontEndBoot, FrontEndFramesCallTheirOwnDrawPoint) {
  static int front_end_frames, world_frames;
  front_end_frames = world_frames = 0;
  ASSERT_TRUE(frame_observer_add(frame_point_front_end_rendered, [](world*, float) { ++front_end_frames; }));
  ASSERT_TRUE(frame_observer_add(frame_point_world_rendered, [](world*, float) { ++world_frames; }));
  soap::profile::get()->set_user(1, false);
  soap::profile::get()->refresh();
  game_test::boot_driver d;
  boot(d);
  EXPECT_GT(front_end_frames, 0);
  EXPECT_EQ(world_frames, 0);
  const int before = front_end_frames;
  d.pump(3);
  EXPECT_EQ(front_end_frames, before);
  EXPECT_GT(world_frames, 0);
  frame_observers_clear();
}

// From play: the pause control opens the pause menu on the options page
// (the game in its pause state, 12), "save" opens the panel on its first
// slot, an empty slot saves at once and the slot's file appears; "load"
// opens the panel on the autosave row (row 0), down to that slot it asks,
// and "yes" loads it: the menu closes, the game runs again behind a held
// black screen. The options page's sounds come with each press.
TEST_F(FrontEndBoot, TheGoldenTraceOfPausingSavingAndLoading) {
  char pattern[] = "/tmp/ruvade_pause_saves_XXXXXX";
  ASSERT_NE(mkdtemp(pattern), nullptr);
  const std::string folder = pattern;
  twl_control_set_user_folder(folder);
  new_app_signed_in();
  game_test::boot_driver d;
  boot(d);
  // The world's black screen takes itself down at its time-out: the test
  // world's streaming never settles.
  for (int i = 0; i < 2000 && fe_ui_root()->loading_screen->Shows(); ++i) d.pump();
  ASSERT_FALSE(fe_ui_root()->loading_screen->Shows());
  // The test world's missions never finish starting; a load waits for a
  // game at rest between missions, as a running game's is.
  ASSERT_NE(g_mission_manager, nullptr);
  g_mission_manager->state = ms_between_missions;
  d.trace.clear();
  const int from = d.frame();

  // 5: the pause control opens the menu on its first open page (the test
  // world has no quests, so every page is open), the game in its pause
  // state; the next-screen control turns to the options page.
  d.open_pause();
  ASSERT_NE(game_test::boot_driver::book(), nullptr);
  EXPECT_TRUE(game_test::boot_driver::book()->IsOpen());
  EXPECT_TRUE(g->paused);
  d.pump(20);
  for (int i = 0; i < 3 && game_test::boot_driver::book()->current_station != 2; ++i) {
    d.press(13);
    d.pump(30);
  }
  ASSERT_EQ(game_test::boot_driver::book()->current_station, 2) << "the options page";
  // 6: "save", then the empty slot 1: saved at once, its file made; the
  // file's first word is the payload's size.
  d.press(ui_button_confirm);
  d.pump(20);
  d.press(ui_button_confirm);
  ASSERT_TRUE(d.pump_until_storage_idle(300));
  d.pump(20);
  const std::string file = folder + "/" + save_writer::slot_file_name(1);
  ASSERT_TRUE(std::filesystem::exists(file));
  const std::vector<uint8_t> bytes = save_writer::read(file);
  ASSERT_GE(bytes.size(), 4u);
  uint32_t first_word = 0;
  std::memcpy(&first_word, bytes.data(), 4);
  EXPECT_EQ(first_word, bytes.size() - 4);
  EXPECT_EQ(ui_game_links().slot_state(1), 1) << "the rescan reports the slot used";
  // 7: "load", down to slot 1, the question.
  d.press(ui_button_menu_down);
  d.pump(10);
  d.press(ui_button_confirm);
  d.pump(20);
  d.press(ui_button_menu_down);
  d.pump(10);
  d.press(ui_button_confirm);
  d.pump(20);
  // 8: "yes": the load runs; once the question has slid away the menu
  // closes and the game runs again behind a held black screen.
  d.press(ui_button_confirm);
  ASSERT_TRUE(d.pump_until_storage_idle(300));
  d.pump(30);

  std::vector<std::string> trace;
  for (const std::string& line : d.trace)
    trace.push_back("P+" + std::to_string(std::stoi(line) - from) + line.substr(line.find(':')));
  EXPECT_EQ(trace, (std::vector<std::string>{
                       "P+1: 12 none menu -2 book 0",
                       "P+1: IGO3DScrapbook::open 0",
                       "P+23: 12 none menu -2 book 1",
                       "P+55: 12 none menu -2 book 2",
                       "P+87: 12 none menu -2 book 2 save row 1 state 1",
                       "P+87: ui_sound ui_button_ok",
                       "P+109: 12 none menu -2 book 2 save row 1 state 0",
                       "P+109: ui_sound ui_button_ok",
                       "P+124: 12 none menu -2 book 2",
                       "P+132: ui_sound ui_scroll_down",
                       "P+144: 12 none menu -2 book 2 load row 0 state 1",
                       "P+144: ui_sound ui_button_ok",
                       "P+166: 12 none menu -2 book 2 load row 1 state 1",
                       "P+166: ui_sound ui_scroll_down",
                       "P+178: 12 none menu -2 book 2 load row 1 state 2",
                       "P+178: ui_sound ui_button_ok",
                       "P+200: 12 none menu -2 book 2 load row 1 state 3",
                       "P+200: ui_sound ui_button_ok",
                       "P+216: 20 none menu -2",
                       "P+216: IGO3DScrapbook::Close",
                       "P+217: 9 none menu -2",
                   }));
  EXPECT_FALSE(game_test::boot_driver::book()->IsOpen());
  EXPECT_FALSE(g->paused);
  EXPECT_TRUE(fe_ui_root()->loading_screen->Shows());
  if (g_quest_manager != nullptr) {
    EXPECT_EQ(g_quest_manager->hold_blackscreen, 1);
  }
  twl_control_reset();
  std::filesystem::remove_all(folder);
}

// The main menu's continue loads the save while the world loads, and the
// save's act is set under the world load: the act change raises its black
// screen, held, over a screen that was down. Play begins as soon as the
// act's data is in (here at once: the test data has no act pack), not at
// the screen's 45 s time-out; the world load's end takes the act's screen
// down and play begins under the world's own black screen, which the
// quests' first lift takes down once the mission manager is at rest.
TEST_F(FrontEndBoot, AContinueWhoseLoadChangesTheActReachesPlayOnceTheActIsIn) {
  char pattern[] = "/tmp/ruvade_continue_act_XXXXXX";
  ASSERT_NE(mkdtemp(pattern), nullptr);
  const std::string folder = pattern;
  twl_control_set_user_folder(folder);
  new_app_signed_in();
  {
    // A save in slot 0 (the one continue loads), written from play.
    game_test::boot_driver d;
    boot(d);
    ASSERT_NE(g_mission_manager, nullptr);
    g_mission_manager->state = ms_between_missions;
    g->storage->request_save(0);
    d.pump();
    ASSERT_TRUE(d.pump_until_storage_idle(300));
    ASSERT_TRUE(std::filesystem::exists(folder + "/" + save_writer::slot_file_name(0)));
  }
  new_app_signed_in();
  game_test::boot_driver d;
  ASSERT_TRUE(d.pump_until_state(flow_state_world_load, 400));
  for (int i = 0; i < 60 && std::string(game_test::boot_driver::visible_screen()) != "start"; ++i) d.pump();
  d.press(ui_button_accept);
  ASSERT_STREQ(game_test::boot_driver::visible_screen(), "menu");
  for (int i = 0; i < 60 && ui_game_links().slot_state(0) != 1; ++i) d.pump();
  ASSERT_EQ(ui_game_links().slot_state(0), 1) << "the menu sees the save";
  d.pump(15);
  d.press(ui_button_menu_down);
  d.pump(10);
  d.press(ui_button_confirm);
  const int asked = d.frame();
  // A minute at most for the load and the world's end: the time-out alone
  // would take 45 s (1350 frames here).
  ASSERT_TRUE(d.pump_until_state(flow_state_in_game, 120)) << "state " << game_flow_current_state(g);
  EXPECT_LT(d.frame() - asked, 120);
  EXPECT_EQ(g->storage->counts.loaded, 1u);
  ASSERT_NE(g_mission_manager, nullptr);
  EXPECT_FALSE(g_mission_manager->is_act_transitioning());
  EXPECT_EQ(g_mission_manager->act_not_yet_set, 0) << "the loaded save set the act";
  // Play begins behind the world's black screen, no longer held by the
  // act's: once the mission manager is at rest it comes down in a few
  // frames (its 0.25 s fade), far short of its time-out.
  IGO3DLoadingScreen* screen = fe_ui_root()->loading_screen;
  EXPECT_EQ(screen->hold, 0);
  g_mission_manager->state = ms_between_missions;
  int frames = 0;
  for (; frames < 60 && screen->Shows(); ++frames) d.pump();
  EXPECT_FALSE(screen->Shows()) << "still up " << frames << " frames into play";
  twl_control_reset();
  std::filesystem::remove_all(folder);
}

// From play the pause menu brings the zoom map up: the free camera taken
// over and the game paused; closing the menu gives the camera back.
TEST_F(FrontEndBoot, ThePauseMenuOpensTheZoomMap) {
  soap::profile::get()->set_user(1, false);
  soap::profile::get()->refresh();
  game_test::boot_driver d;
  d.pump();
  boot(d);
  d.pump(2);
  UIFrontEnd* root = fe_ui_root();
  ASSERT_NE(root, nullptr);
  ASSERT_NE(root->zoom_map, nullptr);
  const bool free_camera_before = is_tavik_camera_enabled(g);
  d.open_pause_menu();
  EXPECT_EQ(root->zoom_map->open, 1);
  EXPECT_TRUE(ui_zoom_map_is_open());
  EXPECT_TRUE(is_tavik_camera_enabled(g)) << "the map flies the free camera";
  EXPECT_TRUE(g->paused);
  d.pump(10);  // past the opening fade
  EXPECT_EQ(root->zoom_map->in_transition, 0);
  d.close_pause_menu();
  EXPECT_EQ(root->zoom_map->open, 0);
  EXPECT_EQ(is_tavik_camera_enabled(g), free_camera_before);
}

// The title and the entries by the player's device: the keyboard's title
// 3523 and five entries, a pad's 2489 and six with the pad option.
TEST_F(FrontEndBoot, TheTitleAndTheEntriesFollowThePlayersDevice) {
  for (bool pad : {false, true}) {
    SCOPED_TRACE(pad ? "pad" : "keyboard");
    xinput_control_set_connected(0, pad);
    game_test::boot_driver d;
    if (pad) {
      // The pad is found by the devices' upkeep of a later tick.
      app_test_stop();
      make_app();
      g = g_game;
    }
    ASSERT_TRUE(d.pump_until_state(flow_state_world_load, 400));
    d.pump(2);
    UIFrontEnd* root = fe_ui_root();
    ASSERT_NE(root, nullptr);
    ASSERT_NE(root->start_screen, nullptr);
    EXPECT_STREQ(root->start_screen->title->GetText().c_str(), pad ? "T2489" : "T3523");
    d.press(ui_button_accept);
    ASSERT_NE(game_test::boot_driver::menu(), nullptr);
    EXPECT_EQ(game_test::boot_driver::menu()->short_list, pad ? 0 : 1);
  }
  xinput_control_set_connected(0, false);
}

// A save in slot 1 whose file was last written on 3 July 2009 at 14:05
// (local time) shows on the main menu's load list with that date; the load
// entry reads 2493 and opens the list.
TEST_F(FrontEndBoot, ASeededSaveShowsItsFilesTimeOnTheLoadList) {
  char pattern[] = "/tmp/ruvade_front_end_saves_XXXXXX";
  ASSERT_NE(mkdtemp(pattern), nullptr);
  const std::string folder = pattern;
  twl_control_set_user_folder(folder);
  game_data_writer saves;
  saves.save_in(1, 40);
  ASSERT_TRUE(saves.write(folder));
  std::tm when{};
  when.tm_year = 109;
  when.tm_mon = 6;
  when.tm_mday = 3;
  when.tm_hour = 14;
  when.tm_min = 5;
  when.tm_isdst = -1;
  const std::time_t stamp = std::mktime(&when);
  const std::string file = folder + "/" + save_writer::slot_file_name(1);
  struct utimbuf times = {stamp, stamp};
  ASSERT_EQ(utime(file.c_str(), &times), 0);
  // A new app reads the new folder.
  new_app_signed_in();

  game_test::boot_driver d;
  ASSERT_TRUE(d.pump_until_state(flow_state_world_load, 400));
  d.pump(2);
  d.press(ui_button_accept);
  UIMainMenu* menu = game_test::boot_driver::menu();
  ASSERT_NE(menu, nullptr);
  for (int i = 0; i < 60 && !ui_game_links().slots_known(); ++i) d.pump();
  ASSERT_TRUE(ui_game_links().slots_known());
  d.pump(15);
  EXPECT_STREQ(menu->entries->GetItem(2)->GetText().c_str(), "T2493");
  d.press(ui_button_menu_down);
  d.press(ui_button_menu_down);
  d.press(ui_button_confirm);
  EXPECT_EQ(menu->state, UIMainMenu::state_slots);
  EXPECT_STREQ(menu->slots->GetItem(1)->GetText().c_str(), "T945 1 (7/3/2009 14:05)");
  EXPECT_STREQ(menu->slots->GetItem(0)->GetText().c_str(), "T944 ");
  twl_control_reset();
  std::filesystem::remove_all(folder);
}

// Through the stand-ins: START on the pad passes the start screen, the pad
// becomes the player's device and the main menu opens with the pad option;
// A on the pad then starts the new game.
TEST_F(FrontEndBoot, ThePadsStartAndAButtonsPassTheFrontEnd) {
  xinput_control_set_connected(0, true);
  new_app_signed_in();
  game_test::boot_driver d(false);
  ASSERT_TRUE(d.pump_until_state(flow_state_world_load, 400));
  d.pump(2);
  ASSERT_STREQ(game_test::boot_driver::visible_screen(), "start");
  auto tap = [&](WORD button) {
    XINPUT_GAMEPAD pad{};
    pad.wButtons = button;
    xinput_control_set_gamepad(0, pad);
    d.pump();
    xinput_control_set_gamepad(0, XINPUT_GAMEPAD{});
    d.pump();
  };
  tap(XINPUT_GAMEPAD_START);
  ASSERT_STREQ(game_test::boot_driver::visible_screen(), "menu");
  // The pad itself, though as the last active device it wrote its number 0.
  EXPECT_EQ(g_input_mgr->current_device, input_mgr::pad_device);
  EXPECT_EQ(soap::profile::current_controller, input_mgr::pad_device);
  // The player's controls are the pad's alone now.
  for (int slot : {1, 11, 25}) {
    const control_slot& s = g_input_mgr->control_slots[slot];
    ASSERT_EQ(s.size(), 1u) << slot;
    EXPECT_EQ(s[0].device, static_cast<uint32_t>(g_input_mgr->current_device)) << slot;
  }
  EXPECT_EQ(game_test::boot_driver::menu()->short_list, 0);
  d.pump(15);
  tap(XINPUT_GAMEPAD_A);
  EXPECT_TRUE(d.pump_until_state(flow_state_in_game, 60));
  xinput_control_set_connected(0, false);
}

}  // namespace
