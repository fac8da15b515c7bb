/*
 * Connects script functions to the screen's widgets: black screen, letterbox, tips, zoom map, mini
 * map, movies, mission information screen, text lines and cut-scene overlay. A handler looks its
 * widget up afresh on each call and does nothing when it is null, but a handler that answers still
 * pushes a number, so the script finds its result on the stack. Plain handlers take a fixed number
 * of argument bytes, given in the table at the end. The handlers that format a text take a count
 * from the stack instead and receive a call object with the values.
 */
#include "natives/ui/screen_natives.h"

#include "core/strings/mstring.h"
#include "natives/ui/ui_script_text.h"
#include "natives/ui_native_support.h"
#include "resources/text/global_text_table.h"
#include "resources/text/localized_string_table.h"
#include "script/library/script_native_support.h"
#include "script/library/script_argument_native.h"
#include "script/library/script_native_frame.h"
#include "script/vm/instances/script_instance.h"
#include "script/vm/interpreter/script_stack.h"
#include "script/vm/script_library.h"
#include "ui/dialogs/dialog_widget.h"
#include "ui/hud/prompts/objective_text.h"
#include "ui/radar/igo_radar_widget.h"
#include "ui/root/fe_manager.h"
#include "ui/root/ui_front_end.h"
#include "ui/root/ui_game_links.h"
#include "ui/loading_screen.h"
#include "ui/trackers/button_tips.h"
#include "ui/zoommap/igo_zoom_map.h"
#include "world/missions/mission_manager.h"

