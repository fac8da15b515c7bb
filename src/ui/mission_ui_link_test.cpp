#include "ui/mission_ui_link.h"

#include <gtest/gtest.h>

#include <memory>

#include "resources/handlers/resource_handler.h"
#include "ui/dialogs/message_box.h"
#include "ui/hud/gauges/agility_gauge.h"
#include "ui/radar/poi_widget.h"
#include "ui/register_ui.h"
#include "ui/root/fe_manager.h"
#include "ui/root/ui_front_end.h"
#include "ui/loading_screen.h"
#include "world/missions/collectibles.h"
#include "world/missions/cutscenes/toa_cutscene.h"
#include "world/missions/mission_hud.h"
#include "world/missions/mission_manager_hooks.h"
#include "world/missions/objectives/objective_display.h"
#include "world/peds/spawn_tables/regions/region_spawn_manager.h"
#include "ui/zoommap/igo_zoom_map.h"
#include "core/base/start_steps.h"
#include "core/strings/string_hash.h"

namespace {

// The UI registered over a front end of its own; all put back at the end.
class MissionUiLink : public ::testing::Test {
 protected:
  void SetUp() override {
    saved = g_fe_manager;
    fe = std::make_unique<FEManager>();
    ui.start(ui_start);
    fe->ui = new UIFrontEnd;
    // Made, not yet initialised: the controller dialog is put away as the
    // root's initialisation does (it would drop the black screen's requests).
    if (fe->ui->controller_dialog != nullptr) fe->ui->controller_dialog->SetVisible(false);
    g_fe_manager = fe.get();
  }
  void TearDown() override {
    g_fe_manager = saved;
    fe.reset();
    ui.stop();
    resource_handler_table_reset();
  }
  UIFrontEnd* root() const { return fe->ui; }
  const IGO3DMessageBox* box() const {
    return root()->announcements != nullptr ? root()->announcements->box : nullptr;
  }

