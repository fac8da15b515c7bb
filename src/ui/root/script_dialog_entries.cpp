#include "ui/root/script_dialog_entries.h"

#include "ui/dialogs/conversation_menu.h"
#include "ui/dialogs/dialog_widget.h"
#include "ui/igo_scrapbook.h"
#include "ui/root/fe_manager.h"
#include "ui/root/ui_front_end.h"
#include "ui/root/ui_members.h"

namespace {

const quest_conversation_resource* g_started = nullptr;

struct choice_box {
  uint32_t serial = 0;  // 0: the UI holds no box
  bool finished = false;
  bool choice = false;
};
choice_box g_box;
uint32_t g_last_serial = 0;

}  // namespace

bool ui_conversation_start(const quest_conversation_resource* conversation, int32_t, int32_t) {
  UIFrontEnd* root = fe_ui_root();
  if (root == nullptr || root->conversation_menu == nullptr || conversation == nullptr) return false;
  g_started = conversation;
  root->conversation_menu->active = 1;
  return true;
}

const quest_conversation_resource* ui_conversation_started() { return g_started; }

bool ui_conversation_active() {
  UIFrontEnd* root = fe_ui_root();
  return root != nullptr && root->conversation_menu != nullptr && root->conversation_menu->IsActive();
}

void ui_conversation_end() {
  UIFrontEnd* root = fe_ui_root();
  if (root != nullptr && root->conversation_menu != nullptr) root->conversation_menu->active = 0;
  g_started = nullptr;
}

bool ui_dialog_widget_shown() {
  UIFrontEnd* root = fe_ui_root();
  return root != nullptr && root->objectives_dialog != nullptr && root->objectives_dialog->IsVisible();
}

bool ui_pause_menu_open() {
  UIFrontEnd* root = fe_ui_root();
  return root != nullptr && root->scrapbook != nullptr && root->scrapbook->IsOpen();
}

uint32_t ui_choice_dialog_show() {
  if (fe_ui_root() == nullptr) return 0;
  g_box = choice_box{};
  g_box.serial = ++g_last_serial;
  if (g_box.serial == 0) g_box.serial = ++g_last_serial;  // 0 stays "none" after a wrap
  return g_box.serial;
}

uint32_t ui_choice_dialog_current() { return fe_ui_root() != nullptr ? g_box.serial : 0; }
bool ui_choice_dialog_finished() { return g_box.serial != 0 && g_box.finished; }
bool ui_choice_dialog_choice() { return g_box.serial != 0 && g_box.choice; }
void ui_choice_dialog_close() { g_box = choice_box{}; }

void ui_choice_dialog_answer(bool choice) {
  if (g_box.serial == 0) return;
  g_box.finished = true;
  g_box.choice = choice;
}
