/*
 * Builds, initialises, partly rebuilds and tears down the UI root and the widgets it owns. The
 * constructor makes the members through make(), which leaves a failed optional member null and
 * marks the whole root incomplete when a required one fails. Init() runs afterwards and uses the
 * required members without a test, so it needs a complete root. RebuildInputWidgets() later swaps
 * three members for new ones when the input device changes, and the destructor deletes the members
 * in an order that respects their links. The rest handles the hero's fade-out callback, the target
 * icons, which share the widget-list lock, and the ally health bar.
 */
#include "ui/root/ui_front_end.h"

#include <algorithm>
#include <cstring>
#include <new>
#include <utility>

#include "core/base/stub_log.h"
#include "core/debug/debug.h"
#include "core/strings/string_hash.h"
#include "entity/events/event_registry.h"
#include "entity/model/entity_base.h"
#include "entity/model/entity_names.h"
#include "render/ngl/dictionaries/ngl_resources.h"
#include "resources/resource_key.h"
#include "resources/packs/resource_context.h"
#include "ui/front_end.h"
#include "ui/hud/gauges/agility_gauge.h"
#include "ui/hud/meters/boss_meters.h"
#include "ui/hud/meters/buddy_summon.h"
#include "ui/hud/meters/combo_meter.h"
#include "ui/hud/gauges/distance_gauge.h"
#include "ui/hud/meters/enemy_health.h"
#include "ui/hud/prompts/face_buttons.h"
#include "ui/hud/meters/hero_portrait.h"
#include "ui/widgets/widget_records.h"
#include "ui/hud/meters/hud_meters.h"
#include "ui/hud/ui_character_info_table.h"
#include "ui/front_end/nav_button_widget.h"
#include "ui/front_end/ui_main_menu.h"
#include "ui/front_end/ui_screens.h"
#include "ui/hud/prompts/hud_notices.h"
#include "ui/hud/prompts/objective_text.h"
#include "ui/hud/gauges/timer_widget.h"
#include "ui/dialogs/conversation_menu.h"
#include "ui/dialogs/dialog_box.h"
#include "ui/hud/hud_senses.h"
#include "ui/radar/igo_radar_widget.h"
#include "ui/scrapbook/igo_scrapbook.h"
#include "ui/trackers/button_tips.h"
#include "ui/trackers/entity_tracker.h"
#include "ui/dialogs/dialog_widget.h"
#include "ui/dialogs/message_box.h"
#include "ui/dialogs/modal_dialogs.h"
#include "ui/radar/igo_radar_widget.h"
#include "ui/root/ui_members.h"
#include "ui/widgets/scene/camera_widget.h"
#include "ui/widgets/indicator_widget.h"
#include "ui/zoommap/igo_zoom_map.h"

// Init() copies this into the z of the root's translation, so a later change does not move a
// matrix already built.
float g_ui_depth = 5.14f;
// Compared with the name given to make(), so the text must match exactly: "radar" leaves only the
// radar null, while "scrapbook" makes the constructor leave the root incomplete.
const char* g_ui_fail_member_allocation = nullptr;

namespace {

// Four sets of three, indexed as set * 3 + i: set 1 with i 2 is entry 5, "ui_light_scrapbook_3".
// The sets follow the numbers of GetLightingMode() (HUD, scrapbook, zoom map, dialog), so the
// order here must not change on its own.
const char* const light_names[12] = {
    "ui_light_1",           "ui_light_2",           "ui_light_3",
    "ui_light_scrapbook_1", "ui_light_scrapbook_2", "ui_light_scrapbook_3",
    "ui_light_zoom_map_1",  "ui_light_zoom_map_2",  "ui_light_zoom_map_3",
    "ui_light_dialog_1",    "ui_light_dialog_2",    "ui_light_dialog_3",
};
// In the same set order as the light names.
const char* const environment_names[4] = {"ui", "ui_scrapbook", "ui_zoom_map", "ui_dialog"};

// The ENVIRONMENT resource type.
constexpr uint32_t environment_resource_type = 30;

}  // namespace

// A static local, so every root shares one lock and it exists from the first call on. It is
// recursive, which lets a holder call functions that take it again.
recursive_lock& UIFrontEnd::widget_list_lock() {
  static recursive_lock lock{};
  return lock;
}

// The table is filled once, by its constructor on the first call, in the order of light_names; the
// returned pointer stays valid for the rest of the run.
const uint32_t* UIFrontEnd::light_name_hashes() {
  static const struct hashes {
    uint32_t value[12];
    hashes() {
      for (int i = 0; i < 12; ++i) value[i] = compute_string_hash(light_names[i]);
    }
  } table;
  return table.value;
}