  FEManager* saved = nullptr;
  std::unique_ptr<FEManager> fe;
  start_runner ui;
};

// The mission manager's black screen comes at once and goes at once; it
// holds the hero while it is black like any cover.
TEST_F(MissionUiLink, TheMissionsBlackScreenIsTheLoadingScreen) {
  IGO3DLoadingScreen* screen = root()->loading_screen;
  ASSERT_NE(screen, nullptr);
  mission_ui().black_screen_on(0.0f, 0, 45.0f);
  EXPECT_TRUE(screen->Shows());
  EXPECT_EQ(screen->manual, 0) << "it may take itself down once loading settles";
  EXPECT_FLOAT_EQ(screen->time_out, 45.0f);
  mission_ui().black_screen_off(0.0f);
  EXPECT_FALSE(screen->Shows());
  // A held one (an act change's) stays outside a mission.
  mission_ui().black_screen_on(0.0f, 1, 45.0f);
  mission_ui().black_screen_off(0.0f);
  EXPECT_TRUE(screen->Shows());
}

// Objective lines join the announcement box under their kind, and a
// refresh takes back that kind only; a collectible's notice joins it too.
TEST_F(MissionUiLink, ObjectiveLinesAndCollectibleNoticesReachTheAnnouncementBox) {
  ASSERT_NE(box(), nullptr);
  const objective_display_line line{"reach the roof", 10.0f, objective_line_kind, 7, 0.0f, 4.0f, color32(255, 0, 0, 255)};
  mission_ui().add_line(&line);
  mission_ui().message_box_add("an orb", 3.0f, 5, 0, 0.0f, 0.0f, 0xFF00FF00u);
  ASSERT_EQ(box()->Messages().size(), 2u);
  bool found_objective = false;
  for (const IGO3DMessageBox::message& m : box()->Messages())
    if (m.id == objective_line_kind) {
      found_objective = true;
      EXPECT_STREQ(m.text.c_str(), "reach the roof");
      EXPECT_EQ(m.sub_id, 7u);
      EXPECT_EQ(m.colour, 0xFFFF0000u);
    }
  EXPECT_TRUE(found_objective);
  mission_ui().remove_lines_of_kind(objective_line_kind);
  int objectives = 0, notices = 0;
  for (const IGO3DMessageBox::message& m : box()->Messages()) {
    objectives += m.id == objective_line_kind ? 1 : 0;
    notices += m.id == 5u ? 1 : 0;
  }
  EXPECT_EQ(objectives, 0);
  EXPECT_EQ(notices, 1) << "the collectible's notice stays";
}

// A TOA prompt is the gauge's glyph; the no-prompt state is its crossed
// look; a success lights the hotspot and the gauge takes the next prompt
// once the glow has run; hiding forgets the prompt.
TEST_F(MissionUiLink, ToaPromptsShowOnTheAgilityGauge) {
  IGO3DAgilityTest* gauge = root()->agility_test;
  ASSERT_NE(gauge, nullptr);
  const mission_ui_services& ui = mission_ui();
  ASSERT_TRUE(ui.has_prompt_widget());
  EXPECT_FALSE(ui.widget_showing());
  ui.widget_show_prompt(3);
  ui.widget_set_time_per_prompt(0.5f);
  ui.widget_set_prompt_to_end(true);
  EXPECT_TRUE(ui.widget_showing());
  EXPECT_TRUE(ui.widget_shows_prompt());
  EXPECT_FLOAT_EQ(gauge->period, 0.5f);
  EXPECT_EQ(gauge->looping, 1);
  ui.widget_no_prompt_state();
  EXPECT_TRUE(ui.widget_in_no_prompt_state());
  EXPECT_FALSE(ui.widget_shows_prompt());
  EXPECT_EQ(gauge->crossed, 1);
  ui.widget_show_prompt(4);
  EXPECT_FALSE(ui.widget_in_no_prompt_state());
  ASSERT_TRUE(ui.widget_ready());
  ui.widget_success();
  if (gauge->hotspot != nullptr) {
    EXPECT_FALSE(ui.widget_ready()) << "the success glow runs";
    for (int i = 0; i < 10; ++i) gauge->Update(0.05f);
    EXPECT_TRUE(ui.widget_ready());
  }
  ui.widget_hide();
  EXPECT_FALSE(ui.widget_showing());
  EXPECT_FALSE(ui.widget_shows_prompt());
}

// The destination marker is made once, placed from the projection onto the
// virtual screen with the distance as its text, and shown only while it is
// both selected and visible from the camera.
TEST_F(MissionUiLink, TheDestinationMarkerIsPlacedOnTheVirtualScreen) {
  EXPECT_EQ(mission_ui_destination_marker(), nullptr);
  mission_ui().marker_create();
  IGO3DPoiSimpleWidget* marker = mission_ui_destination_marker();
  ASSERT_NE(marker, nullptr);
  mission_ui().marker_create();
  EXPECT_EQ(mission_ui_destination_marker(), marker) << "one marker";
  mission_ui().marker_place(0.0f, 0.0f, 12.0f, "12", true, false, true);
  EXPECT_TRUE(marker->IsVisible());
  EXPECT_EQ(marker->left_arrow_on, 0);
  EXPECT_EQ(marker->right_arrow_on, 0);
  mission_ui().marker_place(0.5f, 0.5f, 12.0f, "12", false, true, false);
  EXPECT_FALSE(marker->IsVisible()) << "hidden from the camera";
  EXPECT_EQ(marker->left_arrow_on, 1) << "behind the camera, on the side it lies";
  mission_ui().marker_set_shown(false);
  EXPECT_FALSE(marker->IsVisible());
}

}  // namespace

namespace {

// The spawn data asks the interface's neighbourhood table for a region's
// district and the district's name: no region names a district (the table
// is never filled), and the names are the map's district labels.
TEST_F(MissionUiLink, TheSpawnDataReadsDistrictsFromTheNeighbourhoodTable) {
  const mission_ui_services& spawn = mission_ui();
  for (const char* name : {"MIDTOWN", ""}) EXPECT_EQ(spawn.district_of_region(compute_string_hash(name)), 42) << name;
  ASSERT_NE(spawn.district_display_name(21), nullptr);
  EXPECT_STREQ(spawn.district_display_name(21), zoom_map_districts[21].label);
  EXPECT_STREQ(spawn.district_display_name(42), "") << "no district, no name";
}

}  // namespace
