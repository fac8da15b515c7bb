/*
 * Fills the encounters' part of a service table with lambdas that forward to the UI root's radar,
 * zoom map, loading state and dialog. Each lambda finds the root through fe_ui_root() when it is
 * called, so the table may be filled before a root exists and answers with a fallback while there
 * is none. The dialog calls build one question: reset first, then labels, message and mode in any
 * order, then open, and the selection is read after that. The one piece of state kept here is
 * asked_mode, which carries the mode from its setter to the open.
 */
#include "ui/root/cross_spawn_ui_link.h"

#include "ui/dialogs/dialog_widget.h"
#include "ui/root/fe_manager.h"
#include "ui/root/ui_front_end.h"
#include "ui/trackers/entity_tracker.h"
#include "ui/trackers/fog_marker.h"
#include "ui/zoommap/igo_zoom_map.h"
#include "world/objects/finger_of_god.h"
#include "world/peds/cross_spawn_ui.h"

namespace {

IGO3DZoomMap* zoom_map() {
  UIFrontEnd* root = fe_ui_root();
  return root != nullptr ? root->zoom_map : nullptr;
}

IGO3DDialogWidget* dialog() {
  UIFrontEnd* root = fe_ui_root();
  return root != nullptr ? root->objectives_dialog : nullptr;
}

// The mode the encounter asked for since the dialog's reset (0: none); the
// open keeps it, so a question opened in the choice form still reads as
// text.
int32_t asked_mode = 0;

}  // namespace

void cross_spawn_ui_answers(mission_ui_services& s) {
  // A marker without a time limit, neither a mission's nor of the second kind.
  s.add_fog_marker = [](const vector3d& at, float radius) -> finger_of_god* {
    UIFrontEnd* root = fe_ui_root();
    return root != nullptr ? root->CreateFogFingerOfGod(at, radius, 0.0f, false, false) : nullptr;
  };
  // The add above returns null without a root, so a caller may hand its result back here
  // unchecked.
  s.remove_fog_marker = [](finger_of_god* marker) {
    UIFrontEnd* root = fe_ui_root();
    if (root != nullptr && marker != nullptr) root->RemoveFogFingerOfGod(marker);
  };
  // The tracker leaves as an untyped pointer. The two setters below cast it back to
  // entity_tracker, so nothing else may be passed to them.
  s.fog_marker_tracker = [](finger_of_god* marker) -> void* {
    return marker != nullptr ? fog_marker_tracker(*marker) : nullptr;
  };
  s.set_tracker_waypoint_active = [](void* tracker, bool on, bool sticky) {
    if (tracker != nullptr) static_cast<entity_tracker*>(tracker)->set_wpt_widget_active(on, sticky);
  };
  s.set_tracker_render_scale = [](void* tracker, float scale, bool) {
    if (tracker != nullptr) static_cast<entity_tracker*>(tracker)->set_wpt_widget_render_scale(scale);
  };
  s.add_cross_map_point = [](const vector3d& at, int32_t kind, bool flag) -> uint32_t {
    IGO3DZoomMap* map = zoom_map();
    // Slot 0 is a valid point; only a negative answer, or a missing map, becomes no_map_slot.
    const int32_t slot = map != nullptr ? map->AddPoi(at, kind, flag ? 1 : 0) : -1;
    return slot >= 0 ? static_cast<uint32_t>(slot) : no_map_slot;
  };
  s.set_map_point_state = [](uint32_t slot, int32_t state) {
    if (IGO3DZoomMap* map = zoom_map()) map->SetSafeZoneState(static_cast<int32_t>(slot), state);
  };
  s.remove_map_point = [](uint32_t slot) {
    if (IGO3DZoomMap* map = zoom_map()) map->RemovePoi(static_cast<int32_t>(slot));
  };
  s.is_black_screen = [] {
    UIFrontEnd* root = fe_ui_root();
    return root != nullptr && root->IsBlackscreen();
  };
  s.dialog_reset = [] {
    // Opening does not clear the asked mode, so without this reset the next question would inherit
    // it.
    asked_mode = 0;
    if (IGO3DDialogWidget* d = dialog()) d->Clear();
  };
  s.dialog_set_option_label = [](int32_t option, uint32_t text_id) {
    IGO3DDialogWidget* d = dialog();
    if (d == nullptr) return;
    // Options count from 1; any other number changes nothing.
    if (option == 1) d->SetOptionLabel1(static_cast<int32_t>(text_id));
    if (option == 2) d->SetOptionLabel2(static_cast<int32_t>(text_id));
  };
  s.dialog_show_option = [](int32_t option, bool shown) {
    IGO3DDialogWidget* d = dialog();
    if (d == nullptr) return;
    if (option == 1) d->ShowOption1(shown);
    if (option == 2) d->ShowOption2(shown);
  };
  // The message is the dialog's title, its extra text the subtitle.
  s.dialog_set_message = [](uint32_t text_id, const char* extra) {
    IGO3DDialogWidget* d = dialog();
    if (d == nullptr) return;
    d->SetTitleById(static_cast<int32_t>(text_id));
    d->SetSubtitle(extra != nullptr ? extra : "");
  };
  s.dialog_set_mode = [](int32_t mode) { asked_mode = mode; };
  s.dialog_open = [](int32_t how) {
    IGO3DDialogWidget* d = dialog();
    if (d == nullptr) return;
    d->Open(how);
    // Written after Open so that it overrides the mode Open leaves: mode 2 asked and then open(1)
    // ends in mode 2.
    if (asked_mode != 0) d->mode = asked_mode;
  };
  s.dialog_selection = []() -> int32_t {
    IGO3DDialogWidget* d = dialog();
    return d != nullptr ? d->GetSelection() : 1;
  };
}

// Unlike dialog_reset, this leaves the dialog itself untouched.
void cross_spawn_ui_forget() { asked_mode = 0; }
