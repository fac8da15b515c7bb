#include "app/entity_links/entity_draw_link.h"

#include <gtest/gtest.h>

#include "render/entity_draw/draw_common.h"
#include "ui/front_end.h"
#include "ui/zoommap/igo_zoom_map.h"

namespace {

// The renderer asks the user interface whether the zoom map covers the
// world: it does while the map is open or in its transition, and not
// without a map.
TEST(EntityDrawLink, TheZoomMapShowsWhileItIsOpenOrInTransition) {
  IGO3DZoomMap* const saved = g_ui_zoom_map;
  install_entity_draw_game_services();
  IGO3DZoomMap map;
  const struct {
    IGO3DZoomMap* member;
    bool open, in_transition, showing;
  } rows[] = {{nullptr, false, false, false}, {&map, false, false, false}, {&map, true, false, true},
              {&map, false, true, true}, {&map, true, true, true}};
  for (const auto& r : rows) {
    map.open = r.open;
    map.in_transition = r.in_transition;
    g_ui_zoom_map = r.member;
    EXPECT_EQ(zoom_map_showing(), r.showing) << r.open << " " << r.in_transition;
  }
  g_ui_zoom_map = saved;
  remove_entity_draw_game_services();
  EXPECT_FALSE(zoom_map_showing());
}

}  // namespace