// Makes one member, or gives null. Once a required member has failed, each later call returns null
// at the top without allocating: if the objectives dialog fails, the radar and the scrapbook are
// not tried, and only the first failure is reported. A failed optional member gives null without a
// report, so its users must test for it.
template <class T, class... A>
T* UIFrontEnd::make(const char* name, bool required, A... args) {
  if (!complete_) return nullptr;
  T* made = nullptr;
  if (g_ui_fail_member_allocation == nullptr || std::strcmp(g_ui_fail_member_allocation, name) != 0)
    made = new (std::nothrow) T(args...);
  if (made == nullptr && required) {
    debug_printf("UIFrontEnd: could not allocate the %s; the user interface is not built\n", name);
    complete_ = false;
  }
  return made;
}

// Makes the members in a fixed sequence. A failure does not throw from make(); the caller has to
// look at complete() before calling Init().
UIFrontEnd::UIFrontEnd() {
  // Both fades start inactive at 0 with a duration of 1 (the timer's own
  // defaults). The two buttons are bound to their input controls and
  // enabled.
  for (auto [control, id] : {std::pair{&pause_control, 11u}, std::pair{&skills_control, 12u}}) {
    control->clear();
    *control = game_control(id);
    control->set_source(id);
    // Clears only the disabled bit and keeps the control's other flags.
    control->flags &= static_cast<uint16_t>(~game_control::flag_disabled);
  }
  const uint32_t* light_hashes = light_name_hashes();
  for (int set = 0; set < 4; ++set)
    for (int i = 0; i < 3; ++i)
      lights[set][i] = make<IGO3DUILightWidget>(light_names[set * 3 + i], false, light_hashes[set * 3 + i]);

  // The destructor deletes each entry of registered_widgets, so the search keeps the widget from
  // being listed, and then deleted, twice.
  if (UIDebugWidget* debug = make<UIDebugWidget>("debug widget", false, compute_string_hash("ui_debug_widget")))
    if (std::find(registered_widgets.begin(), registered_widgets.end(), debug) == registered_widgets.end())
      registered_widgets.push_back(debug);

  letterbox = make<IGO3DLetterbox>("letterbox", false);
  special_meter = make<IGO3DSpecialMeterWidget>("special meter", false);
  ped_warning = make<IGO3DPedWarningWidget>("pedestrian warning", false);
  // The city-life and summon features are both built in: the strip is
  // always made.
  ally_summon = make<IGO3DBuddySummonWidget>("ally summon", false, static_cast<const UIFrontEnd*>(this));
  combo_meter = make<IGO3DComboMeterWidget>("combo meter", false);
  hero_health = make<IGO3DHeroHealthWidget>("hero health", false);
  hero_portrait = make<IGO3DHeroPortraitWidget>("hero portrait", false);
  button_tips = make<IGO3DButtonTips>("button tips", false);
  distance_gauge = make<IGO3DQuellyDistanceWidget>("distance gauge", false);
  boss_meters = make<IGO3DBossMeterSystem>("boss meters", false);
  objectives_dialog = make<IGO3DPauselessDialogWidget>("objectives dialog", true);
  district_marker = make<IGO3DDistrictMarkerWidget>("district marker", false);
  unlock_message = make<IGO3DUnlockMessage>("unlock message", false);
  mission_meter = make<IGO3DMissionSpecificMeter>("mission meter", false);
  combo_move_tracker = make<IGO3DComboMoveTrackerWidget>("combo move tracker", false);
  combo_counter = make<IGO3DComboCounterMessage>("combo counter", false);
  agility_test = make<IGO3DAgilityTest>("agility test", false);
  hint_message = make<IGO3DHintTextMessage>("hint message", false);
  mem_card_message = make<IGO3DMemCardMessage>("memory card message", false);
  timer = make<IGO3DTimerWidget>("timer", false);
  radar = make<IGO3DRadarWidget>("radar", false);
  nav_bar = make<IGO3DNavButtonBar>("navigation bar", false);
  save_dialog = make<IGO3DModalSaveDialog>("save dialog", false);
  message_dialog = make<IGO3DGenericModalDialog>("message dialog", false);
  controller_dialog = make<IGO3DControllerDisconnectDialog>("controller dialog", false);
  // The save indicator shows itself while the storage is busy.
  save_indicator = make<IGO3DIndicatorWidget>("save indicator", false, compute_string_hash("ui_hud_autosave"));
  if (save_indicator != nullptr) {
    // Starts hidden, before its assets are bound.
    save_indicator->SetVisible(false);
    save_indicator->BindAssets();
  }
  face_buttons = make<IGO3DFaceButtonSystem>("face buttons", false);
  scrapbook = make<IGO3DScrapbook>("scrapbook", true);
  zoom_map = make<IGO3DZoomMap>("zoom map", false);
  loading_screen = make<IGO3DLoadingScreen>("loading screen", true);
  saving_screen = make<IGO3DGameSavingOrLoadingScreen>("saving screen", false);
  announcements = make<IGO3DMessageBoxWidget>("announcements", false,
                                              compute_string_hash("ui_HUD_unified_message_text"), 1.0f, 0.0f);
  if (announcements != nullptr) {
    // The widget can exist without its inner box, hence the second test.
    if (announcements->box != nullptr) announcements->box->SetVisibleRows(8);
    announcements->SetWidescreenAlignment(1);
  }
  conversation_menu = make<conversation_menu_system>("conversation menu", true);
  // Made outside make(), so the table is there even when a required member has already failed.
  entity_trackers = new entity_tracker_table();
  camera = make<IGO3DCameraWidget>("camera", false);

  {
    // The lists and their count are reset in one locked section so that they agree for whoever
    // takes the lock next.
    recursive_lock_guard guard(&widget_list_lock());
    script_widgets.clear();
    mission_texts.clear();
    hint_texts.clear();
    script_widget_count.store(0, std::memory_order_release);
  }
  ui_state = ui_state_rest;
  skybox = nullptr;
  g_ui_senses_hud_force = false;
  text_sample = make<IGO3DTextDebugWidget>("text sample", false);
  enemy_health = make<IGO3DEnemyHealthManager>("enemy-health manager", false, static_cast<const UIFrontEnd*>(this));
  // The ally's bar is the boss bar's kind from its own layout, waiting
  // further in than the enemy's.
  ally_health = make<IGO3DEnemyHealthWidget>("ally health", false, compute_string_hash("ui_hud_ally"), "enemy",
                                              0.35f, 460.0f);
  mission_text = make<IGO3DObjectiveTextWidget>("mission text", false);
  hint_text = make<IGO3DHintTextWidget>("hint text", false);

  // Has to follow the last optional member, because it gathers the ones that are present; a member
  // made after this call would be left out of the update order.
  CollectUpdateOrder();
  // Only a complete root publishes its scrapbook and radar. One that is about to be dropped leaves
  // these two pointers as they were.
  if (complete_) {
    IGO3DScrapbook::root_member = scrapbook;
    IGO3DRadarWidget::root_member = radar;
  }
}

