// The cross-neighbourhood encounters' questions answered by the UI root's
// own members: radar fog markers, zoom-map points, the black screen and the
// 3-D dialog.

#include "ui/root/cross_spawn_ui_link.h"

#include <gtest/gtest.h>

#include "ui/mission_ui_link.h"

#include <algorithm>

#include "entity/handles/entity_handle.h"
#include "ui/dialogs/dialog_test_support.h"
#include "ui/dialogs/dialog_widget.h"
#include "ui/radar/igo_radar_widget.h"
#include "ui/root/ui_root_test_support.h"
#include "ui/loading_screen.h"
#include "ui/zoommap/igo_zoom_map.h"
#include "world/peds/cross_spawn_ui.h"

namespace {

// The fixture installs the whole mission UI table, so the tests call through mission_ui() as the
// encounters do. A root made inside a test is a local and is destroyed before TearDown, while the
// table and the entity handles still exist.
class CrossSpawnUiLink : public ::testing::Test {
 protected:
  void SetUp() override {
    entity_handle_table_init();
    mission_ui_link_install();
  }
  void TearDown() override {
    mission_ui_link_reset();
    entity_handle_table_free();
  }
};

// No root is made here, so each call takes its fallback path; the open has nothing to act on and
// must simply return.
TEST_F(CrossSpawnUiLink, WithoutAUiRootNothingIsMadeAndTheDialogAnswersTheFirstOption) {
  const mission_ui_services& ui = mission_ui();
  EXPECT_EQ(ui.add_fog_marker(vector3d(1.0f, 0.0f, 2.0f), 5.0f), nullptr);
  EXPECT_EQ(ui.add_cross_map_point(vector3d(1.0f, 0.0f, 2.0f), cross_map_point_kind, false), no_map_slot);
  EXPECT_FALSE(ui.is_black_screen());
  ui.dialog_open(1);
  EXPECT_EQ(ui.dialog_selection(), 1);
}

TEST_F(CrossSpawnUiLink, MarkersAndMapPointsGoOnTheRootsRadarAndZoomMap) {
  ui_root_test::root_scope root;
  const mission_ui_services& ui = mission_ui();
  ASSERT_NE(root.ui->radar, nullptr);
  finger_of_god* marker = ui.add_fog_marker(vector3d(3.0f, 0.0f, 4.0f), 12.0f);
  ASSERT_NE(marker, nullptr);
  // A reference to the radar's own list: a copy would still hold the marker after the removal
  // below.
  auto& markers = root.ui->radar->fog_markers;
  EXPECT_NE(std::find(markers.begin(), markers.end(), marker), markers.end());
  ui.remove_fog_marker(marker);
  EXPECT_EQ(std::find(markers.begin(), markers.end(), marker), markers.end());
  ASSERT_NE(root.ui->zoom_map, nullptr);
  const uint32_t slot = ui.add_cross_map_point(vector3d(3.0f, 0.0f, 4.0f), cross_map_point_kind, false);
  // The slot must be checked first, since the calls below convert it back to a signed index for
  // the map.
  ASSERT_NE(slot, no_map_slot);
  EXPECT_TRUE(root.ui->zoom_map->IsPoiUsed(static_cast<int32_t>(slot)));
  ui.set_map_point_state(slot, 2);
  EXPECT_EQ(root.ui->zoom_map->Poi(static_cast<int32_t>(slot))->safe_zone_state, 2);
  ui.remove_map_point(slot);
  EXPECT_FALSE(root.ui->zoom_map->IsPoiUsed(static_cast<int32_t>(slot)));
  // Compared with the loading screen's own state, so the test does not depend on whether a fresh
  // root shows it.
  EXPECT_EQ(ui.is_black_screen(), root.ui->loading_screen->Shows());
}

// Runs the full order of a question, from reset to selection. The game scope is declared before
// the root and so outlives it.
TEST_F(CrossSpawnUiLink, TheQuestionOpensTheRootsDialogInTextModeWithBothOptions) {
  dialog_game_scope game;
  ui_root_test::root_scope root;
  const mission_ui_services& ui = mission_ui();
  ui.dialog_reset();
  ui.dialog_set_option_label(2, 410);
  ui.dialog_show_option(2, true);
  ui.dialog_set_option_label(1, 234);
  ui.dialog_show_option(1, true);
  ui.dialog_set_message(3330, "");
  ui.dialog_set_mode(2);
  ui.dialog_open(1);
  IGO3DDialogWidget* d = root.ui->objectives_dialog;
  EXPECT_TRUE(d->IsOpen());
  // The open was given 1, so 2 can only come from the mode asked before it.
  EXPECT_EQ(d->mode, 2);
  EXPECT_EQ(d->option1_shown, 1);
  EXPECT_EQ(d->option2_shown, 1);
  // Checked against the dialog's own answer, which keeps the test independent of the option
  // selected at opening.
  EXPECT_EQ(ui.dialog_selection(), d->GetSelection());
}

}  // namespace
