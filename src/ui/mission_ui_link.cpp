#include "ui/mission_ui_link.h"

#include <new>

#include "core/services/online.h"
#include "core/strings/mstring.h"
#include "render/ngl/textures/ngl_quad.h"
#include "ui/dialogs/message_box.h"
#include "ui/hud/prompts/face_buttons.h"
#include "ui/hud/meters/enemy_health.h"
#include "ui/hud/prompts/objective_text.h"
#include "ui/radar/poi_widget.h"
#include "ui/register_ui.h"
#include "ui/root/cross_spawn_ui_link.h"
#include "ui/root/fe_manager.h"
#include "ui/root/ui_front_end.h"
#include "ui/loading_screen.h"
#include "ui/pause/pages/skills_page.h"
#include "ui/scrapbook/igo_scrapbook.h"
#include "ui/toa_prompt_link.h"
#include "ui/trackers/fog_marker.h"
#include "ui/zoommap/igo_zoom_map.h"
#include "world/missions/collectibles.h"
#include "world/missions/mission_hud.h"
#include "world/missions/mission_manager.h"
#include "world/missions/mission_manager_hooks.h"
#include "world/missions/objectives/objective_display.h"
#include "world/peds/spawn_tables/regions/region_spawn_manager.h"

namespace {

// The marker's point-of-interest style: the destination marker.
constexpr int32_t destination_marker_style = 6;

IGO3DPoiSimpleWidget* g_marker = nullptr;

IGO3DLoadingScreen* black_screen() {
  UIFrontEnd* root = fe_ui_root();
  return root != nullptr ? root->loading_screen : nullptr;
}

IGO3DZoomMap* zoom_map() {
  UIFrontEnd* root = fe_ui_root();
  return root != nullptr ? root->zoom_map : nullptr;
}

IGO3DMessageBoxWidget* announcements() {
  UIFrontEnd* root = fe_ui_root();
  return root != nullptr ? root->announcements : nullptr;
}

// The mission manager's black screen comes and goes by itself (not manual),
// with the hero held while it is black.
void black_screen_on(float fade, int32_t hold, float time_out) {
  if (IGO3DLoadingScreen* b = black_screen()) b->BlackscreenOn(fade, false, static_cast<int8_t>(hold), false, false, time_out);
}

void black_screen_off(float fade) {
  if (IGO3DLoadingScreen* b = black_screen()) b->BlackscreenOff(fade, false);
}

// The pause menu opened on a page, the skills page's sub-page and, on the
// allies sub-page, one ally.
void open_scrapbook(int32_t page, int32_t view, int32_t entry) {
  UIFrontEnd* root = fe_ui_root();
  IGO3DScrapbook* book = root != nullptr ? root->scrapbook : nullptr;
  if (book == nullptr) return;
  if (!book->IsOpen()) book->Open(0);
  book->SelectTabPage(page, 0, 1);
  if (page != 1) return;
  book->SelectSkillsSubPage(view);
  if (view == IGO3DScrapbook_Skills::sub_allies) book->ShowAlly(entry);
}

// What a mission put on the HUD goes with it: the objective and hint
// lines, the enemy bars, the letterbox and the mission's own meter.
void clear_mission_widgets() {
  UIFrontEnd* root = fe_ui_root();
  if (root == nullptr) return;
  if (root->mission_text != nullptr) root->mission_text->Clear(false);
  if (root->hint_text != nullptr) root->hint_text->Clear(false);
  if (root->enemy_health != nullptr) {
    if (root->enemy_health->enemy != nullptr) root->enemy_health->enemy->ParkOffScreen();
    if (root->enemy_health->grunt != nullptr) root->enemy_health->grunt->ParkOffScreen();
  }
  root->SetLetterbox(0.0f, 0.0f);
  root->ShowMissionMeter(false);
}

int32_t zoom_map_selected_id() {
  IGO3DZoomMap* map = zoom_map();
  return map != nullptr ? map->GetFeaturedPoi() : -1;
}

void zoom_map_remove_icon(int32_t poi) {
  if (IGO3DZoomMap* map = zoom_map()) map->RemovePoi(poi);
}

void zoom_map_clear_selection() {
  if (IGO3DZoomMap* map = zoom_map()) map->UnfeaturePoi();
}

void marker_create() {
  if (g_marker != nullptr) return;
  g_marker = new (std::nothrow) IGO3DPoiSimpleWidget(destination_marker_style);
  if (g_marker != nullptr) g_marker->Init();
}

void marker_set_shown(bool shown) {
  if (g_marker != nullptr) g_marker->SetVisible(shown);
}

// The projection's -1..1 onto the virtual screen (y down); the distance
// as the icon's text; a point behind the camera sits at the side it lies
// on with that side's arrow.
void marker_place(float sx, float sy, float, const char* distance_text, bool visible, bool behind, bool in_front) {
  if (g_marker == nullptr) return;
  const float w = static_cast<float>(virtual_screen_width());
  const float h = static_cast<float>(virtual_screen_height());
  g_marker->SetPosition2D((sx * 0.5f + 0.5f) * w, (0.5f - sy * 0.5f) * h);
  g_marker->SetTimerText(mString(distance_text != nullptr ? distance_text : ""));
  g_marker->left_arrow_on = !in_front && behind ? 1 : 0;
  g_marker->right_arrow_on = !in_front && !behind ? 1 : 0;
  g_marker->SetVisible(visible);
}

void marker_draw() {
  if (g_marker != nullptr) g_marker->Draw();
}

uint32_t argb(color32 c) {
  return static_cast<uint32_t>(c.a) << 24 | static_cast<uint32_t>(c.r) << 16 | static_cast<uint32_t>(c.g) << 8 | c.b;
}

// The objective lines share one kind, so a refresh takes back exactly its
// own. TODO(ui): where a line's indent and text size go in the box is not
// known (the box's add takes one priority where the lines carry both); the
// lines show at the box's own.
void remove_lines_of_kind(uint32_t kind) {
  if (IGO3DMessageBoxWidget* box = announcements()) box->RemoveMessagesWithId(kind);
}

void add_line(const objective_display_line* line) {
  IGO3DMessageBoxWidget* box = announcements();
  if (box == nullptr || line == nullptr) return;
  box->AddMessage(mString(line->text != nullptr ? line->text : ""), line->number, line->kind, line->sequence, 0.0f,
                  argb(line->colour));
}

void collectible_message(const char* text, float display_time, int32_t tag, int32_t line, float, float,
                         uint32_t colour) {
  if (IGO3DMessageBoxWidget* box = announcements())
    box->AddMessage(mString(text != nullptr ? text : ""), display_time, static_cast<uint32_t>(tag),
                    static_cast<uint32_t>(line), 0.0f, colour);
}

// The map's collectible points are the spawn items it marks: made again
// from the items left, while the map is on.
void zoom_map_refresh_collectibles() {
  IGO3DZoomMap* map = zoom_map();
  if (map == nullptr || map->open == 0) return;
  for (int32_t slot : map->spawn_item_markers) map->RemovePoi(slot);
  map->spawn_item_markers.clear();
  map->AddSpawnItemMarkers();
}

// The online presence, as the main menu reports it too: a key's value, then
// the values published in a mode.
void presence_set(int32_t key, int32_t value) {
  soap::online::get()->set_value(static_cast<uint32_t>(key), static_cast<uint32_t>(value));
}

void presence_mode(int32_t mode) { soap::online::get()->commit(static_cast<uint32_t>(mode)); }

}  // namespace

