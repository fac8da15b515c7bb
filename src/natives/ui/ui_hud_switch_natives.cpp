/*
 * Each handler here reads its numbers from the argument slots and passes them to the front end's
 * meters, radar or button glyphs. The front end is looked up again on every call and tested before
 * use, so no pointer to it is kept between calls. The table at the end ties the handlers to their
 * script names.
 */
#include "natives/ui/ui_hud_switch_natives.h"

#include "natives/ui_native_support.h"
#include "script/library/script_argument_native.h"
#include "script/library/script_native_frame.h"
#include "script/vm/interpreter/script_stack.h"
#include "ui/hud/prompts/face_buttons.h"
#include "ui/root/ui_front_end.h"

namespace {

constexpr uint32_t n = script_slot_bytes;

void enable_health_meter(script_stack*, const uint8_t* at) {
  if (UIFrontEnd* ui = ui_native_root()) ui->ShowSpecialMeter(script_native_flag(script_native_num(at, 0)));
}

void enable_radar(script_stack*, const uint8_t* at) {
  if (UIFrontEnd* ui = ui_native_root()) ui->ShowRadar(script_native_flag(script_native_num(at, 0)));
}

IGO3DFaceButtonSystem* glyphs() {
  UIFrontEnd* ui = ui_native_root();
  return ui != nullptr ? ui->face_buttons : nullptr;
}

// Shown only for a number above 0 (a NaN hides it).
void show_x_over_button(script_stack*, const uint8_t* at) {
  if (IGO3DFaceButtonSystem* g = glyphs())
    g->ShowXOverButton(ui_native_whole(script_native_num(at, 0)), script_native_num(at, n) > 0.0f);
}

// Pushes exactly one result on both paths, so the script finds an answer even without glyphs.
void is_x_over_button_shown(script_stack* s, const uint8_t* at) {
  IGO3DFaceButtonSystem* g = glyphs();
  script_native_push_bool(s, g != nullptr && g->IsXOverButtonShown(ui_native_whole(script_native_num(at, 0))));
}

// The template number is the argument size in bytes and must cover the last slot read:
// show_x_over_button reads at n, hence 2 * n.
constexpr script_core_native all[] = {
    script_argument_entry<n, enable_health_meter>({0, 555, "slf__enable_health_meter__num__t"}),
    script_argument_entry<n, enable_radar>({0, 778, "slf__enable_radar__num__t"}),
    script_argument_entry<2 * n, show_x_over_button>({0, 99, "slf__show_X_over_button__num__num__t"}),
    script_argument_entry<n, is_x_over_button_shown>({0, 335, "slf__is_X_over_button_shown__num__t"}),
};

}  // namespace

std::span<const script_core_native> ui_hud_switch_natives() { return all; }
