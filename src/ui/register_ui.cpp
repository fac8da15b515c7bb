#include "ui/register_ui.h"
#include "core/base/start_steps.h"
#include "resources/handlers/resource_handler_step.h"

#include <new>

#include "entity/scene_entity_container.h"
#include "resources/packs/streaming/pack_streaming.h"
#include "ui/dialogs/conversation_records.h"
#include "ui/hud/hero_hud_link.h"
#include "ui/hud/meters/health_ring.h"
#include "ui/front_end_input.h"
#include "ui/scrapbook/igo_scrapbook.h"
#include "ui/hud/ui_character_info_table.h"
#include "ui/igo_interface_list.h"
#include "ui/interfaces_ui_link.h"
#include "ui/mission_ui_link.h"
#include "ui/movies/movie_manager.h"
#include "ui/radar/poi_placement.h"
#include "ui/root/fe_manager.h"
#include "ui/root/ui_front_end.h"
#include "ui/dialogs/conversation_menu.h"
#include "ui/dialogs/dialog_widget.h"
#include "ui/root/ui_members.h"
#include "ui/trackers/entity_tracker_links.h"
#include "ui/widgets/missing_layouts.h"
#include "ui/widgets/widget_records.h"
#include "world/missions/mission_manager_hooks.h"
#include "world/missions/quests/quest_manager.h"

namespace {

// A destroyed entity leaves the root's per-entity tables.
void forget_entity(uint32_t handle) {
  if (UIFrontEnd* root = fe_ui_root()) root->RemoveTargetIcon(handle);
}

IGO3DPauselessDialogWidget* root_dialog() {
  UIFrontEnd* root = fe_ui_root();
  return root != nullptr ? root->objectives_dialog : nullptr;
}

// The mission manager's failure dialog: a question in mode 2.
void open_failure_dialog(uint32_t title, const char* body, uint32_t option1_text, uint32_t option2_text,
                         bool option1_visible) {
  IGO3DPauselessDialogWidget* d = root_dialog();
  if (d == nullptr) return;
  d->Clear();
  d->SetTitleById(static_cast<int32_t>(title));
  d->SetSubtitle(body);
  d->SetOptionLabel1(static_cast<int32_t>(option1_text));
  d->SetOptionLabel2(static_cast<int32_t>(option2_text));
  d->ShowOption1(option1_visible);
  d->ShowOption2(true);
  d->Open(2);
}

// The mission success screen: the mission's objective lines with their
// share of the rewards, typed one by one, and its options by the result
// kind; opened in mode 1 so its lines scroll.
void open_success_dialog(int32_t kind, int32_t) {
  IGO3DPauselessDialogWidget* d = root_dialog();
  if (d == nullptr) return;
  d->Clear();
  d->SetTitleById(3436);
  d->SetSubtitle("");
  d->FillMissionSuccessLines();
  d->list_mode = 0;
  struct options {
    bool first;
    int32_t first_label, second_label;
    bool second;
  };
  const options o = kind == 0   ? options{true, 410, 689, true}
                    : kind == 1 ? options{false, -1, 689, true}
                    : kind == 2 ? options{false, -1, 3043, true}
                    : kind == 3 ? options{false, -1, 410, true}
                                : options{false, -1, -1, false};
  if (o.first) d->SetOptionLabel1(o.first_label);
  d->ShowOption1(o.first);
  if (o.second) d->SetOptionLabel2(o.second_label);
  d->ShowOption2(o.second);
  d->Open(1);
}

void close_conversation_menu() {
  UIFrontEnd* root = fe_ui_root();
  if (root != nullptr && root->conversation_menu->IsActive()) root->conversation_menu->EndConversationNow();
}

// Without a root there is nothing on screen but black.
bool front_end_black() {
  UIFrontEnd* root = fe_ui_root();
  return root == nullptr || root->loading_screen->Shows();
}

void create_interface_list() { g_igo_interface_list = new (std::nothrow) igo_interface_list(); }
void delete_interface_list() {
  delete g_igo_interface_list;
  g_igo_interface_list = nullptr;
}
void create_movie_manager() { g_movie_manager = new (std::nothrow) movie_manager(); }
void delete_movie_manager() {
  delete g_movie_manager;
  g_movie_manager = nullptr;
}
// Empty until the session loads the level's character list into it.
void create_character_info_table() {
  if (g_ui_character_info_table == nullptr) g_ui_character_info_table = new (std::nothrow) ui_character_info_table;
}
void delete_character_info_table() {
  delete g_ui_character_info_table;
  g_ui_character_info_table = nullptr;
}
// The conversation menu in play, the front end's screens or the pause menu
// open.
bool quest_menu_busy() {
  if (front_end_running() || ui_scrapbook_open()) return true;
  UIFrontEnd* root = fe_ui_root();
  return root != nullptr && root->conversation_menu->IsActive();
}
void refresh_quest_page() {
  if (UIFrontEnd* root = fe_ui_root()) root->scrapbook->RefreshMissionLog();
}

// The interface's start-up in order; shut-down stops the steps backwards.
const start_step ui_steps[] = {
    // Last to stop: by then every widget the run made has asked for its layout.
    stop_only<report_missing_layouts>("missing layout report"),
    handler_step<register_widget_record_handlers>("widget record handlers"),
    handler_step<install_character_info_list_handler>("character info list handler"),
    // The conversation record is the ui's; the quest side reads it in place.
    handler_step<install_conversation_record_handler>("conversation record handler"),
    step<interfaces_ui_install, interfaces_ui_reset>("interfaces ui"),
    step<create_interface_list, delete_interface_list>("interface list"),
    step<create_movie_manager, delete_movie_manager>("movie manager"),
    step<create_character_info_table, delete_character_info_table>("character info table"),
    // The rings' answer is part of the interfaces ui step; this drops the rings made in play.
    stop_only<health_ring_clear>("health rings"),
    step<mission_ui_link_install, mission_ui_link_reset>("mission ui"),
    step<install_hero_hud_services, remove_hero_hud_services>("hero hud"),
};

}  // namespace

void front_end_pack_streaming_answers(pack_streaming_services& streaming) {
  streaming.front_end_black = front_end_black;
}
void ui_entity_answers(scene_entity_world_services& world) { world.forget_entity = forget_entity; }

void mission_dialog_answers(mission_ui_services& missions) {
  missions.open_failure_dialog = open_failure_dialog;
  missions.is_dialog_open = [] {
    IGO3DPauselessDialogWidget* d = root_dialog();
    return d != nullptr && d->IsOpen();
  };
  missions.chosen_dialog_option = []() -> int32_t {
    IGO3DPauselessDialogWidget* d = root_dialog();
    return d != nullptr ? d->GetResult() : 1;
  };
  missions.open_success_dialog = open_success_dialog;
  missions.close_conversation_menu = close_conversation_menu;
  // The destination marker hides behind static world geometry only.
  missions.poi_line_check = poi_line_check;
  missions.menu_busy = quest_menu_busy;
  missions.refresh_quest_page = refresh_quest_page;
}

const start_list ui_start = make_start_list("ui", ui_steps);
