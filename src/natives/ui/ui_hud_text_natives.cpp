/*
 * Script calls are turned here into lines, titles, questions and hints on the front end's widgets.
 * A handler reads its fixed arguments by slot, has the text built from a text id and values, and
 * hands it to a widget that is looked up anew on each call. The question is the one native that
 * spans several calls: it opens the dialog, then polls it until it closes. The table at the end
 * binds script names to handlers, several names sharing one handler.
 */
#include "natives/ui/ui_hud_text_natives.h"

#include <cstdint>

#include "core/strings/mstring.h"
#include "natives/ui/ui_script_text.h"
#include "natives/ui_native_support.h"
#include "resources/text/global_text_table.h"
#include "resources/text/localized_string_table.h"
#include "script/library/script_argument_native.h"
#include "script/library/script_native_frame.h"
#include "script/vm/interpreter/script_stack.h"
#include "ui/dialogs/dialog_widget.h"
#include "ui/dialogs/message_box.h"
#include "ui/hud/prompts/objective_text.h"
#include "ui/root/ui_front_end.h"
#include "ui/loading_screen.h"

namespace {

constexpr uint32_t n = script_slot_bytes;

// The hint box's text colour (ARGB): red 152, green 174, blue 234.
constexpr uint32_t hint_colour = 0xFF98AEEAu;

// Labels of the question's two options.
constexpr int32_t first_option_label = 344;
constexpr int32_t second_option_label = 410;

// Takes a slot index, not a byte offset: slot 2 is read at byte 2 * n. The id arrives as a script
// number and is made whole here.
int32_t text_id_at(const uint8_t* at, uint32_t slot) { return ui_native_whole(script_native_num(at, slot * n)); }

IGO3DDialogWidget* dialog() {
  UIFrontEnd* ui = ui_native_root();
  return ui != nullptr ? ui->objectives_dialog : nullptr;
}

IGO3DObjectiveTextWidget* instructional_line() {
  UIFrontEnd* ui = ui_native_root();
  return ui != nullptr ? ui->mission_text : nullptr;
}

// The hint box takes hints only while the HUD's hint text is there.
IGO3DMessageBoxWidget* hint_box() {
  UIFrontEnd* ui = ui_native_root();
  return ui != nullptr && ui->hint_text != nullptr ? ui->announcements : nullptr;
}

// ---- the dialog's lines ----

enum class line { objective, dialog };

// Objectives are appended as lines, while a dialog text goes into the single subtitle. The kind is
// a template parameter so that each instance can stand in the table as a plain function.
template <line kind>
void add_line(const mString& text) {
  IGO3DDialogWidget* d = dialog();
  if (d == nullptr) return;
  if (kind == line::objective)
    d->AddTextLine(text);
  else
    d->SetSubtitle(text.c_str());
}

// The dialog is tested before the text is built, which saves the lookup and formatting when there
// is nowhere to show it. Slot 0 holds the id, so the arguments (20, 3, 7) format text 20 with 3
// and 7.
template <line kind>
void add_formatted(script_stack*, ui_variadic_call c) {
  if (dialog() != nullptr) add_line<kind>(ui_script_text(text_id_at(c.at, 0), c.values_after(1)));
}

template <line kind>
void add_from_array(script_stack* stack, const uint8_t* at) {
  if (dialog() != nullptr) add_line<kind>(ui_script_text_of_array(text_id_at(at, 0), script_native_array(stack, at, n)));
}

// The table's text is used as it stands, with no values put in, so a "%d" stays visible. Without a
// table the title becomes empty.
void set_title(script_stack*, const uint8_t* at) {
  IGO3DDialogWidget* d = dialog();
  const localized_string_table* table = global_text_table();
  if (d != nullptr) d->SetTitle(mString(table != nullptr ? table->get_string_by_id(text_id_at(at, 0)) : ""));
}

// Opens the question on the first call and answers, on the first call that
// finds the dialog closed, the option chosen; it keeps nothing between
// frames but asks the dialog.
class slf__bring_up_3d_dialog__num__num__num__t final : public script_library_function {
 public:
  explicit slf__bring_up_3d_dialog__num__num__num__t(script_library_class* owner) : script_library_function(owner) {}
  // Returning false keeps the script waiting and has this body called again; returning true lets
  // it go on. Each path that returns true after a good pop must first push one number, the answer.
  bool body(script_stack* stack) override {
    const uint8_t* at = script_native_pop_arguments(stack, 3 * n);
    if (at == nullptr) return true;
    UIFrontEnd* ui = ui_native_root();
    IGO3DDialogWidget* d = ui != nullptr ? ui->objectives_dialog : nullptr;
    if (d == nullptr) {
      // Nothing can be asked: the script goes on with no option chosen.
      script_stack_push_num(stack, 0.0f);
      return true;
    }
    // Only the first call sets up and opens the dialog. Without this test each later call would
    // open it again and the question would never end.
    if (!script_native_resumed(stack)) {
      if (ui->loading_screen != nullptr) ui->loading_screen->BlackscreenOff(0.0f, false);
      d->SetOptionLabel2(second_option_label);
      d->SetOptionLabel1(first_option_label);
      // The arguments run opposite to the option numbers: the first one shows option 2 and the
      // second option 1, so (0, 1, x) offers option 1 alone. The third is popped but never read.
      d->ShowOption2(script_native_flag(script_native_num(at, 0)));
      d->ShowOption1(script_native_flag(script_native_num(at, n)));
      d->Open(2);
      return false;
    }
    if (d->IsOpen()) return false;
    script_stack_push_num(stack, static_cast<float>(d->GetResult()));
    return true;
  }
};

// ---- the instructional line and the hint box ----

void suspend_instructional(script_stack*, const uint8_t* at) {
  if (IGO3DObjectiveTextWidget* t = instructional_line()) t->SetSuspended(script_native_flag(script_native_num(at, 0)));
}

void show_instructional(float time, const mString& text) {
  if (IGO3DObjectiveTextWidget* t = instructional_line()) t->QueueMessage(text, time);
}

// Slot 0 is the time and slot 1 the text id, so the values start at slot 2: (4, 23, 125.7) formats
// text 23 with 125.7 alone.
void set_instructional(script_stack*, ui_variadic_call c) {
  if (instructional_line() != nullptr)
    show_instructional(script_native_num(c.at, 0), ui_script_text(text_id_at(c.at, 1), c.values_after(2)));
}

// The script's string is queued without lookup or formatting, so "as is %d" appears just so.
void set_instructional_debug(script_stack* stack, const uint8_t* at) {
  show_instructional(script_native_num(at, 0), mString(script_native_str(stack, at, n)));
}

void show_hint(float time, const mString& text) {
  if (IGO3DMessageBoxWidget* box = hint_box()) box->AddMessage(text, time, 0, 0, 0.0f, hint_colour);
}

// (time, a number with no effect, text id, values).
void set_hint(script_stack*, ui_variadic_call c) {
  if (hint_box() != nullptr) show_hint(script_native_num(c.at, 0), ui_script_text(text_id_at(c.at, 2), c.values_after(3)));
}

// The string lies in the third slot; the second is taken from the stack but not read.
void set_hint_debug(script_stack* stack, const uint8_t* at) {
  show_hint(script_native_num(at, 0), mString(script_native_str(stack, at, 2 * n)));
}

// The waiting lines go; the one showing stays to its end.
void clear_instructional_queue(script_stack*, const uint8_t*) {
  if (IGO3DObjectiveTextWidget* t = instructional_line()) t->queue.clear();
}

// Goes through hint_box() too, so without the HUD's hint text nothing is cleared, even if the box
// itself exists.
void clear_hint_queue(script_stack*, const uint8_t*) {
  if (IGO3DMessageBoxWidget* box = hint_box()) box->ClearMessages();
}

// For a variadic entry the second number is the count of fixed slots, and a call with fewer never
// reaches the handler. It must match what the handler reads and passes to values_after: 1 for a
// dialog line, 2 for an instructional text, 3 for a hint. Lower it and a handler could read slots
// that the call did not pass.
constexpr script_core_native all[] = {
    ui_variadic_entry<0, 1, add_formatted<line::objective>>({0, 329, "slf__add_mission_objective__num__t"}),
    script_argument_entry<2 * n, add_from_array<line::objective>>(
        {0, 558, "slf__add_mission_objective__num__dynamic_array__t"}),
    ui_variadic_entry<0, 1, add_formatted<line::objective>>({0, 95, "slf__add_3d_objective_text__num__t"}),
    script_argument_entry<2 * n, add_from_array<line::objective>>(
        {0, 331, "slf__add_3d_objective_text__num__dynamic_array__t"}),
    ui_variadic_entry<0, 1, add_formatted<line::dialog>>({0, 330, "slf__add_3d_dialog_text__num__t"}),
    script_argument_entry<2 * n, add_from_array<line::dialog>>(
        {0, 559, "slf__add_3d_dialog_text__num__dynamic_array__t"}),
    ui_variadic_entry<0, 0, ui_variadic_ignore>({0, 781, "slf__add_mission_objective_debug__str__t"}),
    ui_variadic_entry<0, 0, ui_variadic_ignore>({0, 782, "slf__add_3d_dialog_text_debug__str__t"}),
    ui_variadic_entry<0, 0, ui_variadic_ignore>({0, 560, "slf__add_3d_objective_text_debug__str__t"}),
    script_argument_entry<n, set_title>({0, 96, "slf__set_3d_dialog_title__num__t"}),
    script_native_entry<slf__bring_up_3d_dialog__num__num__num__t>(
        {0, 783, "slf__bring_up_3d_dialog__num__num__num__t"}),
    script_argument_entry<n, suspend_instructional>({0, 362, "slf__suspend_instructional_text__num__t"}),
    ui_variadic_entry<0, 2, set_instructional>({0, 591, "slf__set_dvx_instructional_text__num__num__t"}),
    script_argument_entry<2 * n, set_instructional_debug>(
        {0, 814, "slf__set_dvx_instructional_text_debug__num__str__t"}),
    ui_variadic_entry<0, 3, set_hint>({0, 815, "slf__set_dvx_hint_text__num__num__num__t"}),
    script_argument_entry<3 * n, set_hint_debug>({0, 128, "slf__set_dvx_hint_text_debug__num__num__str__t"}),
    script_argument_entry<0, clear_instructional_queue>({0, 592, "slf__clear_dvx_instructional_queue__t"}),
    script_argument_entry<0, clear_hint_queue>({0, 593, "slf__clear_dvx_hint_queue__t"}),
};

}  // namespace

std::span<const script_core_native> ui_hud_text_natives() { return all; }
