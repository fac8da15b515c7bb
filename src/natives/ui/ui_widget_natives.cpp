/*
 * Turns script calls into work on the UI root, its widgets, their texts and the UI camera. The
 * table `all` ties a script name to a handler and its argument bytes; the handler reads arguments
 * at byte offsets from `at` and pushes its answer, if it has one, on the script stack. Scripts
 * hold a widget as a serial that live() looks up again on each call, so no widget pointer is kept
 * between calls. Creators finish in answer_widget, which records the serial with the calling
 * instance, and release_widgets destroys what that record still names when the instance ends.
 */
#include "natives/ui/ui_widget_natives.h"

#include <cmath>
#include <cstdint>

#include "core/math/matrix4x4.h"
#include "core/math/scalar/saturating_trunc.h"
#include "core/math/vector3d.h"
#include "core/strings/mstring.h"
#include "core/strings/string_hash.h"
#include "natives/ui/ui_script_text.h"
#include "script/library/script_argument_native.h"
#include "script/library/script_native_frame.h"
#include "script/vm/instances/script_instance.h"
#include "script/vm/interpreter/script_stack.h"
#include "ui/hud/prompts/face_buttons.h"
#include "ui/root/fe_manager.h"
#include "ui/root/ui_front_end.h"
#include "ui/text/text.h"
#include "ui/widgets/scene/camera_widget.h"
#include "ui/widgets/script_widget.h"