IGO3DPoiSimpleWidget* mission_ui_destination_marker() { return g_marker; }

void mission_ui_link_install() {
  mission_ui_services m = mission_ui();
  m.black_screen_on = black_screen_on;
  m.black_screen_off = black_screen_off;
  m.open_scrapbook = open_scrapbook;
  m.clear_mission_widgets = clear_mission_widgets;
  m.zoom_map_selected_id = zoom_map_selected_id;
  m.zoom_map_remove_icon = zoom_map_remove_icon;
  m.zoom_map_clear_selection = zoom_map_clear_selection;
  m.marker_create = marker_create;
  m.marker_set_shown = marker_set_shown;
  m.marker_place = marker_place;
  m.marker_draw = marker_draw;
  m.presence_set = presence_set;
  m.presence_mode = presence_mode;
  mission_dialog_answers(m);
  m.remove_all_face_buttons = face_buttons_remove_all;
  fog_marker_answers(m);
  cross_spawn_ui_answers(m);
  m.remove_lines_of_kind = remove_lines_of_kind;
  m.add_line = add_line;
  m.message_box_add = collectible_message;
  m.zoom_map_refresh_collectibles = zoom_map_refresh_collectibles;
  // The spawn data finds a region's district, and the district's name, in
  // the interface's neighbourhood table; the spectacle points stay the AI's.
  m.district_of_region = neighbourhood_index_of;
  m.district_display_name = neighbourhood_name;
  toa_prompt_answers(m);
  mission_ui.install(m);
}

void mission_ui_link_reset() {
  mission_ui.reset();
  cross_spawn_ui_forget();
  toa_prompt_forget();
  delete g_marker;
  g_marker = nullptr;
}

void mission_ui_report_presence() {
  soap::online* online = soap::online::get();
  if (g_mission_manager != nullptr && g_mission_manager->is_in_mission()) {
    const int32_t presence = mission_presence_id(1, g_mission_manager->get_running_script_index());
    if (presence != -1) {
      online->set_value(2, static_cast<uint32_t>(g_mission_manager->get_current_act()));
      online->set_value(5, static_cast<uint32_t>(presence));
      online->commit(2);
      return;
    }
    online->set_value(1, 3);
  } else {
    online->set_value(1, 4);
  }
  online->commit(0);
}
