#include "ui/front_end.h"

#include <new>
#include <string>

#include "core/debug/debug.h"

#include "core/base/stub_log.h"
#include "render/ngl/frame/ngl_record.h"
#include "ui/radar/igo_radar_widget.h"
#include "ui/root/fe_manager.h"
#include "ui/root/ui_front_end.h"
#include "ui/root/ui_game_links.h"
#include "ui/root/ui_members.h"
#include "ui/loading_screen.h"
#include "ui/zoommap/igo_zoom_map.h"
#include "world/missions/mission_manager.h"

float fe_manager_countdown = 0.0f;

void front_end_frame(float dt, uint32_t load_phase) {
  if (frame_trace_on()) stub_call("front_end_frame", stub_arg(dt) + " " + std::to_string(load_phase));
  if (g_fe_manager == nullptr) return;
  if (g_fe_manager->front_end_active) {
    g_fe_manager->UpdateFrontEnd(dt, load_phase);
    return;
  }
  // Outside the front end these frames run the interface's own update (the
  // loading screen of a world load).
  g_fe_manager->Update(dt);
  if (g_fe_manager->ui != nullptr) g_fe_manager->ui->Update(dt);
}
void ui_front_end_update(float dt) {
  frame_trace("ui_front_end_update", dt);
  if (UIFrontEnd* root = fe_ui_root()) root->Update(dt);
}
void fe_manager_frame(float dt) {
  frame_trace("fe_manager_frame", dt);
  if (g_fe_manager != nullptr) g_fe_manager->Update(dt);
}
void fe_manager_start() {
  stub_call("fe_manager_start");
  if (g_fe_manager == nullptr) g_fe_manager = new (std::nothrow) FEManager;
  if (g_fe_manager == nullptr) {
    debug_printf("FEManager: could not allocate the front-end manager\n");
    return;
  }
  g_fe_manager->LoadFonts();
}
void fe_manager_create_front_end() {
  stub_call("fe_manager_create_front_end");
  if (g_fe_manager != nullptr) g_fe_manager->CreateFrontEnd();
}
void fe_manager_start_front_end() {
  if (g_fe_manager != nullptr) g_fe_manager->StartFrontEnd();
}
void fe_manager_destroy_screens() {
  UIFrontEnd* root = fe_ui_root();
  if (root != nullptr && (root->start_screen != nullptr || root->legal_screen != nullptr || root->main_menu != nullptr))
    root->DestroyScreens();
}
void fe_manager_shutdown() {
  stub_call("fe_manager_shutdown");
  delete g_fe_manager;
  g_fe_manager = nullptr;
}

void loading_screen_blackscreen_on(float a, bool b, int8_t c, bool d, bool e, float f) {
  stub_call("loading_screen_blackscreen_on", std::to_string(b ? 1 : 0));
  if (UIFrontEnd* root = fe_ui_root()) root->loading_screen->BlackscreenOn(a, b, c, d, e, f);
}
// The world load holds play back behind the screen only while what the
// screen covers is still coming in: an act change (a loaded save's act)
// loads its pack and sound banks under it. Nothing else raised during the
// world load can come down before play (its own settle test waits for a
// mission manager that has started, which play begins), so waiting on the
// screen alone would hold play until its time-out. The time-out still ends
// the wait for an act whose data never comes.
bool loading_screen_wants_to_show() {
  UIFrontEnd* root = fe_ui_root();
  if (root == nullptr || !root->loading_screen->Shows()) return false;
  return g_mission_manager != nullptr && g_mission_manager->is_act_transitioning();
}
// The load is over: a cover still up over it fades out over a second
// (forced: nothing is left for it to wait for), and the hint shown over the
// load is done with, so the black screen play begins under picks its own for
// the act then current.
void loading_screen_loading_finished() {
  stub_call("loading_screen_loading_finished");
  UIFrontEnd* root = fe_ui_root();
  IGO3DLoadingScreen* screen = root != nullptr ? root->loading_screen : nullptr;
  if (screen == nullptr) return;
  if (screen->Shows() && (screen->fade_time <= 0.0f || screen->fading_in != 0)) screen->BlackscreenOff(1.0f, true);
  screen->hint_picked = 0;
}

void fe_manager_draw_igo() {
  if (g_fe_manager != nullptr && g_fe_manager->ui != nullptr) {
    g_fe_manager->DrawIGO();
    return;
  }
  // Without a UI root only the background effects and the radar of its own
  // draw.
  ui_render_background_effects();
  ngl_record_call("FEManager::DrawIGO");
  if (ui_game_links().world_running()) IGO3DRadarWidget::instance().draw();
}

void ui_set_letterbox(float time, float amount) {
  if (UIFrontEnd* root = fe_ui_root()) root->SetLetterbox(time, amount);
}

IGO3DZoomMap* g_ui_zoom_map = nullptr;
uint8_t g_ui_quellsense_flag = 0;
uint8_t g_ui_sense_effect_bytes[2] = {0, 0};

bool ui_zoom_map_is_open() { return g_ui_zoom_map != nullptr && g_ui_zoom_map->IsShowing(); }
bool ui_zoom_map_brought_up() { return g_ui_zoom_map != nullptr && g_ui_zoom_map->brought_up != 0; }
