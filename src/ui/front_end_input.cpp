#include "ui/front_end_input.h"

#include "hwospc/input/input_frame.h"

#include "ui/scrapbook/igo_scrapbook.h"
#include "ui/root/fe_manager.h"
#include "ui/root/ui_front_end.h"
#include "ui/dialogs/conversation_menu.h"
#include "ui/dialogs/dialog_box.h"
#include "ui/dialogs/dialog_widget.h"
#include "ui/root/ui_members.h"
#include "ui/hud/prompts/objective_text.h"

bool front_end_running() { return g_fe_manager != nullptr && g_fe_manager->front_end_active != 0; }

void refresh_controller_widgets() {
  if (g_fe_manager != nullptr) g_fe_manager->OnInputDeviceChanged();
}

bool ui_exists() { return fe_ui_root() != nullptr; }

bool ui_scrapbook_open() {
  UIFrontEnd* root = fe_ui_root();
  return root != nullptr ? root->scrapbook->IsOpen() : IGO3DScrapbook::instance().is_active();
}

bool conversation_menu_active() {
  UIFrontEnd* root = fe_ui_root();
  return root != nullptr && root->conversation_menu->IsActive();
}

// The mission text widget with its second flag clear: the hint widget shares
// the class and sets it.
bool ui_objective_text_idle() {
  UIFrontEnd* root = fe_ui_root();
  return root != nullptr && root->mission_text != nullptr && root->mission_text->hint == 0;
}

// The dialog's own active flag: set while it is open and takes buttons,
// cleared as soon as it starts closing.
bool ui_pauseless_dialog_active() {
  UIFrontEnd* root = fe_ui_root();
  return root != nullptr && root->objectives_dialog->IsActive();
}

// The red-or-black choice takes its confirm from the jump button, so the
// return key joins it while the choice is open.
bool ui_return_acts_as_jump() {
  UIFrontEnd* root = fe_ui_root();
  auto* box = root != nullptr ? dynamic_cast<dialog_box*>(root->choice_dialog) : nullptr;
  return box != nullptr && box->active != 0;
}

// The keyboard reads the scrapbook only once it knows the interface exists
// (without a root the scrapbook answers from the in-game book); the record
// keeps that pairing.
void ui_write_input_keys() {
  input_ui_keys& keys = g_input_frame.ui_keys;
  keys.ui_exists = ui_exists();
  keys.scrapbook_open = keys.ui_exists && ui_scrapbook_open();
  keys.conversation_menu_active = conversation_menu_active();
  keys.objective_text_idle = ui_objective_text_idle();
  keys.pauseless_dialog_active = ui_pauseless_dialog_active();
  keys.return_acts_as_jump = ui_return_acts_as_jump();
  keys.front_end_running = front_end_running();
}
