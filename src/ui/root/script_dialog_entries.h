#pragma once
// What the scripts' conversation and dialog waits ask of the front end: the
// conversation menu's start and state, whether a dialog or the pause menu
// is up, and the red-or-black choice box the UI root holds.

#include <cstdint>

struct conversation;
class dialog_box;

// Starts the conversation record on the UI root's conversation menu, with
// keep-once `mode` != 0 and cancellable `flags` != 0. False, with nothing
// started, without a UI root or a record.
bool ui_conversation_start(const conversation* record, int32_t mode, int32_t flags);
// The record the menu plays or last played (null before any).
const conversation* ui_conversation_started();
// The menu plays a conversation.
bool ui_conversation_active();
// Ends the menu's conversation at once, without an event.
void ui_conversation_end();

// The objectives dialog is shown.
bool ui_dialog_widget_shown();
// The pause menu (the scrapbook) is open.
bool ui_pause_menu_open();

// The choice box. Each box a script has the UI show gets a new serial
// number, so a wait can tell its own box from one that replaced it.
// Opens a new box in place of any the UI held (whose freezes are released
// first), holding the hero with `freeze`; null without a UI root or when it
// cannot be made (the held box is then kept).
dialog_box* ui_choice_dialog_replace(bool freeze);
// Shows a new box (the hero held) in place of any the UI held; its serial,
// 0 (nothing shown) without a UI root.
uint32_t ui_choice_dialog_show();
// The serial of the box the UI holds now, 0 when it holds none or one it
// opened itself.
uint32_t ui_choice_dialog_current();
// The player has confirmed a side of the box the UI holds, and which
// (true: black).
bool ui_choice_dialog_finished();
bool ui_choice_dialog_choice();
// Closes the box the UI holds: it stops counting as any wait's, and the
// root drops it once the hero is released.
void ui_choice_dialog_close();
// Decides the box the UI holds as the player would (nothing when none).
void ui_choice_dialog_answer(bool choice);