// Members that failed or were never set are null, and deleting null does nothing, so an incomplete
// root can be destroyed too. The order matters where one member still uses another, as with the
// radar's fogs and the tracker table.
UIFrontEnd::~UIFrontEnd() {
  {
    recursive_lock_guard guard(&widget_list_lock());
    DestroyAllScriptWidgets();
    quell_sense_clear_all();
  }
  ClearTargetIcons();
  // The root owns the registered widgets, including the debug widget the constructor added.
  for (IGO3DWidget* w : registered_widgets) delete w;
  registered_widgets.clear();
  for (auto& set : lights)
    for (IGO3DUILightWidget*& light : set) {
      delete light;
      light = nullptr;
    }
  delete special_meter;
  delete ally_summon;
  delete mission_meter;
  delete boss_meters;
  // A virtual call made from a destructor runs this class's own version, not an override in a
  // derived class.
  DestroyScreens();
  delete nav_bar;
  delete objectives_dialog;
  delete button_tips;
  // The radar's fog markers take their trackers and map points with them:
  // they go while the table and the map are still there.
  if (radar != nullptr) radar->RemoveAllFogs();
  delete entity_trackers;
  // Set to null at once, so that code reached from the deletes below finds no table instead of a
  // freed one.
  entity_trackers = nullptr;
  delete radar;
  delete scrapbook;
  delete zoom_map;
  if (g_ui_zoom_map == zoom_map) g_ui_zoom_map = nullptr;
  delete loading_screen;
  delete saving_screen;
  delete conversation_menu;
  delete enemy_health;
  delete ally_health;
  delete combo_meter;
  delete hero_health;
  delete announcements;
  delete save_dialog;
  delete message_dialog;
  delete controller_dialog;
  delete choice_dialog;
  delete face_buttons;
  delete timer;
  delete distance_gauge;
  delete hero_portrait;
  delete ped_warning;
  delete mission_text;
  delete hint_text;
  delete district_marker;
  delete unlock_message;
  delete combo_move_tracker;
  delete combo_counter;
  delete hint_message;
  delete mem_card_message;
  delete agility_test;
  delete letterbox;
  delete save_indicator;
  delete camera;
  delete text_sample;
  delete backdrop;
}

