#include "ui/igo_radar_widget.h"

#include "render/ngl/frame/ngl_scene.h"
#include "render/city/radar/radar_city_view.h"

IGO3DRadarWidget& IGO3DRadarWidget::instance() {
  static IGO3DRadarWidget widget;
  return widget;
}

void IGO3DRadarWidget::draw() {
  radar_city_view_state& view = g_radar_city_view;
  view.has_focus = focus_set;
  if (focus_set) view.focus = focus;
  view.background = background;
  view.mask = mask;
  if (nglListBeginScene(0) == nullptr) return;
  radar_city_view_render(zoom, north_up, setup_only);
  nglListEndScene();
}
