#include "app/demo/drives/demo_front_end.h"

#include <cstdint>

#include "common/game_clock.h"
#include "ui/front_end/ui_main_menu.h"
#include "ui/front_end/ui_screens.h"
#include "ui/front_end_input.h"
#include "ui/input/ui_buttons.h"
#include "ui/root/fe_manager.h"
#include "ui/root/ui_front_end.h"
#include "ui/root/ui_game_links.h"

namespace {

// The game clock of the last frame decided, and the button held in it (-1
// none): the clock moves once a frame, so the choice is made once a frame
// however often the buttons are read.
int64_t seen_clock = -1;
bool press_frame = false;
int held_button = -1;
bool take_continue = false;
// The main menu's entry that continues from the autosave.
constexpr int32_t continue_entry = 1;

// Start, except on a question whose cursor is not on its first answer
// ("yes"): there the cursor goes up first; and nothing in the frame the
// title shows first (it has not been updated while visible yet), so the
// title is drawn before start takes it away.
int button_to_press() {
  UIFrontEnd* root = fe_ui_root();
  const UIStartScreen* title = root != nullptr ? root->start_screen : nullptr;
  if (title != nullptr && title->IsVisible() && title->pulse_time == 0.0f) return -1;
  const UIMainMenu* menu = root != nullptr ? root->main_menu : nullptr;
  if (menu != nullptr && menu->IsVisible() &&
      (menu->state == UIMainMenu::state_new_game_no_progress || menu->state == UIMainMenu::state_overwrite_slot_0) &&
      menu->choice_cursor != 0)
    return ui_button_menu_up;
  if (take_continue && menu != nullptr && menu->IsVisible() && menu->state == UIMainMenu::state_entries) {
    // Until the slots are known the entry does nothing; a load on its way
    // is not asked for twice. With no save to continue from (the slot is
    // empty or its file damaged) the player takes new game instead.
    const ui_game_services& links = ui_game_links();
    if (menu->load_requested || !links.slots_known()) return -1;
    const int32_t wanted = links.slot_state(0) == 1 ? continue_entry : 0;
    if (menu->entry_cursor < wanted) return ui_button_menu_down;
    if (menu->entry_cursor > wanted) return ui_button_menu_up;
  }
  return ui_button_accept;
}

bool drive(int index) {
  if (!front_end_running()) return ui_button_read_devices(index);
  const int64_t now = platform::game_clock_now();
  if (now != seen_clock) {
    seen_clock = now;
    press_frame = !press_frame;
    held_button = press_frame ? button_to_press() : -1;
    // A frame that waits (the title's first) hands its press to the next.
    if (press_frame && held_button < 0) press_frame = false;
  }
  return index == held_button || ui_button_read_devices(index);
}

}  // namespace

void demo_front_end_drive_enable(bool on) {
  seen_clock = -1;
  press_frame = false;
  held_button = -1;
  ui_set_button_reader(on ? drive : nullptr);
}

void demo_front_end_drive_continue(bool on) { take_continue = on; }