namespace {

// Argument offsets are sums of these, in the order the script name lists the arguments.
constexpr uint32_t n = script_slot_bytes;
constexpr uint32_t v = script_vector3d_bytes;

// The handler is a template argument, so each table row is complete at compile time and the same
// handler can serve several names.
template <uint32_t bytes, auto run>
constexpr script_core_native entry(script_native_slot at) {
  return script_argument_entry<bytes, run>(at);
}

// Slots, text ids and point types reach the handlers as floats and pass through here before use as
// integers.
int32_t whole(float x) { return ui_native_whole(x); }

UIFrontEnd* root() { return ui_native_root(); }

IGO3DZoomMap* zoom_map() { return ui_native_member<&UIFrontEnd::zoom_map>(); }

// ---- the black screen and the letterbox ----

IGO3DLoadingScreen* black_screen() { return ui_native_member<&UIFrontEnd::loading_screen>(); }

// Raised by hand (it stays until a script takes it down), not held through
// dialogs, with the time-out of 45 s.
template <bool from_cutscene, bool no_freeze>
void blackscreen_on(script_stack*, const uint8_t* at) {
  // Three script names share this body and differ just in the flags the table picks: neither,
  // from_cutscene alone, or both.
  if (IGO3DLoadingScreen* b = black_screen())
    b->BlackscreenOn(script_native_num(at, 0), true, 0, from_cutscene, no_freeze, 45.0f);
}

// A mission launch in progress keeps its black screen.
void blackscreen_off(script_stack*, const uint8_t* at) {
  // A null mission manager counts as no launch pending, so the screen still comes down.
  if (g_mission_manager != nullptr && g_mission_manager->is_launch_pending()) return;
  if (IGO3DLoadingScreen* b = black_screen()) b->BlackscreenOff(script_native_num(at, 0), false);
}

void letterbox(script_stack*, const uint8_t* at) {
  if (UIFrontEnd* ui = root()) ui->SetLetterbox(script_native_num(at, 0), script_native_num(at, n));
}

// ---- tips ----

IGO3DButtonTips* tips() { return static_cast<IGO3DButtonTips*>(ui_native_member<&UIFrontEnd::button_tips>()); }

void add_tip(script_stack* s, const uint8_t* at) {
  IGO3DButtonTips* t = tips();
  // The four arguments take one slot each, at 0, n, 2n and 3n. Without the tips widget the slot is
  // -1, the same answer a full list gives.
  const int32_t slot = t != nullptr ? t->AddTip(script_native_word(at, 0), script_native_str(s, at, n),
                                                 script_native_str(s, at, 2 * n), script_native_num(at, 3 * n), 0.0f)
                                    : -1;
  script_stack_push_num(s, static_cast<float>(slot));
}

void remove_tip(script_stack*, const uint8_t* at) {
  if (IGO3DButtonTips* t = tips()) t->RemoveTip(whole(script_native_num(at, 0)));
}

// ---- the zoom map's points ----

void push_slot(script_stack* s, int32_t slot) { script_stack_push_num(s, static_cast<float>(slot)); }

void add_poi(script_stack* s, const uint8_t* at) {
  IGO3DZoomMap* z = zoom_map();
  // The vector fills the first v bytes, so the number after it is read at v and not at n.
  push_slot(s, z != nullptr ? z->AddPoi(script_native_vector(at, 0), whole(script_native_num(at, v)), 0) : -1);
}

void add_safe_zone_at(script_stack* s, const uint8_t* at) {
  IGO3DZoomMap* z = zoom_map();
  push_slot(s, z != nullptr ? z->AddSafeZoneMarker(script_native_vector(at, 0)) : -1);
}

void add_safe_zone_on(script_stack* s, const uint8_t* at) {
  IGO3DZoomMap* z = zoom_map();
  // The entity is passed on as the raw script word; it is not a number to be rounded.
  push_slot(s, z != nullptr ? z->AddEntitySafeZoneMarker(script_native_word(at, 0)) : -1);
}

void set_slot_shown(script_stack*, const uint8_t* at) {
  if (IGO3DZoomMap* z = zoom_map()) z->SetPoiShown(whole(script_native_num(at, 0)), script_native_num(at, n) != 0.0f);
}

// The -1 a full map answered names no slot.
void remove_poi(script_stack*, const uint8_t* at) {
  const int32_t slot = whole(script_native_num(at, 0));
  if (slot < 0) return;
  // Points and safe-zone markers share one set of slots, so both remove functions in the table
  // lead here and either one can free the other's slot.
  if (IGO3DZoomMap* z = zoom_map()) z->RemovePoi(slot);
}

// ---- the zoom map itself ----

void disable_map(script_stack*, const uint8_t* at) {
  // Sets both blocks at once, while the movement switch below sets just the second. Disabling the
  // map with 1 and then movement with 0 leaves the first at 1 and the second at 0, so the order of
  // the two calls matters.
  if (IGO3DZoomMap* z = zoom_map()) z->input_blocked_1 = z->input_blocked_2 = script_native_num(at, 0) != 0.0f ? 1 : 0;
}

void disable_map_movement(script_stack*, const uint8_t* at) {
  if (IGO3DZoomMap* z = zoom_map()) z->input_blocked_2 = script_native_num(at, 0) != 0.0f ? 1 : 0;
}

void bring_up_map(script_stack*, const uint8_t* at) {
  // Unlike the switches that test against 0, this one needs a value above 0.0001: 1 raises the
  // map, while 0.00005 and negative numbers give 0.
  if (IGO3DZoomMap* z = zoom_map()) z->brought_up = script_native_num(at, 0) > 0.0001f ? 1 : 0;
}

void feature_current_poi(script_stack*, const uint8_t* at) {
  if (IGO3DZoomMap* z = zoom_map()) z->FeatureCurrentPoi(script_native_num(at, 0) != 0.0f);
}

void kill_map(script_stack*, const uint8_t*) {
  // Clears the use mark and nothing else; the widget itself stays in place.
  if (IGO3DZoomMap* z = zoom_map()) z->script_use = 0;
}

void enable_mini_map(script_stack*, const uint8_t* at) {
  if (IGO3DRadarWidget* r = ui_native_member<&UIFrontEnd::radar>()) r->SetVisible(script_native_num(at, 0) != 0.0f);
}

// ---- movies and the inert debug boxes ----

void begin_movie(script_stack* stack, const uint8_t* at) {
  const char* name = script_native_str(stack, at, 0);
  // The movie goes to the game links, not to a widget, and a null name starts nothing.
  if (name != nullptr) ui_game_links().play_movie(name);
}

// Reads none of its arguments, yet the sizes in its two table rows must still match them, so that
// they are all taken.
void answer_zero(script_stack* s, const uint8_t*) { script_stack_push_num(s, 0.0f); }

// ---- the mission information screen, instructional and hint texts ----

IGO3DPauselessDialogWidget* info_screen() { return ui_native_member<&UIFrontEnd::objectives_dialog>(); }

// The heading after the clear: the objectives' own (text 340) or none.
template <bool objectives>
void clear_info_screen(script_stack*, const uint8_t*) {
  IGO3DPauselessDialogWidget* d = info_screen();
  if (d == nullptr) return;
  d->Clear();
  // The heading is set after the clear, so it is what the emptied screen shows; an empty string
  // leaves it without one.
  d->SetTitle(objectives ? ui_native_text(340) : mString(""));
}

void close_info_screen(script_stack*, const uint8_t*) {
  if (IGO3DPauselessDialogWidget* d = info_screen()) d->Close();
}

template <bool hint>
IGO3DObjectiveTextWidget* text_line() {
  if (hint) return ui_native_member<&UIFrontEnd::hint_text>();
  return ui_native_member<&UIFrontEnd::mission_text>();
}

template <bool hint, bool fade>
void clear_text_line(script_stack*, const uint8_t*) {
  // Waiting messages are dropped in both forms. The flag decides about the text on show: true lets
  // it fade out, false removes it at once.
  if (IGO3DObjectiveTextWidget* w = text_line<hint>()) w->Clear(fade);
}

// ---- the cut-scene image's overlay ----

void hide_cutscene(script_stack*, const uint8_t*) {
  if (g_fe_manager != nullptr) g_fe_manager->HideCutscene();
}

void send_hide_cutscene_quad(script_stack*, const uint8_t*) {
  if (g_fe_manager != nullptr) g_fe_manager->SendHideCutsceneQuadSignal();
}

// ---- the natives with a text and its values ----

int32_t text_id_at(const ui_variadic_call& c, uint32_t slot) { return whole(script_native_num(c.at, slot * n)); }

void help_text(script_stack*, ui_variadic_call c) {
  // Slot 0 holds the text id, so the values start after one slot. With id 901 for "Go %d%% of %t"
  // and the values 40.9 and 75, the map gets "Go 40% of 01:15".
  if (IGO3DZoomMap* z = zoom_map()) z->SetHelpText(ui_script_text(text_id_at(c, 0), c.values_after(1)));
}

// (slot, text id, values): the slot is not counted.
void poi_meta_text(script_stack*, ui_variadic_call c) {
  // The map slot comes first, which moves the text id to slot 1 and the values to slot 2 onwards.
  if (IGO3DZoomMap* z = zoom_map())
    z->SetPoiMetaText(whole(script_native_num(c.at, 0)), ui_script_text(text_id_at(c, 1), c.values_after(2)));
}

// The mission text takes the HUD's mission-text line at once, ahead of any
// instructional text waiting there, and holds until a script turns it off.
void mission_text(script_stack*, ui_variadic_call c) {
  IGO3DObjectiveTextWidget* line = text_line<false>();
  if (line == nullptr) return;
  const localized_string_table* table = global_text_table();
  // With no table or an unknown id the text falls back to an empty one, and the line is still
  // cleared and taken over.
  const char* text = table != nullptr ? table->get_string_by_id(text_id_at(c, 0)) : nullptr;
  // These three calls depend on their order. The clear without a fade removes the shown text and
  // the queue, so the message queued next is the only one, and ShowNextMessage puts it up now. The
  // duration of -1 means it does not run out by itself.
  line->Clear(false);
  line->QueueMessage(format_script_text_mission(text != nullptr ? text : "", c.values_after(1)), -1.0f);
  line->ShowNextMessage();
}

// The line's text fades out as any cleared text does; nothing waits behind
// it.
void turn_off_mission_text(script_stack*, const uint8_t*) {
  // Passing true is what makes the text fade; with nothing on show the call changes nothing.
  if (IGO3DObjectiveTextWidget* line = text_line<false>()) line->Clear(true);
}

// For plain entries the size is the sum of the argument types in the name: a vector and a number
// give v + n. For the variadic ones the first number is 1 when a slot stands before the counted
// part, as in the meta text, and 0 otherwise.
constexpr script_core_native all[] = {
    entry<n, blackscreen_on<false, false>>({0, 536, "slf__blackscreen_on__num__t"}),
    entry<n, blackscreen_on<true, false>>({0, 759, "slf__blackscreen_on_from_cutscene__num__t"}),
    entry<n, blackscreen_on<true, true>>({0, 72, "slf__blackscreen_on_from_cutscene_no_freeze__num__t"}),
    entry<n, blackscreen_off>({0, 308, "slf__blackscreen_off__num__t"}),
    entry<2 * n, letterbox>({0, 537, "slf__letterbox__num__num__t"}),
    entry<4 * n, add_tip>({0, 760, "slf__add_tip__entity__str__str__num__t"}),
    entry<n, remove_tip>({0, 73, "slf__remove_tip__num__t"}),
    entry<v + n, add_poi>({0, 78, "slf__add_zoom_map_poi__vector3d__num__t"}),
    entry<v, add_safe_zone_at>({0, 543, "slf__add_zoom_map_safe_zone_marker__vector3d__t"}),
    entry<n, add_safe_zone_on>({0, 766, "slf__add_zoom_map_safe_zone_marker__entity__t"}),
    entry<2 * n, set_slot_shown>({0, 315, "slf__set_zoom_map_safe_zone_marker_shown__num__num__t"}),
    entry<n, remove_poi>({0, 765, "slf__remove_map_poi__num__t"}),
    entry<n, remove_poi>({0, 79, "slf__remove_zoom_map_safe_zone_marker__num__t"}),
    entry<n, enable_mini_map>({0, 767, "slf__enable_mini_map__num__t"}),
    entry<n, disable_map>({0, 80, "slf__disable_zoom_map__num__t"}),
    entry<n, disable_map_movement>({0, 82, "slf__disable_zoom_map_movement__num__t"}),
    entry<n, bring_up_map>({0, 316, "slf__bring_up_zoom_map__num__t"}),
    entry<n, feature_current_poi>({0, 546, "slf__feature_current_zoom_poi__num__t"}),
    entry<0, kill_map>({0, 545, "slf__kill_zoom_map__t"}),
    entry<4 * n, answer_zero>({0, 318, "slf__bring_up_dialog_box_debug__str__num__num__str__t"}),
    entry<n, begin_movie>({0, 547, "slf__begin_movie__str__t"}),
    entry<3 * n + v, answer_zero>({0, 770, "slf__offscreen_indicator_add__entity__num__vector3d__num__t"}),
    ui_variadic_entry<0, 1, mission_text>({0, 77, "slf__set_mission_text__num__t"}),
    entry<0, turn_off_mission_text>({0, 542, "slf__turn_off_mission_text__t"}),
    ui_variadic_entry<0, 1, help_text>({0, 317, "slf__set_zoom_map_help_text__num__t"}),
    ui_variadic_entry<1, 2, poi_meta_text>({0, 319, "slf__set_zoom_map_poi_meta_text__num__num__t"}),
    entry<0, clear_info_screen<true>>({0, 93, "slf__clear_mission_objectives__t"}),
    entry<0, clear_info_screen<false>>({0, 94, "slf__clear_3d_dialog_text__t"}),
    entry<0, close_info_screen>({0, 588, "slf__close_3d_mission_info_screen__t"}),
    entry<0, clear_text_line<false, false>>({0, 127, "slf__clear_instructional_text_no_fade__t"}),
    entry<0, clear_text_line<false, true>>({0, 363, "slf__dvx_clear_instructional_text__t"}),
    entry<0, clear_text_line<true, true>>({0, 364, "slf__hide_dvx_hint_text__t"}),
    entry<0, hide_cutscene>({0, 805, "slf__hide_cutscene__t"}),
    entry<0, send_hide_cutscene_quad>({0, 354, "slf__send_hide_cutscene_quad_signal__t"}),
};

}  // namespace

std::span<const script_core_native> screen_natives() { return all; }