// Second stage after the constructor. The objectives dialog, the scrapbook and the loading screen
// are used without a null test, so this must not run on a root whose complete() is false. The
// other members are skipped when they are null.
void UIFrontEnd::Init() {
  for (int i = 0; i < 4; ++i) {
    // The key pairs the name's hash with the resource type, and environments[i] belongs to the
    // same set as lights[i].
    resource_key key(compute_string_hash(environment_names[i]), environment_resource_type);
    environments[i] = resource_find(key, nullptr, nullptr);
  }
  matrix4x4_translation(translation, vector3d{-3.2f, 2.4f, g_ui_depth});
  // TODO(render): the screen-quad material (a pcuv_material with the white
  // texture, blend flags 0x06C10000, blend mode 5, map flags 0x31), made once
  // DrawQuadList draws the queued quads; nothing would read it before.
  for (IGO3DWidget* w : registered_widgets)
    if (w != nullptr) w->Init();
  if (letterbox != nullptr) letterbox->Init();
  if (special_meter != nullptr) special_meter->Init();
  if (ped_warning != nullptr) ped_warning->Init(ui_aspect_factor());
  if (ally_summon != nullptr) ally_summon->Init();
  // The health bars wait off screen until the first target.
  if (enemy_health != nullptr) {
    // The manager may be there while either of its two bars is not, so each is tested separately.
    if (enemy_health->enemy != nullptr) enemy_health->enemy->ParkOffScreen();
    if (enemy_health->grunt != nullptr) enemy_health->grunt->ParkOffScreen();
  }
  if (ally_health != nullptr) ally_health->ParkOffScreen();
  if (combo_meter != nullptr) combo_meter->Init();
  if (hero_health != nullptr) hero_health->Init();
  if (hero_portrait != nullptr) hero_portrait->Init();
  objectives_dialog->Init();
  if (radar != nullptr) radar->Init();
  for (IGO3DWidget* w : {save_dialog, message_dialog, controller_dialog})
    if (w != nullptr) w->Init();
  scrapbook->Init();
  if (save_indicator != nullptr) save_indicator->Init();
  loading_screen->Init();
  if (mission_meter != nullptr) mission_meter->Init();
  if (camera != nullptr) camera->Init();
  if (announcements != nullptr) announcements->Init();
  if (distance_gauge != nullptr) distance_gauge->Init();
  if (mission_text != nullptr) mission_text->Init();
  if (hint_text != nullptr) hint_text->Init();
  // These members have different classes, so the list has to name the base type; the three dialogs
  // above are already declared as IGO3DWidget pointers.
  for (IGO3DWidget* w : std::initializer_list<IGO3DWidget*>{district_marker, unlock_message, combo_move_tracker,
                                                             combo_counter, hint_message, mem_card_message,
                                                             agility_test})
    if (w != nullptr) w->Init();
  // Null from the constructor until this lookup.
  skybox = nglGetTexture(compute_string_hash("ui_skybox"));
}

void UIFrontEnd::RebuildInputWidgets() {
  stub_call("UIFrontEnd::RebuildInputWidgets");
  // The scrapbook, the objectives dialog and the conversation menu show
  // button glyphs of the device they were built for; nothing else is redone.
  // A replacement that cannot be made keeps the old member, which the update
  // uses without a test.
  if (IGO3DScrapbook* book = make<IGO3DScrapbook>("scrapbook", false)) {
    // Moved to the new book before the old one is deleted, and only if it named this root's book.
    if (IGO3DScrapbook::root_member == scrapbook) IGO3DScrapbook::root_member = book;
    delete scrapbook;
    scrapbook = book;
    scrapbook->Init();
  } else {
    debug_printf("UIFrontEnd: could not rebuild the scrapbook for the new input device\n");
  }
  if (main_menu != nullptr) main_menu->ResetPromptsAndEntries();
  if (objectives_dialog != nullptr) {
    if (auto* dialog = make<IGO3DPauselessDialogWidget>("objectives dialog", false)) {
      delete objectives_dialog;
      objectives_dialog = dialog;
      objectives_dialog->Init();
    } else {
      debug_printf("UIFrontEnd: could not rebuild the objectives dialog for the new input device\n");
    }
  }
  if (conversation_menu != nullptr) {
    // Nothing is copied from the old menu, so what it held, such as its record, does not carry
    // over. The script functions fetch the menu from the root on each call and so reach the new
    // one without being told.
    if (auto* menu = make<conversation_menu_system>("conversation menu", false)) {
      delete conversation_menu;
      conversation_menu = menu;
      conversation_menu->InitListener();
    } else {
      debug_printf("UIFrontEnd: could not rebuild the conversation menu for the new input device\n");
    }
  }
  if (start_screen != nullptr) start_screen->SetTitleText();
  // The box itself is kept and only its prompts are redone. A new box would lack the serial that
  // ui_choice_dialog_show() gave this one, and a script waiting on that serial would no longer
  // find it.
  if (auto* box = dynamic_cast<dialog_box*>(choice_dialog)) box->RebuildPrompts();
}

