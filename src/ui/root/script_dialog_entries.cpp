/*
 * Gives scripts plain functions to start, poll and end conversations and choice boxes. Each call
 * looks the UI root up afresh and answers false, null or 0, or does nothing, when there is none.
 * The only state kept here is the last serial number, which ui_choice_dialog_show() stamps on its
 * box and ui_choice_dialog_current() reads back from the box the root holds.
 */
#include "ui/root/script_dialog_entries.h"

#include <new>

#include "ui/dialogs/conversation_menu.h"
#include "ui/dialogs/dialog_box.h"
#include "ui/dialogs/dialog_widget.h"
#include "ui/scrapbook/igo_scrapbook.h"
#include "ui/root/fe_manager.h"
#include "ui/root/ui_front_end.h"
#include "ui/root/ui_game_links.h"
#include "ui/root/ui_members.h"

namespace {

uint32_t g_last_serial = 0;

conversation_menu_system* menu() {
  UIFrontEnd* root = fe_ui_root();
  return root != nullptr ? root->conversation_menu : nullptr;
}

// The cast gives null both for an empty slot and for a widget of another class, so callers need a
// single test.
dialog_box* held_box() {
  UIFrontEnd* root = fe_ui_root();
  return root != nullptr ? dynamic_cast<dialog_box*>(root->choice_dialog) : nullptr;
}

// A box that is replaced goes at once: the freezes it still holds are
// released first, so a replaced box never leaves the hero held.
void drop_choice_box(UIFrontEnd* root) {
  // Each counted freeze takes its own release call: a count of 2 makes two calls before the
  // delete.
  if (auto* box = dynamic_cast<dialog_box*>(root->choice_dialog))
    for (; box->freeze_count > 0; --box->freeze_count) ui_game_links().set_hero_frozen(false);
  delete root->choice_dialog;
  root->choice_dialog = nullptr;
}

}  // namespace

bool ui_conversation_start(const conversation* record, int32_t mode, int32_t flags) {
  conversation_menu_system* m = menu();
  if (m == nullptr || record == nullptr) return false;
  m->StartConversation(record, mode != 0, flags != 0);
  return true;
}

const conversation* ui_conversation_started() {
  conversation_menu_system* m = menu();
  return m != nullptr ? m->record : nullptr;
}

bool ui_conversation_active() {
  conversation_menu_system* m = menu();
  return m != nullptr && m->IsActive();
}

void ui_conversation_end() {
  if (conversation_menu_system* m = menu(); m != nullptr && m->active != 0) m->EndConversationNow();
}

bool ui_dialog_widget_shown() {
  UIFrontEnd* root = fe_ui_root();
  return root != nullptr && root->objectives_dialog != nullptr && root->objectives_dialog->IsVisible();
}

bool ui_pause_menu_open() {
  UIFrontEnd* root = fe_ui_root();
  return root != nullptr && root->scrapbook != nullptr && root->scrapbook->IsOpen();
}

dialog_box* ui_choice_dialog_replace(bool freeze) {
  UIFrontEnd* root = fe_ui_root();
  if (root == nullptr) return nullptr;
  // Made before the old box is dropped, so a failed allocation leaves the held box and its freezes
  // as they were.
  auto* box = new (std::nothrow) dialog_box;
  if (box == nullptr) return nullptr;
  drop_choice_box(root);
  root->choice_dialog = box;
  box->Begin(freeze);
  return box;
}

uint32_t ui_choice_dialog_show() {
  dialog_box* box = ui_choice_dialog_replace(true);
  if (box == nullptr) return 0;
  box->serial = ++g_last_serial;
  // After 4294967295 the increment gives 0, and this second one hands out 1.
  if (box->serial == 0) box->serial = ++g_last_serial;  // 0 stays "none" after a wrap
  return box->serial;
}

uint32_t ui_choice_dialog_current() {
  const dialog_box* box = held_box();
  return box != nullptr ? box->serial : 0;
}

bool ui_choice_dialog_finished() {
  const dialog_box* box = held_box();
  return box != nullptr && box->IsDecided();
}

// False also covers no box and no answer yet, so ask ui_choice_dialog_finished() first.
bool ui_choice_dialog_choice() {
  const dialog_box* box = held_box();
  return box != nullptr && box->IsDecided() && box->Side() == 1;
}

void ui_choice_dialog_close() {
  dialog_box* box = held_box();
  if (box == nullptr) return;
  box->Finish();
  box->serial = 0;
}

void ui_choice_dialog_answer(bool choice) {
  dialog_box* box = held_box();
  // The first answer stands; a later call cannot change the side.
  if (box == nullptr || box->decided != 0) return;
  box->black = choice ? 1 : 0;
  box->decided = 1;
}
