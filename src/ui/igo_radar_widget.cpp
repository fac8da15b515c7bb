/*
 * Draws the radar from state written into the global g_radar_city_view just before the render
 * call.
 */
#include "ui/igo_radar_widget.h"

#include "render/ngl/frame/ngl_scene.h"
#include "render/city/radar/radar_city_view.h"

#include "core/base/stub_log.h"

IGO3DRadarWidget* IGO3DRadarWidget::root_member = nullptr;

IGO3DRadarWidget& IGO3DRadarWidget::instance() {
  if (root_member != nullptr) return *root_member;
  static IGO3DRadarWidget widget;
  return widget;
}

IGO3DRadarWidget::~IGO3DRadarWidget() {
  // Another radar being destroyed must not clear the root's pointer.
  if (root_member == this) root_member = nullptr;
}

void IGO3DRadarWidget::Update(float dt) { frame_trace("IGO3DRadarWidget::Update", dt); }

void IGO3DRadarWidget::draw() {
  radar_city_view_state& view = g_radar_city_view;
  view.has_focus = focus_set;
  if (focus_set) view.focus = focus;
  view.background = background;
  view.mask = mask;
  // With no scene opened there is nothing to end, so begin and end stay paired.
  if (nglListBeginScene(0) == nullptr) return;
  radar_city_view_render(zoom, north_up, setup_only);
  nglListEndScene();
}