namespace {

void on_hero_faded_out(event*, uint32_t, uint32_t data) {
  reinterpret_cast<UIFrontEnd*>(static_cast<uintptr_t>(data))->OnHeroFadedOut();
}

}  // namespace

// One registration at a time: while one is set, a further call does nothing, even for another
// hero. Call RemoveHeroDeathCallback() on the old hero before registering a new one.
void UIFrontEnd::RegisterHeroFadedOutCallback(entity_base* hero) {
  if (faded_out_callback_set || hero == nullptr) return;
  faded_out_callback_id = hero->add_callback(event_id::FADED_OUT, on_hero_faded_out,
                                             static_cast<uint32_t>(reinterpret_cast<uintptr_t>(this)), false);
  faded_out_callback_set = 1;
}

// The flag is cleared even when the hero is null, so that a new hero can be registered after the
// old one is gone. When a hero is given, it must be the one the callback was added to, since the
// stored id came from that entity.
void UIFrontEnd::RemoveHeroDeathCallback(entity_base* hero) {
  if (!faded_out_callback_set) return;
  faded_out_callback_set = 0;
  if (hero != nullptr) hero->remove_callback(faded_out_callback_id, event_id::FADED_OUT);
}

// Gives -1 for a handle without an entry.
int32_t UIFrontEnd::GetTargetIcon(uint32_t handle) const {
  recursive_lock_guard guard(&widget_list_lock());
  auto it = target_icons.find(handle);
  return it != target_icons.end() ? it->second : -1;
}

void UIFrontEnd::SetTargetIcon(uint32_t handle, int32_t icon) {
  if (handle == 0) return;
  // An icon is an entry of the character table; without a table there is
  // nothing to check it against.
  const ui_character_info_table* table = g_ui_character_info_table;
  // With a table of 10 entries, icons 0 to 9 pass and -1 and 10 are refused. The negative test
  // comes first because the cast would turn -1 into a huge number. A refused icon leaves the
  // handle's earlier one in place.
  if (table != nullptr && (icon < 0 || static_cast<uint32_t>(icon) >= table->size())) return;
  recursive_lock_guard guard(&widget_list_lock());
  target_icons[handle] = icon;
}

void UIFrontEnd::RemoveTargetIcon(uint32_t handle) {
  // Erasing a handle that has no entry does nothing, so callers need not check first.
  recursive_lock_guard guard(&widget_list_lock());
  target_icons.erase(handle);
}

void UIFrontEnd::ClearTargetIcons() {
  recursive_lock_guard guard(&widget_list_lock());
  target_icons.clear();
}

void UIFrontEnd::SetAllyHealthIcon(int32_t icon) {
  if (ally_health != nullptr) ally_health->SetIcon(icon);
}

// Only stores the handle, and does so even without a bar; the per-frame update reads it. While an
// entity is bound, its health replaces what SetAllyHealthValue() set.
void UIFrontEnd::SetAllyHealthEntity(uint32_t handle) { ally_health_entity = handle; }

void UIFrontEnd::SetAllyHealthValue(float value) {
  if (ally_health != nullptr) ally_health->SetValue(value);
}

// Both slides go through the same request on the bar, with true for in and false for out.
void UIFrontEnd::SlideInAllyHealth() {
  if (ally_health != nullptr) ally_health->SlideByRequest(true);
}

void UIFrontEnd::SlideOutAllyHealth() {
  if (ally_health != nullptr) ally_health->SlideByRequest(false);
}
