#pragma once
// What the scripts' conversation and dialog waits ask of the front end: the
// conversation menu's start and state, whether a dialog or the pause menu
// is up, and the suit-choice dialog box.
//
// TODO(ui): the conversation menu's own start and the dialog box class take
// these entries over; until then they record what they are asked, and the
// suit-choice box is a record the UI answers through ui_choice_dialog_answer.

#include <cstdint>

struct quest_conversation_resource;

// Starts the conversation on the UI root's conversation menu (it then counts
// as active until the menu ends it). False, with nothing started, without a
// UI root or a conversation.
bool ui_conversation_start(const quest_conversation_resource* conversation, int32_t mode, int32_t flags);
// The conversation the menu was last started with (null for none).
const quest_conversation_resource* ui_conversation_started();
// The menu plays a conversation.
bool ui_conversation_active();
// The menu's conversation is over (for the menu's own end and for tests).
void ui_conversation_end();

// The objectives dialog is shown.
bool ui_dialog_widget_shown();
// The pause menu (the scrapbook) is open.
bool ui_pause_menu_open();

// The suit-choice dialog box. Each box the UI is handed gets a new serial
// number, so a wait can tell its own box from one that replaced it.
// Shows a new box in place of any the UI held; its serial, 0 (nothing
// shown) without a UI root.
uint32_t ui_choice_dialog_show();
// The serial of the box the UI holds now, 0 when it holds none.
uint32_t ui_choice_dialog_current();
// The player has answered the box the UI holds, and with which side.
bool ui_choice_dialog_finished();
bool ui_choice_dialog_choice();
// Closes and drops the box the UI holds.
void ui_choice_dialog_close();
// The player's answer to the box the UI holds (nothing when none).
void ui_choice_dialog_answer(bool choice);