namespace {

// Argument offsets are built from these two sizes. In a widget method slot 0 is the widget, so its
// first number is at n and its second at 2 * n; a vector takes v bytes from where it starts.
constexpr uint32_t n = script_slot_bytes;
constexpr uint32_t v = script_vector3d_bytes;

// Script numbers are floats, and casting one that does not fit an integer is undefined in C++. The
// fraction is dropped (2.9 gives 2), a finite value out of range is held at the nearest int32_t
// (3.0e9 gives 0x7FFFFFFF), and a NaN or an infinity gives 0.
int32_t truncated(float value) { return std::isfinite(value) ? saturating_trunc(value) : 0; }

// A script holds a widget by its serial, which no later widget takes again
// (UIFrontEnd::LiveScriptWidgetById); 0 when none was made.
uint32_t serial_of(const IGO3DScriptWidget* w) { return w != nullptr ? w->GetId() : 0; }

// A missing string becomes name 0, the same value create_button_widget passes when it has no glyph
// name.
uint32_t name_hash(const char* text) { return text != nullptr ? compute_string_hash(text) : 0; }

// ---- creators ----

void answer_widget(script_stack* s, IGO3DScriptWidget* w) {
  // Ownership is recorded only for a widget that was really made and only when an instance is
  // calling. A creator called without an instance makes a widget that no instance's end will
  // destroy.
  if (w != nullptr)
    if (script_instance* owner = script_native_caller(s)) owner->add_owned(script_owned_kind_widgets, serial_of(w));
  // This stands outside both conditions: the script expects one word from a creator whatever
  // happened, and a null widget gives 0.
  script_stack_push_word(s, serial_of(w));
}

// The creators that find a model or a layout by name, and play_anim, look
// in the pack of the entity the calling thread runs for first
// (script_native_owner_context).

void create_model_widget(script_stack* s, const uint8_t* at) {
  // The context has to be a named local, so that it lasts until the creation below has finished
  // its lookup. As an unnamed temporary it would end at its own semicolon.
  script_native_owner_context context(s);
  UIFrontEnd* ui = fe_ui_root();
  answer_widget(s, ui != nullptr ? ui->CreateScriptModelWidget(name_hash(script_native_str(s, at, 0))) : nullptr);
}

// The face-button system names the glyph model of a button kind; without
// the system the model has the empty name. The glyph models are the UI's
// own, so no pack of the thread is asked first.
void create_button_widget(script_stack* s, const uint8_t* at) {
  UIFrontEnd* ui = fe_ui_root();
  if (ui == nullptr) {
    answer_widget(s, nullptr);
    return;
  }
  // The kind is truncated first, so 3.9 picks the glyph of kind 3.
  const char* model = ui->face_buttons != nullptr ? face_button_glyph_name(truncated(script_native_num(at, 0))) : "";
  // A name without characters is passed as 0 and is not hashed. The widget is still made and
  // answered, only without a model, so the script gets a valid serial for a kind that has no
  // glyph.
  answer_widget(s, ui->CreateScriptModelWidget(*model != '\0' ? compute_string_hash(model) : 0));
}

void create_layout_widget(script_stack* s, const uint8_t* at) {
  script_native_owner_context context(s);
  UIFrontEnd* ui = fe_ui_root();
  answer_widget(s, ui != nullptr ? ui->CreateScriptWidget(name_hash(script_native_str(s, at, 0))) : nullptr);
}

// The first string names the layout and the second, one slot further on, the text record.
void create_text_widget(script_stack* s, const uint8_t* at) {
  script_native_owner_context context(s);
  UIFrontEnd* ui = fe_ui_root();
  answer_widget(s, ui != nullptr ? ui->CreateScriptTextWidget(name_hash(script_native_str(s, at, 0)),
                                                              name_hash(script_native_str(s, at, n)))
                                 : nullptr);
}

// One body serves both queues: true makes a mission text and false a hint text. The script names
// only the model; layout and text record are fixed for each queue.
template <bool mission>
void create_queued_text(script_stack* s, const uint8_t* at) {
  script_native_owner_context context(s);
  UIFrontEnd* ui = fe_ui_root();
  if (ui == nullptr) {
    answer_widget(s, nullptr);
    return;
  }
  // Each instantiation has its own static, so the mission and the hint hash do not mix, and each
  // is computed once, on the first call. The one hash is passed twice below, as layout and as text
  // record.
  static const uint32_t layout = compute_string_hash(mission ? "ui_HUD_mission_text" : "ui_HUD_hint_text");
  const uint32_t model = name_hash(script_native_str(s, at, 0));
  answer_widget(s, mission ? ui->CreateMissionTextWidget(model, layout, layout)
                           : ui->CreateHintTextWidget(model, layout, layout));
}

// ---- destruction ----

void destroy_widget(script_stack* s, const uint8_t* at) {
  // The serial is kept as a plain word because it is still needed after the widget is gone, to
  // find its entry in the owned list.
  const uint32_t word = script_native_word(at, 0);
  UIFrontEnd* ui = fe_ui_root();
  if (ui == nullptr || !ui->DestroyScriptWidgetById(word)) return;
  // The entry comes off the caller's list, and the caller need not be the instance that made the
  // widget. An entry left behind on the maker's list does no harm: no later widget takes the
  // serial, so its release finds nothing.
  if (script_instance* owner = script_native_caller(s)) owner->remove_owned(script_owned_kind_widgets, word);
}

// The UI method is a template argument, so a table row names the bulk operation directly and needs
// no handler of its own. These functions take no arguments and leave no answer.
template <void (UIFrontEnd::*all)()>
void on_root(script_stack*, const uint8_t*) {
  if (UIFrontEnd* ui = fe_ui_root()) (ui->*all)();
}

// ---- the widget class ----

// The widget a script handed in, when the UI holds it and it is live.
IGO3DScriptWidget* live(const uint8_t* at) {
  UIFrontEnd* ui = fe_ui_root();
  if (ui == nullptr) return nullptr;
  // The lookup can change the UI's lists: a widget whose model has left the world is destroyed by
  // it. Do not call this while walking one of those lists, and do not keep the pointer past the
  // current call.
  return ui->LiveScriptWidgetById(script_native_word(at, 0));
}

void is_valid(script_stack* s, const uint8_t* at) { script_native_push_bool(s, live(at) != nullptr); }

// The setter is a captureless lambda given as a template argument, so each table row gets its own
// function with the plain handler signature. The liveness test sits here once, and the lambdas can
// rely on a widget that exists.
template <auto set>
void set_num(script_stack*, const uint8_t* at) {
  if (IGO3DScriptWidget* w = live(at)) set(*w, script_native_num(at, n));
}

// For set_position(w, 100, 50) the 100 is read at n and the 50 at 2 * n, so a row that uses this
// declares 3 * n bytes.
template <auto set>
void set_two(script_stack*, const uint8_t* at) {
  if (IGO3DScriptWidget* w = live(at)) set(*w, script_native_num(at, n), script_native_num(at, 2 * n));
}

// The vector starts right after the widget, so a row that uses this declares n + v bytes.
template <auto set>
void set_vector(script_stack*, const uint8_t* at) {
  if (IGO3DScriptWidget* w = live(at)) set(*w, script_native_vector(at, n));
}

void play_anim(script_stack* s, const uint8_t* at) {
  script_native_owner_context context(s);
  const char* name = script_native_str(s, at, n);
  if (IGO3DScriptWidget* w = live(at)) w->PlayAnim(name_hash(name), name);
}

// Both numbers pass through int32_t before they become unsigned. A negative one then wraps in a
// defined way (-1 becomes 0xFFFFFFFF), while a direct cast from a negative float to uint32_t would
// be undefined.
void play_button_anim(script_stack*, const uint8_t* at) {
  if (IGO3DScriptWidget* w = live(at))
    w->PlayButtonAnim(static_cast<uint32_t>(truncated(script_native_num(at, n))),
                      static_cast<uint32_t>(truncated(script_native_num(at, 2 * n))));
}

void is_anim_playing(script_stack* s, const uint8_t* at) {
  IGO3DScriptWidget* w = live(at);
  script_native_push_bool(s, w != nullptr && w->IsAnimPlaying());
}

// The index of the model's named marker, to be used as a text's member.
void text_id(script_stack* s, const uint8_t* at) {
  IGO3DScriptWidget* w = live(at);
  // A dead widget and a name the model lacks both give -2. That value can go straight back in as a
  // text member: member_text finds no such member, makes no text, and the setter does nothing.
  const int32_t member =
      w != nullptr ? w->FindMemberIndex(name_hash(script_native_str(s, at, n))) : IGO3DWidget::no_member;
  script_stack_push_num(s, static_cast<float>(member));
}

// A widget keeps no children by name: always "no member".
void no_child_by_name(script_stack* s, const uint8_t*) {
  script_stack_push_num(s, static_cast<float>(IGO3DWidget::no_member));
}

template <bool in>
void fade(script_stack*, const uint8_t* at) {
  if (IGO3DScriptWidget* w = live(at)) {
    const float duration = script_native_num(at, n);
    // Both fades begin at a fixed alpha and not at the current one. A widget at alpha 0.5 drops to
    // 0 when it fades in and jumps to 1 when it fades out.
    if (in)
      w->FadeIn(duration, 0.0f, 1.0f, 0.0f);
    else
      w->FadeOut(duration, 1.0f, 0.0f, 0.0f);
  }
}

// ---- texts at members ----

// The text at the member the script names, made on first use; null for a
// widget that is not live or a member that does not exist.
IGO3DText* member_text(const uint8_t* at) {
  // Since a text is made on first use, even a question such as text_done_updating makes one for a
  // member that exists. The member number is truncated, so 2.5 means member 2.
  IGO3DScriptWidget* w = live(at);
  return w != nullptr ? w->GetMemberText(truncated(script_native_num(at, n))) : nullptr;
}

// Slot 0 is the widget and slot 1 the member, so the values of a text setter start at 2 * n. A row
// with one number declares 3 * n bytes, one with two numbers 4 * n, and one with a vector 2 * n +
// v.
template <auto set>
void text_num(script_stack*, const uint8_t* at) {
  if (IGO3DText* t = member_text(at)) set(*t, script_native_num(at, 2 * n));
}

template <auto set>
void text_two(script_stack*, const uint8_t* at) {
  if (IGO3DText* t = member_text(at)) set(*t, script_native_num(at, 2 * n), script_native_num(at, 3 * n));
}

template <auto set>
void text_vector(script_stack*, const uint8_t* at) {
  if (IGO3DText* t = member_text(at)) set(*t, script_native_vector(at, 2 * n));
}

void set_null_text(script_stack*, const uint8_t* at) {
  if (IGO3DText* t = member_text(at)) t->SetText(mString(""));
}

// A text that is not there has nothing left to reveal.
void text_done_updating(script_stack* s, const uint8_t* at) {
  IGO3DText* t = member_text(at);
  // A dead widget or an unknown member answers true, so a script that waits in a loop for the
  // reveal to end gets out of it.
  script_native_push_bool(s, t == nullptr || t->IsRevealComplete());
}

// (widget; counted: text member, text id, values): the text of the id,
// formatted with the values.
void set_formatted_text(script_stack*, ui_variadic_call c) {
  // For a widget, member 2, text id 10 and the value 125.7, the member is read at n and the id at
  // 2 * n. The first three slots are then skipped, which leaves 125.7 as the only value to format.
  IGO3DScriptWidget* w = live(c.at);
  IGO3DText* t = w != nullptr ? w->GetMemberText(truncated(script_native_num(c.at, n))) : nullptr;
  if (t != nullptr) t->SetText(ui_script_text(truncated(script_native_num(c.at, 2 * n)), c.values_after(3)));
}

void end_typewriter(script_stack*, const uint8_t* at) {
  // This clears the flag alone. The set_text_typewriter row also resets the reveal flags,
  // whichever way it sets the flag.
  if (IGO3DText* t = member_text(at)) t->typewriter = 0;
}

// ---- the UI camera ----

IGO3DCameraWidget* ui_camera() {
  // The result is null without a UI and also when the UI has no camera, so callers need just one
  // test.
  UIFrontEnd* ui = fe_ui_root();
  return ui != nullptr ? ui->camera : nullptr;
}

// Axis 0 is x, 1 is y and 2 is depth; sign is 1 or -1. From (320, 240, -514) one x step up gives x
// 330, and one depth step down gives -524. Steps in x and y use the 2D setter and pass no depth.
template <int axis, int sign>
void nudge_position(script_stack*, const uint8_t*) {
  IGO3DCameraWidget* c = ui_camera();
  if (c == nullptr) return;
  const float step = 10.0f * static_cast<float>(sign);
  if (axis == 2)
    c->SetPosition(c->GetX(), c->GetY(), c->GetDepth() + step);
  else
    c->SetPosition2D(c->GetX() + (axis == 0 ? step : 0.0f), c->GetY() + (axis == 1 ? step : 0.0f));
}

// Reads the angle, adds 0.01 or takes it away, and writes it back; the getter and setter in a
// table row must belong to the same angle. Nothing here limits or wraps the result.
template <float (IGO3DWidget::*get)() const, void (IGO3DWidget::*set)(float), int sign>
void nudge_angle(script_stack*, const uint8_t*) {
  if (IGO3DCameraWidget* c = ui_camera()) (c->*set)((c->*get)() + 0.01f * static_cast<float>(sign));
}

void camera_edit_mode(script_stack*, const uint8_t* at) {
  if (IGO3DCameraWidget* c = ui_camera()) c->SetEditMode(script_native_flag(script_native_num(at, 0)) ? 1 : 0);
}

void camera_to_marker(script_stack* stack, const uint8_t* at) {
  IGO3DCameraWidget* c = ui_camera();
  IGO3DScriptWidget* w = live(at);
  // Both must exist before the camera is touched, so a dead widget leaves it unattached and where
  // it was.
  if (c == nullptr || w == nullptr) return;
  // Scripts have no argument for the last parameter, so an identity matrix is passed, which leaves
  // anything multiplied by it unchanged.
  matrix4x4 none;
  none.set_identity();
  c->MoveToMarker(w, name_hash(script_native_str(stack, at, n)), script_native_num(at, 2 * n), none);
}

// The camera's own animation stops and its model takes its made pose before
// the camera heads home from where it stands at home.
void camera_home(script_stack*, const uint8_t* at) {
  IGO3DCameraWidget* c = ui_camera();
  if (c == nullptr) return;
  c->StopAnim();
  c->RestoreModelTransform();
  // From here on the position and angles read as home, even when the duration below is 0.75: that
  // number becomes the time the move has left.
  c->ResetPos();
  c->MoveHome(script_native_num(at, 0));
}

using W = IGO3DScriptWidget;
using T = IGO3DText;

// In each row the first template argument is the number of argument bytes, which must cover all
// that the handler reads: set_text_color takes widget, member and vector, so 2 * n + v. The end of
// the script name spells out the argument types in order, without the widget itself for widget
// methods. When a handler's arguments change, change the byte count with them.
constexpr script_core_native all[] = {
    script_argument_entry<n, create_model_widget>({0, 87, "slf__create_3d_widget__str__t"}),
    script_argument_entry<n, create_button_widget>({0, 325, "slf__create_3d_button_widget__num__t"}),
    script_argument_entry<n, create_layout_widget>({0, 323, "slf__create_3d_widget_from_params__str__t"}),
    script_argument_entry<2 * n, create_text_widget>({0, 88, "slf__create_3d_text_widget_from_params__str__str__t"}),
    script_argument_entry<n, create_queued_text<true>>({0, 552, "slf__create_3d_mission_text_widget__str__t"}),
    script_argument_entry<n, create_queued_text<false>>({0, 775, "slf__create_3d_hint_text_widget__str__t"}),
    script_argument_entry<n, destroy_widget>({0, 554, "slf__destroy_3d_widget__widget_3d__t"}),
    script_argument_entry<0, on_root<&UIFrontEnd::DestroyAllMissionTextWidgets>>(
        {0, 324, "slf__destroy_all_3d_mission_text_widgets__t"}),
    script_argument_entry<0, on_root<&UIFrontEnd::DestroyAllHintTextWidgets>>(
        {0, 776, "slf__destroy_all_3d_hint_text_widgets__t"}),
    script_argument_entry<0, on_root<&UIFrontEnd::DestroyAllScriptWidgets>>({0, 777, "slf__destroy_all_3d_widgets__t"}),
    script_argument_entry<0, on_root<&UIFrontEnd::HideAllMissionTextWidgets>>(
        {0, 553, "slf__hide_all_3d_mission_text_widgets__t"}),
    script_argument_entry<0, on_root<&UIFrontEnd::HideAllHintTextWidgets>>(
        {0, 89, "slf__hide_all_3d_hint_text_widgets__t"}),

    script_argument_entry<n, is_valid>({19, 0, "slf__widget_3d__is_valid__t"}),
    script_argument_entry<2 * n, set_num<[](W& w, float x) { w.SetVisible(x != 0.0f); }>>(
        {19, 13, "slf__widget_3d__set_shown__num__t"}),
    script_argument_entry<3 * n, set_two<[](W& w, float x, float y) { w.SetPosition2D(x, y); }>>(
        {19, 25, "slf__widget_3d__set_position__num__num__t"}),
    script_argument_entry<n + v, set_vector<[](W& w, vector3d p) { w.SetPosition(p.x, p.y, p.z); }>>(
        {19, 37, "slf__widget_3d__set_position__vector3d__t"}),
    script_argument_entry<2 * n, set_num<[](W& w, float z) {
      // SetPosition takes all three coordinates, so x and y are read back first. A widget at (100,
      // 50) that is given z 7 ends at (100, 50, 7).
      float x = 0.0f, y = 0.0f;
      w.GetPosition2D(x, y);
      w.SetPosition(x, y, z);
    }>>({19, 1, "slf__widget_3d__set_z__num__t"}),
    script_argument_entry<2 * n, set_num<[](W& w, float x) { w.SetScale(x); }>>(
        {19, 14, "slf__widget_3d__set_scale__num__t"}),
    script_argument_entry<n + v, set_vector<[](W& w, vector3d s) { w.SetScaleOffset(s.x, s.y, s.z); }>>(
        {19, 26, "slf__widget_3d__set_scale_offset__vector3d__t"}),
    script_argument_entry<2 * n, set_num<[](W& w, float x) { w.SetTilt(x); }>>(
        {19, 38, "slf__widget_3d__set_tilt__num__t"}),
    script_argument_entry<2 * n, set_num<[](W& w, float x) { w.SetSpin(x); }>>(
        {19, 2, "slf__widget_3d__set_spin__num__t"}),
    script_argument_entry<2 * n, set_num<[](W& w, float x) { w.SetRotation(x); }>>(
        {19, 15, "slf__widget_3d__set_rotation__num__t"}),
    script_argument_entry<2 * n, set_num<[](W& w, float x) { w.SetTiltRate(x); }>>(
        {19, 3, "slf__widget_3d__set_continuous_tilt__num__t"}),
    script_argument_entry<2 * n, set_num<[](W& w, float x) { w.SetSpinRate(x); }>>(
        {19, 16, "slf__widget_3d__set_continuous_spin__num__t"}),
    script_argument_entry<2 * n, set_num<[](W& w, float x) { w.SetRotationRate(x); }>>(
        {19, 28, "slf__widget_3d__set_continuous_rotation__num__t"}),
    script_argument_entry<2 * n, set_num<[](W& w, float x) { w.lifetime = x; }>>(
        {19, 27, "slf__widget_3d__set_max_timer__num__t"}),
    script_argument_entry<n + v, set_vector<[](W& w, vector3d c) { w.SetColor(c.x, c.y, c.z); }>>(
        {19, 39, "slf__widget_3d__set_color__vector3d__t"}),
    script_argument_entry<2 * n, set_num<
        [](W& w, float x) { w.SetWidescreenAlignment(static_cast<uint32_t>(truncated(x))); }>>(
        {19, 40, "slf__widget_3d__set_widescreen_alignment__num__t"}),
    script_argument_entry<3 * n, set_two<[](W& w, float u, float uv) { w.SetUVOffset(u, uv); }>>(
        {19, 4, "slf__widget_3d__set_uv_offset__num__num__t"}),
    script_argument_entry<2 * n, set_num<[](W& w, float x) { w.SetAlpha(x); }>>(
        {19, 41, "slf__widget_3d__set_alpha__num__t"}),
    script_argument_entry<2 * n, set_num<[](W& w, float x) { w.persistent = x != 0.0f ? 1 : 0; }>>(
        {19, 12, "slf__widget_3d__set_persistent__num__t"}),
    script_argument_entry<2 * n, play_anim>({19, 5, "slf__widget_3d__play_anim__str__t"}),
    script_argument_entry<3 * n, play_button_anim>({19, 18, "slf__widget_3d__play_button_anim__num__num__t"}),
    script_argument_entry<n, is_anim_playing>({19, 30, "slf__widget_3d__is_anim_playing__t"}),
    script_argument_entry<2 * n, text_id>({19, 42, "slf__widget_3d__get_text_id__str__t"}),
    script_argument_entry<2 * n, no_child_by_name>({19, 36, "slf__widget_3d__get_child_id_from_name__str__t"}),
    script_argument_entry<2 * n, no_child_by_name>({19, 48, "slf__widget_3d__get_text_id_from_name__str__t"}),
    script_argument_entry<2 * n, fade<true>>({19, 17, "slf__widget_3d__fade_in__num__t"}),
    script_argument_entry<2 * n, fade<false>>({19, 29, "slf__widget_3d__fade_out__num__t"}),

    ui_variadic_entry<1, 3, set_formatted_text>({19, 19, "slf__widget_3d__set_text__num__num__t"}),
    ui_variadic_entry<1, 0, ui_variadic_ignore>({19, 43, "slf__widget_3d__set_text_debug__num__str__t"}),
    script_argument_entry<3 * n, text_num<[](T& t, float x) { t.SetFont(static_cast<uint32_t>(truncated(x)), 2); }>>(
        {19, 33, "slf__widget_3d__set_text_font__num__num__t"}),
    script_argument_entry<3 * n, text_num<[](T& t, float x) { t.SetVisible(x != 0.0f); }>>(
        {19, 6, "slf__widget_3d__set_text_shown__num__num__t"}),
    script_argument_entry<2 * n, set_null_text>({19, 31, "slf__widget_3d__set_null_text__num__t"}),
    script_argument_entry<4 * n, text_two<[](T& t, float x, float y) { t.SetPosition(x, y); }>>(
        {19, 7, "slf__widget_3d__set_text_pos__num__num__num__t"}),
    script_argument_entry<3 * n, text_num<[](T& t, float x) { t.SetScale(x); }>>(
        {19, 32, "slf__widget_3d__set_text_scale__num__num__t"}),
    script_argument_entry<3 * n, text_num<
        [](T& t, float x) { t.SetHorizontalAlignment(static_cast<uint32_t>(truncated(x))); }>>(
        {19, 21, "slf__widget_3d__set_text_halign__num__num__t"}),
    script_argument_entry<3 * n, text_num<
        [](T& t, float x) { t.SetVerticalAlignment(static_cast<uint32_t>(truncated(x))); }>>(
        {19, 8, "slf__widget_3d__set_text_valign__num__num__t"}),
    script_argument_entry<3 * n, text_num<[](T& t, float x) { t.SetWordWrap(x != 0.0f); }>>(
        {19, 22, "slf__widget_3d__set_text_wordwrap__num__num__t"}),
    script_argument_entry<2 * n + v, text_vector<[](T& t, vector3d c) { t.SetColor(c.x, c.y, c.z); }>>(
        {19, 9, "slf__widget_3d__set_text_color__num__vector3d__t"}),
    script_argument_entry<2 * n + v, text_vector<[](T& t, vector3d o) {
      // Giving an offset also turns the shadow on, so a script needs no second call to see it.
      t.SetShadow(true);
      t.SetShadowOffset(o.x, o.y, o.z);
    }>>({19, 23, "slf__widget_3d__set_text_shadow__num__vector3d__t"}),
    script_argument_entry<3 * n, text_num<[](T& t, float alpha) {
      // An alpha of 0 or less (or a NaN) turns the shadow off and keeps its alpha.
      const bool shown = (alpha > 0.0f);
      t.SetShadow(shown);
      // After 0.25 and then 0 the shadow is off and its alpha still reads 0.25; a later
      // set_text_shadow passes no alpha of its own.
      if (shown) t.SetShadowAlpha(alpha);
    }>>(
        {19, 35, "slf__widget_3d__set_text_shadow_alpha__num__num__t"}),
    script_argument_entry<4 * n, text_two<[](T& t, float w, float h) { t.SetBoxSize(w, h); }>>(
        {19, 20, "slf__widget_3d__set_text_dimensions__num__num__num__t"}),
    script_argument_entry<3 * n, text_num<[](T& t, float x) {
      t.typewriter = x != 0.0f ? 1 : 0;
      // The reset follows a value of 0 as well as any other, so turning the typewriter off this
      // way clears the reveal state too.
      t.ResetRevealFlags();
    }>>({19, 47, "slf__widget_3d__set_text_typewriter__num__num__t"}),
    script_argument_entry<3 * n, text_num<[](T& t, float x) { t.SetIconScale(x); }>>(
        {19, 44, "slf__widget_3d__set_text_button_scale__num__num__t"}),
    script_argument_entry<3 * n, text_num<[](T& t, float x) { t.SetCharSpacing(x); }>>(
        {19, 46, "slf__widget_3d__set_text_character_gap__num__num__t"}),
    script_argument_entry<3 * n, text_num<[](T& t, float x) { t.SetCharWidthScale(x); }>>(
        {19, 34, "slf__widget_3d__set_text_x_scale__num__num__t"}),
    script_argument_entry<3 * n, text_num<[](T& t, float x) { t.SetLineSpacing(x); }>>(
        {19, 10, "slf__widget_3d__set_text_wordwrap_line_gap__num__num__t"}),
    script_argument_entry<2 * n, text_done_updating>({19, 11, "slf__widget_3d__is_text_done_updating__num__t"}),
    script_argument_entry<2 * n, end_typewriter>({19, 24, "slf__widget_3d__end_text_typewriter__num__t"}),

    script_argument_entry<n, camera_edit_mode>({0, 341, "slf__ui_camera_set_edit_mode__num__t"}),
    script_argument_entry<0, nudge_position<0, 1>>({0, 570, "slf__ui_camera_inc_x_pos__t"}),
    script_argument_entry<0, nudge_position<0, -1>>({0, 793, "slf__ui_camera_dec_x_pos__t"}),
    script_argument_entry<0, nudge_position<1, 1>>({0, 106, "slf__ui_camera_inc_y_pos__t"}),
    script_argument_entry<0, nudge_position<1, -1>>({0, 342, "slf__ui_camera_dec_y_pos__t"}),
    script_argument_entry<0, nudge_position<2, 1>>({0, 571, "slf__ui_camera_inc_z_pos__t"}),
    script_argument_entry<0, nudge_position<2, -1>>({0, 794, "slf__ui_camera_dec_z_pos__t"}),
    script_argument_entry<0, nudge_angle<&IGO3DWidget::GetTilt, &IGO3DWidget::SetTilt, 1>>(
        {0, 107, "slf__ui_camera_inc_tilt__t"}),
    script_argument_entry<0, nudge_angle<&IGO3DWidget::GetTilt, &IGO3DWidget::SetTilt, -1>>(
        {0, 343, "slf__ui_camera_dec_tilt__t"}),
    script_argument_entry<0, nudge_angle<&IGO3DWidget::GetSpin, &IGO3DWidget::SetSpin, 1>>(
        {0, 572, "slf__ui_camera_inc_spin__t"}),
    script_argument_entry<0, nudge_angle<&IGO3DWidget::GetSpin, &IGO3DWidget::SetSpin, -1>>(
        {0, 795, "slf__ui_camera_dec_spin__t"}),
    script_argument_entry<0, nudge_angle<&IGO3DWidget::GetRotation, &IGO3DWidget::SetRotation, 1>>(
        {0, 108, "slf__ui_camera_inc_rotation__t"}),
    script_argument_entry<0, nudge_angle<&IGO3DWidget::GetRotation, &IGO3DWidget::SetRotation, -1>>(
        {0, 344, "slf__ui_camera_dec_rotation__t"}),
    script_argument_entry<3 * n, camera_to_marker>({0, 90, "slf__move_ui_camera_to_marker__widget_3d__str__num__t"}),
    script_argument_entry<n, camera_home>({0, 326, "slf__move_ui_camera_to_home__num__t"}),
};

// An ending instance's widgets that are still alive go with it.
void release_widgets(script_instance*, script_owned_list* list) {
  if (list == nullptr) return;
  UIFrontEnd* ui = fe_ui_root();
  if (ui == nullptr) return;
  // The UI is called directly and not through destroy_widget, which would take entries off the
  // very list being walked. Serials of widgets that went earlier may still be listed; the UI finds
  // nothing for them.
  for (script_owned_node* node = list->first; node != nullptr; node = node->next)
    ui->DestroyScriptWidgetById(node->object);
}

}  // namespace

// The table has static storage, so the span stays valid for the whole run.
std::span<const script_core_native> ui_widget_natives() { return all; }

// Until this is called, creators still record serials with their instance, but release_widgets is
// not run at the instance's end.
void install_ui_widget_release_hook() { set_script_owned_release_hook(script_owned_kind_widgets, release_widgets); }
void remove_ui_widget_release_hook() { set_script_owned_release_hook(script_owned_kind_widgets, nullptr); }
