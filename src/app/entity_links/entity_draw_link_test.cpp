#include "app/entity_links/entity_draw_link.h"

#include <gtest/gtest.h>

#include "render/entity_draw/draw_common.h"
#include "ui/front_end.h"

namespace {

// The renderer asks the user interface whether the zoom map covers the
// world: it does while the map is active or open, and not without a map.
TEST(EntityDrawLink, TheZoomMapShowsWhileItIsActiveOrOpen) {
  ui_zoom_map* const saved = g_ui_zoom_map;
  install_entity_draw_game_services();
  ui_zoom_map map{};
  const struct {
    ui_zoom_map* member;
    bool active, open, showing;
  } rows[] = {{nullptr, false, false, false}, {&map, false, false, false}, {&map, true, false, true},
              {&map, false, true, true}, {&map, true, true, true}};
  for (const auto& r : rows) {
    map.active = r.active;
    map.open = r.open;
    g_ui_zoom_map = r.member;
    EXPECT_EQ(zoom_map_showing(), r.showing) << r.active << " " << r.open;
  }
  g_ui_zoom_map = saved;
  remove_entity_draw_game_services();
  EXPECT_FALSE(zoom_map_showing());
}

}  // namespace
